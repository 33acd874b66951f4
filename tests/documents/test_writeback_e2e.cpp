// Writing an edited document back to a real document server on loopback:
// the questions on the way, the cache afterwards, a server that dies in the
// middle of the upload, and the whole road of an edit in another program.

#include "cachefixture.h"
#include "scriptedanswerer.h"
#include "serverfixture.h"

#include "localfilemanager.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdocmanipulator.h"
#include "vfileholders.h"
#include "vfilewatcher.h"
#include "vioexception.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Drives VDocManipulator against a document server on loopback, with one user who edits and a
// second who reads what arrived. The usual path is to take the document, place a writable copy in
// the cache, change that file, write it to the server and return the document. The fixture logs
// both users in, creates a document with one version and records the messages and status texts an
// operation sends; its vetoed field makes one message answer with a refusal. Questions to the user
// go to an answerer created before the operation that may ask. Later tests stop the server during
// an upload, follow a separate editor process, and reopen the cache after lost writes.
const TestTransport kTcp{"TcpPlain", false, false};
const QString kCancel = QStringLiteral("Отменить");

// Answers the version comment as a user would type it.
class CommentWindows : public VDocOperationWindows
{
public:
    // Registers itself as the process-wide instance and the destructor clears it, so one object at
    // a time may live, and it must outlive the operations that may ask for a comment.
    CommentWindows() { VDocOperationWindows::SetInstance(this); }
    ~CommentWindows() override { VDocOperationWindows::SetInstance(nullptr); }

    int AskVersionComment(VVersionCommentInfo &info, const QString &title) override
    {
        // Noted before the decision, so a cancelled dialog counts in titles as well.
        titles.append(title);
        if (!accept)
            return 0;
        info.comment = comment;
        info.flags = flags;
        return 1;
    }

    // With false the dialog answers 0, which stands for the user's cancel, and info stays
    // untouched.
    bool accept = true;
    QString comment;
    int32_t flags = 0;
    QStringList titles;
};

// The editor stand-in, driven a command at a time.
class Editor
{
public:
    // Returns after the process has started and sent its first answer, so a command can follow at
    // once.
    explicit Editor(const QString &path)
    {
        m_process.start(QStringLiteral(TESSIVO_TEST_EDITOR_EXE), {path});
        EXPECT_TRUE(m_process.waitForStarted(30000));
        EXPECT_TRUE(ReadAnswer());
    }
    // Closing the input channel is the sign for the editor to end. Waiting for it keeps the
    // process from holding the file while the test goes on.
    ~Editor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(30000);
        }
    }
    // Blocks until the editor has answered, so when this returns true the file is already in the
    // state the command asked for.
    bool Command(const QByteArray &line)
    {
        m_process.write(line + '\n');
        return ReadAnswer();
    }

