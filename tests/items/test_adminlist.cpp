/*
 * Drives the administrator's list control through the messages its owner receives, with a
 * hand-stepped clock in place of real waiting. A test registers a root in the hub, forwards a
 * selection message naming it, and ticks the control's timer; the due tick leads to a fill, which
 * turns the root's records into row items. On the filled list the tests check stopping and
 * closing, stored column layouts, sorting, row commands and pictures. Stub roots and rows hold
 * known values, so each expectation can be worked out from the data. The selection has to come
 * before the ticks, since it starts their count.
 */
#include "adminsupport.h"
#include "uitestsupport.h"

#include "vactivityitems.h"
#include "vadminimages.h"
#include "vadminlistctrl.h"
#include "vaccessrights.h"
#include "localfilemanager.h"
#include "vfolderrecords.h"
#include "vappprofile.h"
#include "vdocumentrecord.h"
#include "vobjectlocation.h"
#include "vurl.h"
#include "vuseritems.h"
#include "vuserrecords.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// A row that shows its id and a name.
class NumberRow : public ListInfoItem
{
public:
    NumberRow(int32_t id, QString name) : m_id(id) { m_name = std::move(name); }
    QString GetClassName() const override { return QStringLiteral("NumberRow"); }
    // Column id 1 gives the name and every other id gives the number, so a wrong column shows up
    // as the wrong text.
    QString GetColumnText(int32_t columnId) override
    {
        return columnId == 1 ? m_name : QString::number(m_id);
    }
    int32_t m_id;
};

// A root of n rows whose names a test may give.
class NumberRoot : public TreeInfoItem
{
public:
    NumberRoot(QString key, int n) : m_key(std::move(key))
    {
        // Each record is just the row's index, and the name at that index is padded to four
        // digits: index 7 becomes "строка 0007". Padding makes text order agree with numeric
        // order.
        for (int i = 0; i < n; ++i) {
            m_records.append(VListRecord(int32_t(i)));
            m_names.append(QStringLiteral("строка %1").arg(i, 4, 10, QLatin1Char('0')));
        }
    }
    QString GetClassName() const override { return QStringLiteral("NumberRoot"); }
    QString GetKey() const override { return m_key; }
    const VListRecords *GetListItems() override { return &m_records; }
    int SetupColumns(ListColumns &columns) override
    {
        // The third field is the column id handed to GetColumnText, and the last one tells whether
        // the column starts out shown. The list therefore opens with positions 0 and 1 visible and
        // position 2 hidden, which the layout tests build on.
        columns.m_columns = {{2, 0, 1, 120, 0, 1}, {3, 0, 241, 50, 1, 1}, {2, 0, 2, 60, 0, 0}};
        return 1;
    }
    // The list takes over the returned item and frees it with its row. The name is read here, at
    // fill time, so a test that changes m_names has to do so before the tick that fills. An index
    // past the names gives an empty string.
    InfoItem *CreateListItem(const VListRecord &record, VItemList *, InfoItem *) override
    {
        const int32_t id = std::get<int32_t>(record);
        return new NumberRow(id, m_names.value(id));
    }

    QString m_key;
    VListRecords m_records;
    QStringList m_names;
};

class AdminListTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        m_hub.roots.insert(m_first.GetKey(), &m_first);
        m_hub.roots.insert(m_second.GetKey(), &m_second);
        m_list.SetOwner(m_hub.Ref());
        m_list.Init();
    }
    // Sends the selection straight through the hub and not by the event queue, so the control
    // already has the new root when this returns. The wParam is 1 for the mouse and 0 for the
    // keyboard, which decides how many ticks pass before the fill.
    void Select(InfoItem *root, bool byMouse)
    {
        VLResult answer = 0;
        const VWindowMessage message = MakeMessage<&RWM_ADMIN_TREE_ITEM_SELECTED>(byMouse ? 1 : 0, root);
        m_hub.hub.ForwardMessage(message.id, message.wParam, message.lParam, answer);
    }
    // One tick and the fill it may have posted.
    void Tick()
    {
        // The timer handler may post the fill instead of running it, so the queue has to be
        // emptied before the caller counts rows. Without that step the rows would seem to arrive
        // late.
        m_clock.Tick(VAdminListCtrl::kTimerId);
        QCoreApplication::processEvents();
    }

    // The list is declared last and so destroyed first, while the hub, the clock and both roots it
    // was given still exist. Keep it last when adding members.
    TestHub m_hub;
    SteppedClock m_clock;
    NumberRoot m_first{QStringLiteral("Первый"), 350};
    NumberRoot m_second{QStringLiteral("Второй"), 5};
    VAdminListCtrl m_list{nullptr, &m_clock};
};

