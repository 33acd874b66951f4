/*
 * Runs a tabbed dialog whose pages can refuse to be entered, left or applied. QTabWidget switches
 * first and signals afterwards, so OnTabChange asks the old and the new page and switches back on
 * a refusal. m_shownIndex is the page that last accepted being shown and may differ from the tab
 * index; m_switching silences OnTabChange while the code itself moves the tabs. exec must run
 * after the pages are added, as it opens the start page; OK and Apply then go through ApplyAll.
 */
#include "vpropertysheet.h"

#include "vcontrolid.h"
#include "vhelpdialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// --- page ----------------------------------------------------------------------------------

VPropertyPage::VPropertyPage(int templateId, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_templateId(templateId)
    , m_title(title)
{
}

void VPropertyPage::Create()
{
    if (m_created)
        return;
    // Set before OnInitDialog, so a call to Create from inside it returns at once instead of
    // initialising twice.
    m_created = true;
    OnInitDialog();
}

// --- sheet ---------------------------------------------------------------------------------

VPropertySheet::VPropertySheet(const QString &caption, QWidget *parent, int startPage)
    : QDialog(parent)
    , m_activePage(startPage)
    , m_startPage(startPage)
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (const int id : {IdOk, IdCancel, IdApply, IdHelp}) {
        auto *button = new QPushButton(this);
        SetControlId(button, id);
        // A push button in a dialog is auto-default and would take over Enter when focused; with
        // this off, Enter stays with the default button, OK.
        button->setAutoDefault(false);
        row->addWidget(button);
        m_buttons.insert(id, button);
    }
    layout->addLayout(row);
    m_buttons[IdOk]->setDefault(true);
    m_buttons[IdApply]->hide();
    m_buttons[IdHelp]->hide();
    connect(m_buttons[IdOk], &QPushButton::clicked, this, &VPropertySheet::accept);
    connect(m_buttons[IdCancel], &QPushButton::clicked, this, &VPropertySheet::reject);
    // Apply runs the same checks as OK but leaves the sheet open whatever the result.
    connect(m_buttons[IdApply], &QPushButton::clicked, this, [this] {
        NoteActivePage();
        ApplyAll();
    });
    connect(m_buttons[IdHelp], &QPushButton::clicked, this, &VPropertySheet::OnHelp);
    connect(m_tabs, &QTabWidget::currentChanged, this, &VPropertySheet::OnTabChange);
    SetDefaultButtonTexts();
}

VPropertySheet::~VPropertySheet()
{
    // The pages belong to the caller: the ones still on the tabs are taken
    // out before the tabs go (a page already gone has left them by itself).
    for (int i = m_tabs->count() - 1; i >= 0; --i) {
        // Going from the last tab down keeps the indexes still to be visited unchanged.
        QWidget *page = m_tabs->widget(i);
        m_tabs->removeTab(i);
        // removeTab leaves the page a child of the tab widget's inner stack, which would delete
        // it; clearing the parent prevents that.
        page->setParent(nullptr);
    }
}

void VPropertySheet::AddPage(VPropertyPage *page)
{
    page->m_sheet = this;
    // Pages and tabs are filled in the same order, because a tab index is used as an index into
    // m_pages.
    m_pages.append(page);
    // The first tab added becomes current and emits currentChanged; the flag keeps that from
    // creating the page before exec has chosen the start page.
    m_switching = true;
    m_tabs->addTab(page, page->Title());
    m_switching = false;
}

VPropertyPage *VPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

VPropertyPage *VPropertySheet::GetActivePage() const
{
    return GetPage(m_tabs->currentIndex());
}

int VPropertySheet::GetActiveIndex() const
{
    return m_tabs->currentIndex();
}

void VPropertySheet::SetDefaultButtonTexts()
{
    SetButtonText(IdOk, QStringLiteral("ОК"));
    SetButtonText(IdCancel, QStringLiteral("Отмена"));
    SetButtonText(IdApply, QStringLiteral("Применить"));
    SetButtonText(IdHelp, QStringLiteral("Справка"));
}

void VPropertySheet::SetButtonText(int id, const QString &text)
{
    m_buttonTexts.insert(id, text);
    if (QPushButton *button = m_buttons.value(id))
        button->setText(text);
}

void VPropertySheet::EnableButton(int id, bool enable)
{
    if (QPushButton *button = m_buttons.value(id))
        button->setEnabled(enable);
}

QPushButton *VPropertySheet::Button(int id) const
{
    return m_buttons.value(id);
}

void VPropertySheet::ShowApplyButton(bool show)
{
    m_buttons[IdApply]->setVisible(show);
}

void VPropertySheet::SetHasHelp(bool hasHelp)
{
    m_buttons[IdHelp]->setVisible(hasHelp);
}

