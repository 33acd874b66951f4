/*
 * Checks how client settings find their folders, load from a profile's Client.ini and
 * OpenHistory.dat, and get written back. A test usually seeds files under a work folder, logs in
 * through ReadWorkDirectory and then SetProfileFolder, and compares both the fields and the bytes
 * or keys on disk. Logging in already loads and saves, so many expectations about the files hold
 * without an explicit Save. The destructor saves too, which is why scopes and the lifetime of each
 * settings object matter here. VProfile keeps file contents cached across objects in the process,
 * so the cache is dropped wherever stale contents could hide what is really on disk.
 */
#include "vclientsettings.h"

#include "recordinganswerer.h"
#include "testenv.h"
#include "vinifile.h"
#include "vprocessexit.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtEndian>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

// Every stored key of a fresh profile, with its default, in the order a
// fresh Client.ini must hold them.
const char *const kFreshClientIni = R"([Main]
EnableSetColumns=1
StartCount=0
TurnOnFirstStartOnNextRun=0
NewVersion=0
WindowPosX=-1
WindowPosY=-1
WindowWidth=-1
WindowHeight=-1
WindowMaximized=0
SplitterV_First=0
SplitterH_First=0
OnDblClick=0
UpdateOnExit=0
CheckInOnExit=0
CommentOverpatching=1
ShowExtension=0
DateFormatMode=0
DateFormatDateThenTimeMode=0
DateFormatShowTime=1
DateFormatShowSeconds=0
DateFormatShowDayOfWeek=1
DateFormatShowToday=1
BandingStep=2
BandingStepEnable=1
ShowGrid=1
ColorBanding=14347479
SaveExpandedTree=1
VerticalSplit=0
CreateBakOnRemove=0
DeleteFileOnReturnDocToServer=0
MessageHistoryOrder=0
EnableVMessageLog=0
EnableAutomationLog=0
LastUsedFolder=0
AutoDisplayOnLineUserMessage=1
SearchMaxCount=50
SearchMaxTextFragmentLen=255
SearchMaxTextFragmentLines=3
GotoHomeDirAtLogin=0
ConfirmDelete=1
SavePosition=1
UseCRC=0
ShowTemplateFolder=0
ShowCheckedDocsOnExit=1
DigestCount=10
NewVersionOnUpdate=0
ScanStrategy=-1
explorerVersionOnPreviousRun=0
autoDownloadDerovEvoDocOnSelection=1
Show3dEye_TextFilesIn_RichEditView=1
Show3dEye_RtfFilesIn_RichEditView=1
CheckInDocumentOnLeaveSelection=0
AskForCheckOutOnSelectDocument=1
SplitTypeWith3dEye=0
Show3dEyeOnNextStart=1
Show3dEye_IE_OnNextStart=1
Show3dEye_OfficeFilesIn_IE=0
Show3dEye_PDFFilesIn_IE=1
Show3dEye_GIFFilesIn_IE=1
Show3dEye_JPEGFilesIn_IE=1
Show3dEye_BMP_OnNextStart=1
Show3dEye_PCX_OnNextStart=1
Show3dEye_FORM_OnNextStart=0
DontOpenTextFilesInSeparateApplications=1
DerovEvo_Font_Height=180
DerovEvo_Auto_Recording_quonEnabled=1
DerovEvo_WordWrap=1
DerovEvo_formatAfterPaste=0
UseBackground=1
ConfirmOnEdit=1
EventsLocalFileChanged=0
EventsLocalFileClosed=0
EventsLocalFileChangedMode=1
EventsLocalFileClosedMode=1
dont_show_inactive_users=0
dont_show_inactive_users_for_rights=0
dateIntervalTasks=0
ShowAdminViewsForAdmin=1
ControllerFromUser=0
EditAfterAdd=1
ShowAllOnNotcontrolledTasks=0
AcceptAllRevisionsBeforeCompareVersions=0
ShowExcelOnStartExportToExcelForHalvex=0
LastUsedDoc=0
LastUsedDocSelStart=0
LastUsedDocSelEnd=0
AutoUpdateDocList=0
SendEMailFlags=4
DerovEvo_Font_Name=Courier New
PrevDocTemplate=
PrevExploredPath=
PrevSaveAsPath=
PrevExportFolderPath=
TWAINSourseProductName=
SplitterV0=220
SplitterH0=220
SplitterPaneType0=-1
SplitterV1=220
SplitterH1=220
SplitterPaneType1=-1
SplitterV2=220
SplitterH2=220
SplitterPaneType2=-1
SplitterV3=220
SplitterH3=220
SplitterPaneType3=-1
SplitterV4=220
SplitterH4=220
SplitterPaneType4=-1
[SearchWindow]
SearchActiveTab=0
SearchWindowPosX=-1
SearchWindowPosY=-1
SearchWindowWidth=-1
SearchWindowHeight=-1
[LogWindow]
LogWindowPosX=-1
LogWindowPosY=-1
LogWindowWidth=-1
LogWindowHeight=-1
LogPeriod=10
LogDetailLevel=2
LogOperation=0
[ViewExt]
ViewExt_HtmlView=
ViewExt_RichView=
ViewExt_DibView=
ViewExt_PCXView=
)";

