#include "vlisticons.h"

#include "vdocumentimagelist.h"

VListIcons::VListIcons() : m_images(std::make_unique<VDocumentImageList>(this)) {}

VListIcons::~VListIcons() = default;

int VListIcons::ImageOfIcon(int iconId)
{
    return m_images->ImageOfIcon(iconId);
}

int VListIcons::FileIconIndex(const VDocumentRecord &document)
{
    return m_images->FileIconIndex(document);
}

int VListIcons::Count() const
{
    return m_images->Images().Count();
}

QPixmap VListIcons::Pixmap(int index) const
{
    return m_images->Icon(index).pixmap(16, 16);
}
