// The assignment sheet and its three pages.

#include "vtasksheet.h"

#include "clientview.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdateedit.h"
#include "vdatetimetext.h"
#include "vdlgmessagebox.h"
#include "vdocdialogs.h"
#include "vdocmanipulator.h"
#include "vdlgtaskssimple.h"
#include "dlgsendmessage.h"
#include "vhistorycombobox.h"
#include "vmessage.h"
#include "vtaskactions.h"
#include "vobjectlocation.h"
#include "vserversession.h"
#include "vtasklists.h"
#include "vurl.h"
#include "vuserrecords.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Gives 0 when there is no client context. SetExecutor and SetAuthor treat 0 as "no user" and
// leave the record's user as it is, so a sheet opened without a context still comes up.
int32_t CurrentUser()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

// Read from the session's server flags at every call, with nothing cached here. Without a session
// the answer is false, so the rights checks of the pages fall back to comparing user ids.
bool IsAdministrator()
{
    const VServerSession *session = VClientContext::CurrentSession();
    return session && (session->ServerFlags() & VServerSession::kFlagAdministrator);
}

const VClientSettings *Settings() { return VClientSettings::Instance(); }

void ErrorBox(const QString &text) { AskUser(text, QString(), VMB::Ok | VMB::IconHand); }
void PlainBox(const QString &text) { AskUser(text, QString(), VMB::Ok); }

// The function-local static is returned by reference, so the setter and PickTaskUser work on one
// object, created at first use. An empty function means that the built-in dialog is used.
VTaskUserPicker &UserPicker()
{
    static VTaskUserPicker picker;
    return picker;
}

// The replaceable clock behind TaskPropMain::Now. While it is empty, Now falls back to the system
// time. The three pages take their current moment through Now, so one replacement moves the
// defaults, the days-left text and the stored times together.
std::function<QDateTime()> &Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// Holds the callback that RunTaskSheet calls with a finished sheet just before the modal loop
// starts. Empty means nobody is told.
std::function<void(VTaskSheet &)> &SheetObserver()
{
    static std::function<void(VTaskSheet &)> observer;
    return observer;
}

QDateEdit *MakeDateEdit(QWidget *parent)
{
    auto *edit = new VDateEdit(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(DateEditFormat(GetDatePickerFormat(), edit->locale()));
    return edit;
}

QTimeEdit *MakeTimeEdit(QWidget *parent)
{
    auto *edit = new QTimeEdit(parent);
    edit->setDisplayFormat(QStringLiteral("H:mm"));
    return edit;
}

// Setting the date emits dateChanged when the value differs, so on the deadline field this also
// refreshes the days-left label. The time goes in with its seconds although the field shows only
// hours and minutes.
void ShowMoment(QDateEdit *date, QTimeEdit *time, const QDateTime &moment)
{
    date->setDate(moment.date());
    time->setTime(moment.time());
}

// The date of the one with the time of the other; invalid when either is.
QDateTime ReadMoment(QDateEdit *date, QTimeEdit *time)
{
    if (!date->date().isValid() || !time->time().isValid())
        return QDateTime();
    // Rebuilds the time from hour and minute, because the seconds put in by ShowMoment are not
    // visible to the user. A field filled at 14:35:48 therefore reads back as 14:35:00.
    return QDateTime(date->date(), QTime(time->time().hour(), time->time().minute()));
}

// An empty path means the settings are not available. Callers must test for it and skip
// InitHistory, which leaves the box without its saved entries.
QString ClientIni()
{
    const VClientSettings *settings = Settings();
    return settings ? settings->m_clientIniPath : QString();
}

QPushButton *PickButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    button->setToolTip(QStringLiteral("Пользователи"));
    button->setMaximumWidth(32);
    return button;
}

// The page becomes the event filter of its field, so it has to override eventFilter to see
// Ctrl+Enter; the three pages here do. Tab moves the focus on instead of entering a tab character.
QPlainTextEdit *MakeTextField(QWidget *page)
{
    auto *edit = new QPlainTextEdit(page);
    edit->setTabChangesFocus(true);
    edit->installEventFilter(page);
    return edit;
}

// The event type is tested first because the cast to QKeyEvent is valid only for key events.
// Key_Enter is the keypad key. Control is tested as a mask, so Ctrl+Shift+Enter and the keypad's
// own modifier also pass.
bool IsCtrlEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier);
}

// The one-user chooser the pick buttons open: every user of the archive by name.
bool DefaultUserPicker(QWidget *parent, int32_t &userId)
{
    // Every early exit returns false with userId untouched: no session, a failed request, a
    // cancelled dialog or no row selected. Callers can therefore keep their old value whenever
    // false comes back.
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    QList<VUserListEntry> entries;
    QList<VIdPair> memberships;
    VRequestStatus status;
    {
        // The inner block ends the life of the wait cursor before the dialog is built, so the user
        // does not choose from the list under an hourglass.
        const WaitCursor wait;
        if (!session->GetUsersAndGroups(entries, memberships, status)) {
            ErrorBox(status.GetText());
            return false;
        }
    }
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Пользователи"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    for (const VUserListEntry &entry : entries) {
        if (entry.IsGroup())
            continue;
        auto *item = new QListWidgetItem(entry.GetDisplayName());
        // The id travels with the item itself, not as a row number, so sorting the list afterwards
        // cannot pair a name with the wrong user.
        item->setData(Qt::UserRole, entry.GetId());
        list->addItem(item);
    }
    list->sortItems();
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(320, 380);
    // Ok can be pressed with nothing selected, for example on an empty list. That counts as a
    // cancel, and the test also protects the dereference of currentItem below.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    userId = list->currentItem()->data(Qt::UserRole).toInt();
    return true;
}

// Two outcomes give an empty name, and ok tells them apart. Without a session ok stays true and
// nothing is shown; when the server lookup fails, the error box has already appeared and ok is
// false, so callers must not report it again.
QString UserName(int32_t userId, bool &ok)
{
    QString name;
    ok = true;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return name;
    VRequestStatus status;
    if (!session->GetUserNameCached(userId, name, status)) {
        ErrorBox(status.GetText());
        ok = false;
    }
    return name;
}

} // namespace

// Replaces the chooser behind the pick buttons of the pages. Passing an empty function brings the
// built-in dialog back.
void SetTaskUserPicker(VTaskUserPicker picker) { UserPicker() = std::move(picker); }

bool PickTaskUser(QWidget *parent, int32_t &userId)
{
    return UserPicker() ? UserPicker()(parent, userId) : DefaultUserPicker(parent, userId);
}

