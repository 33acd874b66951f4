/*
 * Drives the settings sheet through its real controls and checks what reaches the settings object
 * and Client.ini. A test passes page flags to RunSheet with a callback that works on the open
 * sheet and ends it with Ok or Cancel, which come back as 1 and 2. Confirmed values land in
 * Settings(), and Save() carries them to the file, so the tests that compare Section() snapshots
 * save before taking the first one and again after the sheet closes. The text encodings differ:
 * they live in their own CodePageHandler section, and the text page writes there itself. A handler
 * for a nested modal dialog has to be armed before the click that opens the dialog.
 */
#include "optionsfixture.h"

#include "vcodepagehandler.h"
#include "vdocmanipulator.h"
#include "vsettingssheet.h"
#include "vdatetimetext.h"
#include "vdlgapplications.h"
#include "vdlgdigest.h"
#include "vdlgsearchfolder.h"
#include "vdlgsearchparent.h"
#include "voptionsdocpages.h"
#include "voptionstextpage.h"
#include "voptionsviewpages.h"
#include "vuserrecords.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using Keys = QMap<QString, QString>;

// Tab captions serve twice: as the expected tab order and as the argument GoTo uses to find a
// page, so a renamed tab has to be changed here as well.
const QString kExtra = QStringLiteral("Дополнительно");
const QString kCache = QStringLiteral("Кэш");
const QString kAutoUpdate = QStringLiteral("Автообновление");
const QString kDocuments = QStringLiteral("Документы");
const QString kText = QStringLiteral("Текст");
const QString kUser = QStringLiteral("Свойства пользователя");
const QString kPanes = QStringLiteral("Расположение");
const QString kPreview = QStringLiteral("Окно просмотра");
const QString kFormat = QStringLiteral("Формат");
const QString kDesign = QStringLiteral("Оформление");

} // namespace

// Checks which pages a flag word selects, their order, the caption above them and the buttons
// shown. The flags are traced in the SCOPED_TRACE in hexadecimal, so a failing case can be matched
// to its row.
TEST_F(OptionsSheetTest, PagesStandInTheirFixedOrderUnderTheirCaption)
{
    VUserInfo user;
    user.SetId(42);
    VUserInfo group;
    // Marks this entry as a group; with the same flags and group name as the plain user it must
    // not get the "add user to group" caption.
    group.SetGroupFlag(1);
    const struct
    {
        // The low bits choose the pages, but tab order is not bit order: 0x3F yields the pages of
        // 0x4, 0x2, 0x8, 0x10, 0x20 and, last, 0x1. The view pages of 0x100 to 0x800 follow in bit
        // order.
        uint32_t flags;
        // May be null even when the user page is requested: 0xF3F without a user still shows that
        // tab.
        VUserInfo *user;
        const char *groupName;
        QStringList tabs;
        // Bit 0x20000000 selects "Настройка вида", even over page 0x8 alone, while view pages
        // without that bit, as in 0x820, keep "Параметры". The group caption needs the user page,
        // a user that is not a group, and a group name; the rows with a group entry or with flag
        // 0x2 each miss one of these.
        const char *caption;
    } cases[] = {
        {0x1000003F, &user, "", {kExtra, kCache, kAutoUpdate, kDocuments, kText, kUser}, "Параметры"},
        {0x20000F00, nullptr, "", {kPanes, kPreview, kFormat, kDesign}, "Настройка вида"},
        {0x30000F3C, nullptr, "", {kExtra, kAutoUpdate, kDocuments, kText, kPanes, kPreview, kFormat, kDesign},
         "Настройка вида"},
        {0xF3F, nullptr, "", {kExtra, kCache, kAutoUpdate, kDocuments, kText, kUser, kPanes, kPreview, kFormat, kDesign},
         "Параметры"},
        {0x820, nullptr, "", {kText, kDesign}, "Параметры"},
        {0x10000401, &user, "", {kUser, kFormat}, "Параметры"},
        {0x1, &user, "Бухгалтерия", {kUser}, "Добавление пользователя в группу <Бухгалтерия>"},
        {0x1, &group, "Бухгалтерия", {kUser}, "Параметры"},
        {0x2, &user, "Бухгалтерия", {kCache}, "Параметры"},
        {0x20000000 | 0x8, nullptr, "", {kAutoUpdate}, "Настройка вида"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::number(c.flags, 16).toStdString());
        VSettingsSheetParams params;
        params.flags = c.flags;
        params.user = c.user;
        params.groupName = QString::fromUtf8(c.groupName);
        QStringList tabs;
        QString caption;
        // Both start as the opposite of what is expected, so the checks fail if the callback does
        // not run.
        bool apply = true;
        bool help = false;
        RunSheet(params, [&](VPropertySheet *sheet) {
            tabs = Tabs(sheet);
            caption = sheet->windowTitle();
            apply = sheet->Button(VPropertySheet::IdApply)->isVisible();
            help = sheet->Button(VPropertySheet::IdHelp)->isVisible();
            // While the sheet is open, the current parameters are the caller's own object,
            // compared by address and not by content. Once the sheet has closed the pointer must
            // be null again, which the last line of the test checks.
            EXPECT_EQ(CurrentSettingsSheetParams(), &params);
            Cancel(sheet);
        });
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_FALSE(apply);
        EXPECT_TRUE(help);
        EXPECT_EQ(SettingsSheetTemplates(c.flags).size(), c.tabs.size());
    }
    // All ten page bits together give ten templates in this exact sequence; the numbers are not
    // sorted, so the list must be compared in order.
    EXPECT_EQ(SettingsSheetTemplates(0xF3F), (QList<int>{520, 469, 516, 519, 523, 524, 522, 515, 521, 517}));
    EXPECT_EQ(CurrentSettingsSheetParams(), nullptr);
}

