/*
 * Runs the file watcher against real files that a separate editor process opens, saves and closes,
 * and checks which change and closing reports reach the main window, on which thread and how soon.
 * A test sets the two report options, builds a watcher whose lock tests are counted, drives the
 * editor through its standard input, and waits until the count or the reports have moved on.
 * Reports are handed over while the user-interface thread processes events, so waiting has to pump
 * them. The counter is shared between the workers and the test. The watcher must be gone before
 * the window, the context and the counter it uses.
 */
#include "vfilewatcher.h"

#include "testenv.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdocumentrecord.h"
#include "vfileholders.h"
#include "vfileoperations.h"
#include "vmainframeinterface.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Keeps a copy of the name rather than the record pointer, so a test can compare it long after the
// handler has returned.
struct Report
{
    VMessageId id = 0;
    QString document;
    bool onUiThread = false;
};

// The main window as far as the watcher sees it: it takes the reports.
class FakeMainWindow : public VMainFrameInterface, public VMessageTarget
{
public:
    QObject *FrameObject() override { return nullptr; }
    bool CreateAndShow(int) override { return true; }
    bool RequestClose() override { return true; }

    VLResult HandleWindowMessage(VMessageId id, VWParam, VLParam lParam) override
    {
        // The record travels as a pointer inside lParam; a null one is noted as an empty name
        // instead of being read.
        const auto *document = reinterpret_cast<const VDocumentRecord *>(lParam);
        // The thread has to be noted inside the handler, the one place where it can be seen. The
        // list has no lock: it relies on the handler running on the thread that reads it.
        reports.append({id, document ? document->GetName() : QString(), VWindowMessages::IsUiThread()});
        return 0;
    }

    // Keeps the order of arrival, so a comparison with an expected list checks the order and the
    // number of reports at once.
    QList<VMessageId> Ids() const
    {
        QList<VMessageId> ids;
        for (const Report &report : reports)
            ids.append(report.id);
        return ids;
    }

    QList<Report> reports;
};

// Pumps the user-interface thread's events until the condition holds; a
// generous limit only keeps a broken build from hanging.
bool WaitFor(const std::function<bool()> &condition, int limitMs = 60000)
{
    // The condition is tested before the limit, so one that already holds returns true without a
    // single event being processed. A condition that looks at a clock turns this into a pause that
    // still pumps events.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        // Reports from the workers are delivered inside this call. The short sleep after it keeps
        // the loop from using a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// The editor stand-in, driven a command at a time.
class Editor
{
public:
    // The program answers once, unasked, after it has started. Reading that answer here keeps each
    // later answer paired with its own command. ASSERT macros cannot be used in a constructor, so
    // a failed start shows as EXPECT failures and then as a failed first command.
    explicit Editor(const QString &path, const QStringList &extra = {})
    {
        m_process.start(QStringLiteral(TESSIVO_TEST_EDITOR_EXE), QStringList{path} + extra);
        EXPECT_TRUE(m_process.waitForStarted(30000));
        EXPECT_TRUE(ReadAnswer());
    }
    // Serves the test that left early through a failed ASSERT. Closing the write channel gives the
    // program the end of its input, and the wait keeps it from outliving the test. After Exit the
    // state is NotRunning and nothing is done.
    ~Editor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(30000);
        }
    }

    // One line out, one line back. Since the answer is awaited, test and editor stay in step. The
    // result is false for an answer other than "ok" and for none within 30 seconds.
    bool Command(const QByteArray &line)
    {
        m_process.write(line + '\n');
        return ReadAnswer();
    }
    // The answer to the command is not looked at; what counts is that the process has ended,
    // because tests rely on the file and the process id being free afterwards.
    void Exit()
    {
        Command("exit");
        m_process.waitForFinished(30000);
    }
    // Must be read while the program runs: QProcess gives 0 once it has ended.
    qint64 Pid() const { return m_process.processId(); }

private:
    // Output can arrive in pieces without a line end, so it waits until a whole line is there. The
    // 30 seconds apply to each piece, not to the whole line. Trimming removes the line end before
    // the comparison.
    bool ReadAnswer()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return false;
        return m_process.readLine().trimmed() == "ok";
    }

    QProcess m_process;
};

