/*
 * Checks how the main frame lays out its window: a test writes settings and server flags, builds a
 * frame, and reads back pane keys, splitter sizes, window placement, tool bars and menus. The
 * settings outlive a frame, so what CanCloseClient stores for one run is what the next frame
 * starts from, and frame.reset() marks the end of a run. Tests that need exact control call
 * CreateAndShow and, where wanted, OnStartMessage themselves; the others use StartFrame. Settle
 * comes before geometry is read, because the window system and the layout act through events.
 */
#include "framefixture.h"

#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdocumentrecord.h"
#include "vpanes.h"
#include "vsplitterwnd.h"
#include "vstatusbar.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {

class LayoutTest : public FrameTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first, so the values written below are the ones the frame will
        // read.
        FrameTest::SetUp();
        Settings().m_StartCount = 3;
        Settings().m_firstStart = 1; // no saved sizes unless a test says so
        Settings().m_ShowAdminViewsForAdmin = 1;
        Settings().m_Show3dEyeOnNextStart = 0;
    }
    void TearDown() override
    {
        // The registered pane factories are global and may capture locals of a test by reference,
        // so they must be gone before the next test builds a frame.
        VPaneControls::Clear();
        FrameTest::TearDown();
    }
    static QList<int> ToolBarCommands(const QToolBar *bar)
    {
        // Separators become 0, so a comparison covers the grouping of the buttons as well as their
        // order.
        QList<int> ids;
        for (const QAction *action : bar->actions())
            ids << (action->isSeparator() ? 0 : action->data().toInt());
        return ids;
    }
    static QStringList MenuTitles(CMainFrame &f)
    {
        QStringList titles;
        for (const QAction *action : f.menuBar()->actions())
            titles << action->text();
        return titles;
    }
    // The window's stored placement: the screen's top left corner, the
    // given share of its width and height.
    void PlaceWindow(int percent)
    {
        Settings().m_WindowPosX = 0;
        Settings().m_WindowPosY = 0;
        // The size is a percentage, not pixels: 60 on a screen of 1600 by 1000 gives a window of
        // 960 by 600.
        Settings().m_WindowWidth = percent;
        Settings().m_WindowHeight = percent;
    }
    void Settle()
    {
        // Several passes, because handling one event can post others, such as a resize that leads
        // to a new layout and then a repaint.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(LayoutTest, EachLayoutGivesItsPaneKeysInOrder)
{
    const struct
    {
        // Administration panes appear only if the server sets the flag and the setting below is on
        // as well; the third row has the flag without the setting and gets two panes.
        uint32_t flags;
        int showAdmin;
        int preview;
        int arrangement;
        int vertical;
        CMainFrame::Layout layout;
        // The order counts: a key's position in this list is the index the frame must give that
        // pane.
        QList<int> keys;
    } cases[] = {
        {1, 1, 0, 0, 0, CMainFrame::kLayoutAdministration, {1, 2, 4, 5}},
        {1, 1, 1, 2, 0, CMainFrame::kLayoutAdministrationPreview, {1, 4, 2, 3, 5}},
        {1, 0, 0, 0, 0, CMainFrame::kLayoutTwoPanes, {1, 2}}, // administration views switched off
        {0, 1, 0, 0, 1, CMainFrame::kLayoutTwoPanes, {1, 2}},
        {0, 1, 1, 0, 0, CMainFrame::kLayoutPreview0, {1, 2, 3}},
        {0, 1, 1, 1, 0, CMainFrame::kLayoutPreview1, {1, 2, 3}},
        {0, 1, 1, 2, 0, CMainFrame::kLayoutPreview2, {1, 2, 3}},
        {0, 1, 1, 3, 0, CMainFrame::kLayoutPreview3, {1, 3, 2}},
        {0, 1, 1, 7, 0, CMainFrame::kLayoutPreview0, {1, 2, 3}}, // unknown arrangement: the first one
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " preview " << c.preview << " arrangement "
                                        << c.arrangement);
        server->flags = c.flags;
        Settings().m_ShowAdminViewsForAdmin = c.showAdmin;
        Settings().m_Show3dEyeOnNextStart = c.preview;
        Settings().m_SplitTypeWith3dEye = c.arrangement;
        Settings().m_VerticalSplit = c.vertical;
        CMainFrame &f = MakeFrame();
        f.CreateAndShow(0);
        EXPECT_EQ(f.CurrentLayout(), c.layout);
        EXPECT_EQ(f.PaneKeys(), c.keys);
        // A static query, so it is asked while this case's frame still exists.
        EXPECT_EQ(CMainFrame::IsPreviewPresent(), c.keys.contains(3));
        for (int i = 0; i < c.keys.size(); ++i) {
            // The index is looked up twice, once from the key and once from the pane's window, and
            // both must agree with the pane's position.
            EXPECT_EQ(f.FindPaneByKey(c.keys[i]), i);
            EXPECT_EQ(f.FindPaneOfWindow(f.GetPaneWindow(c.keys[i])), i);
        }
        // No layout has a key 9. An unknown key gives -1 as index and a null window instead of
        // some default pane.
        EXPECT_EQ(f.FindPaneByKey(9), -1);
        EXPECT_EQ(f.GetPaneWindow(9), nullptr);
        frame.reset();
    }
    // The last case stored arrangement 7. The frame does not merely treat it as 0, it also writes
    // the 0 back to the settings.
    EXPECT_EQ(Settings().m_SplitTypeWith3dEye, 0);
}

TEST_F(LayoutTest, TwoPaneLayoutsStackOrStandSideBySide)
{
    // In spite of the setting's name, 1 stacks the panes as two rows and 0 puts them side by side
    // as two columns.
    Settings().m_VerticalSplit = 1;
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    EXPECT_EQ(f.MainSplitter()->RowCount(), 2);
    EXPECT_EQ(f.MainSplitter()->ColumnCount(), 1);
    EXPECT_EQ(f.Panes()[1].row, 1);
    // f refers to the frame destroyed here, so the rest of the test goes through the fixture's
    // pointer.
    frame.reset();
    Settings().m_VerticalSplit = 0;
    MakeFrame().CreateAndShow(0);
    EXPECT_EQ(frame->MainSplitter()->ColumnCount(), 2);
    EXPECT_EQ(frame->Panes()[1].column, 1);
    // The first column starts at the tree's 200 pixels.
    EXPECT_EQ(frame->MainSplitter()->ColumnIdeal(0), 200);
}

