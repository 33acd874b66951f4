/*
 * Implements the template choice and the server information page. For the choice, Create checks
 * that the server has a template folder with something in it, OnInitDialog fills the tree
 * recursively through FillLevel, and the user's choice is written straight into the caller's
 * variables. Name and extension are written as the selection moves, the handle only on a double
 * click or in OnApply, so the three belong together only after the sheet was accepted. The server
 * page reads everything in Refresh, keeps it as text in its members and shows it through
 * ShowTexts.
 */
#include "vtemplatepages.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientsettings.h"
#include "vdocumenticons.h"
#include "vserverqueries.h"
#include "vserversession.h"
#include "vsheethelpers.h"
#include "vclientcontext.h"
#include "vuserrecords.h"
#include "vwaitcursor.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

using namespace VSheetHelpers;

namespace {

// Document items hold their handle under this role and their extension under the next one. Folder
// items hold neither, so a valid value here is what tells a document from a folder.
constexpr int kRecordRole = Qt::UserRole + 1;

const QString &NoTemplatesText()
{
    static const QString text = QStringLiteral("Отсутствуют шаблоны документов. Обратитесь к Администратору.");
    return text;
}

} // namespace

// --- template choice ---------------------------------------------------------------------

std::unique_ptr<DlgTemplateSelect> DlgTemplateSelect::Create(QString *name, QString *extension, int32_t *handle,
                                                             QString &error)
{
    // Each step needs the one before: the session gives the server record, that names the template
    // folder, and the folder's counts tell whether there is anything to offer. The first failure
    // puts its reason in error and ends the chain.
    VServerSession *session = VClientContext::CurrentSession();
    if (!session) {
        error = QStringLiteral("Нет соединения с сервером.");
        return nullptr;
    }
    VServerInfoRecord info;
    VRequestStatus status;
    if (!session->GetServerInfo(info, status)) {
        error = status.GetText();
        return nullptr;
    }
    VFolderRecord folder;
    if (!session->GetFolderInfo(info.GetHTemplatesFolder(), folder, status)) {
        error = status.GetText();
        return nullptr;
    }
    // Only the counts are looked at; nothing is listed yet. FillLevel may still find the root
    // empty and end the sheet.
    if (folder.GetSubFolderCount() == 0 && folder.GetDocumentCount() == 0) {
        error = NoTemplatesText();
        return nullptr;
    }
    // Plain new, because make_unique cannot reach the private constructor.
    return std::unique_ptr<DlgTemplateSelect>(new DlgTemplateSelect(name, extension, handle, folder));
}

DlgTemplateSelect::DlgTemplateSelect(QString *name, QString *extension, int32_t *handle, const VFolderRecord &folder)
    : VPropertyPage(kTemplateId, QStringLiteral("Выбор шаблона"))
    , m_name(name)
    , m_extension(extension)
    , m_handle(handle)
    , m_folder(folder)
{
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        bool ok = false;
        // A setting that is not a number leaves the previous template at -1.
        const int32_t previous = settings->m_PrevDocTemplate.trimmed().toInt(&ok);
        if (ok)
            m_previousTemplate = previous;
    }
    m_tree = Place(new QTreeWidget(this), kTreeId, 12, 12, 408, 300);
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &DlgTemplateSelect::OnSelectionChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { OnDoubleClick(item); });
    setMinimumSize(432, 324);
}

void DlgTemplateSelect::OnInitDialog()
{
    WaitCursor wait;
    m_visited.clear();
    // The end is queued so that it runs from the event loop, after this initialization has
    // returned. With the sheet as context object, the call is dropped if the sheet is destroyed
    // first.
    if (!FillLevel(nullptr, m_folder, 0)) {
        if (Sheet())
            QMetaObject::invokeMethod(Sheet(), [sheet = Sheet()] { sheet->EndDialog(QDialog::Rejected); },
                                      Qt::QueuedConnection);
        return;
    }
    if (m_toSelect) {
        // Opens the branch from the inside out: for a template in A > B, first B, then A.
        for (QTreeWidgetItem *p = m_toSelect->parent(); p; p = p->parent())
            p->setExpanded(true);
        // This fires OnSelectionChanged, so a preselected template counts as chosen and OK works
        // without a click.
        m_tree->setCurrentItem(m_toSelect);
    }
}