VDocumentRecord Document(const QString &name)
{
    VDocumentRecord record;
    record.SetName(name);
    return record;
}

class FileWatcherTest : public ::testing::Test
{
protected:
    FileWatcherTest()
        : m_app(m_argc, m_argv)
    {
        RegisterClientMessages();
        m_globals = std::make_unique<VClientGlobals>();
        m_globals->Context().SetMainWindow(&m_frame, &m_frame);
        VClientContext::SetExternalCommandsReady(1);
        m_folder = TestEnv::MakeDir(QStringLiteral("edit"));
    }
    // The watcher goes first, which ends its workers: m_looks is declared after it and would
    // otherwise be destroyed while a worker could still count. The context must then let go of
    // m_frame, which is destroyed before m_globals. The command flags are set through static
    // calls, so they are put back for the next test.
    ~FileWatcherTest() override
    {
        m_watcher.reset();
        m_globals->Context().SetMainWindow(nullptr, nullptr);
        VClientContext::SetExternalCommandsReady(0);
        VClientContext::SetExternalCommand(0);
    }

    void SetOptions(bool changed, bool closed)
    {
        m_globals->Settings().m_EventsLocalFileChanged = changed ? 1 : 0;
        m_globals->Settings().m_EventsLocalFileClosed = closed ? 1 : 0;
    }

    // The program's watcher with short pauses; the lock test is counted so a
    // test can tell how far the worker has come.
    VFileWatcher &MakeWatcher(VFileWatcher::Timing timing = ShortTiming())
    {
        VFileWatcher::Environment environment = VFileWatcher::ProgramEnvironment();
        // The capture copies the program's own test before the assignment replaces it, so the
        // wrapper calls that test and not itself.
        environment.lockTest = [this, programTest = environment.lockTest](const VWatchedFile &file) {
            const int result = programTest(file);
            // Counted after the test has returned, so a count of n means n finished results. This
            // runs on a worker thread, hence the atomic counter.
            ++m_looks;
            return result;
        };
        // When a loop calls this again, the new watcher is built first and the assignment then
        // destroys the old one. A reference returned earlier is invalid from that point on.
        m_watcher = std::make_unique<VFileWatcher>(timing, environment);
        return *m_watcher;
    }

    // In milliseconds: a start pause of 200 before the first look, rounds of 100, then a
    // confirmation pause of 300 before a free file counts as let go.
    static VFileWatcher::Timing ShortTiming() { return {200, 100, 300, 100}; }

    QString MakeFile(const QString &name, const QByteArray &content = "draft")
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        EXPECT_TRUE(TestEnv::WriteFile(path, content));
        return path;
    }

    // Waits until the worker has made n more lock tests: enough for it to
    // have finished the rounds that see what the editor did before.
    bool WaitForLooks(int more)
    {
        // The target is relative to the count at the call: after 5 looks, WaitForLooks(2) waits
        // for 7. Workers share the counter, so with two files it does not tell which one was
        // looked at.
        const int target = m_looks.load() + more;
        return WaitFor([&] { return m_looks.load() >= target; });
    }
    // Pumping matters here as well: a worker with a report to deliver cannot end until this thread
    // takes it or the watcher is shut down.
    bool WaitUntilEnded()
    {
        return WaitFor([&] { return m_watcher->AllEnded(); });
    }

    // QCoreApplication keeps a reference to the count and uses the argument array for as long as
    // it lives, so these three are declared before m_app and outlive it.
    int m_argc = 1;
    char m_name[8] = "watcher";
    char *m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app;
    std::unique_ptr<VClientGlobals> m_globals;
    FakeMainWindow m_frame;
    std::unique_ptr<VFileWatcher> m_watcher;
    std::atomic<int> m_looks{0};
    QString m_folder;
};

