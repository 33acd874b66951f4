#pragma once

#include "documentlistinfoitem.h"
#include "infoitem.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <span>

class VServerSession;

// One column of a result list: its id (as the document list's columns), kind
// (2 text, 3 number, 4 date), width, alignment (0 left, 1 right), whether it
// is shown at first, and its caption ("caption@tooltip").
struct VSearchColumn
{
    int32_t id;
    int32_t kind;
    int32_t width;
    int32_t alignment;
    bool shown;
    const char16_t *title;
};
std::span<const VSearchColumn> FoundDocumentColumns();
std::span<const VSearchColumn> FoundFolderColumns();

// A root that hands its list the rows one by one, by their place.
class VSearchResultRoot : public TreeInfoItem
{
public:
    VSearchResultRoot() { m_flags |= FlagRoot; }
    virtual int RowCount() const = 0;
    // A new row for the place, owned by the caller; null: no row there.
    virtual InfoItem *CreateRowAt(int index, VItemList *list) = 0;
    virtual std::span<const VSearchColumn> Columns() const = 0;
    int GetImageIndex() override { return -1; }
    int SetupColumns(ListColumns &columns) override;
};

// The found documents of a search window, with the text found in each. The
// records and fragments stay the window's; the root only reads them.
class SearchDocsWithContentsRoot : public VSearchResultRoot
{
public:
    QString GetClassName() const override { return QStringLiteral("SearchDocsWithContentsRoot::Documents"); }
    int FillListMenu(VItemMenu &menu) override;
    int FillListBlankMenu(VItemMenu &) override { return 1; }
    const VListRecords *GetListItems() override { return &m_rows; }
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;

    // Rows only when there are as many fragments as records.
    int SetResults(const VDocumentRecordArray *records, const QStringList *fragments);

    int RowCount() const override { return int(m_rows.size()); }
    InfoItem *CreateRowAt(int index, VItemList *list) override;
    std::span<const VSearchColumn> Columns() const override { return FoundDocumentColumns(); }

private:
    const VDocumentRecordArray *m_records = nullptr;
    const QStringList *m_fragments = nullptr;
    VListRecords m_rows;
};

// A found document: the row of any document list, with the text found in
// it as the note under the row. Found documents are not deleted from here.
class SearchDocsWithContentsListItem : public DocumentListInfoItem
{
public:
    SearchDocsWithContentsListItem(const VDocumentRecord &record, const QString &fragment, int32_t currentUserId);

    QString GetClassName() const override { return QStringLiteral("SearchDocsWithContentsListItem"); }
    int Delete() override { return 0; }
    QString GetDeleteQuestion() override { return QString(); }
    int IsUndeletable() override { return 1; }
    QString GetColumnText(int32_t columnId) override;
};

// The folders a folder search found, one row each.
class SearchDocumentsRoot : public VSearchResultRoot
{
public:
    enum Mode : int32_t { FolderMode = 0 };

    QString GetClassName() const override { return QStringLiteral("SearchDocumentsRoot::Folders"); }
    int FillListMenu(VItemMenu &menu) override;

    int SetResults(int32_t mode, const QList<int32_t> &folders);
    const QList<int32_t> &Folders() const { return m_folders; }

    int RowCount() const override { return int(m_folders.size()); }
    InfoItem *CreateRowAt(int index, VItemList *list) override;
    std::span<const VSearchColumn> Columns() const override { return FoundFolderColumns(); }

    // The session the rows ask; the context's when none is set.
    void SetSession(VServerSession *session) { m_session = session; }

private:
    int32_t m_mode = FolderMode;
    QList<int32_t> m_folders;
    VServerSession *m_session = nullptr;
};

// A found folder: its record read when the row is made.
class SearchFolderListItem : public ListInfoItem
{
public:
    // Reads the folder; false after the request's text was shown.
    bool Init(int32_t hFolder, VServerSession *session);

    QString GetClassName() const override { return QStringLiteral("SearchFolderListItem"); }
    // The folder picture of the program's lists.
    int GetImageIndex() override { return m_list ? m_list->ImageOfIcon(346) : -1; }
    int Delete() override { return 0; }
    QString GetDeleteQuestion() override { return QString(); }
    int IsUndeletable() override { return 1; }
    QString GetColumnText(int32_t columnId) override;

    int32_t Handle() const { return m_hFolder; }
    const VFolderRecord &Record() const { return m_record; }

private:
    int32_t m_hFolder = -1;
    VFolderRecord m_record;
    VServerSession *m_session = nullptr;
};