private:
    bool ReadAnswer()
    {
        // One arrival of data may carry just part of a line, so it waits until a whole line is
        // there. Each wait may take up to 30 seconds, and a timeout or an ended process answers
        // false.
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return false;
        return m_process.readLine().trimmed() == "ok";
    }
    QProcess m_process;
};

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
bool WaitFor(const std::function<bool()> &condition, int limitMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        // Reports meant for this thread are delivered while events are processed; a plain sleep
        // would keep them waiting and the condition could never come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

class WriteBackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClientMessages();
        ivanov = server.Login(kTcp, QStringLiteral("ivanov"));
        petrova = server.Login(kTcp, QStringLiteral("petrova"));
        // A failed login ends SetUp here, and the test body is then not run, so tests may use both
        // clients without checking them.
        ASSERT_TRUE(ivanov->status.Succeeded()) << ivanov->status.GetText().toStdString();
        ASSERT_TRUE(petrova->status.Succeeded()) << petrova->status.GetText().toStdString();
        const int32_t root = ArchiveRoot(*ivanov);
        ASSERT_TRUE(ivanov->session->FindFolderByName(root, QStringLiteral("Исходящие"), outgoing, ivanov->status));
        hDoc = NewDocumentWithFile(*ivanov, outgoing, QStringLiteral("Отчёт за квартал"), "первая редакция");
        ASSERT_GT(hDoc, 0);
        cache = folders.Open();
        folders.now = QDateTime::currentSecsSinceEpoch();
    }

    // The lambdas and the raw session and cache pointers refer to the fixture, so an operation
    // built from this must be gone before the cache or the client is replaced.
    VDocEnvironment Environment(TestClient &client)
    {
        VDocEnvironment environment;
        environment.session = client.session.get();
        environment.cache = cache.get();
        environment.userId = client.userId;
        environment.send = [this](VMessageId id, VWParam, VLParam) -> VLResult {
            messages.append(id);
            // vetoed is read at the time of the call, so a test can set or clear it after the
            // operation was built. The message is recorded even when it is refused.
            return id == vetoed ? 1 : 0;
        };
        environment.statusText = [this](const QString &text) { statusTexts.append(text); };
        // Off by default, so tests that are not about the version comment are spared its dialog.
        environment.options.commentOverpatching = 0;
        return environment;
    }

    // Asks the server anew, because an older record does not show a holder or an edition that
    // changed since. A failure is noted, but the caller still gets the record.
    VDocumentRecord Read(TestClient &client)
    {
        VDocumentRecord record;
        EXPECT_TRUE(client.session->GetDocument(hDoc, 0, record, client.status)) << client.status.GetText().toStdString();
        return record;
    }
    QByteArray ServerContent(TestClient &client)
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        EXPECT_TRUE(client.session->GetDocumentFile(hDoc, 0, file, client.status))
            << client.status.GetText().toStdString();
        // The download leaves the position behind the written bytes; without going back, readAll
        // would answer nothing.
        file.seek(0);
        return file.readAll();
    }
    QList<VVersionRecord> Versions(TestClient &client)
    {
        QList<VVersionRecord> versions;
        EXPECT_TRUE(client.session->GetVersions(hDoc, versions, client.status)) << client.status.GetText().toStdString();
        return versions;
    }
    // The assertion leaves this helper and not the calling test, so after a failed take the test
    // goes on with a failure already noted.
    void Take(TestClient &client)
    {
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(hDoc, 0));
        take.SetIntentions(QStringLiteral("правка"));
        ASSERT_TRUE(client.session->TakeDocument(take, client.status)) << client.status.GetText().toStdString();
    }
    // Takes the document and places a writable copy in the cache; answers its path.
    QString TakeAndFetch(VDocManipulator &operation, VDocumentRecord &record)
    {
        Take(*ivanov);
        record = Read(*ivanov);
        QString path;
        EXPECT_EQ(operation.PlaceInCacheForEdit(record, &path, VDocManipulator::ModeEdit, 0, QString(), nullptr), 1);
        EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("первая редакция"));
        return path;
    }
    VCacheEntry Entry(int32_t edition)
    {
        // Set beforehand so that a missing entry can be told apart: -1 means no entry, 0 an entry
        // not marked for editing, and 1 one that is marked.
        VCacheEntry entry;
        entry.for_edit = -1;
        cache->GetInfo({hDoc, edition}, entry);
        return entry;
    }

    // Members are destroyed in reverse order: the cache goes before its folders, and both clients
    // go before the server they are connected to.
    ServerFixture server{false};
    std::unique_ptr<TestClient> ivanov;
    std::unique_ptr<TestClient> petrova;
    int32_t outgoing = -1;
    int32_t hDoc = -1;
    CacheFolders folders;
    std::unique_ptr<LocalFileManager> cache;
    QList<VMessageId> messages;
    QStringList statusTexts;
    VMessageId vetoed = 0;
};

TEST_F(WriteBackTest, PublishingSendsTheEditAndMovesTheCacheEntryToTheNewEdition)
{
    VDocManipulator operation(Environment(*ivanov));
    VDocumentRecord record;
    const QString path = TakeAndFetch(operation, record);
    // Kept aside because UpdateToServer reads the record again and replaces its edition.
    const int32_t oldEdition = record.GetEdition();
    ASSERT_TRUE(TestEnv::WriteFile(path, "вторая редакция"));

    ScriptedAnswerer answerer;
    VRequestStatus status;
    // Taking and fetching may have sent messages of their own; the exact list below must hold
    // those of the update alone.
    messages.clear();
    EXPECT_EQ(operation.UpdateToServer(record, status), 1) << status.GetText().toStdString();
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    EXPECT_EQ(messages, (QList<VMessageId>{RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT,
                                           RWM_DOCMANIPULATOR_UPDATE_HANDLE, RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT}));
    EXPECT_TRUE(statusTexts.contains(QStringLiteral("Запись на сервер: %1 ...").arg(QFileInfo(path).fileName())));
    EXPECT_TRUE(statusTexts.last().isEmpty());

    EXPECT_EQ(ServerContent(*petrova), QByteArray("вторая редакция"));
    EXPECT_EQ(Versions(*petrova).size(), 2);
    // The record was read again, and the cache follows it.
    EXPECT_NE(record.GetEdition(), oldEdition);
    // The entry's key is the document with its edition. The old key must disappear and the new one
    // must lead to the same file, or the user's copy would be lost to the cache.
    EXPECT_FALSE(cache->Lookup({hDoc, oldEdition}));
    const VCacheEntry entry = Entry(record.GetEdition());
    EXPECT_EQ(entry.fullPath, path);
    // Publishing does not return the document, so the copy stays marked for editing.
    EXPECT_EQ(entry.for_edit, 1);
}

