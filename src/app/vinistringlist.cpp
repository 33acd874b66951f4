/*
 * Keeps a short list of texts in memory and stores it under numbered keys of an INI section. Init
 * has to come first, as it sets the file and section that Load and Save use. Adding and removing
 * change the memory alone until Save is called.
 */
#include "vinistringlist.h"

#include "vfilenames.h"

#include "vinifile.h"

namespace {

// A value is read as the profile functions read it into a buffer of 260.
constexpr qsizetype kValueChars = 259;

} // namespace

void VIniStringList::Init(const QString &iniPath, const QString &section)
{
    m_initialised = true;
    m_prefix = QStringLiteral("Str");
    m_file = iniPath;
    m_section = section;
    Load();
}

void VIniStringList::Load()
{
    m_items.clear();
    for (int i = 0;; ++i) {
        const QString value = VProfile::GetString(m_file, m_section, m_prefix + QString::number(i)).left(kValueChars);
        // A gap ends the reading: with Str0 and Str2 present, Str2 is not read.
        if (value.isEmpty())
            break;
        m_items.append(value);
    }
}

bool VIniStringList::Save() const
{
    VProfile::Batch batch(m_file);
    // Clears the section first: after a list shrinks from five entries to three, the old Str3 and
    // Str4 would otherwise be loaded again.
    bool ok = VProfile::WriteString(m_file, m_section, QString(), QString());
    for (int i = 0; i < m_items.size(); ++i)
        ok = VProfile::WriteString(m_file, m_section, m_prefix + QString::number(i), m_items.at(i)) && ok;
    return batch.Commit() && ok;
}

void VIniStringList::RemoveDuplicatesAndExcess(const QString &text)
{
    // Runs backwards, so a removal does not shift entries still to be checked.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).compare(text, Qt::CaseInsensitive) == 0)
            m_items.removeAt(i);
    }
    // Leaves at most nine, making room for the text the caller adds. Duplicates went first, so
    // adding a text again to a full list costs no other entry.
    while (m_items.size() > m_maxCount - 1)
        m_items.removeLast();
}

int VIniStringList::AddToFront(const QString &text)
{
    QString trimmed = text;
    TrimString(trimmed);
    RemoveDuplicatesAndExcess(trimmed);
    m_items.prepend(trimmed);
    return 0;
}

int VIniStringList::AddUnique(const QString &text)
{
    QString trimmed = text;
    TrimString(trimmed);
    RemoveDuplicatesAndExcess(trimmed);
    m_items.append(trimmed);
    return static_cast<int>(m_items.size()) - 1;
}

QString VIniStringList::GetAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : QString();
}

void VIniStringList::RemoveAt(int index)
{
    if (index >= 0 && index < m_items.size())
        m_items.removeAt(index);
}
