#include "cmainframe.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vframeglobals.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdocumentrecord.h"
#include "vhistorycombobox.h"
#include "vmenubuilder.h"
#include "vprotocol.h"
#include "vfoldertreectrl.h"
#include "vrecentbar.h"
#include "vpanes.h"
#include "vpreviewcommands.h"
#include "vpreviewtypes.h"
#include "vsplitterwnd.h"
#include "vstatusbar.h"
#include "vtoolbars.h"
#include "vstartuptimes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

namespace {

CMainFrame *g_frame = nullptr;

constexpr int kToolBarControlId = 0xE800;
constexpr int kRecentBarControlId = 0xE805;
constexpr int kMainSplitterId = 0xE900;
constexpr int kMinimumPaneSize = 10;

VClientSettings *Settings()
{
    return VClientSettings::Instance();
}

int RoundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

} // namespace

CMainFrame::CMainFrame(VFrameDesktop desktop, std::shared_ptr<VFrameServer> server)
    : m_desktop(std::move(desktop))
    , m_server(std::move(server))
{
    g_frame = this;
    s_previewPresent = false;
    setObjectName(QStringLiteral("Tessivo_Client_Logged"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!m_desktop.screen)
        m_desktop.screen = std::make_shared<VDesktopScreenMetrics>();
    if (!m_desktop.clock)
        m_desktop.clock = std::make_shared<VQtTimerClock>();
    if (!m_desktop.tray)
        m_desktop.tray = std::make_shared<VSystemTrayIcon>();
    if (!m_server)
        m_server = std::make_shared<VFrameServer>();
    m_desktop.clock->SetHandler([this](int timerId) { DeliverMessage(*this, MakeMessage<&kWmTimer>(timerId)); });
    m_desktop.tray->SetActivatedHandler([this](int mouseMessage) {
        DeliverMessage(*this, MakeMessage<&RWM_TRAY_NOTIFYMESSAGE>(kTrayIcon, mouseMessage));
    });
    if (VClientSettings *settings = Settings()) {
        m_firstStart = settings->m_firstStart || settings->m_turnOnFirstStart;
        settings->m_StartCount += 1;
    }
    if (VClientContext *context = VClientContext::Instance())
        context->SetMainWindow(this, this);
    // The session ends with the desktop's: the settings must reach the disk
    // before the process is taken down.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [] {
        // A box here would hold up the desktop's logout.
        if (VClientSettings *settings = Settings())
            (void)settings->Save(VClientSettings::SaveFailure::Quiet);
    });
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
    if (VClientContext *context = VClientContext::Instance()) {
        if (context->StatusBar() == m_statusBar)
            context->SetStatusBar(nullptr);
        if (context->MainWindow() == this)
            context->SetMainWindow(nullptr, nullptr);
    }
    for (const QPointer<QWidget> &window : m_messageWindows)
        delete window.data();
    if (m_created)
        m_server->SetFeedback({}, {});
    m_desktop.clock->SetHandler({});
    m_desktop.tray->SetActivatedHandler({});
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->SetSaveContributor({});
    if (g_frame == this)
        g_frame = nullptr;
}

CMainFrame *CMainFrame::Instance()
{
    return g_frame;
}

bool CMainFrame::CreateAndShow(int showMode)
{
    if (!m_created) {
        BuildLayout();
        VStartupTimes::Mark("frame: layout built");
        if (!m_firstStart)
            RestorePaneSizes();
        CreateBars();
        m_desktop.clock->Start(kTimerMessages, 60000);
        m_desktop.clock->Start(kTimerPreview, 500);
        BuildMenuTables(menuBar(), m_server->ServerFlags(), Settings() && Settings()->m_Show3dEyeOnNextStart != 0);
        connect(menuBar(), &QMenuBar::triggered, this, [this](QAction *action) {
            if (const int id = MenuCommandId(action))
                OnCommand(VWParam(id));
        });
        VStartupTimes::Mark("frame: bars and menus");
        CreateAccelerators();
        for (QAction *top : menuBar()->actions()) {
            if (QMenu *menu = top->menu())
                connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        }
        // Tool bars show their commands' states the way the framework's idle
        // update keeps them.
        auto *idle = new QTimer(this);
        connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateCommandUi);
        idle->start(400);
        const QSize minimum = MinimumTrackingSize();
        setMinimumSize(minimum);
        m_created = true;
        // Without the scanning library the program runs with scanning off.
        // The status bar follows the server: a request running, data coming
        // in or going out.
        m_server->SetFeedback([this](int32_t phase, int32_t value) { IoProgressCallback(phase, value); },
                              [this](int32_t phase) { ConnectionStateCallback(phase); });
        InitTwain(this);
        if (!IsValidDriver())
            AskUser(QStringLiteral("Unable to load Twain Driver."), QString(), VMB::Ok);
    }
    ActivateFrame(showMode);
    return true;
}

bool CMainFrame::RequestClose()
{
    m_closeAccepted = false;
    close();
    return m_closeAccepted;
}

// --- layout -----------------------------------------------------------------

VSplitterWnd *CMainFrame::CreateSplitter(int rows, int columns, VSplitterWnd *parent, int row, int column)
{
    auto *splitter = new VSplitterWnd(rows, columns);
    if (parent) {
        SetControlId(splitter, kMainSplitterId + 16 * row + column);
        parent->SetPane(row, column, splitter);
    } else {
        SetControlId(splitter, kMainSplitterId);
        setCentralWidget(splitter);
    }
    return splitter;
}