// Stands outside the fixture because it needs globals whose settings were not loaded. The sheet is
// called directly, with no callback to close it: it must return at once with 2, the same answer a
// cancelled sheet gives.
TEST(OptionsSheet, WithoutLoadedSettingsNothingIsShownAndTheAnswerIsCancel)
{
    UiTest::App();
    VClientGlobals globals;
    ASSERT_FALSE(globals.Settings().IsLoaded());
    VSettingsSheetParams params;
    params.flags = VSettingsSheetParams::kOptionsCommandFlags;
    EXPECT_EQ(ShowSettingsSheet(params), 2);
}

// The index of the last active page outlives the sheet and is applied to the next one, whatever
// pages that one has. An index past the end is cut to the last page: 6 from an eight-page sheet
// becomes 3 on a four-page one.
TEST_F(OptionsSheetTest, TheSheetOpensWhereTheLastOneClosedAndStaysWithinItsPages)
{
    EXPECT_EQ(RunSheet(0x30000F3C, [](VPropertySheet *sheet) {
                  GoTo(sheet, kFormat); // the seventh of eight
                  Ok(sheet);
              }),
              1);
    EXPECT_EQ(RememberedSettingsPage(), 6);
    // The "Настройка вида" sheet has four pages: it opens on its last.
    int opened = -1;
    RunSheet(0x20000F00, [&](VPropertySheet *sheet) {
        opened = sheet->GetActiveIndex();
        GoTo(sheet, kPreview);
        Cancel(sheet);
    });
    EXPECT_EQ(opened, 3);
    // Cancel remembers the page too: the preview page stands second among the four, hence 1.
    EXPECT_EQ(RememberedSettingsPage(), 1);
    QString title;
    // What is remembered is a position and not a page. Index 1 was the preview page in the
    // previous sheet, but among the pages of 0x3E it is the cache page.
    EXPECT_EQ(RunSheet(0x1000003E, [&](VPropertySheet *sheet) {
                  title = sheet->TabControl()->tabText(sheet->GetActiveIndex());
                  Cancel(sheet);
              }),
              2);
    EXPECT_EQ(title, kCache);
}

