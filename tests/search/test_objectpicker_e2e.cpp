// The folder and document picker over a real server: what it shows, what it
// hands back, and the branches it remembers from one picker to the next.

#include "searchfixture.h"

#include "infoitem.h"
#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vadmintreectrl.h"
#include "vcontrolid.h"
#include "vdlgsearchparent.h"
#include "vdlgselectobject.h"
#include "vpickeritems.h"
#include "vsearchresultlist.h"
#include "vsearchui.h"
#include "vuseritems.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

// Adds the tree helpers for the picker to the sample documents of the search fixture. Nodes are
// found by reference, "F" plus the id for a folder and "D" plus the id for a document, the same
// form the picker hands back. The scripted answerer takes the message boxes.
class ObjectPickerE2E : public SearchE2E
{
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is made.
        UiTest::App();
        SearchE2E::SetUp();
    }

    // The node of a folder or document among the loaded nodes, expanding
    // the folders on the way down from the roots.
    static QTreeWidgetItem *FindNode(VAdminTreeCtrl *tree, const QString &reference)
    {
        // Taking from the front and appending at the back makes this a breadth-first walk, so a
        // node nearer the roots is found first. It looks only at nodes the tree already has; a
        // folder whose children are not loaded has to be expanded beforehand.
        QList<QTreeWidgetItem *> stack;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            stack.append(tree->topLevelItem(i));
        while (!stack.isEmpty()) {
            QTreeWidgetItem *node = stack.takeFirst();
            InfoItem *item = tree->ItemOf(node);
            QString text;
            // Nodes without an item or without a reference are passed over, but their children are
            // still searched.
            if (item && item->GetObjectReference(text) && text == reference)
                return node;
            for (int i = 0; i < node->childCount(); ++i)
                stack.append(node->child(i));
        }
        return nullptr;
    }
    // Expands the archive's root and the test's folder.
    QTreeWidgetItem *OpenTestFolder(VAdminTreeCtrl *tree)
    {
        QTreeWidgetItem *root = FindNode(tree, QStringLiteral("F%1").arg(m_root));
        if (!root)
            return nullptr;
        // The root has to be expanded before the search for the test folder, whose node may not
        // exist until then.
        root->setExpanded(true);
        QTreeWidgetItem *folder = FindNode(tree, QStringLiteral("F%1").arg(m_folder));
        if (folder)
            folder->setExpanded(true);
        return folder;
    }
    // Shows the picker with the test folder open and a document of it
    // selected; null when the document has no node.
    VAdminTreeCtrl *ShowWithDocumentSelected(VDlgSelectObject &dialog, int32_t hDoc)
    {
        // The order matters: the folder must be open before its document has a node to find and
        // select.
        dialog.show();
        VAdminTreeCtrl *tree = dialog.Tree();
        if (!OpenTestFolder(tree))
            return nullptr;
        QTreeWidgetItem *document = FindNode(tree, QStringLiteral("D%1").arg(hDoc));
        if (!document)
            return nullptr;
        tree->setCurrentItem(document);
        return tree;
    }
    static QStringList ChildTexts(QTreeWidgetItem *node)
    {
        QStringList texts;
        for (int i = 0; i < node->childCount(); ++i)
            texts.append(node->child(i)->text(0));
        return texts;
    }

    ScriptedAnswerer m_answers;
};

} // namespace