TEST_F(WriteBackTest, QuestionsBeforeTheWriteDecideWhatReachesTheServer)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        bool holdOpen;        // the editor keeps the file open
        // With 1 the question speaks of the end of editing, and a cancel leads to the same
        // question again instead of ending the write.
        int askWhileLocked;
        // As the cases show, 0 makes a new version without asking, 1 overwrites the active
        // version, and 2 asks the user.
        int32_t newVersionOption;
        bool externalCommand;
        // Used up in order, one for each question. IdCustomFirst is the first of the question's
        // own buttons and IdCustomFirst + 1 the second.
        QList<int> answers;
        int expectedResult;
        QStringList expectedQuestions; // a part of each question's text
        int versionsAdded;
    };
    const QString empty = QStringLiteral("имеет нулевую длину");
    const QString lockedUpdate = QStringLiteral("Перед внесением изменений на сервер");
    const QString lockedEnd = QStringLiteral("Перед окончанием редактирования");
    const QString newVersion = QStringLiteral("Создать новую версию для документа");
    // A result of 1 does not prove a write: No to the empty file gives 1 with nothing sent, so the
    // caller can go on. An unchanged number of versions does not disprove one either, since No to
    // the new version puts the content into the active version.
    const Case cases[] = {
        {"empty file, No: nothing written, the caller goes on", "", false, 0, 0, false, {VMB::IdNo}, 1, {empty}, 0},
        {"empty file, Yes: written", "", false, 0, 0, false, {VMB::IdYes}, 1, {empty}, 1},
        {"held file, Отменить: nothing written", "held", true, 0, 0, false, {VMB::IdCustomFirst + 1}, 0,
         {lockedUpdate}, 0},
        {"held file, Продолжить: written", "held", true, 0, 0, false, {VMB::IdCustomFirst}, 1, {lockedUpdate}, 1},
        {"held at the end of editing: asked again until the user decides", "held", true, 1, 0, false,
         {VMB::IdCancel, VMB::IdCustomFirst}, 1, {lockedEnd, lockedEnd}, 1},
        {"held while a command of another program runs: not asked", "held", true, 0, 0, true, {}, 1, {}, 1},
        {"new version asked, Yes: a new version", "asked", false, 0, 2, false, {VMB::IdYes}, 1, {newVersion}, 1},
        {"new version asked, No: the active version is overwritten", "asked", false, 0, 2, false, {VMB::IdNo}, 1,
         {newVersion}, 0},
        {"no new version by the option", "kept", false, 0, 1, false, {}, 1, {}, 0},
    };
    // Taken once for all the cases. Nothing returns the document in between and its versions add
    // up, so each case measures its own starting number and content.
    Take(*ivanov);
    const QString folder = TestEnv::MakeDir(QStringLiteral("questions"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VDocEnvironment environment = Environment(*ivanov);
        environment.options.newVersionOnUpdate = c.newVersionOption;
        VDocManipulator operation(environment);
        VDocumentRecord record = Read(*ivanov);
        const int versionsBefore = int(Versions(*ivanov).size());
        const QByteArray before = ServerContent(*ivanov);
        const QString path = folder + QStringLiteral("/file.txt");
        ASSERT_TRUE(TestEnv::WriteFile(path, c.content));
        // Lives for one pass of the loop. Its destructor ends the editor process and thereby frees
        // the file, which the next case writes again under the same path.
        std::unique_ptr<Editor> editor;
        if (c.holdOpen) {
            editor = std::make_unique<Editor>(path);
            ASSERT_TRUE(editor->Command("open"));
        }
        VClientContext::SetExternalCommand(c.externalCommand ? 1 : 0);
        ScriptedAnswerer answerer(c.answers);
        VRequestStatus status;
        const int result = operation.WriteToServer(record, path, &status, 0, QDateTime(), c.askWhileLocked, 1, 0);
        // The setting belongs to the whole process, so it is cleared before the checks, one of
        // which can leave the test early.
        VClientContext::SetExternalCommand(0);

        EXPECT_EQ(result, c.expectedResult) << status.GetText().toStdString();
        // Must stop on a different number, since the loop below takes both lists by the same
        // index.
        ASSERT_EQ(answerer.Count(), c.expectedQuestions.size()) << answerer.LastText().toStdString();
        for (int i = 0; i < answerer.Count(); ++i)
            EXPECT_TRUE(answerer.Questions().at(i).text.contains(c.expectedQuestions.at(i)))
                << answerer.Questions().at(i).text.toStdString();
        EXPECT_EQ(int(Versions(*ivanov).size()), versionsBefore + c.versionsAdded);
        // Decides which content the server must have. "empty file, No" expects 1 but keeps the old
        // content; "held file, Отменить" expects 0 and keeps it too; "new version asked, No" has
        // content, so its No still counts as written.
        const bool written = c.expectedResult == 1 && !(c.content.isEmpty() && c.answers.value(0) == VMB::IdNo);
        EXPECT_EQ(ServerContent(*ivanov), written ? c.content : before);
    }
}

