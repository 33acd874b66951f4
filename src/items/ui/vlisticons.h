#pragma once

#include <QPixmap>

#include <memory>

class VDocumentImageList;
class VDocumentRecord;

// The pictures of the document rows of a report control (the search
// results, the administration lists): the program's icons and the file
// types' icons, each added once. Kept apart from the list, whose image list
// is the report control's own kind.
class VListIcons
{
public:
    VListIcons();
    ~VListIcons();

    int ImageOfIcon(int iconId);
    int FileIconIndex(const VDocumentRecord &document);
    int Count() const;
    QPixmap Pixmap(int index) const;

private:
    std::unique_ptr<VDocumentImageList> m_images;
};
