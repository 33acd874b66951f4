#include "reportfixture.h"
#include "vclientglobals.h"
#include "vclientsettings.h"

#include <QImage>
#include <QPainter>
#include <QContextMenuEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

class PaintTest : public ReportTest
{
protected:
    QImage Picture() const { return list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor At(const QImage &image, const QPoint &p) const { return QColor(image.pixel(p)); }
    // A point inside an empty cell of column 1 at a display position.
    QPoint EmptyCell(int position) const { return list->GetCellRect(position, 1).center(); }
    QColor Window() const { return list->SysColor(1); }
};

TEST_F(PaintTest, BandingFollowsDisplayPositionsAndSelectionFollowsTheFocus)
{
    list->ModifyStyle(0, RCS_BANDING);
    AddColumns({"Имя", "Пусто"});
    AddRows({"в", "а", "г", "б", "д"});
    list->SortItems(0, true); // rows no longer in store order
    Show();
    QImage image = Picture();
    const QColor banding(215, 235, 218);
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(At(image, EmptyCell(p)), (p & 1) ? banding : Window()) << p;

    list->SelectItems(1, 2, 0);
    GiveFocus();
    image = Picture();
    EXPECT_EQ(At(image, EmptyCell(1)), list->SysColor(2));
    EXPECT_EQ(At(image, EmptyCell(2)), list->SysColor(2));
    EXPECT_EQ(At(image, EmptyCell(3)), banding);

    // Without the focus a selection keeps its normal or banding background ...
    TakeFocus();
    image = Picture();
    EXPECT_EQ(At(image, EmptyCell(1)), banding);
    EXPECT_EQ(At(image, EmptyCell(2)), Window());
    // ... unless the list shows its selection always.
    list->ModifyStyle(0, RCS_SHOWSELALWAYS);
    image = Picture();
    EXPECT_EQ(At(image, EmptyCell(1)), list->SysColor(3));
    EXPECT_EQ(At(image, EmptyCell(2)), list->SysColor(3));
    image.save(UiTest::ScreenshotPath("reportctrl_selection_unfocused.png"));
}

// The lists band their rows by the user's settings, as the export does: with
// a step of 3 two rows of every three, none when switched off.
TEST_F(PaintTest, BandingFollowsTheStepOfTheSettings)
{
    VClientGlobals globals;
    globals.Settings().m_BandingStepEnable = 1;
    globals.Settings().m_BandingStep = 3;
    list->ModifyStyle(0, RCS_BANDING);
    AddColumns({"Имя", "Пусто"});
    AddRows({"а", "б", "в", "г", "д", "е", "ж"});
    Show();
    const QColor banding(215, 235, 218);
    const auto banded = [&] {
        const QImage image = Picture();
        QString rows;
        for (int p = 0; p < 7; ++p) {
            if (At(image, EmptyCell(p)) == banding)
                rows += QString::number(p);
            else
                EXPECT_EQ(At(image, EmptyCell(p)), Window()) << p;
        }
        return rows;
    };
    EXPECT_EQ(banded(), QStringLiteral("1245"));
    globals.Settings().m_BandingStepEnable = 0;
    list->viewport()->update();
    EXPECT_EQ(banded(), QString());
}

// A centred cell with an icon and a text (the priority of the assignment
// lists, "Высокий" beside its mark): the icon stands before the text and the
// pair is centred, the icon never drawn over the letters.
TEST_F(PaintTest, ACentredCellShowsItsIconBesideItsText)
{
    // The list keeps the pictures' address until it goes.
    static VImageList images;
    if (images.images.isEmpty()) {
        QPixmap mark(16, 16);
        mark.fill(QColor(255, 0, 0));
        images.images << mark;
    }
    ASSERT_TRUE(list->SetImageList(&images));
    for (const int width : {140, 60}) {
        SCOPED_TRACE(width);
        list->DeleteAllItems();
        while (list->GetColumnCount() > 0)
            list->DeleteColumn(0);
        VReportColumnInfo info;
        info.caption = "Приоритет";
        info.format = HDF_STRING | HDF_CENTER;
        info.width = width;
        list->InsertColumn(0, info);
        list->ActivateColumn(0, 0);
        AddRows({"Высокий"});
        VReportItemInfo item;
        item.row = 0;
        item.column = 0;
        item.mask = RCIF_IMAGE;
        item.image = 0;
        list->SetItem(item);
        Show();
        const QImage image = Picture();
        const QRect cell = list->GetCellRect(0, 0);
        int markLeft = cell.right(), markRight = cell.left();
        int textLeft = cell.right(), textRight = cell.left();
        for (int x = cell.left(); x <= cell.right(); ++x) {
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                const QColor colour = At(image, {x, y});
                if (colour == QColor(255, 0, 0)) {
                    markLeft = std::min(markLeft, x);
                    markRight = std::max(markRight, x);
                } else if (colour.lightness() < 100) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
            }
        }
        ASSERT_EQ(markRight - markLeft, 15) << "the whole mark is drawn";
        ASSERT_LT(textLeft, textRight) << "some of the text is drawn";
        EXPECT_LT(markRight, textLeft) << "the mark stands before the text, not over it";
        if (width == 140) {
            // Room for both: the pair sits in the middle of the cell.
            EXPECT_LE(std::abs((markLeft - cell.left()) - (cell.right() - textRight)), 8)
                << markLeft << ' ' << textRight << ' ' << cell.left() << ' ' << cell.right();
        }
    }
}

