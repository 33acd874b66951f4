/*
 * Drives the master document dialog as a user would, with real mouse events on its tree and
 * buttons, and checks the links that end up on the server. The fixture prepares two cards and the
 * entry list that places them in folders; most tests build the dialog from such a list, and one
 * reaches it through the call made after an import. A ScriptedAnswerer records the message boxes,
 * so a test can tell a silent success from a refusal. The last test replaces the file lookup and
 * the icon extractor to watch where the tree's pictures come from.
 */
#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vcreationdialogsui.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vcachedfilelookup.h"
#include "vdlgselectmasterdoc.h"
#include "vstringtable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <functional>

// The icon cache's hooks (declared here: the cache's image list and the
// report control's share a name).
using VProgramIconExtractor = std::function<QIcon(const QString &path)>;
// The extractor is shared by the whole program and outlives the test that sets it, so a test has
// to clear it again by passing an empty function.
void SetProgramIconExtractor(VProgramIconExtractor extractor);
// Compared with a count taken beforehand rather than with zero, since the cache may already hold
// pictures.
int FileIconCacheSize();

namespace {

class MasterDialogE2E : public DocsE2E
{
protected:
    // Runs once for the suite, before the first SetUp, because the application object must exist
    // before a widget is built.
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        DocsE2E::SetUp();
        m_folder = NewFolder(QStringLiteral("Составные"));
        m_report = Make(QStringLiteral("Отчет"));
        m_scheme = Make(QStringLiteral("Схема"));
        // As an import of a folder gives them: "Проект" holds "Отчет.txt"
        // and the folder "Схемы" with "Схема.txt".
        m_entries = {{m_report, QStringLiteral("Проект\\Отчет.txt")},
                     {m_scheme, QStringLiteral("Проект\\Схемы\\Схема.txt")}};
    }
    int32_t Make(const QString &name) { return NewCard(m_folder, name); }
    QList<VCompoundLink> Links(int32_t master)
    {
        QList<VCompoundLink> links;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetSubordinateDocuments(master, links, status)) << status.GetText().toStdString();
        return links;
    }
    static void Click(QWidget *dialog, int id)
    {
        QWidget *control = FindControl(dialog, id);
        ASSERT_NE(control, nullptr) << "control " << id;
        // The press lands 8 pixels from the left edge at half height. A failed ASSERT above leaves
        // only this helper, not the calling test.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
    }
    // The item is scrolled into view first, because its rectangle is given in viewport coordinates
    // and could otherwise lie outside the visible part. The click goes to the viewport, which is
    // the widget that receives an item view's mouse events.
    static void ClickNode(QTreeWidget *tree, QTreeWidgetItem *item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    // The single link the report got: to the scheme, one folder down.
    void ExpectTheSchemeBelowTheReport()
    {
        const QList<VCompoundLink> links = Links(m_report);
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(links[0].GetHPart(), m_scheme);
        EXPECT_EQ(links[0].GetRelativeFolder(), QStringLiteral("Схемы\\"));
        EXPECT_EQ(links[0].GetFileName(), QStringLiteral("Схема.txt"));
    }

    int32_t m_folder = -1;
    int32_t m_report = -1;
    int32_t m_scheme = -1;
    // Given to the dialog by address; a test that needs another entry appends it before building
    // the dialog.
    VMasterDocEntryArray m_entries;
};

