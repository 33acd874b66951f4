#include "framefixture.h"

#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdocumentrecord.h"
#include "vpanes.h"
#include "vpreviewtypes.h"
#include "vsplitterwnd.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QToolBar>

namespace {

// A viewer that records the preview messages it is sent.
class RecordingViewer : public QPlainTextEdit, public VMessageTarget
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    struct Shown
    {
        VWParam flags;
        int32_t document; // -1: no record
    };
    QList<Shown> shown;
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        if (id == RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED) {
            const auto *record = reinterpret_cast<const VDocumentRecord *>(lParam);
            shown.append({wParam, record ? record->GetHDoc() : -1});
        }
        return 1;
    }
};

class PreviewTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Settings().m_StartCount = 2;
        Settings().m_Show3dEyeOnNextStart = 1;
        Settings().m_SplitTypeWith3dEye = 0;
        Settings().m_Show3dEye_BMP_OnNextStart = 1;
        Settings().m_Show3dEye_IE_OnNextStart = 1;
        Settings().m_ViewExt_DibView = QStringLiteral(".bmp");
        VPreviewTypes::SetViewerFactory(kPreviewBitmap, [this](QWidget *parent) {
            bitmapViewer = new RecordingViewer(parent);
            return bitmapViewer;
        });
    }
    void TearDown() override
    {
        VPreviewTypes::Clear();
        FrameTest::TearDown();
    }

    static VDocumentRecord Document(int32_t handle, const QString &name, const QString &extension)
    {
        VDocumentRecord record;
        record.SetHDoc(handle);
        record.SetName(name);
        record.SetExtension(extension);
        return record;
    }
    VLResult Select(int flags, const VDocumentRecord *record)
    {
        return frame->HandleWindowMessage(RWM_LIST_ITEMSELCHANGED, VWParam(flags), reinterpret_cast<VLParam>(record));
    }
    // The rich-text viewer of the layout records too: it is replaced by one.
    RecordingViewer *StartWithRecordingRichText()
    {
        StartFrame();
        const VPaneEntry entry = frame->Panes()[frame->FindPaneByKey(kPanePreview)];
        auto *rich = new RecordingViewer;
        SetControlId(rich, ControlId(entry.splitter->Pane(entry.row, entry.column)));
        delete entry.splitter->ReplacePane(entry.row, entry.column, rich);
        frame->CreatePreviewViewers();
        return rich;
    }

    RecordingViewer *bitmapViewer = nullptr;
};

TEST_F(PreviewTest, ViewersAreMadeOnceAndTheFailedOneIsSwitchedOff)
{
    // The HTML viewer is not part of this program: its setting stays; the
    // bitmap viewer starts hidden beside the rich-text one.
    RecordingViewer *rich = StartWithRecordingRichText();
    EXPECT_EQ(frame->FindPreviewViewer(kPreviewRichText), rich);
    EXPECT_EQ(frame->FindPreviewViewer(kPreviewBitmap), bitmapViewer);
    EXPECT_EQ(frame->FindPreviewViewer(kPreviewHtml), nullptr);
    EXPECT_FALSE(bitmapViewer->isVisible());
    EXPECT_EQ(ControlId(bitmapViewer), 59848);
    EXPECT_EQ(Settings().m_Show3dEye_IE_OnNextStart, 1);
    frame.reset();

    // A viewer that cannot be made is reported once and switched off.
    VPreviewTypes::SetViewerFactory(kPreviewBitmap, [](QWidget *) { return nullptr; });
    StartWithRecordingRichText();
    EXPECT_EQ(answers->LastText(), QStringLiteral("Файл формата BMP (Bitmap image) не может быть отображен."));
    EXPECT_EQ(Settings().m_Show3dEye_BMP_OnNextStart, 0);
}

