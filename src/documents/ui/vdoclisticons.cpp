// Kept apart from the list's own code: the icon cache's image list and the
// report control's share a name.
#include "vdoclisticons.h"

#include "vdocumentimagelist.h"

VDocListFileIcons::VDocListFileIcons(const void *owner) : m_images(std::make_unique<VDocumentImageList>(owner)) {}

VDocListFileIcons::~VDocListFileIcons() = default;

int VDocListFileIcons::IndexOf(const VDocumentRecord &document)
{
    return m_images->FileIconIndex(document);
}

QIcon VDocListFileIcons::Icon(int index) const
{
    return m_images->Icon(index);
}
