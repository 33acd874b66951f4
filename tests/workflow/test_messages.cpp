// Sending and keeping messages without windows: the recipients history,
// the text and flags a message leaves with, the copies kept in the message
// file, and the history read back from it.

#include "scriptedanswerer.h"
#include "testenv.h"
#include "vdocumentrecord.h"
#include "vmessagefile.h"
#include "vmessagehistory.h"
#include "vmessagerecipients.h"
#include "vmessagesending.h"
#include "vmessagestrings.h"
#include "vstringtable.h"
#include "vtaskinfo.h"
#include "vuserrecords.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMap>

namespace {

// Checks the messaging functions with plain values and small in-process helpers: a map of users
// answers the name look-ups, and a recording host takes the place of the server and of the
// question whether to go on. Tables of cases drive much of the checking, with expected texts
// written out literally. The sending tests run SendToRecipients against a real file and read it
// back through VMessageFile. The history tests share that fixture but append records directly,
// then load them as user 1. Steps inside a test build on one another, because the same file is
// extended, damaged and reread.
VUserInfo User(int32_t id, const QString &login, const QString &fullName, bool group = false,
               const QString &email = QString(), const QString &pager = QString())
{
    VUserInfo user;
    user.SetId(id);
    user.SetName(login);
    user.SetFullName(fullName);
    user.SetGroupFlag(group ? 1 : 0);
    user.SetEmail(email);
    user.SetPager(pager);
    return user;
}

// Holds the users a test knows and counts how often they are asked for. The callback from Lookup
// captures this object by pointer, so the object must outlive it.
class Directory
{
public:
    QMap<int32_t, VUserInfo> users;
    int lookups = 0;
    VUserLookup Lookup()
    {
        return [this](int32_t id, VUserInfo &user, QString &error) {
            // Counted before the id is checked, so a failed look-up counts as well.
            ++lookups;
            // QMap::value gives a default-constructed user for a missing key, so without this
            // check an unknown id would pass as a found user.
            if (!users.contains(id)) {
                error = QStringLiteral("Нет такого пользователя %1").arg(id);
                return false;
            }
            user = users.value(id);
            return true;
        };
    }
};

TEST(MessageRecipients, EntriesNameOneRecipientWholeAndSeveralShort)
{
    Directory directory;
    directory.users[1] = User(1, QStringLiteral("ivanov"), QStringLiteral("Иванов Иван Иванович"));
    directory.users[2] = User(2, QStringLiteral("petrova"), QStringLiteral(" "), false, QStringLiteral("p@x"));
    directory.users[3] = User(3, QStringLiteral("office"), QStringLiteral("Канцелярия (все)"), true);
    directory.users[4] = User(4, QStringLiteral("acc"), QStringLiteral("Бухгалтерия(2)"), true, {}, QStringLiteral("55"));
    directory.users[5] = User(5, QStringLiteral("solo"), QStringLiteral("Сидоров"));
    directory.users[6] = User(6, QStringLiteral("grp"), QStringLiteral("Отдел кадров"), true);

    struct Case
    {
        QList<int32_t> ids;
        QString display;
        QString data;
        bool email;
        bool pager;
    };
    // One recipient shows the full name, or the login when that name is blank, as for user 2.
    // Several get the "[+] " prefix and short names: a person is cut to the first word, "Иванов
    // Иван Иванович" to "Иванов", while a group keeps its words but loses a bracketed ending, so
    // "Бухгалтерия(2)" becomes "Бухгалтерия" and "Отдел кадров" stays whole. The e-mail and pager
    // marks are set when at least one recipient has that address: in {4, 5, 6} user 4's pager is
    // enough.
    const Case cases[] = {
        {{1}, QStringLiteral("Иванов Иван Иванович"), QStringLiteral("U1"), false, false},
        {{2}, QStringLiteral("petrova"), QStringLiteral("U2"), true, false},
        {{1, 2, 3}, QStringLiteral("[+] Иванов, petrova, Канцелярия"), QStringLiteral("U1 U2 U3"), true, false},
        {{4, 5, 6}, QStringLiteral("[+] Бухгалтерия, Сидоров, Отдел кадров"), QStringLiteral("U4 U5 U6"), false, true},
    };
    for (const Case &c : cases) {
        VRecipientEntry entry;
        QString error;
        ASSERT_TRUE(BuildRecipientEntry(c.ids, directory.Lookup(), entry, error));
        EXPECT_EQ(entry.display, c.display);
        EXPECT_EQ(entry.data, c.data);
        EXPECT_EQ(entry.anyEmail, c.email) << c.display.toStdString();
        EXPECT_EQ(entry.anyPager, c.pager) << c.display.toStdString();
    }

    // A failed look-up stops at once and builds nothing.
    VRecipientEntry entry;
    // An earlier value is planted so that the check after the failure can tell an untouched entry
    // from one that was cleared or half filled.
    entry.display = QStringLiteral("прежнее");
    QString error;
    directory.lookups = 0;
    EXPECT_FALSE(BuildRecipientEntry({1, 99, 2}, directory.Lookup(), entry, error));
    EXPECT_EQ(error, QStringLiteral("Нет такого пользователя 99"));
    EXPECT_EQ(entry.display, QStringLiteral("прежнее"));
    // User 1 is found, 99 fails, and 2 is not asked for: two look-ups out of three ids.
    EXPECT_EQ(directory.lookups, 2);
}

TEST(MessageRecipients, DataTextsGiveTheUserIds)
{
    // Runs of spaces separate the items, and those not marked with U are skipped rather than
    // ending the parse: "D5 U6 x" still gives 6. Blank and null texts give an empty list.
    const struct
    {
        QString data;
        QList<int32_t> ids;
    } cases[] = {
        {QStringLiteral("U1 U2 U3"), {1, 2, 3}},
        {QStringLiteral("U7    U8"), {7, 8}},
        {QStringLiteral(" U12 "), {12}},
        {QStringLiteral("D5 U6 x"), {6}},
        {QStringLiteral("   "), {}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseRecipientData(c.data), c.ids) << c.data.toStdString();
    EXPECT_EQ(NormalizedRecipientData(QStringLiteral("U1     U2  U3")), QStringLiteral("U1 U2 U3"));
}

class OutgoingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStringTable();
        InstallMessageStrings();
        // The handle is what the expected reference "D12" is made from, and name and extension
        // join into "Договор.txt" in the expected text.
        document.SetHDoc(12);
        document.SetName(QStringLiteral("Договор"));
        document.SetExtension(QStringLiteral(".txt"));
    }
    VDocumentRecord document;
};

