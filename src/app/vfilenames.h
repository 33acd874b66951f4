#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

// Names of documents, folders, users and files: judging them, making them
// from free text, taking local paths apart and putting them together,
// creating folder chains and naming temporary files. Paths are native paths;
// "/" is the separator written, and "\" is accepted as one where a path is
// taken apart (our names never hold it). Where a drive-letter path used to be
// required, an absolute path is.

// --- names ---------------------------------------------------------------------

// Kinds of objects for ValidateObjectName.
namespace VObjectKind {
inline constexpr int Document = 1;
inline constexpr int Folder = 2;
inline constexpr int User = 3;
} // namespace VObjectKind

// Trims the name in place; an empty or invalid name is reported to the user
// (OK only) and answers false. Names are judged by VNameValidator (a file
// name; a document's name also as a document file name).
bool ValidateObjectName(QString &name, int kind);

// The characters file names made from free text may keep.
void LoadFileNameCharacters();
const QString &FileNameCharacters();

// A file name from the first line of a text: characters outside the allowed
// set become blanks, runs of blanks fold to one; "Clipboard" for an empty
// text. With cut, at most 64 characters, ending at a word boundary.
QString MakeFileNameFromText(const QString &text, bool cut);
// A name of allowed characters only, every other one replaced by "_".
QString MakeIdentifierFromText(const QString &text);
// True for ".ads" (callers pass an extension).
bool IsScriptFile(const QString &extension);
// True when the path's extension is ".KZA" or ".KZA1" in any case.
bool IsOrderFile(const QString &path);

// --- path pieces (in place) -------------------------------------------------------

// '/a/b.doc' -> 'b.doc'
void StripFolder(QString &path);
// '/a/b.doc' -> '/a/' (keeps the trailing separator)
void StripFileName(QString &path);
// '/a/b.doc' -> 'b'
void StripToFileTitle(QString &path);
// '/a/b.doc' -> '.doc'
void GetFileExtension(QString &path);
void GetPathExtension(const QString &path, QString &extension);
// The root "/" of an absolute path (our drive), empty for a relative one.
void ReduceToDrive(QString &path);
// target = the title of the path with its first letter upper-cased.
void MakeTitleFromPath(const QString &path, QString &target);
// True for an absolute path (after trimming).
bool HasDriveLetter(const QString &path);
// Appends "/" to a non-empty text that does not end with a separator.
void EnsureTrailingBackslash(QString &path);
// The same on a zero-terminated buffer of the given size; a null buffer, or
// one with no room left, is left alone.
void AppendBackslash(char *buffer, size_t size);
// Both trimmed and with a trailing separator, compared with regard to case
// (local paths are case-sensitive here).
bool IsSameFolder(const QString &first, const QString &second);
// The root of the file system that holds the system's own files ("/");
// answers the length of that path.
int GetWindowsFolder(QString &target);

// Creates every missing folder of an absolute path. Answers 0, 26 for a path
// that is not absolute (reported), or the system's error code (reported when
// report is set).
int CreateFolderPath(const QString &path, bool report);

// --- temporary names ----------------------------------------------------------------

// Without a name: a fresh file in the temporary folder, created exclusively
// with an unpredictable name ("TempFile.tmp" alone when that fails). With a
// name: that name in the temporary folder, not created. The file outlives
// the object.
class VTempFileName
{
public:
    VTempFileName();
    explicit VTempFileName(const QString &fileName);
    virtual ~VTempFileName();

    // Replaces the extension of the file name (from its last full stop) with
    // the given one.
    void SetExtension(const QString &extension);

    const QString &FileName() const { return m_fileName; }
    const QString &Path() const { return m_path; }
    operator const QString &() const { return m_path; }

private:
    QString m_fileName;
    QString m_path;
};

// --- text helpers -----------------------------------------------------------------------

// Trims blanks, tabs, CR, LF, vertical tabs and form feeds from both ends.
void TrimString(QString &text);
// Buffer trims (blanks only), from source into target, or in place when
// source is null. Target must hold the source.
void TrimInPlace(char *target, const char *source = nullptr);
void TrimLeftInPlace(char *target, const char *source = nullptr);
void TrimRightInPlace(char *target, const char *source = nullptr);
// Removes everything from the position to the end.
void TruncateString(QString &text, qsizetype position);
void AppendInt(QString &text, long value);
// Copies at most size - 1 characters and always terminates (size >= 1).
void SafeStrCopy(char *target, const char *source, size_t size);
// Copies size characters (stopping at the source's end) and terminates at size - 1.
void CopyTruncated(char *target, const char *source, size_t size);
// Appends while room is left; always terminates at size - 1.
void SafeStrCat(char *target, const char *source, size_t size);
// Every CR and LF becomes a blank.
void ReplaceLineBreaks(QString &text);
// Pieces before each separator (empty ones kept) and the rest after the last
// one when the text does not end with it; answers the count.
int SplitString(const QString &text, QStringList &list, QChar separator);
QString JoinStrings(const QStringList &list, QChar separator);
// Ascending by the Windows-1251 bytes, case-sensitive; equal texts keep
// their order.
void SortStringArray(QStringList &list);
// Whether the text occurs, upper-cased, anywhere in the upper-cased list
// text (a resource string such as ".rtf .vrtf").
bool IsInResourceList(const QString &resourceText, const QString &text);
// Null, empty or a single blank.
bool IsBlank(const QString &text);
// Not empty after trimming.
bool HasText(const QString &text);
// Position of the last occurrence of part, -1 when none (or part is empty).
qsizetype FindLast(const QString &text, const QString &part);
