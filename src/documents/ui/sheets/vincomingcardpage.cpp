/*
 * Shows and saves the card of an incoming document, either for a new registration from a file,
 * template or storage, for a copy, or for an existing card. The constructor fills the controls
 * that need no history, and OnInitDialog then loads the lists and applies the rules that enable or
 * hide controls. SaveCard is the common path of Apply, Register, Next and Copy: it validates,
 * writes the fields into the shared record, calls the server, stores the file and applies the
 * chosen rights. m_saved keeps a registered card from being created twice, and the two
 * registration tabs are shown once the card is saved. Record, path and result belong to the caller
 * and must outlive the page.
 */
#include "vincomingcardpage.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vcontrolid.h"
#include "vdateedit.h"
#include "vdatetimetext.h"
#include "vdlgregister.h"
#include "vdocsourcerows.h"
#include "vdocumentrecord.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vhistorycombobox.h"
#include "vmarkuptext.h"
#include "vregdialoghelpers.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vspinbutton.h"
#include "vstringtable.h"
#include "vuihelpers.h"
#include "vurl.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimeEdit>

#include <algorithm>
#include <limits>

namespace {

constexpr int kWidth = 600;
constexpr int kMargin = 10;
constexpr int kStep = 28;
// The server's answer to a change of a signed document's card.
constexpr int32_t kDocumentSigned = 418;

// An id of 0 means the control gets none, as for the labels, which are not looked up later.
template <class T>
T *Place(T *widget, int id, int x, int y, int w, int h = 24)
{
    widget->setGeometry(x, y, w, h);
    if (id != 0)
        SetControlId(widget, id);
    return widget;
}

QLabel *Label(QWidget *parent, const QString &text, int x, int y, int w)
{
    return Place(new QLabel(text, parent), 0, x, y, w);
}

QDateEdit *MakeDate(QWidget *parent, int id, int x, int y, int width)
{
    auto *edit = Place(new VDateEdit(parent), id, x, y, width);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(DateEditFormat(GetDatePickerFormat(), edit->locale()));
    return edit;
}

QTimeEdit *MakeTime(QWidget *parent, int id, int x, int y)
{
    auto *edit = Place(new QTimeEdit(parent), id, x, y, 64);
    // The resource may be missing or empty; the built-in "H:mm" then serves as the format.
    edit->setDisplayFormat(LoadResString(64016).isEmpty() ? QStringLiteral("H:mm") : LoadResString(64016));
    return edit;
}

// Without client settings or an ini path the list simply stays empty. OnInitDialog relies on that
// when it offers default document kinds.
void InitHistory(VHistoryComboBox *combo, const QString &section)
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (settings && !settings->m_clientIniPath.isEmpty())
        combo->InitHistory(settings->m_clientIniPath, section, false);
}

QString UpperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

