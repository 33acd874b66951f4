/*
 * Turns numeric error codes into English or Russian text, and errno values into the numbering
 * those texts are filed under. FormatError picks one of three constant tables by the range of the
 * code, FindMessage scans it, and positive codes that the system table lacks go on to the C
 * library. FromErrno belongs before that step: a network errno that was not converted would be
 * looked up as a plain system code and miss its WinSock row. No state is kept between calls.
 */
#include "vioerrors.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

namespace VIOErrors {
namespace {

// One message in both languages, as UTF-8. A null english pointer ends a table; the scan in
// FindMessage has no other bound, so a table without that last row would be read past its end.
struct Row
{
    int32_t code;
    const char *english;
    const char *russian;
};

// Rows may stand in any order, since the lookup is linear. A code without a row, such as
// SocketClosed, comes out of FormatError as the generic text.
constexpr Row kLibraryRows[] = {
    {NoError, "No error", "Нет ошибки"},
    {PipeAlreadyOpened, "Pipe already opened", "Именованый канал уже открыт"},
    {PipeNotOpened, "Pipe not opened", "Именованый канал еще не открыт"},
    {SocketAlreadyOpened, "Socket already opened", "Гнездо уже открыто"},
    {SocketNotOpened, "Socket not opened", "Гнездо еще не открыто"},
    {ConnectionAlreadyOpened, "Connection already opened", "Соединение уже открыто"},
    {ConnectionNotOpened, "Connection not opened", "Соединение еще не открыто"},
    {ConnectionClosed, "Connection closed", "Соединение закрыто"},
    {FileAlreadyOpened, "File already opened", "Файл уже открыт"},
    {FileNotOpened, "File not opened", "Файл еще не открыт"},
    {CantSendDescriptor, "Can't send connection descriptor", "Не могу отправить описание соединения"},
    {CantReceiveDescriptor, "Can't receive connection descriptor", "Не могу принять описание соединения"},
    {CantSendPublicKey, "Can't send public key", "Не могу выслать открытый ключ"},
    {CantReceivePublicKey, "Can't receive public key", "Не могу принять открытый ключ"},
    {CantSendSecretKey, "Can't send secret key", "Не могу выслать секретный ключ"},
    {CantReceiveSecretKey, "Can't receive secret key", "Не могу принять секретный ключ"},
    {BadHandshakeSignature, "Bad handshake signature", "Неверный признак начала соединения"},
    {CantReadKeyFile, "Can't read keyfile", "Не могу прочитать файл с ключом"},
    {CantSendBlock, "Can't send data block", "Не могу послать блок данных"},
    {CantReceiveBlock, "Can't receive data block", "Не могу принять блок данных"},
    {BufferTooSmall, "Buffer too small", "Слишком маленький буфер"},
    {BadLength, "Invalid data length", "Недопустимая длина данных"},
    {BadCount, "Invalid element count", "Недопустимое число элементов"},
    {BadRecord, "Malformed record", "Неверный формат записи"},
    {SessionBusy, "Server is busy with another request", "Сервер занят выполнением другого запроса"},
    {0, nullptr, nullptr},
};

// The numbering has gaps. A code inside the range but without a row, such as 11000, gets the
// generic text and is not offered to the C library.
constexpr Row kWinSockRows[] = {
    {10000, "No error", "Нет ошибки"},
    {10004, "Interrupted function call", "Вызов функции прерван"},
    {10009, "Bad file descriptor", "Неверный дескриптор файла"},
    {10013, "Permission denied", "Доступ запрещен"},
    {10014, "Bad address", "Неверный адрес"},
    {10022, "Invalid argument", "Неверный аргумент"},
    {10024, "Too many open files", "Слишком много открытых файлов"},
    {10035, "Resource temporarily unavailable", "Ресурс временно недоступен"},
    {10036, "Operation now in progress", "Операция выполняется"},
    {10037, "Operation already in progress", "Операция уже выполняется"},
    {10038, "Socket operation on non-socket", "Операция с гнездом над объектом, не являющимся гнездом"},
    {10039, "Destination address required", "Требуется адрес назначения"},
    {10040, "Message too long", "Слишком длинное сообщение"},
    {10041, "Protocol wrong type for socket", "Протокол не подходит для этого типа гнезда"},
    {10042, "Bad protocol option", "Неверный параметр протокола"},
    {10043, "Protocol not supported", "Протокол не поддерживается"},
    {10044, "Socket type not supported", "Тип гнезда не поддерживается"},
    {10045, "Operation not supported", "Операция не поддерживается"},
    {10046, "Protocol family not supported", "Семейство протоколов не поддерживается"},
    {10047, "Address family not supported by protocol family", "Семейство адресов не поддерживается семейством протоколов"},
    {10048, "Address already in use", "Адрес уже используется"},
    {10049, "Cannot assign requested address", "Не могу назначить запрошенный адрес"},
    {10050, "Network is down", "Сеть отключена"},
    {10051, "Network is unreachable", "Сеть недоступна"},
    {10052, "Network dropped connection on reset", "Сеть разорвала соединение при сбросе"},
    {10053, "Software caused connection abort", "Программа вызвала разрыв соединения"},
    {10054, "Connection reset by peer", "Соединение сброшено удаленным компьютером"},
    {10055, "No buffer space available", "Нет места в буфере"},
    {10056, "Socket is already connected", "Гнездо уже подключено"},
    {10057, "Socket is not connected", "Гнездо не подключено"},
    {10058, "Cannot send after socket shutdown", "Передача невозможна после закрытия гнезда"},
    {10059, "Too many references; can't splice", "Слишком много ссылок"},
    {10060, "Connection timed out", "Время соединения истекло"},
    {10061, "Connection refused", "Соединение отвергнуто"},
    {10062, "Too many levels of symbolic links", "Слишком много уровней символических ссылок"},
    {10063, "File name too long", "Слишком длинное имя файла"},
    {10064, "Host is down", "Компьютер выключен"},
    {10065, "No route to host", "Нет пути к хосту"},
    {10066, "Directory not empty", "Папка не пуста"},
    {10067, "Too many processes", "Слишком много процессов"},
    {10068, "Too many users", "Слишком много пользователей"},
    {10069, "Disc quota exceeded", "Превышена дисковая квота"},
    {10070, "Stale NFS file handle", "Устаревший дескриптор файла NFS"},
    {10071, "Too many levels of remote in path", "Слишком много удаленных уровней в пути"},
    {10091, "Network subsystem is unavailable", "Сетевая подсистема недоступна"},
    {10092, "WINSOCK.DLL version out of range", "Неподходящая версия WINSOCK.DLL"},
    {10093, "Successful WSAStartup() not yet performed", "Не выполнен успешный вызов WSAStartup()"},
    {11001, "Host not found", "Компьютер не найден"},
    {11002, "Non-authoritative host not found", "Компьютер не найден (неавторитетный ответ)"},
    {11003, "This is a non-recoverable error", "Неисправимая ошибка"},
    {11004, "Valid name, no data record of requested type", "Имя верно, но нет записи запрошенного типа"},
    {0, nullptr, nullptr},
};

// Searched before the C library is asked, so a row here replaces the C library's text for that
// number and, unlike it, follows the requested language.
constexpr Row kSystemRows[] = {
    {67, "Network name not found", "Сетевой компьютер не найден"},
    {0, nullptr, nullptr},
};

const Row *TableRows(Table table)
{
    switch (table) {
    case Table::Library: return kLibraryRows;
    case Table::WinSock: return kWinSockRows;
    case Table::System: return kSystemRows;
    }
    // Reached only by a Table value outside the three enumerators.
    return kSystemRows;
}

// Gives the first line of the C library's text, or an empty string for a number it does not know.
// It takes no language, so a Russian request gets the same text as an English one.
QString SystemText(int32_t code)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    QString result = QString::fromLocal8Bit(text ? text : "");
    // Keeps only what stands before the first line break, so the message stays on one line.
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result.at(i) == QLatin1Char('\r') || result.at(i) == QLatin1Char('\n')) {
            result.truncate(i);
            break;
        }
    }
    // The C library names numbers it does not know; that is no text of ours.
    if (result.startsWith(QLatin1String("Unknown error")))
        return {};
    return result;
}

} // namespace

