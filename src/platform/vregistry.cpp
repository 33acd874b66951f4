/*
 * Keeps a tree of keys and typed values in two stores: an INI file reached through VProfile, and
 * an in-memory VIniFile for volatile keys. A section name in either store is the full path of a
 * key, and a handle is only a number that leads to such a path. Calls that touch the state lock
 * its one mutex, turn the handle into a path and then work on the store that holds that section.
 * Values pass through Encode on the way in and Decode on the way out. The typed helpers at the end
 * go through QueryValue and SetValue.
 */
#include "vregistry.h"

#include "vcp1251.h"
#include "vinifile.h"

#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <cstring>

namespace VRegistry {
namespace {

struct OpenKeyInfo
{
    QString path;
};

// The helpers that take a State expect the caller to hold its mutex. The mutex is not recursive,
// so no public function that locks may be called while it is held.
struct State
{
    QMutex mutex;
    QString storePath;
    VIniFile volatileKeys; // never saved
    QHash<HKEY, OpenKeyInfo> handles;
    // Counts 0x100, 0x104, 0x108 and so on. A closed number is not handed out again, so a stale
    // handle gives InvalidHandle instead of reaching another key.
    HKEY nextHandle = 0x100;
};

State &GlobalState()
{
    static State state;
    return state;
}

// Empty for anything but the three roots, which PathOf and CloseKey use as their test for a root.
QString RootName(HKEY key)
{
    switch (key) {
    case ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    default: return {};
    }
}

// The default is worked out at first use and remembered, so setting an empty path brings the
// default back at the next call.
QString Store(State &state)
{
    if (state.storePath.isEmpty()) {
        state.storePath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Tessivo/registry.ini");
    }
    return state.storePath;
}

// The path of an open handle; empty when the handle is not open.
QString PathOf(State &state, HKEY key)
{
    const QString root = RootName(key);
    if (!root.isEmpty())
        return root;
    const auto it = state.handles.constFind(key);
    return it == state.handles.constEnd() ? QString() : it->path;
}

// Outer separators are dropped and slashes turned: "/A/B/" under "R" gives "R\A\B". A subkey that
// is empty or only separators gives the path itself.
QString Join(const QString &path, const QString &subKey)
{
    QString sub = subKey;
    sub.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (sub.startsWith(QLatin1Char('\\')))
        sub.remove(0, 1);
    while (sub.endsWith(QLatin1Char('\\')))
        sub.chop(1);
    return sub.isEmpty() ? path : path + QLatin1Char('\\') + sub;
}

bool IsBelow(const QString &candidate, const QString &path)
{
    // The length test comes first so that at() stays in range. The separator test keeps siblings
    // apart: for path "A\B", "A\B\C" is below it but "A\BCD" is not.
    return candidate.size() > path.size() + 1 && candidate.at(path.size()) == QLatin1Char('\\')
        && candidate.startsWith(path, Qt::CaseInsensitive);
}

QStringList AllSections(State &state)
{
    QStringList names = VProfile::GetSectionNames(Store(state));
    names += state.volatileKeys.SectionNames();
    return names;
}

bool Exists(State &state, const QString &path)
{
    if (!path.contains(QLatin1Char('\\')))
        return true; // a root
    // A key also exists when only a deeper section is stored: a lone section "R\A\B" makes "R\A"
    // exist too.
    for (const QString &name : AllSections(state)) {
        if (name.compare(path, Qt::CaseInsensitive) == 0 || IsBelow(name, path))
            return true;
    }
    return false;
}

// Decides for a whole key where its values live. A section in memory wins, and the file is then
// not asked for that key's values.
bool IsVolatile(State &state, const QString &path)
{
    return state.volatileKeys.HasSection(path);
}

HKEY NewHandle(State &state, const QString &path)
{
    const HKEY handle = state.nextHandle;
    state.nextHandle += 4;
    state.handles.insert(handle, OpenKeyInfo{path});
    return handle;
}

// The unnamed default value needs some key name in the store. A value really named "@" is
// therefore the same value, and EnumValue reports it as unnamed.
QString ValueKey(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("@") : name;
}

// Keeps a text on one line. The backslash itself must be doubled too: "C:\new" would otherwise
// read back with a line break in place of "\n".
QString Escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString Unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A lone backslash at the very end has nothing to pair with and is copied as it is.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('r') ? QChar(u'\r') : next;
        } else {
            out += c;
        }
    }
    return out;
}

