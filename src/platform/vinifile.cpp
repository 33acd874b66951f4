#include "vinifile.h"

#include "vcp1251.h"
#include "vfilewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <cstring>

struct VIniFile::Line
{
    // A key line has a key and its value in text; any other line (comment,
    // blank, garbage) is kept in text as it was read.
    QString key;
    QString text;
    bool isKey = false;
};

struct VIniFile::Section
{
    QString name;    // empty for the lines before the first section header
    bool header = true;
    QList<Line> lines;
    // The line of each key name (folded case), first match; valid while
    // keysIndexed.
    mutable QHash<QString, qsizetype> keys;
    mutable bool keysIndexed = false;
};

// A list of lines grows by moving its memory: a long file is not copied
// line by line at every step of its growth.
Q_DECLARE_TYPEINFO(VIniFile::Line, Q_RELOCATABLE_TYPE);

struct VIniFile::Index
{
    // The place of each section name (folded case), first match.
    QHash<QString, qsizetype> sections;
    bool built = false;
};

namespace {

std::atomic<int64_t> g_saveFailureAfter{-1};

QString StripQuotes(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// A present but empty value is an empty string, never a null one: callers
// tell "missing" from "empty" by a null default.
QString ValueText(const QString &text)
{
    const QString value = StripQuotes(text);
    return value.isNull() ? QStringLiteral("") : value;
}

// Names match without regard to case: the form they are looked up by.
QString NameKey(const QString &name)
{
    return name.toCaseFolded();
}

// The number in a name that is the prefix (folded) followed by the decimal
// digits of that number, as "%d" writes it; -1 for any other name.
qsizetype NameNumber(const QString &name, QStringView foldedPrefix)
{
    const QString folded = NameKey(name);
    if (!folded.startsWith(foldedPrefix))
        return -1;
    const QStringView digits = QStringView(folded).sliced(foldedPrefix.size());
    // Nine digits reach past any list a file within the size limits holds.
    if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == QLatin1Char('0')))
        return -1;
    qsizetype number = 0;
    for (const QChar digit : digits) {
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return -1;
        number = number * 10 + (digit.unicode() - u'0');
    }
    return number;
}

// The first of several equal names is the one found, as a walk would find it.
void KeepFirst(QHash<QString, qsizetype> &places, const QString &name, qsizetype place)
{
    if (!places.contains(name))
        places.insert(name, place);
}

// The places of the names among count items, nameOf(i) giving the name of
// item i or nullptr for an item without one. Walked from the end, so that
// the first of equal names is the one left.
template <class NameOf>
void IndexNames(QHash<QString, qsizetype> &places, qsizetype count, NameOf nameOf)
{
    places.clear();
    places.reserve(count);
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (const QString *name = nameOf(i))
            places.insert(NameKey(*name), i);
    }
}

// One line of a file's bytes (with its line feed) into out, which has room
// for one character more than the line has bytes; returns the end of what
// was written. The line is UTF-8 when it is valid UTF-8 and Windows-1251
// otherwise: a file of ours that was damaged in one place (or had one line
// added by a program writing Windows-1251) keeps every other line as it was;
// decoding the whole file as Windows-1251 would turn each UTF-8 letter into
// two and double the text at every save.
char16_t *DecodeLine(QStringDecoder &utf8, QByteArrayView line, char16_t *out)
{
    // Each line starts afresh, as a decoder of its own would.
    utf8.resetState();
    char16_t *const end = reinterpret_cast<char16_t *>(utf8.appendToBuffer(reinterpret_cast<QChar *>(out), line));
    return utf8.hasError() ? VCp1251::ToUnicode(line.data(), line.size(), out) : end;
}

// Takes the line end off a line; false for the nothing after a final line
// feed.
bool EndLine(QStringView &line, bool last)
{
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return !(last && line.isEmpty());
}

