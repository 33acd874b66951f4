// tessivo-server: the document server and its admin commands.

#include "varchive.h"
#include "vcommandlinesecrets.h"
#include "vdocumentserver.h"
#include "vnamerequire.h"
#include "vpasswordprompt.h"
#include "vsamplearchive.h"
#include "vservererror.h"

#include "vkeyfingerprint.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>

namespace {

// Usage() prints this on stderr after a mistake, and main prints it on stdout for --help. The
// parser obeys the table of commands in main, not this text, so a new option has to be added in
// both places.
const char kUsage[] =
    "usage:\n"
    "  tessivo-server [serve] --data DIR [--port N] [--listen ADDRESS] [--pipe NAME] [--no-tcp]\n"
    "                 [--no-encryption] [--idle-timeout SECONDS] [--login-timeout SECONDS]\n"
    "                 [--reserve-mb N] [--quota-mb N] [--users-set-constants]\n"
    "                 [--smtp URL --smtp-from ADDRESS [--smtp-user NAME] [--smtp-password-file FILE]]\n"
    "  tessivo-server init --data DIR [--admin NAME] [--password-file FILE | --password PASSWORD]\n"
    "  tessivo-server sample --data DIR [--admin NAME] [--password-file FILE | --password PASSWORD]\n"
    "  tessivo-server user add --data DIR NAME [--full-name TEXT] [--admin]\n"
    "                 [--password-file FILE | --password PASSWORD]\n"
    "  tessivo-server user passwd --data DIR NAME [--password-file FILE | --password PASSWORD]\n"
    "  tessivo-server user list --data DIR\n"
    "  tessivo-server valuelist --data DIR NAME [VALUE...]   (shows the list, or sets it to the values)\n"
    "Each command takes the options shown with it and refuses others. A password not given is asked\n"
    "for (or read from standard input); --password-file FILE reads it from the first line of FILE.\n"
    "--password PASSWORD works too: it is hidden from the process list at once, but another local user\n"
    "may catch it before that, and the shell may keep it in its history.\n"
    "E-mail notices of messages go through the SMTP server --smtp (smtp://host:port, smtps://host:port)\n"
    "from the address --smtp-from; its password is the first line of --smtp-password-file FILE or the\n"
    "environment variable TESSIVO_SMTP_PASSWORD. Without --smtp the server refuses e-mail notices.\n";

// Returns the exit code, so that a command can end with return Fail(...). Code 1 stands for a
// command that was refused or failed after its command line had been parsed; a malformed command
// line ends with 2 through Usage().
int Fail(const QString &text)
{
    std::fprintf(stderr, "tessivo-server: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// The error line comes first and the usage follows; an empty error leaves just the usage. The text
// goes through "%s" so that a percent sign added to it is not taken as a format.
int Usage(const QString &error)
{
    if (!error.isEmpty())
        Fail(error);
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}

// A name refused by the archive's rules, in English.
QString NameError(const QString &name)
{
    return VNameRules::EnglishText(VNameRules::UserNameProblem(name), VNameRules::What::Name);
}

// The password of --password-file or --password, or asked for; empty with
// the reason in error when there is none the archive would take.
QString PasswordFrom(const QCommandLineParser &parser, const QString &prompt, QString &error)
{
    // A password file wins over --password, and the prompt is used only when neither is set. The
    // three sources meet in one check against the archive's password rules. The caller must pass
    // error in empty: the last line gives the password back only if it still is, and the caller
    // tells success by error, not by the returned string.
    QString password;
    if (parser.isSet(QStringLiteral("password-file"))) {
        const QString path = parser.value(QStringLiteral("password-file"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the password file %1").arg(path);
            return QString();
        }
        // The first line is the password; a line end after it is not part of it.
        QByteArray line = file.readLine(4096);
        // Both styles of line end are cut: "secret\r\n" loses the line feed, then the carriage
        // return, and leaves "secret". Spaces stay, as they may belong to the password.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        password = QString::fromUtf8(line);
    } else if (parser.isSet(QStringLiteral("password"))) {
        std::fprintf(stderr, "tessivo-server: warning: a password on the command line may be read by another "
                             "local user before the program hides it, and the shell may keep it in its history; "
                             "leave --password out to be asked, pipe it to standard input or use --password-file.\n");
        password = parser.value(QStringLiteral("password"));
    } else {
        password = VPasswordPrompt::Ask(prompt, true);
    }
    const VNameRules::Problem problem = VNameRules::PasswordProblem(password);
    if (problem == VNameRules::Problem::Empty)
        error = QStringLiteral("no password given");
    else if (problem != VNameRules::Problem::None)
        error = VNameRules::EnglishText(problem, VNameRules::What::Password);
    return error.isEmpty() ? password : QString();
}

int Init(const QCommandLineParser &parser, bool fillSample)
{
    // Serves both init and sample. The name and the folder are checked before the password is
    // asked for, so nobody types one for a command that is bound to be refused, and the archive is
    // created only after all the checks have passed.
    const QString data = parser.value(QStringLiteral("data"));
    const QString admin = parser.value(QStringLiteral("admin"));
    if (VNameRules::UserNameProblem(admin) != VNameRules::Problem::None)
        return Fail(QStringLiteral("bad administrator name \"%1\": %2").arg(admin, NameError(admin)));
    // An existing database stops both commands, so a second init does not touch an archive in use.
    // Only the database is looked for: a folder that exists without one passes this check.
    if (QFileInfo::exists(VArchive::DatabasePath(data)))
        return Fail(fillSample ? QStringLiteral("%1 already holds an archive; the sample needs a new data folder").arg(data)
                               : QStringLiteral("%1 already holds an archive").arg(data));
    QString error;
    const QString password = PasswordFrom(parser, QStringLiteral("Password of %1: ").arg(admin), error);
    if (!error.isEmpty())
        return Fail(error);
    // Must come before the filling, which works through an archive opened on the folder made here.
    // The sample's users get the administrator's password, so it is handed on to both fill steps.
    VArchive::Create(data, admin, password);
    if (fillSample) {
        VArchive archive(data);
        VSampleArchive::Fill(archive, password);
        VSampleArchive::FillOrders(archive, password);
        std::printf("Sample archive created in %s; users %s, ivanov, petrova, dispatcher, courier share the password "
                    "given.\n",
                    qPrintable(archive.DataFolder()), qPrintable(admin));
    } else {
        std::printf("Archive created in %s with administrator %s.\n", qPrintable(data), qPrintable(admin));
    }
    return 0;
}

int User(const QCommandLineParser &parser, const QString &action, const QString &name)
{
    // Opened for all three actions, before the name is looked at. Whatever is neither list nor add
    // is treated as passwd; this holds because the table in main lets only these three words
    // through.
    VArchive archive(parser.value(QStringLiteral("data")));
    // An administrator's line has a fourth field, "(administrator)", while other lines end after
    // the full name. A script that splits the output must expect three or four fields.
    if (action == QLatin1String("list")) {
        // One user a line, fields split by TAB: names hold no TAB or line feed.
        for (const VArchiveUser &user : archive.Users())
            std::printf("%d\t%s\t%s%s\n", user.id, qPrintable(user.name), qPrintable(user.fullName),
                        user.isAdmin ? "\t(administrator)" : "");
        return 0;
    }
    if (action == QLatin1String("add")) {
        if (VNameRules::UserNameProblem(name) != VNameRules::Problem::None)
            return Fail(QStringLiteral("bad user name \"%1\": %2").arg(name, NameError(name)));
        // Without --full-name this is an empty string, which passes the check below. TAB (0x09)
        // and line feed (0x0A) are under 0x20 and are refused because they would split a user's
        // line in the output of user list.
        const QString fullName = parser.value(QStringLiteral("full-name"));
        if (std::any_of(fullName.cbegin(), fullName.cend(), [](QChar c) { return c.unicode() < 0x20; }))
            return Fail(QStringLiteral("the full name holds control characters (TAB, line feed, ...)"));
        // A result of -1 means that the name is free. A group's name is refused as well as a
        // user's, and this is settled before a password is asked for.
        if (archive.FindSubject(name) != -1)
            return Fail(QStringLiteral("a user or group named %1 already exists").arg(name));
        QString error;
        const QString password = PasswordFrom(parser, QStringLiteral("Password of %1: ").arg(name), error);
        if (!error.isEmpty())
            return Fail(error);
        // For this command --admin is a flag, so isSet() is the whole answer; init and sample
        // declare the same name with a value and read it with value().
        const int32_t id = archive.AddUser(name, password, fullName, parser.isSet(QStringLiteral("admin")));
        std::printf("User %s added with id %d%s.\n", qPrintable(name), id,
                    parser.isSet(QStringLiteral("admin")) ? " as an administrator" : "");
        return 0;
    }
    // passwd
    if (!archive.FindUser(name))
        return Fail(QStringLiteral("no user named %1 in %2").arg(name, archive.DataFolder()));
    // The account has been looked up by now, so nobody is asked for a new password for a name that
    // does not exist.
    QString error;
    const QString password = PasswordFrom(parser, QStringLiteral("New password of %1: ").arg(name), error);
    if (!error.isEmpty())
        return Fail(error);
    archive.SetPassword(name, password);
    std::printf("Password of %s changed.\n", qPrintable(name));
    return 0;
}

int ValueList(const QCommandLineParser &parser, const QStringList &words)
{
    // The words are the list's name and then its new values. For valuelist Colors red green there
    // are 3 words, so Colors is set to the 2 values from index 1 on. With the name alone the list
    // is printed, so leaving out the values does not empty it.
    const QString name = words.value(0);
    VArchive archive(parser.value(QStringLiteral("data")));
    if (words.size() > 1) {
        archive.SetValueList(name, words.mid(1));
        std::printf("List %s set to %lld values.\n", qPrintable(name), static_cast<long long>(words.size() - 1));
        return 0;
    }
    for (const QString &value : archive.ValueList(name))
        std::printf("%s\n", qPrintable(value));
    return 0;
}

int Serve(const QCommandLineParser &parser)
{
    // Collects and checks the options, starts the server, then sleeps until a stop signal arrives.
    // The checks come before the server object is made, so a bad value ends the command without
    // anything having listened.
    VDocumentServer::Options options;
    options.dataFolder = parser.value(QStringLiteral("data"));
    options.listenAddress = parser.value(QStringLiteral("listen"));
    options.tcp = !parser.isSet(QStringLiteral("no-tcp"));
    options.pipeName = parser.value(QStringLiteral("pipe"));
    options.encryption = !parser.isSet(QStringLiteral("no-encryption"));
    bool ok = true;
    // The option has a default, so there is text to convert even without --port. A word that is no
    // number is caught through ok; 0 and 65535 are the ends of the accepted range.
    options.port = parser.value(QStringLiteral("port")).toInt(&ok);
    if (!ok || options.port < 0 || options.port > 65535)
        return Fail(QStringLiteral("bad port %1").arg(parser.value(QStringLiteral("port"))));
    // When the option is absent this reports success and leaves out alone, so the default set by
    // the caller stays. It gives false for text that is not a whole number and for a negative one.
    const auto number = [&](const char *name, int64_t &out) {
        if (!parser.isSet(QLatin1String(name)))
            return true;
        bool valid = false;
        out = parser.value(QLatin1String(name)).toLongLong(&valid);
        return valid && out >= 0;
    };
    // The policy's defaults are turned into the units of the options: 1800000 ms gives 1800 s, and
    // 2^30 bytes give 1024 MiB. The timeouts and the quota are converted back below even when no
    // option was given, so a default that is not a whole second or MiB would be rounded down.
    int64_t idle = options.policy.idleMs / 1000;
    int64_t login = options.policy.loginMs / 1000;
    int64_t reserveMb = options.policy.reserveBytes >> 20;
    int64_t quotaMb = options.policy.userQuotaBytes >> 20;
    // The chain stops at the first failure, so each range test sees a number that was read
    // properly. The longest timeout, a day of 86400 s, makes 86400000 ms and still fits the int it
    // is stored in.
    if (!number("idle-timeout", idle) || idle < 1 || idle > 24 * 3600 || !number("login-timeout", login) || login < 1
        || login > 24 * 3600 || !number("reserve-mb", reserveMb) || !number("quota-mb", quotaMb))
        return Fail(QStringLiteral("bad --idle-timeout, --login-timeout, --reserve-mb or --quota-mb"));
    options.policy.idleMs = static_cast<int>(idle * 1000);
    options.policy.loginMs = static_cast<int>(login * 1000);
    // A reserve given in megabytes is the whole reserve, without the share of the disk.
    if (parser.isSet(QStringLiteral("reserve-mb"))) {
        options.policy.reserveBytes = reserveMb << 20;
        // The larger of the two reserves counts, so the default 5 percent has to go: on a disk of
        // 1 TB it would keep about 50 GB free even with --reserve-mb 100.
        options.policy.reservePercent = 0;
    }
    options.policy.userQuotaBytes = quotaMb << 20;
    options.policy.usersSetConstants = parser.isSet(QStringLiteral("users-set-constants"));
    options.mail.server = parser.value(QStringLiteral("smtp")).trimmed();
    options.mail.from = parser.value(QStringLiteral("smtp-from")).trimmed();
    options.mail.user = parser.value(QStringLiteral("smtp-user"));
    // Both empty means no e-mail and both filled means e-mail; the two tests differ just when one
    // of the pair is missing.
    if (options.mail.server.isEmpty() != options.mail.from.isEmpty())
        return Fail(QStringLiteral("--smtp and --smtp-from go together"));
    if (!options.mail.server.isEmpty()) {
        // The address is printed and logged: a password in it would be too.
        const QUrl url(options.mail.server.contains(QLatin1String("://")) ? options.mail.server
                                                                          : QStringLiteral("smtp://") + options.mail.server,
                       QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("smtp") && url.scheme() != QLatin1String("smtps")) ||
            !url.userInfo().isEmpty() || !url.query().isEmpty())
            return Fail(QStringLiteral("bad --smtp: give smtp://host[:port] or smtps://host[:port], the login with "
                                       "--smtp-user and the password in --smtp-password-file or TESSIVO_SMTP_PASSWORD"));
        const QString &from = options.mail.from;
        if (!from.contains(QLatin1Char('@')) ||
            std::any_of(from.cbegin(), from.cend(), [](QChar c) {
                // The space is 0x20, so it is refused together with the control characters. With
                // the brackets and the comma this turns down a display name around the address and
                // two addresses in a row.
                return c.unicode() < 0x21 || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(',');
            }))
            return Fail(QStringLiteral("bad --smtp-from: give one address such as archive@example.ru"));
    }
    if (parser.isSet(QStringLiteral("smtp-password-file"))) {
        QFile file(parser.value(QStringLiteral("smtp-password-file")));
        if (!file.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        // Without a size limit the line keeps its end, which is removed here. The file replaces
        // the environment variable even if its first line is empty, because the variable is read
        // only when the option is absent.
        options.mail.password = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    } else {
        options.mail.password = qEnvironmentVariable("TESSIVO_SMTP_PASSWORD");
    }
    // Programs started later need not see it.
    qunsetenv("TESSIVO_SMTP_PASSWORD");
    VDocumentServer server(options);
    // The messages below ask the server for its folder, address, port and socket path, so they
    // have to come after this call to tell what it is really using.
    server.Start();
    std::printf("tessivo-server: serving %s", qPrintable(server.DataFolder()));
    if (options.tcp)
        std::printf(" on %s port %d", qPrintable(server.ListenAddress()), server.Port());
    if (!options.pipeName.isEmpty())
        std::printf(" and on the local socket %s", qPrintable(server.PipePath()));
    std::printf("\n");
    if (options.mail.IsSet())
        std::printf("tessivo-server: e-mail notices through %s\n", qPrintable(options.mail.server));
    if (options.encryption) {
        std::printf("tessivo-server: server key fingerprint %s\n", qPrintable(VKeyFingerprint(server.PublicKey())));
        // The whole public key, for whoever prepares a client's pin beforehand.
        std::printf("tessivo-server: server public key %s\n", server.PublicKey().toBase64().constData());
    }
    // Output to a file or a pipe is buffered in full, so without this the lines above could stay
    // unseen for as long as the server runs.
    std::fflush(stdout);
    // Ends on SIGINT/SIGTERM: wait for either, then stop the listeners.
    sigset_t stopSignals;
    // This set must match the one main blocked. A signal that is waited for here but not blocked
    // there would take its default action and end the process before Stop() is reached.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}


// One command of the program: its words, the options it knows, and how many
// further words (names, values) it takes.
struct Command
{
    // Compared with the start of the typed command line. At most two words work, because main
    // collects no more than two.
    QStringList words;
    QList<QCommandLineOption> options;
    // Both limits count what is left once the command's own words and the options are taken away.
    // With both at 0 any further word is refused.
    int minArguments = 0;
    int maxArguments = 0;
    // Used only in the message about too few words, so it may stay empty where minArguments is 0.
    QString arguments; // what the further words are, for the messages
};

// Picks the function by the first word, and for user hands on the second as the action. The last
// line takes whatever is left as valuelist, so a new row in main's table needs its own branch here
// or it would run as that command.
int Run(const QCommandLineParser &parser, const Command &command, const QStringList &arguments)
{
    const QString first = command.words.value(0);
    if (first == QLatin1String("serve"))
        return Serve(parser);
    if (first == QLatin1String("init"))
        return Init(parser, false);
    if (first == QLatin1String("sample"))
        return Init(parser, true);
    if (first == QLatin1String("user"))
        return User(parser, command.words.value(1), arguments.value(0));
    return ValueList(parser, arguments);
}

} // namespace

// Prepares the process, picks the command from the leading words, parses the line with that
// command's options alone, and runs it. The command has to be known before parsing because one
// option name can differ between commands: --admin takes a value for init and none for user add.
int main(int argc, char **argv)
{
    // Block the stop signals before any thread starts, so sigwait gets them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection that the client has closed then fails with EPIPE instead of ending
    // the whole server.
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever the server writes is for its own account alone.
    ::umask(077);

    QCoreApplication app(argc, argv);
    // The arguments are copied; the password leaves the process list now,
    // not when the command ends.
    const QStringList all = app.arguments();
    // Must follow the copy above, or the parser would be given the overwritten text.
    // "--password=abc" becomes "--password=xxx" in argv, and a value in the next argument is
    // overwritten too. "--password-file" is left alone, because the name must be followed by "="
    // or the end of the argument.
    VCommandLineSecrets::Hide(argc, argv, {QByteArrayLiteral("password")});
    // Not in any row of the table below: it is added to the parser of whichever command was
    // chosen, and all of them require it.
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("data folder"), QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port"), QStringLiteral("N"),
                                  QStringLiteral("60"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("address to listen on"),
                                    QStringLiteral("ADDRESS"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption pipe(QStringLiteral("pipe"), QStringLiteral("local socket name"), QStringLiteral("NAME"));
    const QCommandLineOption noTcp(QStringLiteral("no-tcp"), QStringLiteral("no TCP listener"));
    const QCommandLineOption noEncryption(QStringLiteral("no-encryption"), QStringLiteral("never agree to encryption"));
    // init names its administrator; user add makes the new user one.
    const QCommandLineOption adminName(QStringLiteral("admin"), QStringLiteral("administrator"), QStringLiteral("NAME"),
                                       QStringLiteral("admin"));
    const QCommandLineOption adminFlag(QStringLiteral("admin"), QStringLiteral("the user is an administrator"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("PASSWORD"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("file whose first line is the password"), QStringLiteral("FILE"));
    const QCommandLineOption fullName(QStringLiteral("full-name"), QStringLiteral("full name"), QStringLiteral("TEXT"));
    // This and the other numeric limits have no default here, unlike --port. Their defaults live
    // in VServerPolicy, and Serve overrides them only when the option is set.
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"), QStringLiteral("seconds a connection may stay idle"),
                                         QStringLiteral("SECONDS"));
    const QCommandLineOption loginTimeout(QStringLiteral("login-timeout"),
                                          QStringLiteral("seconds a new connection has to log in"), QStringLiteral("SECONDS"));
    const QCommandLineOption reserveMb(QStringLiteral("reserve-mb"), QStringLiteral("free disk space uploads leave, in MiB"),
                                       QStringLiteral("N"));
    const QCommandLineOption quotaMb(QStringLiteral("quota-mb"),
                                     QStringLiteral("content one user may own, in MiB (0: no limit)"), QStringLiteral("N"));
    const QCommandLineOption usersSetConstants(QStringLiteral("users-set-constants"),
                                               QStringLiteral("let every user set server constants"));
    const QCommandLineOption smtp(QStringLiteral("smtp"), QStringLiteral("SMTP server of e-mail notices"),
                                  QStringLiteral("URL"));
    const QCommandLineOption smtpFrom(QStringLiteral("smtp-from"), QStringLiteral("sender address of e-mail notices"),
                                      QStringLiteral("ADDRESS"));
    const QCommandLineOption smtpUser(QStringLiteral("smtp-user"), QStringLiteral("login on the SMTP server"),
                                      QStringLiteral("NAME"));
    const QCommandLineOption smtpPasswordFile(QStringLiteral("smtp-password-file"),
                                              QStringLiteral("file whose first line is the SMTP password"),
                                              QStringLiteral("FILE"));

    // An option missing from a command's row is unknown to its parser, so user list --admin ends
    // with the usage. A row must therefore hold whatever options its function reads: the four
    // commands that call PasswordFrom all list password and passwordFile.
    const QList<Command> commands = {
        {{QStringLiteral("serve")},
         {port, listen, pipe, noTcp, noEncryption, idleTimeout, loginTimeout, reserveMb, quotaMb, usersSetConstants, smtp,
          smtpFrom, smtpUser, smtpPasswordFile},
         0, 0, {}},
        {{QStringLiteral("init")}, {adminName, password, passwordFile}, 0, 0, {}},
        {{QStringLiteral("sample")}, {adminName, password, passwordFile}, 0, 0, {}},
        {{QStringLiteral("user"), QStringLiteral("add")}, {adminFlag, password, passwordFile, fullName}, 1, 1,
         QStringLiteral("a user name")},
        {{QStringLiteral("user"), QStringLiteral("passwd")}, {password, passwordFile}, 1, 1, QStringLiteral("a user name")},
        {{QStringLiteral("user"), QStringLiteral("list")}, {}, 0, 0, {}},
        {{QStringLiteral("valuelist")}, {}, 1, INT_MAX, QStringLiteral("a list name")},
    };

    // The command's words come first; without any the server serves.
    QStringList words;
    // Stops at the first option. "user add --data DIR anna" gives user and add, "valuelist Colors
    // --data DIR" gives valuelist and Colors, and "--data DIR" gives nothing, which means serve.
    for (qsizetype i = 1; i < all.size() && i <= 2 && !all[i].startsWith(QLatin1Char('-')); ++i)
        words.append(all[i]);
    // Looked for among all the arguments and before the command is chosen, so help is also given
    // after an unknown command or without --data. Being asked for, it goes to stdout with exit
    // code 0.
    for (const QString &word : all.mid(1)) {
        if (word == QLatin1String("--help") || word == QLatin1String("-help") || word == QLatin1String("-h")) {
            std::printf("%s", kUsage);
            return 0;
        }
    }
    const Command *command = nullptr;
    // The typed words are cut to the candidate's length first, so valuelist Colors matches the row
    // valuelist. A lone user stays one word and matches none of the two-word rows.
    for (const Command &candidate : commands) {
        if (words.isEmpty() ? candidate.words.first() == QLatin1String("serve")
                            : words.mid(0, candidate.words.size()) == candidate.words) {
            command = &candidate;
            break;
        }
    }
    if (!command) {
        // A first word of user reaches this point only with its second word missing or unknown,
        // and the two cases get different messages.
        if (words.value(0) == QLatin1String("user"))
            return Usage(words.size() < 2 ? QStringLiteral("user needs add, passwd or list")
                                          : QStringLiteral("unknown user command %1").arg(words[1]));
        return Usage(QStringLiteral("unknown command %1").arg(words.value(0)));
    }
    const QString name = command->words.join(QLatin1Char(' '));

    QCommandLineParser parser;
    // Reads -data DIR as --data DIR and not as a bundle of one-letter options. Hide() accepts one
    // dash or two in the same way, so both spellings of the password option are covered.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(data);
    for (const QCommandLineOption &option : command->options)
        parser.addOption(option);
    // Unlike process(), parse() returns on an error and does not end the program, which lets main
    // print its own usage and return 2.
    if (!parser.parse(all))
        return Usage(QStringLiteral("%1: %2").arg(name, parser.errorText()));
    // The command's own words are positional too and lead the list, so for user add anna they are
    // cut off and anna remains. When serve was only implied there is nothing to cut, and a stray
    // word is refused below.
    QStringList arguments = parser.positionalArguments();
    if (!words.isEmpty())
        arguments = arguments.mid(command->words.size());
    if (!parser.isSet(data))
        return Usage(QStringLiteral("%1: --data is required (the folder of the archive)").arg(name));
    if (arguments.size() < command->minArguments)
        return Usage(QStringLiteral("%1: %2 is needed").arg(name, command->arguments));
    // The message names the first word too many: user add with anna and boris allows 1, so index
    // 1, boris, is reported.
    if (arguments.size() > command->maxArguments)
        return Usage(QStringLiteral("%1: unexpected argument %2").arg(name, arguments.value(command->maxArguments)));
    try {
        return Run(parser, *command, arguments);
    } catch (const VServerError &error) {
        // VServerError does not derive from std::exception, so without a handler of its own it
        // would pass the one below and terminate the program.
        return Fail(error.EnglishText());
    } catch (const std::exception &error) {
        return Fail(QString::fromLocal8Bit(error.what()));
    }
}