void CMainFrame::CreateView(VSplitterWnd *splitter, int row, int column, QWidget *view, int width, int height, int key)
{
    SetControlId(view, kMainSplitterId + 16 * row + column);
    splitter->SetPane(row, column, view);
    int current = 0;
    int minimum = kMinimumPaneSize;
    splitter->GetColumnInfo(column, current, minimum);
    splitter->SetColumnInfo(column, width, minimum);
    splitter->GetRowInfo(row, current, minimum);
    splitter->SetRowInfo(row, height, minimum);
    m_panes.append({splitter, row, column, key});
}

namespace {

// A layout as data: its splitters (the first is the main one, the others sit
// in a cell of an earlier one), its views in the order of the pane table,
// and the sizes it gives the main splitter's first column and row.
struct SplitterSpec
{
    int rows;
    int columns;
    int parent; // index of the splitter it sits in; -1 for the main one
    int row;
    int column;
};

struct ViewSpec
{
    int splitter;
    int row;
    int column;
    int width;
    int height;
    int key;
};

struct LayoutSpec
{
    QList<SplitterSpec> splitters;
    QList<ViewSpec> views;
    int firstColumn = -1; // -1: left as the views set it
    int firstRow = -1;
};

LayoutSpec Spec(CMainFrame::Layout layout, bool stacked)
{
    switch (layout) {
    case CMainFrame::kLayoutAdministration:
        return {{{2, 2, -1, 0, 0}},
                {{0, 0, 0, 200, 250, kPaneLeftView},
                 {0, 0, 1, 0, 250, kPaneRightView},
                 {0, 1, 0, 220, 250, kPaneAdminTree},
                 {0, 1, 1, 480, 250, kPaneAdminList}}};
    case CMainFrame::kLayoutAdministrationPreview:
        return {{{2, 1, -1, 0, 0}, {1, 2, 0, 0, 0}, {2, 1, 1, 0, 1}, {1, 2, 0, 1, 0}},
                {{1, 0, 0, 150, 150, kPaneLeftView},
                 {3, 0, 0, 150, 150, kPaneAdminTree},
                 {2, 0, 0, 150, 150, kPaneRightView},
                 {2, 1, 0, 150, 150, kPanePreview},
                 {3, 0, 1, 150, 150, kPaneAdminList}},
                150, 250};
    case CMainFrame::kLayoutTwoPanes:
        if (stacked)
            return {{{2, 1, -1, 0, 0}}, {{0, 0, 0, 200, 50, kPaneLeftView}, {0, 1, 0, 0, 0, kPaneRightView}}};
        return {{{1, 2, -1, 0, 0}}, {{0, 0, 0, 200, 50, kPaneLeftView}, {0, 0, 1, 0, 0, kPaneRightView}}};
    case CMainFrame::kLayoutPreview0: // the tree beside the list over the preview
        return {{{1, 2, -1, 0, 0}, {2, 1, 0, 0, 1}},
                {{0, 0, 0, 200, 150, kPaneLeftView},
                 {1, 0, 0, 200, 150, kPaneRightView},
                 {1, 1, 0, 0, 0, kPanePreview}}};
    case CMainFrame::kLayoutPreview1: // the tree beside the list, both over the preview
        return {{{2, 1, -1, 0, 0}, {1, 2, 0, 0, 0}},
                {{1, 0, 0, 200, 150, kPaneLeftView},
                 {1, 0, 1, 0, 0, kPaneRightView},
                 {0, 1, 0, 200, 150, kPanePreview}},
                250, 250};
    case CMainFrame::kLayoutPreview2: // the tree over the list, both beside the preview
        return {{{1, 2, -1, 0, 0}, {2, 1, 0, 0, 0}},
                {{1, 0, 0, 200, 150, kPaneLeftView},
                 {1, 1, 0, 200, 150, kPaneRightView},
                 {0, 0, 1, 0, 0, kPanePreview}},
                250, 250};
    case CMainFrame::kLayoutPreview3: // the tree beside the preview, both over the list
        return {{{2, 1, -1, 0, 0}, {1, 2, 0, 0, 0}},
                {{1, 0, 0, 200, 150, kPaneLeftView},
                 {1, 0, 1, 0, 0, kPanePreview},
                 {0, 1, 0, 200, 150, kPaneRightView}},
                250, 250};
    }
    return {};
}

QWidget *MakeView(int key)
{
    switch (key) {
    case kPaneLeftView: return new LeftView;
    case kPaneRightView: return new RightView;
    case kPanePreview: {
        // The preview subsystem brings the text viewer; without it the pane stays empty.
        if (const VPreviewTypes::ViewerFactory factory = VPreviewTypes::Factory(kPreviewRichText))
            if (QWidget *viewer = factory(nullptr))
                return viewer;
        return new VPaneView(key);
    }
    default: return new VPaneView(key);
    }
}

} // namespace

