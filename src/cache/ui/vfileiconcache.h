#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

class VDocumentRecord;

// The icons of one list or tree, addressed by index. A window that shows
// documents keeps one and names its owner (the list widget), so the cache
// can forget the list's icons when the window closes.
class VFileIconList
{
public:
    explicit VFileIconList(const void *owner = nullptr) : m_owner(owner) {}

    int Add(const QIcon &icon)
    {
        m_icons.append(icon);
        return int(m_icons.size() - 1);
    }
    int Count() const { return int(m_icons.size()); }
    QIcon Icon(int index) const { return index >= 0 && index < m_icons.size() ? m_icons[index] : QIcon(); }
    const void *Owner() const { return m_owner; }

private:
    QList<QIcon> m_icons;
    const void *m_owner = nullptr;
};

// The index of the file type's icon in the image list, adding the icon the
// first time the type is met there. A program file (".exe") shows its own
// icon when the desktop gives one: the named file itself, or without one
// the document's cached file; such icons are added on every call.
int GetFileIconIndex(VFileIconList &list, const VDocumentRecord *document, const QString &name);
// Forgets every icon kept for the image list, or for the image lists of the
// owner; a later list at the same address then starts afresh.
void ForgetImageListIcons(const void *listOrOwner);
// How many (image list, extension) pairs are kept.
int FileIconCacheSize();

// The icon of a program file; a null icon when it has none. The desktop's
// icon provider by default; tests replace it.
using VProgramIconExtractor = std::function<QIcon(const QString &path)>;
void SetProgramIconExtractor(VProgramIconExtractor extractor);
