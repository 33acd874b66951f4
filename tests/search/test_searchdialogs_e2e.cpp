// The search windows driven as a user drives them, against a real server.

#include "searchfixture.h"

#include "scriptedanswerer.h"
#include "searchresultitems.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgsearchfolder.h"
#include "vdlgsearchpages.h"
#include "vdlgsearchparent.h"
#include "vdatepicker.h"
#include "vfoldertreeservices.h"
#include "vsearchui.h"
#include "vhistorycombobox.h"
#include "vmainframeinterface.h"
#include "vobjectlocation.h"
#include "vsearchresultlist.h"
#include "vwindowmessages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>

namespace {

using Names = QSet<QString>;

// Stands for the main window: records where it is sent to go.
class GotoRecorder : public VMessageTarget
{
public:
    // Messages other than RWM_GOTO_OBJECT fall through the check and are ignored. The location is
    // copied into the list, because the sender's object behind lParam need not outlive the call.
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        if (const auto go = ReadMessage<&RWM_GOTO_OBJECT>(id, wParam, lParam))
            locations.append(*go->lParam);
        return 0;
    }
    QList<VObjectLocation> locations;
};

class SearchDialogsE2E : public SearchE2E
{
protected:
    void SetUp() override
    {
        UiTest::App();
        SearchE2E::SetUp();
    }

    // Qt silently drops a click on a disabled button, so the state is asserted first. A failed
    // assertion leaves only this helper, and the test itself goes on.
    static void Click(QWidget *dialog, int id)
    {
        auto *button = FindControlAs<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Collects the titles from column 1 as a set: the order of rows doesn't matter and equal
    // titles merge into one. Where the number of rows matters, the tests ask GetItemCount()
    // instead.
    static Names Rows(VSearchResultList *list)
    {
        Names names;
        for (int row = 0; row < list->GetItemCount(); ++row)
            names.insert(list->RowItem(row)->GetColumnText(1));
        return names;
    }
    static void ShowTab(VDlgSearchParent &dialog, int tab) { dialog.TabControl()->setCurrentIndex(tab); }

    // Replies to message boxes and keeps their texts. The count grows through the whole test, so a
    // test that expects a new message compares with a count taken just before.
    ScriptedAnswerer m_answers;
};

} // namespace

