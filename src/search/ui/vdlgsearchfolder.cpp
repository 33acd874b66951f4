/*
 * Searches for folders by text and returns the handle of the chosen one through the caller's
 * integer. OnSearch reads the limit and the text, runs the request and puts the folders found into
 * a new SearchDocumentsRoot, which the list displays; Choose takes the selected row and closes the
 * dialog. The limit lives in the client settings: it is read at construction and written back by a
 * search and on closing. The list shows rows of a root it is only lent, so it is cleared before
 * that root is replaced or destroyed.
 */
#include "vdlgsearchfolder.h"

#include "searchresultitems.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vfoldersearch.h"
#include "vhistorycombobox.h"
#include "vsearchquery.h"
#include "vsearchresultlist.h"
#include "vwaitcursor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {


} // namespace

DlgSearchFolder::DlgSearchFolder(QWidget *parent, int32_t *result, const QString *initialText)
    : VHelpDialog(parent, kTemplateId)
    , m_result(result)
{
    setWindowTitle(QStringLiteral("Поиск папок"));
    resize(560, 420);
    const VClientSettings *settings = VClientSettings::Instance();
    // A missing or non-positive setting leaves the default of 50.
    if (settings && settings->m_SearchMaxCount > 0)
        m_maximum = uint32_t(settings->m_SearchMaxCount);

    auto *icon = new QLabel(this);
    SetControlId(icon, Icon);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    m_text = new VHistoryComboBox(this);
    m_text->setEditable(true);
    m_text->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(m_text, SearchText);
    // Without a settings file path the field has no stored history, which is why OnSearch asks
    // IsInitialised before saving it.
    if (settings && !settings->m_clientIniPath.isEmpty())
        m_text->InitHistory(settings->m_clientIniPath, QStringLiteral("ListSearchFolderString"), true);
    // This follows InitHistory so that the given text joins the history already loaded.
    if (initialText) {
        m_text->AddToHistory(*initialText);
        m_text->setEditText(*initialText);
    }
    m_searchButton = new QPushButton(QStringLiteral("Искать"), this);
    SetControlId(m_searchButton, SearchButton);
    m_searchButton->setDefault(true);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, kHelpButtonId);
    // Without this the help button would take Enter over from the search button while it has the
    // focus.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kTemplateId, QStringLiteral("Поиск папок")); });
    m_maximumEdit = new QLineEdit(QString::number(m_maximum), this);
    SetControlId(m_maximumEdit, Maximum);

    m_list = new VSearchResultList(this);
    SetControlId(m_list, ResultList);
    m_list->SetViewName(QStringLiteral("DlgSearchFolder"));
    m_totalEdit = new QLineEdit(this);
    m_totalEdit->setReadOnly(true);
    SetControlId(m_totalEdit, FoundTotal);
    m_durationEdit = new QLineEdit(this);
    m_durationEdit->setReadOnly(true);
    SetControlId(m_durationEdit, Duration);
    m_progress = new QLineEdit(this);
    m_progress->setReadOnly(true);
    SetControlId(m_progress, Progress);

    auto *top = new QGridLayout;
    top->addWidget(icon, 0, 0, 2, 1);
    top->addWidget(new QLabel(QStringLiteral("Строка для поиска:"), this), 0, 1);
    top->addWidget(m_text, 1, 1);
    top->addWidget(m_searchButton, 0, 2);
    top->addWidget(help, 1, 2);
    auto *maximum = new QHBoxLayout;
    maximum->addStretch(1);
    maximum->addWidget(new QLabel(QStringLiteral("Отображать не более:"), this));
    maximum->addWidget(m_maximumEdit);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Найдено папок:"), this));
    bottom->addWidget(m_totalEdit);
    bottom->addWidget(new QLabel(QStringLiteral("Продолжительность поиска (сек.):"), this));
    bottom->addWidget(m_durationEdit);
    bottom->addStretch(1);
    bottom->addWidget(m_progress);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(maximum);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    connect(m_searchButton, &QPushButton::clicked, this, &DlgSearchFolder::OnSearch);
    connect(m_list, &VSearchResultList::RowActivated, this, &DlgSearchFolder::Choose);

    m_root = std::make_unique<SearchDocumentsRoot>();
    // An empty root gives the list its folder mode before the first search.
    m_root->SetResults(SearchDocumentsRoot::FolderMode, {});
    m_list->ShowRoot(m_root.get());
    m_text->setFocus();
}

// The members, m_root among them, are destroyed before the child widgets, so the list has to let
// go of the root's rows here.
DlgSearchFolder::~DlgSearchFolder()
{
    if (m_list)
        m_list->Clear();
}

