#pragma once

#include "vdocumentrecord.h"
#include "vobjectlocation.h"
#include "vpanes.h"
#include "vreplacedialog.h"
#include "vtextfilecodec.h"
#include "vtypedmessages.h"

#include <QPointer>
#include <QTextEdit>

#include <cstdint>
#include <functional>

class QMenu;
class QPrinter;

// Viewer kind 0 of the preview pane: shows RTF and plain-text files of the
// selected document, edits them once the document is checked out by the
// user (taking it on the first keystroke), saves the edits into the
// document's local file, and shows every notice and error of the pane as
// marked-up text. The stream mode and the code page of the file shown are
// the view's; there is one view.
class VRichEditView : public QTextEdit, public VMessageTarget, public VPaneControl
{
    Q_OBJECT
public:
    enum StreamMode { kModeNone = 0, kModeText = 1, kModeRtf = 2 };

    explicit VRichEditView(QWidget *parent = nullptr);
    ~VRichEditView() override;

    // The factory of the preview pane and the file tests of the main window.
    static void Install();

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    void AttachToFrame(VMainFrameInterface *frame) override;
    void KeepUnsavedEdits() override;
    bool OnCmdMsg(int commandId) override;
    int OnUpdateCmd(int commandId) override;

    // The steps of showing a selection; answers 1 when a file is shown.
    int ShowItem(int flags, const VDocumentRecord *record);
    void ShowMessageText(const QString &markedText, int alignment);
    void ShowError(const QString &text);
    int SaveToFile(const VDocumentRecord &record, const QString &path, bool tellTheList = true);
    // Takes the document for editing when the view is read-only and nobody
    // holds it; answers whether the view is editable afterwards.
    bool TakeForEditingOnDemand();
    void Recode();
    void ConvertToRtf();
    void ConvertToText();
    void PrintTo(QPrinter *printer);
    void PrintPreview();
    // The print dialog, then printing on the printer chosen there.
    void Print();
    void CopyAsPlainText();
    // The font dialog for the selection (text mode: for the whole text).
    void ChooseFont();
    // Ctrl + wheel in text mode: the whole text's height, by wheel delta
    // (120 a notch, positive away from the user: smaller).
    void ZoomTextByWheel(int delta);
    // Ctrl + Shift + "," / ".": the selection's height in RTF mode.
    void StepSelectionHeight(bool larger);
    // The replace window beside the text; null while it is closed.
    void ShowReplaceDialog();
    VReplaceDialog *ReplaceDialog() const { return m_replaceDialog; }
    // Finds the text from the selection on, going round to the start once;
    // reports a text it cannot find.
    bool FindNext(const QString &text, int flags);
    bool ReplaceNext(const QString &text, const QString &with, int flags);
    int ReplaceAll(const QString &text, const QString &with, int flags);
    // Files dropped on the text; false when they were refused.
    bool DropFiles(const QStringList &paths, const QPoint &at);

    // The clock of the edit-time counter (seconds since 1970); tests set their own.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

    StreamMode Mode() const { return m_mode; }
    bool IsMessageShown() const { return m_messageFlag; }
    bool IsViewReadOnly() const { return m_readOnly; }
    const QString &LocalPath() const { return m_localPath; }
    const VDocumentRecord &ShownRecord() const { return m_record; }
    // Why an RTF file stays read-only; empty when it does not.
    const QString &KeepReason() const { return m_keepReason; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void ClearItem();
    void ResetContent();
    void ApplyDefaultFormat(int alignment);
    int LoadFile(const VDocumentRecord &record, const QString &path);
    void ShowPlainText(QString text);
    QString SelectedText() const;
    void UpdateReadOnly();
    void UpdateEditTime(bool saving = false);
    void StoreSelection();
    void RestoreStoredSelection();
    void RestoreSelection(int start, int end);
    void ReportNotFound(const QString &text);
    void ApplyTextFont(const QString &family, int heightTwips);
    bool SaveIfEdited(bool tellTheList = true);
    bool MayLeaveUnsavedText(const VDocumentRecord *next);
    void GoBackToStayedRow();
    bool IsShownAsFile() const;
    int OnBeforeDocumentOperation(const VDocumentRecord *record);
    void ShowNonTextDescription();
    void ShowNotice(const QString &text);
    void SetPane2(const QString &text);
    void SetStatus(const QString &text);
    VLResult SendToFrame(const VWindowMessage &message);
    void PostToFrame(const VWindowMessage &message);
    int CommandState(int commandId);
    bool RunCommand(int commandId);
    QString PrivateTempFolder();
    void FinishConversion(bool toRtf);

    StreamMode m_mode = kModeNone;
    QString m_shownExtension;
    bool m_messageFlag = true;
    // A file is being read into the view.
    bool m_loading = false;
    bool m_previousMessageFlag = true;
    VDocumentRecord m_record;
    bool m_notMine = true;
    bool m_readOnly = true;
    QString m_localPath;
    bool m_asTextRequest = false;
    bool m_asText = false;
    bool m_noticeFlag = false;
    bool m_subscribed = false;
    bool m_taking = false;
    // The user chose to stay with letters that could not be written; the
    // document's row is being chosen again.
    bool m_staying = false;
    VObjectLocation m_stayedRow;
    QString m_keepReason;
    VTextFileCodec m_codec;
    bool m_showNonText = true;
    QString m_tempFolder;
    QPointer<VReplaceDialog> m_replaceDialog;
    int m_wheelRemainder = 0;
    // The edit-time counter: since when, and for which cached file.
    bool m_editTimerRunning = false;
    int64_t m_editStart = 0;
    VDocumentRecord m_editRecord;
    std::function<int64_t()> m_clock;
};
