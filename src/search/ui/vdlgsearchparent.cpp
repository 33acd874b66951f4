/*
 * Runs the document search dialog, either as a free-standing window or as a modal picker that
 * hands one record back. Build makes the pages, the buttons and the list; OnSearch has the pages
 * write into m_query, starts m_search with it, copies the hits into m_records and m_fragments and
 * shows them through m_root. OpenSelection and OnSaveResults then work on what that search left
 * behind. The rows read those two arrays through m_root, so the list is cleared before the arrays
 * or the root are replaced.
 */
#include "vdlgsearchparent.h"

#include "searchresultitems.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgsearchpages.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "veventsounds.h"
#include "vfolderrecords.h"
#include "vhooks.h"
#include "vmainframeinterface.h"
#include "vhistorycombobox.h"
#include "vobjectlocation.h"
#include "vsearchresultlist.h"
#include "vserversession.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kBusyAnimation = 132;

// One slot serves every search window. It is built on first use, so a picker can be registered
// even while other static objects are still being set up.
VHookSlot<VSearchFolderPicker> &FolderPickerSlot()
{
    static VHookSlot<VSearchFolderPicker> slot;
    return slot;
}

QString NotFoundText()
{
    return QStringLiteral("Не найдено документов, удовлетворяющих запросу. Расширьте область поиска.");
}

QString SearchCaption()
{
    return QStringLiteral("Поиск");
}

// Without a client context the message is dropped silently, so callers must not count on it having
// arrived.
void SendToMainWindow(const VWindowMessage &message)
{
    if (const VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(message);
}

} // namespace

void SetSearchFolderPicker(VSearchFolderPicker picker)
{
    FolderPickerSlot().Set(std::move(picker));
}

VSearchFolderPicker SearchFolderPicker()
{
    return FolderPickerSlot().Get();
}

VDlgSearchParent::VDlgSearchParent(QWidget *parent, VDocumentRecord *result, int modal, const QString *initialName)
    : VHelpDialog(parent, kTemplateId)
    , m_modal(modal)
    , m_result(result)
{
    // A null pointer means no name was given. An empty string still counts as given, and Build
    // then opens the first page instead of the remembered one. Both members must be set before
    // Build reads them.
    if (initialName) {
        m_initialName = *initialName;
        m_hasInitialName = true;
    }
    Build();
}

// m_modal stays 0 here, which is what makes OpenSelection send the main window to a hit instead of
// closing the dialog with it.
VDlgSearchParent::VDlgSearchParent(VDocumentRecord *result) : VHelpDialog(nullptr, kTemplateId), m_result(result)
{
    Build();
}

VDlgSearchParent::~VDlgSearchParent()
{
    // The rows read the root's arrays: they go before the root.
    if (m_list)
        m_list->Clear();
}

