#pragma once

#include "creportctrl.h"
#include "vhelpdialog.h"
#include "vmessagehistory.h"
#include "vwindowmessages.h"

#include <QHash>
#include <QList>
#include <QString>

class QComboBox;
class QRadioButton;

// The list of the messages history: its empty text says what the mode and
// the user filter of the last load leave out.
class VMessagesListCtrl : public CReportCtrl
{
    Q_OBJECT
public:
    explicit VMessagesListCtrl(QWidget *parent = nullptr);

    void SetLoadState(int32_t mode, bool filterOn)
    {
        m_mode = mode;
        m_filterOn = filterOn;
    }
    QString GetEmptyText() const override;

private:
    int32_t m_mode = MessagesReceived;
    bool m_filterOn = false;
};

// "Список всех сообщений" (dialog 648): the messages kept in the message
// file, received, sent or all, newest first, optionally only those
// exchanged with one user. Reads a message again, answers it, writes a new
// one, goes to or opens what a message refers to, deletes messages.
class DlgMessagesHistory : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    explicit DlgMessagesHistory(QWidget *parent = nullptr);
    ~DlgMessagesHistory() override;

    static constexpr int kTemplateId = 648;
    static constexpr int kListId = 3391;
    static constexpr int kUserBoxId = 673;
    static constexpr int kReceivedId = 1136;
    static constexpr int kSentId = 1137;
    static constexpr int kAllId = 1135;
    static constexpr int kNewId = 40005;
    static constexpr int kReplyId = 40006;
    static constexpr int kDeleteId = 40007;
    static constexpr int kOpenDocumentId = 40017;
    static constexpr int kGoToDocumentId = 40018;
    static constexpr int kShowTaskId = 40019;
    static constexpr int kExportId = 32785;

    // The window while it is open, else null.
    static DlgMessagesHistory *OpenWindow();
    // The mode shown last in this run of the program.
    static int32_t &LastMode();

    QString GetLayoutKey() const override;
    QWidget *GetEmbeddedList() const override;
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    VMessagesListCtrl *List() const { return m_list; }
    QComboBox *UserBox() const { return m_userBox; }
    int32_t Mode() const { return m_mode; }
    bool FilterOn() const { return m_filterOn; }
    int32_t FilterUser() const { return m_filterUser; }
    // The record a list row stands for, or null.
    const VMessageRow *RowRecord(int row) const;

    // kind 0: a received message was kept, 1: a sent one. Reloads when the
    // dialog shows all messages or that kind; true when it reloaded.
    bool Refresh(int kind);
    void LoadMessages();
    void SetMode(int32_t mode);
    void OnUserChosen(int index);
    void OnNew();
    void OnReply();
    void DeleteSelected();
    void OnGoToDocument();
    void OnOpenObject();
    void OnListDoubleClick(int row);
    // The commands of the context menu for the current row, in order (0: a
    // separator).
    QList<int> ContextCommands() const;
    void RunCommand(int commandId);

protected:
    void OnInitDialog() override;
    void PrepareClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetUpList();
    void FillUserList();
    int CurrentRow() const;
    QString DocumentCellText(const VMessageRow &record, int &image);
    // Makes the cell of a list row when the list first needs it.
    void BuildCell(int row, int column);
    void ShowContextMenu(const QPoint &globalPosition);

    VMessageHistory m_history;
    int32_t m_mode = MessagesReceived;
    bool m_filterOn = false;
    int32_t m_filterUser = 0;
    int m_rememberedRow = 0;
    bool m_filling = false;
    bool m_damageReported = false;
    QHash<QString, QString> m_documentNames;

    VImageList m_images;
    VMessagesListCtrl *m_list = nullptr;
    QComboBox *m_userBox = nullptr;
    QRadioButton *m_received = nullptr;
    QRadioButton *m_sent = nullptr;
    QRadioButton *m_all = nullptr;
};
