#pragma once

#include <QList>
#include <QString>

// The six ready-made column layouts of the document list. Start-up writes
// them at every start into the section "ClientStandardView" of the
// per-profile registry key, so a standard view the user changed or deleted
// comes back.

struct VColumnPreset
{
    QString name;
    // The report control's layout text: "(53,<shown>)", then " <width>
    // <caption length> <caption>" for each of the document list's 53
    // columns, then the shown columns in display order, each after a blank.
    // The column indexes are the list's own; the recognition column (14)
    // is named by no preset and stays hidden in all of them.
    QString layout;
};

inline constexpr int kPresetColumnCount = 53;

// The presets in the order they are written.
QList<VColumnPreset> DefaultColumnPresets();

// Writes every preset as a string value under <programKey>\ClientStandardView
// of HKEY_CURRENT_USER; false when the key cannot be created.
bool WriteDefaultColumnPresets(const QString &programKey);
