/*
 * Checks the way from script text to executed commands: a section is read from a CP1251 file or
 * from memory, a line is split into a verb and arguments, and the command is offered to a list of
 * message targets. A recording Target takes the place of the real windows and a ScriptedAnswerer
 * that of the user, so the tests compare both what was delivered and what was asked. The
 * command-line tests pass one options object through RunStartup and then RunPending, which share
 * the user's permission and use the options up. The closing tests cover external commands, whose
 * handlers sit in a registry that outlives a single test and must be emptied again.
 */
#include "scriptedanswerer.h"
#include "testenv.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcommandlineinfo.h"
#include "vcommandlinescripts.h"
#include "vcp1251.h"
#include "vdoclinks.h"
#include "vopeninterface.h"
#include "vscript.h"
#include "vscriptreview.h"
#include "vstringtable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// A window of the script-target list: records the verbs it is offered and
// answers through a function of the command (0 by default).
class Target : public VMessageTarget
{
public:
    // Entries read VERB(arg|arg), so padded empty arguments stay visible: IMPORTFOLDER with two
    // values given is recorded as IMPORTFOLDER(/home/u/docs|F3||||), six arguments in all.
    QStringList seen;
    // As the tests use it, 0 means the window does not know the command, 1 that it carried it out,
    // and 2 that it tried and failed, which makes the player ask whether to stop.
    std::function<VLResult(const VScriptCommand &)> answer;

    VLResult HandleWindowMessage(VMessageId id, VWParam, VLParam lParam) override
    {
        // The id is checked before lParam is cast, because lParam is a pointer to a VScriptCommand
        // for this one message alone.
        if (id != RWM_SCRIPT_PLAYSCRIPTCOMMAND || !lParam)
            return 0;
        const auto &command = *reinterpret_cast<const VScriptCommand *>(lParam);
        // Recorded before the answer is worked out, so commands that the window declines or fails
        // are listed too.
        seen << (command.verb + u'(' + command.arguments.join(u'|') + u')');
        return answer ? answer(command) : 0;
    }
};

// The file name is fixed, so scripts are kept apart by the directory name; a test that writes
// several must pass a different name for each. The text is encoded as CP1251. A failed write marks
// the test as failed but still returns the path.
QString WriteScript(const QString &name, const QString &text)
{
    const QString path = TestEnv::MakeDir(name) + QStringLiteral("/script.ads");
    EXPECT_TRUE(TestEnv::WriteFile(path, VCp1251::FromUnicode(text)));
    return path;
}

// The answerer member lives for the whole test. A test that needs other replies creates a further
// ScriptedAnswerer in a narrower scope; questions then go to the innermost one, and the counts of
// the outer one stay as they were.
class ScriptTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so that message ids and message texts are in
    // place before a command is sent or a text is compared.
    static void SetUpTestSuite()
    {
        RegisterClientMessages();
        InstallStringTable();
    }
    ScriptedAnswerer answers;
};

// Section names match regardless of letter case and of spaces inside the brackets, so "[ startup
// ]" is found as Startup. When a name occurs twice, the first occurrence is read and the second is
// not merged into it.
TEST_F(ScriptTest, SectionKeepsItsOwnLinesWithoutCommentsAndStopsAtTheNextHeader)
{
    // Line ends are mixed on purpose: the VIEWFOLDERTREE line ends in a bare LF and must still be
    // separated from the header that follows it.
    const QString path = WriteScript(QStringLiteral("sections"),
                                     QStringLiteral("; начало\r\n"
                                                    "[Action]\r\n"
                                                    "MESSAGE=до\r\n"
                                                    "[ startup ]\r\n"
                                                    "   MESSAGE=Привет, мир   \r\n"
                                                    "\r\n"
                                                    "; комментарий\r\n"
                                                    "\tVIEWFOLDERTREE=0\n"
                                                    "[OpenInterface]\r\n"
                                                    "About()\r\n"
                                                    "[Startup]\r\n"
                                                    "MESSAGE=второй раздел не читается\r\n"));
    VScriptSection section;
    // Six lines lie between "[ startup ]" and the second Startup header, yet two count: the blank
    // line and the ";" line are dropped, and "[OpenInterface]" ends the section. Leading tabs and
    // surrounding spaces are trimmed from what remains.
    EXPECT_EQ(section.Read(path, QStringLiteral("Startup")), 2);
    EXPECT_EQ(section.Lines(), (QStringList{QStringLiteral("MESSAGE=Привет, мир"), QStringLiteral("VIEWFOLDERTREE=0")}));
    EXPECT_EQ(section.Read(path, QStringLiteral("openinterface")), 1);
    EXPECT_EQ(section.GetLine(0), QStringLiteral("About()"));
    // A section that is absent gives 0 without a message, unlike a file that cannot be read, which
    // also gives 0 but is reported.
    EXPECT_EQ(section.Read(path, QStringLiteral("Missing")), 0);
    EXPECT_EQ(answers.Count(), 0);

    // An unreadable file is reported once and counts as empty.
    EXPECT_EQ(section.Read(path + QStringLiteral(".gone"), QStringLiteral("Startup")), 0);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("script.ads.gone")));
}

