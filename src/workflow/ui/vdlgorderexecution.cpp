/*
 * Shows an order read from its local file and carries it through taking, execution and printing.
 * The constructor reads the file first, builds read-only fields from the result and lets Prepare
 * set the buttons by the document's holder and signature. OnTake checks the document out; OnDone
 * rewrites the local file, uploads it, then releases, moves and signs the document and notifies
 * the sender if the order asks for it. The texts formatted at loading are shared by the fields,
 * the notice and the printout. In print-only mode exec prints without showing the window.
 */
#include "vdlgorderexecution.h"

#include "dlgmessage.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vconfinedfolder.h"
#include "vcontrolid.h"
#include "vcp1251.h"
#include "vdocmanipulator.h"
#include "vhooks.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vmessage.h"
#include "vserversession.h"
#include "vservertime.h"
#include "vsignaturerecords.h"
#include "vsystemerrors.h"
#include "vurl.h"
#include "vuserrecords.h"

#include <QDateTime>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cerrno>

#include <unistd.h>

namespace {

// A static inside the function is built at the first call, so a factory can be set at any point of
// start-up without depending on the order in which globals are built. SetPrinterFactory writes the
// slot and Print reads it.
VHookSlot<VDlgOrderExecution::PrinterFactory> &PrinterSlot()
{
    static VHookSlot<VDlgOrderExecution::PrinterFactory> slot;
    return slot;
}

// Makes a read-only field holding at most the first 255 characters of the text. The edit copies
// the text once, so the order must be loaded before the call.
QLineEdit *Shown(QWidget *parent, int id, const QString &text)
{
    auto *edit = new QLineEdit(text.left(255), parent);
    edit->setReadOnly(true);
    SetControlId(edit, id);
    return edit;
}

// Joins the two as "organisation (address)". When one is empty the other stands alone without
// brackets, and two empty ones give an empty string.
QString Place(const QString &organisation, const QString &address)
{
    if (organisation.isEmpty())
        return address;
    return address.isEmpty() ? organisation : organisation + QStringLiteral(" (") + address + QLatin1Char(')');
}

// The order's file is the document's local copy: read only inside its
// folder opened once beneath its allowed root, so a folder swapped for a
// link since the order was fetched gives nothing of the user's own file of
// the name. 0, or the errno (ENOENT: no file there yet).
int ReadOrderCopy(const VConfinedFolder &folder, const QString &name, QByteArray *bytes)
{
    // Emptied before the open, so a caller that gets an error, ENOENT included, holds no bytes
    // left from before.
    bytes->clear();
    int error = 0;
    const int handle = folder.OpenFileForReading(name, &error);
    if (handle < 0)
        return error;
    // The result is kept in a variable because the handle has to be closed whether or not the
    // reading succeeded.
    error = ReadOrderBytes(handle, bytes);
    ::close(handle);
    return error;
}

} // namespace

void VDlgOrderExecution::SetPrinterFactory(PrinterFactory factory)
{
    PrinterSlot().Set(std::move(factory));
}

// Works in whole minutes and drops the parts that are zero. From 0 to 94800 seconds is 1580
// minutes: 1580 / 1440 gives 1 day, 26 % 24 gives 2 hours and 1580 % 60 gives 20 minutes. Each
// part brings its own leading space, and a span under a minute gives an empty string.
QString VDlgOrderExecution::ExecutionTime(int64_t from, int64_t to)
{
    const int64_t minutes = (to - from) / 60;
    const int64_t days = minutes / (24 * 60);
    const int64_t hours = minutes / 60 % 24;
    const int64_t rest = minutes % 60;
    QString text;
    if (days)
        text += QStringLiteral(" %1 дн.").arg(days);
    if (hours)
        text += QStringLiteral(" %1 час.").arg(hours);
    if (rest)
        text += QStringLiteral(" %1 мин.").arg(rest);
    return text;
}

