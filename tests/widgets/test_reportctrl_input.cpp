/*
 * Sends mouse, key, wheel, scroll and focus input to the report list and checks what it does to
 * the selection, focused row, anchor and scroll position. The host records each notification in
 * entries, and tests that look at particular entries clear that list first so that setup calls
 * don't count. Selection, focus and anchor are compared as display positions, while notifications
 * carry rows. Apart from the empty-list test, the tests start from the same shown list of 40 rows.
 */
#include "reportfixture.h"

#include <QWheelEvent>

namespace {

using InputTest = ReportTest;

class InputFixture : public ReportTest
{
protected:
    // Tests below rely on these sizes: 40 rows make 39 the last position, and the two columns
    // together are 200 pixels wide.
    void SetUp() override
    {
        ReportTest::SetUp();
        AddColumns({"Имя", "Размер"});
        AddNumberedRows(40);
        Show();
    }
};

TEST_F(InputFixture, APlainClickSelectsOneRowOnRelease)
{
    // The old selection shows the two stages of a click: the press moves focus and anchor to 7,
    // but 2 to 4 stay selected until the release replaces them.
    list->SelectItems(2, 4, 0);
    host->entries.clear();
    const QPoint point = CellPoint(7);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // Pressing and holding shows no change of the selection yet.
    EXPECT_EQ(SelectedPositions(), QList<int>({2, 3, 4}));
    EXPECT_EQ(list->GetFocusedItem(), 7);
    EXPECT_EQ(list->GetAnchor(), 7);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(SelectedPositions(), QList<int>({7}));
    EXPECT_EQ(host->entries.first().code, RCN_LBUTTONDOWN);
    EXPECT_EQ(host->entries.first().row, list->RowAt(7));
    EXPECT_EQ(host->entries.first().hitFlags, RCHT_CELL);
}

TEST_F(InputFixture, CtrlTogglesAndShiftSelectsFromTheAnchor)
{
    Click(3);
    Click(6, Qt::ControlModifier);
    EXPECT_EQ(SelectedPositions(), QList<int>({3, 6}));
    Click(3, Qt::ControlModifier);
    EXPECT_EQ(SelectedPositions(), QList<int>({6}));
    // Shift: the range from the anchor (the last Ctrl+click put it on 3); the anchor stays.
    Click(9, Qt::ShiftModifier);
    EXPECT_EQ(SelectedPositions(), QList<int>({3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list->GetAnchor(), 3);
    // The range is rebuilt from the same anchor, not added to: 3 to 9 gives way to 1 to 3.
    Click(1, Qt::ShiftModifier);
    EXPECT_EQ(SelectedPositions(), QList<int>({1, 2, 3}));
    // Ctrl+Shift: the range and nothing else; the anchor goes to its upper end.
    list->SelectItems(20, 20, 0);
    // The anchor is now 10, so the click on 12 must give 10 to 12, without row 20.
    list->SelectItems(10, 10, 0);
    Click(12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(SelectedPositions(), QList<int>({10, 11, 12}));
    EXPECT_EQ(list->GetAnchor(), 10);
}

TEST_F(InputFixture, ARightClickKeepsASelectionItBelongsTo)
{
    // A right click on a selected row moves only the focus; on an unselected row, such as 8, it
    // selects that row alone.
    list->SelectItems(2, 5, 0);
    Click(4, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(SelectedPositions(), QList<int>({2, 3, 4, 5}));
    EXPECT_EQ(list->GetFocusedItem(), 4);
    Click(8, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(SelectedPositions(), QList<int>({8}));
    EXPECT_EQ(list->GetAnchor(), 8);
    // With the right button Shift makes no range: row 1 is selected alone although the anchor was
    // 8.
    Click(1, Qt::ShiftModifier, Qt::RightButton);
    EXPECT_EQ(SelectedPositions(), QList<int>({1}));
    EXPECT_EQ(list->GetFocusedItem(), 8); // Shift leaves the focus mark
}

TEST_F(InputFixture, AVetoedButtonDownLeavesSelectionAndFocus)
{
    list->SelectItems(2, 2, 0);
    list->SetFocusedItem(2);
    // Answering 1 to a button-down notification keeps the press from moving focus and anchor.
    // Other notifications get 0.
    host->answer = [](const VReportNotifyInfo &info) {
        return info.code == RCN_LBUTTONDOWN || info.code == RCN_RBUTTONDOWN ? 1 : 0;
    };
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(5));
    EXPECT_EQ(list->GetFocusedItem(), 2);
    EXPECT_EQ(list->GetAnchor(), 2);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(5)); // release still selects
    Click(9, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list->GetFocusedItem(), 2);
}

TEST_F(InputFixture, AClickBesideTheColumnsHitsNothingAndClearsTheSelection)
{
    list->SelectItems(1, 3, 0);
    list->SetFocusedItem(1);
    // The height is that of row 2, so only the x position, 20 pixels past the last column, makes
    // this a miss.
    const QPoint beside(list->TotalWidth() + 20, CellPoint(2).y());
    VReportHitTest hit;
    hit.x = beside.x();
    hit.y = beside.y();
    EXPECT_EQ(list->HitTest(hit), -1);
    EXPECT_EQ(hit.flags, RCHT_NOWHERE);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_TRUE(SelectedPositions().isEmpty());
    EXPECT_EQ(list->GetFocusedItem(), -1);

    // Points outside the rows rectangle say where they are.
    hit.x = -5;
    hit.y = -5;
    list->HitTest(hit);
    // HitTest writes its flags into the struct passed in, and one point can carry two of them.
    EXPECT_EQ(hit.flags, RCHT_ABOVE | RCHT_TOLEFT);
}

TEST_F(InputFixture, KeysMoveFocusAndSelectionByTheKeyTable)
{
    struct Case
    {
        const char *name;
        int focus;
        int anchor;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int focusAfter;
        QList<int> selected;
        int anchorAfter;
    };
    // Plain keys take focus, selection and anchor along; Ctrl moves the focus alone. After a Shift
    // range the anchor is its upper end: from 5, Shift+Down keeps 5 but Shift+Up gives 4. A key
    // that can't move the focus selects nothing.
    const QList<Case> cases = {
        {"Down", 5, 5, Qt::Key_Down, Qt::NoModifier, 6, {6}, 6},
        {"Shift+Down", 5, 5, Qt::Key_Down, Qt::ShiftModifier, 6, {5, 6}, 5},
        {"Shift+Up", 5, 5, Qt::Key_Up, Qt::ShiftModifier, 4, {4, 5}, 4},
        {"Ctrl+Down", 5, 5, Qt::Key_Down, Qt::ControlModifier, 6, {}, 5},
        {"Up at the top", 0, 0, Qt::Key_Up, Qt::NoModifier, 0, {}, 0},
        {"Down at the bottom", 39, 39, Qt::Key_Down, Qt::NoModifier, 39, {}, 39},
        {"Home", 7, 7, Qt::Key_Home, Qt::NoModifier, 0, {0}, 0},
        {"Shift+Home", 3, 3, Qt::Key_Home, Qt::ShiftModifier, 0, {0, 1, 2, 3}, 0},
        {"End", 7, 7, Qt::Key_End, Qt::NoModifier, 39, {39}, 39},
        {"Ctrl+End", 7, 7, Qt::Key_End, Qt::ControlModifier, 39, {}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list->DeselectAllItems();
        list->SetFocusedItem(c.focus);
        list->SelectItems(c.anchor, c.anchor, 0);
        // Selecting the row and taking it out again leaves the anchor set with an empty selection,
        // which the cases expecting {} need.
        list->SelectItems(c.anchor, c.anchor, 1);
        host->entries.clear();
        Key(c.key, c.modifiers);
        EXPECT_EQ(list->GetFocusedItem(), c.focusAfter);
        EXPECT_EQ(SelectedPositions(), c.selected);
        EXPECT_EQ(list->GetAnchor(), c.anchorAfter);
        ASSERT_FALSE(host->entries.isEmpty());
        EXPECT_EQ(host->entries.last().code, RCN_KEYDOWN);
        // The key is reported after the move, so the row is the new focus. Comparing it with a
        // position works because the rows are unsorted.
        EXPECT_EQ(host->entries.last().row, c.focusAfter);
    }
}

TEST_F(InputFixture, CtrlSpaceTogglesAndTheFocusedRowStaysVisible)
{
    list->SetFocusedItem(3);
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(SelectedPositions(), QList<int>({3}));
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(SelectedPositions().isEmpty());
    // Ctrl+Shift+Space drops this selection and takes just the focused row 3, with no range from
    // the anchor.
    list->SelectItems(10, 12, 0);
    Key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(SelectedPositions(), QList<int>({3}));
    EXPECT_EQ(list->GetAnchor(), 3);

    // Walking down past the page scrolls so the focused row is fully visible.
    list->SetFocusedItem(0);
    for (int i = 0; i < 25; ++i)
        Key(Qt::Key_Down);
    int first = list->FirstVisiblePosition();
    int last = -1;
    list->CalcRowPosition(true, &first, &last, false);
    // The walk ends on 25, and that row must be the last fully visible one, so the list scrolled
    // no further than needed.
    EXPECT_EQ(last, 25);
}

TEST_F(InputFixture, PageDownOnTheLastFullyVisibleRowScrollsAPage)
{
    int first = 0;
    int last = -1;
    const int page = list->CalcRowPosition(true, &first, &last, false);
    ASSERT_GT(page, 2);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(list->GetFocusedItem(), last);
    EXPECT_EQ(list->FirstVisiblePosition(), 0);
    // The focus is already on the last full row, so this press scrolls. With a page of 10 the top
    // row goes from 0 to 10; the first PageUp then only moves the focus to row 10, and the second
    // scrolls back to 0.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(list->FirstVisiblePosition(), page);
    first = list->FirstVisiblePosition();
    list->CalcRowPosition(true, &first, &last, false);
    EXPECT_EQ(list->GetFocusedItem(), last);
    EXPECT_EQ(SelectedPositions(), QList<int>({last}));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(list->GetFocusedItem(), page);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(list->FirstVisiblePosition(), 0);
    EXPECT_EQ(list->GetFocusedItem(), 0);
}

// Uses the base fixture directly, so the list has a column but no rows.
TEST_F(InputTest, NavigationKeysOnAnEmptyListOnlyReportTheKey)
{
    AddColumns({"A"});
    Show();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End}) {
        host->entries.clear();
        Key(key);
        EXPECT_EQ(list->GetFocusedItem(), -1);
        EXPECT_EQ(host->Codes(), QList<int>({RCN_KEYDOWN}));
    }
    // The loop ends with End, whose Windows virtual-key code is 0x23.
    EXPECT_EQ(host->entries.last().virtualKey, 0x23);
}

TEST_F(InputFixture, TheWheelScrollsTwoLinesANotchAndCarriesTheRemainder)
{
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent event(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &event);
    };
    wheel(-120);
    EXPECT_EQ(list->FirstVisiblePosition(), 2);
    wheel(-120);
    EXPECT_EQ(list->FirstVisiblePosition(), 4);
    // Three small turns up: 0, 1 and 1 lines.
    wheel(40);
    // A notch of 120 is two lines, so a line costs 60: 40 gives no line, 80 gives one and leaves
    // 20, and 60 gives one and leaves 0.
    EXPECT_EQ(list->FirstVisiblePosition(), 4);
    wheel(40);
    EXPECT_EQ(list->FirstVisiblePosition(), 3);
    wheel(40);
    EXPECT_EQ(list->FirstVisiblePosition(), 2);
    EXPECT_EQ(list->WheelRemainder(), 0);

    // The message's own arithmetic: key flags in the low word count too.
    list->OnMouseWheelParam((uint32_t(uint16_t(int16_t(-120))) << 16) | MK_CONTROL);
    // MK_CONTROL is 8, so the signed value is -7864320 + 8; divided by 65536 and cut toward zero
    // that is -119, not -120.
    EXPECT_EQ(list->WheelRemainder(), -119);
}

TEST_F(InputFixture, HorizontalScrollingFollowsTheEighthOfAPageRule)
{
    EXPECT_EQ(list->ModifyColumn(0, 0, "Имя", 0), -1); // already shown: refused, nothing changed
    EXPECT_EQ(list->TotalWidth(), 200);
    // Makes the columns wider than the view, without which there is nothing to scroll.
    list->Header()->SetItemWidth(0, 900);
    const int w = list->RowsRect().width();
    const int total = list->TotalWidth();
    ASSERT_GT(total, w);
    list->OnHScroll(SB_LINERIGHT);
    EXPECT_EQ(list->ScrollPos(Qt::Horizontal), w / 8);
    list->OnHScroll(SB_PAGERIGHT);
    // With w 400 and total 1000, a line goes to 50, a page to 450, the right end is 600 and the
    // Left key returns to 550. The position never passes total - w.
    EXPECT_EQ(list->ScrollPos(Qt::Horizontal), qMin(w / 8 + w, total - w));
    list->OnHScroll(SB_RIGHT);
    EXPECT_EQ(list->ScrollPos(Qt::Horizontal), total - w);
    EXPECT_EQ(list->Header()->x(), -(total - w));
    Key(Qt::Key_Left);
    EXPECT_EQ(list->ScrollPos(Qt::Horizontal), total - w - w / 8);
    list->OnHScroll(SB_LEFT);
    EXPECT_EQ(list->ScrollPos(Qt::Horizontal), 0);
}

TEST_F(InputFixture, FocusChangesAreAnnounced)
{
    list->SetFocusedItem(4);
    host->entries.clear();
    GiveFocus();
    TakeFocus();
    ASSERT_EQ(host->entries.size(), 2);
    EXPECT_EQ(host->entries.at(0).code, RCN_FOCUSCHANGED);
    EXPECT_EQ(host->entries.at(0).row, 4);
    // The row is the one gaining the focus and param the one losing it, with -1 for none, so the
    // two entries mirror each other.
    EXPECT_EQ(host->entries.at(0).param, -1);
    EXPECT_EQ(host->entries.at(1).row, -1);
    EXPECT_EQ(host->entries.at(1).param, 4);
}

TEST_F(InputFixture, ADoubleClickOnlyNotifies)
{
    const QPoint p = CellPoint(2);
    // The buttons argument is the state after the event, hence none on a release.
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(p), list->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // Qt sends this in place of a second press, so the button-down count stays at 1.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(host->Count(RCN_LBUTTONDOWN), 1);
    EXPECT_EQ(host->Count(RCN_LBUTTONDBLCLK), 1);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(SelectedPositions(), QList<int>({2}));
}

} // namespace