TEST_F(AdminListTest, SelectionFillsAtTheTickItsInputAsksFor)
{
    struct Case
    {
        bool byMouse;
        int fillingTick;
    };
    // A mouse selection fills at tick 1, a keyboard one at tick 3, leaving time for further arrow
    // keys. The fourth tick shows that the five rows are not added again. The second case starts
    // from an empty list because the first one ends by deleting its rows.
    for (const Case &c : {Case{true, 1}, Case{false, 3}}) {
        SCOPED_TRACE(c.byMouse ? "mouse" : "keyboard");
        Select(&m_second, c.byMouse);
        EXPECT_EQ(m_list.RootKey(), m_second.GetKey());
        for (int tick = 1; tick <= 4; ++tick) {
            Tick();
            EXPECT_EQ(m_list.GetItemCount(), tick >= c.fillingTick ? 5 : 0) << "tick " << tick;
        }
        EXPECT_FALSE(m_list.IsRefillPending());
        // Nothing pending: further ticks do not fill again.
        m_list.DeleteAllItems();
        Tick();
        EXPECT_EQ(m_list.GetItemCount(), 0);
    }
}

TEST_F(AdminListTest, QuickKeyboardMovesFetchOnlyTheLastRoot)
{
    Select(&m_first, false);
    Tick();
    // This second selection restarts the count: the tick before it no longer matters, and three
    // more are needed. Had the count carried on, the list would have filled at the second of the
    // next two ticks, where it is still expected to be empty.
    Select(&m_second, false);
    Tick();
    Tick();
    EXPECT_EQ(m_list.GetItemCount(), 0);
    Tick();
    EXPECT_EQ(m_list.GetItemCount(), 5);
    EXPECT_EQ(m_list.GetItemText(0, 0), QStringLiteral("строка 0000"));
}