// The file's sections and keys in file order, without blank lines and comments.
QStringList Entries(const QString &path)
{
    // Trimming also removes the carriage return of a Windows line end, so the comparison does not
    // depend on the line ends. A space at the end of a value is lost as well, so this cannot be
    // used to check one.
    QStringList entries;
    const QString text = QString::fromUtf8(TestEnv::ReadFile(path));
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith(u';'))
            entries.append(line);
    }
    return entries;
}

// Builds the 8 bytes of one OpenHistory.dat entry: the handle in bytes 0 to 3 and the time in
// bytes 4 to 7, both signed and little-endian whatever the host. Handle 10 with time 111 gives 0A
// 00 00 00 6F 00 00 00.
QByteArray HistoryRecord(int32_t handle, int32_t time)
{
    QByteArray record(8, '\0');
    qToLittleEndian<int32_t>(handle, record.data());
    qToLittleEndian<int32_t>(time, record.data() + 4);
    return record;
}

class ClientSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path comes without a trailing separator; ProfileFile and the path expectations add
        // their own.
        m_work = TestEnv::MakeDir(QStringLiteral("work"));
        // The cache outlives a single test, and the tests reuse the same user name, so entries
        // left by the test before must not answer for this one's files.
        VProfile::DropCache();
    }

    // A profile folder below the work folder, as the login sets it.
    void Login(VClientSettings &settings, const QString &user = QStringLiteral("ivanov"))
    {
        // The work folder has to be known first, because mode 0 places the profile folder below
        // it. A failing ASSERT here leaves only this helper: the calling test runs on with
        // settings that are not loaded.
        ASSERT_TRUE(settings.ReadWorkDirectory(m_work));
        ASSERT_TRUE(settings.SetProfileFolder(user, 0, true));
    }

    // Only joins strings, so it can name a file before the login has created the folder. It must
    // give the same path as SetProfileFolder does in mode 0.
    QString ProfileFile(const QString &name, const QString &user = QStringLiteral("ivanov")) const
    {
        return m_work + u'/' + user + u'/' + name;
    }

    QString m_work;
};

TEST_F(ClientSettingsTest, FreshProfileGetsEveryKeyWithItsDefaultInWriteOrder)
{
    VClientSettings settings;
    Login(settings);

    // Compares whole lists, so a missing, extra or moved key fails, as does a section that should
    // not be there. SkipEmptyParts drops the empty piece after the last line break of the expected
    // text.
    EXPECT_EQ(Entries(ProfileFile(QStringLiteral("Client.ini"))),
              QString::fromUtf8(kFreshClientIni).split(u'\n', Qt::SkipEmptyParts));
    // The flag goes with the stored start count: 0 here gives 1, while the counts 3 and 5 in later
    // tests give 0.
    EXPECT_EQ(settings.m_firstStart, 1);
    // CacheSize is not among the keys written above; its default exists only in memory until
    // SaveCacheSize stores it.
    EXPECT_EQ(settings.m_CacheSize, 15000000);
    // Nothing opened yet: an empty history file, and no scan masks section.
    EXPECT_TRUE(QFile::exists(ProfileFile(QStringLiteral("OpenHistory.dat"))));
    EXPECT_EQ(QFileInfo(ProfileFile(QStringLiteral("OpenHistory.dat"))).size(), 0);
}

