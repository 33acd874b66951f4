/*
 * Reads the verbs of one file type into a list, picks the one for viewing or editing, and stores
 * the user's choice. Load takes the type from the registry store, or through LoadFromDesktop when
 * the extension has no key that opens there; both fill the list through Append and the chosen
 * verbs through ReadChosenVerbs. It must run first, because the Find and Get methods work on that
 * list and SaveChosenVerbs on the key path and source it leaves behind. Indexes refer to the
 * current list and lose their meaning at the next Load.
 */
#include "vfiletypeverbs.h"

#include "vdesktopapps.h"

#include "vregkey.h"

namespace {

// Values are read as into buffers of 260 characters.
constexpr qsizetype kValueChars = 259;

const QString kViewValue = QStringLiteral("TessivoView");
const QString kEditValue = QStringLiteral("TessivoEdit");

// On failure *value keeps what it held, so a caller's fresh string stays empty; Load relies on
// this for verbs without a text.
bool ReadString(HKEY key, const QString &name, QString *value)
{
    QString text;
    if (VRegistry::QueryString(key, name, &text) != VRegistry::Success)
        return false;
    *value = text.left(kValueChars);
    return true;
}

// Compares whole names without regard to case: "printto" is left out, "Print" is not.
bool IsLeftOut(const QString &verb)
{
    return verb.compare(QLatin1String("PrintTo"), Qt::CaseInsensitive) == 0
        || verb.compare(QLatin1String("New"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Every "&", the menu's mark for an access key, is dropped and the first letter raised: "&edit"
// becomes "Edit", and an empty text under the verb "open" becomes "Open". The name itself is kept
// unchanged, since FindVerbByName searches by it.
void VFileTypeVerbs::Append(const QString &rawText, const QString &name, const QString &command)
{
    QString text = rawText;
    text.remove(QLatin1Char('&'));
    if (text.isEmpty())
        text = name;
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    m_verbs.append({text, command.left(kValueChars), name});
}

void VFileTypeVerbs::ReadChosenVerbs(HKEY shellKey)
{
    ReadString(shellKey, kEditValue, &m_editVerb);
    ReadString(shellKey, kViewValue, &m_viewVerb);
}

int VFileTypeVerbs::Load(const QString &extension)
{
    m_verbs.clear();
    m_current = -1;
    m_fromDesktop = false;
    if (extension.isEmpty())
        return 0;
    const QString keyName = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;

    // Only an extension key that doesn't open leads to the desktop. Once it opens, a missing type
    // name, type key or Shell key ends in 0 without asking the desktop.
    VRegKey extensionKey;
    if (extensionKey.Open(VRegistry::ClassesRoot, keyName, VRegistry::KeyRead) != VRegistry::Success)
        return LoadFromDesktop(keyName);
    QString typeName;
    if (!ReadString(extensionKey, QString(), &typeName) || typeName.isEmpty())
        return 0;
    VRegKey typeKey;
    if (typeKey.Open(VRegistry::ClassesRoot, typeName, VRegistry::KeyRead) != VRegistry::Success)
        return 0;
    ReadString(typeKey, QString(), &m_description);
    m_extension = keyName.toUpper();
    m_shellKeyPath = typeName + QStringLiteral("\\Shell");

    VRegKey shellKey;
    if (shellKey.Open(VRegistry::ClassesRoot, m_shellKeyPath, VRegistry::KeyRead) != VRegistry::Success)
        return 0;
    ReadString(shellKey, QString(), &m_defaultVerb);
    QStringList names;
    QString name;
    // Any result but Success ends the walk, be it the end of the list or an error.
    for (uint32_t i = 0; VRegistry::EnumKey(shellKey, i, &name) == VRegistry::Success; ++i)
        names << name.left(kValueChars);
    for (const QString &verbName : std::as_const(names)) {
        VRegKey verbKey;
        if (verbKey.Open(shellKey, verbName, VRegistry::KeyRead) != VRegistry::Success)
            return 0;
        QString text;
        ReadString(verbKey, QString(), &text);
        // Tested before the Command key is opened, so a verb left out may lack one, while any
        // other verb without it ends the load.
        if (IsLeftOut(verbName))
            continue;
        VRegKey commandKey;
        if (commandKey.Open(verbKey, QStringLiteral("Command"), VRegistry::KeyRead) != VRegistry::Success)
            return 0;
        QString command;
        ReadString(commandKey, QString(), &command);
        Append(text, verbName, command);
    }
    ReadChosenVerbs(shellKey);
    return 1;
}

int VFileTypeVerbs::LoadFromDesktop(const QString &extension)
{
    VDesktopFileType type;
    if (!VDesktopApps::FileTypeForExtension(extension, &type))
        return 0;
    m_fromDesktop = true;
    m_extension = extension.toUpper();
    m_description = type.description;
    // The MIME type takes the place of the type name, for example "text/plain\Shell", so choices
    // for desktop types are kept per MIME type, not per extension.
    m_shellKeyPath = type.mimeType + QStringLiteral("\\Shell");
    if (!type.defaultVerb.isEmpty())
        m_defaultVerb = type.defaultVerb;
    for (const VDesktopVerb &verb : std::as_const(type.verbs)) {
        if (!IsLeftOut(verb.name))
            Append(verb.text, verb.name, verb.command);
    }
    // Failing to open this key is no error: it may not exist before a choice is saved.
    VRegKey shellKey;
    if (shellKey.Open(VRegistry::ClassesRoot, m_shellKeyPath, VRegistry::KeyRead) == VRegistry::Success)
        ReadChosenVerbs(shellKey);
    return 1;
}

// Tries the names in order and takes the first one in the list. A chosen verb whose program has
// since gone is thus passed over: for editing, "Edit" comes next, then the default verb, then
// "Open". Any other purpose starts at the default verb.
int VFileTypeVerbs::FindVerb(int purpose) const
{
    QStringList order;
    if (purpose == PurposeView)
        order = {m_viewVerb, m_defaultVerb, QStringLiteral("Open")};
    else if (purpose == PurposeEdit)
        order = {m_editVerb, QStringLiteral("Edit"), m_defaultVerb, QStringLiteral("Open")};
    else
        order = {m_defaultVerb, QStringLiteral("Open")};
    for (const QString &name : std::as_const(order)) {
        const int index = FindVerbByName(name);
        if (index >= 0)
            return index;
    }
    return -1;
}

int VFileTypeVerbs::FindVerbByName(const QString &name) const
{
    // Lets FindVerb pass unset verbs without testing them itself.
    if (name.isEmpty())
        return -1;
    for (qsizetype i = 0; i < m_verbs.size(); ++i) {
        if (m_verbs.at(i).verb.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int VFileTypeVerbs::GetCommand(int index, VFileTypeVerb &verb) const
{
    if (index < 0 || index >= m_verbs.size()) {
        verb = {};
        return 0;
    }
    verb = m_verbs.at(index);
    return 1;
}

// The index is stored unchecked; GetCurrentVerb returns it as it is, with an empty entry when it
// is out of range.
int VFileTypeVerbs::SetCurrent(int index)
{
    const int previous = m_current;
    m_current = index;
    return previous;
}

int VFileTypeVerbs::GetCurrentVerb(VFileTypeVerb &verb) const
{
    GetCommand(m_current, verb);
    return m_current;
}

// Writes to the store only: ViewVerb, EditVerb and FindVerb go on using the old choice until the
// next Load.
LONG VFileTypeVerbs::SaveChosenVerbs(int purpose, const QString &verb)
{
    // The path is empty until a load has found the type.
    if (m_shellKeyPath.isEmpty())
        return VRegistry::FileNotFound;
    const uint32_t access = VRegistry::KeyRead | VRegistry::KeyCreateSubKey | VRegistry::KeySetValue;
    VRegKey key;
    // A desktop type has no key in the store until the user first chooses.
    const LONG opened = m_fromDesktop
        ? key.Create(VRegistry::ClassesRoot, m_shellKeyPath, QString(), VRegistry::OptionNonVolatile, access)
        : key.Open(VRegistry::ClassesRoot, m_shellKeyPath, access);
    if (opened != VRegistry::Success)
        return opened;
    const QString *value = purpose == PurposeView ? &kViewValue : purpose == PurposeEdit ? &kEditValue : nullptr;
    if (!value)
        return VRegistry::Success;
    // The result is passed on as it is, so removing a choice that was never stored can give
    // FileNotFound.
    return verb.isEmpty() ? VRegistry::DeleteValue(key, *value) : key.SetStringValue(verb, *value);
}