// Every control of every page, changed alone and confirmed with OK, changes
// its own key of Client.ini (and only the keys its setting implies).
TEST_F(OptionsSheetTest, EachControlChangesItsKeyOnOk)
{
    const struct
    {
        // A single page bit, so the sheet opens with the tested page as its only one and no GoTo
        // is needed.
        uint32_t flag;
        // Clicked in this order. 3516 and 3507 are disabled until their switches 3403 and 3405 are
        // on, so the switch has to come first.
        QList<int> clicks;
        // The exact difference expected, implied keys included. Choosing another arrangement on
        // the panes page also sets TurnOnFirstStartOnNextRun, while 3437 is the arrangement
        // already in force and therefore changes nothing.
        Keys changes;
    } cases[] = {
        {0x4, {3444}, {{"AutoDisplayOnLineUserMessage", "0"}}},
        {0x4, {3457}, {{"SaveExpandedTree", "0"}}},
        {0x4, {3454}, {{"GotoHomeDirAtLogin", "1"}}},
        {0x4, {3458}, {{"ShowCheckedDocsOnExit", "0"}}},
        {0x4, {3453}, {{"ShowTemplateFolder", "1"}}},
        {0x4, {3449}, {{"ConfirmDelete", "0"}}},
        {0x4, {3202}, {{"ControllerFromUser", "1"}}},
        {0x4, {3462}, {{"UseCRC", "1"}}},
        {0x4, {3463}, {{"EditAfterAdd", "0"}}},
        {0x8, {3403}, {{"EventsLocalFileChanged", "1"}}},
        {0x8, {3403, 3516}, {{"EventsLocalFileChanged", "1"}, {"EventsLocalFileChangedMode", "0"}}},
        {0x8, {3405}, {{"EventsLocalFileClosed", "1"}}},
        {0x8, {3405, 3507}, {{"EventsLocalFileClosed", "1"}, {"EventsLocalFileClosedMode", "0"}}},
        {0x8, {1163}, {{"AutoUpdateDocList", "1"}}},
        {0x10, {3196}, {{"CommentOverpatching", "0"}}},
        {0x10, {3200}, {{"ConfirmOnEdit", "0"}}},
        {0x10, {3212}, {{"CreateBakOnRemove", "1"}}},
        {0x10, {1147}, {{"NewVersionOnUpdate", "1"}}},
        {0x10, {3441}, {{"OnDblClick", "1"}}},
        {0x100, {3439}, {{"Show3dEyeOnNextStart", "0"}, {"TurnOnFirstStartOnNextRun", "1"}}},
        {0x100, {3434},
         {{"Show3dEyeOnNextStart", "0"}, {"VerticalSplit", "1"}, {"TurnOnFirstStartOnNextRun", "1"}}},
        {0x100, {3437}, {}},
        {0x100, {3435}, {{"SplitTypeWith3dEye", "1"}, {"TurnOnFirstStartOnNextRun", "1"}}},
        {0x100, {3436}, {{"SplitTypeWith3dEye", "2"}, {"TurnOnFirstStartOnNextRun", "1"}}},
        {0x100, {3438}, {{"SplitTypeWith3dEye", "3"}, {"TurnOnFirstStartOnNextRun", "1"}}},
        {0x100, {3146}, {{"ShowAdminViewsForAdmin", "0"}, {"TurnOnFirstStartOnNextRun", "1"}}},
        {0x100, {3148}, {{"EnableSetColumns", "0"}}},
        {0x200, {3445}, {{"autoDownloadDerovEvoDocOnSelection", "0"}}},
        {0x200, {3809}, {{"DerovEvo_formatAfterPaste", "1"}}},
        {0x200, {3625}, {{"Show3dEye_TextFilesIn_RichEditView", "0"}}},
        {0x200, {3624}, {{"Show3dEye_RtfFilesIn_RichEditView", "0"}}},
        {0x200, {3618}, {{"Show3dEye_IE_OnNextStart", "0"}}},
        {0x200, {3622}, {{"Show3dEye_PDFFilesIn_IE", "0"}}},
        {0x200, {3621}, {{"Show3dEye_OfficeFilesIn_IE", "1"}}},
        {0x200, {3619}, {{"Show3dEye_GIFFilesIn_IE", "0"}}},
        {0x200, {3620}, {{"Show3dEye_JPEGFilesIn_IE", "0"}}},
        {0x200, {3617}, {{"Show3dEye_BMP_OnNextStart", "0"}}},
        {0x200, {3623}, {{"Show3dEye_PCX_OnNextStart", "0"}}},
        {0x400, {1022}, {{"DateFormatMode", "1"}}},
        {0x400, {3223}, {{"DateFormatShowDayOfWeek", "0"}}},
        {0x400, {3226}, {{"DateFormatShowToday", "0"}}},
        {0x400, {3225}, {{"DateFormatShowTime", "0"}}},
        {0x400, {3224}, {{"DateFormatShowSeconds", "1"}}},
        {0x400, {1023}, {{"DateFormatDateThenTimeMode", "1"}}},
        {0x400, {3460}, {{"ShowExtension", "1"}}},
        {0x800, {3731}, {{"UseBackground", "0"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flag << std::dec << " " << c.clicks.first());
        // Puts the current values into the file first; otherwise keys written for the first time
        // by the later save could show up as changes made by the click.
        Settings().Save();
        const Keys before = Section();
        EXPECT_EQ(RunSheet(c.flag, [&](VPropertySheet *sheet) {
                      for (const int id : c.clicks)
                          Click(sheet, id);
                      Ok(sheet);
                  }),
                  1);
        Settings().Save();
        const Keys after = Section();
        EXPECT_EQ(Changes(before, after), c.changes);
        // Back to the fresh values for the next case.
        const QString ini = Settings().m_clientIniPath;
        // The file is removed, then the profile cache dropped, and only then are the settings
        // loaded, so that the values of this case cannot return from the cache. The final save
        // writes the defaults out as the base for the next case.
        QFile::remove(ini);
        VProfile::DropCache();
        Settings().Load();
        Settings().Save();
    }
}

// Counterpart of the OK test: many controls are clicked on one page and the sheet is cancelled.
// Each key of the map is a single page bit, so there is no other page to go to and nothing is
// written by leaving one.
TEST_F(OptionsSheetTest, CancelOnAPageNeverLeftChangesNothing)
{
    const QMap<uint32_t, QList<int>> controls = {
        {0x4, {3444, 3457, 3454, 3458, 3453, 3449, 3202, 3462, 3463}},
        {0x8, {3403, 3516, 3405, 3507, 1163}},
        {0x10, {3196, 3200, 3212, 1147, 3441}},
        {0x100, {3434, 3146, 3148}},
        {0x200, {3445, 3809, 3625, 3624, 3621, 3617, 3623, 3618}},
        {0x400, {1022, 3223, 3226, 3225, 3224, 1023, 3460}},
        {0x800, {3731}},
    };
    Settings().Save();
    const Keys before = Section();
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        SCOPED_TRACE(it.key());
        EXPECT_EQ(RunSheet(it.key(), [&](VPropertySheet *sheet) {
                      for (const int id : it.value())
                          Click(sheet, id);
                      Cancel(sheet);
                  }),
                  2);
    }
    Settings().Save();
    // One comparison after all the sheets is enough, because a value leaked by any of them would
    // still differ from the first snapshot.
    EXPECT_EQ(Changes(before, Section()), Keys());
}

// "Расположение", "Окно просмотра" and the dates of "Формат" are written
// when the page is left: Cancel afterwards keeps them; the other values of
// the same sheet are dropped.
TEST_F(OptionsSheetTest, PagesLeftBeforeCancelKeepWhatTheyWrote)
{
    // Snapshot of the saved state; without this save, defaults not yet in the file could be
    // counted as changes.
    Settings().Save();
    const Keys before = Section();
    EXPECT_EQ(RunSheet(0x20000F00, [](VPropertySheet *sheet) {
                  GoTo(sheet, kPanes);
                  Click(sheet, 3436); // "Справа"
                  Click(sheet, 3148);
                  GoTo(sheet, kPreview);
                  Click(sheet, 3809);
                  GoTo(sheet, kFormat);
                  Click(sheet, 1022);
                  Click(sheet, 3224);
                  Click(sheet, 3460); // ShowExtension: on OK only
                  // Leaving the format page is what writes its dates. The design page opened here
                  // stays the active one until Cancel, so its own click is lost.
                  GoTo(sheet, kDesign);
                  Click(sheet, 3731); // on OK only
                  Cancel(sheet);
              }),
              2);
    Settings().Save();
    // Three pages were left, and their six keys remain. ShowExtension was clicked on a page that
    // was left but is missing here, since that value waits for OK.
    EXPECT_EQ(Changes(before, Section()), (Keys{{"SplitTypeWith3dEye", "2"},
                                                {"TurnOnFirstStartOnNextRun", "1"},
                                                {"EnableSetColumns", "0"},
                                                {"DerovEvo_formatAfterPaste", "1"},
                                                {"DateFormatMode", "1"},
                                                {"DateFormatShowSeconds", "1"}}));
}

// The preview page has to reflect choices made on the panes page within the same open sheet,
// before anything is confirmed. The test goes back and forth between the two, so the states must
// be worked out anew on each return and not just once.
TEST_F(OptionsSheetTest, ThePreviewSwitchesFollowTheLayoutChosenOnThePanesPage)
{
    const QList<int> viewers = {3623, 3618, 3617, 3000, 3625, 3624, 3445, 3809};
    // Subordinate to 3618: these four are enabled only while a preview pane exists and 3618 is
    // checked.
    const QList<int> browserKinds = {3622, 3621, 3620, 3619};
    // Looks the controls up on the active page, so the caller must have gone to the preview page
    // first.
    auto enabled = [](VPropertySheet *sheet, const QList<int> &ids) {
        QList<bool> states;
        for (const int id : ids)
            states << FindControl(sheet->GetActivePage(), id)->isEnabled();
        return states;
    };
    const QList<bool> none(4, false);
    RunSheet(0x20000F00, [&](VPropertySheet *sheet) {
        GoTo(sheet, kPanes);
        Click(sheet, 3434); // "Горизонтальный": no preview pane
        GoTo(sheet, kPreview);
        EXPECT_EQ(enabled(sheet, viewers), QList<bool>(8, false));
        EXPECT_EQ(enabled(sheet, browserKinds), none);
        GoTo(sheet, kPanes);
        Click(sheet, 3436); // "Справа"
        GoTo(sheet, kPreview);
        EXPECT_EQ(enabled(sheet, viewers), QList<bool>(8, true));
        EXPECT_EQ(enabled(sheet, browserKinds), QList<bool>(4, true));
        // Switching 3618 off disables the four kinds beneath it but leaves its neighbours, such as
        // 3617, usable. The second click brings the four back.
        Click(sheet, 3618);
        EXPECT_EQ(enabled(sheet, browserKinds), none);
        EXPECT_TRUE(FindControl(sheet->GetActivePage(), 3617)->isEnabled());
        Click(sheet, 3618);
        EXPECT_EQ(enabled(sheet, browserKinds), QList<bool>(4, true));
        Ok(sheet);
    });
    // The detour through 3434 leaves no trace: the preview pane is on again, and the arrangement
    // is the one of 3436, stored as 2.
    EXPECT_EQ(Settings().m_Show3dEyeOnNextStart, 1);
    EXPECT_EQ(Settings().m_SplitTypeWith3dEye, 2);
}

// TurnOnFirstStartOnNextRun depends on the difference between the state at opening and the state
// at OK, not on whether something was clicked. Clicking away and back, as in 3434 then 3437 or
// 3146 twice, must leave it at 0.
TEST_F(OptionsSheetTest, OnlyANewArrangementOrAdminPanesAskForAFreshLayout)
{
    const struct
    {
        QList<int> clicks;
        int turnOn;
    } cases[] = {
        {{3437}, 0},             // the arrangement already set
        {{3434, 3437}, 0},       // changed and changed back
        {{3146}, 1},             // administrator panes alone
        {{3146, 3146}, 0},
        {{3435}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clicks.first());
        // Each sheet ends with OK and so changes these values; they are set again for every case.
        // A preview pane with arrangement 0 is the state in which 3437 is already selected, which
        // the first two rows rely on.
        Settings().m_TurnOnFirstStartOnNextRun = 0;
        Settings().m_Show3dEyeOnNextStart = 1;
        Settings().m_SplitTypeWith3dEye = 0;
        Settings().m_ShowAdminViewsForAdmin = 1;
        RunSheet(0x100, [&](VPropertySheet *sheet) {
            for (const int id : c.clicks)
                Click(sheet, id);
            Ok(sheet);
        });
        EXPECT_EQ(Settings().m_TurnOnFirstStartOnNextRun, c.turnOn);
    }
}

// The mode pair under a switch is enabled only while the switch is on, but its choice is kept when
// the switch goes off.
TEST_F(OptionsSheetTest, AutoUpdatePairsFollowTheirSwitchesAndKeepTheirChoice)
{
    Settings().m_EventsLocalFileChanged = 1;
    // Mode 0 is not the default, so finding it again after OK shows that the stored choice was
    // kept and not reset.
    Settings().m_EventsLocalFileChangedMode = 0;
    RunSheet(0x8, [](VPropertySheet *sheet) {
        EXPECT_TRUE(Control(sheet, 3516)->isEnabled());
        EXPECT_TRUE(Control(sheet, 3516)->isChecked());
        EXPECT_FALSE(Control(sheet, 3507)->isEnabled());
        Click(sheet, 3403);
        EXPECT_FALSE(Control(sheet, 3516)->isEnabled());
        EXPECT_FALSE(Control(sheet, 3514)->isEnabled());
        // Disabled but still checked: switching off must not clear the radio button, because OK
        // reads the mode from the pair even when the switch is off.
        EXPECT_TRUE(Control(sheet, 3516)->isChecked());
        Ok(sheet);
    });
    EXPECT_EQ(Settings().m_EventsLocalFileChanged, 0);
    EXPECT_EQ(Settings().m_EventsLocalFileChangedMode, 0);
}

// OK must not overwrite values that the pages cannot display. They are preset to values the sheet
// has no visible control for and must come out unchanged.
TEST_F(OptionsSheetTest, StoredValuesWithoutAVisibleControlSurviveOk)
{
    Settings().m_NewVersionOnUpdate = 2;
    Settings().m_UpdateOnExit = 1;
    Settings().m_CheckInOnExit = 1;
    Settings().m_SavePosition = 0;
    Settings().m_EnableVMessageLog = 1;
    RunSheet(0x4 | 0x10 | 0x400, [](VPropertySheet *sheet) {
        GoTo(sheet, kDocuments);
        // The stored 2 belongs to neither visible radio button, and 1148 is hidden. With no
        // visible choice checked, OK has to leave the 2 alone and not store 0 or 1.
        EXPECT_FALSE(Control(sheet, 1146)->isChecked());
        EXPECT_FALSE(Control(sheet, 1147)->isChecked());
        EXPECT_FALSE(Control(sheet, 1148)->isVisible());
        GoTo(sheet, kFormat);
        EXPECT_FALSE(Control(sheet, 3342)->isVisible());
        EXPECT_FALSE(Control(sheet, 3342)->isEnabled());
        Ok(sheet);
    });
    EXPECT_EQ(Settings().m_NewVersionOnUpdate, 2);
    EXPECT_EQ(Settings().m_UpdateOnExit, 1);
    EXPECT_EQ(Settings().m_CheckInOnExit, 1);
    EXPECT_EQ(Settings().m_SavePosition, 0);
    EXPECT_EQ(Settings().m_EnableVMessageLog, 1);
}

// The samples must show each format with its own options, independent of the current settings, and
// working them out must not alter those settings.
TEST_F(OptionsSheetTest, DateSamplesShowEachOptionAndLeaveTheSettingsAlone)
{
    Settings().m_DateFormatShowSeconds = 0;
    // Set against what some samples show: seconds are off here, yet 3491 and 3488 must contain
    // them. A sample that merely followed the settings would fail.
    Settings().m_DateFormatMode = 1;
    QMap<int, QString> samples;
    RunSheet(0x400, [&](VPropertySheet *sheet) {
        // The static cast holds because 0x400 alone makes the format page the only, and therefore
        // active, page.
        auto *page = static_cast<OptionsDlg_Format *>(sheet->GetActivePage());
        for (const int id : {3489, 3487, 3486, 3491, 3488, 3485, 3490})
            samples.insert(id, page->SampleText(id));
        Cancel(sheet);
    });
    EXPECT_EQ(Settings().m_DateFormatMode, 1);
    EXPECT_EQ(Settings().m_DateFormatShowSeconds, 0);
    // The hour has one digit before ten o'clock.
    const QRegularExpression withSeconds(QStringLiteral("\\d{1,2}:\\d\\d:\\d\\d"));
    // Matches a numeric date such as 05.03.2024 anywhere in the sample. Neither this pattern nor
    // the one for seconds is anchored, so the negative checks on 3489 exclude them at any
    // position.
    const QRegularExpression digits(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4}"));
    EXPECT_TRUE(withSeconds.match(samples[3491]).hasMatch()) << samples[3491].toStdString();
    EXPECT_TRUE(withSeconds.match(samples[3488]).hasMatch()) << samples[3488].toStdString();
    EXPECT_FALSE(withSeconds.match(samples[3489]).hasMatch()) << samples[3489].toStdString();
    EXPECT_FALSE(digits.match(samples[3489]).hasMatch()) << samples[3489].toStdString();
    EXPECT_TRUE(digits.match(samples[3487]).hasMatch()) << samples[3487].toStdString();
    // Time first: the sample starts with the time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d")).match(samples[3490]).hasMatch())
        << samples[3490].toStdString();
    EXPECT_NE(samples[3486], samples[3485]);
    for (const QString &sample : samples)
        EXPECT_FALSE(sample.isEmpty());
}

// The colour dialog must start from the page's present colour, including one chosen moments ago
// and not yet saved, and only the final choice is written on OK.
TEST_F(OptionsSheetTest, TheBandingColourIsChosenFromThePagesColourAndSavedOnOk)
{
    // Collects the colour each dialog opens with. The handlers hold it by reference, so it has to
    // outlive the sheet.
    QList<QColor> offered;
    // Arms a handler for the next modal window and returns at once; the handler runs later, inside
    // the click. That is why the colour is captured by value: the parameter is gone by then.
    auto choose = [&](const QColor &colour) {
        UiTest::WhenModal([&offered, colour](QWidget *window) {
            auto *dialog = qobject_cast<QColorDialog *>(window);
            EXPECT_NE(dialog, nullptr);
            // An unexpected window is closed rather than ignored, so that its modal loop ends and
            // the test fails instead of hanging.
            if (!dialog) {
                window->close();
                return;
            }
            offered << dialog->currentColor();
            dialog->setCurrentColor(colour);
            dialog->accept();
        });
    };
    Settings().Save();
    const Keys before = Section();
    RunSheet(0x800, [&](VPropertySheet *sheet) {
        choose(QColor(10, 20, 30));
        Click(sheet, 3076);
        choose(QColor(200, 100, 50));
        Click(sheet, 3076);
        Ok(sheet);
    });
    // First the default colour, then the one accepted in the first dialog, which at that point
    // exists only on the page.
    EXPECT_EQ(offered, (QList<QColor>{QColor(215, 236, 218), QColor(10, 20, 30)}));
    Settings().Save();
    // Red is in the lowest byte, then green, then blue: 200 + 100 * 256 + 50 * 65536 = 3302600,
    // written in decimal.
    EXPECT_EQ(Changes(before, Section()), (Keys{{"ColorBanding", QString::number(200 | 100 << 8 | 50 << 16)}}));
}

// --- text encodings ---------------------------------------------------------------------------

namespace {

// The desktop's program for text files: its entry and the user's choice of
// it, gone with the object.
struct DesktopTextProgram
{
    static inline const QString kProgram = QStringLiteral("/usr/bin/tessivo-notes");
    // Both paths are fixed when the object is made, so the destructor removes the same files the
    // constructor wrote.
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/applications/tessivo-notes.desktop");
    const QString choice =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");

    DesktopTextProgram()
    {
        // With a desktop named here, a desktop-specific mimeapps list would take precedence over
        // the plain mimeapps.list written below.
        qunsetenv("XDG_CURRENT_DESKTOP");
        EXPECT_TRUE(TestEnv::WriteFile(entry, "[Desktop Entry]\nType=Application\nName=Notes\n"
                                              "Exec=/usr/bin/tessivo-notes %U\nMimeType=text/plain;\n"));
        // Refers to the entry by its file name, which must match the last part of the entry path.
        EXPECT_TRUE(TestEnv::WriteFile(choice, "[Default Applications]\ntext/plain=tessivo-notes.desktop\n"));
    }
    ~DesktopTextProgram()
    {
        QFile::remove(entry);
        QFile::remove(choice);
    }
};

} // namespace

// Follows the programs from the CodePageHandler section through three readers: GetCodePageHandler,
// the labels of the text page and the commands used to open a document.
TEST_F(OptionsSheetTest, EncodingProgramsHaveTheirDefaultsAndBlankKeysReadAsDefaults)
{
    // Nothing chosen yet: the desktop's program for text files.
    QString view;
    QString edit;
    // A value no case expects, so the first call has to overwrite it.
    int convertTo83 = -5;
    // Must exist before the first lookup, since the defaults come from the desktop's choice, and
    // stays alive to the end because the sheet and the document commands look it up as well.
    const DesktopTextProgram desktop;
    const QString ini = Settings().m_clientIniPath;
    // Three spaces count as no entry, so the viewer of KOI falls back to the default. The spaces
    // around the MAC editor below are trimmed, leaving /usr/bin/kate.
    VProfile::WriteString(ini, QStringLiteral("CodePageHandler"), QStringLiteral("KOIView"), QStringLiteral("   "));
    VProfile::WriteString(ini, QStringLiteral("CodePageHandler"), QStringLiteral("MACEdit"),
                          QStringLiteral("  /usr/bin/kate  "));
    VProfile::WriteString(ini, QStringLiteral("CodePageHandler"), QStringLiteral("WINConvertTo83"),
                          QStringLiteral("1"));
    const struct
    {
        // Encodings are numbered 0 to 4 as WIN, DOS, KOI, MAC and ISO; the key prefixes follow the
        // same order.
        int index;
        const char *view;
        const char *edit;
        // Row 0 gets its 1 from the key written above, while row 1 has no key and still expects 1:
        // the default differs between encodings, as rows 2 to 4 expect 0.
        int convertTo83;
    } cases[] = {
        {0, "/usr/bin/tessivo-notes", "/usr/bin/tessivo-notes", 1},
        {1, "/usr/bin/tessivo-notes", "/usr/bin/tessivo-notes", 1},
        {2, "/usr/bin/tessivo-notes", "/usr/bin/tessivo-notes", 0},
        {3, "/usr/bin/tessivo-notes", "/usr/bin/kate", 0},
        {4, "/usr/bin/tessivo-notes", "/usr/bin/tessivo-notes", 0},
    };
    for (const auto &c : cases) {
        GetCodePageHandler(c.index, view, edit, convertTo83);
        EXPECT_EQ(view, QString::fromUtf8(c.view)) << c.index;
        EXPECT_EQ(edit, QString::fromUtf8(c.edit)) << c.index;
        EXPECT_EQ(convertTo83, c.convertTo83) << c.index;
    }
    EXPECT_EQ(MakeCodePageHandlerKeys(4).convertTo83, QStringLiteral("ISOConvertTo83"));

    QStringList shown;
    // The labels at 3657 hold the editors and those at 3685 the viewers, not the other way round.
    // The MAC row shows it: its editor, kate, comes first.
    RunSheet(0x20, [&](VPropertySheet *sheet) {
        for (int row = 0; row < 5; ++row)
            shown << Control<QLabel>(sheet, 3640 + row)->text() + u'|' + Control<QLabel>(sheet, 3657 + row)->text()
                         + u'|' + Control<QLabel>(sheet, 3685 + row)->text();
        Cancel(sheet);
    });
    const QString notes = DesktopTextProgram::kProgram;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Windows (CP1251)|") + notes + u'|' + notes,
                                  QStringLiteral("DOS (CP866)|") + notes + u'|' + notes,
                                  QStringLiteral("KOI (KOI8-R)|") + notes + u'|' + notes,
                                  QStringLiteral("MAC (apple)|/usr/bin/kate|") + notes,
                                  QStringLiteral("ISO (ISO-8859-5)|") + notes + u'|' + notes}));

    // Opening a text document reads the same programs once the options are
    // installed, and none without them.
    VOptionsUi::Install();
    // One object answers both before and after Uninstall with different results, so the programs
    // are looked up at each call and not when the object is made.
    VDocOperationWindows windows;
    QString reader;
    QString editor;
    bool shortName = false;
    windows.EncodingCommands(3, &reader, &editor, &shortName);
    EXPECT_EQ(reader, notes);
    EXPECT_EQ(editor, QStringLiteral("/usr/bin/kate"));
    EXPECT_FALSE(shortName);
    windows.EncodingCommands(0, &reader, &editor, &shortName);
    EXPECT_TRUE(shortName);
    VOptionsUi::Uninstall();
    // The two strings still hold the programs from the call before, so the call has to clear them
    // and not just leave them untouched.
    windows.EncodingCommands(3, &reader, &editor, &shortName);
    EXPECT_TRUE(reader.isEmpty() && editor.isEmpty());
}

