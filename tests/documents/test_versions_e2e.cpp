// Versions of a document against a document server on loopback: the
// versions dialog and its list, the version commands, the version choice,
// broken version links in the server's data and the comparison of two
// versions.

#include "cachefixture.h"
#include "cversiontreectrl.h"
#include "docsfixture.h"
#include "uitestsupport.h"

#include "clientview.h"
#include "localfilemanager.h"
#include "varchive.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdoclinks.h"
#include "vdocmanipulator.h"
#include "versiontreeinfoitem.h"
#include "vsqlite.h"
#include "vtypedmessages.h"
#include "vversiondiffview.h"
#include "vversionsdialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Fixture for the tests below: it adds a local file cache and one fresh folder to the document
// server set up by the base class. The helpers build documents with a known history, read the
// server's state back through the session, and drive the dialogs as a user would. Most checks
// therefore compare two sides, what the list shows and what the server holds.
class VersionsE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the first test of the suite; Qt widgets cannot be constructed until an
        // application object exists.
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        // The base set-up goes first, because the lines after it already use the inherited
        // Context() and NewFolder().
        DocsE2E::SetUp();
        std::unique_ptr<LocalFileManager> cache = m_folders.Open();
        // release() gives up the unique_ptr's ownership at the moment the context adopts the
        // object as its interface type, so the cache has one owner throughout.
        Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
        m_folder = NewFolder(QStringLiteral("Версии"));
    }

    // Three lines of which the second alone depends on the version. Two versions therefore differ
    // in exactly one row out of three, and for versions 1 to 9 the byte length is the same, which
    // the comparison tests count on.
    static QByteArray Text(int version) { return QStringLiteral("Приказ\nредакция %1\nподпись\n").arg(version).toUtf8(); }

    // A document with versions 1 .. count, each made from the one before.
    int32_t DocumentWithVersions(int count)
    {
        // Version 1 comes with the new document, so the loop starts at 2 and a count of 1 uploads
        // nothing. After the call the last uploaded version is the active one: with count 4 the
        // dialog opens on 4.
        const int32_t hDoc = NewDocument(m_folder, QStringLiteral("Приказ"), Text(1));
        for (int version = 2; version <= count; ++version) {
            // Each version gets a directory of its own, so the file name stays the same while the
            // paths do not collide.
            const QString path = WriteFile(QStringLiteral("v%1/Приказ.txt").arg(version), Text(version));
            VRequestStatus status;
            // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile
            // in a function that returns one. A failed upload is recorded and the loop goes on.
            EXPECT_TRUE(UploadDocumentFile(Session(), hDoc, path, QStringLiteral("Правка %1").arg(version),
                                           QDateTime(), 0, status))
                << status.GetText().toStdString();
        }
        return hDoc;
    }
    QList<VVersionRecord> ServerVersions(int32_t hDoc)
    {
        QList<VVersionRecord> versions;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetVersions(hDoc, versions, status)) << status.GetText().toStdString();
        return versions;
    }
    QList<int32_t> Numbers(int32_t hDoc)
    {
        QList<int32_t> numbers;
        for (const VVersionRecord &r : ServerVersions(hDoc))
            numbers.append(r.GetVersion());
        // Sorted so that the tests compare sets of version numbers and do not depend on the order
        // in which the server lists them.
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    void SetActive(int32_t hDoc, int32_t version)
    {
        VRequestStatus status;
        // A failed ASSERT leaves this helper alone; the calling test continues with the failure
        // recorded.
        ASSERT_TRUE(Session().SetActiveVersion(hDoc, version, status)) << status.GetText().toStdString();
    }

    // The rows of a list as "version/level" with "+" or "-" for a box.
    static QStringList Shape(CVersionTreeCtrl *list)
    {
        // Walks the visible rows only, so versions under a closed box are missing from the result.
        // With 4 hidden under 3 the shape is "3/0+", "2/0", "1/0"; once opened it reads "3/0-",
        // "4/1", "2/0", "1/0".
        QStringList rows;
        for (int row = 0; row < list->Tree().RowCount(); ++row) {
            const VVersionTreeNode *node = list->GetNodeAt(row);
            rows.append(QStringLiteral("%1/%2%3")
                            .arg(node->Version())
                            .arg(node->level)
                            .arg(node->HasChildren() ? (node->collapsed ? QStringLiteral("+") : QStringLiteral("-"))
                                                     : QString()));
        }
        return rows;
    }
    static int RowOf(CVersionTreeCtrl *list, int32_t version)
    {
        // Looks at visible rows, so -1 means either that the version does not exist or that it
        // sits in a closed branch. Callers open the branches first when the version may lie under
        // another.
        for (int row = 0; row < list->Tree().RowCount(); ++row) {
            if (list->GetVersionNumberAt(row) == version)
                return row;
        }
        return -1;
    }
    // Opens every branch with the keypad's "*" on each top row, as a user
    // reaches a version under another.
    static void ExpandAll(CVersionTreeCtrl *list)
    {
        // The row count is read anew on every pass because opening a branch inserts rows below the
        // current one. From "3/0+", "2/0", "1/0" the first key press puts 4 at row 1; its level is
        // 1, so it is skipped and the loop goes on to 2 and 1.
        for (int row = 0; row < list->Tree().RowCount(); ++row) {
            if (list->GetNodeAt(row)->level != 0)
                continue;
            // Leaves the current row as the single selected one, so that the key press is meant
            // for it and not for a selection left by the step before.
            list->Tree().ClearSelection();
            list->Tree().SetSelected(row, true);
            QTest::keyClick(list, Qt::Key_Asterisk, Qt::KeypadModifier);
        }
    }
    static void Select(CVersionTreeCtrl *list, const QList<int32_t> &versions)
    {
        // Replaces the selection instead of adding to it. Every version given must have a visible
        // row, since RowOf() would otherwise hand -1 to SetSelected().
        list->Tree().ClearSelection();
        for (const int32_t version : versions)
            list->Tree().SetSelected(RowOf(list, version), true);
        // The rows were set directly on the tree, so the signal is emitted here, once and after
        // the last row; whoever listens to it sees the complete selection and not the steps
        // towards it.
        emit list->SelectionChanged();
    }
    static void Click(QWidget *dialog, int id)
    {
        auto *button = FindControlAs<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        // Qt drops mouse clicks on a disabled button silently. Without this check a wrongly
        // disabled command would look like a command that ran and did nothing.
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The dialog shown; a dialog whose list cannot be set up ends at once.
    std::unique_ptr<VersionsDialog> Open(int32_t hDoc, int32_t *flags, bool staysOpen = true)
    {
        auto dialog = std::make_unique<VersionsDialog>(nullptr, nullptr, &hDoc, Record(hDoc).GetVersion(), flags);
        dialog->show();
        // A dialog that ends during its set-up is never exposed, so waiting for it would run into
        // the timeout and fail. Such callers pass false and check IsSetUp() themselves.
        if (staysOpen) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        }
        return dialog;
    }

    CacheFolders m_folders;
    // Set by SetUp() for each test; -1 stands for no folder until then.
    int32_t m_folder = -1;
};