TEST_F(LayoutTest, SavedSizesAreRestoredByPaneKeyAfterALayoutChange)
{
    // Saved by a two-pane run: slot 0 the list, slot 1 the tree.
    Settings().m_SplitterV_First = 111;
    Settings().m_SplitterH_First = 222;
    // A slot names its pane by key, so the order of the slots need not match the order of the
    // panes.
    Settings().m_SplitterPaneType[0] = kPaneRightView;
    Settings().m_SplitterV[0] = 640;
    Settings().m_SplitterH[0] = 380;
    Settings().m_SplitterPaneType[1] = kPaneLeftView;
    Settings().m_SplitterV[1] = 260;
    Settings().m_SplitterH[1] = 500;
    // Now with the preview pane, tree beside the list over the preview.
    Settings().m_Show3dEyeOnNextStart = 1;
    Settings().m_SplitTypeWith3dEye = 0;
    Settings().m_firstStart = 0;
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    ASSERT_EQ(f.PaneKeys(), (QList<int>{1, 2, 3}));
    // An entry carries its own splitter along with its row and column, because in this layout the
    // list and the preview share a splitter that is nested beside the tree.
    const VPaneEntry tree = f.Panes()[0];
    const VPaneEntry list = f.Panes()[1];
    const VPaneEntry preview = f.Panes()[2];
    EXPECT_EQ(tree.splitter->ColumnIdeal(tree.column), 260); // the tree's slot, not slot 0
    EXPECT_EQ(list.splitter->ColumnIdeal(list.column), 640);
    EXPECT_EQ(list.splitter->RowIdeal(list.row), 380);
    EXPECT_EQ(preview.splitter->RowIdeal(preview.row), 0); // never saved: its layout size
}

TEST_F(LayoutTest, AFirstStartIgnoresTheSavedSizes)
{
    // The slot and the first pair hold the same 333, so a width of 200 can only mean that both
    // were ignored.
    Settings().m_SplitterPaneType[0] = kPaneLeftView;
    Settings().m_SplitterV[0] = 333;
    Settings().m_SplitterV_First = 333;
    for (const int first : {1, 0}) {
        SCOPED_TRACE(first);
        Settings().m_firstStart = first;
        const int before = Settings().m_StartCount;
        CMainFrame &f = MakeFrame();
        EXPECT_EQ(f.IsFirstStart(), first == 1);
        // The counter is raised while the frame is being made, before CreateAndShow.
        EXPECT_EQ(Settings().m_StartCount, before + 1);
        f.CreateAndShow(0);
        EXPECT_EQ(f.MainSplitter()->ColumnIdeal(0), first ? 200 : 333);
        frame.reset();
    }
    // The one-time switch does the same.
    Settings().m_firstStart = 0;
    Settings().m_turnOnFirstStart = 1;
    MakeFrame().CreateAndShow(0);
    EXPECT_EQ(frame->MainSplitter()->ColumnIdeal(0), 200);
}

TEST_F(LayoutTest, PlacementIsValidatedAndClampedAgainstTheScreen)
{
    // Round numbers keep the percentages easy to follow: 50 by 60 gives 800 by 600, and the
    // fallback of four fifths gives 1280 by 800.
    screen->size = QSize(1600, 1000);
    const struct
    {
        // Width and height are percentages: 99 is still taken, while 0 and 100 are refused. A
        // negative position is refused too.
        int x, y, w, h, maximized;
        bool placed;
        // For x = 1590 the left edge moves only to 1540, which leaves 60 of the 1600 pixels on the
        // screen; the window is not pulled in completely. A top edge of 900 stays as it is, while
        // 1000 lies outside the screen and rejects the whole placement.
        QRect expected;   // when placed
        // The pulled-back position must also reach the settings, so 1590 becomes 1540 there as
        // well.
        QPoint storedPos; // the clamped values kept in the settings
    } cases[] = {
        {100, 50, 50, 60, 0, true, {100, 50, 800, 600}, {100, 50}},
        {100, 50, 99, 99, 0, true, {100, 50, 1584, 990}, {100, 50}},
        {1590, 1000, 50, 50, 0, false, {}, {}},                   // top edge below the screen
        {1590, 900, 50, 50, 0, true, {1540, 900, 800, 500}, {1540, 900}}, // left edge pulled back
        {100, 50, 100, 60, 0, false, {}, {}},
        {100, 50, 50, 0, 0, false, {}, {}},
        {-1, 50, 50, 60, 0, false, {}, {}},
        {-1, -1, -1, -1, 1, false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        Settings().m_WindowPosX = c.x;
        Settings().m_WindowPosY = c.y;
        Settings().m_WindowWidth = c.w;
        Settings().m_WindowHeight = c.h;
        Settings().m_WindowMaximized = c.maximized;
        CMainFrame &f = MakeFrame();
        f.CreateAndShow(0);
        // Three outcomes: a valid placement is used, a refused one with the maximized mark starts
        // maximized, and a refused one without it gets the default size.
        if (c.placed) {
            EXPECT_EQ(f.pos(), c.expected.topLeft());
            EXPECT_EQ(f.size(), c.expected.size());
            EXPECT_EQ(QPoint(Settings().m_WindowPosX, Settings().m_WindowPosY), c.storedPos);
        } else if (c.maximized) {
            EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
        } else {
            // Never placed: four fifths of the screen, centred.
            EXPECT_EQ(f.size(), QSize(1280, 800));
            EXPECT_FALSE(f.windowState() & Qt::WindowMaximized);
        }
        frame.reset();
    }
}

TEST_F(LayoutTest, AWindowNotOnTheScreenKeepsTheStoredPlacement)
{
    // Each test here that closes a frame turns this off first and then expects CanCloseClient to
    // answer 0.
    Settings().m_ShowCheckedDocsOnExit = 0;
    CMainFrame &f = StartFrame();
    Settle();
    f.hide();
    // Marker values, written after the start and after hiding. If the close stored the window's
    // real position and sizes, they would be overwritten.
    Settings().m_WindowPosX = 20;
    Settings().m_SplitterV_First = 250;
    Settings().m_SplitterH_First = 300;
    // An assertion, because after a refused close the unchanged values would prove nothing.
    ASSERT_EQ(f.CanCloseClient(0), 0);
    EXPECT_EQ(Settings().m_WindowPosX, 20);
    EXPECT_EQ(Settings().m_SplitterV_First, 250);
    EXPECT_EQ(Settings().m_SplitterH_First, 300);
    frame.reset();
}

TEST_F(LayoutTest, TheWindowKeepsItsPlacementOverStartsAndCloses)
{
    // A small screen, so that the window's frame (which the window system
    // adds around the placed size) would show in the stored percentages.
    screen->size = QSize(500, 300);
    Settings().m_ShowCheckedDocsOnExit = 0;
    Settings().m_WindowPosX = 20;
    Settings().m_WindowPosY = 30;
    Settings().m_WindowWidth = 80;
    Settings().m_WindowHeight = 80;
    Settings().m_WindowMaximized = 0;
    // The settings are written once, before the loop. From the second round on the frame reads
    // what the previous one stored, so a small error would add up.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CMainFrame &f = StartFrame();
        Settle();
        // 80 percent of 500 by 300.
        EXPECT_EQ(f.size(), QSize(400, 240));
        ASSERT_EQ(f.CanCloseClient(0), 0);
        EXPECT_EQ(QPoint(Settings().m_WindowPosX, Settings().m_WindowPosY), QPoint(20, 30));
        EXPECT_EQ(Settings().m_WindowWidth, 80);
        EXPECT_EQ(Settings().m_WindowHeight, 80);
        frame.reset();
    }
}