TEST_F(PaintTest, AProgressCellFillsItsShareOfTheBar)
{
    VReportColumnInfo info;
    info.caption = "Ход";
    info.width = 104; // a bar 100 pixels wide inside the text margins
    list->InsertColumn(0, info);
    list->ActivateColumn(0, 0);
    info.caption = "Пусто";
    list->InsertColumn(1, info);
    list->ActivateColumn(1, 1);
    AddRows({"", ""});
    VReportItemInfo item;
    item.row = 0;
    item.column = 0;
    item.mask = RCIF_PROGRESS;
    item.progress = 37;
    list->SetItem(item);
    item.row = 1;
    item.progress = 250;
    list->SetItem(item);
    Show();
    const QImage image = Picture();
    const QColor blue(0, 0, 200);
    const QColor frame(150, 150, 150);
    for (int row = 0; row < 2; ++row) {
        const QRect cell = list->GetCellRect(row, 0);
        const int left = cell.left() + list->TextMargin();
        const int y = cell.center().y();
        const int filled = row == 0 ? 34 : 97; // 100 - 1 - (100 - p + 2)
        EXPECT_EQ(At(image, {left, y}), QColor(Qt::white)) << row;
        EXPECT_EQ(At(image, {left + 1, y}), blue) << row;
        EXPECT_EQ(At(image, {left + filled, y}), blue) << row;
        EXPECT_EQ(At(image, {left + filled + 1, y}), frame) << row;
    }
}

TEST_F(PaintTest, AnEmptyListShowsItsTextCentredAndAListWithoutColumnsOnlyTheWindow)
{
    Show();
    QImage image = Picture();
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(At(image, {x, y}), Window());
    }

    AddColumns({"Имя", "Пусто"});
    image = Picture();
    const QString text = "В списке нет ни одной записи.";
    EXPECT_EQ(list->GetEmptyText(), text);
    const QFontMetrics metrics(list->font());
    QRect expected = metrics.boundingRect(text);
    expected.moveCenter(list->viewport()->rect().center());
    int inked = 0;
    int stray = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, {x, y}) == Window())
                continue;
            if (expected.adjusted(-2, -2, 2, 2).contains(x, y))
                ++inked;
            else
                ++stray;
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(stray, 0);
    image.save(UiTest::ScreenshotPath("reportctrl_empty.png"));
}

TEST_F(PaintTest, PreviewLinesShrinkToTheirTextAfterTheFirstPaint)
{
    AddColumns({"Имя", "Пусто"});
    AddRows({"первая", "вторая"});
    list->EnablePreview(true);
    VReportItemInfo item;
    item.row = 0;
    item.mask = RCIF_PREVIEWLINES | RCIF_PREVIEWTEXT;
    item.previewLines = 5;
    item.previewText = "Первая строка пояснения\nвторая строка пояснения";
    list->SetItem(item);
    EXPECT_EQ(list->RowHeightAt(0), list->RowHeight() + 13 * 5 + 2);
    Show();
    const int lines = list->GetPreviewLines(0);
    const QRect textRect(0, 0, list->TotalWidth() - list->TextMargin(), 13 * 5 + 2);
    const int used = QFontMetrics(list->font())
                         .boundingRect(textRect, Qt::TextWordWrap | Qt::TextExpandTabs, item.previewText)
                         .height();
    EXPECT_EQ(lines, 5 - (13 * 5 + 2 - used) / 13);
    EXPECT_LT(lines, 5);
    EXPECT_EQ(list->RowHeightAt(0), list->RowHeight() + 13 * lines + 2);
    EXPECT_EQ(list->RowHeightAt(1), list->RowHeight() + 2);
    VReportHitTest hit;
    hit.x = 40;
    hit.y = list->RowHeight() + 4;
    EXPECT_EQ(list->HitTest(hit), 0);
    EXPECT_EQ(hit.flags, RCHT_PREVIEW);
}

