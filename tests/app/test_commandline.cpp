// The start parameters, the hand-over message, the password sources, the
// password generators, the column presets and Forward.ini.

#include "qstringprinter.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "vcolumnpresets.h"
#include "vcommandlineinfo.h"
#include "vconnectionprofile.h"
#include "vinifile.h"
#include "vloginsupport.h"
#include "vrandomgenerator.h"
#include "vregkey.h"
#include "vstringtable.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSet>

#include <cstdio>

namespace {

// Tokens are the arguments alone, without the program name.
VCommandLineInfo Parsed(const QStringList &tokens)
{
    VCommandLineInfo info;
    info.Parse(tokens);
    return info;
}

} // namespace

TEST(CommandLine, ParsesTokensIntoNamedValues)
{
    // Options are expected as an ordered list of name and value pairs. A flag with no value keeps
    // an empty string, and a plain token with no flag waiting for it gets an empty name.
    struct Case
    {
        QStringList tokens;
        VCommandLineOptions expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"/Profile", "/home/u/p.ini", "-Password", "secret"},
         {{"Profile", "/home/u/p.ini"}, {"Password", "secret"}}},
        // Both flags first: the first plain token fills the latest flag still
        // without a value, the second the one before it.
        {{"/Profile", "/Password", "secret", "/home/u/p.ini"},
         {{"Profile", "/home/u/p.ini"}, {"Password", "secret"}}},
        {{"plain"}, {{"", "plain"}}},
        {{"/MIN", "/Command", "Открыть=[1]"}, {{"MIN", ""}, {"Command", "Открыть=[1]"}}},
        // An absolute path is a value, a single word after "/" a flag.
        {{"/Script", "/tmp/a.ads", "/Unknown"}, {{"Script", "/tmp/a.ads"}, {"Unknown", ""}}},
        {{"/Profile", "p.ini", "/Password", "-"}, {{"Profile", "p.ini"}, {"Password", "-"}}},
        {{"/?"}, {{"?", ""}}},
    };
    for (const Case &c : cases) {
        // Names the failing command line, as the expectation below is shared by all cases.
        SCOPED_TRACE(c.tokens.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Parsed(c.tokens).Options(), c.expected);
    }
}

TEST(CommandLine, NamesCompareWithoutCaseAndMaxWinsOverMin)
{
    VCommandLineInfo info = Parsed({"/min", "-connection", "Second"});
    EXPECT_TRUE(info.HasOption("MIN"));
    QString value;
    // The leading slash or dash is not part of the stored name.
    ASSERT_TRUE(info.GetOption("CONNECTION", &value));
    EXPECT_EQ(value, "Second");
    EXPECT_EQ(info.StartState(), 2);
    // Max is given first here, so the result 3 shows that precedence does not depend on order.
    EXPECT_EQ(Parsed({"/Max", "/Min"}).StartState(), 3);
    EXPECT_EQ(Parsed({}).StartState(), 0);

    EXPECT_TRUE(info.HasKnownOption());
    EXPECT_FALSE(Parsed({"plain"}).HasKnownOption());
    EXPECT_FALSE(Parsed({"/Unknown"}).HasKnownOption());
    // One recognised option is enough, even beside an unknown one.
    EXPECT_TRUE(Parsed({"/Unknown", "/options"}).HasKnownOption());

    EXPECT_TRUE(info.RemoveOption("Min"));
    EXPECT_FALSE(info.HasOption("MIN"));
    // A second removal finds nothing and reports it.
    EXPECT_FALSE(info.RemoveOption("MIN"));
}

TEST(CommandLine, UsageTextNamesEveryOptionItDocuments)
{
    const QString usage = VCommandLineInfo::UsageText();
    EXPECT_TRUE(usage.startsWith("Параметры командной строки:\n\n/Profile filename"));
    for (const char *line : {"/Password password - пароль (только с /Profile)", "/Options - Настройка параметров работы",
                              "/IgnorePrevInstance", "/Min - запустить в свернутом состоянии", "/? - данный текст"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(line))) << line;
    // Adding or dropping an option changes this number, which is a reminder to check the usage
    // text as well.
    EXPECT_EQ(VCommandLineInfo::KnownOptions().size(), 10);
}