// Values are kept as "sz:text", "dword:0000000a" or "hex:0a0b...", quoted so
// that blanks at either end survive.
QString Encode(uint32_t type, const QByteArray &data)
{
    switch (type) {
    case TypeString: {
        // The text ends at the first zero byte and whatever follows is dropped; Decode puts the
        // terminator back.
        const qsizetype end = data.indexOf('\0');
        return QStringLiteral("\"sz:") + Escape(VCp1251::ToUnicode(end < 0 ? data : data.left(end)))
            + QLatin1Char('"');
    }
    case TypeDword: {
        uint32_t value = 0;
        // Data shorter than four bytes leaves the rest of value zero, and longer data is cut to
        // four.
        std::memcpy(&value, data.constData(), qMin<qsizetype>(4, data.size()));
        return QStringLiteral("\"dword:%1\"").arg(value, 8, 16, QLatin1Char('0'));
    }
    default:
        // The type number is written in decimal after "hex", so bytes 0a 0b of type 3 become
        // "hex3:0a0b" and Decode can restore the type.
        return QStringLiteral("\"hex%1:").arg(type) + QString::fromLatin1(data.toHex()) + QLatin1Char('"');
    }
}

// Expects the text without the quotes that Encode adds. Text with no known prefix gives false,
// which QueryValue reports as FileNotFound.
bool Decode(const QString &stored, uint32_t *type, QByteArray *data)
{
    if (stored.startsWith(QLatin1String("sz:"))) {
        *type = TypeString;
        *data = VCp1251::FromUnicode(Unescape(stored.mid(3)));
        data->append('\0');
        return true;
    }
    if (stored.startsWith(QLatin1String("dword:"))) {
        *type = TypeDword;
        const uint32_t value = stored.mid(6).toUInt(nullptr, 16);
        *data = QByteArray(reinterpret_cast<const char *>(&value), 4);
        return true;
    }
    if (stored.startsWith(QLatin1String("hex"))) {
        const qsizetype colon = stored.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        *type = stored.mid(3, colon - 3).toUInt();
        *data = QByteArray::fromHex(stored.mid(colon + 1).toLatin1());
        return true;
    }
    return false;
}

} // namespace

QString StorePath()
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    return Store(state);
}

// Open handles stay valid, since they hold paths only; their next use works on the new file.
// Volatile keys are not touched.
void SetStorePath(const QString &path)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    state.storePath = path;
}

QString KeyPath(HKEY key)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    return PathOf(state, key);
}

LONG OpenKey(HKEY parent, const QString &subKey, uint32_t access, HKEY *result)
{
    Q_UNUSED(access);
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString base = PathOf(state, parent);
    if (base.isEmpty())
        return InvalidHandle;
    if (!result)
        return InvalidParameter;
    const QString path = Join(base, subKey);
    if (!Exists(state, path))
        return FileNotFound;
    *result = NewHandle(state, path);
    return Success;
}

