/*
 * Drives the compound document tree, its two dialogs and the document operations through a session
 * with real cards and links, and checks that views and server agree. The fixture builds the same
 * small structure before each test and keeps the handles in shared fields, from which the expected
 * texts are made. Tests open a tree or dialog over it, act by mouse, key or command, and compare
 * the tree as text lines. A ScriptedAnswerer has to exist before the action it watches: it
 * supplies the answers and counts the messages, so a count of zero proves a silent run. Changes
 * are read back through the session, not from the widgets.
 */
#include "compounddoctreeinfoitem.h"
#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vcompounddoctreectrl.h"
#include "vcompoundlinks.h"
#include "vcontrolid.h"
#include "vdlgcompoundstructure.h"
#include "vdocumentdialogsui.h"
#include "vdocmanipulator.h"
#include "vstringtable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace {

// One line per node, indented by depth: the text, and for a document node
// its path from the top, the document it is linked under and its marks.
QStringList Describe(QTreeWidget *tree)
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        // Two spaces per ancestor: a node under "Схема.txt" under the top has depth 2 and starts
        // with four spaces, so the expected lists show the nesting as well as the order.
        QString line = QString(depth * 2, u' ') + (*it)->text(0);
        // Directory nodes have no item behind them, so their line ends after the text. This is how
        // the lists tell a directory from a document.
        if (const CompoundDocTreeInfoItem *item = VCompoundDocTreeCtrl::ItemOf(*it)) {
            line += QStringLiteral(" [%1] под %2").arg(item->PartPath()).arg(item->LinkedUnder());
            if ((*it)->font(0).bold())
                line += QStringLiteral(" жирный");
            // The raw data is tested first because checkState() reports Unchecked for a node that
            // has no check box at all. Without this test a tree in plain view mode would show "[
            // ]" everywhere.
            if ((*it)->data(0, Qt::CheckStateRole).isValid())
                line += (*it)->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        }
        lines << line;
    }
    return lines;
}

// Gives the first match in pre-order, so when a cycle shows "Сборник.txt" twice the top node is
// returned. The result is null when no node has the text, which the removal test uses to see that
// a node is gone.
QTreeWidgetItem *FindNode(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0) == text)
            return *it;
    }
    return nullptr;
}

// A compound document of three parts: "Сборник" holds "Глава" beside it and
// "Схема" in "Приложения", and "Схема" holds "Рисунок" in its "рис".
class CompoundE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite()
    {
        // Qt allows no widget before the application object exists, so this comes first;
        // googletest runs the function once, before the first test of the suite.
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        DocsE2E::SetUp();
        // The cards come before the links because a link needs the handles of both its ends.
        m_folder = NewFolder(QStringLiteral("Составные"));
        m_book = NewCard(m_folder, QStringLiteral("Сборник"));
        m_chapter = NewCard(m_folder, QStringLiteral("Глава"));
        m_scheme = NewCard(m_folder, QStringLiteral("Схема"));
        m_figure = NewCard(m_folder, QStringLiteral("Рисунок"));
        // The order of these two links is the order of the siblings in the expected lists: the
        // chapter first, then the scheme.
        Link(m_book, m_chapter, QString(), QStringLiteral("Глава.txt"));
        Link(m_book, m_scheme, QStringLiteral("Приложения\\"), QStringLiteral("Схема.txt"));
        // A link's folder is relative to its master's place: "Приложения\" and then "рис\" put the
        // figure at "Приложения\рис\Рисунок.txt" when seen from the book.
        Link(m_scheme, m_figure, QStringLiteral("рис\\"), QStringLiteral("Рисунок.txt"));
    }
    // ASSERT_TRUE leaves only this helper. A failed link marks the test as failed, but the caller
    // goes on with the next statement.
    void Link(int32_t master, int32_t part, const QString &folder, const QString &name)
    {
        VCompoundLink link;
        link.SetHMaster(master);
        link.SetHPart(part);
        link.SetRelativeFolder(folder);
        link.SetFileName(name);
        VRequestStatus status;
        ASSERT_TRUE(Session().AddSubordinateDocument(link, status)) << status.GetText().toStdString();
    }
    // Asks the session for the direct links of one master, so it shows what the server holds
    // whatever the tree displays. It uses EXPECT_TRUE because the ASSERT macros cannot be used in
    // a function that returns a value; after a failure the list comes back as the call left it.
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
        // Clicks near the left edge at half height. A radio button reacts only on its indicator
        // and label, and the middle of a stretched one can lie beyond them.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
    }
    static void Select(QTreeWidget *tree, QTreeWidgetItem *node)
    {
        ASSERT_NE(node, nullptr);
        // The rectangle below is in viewport coordinates, so the node has to be scrolled into view
        // before a click can reach it.
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        // Proves that the click hit the node. The keys and commands that follow act on the current
        // node, so a miss would make them work on another document.
        ASSERT_EQ(tree->currentItem(), node);
    }
    // A click on the node's check box, where the user clicks.
    static void Tick(QTreeWidget *tree, QTreeWidgetItem *node)
    {
        // Toggles rather than sets: a node that is already checked becomes unchecked. Nothing here
        // checks the outcome; the callers see it in the described tree or in the resulting list.
        ASSERT_NE(node, nullptr);
        tree->scrollToItem(node);
        const QRect rect = tree->visualItemRect(node);
        QStyleOptionViewItem option;
        option.rect = rect;
        // The style leaves room for the check box only when the option says that there is one, so
        // the flags must be set before the indicator's rectangle is asked for.
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    }
    QString Id(int32_t hDoc) const { return QString::number(hDoc); }

    // The handles are -1 until SetUp fills them. Their values are not known beforehand, so the
    // expected texts take them through arg().
    int32_t m_folder = -1;
    int32_t m_book = -1;
    int32_t m_chapter = -1;
    int32_t m_scheme = -1;
    int32_t m_figure = -1;
};