bool DlgTemplateSelect::FillLevel(QTreeWidgetItem *parent, const VFolderRecord &folder, int depth)
{
    VBusyIndicator busy(QStringLiteral("Получение списка шаблонов документов\nПожалуйста подождите..."), true, 626);
    WaitCursor wait;
    // The result matters for the root alone: false there means nothing to offer and ends the
    // sheet. Calls for subfolders have theirs ignored.
    const bool root = parent == nullptr;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    if (root && folder.GetSubFolderCount() == 0 && folder.GetDocumentCount() == 0)
        return false;
    // A folder met before (a link back up the tree) is not read again.
    if (m_visited.contains(folder.GetHFolder()) || depth > kMaxDepth)
        return true;
    // Entered before the subfolders are read, so a link from below back to this folder stops at
    // once; its item still appears, without children. The root has depth 0, so with a limit of 32
    // a folder at depth 32 is still read and one at 33 is not.
    m_visited.insert(folder.GetHFolder());
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    VFolderRecordArray subfolders;
    bool anyFolders = false;
    if (folder.GetSubFolderCount() != 0) {
        VRequestStatus status;
        if (session->GetSubFoldersOfFolder(folder.GetHFolder(), subfolders, status)) {
            for (const VFolderRecord &sub : subfolders) {
                auto *item = new QTreeWidgetItem({sub.GetName()});
                item->setIcon(0, folderIcon);
                if (parent)
                    parent->addChild(item);
                else
                    m_tree->addTopLevelItem(item);
                anyFolders = true;
                // The item is already in the tree here, so the deeper level hangs its own items on
                // it.
                FillLevel(item, sub, depth + 1);
            }
        }
    }
    if (folder.GetDocumentCount() != 0) {
        VDocumentRecordArray documents;
        VRequestStatus status;
        if (!session->GetDocumentListOfFolder(folder.GetHFolder(), documents, status)) {
            ErrorBox(status);
            // True although the read failed: the user has seen the message, and the sheet stays
            // open with whatever folders were found.
            return true;
        }
        // The folder's count promised documents but the list came back empty. One subfolder, even
        // an empty one, is enough to keep the sheet open.
        if (root && !anyFolders && documents.isEmpty())
            return false;
        for (const VDocumentRecord &document : documents) {
            auto *item = new QTreeWidgetItem({document.GetName()});
            VDocumentIconInfo info{document.GetExtension(), 1, 0};
            item->setIcon(0, GetDocumentIcon(&info, QString()));
            item->setData(0, kRecordRole, QVariant::fromValue(document.GetHDoc()));
            item->setData(0, kRecordRole + 1, document.GetExtension());
            if (parent)
                parent->addChild(item);
            else
                m_tree->addTopLevelItem(item);
            // A later match replaces an earlier one, and subfolders are read before a folder's own
            // documents. If the name matches in a subfolder and the previous template lies in the
            // root, the root's document is selected.
            if ((m_name && document.GetName() == *m_name) || document.GetHDoc() == m_previousTemplate)
                m_toSelect = item;
        }
    } else if (root && !anyFolders) {
        // The root has no documents and no subfolder was listed.
        return false;
    }
    return true;
}

void DlgTemplateSelect::OnSelectionChanged()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // A tree can keep a current item with nothing selected, so both are tested. The state then
    // stays as it was.
    if (!item || m_tree->selectedItems().isEmpty())
        return;
    if (item->data(0, kRecordRole).isValid()) {
        // The caller's name and extension change with each document selected, even if the sheet is
        // cancelled later. Moving on to a folder leaves them filled, but the state then stops OK
        // in OnKillActive.
        m_state = DocumentSelected;
        if (m_name)
            *m_name = item->text(0);
        if (m_extension)
            *m_extension = item->data(0, kRecordRole + 1).toString();
    } else {
        m_state = FolderSelected;
    }
}