LONG CreateKey(HKEY parent, const QString &subKey, uint32_t options, uint32_t access, HKEY *result,
               uint32_t *disposition)
{
    Q_UNUSED(access);
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString base = PathOf(state, parent);
    if (base.isEmpty())
        return InvalidHandle;
    if (!result)
        return InvalidParameter;
    const QString path = Join(base, subKey);
    // Asked before anything is created, because the disposition depends on it.
    const bool existed = Exists(state, path);
    if (!existed) {
        // Every missing level is created, as the registry does.
        const QStringList parts = path.split(QLatin1Char('\\'));
        QString level = parts.first();
        for (qsizetype i = 1; i < parts.size(); ++i) {
            level += QLatin1Char('\\') + parts.at(i);
            // Only missing levels are made, so the volatile option has no effect on a level that
            // already exists.
            if (Exists(state, level))
                continue;
            if (options & OptionVolatile) {
                state.volatileKeys.SetSectionPairs(level, {});
            } else if (!VProfile::WriteSection(Store(state), level, {})) {
                // Levels written before the failure stay in the store.
                return AccessDenied;
            }
        }
    }
    if (disposition)
        *disposition = existed ? OpenedExistingKey : CreatedNewKey;
    *result = NewHandle(state, path);
    return Success;
}

LONG CloseKey(HKEY key)
{
    if (!RootName(key).isEmpty())
        return Success;
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    return state.handles.remove(key) ? Success : InvalidHandle;
}

LONG DeleteKey(HKEY parent, const QString &subKey)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString base = PathOf(state, parent);
    if (base.isEmpty())
        return InvalidHandle;
    const QString path = Join(base, subKey);
    // An empty subkey leads back to the parent itself, so a key cannot be deleted through its own
    // handle.
    if (path == base || !Exists(state, path))
        return FileNotFound;
    // Both stores are searched, so a volatile subkey also keeps a key in the file from being
    // deleted.
    for (const QString &name : AllSections(state)) {
        if (IsBelow(name, path))
            return AccessDenied;
    }
    state.volatileKeys.RemoveSection(path);
    if (VProfile::GetSectionNames(Store(state)).contains(path, Qt::CaseInsensitive)) {
        if (!VProfile::WriteString(Store(state), path, QString(), QString()))
            return AccessDenied;
    }
    return Success;
}

LONG DeleteValue(HKEY key, const QString &name)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString path = PathOf(state, key);
    if (path.isEmpty())
        return InvalidHandle;
    if (IsVolatile(state, path)) {
        if (!state.volatileKeys.HasKey(path, ValueKey(name)))
            return FileNotFound;
        state.volatileKeys.RemoveKey(path, ValueKey(name));
        return Success;
    }
    // Null means the value is missing; an empty one still counts as present.
    if (VProfile::GetString(Store(state), path, ValueKey(name)).isNull())
        return FileNotFound;
    return VProfile::WriteString(Store(state), path, ValueKey(name), QString()) ? Success : AccessDenied;
}

LONG EnumKey(HKEY key, uint32_t index, QString *name)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString path = PathOf(state, key);
    if (path.isEmpty())
        return InvalidHandle;
    QStringList children;
    // The list is built anew at each call, so deleting subkeys while counting the index upwards
    // skips some.
    for (const QString &section : AllSections(state)) {
        if (!IsBelow(section, path))
            continue;
        // For "HKEY_CURRENT_USER" (17 characters) the section "HKEY_CURRENT_USER\Software\App" is
        // cut from position 18 to "Software\App", then to "Software".
        const QString child = section.mid(path.size() + 1).section(QLatin1Char('\\'), 0, 0);
        // Several sections may share one child, which is listed once, in the spelling met first.
        if (!children.contains(child, Qt::CaseInsensitive))
            children.append(child);
    }
    if (index >= static_cast<uint32_t>(children.size()))
        return NoMoreItems;
    if (name)
        *name = children.at(index);
    return Success;
}

LONG EnumValue(HKEY key, uint32_t index, QString *name)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString path = PathOf(state, key);
    if (path.isEmpty())
        return InvalidHandle;
    const QStringList values = IsVolatile(state, path) ? state.volatileKeys.Keys(path)
                                                       : VProfile::GetKeys(Store(state), path);
    if (index >= static_cast<uint32_t>(values.size()))
        return NoMoreItems;
    if (name) {
        const QString &stored = values.at(index);
        *name = stored == QStringLiteral("@") ? QString() : stored;
    }
    return Success;
}

