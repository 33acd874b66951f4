#pragma once

#include "vscriptline.h"

#include <QList>
#include <QString>
#include <QStringList>

#include "vwindowmessages.h"

// The windows a script command is offered to, in order; a window that has
// gone meanwhile answers like one that does not know the verb.
using VScriptTargets = QList<VMessageTargetRef>;

// The raw lines of one section of a script file (read as Windows-1251):
// trimmed, without blank lines and ";" comments.
class VScriptSection
{
public:
    // Script files are small texts: a larger file, or one with a longer
    // line, is not a script and none of it runs.
    static constexpr qint64 kMaxFileBytes = 256 * 1024;
    static constexpr int kMaxLineLength = 2048;

    // Number of lines found; 0 when the file cannot be read or is over the
    // limits (both reported to the user), or the section is missing or empty.
    int Read(const QString &fileName, const QString &sectionName);
    // The same over text already in memory (the bytes of a script file);
    // text over the limits gives 0.
    int ReadText(const QByteArray &bytes, const QString &sectionName);

    // Whether the bytes are within the limits; otherwise the reason, for the
    // user, naming the file.
    static bool CheckLimits(const QByteArray &bytes, const QString &fileName, QString *reason);
    // Reads a script file whole, at most one byte over the limit; the file
    // error or the limit is reported to the user and gives false.
    static bool ReadFile(const QString &fileName, QByteArray *bytes);

    int GetCount() const { return int(m_lines.size()); }
    QString GetLine(int index) const { return m_lines.value(index); }
    const QStringList &Lines() const { return m_lines; }
    const QString &FileName() const { return m_fileName; }
    const QString &SectionName() const { return m_sectionName; }

private:
    QString m_fileName;
    QString m_sectionName;
    QStringList m_lines;
};

// One row of the script verbs' table: the verb, its largest number of
// arguments and the mask of the arguments that are upper-cased (bit 0 the
// first argument).
struct VScriptVerb
{
    const char16_t *name;
    int maxArguments;
    unsigned upperMask;
};

// The row of a verb (compared after upper-casing), or null.
const VScriptVerb *FindScriptCommand(const QString &name);
// The text of an error code of the script player.
QString GetScriptErrorText(int code);

// Codes of the script player.
namespace VScriptCode {
inline constexpr int NotHandled = 0;
inline constexpr int Failed = 2;
inline constexpr int Parsed = 100;
inline constexpr int UnknownVerb = 101;
inline constexpr int TooManyArguments = 102;
inline constexpr int NoEqualsSign = 103;
inline constexpr int OddQuotes = 104;
inline constexpr int LineTooLong = 105;
} // namespace VScriptCode

// One section of a script, parsed: loaded only when every line parsed, so a
// section runs whole or not at all. Each command is sent to every window of
// the target list with the play message; a window answers 0 (not its
// verb), 1 (done) or 2 (failed, it has told the user why).
class VScript
{
public:
    VScript() = default;
    VScript(const QString &fileName, const QString &sectionName) { Load(fileName, sectionName); }
    // Reads the section into the given object only, without parsing: loaded
    // when it has at least one line (the external-command section).
    VScript(VScriptSection &section, const QString &fileName, const QString &sectionName);

    bool Load(const QString &fileName, const QString &sectionName);
    // Parses the lines of a section already read.
    bool LoadSection(const VScriptSection &section);
    bool IsLoaded() const { return m_loaded != 0; }
    const QList<VScriptCommand> &Commands() const { return m_commands; }
    const QString &SectionName() const { return m_sectionName; }

    // Runs the loaded commands in order: 1 when it ran to its end, 0 when it
    // was not loaded or the user stopped it.
    int Play(const VScriptTargets &targets);
    // Parses and runs one line: 0 without "=", 101/102/104/105 when it does
    // not parse, else 1 when it ran and 0 when it failed and the user stopped.
    int PlayLine(const VScriptTargets &targets, const QString &line);
    // Offers the command to every window: 1, or 2 when a window failed and
    // the user chose to stop.
    int Execute(const VScriptTargets &targets, VScriptCommand &command);

    // Splits "NAME=ARGUMENTS" into the upper-cased verb and the raw text:
    // 100, or 103 without "=".
    static int SplitLine(const QString &line, VScriptCommand &command);
    // Splits the argument text: quote pairs keep commas, one quote at each
    // end of an argument goes. 104 for an odd number of quotes, else 100.
    static int SplitArguments(const QString &text, QStringList &arguments);
    // Checks the verb and the count, pads and upper-cases: 100 or the error
    // (101 and 102 shown to the user, 104 silently).
    int ParseArguments(VScriptCommand &command);

    int ReportParseError(const VScriptCommand &command, int code);
    // 1 to go on, 0 to stop.
    int AskOnError(const VScriptCommand &command, int code);

private:
    QString ErrorText(int messageId, const VScriptCommand &command, int code) const;

    QString m_sectionName;
    QList<VScriptCommand> m_commands;
    int m_loaded = 0;
};