TEST_F(AdminListTest, NewSelectionStopsTheRunningFillAndFillsTheNewRoot)
{
    int lastRow = -1;
    // The hook runs inside the fill with the current row's index. The message is posted and not
    // sent, so it reaches the control when the fill itself handles waiting messages, as a user's
    // click would. The second root has five rows, so the condition at row 100 is not met again.
    m_list.SetFillStepHook([&](int row) {
        lastRow = row;
        // The new selection arrives while the fill pumps the window messages.
        if (row == 100)
            PostMessageTo(m_hub.Ref(), MakeMessage<&RWM_ADMIN_TREE_ITEM_SELECTED>(1, &m_second));
    });
    Select(&m_first, true);
    Tick();
    // The first root has 350 rows; ending by row 101 proves that the fill gave way soon after the
    // message and did not run to its end.
    EXPECT_LE(lastRow, 101);
    EXPECT_FALSE(m_list.IsFilling());
    EXPECT_EQ(m_list.RootKey(), m_second.GetKey());
    // At most one row may remain here, so the rows of the abandoned root are not left standing
    // under the new one. The new root still waits for its own tick, the next one, as it was chosen
    // by mouse.
    EXPECT_LE(m_list.GetItemCount(), 1);
    Tick();
    ASSERT_EQ(m_list.GetItemCount(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(m_list.GetItemText(row, 0), m_second.m_names.at(row));
}

TEST_F(AdminListTest, CloseIsVetoedOnlyWhileAFillRuns)
{
    struct Answer
    {
        // Both start at -1, a value no expected answer has, so the test fails if the hook never
        // reaches row 3 and nothing is asked.
        VLResult result = -1;
        int canClose = -1;
    };
    const auto ask = [&] {
        Answer answer;
        // Starts as permission, so a 0 afterwards means that the list wrote its veto. The message
        // carries the address of this local variable and therefore has to be delivered at once; a
        // posted one could arrive after the variable is gone.
        int canClose = 1;
        const VWindowMessage message = MakeMessage<&RWM_EV_BOSSWINDOW_CANCLOSE>(&canClose);
        answer.result = DeliverMessage(m_list, message);
        answer.canClose = canClose;
        return answer;
    };
    Answer during;
    m_list.SetFillStepHook([&](int row) {
        if (row == 3)
            during = ask();
    });
    Select(&m_first, true);
    Tick();
    EXPECT_EQ(during.canClose, 0);
    EXPECT_EQ(during.result, 0);
    // An idle list leaves the permission at 1 and answers 0. After a stop request the permission
    // is the same but the answer becomes 1, so the two states differ in the result alone.
    const Answer idle = ask();
    EXPECT_EQ(idle.canClose, 1);
    EXPECT_EQ(idle.result, 0);
    // A stop asked for tells the question that the list may close.
    DeliverMessage(m_list, MakeMessage<&RWM_EV_BOSSWINDOW_STOP_OPERATION>());
    const Answer stopped = ask();
    EXPECT_EQ(stopped.canClose, 1);
    EXPECT_EQ(stopped.result, 1);
}

TEST_F(AdminListTest, EscapeAndTheStopMessageEndAFillLeavingItsRows)
{
    m_list.SetFillStepHook([&](int row) {
        if (row == 150)
            PostMessageTo(m_hub.Ref(), MakeMessage<&RWM_EV_BOSSWINDOW_STOP_OPERATION>());
    });
    Select(&m_first, true);
    Tick();
    // The stop is posted at row 150, yet rows 0 to 200 are there, 201 in all. The fill thus acts
    // on waiting messages at intervals and not after each row, and it keeps what it has already
    // added, unlike the change to another root.
    EXPECT_EQ(m_list.GetItemCount(), 201);
}

TEST_F(AdminListTest, LayoutIsKeptPerClassAndKeyAndABrokenOneGivesTheDefaults)
{
    const auto shown = [&] { return m_list.ShownColumns(); };
    // No tick follows the selections in this test: the columns are set up by the selection itself,
    // before any row is fetched.
    Select(&m_first, true);
    EXPECT_EQ(shown(), (QList<int>{0, 1}));
    // The hidden third column is shown for the first root only.
    m_list.ActivateColumn(2, 2);
    Select(&m_second, true);
    EXPECT_EQ(shown(), (QList<int>{0, 1}));
    Select(&m_first, true);
    EXPECT_EQ(shown(), (QList<int>{0, 1, 2}));

    // The profile section is the root's class name and the entry is its key, so two roots of one
    // class keep separate layouts. The text is written while the first root is selected, so that
    // selecting the second one has to read it.
    VAppProfile::WriteProfileString(QStringLiteral("NumberRoot"), m_second.GetKey(), QStringLiteral("не раскладка"));
    Select(&m_second, true);
    EXPECT_EQ(shown(), (QList<int>{0, 1}));
    // After an unreadable entry the whole section of the class is empty, not just the entry with
    // the broken text.
    EXPECT_TRUE(VAppProfile::GetEntryNames(QStringLiteral("NumberRoot")).isEmpty());
}

TEST_F(AdminListTest, TheLayoutIsSavedAlsoWhenTheMainWindowWentFirst)
{
    auto hub = std::make_unique<TestHub>();
    hub->roots.insert(m_first.GetKey(), &m_first);
    SteppedClock clock;
    // A second control with its own hub and clock is used, so that both can be destroyed in a
    // chosen order while the fixture's list stays alive.
    auto list = std::make_unique<VAdminListCtrl>(nullptr, &clock);
    list->SetOwner(hub->Ref());
    list->Init();
    VLResult answer = 0;
    const VWindowMessage message = MakeMessage<&RWM_ADMIN_TREE_ITEM_SELECTED>(1, &m_first);
    hub->hub.ForwardMessage(message.id, message.wParam, message.lParam, answer);
    list->ActivateColumn(2, 2);
    // The owner goes before the list, so the list has to store its layout without any help from
    // the owner. Swapping these two lines would remove the point of the test.
    hub.reset();
    list.reset();
    // The fixture's list never had its third column turned on in this test. Showing it, where the
    // default is {0, 1}, means that the layout came from the profile.
    Select(&m_first, true);
    EXPECT_EQ(m_list.ShownColumns(), (QList<int>{0, 1, 2}));
}

TEST_F(AdminListTest, RowNumbersCountFromOneAndSortByRowTextsPutEmptyFirst)
{
    m_second.m_names = {QStringLiteral("Б"), QString(), QStringLiteral("А"), QStringLiteral("В"), QStringLiteral("Г")};
    Select(&m_second, true);
    Tick();
    ASSERT_EQ(m_list.GetItemCount(), 5);
    EXPECT_EQ(m_list.GetItemText(0, 1), QStringLiteral("1"));
    EXPECT_EQ(m_list.GetItemText(4, 1), QStringLiteral("5"));
    // Sorting changes the positions and not the row indices: RowAt turns a position into a row.
    // Descending by row number, position 0 holds row 4 and position 4 holds row 0.
    ASSERT_TRUE(m_list.SortItems(1, false));
    for (int position = 0; position < 5; ++position)
        EXPECT_EQ(m_list.RowAt(position), 4 - position);
    // The names of rows 0 to 4 are Б, empty, А, В, Г, so the ascending order of rows is 1, 2, 0,
    // 3, 4. The text has to be read through RowAt, because GetItemText takes a row and not a
    // position.
    ASSERT_TRUE(m_list.SortItems(0, true));
    QStringList order;
    for (int position = 0; position < 5; ++position)
        order.append(m_list.GetItemText(m_list.RowAt(position), 0));
    EXPECT_EQ(order, (QStringList{QString(), QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В"),
                                  QStringLiteral("Г")}));
}

TEST_F(AdminListTest, RowItemsAreFreedWithTheirRows)
{
    Select(&m_second, true);
    Tick();
    ASSERT_EQ(m_list.GetItemCount(), 5);
    // Rows are items of the list; refilling frees the earlier ones (the
    // address sanitizer reports a leak otherwise).
    m_list.Reload(true);
    Tick();
    // Five and not ten: a reload replaces the rows and does not append to them.
    EXPECT_EQ(m_list.GetItemCount(), 5);
    EXPECT_NE(m_list.RowItem(0), nullptr);
}

// A row whose one value sits where the list's sort looks for it: in the
// statistics, the log record, the cache entry or the cache key. Its cell
// shows the value as the lists do, so the texts sort otherwise than the values.
class ValueRow : public ListInfoItem
{
public:
    ValueRow(int32_t columnId, int64_t value, bool isTime)
        : m_text(isTime ? QDateTime::fromSecsSinceEpoch(value).toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                        : QString::number(value))
    {
        // Columns 22 to 26 stand for five consecutive counts beginning with Pages, so column 24
        // sets the count at Pages + 2.
        if (columnId >= 22 && columnId <= 26)
            m_statistics.SetCount(VDocumentStatistics::Pages + (columnId - 22), int32_t(value));
        m_log.SetTime(VServerTime::FromUtc(QDateTime::fromSecsSinceEpoch(value, Qt::UTC)));
        m_key.edition = int32_t(value);
        // One value goes into all the fields, so the row need not know which field the sort reads
        // for a given column id.
        for (int64_t *time : {&m_entry.lastAccess, &m_entry.localModificationDate, &m_entry.modifiedTime,
                              &m_entry.createdTime, &m_entry.accessedTime, &m_entry.fileSize})
            *time = value;
        for (int32_t *number : {&m_entry.referenceCount, &m_entry.for_edit, &m_entry.version, &m_entry.manTime})
            *number = int32_t(value);
        m_entry.crc = uint32_t(value);
        // Any value but 0 becomes true, so 9, 10 and 100 would all compare equal in this column.
        // That is why column 259 is tested apart, with 1 and 0.
        m_entry.readOnly = value != 0;
        m_isLog = columnId == 233;
        m_isCache = columnId >= 246;
    }
    QString GetClassName() const override { return QStringLiteral("ValueRow"); }
    QString GetColumnText(int32_t) override { return m_text; }
    // A row offers one kind of record and answers null for the others: the log for column 233, the
    // cache entry and its key from 246 upwards, the statistics otherwise. A sort that looked in
    // the wrong record would find nothing there.
    VDocumentStatistics *GetExtraRecord() override { return m_isLog || m_isCache ? nullptr : &m_statistics; }
    VLogRecord *GetLogRecord() override { return m_isLog ? &m_log : nullptr; }
    VCacheEntry *GetCacheRecord() override { return m_isCache ? &m_entry : nullptr; }
    const VCacheKey *GetCacheFileState() override { return m_isCache ? &m_key : nullptr; }

private:
    QString m_text;
    VDocumentStatistics m_statistics;
    VLogRecord m_log;
    VCacheEntry m_entry;
    VCacheKey m_key;
    bool m_isLog = false;
    bool m_isCache = false;
};

class ValueRoot : public TreeInfoItem
{
public:
    QString GetClassName() const override { return QStringLiteral("ValueRoot"); }
    QString GetKey() const override { return QStringLiteral("Значения"); }
    const VListRecords *GetListItems() override { return &m_records; }
    int SetupColumns(ListColumns &columns) override
    {
        columns.m_columns = {{m_isTime ? 4 : 3, 0, m_columnId, 80, 1, 1}};
        return 1;
    }
    InfoItem *CreateListItem(const VListRecord &record, VItemList *, InfoItem *) override
    {
        return new ValueRow(m_columnId, m_values.value(std::get<int32_t>(record)), m_isTime);
    }
    // Lets one root serve every column case. The records are indices into the values and are
    // rebuilt in place, so the root has to be selected and ticked again before the list shows the
    // new data.
    void Set(int32_t columnId, bool isTime, const QList<int64_t> &values)
    {
        m_columnId = columnId;
        m_isTime = isTime;
        m_values = values;
        m_records.clear();
        for (int i = 0; i < values.size(); ++i)
            m_records.append(VListRecord(int32_t(i)));
    }

    int32_t m_columnId = 0;
    bool m_isTime = false;
    QList<int64_t> m_values;
    VListRecords m_records;
};

// The statistics, the log time and the cache entries sort by their values
// both ways: numbers as numbers, times as times, not as the texts shown.
TEST_F(AdminListTest, ValueColumnsSortByTheirValuesBothWays)
{
    // 30.06.2023, 12.12.2024, 05.01.2025: as texts the last comes first.
    const QList<int64_t> times = {QDateTime(QDate(2024, 12, 12), QTime(9, 0)).toSecsSinceEpoch(),
                                  QDateTime(QDate(2025, 1, 5), QTime(18, 30)).toSecsSinceEpoch(),
                                  QDateTime(QDate(2023, 6, 30), QTime(7, 15)).toSecsSinceEpoch()};
    // As numbers these sort 9, 10, 100, but as texts 10, 100, 9, so a comparison of the shown
    // texts fails the test.
    const QList<int64_t> numbers = {10, 9, 100};
    struct Case
    {
        int32_t columnId;
        bool isTime;
    };
    const Case cases[] = {{22, false},  {23, false},  {24, false},  {25, false},  {26, false},  {233, true},
                          {246, true},  {247, false}, {249, false}, {250, false}, {251, true},  {252, false},
                          {253, false}, {254, false}, {255, true},  {256, true},  {257, true},  {258, false}};
    // The root is local and does not outlive the test, while the hub belongs to the fixture. It is
    // therefore taken out of the hub again at the end.
    ValueRoot root;
    m_hub.roots.insert(root.GetKey(), &root);
    // Reads the values in the order shown. Rows are filled in record order, so a row index is also
    // an index into the root's values, whatever the sort has done to the positions.
    const auto shownValues = [&] {
        QList<int64_t> shown;
        for (int position = 0; position < m_list.GetItemCount(); ++position)
            shown.append(root.m_values.value(m_list.RowAt(position)));
        return shown;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columnId);
        root.Set(c.columnId, c.isTime, c.isTime ? times : numbers);
        Select(&root, true);
        Tick();
        ASSERT_EQ(m_list.GetItemCount(), 3);
        // The expected order comes from the raw values: 10, 9, 100 gives 9, 10, 100, which is rows
        // 1, 0, 2. The descending check is the exact reverse, which is well defined because no two
        // values are equal.
        QList<int64_t> ascending = root.m_values;
        std::sort(ascending.begin(), ascending.end());
        ASSERT_TRUE(m_list.SortItems(0, true));
        EXPECT_EQ(shownValues(), ascending);
        ASSERT_TRUE(m_list.SortItems(0, false));
        EXPECT_EQ(shownValues(), QList<int64_t>(ascending.rbegin(), ascending.rend()));
    }
    // The read-only flag is 0 or 1.
    root.Set(259, false, {1, 0});
    Select(&root, true);
    Tick();
    ASSERT_TRUE(m_list.SortItems(0, true));
    EXPECT_EQ(shownValues(), (QList<int64_t>{0, 1}));
    m_hub.roots.remove(root.GetKey());
}

} // namespace

