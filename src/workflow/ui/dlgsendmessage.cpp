/*
 * Lets the user write a message and sends it to one or more users by the chosen delivery ways. The
 * recipients are held twice: as ids in m_recipients, which sending uses, and as a combo box entry
 * whose data text is parsed back into ids when that entry is chosen again. A change of recipients
 * looks the users up through the session and enables the e-mail and pager boxes by what those
 * users have. The constructor only builds the controls; OnInitDialog fills them, so recipients set
 * earlier wait until then. OnSend checks the recipients and the text length, gathers the controls
 * into an outgoing message and hands it to SendToRecipients together with the dialog itself, which
 * does the server call and shows the questions and errors.
 */
#include "dlgsendmessage.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgchooserecipients.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vhistorycombobox.h"
#include "vhooks.h"
#include "vimagebutton.h"
#include "vmarkuptext.h"
#include "vmessagehistory.h"
#include "vmessagerecipients.h"
#include "vmessagetextedit.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vuserrecords.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// The pick button's picture: two people, one behind the other.
QIcon UsersPicture()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Here x is the middle of the figure and y the top of its head. For (5, 1) the head covers x
    // 2.5 to 7.5 and y 1 to 6, and the body x 0.5 to 9.5 and y 6.5 to 12.5, so both fit the 16 by
    // 16 picture.
    const auto person = [&painter](qreal x, qreal y, const QColor &colour) {
        painter.setPen(QPen(colour.darker(160), 0.8));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x - 2.5, y, 5, 5));
        painter.drawRoundedRect(QRectF(x - 4.5, y + 5.5, 9, 6), 2.5, 2.5);
    };
    person(5, 1, QColor(120, 170, 110));
    // Drawn second, so it covers the part of the first figure that it overlaps.
    person(10.5, 3.5, QColor(90, 140, 210));
    // Painting has to end before the pixmap is handed on to the icon.
    painter.end();
    return QIcon(pixmap);
}

// One slot shared by every dialog of this class, created on first use, so a chooser can be set
// before any dialog exists.
VHookSlot<DlgSendMessage::RecipientChooser> &ChooserSlot()
{
    static VHookSlot<DlgSendMessage::RecipientChooser> slot;
    return slot;
}

void ShowError(const QString &text)
{
    // Texts from the server or from other users are data, not markup.
    AskUser(EscapeMarkup(text), QString(), VMB::Ok | VMB::IconHand);
}

QCheckBox *MakeCheckBox(const QString &text, int id, const QRect &rect, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setGeometry(rect);
    SetControlId(box, id);
    return box;
}

} // namespace

// A chooser set here takes the place of VDlgChooseRecipients from the next OnPick on. It gets the
// dialog and the recipient list, and its result says whether the choice was confirmed.
void DlgSendMessage::SetRecipientChooser(RecipientChooser chooser)
{
    ChooserSlot().Set(std::move(chooser));
}

