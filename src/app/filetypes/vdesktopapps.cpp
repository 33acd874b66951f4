/*
 * Builds a picture of the installed applications from desktop entries, mimeapps.list files and the
 * MIME database, and answers which of them open a type and with what command. LoadDatabase reads
 * the folders through ReadEntry and keeps the runnable entries; ApplicationsOfType ranks them for
 * one type, and ApplicationsFor joins the rankings of a type and its ancestors.
 * FileTypeForExtension turns that result into verbs. Each query loads the database afresh, so
 * changes on disk show at the next call; only the table of MIME names is kept between calls. The
 * command functions at the end work on Exec strings alone and need no database.
 */
#include "vdesktopapps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

namespace {

// --- reading the files ----------------------------------------------------------------

// Values of string keys carry escapes: \s \n \t \r \\.
QString Unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // An unknown escape keeps its backslash, and so does a backslash at the very end: "a\sb" gives
    // "a b", while "a\qb" stays "a\qb".
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += QLatin1Char('\\') + next; break;
        }
    }
    return out;
}

// A list value: items separated by ";", "\;" standing for a semicolon.
QStringList SplitList(const QString &value)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Only the pair "\;" is taken here; other backslashes pass through unchanged. "a\;b;;c;"
        // gives "a;b" and "c", because blank items are dropped and the last semicolon is optional.
        if (c == QLatin1Char('\\') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char(';')) {
            current += QLatin1Char(';');
            ++i;
        } else if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                items.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item needs no closing semicolon, so what is left over is still an item.
    if (!current.trimmed().isEmpty())
        items.append(current.trimmed());
    return items;
}

using Group = QHash<QString, QString>;

// The groups of a desktop-entry-style file, keys as written.
QHash<QString, Group> ReadGroups(const QString &path)
{
    QHash<QString, Group> groups;
    QFile file(path);
    // A file that cannot be opened reads as one without groups, which callers treat like a missing
    // group.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=", lines with nothing before it, and keys that stand before the
        // first group header.
        if (eq <= 0 || group.isEmpty())
            continue;
        // The group is created at its first key, so a header with no keys below it leaves no
        // trace. A header that occurs twice adds to the same group.
        Group &g = groups[group];
        const QString key = line.left(eq).trimmed();
        // Only the first "=" divides the line: "Exec=env A=1 app" has the key "Exec" and the value
        // "env A=1 app".
        if (!g.contains(key)) // the first occurrence counts
            g.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// The spellings of a key to try, most specific first: for "ru_RU" and "Name" these are
// "Name[ru_RU]", "Name[ru]" and "Name". The C locale gets the plain key alone.
QStringList LocaleKeys(const QString &key)
{
    const QString name = QLocale::system().name(); // "ru_RU"
    QStringList keys;
    if (!name.isEmpty() && name != QLatin1String("C")) {
        keys << key + QLatin1Char('[') + name + QLatin1Char(']');
        const QString language = name.section(QLatin1Char('_'), 0, 0);
        if (language != name)
            keys << key + QLatin1Char('[') + language + QLatin1Char(']');
    }
    keys << key;
    return keys;
}

// Takes the first spelling from LocaleKeys that the group holds, even if its value is empty; with
// none present the result is an empty string.
QString Localised(const Group &group, const QString &key)
{
    for (const QString &candidate : LocaleKeys(key)) {
        const auto it = group.constFind(candidate);
        if (it != group.constEnd())
            return Unescape(*it);
    }
    return {};
}

// The comparison is exact: "True", "1" and a missing key all count as false.
bool IsTrue(const QString &value)
{
    return value == QLatin1String("true");
}

// Decides whether LoadDatabase keeps an entry. A TryExec with an absolute path is tested where it
// is; a bare name is looked up in PATH, and an entry without TryExec is taken at its word.
bool IsRunnable(const VDesktopEntry &entry)
{
    // A terminal program started without a terminal would have nowhere to run.
    if (entry.hidden || entry.terminal || entry.exec.isEmpty())
        return false;
    if (entry.tryExec.isEmpty())
        return true;
    if (QFileInfo(entry.tryExec).isAbsolute())
        return QFileInfo(entry.tryExec).isExecutable();
    return !QStandardPaths::findExecutable(entry.tryExec).isEmpty();
}

// --- the database -----------------------------------------------------------------------

QStringList ApplicationFolders()
{
    // The order of these folders is the order of precedence: LoadDatabase lets an entry of an
    // earlier folder shadow those of the same id further on.
    QStringList folders;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/applications");
    return folders;
}

// The names of the running desktop in small letters, as the file names of mimeapps.list use them:
// "One:Two" gives "one" and "two". An unset variable gives an empty list, and then only the
// general files are read.
QStringList DesktopNames()
{
    QStringList names;
    for (const QString &name : QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':')))
        if (!name.isEmpty())
            names << name.toLower();
    return names;
}

