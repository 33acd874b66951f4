// Synchronisation of the local file cache with the document server over a
// real loopback connection, with the user's answers scripted.

#include "cachefixture.h"
#include "serverfixture.h"

#include "vaskuser.h"
#include "vfolderrecords.h"
#include "vrequeststatus.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

// Runs SynchronizeCache on a cache whose entries partly disagree with the server and checks which
// marks and files are left. SetUp makes three documents on the server and registers seven entries,
// four of them under numbers it never creates there. Each question raised goes to
// AnswersByQuestion, which finds the scripted reply by a fragment of the message. Afterwards
// ForEdit reads the marks and OnDisk the files. The second test synchronises twice on one cache,
// so its later half starts from what the cancelled run left.
const TestTransport kTcp{"TcpPlain", false, false};

// Answers each of the three questions by its message; counts them.
class AnswersByQuestion : public VAskUser
{
public:
    // The newest object takes the questions: in the cancel test, again replaces answers while that
    // one is still alive. The destructor sets no earlier instance back.
    AnswersByQuestion() { VAskUser::SetInstance(this); }
    ~AnswersByQuestion() override { VAskUser::SetInstance(nullptr); }

    // Keys are tried in the map's sorted order and the first one contained in the text wins, so a
    // message holding two of them counts for one only. An unmatched message is counted as other
    // and answered No.
    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int, const QList<VMessageBoxButton> &,
                       int) override
    {
        styles.append(style);
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            if (text.contains(it.key())) {
                asked[it.key()] += 1;
                return it.value();
            }
        }
        asked[QStringLiteral("other")] += 1;
        return VMB::IdNo;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }

    QMap<QString, int> answers;
    QMap<QString, int> asked;
    QList<uint32_t> styles;
};

// Remembers what the synchronisation showed of its progress.
struct Progress : VCacheProgress
{
    void SetPosition(int position) override { last = position; }
    void Finish() override { finished = true; }
    // Static because the test keeps no pointer to the object its factory creates.
    static inline int range = 0;
    static inline int last = 0;
    static inline bool finished = false;
};

const QString kUnknown = QStringLiteral("не найден на сервере.\nУдалить файл?");
const QString kUnknownEdit = QStringLiteral("занятый Вами для редактирования");
const QString kFreeHold = QStringLiteral("никем не занят");

class CacheSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = server.Login(kTcp, QStringLiteral("ivanov"));
        ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        const int32_t folder = PersonalFolder(*client);
        ASSERT_GE(folder, 0);
        plain = NewDocumentWithFile(*client, folder, QStringLiteral("простой"), "p");
        taken = NewDocumentWithFile(*client, folder, QStringLiteral("взятый"), "t");
        released = NewDocumentWithFile(*client, folder, QStringLiteral("отпущенный"), "r");
        // Only this document is taken on the server. The one called released gets the same local
        // mark of 1 below but is held by nobody, which is the difference the synchronisation must
        // find.
        VTakeRecord take;
        take.SetDocument(VURL(QStringLiteral("D%1").arg(taken)));
        ASSERT_TRUE(client->session->TakeDocument(take, client->status)) << client->status.GetText().toStdString();

        cache = folders.Open();
        Cache(plain, QStringLiteral("plain.txt"), 0);
        Cache(taken, QStringLiteral("T/taken.txt"), 1);
        Cache(released, QStringLiteral("released.txt"), 1);
        Cache(kGone1, QStringLiteral("gone1.txt"), 0);
        Cache(kGone2, QStringLiteral("G/gone2.txt"), 0);
        Cache(kGoneEdit, QStringLiteral("goneedit.txt"), 1);
        // A working-folder copy is not the cache's: never asked about.
        const QString work = TestEnv::MakeDir(QStringLiteral("work")) + QStringLiteral("/w.txt");
        TestEnv::WriteFile(work, "w");
        VRequestStatus status;
        ASSERT_TRUE(cache->AddFile({kGoneOutside, 1}, QString(), work, 0, CacheFolders::Record(kGoneOutside, 1), status));
    }

    void Cache(int32_t hDoc, const QString &name, int32_t forEdit)
    {
        folders.PutFile(name, "data");
        VRequestStatus status;
        ASSERT_TRUE(cache->AddFile({hDoc, 1}, QString(), name, forEdit, CacheFolders::Record(hDoc, 1), status))
            << status.GetText().toStdString();
    }
    // Gives -1 when the cache has no such entry, so a dropped entry differs from one kept with the
    // mark 0.
    int32_t ForEdit(int32_t hDoc)
    {
        VCacheEntry entry;
        return cache->GetInfo({hDoc, 1}, entry) ? entry.for_edit : -1;
    }
    // The name is joined without a separator, so cacheFolder has to end in one.
    bool OnDisk(const QString &name) const { return QFileInfo::exists(folders.config.cacheFolder + name); }

    static constexpr int32_t kGone1 = 990001;
    static constexpr int32_t kGone2 = 990002;
    static constexpr int32_t kGoneEdit = 990003;
    static constexpr int32_t kGoneOutside = 990004;

    // Members are destroyed from the last to the first: the cache goes before its folders, and the
    // client before the server it is connected to.
    ServerFixture server{false};
    std::unique_ptr<TestClient> client;
    int32_t plain = -1, taken = -1, released = -1;
    CacheFolders folders;
    std::unique_ptr<LocalFileManager> cache;
};