// Fills a user box from the "ListUsers" history, which the author, executor and controller boxes
// share. Afterwards an entry remains only if its data parses as a user reference, because
// SelectedTaskUser and the store methods get the id from that data and not from the visible name.
void LoadTaskUserHistory(VHistoryComboBox *box)
{
    const QString file = ClientIni();
    if (!file.isEmpty())
        box->InitHistory(file, QStringLiteral("ListUsers"), false);
    box->RemoveItemsWithoutData();
    // Goes from the last entry to the first, so that a removal shifts only entries already
    // checked. A forward loop would skip the one after each removed item.
    for (int i = box->count() - 1; i >= 0; --i) {
        int32_t id = 0;
        if (!VURL(box->ItemDataText(i)).GetUser(id))
            box->removeItem(i);
    }
}

// Puts a user into the box and selects him. The name is looked up before the box is touched, so a
// failed lookup returns false and leaves both the entries and the selection as they were.
bool PutTaskUser(VHistoryComboBox *box, int32_t userId)
{
    bool ok = true;
    const QString name = UserName(userId, ok);
    if (!ok)
        return false;
    const QString reference = VURL().MakeUser(userId).GetText();
    // An old entry is dropped when either its reference or its name matches. A user whose name has
    // changed still matches by reference, so he does not appear twice, once under each name.
    for (int i = box->count() - 1; i >= 0; --i) {
        if (box->ItemDataText(i) == reference || box->itemText(i) == name)
            box->removeItem(i);
    }
    const int index = box->AddItem(name, reference);
    // Should AddItem report a negative index, the first entry is selected instead of clearing the
    // selection.
    box->setCurrentIndex(qMax(0, index));
    return true;
}

// Returns the id of the selected user, 0 when the selected entry carries no user reference, and -1
// when nothing is selected. Callers test for a value above 0, which covers both empty cases.
int32_t SelectedTaskUser(VHistoryComboBox *box)
{
    const int index = box->currentIndex();
    if (index < 0)
        return -1;
    int32_t id = 0;
    return VURL(box->ItemDataText(index)).GetUser(id) ? id : 0;
}

void TaskPropMain::SetClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }

QDateTime TaskPropMain::Now() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }

// --- page "Поручение" ---------------------------------------------------------------------------