// Answers every question with its default button, as Enter does.
class EnterAnswerer : public VAskUser
{
public:
    // Takes the place of the process-wide answerer, so no ScriptedAnswerer may be active at the
    // same time.
    EnterAnswerer() { VAskUser::SetInstance(this); }
    ~EnterAnswerer() override { VAskUser::SetInstance(nullptr); }
    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int defaultIndex,
                       const QList<VMessageBoxButton> &, int) override
    {
        texts << text;
        // The low four bits of the style choose the set of buttons. For Yes and No, default index
        // 1 means the second button, so Enter answers No; with another index it answers Yes.
        if ((style & 0xF) == VMB::YesNo)
            return defaultIndex == 1 ? VMB::IdNo : VMB::IdYes;
        return VMB::IdOk;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }
    QStringList texts;
};

TEST_F(WriteBackTest, AnEmptyFileIsNotWrittenOverTheDocumentWhenTheUserPressesEnter)
{
    Take(*ivanov);
    VDocEnvironment environment = Environment(*ivanov);
    VDocManipulator operation(environment);
    VDocumentRecord record = Read(*ivanov);
    const int versionsBefore = int(Versions(*ivanov).size());
    const QByteArray before = ServerContent(*ivanov);
    const QString path = TestEnv::MakeDir(QStringLiteral("emptyenter")) + QStringLiteral("/file.txt");
    ASSERT_TRUE(TestEnv::WriteFile(path, ""));
    EnterAnswerer enter;
    VRequestStatus status;
    // The answer is 1 although nothing is sent: declining the empty file does not fail the
    // operation. What shows that the document was kept is the number of versions and the content
    // checked below.
    EXPECT_EQ(operation.WriteToServer(record, path, &status, 0, QDateTime(), 0, 1, 0), 1);
    ASSERT_EQ(enter.texts.size(), 1);
    EXPECT_TRUE(enter.texts.first().contains(QStringLiteral("имеет нулевую длину"))) << enter.texts.first().toStdString();
    EXPECT_EQ(int(Versions(*ivanov).size()), versionsBefore);
    EXPECT_EQ(ServerContent(*ivanov), before);
}

