/*
 * Covers the record that holds a list's column layout: its starting values, copying and assignment
 * together with the columns, and its stream method, which writes nothing.
 */
#include "vlistcolumns.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>

namespace {

TEST(ListColumnsRecord, BuiltCopiedAndAssignedWhole)
{
    ListColumns built;
    EXPECT_TRUE(built.m_name.isEmpty());
    EXPECT_EQ(built.m_firstSetting, 0);
    EXPECT_EQ(built.m_secondSetting, 1);
    EXPECT_EQ(built.m_thirdSetting, 50);
    EXPECT_TRUE(built.m_columns.isEmpty());

    ListColumns five;
    five.m_name = QStringLiteral("Документы");
    five.m_firstSetting = 3;
    for (int i = 0; i < 5; ++i)
        five.m_columns.append({i, 100 + i, 200 + i, 80 + i, i % 3, i % 2});
    const ListColumns copy(five);
    EXPECT_EQ(copy.m_name, five.m_name);
    EXPECT_EQ(copy.m_firstSetting, 3);
    EXPECT_EQ(copy.m_columns, five.m_columns);

    ListColumns two;
    // The target of the assignment has five columns and a name, so it has to shrink to two columns
    // and lose the name; nothing of its old content may remain.
    two.m_columns = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    two.m_thirdSetting = 7;
    five = two;
    EXPECT_EQ(five.m_columns.size(), 2);
    EXPECT_EQ(five.m_columns, two.m_columns);
    EXPECT_EQ(five.m_thirdSetting, 7);
    EXPECT_TRUE(five.m_name.isEmpty());

    const std::unique_ptr<ListColumns> made = ListColumns::CreateObject();
    // 50 is the starting value checked above, so the factory gives a record in the same state as
    // the constructor.
    EXPECT_EQ(made->m_thirdSetting, 50);
}

TEST(ListColumnsRecord, SerialisingAddsNoBytes)
{
    ListColumns layout;
    // The layout is given a column, so an empty result cannot come from having nothing to write.
    layout.m_columns.append({1, 2, 3, 4, 5, 6});
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    layout.Serialize(out);
    EXPECT_TRUE(bytes.isEmpty());
}

} // namespace