// The last argument of the walk is a prefix for every folder: "верх\", "Приложения\" and "рис\"
// add up to the figure's "верх\Приложения\рис\". The book itself is not in the result, so four
// documents give three links.
TEST_F(CompoundE2E, ThePartWalkGivesEveryLinkInPreOrderWithItsPathFromTheTop)
{
    ScriptedAnswerer answerer;
    VPartArray parts;
    ASSERT_EQ(CollectCompoundParts(Session(), m_book, Record(m_book), parts, QStringLiteral("верх\\")), 1);
    QStringList got;
    // The folder and the name go in with one arg() call, which replaces %3 and %4 together, so a
    // percent sign inside the folder cannot be taken for the next place marker.
    for (const VCompoundLink &part : parts.Links())
        got << QStringLiteral("%1>%2 %3%4").arg(part.GetHMaster()).arg(part.GetHPart()).arg(part.GetRelativeFolder(),
                                                                                              part.GetFileName());
    EXPECT_EQ(got, (QStringList{QStringLiteral("%1>%2 верх\\Глава.txt").arg(m_book).arg(m_chapter),
                                QStringLiteral("%1>%2 верх\\Приложения\\Схема.txt").arg(m_book).arg(m_scheme),
                                QStringLiteral("%1>%2 верх\\Приложения\\рис\\Рисунок.txt").arg(m_scheme).arg(m_figure)}));
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
}

