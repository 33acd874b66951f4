/*
 * Checks that the icon lookup finds a picture for several kinds of document record and even
 * without a record, and that the label helper sets a picture or none depending on its first
 * argument.
 */
#include "uitestsupport.h"

#include "vdocumenticons.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

class DocumentIconsTest : public ::testing::Test
{
protected:
    // Icons and pixmaps need a GUI application, which therefore exists before the first test.
    static void SetUpTestSuite() { UiTest::App(); }
};

TEST_F(DocumentIconsTest, DocumentIcons)
{
    EXPECT_FALSE(GetDefaultDocumentIcon().isNull());
    const VDocumentIconInfo card{QString(), 0, 0};
    const VDocumentIconInfo incoming{QString(), 1, 1};
    const VDocumentIconInfo withFile{QStringLiteral(".txt"), 1, 3};
    for (const VDocumentIconInfo *record : {&card, &incoming, &withFile})
        EXPECT_FALSE(GetDocumentIcon(record, QString()).isNull());
    EXPECT_FALSE(GetDocumentIcon(nullptr, QStringLiteral("/tmp/a.pdf")).isNull());
    EXPECT_FALSE(GetFileTypeSmallIcon(QString()).isNull());

    // A new label has no pixmap, so the call with 0 must come first to show that it sets none.
    QLabel label;
    ShowDocumentIcon(0, &withFile, QString(), &label);
    EXPECT_TRUE(label.pixmap().isNull());
    ShowDocumentIcon(2, &withFile, QString(), &label);
    EXPECT_FALSE(label.pixmap().isNull());
}

} // namespace
