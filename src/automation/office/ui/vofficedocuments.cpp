/*
 * Runs documents through VOfficeSuite to compare, print or preview them, and shows the user what
 * comes out. Comparing and printing take the same path: check the input, make a new result folder,
 * let the suite write a file there, narrow its permissions, then open it or send it to the print
 * queue. Both report their failures to the user themselves, and their number tells whether the
 * work got as far as a started suite. The preview conversion shows no message and hands the reason
 * back to its caller. Install connects comparing and printing to the views that offer them.
 */
#include "vofficedocuments.h"
#include "vdiagnostics.h"

#include "vaskuser.h"
#include "vautomationlog.h"
#include "vbusyindicator.h"
#include "vclientsettings.h"
#include "vdocmanipulator.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "vofficesuite.h"
#include "vreportsettings.h"
#include "vrunprogram.h"
#include "vstringtable.h"
#include "vversiondiffview.h"

#include <QApplication>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kDocExtensionId = 63341;
constexpr int kMissingFileId = 63800;
constexpr int kIdenticalId = 63850;
const QString kCompareError = QStringLiteral("Ошибка при сравнении версий в MS Word: ");
const QString kPrintError = QStringLiteral("Ошибка при печати в MS Word: ");

// A local static is built at first use, so the slot is ready whenever it is first asked for.
VHookSlot<std::function<bool(const QString &)>> &ResultOpenerSlot()
{
    static VHookSlot<std::function<bool(const QString &)>> slot;
    return slot;
}

// Called by the functions that need these texts as well as by Install, so they do not depend on
// Install having run.
void RegisterTexts()
{
    AddMissingResStrings({
        {kDocExtensionId, u".DOC"},
        {kMissingFileId, u"Не найден один из файлов: %s либо %s. Возможно, у Вас слишком маленький размер кеша."},
        {64025, u"неизвестная ошибка"},
    });
}

// The steps of the suite as the automation log has always named them.
QString LogStepOf(const QString &step)
{
    // Both accept steps give the same log line. A step not listed gives a null string, which the
    // caller does not log.
    static const QHash<QString, QString> steps{
        {QStringLiteral("started"), QStringLiteral("after objWordApp.CreateDispatch")},
        {QStringLiteral("documents"), QStringLiteral("after objWordApp.GetDocuments()")},
        {QStringLiteral("open"), QStringLiteral("after objDoc = docs.Open")},
        {QStringLiteral("show-changes"), QStringLiteral("after objDoc.SetShowRevisions( TRUE )")},
        {QStringLiteral("accept-first"), QStringLiteral("after revisions.AcceptAll()")},
        {QStringLiteral("accept-second"), QStringLiteral("after revisions.AcceptAll()")},
        {QStringLiteral("compare"), QStringLiteral("after objDoc.Compare")},
        {QStringLiteral("done"), QStringLiteral("after All")},
    };
    return steps.value(step);
}

// A failure without a reason still gets words: the prefix is followed by text 64025.
QString FailureText(const QString &prefix, const QString &reason)
{
    return prefix + (reason.isEmpty() ? LoadResString(64025) : reason);
}

// The result opened in the application of its type, without waiting for
// it. The user learns where the file lies when no application takes it, now
// or when the desktop's opener gives up.
void OpenResult(const QString &path, const QString &prefix, const QString &notOpened)
{
    // Captures copies, because it can be called from the event loop after OpenResult has returned.
    // Path and reason go into %1 and %2 in a single arg call, so a "%2" inside the path is left
    // alone. The finished text is escaped because paths and reasons may hold characters that mean
    // markup.
    const auto failed = [path, prefix, notOpened](const QString &reason) {
        qCWarning(lcDiagnostics).noquote() << "result" << path << "not opened:" << reason;
        AskUser(EscapeMarkup(FailureText(prefix, notOpened.arg(path, reason))),
                QString(), VMB::IconHand);
    };
    // A replaced opener decides alone: the desktop is not tried after it, even when it answers
    // false.
    if (const auto opener = ResultOpenerSlot().Get()) {
        if (!opener(path))
            failed(NoAssociatedProgramText());
        return;
    }
    QString error;
    // A refusal at once comes back as false with the reason in error; a later one reaches the same
    // lambda through the last argument.
    if (!OpenInApplication(path, &error, failed))
        failed(error);
}