// Each row is a whole session of open, save and close with its own watcher. The last row switches
// both options on but passes no document, and still expects an empty list.
TEST_F(FileWatcherTest, ReportsWhatTheOptionsAskForWhileAnEditorKeepsTheFileOpen)
{
    struct Case
    {
        const char *name;
        bool changed;
        bool closed;
        bool withDocument;
        QList<VMessageId> expected;
    };
    const Case cases[] = {
        {"both reports", true, true, true, {RWM_FILEWATCHER_FILECHANGED, RWM_FILEWATCHER_FILECLOSED}},
        {"the defaults: none", false, false, true, {}},
        {"closing only", false, true, true, {RWM_FILEWATCHER_FILECLOSED}},
        {"change only", true, false, true, {RWM_FILEWATCHER_FILECHANGED}},
        {"no document, no report", true, true, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetOptions(c.changed, c.closed);
        m_frame.reports.clear();
        VFileWatcher &watcher = MakeWatcher();
        const QString path = MakeFile(QStringLiteral("report.txt"));
        Editor editor(path);
        ASSERT_TRUE(editor.Command("open"));
        const VDocumentRecord document = Document(QStringLiteral("Отчёт"));
        watcher.Watch(path, c.withDocument ? &document : nullptr);
        // The watcher looks at the open, unsaved file first, so that the save falls inside the
        // watch and not before it.
        ASSERT_TRUE(WaitForLooks(2));
        ASSERT_TRUE(editor.Command("write saved once"));
        // Four more looks pass while the editor still holds the file. The change report gets its
        // chance before the closing, which fixes the expected order.
        ASSERT_TRUE(WaitForLooks(4));
        ASSERT_TRUE(editor.Command("close"));
        ASSERT_TRUE(WaitUntilEnded());
        // Compared after the worker has ended, so an empty list means that no report came, not
        // that none has come yet.
        EXPECT_EQ(m_frame.Ids(), c.expected);
        for (const Report &report : m_frame.reports) {
            EXPECT_EQ(report.document, QStringLiteral("Отчёт"));
            EXPECT_TRUE(report.onUiThread);
        }
        editor.Exit();
    }
}

TEST_F(FileWatcherTest, EachSaveIsReportedOnceAfterItWasSeenTwice)
{
    SetOptions(true, true);
    VFileWatcher &watcher = MakeWatcher();
    const QString path = MakeFile(QStringLiteral("twice.txt"));
    Editor editor(path);
    ASSERT_TRUE(editor.Command("open"));
    const VDocumentRecord document = Document(QStringLiteral("twice"));
    watcher.Watch(path, &document);
    ASSERT_TRUE(WaitForLooks(2));
    ASSERT_TRUE(editor.Command("write first"));
    // The second save waits for the first report: a worker that looks in rounds could take two
    // quick saves for one.
    ASSERT_TRUE(WaitFor([&] { return m_frame.reports.size() == 1; }));
    // Rounds without a new save report nothing more.
    ASSERT_TRUE(WaitForLooks(4));
    EXPECT_EQ(m_frame.reports.size(), 1);
    ASSERT_TRUE(editor.Command("write second"));
    ASSERT_TRUE(WaitFor([&] { return m_frame.reports.size() == 2; }));
    ASSERT_TRUE(editor.Command("close"));
    ASSERT_TRUE(WaitUntilEnded());
    EXPECT_EQ(m_frame.Ids(), (QList<VMessageId>{RWM_FILEWATCHER_FILECHANGED, RWM_FILEWATCHER_FILECHANGED,
                                                 RWM_FILEWATCHER_FILECLOSED}));
    editor.Exit();
}

// By the first look, 200 ms after Watch, the editor is gone. The watcher never finds the file
// held, so the watch ends without a closing report although both options are on.
TEST_F(FileWatcherTest, AFileNobodyHoldsIsNotReported)
{
    SetOptions(true, true);
    VFileWatcher &watcher = MakeWatcher();
    const QString path = MakeFile(QStringLiteral("free.txt"));
    {
        // The editor saved and ended before the watcher first looked.
        Editor editor(path, {QStringLiteral("--write"), QStringLiteral("saved")});
        editor.Exit();
    }
    const VDocumentRecord document = Document(QStringLiteral("free"));
    watcher.Watch(path, &document);
    ASSERT_TRUE(WaitUntilEnded());
    EXPECT_TRUE(m_frame.reports.isEmpty());
}

TEST_F(FileWatcherTest, TheProgramWeStartedHoldsTheFileUntilItEnds)
{
    SetOptions(true, true);
    VFileWatcher &watcher = MakeWatcher();
    const QString path = MakeFile(QStringLiteral("started.txt"));
    // Writes and closes the file at once, but keeps running.
    Editor editor(path, {QStringLiteral("--write"), QStringLiteral("saved")});
    // Has to come before Watch. The editor has already closed the file, so a lock test alone would
    // find it free at the first look; the registered process id makes the running program count as
    // its holder.
    RegisterStartedProgram(path, editor.Pid());
    const VDocumentRecord document = Document(QStringLiteral("started"));
    watcher.Watch(path, &document);
    ASSERT_TRUE(WaitForLooks(3));
    EXPECT_TRUE(m_frame.reports.isEmpty());
    editor.Exit();
    ASSERT_TRUE(WaitUntilEnded());
    // The save was made before the watch began, so no change report comes, even with that option
    // on.
    EXPECT_EQ(m_frame.Ids(), QList<VMessageId>{RWM_FILEWATCHER_FILECLOSED});
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("saved"));
}