TEST_F(PreviewTest, ASelectionIsShownOnTheSecondTickAfterTheLastChange)
{
    RecordingViewer *rich = StartWithRecordingRichText();
    const VDocumentRecord a = Document(1, QStringLiteral("a"), QStringLiteral(".txt"));
    const VDocumentRecord b = Document(2, QStringLiteral("b"), QStringLiteral(".txt"));
    const VDocumentRecord c = Document(3, QStringLiteral("c"), QStringLiteral(".txt"));
    EXPECT_EQ(Select(0, &a), 1);
    clock->Tick(CMainFrame::kTimerPreview);
    Select(0, &b);
    Select(0, &c);
    EXPECT_EQ(VFrameGlobals::PreviewedDocument(), 3);
    clock->Tick(CMainFrame::kTimerPreview);
    EXPECT_TRUE(rich->shown.isEmpty());
    // A request running holds the showing back a tick.
    server->busy = true;
    clock->Tick(CMainFrame::kTimerPreview);
    EXPECT_TRUE(rich->shown.isEmpty());
    server->busy = false;
    clock->Tick(CMainFrame::kTimerPreview);
    ASSERT_EQ(rich->shown.size(), 1);
    EXPECT_EQ(rich->shown[0].document, 3);
    clock->Tick(CMainFrame::kTimerPreview);
    EXPECT_EQ(rich->shown.size(), 1);

    // Clearing the selection: the viewer gets no record after the delay.
    Select(0, nullptr);
    clock->Tick(CMainFrame::kTimerPreview);
    clock->Tick(CMainFrame::kTimerPreview);
    ASSERT_EQ(rich->shown.size(), 2);
    EXPECT_EQ(rich->shown[1].document, -1);
}

// The end of the start shows the first screen whole: the tool bars' states
// for the filled panes, and the list's first choice of nothing in the
// preview, without the idle update or the preview's delay; a document chosen
// at the start still waits its delay.
TEST_F(PreviewTest, TheStartsFirstScreenShowsTheToolBarsStatesAndAnEmptyPreviewAtOnce)
{
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "a document chosen" : "nothing chosen");
        MakeFrame();
        frame->CreateAndShow(0);
        const VPaneEntry entry = frame->Panes()[frame->FindPaneByKey(kPanePreview)];
        auto *rich = new RecordingViewer;
        SetControlId(rich, ControlId(entry.splitter->Pane(entry.row, entry.column)));
        delete entry.splitter->ReplacePane(entry.row, entry.column, rich);
        frame->CreatePreviewViewers();
        // The list's first fill tells its choice before the start ends.
        const VDocumentRecord document = Document(7, QStringLiteral("a"), QStringLiteral(".txt"));
        Select(0, chosen ? &document : nullptr);
        frame->OnStartMessage();

        int disabled = 0;
        for (const QToolBar *bar : frame->ToolBars()) {
            for (QAction *action : bar->actions()) {
                const int id = action->data().toInt();
                if (id <= 0 || action->isSeparator())
                    continue;
                EXPECT_EQ(action->isEnabled(), frame->IsCommandEnabled(id)) << id;
                disabled += action->isEnabled() ? 0 : 1;
            }
        }
        EXPECT_GT(disabled, 0);

        if (!chosen) {
            ASSERT_EQ(rich->shown.size(), 1);
            EXPECT_EQ(rich->shown[0].document, -1);
            EXPECT_FALSE(frame->IsPreviewPending());
            clock->Tick(CMainFrame::kTimerPreview);
            clock->Tick(CMainFrame::kTimerPreview);
            EXPECT_EQ(rich->shown.size(), 1);
        } else {
            EXPECT_TRUE(rich->shown.isEmpty());
            clock->Tick(CMainFrame::kTimerPreview);
            clock->Tick(CMainFrame::kTimerPreview);
            ASSERT_EQ(rich->shown.size(), 1);
            EXPECT_EQ(rich->shown[0].document, 7);
        }
        frame.reset();
    }
}

TEST_F(PreviewTest, ShowAtOnceAndRefreshFlags)
{
    RecordingViewer *rich = StartWithRecordingRichText();
    const VDocumentRecord stored = Document(10, QStringLiteral("a"), QStringLiteral(".txt"));
    const VDocumentRecord other = Document(11, QStringLiteral("b"), QStringLiteral(".txt"));
    Select(0x400, &stored); // nothing stored yet: stored and shown at once
    ASSERT_EQ(rich->shown.size(), 1);
    EXPECT_EQ(rich->shown[0].document, 10);
    ASSERT_NE(frame->StoredPreviewDocument(), nullptr);

    // With a stored document, 0x400 shows the new record but keeps the old copy.
    Select(0x400, &other);
    ASSERT_EQ(rich->shown.size(), 2);
    EXPECT_EQ(rich->shown[1].document, 11);
    EXPECT_EQ(rich->shown[1].flags, 0x400u);
    EXPECT_EQ(frame->StoredPreviewDocument()->GetHDoc(), 10);

    // A refresh of another document is ignored; of the stored one, only the
    // subscribers hear of the changed file.
    Subscriber listener;
    frame->Hub().SubscribeMessage(RWM_FILENAME_CHANGED, &listener);
    EXPECT_EQ(frame->ShowInPreview(0x800, &other), 0);
    EXPECT_EQ(frame->ShowInPreview(0x800, &stored), 0);
    EXPECT_EQ(rich->shown.size(), 2);
    EXPECT_EQ(listener.Count(RWM_FILENAME_CHANGED), 1);
}

