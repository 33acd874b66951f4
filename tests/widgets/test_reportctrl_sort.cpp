/*
 * Checks how a report list orders its rows and how it stores its column layout as text. The sort
 * tests fill a list through the fixture, sort it by a header click or by SortItems, and compare
 * the rows in display order with what is expected. The layout tests define columns without showing
 * them, then apply, write and read layout texts, directly or through VAppProfile. Both subjects
 * meet in the profile test, where the sort column and direction are stored in a second entry
 * beside the layout.
 */
#include "reportfixture.h"

#include "vappprofile.h"

namespace {

using SortTest = ReportTest;

void ClickHeaderItem(CReportCtrl *list, int item)
{
    // The item is a header position. It equals the column index in these tests because the columns
    // are shown in the order they were added.
    QTest::mouseClick(list->Header(), Qt::LeftButton, Qt::NoModifier, list->Header()->GetItemRect(item).center());
}

TEST_F(SortTest, HeaderClicksSortEmptyCellsFirstAndReverseOnTheSecondClick)
{
    AddColumns({"Имя", "Другое"});
    AddRows({"b", "", "A", "a"});
    Show();
    // Case counts in the comparison: "A" stands before "a" here and the second click swaps them.
    // Had they compared equal, they would have kept their order both times.
    ClickHeaderItem(list, 0);
    EXPECT_EQ(DisplayedTexts(), QStringList({"", "A", "a", "b"}));
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_EQ(list->SortDirection(), 1);
    EXPECT_TRUE(list->IsLayoutChanged());
    int direction = -1;
    EXPECT_EQ(list->Header()->GetSortColumn(&direction), 0);
    EXPECT_EQ(direction, 1);
    ASSERT_EQ(host->entries.first().code, RCN_HEADERCLICK);
    EXPECT_EQ(host->entries.first().column, 0);

    ClickHeaderItem(list, 0);
    EXPECT_EQ(DisplayedTexts(), QStringList({"b", "a", "A", ""}));
    EXPECT_EQ(list->SortDirection(), 0);

    // Another column starts ascending again.
    ClickHeaderItem(list, 1);
    EXPECT_EQ(list->SortColumn(), 1);
    EXPECT_EQ(list->SortDirection(), 1);
}

TEST_F(SortTest, CyrillicSortsInTheOrderOfTheCodePageBytes)
{
    AddColumns({"Имя"});
    AddRows({"я", "Яков", "ё", "Ёж", "а", "Б", "Z", "ж", "Ж"});
    // By Unicode value ё (U+0451) would come after я (U+044F). In Windows-1251 Б is 0xC1, Ж 0xC6,
    // Я 0xDF, а 0xE0, ж 0xE6 and я 0xFF, which gives the list below.
    ASSERT_TRUE(list->SortItems(0, true));
    // Latin first, then Ё (0xA8) and ё (0xB8), then А..Я, then а..я.
    EXPECT_EQ(DisplayedTexts(), QStringList({"Z", "Ёж", "ё", "Б", "Ж", "Яков", "а", "ж", "я"}));
}

TEST_F(SortTest, RowsThatCompareEqualKeepTheirOrderBothWays)
{
    AddColumns({"Ключ", "Номер"});
    // Column 1 holds the insertion number, so rows with the same key can be told apart after the
    // sort.
    const QStringList keys = {"б", "а", "б", "а", "б", "а", "б", "", "а", ""};
    for (int i = 0; i < keys.size(); ++i) {
        const int row = list->AddItem();
        list->SetItemText(row, 0, keys.at(i));
        list->SetItemText(row, 1, QString::number(i));
    }
    auto numbers = [&] {
        QStringList out;
        for (int p = 0; p < list->GetItemCount(); ++p)
            out << list->GetItemText(list->RowAt(p), 1);
        return out;
    };
    // The empty keys are rows 7 and 9, "а" is 1, 3, 5, 8 and "б" is 0, 2, 4, 6. The groups are
    // ordered by key and the numbers rise inside each group.
    list->SortItems(0, true);
    EXPECT_EQ(numbers(), QStringList({"7", "9", "1", "3", "5", "8", "0", "2", "4", "6"}));
    // Descending must swap the groups but not their contents. Reversing the ascending result would
    // give 6, 4, 2, 0 and so on, so the direction has to act on the comparison, not on the
    // finished order.
    list->SortItems(0, false);
    // Equal rows keep the order they had before this sort.
    EXPECT_EQ(numbers(), QStringList({"0", "2", "4", "6", "1", "3", "5", "8", "7", "9"}));
}

TEST_F(SortTest, TheOwnersVetoOrTheStyleKeepAHeaderClickFromSorting)
{
    AddColumns({"Имя"});
    AddRows({"b", "a"});
    Show();
    // A non-zero answer from the parent to RCN_HEADERCLICK cancels the sort that would follow the
    // click.
    host->answer = [](const VReportNotifyInfo &info) { return info.code == RCN_HEADERCLICK ? 1 : 0; };
    ClickHeaderItem(list, 0);
    EXPECT_EQ(DisplayedTexts(), QStringList({"b", "a"}));
    host->answer = nullptr;
    // The answer is cleared first, so that now the style alone can hold the sort back.
    list->ModifyStyle(0, RCS_NOSORTHEADER);
    ClickHeaderItem(list, 0);
    EXPECT_EQ(DisplayedTexts(), QStringList({"b", "a"}));
    // Both clicks were announced: RCS_NOSORTHEADER stops the sorting, not the notification.
    EXPECT_EQ(host->Count(RCN_HEADERCLICK), 2);
    EXPECT_FALSE(list->IsLayoutChanged());
}

TEST_F(SortTest, AHiddenColumnDoesNotSortAndACallbackDecides)
{
    AddColumns({"Имя"});
    VReportColumnInfo hidden;
    // InsertColumn only defines the column. It stays hidden until it is activated, and SortItems
    // refuses a hidden column without touching the order.
    list->InsertColumn(1, hidden);
    AddRows({"b", "c", "a"});
    EXPECT_FALSE(list->SortItems(1, true));
    EXPECT_EQ(DisplayedTexts(), QStringList({"b", "c", "a"}));
    // The callback replaces the text comparison. With b - a the rows 0, 1, 2 come out as 2, 1, 0,
    // that is "a", "c", "b", where ascending text would give "a", "b", "c".
    list->SetCompareCallback([](int, int a, int b, CReportCtrl *) { return b - a; });
    list->SortItems(0, true);
    EXPECT_EQ(DisplayedTexts(), QStringList({"a", "c", "b"}));
}

TEST_F(SortTest, TheFocusedRowStaysFocusedAndComesToTheTop)
{
    AddColumns({"Имя"});
    // The numbers are padded to two digits, so that text order and numeric order agree.
    QStringList texts;
    for (int i = 0; i < 60; ++i)
        texts << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    AddRows(texts);
    Show();
    list->SetFocusedItem(50); // "50"
    list->SelectItems(50, 50, 0);
    // Descending, "59" stands at position 0 and "50" at 59 - 50 = 9. The focus belongs to the row,
    // so its position must change from 50 to 9 along with the sort.
    list->SortItems(0, false);
    const int position = list->GetFocusedItem();
    EXPECT_EQ(position, 9);
    EXPECT_EQ(list->GetItemText(list->RowAt(position), 0), "50");
    EXPECT_TRUE(list->GetItemState(list->RowAt(position)) & RCRS_FOCUSED);
    EXPECT_TRUE(list->GetItemState(list->RowAt(position)) & RCRS_SELECTED);
    EXPECT_EQ(list->FirstVisiblePosition(), position);
    // Near the end the last page stays full.
    list->SortItems(0, true);
    const int last = list->GetItemCount() - 1;
    int first = -1;
    int end = last;
    // Counting back from the last row gives the first position of a full last page. The list
    // scrolls to the focused row unless that would go past this page, hence the smaller of the
    // two.
    list->CalcRowPosition(true, &first, &end, true);
    EXPECT_EQ(list->FirstVisiblePosition(), qMin(list->GetFocusedItem(), first));
}

// --- layout text ----------------------------------------------------------------------------------

class LayoutTest : public ReportTest
{
protected:
    // Adds the columns at the end with a width of 80 and leaves them hidden, so the shown columns
    // in the tests come from a layout text or from ActivateColumn.
    void Define(const QStringList &captions)
    {
        for (const QString &caption : captions) {
            VReportColumnInfo info;
            info.caption = caption;
            info.width = 80;
            list->InsertColumn(list->GetColumnCount(), info);
        }
    }
    QStringList Captions() const
    {
        QStringList out;
        for (int c = 0; c < list->GetColumnCount(); ++c)
            out << list->GetColumn(c)->caption;
        return out;
    }
};

TEST_F(LayoutTest, TheTwoExampleTextsRoundTrip)
{
    Define({"Автор", "Размер", "Описание"});
    // The text starts with the number of columns and of shown columns. Then come width, caption
    // length in characters and caption for each column, and last the ids of the shown columns in
    // display order: here column 2, then column 0.
    const QString first = "(3,2) 120 5 Автор 60 6 Размер 200 8 Описание 2 0";
    ASSERT_EQ(list->ApplyLayoutText(first), 1);
    EXPECT_EQ(list->ShownColumns(), QList<int>({2, 0}));
    EXPECT_EQ(list->GetColumn(0)->width, 120);
    EXPECT_EQ(list->LayoutText(), first);

    // Builds a new host and list, because the second text describes two columns and the number
    // must match the list.
    host.reset();
    SetUp();
    Define({"a", "b"});
    const QString second = "(2,1) 50 3 Abc 70 2 Xy 1";
    ASSERT_EQ(list->ApplyLayoutText(second), 1);
    // The captions come from the text and replace "a" and "b".
    EXPECT_EQ(Captions(), QStringList({"Abc", "Xy"}));
    EXPECT_EQ(list->ShownColumns(), QList<int>({1}));
    EXPECT_EQ(list->GetColumn(0)->width, 50);
    EXPECT_EQ(list->GetColumn(1)->width, 70);
    EXPECT_EQ(list->LayoutText(), second);
    // Applying a text does not mark the layout as changed, unlike a sort by header click.
    EXPECT_FALSE(list->IsLayoutChanged());
}

TEST_F(LayoutTest, ADamagedTextIsRefusedWhole)
{
    Define({"Автор", "Размер", "Описание"});
    const QStringList damaged = {
        "(2,1) 50 3 Abc 70 2 Xy 1",                                  // another number of columns
        "(3,0) 120 5 Автор 60 6 Размер 200 8 Описание",               // nothing shown
        "(3,4) 120 5 Автор 60 6 Размер 200 8 Описание 0 1 2 0",       // more shown than defined
        "(3,2) 120 5 Автор 60 6 Размер 200 8 Описание 2 3",           // a column id out of range
        "(3,2) 120 5 Автор 60 6 Размер 200 80 Описание 2 0",          // a caption past the end
        "(3,2) 120 5 Автор 60 6 Размер 200 -8 Описание 2 0",          // a negative length
        "(3,2) -120 5 Автор 60 6 Размер 200 8 Описание 2 0",          // a negative width
        "(3,2) 120 5 Автор 60 6 Размер 200 8 Описание 2",             // cut short
        "(3,2) 120 5 Автор 60 6 Размер 200 8 Описание 2 0 junk",      // trailing rubbish
        "(3,2) 99999999999 5 Автор 60 6 Размер 200 8 Описание 2 0",   // a number out of bounds
        "(x,2)",
        "",
    };
    // The same list takes all the texts in turn, so a text applied in part before its error was
    // found would show in the captions, the shown columns or the width.
    for (const QString &text : damaged) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(list->ApplyLayoutText(text), -1);
        EXPECT_EQ(Captions(), QStringList({"Автор", "Размер", "Описание"}));
        EXPECT_TRUE(list->ShownColumns().isEmpty());
        EXPECT_EQ(list->GetColumn(0)->width, 80);
    }
}