// Goes through the life of one history in order: an old version is fetched, another is made
// active, then the rest is deleted. Each step starts from the state the previous one left, so the
// steps cannot be reordered.
TEST_F(VersionsE2E, TreeMakeActiveAndDeleteAllAgainstTheServer)
{
    ScriptedAnswerer answers;
    const int32_t hDoc = DocumentWithVersions(4);
    ASSERT_EQ(Numbers(hDoc), (QList<int32_t>{1, 2, 3, 4}));
    // Version 2 as it was, fetched before anything changes.
    VDocumentRecord two;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 2, two, status)) << status.GetText().toStdString();
    QString twoPath;
    VDocManipulator operation;
    // Despite the method's name, the version in the record decides what is fetched: the record is
    // for 2 while 4 is active, and the content read back below must be Text(2).
    ASSERT_EQ(operation.GetLatestVersion(two, &twoPath, VDocManipulator::ModeView, 0, nullptr, &status, 0), 1)
        << status.GetText().toStdString();
    QFile twoFile(twoPath);
    ASSERT_TRUE(twoFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(twoFile.readAll(), Text(2));

    // Starts at -1 so that the check for 0 after opening proves the dialog wrote the value itself.
    int32_t flags = -1;
    auto dialog = Open(hDoc, &flags);
    EXPECT_EQ(flags, 0);
    CVersionTreeCtrl *list = dialog->List();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Версии документа"));
    // The main line from the active version 4 down to the first.
    EXPECT_EQ(Shape(list), (QStringList{"4/0", "3/0", "2/0", "1/0"}));
    EXPECT_EQ(list->GetSelectedRows(), QList<int>{0});
    EXPECT_EQ(FindControlAs<QLineEdit>(dialog.get(), VersionsDialog::kActiveId)->text(), QStringLiteral("4"));
    EXPECT_EQ(UiTest::ClippedTexts(dialog.get()), QStringList());

    // Version 3 made active through the button: the server's active
    // version is 3, 4 hangs under 3's box, and the dialog says it changed.
    Select(list, {3});
    Click(dialog.get(), VersionsDialog::kMakeActiveId);
    EXPECT_EQ(Record(hDoc).GetVersion(), 3);
    // The top level follows the parent links from the active version: 3, 2, 1. Version 4 was made
    // from 3 but is not on that line, so it becomes a child of 3, and the closed box hides its
    // row.
    EXPECT_EQ(Shape(list), (QStringList{"3/0+", "2/0", "1/0"}));
    EXPECT_TRUE(list->GetNodeAt(0)->item->IsActive());
    EXPECT_EQ(list->GetSelectedRows(), QList<int>{0});
    // Tests the one bit, so other flags the dialog may set do not disturb the check.
    EXPECT_EQ(flags & VersionsDialog::kActiveChanged, VersionsDialog::kActiveChanged);
    EXPECT_EQ(FindControlAs<QLineEdit>(dialog.get(), VersionsDialog::kActiveId)->text(), QStringLiteral("3"));
    list->ToggleRow(0);
    EXPECT_EQ(Shape(list), (QStringList{"3/0-", "4/1", "2/0", "1/0"}));

    // "Удалить все версии" asks once, in its own words and nothing more, and
    // keeps the first and the active one.
    answers.Answer(VMB::IdYes);
    // The counter runs over the whole test; remembering it here lets the next check demand exactly
    // one new question.
    const int asked = answers.Count();
    Click(dialog.get(), VersionsDialog::kDeleteAllId);
    ASSERT_EQ(answers.Count(), asked + 1);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Вы действительно хотите {b}удалить{n} все версии документа, "
                                                 "кроме первой и текущей?"));
    EXPECT_EQ(Numbers(hDoc), (QList<int32_t>{1, 3}));
    // With 4 gone, 3 has no children and loses its box. Version 2 lay between 3 and 1, and after
    // its deletion 1 still follows 3 on the main line.
    EXPECT_EQ(Shape(list), (QStringList{"3/0", "1/0"}));
    dialog->accept();
}