// The mimeapps.list files, most important first.
QStringList MimeAppsLists()
{
    QStringList files;
    const QStringList desktops = DesktopNames();
    // Within a folder the files of the named desktops come before the general one. The
    // configuration folders are added before the application folders, and ApplicationsOfType
    // relies on this order when lists disagree.
    const auto add = [&](const QString &folder) {
        for (const QString &desktop : desktops)
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    };
    for (const QString &config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        add(config);
    for (const QString &folder : ApplicationFolders())
        add(folder);
    return files;
}

// The name a MIME type is known by: an alias (image/x-ms-bmp) comes to its
// type's own name (image/bmp), and letter case does not count, as the MIME
// database and desktop files may spell a type either way.
QString CanonicalMimeType(const QMimeDatabase &mimes, const QString &name)
{
    // The database looks names up as spelled (its own alias of image/bmp is
    // "image/x-MS-bmp"): every name and alias it knows, by small letters.
    static const QHash<QString, QString> known = [&mimes] {
        QHash<QString, QString> names;
        for (const QMimeType &type : mimes.allMimeTypes()) {
            const QString canonical = type.name().toLower();
            names.insert(canonical, canonical);
            for (const QString &alias : type.aliases())
                names.insert(alias.toLower(), canonical);
        }
        return names;
    }();
    // A name the database does not know comes back in small letters, so two spellings of an
    // unknown type still match each other.
    const QString given = name.trimmed().toLower();
    return known.value(given, given);
}

// One snapshot of the disk. The ids in order are exactly the keys of entries; types is kept beside
// them so that matching need not work out canonical names again.
struct Database
{
    QHash<QString, VDesktopEntry> entries; // by desktop id, runnable ones only
    QHash<QString, QSet<QString>> types;   // by desktop id, the entry's types by their canonical names
    QStringList order;                     // ids in the order found
    QList<QHash<QString, Group>> lists;    // mimeapps.list files, most important first
};

// Reads the entries folder by folder and then the mimeapps.list files that exist, keeping both in
// order of precedence.
Database LoadDatabase()
{
    Database db;
    const QMimeDatabase mimes;
    QSet<QString> seen;
    for (const QString &folder : ApplicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // The iterator promises no order, so the paths are sorted to make the ranking of otherwise
        // equal applications repeatable.
        paths.sort();
        for (const QString &path : std::as_const(paths)) {
            // The id is the path below the folder with slashes turned into dashes:
            // "sub/app.desktop" becomes "sub-app.desktop". The extra 1 skips the slash after the
            // folder name.
            QString id = path.mid(folder.size() + 1);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue; // an earlier folder's entry shadows this one
            // The id is marked before the entry is read and tested. A hidden or unrunnable entry
            // in the user's folder therefore still shadows the system's entry of that id, which is
            // how a user takes an application away.
            seen.insert(id);
            VDesktopEntry entry;
            if (VDesktopApps::ReadEntry(path, id, &entry) && IsRunnable(entry)) {
                QSet<QString> &types = db.types[id];
                for (const QString &type : std::as_const(entry.mimeTypes))
                    types.insert(CanonicalMimeType(mimes, type));
                db.entries.insert(id, entry);
                db.order << id;
            }
        }
    }
    for (const QString &file : MimeAppsLists()) {
        if (QFileInfo::exists(file))
            db.lists << ReadGroups(file);
    }
    return db;
}

// The entries of a group of mimeapps.list for a type given by its canonical
// name: a key naming the type by an alias or in other letters counts too.
QStringList ListValue(const QHash<QString, Group> &list, const char *group, const QString &canonicalType,
                      const QMimeDatabase &mimes)
{
    const auto g = list.constFind(QLatin1String(group));
    if (g == list.constEnd())
        return {};
    QStringList ids;
    // All keys have to be visited, as several may name the same type, one by its own name and
    // another by an alias. Their ids are merged, and an id found twice is kept once.
    for (auto it = g->constBegin(); it != g->constEnd(); ++it) {
        if (CanonicalMimeType(mimes, it.key()) != canonicalType)
            continue;
        for (const QString &id : SplitList(it.value())) {
            if (!ids.contains(id))
                ids << id;
        }
    }
    return ids;
}

// The applications of one type and its default, by the rules of mimeapps.list.
QStringList ApplicationsOfType(const Database &db, const QString &mimeType, QString *defaultId)
{
    const QMimeDatabase mimes;
    const QString type = CanonicalMimeType(mimes, mimeType);
    QStringList ids;
    QSet<QString> removed;
    // Walks from the most important list down, gathering removals on the way, so a removal acts on
    // less important lists and not on those already read. If the first list removes b.desktop and
    // the second adds it, it stays out; if the first adds it and the second removes it, it stays
    // in.
    for (const auto &list : db.lists) {
        for (const QString &id : ListValue(list, "Added Associations", type, mimes)) {
            if (!removed.contains(id) && db.entries.contains(id) && !ids.contains(id))
                ids << id;
        }
        // Removals are taken in after the additions of the same list, so an id that one list both
        // adds and removes is kept.
        for (const QString &id : ListValue(list, "Removed Associations", type, mimes))
            removed.insert(id);
    }
    // Applications that declare the type themselves follow the explicitly added ones, in the order
    // they were found, unless some list removed them.
    for (const QString &id : db.order) {
        if (!removed.contains(id) && !ids.contains(id) && db.types.value(id).contains(type))
            ids << id;
    }
    defaultId->clear();
    // The first installed id in the most important list wins. With "gone.desktop;a.desktop" and
    // only the second installed, the default is a.desktop; a list with no installed default leaves
    // the choice to the next one.
    for (const auto &list : db.lists) {
        for (const QString &id : ListValue(list, "Default Applications", type, mimes)) {
            if (db.entries.contains(id)) {
                *defaultId = id;
                break;
            }
        }
        if (!defaultId->isEmpty())
            break;
    }
    if (!defaultId->isEmpty()) {
        // The default may already be among the ids or may be named nowhere else; removing it
        // before putting it in front covers both without a duplicate.
        ids.removeAll(*defaultId);
        ids.prepend(*defaultId);
    }
    return ids;
}

// The four file codes of Exec lines and "%1" of registry commands are treated alike, since callers
// pass one file at a time.
bool IsFileCode(QChar code)
{
    return code == QLatin1Char('f') || code == QLatin1Char('F') || code == QLatin1Char('u') || code == QLatin1Char('U')
        || code == QLatin1Char('1');
}

// Words of a command line: blanks separate, double quotes group, and inside
// quotes a backslash escapes " ` $ and itself.
QStringList Tokenize(const QString &command)
{
    QStringList tokens;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted word from no word at all: a pair of quotes alone yields an empty
    // token, while a run of blanks yields none.
    bool hasToken = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (inQuotes) {
            // Before any other character the backslash stays, so "C:\dir" in quotes is unchanged
            // and "C:\\dir" becomes C:\dir.
            if (c == QLatin1Char('\\') && i + 1 < command.size()
                && QStringLiteral("\"`$\\").contains(command.at(i + 1))) {
                current += command.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (hasToken)
                tokens << current;
            current.clear();
            hasToken = false;
        } else if (c == QLatin1Char('"')) {
            // A quote does not end the word it touches: ab"c d"e is the single token abc de.
            inQuotes = true;
            hasToken = true;
        } else {
            current += c;
            hasToken = true;
        }
    }
    if (hasToken)
        tokens << current;
    return tokens;
}

} // namespace