// Closed maximized, the window keeps the placement it is restored to and
// comes back maximized over it, start after start.
TEST_F(LayoutTest, AWindowClosedMaximizedComesBackMaximized)
{
    // The stored 50 and 60 percent stand for 800 by 600 here, the size expected once the window is
    // restored.
    screen->size = QSize(1600, 1000);
    Settings().m_ShowCheckedDocsOnExit = 0;
    Settings().m_WindowPosX = 100;
    Settings().m_WindowPosY = 50;
    Settings().m_WindowWidth = 50;
    Settings().m_WindowHeight = 60;
    Settings().m_WindowMaximized = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CMainFrame &f = StartFrame();
        Settle();
        // Asked only after Settle, because the window system maximizes the window later than the
        // start itself.
        ASSERT_TRUE(f.windowState() & Qt::WindowMaximized);
        ASSERT_EQ(f.CanCloseClient(0), 0);
        EXPECT_EQ(Settings().m_WindowMaximized, 1);
        // What is stored is the placement under the maximized window. Storing the maximized size
        // instead would lose the size to go back to.
        EXPECT_EQ(QPoint(Settings().m_WindowPosX, Settings().m_WindowPosY), QPoint(100, 50));
        EXPECT_EQ(Settings().m_WindowWidth, 50);
        EXPECT_EQ(Settings().m_WindowHeight, 60);
        frame.reset();
    }
    // Restored by the user, it takes that placement; so closed, it starts
    // there, not maximized.
    CMainFrame &f = StartFrame();
    Settle();
    // The change of state arrives through events, so the size may be read only after the next
    // Settle.
    f.showNormal();
    Settle();
    EXPECT_EQ(f.size(), QSize(800, 600));
    ASSERT_EQ(f.CanCloseClient(0), 0);
    EXPECT_EQ(Settings().m_WindowMaximized, 0);
    frame.reset();
    // The frame behind f is gone, hence a new reference for the next run.
    CMainFrame &again = StartFrame();
    Settle();
    EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.size(), QSize(800, 600));
    frame.reset();
}

TEST_F(LayoutTest, AMaximizedStartKeepsThePanesItWasGiven)
{
    // Saved by an earlier run; the window comes back maximized. The window
    // system maximizes it only after the start-up message has been taken.
    Settings().m_firstStart = 0;
    Settings().m_Show3dEyeOnNextStart = 1;
    Settings().m_SplitTypeWith3dEye = 0;
    Settings().m_SplitterV_First = 350;
    Settings().m_SplitterH_First = 400;
    Settings().m_SplitterPaneType[0] = kPaneLeftView;
    Settings().m_SplitterV[0] = 350;
    Settings().m_SplitterH[0] = 400;
    Settings().m_SplitterPaneType[1] = kPaneRightView;
    Settings().m_SplitterV[1] = 600;
    Settings().m_SplitterH[1] = 300;
    // A position of -1 makes the placement invalid, so only the maximized mark below decides how
    // the window opens.
    Settings().m_WindowPosX = -1;
    Settings().m_WindowMaximized = 1;
    CMainFrame &f = StartFrame();
    Settle();
    ASSERT_TRUE(f.windowState() & Qt::WindowMaximized);
    const VPaneEntry list = f.Panes()[1];
    const VPaneEntry preview = f.Panes()[2];
    int tree = 0, listHeight = 0, previewHeight = 0, minimum = 0;
    // GetColumnInfo and GetRowInfo report the size in use after layout, whereas ColumnIdeal and
    // RowIdeal give the size asked for. The minimum is returned along with it and not needed here.
    f.MainSplitter()->GetColumnInfo(0, tree, minimum);
    list.splitter->GetRowInfo(list.row, listHeight, minimum);
    preview.splitter->GetRowInfo(preview.row, previewHeight, minimum);
    // The saved 350 and 300 survive although the window grew after the panes were set up. Scaling
    // them with that growth would enlarge them a little more at each maximized start.
    EXPECT_EQ(tree, 350);
    EXPECT_EQ(listHeight, 300);
    EXPECT_GT(previewHeight, 0);

    // A maximizing by the user later is followed in proportion again.
    f.OnSize(CMainFrame::kSizeRestored, QRect(0, 0, 800, 600));
    f.MainSplitter()->GetColumnInfo(0, tree, minimum);
    f.OnSize(CMainFrame::kSizeMaximized, QRect(0, 0, 1600, 600));
    EXPECT_EQ(f.MainSplitter()->ColumnIdeal(0), std::max(tree * 2, 40));
}

