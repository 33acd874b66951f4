#pragma once

#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vsignaturerecords.h"

// The object behind one row of the document list: the document as the server
// last described it, and the statistics and signature state that are read
// only while a column shows them. Other windows receive the record part with
// the selection notice.
struct VDocListItem
{
    explicit VDocListItem(const VDocumentRecord &document) : record(document) {}

    VDocumentRecord record;
    VDocumentStatistics statistics; // every number -1 until read
    VDocumentState signature;
    // A per-row request that failed: kept on the row so that it is reported
    // once, outside painting, and not asked again at every repaint.
    QString failure;
};
