#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class VImportProgress;

namespace OpenInterface {

// "ImportCatalog (folder id, directory path, file mask)": the directory
// becomes a new sub-folder of the folder, its sub-directories folders
// below it and its files matching the mask (default "*") documents. The
// answer is "Ok." with the handle of the folder made for the directory
// (nothing when the path named a single file), or "Error." with the reason;
// a failed import has shown its own errors. refresh receives the target
// folder after a successful import.
QString ImportCatalog(const QString &commandText, VImportProgress *progress,
                      const std::function<void(int32_t folder)> &refresh);

} // namespace OpenInterface
