#pragma once

#include <QIcon>

#include <memory>

class VDocumentImageList;
class VDocumentRecord;

// The file-type icons of one document list, handed out by the program's
// icon cache: one index per icon the cache added for this list (a program
// file shows its own icon, added on every call). The cache forgets the
// list's icons when this object goes.
class VDocListFileIcons
{
public:
    explicit VDocListFileIcons(const void *owner);
    ~VDocListFileIcons();
    VDocListFileIcons(const VDocListFileIcons &) = delete;
    VDocListFileIcons &operator=(const VDocListFileIcons &) = delete;

    // The cache's index of the icon of the document's file type.
    int IndexOf(const VDocumentRecord &document);
    QIcon Icon(int index) const;

private:
    std::unique_ptr<VDocumentImageList> m_images;
};
