/*
 * Lets the user fill in a transport or courier order and sends it to the orders folder as a
 * document. PutControls and TakeControls copy between m_order and the widgets, and any step that
 * changes m_order from outside the form takes the controls first and puts them back after. OnSend
 * checks the fields, writes a temporary order file, creates the document, uploads the file into it
 * and then sends the optional dispatcher notice and extends the pick lists. The folders,
 * dispatchers and help documents come from VOrderTargets, which is read once when a dialog is
 * built.
 */
#include "vdlgorderform.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"
#include "vdlgorderlists.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vfilenamerule.h"
#include "vimagebutton.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vmessage.h"
#include "vobjectlocation.h"
#include "vserversession.h"
#include "vservertime.h"
#include "vsystemerrors.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// An order file's text is read back with at most 254 characters (a 255-byte
// buffer with its terminator, on every station): a field takes no more than
// comes back.
constexpr int kMaxEdit = 254;
constexpr int kHelpCommand = 32841;

// Gives the moment in the local time zone. TakeControls reads parts of the date through it and
// converts back to seconds, so both directions must use the same zone.
QDateTime Local(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time);
}

// The length limit also cuts text set by the program, so values from an order file or a pick list
// obey it as well as typed ones.
QLineEdit *Edit(QWidget *parent, int id)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(kMaxEdit);
    SetControlId(edit, id);
    return edit;
}

// Only the date field gets a calendar; the time and duration fields show hours and minutes, where
// a calendar would have nothing to choose.
QDateTimeEdit *Picker(QWidget *parent, int id, const QString &format)
{
    auto *picker = new QDateTimeEdit(parent);
    picker->setDisplayFormat(format);
    picker->setCalendarPopup(id == VDlgOrderForm::kDateId);
    SetControlId(picker, id);
    return picker;
}

VImageButton *PickButton(QWidget *parent, int id, const QString &tip)
{
    auto *button = new VImageButton(QStringLiteral("..."), parent);
    SetControlId(button, id);
    button->setToolTip(tip);
    button->setFixedWidth(28);
    return button;
}

} // namespace

// Looks up each target in the same three steps through one lambda. The number is read from the
// settings object in the first and last case and from the server in the middle one, so without a
// session the configured values are used as they are.
VOrderTargets VOrderTargets::FromSettings()
{
    VOrderTargets targets;
    // Declared at function level because settings may point to it until the last value is read.
    VClientSettings defaults;
    const VClientSettings *settings = VClientSettings::Instance();
    if (!settings)
        settings = &defaults;
    VServerSession *session = VClientContext::CurrentSession();
    // A key of Client.ini wins; without one the archive may name its own
    // object in a constant of the same name; else the built-in value.
    const auto value = [&](const char *key, int32_t configured) {
        const QString name = QLatin1String(key);
        // Tests whether the key has any text in the ini, not what its value is: configured alone
        // cannot tell a value from the file from a built-in one.
        if (!settings->m_clientIniPath.isEmpty() &&
            !VProfile::GetString(settings->m_clientIniPath, QStringLiteral("Orders"), name).isEmpty())
            return configured;
        QString constant;
        VRequestStatus status;
        bool ok = false;
        if (session && session->GetConstant(name, constant, status)) {
            // Only a whole positive number counts: " 120 " gives 120, while "0", "-5" and "abc"
            // fall through to the configured value.
            const int32_t number = constant.trimmed().toInt(&ok);
            if (ok && number > 0)
                return number;
        }
        return configured;
    };
    targets.ordersFolder = value("OrdersFolderId", settings->m_OrdersFolderId);
    targets.doneOrdersFolder = value("DoneOrdersFolderId", settings->m_DoneOrdersFolderId);
    targets.transportDispatcher = value("TransportDispatcherId", settings->m_TransportDispatcherId);
    targets.courierDispatcher = value("CourierDispatcherId", settings->m_CourierDispatcherId);
    targets.formHelpDocument = value("OrderFormHelpDocumentId", settings->m_OrderFormHelpDocumentId);
    targets.executionHelpDocument = value("OrderExecutionHelpDocumentId", settings->m_OrderExecutionHelpDocumentId);
    return targets;
}