// The structure views and the document operations walk a structure the
// same way, each keeping its own contract: the views get the links in
// pre-order, a shared part at each of its places and a loop back to the top
// reported; the operations get the master first, then level by level, every
// document once and no word about the loop. A folder without its "\" still
// separates from the names below it.
TEST_F(CompoundE2E, BothWalksOverOneStructureKeepTheirOrderAndTheirWayWithRepeats)
{
    // The table goes under the chapter and holds the figure too, so the figure now has two
    // masters: the scheme at depth one and the table at depth two.
    const int32_t table = NewCard(m_folder, QStringLiteral("Таблица"));
    Link(m_chapter, table, QStringLiteral("табл"), QStringLiteral("Таблица.txt"));
    Link(table, m_figure, QStringLiteral("рис\\"), QStringLiteral("Рисунок.txt"));
    // The bar marks where the folder ends and the name begins. It shows that "табл" itself stays
    // without a separator, while the figure below the table gets "табл\рис\" with one put in.
    const auto describe = [](const VPartArray &parts) {
        QStringList got;
        for (const VCompoundLink &part : parts.Links())
            got << QStringLiteral("%1>%2 %3|%4").arg(part.GetHMaster()).arg(part.GetHPart()).arg(part.GetRelativeFolder(),
                                                                                                   part.GetFileName());
        return got;
    };
    const QString chapter = QStringLiteral("%1>%2 |Глава.txt").arg(m_book).arg(m_chapter);
    const QString tableLine = QStringLiteral("%1>%2 табл|Таблица.txt").arg(m_chapter).arg(table);
    const QString figureInTable = QStringLiteral("%1>%2 табл\\рис\\|Рисунок.txt").arg(table).arg(m_figure);
    const QString scheme = QStringLiteral("%1>%2 Приложения\\|Схема.txt").arg(m_book).arg(m_scheme);
    const QString figureInScheme = QStringLiteral("%1>%2 Приложения\\рис\\|Рисунок.txt").arg(m_scheme).arg(m_figure);
    // The operations list the master as an entry linked to itself, with the same handle on both
    // sides, so it can be handled in one loop with its parts.
    const QString master = QStringLiteral("%1>%1 |Сборник.txt").arg(m_book);
    // Level by level the figure is met first under the scheme, at level two, and only later under
    // the table, at level three. It is therefore listed once, with the folder "Приложения\рис\",
    // and the place under the table is dropped.
    const QStringList silent = {master, chapter, scheme, tableLine, figureInScheme};

    struct Case
    {
        const char *what;
        bool loopToTop;
        int collected;
        QStringList asking;
    };
    // The order of the cases matters: the loop link of the second is added to the structure of the
    // first and is not taken out again. In that case the walk for the views returns 0 and its list
    // ends with the link back to the top, so the scheme, which would come next, is missing.
    const Case cases[] = {
        {"a part shared by two masters", false, 1, {chapter, tableLine, figureInTable, scheme, figureInScheme}},
        {"and a loop from the deepest part back to the top", true, 0,
         {chapter, tableLine, figureInTable, QStringLiteral("%1>%2 табл\\рис\\|Сборник.txt").arg(m_figure).arg(m_book)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loopToTop)
            Link(m_figure, m_book, QString(), QStringLiteral("Сборник.txt"));
        ScriptedAnswerer answerer;
        VPartArray viewed;
        EXPECT_EQ(CollectCompoundParts(Session(), m_book, Record(m_book), viewed, QString()), c.collected);
        EXPECT_EQ(describe(viewed), c.asking);
        if (c.loopToTop) {
            ASSERT_EQ(answerer.Count(), 1);
            // The message names the top's first part, not the figure that holds the link back.
            EXPECT_EQ(answerer.LastText(), FormatResString(63852, {QStringLiteral("Глава.txt")}));
        } else {
            EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        }

        VDocManipulator operation;
        VPartArray operated;
        VRequestStatus status;
        // The views' walk may already have raised a message, so the operation is checked for
        // adding none rather than for a count of zero.
        const int before = answerer.Count();
        EXPECT_EQ(operation.CollectCompoundParts(Record(m_book), operated, status), 1) << status.GetText().toStdString();
        // The same list is expected in both cases: the link back to the top leads to a document
        // already listed and adds nothing.
        EXPECT_EQ(describe(operated), silent);
        EXPECT_EQ(answerer.Count(), before);
    }
}

// Every node of both trees answers its own document handle; the view
// command sends the selected node's one to the window that holds the tree.
TEST_F(CompoundE2E, EveryNodeAnswersItsDocumentAndTheViewCommandSendsIt)
{
    // Stands in for the window around the tree and notes the handle of each view message. A
    // message without a handle is noted as 0, so it shows up as a wrong entry instead of passing
    // unseen.
    struct Holder : QWidget, VMessageTarget
    {
        VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
        {
            if (const auto view = ReadMessage<&RWM_VIEW_SUBDOCUMENT>(id, wParam, lParam))
                viewed.append(view->lParam ? *view->lParam : 0);
            return 0;
        }
        QList<int32_t> viewed;
    } holder;
    // The holder is the tree's Qt parent and deletes it, so the bare new needs no matching delete.
    auto *tree = new VCompoundDocTreeCtrl(&holder);
    // The root, the mode and the images are set before Reload, which builds the nodes from them.
    tree->SetRootDocument(m_book);
    tree->SetMode(VCompoundDocTreeCtrl::ModeHierarchy);
    tree->CreateImageList();
    tree->Reload();
    holder.show();
    const QMap<QString, int32_t> expected = {{QStringLiteral("Сборник.txt"), m_book},
                                             {QStringLiteral("Глава.txt"), m_chapter},
                                             {QStringLiteral("Схема.txt"), m_scheme},
                                             {QStringLiteral("Рисунок.txt"), m_figure}};
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        CompoundDocTreeInfoItem *item = VCompoundDocTreeCtrl::ItemOf(*it);
        ASSERT_NE(item, nullptr);
        // The handle is asked for through the base type, as code that knows nothing of compound
        // documents would do it.
        InfoItem *asItem = item;
        ASSERT_NE(asItem->GetCompoundData(), nullptr);
        // The fallback -2 equals neither a missing handle's 0 nor the fixture's initial -1, so a
        // node with an unexpected name cannot match by chance.
        EXPECT_EQ(*asItem->GetCompoundData(), expected.value((*it)->text(0), -2)) << (*it)->text(0).toStdString();
        ++nodes;
    }
    // Without the count an empty tree would pass, since the loop would have checked nothing.
    EXPECT_EQ(nodes, 4);
    tree->setCurrentItem(FindNode(tree, QStringLiteral("Схема.txt")));
    tree->OnCommand(VCompoundDocTreeCtrl::kViewCommand);
    // Comparing the whole list also shows that the command sent exactly one message.
    EXPECT_EQ(holder.viewed, QList<int32_t>{m_scheme});
    // Items of other families have no compound document.
    struct Other : TreeInfoItem
    {
        QString GetClassName() const override { return QStringLiteral("Other"); }
    } other;
    EXPECT_EQ(other.GetCompoundData(), nullptr);
}