// LoadOrderFile must come before the widgets, which copy its texts as they are built, and Prepare
// must come last, since it works on the buttons and labels made here.
VDlgOrderExecution::VDlgOrderExecution(QWidget *parent, const QString &orderFile, const VDocumentRecord &record,
                                       bool printOnly)
    : QDialog(parent), m_record(record), m_path(orderFile), m_printOnly(printOnly),
      m_targets(VOrderTargets::FromSettings())
{
    LoadOrderFile();
    setWindowTitle(QStringLiteral("Заказ автотранспорта"));
    resize(600, 520);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *creation = new QLabel(m_creationText, this);
    SetControlId(creation, kCreationId);
    m_important = new QLabel(m_importantText, this);
    m_important->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    SetControlId(m_important, kImportantId);
    auto *vehicle1 = new QLabel(QStringLiteral("Автотранспорт"), this);
    m_vehicle1 = vehicle1;
    SetControlId(m_vehicle1, kVehicle1Id);
    m_vehicle2 = new QWidget(this);
    SetControlId(m_vehicle2, kVehicle2Id);
    m_courier = new QLabel(QStringLiteral("Курьер"), this);
    SetControlId(m_courier, kCourierId);
    top->addWidget(m_vehicle1);
    top->addWidget(m_vehicle2);
    top->addWidget(m_courier);
    top->addWidget(m_important);
    top->addStretch();
    top->addWidget(creation);
    layout->addLayout(top);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Дата:"), Shown(this, kDateId, m_dateText));
    form->addRow(QStringLiteral("Время:"), Shown(this, kTimeId, m_timeText));
    form->addRow(QStringLiteral("Продолжительность:"), Shown(this, kDurationId, m_durationText));
    form->addRow(QStringLiteral("Организация (куда):"), Shown(this, kOrgToId, m_order.OrgTo));
    form->addRow(QStringLiteral("Адрес (куда):"), Shown(this, kAdrToId, m_order.AdrTo));
    form->addRow(QStringLiteral("Организация (откуда):"), Shown(this, kOrgFromId, m_order.OrgFrom));
    form->addRow(QStringLiteral("Адрес (откуда):"), Shown(this, kArdFromId, m_order.ArdFrom));
    form->addRow(QStringLiteral("Груз:"), Shown(this, kCargoId, m_order.Cargo));
    form->addRow(QStringLiteral("Вес:"), Shown(this, kWeightId, m_order.Weight));
    form->addRow(QStringLiteral("Пожелания и комментарии:"), Shown(this, kCommentsId, m_order.Comments));
    form->addRow(QStringLiteral("Отправитель:"), Shown(this, kSenderId, m_order.Sender));
    form->addRow(QStringLiteral("Отдел:"), Shown(this, kDivisionId, m_order.Division));
    form->addRow(QStringLiteral("Комната:"), Shown(this, kRoomId, m_order.Room));
    form->addRow(QStringLiteral("Телефон:"), Shown(this, kPhoneId, m_order.Phone));
    layout->addLayout(form);
    auto *pager = new QLabel(m_pagerText, this);
    SetControlId(pager, kPagerId);
    layout->addWidget(pager);
    m_execution = new QLabel(this);
    // Plain text keeps a signer's name that happens to contain markup characters from being drawn
    // as rich text.
    m_execution->setTextFormat(Qt::PlainText);
    SetControlId(m_execution, kExecutionId);
    layout->addWidget(m_execution);

    auto *buttons = new QHBoxLayout;
    m_take = new QPushButton(QStringLiteral("Принять к исполнению"), this);
    m_done = new QPushButton(QStringLiteral("Выполнено"), this);
    auto *print = new QPushButton(QStringLiteral("Печать"), this);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    SetControlId(m_take, kTakeId);
    SetControlId(m_done, kDoneId);
    SetControlId(print, kPrintId);
    SetControlId(close, 2);
    buttons->addWidget(m_take);
    buttons->addWidget(m_done);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_take, &QPushButton::clicked, this, &VDlgOrderExecution::OnTake);
    connect(m_done, &QPushButton::clicked, this, &VDlgOrderExecution::OnDone);
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Prepare();
}

// Fills m_order and the display texts. A file that does not exist yet (ENOENT) counts as an empty
// one and is still parsed; a folder that cannot be opened sets m_unread, which makes exec return
// without showing or printing.
void VDlgOrderExecution::LoadOrderFile()
{
    VDocManipulator copy;
    VConfinedFolder folder;
    QString name;
    QByteArray bytes;
    int error = 0;
    if (!copy.OpenLocalFileFolderOrTell(m_path, folder, name, QStringLiteral("Заявка не открыта."))) {
        m_unread = true;
    } else if ((error = ReadOrderCopy(folder, name, &bytes)) == EFBIG) {
        AskUser(OrderFileTooLargeText(m_path, kMaxOrderFileBytes), QString(), VMB::Ok | VMB::IconHand);
    } else if (error != 0 && error != ENOENT) {
        AskUser(QStringLiteral("Ошибка при работе с файлом {b}%1{n}\r\n%2\r\nЗаявка не открыта.")
                    .arg(EscapeMarkup(m_path), EscapeMarkup(FormatSystemError(error))),
                QString(), VMB::Ok | VMB::IconHand);
        m_unread = true;
    } else {
        ReadOrderFile(m_order, bytes, QString());
    }
    // Formatted once and kept in members, because PrintText and the notice in OnDone use the same
    // texts as the fields on screen.
    m_creationText = QStringLiteral("от: ") + FormatOrderDate(m_order.CreationDate, 1);
    m_dateText = FormatOrderDate(m_order.Date, 2);
    m_timeText = FormatOrderDate(m_order.Time, 3);
    m_durationText = FormatOrderDate(m_order.Duration, 4);
    m_pagerText = m_order.ToPager ? QStringLiteral("Заявка отправлена на пейджер") : QString();
    m_importantText = m_order.Important ? QStringLiteral("ВАЖНАЯ") : QString();
}

