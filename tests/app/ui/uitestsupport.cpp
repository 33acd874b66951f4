/*
 * Supplies what the widget tests share: the application object, simulated typing, waiting on
 * events, and a check for texts that do not fit. App() has to run before any helper that touches a
 * widget, since it creates the application and sets the font and style on which the measurements
 * rest. WhenModal and WaitFor both live on event processing: the first is armed before a blocking
 * exec() and fires from inside it, while the second pumps events itself until its predicate holds.
 */
#include "uitestsupport.h"

#include "vcontrolid.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <memory>

namespace UiTest {

QFont FixedUiFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixels rather than points, so that the DPI of the screen does not change the text size.
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

// Handler in force before QuietHandler; messages that are not dropped go on to it.
QtMessageHandler g_previous = nullptr;

// The offscreen platform cannot stack windows and says so on every raise.
void QuietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QStringLiteral("does not support raise()"))
        || message.contains(QStringLiteral("does not support activateWindow"))
        || message.contains(QStringLiteral("does not support propagateSizeHints"))
        || message.contains(QStringLiteral("does not support requestActivate")))
        return;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

QApplication *App()
{
    if (!qApp) {
        // QApplication keeps referring to argc and argv for its whole life, so they cannot be
        // locals of this call.
        static int argc = 1;
        static char name[] = "tessivo-ui-test";
        static char *argv[] = {name, nullptr};
        g_previous = qInstallMessageHandler(QuietHandler);
        // Never destroyed: widgets and fonts kept in statics outlive main().
        new QApplication(argc, argv);
        QApplication::setFont(FixedUiFont());
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    // Null if the process already had a QCoreApplication that is no QApplication.
    return qobject_cast<QApplication *>(qApp);
}

// Call this before the exec() that opens the dialog: it returns at once and the timer ticks in the
// dialog's own loop. On a timeout the action is just not run and nothing is reported, so the test
// has to check its effect.
void WhenModal(const std::function<void(QWidget *)> &action, int timeoutMs)
{
    auto *timer = new QTimer();
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the action runs, as an action that processes events would otherwise
            // be entered again by the next tick.
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void TypeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void TypeInto(QWidget *dialog, int id, const QString &text)
{
    // A failed assertion leaves this function only; the calling test goes on.
    QWidget *field = FindControl(dialog, id);
    ASSERT_NE(field, nullptr) << "control " << id;
    if (auto *combo = qobject_cast<QComboBox *>(field))
        field = combo->lineEdit();
    field->setFocus();
    // With everything selected, the first typed character replaces the old text.
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
    TypeText(field, text);
}

QString ScreenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(TESSIVO_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

QStringList ClippedTexts(const QWidget *window)
{
    QStringList clipped;
    const auto visibleText = [](QString text) {
        // A single "&" marks the mnemonic and is not drawn.
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        // A doubled "&" is drawn as one, so it sits out this removal as \x01: "R&&D &Go" ends as
        // "R&D Go".
        text.remove(QLatin1Char('&'));
        return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    };
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        // True for a child that would show once window is shown, so window itself need not be on
        // screen.
        if (!widget->isVisibleTo(window))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            if (label->wordWrap() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
                continue;
            const QString text = visibleText(label->text());
            // The huge rectangle limits nothing, which gives the natural size, with line breaks
            // counted in the height.
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000),
                                                                   Qt::TextExpandTabs, text);
            if (needed.width() > label->contentsRect().width() || needed.height() > label->contentsRect().height())
                clipped << text;
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
                   button && (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))) {
            const QStyle::PixelMetric indicator = qobject_cast<const QCheckBox *>(button) ? QStyle::PM_IndicatorWidth
                                                                                          : QStyle::PM_ExclusiveIndicatorWidth;
            const QStyle::PixelMetric spacing = qobject_cast<const QCheckBox *>(button) ? QStyle::PM_CheckBoxLabelSpacing
                                                                                        : QStyle::PM_RadioButtonLabelSpacing;
            const QString text = visibleText(button->text());
            // Indicator, gap and text lie side by side: 13 + 4 + 60 = 77 pixels would be reported
            // on a button 70 wide.
            const int needed = button->style()->pixelMetric(indicator, nullptr, button) +
                               button->style()->pixelMetric(spacing, nullptr, button) +
                               button->fontMetrics().horizontalAdvance(text);
            if (!text.isEmpty() && needed > button->width())
                clipped << text;
        } else if (const auto *edit = qobject_cast<const QDateTimeEdit *>(widget)) {
            // The hint includes the frame and the arrow buttons, which the width of the text alone
            // would leave out.
            if (edit->width() < edit->sizeHint().width())
                clipped << edit->text();
        }
    }
    return clipped;
}

bool WaitFor(const std::function<bool()> &predicate, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!predicate()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Yields instead of spinning, and also carries out pending deleteLater() calls.
        QTest::qWait(1);
    }
    return true;
}

} // namespace UiTest
