/*
 * Runs the modal dialogs that document operations ask for and reduces their outcome to answer
 * codes or booleans, while the user's choices travel back through the reference parameters. The
 * import progress window never blocks: its methods pump the event loop between the steps of the
 * caller's import, which is how a click on the stop button gets noticed. InstallDocumentDialogs
 * registers these dialogs, and has to run before document operations can reach them.
 */
#include "vcreationdialogsui.h"
#include "vsheetlaunchers.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdlgaddfiles.h"
#include "vdlgregister.h"
#include "vdlgrenamedoc.h"
#include "vdlgselectmasterdoc.h"
#include "vdocumentrecord.h"
#include "vdocumenttreeactions.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vuihelpers.h"
#include "vurl.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Any result but Accepted, Escape and the close box included, comes back as IdCancel.
int VCreationDialogsUi::RegisterInternal(VDocumentRecord &record, int &source, QString &path, VCardResult &result,
                                         int mode)
{
    VDlgRegisterInternal dialog(record, &source, path, result, mode, m_parent);
    return dialog.exec() == QDialog::Accepted ? VMB::IdOk : VMB::IdCancel;
}

int VCreationDialogsUi::RegisterOutgoing(VDocumentRecord &record, int &source, QString &path, VCardResult &result,
                                         int mode)
{
    VDlgRegisterOutgoing dialog(record, &source, path, result, mode, m_parent);
    return dialog.exec() == QDialog::Accepted ? VMB::IdOk : VMB::IdCancel;
}

int VCreationDialogsUi::CardSheet(VDocumentRecord &record, int &source, QString &path, VCardResult &result)
{
    // A positive handle opens the sheet as the card of an existing document; a handle of 0 or
    // below opens it for a new one.
    return CardSheetInMode(record, source, path, result, record.GetHDoc() > 0 ? VRegMode::Card : VRegMode::New);
}

int VCreationDialogsUi::CardSheetInMode(VDocumentRecord &record, int &source, QString &path, VCardResult &result,
                                        int mode)
{
    const int answer = ShowDocCardSheet(record, source, path, result, mode, m_parent);
    return answer == QDialog::Accepted ? VMB::IdOk : VMB::IdCancel;
}

int VCreationDialogsUi::ChooseNewDocumentKind(int &kind, int32_t hFolder, const QString &path)
{
    VDlgNewDocument dialog(&kind, m_parent, hFolder, path);
    return dialog.exec() == QDialog::Accepted ? VMB::IdOk : VMB::IdCancel;
}

int VCreationDialogsUi::AddDocuments(VDocCreateParams &options)
{
    VDlgAddDocuments dialog(options, m_parent);
    return dialog.exec() == QDialog::Accepted ? VMB::IdOk : VMB::IdCancel;
}

bool VCreationDialogsUi::ChooseFiles(QStringList &paths, const QString &startFolder)
{
    (void)startFolder;
    // True promises at least one path: an accepted but empty choice counts as a cancel.
    return BrowseForFiles(&paths, QStringLiteral("Добавление файлов")) == 1 && !paths.isEmpty();
}

bool VCreationDialogsUi::ChooseFolder(QString &path)
{
    return BrowseForFolder(&path, m_parent) && !path.isEmpty();
}

bool VCreationDialogsUi::ShiftHeld() const
{
    return IsShiftPressed();
}

void VCreationDialogsUi::ChooseMasterDocument(const QList<VCreatedDocument> &created)
{
    // The tree repeats the folders of the added files; its paths separate
    // directories with a backslash, as the links' paths do.
    VMasterDocEntryArray entries;
    // The path is copied first because replace() changes its string in place and the source is
    // const.
    for (const VCreatedDocument &document : created)
        entries.append(VMasterDocEntry(document.hDoc, QString(document.relativePath).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    if (!ChooseMasterDocumentDialog(m_parent, entries))
        return;
    // The master is compound now: the list shows it so.
    if (VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_EV_BOSSWINDOW_REFRESH>(0, nullptr));
}

std::unique_ptr<VImportProgress> MakeImportProgress(QWidget *parent)
{
    if (std::unique_ptr<VImportProgress> registered = VImportProgress::Make())
        return registered;
    return std::make_unique<VImportProgressWindow>(parent);
}

VImportProgressWindow::VImportProgressWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Добавление документов"));
    resize(420, 110);
    m_text = new QLabel(this);
    m_text->setGeometry(12, 12, 396, 20);
    SetControlId(m_text, kTextId);
    m_bar = new QProgressBar(this);
    m_bar->setGeometry(12, 40, 396, 20);
    SetControlId(m_bar, kBarId);
    m_stopButton = new QPushButton(QStringLiteral("Стоп"), this);
    m_stopButton->setGeometry(320, 72, 88, 26);
    SetControlId(m_stopButton, kStopId);
    // The click just sets the flag; the import learns of it from the result of its next Stored().
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_stop = true; });
}

void VImportProgressWindow::Begin(int32_t files)
{
    m_stop = false;
    // With no files to count both ends are 0, which QProgressBar shows as a busy indicator.
    m_bar->setRange(0, files > 0 ? files : 0);
    m_bar->setValue(0);
    show();
    // The caller goes on working without returning to the event loop, so the window is painted and
    // its clicks are delivered here.
    QApplication::processEvents();
}

void VImportProgressWindow::Step(const QString &path)
{
    m_text->setText(path);
    QApplication::processEvents();
}

bool VImportProgressWindow::Stored(int32_t number)
{
    m_bar->setValue(number);
    QApplication::processEvents();
    // Once stopped, this stays false until Begin() clears the flag.
    return !m_stop;
}

void VImportProgressWindow::End()
{
    hide();
}

void InstallDocumentDialogs(QWidget *parent)
{
    static VCreationDialogsUi *dialogs = nullptr;
    // A repeated call replaces the instance of the earlier one, which the static pointer still
    // holds.
    delete dialogs;
    dialogs = new VCreationDialogsUi(parent);
    VDocumentDialogs::SetInstance(dialogs);
    static VDocumentTreeActions treeActions;
    VFolderTreeActions::SetInstance(&treeActions);
    InstallPropertySheets();
    // The lambda keeps the raw parent pointer, so the parent must outlive this registration. The
    // dialog marks the caller's tree directly: marks changed before a cancel stay changed.
    SetAddFilesChooser([parent](VAddFilesTree &tree) {
        VDlgAddFiles dialog(tree, parent);
        return dialog.exec() == QDialog::Accepted;
    });
}