TEST_F(ClientSettingsTest, ValuesRoundTripThroughClientIni)
{
    {
        // The inner scope ends before anything is read back, so the values reach the disk through
        // the destructor alone.
        VClientSettings settings;
        Login(settings);
        settings.m_StartCount = 3;
        settings.m_WindowPosX = 120;
        // Stored as a decimal number like the default colour: 0x00FFEEDD is 16772829 in the file.
        // A hexadecimal form would not be read back, since numbers are parsed as decimal digits.
        settings.m_ColorBanding = 0x00FFEEDD;
        settings.m_DateFormatMode = 1;
        settings.m_ScanStrategy = 2;
        settings.m_SearchWindowHeight = 480;
        settings.m_LogOperation = 7;
        settings.m_AutoUpdateDocList = 1;
        settings.m_DerovEvo_Font_Name = QStringLiteral("DejaVu Sans Mono");
        settings.m_PrevExploredPath = QStringLiteral("/home/ivanov/Документы");
        settings.m_ViewExt_PCXView = QStringLiteral("pcx;dcx");
        settings.m_SplitterV[0] = 300;
        // Index 4 is the last of the five splitter slots, and the negative value shows that the
        // sign survives.
        settings.m_SplitterH[4] = -5;
        settings.m_SplitterPaneType[2] = 3;
        // Cyrillic letters, a space and angle brackets must all pass through the ini text
        // unchanged, and the order of the masks must be kept.
        settings.m_scanMasks = QStringList{QStringLiteral("Скан <дата>"), QStringLiteral("<номер>")};
        settings.RecordOpening(42, 1000000000);
        // A negative handle is a valid key of the history: -7 is stored as F9 FF FF FF and must
        // come back signed.
        settings.RecordOpening(-7, 1234);
        // destructor saves
    }
    // Without this the second object could be served from the cached copy, and the test would pass
    // even if the file on disk were wrong.
    VProfile::DropCache();
    VClientSettings settings;
    Login(settings);
    EXPECT_EQ(settings.m_StartCount, 3);
    EXPECT_EQ(settings.m_firstStart, 0);
    EXPECT_EQ(settings.m_WindowPosX, 120);
    EXPECT_EQ(settings.m_ColorBanding, 0x00FFEEDD);
    EXPECT_EQ(settings.m_DateFormatMode, 1);
    EXPECT_EQ(settings.m_ScanStrategy, 2);
    EXPECT_EQ(settings.m_SearchWindowHeight, 480);
    EXPECT_EQ(settings.m_LogOperation, 7);
    EXPECT_EQ(settings.m_AutoUpdateDocList, 1);
    EXPECT_EQ(settings.m_DerovEvo_Font_Name, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(settings.m_PrevExploredPath, QStringLiteral("/home/ivanov/Документы"));
    EXPECT_EQ(settings.m_ViewExt_PCXView, QStringLiteral("pcx;dcx"));
    EXPECT_EQ(settings.m_SplitterV[0], 300);
    EXPECT_EQ(settings.m_SplitterH[4], -5);
    EXPECT_EQ(settings.m_SplitterPaneType[2], 3);
    // Slot 0 was never set, so it still holds its default; the 3 written to slot 2 did not spill
    // into its neighbours.
    EXPECT_EQ(settings.m_SplitterPaneType[0], -1);
    EXPECT_EQ(settings.m_scanMasks, (QStringList{QStringLiteral("Скан <дата>"), QStringLiteral("<номер>")}));
    EXPECT_EQ(settings.LastOpening(42), 1000000000);
    EXPECT_EQ(settings.LastOpening(-7), 1234);
    EXPECT_EQ(settings.OpeningHistory().size(), 2);
}

TEST_F(ClientSettingsTest, NewVersionWipesMainAndStartsFromDefaults)
{
    // Each seeded value differs from its default, so a wipe that came after the reading, or not at
    // all, would show: hour 8 against 9, grid 0 against 1, start count 7 against 0.
    TestEnv::WriteFile(ProfileFile(QStringLiteral("Client.ini")),
                       "[Main]\nNewVersion=1\nStartCount=7\nShowGrid=0\nWorkDayBeginHour=8\nCacheSize=30000000\n"
                       "[LogWindow]\nLogPeriod=33\n");
    VClientSettings settings;
    Login(settings);

    EXPECT_EQ(settings.m_NewVersion, 1); // kept for the local file cache
    EXPECT_EQ(settings.m_StartCount, 0);
    // The stored count of 7 went with the section, so the profile counts as started for the first
    // time again.
    EXPECT_EQ(settings.m_firstStart, 1);
    EXPECT_EQ(settings.m_ShowGrid, 1);
    EXPECT_EQ(settings.m_WorkDayBeginHour, 9);
    EXPECT_EQ(settings.m_LogPeriod, 33); // other sections stay
    const QString ini = ProfileFile(QStringLiteral("Client.ini"));
    // These two keys are read but not written by a save, so once wiped they stay absent, while
    // ShowGrid comes back with its default.
    EXPECT_FALSE(VProfile::GetKeys(ini, QStringLiteral("Main")).contains(QStringLiteral("WorkDayBeginHour")));
    EXPECT_FALSE(VProfile::GetKeys(ini, QStringLiteral("Main")).contains(QStringLiteral("CacheSize")));
    // The fallback -9 is a value none of these keys take, so a missing key cannot pass for a
    // stored 0 or 1.
    EXPECT_EQ(VProfile::GetInt(ini, QStringLiteral("Main"), QStringLiteral("ShowGrid"), -9), 1);
    // The wipe is done: a run that ends before the main window does not wipe
    // again at the next start.
    EXPECT_EQ(VProfile::GetInt(ini, QStringLiteral("Main"), QStringLiteral("NewVersion"), -9), 0);
    settings.m_ShowGrid = 0;
    // m_NewVersion is still 1 in memory here. Save must not put that 1 back into the file, or the
    // next start would wipe the user's changes.
    settings.Save();
    EXPECT_EQ(VProfile::GetInt(ini, QStringLiteral("Main"), QStringLiteral("NewVersion"), -9), 0);
    {
        // A second login to the same profile stands for the next start. It finds NewVersion=0, so
        // the grid setting saved just before survives.
        VClientSettings next;
        Login(next);
        EXPECT_EQ(next.m_NewVersion, 0);
        EXPECT_EQ(next.m_ShowGrid, 0);
    }

    // The main window acknowledges the new version at the end of start-up.
    settings.m_NewVersion = 0;
    settings.m_StartCount += 1;
    settings.Save();
    EXPECT_EQ(VProfile::GetInt(ini, QStringLiteral("Main"), QStringLiteral("NewVersion"), -9), 0);
    EXPECT_EQ(VProfile::GetInt(ini, QStringLiteral("Main"), QStringLiteral("StartCount"), -9), 1);
}

// The cache's size is read within what the cache page accepts (1 to 2,000
// MB); 0, set by hand, stays no limit.
TEST_F(ClientSettingsTest, TheCacheSizeIsReadWithinWhatTheCachePageAccepts)
{
    // Values other than 0 are clamped to 1,000,000 to 2,000,000,000 bytes: 500 and -7 rise to the
    // lower bound, 30000000 passes unchanged, and 2147000000 drops to the upper bound. That last
    // input still fits in int32_t, so it tests the bound and not an overflow. Zero has to be let
    // through before clamping, or it would turn into 1,000,000.
    const struct
    {
        const char *written;
        int32_t read;
    } cases[] = {
        {"0", 0}, {"500", 1000000}, {"-7", 1000000}, {"30000000", 30000000}, {"2147000000", 2000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        TestEnv::WriteFile(ProfileFile(QStringLiteral("Client.ini")), QByteArray("[Main]\r\nCacheSize=") + c.written + "\r\n");
        // Declared inside the loop so that its destructor, which saves, has run before the next
        // turn replaces the file.
        VClientSettings settings;
        Login(settings);
        EXPECT_EQ(settings.m_CacheSize, c.read);
    }
}

TEST_F(ClientSettingsTest, FileOfAnEarlierRunIsRead)
{
    // As an earlier version wrote it: Windows line ends, Windows-1251 text,
    // keys in an order of its own and a key this version does not know.
    QByteArray file = "[Main]\r\nStartCount=5\r\nUnknownKey=keep me\r\nDigestCount=12abc\r\nSendEMailFlags=17\r\n"
                      "SearchMaxCount=0x40\r\nBandingStep=--3\r\nDateFormatMode=+1\r\n"
                      "TurnOnFirstStartOnNextRun=1\r\nWindowPosX= -20\r\nPrevSaveAsPath=";
    // The bytes are given in hex because this source is UTF-8, while the file must hold the
    // single-byte text. They do not form valid UTF-8, so the reader has to fall back to the other
    // encoding.
    file += QByteArray::fromHex("c4eef0eee3e020e4eeeceee9"); // "Дорога домой" in Windows-1251
    // Str2 is left out on purpose: the list is read from Str0 up to the first gap, so Str3 is not
    // reached.
    file += "\r\nCacheSize=20000000 bytes\r\n[ListScanMask]\r\nStr0=a*\r\nStr1=b*\r\nStr3=lost\r\n";
    TestEnv::WriteFile(ProfileFile(QStringLiteral("Client.ini")), file);
    // The second record has time 0 and the last 4 bytes are half a record. The explicit length is
    // needed because the literal contains zero bytes, at which a plain C string would end.
    TestEnv::WriteFile(ProfileFile(QStringLiteral("OpenHistory.dat")),
                       HistoryRecord(10, 111) + HistoryRecord(11, 0) + QByteArray("\x05\x00\x00\x00", 4));

    VClientSettings settings;
    Login(settings);
    EXPECT_EQ(settings.m_StartCount, 5);
    EXPECT_EQ(settings.m_firstStart, 0);
    EXPECT_EQ(settings.m_DigestCount, 12);
    // Numbers are decimal digits after at most one minus sign ("0x40" is 0,
    // which the search's bounds lift to its least, 1).
    EXPECT_EQ(settings.m_SearchMaxCount, 1);
    EXPECT_EQ(settings.m_BandingStep, 0);
    EXPECT_EQ(settings.m_DateFormatMode, 0);
    EXPECT_EQ(settings.m_WindowPosX, -20);
    EXPECT_EQ(settings.m_PrevSaveAsPath, QStringLiteral("Дорога домой"));
    EXPECT_EQ(settings.m_CacheSize, 20000000);
    // The mail options are kept as the user saved them.
    EXPECT_EQ(settings.m_SendEMailFlags, 17);
    // The request stored for the next run moves into m_turnOnFirstStart at loading, and the stored
    // key is reset to 0 in memory and in the file, so it acts for one run only.
    EXPECT_EQ(settings.m_turnOnFirstStart, 1);
    EXPECT_EQ(settings.m_TurnOnFirstStartOnNextRun, 0);
    EXPECT_EQ(settings.m_scanMasks, (QStringList{QStringLiteral("a*"), QStringLiteral("b*")}));
    // 20 bytes: two whole records, the rest ignored.
    EXPECT_EQ(settings.OpeningHistory().size(), 2);
    EXPECT_EQ(settings.LastOpening(10), 111);

    const QString ini = ProfileFile(QStringLiteral("Client.ini"));
    const QStringList keys = VProfile::GetKeys(ini, QStringLiteral("Main"));
    // Saving changes values in place: keys already in the file keep their positions, the unknown
    // one included, and keys that were missing are not pushed in between. Positions 7 and 8
    // checked below confirm it further down the section.
    EXPECT_EQ(keys.mid(0, 4), (QStringList{QStringLiteral("StartCount"), QStringLiteral("UnknownKey"),
                                           QStringLiteral("DigestCount"), QStringLiteral("SendEMailFlags")}));
    EXPECT_EQ(keys.mid(7, 2), (QStringList{QStringLiteral("TurnOnFirstStartOnNextRun"), QStringLiteral("WindowPosX")}));
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("UnknownKey")), QStringLiteral("keep me"));
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("SendEMailFlags")), QStringLiteral("17"));
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("TurnOnFirstStartOnNextRun")),
              QStringLiteral("0"));
    // The rewrite at login stores only the masks that were read, so the unreachable Str3 is gone
    // from the file.
    EXPECT_EQ(VProfile::GetKeys(ini, QStringLiteral("ListScanMask")),
              (QStringList{QStringLiteral("Str0"), QStringLiteral("Str1")}));
    // Entries without a time are not written back.
    EXPECT_EQ(TestEnv::ReadFile(ProfileFile(QStringLiteral("OpenHistory.dat"))), HistoryRecord(10, 111));
}

