/*
 * Builds the property sheets out of their pages, runs them modally and hands back the result. The
 * launchers own both sheet and pages, while the sheet gets plain pointers through AddPage, so the
 * order in which they are destroyed matters. Pages work on the caller's record by address, which
 * therefore has to outlive the sheet. The only state kept between calls is the index of the last
 * document page. InstallPropertySheets connects the server and template sheets to the main
 * window's command and the registration services.
 */
#include "vsheetlaunchers.h"

#include "cmainframe.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vdlgregister.h"
#include "vdocproppages.h"
#include "vdocumentrecord.h"
#include "vdoctaskhooks.h"
#include "vincomingcardpage.h"
#include "vincomingresolutionspage.h"
#include "vstringtable.h"
#include "vfolderproppages.h"
#include "vmainframeinterface.h"
#include "vmarkuptext.h"
#include "vpropertysheet.h"
#include "vsheethelptexts.h"
#include "vtemplatepages.h"
#include "vusergroupcache.h"
#include "vwaitcursor.h"

#include <QApplication>

#include <memory>

namespace {

// Shared by all document sheets and kept for the life of the process; folder sheets take their
// start page from the caller.
int s_rememberedPage = 0;

QWidget *MainWindowWidget()
{
    const VClientContext *context = VClientContext::Instance();
    VMainFrameInterface *frame = context ? context->MainWindow() : nullptr;
    QObject *object = frame ? frame->FrameObject() : nullptr;
    // The frame's object need not be a widget. The fallback is the active window, which is null
    // when the application has none.
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widget;
    return QApplication::activeWindow();
}

QString Quoted(const QString &name)
{
    return QStringLiteral("Свойства \"%1\"").arg(name);
}

} // namespace

int RememberedDocumentPage()
{
    return s_rememberedPage;
}

void SetRememberedDocumentPage(int page)
{
    s_rememberedPage = page;
}

int ShowDocPropertiesSheet(QWidget *parent, VDocumentRecord &document)
{
    std::unique_ptr<VPropertySheet> sheet;
    std::unique_ptr<DocPropMain> main;
    std::unique_ptr<DocPropFile> file;
    std::unique_ptr<DocPropVersion> version;
    std::unique_ptr<DocPropSign> sign;
    std::unique_ptr<DocPropStat> stat;
    std::unique_ptr<DocPropSecurity> security;
    {
        // The block ends the wait cursor and the busy window once the pages are built, before exec
        // starts waiting for the user.
        WaitCursor wait;
        VBusyIndicator busy(QStringLiteral("Свойства документа\r\n%1").arg(EscapeMarkup(document.GetName())), false,
                            132);
        sheet = std::make_unique<VPropertySheet>(Quoted(document.GetName()), parent, s_rememberedPage);
        sheet->SetHasHelp(true);
        main = std::make_unique<DocPropMain>(&document);
        file = std::make_unique<DocPropFile>(&document);
        version = std::make_unique<DocPropVersion>(&document);
        sign = std::make_unique<DocPropSign>(&document);
        stat = std::make_unique<DocPropStat>(&document);
        security = std::make_unique<DocPropSecurity>(&document);
        for (VPropertyPage *page : std::initializer_list<VPropertyPage *>{main.get(), file.get(), version.get(),
                                                                           sign.get(), stat.get(), security.get()})
            sheet->AddPage(page);
    }
    const int result = sheet->exec();
    // Read while the sheet still exists, and whatever the result, so a cancelled sheet moves the
    // remembered page too.
    s_rememberedPage = sheet->ActivePageMember();
    // The sheet is declared first and would otherwise be destroyed last, after the pages it points
    // to.
    sheet.reset();
    return result;
}

int ShowFolderPropertiesSheet(VFolderRecord &folder, int startPage, QWidget *)
{
    std::unique_ptr<VPropertySheet> sheet;
    std::unique_ptr<FolderPropMain> main;
    std::unique_ptr<FolderPropWorkingDir> workingDir;
    std::unique_ptr<FolderPropInfo> info;
    std::unique_ptr<FolderPropSecurity> security;
    {
        WaitCursor wait;
        sheet = std::make_unique<VPropertySheet>(Quoted(folder.GetName()), MainWindowWidget(), startPage);
        main = std::make_unique<FolderPropMain>(&folder);
        workingDir = std::make_unique<FolderPropWorkingDir>(&folder);
        info = std::make_unique<FolderPropInfo>(&folder);
        security = std::make_unique<FolderPropSecurity>(&folder);
        for (VPropertyPage *page :
             std::initializer_list<VPropertyPage *>{main.get(), workingDir.get(), info.get(), security.get()})
            sheet->AddPage(page);
    }
    const int result = sheet->exec();
    // As for the document sheet, the sheet has to go before its pages.
    sheet.reset();
    return result;
}

