#pragma once

#include "infoitem.h"
#include "vurl.h"
#include "vuseritems.h"
#include "vuserrecords.h"

#include <QList>
#include <QString>

#include <cstdint>

// The work log of the server as the work-log viewer shows it.

// The detail levels (1..3) and the operations of the viewer's filters, in
// the order the viewer offers them.
QString GetLogDetailLevelText(int32_t level);
QString GetLogOperationText(int32_t operation);
const QList<int32_t> &LogOperations();

// The text that names an object of the archive: "Документ: ...",
// "Папка: ...", "Пользователь: ..."; empty for anything else.
QString LogObjectDescription(const VURL &object);
// 'D', 'F', 'U' or 0 by what a reference names.
char LogObjectKind(const VURL &object);

// The rows of one request of the work log; every fill asks the server again.
class LogItemsRoot : public TreeInfoItem
{
public:
    LogItemsRoot() { m_flags |= FlagRoot; }

    int Setup(const VURL &object, const VURL &user, int32_t detailLevel, int32_t period, int32_t operation);
    QString GetClassName() const override { return QStringLiteral("LogItemsRoot"); }
    int GetImageIndex() override { return VAdminImage::ListLogEntry; }
    const VListRecords *GetListItems() override;
    int SetupColumns(ListColumns &columns) override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    QString GetKey() const override;
    int FillListMenu(VItemMenu &menu) override;
    int GetIconColumn() override { return 0; }

    bool Load();
    const VURL &Object() const { return m_object; }
    const VURL &User() const { return m_user; }
    int32_t DetailLevel() const { return m_detailLevel; }
    int32_t Period() const { return m_period; }
    int32_t Operation() const { return m_operation; }

private:
    VURL m_object;
    VURL m_user;
    int32_t m_detailLevel = 0;
    int32_t m_period = 0;
    int32_t m_operation = 0;
    QList<VLogRecord> m_records;
    VListRecords m_rows;
    bool m_loaded = false;
};

// One record of the log.
class LogItemListItem : public ListInfoItem
{
public:
    explicit LogItemListItem(const VLogRecord &record) : m_record(record) { m_name = record.GetText(); }

    QString GetClassName() const override { return QStringLiteral("LogItemListItem"); }
    QString GetColumnText(int32_t columnId) override;
    int GetImageIndex() override;
    // The user's properties; only for a record with a user.
    int ShowProperties() override;
    VLogRecord *GetLogRecord() override { return &m_record; }
    int Delete() override { return 0; }
    QString GetDeleteQuestion() override { return QString(); }

private:
    VLogRecord m_record;
};