// Prepares a new order with the user's own details, builds the widgets and, if a file is given,
// lays that order over the defaults. A now of 0 means the current clock; another value fixes the
// starting date and time.
VDlgOrderForm::VDlgOrderForm(QWidget *parent, const QString &orderFile, int32_t kind, int64_t now)
    : QDialog(parent), m_targets(VOrderTargets::FromSettings()), m_kind(kind)
{
    if (now == 0)
        now = QDateTime::currentSecsSinceEpoch();
    m_order.Date = now;
    m_order.Time = now;
    RoundUpMinutes(m_order.Time, 10);
    m_order.Duration = MakeTime(0, 0, 0, 0, 0, 0);
    // Remembered after the rounding, so that OnSend can tell an untouched date and time by plain
    // equality. Taken before it, the time would differ although nobody had changed it.
    m_initialDate = m_order.Date;
    m_initialTime = m_order.Time;
    const VClientContext *context = VClientContext::Instance();
    const int32_t userId = context ? context->UserId() : 0;
    // The sender's division, room and phone come from the pick-list file under the user's id,
    // where WriteOrderFile is given the same file and id when an order is sent.
    const VOrderSenderInfo own = ReadOrderSenderInfo(OrderPickListPath(), userId);
    m_order.Division = own.division;
    m_order.Room = own.room;
    m_order.Phone = own.phone;
    if (VServerSession *session = VClientContext::CurrentSession()) {
        VRequestStatus status;
        QString name;
        if (session->GetUserNameCached(userId, name, status))
            m_order.Sender = name;
    }
    m_order.Important = 0;
    m_order.Notify = 1;

    resize(640, 520);
    auto *grid = new QGridLayout(this);
    // The next free grid row, shared by the whole layout. The line lambda below captures it by
    // reference and moves it on.
    int row = 0;
    m_vehicle = new QRadioButton(QStringLiteral("Автотранспорт"), this);
    m_courier = new QRadioButton(QStringLiteral("Курьер"), this);
    SetControlId(m_vehicle, kVehicleId);
    SetControlId(m_courier, kCourierId);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(m_vehicle);
    kinds->addWidget(m_courier);
    kinds->addStretch();
    m_creation = new QLabel(this);
    SetControlId(m_creation, kCreationId);
    m_creation->setText(QStringLiteral("Заявка создана: ") + FormatOrderDate(now, 1));
    kinds->addWidget(m_creation);
    grid->addLayout(kinds, row++, 0, 1, 3);

    m_date = Picker(this, kDateId, QStringLiteral("d MMMM yyyy г. dddd"));
    m_time = Picker(this, kTimeId, QStringLiteral("H:mm"));
    m_duration = Picker(this, kDurationId, QStringLiteral("H:mm"));
    auto *when = new QHBoxLayout;
    when->addWidget(m_date, 2);
    when->addWidget(new QLabel(QStringLiteral("Время:"), this));
    when->addWidget(m_time);
    when->addWidget(new QLabel(QStringLiteral("Продолжительность:"), this));
    when->addWidget(m_duration);
    grid->addWidget(new QLabel(QStringLiteral("Дата:"), this), row, 0);
    grid->addLayout(when, row++, 1, 1, 2);

    const auto line = [&](const QString &label, QLineEdit *edit, QWidget *button = nullptr) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit, row, 1);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };
    // Tab follows the order in which widgets are created. The edits are made in the order they are
    // shown, and the three pick buttons after them, so Tab runs through the fields without
    // stopping at the buttons.
    m_orgTo = Edit(this, kOrgToId);
    m_adrTo = Edit(this, kAdrToId);
    m_orgFrom = Edit(this, kOrgFromId);
    m_ardFrom = Edit(this, kArdFromId);
    m_cargo = Edit(this, kCargoId);
    m_weight = Edit(this, kWeightId);
    m_comments = Edit(this, kCommentsId);
    m_sender = Edit(this, kSenderId);
    m_division = Edit(this, kDivisionId);
    m_room = Edit(this, kRoomId);
    m_phone = Edit(this, kPhoneId);
    auto *toPick = PickButton(this, kToPickId, QStringLiteral("Выбор организации и адреса"));
    auto *fromPick = PickButton(this, kFromPickId, QStringLiteral("Выбор организации и адреса"));
    auto *cargoPick = PickButton(this, kCargoPickId, QStringLiteral("Выбор груза"));
    line(QStringLiteral("Организация (куда):"), m_orgTo, toPick);
    line(QStringLiteral("Адрес (куда):"), m_adrTo);
    line(QStringLiteral("Организация (откуда):"), m_orgFrom, fromPick);
    line(QStringLiteral("Адрес (откуда):"), m_ardFrom);
    line(QStringLiteral("Груз:"), m_cargo, cargoPick);
    line(QStringLiteral("Вес:"), m_weight);
    line(QStringLiteral("Пожелания и комментарии:"), m_comments);
    line(QStringLiteral("Отправитель:"), m_sender);
    line(QStringLiteral("Отдел:"), m_division);
    line(QStringLiteral("Комната:"), m_room);
    line(QStringLiteral("Телефон:"), m_phone);

    m_important = new QCheckBox(QStringLiteral("Важная заявка"), this);
    m_pagerBox = new QCheckBox(QStringLiteral("Сообщить диспетчеру на пейджер"), this);
    m_notify = new QCheckBox(QStringLiteral("Сообщить мне о выполнении"), this);
    SetControlId(m_important, kImportantId);
    SetControlId(m_pagerBox, kPagerId);
    SetControlId(m_notify, kNotifyId);
    auto *checks = new QHBoxLayout;
    checks->addWidget(m_important);
    checks->addWidget(m_pagerBox);
    checks->addWidget(m_notify);
    grid->addLayout(checks, row++, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    auto *gotoOrders = new QPushButton(QStringLiteral("Папка заявок"), this);
    SetControlId(gotoOrders, kGotoOrdersId);
    auto *send = new QPushButton(QStringLiteral("Отправить"), this);
    SetControlId(send, kSendId);
    // Marks the button as the default, yet Enter from a field does not press it, because
    // keyPressEvent swallows that key before QDialog sees it.
    send->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    SetControlId(close, 2);
    buttons->addWidget(gotoOrders);
    buttons->addStretch();
    buttons->addWidget(send);
    buttons->addWidget(close);
    grid->addLayout(buttons, row++, 0, 1, 3);

    connect(send, &QPushButton::clicked, this, &VDlgOrderForm::OnSend);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(gotoOrders, &QPushButton::clicked, this, &VDlgOrderForm::GotoOrdersFolder);
    connect(toPick, &QPushButton::clicked, this, [this] { PickAddress(false); });
    connect(fromPick, &QPushButton::clicked, this, [this] { PickAddress(true); });
    connect(cargoPick, &QPushButton::clicked, this, &VDlgOrderForm::PickCargo);
    // Connected to clicked and not to toggled: PutControls sets the radio buttons with setChecked,
    // which emits no clicked, so filling the form does not call TakeControls halfway through.
    connect(m_vehicle, &QRadioButton::clicked, this, &VDlgOrderForm::UpdateCaption);
    connect(m_courier, &QRadioButton::clicked, this, &VDlgOrderForm::UpdateCaption);

    // An earlier order serves as the pattern for a new one. Only the delivery details and options
    // are copied; sender, division, room and phone stay those of the current user. The kind in the
    // file replaces the kind passed in.
    if (!orderFile.isEmpty()) {
        VOrderInfo read;
        QString error;
        if (!ReadOrderFile(read, orderFile, OrderPickListPath(), &error))
            AskUser(error, QString(), VMB::Ok | VMB::IconHand);
        m_order.ArdFrom = read.ArdFrom;
        m_order.AdrTo = read.AdrTo;
        m_order.Cargo = read.Cargo;
        m_order.Comments = read.Comments;
        m_order.OrgFrom = read.OrgFrom;
        m_order.OrgTo = read.OrgTo;
        m_order.Weight = read.Weight;
        m_order.Date = read.Date;
        m_order.Duration = read.Duration;
        m_order.Time = read.Time;
        m_order.Important = read.Important;
        // The pager choice and the kind live in m_pager and m_kind while the form is open; OnSend
        // puts them into its copy of the order.
        m_pager = read.ToPager;
        m_order.Notify = read.Notify;
        m_kind = read.TransportType;
    }
    // PutControls must come first: UpdateCaption begins with TakeControls, which would otherwise
    // overwrite m_order with the still empty widgets.
    PutControls();
    UpdateCaption();
}

