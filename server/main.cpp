// tessivo-server: the document server and its admin commands.

#include "varchive.h"
#include "vdocumentserver.h"
#include "vpasswordprompt.h"
#include "vsamplearchive.h"
#include "vservererror.h"

#include "vkeyfingerprint.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <exception>

namespace {

// Printed to stderr for help and for command lines main cannot use. Serve stands in brackets
// because main falls back to it when no command is given. The options themselves are registered in
// main, so a new one has to be added in both places.
const char kUsage[] =
    "usage:\n"
    "  tessivo-server [serve] --data DIR [--port N] [--listen ADDRESS] [--pipe NAME] [--no-tcp]\n"
    "                 [--no-encryption]\n"
    "  tessivo-server init --data DIR [--admin NAME] [--password PASSWORD]\n"
    "  tessivo-server sample --data DIR [--admin NAME] [--password PASSWORD]\n"
    "  tessivo-server user add --data DIR NAME [--full-name TEXT] [--admin] [--password PASSWORD]\n"
    "  tessivo-server user passwd --data DIR NAME [--password PASSWORD]\n"
    "  tessivo-server user list --data DIR\n"
    "  tessivo-server valuelist --data DIR NAME [VALUE...]   (shows the list, or sets it to the values)\n"
    "  serve also takes --idle-timeout SECONDS, --reserve-mb N, --quota-mb N and --users-set-constants.\n"
    "A password is asked for (or read from standard input); --password-file FILE reads it from the\n"
    "first line of FILE. --password PASSWORD works too, but other local users can read it.\n";

// Callers return the result directly, which makes 1 the exit status of a refused or failed
// command. Main answers 2 instead when it prints the usage text for a bad command line.
int Fail(const QString &text)
{
    // The byte array from toLocal8Bit lives until the end of the whole call, so the pointer stays
    // valid while fprintf reads it.
    std::fprintf(stderr, "tessivo-server: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// The sources are tried in a fixed order: file, option, prompt. With both options given the file
// wins and the warning is not printed. The result may be empty, for example from an empty file, so
// callers test for that before they create or change an account.
QString PasswordFrom(const QCommandLineParser &parser, const QString &prompt)
{
    if (parser.isSet(QStringLiteral("password-file"))) {
        const QString path = parser.value(QStringLiteral("password-file"));
        QFile file(path);
        // Throwing keeps an unreadable file apart from an empty password, which callers report as
        // "no password given". Main catches the exception and exits with 1.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("cannot read the password file %1").arg(path).toStdString());
        // The first line is the password; a line end after it is not part of it.
        QByteArray line = file.readLine(4096);
        // A loop, because a line may end in two characters: "secret\r\n" loses the \n, then the
        // \r, and "secret" remains. Spaces are kept as part of the password.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    if (parser.isSet(QStringLiteral("password"))) {
        std::fprintf(stderr, "tessivo-server: warning: a password on the command line can be read by every local "
                             "user while the command runs; leave --password out to be asked, pipe it to standard "
                             "input or use --password-file.\n");
        return parser.value(QStringLiteral("password"));
    }
    return VPasswordPrompt::Ask(prompt, true);
}

// Serves both init and sample; fillSample selects the second.
int Init(const QCommandLineParser &parser, bool fillSample)
{
    const QString data = parser.value(QStringLiteral("data"));
    const QString admin = parser.value(QStringLiteral("admin"));
    // Looked up before the password is asked for, so nobody types one for a sample that is then
    // refused. Plain init does not stop here; an existing archive is left to VArchive::Create.
    const bool exists = QFileInfo::exists(VArchive::DatabasePath(data));
    if (fillSample && exists)
        return Fail(QStringLiteral("%1 already holds an archive; the sample needs a new data folder").arg(data));
    const QString password = PasswordFrom(parser, QStringLiteral("Password of %1: ").arg(admin));
    if (password.isEmpty())
        return Fail(QStringLiteral("no password given"));
    VArchive::Create(data, admin, password);
    if (fillSample) {
        // The archive can be opened only after Create has made it. Fill gets the same password
        // because the sample users share it.
        VArchive archive(data);
        VSampleArchive::Fill(archive, password);
        std::printf("Sample archive created in %s; users %s, ivanov, petrova share the password given.\n",
                    qPrintable(archive.DataFolder()), qPrintable(admin));
    } else {
        std::printf("Archive created in %s with administrator %s.\n", qPrintable(data), qPrintable(admin));
    }
    return 0;
}

// The words are the positional arguments: "user passwd anna" gives the action "passwd" and the
// name "anna". QStringList::value returns an empty string past the end, so a missing word reaches
// the checks below instead of reading out of range.
int User(const QCommandLineParser &parser, const QStringList &words)
{
    VArchive archive(parser.value(QStringLiteral("data")));
    const QString action = words.value(1);
    if (action == QLatin1String("list")) {
        // Handled before the name check because a list needs no name. Fields are separated by
        // tabs, and administrators get a fourth one.
        for (const VArchiveUser &user : archive.Users())
            std::printf("%d\t%s\t%s%s\n", user.id, qPrintable(user.name), qPrintable(user.fullName),
                        user.isAdmin ? "\t(administrator)" : "");
        return 0;
    }
    const QString name = words.value(2);
    if (name.isEmpty())
        return Fail(QStringLiteral("a user name is needed"));
    if (action == QLatin1String("add")) {
        const QString password = PasswordFrom(parser, QStringLiteral("Password of %1: ").arg(name));
        if (password.isEmpty())
            return Fail(QStringLiteral("no password given"));
        const int32_t id = archive.AddUser(name, password, parser.value(QStringLiteral("full-name")),
                                           parser.isSet(QStringLiteral("admin")));
        std::printf("User %s added with id %d.\n", qPrintable(name), id);
        return 0;
    }
    if (action == QLatin1String("passwd")) {
        const QString password = PasswordFrom(parser, QStringLiteral("New password of %1: ").arg(name));
        if (password.isEmpty())
            return Fail(QStringLiteral("no password given"));
        // An exception from the archive goes straight to main, so the success message appears only
        // once the call has returned.
        archive.SetPassword(name, password);
        std::printf("Password of %s changed.\n", qPrintable(name));
        return 0;
    }
    return Fail(QStringLiteral("unknown user command %1").arg(action));
}

int ValueList(const QCommandLineParser &parser, const QStringList &words)
{
    const QString name = words.value(1);
    if (name.isEmpty())
        return Fail(QStringLiteral("a list name is needed"));
    VArchive archive(parser.value(QStringLiteral("data")));
    // "valuelist Colours red green" has four words: mid(2) passes on red and green, and the count
    // printed is 4 - 2 = 2. With the name alone there are two words and the list is shown, so this
    // command cannot set a list to no values.
    if (words.size() > 2) {
        archive.SetValueList(name, words.mid(2));
        std::printf("List %s set to %lld values.\n", qPrintable(name), static_cast<long long>(words.size() - 2));
        return 0;
    }
    for (const QString &value : archive.ValueList(name))
        std::printf("%s\n", qPrintable(value));
    return 0;
}

// Runs the server in the foreground until a stop signal. The numbers are checked before the server
// object exists, so a bad one is refused before the archive or a port is opened.
int Serve(const QCommandLineParser &parser)
{
    VDocumentServer::Options options;
    options.dataFolder = parser.value(QStringLiteral("data"));
    options.listenAddress = parser.value(QStringLiteral("listen"));
    options.tcp = !parser.isSet(QStringLiteral("no-tcp"));
    options.pipeName = parser.value(QStringLiteral("pipe"));
    options.encryption = !parser.isSet(QStringLiteral("no-encryption"));
    bool ok = true;
    // Main registers 60 as the default, so there is text to convert even without the option. Port
    // 0 is accepted and means any free port, which is why the message below prints server.Port()
    // and not this value.
    options.port = parser.value(QStringLiteral("port")).toInt(&ok);
    if (!ok || options.port < 0 || options.port > 65535)
        return Fail(QStringLiteral("bad port %1").arg(parser.value(QStringLiteral("port"))));
    // An option that was not given counts as valid and leaves out untouched, which keeps the
    // policy's default. A given one must be a whole number of at least 0.
    const auto number = [&](const char *name, int64_t &out) {
        if (!parser.isSet(QLatin1String(name)))
            return true;
        bool valid = false;
        out = parser.value(QLatin1String(name)).toLongLong(&valid);
        return valid && out >= 0;
    };
    // The policy counts milliseconds and bytes, the options seconds and MiB; a shift by 20 divides
    // by 1048576. Defaults make the round trip too and lose any remainder: 1500 ms would become 1
    // s and return as 1000 ms.
    int64_t idle = options.policy.idleMs / 1000;
    int64_t reserveMb = options.policy.reserveBytes >> 20;
    int64_t quotaMb = options.policy.userQuotaBytes >> 20;
    // The upper limit of one day is 86400 s, or 86400000 ms, which fits the cast to int below.
    if (!number("idle-timeout", idle) || idle < 1 || idle > 24 * 3600 || !number("reserve-mb", reserveMb)
        || !number("quota-mb", quotaMb))
        return Fail(QStringLiteral("bad --idle-timeout, --reserve-mb or --quota-mb"));
    options.policy.idleMs = static_cast<int>(idle * 1000);
    options.policy.reserveBytes = reserveMb << 20;
    options.policy.userQuotaBytes = quotaMb << 20;
    options.policy.usersSetConstants = parser.isSet(QStringLiteral("users-set-constants"));
    VDocumentServer server(options);
    // If this throws, the server's destructor calls Stop on the way out to main's handler.
    server.Start();
    std::printf("tessivo-server: serving %s", qPrintable(server.DataFolder()));
    if (options.tcp)
        std::printf(" on %s port %d", qPrintable(server.ListenAddress()), server.Port());
    if (!options.pipeName.isEmpty())
        std::printf(" and on the local socket %s", qPrintable(server.PipePath()));
    std::printf("\n");
    // The key pair is loaded during Start, so the fingerprint cannot be printed earlier.
    if (options.encryption)
        std::printf("tessivo-server: server key fingerprint %s\n", qPrintable(VKeyFingerprint(server.PublicKey())));
    // Output to a pipe or file is buffered and the process now blocks, so without the flush a
    // supervisor would not see these lines until the server ended.
    std::fflush(stdout);
    // Ends on SIGINT/SIGTERM: wait for either, then stop the listeners.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    int received = 0;
    // Relies on main having blocked both signals. One that arrived during Start stays pending and
    // makes this return at once.
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Block the stop stopSignals before any thread starts, so sigwait gets them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with an error on that connection
    // instead of killing the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever the server writes is for its own account alone.
    ::umask(077);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // Makes -data DIR mean the same as --data DIR; otherwise Qt would read it as the separate
    // short options d, a, t and a.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({QStringLiteral("data"), QStringLiteral("data folder"), QStringLiteral("DIR")});
    // With a default, value() returns "60" while isSet() stays false; Serve relies on the first.
    parser.addOption({QStringLiteral("port"), QStringLiteral("TCP port"), QStringLiteral("N"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("listen"), QStringLiteral("address to listen on"), QStringLiteral("ADDRESS"),
                      QStringLiteral("0.0.0.0")});
    parser.addOption({QStringLiteral("pipe"), QStringLiteral("local socket name"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("no-tcp"), QStringLiteral("no TCP listener")});
    parser.addOption({QStringLiteral("no-encryption"), QStringLiteral("never agree to encryption")});
    parser.addOption({QStringLiteral("admin"), QStringLiteral("administrator"), QStringLiteral("NAME"),
                      QStringLiteral("admin")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("PASSWORD")});
    parser.addOption({QStringLiteral("password-file"), QStringLiteral("file whose first line is the password"),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("idle-timeout"), QStringLiteral("seconds a connection may stay idle"),
                      QStringLiteral("SECONDS")});
    parser.addOption({QStringLiteral("reserve-mb"), QStringLiteral("free disk space uploads leave, in MiB"),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("quota-mb"), QStringLiteral("content one user may own, in MiB (0: no limit)"),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("users-set-constants"), QStringLiteral("let every user set server constants")});
    parser.addOption({QStringLiteral("full-name"), QStringLiteral("full name"), QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("help"), QStringLiteral("this text")});
    // Unlike process(), parse() returns on an error, which leaves the messages and exit codes to
    // this block. Help exits with 0 even when another option was wrong.
    if (!parser.parse(app.arguments()) || parser.isSet(QStringLiteral("help"))) {
        if (!parser.errorText().isEmpty())
            Fail(parser.errorText());
        std::fprintf(stderr, "%s", kUsage);
        return parser.isSet(QStringLiteral("help")) ? 0 : 2;
    }
    const QStringList words = parser.positionalArguments();
    // "tessivo-server --data DIR" alone therefore starts the server.
    const QString command = words.value(0, QStringLiteral("serve"));
    // Checked once for all commands, which read the folder without testing for it again.
    if (!parser.isSet(QStringLiteral("data"))) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    try {
        if (command == QLatin1String("serve"))
            return Serve(parser);
        if (command == QLatin1String("init"))
            return Init(parser, false);
        if (command == QLatin1String("sample"))
            return Init(parser, true);
        if (command == QLatin1String("user"))
            return User(parser, words);
        if (command == QLatin1String("valuelist"))
            return ValueList(parser, words);
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    } catch (const VServerError &error) {
        return Fail(error.Text());
    } catch (const std::exception &error) {
        return Fail(QString::fromLocal8Bit(error.what()));
    }
}