// A list that shows its selection always keeps the selected row plainly
// apart from the others after the focus has gone, and the found text under
// it stays dark on that light background.
TEST_F(PaintTest, AnUnfocusedSelectionStaysVisibleAndItsSecondLineReadable)
{
    list->ModifyStyle(0, RCS_SHOWSELALWAYS);
    AddColumns({"Имя", "Пусто"});
    AddRows({"первая", "вторая"});
    list->EnablePreview(true);
    VReportItemInfo item;
    item.row = 0;
    item.mask = RCIF_PREVIEWLINES | RCIF_PREVIEWTEXT;
    item.previewLines = 1;
    item.previewText = "ЖЖЖЖ ШШШШ найденный текст";
    list->SetItem(item);
    Show();
    list->SelectItems(0, 0, 0);
    GiveFocus();
    TakeFocus();
    const QImage image = Picture();
    const QColor selected = At(image, EmptyCell(0));
    const QColor window = Window();
    const int apart = std::max({std::abs(selected.red() - window.red()), std::abs(selected.green() - window.green()),
                                std::abs(selected.blue() - window.blue())});
    EXPECT_GE(apart, 32) << "the unfocused selection " << selected.name().toStdString() << " on the window "
                         << window.name().toStdString();
    EXPECT_NE(selected, At(image, EmptyCell(1)));

    // The second line: text darker than its background is what can be read.
    const QRect line(list->TextMargin(), list->RowHeight(), list->TotalWidth() - 2 * list->TextMargin(),
                     list->RowHeightAt(0) - list->RowHeight());
    int dark = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = line.left(); x <= line.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            if (0.299 * pixel.red() + 0.587 * pixel.green() + 0.114 * pixel.blue() < 100)
                ++dark;
        }
    }
    EXPECT_GT(dark, 20);
    image.save(UiTest::ScreenshotPath("reportctrl_unfocused_second_line.png"));
}

TEST_F(PaintTest, GridLinesContinueBelowTheLastRowAndNoHeaderStartsAtTheTop)
{
    list->ModifyStyle(0, RCS_HGRID);
    AddColumns({"Имя", "Пусто"});
    AddRows({"а"});
    Show();
    const QImage image = Picture();
    const int h = list->RowHeight();
    const int x = EmptyCell(0).x();
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(At(image, {x, k * h - 1}), list->SysColor(7)) << k;
    EXPECT_EQ(At(image, {x, h + h / 2}), Window());

    EXPECT_GT(list->viewport()->geometry().top(), list->Header()->height() - 1);
    list->ModifyStyle(0, RCS_NOHEADER);
    EXPECT_FALSE(list->Header()->isVisible());
    EXPECT_LE(list->viewport()->geometry().top(), 2);
    EXPECT_EQ(list->GetCellRect(0, 0).top(), 0);
}