TEST(HandOver, CarriesOptionsInCountedStringsWithoutThePassword)
{
    // The lengths are chosen for the encoding: 300 does not fit the one-byte length, and 70000
    // does not fit a 16-bit one.
    const QString longValue(300, QChar(u'ж'));
    const QString hugeValue(70000, QLatin1Char('x'));
    VCommandLineInfo info;
    // Four options go in, but the password is left out entirely, name and value, so the count
    // written below is 3.
    info.SetOptions({{"Script", "/tmp/a.ads"}, {"Password", "tajna-123"}, {"Command", longValue}, {"", hugeValue}});
    const QByteArray bytes = info.Serialize();

    EXPECT_FALSE(bytes.contains("tajna-123"));
    EXPECT_FALSE(bytes.contains("Password"));
    // count 3, then "Script" with a one-byte length.
    EXPECT_EQ(bytes.left(5), QByteArray("\x03\x00\x00\x00\x06", 5));
    // A 300-character value: 0xFF and a 16-bit length, Windows-1251 bytes.
    const qsizetype at = bytes.indexOf(QByteArray("Command", 7)) + 7;
    // 300 is 0x012C, stored low byte first as 2C 01. The length counts Windows-1251 bytes, one for
    // each letter.
    EXPECT_EQ(bytes.mid(at, 3), QByteArray("\xFF\x2C\x01", 3));
    // The text begins after the three prefix bytes; 0xE6 is ж in Windows-1251.
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(at + 3)), 0xE6);

    VCommandLineOptions read;
    // Bigger than a running copy accepts.
    EXPECT_FALSE(VCommandLineInfo::Deserialize(bytes, &read));

    // The same long value without the huge one is accepted, so it was the total size that failed
    // above. Empty values survive the trip too.
    info.SetOptions({{"Script", "/tmp/a.ads"}, {"Command", longValue}, {"MIN", ""}});
    ASSERT_TRUE(VCommandLineInfo::Deserialize(info.Serialize(), &read));
    EXPECT_EQ(read, info.Options());
    // Four zero bytes are a count of 0, which is a valid message with no options.
    ASSERT_TRUE(VCommandLineInfo::Deserialize(QByteArray(4, '\0'), &read));
    EXPECT_TRUE(read.isEmpty());
}

TEST(HandOver, RelativeScriptPathsTravelAbsoluteAgainstTheCallersFolder)
{
    VCommandLineInfo info;
    // Script appears in two spellings and once without a value, and the Command value merely looks
    // like a script name. Only non-empty Script values may be rewritten.
    info.Parse({QStringLiteral("-script"), QStringLiteral("батч/../ночной скрипт.ads"), QStringLiteral("/Command"),
                QStringLiteral("MESSAGE=a.ads"), QStringLiteral("/Script"), QStringLiteral("/tmp//b/./c.ads"),
                QStringLiteral("/Script")});
    // Must run before Serialize, because the running copy may have a different current folder.
    // "батч/.." cancels out, leaving the file directly in the given folder; doubled slashes and
    // "." are removed as well, and the empty value stays empty.
    info.MakeScriptPathsAbsolute(QStringLiteral("/home/ivanov/сканы"));
    const VCommandLineOptions expected{{"script", QStringLiteral("/home/ivanov/сканы/ночной скрипт.ads")},
                                       {"Command", "MESSAGE=a.ads"},
                                       {"Script", "/tmp/b/c.ads"},
                                       {"Script", ""}};
    EXPECT_EQ(info.Options(), expected);
    // What the running copy receives is the absolute path.
    VCommandLineOptions read;
    ASSERT_TRUE(VCommandLineInfo::Deserialize(info.Serialize(), &read));
    EXPECT_EQ(read, expected);
}