LONG QueryValue(HKEY key, const QString &name, uint32_t *type, void *data, uint32_t *size)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString path = PathOf(state, key);
    if (path.isEmpty())
        return InvalidHandle;
    const QString stored = IsVolatile(state, path) ? state.volatileKeys.Value(path, ValueKey(name))
                                                   : VProfile::GetString(Store(state), path, ValueKey(name));
    uint32_t valueType = 0;
    QByteArray bytes;
    if (stored.isNull() || !Decode(stored, &valueType, &bytes))
        return FileNotFound;
    if (type)
        *type = valueType;
    const auto needed = static_cast<uint32_t>(bytes.size());
    // With neither buffer nor size the call just tells whether the value exists, and its type.
    if (!size)
        return data ? InvalidParameter : Success;
    if (data) {
        // The buffer is left untouched and size tells what is needed: "abc" takes 4 bytes with its
        // terminator, so a size of 3 comes back as 4.
        if (*size < needed) {
            *size = needed;
            return MoreData;
        }
        std::memcpy(data, bytes.constData(), needed);
    }
    *size = needed;
    return Success;
}

LONG SetValue(HKEY key, const QString &name, uint32_t type, const void *data, uint32_t size)
{
    State &state = GlobalState();
    QMutexLocker lock(&state.mutex);
    const QString path = PathOf(state, key);
    if (path.isEmpty())
        return InvalidHandle;
    // Null data is stored as an empty value, whatever size says.
    const QString stored = Encode(type, QByteArray(static_cast<const char *>(data), data ? size : 0));
    if (IsVolatile(state, path)) {
        state.volatileKeys.SetValue(path, ValueKey(name), stored);
        return Success;
    }
    return VProfile::WriteString(Store(state), path, ValueKey(name), stored) ? Success : AccessDenied;
}

LONG QueryString(HKEY key, const QString &name, QString *value)
{
    uint32_t type = 0;
    uint32_t size = 0;
    // The first call asks for the size, the second fetches the bytes. The lock is released in
    // between, so a value that grew meanwhile ends in MoreData.
    LONG result = QueryValue(key, name, &type, nullptr, &size);
    if (result != Success)
        return result;
    QByteArray bytes(size, '\0');
    result = QueryValue(key, name, &type, bytes.data(), &size);
    if (result != Success)
        return result;
    if (type != TypeString)
        return InvalidParameter;
    const qsizetype end = bytes.indexOf('\0');
    if (value)
        *value = VCp1251::ToUnicode(end < 0 ? bytes : bytes.left(end));
    return Success;
}

LONG SetString(HKEY key, const QString &name, const QString &value)
{
    QByteArray bytes = VCp1251::FromUnicode(value);
    // The terminator is counted in the size, as readers of the raw bytes expect.
    bytes.append('\0');
    return SetValue(key, name, TypeString, bytes.constData(), static_cast<uint32_t>(bytes.size()));
}

LONG QueryDword(HKEY key, const QString &name, uint32_t *value)
{
    uint32_t type = 0;
    uint32_t result = 0;
    uint32_t size = sizeof result;
    // The buffer holds four bytes, so a value of another type can fail in two ways: the string
    // "abcd" needs 5 and gives MoreData, while "abc" fits and is refused by the type check below.
    const LONG code = QueryValue(key, name, &type, &result, &size);
    if (code != Success)
        return code;
    if (type != TypeDword)
        return InvalidParameter;
    if (value)
        *value = result;
    return Success;
}

LONG SetDword(HKEY key, const QString &name, uint32_t value)
{
    return SetValue(key, name, TypeDword, &value, sizeof value);
}

} // namespace VRegistry