// Dialog 470 opens on the hierarchy; the directory view lays the same parts
// out by their paths, and back again.
TEST_F(CompoundE2E, TheStructureDialogShowsTheHierarchyAndTheDirectoriesOfTheParts)
{
    ScriptedAnswerer answerer;
    VDlgCompoundStructureView dialog(nullptr, m_book);
    dialog.show();
    // The clicks below go to positions inside the widgets, so the window must be laid out and on
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Структура составного документа"));
    auto *tree = FindControlAs<VCompoundDocTreeCtrl>(&dialog, VDlgCompoundStructureView::kTreeId);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(dialog.HierarchyButton()->isChecked());
    EXPECT_FALSE(dialog.DirectoriesButton()->isChecked());
    EXPECT_EQ(tree->Mode(), VCompoundDocTreeCtrl::ModeHierarchy);

    // The top document is linked under nothing, and its line shows this value in place of a
    // master's handle.
    const QString none = Id(CompoundDocTreeInfoItem::kNoMaster);
    const QStringList hierarchy{
        QStringLiteral("Сборник.txt [Сборник.txt] под %1 жирный").arg(none),
        QStringLiteral("  Глава.txt [Глава.txt] под %1").arg(m_book),
        QStringLiteral("  Схема.txt [Приложения\\Схема.txt] под %1").arg(m_book),
        QStringLiteral("    Рисунок.txt [Приложения\\рис\\Рисунок.txt] под %1").arg(m_scheme),
    };
    EXPECT_EQ(Describe(tree), hierarchy);
    EXPECT_TRUE(FindNode(tree, QStringLiteral("Схема.txt"))->isExpanded());
    EXPECT_FALSE(FindNode(tree, QStringLiteral("Глава.txt"))->icon(0).isNull());

    Click(&dialog, VDlgCompoundStructureView::kDirectoriesId);
    EXPECT_EQ(tree->Mode(), VCompoundDocTreeCtrl::ModeDirectories);
    // Here the nesting follows the folders and not the links: the chapter moves up beside the
    // book, and the figure sits in "рис" next to the scheme. Each document still reports the
    // master it is linked under, so the figure keeps the scheme's handle.
    EXPECT_EQ(Describe(tree), (QStringList{
                                  QStringLiteral("Сборник.txt [Сборник.txt] под %1 жирный").arg(none),
                                  QStringLiteral("Глава.txt [Глава.txt] под %1").arg(m_book),
                                  QStringLiteral("Приложения"),
                                  QStringLiteral("  Схема.txt [Приложения\\Схема.txt] под %1").arg(m_book),
                                  QStringLiteral("  рис"),
                                  QStringLiteral("    Рисунок.txt [Приложения\\рис\\Рисунок.txt] под %1").arg(m_scheme),
                              }));
    EXPECT_EQ(VCompoundDocTreeCtrl::ItemOf(FindNode(tree, QStringLiteral("Приложения"))), nullptr);

    Click(&dialog, VDlgCompoundStructureView::kHierarchyId);
    // The rebuilt hierarchy must equal the first one line for line, so nothing of the directory
    // layout may stay behind.
    EXPECT_EQ(Describe(tree), hierarchy);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();

    // The master offers only viewing, asks nothing and is never removed; a
    // directory node has no menu.
    QMenu masterMenu;
    ASSERT_TRUE(tree->FillNodeMenu(masterMenu, FindNode(tree, QStringLiteral("Сборник.txt"))));
    // The size is asserted before the actions are indexed, so a short menu fails the test instead
    // of reading past the end.
    ASSERT_EQ(masterMenu.actions().size(), 1);
    EXPECT_EQ(masterMenu.actions()[0]->text(), QStringLiteral("Просмотреть"));
    EXPECT_EQ(masterMenu.actions()[0]->data().toInt(), VCompoundDocTreeCtrl::kViewCommand);
    QMenu partMenu;
    ASSERT_TRUE(tree->FillNodeMenu(partMenu, FindNode(tree, QStringLiteral("Рисунок.txt"))));
    ASSERT_EQ(partMenu.actions().size(), 2);
    EXPECT_EQ(partMenu.actions()[1]->text(), QStringLiteral("Удалить ссылку из составного документа"));
    EXPECT_EQ(partMenu.actions()[1]->data().toInt(), VCompoundDocTreeCtrl::kRemoveLinkCommand);
    CompoundDocTreeInfoItem *master = VCompoundDocTreeCtrl::ItemOf(FindNode(tree, QStringLiteral("Сборник.txt")));
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->GetDeleteQuestion().isEmpty());
    // The item itself refuses as well: it has no question to ask, calls itself undeletable and
    // returns 0 from Delete, so the refusal does not depend on the menu alone.
    EXPECT_NE(master->IsUndeletable(), 0);
    EXPECT_EQ(master->Delete(), 0);
    Select(tree, FindNode(tree, QStringLiteral("Сборник.txt")));
    // The key is a second way to the removal, past the menu. On the master it must raise no
    // question and leave the tree as it was.
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_EQ(Describe(tree), hierarchy);
    dialog.reject();
}