TEST_F(CacheSyncTest, AnswersSettleEveryDifference)
{
    VCacheProgress::SetFactory([](int range, const QString &text) -> VCacheProgress * {
        EXPECT_EQ(text, QStringLiteral("Синхронизация локального кеша...."));
        Progress::range = range;
        return new Progress;
    });

    AnswersByQuestion answers;
    answers.answers[kUnknown] = VMB::IdNoAll;   // keep unknown files, and mark them held
    answers.answers[kUnknownEdit] = VMB::IdYes; // drop the edit of a deleted document
    answers.answers[kFreeHold] = VMB::IdYesAll; // release the mark nobody holds
    ASSERT_TRUE(cache->SynchronizeCache(*client->session));
    VCacheProgress::SetFactory({});

    // Two entries, gone1 and gone2, call for this question, yet the reply to the first settles the
    // second.
    EXPECT_EQ(answers.asked.value(kUnknown), 1) << "no-to-all is remembered";
    EXPECT_EQ(answers.asked.value(kUnknownEdit), 1);
    EXPECT_EQ(answers.asked.value(kFreeHold), 1);
    EXPECT_EQ(answers.asked.value(QStringLiteral("other")), 0);
    for (uint32_t style : answers.styles)
        EXPECT_EQ(style, uint32_t(VMB::YesAllNoAllCancel | VMB::IconQuestion));

    EXPECT_EQ(ForEdit(plain), 0);
    EXPECT_EQ(ForEdit(taken), 1) << "held by me on the server";
    EXPECT_EQ(ForEdit(released), 0);
    EXPECT_EQ(ForEdit(kGone1), 1);
    EXPECT_EQ(ForEdit(kGone2), 1);
    EXPECT_EQ(ForEdit(kGoneEdit), -1);
    EXPECT_FALSE(OnDisk(QStringLiteral("goneedit.txt")));
    EXPECT_TRUE(OnDisk(QStringLiteral("gone1.txt")));
    EXPECT_TRUE(cache->Lookup({kGoneOutside, 1}));
    // All seven entries count, including the one outside the cache folder, though that one raises
    // no question.
    EXPECT_EQ(Progress::range, 7);
    EXPECT_EQ(Progress::last, 7);
    EXPECT_TRUE(Progress::finished);

    // The marks reached the companions: a rebuilt index keeps them.
    QFile::remove(folders.config.indexPath);
    // Destroyed first, because in a plain assignment Open would run while the old manager still
    // existed.
    cache.reset();
    cache = folders.Open();
    EXPECT_EQ(ForEdit(kGone1), 1);
    EXPECT_EQ(ForEdit(released), 0);
}

// Deletions wait until the questions are over: a Yes given for gone1 or gone2 before the Cancel
// has no effect on disk. The checks therefore hold in whatever order the entries are visited.
TEST_F(CacheSyncTest, CancelKeepsWhatWasDecidedAndDeletesNothing)
{
    AnswersByQuestion answers;
    answers.answers[kUnknown] = VMB::IdYes;
    answers.answers[kUnknownEdit] = VMB::IdCancel;
    answers.answers[kFreeHold] = VMB::IdYes;
    EXPECT_FALSE(cache->SynchronizeCache(*client->session));
    EXPECT_EQ(answers.asked.value(kUnknownEdit), 1);
    for (const char *name : {"gone1.txt", "G/gone2.txt", "goneedit.txt", "plain.txt"})
        EXPECT_TRUE(OnDisk(QString::fromLatin1(name))) << name;
    EXPECT_EQ(ForEdit(kGoneEdit), 1);

    // Yes to all deletes every unknown file that is not an edit, after the last question.
    AnswersByQuestion again;
    again.answers[kUnknown] = VMB::IdYesAll;
    again.answers[kUnknownEdit] = VMB::IdNo;
    again.answers[kFreeHold] = VMB::IdNo;
    ASSERT_TRUE(cache->SynchronizeCache(*client->session));
    EXPECT_EQ(again.asked.value(kUnknown), 1);
    EXPECT_FALSE(OnDisk(QStringLiteral("gone1.txt")));
    EXPECT_FALSE(OnDisk(QStringLiteral("G/gone2.txt")));
    EXPECT_FALSE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("G")));
    // The edit is asked about separately, so yes-to-all does not cover it; No keeps both the file
    // and its mark of 1.
    EXPECT_TRUE(OnDisk(QStringLiteral("goneedit.txt")));
    EXPECT_EQ(ForEdit(kGoneEdit), 1);
    EXPECT_TRUE(OnDisk(QStringLiteral("plain.txt")));
}

} // namespace
