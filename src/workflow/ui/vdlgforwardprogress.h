#pragma once

#include "vhelpdialog.h"
#include "vserversession.h"

#include <QPointer>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class VBusyAnimation;
class VServerSession;

// One step of a transfer as the document operations report it.
struct VForwardStep
{
    enum Type : int32_t {
        ShowCancel = 3,
        SetRange = 4,
        SetPosition = 5,
        SetStepSize = 6,
        StepForward = 7,
        ResetBar = 8,
    };
    enum Bar : int32_t { NoBar = 0, UpperBar = 1, LowerBar = 2 };

    int32_t type = 0;
    int32_t value = 0;
    QString path;
    int32_t bar = NoBar;
};

// "Пересылка документа..." (dialog 498): the progress while local files go
// to the server as new documents — the current file's name and folder, its
// blocks on the upper bar, the files done on the lower one, and a cancel
// button. While it exists the main window is disabled and the session's
// block-by-block progress moves the upper bar; both are put back whichever
// way the transfer ends.
class VDlgForwardProgress : public VHelpDialog
{
    Q_OBJECT
public:
    // With singleFile the lower bar and its counter stay hidden. The window
    // shows at once, over the main window (or the given window), which it
    // disables until it goes.
    explicit VDlgForwardProgress(bool singleFile, QWidget *parent = nullptr);
    ~VDlgForwardProgress() override;

    static constexpr int kTemplateId = 498;
    static constexpr int kAnimationId = 3365;
    static constexpr int kFolderId = 3368;
    static constexpr int kUpperBarId = 3369;
    static constexpr int kLowerBarId = 3370;
    static constexpr int kDocumentId = 3371;
    static constexpr int kCounterId = 3372;
    static constexpr int kPercentId = 3367;
    static constexpr int kCancelId = 3366;
    static constexpr int kGoOn = 10;
    static constexpr int kCancelled = 9;

    // Applies the step and answers 10 to go on, 9 once the user asked to stop.
    int Process(const VForwardStep &step);
    void OnCancelTransfer();
    bool IsCancelRequested() const { return m_cancelRequested; }

    QString DocumentText() const { return m_document; }
    QString FolderText() const { return m_folder; }
    QString CounterText() const { return m_counter; }
    QString PercentText() const { return m_percent; }
    QProgressBar *UpperBar() const { return m_upper; }
    QProgressBar *LowerBar() const { return m_lower; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Closing by hand does nothing: the caller ends the window.
    void reject() override {}

private:
    void OnSessionProgress(int32_t phase, int32_t value);
    void RefreshCounters();

    bool m_cancelRequested = false;
    int m_upperStep = 10;
    int m_lowerStep = 10;
    QString m_document;
    QString m_folder;
    QString m_counter;
    QString m_percent;
    VServerSession *m_session = nullptr;
    uint64_t m_sessionSerial = 0;
    VSessionProgressCallback m_previous;
    QPointer<QWidget> m_mainWindow;

    VBusyAnimation *m_animation = nullptr;
    QLineEdit *m_documentField = nullptr;
    QLineEdit *m_folderField = nullptr;
    QProgressBar *m_upper = nullptr;
    QProgressBar *m_lower = nullptr;
    QLabel *m_percentField = nullptr;
    QLabel *m_counterField = nullptr;
    QPushButton *m_cancel = nullptr;
};