TEST_F(OutgoingTest, TextsAndReferencesByDeliveryAndObject)
{
    VTaskInfo task;
    task.SetId(VTaskId(77));
    struct Case
    {
        const char *name;
        QString typed;
        bool email;
        bool attach;
        bool withDocument;
        bool withTask;
        QString text;
        QString reference;
    };
    // Typed text gains two line ends and is otherwise untouched, so "c " keeps its space. Empty
    // text is filled with the document and folder lines for e-mail but stays empty through the
    // archive. A document is referred to when the attach flag is set; an assignment wins over the
    // document, as in "T77" with both present, and is referred to even with the flag off.
    const Case cases[] = {
        {"empty by e-mail about a document", {}, true, true, true, false,
         QStringLiteral("Документ: Договор.txt\r\nПапка: Архив\\Входящие\r\n"), QStringLiteral("D12")},
        {"empty through the archive", {}, false, true, true, false, QString(), QStringLiteral("D12")},
        {"typed through the archive", QStringLiteral("Привет"), false, false, true, false,
         QStringLiteral("Привет\r\n\r\n"), QString()},
        {"typed by e-mail without the box", QStringLiteral("a"), true, false, true, false, QStringLiteral("a\r\n\r\n"),
         QString()},
        {"document and assignment", QStringLiteral("b"), false, true, true, true, QStringLiteral("b\r\n\r\n"),
         QStringLiteral("T77")},
        {"assignment alone", QStringLiteral("c "), false, false, false, true, QStringLiteral("c \r\n\r\n"),
         QStringLiteral("T77")},
    };
    for (const Case &c : cases) {
        VOutgoingMessage outgoing;
        outgoing.typedText = c.typed;
        outgoing.email = c.email;
        // Each case uses exactly one of the two ways, so the archive is the opposite of e-mail
        // here.
        outgoing.throughArchive = !c.email;
        outgoing.document = c.withDocument ? &document : nullptr;
        outgoing.attachReference = c.attach;
        outgoing.task = c.withTask ? &task : nullptr;
        // The extra spaces after the backslash are deliberate: the first case expects the path
        // without them.
        outgoing.folderPath = QStringLiteral("Архив\\  Входящие");
        const VMessage message = BuildOutgoingMessage(outgoing, 5);
        EXPECT_EQ(message.GetText(), c.text) << c.name;
        EXPECT_EQ(message.GetObject().GetText(), c.reference) << c.name;
        EXPECT_EQ(message.GetSenderId(), 5);
    }
}

