/*
 * Drives the running main window through its menu bar: it looks up entries by their visible text,
 * compares their command numbers, triggers them and answers the modal windows they open. A modal
 * step has a fixed order. The callback is handed to UiTest::WhenModal before the trigger, the
 * callback must close the window, and a flag checked after the trigger shows that it ran.
 * Settings() carries the chosen pane arrangement from one window to the next, so values are put
 * there before StartFrame() and a second start shows what was kept.
 */
#include "framefixture.h"

#include "dlgopenhistory.h"

#include "testenv.h"
#include "vcontrolid.h"
#include "vinifile.h"
#include "vmenubuilder.h"
#include "vpanes.h"
#include "vpropertysheet.h"
#include "vsearchui.h"
#include "vsettingssheet.h"
#include "vsplitterwnd.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include <tuple>

namespace {

// The running main window with loaded settings and the options commands.
class OptionsFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        VProfile::DropCache();
        SetRememberedSettingsPage(0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test starts a frame
        // on settings that were not loaded.
        ASSERT_TRUE(Settings().ReadWorkDirectory(TestEnv::MakeDir(QStringLiteral("work"))));
        ASSERT_TRUE(Settings().SetProfileFolder(QStringLiteral("ivanov"), 0, true));
        Settings().m_firstStart = 1;
        Settings().m_AutoDisplayOnLineUserMessage = 0;
        VSearchUi::Install();
    }
    void TearDown() override
    {
        VSearchUi::Uninstall();
        FrameTest::TearDown();
    }

    // The menu entry under its top menu, by its text.
    QAction *MenuEntry(const QString &top, const QString &text)
    {
        for (QAction *menu : frame->menuBar()->actions()) {
            // text() returns a copy, so removing the mnemonic mark leaves the real label alone.
            // Entries without a submenu are skipped because the inner loop dereferences menu().
            if (menu->text().remove(u'&') != top || !menu->menu())
                continue;
            // Whatever follows a tab, where Qt keeps a shortcut text, is cut off before comparing;
            // a text without a tab stays whole.
            for (QAction *entry : menu->menu()->actions())
                if (entry->text().remove(u'&').section(u'\t', 0, 0) == text)
                    return entry;
        }
        // The first match wins and a missing entry gives null, so callers assert the result before
        // they trigger it.
        return nullptr;
    }

    // Opens "Настройка..." from the menu, picks a place on "Расположение"
    // and confirms.
    void ChooseArrangement(int radioId, bool ok = true)
    {
        QAction *entry = MenuEntry(QStringLiteral("Вид"), QStringLiteral("Настройка..."));
        ASSERT_NE(entry, nullptr);
        bool ran = false;
        UiTest::WhenModal([&](QWidget *window) {
            ran = true;
            auto *sheet = qobject_cast<VPropertySheet *>(window);
            if (!sheet) {
                ADD_FAILURE() << "no sheet";
                // Even on the failure path the window has to be closed, or the modal loop would
                // keep trigger() from returning.
                window->close();
                return;
            }
            EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Настройка вида"));
            sheet->TabControl()->setCurrentIndex(0);
            if (auto *radio = FindControlAs<QAbstractButton>(sheet->GetActivePage(), radioId))
                radio->click();
            sheet->TabControl()->setCurrentIndex(1); // the panes page is left: written
            if (ok)
                sheet->Button(VPropertySheet::IdOk)->click();
            else
                sheet->Button(VPropertySheet::IdCancel)->click();
        });
        entry->trigger();
        EXPECT_TRUE(ran);
    }
};

} // namespace

// "Параметры..." belongs to "Сервис", "Настройка..." (the look of the
// window) to "Вид".
TEST_F(OptionsFrameTest, TheSettingsCommandsAreInTheirMenusAndEnabled)
{
    StartFrame();
    // std::tuple turns the literals into pointers, so both rows have one type although their texts
    // differ in length; the loop over a braced list needs that.
    for (const auto &[menu, text, id] : {std::tuple{u"Сервис", u"Параметры...", 32854},
                                         std::tuple{u"Вид", u"Настройка...", 32917}}) {
        QAction *entry = MenuEntry(QString::fromUtf16(menu), QString::fromUtf16(text));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(MenuCommandId(entry), id);
        EXPECT_FALSE(CMainFrame::IsAwaitingItsWindow(id));
        EXPECT_TRUE(frame->IsCommandEnabled(id));
    }
}

