/*
 * Runs the document tree's actions against the session of the document fixture and then reads
 * folders and documents back to check the outcome. A scripted dialog object stands in for the
 * user: the fixture installs it before a test and takes it out afterwards, and a test steers it by
 * setting its fields before calling an action. The tests cover importing a folder, pasting files
 * and document references, adding single documents and building a folder's path.
 */
#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vdocdialogs.h"
#include "vdocumenttreeactions.h"
#include "vreportdragdrop.h"
#include "vurl.h"

#include <gtest/gtest.h>

namespace {

// The choices a user makes in the file dialogs and the add-documents dialog.
class ChoosingDialogs : public VDocumentDialogs
{
public:
    int RegisterInternal(VDocumentRecord &, int &, QString &, VCardResult &, int) override { return VMB::IdCancel; }
    int RegisterOutgoing(VDocumentRecord &, int &, QString &, VCardResult &, int) override { return VMB::IdCancel; }
    int CardSheet(VDocumentRecord &, int &, QString &, VCardResult &) override { return VMB::IdCancel; }
    int ChooseNewDocumentKind(int &, int32_t, const QString &) override { return VMB::IdCancel; }
    // Accepts at once and leaves the parameters untouched, so whatever the caller put in them
    // stands as the user's choice.
    int AddDocuments(VDocCreateParams &) override { return VMB::IdOk; }
    bool ChooseFiles(QStringList &paths, const QString &) override
    {
        // The output is overwritten even when nothing is chosen; an empty list then returns false,
        // which plays the part of a cancelled dialog.
        paths = files;
        return !files.isEmpty();
    }
    bool ChooseFolder(QString &path) override
    {
        path = folder;
        return !folder.isEmpty();
    }
    QStringList files;
    QString folder;
};

class TreeActionsE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        DocsE2E::SetUp();
        VDocumentDialogs::SetInstance(&m_dialogs);
        SetAddFilesChooser({});
    }
    void TearDown() override
    {
        // The dialogs are a member of the fixture and die with it, so the global pointer is
        // cleared first, before the base tears down.
        VDocumentDialogs::SetInstance(nullptr);
        DocsE2E::TearDown();
    }
    VFolderRecord Folder(const QString &name)
    {
        VFolderRecord record;
        VRequestStatus status;
        // EXPECT is used because an ASSERT needs a function returning void. After a failure the
        // test goes on with the record as GetFolder left it.
        EXPECT_TRUE(Session().GetFolder(NewFolder(name), record, status));
        return record;
    }
    ChoosingDialogs m_dialogs;
    VDocumentTreeActions m_actions;
};

TEST_F(TreeActionsE2E, ImportAndDroppedFilesBecomeDocuments)
{
    // One file lies a level deeper than the other, so the import must yield one folder holding one
    // document and one subfolder.
    WriteFile(QStringLiteral("Архив писем/2026/март.txt"), "март");
    WriteFile(QStringLiteral("Архив писем/итоги.txt"), "итоги");
    const VFolderRecord target = Folder(QStringLiteral("Из дерева"));
    ScriptedAnswerer answerer;
    m_dialogs.folder = LocalPath(QStringLiteral("Архив писем"));
    EXPECT_TRUE(m_actions.ImportIntoFolder(target, true, nullptr));
    const VFolderRecordArray imported = SubFolders(target.GetHFolder());
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported[0].GetName(), QStringLiteral("Архив писем"));
    EXPECT_EQ(Documents(imported[0].GetHFolder()).size(), 1);
    ASSERT_EQ(SubFolders(imported[0].GetHFolder()).size(), 1);

    // Nothing chosen: nothing imported.
    m_dialogs.folder.clear();
    EXPECT_FALSE(m_actions.ImportIntoFolder(target, true, nullptr));

    const VFolderRecord dropped = Folder(QStringLiteral("Брошенные"));
    const QString a = WriteFile(QStringLiteral("первый.txt"), "1");
    const QString b = WriteFile(QStringLiteral("второй.txt"), "2");
    EXPECT_TRUE(m_actions.PasteIntoFolder(VDragDrop::KindFiles, {a, b}, dropped, Qt::CopyAction, nullptr));
    EXPECT_EQ(Documents(dropped.GetHFolder()).size(), 2);
    // Checked at this point, the count covers the imports and the paste but not the two calls
    // below.
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();

    // Reuses the first file under a name unlike its file name, so finding that name later shows
    // that the argument was used.
    EXPECT_TRUE(m_actions.AddDocumentFromFile(a, QStringLiteral("Из скрипта"), dropped.GetHFolder(), nullptr));
    EXPECT_TRUE(m_actions.CreateFolderLinkDocument(dropped, nullptr));
    QStringList names;
    for (const VDocumentRecord &document : Documents(dropped.GetHFolder()))
        names << document.GetName();
    EXPECT_TRUE(names.contains(QStringLiteral("Из скрипта")));
    // The expected name is a fixed prefix followed by the name of the target folder.
    EXPECT_TRUE(names.contains(QStringLiteral("Ссылка в папку Брошенные")));
}

