#pragma once

#include "vrequeststatus.h"

#include <QList>
#include <QString>

#include <cstdint>

// The external commands that read the archive's structure and single
// objects' state: sub-folder and document lists (in the answer or in a file
// of ids), file information on the server and of the local copy, names,
// the lookup of an object by name and the depth of an object in a branch.
namespace OpenInterface {

// The lists: "Ok." and the ids joined by ",", or with toFile the ids
// written one "<id>\r\n" line each into the caller's file (a new temporary
// "OI" file when fileArgument is empty) and "Ok." + its name. A failed
// request gives "Error." + failurePrefix + the status text; the code
// emptyCode (0 for none) counts as an empty list.
QString ListAnswer(const QList<int32_t> &ids, const VRequestStatus &status, int32_t emptyCode,
                   const QString &failurePrefix, bool toFile, const QString &fileArgument);

// atol's reading of an argument: leading blanks, an optional sign, digits
// up to the first other character; 0 when there are none.
int32_t ReadLenientNumber(const QString &text);

// The longest parent chain the branch commands follow before they give up
// on a tree that does not end.
inline constexpr int kMaxBranchDepth = 4096;

QString GetSubFolderList(const QString &commandText);
QString GetSubFolderListEx(const QString &commandText);
QString GetDocumentList(const QString &commandText);
QString GetDocumentListEx(const QString &commandText);
QString GetServerFileInfo(const QString &commandText);
QString GetLocalFileInfo(const QString &commandText);
QString GetDocumentName(const QString &commandText);
QString GetFolderName(const QString &commandText);
QString FindObject(const QString &commandText);
QString DocumentBelongsToBranch(const QString &commandText);
QString FolderBelongsToBranch(const QString &commandText);

} // namespace OpenInterface

// Adds the commands above to the command table.
void RegisterListCommands();