VDlgSearchParent *VDlgSearchParent::OpenSearchWindow()
{
    // A window minimised by going to a hit or saving is not left hidden with
    // its result set open on the server beside a new one: it comes back.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *open = qobject_cast<VDlgSearchParent *>(window);
        // Modal pickers are passed over, and so are windows not made below, which lack the
        // delete-on-close attribute. A minimised window still counts as visible in Qt, while a
        // closed one waiting for deletion does not. A window that is open but not minimised is
        // left alone, so several can stand side by side.
        if (open && !open->m_modal && open->testAttribute(Qt::WA_DeleteOnClose) && open->isVisible()
            && open->isMinimized()) {
            open->showNormal();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto *dialog = new VDlgSearchParent(nullptr);
    // The window deletes itself on closing: callers must not delete the returned pointer, nor use
    // it once the window has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A search window has no parent, so that it stays usable beside the main
    // window; it goes with the main window all the same.
    const VClientContext *context = VClientContext::Instance();
    if (VMainFrameInterface *frame = context ? context->MainWindow() : nullptr; frame && frame->FrameObject())
        connect(frame->FrameObject(), &QObject::destroyed, dialog, &QWidget::close);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void VDlgSearchParent::Build()
{
    setWindowTitle(QStringLiteral("Поиск документов"));
    setWindowIcon(QApplication::windowIcon());
    resize(720, 560);

    m_tabs = new QTabWidget(this);
    SetControlId(m_tabs, Tabs);
    // The order is fixed: the labels below are matched by index, Build casts page 0 to the general
    // page and PrepareClose casts page 5 to the result page. A page put in between must move all
    // three.
    m_pages = {new VDlgSearchGeneral(m_tabs), new VDlgSearchInOut(m_tabs), new VDlgSearchLoan(m_tabs),
               new VDlgSearchFullText(m_tabs), new VDlgSearchFile(m_tabs), new VDlgSearchResult(m_tabs)};
    const QString labels[] = {QStringLiteral("Общее"),          QStringLiteral("Входящий/Исходящий"),
                              QStringLiteral("Заем"),           QStringLiteral("Полнотекстовый"),
                              QStringLiteral("Файл"),           QStringLiteral("Результат")};
    for (int index = 0; index < m_pages.size(); ++index) {
        m_tabs->addTab(m_pages[index], labels[index]);
        connect(m_pages[index], &VSearchPage::EnablePagesRequested, this, &VDlgSearchParent::EnablePages);
    }

    m_searchButton = new QPushButton(QStringLiteral("Поиск"), this);
    SetControlId(m_searchButton, SearchButton);
    m_searchButton->setDefault(true);
    m_clearButton = new QPushButton(QStringLiteral("Очистить"), this);
    SetControlId(m_clearButton, ClearButton);
    m_clearButton->setAutoDefault(false);
    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    SetControlId(m_saveButton, SaveButton);
    m_saveButton->setAutoDefault(false);
    m_saveButton->setEnabled(false);
    if (!SearchFolderPicker())
        m_saveButton->setToolTip(QStringLiteral("Выбор папки для сохранения ещё не подключён"));
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, kHelpButtonId);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kTemplateId, QStringLiteral("Поиск документов")); });

    m_list = new VSearchResultList(this);
    SetControlId(m_list, ResultList);
    // One result at a time: opening acts on the selected row.
    m_list->ModifyStyle(0, RCS_VGRID | RCS_SINGLESEL);
    m_list->SetViewName(QStringLiteral("VDlgSearchParent"));
    m_status = new QLineEdit(this);
    m_status->setReadOnly(true);
    SetControlId(m_status, StatusLine);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {m_searchButton, m_clearButton, m_saveButton, help})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(m_tabs, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    connect(m_searchButton, &QPushButton::clicked, this, &VDlgSearchParent::OnSearch);
    connect(m_clearButton, &QPushButton::clicked, this, &VDlgSearchParent::OnClear);
    connect(m_saveButton, &QPushButton::clicked, this, &VDlgSearchParent::OnSaveResults);
    connect(m_list, &VSearchResultList::RowActivated, this, &VDlgSearchParent::OpenSelection);

    const VClientSettings *settings = VClientSettings::Instance();
    if (m_hasInitialName) {
        auto *general = static_cast<VDlgSearchGeneral *>(m_pages[0]);
        general->NameField()->AddToHistory(m_initialName);
        general->NameField()->setEditText(m_initialName);
        m_tabs->setCurrentIndex(0);
    } else {
        const int tab = settings ? settings->m_SearchActiveTab : 0;
        // The remembered index may not fit the pages. With six pages, 5 is taken as it is, while 6
        // or -1 falls back to the first page.
        m_tabs->setCurrentIndex(tab >= 0 && tab < m_pages.size() ? tab : 0);
    }
    // Connected only after the starting page is chosen, so that opening with a given name does not
    // overwrite the remembered page with 0.
    connect(m_tabs, &QTabWidget::currentChanged, this, &VDlgSearchParent::OnTabChanged);

    m_root = std::make_unique<SearchDocsWithContentsRoot>();
    m_root->SetResults(&m_records, &m_fragments);
    ShowRoot();
    m_tabs->currentWidget()->setFocus();
}

void VDlgSearchParent::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    LoadPlacement();
}

QWidget *VDlgSearchParent::GetEmbeddedList() const
{
    return m_list;
}

void VDlgSearchParent::PrepareClose()
{
    // The typed maximum is kept only on the first pass, since closing can come through here more
    // than once.
    if (!IsClosingDone() && m_pages.size() > 5)
        static_cast<VDlgSearchResult *>(m_pages[5])->KeepMaximum();
    if (m_list)
        m_list->Clear();
    VHelpDialog::PrepareClose();
}

QString VDlgSearchParent::StatusText() const
{
    return m_status->text();
}

void VDlgSearchParent::OnTabChanged(int index)
{
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->m_SearchActiveTab = index;
}

void VDlgSearchParent::EnablePages(bool enable)
{
    // The full-text and result pages override EnableControls to do nothing, so the loop can run
    // over all pages and those two remain usable.
    for (VSearchPage *page : std::as_const(m_pages))
        page->EnableControls(enable);
}

void VDlgSearchParent::ShowRoot()
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Three lines of text per hit are used when no settings are loaded.
    m_list->SetNoteLines(settings ? settings->m_SearchMaxTextFragmentLines : 3);
    m_list->ShowRoot(m_root.get());
}