TaskPropMain::TaskPropMain(VTaskInfo &task, QString &text, const std::optional<VDocumentRecord> &document,
                           int flags, QWidget *parent)
    : QWidget(parent)
    , m_task(task)
    , m_callerText(text)
    , m_document(document)
    , m_flags(flags)
{
    // The sheet's Help button reads this id back from the current page and hands it to
    // ShowTaskHelp, so the number selects the help shown for the page. The other two pages carry
    // their own.
    SetControlId(this, 538);
    auto *grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Автор:"), this), row, 0);
    m_author = new VHistoryComboBox(this);
    m_pickAuthor = PickButton(this);
    grid->addWidget(m_author, row, 1, 1, 3);
    grid->addWidget(m_pickAuthor, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("Исполнитель:"), this), row, 0);
    m_executor = new VHistoryComboBox(this);
    m_pickExecutor = PickButton(this);
    grid->addWidget(m_executor, row, 1, 1, 3);
    grid->addWidget(m_pickExecutor, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("Директива:"), this), row, 0);
    m_directive = new VHistoryComboBox(this);
    m_directive->setEditable(true);
    // The record keeps 254 characters of a directive: no more can be typed.
    m_directive->lineEdit()->setMaxLength(VTaskInfo::kMaxText);
    grid->addWidget(m_directive, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Дата начала:"), this), row, 0);
    m_startDate = MakeDateEdit(this);
    m_startTime = MakeTimeEdit(this);
    grid->addWidget(m_startDate, row, 1);
    grid->addWidget(m_startTime, row++, 2);
    m_deadlineCheck = new QCheckBox(QStringLiteral("Завершить до:"), this);
    m_deadlineDate = MakeDateEdit(this);
    m_deadlineTime = MakeTimeEdit(this);
    m_daysLeft = new QLabel(this);
    grid->addWidget(m_deadlineCheck, row, 0);
    grid->addWidget(m_deadlineDate, row, 1);
    grid->addWidget(m_deadlineTime, row, 2);
    grid->addWidget(m_daysLeft, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Объем работ:"), this), row, 0);
    m_workVolume = new QLineEdit(this);
    // Length and validator together allow at most four digits, so the volume lies between 0 and
    // 9999. An empty field is accepted as well and is stored as 0, since toInt gives 0 for it.
    m_workVolume->setMaxLength(4);
    m_workVolume->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    grid->addWidget(m_workVolume, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Текст поручения:"), this), row++, 0, 1, 5);
    m_text = MakeTextField(this);
    grid->addWidget(m_text, row++, 0, 1, 5);
    m_documentCheck = new QCheckBox(QStringLiteral("Документ:"), this);
    m_documentName = new QLineEdit(this);
    m_documentName->setReadOnly(true);
    m_documentName->setMaxLength(255);
    auto *documentButtons = new QHBoxLayout;
    m_openDocument = new QPushButton(QStringLiteral("Открыть"), this);
    m_openDocument->setToolTip(QStringLiteral("Открыть документ"));
    m_gotoDocument = new QPushButton(QStringLiteral("Перейти"), this);
    m_gotoDocument->setToolTip(QStringLiteral("Перейти на документ"));
    m_documentCard = new QPushButton(QStringLiteral("Карточка"), this);
    m_documentCard->setToolTip(QStringLiteral("Карточка документа"));
    documentButtons->addWidget(m_openDocument);
    documentButtons->addWidget(m_gotoDocument);
    documentButtons->addWidget(m_documentCard);
    grid->addWidget(m_documentCheck, row, 0);
    grid->addWidget(m_documentName, row++, 1, 1, 4);
    grid->addLayout(documentButtons, row++, 1, 1, 4);
    auto *notices = new QHBoxLayout;
    m_viaArchive = new QCheckBox(QStringLiteral("Через Tessivo"), this);
    m_byMail = new QCheckBox(QStringLiteral("На e-mail"), this);
    m_byPager = new QCheckBox(QStringLiteral("На пейджер"), this);
    notices->addWidget(m_viaArchive);
    notices->addWidget(m_byMail);
    notices->addWidget(m_byPager);
    notices->addStretch();
    grid->addLayout(notices, row++, 0, 1, 5);
    // The slider runs from "Очень высокий" at the top to "Очень низкий".
    auto *priority = new QVBoxLayout;
    priority->addWidget(new QLabel(QStringLiteral("Приоритет"), this));
    priority->addWidget(new QLabel(QStringLiteral("Очень высокий"), this));
    m_priority = new QSlider(Qt::Vertical, this);
    // The slider counts against the record: slider value = 6 - priority. The inverted appearance
    // puts 1 at the top, so the top position, "Очень высокий", is stored as priority 5 and the
    // bottom one as 1. Init and StoreToRecord must use the same formula.
    m_priority->setRange(1, 5);
    m_priority->setInvertedAppearance(true);
    m_priority->setTickPosition(QSlider::TicksRight);
    auto *slider = new QHBoxLayout;
    slider->addWidget(m_priority);
    slider->addWidget(new QLabel(QStringLiteral("Обычный"), this));
    priority->addLayout(slider, 1);
    priority->addWidget(new QLabel(QStringLiteral("Очень низкий"), this));
    grid->addLayout(priority, 0, 5, 6, 1);

    connect(m_pickExecutor, &QPushButton::clicked, this, [this] {
        int32_t user = 0;
        if (PickTaskUser(this, user))
            SetExecutor(user, true);
    });
    connect(m_pickAuthor, &QPushButton::clicked, this, [this] {
        int32_t user = 0;
        if (PickTaskUser(this, user))
            SetAuthor(user, true);
    });
    // The activated signal comes only from the user's choice, not from setCurrentIndex, so
    // PutTaskUser can select an entry without starting this handler. The entry is already in the
    // box, hence false: adding it again would remove and reinsert it. The author box has no such
    // handler; its choice is read in StoreToRecord.
    connect(m_executor, &QComboBox::activated, this, [this](int) {
        const int32_t user = SelectedTaskUser(m_executor);
        if (user > 0)
            SetExecutor(user, false);
    });
    connect(m_deadlineCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking the box must not open the fields for a user without rights: ApplyRights disables
        // the checkbox itself, and the date and time follow both its mark and its enabled state.
        m_deadlineDate->setEnabled(on && m_deadlineCheck->isEnabled());
        m_deadlineTime->setEnabled(on && m_deadlineCheck->isEnabled());
        UpdateDaysLeft();
    });
    connect(m_deadlineDate, &QDateEdit::dateChanged, this, [this] { UpdateDaysLeft(); });
    const auto goTo = [this] {
        if (!m_document)
            return;
        if (const VClientContext *context = VClientContext::Instance()) {
            // The message carries the address of this local, which is valid only until the block
            // ends. A receiver that needs the location later has to copy it.
            const VObjectLocation location = VObjectLocation::Document(m_document->GetHDoc());
            context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
        }
    };
    connect(m_gotoDocument, &QPushButton::clicked, this, goTo);
    // Viewing and the card run over the sheet, through the document
    // operations of the program.
    connect(m_openDocument, &QPushButton::clicked, this, [this] {
        ClientView::Operations *operations = ClientView::CurrentOperations();
        if (!m_document || !operations)
            return;
        WaitCursor wait;
        // The operation gets its own copy of the record, so whatever it changes there does not
        // reach m_document, which StoreToRecord still needs for the reference.
        VDocumentRecord record = *m_document;
        operations->OpenDocument(record, VDocManipulator::ModeView);
    });
    connect(m_documentCard, &QPushButton::clicked, this, [this] {
        ClientView::Operations *operations = ClientView::CurrentOperations();
        if (!m_document || !operations)
            return;
        // A copy again, for the same reason as when opening the document: the page keeps its own
        // record as it was.
        VDocumentRecord record = *m_document;
        operations->ShowCard(record, VRegMode::Card);
    });
}

// Returning true swallows the key, so the text field does not also insert a line break. The signal
// leads to VTaskSheet::accept, the same way as the OK button.
bool TaskPropMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && IsCtrlEnter(event)) {
        emit CtrlEnter();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Counts calendar days from today and sets the time to the start of the working day. Without
// settings that is 3 days and 9:00, so on 10 March at 15:20 the deadline becomes 13 March, 9:00.
// The bounds keep the hour and minute valid for QTime whatever the settings hold.
void TaskPropMain::SetDefaultDeadline()
{
    const VClientSettings *settings = Settings();
    const int hour = settings ? settings->m_WorkDayBeginHour : 9;
    const int minute = settings ? settings->m_WorkDayBeginMin : 0;
    const int days = settings ? settings->m_TaskDeadLineInterval : 3;
    const QDateTime deadline(Now().date().addDays(days), QTime(qBound(0, hour, 23), qBound(0, minute, 59)));
    ShowMoment(m_deadlineDate, m_deadlineTime, deadline);
}

// Called by the sheet once, when the page is first shown. The order matters: the boxes are loaded
// before users are put into them, the values come before ApplyRights, and the deadline fields are
// enabled last, because they depend on the rights.
void TaskPropMain::Init()
{
    LoadTaskUserHistory(m_author);
    LoadTaskUserHistory(m_executor);
    // The document controls stay usable only for a document that was given and is not fixed. With
    // DocumentFixed the user can neither detach the document nor open it from here.
    if (!(m_flags & VTaskSheetMode::DocumentGiven) || (m_flags & VTaskSheetMode::DocumentFixed)) {
        for (QWidget *control : {static_cast<QWidget *>(m_documentCheck), static_cast<QWidget *>(m_documentName),
                                 static_cast<QWidget *>(m_openDocument), static_cast<QWidget *>(m_gotoDocument),
                                 static_cast<QWidget *>(m_documentCard)})
            control->setEnabled(false);
    }
    const QString file = ClientIni();
    if (!file.isEmpty())
        m_directive->InitHistory(file, QStringLiteral("ListTaskDirective"), true);
    // An empty history, as on a first start or without settings, gets three standard directives,
    // so that the box offers something to choose. With saved entries this is skipped.
    if (m_directive->count() == 0) {
        for (const char16_t *seed : {u"Ознакомиться", u"Дать информацию", u"Выполнить"})
            m_directive->AddToHistory(QString::fromUtf16(seed));
        m_directive->setCurrentIndex(0);
    }
    const QDateTime now = Now();
    if (!(m_flags & VTaskSheetMode::Existing)) {
        const VClientSettings *settings = Settings();
        // The control page makes the same assignment in its Init, but that runs only if the user
        // opens it. Doing it here too gives the task its controller even when that tab is never
        // visited.
        if (settings && settings->m_ControllerFromUser)
            m_task.SetControllerId(CurrentUser());
        m_text->clear();
        if (m_document) {
            m_documentName->setText(m_document->GetName() + m_document->GetExtension());
            // For a new task the document is attached at the start only when it is fixed.
            // Otherwise its name is shown and the user has to tick the box, or StoreToRecord
            // writes an empty reference.
            m_documentCheck->setChecked(m_flags & VTaskSheetMode::DocumentFixed);
        }
        ShowMoment(m_startDate, m_startTime, now);
        SetExecutor(CurrentUser(), true);
        SetAuthor(CurrentUser(), true);
        SetDefaultDeadline();
        m_deadlineCheck->setChecked(true);
        m_priority->setValue(3);
        m_workVolume->setText(QStringLiteral("0"));
    } else {
        m_directive->AddToHistory(m_task.GetDirective());
        m_directive->setCurrentIndex(0);
        // Set after the index, because selecting an entry rewrites the edit line. This way the
        // line shows the directive exactly as the record has it, wherever the history placed it.
        m_directive->setEditText(m_task.GetDirective());
        m_text->setPlainText(m_callerText);
        if (m_document) {
            m_documentName->setText(m_document->GetName());
            m_documentCheck->setChecked(true);
        }
        if (m_task.GetStartTime().IsValid()) {
            ShowMoment(m_startDate, m_startTime, m_task.GetStartTime().GetLocalTime().toLocalTime());
        } else {
            ErrorBox(QStringLiteral("Ошибочное время начала поручения!"));
            ShowMoment(m_startDate, m_startTime, now);
        }
        if (m_task.GetDeadline().IsValid()) {
            // The stored moment is converted to local time for display. StoreToRecord builds its
            // VServerTime from the local moment that ReadMoment returns.
            ShowMoment(m_deadlineDate, m_deadlineTime, m_task.GetDeadline().GetLocalTime().toLocalTime());
            m_deadlineCheck->setChecked(true);
        } else {
            // A task without a deadline still gets a default date in the greyed fields, so ticking
            // the box later offers a sensible value at once.
            SetDefaultDeadline();
            m_deadlineCheck->setChecked(false);
        }
        SetExecutor(m_task.GetExecutorId(), true);
        SetAuthor(m_task.GetAuthorId(), true);
        // The bound keeps a stored value outside 1 to 5 on the scale: a priority of 0 is taken as
        // 1 and lands on slider position 5, the lowest.
        m_priority->setValue(6 - qBound(1, m_task.GetPriority(), 5));
        m_workVolume->setText(QString::number(m_task.GetWorkVolume()));
        // Must come after SetExecutor, which ticks the e-mail box for an executor with an address.
        // Without this reset, merely editing an existing task and pressing OK would mail the
        // executor again.
        m_byMail->setChecked(false);
        m_byPager->setChecked(false);
        m_viaArchive->setChecked(m_task.GetFlags() & VTaskInfo::NotifyExecutor);
        ApplyRights();
    }
    // Done here as well as in the toggled handler, because setChecked emits nothing when the state
    // does not change and ApplyRights may have disabled the checkbox since.
    m_deadlineDate->setEnabled(m_deadlineCheck->isChecked() && m_deadlineCheck->isEnabled());
    m_deadlineTime->setEnabled(m_deadlineCheck->isChecked() && m_deadlineCheck->isEnabled());
    UpdateDaysLeft();
    // The caret is not left on a fully selected text.
    QTimer::singleShot(0, m_text, [edit = m_text] {
        // Runs from a zero timer, that is, after control has returned to the event loop. The field
        // is the timer's context object, so the call is dropped if the field is destroyed first.
        QTextCursor cursor = edit->textCursor();
        cursor.clearSelection();
        edit->setTextCursor(cursor);
    });
}

// Three levels of rights. An administrator keeps everything; the author or the controller of the
// task keeps everything too; anyone else, the executor included, loses the fields that define the
// task. Used for existing tasks only, and it needs the author and controller ids already in the
// record.
void TaskPropMain::ApplyRights()
{
    if (IsAdministrator())
        return;
    const int32_t user = CurrentUser();
    const bool own = m_task.GetAuthorId() == user || m_task.GetControllerId() == user;
    m_author->setEnabled(own);
    m_pickAuthor->setEnabled(own);
    m_deadlineCheck->setEnabled(own);
    if (own)
        return;
    for (QWidget *control :
         {static_cast<QWidget *>(m_directive), static_cast<QWidget *>(m_documentCheck),
          static_cast<QWidget *>(m_documentName), static_cast<QWidget *>(m_startDate),
          static_cast<QWidget *>(m_startTime), static_cast<QWidget *>(m_executor),
          static_cast<QWidget *>(m_pickExecutor), static_cast<QWidget *>(m_priority),
          static_cast<QWidget *>(m_workVolume), static_cast<QWidget *>(m_viaArchive)})
        control->setEnabled(false);
    // Read-only instead of disabled, so that the executor can still scroll through the assignment
    // and copy from it.
    m_text->setReadOnly(true);
}

// Writes the executor into the record at once, not only on OK, and then sets the notice boxes to
// suit him. With 0 the record keeps its executor and only the boxes are refreshed. False means
// that the name lookup failed, and then neither the record nor the notices have changed.
bool TaskPropMain::SetExecutor(int32_t userId, bool addToBox)
{
    if (userId != 0) {
        if (addToBox) {
            if (!PutTaskUser(m_executor, userId))
                return false;
        } else {
            bool ok = true;
            // The name itself is not needed here. The lookup serves as a check that the server can
            // resolve this user before he goes into the record.
            UserName(userId, ok);
            if (!ok)
                return false;
        }
        m_task.SetExecutorId(userId);
    }
    VUserInfo user;
    if (VServerSession *session = VClientContext::CurrentSession(); session && m_task.GetExecutorId() != 0) {
        VRequestStatus status;
        if (!session->GetUser(m_task.GetExecutorId(), user, status)) {
            ErrorBox(status.GetText());
            // Whatever a failed request left in the structure is thrown away, so the e-mail box
            // ends up unticked and disabled.
            user = VUserInfo();
        }
    }
    const bool mail = !user.GetEmail().isEmpty();
    m_byMail->setChecked(mail);
    m_byMail->setEnabled(mail);
    // The server has no way to a pager: the notice is not offered, whatever
    // number the executor has.
    m_byPager->setChecked(false);
    m_byPager->setEnabled(false);
    return true;
}

// Like SetExecutor, changes the record only after the name has been resolved. A userId of 0 is
// accepted and changes nothing.
bool TaskPropMain::SetAuthor(int32_t userId, bool addToBox)
{
    if (userId == 0)
        return true;
    if (addToBox) {
        if (!PutTaskUser(m_author, userId))
            return false;
    }
    m_task.SetAuthorId(userId);
    return true;
}

// Without a deadline the label is emptied. If the fields give no valid moment, the previous text
// stays. Now is read afresh on every call, so the count is correct for the moment of the last
// change.
void TaskPropMain::UpdateDaysLeft()
{
    if (!m_deadlineCheck->isChecked()) {
        m_daysLeft->clear();
        return;
    }
    const QDateTime deadline = ReadMoment(m_deadlineDate, m_deadlineTime);
    if (!deadline.isValid())
        return;
    m_daysLeft->setText(TaskDaysLeftText(deadline, Now()));
}

// The notice goes out in the name of the task's author, not of the signed-in user, and both ids
// come from the record. The caller must therefore have stored author and executor first. A failure
// shows the server's text and then the given one, but does not stop the saving of the task.
void TaskPropMain::SendNotice(int32_t delivery, const QString &text, const QString &failure)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VMessage message;
    message.SetSenderId(m_task.GetAuthorId());
    message.SetRecipientId(m_task.GetExecutorId());
    message.SetImportant(VMessage::Important);
    message.SetText(text);
    VRequestStatus status;
    if (!session->SendMessage(message, delivery, status)) {
        PlainBox(status.GetText());
        PlainBox(failure);
    }
}

