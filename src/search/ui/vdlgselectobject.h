#pragma once

#include "vhelpdialog.h"

#include <QStringList>

#include <memory>

class VAdminTreeCtrl;

// The picker of a folder, or of a folder or a document, from the archive's
// folder tree. After OK the result holds the reference of the chosen object
// ("F" and the folder id, "D" and the document id), or stays empty when
// nothing with a reference was chosen.
class VDlgSelectObject : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 455;
    static constexpr int kTreeId = 3728;
    // Modes: 0 folders and documents, any other value folders only.
    static constexpr int kFoldersAndDocuments = 0;
    static constexpr int kFoldersOnly = 1;

    VDlgSelectObject(QString *result, int mode, QWidget *parent = nullptr);
    ~VDlgSelectObject() override;

    VAdminTreeCtrl *Tree() const { return m_tree; }
    QString GetLayoutKey() const override { return QStringLiteral("VDlgSelectObject"); }
    void PrepareClose() override;

    // The expanded branches the last picker left, shared by every picker of
    // the run.
    static const QStringList &SavedExpandedState();

public slots:
    void accept() override;

protected:
    void OnInitDialog() override;
    // Alt+Enter on the tree: the properties of the document node.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool RunNodeCommand(int id);

    // The file-type icons of the document nodes, forgotten when the picker
    // closes.
    struct FileIcons;
    std::unique_ptr<FileIcons> m_fileIcons;

    VAdminTreeCtrl *m_tree = nullptr;
    QString *m_result = nullptr;
    int m_mode = 0;
};

// Picks a folder: true with its handle after OK on a folder.
bool PickFolder(int32_t &hFolder, QWidget *parent);