TEST(HandOver, RefusesDamagedMessagesAndKeepsTheOptions)
{
    VCommandLineInfo info;
    info.SetOptions({{"Command", "a=b"}});
    const QByteArray good = info.Serialize();
    // The first four cases cut or extend a valid message: nothing at all, part of the count, a
    // missing last byte and a surplus one. Unread bytes at the end are therefore an error too.
    const QByteArray cases[] = {
        QByteArray(),
        good.left(3),
        good.left(good.size() - 1),
        good + QByteArray("x"),
        QByteArray("\xFF\xFF\xFF\xFF", 4),                 // negative count
        QByteArray("\x00\x10\x00\x00", 4),                 // more options than allowed
        QByteArray("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\x7F", 10), // 32-bit length past the end
    };
    const VCommandLineOptions kept = {{"Keep", "me"}};
    for (const QByteArray &bytes : cases) {
        // Filled afresh for each case, so that a failed read which cleared or partly filled the
        // list would show.
        VCommandLineOptions options = kept;
        EXPECT_FALSE(VCommandLineInfo::Deserialize(bytes, &options)) << bytes.toHex().constData();
        EXPECT_EQ(options, kept);
    }
}

TEST(HandOver, PasswordComesFromStandardInputOrTheEnvironment)
{
    {
        // A single dash as the password asks for it to be read from the given stream.
        VCommandLineInfo info = Parsed({"/Profile", "p.ini", "/Password", "-"});
        std::FILE *input = std::tmpfile();
        // Only the first line is the password, without its line break; the rest is ignored.
        std::fputs("из-потока\nrest\n", input);
        // Writing left the position at the end, where reading would find nothing.
        std::rewind(input);
        EXPECT_TRUE(ResolveCommandLinePassword(info, input));
        std::fclose(input);
        QString password;
        ASSERT_TRUE(info.GetOption("Password", &password));
        EXPECT_EQ(password, "из-потока");
    }
    {
        VCommandLineInfo info = Parsed({"/Profile", "p.ini", "/Password", "-"});
        std::FILE *input = std::tmpfile();
        EXPECT_FALSE(ResolveCommandLinePassword(info, input));
        std::fclose(input);
        // When the stream is empty the option is removed, so that the dash itself is not used as a
        // password.
        EXPECT_FALSE(info.HasOption("Password"));
    }
    {
        qputenv("TESSIVO_PASSWORD", "from-env");
        // No password option is given, which is the case where the environment is consulted.
        VCommandLineInfo info = Parsed({"/Profile", "p.ini"});
        EXPECT_TRUE(ResolveCommandLinePassword(info));
        QString password;
        ASSERT_TRUE(info.GetOption("Password", &password));
        EXPECT_EQ(password, "from-env");
        // Programs started later do not inherit it.
        EXPECT_FALSE(qEnvironmentVariableIsSet("TESSIVO_PASSWORD"));
        // A password resolved from the environment is kept out of the hand-over message just like
        // a typed one.
        EXPECT_FALSE(info.Serialize().contains("from-env"));
    }
    {
        // Set again because the block above consumed the variable. A password on the command line
        // takes precedence over it.
        qputenv("TESSIVO_PASSWORD", "from-env");
        VCommandLineInfo info = Parsed({"/Profile", "p.ini", "/Password", "given"});
        EXPECT_TRUE(ResolveCommandLinePassword(info));
        QString password;
        info.GetOption("Password", &password);
        EXPECT_EQ(password, "given");
    }
}

TEST(RandomStrings, RanmarIsReproducibleAndStaysInRange)
{
    // The two objects are built differently on purpose: after Init with equal seeds the
    // constructor argument must not influence the sequence.
    VRandomGenerator a;
    VRandomGenerator b(8);
    a.Init(1802, 9373);
    b.Init(1802, 9373);
    for (int i = 0; i < 1000; ++i) {
        const float u = a.Uniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        // Exact comparison is right here, since both run the same arithmetic on the same state.
        ASSERT_EQ(u, b.Uniform());
    }
    // Both generators have made 1000 draws and are still in step, so the strings must match.
    EXPECT_EQ(GetRandomString(a, 8), GetRandomString(b, 8));
    VRandomGenerator c;
    c.Init(1802, 9374);
    EXPECT_NE(GetRandomString(a, 16), GetRandomString(c, 16));
}