// The versions dialog goes by the server's active version, not by the one
// it was opened with: its header shows it at opening and after F5, and
// "Удалить все версии" keeps the version another user made active while
// the dialog stood open.
TEST_F(VersionsE2E, TheDialogFollowsTheActiveVersionOnTheServer)
{
    ScriptedAnswerer answers;
    const int32_t hDoc = DocumentWithVersions(4);
    // A second connection plays the other user. Its changes reach the server without passing
    // through the dialog, which can learn of them only by asking the server.
    auto other = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    ASSERT_TRUE(other->status.Succeeded());
    const auto makeActive = [&](int32_t version) {
        VRequestStatus status;
        ASSERT_TRUE(other->session->SetActiveVersion(hDoc, version, status)) << status.GetText().toStdString();
    };
    const auto header = [](VersionsDialog *dialog) {
        return FindControlAs<QLineEdit>(dialog, VersionsDialog::kActiveId)->text();
    };
    // The list's row was read while version 4 was active.
    makeActive(3);
    int32_t flags = 0;
    // Built here and not through Open(), which would read the current record and pass 3. The
    // outdated 4 is the point: the header must show 3 all the same.
    VersionsDialog dialog(nullptr, nullptr, &hDoc, 4, &flags);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.IsSetUp());
    EXPECT_EQ(header(&dialog), QStringLiteral("3"));
    EXPECT_TRUE(dialog.List()->GetNodeAt(0)->item->IsActive());
    EXPECT_EQ(dialog.List()->GetVersionNumberAt(0), 3);

    makeActive(2);
    QTest::keyClick(dialog.List(), Qt::Key_F5);
    EXPECT_EQ(header(&dialog), QStringLiteral("2"));

    // No refresh follows, so the dialog still shows 2 as active when the button is clicked. Going
    // by the screen would keep 1 and 2; the expected result 1 and 4 shows that the server was
    // asked again.
    makeActive(4);
    answers.Answer(VMB::IdYes);
    Click(&dialog, VersionsDialog::kDeleteAllId);
    EXPECT_EQ(Record(hDoc).GetVersion(), 4);
    EXPECT_EQ(Numbers(hDoc), (QList<int32_t>{1, 4}));
    EXPECT_EQ(header(&dialog), QStringLiteral("4"));
    // The flag is set even though each change of the active version came from the other
    // connection: it reports that the active version is no longer the one the dialog was opened
    // with.
    EXPECT_EQ(flags & VersionsDialog::kActiveChanged, VersionsDialog::kActiveChanged);
    dialog.accept();
}

// "Удалить" of one row goes by the version the server treats as active at
// the moment, read before the question and after the answer, and the header
// follows it; another connection changes the active version meanwhile.
TEST_F(VersionsE2E, DeletingOneVersionFollowsTheActiveVersionOnTheServer)
{
    ScriptedAnswerer answers;
    const int32_t hDoc = DocumentWithVersions(5);
    auto other = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    ASSERT_TRUE(other->status.Succeeded());
    const auto makeActive = [&](int32_t version) {
        VRequestStatus status;
        ASSERT_TRUE(other->session->SetActiveVersion(hDoc, version, status)) << status.GetText().toStdString();
    };
    int32_t flags = 0;
    auto dialog = Open(hDoc, &flags);
    CVersionTreeCtrl *list = dialog->List();
    // Looks the field up and reads it on each call, so every check sees the header as it is at
    // that moment.
    const auto header = [&] { return FindControlAs<QLineEdit>(dialog.get(), VersionsDialog::kActiveId)->text(); };
    ASSERT_EQ(header(), QStringLiteral("5"));

    // Made active elsewhere before the click: nothing is asked, nothing goes.
    makeActive(2);
    // The list on screen still has 5 as the active version, so the row of 2 can be selected and
    // its delete button is enabled; Click() relies on that. The refusal has to come from the fresh
    // reading of the server.
    Select(list, {2});
    Click(dialog.get(), VersionsDialog::kDeleteId);
    EXPECT_EQ(answers.Count(), 0);
    EXPECT_EQ(Numbers(hDoc), (QList<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(header(), QStringLiteral("2"));
    EXPECT_EQ(Record(hDoc).GetVersion(), 2);

    // Made active elsewhere while the question stood: it stays.
    ExpandAll(list);
    // With 2 active, the later versions hang under its box. While that is closed 3 has no row and
    // RowOf() returns -1, which is why every branch is opened before the selection.
    Select(list, {3});
    // The callback runs while the question is open, so version 3 becomes active after the dialog's
    // first reading and before the prepared answer takes effect. The reading after the answer has
    // to catch it.
    answers.OnQuestion([&](const QString &) { makeActive(3); });
    answers.Answer(VMB::IdYes);
    Click(dialog.get(), VersionsDialog::kDeleteId);
    // Still one in the whole test, because the first attempt above ended without a question.
    EXPECT_EQ(answers.Count(), 1);
    EXPECT_EQ(Numbers(hDoc), (QList<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(header(), QStringLiteral("3"));

    // Another version made active while the question stood: the chosen one
    // goes, and the header shows the new active version.
    ExpandAll(list);
    Select(list, {4});
    // The version that becomes active is 5, which was made from 4, the one being deleted. Version
    // 4 must still go, and 5 must stay and be found in the list as active.
    answers.OnQuestion([&](const QString &) { makeActive(5); });
    answers.Answer(VMB::IdYes);
    Click(dialog.get(), VersionsDialog::kDeleteId);
    EXPECT_EQ(Numbers(hDoc), (QList<int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(header(), QStringLiteral("5"));
    EXPECT_EQ(Record(hDoc).GetVersion(), 5);
    EXPECT_TRUE(list->GetNodeAt(RowOf(list, 5))->item->IsActive());

    // Without another user: version after version, the active one stays.
    answers.OnQuestion(nullptr);
    // The branches are opened again for each version, because the list may have been rebuilt by
    // the deletion before. Starting from 1, 2, 3, 5 the two rounds take away 3 and then 2.
    for (const int32_t version : {3, 2}) {
        ExpandAll(list);
        Select(list, {version});
        answers.Answer(VMB::IdYes);
        Click(dialog.get(), VersionsDialog::kDeleteId);
        EXPECT_EQ(header(), QStringLiteral("5"));
    }
    EXPECT_EQ(Numbers(hDoc), (QList<int32_t>{1, 5}));
    EXPECT_EQ(Record(hDoc).GetVersion(), 5);
    EXPECT_EQ(flags & VersionsDialog::kActiveChanged, VersionsDialog::kActiveChanged);
    dialog->reject();
}

// A long document name shows its beginning in the versions dialog and in
// the version choice.
TEST_F(VersionsE2E, BothDialogsShowTheBeginningOfALongName)
{
    ScriptedAnswerer answers;
    const QString name = QStringLiteral("Приказ об утверждении положения о порядке согласования и подписания "
                                        "договоров поставки оборудования");
    const int32_t hDoc = NewDocument(m_folder, name, Text(1));
    // Gives the index of the character drawn just inside the left edge. An edit scrolled to the
    // end of a long text would return a large index; one showing its beginning returns 0, or 1
    // when the point falls past the middle of the first letter, hence the limit of 1 below.
    const auto firstShown = [](QLineEdit *edit) {
        edit->grab(); // the edit scrolls its text as it paints
        return edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 6, edit->height() / 2));
    };
    int32_t flags = 0;
    auto dialog = Open(hDoc, &flags);
    auto *edit = FindControlAs<QLineEdit>(dialog.get(), VersionsDialog::kNameId);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), name);
    EXPECT_LE(firstShown(edit), 1);

    int32_t chosen = -1;
    VDlgSelectVersion choice(nullptr, nullptr, &hDoc, 1, &chosen, QStringLiteral("Выберите версию для сравнения"), -1);
    choice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choice));
    edit = FindControlAs<QLineEdit>(&choice, VDlgSelectVersion::kNameId);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), name);
    EXPECT_LE(firstShown(edit), 1);
}