DlgIncomingPropDocument::DlgIncomingPropDocument(VDocumentRecord *record, int *source, QString *path,
                                                 VCardResult *result, int mode, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Документ"), parent)
    , m_record(record)
    , m_sourceOut(source)
    , m_path(path)
    , m_result(result)
    , m_mode(mode)
{
    // The source is chosen before the controls exist. A card of version 0 counts as storage and a
    // later version as file; a new registration starts from the file if a path was passed in,
    // otherwise from storage.
    if (IsCardMode())
        m_choice = m_record->GetVersion() == 0 ? VRegDialog::FromStorage : VRegDialog::FromFile;
    else
        m_choice = m_path->isEmpty() ? VRegDialog::FromStorage : VRegDialog::FromFile;
    BuildControls();

    SetTextFromStart(m_name, IsCopyMode() ? FormatResString(63409, {m_record->GetName()}) : m_record->GetName());
    m_important->setChecked((m_record->GetFlags() & VDocumentRecord::FlagImportant) != 0);
    m_comment->setText(m_record->GetShortComment());
    m_regNo->setText(m_record->GetRegNo());
    m_correspondentNo->setText(m_record->GetCorrespondentRegNo());
    m_pages->SetValue(m_record->GetPages());
    m_copies->SetValue(m_record->GetCopies());
    m_answerNo->setText(m_record->GetReplyRegNo());
    m_replyTo->setText(m_record->GetReplyToRegNo());
    // The picker pairs wrap controls made by BuildControls, so they can be set up only after it
    // has run.
    m_regAt = VCardTimePickers(m_regDate, m_regTime);
    m_sentAt = VCardTimePickers(m_createdDate, m_createdTime);
    m_answeredAt = VCardTimePickers(m_answerDate, m_answerTime);
    if (IsCardMode()) {
        m_regAt.Show(m_record->GetCreated());
        m_sentAt.Show(m_record->GetCorrespondentDate());
        m_answeredAt.Show(m_record->GetReplyDate());
    } else {
        // A registration that is not an existing card starts with the current time and with one
        // page and one copy, replacing the values just taken from the record.
        for (VCardTimePickers *pickers : {&m_regAt, &m_sentAt, &m_answeredAt})
            pickers->ShowNow();
        m_pages->SetValue(1);
        m_copies->SetValue(1);
    }
    if (IsCardMode()) {
        // Read back from the controls rather than from the record, so that SaveCard compares like
        // with like when it decides through CardNumberValue what to write for a number the user
        // left alone.
        m_pagesOpened = m_pages->Value();
        m_copiesOpened = m_copies->Value();
    }
}

// Lays out the rows top down with a running y and then connects the signals. It must run before
// anything touches the member controls, which it creates.
void DlgIncomingPropDocument::BuildControls()
{
    m_src = new VDocSourceRows(this);
    m_src->templateStartsFromChosen = true;
    m_src->SetPath(m_path);
    int y = m_src->Build(kMargin, kMargin, kWidth - 2 * kMargin, kStep) + 4;

    // The labels' column fits its longest text in the font of the day.
    const QString replyLabel = QStringLiteral("Поступил в ответ на:");
    const QString answerLabel = QStringLiteral("Отправлен ответ:");
    // The answer caption belongs to a check box, so its indicator and spacing count towards the
    // width of the column.
    const int checkMark = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    // If the reply text is 150 wide and the answer text 110 with 20 for the check mark, the larger
    // of 156 and 136 is 156. That puts the fields at x = 166 and makes a full-width one 424. The
    // limits 130 and 160 stop an unusual font from pushing the fields off the page.
    const int label = std::clamp(std::max(fontMetrics().horizontalAdvance(replyLabel) + 6,
                                          fontMetrics().horizontalAdvance(answerLabel) + checkMark + 6),
                                 130, 160);
    const int field = kMargin + label;
    const int wide = kWidth - field - kMargin;
    // A date is as wide as the longest date its format writes (a weekday and
    // a month name make it grow), and its time follows it.
    const int dateWidth = FittedDateWidth(120);
    const int timeX = field + 190 + dateWidth + 6;
    Label(this, QStringLiteral("Заголовок:"), kMargin, y, label);
    m_name = Place(new QLineEdit(this), kNameId, field, y, wide);
    m_name->setMaxLength(255);
    y += kStep;
    m_comment = Place(new QLineEdit(this), kCommentId, field, y, wide);
    m_comment->setMaxLength(255);
    m_comment->setPlaceholderText(QStringLiteral("Комментарий"));
    y += kStep;
    Label(this, QStringLiteral("Вид документа:"), kMargin, y, label);
    m_docKind = Place(new VHistoryComboBox(this), kDocKindId, field, y, 200);
    m_docKind->setEditable(true);
    Label(this, QStringLiteral("Кодировка:"), field + 210, y, 80);
    m_encoding = Place(new QComboBox(this), kEncodingId, field + 290, y, wide - 290);
    y += kStep;
    Label(this, QStringLiteral("Корреспондент:"), kMargin, y, label);
    m_correspondent = Place(new VHistoryComboBox(this), kCorrespondentId, field, y, wide);
    m_correspondent->setEditable(true);
    y += kStep;
    Label(this, QStringLiteral("Исходящий №:"), kMargin, y, label);
    m_correspondentNo = Place(new QLineEdit(this), kCorrespondentNoId, field, y, 150);
    m_correspondentNo->setMaxLength(255);
    Label(this, QStringLiteral("от:"), field + 160, y, 30);
    m_createdDate = MakeDate(this, kCreatedDateId, field + 190, y, dateWidth);
    m_createdTime = MakeTime(this, kCreatedTimeId, timeX, y);
    y += kStep;
    Label(this, QStringLiteral("Входящий №:"), kMargin, y, label);
    m_regNo = Place(new QLineEdit(this), kRegNoId, field, y, 120);
    m_regNo->setMaxLength(255);
    m_numberButtons[0] = Place(new QPushButton(QStringLiteral("№"), this), kRegNoButtonId, field + 124, y, 28);
    Label(this, QStringLiteral("от:"), field + 160, y, 30);
    m_regDate = MakeDate(this, kRegDateId, field + 190, y, dateWidth);
    m_regTime = MakeTime(this, kRegTimeId, timeX, y);
    y += kStep;
    // Both MakeNumberField calls write into this variable; the page itself works with the returned
    // spin controls.
    QLineEdit *number = nullptr;
    Label(this, QStringLiteral("Листов:"), kMargin, y, label);
    m_pages = MakeNumberField(this, kPagesId, kPagesSpinId, field, y, 90, number);
    Label(this, QStringLiteral("Копий:"), field + 110, y, 60);
    m_copies = MakeNumberField(this, kCopiesId, kCopiesSpinId, field + 170, y, 90, number);
    y += kStep;
    Label(this, replyLabel, kMargin, y, label);
    m_replyTo = Place(new QLineEdit(this), kReplyToId, field, y, 120);
    m_replyTo->setMaxLength(255);
    m_numberButtons[1] = Place(new QPushButton(QStringLiteral("№"), this), kReplyToButtonId, field + 124, y, 28);
    y += kStep;
    m_answerSent = Place(new QCheckBox(answerLabel, this), kAnswerSentId, kMargin, y, label);
    m_answerNo = Place(new QLineEdit(this), kAnswerNoId, field, y, 120);
    m_answerNo->setMaxLength(255);
    m_numberButtons[2] = Place(new QPushButton(QStringLiteral("№"), this), kAnswerNoButtonId, field + 124, y, 28);
    Label(this, QStringLiteral("от:"), field + 160, y, 30);
    m_answerDate = MakeDate(this, kAnswerDateId, field + 190, y, dateWidth);
    m_answerTime = MakeTime(this, kAnswerTimeId, timeX, y);
    y += kStep;
    Label(this, QStringLiteral("На рассмотрение:"), kMargin, y, label);
    m_sentTo = Place(new VHistoryComboBox(this), kSentToId, field, y, wide);
    m_sentTo->setEditable(true);
    y += kStep;
    m_src->BuildWorkFolderRow(kMargin, y, label, field, kWidth - kMargin);
    y += kStep;
    m_important = Place(new QCheckBox(QStringLiteral("Важный документ"), this), kImportantId, kMargin, y, 200);
    m_delete = Place(new QCheckBox(QStringLiteral("Удалить файл после добавления"), this), VRegDialog::kDeleteAfterAdd,
                     220, y, 300);
    y += kStep + 6;
    m_access = Place(new QPushButton(QStringLiteral("Доступ"), this), kAccessId, kMargin, y, 100, 26);
    m_register = Place(new QPushButton(QStringLiteral("&Регистрация"), this), kRegisterId, 250, y, 110, 26);
    m_next = Place(new QPushButton(QStringLiteral("&Следующий"), this), kNextId, 366, y, 110, 26);
    m_copy = Place(new QPushButton(QStringLiteral("&Копия"), this), kCopyId, 482, y, 108, 26);
    // A push button in a dialog is an auto-default button by default, so Enter in a text field
    // could otherwise press one of these and save the card.
    for (QPushButton *button : {m_access, m_register, m_next, m_copy})
        button->setAutoDefault(false);
    setMinimumSize(kWidth, y + 36);

    m_src->SetNameField(m_name);
    m_src->onSourceChosen = [this](int source) { ApplySource(source); };
    // clicked comes from the user, not from setChecked, so code that sets the box has to call
    // ApplyAnswerRule itself.
    connect(m_answerSent, &QCheckBox::clicked, this, [this] { ApplyAnswerRule(); });
    connect(m_access, &QPushButton::clicked, this, &DlgIncomingPropDocument::OnAccess);
    connect(m_register, &QPushButton::clicked, this, &DlgIncomingPropDocument::OnRegister);
    connect(m_next, &QPushButton::clicked, this, &DlgIncomingPropDocument::OnNext);
    connect(m_copy, &QPushButton::clicked, this, &DlgIncomingPropDocument::OnCopy);
    // The three arrays go by index together: button 0 asks for kind 1 into the incoming number,
    // buttons 1 and 2 for kind 2 into the two reply numbers.
    const int kinds[3] = {1, 2, 2};
    QLineEdit *fields[3] = {m_regNo, m_replyTo, m_answerNo};
    for (int i = 0; i < 3; ++i) {
        m_numberButtons[i]->setAutoDefault(false);
        m_numberButtons[i]->installEventFilter(this);
        // Kind and field are captured by value because the arrays end with this method. The
        // remembered Shift is cleared after use, so that it cannot affect the next click.
        connect(m_numberButtons[i], &QPushButton::clicked, this, [this, kind = kinds[i], field = fields[i]] {
            const bool shift = m_shiftAtClick || IsShiftPressed();
            m_shiftAtClick = false;
            CheckRegistrationNumber(kind, field, shift);
        });
    }
}

// Remembers whether Shift was down at the mouse event itself. The filter sees the event before the
// button does, so the flag is ready when clicked is emitted. A key press clears it, so a click
// made from the keyboard does not inherit Shift from an earlier mouse event. The event is passed
// on to the base class.
bool DlgIncomingPropDocument::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        m_shiftAtClick = static_cast<QMouseEvent *>(event)->modifiers().testFlag(Qt::ShiftModifier);
    else if (event->type() == QEvent::KeyPress)
        m_shiftAtClick = false;
    return VPropertyPage::eventFilter(watched, event);
}