// Writes m_order, m_pager and m_kind to the widgets. It overwrites whatever is typed there, so a
// caller that wants to keep the user's input calls TakeControls before changing m_order.
void VDlgOrderForm::PutControls()
{
    m_date->setDateTime(Local(m_order.Date));
    m_time->setDateTime(Local(m_order.Time));
    m_duration->setDateTime(Local(m_order.Duration));
    m_ardFrom->setText(m_order.ArdFrom);
    m_adrTo->setText(m_order.AdrTo);
    m_cargo->setText(m_order.Cargo);
    m_comments->setText(m_order.Comments);
    m_division->setText(m_order.Division);
    m_orgFrom->setText(m_order.OrgFrom);
    m_orgTo->setText(m_order.OrgTo);
    m_phone->setText(m_order.Phone);
    m_room->setText(m_order.Room);
    m_sender->setText(m_order.Sender);
    m_weight->setText(m_order.Weight);
    m_important->setChecked(m_order.Important != 0);
    m_pagerBox->setChecked(m_pager != 0);
    m_notify->setChecked(m_order.Notify != 0);
    m_vehicle->setChecked(m_kind == kOrderVehicle);
    m_courier->setChecked(m_kind == kOrderCourier);
}

// Reads the widgets back into m_order, m_pager and m_kind. Repeating it without a change on the
// form must give the same values, since OnSend compares the date and time with the initial ones.
void VDlgOrderForm::TakeControls()
{
    // The date keeps the time of day it was built with, the times their day.
    const QDateTime date = Local(m_order.Date);
    const QDateTime pickedDate = m_date->dateTime();
    // Only the day comes from the picker. An order built on the 5th at 10:23:45 and moved to the
    // 7th becomes the 7th at 10:23:45; left alone, it stays equal to m_initialDate.
    m_order.Date = QDateTime(pickedDate.date(), date.time()).toSecsSinceEpoch();
    const QDateTime time = Local(m_order.Time);
    // The seconds are carried over because the field does not show them. Set to zero, a time of
    // 14:30:07 would become 14:30:00 and look as if the user had changed it.
    m_order.Time = QDateTime(time.date(), QTime(m_time->time().hour(), m_time->time().minute(), time.time().second()))
                       .toSecsSinceEpoch();
    const QDateTime duration = Local(m_order.Duration);
    // The duration has no initial value to be compared with, so its seconds are simply set to
    // zero.
    m_order.Duration =
        QDateTime(duration.date(), QTime(m_duration->time().hour(), m_duration->time().minute(), 0)).toSecsSinceEpoch();
    m_order.ArdFrom = m_ardFrom->text();
    m_order.AdrTo = m_adrTo->text();
    m_order.Cargo = m_cargo->text();
    m_order.Comments = m_comments->text();
    m_order.Division = m_division->text();
    m_order.OrgFrom = m_orgFrom->text();
    m_order.OrgTo = m_orgTo->text();
    m_order.Phone = m_phone->text();
    m_order.Room = m_room->text();
    m_order.Sender = m_sender->text();
    m_order.Weight = m_weight->text();
    m_order.Important = m_important->isChecked();
    m_pager = m_pagerBox->isChecked();
    m_order.Notify = m_notify->isChecked();
    // With neither button checked the kind stays as it was, so an unknown kind read from a file is
    // not turned into one of the two.
    if (m_vehicle->isChecked())
        m_kind = kOrderVehicle;
    else if (m_courier->isChecked())
        m_kind = kOrderCourier;
}

