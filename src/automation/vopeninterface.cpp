#include "vopeninterface.h"

#include "vclientcontext.h"
#include "vhooks.h"

#include <QHash>

namespace {

QHash<QString, OpenInterface::Handler> &Commands()
{
    static QHash<QString, OpenInterface::Handler> commands;
    return commands;
}

// The verbs' runner, registered by the window layer; a slot, so that a test's
// hook scope puts it back.
VHookSlot<OpenInterface::VerbRunner> &IntegrationVerbs()
{
    static VHookSlot<OpenInterface::VerbRunner> runner;
    return runner;
}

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

// Sets the external-command flag for the life of one command; cleared (not
// restored) on every exit, also when an exception passes.
class CommandActive
{
public:
    CommandActive() { VClientContext::SetExternalCommand(1); }
    ~CommandActive() { VClientContext::SetExternalCommand(0); }
    CommandActive(const CommandActive &) = delete;
    CommandActive &operator=(const CommandActive &) = delete;
};

// Sets the quiet flag while a named command's handler runs; cleared on every
// exit like the flag above.
class HandlerActive
{
public:
    HandlerActive() { VClientContext::SetQuiet(1); }
    ~HandlerActive() { VClientContext::SetQuiet(0); }
    HandlerActive(const HandlerActive &) = delete;
    HandlerActive &operator=(const HandlerActive &) = delete;
};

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

void RegisterCommand(const QString &name, Handler handler) { Commands().insert(Key(name), std::move(handler)); }

void UnregisterCommand(const QString &name) { Commands().remove(Key(name)); }

bool IsRegistered(const QString &name) { return Commands().contains(Key(name)); }

void SetIntegrationVerbs(VerbRunner runner) { IntegrationVerbs().Set(std::move(runner)); }

} // namespace OpenInterface

QString ExecuteOpenInterfaceCommand(const QString &commandText, int &restoreForeground)
{
    const CommandActive active;
    const QString text = commandText.trimmed();
    const QString name = OpenInterface::SplitArguments(text, 0).trimmed();
    if (const OpenInterface::VerbRunner verbs = IntegrationVerbs().Get()) {
        QString answer;
        if (verbs(name, OpenInterface::SplitArguments(text, 1).trimmed(), answer))
            return answer;
    }
    const HandlerActive handlerActive;
    if (name.compare(QLatin1String("OpenDocument"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("BringClientToTop"), Qt::CaseInsensitive) == 0)
        restoreForeground = 0;
    auto &commands = Commands();
    auto found = commands.constFind(Key(name));
    if (found == commands.cend() && name.startsWith(QLatin1String("Login"), Qt::CaseInsensitive))
        found = commands.constFind(QStringLiteral("login"));
    if (found == commands.cend() || !found.value())
        return QStringLiteral("Error.Неизвестная команда (%1)").arg(name);
    // A copy: a handler may register or remove commands while it runs.
    const OpenInterface::Handler handler = found.value();
    return handler(text);
}