// The order counts here. Histories are loaded first, then the combo texts are blanked, and only
// then are the card's values written, so that no history entry stands where the card has an empty
// field.
void DlgIncomingPropDocument::OnInitDialog()
{
    m_src->SetupButtons();
    if (!IsCardMode())
        HideRegistrationTabs();
    const bool noSource = (*m_result)[VCardResult::HideSourceRows] != 0;
    ArrangeAddDocumentControls(this, noSource);
    // With the source rows hidden there is no radio button to set and the choice from the
    // constructor stays.
    if (!noSource) {
        (m_choice == VRegDialog::FromFile       ? m_src->radioFile
         : m_choice == VRegDialog::FromTemplate ? m_src->radioTemplate
                                                : m_src->radioStorage)
            ->setChecked(true);
        ApplySource(m_choice);
    }
    if (IsCardMode()) {
        HideAddDocumentControls(this);
        // The ids form a broad list, and those not found on this page are skipped. Later steps
        // must not enable these controls again, which is why the working folder and answer rules
        // below look at the lock.
        if (m_record->GetHolderId() != 0) {
            // Taken for editing by somebody: the card can only be looked at.
            for (const int id : {3013, 3014, 3015, 3186, 3064, 3193, 3073, 3190, 3069, 3075, 3270, 3601, 3604, 3213,
                                 3214, 3381, 3135, 3602, 3603, 3269, 3616, 3413, 3760, 3761, 3204, 3205, 1032, 3531,
                                 3137, 3529, 3530, 3378, 3609, 3194, 3074, 3180, 3240, 3136, 3178})
                if (QWidget *control = FindControl(this, id))
                    control->setEnabled(false);
        }
    }
    for (QDateEdit *date : {m_answerDate, m_createdDate, m_regDate})
        date->setDisplayFormat(DateEditFormat(GetDatePickerFormat(), date->locale()));
    m_src->LoadHistories();
    InitHistory(m_correspondent, QStringLiteral("ListSender"));
    InitHistory(m_sentTo, QStringLiteral("ListApproval"));
    InitHistory(m_docKind, QStringLiteral("ListDocType"));
    // Offered only while the user has no history of kinds, so that a first registration has
    // something to pick from.
    if (m_docKind->count() == 0)
        m_docKind->addItems({QStringLiteral("Курьерограмма"), QStringLiteral("Устное сообщение"),
                             QStringLiteral("Факс"), QStringLiteral("Письмо")});
    // Loading a history can leave an entry selected. Index -1 together with empty text makes sure
    // no old value is saved as if it had been typed.
    for (VHistoryComboBox *combo : {m_src->fileCombo, m_src->workFolder, m_src->storageCombo, m_correspondent, m_sentTo, m_docKind}) {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
    // A position in this list is the code page index, and the "not set" entry comes after the last
    // one at VCodePage::Count. EncodingName depends on that order.
    for (int i = 0; i < VCodePage::Count; ++i)
        m_encoding->addItem(GetCodePageDisplayName(i));
    m_encoding->addItem(LoadResString(64123).isEmpty() ? QStringLiteral("< не задана >") : LoadResString(64123));
    m_encoding->setCurrentIndex(m_encoding->count() - 1);
    if (IsCardMode()) {
        // A stored encoding that the list does not know leaves "not set" selected. That index is
        // remembered in m_encodingShown, so saving without touching the list still writes the
        // stored name back.
        const int index = FindCodePage(m_record->GetEncoding());
        if (index >= 0)
            m_encoding->setCurrentIndex(index);
        m_storedEncoding = m_record->GetEncoding();
        m_encodingShown = m_encoding->currentIndex();
        m_src->workFolderCheck->setChecked(!m_record->GetWorkingDir().isEmpty());
        m_src->workFolder->setEditText(m_record->GetWorkingDir());
    }
    // Testing the check box for being enabled as well keeps the folder field locked on a card held
    // by somebody.
    m_src->workFolder->setEnabled(m_src->workFolderCheck->isChecked() && m_src->workFolderCheck->isEnabled());
    m_src->workFolderBrowse->setEnabled(m_src->workFolderCheck->isChecked() && m_src->workFolderCheck->isEnabled());
    ApplyAnswerRule();
    if (m_choice == VRegDialog::FromFile) {
        if (IsCardMode()) {
            m_src->fileCombo->setEditText(m_record->GetName() + m_record->GetExtension());
        } else {
            m_src->fileCombo->setEditText(*m_path);
            // A title is made from the file name only when there is none yet, so a name already in
            // the record is kept.
            if (m_name->text().isEmpty() && !m_path->isEmpty()) {
                QString title;
                MakeTitleFromPath(*m_path, title);
                SetTextFromStart(m_name, UpperFirst(title));
            }
        }
    } else if (m_choice == VRegDialog::FromStorage && IsCardMode()) {
        m_src->storageCombo->setEditText(m_record->GetStoragePlace());
    }
    // Needs the folder in the record, since the number is asked for that folder. If the request
    // fails, a message appears and the page still opens.
    if (!IsCardMode())
        ProposeNumber(m_regNo, 1, false);
    if (IsCardMode()) {
        m_docKind->setEditText(m_record->GetDocKind());
        m_src->storageCombo->setEditText(m_record->GetStoragePlace());
        m_correspondent->setEditText(m_record->GetCorrespondent());
        m_src->workFolder->setEditText(m_record->GetWorkingDir());
        m_sentTo->setEditText(m_record->GetSentTo());
        // Either a reply number or a valid reply date is enough to count as answered. The state at
        // opening is kept because SaveCard passes it on when it reads the answer date.
        m_answerOpened = !m_record->GetReplyRegNo().isEmpty() || m_record->GetReplyDate().IsValid();
        m_answerSent->setChecked(m_answerOpened);
        // Skipped for a held card: with the box ticked, the rule would enable the answer fields
        // that were locked above.
        if (m_record->GetHolderId() == 0)
            ApplyAnswerRule();
        // Next, Register and deleting the source file belong to a new registration and have no
        // place on an existing card.
        m_next->hide();
        m_register->hide();
        m_delete->hide();
    }
    if ((*m_result)[VCardResult::Quiet] != 0)
        m_next->hide();
}

// Called by the source rows on a user's choice and by OnInitDialog for the initial one. With the
// rows hidden it returns early, so m_choice keeps its value.
void DlgIncomingPropDocument::ApplySource(int choice)
{
    if ((*m_result)[VCardResult::HideSourceRows] != 0)
        return;
    m_choice = choice;
    EnableAddDocumentControls(this, choice, m_record->GetVersion());
}

void DlgIncomingPropDocument::ApplyAnswerRule()
{
    const bool on = m_answerSent->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_answerNo, m_numberButtons[2], m_answerDate, m_answerTime})
        w->setEnabled(on);
}