// Takes all the controls because the title depends on m_kind, which the radio buttons change only
// through TakeControls.
void VDlgOrderForm::UpdateCaption()
{
    TakeControls();
    setWindowTitle(m_kind == kOrderCourier ? QStringLiteral("Доставка курьером") : QStringLiteral("Заказ автотранспорта"));
}

// Fills the "from" pair when from is true, else the "to" pair. The typed text is taken first, or
// PutControls would wipe it when the chosen pair is shown. Cancelling changes no field and returns
// the focus to the organisation.
void VDlgOrderForm::PickAddress(bool from)
{
    TakeControls();
    VDlgOrderAddressList list(this);
    if (list.exec() == QDialog::Accepted) {
        (from ? m_order.OrgFrom : m_order.OrgTo) = list.ChosenOrganisation();
        (from ? m_order.ArdFrom : m_order.AdrTo) = list.ChosenAddress();
        PutControls();
    } else {
        (from ? m_orgFrom : m_orgTo)->setFocus();
    }
}

// Works like PickAddress for the single cargo field, with the same need to take the controls
// before putting them back.
void VDlgOrderForm::PickCargo()
{
    TakeControls();
    VDlgOrderCargoList list(this);
    if (list.exec() == QDialog::Accepted) {
        m_order.Cargo = list.ChosenCargo();
        PutControls();
    } else {
        m_cargo->setFocus();
    }
}

