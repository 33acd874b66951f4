/*
 * Turns a file's bytes into searchable text, choosing the reader by the extension alone and not by
 * the content. FromFile loads a bounded first part, and FromBytes runs the decoder for its Kind
 * and trims the result through Limited. Markup is brought to Unicode by DecodePlain and stripped
 * by FromHtml; the two package formats go through ZipMember and FromPackageXml to the same
 * FromHtml, while RTF has a scanner of its own. Nothing is kept between calls but constant tables.
 * Unreadable or damaged input gives empty or partial text, with no error reported.
 */
#include "vtextextract.h"

#include "vcp1251.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <cctype>
#include <cstring>

#include <zlib.h>

namespace VTextExtract {
namespace {

enum class Kind { None, Plain, Markup, Rtf, Docx, Odt };

// Lower-cases the name and drops one leading dot, so ".TXT" and "txt" find the same entry. An
// extension not in the table is None, which both callers take as no text. A new Kind also needs
// its case in FromBytes.
Kind KindOf(const QString &extension)
{
    QString e = extension.toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("txt"), Kind::Plain},   {QStringLiteral("text"), Kind::Plain},
        {QStringLiteral("csv"), Kind::Plain},   {QStringLiteral("tsv"), Kind::Plain},
        {QStringLiteral("log"), Kind::Plain},   {QStringLiteral("ini"), Kind::Plain},
        {QStringLiteral("md"), Kind::Plain},    {QStringLiteral("json"), Kind::Plain},
        {QStringLiteral("htm"), Kind::Markup},  {QStringLiteral("html"), Kind::Markup},
        {QStringLiteral("xml"), Kind::Markup},  {QStringLiteral("rtf"), Kind::Rtf},
        {QStringLiteral("docx"), Kind::Docx},   {QStringLiteral("odt"), Kind::Odt},
    };
    return kinds.value(e, Kind::None);
}

QString Limited(QString text)
{
    if (text.size() > kMaxTextChars)
        text.truncate(kMaxTextChars);
    return text;
}

// Little-endian numbers of a zip package; 0 outside the bytes.
uint32_t LittleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    // Compared by subtraction, so a large offset cannot overflow; with fewer bytes than the number
    // needs, the right side is negative and no offset passes.
    if (at < 0 || at > bytes.size() - size)
        return 0;
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

uint16_t U16(const QByteArray &bytes, qsizetype at)
{
    return static_cast<uint16_t>(LittleEndian(bytes, at, 2));
}

uint32_t U32(const QByteArray &bytes, qsizetype at)
{
    return LittleEndian(bytes, at, 4);
}

// Unpacks the member in one call into a buffer of the size its directory entry declares, capped at
// kMaxInputBytes. That size is only a ceiling: a longer stream stops there, and a shorter one is
// trimmed to what came out.
QByteArray Inflate(const QByteArray &compressed, uint32_t expected)
{
    const uint32_t limit = qMin<uint32_t>(expected, kMaxInputBytes);
    QByteArray out(static_cast<qsizetype>(limit), Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits tell zlib to expect a bare deflate stream, since zip members carry no
    // zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = limit;
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    // A member cut short by the bound still gives its first words.
    if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK)
        return {};
    out.truncate(static_cast<qsizetype>(produced));
    return out;
}

// Tags of the word-processing packages that end a paragraph or a cell.
QString FromPackageXml(const QByteArray &xml)
{
    QString text = QString::fromUtf8(xml);
    static const QStringList breaks = {QStringLiteral("</w:p>"), QStringLiteral("</text:p>"),
                                       QStringLiteral("</text:h>"), QStringLiteral("<w:br/>"),
                                       QStringLiteral("<w:tab/>"), QStringLiteral("<text:tab/>")};
    // Done before the tags are stripped, because FromHtml makes a space of a tag and the line
    // structure would be lost.
    for (const QString &tag : breaks)
        text.replace(tag, tag.contains(QLatin1String("tab")) ? QStringLiteral("\t") : QStringLiteral("\n"));
    return FromHtml(text);
}

