/*
 * Checks the dialog of cached files, CacheFilesDlg, against a test server and a cache kept in the
 * fixture's folders. SetUp logs in and hands the session to the client context, through which the
 * code under test reaches the server, while a second connection of the same user creates and takes
 * documents. Tests put files into the cache, open the dialog and call Settle on the shared clock
 * before they read rows, since the list is filled with that clock. TearDown ends the session while
 * the server object still exists.
 */
#include "adminsupport.h"
#include "cachefixture.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vaskuser.h"

#include "vactivityitems.h"
#include "vadminlistctrl.h"
#include "vcachefilesdlg.h"
#include "vclientmessages.h"
#include "vframeservices.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vfolderrecords.h"
#include "vurl.h"
#include "vusergroupcache.h"
#include "vuseritems.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QMenu>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

class CacheFilesE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        ClearUserGroupCaches();
        auto me = m_server.Login(kTcp, QStringLiteral("admin"));
        ASSERT_TRUE(me->status.Succeeded());
        // Asked for while the client still holds its session, which is released two lines further
        // on.
        m_folder = PersonalFolder(*me);
        m_globals.Context().SetUserId(me->userId);
        // Ownership moves to the context, and TearDown ends it with DeleteServerSession. After
        // this the client kept in m_me has no session of its own, so tests go through Session().
        m_globals.Context().SetServerSession(VAdoptOwned(me->session.release()));
        m_me = std::move(me);
        // A separate connection is needed because the first one has given its session away. Both
        // belong to the same user, so what this one takes counts as held by the user of the
        // dialog.
        m_maker = m_server.Login(kTcp, QStringLiteral("admin"));
        m_cache = m_folders.Open();
        ASSERT_TRUE(m_cache->InitCache());
    }
    void TearDown() override
    {
        // Done here and not left to the destructors, so that the session ends before any member of
        // the fixture is destroyed.
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
    }
    // Dereferences without a check, so it may be used only between a successful SetUp and
    // TearDown.
    VServerSession &Session() { return *m_globals.Context().ServerSession(); }
    // A document of the archive with its file in the cache.
    VDocumentRecord Cached(TestClient &owner, const QString &name, uint32_t crc = 0)
    {
        const int32_t doc = NewDocumentWithFile(owner, PersonalFolder(owner), name, "текст");
        VDocumentRecord record;
        // The record is read through the main session even when another user owns the document, so
        // it is what the dialog's user gets from the server.
        EXPECT_TRUE(Session().GetDocumentInfo(doc, 0, record, m_status)) << m_status.GetText().toStdString();
        const QString relative = QStringLiteral("%1.txt").arg(doc);
        m_folders.PutFile(relative, "текст");
        // Only the cached copy gets the given checksum. The returned record stays as the server
        // sent it, and its id and edition form the key for a later Lookup.
        VDocumentRecord stored = record;
        stored.SetCrc(crc);
        EXPECT_TRUE(m_cache->AddFile({doc, record.GetEdition()}, QString(), relative, 0, stored, m_status))
            << m_status.GetText().toStdString();
        return record;
    }
    // Rows are found by their shown name because their position depends on the list's order. The
    // comparison is exact, and -1 means no such row, which callers check before using the index.
    int RowNamed(VAdminListCtrl *list, const QString &name)
    {
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (list->RowItem(row)->m_name == name)
                return row;
        return -1;
    }

    // Members are destroyed in reverse order, so the clients and the cache go before the folders
    // and the server they depend on.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    CacheFolders m_folders;
    std::unique_ptr<LocalFileManager> m_cache;
    std::unique_ptr<TestClient> m_me;
    // The administrator's second connection, which makes his documents.
    std::unique_ptr<TestClient> m_maker;
    int32_t m_folder = -1;
    VRequestStatus m_status;
    SettlingListClock m_clock;
};

