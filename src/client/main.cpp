// tessivo: the client program.

#include "cclientapp.h"
#include "vadminviews.h"
#include "vbusyindicator.h"
#include "clientview.h"
#include "vdoclistoperations.h"
#include "cmainframe.h"
#include "localfilemanager.h"
#include "vcacheui.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vclientglobals.h"
#include "vcreationdialogsui.h"
#include "vdlgmessagebox.h"
#include "vdocumentdialogsui.h"
#include "vfilewatcher.h"
#include "vfoldertreectrl.h"
#include "vlistexport.h"
#include "vofficedocuments.h"
#include "vscriptingui.h"
#include "vcommandchannel.h"
#include "vcommandchannelui.h"
#include "vsearchui.h"
#include "vserverkeyquestion.h"
#include "vsettingssheet.h"
#include "vterminationsignals.h"
#include "vstringtable.h"
#include "vuihelpers.h"
#include "vuserfiles.h"
#include "vricheditview.h"
#include "cmyhtmlview.h"
#include "vdibview.h"
#include "vpcxview.h"
#include "vprocessheap.h"
#include "vscantoarchive.h"
#include "vmessagesui.h"
#include "vtasksui.h"
#include "vordersui.h"
#include "vmailui.h"
#include "vuserpickers.h"
#include "vstartuptimes.h"

#include <QIcon>

#include <memory>
#include <stdexcept>