// A null QChar means an unknown name and makes FromHtml keep the ampersand as typed; a malformed
// or refused number gives a space and counts as handled.
QChar EntityChar(const QString &name)
{
    static const QHash<QString, QChar> named = {
        {QStringLiteral("amp"), QLatin1Char('&')},   {QStringLiteral("lt"), QLatin1Char('<')},
        {QStringLiteral("gt"), QLatin1Char('>')},    {QStringLiteral("quot"), QLatin1Char('"')},
        {QStringLiteral("apos"), QLatin1Char('\'')}, {QStringLiteral("nbsp"), QChar(0x00A0)},
        {QStringLiteral("laquo"), QChar(0x00AB)},    {QStringLiteral("raquo"), QChar(0x00BB)},
        {QStringLiteral("mdash"), QChar(0x2014)},    {QStringLiteral("ndash"), QChar(0x2013)},
        {QStringLiteral("hellip"), QChar(0x2026)},
    };
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                      : name.mid(1).toUInt(&ok, 10);
        // Characters outside the basic plane are not words we index.
        if (!ok || code == 0 || code >= 0xFFFE || (code >= 0xD800 && code <= 0xDFFF))
            return QChar(u' ');
        return QChar(static_cast<char16_t>(code));
    }
    return named.value(name, QChar());
}

} // namespace

bool IsTextLike(const QString &extension)
{
    return KindOf(extension) != Kind::None;
}

QString DecodePlain(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16(bytes.mid(2));
    }
    // Without a mark the bytes are taken as UTF-8 only if they are valid throughout; one bad
    // sequence sends the whole content to the code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Files from the Windows world carry their code page, which is ours.
    return VCp1251::ToUnicode(bytes);
}

