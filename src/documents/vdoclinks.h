#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class VDocumentRecord;
class VFolderRecord;
class VRequestStatus;
class VServerSession;

// Operations on server documents that several windows share: link
// documents (".ads" files that open a document, go to it or go to a
// folder), the text that describes a document in a mail, sending documents
// by mail, a document from a template and the dissolving of a compound
// document. Failures are shown through the question interface; nothing
// throws. The server session is the client context's.

// The three kinds of link, numbered as the callers pass them.
namespace VLinkKindId {
inline constexpr int OpenDocument = 0;
inline constexpr int GotoDocument = 1;
inline constexpr int OpenFolder = 2;
} // namespace VLinkKindId

struct VLinkKind
{
    QString command; // "OpenDocument", "GotoDocument", "OpenFolder"
    QString verb;    // "Открыть", ...
    QString title;   // "Ссылка на", ...
};

// The answer of CreateDocumentLink when no link document was made.
inline constexpr int32_t kNoLinkDocument = 420;

// Fills the texts of a kind 0..2; any other kind gives false and empty texts.
bool GetLinkKind(int kind, VLinkKind &target);
// The bytes of a link file: "[OpenInterface]\r\n<command> (<handle>)\r\n",
// the handle as an unsigned decimal number.
QByteArray MakeLinkFileBytes(int32_t handle, const VLinkKind &kind);
// Writes a link file in one piece under a fresh temporary name ending in
// ".ads"; its path, or empty when it cannot be written.
QString WriteLinkFile(int32_t handle, const VLinkKind &kind);
QString MakeDocumentLinkTitle(const VDocumentRecord &target, const VLinkKind &kind);
QString MakeFolderLinkTitle(const VFolderRecord &folder, const VLinkKind &kind);

// A link document beside its target (kind 0 or 1): the new document's
// handle, or kNoLinkDocument.
int32_t CreateDocumentLink(const VDocumentRecord &target, int kind);
// A link document in the folder itself (kind 2); true when the link file
// was written (also when the server then refused); created describes the
// new document.
bool CreateFolderLink(const VFolderRecord &folder, int kind, VDocumentRecord &created);

// The text that describes a document in a mail, under the document's own
// name. "Ошибка." for a null record.
QString BuildDocumentDescription(VDocumentRecord *record);

// One mail as the mail program gets it.
struct VMailAttachment
{
    QString path;
    QString name;     // the shown name: the file name with its extension
    int position = -1; // left to the mail program
};
struct VMailMessage
{
    QString subject;
    QString note;
    QList<VMailAttachment> attachments;
};
// Hands a mail to the user's mail program, which asks for the recipients;
// answers 0 on success, else an error number. Without one registered
// xdg-email is started; empty restores that.
using VMailSender = std::function<int(const VMailMessage &)>;
// The user's text for an exit code of xdg-email (empty for 0): 1 bad
// arguments, 2 a file missing, 3 no mail program, 4 the composer failed,
// 5 a file not readable.
QString DesktopMailFailureText(int exitCode);
void SetMailSender(VMailSender sender);
// The composition options of a letter that carries documents ([Main]
// SendEMailFlags, edited by "Параметры e-mail..."). 0x8 records that Shift
// was held when the options were confirmed; the letter ignores it.
inline constexpr int32_t kMailDocumentLinks = 0x1;    // a link file to each document
inline constexpr int32_t kMailFolderLink = 0x2;       // a link file to the documents' folder
inline constexpr int32_t kMailFullDescriptions = 0x4; // each document described in full, else by its name
inline constexpr int32_t kMailNoAttachments = 0x10;   // the documents' files are not attached

// The message SendDocumentsByMail would send (files and records in the same
// order), composed as the options word says.
VMailMessage BuildDocumentsMail(const QStringList &files, QList<VDocumentRecord> &records, const QString &introduction,
                                int32_t options);
// Sends the documents with the options of the settings.
int SendDocumentsByMail(const QStringList &files, QList<VDocumentRecord> &records, const QString &introduction);

// A new document from the template document (request 231); record is the
// input and receives the server's copy. With a status, a failure is copied
// into it; without, it is shown.
bool CreateServerDocument(int32_t templateHandle, VDocumentRecord &record, VRequestStatus *status = nullptr);
// Detaches every part of a compound document (request 241 for each);
// true when the document is not compound or every part was visited.
bool DissolveCompoundDocument(VServerSession &session, int32_t hDoc);

// Sends a local file as the first or next content of a document. The
// wire's sizes are 32 bits: a larger file is refused with status -1
// before anything is sent. fileTimeLocal invalid: the file's own time.
bool UploadDocumentFile(VServerSession &session, int32_t hDoc, const QString &path, const QString &comment,
                        const class QDateTime &fileTimeLocal, int32_t flags, VRequestStatus &status);
