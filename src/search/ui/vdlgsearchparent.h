#pragma once

#include "vdocumentsearch.h"
#include "vhelpdialog.h"
#include "vsearchquery.h"

#include <QList>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTabWidget;
class SearchDocsWithContentsRoot;
class VDocumentRecord;
class VSearchPage;
class VSearchResultList;

// Who chooses the folder the hits are saved into: true with the folder's
// handle. The folder picker registers it; while none is registered the
// "Сохранить" button stays disabled.
using VSearchFolderPicker = std::function<bool(int32_t &hFolder, QWidget *parent)>;
void SetSearchFolderPicker(VSearchFolderPicker picker);
VSearchFolderPicker SearchFolderPicker();

// The document search: six pages of conditions, the search on the server
// and the list of the documents found. As a search window it is modeless
// and independent of other search windows; as a picker it is modal and hands
// one found document back.
class VDlgSearchParent : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 448;
    enum ControlId {
        SearchButton = 335,
        ClearButton = 309,
        SaveButton = 324,
        StatusLine = 3319,
        Tabs = 3693,
        ResultList = 3596,
    };

    // The picker: the chosen record goes into result; initialName, when
    // given, goes into the name field of the first page.
    VDlgSearchParent(QWidget *parent, VDocumentRecord *result, int modal, const QString *initialName);
    // The search window.
    explicit VDlgSearchParent(VDocumentRecord *result = nullptr);
    ~VDlgSearchParent() override;

    // A search window, shown: the one that went down after going to a hit or
    // saving its hits comes back, else a new one; deleted when closed.
    static VDlgSearchParent *OpenSearchWindow();

    void OnSearch();
    void OnClear();
    void OnSaveResults();
    void OpenSelection();
    // Enables or disables the input pages (all but the full-text and the
    // result pages, which stay usable).
    void EnablePages(bool enable);

    const VSearchQuery &Query() const { return m_query; }
    const VDocumentSearch &Search() const { return m_search; }
    VSearchPage *Page(int index) const { return m_pages.value(index); }
    QTabWidget *TabControl() const { return m_tabs; }
    VSearchResultList *ResultsList() const { return m_list; }
    QString StatusText() const;

    QString GetLayoutKey() const override { return QStringLiteral("VDlgSearchParent"); }
    QWidget *GetEmbeddedList() const override;
    void PrepareClose() override;

protected:
    void OnInitDialog() override;
    void accept() override;

private:
    void Build();
    void OnTabChanged(int index);
    void ShowRoot();

    QTabWidget *m_tabs = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLineEdit *m_status = nullptr;
    VSearchResultList *m_list = nullptr;
    QList<VSearchPage *> m_pages;

    VSearchQuery m_query;
    VDocumentSearch m_search;
    int m_modal = 0;
    QString m_initialName;
    bool m_hasInitialName = false;
    VDocumentRecord *m_result = nullptr;
    std::unique_ptr<SearchDocsWithContentsRoot> m_root;
    VDocumentRecordArray m_records;
    QStringList m_fragments;
};
