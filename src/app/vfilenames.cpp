/*
 * Checks and builds file names, takes paths apart, creates folder chains and temporary names, and
 * trims, splits and sorts text. The path-piece functions rest on SplitPath, which takes both
 * slashes as separators. Names made from free text pass through one shared set of allowed
 * characters, loaded at its first use. Many functions change their argument in place, so a caller
 * who needs the old text must copy it first. The char buffer functions that take a size expect the
 * whole buffer, terminator included.
 */
#include "vfilenames.h"

#include "vaskuser.h"
#include "vmarkuptext.h"
#include "vnamevalidator.h"
#include "vstringtable.h"

#include "vcp1251.h"
#include "vsystemerrors.h"

#include <QDir>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The characters free text keeps in a file name (string 64059): the blank,
// a few signs, digits, Latin letters and Russian letters without "Ё" and "ё".
QString DefaultFileNameCharacters()
{
    return LoadResString(64059);
}

// Built on first use, not at program start, so the string table is not needed before then. Empty
// means not loaded yet.
QString &AllowedCharacters()
{
    static QString text;
    return text;
}

// Narrower than QString::trimmed: a no-break space, for instance, stays in the text.
bool IsTrimmedSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The native split of a path into root, folder, title and extension.
struct PathParts
{
    QString drive;
    QString folder;
    QString title;
    QString extension;
};

// "/home/u/a.tar.gz" gives "/", "home/u/", "a.tar" and ".gz". The folder keeps its trailing
// separator and the extension its dot, so the four pieces joined give the path again, except that
// a leading backslash becomes "/". A name such as ".profile" is all extension with an empty title.
PathParts SplitPath(const QString &path)
{
    PathParts parts;
    qsizetype start = 0;
    if (!path.isEmpty() && IsSeparator(path.at(0))) {
        parts.drive = QStringLiteral("/");
        start = 1;
    }
    qsizetype lastSeparator = -1;
    for (qsizetype i = start; i < path.size(); ++i) {
        if (IsSeparator(path.at(i)))
            lastSeparator = i;
    }
    const qsizetype nameStart = lastSeparator < 0 ? start : lastSeparator + 1;
    parts.folder = path.mid(start, nameStart - start);
    const QString name = path.mid(nameStart);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        parts.title = name;
    } else {
        parts.title = name.left(dot);
        parts.extension = name.mid(dot);
    }
    return parts;
}

// Any other kind is worded as a document, though ValidateObjectName runs its second check for
// Document alone.
QString ObjectOpening(int kind)
{
    switch (kind) {
    case VObjectKind::Folder: return QStringLiteral("Название папки");
    case VObjectKind::User: return QStringLiteral("Имя пользователя");
    default: return QStringLiteral("Название документа");
    }
}

// One pass only halves a run, so it repeats: five become three, then two, then one. Each pass
// shortens the text, so the loop ends.
void FoldDoubled(QString &text, QChar c)
{
    const QString pair(2, c);
    while (text.contains(pair))
        text.replace(pair, QString(c));
}

} // namespace

// --- names ---------------------------------------------------------------------