TEST_F(PaintTest, ACutTextShowsItsTitleTipAndAClickOnTheTipReachesTheRow)
{
    AddColumns({"Имя", "Пусто"}, 80);
    AddRows({"коротко", "очень длинное название документа"});
    Show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    auto hover = [&](int position) {
        const QPoint p = list->GetCellRect(position, 0).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(p), list->viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
    };
    hover(0);
    EXPECT_FALSE(list->TitleTip()->isVisible());
    hover(1);
    ASSERT_TRUE(list->TitleTip()->isVisible());
    EXPECT_EQ(list->TitleTip()->Text(), "очень длинное название документа");
    EXPECT_GT(list->TitleTip()->width(), 80);
    QTest::mouseClick(list->TitleTip(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    EXPECT_FALSE(list->TitleTip()->isVisible());
    EXPECT_EQ(SelectedPositions(), QList<int>({1}));
}

// Back over the list after a dialog or another program, the pointer often
// rests on a cut-off cell and its tip is shown: a right click then lands on
// the tip, and the list still selects the row and opens its menu there.
TEST_F(PaintTest, ARightClickOnTheTitleTipOpensTheListsMenuOnTheRow)
{
    AddColumns({"Имя", "Пусто"}, 80);
    AddRows({"коротко", "очень длинное название документа"});
    Show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    struct MenuCatcher : QObject
    {
        QList<QPoint> asked;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::ContextMenu)
                asked << static_cast<QContextMenuEvent *>(event)->pos();
            return false;
        }
    } catcher;
    list->viewport()->installEventFilter(&catcher);
    const QPoint cell = list->GetCellRect(1, 0).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(cell), list->viewport()->mapToGlobal(QPointF(cell)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    ASSERT_TRUE(list->TitleTip()->isVisible());
    // As the window system hands them over: the press to the window under
    // the pointer, then that window is asked for its menu.
    VTitleTip *tip = list->TitleTip();
    const QPoint global = list->viewport()->mapToGlobal(cell);
    const QPoint onTip = tip->mapFromGlobal(global);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(onTip), QPointF(global), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tip, &press);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onTip, global, Qt::NoModifier);
    QCoreApplication::sendEvent(tip, &menu);
    list->viewport()->removeEventFilter(&catcher);
    EXPECT_FALSE(list->TitleTip()->isVisible());
    EXPECT_EQ(SelectedPositions(), QList<int>({1}));
    ASSERT_EQ(catcher.asked.size(), 1);
    EXPECT_EQ(catcher.asked[0], cell);
}

// The first click of a double click lands on the tip, which hides; the
// second lands on the list, another window, so the window system reports no
// double click. The list makes one of the two presses; one that comes late
// or elsewhere stays a click.
TEST_F(PaintTest, ADoubleClickWhoseFirstPressHitTheTitleTipIsOne)
{
    AddColumns({"Имя", "Пусто"}, 80);
    AddRows({"коротко", "очень длинное название документа"});
    Show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    const QPoint cell = list->GetCellRect(1, 0).center();
    const auto hover = [&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(cell), list->viewport()->mapToGlobal(QPointF(cell)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        ASSERT_TRUE(list->TitleTip()->isVisible());
    };
    // Sent straight to the windows, as the window system hands them over:
    // no double click is made on the way.
    const auto send = [](QWidget *to, QEvent::Type type, const QPoint &at) {
        QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &event);
    };
    const auto pressOnTip = [&] {
        send(list->TitleTip(), QEvent::MouseButtonPress,
             list->TitleTip()->mapFromGlobal(list->viewport()->mapToGlobal(cell)));
    };
    const auto clickOnList = [&](const QPoint &at) {
        send(list->viewport(), QEvent::MouseButtonPress, at);
        send(list->viewport(), QEvent::MouseButtonRelease, at);
    };

    ASSERT_NO_FATAL_FAILURE(hover());
    pressOnTip();
    clickOnList(cell);
    EXPECT_EQ(host->Count(RCN_LBUTTONDBLCLK), 1);
    EXPECT_EQ(SelectedPositions(), QList<int>({1}));

    // Elsewhere: two clicks.
    const auto pause = [] { QTest::qWait(QApplication::doubleClickInterval() + 50); };
    pause();
    host->entries.clear();
    ASSERT_NO_FATAL_FAILURE(hover());
    pressOnTip();
    clickOnList(list->GetCellRect(0, 0).center());
    EXPECT_EQ(host->Count(RCN_LBUTTONDBLCLK), 0);

    // Late: two clicks.
    pause();
    ASSERT_NO_FATAL_FAILURE(hover());
    pressOnTip();
    pause();
    clickOnList(cell);
    EXPECT_EQ(host->Count(RCN_LBUTTONDBLCLK), 0);
}

