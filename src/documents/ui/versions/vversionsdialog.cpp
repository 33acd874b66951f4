/*
 * Builds two modal dialogs around a CVersionTreeCtrl: one offers commands on a document's
 * versions, the other picks a second version for a comparison. The constructors lay out the
 * controls, and OnInitDialog then gives the tree its document and flags before Setup fills it.
 * Button clicks in the first dialog become typed messages to the tree. Messages that reach that
 * dialog come in through HandleWindowMessage, which updates the header and the caller's result
 * flags or opens a version for viewing. The active version number kept in m_active ties the
 * header, the viewing and the picker together.
 */
#include "vversionsdialog.h"

#include "cclientapp.h"
#include "cversiontreectrl.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdocmanipulator.h"
#include "vdocumentcells.h"
#include "vdocumenticons.h"
#include "vdocumentrecord.h"
#include "versiontreeinfoitem.h"
#include "vserversession.h"
#include "vtypedmessages.h"
#include "vuihelpers.h"
#include "vstringtable.h"
#include "vversiondiff.h"
#include "vwaitcursor.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

QLineEdit *ReadOnlyField(QWidget *parent, int id, const QRect &geometry)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setGeometry(geometry);
    SetControlId(field, id);
    return field;
}

// The object name is the id in decimal, such as "3198" for the comparison button.
// VersionsDialog::Button() finds its buttons by that name, so a button made without it could not
// be looked up.
QPushButton *Button(QWidget *parent, const QString &text, int id, const QRect &geometry)
{
    auto *button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    SetControlId(button, id);
    button->setObjectName(QString::number(id));
    return button;
}

} // namespace

// --- dialog 420 ---------------------------------------------------------------------------

VersionsDialog::VersionsDialog(QWidget *parent, QWidget *mainWindow, const int32_t *hDoc, int32_t activeVersion,
                               int32_t *resultFlags)
    : VHelpDialog(parent, kTemplateId)
    , m_mainWindow(mainWindow)
    , m_hDoc(hDoc ? *hDoc : 0)
    , m_active(activeVersion)
    , m_resultFlags(resultFlags)
{
    // Cleared at once, because later changes are only or-ed in: a dialog closed without a change
    // leaves 0 with the caller.
    if (m_resultFlags)
        *m_resultFlags = 0;
    setWindowTitle(QStringLiteral("Версии документа"));
    resize(760, 470);
    m_icon = new QLabel(this);
    m_icon->setGeometry(12, 12, 32, 32);
    SetControlId(m_icon, kIconId);
    m_name = ReadOnlyField(this, kNameId, QRect(56, 16, 690, 24));
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(12, 52, 736, 4);
    SetControlId(separator, kSeparatorId);
    // Each label shows its whole text; the field beside it moves right if
    // the label needs it, the row keeping its right edge.
    auto label = [this](const QString &text, int x, int width) {
        // Returns the x where the field may begin. A label at 12 with width 110 ends at 121 and
        // gives 123, so the field keeps its usual 124. If the text needs 130, the result is 143
        // and the field starts there instead.
        auto *l = new QLabel(text, this);
        l->setGeometry(x, 64, std::max(width, l->sizeHint().width()), 24);
        return l->geometry().right() + 2;
    };
    const int activeX = std::max(124, label(QStringLiteral("Активная версия:"), 12, 110));
    m_activeField = ReadOnlyField(this, kActiveId, QRect(activeX, 64, 60, 24));
    // The label follows the active version field, so a shift there carries on here. The width is
    // taken from the fixed right edge at 450: a start at 250 gives 200, a start at 268 gives 182.
    const int authorX = std::max(250, label(QStringLiteral("Автор:"), activeX + 76, 48));
    m_author = ReadOnlyField(this, kAuthorId, QRect(authorX, 64, 450 - authorX, 24));
    const int dateX = std::max(510, label(QStringLiteral("Дата:"), 466, 42));
    m_date = ReadOnlyField(this, kDateId, QRect(dateX, 64, 746 - dateX, 24));

    m_list = new CVersionTreeCtrl(this);
    m_list->setGeometry(12, 100, 736, 280);
    SetControlId(m_list, kListId);
    m_list->setObjectName(QString::number(kListId));

    // The leading :: in the calls below is needed. Inside the class, plain Button means the member
    // that looks up an existing button, and it hides the helper that creates one.
    constexpr int kRow = 392;
    ::Button(this, QStringLiteral("Просмотреть"), kViewId, QRect(12, kRow, 112, 26));
    ::Button(this, QStringLiteral("Сделать активной"), kMakeActiveId, QRect(130, kRow, 130, 26));
    ::Button(this, QStringLiteral("Удалить все версии"), kDeleteAllId, QRect(266, kRow, 140, 26));
    ::Button(this, QStringLiteral("Удалить"), kDeleteId, QRect(412, kRow, 100, 26));
    ::Button(this, QStringLiteral("Сохранить как..."), kSaveAsId, QRect(518, kRow, 120, 26));
    ::Button(this, QStringLiteral("Сравнить с ..."), kCompareId, QRect(12, kRow + 36, 160, 26));
    QPushButton *close = ::Button(this, QStringLiteral("Закрыть"), kCloseId, QRect(548, kRow + 36, 96, 26));
    ::Button(this, QStringLiteral("Помощь"), kHelpButtonId, QRect(652, kRow + 36, 96, 26));
    close->setDefault(true);

    // These five commands differ only in their id, which the lambda captures by value, so each
    // button keeps its own. The lookup works because the buttons were created and named above.
    for (const int id : {int(kViewId), int(kMakeActiveId), int(kDeleteAllId), int(kDeleteId), int(kSaveAsId)})
        connect(Button(id), &QPushButton::clicked, this, [this, id] { Send(id); });
    connect(Button(kCompareId), &QPushButton::clicked, this, &VersionsDialog::OnCompare);
    connect(close, &QPushButton::clicked, this, &VersionsDialog::accept);
    connect(m_list, &CVersionTreeCtrl::SelectionChanged, this, &VersionsDialog::OnSelectionChanged);
}