bool ValidateObjectName(QString &name, int kind)
{
    // The caller's string is trimmed even when the name is then refused.
    TrimString(name);
    const QString opening = ObjectOpening(kind);
    if (name.isEmpty()) {
        AskUser(opening + QStringLiteral(" не должно быть пустым"), QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    if (!VNameValidator::Accepts(VNameValidator::Kind::FileName, name)) {
        AskUser(opening + QStringLiteral(" содержит запрещенные символы\n/ : ? \\ | * < > \""), QString(),
                VMB::Ok | VMB::IconExclamation);
        return false;
    }
    // Documents must pass a second check, which brings its own message; the other kinds are done
    // here.
    if (kind == VObjectKind::Document) {
        const VNameValidator::Verdict verdict = VNameValidator::Check(VNameValidator::Kind::DocumentFileName, name);
        if (verdict)
            return true;
        AskUser(EscapeMarkup(verdict.userText), QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    return true;
}

// Replaces the set whatever it holds, while FileNameCharacters loads it only when empty.
// References handed out earlier see the new text, as they refer to the same string.
void LoadFileNameCharacters()
{
    AllowedCharacters() = DefaultFileNameCharacters();
}

const QString &FileNameCharacters()
{
    QString &text = AllowedCharacters();
    if (text.isEmpty())
        text = DefaultFileNameCharacters();
    return text;
}

// Uses only the first line of the trimmed text and turns each refused character into a blank.
// "Clipboard" stands in only for text that is blank from the start; if every character is refused,
// the result is empty.
QString MakeFileNameFromText(const QString &text, bool cut)
{
    QString source = text;
    TrimString(source);
    if (source.isEmpty())
        return QStringLiteral("Clipboard");
    const QString &allowed = FileNameCharacters();
    QString name;
    for (const QChar c : source) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        name += allowed.contains(c) ? c : QLatin1Char(' ');
    }
    FoldDoubled(name, QLatin1Char(' '));
    TrimString(name);
    if (cut) {
        // The added blank lets a name of up to 63 characters keep its last word: at 63 it lands at
        // index 63, survives the cut to 64 and is then removed. A longer name loses the word the
        // limit falls in, or its last one.
        name += QLatin1Char(' ');
        name.truncate(64);
        const qsizetype blank = name.lastIndexOf(QLatin1Char(' '));
        // A single word longer than the limit has no blank to cut at and keeps its first 64
        // characters.
        if (blank >= 0)
            name.truncate(blank);
    }
    return name;
}

// Unlike MakeFileNameFromText it reads past line breaks; a break that is not in the set becomes an
// underscore like any other refused character.
QString MakeIdentifierFromText(const QString &text)
{
    QString source = text;
    TrimString(source);
    source.replace(QLatin1Char('"'), QLatin1Char('\''));
    const QString &allowed = FileNameCharacters();
    QString name;
    for (const QChar c : source)
        name += allowed.contains(c) ? c : QLatin1Char('_');
    FoldDoubled(name, QLatin1Char('_'));
    TrimString(name);
    // Folding has left at most one underscore in front, so removing one is enough. One at the end
    // stays.
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    return name;
}

// Expects the extension with its dot, as GetFileExtension leaves it, where IsOrderFile takes a
// whole path.
bool IsScriptFile(const QString &extension)
{
    return extension.compare(QLatin1String(".ads"), Qt::CaseInsensitive) == 0;
}

bool IsOrderFile(const QString &path)
{
    const QString extension = SplitPath(path).extension.toUpper();
    return extension == QLatin1String(".KZA") || extension == QLatin1String(".KZA1");
}

// --- path pieces ----------------------------------------------------------------------

void StripFolder(QString &path)
{
    const PathParts parts = SplitPath(path);
    path = parts.title + parts.extension;
}

// "/a/b.txt" becomes "/a/", with the separator kept; a bare file name becomes empty.
void StripFileName(QString &path)
{
    const PathParts parts = SplitPath(path);
    path = parts.drive + parts.folder;
}

void StripToFileTitle(QString &path)
{
    path = SplitPath(path).title;
}

void GetFileExtension(QString &path)
{
    path = SplitPath(path).extension;
}

void GetPathExtension(const QString &path, QString &extension)
{
    extension = SplitPath(path).extension;
}

void ReduceToDrive(QString &path)
{
    path = SplitPath(path).drive;
}

void MakeTitleFromPath(const QString &path, QString &target)
{
    target = SplitPath(path).title;
    // A name like ".txt" has no title, so there may be no first character to raise.
    if (!target.isEmpty())
        target[0] = target.at(0).toUpper();
}

// Here an absolute path is what counts as having a drive. A leading backslash does not, although
// SplitPath reads it as the root.
bool HasDriveLetter(const QString &path)
{
    QString trimmed = path;
    TrimString(trimmed);
    return !trimmed.isEmpty() && trimmed.at(0) == QLatin1Char('/');
}

void EnsureTrailingBackslash(QString &path)
{
    // An empty path stays empty; a slash would turn it into the root.
    if (!path.isEmpty() && !IsSeparator(path.back()))
        path += QLatin1Char('/');
}

void AppendBackslash(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    const size_t length = strnlen(buffer, size);
    // The slash and the terminator both need room: with size 4, "ab" becomes "ab/" but "abc" is
    // left alone. A buffer without a terminator gives length == size and is left alone too.
    if (length == 0 || length + 1 >= size || buffer[length - 1] == '/' || buffer[length - 1] == '\\')
        return;
    buffer[length] = '/';
    buffer[length + 1] = '\0';
}

// Compares text only, case included: "/a" equals "/a/ ", but links and ".." are not resolved.
bool IsSameFolder(const QString &first, const QString &second)
{
    QString a = first;
    QString b = second;
    TrimString(a);
    TrimString(b);
    EnsureTrailingBackslash(a);
    EnsureTrailingBackslash(b);
    return a == b;
}

int GetWindowsFolder(QString &target)
{
    target = QStringLiteral("/");
    return 1;
}

// Returns 0 when the whole chain exists, otherwise an error code. Folders made before a failure
// stay in place.
int CreateFolderPath(const QString &path, bool report)
{
    // This message appears whatever report says.
    if (!HasDriveLetter(path)) {
        AskUser(QStringLiteral("Не верно указан каталог{b}%1{n}.\r\nКаталог должен быть в формате /path/path").arg(EscapeMarkup(path)),
                QString(), VMB::Ok | VMB::IconHand);
        return 26;
    }
    QString prefix = QStringLiteral("/");
    qsizetype i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path.at(i)))
            ++i;
        if (i >= path.size())
            break;
        const qsizetype start = i;
        while (i < path.size() && !IsSeparator(path.at(i)))
            ++i;
        // Grows one level at a time: "/a//b" tries "/a/", then "/a/b/". Repeated separators are
        // skipped above.
        prefix += path.mid(start, i - start) + QLatin1Char('/');
        const QByteArray native = QFile::encodeName(prefix);
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        // Saved at once, because the stat call below may overwrite errno.
        int code = errno;
        if (code == EEXIST) {
            // A file of that name is no folder to go on in.
            struct stat st;
            // stat follows links, so a link to a folder is accepted as a level.
            if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            code = ENOTDIR;
        }
        if (report) {
            // Both values go in with one arg call, so a "%2" inside the path is not taken for the
            // second placeholder.
            AskUser(QStringLiteral("Ошибка при создании каталога %1\r\nОшибка: %2")
                        .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(code))),
                    QString(), VMB::Ok | VMB::IconHand);
        }
        return code;
    }
    return 0;
}