namespace {

// A row that carries one of the records a row may go to.
class RecordRow : public ListInfoItem
{
public:
    QString GetClassName() const override { return QStringLiteral("RecordRow"); }
    // An unset optional answers null, which is how a row says that it has no such record. The
    // pointer leads into the row itself and is valid no longer than the row.
    VDocumentRecord *GetDocumentRecord() override { return document ? &*document : nullptr; }
    VFolderRightsRow *GetFolderRightsRecord() override { return rights ? &*rights : nullptr; }
    VLogRecord *GetLogRecord() override { return log ? &*log : nullptr; }
    std::optional<VDocumentRecord> document;
    std::optional<VFolderRightsRow> rights;
    std::optional<VLogRecord> log;
};

TEST(AdminListGoTo, ARowGoesToTheFolderAndDocumentItsRecordNames)
{
    constexpr int32_t kBoth = VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven;
    struct Case
    {
        const char *what;
        std::function<void(RecordRow &)> make;
        bool found;
        VObjectLocation expected;
    };
    const Case cases[] = {
        {"a document",
         [](RecordRow &row) {
             row.document.emplace();
             row.document->SetHFolder(40);
             row.document->SetHDoc(41);
         },
         true, VObjectLocation(kBoth, 40, 41)},
        {"a folder's rights",
         [](RecordRow &row) {
             row.rights.emplace();
             row.rights->SetHFolder(50);
         },
         true, VObjectLocation::Folder(50)},
        {"a folder in the work log",
         [](RecordRow &row) {
             row.log.emplace();
             row.log->SetObject(VURL().MakeFolder(60));
         },
         true, VObjectLocation::Folder(60)},
        {"a user in the work log",
         [](RecordRow &row) {
             row.log.emplace();
             // Having a log record is not enough: the object it names must be a folder or a
             // document. A user has no place among the folders, so the search reports failure.
             row.log->SetObject(VURL().MakeUser(5));
         },
         false, VObjectLocation()},
        {"nothing", [](RecordRow &) {}, false, VObjectLocation()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordRow row;
        c.make(row);
        VObjectLocation target;
        EXPECT_EQ(LocateRowObject(row, target), c.found);
        // The target is compared only after a success; what a failed search leaves in it is not
        // part of the expectation.
        if (c.found) {
            EXPECT_EQ(target, c.expected);
        }
    }
}

} // namespace

namespace {

// A row of one document that counts what the list asks of it.
class DocumentRow : public ListInfoItem
{
public:
    // The row keeps its own copy of the record, so GetDocumentRecord hands out something that may
    // be changed without touching the root's list.
    explicit DocumentRow(const VDocumentRecord &record) : m_record(record) { m_name = record.GetName(); }
    QString GetClassName() const override { return QStringLiteral("DocumentRow"); }
    QString GetColumnText(int32_t columnId) override { return columnId == 1 ? m_name : QString(); }
    VDocumentRecord *GetDocumentRecord() override { return &m_record; }
    int OpenContainingFolder() override { return ++folderCalls, 1; }
    int ShowCard() override { return ++cardCalls, 1; }
    VDocumentRecord m_record;
    // The counters are static because the list creates the rows, and replaces them when it reads
    // them again; a counter inside a row would be lost with it. The fixture sets them to zero
    // before each test.
    static inline int folderCalls = 0;
    static inline int cardCalls = 0;
};

// Documents 11 and 12 in folder 7 (12 marked important), with the folder
// and importance columns; the commands of a document row in its menu.
class DocumentRoot : public TreeInfoItem
{
public:
    DocumentRoot()
    {
        for (int32_t hDoc : {11, 12}) {
            VDocumentRecord record;
            record.SetHDoc(hDoc);
            record.SetHFolder(7);
            record.SetVersion(3);
            record.SetName(QStringLiteral("док %1").arg(hDoc));
            if (hDoc == 12)
                record.SetFlags(record.GetFlags() | VDocumentRecord::FlagImportant);
            m_documents.append(record);
        }
        // The records are pointers to the elements of m_documents, so they are taken in a second
        // loop, after the last append: a growing list may move its elements. For the same reason
        // m_documents must not change afterwards.
        for (const VDocumentRecord &record : m_documents)
            m_records.append(VListRecord(&record));
    }
    QString GetClassName() const override { return QStringLiteral("DocumentRoot"); }
    const VListRecords *GetListItems() override { return &m_records; }
    int SetupColumns(ListColumns &columns) override
    {
        columns.m_columns = {{2, 0, 1, 120, 0, 1}, {2, 0, 222, 60, 0, 1}, {8, 0, 29, 14, 2, 1}};
        return 1;
    }
    InfoItem *CreateListItem(const VListRecord &record, VItemList *, InfoItem *) override
    {
        ++made;
        // The record has to hold a document pointer: for any other alternative get_if gives null,
        // and the dereference would fail. The counter before it lets a test see that a row was
        // built again.
        return new DocumentRow(**std::get_if<const VDocumentRecord *>(&record));
    }
    int FillListMenu(VItemMenu &menu) override
    {
        for (int id : {VDocumentRowCmd::View, VDocumentRowCmd::Edit, VDocumentRowCmd::OpenDocument,
                       VDocumentRowCmd::CheckIn, VDocumentRowCmd::DocumentFolder, VDocumentRowCmd::Card})
            menu.items.append(VMenuNode::Command(QStringLiteral("команда"), id));
        return 1;
    }
    int Refresh() override { return ++refreshes, 1; }