TEST_F(ClientSettingsTest, ReadOnlyKeysAreReadButNeverWritten)
{
    TestEnv::WriteFile(ProfileFile(QStringLiteral("Client.ini")),
                       "[Main]\nWorkDayBeginHour=7\nWorkDayEndHour=16\nTaskDeadLineInterval=5\nCacheSize=20000000\n");
    const QString ini = ProfileFile(QStringLiteral("Client.ini"));
    {
        VClientSettings settings;
        Login(settings);
        EXPECT_EQ(settings.m_WorkDayBeginHour, 7);
        EXPECT_EQ(settings.m_WorkDayBeginMin, 0);
        EXPECT_EQ(settings.m_WorkDayEndHour, 16);
        EXPECT_EQ(settings.m_WorkDayEndMin, 0);
        EXPECT_EQ(settings.m_TaskDeadLineInterval, 5);
        // Changes the fields in memory and saves, so that a save which did write these keys would
        // replace the 7 and the 20000000 in the file.
        settings.m_WorkDayBeginHour = 10;
        settings.m_CacheSize = 1;
        settings.Save();
        EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("WorkDayBeginHour")),
                  QStringLiteral("7"));
        EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("CacheSize")),
                  QStringLiteral("20000000"));
        // The minutes were missing from the file and read as 0; a default used in this way must
        // not be added to the file.
        EXPECT_FALSE(VProfile::GetKeys(ini, QStringLiteral("Main")).contains(QStringLiteral("WorkDayBeginMin")));
    }
    // Writing a null string removes the key, so the next login falls back to 9. The first object
    // is already destroyed at this point, so its own save cannot interfere.
    VProfile::WriteString(ini, QStringLiteral("Main"), QStringLiteral("WorkDayBeginHour"), QString());
    VClientSettings settings;
    Login(settings);
    EXPECT_EQ(settings.m_WorkDayBeginHour, 9);
    settings.Save();
    EXPECT_FALSE(VProfile::GetKeys(ini, QStringLiteral("Main")).contains(QStringLiteral("WorkDayBeginHour")));
    // The local file cache writes the cache size itself.
    settings.SaveCacheSize(25000000);
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("CacheSize")), QStringLiteral("25000000"));
    // SaveCacheSize updates the field together with the file; a plain Save would leave the file as
    // it was.
    EXPECT_EQ(settings.m_CacheSize, 25000000);
}

