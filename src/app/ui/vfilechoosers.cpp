/*
 * Turns the program's filter strings into Qt's form and runs the choosers for files, folders,
 * programs and computer names. The file and folder functions work out a start place and filters
 * and pass them to Choose, which asks the test hook or opens a Qt dialog; the computer name is
 * typed through AskInput instead. An empty list from Choose means Cancel, and the caller's
 * variable then keeps its value. Output pointers may be null, in which case the choice is dropped.
 */
#include "vfilechoosers.h"

#include "vaskuser.h"
#include "vfiletypes.h"
#include "vstringtable.h"
#include "vuihelpers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

VFileChooserHook g_hook = nullptr;

QString TypeDescription(const QString &path)
{
    QString description;
    ReadFileTypeDescription(path, description);
    return description;
}

// Where a chooser without a place of its own starts: the user's documents
// folder, else the home folder; never the folder the program was started
// from.
QString DefaultStart()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt can name a documents folder that does not exist on disk, hence the isDir check.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// selectedFilter: the filter shown first (empty: the first of the list).
QStringList Choose(const QString &title, const QString &given, const QStringList &filters, bool many,
                   bool folder = false, bool save = false, const QString &selectedFilter = QString())
{
    const QString start = given.isEmpty() ? DefaultStart() : given;
    // The hook is asked after the start place is settled, so tests see the default folder rather
    // than an empty string, and the filters already converted.
    if (g_hook)
        return g_hook(title, start, filters);
    if (save) {
        // The start is split into folder and proposed name: "/home/u/list.txt" opens "/home/u"
        // with "list.txt" filled in.
        QFileDialog dialog(nullptr, title, QFileInfo(start).absolutePath());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        dialog.selectFile(QFileInfo(start).fileName());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    }
    if (folder) {
        const QString dir = QFileDialog::getExistingDirectory(nullptr, title, start);
        return dir.isEmpty() ? QStringList() : QStringList{dir};
    }
    QFileDialog dialog(nullptr, title, start);
    dialog.setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!selectedFilter.isEmpty())
        dialog.selectNameFilter(selectedFilter);
    // A start that is not an existing folder names a file, which is preselected; a folder is just
    // opened.
    if (!QFileInfo(start).isDir())
        dialog.selectFile(start);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

} // namespace

void SetFileChooserHookForTests(VFileChooserHook hook)
{
    // A null hook brings the real dialogs back.
    g_hook = hook;
}

QStringList ConvertFileFilter(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(u'|');
    // "Text (*.txt)|*.txt;*.log||" splits into the description, the patterns and two empty parts.
    // The first pair gives "Text (*.txt *.log)", and the empty description at index 2 ends the
    // loop. A last part without a partner is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // "*.*" means every file here too, names without a dot included.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        // The description names its patterns in parentheses; the file
        // dialog reads them from there, so they must be the real ones.
        QString description = parts[i].trimmed();
        // Only the last group in parentheses is cut, and only at the very end: "Notes (old)
        // (*.txt)" becomes "Notes (old)".
        if (description.endsWith(u')')) {
            const qsizetype open = description.lastIndexOf(u'(');
            if (open >= 0)
                description = description.left(open).trimmed();
        }
        out << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return out;
}

bool BrowseForFolder(QString *path, QWidget * /*owner*/)
{
    // Callers must be ready for true together with an empty path, which differs from Cancel, where
    // the path stays as it was.
    if (IsShiftPressed()) {
        if (path)
            path->clear();
        return true;
    }
    const QStringList chosen = Choose(QStringLiteral("Укажите каталог"), path ? *path : QString(), {}, false, true);
    if (chosen.isEmpty())
        return false;
    if (path)
        *path = chosen.first();
    return true;
}

bool BrowseForComputer(QString *name, QWidget * /*owner*/)
{
    // The network neighbourhood cannot be browsed here; the name is typed.
    QString answer = name ? *name : QString();
    // A name made only of spaces counts as Cancel.
    if (AskInput(QStringLiteral("Укажите компьютер"), QStringLiteral("Имя компьютера:"), answer) != VMB::IdOk
        || answer.trimmed().isEmpty())
        return false;
    if (name)
        *name = answer.trimmed();
    return true;
}

int BrowseForFileEx(QString *path, const QString &title, const QString &filter)
{
    const QString current = path ? *path : QString();
    QString effective = filter;
    if (effective.isEmpty()) {
        // For "report.txt" the suffix is "txt" and ext becomes ".txt", which fills two places of
        // the string; a name without a suffix passes an empty ext.
        const QString suffix = QFileInfo(current).suffix();
        const QString ext = suffix.isEmpty() ? QString() : u'.' + suffix;
        effective = FormatResString(63461, {TypeDescription(current), ext, ext});
    }
    // Start in the path's folder with its name; in the parent when the
    // folder is gone.
    QString start = current;
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        QDir dir = info.absoluteDir();
        // Goes up one level only: with "/data/old" gone, "/data/old/a.txt" starts at
        // "/data/a.txt". If "/data" is missing too, cdUp fails and the folder stays as given.
        if (!dir.exists())
            dir.cdUp();
        start = dir.absoluteFilePath(info.fileName());
    }
    const QStringList chosen = Choose(title, start, ConvertFileFilter(effective), false);
    if (chosen.isEmpty())
        return VMB::IdCancel;
    if (path)
        *path = chosen.first();
    return VMB::IdOk;
}

int BrowseForFile(QString *path, const QString &title, int filterStringId)
{
    return BrowseForFileEx(path, title, LoadResString(filterStringId ? filterStringId : 63455));
}

int BrowseForFiles(QStringList *paths, const QString &title)
{
    const QStringList chosen = Choose(title, QString(), ConvertFileFilter(LoadResString(63458)), true);
    if (chosen.isEmpty())
        return VMB::IdCancel;
    // Appends to what the list holds, so files can be gathered over several calls; duplicates are
    // kept.
    if (paths)
        *paths += chosen;
    return VMB::IdOk;
}

int BrowseForSaveFile(QString *path, const QString &title, const QString &filter, const QString &folder,
                      const QString &name)
{
    // An empty or missing folder falls back to the home folder, with the proposed name still
    // attached.
    const QString start = QDir(folder.isEmpty() || !QFileInfo(folder).isDir() ? QDir::homePath() : folder)
                              .absoluteFilePath(name);
    const QStringList chosen = Choose(title, start, ConvertFileFilter(filter), false, false, true);
    if (chosen.isEmpty())
        return VMB::IdCancel;
    if (path)
        *path = chosen.first();
    return VMB::IdOk;
}

int BrowseForProgram(QString *path, bool startInProgramFiles)
{
    // Programs here live in the system's folder of programs and carry no
    // extension: the chooser starts there, showing all files.
    const QString start = startInProgramFiles ? QStringLiteral("/usr/bin") : (path ? *path : QString());
    const QStringList filters = ConvertFileFilter(LoadResString(63457));
    // The last filter of the list is preselected. The empty check is needed because last() must
    // not be called on an empty list.
    const QStringList chosen = Choose(QStringLiteral("Выбор приложения"), start, filters, false, false, false,
                                      filters.isEmpty() ? QString() : filters.last());
    if (chosen.isEmpty())
        return VMB::IdCancel;
    if (path)
        *path = chosen.first();
    return VMB::IdOk;
}
