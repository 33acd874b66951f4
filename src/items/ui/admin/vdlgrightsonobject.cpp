/*
 * Shows and edits the access rights of one folder or document. The root item holds the rights and
 * the list shows them; the list asks for the root and reports edits through window messages that
 * the dialog answers. With a record from the caller, edits are copied into it on Ok, otherwise
 * they go to the server through the root. The constructor only builds controls; OnInitDialog
 * creates the root, settles whether editing is allowed and then fills the list.
 */
#include "vdlgrightsonobject.h"

#include "vadminimages.h"
#include "vadminlistctrl.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdocumenticons.h"
#include "vdocumentrecord.h"
#include "vgrantedright.h"
#include "vidpair.h"
#include "vrequeststatus.h"
#include "vrightsitems.h"
#include "vserversession.h"
#include "vtypedmessages.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A static inside the function is built on first use, so a chooser can be registered during
// program start whatever the order of initialisation. It is empty until then.
VRightsSubjectChooser &Chooser()
{
    static VRightsSubjectChooser chooser;
    return chooser;
}

// The users and groups of the archive in a plain list, with the preset.
bool PlainSubjectChooser(QWidget *parent, int32_t &subject, int &preset)
{
    // The two output values are written only after a row was accepted; every return of false
    // leaves them untouched.
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    QList<VUserListEntry> rows;
    QList<VIdPair> pairs;
    VRequestStatus status;
    {
        // The inner block ends the wait cursor's lifetime before the chooser window opens and
        // waits for the user.
        WaitCursor wait;
        if (!session->GetUsersAndGroups(rows, pairs, status)) {
            ShowServerError(QString(), status);
            return false;
        }
    }
    // Groups come before users, and names decide only within the same kind: a group "Б" stands
    // above a user "А".
    std::sort(rows.begin(), rows.end(), [](const VUserListEntry &a, const VUserListEntry &b) {
        if (a.IsGroup() != b.IsGroup())
            return a.IsGroup();
        return a.GetDisplayName().localeAwareCompare(b.GetDisplayName()) < 0;
    });
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("VRightsSubjectChooser"));
    dialog.setWindowTitle(QStringLiteral("Пользователи и группы"));
    auto *list = new QListWidget(&dialog);
    const QList<QIcon> &images = AdminListImages();
    for (const VUserListEntry &row : std::as_const(rows)) {
        // Picture 1 is for groups and 0 for users; value() gives an empty icon instead of failing
        // when the list is shorter. The id travels with the row, so the choice does not depend on
        // row order.
        auto *item = new QListWidgetItem(images.value(row.IsGroup() ? 1 : 0), row.GetDisplayName(), list);
        item->setData(Qt::UserRole, row.GetId());
    }
    auto *presets = new QComboBox(&dialog);
    presets->setObjectName(QStringLiteral("RightsPreset"));
    const std::pair<const char16_t *, int> choices[] = {{u"полные права", 1},
                                                        {u"только просмотр", 2},
                                                        {u"просмотр и редактирование", 3},
                                                        {u"редактирование и управление", 4}};
    for (const auto &[text, value] : choices)
        presets->addItem(QString::fromUtf16(text), value);
    // Index 1 is the entry with value 2, view only, so pressing Ok without touching the box does
    // not hand out full rights. Index and value differ by one here.
    presets->setCurrentIndex(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list, 1);
    auto *presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("Набор прав:"), &dialog));
    presetRow->addWidget(presets, 1);
    layout->addLayout(presetRow);
    layout->addWidget(buttons);
    dialog.resize(360, 420);
    // Ok with no current row counts as a cancel, because there is no id to return.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    subject = list->currentItem()->data(Qt::UserRole).toInt();
    preset = presets->currentData().toInt();
    return true;
}

// Guards the two buttons that change rights on the server at once. Any answer but Yes means no.
bool AskSure()
{
    return AskUser(QStringLiteral("При нажатии этой кнопки произойдут немедленные модификации прав на сервере. "
                                  "Продолжить? "),
                   QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes;
}

} // namespace

// Passing an empty function brings the plain list back, since ChooseRightsSubject tests the stored
// function on each call.
void SetRightsSubjectChooser(VRightsSubjectChooser chooser)
{
    Chooser() = std::move(chooser);
}