VersionsDialog::~VersionsDialog() = default;

// Gives null for an id that no button was created with. The callers in this class use the result
// unchecked, so they must pass ids from the constructor.
QPushButton *VersionsDialog::Button(int id) const
{
    return findChild<QPushButton *>(QString::number(id));
}

QWidget *VersionsDialog::GetEmbeddedList() const
{
    return m_list;
}

void VersionsDialog::OnInitDialog()
{
    WaitCursor wait;
    VHelpDialog::OnInitDialog();
    AllowResize(true, true);
    AddAnchor(kSeparatorId, ANCHOR_STRETCH, ANCHOR_FIXED);
    AddAnchor(kListId, ANCHOR_STRETCH, ANCHOR_STRETCH);
    // The list takes up the extra room in both directions, while the buttons keep their horizontal
    // place and follow the lower edge.
    for (const int id : {int(kViewId), int(kMakeActiveId), int(kDeleteAllId), int(kDeleteId), int(kSaveAsId),
                         int(kCompareId), int(kCloseId), int(kHelpButtonId)})
        AddAnchor(id, ANCHOR_FIXED, ANCHOR_MOVE);
    // The tree gets its main window, document, flags and images here, before Setup is called
    // below.
    m_list->Initialize(m_mainWindow);
    m_list->SetDocument(m_hDoc, m_active);
    m_list->SetFlags(0x20);
    m_list->InitImages();
    LoadPlacement();
    // A connection lost since the last request (the server restarted) is
    // restored here and the versions read again: the dialog never stands
    // empty. When even that fails, the reconnection has said why and the
    // dialog goes.
    if (!CClientApp::CallReconnecting([this] { m_setUp = m_list->Setup(); })) {
        m_setUp = false;
        // Queued, so the reject runs from the event loop after this function has returned, and not
        // in the middle of the initialization.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    if (!m_setUp)
        return;
    FillHeader(m_active);
    if (VersionTreeInfoItem *item = m_list->GetDocumentItem()) {
        const VDocumentRecord &record = item->m_record;
        // Kept for the life of the dialog: OnSelectionChanged and OnCompare both decide by it
        // whether a comparison is possible.
        m_extension = record.GetExtension();
        const VDocumentIconInfo info = DocumentIconInfo(record);
        m_icon->setPixmap(GetDocumentIcon(&info, QString()).pixmap(32, 32));
        SetTextFromStart(m_name, record.GetName());
    }
    Button(kCompareId)->setEnabled(VVersionDiff::IsComparableFile(m_extension));
    // Set before the first call so that it starts from a known count. An empty selection then
    // differs from 1 and turns the comparison button off, and a single row is handled whatever the
    // count was.
    m_lastCount = 1;
    OnSelectionChanged();
    // The keys of the list (Delete, the keypad, F5) work from the start.
    m_list->setFocus(Qt::OtherFocusReason);
    BringWindowToFront(this);
}

// Called at set-up and again after each change of the active version. The number is stored before
// the item is looked up, so m_active follows the change even when the tree has no document item
// and the header shows only a placeholder.
void VersionsDialog::FillHeader(int32_t activeVersion)
{
    m_active = activeVersion;
    VersionTreeInfoItem *item = m_list->GetDocumentItem();
    if (!item) {
        m_activeField->setText(QStringLiteral("Текущая версия: ...."));
        return;
    }
    // The fields keep the record read at set-up; only the number follows
    // the changes made here.
    m_activeField->setText(QString::number(activeVersion));
    m_author->setText(item->GetColumnText(240));
    m_date->setText(item->GetColumnText(5));
}

void VersionsDialog::OnSelectionChanged()
{
    if (!VVersionDiff::IsComparableFile(m_extension)) {
        Button(kCompareId)->setEnabled(false);
        return;
    }
    const QList<int> rows = m_list->GetSelectedRows();
    if (rows.size() == 1) {
        const VVersionTreeNode *node = m_list->GetNodeAt(rows.first());
        // Version 1 cannot be deleted when it is selected alone, nor can an item that reports
        // itself undeletable. A row without a node or an item does not turn the button off.
        const bool undeletable = node && node->item
                                 && (node->item->IsUndeletable() || node->item->GetVersionNumber() == 1);
        Button(kDeleteId)->setEnabled(!undeletable);
    } else {
        Button(kDeleteId)->setEnabled(!rows.isEmpty());
    }
    // An unchanged count needs no new caption or state, except that a single row is refreshed each
    // time. Going from one row to two changes the caption and stores 2; another pair of rows then
    // leaves the button alone. With no rows or more than two, the button goes grey and keeps its
    // last caption.
    if (rows.size() != m_lastCount || rows.size() == 1) {
        QPushButton *compare = Button(kCompareId);
        if (rows.size() == 1) {
            compare->setEnabled(true);
            compare->setText(QStringLiteral("Сравнить с ..."));
        } else if (rows.size() == 2) {
            compare->setEnabled(true);
            compare->setText(QStringLiteral("Сравнить две версии"));
        } else {
            compare->setEnabled(false);
        }
        m_lastCount = int(rows.size());
    }
}

// Only passes the command on: the work on the selected versions is left to the tree. The view
// command carries a null record here, and an id without a case does nothing.
void VersionsDialog::Send(int id)
{
    const VMessageTargetRef list(m_list);
    switch (id) {
    case kViewId: SendTyped<&RWM_VIEW_VERSION>(list, nullptr); break;
    case kMakeActiveId: SendTyped<&RWM_SET_ACTIVE_VERSION>(list); break;
    case kDeleteAllId: SendTyped<&RWM_REMOVE_ALL_VERSIONS>(list); break;
    case kDeleteId: SendTyped<&RWM_DELETE_VERSION>(list); break;
    case kSaveAsId: SendTyped<&RWM_VERSION_SAVE_AS>(list); break;
    default: break;
    }
}

void VersionsDialog::OnCompare()
{
    // Tested again although the button is disabled for such types, because this method is public
    // and can be called without the button.
    if (!VVersionDiff::IsComparableFile(m_extension)) {
        AskUser(LoadResString(VVersionDiff::kNotComparableId), QString(), VMB::Ok | VMB::IconAsterisk);
        return;
    }
    const QList<int> rows = m_list->GetSelectedRows();
    if (rows.size() == 1) {
        // Stays -1 when the picker is cancelled or closed with no row selected, so the test after
        // exec() needs both the accepted result and a real number.
        int32_t chosen = -1;
        // The version selected here is passed as the marked one, which the picker refuses. With
        // version 3 selected, the user can pair it with 2 but not with 3 again.
        VDlgSelectVersion choice(this, m_mainWindow, &m_hDoc, m_active, &chosen,
                                 QStringLiteral("Выберите версию для сравнения"),
                                 m_list->GetVersionNumberAt(rows.first()));
        if (choice.exec() == QDialog::Accepted && chosen != -1)
            SendTyped<&RWM_COMPARE_VERSIONS>(VMessageTargetRef(m_list), chosen);
    } else if (rows.size() == 2) {
        // No version number is named for a pair: -1 tells the tree that the two selected rows are
        // meant. Any other number of rows sends nothing.
        SendTyped<&RWM_COMPARE_VERSIONS>(VMessageTargetRef(m_list), -1);
    }
}

VLResult VersionsDialog::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto message = ReadMessage<&RWM_MUST_UPDATE_VERSION_DIALOG>(id, wParam, lParam)) {
        // The message carries the number of the new active version. FillHeader also stores it in
        // m_active, so later views and comparisons use the new number.
        FillHeader(message->lParam);
        if (m_resultFlags)
            *m_resultFlags |= kActiveChanged;
        return 0;
    }
    if (const auto message = ReadMessage<&RWM_VIEW_VERSION>(id, wParam, lParam)) {
        if (!message->lParam)
            return 0;
        // A copy of the record, so the steps below do not depend on the sender's object once the
        // dialog is being closed.
        VDocumentRecord record = *message->lParam;
        const bool active = record.GetVersion() == m_active;
        // The active version shows in the preview pane of the main window.
        if (active && VDocOperationWindows::Instance().HasPreviewPane())
            accept();
        // accept() does not leave this function. The document is still opened after the dialog has
        // been told to close.
        VDocManipulator operation;
        operation.OpenDocument(record, VDocManipulator::ModeView, active ? 1 : 0, 0);
        return 0;
    }
    return 0;
}

