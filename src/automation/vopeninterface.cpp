#include "vopeninterface.h"

#include "vclientcontext.h"
#include "vhooks.h"

#include <QHash>

namespace {

struct Entry
{
    QString name;
    OpenInterface::Handler handler;
};

QHash<QString, Entry> &Commands()
{
    static QHash<QString, Entry> commands;
    return commands;
}

// The verbs' runner, registered by the window layer; a slot, so that a test's
// hook scope puts it back.
VHookSlot<OpenInterface::VerbRunner> &IntegrationVerbs()
{
    static VHookSlot<OpenInterface::VerbRunner> runner;
    return runner;
}

OpenInterface::MainWindowExchange &MainWindow()
{
    static OpenInterface::MainWindowExchange exchange;
    return exchange;
}

int s_commandDepth = 0;
int s_handlerDepth = 0;
bool s_noAnswer = false;

QString Key(const QString &name) { return name.trimmed().toLower(); }

int32_t ParseDigits(const QString &text, int32_t invalid)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return invalid;
    uint64_t value = 0;
    for (const QChar ch : trimmed) {
        if (ch < u'0' || ch > u'9')
            return invalid;
        // Handles are 32 bits wide: longer numbers wrap as the server's
        // handles always have.
        value = (value * 10 + uint64_t(ch.unicode() - u'0')) & 0xFFFFFFFFull;
    }
    return int32_t(uint32_t(value));
}

// The external-command flag for the life of one command. A command that runs
// nested inside another (in a dialog's loop or a server wait of the outer
// one) counts in, so the flag is cleared only when the outermost command
// ends, on every way out, also when an exception passes.
class CommandActive
{
public:
    CommandActive()
    {
        ++s_commandDepth;
        VClientContext::SetExternalCommand(1);
    }
    ~CommandActive()
    {
        if (--s_commandDepth <= 0) {
            s_commandDepth = 0;
            VClientContext::SetExternalCommand(0);
        }
    }
    CommandActive(const CommandActive &) = delete;
    CommandActive &operator=(const CommandActive &) = delete;
};

// The quiet flag while a named command's handler runs, counted like the
// flag above.
class HandlerActive
{
public:
    HandlerActive()
    {
        ++s_handlerDepth;
        VClientContext::SetQuiet(1);
    }
    ~HandlerActive()
    {
        if (--s_handlerDepth <= 0) {
            s_handlerDepth = 0;
            VClientContext::SetQuiet(0);
        }
    }
    HandlerActive(const HandlerActive &) = delete;
    HandlerActive &operator=(const HandlerActive &) = delete;
};

// The application's main-window pointer is none while the command runs and
// is put back on every way out.
class MainWindowAway
{
public:
    MainWindowAway()
    {
        if (const auto &exchange = MainWindow()) {
            m_saved = exchange(nullptr);
            m_active = true;
        }
    }
    ~MainWindowAway()
    {
        if (m_active) {
            if (const auto &exchange = MainWindow())
                exchange(m_saved);
        }
    }
    MainWindowAway(const MainWindowAway &) = delete;
    MainWindowAway &operator=(const MainWindowAway &) = delete;

private:
    void *m_saved = nullptr;
    bool m_active = false;
};

// Whether this command (not one nested in it) asked to end without answer.
class AnswerMark
{
public:
    AnswerMark() : m_outer(s_noAnswer) { s_noAnswer = false; }
    ~AnswerMark() { s_noAnswer = m_outer; }
    bool NoAnswer() const { return s_noAnswer; }
    AnswerMark(const AnswerMark &) = delete;
    AnswerMark &operator=(const AnswerMark &) = delete;

private:
    bool m_outer;
};

const Entry *FindNamed(const QString &name)
{
    const auto &commands = Commands();
    auto found = commands.constFind(Key(name));
    if (found != commands.cend() && OpenInterface::IsIntegrationVerbName(found->name))
        found = commands.cend();
    if (found == commands.cend() && name.startsWith(QLatin1String("Login"), Qt::CaseInsensitive))
        found = commands.constFind(QStringLiteral("login"));
    if (found == commands.cend() || !found->handler)
        return nullptr;
    return &found.value();
}

} // namespace