// A registered chooser replaces the plain list completely: when it returns false, that is the
// answer and no second window opens.
bool ChooseRightsSubject(QWidget *parent, int32_t &subject, int &preset)
{
    if (Chooser())
        return Chooser()(parent, subject, preset);
    return PlainSubjectChooser(parent, subject, preset);
}

// The numbers are positions in the mark images, given in display order: allow, deny, inherited.
// at() has no fallback, so that list must hold at least three pictures. The parent owns the
// widget.
QWidget *MakeRightsLegend(QWidget *parent)
{
    auto *legend = new QWidget(parent);
    auto *layout = new QHBoxLayout(legend);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<QIcon> &marks = AdminMarkImages();
    const std::pair<int, const char16_t *> entries[] = {{2, u"Разрешить"}, {0, u"Запретить"}, {1, u"Наследуется"}};
    for (const auto &[image, text] : entries) {
        auto *picture = new QLabel(legend);
        picture->setPixmap(marks.at(image).pixmap(16, 16));
        layout->addWidget(picture);
        layout->addWidget(new QLabel(QString::fromUtf16(text), legend));
        layout->addSpacing(8);
    }
    layout->addStretch(1);
    return legend;
}

// m_root stays null until OnInitDialog, which is why the handlers test it. The pointers
// callerRights and callerChanged are kept, not copied, so what they point to must outlive the
// dialog.
VDlgRightsOnObject::VDlgRightsOnObject(const QString &name, bool isDocument, int32_t handle, QWidget *parent,
                                       VAccessRights *callerRights, int *callerChanged, const QString &iconFile,
                                       VFrameTimerClock *clock)
    : VHelpDialog(parent, kTemplateId)
    , m_name(name)
    , m_isDocument(isDocument)
    , m_handle(handle)
    , m_callerRights(callerRights)
    , m_callerChanged(callerChanged)
    , m_iconFile(iconFile)
{
    // Starts from "no change", so a caller need not clear the flag itself. Cancel does not reset
    // it later: after an edit and a Cancel it still reads 1, and the dialog's result has to be
    // checked too.
    if (m_callerChanged)
        *m_callerChanged = 0;
    setObjectName(QStringLiteral("VDlgRightsOnObject"));
    setWindowTitle(QStringLiteral("Права на объект"));
    m_icon = new QLabel(this);
    SetControlId(m_icon, kIconId);
    m_title = new QLineEdit(this);
    m_title->setReadOnly(true);
    SetControlId(m_title, kTitleId);
    m_list = new VAdminListCtrl(this, clock);
    SetControlId(m_list, kListId);
    m_list->SetViewName(QStringLiteral("VDlgRightsOnObject"));

    const auto button = [this](const QString &text, int id) {
        auto *b = new QPushButton(text, this);
        SetControlId(b, id);
        // Push buttons in a QDialog take the Enter key when focused unless this is off; with it
        // off, Enter stays with the default button, Ok.
        b->setAutoDefault(false);
        return b;
    };
    m_add = button(QStringLiteral("Добавить"), kAddId);
    m_remove = button(QStringLiteral("Удалить"), kRemoveId);
    m_likeParent = button(QStringLiteral("Как у родительской папки"), kLikeParentId);
    m_children = button(QStringLiteral("Для всех дочерних объектов"), kChildrenId);
    m_apply = button(QStringLiteral("Применить"), kApplyId);
    QPushButton *ok = button(QStringLiteral("Ok"), 1);
    ok->setDefault(true);
    QPushButton *cancel = button(QStringLiteral("Отмена"), 2);
    QPushButton *help = button(QStringLiteral("Помощь"), kHelpButtonId);

    connect(m_add, &QPushButton::clicked, this, &VDlgRightsOnObject::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &VDlgRightsOnObject::OnRemove);
    connect(m_likeParent, &QPushButton::clicked, this, &VDlgRightsOnObject::OnLikeParent);
    connect(m_children, &QPushButton::clicked, this, &VDlgRightsOnObject::OnChildren);
    connect(m_apply, &QPushButton::clicked, this, &VDlgRightsOnObject::OnApply);
    connect(ok, &QPushButton::clicked, this, &VDlgRightsOnObject::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgRightsOnObject::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kTemplateId, QStringLiteral("Права на объект")); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_title, 1);
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {m_add, m_remove, m_likeParent, m_children})
        side->addWidget(b);
    side->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_list, 1);
    middle->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(MakeRightsLegend(this), 1);
    for (QPushButton *b : {m_apply, ok, cancel, help})
        bottom->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(760, 420);
}

