#pragma once

#include <QString>

// What a document's name, and the file name a client makes of it, must be so
// that every client can write it as a file and every party carries it
// exactly: the server when it stores the name, the client before it names a
// file on its disk, the cache before it records one. Windows-1251 is the text
// of the wire and of the cache's index, so a character outside it would come
// back as another name.
namespace VFileNameRule {

enum class Problem {
    None,
    Empty,      // empty or blank
    DotName,    // "." or ".."
    LeadingDot, // a hidden file: the desktop's and the programs' own settings
    Forbidden,  // / : ? \ | * < > " (separators among them)
    Control,    // a control or invisible formatting character
    NotCp1251,  // a character Windows-1251 has no byte for
    Reserved,   // a device name of Windows (CON, PRN, AUX, NUL, COM1..9, LPT1..9)
};

// A document's name, or a whole file name (name and extension).
Problem NameProblem(const QString &name);
inline bool IsCarriableName(const QString &name) { return NameProblem(name) == Problem::None; }

// True when every character of the text has a byte of its own in
// Windows-1251, so the text comes back unchanged from the wire or the index.
bool FitsCodePage(const QString &text);

// The characters of the text Windows-1251 cannot carry, each once: a
// client names them to its user (the server's answer could not carry them).
QString Uncarried(const QString &text);

// Why a document name was refused, for the user.
QString RussianText(Problem problem, const QString &name);

} // namespace VFileNameRule
