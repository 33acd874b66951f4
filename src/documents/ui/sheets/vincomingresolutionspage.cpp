/*
 * Shows an incoming document's resolutions in a list and its signature state below, and lets the
 * user add, change or remove resolutions and set or withdraw the signature. The page owns a root
 * item that holds the document's reference; the list is told to fill from that root by message and
 * asks the page for it by another. Activating the page rebuilds root, list, name and signature
 * from the shared record. Resolution changes refill the list alone, while signing and unsigning go
 * to the server, read the record again and then redraw the signature part.
 */
#include "vincomingresolutionspage.h"

#include "vadminlistctrl.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdatetimetext.h"
#include "vdlgaddresolution.h"
#include "vdlgsign.h"
#include "vdocumentrecord.h"
#include "vincomingcardpage.h"
#include "vmarkuptext.h"
#include "vreconcileitems.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vsheethelpers.h"
#include "vsignaturerecords.h"
#include "vtypedmessages.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"
#include "vwaitcursor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace VSheetHelpers;

namespace {

// Takes the text by value, so the caller's string stays as it is. Only the first character
// changes, "входящий акт" becoming "Входящий акт"; the check keeps index 0 from being used on an
// empty string.
QString UpperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

// The record and the card page are kept as plain pointers and not deleted here. The record must be
// valid whenever the page is used, while the card may be null, in which case signing skips the
// saving step.
DlgIncomingPropResolutions::DlgIncomingPropResolutions(VDocumentRecord *record, DlgIncomingPropDocument *card,
                                                       QWidget *parent, VFrameTimerClock *clock)
    : VPropertyPage(kTemplateId, QStringLiteral("Резолюции"), parent)
    , m_record(record)
    , m_card(card)
{
    m_icon = Place(new QLabel(this), kIconId, 10, 10, 32, 32);
    m_name = Place(new QLineEdit(this), kNameId, 52, 14, 538);
    m_name->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Согласовано:"), this), 0, 10, 52, 200);
    m_list = Place(new VAdminListCtrl(this, clock), kListId, 10, 76, 580, 250);
    m_list->SetViewName(QStringLiteral("DlgIncomingPropResolutions"));
    auto *add = Place(new QPushButton(QStringLiteral("Добавить"), this), kAddId, 10, 332, 100, 26);
    auto *remove = Place(new QPushButton(QStringLiteral("Удалить"), this), kDeleteId, 116, 332, 100, 26);
    auto *properties = Place(new QPushButton(QStringLiteral("Свойства"), this), kPropertiesId, 222, 332, 100, 26);

    int y = 372;
    // Shares the place of the signer row at y = 372. UpdateSignature switches between this label
    // and the signature fields, so a new field on these rows also has to join m_signatureFields.
    m_notSigned = Place(new QLabel(this), kNotSignedId, 10, y, 400);
    auto *signerLabel = Place(new QLabel(QStringLiteral("Подписал:"), this), kSignerLabelId, 10, y, 130);
    m_signer = Place(new QLineEdit(this), kSignerId, 140, y, 340);
    // Rows are 28 apart: signer at 372, resolution at 400, date at 428, which fits into the
    // minimum height of 460.
    y += 28;
    auto *resolutionLabel = Place(new QLabel(QStringLiteral("Резолюция:"), this), kSignResolutionLabelId, 10, y, 130);
    m_signResolution = Place(new QLineEdit(this), kSignResolutionId, 140, y, 340);
    y += 28;
    auto *dateLabel = Place(new QLabel(QStringLiteral("Дата подписания:"), this), kSignDateLabelId, 10, y, 130);
    m_signDate = Place(new QLineEdit(this), kSignDateId, 140, y, 340);
    for (QLineEdit *field : {m_signer, m_signResolution, m_signDate})
        field->setReadOnly(true);
    m_signatureFields = {dateLabel, m_signer, m_signResolution, m_signDate, signerLabel, resolutionLabel};
    m_sign = Place(new QPushButton(QStringLiteral("Поставить"), this), kSignId, 490, 372, 100, 26);
    m_unsign = Place(new QPushButton(QStringLiteral("Снять"), this), kUnsignId, 490, 402, 100, 26);
    // Keeps Enter in the surrounding dialog from pressing one of these buttons, which Qt otherwise
    // makes auto-default there.
    for (QPushButton *button : {add, remove, properties, m_sign, m_unsign})
        button->setAutoDefault(false);
    setMinimumSize(600, 460);

    connect(m_sign, &QPushButton::clicked, this, &DlgIncomingPropResolutions::OnSign);
    connect(m_unsign, &QPushButton::clicked, this, &DlgIncomingPropResolutions::OnUnsign);
    connect(add, &QPushButton::clicked, this, &DlgIncomingPropResolutions::OnAdd);
    connect(remove, &QPushButton::clicked, this, &DlgIncomingPropResolutions::OnDelete);
    connect(properties, &QPushButton::clicked, this, &DlgIncomingPropResolutions::OnProperties);
}

DlgIncomingPropResolutions::~DlgIncomingPropResolutions()
{
    // The list goes (saving its columns, dropping its rows) while the root
    // it asks for is still here.
    delete m_list;
    m_list = nullptr;
}

// Sets up the list only; the root and the rows come with Refresh when the page is activated.
void DlgIncomingPropResolutions::OnInitDialog()
{
    WaitCursor wait;
    m_list->SetMode(VAdminListCtrl::kModeInDialog);
    m_list->Init();
}

// Refreshing on each activation picks up what has changed in the shared record meanwhile, such as
// a name edited on another tab.
bool DlgIncomingPropResolutions::OnSetActive()
{
    Refresh();
    return VPropertyPage::OnSetActive();
}

// Answers the list's request for its root with a pointer the page still owns, null as long as
// there is no root. A message that is not handled here returns 0.
VLResult DlgIncomingPropResolutions::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
        return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(m_root.get());
    if (ReadMessage<&RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED>(id, wParam, lParam))
        return 1;
    return 0;
}