// Covers tabs 1 and 2 and leaves the first alone. The test against the tab count allows for a
// sheet with fewer pages, and a page outside a sheet does nothing.
void DlgIncomingPropDocument::HideRegistrationTabs()
{
    VPropertySheet *sheet = Sheet();
    if (!sheet)
        return;
    for (int index = 1; index < sheet->TabControl()->count() && index <= 2; ++index)
        sheet->TabControl()->setTabVisible(index, false);
}

void DlgIncomingPropDocument::ShowRegistrationTabs()
{
    VPropertySheet *sheet = Sheet();
    if (!sheet)
        return;
    for (int index = 1; index < sheet->TabControl()->count() && index <= 2; ++index)
        sheet->TabControl()->setTabVisible(index, true);
}

// The text is read as markup, so callers pass names and server messages through EscapeMarkup. The
// focus moves after the box is closed, to the field that needs correcting.
void DlgIncomingPropDocument::ErrorBox(const QString &text, QWidget *focus)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
    if (focus)
        focus->setFocus();
}

// Asks the server for a number and writes it into the field. With keepText the present text goes
// along in the request, otherwise an empty one does. The field changes only on success; without a
// session the method returns false and shows no message.
bool DlgIncomingPropDocument::ProposeNumber(QLineEdit *field, int kind, bool keepText)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VURL folder;
    folder.MakeFolder(m_record->GetHFolder());
    QString number = keepText ? field->text() : QString();
    VRequestStatus status;
    if (!session->GetRegistrationNumber(folder, kind, number, status)) {
        ErrorBox(EscapeMarkup(status.GetText()), nullptr);
        return false;
    }
    field->setText(number);
    return true;
}