CMainFrame::Layout CMainFrame::ChooseLayout() const
{
    VClientSettings *settings = Settings();
    const bool admin = (m_server->ServerFlags() & VServerFlag::Administrator)
                       && (!settings || settings->m_ShowAdminViewsForAdmin);
    const bool preview = settings && settings->m_Show3dEyeOnNextStart;
    int arrangement = settings ? settings->m_SplitTypeWith3dEye : 0;
    // An arrangement the options never offer would build no panes at all.
    if (arrangement < 0 || arrangement > 3)
        arrangement = 0;
    if (settings)
        settings->m_SplitTypeWith3dEye = arrangement;

    if (admin)
        return preview ? kLayoutAdministrationPreview : kLayoutAdministration;
    if (preview)
        return Layout(kLayoutPreview0 + arrangement);
    return kLayoutTwoPanes;
}

void CMainFrame::BuildLayout()
{
    m_layout = ChooseLayout();
    m_scriptTargets.append(VMessageTargetRef(this));
    PlaceViews({});
    if (FindPaneByKey(kPanePreview) >= 0)
        s_previewPresent = true;
}

void CMainFrame::PlaceViews(const QHash<int, QWidget *> &views)
{
    VClientSettings *settings = Settings();
    const LayoutSpec spec = Spec(m_layout, settings && settings->m_VerticalSplit);
    m_panes.clear();
    m_lastActivePane = -1;
    QList<VSplitterWnd *> splitters;
    for (const SplitterSpec &splitter : spec.splitters) {
        VSplitterWnd *parent = splitter.parent >= 0 ? splitters[splitter.parent] : nullptr;
        splitters.append(CreateSplitter(splitter.rows, splitter.columns, parent, splitter.row, splitter.column));
    }
    m_mainSplitter = splitters.first();
    for (const ViewSpec &view : spec.views) {
        QWidget *widget = views.value(view.key);
        CreateView(splitters[view.splitter], view.row, view.column, widget ? widget : MakeView(view.key), view.width,
                   view.height, view.key);
    }
    if (spec.firstColumn >= 0)
        m_mainSplitter->SetColumnInfo(0, spec.firstColumn, kMinimumPaneSize);
    if (spec.firstRow >= 0)
        m_mainSplitter->SetRowInfo(0, spec.firstRow, kMinimumPaneSize);
}

bool CMainFrame::ArrangePanes()
{
    VClientSettings *settings = Settings();
    if (!m_mainSplitter || !settings)
        return false;
    const Layout layout = ChooseLayout();
    const bool stacked = settings->m_VerticalSplit != 0;
    const bool wasStacked = m_mainSplitter->RowCount() == 2;
    if (layout == m_layout && (layout != kLayoutTwoPanes || stacked == wasStacked))
        return true;
    // Only the places change here; a layout with other panes (a preview pane
    // added or taken away, the administrator's panes) needs a new start.
    QList<int> wanted;
    for (const ViewSpec &view : Spec(layout, stacked).views)
        wanted.append(view.key);
    QList<int> present = PaneKeys();
    std::sort(wanted.begin(), wanted.end());
    std::sort(present.begin(), present.end());
    if (wanted != present)
        return false;

    // The views and the preview pane's idle viewers leave the old splitters
    // before these go with the central widget.
    QHash<int, QWidget *> views;
    for (int i = 0; i < m_panes.size(); ++i)
        views.insert(m_panes[i].key, GetPaneAt(i));
    for (QWidget *view : std::as_const(views))
        view->setParent(this);
    for (const QPointer<QWidget> &viewer : m_viewers) {
        if (viewer && !views.values().contains(viewer.data())) {
            viewer->hide();
            viewer->setParent(this);
        }
    }
    m_layout = layout;
    PlaceViews(views);
    m_mainSplitter->show();
    if (const int preview = FindPaneByKey(kPanePreview); preview >= 0) {
        for (const QPointer<QWidget> &viewer : m_viewers) {
            if (viewer && viewer.data() != GetPaneAt(preview)) {
                viewer->setParent(m_panes[preview].splitter);
                viewer->hide();
            }
        }
    }
    // The sizes kept for the old arrangement do not fit the new one.
    const bool firstStart = m_firstStart;
    m_firstStart = true;
    FitPanesToWindow();
    m_firstStart = firstStart;
    return true;
}

QList<int> CMainFrame::PaneKeys() const
{
    QList<int> keys;
    for (const VPaneEntry &entry : m_panes)
        keys.append(entry.key);
    return keys;
}

int CMainFrame::FindPaneByKey(int key) const
{
    for (int i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].key == key)
            return i;
    }
    return -1;
}

QWidget *CMainFrame::GetPaneWindow(int key) const
{
    const int index = FindPaneByKey(key);
    return index >= 0 ? GetPaneAt(index) : nullptr;
}

QWidget *CMainFrame::GetPaneAt(int index) const
{
    if (index < 0 || index >= m_panes.size())
        return nullptr;
    const VPaneEntry &entry = m_panes[index];
    return entry.splitter->Pane(entry.row, entry.column);
}

int CMainFrame::FindPaneOfWindow(const QWidget *window) const
{
    if (!window)
        return -1;
    for (int i = 0; i < m_panes.size(); ++i) {
        if (GetPaneAt(i) == window)
            return i;
    }
    return -1;
}

