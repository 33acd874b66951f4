/*
 * Checks how the text of an external command turns into a handler call and an answer: matching of
 * names, the foreground flag, the process-wide state around a run, commands that end without an
 * answer, and the reading of ids. The Dispatcher tests register small handlers with Add and send
 * command texts through Run or straight to ExecuteOpenInterfaceCommand. TearDown then takes the
 * handlers and both hooks out again. The last two tests need no registration: they feed tables
 * straight to the id readers and to the choice of the window to activate.
 */
#include "qstringprinter.h"
#include "testenv.h"
#include "vclientcontext.h"
#include "vopeninterface.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The table of commands is process-wide: each test removes what it added.
class Dispatcher : public ::testing::Test
{
protected:
    // Some handlers and the window exchange hold references to locals of the test body, so they
    // must be gone before another test runs a command. googletest calls this after a failed
    // assertion too.
    void TearDown() override
    {
        for (const QString &name : std::as_const(m_added))
            OpenInterface::UnregisterCommand(name);
        OpenInterface::SetIntegrationVerbs(nullptr);
        OpenInterface::SetMainWindowExchange(nullptr);
    }
    // The name is remembered for TearDown; a handler registered past this helper would stay in the
    // table for later tests.
    void Add(const QString &name, OpenInterface::Handler handler)
    {
        OpenInterface::RegisterCommand(name, std::move(handler));
        m_added << name;
    }
    // With no pointer given, a local 1 serves as the restore flag. Both arms of the conditional
    // are int lvalues, so with a pointer the command writes straight into the caller's variable.
    static QString Run(const QString &text, int *restore = nullptr)
    {
        int own = 1;
        return ExecuteOpenInterfaceCommand(text, restore ? *restore : own);
    }
    QStringList m_added;
};

// Two digits, the external-command flag first and the quiet flag second: "11" inside a named
// command, "00" when none is running.
QString Flags()
{
    return QStringLiteral("%1%2").arg(VClientContext::ExternalCommand()).arg(VClientContext::Quiet());
}

