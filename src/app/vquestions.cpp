/*
 * Builds the texts of error boxes and questions, shows them through AskUser, and adds small
 * helpers for profile values, file writing and server queries. System error codes become text in
 * FormatSystemError, which the error boxes share. The server queries look up the session through
 * the client context at each call and treat a missing context like a missing session, with status
 * -1.
 */
#include "vquestions.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vformat.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vserversession.h"
#include "vstringtable.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

QString FormatSystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void ShowLastError(int code)
{
    // Code 0 means no error is known, so strerror is skipped and the placeholder below is shown.
    QString text = code ? FormatSystemError(code) : QString();
    if (text.isEmpty())
        text = QStringLiteral("<unknown>");
    AskUser(FormatResString(63424, {code, EscapeMarkup(text)}), QString(), VMB::Ok | VMB::IconHand);
}

void ShowLastError()
{
    // errno is read here, so call this before anything else can overwrite it.
    ShowLastError(errno);
}

void ShowRecognitionUnsupported()
{
    AskUser(LoadResString(64239), QString(), VMB::Ok | VMB::IconHand);
}

bool WritePrivateProfileInt(const QString &section, const QString &key, int32_t value, const QString &file)
{
    return VProfile::WriteString(file, section, key, QString::number(value));
}

int ReadPrivateProfileText(const QString &section, const QString &key, const QString &def, QString *target,
                           const QString &file)
{
    const QString value = VProfile::GetString(file, section, key, def).left(259);
    if (target)
        *target = value;
    return int(value.size());
}

QString QuoteMessageText(const QString &text, const VTimeFields &time)
{
    QString body = text;
    // Only CR LF pairs are replaced; a lone line feed stays as it is.
    body.replace(QStringLiteral("\r\n"), LoadResString(63650));
    return FormatResString(63651, {FormatSystemTime(time, false), body});
}

bool AskCreateNewVersion(const QString &name, const QString &extension)
{
    // Both parts are escaped so that braces in a file name are not read as markup like {b}.
    const QString text = QStringLiteral("Создать новую версию для документа {b}%1%2{n}?")
                             .arg(EscapeMarkup(name), EscapeMarkup(extension));
    return AskUser(text, QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes;
}

bool AskContinueOrAbort(const QString &text)
{
    const QList<VMessageBoxButton> buttons = {{QStringLiteral("Продолжить"), VMB::IdCustomFirst},
                                              {QStringLiteral("Прервать"), VMB::IdCustomFirst + 1}};
    // Any answer but the first button counts as abort, so a caller goes on only after an explicit
    // consent.
    return AskUser(text + QStringLiteral("\r\n\r\nПродолжить или прервать операцию?"), LoadProgramCaption(),
                   VMB::IconQuestion, 0, buttons)
        == VMB::IdCustomFirst;
}

bool AskContinueOrAbort(int stringId)
{
    return AskContinueOrAbort(LoadResString(stringId));
}

void ReportLastFileError(const QString &path, int code)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the path is left alone.
    AskUser(QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n\n%2")
                .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(code))),
            QString(), VMB::Ok | VMB::IconHand);
}

QString FormatFileExceptionText(int osError, const QString &fileName)
{
    QString text = FormatSystemError(osError);
    // Line breaks are dropped to keep the system's text on one line.
    text.remove(u'\r');
    text.remove(u'\n');
    return QStringLiteral("File error: %1 (file:%2, error:#%3)").arg(text, fileName).arg(osError);
}

void ReportFileException(int osError, const QString &fileName)
{
    ReportLastFileError(fileName, osError);
}

bool WriteBufferToFile(const QString &path, const QByteArray &data, bool append)
{
    // Shows the text and returns false, so each failing step below can report and leave in one
    // statement.
    const auto fail = [&](const QString &text) {
        AskUser(text, QString(), VMB::Ok | VMB::IconHand);
        return false;
    };
    // Appending writes to the file in place, so a failure partway can leave part of the data
    // behind.
    if (append) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(QStringLiteral("Ошибка открытия файла для записи\r\n(файл: %1)").arg(path));
        if (file.write(data) != data.size())
            return fail(QStringLiteral("Ошибка при записи в файл %1").arg(path));
        return true;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the old content whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Ошибка открытия файла для записи\r\n(файл: %1)").arg(path));
    // After a short write commit is not tried, and the temporary file is discarded when the object
    // goes.
    if (file.write(data) != data.size() || !file.commit())
        return fail(QStringLiteral("Ошибка при записи в файл %1").arg(path));
    return true;
}

bool QueryFolderWorkingDir(int32_t folderHandle, QString *path)
{
    const VClientContext *context = VClientContext::Instance();
    VServerSession *session = context ? context->ServerSession() : nullptr;
    VRequestStatus status;
    QString folder;
    // A missing session and a refused request both leave their reason in status, so one message
    // box below serves both; path is written only on success.
    if (!session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    } else if (session->GetFolderWorkingDir(folderHandle, folder, status)) {
        if (path)
            *path = folder;
        return true;
    }
    AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
    return false;
}

bool GetServerVersionText(QString &out, VRequestStatus &status)
{
    const VClientContext *context = VClientContext::Instance();
    VServerSession *session = context ? context->ServerSession() : nullptr;
    // Unlike the folder query, this shows nothing: the caller gets the reason in status.
    if (!session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return false;
    }
    // Received into a local first, so out is unchanged when the request fails.
    QString text;
    if (!session->GetServerText(0, text, status))
        return false;
    AppendServerVersionText(out, session->VersionAnswer1(), session->VersionAnswer2(), text);
    return true;
}

VDocumentHooks &VDocumentHooks::Instance()
{
    // Created at the first call and shared by all callers.
    static VDocumentHooks hooks;
    return hooks;
}
