#include "framefixture.h"

#include "vclientmessages.h"
#include "vcommandlineinfo.h"
#include "vcp1251.h"
#include "vfilechoosers.h"
#include "vopeninterface.h"
#include "vpanes.h"
#include "vrunprogram.h"
#include "vscriptingui.h"
#include "vsplitterwnd.h"
#include "testenv.h"

#include <QWidget>

namespace {

// The document list's place in the frame, taken by a window that records
// the script verbs it is offered and carries out "MESSAGE".
class RecordingList : public QWidget, public VPaneControl, public VMessageTarget
{
public:
    using QWidget::QWidget;
    static inline QStringList seen;

    VLResult HandleWindowMessage(VMessageId id, VWParam, VLParam lParam) override
    {
        if (id != RWM_SCRIPT_PLAYSCRIPTCOMMAND || !lParam)
            return 0;
        const auto &command = *reinterpret_cast<const VScriptCommand *>(lParam);
        seen << (command.verb + u'=' + command.Argument(0));
        return command.verb == QLatin1String("MESSAGE") ? 1 : 0;
    }
};

// What the file chooser was shown, and the file the "user" picks.
struct Chooser
{
    static inline QString pick;
    static inline QStringList filters;
    static inline int shown = 0;
    static QStringList Answer(const QString &, const QString &, const QStringList &offered)
    {
        ++shown;
        filters = offered;
        return pick.isEmpty() ? QStringList() : QStringList{pick};
    }
};

QString WriteScript(const QString &name, const QString &text)
{
    const QString path = TestEnv::MakeDir(name) + QStringLiteral("/run.ads");
    EXPECT_TRUE(TestEnv::WriteFile(path, VCp1251::FromUnicode(text)));
    return path;
}

class ScriptingFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RecordingList::seen.clear();
        VPaneControls::Register(kPaneRightView, [](QWidget *parent) { return new RecordingList(parent); });
        VFrameGlobals::TreeFilled() = true;
        VFrameGlobals::ListFilled() = true;
        VScriptingUi::Install([this] { return &options; });
        SetFileChooserHookForTests(&Chooser::Answer);
        Chooser::pick.clear();
        Chooser::filters.clear();
        Chooser::shown = 0;
    }
    void TearDown() override
    {
        SetFileChooserHookForTests(nullptr);
        VScriptingUi::Uninstall();
        FrameTest::TearDown();
        VPaneControls::Clear();
    }

    VCommandLineInfo options;
};

TEST_F(ScriptingFrameTest, TheScriptOptionPlaysStartupWhenTheWindowIsFirstShownAndActionAtTheEndOfStartUp)
{
    const QString path = WriteScript(QStringLiteral("startup"), QStringLiteral("[Startup]\r\n"
                                                                               "MESSAGE=Добро пожаловать\r\n"
                                                                               "VIEWFOLDERTREE=0\r\n"
                                                                               "[Action]\r\n"
                                                                               "MESSAGE=Действие\r\n"));
    options.Parse({QStringLiteral("/Script"), path});
    CMainFrame &f = MakeFrame();
    // The user is shown the file's lines first and allows them.
    answers->Answer(VMB::IdYes);
    f.CreateAndShow(0);
    // Startup ran before the end of start-up: the list and the frame got
    // the verbs, the frame showed the text and folded the tree away.
    EXPECT_EQ(RecordingList::seen, (QStringList{QStringLiteral("MESSAGE=Добро пожаловать"),
                                                QStringLiteral("VIEWFOLDERTREE=0")}));
    ASSERT_GE(answers->Count(), 2);
    EXPECT_TRUE(answers->Questions().first().text.contains(QStringLiteral("[Action] MESSAGE=Действие")));
    EXPECT_EQ(answers->Questions().at(1).text, QStringLiteral("Добро пожаловать"));
    int width = -1, minimum = -1;
    f.MainSplitter()->GetColumnInfo(0, width, minimum);
    EXPECT_EQ(minimum, 0);
    EXPECT_TRUE(options.HasOption(QStringLiteral("Script")));

    f.OnStartMessage();
    EXPECT_EQ(RecordingList::seen.last(), QStringLiteral("MESSAGE=Действие"));
    EXPECT_FALSE(options.HasOption(QStringLiteral("Script")));

    // A later start hands a command over: it runs once the user allows it.
    options.Parse({QStringLiteral("/Command"), QStringLiteral("message=ещё")});
    answers->Answer(VMB::IdYes);
    f.PlayCommandLine();
    EXPECT_EQ(RecordingList::seen.last(), QStringLiteral("MESSAGE=ещё"));
    EXPECT_TRUE(options.IsEmpty());

    // A hand-over of a file whose external section would close the client:
    // shown, declined, nothing runs and nothing is left for later.
    const QString closing =
        WriteScript(QStringLiteral("handover"), QStringLiteral("[OpenInterface]\r\nCloseClient(1)\r\n"));
    options.Parse({QStringLiteral("/Script"), closing});
    const int before = answers->Count();
    answers->Answer(VMB::IdNo);
    f.PlayCommandLine();
    ASSERT_EQ(answers->Count(), before + 1);
    EXPECT_TRUE(answers->LastText().contains(QStringLiteral("CloseClient(1)"))) << answers->LastText().toStdString();
    EXPECT_TRUE(answers->LastText().contains(closing));
    EXPECT_FALSE(f.IsClosing());
    EXPECT_TRUE(options.IsEmpty());
}