TEST_F(PreviewTest, TheViewerIsChosenByFileTypeAndErrorsFallBackToText)
{
    RecordingViewer *rich = StartWithRecordingRichText();
    const VDocumentRecord picture = Document(20, QStringLiteral("plan"), QStringLiteral(".bmp"));
    const VDocumentRecord text = Document(21, QStringLiteral("note"), QStringLiteral(".txt"));
    const VDocumentRecord unknown = Document(22, QStringLiteral("data"), QStringLiteral(".xyz"));

    EXPECT_EQ(frame->ShowInPreview(0, &picture), 1);
    EXPECT_EQ(frame->PreviewPaneWindow(), bitmapViewer);
    EXPECT_TRUE(bitmapViewer->isVisible());
    EXPECT_FALSE(rich->isVisible());
    ASSERT_EQ(rich->shown.size(), 1);
    EXPECT_EQ(rich->shown[0].flags, 0x1000u); // told it is being replaced
    EXPECT_EQ(rich->shown[0].document, -1);
    EXPECT_EQ(bitmapViewer->shown.last().document, 20);
    EXPECT_EQ(ControlId(bitmapViewer), 0xE900 + 16); // the cell's id moved with it

    // A type no viewer takes stays in the viewer that holds the cell.
    frame->ShowInPreview(0, &unknown);
    EXPECT_EQ(frame->PreviewPaneWindow(), bitmapViewer);
    EXPECT_EQ(bitmapViewer->shown.last().document, 22);

    frame->ShowInPreview(0, &text);
    EXPECT_EQ(frame->PreviewPaneWindow(), rich);
    EXPECT_EQ(rich->shown.last().document, 21);

    // The bitmap viewer fails: the text viewer takes over; a refresh of the
    // stored document then reloads instead of only renaming.
    Select(0x400, &picture);
    frame->HandleWindowMessage(RWM_SHOW_3DIRI_ERROR, 0, 0);
    EXPECT_EQ(frame->PreviewPaneWindow(), rich);
    const int before = int(rich->shown.size());
    frame->ShowInPreview(0x800, &picture);
    EXPECT_EQ(frame->PreviewPaneWindow(), bitmapViewer);
    EXPECT_EQ(bitmapViewer->shown.last().document, 20);
    EXPECT_EQ(int(rich->shown.size()), before + 1); // told it is replaced

    // A wrong file type: shown as text.
    frame->HandleWindowMessage(RWM_SHOW_3DIRI_WRONG_FILE_TYPE, 0, 0);
    EXPECT_EQ(frame->PreviewPaneWindow(), rich);
    EXPECT_EQ(rich->shown.last().document, 20);
    EXPECT_EQ(rich->shown.last().flags, 0u);
}

TEST_F(PreviewTest, FileTypeQuestionsOfOtherWindows)
{
    EXPECT_TRUE(IsPreviewFile(QStringLiteral("a.txt")));
    EXPECT_TRUE(IsPreviewFile(QStringLiteral("a.BMP")));
    EXPECT_FALSE(IsPreviewFile(QStringLiteral("a.xyz")));
    EXPECT_TRUE(CanShowInOwnViewer(QStringLiteral("a.rtf")));
    EXPECT_FALSE(CanShowInOwnViewer(QStringLiteral("a.bmp")));
    VPreviewTypes::SetFileTest(kPreviewHtml, [](const QString &name) { return name.endsWith(QLatin1String(".doc")); });
    VPreviewTypes::SetOfficeTest([](const QString &name) { return name.endsWith(QLatin1String(".doc")); });
    EXPECT_TRUE(CanShowInOwnViewer(QStringLiteral("a.doc")));
}

} // namespace
