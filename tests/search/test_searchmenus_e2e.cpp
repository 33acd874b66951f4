// Against a real server: the context menu of the found documents and what
// each of its commands does, the open history window, and the import of a
// disk folder with its progress window registered as the program does it.

#include "searchfixture.h"

#include "dlgopenhistory.h"
#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"
#include "vdlgimportprogress.h"
#include "vdlgsearchparent.h"
#include "vdocdialogs.h"
#include "vdoclistoperations.h"
#include "vdocumenttreeactions.h"
#include "vfoldertreectrl.h"
#include "vobjectlocation.h"
#include "vpropertysheet.h"
#include "vscriptline.h"
#include "vsearchresultlist.h"
#include "vsearchui.h"
#include "vstringtable.h"
#include "vsubscriptionhub.h"
#include "vwindowmessages.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Stands for the main window: records where it is sent to go and passes
// everything on through its hub.
class RecordingFrame : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        if (const auto go = ReadMessage<&RWM_GOTO_OBJECT>(id, wParam, lParam))
            locations.append(*go->lParam);
        VLResult answer = 0;
        hub.ForwardMessage(id, wParam, lParam, answer);
        return answer;
    }
    QList<VObjectLocation> locations;
    VSubscriptionHub hub;
};

// The document list's operations, with the two that would start other
// programs or windows recorded instead.
class RecordingOperations : public VDocListOperations
{
public:
    RecordingOperations() { ClientView::SetOperations(this); }
    ~RecordingOperations() override { ClientView::SetOperations(nullptr); }

    bool OpenDocument(VDocumentRecord &record, int mode) override
    {
        opened.append({record.GetHDoc(), mode});
        return true;
    }
    bool ShowCard(VDocumentRecord &record, int flags) override
    {
        cards.append({record.GetHDoc(), flags});
        return true;
    }
    QList<QPair<int32_t, int>> opened;
    QList<QPair<int32_t, int>> cards;
};

// The folder tree's actions of the program, looking at the import window
// each time a document is about to go in.
class LookingActions : public VDocumentTreeActions
{
public:
    struct Seen
    {
        int windows = 0;
        int stage = 0; // the stage whose marker shows
        int position = 0;
        int maximum = 0;
    };
    bool AddDocumentFromFile(const QString &path, const QString &name, int32_t folder, QWidget *parent) override
    {
        Seen now;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<VDlgImportProgress *>(window);
            if (!progress || !progress->isVisible())
                continue;
            ++now.windows;
            const int markers[] = {VDlgImportProgress::MarkerFind, VDlgImportProgress::MarkerTree,
                                   VDlgImportProgress::MarkerImport};
            for (int stage = 1; stage <= 3; ++stage) {
                auto *marker = FindControlAs<QLabel>(progress, markers[stage - 1]);
                if (marker && marker->isVisible() && !marker->pixmap().isNull())
                    now.stage = stage;
            }
            now.position = progress->Bar()->value();
            now.maximum = progress->Bar()->maximum();
        }
        seen.append(now);
        return VDocumentTreeActions::AddDocumentFromFile(path, name, folder, parent);
    }
    QList<Seen> seen;
};

class SearchMenusE2E : public SearchE2E
{
protected:
    void SetUp() override
    {
        UiTest::App();
        InstallStringTable();
        SearchE2E::SetUp();
        if (HasFatalFailure())
            return;
        Context().SetMainWindow(nullptr, &m_frame);
    }
    void TearDown() override
    {
        Context().SetMainWindow(nullptr, nullptr);
        SearchE2E::TearDown();
    }

    // Opens the list's context menu over its selected row as a right click
    // does and chooses the entry of the command (0: none, the menu is
    // closed). The menu's entries in order (0 for a separator).
    static QList<int> ChooseFromContextMenu(VSearchResultList *list, int command)
    {
        QApplication::processEvents();
        QList<int> shown;
        bool seen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            seen = true;
            QAction *wanted = nullptr;
            for (QAction *entry : menu->actions()) {
                shown << (entry->isSeparator() ? 0 : entry->data().toInt());
                if (!entry->isSeparator() && entry->data().toInt() == command)
                    wanted = entry;
            }
            if (wanted) {
                menu->setActiveAction(wanted);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        poll.start();
        const QPoint at(30, list->RowHeight() / 2 + 1);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        EXPECT_TRUE(seen) << "no context menu";
        return shown;
    }

    RecordingFrame m_frame;
};

} // namespace

