#include "clientview.h"

#include "vdoclistcompare.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"
#include "vdocumenticons.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vserversession.h"

#include <QPainter>
#include <QTimer>

namespace {

QPixmap PageIcon();

// The program's own small pictures of the icon columns and the cards.
QPixmap ProgramIcon(int iconId)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(13);
    p.setFont(font);
    switch (iconId) {
    case 567: case 584: // important
        p.setPen(QColor(200, 0, 0));
        p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("!"));
        break;
    case 585: case 583: case 566: // signed
        p.setPen(QPen(QColor(0, 120, 0), 2));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
        if (iconId == 583)
            p.fillRect(QRect(11, 11, 4, 4), QColor(200, 120, 0));
        break;
    case 578: // marked, not signed
        p.fillRect(QRect(5, 5, 6, 6), QColor(200, 120, 0));
        break;
    case 555: case 554: // compound
        p.setPen(QColor(40, 60, 140));
        p.drawRect(2, 2, 7, 7);
        p.drawRect(6, 6, 7, 7);
        break;
    case 610: case 608: // in an assignment
        p.setPen(QColor(40, 60, 140));
        p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("П"));
        break;
    case 561: // the file is in the local cache: a small mark in the corner
        p.setBrush(QColor(0, 140, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(9, 9, 6, 6));
        break;
    default: {
        const QPixmap own = GetDefaultDocumentIcon().pixmap(16, 16);
        return own.isNull() ? PageIcon() : own;
    }
    }
    return pixmap;
}

// A plain page with a folded corner.
QPixmap PageIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(90, 100, 120));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
    p.setPen(QColor(150, 160, 180));
    for (int y = 6; y <= 12; y += 2)
        p.drawLine(5, y, 11, y);
    return pixmap;
}

} // namespace

int ClientView::ColumnIdOf(int definition)
{
    const auto table = DocumentColumnTable();
    return definition >= 0 && definition < int(table.size()) ? table[definition].columnId : -1;
}

int ClientView::DefinitionOf(int columnId)
{
    return DocumentColumnIndex(columnId);
}

int ClientView::ImageOfIcon(int iconId)
{
    const auto it = m_programIcons.constFind(iconId);
    if (it != m_programIcons.constEnd())
        return it.value();
    m_images.images.append(ProgramIcon(iconId));
    const int index = m_images.Count() - 1;
    m_programIcons.insert(iconId, index);
    if (iconId == 561)
        m_images.overlayImage = index;
    return index;
}

int ClientView::FileIconIndex(const VDocumentRecord &document)
{
    if (!m_fileIcons)
        m_fileIcons = std::make_unique<VDocListFileIcons>(this);
    const int cached = m_fileIcons->IndexOf(document);
    const auto it = m_fileIconImages.constFind(cached);
    if (it != m_fileIconImages.constEnd())
        return it.value();
    QPixmap pixmap = m_fileIcons->Icon(cached).pixmap(16, 16);
    if (pixmap.isNull())
        pixmap = PageIcon(); // a desktop without an icon theme
    m_images.images.append(pixmap);
    const int index = m_images.Count() - 1;
    m_fileIconImages.insert(cached, index);
    return index;
}

int ClientView::InsertColumns()
{
    DeleteAllColumns();
    // The overlay of cached documents first, as the list has always had it.
    ImageOfIcon(561);
    const auto table = DocumentColumnTable();
    for (int i = 0; i < int(table.size()); ++i) {
        const ColumnDescriptor &column = table[i];
        VReportColumnInfo info;
        info.format = uint32_t(column.alignment) | HDF_STRING;
        info.width = column.width;
        // No column of the list can be dragged to nothing or across the screen.
        info.minWidth = kMinColumnWidth;
        info.maxWidth = kMaxColumnWidth;
        info.caption = DocumentColumnCaption(column);
        if (const int icon = DocumentColumnHeaderIcon(column)) {
            // The narrow icon columns show their picture; the caption is the tooltip's.
            info.format = (info.format & ~HDF_STRING) | 0x1040800;
            info.image = ImageOfIcon(icon);
        }
        InsertColumn(i, info, i == int(table.size()) - 1);
    }
    return int(table.size());
}

QString ClientView::GetEmptyText() const
{
    return DocumentListEmptyText(m_currentFolder != nullptr);
}