TEST_F(Dispatcher, NamesFollowTheirCaseRulesAndUnknownNamesAreAnsweredAsSent)
{
    Add(QStringLiteral("Help"), [](const QString &) { return QStringLiteral("список"); });
    Add(QStringLiteral("Login"), [](const QString &) { return QStringLiteral("Ok.вход"); });
    // An unclosed "GetFolderName(12" gets the folder error, while "( 0 )" is trimmed and gives the
    // valid folder 0; -1 is the reader's mark for a refused id.
    Add(QStringLiteral("GetFolderName"), [](const QString &text) {
        const int32_t folder = OpenInterface::ParseFolderId(OpenInterface::SplitArguments(text, 1).trimmed());
        return folder == -1 ? QStringLiteral("Error.Неверно указана папка.") : QStringLiteral("Ok.%1").arg(folder);
    });
    // The verbs go to their runner by their exact names only.
    OpenInterface::SetIntegrationVerbs([](const QString &name, const QString &, QString &answer) {
        if (name == QLatin1String("Document_GetState"))
            answer = QStringLiteral("Free");
        else if (name.startsWith(QLatin1String("Document_")))
            answer = QStringLiteral("Error.Неизвестная команда (%1)").arg(name);
        else
            return false;
        return true;
    });
    // The name ends at the opening parenthesis and is trimmed, so "Удалить всё (%1)" is reported
    // as "Удалить всё". Without a parenthesis the whole text is the name, which is why "Help me"
    // does not reach Help. Login differs: any text that begins with it matches, as "loginX" shows.
    const struct
    {
        QString command;
        QString answer;
    } cases[] = {
        {QStringLiteral("Help"), QStringLiteral("список")},
        {QStringLiteral("  HELP  "), QStringLiteral("список")},
        {QStringLiteral("help()"), QStringLiteral("список")},
        {QStringLiteral("Help me"), QStringLiteral("Error.Неизвестная команда (Help me)")},
        {QStringLiteral("LoginЛюбой(параметры)"), QStringLiteral("Ok.вход")},
        {QStringLiteral("loginX"), QStringLiteral("Ok.вход")},
        {QStringLiteral("GetFolderName(12)"), QStringLiteral("Ok.12")},
        {QStringLiteral("GetFolderName(12"), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("GetFolderName( 0 )"), QStringLiteral("Ok.0")},
        {QString(), QStringLiteral("Error.Неизвестная команда ()")},
        {QStringLiteral("   "), QStringLiteral("Error.Неизвестная команда ()")},
        {QStringLiteral("Document_GetState(/tmp/a.txt)"), QStringLiteral("Free")},
        {QStringLiteral("document_getstate(/tmp/a.txt)"), QStringLiteral("Error.Неизвестная команда (document_getstate)")},
        {QStringLiteral("Document_Nothing(/tmp/a.txt)"), QStringLiteral("Error.Неизвестная команда (Document_Nothing)")},
        {QStringLiteral("Удалить всё (%1)"), QStringLiteral("Error.Неизвестная команда (Удалить всё)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Run(c.command), c.answer) << c.command.toStdString();
}

// The flag is cleared by the command's name, in any case, and not by its handler: BringClientToTop
// clears it although this test registers nothing for it, while Probe has a handler and leaves the
// 1 alone.
TEST_F(Dispatcher, OnlyTheCommandsThatBringTheClientForwardKeepTheForeground)
{
    Add(QStringLiteral("OpenDocument"), [](const QString &) { return QStringLiteral("Ok."); });
    Add(QStringLiteral("Probe"), [](const QString &) { return QStringLiteral("Ok."); });
    const struct
    {
        QString command;
        int restore;
    } cases[] = {
        {QStringLiteral("opendocument(5)"), 0},
        {QStringLiteral("BringClientToTop()"), 0}, // even while no handler is there
        {QStringLiteral("Probe()"), 1},
        {QStringLiteral("Unknown()"), 1},
    };
    for (const auto &c : cases) {
        // Set to 1 anew for each row, so a 0 from an earlier command cannot be mistaken for the
        // result of this one.
        int restore = 1;
        Run(c.command, &restore);
        EXPECT_EQ(restore, c.restore) << c.command.toStdString();
    }
}

TEST_F(Dispatcher, FlagsAndTheMainWindowComeBackOnEveryWayOutAndNestedCommandsKeepTheOuterFlags)
{
    int dummyWindow = 0;
    void *mainWindow = &dummyWindow;
    QList<void *> seenInCommands;
    // Stores the new window and returns the one before, which lets the dispatcher put it back
    // later. While a command runs the stored value is null, as seenInCommands shows for both
    // depths.
    OpenInterface::SetMainWindowExchange([&](void *window) {
        void *before = mainWindow;
        mainWindow = window;
        return before;
    });
    QStringList seen;
    Add(QStringLiteral("Inner"), [&](const QString &) {
        seen << QStringLiteral("inner %1 depth %2").arg(Flags()).arg(OpenInterface::CommandDepth());
        seenInCommands << mainWindow;
        return QStringLiteral("Ok.");
    });
    // The nested run must not reset the state on its way out: Flags still has to read "11" after
    // Inner returns, and only the end of Outer brings back "00".
    Add(QStringLiteral("Outer"), [&](const QString &) {
        seenInCommands << mainWindow;
        EXPECT_EQ(Run(QStringLiteral("Inner()")), QStringLiteral("Ok."));
        seen << QStringLiteral("outer after %1").arg(Flags());
        // A verb nested in a named command leaves the quiet flag to the outer one.
        Run(QStringLiteral("Document_X(/a)"));
        seen << QStringLiteral("outer after verb %1").arg(Flags());
        return QStringLiteral("Ok.");
    });
    // The return type is spelled out because a body that only throws would be deduced as void and
    // would not fit the handler type.
    Add(QStringLiteral("Broken"), [](const QString &) -> QString { throw std::runtime_error("broken"); });

    EXPECT_EQ(Run(QStringLiteral("Outer()")), QStringLiteral("Ok."));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("inner 11 depth 2"), QStringLiteral("outer after 11"),
                                 QStringLiteral("outer after verb 11")}));
    EXPECT_EQ(seenInCommands, (QList<void *>{nullptr, nullptr}));
    EXPECT_EQ(mainWindow, &dummyWindow);
    EXPECT_EQ(Flags(), QStringLiteral("00"));
    EXPECT_EQ(OpenInterface::CommandDepth(), 0);

    // The exception reaches the caller unchanged, and the flags, the depth and the window are
    // still restored on that way out.
    EXPECT_THROW(Run(QStringLiteral("Broken()")), std::runtime_error);
    EXPECT_EQ(Flags(), QStringLiteral("00"));
    EXPECT_EQ(OpenInterface::CommandDepth(), 0);
    EXPECT_EQ(mainWindow, &dummyWindow);
}