void DlgTemplateSelect::OnDoubleClick(QTreeWidgetItem *item)
{
    if (!item || !item->data(0, kRecordRole).isValid())
        return;
    // The sheet is ended directly from here, so the handle is written first; name and extension
    // are already set by the selection.
    if (m_handle)
        *m_handle = item->data(0, kRecordRole).toInt();
    if (Sheet())
        Sheet()->EndDialog(QDialog::Accepted);
}

bool DlgTemplateSelect::OnKillActive()
{
    // Refuses both the untouched tree and a selected folder, and puts the focus back into the
    // tree.
    if (m_state != DocumentSelected) {
        AskUser(QStringLiteral("Для создания нового документа необходимо указать шаблон."), QString(),
                VMB::Ok | VMB::IconHand);
        m_tree->setFocus();
        return false;
    }
    return true;
}

bool DlgTemplateSelect::OnApply()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // Tests the item itself instead of the state, since the handle is read from it.
    if (!item || !item->data(0, kRecordRole).isValid())
        return false;
    if (m_handle)
        *m_handle = item->data(0, kRecordRole).toInt();
    return true;
}

// --- server information ------------------------------------------------------------------

DlgPropInfoServer::DlgPropInfoServer(QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Сервер"), parent)
{
    m_nameEdit = Place(new QLineEdit(this), kNameId, 12, 12, 372);
    m_nameEdit->setReadOnly(true);
    auto *refresh = Place(new QPushButton(QStringLiteral("↻"), this), kRefreshId, 392, 12, 28, 26);
    refresh->setToolTip(QStringLiteral("Обновить"));
    connect(refresh, &QPushButton::clicked, this, &DlgPropInfoServer::Refresh);
    // Id 0 makes Place leave the label without a control id.
    Place(new QLabel(QStringLiteral("Время сервера:"), this), 0, 12, 48, 130);
    m_serverTimeEdit = Place(new QLineEdit(this), kServerTimeId, 146, 48, 274);
    m_serverTimeEdit->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Время компьютера:"), this), 0, 12, 78, 130);
    m_localTimeEdit = Place(new QLineEdit(this), kLocalTimeId, 146, 78, 274);
    m_localTimeEdit->setReadOnly(true);
    m_versionEdit = Place(new QPlainTextEdit(this), kVersionId, 12, 116, 408, 60);
    m_versionEdit->setReadOnly(true);
    setMinimumSize(432, 188);
    // Comes last because Refresh writes into the fields made above. The server is asked during
    // construction, before the page is shown.
    Refresh();
}

void DlgPropInfoServer::Refresh()
{
    WaitCursor wait;
    VBusyIndicator busy(QStringLiteral("Получение информации..."), true, 626);
    VServerSession *session = VClientContext::CurrentSession();
    VServerInfoRecord info;
    VRequestStatus status;
    if (!session || !session->GetServerInfo(info, status)) {
        if (session)
            ErrorBox(status);
        m_serverName = QStringLiteral("???");
    } else {
        m_serverName = info.GetText();
        // Taken right after the server's answer, so that the two clocks shown side by side are
        // from nearly the same moment.
        const QDateTime now = QDateTime::currentDateTime();
        m_localTime = ClockText(now.time().hour(), now.time().minute(), now.time().second(), now.date().day(),
                                now.date().month(), now.date().year());
        // The second time of the record is the server's clock at the answer.
        const VSystemTime &server = info.GetClientTime();
        const QDate date = server.GetDate();
        const QTime time = server.GetTime();
        m_serverTime = ClockText(time.hour(), time.minute(), time.second(), date.day(), date.month(), date.year());
        QString version;
        VRequestStatus versionStatus;
        // Asked separately: if this fails, the name and times just read are still shown.
        if (GetServerVersionText(version, versionStatus))
            m_version = version;
        else
            ErrorBox(versionStatus);
    }
    ShowTexts();
}

void DlgPropInfoServer::ShowTexts()
{
    m_nameEdit->setText(m_serverName);
    m_serverTimeEdit->setText(m_serverTime);
    m_localTimeEdit->setText(m_localTime);
    // The cut comes before the line ends are joined, so each \r\n counts as two of the 32768
    // characters.
    QString version = m_version.left(32768);
    version.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_versionEdit->setPlainText(version);
}
