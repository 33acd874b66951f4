/*
 * Shows the progress of a document transfer that runs in the same thread, without an event loop of
 * its own. Steps reach Process() from the code running the transfer and, through
 * OnSessionProgress, from the session's block callback; each one updates the bars and texts,
 * repaints and pumps messages, which is also how a click on the cancel button gets through. The
 * constructor disables the main window and takes over the session's progress callback, and the
 * destructor undoes both, so the object's lifetime must enclose the transfer. A cancel is only
 * recorded here: the caller has to act on the returned code.
 */
#include "vdlgforwardprogress.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vmainframeinterface.h"
#include "vstringtable.h"
#include "vuihelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

namespace {

// Null when there is no client context, no main frame, or the frame's object is not a widget; the
// constructor then shows the window without disabling anything.
QWidget *MainWindowWidget()
{
    const VClientContext *context = VClientContext::Instance();
    VMainFrameInterface *frame = context ? context->MainWindow() : nullptr;
    return frame ? qobject_cast<QWidget *>(frame->FrameObject()) : nullptr;
}

QLineEdit *ReadOnlyField(QWidget *parent, int id, const QRect &rect)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFrame(false);
    field->setGeometry(rect);
    QPalette face = field->palette();
    // With the window's own colour behind it the field looks like a label, yet its text can still
    // be selected and scrolled.
    face.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    field->setPalette(face);
    SetControlId(field, id);
    return field;
}

// A bar's position as its owner reads it back: a reset bar counts as 0.
int Position(const QProgressBar *bar)
{
    // QProgressBar::reset() puts the value one below the minimum, which is -1 for a range starting
    // at 0.
    return qMax(bar->value(), 0);
}

} // namespace

VDlgForwardProgress::VDlgForwardProgress(bool singleFile, QWidget *parent)
    : VHelpDialog(nullptr, kTemplateId)
{
    setObjectName(QStringLiteral("VDlgForwardProgress"));
    setWindowTitle(QStringLiteral("Пересылка документа..."));
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
                   & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    SetSizingBorder(false);
    setWindowIcon(QApplication::windowIcon());
    // The counters take the room their longest texts need ("100%", and a
    // folder of up to 99,999 files); the window widens with them.
    const int percentWidth = fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4;
    const int counterWidth = fontMetrics().horizontalAdvance(QStringLiteral("99999 из 99999")) + 4;
    // Margins, bar and gap take 356 pixels, so a counter wider than 44 makes the window grow: at
    // 90 pixels it becomes 446 wide.
    const int width = qMax(400, 10 + 330 + 6 + qMax(percentWidth, counterWidth) + 10);
    resize(width, 196);

    m_animation = new VBusyAnimation(this);
    m_animation->setGeometry((width - 32) / 2, 6, 32, 32);
    SetControlId(m_animation, kAnimationId);
    auto *documentLabel = new QLabel(QStringLiteral("Документ:"), this);
    documentLabel->setGeometry(10, 46, 70, 20);
    m_documentField = ReadOnlyField(this, kDocumentId, QRect(82, 46, width - 92, 20));
    auto *folderLabel = new QLabel(QStringLiteral("Каталог:"), this);
    folderLabel->setGeometry(10, 70, 70, 20);
    m_folderField = ReadOnlyField(this, kFolderId, QRect(82, 70, width - 92, 20));

    m_upper = new QProgressBar(this);
    m_upper->setGeometry(10, 100, 330, 18);
    m_upper->setTextVisible(false);
    m_upper->setRange(0, 100);
    m_upper->reset();
    SetControlId(m_upper, kUpperBarId);
    m_percentField = new QLabel(this);
    m_percentField->setGeometry(346, 100, percentWidth, 18);
    SetControlId(m_percentField, kPercentId);
    m_lower = new QProgressBar(this);
    m_lower->setGeometry(10, 126, 330, 18);
    m_lower->setTextVisible(false);
    m_lower->setRange(0, 100);
    m_lower->reset();
    SetControlId(m_lower, kLowerBarId);
    m_counterField = new QLabel(this);
    m_counterField->setGeometry(346, 126, counterWidth, 18);
    SetControlId(m_counterField, kCounterId);
    if (singleFile) {
        m_lower->hide();
        m_counterField->hide();
    }
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setGeometry((width - 86) / 2, 158, 86, 26);
    m_cancel->hide();
    SetControlId(m_cancel, kCancelId);
    connect(m_cancel, &QPushButton::clicked, this, &VDlgForwardProgress::OnCancelTransfer);

    m_animation->Open(621);
    m_mainWindow = parent ? parent : MainWindowWidget();
    if (m_mainWindow) {
        // A child window would be disabled with the main window and its
        // cancel button with it: the window only stays above the main
        // window, as a transient window of it.
        winId();
        // windowHandle() of this window is null until the native window exists, which is why
        // winId() is called first.
        if (QWindow *above = m_mainWindow->window()->windowHandle())
            windowHandle()->setTransientParent(above);
        // The centre of the own rectangle is subtracted to get the top left corner. For a main
        // window centred at (800, 500) and a size of 400 by 196 that gives (601, 403).
        move(m_mainWindow->window()->frameGeometry().center() - rect().center());
        m_mainWindow->setEnabled(false);
    }
    if (const VClientContext *context = VClientContext::Instance()) {
        m_session = context->ServerSession();
        m_sessionSerial = VClientContext::SessionSerial();
    }
    if (m_session) {
        // The callback captures this window, so it must not stay installed after the window is
        // gone. The previous one is kept both to be put back and to receive the phases this window
        // does not handle.
        m_previous = m_session->SetProgressCallback(
            [this](int32_t phase, int32_t value) { OnSessionProgress(phase, value); });
    }
    show();
    repaint();
    // Lets the window appear before the first step is reported.
    PumpMessages();
}

