/*
 * Turns one section of a Windows-1251 script file into commands and offers them to the
 * application's windows. The bytes pass the size and line limits and become trimmed section lines;
 * each line is cut at its first "=" into a verb and raw text, and the text is split into arguments
 * and checked against the verb table. The parsed commands are stored in one step after the last
 * line, and Play then sends them in order. PlayLine takes a single line through the same steps
 * without storing it. Parsing and playing share one range of integer codes, where 100 stands for a
 * successful parse and small numbers are window answers.
 */
#include "vscript.h"

#include "vaskuser.h"
#include "vclientmessages.h"
#include "vcp1251.h"
#include "vstringtable.h"
#include "vsystemerrors.h"

#include "vmarkuptext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// Looked up in this order.
constexpr VScriptVerb kVerbs[] = {
    {u"ADDNEWDOCUMENT", 4, 0x8},
    {u"ADDNEWDOCUMENTFROMTEMPLATE", 3, 0},
    {u"CREATEFOLDER", 3, 0x4},
    {u"EXIT", 1, 0},
    {u"FINDDOCUMENTANDSETCOMMENT", 3, 0},
    {u"FINDFOLDERANDOPENFIRST", 1, 0},
    {u"FINDFOLDERANDCREATENEW", 3, 0},
    {u"IMPORTFOLDER", 6, 0x20},
    {u"MESSAGE", 1, 0},
    {u"OPENFOLDER", 1, 0},
    {u"SHOWMODE", 1, 0},
    {u"VIEWFOLDERTREE", 1, 0},
};

} // namespace

// --- sections -----------------------------------------------------------------

bool VScriptSection::CheckLimits(const QByteArray &bytes, const QString &fileName, QString *reason)
{
    QString why;
    if (bytes.size() > kMaxFileBytes) {
        why = QStringLiteral("он больше %1 КБ").arg(kMaxFileBytes / 1024);
    } else {
        // The loop runs while start <= size, so the text after the last LF is measured too. For
        // "ab\ncd" (5 bytes) the lines start at 0 and 3; start then becomes 6 and the loop ends.
        // Lengths are in bytes, which in Windows-1251 equal characters.
        qsizetype start = 0;
        int number = 1;
        while (start <= bytes.size()) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            // A CR before the LF is not part of the line.
            const qsizetype length = end - start - (end > start && bytes.at(end - 1) == '\r' ? 1 : 0);
            if (length > kMaxLineLength) {
                why = QStringLiteral("строка %1 длиннее %2 знаков").arg(number).arg(kMaxLineLength);
                break;
            }
            start = end + 1;
            ++number;
        }
    }
    if (why.isEmpty())
        return true;
    // The reason is optional: ReadText passes null because it only needs the yes or no.
    if (reason) {
        *reason = QStringLiteral("Скрипт-файл {b}%1{n} не выполняется: %2.")
                      .arg(EscapeMarkup(QDir::toNativeSeparators(fileName)), why);
    }
    return false;
}

// The output is cleared at the start and again on a failure after the read, so a caller that gets
// false never holds part of a file.
bool VScriptSection::ReadFile(const QString &fileName, QByteArray *bytes)
{
    bytes->clear();
    QFile file(fileName);
    // Reset so that a value left by an earlier call is not reported as the cause; if the open
    // fails and errno is still 0, ENOENT is reported instead.
    errno = 0;
    // Only a regular file: a device or a pipe named as a script would never
    // end.
    if (QFileInfo(fileName).exists() && !QFileInfo(fileName).isFile()) {
        ReportFileException(EISDIR, fileName);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ReportFileException(errno != 0 ? errno : ENOENT, fileName);
        return false;
    }
    *bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        ReportFileException(errno != 0 ? errno : EIO, fileName);
        bytes->clear();
        return false;
    }
    // The read stops one byte past the limit. That is enough for CheckLimits to see 262145 >
    // 262144 and refuse the file without the rest being loaded.
    QString reason;
    if (!CheckLimits(*bytes, fileName, &reason)) {
        AskUser(reason, QString(), VMB::Ok | VMB::IconExclamation);
        bytes->clear();
        return false;
    }
    return true;
}

int VScriptSection::Read(const QString &fileName, const QString &sectionName)
{
    // Names and lines are replaced before the file is opened, so after a failed read the object
    // names the new section and holds no lines of the former one.
    m_fileName = fileName;
    m_sectionName = sectionName;
    m_lines.clear();
    QByteArray bytes;
    if (!ReadFile(fileName, &bytes))
        return 0;
    const QString keepName = m_fileName;
    const int count = ReadText(bytes, sectionName);
    m_fileName = keepName;
    return count;
}