TEST_F(LayoutTest, EveryPaneIsUsableAtAFirstStartAndAfterAnArrangementChange)
{
    // Saved by a run with the tree beside the list, both as high as the window.
    const auto saveSideBySide = [this] {
        Settings().m_SplitterV_First = 300;
        // Taken over as a row height in a stacked layout, 700 would leave the lower pane next to
        // no room. The later cases look for exactly that.
        Settings().m_SplitterH_First = 700;
        Settings().m_SplitterPaneType[0] = kPaneLeftView;
        Settings().m_SplitterV[0] = 300;
        Settings().m_SplitterH[0] = 700;
        Settings().m_SplitterPaneType[1] = kPaneRightView;
        Settings().m_SplitterV[1] = 900;
        Settings().m_SplitterH[1] = 700;
    };
    const struct
    {
        const char *what;
        int firstStart, preview, arrangement, stacked;
    } cases[] = {
        {"first start, two panes", 1, 0, 0, 0},
        {"first start, two panes stacked", 1, 0, 0, 1},
        {"first start, preview 0", 1, 1, 0, 0},
        {"first start, preview 1", 1, 1, 1, 0},
        {"first start, preview 2", 1, 1, 2, 0},
        {"first start, preview 3", 1, 1, 3, 0},
        {"then stacked", 0, 0, 0, 1},
        {"then preview 0", 0, 1, 0, 0},
        {"then preview 2", 0, 1, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so that no case starts from what an earlier frame left in
        // the settings.
        saveSideBySide();
        Settings().m_firstStart = c.firstStart;
        Settings().m_Show3dEyeOnNextStart = c.preview;
        Settings().m_SplitTypeWith3dEye = c.arrangement;
        Settings().m_VerticalSplit = c.stacked;
        PlaceWindow(75);
        CMainFrame &f = StartFrame();
        Settle();
        for (int i = 0; i < f.Panes().size(); ++i) {
            SCOPED_TRACE(f.Panes()[i].key);
            const QWidget *pane = f.GetPaneAt(i);
            // Stops here on a null pane, because the following checks dereference it.
            ASSERT_NE(pane, nullptr);
            EXPECT_TRUE(pane->isVisible());
            EXPECT_GE(pane->width(), 100);
            EXPECT_GE(pane->height(), 100);
        }
        frame.reset();
    }
}

// Whatever Client.ini holds for the panes (nothing yet, zeros, only some
// values, sizes larger than the screen, negative numbers), every pane of
// every arrangement comes back shown and usable.
TEST_F(LayoutTest, AWindowStartedMaximizedIsRestoredToTheStartSizeWithUsablePanes)
{
    // No placement of its own, only the mark that the window was maximized,
    // and a layout of zeros; the screen is the window system's own, so that
    // maximized is the whole of it.
    screen->size = QGuiApplication::primaryScreen()->availableGeometry().size();
    Settings().m_firstStart = 0;
    Settings().m_Show3dEyeOnNextStart = 1;
    Settings().m_SplitTypeWith3dEye = 0;
    Settings().m_SplitterV_First = 0;
    Settings().m_SplitterH_First = 0;
    // All slots are zeroed, not just those this layout uses, so no leftover size can help a pane.
    for (int slot = 0; slot < VClientSettings::kSplitterCount; ++slot) {
        Settings().m_SplitterV[slot] = 0;
        Settings().m_SplitterH[slot] = 0;
    }
    Settings().m_WindowPosX = -1;
    Settings().m_WindowMaximized = 1;
    CMainFrame &f = StartFrame();
    Settle();
    ASSERT_TRUE(f.windowState() & Qt::WindowMaximized);

    // The panes were laid out for the full screen, from zeros, and now have to fit a smaller
    // window. This is where one could end up with no room.
    f.showNormal();
    Settle();
    EXPECT_FALSE(f.windowState() & Qt::WindowMaximized);
    // Multiplied before dividing, so only the last fraction is dropped: a width of 1366 gives
    // 1092.
    EXPECT_EQ(f.size(), QSize(screen->size.width() * 4 / 5, screen->size.height() * 4 / 5));
    for (int i = 0; i < f.Panes().size(); ++i) {
        SCOPED_TRACE(f.Panes()[i].key);
        EXPECT_GE(f.GetPaneAt(i)->width(), CMainFrame::kUsablePaneSize);
        EXPECT_GE(f.GetPaneAt(i)->height(), CMainFrame::kUsablePaneSize);
    }
}

TEST_F(LayoutTest, NoStoredLayoutRestoresAPaneBelowItsUsableSize)
{
    struct Stored
    {
        const char *what;
        // Also the value a pane dragged shut leaves behind: 0 in the first pair while the slots
        // still hold sizes.
        int first;      // SplitterV_First and SplitterH_First
        int perSlot;    // SplitterV%d and SplitterH%d of every slot
        // If false, the slots get pane key 0, which belongs to no pane, so their sizes cannot be
        // matched to one.
        bool keyed;     // the slots name their panes
    };
    const Stored stored[] = {
        {"none yet", 0, 0, false},
        {"zeros", 0, 0, true},
        {"partial: the first pair zero, the slots kept", 0, 220, true},
        {"huge", 50000, 50000, true},
        {"negative", -300, -300, true},
        {"a pane dragged shut", 0, 900, true},
    };
    const struct
    {
        const char *what;
        uint32_t flags;
        int preview, arrangement, stacked;
    } layouts[] = {
        {"two panes", 0, 0, 0, 0},          {"two panes stacked", 0, 0, 0, 1},
        {"preview 0", 0, 1, 0, 0},          {"preview 1", 0, 1, 1, 0},
        {"preview 2", 0, 1, 2, 0},          {"preview 3", 0, 1, 3, 0},
        {"administration", 1, 0, 0, 0},     {"administration with preview", 1, 1, 0, 0},
    };
    // Indexed by slot below, so it needs an entry for each of the kSplitterCount slots. 4 and 5
    // are the administration tree and list.
    const int keys[] = {kPaneLeftView, kPaneRightView, kPanePreview, 4, 5};
    // Six stored states times eight layouts give 48 combinations, each started twice.
    for (const Stored &st : stored) {
        for (const auto &layout : layouts) {
            SCOPED_TRACE(testing::Message() << st.what << ", " << layout.what);
            server->flags = layout.flags;
            // Not a first start, otherwise the stored values would be ignored and the test would
            // check nothing.
            Settings().m_firstStart = 0;
            Settings().m_Show3dEyeOnNextStart = layout.preview;
            Settings().m_SplitTypeWith3dEye = layout.arrangement;
            Settings().m_VerticalSplit = layout.stacked;
            PlaceWindow(60);
            Settings().m_SplitterV_First = st.first;
            Settings().m_SplitterH_First = st.first;
            for (int slot = 0; slot < VClientSettings::kSplitterCount; ++slot) {
                // Slot 0 names the tree, slot 1 the list, and so on, whether or not the layout
                // shows that pane.
                Settings().m_SplitterPaneType[slot] = st.keyed ? keys[slot] : 0;
                Settings().m_SplitterV[slot] = st.perSlot;
                Settings().m_SplitterH[slot] = st.perSlot;
            }
            CMainFrame &f = StartFrame();
            Settle();
            for (int i = 0; i < f.Panes().size(); ++i) {
                SCOPED_TRACE(f.Panes()[i].key);
                const QWidget *pane = f.GetPaneAt(i);
                ASSERT_NE(pane, nullptr);
                EXPECT_TRUE(pane->isVisible());
                EXPECT_GE(pane->width(), CMainFrame::kUsablePaneSize);
                EXPECT_GE(pane->height(), CMainFrame::kUsablePaneSize);
            }
            // What this run stores brings the same panes back.
            Settings().m_ShowCheckedDocsOnExit = 0;
            // The close replaces the odd values with the sizes in use, and the second start has to
            // manage with those.
            ASSERT_EQ(f.CanCloseClient(0), 0);
            frame.reset();
            CMainFrame &again = StartFrame();
            Settle();
            for (int i = 0; i < again.Panes().size(); ++i) {
                SCOPED_TRACE(testing::Message() << "next start, pane " << again.Panes()[i].key);
                EXPECT_GE(again.GetPaneAt(i)->width(), CMainFrame::kUsablePaneSize);
                EXPECT_GE(again.GetPaneAt(i)->height(), CMainFrame::kUsablePaneSize);
            }
            frame.reset();
        }
    }
}

// A pane dragged shut keeps its divider at the edge: the divider can be
// dragged back, or double-clicked, and the pane is open again. At the next
// start it is open whatever was stored.
TEST_F(LayoutTest, APaneDraggedShutCanBeOpenedAgainAndIsNotRestoredShut)
{
    // Makes the last part meaningful: the next start really reads the stored 0 and still has to
    // open the pane.
    Settings().m_firstStart = 0;
    PlaceWindow(60);
    CMainFrame &f = StartFrame();
    Settle();
    VSplitterWnd *main = f.MainSplitter();
    QWidget *tree = f.GetPaneAt(0);
    ASSERT_EQ(main->ColumnCount(), 2);
    const auto dragDivider = [&](int to) {
        // Read afresh for each drag, because the divider stands elsewhere after the previous one.
        const QPoint from = main->ColumnDividerRect(0).center();
        QTest::mousePress(main, Qt::LeftButton, {}, from);
        // Built by hand so that the event carries the left button as held down, which is what
        // makes the move a drag. The changed button of a move event is NoButton.
        QMouseEvent move(QEvent::MouseMove, QPointF(to, from.y()), main->mapToGlobal(QPointF(to, from.y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main, &move);
        QTest::mouseRelease(main, Qt::LeftButton, {}, QPoint(to, from.y()));
    };
    // Shut by a drag to the left edge: the divider stays at the edge.
    dragDivider(0);
    int width = 0, minimum = 0;
    main->GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, 0);
    // At width 0 the pane is hidden, not just squeezed, so reopening has to show it again as well
    // as give it a width.
    EXPECT_FALSE(tree->isVisible());
    // The divider must stay inside the splitter, or there would be nothing left to take hold of.
    EXPECT_EQ(main->ColumnDividerRect(0).left(), 0);
    // Dragged back.
    dragDivider(240);
    main->GetColumnInfo(0, width, minimum);
    // Only a lower bound: the place where the divider was grabbed and its thickness may cost a few
    // of the 240 pixels.
    EXPECT_GE(width, 200);
    EXPECT_TRUE(tree->isVisible());
    // Shut again, then a double click on the divider.
    dragDivider(0);
    ASSERT_FALSE(tree->isVisible());
    QTest::mouseDClick(main, Qt::LeftButton, {}, main->ColumnDividerRect(0).center());
    main->GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, VSplitterWnd::kReopenSize);
    EXPECT_TRUE(tree->isVisible());
    // The list dragged against the right edge (it keeps only its minimum)
    // opens the same way.
    dragDivider(main->width());
    int listWidth = 0;
    main->GetColumnInfo(1, listWidth, minimum);
    // Unlike the tree, the list does not have to reach 0 here; being no wider than its minimum
    // counts as shut.
    ASSERT_LE(listWidth, minimum);
    // The same divider serves both sides. The double click opens whichever neighbour is shut, this
    // time the right one.
    QTest::mouseDClick(main, Qt::LeftButton, {}, main->ColumnDividerRect(0).center());
    EXPECT_TRUE(f.GetPaneAt(1)->isVisible());
    EXPECT_GE(f.GetPaneAt(1)->width(), VSplitterWnd::kReopenSize);

    // Closed with the tree shut: the next start shows it.
    dragDivider(0);
    Settings().m_ShowCheckedDocsOnExit = 0;
    ASSERT_EQ(f.CanCloseClient(0), 0);
    // The shut state is stored as it is. It is the next start that refuses to bring it back, not
    // the close.
    EXPECT_EQ(Settings().m_SplitterV_First, 0);
    frame.reset();
    CMainFrame &again = StartFrame();
    Settle();
    EXPECT_TRUE(again.GetPaneAt(0)->isVisible());
    EXPECT_GE(again.GetPaneAt(0)->width(), CMainFrame::kUsablePaneSize);
}

TEST_F(LayoutTest, TheMinimumWindowSizeFollowsTheScreen)
{
    screen->size = QSize(1280, 1024);
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    // 512 is two fifths of 1280, and 341 is the whole part of 1024 / 3.
    EXPECT_EQ(f.MinimumTrackingSize(), QSize(512, 341));
    EXPECT_EQ(f.minimumSize(), QSize(512, 341));
}

TEST_F(LayoutTest, PanesKeepTheirProportionsOnlyAfterTheStart)
{
    Settings().m_Show3dEyeOnNextStart = 1;
    Settings().m_SplitTypeWith3dEye = 0;
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0); // the start message is posted, and not taken before the checks below
    VSplitterWnd *main = f.MainSplitter();
    const VPaneEntry list = f.Panes()[1];

    // Before the start message no size changes.
    f.OnSize(CMainFrame::kSizeRestored, QRect(0, 0, 1000, 800));
    f.OnSize(CMainFrame::kSizeRestored, QRect(0, 0, 500, 400));
    EXPECT_EQ(main->ColumnIdeal(0), 200);

    // Called directly instead of through the event loop, so the test decides exactly when the
    // scaling begins.
    f.OnStartMessage();
    // The first size after the start sets the reference of 1000 by 800 that the next call is
    // measured against.
    f.OnSize(CMainFrame::kSizeRestored, QRect(0, 0, 1000, 800));
    int tree = 0, listHeight = 0, minimum = 0;
    main->GetColumnInfo(0, tree, minimum);
    list.splitter->GetRowInfo(list.row, listHeight, minimum);
    // With a width of 0 the check below would compare against the floor of 40 and say nothing
    // about scaling.
    ASSERT_GT(tree, 0);
    f.OnSize(CMainFrame::kSizeRestored, QRect(0, 0, 500, 400));
    // Halving rounds up: a width of 201 becomes 101. Columns follow the window's width and rows
    // its height.
    EXPECT_EQ(main->ColumnIdeal(0), std::max((tree + 1) / 2, 40));
    EXPECT_EQ(list.splitter->RowIdeal(list.row), std::max((listHeight + 1) / 2, 40));

    // Never below 40 pixels.
    main->SetColumnInfo(0, 60, 10);
    // SetColumnInfo only records the wanted size; the layout has to run before that size is in use
    // and can serve as the base for scaling.
    main->RecalcLayout();
    f.OnSize(CMainFrame::kSizeRestored, QRect(0, 0, 125, 400));
    EXPECT_EQ(main->ColumnIdeal(0), 40);

    // Maximizing a minimized window directly does not rescale; restoring does.
    main->SetColumnInfo(0, 200, 10);
    main->RecalcLayout();
    f.OnSize(CMainFrame::kSizeMinimized, QRect());
    f.OnSize(CMainFrame::kSizeMaximized, QRect(0, 0, 250, 400));
    // Measured against the last restored width of 125, the 250 would have doubled the column to
    // 400.
    EXPECT_EQ(main->ColumnIdeal(0), 200);
    main->GetColumnInfo(0, tree, minimum);
    f.OnSize(CMainFrame::kSizeMinimized, QRect());
    // Neither the minimized nor the maximized size became the reference. It is still 125, so 500
    // means a factor of 4 and not 2.
    f.OnSize(CMainFrame::kSizeRestored, QRect(0, 0, 500, 400)); // four times the last restored width
    EXPECT_EQ(main->ColumnIdeal(0), tree * 4);
}