TEST_F(SearchDialogsE2E, TheSearchWindowFindsByNameAndByWordsAndShowsTheFoundText)
{
    VDlgSearchParent dialog;
    dialog.show();
    ShowTab(dialog, 0);
    // Control 3551 holds the name pattern, which ends up as VSearchQuery::Name. The * at the end
    // lets it match all three sample titles that begin with "Кварц".
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц*"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();
    // The parentheses around the braced list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(Rows(dialog.ResultsList()), (Names{QStringLiteral("Кварц-отчёт о поставке"),
                                                 QStringLiteral("Кварц-отчёт о ремонте"), QStringLiteral("Кварц-записка")}));
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Найдено документов: 3."));

    // The name stays a condition; the words narrow it down.
    ShowTab(dialog, 3);
    UiTest::TypeInto(&dialog, 3548, QStringLiteral("цемента"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    ASSERT_EQ(Rows(dialog.ResultsList()), Names{QStringLiteral("Кварц-отчёт о поставке")});
    const InfoItem *row = dialog.ResultsList()->RowItem(0);
    // The found word stands between < and >>> in the row's note, while the title in the cell
    // checked next stays free of such marks.
    EXPECT_TRUE(row->m_note.contains(QStringLiteral("<цемента>>>"))) << row->m_note.toStdString();
    EXPECT_EQ(dialog.ResultsList()->GetItemText(0, 0), QStringLiteral("Кварц-отчёт о поставке"));
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Найдено документов: 1."));
    // Masked, because the check concerns this one bit and not whatever other flags the query
    // carries.
    EXPECT_EQ(dialog.Query().GetNumber(VSearchQuery::Flags) & VSearchQuery::kFlagFullText, VSearchQuery::kFlagFullText);

    // The words used are offered again.
    auto *words = FindControlAs<VHistoryComboBox>(&dialog, 3548);
    EXPECT_NE(words->findText(QStringLiteral("цемента")), -1);
    dialog.grab().save(UiTest::ScreenshotPath(QStringLiteral("search-dialog-hits")));

    // Emptying the words keeps the full-text flag of the query; only
    // "Очистить" starts a query without it.
    words->setEditText(QString());
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_EQ(dialog.Query().GetNumber(VSearchQuery::Flags) & VSearchQuery::kFlagFullText, VSearchQuery::kFlagFullText);
    Click(&dialog, VDlgSearchParent::ClearButton);
    // Compared without a mask: after clearing, no flag at all may be left.
    EXPECT_EQ(dialog.Query().GetNumber(VSearchQuery::Flags), 0);
}

// The results list holds one selected row: Ctrl and Shift with a click or
// an arrow key select only the row they reach.
TEST_F(SearchDialogsE2E, TheResultsListSelectsOneRowAtATime)
{
    VDlgSearchParent dialog;
    dialog.show();
    ShowTab(dialog, 0);
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц*"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    VSearchResultList *list = dialog.ResultsList();
    ASSERT_EQ(list->GetItemCount(), 3);
    const auto selected = [list] {
        QList<int> rows;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->GetItemState(row) & RCRS_SELECTED)
                rows.append(row);
        }
        return rows;
    };
    // Takes a position on screen and returns the row shown there, which is the index
    // GetItemState() works with. Comparing rows keeps the expectations independent of how the list
    // is sorted. The click goes to the viewport, since a Qt scroll area takes its mouse events
    // there.
    const auto click = [list](int position, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, list->GetCellRect(position, 0).center());
        return list->RowAt(position);
    };
    // Gives the next click a selection to extend. In a list with extended selection, Ctrl on
    // position 2 would leave two rows selected, and Shift back to position 0 would select all
    // three.
    click(0, {});
    const int third = click(2, Qt::ControlModifier);
    EXPECT_EQ(selected(), QList<int>{third});
    const int first = click(0, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QList<int>{first});
    // The last click left the current row at position 0, so one step down reaches position 1, and
    // the row at 0 has to lose its selection.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QList<int>{list->RowAt(1)});
}

TEST_F(SearchDialogsE2E, WordsToFindDisableTheOtherPagesUntilEmptiedOrCleared)
{
    VDlgSearchParent dialog;
    dialog.show();
    const auto enabled = [&](int id) { return FindControl(&dialog, id)->isEnabled(); };
    // Controls that are disabled while there are words to find. 3562, the maximum number of
    // documents, is checked apart because it stays usable together with the words.
    const int others[] = {3551, 3179, 3553, 3549, 3589, 3597};
    ShowTab(dialog, 3);
    UiTest::TypeInto(&dialog, 3548, QStringLiteral("цемент"));
    for (const int id : others)
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(3548));
    EXPECT_TRUE(enabled(3562));

    // Emptying the text is enough: the other controls come back at once, without a search or a
    // click on the clear button.
    FindControlAs<VHistoryComboBox>(&dialog, 3548)->setEditText(QString());
    for (const int id : others)
        EXPECT_TRUE(enabled(id)) << id;

    // Disables the controls once more, so that the clear button has something to undo and is
    // tested apart from emptying the field.
    UiTest::TypeInto(&dialog, 3548, QStringLiteral("кровли"));
    EXPECT_FALSE(enabled(3551));
    Click(&dialog, VDlgSearchParent::ClearButton);
    for (const int id : others)
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_TRUE(FindControlAs<VHistoryComboBox>(&dialog, 3548)->currentText().isEmpty());
    EXPECT_TRUE(dialog.Query().IsEmpty());
}