// --- temporary names --------------------------------------------------------------------

namespace {

QString TempFolder()
{
    QString folder = QDir::tempPath();
    EnsureTrailingBackslash(folder);
    return folder;
}

} // namespace

VTempFileName::VTempFileName()
{
    QTemporaryFile file(TempFolder() + QStringLiteral("XXXXXXXX.tmp"));
    // Without this the file would vanish with the local object and the name would no longer be
    // reserved. If no file can be created, the path is a fixed name relative to the current
    // folder.
    file.setAutoRemove(false);
    m_path = file.open() ? file.fileName() : QStringLiteral("TempFile.tmp");
}

// Only joins the path; no file is created, and one of that name may already exist.
VTempFileName::VTempFileName(const QString &fileName)
    : m_fileName(fileName)
    , m_path(TempFolder() + fileName)
{
}

VTempFileName::~VTempFileName() = default;

// Changes the stored path only; a file already created keeps its old name. The extension must
// bring its own dot: "/tmp/ab.tmp" with ".htm" becomes "/tmp/ab.htm".
void VTempFileName::SetExtension(const QString &extension)
{
    // Only a full stop of the file name counts; the temporary folder's own
    // name may hold one.
    qsizetype nameStart = 0;
    for (qsizetype i = 0; i < m_path.size(); ++i) {
        if (IsSeparator(m_path.at(i)))
            nameStart = i + 1;
    }
    const qsizetype dot = m_path.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart)
        m_path.truncate(dot);
    m_path += extension;
}

// --- text helpers ----------------------------------------------------------------------------

void TrimString(QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsTrimmedSpace(text.at(start)))
        ++start;
    while (end > start && IsTrimmedSpace(text.at(end - 1)))
        --end;
    if (start > 0 || end < text.size())
        text = text.mid(start, end - start);
}

