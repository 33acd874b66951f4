/*
 * Moves report settings between a VReportSettings object and two INI files in the work folder.
 * Load fills the object from the setup file, with defaults for absent keys, then groups the
 * customer's curator keys by name. Save writes the layout values back to the setup file only, so
 * curators and the report header never leave through it. The small parsers at the top accept a
 * number at the start of a value and ignore what follows it.
 */
#include "vreportsettings.h"

#include "vinifile.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QString kExcel = QStringLiteral("EXCEL");
const QString kWord = QStringLiteral("WORD");

// The leading number of a text, as the C library's conversions read it.
double LeadingDouble(const QString &text, double def)
{
    // Only a point counts as the decimal mark: "2.5 cm" gives 2.5, but "2,5" gives 2. Text without
    // a leading number gives def.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : def;
}

int32_t LeadingInt(const QString &text)
{
    return VIniFile::ParseDecimal(text);
}

// "%x": hexadecimal digits, with or without 0x.
uint32_t LeadingHex(const QString &text, uint32_t def)
{
    // The prefix is captured apart from the digits, and only the last eight digits are converted,
    // so the result fits 32 bits: "123456789" is read as 0x23456789.
    static const QRegularExpression hex(QStringLiteral("^\\s*(0[xX])?([0-9a-fA-F]+)"));
    const QRegularExpressionMatch match = hex.match(text);
    return match.hasMatch() ? match.captured(2).right(8).toUInt(nullptr, 16) : def;
}

QString PathIn(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

} // namespace

// Only two characters count on both sides: the key "05" matches "0512". A one-character text does
// not match a two-character key.
bool VCuratorEntry::HasKeyPrefix(const QString &text) const
{
    for (const QString &key : keys) {
        if (key.left(2) == text.left(2))
            return true;
    }
    return false;
}

// One centimetre is taken as 28.35 points, so 2 cm gives about 56.7.
float MarginPoints(float centimetres)
{
    return centimetres * 28.35f;
}

// The comparison is exact, including case. Load uses this search to keep each name in the list
// once.
int VReportSettings::FindCurator(const QString &name) const
{
    for (int i = 0; i < curators.size(); ++i) {
        if (curators.at(i).name == name)
            return i;
    }
    return -1;
}

void VReportSettings::Load(const QString &workFolder)
{
    VIniFile setup(PathIn(workFolder, SetupFileName()));
    setup.Load();
    // Each setup value is cut to 254 characters before it is parsed.
    auto text = [&](const QString &section, const QString &key, const QString &def) {
        return setup.Value(section, key, def).left(254);
    };
    // The default travels as text through the same parser as a value from the file.
    auto integer = [&](const QString &key, int def) { return LeadingInt(text(kExcel, key, QString::number(def))); };
    headline1Column = integer(QStringLiteral("headline_pos1_x"), 3);
    headline1Row = integer(QStringLiteral("headline_pos1_y"), 1);
    headline2Column = integer(QStringLiteral("headline_pos2_x"), 3);
    headline2Row = integer(QStringLiteral("headline_pos2_y"), 2);
    headline3Column = integer(QStringLiteral("headline_pos3_x"), 5);
    headline3Row = integer(QStringLiteral("headline_pos3_y"), 2);
    fontSize = integer(QStringLiteral("font_size"), 9);
    fontSizeReport3 = integer(QStringLiteral("fontSizeReport3"), 9);
    fontSizeReport3Header = integer(QStringLiteral("fontSizeReport3Header"), 8);
    // This size is fixed: it is neither read from the file nor saved.
    furtherFontSize = 8;
    fontName = text(kExcel, QStringLiteral("font_name"), QStringLiteral("Arial Cyr"));
    fontNameCopy = fontName;
    // An absent key gives 0xDCDCDC through the default text; a value without leading hexadecimal
    // digits gives 0, which is black.
    greyBandColour = LeadingHex(text(kExcel, QStringLiteral("gray_string_color"), QStringLiteral("0xDCDCDC")), 0);

    columnWidths1.clear();
    // Widths are numbered from 0 without gaps, and the first empty one ends the list: with keys 0,
    // 1 and 3 present, only two widths are read.
    for (int i = 0;; ++i) {
        const QString value = text(kExcel, QStringLiteral("columnWidth_%1").arg(i), QString());
        if (value.isEmpty())
            break;
        columnWidths1.append(LeadingInt(value));
    }
    // The six defaults apply only when the file gave no width at all; a shorter list is not filled
    // up.
    if (columnWidths1.isEmpty())
        columnWidths1 = {105, 185, 245, 270, 100, 175};
    // These two lists are constant and have no keys in the setup file.
    columnWidths2 = {30, 370, 180, 35, 35, 35, 35};
    columnWidths3 = {40, 700, 50};

    auto real = [&](const QString &section, const QString &key, double def) {
        // An unreadable margin becomes 0, not the default, which serves only as the text for an
        // absent key.
        return LeadingDouble(text(section, key, QString::number(def)), 0);
    };
    excelMarginLeft = real(kExcel, QStringLiteral("margin_left"), 2);
    excelMarginTop = real(kExcel, QStringLiteral("margin_top"), 2.5);
    excelMarginRight = real(kExcel, QStringLiteral("margin_right"), 1);
    excelMarginBottom = real(kExcel, QStringLiteral("margin_bottom"), 2.5);
    wordMarginLeft = float(real(kWord, QStringLiteral("margin_left"), 2));
    wordMarginTop = float(real(kWord, QStringLiteral("margin_top"), 2.5));
    wordMarginRight = float(real(kWord, QStringLiteral("margin_right"), 1));
    wordMarginBottom = float(real(kWord, QStringLiteral("margin_bottom"), 2.5));

    VIniFile customer(PathIn(workFolder, CustomerFileName()));
    customer.Load();
    // Clearing first keeps a repeated Load from adding the same keys to curators again.
    curators.clear();
    // Keys run from "01" to "99", and an empty one is skipped rather than ending the loop, so gaps
    // are allowed here, unlike in the widths.
    for (int k = 1; k <= 99; ++k) {
        const QString key = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        const QString name = customer.Value(QStringLiteral("Curators"), key).left(259);
        if (name.isEmpty())
            continue;
        // A repeated name adds its key to the existing entry: 01=A, 02=B, 03=A gives A with 01 and
        // 03, then B with 02. Curators thus stand in the order of their first key.
        const int index = FindCurator(name);
        if (index >= 0)
            curators[index].keys.append(key);
        else
            curators.append(VCuratorEntry{name, {key}});
    }
    report1Header = customer.Value(QStringLiteral("main"), QStringLiteral("Report1Header")).left(254);
}