TEST_F(FileWatcherTest, TheClosingIsReportedWhenItHappensNotAtTheNextRound)
{
    // A round so long that only the event itself can bring the report in
    // time; the program's confirmation pause before a free file counts as let go.
    const VFileWatcher::Timing program;
    // A round of 600000 ms is ten minutes. A report that waited for the next round would miss the
    // 15 seconds allowed below by far.
    const VFileWatcher::Timing timing{200, 600000, program.confirmMs, 100};
    const struct
    {
        const char *name;
        QStringList start;  // the editor's arguments after the path
        bool started;       // registered as the program started for the file
        QByteArray command; // what the editor then does; empty: the file is deleted
    } cases[] = {
        {"closed", {}, false, "close"},
        {"deleted", {}, false, ""},
        {"program ended", {QStringLiteral("--write"), QStringLiteral("saved")}, true, "exit"},
    };
    SetOptions(false, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.reports.clear();
        VFileWatcher &watcher = MakeWatcher(timing);
        const QString path = MakeFile(QString::fromUtf8(c.name) + QStringLiteral(".txt"));
        Editor editor(path, c.start);
        if (c.start.isEmpty()) {
            ASSERT_TRUE(editor.Command("open"));
        }
        if (c.started)
            RegisterStartedProgram(path, editor.Pid());
        const VDocumentRecord document = Document(QString::fromUtf8(c.name));
        watcher.Watch(path, &document);
        // The worker has looked once and found the file held: it waits for a round.
        ASSERT_TRUE(WaitForLooks(1));
        // The look is counted before the worker has gone back to waiting. The pause lets it get
        // there, so that the event really interrupts a wait.
        QThread::msleep(300);
        ASSERT_TRUE(m_frame.reports.isEmpty());

        QElapsedTimer sinceClosing;
        sinceClosing.start();
        // The empty command marks the row that deletes the file. The editor still has it open
        // then, and the deletion must be reported as a closing.
        if (c.command.isEmpty()) {
            ASSERT_TRUE(QFile::remove(path));
        } else if (c.command == "exit") {
            // Exit also waits for the process to end, which is the event this row is about.
            editor.Exit();
        } else {
            ASSERT_TRUE(editor.Command(c.command));
        }
        // Generous for a loaded machine, and a small part of one round.
        ASSERT_TRUE(WaitFor([&] { return !m_frame.reports.isEmpty(); }, 30000));
        EXPECT_LT(sinceClosing.elapsed(), 15000);
        EXPECT_EQ(m_frame.Ids(), QList<VMessageId>{RWM_FILEWATCHER_FILECLOSED});
        EXPECT_EQ(m_frame.reports.front().document, QString::fromUtf8(c.name));
        // In the other two rows the editor is still running and has to be ended here.
        if (c.command != "exit")
            editor.Exit();
        ASSERT_TRUE(WaitUntilEnded());
    }
}

