/*
 * Lets the user address, check and send one document as a mail envelope. The constructor fills the
 * fields from the record alone. Prepare then has to run before sending, because it asks the main
 * window for leave, fetches the file and stores its path in m_localPath. OnSend reads the widgets
 * back and attaches the file only when that path is set. A .TXT document takes another route:
 * Prepare loads its contents into the covering text, and the attachment box starts unticked.
 */
#include "vdlgpelicastenvelope.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdocmanipulator.h"
#include "vhistorycombobox.h"
#include "vinifile.h"
#include "vmailenvelope.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace {

const QString kHistorySection = QStringLiteral("ListMailPelRecipientString");

} // namespace

VDlgPelicastEnvelope::VDlgPelicastEnvelope(VDocumentRecord *document, QWidget *parent)
    : VHelpDialog(parent, kTemplateId), m_document(document)
{
    setObjectName(QStringLiteral("VDlgPelicastEnvelope"));
    setWindowTitle(QStringLiteral("Отправка конверта Pelicast"));
    resize(480, 360);
    // Columns are picture, label and field. The text and the buttons span all three, and only
    // column 2 and row 3 grow with the window.
    auto *grid = new QGridLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    SetControlId(picture, kPictureId);
    grid->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);

    auto *to = new QLabel(QStringLiteral("Кому:"), this);
    m_recipients = new VHistoryComboBox(this);
    m_recipients->setEditable(true);
    SetControlId(m_recipients, kRecipientsId);
    to->setBuddy(m_recipients);
    grid->addWidget(to, 0, 1);
    grid->addWidget(m_recipients, 0, 2);

    auto *subject = new QLabel(QStringLiteral("Тема:"), this);
    m_subject = new QLineEdit(this);
    SetControlId(m_subject, kSubjectId);
    subject->setBuddy(m_subject);
    grid->addWidget(subject, 1, 1);
    grid->addWidget(m_subject, 1, 2);

    m_attach = new QCheckBox(QStringLiteral("Файл:"), this);
    SetControlId(m_attach, kAttachId);
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    SetControlId(m_file, kFileId);
    grid->addWidget(m_attach, 2, 1);
    grid->addWidget(m_file, 2, 2);

    m_text = new QPlainTextEdit(this);
    SetControlId(m_text, kTextId);
    grid->addWidget(m_text, 3, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *send = new QPushButton(QStringLiteral("Отправить"), this);
    send->setDefault(true);
    SetControlId(send, kSendId);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    SetControlId(close, 2);
    auto *help = new QPushButton(QStringLiteral("Справка"), this);
    SetControlId(help, kHelpButtonId);
    buttons->addWidget(send);
    buttons->addWidget(close);
    buttons->addWidget(help);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);

    connect(send, &QPushButton::clicked, this, &VDlgPelicastEnvelope::OnSend);
    connect(close, &QPushButton::clicked, this, &VDlgPelicastEnvelope::reject);

    if (m_document) {
        m_file->setText(m_document->GetName() + m_document->GetExtension());
        m_subject->setText(QStringLiteral("Документ Tessivo '%1'").arg(m_document->GetName()));
        // Case is ignored, so ".txt" and ".Txt" both count as text, while ".rtf" does not. Prepare
        // uses the result to decide whether to load the file into m_text.
        m_textDocument = m_document->GetExtension().compare(QLatin1String(".TXT"), Qt::CaseInsensitive) == 0;
    }
    // A text document already travels as the covering text, so attaching it as well is left to the
    // user. With no document the box is unticked and disabled.
    m_attach->setChecked(m_document && !m_textDocument);
    m_attach->setEnabled(m_document != nullptr);
    m_file->setEnabled(m_document != nullptr);
    const VClientSettings *settings = VClientSettings::Instance();
    m_recipients->InitHistory(settings ? settings->m_clientIniPath : QString(), kHistorySection, true);
}

// The widgets are children of the dialog and Qt deletes them with it. m_document is only borrowed,
// so the record must outlive the dialog.
VDlgPelicastEnvelope::~VDlgPelicastEnvelope() = default;

QString VDlgPelicastEnvelope::GetLayoutKey() const
{
    return QStringLiteral("VDlgPelicastEnvelope");
}

void VDlgPelicastEnvelope::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
}

// With no document there is nothing to fetch and the dialog may open at once. Otherwise false
// means that the caller should not go on: either the main window objected or no file was obtained.
bool VDlgPelicastEnvelope::Prepare()
{
    if (m_prepared || !m_document)
        return true;
    // Set before any of the work, so a repeated call neither sends the message nor fetches the
    // file again.
    m_prepared = true;
    VClientContext *context = VClientContext::Instance();
    // A nonzero answer is a veto. It is asked before the fetch, so a refusal costs no file
    // transfer.
    if (context && context->SendToMainWindow(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT>(m_document)))
        return false;
    VDocManipulator manipulator;
    // The manipulator works on a copy, which keeps the caller's record out of the fetch.
    VDocumentRecord copy = *m_document;
    VRequestStatus status;
    QString path;
    // Success with an empty path counts as failure too, since OnSend takes an empty m_localPath to
    // mean that there is nothing to attach.
    if (!manipulator.GetLatestVersion(copy, &path, VDocManipulator::ModeView, 1, nullptr, &status, 0) || path.isEmpty()) {
        AskUser(QStringLiteral("Не могу получить файл {b} %1 {n}!").arg(EscapeMarkup(m_document->GetName())), QString(),
                VMB::Ok | VMB::IconHand);
        return false;
    }
    m_localPath = path;
    // From here on errors are reported but do not cancel. The path is already stored, so the user
    // can still tick the box and send the file as an attachment.
    if (m_textDocument) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            AskUser(QStringLiteral("Ошибка открытия файла %1").arg(path), QString(), VMB::Ok | VMB::IconHand);
        } else {
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                AskUser(QStringLiteral("Ошибка чтения файла %1").arg(path), QString(), VMB::Ok | VMB::IconHand);
            else
                m_text->setPlainText(VIniFile::DecodeLines(bytes));
        }
    }
    return true;
}

QString VDlgPelicastEnvelope::Subject() const
{
    return m_subject->text();
}

QString VDlgPelicastEnvelope::CoveringText() const
{
    return m_text->toPlainText();
}

void VDlgPelicastEnvelope::OnSend()
{
    // Trimming makes a line of blanks count as no recipient.
    const QString recipients = m_recipients->currentText().trimmed();
    if (recipients.isEmpty()) {
        AskUser(QStringLiteral("Вы не указали адресата!"), QString(), VMB::Ok | VMB::IconExclamation);
        return;
    }
    // Stored before the send, so the address is remembered even if the user stops the envelope.
    m_recipients->AddToHistory(recipients);
    m_recipients->Save();
    const QString subject = Subject();
    const QString text = CoveringText();
    QStringList files;
    QList<VDocumentRecord> records;
    // Both lists grow together, so files[0] and records[0] describe the same document. With the
    // box unticked both stay empty and only the text goes.
    if (m_attach->isChecked() && m_document && !m_localPath.isEmpty()) {
        files.append(m_localPath);
        records.append(*m_document);
    }
    // The window waits, greyed, while the envelope travels: a send the
    // user stops leaves it open with everything as typed, so nothing is lost
    // and the envelope can go again.
    setEnabled(false);
    // Qt keeps override cursors on a stack, so this call needs exactly one restore after the send.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cancelled = false;
    // The flag is tested right after the return, and text is a local passed by address, so the
    // call has to be done with both by then.
    SendPelicastEnvelope(files, records, recipients, subject, &text, &cancelled);
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (!cancelled)
        accept();
}
