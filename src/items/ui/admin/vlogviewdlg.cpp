/*
 * Lets the user set filters for a work log and shows the matching entries in an embedded list. A
 * single root item carries the query: the constructor sets it up, and OnGenerate sets it up again
 * from the controls and hands it to the list by message. The list can also ask for that root
 * through HandleWindowMessage. The chosen filters go to the client settings on generating and on
 * closing, and ShowWorkLog starts from them next time. InstallWorkLogViewer connects the dialog to
 * the main frame's command and to ShowWorkLog.
 */
#include "vlogviewdlg.h"

#include "cmainframe.h"
#include "vadminlistctrl.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgrightsonobject.h"
#include "vtypedmessages.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"
#include "vworklog.h"
#include "vworklogitems.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kWorkLogCommand = 32816;

// The function-local static is built on first use, so a chooser can be registered whatever the
// order of static initialisation. Returning a reference lets the setter replace it.
VLogObjectChooser &ObjectChooser()
{
    static VLogObjectChooser chooser;
    return chooser;
}

VLogSubjectChooser &SubjectChooser()
{
    static VLogSubjectChooser chooser;
    return chooser;
}

// A registered chooser has the final word, its refusal included; the list of users and groups is
// asked only when none is registered. That call needs a preset argument, whose result is dropped
// here.
bool ChooseLogSubject(QWidget *parent, int32_t &subject)
{
    if (SubjectChooser())
        return SubjectChooser()(parent, subject);
    int preset = 0;
    return ChooseRightsSubject(parent, subject, preset);
}

// Can be null, so the result is tested before use.
VClientSettings *Settings()
{
    return VClientSettings::Instance();
}