namespace OpenInterface {

QString SplitArguments(const QString &text, int index)
{
    const qsizetype open = text.indexOf(u'(');
    if (index == 0)
        return open < 0 ? text : text.left(open);
    QString rest = open < 0 ? text : text.mid(open + 1);
    QString piece;
    for (int k = 0; k < index; ++k) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i) == u',' || rest.at(i) == u')') {
                end = i;
                break;
            }
        }
        if (end < 0)
            return QString();
        piece = rest.left(end);
        rest = rest.mid(end + 1);
    }
    return piece;
}

int32_t ParseFolderId(const QString &text) { return ParseDigits(text, -1); }

int32_t ParseDocumentId(const QString &text) { return ParseDigits(text, 0); }

int32_t ParseLenientId(const QString &text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && (text.at(i) == u' ' || (text.at(i) >= u'\t' && text.at(i) <= u'\r')))
        ++i;
    bool negative = false;
    if (i < size && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < size && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = value * 10u + uint32_t(text.at(i).unicode() - u'0');
    return int32_t(negative ? 0u - value : value);
}

void RegisterCommand(const QString &name, Handler handler)
{
    Commands().insert(Key(name), Entry{name.trimmed(), std::move(handler)});
}

void UnregisterCommand(const QString &name) { Commands().remove(Key(name)); }

bool IsRegistered(const QString &name) { return Commands().contains(Key(name)); }

void SetIntegrationVerbs(VerbRunner runner) { IntegrationVerbs().Set(std::move(runner)); }

bool IsIntegrationVerbName(const QString &name)
{
    return name.startsWith(QLatin1String("Document_")) || name == QLatin1String("NewDocument_AddToServer");
}

void SetMainWindowExchange(MainWindowExchange exchange) { MainWindow() = std::move(exchange); }

void EndWithoutAnswer() { s_noAnswer = true; }

int CommandDepth() { return s_commandDepth; }

uint64_t ForegroundAfterCommand(int restoreForeground, uint64_t before, uint64_t frame, uint64_t &startup)
{
    if (restoreForeground != 1 || before == 0)
        return 0;
    if (before != frame)
        return before;
    // The client was in front when the command came: the program that
    // started it gets the front back, once.
    const uint64_t window = startup;
    startup = 0;
    return window;
}

} // namespace OpenInterface

QString ExecuteOpenInterfaceCommand(const QString &commandText, int &restoreForeground, bool &answered)
{
    const AnswerMark mark;
    const MainWindowAway mainWindowAway;
    const CommandActive active;
    QString answer;
    {
        const QString text = commandText.trimmed();
        const QString name = OpenInterface::SplitArguments(text, 0).trimmed();
        const QString argument = OpenInterface::SplitArguments(text, 1).trimmed();
        // The verbs of a local file come first, by their exact names, and
        // without the quiet flag.
        bool done = false;
        if (const OpenInterface::VerbRunner verbs = IntegrationVerbs().Get())
            done = verbs(name, argument, answer);
        if (!done) {
            const HandlerActive handlerActive;
            if (name.compare(QLatin1String("OpenDocument"), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String("BringClientToTop"), Qt::CaseInsensitive) == 0)
                restoreForeground = 0;
            if (const Entry *entry = FindNamed(name)) {
                // A copy: a handler may register or remove commands while it runs.
                const OpenInterface::Handler handler = entry->handler;
                answer = handler(text);
            } else {
                answer = QStringLiteral("Error.Неизвестная команда (%1)").arg(name);
            }
        }
    }
    answered = !mark.NoAnswer();
    return answered ? answer : QString();
}

QString ExecuteOpenInterfaceCommand(const QString &commandText, int &restoreForeground)
{
    bool answered = true;
    return ExecuteOpenInterfaceCommand(commandText, restoreForeground, answered);
}
