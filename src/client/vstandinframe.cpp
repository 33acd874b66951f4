/*
 * Runs a plain main window: a tree of the user's folders two levels deep, a short menu and a
 * status bar naming the user and the server. CreateAndShow registers the window with the client
 * context, fills it and then announces that external commands may come. The start, the menu and a
 * restored connection share one refresh, which asks the current session afresh. Closing from the
 * menu or by the window's own button meets in RequestClose, where m_closing makes the logout
 * happen once.
 */
#include "vstandinframe.h"

#include "cclientapp.h"
#include "vclientcontext.h"
#include "vconnectionprofile.h"
#include "vdlgpasswords.h"
#include "vfolderrecords.h"
#include "vprogramcaption.h"
#include "vserversession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>

VStandInFrame::VStandInFrame(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TessivoMainFrame"));
    resize(820, 540);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(QStringLiteral("&Обновить"), QKeySequence(Qt::Key_F5), this,
                    [this] { CClientApp::GuardedCall([this] { RefreshFolders(); }); });
    file->addAction(QStringLiteral("&Сменить пароль..."), this,
                    [this] { CClientApp::GuardedCall([this] { ChangePassword(); }); });
    file->addSeparator();
    file->addAction(QStringLiteral("В&ыход"), this, [this] { RequestClose(); });

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Папка"), QStringLiteral("Документы")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setCentralWidget(m_tree);

    m_user = new QLabel(this);
    m_where = new QLabel(this);
    // The user label takes the spare width and gives way to temporary messages; the server label
    // is permanent and stays visible beside them.
    statusBar()->addWidget(m_user, 1);
    statusBar()->addPermanentWidget(m_where);
}

VStandInFrame::~VStandInFrame()
{
    // Deregisters only if the context still names this window, so a window registered since then
    // is left in place.
    if (VClientContext *context = VClientContext::Instance(); context && context->MainWindow() == this)
        context->SetMainWindow(nullptr, nullptr);
}

void VStandInFrame::UpdateCaption()
{
    const VClientContext *context = VClientContext::Instance();
    const VConnectionProfile *profile = context ? context->CurrentProfile() : nullptr;
    // Without a profile only the title is set, and both status labels keep their last text.
    if (!profile) {
        setWindowTitle(LoadProgramCaption());
        return;
    }
    // All three values go into one arg call, so a percent sign in a profile name is not taken for
    // a placeholder. Profile "Office" and user "ivanov" give the program caption followed by " -
    // Office [ivanov]".
    setWindowTitle(QStringLiteral("%1 - %2 [%3]").arg(LoadProgramCaption(), profile->ProfileName, profile->UserName));
    m_user->setText(QStringLiteral("Пользователь: %1").arg(profile->UserName));
    if (profile->ConnectType == VConnectionProfile::SocketConnection)
        m_where->setText(QStringLiteral("Сервер: %1:%2").arg(profile->SocketServer).arg(profile->SocketPort));
    else
        m_where->setText(QStringLiteral("Сервер: \\\\%1\\pipe\\%2").arg(profile->PipeServer, profile->PipeName));
}

// A failed folder load does not stop the window from showing; the result is true in every case.
// Mode 1 opens it minimised, 2 maximised, any other value normally.
bool VStandInFrame::CreateAndShow(int showMode)
{
    if (VClientContext *context = VClientContext::Instance())
        context->SetMainWindow(this, nullptr);
    UpdateCaption();
    CClientApp::GuardedCall([this] { RefreshFolders(); });
    switch (showMode) {
    case 1: showMinimized(); break;
    case 2: showMaximized(); break;
    default: show(); break;
    }
    VClientContext::SetExternalCommandsReady(1);
    return true;
}

bool VStandInFrame::RefreshFolders()
{
    VClientContext *context = VClientContext::Instance();
    VServerSession *session = context ? context->ServerSession() : nullptr;
    if (!session)
        return false;
    // Counts attempts made with a session, including those whose request then fails.
    ++m_refreshCount;
    VFolderRecordArray folders;
    VRequestStatus status;
    if (!session->GetSubFolders(context->UserHandle(), folders, status)) {
        statusBar()->showMessage(status.GetText());
        return false;
    }
    // Cleared only after the top-level request succeeded, so a failed refresh leaves the old rows
    // on screen with the error in the status bar.
    m_tree->clear();
    const auto addRow = [this](QTreeWidgetItem *parent, const VFolderRecord &folder) {
        const QStringList texts = {folder.GetName(),
                                   folder.HoldsDocuments() ? QStringLiteral("есть") : QStringLiteral("нет")};
        auto *row = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(m_tree, texts);
        // The folder handle travels with the row in its user data, as the visible texts do not
        // identify the folder.
        row->setData(0, Qt::UserRole, folder.GetHFolder());
        row->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        return row;
    };
    for (const VFolderRecord &folder : folders) {
        QTreeWidgetItem *row = addRow(nullptr, folder);
        if (folder.GetHFolder() == context->PersonalFolder()) {
            QFont bold = row->font(0);
            bold.setBold(true);
            row->setFont(0, bold);
            m_tree->setCurrentItem(row);
        }
        VFolderRecordArray children;
        VRequestStatus childStatus;
        // One more request per top-level folder. If it fails, the row simply has no children and
        // the refresh still counts as successful.
        if (session->GetSubFolders(folder.GetHFolder(), children, childStatus)) {
            for (const VFolderRecord &child : children)
                addRow(row, child);
        }
        row->setExpanded(true);
    }
    return true;
}

void VStandInFrame::ChangePassword()
{
    const VClientContext *context = VClientContext::Instance();
    if (!context || !context->ServerSession())
        return;
    VDlgChangePassword dialog(context->UserId(), this);
    dialog.exec();
}

void VStandInFrame::OnConnectionRestored()
{
    CClientApp::GuardedCall([this] { RefreshFolders(); });
}

void VStandInFrame::PlayCommandLine()
{
    CClientApp *app = CClientApp::Instance();
    if (!app)
        return;
    QString command;
    // Each command found is removed before the next lookup, as otherwise the loop would find it
    // again and never end.
    while (app->CommandLine().GetOption(QStringLiteral("Command"), &command)) {
        app->CommandLine().RemoveOption(QStringLiteral("Command"));
        m_played.append(command);
        statusBar()->showMessage(QStringLiteral("Команда: %1").arg(command), 5000);
    }
}

bool VStandInFrame::RequestClose()
{
    if (m_closing)
        return true;
    // Set before close(), whose close event would otherwise start a second logout.
    m_closing = true;
    VClientContext::SetClosing(1);
    if (VClientContext *context = VClientContext::Instance(); context && context->ServerSession()) {
        CClientApp::GuardedCall([context] {
            // The logout's status is not examined: the window closes whether or not the server
            // accepted it.
            VRequestStatus status;
            context->ServerSession()->Logout(status);
        });
    }
    close();
    return true;
}

void VStandInFrame::closeEvent(QCloseEvent *event)
{
    // Reached directly when the user closes the window itself; the logout then runs from here. The
    // event is accepted either way, so nothing can hold the window open.
    if (!m_closing)
        RequestClose();
    event->accept();
}
