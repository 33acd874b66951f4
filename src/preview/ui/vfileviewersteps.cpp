/*
 * Takes a document record to a readable local file, and tells the main window when that does not
 * work. FetchFile settles the path, from the cache or by a fetch; OpenDocumentFile then opens it,
 * confined to its folder when it lies under a document root, and ReadDocumentFile adds the
 * reading. Failures come back either as a VReadResult or as a refusal text, each with its own
 * report function. The functions keep no state between calls, and their messages are dropped
 * silently when there is no client context.
 */
#include "vfileviewersteps.h"

#include "vallowedfolders.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vdiagnostics.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vfilereader.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vsystemerrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace VFileViewerSteps {

int OpenMode(const VDocumentRecord &record)
{
    const VClientContext *context = VClientContext::Instance();
    const int32_t user = context ? context->UserId() : 0;
    return record.GetHolderId() == user ? VDocManipulator::ModeEdit : VDocManipulator::ModeView;
}

bool FindCachedFile(const VDocumentRecord &record, QString *path)
{
    if (GetCachedFilePath(path, record.GetHDoc(), record.GetEdition()))
        return true;
    // A name the cache lists that is there but is no regular file (a FIFO, a
    // device) goes on to the viewer, whose open refuses it and says why:
    // "not downloaded" would send the user fetching a file that is there.
    const VCachedFileLookup *lookup = VCachedFileLookup::Instance();
    QString listed;
    // The path is handed out only after the last test. QFileInfo::exists follows links, so a link
    // whose target is gone counts as not there.
    if (!lookup || !lookup->FindCachedFile(record.GetHDoc(), record.GetEdition(), &listed) || listed.isEmpty()
        || !QFileInfo::exists(listed))
        return false;
    *path = listed;
    return true;
}

// With automatic download off and no force flag, a cached file is used as it is and a missing one
// brings only the notice. In the other cases the manipulator is asked for the latest version, even
// if the cache has the file.
bool FetchFile(const VDocumentRecord &record, int flags, int fetchArgument, FailureReport report, QString *localPath)
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Without settings, automatic download counts as on.
    const bool autoDownload = !settings || settings->m_autoDownloadDerovEvoDocOnSelection;
    const bool forced = flags & 0x2000;
    QString cached;
    const bool inCache = FindCachedFile(record, &cached);
    if (!inCache && !autoDownload && !forced) {
        SendError(0x4000, QStringLiteral("\n{b}{l}Этот файл еще не скачан с сервера. {n}\nНажмите {b}Enter{n} или "
                                         "сделайте {b}двойной щелчок мышкой{n} на этом документе, чтобы скачать его."));
        return false;
    }
    // The file is known to be in the cache here, because the notice above has dealt with the other
    // case.
    if (!autoDownload && !forced) {
        *localPath = cached.left(255);
        return true;
    }
    VDocManipulator manipulator;
    // A fetch the user asked for is an opening of its own.
    manipulator.SetPreviewFetch(!forced);
    VRequestStatus status;
    // The fetch gets a copy, so whatever it changes in the record does not reach the caller.
    VDocumentRecord copy = record;
    QString path;
    const int result = manipulator.GetLatestVersion(copy, &path, OpenMode(record), fetchArgument, nullptr, &status, 0);
    // A nonzero result with a failed status is a failure only for kFailedOrStatus; the other two
    // go on to use the path. A result of 0 fails for all three, but kOnStatus stays silent about
    // it when the status has not failed.
    const bool failed = !result || (report == kFailedOrStatus && status.Failed());
    if (failed) {
        if (report != kOnStatus || status.Failed())
            SendError(0, status.GetText());
        return false;
    }
    *localPath = path.left(255);
    return true;
}