TEST_F(CacheFilesE2E, RowsShowWhoHoldsTheDocumentAndOnlyFreeFilesInTheCacheGo)
{
    auto ivanov = m_server.Login(kTcp, QStringLiteral("ivanov"));
    const VDocumentRecord mine = Cached(*m_maker, QStringLiteral("мой черновик"), 255);
    const VDocumentRecord his = Cached(*ivanov, QStringLiteral("его черновик"));
    // Each document is taken over its creator's connection. The first is then held by the dialog's
    // own user and gets the bold row, the second is held by somebody else and gets the grey one.
    for (const auto &[record, who] : {std::pair{mine, m_maker.get()}, std::pair{his, ivanov.get()}}) {
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(record.GetHDoc(), 0));
        ASSERT_TRUE(who->session->TakeDocument(take, who->status)) << who->status.GetText().toStdString();
    }
    // A file the server does not know is named by its path.
    m_folders.PutFile(QStringLiteral("lost.txt"), "x");
    // No document with this id was made on the server, so the row's query fails. The row stays in
    // the list all the same and falls back to the relative path.
    ASSERT_TRUE(m_cache->AddFile({999999, 1}, QString(), QStringLiteral("lost.txt"), 0,
                                 CacheFolders::Record(999999, 1), m_status));

    CacheFilesDlg dialog(m_cache.get(), nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    VAdminListCtrl *list = dialog.List();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->Columns().size(), 32);
    // The text gives the first row of the last hundred begun: with 3 rows that is row 0, shown as
    // 1.
    EXPECT_EQ(dialog.Progress()->text(), QStringLiteral("1 из 3"));

    // The list shows the name with a capital first letter, although the document was created with
    // a small one.
    const int myRow = RowNamed(list, QStringLiteral("Мой черновик"));
    const int hisRow = RowNamed(list, QStringLiteral("Его черновик"));
    const int lostRow = RowNamed(list, QStringLiteral("lost.txt"));
    ASSERT_GE(myRow, 0);
    ASSERT_GE(hisRow, 0);
    ASSERT_GE(lostRow, 0);
    auto *myItem = static_cast<CacheFilesListItem *>(list->RowItem(myRow));
    auto *hisItem = static_cast<CacheFilesListItem *>(list->RowItem(hisRow));
    EXPECT_EQ(myItem->m_bold, 1);
    EXPECT_EQ(hisItem->m_grey, 1);
    EXPECT_TRUE(static_cast<CacheFilesListItem *>(list->RowItem(lostRow))->QueryFailed());
    // The checksum 255 given to Cached comes back in hexadecimal as 0xFF.
    EXPECT_EQ(myItem->GetColumnText(253), QStringLiteral("0xFF"));
    EXPECT_EQ(myItem->GetColumnText(249), QString::number(mine.GetEdition()));
    EXPECT_EQ(myItem->GetColumnText(248), QStringLiteral("%1.txt").arg(mine.GetHDoc()));
    // Only the ending is compared, since the test does not fix the number of minutes.
    EXPECT_TRUE(myItem->GetColumnText(254).endsWith(QStringLiteral(" минут")));

    // One's own held document stays without a question; another's goes
    // after one.
    YesAnswers answers;
    EXPECT_TRUE(myItem->GetDeleteQuestion().isEmpty());
    // An empty question goes together with a refusal: Delete returns 0 and the cache entry
    // remains. For the other row it returns 1 and the entry is gone.
    EXPECT_EQ(myItem->Delete(), 0);
    EXPECT_TRUE(m_cache->Lookup({mine.GetHDoc(), mine.GetEdition()}));
    EXPECT_EQ(hisItem->GetDeleteQuestion(), QStringLiteral("Удалить документ {b}Его черновик{n} из кеша ?"));
    EXPECT_EQ(hisItem->Delete(), 1);
    EXPECT_FALSE(m_cache->Lookup({his.GetHDoc(), his.GetEdition()}));
    dialog.reject();
}