// How many lines each section holds, judged from the bytes alone (a header
// is a line whose first byte other than an ASCII blank is '['): the lines
// before the first header, then those after each header. Only a hint for
// reserving room; a header the bytes alone do not show gets none.
QList<qsizetype> SectionSizes(QByteArrayView bytes)
{
    QList<qsizetype> sizes(1, 0);
    const char *line = bytes.data();
    const char *const end = line + bytes.size();
    while (line < end) {
        const char *first = line;
        while (first < end && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\v' || *first == '\f'))
            ++first;
        if (first < end && *first == '[')
            sizes.append(0);
        else
            ++sizes.last();
        const auto *feed = static_cast<const char *>(std::memchr(first, '\n', size_t(end - first)));
        line = feed ? feed + 1 : end;
    }
    return sizes;
}

// The lines of a text as views without their line ends.
class TextLines
{
public:
    explicit TextLines(QStringView text) : m_text(text) {}

    bool Next(QStringView &line)
    {
        if (m_done)
            return false;
        qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_start);
        m_done = end < 0;
        if (m_done)
            end = m_text.size();
        line = m_text.sliced(m_start, end - m_start);
        m_start = end + 1;
        return EndLine(line, m_done);
    }

private:
    QStringView m_text;
    qsizetype m_start = 0;
    bool m_done = false;
};

// The lines of a file's bytes, decoded one at a time into one buffer: a
// line's view lasts until the next line is taken.
class ByteLines
{
public:
    explicit ByteLines(QByteArrayView bytes)
        : m_bytes(bytes), m_utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
    {
    }

    bool Next(QStringView &line)
    {
        if (m_done)
            return false;
        const char *const start = m_bytes.data() + m_start;
        const qsizetype rest = m_bytes.size() - m_start;
        const auto *feed = rest > 0 ? static_cast<const char *>(std::memchr(start, '\n', size_t(rest))) : nullptr;
        m_done = !feed;
        const qsizetype length = feed ? feed - start + 1 : rest;
        m_start += length;
        if (m_buffer.size() <= length)
            m_buffer.resize(length + 1);
        char16_t *const begin = reinterpret_cast<char16_t *>(m_buffer.data());
        line = QStringView(begin, DecodeLine(m_utf8, QByteArrayView(start, length), begin));
        if (!m_done)
            line.chop(1); // the line feed
        return EndLine(line, m_done);
    }

private:
    QByteArrayView m_bytes;
    QStringDecoder m_utf8;
    QString m_buffer;
    qsizetype m_start = 0;
    bool m_done = false;
};

} // namespace

VIniFile::VIniFile()
    : m_sections(std::make_unique<QList<Section>>())
    , m_index(std::make_unique<Index>())
{
}

VIniFile::VIniFile(const QString &path, Encoding writeEncoding)
    : m_path(path)
    , m_writeEncoding(writeEncoding)
    , m_sections(std::make_unique<QList<Section>>())
    , m_index(std::make_unique<Index>())
{
}

VIniFile::~VIniFile() = default;

VIniFile::VIniFile(const VIniFile &other)
    : m_path(other.m_path)
    , m_writeEncoding(other.m_writeEncoding)
    , m_lineEnd(other.m_lineEnd)
    , m_sections(std::make_unique<QList<Section>>(*other.m_sections))
    , m_index(std::make_unique<Index>(*other.m_index))
    , m_tooLarge(other.m_tooLarge)
{
}

VIniFile &VIniFile::operator=(const VIniFile &other)
{
    if (this != &other) {
        m_path = other.m_path;
        m_writeEncoding = other.m_writeEncoding;
        m_lineEnd = other.m_lineEnd;
        *m_sections = *other.m_sections;
        *m_index = *other.m_index;
        m_tooLarge = other.m_tooLarge;
    }
    return *this;
}

bool VIniFile::Load(qint64 maxBytes)
{
    m_sections->clear();
    SectionsChanged();
    m_tooLarge = false;
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The size is checked on what is read too: the file may grow meanwhile.
    const qint64 size = file.size();
    if (maxBytes >= 0 && size > maxBytes) {
        m_tooLarge = true;
        return false;
    }
    QByteArray bytes;
    if (maxBytes >= 0) {
        // A buffer of the file's size: one of the limit would be fresh
        // memory of that size at every read.
        bytes = file.read(size + 1);
        if (bytes.size() > size)
            bytes += file.read(maxBytes + 1 - bytes.size());
    } else {
        bytes = file.readAll();
    }
    if (maxBytes >= 0 && bytes.size() > maxBytes) {
        m_tooLarge = true;
        return false;
    }
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    m_lineEnd = text.contains("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    ByteLines lines(text);
    ParseLines(lines, SectionSizes(text));
    return true;
}

QString VIniFile::DecodeLines(const QByteArray &bytes)
{
    // A line gives no more characters than it has bytes in either encoding.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        out = DecodeLine(utf8, QByteArrayView(bytes).sliced(start, end - start), out);
        start = end;
    }
    text.truncate(out - begin);
    return text;
}