TEST_F(WriteBackTest, TheVersionCommentComesFromTheDialogAndCancelWritesNothing)
{
    CommentWindows windows;
    Take(*ivanov);
    VDocEnvironment environment = Environment(*ivanov);
    environment.options.commentOverpatching = 1;
    VDocManipulator operation(environment);
    const QString path = TestEnv::MakeDir(QStringLiteral("comment")) + QStringLiteral("/file.txt");
    ASSERT_TRUE(TestEnv::WriteFile(path, "с комментарием"));

    VDocumentRecord record = Read(*ivanov);
    windows.accept = false;
    VRequestStatus status;
    // A cancelled comment answers 0 and must stop before the upload, so the document still has its
    // first version alone.
    EXPECT_EQ(operation.WriteToServer(record, path, &status, 0, QDateTime(), 0, 0, 0), 0);
    EXPECT_EQ(Versions(*ivanov).size(), 1);

    windows.accept = true;
    windows.comment = QStringLiteral("Исправлены сроки поставки");
    EXPECT_EQ(operation.WriteToServer(record, path, &status, 0, QDateTime(), 0, 0, 0), 1)
        << status.GetText().toStdString();
    EXPECT_EQ(windows.titles, (QStringList{QStringLiteral("Обновление документа"), QStringLiteral("Обновление документа")}));
    const QList<VVersionRecord> versions = Versions(*petrova);
    ASSERT_EQ(versions.size(), 2);
    bool found = false;
    // Searches all versions for the text, so the test does not depend on the order in which the
    // server lists them.
    for (const VVersionRecord &version : versions)
        found = found || version.GetText() == windows.comment;
    EXPECT_TRUE(found);

    // Without the option the dialog is skipped.
    environment.options.commentOverpatching = 0;
    // A second operation is built because the option was changed in the local environment after
    // the first had been given it.
    VDocManipulator quiet(environment);
    EXPECT_EQ(quiet.WriteToServer(record, path, &status, 0, QDateTime(), 0, 0, 0), 1);
    EXPECT_EQ(windows.titles.size(), 2);
}

TEST_F(WriteBackTest, OnlyTheHolderPublishesAndAVetoStopsSilently)
{
    // Shared by the three parts below, so its count runs on: 1 after the first refusal, 2 after
    // the second, and still 2 after the veto.
    ScriptedAnswerer answerer;
    VDocManipulator operation(Environment(*ivanov));
    VRequestStatus status;
    {
        SCOPED_TRACE("nobody holds it");
        VDocumentRecord record = Read(*ivanov);
        messages.clear();
        EXPECT_EQ(operation.UpdateToServer(record, status), 0);
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_TRUE(answerer.LastText().contains(QStringLiteral("так как он Вами не занят для редактирования")));
        // The refusal comes after the announcement and before the write, so the later messages of
        // an update are missing.
        EXPECT_EQ(messages, QList<VMessageId>{RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT});
    }
    {
        SCOPED_TRACE("another user holds it");
        Take(*petrova);
        VDocumentRecord record = Read(*ivanov);
        EXPECT_EQ(operation.UpdateToServer(record, status), 0);
        EXPECT_EQ(answerer.Count(), 2);
    }
    {
        SCOPED_TRACE("vetoed");
        // petrova still holds the document here, so without the veto this call would raise the
        // same question as the part before. That the count stays at 2 shows that the veto is
        // heeded before the holder is checked.
        vetoed = RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT;
        VDocumentRecord record = Read(*ivanov);
        EXPECT_EQ(operation.UpdateToServer(record, status), 0);
        EXPECT_EQ(answerer.Count(), 2);
    }
    EXPECT_EQ(Versions(*ivanov).size(), 1);
}

TEST_F(WriteBackTest, WithoutALocalFileTheHolderIsToldNothingIsWritten)
{
    Take(*ivanov);
    ScriptedAnswerer answerer;
    VDocManipulator operation(Environment(*ivanov));
    VDocumentRecord record = Read(*ivanov);
    VRequestStatus status;
    // No cached copy and no working folder: the document was only marked as taken.
    EXPECT_EQ(operation.UpdateFromLocalFile(record, status, 1, 0, 1), 1);
    // The answer 1 lets the caller go on to return the document. The report tells the holder that
    // it will be released although no file was sent.
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(answerer.LastText().contains(QStringLiteral("будет освобожден")));
    // The same without the report: silent.
    EXPECT_EQ(operation.UpdateFromLocalFile(record, status, 0, 0, 1), 1);
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(Versions(*ivanov).size(), 1);
}