// The marks of dialog 471 belong to documents: they survive both view
// switches, and OK gives the checked documents with their places.
TEST_F(CompoundE2E, ChoosingPartsKeepsTheMarksAcrossViewSwitchesAndOkListsTheChecked)
{
    // The user's own check-out starts checked.
    VTakeRecord take;
    // The chapter is taken before the dialog is built, because the first marks are read from the
    // tree as it opens. The address is "D" and the handle, so handle 17 would give "D17".
    take.SetDocument(VURL(QStringLiteral("D%1").arg(m_chapter)));
    VRequestStatus status;
    ASSERT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();

    ScriptedAnswerer answerer;
    // The dialog gets a pointer to this list and writes the checked documents into it, so the list
    // is declared first and outlives the dialog.
    VPartArray parts;
    const QString question = QStringLiteral("Документ \"Сборник\" является составным.");
    VDlgCompoundStructure dialog(nullptr, m_book, &parts, question);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *text = FindControlAs<QPlainTextEdit>(&dialog, VDlgCompoundStructure::kQuestionId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), question);
    EXPECT_TRUE(text->isReadOnly());
    VCompoundDocTreeCtrl *tree = dialog.Tree();
    EXPECT_EQ(tree->Mode(), VCompoundDocTreeCtrl::ModeHierarchy | VCompoundDocTreeCtrl::ModeCheckMarks);
    const QString none = Id(CompoundDocTreeInfoItem::kNoMaster);
    // Checked at the start are the master and the chapter, which the user holds; the other two are
    // not.
    EXPECT_EQ(Describe(tree), (QStringList{
                                  QStringLiteral("Сборник.txt [Сборник.txt] под %1 жирный [x]").arg(none),
                                  QStringLiteral("  Глава.txt [Глава.txt] под %1 [x]").arg(m_book),
                                  QStringLiteral("  Схема.txt [Приложения\\Схема.txt] под %1 [ ]").arg(m_book),
                                  QStringLiteral("    Рисунок.txt [Приложения\\рис\\Рисунок.txt] под %1 [ ]").arg(m_scheme),
                              }));

    // Tick the figure, drop the chapter (by the space key), then look at the directories.
    Tick(tree, FindNode(tree, QStringLiteral("Рисунок.txt")));
    // The space key toggles the current node, so the chapter has to be selected first.
    Select(tree, FindNode(tree, QStringLiteral("Глава.txt")));
    QTest::keyClick(tree, Qt::Key_Space);
    Click(&dialog, VDlgCompoundStructure::kDirectoriesId);
    // The tree was rebuilt in another shape, yet the figure is still checked and the chapter still
    // clear, so the marks follow the document and not the node's position.
    EXPECT_EQ(Describe(tree), (QStringList{
                                  QStringLiteral("Сборник.txt [Сборник.txt] под %1 жирный [x]").arg(none),
                                  QStringLiteral("Глава.txt [Глава.txt] под %1 [ ]").arg(m_book),
                                  QStringLiteral("Приложения"),
                                  QStringLiteral("  Схема.txt [Приложения\\Схема.txt] под %1 [ ]").arg(m_book),
                                  QStringLiteral("  рис"),
                                  QStringLiteral("    Рисунок.txt [Приложения\\рис\\Рисунок.txt] под %1 [x]").arg(m_scheme),
                              }));
    // The switch left the marks in the caller's list too.
    EXPECT_EQ(parts.GetSize(), 2);

    // Drop the master in the directories; back in the hierarchy it stays off.
    Tick(tree, FindNode(tree, QStringLiteral("Сборник.txt")));
    Click(&dialog, VDlgCompoundStructure::kHierarchyId);
    EXPECT_EQ(Describe(tree), (QStringList{
                                  QStringLiteral("Сборник.txt [Сборник.txt] под %1 жирный [ ]").arg(none),
                                  QStringLiteral("  Глава.txt [Глава.txt] под %1 [ ]").arg(m_book),
                                  QStringLiteral("  Схема.txt [Приложения\\Схема.txt] под %1 [ ]").arg(m_book),
                                  QStringLiteral("    Рисунок.txt [Приложения\\рис\\Рисунок.txt] под %1 [x]").arg(m_scheme),
                              }));

    Click(&dialog, VDlgCompoundStructure::kOkId);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The list is replaced and not added to: it held the book and the figure after the first
    // switch, and after OK only the figure is left.
    ASSERT_EQ(parts.GetSize(), 1);
    EXPECT_EQ(parts.GetAt(0).GetHPart(), m_figure);
    // The folder is the whole way from the top document, not the "рис\" stored in the figure's own
    // link.
    EXPECT_EQ(parts.GetAt(0).GetRelativeFolder(), QStringLiteral("Приложения\\рис\\"));
    EXPECT_EQ(parts.GetAt(0).GetFileName(), QStringLiteral("Рисунок.txt"));
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
}