// The window system gives the release of a click on the tip to no window
// once the tip has hidden itself: the press alone must select the row.
TEST_F(PaintTest, APressOnTheTitleTipSelectsTheRowBeneathWithoutItsRelease)
{
    AddColumns({"Имя", "Пусто"}, 80);
    AddRows({"коротко", "очень длинное название документа", "ещё одно очень длинное название"});
    Show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    for (int position : {1, 2}) {
        SCOPED_TRACE(position);
        const QPoint p = list->GetCellRect(position, 0).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(p), list->viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        ASSERT_TRUE(list->TitleTip()->isVisible());
        QTest::mousePress(list->TitleTip(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
        EXPECT_FALSE(list->TitleTip()->isVisible());
        EXPECT_EQ(SelectedPositions(), QList<int>({position}));
        QTest::qWait(QApplication::doubleClickInterval() + 50); // the next press is no double click
    }
}

TEST_F(PaintTest, AFaultFoundWhilePaintingIsReportedOnceAfterThePaint)
{
    QStringList reports;
    CReportCtrl::SetPaintFailureHandler([&](const QString &text) { reports << text; });
    AddColumns({"Имя", "Пусто"});
    AddRows({"а"});
    VReportItemInfo item;
    item.row = 0;
    item.mask = RCIF_TEXTCOLOR;
    item.textColor = 5; // the palette is empty
    list->SetItem(item);
    Show();
    Picture();
    EXPECT_TRUE(reports.isEmpty()); // never from inside the paint
    Picture();
    QApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);
    CReportCtrl::SetPaintFailureHandler(nullptr);
}

TEST_F(PaintTest, WhilePaintingIsOffTheScreenKeepsWhatItShowed)
{
    AddColumns({"Имя", "Пусто"});
    AddRows({"а", "б"});
    Show();
    const QImage before = Picture();
    list->SetPaintingEnabled(false);
    list->DeleteAllItems();
    EXPECT_EQ(Picture(), before);
    list->SetPaintingEnabled(true);
    EXPECT_NE(Picture(), before);
}

// Rows that come after the list is shown bring up the bars they need, and
// the bars go when the rows go: nothing else (a resize, a paint) has to
// happen for the list to show that it holds more than fits.
TEST_F(PaintTest, RowsAddedToAShownListBringUpTheBarsTheyNeed)
{
    AddColumns({"Событие", "Время", "Пользователь", "Описание", "Объект"}, 120);
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_TRUE(UiTest::WaitFor([&] { return list->horizontalScrollBar()->isVisible(); }));

    AddNumberedRows(60);
    EXPECT_TRUE(UiTest::WaitFor([&] { return list->verticalScrollBar()->isVisible(); }));
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    list->DeleteAllItems();
    list->UpdateScrollBars();
    EXPECT_TRUE(UiTest::WaitFor([&] { return !list->verticalScrollBar()->isVisible(); }));
}

TEST_F(PaintTest, AFullListLooksRight)
{
    list->ModifyStyle(0, RCS_BANDING | RCS_SHOWSELALWAYS | RCS_DRAGOUTCOLUMNS);
    host->resize(640, 300);
    list->setGeometry(0, 0, 640, 300);
    AddColumns({"Название", "Автор", "Изменён", "Ход"}, 150);
    const QStringList names = {"Договор поставки № 17", "Акт сверки за ноябрь", "Служебная записка",
                               "Приказ о командировке", "Счёт-фактура 2291", "Протокол совещания"};
    const QStringList authors = {"Иванова Е. А.", "Петров С. В.", "Ёлкин И. И.", "Сидорова Н. П.",
                                 "Кузнецов А. А.", "Морозова Т. Г."};
    for (int i = 0; i < names.size(); ++i) {
        const int row = list->AddItem();
        list->SetItemText(row, 0, names.at(i));
        list->SetItemText(row, 1, authors.at(i));
        list->SetItemText(row, 2, QStringLiteral("%1.12.2026 10:%2").arg(i + 3, 2, 10, QLatin1Char('0')).arg(i * 7, 2, 10, QLatin1Char('0')));
        VReportItemInfo item;
        item.row = row;
        item.column = 3;
        item.mask = RCIF_PROGRESS | RCIF_TEXT;
        item.progress = 15 * (i + 1);
        item.text = QStringLiteral("%1%").arg(item.progress);
        list->SetItem(item);
    }
    VReportItemInfo bold;
    bold.row = 2;
    bold.mask = RCIF_ROWFLAGS;
    bold.rowFlags = RCRF_BOLD;
    list->SetItem(bold);
    list->SortItems(1, true);
    Show();
    list->SelectItems(2, 2, 0);
    list->SetFocusedItem(2);
    GiveFocus();
    const QImage shot = host->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath("reportctrl_list.png")));
}

} // namespace