TEST_F(ObjectPickerE2E, OkHandsBackTheReferenceOfTheChosenFolderOrDocumentAndNothingOtherwise)
{
    struct Case
    {
        const char *what;
        int choose; // 0 nothing, 1 the folder, 2 a document
        bool accept;
        QString expected;
    };
    const Case cases[] = {
        {"a document, without a version", 2, true, QStringLiteral("D%1").arg(m_supply)},
        {"a folder", 1, true, QStringLiteral("F%1").arg(m_folder)},
        {"nothing selected", 0, true, QString()},
        {"cancelled", 1, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A value left from before must be emptied by the constructor, so that a cancelled picker
        // cannot hand back an old choice.
        QString result = QStringLiteral("left over");
        VDlgSelectObject dialog(&result, VDlgSelectObject::kFoldersAndDocuments);
        EXPECT_TRUE(result.isEmpty());
        dialog.show();
        VAdminTreeCtrl *tree = dialog.Tree();
        ASSERT_EQ(FindControl(&dialog, VDlgSelectObject::kTreeId), tree);
        // Drops any selection the picker starts with, so that each case begins from nothing.
        tree->setCurrentItem(nullptr);
        QTreeWidgetItem *folder = OpenTestFolder(tree);
        ASSERT_NE(folder, nullptr);
        // The order counts as well: the documents appear as SetUp created them, not by the
        // alphabet, which would put the note first.
        EXPECT_EQ(ChildTexts(folder), (QStringList{QStringLiteral("Кварц-отчёт о поставке"),
                                                   QStringLiteral("Кварц-отчёт о ремонте"),
                                                   QStringLiteral("Кварц-записка")}));
        if (c.choose == 1)
            tree->setCurrentItem(folder);
        else if (c.choose == 2)
            tree->setCurrentItem(FindNode(tree, QStringLiteral("D%1").arg(m_supply)));
        else
            tree->setCurrentItem(nullptr);
        // The OK button has id 1 and Cancel has id 2.
        auto *button = FindControlAs<QPushButton>(&dialog, c.accept ? 1 : 2);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), c.accept ? QDialog::Accepted : QDialog::Rejected);
        // In the cancelled case a folder was selected, yet the result must stay empty; with
        // nothing selected, OK still accepts the dialog and hands back an empty reference.
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(ObjectPickerE2E, FoldersOnlyShowsNoDocumentsAndNoExpandButtonForAFolderOfDocuments)
{
    VFolderRecord created;
    VRequestStatus status;
    // Made before the dialog is built, so the tree already finds it when the test folder is
    // expanded.
    ASSERT_TRUE(Session().CreateFolder(m_folder, QStringLiteral("Кварц-вложение"), created, status))
        << status.GetText().toStdString();
    const int32_t inner = created.GetHFolder();

    QString result;
    VDlgSelectObject dialog(&result, VDlgSelectObject::kFoldersOnly);
    dialog.show();
    QTreeWidgetItem *folder = OpenTestFolder(dialog.Tree());
    ASSERT_NE(folder, nullptr);
    // The test folder also holds three documents; only the sub-folder may be listed.
    EXPECT_EQ(ChildTexts(folder), QStringList{QStringLiteral("Кварц-вложение")});
    QTreeWidgetItem *leaf = FindNode(dialog.Tree(), QStringLiteral("F%1").arg(inner));
    ASSERT_NE(leaf, nullptr);
    // This folder is empty, so no child node may be put under it that would give it an expand
    // button.
    EXPECT_EQ(leaf->childCount(), 0) << "a folder without sub-folders has nothing to expand";
    EXPECT_EQ(FindNode(dialog.Tree(), QStringLiteral("D%1").arg(m_supply)), nullptr);
    dialog.reject();
}

TEST_F(ObjectPickerE2E, TheNextPickerOpensTheBranchesTheLastOneLeftOpen)
{
    {
        // The first picker is cancelled and destroyed within this block, so what it left open can
        // reach the second one only through the state kept by the class.
        QString result;
        VDlgSelectObject first(&result, VDlgSelectObject::kFoldersAndDocuments);
        first.show();
        ASSERT_NE(OpenTestFolder(first.Tree()), nullptr);
        first.reject();
    }
    EXPECT_TRUE(VDlgSelectObject::SavedExpandedState().contains(QStringLiteral("F%1").arg(m_folder)));
    {
        // The folders-only picker shares the state.
        QString result;
        VDlgSelectObject second(&result, VDlgSelectObject::kFoldersOnly);
        // The second picker is neither shown nor expanded by the test; finding the node proves
        // that the constructor restored the branch.
        QTreeWidgetItem *folder = FindNode(second.Tree(), QStringLiteral("F%1").arg(m_folder));
        ASSERT_NE(folder, nullptr) << "the branch down to the folder was opened again";
        EXPECT_TRUE(folder->parent()->isExpanded());
        // Collapsing it here is what the next picker sees.
        folder->parent()->setExpanded(false);
        // Cancelling saves the state too: the choice is dropped, but the open branches are not.
        second.reject();
    }
    // The parent collapsed above is the archive's root, so its reference must be gone from the
    // saved state.
    EXPECT_FALSE(VDlgSelectObject::SavedExpandedState().contains(QStringLiteral("F%1").arg(m_root)));
}

TEST_F(ObjectPickerE2E, ANewFolderIsMadeOnTheServerUnderTheSelectedOneAndNamedInPlace)
{
    QString result;
    VDlgSelectObject dialog(&result, VDlgSelectObject::kFoldersOnly);
    dialog.show();
    QTreeWidgetItem *folder = OpenTestFolder(dialog.Tree());
    ASSERT_NE(folder, nullptr);
    // The create command works on the selected node, so the test folder becomes the parent of the
    // new one.
    dialog.Tree()->setCurrentItem(folder);
    ASSERT_TRUE(dialog.Tree()->OnCommand(VAdminCmd::Create));

    // Asks the server rather than the tree: the folder must exist there with its default name
    // before the user has typed anything.
    VFolderRecordArray made = SubFolders(m_folder);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].GetName(), QStringLiteral("Новая папка"));
    // The command moves the selection to the new node, which is how the test gets hold of it.
    QTreeWidgetItem *node = dialog.Tree()->currentItem();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), folder);
    EXPECT_EQ(node->text(0), QStringLiteral("Новая папка"));
    // The label editor is open: what the user types renames the folder.
    QCoreApplication::processEvents();
    // The editor is a child widget of the tree and is looked up after pending events have run, so
    // that it has had time to open.
    auto *editor = dialog.Tree()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Новая папка"));
    editor->setText(QStringLiteral("Кварц-архив"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Read from the server again, since the array fetched earlier still carries the old name. On
    // failure the last message shown is printed, which may tell why the rename was refused.
    EXPECT_EQ(SubFolders(m_folder)[0].GetName(), QStringLiteral("Кварц-архив")) << m_answers.LastText().toStdString();
    EXPECT_EQ(node->text(0), QStringLiteral("Кварц-архив"));

    // OK on it hands the new folder back.
    dialog.accept();
    // The rename does not change the folder's id, so the handle read before it is still the right
    // one to compare with.
    EXPECT_EQ(result, QStringLiteral("F%1").arg(made[0].GetHFolder()));
}

TEST_F(ObjectPickerE2E, SavingSearchHitsAsksThePickerForTheFolder)
{
    // Created before the picker opens, so that the picker's tree can list it.
    const int32_t target = NewFolder(QStringLiteral("Кварц-сбор"));
    // Stays in force until the matching Uninstall at the end of the test.
    VSearchUi::Install();
    VDlgSearchParent search;
    search.show();
    UiTest::TypeInto(&search, 3551, QStringLiteral("Кварц-записка"));
    QTest::mouseClick(FindControlAs<QPushButton>(&search, VDlgSearchParent::SearchButton), Qt::LeftButton);
    // Exactly one hit, so the target folder must later hold exactly one document.
    ASSERT_EQ(search.ResultsList()->GetItemCount(), 1);
    bool picked = false;
    // Registered before the Save button is clicked, because the click returns only after the
    // picker has closed.
    UiTest::WhenModal([&](QWidget *modal) {
        auto *picker = qobject_cast<VDlgSelectObject *>(modal);
        if (!picker)
            return;
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Выбор папки или документа"));
        // The target lies under the root, so the root is expanded before the target's node is
        // looked up.
        QTreeWidgetItem *root = FindNode(picker->Tree(), QStringLiteral("F%1").arg(m_root));
        if (root)
            root->setExpanded(true);
        picker->Tree()->setCurrentItem(FindNode(picker->Tree(), QStringLiteral("F%1").arg(target)));
        picked = true;
        picker->accept();
    });
    QTest::mouseClick(FindControlAs<QPushButton>(&search, VDlgSearchParent::SaveButton), Qt::LeftButton);
    // Without this check a picker that never appeared, or another dialog in its place, would be
    // noticed only through the missing document.
    EXPECT_TRUE(picked);
    EXPECT_EQ(TitlesOf(Documents(target)), QSet<QString>{QStringLiteral("Кварц-записка")});
    VSearchUi::Uninstall();
}

// "Свойства...\tAlt-Enter" of a document node, from its menu or by its key,
// shows the document's properties over the picker.
TEST_F(ObjectPickerE2E, ADocumentsPropertiesOpenFromItsMenuAndByAltEnter)
{
    struct Case
    {
        const char *how;
        bool byKey;
    };
    // A new picker for each way, so the second round does not depend on what the first one left
    // behind.
    for (const Case c : {Case{"the menu's command", false}, Case{"Alt+Enter", true}}) {
        SCOPED_TRACE(c.how);
        QString result;
        VDlgSelectObject dialog(&result, VDlgSelectObject::kFoldersAndDocuments);
        VAdminTreeCtrl *tree = ShowWithDocumentSelected(dialog, m_supply);
        ASSERT_NE(tree, nullptr);
        QString title;
        // Keeps the title for the check below and closes the sheet at once, since the command or
        // key press waits for it.
        UiTest::WhenModal([&](QWidget *modal) {
            title = modal->windowTitle();
            if (auto *sheet = qobject_cast<QDialog *>(modal))
                sheet->reject();
        });
        if (c.byKey) {
            // The key goes to the tree with focus on it, as it would when a user presses it there.
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_Return, Qt::AltModifier);
        } else {
            EXPECT_TRUE(tree->OnCommand(VPickerCmd::DocumentProperties));
        }
        // The document's name in the title shows that the sheet belongs to the selected node. An
        // empty title would mean that no sheet was shown.
        EXPECT_TRUE(title.contains(QStringLiteral("Кварц-отчёт о поставке"))) << title.toStdString();
        // The picker stays open for the choice.
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    }
}