TEST_F(WriteBackTest, AWorkingFolderFileTheCacheDoesNotKnowIsSentAfterTheUserAgrees)
{
    Take(*ivanov);
    const QString folder = TestEnv::MakeDir(QStringLiteral("workfolder"));
    // A folder documents may be written to: a file elsewhere is never sent.
    VDocEnvironment environment = Environment(*ivanov);
    environment.allowedFolders = {folder};
    VDocManipulator operation(environment);
    VDocumentRecord record = Read(*ivanov);
    record.SetWorkingDir(folder);
    // The file must carry the document's own name and extension, because that is how it is looked
    // for in the working folder.
    const QString path = folder + QLatin1Char('/') + record.GetName() + record.GetExtension();
    ASSERT_TRUE(TestEnv::WriteFile(path, "из рабочего каталога"));

    struct Step
    {
        int answer;
        int result;
        int versions;
    };
    // No comes first because the version numbers are running totals: refusing leaves 1, and
    // agreeing then raises it to 2. After the other order the refusal could not be seen in the
    // total.
    for (const Step step : {Step{VMB::IdNo, 0, 1}, Step{VMB::IdYes, 1, 2}}) {
        ScriptedAnswerer answerer({step.answer});
        VRequestStatus status;
        EXPECT_EQ(operation.UpdateFromLocalFile(record, status, 1, 0, 0), step.result);
        // At least one, since the question about the missing cache link is the first but need not
        // be the last.
        ASSERT_GE(answerer.Count(), 1);
        EXPECT_TRUE(answerer.Questions().first().text.contains(QStringLiteral("нет ссылки в кеше")));
        EXPECT_EQ(Versions(*ivanov).size(), step.versions);
    }
    EXPECT_EQ(ServerContent(*petrova), QByteArray("из рабочего каталога"));
}

TEST_F(WriteBackTest, AnEditSurvivesAServerThatDiesDuringTheUploadAndIsSentAfterReconnecting)
{
    VDocManipulator first(Environment(*ivanov));
    VDocumentRecord record;
    const QString path = TakeAndFetch(first, record);
    const int32_t edition = record.GetEdition();
    // Several blocks, so the server can go between two of them.
    QByteArray edit;
    // Grows line by line to at least 614400 bytes. In blocks of 65536 bytes that makes ten, so the
    // server is stopped well before the last one.
    for (int line = 0; edit.size() < 600 * 1024; ++line)
        edit += "строка правки " + QByteArray::number(line) + '\n';
    ASSERT_TRUE(TestEnv::WriteFile(path, edit));

    ivanov->session->SetUploadBlockSize(64 * 1024);
    // Runs inside the upload, on the report that a block is done, so the server goes away while
    // the file is still incomplete.
    ivanov->session->SetProgressCallback([&](int32_t phase, int32_t value) {
        if (phase == VServerSession::PhaseBlockDone && value == 2)
            server.Stop();
    });
    ScriptedAnswerer answerer;
    VRequestStatus status;
    // Stays -1 when EndEdit throws. The break may show as an exception or as a result, and the
    // test accepts both as long as the result is not 1.
    int result = -1;
    try {
        result = first.EndEdit(record, status);
    } catch (const VIOException &) {
        // The program's event dispatch starts the reconnection from here.
    }
    EXPECT_NE(result, 1);

    // Nothing local has changed: the file, its entry and its edit mark.
    EXPECT_EQ(TestEnv::ReadFile(path), edit);
    EXPECT_EQ(Entry(edition).for_edit, 1);
    EXPECT_EQ(Entry(edition).fullPath, path);

    server.Restart();
    // Both users log in again, because the sessions made in SetUp belonged to the server that was
    // stopped.
    auto again = server.Login(kTcp, QStringLiteral("ivanov"));
    ASSERT_TRUE(again->status.Succeeded()) << again->status.GetText().toStdString();
    auto reader = server.Login(kTcp, QStringLiteral("petrova"));
    ASSERT_TRUE(reader->status.Succeeded());
    // The half-sent file never became a version.
    EXPECT_EQ(ServerContent(*reader), QByteArray("первая редакция"));

    // Nor was the document returned.
    VDocManipulator second(Environment(*again));
    VDocumentRecord current = Read(*again);
    // The holder is still the same user although the session is a new one, and this is what allows
    // the second attempt to send the edit.
    EXPECT_EQ(current.GetHolderId(), again->userId);
    // Uses the same cache as the first attempt, whose entry still leads to the edited file, so
    // nothing has to be fetched or typed again.
    EXPECT_EQ(second.EndEdit(current, status), 1) << status.GetText().toStdString();
    EXPECT_EQ(ServerContent(*reader), edit);
    EXPECT_EQ(Read(*reader).GetHolderId(), 0);
}