int CMainFrame::ActivePaneIndex() const
{
    const QWidget *focus = QApplication::focusWidget();
    for (int i = 0; focus && i < m_panes.size(); ++i) {
        const QWidget *pane = GetPaneAt(i);
        if (pane && (pane == focus || pane->isAncestorOf(focus))) {
            m_lastActivePane = i;
            return i;
        }
    }
    // The menu bar takes the focus while the user walks it with the keys, and
    // a tool bar's box may hold it: the pane that had it stays the active one,
    // so the menus offer that pane's commands.
    const bool onOwnBars = focus && focus->window() == this;
    if (onOwnBars && m_lastActivePane >= 0 && m_lastActivePane < m_panes.size() && GetPaneAt(m_lastActivePane))
        return m_lastActivePane;
    return -1;
}

void CMainFrame::ActivatePane(int index)
{
    if (index < 0 || index >= m_panes.size())
        return;
    const VPaneEntry &entry = m_panes[index];
    VSplitterWnd *splitter = entry.splitter;
    splitter->SetActivePane(entry.row, entry.column);
    int width = 0;
    int height = 0;
    int minimum = 0;
    splitter->GetColumnInfo(entry.column, width, minimum);
    splitter->GetRowInfo(entry.row, height, minimum);
    if (width != 0 && height != 0)
        return;
    // A collapsed pane opens by 150 pixels, taken evenly from the others.
    const bool byColumns = width == 0;
    const int count = byColumns ? splitter->ColumnCount() : splitter->RowCount();
    const int own = byColumns ? entry.column : entry.row;
    const int share = count > 1 ? -150 / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        int current = 0;
        if (byColumns)
            splitter->GetColumnInfo(i, current, minimum);
        else
            splitter->GetRowInfo(i, current, minimum);
        int ideal;
        if (current == 0)
            ideal = 150;
        else
            ideal = i == own ? current + 150 : current + share;
        if (byColumns)
            splitter->SetColumnInfo(i, ideal, kMinimumPaneSize);
        else
            splitter->SetRowInfo(i, ideal, kMinimumPaneSize);
    }
    splitter->RecalcLayout();
    splitter->SetActivePane(entry.row, entry.column);
}

void CMainFrame::SavePaneSizes()
{
    VClientSettings *settings = Settings();
    if (!settings || !m_mainSplitter)
        return;
    int current = 0;
    int minimum = 0;
    m_mainSplitter->GetColumnInfo(0, current, minimum);
    settings->m_SplitterV_First = current;
    m_mainSplitter->GetRowInfo(0, current, minimum);
    settings->m_SplitterH_First = current;
    for (int i = 0; i < m_panes.size() && i < VClientSettings::kSplitterCount; ++i) {
        const VPaneEntry &entry = m_panes[i];
        entry.splitter->GetColumnInfo(entry.column, current, minimum);
        settings->m_SplitterV[i] = current;
        entry.splitter->GetRowInfo(entry.row, current, minimum);
        settings->m_SplitterH[i] = current;
        settings->m_SplitterPaneType[i] = entry.key;
    }
}

void CMainFrame::RestorePaneSizes()
{
    const VClientSettings *settings = Settings();
    if (!settings || !m_mainSplitter)
        return;
    // A size no pane can be used at (none stored yet, a pane closed by a
    // drag, a damaged or hand-made file) leaves the layout's own size: no
    // pane comes back collapsed or squeezed. Sizes too large for the window
    // are shared out again once it has its size (FitPanesToWindow).
    const auto restore = [](VSplitterWnd *splitter, int column, int width, int row, int height) {
        if (width >= kUsablePaneSize)
            splitter->SetColumnInfo(column, width, kMinimumPaneSize);
        if (height >= kUsablePaneSize)
            splitter->SetRowInfo(row, height, kMinimumPaneSize);
    };
    restore(m_mainSplitter, 0, settings->m_SplitterV_First, 0, settings->m_SplitterH_First);
    for (const VPaneEntry &entry : m_panes) {
        for (int slot = 0; slot < VClientSettings::kSplitterCount; ++slot) {
            if (settings->m_SplitterPaneType[slot] != entry.key)
                continue;
            restore(entry.splitter, entry.column, settings->m_SplitterV[slot], entry.row, settings->m_SplitterH[slot]);
            break;
        }
    }
}

// --- bars -------------------------------------------------------------------

void CMainFrame::CreateAccelerators()
{
    // New document with the kind chosen in a dialog: the tool bar's button,
    // Ctrl+N and Insert.
    auto *newDocument = new QAction(this);
    newDocument->setData(32771);
    newDocument->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::Key_Insert)});
    connect(newDocument, &QAction::triggered, this, [this] { OnCommand(VWParam(0x10000 + 32771)); });
    addAction(newDocument);
    m_accelerators.append(newDocument);
    // F9: paper from the scanner into new documents.
    auto *scan = new QAction(this);
    scan->setData(kScanCommand);
    scan->setShortcut(QKeySequence(Qt::Key_F9));
    connect(scan, &QAction::triggered, this, [this] { OnCommand(VWParam(0x10000 + kScanCommand)); });
    addAction(scan);
    m_accelerators.append(scan);
}

