/*
 * Connects mail sending and Inbox import to the main window. Install registers the envelope
 * opener, the account dialog, the sender factory and the import command, and Uninstall takes them
 * back. A sent envelope passes through a wrapper that adds a progress window and a cancel flag to
 * the SMTP sender. An import asks what to fetch, settles on a Maildir, reads it into the personal
 * folder and then asks the main window to refresh.
 */
#include "vmailui.h"
#include "vsystemerrors.h"

#include "cmainframe.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdlgmailsettings.h"
#include "vdlgpelicastenvelope.h"
#include "vdlgprogress.h"
#include "vdocmanipulator.h"
#include "vinifile.h"
#include "vmaildir.h"
#include "vmailenvelope.h"
#include "vmailimport.h"
#include "vmarkuptext.h"

#include <cerrno>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <atomic>

namespace {

QWidget *MainWindow()
{
    return CMainFrame::Instance();
}

// The SMTP sender with a progress window over the main window while the
// envelope travels.
class ProgressEnvelopeSender final : public EnvelopeSender
{
public:
    // The hooks keep this and the address of m_cancel, so the object must stay where it was built
    // while the inner sender exists.
    ProgressEnvelopeSender()
    {
        VSmtpSenderHooks hooks;
        hooks.progress = [this](qint64 sent, qint64 total) {
            // Skipping a total of 0 avoids dividing by it. The scale ends at 99: 50 of 200 bytes
            // gives 24, and all 200 give 99.
            if (m_progress && total > 0)
                m_progress->SetProgress(static_cast<int>(sent * 99 / total));
        };
        hooks.cancel = &m_cancel;
        m_inner = MakeSmtpEnvelopeSender(hooks);
    }
    bool Connect(const VEnvelopeAccount &account) override { return m_inner->Connect(account); }
    bool NewEnvelope(const QString &subject) override { return m_inner->NewEnvelope(subject); }
    bool AddAddress(const QString &address) override { return m_inner->AddAddress(address); }
    bool AddTextFile(const QString &path) override { return m_inner->AddTextFile(path); }
    bool AddFile(const QString &path) override { return m_inner->AddFile(path); }
    bool Send() override
    {
        m_progress = new VDlgProgress(100, MainWindow());
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->SetText(QStringLiteral("Идет отправка конверта..."));
        // Cleared for each sending, or a cancel of the previous one would stop this one too.
        m_cancel = false;
        // Cancelling only sets the flag the inner sender was given; the window stays, with a
        // changed text, until Send returns.
        m_progress->OfferCancel([this] {
            m_cancel = true;
            if (m_progress)
                m_progress->SetText(QStringLiteral("Отправка прерывается..."));
        });
        m_progress->show();
        const bool sent = m_inner->Send();
        // The QPointer turns null if the window was destroyed during the sending.
        if (m_progress)
            m_progress->DestroyWindow();
        return sent;
    }
    void FreeEnvelope() override { m_inner->FreeEnvelope(); }
    void Disconnect() override { m_inner->Disconnect(); }
    QString LastError() const override { return m_inner->LastError(); }
    bool Cancelled() const override { return m_inner->Cancelled(); }

private:
    // Declared before m_inner and so destroyed after it, as the inner sender holds its address.
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<EnvelopeSender> m_inner;
    QPointer<VDlgProgress> m_progress;
};

// The dialog works on the caller's record by address; the record must outlive the modal run. If
// Prepare returns false, nothing is shown.
void OpenEnvelope(VDocumentRecord &record)
{
    VDlgPelicastEnvelope dialog(&record, MainWindow());
    if (dialog.Prepare())
        dialog.exec();
}

QString ClientIni()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

// The Maildir of the settings, or one the user chooses now (remembered).
QString ChooseMaildir()
{
    VIniFile ini(ClientIni());
    ini.Load();
    const QString section = QString::fromLatin1(VMailUi::kMailSection);
    const QString key = QString::fromLatin1(VMailUi::kMaildirKey);
    QString folder = ini.Value(section, key);
    // A remembered folder that is no longer a Maildir is not used; the user is asked again.
    if (IsMaildir(folder))
        return folder;
    const QString proposal = IsMaildir(QDir::home().filePath(QStringLiteral("Maildir")))
                                 ? QDir::home().filePath(QStringLiteral("Maildir"))
                                 : QDir::homePath();
    folder = QFileDialog::getExistingDirectory(MainWindow(), QStringLiteral("Папка \"Входящие\" (Maildir)"), proposal);
    if (folder.isEmpty())
        return QString();
    if (!IsMaildir(folder)) {
        AskUser(QStringLiteral("Папка {b}%1{n} не является почтовым ящиком Maildir (нет папок cur и new).").arg(EscapeMarkup(folder)),
                QString(), VMB::Ok | VMB::IconHand);
        return QString();
    }
    // Read again after the folder dialog, so that Save starts from the file's present contents and
    // not from those loaded before the user chose.
    ini.Load();
    ini.SetValue(section, key, folder);
    // The folder serves this time; the next time asks again.
    if (!ini.Save())
        ReportLastFileError(ini.Path(), errno);
    return folder;
}

} // namespace

namespace VMailUi {

void ImportInbox()
{
    const int answer = AskUser(
        QStringLiteral("Получить всю почту из папки \"Входящие\" ?\r\n\r\n Выберите \"Да\", чтобы получить всю почту "
                       "(конверты удалены не будут), \"Нет\", чтобы получить только непрочитанные конверты, \"Отмена\", "
                       "чтобы отказаться от получения почты."),
        QString(), VMB::YesNoCancel | VMB::IconQuestion);
    // Yes and No both go on and differ only in the unread-only argument below; any other answer
    // ends the import.
    if (answer != VMB::IdYes && answer != VMB::IdNo)
        return;
    const QString maildir = ChooseMaildir();
    if (maildir.isEmpty())
        return;
    VClientContext *context = VClientContext::Instance();
    const int32_t personal = context ? context->PersonalFolder() : 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<VDlgProgress> progress = new VDlgProgress(100, MainWindow());
    progress->SetText(QStringLiteral("Идет загрузка сообщений..."));
    progress->show();
    int step = 0;
    progress->SetProgress(step++ % 100);
    // The callback shows movement, not a share of the work: the bar wraps, so the 99th call shows
    // 99 and the 100th shows 0. The window is tested each time because it may be gone by then.
    ImportMaildirInbox(maildir, answer == VMB::IdNo, personal, [&](int, const QString &text) {
        if (progress)
            progress->SetProgress(step++ % 100, text);
    });
    if (progress)
        progress->DestroyWindow();
    QApplication::restoreOverrideCursor();
    // Sent whatever the import brought in, since its result is not examined.
    if (context)
        context->SendToMainWindow(MakeMessage<&RWM_REFRESH_BY_HANDLE>(0, personal));
}

void Install()
{
    VDocOperationWindows::SetEnvelopeOpener(OpenEnvelope);
    VEnvelopeWindows windows;
    windows.editAccount = [] { return VDlgMailSettings(MainWindow()).exec() == QDialog::Accepted; };
    windows.makeSender = []() -> std::unique_ptr<EnvelopeSender> { return std::make_unique<ProgressEnvelopeSender>(); };
    SetEnvelopeWindows(std::move(windows));
    CMainFrame::SetCommandHandler(kImportInboxCommand, ImportInbox);
}

void Uninstall()
{
    VDocOperationWindows::SetEnvelopeOpener({});
    SetEnvelopeWindows({});
    CMainFrame::SetCommandHandler(kImportInboxCommand, nullptr);
}

} // namespace VMailUi
