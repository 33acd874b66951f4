/*
 * Carries out a directory import asked for by a text command: the arguments are split and checked,
 * path and mask go to the import through the shared OpenInterfaceImport state, and the answer's
 * handle is read back from there.
 */
#include "vimportcommands.h"

#include "vcallerpaths.h"
#include "vdoccreator.h"
#include "vopeninterface.h"
#include "vopeninterfaceimport.h"

namespace OpenInterface {

QString ImportCatalog(const QString &commandText, VImportProgress *progress,
                      const std::function<void(int32_t folder)> &refresh)
{
    const int32_t folder = ParseFolderId(SplitArguments(commandText, 1).trimmed());
    QString path = SplitArguments(commandText, 2).trimmed();
    QString mask = SplitArguments(commandText, 3).trimmed();
    if (mask.isEmpty())
        mask = QStringLiteral("*");
    // Cleared first so that the answer cannot carry an earlier import's result.
    OpenInterfaceImport::SetResult(QString());
    OpenInterfaceImport::SetPath(path);
    OpenInterfaceImport::SetMask(mask);
    // An empty id or one with a non-digit, such as "12a", parses to -1.
    if (folder == -1)
        return QStringLiteral("Error.Неверно указана папка.");
    // Only a full path is taken, with its folders resolved; a link as its
    // last part is not followed.
    const VCallerPaths::Resolved resolved = VCallerPaths::Resolve(path);
    if (path.isEmpty() || !resolved.absolute)
        return QStringLiteral("Error.Необходимо указать полный путь.");
    if (resolved.kind == VCallerPaths::Kind::Other)
        return QStringLiteral("Error.Документы не найдены, ошибочный путь.");
    path = resolved.path;
    // Replaces the raw text stored above; the creator itself is passed only the folder.
    OpenInterfaceImport::SetPath(path);
    VDocCreator creator(nullptr, progress);
    if (creator.ImportFiles(folder, 1) == 0)
        return QStringLiteral("Error.");
    if (refresh)
        refresh(folder);
    return QStringLiteral("Ok.") + OpenInterfaceImport::Result();
}

} // namespace OpenInterface