int ClientView::ApplyColumnLayout()
{
    if (!m_currentFolder || LoadColumnLayout() == 0) {
        DeactivateAllColumns();
        const auto table = DocumentColumnTable();
        int position = 0;
        for (int i = 0; i < int(table.size()); ++i) {
            if (table[i].shown)
                ModifyColumn(i, position++, DocumentColumnCaption(table[i]), table[i].width);
        }
    }
    SetLayoutChanged(false);
    return 1;
}

int ClientView::GetItemText(int row, int definition, DocumentListInfoItem &item)
{
    const int columnId = ColumnIdOf(definition);
    if (columnId < 0)
        return 0;
    VDocumentCell cell;
    int result = 0;
    try {
        result = BuildDocumentCell(columnId, item, m_cellSources, cell);
    } catch (const VIOException &exception) {
        // A request the cell made while another one runs was refused, not
        // sent: the connection is fine, and the cell waits like a put-off one.
        if (exception.Code() != VIOErrors::SessionBusy)
            throw;
        cell.write = false;
        cell.putOff = true;
        result = 1;
    }
    if (cell.putOff)
        PutOffCell(row, definition);
    if (!cell.write)
        return result;
    VReportItemInfo info;
    info.row = row;
    info.column = definition;
    info.mask = RCIF_TEXT | RCIF_IMAGE | RCIF_OVERLAY;
    info.text = cell.text;
    info.image = cell.documentImage ? item.GetImageIndex() : (cell.icon != 0 ? ImageOfIcon(cell.icon) : -1);
    info.mark = cell.overlay;
    SetItem(info);
    return result;
}

void ClientView::PutOffCell(int row, int definition)
{
    constexpr int kRetryMs = 100;
    if (definition < 64)
        DeferCells(row, uint64_t(1) << definition);
    if (!m_putOffRetry) {
        m_putOffRetry = new QTimer(this);
        m_putOffRetry->setSingleShot(true);
        m_putOffRetry->setInterval(kRetryMs);
        connect(m_putOffRetry, &QTimer::timeout, this, [this] {
            const VServerSession *session = Session();
            if (session && session->BusyCount() > 0)
                m_putOffRetry->start();
            else
                viewport()->update(); // the cells put off are built as they are painted
        });
    }
    if (!m_putOffRetry->isActive())
        m_putOffRetry->start();
}

bool ClientView::MakeSortKeys(int column, VReportSortKeys &keys)
{
    const int columnId = ColumnIdOf(column);
    if (columnId < 0)
        return false;
    if (VDocListCompare::KindOfColumn(columnId) == VDocListCompare::Kind::Text) {
        // The cell's text as it is or as it would be built, without building
        // and keeping cells for every row of a long list.
        keys.byText = true;
        const int count = GetItemCount();
        keys.texts.reserve(count);
        for (int row = 0; row < count; ++row) {
            DocumentListInfoItem *item = ItemOf(row);
            VDocumentCell cell;
            if (!IsCellBuilt(row, column) && item && BuildDocumentCell(columnId, *item, m_cellSources, cell) && cell.write)
                keys.texts.append(cell.text);
            else
                keys.texts.append(CReportCtrl::GetItemText(row, column));
        }
        if (keys.texts.size() != GetItemCount())
            keys.texts.clear(); // rows changed while a cell asked the server
        return true;
    }
    const int count = GetItemCount();
    keys.numbers.resize(size_t(count));
    for (int row = 0; row < count; ++row) {
        const DocumentListInfoItem *item = ItemOf(row);
        if (!item)
            return false; // a row without object compares equal to every row: no keys for that
        keys.numbers[size_t(row)] = VDocListCompare::Key(columnId, {item->m_record, item->GetStatistics()});
    }
    return true;
}

int ClientView::CompareItems(int column, int rowA, int rowB)
{
    const int columnId = ColumnIdOf(column);
    const DocumentListInfoItem *a = ItemOf(rowA);
    const DocumentListInfoItem *b = ItemOf(rowB);
    if (columnId < 0 || !a || !b)
        return 0;
    const VDocListCompare::Row left{a->m_record, a->GetStatistics()};
    const VDocListCompare::Row right{b->m_record, b->GetStatistics()};
    if (VDocListCompare::KindOfColumn(columnId) != VDocListCompare::Kind::Text)
        return VDocListCompare::Compare(columnId, left, right, QString(), QString());
    return VDocListCompare::Compare(columnId, left, right, CReportCtrl::GetItemText(rowA, column),
                                    CReportCtrl::GetItemText(rowB, column));
}