// Every command of a found document's context menu does what its entry
// says: view and edit open the document through the document operations
// (modes 1 and 2), "go to" sends the main window to its folder and row, the
// card opens in card mode and the properties sheet comes up on the document.
TEST_F(SearchMenusE2E, EachCommandOfAFoundDocumentsContextMenuActsOnThatDocument)
{
    RecordingOperations operations;
    VDlgSearchParent dialog;
    dialog.show();
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц-записка"));
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgSearchParent::SearchButton), Qt::LeftButton);
    VSearchResultList *list = dialog.ResultsList();
    ASSERT_EQ(list->GetItemCount(), 1);
    ASSERT_NE(list->SelectedItem(), nullptr);

    // The entries, their order and the main menu's texts for them.
    const QList<int> expected{32831, 32830, 32786, 0, 32862, 32792};
    EXPECT_EQ(ChooseFromContextMenu(list, 0), expected);
    std::unique_ptr<QMenu> menu(list->BuildContextMenu());
    ASSERT_NE(menu, nullptr);
    for (QAction *entry : menu->actions())
        EXPECT_TRUE(entry->isSeparator() || !entry->text().isEmpty()) << entry->data().toInt();

    ChooseFromContextMenu(list, 32831);
    ChooseFromContextMenu(list, 32830);
    EXPECT_EQ(operations.opened, (QList<QPair<int32_t, int>>{{m_note, 1}, {m_note, 2}}));

    ChooseFromContextMenu(list, 32786);
    ASSERT_EQ(m_frame.locations.size(), 1);
    EXPECT_EQ(m_frame.locations[0].GetHDoc(), m_note);
    EXPECT_EQ(m_frame.locations[0].GetHFolder(), m_folder);
    EXPECT_TRUE(m_frame.locations[0].HasFolder() && m_frame.locations[0].HasDocument());

    ChooseFromContextMenu(list, 32862);
    EXPECT_EQ(operations.cards, (QList<QPair<int32_t, int>>{{m_note, VRegMode::Card}}));

    QString sheetTitle;
    UiTest::WhenModal([&](QWidget *window) {
        sheetTitle = window->windowTitle();
        if (auto *sheet = qobject_cast<VPropertySheet *>(window))
            sheet->Button(VPropertySheet::IdCancel)->click();
        else
            window->close();
    });
    ChooseFromContextMenu(list, 32792);
    EXPECT_TRUE(sheetTitle.contains(QStringLiteral("Кварц-записка"))) << sheetTitle.toStdString();
    // Nothing else was run on the way.
    EXPECT_EQ(operations.opened.size(), 2);
    EXPECT_EQ(m_frame.locations.size(), 1);
}

// The open history lists the documents opened on this client, newest first,
// with the time, the name and the folder; an entry the server does not give
// is dropped from the history. A double click goes to the document and
// closes; "Открыть" opens it for viewing; the columns sort.
TEST_F(SearchMenusE2E, OpenHistoryListsTheOpenedDocumentsAndGoesToTheChosenOne)
{
    RecordingOperations operations;
    VClientSettings &settings = m_globals.Settings();
    const int32_t now = 1760000000;
    settings.RecordOpening(m_supply, now - 3600);
    settings.RecordOpening(m_note, now);
    settings.RecordOpening(m_repair, 0); // not opened: not listed
    settings.RecordOpening(987654, now - 60); // a document the server does not have

    DlgOpenHistory dialog;
    dialog.show();
    CReportCtrl *list = dialog.List();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("История открытий"));
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(settings.LastOpening(987654), 0);
    EXPECT_EQ(settings.LastOpening(m_supply), now - 3600);

    const auto shownRow = [&](int position) { return list->RowAt(position); };
    struct Row
    {
        int32_t hDoc;
        int32_t time;
        QString name;
    };
    const Row rows[] = {{m_note, now, QStringLiteral("Кварц-записка")},
                        {m_supply, now - 3600, QStringLiteral("Кварц-отчёт о поставке")}};
    for (int position = 0; position < 2; ++position) {
        const int row = shownRow(position);
        ASSERT_NE(dialog.RowEntry(row), nullptr);
        EXPECT_EQ(dialog.RowEntry(row)->hDoc, rows[position].hDoc);
        EXPECT_EQ(list->GetItemText(row, 0), FormatDateTime(rows[position].time, true));
        EXPECT_EQ(list->GetItemText(row, 1), rows[position].name);
        EXPECT_EQ(list->GetItemText(row, 2), QStringLiteral("Кварц-проверка"));
    }
    // By name ascending: "записка" before "отчёт"; by date ascending: the
    // older one first.
    list->SortItems(1, true);
    EXPECT_EQ(dialog.RowEntry(shownRow(0))->hDoc, m_note);
    list->SortItems(0, true);
    EXPECT_EQ(dialog.RowEntry(shownRow(0))->hDoc, m_supply);

    // "Открыть" on the focused row (the older one now at the top).
    list->SetFocusedItem(0);
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, DlgOpenHistory::kOpenId), Qt::LeftButton);
    EXPECT_EQ(operations.opened, (QList<QPair<int32_t, int>>{{m_supply, 1}}));
    EXPECT_TRUE(dialog.isVisible());

    // A double click on the second row goes there and closes the window.
    const int y = list->RowHeight() + list->RowHeight() / 2;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, y));
    ASSERT_EQ(m_frame.locations.size(), 1);
    EXPECT_EQ(m_frame.locations[0].GetHDoc(), m_note);
    EXPECT_EQ(m_frame.locations[0].GetHFolder(), m_folder);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Opened again: newest first whatever order was left, and Enter in the
    // list goes to the focused document.
    DlgOpenHistory again;
    again.show();
    ASSERT_EQ(again.List()->GetItemCount(), 2);
    again.List()->setFocus();
    QTest::keyClick(again.List(), Qt::Key_Return);
    ASSERT_EQ(m_frame.locations.size(), 2);
    EXPECT_EQ(m_frame.locations[1].GetHDoc(), m_note);
    EXPECT_FALSE(again.isVisible());
}