// A document removed by another user after the picker listed it: its
// properties say what the server answered, and the picker stays for another
// choice.
TEST_F(ObjectPickerE2E, PropertiesOfADocumentRemovedMeanwhileShowTheServersAnswer)
{
    QString result;
    VDlgSelectObject dialog(&result, VDlgSelectObject::kFoldersAndDocuments);
    // The node is loaded and selected before the document is deleted, so the tree still offers
    // something the server no longer has.
    VAdminTreeCtrl *tree = ShowWithDocumentSelected(dialog, m_note);
    ASSERT_NE(tree, nullptr);

    VRequestStatus removed;
    // Deleted through the second user's own session, so the picker's client is not told by its own
    // call.
    ASSERT_TRUE(m_ivanov->session->DeleteDocument(m_folder, m_note, removed)) << removed.GetText().toStdString();
    bool sheetShown = false;
    // Only notes whether a sheet appears and closes it if so, which keeps a failing run from
    // waiting on an open dialog.
    UiTest::WhenModal([&](QWidget *modal) {
        sheetShown = true;
        if (auto *sheet = qobject_cast<QDialog *>(modal))
            sheet->reject();
    });
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return, Qt::AltModifier);
    ASSERT_EQ(m_answers.Count(), 1) << "told once, not by every page of the sheet";
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Объект не найден."));
    // The mask keeps just the icon bits of the message box style, so the check does not depend on
    // its buttons.
    EXPECT_EQ(m_answers.Questions().last().style & 0xF0, uint32_t(VMB::IconHand));
    EXPECT_FALSE(sheetShown) << "no sheet over a document that is not there";
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}