int VScriptSection::ReadText(const QByteArray &bytes, const QString &sectionName)
{
    m_sectionName = sectionName;
    m_lines.clear();
    // Refuses silently here, since this overload has no file name to show; Read has already
    // reported the limits through ReadFile.
    if (!CheckLimits(bytes, QString(), nullptr))
        return 0;
    bool open = false;
    for (const QByteArray &raw : bytes.split('\n')) {
        // Trimming also takes off the CR that splitting at LF leaves behind. It comes before the
        // tests below, so an indented comment or header is still recognised.
        const QString line = VCp1251::ToUnicode(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // Any header ends the wanted section once it is open, so of two sections with the same
        // name only the first is read. A command line can therefore not begin with "[".
        if (line.startsWith(u'[')) {
            if (open)
                break;
            // Brackets are removed wherever they stand and the rest is trimmed, so "[ Action ]"
            // matches "action".
            QString name = line;
            name.remove(u'[').remove(u']');
            open = name.trimmed().compare(sectionName, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (open)
            m_lines.append(line);
    }
    return int(m_lines.size());
}

// --- the verbs' table ------------------------------------------------------------

const VScriptVerb *FindScriptCommand(const QString &name)
{
    // The table holds upper-case names and the comparison is exact after upper-casing. The
    // returned row lives in the constant table, so the pointer stays valid and must not be freed.
    const QString upper = name.toUpper();
    for (const VScriptVerb &verb : kVerbs) {
        if (upper == QStringView(verb.name))
            return &verb;
    }
    return nullptr;
}

QString GetScriptErrorText(int code)
{
    switch (code) {
    case 0: return LoadResString(63681);
    case 3: return LoadResString(63679);
    case 4: return LoadResString(63677);
    case 5: return LoadResString(63680);
    case VScriptCode::UnknownVerb: return LoadResString(63691);
    case VScriptCode::TooManyArguments: return LoadResString(63690);
    case VScriptCode::NoEqualsSign: return LoadResString(63692);
    case VScriptCode::OddQuotes: return LoadResString(63693);
    case VScriptCode::LineTooLong: return QStringLiteral("Слишком длинная строка");
    default: return LoadResString(63684);
    }
}

// --- parsing -------------------------------------------------------------------------

VScript::VScript(VScriptSection &section, const QString &fileName, const QString &sectionName)
    : m_sectionName(sectionName)
{
    // The lines stay in the caller's section and m_commands stays empty, so this object has
    // nothing to send if it is played.
    m_loaded = section.Read(fileName, sectionName) > 0 ? 1 : 0;
}

bool VScript::Load(const QString &fileName, const QString &sectionName)
{
    m_sectionName = sectionName;
    VScriptSection section;
    if (section.Read(fileName, sectionName) == 0)
        return false;
    return LoadSection(section);
}

bool VScript::LoadSection(const VScriptSection &section)
{
    m_sectionName = section.SectionName();
    m_commands.clear();
    m_loaded = 0;
    if (section.GetCount() == 0)
        return false;
    // Commands are gathered in a local list; any line that fails returns early and leaves the
    // object unloaded with an empty m_commands.
    QList<VScriptCommand> commands;
    for (const QString &line : section.Lines()) {
        VScriptCommand command;
        if (SplitLine(line, command) != VScriptCode::Parsed)
            return false;
        if (ParseArguments(command) != VScriptCode::Parsed)
            return false;
        commands.append(command);
    }
    m_commands = commands;
    m_loaded = 1;
    return true;
}

int VScript::SplitLine(const QString &line, VScriptCommand &command)
{
    // Lines of a section were already measured when they were read, so this mainly guards text
    // handed to PlayLine. The verb is cut to at most 32 characters and the text left empty, which
    // keeps the error message short.
    if (line.size() > VScriptSection::kMaxLineLength) {
        command = VScriptCommand();
        command.verb = line.left(line.indexOf(u'=') < 0 ? 32 : qMin<qsizetype>(line.indexOf(u'='), 32)).trimmed().toUpper();
        return VScriptCode::LineTooLong;
    }
    // Only the first "=" separates: "MESSAGE=a=b" gives the verb MESSAGE and the text "a=b".
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return VScriptCode::NoEqualsSign;
    command.verb = line.left(equals).trimmed().toUpper();
    command.text = line.mid(equals + 1);
    command.arguments.clear();
    return VScriptCode::Parsed;
}

// Works on quote positions found beforehand. For "a,b",c the quotes are at 0 and 4; the comma at 2
// lies between them and is skipped, the comma at 5 ends the first argument a,b, and c follows as
// the second.
int VScript::SplitArguments(const QString &text, QStringList &arguments)
{
    arguments.clear();
    QList<qsizetype> quotes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'"')
            quotes.append(i);
    }
    if (quotes.size() % 2 != 0)
        return VScriptCode::OddQuotes;
    // The pair that holds a position strictly inside its quotes, or -1.
    const auto pairHolding = [&quotes](qsizetype position) {
        // Quotes pair up in order of appearance, 0 with 1, 2 with 3; the even count checked above
        // guarantees that each opening quote has a partner.
        for (qsizetype pair = 0; pair + 1 < quotes.size(); pair += 2) {
            if (quotes[pair] < position && position < quotes[pair + 1])
                return pair;
        }
        return qsizetype(-1);
    };
    qsizetype start = 0;
    for (;;) {
        qsizetype from = start;
        qsizetype comma = -1;
        qsizetype lastSkipped = -1;
        for (;;) {
            comma = text.indexOf(u',', from);
            if (comma < 0)
                break;
            const qsizetype pair = pairHolding(comma);
            if (pair < 0)
                break;
            lastSkipped = pair;
            from = comma + 1;
        }
        QString argument;
        if (lastSkipped < 0) {
            const qsizetype end = comma < 0 ? text.size() : comma;
            argument = text.mid(start, end - start);
        } else {
            // Once a quoted comma was skipped, the argument is the inside of the last such pair,
            // and text around the quotes is dropped: x "a,b" y gives a,b.
            argument = text.mid(quotes[lastSkipped] + 1, quotes[lastSkipped + 1] - quotes[lastSkipped] - 1);
        }
        argument = argument.trimmed();
        if (argument.startsWith(u'"'))
            argument.remove(0, 1);
        if (argument.endsWith(u'"'))
            argument.chop(1);
        arguments.append(argument);
        // The test comes after the append, so empty text still yields one empty argument and a
        // trailing comma adds an empty one at the end.
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return VScriptCode::Parsed;
}

// The command's arguments are assigned only on success; on an error code the command keeps its raw
// text for the message.
int VScript::ParseArguments(VScriptCommand &command)
{
    const VScriptVerb *verb = FindScriptCommand(command.verb);
    if (!verb)
        return ReportParseError(command, VScriptCode::UnknownVerb);
    QStringList arguments;
    if (SplitArguments(command.text, arguments) == VScriptCode::OddQuotes)
        return VScriptCode::OddQuotes;
    // Commas outside quotes count as separators, so MESSAGE=a,b has two arguments against a
    // maximum of one and is refused; MESSAGE="a,b" has one.
    if (arguments.size() > verb->maxArguments)
        return ReportParseError(command, VScriptCode::TooManyArguments);
    // Missing arguments become empty strings, so a window can index up to the verb's maximum
    // without checking the size. No minimum is enforced.
    while (arguments.size() < verb->maxArguments)
        arguments.append(QString());
    for (int i = 0; i < arguments.size(); ++i) {
        // Bit i stands for argument i counted from 0: CREATEFOLDER has mask 0x4, so only its third
        // argument is upper-cased.
        if (verb->upperMask & (1u << i))
            arguments[i] = arguments[i].toUpper();
    }
    command.arguments = arguments;
    return VScriptCode::Parsed;
}

// --- messages ----------------------------------------------------------------------

QString VScript::ErrorText(int messageId, const VScriptCommand &command, int code) const
{
    return FormatResString(messageId, {GetScriptErrorText(code), m_sectionName, command.verb, command.text});
}

int VScript::ReportParseError(const VScriptCommand &command, int code)
{
    AskUser(ErrorText(63428, command, code), QString(), VMB::Ok | VMB::IconExclamation);
    return code;
}

int VScript::AskOnError(const VScriptCommand &command, int code)
{
    const int answer = AskUser(ErrorText(63429, command, code), QString(), VMB::YesNo | VMB::IconQuestion);
    // Yes means stop: Execute turns the 0 into 2, and Play ends the run with 0.
    return answer == VMB::IdYes ? 0 : 1;
}

// --- playing -------------------------------------------------------------------------

int VScript::Execute(const VScriptTargets &targets, VScriptCommand &command)
{
    // Upper-cased again because Execute can be called with a command that did not come through
    // SplitLine.
    command.verb = command.verb.toUpper();
    bool answered = false;
    for (const VMessageTargetRef &target : targets) {
        // Each window gets its own copy: a window may not change what the
        // next one is offered.
        VScriptCommand offered = command;
        const VLResult answer = SendTyped<&RWM_SCRIPT_PLAYSCRIPTCOMMAND>(target, &offered);
        if (answer == 0)
            continue;
        answered = true;
        if (answer == VScriptCode::Failed) {
            // When the user goes on, the remaining windows are still offered the same command; a
            // stop returns before they see it.
            if (AskOnError(command, VScriptCode::Failed) == 0)
                return 2;
        }
    }
    if (!answered)
        AskOnError(command, VScriptCode::NotHandled);
    return 1;
}

int VScript::Play(const VScriptTargets &targets)
{
    if (!IsLoaded())
        return 0;
    // The loop runs over its own copy, so it stays valid if handling a command loads this same
    // object again.
    const QList<VScriptCommand> commands = m_commands;
    for (const VScriptCommand &parsed : commands) {
        VScriptCommand command = parsed;
        if (Execute(targets, command) == 2)
            return 0;
    }
    return 1;
}

int VScript::PlayLine(const VScriptTargets &targets, const QString &line)
{
    VScriptCommand command;
    const int split = SplitLine(line, command);
    // Only the overlong line is reported here; ParseArguments shows its own messages, and a line
    // without "=" just gives 0.
    if (split == VScriptCode::LineTooLong)
        return ReportParseError(command, split);
    if (split != VScriptCode::Parsed)
        return 0;
    const int parsed = ParseArguments(command);
    if (parsed != VScriptCode::Parsed)
        return parsed;
    return Execute(targets, command) == 2 ? 0 : 1;
}