TEST_F(SearchDialogsE2E, EachSearchEndsThePreviousResultSetFirstAndAnEmptyQuerySendsNothing)
{
    VDlgSearchParent dialog;
    dialog.show();
    ShowTab(dialog, 0);
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц-отчёт*"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    const int32_t first = dialog.Search().Handle();
    ASSERT_NE(first, -1);
    Click(&dialog, VDlgSearchParent::SearchButton);
    const int32_t second = dialog.Search().Handle();
    ASSERT_NE(second, -1);
    VDocumentRecordArray records;
    QStringList fragments;
    VRequestStatus status;
    // Asks the server directly by handle. The same query run twice gave two result sets, and the
    // refusal shows that the first one was really closed on the server and not just forgotten by
    // the window.
    EXPECT_FALSE(Session().GetSearchResults(first, 0, 1, records, fragments, status));
    EXPECT_TRUE(Session().GetSearchResults(second, 0, 1, records, fragments, status));

    // Nothing asked for: the open set is ended, the list emptied, and the
    // server gets no search.
    Click(&dialog, VDlgSearchParent::ClearButton);
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Вы не указали {4}условий{n} поиска!"));
    // -1 stands for no open result set. The refusal of the second handle below confirms that the
    // set is gone on the server too, although no new search replaced it.
    EXPECT_EQ(dialog.Search().Handle(), -1);
    EXPECT_EQ(dialog.ResultsList()->GetItemCount(), 0);
    EXPECT_FALSE(Session().GetSearchResults(second, 0, 1, records, fragments, status));

    // Nothing found: said so under "Поиск"; the last count stays shown.
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц-нет такого*"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_EQ(m_answers.LastText(),
              QStringLiteral("Не найдено документов, удовлетворяющих запросу. Расширьте область поиска."));
    EXPECT_EQ(m_answers.Questions().last().caption, QStringLiteral("Поиск"));
    EXPECT_EQ(dialog.ResultsList()->GetItemCount(), 0);
    // The 2 comes from the "Кварц-отчёт*" searches above. It still stands after the refused query
    // and the search without hits, although the list itself is empty by now.
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Найдено документов: 2."));
}