// Starts a fill from the present root, so the name and the signature fields stay untouched. Does
// nothing before the first Refresh has made a root.
void DlgIncomingPropResolutions::RefillList()
{
    if (m_list && m_root)
        PostMessageTo(m_list->Ref(), MakeMessage<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(0, m_root.get()));
}

void DlgIncomingPropResolutions::Refresh()
{
    // The list lets go of the old rows before their root goes.
    if (m_list)
        m_list->DeleteAllItems();
    m_root.reset();
    // Runs while there is no root: it can open a message box, and a request for the root during
    // that time is answered with null.
    UpdateSignature();
    SetTextFromStart(m_name, UpperFirst(m_record->GetName()));
    ShowIcon(m_icon, *m_record);
    m_root = std::make_unique<ReconcileItemsRoot>();
    // The root needs its document reference before RefillList hands it to the list.
    m_root->SetObjectReference(VURL().MakeDocument(m_record->GetHDoc(), m_record->GetVersion()).GetText());
    RefillList();
}

// Bit 0x2 of the record's flags decides which half is shown: flags 0x3 count as signed, 0x1 as not
// signed. The signer, text and time are not in the record's flags and come from the session's
// document state, so a signed document needs a session here.
void DlgIncomingPropResolutions::UpdateSignature()
{
    m_signed = (m_record->GetFlags() & 0x2) != 0;
    for (QWidget *field : m_signatureFields)
        field->setVisible(m_signed);
    m_sign->setEnabled(!m_signed);
    m_unsign->setEnabled(m_signed);
    if (m_signed) {
        VServerSession *session = VClientContext::CurrentSession();
        VDocumentState state;
        VRequestStatus status;
        if (!session || !session->GetDocumentStateCached(VURL().MakeDocument(m_record->GetHDoc(), m_record->GetVersion()),
                                                         state, status)) {
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
            return;
        }
        m_notSigned->hide();
        QString name;
        // The state holds only the signer's id; the name to show is looked up from it.
        GetUserGroupName(session, state.GetSignerId(), name);
        m_signer->setText(name);
        m_signResolution->setText(state.GetText());
        m_signDate->setText(TimeText(state.GetTime()));
    } else {
        m_notSigned->show();
        m_notSigned->setText(QStringLiteral("Документ не подписан"));
        m_signer->clear();
        m_signResolution->clear();
        m_signDate->clear();
    }
}

