#include "vimportcommands.h"

#include "vdoccreator.h"
#include "vopeninterface.h"
#include "vopeninterfaceimport.h"

namespace OpenInterface {

QString ImportCatalog(const QString &commandText, VImportProgress *progress,
                      const std::function<void(int32_t folder)> &refresh)
{
    const int32_t folder = ParseFolderId(SplitArguments(commandText, 1).trimmed());
    const QString path = SplitArguments(commandText, 2).trimmed();
    QString mask = SplitArguments(commandText, 3).trimmed();
    if (mask.isEmpty())
        mask = QStringLiteral("*");
    OpenInterfaceImport::SetResult(QString());
    OpenInterfaceImport::SetPath(path);
    OpenInterfaceImport::SetMask(mask);
    if (folder == -1)
        return QStringLiteral("Error.Неверно указана папка.");
    if (path.isEmpty())
        return QStringLiteral("Error.Необходимо указать полный путь.");
    VDocCreator creator(nullptr, progress);
    if (creator.ImportFiles(folder, 1) == 0)
        return QStringLiteral("Error.");
    if (refresh)
        refresh(folder);
    return QStringLiteral("Ok.") + OpenInterfaceImport::Result();
}

} // namespace OpenInterface
