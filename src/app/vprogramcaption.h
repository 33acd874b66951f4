#pragma once

#include <QString>

#include <cstdint>

// The program's captions, and the server's version as the about box shows it.

// The program's caption (product name and version).
QString LoadProgramCaption();
// The caption of the login windows: "<caption>.  Вход в систему".
QString FormatLoginCaption();
// The server's version text: "Версия сервера: %d.%d\r\n<text>" when the
// session knows a non-zero version, else out grows by the server's text.
void AppendServerVersionText(QString &out, int32_t versionHigh, int32_t versionLow, const QString &serverText);