TEST_F(OutgoingTest, FlagsFollowTheChosenWays)
{
    // The ways are independent bits joined together: all three give 1 + 2 + 4 = 7, e-mail with
    // pager 2 + 4 = 6.
    const struct
    {
        bool archive, email, pager;
        int32_t flags;
    } cases[] = {
        {true, false, false, 0x1}, {false, true, false, 0x2}, {false, false, true, 0x4},
        {true, true, true, 0x7},   {false, true, true, 0x6},
    };
    for (const auto &c : cases) {
        VOutgoingMessage outgoing;
        outgoing.throughArchive = c.archive;
        outgoing.email = c.email;
        outgoing.pager = c.pager;
        EXPECT_EQ(DeliveryFlags(outgoing), c.flags);
    }
    EXPECT_EQ(CompactFolderPath(QStringLiteral("А\\  Б\\ В")), QStringLiteral("А\\Б\\В"));
}

// The server as a list of what it took; ids in failFor are refused.
class RecordingHost : public VMessageSendHost
{
public:
    QList<VMessage> sent;
    QList<int32_t> failFor;
    // Scripted answers, used up from the front; what is left tells a test how many were asked for.
    QList<bool> goOn;
    QStringList shown;
    QStringList damaged;
    QStringList unstored;

    // A refused message is not added to the sent list, so that list holds accepted copies alone.
    // The error text names the recipient, which lets a test tell whose copy failed.
    bool Send(const VMessage &message, int32_t, QString &error) override
    {
        if (failFor.contains(message.GetRecipientId())) {
            error = QStringLiteral("отказ %1").arg(message.GetRecipientId());
            return false;
        }
        sent.append(message);
        return true;
    }
    void ShowSendError(const QString &text) override { shown << text; }
    // With no answer left the reply is to stop. An unexpected question therefore shows up as a
    // stopped sending, though it takes nothing from the list.
    bool AskGoOn() override { return goOn.isEmpty() ? false : goOn.takeFirst(); }
    void ReportDamagedFile(const QString &, const QString &setAside) override { damaged << setAside; }
    void ReportUnstoredMessage(const QString &file, int) override { unstored << file; }
};

class SendingTest : public ::testing::Test
{
protected:
    // Forms the path only; no file is written at this point.
    void SetUp() override { path = TestEnv::MakeDir(QStringLiteral("msg")) + QStringLiteral("/Messages.dat"); }
    VMessage Outgoing(const QString &text)
    {
        VMessage message;
        message.SetSenderId(1);
        message.SetText(text);
        message.SetObject(VURL("D12"));
        return message;
    }
    QString path;
};