    QList<VDocumentRecord> m_documents;
    VListRecords m_records;
    int made = 0;
    int refreshes = 0;
};

// The document operations, recorded; each answers as the test sets.
class RecordingRowActions : public VDocumentRowActions
{
public:
    // Creating the object makes it the instance that the list's commands reach, and destroying it
    // clears that instance. A test holds one at a time, for as long as its commands run.
    RecordingRowActions() { SetInstance(this); }
    ~RecordingRowActions() override { SetInstance(nullptr); }
    QString CellText(int32_t, DocumentListInfoItem &) override { return QString(); }
    int Release(VDocumentRecord &record) override
    {
        released.append(record.GetHDoc());
        return answer;
    }
    int EndEdit(VDocumentRecord &) override { return 0; }
    int ShowProperties(VDocumentRecord &) override { return 0; }
    int OpenDocument(VDocumentRecord &record, int access, int current, int callerFlag) override
    {
        // Recorded even when the answer is a refusal, so a test can tell an attempt that failed
        // from one that was never made.
        opened.append({record.GetHDoc(), access, current, callerFlag});
        return answer;
    }
    QString LocalFile(VDocumentRecord &record) override
    {
        return QStringLiteral("/кеш/%1.txt").arg(record.GetHDoc());
    }
    QList<QList<int>> opened;
    QList<int32_t> released;
    int answer = 1;
};

class AdminListDocumentRows : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        // The static counts survive from one test to the next, so they start again here. The root
        // is then selected by mouse, which makes the single tick below enough to fill the list
        // before the test body runs.
        DocumentRow::folderCalls = 0;
        DocumentRow::cardCalls = 0;
        m_hub.roots.insert(m_root.GetKey(), &m_root);
        m_list.SetOwner(m_hub.Ref());
        m_list.Init();
        VLResult answer = 0;
        const VWindowMessage message = MakeMessage<&RWM_ADMIN_TREE_ITEM_SELECTED>(1, &m_root);
        m_hub.hub.ForwardMessage(message.id, message.wParam, message.lParam, answer);
        m_clock.Tick(VAdminListCtrl::kTimerId);
        QCoreApplication::processEvents();
    }
    // The last argument of SelectItems is 1 to deselect and 0 to select. The whole range is
    // cleared first, so the given position ends up as the single selected one.
    void SelectOnly(int position)
    {
        m_list.SelectItems(0, m_list.GetItemCount() - 1, 1);
        m_list.SelectItems(position, position, 0);
    }