namespace VDesktopApps {

// Only syntax and type are checked here; hidden and unrunnable entries are read too, and
// LoadDatabase sorts them out. The target is written only on success.
bool ReadEntry(const QString &path, const QString &id, VDesktopEntry *entry)
{
    const QHash<QString, Group> groups = ReadGroups(path);
    const auto main = groups.constFind(QStringLiteral("Desktop Entry"));
    if (main == groups.constEnd())
        return false;
    // An entry that gives no type passes as an application.
    if (main->value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application"))
        return false;
    VDesktopEntry e;
    e.id = id;
    e.path = path;
    e.name = Localised(*main, QStringLiteral("Name"));
    // This undoes only the escapes of the file format; the quoting of the command line is left for
    // Tokenize. Four backslashes in a quoted argument in the file become two here and one in the
    // final argument.
    e.exec = Unescape(main->value(QStringLiteral("Exec")));
    e.tryExec = Unescape(main->value(QStringLiteral("TryExec")));
    e.icon = Unescape(main->value(QStringLiteral("Icon")));
    e.mimeTypes = SplitList(main->value(QStringLiteral("MimeType")));
    e.hidden = IsTrue(main->value(QStringLiteral("Hidden")));
    e.terminal = IsTrue(main->value(QStringLiteral("Terminal")));
    for (const QString &action : SplitList(main->value(QStringLiteral("Actions")))) {
        const auto g = groups.constFind(QStringLiteral("Desktop Action ") + action);
        // An action that is listed but has no group of its own is left out.
        if (g == groups.constEnd())
            continue;
        e.actions.append({action, Localised(*g, QStringLiteral("Name")), Unescape(g->value(QStringLiteral("Exec")))});
    }
    *entry = e;
    return true;
}

// Finds only entries that LoadDatabase kept, so an installed but hidden or unrunnable one gives
// false and leaves the target untouched.
bool FindEntry(const QString &id, VDesktopEntry *entry)
{
    const Database db = LoadDatabase();
    const auto it = db.entries.constFind(id);
    if (it == db.entries.constEnd())
        return false;
    *entry = *it;
    return true;
}

QList<VDesktopEntry> ApplicationsFor(const QString &mimeType, QString *defaultId)
{
    const Database db = LoadDatabase();
    QStringList types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // The ancestors let a general application open a special type, for instance a text editor a
    // source file whose type descends from text/plain.
    if (type.isValid())
        types << type.allAncestors();
    QStringList ids;
    QString chosen;
    for (const QString &t : std::as_const(types)) {
        QString typeDefault;
        // An application keeps its place from the nearest type. If the type gives A, B with
        // default B and its parent gives C, A, the result is B, A, C.
        for (const QString &id : ApplicationsOfType(db, t, &typeDefault)) {
            if (!ids.contains(id))
                ids << id;
        }
        if (chosen.isEmpty())
            chosen = typeDefault;
    }
    // Where no list names a default, the best ranked application becomes it. A default is thus
    // missing only when there are no applications at all, and it is always first in the result.
    if (chosen.isEmpty() && !ids.isEmpty())
        chosen = ids.first();
    if (!chosen.isEmpty()) {
        ids.removeAll(chosen);
        ids.prepend(chosen);
    }
    if (defaultId)
        *defaultId = chosen;
    QList<VDesktopEntry> apps;
    for (const QString &id : std::as_const(ids))
        apps << db.entries.value(id);
    return apps;
}

// Succeeds for any extension the MIME database knows, even if nothing opens it; the default verb
// and the verbs are then empty.
bool FileTypeForExtension(const QString &extension, VDesktopFileType *type)
{
    if (extension.isEmpty())
        return false;
    const QString dotted = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    // Matching goes by the name alone, so the made-up file need not exist. An unknown extension
    // comes back as the database's default type, which the next test turns away.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + dotted, QMimeDatabase::MatchExtension);
    if (!mime.isValid() || mime.isDefault())
        return false;
    VDesktopFileType result;
    result.mimeType = mime.name();
    result.description = mime.comment();
    QString defaultId;
    const QList<VDesktopEntry> apps = ApplicationsFor(mime.name(), &defaultId);
    for (const VDesktopEntry &app : apps) {
        if (app.id != defaultId) {
            result.verbs.append({app.id, app.name, app.exec});
            continue;
        }
        result.defaultVerb = QStringLiteral("Open");
        // The default application is first in apps, so "Open" takes index 0 and the insertions at
        // 1 below land right behind it. With the actions Edit and then Print the verbs run Open,
        // Print, Edit, followed by the other applications.
        result.verbs.prepend({QStringLiteral("Open"), app.name, app.exec});
        for (const VDesktopAction &action : app.actions) {
            for (const char *verb : {"Edit", "Print"}) {
                if (action.id.compare(QLatin1String(verb), Qt::CaseInsensitive) == 0)
                    result.verbs.insert(1, {QLatin1String(verb), action.name, action.exec});
            }
        }
    }
    *type = result;
    return true;
}

// Uses the same lookup as FileTypeForExtension but reads no desktop entries, so it suits callers
// that need only the text.
QString DescriptionOfExtension(const QString &extension)
{
    if (extension.isEmpty())
        return {};
    const QString dotted = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + dotted, QMimeDatabase::MatchExtension);
    return mime.isValid() && !mime.isDefault() ? mime.comment() : QString();
}

QStringList ExpandCommand(const QString &command, const QString &file, const VDesktopEntry *entry)
{
    QStringList args;
    bool fileUsed = false;
    // The line is split before the file name goes in, so a name with blanks or quotes stays one
    // argument: "app %f" with "a b.txt" gives app and a b.txt.
    for (const QString &token : Tokenize(command)) {
        if (token.size() == 2 && token.at(0) == QLatin1Char('%')) {
            const QChar code = token.at(1);
            if (IsFileCode(code)) {
                if (!file.isEmpty())
                    args << file;
                fileUsed = true;
                continue;
            }
            if (code == QLatin1Char('i')) {
                // The icon code turns into two arguments, which is possible only where it is a
                // whole word; inside a longer word it falls to the loop below and is dropped.
                if (entry && !entry->icon.isEmpty())
                    args << QStringLiteral("--icon") << entry->icon;
                continue;
            }
        }
        QString expanded;
        // Codes inside a longer word are replaced in place: "--in=%f" with a.txt gives
        // "--in=a.txt". A percent sign at the end of the word stands for itself.
        for (qsizetype i = 0; i < token.size(); ++i) {
            const QChar c = token.at(i);
            if (c != QLatin1Char('%') || i + 1 >= token.size()) {
                expanded += c;
                continue;
            }
            const QChar code = token.at(++i);
            if (code == QLatin1Char('%')) {
                expanded += QLatin1Char('%');
            } else if (IsFileCode(code)) {
                expanded += file;
                fileUsed = true;
            } else if (code == QLatin1Char('c')) {
                expanded += entry ? entry->name : QString();
            } else if (code == QLatin1Char('k')) {
                expanded += entry ? entry->path : QString();
            }
            // Other codes are deprecated or unknown and are dropped.
        }
        // A word that consisted only of dropped codes must not reach the program as an empty
        // argument.
        if (!expanded.isEmpty())
            args << expanded;
    }
    // An empty command stays empty, so that the file itself is never taken for the program.
    if (!fileUsed && !file.isEmpty() && !args.isEmpty())
        args << file;
    return args;
}

// Tokenize has removed the quotes, so each word left is quoted anew. "%%" becomes "%" and
// QuoteExecArgument doubles it again: "ed --in=%f 50%%" gives "ed --in= 50%%".
QString StripFieldCodes(const QString &command)
{
    QStringList kept;
    for (const QString &token : Tokenize(command)) {
        QString stripped;
        for (qsizetype i = 0; i < token.size(); ++i) {
            if (token.at(i) == QLatin1Char('%') && i + 1 < token.size()) {
                if (token.at(i + 1) == QLatin1Char('%'))
                    stripped += QLatin1Char('%');
                ++i;
                continue;
            }
            stripped += token.at(i);
        }
        if (!stripped.isEmpty())
            kept << QuoteExecArgument(stripped);
    }
    return kept.join(QLatin1Char(' '));
}

// The inverse of what Tokenize and ExpandCommand do to one argument. Percent signs are doubled in
// either case, since ExpandCommand reads codes inside quotes too: 50% off becomes "50%% off" in
// quotes, and a%b becomes a%%b without them.
QString QuoteExecArgument(const QString &argument)
{
    QString escapedPercent = argument;
    escapedPercent.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs its quotes, or it would vanish between the blanks around it.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return escapedPercent;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : std::as_const(escapedPercent)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace VDesktopApps
