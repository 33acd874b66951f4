/*
 * Shows one message in a window with the actions that belong to it, and supplies a small dialog
 * for a free text under a prompt. The constructor works out sender and date, puts the message into
 * the message file when asked to, and builds the controls. OnInitDialog then looks up the document
 * or assignment the message refers to and fills the controls in. The flags set by that lookup,
 * m_hasDocument and m_hasTask, decide what the buttons do later. Ok, Escape in the text and the
 * base class's own cancelling meet in reject, which marks the window closed first.
 */
#include "dlgmessage.h"

#include "dlgsendmessage.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vdocmanipulator.h"
#include "vimagebutton.h"
#include "vmarkuptext.h"
#include "vmessagefile.h"
#include "vmessagehistory.h"
#include "vmessageobjects.h"
#include "vmessagequote.h"
#include "vmessagesending.h"
#include "vmessagetextedit.h"
#include "vobjectlocation.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vunstoredmessages.h"
#include "vuserrecords.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// Turns CR LF pairs into single line feeds for the edit control: "a\r\nb" becomes "a\nb". The
// replacement is made on a copy because replace changes its string in place, so m_text keeps its
// own line ends.
QString DisplayText(const QString &text)
{
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A red exclamation mark on the transparent key colour.
QImage ImportantImage()
{
    QImage image(16, 16, QImage::Format_RGB32);
    // RGB32 carries no transparency, so the background has to be told apart by its colour.
    image.fill(QColor(0xFF, 0x00, 0xFF));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawRect(QRectF(6.5, 1.5, 3, 9));
    painter.drawEllipse(QRectF(6.5, 12, 3, 3));
    return image;
}

// Makes a line edit whose text can be selected and copied but not typed over. The parent owns it,
// so callers keep a bare pointer and don't delete it.
QLineEdit *ReadOnlyField(QWidget *parent, int id, const QRect &rect)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setGeometry(rect);
    SetControlId(field, id);
    return field;
}

} // namespace

