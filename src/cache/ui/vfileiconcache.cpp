/*
 * Turns a file name into an index in the caller's icon list, adding one icon per list and
 * extension and giving the same index from then on. A program file first tries its own icon, which
 * bypasses the map, and falls back to the shared type icon. The map holds list addresses without
 * owning them, so ForgetImageListIcons must run before an address is used again.
 */
#include "vfileiconcache.h"

#include "vcachedfilelookup.h"
#include "vdocumentrecord.h"
#include "vfilekindicons.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>

#include <map>
#include <utility>

namespace {

struct Stored
{
    int index = -1;
    const void *owner = nullptr;
};

using Key = std::pair<const void *, QString>;

std::map<Key, Stored> &Icons()
{
    static std::map<Key, Stored> icons;
    return icons;
}

VProgramIconExtractor &Extractor()
{
    static VProgramIconExtractor extractor;
    return extractor;
}

QAbstractFileIconProvider &Provider()
{
    static QAbstractFileIconProvider provider;
    return provider;
}

QIcon ProgramIcon(const QString &path)
{
    if (Extractor())
        return Extractor()(path);
    return Provider().icon(QFileInfo(path));
}

// The desktop's icon for the type of a name, by its extension alone (the
// file need not exist); a name without one gets the plain file icon.
QIcon TypeIcon(const QString &name)
{
    const QString fileName = QFileInfo(name).fileName();
    const QFileInfo byName(QStringLiteral("/nonexistent/") + (fileName.isEmpty() ? QStringLiteral("file") : fileName));
    QIcon icon = Provider().icon(byName);
    if (icon.isNull())
        icon = Provider().icon(QAbstractFileIconProvider::File);
    if (icon.isNull())
        icon = FileKindIcon(FileKindOf(fileName)); // no icon theme on this desktop
    return icon;
}

QString ExtensionOf(const QString &name)
{
    // The dot is kept: "a/b.tar.gz" gives ".gz", "name." gives "." and "readme" gives an empty
    // string.
    const QString fileName = QFileInfo(name).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot);
}

} // namespace

int GetFileIconIndex(VFileIconList &list, const VDocumentRecord *document, const QString &name)
{
    const QString extension = ExtensionOf(name);
    if (extension.compare(QLatin1String(".exe"), Qt::CaseInsensitive) == 0) {
        QString program;
        if (!document) {
            if (QFileInfo(name).isFile())
                program = name;
        } else {
            GetCachedFilePath(&program, document->GetHDoc(), document->GetEdition());
        }
        if (!program.isEmpty()) {
            // Not entered in the map, whose key knows only the extension: two different programs
            // would end up sharing one icon.
            const QIcon icon = ProgramIcon(program);
            if (!icon.isNull())
                return list.Add(icon);
        }
    }
    // Upper case lets "a.Pdf" and "b.PDF" share one entry.
    const Key key{&list, extension.toUpper()};
    auto &icons = Icons();
    if (const auto found = icons.find(key); found != icons.end())
        return found->second.index;
    const int index = list.Add(TypeIcon(name));
    icons[key] = {index, list.Owner()};
    return index;
}

void ForgetImageListIcons(const void *listOrOwner)
{
    // Lists without an owner store null, so a null argument would match and erase the entries of
    // all of them.
    if (!listOrOwner)
        return;
    auto &icons = Icons();
    for (auto it = icons.begin(); it != icons.end();) {
        // The address is compared in both roles, so one call serves a list or its owner.
        if (it->first.first == listOrOwner || it->second.owner == listOrOwner)
            it = icons.erase(it);
        else
            ++it;
    }
}

int FileIconCacheSize() { return int(Icons().size()); }

void SetProgramIconExtractor(VProgramIconExtractor extractor) { Extractor() = std::move(extractor); }