TEST_F(SearchMenusE2E, AnEmptyOpenHistoryShowsNoRowsAndOffersOnlyClose)
{
    DlgOpenHistory dialog;
    dialog.show();
    EXPECT_EQ(dialog.List()->GetItemCount(), 0);
    EXPECT_FALSE(FindControl(&dialog, DlgOpenHistory::kGoToId)->isEnabled());
    EXPECT_FALSE(FindControl(&dialog, DlgOpenHistory::kOpenId)->isEnabled());
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, DlgOpenHistory::kCloseId), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(m_frame.locations.isEmpty());
}

// The folder import verb of scripts with the search windows installed as
// the program installs them: its stages show in the import window (the
// third while the documents go in, the bar over the files), the window goes
// when the import ends, and the documents are on the server.
TEST_F(SearchMenusE2E, TheImportVerbShowsItsStagesInTheRegisteredWindowAndFillsTheFolder)
{
    m_globals.Settings().m_SaveExpandedTree = 0;
    m_globals.Settings().m_clientIniPath = LocalPath(QStringLiteral("Client.ini"));
    VSearchUi::Install();
    LookingActions actions;
    VFolderTreeActions::SetInstance(&actions);
    auto tree = std::make_unique<VFolderTreeCtrl>();
    tree->SetOwnerFrame(&m_frame, &m_frame.hub);
    for (const char *file : {"Приход/акт.txt", "Приход/счёт.txt", "Приход/май/накладная.txt"})
        WriteFile(QString::fromUtf8(file), "text");
    const int32_t target = NewFolder(QStringLiteral("Импорт с окном"));

    ScriptedAnswerer user({VMB::IdYes});
    const VScriptLine line(QStringLiteral("IMPORTFOLDER"),
                           {LocalPath(QStringLiteral("Приход")), QStringLiteral("F%1").arg(target),
                            QStringLiteral("Поступления"), QStringLiteral("*.txt"), QString(), QString()});
    EXPECT_EQ(tree->OnPlayScriptCommand(line), 1);
    const QList<LookingActions::Seen> &seen = actions.seen;

    // The import's folder and documents are on the server.
    int32_t made = -1;
    for (const VFolderRecord &folder : SubFolders(target))
        if (folder.GetName() == QStringLiteral("Поступления"))
            made = folder.GetHFolder();
    ASSERT_NE(made, -1);
    EXPECT_EQ(Documents(made).size(), 2);
    ASSERT_EQ(SubFolders(made).size(), 1);
    EXPECT_EQ(Documents(SubFolders(made).at(0).GetHFolder()).size(), 1);
    // The window was there for every document, in the third stage, the bar
    // over the three files and moving on; it is gone now.
    ASSERT_EQ(seen.size(), 3);
    for (int i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].windows, 1);
        EXPECT_EQ(seen[i].stage, 3);
        EXPECT_EQ(seen[i].maximum, 3);
        EXPECT_EQ(seen[i].position, i);
    }
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<VDlgImportProgress *>(window), nullptr);

    tree.reset();
    VFolderTreeActions::SetInstance(nullptr);
    VSearchUi::Uninstall();
}
