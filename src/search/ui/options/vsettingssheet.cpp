/*
 * Runs the options property sheet with the pages a flags word names, and ties it to the program's
 * commands. Install registers callbacks; each fills a VSettingsSheetParams and passes it to
 * ShowSettingsSheet, which makes the pages from one fixed table, runs the sheet modally and may
 * send the edited user record to the server after OK. While that call runs, g_showing points at
 * the caller's parameters, and the user page takes its record and mode through it. Only the page
 * position is kept from one sheet to the next.
 */
#include "vsettingssheet.h"

#include "cmainframe.h"
#include "vadminitemtree.h"
#include "vadminviews.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcodepagehandler.h"
#include "vdocmanipulator.h"
#include "voptionsdocpages.h"
#include "voptionspages.h"
#include "voptionstextpage.h"
#include "voptionsviewpages.h"
#include "vpropertysheet.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"

#include <QTabWidget>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kOptionsCommand = 32854;
constexpr int kViewCommand = 32917;

// Kept for the process only: the position of the page the last sheet
// closed on.
int g_rememberedPage = 0;
// Points at the caller's own parameters, not at a copy, so it is valid only while
// ShowSettingsSheet is running.
const VSettingsSheetParams *g_showing = nullptr;

// One row ties a flag bit to the page it asks for. A new page needs its own bit and a row at the
// place where its tab should stand.
struct PageKind
{
    uint32_t flag;
    int templateId;
    std::function<VPropertyPage *(QWidget *)> create;
};

// In the order of their tabs, whatever subset is asked for.
const std::vector<PageKind> &PageKinds()
{
    // The order of the rows decides, not the value of the bits: flags 0x21 give the text page
    // first and the user page second, although kUser is the lower bit.
    static const std::vector<PageKind> kinds = {
        {VSettingsSheetParams::kExtra, OptionsDlg_Extra::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_Extra(parent); }},
        {VSettingsSheetParams::kCache, 469, [](QWidget *parent) { return CreateCachePage(parent); }},
        {VSettingsSheetParams::kAutoUpdate, OptionsDlg_AutoUpdate::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_AutoUpdate(parent); }},
        {VSettingsSheetParams::kDocuments, OptionsDlg_Documents::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_Documents(parent); }},
        {VSettingsSheetParams::kText, OptionsDlg_Text::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_Text(parent); }},
        {VSettingsSheetParams::kUser, 524, [](QWidget *parent) { return CreateUserInfoPage(parent); }},
        {VSettingsSheetParams::kPanes, OptionsDlg_Panes::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_Panes(parent); }},
        {VSettingsSheetParams::kPreview, OptionsDlg_DerovEvo::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_DerovEvo(parent); }},
        {VSettingsSheetParams::kFormat, OptionsDlg_Format::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_Format(parent); }},
        {VSettingsSheetParams::kDesign, OptionsDlg_Design::kTemplateId,
         [](QWidget *parent) { return new OptionsDlg_Design(parent); }},
    };
    return kinds;
}

// Affects only the caption. Whether the record is sent is decided in ShowSettingsSheet, which
// looks at the group name but not at IsGroup.
bool AddsUserToGroup(const VSettingsSheetParams &params)
{
    return (params.flags & VSettingsSheetParams::kUser) && !params.groupName.isEmpty() && params.user
           && !params.user->IsGroup();
}

// Resets the pointer to the shown parameters however the sheet ends.
struct ShowingParams
{
    // The previous pointer is kept so that a sheet opened from inside another one hands the outer
    // parameters back when it ends.
    explicit ShowingParams(const VSettingsSheetParams *params) : m_previous(g_showing) { g_showing = params; }
    ~ShowingParams() { g_showing = m_previous; }
    const VSettingsSheetParams *m_previous;
};

} // namespace

QString SettingsSheetCaption(const VSettingsSheetParams &params)
{
    if (AddsUserToGroup(params))
        return QStringLiteral("Добавление пользователя в группу <%1>").arg(params.groupName);
    QString caption;
    if (params.flags & VSettingsSheetParams::kCaptionOptions)
        caption = QStringLiteral("Параметры");
    // The later test wins when both bits are set: kStartUpFlags (0x30000F3C) carries both and
    // yields "Настройка вида".
    if (params.flags & VSettingsSheetParams::kCaptionView)
        caption = QStringLiteral("Настройка вида");
    return caption.isEmpty() ? QStringLiteral("Параметры") : caption;
}

QList<int> SettingsSheetTemplates(uint32_t flags)
{
    // For kOptionsCommandFlags (0x1000003F) the low part 0x3F picks six rows; the caption bit
    // matches no row and adds no id.
    QList<int> templates;
    for (const PageKind &kind : PageKinds())
        if (flags & kind.flag)
            templates.append(kind.templateId);
    return templates;
}

const VSettingsSheetParams *CurrentSettingsSheetParams()
{
    return g_showing;
}

int RememberedSettingsPage()
{
    return g_rememberedPage;
}

void SetRememberedSettingsPage(int index)
{
    g_rememberedPage = index;
}

