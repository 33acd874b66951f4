// The rows of the search result lists.

#include "searchresultitems.h"

#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vlistcolumns.h"

#include <gtest/gtest.h>

namespace {

// Checks how search results become list rows, without a window or a server. Records and text
// fragments are paired by position; the root then makes a row for a pair, and the row takes its
// name, note and look from them. The look also depends on the user id in the client context, which
// is set before the rows are made. Column layouts and the list's menu are read from the same
// roots.
VDocumentRecord Document(int32_t hDoc, const QString &name, int32_t holder)
{
    VDocumentRecord record;
    record.SetHDoc(hDoc);
    record.SetName(name);
    record.SetHolderId(holder);
    return record;
}

} // namespace

TEST(SearchItemsTest, FoundDocumentsMakeOneRowEachOnlyWhenEveryOneHasItsText)
{
    VClientGlobals globals;
    // User 7 holds the second document, so its row is bold. The third is held by user 9 and is
    // grey, and holder 0 gives neither look.
    globals.Context().SetUserId(7);
    const VDocumentRecordArray records = {Document(1, QStringLiteral("договор"), 0),
                                          Document(2, QStringLiteral("Приказ"), 7),
                                          Document(3, QStringLiteral("письмо"), 9)};
    const QStringList fragments = {QStringLiteral("о {b}поставке{n}"), QString(), QStringLiteral("a < b")};
    SearchDocsWithContentsRoot root;
    // The answer 1 is not the number of rows; RowCount gives the three.
    ASSERT_EQ(root.SetResults(&records, &fragments), 1);
    ASSERT_EQ(root.RowCount(), 3);
    ASSERT_NE(root.GetListItems(), nullptr);
    EXPECT_EQ(root.GetListItems()->size(), 3);
    EXPECT_TRUE(root.IsUndeletable());

    // The records' names start with small letters in two cases, and the rows show them with a
    // capital.
    const struct
    {
        const char *name;
        const char *note;
        int bold;
        int grey;
    } expected[] = {
        {"Договор", "о <поставке>>>", 0, 0},
        {"Приказ", "", 1, 0},
        {"Письмо", "a < b", 0, 1},
    };
    for (int i = 0; i < 3; ++i) {
        // The caller owns the row it gets, so it is put into a unique_ptr at once.
        std::unique_ptr<InfoItem> row(root.CreateListItem(root.GetListItems()->at(i), nullptr, &root));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetColumnText(1), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(row->m_note, QString::fromUtf8(expected[i].note));
        EXPECT_EQ(row->m_bold, expected[i].bold);
        EXPECT_EQ(row->m_grey, expected[i].grey);
        EXPECT_EQ(row->GetDocumentRecord()->GetHDoc(), i + 1);
        // Found documents are not deleted from the list, and nobody is asked.
        EXPECT_EQ(row->Delete(), 0);
        EXPECT_TRUE(row->GetDeleteQuestion().isEmpty());
        EXPECT_TRUE(row->IsUndeletable());
    }
    // Index 3 is one past the last row and gives null.
    EXPECT_EQ(root.CreateRowAt(3, nullptr), nullptr);

    // One fragment for three records cannot be paired, so the three rows from before go too and
    // none is left.
    const QStringList fewer = {QStringLiteral("один")};
    root.SetResults(&records, &fewer);
    EXPECT_EQ(root.RowCount(), 0);

    // The menu is filled while the list has no rows: its entries do not depend on the results.
    VItemMenu menu;
    EXPECT_EQ(root.FillListMenu(menu), 1);
    QList<int> commands;
    for (const auto &item : menu.items)
        commands.append(item->id);
    EXPECT_EQ(commands.size(), 6);
    EXPECT_EQ(commands.first(), 32831);
    EXPECT_EQ(commands.last(), 32792);
}

TEST(SearchItemsTest, ColumnTablesGiveTheListItsLayout)
{
    SearchDocsWithContentsRoot documents;
    ListColumns columns;
    documents.SetupColumns(columns);
    ASSERT_EQ(columns.m_columns.size(), FoundDocumentColumns().size());
    EXPECT_EQ(columns.m_columns.first().columnId, 1);
    EXPECT_EQ(columns.m_columns.first().shown, 1);
    EXPECT_EQ(columns.m_columns.last().columnId, 31);
    EXPECT_EQ(columns.m_columns.last().shown, 0);

    // The same columns object is used again. The exact ids expected below show that SetupColumns
    // replaces the earlier layout and does not append to it.
    SearchDocumentsRoot folders;
    folders.SetupColumns(columns);
    QList<int32_t> ids;
    for (const ColumnDescriptor &column : columns.m_columns)
        ids.append(column.columnId);
    EXPECT_EQ(ids, (QList<int32_t>{1, 237, 238, 239, 260}));
    EXPECT_EQ(folders.GetClassName(), QStringLiteral("SearchDocumentsRoot::Folders"));
    EXPECT_EQ(documents.GetClassName(), QStringLiteral("SearchDocsWithContentsRoot::Documents"));
}