TEST_F(LayoutTest, ActivatingACollapsedPaneReopensItByTakingFromTheOther)
{
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    Settle();
    VSplitterWnd *main = f.MainSplitter();
    main->SetColumnInfo(0, 0, 10);
    main->RecalcLayout();
    int width = 0, minimum = 0, other = 0;
    main->GetColumnInfo(0, width, minimum);
    // The pane has to be really shut first, otherwise activating it would have nothing to reopen.
    ASSERT_EQ(width, 0);
    EXPECT_FALSE(f.GetPaneAt(0)->isVisible());
    // Read before activating, because the expected width of the second column is worked out from
    // it.
    main->GetColumnInfo(1, other, minimum);

    f.ActivatePane(0);
    EXPECT_EQ(main->ColumnIdeal(0), 150);
    // The 150 pixels come from the neighbour, so the sum stays the same: if the list had 600, it
    // keeps 450.
    EXPECT_EQ(main->ColumnIdeal(1), other - 150);
    main->GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, 150);
    EXPECT_TRUE(f.GetPaneAt(0)->isVisible());
}

TEST_F(LayoutTest, TabAndActivateMeMoveBetweenPanes)
{
    // Gives four panes with the keys 1, 2, 4 and 5 at the indexes 0 to 3.
    server->flags = 1;
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    f.activateWindow();
    // Keyboard focus can only settle in a pane of an active window, and activation takes effect
    // some time after the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ActivatePane(0);
    EXPECT_EQ(f.ActivePaneIndex(), 0);
    // With 0 in the second parameter the active pane stays as it is; the call below passes 1 and
    // moves on by one.
    EXPECT_EQ(f.HandleWindowMessage(RWM_BOSSWINDOW_TABKEYPRESSED, 0, 0), 0);
    EXPECT_EQ(f.ActivePaneIndex(), 0);
    f.HandleWindowMessage(RWM_BOSSWINDOW_TABKEYPRESSED, 0, 1);
    EXPECT_EQ(f.ActivePaneIndex(), 1);
    f.HandleWindowMessage(RWM_ACTIVATE_ME, 0, kPaneAdminList);
    // The message names a pane by key, but the frame reports an index: the administration list is
    // the last of four, so 3.
    EXPECT_EQ(f.ActivePaneIndex(), 3);
    f.HandleWindowMessage(RWM_BOSSWINDOW_TABKEYPRESSED, 0, 1); // from the last back to the first
    EXPECT_EQ(f.ActivePaneIndex(), 0);
    // No pane has key 77; the request is ignored and the active pane stays.
    f.HandleWindowMessage(RWM_ACTIVATE_ME, 0, 77);
    EXPECT_EQ(f.ActivePaneIndex(), 0);
}