TEST_F(MasterDialogE2E, OkOnADirectoryKeepsTheDialogOpenAndOkOnADocumentMakesItTheMaster)
{
    VDlgSelectMasterDocument dialog(nullptr, &m_entries);
    dialog.show();
    // Layout and mouse positions count only once the window is really on screen, so the checks
    // wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выберите мастер-документ для составного документа"));
    // The title bar holds the whole title (drawn bold) beside its icon and
    // three buttons; the controls stay inside.
    QFont bold = dialog.font();
    bold.setBold(true);
    const int bar = QFontMetrics(bold).height() + 8;
    // The icon and three buttons are taken as squares as high as the bar. With a bold font 17
    // pixels high the bar is 25, so the dialog must be at least 100 pixels wider than its title.
    EXPECT_GE(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 4 * bar);
    // Only direct children are compared, because a widget's geometry is relative to its parent and
    // deeper ones would use other coordinates.
    for (QWidget *control : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog.rect().contains(control->geometry())) << ControlId(control);
    auto *tree = FindControlAs<VMasterDocTreeCtrl>(&dialog, VDlgSelectMasterDocument::kTreeId);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->objectName(), QStringLiteral("3726"));

    // Directories and documents sorted by text, each document with its icon.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *project = tree->topLevelItem(0);
    ASSERT_EQ(project->childCount(), 2);
    QTreeWidgetItem *report = project->child(0);
    QTreeWidgetItem *schemes = project->child(1);
    EXPECT_EQ(project->text(0), QStringLiteral("Проект"));
    EXPECT_EQ(report->text(0), QStringLiteral("Отчет.txt"));
    EXPECT_EQ(schemes->text(0), QStringLiteral("Схемы"));
    ASSERT_EQ(schemes->childCount(), 1);
    EXPECT_EQ(schemes->child(0)->text(0), QStringLiteral("Схема.txt"));
    EXPECT_TRUE(project->isExpanded());
    EXPECT_TRUE(schemes->isExpanded());
    EXPECT_FALSE(report->icon(0).isNull());
    EXPECT_EQ(VMasterDocTreeCtrl::DocumentOf(report), m_report);
    // Zero is the answer for a node without a document, which is how a directory is told from a
    // document.
    EXPECT_EQ(VMasterDocTreeCtrl::DocumentOf(schemes), 0);

    // Only a document node has a menu: "Просмотреть".
    QMenu menu;
    // A directory adds nothing and returns false, so the same menu object can be filled for the
    // document next.
    EXPECT_FALSE(tree->FillNodeMenu(menu, schemes));
    EXPECT_TRUE(menu.isEmpty());
    EXPECT_TRUE(tree->FillNodeMenu(menu, report));
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Просмотреть"));
    EXPECT_EQ(menu.actions()[0]->data().toInt(), VMasterDocTreeCtrl::kViewCommand);

    ScriptedAnswerer answerer;
    // The click makes the directory the selected node; OK then refuses it with the text also used
    // when nothing is selected.
    ClickNode(tree, schemes);
    Click(&dialog, VDlgSelectMasterDocument::kOkId);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), LoadResString(63806));
    EXPECT_TRUE(dialog.isVisible()) << "a refusal leaves the dialog open";
    EXPECT_TRUE(Links(m_report).isEmpty());

    ClickNode(tree, report);
    Click(&dialog, VDlgSelectMasterDocument::kOkId);
    // The count is still 1 from the earlier refusal, so accepting the document raised no further
    // message.
    EXPECT_EQ(answerer.Count(), 1) << answerer.LastText().toStdString();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ExpectTheSchemeBelowTheReport();
}

TEST_F(MasterDialogE2E, DoubleClickOnADocumentMakesItTheMasterAndClosesWithOk)
{
    VDlgSelectMasterDocument dialog(nullptr, &m_entries);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    VMasterDocTreeCtrl *tree = dialog.Tree();
    ScriptedAnswerer answerer;
    QTreeWidgetItem *report = tree->topLevelItem(0)->child(0);
    tree->scrollToItem(report);
    // No button is pressed here: the double click alone has to create the link and close the
    // dialog with Accepted.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(report).center());
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ExpectTheSchemeBelowTheReport();
}

TEST_F(MasterDialogE2E, TheDocumentsOfAnImportAreOfferedInTheirFolders)
{
    // These paths use forward slashes, unlike the fixture's entries, yet the same folders must
    // appear and the stored link must still end in a backslash.
    const QList<VCreatedDocument> created{{m_report, QStringLiteral("Проект/Отчет.txt")},
                                          {m_scheme, QStringLiteral("Проект/Схемы/Схема.txt")}};
    QStringList shown;
    // ChooseMasterDocument blocks until its dialog closes, so the work is queued beforehand and
    // runs inside the dialog's own event loop. The captured locals are still alive then, because
    // the call has not returned.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<VDlgSelectMasterDocument *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        VMasterDocTreeCtrl *tree = dialog->Tree();
        // The iterator visits a parent before its children, which gives the order expected in the
        // list below.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            shown << (*it)->text(0);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        Click(dialog, VDlgSelectMasterDocument::kOkId);
    });
    ScriptedAnswerer answerer;
    VCreationDialogsUi dialogs(nullptr);
    dialogs.ChooseMasterDocument(created);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Проект"), QStringLiteral("Отчет.txt"), QStringLiteral("Схемы"),
                                  QStringLiteral("Схема.txt")}));
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    ExpectTheSchemeBelowTheReport();
}

