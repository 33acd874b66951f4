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
    // The report control's layout text: "(52,<shown>)", then " <width>
    // <caption length> <caption>" for each of the 52 columns, then the
    // shown columns in display order, each after a blank.
    QString layout;
};

inline constexpr int kPresetColumnCount = 52;

// The presets in the order they are written.
QList<VColumnPreset> DefaultColumnPresets();

// Writes every preset as a string value under <programKey>\ClientStandardView
// of HKEY_CURRENT_USER; false when the key cannot be created.
bool WriteDefaultColumnPresets(const QString &programKey);
