#pragma once

#include "creportctrl.h"
#include "infoitem.h"

#include <functional>

#include <memory>
#include <vector>

class QContextMenuEvent;
class QMenu;
class VListIcons;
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
    // progress hears (row index, row count) while the rows are made: a row
    // of a found folder asks the server for its folder.
    void ShowRoot(VSearchResultRoot *root, const std::function<void(int index, int count)> &progress = {});
    // Stops and empties the list, freeing its rows.
    void Clear();
    VSearchResultRoot *Root() const { return m_root; }

    // The row item at a row index, or null.
    InfoItem *RowItem(int row) const;
    // The item of the selected row (the focused one when none is selected).
    InfoItem *SelectedItem();
    // How many lines of found text show under a row.
    void SetNoteLines(int lines) { m_noteLines = qMax(1, lines); }

    // The context menu of the selection (of the blank list without one), as
    // the root gives it; null when it has no entries.
    QMenu *BuildContextMenu();
    // Runs a command of that menu on the selected row; false when the list
    // does not know it.
    bool RunCommand(int id);

    int ImageOfIcon(int iconId) override;
    int FileIconIndex(const VDocumentRecord &document) override;

signals:
    // A double click on a row.
    void RowActivated();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    intptr_t OnReflectNotify(VReportNotifyInfo &info) override;

private:
    void SetUpColumns();

    // Adds the pictures the icons gained since the last look.
    int Synced(int index);

    std::unique_ptr<VListIcons> m_icons;
    VImageList m_images;
    VSearchResultRoot *m_root = nullptr;
    std::vector<std::unique_ptr<InfoItem>> m_items;
    QString m_columnsOf;
    int m_noteLines = 3;
};
