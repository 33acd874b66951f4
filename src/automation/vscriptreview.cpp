#include "vscriptreview.h"

#include "vaskuser.h"
#include "vcp1251.h"
#include "vmarkuptext.h"
#include "vopeninterface.h"
#include "vscript.h"

#include <QRegularExpression>

namespace VScriptReview {

namespace {

// Enough lines to judge a script by; the rest is counted.
constexpr int kShownLines = 25;

const QString kOpenInterface = QStringLiteral("OpenInterface");

// The path an external command takes from the local disk into the archive:
// the imports and the creation of a document from a local file. The script
// player's own verbs that do so (a folder import, a new document that
// deletes its file) ask when they run, naming the path.
void InspectExternalLine(Step &step)
{
    const QString name = OpenInterface::SplitArguments(step.line, 0).trimmed();
    static const QStringList uploading = {QStringLiteral("ImportCatalog"), QStringLiteral("ImportFiles"),
                                          QStringLiteral("ImportFilesEx"), QStringLiteral("CreateDocument")};
    for (const QString &command : uploading) {
        if (name.compare(command, Qt::CaseInsensitive) == 0) {
            step.path = OpenInterface::SplitArguments(step.line, 2).trimmed();
            // An import without a path asks for one itself; still never quietly.
            if (step.path.isEmpty())
                step.path = QStringLiteral("?");
            return;
        }
    }
}

QString Describe(const Step &step)
{
    return step.origin.isEmpty() ? step.line : QStringLiteral("[%1] %2").arg(step.origin, step.line);
}

} // namespace

bool IsLinkFile(const QByteArray &bytes)
{
    // Byte for byte what the link writer puts down: "[%s]\r\n%s (%u)\r\n".
    static const QRegularExpression link(QStringLiteral(
        "\\A\\[OpenInterface\\]\\r\\n(?:OpenDocument|GotoDocument|OpenFolder) \\((0|[1-9][0-9]{0,9})\\)\\r\\n\\z"));
    if (bytes.size() > 64)
        return false;
    const QRegularExpressionMatch match = link.match(QString::fromLatin1(bytes));
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qulonglong id = match.captured(1).toULongLong(&ok);
    return ok && id <= 0xFFFFFFFFull;
}

QList<Step> Steps(const QByteArray &fileBytes, const QStringList &commandLines)
{
    QList<Step> steps;
    const auto addSection = [&](const QString &name) {
        if (fileBytes.isEmpty())
            return;
        VScriptSection section;
        section.ReadText(fileBytes, name);
        for (const QString &line : section.Lines()) {
            Step step{name, line, QString()};
            if (name == kOpenInterface)
                InspectExternalLine(step);
            steps.append(step);
        }
    };
    // The order in which they run.
    addSection(QStringLiteral("Startup"));
    for (const QString &line : commandLines) {
        steps.append(Step{QString(), line, QString()});
    }
    addSection(QStringLiteral("Action"));
    addSection(kOpenInterface);
    return steps;
}

bool Confirm(const QString &fileName, const QList<Step> &steps)
{
    if (steps.isEmpty())
        return true;
    QString list;
    for (int i = 0; i < steps.size() && i < kShownLines; ++i)
        list += QStringLiteral("\r\n    ") + EscapeMarkup(Describe(steps.at(i)));
    if (steps.size() > kShownLines)
        list += QStringLiteral("\r\n    ... и ещё %1").arg(steps.size() - kShownLines);
    const QString source = fileName.isEmpty()
        ? QStringLiteral("Другая программа передала клиенту команды:")
        : QStringLiteral("Скрипт-файл \"%1\" выполнит в клиенте команды:").arg(EscapeMarkup(fileName));
    if (AskUser(source + list + QStringLiteral("\r\n\r\nВыполнить их?"), QString(), VMB::YesNo | VMB::IconExclamation,
                1)
        != VMB::IdYes)
        return false;
    for (const Step &step : steps) {
        if (step.path.isEmpty())
            continue;
        const QString what = QStringLiteral("Команда скрипта загрузит в архив \"%1\" с этого компьютера.");
        if (AskUser(what.arg(EscapeMarkup(step.path)) + QStringLiteral("\r\n\r\n") + EscapeMarkup(Describe(step))
                        + QStringLiteral("\r\n\r\nРазрешить?"),
                    QString(), VMB::YesNo | VMB::IconExclamation, 1)
            != VMB::IdYes)
            return false;
    }
    return true;
}

} // namespace VScriptReview