// A private folder that outlives the call: the user works on its files.
QString MakeResultFolder(const QString &kind, QString *error)
{
    // The error pointer is written without a check, so callers must pass one.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    // QTemporaryDir does not create missing parent folders, so the base has to exist first.
    QDir().mkpath(base);
    // The XXXXXX is replaced with random characters, so each run gets a folder of its own and
    // files of equal names do not meet.
    QTemporaryDir folder(QDir(base).filePath(kind + QStringLiteral("-XXXXXX")));
    if (!folder.isValid()) {
        *error = folder.errorString();
        return QString();
    }
    // Otherwise the folder would be deleted when this function returns, before the suite has
    // written into it.
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

namespace VOfficeDocuments {

void SetResultOpener(std::function<bool(const QString &)> opener)
{
    ResultOpenerSlot().Set(std::move(opener));
}

// Only the part after the last dot counts: "a.b.Doc" matches, "a.docx" does not. A name without a
// suffix is turned down before the text is loaded.
bool IsDocFile(const QString &path)
{
    RegisterTexts();
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && (QLatin1Char('.') + suffix).compare(LoadResString(kDocExtensionId), Qt::CaseInsensitive) == 0;
}

bool IsWordProcessorFile(const QString &path)
{
    static const QStringList types{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("rtf"),
                                   QStringLiteral("odt"), QStringLiteral("vrtf")};
    return types.contains(QFileInfo(path).suffix().toLower());
}

int CompareFiles(QWidget *parent, const QString &first, const QString &second)
{
    Q_UNUSED(parent);
    RegisterTexts();
    // A folder under that name counts as missing too.
    if (!QFileInfo(first).isFile() || !QFileInfo(second).isFile()) {
        QString text = LoadResString(kMissingFileId);
        text.replace(text.indexOf(QStringLiteral("%s")), 2, first);
        text.replace(text.indexOf(QStringLiteral("%s")), 2, second);
        AskUser(EscapeMarkup(text), QString(), VMB::IconHand);
        return 0;
    }
    VBusyIndicator busy(QStringLiteral("Подождите, идет сравнение версий..."));
    const VClientSettings *settings = VClientSettings::Instance();
    // Without client settings tracked changes are left as they are.
    const bool accept = settings && settings->m_AcceptAllRevisionsBeforeCompareVersions != 0;

    QString error;
    const QString folder = MakeResultFolder(QStringLiteral("compare"), &error);
    if (folder.isEmpty()) {
        AskUser(EscapeMarkup(FailureText(kCompareError, error)), QString(), VMB::IconHand);
        return 0;
    }
    // The result keeps the newer file's name; .docx stays .docx, other types
    // become the suite's own format, which keeps tracked changes.
    const QFileInfo newer(first);
    const QString extension = newer.suffix().compare(QStringLiteral("docx"), Qt::CaseInsensitive) == 0
                                  ? QStringLiteral(".docx")
                                  : QStringLiteral(".odt");
    // Only the last suffix is dropped: "plan.v2.doc" becomes "plan.v2 - сравнение.odt".
    const QString result = QDir(folder).filePath(newer.completeBaseName() + QStringLiteral(" - сравнение") + extension);
    // Acceptance is decided for each file by itself and only for .doc: with the setting on,
    // "a.doc" against "b.docx" passes true and false.
    const VOfficeSuite::Result run = VOfficeSuite::Compare(
        first, second, result, accept && IsDocFile(first), accept && IsDocFile(second),
        [](const QString &step) {
            // The log's answer is not looked at, so an entry that cannot be written does not stop
            // the comparison.
            const QString text = LogStepOf(step);
            if (!text.isEmpty())
                LogAutomationError(text);
        });
    if (!run.ok) {
        qCWarning(lcDiagnostics).noquote() << "comparison of" << first << "and" << second << "failed:" << run.error;
        AskUser(EscapeMarkup(FailureText(kCompareError, run.error)), QString(), VMB::IconHand);
        // 1 means the suite did start and the user has seen the error; 0 that it never ran.
        return run.started ? 1 : 0;
    }
    // The suite writes with the usual rights; the file is the user's alone.
    QFile::setPermissions(result, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // There is nothing to show in the result file, so only the message appears. The comparison did
    // take place, hence 1.
    if (run.changes == 0) {
        AskUser(LoadResString(kIdenticalId), QString(), VMB::Ok);
        return 1;
    }
    OpenResult(result, kCompareError, QStringLiteral("результат %1 не открыт: %2"));
    return 1;
}

// Success takes both the suite's word and a file that is really there. The error pointer may be
// null; the suite's reason is cut to 255 characters.
bool ConvertForPreview(const QString &source, const QString &pdf, QString *error)
{
    VBusyIndicator busy(QStringLiteral("Подождите, идет подготовка документа к просмотру..."));
    const VOfficeSuite::Result run = VOfficeSuite::ConvertToPdf(source, pdf);
    if (run.ok && QFileInfo(pdf).isFile()) {
        QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }
    if (error)
        *error = run.error.isEmpty() ? LoadResString(64025) : run.error.left(255);
    return false;
}

// An empty string when there are no client settings; printing still loads and saves with it.
QString ReportSettingsFolder()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_workFolder : QString();
}

int PrintFile(QWidget *parent, const QString &path, bool print)
{
    Q_UNUSED(parent);
    RegisterTexts();
    if (!QFileInfo(path).isFile()) {
        AskUser(EscapeMarkup(QStringLiteral("Не найден файл %1").arg(path)), QString(), VMB::IconHand);
        return 0;
    }
    // Every key is written back, so the file shows what can be set.
    VReportSettings settings;
    const QString workFolder = ReportSettingsFolder();
    // Loading must come before saving, or the defaults would overwrite the values set by the user.
    settings.Load(workFolder);
    // Only a help to whoever edits the file: the print needs none of it, and
    // the file stays as it was when it cannot be written.
    if (!settings.Save(workFolder))
        qCWarning(lcDiagnostics).noquote() << "report settings not written in" << workFolder << ":" << ::strerror(errno);

    QString error;
    const QString folder = MakeResultFolder(QStringLiteral("print"), &error);
    if (folder.isEmpty()) {
        AskUser(EscapeMarkup(FailureText(kPrintError, error)), QString(), VMB::IconHand);
        return 0;
    }
    VBusyIndicator busy(QStringLiteral("Подождите, идет подготовка к печати..."));
    // The PDF goes to the new folder under the document's name, so nothing is written beside the
    // original.
    const QString pdf = QDir(folder).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
    // The margins go in the order left, top, right, bottom. The preview passes none and gets the
    // defaults.
    const VOfficeSuite::Result run = VOfficeSuite::ConvertToPdf(path, pdf, settings.wordMarginLeft,
                                                                settings.wordMarginTop, settings.wordMarginRight,
                                                                settings.wordMarginBottom);
    if (!run.ok) {
        qCWarning(lcDiagnostics).noquote() << "printing" << path << "failed:" << run.error;
        // When the suite did not start, its reason is shown without the printing prefix and cut to
        // 255 characters.
        AskUser(EscapeMarkup(run.started ? FailureText(kPrintError, run.error) : run.error.left(255)), QString(),
                VMB::IconHand);
        return run.started ? 1 : 0;
    }
    QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!print) {
        OpenResult(pdf, kPrintError, QStringLiteral("файл %1 не открыт: %2"));
        return 1;
    }
    // The system's print queue, given the file as one argument.
    QProcess lp;
    lp.setProgram(QStringLiteral("lp"));
    // After "--" lp reads no more options, so a path is not mistaken for one. No shell is
    // involved, and spaces need no quoting.
    lp.setArguments({QStringLiteral("--"), pdf});
    lp.start();
    QString reason;
    bool failed = false;
    // These waits block the caller, up to 10 seconds for the start and 60 for the end. A program
    // that never started has no error output, so its reason comes from QProcess. After a timeout
    // the error output may be empty, and FailureText fills in the general text. A process still
    // running is killed when lp goes out of scope.
    if (!lp.waitForStarted(10000)) {
        failed = true;
        reason = QStringLiteral("не запущена программа печати lp: %1").arg(lp.errorString());
    } else if (!lp.waitForFinished(60000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        failed = true;
        reason = QString::fromUtf8(lp.readAllStandardError()).trimmed();
    }
    if (failed) {
        qCWarning(lcDiagnostics).noquote() << "lp failed for" << pdf << ':' << reason;
        AskUser(EscapeMarkup(FailureText(kPrintError, reason)), QString(), VMB::IconHand);
    }
    // A failed lp also ends in 1, as the suite ran and the user has been told.
    return 1;
}

void Install()
{
    RegisterTexts();
    // The newer file goes first, as the result is named after it.
    SetWordProcessorComparer([](QWidget *parent, const QString &newer, const QString &older) {
        return CompareFiles(parent, newer, older) != 0;
    });
    // "Печать" of a word-processor document whose program cannot print.
    VDocOperationWindows::SetFilePrinter([](const QString &path) {
        // -1 sets a type not handled here apart from 0, when no print could be prepared.
        if (!IsWordProcessorFile(path))
            return -1;
        return PrintFile(QApplication::activeWindow(), path, true) ? 1 : 0;
    });
}

} // namespace VOfficeDocuments