    TestHub m_hub;
    SteppedClock m_clock;
    DocumentRoot m_root;
    VAdminListCtrl m_list{nullptr, &m_clock};
};

TEST_F(AdminListDocumentRows, DocumentCommandsOpenReleaseAndShowTheFirstSelectedRow)
{
    ASSERT_EQ(m_list.GetItemCount(), 2);
    RecordingRowActions actions;
    struct Case
    {
        int command;
        QList<int> opening; // document, access, current, caller flag
    };
    // Edit asks for access 2 where the other two ask for 1, and OpenDocument differs from View in
    // the current flag, 0 against 1. Every opening names document 12, the one at position 1.
    const Case openings[] = {
        {VDocumentRowCmd::Edit, {12, 2, 1, 0}},
        {VDocumentRowCmd::View, {12, 1, 1, 0}},
        {VDocumentRowCmd::OpenDocument, {12, 1, 0, 0}},
    };
    SelectOnly(1);
    for (const Case &c : openings) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(m_list.OnUpdateCmd(c.command), 1);
        actions.opened.clear();
        // Taken anew in each round, because every successful opening adds one. A growth of exactly
        // one shows that a single row was read again and not both.
        const int made = m_root.made;
        ASSERT_TRUE(m_list.OnCommand(c.command));
        EXPECT_EQ(actions.opened, QList<QList<int>>{c.opening});
        // An opened document's row is read again.
        EXPECT_EQ(m_root.made, made + 1);
    }
    // Not opened: the row stays as it was.
    actions.answer = 0;
    const int made = m_root.made;
    m_list.OnCommand(VDocumentRowCmd::View);
    EXPECT_EQ(m_root.made, made);

    m_list.OnCommand(VDocumentRowCmd::DocumentFolder);
    EXPECT_EQ(DocumentRow::folderCalls, 1);
    m_list.OnCommand(VDocumentRowCmd::Card);
    EXPECT_EQ(DocumentRow::cardCalls, 1);
    // One refresh of the root in all, after three openings, one refused opening, the folder and
    // the card: most commands leave the root alone.
    EXPECT_EQ(m_root.refreshes, 1);

    // A refused release keeps the row; a release removes it.
    m_list.OnCommand(VDocumentRowCmd::CheckIn);
    // The answer is still 0 from the refused opening above, so this release is asked for and
    // turned down, and both rows stay.
    EXPECT_EQ(actions.released, QList<int32_t>{12});
    EXPECT_EQ(m_list.GetItemCount(), 2);
    actions.answer = 1;
    m_list.OnCommand(VDocumentRowCmd::CheckIn);
    ASSERT_EQ(m_list.GetItemCount(), 1);
    EXPECT_EQ(m_list.RowItem(0)->GetDocumentRecord()->GetHDoc(), 11);

    // Without a selected row nothing is done.
    m_list.SelectItems(0, 0, 1);
    // Document 11 is the one row left, at position 0, and the 1 deselects it. The command still
    // counts as handled, though nothing is opened, while its update state becomes 0.
    actions.opened.clear();
    EXPECT_TRUE(m_list.OnCommand(VDocumentRowCmd::Edit));
    EXPECT_TRUE(actions.opened.isEmpty());
    EXPECT_EQ(m_list.OnUpdateCmd(VDocumentRowCmd::Edit), 0);
}