bool VReportSettings::Save(const QString &workFolder) const
{
    VIniFile setup(PathIn(workFolder, SetupFileName()));
    // The present file is read before the keys are set, so the changes are made on top of its
    // contents.
    setup.Load();
    auto put = [&](const QString &section, const QString &key, const QString &value) {
        setup.SetValue(section, key, value);
    };
    put(kExcel, QStringLiteral("headline_pos1_x"), QString::number(headline1Column));
    put(kExcel, QStringLiteral("headline_pos1_y"), QString::number(headline1Row));
    put(kExcel, QStringLiteral("headline_pos2_x"), QString::number(headline2Column));
    put(kExcel, QStringLiteral("headline_pos2_y"), QString::number(headline2Row));
    put(kExcel, QStringLiteral("headline_pos3_x"), QString::number(headline3Column));
    put(kExcel, QStringLiteral("headline_pos3_y"), QString::number(headline3Row));
    put(kExcel, QStringLiteral("font_size"), QString::number(fontSize));
    put(kExcel, QStringLiteral("fontSizeReport3"), QString::number(fontSizeReport3));
    put(kExcel, QStringLiteral("fontSizeReport3Header"), QString::number(fontSizeReport3Header));
    put(kExcel, QStringLiteral("font_name"), fontName);
    // "%#x": lower-case digits after 0x, a bare 0 for zero.
    put(kExcel, QStringLiteral("gray_string_color"),
        greyBandColour ? QStringLiteral("0x") + QString::number(greyBandColour, 16) : QStringLiteral("0"));
    for (int i = 0; i < columnWidths1.size(); ++i)
        put(kExcel, QStringLiteral("columnWidth_%1").arg(i), QString::number(columnWidths1.at(i)));
    // Margins are written with two decimals, so 2.5 becomes "2.50" and finer digits are lost when
    // they are loaded again.
    auto two = [](double value) { return QString::number(value, 'f', 2); };
    put(kExcel, QStringLiteral("margin_left"), two(excelMarginLeft));
    put(kExcel, QStringLiteral("margin_top"), two(excelMarginTop));
    put(kExcel, QStringLiteral("margin_right"), two(excelMarginRight));
    put(kExcel, QStringLiteral("margin_bottom"), two(excelMarginBottom));
    put(kWord, QStringLiteral("margin_left"), two(wordMarginLeft));
    put(kWord, QStringLiteral("margin_top"), two(wordMarginTop));
    put(kWord, QStringLiteral("margin_right"), two(wordMarginRight));
    put(kWord, QStringLiteral("margin_bottom"), two(wordMarginBottom));
    return setup.Save();
}