// findData gives -1 for a value the combo does not hold; index 0, the blank entry, is then
// selected. A stored operation missing from LogOperations() therefore shows as no filter.
void SelectData(QComboBox *combo, int32_t value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

void SetLogObjectChooser(VLogObjectChooser chooser)
{
    ObjectChooser() = std::move(chooser);
}

void SetLogSubjectChooser(VLogSubjectChooser chooser)
{
    SubjectChooser() = std::move(chooser);
}

// Builds the controls and prepares the root item but does not ask the list for entries; that waits
// for OnInitDialog or the button.
LogViewDlg::LogViewDlg(const VWorkLogQuery &query, QWidget *parent, VFrameTimerClock *clock)
    : VHelpDialog(parent, kTemplateId)
    , m_object(query.object)
    , m_userId(query.userId)
{
    setObjectName(QStringLiteral("LogViewDlg"));
    setWindowTitle(QStringLiteral("Просмотр протоколов"));
    m_root = std::make_unique<LogItemsRoot>();
    // User id 0 becomes an empty reference, which stands for any user. OnGenerate follows the same
    // rule.
    m_root->Setup(query.object, query.userId ? VURL().MakeUser(query.userId) : VURL(), query.detailLevel, query.period,
                  query.operation);

    m_list = new VAdminListCtrl(this, clock);
    SetControlId(m_list, kListId);
    m_list->SetViewName(QStringLiteral("LogViewDlg"));
    m_objectText = new QLineEdit(this);
    m_objectText->setReadOnly(true);
    SetControlId(m_objectText, kObjectId);
    auto *chooseObject = new QToolButton(this);
    chooseObject->setText(QStringLiteral("..."));
    chooseObject->setToolTip(QStringLiteral("Выбрать папки или документы"));
    SetControlId(chooseObject, kChooseObjectId);
    m_userText = new QLineEdit(this);
    m_userText->setReadOnly(true);
    SetControlId(m_userText, kUserId);
    auto *chooseUser = new QToolButton(this);
    chooseUser->setText(QStringLiteral("..."));
    chooseUser->setToolTip(QStringLiteral("Пользователи"));
    SetControlId(chooseUser, kChooseUserId);
    m_detail = new QComboBox(this);
    SetControlId(m_detail, kDetailId);
    m_period = new QLineEdit(this);
    SetControlId(m_period, kPeriodId);
    m_operation = new QComboBox(this);
    SetControlId(m_operation, kOperationId);
    m_generate = new QPushButton(QStringLiteral("Сформировать"), this);
    SetControlId(m_generate, kGenerateId);
    m_generate->setDefault(true);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, kHelpButtonId);
    help->setAutoDefault(false);

    // The blank entry must stay first and carry 0: SelectData falls back to index 0, and the
    // exclusion handlers below reset to it.
    m_detail->addItem(QStringLiteral(" "), 0);
    for (int32_t level : {1, 2, 3})
        m_detail->addItem(GetLogDetailLevelText(level), level);
    m_operation->addItem(QStringLiteral(" "), 0);
    for (int32_t operation : LogOperations())
        m_operation->addItem(GetLogOperationText(operation), operation);
    // Selected before the handlers are connected, so that opening the dialog does not trigger the
    // mutual exclusion.
    SelectData(m_detail, query.detailLevel);
    SelectData(m_operation, query.operation);
    m_period->setText(QString::number(query.period));

    // A detail level and an operation exclude each other.
    connect(m_detail, &QComboBox::currentIndexChanged, this, [this](int) {
        // The test against 0 stops the two handlers from calling each other endlessly. Choosing
        // level 2 resets the operation to index 0; the operation's handler then reads 0 and leaves
        // the level alone.
        if (m_detail->currentData().toInt() != 0)
            m_operation->setCurrentIndex(0);
    });
    connect(m_operation, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_operation->currentData().toInt() != 0)
            m_detail->setCurrentIndex(0);
    });
    connect(m_generate, &QPushButton::clicked, this, &LogViewDlg::OnGenerate);
    connect(chooseObject, &QToolButton::clicked, this, [this] {
        VURL chosen;
        // A cancelled choice, or no registered chooser, clears the object rather than keeping the
        // previous one.
        if (ObjectChooser() && ObjectChooser()(this, chosen)) {
            m_object = chosen;
            SetTextFromStart(m_objectText, LogObjectDescription(m_object));
        } else {
            m_object = VURL();
            m_objectText->clear();
        }
    });
    connect(chooseUser, &QToolButton::clicked, this, [this] {
        int32_t subject = 0;
        // Cancelling removes the user filter, in the same way as for the object.
        if (!ChooseLogSubject(this, subject)) {
            m_userId = 0;
            m_userText->clear();
            return;
        }
        // A user picked whose name cannot be read leaves the previous one.
        VUserListEntry row;
        if (GetUserGroupInfo(VClientContext::CurrentSession(), subject, row)) {
            m_userId = subject;
            SetTextFromStart(m_userText, row.GetDisplayName());
        }
    });
    connect(help, &QPushButton::clicked, this,
            [] { ShowHelpTopic(kTemplateId, QStringLiteral("Просмотр протоколов")); });

    auto *filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("Объект:"), this), 0, 0);
    filters->addWidget(m_objectText, 0, 1);
    filters->addWidget(chooseObject, 0, 2);
    filters->addWidget(new QLabel(QStringLiteral("Детализация:"), this), 0, 3);
    filters->addWidget(m_detail, 0, 4);
    filters->addWidget(new QLabel(QStringLiteral("Период (дни):"), this), 0, 5);
    filters->addWidget(m_period, 0, 6);
    filters->addWidget(new QLabel(QStringLiteral("Пользователь:"), this), 1, 0);
    filters->addWidget(m_userText, 1, 1);
    filters->addWidget(chooseUser, 1, 2);
    filters->addWidget(new QLabel(QStringLiteral("Операции:"), this), 1, 3);
    filters->addWidget(m_operation, 1, 4, 1, 3);
    filters->setColumnStretch(1, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_generate);
    buttons->addWidget(help);
    auto *top = new QHBoxLayout;
    top->addLayout(filters, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    resize(900, 520);
}

