#include "documentlistinfoitem.h"

int DocumentImageIndex(const VDocumentRecord &, VItemList &)
{
    return 0;
}

int DocumentListInfoItem::GetImageIndex()
{
    return m_icon;
}

QString DocumentListInfoItem::GetColumnText(int32_t)
{
    return QString();
}

int DocumentListInfoItem::LoadStatistics()
{
    return 0;
}

int DocumentListInfoItem::LoadSignature()
{
    return 0;
}

void DocumentListInfoItem::SetRecord(const VDocumentRecord &record)
{
    m_record = record;
}

VServerSession *DocumentListInfoItem::Session() const
{
    return m_session;
}
