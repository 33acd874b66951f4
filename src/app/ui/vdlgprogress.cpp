/*
 * Shows a frameless, non-modal window that follows a long loop running on the same thread. The
 * constructor shows and paints it at once, SetProgress moves the bar and repaints from inside the
 * loop, and Finish swaps the bar for the OK button and sets the countdown that timerEvent runs
 * down. The OK button, the countdown and a late Escape all end in DestroyWindow, which hides the
 * window and leaves the deletion to the event loop.
 */
#include "vdlgprogress.h"

#include "vcontrolid.h"
#include "vpaintpump.h"
#include "vstringtable.h"
#include "vuihelpers.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {
// Shared by all these windows and read when a timer starts, so a change reaches only windows shown
// afterwards.
int g_tickMs = 1000;
}

void VDlgProgress::SetTickIntervalForTests(int ms)
{
    g_tickMs = ms;
}

VDlgProgress::VDlgProgress(int range, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setModal(false);
    // Without a caption the window draws its own frame.
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_text = new QLabel(frame);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    SetControlId(m_text, kTextId);
    m_bar = new QProgressBar(frame);
    m_bar->setTextVisible(false);
    m_bar->hide();
    SetControlId(m_bar, kBarId);
    m_ok = new QPushButton(QStringLiteral("Ok"), frame);
    m_ok->hide();
    SetControlId(m_ok, kOkId);
    connect(m_ok, &QPushButton::clicked, this, &VDlgProgress::DestroyWindow);

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    setMinimumWidth(340);

    if (range != 0) {
        m_bar->show();
        m_bar->setRange(0, range);
    }
    show();
    // The loop that made the window starts at once and holds the window
    // thread until it ends: the window is painted now and from inside it.
    PaintShownWindow(this);
}

VDlgProgress::~VDlgProgress() = default;

void VDlgProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The timer runs from the first showing, long before Finish, and its ticks are ignored until a
    // countdown is set. The first counted tick can therefore come sooner than a full interval
    // after Finish.
    if (!m_timerId)
        m_timerId = startTimer(g_tickMs);
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                                   : (screen() ? screen()->availableGeometry() : QRect());
    // Centres the window on the area: a 340 by 100 window has its centre at (169, 49), so an area
    // centred on (960, 540) puts its corner at (791, 491).
    if (area.isValid())
        move(area.center() - rect().center());
}

QString VDlgProgress::Text() const
{
    return m_text->text();
}

void VDlgProgress::SetText(const QString &text)
{
    // Null and empty differ here: the null default of SetProgress keeps the current text, while an
    // empty non-null string clears it.
    if (!text.isNull())
        m_text->setText(text);
}

void VDlgProgress::SetProgress(int position, const QString &text, int range)
{
    SetText(text);
    if (range != -1)
        m_bar->setRange(0, range);
    // With a range of 10, position 0 shows 1 and position 9 shows 10, so a zero-based loop index
    // ends on a full bar.
    m_bar->setValue(position + 1);
    VPaintPump::KeepWindowsPainted();
}

void VDlgProgress::Finish(int countdown)
{
    m_countdown = countdown;
    m_text->setText(LoadResString(63087));
    if (m_cancel)
        m_cancel->hide();
    m_ok->show();
    m_bar->hide();
    m_ok->setFocus();
    if (countdown == 0)
        DestroyWindow();
}

void VDlgProgress::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId || m_countdown == -1) {
        QDialog::timerEvent(event);
        return;
    }
    // After Finish(3) the ticks count 2, 1, 0 and the third one closes the window.
    if (--m_countdown <= 0)
        DestroyWindow();
}

void VDlgProgress::OfferCancel(std::function<void()> onCancel)
{
    m_onCancel = std::move(onCancel);
    if (!m_cancel) {
        m_cancel = new QPushButton(QStringLiteral("Отмена"), m_bar->parentWidget());
        SetControlId(m_cancel, kCancelId);
        m_bar->parentWidget()->layout()->addWidget(m_cancel);
        // The bar's parent is the inner frame, whose layout the constructor made as a QVBoxLayout;
        // the static_cast depends on that.
        static_cast<QVBoxLayout *>(m_bar->parentWidget()->layout())->setAlignment(m_cancel, Qt::AlignHCenter);
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (m_cancelRequested)
                return;
            // Set before the callback runs, so a second click arriving while it works is turned
            // away above.
            m_cancelRequested = true;
            m_cancel->setEnabled(false);
            if (m_onCancel)
                m_onCancel();
        });
    }
    m_cancel->show();
    m_cancel->setFocus();
}

void VDlgProgress::reject()
{
    // Escape closes the window only once the work is done; before that it
    // asks to stop work that may be stopped.
    if (m_ok->isVisible())
        DestroyWindow();
    else if (m_cancel && m_cancel->isVisible() && m_cancel->isEnabled())
        m_cancel->click();
}

void VDlgProgress::DestroyWindow()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    hide();
    // Deletion waits for the event loop, so the click handler or timerEvent that led here can
    // still return through the object.
    deleteLater();
}