TEST_F(CacheFilesE2E, TheProgressStopsAtTheLastHundredAndAnEmptyCacheShowsNothing)
{
    {
        // The inner block destroys this first dialog before any file is added, so the second one
        // starts from the filled cache.
        CacheFilesDlg dialog(m_cache.get(), nullptr, &m_clock);
        dialog.show();
        m_clock.Settle();
        EXPECT_EQ(dialog.List()->GetItemCount(), 0);
        EXPECT_TRUE(dialog.Progress()->text().isEmpty());
        dialog.reject();
    }
    for (int i = 0; i < 150; ++i) {
        const QString relative = QStringLiteral("n%1.txt").arg(i);
        m_folders.PutFile(relative, "x");
        ASSERT_TRUE(m_cache->AddFile({900000 + i, 1}, QString(), relative, 0, CacheFolders::Record(900000 + i, 1),
                                     m_status));
    }
    CacheFilesDlg dialog(m_cache.get(), nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    EXPECT_EQ(dialog.List()->GetItemCount(), 150);
    // Rows 0 and 100 begin a hundred, and the next would be row 200. With 150 rows the text
    // therefore stays at 100 + 1 = 101.
    EXPECT_EQ(dialog.Progress()->text(), QStringLiteral("101 из 150"));
    dialog.reject();
}

// A file deleted by hand loses its row and only its row: the rows after it
// in the cache's order are all there.
TEST_F(CacheFilesE2E, AFileDeletedByHandLeavesOutItsRowOnly)
{
    // Keeps the path that PutFile returned for each document id, because which file is to be
    // removed is known only after the cache has been asked for its order.
    QHash<int32_t, QString> paths;
    for (int i = 0; i < 4; ++i) {
        const QString relative = QStringLiteral("f%1.txt").arg(i);
        paths.insert(910000 + i, m_folders.PutFile(relative, "x"));
        ASSERT_TRUE(m_cache->AddFile({910000 + i, 1}, QString(), relative, 0, CacheFolders::Record(910000 + i, 1),
                                     m_status));
    }
    QList<VCacheKey> keys;
    m_cache->GetAllKeys(keys);
    ASSERT_EQ(keys.size(), 4);
    // The first of the cache's order goes, so every other row comes after it.
    ASSERT_TRUE(QFile::remove(paths.value(keys.first().hDoc)));
    QStringList expected;
    // The name follows from the id: 910002 - 910000 = 2 gives f2.txt. The server has no such
    // documents, so the rows carry these paths as names.
    for (const VCacheKey &key : keys.mid(1))
        expected.append(QStringLiteral("f%1.txt").arg(key.hDoc - 910000));
    expected.sort();

    CacheFilesDlg dialog(m_cache.get(), nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    QStringList shown;
    for (int row = 0; row < dialog.List()->GetItemCount(); ++row)
        shown.append(dialog.List()->RowItem(row)->m_name);
    // Both lists are sorted because the test is about which rows exist, not about the order the
    // dialog shows them in.
    shown.sort();
    EXPECT_EQ(shown, expected);
    // After the dialog has read the cache, the key of the removed file is not found there either,
    // so more than the row is lost.
    EXPECT_FALSE(m_cache->Lookup(keys.first()));
    dialog.reject();
}

// The document operations of the rows, recorded.
class OpeningActions : public VDocumentRowActions
{
public:
    // Registers itself as the handler of the row operations for as long as it lives. The
    // destructor sets null and does not restore an earlier handler, so two of these must not
    // overlap.
    OpeningActions() { SetInstance(this); }
    ~OpeningActions() override { SetInstance(nullptr); }
    QString CellText(int32_t, DocumentListInfoItem &) override { return QString(); }
    int Release(VDocumentRecord &) override { return 0; }
    int EndEdit(VDocumentRecord &) override { return 0; }
    int ShowProperties(VDocumentRecord &) override { return 0; }
    int OpenDocument(VDocumentRecord &record, int access, int current, int callerFlag) override
    {
        // One entry per call, in the order document id, access, current, callerFlag. The
        // operations above record nothing and return 0.
        opened.append({record.GetHDoc(), access, current, callerFlag});
        return 1;
    }
    QList<QList<int>> opened;
};

TEST_F(CacheFilesE2E, ARowOpensItsDocumentOrShowsItInItsArchiveFolder)
{
    const VDocumentRecord plan = Cached(*m_maker, QStringLiteral("план"));
    GotoRecorder mainWindow;
    // The context keeps a pointer to a local object, so the test resets it at its end, before the
    // recorder goes out of scope.
    m_globals.Context().SetMainWindow(nullptr, &mainWindow);
    OpeningActions actions;
    // Created before the dialog, because the first notice already comes while the dialog is
    // opening.
    BusyNotices busy;
    CacheFilesDlg dialog(m_cache.get(), nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    // The notices of the dialog's opening and of reading the cache.
    EXPECT_EQ(busy.texts, (QStringList{QStringLiteral("Подождите, идет проверка занятых Вами документов..."),
                                       QStringLiteral("Идет сбор информации о протоколах работы с документом (папкой)...")}));
    EXPECT_EQ(busy.open, 0);
    VAdminListCtrl *list = dialog.List();
    ASSERT_EQ(list->GetItemCount(), 1);
    // The commands sent below act on the selection, here the only row.
    list->SelectItems(0, 0, 0);
    QList<int> ids;
    std::unique_ptr<QMenu> menu(list->BuildContextMenu());
    ASSERT_NE(menu, nullptr);
    // Entries without data, such as separators, carry no command and are left out of the
    // comparison.
    for (QAction *action : menu->actions())
        if (action->data().isValid())
            ids.append(action->data().toInt());
    EXPECT_EQ(ids, (QList<int>{VAdminCmd::RemoveFromGroup, VAdminCmd::GotoObject, VDocumentRowCmd::OpenDocument,
                               VDocumentRowCmd::DocumentFolder, ID_EXPORT_TO_EXCEL, VAdminCmd::Refresh}));
    EXPECT_FALSE(menu->actions().at(2)->text().contains(QStringLiteral("???")));

    list->OnCommand(VDocumentRowCmd::OpenDocument);
    EXPECT_EQ(actions.opened, (QList<QList<int>>{{plan.GetHDoc(), 1, 0, 0}}));
    EXPECT_TRUE(dialog.isVisible());

    // "Открыть папку документа": the main window shows the document in its
    // folder of the archive, and the dialog closes to let it be seen.
    list->OnCommand(VAdminCmd::GotoObject);
    EXPECT_EQ(mainWindow.targets,
              QList<VObjectLocation>{VObjectLocation(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven,
                                                     plan.GetHFolder(), plan.GetHDoc())});
    // The events are handled first, so that a close put off until after the command has taken
    // effect when visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    m_globals.Context().SetMainWindow(nullptr, nullptr);
}

} // namespace
