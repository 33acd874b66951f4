#pragma once

#include "infoitem.h"
#include "vsignaturerecords.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The resolutions written on a document, as the card's resolution list
// shows them: one row per resolution, fetched afresh on every fill.
class ReconcileItemsRoot : public TreeInfoItem
{
public:
    ReconcileItemsRoot() { m_flags |= FlagRoot; }
    ~ReconcileItemsRoot() override;

    // The document (and version) whose resolutions are listed; at most 63
    // characters are kept. Answers 1.
    int SetObjectReference(const QString &reference);
    const QString &ObjectReference() const { return m_reference; }

    int FillListMenu(VItemMenu &) override { return 1; }
    int GetImageIndex() override { return 0; }
    QString GetClassName() const override { return QStringLiteral("ReconcileItemsRoot"); }
    const VListRecords *GetListItems() override;
    int SetupColumns(ListColumns &columns) override;
    // The record is the index of the resolution in the last fetch.
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    int GetIconColumn() override { return -1; }

    // The resolutions of the last fetch.
    const QList<VResolution> &Resolutions() const { return m_received; }

private:
    QString m_reference;
    QList<VResolution> m_received;
    std::vector<std::unique_ptr<VResolution>> m_copies;
    VListRecords m_rows;
};

// One resolution of the list; it cannot be deleted from the list itself.
class ReconcileItemListItem : public ListInfoItem
{
public:
    explicit ReconcileItemListItem(const VResolution &resolution);

    int Delete() override { return 0; }
    QString GetDeleteQuestion() override { return QString(); }
    int GetImageIndex() override { return 0; }
    QString GetClassName() const override { return QStringLiteral("ReconcileItemListItem"); }
    QString GetColumnText(int32_t columnId) override;

    const VResolution &Resolution() const { return m_resolution; }

private:
    VResolution m_resolution;
};

// Column ids of the resolution list.
namespace VReconcileColumn {
inline constexpr int32_t Date = 242;
inline constexpr int32_t Author = 243;
inline constexpr int32_t Text = 244;
} // namespace VReconcileColumn
