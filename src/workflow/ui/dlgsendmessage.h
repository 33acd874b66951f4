#pragma once

#include "vhelpdialog.h"
#include "vmessagesending.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QPushButton;
class VDocumentRecord;
class VHistoryComboBox;
class VImageButton;
class VMessageTextEdit;
class VServerSession;
class VTaskInfo;
class VUserInfo;

// "Отправка сообщения" (dialog 533): a message to one or more users or
// groups, through the archive, by e-mail or to a pager, optionally about a
// document or an assignment. Every copy that leaves is kept in the message
// file as a sent message.
class DlgSendMessage : public VHelpDialog, private VMessageSendHost
{
    Q_OBJECT
public:
    // The document and the assignment stay the caller's; initialRecipient,
    // when given, is read once at the opening.
    DlgSendMessage(QWidget *parent, const VDocumentRecord *document, const QString &initialText,
                   const int32_t *initialRecipient, bool reply, const VTaskInfo *task);
    ~DlgSendMessage() override;

    static constexpr int kTemplateId = 533;
    static constexpr int kTextId = 3417;
    static constexpr int kRecipientsId = 3735;
    static constexpr int kPickId = 3600;
    static constexpr int kAttachId = 3034;
    static constexpr int kImportantId = 3375;
    static constexpr int kPagerId = 3723;
    static constexpr int kEmailId = 3812;
    static constexpr int kArchiveId = 3722;
    static constexpr int kSendId = 32881;
    static constexpr int kMaxText = 32768;

    // The user directory the pick button opens: it leaves the chosen ids in
    // the list; false when cancelled. Replaceable (tests); an empty function
    // restores the plain chooser.
    using RecipientChooser = std::function<bool(QWidget *parent, QList<int32_t> &ids)>;
    static void SetRecipientChooser(RecipientChooser chooser);

    QString GetLayoutKey() const override;

    const QList<int32_t> &Recipients() const { return m_recipients; }
    VHistoryComboBox *RecipientsBox() const { return m_recipientsBox; }

    void SetSingleRecipient(int32_t userId, bool addToHistory);
    // Addresses the message to these users and groups, as a pick would.
    void SetRecipients(const QList<int32_t> &ids);
    void OnPick();
    void OnRecipientChosen(int index);
    void OnEmailClicked();
    void OnPagerClicked();
    void OnArchiveClicked();
    void OnSend();
    void UpdateDeliveryOptions();
    void CheckEmailAddresses();
    void CheckPagerNumbers();

protected:
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // VMessageSendHost
    bool Send(const VMessage &message, int32_t flags, QString &error) override;
    void ShowSendError(const QString &text) override;
    bool AskGoOn() override;
    void ReportDamagedFile(const QString &file, const QString &setAside) override;
    void ReportUnstoredMessage(const QString &file, int error) override;

    bool LookUpUser(int32_t id, VUserInfo &user, QString &error);
    void ShowChosenRecipients();
    void EnableDelivery(bool email, bool pager);
    void CheckAddresses(bool email);
    void KeepOneWayChosen();
    VServerSession *Session() const;

    const VDocumentRecord *m_document = nullptr;
    const VTaskInfo *m_task = nullptr;
    QString m_initialText;
    bool m_hasInitialRecipient = false;
    int32_t m_initialRecipient = 0;
    bool m_reply = false;
    QList<int32_t> m_recipients;
    bool m_presetRecipients = false;
    bool m_choosing = false;

    VMessageTextEdit *m_text = nullptr;
    VHistoryComboBox *m_recipientsBox = nullptr;
    VImageButton *m_pick = nullptr;
    QCheckBox *m_attach = nullptr;
    QCheckBox *m_important = nullptr;
    QCheckBox *m_archive = nullptr;
    QCheckBox *m_email = nullptr;
    QCheckBox *m_pager = nullptr;
    QPushButton *m_send = nullptr;
};