TEST_F(ScriptTest, LinesParseIntoVerbsAndPaddedArgumentsOrTheirErrorCodes)
{
    struct Case
    {
        QString line;
        // In these cases 100 is a complete parse, 101 an unknown verb, 102 more arguments than the
        // verb takes, 103 a line without "=", and 104 a quote left open.
        int code;
        QString verb;
        QStringList arguments;
        bool shown; // the parse error reaches the user
    };
    // Marks an argument that is empty or was padded in. The list is filled up to the number the
    // verb takes, so CREATEFOLDER with two values still yields three entries and handlers can
    // index them without checking the size.
    const QString e;
    // Verbs come out in upper case however they are written, while arguments keep their case apart
    // from the last one of CREATEFOLDER, ADDNEWDOCUMENT and IMPORTFOLDER. "CREATEFOLDER=a,,b"
    // shows both rules at once: the empty middle argument keeps its place and "b" becomes "B".
    const QList<Case> cases = {
        {QStringLiteral("message=\"Привет, мир\""), 100, QStringLiteral("MESSAGE"), {QStringLiteral("Привет, мир")}, false},
        {QStringLiteral("CreateFolder = a , \"b\""), 100, QStringLiteral("CREATEFOLDER"),
         {QStringLiteral("a"), QStringLiteral("b"), e}, false},
        // The third argument of CREATEFOLDER and the fourth of ADDNEWDOCUMENT are upper-cased.
        {QStringLiteral("CREATEFOLDER=Папка,F12,удалить"), 100, QStringLiteral("CREATEFOLDER"),
         {QStringLiteral("Папка"), QStringLiteral("F12"), QStringLiteral("УДАЛИТЬ")}, false},
        {QStringLiteral("addnewdocument=/tmp/a.txt,,Акт,delete"), 100, QStringLiteral("ADDNEWDOCUMENT"),
         {QStringLiteral("/tmp/a.txt"), e, QStringLiteral("Акт"), QStringLiteral("DELETE")}, false},
        {QStringLiteral("IMPORTFOLDER=/src,F1,Новая,*.txt,*.bak,yes"), 100, QStringLiteral("IMPORTFOLDER"),
         {QStringLiteral("/src"), QStringLiteral("F1"), QStringLiteral("Новая"), QStringLiteral("*.txt"),
          QStringLiteral("*.bak"), QStringLiteral("YES")}, false},
        // Text around a quoted pair that held a comma is dropped.
        {QStringLiteral("MESSAGE=x \"a,b\" y"), 100, QStringLiteral("MESSAGE"), {QStringLiteral("a,b")}, false},
        {QStringLiteral("EXIT="), 100, QStringLiteral("EXIT"), {e}, false},
        {QStringLiteral("CREATEFOLDER=a,,b"), 100, QStringLiteral("CREATEFOLDER"), {QStringLiteral("a"), e, QStringLiteral("B")}, false},
        {QStringLiteral("SHOWMODE max"), 103, e, {}, false},
        {QStringLiteral("MESSAGE=\"открыта"), 104, QStringLiteral("MESSAGE"), {}, false},
        {QStringLiteral("FORMAT=C:"), 101, QStringLiteral("FORMAT"), {}, true},
        {QStringLiteral("EXIT=1,2"), 102, QStringLiteral("EXIT"), {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // A new answerer for each line, so its count says whether this very line caused a message.
        ScriptedAnswerer local;
        VScript script;
        VScriptCommand command;
        // Parsing has two steps, and the second runs only if the first succeeded. The verb is
        // filled in before an error is found further on: "FORMAT=C:" ends with 101, but the verb
        // is already FORMAT. Only a line without "=" leaves it empty.
        int code = VScript::SplitLine(c.line, command);
        if (code == VScriptCode::Parsed)
            code = script.ParseArguments(command);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(command.verb, c.verb);
        // Arguments and text are compared after a complete parse only. The text is the untouched
        // right-hand side: for 'CreateFolder = a , "b"' it keeps the spaces and quotes that the
        // argument list has lost.
        if (code == VScriptCode::Parsed) {
            EXPECT_EQ(command.arguments, c.arguments);
            EXPECT_EQ(command.text, c.line.mid(c.line.indexOf(u'=') + 1));
        }
        EXPECT_EQ(local.Count(), c.shown ? 1 : 0);
    }
}

// The section is parsed as a whole before its first command is sent, so a bad second line also
// keeps the good first line from running.
TEST_F(ScriptTest, ParseErrorNamesTheSectionAndTheLineAndNothingOfTheSectionRuns)
{
    const QString path = WriteScript(QStringLiteral("badline"), QStringLiteral("[Action]\r\n"
                                                                               "MESSAGE=первая\r\n"
                                                                               "FORMAT=C:\r\n"));
    Target window;
    window.answer = [](const VScriptCommand &) { return VLResult(1); };
    VScript script(path, QStringLiteral("Action"));
    // Loading happens in the constructor, which is also where the parse error is reported. Play on
    // a script that did not load returns 0 and adds no second message, hence the count of one
    // below.
    EXPECT_FALSE(script.IsLoaded());
    EXPECT_EQ(script.Play({VMessageTargetRef(&window)}), 0);
    EXPECT_TRUE(window.seen.isEmpty());
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Ошибка при разборе команды скрипта.\r\n( Неверная команда )\r\n\r\n"
                                                 "Секция : [ Action ]\r\nСтрока : FORMAT = C:\r\n\r\n"
                                                 "Выполнение скрипта прервано."));
    // The mask keeps the button bits of the style and leaves the others out. With nothing left to
    // decide, the message has an Ok button alone, while a failure during the run asks Yes or No.
    EXPECT_EQ(answers.Questions().last().style & 0xF, VMB::Ok);
}