void VIniFile::Parse(const QString &text)
{
    m_lineEnd = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    TextLines lines(text);
    ParseLines(lines, {});
}

// The lines come as views: only names, values and the other lines kept are
// copied out of them. sizes: the expected lines of each section (see
// SectionSizes), so that each section's lines are allocated once.
template <class Lines>
void VIniFile::ParseLines(Lines &lines, const QList<qsizetype> &sizes)
{
    m_sections->clear();
    SectionsChanged();
    Section *current = nullptr;
    qsizetype headers = 0;
    QStringView raw;
    while (lines.Next(raw)) {
        const QStringView trimmed = raw.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = trimmed.size();
            current = &m_sections->emplaceBack();
            current->name = trimmed.sliced(1, close - 1).trimmed().toString();
            current->lines.reserve(sizes.value(++headers));
            continue;
        }
        if (!current) {
            current = &m_sections->emplaceBack();
            current->header = false;
            current->lines.reserve(sizes.value(0));
        }
        Line &line = current->lines.emplaceBack();
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';'))) {
            line.isKey = true;
            line.key = trimmed.first(eq).trimmed().toString();
            line.text = trimmed.sliced(eq + 1).trimmed().toString();
        } else {
            line.text = raw.toString();
        }
    }
}

QString VIniFile::ToText() const
{
    QString text;
    for (const Section &section : *m_sections) {
        if (section.header)
            text += QLatin1Char('[') + section.name + QLatin1Char(']') + m_lineEnd;
        for (const Line &line : section.lines) {
            if (line.isKey)
                text += line.key + QLatin1Char('=') + line.text + m_lineEnd;
            else
                text += line.text + m_lineEnd;
        }
    }
    return text;
}

bool VIniFile::Save() const
{
    const QString text = ToText();
    const QByteArray bytes = m_writeEncoding == Encoding::Utf8 ? text.toUtf8() : VCp1251::FromUnicode(text);
    const QFileInfo info(m_path);
    errno = 0;
    if (!QDir().mkpath(info.absolutePath())) {
        errno = errno ? errno : EACCES;
        return false;
    }
    const int64_t failAfter = g_saveFailureAfter.exchange(-1);
    if (failAfter >= 0) {
        VSafeFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            (void)file.write(bytes.left(failAfter));
        errno = EIO;
        return false;
    }
    const VWriteResult written = VFileWriter::WriteFile(m_path, bytes);
    if (!written)
        errno = written.error;
    return written.Ok();
}

void VIniFile::SetSaveFailureForTests(int64_t afterBytes)
{
    g_saveFailureAfter = afterBytes;
}

void VIniFile::SectionsChanged() const
{
    m_index->sections.clear();
    m_index->built = false;
}

VIniFile::Section *VIniFile::FindSection(const QString &name)
{
    if (!m_index->built) {
        IndexNames(m_index->sections, m_sections->size(), [&](qsizetype i) {
            const Section &section = m_sections->at(i);
            return section.header ? &section.name : nullptr;
        });
        m_index->built = true;
    }
    const auto found = m_index->sections.constFind(NameKey(name.trimmed()));
    return found == m_index->sections.cend() ? nullptr : &(*m_sections)[*found];
}

qsizetype VIniFile::FindKey(const Section &section, const QString &key) const
{
    if (!section.keysIndexed) {
        IndexNames(section.keys, section.lines.size(), [&](qsizetype i) {
            const Line &line = section.lines.at(i);
            return line.isKey ? &line.key : nullptr;
        });
        section.keysIndexed = true;
    }
    return section.keys.value(NameKey(key.trimmed()), -1);
}