// Members are destroyed before the QWidget base deletes its children. Left to Qt, the list would
// therefore still exist after m_root had gone.
VDlgRightsOnObject::~VDlgRightsOnObject()
{
    // The list goes (saving its columns, dropping its rows) while the root
    // it asks for is still here.
    delete m_list;
    m_list = nullptr;
}

QWidget *VDlgRightsOnObject::GetEmbeddedList() const
{
    return m_list;
}

QString VDlgRightsOnObject::TitleText() const
{
    return m_title->text();
}

// Replaces the standard picture with the one for the document's file type. The standard one must
// be set beforehand, as it is what remains without a session or after a failed request.
void VDlgRightsOnObject::ShowStoredDocumentIcon()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VDocumentRecord document;
    VRequestStatus status;
    if (!session->GetDocument(m_handle, 0, document, status)) {
        // The plain page stays.
        AskUser(status.GetText(), QString(), VMB::Ok);
        return;
    }
    const VDocumentIconInfo info = DocumentIconInfo(document);
    ShowDocumentIcon(2, &info, QString(), m_icon);
}

// The order matters: the root must hold its rights before CanChangeRights is asked, and that
// answer sets the mode given to the list before it is initialised and filled.
void VDlgRightsOnObject::OnInitDialog()
{
    WaitCursor wait;
    VHelpDialog::OnInitDialog();
    AllowResize(true, true);
    m_apply->setEnabled(false);
    const bool local = m_callerRights != nullptr;
    // In local mode the title is the bare name. Otherwise a document named "Отчёт" gives "Права на
    // документ: Отчёт", and the view-only case below adds its suffix to that.
    QString title = local ? m_name
                          : (m_isDocument ? QStringLiteral("Права на документ: %1") : QStringLiteral("Права на папку: %1"))
                                .arg(m_name);
    if (local) {
        m_likeParent->setEnabled(false);
        m_children->setEnabled(false);
    }
    if (m_isDocument)
        m_children->hide();
    // Set first for every object: folders outside local mode keep it, and documents fall back on
    // it.
    m_icon->setPixmap(QApplication::style()
                          ->standardIcon(m_isDocument ? QStyle::SP_FileIcon : QStyle::SP_DirIcon)
                          .pixmap(32, 32));
    if (local) {
        // An object about to be created has no record yet: the caller names
        // the file whose picture it will have.
        ShowDocumentIcon(0, nullptr, m_iconFile, m_icon);
    } else if (m_isDocument) {
        ShowStoredDocumentIcon();
    }

    m_root = std::make_unique<RightsWhileStandindOnFolderOrDocRoot>();
    m_root->Init(m_isDocument, m_name, m_handle, m_handle, Ref());
    // The root works on its own record from here on; accept() copies the result back, so Cancel
    // leaves the caller's rights alone.
    if (local)
        m_root->SetLocalRecord(*m_callerRights);

    int32_t mode = VAdminListCtrl::kModeInDialog;
    const VClientContext *context = VClientContext::Instance();
    const bool userFive = context && context->UserId() == kAdministratorUserId;
    // View only needs all three: rights on the server, a root that refuses changes, and a user
    // other than the administrator account. With no client context the user does not count as
    // administrator. "Применить" is already disabled and HandleWindowMessage keeps it so.
    if (!local && !m_root->CanChangeRights() && !userFive) {
        m_readOnly = true;
        mode |= VAdminListCtrl::kModeReadOnlyRights;
        title += QStringLiteral(" (только просмотр)");
        setWindowTitle(windowTitle() + QStringLiteral(" (только просмотр)"));
        for (QPushButton *b : {m_add, m_remove, m_likeParent, m_children})
            b->setEnabled(false);
    }
    SetTextFromStart(m_title, title);
    m_list->SetMode(mode);
    m_list->Init();
    LoadPlacement();
    Reload();
}