VDlgForwardProgress::~VDlgForwardProgress()
{
    // The session the window took the callback from may have been replaced
    // by a reconnection meanwhile; the new one never had it.
    const VClientContext *context = VClientContext::Instance();
    // The old pointer is only compared until it proves current. The address alone would not do,
    // since a new session could be created where the old one lay; the serial number tells them
    // apart.
    if (m_session && context && context->ServerSession() == m_session
        && VClientContext::SessionSerial() == m_sessionSerial)
        m_session->SetProgressCallback(std::move(m_previous));
    m_animation->Close();
    // A guarded pointer: it reads as null if the main window was destroyed during the transfer.
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
        m_mainWindow->raise();
    }
}

// Translates a session phase into a step for the upper bar. The answer of Process() is dropped
// here, so a cancel confirmed while blocks are moving is seen by the caller at its own next step
// or through IsCancelRequested().
void VDlgForwardProgress::OnSessionProgress(int32_t phase, int32_t value)
{
    VForwardStep step;
    step.bar = VForwardStep::UpperBar;
    step.value = value;
    switch (phase) {
    case VServerSession::PhaseTransferBegins: step.type = VForwardStep::SetRange; break;
    case VServerSession::PhaseBlockDone: step.type = VForwardStep::SetPosition; break;
    case VServerSession::PhaseTransferEnds: step.type = VForwardStep::ResetBar; break;
    // Only phases not handled above go on to the earlier callback.
    default:
        if (m_previous)
            m_previous(phase, value);
        return;
    }
    Process(step);
}

void VDlgForwardProgress::RefreshCounters()
{
    const int lowerPosition = Position(m_lower);
    m_counter = lowerPosition != 0 ? FormatResString(64105, {lowerPosition, m_lower->maximum()}) : QString();
    const int upperPosition = Position(m_upper);
    const int upperRange = m_upper->maximum();
    // The product is computed in 64 bits because a position above 21,474,836 times 100 would
    // overflow an int. The division rounds down, so 3 of 8 gives 37, and the range check prevents
    // a division by zero.
    m_percent = upperPosition != 0 && upperRange > 0
                    ? FormatResString(63422, {int(int64_t(upperPosition) * 100 / upperRange)})
                    : QString();
}

// Applies one step, then refreshes all the texts whatever the step was.
int VDlgForwardProgress::Process(const VForwardStep &step)
{
    // A step without a path keeps the name and folder of the file shown before.
    if (!step.path.isEmpty()) {
        const QFileInfo file(step.path);
        m_document = file.fileName();
        m_folder = file.path();
    }
    QProgressBar *bar = step.bar == VForwardStep::UpperBar   ? m_upper
                        : step.bar == VForwardStep::LowerBar ? m_lower
                                                             : nullptr;
    if (bar) {
        // Each bar has its own step size, 10 until a SetStepSize step changes it.
        int &stepSize = bar == m_upper ? m_upperStep : m_lowerStep;
        switch (step.type) {
        case VForwardStep::SetRange:
            // A negative range counts as 0, and Qt draws a bar with the range 0 to 0 as a busy
            // indicator. A position beyond the new range resets the bar.
            bar->setRange(0, qMax(step.value, 0));
            break;
        case VForwardStep::SetPosition:
            bar->setValue(step.value);
            break;
        case VForwardStep::SetStepSize:
            stepSize = step.value;
            break;
        case VForwardStep::StepForward:
            // QProgressBar ignores values beyond its maximum, so without the limit a bar at 95 of
            // 100 with a step of 10 would stay at 95 instead of filling up.
            bar->setValue(qMin(Position(bar) + stepSize, bar->maximum()));
            break;
        case VForwardStep::ResetBar:
            (bar == m_upper ? m_percent : m_counter).clear();
            bar->reset();
            break;
        default:
            break;
        }
        RefreshCounters();
    }
    if (step.type == VForwardStep::ShowCancel)
        m_cancel->show();
    m_documentField->setText(m_document);
    // Setting the text leaves the cursor at the end; moving it back shows the beginning of a long
    // name or path.
    m_documentField->setCursorPosition(0);
    m_folderField->setText(m_folder);
    m_folderField->setCursorPosition(0);
    m_percentField->setText(m_percent);
    m_counterField->setText(m_counter);
    repaint();
    // A click on the cancel button may be delivered inside this call, and the return below then
    // already reports it.
    PumpMessages();
    return m_cancelRequested ? kCancelled : kGoOn;
}

// Runs from within the message pump. Once the user has said yes the flag is never cleared, so
// every later step answers kCancelled.
void VDlgForwardProgress::OnCancelTransfer()
{
    if (AskUser(LoadResString(63634), QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes)
        m_cancelRequested = true;
}