void CMainFrame::CreateBars()
{
    const bool admin = m_server->ServerFlags() & VServerFlag::Administrator;
    const bool preview = FindPaneByKey(kPanePreview) >= 0;
    auto makeToolBar = [this](int resourceId) {
        const VToolBarInfo &info = ToolBarInfo(resourceId);
        auto *bar = new QToolBar(this);
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(resourceId));
        bar->setProperty("resourceId", resourceId);
        SetControlId(bar, kToolBarControlId);
        bar->setIconSize(info.buttonSize.expandedTo(QSize(16, 16)));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const VToolButtonInfo &button : info.buttons) {
            if (button.commandId == 0) {
                bar->addSeparator();
                continue;
            }
            QAction *action = bar->addAction(ToolBarIcon(button.commandId, QSize(16, 16)),
                                             QString::fromUtf16(button.tip));
            action->setData(button.commandId);
            action->setToolTip(QString::fromUtf16(button.tip));
            action->setStatusTip(QString::fromUtf16(button.tip));
            connect(action, &QAction::triggered, this, [this, id = button.commandId] { OnCommand(VWParam(id)); });
        }
        m_toolBars.append(bar);
        return bar;
    };
    QToolBar *main = makeToolBar(630);
    QToolBar *adminBar = admin ? makeToolBar(631) : nullptr;
    QToolBar *editor = preview ? makeToolBar(632) : nullptr;

    // The recently-used bar: the documents opened last, newest first.
    const VClientSettings *iniSettings = Settings();
    auto *recent = new VRecentBar(this, iniSettings ? iniSettings->m_clientIniPath : QString());
    m_recentBar = recent;
    SetControlId(m_recentBar, kRecentBarControlId);
    m_recentDocuments = recent->Documents();
    // What the window's parts keep in Client.ini goes into every save of
    // the settings: the exit then writes the file once, and the same lists
    // saved again as the parts are destroyed change nothing.
    if (VClientSettings *settings = Settings()) {
        settings->SetSaveContributor([frame = QPointer<CMainFrame>(this)] {
            if (frame)
                frame->SavePartsState();
        });
    }

    // Bands in the order of the rebar: main, recently used, editor,
    // administration; the last two on a row of their own, as the bands wrap
    // when they do not fit beside the first ones.
    addToolBar(Qt::TopToolBarArea, main);
    addToolBar(Qt::TopToolBarArea, m_recentBar);
    if (editor || adminBar)
        addToolBarBreak(Qt::TopToolBarArea);
    if (editor)
        addToolBar(Qt::TopToolBarArea, editor);
    if (adminBar)
        addToolBar(Qt::TopToolBarArea, adminBar);

    m_statusBar = new VStatusBar(this);
    setStatusBar(m_statusBar);
}

// --- showing and sizing -----------------------------------------------------

QRect CMainFrame::DefaultPlacement() const
{
    // Four fifths of the screen, centred.
    const QSize screen = m_desktop.screen->ScreenSize();
    const QSize size(screen.width() * 4 / 5, screen.height() * 4 / 5);
    return QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size);
}

void CMainFrame::Place(const QRect &placement)
{
    move(placement.topLeft());
    resize(placement.size());
    m_normalPlacement = placement;
}

void CMainFrame::PlaceWindow()
{
    VClientSettings *settings = Settings();
    const QSize screen = m_desktop.screen->ScreenSize();
    bool placed = false;
    if (settings) {
        const int x = settings->m_WindowPosX;
        const int y = settings->m_WindowPosY;
        const int w = settings->m_WindowWidth;
        const int h = settings->m_WindowHeight;
        if (x >= 0 && y >= 0 && y < screen.height() && w > 0 && w < 100 && h > 0 && h < 100) {
            const int reserve = 3 * m_desktop.screen->CaptionHeight();
            settings->m_WindowPosX = std::min(x, screen.width() - reserve);
            settings->m_WindowPosY = std::min(y, screen.height() - reserve);
            const int width = RoundHalfUp(double(screen.width()) * w / 100.0);
            const int height = RoundHalfUp(double(screen.height()) * h / 100.0);
            Place(QRect(settings->m_WindowPosX, settings->m_WindowPosY, width, height));
            // Closed maximized: the placement kept is the one it is restored
            // to, and the window comes back maximized over it.
            if (settings->m_WindowMaximized)
                setWindowState(windowState() | Qt::WindowMaximized);
            placed = true;
        } else if (settings->m_WindowMaximized) {
            // Maximizing keeps the size the window had as the one to restore
            // to; left unset, that is the window's bare size hint, in which
            // the panes are squeezed below any use.
            Place(DefaultPlacement());
            setWindowState(windowState() | Qt::WindowMaximized);
            placed = true;
        }
    }
    // Never placed before.
    if (!placed)
        Place(DefaultPlacement());
}

