#pragma once

#include "vstringtable.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// One row of a list's column table.
struct ColumnDescriptor
{
    int32_t type = 0;
    int32_t titleStringId = 0;
    int32_t columnId = 0;
    int32_t width = 0;
    int32_t alignment = 0;
    int32_t shown = 0;

    bool operator==(const ColumnDescriptor &) const = default;
};

// The column layout of one list view: a name, the columns in display order
// and three settings the owning list uses. Lists build, copy and pass these;
// nothing stores them across runs.
class ListColumns
{
public:
    ListColumns() = default;
    ListColumns(const ListColumns &other) = default;
    ListColumns &operator=(const ListColumns &other) = default;
    virtual ~ListColumns() = default;

    // Made by class name where a layout is created by kind.
    static constexpr const char *kClassName = "ListColumns";
    static std::unique_ptr<ListColumns> CreateObject() { return std::make_unique<ListColumns>(); }

    // A layout in an archive is its class alone: it writes and reads nothing.
    template <class Archive>
    void Serialize(Archive &)
    {
    }

    QString m_name;
    int32_t m_firstSetting = 0;
    QList<ColumnDescriptor> m_columns;
    int32_t m_secondSetting = 1;
    int32_t m_thirdSetting = 50;
};

// Fills a layout from a column table written in code (rows with type,
// columnId, width, alignment, shown and caption), registering each caption
// under firstStringId plus its row's index.
template <class Rows>
void FillColumnsFromTable(ListColumns &columns, const Rows &rows, int32_t firstStringId)
{
    columns.m_columns.clear();
    int32_t stringId = firstStringId;
    for (const auto &row : rows) {
        SetResString(stringId, QString::fromUtf16(row.caption));
        columns.m_columns.append({row.type, stringId, row.columnId, row.width, row.alignment, row.shown});
        ++stringId;
    }
}
