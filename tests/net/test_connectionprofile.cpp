/*
 * Checks how connection profiles are read from and written to the [Profiles] section of an ini
 * file, where each key ends in the number of its profile. Tests write the file directly, drop the
 * cache of VProfile and load, so that what is checked comes from the disk. Covered are defaults
 * and range rules, the end of the numbered list, renumbering on saving, and the pipe path derived
 * from server and name. The password stands apart: it is neither stored nor touched by loading.
 */
#include "vconnectionprofile.h"

#include "testenv.h"
#include "vinifile.h"

#include <gtest/gtest.h>

namespace {

class ProfilesTest : public ::testing::Test
{
protected:
    void SetUp() override { m_file = TestEnv::MakeDir(QStringLiteral("profiles")) + QStringLiteral("/Profiles.ini"); }

    void Write(const QString &text)
    {
        ASSERT_TRUE(TestEnv::WriteFile(m_file, text.toUtf8()));
        // The file was changed behind the back of VProfile, and all tests use the same file name,
        // so a cached copy could otherwise answer for the new text.
        VProfile::DropCache();
    }

    QString m_file;
};

TEST_F(ProfilesTest, AbsentKeysTakeDefaultsAndStoredValuesFollowTheRangeRules)
{
    struct Case
    {
        const char *line;
        // A pointer to member lets one table check several integer fields.
        int32_t VConnectionProfile::*field;
        int32_t expected;
    };
    // Ports outside 1 to 65535 fall back to 60. Reading stops at the first character that is no
    // digit, so 8080abc gives 8080, while 0x50 gives 0, which is out of range and becomes 60. A
    // parser that knew the prefixes would return 80 for both 0x50 and 0b1010000. In the same way
    // 010 is 10 and not octal 8.
    const Case cases[] = {
        {"SocketPort0=0", &VConnectionProfile::SocketPort, 60},
        {"SocketPort0=70000", &VConnectionProfile::SocketPort, 60},
        {"SocketPort0=-5", &VConnectionProfile::SocketPort, 60},
        {"SocketPort0=65535", &VConnectionProfile::SocketPort, 65535},
        {"SocketPort0=8080abc", &VConnectionProfile::SocketPort, 8080},
        // Decimal digits after at most one minus sign, nothing else.
        {"SocketPort0=0x50", &VConnectionProfile::SocketPort, 60},
        {"SocketPort0=0b1010000", &VConnectionProfile::SocketPort, 60},
        {"SocketPort0=+80", &VConnectionProfile::SocketPort, 60},
        {"Language0=--2", &VConnectionProfile::Language, 0},
        {"Language0=-2", &VConnectionProfile::Language, -2},
        {"Language0=010", &VConnectionProfile::Language, 10},
        {"ConnectType0=2", &VConnectionProfile::ConnectType, -1},
        {"ConnectType0=-1", &VConnectionProfile::ConnectType, -1},
        {"ConnectType0=1", &VConnectionProfile::ConnectType, 1},
        {"ConnectType0=tcp", &VConnectionProfile::ConnectType, 0},
        {"Compressed0=5", &VConnectionProfile::Compressed, 0},
        {"Compressed0=1", &VConnectionProfile::Compressed, 1},
        {"EncryptionEnabled0=5", &VConnectionProfile::EncryptionEnabled, 1},
        {"EncryptionEnabled0=0", &VConnectionProfile::EncryptionEnabled, 0},
        {"Language0=7", &VConnectionProfile::Language, 7},
        {"Language0=0", &VConnectionProfile::Language, 0},
    };
    for (const Case &c : cases) {
        // The name line is required: without Profile0 nothing would be loaded.
        Write(QStringLiteral("[Profiles]\nProfile0=Main\n") + QLatin1String(c.line) + QLatin1Char('\n'));
        VConnectionProfile profile;
        ASSERT_TRUE(LoadProfile(m_file, profile, 0)) << c.line;
        // Fields treat bad values differently. ConnectType turns 2 into -1, but text without
        // digits reads as 0. Compressed and EncryptionEnabled turn 5 into their defaults, 0 and 1.
        // Language has no such limit and keeps -2 and 7.
        EXPECT_EQ(profile.*c.field, c.expected) << c.line;
    }

    Write(QStringLiteral("[Profiles]\nProfile0=Main\n"));
    VConnectionProfile profile;
    profile.Password = QStringLiteral("secret");
    ASSERT_TRUE(LoadProfile(m_file, profile, 0));
    EXPECT_EQ(profile.ProfileName, QStringLiteral("Main"));
    EXPECT_EQ(profile.PipeServer, QStringLiteral("."));
    EXPECT_EQ(profile.PipeName, QStringLiteral("Tessivo"));
    EXPECT_EQ(profile.SocketServer, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(profile.SocketPort, 60);
    EXPECT_EQ(profile.ConnectType, 0);
    // An absent Language gives 1, whereas one that is present but unreadable, such as --2 above,
    // gives 0.
    EXPECT_EQ(profile.Language, 1);
    EXPECT_EQ(profile.Compressed, 0);
    EXPECT_EQ(profile.EncryptionEnabled, 1);
    // Loading also builds this path from PipeServer and PipeName.
    EXPECT_EQ(profile.PipePath, QStringLiteral("\\\\.\\pipe\\Tessivo"));
    EXPECT_EQ(profile.Password, QStringLiteral("secret")) << "loading leaves the password alone";
}

TEST_F(ProfilesTest, LoadingStopsAtTheFirstMissingOrEmptyName)
{
    // A gap ends the list, so Profile2 stays hidden when Profile1 is missing, and an empty name
    // counts as a gap. Key names match in any case, but the section must be the right one.
    const struct
    {
        const char *text;
        int32_t count;
    } cases[] = {
        {"[Profiles]\nProfile0=A\nProfile2=C\n", 1},
        {"[Profiles]\nProfile0=\nProfile1=B\n", 0},
        {"[Profiles]\nprofile0=A\nPROFILE1=B\nProfile2=C\n", 3},
        {"[Other]\nProfile0=A\n", 0},
        {"", 0},
    };
    for (const auto &c : cases) {
        Write(QString::fromUtf8(c.text));
        VConnectionProfileArray profiles;
        EXPECT_EQ(LoadProfiles(m_file, profiles), c.count) << c.text;
    }
    VConnectionProfileArray none;
    EXPECT_EQ(LoadProfiles(m_file + QStringLiteral(".missing"), none), 0);

    VConnectionProfile kept;
    kept.UserName = QStringLiteral("kept");
    // The file is empty at this point. A failed load must leave the caller's profile as it was.
    EXPECT_FALSE(LoadProfile(m_file, kept, 5));
    EXPECT_EQ(kept.UserName, QStringLiteral("kept"));
}

TEST_F(ProfilesTest, LongValuesAreCutAt255Characters)
{
    Write(QStringLiteral("[Profiles]\nProfile0=P\nUserName0=") + QString(300, QLatin1Char('u')) + QLatin1Char('\n'));
    VConnectionProfile profile;
    // An overlong value is shortened without making the load fail.
    ASSERT_TRUE(LoadProfile(m_file, profile, 0));
    EXPECT_EQ(profile.UserName.size(), 255);
}

TEST_F(ProfilesTest, SavingDropsDeletedProfilesRenumbersAndReadsBackInAFreshRun)
{
    // The old section sits between two others to show that saving replaces its whole content,
    // Profile7 included, and keeps its neighbours.
    Write(QStringLiteral("[Before]\nx=1\n[Profiles]\nProfile7=Old\n[After]\ny=2\n"));
    VConnectionProfileArray profiles(3);
    profiles[0].ProfileName = QStringLiteral("Главный");
    profiles[0].UserName = QStringLiteral("Иванов");
    profiles[0].Password = QStringLiteral("never stored");
    profiles[0].SocketServer = QStringLiteral("archive.example");
    profiles[0].SocketPort = 5005;
    profiles[0].ConnectType = 1;
    profiles[0].WorkDir = QStringLiteral("/home/user/work");
    profiles[0].Language = 2;
    profiles[0].Compressed = 1;
    profiles[0].EncryptionEnabled = 0;
    profiles[0].PrevNTLoginUserName = QStringLiteral("DOMAIN\\user");
    // An empty name marks the profile as deleted; its other fields are then ignored.
    profiles[1].ProfileName.clear(); // deleted
    profiles[1].UserName = QStringLiteral("gone");
    profiles[2].ProfileName = QStringLiteral("Second");
    profiles[2].PipeServer = QStringLiteral("\\\\.");
    profiles[2].PipeName = QStringLiteral("Other");
    profiles[2].ConnectType = 5; // saved as it stands, corrected on loading
    ASSERT_TRUE(SaveProfiles(m_file, profiles));

    VProfile::DropCache();
    VIniFile ini(m_file);
    ASSERT_TRUE(ini.Load());
    // Two saved profiles with 12 keys each. Empty values are written too, otherwise the count
    // would be lower.
    EXPECT_EQ(ini.Keys(QStringLiteral("Profiles")).size(), 24);
    EXPECT_FALSE(ini.HasKey(QStringLiteral("Profiles"), QStringLiteral("Profile7")));
    EXPECT_FALSE(ini.HasKey(QStringLiteral("Profiles"), QStringLiteral("Profile2")));
    EXPECT_FALSE(ini.HasKey(QStringLiteral("Profiles"), QStringLiteral("Password0")));
    // The third array element moved up to number 1 because the deleted one takes no number.
    EXPECT_EQ(ini.Value(QStringLiteral("Profiles"), QStringLiteral("Profile1")), QStringLiteral("Second"));
    EXPECT_EQ(ini.Value(QStringLiteral("Profiles"), QStringLiteral("ConnectType1")), QStringLiteral("5"));
    EXPECT_EQ(ini.Value(QStringLiteral("Profiles"), QStringLiteral("UserName1")), QString(QLatin1String("")));
    EXPECT_EQ(ini.Value(QStringLiteral("Before"), QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(ini.Value(QStringLiteral("After"), QStringLiteral("y")), QStringLiteral("2"));
    // Searches the raw bytes, so the password would be found under any key name.
    EXPECT_FALSE(TestEnv::ReadFile(m_file).contains("never stored"));

    VConnectionProfileArray loaded;
    ASSERT_EQ(LoadProfiles(m_file, loaded), 2);
    const VConnectionProfile &first = loaded[0];
    EXPECT_EQ(first.ProfileName, profiles[0].ProfileName);
    EXPECT_EQ(first.UserName, profiles[0].UserName);
    EXPECT_EQ(first.Password, QString());
    EXPECT_EQ(first.SocketServer, profiles[0].SocketServer);
    EXPECT_EQ(first.SocketPort, 5005);
    EXPECT_EQ(first.ConnectType, 1);
    EXPECT_EQ(first.WorkDir, profiles[0].WorkDir);
    EXPECT_EQ(first.Language, 2);
    EXPECT_EQ(first.Compressed, 1);
    EXPECT_EQ(first.EncryptionEnabled, 0);
    EXPECT_EQ(first.PrevNTLoginUserName, profiles[0].PrevNTLoginUserName);
    EXPECT_EQ(first.PipeServer, QStringLiteral("."));
    EXPECT_EQ(loaded[1].ProfileName, QStringLiteral("Second"));
    // The file holds 5, as checked above; the range rule is applied on loading, so saving and
    // loading do not give back the same value here.
    EXPECT_EQ(loaded[1].ConnectType, -1);
    EXPECT_EQ(loaded[1].PipeServer, QStringLiteral("\\\\."));
    // The stored server already starts with two backslashes. They are taken out before the path
    // adds its own, so they do not appear twice.
    EXPECT_EQ(loaded[1].PipePath, QStringLiteral("\\\\.\\pipe\\Other"));
}

TEST_F(ProfilesTest, SaveProfileWritesUnderTheCounterAndSkipsUnnamed)
{
    Write(QStringLiteral("[Profiles]\nProfile0=Old\nUserName0=old\nProfile1=Kept\n"));
    VConnectionProfile unnamed;
    VConnectionProfile named;
    named.ProfileName = QStringLiteral("New");
    named.PrevNTLoginUserName = QStringLiteral("winuser");
    // In and out: the number to write under, moved on by one when a profile is written. An unnamed
    // profile counts as success but uses up no number.
    int32_t counter = 0;
    EXPECT_TRUE(SaveProfile(m_file, unnamed, counter));
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(SaveProfile(m_file, named, counter));
    EXPECT_EQ(counter, 1);
    VConnectionProfileArray loaded;
    // Unlike SaveProfiles, this writes into the existing section, so Profile1 survives and is
    // still found. The old UserName0 is overwritten with an empty value.
    ASSERT_EQ(LoadProfiles(m_file, loaded), 2);
    EXPECT_EQ(loaded[0].ProfileName, QStringLiteral("New"));
    EXPECT_EQ(loaded[0].UserName, QString());
    EXPECT_EQ(loaded[0].PrevNTLoginUserName, QStringLiteral("winuser"));
    EXPECT_EQ(loaded[1].ProfileName, QStringLiteral("Kept"));
}

TEST(ConnectionProfile, PipePathTakesSlashesOutOfServerAndName)
{
    const struct
    {
        const char *server;
        const char *name;
        const char *path;
    } cases[] = {
        {".", "Tessivo", "\\\\.\\pipe\\Tessivo"},
        {"\\\\HOST", "Arch/ive", "\\\\HOST\\pipe\\Archive"},
        {"//a\\b/", "\\x\\", "\\\\ab\\pipe\\x"},
        {"", "", "\\\\\\pipe\\"},
    };
    for (const auto &c : cases) {
        VConnectionProfile profile;
        profile.PipeServer = QString::fromLatin1(c.server);
        profile.PipeName = QString::fromLatin1(c.name);
        profile.BuildPipePath();
        EXPECT_EQ(profile.PipePath, QString::fromLatin1(c.path)) << c.server << " " << c.name;
        // The cleaning works on the path alone; the typed server text must stay unchanged.
        EXPECT_EQ(profile.PipeServer, QString::fromLatin1(c.server)) << "left as typed";
    }
}

} // namespace