DlgMessage::DlgMessage(QWidget *parent, const VMessage &message, bool store)
    : VHelpDialog(parent, kTemplateId)
    , m_message(message)
    , m_store(store)
{
    setObjectName(QStringLiteral("DlgMessage"));
    // Taken before the storing step below may trim m_message: the window shows the text as it
    // arrived, while a reply quotes the text of m_message.
    m_text = m_message.GetText();
    m_date = FormatSystemTime(MessageTimeFields(m_message.GetTime()), false);
    VServerSession *session = VClientContext::CurrentSession();
    // Sender id 0 stands for the server. For other ids a failed name lookup raises no notice, as
    // its status isn't looked at.
    if (m_message.GetSenderId() != 0) {
        VRequestStatus status;
        if (session)
            session->GetUserNameCached(m_message.GetSenderId(), m_sender, status);
    } else {
        // The server itself wrote it: named after the server.
        QString name = LoadResString(63975);
        VServerInfoRecord info;
        VRequestStatus status;
        // When the server can't be asked, the user is told and the name stays string 63975, so the
        // sender text can still be composed.
        if (session && session->GetServerInfo(info, status))
            name = info.GetText();
        else
            AskUser(EscapeMarkup(session ? status.GetText() : QStringLiteral("Нет соединения с сервером.")),
                    QString(), VMB::Ok | VMB::IconHand);
        m_sender = FormatResString(63976, {name});
    }
    if (store) {
        const VClientSettings *settings = VClientSettings::Instance();
        if (settings && !settings->m_messagesPath.isEmpty()) {
            // Append works on a copy whose text is taken over on success alone, so a failed write
            // leaves m_message as it arrived.
            VMessage kept = m_message;
            VMessageFile file(settings->m_messagesPath);
            // As the file keeps it, trimmed: a reply quotes no trailing
            // empty lines.
            if (VUnstoredMessages::Append(file, kept, VMessage::kMagicReceived))
                m_message.SetText(kept.GetText());
            else
                AskUser(UnstoredMessageText(file.Path(), file.LastError()), QString(), VMB::Ok | VMB::IconExclamation);
            // Checked whether or not the append succeeded: a damaged file set aside is news of its
            // own, apart from the result of the write.
            if (!file.LastSetAsidePath().isEmpty()) {
                AskUser(FormatText(QStringLiteral("Файл сообщений {b}%s{n} был поврежден. Его копия сохранена как "
                                                  "{b}%s{n}, в файле оставлены читаемые сообщения."),
                                   {EscapeMarkup(file.Path()), EscapeMarkup(file.LastSetAsidePath())}),
                        QString(), VMB::Ok | VMB::IconExclamation);
            }
            // Kind 0 is the number of the history window's "received" mode, so an open history
            // reloads if it shows received or all messages. It is called after a failed append
            // too.
            VMessagesHistoryRefresh::Refresh(0);
        }
    }

    // The fixed positions below fit this size: the text field, for one, ends at 10 + 450 = 460 and
    // leaves a margin of 10.
    resize(470, 300);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    auto *from = new QLabel(QStringLiteral("От:"), this);
    from->setGeometry(10, 12, 30, 22);
    m_senderField = ReadOnlyField(this, kSenderId, QRect(42, 10, 196, 24));
    m_dateField = ReadOnlyField(this, kDateId, QRect(244, 10, 194, 24));
    m_dateField->setAlignment(Qt::AlignRight);
    m_importantPicture = new VPictureStatic(this);
    m_importantPicture->SetImage(ImportantImage());
    m_importantPicture->setGeometry(446, 14, 16, 16);
    SetControlId(m_importantPicture, kImportantId);

    m_objectLabelField = new QLabel(this);
    m_objectLabelField->setTextFormat(Qt::PlainText);
    m_objectLabelField->setGeometry(10, 42, 76, 22);
    SetControlId(m_objectLabelField, kObjectLabelId);
    m_objectField = ReadOnlyField(this, kObjectTextId, QRect(88, 40, 302, 24));
    m_goTo = new VImageButton(this);
    m_goTo->setGeometry(396, 40, 30, 26);
    m_goTo->SetMargin(-1);
    SetControlId(m_goTo, kGoToId);
    m_open = new VImageButton(this);
    m_open->setGeometry(430, 40, 30, 26);
    m_open->SetMargin(-1);
    SetControlId(m_open, kOpenId);

    m_textField = new VMessageTextEdit(this);
    m_textField->setReadOnly(true);
    m_textField->setGeometry(10, 72, 450, 180);
    SetControlId(m_textField, kTextId);

    auto *reply = new QPushButton(QStringLiteral("Ответить"), this);
    reply->setGeometry(188, 264, 86, 26);
    SetControlId(reply, kReplyId);
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setGeometry(280, 264, 86, 26);
    ok->setDefault(true);
    SetControlId(ok, kOkId);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    help->setGeometry(372, 264, 86, 26);
    SetControlId(help, kHelpButtonId);

    connect(m_goTo, &QPushButton::clicked, this, &DlgMessage::OnGoToObject);
    connect(m_open, &QPushButton::clicked, this, &DlgMessage::OnOpenDocument);
    connect(reply, &QPushButton::clicked, this, &DlgMessage::OnReply);
    connect(ok, &QPushButton::clicked, this, &DlgMessage::OnOk);
    // Escape typed in the text field takes the same route as Ok, through reject, so the window is
    // marked closed here as well.
    connect(m_textField, &VMessageTextEdit::EscapePressed, this, &DlgMessage::reject);
}

DlgMessage::~DlgMessage() = default;

QString DlgMessage::GetLayoutKey() const
{
    return LoadResString(64180);
}