// Checks the request that returns the records of a document's versions together, first against
// single requests for each version, then for users with different rights.
TEST_F(VersionsE2E, EveryVersionsRecordComesInOneAnswerToWhoMaySeeTheDocument)
{
    const int32_t hDoc = DocumentWithVersions(3);
    VRequestStatus status;
    QList<VDocumentRecord> records;
    ASSERT_TRUE(Session().GetVersionDocuments(hDoc, records, status)) << status.GetText().toStdString();
    ASSERT_EQ(records.size(), 3);
    // Record i must be version i + 1, so the ascending order of the answer is part of the check;
    // nothing is sorted here.
    for (int i = 0; i < 3; ++i) {
        VDocumentRecord single;
        ASSERT_TRUE(Session().GetDocumentInfo(hDoc, i + 1, single, status)) << status.GetText().toStdString();
        EXPECT_EQ(records[i].GetVersion(), i + 1);
        EXPECT_EQ(records[i].GetHDoc(), hDoc);
        EXPECT_EQ(records[i].GetSize(), single.GetSize()) << i;
        EXPECT_EQ(records[i].GetName(), single.GetName());
    }
    // An id that belongs to no document must make the request fail, not succeed with an empty
    // list.
    EXPECT_FALSE(Session().GetVersionDocuments(987654, records, status));

    // The contracts are petrova's to see, not ivanov's.
    int32_t contracts = 0, year = 0, contract = 0;
    ASSERT_TRUE(Session().FindFolderByName(m_root, QStringLiteral("Договоры"), contracts, status));
    ASSERT_TRUE(Session().FindFolderByName(contracts, QStringLiteral("2024"), year, status));
    ASSERT_TRUE(Session().FindDocumentByName(year, QStringLiteral("Договор поставки"), contract, status))
        << status.GetText().toStdString();
    auto ivanov = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
    auto petrova = m_server.Login({"tcp", false, false}, QStringLiteral("petrova"));
    ASSERT_TRUE(ivanov->status.Succeeded() && petrova->status.Succeeded());
    QList<VDocumentRecord> seen;
    // The refused request must report failure and also leave the list empty, so that no record of
    // a hidden document slips out beside the error.
    EXPECT_FALSE(ivanov->session->GetVersionDocuments(contract, seen, status));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(petrova->session->GetVersionDocuments(contract, seen, status)) << status.GetText().toStdString();
    EXPECT_FALSE(seen.isEmpty());
    // The session goes on after a refusal.
    EXPECT_TRUE(ivanov->session->GetVersionDocuments(hDoc, seen, status)) << status.GetText().toStdString();
    // The list still held petrova's records before this last call. Exactly 3 shows that the call
    // replaces the content and does not append to it.
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(VersionsE2E, DeletingSelectedVersionsAsksOnceAndSparesTheFirstAndTheActive)
{
    ScriptedAnswerer answers;
    const int32_t hDoc = DocumentWithVersions(5);
    int32_t flags = 0;
    auto dialog = Open(hDoc, &flags);
    CVersionTreeCtrl *list = dialog->List();
    ASSERT_EQ(Shape(list), (QStringList{"5/0", "4/0", "3/0", "2/0", "1/0"}));

    // One step of the table below. The steps share one document and run in order, so "left" is
    // both the result of a step and the state the next one starts from.
    struct Case
    {
        const char *name;
        QList<int32_t> selected;
        bool deleteEnabled;
        int answer; // 0: nothing is asked
        QString question;
        QList<int32_t> left;
    };
    const QString one = QStringLiteral("Вы действительно хотите удалить версию документа:");
    const QString several = QStringLiteral("Вы действительно хотите удалить выбранные версии?");
    // In the fourth step 5 is active and 1 is the first, so of 5, 4, 2 and 1 only 4 and 2 go and
    // 1, 3, 5 remain. The last step then removes 3 and leaves 1 and 5. Moving a step changes the
    // expected lists of those after it.
    const Case cases[] = {
        {"the active version alone", {5}, false, 0, QString(), {1, 2, 3, 4, 5}},
        {"the first version alone", {1}, false, 0, QString(), {1, 2, 3, 4, 5}},
        {"one version, the answer no", {3}, true, VMB::IdNo, one, {1, 2, 3, 4, 5}},
        {"four rows with the first and the active", {5, 4, 2, 1}, true, VMB::IdYes, several, {1, 3, 5}},
        {"one version", {3}, true, VMB::IdYes, one, {1, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Select(list, c.selected);
        auto *remove = FindControlAs<QPushButton>(dialog.get(), VersionsDialog::kDeleteId);
        EXPECT_EQ(remove->isEnabled(), c.deleteEnabled);
        const int asked = answers.Count();
        if (c.answer)
            answers.Answer(c.answer);
        // The command goes straight to the list and not through the button, because the first two
        // steps have the button disabled. The list itself must refuse to delete the active and the
        // first version, whichever way the command arrives.
        SendTyped<&RWM_DELETE_VERSION>(VMessageTargetRef(list));
        ASSERT_EQ(answers.Count(), asked + (c.answer ? 1 : 0));
        // Compared for equality, since a check of the beginning alone would also accept extra
        // text. The question for one version continues with details of that version, so there only
        // the beginning is fixed.
        if (c.question == several) { // the question for several rows is exactly its text, nothing added
            EXPECT_EQ(answers.LastText(), several);
        } else if (c.answer) {
            EXPECT_TRUE(answers.LastText().startsWith(c.question)) << answers.LastText().toStdString();
        }
        EXPECT_EQ(Numbers(hDoc), c.left);
    }
    // The last question asked was the one for version 3; after the fixed text it must name that
    // version on a new line.
    EXPECT_TRUE(answers.Questions().last().text.startsWith(
        QStringLiteral("Вы действительно хотите удалить версию документа:\r\n{b}В.3  ")));
    dialog->reject();
}

TEST_F(VersionsE2E, CompareButtonFollowsTheSelectionAndTheChoiceRefusesTheMarkedVersion)
{
    ScriptedAnswerer answers;
    const int32_t hDoc = DocumentWithVersions(5);
    int32_t flags = 0;
    auto dialog = Open(hDoc, &flags);
    CVersionTreeCtrl *list = dialog->List();
    VDlgVersionDiff *diff = nullptr;
    // The list stores the comparison window it opens in this variable, which is how the test gets
    // hold of a window created inside the command.
    list->SetDiffSink(&diff);
    auto *compare = FindControlAs<QPushButton>(dialog.get(), VersionsDialog::kCompareId);
    struct Case
    {
        QList<int32_t> selected;
        bool enabled;
        QString text;
    };
    // One row leads to a choice of the second version, two rows are compared at once, and three
    // cannot be. The button's text is left unchecked while it is disabled. The last entry leaves
    // version 4 selected, and the comparison after the loop starts from that selection.
    const Case cases[] = {
        {{5}, true, QStringLiteral("Сравнить с ...")},
        {{5, 2}, true, QStringLiteral("Сравнить две версии")},
        {{5, 2, 1}, false, QString()},
        {{4}, true, QStringLiteral("Сравнить с ...")},
    };
    for (const Case &c : cases) {
        Select(list, c.selected);
        EXPECT_EQ(compare->isEnabled(), c.enabled) << c.selected.size();
        if (c.enabled) {
            EXPECT_EQ(compare->text(), c.text);
        }
    }

    // One row: the version choice, where the selected version is grey and
    // cannot be chosen; another one compares.
    int choices = 0;
    // Prepares the handler for the next modal window and returns at once. It must be called before
    // the click, because the click does not return until the choice is closed. The version is
    // captured by value, as the handler runs after this call has ended.
    auto choose = [&](int32_t version) {
        UiTest::WhenModal([&, version](QWidget *window) {
            auto *choice = qobject_cast<VDlgSelectVersion *>(window);
            ASSERT_NE(choice, nullptr);
            ++choices;
            EXPECT_EQ(choice->windowTitle(), QStringLiteral("Выберите версию для сравнения"));
            CVersionTreeCtrl *inner = choice->List();
            EXPECT_TRUE(inner->GetNodeAt(RowOf(inner, 4))->item->IsMarked());
            Select(inner, {4});
            const int asked = answers.Count();
            QTest::mouseClick(FindControlAs<QPushButton>(choice, VDlgSelectVersion::kOkId), Qt::LeftButton);
            // Confirming the marked version brings one message and leaves the choice open, so the
            // same window can be used again with another version.
            EXPECT_EQ(answers.Count(), asked + 1);
            EXPECT_EQ(answers.LastText(), QStringLiteral("Нельзя сравнивать две одинаковые версии."));
            EXPECT_TRUE(choice->isVisible());
            Select(inner, {version});
            QTest::mouseClick(FindControlAs<QPushButton>(choice, VDlgSelectVersion::kOkId), Qt::LeftButton);
        });
    };
    choose(1);
    Click(dialog.get(), VersionsDialog::kCompareId);
    // Proves that the handler ran. Had no choice appeared, the checks inside it would have been
    // skipped without a failure.
    EXPECT_EQ(choices, 1);
    ASSERT_NE(diff, nullptr);
    // Columns 1 and 3 carry the two sides. The chosen version 1 is the older and stands on the
    // left, the selected 4 on the right.
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(1)->text(), QStringLiteral("Версия 1"));
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(3)->text(), QStringLiteral("Версия 4"));
    diff->close();
    // Cleared so that the next check for a window cannot be satisfied by the one just closed.
    diff = nullptr;

    // Two rows 5 and 2: 5 is this side, 2 the older one, on the left.
    Select(list, {5, 2});
    Click(dialog.get(), VersionsDialog::kCompareId);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(1)->text(), QStringLiteral("Версия 2"));
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(3)->text(), QStringLiteral("Версия 5"));
    // Text(2) and Text(5) have three lines each and differ in the second, so there are three rows
    // and the one with index 1 is the changed one, shown with both texts.
    ASSERT_EQ(diff->Rows().size(), 3);
    EXPECT_EQ(diff->Rows()[1].kind, VVersionDiff::Kind::Changed);
    EXPECT_EQ(diff->Table()->item(1, 1)->text(), QStringLiteral("редакция 2"));
    EXPECT_EQ(diff->Table()->item(1, 3)->text(), QStringLiteral("редакция 5"));
    EXPECT_EQ(diff->Summary(), QStringLiteral("Изменено строк: 1, удалено: 0, добавлено: 0"));
    diff->grab().save(UiTest::ScreenshotPath(QStringLiteral("versions-diff.png")));
    diff->close();
    dialog->reject();
}

