/*
 * Lists the resolutions of one document in rows of date, author and text. GetListItems fetches
 * them and gives each row the index of its resolution as its record; CreateListItem turns such an
 * index back into a row item. An index is valid only until the next fetch, which replaces the
 * resolutions behind it.
 */
#include "vreconcileitems.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdatetimetext.h"
#include "vlistcolumns.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vurl.h"
#include "vusergroupcache.h"

ReconcileItemsRoot::~ReconcileItemsRoot() = default;

int ReconcileItemsRoot::SetObjectReference(const QString &reference)
{
    m_reference = reference.left(63);
    return 1;
}

const VListRecords *ReconcileItemsRoot::GetListItems()
{
    // All three lists are emptied before the request, so without a session or after a failed
    // request the list is empty and shows no resolutions of an earlier fetch.
    m_rows.clear();
    m_copies.clear();
    m_received.clear();
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return &m_rows;
    const VURL document(m_reference);
    VRequestStatus status;
    if (!session->GetApprovals(document, m_received, status)) {
        m_received.clear();
        // The message box reads markup, so the server's text is escaped to be shown literally.
        AskUser(EscapeMarkup(QStringLiteral("Ошибка при получении информации о согласованиях: %1").arg(status.GetText())),
                QString(), VMB::Ok);
        return &m_rows;
    }
    for (int index = 0; index < m_received.size(); ++index) {
        m_copies.push_back(std::make_unique<VResolution>(m_received[index]));
        m_rows.append(int32_t(index));
    }
    return &m_rows;
}

int ReconcileItemsRoot::SetupColumns(ListColumns &columns)
{
    columns.m_columns.clear();
    // The captions are stored under their string ids, which the columns below refer to.
    SetResString(63179, QStringLiteral("Дата@Дата резолюции"));
    SetResString(63178, QStringLiteral("Автор@Автор резолюции"));
    SetResString(63180, QStringLiteral("Резолюция@Текст резолюции"));
    columns.m_columns.append({4, 63179, VReconcileColumn::Date, 100, 0, 1});
    columns.m_columns.append({2, 63178, VReconcileColumn::Author, 100, 0, 1});
    columns.m_columns.append({2, 63180, VReconcileColumn::Text, 300, 0, 1});
    return 1;
}

InfoItem *ReconcileItemsRoot::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    const int32_t *index = std::get_if<int32_t>(&record);
    // The index is checked against m_copies before use: after a fetch of 3 resolutions, 0 to 2
    // give a row, while -1 or 3 gives null.
    if (!list || !index || *index < 0 || size_t(*index) >= m_copies.size())
        return nullptr;
    auto *row = new ReconcileItemListItem(*m_copies[size_t(*index)]);
    row->m_list = list;
    return row;
}

ReconcileItemListItem::ReconcileItemListItem(const VResolution &resolution)
    : m_resolution(resolution)
{
    m_name = resolution.GetText();
}

QString ReconcileItemListItem::GetColumnText(int32_t columnId)
{
    switch (columnId) {
    case VReconcileColumn::Date: {
        const QDateTime local = m_resolution.GetDate().GetLocalTime();
        // A date that gives no valid local time shows as an empty cell.
        m_columnText = local.isValid() ? FormatDateTime(local.toSecsSinceEpoch(), true, false) : QString();
        break;
    }
    case VReconcileColumn::Author: {
        int32_t user = 0;
        QString name;
        // The author is stored as a reference. Only one that yields a user id above 0 is looked up
        // by name; otherwise the cell shows the reference text itself, so the row still tells what
        // was stored.
        if (m_resolution.GetUser().GetUser(user) && user > 0) {
            GetUserGroupName(VClientContext::CurrentSession(), user, name);
            m_columnText = name;
        } else {
            m_columnText = QStringLiteral("Неверный URL: %1").arg(m_resolution.GetUser().GetText());
        }
        break;
    }
    case VReconcileColumn::Text: m_columnText = m_resolution.GetText(); break;
    default: m_columnText = QString(); break;
    }
    return m_columnText;
}