// Braces of a document's own text stay text under the found row: only the
// server's marks of the found words become signs, whatever the text holds.
// "Сохранить" is offered only while there are found documents to save.
TEST_F(SearchDialogsE2E, TheTextsOwnBracesStayTextAndOnlyFoundDocumentsCanBeSaved)
{
    // {b}, {n} and {10} have the same brace form as the marks around "условий" in the refusal
    // message below, and {гвозди} is a plain word in braces. If the text were read as markup
    // anywhere on its way to the row, the note would differ from what was stored.
    NewDocument(m_folder, QStringLiteral("Кварц-скобки"),
                QStringLiteral("Поставка {b}скобки{n} и {10} шурупы {гвозди}").toUtf8());
    // The save button depends on a picker being set, even one that never chooses a folder. This
    // one is never meant to be asked, as the test looks only at whether the button is enabled.
    SetSearchFolderPicker([](int32_t &, QWidget *) { return false; });
    VDlgSearchParent dialog;
    dialog.show();
    ShowTab(dialog, 3);
    UiTest::TypeInto(&dialog, 3548, QStringLiteral("шурупы"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    ASSERT_EQ(Rows(dialog.ResultsList()), Names{QStringLiteral("Кварц-скобки")}) << m_answers.LastText().toStdString();
    // Compared as a whole rather than with contains(): the searched word gains its marks, and
    // every other character, braces included, has to come through unchanged.
    EXPECT_EQ(dialog.ResultsList()->RowItem(0)->m_note,
              QStringLiteral("Поставка {b}скобки{n} и {10} <шурупы>>> {гвозди}"));
    EXPECT_TRUE(FindControl(&dialog, VDlgSearchParent::SaveButton)->isEnabled());

    // A query refused as empty leaves nothing to save.
    Click(&dialog, VDlgSearchParent::ClearButton);
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Вы не указали {4}условий{n} поиска!"));
    EXPECT_FALSE(FindControl(&dialog, VDlgSearchParent::SaveButton)->isEnabled());
    // Nor does a search that finds nothing.
    ShowTab(dialog, 0);
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц-нет такого*"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_FALSE(FindControl(&dialog, VDlgSearchParent::SaveButton)->isEnabled());
    // The picker is shared by all search windows of the process, so it is removed for the tests
    // that follow.
    SetSearchFolderPicker(nullptr);
}

TEST_F(SearchDialogsE2E, AMalformedFullTextQueryComesBackAsTheServersMessage)
{
    VDlgSearchParent dialog;
    dialog.show();
    ShowTab(dialog, 3);
    // Three ways to be malformed: a wildcard mixed with an excluded word, a sign without a word,
    // and an exclusion with nothing to look for.
    for (const char *words : {"цем* -ремонта", "+", "-цемент"}) {
        SCOPED_TRACE(words);
        // Taken anew in each round, so that every query has to produce exactly one message of its
        // own.
        const int asked = m_answers.Count();
        UiTest::TypeInto(&dialog, 3548, QString::fromUtf8(words));
        Click(&dialog, VDlgSearchParent::SearchButton);
        ASSERT_EQ(m_answers.Count(), asked + 1);
        EXPECT_EQ(m_answers.Questions().last().caption, QStringLiteral("Поиск"));
        EXPECT_FALSE(m_answers.LastText().isEmpty());
        EXPECT_EQ(dialog.ResultsList()->GetItemCount(), 0);
        EXPECT_EQ(dialog.Search().Handle(), -1);
    }
    // Only the first query's message is checked word for word; for the other two it is enough that
    // some text was shown.
    EXPECT_EQ(m_answers.Questions().first().text,
              QStringLiteral("Нельзя использовать одновременно поисковые символы ?* и +-."));
    // The same window searches on.
    UiTest::TypeInto(&dialog, 3548, QStringLiteral("кровли"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_EQ(Rows(dialog.ResultsList()), Names{QStringLiteral("Кварц-отчёт о ремонте")});
}

TEST_F(SearchDialogsE2E, SavingHitsLinksThemIntoTheChosenFolderAndAsksOnlyForAFolderWithDocuments)
{
    {
        // Without a folder picker there is nothing to save into.
        VDlgSearchParent dialog;
        dialog.show();
        UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц*"));
        Click(&dialog, VDlgSearchParent::SearchButton);
        // The search did find documents, so the missing picker is the reason why the button is
        // disabled.
        EXPECT_FALSE(FindControl(&dialog, VDlgSearchParent::SaveButton)->isEnabled());
    }
    const int32_t target = NewFolder(QStringLiteral("Кварц-подборка"));
    int picks = 0;
    // Returning true means that a folder was chosen, and its handle is passed back through the
    // reference. The lambda refers to locals of this test, so it has to be removed before they go
    // out of scope.
    SetSearchFolderPicker([&](int32_t &folder, QWidget *) {
        ++picks;
        folder = target;
        return true;
    });
    VDlgSearchParent dialog;
    dialog.show();
    ShowTab(dialog, 0);
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц-отчёт*"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    const int asked = m_answers.Count();
    Click(&dialog, VDlgSearchParent::SaveButton);
    EXPECT_EQ(picks, 1);
    // The target was still empty, so saving went through without a question.
    EXPECT_EQ(m_answers.Count(), asked);
    EXPECT_EQ(TitlesOf(Documents(target)),
              (Names{QStringLiteral("Кварц-отчёт о поставке"), QStringLiteral("Кварц-отчёт о ремонте")}));

    // Now the folder holds documents: asked first; Cancel leaves it alone.
    dialog.showNormal();
    // Searches for a document that is not in the folder yet. If it were saved despite the refusal,
    // the count would rise from 2 to 3.
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц-записка"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    Click(&dialog, VDlgSearchParent::SaveButton);
    ASSERT_EQ(m_answers.Count(), asked + 1);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Папка \"Кварц-подборка\" содержит документы. Продолжить?"));
    EXPECT_EQ(m_answers.Questions().last().caption, QStringLiteral("Сохранение результатов поиска"));
    // No answer has been scripted so far, and the default reply counts as Cancel, so the two
    // earlier links are all there is.
    EXPECT_EQ(Documents(target).size(), 2);
    m_answers.Answer(VMB::IdOk);
    Click(&dialog, VDlgSearchParent::SaveButton);
    // The two reports from before plus the note: saving adds to the folder and doesn't replace
    // what it holds.
    EXPECT_EQ(Documents(target).size(), 3);
    SetSearchFolderPicker(nullptr);
}

TEST_F(SearchDialogsE2E, EnterOnAFoundDocumentGoesToItInsteadOfSearchingAgain)
{
    GotoRecorder frame;
    // The context keeps a pointer to this local recorder, so it is reset at the end of the test.
    // Being declared before the dialog, the recorder also outlives it.
    Context().SetMainWindow(nullptr, &frame);
    VDlgSearchParent dialog;
    dialog.show();
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц-записка"));
    Click(&dialog, VDlgSearchParent::SearchButton);
    ASSERT_EQ(dialog.ResultsList()->GetItemCount(), 1);
    // Every new search opens another result set, so an unchanged handle after Enter shows that no
    // second search ran.
    const int32_t handle = dialog.Search().Handle();
    // The key has to arrive at the list itself; left to the dialog, Enter could start a search.
    dialog.ResultsList()->setFocus();
    QTest::keyClick(dialog.ResultsList(), Qt::Key_Return);
    ASSERT_EQ(frame.locations.size(), 1);
    EXPECT_EQ(frame.locations[0].GetHDoc(), m_note);
    EXPECT_EQ(frame.locations[0].GetHFolder(), m_folder);
    EXPECT_TRUE(frame.locations[0].HasFolder() && frame.locations[0].HasDocument());
    EXPECT_EQ(dialog.Search().Handle(), handle);
    Context().SetMainWindow(nullptr, nullptr);
}

TEST_F(SearchDialogsE2E, FolderSearchSharesItsMaximumWithTheDocumentSearchAndHandsBackTheChoice)
{
    for (const char *name : {"Кварц-папка первая", "Кварц-папка вторая", "Кварц-папка третья"})
        ASSERT_GT(NewFolder(QString::fromUtf8(name)), 0);
    int32_t chosen = -1;
    // The dialog writes its choice through this pointer, so the variable is declared first and
    // outlives it.
    DlgSearchFolder dialog(nullptr, &chosen);
    dialog.show();
    // Typed in lower case and without a *, the text still matches all three folder names.
    UiTest::TypeInto(&dialog, DlgSearchFolder::SearchText, QStringLiteral("кварц-папка"));
    FindControlAs<QLineEdit>(&dialog, DlgSearchFolder::Maximum)->setText(QStringLiteral("2"));
    Click(&dialog, DlgSearchFolder::SearchButton);
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();
    VSearchResultList *list = dialog.ResultsList();
    // The maximum of 2 cuts the list, while the total still reports all 3 matches.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, DlgSearchFolder::FoundTotal)->text(), QStringLiteral("3"));
    // Even a search too quick to measure shows at least 1 and never 0.
    EXPECT_GE(FindControlAs<QLineEdit>(&dialog, DlgSearchFolder::Duration)->text().toInt(), 1);
    EXPECT_EQ(list->RowItem(0)->GetColumnText(237), QStringLiteral("Архив"));
    EXPECT_EQ(list->RowItem(0)->GetColumnText(260), QStringLiteral("Архив"));
    EXPECT_EQ(VClientSettings::Instance()->m_SearchMaxCount, 2);
    {
        // The window reads the shared maximum while it is being built, so it needn't be shown for
        // this check.
        VDlgSearchParent search;
        EXPECT_EQ(FindControlAs<QLineEdit>(&search, 3562)->text(), QStringLiteral("2"));
    }

    // Nothing matches: said so, the list stays as it was.
    UiTest::TypeInto(&dialog, DlgSearchFolder::SearchText, QStringLiteral("кварц-нет такой"));
    Click(&dialog, DlgSearchFolder::SearchButton);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Папок, отвечающих запросу, не обнаружено."));
    // Unlike the document search, which empties its list when nothing is found, this window keeps
    // the earlier rows, and the next step can still choose one of them.
    EXPECT_EQ(list->GetItemCount(), 2);

    const auto *first = static_cast<SearchFolderListItem *>(list->RowItem(0));
    // The handle is noted before Enter closes the dialog. What is handed back is the folder's
    // handle and not a row number.
    const int32_t expected = first->Handle();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A double click on a row chooses it too.
    int32_t clicked = -1;
    DlgSearchFolder again(nullptr, &clicked);
    again.show();
    // The cell rectangles used below depend on the finished layout, so the window is first given
    // time to appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    UiTest::TypeInto(&again, DlgSearchFolder::SearchText, QStringLiteral("кварц-папка"));
    Click(&again, DlgSearchFolder::SearchButton);
    VSearchResultList *results = again.ResultsList();
    // Again 2 of the 3 folders, although no maximum was typed here: the window took over the one
    // stored by the first dialog.
    ASSERT_EQ(results->GetItemCount(), 2);
    // The second position is used so that a dialog which simply returned its first row would fail.
    const int32_t second = static_cast<SearchFolderListItem *>(results->RowItem(results->RowAt(1)))->Handle();
    const QPoint cell = results->GetCellRect(1, 0).center();
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(clicked, second);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_FALSE(again.isVisible());

    // A top-level folder has no parent: its parent columns stay empty and
    // nobody is told that a folder was not found.
    DlgSearchFolder top(nullptr, &clicked);
    top.show();
    UiTest::TypeInto(&top, DlgSearchFolder::SearchText, QStringLiteral("архив"));
    const int asked = m_answers.Count();
    Click(&top, DlgSearchFolder::SearchButton);
    VSearchResultList *tops = top.ResultsList();
    ASSERT_GE(tops->GetItemCount(), 1);
    EXPECT_EQ(tops->RowItem(0)->GetColumnText(1), QStringLiteral("Архив"));
    EXPECT_EQ(tops->RowItem(0)->GetColumnText(237), QString());
    EXPECT_EQ(tops->RowItem(0)->GetColumnText(260), QString());
    // Painting the list makes it ask for its cell texts, so a message raised while drawing would
    // be counted by the check below.
    tops->grab();
    EXPECT_EQ(m_answers.Count(), asked) << m_answers.LastText().toStdString();
    top.reject();
}

TEST_F(SearchDialogsE2E, TheFolderTreesFolderSearchOpensTheFolderSearchDialog)
{
    ASSERT_GT(NewFolder(QStringLiteral("Кварц-папка единственная")), 0);
    VSearchUi::Install();
    UiTest::WhenModal([](QWidget *window) {
        auto *dialog = qobject_cast<DlgSearchFolder *>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Поиск папок"));
        UiTest::TypeInto(dialog, DlgSearchFolder::SearchText, QStringLiteral("кварц-папка"));
        QTest::mouseClick(FindControlAs<QPushButton>(dialog, DlgSearchFolder::SearchButton), Qt::LeftButton);
        dialog->ResultsList()->setFocus();
        // A single folder matches, so Enter on the list can pick no other.
        QTest::keyClick(dialog->ResultsList(), Qt::Key_Return);
    });
    int32_t found = -1;
    // Goes through the interface the folder tree uses instead of building the dialog, so the test
    // also covers the link between the two.
    EXPECT_TRUE(VFolderTreeActions::Instance()->SearchFolder(found, nullptr));
    VSearchUi::Uninstall();
    VFolderRecord record;
    VRequestStatus status;
    // The handle is looked up on the server by itself, so the name shows that it belongs to the
    // folder made above.
    ASSERT_TRUE(Session().GetFolder(found, record, status));
    EXPECT_EQ(record.GetName(), QStringLiteral("Кварц-папка единственная"));
}

TEST_F(SearchDialogsE2E, AnImpossibleDateIsReportedAndKeepsTheFieldAnUncheckedOneEmptiesIt)
{
    VDlgSearchParent dialog;
    dialog.show();
    UiTest::TypeInto(&dialog, 3551, QStringLiteral("Кварц*"));
    auto *from = FindControlAs<VDatePicker>(&dialog, 3579);
    ASSERT_NE(from, nullptr);
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    // A lower bound of yesterday still admits the sample documents, so all three stay in the list
    // while the query does carry a date.
    from->SetDateTime(yesterday);
    from->Check()->setChecked(true);
    Click(&dialog, VDlgSearchParent::SearchButton);
    const VServerTime stored = dialog.Query().GetDate(VSearchQuery::CreatedFrom);
    // A default VServerTime stands for no date, so without this check the later comparison with
    // stored could hold for two empty values.
    ASSERT_NE(stored, VServerTime());
    EXPECT_EQ(dialog.ResultsList()->GetItemCount(), 3);

    // A year past what the server keeps: said so, the earlier date stays.
    from->SetDateTime(QDateTime(QDate(2040, 1, 1), QTime(12, 0)));
    Click(&dialog, VDlgSearchParent::SearchButton);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Неверная дата или время!"));
    EXPECT_EQ(dialog.Query().GetDate(VSearchQuery::CreatedFrom), stored);
    EXPECT_EQ(from->DateTime().date().year(), QDate::currentDate().year());

    // Unchecked, the range no longer narrows the search.
    from->Check()->setChecked(false);
    Click(&dialog, VDlgSearchParent::SearchButton);
    // The picker still has a date, but with its box unchecked the query gets the empty value.
    EXPECT_EQ(dialog.Query().GetDate(VSearchQuery::CreatedFrom), VServerTime());
    EXPECT_EQ(dialog.ResultsList()->GetItemCount(), 3);
}

TEST_F(SearchDialogsE2E, SeveralSearchWindowsKeepTheirOwnQueriesAndResultSets)
{
    VDlgSearchParent first;
    VDlgSearchParent second;
    first.show();
    second.show();
    // Both texts are typed before either search starts. Had the windows shared one query, the
    // second text would have replaced the first.
    UiTest::TypeInto(&first, 3551, QStringLiteral("Кварц-отчёт*"));
    UiTest::TypeInto(&second, 3551, QStringLiteral("Кварц-записка"));
    Click(&first, VDlgSearchParent::SearchButton);
    Click(&second, VDlgSearchParent::SearchButton);
    EXPECT_EQ(first.ResultsList()->GetItemCount(), 2);
    EXPECT_EQ(second.ResultsList()->GetItemCount(), 1);
    EXPECT_EQ(first.Query().GetText(VSearchQuery::Name), QStringLiteral("Кварц-отчёт*"));
    EXPECT_EQ(second.Query().GetText(VSearchQuery::Name), QStringLiteral("Кварц-записка"));
    ASSERT_NE(first.Search().Handle(), second.Search().Handle());
    VDocumentRecordArray records;
    QStringList fragments;
    VRequestStatus status;
    // Both sets answer at the same time. A search ends the previous set of its own window and
    // leaves the other window's alone.
    EXPECT_TRUE(Session().GetSearchResults(first.Search().Handle(), 0, 1, records, fragments, status));
    EXPECT_TRUE(Session().GetSearchResults(second.Search().Handle(), 0, 0, records, fragments, status));
}

// A text used again in another letter case is searched as typed and takes
// the top of the history in place of the entry it equals.
TEST_F(SearchDialogsE2E, AHistoryTextTypedInAnotherCaseIsSearchedAsTypedAndReplacesItsEntry)
{
    VDlgSearchParent dialog;
    dialog.show();
    ShowTab(dialog, 0);
    auto *name = FindControlAs<VHistoryComboBox>(&dialog, 3551);
    ASSERT_NE(name, nullptr);
    // The third text equals the first except for the case of its first letter.
    for (const char *typed : {"Кварц-отчёт*", "Кварц-записка", "кварц-отчёт*"}) {
        SCOPED_TRACE(typed);
        UiTest::TypeInto(&dialog, 3551, QString::fromUtf8(typed));
        // Enter in the edit field starts the search, so the query checked next holds what was just
        // typed.
        QTest::keyClick(name->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(dialog.Query().GetText(VSearchQuery::Name), QString::fromUtf8(typed));
        EXPECT_EQ(name->itemText(0), QString::fromUtf8(typed));
    }
    QStringList entries;
    for (int i = 0; i < name->count(); ++i)
        entries.append(name->itemText(i));
    // After two searches the history is "Кварц-записка", "Кварц-отчёт*". The third takes the place
    // of the entry it equals and moves to the top, which leaves two entries and not three.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("кварц-отчёт*"), QStringLiteral("Кварц-записка")}));
    EXPECT_EQ(dialog.ResultsList()->GetItemCount(), 2);

    // The folder search keeps its history the same way.
    int32_t chosen = -1;
    DlgSearchFolder folders(nullptr, &chosen);
    folders.show();
    auto *text = FindControlAs<VHistoryComboBox>(&folders, DlgSearchFolder::SearchText);
    for (const char *typed : {"Кварц-папка", "кварц-папка"}) {
        UiTest::TypeInto(&folders, DlgSearchFolder::SearchText, QString::fromUtf8(typed));
        Click(&folders, DlgSearchFolder::SearchButton);
    }
    EXPECT_EQ(text->itemText(0), QStringLiteral("кварц-папка"));
    // MatchFixedString alone ignores case, so the lower-case entry would count as a match.
    // MatchCaseSensitive makes the check see that the old spelling is gone.
    EXPECT_EQ(text->findText(QStringLiteral("Кварц-папка"), Qt::MatchFixedString | Qt::MatchCaseSensitive), -1);
    folders.reject();
}

// "Отображать не более:" is one setting in both windows: a number typed in
// one is the other's, also when the window was closed without a search and
// in a search window that was open already.
TEST_F(SearchDialogsE2E, TheMaximumToShowIsOneSettingOfBothWindowsAlsoWhenClosedWithoutSearching)
{
    // A start value different from both 7 and 9, so that each later change can be told from a
    // number left over.
    VClientSettings::Instance()->m_SearchMaxCount = 50;
    VDlgSearchParent search;
    search.show();
    // Visits the page with the maximum while the setting is still 50 and leaves it again, so the
    // page has already been shown with the old number when the other window changes it.
    ShowTab(search, 5);
    ShowTab(search, 0);
    {
        int32_t chosen = -1;
        DlgSearchFolder folders(nullptr, &chosen);
        folders.show();
        UiTest::TypeInto(&folders, DlgSearchFolder::Maximum, QStringLiteral("7"));
        // Escape leaves the dialog without a search, and the 7 typed before has to be stored all
        // the same.
        QTest::keyClick(&folders, Qt::Key_Escape);
        EXPECT_FALSE(folders.isVisible());
    }
    ShowTab(search, 5);
    EXPECT_EQ(FindControlAs<QLineEdit>(&search, 3562)->text(), QStringLiteral("7"));
    ShowTab(search, 0);
    UiTest::TypeInto(&search, 3551, QStringLiteral("Кварц*"));
    Click(&search, VDlgSearchParent::SearchButton);
    // The search starts from the name page, so the number must reach the query without the
    // maximum's page being in front.
    EXPECT_EQ(search.Query().GetNumber(VSearchQuery::MaxDocuments), 7);

    ShowTab(search, 5);
    UiTest::TypeInto(&search, 3562, QStringLiteral("9"));
    search.close();
    int32_t chosen = -1;
    DlgSearchFolder folders(nullptr, &chosen);
    // The constructor already fills in the number, so the 9 was stored by closing the search
    // window.
    EXPECT_EQ(FindControlAs<QLineEdit>(&folders, DlgSearchFolder::Maximum)->text(), QStringLiteral("9"));
    EXPECT_EQ(VClientSettings::Instance()->m_SearchMaxCount, 9);
}