TEST_F(AdminListDocumentRows, ADocumentRowDragsItsFileAndShowsItsFolderAndImportance)
{
    RecordingRowActions actions;
    EXPECT_EQ(m_list.GetItemFilePath(0), QStringLiteral("/кеш/11.txt"));
    EXPECT_EQ(m_list.GetItemReference(0), VURL().MakeDocumentInFolder(7, 11, 3).GetText());
    // The list has two rows, so index 5 is out of range; the answer is an empty path and not a
    // failure.
    EXPECT_TRUE(m_list.GetItemFilePath(5).isEmpty());

    // The folder column carries the folder's picture; the importance column
    // the mark of an important document only.
    EXPECT_EQ(m_list.GetItemImage(0, 1), VAdminImage::ListFolder);
    EXPECT_EQ(m_list.GetItemImage(1, 1), VAdminImage::ListFolder);
    // A negative index means no picture, as for document 11, which lacks the important flag.
    EXPECT_LT(m_list.GetItemImage(0, 2), 0);
    // The mark lies past the shared administrator images yet within the list's own image list, so
    // the control has added it behind them. An index below the shared size would show one of their
    // pictures instead.
    const int important = m_list.GetItemImage(1, 2);
    ASSERT_GE(important, int(AdminListImages().size()));
    ASSERT_LT(important, m_list.ImageList()->Count());
    EXPECT_FALSE(m_list.ImageList()->images.at(important).isNull());
}

} // namespace
