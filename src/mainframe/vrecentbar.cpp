/*
 * Shows the recently used folders and documents in two history lists and takes the user back to
 * them. FolderListed enters a folder; a choice from the list or an arrow button goes through
 * GoToSelectedFolder, which asks the server and then moves the folder tree. Documents are checked
 * with the server and then passed to the main window as a message. m_suppressFolder links the
 * arrow buttons with the FolderListed call that follows, so that stepping through the list does
 * not enter the folder again.
 */
#include "vrecentbar.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vfoldertreectrl.h"
#include "vhistorycombobox.h"
#include "vobjectlocation.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vwaitcursor.h"

#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace {

// The QPointer turns null when the bar is destroyed, so Instance() gives null then. A newer bar
// takes the place of an older one.
QPointer<VRecentBar> &TheBar()
{
    static QPointer<VRecentBar> bar;
    return bar;
}

int32_t DataHandle(const QString &text, bool *ok)
{
    return text.trimmed().toInt(ok);
}

} // namespace

VRecentBar::VRecentBar(QWidget *parent, const QString &iniPath) : QToolBar(parent)
{
    setObjectName(QStringLiteral("RecentBar"));
    TheBar() = this;

    m_folders = new VHistoryComboBox(this);
    SetControlId(m_folders, FolderList);
    m_folders->setMinimumWidth(180);
    m_folders->setToolTip(QStringLiteral("Последние папки"));
    m_previous = new QToolButton(this);
    SetControlId(m_previous, PreviousFolder);
    m_previous->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_previous->setToolTip(QStringLiteral("Предыдущая папка"));
    m_next = new QToolButton(this);
    SetControlId(m_next, NextFolder);
    m_next->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_next->setToolTip(QStringLiteral("Следующая папка"));
    m_documents = new VHistoryComboBox(this);
    SetControlId(m_documents, DocumentList);
    m_documents->setMinimumWidth(220);
    m_documents->setToolTip(QStringLiteral("Последние документы"));
    if (!iniPath.isEmpty()) {
        m_folders->InitHistory(iniPath, QStringLiteral("ListLastUsedFolder"), true);
        m_documents->InitHistory(iniPath, QStringLiteral("ListLastUsedDoc"), true);
    }
    addWidget(m_folders);
    addWidget(m_previous);
    addWidget(m_next);
    addWidget(m_documents);

    // QComboBox emits activated only for a choice by the user, so the setCurrentIndex calls in
    // this class do not start a second jump.
    connect(m_folders, &QComboBox::activated, this, [this] { OnFolderChosen(); });
    connect(m_documents, &QComboBox::activated, this, [this] { OnDocumentChosen(); });
    connect(m_previous, &QToolButton::clicked, this, &VRecentBar::OnPreviousFolder);
    connect(m_next, &QToolButton::clicked, this, &VRecentBar::OnNextFolder);
}

VRecentBar::~VRecentBar() = default;

// The bar's destructor does not call this, so the owner has to do it while the bar exists.
void VRecentBar::SaveLists()
{
    m_folders->Save();
    m_documents->Save();
}

VRecentBar *VRecentBar::Instance()
{
    return TheBar().data();
}

// The flag covers a single listing: it is cleared here whether or not it was set. The handle is
// stored as decimal text, which DataHandle reads back later.
void VRecentBar::FolderListed(const QString &name, int32_t hFolder)
{
    if (!m_suppressFolder) {
        const int index = m_folders->AddItem(name, QString::number(hFolder));
        if (index >= 0)
            m_folders->setCurrentIndex(index);
    }
    m_suppressFolder = false;
}

// On success m_suppressFolder stays as the caller left it, for the listing to come. On failure it
// is cleared, or the next folder opened would be missing from the list.
void VRecentBar::GoToSelectedFolder()
{
    const int index = m_folders->currentIndex();
    if (index < 0)
        return;
    bool ok = false;
    const int32_t hFolder = DataHandle(m_folders->ItemDataText(index), &ok);
    // A folder deleted or closed to the user since it was listed may still
    // have its node in the tree: the server is asked first.
    VServerSession *session = VClientContext::CurrentSession();
    VFolderRecord record;
    VRequestStatus status;
    // The order matters: the server is asked only with a readable handle and a session. Failing
    // any of these conditions, or the jump in the tree, removes the entry.
    const bool reachable = ok && session && session->GetFolderInfo(hFolder, record, status);
    VFolderTreeCtrl *tree = VFolderTreeCtrl::Instance();
    if (reachable && tree && tree->GotoFolder(1, hFolder))
        return;
    // A folder gone or out of reach leaves the list.
    m_suppressFolder = false;
    m_folders->DeleteItem(index);
}

void VRecentBar::OnFolderChosen()
{
    GoToSelectedFolder();
}

void VRecentBar::OnDocumentChosen()
{
    const int index = m_documents->currentIndex();
    if (index < 0)
        return;
    bool ok = false;
    const int32_t hDoc = DataHandle(m_documents->ItemDataText(index), &ok);
    if (!ok)
        return;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VDocumentRecord record;
    VRequestStatus status;
    bool read = false;
    {
        // The inner block ends the wait cursor before AskUser can open its message.
        WaitCursor wait;
        read = session->GetDocumentInfo(hDoc, 0, record, status);
    }
    if (!read) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        m_documents->DeleteItem(index);
        return;
    }
    // The message carries a pointer to this local object, so a receiver must copy what it wants to
    // keep.
    const VObjectLocation location = VObjectLocation::Document(hDoc);
    if (const VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
}

// Previous folders have higher indexes: with three entries it steps from 0 to 1 to 2 and stops
// there, while OnNextFolder counts down to 0.
void VRecentBar::OnPreviousFolder()
{
    const int index = m_folders->currentIndex();
    if (index < 0 || index >= m_folders->count() - 1)
        return;
    m_folders->setCurrentIndex(index + 1);
    // Must be set before the jump, as the listing may arrive while GoToSelectedFolder is still
    // running.
    m_suppressFolder = true;
    GoToSelectedFolder();
}

void VRecentBar::OnNextFolder()
{
    const int index = m_folders->currentIndex();
    // Covers both an empty selection (-1) and the first entry, which has nothing newer before it.
    if (index <= 0)
        return;
    m_folders->setCurrentIndex(index - 1);
    m_suppressFolder = true;
    GoToSelectedFolder();
}
