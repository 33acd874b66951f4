/*
 * Checks which viewer a file extension is sent to and how the client settings change that choice.
 * The fixture holds the globals and a reference to their settings; a test changes an option or a
 * user's list there and then calls the classification functions, which take the extension alone,
 * so the change has to reach them through the globals. Two further tests cover cutting the
 * extension off a file name and telling whether two records are one document.
 */
#include "vpreviewfiletypes.h"

#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vdocumentrecord.h"

#include <gtest/gtest.h>

namespace {

using namespace VPreviewFileTypes;

class PreviewFileTypesTest : public ::testing::Test
{
protected:
    // Has to stay declared before settings, whose initializer calls it; in the other order the
    // reference would come from an object not yet built.
    VClientGlobals globals;
    VClientSettings &settings = globals.Settings();
};

struct KindCase
{
    const char *extension;
    int kind; // -1: no viewer takes it
};

TEST_F(PreviewFileTypesTest, EveryExtensionClassGoesToItsViewerWithTheDefaultOptions)
{
    // Kinds as the tests pair them with the users' lists: 0 rich text, 1 HTML, 2 DIB, 3 PCX; 4 is
    // the order forms. Letter case does not count, and an empty extension goes to rich text.
    const KindCase cases[] = {
        {".rtf", 0}, {".RTF", 0}, {".vrtf", 0}, {".txt", 0}, {".cpp", 0}, {".h", 0}, {".c", 0}, {".hpp", 0},
        {".ini", 0}, {".diz", 0}, {".ion", 0}, {".lst", 0}, {".log", 0}, {".bat", 0}, {".ads", 0}, {".ADS", 0},
        {"", 0},
        {".htm", 1}, {".html", 1}, {".jpg", 1}, {".jpeg", 1}, {".gif", 1}, {".url", 1}, {".pdf", 1},
        // Office files need their option; with it off nothing takes them.
        {".doc", -1}, {".xls", -1},
        {".bmp", 2}, {".pcx", 3}, {".kza", 4}, {".Kza1", 4},
        // Word-wise lists: parts and neighbours of list words are no members.
        {".tx", -1}, {".xt", -1}, {".rt", -1}, {".KZA2", -1}, {".jpe", -1}, {".mp3", -1}, {".bm", -1},
    };
    for (const KindCase &c : cases)
        EXPECT_EQ(ChooseViewerKind(QString::fromLatin1(c.extension)), c.kind) << c.extension;
}

TEST_F(PreviewFileTypesTest, OptionsGateTheirListsAndTheUserListsAddTypes)
{
    settings.m_Show3dEye_OfficeFilesIn_IE = 1;
    EXPECT_EQ(ChooseViewerKind(QStringLiteral(".doc")), 1);
    EXPECT_TRUE(IsOfficeFileForHtmlView(QStringLiteral(".XLS")));
    EXPECT_FALSE(IsOfficeFileForHtmlView(QStringLiteral(".pdf")));

    settings.m_Show3dEye_PDFFilesIn_IE = 0;
    settings.m_Show3dEye_GIFFilesIn_IE = 0;
    settings.m_Show3dEye_JPEGFilesIn_IE = 0;
    for (const char *refused : {".pdf", ".gif", ".jpg", ".jpeg"})
        EXPECT_FALSE(IsHtmlViewFile(QString::fromLatin1(refused))) << refused;
    // .htm does not depend on the three options just cleared.
    EXPECT_TRUE(IsHtmlViewFile(QStringLiteral(".htm")));

    // A user's list is written as extensions each with its dot.
    settings.m_ViewExt_HtmlView = QStringLiteral(".jpe.svg");
    settings.m_ViewExt_DibView = QStringLiteral(".dib");
    settings.m_ViewExt_PCXView = QStringLiteral(".pcc");
    settings.m_ViewExt_RichView = QStringLiteral(".md.rtf");
    // With the default lists .jpe got no viewer; the lower-case .svg entry also matches .SVG.
    EXPECT_EQ(ChooseViewerKind(QStringLiteral(".jpe")), 1);
    EXPECT_EQ(ChooseViewerKind(QStringLiteral(".SVG")), 1);
    EXPECT_EQ(ChooseViewerKind(QStringLiteral(".dib")), 2);
    EXPECT_EQ(ChooseViewerKind(QStringLiteral(".pcc")), 3);
    EXPECT_EQ(ChooseViewerKind(QStringLiteral(".md")), 0);

    // A list switched off refuses its types even when the user's list names them.
    settings.m_Show3dEye_RtfFilesIn_RichEditView = 0;
    // .rtf is still named in the user's list set above, so the switch is what refuses it, while
    // .txt and .ads do not depend on that switch.
    EXPECT_FALSE(IsRichViewFile(QStringLiteral(".rtf")));
    EXPECT_TRUE(IsRichViewFile(QStringLiteral(".txt")));
    EXPECT_TRUE(IsRichViewFile(QStringLiteral(".ads")));
    EXPECT_FALSE(IsRichTextFile(QStringLiteral(".ads")));
    // Without an extension the rich-text viewer needs both of its lists.
    EXPECT_FALSE(IsRichViewFile(QString()));
    settings.m_Show3dEye_RtfFilesIn_RichEditView = 1;
    settings.m_Show3dEye_TextFilesIn_RichEditView = 0;
    EXPECT_FALSE(IsRichViewFile(QStringLiteral(".log")));
    EXPECT_TRUE(IsRichViewFile(QStringLiteral(".rtf")));
    EXPECT_FALSE(IsRichViewFile(QString()));
}

TEST_F(PreviewFileTypesTest, OrderFormsAreKzaAndKza1Only)
{
    for (const char *yes : {".KZA", ".kza", ".Kza1", ".KZA1"})
        EXPECT_TRUE(IsOrderFormFile(QString::fromLatin1(yes))) << yes;
    for (const char *no : {".KZA2", ".kz", "KZA", "", ".kzaa"})
        EXPECT_FALSE(IsOrderFormFile(QString::fromLatin1(no))) << no;
}

TEST_F(PreviewFileTypesTest, ExtensionOfAFileName)
{
    EXPECT_EQ(ExtensionOf(QStringLiteral("Отчёт.rtf")), QStringLiteral(".rtf"));
    // The dot belongs to a folder here and does not count; of several dots in a name the last one
    // decides, a.tar.gz giving .gz.
    EXPECT_EQ(ExtensionOf(QStringLiteral("/a.b/name")), QString());
    EXPECT_EQ(ExtensionOf(QStringLiteral("name")), QString());
    EXPECT_EQ(ExtensionOf(QStringLiteral("a.tar.gz")), QStringLiteral(".gz"));
}

TEST_F(PreviewFileTypesTest, SameDocumentIsTheHandleAlone)
{
    VDocumentRecord a;
    a.SetHDoc(7);
    a.SetName(QStringLiteral("a"));
    VDocumentRecord b;
    b.SetHDoc(7);
    b.SetName(QStringLiteral("b"));
    EXPECT_TRUE(IsSameDocument(a, b));
    b.SetHDoc(8);
    EXPECT_FALSE(IsSameDocument(a, b));
    // Without a cache holding the file it is never the same file.
    EXPECT_FALSE(IsSameDocumentFile(a, a, QStringLiteral("/tmp/a")));
}

} // namespace
