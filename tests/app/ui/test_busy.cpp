#include "uitestsupport.h"

#include "vbusyindicator.h"
#include "vcontrolid.h"
#include "vdlgprogress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QThread>

#include <memory>

namespace {

class BusyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    static QString Shown()
    {
        VDlgBusy *w = VBusyIndicator::Window();
        return w ? FindControlAs<QLabel>(w, VDlgBusy::kTextId)->text() : QString();
    }
};

TEST_F(BusyTest, NestedIndicatorsStackTheirTexts)
{
    EXPECT_EQ(VBusyIndicator::Window(), nullptr);
    {
        VBusyIndicator outer(63696); // "Подключение к серверу..."
        ASSERT_TRUE(VBusyIndicator::Window());
        EXPECT_TRUE(VBusyIndicator::Window()->isVisible());
        EXPECT_EQ(VBusyIndicator::Window()->windowTitle(), QStringLiteral("Tessivo 2.57"));
        EXPECT_EQ(Shown(), QStringLiteral("Подключение к серверу..."));
        {
            VBusyIndicator inner(QStringLiteral("Синхронизация локального кеша...."));
            EXPECT_EQ(Shown(), QStringLiteral("Синхронизация локального кеша...."));
            EXPECT_EQ(VBusyIndicator::StackTexts(), QStringList({QStringLiteral("Подключение к серверу...")}));
            SetStartupStatusText(QStringLiteral("Авторизация"));
            EXPECT_EQ(Shown(), QStringLiteral("Авторизация"));
            EXPECT_EQ(VBusyIndicator::StackTexts().size(), 1);
        }
        EXPECT_EQ(Shown(), QStringLiteral("Подключение к серверу..."));
        EXPECT_TRUE(VBusyIndicator::StackTexts().isEmpty());
    }
    EXPECT_EQ(VBusyIndicator::Window(), nullptr);
    // Without a busy window the login's status text goes nowhere.
    SetStartupStatusText(QStringLiteral("Никуда"));
    EXPECT_EQ(VBusyIndicator::Window(), nullptr);
}

TEST_F(BusyTest, IndicatorWithoutPushReplacesTheTextAndItsEndClosesTheWindow)
{
    auto outer = std::make_unique<VBusyIndicator>(QStringLiteral("Внешний"));
    {
        VBusyIndicator inner(QStringLiteral("Внутренний"), false);
        EXPECT_EQ(Shown(), QStringLiteral("Внутренний"));
        EXPECT_TRUE(VBusyIndicator::StackTexts().isEmpty());
    }
    EXPECT_EQ(VBusyIndicator::Window(), nullptr);
    outer.reset();
    EXPECT_EQ(VBusyIndicator::Window(), nullptr);
}

TEST_F(BusyTest, TheSamePictureKeepsRunningAnotherRestartsIt)
{
    VBusyIndicator outer(QStringLiteral("a"));
    const VBusyAnimation *animation = VBusyIndicator::Window()->Animation();
    EXPECT_EQ(ControlId(animation), VDlgBusy::kAnimationId);
    EXPECT_EQ(animation->OpenCount(), 1);
    {
        VBusyIndicator same(QStringLiteral("b"));
        EXPECT_EQ(animation->OpenCount(), 1);
        VBusyIndicator other(QStringLiteral("c"), true, 132);
        EXPECT_EQ(animation->OpenCount(), 2);
        EXPECT_EQ(VBusyIndicator::Window()->LoadedAnimationId(), 132);
    }
    // Back to the outer state: its picture is opened again.
    EXPECT_EQ(animation->OpenCount(), 3);
    EXPECT_EQ(VBusyIndicator::Window()->LoadedAnimationId(), VBusyIndicator::kDefaultAnimation);
}

TEST_F(BusyTest, ProgressWindowShowsItsBarAndCountsDownToClose)
{
    VDlgProgress::SetTickIntervalForTests(20);
    QPointer<VDlgProgress> progress = new VDlgProgress(50);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->Bar()->isVisible());
    EXPECT_EQ(progress->Bar()->maximum(), 50);
    progress->SetProgress(9, QStringLiteral("Очистка локального кеша...."));
    EXPECT_EQ(progress->Bar()->value(), 10);
    EXPECT_EQ(progress->Bar()->maximum(), 50);
    EXPECT_EQ(progress->Text(), QStringLiteral("Очистка локального кеша...."));
    progress->SetProgress(1, QString(), 4);
    EXPECT_EQ(progress->Bar()->maximum(), 4);
    EXPECT_EQ(progress->Text(), QStringLiteral("Очистка локального кеша...."));

    progress->Finish(3);
    EXPECT_EQ(progress->Text(), QStringLiteral("Обработка закончена."));
    EXPECT_FALSE(progress->Bar()->isVisible());
    EXPECT_TRUE(FindControl(progress, VDlgProgress::kOkId)->isVisible());
    // Two ticks later it is still there; the third closes it.
    ASSERT_TRUE(UiTest::WaitFor([&] { return progress && progress->Countdown() == 1; }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(UiTest::WaitFor([&] { return progress.isNull(); }));
}

// The waiting window stands for a request that holds the window thread from
// the moment the window is made: its text is painted on the screen before
// the indicator's maker goes on.
TEST_F(BusyTest, WaitingWindowIsPaintedBeforeTheRequestBegins)
{
    struct PaintedShown final : QObject
    {
        QStringList texts;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *label = qobject_cast<QLabel *>(watched);
            if (event->type() == QEvent::Paint && label && label->window()->windowHandle()
                && label->window()->windowHandle()->isExposed())
                texts.append(label->text());
            return false;
        }
    } painted;
    qApp->installEventFilter(&painted);
    {
        VBusyIndicator busy(QStringLiteral("Удаление папки \"Сканы\"..."));
        qApp->removeEventFilter(&painted);
        EXPECT_TRUE(painted.texts.contains(QStringLiteral("Удаление папки \"Сканы\"...")));
    }
    qApp->removeEventFilter(&painted);
}

