#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// A curator of departments: a name and the two-character keys of the
// departments, in the order they were read.
struct VCuratorEntry
{
    QString name;
    QStringList keys;

    // Whether one of the keys has the same first two characters as the text.
    bool HasKeyPrefix(const QString &text) const;
};
using VCuratorList = QList<VCuratorEntry>;

// The settings of the customer's reports: "HalvexToExcelSetup.ini" in the
// work folder (ours, read and written) and the customer's "Halvex.ini"
// (curators and the report header, only read).
struct VReportSettings
{
    int headline1Column = 3;
    int headline1Row = 1;
    int headline2Column = 3;
    int headline2Row = 2;
    int headline3Column = 5;
    int headline3Row = 2;
    int fontSize = 9;
    int fontSizeReport3 = 9;
    int fontSizeReport3Header = 8;
    int furtherFontSize = 8;
    QString fontName = QStringLiteral("Arial Cyr");
    QString fontNameCopy = QStringLiteral("Arial Cyr");
    uint32_t greyBandColour = 0xDCDCDC;
    QList<int32_t> columnWidths1;
    QList<int32_t> columnWidths2;
    QList<int32_t> columnWidths3;
    double excelMarginLeft = 2;
    double excelMarginTop = 2.5;
    double excelMarginRight = 1;
    double excelMarginBottom = 2.5;
    float wordMarginLeft = 2;
    float wordMarginTop = 2.5f;
    float wordMarginRight = 1;
    float wordMarginBottom = 2.5f;
    VCuratorList curators;
    QString report1Header;

    // Reads both files of the folder (a missing key keeps its default).
    void Load(const QString &workFolder);
    // Writes our file back: every key, the defaults for missing ones.
    bool Save(const QString &workFolder) const;
    // The index of the curator with exactly this name; -1 when none.
    int FindCurator(const QString &name) const;

    static QString SetupFileName() { return QStringLiteral("HalvexToExcelSetup.ini"); }
    static QString CustomerFileName() { return QStringLiteral("Halvex.ini"); }
};

// A Word margin in centimetres as points (single precision, as it is set).
float MarginPoints(float centimetres);