// Runs after the constructor has built the controls. The lookup of the object comes before the
// texts are set, because it decides the label, the object text and which buttons stay visible.
void DlgMessage::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("Сообщение"));
    m_importantPicture->setVisible(m_message.GetImportant() == VMessage::Important);
    // The text takes up extra width and height. In the top row the sender field grows while date
    // and picture move with the right edge, so their gaps stay the same.
    AddAnchor(kTextId, ANCHOR_STRETCH, ANCHOR_STRETCH);
    AddAnchor(kSenderId, ANCHOR_STRETCH, ANCHOR_FIXED);
    AddAnchor(kObjectTextId, ANCHOR_STRETCH, ANCHOR_FIXED);
    AddAnchor(kImportantId, ANCHOR_MOVE, ANCHOR_FIXED);
    AddAnchor(kDateId, ANCHOR_MOVE, ANCHOR_FIXED);
    AddAnchor(kGoToId, ANCHOR_MOVE, ANCHOR_FIXED);
    AddAnchor(kOpenId, ANCHOR_MOVE, ANCHOR_FIXED);
    for (const int id : {kReplyId, kOkId, int(kHelpButtonId)})
        AddAnchor(id, ANCHOR_MOVE, ANCHOR_MOVE);

    const VURL &reference = m_message.GetObject();
    const QString referenceText = reference.GetText();
    VServerSession *session = VClientContext::CurrentSession();
    QStyle *style = this->style();
    // The letter in the reference text tells the kind of object. 'D' is tested first, so a
    // reference holding both letters counts as a document.
    if (referenceText.contains(QLatin1Char('D'))) {
        // Set before the lookup and kept if it fails: the "go to" button stays and OnGoToObject
        // can ask the server again later.
        m_hasDocument = true;
        m_goTo->SetIcon(style->standardIcon(QStyle::SP_ArrowRight), QSize(16, 16));
        m_goTo->SetTooltipTextId(63516);
        m_open->SetIcon(style->standardIcon(QStyle::SP_FileIcon), QSize(16, 16));
        m_open->SetTooltipTextId(63505);
        m_objectLabel = LoadResString(64066);
        int32_t hDoc = 0;
        int32_t version = 0;
        if (reference.GetDocument(hDoc)) {
            reference.GetVersion(version);
            VRequestStatus status;
            // After a failed lookup the object field stays empty and m_document has no handle,
            // which OnOpenDocument checks for.
            if (session && session->GetDocumentInfo(hDoc, version, m_document, status))
                m_objectText = m_document.GetName();
            else
                AskUser(EscapeMarkup(session ? status.GetText() : QStringLiteral("Нет соединения с сервером.")),
                        QString(), VMB::Ok);
        }
    } else if (referenceText.contains(QLatin1Char('T'))) {
        m_goTo->SetIcon(style->standardIcon(QStyle::SP_FileDialogInfoView), QSize(16, 16));
        m_goTo->SetTooltipTextId(63517);
        m_open->hide();
        m_objectLabel = LoadResString(64067);
        VRequestStatus status;
        if (session && session->GetTask(reference, m_task, m_taskText, m_taskReport, status)) {
            // Set on success alone, since OnGoToObject shows m_task and its texts without asking
            // the server again.
            m_hasTask = true;
            // The directive says what the assignment is about at a glance.
            m_objectText = m_task.GetDirective();
        } else {
            AskUser(EscapeMarkup(session ? status.GetText() : QStringLiteral("Нет соединения с сервером.")),
                    QString(), VMB::Ok);
            // Without the assignment's data there is nothing to show, so the button goes, unlike
            // in the document case.
            m_goTo->hide();
            m_objectLabel.clear();
        }
    } else {
        m_objectLabelField->hide();
        m_objectField->hide();
        m_goTo->hide();
        m_open->hide();
    }
    // A window just arrived keeps the place the main window gave it in the
    // cascade; the stored placement gives its size.
    const QPoint given = pos();
    LoadPlacement();
    // A message opened without storing keeps the whole stored placement, position included.
    if (m_store)
        move(given);
    m_senderField->setText(m_sender);
    // setText leaves the cursor at the end, which would scroll a long name so that its beginning
    // is cut off.
    m_senderField->setCursorPosition(0);
    m_dateField->setText(m_date);
    m_objectLabelField->setText(m_objectLabel);
    m_objectField->setText(m_objectText);
    m_objectField->setCursorPosition(0);
    m_textField->setPlainText(DisplayText(m_text));
}