// "История открытий" is offered in "Сервис" and opens the open history
// with its three columns; without a server it lists nothing.
TEST_F(OptionsFrameTest, TheOpenHistoryIsInTheServiceMenuAndOpensItsWindow)
{
    StartFrame();
    QAction *entry = MenuEntry(QStringLiteral("Сервис"), QStringLiteral("История открытий"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(MenuCommandId(entry), 40002);
    EXPECT_FALSE(CMainFrame::IsAwaitingItsWindow(40002));
    EXPECT_TRUE(frame->IsCommandEnabled(40002));
    bool ran = false;
    UiTest::WhenModal([&](QWidget *window) {
        ran = true;
        auto *history = qobject_cast<DlgOpenHistory *>(window);
        if (!history) {
            ADD_FAILURE() << "no open history";
            window->close();
            return;
        }
        EXPECT_EQ(history->windowTitle(), QStringLiteral("История открытий"));
        QStringList captions;
        for (int column = 0; column < history->List()->GetColumnCount(); ++column)
            captions << history->List()->GetColumn(column)->caption;
        EXPECT_EQ(captions, (QStringList{QStringLiteral("Дата"), QStringLiteral("Документ"), QStringLiteral("Папка")}));
        EXPECT_EQ(history->List()->GetItemCount(), 0);
        FindControlAs<QAbstractButton>(history, DlgOpenHistory::kCloseId)->click();
    });
    entry->trigger();
    EXPECT_TRUE(ran);
}

// A new place of the preview pane is taken by the running window, with the
// same views; a layout with other panes waits for the next start.
TEST_F(OptionsFrameTest, ThePaneArrangementChosenInTheSheetIsAppliedToTheRunningWindow)
{
    // The last row is the one where running and nextStart differ: the open window keeps its
    // preview pane and a new one starts with two panes. The row with ok false still expects a new
    // layout, because leaving the page has already applied the choice before Cancel is pressed.
    const struct
    {
        int radio;
        bool ok;
        CMainFrame::Layout running;
        CMainFrame::Layout nextStart;
        bool previewRightOfList;
        bool previewBelowList;
    } cases[] = {
        {3436, true, CMainFrame::kLayoutPreview2, CMainFrame::kLayoutPreview2, true, false},  // "Справа"
        {3435, true, CMainFrame::kLayoutPreview1, CMainFrame::kLayoutPreview1, false, true},  // "Внизу"
        {3438, false, CMainFrame::kLayoutPreview3, CMainFrame::kLayoutPreview3, false, false}, // left, then Cancel
        {3434, true, CMainFrame::kLayoutPreview0, CMainFrame::kLayoutTwoPanes, false, true},  // no preview pane
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radio);
        // The round before left its own choice in the settings; these three values bring the
        // window back to kLayoutPreview0.
        Settings().m_Show3dEyeOnNextStart = 1;
        Settings().m_SplitTypeWith3dEye = 0;
        Settings().m_VerticalSplit = 0;
        StartFrame();
        frame->resize(1200, 800);
        ASSERT_EQ(frame->CurrentLayout(), CMainFrame::kLayoutPreview0);
        // The pointers are taken before the change, so comparing them afterwards proves that the
        // same widgets were moved and not built anew.
        QWidget *list = frame->GetPaneWindow(kPaneRightView);
        QWidget *preview = frame->GetPaneWindow(kPanePreview);
        QWidget *tree = frame->GetPaneWindow(kPaneLeftView);
        ASSERT_NE(preview, nullptr);

        ChooseArrangement(c.radio, c.ok);
        EXPECT_EQ(frame->CurrentLayout(), c.running);
        EXPECT_EQ(frame->GetPaneWindow(kPaneRightView), list);
        EXPECT_EQ(frame->GetPaneWindow(kPanePreview), preview);
        EXPECT_EQ(frame->GetPaneWindow(kPaneLeftView), tree);
        frame->MainSplitter()->RecalcLayout();
        // Panes may have different parents, so both are mapped to the frame before they are
        // compared. QRect::right() is left + width - 1, so a preview that starts directly beside
        // the list still passes the >= test.
        const QRect listRect(list->mapTo(frame.get(), QPoint(0, 0)), list->size());
        const QRect previewRect(preview->mapTo(frame.get(), QPoint(0, 0)), preview->size());
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(previewRect.left() >= listRect.right(), c.previewRightOfList);
        EXPECT_EQ(previewRect.top() >= listRect.bottom(), c.previewBelowList);

        // The old window is gone before the next one starts, so the second layout can come only
        // from what was saved.
        frame.reset();
        StartFrame();
        EXPECT_EQ(frame->CurrentLayout(), c.nextStart);
        frame.reset();
    }
}
