/*
 * Copies the documents of a server folder to disk in two steps: one dialog asks for the target, a
 * second one downloads the documents and logs their paths. ExportFolderToDisk joins them, and Run
 * must load the document list before RunExport walks it. The export runs on the interface thread
 * and pumps events between documents, so the cancel button only sets m_cancelRequested, which the
 * loop reads before the next document. File access goes through VConfinedFolder, starting from
 * m_root, the target with its links resolved when the progress dialog was built.
 */
#include "vdlgexportfolder.h"

#include "vallowedfolders.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vcontrolid.h"
#include "vdocmanipulator.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vshellhelpers.h"
#include "vsizetext.h"
#include "vsystemerrors.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBusyAnimation = 626;
// Rounds of event handling after each document, each limited to 5 ms.
constexpr int kPumpedEvents = 4;

QString WithSlash(const QString &path)
{
    // An empty path would turn into "/", so callers with a possibly empty path must test it first,
    // as the constructor below does with the saved base.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// One name from the server made safe as one path component: no separators,
// no control characters, never "." or "..".
QString CleanComponent(const QString &text)
{
    // Removed characters leave no gap: "a/b" becomes "ab". An empty result means that nothing
    // usable is left, and callers have to handle it.
    QString clean;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            continue;
        clean.append(c);
    }
    // Trimming and the dot test come after the removal because both can produce a new dot name:
    // "./." shrinks to ".." and " .. " trims to it.
    clean = clean.trimmed();
    if (clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QString();
    return clean;
}

} // namespace

// --- the target folder -------------------------------------------------------------------------

