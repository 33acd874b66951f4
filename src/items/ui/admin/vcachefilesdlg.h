#pragma once

#include "documentlistinfoitem.h"
#include "localfilemanager.h"
#include "vhelpdialog.h"
#include "vwindowmessages.h"

#include <QList>

#include <memory>

class QLineEdit;
class VAdminListCtrl;
class VFrameTimerClock;

// The files of the local file cache, one row per cached edition.
class CacheFilesItemsRoot : public TreeInfoItem
{
public:
    explicit CacheFilesItemsRoot(LocalFileManager *cache) : m_cache(cache) { m_flags |= FlagRoot; }

    QString GetClassName() const override { return QStringLiteral("CacheFilesItemsRoot"); }
    int SetupColumns(ListColumns &columns) override;
    const VListRecords *GetListItems() override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    int FillListMenu(VItemMenu &menu) override;
    QString GetDeleteSelectedQuestion() override { return QStringLiteral("Удалить выбранные документы из кеша ?"); }
    int GetIconColumn() override { return 0; }
    int Refresh() override { return 1; }

    LocalFileManager *Cache() const { return m_cache; }

private:
    LocalFileManager *m_cache = nullptr;
    QList<VCacheKey> m_keys;
    QList<VCacheEntry> m_entries;
    VListRecords m_rows;
};

// One cached edition of a document.
class CacheFilesListItem : public DocumentListInfoItem
{
public:
    CacheFilesListItem(CacheFilesItemsRoot *root, const VCacheKey &key, const VCacheEntry &entry);

    QString GetClassName() const override { return QStringLiteral("CacheFilesListItem"); }
    QString GetColumnText(int32_t columnId) override;
    QString GetDeleteQuestion() override;
    // Refused for a document the user holds and for a file outside the cache.
    int Delete() override;
    int OpenContainingFolder() override;
    VCacheEntry *GetCacheRecord() override { return &m_entry; }
    const VCacheKey *GetCacheFileState() override { return &m_key; }
    bool IsRemovable() const;
    bool QueryFailed() const { return m_queryFailed; }

private:
    CacheFilesItemsRoot *m_root = nullptr;
    VCacheKey m_key;
    VCacheEntry m_entry;
    bool m_queryFailed = false;
};

// "Файлы в кеше": the contents of the local file cache.
class CacheFilesDlg : public VHelpDialog, public VMessageTarget
{
public:
    static constexpr int kTemplateId = 106;
    static constexpr int kListId = 3393;
    static constexpr int kProgressId = 3313;

    CacheFilesDlg(LocalFileManager *cache, QWidget *parent, VFrameTimerClock *clock = nullptr);
    ~CacheFilesDlg() override;

    QWidget *GetEmbeddedList() const override;
    QString GetLayoutKey() const override { return QStringLiteral("CacheFilesDlg"); }
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    VAdminListCtrl *List() const { return m_list; }
    QLineEdit *Progress() const { return m_progress; }

protected:
    void OnInitDialog() override;

private:
    std::unique_ptr<CacheFilesItemsRoot> m_root;
    VAdminListCtrl *m_list = nullptr;
    QLineEdit *m_progress = nullptr;
};

// Opens the dialog over the context's local file cache (the cache page of
// the options has its button call it).
void ShowCacheFilesDialog(QWidget *parent);