TEST_F(VersionsE2E, IdenticalVersionsAreSaidToBeSoAndOtherTypesOfferToOpenBoth)
{
    ScriptedAnswerer answers;
    const int32_t hDoc = NewDocument(m_folder, QStringLiteral("Копия"), Text(1));
    // The same bytes as version 1. The upload still makes a version 2, which gives two versions
    // with equal content.
    const QString same = WriteFile(QStringLiteral("same/Копия.txt"), Text(1));
    VRequestStatus status;
    ASSERT_TRUE(UploadDocumentFile(Session(), hDoc, same, QString(), QDateTime(), 0, status));
    VDlgVersionDiff *diff = nullptr;
    // Version 2 is passed first and 1 second, yet the message names 1 before 2: the older version
    // comes first whatever the order of the arguments.
    EXPECT_EQ(CompareDocumentVersions(nullptr, hDoc, 2, Record(hDoc), 1, &diff), VVersionCompareOutcome::Identical);
    EXPECT_EQ(diff, nullptr);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Версии {b}1{n} и {b}2{n} не различаются."));

    // A comparison of a version with itself is refused before any request.
    EXPECT_EQ(CompareDocumentVersions(nullptr, hDoc, 2, Record(hDoc), 2, &diff), VVersionCompareOutcome::Failed);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Нельзя сравнивать две одинаковые версии."));

    // A word-processor file has no built-in comparison: said, and the user
    // declines opening both.
    VDocumentRecord record = Record(hDoc);
    // Put together by hand, so the comparison step is tested without a download. Both sides start
    // as copies of one record; then the older gets version 1 and the newer the extension ".doc".
    VVersionComparison pair;
    pair.older = record;
    pair.newer = record;
    pair.older.SetVersion(1);
    pair.newer.SetExtension(QStringLiteral(".doc"));
    // The contents differ, so the comparison cannot end early by finding the two files equal.
    pair.olderPath = WriteFile(QStringLiteral("doc/a.doc"), "first");
    pair.newerPath = WriteFile(QStringLiteral("doc/b.doc"), "second");
    answers.Answer(VMB::IdNo);
    EXPECT_EQ(ShowVersionComparison(nullptr, pair, &diff), VVersionCompareOutcome::Declined);
    EXPECT_TRUE(answers.LastText().startsWith(QStringLiteral("Встроенное сравнение показывает только текстовые файлы.")));
    EXPECT_EQ(diff, nullptr);
}