TEST(RandomStrings, PasswordsUseEveryCharacterFromBangToBrace)
{
    QSet<QChar> seen;
    // 2000 passwords of 8 characters are 16000 draws over 93 characters, about 172 for each, so
    // one that never appears points to a wrong range and not to bad luck.
    for (int i = 0; i < 2000; ++i) {
        const QString password = GetRandomPassword();
        ASSERT_EQ(password.size(), 8);
        for (QChar ch : password) {
            ASSERT_GE(ch.unicode(), u'!');
            ASSERT_LE(ch.unicode(), u'}');
            seen.insert(ch);
        }
    }
    // From '!' (33) to '}' (125) inclusive there are 125 - 33 + 1 = 93 characters.
    EXPECT_EQ(seen.size(), 93);
    EXPECT_NE(GetRandomPassword(), GetRandomPassword());
}

TEST(ColumnPresets, SixLayoutsOfTheDocumentListsFiftyThreeColumns)
{
    const QList<VColumnPreset> presets = DefaultColumnPresets();
    ASSERT_EQ(presets.size(), 6);
    const QStringList names = {"Внутренние", "Входящие", "Входящие 2", "Исходящие", "Орг.-распорядительный",
                               "Проводник"};
    // Number of visible columns in each preset; it appears in the head of the layout and again as
    // the number of indexes at its end.
    const QList<int> shown = {14, 14, 12, 13, 8, 7};
    for (int p = 0; p < 6; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(presets[p].name, names[p]);
        // Walk the layout as the report control reads it.
        QString rest = presets[p].layout;
        const QString head = QStringLiteral("(53,%1)").arg(shown[p]);
        ASSERT_TRUE(rest.startsWith(head));
        qsizetype at = head.size();
        // Reads one number. On entry at must be on the space before it, and on return it is on the
        // space after it, so calls can follow one another.
        const auto number = [&] {
            EXPECT_EQ(rest.at(at), QLatin1Char(' '));
            const qsizetype end = rest.indexOf(QLatin1Char(' '), at + 1);
            const int value = rest.mid(at + 1, end - at - 1).toInt();
            at = end;
            return value;
        };
        ASSERT_EQ(kPresetColumnCount, 53);
        // A column is a positive number, the title's length and the title. Titles may contain
        // spaces, such as "Дата возврата" with length 13, so they have to be skipped by length and
        // not by searching for the next space.
        for (int c = 0; c < kPresetColumnCount; ++c) {
            EXPECT_GT(number(), 0);
            const int length = number();
            ASSERT_GT(length, 0);
            if (c == 14)
                EXPECT_EQ(rest.mid(at + 1, length), QStringLiteral("Распознавание"));
            // Steps over the space and the title. For " 8 Важность 17" at goes from the space
            // after 8 to the space before 17.
            at += 1 + length;
        }
        // What follows the 53rd column is the list of visible column indexes, counted from 0.
        rest = rest.mid(at);
        const QStringList indexes = rest.trimmed().split(QLatin1Char(' '));
        EXPECT_EQ(indexes.size(), shown[p]);
        EXPECT_FALSE(indexes.contains(QStringLiteral("14"))) << "no preset shows the recognition column";
    }
    EXPECT_TRUE(presets[0].layout.startsWith("(53,14) 14 8 Важность 17 9 Составной"));
    EXPECT_TRUE(presets[0].layout.endsWith(" 0 1 2 3 5 6 7 8 9 10 49 48 50 13"));
    EXPECT_TRUE(presets[0].layout.contains(" 60 6 Размер 200 13 Распознавание 80 6 Создан "));
    EXPECT_TRUE(presets[1].layout.contains(" 139 9 Исх. дата "));
    EXPECT_TRUE(presets[5].layout.contains(" 70 13 Дата возврата "));
    EXPECT_TRUE(presets[5].layout.endsWith(" 5 8 13 12 9 6 15"));
}