TEST_F(ScriptTest, EveryWindowIsOfferedEachCommandAndAFailureAsksWhetherToStop)
{
    const QString path = WriteScript(QStringLiteral("play"), QStringLiteral("[Action]\r\n"
                                                                            "OPENFOLDER=F1\r\n"
                                                                            "MESSAGE=готово\r\n"
                                                                            "SHOWMODE=max\r\n"));
    Target tree, frame;
    // The tree carries out folder verbs and fails the first time; the frame
    // carries out the rest.
    int openAttempts = 0;
    tree.answer = [&](const VScriptCommand &c) {
        if (c.verb != QLatin1String("OPENFOLDER"))
            return VLResult(0);
        // Fails on the first attempt and succeeds afterwards. The counter is captured by
        // reference, so the test can set it back before the second run.
        return VLResult(++openAttempts == 1 ? 2 : 1);
    };
    frame.answer = [](const VScriptCommand &c) { return VLResult(c.verb == QLatin1String("OPENFOLDER") ? 0 : 1); };
    // The order of the list is the order in which windows are offered a command; the checks below
    // depend on the tree standing before the frame.
    const VScriptTargets targets{VMessageTargetRef(&tree), VMessageTargetRef(&frame)};

    // No: the failure is passed over and the script ends normally.
    {
        // Lives in its own block so that it is gone before the answerer with the other reply is
        // created.
        ScriptedAnswerer no({VMB::IdNo});
        VScript script(path, QStringLiteral("Action"));
        ASSERT_TRUE(script.IsLoaded());
        // The result tells whether the script reached its end, not whether its commands succeeded:
        // a failure the user passed over still gives 1.
        EXPECT_EQ(script.Play(targets), 1);
        ASSERT_EQ(no.Count(), 1);
        EXPECT_TRUE(no.LastText().startsWith(QStringLiteral("Ошибка при выполнении скрипта.\r\n"
                                                            "( Ошибка при выполнении команды )")));
        EXPECT_TRUE(no.LastText().endsWith(QStringLiteral("Строка : OPENFOLDER = F1\r\n\r\nПрервать выполнение?")));
        EXPECT_EQ(no.Questions().last().style & 0xF, VMB::YesNo);
    }
    EXPECT_EQ(tree.seen, (QStringList{QStringLiteral("OPENFOLDER(F1)"), QStringLiteral("MESSAGE(готово)"),
                                      QStringLiteral("SHOWMODE(max)")}));
    // The window after the failing one was still offered the command.
    EXPECT_EQ(frame.seen, tree.seen);

    // Yes: the rest of the script does not run.
    tree.seen.clear();
    frame.seen.clear();
    // After the first run the counter stands at 1. Without the reset the next OPENFOLDER would be
    // attempt 2 and succeed, and no question would be asked.
    openAttempts = 0;
    {
        ScriptedAnswerer yes({VMB::IdYes});
        VScript script(path, QStringLiteral("Action"));
        EXPECT_EQ(script.Play(targets), 0);
        EXPECT_EQ(yes.Count(), 1);
    }
    EXPECT_EQ(tree.seen, QStringList{QStringLiteral("OPENFOLDER(F1)")});
    // The frame was not offered even the failing command. The question is therefore asked as soon
    // as one window fails, before the next window in the list has its turn.
    EXPECT_TRUE(frame.seen.isEmpty());
}

TEST_F(ScriptTest, ACommandNoWindowTakesIsReportedAndTheScriptGoesOn)
{
    Target deaf, gone;
    VScriptTargets targets{VMessageTargetRef(&deaf)};
    {
        // The window is destroyed at the end of this block while its reference stays in the list,
        // as when a window closes before a script runs. Playing must pass over such an entry
        // instead of calling into it.
        auto closed = std::make_unique<Target>();
        targets.append(VMessageTargetRef(closed.get()));
    }
    ScriptedAnswerer yes({VMB::IdYes});
    VScript script;
    // Even "stop" does not stop a script at an unknown command.
    EXPECT_EQ(script.PlayLine(targets, QStringLiteral("showmode=min")), 1);
    ASSERT_EQ(yes.Count(), 1);
    EXPECT_TRUE(yes.LastText().contains(QStringLiteral("( Команда не поддерживается )")));
    // A script made without a file has no section name, so the brackets in the message stay empty.
    EXPECT_TRUE(yes.LastText().contains(QStringLiteral("Секция : [  ]")));
    EXPECT_EQ(deaf.seen, QStringList{QStringLiteral("SHOWMODE(min)")});
    // An empty list: the same question.
    EXPECT_EQ(script.PlayLine({}, QStringLiteral("EXIT=0")), 1);
    EXPECT_EQ(yes.Count(), 2);
    // Lines that do not parse return their code; one without "=" is silent.
    EXPECT_EQ(script.PlayLine(targets, QStringLiteral("EXIT")), 0);
    // An opening quote without its partner gives code 104. Like the line without "=", it brings up
    // no message, so the count below stays at two.
    EXPECT_EQ(script.PlayLine(targets, QStringLiteral("EXIT=\"")), 104);
    EXPECT_EQ(yes.Count(), 2);
}

