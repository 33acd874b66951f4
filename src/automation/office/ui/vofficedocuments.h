#pragma once

#include <QString>

#include <functional>

class QWidget;

// Word-processor files compared and printed through the office suite run
// in the background (VOfficeSuite).
namespace VOfficeDocuments {

// The extension is ".doc" in any case.
bool IsDocFile(const QString &path);
// Types the suite compares; the others go to the built-in text view.
bool IsWordProcessorFile(const QString &path);

// The first (newer) file compared with the second (older): the result, with
// the differences as tracked changes, is saved in a private folder and
// opened for the user. 0 when a file is missing or the suite cannot run,
// else 1 (also after a failure the user has been told of). Identical
// contents are said to be so instead.
int CompareFiles(QWidget *parent, const QString &first, const QString &second);

// Prints the file with the report settings' page margins (a PDF made by the
// suite, sent to the print queue with lp), or with print 0 opens that PDF
// for the user. 0 when the file is missing or the suite cannot run.
int PrintFile(QWidget *parent, const QString &path, bool print);

// The PDF the preview shows for a Word or Excel file, made by the suite;
// false with the reason when it could not be made.
bool ConvertForPreview(const QString &source, const QString &pdf, QString *error);

// The work folder whose report settings printing uses.
QString ReportSettingsFolder();

// Replace opening a result for the user (tests).
void SetResultOpener(std::function<bool(const QString &path)> opener);

// The versions views hand word-processor files to CompareFiles.
void Install();

} // namespace VOfficeDocuments