void VDlgSearchParent::OnSearch()
{
    // Enter on a found document opens it rather than searching again.
    if (focusWidget() == m_list) {
        OpenSelection();
        return;
    }
    VRequestStatus status;
    // The previous search's result set is closed before a new one is started. A failure is
    // reported but does not stop the new search.
    if (!m_search.EndOpen(status))
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
    m_list->Clear();
    // Only found documents can be saved: a refused or fruitless search leaves
    // the button off.
    m_saveButton->setEnabled(false);

    // m_query is not emptied between searches. Each page overwrites its own fields, and OnClear is
    // what starts a fresh query.
    for (VSearchPage *page : std::as_const(m_pages))
        page->SaveData(m_query);
    if (m_query.IsEmpty()) {
        AskUser(VSearchQuery::EmptyQueryText(), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    {
        // The block ends the busy indicator before the count is looked at, so it is gone when the
        // message about nothing found appears.
        VBusyIndicator busy(VSearchQuery::SearchingText(), true, kBusyAnimation);
        status.Clear();
        if (!m_search.Start(m_query, status)) {
            AskUser(status.GetText(), SearchCaption(), VMB::Ok | VMB::IconHand);
            return;
        }
    }
    if (m_search.Count() == 0) {
        AskUser(NotFoundText(), SearchCaption(), VMB::Ok | VMB::IconHand);
        return;
    }
    const QString found = QStringLiteral("Найдено документов: %1.").arg(m_search.Count());
    m_status->setText(found);
    // Emptied before fetching, so a failed fetch leaves no records of the earlier search behind.
    // The list was cleared above, so no row reads them any more.
    m_records.clear();
    m_fragments.clear();
    {
        VBusyIndicator busy(found + QStringLiteral(" Получение результатов поиска. Подождите..."), true,
                            kBusyAnimation);
        if (!m_search.FetchAll(status)) {
            AskUser(status.GetText(), SearchCaption(), VMB::Ok | VMB::IconHand);
            return;
        }
    }
    if (m_search.Records().isEmpty())
        AskUser(NotFoundText(), SearchCaption(), VMB::Ok | VMB::IconHand);
    // The hits are copied into members because the root is given the addresses of these two
    // arrays. They must live as long as the root and change only while the list shows no rows.
    m_records = m_search.Records();
    m_fragments = m_search.Fragments();
    m_root = std::make_unique<SearchDocsWithContentsRoot>();
    m_root->SetResults(&m_records, &m_fragments);
    m_list->setFocus();
    ShowRoot();
    // With the list focused and row 0 selected, the next Enter opens the first hit through the
    // check at the top of this method.
    if (m_list->GetItemCount() > 0) {
        m_list->SelectItems(0, 0, 0);
        m_list->SetFocusedItem(0);
    }
    // The picker is asked for again after each search, so one registered after the window was
    // built still enables the button.
    m_saveButton->setEnabled(m_list->GetItemCount() > 0 && bool(SearchFolderPicker()));
    PlayEventSound(2);
}

void VDlgSearchParent::OnClear()
{
    // The query is replaced as well as the pages, and EnablePages then undoes the disabling that a
    // full-text entry may have caused. The result page has no Reset of its own, so its numbers
    // stay, as do the hits in the list.
    m_query = VSearchQuery();
    for (VSearchPage *page : std::as_const(m_pages))
        page->Reset();
    EnablePages(true);
}

void VDlgSearchParent::OpenSelection()
{
    if (!m_modal)
        showMinimized();
    InfoItem *item = m_list->SelectedItem();
    VDocumentRecord *record = item ? item->GetDocumentRecord() : nullptr;
    if (!record)
        return;
    if (m_modal) {
        // The record is copied out before PrepareClose, which clears the list it was reached
        // through.
        if (m_result)
            *m_result = *record;
        PrepareClose();
        done(QDialog::Accepted);
        return;
    }
    // A card without a file has nothing to show in the list but its card.
    if (record->GetVersion() == 0) {
        VDocumentRecord card = *record;
        VDocManipulator operation;
        operation.ShowCard(card, 2);
        return;
    }
    // The message carries the address of this local, which is valid only until the method returns.
    const VObjectLocation location(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven,
                                   record->GetHFolder(), record->GetHDoc());
    SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
}

void VDlgSearchParent::accept()
{
    // Confirmed while an external command runs: the dialog ends.
    if (VClientContext::ExternalCommand() && !m_modal) {
        PrepareClose();
        done(QDialog::Accepted);
        return;
    }
    // With no document selected this returns without closing, so a picker cannot end as accepted
    // without a record.
    OpenSelection();
}

void VDlgSearchParent::OnSaveResults()
{
    if (m_list->GetItemCount() == 0)
        return;
    const VSearchFolderPicker picker = SearchFolderPicker();
    // The handle starts at -1 and negative values are refused, so a picker that reports success
    // without setting a folder saves nothing.
    int32_t folder = -1;
    if (!picker || !picker(folder, nullptr) || folder < 0)
        return;
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    VFolderRecord record;
    // The question is asked only when the folder could be read and holds documents. If reading
    // fails, saving is still tried, and SaveTo reports its own error.
    if (session && session->GetFolder(folder, record, status) && record.GetHasDocuments()) {
        const QString question = QStringLiteral("Папка \"%1\" содержит документы. Продолжить?").arg(record.GetName());
        if (AskUser(question, QStringLiteral("Сохранение результатов поиска"), VMB::OkCancel | VMB::IconQuestion)
            != VMB::IdOk)
            return;
    }
    status.Clear();
    if (!m_search.SaveTo(folder, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    status.Clear();
    // Read again after saving to get the parent's handle. The parent is refreshed first, then the
    // main window goes to the folder. If this read fails, both steps are skipped and the window is
    // still minimised.
    if (session && session->GetFolder(folder, record, status)) {
        SendToMainWindow(MakeMessage<&RWM_REFRESH_BY_HANDLE>(1, record.GetHParent()));
        const VObjectLocation location = VObjectLocation::Folder(folder);
        SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
    }
    showMinimized();
}