TEST_F(ScriptTest, CommandLineRunsCommandsThenActionThenTheExternalSection)
{
    Target window;
    window.answer = [](const VScriptCommand &) { return VLResult(1); };
    const VScriptTargets targets{VMessageTargetRef(&window)};
    QList<QStringList> sections;
    // Takes the place of the external-command runner. Each hand-over is kept as a list of its own,
    // so the number of calls can be checked as well as the lines.
    const auto runSection = [&sections](const QStringList &lines) {
        sections.append(lines);
        return true;
    };

    // A file with both sections: Action plays to its end, so the external
    // section waits and the option goes.
    const QString both = WriteScript(QStringLiteral("both"), QStringLiteral("[OpenInterface]\r\nAbout()\r\n"
                                                                            "[Action]\r\nMESSAGE=действие\r\n"
                                                                            "[Startup]\r\nMESSAGE=старт\r\n"));
    VCommandLineInfo options;
    // The two commands stand on either side of the script option to show that their place relative
    // to it does not matter: both run before Action, in the order given.
    options.Parse({QStringLiteral("/Command"), QStringLiteral("MESSAGE=раз"), QStringLiteral("/Script"), both,
                   QStringLiteral("/Command"), QStringLiteral("EXIT=2")});
    // The user allows it once, at start-up, for the whole pass.
    answers.Answer(VMB::IdYes);
    EXPECT_TRUE(VCommandLineScripts::RunStartup(options, targets));
    VCommandLineScripts::RunPending(options, targets, runSection);
    // The trace of one pass: RunStartup plays the Startup section, then RunPending plays
    // MESSAGE=раз and EXIT=2 from the command line and after them the Action section.
    EXPECT_EQ(window.seen, (QStringList{QStringLiteral("MESSAGE(старт)"), QStringLiteral("MESSAGE(раз)"),
                                        QStringLiteral("EXIT(2)"), QStringLiteral("MESSAGE(действие)")}));
    EXPECT_TRUE(sections.isEmpty());
    EXPECT_TRUE(options.IsEmpty());
    // One question covers both calls, since the permission given in RunStartup still holds in
    // RunPending.
    EXPECT_EQ(answers.Count(), 1);

    // A link file has no Action: its external-command lines run.
    window.seen.clear();
    const QString link = WriteScript(QStringLiteral("link"), QStringLiteral("[OpenInterface]\r\nOpenDocument (15)\r\n"));
    options.Parse({QStringLiteral("/Script"), link});
    // False here because the file has no Startup section to play. The link itself waits for
    // RunPending.
    EXPECT_FALSE(VCommandLineScripts::RunStartup(options, targets));
    VCommandLineScripts::RunPending(options, targets, runSection);
    EXPECT_TRUE(window.seen.isEmpty());
    EXPECT_EQ(sections, QList<QStringList>{QStringList{QStringLiteral("OpenDocument (15)")}});
    EXPECT_TRUE(options.IsEmpty());

    // An Action the user stopped keeps the option, and the external section runs next.
    sections.clear();
    window.answer = [](const VScriptCommand &) { return VLResult(2); };
    // The first Yes allows the script; as RunStartup is not called this time, RunPending has to
    // ask. The second Yes answers the failure that result 2 causes and stops the Action section.
    ScriptedAnswerer stop({VMB::IdYes, VMB::IdYes});
    options.Parse({QStringLiteral("/Script"), both});
    VCommandLineScripts::RunPending(options, targets, runSection);
    EXPECT_EQ(sections, QList<QStringList>{QStringList{QStringLiteral("About()")}});
    EXPECT_TRUE(options.IsEmpty());
}