// --- dialog 456 ---------------------------------------------------------------------------

VDlgSelectVersion::VDlgSelectVersion(QWidget *parent, QWidget *mainWindow, const int32_t *hDoc,
                                     int32_t activeVersion, int32_t *result, const QString &caption,
                                     int32_t markedVersion)
    : VHelpDialog(parent, kTemplateId)
    , m_mainWindow(mainWindow)
    , m_hDoc(hDoc ? *hDoc : 0)
    , m_active(activeVersion)
    , m_result(result)
    , m_marked(markedVersion)
{
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Выбор версии документа") : caption);
    SetSizingBorder(false);
    resize(620, 380);
    m_icon = new QLabel(this);
    m_icon->setGeometry(12, 12, 32, 32);
    SetControlId(m_icon, kIconId);
    m_name = ReadOnlyField(this, kNameId, QRect(56, 16, 552, 24));
    m_list = new CVersionTreeCtrl(this);
    m_list->setGeometry(12, 54, 596, 270);
    SetControlId(m_list, kListId);
    m_list->setObjectName(QString::number(kListId));
    QPushButton *ok = ::Button(this, QStringLiteral("Ok"), kOkId, QRect(300, 338, 96, 26));
    QPushButton *cancel = ::Button(this, QStringLiteral("Отмена"), kCancelId, QRect(406, 338, 96, 26));
    ::Button(this, QStringLiteral("Помощь"), kHelpButtonId, QRect(512, 338, 96, 26));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &VDlgSelectVersion::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgSelectVersion::reject);
}