TEST_F(VersionsE2E, ChainsLieFlatAndBrokenLinksInTheServerDataEndLoading)
{
    ScriptedAnswerer answers;
    const int32_t chain = DocumentWithVersions(4);
    SetActive(chain, 2);
    {
        int32_t flags = 0;
        auto dialog = Open(chain, &flags);
        EXPECT_EQ(Shape(dialog->List()), (QStringList{"2/0+", "1/0"}));
        dialog->List()->ToggleRow(0);
        // Version 4 was made from 3, yet both stand at level 1: a simple chain of successors is
        // not indented further with each step.
        EXPECT_EQ(Shape(dialog->List()), (QStringList{"2/0-", "3/1", "4/1", "1/0"}));
        dialog->reject();
    }

    // Straight into the server's data: 2 made from 4, 3 from 2 and 4 from 3
    // (a ring of three), and in another document 2 and 3 made from each other.
    const int32_t ring = DocumentWithVersions(4);
    const int32_t pair = DocumentWithVersions(3);
    {
        VArchive store(m_server.DataFolder());
        VSqlDatabase &db = store.Database();
        // One transaction for the five updates, so the server's data goes from whole histories to
        // the broken ones in a single step.
        VSqlTransaction transaction(db);
        // Each entry is document, version and its new parent. The statement numbers its parameters
        // differently, with the parent first, so the bindings below follow the statement and not
        // the order of the entry.
        const QList<std::array<int32_t, 3>> links = {{ring, 2, 4}, {ring, 3, 2}, {ring, 4, 3}, {pair, 2, 3},
                                                     {pair, 3, 2}};
        for (const auto &[hDoc, version, parent] : links) {
            db.Prepare("UPDATE versions SET parent_number = ?1 WHERE document_id = ?2 AND number = ?3")
                .Bind(1, parent)
                .Bind(2, hDoc)
                .Bind(3, version)
                .Run();
        }
        transaction.Commit();
    }
    {
        int32_t flags = 0;
        auto dialog = Open(ring, &flags);
        ASSERT_TRUE(dialog->IsSetUp());
        int last = -1;
        // Opens the tree directly from its first node, since the test is about what was loaded and
        // not about the keyboard.
        dialog->List()->Tree().ExpandAll(dialog->List()->GetNodeAt(0), last);
        // Version 4 is active. Going from parent to child, 4 leads to 2, 2 to 3, and 3 back to 4,
        // where loading stops, so each version appears once. Version 1 is no longer linked to any
        // of them and has no row.
        EXPECT_EQ(Shape(dialog->List()), (QStringList{"4/0-", "2/1", "3/1"}));
        dialog->reject();
    }
    {
        int32_t flags = 0;
        const int asked = answers.Count();
        // Version 3 is active and made from 2, while 2 is made from 3. Here loading ends with a
        // message and the dialog does not stay open, unlike the ring of three above; hence the
        // false for staysOpen.
        auto dialog = Open(pair, &flags, false);
        EXPECT_FALSE(dialog->IsSetUp());
        ASSERT_EQ(answers.Count(), asked + 1);
        EXPECT_EQ(answers.LastText(), QStringLiteral("Структура подверсий ошибочна - есть зацикливание!"));
        // Waits for the dialog to disappear instead of checking at once, because it may close only
        // after further events have been processed.
        EXPECT_TRUE(UiTest::WaitFor([&] { return !dialog->isVisible(); }));
    }
}