TEST_F(ClientSettingsTest, PathsAreDerivedFromWorkAndProfileFolders)
{
    struct Case
    {
        QString folder;
        int mode;
        QString expectedProfile; // relative to the work folder when it starts without '/'
    };
    const QString own = TestEnv::MakeDir(QStringLiteral("own"));
    // Mode 0 takes a folder name below the work folder, mode 1 a full path. Spaces around either
    // are cut, and the result ends in exactly one separator: "  petrov  " becomes "petrov/", and a
    // full path that already ends in '/' does not get a second one.
    const Case cases[] = {
        {QStringLiteral("ivanov"), 0, QStringLiteral("ivanov/")},
        {QStringLiteral("  petrov  "), 0, QStringLiteral("petrov/")},
        {own, 1, own + u'/'},
        {QStringLiteral("  ") + own + QStringLiteral("/ "), 1, own + u'/'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        VClientSettings settings;
        ASSERT_TRUE(settings.ReadWorkDirectory(m_work)); // given without a trailing separator
        EXPECT_EQ(settings.m_workFolder, m_work + u'/');
        EXPECT_EQ(settings.m_profilesIniPath, m_work + QStringLiteral("/Profiles.ini"));
        ASSERT_TRUE(settings.SetProfileFolder(c.folder, c.mode, true));
        const QString p = c.expectedProfile.startsWith(u'/') ? c.expectedProfile : m_work + u'/' + c.expectedProfile;
        EXPECT_EQ(settings.m_profileFolder, p);
        EXPECT_EQ(settings.m_clientIniPath, p + QStringLiteral("Client.ini"));
        EXPECT_EQ(settings.m_offLineFolder, p + QStringLiteral("OffLine/"));
        EXPECT_EQ(settings.m_localCacheFolder, p + QStringLiteral("LocalCache/"));
        EXPECT_EQ(settings.m_hDocsFolder, p + QStringLiteral("HDocs/"));
        EXPECT_EQ(settings.m_fileCachePath, p + QStringLiteral("FileCache.dat"));
        EXPECT_EQ(settings.m_settingsFolder, p + QStringLiteral("Settings/"));
        EXPECT_EQ(settings.m_messagesPath, p + QStringLiteral("Messages.dat"));
        EXPECT_EQ(settings.m_vMessageLogPath, p + QStringLiteral("VMessage.log"));
        EXPECT_EQ(settings.m_automationLogPath, p + QStringLiteral("Automation.log"));
        EXPECT_EQ(settings.m_openHistoryPath, p + QStringLiteral("OpenHistory.dat"));
        EXPECT_EQ(settings.m_rViewIdToNamePath, p + QStringLiteral("RViewIdToName.dat"));
        EXPECT_EQ(settings.m_rViewNameToColumnsPath, p + QStringLiteral("RViewNameToColumns.dat"));
        EXPECT_EQ(settings.m_adminLogFilePath, p + QStringLiteral("AdminLogFile.log"));
        // The login creates these folders itself; apart from the profile folder given by full
        // path, nothing in the test made them.
        for (const QString &folder : {settings.m_profileFolder, settings.m_localCacheFolder, settings.m_hDocsFolder,
                                      settings.m_offLineFolder, settings.m_settingsFolder})
            EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();

        // Another mode keeps the profile folder.
        ASSERT_TRUE(settings.SetProfileFolder(QStringLiteral("elsewhere"), 2, false));
        EXPECT_EQ(settings.m_profileFolder, p);
        EXPECT_EQ(settings.m_clientIniPath, p + QStringLiteral("Client.ini"));
    }
    VClientSettings none;
    // A path of spaces alone counts as no work folder.
    EXPECT_FALSE(none.ReadWorkDirectory(QStringLiteral("   ")));
    // With no profile folder yet there is nothing to load, and nothing is
    // written to the current directory.
    EXPECT_FALSE(none.SetProfileFolder(QStringLiteral("ignored"), 2, false));
    EXPECT_EQ(none.IsLoaded(), 0);
    EXPECT_TRUE(none.m_clientIniPath.isEmpty());
}

TEST_F(ClientSettingsTest, NothingIsWrittenBeforeLogin)
{
    {
        VClientSettings settings;
        ASSERT_TRUE(settings.ReadWorkDirectory(m_work));
        EXPECT_EQ(settings.IsLoaded(), 0);
        // A changed field alone must not cause a write. Save does nothing before a login,
        // SaveIfChanged reports false, and the destructor at the end of this scope must stay
        // silent too, which is why the folder is checked only after it.
        settings.m_StartCount = 4;
        settings.Save();
        EXPECT_FALSE(settings.SaveIfChanged());
    }
    EXPECT_TRUE(QDir(m_work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ClientSettingsTest, FolderThatCannotBeCreatedEndsTheProgram)
{
    // A file where the profile folder should be.
    TestEnv::WriteFile(m_work + QStringLiteral("/blocked"), "x");
    RecordingAnswerer answerer;
    QList<int> exits;
    // Takes the place of the real exit, so the test process lives on and the exit code can be
    // checked. It also means SetProfileFolder does return here, and it must return false.
    SetProcessExitHandler([&](int code) { exits.append(code); });

    VClientSettings settings;
    ASSERT_TRUE(settings.ReadWorkDirectory(m_work));
    EXPECT_FALSE(settings.SetProfileFolder(QStringLiteral("blocked"), 0, true));
    // The handler refers to the local list, so it is taken out before that list goes out of scope.
    SetProcessExitHandler(nullptr);

    EXPECT_EQ(exits, QList<int>{0});
    // First what failed, with the system's reason, then that the program ends.
    ASSERT_EQ(answerer.texts.size(), 2);
    EXPECT_TRUE(answerer.texts[0].startsWith(QStringLiteral("Ошибка при создании каталога ") + m_work))
        << answerer.texts[0].toStdString();
    EXPECT_TRUE(answerer.texts[0].endsWith(QStringLiteral("\r\nОшибка: Это не каталог")))
        << answerer.texts[0].toStdString();
    EXPECT_EQ(answerer.texts[1], QStringLiteral("Запуск программы невозможен.\r\nПроверьте настройки и повторите запуск."));
    // The mask keeps only the icon bits of the message style, so the choice of buttons does not
    // affect the check.
    EXPECT_EQ(answerer.styles[0] & 0xF0, VMB::IconHand);
    EXPECT_EQ(answerer.styles[1] & 0xF0, VMB::IconHand);
    EXPECT_FALSE(QFile::exists(m_work + QStringLiteral("/blocked/Client.ini")));
}

TEST_F(ClientSettingsTest, ChangesAreSavedWithoutWaitingForTheEnd)
{
    const QString ini = ProfileFile(QStringLiteral("Client.ini"));
    VClientSettings settings;
    Login(settings);
    EXPECT_FALSE(settings.SaveIfChanged()); // written at login already

    settings.m_LastUsedFolder = 77;
    EXPECT_TRUE(settings.SaveIfChanged());
    EXPECT_EQ(VProfile::GetInt(ini, QStringLiteral("Main"), QStringLiteral("LastUsedFolder"), 0), 77);
    EXPECT_FALSE(settings.SaveIfChanged());

    // A new opening counts as a change on its own, though no ini value differs.
    settings.RecordOpening(5, 555);
    EXPECT_TRUE(settings.SaveIfChanged());
    EXPECT_EQ(TestEnv::ReadFile(ProfileFile(QStringLiteral("OpenHistory.dat"))), HistoryRecord(5, 555));

    // The timer of the auto-save picks up a change on its own.
    int argc = 1;
    // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    settings.StartAutoSave(5);
    settings.m_PrevDocTemplate = QStringLiteral("Шаблон");
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polls the stored value and leaves the loop once the auto-save has written it, so the
        // test takes no longer than the save does.
        if (VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("PrevDocTemplate")) == QStringLiteral("Шаблон"))
            loop.quit();
    });
    poll.start(5);
    // Upper limit of 3 seconds: if the auto-save never fires, the loop still ends and the last
    // check fails, so the test cannot hang.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    // The application object was declared after the settings and is destroyed first, so the timer
    // is stopped while the application still exists.
    settings.StopAutoSave();
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("Main"), QStringLiteral("PrevDocTemplate")), QStringLiteral("Шаблон"));
}