bool DlgIncomingPropResolutions::ReadRecordAgain()
{
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    // The answer goes into a local record first, so a failed request leaves the page's record
    // unchanged.
    VDocumentRecord fresh;
    if (!session || !session->GetDocumentInfo(m_record->GetHDoc(), 0, fresh, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
        return false;
    }
    *m_record = fresh;
    return true;
}

void DlgIncomingPropResolutions::OnSign()
{
    QString resolution;
    QString second;
    VDlgSign dialog(&resolution, &second, this, m_record->GetName(), m_record);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The card goes to the server first: a signed card can no longer change.
    if (m_card && !m_card->SaveCard())
        return;
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    // Built after SaveCard, because saving writes to the record that supplies the document and
    // version.
    const VURL document = VURL().MakeDocument(m_record->GetHDoc(), m_record->GetVersion());
    if (!session || !session->SignDocument(document, resolution, second, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
        return;
    }
    // UpdateSignature goes by the record's flags, so without reading the record again the page
    // would still show the document as unsigned.
    if (ReadRecordAgain())
        UpdateSignature();
}

void DlgIncomingPropResolutions::OnUnsign()
{
    QString text;
    VDlgRemoveSignature dialog(&text, this, m_record->GetName());
    if (dialog.exec() != QDialog::Accepted)
        return;
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    const VURL document = VURL().MakeDocument(m_record->GetHDoc(), m_record->GetVersion());
    if (!session || !session->RemoveSignature(document, text, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
        return;
    }
    if (ReadRecordAgain())
        UpdateSignature();
}

// Returns a pointer into the selected row's item, valid only while that row exists, or null
// without a selection. The class name is checked first because the static_cast is right only for
// resolution rows.
const VResolution *DlgIncomingPropResolutions::SelectedResolution() const
{
    const int row = m_list ? m_list->GetFirstSelectedItem() : -1;
    InfoItem *item = row >= 0 ? m_list->RowItem(row) : nullptr;
    if (!item || item->GetClassName() != QStringLiteral("ReconcileItemListItem"))
        return nullptr;
    return &static_cast<ReconcileItemListItem *>(item)->Resolution();
}

void DlgIncomingPropResolutions::OnAdd()
{
    // The null third argument opens the dialog without an existing resolution; OnProperties passes
    // one to edit.
    VDlgAddResolution dialog(m_record, this, nullptr);
    if (dialog.exec() == QDialog::Accepted)
        RefillList();
}

void DlgIncomingPropResolutions::OnProperties()
{
    const VResolution *selected = SelectedResolution();
    if (!selected)
        return;
    // A copy, so the dialog does not depend on the list row while it is open.
    const VResolution resolution = *selected;
    VDlgAddResolution dialog(m_record, this, &resolution);
    if (dialog.exec() == QDialog::Accepted)
        RefillList();
}

void DlgIncomingPropResolutions::OnDelete()
{
    const VResolution *selected = SelectedResolution();
    if (!selected)
        return;
    // An empty text takes the resolution back on the server.
    VResolution removed = *selected;
    // Only the text is emptied; the other fields of the copy go to the server as the row had them.
    removed.SetText(QString());
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    if (!session || !session->SetResolution(removed, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    RefillList();
}
