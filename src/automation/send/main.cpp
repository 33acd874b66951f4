// tessivo-send: sends one text command to the running client of this user
// and prints its answer.
//
//   tessivo-send COMMAND...          the words are joined by blanks
//   tessivo-send --ready             prints 1 when the client takes commands now, else 0
//   tessivo-send --refresh FOLDER    asks for a refresh of the folder's views (-1: all)
//   tessivo-send --help              prints how to use it
//
// Exit status: 0 for an answer, 1 for an answer that begins with "Error.",
// 2 when no client answers (none running, switched off, or it ended
// without answering).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *kService = "org.tessivo.Client";
constexpr const char *kPath = "/org/tessivo/Client";
constexpr const char *kInterface = "org.tessivo.Client.Commands";

void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

const char kUsage[] = "Использование: tessivo-send КОМАНДА | --ready | --refresh ИД_ПАПКИ | --help";

int Usage()
{
    Print(stderr, QString::fromUtf8(kUsage));
    return 2;
}

int Help()
{
    Print(stdout, QString::fromUtf8(kUsage) + QStringLiteral("\n"
        "Передает одну команду клиенту Tessivo этого пользователя и печатает его ответ.\n"
        "\n"
        "  КОМАНДА              команда с аргументами, например 'GetFolderName(12)';\n"
        "                       слова командной строки соединяются пробелами\n"
        "                       (команду, начинающуюся с '-', предваряет '--')\n"
        "  --ready              1, если клиент сейчас принимает команды, иначе 0\n"
        "  --refresh ИД_ПАПКИ   обновить окна папки (-1: все папки)\n"
        "  --help               эта справка\n"
        "\n"
        "Код завершения: 0 - ответ получен, 1 - ответ начинается с \"Error.\",\n"
        "2 - клиент не ответил (не запущен, прием команд выключен) или параметры неверны."));
    return 0;
}

int Run(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return Usage();

    QString method = QStringLiteral("Execute");
    QVariantList values;
    if (arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        return arguments.size() == 1 ? Help() : Usage();
    } else if (arguments.first() == QLatin1String("--ready")) {
        if (arguments.size() != 1)
            return Usage();
        method = QStringLiteral("IsReadyForCommand");
    } else if (arguments.first() == QLatin1String("--refresh")) {
        bool ok = false;
        const int folder = arguments.size() == 2 ? arguments.at(1).toInt(&ok) : 0;
        if (!ok)
            return Usage();
        method = QStringLiteral("AddToRefresh");
        values << folder;
    } else if (arguments.first().startsWith(QLatin1Char('-')) && arguments.first() != QLatin1String("--")) {
        // No command begins with a dash: an option this program does not
        // know is not sent to the client as a command.
        Print(stderr, QStringLiteral("Неизвестный параметр: %1").arg(arguments.first()));
        return Usage();
    } else {
        if (arguments.first() == QLatin1String("--"))
            arguments.removeFirst();
        values << arguments.join(QLatin1Char(' '));
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Print(stderr, QStringLiteral("Нет сеансовой шины D-Bus: %1").arg(bus.lastError().message()));
        return 2;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), method);
    call.setArguments(values);
    // A command may wait for the user (a dialog it opened): no time limit.
    const QDBusMessage reply = bus.call(call, QDBus::Block, INT_MAX);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Print(stderr, QStringLiteral("Клиент Tessivo не ответил: %1").arg(reply.errorMessage()));
        return 2;
    }
    if (method == QLatin1String("IsReadyForCommand")) {
        const bool ready = !reply.arguments().isEmpty() && reply.arguments().first().toBool();
        Print(stdout, ready ? QStringLiteral("1") : QStringLiteral("0"));
        return 0;
    }
    if (method == QLatin1String("AddToRefresh"))
        return 0;
    const QString answer = reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
    Print(stdout, answer);
    return answer.startsWith(QLatin1String("Error.")) ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const int status = Run(argc, argv);
    // The answer is printed: the sender ends here, without waiting for Qt's
    // bus thread to wind down at exit (it can still hold its objects when
    // the process's last exit handlers run, which a leak checker then
    // reports as lost and turns into a failed exit status).
    std::fflush(nullptr);
    std::_Exit(status);
}