// The change option is off, so a report during the five saves could only be a false closing.
TEST_F(FileWatcherTest, SavingByRewritingDoesNotEndTheWatch)
{
    SetOptions(false, true);
    VFileWatcher &watcher = MakeWatcher();
    const QString path = MakeFile(QStringLiteral("rewrite.txt"));
    Editor editor(path);
    ASSERT_TRUE(editor.Command("open"));
    const VDocumentRecord document = Document(QStringLiteral("rewrite"));
    watcher.Watch(path, &document);
    ASSERT_TRUE(WaitForLooks(2));
    for (int save = 0; save < 5; ++save) {
        ASSERT_TRUE(editor.Command("rewrite version " + QByteArray::number(save)));
        // One look between two saves mixes the worker's rounds with the rewriting.
        ASSERT_TRUE(WaitForLooks(1));
    }
    EXPECT_FALSE(watcher.AllEnded());
    EXPECT_TRUE(m_frame.reports.isEmpty());
    ASSERT_TRUE(editor.Command("close"));
    ASSERT_TRUE(WaitUntilEnded());
    EXPECT_EQ(m_frame.Ids(), QList<VMessageId>{RWM_FILEWATCHER_FILECLOSED});
    editor.Exit();
}

TEST_F(FileWatcherTest, WhileAnExternalCommandRunsTheFileIsNeitherTestedNorReported)
{
    SetOptions(true, true);
    // The pause while a command runs is the start pause.
    VFileWatcher &watcher = MakeWatcher({200, 50, 100, 50});
    const QString path = MakeFile(QStringLiteral("command.txt"));
    Editor editor(path);
    ASSERT_TRUE(editor.Command("open"));
    const VDocumentRecord document = Document(QStringLiteral("command"));
    watcher.Watch(path, &document);
    ASSERT_TRUE(WaitForLooks(2));
    VClientContext::SetExternalCommand(1);
    // A round that began before the flag was set may still test once.
    int looks = -1;
    // Goes on until the count has stood still for 400 ms, twice the start pause of 200. The
    // initial -1 equals no count, so at least one such period is waited out.
    while (looks != m_looks.load()) {
        looks = m_looks.load();
        QElapsedTimer settle;
        settle.start();
        WaitFor([&] { return settle.elapsed() > 400; });
    }
    ASSERT_TRUE(editor.Command("write during the command"));
    ASSERT_TRUE(editor.Command("close"));
    QElapsedTimer idle;
    idle.start();
    // One second is five start pauses, time enough for a worker that ignored the flag to be caught
    // testing.
    WaitFor([&] { return idle.elapsed() > 1000; });
    EXPECT_EQ(m_looks.load(), looks);
    EXPECT_TRUE(m_frame.reports.isEmpty());
    EXPECT_FALSE(watcher.AllEnded());

    VClientContext::SetExternalCommand(0);
    ASSERT_TRUE(WaitUntilEnded());
    // The save made during the command is not reported afterwards: when the tests resume the file
    // is already free, and the closing is what remains to tell.
    EXPECT_EQ(m_frame.Ids(), QList<VMessageId>{RWM_FILEWATCHER_FILECLOSED});
    editor.Exit();
}