std::unique_ptr<QFile> OpenDocumentFile(const QString &path, VConfinedFolder &folder, VReadResult *why,
                                        QString *refusal, const QString &outcome)
{
    // Closed first, so a folder still open from an earlier document cannot be taken for this
    // one's; it stays closed for a file outside the document roots.
    folder.Close();
    VReadResult scratch;
    VReadResult &read = why ? *why : scratch;
    VDocManipulator copy;
    // Judged by the path as given: where its folders lead now is what the
    // opening below checks.
    const QString given = QDir::cleanPath(QFileInfo(path).absolutePath());
    bool documentCopy = false;
    for (const QString &root : VAllowedFolders::Roots() + copy.WritableRoots() + copy.ProgramFolders()) {
        const QString base = VAllowedFolders::Resolved(root);
        // The added slash keeps the match to whole folder names: /docs covers /docs/a but not
        // /docs2. An empty base must be skipped, since with the slash it would match every
        // absolute path.
        documentCopy = documentCopy || (!base.isEmpty() && (given == base || given.startsWith(base + u'/')));
    }
    if (!documentCopy)
        return VFileReader::OpenRegularFile(path, &read);
    QString name;
    if (!copy.OpenLocalFileFolder(path, folder, name)) {
        read.outcome = VReadResult::Failed;
        read.error = folder.Error();
        // A folder that is gone is only a file that cannot be shown.
        if (folder.Error() == 0 || VConfinedFolder::IsLeadingOut(folder.Error())) {
            qCWarning(lcDiagnostics).noquote() << "not shown, its folder leads out:" << path;
            VRequestStatus status;
            // With a refusal string the reason is collected in status and returned to the caller;
            // a null status makes the call tell the user itself.
            copy.OpenLocalFileFolderOrTell(path, folder, name, outcome, refusal ? &status : nullptr);
            if (refusal)
                *refusal = status.GetText();
        }
        return nullptr;
    }
    return VFileReader::OpenRegularFileIn(folder, name, &read);
}

// Callers should look at refusal before the outcome, because a refused folder also sets Failed.
// When the opening fails, read already holds the reason and is returned as it is.
VReadResult ReadDocumentFile(const QString &path, qint64 limit, QString *refusal, const QString &outcome)
{
    VConfinedFolder folder;
    VReadResult read;
    const std::unique_ptr<QFile> file = OpenDocumentFile(path, folder, &read, refusal, outcome);
    return file ? VFileReader::ReadOpenFile(*file, limit) : read;
}

void PostWrongFileType()
{
    if (const VClientContext *context = VClientContext::Instance())
        context->PostToMainWindow(MakeMessage<&RWM_SHOW_3DIRI_WRONG_FILE_TYPE>());
}

void SendError(int flags, const QString &text)
{
    // The text travels by address, which is good only for the length of this call, so the message
    // is sent and not posted.
    if (const VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_SHOW_3DIRI_ERROR>(flags, &text));
}

// The path is escaped because the pane reads braces as markup, and a file name may contain them.
QString ReadFailureText(const QString &path, const VReadResult &result)
{
    const QString name = EscapeMarkup(path);
    switch (result.outcome) {
    case VReadResult::Done: return {};
    case VReadResult::NotRegular:
        return QStringLiteral("Файл {b}%1{n} не показан: это не обычный файл, а устройство, канал, сокет или "
                              "ссылка. Окно просмотра открывает только обычные файлы.")
            .arg(name);
    case VReadResult::TooLarge:
        return QStringLiteral("Файл {b}%1{n} не показан: он слишком велик для окна просмотра.").arg(name);
    case VReadResult::Failed: break;
    }
    // Both values go into one arg call, which fills the places in a single pass; with chained
    // calls a file named a%2.bmp would have the error text put into its name.
    return QStringLiteral("Не могу открыть файл {b}%1{n}: %2").arg(name, EscapeMarkup(FormatSystemError(result.error)));
}

void ReportReadFailure(const QString &path, const VReadResult &result)
{
    if (!result.Ok())
        SendError(0, ReadFailureText(path, result));
}

void ReportRefusal(const QString &refusal)
{
    // Escaped so that braces in the refusal, from a path for instance, show as written.
    SendError(0, EscapeMarkup(refusal));
}

void SetStatusText(const QString &text)
{
    if (VClientContext *context = VClientContext::Instance())
        context->SetStatusText(text);
}

void OpenShownDocument(const VDocumentRecord &record)
{
    const VClientSettings *settings = VClientSettings::Instance();
    VDocumentRecord copy = record;
    VDocManipulator manipulator;
    // The second argument is 2 only when settings exist and m_OnDblClick is set, else 1.
    manipulator.OpenDocument(copy, settings && settings->m_OnDblClick ? 2 : 1, 1, 0);
}

void PostTabPressed(const QObject *view)
{
    if (const VClientContext *context = VClientContext::Instance())
        context->PostToMainWindow(MakeMessage<&RWM_BOSSWINDOW_TABKEYPRESSED>(view));
}

} // namespace VFileViewerSteps
