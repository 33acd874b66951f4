/*
 * Forwards icon lookups to one owned VDocumentImageList, and asks it for a 16 by 16 pixmap when a
 * picture is wanted by its index.
 */
#include "vsearchicons.h"

#include "vdocumentimagelist.h"

VSearchIcons::VSearchIcons() : m_images(std::make_unique<VDocumentImageList>(this)) {}

VSearchIcons::~VSearchIcons() = default;

int VSearchIcons::ImageOfIcon(int iconId)
{
    return m_images->ImageOfIcon(iconId);
}

int VSearchIcons::FileIconIndex(const VDocumentRecord &document)
{
    return m_images->FileIconIndex(document);
}

int VSearchIcons::Count() const
{
    return m_images->Images().Count();
}

QPixmap VSearchIcons::Pixmap(int index) const
{
    return m_images->Icon(index).pixmap(16, 16);
}
