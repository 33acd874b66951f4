#pragma once

#include "vdocumentrecord.h"
#include "vhelpdialog.h"
#include "vmessage.h"
#include "vtaskinfo.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class VImageButton;
class VMessageTextEdit;
class VPictureStatic;

// "Сообщение" (dialog 504): one message, who sent it and when, its text, its
// importance and the document or assignment it refers to, with buttons to
// go there, open it and reply. Opened modelessly by the main window for a
// message just arrived (kept in the message file as received), modally by
// the messages history for a kept one.
class DlgMessage : public VHelpDialog
{
    Q_OBJECT
public:
    // With store, the message is appended to the message file as received.
    DlgMessage(QWidget *parent, const VMessage &message, bool store);
    ~DlgMessage() override;

    static constexpr int kTemplateId = 504;
    static constexpr int kTextId = 3417;
    static constexpr int kSenderId = 1027;
    static constexpr int kDateId = 3218;
    static constexpr int kImportantId = 3481;
    static constexpr int kObjectLabelId = 3754;
    static constexpr int kObjectTextId = 3753;
    static constexpr int kGoToId = 3373;
    static constexpr int kOpenId = 683;
    static constexpr int kReplyId = 3528;
    static constexpr int kOkId = 32811;

    QString GetLayoutKey() const override;

    const VMessage &Message() const { return m_message; }
    // The user ended the window (the main window skips it from then on).
    bool IsClosed() const { return m_closed; }
    QString SenderText() const { return m_sender; }
    QString DateText() const { return m_date; }
    QString ObjectText() const { return m_objectText; }
    bool HasDocument() const { return m_hasDocument; }
    bool HasTask() const { return m_hasTask; }
    const VDocumentRecord &Document() const { return m_document; }

    void OnGoToObject();
    void OnOpenDocument();
    void OnReply();
    void OnOk();

public slots:
    void reject() override;

protected:
    void OnInitDialog() override;
    void changeEvent(QEvent *event) override;

private:
    void MarkClosed();

    VMessage m_message;
    bool m_store = false;
    QString m_text;
    QString m_date;
    QString m_sender;
    QString m_objectLabel;
    QString m_objectText;
    bool m_closed = false;
    bool m_hasDocument = false;
    bool m_hasTask = false;
    VDocumentRecord m_document;
    VTaskInfo m_task;
    QString m_taskText;
    QString m_taskReport;

    QLineEdit *m_senderField = nullptr;
    QLineEdit *m_dateField = nullptr;
    VPictureStatic *m_importantPicture = nullptr;
    QLabel *m_objectLabelField = nullptr;
    QLineEdit *m_objectField = nullptr;
    VImageButton *m_goTo = nullptr;
    VImageButton *m_open = nullptr;
    VMessageTextEdit *m_textField = nullptr;
};

// A small question for a free text under a prompt (dialog 509).
class VDlgTextPrompt : public QDialog
{
    Q_OBJECT
public:
    VDlgTextPrompt(QWidget *parent, const QString &prompt, const QString &caption, const QString &initialText);

    static constexpr int kTemplateId = 509;
    static constexpr int kPromptId = 3387;
    static constexpr int kAnswerId = 3388;

    // What the user typed, after OK.
    QString Answer() const { return m_answer; }

    void accept() override;

private:
    QString m_answer;
    VMessageTextEdit *m_answerField = nullptr;
};
