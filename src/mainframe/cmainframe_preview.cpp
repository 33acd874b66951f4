/*
 * Shows the selected document in the preview pane by putting a registered viewer into the pane's
 * splitter cell. CreatePreviewViewers has to run first, as it fills the viewer table that the
 * later steps search. OnSelectionChanged then shows a record at once or keeps a copy of it and
 * marks it pending. OnPreviewTick passes that copy to ShowInPreview, which picks a viewer kind
 * from the file name, has SwitchPreviewViewer swap the window in and sends it the selection
 * message. m_viewers and m_viewerKinds are parallel lists, so an index means the same viewer in
 * both.
 */
#include "cmainframe.h"

#include "vaskuser.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdocumentrecord.h"
#include "vpanes.h"
#include "vpreviewtypes.h"
#include "vsplitterwnd.h"

#include <algorithm>

namespace {

VMessageTarget *Target(QWidget *window)
{
    return dynamic_cast<VMessageTarget *>(window);
}

// Answers 0 without sending when the viewer is null or takes no messages.
VLResult SendToViewer(QWidget *viewer, const VWindowMessage &message)
{
    VMessageTarget *target = Target(viewer);
    return target ? DeliverMessage(*target, message) : 0;
}

// Joined without a separator, so the extension has to bring its own dot.
QString FileNameOf(const VDocumentRecord &record)
{
    return record.GetName() + record.GetExtension();
}

} // namespace

bool IsPreviewFile(const QString &fileName)
{
    for (int kind = kPreviewRichText; kind <= kPreviewOrderForm; ++kind) {
        if (VPreviewTypes::Accepts(kind, fileName))
            return true;
    }
    return false;
}

// Narrower than IsPreviewFile: a name accepted by the HTML kind counts only when it is also an
// Office file for that view.
bool CanShowInOwnViewer(const QString &fileName)
{
    return VPreviewTypes::Accepts(kPreviewRichText, fileName)
           || (VPreviewTypes::Accepts(kPreviewHtml, fileName) && VPreviewTypes::IsOfficeFileForHtmlView(fileName));
}

QWidget *CMainFrame::PreviewPaneWindow() const
{
    return GetPaneWindow(kPanePreview);
}

void CMainFrame::RegisterPreviewViewer(int kind, QWidget *viewer)
{
    if (!viewer)
        return;
    const auto existing = std::find(m_viewerKinds.begin(), m_viewerKinds.end(), kind);
    if (existing != m_viewerKinds.end()) {
        // Registering a kind again replaces the window in its old slot, which keeps the two lists
        // aligned.
        m_viewers[size_t(existing - m_viewerKinds.begin())] = viewer;
        return;
    }
    m_viewers.emplace_back(viewer);
    m_viewerKinds.push_back(kind);
}

void CMainFrame::KeepUnsavedEdits()
{
    // Hidden viewers are asked too, since one swapped out earlier may still hold edits; destroyed
    // ones read as null and are skipped.
    for (const QPointer<QWidget> &viewer : m_viewers) {
        if (auto *control = dynamic_cast<VPaneControl *>(viewer.data()))
            control->KeepUnsavedEdits();
    }
}

// Null means either that the kind was never registered or that its window has since been
// destroyed.
QWidget *CMainFrame::FindPreviewViewer(int kind) const
{
    const auto found = std::find(m_viewerKinds.begin(), m_viewerKinds.end(), kind);
    return found != m_viewerKinds.end() ? m_viewers[size_t(found - m_viewerKinds.begin())].data() : nullptr;
}

void CMainFrame::CreatePreviewViewers()
{
    VClientSettings *settings = VClientSettings::Instance();
    const int pane = FindPaneByKey(kPanePreview);
    if (!settings || !settings->m_Show3dEyeOnNextStart || pane < 0)
        return;
    // The window already in the pane serves as the rich-text viewer, so it needs no factory and
    // keeps the pane's control id.
    QWidget *richText = GetPaneAt(pane);
    RegisterPreviewViewer(kPreviewRichText, richText);
    int nextControlId = 59848;
    struct Candidate
    {
        int kind;
        int32_t *setting;
        const char16_t *failure;
    };
    const Candidate candidates[] = {
        {kPreviewHtml, &settings->m_Show3dEye_IE_OnNextStart,
         u"Вы не сможете просматривать HTML файлы, файлы графики JPG и GIF, так как у Вас не установлен Internet Explorer версии 4.0 или выше."},
        {kPreviewBitmap, &settings->m_Show3dEye_BMP_OnNextStart,
         u"Файл формата BMP (Bitmap image) не может быть отображен."},
        {kPreviewPcx, &settings->m_Show3dEye_PCX_OnNextStart, u"Файл формата PCX (PCX image) не может быть отображен."},
    };
    const VPaneEntry entry = m_panes[pane];
    for (const Candidate &candidate : candidates) {
        if (!*candidate.setting)
            continue;
        // A viewer this program does not bring is simply not offered; only one
        // that fails to start switches its setting off.
        const VPreviewTypes::ViewerFactory factory = VPreviewTypes::Factory(candidate.kind);
        if (!factory)
            continue;
        QWidget *viewer = factory(entry.splitter);
        if (!viewer) {
            AskUser(QString::fromUtf16(candidate.failure), QString(), VMB::Ok | VMB::IconHand);
            *candidate.setting = 0;
            continue;
        }
        viewer->hide();
        // Ids are used up only by viewers that were created: if the HTML one is skipped, the
        // bitmap viewer gets 59848.
        SetControlId(viewer, nextControlId++);
        RegisterPreviewViewer(candidate.kind, viewer);
    }
    for (size_t i = 0; i < m_viewers.size(); ++i) {
        if (m_viewerKinds[i] == kPreviewRichText)
            continue;
        if (VMessageTarget *target = Target(m_viewers[i]))
            m_hub.SubscribeMessage(RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED, target);
    }
}