void CMainFrame::ActivateFrame(int showMode)
{
    VFrameGlobals::Starting() = !m_started;
    if (showMode != 1)
        PlaceWindow();
    if (showMode == 1)
        setWindowState(windowState() | Qt::WindowMinimized);
    else if (showMode == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    m_awaitingMaximized = (windowState() & Qt::WindowMaximized) && !(windowState() & Qt::WindowMinimized);
    if (windowState() & Qt::WindowMinimized) {
        // A window manager may map a new window normal whatever state it was
        // asked for first: it is shown, and iconified once it is on screen.
        // The stored placement is not taken; restored, the window comes up
        // four fifths of the screen, centred, instead of where Qt happened
        // to put it.
        Place(DefaultPlacement());
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        for (int i = 0; i < 20 && windowHandle() && !windowHandle()->isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        showMinimized();
    } else if (windowState() & Qt::WindowMaximized)
        showMaximized();
    else
        show();
    // The status bar takes texts once it has been painted.
    VStartupTimes::Mark("frame: shown");
    m_statusBar->repaint();
    m_statusBar->InitPanes();
    m_statusBar->SetEncrypted(m_server->IsEncrypted());

    const bool admin = m_server->ServerFlags() & VServerFlag::Administrator;
    if (admin && FindPaneByKey(kPaneAdminTree) >= 0) {
        // The list subscribes first, so the tree's first selection reaches it.
        for (const int key : {int(kPaneAdminList), int(kPaneAdminTree)}) {
            if (auto *view = qobject_cast<VPaneView *>(GetPaneWindow(key)))
                if (VPaneControl *control = view->PaneControl())
                    control->AttachToFrame(this);
        }
        if (QWidget *tree = GetPaneWindow(kPaneAdminTree))
            tree->setFocus();
        QCoreApplication::processEvents();
    }
    if (auto *left = qobject_cast<LeftView *>(GetPaneWindow(kPaneLeftView))) {
        left->AttachToFrame(this);
        VStartupTimes::Mark("frame: tree attached");
        if (auto *tree = dynamic_cast<VMessageTarget *>(left->Control()))
            m_scriptTargets.append(VMessageTargetRef(tree));
        if (!admin)
            left->setFocus();
    }
    if (auto *right = qobject_cast<RightView *>(GetPaneWindow(kPaneRightView))) {
        if (VPaneControl *control = right->PaneControl())
            control->AttachToFrame(this);
        if (auto *list = dynamic_cast<VMessageTarget *>(right->Control()))
            m_scriptTargets.append(VMessageTargetRef(list));
    }
    // The preview viewers: the optional ones are made hidden beside the text
    // viewer, which subscribes at the hub on this first activation.
    CreatePreviewViewers();
    if (auto *preview = dynamic_cast<VPaneControl *>(GetPaneWindow(kPanePreview)))
        preview->AttachToFrame(this);
    VStartupTimes::Mark("frame: panes attached");
    RunStartupScript();
    PostTyped<&RWM_START_MESSAGE>(VMessageTargetRef(this));
}

QSize CMainFrame::MinimumTrackingSize() const
{
    const QSize screen = m_desktop.screen->ScreenSize();
    return {screen.width() * 2 / 5, screen.height() / 3};
}

void CMainFrame::OnSize(SizeType type, const QRect &windowRect)
{
    const int previous = m_lastSizeType;
    m_lastSizeType = type;
    if (type != kSizeRestored && type != kSizeMaximized)
        return;
    if (type == kSizeMaximized && previous == kSizeMinimized)
        return;
    // A window shown maximized becomes so when the window system gets round
    // to it, which may be after the start-up message and in more than one
    // step: that is the start's own size, which the panes are fitted to, not
    // a change they follow. Once the window leaves that state, its sizes are
    // the user's.
    if (m_awaitingMaximized) {
        if (type == kSizeMaximized) {
            m_lastResizeRect = windowRect;
            if (m_started)
                FitPanesToWindow();
            return;
        }
        m_awaitingMaximized = false;
    }
    // Without an earlier size there is nothing to keep in proportion.
    if (m_started && m_lastResizeRect.width() > 0 && m_lastResizeRect.height() > 0) {
        const float rx = float(windowRect.width()) / float(m_lastResizeRect.width());
        const float ry = float(windowRect.height()) / float(m_lastResizeRect.height());
        auto scaled = [](int current, float ratio) { return std::max(RoundHalfUp(double(current * ratio)), 40); };
        struct Change
        {
            VSplitterWnd *splitter;
            int column;
            int width;
            int row;
            int height;
        };
        QList<Change> changes;
        int current = 0;
        int minimum = 0;
        int currentRow = 0;
        m_mainSplitter->GetColumnInfo(0, current, minimum);
        m_mainSplitter->GetRowInfo(0, currentRow, minimum);
        changes.append({m_mainSplitter, 0, scaled(current, rx), 0, scaled(currentRow, ry)});
        for (const VPaneEntry &entry : m_panes) {
            entry.splitter->GetColumnInfo(entry.column, current, minimum);
            entry.splitter->GetRowInfo(entry.row, currentRow, minimum);
            changes.append({entry.splitter, entry.column, scaled(current, rx), entry.row, scaled(currentRow, ry)});
        }
        for (const Change &change : changes) {
            change.splitter->SetColumnInfo(change.column, change.width, kMinimumPaneSize);
            change.splitter->SetRowInfo(change.row, change.height, kMinimumPaneSize);
            change.splitter->RecalcLayout();
        }
    }
    m_lastResizeRect = windowRect;
}

void CMainFrame::KeepNormalPlacement()
{
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        m_normalPlacement = QRect(frameGeometry().topLeft(), geometry().size());
}

void CMainFrame::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    KeepNormalPlacement();
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    KeepNormalPlacement();
    if (!m_created)
        return;
    const Qt::WindowStates state = windowState();
    const SizeType type = (state & Qt::WindowMinimized) ? kSizeMinimized
                          : (state & Qt::WindowMaximized) ? kSizeMaximized
                                                           : kSizeRestored;
    OnSize(type, frameGeometry());
}

void CMainFrame::FitPanesToWindow()
{
    if (!m_mainSplitter)
        return;
    // Each fitting starts from the sizes the start gave, so that a passing
    // size on the way to the final one leaves nothing behind.
    if (!m_firstStart)
        RestorePaneSizes();
    // Outer splitters first: a nested one gets its size from its cell.
    QList<VSplitterWnd *> splitters{m_mainSplitter};
    for (int i = 0; i < splitters.size(); ++i) {
        VSplitterWnd *splitter = splitters[i];
        splitter->RecalcLayout();
        for (int r = 0; r < splitter->RowCount(); ++r) {
            for (int c = 0; c < splitter->ColumnCount(); ++c) {
                if (auto *inner = qobject_cast<VSplitterWnd *>(splitter->Pane(r, c)))
                    splitters.append(inner);
            }
        }
        QWidget *tree = GetPaneWindow(kPaneLeftView);
        for (const bool columns : {true, false}) {
            const int count = columns ? splitter->ColumnCount() : splitter->RowCount();
            if (count < 2)
                continue;
            bool squeezed = m_firstStart;
            for (int t = 0; t < count && !squeezed; ++t) {
                int current = 0;
                int minimum = 0;
                if (columns)
                    splitter->GetColumnInfo(t, current, minimum);
                else
                    splitter->GetRowInfo(t, current, minimum);
                // A pane closed on purpose (a script's "VIEWFOLDERTREE" gives
                // it no minimum) stays closed; any other below a usable size
                // is shared out afresh.
                const int ideal = columns ? splitter->ColumnIdeal(t) : splitter->RowIdeal(t);
                const bool closedOnPurpose = t < count - 1 && ideal == 0 && minimum == 0;
                squeezed = !closedOnPurpose && current < kUsablePaneSize;
            }
            if (!squeezed)
                continue;
            // The folder tree takes a quarter of the width (a third of the
            // height when it stands above the list); the other panes share
            // the rest evenly.
            const int total = (columns ? splitter->width() : splitter->height())
                              - (count - 1) * VSplitterWnd::kDividerWidth;
            int left = total;
            for (int t = 0; t < count - 1; ++t) {
                bool holdsTree = false;
                for (int other = 0; other < (columns ? splitter->RowCount() : splitter->ColumnCount()); ++other)
                    holdsTree = holdsTree || (tree && (columns ? splitter->Pane(other, t) : splitter->Pane(t, other)) == tree);
                const int size = holdsTree ? total / (columns ? 4 : 3) : left / (count - t);
                if (columns)
                    splitter->SetColumnInfo(t, size, kMinimumPaneSize);
                else
                    splitter->SetRowInfo(t, size, kMinimumPaneSize);
                left -= size;
            }
        }
        splitter->RecalcLayout();
    }
}

QList<VMessageTarget *> CMainFrame::ScriptTargets() const
{
    QList<VMessageTarget *> targets;
    for (const VMessageTargetRef &ref : m_scriptTargets) {
        if (VMessageTarget *target = ref.Get())
            targets.append(target);
    }
    return targets;
}

void CMainFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Coming back to the window runs the refreshes other programs asked for
    // meanwhile, unless one of their commands is running right now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && VClientContext::Quiet() == 0)
        RunOpenInterfaceRefresh();
    if (event->type() == QEvent::WindowStateChange && m_created && (windowState() & Qt::WindowMinimized))
        OnSize(kSizeMinimized, frameGeometry());
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        HideWindowsOfTheirOwn();
        event->accept();
        m_closeAccepted = true;
        return;
    }
    if (VClientContext::Quiet() == 0 && CanCloseClient(0) != 0) {
        event->ignore();
        m_closeAccepted = false;
        return;
    }
    m_closing = true;
    m_closeAccepted = true;
    ReleaseTwain();
    HideWindowsOfTheirOwn();
    event->accept();
}