// A script from outside runs only after the user has seen its lines; a
// link file in its exact form is the one exception. Commands that take
// local files into the archive or delete them are asked about again,
// naming the path; any "No" runs nothing at all.
TEST_F(ScriptTest, ScriptsFromOutsideAreShownAndAskedBeforeTheyRun)
{
    Target window;
    window.answer = [](const VScriptCommand &) { return VLResult(1); };
    const VScriptTargets targets{VMessageTargetRef(&window)};
    // Lines handed to the external-command runner, collected apart from the verbs that the window
    // records.
    QStringList external;
    const auto runSection = [&external](const QStringList &lines) {
        external << lines;
        return true;
    };
    // Ids end at 2^32 - 1: OpenFolder (4294967295) runs unasked, while 4294967296 no longer has
    // the form of a link and is shown first. It still runs once allowed, so the form decides
    // whether to ask and not what may run.
    const struct
    {
        const char *what;
        QString file;
        QStringList commands;
        // Replies in the order of the questions, as many as there are texts in questionsName. For
        // the import declined at its path, Yes allows the listed lines and No refuses the path,
        // after which the harmless-looking OpenFolder (7) does not run either.
        QList<int> answers;
        QStringList questionsName; // one text each question must contain
        QStringList ran;           // verbs and external lines that ran
    } cases[] = {
        {"a link file runs without a question", QStringLiteral("[OpenInterface]\r\nGotoDocument (123)\r\n"), {}, {},
         {}, {QStringLiteral("GotoDocument (123)")}},
        {"a link line with one more line is asked about",
         QStringLiteral("[OpenInterface]\r\nOpenDocument (15)\r\nCloseClient()\r\n"), {}, {VMB::IdNo},
         {QStringLiteral("[OpenInterface] CloseClient()")}, {}},
        {"a link line with other text around it is asked about",
         QStringLiteral("[OpenInterface]\r\nOpenFolder (15) x\r\n"), {}, {VMB::IdNo},
         {QStringLiteral("OpenFolder (15) x")}, {}},
        {"an import declined at the first question",
         QStringLiteral("[OpenInterface]\r\nImportCatalog(3, /home/victim/.ssh)\r\n"), {}, {VMB::IdNo},
         {QStringLiteral("ImportCatalog(3, /home/victim/.ssh)")}, {}},
        {"an import declined at the question naming its path",
         QStringLiteral("[OpenInterface]\r\nOpenFolder (7)\r\nimportfiles (3, /home/victim/.ssh, *)\r\n"), {},
         {VMB::IdYes, VMB::IdNo}, {QStringLiteral("OpenFolder (7)"), QStringLiteral("\"/home/victim/.ssh\"")}, {}},
        {"an import allowed twice runs",
         QStringLiteral("[OpenInterface]\r\nCreateDocument(3, /home/u/a.txt)\r\n"), {}, {VMB::IdYes, VMB::IdYes},
         {QStringLiteral("CreateDocument"), QStringLiteral("\"/home/u/a.txt\"")},
         {QStringLiteral("CreateDocument(3, /home/u/a.txt)")}},
        // The player's own verbs that import or delete local files ask once
        // more when they run (the folder tree's verbs), not here.
        {"a folder import of the script player is shown with the rest",
         QStringLiteral("[Action]\r\nMESSAGE=привет\r\nIMPORTFOLDER=/home/u/docs,F3\r\n"), {}, {VMB::IdYes},
         {QStringLiteral("[Action] IMPORTFOLDER=/home/u/docs,F3")},
         {QStringLiteral("MESSAGE(привет)"), QStringLiteral("IMPORTFOLDER(/home/u/docs|F3||||)")}},
        {"a new document that deletes its file, declined",
         QStringLiteral("[Action]\r\nADDNEWDOCUMENT=/home/u/a.txt,F3,a,recycle\r\n"), {}, {VMB::IdNo},
         {QStringLiteral("ADDNEWDOCUMENT=/home/u/a.txt,F3,a,recycle")}, {}},
        {"a link file with bare LF line ends is asked about",
         QStringLiteral("[OpenInterface]\nGotoDocument (123)\n"), {}, {VMB::IdNo},
         {QStringLiteral("GotoDocument (123)")}, {}},
        {"a link file whose id does not fit 32 bits is asked about",
         QStringLiteral("[OpenInterface]\r\nOpenFolder (4294967296)\r\n"), {}, {VMB::IdYes},
         {QStringLiteral("OpenFolder (4294967296)")}, {QStringLiteral("OpenFolder (4294967296)")}},
        {"a link file with the largest id runs", QStringLiteral("[OpenInterface]\r\nOpenFolder (4294967295)\r\n"),
         {}, {}, {}, {QStringLiteral("OpenFolder (4294967295)")}},
        {"a link file with a second header is asked about",
         QStringLiteral("[OpenInterface]\r\nOpenDocument (7)\r\n[Action]\r\n"), {}, {VMB::IdNo},
         {QStringLiteral("OpenDocument (7)")}, {}},
        {"a new document that keeps its file is asked about once",
         QStringLiteral("[Action]\r\nADDNEWDOCUMENT=/home/u/a.txt,F3,a\r\n"), {}, {VMB::IdYes},
         {QStringLiteral("ADDNEWDOCUMENT")}, {QStringLiteral("ADDNEWDOCUMENT(/home/u/a.txt|F3|a|)")}},
        {"a command of the command line", QString(), {QStringLiteral("MESSAGE=раз")}, {VMB::IdYes},
         {QStringLiteral("MESSAGE=раз")}, {QStringLiteral("MESSAGE(раз)")}},
        {"a command of the command line next to a link file is asked about",
         QStringLiteral("[OpenInterface]\r\nGotoDocument (123)\r\n"), {QStringLiteral("EXIT=1")}, {VMB::IdNo},
         {QStringLiteral("EXIT=1")}, {}},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window.seen.clear();
        external.clear();
        QStringList arguments;
        // An empty file text means that the case has no script option at all, only commands.
        if (!c.file.isEmpty())
            arguments << QStringLiteral("/Script") << WriteScript(QStringLiteral("outside%1").arg(index++), c.file);
        for (const QString &command : c.commands)
            arguments << QStringLiteral("/Command") << command;
        VCommandLineInfo options;
        options.Parse(arguments);
        ScriptedAnswerer user(c.answers);
        // Both steps run for each case because a question may come up in either; the answerer
        // spans the two, so a question repeated in the second step would show in the count.
        VCommandLineScripts::RunStartup(options, targets);
        VCommandLineScripts::RunPending(options, targets, runSection);
        // Has to be an ASSERT: the loop below uses the question number as an index into
        // questionsName. A mismatch ends the whole test, including the cases that follow.
        ASSERT_EQ(user.Count(), c.questionsName.size()) << user.LastText().toStdString();
        for (int i = 0; i < user.Count(); ++i)
            EXPECT_TRUE(user.Questions().at(i).text.contains(c.questionsName.at(i))) << user.Questions().at(i).text.toStdString();
        // A case runs either script verbs or external lines, not both, so joining the two lists
        // loses no information about their order.
        EXPECT_EQ(window.seen + external, c.ran);
        // Declined or done: nothing is left to run at a later hand-over.
        EXPECT_TRUE(options.IsEmpty());
    }
}

