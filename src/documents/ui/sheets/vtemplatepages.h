#pragma once

#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vpropertysheet.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Выбор шаблона": the tree of the document templates kept on the server.
// Made by Create, which says why when it cannot offer templates.
class DlgTemplateSelect : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 541;
    static constexpr int kTreeId = 3721;
    // Deeper template folders are not read (link folders can loop).
    static constexpr int kMaxDepth = 32;
    enum State { Constructed = 1, DocumentSelected = 2, FolderSelected = 3 };

    // null with the reason in error when the template folder cannot be read
    // or holds nothing.
    static std::unique_ptr<DlgTemplateSelect> Create(QString *name, QString *extension, int32_t *handle,
                                                     QString &error);

    bool OnKillActive() override;
    bool OnApply() override;
    int GetState() const { return m_state; }
    QTreeWidget *Tree() const { return m_tree; }
    QTreeWidgetItem *ItemToSelect() const { return m_toSelect; }

protected:
    void OnInitDialog() override;

private:
    DlgTemplateSelect(QString *name, QString *extension, int32_t *handle, const VFolderRecord &folder);
    // false: the sheet ends as cancelled (nothing to offer at the root).
    bool FillLevel(QTreeWidgetItem *parent, const VFolderRecord &folder, int depth);
    void OnSelectionChanged();
    void OnDoubleClick(QTreeWidgetItem *item);

    QString *m_name;
    QString *m_extension;
    int32_t *m_handle;
    VFolderRecord m_folder;
    QTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_toSelect = nullptr;
    int m_state = Constructed;
    int32_t m_previousTemplate = -1;
    QSet<int32_t> m_visited;
};

// "Сервер": the server's name, its time beside the computer's, its version.
class DlgPropInfoServer : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 508;
    enum : int { kNameId = 3384, kServerTimeId = 3386, kLocalTimeId = 3382, kVersionId = 3692, kRefreshId = 3385 };
    explicit DlgPropInfoServer(QWidget *parent = nullptr);
    void Refresh();

    QString m_serverName;
    QString m_serverTime;
    QString m_localTime;
    QString m_version;

private:
    void ShowTexts();
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_serverTimeEdit = nullptr;
    QLineEdit *m_localTimeEdit = nullptr;
    QPlainTextEdit *m_versionEdit = nullptr;
};