// OK writes what the user changed and nothing else: a page only looked at
// leaves the desktop's program a default, which a later change of the
// desktop's choice still moves.
TEST_F(OptionsSheetTest, TheTextPageWritesOnlyWhatTheUserChangedOnOkAndNothingOnCancel)
{
    const DesktopTextProgram desktop;
    // Arms the handler for the program dialog, then clicks the KOI button, row 2 of the page. Only
    // the viewer and the short-name box are changed, so the editor label must still show the
    // desktop's program once the dialog is accepted.
    auto setUp = [](VPropertySheet *sheet) {
        UiTest::WhenModal([](QWidget *window) {
            auto *dialog = qobject_cast<VDlgApplicationSetup *>(window);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) {
                window->close();
                return;
            }
            dialog->m_viewer->setText(QStringLiteral("/usr/bin/less"));
            FindControlAs<QCheckBox>(dialog, VDlgApplicationSetup::kShortNameId)->setChecked(true);
            dialog->accept();
        });
        Click(sheet, 3058 + 2); // KOI
        EXPECT_EQ(Control<QLabel>(sheet, 3657 + 2)->text(), DesktopTextProgram::kProgram);
        EXPECT_EQ(Control<QLabel>(sheet, 3685 + 2)->text(), QStringLiteral("/usr/bin/less"));
    };
    RunSheet(0x20, [&](VPropertySheet *sheet) { Ok(sheet); });
    Settings().Save(); // the settings keep the section they do not own
    EXPECT_TRUE(Section(QStringLiteral("CodePageHandler")).isEmpty()) << "only looked at";

    // The inner dialog is accepted but the sheet is cancelled: the new viewer reaches the label on
    // the page, yet nothing may reach the file.
    RunSheet(0x20, [&](VPropertySheet *sheet) {
        setUp(sheet);
        Cancel(sheet);
    });
    EXPECT_TRUE(Section(QStringLiteral("CodePageHandler")).isEmpty());

    RunSheet(0x20, [&](VPropertySheet *sheet) {
        setUp(sheet);
        Ok(sheet);
    });
    Settings().Save();
    const Keys written = Section(QStringLiteral("CodePageHandler"));
    // Two keys and no more: the editor was displayed but not changed, so writing it would freeze
    // the desktop's present choice.
    EXPECT_EQ(written.size(), 2);
    EXPECT_EQ(written.value("KOIView"), QStringLiteral("/usr/bin/less"));
    EXPECT_EQ(written.value("KOIConvertTo83"), QStringLiteral("1"));
    EXPECT_FALSE(written.contains("KOIEdit")) << "left as the desktop's";
}