TEST_F(ClientSettingsTest, ScanMasksAreRewrittenAsAWhole)
{
    const QString ini = ProfileFile(QStringLiteral("Client.ini"));
    VClientSettings settings;
    Login(settings);
    settings.m_scanMasks = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    settings.Save();
    // Shrinks the list from three masks to one. If Save only overwrote Str0, the old Str1 and Str2
    // would remain and be read as masks at the next login.
    settings.m_scanMasks = QStringList{QStringLiteral("z")};
    settings.Save();
    EXPECT_EQ(VProfile::GetSection(ini, QStringLiteral("ListScanMask")),
              (QList<QPair<QString, QString>>{{QStringLiteral("Str0"), QStringLiteral("z")}}));
}

// A folder written into [AllowedFolders] by hand as a path through a link
// is taken as the folder it leads to, as the dialog stores the folders it
// allows: a document's working folder is compared resolved.
TEST_F(ClientSettingsTest, AnAllowedFolderWrittenThroughALinkIsTheFolderItLeadsTo)
{
    const QString team = TestEnv::MakeDir(QStringLiteral("team"));
    // The link's name is Cyrillic, so the path also has to be read correctly as UTF-8 before it
    // can be resolved.
    const QString link = TestEnv::MakeDir(QStringLiteral("links")) + QStringLiteral("/команда");
    ASSERT_TRUE(QFile::link(team, link));
    const QString other = TestEnv::MakeDir(QStringLiteral("other"));
    // Folder0 goes through the link and Folder1 ends in "/./"; both must come out as the plain
    // path of the folder.
    TestEnv::WriteFile(ProfileFile(QStringLiteral("Client.ini")),
                       "[AllowedFolders]\r\nFolder0=" + link.toUtf8() + "\r\nFolder1=" + other.toUtf8()
                           + "/./\r\n");
    VClientSettings settings;
    Login(settings);
    // The expected paths are resolved as well, since the test folder may itself lie behind a link.
    // canonicalFilePath gives an empty string for a path that does not exist, so the folders have
    // to be real.
    EXPECT_EQ(settings.m_AllowedFolders,
              (QStringList{QFileInfo(team).canonicalFilePath(), QFileInfo(other).canonicalFilePath()}));
}