bool VPropertySheet::SetActivePage(VPropertyPage *page)
{
    // An unknown page gives index -1, which the other overload refuses.
    return SetActivePage(int(m_pages.indexOf(page)));
}

bool VPropertySheet::SetActivePage(int index)
{
    if (!GetPage(index))
        return false;
    if (m_shownIndex == index)
        return true;
    // QTabWidget emits nothing when the index stays the same, so a tab that is current but whose
    // page has not been accepted yet needs the direct call.
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index); // the change runs OnTabChange
    else
        OnTabChange(index);
    // OnTabChange reports a refusal only by leaving m_shownIndex as it was.
    return m_shownIndex == index;
}

void VPropertySheet::OnTabChange(int index)
{
    if (m_switching)
        return;
    VPropertyPage *page = GetPage(index);
    if (!page || index == m_shownIndex)
        return;
    const int previous = m_shownIndex;
    // Moves the tabs back without running the previous page's OnSetActive again.
    auto goBack = [this, previous] {
        m_switching = true;
        m_tabs->setCurrentIndex(previous >= 0 ? previous : 0);
        m_switching = false;
    };
    // The old page is asked first. Going from 0 to 2 while page 0 refuses puts the tabs back on 0,
    // and page 2 is not even created.
    if (VPropertyPage *old = GetPage(previous); old && old->IsCreated() && !old->OnKillActive()) {
        goBack();
        return;
    }
    page->Create();
    if (!page->OnSetActive()) {
        // With no previous page, as at the start of exec, there is nothing to go back to; exec
        // sees m_shownIndex still at -1 and tries page 0.
        if (previous >= 0)
            goBack();
        return;
    }
    m_shownIndex = index;
}

void VPropertySheet::NoteActivePage()
{
    m_activePage = m_tabs->currentIndex();
}

int VPropertySheet::exec()
{
    if (m_pages.isEmpty())
        return QDialog::exec();
    // Forgetting the shown page makes the start page's OnSetActive run on every exec, not just the
    // first.
    m_shownIndex = -1;
    int start = GetPage(m_startPage) ? m_startPage : 0;
    // The tab is moved silently and OnTabChange called by hand, since the start tab may already be
    // current and would then give no signal.
    m_switching = true;
    m_tabs->setCurrentIndex(start);
    m_switching = false;
    OnTabChange(start);
    if (m_shownIndex < 0 && start != 0) {
        m_switching = true;
        m_tabs->setCurrentIndex(0);
        m_switching = false;
        OnTabChange(0);
    }
    NoteActivePage();
    adjustSize();
    return QDialog::exec();
}

bool VPropertySheet::ApplyAll()
{
    // Only the open page is checked here; a page left through a tab change had its OnKillActive at
    // that moment.
    if (VPropertyPage *open = GetActivePage(); open && open->IsCreated() && !open->OnKillActive())
        return false;
    for (VPropertyPage *page : std::as_const(m_pages)) {
        // A page never opened has not run OnInitDialog, so it has nothing to apply.
        if (!page->IsCreated())
            continue;
        // Pages before the refusing one stay applied: if page 1 of 0, 1, 2 refuses, 0 has been
        // applied and 2 is not asked.
        if (!page->OnApply())
            return false;
    }
    return true;
}

void VPropertySheet::EndDialog(int result)
{
    NoteActivePage();
    // done bypasses accept and reject, so no page gets OnKillActive, OnApply or OnCancel.
    done(result);
}

void VPropertySheet::accept()
{
    NoteActivePage();
    if (!ApplyAll()) {
        // A page's check may have switched tabs during ApplyAll, so the index is taken again.
        NoteActivePage();
        return;
    }
    QDialog::accept();
}

// Escape and closing the window also arrive here through QDialog. Pages cannot refuse:
// OnKillActive is not asked.
void VPropertySheet::reject()
{
    NoteActivePage();
    for (VPropertyPage *page : std::as_const(m_pages))
        if (page->IsCreated())
            page->OnCancel();
    QDialog::reject();
}

void VPropertySheet::OnHelp()
{
    NoteActivePage();
    if (VPropertyPage *page = GetActivePage(); page && page->TemplateId() > 0)
        ShowHelpTopic(unsigned(page->TemplateId()), windowTitle());
}

void VPropertySheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        // The sheet's own focus chain, not the application's: the application
        // has no focus widget while a pop-up holds the activation, yet a key
        // that reaches the sheet came from the control the sheet keeps focused.
        ShowHelpOfControlAt(focusWidget(), this);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool VPropertySheet::event(QEvent *event)
{
    // The "?" button, then a click on a control: that control's help text.
    if (event->type() == QEvent::WhatsThis) {
        const auto *help = static_cast<QHelpEvent *>(event);
        ShowHelpOfControlAt(childAt(help->pos()), this);
        return true;
    }
    return QDialog::event(event);
}
