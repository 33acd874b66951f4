#pragma once

#include "creportctrl.h"
#include "infoitem.h"

#include <memory>
#include <vector>

class VSearchResultRoot;

// The result list of the search dialogs: the rows of a result root on the
// report control, the found text under each found document. The list owns
// the rows it made; the dialog owns the root.
class VSearchResultList : public CReportCtrl, public VItemList
{
    Q_OBJECT
public:
    explicit VSearchResultList(QWidget *parent = nullptr);
    ~VSearchResultList() override;

    // Shows the root's rows (null: none); the columns follow the root's kind.
    void ShowRoot(VSearchResultRoot *root);
    // Stops and empties the list, freeing its rows.
    void Clear();
    VSearchResultRoot *Root() const { return m_root; }

    // The row item at a row index, or null.
    InfoItem *RowItem(int row) const;
    // The item of the selected row (the focused one when none is selected).
    InfoItem *SelectedItem();
    // How many lines of found text show under a row.
    void SetNoteLines(int lines) { m_noteLines = qMax(1, lines); }

    int ImageOfIcon(int) override { return -1; }
    int FileIconIndex(const VDocumentRecord &) override { return -1; }

signals:
    // A double click on a row.
    void RowActivated();

protected:
    intptr_t OnReflectNotify(VReportNotifyInfo &info) override;

private:
    void SetUpColumns();

    VSearchResultRoot *m_root = nullptr;
    std::vector<std::unique_ptr<InfoItem>> m_items;
    QString m_columnsOf;
    int m_noteLines = 3;
};