TEST(ColumnPresets, WrittenAgainAtEveryStart)
{
    const QString key = QStringLiteral("Software\\Orvant\\Tessivo ver 2\\Client\\Работа");
    ASSERT_TRUE(WriteDefaultColumnPresets(key));
    VRegKey section;
    // Opened after the first write, which has created the subkey for the views.
    ASSERT_EQ(section.Open(VRegistry::CurrentUser, key + "\\ClientStandardView", VRegistry::KeyAllAccess),
              VRegistry::Success);
    // The user deletes one view and changes another.
    VRegistry::DeleteValue(section.Handle(), "Входящие");
    VRegistry::SetString(section.Handle(), "Проводник", "(1,1) 10 1 x 0");
    // The second write must bring back the deleted view and overwrite the changed one, so edits
    // stored under a preset's name do not last beyond the next start.
    ASSERT_TRUE(WriteDefaultColumnPresets(key));
    for (const VColumnPreset &preset : DefaultColumnPresets()) {
        QString value;
        ASSERT_EQ(VRegistry::QueryString(section.Handle(), preset.name, &value), VRegistry::Success);
        EXPECT_EQ(value, preset.layout);
    }
}

TEST(ForwardIni, ReplacesTheServerOfTheProfileKindOnly)
{
    // The section is the server to be replaced, and the key tells which kind of connection the new
    // name is for. "old-host" has both keys, so a mix-up of kinds would give the wrong name.
    const QString ini = TestEnv::MakeDir("install") + "/Forward.ini";
    VProfile::WriteString(ini, "old-host", "IPServer", "new-host");
    VProfile::WriteString(ini, "old-host", "PipeServer", "pipe-host");
    VProfile::WriteString(ini, "pipes", "PipeServer", ".");

    struct Case
    {
        int32_t type;
        QString server;
        bool changed;
        QString expected;
    };
    const Case cases[] = {
        {VConnectionProfile::SocketConnection, "old-host", true, "new-host"},
        {VConnectionProfile::SocketConnection, "OLD-HOST", true, "new-host"}, // sections ignore case
        {VConnectionProfile::SocketConnection, "other", false, "other"},
        {VConnectionProfile::PipeConnection, "pipes", true, "."},
        {VConnectionProfile::PipeConnection, "old-host", true, "pipe-host"},
    };
    for (const Case &c : cases) {
        VConnectionProfile profile;
        profile.ConnectType = c.type;
        (c.type == VConnectionProfile::PipeConnection ? profile.PipeServer : profile.SocketServer) = c.server;
        EXPECT_EQ(ApplyForwardIni(profile, ini), c.changed) << c.server.toStdString();
        EXPECT_EQ(c.type == VConnectionProfile::PipeConnection ? profile.PipeServer : profile.SocketServer, c.expected);
    }
    // A path to a file that does not exist is no error: the call returns false and the server
    // stays.
    VConnectionProfile untouched;
    untouched.ConnectType = VConnectionProfile::SocketConnection;
    untouched.SocketServer = "old-host";
    EXPECT_FALSE(ApplyForwardIni(untouched, TestEnv::MakeDir("none") + "/Forward.ini"));
    EXPECT_EQ(untouched.SocketServer, "old-host");

    // Without the program's folder there is no Forward.ini to read: the user
    // is told, and the profile keeps its server.
    InstallStringTable();
    // Created only now, so the count below covers just the call with the empty path.
    ScriptedAnswerer answers;
    EXPECT_FALSE(ApplyForwardIni(untouched, QString()));
    EXPECT_EQ(untouched.SocketServer, "old-host");
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Ошибка при обработке forward.ini"));
    // The low four bits of the style select the buttons; masking them ignores any icon bits.
    EXPECT_EQ(answers.Questions().first().style & 0xF, VMB::Ok);
}

// The territory matters as well as the language: US English is shown as LAT, while British English
// gives an empty text, as German does.
TEST(KeyboardLayout, IndicatorNamesRussianAndLatinOnly)
{
    EXPECT_EQ(LayoutIndicatorText(QLocale(QLocale::Russian, QLocale::Russia)), "Рус");
    EXPECT_EQ(LayoutIndicatorText(QLocale(QLocale::English, QLocale::UnitedStates)), "LAT");
    EXPECT_EQ(LayoutIndicatorText(QLocale(QLocale::German, QLocale::Germany)), "");
    EXPECT_EQ(LayoutIndicatorText(QLocale(QLocale::English, QLocale::UnitedKingdom)), "");
}