// Checks the input and moves it into the caller's record and text. False keeps the sheet open,
// with the reason already shown. The checks on directive and text come before the first write to
// the record; the dates are checked one after the other as they are stored.
bool TaskPropMain::StoreToRecord()
{
    const QString directive = m_directive->currentText().trimmed();
    if (directive.isEmpty()) {
        ErrorBox(QStringLiteral("Введите текст директивы!"));
        m_directive->setFocus();
        return false;
    }
    // What the record cannot keep is refused, never cut: a longer entry may
    // come from the history list.
    if (directive.size() > VTaskInfo::kMaxText) {
        ErrorBox(QStringLiteral("Текст директивы слишком длинный!"));
        m_directive->setFocus();
        return false;
    }
    const QString text = m_text->toPlainText().trimmed();
    if (text.isEmpty()) {
        ErrorBox(QStringLiteral("Введите текст поручения."));
        m_text->setFocus();
        return false;
    }
    m_directive->AddToHistory(m_directive->currentText());
    m_task.SetDirective(directive);
    m_task.SetIssueTime(VServerTime(Now()));
    // An invalid pair is reported and reset to the current moment, so the user goes on from a
    // valid value. The result goes through a local first, which leaves the time in the record
    // untouched when reading fails.
    const auto readPicker = [](QDateEdit *date, QTimeEdit *time, VServerTime &out) {
        const QDateTime moment = ReadMoment(date, time);
        if (!moment.isValid()) {
            ErrorBox(QStringLiteral("Неверная дата или время!"));
            ShowMoment(date, time, Now());
            return false;
        }
        out = VServerTime(moment);
        return true;
    };
    VServerTime start;
    if (!readPicker(m_startDate, m_startTime, start))
        return false;
    m_task.SetStartTime(start);
    if (m_deadlineCheck->isChecked()) {
        VServerTime deadline;
        if (!readPicker(m_deadlineDate, m_deadlineTime, deadline))
            return false;
        m_task.SetDeadline(deadline);
    } else {
        // A default VServerTime stands for "no deadline": Init tests the stored value with IsValid
        // and unticks the box when it is not valid.
        m_task.SetDeadline(VServerTime());
    }
    // Changes only the bit of this checkbox. The flags word is shared with the execution page,
    // which keeps NotifyAuthorWhenDone in it, so the other bits must survive.
    m_task.SetFlags(m_viaArchive->isChecked() ? (m_task.GetFlags() | VTaskInfo::NotifyExecutor)
                                              : (m_task.GetFlags() & ~VTaskInfo::NotifyExecutor));
    // Author and executor are taken from the boxes before the notices are sent, since SendNotice
    // reads both from the record. A box without a usable selection leaves the id already stored.
    if (const int32_t executor = SelectedTaskUser(m_executor); executor > 0)
        m_task.SetExecutorId(executor);
    if (const int32_t author = SelectedTaskUser(m_author); author > 0)
        m_task.SetAuthorId(author);
    if (m_byPager->isChecked())
        SendNotice(4, QStringLiteral("Вам выдано поручение"), QStringLiteral("Сообщение не пейджер не будет отправлено"));
    if (m_byMail->isChecked()) {
        const QString body = QStringLiteral("Вам выдано поручение \"") + m_directive->currentText() +
                             QStringLiteral("\"\r\n\r\n") + text + QStringLiteral("\r\n");
        SendNotice(2, body, QStringLiteral("Сообщение по e-mail не будет отправлено"));
    }
    // An unticked box writes an empty reference and so detaches the document. A ticked one stores
    // a reference built from the document's handle.
    if (!m_documentCheck->isChecked())
        m_task.SetDocument(VURL());
    else if (m_document)
        m_task.SetDocument(VURL().MakeDocument(m_document->GetHDoc(), 0));
    // The caller's string is overwritten only here, after every check has passed, so a refused OK
    // leaves the old text in it.
    m_callerText = text;
    m_task.SetPriority(6 - m_priority->value());
    m_task.SetWorkVolume(m_workVolume->text().toInt());
    return true;
}

