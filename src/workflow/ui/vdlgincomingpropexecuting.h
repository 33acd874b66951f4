#pragma once

#include "vpropertysheet.h"
#include "vtasklists.h"
#include "vtaskinfo.h"

#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VDocumentRecord;
class VTaskReportCtrl;

// "Исполнение": the assignments issued on a document, on the document's
// card, with the commands to make, change and delete them. The list is read
// again every time the page shows.
class DlgIncomingPropExecuting : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 506;
    enum : int {
        kIconId = 3267,
        kNameId = 3269,
        kListId = 1033,
        kCountId = 3684,
        kPreviewId = 3264,
        kNewId = 3423,
        kDeleteId = 3236,
        kPropertiesId = 3502,
    };

    explicit DlgIncomingPropExecuting(VDocumentRecord *record, QWidget *parent = nullptr);
    ~DlgIncomingPropExecuting() override;

    // The 21 columns of the page's list.
    static QList<VTaskColumnDef> Columns();

    bool OnSetActive() override;
    void RefreshList();
    void OnNew();
    void OnProperties();
    // Every selected row, from the last to the first, each after its question.
    void OnDelete();
    void DeleteRow(int row);

    VTaskReportCtrl *List() const { return m_list; }
    QLabel *CountText() const { return m_count; }
    // The query as it was last sent.
    const VTaskFilter &Query() const { return m_query; }

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateButtons();
    void SaveLayout();

    VDocumentRecord *m_record;
    VTaskFilter m_query;
    VTaskInfo m_selected;
    QLabel *m_icon = nullptr;
    QLineEdit *m_name = nullptr;
    VTaskReportCtrl *m_list = nullptr;
    QLabel *m_count = nullptr;
    QCheckBox *m_preview = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_properties = nullptr;
    bool m_layoutRead = false;
};