// OK with nothing checked is accepted and gives an empty list. The full count is 4 because the
// master is marked along with its three parts.
TEST_F(CompoundE2E, CheckAllAndUncheckAllMarkEveryDocumentAndCancelIsReported)
{
    const struct
    {
        int button;
        int listed;
    } cases[] = {{VDlgCompoundStructure::kCheckAllId, 4}, {VDlgCompoundStructure::kUncheckAllId, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // Each case has its own list and dialog, so the marks of one cannot reach the next.
        VPartArray parts;
        VDlgCompoundStructure dialog(nullptr, m_book, &parts, QString());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        Click(&dialog, c.button);
        Click(&dialog, VDlgCompoundStructure::kOkId);
        EXPECT_EQ(parts.GetSize(), c.listed);
    }
    // Opened through the operations' entry: Cancel is 0, and only the master
    // was checked at first.
    VPartArray parts;
    QStringList shown;
    // The call below blocks until its dialog closes, so the work on the dialog is queued first and
    // runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<VDlgCompoundStructure *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The tree is described before the dialog is dismissed, as it cannot be reached once the
        // call has returned. The lines are checked afterwards, outside the lambda.
        shown = Describe(dialog->Tree());
        dialog->reject();
    });
    EXPECT_EQ(ChooseCompoundPartsDialog(nullptr, m_book, QString(), parts), 0);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("[x]")));
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("[ ]")));
    // Ok at once: the master alone.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<VDlgCompoundStructure *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    EXPECT_EQ(ChooseCompoundPartsDialog(nullptr, m_book, QString(), parts), 1);
    // The list of the cancelled run is passed in again and must now hold the master exactly once.
    ASSERT_EQ(parts.GetSize(), 1);
    EXPECT_EQ(parts.GetAt(0).GetHPart(), m_book);
}