TEST_F(LayoutTest, ToolBarsAndMenusFollowTheAdministrationFlagAndThePreview)
{
    // The zeros stand for separators, as ToolBarCommands returns them.
    const QList<int> main = {32771, 32848, 0, 32877, 32830, 32821, 32904, 0, 32874, 32860,
                             32818, 32865, 0, 32885, 0, 32849, 32845, 0, 32920};
    const QList<int> admin = {32816, 32897, 32799};
    const QList<int> editor = {32825, 57609, 0, 305, 306, 307, 57696, 319, 318, 320, 314};
    const struct
    {
        uint32_t flags;
        int preview;
        // The bars are compared in order: the main one first, then administration, then the
        // editor.
        QList<QList<int>> bars;
        bool adminMenu;
        bool editorMenu;
    } cases[] = {
        {0, 0, {main}, false, false},
        {1, 0, {main, admin}, true, false},
        {0, 1, {main, editor}, false, true},
        {1, 1, {main, admin, editor}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.preview);
        server->flags = c.flags;
        Settings().m_Show3dEyeOnNextStart = c.preview;
        CMainFrame &f = MakeFrame();
        f.CreateAndShow(0);
        QList<QList<int>> bars;
        for (const QToolBar *bar : f.ToolBars()) {
            bars << ToolBarCommands(bar);
            // The bars all carry the same control id, so it cannot be used to tell one from
            // another.
            EXPECT_EQ(ControlId(bar), 0xE800);
        }
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(MenuTitles(f).contains(QStringLiteral("Администратор")), c.adminMenu);
        EXPECT_EQ(MenuTitles(f).contains(QStringLiteral("Редактор")), c.editorMenu);
        EXPECT_EQ(ControlId(f.StatusBar()), 0xE801);
        frame.reset();
    }
}