// The lines shown are the lines that run: a file changed after the user
// allowed it plays what the user saw.
TEST_F(ScriptTest, AnAllowedScriptPlaysTheTextTheUserSaw)
{
    Target window;
    window.answer = [](const VScriptCommand &) { return VLResult(1); };
    const VScriptTargets targets{VMessageTargetRef(&window)};
    const QString path = WriteScript(QStringLiteral("swapped"), QStringLiteral("[Startup]\r\nMESSAGE=один\r\n"
                                                                               "[Action]\r\nMESSAGE=два\r\n"));
    VCommandLineInfo options;
    options.Parse({QStringLiteral("/Script"), path});
    ScriptedAnswerer user({VMB::IdYes});
    EXPECT_TRUE(VCommandLineScripts::RunStartup(options, targets));
    // The file is replaced between the two steps. RunPending must play the text kept from the
    // review; reading the path again would run IMPORTFOLDER, which the user has not seen.
    ASSERT_TRUE(TestEnv::WriteFile(path, "[Action]\r\nIMPORTFOLDER=/home/victim\r\n"));
    // The external runner can be left empty because the allowed text has no [OpenInterface]
    // section to hand to it.
    VCommandLineScripts::RunPending(options, targets, {});
    EXPECT_EQ(window.seen, (QStringList{QStringLiteral("MESSAGE(один)"), QStringLiteral("MESSAGE(два)")}));
    EXPECT_EQ(user.Count(), 1);
}

