#pragma once

#include "vregistry.h"

#include <QList>
#include <QString>

// One verb of a file type: what the user sees, the command line as
// registered, and the verb's name ("Open", "Edit", ...).
struct VFileTypeVerb
{
    QString text;
    QString command;
    QString verb;
};

// The verbs of one file type and the choice of the verb for viewing or
// editing. Types the program registered itself (".ads") come from the
// registry store's classes; every other type from the desktop's MIME database
// and applications, where "Open" is the default application, "Edit" and
// "Print" its actions of those names, and each further application a verb
// named by its desktop id. The user's chosen view and edit verbs are kept as
// "TessivoView" and "TessivoEdit" of the type's Shell key in the store.
class VFileTypeVerbs
{
public:
    static constexpr int PurposeView = 0;
    static constexpr int PurposeEdit = 1;

    VFileTypeVerbs() = default;
    virtual ~VFileTypeVerbs() = default;

    // 1 when the type and all its verbs were read, 0 otherwise (verbs read
    // before a failure stay). The extension may come with or without its dot.
    int Load(const QString &extension);
    // The index of the verb to use for viewing (0) or editing (1); -1 when none fits.
    int FindVerb(int purpose) const;
    // The index of the verb of that name, without regard to case; -1 when none.
    int FindVerbByName(const QString &name) const;
    // Copies the entry; 0 (and an empty entry) for an index out of range.
    int GetCommand(int index, VFileTypeVerb &verb) const;
    int GetCount() const { return static_cast<int>(m_verbs.size()); }
    // Sets the current index and returns the previous one.
    int SetCurrent(int index);
    int GetCurrent() const { return m_current; }
    int GetCurrentVerb(VFileTypeVerb &verb) const;
    // Stores (or, for an empty verb, removes) the chosen view (0) or edit (1)
    // verb; 0 or the registry's error code.
    LONG SaveChosenVerbs(int purpose, const QString &verb);

    const QString &Extension() const { return m_extension; }
    const QString &TypeDescription() const { return m_description; }
    const QString &DefaultVerb() const { return m_defaultVerb; }
    const QString &ViewVerb() const { return m_viewVerb; }
    const QString &EditVerb() const { return m_editVerb; }
    const QString &ShellKeyPath() const { return m_shellKeyPath; }

private:
    int LoadFromDesktop(const QString &extension);
    void ReadChosenVerbs(HKEY shellKey);
    void Append(const QString &rawText, const QString &name, const QString &command);

    QList<VFileTypeVerb> m_verbs;
    int m_current = -1;
    QString m_shellKeyPath;
    QString m_extension;
    QString m_description;
    QString m_defaultVerb;
    QString m_viewVerb;
    QString m_editVerb;
    bool m_fromDesktop = false;
};