TEST_F(Dispatcher, ACommandThatEndsTheProgramHasNoAnswerButOneNestedInItDoes)
{
    Add(QStringLiteral("Quit"), [](const QString &text) {
        if (!OpenInterface::SplitArguments(text, 1).trimmed().isEmpty())
            OpenInterface::EndWithoutAnswer();
        return QStringLiteral("Ok.");
    });
    // The inner answered starts as true, so false proves that the nested run wrote it. The silence
    // stays with Quit(now): the outer command still returns its own text with answered true.
    Add(QStringLiteral("Wrapper"), [](const QString &) {
        int restore = 1;
        bool answered = true;
        ExecuteOpenInterfaceCommand(QStringLiteral("Quit(now)"), restore, answered);
        return answered ? QStringLiteral("Error.") : QStringLiteral("Ok.inner silent");
    });
    const struct
    {
        QString command;
        bool answered;
        QString answer;
    } cases[] = {
        {QStringLiteral("Quit()"), true, QStringLiteral("Ok.")},
        {QStringLiteral("Quit(1)"), false, QString()},
        {QStringLiteral("Wrapper()"), true, QStringLiteral("Ok.inner silent")},
    };
    for (const auto &c : cases) {
        int restore = 1;
        // Starts as the opposite of the expected value, so the check passes only if the call
        // writes it in both cases.
        bool answered = !c.answered;
        EXPECT_EQ(ExecuteOpenInterfaceCommand(c.command, restore, answered), c.answer) << c.command.toStdString();
        EXPECT_EQ(answered, c.answered) << c.command.toStdString();
    }
}

// The folder reader wants a whole number and refuses with -1, since 0 is a valid folder; the
// document reader refuses with 0. The lenient reader takes the leading number: "12a" gives -1, 0
// and 12. 4294967295 is 2^32 - 1, which becomes -1 in 32 bits.
TEST(OpenInterfaceIds, StrictAndLenientReadings)
{
    const struct
    {
        const char *text;
        int32_t folder;
        int32_t document;
        int32_t lenient;
    } cases[] = {
        {"12", 12, 12, 12},   {" 0 ", 0, 0, 0},    {"", -1, 0, 0},          {"12a", -1, 0, 12},
        {"  -5", -1, 0, -5},  {"+7x", -1, 0, 7},   {"x7", -1, 0, 0},        {"4294967295", -1, -1, -1},
        {"1 2", -1, 0, 1},    {"\t33", 33, 33, 33},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(OpenInterface::ParseFolderId(text), c.folder) << c.text;
        EXPECT_EQ(OpenInterface::ParseDocumentId(text), c.document) << c.text;
        EXPECT_EQ(OpenInterface::ParseLenientId(text), c.lenient) << c.text;
    }
}

TEST(OpenInterfaceForeground, TheWindowBroughtBackAfterACommand)
{
    // Arbitrary distinct window ids; 0 stands for no window.
    constexpr uint64_t frame = 100, editor = 200, starter = 300;
    const struct
    {
        const char *what;
        int restore;
        uint64_t before;
        uint64_t startup;
        uint64_t activated;
        uint64_t startupAfter;
    } cases[] = {
        {"another window was in front: it comes back", 1, editor, starter, editor, starter},
        {"the client was in front: the starting program, once", 1, frame, starter, starter, 0},
        {"the client in front again: nothing left to give it to", 1, frame, 0, 0, 0},
        {"a command that brings the client forward", 0, editor, starter, 0, starter},
        {"nothing known of the foreground", 1, 0, starter, 0, starter},
    };
    for (const auto &c : cases) {
        // A copy, because the function takes the starting program's window by reference and clears
        // it once used: with the client in front, 300 is activated and startup becomes 0, so the
        // next such command activates nothing.
        uint64_t startup = c.startup;
        EXPECT_EQ(OpenInterface::ForegroundAfterCommand(c.restore, c.before, frame, startup), c.activated) << c.what;
        EXPECT_EQ(startup, c.startupAfter) << c.what;
    }
}

} // namespace