// The local copy against the server's file: the newer of the two is
// compared with the older, an identical pair is said to be so.
TEST_F(VersionsE2E, LocalCopyIsComparedWithTheServersVersion)
{
    ScriptedAnswerer answers;
    const int32_t hDoc = NewDocument(m_folder, QStringLiteral("Справка"), Text(1));
    VDlgVersionDiff *diff = nullptr;
    // Nothing fetched yet: there is no local copy to compare.
    EXPECT_EQ(CompareWithLocalCopy(nullptr, Record(hDoc), &diff), VVersionCompareOutcome::Failed);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Этого документа нет у Вас на {b}локальном{n} компьютере!"));

    VDocumentRecord record = Record(hDoc);
    QString local;
    VRequestStatus status;
    VDocManipulator operation;
    // This fetch puts the local copy in place: the comparison before it failed for want of one,
    // and the same call after it finds two equal files.
    ASSERT_EQ(operation.GetLatestVersion(record, &local, VDocManipulator::ModeView, 1, nullptr, &status, 0), 1)
        << status.GetText().toStdString();
    EXPECT_EQ(CompareWithLocalCopy(nullptr, Record(hDoc), &diff), VVersionCompareOutcome::Identical);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Файлы полностью эквивалентны!"));
    EXPECT_EQ(diff, nullptr);

    // Edited here, now: the local copy is the newer one, on the right.
    QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
    QFile file(local);
    // WriteOnly empties the file, so the whole text is written again with one more line at the
    // end.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Text(1) + "дополнение\n");
    // Closing writes the buffered text to disk; the comparison reads the file by itself and would
    // otherwise miss it.
    file.close();
    EXPECT_EQ(CompareWithLocalCopy(nullptr, Record(hDoc), &diff), VVersionCompareOutcome::Shown);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(1)->text(), QStringLiteral("Версия 1 на сервере"));
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(3)->text(), QStringLiteral("Локальная копия"));
    // Three equal lines and one added, so the row with index 3 is the new line, and its text
    // stands on the right, the side of the newer file.
    ASSERT_EQ(diff->Rows().size(), 4);
    EXPECT_EQ(diff->Rows()[3].kind, VVersionDiff::Kind::Added);
    EXPECT_EQ(diff->Table()->item(3, 3)->text(), QStringLiteral("дополнение"));
    diff->close();
    diff = nullptr;

    // Older than the server's file: the server's copy is the newer one.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The local copy is moved to one hour before the server's time. ReadWrite does not empty the
    // file, so the fourth line stays in it, and nothing is written after the time is set, which
    // would move it forward again.
    const QDateTime server = Record(hDoc).GetModified().GetLocalTime();
    ASSERT_TRUE(file.setFileTime(server.addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(CompareWithLocalCopy(nullptr, Record(hDoc), &diff), VVersionCompareOutcome::Shown);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(1)->text(), QStringLiteral("Локальная копия"));
    EXPECT_EQ(diff->Table()->horizontalHeaderItem(3)->text(), QStringLiteral("Версия 1 на сервере"));
    ASSERT_EQ(diff->Rows().size(), 4);
    // The files have the same contents as before, but the sides are exchanged: the extra line now
    // belongs to the older file and so counts as removed.
    EXPECT_EQ(diff->Rows()[3].kind, VVersionDiff::Kind::Removed);
    diff->close();
}