int main(int argc, char **argv)
{
    // Before anything is written: the client's files are the user's alone.
    VUserFiles::RestrictNewFiles();
    // Documents shown one after another are built in the memory the last one
    // freed.
    VProcessHeap::KeepFreedMemoryForReuse();
    VStartupTimes::Mark("main");
    CClientApplication application(argc, argv);
    VStartupTimes::Mark("application object");
    CClientApplication::setApplicationName(QStringLiteral("Tessivo"));
    // The installed desktop entry and icon carry the program's name; a build
    // run from its own folder shows the copy of the icon built into it.
    CClientApplication::setDesktopFileName(QStringLiteral("tessivo"));
    QIcon builtInIcon;
    builtInIcon.addFile(QStringLiteral(":/icons/tessivo-48.png"));
    builtInIcon.addFile(QStringLiteral(":/icons/tessivo-256.png"));
    CClientApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tessivo"), builtInIcon));
    // The window in front now (the program that started this one) gets the
    // front back after the first external command that finds us in front.
    VCommandChannelUi::RememberStartupForeground();
    InstallProgramLanguage();
    InstallStringTable();
    // The services lower subsystems call upward (vhooks.h) are registered here
    // or by the object that provides one for its lifetime: the context and the
    // settings by VClientGlobals, the cached-file lookup by the local file
    // cache once it has opened.
    InstallMessageBoxAnswerer();
    // Names copied with Shift+F2 are confirmed by a short busy notice.
    InstallClipboardNotice();
    // The registration, add-files and new-document dialogs of the document operations.
    InstallDocumentDialogs();
    // A new or changed server key is shown to the user with its fingerprint.
    VServerKeyQuestion keyQuestion;
    VServerKeyTrust::SetInstance(&keyQuestion);
    // The left pane of the main window shows the archive's folders.
    VFolderTreeCtrl::RegisterPaneControl();
    // The right pane lists the documents of the folder chosen there.
    ClientView::RegisterAsPane();
    // An administrator's layout adds the users and groups tree and its list.
    VAdminViews::RegisterPaneControls();
    // The preview pane shows the selected document in the text viewer.
    VRichEditView::Install();
    // HTML pages, pictures and PDF files; BMP and PCX pictures.
    CMyHtmlView::Install();
    // Word and Excel files are shown in it as a PDF the office suite makes.
    CMyHtmlView::SetOfficeConverter(VOfficeDocuments::ConvertForPreview);
    CDibView::Install();
    PCXView::Install();
    // F9: scanning into new documents.
    VScanToArchive::Install();
    // Scripts of the command line and of command 32900, and the external
    // commands' table, played against the main window's script targets.
    VScriptingUi::Install();
    // "Поиск" → "Документы..." (F3) opens a search window; "Папки..."
    // (Ctrl+F3) of the folder tree the folder search.
    VSearchUi::Install();
    // The assignment windows behind the menu "Поручения" and the document list.
    VTasksUi::Install();
    // The order forms of "Сервис", the opening and printing of order files,
    // and the e-mail options.
    VOrdersUi::Install();
    // "Отправить по Pelicast" of the document list (the envelope over SMTP)
    // and the import of the Inbox (a Maildir) into the personal folder.
    VMailUi::Install();
    // Command 32785 of every list writes the list to a spreadsheet file.
    VListExport::Install();
    // Word-processor versions are compared by the office suite in the background.
    VOfficeDocuments::Install();
    // "Справочник пользователей..." and the user directory as the picker of
    // users and groups of the message, assignment and search windows.
    VUserPickers::Install();
    VDocListOperations documentOperations;
    ClientView::SetOperations(&documentOperations);
    int result = 0;
    {
        // The globals outlive the application object: the settings save
        // Client.ini after it has gone, the context deletes the session last.
        VClientGlobals globals;
        VDocumentDialogsUi documentDialogs;
        // Sending and reading messages, their history and the transfer
        // progress window of imports.
        VMessagesUi messages;
        // Watches the files opened in other applications; its workers are
        // joined after the main window has gone, before the globals go.
        VFileWatcher fileWatcher;
        VFileWatchSink::SetInstance(&fileWatcher);
        CClientApp client([] {
            auto frame = std::make_unique<CMainFrame>();
            RegisterFileCacheWindows(frame.get());
            return frame;
        });
        // The start-up option "Options" edits a chosen Client.ini in the
        // options sheet and ends.
        client.SetSettingsSheet([](uint32_t pageFlags) {
            VSettingsSheetParams params;
            params.flags = pageFlags;
            return ShowSettingsSheet(params);
        });
        // "О программе..." of the help menu is the application object's.
        CMainFrame::SetCommandHandler(57664, [&client] { client.OnAppAbout(); });
        client.SetLocalCacheFactory([] {
            const VClientSettings *settings = VClientSettings::Instance();
            auto cache = std::make_unique<LocalFileManager>(settings->m_fileCachePath, settings->m_localCacheFolder,
                                                            settings->m_CacheSize);
            // A cache the user declined to rebuild ends the start-up with its message.
            if (!cache->IsInitialised())
                throw std::runtime_error("local file cache not initialised");
            // A run that ended between sending an edit and returning the
            // document leaves marks the server no longer backs.
            const VClientContext *context = VClientContext::Instance();
            if (context && context->ServerSession())
                cache->ReconcileEditMarks(*context->ServerSession(), context->UserId());
            return VAdoptOwned<VFileCacheInterface>(cache.release());
        });
        // Ended by the system or a script (SIGTERM, SIGHUP, Ctrl+C): a client
        // with its main window stores its layout and settings, logs out and
        // ends, as an order to end at once does; before the main window there
        // is nothing to keep and the signal ends the program as it would.
        VTerminationSignals termination([](int signalNumber) {
            if (CMainFrame *frame = CMainFrame::Instance(); frame && !frame->IsClosing())
                frame->QuitInOrder(0);
            else
                VTerminationSignals::TerminateBySignal(signalNumber);
        });
        VStartupTimes::Mark("services installed");
        if (client.InitInstance(CClientApplication::arguments().mid(1))) {
            // Other programs of the user send their text commands over the
            // session bus while the main window is there.
            const std::unique_ptr<VCommandChannel> commandChannel = VCommandChannelUi::Start();
            VStartupTimes::Mark("command channel");
            result = client.Run();
        }
        VCommandChannelUi::RemoveDispatcherTies();
        CMainFrame::SetCommandHandler(57664, nullptr);
        UnregisterFileCacheWindows();
        VFileWatchSink::SetInstance(nullptr);
    }
    VServerKeyTrust::SetInstance(nullptr);
    ClientView::SetOperations(nullptr);
    VUserPickers::Uninstall();
    VTasksUi::Uninstall();
    VScriptingUi::Uninstall();
    VSearchUi::Uninstall();
    return result;
}