TEST_F(SendingTest, EveryRecipientGetsTheSameTextAndTheFileKeepsTrimmedCopies)
{
    RecordingHost host;
    const VSendOutcome outcome = SendToRecipients(Outgoing(QStringLiteral(" Текст\r\n\r\n")), 1, {2, 3, 4}, path, host);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.sent, 3);
    EXPECT_EQ(outcome.recorded, 3);
    // Fatal on a wrong count, because the loop below indexes the list directly.
    ASSERT_EQ(host.sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The text goes out with its leading space and line ends, while the copy in the file is
        // trimmed to "Текст". Trimming before sending would break this check.
        EXPECT_EQ(host.sent[i].GetText(), QStringLiteral(" Текст\r\n\r\n")) << i;
        EXPECT_EQ(host.sent[i].GetRecipientId(), i + 2);
    }
    const QList<VMessageFileEntry> kept = VMessageFile(path).List();
    ASSERT_EQ(kept.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(kept[i].IsSent());
        EXPECT_EQ(kept[i].message.GetText(), QStringLiteral("Текст"));
        EXPECT_EQ(kept[i].message.GetRecipientId(), i + 2);
        EXPECT_EQ(kept[i].message.GetObject().GetText(), QStringLiteral("D12"));
    }
}

TEST_F(SendingTest, AFailedCopyIsShownAndTheUserDecidesWhetherToGoOn)
{
    struct Case
    {
        const char *name;
        QList<int32_t> recipients;
        QList<bool> goOn;
        bool stopped;
        int sentCount;
        int recorded;
        int questions;
    };
    const Case cases[] = {
        // One recipient: no question, the copy is still kept as sent.
        {"alone", {3}, {}, false, 0, 1, 0},
        // Several: going on keeps the failed copy too.
        {"go on", {2, 3, 4}, {true}, false, 2, 3, 1},
        // Stopping ends at once: the failed copy and the rest are not kept.
        {"stop", {2, 3, 4}, {false}, true, 1, 1, 1},
    };
    for (const Case &c : cases) {
        // The cases share one path. Without the removal, "go on" would find the copy left by
        // "alone" and count 4 records instead of 3.
        QFile::remove(path);
        RecordingHost host;
        host.failFor = {3};
        host.goOn = c.goOn;
        // User 3 is the one refused. In "go on" 2 is sent, 3 fails, the answer is yes and 4 is
        // sent: 2 sent, 3 recorded. In "stop" the answer after 3 is no, so 2 is the sole copy both
        // sent and recorded.
        const VSendOutcome outcome = SendToRecipients(Outgoing(QStringLiteral("x")), 1, c.recipients, path, host);
        EXPECT_EQ(outcome.stopped, c.stopped) << c.name;
        EXPECT_EQ(outcome.sent, c.sentCount) << c.name;
        EXPECT_EQ(outcome.recorded, c.recorded) << c.name;
        EXPECT_EQ(host.shown, QStringList{QStringLiteral("отказ 3")}) << c.name;
        EXPECT_EQ(int(c.goOn.size()) - int(host.goOn.size()), c.questions) << c.name;
        EXPECT_EQ(VMessageFile(path).List().size(), c.recorded) << c.name;
    }
}