// A newer version on the server than the row the command was given is what
// the local copy is compared with, and any difference of content is shown,
// whatever the files' times and lengths say.
TEST_F(VersionsE2E, LocalCopyIsComparedWithTheServersCurrentContent)
{
    struct Case
    {
        const char *what;
        QByteArray newer;
        int serverAge; // seconds the new version's file time lies before the local copy's
    };
    // The first case would be skipped by a comparison that trusts file times, the second by one
    // that trusts time and length. The letter X takes one byte like the digit 2, so the length
    // stays equal.
    const Case cases[] = {
        {"longer, written earlier", "Приказ\nредакция 2\nподпись\nвиза\n", 3600},
        {"same length, same time", "Приказ\nредакция X\nподпись\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedAnswerer answers;
        const int32_t hDoc = DocumentWithVersions(2);
        // The row as the list read it: version 2, which is the cached copy.
        const VDocumentRecord row = Record(hDoc);
        // The fetch works on a copy, so "row" stays exactly as the list read it, with version 2,
        // for the comparison further down.
        VDocumentRecord fetched = row;
        QString local;
        VRequestStatus status;
        VDocManipulator operation;
        ASSERT_EQ(operation.GetLatestVersion(fetched, &local, VDocManipulator::ModeView, 1, nullptr, &status, 0), 1)
            << status.GetText().toStdString();
        // Makes sure the cached copy is version 2 before version 3 is uploaded behind its back.
        ASSERT_EQ(QFile(local).size(), Text(2).size());
        const QString path = WriteFile(QStringLiteral("v3/%1.txt").arg(hDoc), c.newer);
        // The time is taken from the local copy itself: 3600 puts the new version one hour before
        // it, 0 gives both the same time.
        const QDateTime stamp = QFileInfo(local).lastModified().addSecs(-c.serverAge);
        ASSERT_TRUE(UploadDocumentFile(Session(), hDoc, path, QString(), stamp, 0, status))
            << status.GetText().toStdString();
        // Confirms the condition of the second case on the server's side: version 3 must have the
        // size of version 2, or the case would not test equal lengths.
        if (c.serverAge == 0)
            ASSERT_EQ(Record(hDoc).GetSize(), row.GetSize());

        const int asked = answers.Count();
        VDlgVersionDiff *diff = nullptr;
        // The command is given the row of version 2, yet the header below must name version 3, so
        // the server's current version is looked up and the row is not taken at its word.
        EXPECT_EQ(CompareWithLocalCopy(nullptr, row, &diff), VVersionCompareOutcome::Shown) << answers.LastText().toStdString();
        EXPECT_EQ(answers.Count(), asked) << answers.LastText().toStdString();
        ASSERT_NE(diff, nullptr);
        EXPECT_EQ(diff->Table()->horizontalHeaderItem(1)->text(), QStringLiteral("Версия 3 на сервере"));
        // With equal times there is no newer file; the local copy then stands on the right, as it
        // does when it is the newer one.
        EXPECT_EQ(diff->Table()->horizontalHeaderItem(3)->text(), QStringLiteral("Локальная копия"));
        diff->close();
    }
}

// A type the list of comparable types does not name is refused before
// anything is downloaded; a listed one that is not plain text (".cpp") is
// compared as text.
TEST_F(VersionsE2E, LocalComparisonAsksForAComparableTypeBeforeDownloading)
{
    ScriptedAnswerer answers;
    // Makes a document with the given extension, uploads its file and fetches it, so that a local
    // copy exists and the comparison cannot fail for lack of one. What is left to decide the
    // outcome is the type.
    const auto cached = [&](const QString &name, const QString &extension, const QByteArray &content) {
        const int32_t hDoc = NewCard(m_folder, name, extension);
        const QString path = WriteFile(name + extension, content);
        VRequestStatus status;
        EXPECT_TRUE(UploadDocumentFile(Session(), hDoc, path, QString(), QDateTime(), 0, status))
            << status.GetText().toStdString();
        VDocumentRecord record = Record(hDoc);
        QString local;
        VDocManipulator operation;
        EXPECT_EQ(operation.GetLatestVersion(record, &local, VDocManipulator::ModeView, 1, nullptr, &status, 0), 1);
        return hDoc;
    };
    // Counts the temporary directories whose name has the given beginning and six more characters.
    // A rise between two calls means that something was downloaded.
    const auto downloads = [] {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("tessivo-??????")}, QDir::Dirs).size();
    };
    const int32_t scan = cached(QStringLiteral("Скан"), QStringLiteral(".pdf"), "%PDF-1.4\n");
    // Counted after the document has been prepared, so directories left by that fetch are already
    // in the number.
    const qsizetype before = downloads();
    VDlgVersionDiff *diff = nullptr;
    EXPECT_EQ(CompareWithLocalCopy(nullptr, Record(scan), &diff), VVersionCompareOutcome::Declined);
    EXPECT_EQ(answers.LastText(),
              QStringLiteral("Сравнение версий выполняется только для файлов MS Word, RTF, HTML и текстовых файлов."));
    // The mask keeps the bits for the icon, so the buttons, which share the same value, do not
    // affect the check.
    EXPECT_EQ(answers.Questions().last().style & 0xF0, VMB::IconAsterisk);
    EXPECT_EQ(downloads(), before) << "nothing was fetched";

    // The counterpart to the refused type: the comparison gets as far as the contents and finds
    // them equal.
    const int32_t source = cached(QStringLiteral("main"), QStringLiteral(".cpp"), "int main() {}\n");
    EXPECT_EQ(CompareWithLocalCopy(nullptr, Record(source), &diff), VVersionCompareOutcome::Identical);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Файлы полностью эквивалентны!"));
}

TEST_F(VersionsE2E, DocumentListOffersTheVersionCommands)
{
    namespace C = VDocListCommand;
    // Each command has to pass two separate checks: it is not marked as unavailable in the list's
    // commands, and the client view offers it.
    for (const int id : {C::Versions, C::CompareVersions, C::CompareLocal}) {
        EXPECT_FALSE(VDocListCommands::IsNotYetAvailable(id)) << id;
        EXPECT_TRUE(ClientView::IsCommandOffered(id)) << id;
    }
}

} // namespace
