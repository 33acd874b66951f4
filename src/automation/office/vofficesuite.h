#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The office suite (LibreOffice) run in the background by our helper script
// over Python-UNO: comparison of word-processor files and their conversion
// to PDF. Every start is an argument vector (no shell), in a process group
// of its own that is ended whole when the time-out passes.
namespace VOfficeSuite {

// Whether the suite and its Python bridge are installed.
bool IsAvailable();
// The helper script beside the program (share/tessivo); empty when none
// is there that may be run, and then why a helper found was passed over
// (in the user's words, naming the file) in refusal.
QString HelperPath(QString *refusal = nullptr);
// The folders the helper is looked for in, for a program in programFolder;
// the source tree only in a build made for the tests, and only when asked.
QStringList HelperFolders(const QString &programFolder, bool withSourceTree);
// The first helper in the folders that may be run (see
// VModules::IsTrustedPart), resolved; empty when none, and then why the
// first one found was passed over in refusal.
QString FindHelper(const QStringList &folders, QString *refusal = nullptr);

struct Result
{
    bool started = false; // the helper ran (false: nothing could be started)
    bool ok = false;
    bool timedOut = false;
    QString error;        // the helper's last error line, or why it did not run
    int changes = -1;     // tracked changes of a comparison
    QStringList steps;    // the steps finished, in order
};

// Runs the helper with the arguments; onStep hears each finished step.
Result RunHelper(const QStringList &arguments, int timeoutMs, const std::function<void(const QString &)> &onStep = {});

// The newer file compared with the older into result: the differences as
// tracked changes. Revisions already in either file are accepted first when
// asked.
Result Compare(const QString &newer, const QString &older, const QString &result, bool acceptFirst,
               bool acceptSecond, const std::function<void(const QString &)> &onStep = {});
// A PDF of the file with the page margins in centimetres.
Result ConvertToPdf(const QString &source, const QString &pdf, double left, double top, double right, double bottom,
                    const std::function<void(const QString &)> &onStep = {});
// A PDF of the file with its own page layout (Word and Excel files alike).
Result ConvertToPdf(const QString &source, const QString &pdf, const std::function<void(const QString &)> &onStep = {});

// Time-out of one helper run.
inline constexpr int kTimeoutMs = 180000;

// Replace the helper's location (tests); empty: the installed one.
void SetHelperPathForTests(const QString &path);

} // namespace VOfficeSuite
