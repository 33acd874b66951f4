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
    // Reasons of the other kinds below.
    TooLong,      // longer than the kind allows
    Absolute,     // a root or a drive where a relative path belongs
    NotAbsolute,  // a relative path where a whole local folder belongs
    ClimbsOut,    // a ".." part: the path would leave its root
    HiddenFolder, // a part with a leading dot: the desktop's and the programs' settings
    RootOnly,     // the root alone where a folder below it belongs
};

// The kinds of text from outside (the server, the clipboard, drops, command
// callers, files) that name something on this machine. Every check of such
// a name or path is one of these; the application core's VNameValidator
// gives the reasons their user texts, and the layers below it (the wire,
// the session) call Check directly.
enum class Kind {
    FileName,         // one name in a folder: not empty, not "." or "..", no / : ? \ | * < > ", no control character
    DocumentFileName, // a document's name or a file name made of one: NameProblem
    RelativePath,     // a path the server gave for below a root, "\" read as "/": no root, no drive, no ".."
    CachePath,        // a path below the cache folder: every part a FileName
    CacheKey,         // a path the cache's index keeps: a CachePath Windows-1251 carries
    AnswerFileName,   // a file of the answer cache named from server data: no separator, at most 200 characters
    SocketName,       // the local socket of a pipe or of a running copy: one name in the private folder
    WorkFolder,       // the program's work folder: an absolute folder below the root, every part a FileName
    DocumentFolder,   // a document's working folder: absolute, local, no hidden or ".." part
};

// Problem::None when the text is a name or path of the kind. cleaned, when
// given, receives the form the caller uses: the relative path with "\"
// turned into "/" and empty and "." parts left out, the document folder
// with ".." and doubled separators resolved; the text itself for the rest.
Problem Check(Kind kind, const QString &text, QString *cleaned = nullptr);
inline bool Accepts(Kind kind, const QString &text) { return Check(kind, text) == Problem::None; }

// A document's name, or a whole file name (name and extension).
Problem NameProblem(const QString &name);

// True when every character of the text has a byte of its own in
// Windows-1251, so the text comes back unchanged from the wire or the index.
bool FitsCodePage(const QString &text);

// The characters of the text Windows-1251 cannot carry, each once: a
// client names them to its user (the server's answer could not carry them).
QString Uncarried(const QString &text);

// Why a document name was refused, for the user.
QString RussianText(Problem problem, const QString &name);

} // namespace VFileNameRule
