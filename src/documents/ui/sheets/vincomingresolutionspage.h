#pragma once

#include "vpropertysheet.h"
#include "vurl.h"
#include "vwindowmessages.h"

#include <memory>

class DlgIncomingPropDocument;
class QLabel;
class QLineEdit;
class QPushButton;
class ReconcileItemsRoot;
class VAdminListCtrl;
class VDocumentRecord;
class VFrameTimerClock;
class VResolution;

// "Резолюции": the document's signature and the resolutions written on it,
// with the commands to sign, to take the signature off and to add, change
// and remove resolutions. Everything is read again each time the page shows.
class DlgIncomingPropResolutions : public VPropertyPage, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 507;
    enum : int {
        kIconId = 3267,
        kNameId = 3316,
        kListId = 3399,
        kNotSignedId = 3629,
        kSignerId = 3628,
        kSignResolutionId = 3627,
        kSignDateId = 3626,
        kSignerLabelId = 3680,
        kSignResolutionLabelId = 3679,
        kSignDateLabelId = 3678,
        kSignId = 32887,
        kUnsignId = 32869,
        kAddId = 32775,
        kDeleteId = 32868,
        kPropertiesId = 32915,
    };

    // card: the Документ page of the same sheet, or none. clock: the list's
    // timer (tests give their own).
    DlgIncomingPropResolutions(VDocumentRecord *record, DlgIncomingPropDocument *card, QWidget *parent = nullptr,
                               VFrameTimerClock *clock = nullptr);
    ~DlgIncomingPropResolutions() override;

    bool OnSetActive() override;
    void Refresh();
    void UpdateSignature();

    void OnSign();
    void OnUnsign();
    void OnAdd();
    void OnProperties();
    void OnDelete();

    VAdminListCtrl *List() const { return m_list; }
    ReconcileItemsRoot *Root() const { return m_root.get(); }
    bool IsSigned() const { return m_signed; }
    // The resolution of the first selected row, or null.
    const VResolution *SelectedResolution() const;

protected:
    void OnInitDialog() override;
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

private:
    void RefillList();
    bool ReadRecordAgain();

    VDocumentRecord *m_record;
    DlgIncomingPropDocument *m_card;
    std::unique_ptr<ReconcileItemsRoot> m_root;
    bool m_signed = false;
    QLabel *m_icon = nullptr;
    QLineEdit *m_name = nullptr;
    VAdminListCtrl *m_list = nullptr;
    QLabel *m_notSigned = nullptr;
    QLineEdit *m_signer = nullptr;
    QLineEdit *m_signResolution = nullptr;
    QLineEdit *m_signDate = nullptr;
    QList<QWidget *> m_signatureFields;
    QPushButton *m_sign = nullptr;
    QPushButton *m_unsign = nullptr;
};