// The message carries the address of a local object that ends with this method, so the receiver
// must not keep the pointer. The form itself stays open.
void VDlgOrderForm::GotoOrdersFolder()
{
    const VObjectLocation location = VObjectLocation::Folder(m_targets.ordersFolder);
    if (const VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
}

void VDlgOrderForm::ShowHelp()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VDocumentRecord document;
    VRequestStatus status;
    if (!session->GetDocumentInfo(m_targets.formHelpDocument, 0, document, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    VDocManipulator operation;
    operation.OpenDocument(document, VDocManipulator::ModeView, 1, 0);
}

// F1 and Enter end here. The rest goes on to QDialog, so Esc still closes the form.
void VDlgOrderForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    // The form has no OK of its own: Enter does not send.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// Tells the reason and moves the focus to the field to correct. It cannot stop the sending itself:
// OnSend ignores the result and returns after each call.
bool VDlgOrderForm::Refuse(const QString &text, uint32_t style, QWidget *focus)
{
    AskUser(text, QString(), style);
    focus->setFocus();
    return false;
}

// Checks come first, then the work that reaches the server. Each return before the upload is done
// leaves the form open with its contents; after it, failures are told but no longer stop the
// method, because the order has been delivered.
void VDlgOrderForm::OnSend()
{
    TakeControls();
    // Trimmed before the checks, so a field of spaces counts as empty. The edits show the trimmed
    // text only once both values have passed.
    m_order.AdrTo = m_order.AdrTo.trimmed();
    m_order.OrgTo = m_order.OrgTo.trimmed();
    const QString forbidden = QStringLiteral("содержатся запрещенные символы ( \\ / : * ? < > | .. )");
    if (m_order.OrgTo.isEmpty()) {
        Refuse(QStringLiteral("Не указано название организации."), VMB::Ok, m_orgTo);
        return;
    }
    // Double quotes become apostrophes before the name check, which therefore never sees them:
    // "Alfa" passes on as 'Alfa'. The rule for file names applies because the organisation and the
    // address form the document's name.
    m_order.OrgTo.replace(QLatin1Char('"'), QLatin1Char('\''));
    if (VFileNameRule::NameProblem(m_order.OrgTo) != VFileNameRule::Problem::None) {
        Refuse(EscapeMarkup(QStringLiteral("В названии организации (КУДА) ") + forbidden), VMB::Ok | VMB::IconHand,
               m_orgTo);
        return;
    }
    if (m_order.AdrTo.isEmpty()) {
        Refuse(QStringLiteral("Не указан адрес доставки."), VMB::Ok, m_adrTo);
        return;
    }
    m_order.AdrTo.replace(QLatin1Char('"'), QLatin1Char('\''));
    if (VFileNameRule::NameProblem(m_order.AdrTo) != VFileNameRule::Problem::None) {
        Refuse(EscapeMarkup(QStringLiteral("В адресе (КУДА) ") + forbidden), VMB::Ok | VMB::IconHand, m_adrTo);
        return;
    }
    // The limit is on the sum: 100 and 50 characters pass, 151 together do not. With the courier
    // prefix of 9 characters, the space and the brackets, the document's name can thus reach 162.
    if (m_order.AdrTo.size() + m_order.OrgTo.size() > 150) {
        Refuse(QStringLiteral("Общая длина адреса и названия организации (КУДА) слишком велика.\r\nПожалуйста, "
                              "перенесите часть информации в поле пожелания и комментарии."),
               VMB::Ok | VMB::IconExclamation, m_adrTo);
        return;
    }
    m_adrTo->setText(m_order.AdrTo);
    m_orgTo->setText(m_order.OrgTo);
    if (m_order.Cargo.isEmpty()) {
        Refuse(QStringLiteral("Не указан груз."), VMB::Ok, m_cargo);
        return;
    }
    // Asks only when neither the date nor the time has been touched since the form was built, the
    // case in which the user may have overlooked them. Changing either one skips the question, and
    // any answer but Yes goes back to the date.
    if (m_order.Date == m_initialDate && m_order.Time == m_initialTime) {
        const QString kindText = m_kind == kOrderVehicle   ? QStringLiteral("Доставка {b}автотранспортом{n}.")
                                 : m_kind == kOrderCourier ? QStringLiteral("Доставка {b}курьером{n}.")
                                                           : QString();
        const QString question =
            QStringLiteral("Дата, на которую заказывается доставка:\r\n{b}%1   на %2{n}\r\n\r\n%3\r\n\r\nЗаявка точно на сегодня?")
                .arg(FormatOrderDate(m_order.Date, 2), FormatOrderDate(m_order.Time, 3), kindText);
        if (AskUser(question, QString(), VMB::YesNo, 1) != VMB::IdYes) {
            m_date->setFocus();
            return;
        }
    }

    VBusyIndicator busy(QStringLiteral("Отправка заявки..."), true, 626);
    VServerSession *session = VClientContext::CurrentSession();
    const VClientContext *context = VClientContext::Instance();
    if (!session || !context)
        return;
    const int32_t userId = context->UserId();

    // The order file is written in a private folder of its own and goes
    // with it once the document holds it.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("tessivo-order-XXXXXX")));
    // The directory is removed when folder leaves scope, on every return below, so the upload has
    // to be finished inside this method.
    if (!folder.isValid()) {
        AskUser(QStringLiteral("Не удалось создать временный файл заявки."), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    const QString path = folder.filePath(QStringLiteral("temp") + OrderFileExtension(m_kind));
    // Keeps only the path: the file behind it is gone once OnSend has returned.
    m_lastOrderFile = path;
    // The values that belong to the sent file are set on a copy, so m_order still matches the form
    // if a later step fails and the user sends again.
    VOrderInfo order = m_order;
    order.CreationDate = QDateTime::currentSecsSinceEpoch();
    // The file of a courier order records no pager notice, whatever the box says; the notice sent
    // further down depends on m_pager alone.
    order.ToPager = m_kind == kOrderCourier ? 0 : m_pager;
    order.TransportType = m_kind;
    order.SenderID = userId;
    // Kept apart from the result of the write: trouble with the pick-list file does not hold up
    // the order and is reported at the end.
    QString pickListError;
    if (const VWriteResult written =
            WriteOrderFile(order, path, userId, order.CreationDate, OrderPickListPath(), &pickListError);
        !written) {
        // Nothing goes to the server without its file.
        AskUser(QStringLiteral("Ошибка записи файла заявки.\r\n") + EscapeMarkup(FormatSystemError(written.error)),
                QString(), VMB::Ok | VMB::IconHand);
        return;
    }

    VDocumentRecord document;
    document.SetAuthorId(userId);
    document.SetHFolder(m_targets.ordersFolder);
    // Gives "organisation (address)", with the courier prefix in front for that kind. Both parts
    // have already passed the name check and the length limit.
    QString name = m_kind == kOrderCourier ? QStringLiteral("Курьер - ") : QString();
    name += m_order.OrgTo;
    if (!m_order.AdrTo.isEmpty())
        name += QStringLiteral(" (") + m_order.AdrTo + QLatin1Char(')');
    document.SetName(name);
    document.SetExtension(OrderFileExtension(m_kind));
    document.SetShortComment(QStringLiteral("%1 %2").arg(FormatOrderDate(m_order.Date, 2), FormatOrderDate(m_order.Time, 3)));
    document.SetCategory(3);
    // The document's creation time is the moment ordered, not the moment of sending. It joins the
    // day of Date with the time of day of Time: the 7th and 14:30 give the 7th at 14:30.
    const QDateTime time = Local(m_order.Time);
    document.SetCreated(VServerTime(QDateTime(Local(m_order.Date).date(), time.time())));
    document.SetFlag(VDocumentRecord::FlagImportant, m_order.Important != 0);
    VDocumentRecord stored;
    VRequestStatus status;
    // The upload needs the handle that the server returns in stored, so the document is created
    // before its contents are sent.
    if (!session->CreateDocument(document, stored, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
        return;
    }
    VDocManipulator operation;
    if (!operation.WriteFileToServer(stored.GetHDoc(), path, QDateTime(), 0, QString(), status, 1))
        return;
    // Set only after the upload has succeeded, so a failure before this point leaves the handle as
    // it was.
    m_sentDocument = stored.GetHDoc();
    context->SendToMainWindow(MakeMessage<&RWM_REFRESH_BY_HANDLE>(0, m_targets.ordersFolder));

    // The notice follows the refresh because the order is already in place. If sending it fails
    // the user is told, and the order stays.
    if (m_pager) {
        VMessage message;
        message.SetSenderId(0);
        // A vehicle order goes to the transport dispatcher, and an order of any other kind to the
        // courier dispatcher.
        message.SetRecipientId(m_kind == kOrderVehicle ? m_targets.transportDispatcher : m_targets.courierDispatcher);
        message.SetImportant(VMessage::Important);
        message.SetTimeNow();
        message.SetText(QStringLiteral("на: %1 %2 адр:%3 орг:%4 из: %5 %6 кто:%7")
                            .arg(FormatOrderDate(m_order.Date, 6), FormatOrderDate(m_order.Time, 7), m_order.AdrTo,
                                 m_order.OrgTo, m_order.ArdFrom, m_order.OrgFrom, m_order.Sender));
        VRequestStatus pagerStatus;
        // The notice also goes through the archive: a server without a
        // pager gateway still gets it to the dispatcher.
        if (!session->SendMessage(message, 1 | 4, pagerStatus)) {
            AskUser(EscapeMarkup(pagerStatus.GetText()), QString(), VMB::Ok);
            AskUser(QStringLiteral("Сообщение не пейджер не будет отправлено"), QString(), VMB::Ok);
        }
    }

    // Neither dialog is shown; they are built for the lists they hold. The chain below adds the
    // "to" address, the "from" address and the cargo inside its conditions, so the first failure
    // also skips the additions after it.
    VDlgOrderAddressList addresses(nullptr);
    VDlgOrderCargoList cargo(nullptr);
    // The sender's details and the three entries share one file: a failure
    // is told once.
    if (!pickListError.isEmpty())
        AskUser(pickListError, QString(), VMB::Ok | VMB::IconHand);
    else if (!addresses.List().AddIfNew(m_order.OrgTo, m_order.AdrTo))
        AskUser(addresses.List().SaveError(), QString(), VMB::Ok | VMB::IconHand);
    else if (!addresses.List().AddIfNew(m_order.OrgFrom, m_order.ArdFrom))
        AskUser(addresses.List().SaveError(), QString(), VMB::Ok | VMB::IconHand);
    else if (!cargo.List().AddIfNew(m_order.Cargo))
        AskUser(cargo.List().SaveError(), QString(), VMB::Ok | VMB::IconHand);
    // Reached even when the notice or a pick list failed: the order is on the server, and a form
    // left open would invite sending it twice.
    accept();
}