TEST_F(WriteBackTest, TheEditorsSaveAndCloseLeadToTheWriteAndTheReturn)
{
    // The application object keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "writeback";
    char *argv[] = {name, nullptr};
    // WaitFor needs an application object to process events, and with it the watcher's reports can
    // reach this thread.
    QCoreApplication app(argc, argv);
    RegisterClientMessages();

    VDocManipulator operation(Environment(*ivanov));
    VDocumentRecord record = Read(*ivanov);
    VRequestStatus status;
    ASSERT_EQ(operation.CheckOut(record, status, nullptr, 1), 1) << status.GetText().toStdString();
    QString path;
    ASSERT_EQ(operation.PlaceInCacheForEdit(record, &path, VDocManipulator::ModeEdit, 0, QString(), nullptr), 1);
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("первая редакция"));
    EXPECT_TRUE(QFileInfo(path).isWritable());
    // The second user sees who holds it while it is taken.
    EXPECT_EQ(Read(*petrova).GetHolderId(), ivanov->userId);

    // The watcher's reports arrive on this thread, as the main window's would.
    QList<VMessageId> reports;
    // Starts from the program's own environment and replaces what the test must control: the
    // switches, the lock test and the way reports are sent.
    VFileWatcher::Environment environment = VFileWatcher::ProgramEnvironment();
    environment.reportChanges = [] { return true; };
    environment.reportClosing = [] { return true; };
    environment.pausesActive = [] { return true; };
    // Atomic because the count is raised by the watcher's lock test while this thread reads it.
    std::atomic<int> looks{0};
    environment.lockTest = [&looks](const VWatchedFile &file) {
        const int result = CanOpenExclusively(*file.folder, file.name);
        ++looks;
        return result;
    };
    // Declared before the watcher, as are the list and the counter, so all three outlive it and a
    // late report still finds them.
    struct Receiver : VMessageTarget
    {
        QList<VMessageId> *reports;
        VLResult HandleWindowMessage(VMessageId id, VWParam, VLParam) override
        {
            reports->append(id);
            return 0;
        }
    } receiver;
    receiver.reports = &reports;
    environment.send = [&receiver](uint32_t message, const VDocumentRecord *document) {
        VWindowMessages::Send(receiver.Ref(), message, 0, reinterpret_cast<VLParam>(document));
    };
    VFileWatcher watcher({200, 100, 300, 100}, environment);

    Editor editor(path);
    ASSERT_TRUE(editor.Command("open"));
    watcher.Watch(path, &record);
    // Two lock tests must have run before the file is changed, so that the watcher has seen it
    // held open. Otherwise the later close might not be noticed as a change from open to closed.
    ASSERT_TRUE(WaitFor([&] { return looks.load() >= 2; }));
    ASSERT_TRUE(editor.Command("write новая редакция из редактора"));
    ASSERT_TRUE(WaitFor([&] { return reports.contains(RWM_FILEWATCHER_FILECHANGED); }));
    ASSERT_TRUE(editor.Command("close"));
    ASSERT_TRUE(WaitFor([&] { return reports.contains(RWM_FILEWATCHER_FILECLOSED); }));

    // The end of the edit: write, then return once the server has the version.
    ScriptedAnswerer answerer;
    // Called after the close was reported, since a file still held by the editor would raise the
    // question about the locked file. The count of 0 below shows that it did not.
    ASSERT_EQ(operation.EndEdit(record, status), 1) << status.GetText().toStdString();
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();

    EXPECT_EQ(ServerContent(*petrova), QByteArray("новая редакция из редактора"));
    EXPECT_EQ(Read(*petrova).GetHolderId(), 0);
}

} // namespace