// The window is for loops that keep the window thread busy until they end:
// it is painted while the loop runs, and each picture shows the bar as far
// as the loop had come, not the window left behind by a closed dialog.
TEST_F(BusyTest, ProgressWindowIsPaintedWhileTheLoopHoldsTheWindowThread)
{
    // The loop begins as soon as the window is made: the window system has
    // not shown it yet.
    QPointer<VDlgProgress> progress = new VDlgProgress(40);
    QList<int> paintedValues;
    UiTest::EventSpy paints(progress->Bar(), QEvent::Paint, [&] {
        if (progress->windowHandle() && progress->windowHandle()->isExposed())
            paintedValues.append(progress->Bar()->value());
    });
    for (int step = 0; step < 40; ++step) {
        QThread::msleep(5); // the work of one step
        progress->SetProgress(step);
    }
    ASSERT_FALSE(paintedValues.isEmpty());
    EXPECT_GT(paintedValues.last(), 20);
    progress->DestroyWindow();
}

TEST_F(BusyTest, ProgressWindowEndsAtOnceOrWhenTheUserSaysSo)
{
    VDlgProgress::SetTickIntervalForTests(5);
    QPointer<VDlgProgress> noBar = new VDlgProgress(0);
    EXPECT_FALSE(noBar->Bar()->isVisible());
    noBar->Finish(0);
    EXPECT_FALSE(noBar->isVisible());
    EXPECT_TRUE(UiTest::WaitFor([&] { return noBar.isNull(); }));

    QPointer<VDlgProgress> waits = new VDlgProgress(10);
    waits->Finish(-1);
    QTest::qWait(40);
    ASSERT_FALSE(waits.isNull());
    EXPECT_TRUE(waits->isVisible());
    QTest::mouseClick(FindControlAs<QPushButton>(waits, VDlgProgress::kOkId), Qt::LeftButton);
    EXPECT_TRUE(UiTest::WaitFor([&] { return waits.isNull(); }));
}

// The widget lies inside its window and its text fits it.
void ExpectTextShown(const QWidget *window, const QLabel *label, const QString &text)
{
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), text);
    EXPECT_TRUE(window->rect().contains(label->geometry()));
    const QRect needed = label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap,
                                                           label->text());
    EXPECT_LE(needed.width(), label->contentsRect().width());
    EXPECT_LE(needed.height(), label->contentsRect().height());
}

TEST_F(BusyTest, ScreenshotsOfTheWaitingWindows)
{
    VBusyIndicator busy(63696);
    VDlgBusy *window = VBusyIndicator::Window();
    ASSERT_TRUE(window);
    ExpectTextShown(window, FindControlAs<QLabel>(window, VDlgBusy::kTextId), QStringLiteral("Подключение к серверу..."));
    QWidget *animation = FindControl(window, VDlgBusy::kAnimationId);
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->isVisible());
    EXPECT_TRUE(window->rect().contains(animation->geometry()));
    EXPECT_FALSE(animation->geometry().intersects(FindControl(window, VDlgBusy::kTextId)->geometry()));
    EXPECT_TRUE(window->grab().save(UiTest::ScreenshotPath(QStringLiteral("busy.png"))));

    auto *progress = new VDlgProgress(100);
    progress->SetProgress(41, QStringLiteral("Синхронизация локального кеша...."));
    progress->show();
    ExpectTextShown(progress, FindControlAs<QLabel>(progress, VDlgProgress::kTextId),
                    QStringLiteral("Синхронизация локального кеша...."));
    QProgressBar *bar = progress->Bar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(progress->rect().contains(bar->geometry()));
    EXPECT_EQ(bar->value(), 42);
    EXPECT_FALSE(FindControl(progress, VDlgProgress::kOkId)->isVisible());
    // The bar is drawn filled up to its value: a pixel in its first third
    // differs from one in its last third.
    const QImage shot = progress->grab().toImage();
    const QRect inner = bar->geometry().adjusted(3, 3, -3, -3);
    const int y = inner.center().y();
    EXPECT_NE(shot.pixelColor(inner.left() + inner.width() / 6, y), shot.pixelColor(inner.right() - inner.width() / 6, y));
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("progress.png"))));
    progress->DestroyWindow();
}

} // namespace