// Sets what the user may do from the record's holder. With holder 0 the order can be taken; with
// holder 7 only user 7 can mark it done, and user 5 can do neither. A signed order turns both
// buttons off and shows who executed it instead.
void VDlgOrderExecution::Prepare()
{
    const VClientContext *context = VClientContext::Instance();
    const int32_t me = context ? context->UserId() : 0;
    const int32_t holder = m_record.GetHolderId();
    m_take->setEnabled(holder == 0);
    // The test for 0 matters without a client context: me is then 0 too, and would equal the
    // holder of an order nobody has taken.
    m_done->setEnabled(holder != 0 && holder == me);
    // Runs after the holder rules so that it overrides them: a signed order is finished whoever
    // holds it.
    if (m_record.GetFlags() & VDocumentRecord::FlagSigned) {
        m_take->setEnabled(false);
        m_done->setEnabled(false);
        if (VServerSession *session = VClientContext::CurrentSession()) {
            VDocumentState state;
            VRequestStatus status;
            if (!session->GetDocumentStateCached(VURL().MakeDocument(m_record.GetHDoc(), m_record.GetVersion()), state,
                                                 status)) {
                AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
            } else if (state.GetSignerId() != 0) {
                QString name;
                if (!session->GetUserNameCached(state.GetSignerId(), name, status))
                    AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
                m_executionText = QStringLiteral("Заявку выполнил: %1").arg(name);
                // Without a recorded taking time there is no start to count from, so the name is
                // shown alone.
                if (m_order.CheckOut != 0) {
                    m_executionText += QStringLiteral("  Время выполнения: ") +
                                       ExecutionTime(m_order.CheckOut,
                                                     state.GetTime().GetLocalTime().toSecsSinceEpoch());
                }
            }
        }
    }
    m_execution->setText(m_executionText);
    m_important->setVisible(!m_importantText.isEmpty());
    // The two kinds are tested separately, so an order of neither kind shows no transport mark and
    // keeps the title set in the constructor.
    const bool courier = m_order.TransportType == kOrderCourier;
    m_vehicle1->setVisible(m_order.TransportType == kOrderVehicle);
    m_vehicle2->setVisible(m_order.TransportType == kOrderVehicle);
    m_courier->setVisible(courier);
    if (courier)
        setWindowTitle(QStringLiteral("Доставка курьером"));
}

// Decides between three courses: nothing for an unread order, the ordinary modal dialog, or
// printing alone. The last one also ends as Rejected, so the caller cannot mistake a printout for
// an order taken or executed.
int VDlgOrderExecution::exec()
{
    // An order whose file could not be read is neither shown nor printed:
    // the user was told why.
    if (m_unread) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    if (!m_printOnly)
        return QDialog::exec();
    // The indicator is a local, so it lasts through Print and goes when the method returns.
    VBusyIndicator busy(QStringLiteral("Печать документа\r\n\"%1\"").arg(m_record.GetName()), true, 626);
    Print();
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
}

// F1 opens the help document named by the targets and is not passed on. Other keys go to QDialog,
// which keeps Esc closing the window.
void VDlgOrderExecution::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        VServerSession *session = VClientContext::CurrentSession();
        VDocumentRecord help;
        VRequestStatus status;
        if (!session || !session->GetDocumentInfo(m_targets.executionHelpDocument, 0, help, status)) {
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
            return;
        }
        VDocManipulator operation;
        operation.OpenDocument(help, VDocManipulator::ModeView, 1, 0);
        return;
    }
    QDialog::keyPressEvent(event);
}

void VDlgOrderExecution::OnTake()
{
    VDocManipulator operation;
    VRequestStatus status;
    // Both the return value and the status must report success. The dialog stays open otherwise,
    // and a message appears only when the status itself holds a failure; accept is reached only
    // with the order checked out.
    if (!operation.CheckOut(m_record, status, nullptr, 1) || !status.Succeeded()) {
        if (!status.Succeeded())
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
        return;
    }
    accept();
}