// Copies what lies outside tags and puts one space for a tag, so that words of neighbouring
// elements do not run together: "<b>a</b>b" gives " a b". Nesting is not tracked, so unbalanced
// markup is accepted.
QString FromHtml(const QString &html)
{
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            // Tested before the search for '>', which a comment may itself contain. A comment
            // never closed drops the rest.
            if (html.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
            if (end < 0)
                break;
            const QString tag = html.mid(i + 1, end - i - 1).trimmed().toLower();
            i = end + 1;
            // The content of scripts and styles is no text of the page.
            for (const QLatin1String skipped : {QLatin1String("script"), QLatin1String("style")}) {
                if (tag.startsWith(skipped) && !tag.endsWith(QLatin1Char('/'))) {
                    // Stops at the closing tag, not after it, so the next round removes it like
                    // any other; its name begins with '/', so it starts no new skip. Without a
                    // closing tag the rest is dropped.
                    const qsizetype close = html.indexOf(QLatin1String("</") + skipped, i, Qt::CaseInsensitive);
                    i = close < 0 ? n : close;
                }
            }
            out += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype semicolon = html.indexOf(QLatin1Char(';'), i + 1);
            // The name may have one to nine characters; with a semicolon farther off, the
            // ampersand is copied as plain text.
            if (semicolon > i + 1 && semicolon - i <= 10) {
                const QChar decoded = EntityChar(html.mid(i + 1, semicolon - i - 1));
                if (!decoded.isNull()) {
                    // Goes straight to the output and is not scanned again, so "&lt;b&gt;" stays
                    // as the text "<b>".
                    out += decoded;
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Walks the bytes once with a stack of the settings in force per group. Code-page bytes gather in
// pending, while characters from control words go through append, which flushes pending first so
// that both keep the document's order.
QString FromRtf(const QByteArray &rtf)
{
    struct Group
    {
        bool skip = false;
        int unicodeSkip = 1;
    };
    static const QList<QByteArray> skippedDestinations = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr",
        "footerl", "footerr", "themedata", "colorschememapping", "datastore", "latentstyles", "listtable",
        "listoverridetable", "rsidtbl", "xmlnstbl", "generator", "fldinst", "filetbl", "revtbl", "bkmkstart",
        "bkmkend"};
    QList<Group> stack{Group()};
    QString out;
    QByteArray pending; // bytes of the code page, decoded together
    const auto flush = [&] {
        if (!pending.isEmpty()) {
            out += VCp1251::ToUnicode(pending);
            pending.clear();
        }
    };
    const auto append = [&](const QString &text) {
        flush();
        out += text;
    };
    int toSkip = 0; // fallback characters after a \u
    const qsizetype n = rtf.size();
    qsizetype i = 0;
    // Nesting deeper than this is no document we index.
    constexpr qsizetype kMaxDepth = 512;
    while (i < n) {
        const char c = rtf.at(i);
        // Refers into the stack, so it is stale once a group is pushed or popped; both brace
        // branches start the next round without touching it again.
        Group &group = stack.last();
        if (c == '{') {
            if (stack.size() >= kMaxDepth)
                break;
            // The new group starts as a copy, so a group nested in a skipped one is skipped too,
            // and closing it brings the outer settings back.
            stack.append(group);
            ++i;
            continue;
        }
        if (c == '}') {
            // The base group stays even when closing braces outnumber opening ones, so last() has
            // an element to return.
            if (stack.size() > 1)
                stack.removeLast();
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (toSkip > 0)
                --toSkip;
            else if (!group.skip)
                pending += c;
            ++i;
            continue;
        }
        // A control sequence.
        if (i + 1 >= n)
            break;
        const char next = rtf.at(i + 1);
        if (next == '\'') {
            if (i + 3 < n) {
                // One escape is one byte and one fallback character: \'cf adds 0xCF. Digits that
                // are not hexadecimal add nothing but are still passed over.
                const bool ok = std::isxdigit(static_cast<unsigned char>(rtf.at(i + 2))) &&
                                std::isxdigit(static_cast<unsigned char>(rtf.at(i + 3)));
                const int byte = ok ? rtf.mid(i + 2, 2).toInt(nullptr, 16) : 0;
                if (toSkip > 0)
                    --toSkip;
                else if (ok && !group.skip)
                    pending += static_cast<char>(byte);
            }
            i += 4;
            continue;
        }
        if (next == '\\' || next == '{' || next == '}') {
            if (toSkip > 0)
                --toSkip;
            else if (!group.skip)
                pending += next;
            i += 2;
            continue;
        }
        if (next == '*') {
            group.skip = true;
            i += 2;
            continue;
        }
        if (next == '\r' || next == '\n') {
            if (!group.skip)
                append(QStringLiteral("\n"));
            i += 2;
            continue;
        }
        // Only \~ adds a space; \- leaves nothing, so a word with an optional hyphen inside stays
        // whole.
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            // \~ \- \_ and the like: a space stands for them.
            if (!group.skip && next == '~')
                append(QStringLiteral(" "));
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && j - i <= 32 && std::isalpha(static_cast<unsigned char>(rtf.at(j))))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        bool hasParameter = false;
        long parameter = 0;
        const qsizetype parameterStart = j;
        // Takes a sign or digit and at most ten digits more. A lone '-' does not convert and
        // leaves hasParameter false.
        if (j < n && (rtf.at(j) == '-' || std::isdigit(static_cast<unsigned char>(rtf.at(j))))) {
            ++j;
            while (j < n && j - parameterStart <= 10 && std::isdigit(static_cast<unsigned char>(rtf.at(j))))
                ++j;
            parameter = rtf.mid(parameterStart, j - parameterStart).toLong(&hasParameter);
        }
        // One space after a control word ends it and is no text; a second one would be.
        if (j < n && rtf.at(j) == ' ')
            ++j;
        i = j;
        if (skippedDestinations.contains(word)) {
            group.skip = true;
            continue;
        }
        if (group.skip)
            continue;
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row")
            append(QStringLiteral("\n"));
        else if (word == "tab" || word == "cell")
            append(QStringLiteral("\t"));
        else if (word == "uc" && hasParameter)
            group.unicodeSkip = static_cast<int>(qBound(0L, parameter, 8L));
        else if (word == "u" && hasParameter) {
            // RTF writes the code as a signed 16-bit number, so the upper half comes negative:
            // -3913 stands for 61623, or 0xF0B7.
            const long code = parameter < 0 ? parameter + 65536 : parameter;
            if (code > 0 && code < 0xFFFE && !(code >= 0xD800 && code <= 0xDFFF))
                append(QString(QChar(static_cast<char16_t>(code))));
            toSkip = group.unicodeSkip;
        } else if (word == "emdash")
            append(QString(QChar(0x2014)));
        else if (word == "endash")
            append(QString(QChar(0x2013)));
        else if (word == "lquote" || word == "rquote")
            append(QStringLiteral("'"));
        else if (word == "ldblquote" || word == "rdblquote")
            append(QStringLiteral("\""));
        else if (word == "bullet")
            append(QString(QChar(0x2022)));
        // Reached only after a control word outside skipped groups, so out can pass the limit;
        // Limited makes the exact cut.
        if (out.size() > kMaxTextChars)
            break;
    }
    flush();
    return out;
}

// Goes from the end record to the directory, along its entries to the wanted name, then to the
// member's own header and data. These offsets come from the package, so each is checked against
// its size before the data is taken.
QByteArray ZipMember(const QByteArray &package, const QByteArray &name)
{
    // The end record lies in the last 64 KiB + 22 bytes (its comment is at
    // most 64 KiB long).
    const qsizetype size = package.size();
    if (size < 22)
        return {};
    qsizetype end = -1;
    // Runs backwards from the last place the record fits, so the match nearest the end wins; a
    // package of 22 bytes has the single candidate 0.
    for (qsizetype at = size - 22; at >= qMax<qsizetype>(0, size - 22 - 65535); --at) {
        if (U32(package, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return {};
    const uint16_t entries = U16(package, end + 10);
    qsizetype at = U32(package, end + 16);
    for (int e = 0; e < entries; ++e) {
        if (at < 0 || at + 46 > size || U32(package, at) != 0x02014b50)
            return {};
        const uint16_t method = U16(package, at + 10);
        const uint32_t compressed = U32(package, at + 20);
        const uint32_t uncompressed = U32(package, at + 24);
        const uint16_t nameLength = U16(package, at + 28);
        const uint16_t extraLength = U16(package, at + 30);
        const uint16_t commentLength = U16(package, at + 32);
        const qsizetype local = U32(package, at + 42);
        if (at + 46 + nameLength > size)
            return {};
        if (package.mid(at + 46, nameLength) == name) {
            if (local + 30 > size || U32(package, local) != 0x04034b50)
                return {};
            // Name and extra lengths are read anew from the local header, as its extra field may
            // differ from the directory's. With an 11-letter name and no extra field the data
            // starts at local + 41.
            const qsizetype data = local + 30 + U16(package, local + 26) + U16(package, local + 28);
            if (data > size || qsizetype(compressed) > size - data)
                return {};
            const QByteArray stored = package.mid(data, compressed);
            if (method == 0)
                return stored.left(kMaxInputBytes);
            if (method == 8)
                return Inflate(stored, uncompressed);
            return {};
        }
        // The fixed part and three variable ones: an entry for "content.xml" with no extra field
        // or comment takes 46 + 11 = 57 bytes.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return {};
}

QString FromBytes(const QByteArray &bytes, const QString &extension)
{
    switch (KindOf(extension)) {
    case Kind::Plain:
        return Limited(DecodePlain(bytes));
    case Kind::Markup:
        return Limited(FromHtml(DecodePlain(bytes)));
    case Kind::Rtf:
        return Limited(FromRtf(bytes));
    case Kind::Docx:
        return Limited(FromPackageXml(ZipMember(bytes, "word/document.xml")));
    case Kind::Odt:
        return Limited(FromPackageXml(ZipMember(bytes, "content.xml")));
    case Kind::None:
        break;
    }
    return {};
}

QString FromFile(const QString &path, const QString &extension)
{
    // Asked first, so a file that has no reader is not even opened.
    if (!IsTextLike(extension))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // read(n) sets aside n bytes before reading: ask only for what is there.
    return FromBytes(file.read(qMin(file.size(), kMaxInputBytes)), extension);
}

} // namespace VTextExtract