TEST_F(TreeActionsE2E, DocumentsDroppedOnAFolderMoveThereAndALinkDropChangesNothing)
{
    const VFolderRecord from = Folder(QStringLiteral("Откуда"));
    const VFolderRecord to = Folder(QStringLiteral("Куда"));
    const int32_t first = NewDocument(from.GetHFolder(), QStringLiteral("Первый"), "1");
    const int32_t second = NewDocument(from.GetHFolder(), QStringLiteral("Второй"), "2");
    // Builds the textual reference that a drag of objects carries, always naming the source folder
    // as the document's place.
    const auto reference = [&](int32_t hDoc) {
        VURL url;
        url.MakeDocumentInFolder(from.GetHFolder(), hDoc, 1);
        return url.GetText();
    };
    ScriptedAnswerer answerer;

    // This must run before the move, while the source still holds both documents; a count of 2
    // afterwards shows that the refused link took nothing away.
    EXPECT_FALSE(m_actions.PasteIntoFolder(VDragDrop::KindObjects, {reference(first)}, to, Qt::LinkAction, nullptr));
    EXPECT_EQ(Documents(from.GetHFolder()).size(), 2);

    EXPECT_TRUE(m_actions.PasteIntoFolder(VDragDrop::KindObjects, {reference(first), reference(second)}, to,
                                          Qt::MoveAction, nullptr));
    EXPECT_TRUE(Documents(from.GetHFolder()).isEmpty());
    // Comparing handles rather than names shows that the same documents arrived, not copies under
    // new handles.
    QList<int32_t> moved;
    for (const VDocumentRecord &document : Documents(to.GetHFolder()))
        moved << document.GetHDoc();
    EXPECT_TRUE(moved.contains(first));
    EXPECT_TRUE(moved.contains(second));
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
}

// The path the tree copies with Shift+F2: the names from the top folder
// down, each after a backslash and a blank.
TEST_F(TreeActionsE2E, AFoldersPathIsItsNamesFromTheTopJoinedByABackslashAndABlank)
{
    const VFolderRecord parent = Folder(QStringLiteral("Отделы"));
    VFolderRecord child;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateFolder(parent.GetHFolder(), QStringLiteral("Бухгалтерия"), child, status))
        << status.GetText().toStdString();
    VFolderRecord top;
    // The fixture chooses where new folders go, so the name of the parent is read from the session
    // instead of being written into the test.
    ASSERT_TRUE(Session().GetFolder(parent.GetHParent(), top, status));
    const QString expected = top.GetName() + QStringLiteral("\\ Отделы\\ Бухгалтерия");
    EXPECT_EQ(m_actions.FolderPath(child), expected);
}

} // namespace
