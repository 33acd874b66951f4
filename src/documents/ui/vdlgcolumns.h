#pragma once

#include "vhelpdialog.h"
#include "vlistcolumns.h"
#include "vwindowmessages.h"

#include <QList>

#include <cstdint>
#include <vector>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class VFieldsDragList;
class VImageButton;

// "Поля" (dialog 432): which columns a list shows and in which order. The
// shown columns are a drag list; the others are listed alphabetically. The
// caller's views change only on OK.
class VDlgColumns : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    // Set in the change flags when the columns were (re)chosen.
    static constexpr int32_t kColumnsChosen = 0x8000;

    VDlgColumns(QWidget *parent, QList<ListColumns> *views, int *selectedView, const ListColumns &available,
                const QString &caption, int32_t *changeFlags, int unused = 0);
    ~VDlgColumns() override;

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    // Moves the selected column between the lists (add: to the shown ones).
    void AddSelected();
    void RemoveSelected();
    void MoveSelectedUp();
    void MoveSelectedDown();

    static constexpr int kTemplateId = 432;
    static constexpr int kShownId = 3162;
    static constexpr int kAvailableId = 3160;
    static constexpr int kAddId = 3158;
    static constexpr int kRemoveId = 3169;
    static constexpr int kUpId = 3171;
    static constexpr int kDownId = 3165;
    static constexpr int kViewChooserId = 3161;
    static constexpr int kNewViewId = 3168;
    static constexpr int kDeleteViewId = 3163;
    static constexpr int kRenameViewId = 3170;
    static constexpr int kDescriptionId = 3164;
    static constexpr int kNoColumnsText = 64070;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

public slots:
    void reject() override;

private:
    void SelectView(int index);
    void FillLists();
    void Move(QListWidget *source, QListWidget *target);
    void InsertSorted(QListWidget *list, QListWidgetItem *item);
    void RebuildSelectedView();

    QList<ListColumns> *m_views = nullptr;
    int *m_selectedView = nullptr;
    ListColumns m_available;
    QString m_caption;
    int32_t *m_changeFlags = nullptr;

    // The chooser's own copies of the views, edited until OK.
    std::vector<ListColumns> m_chooserViews;
    int m_current = -1;

    QComboBox *m_chooser = nullptr;
    VFieldsDragList *m_shown = nullptr;
    QListWidget *m_others = nullptr;
    VImageButton *m_add = nullptr;
    VImageButton *m_remove = nullptr;
    VImageButton *m_up = nullptr;
    VImageButton *m_down = nullptr;
};