// With Shift the button requests a number starting from the present text; without it the button
// checks that text and leaves the field as it is.
void DlgIncomingPropDocument::CheckRegistrationNumber(int kind, QLineEdit *field, bool shift)
{
    if (shift) {
        ProposeNumber(field, kind, true);
        return;
    }
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VURL folder;
    folder.MakeFolder(m_record->GetHFolder());
    const QString number = field->text().trimmed();
    VRequestStatus status;
    // The message depends on the status code, not on the call's result. Codes 427 and 0 have their
    // own resource texts that name the number; for other codes the server's text is shown.
    session->CheckRegistrationNumber(folder, kind, number, status);
    if (status.Code() == 427)
        AskUser(FormatResString(63426, {EscapeMarkup(number)}), QString(), VMB::Ok | VMB::IconExclamation);
    else if (status.Code() == 0)
        AskUser(FormatResString(63425, {EscapeMarkup(number)}), QString(), VMB::Ok | VMB::IconExclamation);
    else
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
}

// An existing document can take its rights immediately. A new one has no handle yet, so the editor
// works on the folder and the chosen rights wait in m_rights until SaveCard has created the
// document.
void DlgIncomingPropDocument::OnAccess()
{
    auto &services = VRegistrationServices::Instance();
    if (!services.editRights)
        return;
    VURL object;
    if (IsCardMode()) {
        // The rights of the document itself, changed at once.
        object.MakeDocumentInFolder(m_record->GetHFolder(), m_record->GetHDoc(), 0);
        VAccessRights rights;
        VServerSession *session = VClientContext::CurrentSession();
        VRequestStatus status;
        if (services.editRights(this, m_record->GetName(), object, true, rights)) {
            if (session && !session->SetObjectAccessRights(object, rights, status))
                ErrorBox(EscapeMarkup(status.GetText()), nullptr);
        }
        return;
    }
    // A cancelled editor leaves m_rightsChanged as it was, so rights accepted earlier are still
    // applied on saving.
    object.MakeFolder(m_record->GetHFolder());
    if (services.editRights(this, FormatResString(63663, {m_name->text()}), object, false, m_rights))
        m_rightsChanged = true;
}

