/*
 * Answers commands that need only fixed text or the current session. Login and Help ignore their
 * arguments. Recognize and SendEMail check theirs, read each named document from the server, and
 * only then act: the first sets the document's recognition state, the second hands the records to
 * a mail operation. A bad argument or a failed document request ends the command with an "Error."
 * text. RegisterServiceCommands makes the functions reachable by name.
 */
#include "vservicecommands.h"

#include "vclientcontext.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vlistcommands.h"
#include "vopeninterface.h"
#include "vserversession.h"

namespace OpenInterface {

namespace {

// The unnamed namespace keeps this from clashing at link time with the same helper in the list
// commands. A blank argument becomes empty, which ends the document list in SendEMail.
QString Argument(const QString &commandText, int index) { return SplitArguments(commandText, index).trimmed(); }

} // namespace

const QStringList &HelpLines()
{
    // Built once, at the first call, and kept until the program ends, so the returned reference
    // stays valid. The texts are written by hand: registering a command does not add it here.
    static const QStringList lines{
        QStringLiteral("About()"),
        QStringLiteral("BringClientToTop()"),
        QStringLiteral("CheckInDocument(ИД документ)"),
        QStringLiteral("CheckOutDocument(ИД документа)"),
        QStringLiteral("CloseClient()"),
        QStringLiteral("CreateDocument(ИД папки, полное имя файла,<имя документа>)"),
        QStringLiteral("CreateDocumentFromTemplate(ИД папки,<ИД шаблона>,<имя документа>)"),
        QStringLiteral("CreateFolder(ИД родительской папки, имя новой папки)"),
        QStringLiteral("DeleteDocument(ИД документа)"),
        QStringLiteral("DeleteFolder(ИД папки)"),
        QStringLiteral("DocumentBelongsToBranch(ИД документа, ИД папки)"),
        QStringLiteral("FindDocument(имя документа)"),
        QStringLiteral("FindFolder (имя папки)"),
        QStringLiteral("FindObject (имя, ИД_родительской_папки, тип)"),
        QStringLiteral("FolderBelongsToBranch(ИД папки1, ИД папки2)"),
        QStringLiteral("GetClientVersion ()"),
        QStringLiteral("GetDocumentList (ИД папки)"),
        QStringLiteral("GetDocumentName (ИД документа)"),
        QStringLiteral("GetFolderName (ИД папки)"),
        QStringLiteral("GetLatestVersionOfDocument (ИД документа,<полное имя файла>)"),
        QStringLiteral("GetLocalFileInfo (ИД документа)"),
        QStringLiteral("GetServerFileInfo (ИД документа)"),
        QStringLiteral("GetSubFolderList (ИД папки)"),
        QStringLiteral("GetSubFolderListEx (ИД папки, <имя_файла>)"),
        QStringLiteral("GetValue (имя константы)"),
        QStringLiteral("GotoDocument (ид документа)"),
        QStringLiteral("Help ()"),
        QStringLiteral("ImportCatalog (ИД папки, путь, маска)"),
        QStringLiteral("ImportFiles (ИД папки, путь, маска)"),
        QStringLiteral("ImportFilesEx (ИД папки, путь, <маска>, <имя_файла>)"),
        QStringLiteral("Login (параметры подключения)"),
        QStringLiteral("MaximizeClientWindow()"),
        QStringLiteral("Message (текст сообщения)"),
        QStringLiteral("MinimizeClientWindow()"),
        QStringLiteral("MoveDocument (ИД документа, ИД новой родительской папки)"),
        QStringLiteral("MoveFolder (ИД папки, ИД новой родительской папки)"),
        QStringLiteral("OpenCurrentTasks ()"),
        QStringLiteral("OpenDocument (ИД документа)"),
        QStringLiteral("OpenDocumentInfoDlg (ИД документа)"),
        QStringLiteral("OpenDocumentSearchDlg (<строка для поиска>)"),
        QStringLiteral("OpenDocumentVersionDlg (ИД документа)"),
        QStringLiteral("OpenFolder (ид папки)"),
        QStringLiteral("OpenFolderSearchDlg (<строка для поиска>)"),
        QStringLiteral("OpenMasterDocumentDlg (ИД главного документа)"),
        QStringLiteral("Recognize (ИД документа, стратегия)"),
        QStringLiteral("RenameDocument (ИД документа, новое имя документа)"),
        QStringLiteral("RenameFolder (ИД папки, новое имя папки)"),
        QStringLiteral("RestoreClientWindow()"),
        QStringLiteral("SelectDocumentDlg ()"),
        QStringLiteral("SelectFolderDlg ()"),
        QStringLiteral("SendEMail (текст сообщения, ид документа, ид документа, ...)"),
        QStringLiteral("SendMessage (ид документа, <текст сообщения>)"),
        QStringLiteral("SetMasterDocument (ИД подчиненного, ИД главного, <путь подчиненного документа относительно главного>)"),
        QStringLiteral("SetValue (имя константы, значение)"),
        QStringLiteral("UpdateDocumentToServer (ид документа,<полное имя файла>)"),
    };
    return lines;
}

// The arguments are not read and no session is looked for: that this code runs at all is the
// answer.
QString Login(const QString &) { return QStringLiteral("Ok.Клиентская часть Tessivo загружена."); }

QString Help(const QString &)
{
    // This answer has no "Ok." in front. tessivo-send still exits with 0, since it looks only for
    // "Error.", and the command audit keeps just the first line.
    QString text = QStringLiteral("Список команд:");
    for (const QString &line : HelpLines())
        text += QStringLiteral("\n - ") + line;
    return text + u'\n';
}

QString Recognize(const QString &commandText)
{
    const QString documentText = Argument(commandText, 1);
    const QString strategyText = Argument(commandText, 2);
    if (documentText.isEmpty())
        return QStringLiteral("Error.Не указан ид документа.");
    if (strategyText.isEmpty())
        return QStringLiteral("Error.Не указана стратегия распознавания.");
    const int32_t hDoc = ReadLenientNumber(documentText);
    if (hDoc == 0)
        return QStringLiteral("Error.Неверно указан ид документа.");
    // Text without digits reads as 0 and so passes the range check: "3x" gives 3 and "abc" gives
    // 0, while "5" and "-1" are refused.
    const int32_t strategy = ReadLenientNumber(strategyText);
    if (strategy < 0 || strategy > 4)
        return QStringLiteral("Error.Неверно указана стратегия распознавания.");
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    if (!session)
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    VDocumentRecord record;
    if (!session || !session->GetDocumentInfo(hDoc, 0, record, status))
        return QStringLiteral("Error. ") + status.GetText();
    // Handle and version come from the record just read, so the request names the version the
    // server reported.
    if (!session->SetRecognitionState(record.GetHDoc(), record.GetVersion(), 1, strategy, status))
        return QStringLiteral("Error. ") + status.GetText();
    // The 0 is fixed text. The answer says that the state was set, not that recognition has
    // finished.
    return QStringLiteral("Ok.0");
}

QString SendEMail(const QString &commandText)
{
    const QString text = Argument(commandText, 1);
    QList<VDocumentRecord> records;
    // May be null; tested only when a document has to be read, so a mail without documents needs
    // no session here.
    VServerSession *session = VClientContext::CurrentSession();
    // Documents start at argument 2 and the first empty one ends the list: in
    // "SendEMail(text,12,,15)" only 12 is attached.
    for (int k = 2;; ++k) {
        const QString argument = Argument(commandText, k);
        if (argument.isEmpty())
            break;
        const int32_t hDoc = ReadLenientNumber(argument);
        if (hDoc == 0)
            return QStringLiteral("Error.Неверно указан документ для вложения в сообщение(%1).").arg(argument);
        VDocumentRecord record;
        VRequestStatus status;
        if (!session || !session->GetDocumentInfo(hDoc, 0, record, status))
            return QStringLiteral("Error.Ошибка при получении информации о документе(%1). "
                                  "Вложить документ в сообщение не удалось.")
                .arg(argument);
        records.append(record);
    }
    // Reached only when every listed document was read; one bad id has already ended the command,
    // so no mail is started with part of its documents.
    VDocManipulator operation;
    operation.SendByMail(records, text);
    return QStringLiteral("Ok.");
}

} // namespace OpenInterface

// Until this has run, the command table does not get these names from here, so it must come before
// the first command is served.
void RegisterServiceCommands()
{
    using namespace OpenInterface;
    RegisterCommand(QStringLiteral("Login"), Login);
    RegisterCommand(QStringLiteral("Help"), Help);
    RegisterCommand(QStringLiteral("Recognize"), Recognize);
    RegisterCommand(QStringLiteral("SendEMail"), SendEMail);
}