// Leads the main window to the document or shows the assignment. The document is asked for again
// at each press, so the folder comes from this call and not from the record read when the window
// opened.
void DlgMessage::OnGoToObject()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (m_hasDocument) {
        int32_t version = 0;
        m_message.GetObject().GetVersion(version);
        // The handle is 0 if the lookup in OnInitDialog failed. The one in the reference then
        // serves, so the button works once the server answers again.
        int32_t hDoc = m_document.GetHDoc();
        if (hDoc == 0)
            m_message.GetObject().GetDocument(hDoc);
        VDocumentRecord record;
        VRequestStatus status;
        if (!session || !session->GetDocumentInfo(hDoc, version, record, status)) {
            AskUser(EscapeMarkup(session ? status.GetText() : QStringLiteral("Нет соединения с сервером.")),
                    QString(), VMB::Ok);
            return;
        }
        // The message carries the address of this local, so it has to be sent and not posted: a
        // queued message would be read after the local is gone.
        const VObjectLocation location(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven,
                                       record.GetHFolder(), record.GetHDoc());
        if (const VClientContext *context = VClientContext::Instance())
            context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
        return;
    }
    if (!m_hasTask)
        return;
    if (const VTaskSheetOpener::Function open = VTaskSheetOpener::Get()) {
        open(this, m_task, m_taskText, m_taskReport);
        return;
    }
    // With no sheet opener registered, the prompt dialog serves as a plain viewer: its answer
    // isn't read, so text typed there goes nowhere.
    VDlgTextPrompt sheet(this, m_task.GetDirective(), LoadResString(64067), m_taskText);
    sheet.exec();
}

// Needs the record that OnInitDialog read. If that lookup failed, the handle is 0 and the button
// does nothing.
void DlgMessage::OnOpenDocument()
{
    if (!m_hasDocument || m_document.GetHDoc() == 0)
        return;
    VDocumentRecord record = m_document;
    VDocManipulator operation;
    operation.OpenDocument(record, VDocManipulator::ModeView, 1, 0);
}

void DlgMessage::OnReply()
{
    const int32_t sender = m_message.GetSenderId();
    const QString quoted = QuoteMessageText(m_message.GetText(), MessageTimeFields(m_message.GetTime()));
    // The dialog gets the address of a local, which is enough because exec runs it to its end
    // inside this function.
    DlgSendMessage reply(this, nullptr, quoted, &sender, true, nullptr);
    reply.exec();
}

// Sets two marks for two readers: m_closed for IsClosed and changeEvent, the property for the main
// window's list.
void DlgMessage::MarkClosed()
{
    m_closed = true;
    // The main window's list of message windows reads the mark by this name.
    setProperty("pinned", true);
}

// There is nothing to accept in this window, so Ok closes it like a cancel and exec returns
// Rejected.
void DlgMessage::OnOk()
{
    reject();
}

void DlgMessage::reject()
{
    // Marked before the base class ends the dialog, so code that runs during the closing already
    // finds the window closed.
    MarkClosed();
    VHelpDialog::reject();
}

void DlgMessage::changeEvent(QEvent *event)
{
    VHelpDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_closed)
        return;
    // Shift with a minimise or restore of one message window does it to all.
    if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool minimized = windowState() & Qt::WindowMinimized;
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    // A change that leaves the minimised state alone is skipped: from normal to maximised both
    // flags are false. Minimising gives true against false and goes on.
    if (minimized == wasMinimized)
        return;
    // Posted, so the other windows are dealt with outside this event handler. A minimised window
    // passes 0xF020, a restored one 0xF120.
    if (const VClientContext *context = VClientContext::Instance())
        context->PostToMainWindow(MakeMessage<&RWM_BOSSWINDOW_CONTROL_ONLINE_MESSAGES>(minimized ? 0xF020 : 0xF120));
}

VDlgTextPrompt::VDlgTextPrompt(QWidget *parent, const QString &prompt, const QString &caption,
                               const QString &initialText)
    : QDialog(parent)
{
    setWindowTitle(caption);
    resize(380, 220);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(prompt, this);
    // The prompt can be an assignment's directive, so characters such as < must show as they are
    // and not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    SetControlId(label, kPromptId);
    layout->addWidget(label);
    m_answerField = new VMessageTextEdit(this);
    m_answerField->setPlainText(initialText);
    SetControlId(m_answerField, kAnswerId);
    layout->addWidget(m_answerField);
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    layout->addWidget(buttons);
    // The field reports these two keys by signals: Escape cancels the dialog and Ctrl+Enter
    // accepts it with the text typed so far.
    connect(m_answerField, &VMessageTextEdit::EscapePressed, this, &QDialog::reject);
    connect(m_answerField, &VMessageTextEdit::ControlEnterPressed, this, &VDlgTextPrompt::accept);
    m_answerField->setFocus();
}

void VDlgTextPrompt::accept()
{
    // Read before the base class ends the dialog, so Answer is ready when exec returns. After a
    // cancel it stays empty.
    m_answer = m_answerField->toPlainText();
    QDialog::accept();
}
