/*
 * Turns error numbers into Russian texts and shows them to the user. One switch holds the
 * program's own wording for errno values. FormatSystemError falls back from it to the C library,
 * and the reporting functions build their messages on that; ConnectionErrorText uses the switch
 * directly and has fallbacks of its own.
 */
#include "vsystemerrors.h"
#include "vdiagnostics.h"

#include "vaskuser.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vmarkuptext.h"
#include "vstringtable.h"

#include <cerrno>
#include <cstring>

#include <QDebug>

namespace {

// The system's texts of the errors a user meets with files and programs, in
// the program's language; the C library gives them in English.
QString RussianSystemText(int code)
{
    // An empty answer means "no text here" and sends callers to their fallback. Names that share a
    // number, such as EAGAIN and EWOULDBLOCK on Linux, cannot both be cases.
    switch (code) {
    case EPERM: return QStringLiteral("Операция не позволена");
    case ENOENT: return QStringLiteral("Нет такого файла или каталога");
    case EIO: return QStringLiteral("Ошибка ввода/вывода");
    case ENXIO: return QStringLiteral("Нет такого устройства или адреса");
    case E2BIG: return QStringLiteral("Слишком длинный список аргументов");
    case EBADF: return QStringLiteral("Неверный дескриптор файла");
    case EAGAIN: return QStringLiteral("Ресурс временно недоступен");
    case ENOMEM: return QStringLiteral("Недостаточно памяти");
    case EACCES: return QStringLiteral("Отказано в доступе");
    case EBUSY: return QStringLiteral("Устройство или ресурс занято");
    case EEXIST: return QStringLiteral("Файл существует");
    case EXDEV: return QStringLiteral("Недопустимая ссылка между устройствами");
    case ENODEV: return QStringLiteral("Нет такого устройства");
    case ENOTDIR: return QStringLiteral("Это не каталог");
    case EISDIR: return QStringLiteral("Это каталог");
    case EINVAL: return QStringLiteral("Недопустимый аргумент");
    case ENFILE:
    case EMFILE: return QStringLiteral("Слишком много открытых файлов");
    case ETXTBSY: return QStringLiteral("Текстовый файл занят");
    case EFBIG: return QStringLiteral("Файл слишком велик");
    case ENOSPC: return QStringLiteral("На устройстве не осталось свободного места");
    case ESPIPE: return QStringLiteral("Недопустимое смещение");
    case EROFS: return QStringLiteral("Файловая система доступна только для чтения");
    case EMLINK: return QStringLiteral("Слишком много ссылок");
    case EPIPE: return QStringLiteral("Обрыв канала");
    case ENAMETOOLONG: return QStringLiteral("Слишком длинное имя файла");
    case ENOTEMPTY: return QStringLiteral("Каталог не пуст");
    case ELOOP: return QStringLiteral("Слишком много уровней символьных ссылок");
    case EDQUOT: return QStringLiteral("Превышена дисковая квота");
    case ESTALE: return QStringLiteral("Устаревший дескриптор файла");
    default: return {};
    }
}

} // namespace

QString FormatSystemError(int code)
{
    const QString russian = RussianSystemText(code);
    if (!russian.isEmpty())
        return russian;
    // Logged so that a code still lacking a Russian text gets noticed; the user sees the C
    // library's wording.
    qWarning("tessivo: no text of our own for system error %d", code);
    return QString::fromLocal8Bit(std::strerror(code));
}

void ShowLastError(int code)
{
    // 0 is kept from FormatSystemError, which would answer with the C library's text for success.
    QString text = code ? FormatSystemError(code) : QString();
    if (text.isEmpty())
        text = QStringLiteral("<unknown>");
    AskUser(FormatResString(63424, {code, EscapeMarkup(text)}), QString(), VMB::Ok | VMB::IconHand);
}

// Call it straight after the failure: any library call in between may change errno.
void ShowLastError()
{
    ShowLastError(errno);
}

void ReportLastFileError(const QString &path, int code)
{
    // Both values go in through one arg() call, so a "%2" inside the path is not taken for a place
    // to fill.
    AskUser(QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n\n%2")
                .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(code))),
            QString(), VMB::Ok | VMB::IconHand);
}

// True for errors tied to the path, the access rights or the limit on open files; others, such as
// ENOSPC or EIO, give false.
bool IsOpeningError(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EROFS:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EMFILE:
    case ENFILE:
        return true;
    default:
        return false;
    }
}

QString FormatFileExceptionText(int osError, const QString &fileName)
{
    QString text = FormatSystemError(osError);
    // Keeps the system's text on one line within the message.
    text.remove(u'\r');
    text.remove(u'\n');
    return QStringLiteral("File error: %1 (file:%2, error:#%3)").arg(text, fileName).arg(osError);
}

void ReportFileException(int osError, const QString &fileName)
{
    ReportLastFileError(fileName, osError);
}

QString ConnectionErrorText(const VIOException &exception)
{
    // A connection the server closed (an administrator ended it, the server
    // stopped) is an event the user is told of, not a fault to look into.
    if (exception.Code() != VIOErrors::ConnectionClosed)
        qCWarning(lcDiagnostics).noquote() << "connection error" << exception.Code() << exception.Where();
    const int32_t code = exception.Code();
    // Numbers of the C library (a full disk under a download, say) in the
    // program's language; the connection's own and the network's codes have
    // their Russian texts in the stream's tables.
    QString text = code > 0 && code < 10000 ? RussianSystemText(code) : QString();
    // This works because the switch was asked directly: FormatSystemError would have filled an
    // unlisted code with the C library's text, and the stream's tables would not be reached.
    if (text.isEmpty())
        text = VIOErrors::FormatError(code, VIOErrors::Russian);
    // Last resort, the exception's own text.
    if (text.isEmpty())
        text = exception.Text();
    return text;
}