int ShowServerInfoSheet(QWidget *parent)
{
    VPropertySheet sheet(QStringLiteral("Информация"), parent, 0);
    DlgPropInfoServer page;
    sheet.AddPage(&page);
    const int result = sheet.exec();
    return result;
}

int ShowTemplateSheet(QString &name, QString &extension, int32_t &handle)
{
    QString error;
    std::unique_ptr<DlgTemplateSelect> page = DlgTemplateSelect::Create(&name, &extension, &handle, error);
    if (!page) {
        // The reason is shown here, and the 0 that follows is the same answer as for a cancelled
        // sheet, so the caller has nothing more to report.
        AskUser(EscapeMarkup(error), QString(), VMB::Ok);
        return 0;
    }
    // Declared after the page, so it is destroyed before it.
    VPropertySheet sheet(QStringLiteral("Создание документа из шаблона"), nullptr, 0);
    sheet.AddPage(page.get());
    const int result = sheet.exec();
    return result == QDialog::Accepted ? 1 : 0;
}

VDocCardSheet::VDocCardSheet() = default;
// Members are destroyed in reverse order of declaration, which would take the pages first and the
// sheet last; hence the explicit reset. The resolutions page still goes before the document page
// it was given.
VDocCardSheet::~VDocCardSheet()
{
    // The sheet lets go of its pages before they go.
    sheet.reset();
}
// Moving passes on the owning pointers but leaves the sheet and pages at their addresses, so the
// pointers they hold to each other stay valid. The emptied source has a null sheet, and resetting
// that does nothing.
VDocCardSheet::VDocCardSheet(VDocCardSheet &&) noexcept = default;

VDocCardSheet BuildDocCardSheet(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int flags,
                                QWidget *parent)
{
    // The document page is given the addresses of record, source, path and result, so these must
    // live as long as the returned card.
    VDocCardSheet card;
    // Card is tested as a bit, so a copy (0x42) gets the document's name in the caption just as an
    // existing card (0x2) does.
    const QString caption = (flags & VRegMode::Card) ? FormatResString(64085, {record.GetName()})
                                                     : QStringLiteral("Регистрация входящей корреспонденции");
    card.sheet = std::make_unique<VPropertySheet>(caption, parent, 0);
    card.sheet->SetHasHelp(true);
    card.document = std::make_unique<DlgIncomingPropDocument>(&record, &source, &path, &result, flags);
    card.resolutions = std::make_unique<DlgIncomingPropResolutions>(&record, card.document.get());
    // The hook may be empty; execution then stays null and the sheet has two pages.
    if (const auto makeExecution = VDocTaskHooks::Handlers().executionPage)
        card.execution = makeExecution(&record);
    card.sheet->AddPage(card.document.get());
    card.sheet->AddPage(card.resolutions.get());
    if (card.execution)
        card.sheet->AddPage(card.execution.get());
    return card;
}

int ShowDocCardSheet(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int flags,
                     QWidget *parent)
{
    // Held in a local so that sheet and pages live until exec has returned.
    VDocCardSheet card = BuildDocCardSheet(record, source, path, result, flags, parent);
    return card.sheet->exec();
}

int ShowResolutionsSheet(VDocumentRecord &record, QWidget *parent)
{
    // The page outlives the sheet that shows it.
    DlgIncomingPropResolutions page(&record, nullptr);
    VPropertySheet sheet(FormatResString(64085, {record.GetName()}), parent, 0);
    sheet.SetHasHelp(true);
    sheet.AddPage(&page);
    return sheet.exec();
}

void InstallPropertySheets()
{
    // F1 on a field of a page shows what the field holds.
    RegisterSheetHelpTexts();
    // The access pages tell the user's rights through his groups.
    InstallUserGroupDirectory();
    // The parent is looked up when the command runs, not now, so the main window need not exist at
    // installation.
    CMainFrame::SetCommandHandler(32846, [] { ShowServerInfoSheet(MainWindowWidget()); });
    VRegistrationServices::Instance().chooseTemplate = [](QWidget *, int32_t &hDoc, QString &name,
                                                           QString &extension) {
        // The service passes the handle first and ShowTemplateSheet takes it last. Only 1 means
        // that a template was chosen.
        return ShowTemplateSheet(name, extension, hDoc) == 1;
    };
}
