#pragma once

#include <QToolBar>

#include <cstdint>

class QToolButton;
class VHistoryComboBox;

// The recently-used bar: the folders and the documents the user worked with
// last, newest first, kept in Client.ini; choosing one goes there. The two
// buttons step back and forth through the folders without reordering them.
class VRecentBar : public QToolBar
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 422;
    enum ControlId { FolderList = 3187, DocumentList = 3185, PreviousFolder = 1166, NextFolder = 1167 };

    explicit VRecentBar(QWidget *parent, const QString &iniPath);
    ~VRecentBar() override;

    // The bar of the main window, or null.
    static VRecentBar *Instance();

    VHistoryComboBox *Folders() const { return m_folders; }
    VHistoryComboBox *Documents() const { return m_documents; }

    // The document list has listed a folder: it goes to the top unless the
    // bar itself stepped there.
    void FolderListed(const QString &name, int32_t hFolder);
    // Writes both lists to Client.ini (inside the settings' save, which
    // writes the file once).
    void SaveLists();

    // The handlers of the controls.
    void OnFolderChosen();
    void OnDocumentChosen();
    void OnPreviousFolder();
    void OnNextFolder();

private:
    void GoToSelectedFolder();

    VHistoryComboBox *m_folders = nullptr;
    VHistoryComboBox *m_documents = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    bool m_suppressFolder = false;
};