void TrimInPlace(char *target, const char *source)
{
    TrimLeftInPlace(target, source);
    TrimRightInPlace(target);
}

// Drops blanks only, not tabs or line breaks as TrimString does. A null source means the target is
// trimmed in place, hence memmove for the overlap.
void TrimLeftInPlace(char *target, const char *source)
{
    if (!target)
        return;
    const char *from = source ? source : target;
    while (*from == ' ')
        ++from;
    std::memmove(target, from, std::strlen(from) + 1);
}

void TrimRightInPlace(char *target, const char *source)
{
    if (!target)
        return;
    // The source is copied whole before trimming, so the target must have room for its trailing
    // blanks as well.
    if (source && source != target)
        std::memmove(target, source, std::strlen(source) + 1);
    size_t length = std::strlen(target);
    while (length > 0 && target[length - 1] == ' ')
        target[--length] = '\0';
}

void TruncateString(QString &text, qsizetype position)
{
    // A failed search may pass -1 here; QString::truncate would take that as 0 and empty the text.
    if (position >= 0 && position < text.size())
        text.truncate(position);
}

void AppendInt(QString &text, long value)
{
    text += QString::number(value);
}

// Copies at most size - 1 characters; a null source gives an empty string.
void SafeStrCopy(char *target, const char *source, size_t size)
{
    if (!target || size == 0)
        return;
    size_t i = 0;
    for (; source && i + 1 < size && source[i]; ++i)
        target[i] = source[i];
    target[i] = '\0';
    target[size - 1] = '\0';
}

void CopyTruncated(char *target, const char *source, size_t size)
{
    if (!target || size == 0)
        return;
    // strncpy fills the rest of the buffer with zeros but adds no terminator when the source is
    // too long, so the last byte is set by hand: size 4 turns "abcdef" into "abc".
    std::strncpy(target, source ? source : "", size);
    target[size - 1] = '\0';
}

void SafeStrCat(char *target, const char *source, size_t size)
{
    if (!target || size == 0)
        return;
    size_t length = strnlen(target, size);
    // A full or unterminated buffer takes nothing more and is only closed off. Otherwise as much
    // as fits is added: with size 6, "abcd" and "xyz" give "abcdx".
    if (length >= size - 1) {
        target[size - 1] = '\0';
        return;
    }
    for (size_t i = 0; source && source[i] && length + 1 < size; ++i)
        target[length++] = source[i];
    target[length] = '\0';
    target[size - 1] = '\0';
}

// Replaces one for one, so the length stays and "\r\n" becomes two blanks.
void ReplaceLineBreaks(QString &text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
}

// Empty pieces inside are kept, but a trailing separator adds none: "a,,b" gives three pieces,
// "a,b," two. JoinStrings therefore does not bring a trailing separator back.
int SplitString(const QString &text, QStringList &list, QChar separator)
{
    list.clear();
    if (text.isEmpty())
        return 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == separator) {
            list.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        list.append(text.mid(start));
    return static_cast<int>(list.size());
}

QString JoinStrings(const QStringList &list, QChar separator)
{
    return list.join(separator);
}

void SortStringArray(QStringList &list)
{
    // Each key is converted once here rather than in every comparison; texts with equal keys keep
    // their order.
    QList<QPair<QByteArray, QString>> keyed;
    keyed.reserve(list.size());
    for (const QString &text : list)
        keyed.append({VCp1251::FromUnicode(text), text});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) { return uchar(x) < uchar(y); });
    });
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i] = keyed.at(i).second;
}

// A plain substring search without regard to case: part of an entry matches too, and so does empty
// text.
bool IsInResourceList(const QString &resourceText, const QString &text)
{
    return resourceText.toUpper().contains(text.toUpper());
}

// Two blanks or a tab are not blank here, yet HasText finds no text in them either; the two are
// not opposites.
bool IsBlank(const QString &text)
{
    return text.isEmpty() || text == QLatin1String(" ");
}

bool HasText(const QString &text)
{
    QString trimmed = text;
    TrimString(trimmed);
    return !trimmed.isEmpty();
}

qsizetype FindLast(const QString &text, const QString &part)
{
    // lastIndexOf would report a match for an empty part.
    if (part.isEmpty())
        return -1;
    return text.lastIndexOf(part);
}