TEST_F(MasterDialogE2E, ViewingADocumentTheServerNoLongerHasSaysWhyAndCancelMakesNoLink)
{
    m_entries.append({987654, QStringLiteral("Проект\\Удаленный.txt")});
    VDlgSelectMasterDocument dialog(nullptr, &m_entries);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    VMasterDocTreeCtrl *tree = dialog.Tree();
    // The names sort as "Отчет.txt", "Схемы", "Удаленный.txt", which puts the added entry at index
    // 2.
    QTreeWidgetItem *missing = tree->topLevelItem(0)->child(2);
    ASSERT_EQ(missing->text(0), QStringLiteral("Удаленный.txt"));
    ScriptedAnswerer answerer;
    ClickNode(tree, missing);
    // The command carries no node of its own and works on the one just clicked. Calling it
    // directly avoids opening a popup menu, which would wait for input.
    tree->OnCommand(VMasterDocTreeCtrl::kViewCommand);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Questions()[0].style, VMB::Ok);
    EXPECT_FALSE(answerer.LastText().isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    // A document that could be the master is selected before Cancel, so the absence of links comes
    // from cancelling and not from an invalid choice.
    ClickNode(tree, tree->topLevelItem(0)->child(0));
    Click(&dialog, VDlgSelectMasterDocument::kCancelId);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(Links(m_report).isEmpty());
}

// The tree's document icons come from the program's file-type icon cache:
// one picture per type whatever the case of the extension, a program file
// kept in the local cache with its own picture, and the cache forgets the
// tree's pictures when the dialog goes.
TEST_F(MasterDialogE2E, DocumentNodesTakeTheirIconsFromTheIconCache)
{
    const QString program = WriteFile(QStringLiteral("cache/Установка.exe"), QByteArray("MZ"));
    struct Lookup final : VCachedFileLookup
    {
        QString path;
        bool FindCachedFile(int32_t hDoc, int32_t edition, QString *found) const override
        {
            // Only the third entry below, handle 4242 with edition 3, has a local file. The other
            // two get false and fall back to the picture of their type.
            if (hDoc != 4242 || edition != 3)
                return false;
            *found = path;
            return true;
        }
    } lookup;
    lookup.path = program;
    // The registered instance is a local object, so it must be withdrawn before this function
    // ends.
    VCachedFileLookup::SetInstance(&lookup);
    QStringList extracted;
    QPixmap own(16, 16);
    own.fill(QColor(200, 0, 0));
    SetProgramIconExtractor([&](const QString &path) {
        extracted << path;
        return QIcon(own);
    });
    // Clears both hooks even when an ASSERT leaves the test early. It is declared after the
    // objects the hooks refer to, and locals are destroyed in reverse order, so the hooks are gone
    // before those objects are.
    struct Restore
    {
        ~Restore()
        {
            SetProgramIconExtractor({});
            VCachedFileLookup::SetInstance(nullptr);
        }
    } restore;

    const int before = FileIconCacheSize();
    VMasterDocEntryArray entries{{m_report, QStringLiteral("Проект\\Отчет.DOC")},
                                 {m_scheme, QStringLiteral("Проект\\План.doc")},
                                 {4242, QStringLiteral("Проект\\Установка.exe"), 3}};
    {
        // The inner scope destroys the dialog before the final count is taken; closing it alone
        // would leave the tree alive.
        VDlgSelectMasterDocument dialog(nullptr, &entries);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        VMasterDocTreeCtrl *tree = dialog.Tree();
        QTreeWidgetItem *project = tree->topLevelItem(0);
        ASSERT_EQ(project->childCount(), 3);
        QTreeWidgetItem *report = project->child(0);
        QTreeWidgetItem *plan = project->child(1);
        QTreeWidgetItem *setup = project->child(2);
        ASSERT_EQ(report->text(0), QStringLiteral("Отчет.DOC"));
        ASSERT_EQ(setup->text(0), QStringLiteral("Установка.exe"));

        // Both documents of one type share one picture, entered once.
        EXPECT_EQ(FileIconCacheSize(), before + 1);
        // Equal cache keys mean that both nodes hold the same picture, not merely two that look
        // alike.
        EXPECT_EQ(report->icon(0).cacheKey(), plan->icon(0).cacheKey());
        // The extractor ran once, for the program file; the two documents never reached it.
        EXPECT_EQ(extracted, QStringList{program});
        EXPECT_EQ(setup->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(200, 0, 0));
        dialog.reject();
    }
    EXPECT_EQ(FileIconCacheSize(), before) << "the closed tree's pictures are forgotten";
}

} // namespace