// --- page "Иcполнение" -------------------------------------------------------------------------

TaskPropExecution::TaskPropExecution(VTaskInfo &task, QString &report, int flags, const QString &text,
                                     QWidget *parent)
    : QWidget(parent)
    , m_task(task)
    , m_callerReport(report)
    , m_flags(flags)
    , m_text(text)
{
    SetControlId(this, 537);
    auto *grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Состояние:"), this), row, 0);
    m_state = new QComboBox(this);
    grid->addWidget(m_state, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Выполнено:"), this), row, 0);
    m_percent = new QComboBox(this);
    // Any percentage can be typed, not just the five in the list. NoInsert keeps typed values from
    // being added to that list when Enter is pressed.
    m_percent->setEditable(true);
    m_percent->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(m_percent, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Исполнитель:"), this), row, 0);
    m_reporter = new QLabel(this);
    grid->addWidget(m_reporter, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Дата:"), this), row, 0);
    m_stateDate = MakeDateEdit(this);
    m_stateTime = MakeTimeEdit(this);
    grid->addWidget(m_stateDate, row, 1);
    grid->addWidget(m_stateTime, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Затрачено:"), this), row, 0);
    m_hoursSpent = new QLineEdit(this);
    m_hoursSpent->setMaxLength(4);
    m_hoursSpent->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    grid->addWidget(m_hoursSpent, row++, 1);
    m_notifyDone = new QCheckBox(QStringLiteral("Уведомить о завершении"), this);
    grid->addWidget(m_notifyDone, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Отчет о выполнении:"), this), row++, 0, 1, 3);
    m_report = MakeTextField(this);
    grid->addWidget(m_report, row++, 0, 1, 3);
    m_message = new QPushButton(QStringLiteral("Сообщение"), this);
    grid->addWidget(m_message, row++, 0);
    connect(m_message, &QPushButton::clicked, this, &TaskPropExecution::OnMessage);

    // Both boxes are connected through activated, which fires for the user's choice only.
    // SetPercent changes the state box and OnStateChosen changes the percentage; with
    // currentIndexChanged the two would keep calling each other.
    connect(m_state, &QComboBox::activated, this, &TaskPropExecution::OnStateChosen);
    connect(m_percent, &QComboBox::activated, this,
            [this](int index) { SetPercent(ParseTaskPercent(m_percent->itemText(index))); });
    // The box hands its focus events to its edit line directly, past the
    // line's filters: leaving the box is seen on the box itself.
    m_percent->installEventFilter(this);
}

bool TaskPropExecution::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_report && IsCtrlEnter(event)) {
        emit CtrlEnter();
        return true;
    }
    // Opening the drop-down list also takes the focus away, with the popup reason. Committing the
    // text then would move the state before the user has chosen anything.
    if (watched == m_percent && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        SetPercent(ParseTaskPercent(m_percent->currentText()));
        QLineEdit *edit = m_percent->lineEdit();
        // Puts the caret before the trailing " %": the text "50 %" has 4 characters, so the caret
        // goes to 2, right after the number. The bound covers a text shorter than two characters.
        edit->setCursorPosition(qMax(0, int(edit->text().size()) - 2));
    }
    return QWidget::eventFilter(watched, event);
}

void TaskPropExecution::Init()
{
    ShowMoment(m_stateDate, m_stateTime, TaskPropMain::Now());
    const int32_t shown = m_task.GetReporterId() != 0 ? m_task.GetReporterId() : m_task.GetExecutorId();
    if (shown != 0) {
        bool ok = true;
        m_reporter->setText(UserName(shown, ok));
    }
    m_report->setPlainText(m_callerReport);
    m_hoursSpent->setText(QString::number(m_task.GetWorkSpent()));
    m_notifyDone->setChecked(m_task.GetFlags() & VTaskInfo::NotifyAuthorWhenDone);
    m_state->clear();
    // The states are added in numeric order starting from 1, so list index = state - 1. The rest
    // of the page relies on that relation when it reads or sets the box.
    for (int state = VTaskInfo::NotStarted; state <= VTaskInfo::Accepted; ++state)
        m_state->addItem(VTaskInfo::StateText(state));
    // A state outside 1 to 5 has no entry and leaves the box without a selection. StoreToRecord
    // then does not touch the state, so saving the page does not lose it.
    m_state->setCurrentIndex(m_task.GetState() >= 1 && m_task.GetState() <= 5 ? m_task.GetState() - 1 : -1);
    m_percent->clear();
    m_percent->addItems(QStringLiteral("0 %,25 %,50 %,75 %,100 %").split(QLatin1Char(',')));
    // Opening shows the stored percentage as it is: only the user's own input
    // moves the state or makes the viewer the reporter.
    ShowPercent(qBound(0, m_task.GetPercentDone(), 100));
    if (m_task.GetControllerId() == 0)
        m_notifyDone->hide();
}

// Only displays; neither the state nor the reporter changes. The index is cleared first because
// that rewrites the edit line, and the text set afterwards is what remains.
void TaskPropExecution::ShowPercent(int32_t percent)
{
    m_percent->setCurrentIndex(-1);
    m_percent->setEditText(QStringLiteral("%1 %").arg(percent));
}

// Updates the label and the record together, so that the name on the page and the stored reporter
// agree. Without a current user the label is empty and the reporter becomes 0.
void TaskPropExecution::MakeCurrentUserReporter()
{
    const int32_t user = CurrentUser();
    bool ok = true;
    m_reporter->setText(user ? UserName(user, ok) : QString());
    m_task.SetReporterId(user);
}

// Applies a percentage entered by the user and moves the state along with it. An entry of 130
// beeps, becomes 100 and selects Done; 40 selects InProgress and makes the viewer the reporter; 0
// changes only the number, so the state has to be chosen separately.
void TaskPropExecution::SetPercent(int32_t percent)
{
    if (percent > 100) {
        MessageBeep(VMB::IconHand);
        ++m_beeps;
        percent = 100;
    }
    ShowPercent(percent);
    if (percent > 0 && percent < 100) {
        // An accepted task keeps its state when a partial percentage is entered; any other state
        // turns into InProgress.
        if (m_state->currentIndex() != VTaskInfo::Accepted - 1)
            m_state->setCurrentIndex(VTaskInfo::InProgress - 1);
        MakeCurrentUserReporter();
    } else if (percent == 100) {
        m_state->setCurrentIndex(VTaskInfo::Done - 1);
    }
}

void TaskPropExecution::OnMessage()
{
    // The message goes to the controller if there is one, otherwise to the author. The local is
    // passed by address, which holds because exec returns only after the dialog has closed.
    const int32_t recipient = m_task.GetControllerId() > 0 ? m_task.GetControllerId() : m_task.GetAuthorId();
    const QString about = m_text.isEmpty() ? m_task.GetDirective() : m_text;
    const QString text = QStringLiteral("Сообщение по поводу поручения '%1'...\r\n\r\n").arg(about);
    DlgSendMessage message(this, nullptr, text, &recipient, false, &m_task);
    message.exec();
}

// The opposite direction of SetPercent: the chosen state sets the percentage. Done gives 100 and
// ticks the notice; Refused and NotStarted give 0. Since SetPercent(0) leaves the state box alone,
// the choice just made is not overwritten.
void TaskPropExecution::OnStateChosen(int index)
{
    const int state = index + 1;
    if (state == VTaskInfo::Done) {
        SetPercent(100);
        m_notifyDone->setChecked(true);
    }
    if (state != VTaskInfo::NotStarted)
        MakeCurrentUserReporter();
    if (state == VTaskInfo::Refused)
        SetPercent(0);
    if (state == VTaskInfo::NotStarted) {
        // A task set back to NotStarted has no reporter, so label and record are cleared together.
        // In the other states the user who made the choice has become the reporter above.
        m_reporter->clear();
        m_task.SetReporterId(0);
        SetPercent(0);
    }
}

// Has no input to refuse and always returns true, which is why the sheet ignores the result. The
// report is stored as typed, without trimming, and may be empty.
bool TaskPropExecution::StoreToRecord()
{
    m_task.SetFlags(m_notifyDone->isChecked() ? (m_task.GetFlags() | VTaskInfo::NotifyAuthorWhenDone)
                                              : (m_task.GetFlags() & ~VTaskInfo::NotifyAuthorWhenDone));
    m_callerReport = m_report->toPlainText();
    if (m_state->currentIndex() >= 0)
        m_task.SetState(m_state->currentIndex() + 1);
    m_task.SetPercentDone(ParseTaskPercent(m_percent->currentText()));
    m_task.SetWorkSpent(m_hoursSpent->text().toInt());
    m_task.SetStateDate(VServerTime(TaskPropMain::Now()));
    return true;
}

// --- page "Контроль" ---------------------------------------------------------------------------

TaskPropControl::TaskPropControl(VTaskInfo &task, int flags, QWidget *parent)
    : QWidget(parent)
    , m_task(task)
    , m_flags(flags)
{
    SetControlId(this, 536);
    auto *grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Ответственный:"), this), row, 0);
    m_controller = new VHistoryComboBox(this);
    m_pickController = PickButton(this);
    grid->addWidget(m_controller, row, 1, 1, 2);
    grid->addWidget(m_pickController, row++, 3);
    m_offControl = new QCheckBox(QStringLiteral("Снятие с контроля:"), this);
    m_offDate = MakeDateEdit(this);
    m_offTime = MakeTimeEdit(this);
    grid->addWidget(m_offControl, row, 0);
    grid->addWidget(m_offDate, row, 1);
    grid->addWidget(m_offTime, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Замечания:"), this), row++, 0, 1, 4);
    m_remarks = MakeTextField(this);
    grid->addWidget(m_remarks, row++, 0, 1, 4);
    m_history = new QPushButton(QStringLiteral("История поручения"), this);
    grid->addWidget(m_history, row++, 0);
    connect(m_pickController, &QPushButton::clicked, this, [this] {
        int32_t user = 0;
        if (PickTaskUser(this, user)) {
            // The record is set first because ShowController takes the id from there. Cancelling
            // the chooser leaves both the record and the box alone.
            m_task.SetControllerId(user);
            ShowController();
        }
    });
    connect(m_history, &QPushButton::clicked, this, [this] {
        DlgTasksSimple history(window(), 0, &m_task, true, QString());
        history.exec();
    });
}

bool TaskPropControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_remarks && IsCtrlEnter(event)) {
        emit CtrlEnter();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// With no controller the box is left alone, so the "< не установлен >" entry selected by Init
// stays selected.
void TaskPropControl::ShowController()
{
    if (m_task.GetControllerId() != 0)
        PutTaskUser(m_controller, m_task.GetControllerId());
}

void TaskPropControl::Init()
{
    // A task that has no id yet has no history to show, so the button is hidden for new tasks.
    m_history->setVisible(m_task.GetId().GetId() != 0);
    LoadTaskUserHistory(m_controller);
    // Inserted after the history is loaded, because LoadTaskUserHistory removes every entry
    // without a user reference and would take this one out as well.
    m_controller->insertItem(0, QStringLiteral("< не установлен >"));
    m_controller->setCurrentIndex(0);
    const QDateTime now = TaskPropMain::Now();
    if (!(m_flags & VTaskSheetMode::Existing)) {
        const VClientSettings *settings = Settings();
        if (settings && settings->m_ControllerFromUser)
            m_task.SetControllerId(CurrentUser());
        ShowController();
        ShowMoment(m_offDate, m_offTime, now);
        // A new task cannot be taken off control or commented on yet. The controller box stays
        // enabled, since the responsible user may be chosen from the start.
        for (QWidget *control : {static_cast<QWidget *>(m_offControl), static_cast<QWidget *>(m_offDate),
                                 static_cast<QWidget *>(m_offTime), static_cast<QWidget *>(m_remarks)})
            control->setEnabled(false);
        return;
    }
    ShowController();
    m_offControl->setChecked(m_task.GetState() == VTaskInfo::OffControl);
    m_remarks->setPlainText(m_task.GetRemarks());
    ShowMoment(m_offDate, m_offTime,
               m_task.GetOffControlDate().IsValid() ? m_task.GetOffControlDate().GetLocalTime().toLocalTime() : now);
    const int32_t user = CurrentUser();
    // The same test as on the first page: only an administrator, the author or the controller may
    // change the control data. Others see the values but cannot edit them.
    if (!IsAdministrator() && m_task.GetAuthorId() != user && m_task.GetControllerId() != user) {
        for (QWidget *control :
             {static_cast<QWidget *>(m_offControl), static_cast<QWidget *>(m_offDate),
              static_cast<QWidget *>(m_offTime), static_cast<QWidget *>(m_remarks),
              static_cast<QWidget *>(m_controller), static_cast<QWidget *>(m_pickController)})
            control->setEnabled(false);
    }
}

bool TaskPropControl::StoreToRecord()
{
    // Remarks that are too long are refused with a message, not cut. The check comes before the
    // first write, so a refusal leaves the record as it was, and the sheet brings this tab to the
    // front.
    if (m_remarks->toPlainText().size() > VTaskInfo::kMaxText) {
        ErrorBox(QStringLiteral("Текст замечаний слишком длинный! Допускается не более %1 символов.").arg(VTaskInfo::kMaxText));
        m_remarks->setFocus();
        return false;
    }
    const QDateTime off = ReadMoment(m_offDate, m_offTime);
    m_task.SetOffControlDate(off.isValid() ? VServerTime(off) : VServerTime());
    m_task.SetRemarks(m_remarks->toPlainText());
    // Overrides the state chosen on the execution page, because the sheet stores that page first.
    // An unticked box writes nothing and leaves that state in force.
    if (m_offControl->isChecked())
        m_task.SetState(VTaskInfo::OffControl);
    const int index = m_controller->currentIndex();
    // The "not set" entry carries no user reference, so GetUser fails and 0 is stored, meaning no
    // controller. This has to be read before that entry is removed below, as the removal shifts
    // the indexes.
    if (index >= 0) {
        int32_t id = 0;
        m_task.SetControllerId(VURL(m_controller->ItemDataText(index)).GetUser(id) ? id : 0);
    }
    // The stand-in for "nobody" never enters the history.
    const int none = m_controller->findText(QStringLiteral("< не установлен >"));
    if (none >= 0)
        m_controller->removeItem(none);
    return true;
}

// --- the sheet ---------------------------------------------------------------------------------

VTaskSheet::VTaskSheet(VTaskInfo &task, QString &text, QString &report, const std::optional<VDocumentRecord> &document,
                       int flags, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle((flags & VTaskSheetMode::Existing) ? QStringLiteral("Свойства поручения")
                                                      : QStringLiteral("Новое поручение"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    m_main = new TaskPropMain(task, text, document, flags, m_tabs);
    m_tabs->addTab(m_main, QStringLiteral("Поручение"));
    // A new task has no execution to report, so the page is not created and m_execution stays
    // without a page. Code that uses it must allow for that; OnPageShown and StoreShownPages do so
    // through the page test and m_executionShown.
    if (flags & VTaskSheetMode::Existing) {
        m_execution = new TaskPropExecution(task, report, flags, text, m_tabs);
        m_tabs->addTab(m_execution, QStringLiteral("Иcполнение"));
        connect(m_execution, &TaskPropExecution::CtrlEnter, this, &VTaskSheet::accept);
    }
    m_control = new TaskPropControl(task, flags, m_tabs);
    m_tabs->addTab(m_control, QStringLiteral("Контроль"));
    connect(m_main, &TaskPropMain::CtrlEnter, this, &VTaskSheet::accept);
    connect(m_control, &TaskPropControl::CtrlEnter, this, &VTaskSheet::accept);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // The buttons of the program's property sheets.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("Справка"));
    connect(buttons, &QDialogButtonBox::accepted, this, &VTaskSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VTaskSheet::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        const int page = ControlId(m_tabs->currentWidget());
        ShowTaskHelp(page, windowTitle());
    });
    layout->addWidget(buttons);
    // Connected only after the tabs have been added, so the change to the first tab goes
    // unnoticed. The explicit call that follows initialises that page instead.
    connect(m_tabs, &QTabWidget::currentChanged, this, &VTaskSheet::OnPageShown);
    OnPageShown(0);
    resize(620, 560);
}

// Each page is filled at its first showing and not again, so returning to a tab keeps what the
// user has typed there. A page opened later starts from the record as the earlier ones have left
// it, for example with an executor just picked. The test for a null page matters because
// m_execution may be absent.
void VTaskSheet::OnPageShown(int index)
{
    QWidget *page = m_tabs->widget(index);
    if (page == m_main && !m_mainShown) {
        m_mainShown = true;
        m_main->Init();
    } else if (page && page == m_execution && !m_executionShown) {
        m_executionShown = true;
        m_execution->Init();
    } else if (page == m_control && !m_controlShown) {
        m_controlShown = true;
        m_control->Init();
    }
}

// Only pages that have been opened are stored. An unopened page still has empty controls, and
// writing them would wipe the record's values. The order is part of the result: the control page
// comes after the execution page, so taking a task off control wins over the chosen state.
bool VTaskSheet::StoreShownPages()
{
    if (m_mainShown && !m_main->StoreToRecord())
        return false;
    if (m_executionShown)
        m_execution->StoreToRecord();
    if (m_controlShown && !m_control->StoreToRecord()) {
        m_tabs->setCurrentWidget(m_control);
        return false;
    }
    return true;
}

// OK and Ctrl+Enter on any page both arrive here. If a page refuses its input, the base accept is
// not called and the sheet stays open for correction.
void VTaskSheet::accept()
{
    if (!StoreShownPages())
        return;
    QDialog::accept();
}

// Runs the sheet modally on the caller's record and strings, and returns 1 for OK and 2 for any
// other way of closing. Nothing is sent to the server as a task here; NewTask and EditTask do that
// afterwards.
int RunTaskSheet(VTaskInfo &task, QString &text, QString &report, const VDocumentRecord *item, int flags,
                 QWidget *parent)
{
    std::optional<VDocumentRecord> document;
    if (item) {
        // A document passed by the caller takes precedence. Only without one is the document
        // referenced in the task fetched from the server.
        document = *item;
    } else if (const int32_t hDoc = TaskDocumentHandle(task); hDoc > 0) {
        if (VServerSession *session = VClientContext::CurrentSession()) {
            VDocumentRecord fetched;
            VRequestStatus status;
            if (session->GetDocumentInfo(hDoc, 0, fetched, status)) {
                document = fetched;
                // Set only after a successful fetch, so the document buttons are enabled only when
                // there is a record behind them. If the fetch fails, the message is shown and the
                // sheet opens without the document.
                flags |= VTaskSheetMode::DocumentGiven;
            } else {
                PlainBox(status.GetText());
            }
        }
    }
    VTaskSheet sheet(task, text, report, document, flags, parent);
    // Has to happen before exec, which does not return until the sheet is closed. The sheet is a
    // local here, so an observer must not keep the reference beyond this call.
    if (SheetObserver())
        SheetObserver()(sheet);
    return sheet.exec() == QDialog::Accepted ? 1 : 2;
}

namespace {

// Sends new and edited tasks alike through CreateTask, with the assignment text and the report
// passed beside the record. An error is shown here and not returned to the caller.
void StoreTask(VTaskInfo &task, const QString &text, const QString &report)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VRequestStatus status;
    const WaitCursor wait;
    if (!session->CreateTask(task, text, report, status))
        ErrorBox(status.GetText());
}

} // namespace

// Starts from an empty record and saves it only after OK. The result tells how the sheet was
// closed; it does not say whether the server accepted the task.
int NewTask(const VDocumentRecord *item, QWidget *parent, int flags)
{
    VTaskInfo task;
    QString text;
    QString report;
    if (item)
        flags |= VTaskSheetMode::DocumentGiven;
    const int result = RunTaskSheet(task, text, report, item, flags, parent);
    if (result == 1)
        StoreTask(task, text, report);
    return result;
}

// Passes no document, so RunTaskSheet looks up the one the task refers to. The changes are made in
// the caller's task, text and report, which therefore hold the new values after OK.
int EditTask(VTaskInfo &task, QString &text, QString &report, QWidget *parent)
{
    const int result = RunTaskSheet(task, text, report, nullptr, VTaskSheetMode::Existing, parent);
    if (result == 1)
        StoreTask(task, text, report);
    return result;
}

// Replaces the previous observer, so there is one at a time. An empty function switches the
// notification off.
void SetTaskSheetObserver(std::function<void(VTaskSheet &sheet)> observer)
{
    SheetObserver() = std::move(observer);
}