TEST_F(LayoutTest, TheAdministrationGridSharesOneColumnDividerAcrossRows)
{
    // The administration layout without preview is a single splitter of two rows and two columns,
    // so each column has a pane in both rows.
    server->flags = 1;
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    Settle();
    VSplitterWnd *grid = f.MainSplitter();
    QWidget *tree = f.GetPaneWindow(kPaneLeftView);
    QWidget *adminTree = f.GetPaneWindow(kPaneAdminTree);
    QWidget *list = f.GetPaneWindow(kPaneRightView);
    QWidget *adminList = f.GetPaneWindow(kPaneAdminList);
    EXPECT_EQ(tree->width(), adminTree->width());
    EXPECT_EQ(list->x(), adminList->x());

    // Drag the divider in the lower row: the upper row follows.
    const int treeWidth = tree->width();
    // The divider begins where the tree ends; half its thickness further is its middle.
    const int dividerX = tree->width() + VSplitterWnd::kDividerWidth / 2;
    const int y = adminTree->y() + 20;
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(dividerX, y));
    QTest::mouseMove(grid, QPoint(dividerX + 90, y));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(dividerX + 90, y));
    EXPECT_EQ(tree->width(), adminTree->width());
    // Pressed and released at the same point of the divider, 90 pixels apart, so the column grows
    // by exactly 90.
    EXPECT_EQ(tree->width(), treeWidth + 90);
    EXPECT_EQ(list->x(), adminList->x());
    EXPECT_EQ(list->width(), adminList->width());
}

TEST_F(LayoutTest, PanesHostTheControlsLaterWindowsRegister)
{
    struct Tree : QTreeWidget, VPaneControl, VMessageTarget
    {
        using QTreeWidget::QTreeWidget;
        VLResult HandleWindowMessage(VMessageId, VWParam, VLParam) override { return 0; }
        VMainFrameInterface *attached = nullptr;
        int commands = 0;
        // Takes only its own command. The incremented counter is not 0, so the result is true for
        // 32850 and false for other ids.
        bool OnCmdMsg(int id) override { return id == 32850 && ++commands; }
        // 1 reports the command as enabled; -1 is the reply for an id this control does not
        // handle.
        int OnUpdateCmd(int id) override { return id == 32850 ? 1 : -1; }
        void AttachToFrame(VMainFrameInterface *frame) override { attached = frame; }
    };
    Tree *made = nullptr;
    // Registered before CreateAndShow, which builds the panes and calls the factory. The lambda
    // keeps a reference to the local pointer, and TearDown removes it again.
    VPaneControls::Register(kPaneLeftView, [&](QWidget *parent) { return made = new Tree(parent); });
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    // The start-up waits until the tree has filled itself once.
    QTimer::singleShot(20, [] { VFrameGlobals::TreeFilled() = true; });
    f.OnStartMessage();
    EXPECT_TRUE(f.IsStarted());
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->attached, &f);
    // Script verbs go to the frame first, then to the tree.
    EXPECT_EQ(f.ScriptTargets(), (QList<VMessageTarget *>{&f, made}));
    auto *view = qobject_cast<VPaneView *>(f.GetPaneWindow(kPaneLeftView));
    EXPECT_EQ(view->Control(), made);
    Settle();
    EXPECT_EQ(made->size(), view->size()); // the control fills its pane

    // Commands go to the active pane's control only.
    f.HandleWindowMessage(RWM_ACTIVATE_ME, 0, kPaneRightView);
    // No control was registered for the list pane. With that pane active nobody takes 32850,
    // although the tree is there and would.
    EXPECT_FALSE(f.IsCommandEnabled(32850));
    EXPECT_FALSE(f.OnCommand(32850));
    f.HandleWindowMessage(RWM_ACTIVATE_ME, 0, kPaneLeftView);
    EXPECT_TRUE(made->hasFocus());
    EXPECT_TRUE(f.IsCommandEnabled(32850));
    EXPECT_TRUE(f.OnCommand(32850));
    EXPECT_EQ(made->commands, 1);

    // A control that hides itself (the tree's show/hide switch) leaves its
    // pane empty, not a picture of itself.
    new QTreeWidgetItem(made, {QStringLiteral("Архив")});
    made->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(200, 30, 30); }"));
    Settle();
    // Worked out once, so that both pictures are compared at the same point.
    const QPoint middle(view->width() / 2, view->height() / 2);
    // Proves first that the red tree covers this point; without that the final check could pass on
    // a control that was never painted.
    ASSERT_EQ(view->grab().toImage().pixelColor(middle), QColor(200, 30, 30));
    made->hide();
    Settle();
    EXPECT_EQ(view->grab().toImage().pixelColor(middle), view->palette().color(QPalette::Base));
}