// Taking a compound document for editing asks for its parts in the
// structure dialog, with the operation's question, and takes exactly the
// documents checked there.
TEST_F(CompoundE2E, TakingACompoundDocumentTakesTheDocumentsCheckedInTheStructureDialog)
{
    VDocumentDialogsUi windows;
    QString question;
    // The operation's requests let events through: the dialog is looked for
    // until it is there.
    QTimer poll;
    poll.setInterval(20);
    int confirmed = 0;
    // CheckOut does not return until its dialogs are answered, so they are handled from this timer
    // while it runs. Each tick deals with at most one dialog, and a tick that finds none simply
    // waits for the next.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<VDlgCompoundStructure *>(QApplication::activeModalWidget());
        if (!dialog) {
            // The take-for-editing dialog of each document, as it comes.
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                // Only the dialogs other than the structure dialog are counted, so the total is
                // the number of documents confirmed for editing.
                ++confirmed;
                other->accept();
            }
            return;
        }
        // The question is copied while the dialog is open; the check against the expected text
        // comes after the operation.
        question = FindControlAs<QPlainTextEdit>(dialog, VDlgCompoundStructure::kQuestionId)->toPlainText();
        // The master is checked from the start, so ticking the figure makes two documents to take.
        Tick(dialog->Tree(), FindNode(dialog->Tree(), QStringLiteral("Рисунок.txt")));
        Click(dialog, VDlgCompoundStructure::kOkId);
    });
    poll.start();
    ScriptedAnswerer answerer;
    VDocManipulator operation;
    VDocumentRecord record = Record(m_book);
    VRequestStatus status;
    VPartArray taken;
    // The timer must already be running here, or nobody would answer the dialogs this call opens.
    ASSERT_EQ(operation.CheckOut(record, status, &taken, 0), 1) << status.GetText().toStdString();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Документ \"Сборник\" является составным."))) << question.toStdString();
    poll.stop();
    EXPECT_EQ(confirmed, 2) << "each taken document confirmed once";
    ASSERT_EQ(taken.GetSize(), 2);
    // The master comes first in the result, then the checked part. The scheme between them is left
    // out, though the figure is reached through it.
    EXPECT_EQ(taken.GetAt(0).GetHPart(), m_book);
    EXPECT_EQ(taken.GetAt(1).GetHPart(), m_figure);
    const struct
    {
        int32_t hDoc;
        bool held;
    } expected[] = {{m_book, true}, {m_chapter, false}, {m_scheme, false}, {m_figure, true}};
    // Each record is read again after the operation: the two chosen documents carry this user's id
    // as holder, and the other two carry 0.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.hDoc);
        EXPECT_EQ(Record(e.hDoc).GetHolderId(), e.held ? m_client->userId : 0);
    }
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
}

// Removing a link asks first, removes it on the server (read back) and the
// node; a "No" or a refusal by the server keeps both.
TEST_F(CompoundE2E, RemovingALinkAsksRemovesItOnTheServerAndAFailureKeepsTheNode)
{
    VDlgCompoundStructureView dialog(nullptr, m_book);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    VCompoundDocTreeCtrl *tree = dialog.Tree();

    {
        // The blocks depend on each other. This one selects the figure and answers "No", and the
        // next sends the Delete key to the same node, still selected.
        ScriptedAnswerer answerer({VMB::IdNo});
        Select(tree, FindNode(tree, QStringLiteral("Рисунок.txt")));
        tree->OnCommand(VCompoundDocTreeCtrl::kRemoveLinkCommand);
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), FormatResString(63913, {QStringLiteral("Рисунок.txt")}));
        EXPECT_EQ(Links(m_scheme).size(), 1);
        EXPECT_NE(FindNode(tree, QStringLiteral("Рисунок.txt")), nullptr);
    }
    {
        ScriptedAnswerer answerer({VMB::IdYes});
        QTest::keyClick(tree, Qt::Key_Delete);
        EXPECT_EQ(answerer.Count(), 1) << answerer.LastText().toStdString();
        EXPECT_EQ(FindNode(tree, QStringLiteral("Рисунок.txt")), nullptr);
        EXPECT_TRUE(Links(m_scheme).isEmpty());
        // Whether a document is compound follows from its links: without the figure the scheme is
        // a plain document again, while the book keeps both of its links.
        EXPECT_FALSE(Record(m_scheme).IsCompound()) << "its last link went";
        EXPECT_EQ(Links(m_book).size(), 2);
    }
    {
        // The chapter's link is gone from the server meanwhile.
        VRequestStatus status;
        // The link is removed through the session and not through the tree, so the tree still
        // shows the chapter and its removal is refused by the server.
        ASSERT_TRUE(Session().RemoveSubordinateDocument(m_book, m_chapter, status));
        ScriptedAnswerer answerer({VMB::IdYes});
        Select(tree, FindNode(tree, QStringLiteral("Глава.txt")));
        tree->OnCommand(VCompoundDocTreeCtrl::kRemoveLinkCommand);
        // Three messages are expected in this order: the question before the removal, the refusal
        // and the closing notice that the document could not be deleted.
        ASSERT_EQ(answerer.Count(), 3);
        EXPECT_TRUE(answerer.Questions()[1].text.startsWith(LoadResString(63914))) << answerer.Questions()[1].text.toStdString();
        EXPECT_EQ(answerer.Questions()[2].text, QStringLiteral("Не могу удалить документ!"));
        // The mask keeps only the icon bits of the style, so the check does not depend on which
        // buttons the message has.
        EXPECT_EQ(answerer.Questions()[2].style & 0xF0, VMB::IconExclamation);
        EXPECT_NE(FindNode(tree, QStringLiteral("Глава.txt")), nullptr);
    }
    dialog.reject();
}