TEST_F(LayoutTest, WritingAndReadingGoThroughTheProfile)
{
    Define({"Автор", "Размер", "Описание"});
    EXPECT_EQ(list->WriteLayout("ClientView", "Layout"), 0); // nothing shown: nothing written
    EXPECT_TRUE(VAppProfile::GetProfileString("ClientView", "Layout").isEmpty());

    // The first argument is the column, the second its position, so column 1 is shown before
    // column 0.
    list->ActivateColumn(1, 0);
    list->ActivateColumn(0, 1);
    list->AddItem();
    list->SortItems(0, true);
    ASSERT_EQ(list->WriteLayout("ClientView", "Layout"), 1);
    EXPECT_EQ(VAppProfile::GetProfileString("ClientView", "Layout"), "(3,2) 80 5 Автор 80 6 Размер 80 8 Описание 1 0");
    // The sort entry's name is the layout's name with "sort" added. It holds the column and the
    // direction, 1 for ascending.
    EXPECT_EQ(VAppProfile::GetProfileString("ClientView", "Layoutsort"), "0 1");

    // While the settings are being deleted the sort entry is left alone.
    list->SortItems(1, false);
    // The flag is static and applies to every list, so it must be cleared again before the test
    // goes on.
    CReportCtrl::SetLayoutSettingsDeleted(true);
    list->WriteLayout("ClientView", "Layout");
    EXPECT_EQ(VAppProfile::GetProfileString("ClientView", "Layoutsort"), "0 1");
    CReportCtrl::SetLayoutSettingsDeleted(false);

    list->DeactivateAllColumns();
    EXPECT_EQ(list->ReadLayout("ClientView", "Layout"), 1);
    EXPECT_EQ(list->ShownColumns(), QList<int>({1, 0}));
    // The list was last sorted by column 1 descending. Column 0 ascending can only come from the
    // stored entry.
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_EQ(list->SortDirection(), 1);
    EXPECT_EQ(list->ReadLayout("ClientView", "Missing"), 0);

    // The sort entry is read back only for the document list's section.
    VAppProfile::WriteProfileString("Other", "L", "(3,1) 80 1 a 80 1 b 80 1 c 2");
    VAppProfile::WriteProfileString("Other", "Lsort", "3 1");
    list->DeactivateAllColumns();
    EXPECT_EQ(list->ReadLayout("Other", "L"), 1);
    // The layout of this section was applied, but its "3 1" was not, and the earlier sort by
    // column 0 is gone too.
    EXPECT_EQ(list->SortColumn(), -1);
    VAppProfile::WriteProfileString("ClientView", "Lsort", "3 1");
    VAppProfile::WriteProfileString("ClientView", "L", "(3,1) 80 1 a 80 1 b 80 1 c 2");
    list->DeactivateAllColumns();
    list->ReadLayout("ClientView", "L");
    EXPECT_EQ(list->SortColumn(), 3);
    EXPECT_EQ(list->SortDirection(), 1);
}

} // namespace