QString DlgIncomingPropDocument::EncodingName() const
{
    const int index = m_encoding->currentIndex();
    // A card keeps its stored encoding while the list shows what it opened with.
    if (index == m_encodingShown)
        return m_storedEncoding;
    // The "not set" entry has index VCodePage::Count and no selection has -1; both give an empty
    // name.
    return index >= 0 && index < VCodePage::Count ? GetCodePageCharsetName(index) : QString();
}

// Checks the input, fills the record, creates or updates the document, and then adds its file and
// rights. False means the page should stay open; a missing or invalid value is reported, mostly
// with the focus set to its field. m_saved becomes true at the very end, so a failed attempt can
// be repeated in full.
bool DlgIncomingPropDocument::SaveCard()
{
    // After Register, a later OK or Next comes here again; without this test the same document
    // would be created a second time.
    if (m_saved)
        return true;
    // The working folder.
    const QString folder = m_src->workFolder->currentText().trimmed();
    if (folder != m_record->GetWorkingDir()) {
        // Empty text is allowed and clears the working folder, while other text must begin with a
        // drive letter.
        if (!folder.isEmpty() && !HasDriveLetter(folder)) {
            ErrorBox(LoadResString(64172), m_src->workFolder);
            return false;
        }
        if (m_record->GetHDoc() <= 0) {
            // Not on the server yet: the folder travels with the card.
            m_record->SetWorkingDir(folder);
        } else {
            auto &services = VRegistrationServices::Instance();
            // For a document already on the server the record follows only if the service accepted
            // the folder, so the two do not drift apart. Without the service the record keeps its
            // old value.
            if (services.setWorkingDir && services.setWorkingDir(*m_record, folder))
                m_record->SetWorkingDir(folder);
        }
    }
    if (m_sourceOut)
        *m_sourceOut = m_choice;
    // When the rows are hidden the source was settled elsewhere, so the file and template are not
    // checked, nor is a file stored below.
    const bool sourceRows = (*m_result)[VCardResult::HideSourceRows] == 0;
    const QString file = m_src->fileCombo->currentText().trimmed();
    if (!IsCardMode() && sourceRows && m_choice == VRegDialog::FromFile) {
        if (file.isEmpty()) {
            ErrorBox(LoadResString(63300), m_src->fileCombo);
            return false;
        }
        if (!QFileInfo(file).isFile()) {
            ErrorBox(FormatResString(63449, {EscapeMarkup(file)}), nullptr);
            return false;
        }
    }
    if (!IsCardMode() && sourceRows && m_choice == VRegDialog::FromTemplate && m_src->templateCombo->currentText().isEmpty()) {
        ErrorBox(LoadResString(64014), m_src->templateBrowse);
        return false;
    }
    // Number, kind and correspondent are compulsory, and text of blanks alone counts as empty.
    // These checks come before the record's card fields are filled.
    if (m_regNo->text().trimmed().isEmpty()) {
        ErrorBox(LoadResString(63301), m_regNo);
        return false;
    }
    if (m_docKind->currentText().trimmed().isEmpty()) {
        ErrorBox(LoadResString(63299), m_docKind);
        return false;
    }
    if (m_correspondent->currentText().trimmed().isEmpty()) {
        ErrorBox(LoadResString(63302), m_correspondent);
        return false;
    }
    QString name = m_name->text();
    if (!ValidateObjectName(name, VObjectKind::Document)) {
        m_name->setFocus();
        return false;
    }

    // The card.
    VDocumentRecord &r = *m_record;
    // r is the caller's record, not a copy, so what is written from here on stays in it even if
    // the server refuses the card.
    r.SetCategory(VDocumentRecord::CategoryIncoming);
    r.SetName(name);
    if (!IsCardMode() && m_choice == VRegDialog::FromFile && sourceRows) {
        *m_path = file;
        QString extension;
        GetPathExtension(file, extension);
        r.SetExtension(extension);
    } else if (!IsCardMode() && m_choice == VRegDialog::FromTemplate) {
        r.SetExtension(m_src->templateExtension);
    }
    r.SetCreated(m_regAt.Value());
    r.SetCorrespondentDate(m_sentAt.Value());
    // "Отправлен ответ:" cleared means no answer: neither its number nor its date.
    const bool answered = m_answerSent->isChecked();
    r.SetReplyDate(answered ? m_answeredAt.Value(m_answerOpened) : VServerTime());
    // The author is set when a document is registered; editing an existing card leaves its author
    // as stored.
    if (VClientContext *context = VClientContext::Instance(); context && !IsCardMode())
        r.SetAuthorId(context->UserId());
    r.SetShortComment(m_comment->text());
    r.SetDocKind(CardFieldValue(m_docKind->currentText(), r.GetDocKind()));
    r.SetFlag(VDocumentRecord::FlagImportant, m_important->isChecked());
    r.SetEncoding(EncodingName());
    r.SetRegNo(CardFieldValue(m_regNo->text(), r.GetRegNo()));
    r.SetCorrespondentRegNo(CardFieldValue(m_correspondentNo->text(), r.GetCorrespondentRegNo()));
    r.SetPages(CardNumberValue(m_pages->Value(), m_pagesOpened, r.GetPages()));
    r.SetCopies(CardNumberValue(m_copies->Value(), m_copiesOpened, r.GetCopies()));
    r.SetReplyToRegNo(CardFieldValue(m_replyTo->text(), r.GetReplyToRegNo()));
    r.SetStoragePlace(CardFieldValue(m_src->storageCombo->currentText(), r.GetStoragePlace()));
    // With the answer box cleared, the number still visible in the disabled field is not saved.
    r.SetReplyRegNo(answered ? CardFieldValue(m_answerNo->text(), r.GetReplyRegNo()) : QString());
    r.SetCorrespondent(CardFieldValue(m_correspondent->currentText(), r.GetCorrespondent()));
    r.SetSentTo(CardFieldValue(m_sentTo->currentText(), r.GetSentTo()));
    (*m_result)[VCardResult::DeleteAfterAdding] = m_delete->isChecked() ? 1 : 0;
    (*m_result)[VCardResult::TakeAfterAdding] = 0;

    m_src->AddToHistories(!IsCardMode());
    for (VHistoryComboBox *combo : {m_docKind, m_sentTo, m_correspondent})
        combo->AddToHistory(combo->currentText());

    WaitCursor wait;
    VBusyIndicator busy(FormatResString(63654, {EscapeMarkup(r.GetName())}), true, 626);
    VServerSession *session = VClientContext::CurrentSession();
    if (!session) {
        ErrorBox(LoadResString(63304), nullptr);
        return false;
    }
    VRequestStatus status;
    VDocumentRecord stored;
    // Copying takes the record's own document as the template, so it needs the handle still in r.
    // Otherwise the handle comes from the template chosen in the source rows.
    const bool fromTemplate = IsCopyMode() || (!IsCardMode() && m_choice == VRegDialog::FromTemplate && sourceRows);
    if (fromTemplate) {
        VURL source;
        source.MakeDocument(IsCopyMode() ? r.GetHDoc() : m_src->templateHandle, 0);
        VDocumentRecord card = r;
        // The handle is cleared in the card that is sent but kept in r. If the call fails, r still
        // names the source and the user can try again.
        card.SetHDoc(0);
        if (!session->CreateDocumentFromTemplate(source, card, stored, status)) {
            ErrorBox(FormatResString(63309, {EscapeMarkup(r.GetName()), EscapeMarkup(status.GetText())}), nullptr);
            return false;
        }
        r = stored;
    } else {
        // An existing card is saved through this call too, which is how the answer for a signed
        // document can arise here.
        if (!session->CreateDocument(r, stored, status)) {
            ErrorBox(status.Code() == kDocumentSigned ? LoadResString(64210) : EscapeMarkup(status.GetText()),
                     nullptr);
            return false;
        }
        // The server's version of the record replaces the local one. It brings the handle that
        // storing the file, removing the document and setting the rights all need.
        r = stored;
        if (!IsCardMode() && m_choice == VRegDialog::FromFile && sourceRows) {
            VDocCreateParams options;
            options.deleteAfterAdding = (*m_result)[VCardResult::DeleteAfterAdding];
            options.takeAfterAdding = 0;
            auto &services = VRegistrationServices::Instance();
            // A service that is not installed is treated like a failed store, because a card
            // registered from a file must not stay without it.
            if (!services.storeNewDocument || !services.storeNewDocument(r, *m_path, options)) {
                // A card without its file would be a half-made document: it goes again.
                VRequestStatus removal;
                if (session->DeleteDocument(r.GetHFolder(), r.GetHDoc(), removal)) {
                    // With the handle back at 0 the record no longer names the removed document,
                    // and the next attempt starts as a new one.
                    r.SetHDoc(0);
                } else {
                    ErrorBox(FormatText(QStringLiteral("Документ {b}\"%s\"{n} создан без файла и остался в папке."),
                                        {EscapeMarkup(r.GetName())}),
                             nullptr);
                }
                return false;
            }
            (*m_result)[VCardResult::FileStored] = 1;
        }
    }
    // Comes after creation because the rights need the document's handle. A failure here is
    // reported but does not undo the registration or make the save fail.
    if (m_rightsChanged) {
        VURL object;
        object.MakeDocument(r.GetHDoc(), 0);
        VRequestStatus rightsStatus;
        if (!session->SetObjectAccessRights(object, m_rights, rightsStatus)) {
            // The document is registered; only its rights did not go.
            ErrorBox(FormatText(QStringLiteral("Документ {b}\"%s\"{n} зарегистрирован, но права доступа на него не "
                                               "установлены:\r\n%s"),
                                {EscapeMarkup(r.GetName()), EscapeMarkup(rightsStatus.GetText())}),
                     nullptr);
        } else {
            m_rightsChanged = false;
        }
    }
    m_saved = true;
    return true;
}

