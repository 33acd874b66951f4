#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// One start parameter: the name after "/" or "-" (empty for a value that came
// before any name) and its value (empty when none followed).
struct VCommandLineOption
{
    QString name;
    QString value;

    bool operator==(const VCommandLineOption &) const = default;
};

using VCommandLineOptions = QList<VCommandLineOption>;

// The program's start parameters, parsed once at start-up and kept for the
// whole run. Names compare without regard to letter case. The main window
// plays and removes the "Command" and "Script" entries; a second copy hands
// the list to the running one.
class VCommandLineInfo
{
public:
    // The ten names the program knows, as the usage text spells them.
    static const QStringList &KnownOptions();
    // The usage text (shown as is).
    static QString UsageText();

    // One token of the command line: a flag (leading "/" or "-" already
    // taken off) starts a new option; a plain token becomes the value of the
    // latest option still without one, else an option without a name.
    void ParseParam(const QString &param, bool isFlag, bool isLast);
    // All tokens after the program's name. A lone "-" is a value (the
    // password read from standard input), never a flag; so is a token that
    // starts with "/" but holds another "/" (an absolute path), unless it
    // is one of the known names.
    void Parse(const QStringList &arguments);

    bool HasOption(const QString &name) const;
    bool GetOption(const QString &name, QString *value) const;
    bool RemoveOption(const QString &name);
    // Replaces the value of the first option with that name; false when absent.
    bool SetOptionValue(const QString &name, const QString &value);

    const VCommandLineOptions &Options() const { return m_options; }
    void SetOptions(const VCommandLineOptions &options) { m_options = options; }
    bool IsEmpty() const { return m_options.isEmpty(); }
    // Whether at least one option has one of the ten known names.
    bool HasKnownOption() const;
    // Makes the file of every "Script" option absolute against the folder
    // the program was started in (the running copy a hand-over goes to has
    // its own working folder); absolute ones are only tidied.
    void MakeScriptPathsAbsolute(const QString &workingFolder);
    // 3 for "MAX", else 2 for "MIN", else 0.
    int32_t StartState() const;

    // The options in the hand-over format: a signed 32-bit count, then name
    // and value of each as counted strings (one length byte below 255, else
    // 0xFF and a 16-bit length below 0xFFFE, else 0xFF, 0xFFFF and a 32-bit
    // length), characters in Windows-1251, little-endian. The password never
    // travels: its options are left out.
    QByteArray Serialize() const;
    // Reads what Serialize wrote. False (options untouched) for a damaged,
    // truncated or oversized message, or one with bytes left over.
    static bool Deserialize(const QByteArray &bytes, VCommandLineOptions *options);

    // The largest hand-over message a running copy reads.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    static constexpr int32_t kMaxOptions = 256;

private:
    VCommandLineOptions m_options;
};
