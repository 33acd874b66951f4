#pragma once

// The external commands on folders, server values and the pickers, the
// commands that import files and create documents, and the commands on
// single documents. Registers them in the command table.
void RegisterArchiveCommands();
void UnregisterArchiveCommands();