const VIniFile::Section *VIniFile::FindSection(const QString &name) const
{
    return const_cast<VIniFile *>(this)->FindSection(name);
}

bool VIniFile::HasSection(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool VIniFile::HasKey(const QString &section, const QString &key) const
{
    const Section *found = FindSection(section);
    return found && FindKey(*found, key) >= 0;
}

QString VIniFile::Value(const QString &section, const QString &key, const QString &def) const
{
    const Section *found = FindSection(section);
    const qsizetype at = found ? FindKey(*found, key) : -1;
    if (at < 0)
        return def;
    return ValueText(found->lines.at(at).text);
}

int32_t VIniFile::IntValue(const QString &section, const QString &key, int32_t def, IntSyntax syntax) const
{
    const QString value = Value(section, key);
    if (value.isEmpty())
        return def;
    return syntax == IntSyntax::Decimal ? ParseDecimal(value) : ParseInt(value);
}

QString VIniFile::TextReadBackAs(const QString &value)
{
    if (StripQuotes(value) == value && value.trimmed() == value)
        return value;
    return QLatin1Char('"') + value + QLatin1Char('"');
}

void VIniFile::SetValue(const QString &section, const QString &key, const QString &value)
{
    Section *found = FindSection(section);
    if (!found)
        found = AppendSection(section);
    const QString wanted = key.trimmed();
    if (const qsizetype at = FindKey(*found, wanted); at >= 0) {
        found->lines[at].text = value;
        return;
    }
    Line line;
    line.isKey = true;
    line.key = wanted;
    line.text = value;
    // New keys go after the section's last key, before trailing blank lines.
    qsizetype at = found->lines.size();
    while (at > 0 && !found->lines.at(at - 1).isKey && found->lines.at(at - 1).text.trimmed().isEmpty())
        --at;
    // Only blank lines follow: no key moves.
    found->lines.insert(at, line);
    KeepFirst(found->keys, NameKey(wanted), at);
}

void VIniFile::SetIntValue(const QString &section, const QString &key, int32_t value)
{
    SetValue(section, key, QString::number(value));
}

void VIniFile::RemoveKey(const QString &section, const QString &key)
{
    Section *found = FindSection(section);
    const qsizetype at = found ? FindKey(*found, key) : -1;
    if (at < 0)
        return;
    found->lines.removeAt(at);
    found->keysIndexed = false;
}

void VIniFile::RemoveSection(const QString &section)
{
    Section *found = FindSection(section);
    if (!found)
        return;
    m_sections->removeAt(found - m_sections->data());
    SectionsChanged();
}

VIniFile::Section *VIniFile::AppendSection(const QString &name)
{
    // A new section starts after a blank line, as the profile calls write it.
    if (!m_sections->isEmpty()) {
        Section &last = m_sections->last();
        if (last.lines.isEmpty() || last.lines.last().isKey || !last.lines.last().text.trimmed().isEmpty()) {
            Line blank;
            last.lines.append(blank);
        }
    }
    Section created;
    created.name = name.trimmed();
    m_sections->append(created);
    if (m_index->built)
        KeepFirst(m_index->sections, NameKey(created.name), m_sections->size() - 1);
    return &m_sections->last();
}

void VIniFile::SetSectionPairs(const QString &section, const QList<QPair<QString, QString>> &pairs)
{
    Section *found = FindSection(section);
    if (!found && pairs.isEmpty()) {
        Section created;
        created.name = section.trimmed();
        m_sections->append(created);
        if (m_index->built)
            KeepFirst(m_index->sections, NameKey(created.name), m_sections->size() - 1);
        return;
    }
    qsizetype separators = 0;
    if (!found) {
        found = AppendSection(section);
    } else {
        // Comments stay; keys and blank lines go, but for the blank lines
        // that end the section and part it from the next one: writing the
        // same pairs again then leaves the text as it was.
        while (separators < found->lines.size()) {
            const Line &line = found->lines.at(found->lines.size() - 1 - separators);
            if (line.isKey || !line.text.trimmed().isEmpty())
                break;
            ++separators;
        }
        found->lines.removeIf([](const Line &line) { return line.isKey || line.text.trimmed().isEmpty(); });
    }
    // One pass over the pairs: a name given again (in any case) keeps the
    // place of its first line and takes the later value, as setting the
    // keys one by one would.
    found->lines.reserve(found->lines.size() + pairs.size());
    found->keys.clear();
    found->keys.reserve(pairs.size());
    found->keysIndexed = true;
    for (const auto &pair : pairs) {
        const QString wanted = pair.first.trimmed();
        const QString name = NameKey(wanted);
        const auto known = found->keys.constFind(name);
        if (known != found->keys.cend()) {
            found->lines[*known].text = pair.second;
            continue;
        }
        found->keys.insert(name, found->lines.size());
        Line line;
        line.isKey = true;
        line.key = wanted;
        line.text = pair.second;
        found->lines.append(std::move(line));
    }
    for (; separators > 0; --separators)
        found->lines.append(Line());
}

QStringList VIniFile::NumberedValues(const QString &section, const QString &prefix) const
{
    QStringList values;
    const Section *found = FindSection(section);
    if (!found)
        return values;
    const QString folded = NameKey(prefix.trimmed());
    qsizetype count = 0;
    for (const Line &line : found->lines)
        count += line.isKey && NameNumber(line.key, folded) >= 0;
    values.resize(count);
    // The first key of a name is the one a lookup finds; a value found is
    // never null.
    for (const Line &line : found->lines) {
        const qsizetype number = line.isKey ? NameNumber(line.key, folded) : -1;
        if (number >= 0 && number < count && values.at(number).isNull())
            values[number] = ValueText(line.text);
    }
    return values;
}

QStringList VIniFile::SectionNames() const
{
    QStringList names;
    for (const Section &section : *m_sections) {
        if (section.header)
            names.append(section.name);
    }
    return names;
}

QStringList VIniFile::Keys(const QString &section) const
{
    QStringList keys;
    if (const Section *found = FindSection(section)) {
        for (const Line &line : found->lines) {
            if (line.isKey)
                keys.append(line.key);
        }
    }
    return keys;
}

QList<QPair<QString, QString>> VIniFile::SectionPairs(const QString &section) const
{
    QList<QPair<QString, QString>> pairs;
    if (const Section *found = FindSection(section)) {
        for (const Line &line : found->lines) {
            if (line.isKey)
                pairs.append({line.key, StripQuotes(line.text)});
        }
    }
    return pairs;
}

int32_t VIniFile::ParseInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    while (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        if (text.at(i) == QLatin1Char('-'))
            negative = !negative;
        ++i;
    }
    int base = 10;
    if (i + 1 < n && text.at(i) == QLatin1Char('0')) {
        const QChar prefix = text.at(i + 1).toLower();
        if (prefix == QLatin1Char('x')) {
            base = 16;
            i += 2;
        } else if (prefix == QLatin1Char('o')) {
            base = 8;
            i += 2;
        } else if (prefix == QLatin1Char('b')) {
            base = 2;
            i += 2;
        }
    }
    uint32_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        if (digit >= base)
            break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t VIniFile::ParseDecimal(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const bool negative = i < n && text.at(i) == QLatin1Char('-');
    if (negative)
        ++i;
    uint32_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10u + static_cast<uint32_t>(c - u'0');
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

// --- the profile functions -------------------------------------------------

namespace VProfile {
namespace {

struct CachedFile
{
    VIniFile ini;
    QDateTime modified;
    qint64 size = -1;
    bool exists = false;
    int batches = 0;
    bool dirty = false;
    // The text of the file as last read or written, so that a write that
    // changes nothing leaves the file alone (the exit saves many lists again
    // as they are): each write is a new file, and a kill between two of them
    // must find nothing half done.
    QString onDisk;
};

QMutex g_mutex;
QHash<QString, CachedFile> g_cache;

QString CacheKey(const QString &file)
{
    return QFileInfo(file).absoluteFilePath();
}

void Stamp(CachedFile &cached, const QString *written = nullptr)
{
    cached.onDisk = written ? *written : cached.ini.ToText();
    const QFileInfo info(cached.ini.Path());
    cached.exists = info.exists();
    cached.modified = cached.exists ? info.lastModified() : QDateTime();
    cached.size = cached.exists ? info.size() : -1;
}

bool OnDiskAsStamped(const CachedFile &cached)
{
    const QFileInfo info(cached.ini.Path());
    return info.exists() == cached.exists && info.lastModified() == cached.modified && info.size() == cached.size;
}

// The cached file, reloaded when the file on disk is not what was read.
CachedFile &Fetch(const QString &file)
{
    const QString key = CacheKey(file);
    auto it = g_cache.find(key);
    if (it == g_cache.end()) {
        it = g_cache.insert(key, CachedFile{});
        it->ini.SetPath(key);
        it->ini.Load();
        Stamp(*it);
        return *it;
    }
    if (it->batches == 0) {
        const QFileInfo info(key);
        const bool exists = info.exists();
        if (exists != it->exists || (exists && (info.lastModified() != it->modified || info.size() != it->size))) {
            it->ini.Load();
            Stamp(*it);
        }
    }
    return *it;
}

bool Store(CachedFile &cached)
{
    if (cached.batches > 0) {
        cached.dirty = true;
        return true;
    }
    const QString text = cached.ini.ToText();
    if (cached.exists && text == cached.onDisk && OnDiskAsStamped(cached))
        return true;
    const bool saved = cached.ini.Save();
    const int error = errno;
    if (!saved)
        cached.ini.Load(); // what is on disk is the truth
    Stamp(cached, saved ? &text : nullptr);
    if (!saved)
        errno = error; // the caller tells why
    return saved;
}

} // namespace

QString GetString(const QString &file, const QString &section, const QString &key, const QString &def)
{
    QMutexLocker lock(&g_mutex);
    return Fetch(file).ini.Value(section, key, def);
}

int32_t GetInt(const QString &file, const QString &section, const QString &key, int32_t def,
               VIniFile::IntSyntax syntax)
{
    QMutexLocker lock(&g_mutex);
    return Fetch(file).ini.IntValue(section, key, def, syntax);
}

bool WriteString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    QMutexLocker lock(&g_mutex);
    CachedFile &cached = Fetch(file);
    if (key.isNull())
        cached.ini.RemoveSection(section);
    else if (value.isNull())
        cached.ini.RemoveKey(section, key);
    else
        cached.ini.SetValue(section, key, value);
    return Store(cached);
}

bool WriteInt(const QString &file, const QString &section, const QString &key, int32_t value)
{
    return WriteString(file, section, key, QString::number(value));
}

QStringList GetSectionNames(const QString &file)
{
    QMutexLocker lock(&g_mutex);
    return Fetch(file).ini.SectionNames();
}

QStringList GetKeys(const QString &file, const QString &section)
{
    QMutexLocker lock(&g_mutex);
    return Fetch(file).ini.Keys(section);
}

QList<QPair<QString, QString>> GetSection(const QString &file, const QString &section)
{
    QMutexLocker lock(&g_mutex);
    return Fetch(file).ini.SectionPairs(section);
}

bool WriteSection(const QString &file, const QString &section, const QList<QPair<QString, QString>> &pairs)
{
    QMutexLocker lock(&g_mutex);
    CachedFile &cached = Fetch(file);
    cached.ini.SetSectionPairs(section, pairs);
    return Store(cached);
}

void DropCache()
{
    QMutexLocker lock(&g_mutex);
    for (auto it = g_cache.begin(); it != g_cache.end();) {
        if (it->batches == 0)
            it = g_cache.erase(it);
        else
            ++it;
    }
}

Batch::Batch(const QString &file)
    : m_file(file)
{
    QMutexLocker lock(&g_mutex);
    Fetch(file).batches++;
}

Batch::~Batch()
{
    Commit();
}

bool Batch::Commit()
{
    if (m_done)
        return true;
    m_done = true;
    QMutexLocker lock(&g_mutex);
    CachedFile &cached = g_cache[CacheKey(m_file)];
    if (--cached.batches > 0 || !cached.dirty)
        return true;
    cached.dirty = false;
    return Store(cached);
}

} // namespace VProfile