// The steps build on each other: the upload needs the rewritten file, and release, move and
// signing need the upload. A failure up to and including the move returns with the dialog open and
// leaves the later steps undone. Cancelling the comment prompt changes nothing.
void VDlgOrderExecution::OnDone()
{
    VDlgTextPrompt prompt(this, QStringLiteral("Если необходимо, введите комментарии о выполнении:"),
                          QStringLiteral("Комментарии о выполнении"), QString());
    if (prompt.exec() != QDialog::Accepted)
        return;
    const QString comment = prompt.Answer();
    VServerSession *session = VClientContext::CurrentSession();
    const VClientContext *context = VClientContext::Instance();
    if (!session || !context)
        return;

    // Read and rewritten inside the folder opened once, as the order was
    // read for its display: a folder swapped for a link since the order was
    // opened neither gives nor takes the user's own file of the name.
    VDocManipulator copy;
    VConfinedFolder folder;
    QString name;
    if (!copy.OpenLocalFileFolderOrTell(m_path, folder, name, QStringLiteral("Файл заявки не записан.")))
        return;
    // Used for its parser and formatter alone: the text comes from ReadOrderCopy and leaves
    // through folder.WriteFile. Loading or saving by m_path here would bypass the folder that was
    // opened once.
    VIniFile file(m_path, VIniFile::Encoding::Windows1251);
    file.SetLineEnd(QStringLiteral("\r\n"));
    QByteArray bytes;
    // An absent file starts from an empty one, but any other error must stop here. Going on would
    // replace an order that could not be read with a file holding little more than the Temp key.
    if (const int error = ReadOrderCopy(folder, name, &bytes); error == 0) {
        // The three bytes of a UTF-8 byte order mark are cut off, or they would stick to the first
        // line and spoil its section header.
        if (!bytes.isEmpty())
            file.Parse(VIniFile::DecodeLines(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes));
    } else if (error != ENOENT) {
        AskUser(QStringLiteral("Ошибка записи файла заявки.\r\n") + EscapeMarkup(FormatSystemError(error)), QString(),
                VMB::Ok | VMB::IconHand);
        return;
    }
    // The only key changed here; the order's other entries are written back as they were parsed.
    file.SetValue(QStringLiteral("Fields"), QStringLiteral("Temp"), QString::number(QDateTime::currentSecsSinceEpoch()));
    if (const VWriteResult saved = folder.WriteFile(name, VCp1251::FromUnicode(file.ToText())); !saved) {
        AskUser(QStringLiteral("Ошибка записи файла заявки.\r\n") + EscapeMarkup(FormatSystemError(saved.error)),
                QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    // The file was written through the folder and not through VProfile, so values cached from it
    // must not answer later reads.
    VProfile::DropCache();

    VDocManipulator operation;
    VRequestStatus status;
    // A failed upload ends here, before the document is released or moved, so the user can press
    // the button again.
    if (!operation.UpdateFromLocalFile(m_record, status, 1, 0, 0) || !status.Succeeded())
        return;
    // An order without a holder has nothing to release and goes straight to the move.
    if (m_record.GetHolderId() != 0) {
        if (!session->ReleaseDocument(VURL().MakeDocument(m_record.GetHDoc(), 0), status)) {
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
            return;
        }
    }
    // Moving comes before signing, and a failed move returns, so an order is not signed here while
    // it still lies in its old folder.
    if (!session->MoveDocument(m_record.GetHDoc(), m_record.GetHFolder(), m_targets.doneOrdersFolder, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    // The signature carries the comment; no password travels with it (the
    // login password is never reused for signing).
    if (!session->SignDocument(VURL().MakeDocument(m_record.GetHDoc(), m_record.GetVersion()), QString(), comment,
                               status))
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);

    // The notice goes out only if the sender asked for it in the order. Its lookups and sending
    // use statuses of their own, and a failure to send does not stop the dialog from closing,
    // because the order has already been moved.
    if (m_order.Notify) {
        QString myName;
        VRequestStatus nameStatus;
        session->GetUserNameCached(context->UserId(), myName, nameStatus);
        VMessage message;
        message.SetSenderId(context->UserId());
        message.SetRecipientId(m_order.SenderID);
        message.SetImportant(VMessage::Ordinary);
        message.SetTimeNow();
        // All six values go into one arg call, which fills the places in a single pass; a "%1"
        // typed into an address or the cargo therefore stays as it is and is not taken for a
        // place.
        message.SetText(QStringLiteral("ЗАЯВКА на %1\r\nКуда: %2\r\nОткуда: %3\r\nГруз: %4\r\nВЫПОЛНИЛ: %5 %6")
                            .arg(m_dateText, Place(m_order.OrgTo, m_order.AdrTo),
                                 Place(m_order.OrgFrom, m_order.ArdFrom), m_order.Cargo, myName,
                                 FormatOrderDate(QDateTime::currentSecsSinceEpoch(), 1)));
        // Delivery is a set of bits: 1 is always set, and 2 is added when the sender's record can
        // be read and has an e-mail address, giving 3.
        int32_t delivery = 1;
        VUserInfo sender;
        VRequestStatus userStatus;
        if (session->GetUser(m_order.SenderID, sender, userStatus) && !sender.GetEmail().isEmpty())
            delivery |= 2;
        VRequestStatus sendStatus;
        if (!session->SendMessage(message, delivery, sendStatus))
            AskUser(EscapeMarkup(sendStatus.GetText()), QString(), VMB::Ok);
    }
    // Both folders changed, so both are refreshed. MoveDocument was given handles only, so
    // m_record still names the folder the order came from.
    context->SendToMainWindow(MakeMessage<&RWM_REFRESH_BY_HANDLE>(0, m_record.GetHFolder()));
    context->SendToMainWindow(MakeMessage<&RWM_REFRESH_BY_HANDLE>(0, m_targets.doneOrdersFolder));
    accept();
}

// Puts a heading with the creation date and the kind of transport above one labelled line per
// field. Empty fields still print their label. Lines end in CR LF, and Print takes the CR out
// again.
QString VDlgOrderExecution::PrintText() const
{
    QString body;
    const auto line = [&](const char16_t *label, const QString &value) {
        body += QString::fromUtf16(label) + value + QStringLiteral("\r\n");
    };
    line(u"Дата: ", m_dateText);
    line(u"Время: ", m_timeText);
    line(u"Продолжительность: ", m_durationText);
    line(u"Адрес (куда): ", m_order.AdrTo);
    line(u"Орг. (куда): ", m_order.OrgTo);
    line(u"Адрес (откуда): ", m_order.ArdFrom);
    line(u"Орг. (откуда): ", m_order.OrgFrom);
    line(u"Груз: ", m_order.Cargo);
    line(u"Вес: ", m_order.Weight);
    line(u"Пожелан./коммент: ", m_order.Comments);
    line(u"Отправитель: ", m_order.Sender);
    line(u"Отдел: ", m_order.Division);
    line(u"Комната: ", m_order.Room);
    line(u"Телефон: ", m_order.Phone);
    if (m_order.ToPager)
        body += QStringLiteral("Заявка отправлена на пейджер");
    const QString heading = QStringLiteral("\r\n\r\nЗаявка %1%2\r\n\r\n")
                                .arg(m_creationText, m_order.TransportType == kOrderVehicle
                                                         ? QStringLiteral("   (Автотранспорт)")
                                                         : QStringLiteral("   (Курьер)"));
    return heading + body;
}

// Takes the printer from the factory if one is set, else the default printer, else the one chosen
// in the print dialog. Returns false when the user cancels, the factory gives no printer or the
// printer is not valid; true means the text was handed over, not that paper came out.
bool VDlgOrderExecution::Print()
{
    std::unique_ptr<QPrinter> printer;
    if (const PrinterFactory factory = PrinterSlot().Get()) {
        printer = factory();
    } else {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::defaultPrinter().isNull()) {
            // No printer set up: the user chooses where it goes (a PDF file too).
            QPrintDialog dialog(printer.get(), this);
            if (dialog.exec() != QDialog::Accepted)
                return false;
        }
    }
    if (!printer)
        return false;
    printer->setDocName(m_order.TransportType == kOrderVehicle ? QStringLiteral("Заказ автотранспорта")
                                                                : QStringLiteral("Доставка курьером"));
    QTextDocument document;
    // With the CR removed, the LF alone separates the paragraphs of the text document.
    document.setPlainText(QString(PrintText()).remove(QLatin1Char('\r')));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(11);
    document.setDefaultFont(font);
    // Checked after the choice of printer, so it covers a factory's printer as well as the default
    // one.
    if (!printer->isValid()) {
        AskUser(QStringLiteral("Ошибка при печати (%1)").arg(QStringLiteral("принтер недоступен")), QString(), VMB::Ok);
        return false;
    }
    document.print(printer.get());
    return true;
}
