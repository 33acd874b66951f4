/*
 * Shows one busy window whose text follows the nesting of the indicators alive. The first
 * indicator creates the window; a nested one saves the current text and picture on a stack before
 * it replaces them, and its destructor puts them back. The window pointer and the stack are shared
 * by all indicators without locking, so they belong to the window thread and should end in the
 * reverse order of their start. VBusyNoticeWindows turns the Begin and End calls of lower layers
 * into such indicators.
 */
#include "vbusyindicator.h"

#include "vbusynotice.h"
#include "vclipboard.h"
#include "vcontrolid.h"
#include "vprogramcaption.h"
#include "vstringtable.h"
#include "vuihelpers.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBusyNoticeMilliseconds = 750;

// What the window showed before a nested indicator took over; the state shown now lives in the
// window itself, not on the stack.
struct BusyState
{
    QString text;
    int animationId = 0;
};

QPointer<VDlgBusy> &BusyWindow()
{
    static QPointer<VDlgBusy> window;
    return window;
}

QList<BusyState> &Stack()
{
    static QList<BusyState> stack;
    return stack;
}

} // namespace

VBusyAnimation::VBusyAnimation(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(32, 32);
    // Twelve steps of 90 ms make a full turn in 1080 ms. The timer needs a running event loop, so
    // the ring stands still while a request blocks the thread.
    m_timer->setInterval(90);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

// The same ring is drawn whatever the id; opening only starts it again from the first step.
void VBusyAnimation::Open(int /*animationId*/)
{
    ++m_openCount;
    m_step = 0;
    m_timer->start();
    update();
}

void VBusyAnimation::Close()
{
    m_timer->stop();
    update();
}

void VBusyAnimation::paintEvent(QPaintEvent *)
{
    // A stopped animation paints nothing, so the update in Close wipes the ring.
    if (!m_timer->isActive())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::Highlight);
    for (int i = 0; i < 12; ++i) {
        // The head of the turning ring is the darkest dot; the tail fades.
        const int age = (m_step - i + 12) % 12;
        QColor c = base;
        // At m_step 3, dot 3 has age 0 and is opaque, dot 2 has age 1 and alpha 0.9, and dot 4 has
        // age 11, where the floor of 0.15 keeps it visible.
        c.setAlphaF(qMax(0.15, 1.0 - age / 10.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        // Dot 0 sits at the top and the numbers run clockwise: dot 3 is at 90 degrees, which gives
        // the point (11, 0).
        const double angle = i * 30.0 * M_PI / 180.0;
        painter.drawEllipse(QPointF(11 * std::sin(angle), -11 * std::cos(angle)), 2.6, 2.6);
    }
}

VDlgBusy::VDlgBusy()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(LoadProgramCaption());
    setModal(false);
    m_animation = new VBusyAnimation(this);
    SetControlId(m_animation, kAnimationId);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setMinimumWidth(240);
    SetControlId(m_label, kTextId);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    layout->addWidget(m_animation, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 1);
    setMinimumSize(320, 80);
}

void VDlgBusy::ShowState(const QString &text, int animationId)
{
    m_text = text;
    m_animationId = animationId;
    // The loaded id starts at -1, so the first call opens the animation; later calls with the same
    // id change only the text and let the ring turn on.
    if (m_animationId != m_loadedAnimationId) {
        m_animation->Close();
        m_animation->Open(m_animationId);
        m_loadedAnimationId = m_animationId;
    }
    m_label->setText(m_text);
    // Painted at once instead of queued, as the caller may block the thread before the event loop
    // runs again.
    repaint();
}

VBusyIndicator::VBusyIndicator(int stringId, bool push, int animationId)
{
    Begin(LoadResString(stringId), push, animationId);
}

VBusyIndicator::VBusyIndicator(const QString &text, bool push, int animationId)
{
    Begin(text, push, animationId);
}

void VBusyIndicator::Begin(const QString &text, bool push, int animationId)
{
    VDlgBusy *window = BusyWindow();
    if (window) {
        // Must happen before ShowState overwrites the text. If "A" is shown and "B" begins, "A" is
        // saved and comes back when "B" ends. The indicator that creates the window has nothing to
        // save, so push has no effect there.
        if (push)
            Stack().append({window->Text(), window->AnimationId()});
        window->ShowState(text, animationId);
    } else {
        window = new VDlgBusy();
        BusyWindow() = window;
        window->ShowState(text, animationId);
        window->show();
        window->repaint();
    }
    BringWindowToFront(window);
    // The request the window stands for holds the window thread next.
    PaintShownWindow(window);
}

VBusyIndicator::~VBusyIndicator()
{
    // An empty stack means no outer text is waiting. The window may already be gone here, and
    // deleting a null pointer does nothing.
    if (Stack().isEmpty()) {
        delete BusyWindow().data();
        BusyWindow() = nullptr;
        return;
    }
    // The entry is taken off even when the window no longer exists, so the stack still matches the
    // indicators left.
    const BusyState state = Stack().takeLast();
    if (VDlgBusy *window = BusyWindow())
        window->ShowState(state.text, state.animationId);
}

VDlgBusy *VBusyIndicator::Window()
{
    return BusyWindow();
}

QStringList VBusyIndicator::StackTexts()
{
    QStringList texts;
    for (const BusyState &state : Stack())
        texts << state.text;
    return texts;
}

void SetStartupStatusText(const QString &text)
{
    // The stack is not touched, but a nested indicator started later saves this new text, not the
    // one it replaced.
    if (VDlgBusy *window = BusyWindow())
        window->ShowState(text, window->AnimationId());
}

namespace {

// The notices of the layers below the windows, each an indicator of its own.
class VBusyNoticeWindows final : public VBusyNoticeHost
{
public:
    void Begin(const QString &text, int animationId) override
    {
        m_open.push_back(std::make_unique<VBusyIndicator>(text, true, animationId));
    }
    void End() override
    {
        // An End without an open notice is ignored.
        if (!m_open.empty())
            m_open.pop_back();
    }

private:
    // Held by pointer because an indicator cannot be copied and has to live from Begin to End,
    // beyond a single scope.
    std::vector<std::unique_ptr<VBusyIndicator>> m_open;
};

VBusyNoticeWindows g_noticeWindows;

} // namespace

void InstallBusyNotices(bool install)
{
    VBusyNoticeHost::SetInstance(install ? &g_noticeWindows : nullptr);
}

void ShowBusyNotice(const QString &text)
{
    VBusyIndicator busy(text);
    QEventLoop wait;
    QTimer::singleShot(kBusyNoticeMilliseconds, &wait, &QEventLoop::quit);
    // The local loop keeps painting and timers going, so the ring turns; the call returns only
    // after the timer quits it.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void InstallClipboardNotice()
{
    SetClipboardNoticeHandler(ShowBusyNotice);
}