// Every link the program writes is recognised byte for byte on the way back
// in: it runs at once, its one line handed to the external-command runner
// unchanged, and nothing of it is played as a script verb.
TEST_F(ScriptTest, LinkFilesTheProgramWritesRunWithoutAQuestion)
{
    Target window;
    // The target has no answer function and would decline whatever it is offered, but it would
    // still record it, so an empty list proves that no verb was sent.
    const VScriptTargets targets{VMessageTargetRef(&window)};
    const struct
    {
        int kind;
        // A signed 32-bit handle that is written to the file as unsigned: -1 becomes 4294967295,
        // the largest id a link may carry.
        int32_t handle;
        QString line;
    } cases[] = {
        {0, 15, QStringLiteral("OpenDocument (15)")},
        {1, 0, QStringLiteral("GotoDocument (0)")},
        {2, -1, QStringLiteral("OpenFolder (4294967295)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        VLinkKind kind;
        // Turns the plain number into a link kind; in these cases 0 stands for OpenDocument, 1 for
        // GotoDocument and 2 for OpenFolder.
        ASSERT_TRUE(GetLinkKind(c.kind, kind));
        const QString path = WriteLinkFile(c.handle, kind);
        ASSERT_FALSE(path.isEmpty());
        // Checked on the raw bytes of the file, since recognition depends on line ends and spacing
        // that reading it as a section would hide.
        EXPECT_TRUE(VScriptReview::IsLinkFile(TestEnv::ReadFile(path)));
        QList<QStringList> sections;
        VCommandLineInfo options;
        options.Parse({QStringLiteral("/Script"), path});
        // Given no replies, because a link the program wrote itself must not lead to a question.
        ScriptedAnswerer user;
        EXPECT_FALSE(VCommandLineScripts::RunStartup(options, targets));
        VCommandLineScripts::RunPending(options, targets, [&sections](const QStringList &lines) {
            sections.append(lines);
            return true;
        });
        EXPECT_EQ(user.Count(), 0) << user.LastText().toStdString();
        EXPECT_EQ(sections, QList<QStringList>{QStringList{c.line}});
        EXPECT_TRUE(window.seen.isEmpty());
        EXPECT_TRUE(options.IsEmpty());
        QFile::remove(path);
    }
    // Near misses are not links: they are shown and asked about.
    const QByteArray nearMisses[] = {
        "[OpenInterface]\r\nOpenDocument (15)",           // no line end
        "[OpenInterface]\r\nOpenDocument (15)\r\n\r\n", // one more line
        "[openinterface]\r\nOpenDocument (15)\r\n",
        "[OpenInterface]\r\nopendocument (15)\r\n",
        "[OpenInterface]\r\nOpenDocument(15)\r\n",
        "[OpenInterface]\r\nOpenDocument (015)\r\n",
        "[OpenInterface]\r\nOpenDocument (-1)\r\n",
        "[OpenInterface]\r\nCloseClient (1)\r\n",
        " [OpenInterface]\r\nOpenDocument (15)\r\n",
        QByteArray("[OpenInterface]\r\nOpenDocument (15)\r\n") + '\0',
    };
    // The comparison is exact, not by meaning: "(015)" names the same document as "(15)" but is
    // not how the program writes it. The last entry gets its zero byte through QByteArray, since a
    // zero inside a plain literal would end the string there and leave a valid link.
    for (const QByteArray &bytes : nearMisses)
        EXPECT_FALSE(VScriptReview::IsLinkFile(bytes)) << bytes.toStdString();
}

// Script files are small: a file over 256 KB, or one with a line over 2048
// characters anywhere in it, is refused whole with a message naming the
// file and the reason; a line of the "Command" option over the limit is a
// parse error of its own. Whatever sits right at the limits still runs.
TEST_F(ScriptTest, FilesAndLinesOverTheLimitsAreRefusedWithAMessage)
{
    Target window;
    window.answer = [](const VScriptCommand &) { return VLResult(1); };
    const VScriptTargets targets{VMessageTargetRef(&window)};
    // "MESSAGE=" takes 8 characters, so with a limit of 2048 the filler is 2040 long and the line
    // sits exactly at the limit. Adding a single "y" then makes it one too long.
    const QByteArray atLimitLine = "MESSAGE=" + QByteArray(VScriptSection::kMaxLineLength - 8, 'x');
    ASSERT_EQ(atLimitLine.size(), VScriptSection::kMaxLineLength);
    QByteArray padding;
    // Built from comment lines of 1001 characters, well below the line limit, so that a file made
    // from this padding can be refused for its size alone.
    while (padding.size() < VScriptSection::kMaxFileBytes)
        padding += ";" + QByteArray(1000, 'c') + "\r\n";
    // In the last case the text before the padding is 21 bytes long, 10 for the header line and 11
    // for the message line, so cutting the padding to the limit - 21 + 1 makes the file exactly
    // one byte too big. Line numbers in the reasons count from the top of the file, not of the
    // section.
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString reason; // empty: within the limits
    } cases[] = {
        {"at the limits", "[Action]\r\n" + atLimitLine + "\r\n", QString()},
        {"a line one over", "[Action]\r\nMESSAGE=a\r\n" + atLimitLine + "y\r\n",
         QStringLiteral("строка 3 длиннее 2048 знаков")},
        {"a long line in another section", "[Other]\r\n" + atLimitLine + "y\r\n[Action]\r\nMESSAGE=a\r\n",
         QStringLiteral("строка 2 длиннее 2048 знаков")},
        {"a file one over", "[Action]\r\nMESSAGE=a\r\n" + padding.left(VScriptSection::kMaxFileBytes - 21 + 1),
         QStringLiteral("он больше 256 КБ")},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = TestEnv::MakeDir(QStringLiteral("limits%1").arg(index++)) + QStringLiteral("/big.ads");
        ASSERT_TRUE(TestEnv::WriteFile(path, c.bytes));
        window.seen.clear();
        {
            ScriptedAnswerer user;
            VScript script(path, QStringLiteral("Action"));
            EXPECT_EQ(script.IsLoaded(), c.reason.isEmpty());
            EXPECT_EQ(script.Play(targets), c.reason.isEmpty() ? 1 : 0);
            if (c.reason.isEmpty()) {
                EXPECT_EQ(user.Count(), 0);
                EXPECT_EQ(window.seen.size(), 1);
                // The case at the limits ends here; what follows expects a refusal.
                continue;
            }
            ASSERT_EQ(user.Count(), 1);
            EXPECT_TRUE(user.LastText().contains(c.reason)) << user.LastText().toStdString();
            EXPECT_TRUE(user.LastText().contains(QStringLiteral("big.ads")));
            EXPECT_TRUE(window.seen.isEmpty());
        }
        // From the command line: told once, and nothing of the file is
        // shown or left for later.
        VCommandLineInfo options;
        options.Parse({QStringLiteral("/Script"), path});
        ScriptedAnswerer user;
        VCommandLineScripts::RunStartup(options, targets);
        VCommandLineScripts::RunPending(options, targets, {});
        // One message although two steps ran: once RunStartup has refused the file, RunPending
        // does not report it again.
        ASSERT_EQ(user.Count(), 1);
        EXPECT_TRUE(user.LastText().contains(c.reason));
        EXPECT_TRUE(window.seen.isEmpty());
        EXPECT_TRUE(options.IsEmpty());
        // Its text in memory counts as empty too.
        VScriptSection section;
        // The limits apply to text in memory as well. The overlong line in [Other] also empties
        // the correct [Action] section, because the text is refused as a whole.
        EXPECT_EQ(section.ReadText(c.bytes, QStringLiteral("Action")), 0);
    }

    // A device or a pipe named as the script file is not read.
    const QString pipe = TestEnv::MakeDir(QStringLiteral("limitsfifo")) + QStringLiteral("/pipe.ads");
    // An ordinary open of a pipe for reading waits until someone writes to it. The kind of file
    // must therefore be checked beforehand; otherwise this test would hang rather than fail.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    {
        ScriptedAnswerer user;
        VScriptSection section;
        EXPECT_EQ(section.Read(pipe, QStringLiteral("Action")), 0);
        EXPECT_EQ(user.Count(), 1);
    }

    // One "Command" line over the limit.
    ScriptedAnswerer user;
    VScript script;
    window.seen.clear();
    // 2049 characters. A single line gives its own error code and message here, while the same
    // line in a file makes the whole file count as empty.
    EXPECT_EQ(script.PlayLine(targets, QString::fromLatin1(atLimitLine + "y")), VScriptCode::LineTooLong);
    ASSERT_EQ(user.Count(), 1);
    EXPECT_TRUE(user.LastText().contains(QStringLiteral("( Слишком длинная строка )"))) << user.LastText().toStdString();
    EXPECT_TRUE(user.LastText().contains(QStringLiteral("Строка : MESSAGE = ")));
    EXPECT_EQ(script.PlayLine(targets, QString::fromLatin1(atLimitLine)), 1);
    // One entry, from the line of exactly 2048 characters; the longer one was refused before it
    // reached the window.
    EXPECT_EQ(window.seen.size(), 1);
}