// The document and the task are kept as pointers and read again as late as OnSend, so they must
// outlive the dialog. The initial recipient is copied, with a flag beside it, because the id alone
// could not tell a null pointer from a user with id 0.
DlgSendMessage::DlgSendMessage(QWidget *parent, const VDocumentRecord *document, const QString &initialText,
                               const int32_t *initialRecipient, bool reply, const VTaskInfo *task)
    : VHelpDialog(parent, kTemplateId)
    , m_document(document)
    , m_task(task)
    , m_initialText(initialText)
    , m_hasInitialRecipient(initialRecipient != nullptr)
    , m_initialRecipient(initialRecipient ? *initialRecipient : 0)
    , m_reply(reply)
{
    setObjectName(QStringLiteral("DlgSendMessage"));
    resize(460, 326);

    auto *to = new QLabel(QStringLiteral("Кому:"), this);
    to->setGeometry(10, 12, 40, 22);
    m_recipientsBox = new VHistoryComboBox(this);
    m_recipientsBox->setGeometry(52, 10, 290, 26);
    SetControlId(m_recipientsBox, kRecipientsId);
    to->setBuddy(m_recipientsBox);
    m_pick = new VImageButton(this);
    m_pick->setGeometry(346, 10, 30, 26);
    m_pick->SetIcon(UsersPicture(), QSize(16, 16));
    m_pick->SetMargin(-1);
    m_pick->SetTooltipTextId(63526);
    SetControlId(m_pick, kPickId);
    m_important = MakeCheckBox(QStringLiteral("Важное"), kImportantId, QRect(384, 12, 70, 22), this);

    m_attach = MakeCheckBox(QString(), kAttachId, QRect(10, 42, 440, 22), this);
    m_text = new VMessageTextEdit(this);
    m_text->setGeometry(10, 68, 440, 180);
    SetControlId(m_text, kTextId);

    m_archive = MakeCheckBox(QStringLiteral("Через Tessivo"), kArchiveId, QRect(10, 256, 130, 22), this);
    m_email = MakeCheckBox(QStringLiteral("На e-mail"), kEmailId, QRect(146, 256, 100, 22), this);
    m_pager = MakeCheckBox(QStringLiteral("На пейджер"), kPagerId, QRect(252, 256, 120, 22), this);
    m_archive->setChecked(true);
    // All three ways stay disabled, with only the first one ticked, until EnableDelivery learns
    // what the recipients have.
    for (QCheckBox *box : {m_archive, m_email, m_pager})
        box->setEnabled(false);

    m_send = new QPushButton(QStringLiteral("Отправить"), this);
    m_send->setGeometry(178, 292, 86, 26);
    m_send->setDefault(true);
    m_send->setAutoDefault(true);
    SetControlId(m_send, kSendId);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setGeometry(270, 292, 86, 26);
    SetControlId(cancel, 2);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    help->setGeometry(362, 292, 86, 26);
    SetControlId(help, kHelpButtonId);

    connect(m_pick, &QPushButton::clicked, this, &DlgSendMessage::OnPick);
    connect(m_recipientsBox, &QComboBox::activated, this, &DlgSendMessage::OnRecipientChosen);
    // The clicked signal comes from the user's clicks and not from setChecked, so the three
    // handlers can tick each other's boxes without calling one another.
    connect(m_email, &QCheckBox::clicked, this, &DlgSendMessage::OnEmailClicked);
    connect(m_pager, &QCheckBox::clicked, this, &DlgSendMessage::OnPagerClicked);
    connect(m_archive, &QCheckBox::clicked, this, &DlgSendMessage::OnArchiveClicked);
    connect(m_send, &QPushButton::clicked, this, &DlgSendMessage::OnSend);
    connect(cancel, &QPushButton::clicked, this, &DlgSendMessage::reject);
    // The text edit reports these two keys through signals of its own; keyPressEvent covers
    // Ctrl+Enter for keys that reach the dialog.
    connect(m_text, &VMessageTextEdit::ControlEnterPressed, this, &DlgSendMessage::OnSend);
    connect(m_text, &VMessageTextEdit::EscapePressed, this, &DlgSendMessage::reject);
}

DlgSendMessage::~DlgSendMessage() = default;

QString DlgSendMessage::GetLayoutKey() const
{
    return LoadResString(63548);
}

VServerSession *DlgSendMessage::Session() const
{
    return VClientContext::CurrentSession();
}

void DlgSendMessage::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    AddAnchor(kTextId, ANCHOR_STRETCH, ANCHOR_STRETCH);
    AddAnchor(kRecipientsId, ANCHOR_STRETCH, ANCHOR_FIXED);
    AddAnchor(kPickId, ANCHOR_MOVE, ANCHOR_FIXED);
    AddAnchor(kImportantId, ANCHOR_MOVE, ANCHOR_FIXED);
    for (const int id : {kArchiveId, kEmailId, kPagerId})
        AddAnchor(id, ANCHOR_FIXED, ANCHOR_MOVE);
    // The 2 is the id the constructor gave the cancel button.
    for (const int id : {kSendId, 2, int(kHelpButtonId)})
        AddAnchor(id, ANCHOR_MOVE, ANCHOR_MOVE);
    if (m_document)
        AddAnchor(kAttachId, ANCHOR_STRETCH, ANCHOR_FIXED);

    const VClientSettings *settings = VClientSettings::Instance();
    m_recipientsBox->InitHistory(settings ? settings->m_clientIniPath : QString(), 63729, false);
    // An entry without data could not be turned back into ids by OnRecipientChosen.
    m_recipientsBox->RemoveItemsWithoutData();
    // The history is only an offer: no old entry counts as chosen when the dialog opens.
    m_recipientsBox->setCurrentIndex(-1);

    if (m_document) {
        m_attach->setText(FormatResString(63350, {m_document->GetName()}));
        m_attach->setChecked(true);
    } else {
        m_attach->hide();
    }
    m_text->setPlainText(m_initialText);
    QTextCursor cursor = m_text->textCursor();
    cursor.clearSelection();
    m_text->setTextCursor(cursor);
    m_text->ensureCursorVisible();
    // SetRecipients clears m_hasInitialRecipient, so a list set before this point replaces the
    // constructor's recipient instead of being shown after it.
    if (m_hasInitialRecipient)
        SetSingleRecipient(m_initialRecipient, true);
    if (m_presetRecipients)
        ShowChosenRecipients();
    setWindowTitle(LoadResString(m_reply ? 64109 : 63044));
    LoadPlacement();
    m_text->setFocus();
    raise();
    activateWindow();
}