// Runs the check as an ordinary user: as another one when this is root
// (root may write any file), else as itself. Its exit code.
int AsOrdinaryUser(const std::function<int()> &check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    // The child leaves through _exit, so it does not return into the test runner or run the exit
    // handlers inherited from the parent.
    if (child == 0) {
        // The group is changed first: once the user id is no longer root, the process may not
        // change its group. Code 100 marks a failed switch.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The check below returns a sum of bits of at most 31, so 100 and 101, the latter for a child
    // that did not exit normally, cannot be mistaken for its result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// A damaged message file the user may not write (planted read-only, or
// another user's) cannot be repaired: every sending says the copy was not
// kept, and no copy of the file is set aside, however many messages follow.
TEST_F(SendingTest, AMessageFileThatCannotBeWrittenIsReportedAndNeverCopiedAside)
{
    QByteArray pattern("/tmp/tessivo-msg-XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp writes the final name into the buffer, so the path is taken after the call. The
    // folder is created for its owner alone, hence the wider mode set next: another user must be
    // able to pass through it.
    const QString top = QString::fromLocal8Bit(pattern);
    ::chmod(pattern.constData(), 0755);
    const QString folder = top + QStringLiteral("/profile");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Messages.dat");
    {
        RecordingHost host;
        ASSERT_EQ(SendToRecipients(Outgoing(QStringLiteral("подделка")), 1, {2}, file, host).recorded, 1);
    }
    // One whole record followed by five bytes of a record that breaks off. The full contents are
    // kept for the comparison at the end.
    const QByteArray planted = TestEnv::ReadFile(file) + QByteArray("MSGo\x01", 5);
    ASSERT_TRUE(TestEnv::WriteFile(file, planted));
    ::chmod(QFile::encodeName(file).constData(), 0444);
    if (::geteuid() == 0) {
        // As root, the folder is handed to the user the child becomes, the same id as in
        // AsOrdinaryUser. That user could then create files in it, so finding no copy set aside is
        // not merely the result of a folder closed to him.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }

    // Under root this body runs in a forked child, where gtest failures and changes to variables
    // would not reach the parent. The findings are therefore returned as bits of the exit code,
    // and the host is created inside.
    const int failures = AsOrdinaryUser([&] {
        RecordingHost host;
        int result = 0;
        for (int i = 0; i < 3; ++i) {
            if (SendToRecipients(Outgoing(QStringLiteral("новое")), 1, {2, 3}, file, host).recorded != 0)
                result |= 1;
        }
        // Three sendings to two recipients each must give three reports, one per sending and not
        // one per copy.
        if (host.unstored != QStringList(3, file))
            result |= 2;
        if (!host.damaged.isEmpty())
            result |= 4;
        // Hidden files are counted too, so a copy under a dotted name would be noticed. The one
        // file expected is the message file itself.
        if (QDir(folder).entryList(QDir::Files | QDir::Hidden).size() != 1)
            result |= 8;
        // Failure to keep a copy does not hold back delivery: 3 sendings times 2 recipients make
        // 6.
        if (host.sent.size() != 6)
            result |= 16;
        return result;
    });
    EXPECT_EQ(failures, 0) << "1 recorded, 2 not reported once per sending, 4 damage reported, 8 copies left, "
                              "16 not sent";
    EXPECT_EQ(TestEnv::ReadFile(file), planted);
    QDir(top).removeRecursively();
}

TEST_F(SendingTest, ADamagedFileIsReportedAndEachDamagedCopyKept)
{
    RecordingHost host;
    ASSERT_EQ(SendToRecipients(Outgoing(QStringLiteral("один")), 1, {2}, path, host).recorded, 1);
    const QByteArray good = TestEnv::ReadFile(path);
    // Two runs that each stopped mid-write: neither damaged copy replaces
    // the other.
    const QByteArray firstDamage = good + QByteArray("MSGo\x01", 5);
    ASSERT_TRUE(TestEnv::WriteFile(path, firstDamage));
    // Sending to the damaged file still records its copy: the old bytes are set aside whole and
    // the sending goes on with a usable file.
    ASSERT_EQ(SendToRecipients(Outgoing(QStringLiteral("два")), 1, {2}, path, host).recorded, 1);
    ASSERT_EQ(host.damaged.size(), 1);
    EXPECT_EQ(TestEnv::ReadFile(host.damaged[0]), firstDamage);

    // Built from the file as it is after the first repair, so the two damaged contents differ and
    // each copy can be matched to its own damage.
    const QByteArray secondDamage = TestEnv::ReadFile(path) + QByteArray("MSG", 3);
    ASSERT_TRUE(TestEnv::WriteFile(path, secondDamage));
    ASSERT_EQ(SendToRecipients(Outgoing(QStringLiteral("три")), 1, {2}, path, host).recorded, 1);
    ASSERT_EQ(host.damaged.size(), 2);
    EXPECT_NE(host.damaged[0], host.damaged[1]);
    // Read again after the second repair, to show that the first copy was not overwritten.
    EXPECT_EQ(TestEnv::ReadFile(host.damaged[0]), firstDamage);
    EXPECT_EQ(TestEnv::ReadFile(host.damaged[1]), secondDamage);
    const QList<VMessageFileEntry> kept = VMessageFile(path).List();
    // The whole records before each break survive both repairs, so all three messages are present
    // in the order sent.
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[2].message.GetText(), QStringLiteral("три"));
}

class HistoryTest : public SendingTest
{
protected:
    // me = 1, others 2 and 3.
    void Keep(int32_t magic, int32_t from, int32_t to, const QString &text, const char *reference = "")
    {
        VMessage message;
        message.SetSenderId(from);
        message.SetRecipientId(to);
        message.SetText(text);
        message.SetObject(VURL(reference));
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on
        // and is still marked as failed.
        ASSERT_TRUE(VMessageFile(path).Append(message, magic));
    }
    VMessageHistory Load(int32_t mode, bool filterOn = false, int32_t filterUser = 0)
    {
        VMessageHistoryFilter filter;
        filter.mode = mode;
        filter.filterOn = filterOn;
        filter.filterUser = filterUser;
        filter.currentUser = 1;
        // Names the three known users. For another id the name is left empty and false is
        // returned.
        return LoadMessageHistory(path, filter, [](int32_t id, QString &name) {
            static const QMap<int32_t, QString> names{
                {1, QStringLiteral("Я")}, {2, QStringLiteral("Петрова")}, {3, QStringLiteral("Сидоров")}};
            name = names.value(id);
            return names.contains(id);
        });
    }
    static QStringList Texts(const VMessageHistory &history)
    {
        QStringList texts;
        for (const VMessageRow &row : history.rows)
            texts << row.message.GetText();
        return texts;
    }
};

TEST_F(HistoryTest, RowsAreNewestFirstByModeAndUser)
{
    Keep(VMessage::kMagicReceived, 2, 1, QStringLiteral("от Петровой"));
    Keep(VMessage::kMagicSent, 1, 3, QStringLiteral("Сидорову"));
    Keep(VMessage::kMagicSent, 1, 1, QStringLiteral("себе"));
    Keep(VMessage::kMagicReceived, 3, 1, QStringLiteral("от Сидорова"), "D5");
    Keep(VMessage::kMagicSent, 1, 2, QStringLiteral("Петровой"));

    struct Case
    {
        int32_t mode;
        bool filterOn;
        int32_t user;
        QStringList texts;
    };
    // The filter compares the other party, not the current user: received messages filtered by
    // user 1 give nothing. For user 2 in the mode of all messages, the fifth and first records
    // remain, in that order, since rows run against the order of appending.
    const Case cases[] = {
        {MessagesReceived, false, 0, {QStringLiteral("от Сидорова"), QStringLiteral("от Петровой")}},
        {MessagesSent, false, 0, {QStringLiteral("Петровой"), QStringLiteral("себе"), QStringLiteral("Сидорову")}},
        {MessagesAll, false, 0,
         {QStringLiteral("Петровой"), QStringLiteral("от Сидорова"), QStringLiteral("себе"), QStringLiteral("Сидорову"),
          QStringLiteral("от Петровой")}},
        {MessagesReceived, true, 3, {QStringLiteral("от Сидорова")}},
        {MessagesSent, true, 3, {QStringLiteral("Сидорову")}},
        {MessagesAll, true, 2, {QStringLiteral("Петровой"), QStringLiteral("от Петровой")}},
        {MessagesReceived, true, 1, {}},
    };
    for (const Case &c : cases) {
        const VMessageHistory history = Load(c.mode, c.filterOn, c.user);
        EXPECT_EQ(Texts(history), c.texts) << c.mode << " " << c.user;
        // The users met do not depend on the filter; a message to oneself
        // names oneself once.
        EXPECT_EQ(history.usersMet.keys(), (QList<int32_t>{1, 2, 3}));
        EXPECT_FALSE(history.damagedTail);
    }
    const VMessageHistory all = Load(MessagesAll);
    // The other party is the recipient of a sent message and the sender of a received one: 1 to 2
    // gives 2, 3 to 1 gives 3.
    EXPECT_EQ(all.rows[0].otherParty, 2);
    EXPECT_EQ(all.rows[1].otherParty, 3);
    EXPECT_EQ(all.rows[1].message.GetObject().GetText(), QStringLiteral("D5"));

    // Without that message to himself the user meets only the others.
    QFile::remove(path);
    Keep(VMessage::kMagicReceived, 2, 1, QStringLiteral("от Петровой"));
    Keep(VMessage::kMagicSent, 1, 3, QStringLiteral("Сидорову"));
    EXPECT_EQ(Load(MessagesAll).usersMet.keys(), (QList<int32_t>{2, 3}));
}

TEST_F(HistoryTest, DeletedRecordsLeaveTheListAndADamagedTailIsNoticed)
{
    for (int i = 0; i < 4; ++i)
        Keep(VMessage::kMagicReceived, 2, 1, QStringLiteral("m%1").arg(i));
    VMessageHistory history = Load(MessagesReceived);
    ASSERT_EQ(Texts(history), (QStringList{"m3", "m2", "m1", "m0"}));
    // Rows are newest first, so index 2 is m1 and index 0 is m3; m2 and m0 remain. The result is
    // the number of records marked.
    EXPECT_EQ(DeleteMessageRecords(path, {history.rows[2].position, history.rows[0].position}), 2);
    history = Load(MessagesAll);
    EXPECT_EQ(Texts(history), (QStringList{"m2", "m0"}));
    // A position where no record starts ends the marking.
    EXPECT_EQ(DeleteMessageRecords(path, {3}), 0);
    EXPECT_EQ(Load(MessagesAll).rows.size(), 2);

    // Taken after the deletions, so the later comparison also covers the marks they left in the
    // file.
    const QByteArray bytes = TestEnv::ReadFile(path);
    // The length is given because the bytes end in a zero; without it the array would stop there
    // and hold five bytes instead of six.
    ASSERT_TRUE(TestEnv::WriteFile(path, bytes + QByteArray("MSGi\x02\x00", 6)));
    history = Load(MessagesAll);
    EXPECT_EQ(Texts(history), (QStringList{"m2", "m0"}));
    // The broken ending sets the mark but does not hide the whole records before it.
    EXPECT_TRUE(history.damagedTail);
    // Reading never changes the file.
    EXPECT_EQ(TestEnv::ReadFile(path), bytes + QByteArray("MSGi\x02\x00", 6));

    // No file: nothing listed.
    QFile::remove(path);
    EXPECT_TRUE(Load(MessagesAll).rows.isEmpty());
}

TEST(MessagesHistoryRefresh, OnlyAnOpenHistoryIsAsked)
{
    EXPECT_FALSE(VMessagesHistoryRefresh::Refresh(0));
    QList<int> asked;
    // The handler refers to a local list and stays registered until replaced, so it must be
    // cleared before the test ends. It answers true for kind 1 alone, which shows that Refresh
    // passes the handler's answer on.
    VMessagesHistoryRefresh::Set([&asked](int kind) {
        asked << kind;
        return kind == 1;
    });
    EXPECT_TRUE(VMessagesHistoryRefresh::IsSet());
    EXPECT_FALSE(VMessagesHistoryRefresh::Refresh(0));
    EXPECT_TRUE(VMessagesHistoryRefresh::Refresh(1));
    // The call made before the handler was set left no trace: it returned false by itself.
    EXPECT_EQ(asked, (QList<int>{0, 1}));
    VMessagesHistoryRefresh::Set({});
    EXPECT_FALSE(VMessagesHistoryRefresh::IsSet());
}

} // namespace
