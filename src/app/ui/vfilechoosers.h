#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// File and folder choosers of the dialogs. Filters are written in the
// program's form: description and pattern pairs separated by "|" and ended
// by "||" (patterns separated by ";").

// The Qt filter list of a filter in the program's form.
QStringList ConvertFileFilter(const QString &filter);

// With Shift held: an empty path and true at once. Otherwise asks for a
// folder ("Укажите каталог"); true when one was chosen.
bool BrowseForFolder(QString *path, QWidget *owner);
// Asks for a computer's name ("Укажите компьютер"); true when one was given.
bool BrowseForComputer(QString *name, QWidget *owner);
// Asks for an existing file, starting in the folder of path with its name;
// an empty filter offers the type of path and all files. OK sets path.
// Returns 1 (OK) or 2 (Cancel).
int BrowseForFileEx(QString *path, const QString &title, const QString &filter);
// The same with the filter of a string id (0: all files).
int BrowseForFile(QString *path, const QString &title, int filterStringId);
// Several existing files; OK appends their paths.
int BrowseForFiles(QStringList *paths, const QString &title);
// A file to write, starting in folder with the proposed name; the dialog
// asks before an existing file is replaced. Returns 1 (OK, path set) or 2.
int BrowseForSaveFile(QString *path, const QString &title, const QString &filter, const QString &folder,
                      const QString &name);
// A program ("Выбор приложения"), starting among the programs when asked.
int BrowseForProgram(QString *path, bool startInProgramFiles);

// Tests answer the choosers instead of the user: the function gets the
// chooser's title, start place and filters and returns the chosen paths
// (empty for Cancel).
using VFileChooserHook = QStringList (*)(const QString &title, const QString &start, const QStringList &filters);
void SetFileChooserHookForTests(VFileChooserHook hook);