bool DlgIncomingPropDocument::OnApply()
{
    if (!SaveCard())
        return false;
    return VPropertyPage::OnApply();
}

// Saves the card and keeps it on screen with the other two tabs opened. The button is disabled
// afterwards, until Next or Copy starts another document.
void DlgIncomingPropDocument::OnRegister()
{
    if (!SaveCard())
        return;
    m_register->setEnabled(false);
    ShowRegistrationTabs();
}

// Replaces the whole record, handle and version included, and keeps only the folder, so that the
// next document is registered in the same place.
void DlgIncomingPropDocument::ResetRecord()
{
    const int32_t folder = m_record->GetHFolder();
    *m_record = VDocumentRecord();
    m_record->SetHFolder(folder);
}

// Saves the present card, unless Register already did, and clears the page for another. If saving
// fails the fields stay as they are for correction.
void DlgIncomingPropDocument::OnNext()
{
    HideRegistrationTabs();
    if (SaveCard()) {
        PrepareNextCard();
        m_register->setEnabled(true);
        m_docKind->setFocus();
    }
    // Reset in both cases: the page now holds either an empty card or one not yet stored, and the
    // next SaveCard has to do its work.
    m_saved = false;
}

// Saves the card, then leaves its fields filled as the draft of another document with a newly
// requested number. Dropping the Card bit and the old record makes the next save register a new
// document instead of changing the one just stored.
void DlgIncomingPropDocument::OnCopy()
{
    HideRegistrationTabs();
    if (SaveCard()) {
        ProposeNumber(m_regNo, 1, false);
        ResetRecord();
        m_mode &= ~VRegMode::Card;
        (*m_result)[VCardResult::FileStored] = 0;
        m_register->setEnabled(true);
    }
    m_saved = false;
}

