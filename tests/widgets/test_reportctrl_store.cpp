/*
 * Checks the data behind a report list: rows, columns, cells, selection, focus, colours and
 * styles, and the cells built on demand. Two numberings run through the tests: a row index is the
 * place in the store, a position is the place on screen, and RowAt and FindItem translate between
 * them. Inserting, deleting or sorting must keep both in step, along with the header, the
 * selection and the marks of waiting cells. Notifications are read from the host's record, or from
 * a derived list that sees them before the host does.
 */
#include "reportfixture.h"

#include <QSet>

#include <algorithm>

namespace {

using StoreTest = ReportTest;

// Records notifications at the control itself and can refuse them there.
class ReflectingList : public CReportCtrl
{
public:
    using CReportCtrl::CReportCtrl;
    QList<int> seen;
    // Zero is used by the tests for refusing nothing.
    int veto = 0; // a code answered non-zero here

protected:
    intptr_t OnReflectNotify(VReportNotifyInfo &info) override
    {
        seen.append(info.code);
        // A non-zero result ends the notification here, so the parent does not receive it.
        return info.code == veto ? 1 : 0;
    }
};

TEST_F(StoreTest, InsertingAndDeletingRowsRenumbersTheDisplayOrder)
{
    AddColumns({"Имя"});
    AddRows({"в", "а", "б"});
    ASSERT_TRUE(list->SortItems(0, false)); // display: в б а, row 0 shown first
    ASSERT_EQ(DisplayedTexts(), QStringList({"в", "б", "а"}));
    // The display order is now rows 1, 2, 0. FindItem takes a row and returns its position, so row
    // 0 is at position 2.
    list->SortItems(0, true); // а б в: row 0 ("в") is now last
    ASSERT_EQ(list->FindItem(0), 2);

    VReportItemInfo info;
    info.row = 0;
    info.column = 0;
    info.mask = RCIF_TEXT;
    info.text = "новая";
    // Inserting at row 0 raises the old indexes: the order 1, 2, 0 becomes 2, 3, 1 with the new
    // row 0 in front.
    ASSERT_EQ(list->InsertItem(info), 0);
    // The new row stands at position 0; the old rows keep their order with
    // their indexes raised.
    EXPECT_EQ(DisplayedTexts(), QStringList({"новая", "а", "б", "в"}));
    EXPECT_EQ(list->RowAt(0), 0);
    EXPECT_EQ(list->RowAt(1), 2);
    EXPECT_EQ(list->RowAt(3), 1);

    // Removing row 2 from the order 0, 2, 3, 1 leaves 0, 3, 1, and the indexes above 2 go down by
    // one: 0, 2, 1.
    ASSERT_TRUE(list->DeleteItem(2)); // "а"
    EXPECT_EQ(DisplayedTexts(), QStringList({"новая", "б", "в"}));
    // RowAt and FindItem must stay inverse to each other after every renumbering.
    for (int p = 0; p < list->GetItemCount(); ++p)
        EXPECT_EQ(list->FindItem(list->RowAt(p)), p);

    // Indexes out of range are refused and change nothing.
    info.row = 7;
    EXPECT_EQ(list->InsertItem(info), -1);
    EXPECT_FALSE(list->DeleteItem(3));
    EXPECT_FALSE(list->DeleteItem(-1));
    EXPECT_EQ(list->GetItemCount(), 3);
}

TEST_F(StoreTest, InsertingAColumnInFrontOfShownColumnsKeepsWhatTheHeaderShows)
{
    AddColumns({"A", "B", "C"});
    AddRows({"a0"});
    list->SetItemText(0, 1, "b0");
    list->SetItemText(0, 2, "c0");
    VReportColumnInfo info;
    info.caption = "New";
    // The new column takes index 1 and stays hidden. B and C move to 2 and 3 with their cells, so
    // the shown list has to be renumbered from 0, 1, 2 to 0, 2, 3.
    ASSERT_EQ(list->InsertColumn(1, info), 1);
    EXPECT_EQ(list->ShownColumns(), QList<int>({0, 2, 3}));
    EXPECT_FALSE(list->IsActiveColumn(1));
    EXPECT_EQ(list->GetColumn(1)->width, 200); // the default width
    EXPECT_EQ(list->GetItemText(0, 2), "b0");
    EXPECT_EQ(list->GetItemText(0, 3), "c0");
    EXPECT_EQ(list->GetItemText(0, 1), "");
    // Each header item stores its column index in lParam. An index left over from before the
    // insertion would pair the caption of one column with the data of another.
    for (int i = 0; i < 3; ++i) {
        VHeaderItem item;
        list->Header()->GetItem(i, &item);
        EXPECT_EQ(list->GetColumn(int(item.lParam))->caption, item.text);
        EXPECT_EQ(list->HeaderItems().at(i).column, int(item.lParam));
    }

    ASSERT_TRUE(list->DeleteColumn(2)); // "B"
    EXPECT_EQ(list->ShownColumns(), QList<int>({0, 2}));
    EXPECT_EQ(list->GetItemText(0, 2), "c0");
    // Only A and C are shown, 100 each. The hidden column's width of 200 is not part of the total.
    EXPECT_EQ(list->TotalWidth(), 200);
    EXPECT_EQ(list->InsertColumn(9, info), -1);
}

TEST_F(StoreTest, ActivatingAShownColumnChangesNothing)
{
    AddColumns({"A", "B"});
    const int width = list->TotalWidth();
    // The result is -1 both for a column that is already shown and, below, for one that does not
    // exist.
    EXPECT_EQ(list->ActivateColumn(0, 1), -1);
    EXPECT_EQ(list->ShownColumns(), QList<int>({0, 1}));
    EXPECT_EQ(list->TotalWidth(), width);
    EXPECT_EQ(list->ActivateColumn(5, 0), -1);
    EXPECT_TRUE(list->DeactivateColumn(0));
    EXPECT_FALSE(list->DeactivateColumn(0));
    EXPECT_EQ(list->FindColumnPosition(0), -1);
    // B moves up to position 0 once A is hidden, while its column index stays 1.
    EXPECT_EQ(list->FindColumnPosition(1), 0);
    EXPECT_EQ(list->TotalWidth(), 100);
}

TEST_F(StoreTest, GetItemReportsOnlyTheFieldsThatHoldAValue)
{
    AddColumns({"A"});
    AddRows({""});
    VReportItemInfo set;
    set.row = 0;
    set.column = 0;
    // The mark is written as 0, which counts as no overlay, so RCIF_OVERLAY is missing from the
    // mask read back.
    set.mask = RCIF_OVERLAY | RCIF_IMAGE | RCIF_PARAM;
    // A mark of 0 counts as no overlay, so RCIF_OVERLAY is missing from the mask read back.
    set.mark = 0;
    set.image = 3;
    set.itemData = 77;
    ASSERT_TRUE(list->SetItem(set));

    VReportItemInfo get;
    get.row = 0;
    get.column = 0;
    get.mask = RCIF_TEXT | RCIF_OVERLAY | RCIF_IMAGE | RCIF_PROGRESS | RCIF_TEXTCOLOR | RCIF_PREVIEWTEXT;
    ASSERT_TRUE(list->GetItem(get));
    // GetItem rewrites the mask to say which fields hold a value. The empty text drops out, while
    // the row flags and the item data are reported without being asked for.
    EXPECT_EQ(get.mask, RCIF_IMAGE | RCIF_ROWFLAGS | RCIF_PARAM);
    EXPECT_TRUE(get.text.isNull());
    EXPECT_EQ(get.image, 3);
    EXPECT_EQ(get.progress, -1);
    EXPECT_EQ(get.itemData, 77);

    set.mask = RCIF_TEXT | RCIF_OVERLAY | RCIF_PROGRESS | RCIF_TEXTCOLOR | RCIF_PREVIEWLINES | RCIF_PREVIEWTEXT;
    set.text = "x";
    set.mark = 1;
    // Zero is a real value for progress and text colour, since an absent progress reads as -1.
    // Both must appear in the mask below.
    set.progress = 0;
    set.textColor = 0;
    set.previewLines = 2;
    set.previewText = "p";
    list->SetItem(set);
    // Only the text is asked for, yet all fields with a value are reported. The image is still
    // there because the second SetItem did not name it in its mask.
    get.mask = RCIF_TEXT;
    list->GetItem(get);
    EXPECT_EQ(get.mask, RCIF_TEXT | RCIF_OVERLAY | RCIF_IMAGE | RCIF_PROGRESS | RCIF_TEXTCOLOR | RCIF_PREVIEWLINES
                  | RCIF_PREVIEWTEXT | RCIF_ROWFLAGS | RCIF_PARAM);
    EXPECT_EQ(get.text, "x");

    // A cell field without a cell, or a row that is not there, is refused.
    get.column = 4;
    EXPECT_FALSE(list->GetItem(get));
    get.row = 1;
    get.column = 0;
    EXPECT_FALSE(list->GetItem(get));
    EXPECT_EQ(list->GetItemImage(5, 0), -1);
    EXPECT_EQ(list->GetItemData(5), 0);
}

TEST_F(StoreTest, SelectionChangesAreAnnouncedBeforeAndAfterAndOnlyWhenTheyChange)
{
    AddColumns({"A"});
    AddNumberedRows(8);
    // The ends may come in either order. The range becomes 2 to 5 and the anchor is its lower end.
    list->SelectItems(5, 2, 0);
    EXPECT_EQ(SelectedPositions(), QList<int>({2, 3, 4, 5}));
    EXPECT_EQ(list->GetAnchor(), 2);
    // Four rows give two notifications each. Entries 2i and 2i + 1 belong to row 2 + i, so entries
    // 6 and 7 are for row 5.
    ASSERT_EQ(host->entries.size(), 8);
    for (int i = 0; i < 4; ++i) {
        const auto &changing = host->entries.at(2 * i);
        const auto &changed = host->entries.at(2 * i + 1);
        EXPECT_EQ(changing.code, RCN_SELECTIONCHANGING);
        EXPECT_EQ(changing.selectedAtTime, 0); // not yet changed
        EXPECT_EQ(changing.param, RCRS_SELECTED);
        EXPECT_EQ(changed.code, RCN_SELECTIONCHANGED);
        EXPECT_EQ(changed.selectedAtTime, 1);
        EXPECT_EQ(changed.row, 2 + i);
    }
    host->entries.clear();
    // Rows already selected are skipped, so repeating the range announces nothing.
    list->SelectItems(2, 5, 0);
    EXPECT_TRUE(host->entries.isEmpty());
    // The upper end is cut to the last row; a range without rows does nothing.
    list->SelectItems(6, 100, 0);
    EXPECT_EQ(SelectedPositions(), QList<int>({2, 3, 4, 5, 6, 7}));
    list->SelectItems(20, 30, 2);
    EXPECT_EQ(SelectedPositions().size(), 6);
    // With 2 as the last argument the selected row 3 loses its selection, where 0 adds rows and
    // leaves the others selected.
    list->SelectItems(3, 3, 2);
    EXPECT_EQ(SelectedPositions(), QList<int>({2, 4, 5, 6, 7}));
}

TEST_F(StoreTest, SelectedRowsAreWalkedInStoreOrder)
{
    AddColumns({"A"});
    AddRows({"a", "b", "c", "d"});
    list->SortItems(0, false); // d c b a
    // SelectItems takes positions. The display order is rows 3, 2, 1, 0, so positions 0 and 1 are
    // rows 3 and 2.
    list->SelectItems(0, 1, 0); // rows 3 and 2
    list->SelectItems(3, 3, 0); // row 0
    EXPECT_EQ(list->GetFirstSelectedItem(), 0);
    // Starting from -1 finds the first selected row, and -1 as a result ends the walk.
    EXPECT_EQ(list->GetNextSelectedItem(-1), 0);
    EXPECT_EQ(list->GetNextSelectedItem(0), 2);
    EXPECT_EQ(list->GetNextSelectedItem(2), 3);
    EXPECT_EQ(list->GetNextSelectedItem(3), -1);
    list->DeleteItem(0);
    EXPECT_EQ(list->GetFirstSelectedItem(), 1); // the old row 2
}

TEST_F(StoreTest, NotificationsGoToTheControlFirstAndItsVetoKeepsThemFromTheParent)
{
    // The host is the parent and deletes this list along with itself.
    auto *own = new ReflectingList(host.get());
    VReportColumnInfo info;
    own->InsertColumn(0, info);
    own->ActivateColumn(0, 0);
    own->AddItem();
    own->AddItem();
    own->SetItemData(1, 42);

    own->SelectItems(0, 0, 0);
    EXPECT_EQ(own->seen, QList<int>({RCN_SELECTIONCHANGING, RCN_SELECTIONCHANGED}));
    EXPECT_EQ(host->Codes(), QList<int>({RCN_SELECTIONCHANGING, RCN_SELECTIONCHANGED}));

    own->veto = RCN_ITEMDELETED;
    host->entries.clear();
    // The veto withholds the message but does not save the row: DeleteAllItems below reports one
    // remaining row, the one with data 9.
    own->DeleteItem(1);
    EXPECT_EQ(own->seen.last(), RCN_ITEMDELETED);
    EXPECT_TRUE(host->entries.isEmpty());

    // Without a veto the parent hears the row and its data.
    own->veto = 0;
    own->SetItemData(0, 9);
    own->DeleteAllItems();
    ASSERT_EQ(host->entries.size(), 1);
    EXPECT_EQ(host->entries.at(0).code, RCN_ITEMDELETED);
    EXPECT_EQ(host->entries.at(0).param, 9);
    EXPECT_EQ(own->GetFocusedItem(), -1);
}

TEST_F(StoreTest, FocusMarkMovesWithTheFocusedPosition)
{
    AddColumns({"A"});
    AddNumberedRows(3);
    list->SetFocusedItem(1);
    list->SetFocusedItem(2);
    EXPECT_EQ(list->GetItemState(list->RowAt(1)) & RCRS_FOCUSED, 0);
    EXPECT_EQ(list->GetItemState(list->RowAt(2)) & RCRS_FOCUSED, RCRS_FOCUSED);
    // One notification for each move of the focus, not one for the row losing it and another for
    // the row gaining it.
    ASSERT_EQ(host->entries.size(), 2);
    EXPECT_EQ(host->entries.at(1).code, RCN_FOCUSCHANGED);
    EXPECT_EQ(host->entries.at(1).row, 2);
    EXPECT_EQ(host->entries.at(1).param, 1);
    list->SetFocusedItem(9); // outside the rows: no mark, but the position is kept
    EXPECT_EQ(list->GetItemState(list->RowAt(2)) & RCRS_FOCUSED, 0);
}

TEST_F(StoreTest, ThePaletteHoldsThirtyTwoColours)
{
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(list->InsertColor(i, QColor(i, 0, 0)), i);
    EXPECT_EQ(list->InsertColor(32, Qt::red), -1);
    // A full palette also refuses an index that is in use, so nothing is pushed out.
    EXPECT_EQ(list->InsertColor(0, Qt::red), -1);
    EXPECT_EQ(list->ColorCount(), 32);
    EXPECT_EQ(list->GetColor(31), QColor(31, 0, 0));
    EXPECT_FALSE(list->GetColor(32).isValid());
    EXPECT_EQ(list->InsertColor(-1, Qt::red), -1);
}

TEST_F(StoreTest, TheGridStyleAddsOnePixelToTheRowOnce)
{
    const int height = list->RowHeight();
    // The first argument holds the styles to remove, the second those to add. The result tells
    // whether anything changed, and an unchanged style must not raise the row height again.
    EXPECT_TRUE(list->ModifyStyle(0, RCS_HGRID));
    EXPECT_FALSE(list->ModifyStyle(0, RCS_HGRID));
    EXPECT_EQ(list->RowHeight(), height + 1);
    EXPECT_TRUE(list->ModifyStyle(RCS_HGRID, 0));
    EXPECT_EQ(list->RowHeight(), height);
}

TEST_F(StoreTest, SelectAllCommandSelectsEveryRowAndDoesNothingOnAnEmptyList)
{
    AddColumns({"A"});
    // The command counts as handled even without rows to select.
    EXPECT_TRUE(list->OnCommand(ID_EDIT_SELECT_ALL));
    EXPECT_TRUE(host->entries.isEmpty());
    AddNumberedRows(4);
    list->OnCommand(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(SelectedPositions(), QList<int>({0, 1, 2, 3}));
}

// Cells that wait for their owner are built once, on first use, from the
// row and column they have at that time, whatever happened to the columns
// and rows in between; a cell written from outside keeps the later write.
TEST_F(StoreTest, WaitingCellsAreBuiltOnceOnFirstUseAndFollowColumnAndRowChanges)
{
    AddColumns({"A", "B", "C"});
    QList<QPair<int, int>> built;
    // The builder fills the cell through SetItem, which builds a waiting cell before writing to
    // it. The cell must therefore no longer count as waiting when the builder runs, or the call
    // would repeat itself.
    list->SetCellBuilder([this, &built](int row, int column) {
        built.append({row, column});
        VReportItemInfo info;
        info.row = row;
        info.column = column;
        info.mask = RCIF_TEXT | RCIF_IMAGE;
        // The text names the row by its item data, which travels with the row, and the column by
        // its index at the time of building. It shows later when and where a cell was built.
        info.text = QStringLiteral("r%1c%2").arg(list->GetItemData(row)).arg(column);
        info.image = column;
        list->SetItem(info);
    });
    for (int i = 0; i < 4; ++i) {
        const int row = list->AddItem();
        list->SetItemData(row, 10 + i);
        // Bit c of the mask stands for column c, so 0b101 marks columns 0 and 2.
        list->DeferCells(row, 0b101); // columns A and C wait, B never
    }
    EXPECT_TRUE(built.isEmpty());
    EXPECT_FALSE(list->IsCellBuilt(1, 0));
    // A cell that never waited counts as built.
    EXPECT_TRUE(list->IsCellBuilt(1, 1));

    EXPECT_EQ(list->GetItemText(1, 0), "r11c0");
    EXPECT_EQ(list->GetItemText(1, 0), "r11c0");
    EXPECT_EQ(list->GetItemText(1, 1), "") << "a cell that does not wait stays as it was";
    EXPECT_EQ(list->GetItemImage(1, 2), 2);
    EXPECT_EQ(built, (QList<QPair<int, int>>{{1, 0}, {1, 2}})) << "each cell once";

    // A written cell keeps the write; the build came first.
    ASSERT_TRUE(list->SetItemText(2, 0, "своё"));
    EXPECT_EQ(list->GetItemText(2, 0), "своё");
    VReportItemInfo read;
    read.row = 2;
    read.column = 2;
    read.mask = RCIF_TEXT;
    ASSERT_TRUE(list->GetItem(read));
    EXPECT_EQ(read.text, "r12c2");

    // A column put in front moves the waiting marks with the cells.
    VReportColumnInfo column;
    column.caption = "New";
    // The marks of row 3 move from columns 0 and 2 to 1 and 3, and the builder is then called with
    // the new index 3.
    ASSERT_EQ(list->InsertColumn(0, column), 0);
    EXPECT_TRUE(list->IsCellBuilt(3, 0));
    EXPECT_FALSE(list->IsCellBuilt(3, 1));
    EXPECT_TRUE(list->IsCellBuilt(3, 2));
    EXPECT_FALSE(list->IsCellBuilt(3, 3));
    EXPECT_EQ(list->GetItemText(3, 3), "r13c3");
    // The columns are now New, A, C, so the waiting cells of row 0 are at 1 and 2.
    ASSERT_TRUE(list->DeleteColumn(2)); // "B"
    EXPECT_FALSE(list->IsCellBuilt(0, 1));
    EXPECT_FALSE(list->IsCellBuilt(0, 2));
    EXPECT_EQ(list->GetItemText(0, 2), "r10c2");
    ASSERT_TRUE(list->DeleteColumn(0));
    EXPECT_EQ(list->GetItemText(0, 0), "r10c0");

    // Rows removed before them take nothing of theirs.
    built.clear();
    // Row 3 becomes row 2 and row 1 becomes row 0. Their texts were built earlier and must come
    // along without a new call.
    ASSERT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetItemText(2, 1), "r13c3"); // built above, where it stood then
    EXPECT_TRUE(built.isEmpty());
    EXPECT_EQ(list->GetItemText(0, 0), "r11c0");
    VReportItemInfo fresh;
    fresh.row = 0;
    fresh.mask = RCIF_TEXT;
    fresh.column = 1;
    fresh.text = "вставка";
    ASSERT_EQ(list->InsertItem(fresh), 0);
    EXPECT_TRUE(list->IsCellBuilt(0, 0)) << "a new row waits for nothing";
    EXPECT_EQ(list->GetItemText(0, 1), "вставка");
    EXPECT_TRUE(built.isEmpty());
}

// What is painted and what is sorted by text is built; nothing else.
TEST_F(StoreTest, PaintingAndSortingBuildOnlyTheCellsTheyUse)
{
    AddColumns({"A", "B"});
    // A set counts the rows built in column A, while builtB counts calls, so a second build of a B
    // cell would show.
    QSet<int> builtA;
    int builtB = 0;
    list->SetCellBuilder([this, &builtA, &builtB](int row, int column) {
        if (column == 0)
            builtA.insert(row);
        else
            ++builtB;
        // Names out of order, so the sort moves rows.
        list->SetItemText(row, column, QStringLiteral("Строка %1").arg((row * 7) % 500, 3, 10, QLatin1Char('0')));
    });
    // Since 7 and 500 share no factor, the 500 names are all different. Row 72 gets 504 % 500 =
    // 004 and sorts before row 1 with 007.
    for (int i = 0; i < 500; ++i)
        list->DeferCells(list->AddItem(), 0b11);
    list->UpdateScrollBars();
    Show();
    list->viewport()->repaint();
    const int visible = int(builtA.size());
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, 40);
    EXPECT_EQ(builtB, visible) << "every shown cell of a painted row";

    // Sorting needs the text of all 500 cells in column A. The count for B holds only as long as
    // nothing is painted between the sort and the check, since newly visible rows would build
    // their B cells.
    ASSERT_TRUE(list->SortItems(0, true));
    EXPECT_EQ(builtA.size(), 500);
    EXPECT_EQ(builtB, visible) << "the sort builds its own column only";
    QStringList shown = DisplayedTexts();
    QStringList sorted = shown;
    // The texts differ only in their three digits, so the plain string order used here agrees with
    // the list's own order.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);
}

} // namespace
