#pragma once

#include <QList>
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
    // Appends to a report control's pictures those gained since the last
    // call; the control's own pictures, if any, are the first base ones and
    // the indexes above come after them. True when any was appended.
    bool AppendNew(QList<QPixmap> &pictures, int base = 0) const;

private:
    std::unique_ptr<VDocumentImageList> m_images;
};