// Puts the page back to the state of a new registration. A value missed here would pass silently
// into the next document, so a field added to the page needs its line here too.
void DlgIncomingPropDocument::PrepareNextCard()
{
    (m_choice == VRegDialog::FromFile       ? m_src->fileCombo
     : m_choice == VRegDialog::FromTemplate ? m_src->templateCombo
                                            : m_src->storageCombo)
        ->setEditText(QString());
    m_docKind->setEditText(QString());
    m_correspondent->setEditText(QString());
    m_correspondentNo->clear();
    m_sentAt.ShowNow();
    ProposeNumber(m_regNo, 1, false);
    m_regAt.ShowNow();
    m_name->clear();
    m_comment->clear();
    m_sentTo->setEditText(QString());
    m_replyTo->clear();
    m_copies->SetValue(1);
    m_pages->SetValue(1);
    // The counts shown at opening belonged to the previous card; the marker says there is none to
    // compare with.
    m_pagesOpened = m_copiesOpened = kNoCardNumber;
    m_answerOpened = false;
    m_answerSent->setChecked(false);
    // setChecked does not emit clicked, so the answer fields have to be disabled by hand.
    ApplyAnswerRule();
    m_answerNo->clear();
    m_answeredAt.ShowNow();
    m_important->setChecked(false);
    m_src->workFolderCheck->setChecked(false);
    m_src->workFolder->setEditText(QString());
    m_src->ApplyWorkingFolderRule();
    // currentIndex is never below -1, so -2 matches no selection and EncodingName cannot return
    // the encoding stored for the previous card.
    m_encodingShown = -2;
    // No encoding chosen: "< не задана >", as a new card starts.
    m_encoding->setCurrentIndex(m_encoding->count() - 1);
    m_delete->setChecked(false);
    // Clears the caller's path as well, so the previous file is not taken for the next card.
    m_path->clear();
    // Rights chosen for the previous document must not be applied to the next one.
    m_rightsChanged = false;
    m_rights = VAccessRights();
    (*m_result)[VCardResult::FileStored] = 0;
    ResetRecord();
}