void DlgSearchFolder::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    LoadPlacement();
}

QWidget *DlgSearchFolder::GetEmbeddedList() const
{
    return m_list;
}

void DlgSearchFolder::PrepareClose()
{
    // The maximum is one setting with the document search's: what was typed
    // is kept when the window goes, searched with or not.
    if (m_maximumEdit && !IsClosingDone()) {
        bool ok = false;
        const qulonglong value = m_maximumEdit->text().trimmed().toULongLong(&ok);
        VClientSettings *settings = VClientSettings::Instance();
        if (settings && ok && value >= 1 && value <= uint64_t(kFolderSearchMaximumLimit))
            settings->m_SearchMaxCount = int32_t(value);
    }
    if (m_list)
        m_list->Clear();
    VHelpDialog::PrepareClose();
}

// Blank text, letters and "-5" do not parse as an unsigned number and get the first message; "0"
// parses and gets the range message. m_maximum is written after both checks, so a refusal keeps
// the earlier value.
bool DlgSearchFolder::ReadMaximum()
{
    bool ok = false;
    const qulonglong value = m_maximumEdit->text().trimmed().toULongLong(&ok);
    if (!ok) {
        AskUser(QStringLiteral("Введите целочисленное значение."), QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    if (value < 1 || value > uint64_t(kFolderSearchMaximumLimit)) {
        AskUser(QStringLiteral("Введите целочисленное значение в диапазоне %1 - %2").arg(1).arg(kFolderSearchMaximumLimit),
                QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    m_maximum = uint32_t(value);
    return true;
}

void DlgSearchFolder::OnSearch()
{
    // Enter pressed in the list reaches the default search button; with the list focused it means
    // choosing the selected row, not searching again.
    if (focusWidget() == m_list) {
        Choose();
        return;
    }
    // A refused maximum is reported; the search goes on with the last good one.
    ReadMaximum();
    // The text is cut first, so that the history, the field and the request hold the same string.
    const QString text = m_text->currentText().left(kFolderSearchTextLimit);
    m_text->AddToHistory(text);
    if (m_text->IsInitialised())
        m_text->Save();
    m_text->setEditText(text);
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->m_SearchMaxCount = int32_t(qMin<uint32_t>(m_maximum, INT32_MAX));

    VFolderSearchResult result;
    VRequestStatus status;
    bool done = false;
    {
        // The inner block ends the busy indicator and the wait cursor before a message box can
        // open below.
        VBusyIndicator busy(VSearchQuery::SearchingText(), true, VBusyIndicator::kDefaultAnimation);
        WaitCursor wait;
        done = RunFolderSearch(nullptr, text, m_maximum, result, status);
    }
    // A failed request leaves the earlier rows and totals in place.
    if (!done) {
        AskUser(status.GetText(), QString(), VMB::Ok);
        return;
    }
    m_totalEdit->setText(QString::number(uint32_t(result.total)));
    m_durationEdit->setText(QString::number(result.duration));
    if (result.folders.isEmpty()) {
        AskUser(QStringLiteral("Папок, отвечающих запросу, не обнаружено."), QString(), VMB::Ok);
        m_text->setFocus();
        return;
    }
    // The old root dies in the assignment below, so the list must drop its rows first.
    m_list->Clear();
    m_root = std::make_unique<SearchDocumentsRoot>();
    m_root->SetResults(SearchDocumentsRoot::FolderMode, result.folders);
    // With 3 folders the field reads "1 из 3", then "2 из 3", and is emptied at the last one.
    // repaint draws at once, as the event loop does not run during the filling.
    m_list->ShowRoot(m_root.get(), [this](int index, int count) {
        if (index + 1 < count)
            m_progress->setText(QStringLiteral("%1 из %2").arg(index + 1).arg(count));
        else
            m_progress->clear();
        m_progress->repaint();
    });
    m_list->setFocus();
    // Selecting the first row lets Enter choose it straight away.
    if (m_list->GetItemCount() > 0) {
        m_list->SelectItems(0, 0, 0);
        m_list->SetFocusedItem(0);
    }
}

void DlgSearchFolder::Choose()
{
    // The cast relies on the root being filled in FolderMode. With no row selected the caller's
    // value is left alone, yet the dialog still ends as accepted.
    auto *row = static_cast<SearchFolderListItem *>(m_list->SelectedItem());
    if (row && m_result)
        *m_result = row->Handle();
    // PrepareClose clears the list, so the handle has to be read before it.
    PrepareClose();
    done(QDialog::Accepted);
}

// Accepting the dialog by the standard route also has to store the selected row.
void DlgSearchFolder::accept()
{
    Choose();
}