// What a person sees: the main window with a folder tree, a document list
// and, in the second layout, the administration views and the preview.
TEST_F(LayoutTest, Screenshots)
{
    // Plain Qt widgets that do not implement VPaneControl; a pane can host these too, and here
    // they only have to look right.
    VPaneControls::Register(kPaneLeftView, [](QWidget *parent) {
        auto *tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        auto *root = new QTreeWidgetItem(tree, {QStringLiteral("Архив")});
        for (const char *name : {"Входящие", "Исходящие", "Договоры", "Приказы", "Личная папка"})
            new QTreeWidgetItem(root, {QString::fromUtf8(name)});
        tree->expandAll();
        return tree;
    });
    VPaneControls::Register(kPaneRightView, [](QWidget *parent) {
        auto *list = new QTableWidget(6, 4, parent);
        list->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Файл"),
                                         QStringLiteral("Изменен"), QStringLiteral("Автор")});
        // Narrow literals, hence the fromUtf8 conversion when the cells are filled.
        const char *rows[][4] = {{"Договор поставки", "dogovor.doc", "12.12.2026", "Иванов"},
                                 {"Приказ о премии", "prikaz.rtf", "11.12.2026", "Петрова"},
                                 {"Отчет за ноябрь", "otchet.xls", "01.12.2026", "Сидоров"},
                                 {"Служебная записка", "zapiska.txt", "30.11.2026", "Иванов"},
                                 {"Схема проезда", "shema.bmp", "28.11.2026", "Петрова"},
                                 {"План работ", "plan.doc", "25.11.2026", "Сидоров"}};
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 4; ++c)
                list->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
        }
        list->verticalHeader()->hide();
        list->horizontalHeader()->setStretchLastSection(true);
        list->setColumnWidth(0, 200);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->selectRow(1);
        return list;
    });
    // Both marks are set in advance because these widgets do not report that they are filled, and
    // the start would wait for the tree.
    VFrameGlobals::TreeFilled() = true;
    VFrameGlobals::ListFilled() = true;
    screen->size = QSize(1200, 800);
    Settings().m_WindowPosX = 0;
    Settings().m_WindowPosY = 0;
    // 85 percent of 1200 by 800 makes a window of 1020 by 680.
    Settings().m_WindowWidth = 85;
    Settings().m_WindowHeight = 85;

    const struct
    {
        uint32_t flags;
        int preview;
        const char *file;
    } shots[] = {{0, 0, "mainframe-two-panes.png"}, {1, 1, "mainframe-administration-preview.png"}};
    for (const auto &shot : shots) {
        server->flags = shot.flags;
        Settings().m_Show3dEyeOnNextStart = shot.preview;
        CMainFrame &f = StartFrame();
        Settle(); // the status bar takes texts once painted
        f.setWindowTitle(QStringLiteral("Иванов - Tessivo 2.57"));
        // The document list and the folder tree take their commands at the hub.
        Subscriber list;
        for (const QToolBar *bar : f.ToolBars()) {
            for (const QAction *action : bar->actions()) {
                // Separators carry no command, and 32899 is deliberately left without a
                // subscriber.
                if (!action->isSeparator() && action->data().toInt() != 32899)
                    f.Hub().SubscribeCommand(uint32_t(action->data().toInt()), &list);
            }
        }
        // A named object, because the message passes only its address and the record has to exist
        // until the call returns.
        const VDocumentRecord document = [] {
            VDocumentRecord record;
            record.SetHDoc(5);
            record.SetName(QStringLiteral("prikaz"));
            record.SetExtension(QStringLiteral(".rtf"));
            return record;
        }();
        f.HandleWindowMessage(RWM_LIST_ITEMSELCHANGED, 0x400, reinterpret_cast<VLParam>(&document));
        f.StatusBar()->SetMessageText(QStringLiteral("Готово"));
        f.StatusBar()->SetPaneState(VStatusBar::kPaneRequest, 1);
        f.StatusBar()->SetPaneState(VStatusBar::kPaneTransfer, 4);
        // Comes after the subscriptions, because a command shows as enabled only once somebody has
        // subscribed to it.
        f.UpdateCommandUi();
        Settle();
        const QImage image = f.grab().toImage();
        EXPECT_FALSE(image.isNull());
        // The test checks that a picture was made and could be written; its contents are not
        // compared with anything.
        EXPECT_TRUE(image.save(UiTest::ScreenshotPath(QString::fromUtf8(shot.file))));
        frame.reset();
    }
}

} // namespace