TEST_F(ClientSettingsTest, DateNamesAreCutFromTheirStrings)
{
    VClientSettings settings;
    // The names are filled in by LoadDateNames alone, and that needs neither a work folder nor a
    // login.
    EXPECT_TRUE(settings.m_monthNames.isEmpty());
    settings.LoadDateNames();
    // January is at index 0, so month m of a QDate is entry m - 1. The names have 3 to 5
    // characters, so no code may count on a fixed width.
    EXPECT_EQ(settings.m_monthNames,
              (QStringList{QStringLiteral("янв."), QStringLiteral("фев."), QStringLiteral("марта"),
                           QStringLiteral("апр."), QStringLiteral("мая"), QStringLiteral("июня"),
                           QStringLiteral("июля"), QStringLiteral("авг."), QStringLiteral("сен."),
                           QStringLiteral("окт."), QStringLiteral("ноя."), QStringLiteral("дек.")}));
    // The week starts with Sunday at index 0, whereas QDate::dayOfWeek() counts Monday as 1 and
    // Sunday as 7. Taking that number modulo 7 gives the index: 7 becomes 0, "Вс", and 1 stays 1,
    // "Пн".
    EXPECT_EQ(settings.m_weekdayNames,
              (QStringList{QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                           QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб")}));
}

} // namespace