TEST_F(FileWatcherTest, WhichFilesAreWatched)
{
    SetOptions(false, false);
    // Long pauses: every worker is still in its first pause when the test looks.
    VFileWatcher &watcher = MakeWatcher({60000, 1000, 2000, 3000});
    const QString writable = MakeFile(QStringLiteral("Letter.txt"));
    const QString readOnly = MakeFile(QStringLiteral("viewed.txt"));
    ASSERT_TRUE(SetFileReadOnly(readOnly, true));
    const VDocumentRecord document = Document(QStringLiteral("letter"));

    struct Step
    {
        const char *name;
        QString path;
        int watchedAfter;
    };
    // The steps build on each other, as the count is that of one watcher: 0, 1, 1, 2, 3. Moving a
    // step changes the numbers of those after it.
    const Step steps[] = {
        {"a copy kept read-only is not watched", readOnly, 0},
        {"a writable file is", writable, 1},
        {"the same path is watched once", writable, 1},
        {"the same path in another letter case is another file", m_folder + QStringLiteral("/letter.txt"), 2},
        {"a file whose status cannot be read is watched", m_folder + QStringLiteral("/missing.txt"), 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        watcher.Watch(step.path, &document);
        EXPECT_EQ(watcher.WatchedCount(), step.watchedAfter);
    }
    // Shutting down does not wait out the pauses.
    m_watcher.reset();
    EXPECT_TRUE(m_frame.reports.isEmpty());
}

TEST_F(FileWatcherTest, AfterTheClosingReportTheSameFileCanBeWatchedAgain)
{
    SetOptions(false, true);
    VFileWatcher &watcher = MakeWatcher();
    const QString path = MakeFile(QStringLiteral("again.txt"));
    const VDocumentRecord document = Document(QStringLiteral("again"));
    // The session number is also the number of closing reports expected so far.
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        Editor editor(path);
        ASSERT_TRUE(editor.Command("open"));
        watcher.Watch(path, &document);
        ASSERT_TRUE(WaitForLooks(2));
        ASSERT_TRUE(editor.Command("close"));
        // Waits for the report and not for the worker's end, so the second Watch may come while
        // the first worker is still finishing. It must be accepted even then.
        ASSERT_TRUE(WaitFor([&] { return m_frame.reports.size() == session; }));
        editor.Exit();
    }
    ASSERT_TRUE(WaitUntilEnded());
    // Without a document this file adds no report. The count of 1 is this file alone; the two
    // finished watches of the first file are no longer in it.
    watcher.Watch(MakeFile(QStringLiteral("other.txt")), nullptr);
    // Ended workers are cleaned up by the next call.
    EXPECT_EQ(watcher.WatchedCount(), 1);
}

TEST_F(FileWatcherTest, ShutDownEndsWorkersThatWaitForTheMainWindow)
{
    SetOptions(true, true);
    VFileWatcher::Environment environment = VFileWatcher::ProgramEnvironment();
    std::atomic<int> sending{0};
    const auto send = environment.send;
    // Counts before it sends, because the sending holds the worker up while this thread processes
    // no events. Both this function and the counter are locals, so the watcher has to be gone
    // before the test returns.
    environment.send = [&](uint32_t message, const VDocumentRecord *document) {
        ++sending;
        send(message, document);
    };
    environment.lockTest = [this](const VWatchedFile &file) {
        ++m_looks;
        return CanOpenExclusively(file.Path());
    };
    m_watcher = std::make_unique<VFileWatcher>(ShortTiming(), environment);

    const QString held = MakeFile(QStringLiteral("held.txt"));
    const QString closing = MakeFile(QStringLiteral("closing.txt"));
    Editor holder(held);
    Editor closer(closing);
    ASSERT_TRUE(holder.Command("open"));
    ASSERT_TRUE(closer.Command("open"));
    const VDocumentRecord document = Document(QStringLiteral("shutdown"));
    m_watcher->Watch(held, &document);
    m_watcher->Watch(closing, &document);
    // Two workers share the counter, so four looks are about two for each file.
    ASSERT_TRUE(WaitForLooks(4));
    ASSERT_TRUE(closer.Command("close"));
    // The user-interface thread is busy elsewhere while a worker reports.
    while (sending.load() == 0)
        QThread::msleep(5);
    // One worker is now stuck in its report and the other is watching a file still held. The reset
    // has to end both without this thread taking the message.
    m_watcher.reset();
    // Gives a message left in the queue its chance to arrive, so the empty list below also covers
    // late reports.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_frame.reports.isEmpty());
    // Ending the workers must not leave sending between threads switched off for the rest of the
    // program.
    EXPECT_TRUE(VWindowMessages::CrossThreadSendsEnabled());
    holder.Exit();
    closer.Exit();
}

} // namespace