void CMainFrame::HideWindowsOfTheirOwn()
{
    // The program's loop ends when its last window closes: a window of its
    // own left shown would keep the program running after the main window,
    // in a session that has ended. A dialog still waiting for its answer is
    // left to give it.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && !window->isModal())
            window->hide();
    }
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (ProcessMessage(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// --- commands ---------------------------------------------------------------

bool CMainFrame::OnCommand(VWParam wParam, VLParam lParam)
{
    struct Running
    {
        Running() { s_commandRunning = 1; }
        ~Running() { s_commandRunning = 0; }
    } running;
    if (wParam > 0x1FFFF)
        return false; // control notifications go their own way
    const int id = int(wParam > 0x10000 ? wParam - 0x10000 : wParam);
    if (m_hub.ForwardCommand(id, lParam)) {
        // Subscribers took it: the frame's own handlers and the panes do not
        // run, and the command message ends in the default procedure.
        const VWindowMessage command = MakeMessage<&kWmCommand>(VWParam(id), lParam);
        DefWindowProc(command.id, command.wParam, command.lParam);
        return false;
    }
    const bool panesFirst = PanesGoFirst(id);
    if (!panesFirst && HandleOwnCommand(id))
        return true;
    const int active = ActivePaneIndex();
    bool done = false;
    if (auto *view = qobject_cast<VPaneView *>(GetPaneAt(active)))
        done = view->OnCmdMsg(id);
    else if (auto *control = dynamic_cast<VPaneControl *>(GetPaneAt(active)))
        done = control->OnCmdMsg(id); // a viewer of the preview pane is the pane's window itself
    if (!done && panesFirst)
        done = HandleOwnCommand(id);
    if (!done) {
        if (const VPreviewCommand *preview = FindPreviewCommand(id)) {
            Broadcast(*preview->message);
            return true;
        }
    }
    return done;
}

int CMainFrame::CommandState(int commandId)
{
    if (commandId == kToolBarControlId || commandId == VStatusBar::kControlId)
        return 1;
    if (m_hub.CommandSubscriptionCount(commandId) > 0)
        return 1;
    const int own = OwnCommandState(commandId);
    if (own >= 0 && !PanesGoFirst(commandId))
        return own & 1;
    const int active = ActivePaneIndex();
    int state = -1;
    if (auto *view = qobject_cast<VPaneView *>(GetPaneAt(active)))
        state = view->OnUpdateCmd(commandId);
    else if (auto *control = dynamic_cast<VPaneControl *>(GetPaneAt(active)))
        state = control->OnUpdateCmd(commandId);
    if (state >= 0)
        return state & 7;
    if (own >= 0)
        return own & 1;
    // The preview's commands do not depend on which pane has the focus: the
    // viewer answers for them wherever they are given.
    if (const VPreviewCommand *preview = FindPreviewCommand(commandId))
        return int(Broadcast(*preview->update)) & 7;
    return 0;
}

void CMainFrame::UpdateCommandUi()
{
    static constexpr char kCheckFromState[] = "tessivoCheckFromState";
    std::function<void(const QList<QAction *> &)> update = [&](const QList<QAction *> &actions) {
        for (QAction *action : actions) {
            if (action->menu()) {
                update(action->menu()->actions());
                continue;
            }
            const int id = action->data().toInt();
            if (id <= 0 || action->isSeparator())
                continue;
            const int state = CommandState(id);
            const bool enabled = state & 1;
            action->setEnabled(enabled);
            // A command that reports a check state shows it as a tick; the
            // action stays checkable from then on, its tick following the state.
            const bool checked = ((state >> 1) & 3) == 1;
            if (checked && !action->isCheckable()) {
                action->setCheckable(true);
                action->setProperty(kCheckFromState, true);
            }
            if (action->property(kCheckFromState).toBool())
                action->setChecked(checked);
            // A command whose window comes later says so until its window
            // registers.
            if (IsAwaitingItsWindow(id) && !enabled)
                action->setToolTip(VMenuTables::NotYetAvailableTip());
            else if (enabled && action->toolTip() == VMenuTables::NotYetAvailableTip())
                action->setToolTip(QString());
        }
    };
    update(menuBar()->actions());
    update(m_accelerators);
    for (QToolBar *bar : m_toolBars)
        update(bar->actions());
}

void CMainFrame::SavePartsState()
{
    if (auto *recent = qobject_cast<VRecentBar *>(m_recentBar))
        recent->SaveLists();
    for (VFolderTreeCtrl *tree : findChildren<VFolderTreeCtrl *>())
        tree->SaveExpandedState();
}

void AddRecentFolder(const QString &name, int32_t hFolder)
{
    if (VRecentBar *bar = VRecentBar::Instance())
        bar->FolderListed(name, hFolder);
}

namespace {

// The entries of the recently-used documents that name the document.
QList<int> RecentEntriesOf(VHistoryComboBox *combo, int32_t hDoc)
{
    QList<int> entries;
    const QString data = QString::number(hDoc);
    for (int i = 0; combo && i < combo->count(); ++i) {
        if (combo->ItemDataText(i) == data)
            entries.append(i);
    }
    return entries;
}

VHistoryComboBox *RecentDocumentsBox()
{
    CMainFrame *frame = CMainFrame::Instance();
    return frame ? frame->RecentDocuments() : nullptr;
}

} // namespace

void RenameRecentDocument(const VDocumentRecord &record)
{
    VHistoryComboBox *combo = RecentDocumentsBox();
    const QString text = record.GetName() + record.GetExtension();
    for (const int index : RecentEntriesOf(combo, record.GetHDoc())) {
        combo->setItemText(index, text);
        if (index == combo->currentIndex())
            combo->setEditText(text);
    }
}

void ShowRecentDocument(int32_t hDoc)
{
    VHistoryComboBox *combo = RecentDocumentsBox();
    if (!combo || combo->ItemDataText(combo->currentIndex()) == QString::number(hDoc))
        return;
    const QList<int> entries = RecentEntriesOf(combo, hDoc);
    combo->setCurrentIndex(entries.isEmpty() ? -1 : entries.first());
    if (entries.isEmpty())
        combo->setEditText(QString());
}

void ForgetRecentDocument(int32_t hDoc)
{
    VHistoryComboBox *combo = RecentDocumentsBox();
    const QList<int> entries = RecentEntriesOf(combo, hDoc);
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        combo->removeItem(*it);
}

void AddRecentDocument(const VDocumentRecord &record)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (frame && frame->RecentDocuments()) {
        VHistoryComboBox *combo = frame->RecentDocuments();
        const int index = combo->AddItem(record.GetName() + record.GetExtension(),
                                         QString::number(record.GetHDoc()));
        if (index >= 0)
            combo->setCurrentIndex(index);
    }
    if (VClientSettings *settings = Settings()) {
        settings->RecordOpening(record.GetHDoc(), int32_t(QDateTime::currentSecsSinceEpoch()));
        settings->Save(); // the opening history reaches the disk at once
    }
}