QWidget *CMainFrame::SwitchPreviewViewer(int kind)
{
    if (!s_previewPresent)
        return nullptr;
    QWidget *viewer = FindPreviewViewer(kind);
    const int pane = FindPaneByKey(kPanePreview);
    QWidget *current = GetPaneAt(pane);
    if (!viewer || !current)
        return nullptr;
    if (viewer == current)
        return viewer;
    const VPaneEntry &entry = m_panes[pane];
    // The two windows trade their cell ids, so the cell finds the new one.
    const int currentId = ControlId(current);
    // Must precede ReplacePane: the viewer has to carry the cell's id by then, and the outgoing
    // window keeps the viewer's old id for the next swap.
    SetControlId(current, ControlId(viewer));
    SetControlId(viewer, currentId);
    entry.splitter->ReplacePane(entry.row, entry.column, viewer);
    viewer->show();
    entry.splitter->RecalcLayout();
    viewer->update();
    return viewer;
}

int CMainFrame::ShowInPreview(int flags, const VDocumentRecord *record)
{
    VFrameGlobals::PreviewedDocument() = record ? record->GetHDoc() : 0;
    if (!record)
        m_richTextPosition = 0;
    // With flag 0x800 a record other than the stored one is ignored. For the same document a
    // name-change broadcast is enough, unless an error pane is showing; then the code goes on to a
    // full reload.
    if ((flags & 0x800) && m_storedDocument && record) {
        if (record->GetHDoc() != m_storedDocument->GetHDoc())
            return 0;
        if (!m_errorShown || !m_errorPane) {
            Broadcast(MakeMessage<&RWM_FILENAME_CHANGED>(record));
            return 0;
        }
    }
    // Taken before the switch, because afterwards the pane key leads to the new viewer.
    QWidget *previous = PreviewPaneWindow();
    m_errorShown = false;
    QWidget *switched = nullptr;
    int chosen = -1;
    if (record) {
        const QString fileName = FileNameOf(*record);
        // The lowest accepting kind wins, so the order of the kind constants decides between
        // viewers that take the same file.
        for (int kind = kPreviewRichText; kind <= kPreviewOrderForm; ++kind) {
            if (VPreviewTypes::Accepts(kind, fileName)) {
                chosen = kind;
                break;
            }
        }
        if (chosen >= 0)
            switched = SwitchPreviewViewer(chosen);
    }
    if (chosen != kPreviewRichText)
        m_richTextPosition = 0;
    // The viewer that left the cell gets a null record, so it no longer has a current document.
    if (switched && switched != previous)
        SendToViewer(previous, MakeMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(0x1000, nullptr));
    // When no kind accepts the file or its viewer is unavailable, the window already in the pane
    // receives the record.
    QWidget *target = switched ? switched : previous;
    SendToViewer(target, MakeMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(flags, record));
    return 1;
}

void CMainFrame::OnSelectionChanged(int flags, const VDocumentRecord *record)
{
    // With a document already stored, flag 0x400 shows the given record directly and leaves the
    // stored copy and any pending preview as they were.
    if ((flags & 0x400) && m_storedDocument) {
        ShowInPreview(flags, record);
        return;
    }
    m_storedDocument.reset();
    m_storedFlags = 0;
    if (record) {
        // Copied because the preview may be shown ticks later, when the caller's record may be
        // gone.
        m_storedDocument = std::make_unique<VDocumentRecord>(*record);
        m_storedFlags = flags;
    }
    if (flags & 0x400) {
        ShowInPreview(m_storedFlags, m_storedDocument.get());
        return;
    }
    // Each new selection restarts the count, so moving quickly through the list loads only the row
    // where it stops.
    m_previewTicks = 0;
    m_previewPending = true;
    if (m_storedDocument)
        VFrameGlobals::PreviewedDocument() = m_storedDocument->GetHDoc();
}

void CMainFrame::OnPreviewTick()
{
    if (!s_previewPresent || !m_previewPending)
        return;
    ++m_previewTicks;
    // After a selection the count is 0; the first tick makes it 1 and returns, the second makes it
    // 2 and shows the document.
    if (m_previewTicks <= 1)
        return;
    if (m_server->IsBusy()) {
        // Taking the tick back holds the count at 1, so the next tick tries again instead of
        // starting the delay over.
        --m_previewTicks;
        return;
    }
    m_previewPending = false;
    ShowInPreview(m_storedFlags, m_storedDocument.get());
}

void CMainFrame::ShowStartPreview()
{
    // The delay lets a person move through the list without each row being
    // loaded; the list's first fill at the start is no such move, and with
    // nothing chosen there is nothing to load. A chosen document (the one
    // shown when the program last ended) still waits its delay, as loading it
    // now would hold back the first paint of the list.
    if (!s_previewPresent || !m_previewPending || m_storedDocument || m_server->IsBusy())
        return;
    // Cleared so that the next tick doesn't send the same empty preview again.
    m_previewPending = false;
    ShowInPreview(m_storedFlags, nullptr);
}