// --- search settings ---------------------------------------------------------------------------

// Numbers of the search beyond what its windows accept are read within those
// bounds: shown and sent so, and so written back.
TEST_F(OptionsSheetTest, SearchNumbersBeyondTheirBoundsAreReadWithinThem)
{
    // One value below its lower bound becomes that bound, 1 for the count and 0 for the lines, and
    // 99999 is cut to 4096 for the fragment length.
    const struct
    {
        const char *key;
        const char *written;
        int controlId;
        const char *read;
    } cases[] = {
        {"SearchMaxCount", "-5", 3562, "1"},
        {"SearchMaxTextFragmentLen", "99999", 3322, "4096"},
        {"SearchMaxTextFragmentLines", "-3", 3323, "0"},
    };
    for (const auto &c : cases)
        VProfile::WriteString(m_iniPath, QStringLiteral("Main"), QString::fromLatin1(c.key), QString::fromLatin1(c.written));
    // The keys were written straight to the file, so the settings in memory know them only after
    // this load, where the bounds are applied.
    Settings().Load();

    VDlgSearchParent dialog;
    dialog.TabControl()->setCurrentIndex(5);
    for (const auto &c : cases)
        EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, c.controlId)->text(), QString::fromLatin1(c.read)) << c.key;
    // A second window over the same setting: its maximum must also show 1 and not the -5 from the
    // file.
    DlgSearchFolder folders(nullptr, nullptr);
    EXPECT_EQ(FindControlAs<QLineEdit>(&folders, DlgSearchFolder::Maximum)->text(), QStringLiteral("1"));

    // "Параметры..." confirmed with OK, and the settings saved.
    VSettingsSheetParams params;
    params.flags = VSettingsSheetParams::kOptionsCommandFlags;
    EXPECT_EQ(RunSheet(params, [](VPropertySheet *sheet) { Ok(sheet); }), VPropertySheet::IdOk);
    Settings().Save();
    // Section is read after the save, so the out-of-range numbers must have been replaced in the
    // file itself.
    const Keys written = Section();
    for (const auto &c : cases)
        EXPECT_EQ(written.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.read)) << c.key;

    // Numbers within the bounds stay as they are.
    VProfile::WriteString(m_iniPath, QStringLiteral("Main"), QStringLiteral("SearchMaxCount"), QStringLiteral("99999"));
    Settings().Load();
    // Bounds belong to each key: 99999 is accepted as a count although the same number was cut as
    // a fragment length.
    EXPECT_EQ(Settings().m_SearchMaxCount, 99999);
}

