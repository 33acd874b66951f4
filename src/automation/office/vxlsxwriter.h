#pragma once

#include <QString>

class VSheet;

// Writes the sheet as the first and only worksheet of a new .xlsx workbook.
// The file must not exist yet unless reserved: it is created with owner-only
// rights. False with a reason (for the log and the user) on failure; a
// half-written file is removed.
bool WriteXlsx(const VSheet &sheet, const QString &path, QString *error = nullptr);

// Reserves a new file in the folder: the name, or the name with " (2)",
// " (3)"... before its extension when taken; created empty and exclusively.
// Empty on failure.
QString ReserveNewFile(const QString &folder, const QString &fileName, QString *error = nullptr);