TEST_F(ScriptingFrameTest, RunScriptFileCommandAsksForAnAdsFileAndPlaysOnlyItsAction)
{
    CMainFrame &f = StartFrame();
    RecordingList::seen.clear();
    const QString path = WriteScript(QStringLiteral("command"), QStringLiteral("[Startup]\r\nMESSAGE=нет\r\n"
                                                                               "[Action]\r\nMESSAGE=да\r\n"
                                                                               "[OpenInterface]\r\nCloseClient()\r\n"));
    EXPECT_TRUE(f.IsCommandEnabled(VScriptingUi::kRunScriptFileCommand));

    // Cancel: nothing runs.
    f.OnCommand(VScriptingUi::kRunScriptFileCommand);
    EXPECT_EQ(Chooser::shown, 1);
    EXPECT_EQ(Chooser::filters, QStringList{QStringLiteral("Скрипт-файлы (*.ads)")});
    EXPECT_TRUE(RecordingList::seen.isEmpty());

    Chooser::pick = path;
    f.OnCommand(VScriptingUi::kRunScriptFileCommand);
    EXPECT_EQ(RecordingList::seen, QStringList{QStringLiteral("MESSAGE=да")});
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(server->logouts, 0);
}

TEST_F(ScriptingFrameTest, ExternalSectionRunsEveryLineAndCloseClientHonoursTheCloseCheck)
{
    CMainFrame &f = StartFrame();
    QStringList probes;
    OpenInterface::RegisterCommand(QStringLiteral("Probe"), [&probes](const QString &text) {
        probes << OpenInterface::SplitArguments(text, 1);
        return QStringLiteral("Ok.");
    });
    // An error answer does not stop the section.
    EXPECT_TRUE(f.RunOpenInterfaceSection({QStringLiteral("Probe(1)"), QStringLiteral("Nothing()"),
                                           QStringLiteral("probe(2)")}));
    EXPECT_EQ(probes, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    OpenInterface::UnregisterCommand(QStringLiteral("Probe"));
    // The directory import is among the frame's commands.
    int importRestore = 1;
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral("importcatalog(x, /tmp)"), importRestore),
              QStringLiteral("Error.Неверно указана папка."));

    // A window that vetoes the close keeps the client running.
    Subscriber busy;
    busy.answer = [](VMessageId id, VWParam, VLParam lParam) {
        if (id == RWM_EV_BOSSWINDOW_CANCLOSE)
            *reinterpret_cast<int *>(lParam) = 0;
        return VLResult(0);
    };
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_CANCLOSE, &busy);
    int restore = 1;
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral("CloseClient()"), restore),
              QStringLiteral("Error.Клиент не закрыт"));
    EXPECT_FALSE(f.IsLoggedOut());
    EXPECT_FALSE(f.IsClosing());

    // Without the veto it closes in order: logged out, and the lines after
    // it in a section do not run against a closing window.
    f.Hub().UnsubscribeMessage(0, &busy);
    QStringList after;
    OpenInterface::RegisterCommand(QStringLiteral("Probe"), [&after](const QString &) {
        after << QStringLiteral("ran");
        return QStringLiteral("Ok.");
    });
    EXPECT_TRUE(f.RunOpenInterfaceSection({QStringLiteral("CloseClient()"), QStringLiteral("Probe()")}));
    OpenInterface::UnregisterCommand(QStringLiteral("Probe"));
    EXPECT_TRUE(f.IsLoggedOut());
    EXPECT_TRUE(f.IsClosing());
    EXPECT_EQ(server->logouts, 1);
    EXPECT_TRUE(after.isEmpty());
}

// A script document opened from the archive is played by this client once
// the opening command is over, after the same question as a script of the
// command line; a link document in its exact form runs at once.
TEST_F(ScriptingFrameTest, AScriptOpenedFromTheArchivePlaysHereAfterTheQuestion)
{
    StartFrame();
    RecordingList::seen.clear();
    QStringList opened;
    OpenInterface::RegisterCommand(QStringLiteral("OpenFolder"), [&opened](const QString &text) {
        opened << text;
        return QStringLiteral("Ok.");
    });
    const QString script = WriteScript(QStringLiteral("fromarchive"), QStringLiteral("[Action]\r\nMESSAGE=из архива\r\n"));
    const QString link = WriteScript(QStringLiteral("linkfromarchive"), QStringLiteral("[OpenInterface]\r\nOpenFolder (7)\r\n"));
    const struct
    {
        const char *what;
        QString path;
        QList<int> answers;
        int questions;
        QStringList played;
        QStringList external;
    } cases[] = {
        {"declined", script, {VMB::IdNo}, 1, {}, {}},
        {"allowed", script, {VMB::IdYes, VMB::IdOk}, 2, {QStringLiteral("MESSAGE=из архива")}, {}},
        {"a link", link, {}, 0, {}, {QStringLiteral("OpenFolder (7)")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingList::seen.clear();
        opened.clear();
        const int before = answers->Count();
        for (const int answer : c.answers)
            answers->Answer(answer);
        ASSERT_TRUE(RunScriptFileHere(c.path));
        // Nothing runs inside the command that opened the document.
        EXPECT_EQ(answers->Count(), before);
        EXPECT_TRUE(RecordingList::seen.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(answers->Count(), before + c.questions);
        if (c.questions > 0) {
            EXPECT_TRUE(answers->Questions().at(before).text.contains(QStringLiteral("[Action] MESSAGE=из архива")));
        }
        EXPECT_EQ(RecordingList::seen, c.played);
        EXPECT_EQ(opened, c.external);
    }
    OpenInterface::UnregisterCommand(QStringLiteral("OpenFolder"));
    VScriptingUi::Uninstall();
    EXPECT_FALSE(RunScriptFileHere(script));
}

} // namespace