// Fills user and returns true, or returns false with the reason in error. It shows nothing itself,
// so callers decide whether to stop or to go on with the next user.
bool DlgSendMessage::LookUpUser(int32_t id, VUserInfo &user, QString &error)
{
    VServerSession *session = Session();
    if (!session) {
        error = QStringLiteral("Нет соединения с сервером.");
        return false;
    }
    VRequestStatus status;
    if (session->GetUser(id, user, status))
        return true;
    error = status.GetText();
    return false;
}

// The archive box can be changed only while there is another way to choose: (true, false) enables
// e-mail and archive, (false, false) disables all three. Ticks are left as they are;
// UpdateDeliveryOptions is the one that clears them.
void DlgSendMessage::EnableDelivery(bool email, bool pager)
{
    m_email->setEnabled(email);
    m_pager->setEnabled(pager);
    m_archive->setEnabled(email || pager);
}

void DlgSendMessage::SetSingleRecipient(int32_t userId, bool addToHistory)
{
    WaitCursor wait;
    m_recipients = {userId};
    VUserInfo user;
    QString error;
    if (!LookUpUser(userId, user, error)) {
        ShowError(error);
        return;
    }
    // The reference text becomes the data of the entry, from which OnRecipientChosen gets the id
    // back.
    VURL reference;
    reference.MakeUser(userId);
    if (addToHistory) {
        // While m_choosing is set, OnRecipientChosen returns at once, so adding an entry from code
        // is not taken for a choice by the user.
        m_choosing = true;
        m_recipientsBox->AddItem(RecipientName(user), reference.GetText());
        m_choosing = false;
    }
    EnableDelivery(!user.GetEmail().isEmpty(), !user.GetPager().isEmpty());
}

// Before OnInitDialog the combo box has no history yet, so a non-empty list is only flagged and
// shown later; afterwards it is shown at once.
void DlgSendMessage::SetRecipients(const QList<int32_t> &ids)
{
    m_recipients = ids;
    m_hasInitialRecipient = false;
    if (IsInitialised()) {
        ShowChosenRecipients();
        return;
    }
    m_presetRecipients = !ids.isEmpty();
}

void DlgSendMessage::OnPick()
{
    // The choice comes back in m_recipients itself, so a copy is needed to undo it. If the list
    // was {3, 5} and the user confirms an empty one, a message appears and {3, 5} is restored, in
    // step with the entry still shown in the box.
    const QList<int32_t> previous = m_recipients;
    RecipientChooser chooser = ChooserSlot().Get();
    bool confirmed = false;
    if (chooser) {
        confirmed = chooser(this, m_recipients);
    } else {
        VDlgChooseRecipients dialog(m_recipients, this);
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed) {
        m_recipients = previous;
        return;
    }
    if (m_recipients.isEmpty()) {
        AskUser(LoadResString(63869), QString(), VMB::Ok | VMB::IconHand);
        m_recipients = previous;
        return;
    }
    ShowChosenRecipients();
}

void DlgSendMessage::ShowChosenRecipients()
{
    WaitCursor wait;
    VRecipientEntry entry;
    QString error;
    // All recipients become one entry with a joint display text and data. If it cannot be built,
    // the error is shown and the box and the delivery ways stay unchanged.
    const bool built = BuildRecipientEntry(
        m_recipients, [this](int32_t id, VUserInfo &user, QString &text) { return LookUpUser(id, user, text); }, entry,
        error);
    if (!built) {
        ShowError(error);
        return;
    }
    m_choosing = true;
    m_recipientsBox->AddItem(entry.display, entry.data);
    m_choosing = false;
    EnableDelivery(entry.anyEmail, entry.anyPager);
}

