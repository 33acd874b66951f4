/*
 * Forwards icon requests to an owned image list and copies its new icons into a report control's
 * pictures on demand.
 */
#include "vlisticons.h"

#include "vdocumentimagelist.h"

VListIcons::VListIcons() : m_images(std::make_unique<VDocumentImageList>(this)) {}

// Defined here because unique_ptr needs the complete VDocumentImageList to delete it.
VListIcons::~VListIcons() = default;

int VListIcons::ImageOfIcon(int iconId)
{
    return m_images->ImageOfIcon(iconId);
}

int VListIcons::FileIconIndex(const VDocumentRecord &document)
{
    return m_images->FileIconIndex(document);
}

bool VListIcons::AppendNew(QList<QPixmap> &pictures, int base) const
{
    const qsizetype before = pictures.size();
    // The size of pictures shows how far copying has come. With base 3, two icons and 3 pictures,
    // icons 0 and 1 land at positions 3 and 4; a second call adds nothing.
    while (pictures.size() < base + m_images->Images().Count())
        pictures.append(m_images->Icon(int(pictures.size()) - base).pixmap(16, 16));
    return pictures.size() != before;
}