// A program that stops between sending an edit and returning the document
// must not leave an old edition marked for editing for good: the next start
// settles each mark with the server. The stop is the cache's own fault
// injection: from the upload on, nothing the cache writes reaches the disk,
// so the next start finds the index as it was before the upload.
TEST_F(WriteBackTest, AStopBetweenTheUploadAndTheReturnLeavesACleanIndexAtTheNextStart)
{
    enum class Stop { BeforeTheReturn, AfterTheReturn, ReturnedElsewhereWithLocalEdits };
    const struct
    {
        const char *what;
        Stop stop;
        bool stillHeld;
        // Whether the next start must tell the user something. This is so in the one case where
        // the local edit never reached the server and the document is no longer held.
        bool told;
    } cases[] = {
        {"the return never reached the server", Stop::BeforeTheReturn, true, false},
        {"returned, the index never updated", Stop::AfterTheReturn, false, false},
        {"returned from another computer, the local edit never sent", Stop::ReturnedElsewhereWithLocalEdits, false,
         true},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the fixture's document, which Take, Read, ServerContent and Entry all use, so
        // that no case inherits the holder or the cache entry of another.
        hDoc = NewDocumentWithFile(*ivanov, outgoing, QStringLiteral("Правка %1").arg(index++), "первая редакция");
        ASSERT_GT(hDoc, 0);
        VDocumentRecord record;
        int32_t edition = 0;
        QString path;
        {
            // Lives in an inner block because it keeps a plain pointer to the cache, which is
            // destroyed right after the block.
            VDocManipulator operation(Environment(*ivanov));
            path = TakeAndFetch(operation, record);
            edition = record.GetEdition();
            ASSERT_TRUE(TestEnv::WriteFile(path, "правка"));
            ASSERT_EQ(Entry(edition).for_edit, 1);
            ScriptedAnswerer answerer;
            VRequestStatus status;
            if (c.stop == Stop::ReturnedElsewhereWithLocalEdits) {
                // A second session of the same user stands for the other computer. It returns the
                // document without touching the local cache, so the edit mark stays behind.
                auto elsewhere = server.Login(kTcp, QStringLiteral("ivanov"));
                ASSERT_TRUE(elsewhere->status.Succeeded());
                ASSERT_TRUE(elsewhere->session->ReleaseDocument(VURL().MakeDocument(hDoc, 0), elsewhere->status))
                    << elsewhere->status.GetText().toStdString();
            } else {
                // Refusing this message lets the upload finish and stops EndEdit before the
                // return. With 0 nothing is refused and the document is returned as well.
                vetoed = c.stop == Stop::BeforeTheReturn ? RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT : 0;
                // Switched on after TakeAndFetch, so the entry and its edit mark are already on
                // disk and what follows is lost.
                LocalFileManager::SetWriteFailureForTests(0);
                operation.EndEdit(record, status);
                vetoed = 0;
                // Holds for both stops, since each of them lies after the upload.
                EXPECT_EQ(ServerContent(*petrova), QByteArray("правка"));
            }
        }
        // The program is gone; what it could not write stays unwritten.
        cache.reset();
        // Switched back after the cache is destroyed, so that whatever it writes while closing is
        // lost too, as in a real stop.
        LocalFileManager::SetWriteFailureForTests(-1);
        EXPECT_EQ(Read(*petrova).GetHolderId() != 0, c.stillHeld);

        // The next start: the index still marks the old edition.
        cache = folders.Open();
        // Confirms the starting point: the reopened index still marks the old edition, even where
        // the server already has the edit.
        ASSERT_EQ(Entry(edition).for_edit, 1);
        ScriptedAnswerer answerer;
        cache->ReconcileEditMarks(*ivanov->session, ivanov->userId);
        const VDocumentRecord current = Read(*ivanov);
        // While the user still holds the document, the old edition's entry is gone, which Entry
        // shows as -1, and the server's current edition has the mark and the same path.
        if (c.stillHeld) {
            // Still the user's to finish: the mark moved to the server's edition.
            EXPECT_NE(current.GetEdition(), edition);
            EXPECT_EQ(Entry(edition).for_edit, -1);
            EXPECT_EQ(Entry(current.GetEdition()).for_edit, 1);
            EXPECT_EQ(Entry(current.GetEdition()).fullPath, path);
        } else {
            // Once the document was returned, the entry stays with its path and loses the mark:
            // for_edit goes from 1 to 0, not to -1.
            EXPECT_EQ(Entry(edition).for_edit, 0);
            EXPECT_EQ(Entry(edition).fullPath, path);
        }
        // The local copy is never touched.
        EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("правка"));
        ASSERT_EQ(answerer.Count(), c.told ? 1 : 0) << answerer.LastText().toStdString();
        if (c.told) {
            // The message names the file, so the user can find the edit that was not sent.
            EXPECT_TRUE(answerer.LastText().contains(path)) << answerer.LastText().toStdString();
        }

        // The start after that finds nothing to settle and says nothing.
        cache.reset();
        // Reads the index from disk again, which shows that the settled marks were saved and not
        // just changed in memory.
        cache = folders.Open();
        ScriptedAnswerer later;
        cache->ReconcileEditMarks(*ivanov->session, ivanov->userId);
        EXPECT_EQ(later.Count(), 0) << later.LastText().toStdString();
        EXPECT_EQ(Entry(edition).for_edit, c.stillHeld ? -1 : 0);
    }
}