// Numbers and choices of Client.ini beyond what their windows offer are read
// as those windows would take them: a number within its bounds, a choice
// that is none of the radio buttons as the default. They show so, the
// dialogs take them, and OK writes them back so.
TEST_F(OptionsSheetTest, NumbersAndChoicesBeyondTheirPagesAreReadAsThePagesTakeThem)
{
    // Only DigestCount is a number and moves to its nearest bound, 1000. The rest are choices and
    // fall back to their default, not to the nearest value: -4 becomes 1 for the changed-file
    // mode, where 0 would be nearer.
    const struct
    {
        const char *key;
        const char *written;
        const char *read;
    } cases[] = {
        {"DigestCount", "99999", "1000"},
        {"NewVersionOnUpdate", "9", "0"},
        {"EventsLocalFileChangedMode", "-4", "1"},
        {"EventsLocalFileClosedMode", "2", "1"},
        {"OnDblClick", "3", "0"},
        {"DateFormatMode", "5", "0"},
        {"DateFormatDateThenTimeMode", "2", "0"},
        {"SplitTypeWith3dEye", "7", "0"},
    };
    for (const auto &c : cases)
        VProfile::WriteString(m_iniPath, QStringLiteral("Main"), QString::fromLatin1(c.key), QString::fromLatin1(c.written));
    // Turns the changed-file switch on, so that its pair of modes is enabled on the page opened
    // below.
    VProfile::WriteString(m_iniPath, QStringLiteral("Main"), QStringLiteral("EventsLocalFileChanged"), QStringLiteral("1"));
    Settings().Load();

    VDlgDigest digest;
    // Shown without a modal loop, so the field can be read directly and the dialog dismissed by
    // hand.
    digest.show();
    EXPECT_EQ(FindControlAs<QLineEdit>(&digest, VDlgDigest::Count)->text(), QStringLiteral("1000"));
    digest.reject();

    // Each group shows one of its buttons checked; OK keeps what they show.
    EXPECT_EQ(RunSheet(0x18, [](VPropertySheet *sheet) {
                  // The sheet holds just the pages of 0x8 and 0x10.
                  GoTo(sheet, kAutoUpdate);
                  EXPECT_TRUE(Control<QRadioButton>(sheet, OptionsDlg_AutoUpdate::kChangedAskId)->isChecked());
                  GoTo(sheet, kDocuments);
                  EXPECT_TRUE(Control<QRadioButton>(sheet, OptionsDlg_Documents::kNewVersionId)->isChecked());
                  EXPECT_TRUE(Control<QRadioButton>(sheet, OptionsDlg_Documents::kDblClickViewId)->isChecked());
                  Ok(sheet);
              }),
              VPropertySheet::IdOk);
    Settings().Save();
    const Keys written = Section();
    // Covers keys whose pages were not in the sheet too, such as DigestCount and DateFormatMode.
    // They come out corrected because the load already replaced them in memory and the save writes
    // them from there.
    for (const auto &c : cases)
        EXPECT_EQ(written.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.read)) << c.key;
}