VDlgSelectVersion::~VDlgSelectVersion() = default;

QWidget *VDlgSelectVersion::GetEmbeddedList() const
{
    return m_list;
}

// Loads the tree first and then asks the server for the document record, which is used only for
// the icon and the name. If that request fails, the user is told and the picker stays open without
// them.
void VDlgSelectVersion::OnInitDialog()
{
    WaitCursor wait;
    VHelpDialog::OnInitDialog();
    m_list->Initialize(m_mainWindow);
    m_list->SetDocument(m_hDoc, m_active);
    m_list->SetFlags(0x20);
    // Set before Setup along with the other settings; ValidateAndSave later refuses the item that
    // carries this mark.
    m_list->SetMarkedVersion(m_marked);
    m_list->InitImages();
    m_list->Setup();
    m_list->setFocus(Qt::OtherFocusReason);
    VServerSession *session = VClientContext::CurrentSession();
    VDocumentRecord record;
    VRequestStatus status;
    if (!session || !session->GetDocumentInfo(m_hDoc, 0, record, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok);
        return;
    }
    const VDocumentIconInfo info = DocumentIconInfo(record);
    m_icon->setPixmap(GetDocumentIcon(&info, QString()).pixmap(32, 32));
    SetTextFromStart(m_name, record.GetName());
}

// Writes the chosen version number to the caller. The result is reset to -1 first, so a refused
// choice cannot leave an older number behind. No selected row counts as valid and keeps -1, which
// OnCompare takes as nothing chosen; a row without an item is refused without a message.
bool VDlgSelectVersion::ValidateAndSave()
{
    if (m_result)
        *m_result = -1;
    const int row = m_list->GetSelectedIndex();
    if (row < 0)
        return true;
    const VVersionTreeNode *node = m_list->GetNodeAt(row);
    if (!node || !node->item)
        return false;
    // Comparing a version with itself is refused with a message. The result stays -1, and the
    // false return lets the user choose another row.
    if (node->item->IsMarked()) {
        AskUser(QStringLiteral("Нельзя сравнивать две одинаковые версии."), QString(), VMB::Ok | VMB::IconAsterisk);
        return false;
    }
    if (m_result)
        *m_result = node->item->GetVersionNumber();
    return true;
}

// Answers every message with 0 and acts on none, so this dialog serves for choosing only. Its
// active version stays the one given to the constructor.
VLResult VDlgSelectVersion::HandleWindowMessage(VMessageId, VWParam, VLParam)
{
    return 0;
}

// Runs the dialog modally and returns its flags: 2 if the active version was changed, otherwise 0.
// The flags are declared before the dialog because it writes through the pointer while it runs.
// The result of exec() is not used, since a change already made counts however the dialog was
// closed.
int32_t ShowVersionsDialog(QWidget *parent, int32_t hDoc, int32_t activeVersion)
{
    int32_t flags = 0;
    VersionsDialog dialog(parent, parent ? parent->window() : nullptr, &hDoc, activeVersion, &flags);
    dialog.exec();
    return flags;
}