// A subordinate that lists its master again: the directories stop at the
// repeat, the hierarchy shows the master once more, without children.
TEST_F(CompoundE2E, ACycleIsReportedInBothViewsAndTheTreeKeepsWhatWasFilled)
{
    Link(m_chapter, m_book, QString(), QStringLiteral("Сборник.txt"));
    {
        // The cycle is reported while the dialog fills its tree, so the answerer has to be there
        // before the dialog.
        ScriptedAnswerer answerer;
        VDlgCompoundStructureView dialog(nullptr, m_book);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), FormatResString(63852, {QStringLiteral("Глава.txt")}));
        EXPECT_EQ(answerer.Questions()[0].style & 0xF0, VMB::IconAsterisk);
        const QStringList shown = Describe(dialog.Tree());
        // Only the first three lines are fixed: the book, the chapter and the book again below it.
        // How much follows after the report is left open.
        ASSERT_GE(shown.size(), 3);
        EXPECT_TRUE(shown[1].startsWith(QStringLiteral("  Глава.txt")));
        EXPECT_TRUE(shown[2].startsWith(QStringLiteral("    Сборник.txt")));
        QTreeWidgetItem *again = FindNode(dialog.Tree(), QStringLiteral("Глава.txt"))->child(0);
        // The repeated master must stay a leaf; with children it would show the chapter again, and
        // so on without end.
        EXPECT_EQ(again->childCount(), 0);

        Click(&dialog, VDlgCompoundStructureView::kDirectoriesId);
        ASSERT_EQ(answerer.Count(), 2);
        // Compares only the beginning of the message with the bare resource text, because the name
        // put in further on is not fixed for this view.
        EXPECT_EQ(answerer.LastText().left(20), LoadResString(63852).left(20));
        EXPECT_FALSE(Describe(dialog.Tree()).isEmpty());
        dialog.reject();
    }
}

// Two parts at the same place with the same name clash in the directories;
// a document without parts shows its own node alone.
TEST_F(CompoundE2E, ANameClashIsReportedAndAPlainDocumentShowsOnlyItselfOrIsRefused)
{
    // A different document gets the chapter's file name and the same empty folder, so both parts
    // claim the path "Глава.txt".
    const int32_t other = NewCard(m_folder, QStringLiteral("Другая"));
    Link(m_book, other, QString(), QStringLiteral("Глава.txt"));
    {
        ScriptedAnswerer answerer;
        // The control works without a parent and without being shown: Reload alone fills it and
        // raises the report.
        VCompoundDocTreeCtrl tree;
        tree.SetRootDocument(m_book);
        tree.SetMode(VCompoundDocTreeCtrl::ModeDirectories);
        tree.CreateImageList();
        tree.Reload();
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), FormatResString(63851, {QStringLiteral("Глава.txt"), QString()}));
    }
    {
        ScriptedAnswerer answerer;
        VCompoundDocTreeCtrl tree;
        tree.SetRootDocument(m_figure);
        tree.SetMode(VCompoundDocTreeCtrl::ModeDirectories);
        tree.CreateImageList();
        tree.Reload();
        // The figure is the root here, so its path is its bare name and it is bold like any top
        // document. The folders it has inside the book play no part.
        EXPECT_EQ(Describe(&tree), QStringList{QStringLiteral("Рисунок.txt [Рисунок.txt] под %1 жирный")
                                                   .arg(CompoundDocTreeInfoItem::kNoMaster)});
        EXPECT_EQ(answerer.Count(), 0);
        // The structure of a plain document is not shown: the user is told why.
        EXPECT_FALSE(ShowCompoundStructureDialog(nullptr, Record(m_figure)));
        // The tree above raised nothing, so this one message comes from the refused dialog.
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), QStringLiteral("Документ не является составным."));
    }
}

} // namespace
