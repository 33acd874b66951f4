/*
 * Covers the image list that document rows draw from. Asking for a program icon adds it at the
 * first request and gives the same index afterwards; rows reach their picture through the list
 * they point to. The list is declared before the rows that use it and so outlives them.
 */
#include "uitestsupport.h"

#include "documentlistinfoitem.h"
#include "vdocumentimagelist.h"

#include <gtest/gtest.h>

namespace {

class DocumentImageListTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
};

TEST_F(DocumentImageListTest, ProgramIconsAreAddedOnceEach)
{
    VDocumentImageList list;
    for (int id : {554, 555, 561, 566, 567, 578, 583, 584, 585, 597, 600, 608, 610}) {
        EXPECT_FALSE(GetProgramIcon(id).isNull()) << id;
        const int index = list.ImageOfIcon(id);
        EXPECT_EQ(list.ImageOfIcon(id), index) << id;
        EXPECT_FALSE(list.Icon(index).isNull()) << id;
    }
    // The loop asked for 13 icons twice each, so a count of 13 shows that the repeats reused their
    // entry and that a new list starts empty.
    EXPECT_EQ(list.Images().Count(), 13);
    EXPECT_TRUE(GetProgramIcon(1).isNull());
}

TEST_F(DocumentImageListTest, RowsTakeTheirImagesFromTheList)
{
    VDocumentImageList list;
    VDocumentRecord card;
    card.SetName(QStringLiteral("Карточка"));
    VDocumentRecord text;
    text.SetName(QStringLiteral("Заметки"));
    text.SetExtension(QStringLiteral(".txt"));
    text.SetVersion(1);

    DocumentListInfoItem cardRow(card);
    cardRow.m_list = &list;
    // A record with a name but no extension and no version gets program icon 600.
    EXPECT_EQ(cardRow.GetImageIndex(), list.ImageOfIcon(600));

    DocumentListInfoItem first(text);
    DocumentListInfoItem second(text);
    first.m_list = &list;
    second.m_list = &list;
    // The file type's icon comes from the desktop's theme (none offscreen):
    // one entry of the list, shared by both rows.
    const int index = first.GetImageIndex();
    EXPECT_GE(index, 0);
    EXPECT_LT(index, list.Images().Count());
    EXPECT_NE(index, list.ImageOfIcon(600));
    EXPECT_EQ(second.GetImageIndex(), index);
}

} // namespace
