#pragma once

#include <QString>
#include <QStringList>

// A list of texts kept in one section of an INI file as 'Str0', 'Str1', ...:
// newest first, no duplicates (without regard to case), at most ten.
class VIniStringList
{
public:
    // Sets the file and section and loads.
    void Init(const QString &iniPath, const QString &section);
    // Empties the list and reads the keys up to the first that is missing or empty.
    void Load();
    // Deletes the section and writes one key per entry.
    bool Save() const;

    // Trims the text, drops its duplicates and the excess, and puts it first;
    // answers 0.
    int AddToFront(const QString &text);
    // The same, but appends it; answers its index.
    int AddUnique(const QString &text);

    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The entry, or empty when the index is out of range.
    QString GetAt(int index) const;
    void RemoveAt(int index);
    const QStringList &Items() const { return m_items; }
    bool IsInitialised() const { return m_initialised; }

    static constexpr int kMaxCount = 10;

private:
    void RemoveDuplicatesAndExcess(const QString &text);

    QStringList m_items;
    QString m_section;
    QString m_prefix = QStringLiteral("Str");
    QString m_file;
    int m_maxCount = kMaxCount;
    bool m_initialised = false;
};
