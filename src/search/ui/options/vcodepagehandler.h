#pragma once

#include <QString>

// The programs that open plain-text documents of each of the five Cyrillic
// code pages for viewing and for editing, and whether they get the file's
// short name; kept in section [CodePageHandler] of Client.ini.

// The three key names of a code page: "WINView", "WINEdit", "WINConvertTo83" ...
struct VCodePageHandlerKeys
{
    QString view;
    QString edit;
    QString convertTo83;
};
VCodePageHandlerKeys MakeCodePageHandlerKeys(int index);

// The program a key names, trimmed; the desktop's program for text files when
// the key is missing or blank (empty when the desktop has none).
void ReadCodePageProgram(int index, QString &program, const QString &key);
// The three values of a code page, with their defaults; always succeeds.
void GetCodePageHandler(int index, QString &view, QString &edit, int &convertTo83);
// The three values of a code page as the options page holds them.
struct VCodePageHandlerValues
{
    QString view;
    QString edit;
    int convertTo83 = 0;
};
// Writes the values of a code page that differ from those read: a value
// left as it was read stays unwritten, so that a default goes on following
// the desktop's program for text files.
void WriteCodePageHandler(int index, const VCodePageHandlerValues &read, const VCodePageHandlerValues &chosen);