void DlgSendMessage::OnRecipientChosen(int index)
{
    if (m_choosing || index < 0)
        return;
    const QString data = m_recipientsBox->ItemDataText(index);
    if (data.isEmpty())
        return;
    // Data that comes to nothing once normalized names no recipient, so the entry is removed from
    // the list and the current recipients stay.
    if (NormalizedRecipientData(data).trimmed().isEmpty()) {
        m_recipientsBox->DeleteItem(index);
        return;
    }
    // The ids must be replaced first, since the update and the checks below loop over
    // m_recipients.
    m_recipients = ParseRecipientData(data);
    UpdateDeliveryOptions();
    // Asked after the update, which may just have cleared the tick because no recipient has an
    // address.
    if (m_email->isChecked())
        CheckEmailAddresses();
    if (m_pager->isChecked())
        CheckPagerNumbers();
    m_choosing = true;
    m_recipientsBox->AddItem(m_recipientsBox->itemText(index), data);
    m_choosing = false;
}

// One recipient with an address is enough to keep a way enabled: if the first user has an e-mail
// and the second has neither, e-mail stays available and the pager is disabled and unticked. A
// user who cannot be looked up is reported and counts as having neither.
void DlgSendMessage::UpdateDeliveryOptions()
{
    bool anyEmail = false;
    bool anyPager = false;
    for (const int32_t id : m_recipients) {
        VUserInfo user;
        QString error;
        if (!LookUpUser(id, user, error)) {
            ShowError(error);
            continue;
        }
        anyEmail = anyEmail || !user.GetEmail().isEmpty();
        anyPager = anyPager || !user.GetPager().isEmpty();
    }
    EnableDelivery(anyEmail, anyPager);
    // Disabling a box does not untick it, and OnSend reads only the ticks, so a way nobody can
    // receive must be cleared here.
    if (!anyEmail)
        m_email->setChecked(false);
    if (!anyPager)
        m_pager->setChecked(false);
    // EnableDelivery has just disabled the archive box too, so the user could not tick it by hand.
    if (!anyEmail && !anyPager)
        m_archive->setChecked(true);
}

// Warns about each recipient lacking the address but changes neither the list nor the ticks. When
// nobody has one, the box is disabled and the early return spares the user a warning per
// recipient.
void DlgSendMessage::CheckAddresses(bool email)
{
    if (!(email ? m_email : m_pager)->isEnabled())
        return;
    for (const int32_t id : m_recipients) {
        VUserInfo user;
        QString error;
        if (!LookUpUser(id, user, error)) {
            ShowError(error);
            continue;
        }
        if (!(email ? user.GetEmail() : user.GetPager()).isEmpty())
            continue;
        const QString format =
            email ? QStringLiteral("В свойствах пользователя {b}%s{n} не указан e-mail. Отправка этому "
                                   "пользователю не будет совершена.")
                  : QStringLiteral("В свойствах пользователя {b}%s{n} не указан номер пэйджера. Отправка этому "
                                   "пользователю не будет совершена.");
        // The format carries markup of its own, so the name is escaped before it is put in.
        AskUser(FormatText(format, {EscapeMarkup(user.GetFullName())}), QString(), VMB::Ok | VMB::IconHand);
    }
}

void DlgSendMessage::CheckEmailAddresses()
{
    CheckAddresses(true);
}

void DlgSendMessage::CheckPagerNumbers()
{
    CheckAddresses(false);
}

// Called after each click on a delivery box: clearing the last tick puts the archive tick back.
void DlgSendMessage::KeepOneWayChosen()
{
    if (!m_archive->isChecked() && !m_email->isChecked() && !m_pager->isChecked())
        m_archive->setChecked(true);
}

void DlgSendMessage::OnEmailClicked()
{
    // The box already holds its new state here. With the pager unticked, ticking e-mail clears the
    // archive and unticking it sets the archive again; with the pager ticked, the archive stays as
    // the user left it.
    if (!m_pager->isChecked())
        m_archive->setChecked(!m_email->isChecked());
    KeepOneWayChosen();
    if (m_email->isChecked())
        CheckEmailAddresses();
}

