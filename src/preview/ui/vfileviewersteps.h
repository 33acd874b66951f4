#pragma once


#include <QString>

#include <memory>

class QFile;
class QObject;
class VConfinedFolder;
class VDocumentRecord;
struct VReadResult;

// The steps the HTML, bitmap and PCX viewers share when the main window
// hands them a selection: the cache look-up, the notice of a file not yet
// downloaded, the fetch and its error, and the hand-back of a document the
// viewer cannot show to the text viewer.
namespace VFileViewerSteps {

// Open mode for the record: editing when the current user holds it.
int OpenMode(const VDocumentRecord &record);

// The cache's file of the record's edition: one that is there, whether it
// is a regular file or not (the viewer's open tells the two apart and says
// why it refuses the other).
bool FindCachedFile(const VDocumentRecord &record, QString *path);

// Steps 4 to 7: the local path of the record's file, or false when it is
// not to be shown (the notice or error has then gone to the main window).
// fetchArgument goes on to the fetch of the files. When a fetch counts as
// failed and is reported differs between the viewers:
enum FailureReport {
    kOnStatus,        // the fetch returned 0; reported when its status failed
    kFailedOrStatus,  // the fetch returned 0 or its status failed; reported
    kOnResult,        // the fetch returned 0; reported
};
bool FetchFile(const VDocumentRecord &record, int flags, int fetchArgument, FailureReport report, QString *localPath);

// The document's local file at path, opened for reading. A copy in a
// folder documents are written to (a working folder, the cache) is opened
// only inside that folder, opened once beneath its root without following a
// link on the way, and folder keeps it open for the files beside the copy: a
// folder swapped for a link since the copy was placed would show the user's
// own file of the name. A file elsewhere is opened by its path, folder left
// closed. Null when the file is not opened: why says why; a folder that
// leads outside the allowed folders by now is said with the reason the
// other steps give (outcome ending it), in refusal, or in a box without one.
std::unique_ptr<QFile> OpenDocumentFile(const QString &path, VConfinedFolder &folder, VReadResult *why,
                                        QString *refusal,
                                        const QString &outcome = QStringLiteral("Документ не открыт."));
// The bytes of such a file, up to limit, as VFileReader::ReadRegularFile
// gives them.
VReadResult ReadDocumentFile(const QString &path, qint64 limit, QString *refusal,
                             const QString &outcome = QStringLiteral("Документ не открыт."));
// The pane is handed such a refusal as an error.
void ReportRefusal(const QString &refusal);

// Hands the pane back to the text viewer (posted; the main window resends
// its own copy of the record).
void PostWrongFileType();
// An error (flags 0) or a notice (0x4000) through the main window.
void SendError(int flags, const QString &text);
// Why a file the pane was to show was not read, as marked-up text for the
// pane; empty when it was read.
QString ReadFailureText(const QString &path, const VReadResult &result);
// The file is not shown: the pane is handed the reason as an error.
void ReportReadFailure(const QString &path, const VReadResult &result);
// The status bar's first pane.
void SetStatusText(const QString &text);
// Opens the document as a double click does.
void OpenShownDocument(const VDocumentRecord &record);
// Tab moves the focus on in the main window.
void PostTabPressed(const QObject *view);

} // namespace VFileViewerSteps