// Index 0 gives the name and higher ones the arguments. An index past the last argument gives an
// empty string, which is what the trailing empty entries check.
TEST_F(ScriptTest, ExternalCommandsSplitTheirArgumentsAndParseIds)
{
    struct Split
    {
        QString text;
        QStringList pieces; // name, then arguments 1.. as SplitArguments gives them
    };
    // Spaces around an argument are kept, so callers have to trim. Arguments end at the first ")":
    // "A((b),c)" yields "(b" and loses "c". Without a closing bracket there are no arguments, even
    // if a value was begun.
    const QList<Split> splits = {
        {QStringLiteral("GetFolderName(12)"), {QStringLiteral("GetFolderName"), QStringLiteral("12"), QString()}},
        {QStringLiteral("SendEMail( текст , 3,4)"),
         {QStringLiteral("SendEMail"), QStringLiteral(" текст "), QStringLiteral(" 3"), QStringLiteral("4")}},
        {QStringLiteral("GetFolderName(12"), {QStringLiteral("GetFolderName"), QString()}},
        {QStringLiteral("Help"), {QStringLiteral("Help"), QString()}},
        {QStringLiteral("A((b),c)"), {QStringLiteral("A"), QStringLiteral("(b"), QString()}},
    };
    for (const Split &s : splits) {
        SCOPED_TRACE(s.text.toStdString());
        for (int k = 0; k < s.pieces.size(); ++k)
            EXPECT_EQ(OpenInterface::SplitArguments(s.text, k), s.pieces[k]) << k;
    }
    EXPECT_EQ(OpenInterface::ParseFolderId(QStringLiteral(" 0 ")), 0);
    // A folder id may be 0, so failure has to be a different value, -1. Trailing letters make the
    // whole id invalid.
    EXPECT_EQ(OpenInterface::ParseFolderId(QStringLiteral("12a")), -1);
    EXPECT_EQ(OpenInterface::ParseFolderId(QString()), -1);
    EXPECT_EQ(OpenInterface::ParseDocumentId(QStringLiteral("-5")), 0);
    // 2^32 - 1 is accepted and comes back as -1, the same 32 bits read as a signed number. For a
    // document -1 is thus a real result, while the rejected "-5" gives 0.
    EXPECT_EQ(OpenInterface::ParseDocumentId(QStringLiteral("4294967295")), -1);
}

TEST_F(ScriptTest, DispatcherFindsCommandsIgnoringCaseAndHoldsTheFlagWhileOneRuns)
{
    // Starts at a value the flag does not take, so a handler that was never called cannot pass for
    // one that saw the flag down.
    int flagSeen = -1;
    QString received;
    OpenInterface::RegisterCommand(QStringLiteral("GetFolderName"), [&](const QString &text) {
        flagSeen = VClientContext::ExternalCommand();
        received = text;
        return QStringLiteral("Ok.Входящие");
    });
    OpenInterface::RegisterCommand(QStringLiteral("Login"), [](const QString &) { return QStringLiteral("Ok."); });
    OpenInterface::RegisterCommand(QStringLiteral("Broken"), [](const QString &) -> QString {
        throw std::runtime_error("broken");
    });

    int restore = 1;
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral("  getfoldername (7) "), restore), QStringLiteral("Ok.Входящие"));
    // The dispatcher trims the outer spaces but hands on the caller's own spelling and the space
    // before the bracket; ignoring case affects the lookup only.
    EXPECT_EQ(received, QStringLiteral("getfoldername (7)"));
    EXPECT_EQ(flagSeen, 1);
    EXPECT_EQ(VClientContext::ExternalCommand(), 0);
    EXPECT_EQ(restore, 1);
    // No LoginAs is registered in this test, yet the answer is that of Login: a registered name
    // also matches when the command merely begins with it.
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral("LoginAs(x)"), restore), QStringLiteral("Ok."));
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral(" Format (C:) "), restore),
              QStringLiteral("Error.Неизвестная команда (Format)"));
    // The commands that bring the client forward keep it there.
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral("bringclienttotop()"), restore).left(6), QStringLiteral("Error."));
    // Cleared even though no such command is registered here and the answer is an error, so it
    // depends on the command's name and not on its success. The earlier commands left it at 1.
    EXPECT_EQ(restore, 0);
    // A command that throws still clears the flag.
    EXPECT_THROW(ExecuteOpenInterfaceCommand(QStringLiteral("Broken()"), restore), std::runtime_error);
    // The flag has to be taken down while the exception passes through; if it stayed up, later
    // work would count as part of an external command.
    EXPECT_EQ(VClientContext::ExternalCommand(), 0);

    // The first handler refers to local variables of this test, so leaving it registered would let
    // a later command write to variables that no longer exist.
    for (const char *name : {"GetFolderName", "Login", "Broken"})
        OpenInterface::UnregisterCommand(QString::fromLatin1(name));
    EXPECT_FALSE(OpenInterface::IsRegistered(QStringLiteral("getfoldername")));
}

} // namespace
