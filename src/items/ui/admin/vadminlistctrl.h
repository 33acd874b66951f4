#pragma once

#include "creportctrl.h"
#include "infoitem.h"
#include "vlistcolumns.h"
#include "vpanes.h"
#include "vtypedmessages.h"

#include <QList>
#include <QString>

#include <memory>

class QDialog;
class QLineEdit;

class VFrameTimerClock;
class VListIcons;
class VObjectLocation;
class QMenu;

// Where the object of a row lies, for "Открыть папку документа": the
// folder and document of a document row, what a rights row or a log record
// names. False when the row names none (or the server could not say).
bool LocateRowObject(InfoItem &item, VObjectLocation &target);

// The list of the administration mode: it shows the rows of one root item
// of the administration tree. It never keeps the root itself, only its key,
// and asks the tree for the item each time it needs it, so a root the tree
// rebuilt is found again.
//
// Fills are debounced on a 250 ms timer: a root picked with the mouse fills
// at the next tick, one reached from the keyboard at the third, so moving
// through the tree with the arrow keys fetches only the last node's rows.
class VAdminListCtrl : public CReportCtrl, public VMessageTarget, public VPaneControl, public VItemList
{
    Q_OBJECT
public:
    static constexpr int kTimerId = 1;
    static constexpr int kTimerPeriodMs = 250;
    static constexpr VMessageId kWmFill = 0x0400 + 2;
    // Mode bits.
    static constexpr int32_t kModeReadOnlyRights = 0x2000;
    static constexpr int32_t kModeInDialog = 0x1000;
    // A reload by mouse starts the tick counter here: the next tick fills.
    static constexpr int32_t kByMouseCounter = 0x8000;

    // The clock is the timer source (null: the event loop's own timers).
    explicit VAdminListCtrl(QWidget *parent = nullptr, VFrameTimerClock *clock = nullptr);
    ~VAdminListCtrl() override;

    void SetMode(int32_t mode);
    // The window that answers for the root and takes the notices; Init
    // subscribes there.
    void SetOwner(const VMessageTargetRef &owner);
    void Init();
    int SetRoot(InfoItem *item, bool byMouse);
    InfoItem *GetRoot() const;
    const QString &RootKey() const { return m_rootKey; }
    void Reload(bool byMouse);
    int Fill();
    int FillRow(int row, const VListRecord &record);
    void SaveLayout();
    int SetupColumnsFromRoot();
    void ResetLayout() override;
    // Runs a command of the menus; false when the list does not know it.
    bool OnCommand(int id);
    QMenu *BuildContextMenu();

    bool IsFilling() const { return m_filling != 0; }
    bool IsRefillPending() const { return m_refillPending != 0; }
    bool IsStopRequested() const { return m_stop != 0; }
    const QList<ColumnDescriptor> &Columns() const { return m_columns; }
    InfoItem *RowItem(int row) const;
    QList<int> SelectedRows() const;
    // Called between rows of a fill (tests watch the fill's steps).
    void SetFillStepHook(std::function<void(int row)> hook) { m_fillStep = std::move(hook); }

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    // VPaneControl.
    bool OnCmdMsg(int commandId) override;
    int OnUpdateCmd(int commandId) override;
    void AttachToFrame(VMainFrameInterface *frame) override;

    // VItemList.
    int ImageOfIcon(int iconId) override;
    int FileIconIndex(const VDocumentRecord &document) override;
    void RunListCommand(int commandId) override;
    // Appends a row for a record of the root (a subject added to rights).
    int AddRow(const VListRecord &record);

    int OnDropItems(int kind, const QStringList &items, int targetRow, Qt::DropAction effect) override;
    // A document row drags its local file (fetched when not cached) and its
    // reference in its folder.
    QString GetItemFilePath(int row) override;
    QString GetItemReference(int row) override;

protected:
    intptr_t OnReflectNotify(VReportNotifyInfo &info) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The list's own pictures (users, groups, marks) come first in its image
    // list; the index of a document picture is moved past them.
    void LoadOwnImages();
    int DocumentImage(int index);
    // The commands of the connection and checked-out document rows.
    bool OnActivityCommand(int id);
    // The commands on the document of the first selected row.
    bool OnDocumentCommand(int id);
    // The main menu's "Просмотр", "Редактировать", "Освободить" and
    // "Карточка..." reach the list as the active pane and act on the
    // document of its first selected row: 1 when there is one to act on.
    int DocumentCommandState(int commandId);
    // "Отключить" and "Освободить документ": one question for several rows,
    // the row's own for one; Cancel ends the command.
    void ReleaseSelectedRows(int commandId);
    // The main window: the owner, else (a list in a dialog) the context's.
    VLResult SendToMainWindow(const VWindowMessage &message);
    // A click on the mark of a right: the next mark, unless read-only.
    bool OnMarkCell(const VReportNotifyInfo &info);
    // In read-only mode nothing may change the rows: says so and answers true.
    bool RefusedAsReadOnly() const;
    void OnTimer(int timerId);
    VLResult Notify(const VWindowMessage &message, bool toParent);
    void DeleteSelectedRows();
    void DeleteSelectedRowsCompletely();
    void ReReadRow(int row);
    int CompareRows(int column, int rowA, int rowB);
    void OnDoubleClick();
    bool OnKey(int virtualKey);
    void Subscribe(bool subscribe);

    QString m_rootKey;
    // The root's class, kept so the layout is saved under it also when the
    // root can no longer be asked for (the main window is going).
    QString m_rootClass;
    int32_t m_mode = 0;
    int32_t m_inDialog = 0;
    int32_t m_stop = 0;
    int32_t m_filling = 0;
    int32_t m_refillPending = 0;
    int32_t m_tickCounter = 0;
    VMessageTargetRef m_owner;
    bool m_subscribed = false;
    VImageList m_images;
    // The pictures of document rows, kept after the list's own pictures.
    std::unique_ptr<VListIcons> m_documentIcons;
    QList<ColumnDescriptor> m_columns;
    VFrameTimerClock *m_clock = nullptr;
    std::unique_ptr<VFrameTimerClock> m_ownClock;
    std::function<void(int row)> m_fillStep;
};

// A dialog that shows an administration list: the list above, and below it
// the read-only progress field, "Закрыть" (accepts) and "Помощь" (the help
// page of the dialog's template). Returns the progress field.
QLineEdit *LayOutAdminListDialog(QDialog *dialog, VAdminListCtrl *list, int progressId, unsigned templateId,
                                 const QString &helpTitle);