LogViewDlg::~LogViewDlg()
{
    // The list has been given a raw pointer to the root item. Members are destroyed before QWidget
    // deletes its children, so without this the root would go first and the list would outlive it.
    delete m_list;
    m_list = nullptr;
}

QWidget *LogViewDlg::GetEmbeddedList() const
{
    return m_list;
}

// Fills in the texts that the constructor left empty, then starts the list. The mode is set before
// Init, and the root is handed over only after both.
void LogViewDlg::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    AllowResize(true, true);
    LoadPlacement();
    SetTextFromStart(m_objectText, LogObjectDescription(m_object));
    if (m_userId != 0) {
        QString name;
        GetUserGroupName(VClientContext::CurrentSession(), m_userId, name);
        SetTextFromStart(m_userText, name);
    }
    m_list->SetMode(VAdminListCtrl::kModeInDialog);
    m_list->Init();
    // A query that names a user or an object is shown at once. With neither, as when the menu
    // command asks for the whole archive, the list waits until the user presses the button.
    if (m_userId != 0 || !m_object.GetText().isEmpty())
        PostMessageTo(m_list->Ref(),
                      MakeMessage<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(0, static_cast<InfoItem *>(m_root.get())));
}

// Keeps the filters for the next ShowWorkLog. The period is trimmed, so " 30 " is stored as 30,
// and text that is no number is stored as 0. Without a settings instance nothing is kept.
void LogViewDlg::Remember()
{
    if (VClientSettings *settings = Settings()) {
        settings->m_LogDetailLevel = m_detail->currentData().toInt();
        settings->m_LogOperation = m_operation->currentData().toInt();
        settings->m_LogPeriod = m_period->text().trimmed().toInt();
    }
}

// Reuses the same root item with new settings, so the pointer the list already has stays valid.
// The object and user come from the members set by the choosers, not from the text fields, which
// only display them.
void LogViewDlg::OnGenerate()
{
    const int32_t level = m_detail->currentIndex() >= 0 ? m_detail->currentData().toInt() : 0;
    const int32_t operation = m_operation->currentIndex() >= 0 ? m_operation->currentData().toInt() : 0;
    Remember();
    // A period that is not a number counts as 0.
    m_root->Setup(m_object, m_userId ? VURL().MakeUser(m_userId) : VURL(), level, m_period->text().trimmed().toInt(),
                  operation);
    PostMessageTo(m_list->Ref(),
                  MakeMessage<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(0, static_cast<InfoItem *>(m_root.get())));
}

void LogViewDlg::PrepareClose()
{
    // The controls are read before the base class continues closing, and not again once closing is
    // done.
    if (!IsClosingDone())
        Remember();
    VHelpDialog::PrepareClose();
}

// Answers the list's two questions: which item is the base (the root), and the notice that an item
// is being filled (1). Any other message gets 0.
VLResult LogViewDlg::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
        return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(m_root.get());
    if (ReadMessage<&RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED>(id, wParam, lParam))
        return 1;
    return 0;
}

void InstallWorkLogViewer(bool install)
{
    // With no viewer registered, ShowWorkLog does nothing; the menu command is taken back along
    // with it.
    if (!install) {
        SetWorkLogViewer(nullptr);
        CMainFrame::SetCommandHandler(kWorkLogCommand, nullptr);
        return;
    }
    // "Администратор" → "Протоколы работы...": the folder tree gives the log
    // of its folder and the document list that of its document; elsewhere it
    // is the log of the whole archive.
    CMainFrame::SetCommandHandler(
        kWorkLogCommand, [] { ShowWorkLog(VURL(), 0, CMainFrame::Instance()); }, VCommandTurn::AfterThePanes);
    // The dialog lives on the stack and runs modally, so ShowWorkLog returns only after it closes.
    // A null parent is replaced by the active window.
    SetWorkLogViewer([](const VWorkLogQuery &query, QWidget *parent) {
        LogViewDlg dialog(query, parent ? parent : QApplication::activeWindow());
        dialog.exec();
    });
}