void DlgSendMessage::OnPagerClicked()
{
    // The mirror of OnEmailClicked, with e-mail as the way that leaves the archive tick alone.
    if (!m_email->isChecked())
        m_archive->setChecked(!m_pager->isChecked());
    KeepOneWayChosen();
    if (m_pager->isChecked())
        CheckPagerNumbers();
}

void DlgSendMessage::OnArchiveClicked()
{
    KeepOneWayChosen();
}

void DlgSendMessage::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main Enter key and the keypad one as different keys.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        OnSend();
        return;
    }
    VHelpDialog::keyPressEvent(event);
}

void DlgSendMessage::OnSend()
{
    // Both are checked because the text in the box and the ids are separate state. If the user
    // cancels the picking, the second check ends the attempt and the dialog stays open.
    if (m_recipientsBox->IsTextEmpty() || m_recipients.isEmpty()) {
        OnPick();
        if (m_recipientsBox->IsTextEmpty() || m_recipients.isEmpty())
            return;
    }
    const QString typed = m_text->toPlainText();
    // The length is taken before line feeds are widened: "a", a line feed and "b" count as 3,
    // though 4 characters are sent.
    if (typed.size() > kMaxText) {
        AskUser(FormatText(QStringLiteral("Введите не более %d символов."), {kMaxText}), QString(),
                VMB::Ok | VMB::IconExclamation);
        m_text->setFocus();
        return;
    }
    VOutgoingMessage outgoing;
    // The edit keeps bare line feeds; messages travel with CR LF.
    outgoing.typedText = QString(typed).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    outgoing.important = m_important->isChecked();
    outgoing.throughArchive = m_archive->isChecked();
    outgoing.email = m_email->isChecked();
    outgoing.pager = m_pager->isChecked();
    outgoing.document = m_document;
    outgoing.attachReference = m_document && m_attach->isChecked();
    outgoing.task = m_task;
    // The folder path is fetched only for an e-mail that carries the reference. attachReference is
    // true only with a document, so m_document can be used here without a check.
    if (outgoing.email && outgoing.attachReference) {
        if (VServerSession *session = Session())
            outgoing.folderPath = GetObjectPathText(*session, m_document->GetHFolder());
    }
    const VClientContext *context = VClientContext::Instance();
    const VMessage message = BuildOutgoingMessage(outgoing, context ? context->UserId() : 0);
    const VClientSettings *settings = VClientSettings::Instance();
    VSendOutcome outcome;
    {
        VBusyIndicator busy(64088, true, VBusyIndicator::kDefaultAnimation);
        outcome = SendToRecipients(message, DeliveryFlags(outgoing), m_recipients,
                                   settings ? settings->m_messagesPath : QString(), *this);
    }
    // A stopped sending leaves the dialog open with its text and recipients, and the history is
    // not refreshed.
    if (outcome.stopped)
        return;
    // The 1 stands for a sent message, as in DlgMessagesHistory::Refresh.
    VMessagesHistoryRefresh::Refresh(1);
    accept();
}

// Hands a failure back as text without showing it; a missing session is reported the same way as a
// refusal by the server.
bool DlgSendMessage::Send(const VMessage &message, int32_t flags, QString &error)
{
    VServerSession *session = Session();
    if (!session) {
        error = QStringLiteral("Нет соединения с сервером.");
        return false;
    }
    VRequestStatus status;
    if (session->SendMessage(message, flags, status))
        return true;
    error = status.GetText();
    return false;
}

void DlgSendMessage::ShowSendError(const QString &text)
{
    AskUser(EscapeMarkup(text), QString(), VMB::Ok);
}

// Any answer other than Yes, closing the question included, counts as no.
bool DlgSendMessage::AskGoOn()
{
    return AskUser(LoadResString(64164), QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes;
}

void DlgSendMessage::ReportUnstoredMessage(const QString &file, int error)
{
    AskUser(UnstoredMessageText(file, error), QString(), VMB::Ok | VMB::IconExclamation);
}

void DlgSendMessage::ReportDamagedFile(const QString &file, const QString &setAside)
{
    // Both file names go into a text with markup, so they are escaped first.
    AskUser(FormatText(QStringLiteral("Файл сообщений {b}%s{n} был поврежден. Его копия сохранена как {b}%s{n}, "
                                      "в файле оставлены читаемые сообщения."),
                       {EscapeMarkup(file), EscapeMarkup(setAside)}),
            QString(), VMB::Ok | VMB::IconExclamation);
}