VDlgExportFolder::VDlgExportFolder(const QString &workingFolder, const QString &folderName, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_folderName(folderName)
{
    setWindowTitle(QStringLiteral("Экспорт папки"));
    resize(480, 150);
    if (!workingFolder.isEmpty()) {
        // A given working folder is taken as it is. Otherwise the folder's name is added to the
        // last base, or to the home folder when none is saved: "/home/u/out" and "Letters" give
        // "/home/u/out/Letters".
        m_target = workingFolder;
    } else {
        const VClientSettings *settings = VClientSettings::Instance();
        const QString base = settings ? settings->m_PrevExportFolderPath : QString();
        m_target = (base.isEmpty() ? WithSlash(QDir::homePath()) : WithSlash(base)) + CleanComponent(folderName);
    }

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    auto *prompt = new QLabel(QStringLiteral("Укажите каталог, в который будет производиться копирование документов"), this);
    prompt->setWordWrap(true);
    m_edit = new QLineEdit(m_target, this);
    SetControlId(m_edit, TargetPath);
    auto *browse = new QToolButton(this);
    SetControlId(browse, BrowseButton);
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(QStringLiteral("Выбрать директорию"));
    connect(browse, &QToolButton::clicked, this, &VDlgExportFolder::OnBrowse);

    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    SetControlId(cancel, 2);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, kHelpButtonId);
    help->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &VDlgExportFolder::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgExportFolder::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(prompt, 0, 1, 1, 2);
    grid->addWidget(m_edit, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void VDlgExportFolder::OnBrowse()
{
    m_edit->setText(m_target);
    // The chooser works on a copy, so a cancelled or empty choice leaves m_target alone.
    QString chosen = m_target;
    if (BrowseForFolder(&chosen, this) && !chosen.isEmpty()) {
        m_target = chosen;
        m_edit->setText(m_target);
    }
}

QString VDlgExportFolder::ExportBase(const QString &target, const QString &folderName)
{
    // Cuts the target where the folder's name begins, ignoring case: "/home/u/out/Letters" with
    // "Letters" gives "/home/u/out/", to which the next export adds its own folder name. With an
    // empty name, or one the target does not contain, the target comes back whole. The empty name
    // needs its own test because indexOf would find it at 0 and cut everything.
    const int at = folderName.isEmpty() ? -1 : int(target.indexOf(folderName, 0, Qt::CaseInsensitive));
    return at < 0 ? target : target.left(at);
}

bool VDlgExportFolder::ValidateAndSave()
{
    m_target = m_edit->text().trimmed();
    // A blank path is refused before the saved base is touched.
    if (m_target.isEmpty())
        return false;
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->m_PrevExportFolderPath = ExportBase(m_target, m_folderName);
    return true;
}

// --- the export ----------------------------------------------------------------------------

VDlgExportProgress::VDlgExportProgress(QWidget *parent, const QString &target, const VFolderRecord &folder)
    : VHelpDialog(parent, kTemplateId)
    , m_folder(folder)
    , m_target(target)
    , m_root(VAllowedFolders::Resolved(target))
{
    setWindowTitle(QStringLiteral("Экспорт папки"));
    resize(520, 360);
    auto *label = new QLabel(QStringLiteral("Каталог, в который производится копирование документов:"), this);
    auto *path = new QLineEdit(target, this);
    path->setReadOnly(true);
    SetControlId(path, TargetPath);
    m_doneLabel = new QLabel(QStringLiteral("Выполнено:"), this);
    SetControlId(m_doneLabel, DoneLabel);
    m_progress = new QProgressBar(this);
    SetControlId(m_progress, Progress);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    SetControlId(m_log, Log);
    auto *folderButton = new QPushButton(QStringLiteral("Каталог"), this);
    SetControlId(folderButton, FolderButton);
    folderButton->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    SetControlId(m_cancel, CancelButton);
    // Opens the target as the user gave it; the export itself writes through m_root.
    connect(folderButton, &QPushButton::clicked, this, [this] { OpenFolderInExplorer(m_target); });
    connect(m_cancel, &QPushButton::clicked, this, &VDlgExportProgress::reject);

    auto *progress = new QHBoxLayout;
    progress->addWidget(m_doneLabel);
    progress->addWidget(m_progress, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(folderButton);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(path);
    layout->addLayout(progress);
    layout->addWidget(m_log, 1);
    layout->addLayout(buttons);
}

QString VDlgExportProgress::LogText() const
{
    return m_logText;
}

void VDlgExportProgress::AppendLog(const QString &text)
{
    // The full text is kept apart from the widget, and LogText returns it with its "\r\n" breaks
    // as appended.
    m_logText += text;
    m_log->setPlainText(m_logText);
    // Replacing the whole text resets the view, so it is scrolled back to the newest entry.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

bool VDlgExportProgress::LoadDocuments()
{
    // Fills m_documents and m_count, on which RunExport relies. Without a session it fails
    // silently; a failed request or an empty folder is reported to the user first.
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    bool read = false;
    {
        // The block takes the busy indicator down before a message box can appear.
        VBusyIndicator busy(QStringLiteral("Получение списка документов для экспорта..."), true, kBusyAnimation);
        read = session->GetFolderDocuments(m_folder.GetHFolder(), 4, m_documents, status);
    }
    if (!read) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    m_count = int(m_documents.size());
    if (m_count == 0) {
        AskUser(QStringLiteral("Папка %1 не содержит документов.").arg(m_folder.GetName()), QString(),
                VMB::Ok | VMB::IconHand);
        return false;
    }
    return true;
}

QString VDlgExportProgress::DocumentPath(const QString &target, const VDocumentRecord &record)
{
    // The name and extension are cleaned as one component; when nothing is left the path is empty
    // and RunExport skips the document.
    const QString name = CleanComponent(record.GetName() + record.GetExtension());
    if (name.isEmpty())
        return QString();
    QString path = WithSlash(QDir::cleanPath(target));
    // The working folder may use either separator; every part is cleaned on
    // its own and ".." or absolute parts never lead out of the target.
    QString dir = record.GetWorkingDir();
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &part : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString clean = CleanComponent(part);
        // Parts ending in a colon are drive letters and are dropped with the empty ones. For the
        // target "/home/u/out" the working folder "C:\Docs\..\A" leaves "Docs" and "A", so "x.txt"
        // goes to "/home/u/out/Docs/A/x.txt".
        if (clean.isEmpty() || clean.endsWith(QLatin1Char(':')))
            continue;
        path += clean + QLatin1Char('/');
    }
    return path + name;
}

bool VDlgExportProgress::AskStop()
{
    // Any answer but Yes lets the export go on.
    return AskUser(QStringLiteral("Прервать операцию?"), QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes;
}

void VDlgExportProgress::RunExport()
{
    m_progress->setRange(0, m_count);
    m_progress->setValue(0);
    bool interrupted = false;
    int64_t total = 0;
    const VClientContext *context = VClientContext::Instance();
    // -1 when there is no client context; the read-only rule below then applies to each exported
    // file.
    const int32_t me = context ? context->UserId() : -1;
    int done = 0;
    // The target as the user chose it, its links resolved then: it is made
    // and opened from there, and every folder below it from it, without
    // following a link, so the chosen folder itself or one below it swapped
    // for a link since the choice carries no file out.
    const QString root = m_root;
    {
        QString base = root;
        // Climbs to the nearest ancestor that exists: for "/home/u/a/b" with only "/home/u"
        // present, base is "/home/u". exists() follows links and is false for a dangling one, so
        // the isSymLink test stops the climb there instead of stepping over the link.
        while (base != QLatin1String("/") && !QFileInfo::exists(base) && !QFileInfo(base).isSymLink())
            base = QFileInfo(base).path();
        VConfinedFolder top;
        if (!top.Open(base, root, true)) {
            // Skips the document loop, so the closing lines below still run and the log reports an
            // interrupted export of 0 documents.
            interrupted = true;
            VRequestStatus refused;
            if (VConfinedFolder::IsLeadingOut(top.Error()))
                VDocManipulator().TellRefusedWrite(QString(), root, &refused);
            else
                refused.Set(-1, QStringLiteral("Не удалось записать файл %1\r\n\r\n%2")
                                    .arg(m_target, FormatSystemError(top.Error())));
            AskUser(refused.GetText(), QString(), VMB::Ok | VMB::IconHand);
        }
    }
    // Goes from the last document to the first; done, not index, drives the progress bar.
    for (int index = m_count - 1; index >= 0 && !interrupted; --index) {
        if (m_cancelRequested) {
            if (AskStop()) {
                interrupted = true;
                break;
            }
            // The user chose to continue, so the request is cleared; otherwise the question would
            // return before each document.
            m_cancelRequested = false;
        }
        VDocumentRecord record = m_documents[index];
        const QString path = DocumentPath(root, record);
        bool skip = path.isEmpty();
        const QString folderPath = QFileInfo(path).absolutePath();
        const QString name = QFileInfo(path).fileName();
        VConfinedFolder folder;
        // Not tried for an empty path. A failed opening is not a skip: it goes into the branch
        // below, which reports the error.
        const bool opened = !skip && folder.Open(root, folderPath, true);
        if (opened && folder.Mode(name) != 0) {
            // A file already there is replaced only when the user says so.
            skip = AskUser(QStringLiteral("Файл %1 уже существует. Заменить его?").arg(path), QString(),
                           VMB::YesNo | VMB::IconQuestion) != VMB::IdYes;
        }
        if (!skip) {
            VDocManipulator operation;
            VRequestStatus status;
            int received = 0;
            if (opened)
                received = operation.DownloadFileAt(folder, name, record, 0, status, 1, true);
            else if (VConfinedFolder::IsLeadingOut(folder.Error()))
                operation.TellRefusedWrite(QString(), folderPath, &status);
            else
                status.Set(-1, QStringLiteral("Не удалось записать файл %1\r\n\r\n%2")
                                   .arg(path, FormatSystemError(folder.Error())));
            // Both must hold; received stays 0 when the folder could not be opened.
            if (received && status.Succeeded()) {
                // Only files whose documents are held by the current user stay writable. Without a
                // valid user id (0 or less) nobody counts as the holder, so the file becomes
                // read-only.
                if (record.GetHolderId() != me || me <= 0)
                    folder.SetReadOnly(name, true);
                ++m_exported;
                AppendLog(path + QStringLiteral("\r\n"));
                total += record.GetSize();
            } else {
                // The reason, when there is one, is shown before the question. Answering No moves
                // on to the next document, and the failed one is not counted in m_exported.
                if (!status.Succeeded() && !status.GetText().isEmpty())
                    AskUser(status.GetText(), QString(), VMB::Ok);
                if (AskStop()) {
                    interrupted = true;
                    break;
                }
            }
        }
        // Skipped and failed documents advance the bar too, so it reaches m_count when the loop
        // runs to its end.
        m_progress->setValue(++done);
        // Without this the window would not repaint and a click on the cancel button would not
        // reach reject() between documents.
        for (int i = 0; i < kPumpedEvents; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (interrupted)
        AppendLog(QStringLiteral("\r\nЭкспорт прерван, экспортировано документов: %1\r\n").arg(m_exported));
    else
        AppendLog(QStringLiteral("\r\nУспешно экспортировано документов: %1 (%2)\r\n")
                      .arg(m_exported)
                      .arg(FormatSizeKbMb(total)));
    m_log->moveCursor(QTextCursor::End);
    m_doneLabel->hide();
    m_progress->hide();
    // From here on reject() really closes the dialog, and the same button serves as the close
    // button.
    m_finished = true;
    m_cancel->setText(QStringLiteral("Закрыть"));
}

void VDlgExportProgress::reject()
{
    if (!m_finished) {
        // Closing now would end exec() while RunExport is still on the stack using this dialog, so
        // the wish is only noted for the loop to ask about.
        m_cancelRequested = true;
        return;
    }
    VHelpDialog::reject();
}

int VDlgExportProgress::Run()
{
    if (!LoadDocuments())
        return QDialog::Rejected;
    // The timer fires once exec() runs its event loop, so the export starts inside the modal
    // dialog. Calling RunExport directly would finish the work before exec() shows the window.
    QTimer::singleShot(0, this, [this] { RunExport(); });
    return exec();
}

bool ExportFolderToDisk(const VFolderRecord &folder, const QString &workingFolder, QWidget *parent)
{
    VDlgExportFolder ask(workingFolder, folder.GetName(), parent);
    if (ask.exec() != QDialog::Accepted)
        return false;
    QWidget *main = parent ? parent->window() : nullptr;
    VDlgExportProgress progress(main, ask.Target(), folder);
    progress.Run();
    // True as soon as one document was written, even if the export was interrupted later.
    return progress.Exported() > 0;
}
