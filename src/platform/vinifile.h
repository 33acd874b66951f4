#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// One INI file in memory with the semantics of the Windows profile functions:
// section and key names are matched without regard to case (the first match
// wins), names and values are trimmed, a value in matching quotes loses them,
// and a rewrite keeps the order of sections, keys, comments and blank lines.
//
// Files are read as UTF-8 when they are valid UTF-8 and as Windows-1251
// otherwise; they are written in the chosen encoding (UTF-8 unless the format
// calls for Windows-1251) through a temporary file renamed into place.
class VIniFile
{
public:
    enum class Encoding { Utf8, Windows1251 };

    VIniFile();
    explicit VIniFile(const QString &path, Encoding writeEncoding = Encoding::Utf8);
    ~VIniFile();
    VIniFile(const VIniFile &other);
    VIniFile &operator=(const VIniFile &other);

    const QString &Path() const { return m_path; }
    void SetPath(const QString &path) { m_path = path; }
    Encoding WriteEncoding() const { return m_writeEncoding; }
    void SetWriteEncoding(Encoding encoding) { m_writeEncoding = encoding; }
    // The line end of a file that does not exist yet ("\r\n" for the files
    // Windows stations share); a loaded file keeps its own.
    void SetLineEnd(const QString &lineEnd) { m_lineEnd = lineEnd; }

    // Reads the file; a missing file is an empty one. False on a read error,
    // and when the file is larger than maxBytes (-1: no limit): such a file
    // is not read at all, and TooLarge() tells so.
    bool Load(qint64 maxBytes = -1);
    bool TooLarge() const { return m_tooLarge; }
    // Writes the whole file atomically; false (old file intact) on failure,
    // with errno telling why, as after a system call.
    bool Save() const;

    void Parse(const QString &text);
    QString ToText() const;
    // The text of the file's bytes: each line UTF-8, or Windows-1251 when it
    // is not valid UTF-8.
    static QString DecodeLines(const QByteArray &bytes);

    bool HasSection(const QString &section) const;
    bool HasKey(const QString &section, const QString &key) const;
    // The value, or def when the section or key is missing.
    QString Value(const QString &section, const QString &key, const QString &def = QString()) const;
    // How a number key is read: as GetPrivateProfileInt reads it, or as
    // plain decimal digits where a file's format says so.
    enum class IntSyntax { Windows, Decimal };
    // The value parsed in that syntax; def when missing or empty.
    int32_t IntValue(const QString &section, const QString &key, int32_t def,
                     IntSyntax syntax = IntSyntax::Windows) const;

    // The text to write for a value so that Value reads back the same text:
    // one that begins and ends with the same quote mark ('Ромашка'), or with
    // a blank, is put in a further pair of double quotes, which the reading
    // takes off again (as the profile functions do).
    static QString TextReadBackAs(const QString &value);

    // Sets a value, adding the section at the end and the key at the end of
    // its section when missing.
    void SetValue(const QString &section, const QString &key, const QString &value);
    void SetIntValue(const QString &section, const QString &key, int32_t value);
    void RemoveKey(const QString &section, const QString &key);
    void RemoveSection(const QString &section);
    // Replaces the keys of a section with the given pairs, in order, in one
    // pass however many there are (the comments of the section stay before
    // them, the blank lines that end it after them); a missing section is
    // added at the end.
    void SetSectionPairs(const QString &section, const QList<QPair<QString, QString>> &pairs);

    // Value(section, prefix + i) for i = 0, 1, ... n - 1, a null string
    // where that key is missing; n is how many keys of the section are named
    // so (any case, decimal i without sign or leading zero), as no run of
    // numbers from 0 goes past it. One walk over the section instead of a
    // lookup for each number.
    QStringList NumberedValues(const QString &section, const QString &prefix) const;

    QStringList SectionNames() const;
    QStringList Keys(const QString &section) const;
    QList<QPair<QString, QString>> SectionPairs(const QString &section) const;

    // Parses an integer as the Windows profile call does: leading blanks, an
    // optional sign, "0x"/"0o"/"0b" base prefixes, digits up to the first
    // character that is not one; 0 when no digit. Negative values wrap as
    // 32-bit numbers do.
    static int32_t ParseInt(const QString &text);
    // Parses leading blanks, at most one minus sign and decimal digits up to
    // the first other character; 0 when no digit. Negative values and values
    // past 32 bits wrap as ParseInt's do.
    static int32_t ParseDecimal(const QString &text);

    // Test hook: makes the next Save fail after writing this many bytes
    // (-1: never). Simulates a crash or a full disk in the middle of a write.
    static void SetSaveFailureForTests(int64_t afterBytes);

private:
    struct Line;
    // Lines are declared relocatable.
    template <typename T>
    friend class QTypeInfo;
    struct Section;
    struct Index;
    template <class Lines>
    void ParseLines(Lines &lines, const QList<qsizetype> &sizes);
    // Adds an empty section at the end, after a blank line.
    Section *AppendSection(const QString &name);
    Section *FindSection(const QString &name);
    const Section *FindSection(const QString &name) const;
    // The line of the section's first key of that name, or -1.
    qsizetype FindKey(const Section &section, const QString &key) const;
    // The sections moved or went: their places are looked up afresh.
    void SectionsChanged() const;

    QString m_path;
    Encoding m_writeEncoding = Encoding::Utf8;
    QString m_lineEnd = QStringLiteral("\n");
    std::unique_ptr<QList<Section>> m_sections;
    // Where each name is, so a lookup does not walk the file: built at the
    // first lookup after a change that moved sections or keys.
    std::unique_ptr<Index> m_index;
    bool m_tooLarge = false;
};

// The profile functions over files on disk: every call sees the file as it is
// on disk and every write reaches the disk before it returns. Reads are served
// from a per-file cache that is refreshed when the file changes on disk.
// A null key in WriteString deletes the section, a null value the key.
namespace VProfile {

QString GetString(const QString &file, const QString &section, const QString &key, const QString &def = QString());
int32_t GetInt(const QString &file, const QString &section, const QString &key, int32_t def,
               VIniFile::IntSyntax syntax = VIniFile::IntSyntax::Windows);
bool WriteString(const QString &file, const QString &section, const QString &key, const QString &value);
bool WriteInt(const QString &file, const QString &section, const QString &key, int32_t value);
QStringList GetSectionNames(const QString &file);
QStringList GetKeys(const QString &file, const QString &section);
QList<QPair<QString, QString>> GetSection(const QString &file, const QString &section);
bool WriteSection(const QString &file, const QString &section, const QList<QPair<QString, QString>> &pairs);

// While a batch is alive, writes to its file are kept in memory and written
// once when the batch ends (settings that save many keys at a time).
class Batch
{
public:
    explicit Batch(const QString &file);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
    bool Commit();

private:
    QString m_file;
    bool m_done = false;
};

// Forgets every cached file (tests that edit files behind the cache's back
// within the same second).
void DropCache();

} // namespace VProfile
