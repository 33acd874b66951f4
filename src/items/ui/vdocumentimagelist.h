#pragma once

#include "infoitem.h"
#include "vfileiconcache.h"

#include <QHash>
#include <QIcon>

// The small icons of the document lists, by the program's icon numbers:
// 554/555 compound, 561 the "in the local cache" overlay, 566/578/583/585
// signatures, 567/584 importance, 597 a registered card, 600 a card
// without a file, 608/610 assignments. A null icon for other numbers.
QIcon GetProgramIcon(int iconId);

// The image list of one list of document rows: the program's icons and the
// file-type icons, each added the first time it is asked for.
class VDocumentImageList : public VItemList
{
public:
    explicit VDocumentImageList(const void *owner = nullptr) : m_images(owner) {}
    ~VDocumentImageList() override;
    VDocumentImageList(const VDocumentImageList &) = delete;
    VDocumentImageList &operator=(const VDocumentImageList &) = delete;

    int ImageOfIcon(int iconId) override;
    int FileIconIndex(const VDocumentRecord &document) override;

    VFileIconList &Images() { return m_images; }
    QIcon Icon(int index) const { return m_images.Icon(index); }

private:
    VFileIconList m_images;
    QHash<int, int> m_programImages;
};