// The first matching row wins. The language is checked up front because the choice inside the loop
// treats everything but English as Russian.
QString FindMessage(Table table, int32_t code, int32_t language)
{
    if (language != English && language != Russian)
        return {};
    // The end test looks at english, not at code, so the closing row is never compared and code 0
    // finds nothing through it.
    for (const Row *row = TableRows(table); row->english; ++row) {
        if (row->code == code)
            return QString::fromUtf8(language == English ? row->english : row->russian);
    }
    return {};
}

// The ranges do not overlap, so one table is searched per code. The result is never empty:
// whatever finds no text ends in the fallback.
QString FormatError(int32_t code, int32_t language)
{
    QString text;
    // The library's codes are negative as int32_t, so the top bits are compared unsigned.
    // 0xE0000014 masks to 0xE0000000 and goes to the library table; so does -1 (0xFFFFFFFF), which
    // has no row there. 0x80004005 masks to 0x80000000 and falls through to the system branch.
    if ((static_cast<uint32_t>(code) & 0xE0000000u) == 0xE0000000u) {
        text = FindMessage(Table::Library, code, language);
    } else if (code >= 10000 && code < 12000) {
        text = FindMessage(Table::WinSock, code, language);
    } else {
        text = FindMessage(Table::System, code, language);
        // Zero and negative codes are not passed to the C library, so a plain 0 gets the fallback;
        // the code with the text "No error" is NoError.
        if (text.isEmpty() && code > 0)
            text = SystemText(code);
    }
    // An unsupported language lands here too: code 10060 with language 2 gives this text. A
    // positive system code may still have got the C library's text, which does not depend on the
    // language.
    if (text.isEmpty())
        text = QStringLiteral("Unknown system error");
    return text;
}

// The results are row numbers of kWinSockRows, so ECONNREFUSED becomes 10061, the value of
// ConnectionRefused. The mapping cannot be undone, as EPIPE and ECONNRESET share 10054. Converting
// twice does no harm: Linux errno values lie far below 10000, so a converted code passes through
// unchanged.
int32_t FromErrno(int err)
{
    switch (err) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    // On Linux EWOULDBLOCK is the same number, so a case of its own would be a duplicate label and
    // not compile.
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054; // writing to a peer that went away
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    // ENOENT, for instance, stays 2, and FormatError then takes its text from the C library.
    default: return err;
    }
}

} // namespace VIOErrors
