#pragma once

#include "vrequeststatus.h"

#include <QString>

#include <cstdint>

// Small questions to the server through the context's session.

// Asks the server for the working folder of a folder; a failure shows the
// status text as an error and answers false.
bool QueryFolderWorkingDir(int32_t folderHandle, QString *path);
// The server's version text for the about box: "Версия сервера: %d.%d\r\n"
// and the server's text when the session knows the version, else out grows
// by the server's text. False (out untouched) when the server cannot answer.
bool GetServerVersionText(QString &out, VRequestStatus &status);