int ShowSettingsSheet(const VSettingsSheetParams &params)
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Gives the same answer as a cancelled sheet, so callers skip their saving without a separate
    // test.
    if (!settings || !settings->IsLoaded())
        return VPropertySheet::IdCancel;

    QWidget *parent = params.parent ? params.parent : CMainFrame::Instance();
    // Must come before the pages are made: CreateUserInfoPage asks for these parameters and would
    // otherwise read the current user's card itself.
    ShowingParams showing(&params);
    std::vector<std::unique_ptr<VPropertyPage>> pages;
    for (const PageKind &kind : PageKinds())
        if (params.flags & kind.flag)
            pages.emplace_back(kind.create(nullptr));
    // The remembered position may lie past the pages of this sheet: the last
    // page is the nearest to it.
    const int pageCount = int(pages.size());
    // With a remembered 5 and four pages the start is 3. An empty sheet is tested apart, because
    // std::clamp must not get an upper bound (-1) below the lower one (0).
    const int start = pageCount == 0 ? 0 : std::clamp(g_rememberedPage, 0, pageCount - 1);

    int result = VPropertySheet::IdCancel;
    {
        VPropertySheet sheet(SettingsSheetCaption(params), parent, start);
        sheet.setObjectName(QStringLiteral("VSettingsSheet"));
        sheet.ShowApplyButton(false);
        sheet.SetHasHelp(true);
        // Every tab in sight, as many as the flags ask for.
        sheet.TabControl()->setUsesScrollButtons(false);
        for (const std::unique_ptr<VPropertyPage> &page : pages)
            sheet.AddPage(page.get());
        result = sheet.exec() == QDialog::Accepted ? VPropertySheet::IdOk : VPropertySheet::IdCancel;
        // Read while the sheet still exists, and after Cancel too. It is a bare position, so 2 can
        // mean different pages in sheets built from different flags.
        g_rememberedPage = sheet.ActivePageMember();
    }

    // A record that comes with a group name is not sent here; the caller gets it back edited. A
    // failed send is shown to the user, but the answer stays IdOk.
    if (result == VPropertySheet::IdOk && (params.flags & VSettingsSheetParams::kUser) && params.user
        && params.groupName.isEmpty()) {
        VRequestStatus status;
        VServerSession *session = VClientContext::CurrentSession();
        if (session && session->SetUser(params.user->GetId(), *params.user, status))
            InvalidateUserGroupCaches(params.user->GetId());
        else
            AskUser(QStringLiteral("Ошибка при попытке изменить свойства группы.\n%1")
                        .arg(session ? status.GetText() : QStringLiteral("Нет соединения с сервером.")),
                    QString(), VMB::Ok | VMB::IconHand);
    }
    return result;
}

// --- the main window's commands --------------------------------------------------------------

namespace {

void SaveSettings()
{
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->Save();
}

void ShowOptions()
{
    VClientContext *context = VClientContext::Instance();
    if (!context)
        return;
    VUserInfo user;
    if (!GetUserInfo(VClientContext::CurrentSession(), context->UserId(), user, false))
        return;
    VSettingsSheetParams params;
    params.flags = VSettingsSheetParams::kOptionsCommandFlags;
    params.user = &user;
    // 2 is the page's read-only bit; the page opens the contact fields again because this card is
    // the current user's own.
    params.mode = VAdmin::IsAdministratorSession() ? 0 : 2;
    if (ShowSettingsSheet(params) == VPropertySheet::IdOk) {
        // Saved before the message goes out, so its receiver finds the settings already saved.
        SaveSettings();
        context->SendToMainWindow(MakeMessage<&RWM_OPTIONS_CHANGED>());
    }
    const VClientSettings *settings = VClientSettings::Instance();
    if (CMainFrame *frame = CMainFrame::Instance(); frame && settings && settings->m_AutoDisplayOnLineUserMessage)
        frame->RemoveTrayIcon();
}

void ShowViewOptions()
{
    VSettingsSheetParams params;
    params.flags = VSettingsSheetParams::kViewCommandFlags;
    if (ShowSettingsSheet(params) == VPropertySheet::IdOk)
        SaveSettings();
    // The panes page writes when it is left, even when the sheet is then
    // cancelled: the window follows what the settings now hold.
    if (CMainFrame *frame = CMainFrame::Instance())
        frame->ArrangePanes();
}

} // namespace

namespace VOptionsUi {

void Install()
{
    CMainFrame::SetCommandHandler(kOptionsCommand, ShowOptions);
    CMainFrame::SetCommandHandler(kViewCommand, ShowViewOptions);
    // The user items' "Свойства..." and a new user's card: the user page.
    VAdminViews::SetUserSheet([](VUserInfo &record, int mode, const QString &caption, QWidget *parent) {
        VSettingsSheetParams params;
        params.flags = VSettingsSheetParams::kUser;
        params.user = &record;
        params.mode = mode;
        // A caption that is not empty counts as the group name: it goes into the title and leaves
        // the sending to the caller. With an empty one the sheet sends the record after OK.
        params.groupName = caption;
        params.parent = parent;
        return ShowSettingsSheet(params) == VPropertySheet::IdOk;
    });
    // Opening a text document reads the programs set up for its encoding,
    // and offers the page "Текст" when there is none.
    VDocOperationWindows::SetEncodingSetup({
        [] {
            VSettingsSheetParams params;
            params.flags = VSettingsSheetParams::kText;
            const int result = ShowSettingsSheet(params);
            if (result == VPropertySheet::IdOk)
                SaveSettings();
            return result;
        },
        [](int codePage, QString &reader, QString &editor, bool &shortName) {
            // GetCodePageHandler fills an int where the hook wants a bool; starting from 0 means
            // false if the call leaves it alone.
            int convertTo83 = 0;
            GetCodePageHandler(codePage, reader, editor, convertTo83);
            shortName = convertTo83 != 0;
        },
    });
}

void Uninstall()
{
    // Empties the four hooks that Install filled.
    VDocOperationWindows::SetEncodingSetup({});
    VAdminViews::SetUserSheet(nullptr);
    CMainFrame::SetCommandHandler(kOptionsCommand, nullptr);
    CMainFrame::SetCommandHandler(kViewCommand, nullptr);
}

} // namespace VOptionsUi
