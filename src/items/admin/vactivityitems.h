#pragma once

#include "documentlistinfoitem.h"
#include "infoitem.h"
#include "vhooks.h"
#include "vuserrecords.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// What the server is doing right now, as the administration views show it:
// the connections to the server and the documents checked out for editing.

// Commands of the connected-user and checked-out-document rows.
namespace VActivityCmd {
inline constexpr int Disconnect = 32817;
inline constexpr int EndEdit = 32821;
inline constexpr int DocumentProperties = 32861;
inline constexpr int Release = 32911;
} // namespace VActivityCmd

// Commands that the administration list carries out on a row's document.
namespace VDocumentRowCmd {
inline constexpr int CheckIn = 32797;
inline constexpr int Edit = 32830;
inline constexpr int View = 32831;
inline constexpr int DocumentFolder = 32839;
inline constexpr int Card = 32862;
inline constexpr int OpenDocument = 64207;
} // namespace VDocumentRowCmd

// Images of the two roots in the administration tree's image list.
namespace VActivityImage {
inline constexpr int ConnectedRoot = 8;
inline constexpr int LockedRoot = 9;
} // namespace VActivityImage

// What the rows of documents need of the document operations, which live
// above the items: the document layer registers it at start-up.
class VDocumentRowActions
{
public:
    virtual ~VDocumentRowActions() = default;
    // The text of one cell of a document row.
    virtual QString CellText(int32_t columnId, DocumentListInfoItem &row) = 0;
    // Returns the document to the server without its changes, also when
    // another user holds it; non-zero when it was released.
    virtual int Release(VDocumentRecord &record) = 0;
    // Ends the editing of a document the user holds (the changed file goes
    // back first); non-zero when it ended.
    virtual int EndEdit(VDocumentRecord &record) = 0;
    // The document's properties; non-zero when something changed.
    virtual int ShowProperties(VDocumentRecord &record) = 0;
    // The document's card; non-zero when it was stored.
    virtual int ShowCard(VDocumentRecord &record)
    {
        (void)record;
        return 0;
    }
    // Opens the document as the document operations do (access 1 to view,
    // 2 to edit); non-zero when it was opened.
    virtual int OpenDocument(VDocumentRecord &record, int access, int current, int callerFlag)
    {
        (void)record;
        (void)access;
        (void)current;
        (void)callerFlag;
        return 0;
    }
    // The document's file on this computer: the cached one, else the
    // latest version fetched now; empty when there is neither.
    virtual QString LocalFile(VDocumentRecord &record)
    {
        (void)record;
        return QString();
    }

    static VHookSlot<VDocumentRowActions *> &Hook();
    // Null while nothing is registered.
    static VDocumentRowActions *Instance() { return Hook().Get(); }
    static void SetInstance(VDocumentRowActions *actions) { Hook().Set(actions); }
};

// The node of connected users or checked-out documents names how many rows
// it has; after rows were removed from the list its text follows them.
// Nothing for any other root.
void ShowActivityRowCount(InfoItem *root, int count);

// The texts of a connection's state, activity and transport.
QString ConnectionStateText(int32_t state);
QString ConnectionActivityText(int32_t activity);
QString ConnectionTypeText(int32_t type);
// "dd.mm.yyyy hh:mm:ss" with the year in all its digits.
QString ConnectionTimeText(const VSystemTime &time);

// The node "Подключенные пользователи": one row per connection, fetched
// again every time the list asks.
class WorkingUsersRootInfoItem : public TreeInfoItem
{
public:
    WorkingUsersRootInfoItem() { m_flags |= FlagRoot; }

    QString GetClassName() const override { return QStringLiteral("WorkingUsersRootInfoItem"); }
    VTreeNode InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text) override;
    int GetImageIndex() override { return VActivityImage::ConnectedRoot; }
    int FillListMenu(VItemMenu &menu) override;
    const VListRecords *GetListItems() override;
    int SetupColumns(ListColumns &columns) override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    int Refresh() override { return 1; }

    const QList<VConnectedUser> &Connections() const { return m_records; }

private:
    QList<VConnectedUser> m_records;
    VListRecords m_rows;
};

// One connection to the server.
class WorkingUserListInfoItem : public ListInfoItem
{
public:
    explicit WorkingUserListInfoItem(const VConnectedUser &record) : m_record(record)
    {
        m_name = record.GetUserName();
    }

    QString GetClassName() const override { return QStringLiteral("WorkingUserListInfoItem"); }
    // Ends the connection on the server.
    int Delete() override;
    QString GetDeleteQuestion() override;
    int HasDefaultAction() override { return 1; }
    int DoDefaultAction() override { return ShowProperties() ? 1 : 0; }
    int GetImageIndex() override { return 0; }
    int ShowProperties() override;
    // The resources of the user.
    int ShowRights() override;
    const int32_t *GetIdentity() override;
    QString GetColumnText(int32_t columnId) override;
    int ShowGroups() override;

    const VConnectedUser &Record() const { return m_record; }

private:
    VConnectedUser m_record;
    int32_t m_identity[2] = {0, 0};
};

// The node "Занятые документы" (user 0: every user's), or, without a tree,
// the source of the rows of the current user's checked-out documents.
class LockedDocumentsRootInfoItem : public TreeInfoItem
{
public:
    LockedDocumentsRootInfoItem() { m_flags |= FlagRoot; }

    QString GetClassName() const override { return QStringLiteral("LockedDocumentsRootInfoItem"); }
    // Without a tree nothing is inserted and the answer is 0.
    VTreeNode InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text, int32_t userId);
    int GetImageIndex() override { return VActivityImage::LockedRoot; }
    int FillListMenu(VItemMenu &menu) override;
    const VListRecords *GetListItems() override;
    int SetupColumns(ListColumns &columns) override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    QString GetKey() const override;
    int Refresh() override { return 1; }

    int32_t UserId() const { return m_userId; }
    int RowCount() const { return int(m_records.size()); }

private:
    int32_t m_userId = 0;
    QList<VDocumentRecord> m_records;
    VListRecords m_rows;
};

// One checked-out document: bold when the current user holds it, grey when
// another user does.
class LockedDocumentsListInfoItem : public DocumentListInfoItem
{
public:
    explicit LockedDocumentsListInfoItem(const VDocumentRecord &record);

    QString GetClassName() const override { return QStringLiteral("LockedDocumentsListInfoItem"); }
    // Releases the document by check-in, losing its holder's changes.
    int Delete() override;
    QString GetDeleteQuestion() override;
    int HasDefaultAction() override { return 1; }
    // Goes to the document's folder (the list runs the command).
    int DoDefaultAction() override;
    int ShowProperties() override;
    int ShowCard() override;
    QString GetColumnText(int32_t columnId) override;
    QString GetReferenceText(QString &text) override;
    int EndEdit();
};