// Tells the list that m_root was selected, which makes it show that item. Used for the first fill
// and again after the server has taken a change.
void VDlgRightsOnObject::Reload()
{
    SendTyped<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(m_list->Ref(), 0, static_cast<InfoItem *>(m_root.get()));
}

// The list's way back to the dialog. One message fetches the root, which is null before
// OnInitDialog; the other reports an edit, which raises the caller's flag in local mode or enables
// "Применить" elsewhere. Zero tells the sender that the message was not handled.
VLResult VDlgRightsOnObject::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
        return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(m_root.get());
    if (ReadMessage<&RWM_ADMIN_IS_DIRTY_NOW>(id, wParam, lParam)) {
        if (m_callerRights) {
            if (m_callerChanged)
                *m_callerChanged = 1;
        } else if (!m_readOnly) {
            m_apply->setEnabled(true);
        }
        return 1;
    }
    return 0;
}

// Subject 0 means nobody was chosen. The root takes the subject first, and a row appears only if
// it agreed, so the list does not show an entry the rights lack.
void VDlgRightsOnObject::OnAdd()
{
    if (m_readOnly || !m_root)
        return;
    int32_t subject = 0;
    int preset = 2;
    if (!ChooseRightsSubject(this, subject, preset) || subject == 0)
        return;
    if (m_root->AddSubject(subject, preset))
        m_list->AddRow(VListRecord(subject));
}

// The list is asked to do the removal; the root is not touched from here.
void VDlgRightsOnObject::OnRemove()
{
    if (m_readOnly)
        return;
    SendTyped<&RWM_ADMIN_REMOVE_USERGROUP_FROM_LIST>(m_list->Ref());
}

// Does nothing in local mode, where there is no server object to save. If the user declines the
// question about their own rights or the save fails, the edits stay and the button remains enabled
// for another try.
void VDlgRightsOnObject::OnApply()
{
    if (m_readOnly || !m_root || m_callerRights)
        return;
    if (!ConfirmOwnRightsKept(*m_root->GetAccessRights()))
        return;
    if (!m_root->SaveRights())
        return;
    // What the list shows now is what the server holds.
    Reload();
    m_apply->setEnabled(false);
}

// The question stands last in the condition, so it is not asked when the action is unavailable
// anyway.
void VDlgRightsOnObject::OnLikeParent()
{
    if (m_readOnly || !m_root || m_callerRights || !AskSure())
        return;
    if (m_root->MakeRightsLikeParent())
        Reload();
}

// The object's own rights are saved first and the children are reached only if that worked. Should
// the second step fail, the first save still stands, and neither the success message nor the
// reload follows.
void VDlgRightsOnObject::OnChildren()
{
    if (m_readOnly || !m_root || m_callerRights || m_isDocument || !AskSure())
        return;
    WaitCursor wait;
    if (!m_root->SaveRights() || !m_root->ApplyRightsToChildren())
        return;
    AskUser(QStringLiteral("Установка данных прав доступа для всех дочерних объектов произведена успешно!"), QString(),
            VMB::Ok);
    m_apply->setEnabled(false);
    Reload();
}

// Ok ends in one of three ways: local mode copies the rights to the caller, changed server rights
// are saved, and unchanged or view-only ones just close the dialog. Declining the question about
// one's own rights keeps the dialog open with nothing copied or sent.
void VDlgRightsOnObject::accept()
{
    if (m_root && m_callerRights) {
        // Local mode: the caller's record takes the edits; nothing is sent.
        if (!ConfirmOwnRightsKept(*m_root->GetAccessRights()))
            return;
        *m_callerRights = *m_root->GetAccessRights();
        VHelpDialog::accept();
        return;
    }
    // Only shown: whatever happened to the rows, nothing is sent.
    if (m_root && m_root->IsChanged() && !m_readOnly) {
        if (!ConfirmOwnRightsKept(*m_root->GetAccessRights()))
            return;
        // A refused save keeps the dialog open with the edits: its box has
        // said why.
        if (!m_root->SaveRights())
            return;
    }
    VHelpDialog::accept();
}
