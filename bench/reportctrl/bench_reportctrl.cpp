// How the report control copes with 100,000 rows of 12 Cyrillic columns:
// filling, sorting by a text and by a date column, one repaint of the
// visible page, scrolling from the top to the bottom page by page, and the
// peak memory. Each figure is the median of the rounds, printed beside its
// goal; a miss makes the exit status non-zero.
//
// Every figure is judged against a floor measured beside it in the same
// round: the same texts put into bare rows of strings; the same order
// sorted by the same texts or days with nothing of the control around it;
// the repaint and the scrolling as the same cells of the same rows, laid
// out ahead, drawn as glyph runs into an image of the same size. The goals
// are ratios to those floors; the memory is judged as a ratio to the bytes
// of the texts the control holds.
//
// Times are the CPU time of the list's thread, which does not grow when other
// programs share the machine's cores; the wall time is printed beside it.

#include "benchfigures.h"
#include "benchapp.h"
#include "benchmemory.h"
#include "benchfloors.h"

#include "creportctrl.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 12;
constexpr int kDateColumn = 3;
// The fill may take this many times its bare rows of strings, the sort by
// date this many times the bare sort of the same order. The fill's own cost
// comes in two levels from one process to the next (21 or 38 ms of the
// list's thread beside the same 12 ms of bare rows, each level steady within
// its process): the goal holds the slower one.
constexpr double kFillFloorRatio = 3.5;
constexpr double kSortDateFloorRatio = 2.5;
// The sort by text, the repaint and the scrolling, as ratios to their
// floors; the peak memory as a ratio to the bytes of the texts held. The
// sort by text is the bare sort's own work (0.95 to 1.04 on quiet runs):
// its goal leaves the rounds' spread above it.
constexpr double kSortTextFloorRatio = 1.3;
// The repaint and the scrolling against the same glyphs drawn from a layout
// made ahead: the control lays out and fits every cell as it paints, and
// draws the row backgrounds, yet comes to 1.16-1.23 x its floor on the
// repaint, 1.13-1.20 on the mean page and 1.09-1.23 on the page slower than
// all but one in a hundred (medians of seven runs at load 8-28, 2026-12-18).
// Painting twice as slow gives 2.2 at the least: each goal fails that on
// every run by more than the margin of noise. The single slowest page of a
// pass is printed, not judged: it is one page's time, and its ratio wanders
// from 0.8 to 1.8 between rounds of one run.
constexpr double kRepaintFloorRatio = 1.6;
constexpr double kScrollFloorRatio = 1.5;
constexpr double kScrollSlowFloorRatio = 1.6;
constexpr double kPeakOverTexts = 5.5;

// The CPU time of this thread and the wall time, together.
class Clock
{
public:
    void start()
    {
        m_wall.start();
        m_cpu = ThreadCpuNs();
    }
    void restart() { start(); }
    qint64 nsecsElapsed() const { return ThreadCpuNs() - m_cpu; }
    qint64 wallNsecsElapsed() const { return m_wall.nsecsElapsed(); }

private:
    static qint64 ThreadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
};

double Ms(const Clock &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double WallMs(const Clock &timer)
{
    return double(timer.wallNsecsElapsed()) / 1e6;
}

void RenderPage(QAbstractScrollArea &list, QImage &image)
{
    image.fill(Qt::white);
    list.viewport()->render(&image);
}

// The floor of a page painted is the least cost of drawing the same cells:
// each cell's text elided to its column by Qt's font metrics and laid out
// once by QTextLayout before the clock runs, each glyph put at the place
// the control gives its cell (left-aligned, its baseline centred in the
// row), and the page's glyphs of one font drawn as one glyph run into an
// image of the same size on a white ground. Nothing else the control draws
// (banding, grid, focus) is drawn.
using BarePage = QList<QGlyphRun>;

// The cells of the page whose first row is shown at position first, laid
// out; text(position, column) gives the cell's text.
template <class Text>
BarePage LayOutCellsBare(QSize size, const QFont &font, int rowHeight, int columnWidth, int margin, int columns,
                         int first, int rowCount, Text &&text)
{
    const QFontMetrics metrics(font);
    BarePage page;
    std::vector<QList<quint32>> indexes;
    std::vector<QList<QPointF>> positions;
    const int rows = (size.height() + rowHeight - 1) / rowHeight;
    for (int r = 0; r < rows && first + r < rowCount; ++r) {
        for (int column = 0; column < columns && column * columnWidth < size.width(); ++column) {
            const int width = columnWidth - 2 * margin;
            const QString shown = metrics.elidedText(text(first + r, column), Qt::ElideRight, width);
            if (shown.isEmpty())
                continue;
            QTextLayout layout(shown, font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(width);
            layout.endLayout();
            const QPointF origin(column * columnWidth + margin, r * rowHeight + (rowHeight - metrics.height()) / 2);
            for (const QGlyphRun &run : layout.glyphRuns()) {
                qsizetype i = 0;
                while (i < page.size() && page.at(i).rawFont() != run.rawFont())
                    ++i;
                if (i == page.size()) {
                    page.append(QGlyphRun());
                    page.last().setRawFont(run.rawFont());
                    indexes.emplace_back();
                    positions.emplace_back();
                }
                indexes[size_t(i)] += run.glyphIndexes();
                for (const QPointF &at : run.positions())
                    positions[size_t(i)].append(origin + at);
            }
        }
    }
    for (qsizetype i = 0; i < page.size(); ++i) {
        page[i].setGlyphIndexes(indexes[size_t(i)]);
        page[i].setPositions(positions[size_t(i)]);
    }
    return page;
}

void PaintCellsBare(QImage &image, const BarePage &page)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (const QGlyphRun &run : page)
        painter.drawGlyphRun(QPointF(), run);
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);

    static const char16_t *const words[] = {u"Договор", u"поставки", u"Акт", u"сверки", u"Ёмкость", u"приказ",
                                            u"служебная", u"записка", u"счёт", u"протокол", u"отчёт", u"бюджет",
                                            u"Иванова", u"Петров", u"Щукин", u"Юдина", u"ёлка", u"журнал"};
    constexpr int kWords = int(sizeof words / sizeof words[0]);

    // The owner's texts are made a thousand rows at a time outside the clock;
    // the list shares them.
    std::vector<int> days(kRows);
    double textBytes = 0;
    uint32_t seed = 12345;
    auto makeRows = [&](int first, int count, std::vector<QString> &texts) {
        texts.clear();
        for (int row = first; row < first + count; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                seed = seed * 1103515245u + 12345u;
                if (column == kDateColumn) {
                    days[size_t(row)] = int(seed % 7300);
                    texts.push_back(QDate(2005, 1, 1).addDays(days[size_t(row)]).toString(QStringLiteral("dd.MM.yyyy")));
                } else {
                    QString text = QString::fromUtf16(words[seed % kWords]);
                    text += QLatin1Char(' ');
                    text += QString::fromUtf16(words[(seed >> 8) % kWords]);
                    text += QLatin1Char(' ');
                    text += QString::number(row * 7 + column);
                    texts.push_back(text);
                }
                textBytes += double(texts.back().size()) * sizeof(QChar);
            }
        }
    };

    BenchFigures fill, sortDate;
    BenchFigures fillFloor, fillRatio, sortDateFloor, sortDateRatio;
    BenchFigures fillWall, sortTextWall;
    BenchBeside sortText, repaint, scrollMean, scrollSlow;
    BenchFigures worstPage, bareWorstPage;
    double heldTextBytes = 0;
    bool complete = true;
    BenchRounds(kBenchMinRounds,
                {sortText.Rounds(), repaint.Rounds(), scrollMean.Rounds(), scrollSlow.Rounds(), &fillRatio,
                 &sortDateRatio},
                [&](int round) {
        if (round == 0) {
            fill.Clear();
            sortDate.Clear();
            fillWall.Clear();
            sortTextWall.Clear();
            fillFloor.Clear();
            sortDateFloor.Clear();
            worstPage.Clear();
            bareWorstPage.Clear();
        }
        // The floor of the fill, before the control is made: the same texts
        // into bare rows of strings, given back before the control takes
        // them, so that both fill memory the earlier rounds freed.
        constexpr int kChunk = 1000;
        std::vector<QString> texts;
        texts.reserve(size_t(kChunk) * kColumns);
        Clock timer;
        qint64 bareNs = 0;
        {
            seed = 12345;
            QList<QList<QString>> bareRows;
            for (int first = 0; first < kRows; first += kChunk) {
                makeRows(first, kChunk, texts);
                timer.start();
                for (int i = 0; i < kChunk; ++i) {
                    QList<QString> &row = bareRows.emplace_back();
                    row.reserve(kColumns);
                    for (int column = 0; column < kColumns; ++column)
                        row.append(texts[size_t(i) * kColumns + size_t(column)]);
                }
                bareNs += timer.nsecsElapsed();
            }
            complete = complete && bareRows.size() == kRows;
        }

        seed = 12345;
        textBytes = 0;
        CReportCtrl list(nullptr, RCS_BANDING | RCS_SHOWSELALWAYS);
        list.resize(1280, 800);
        list.show();
        for (int column = 0; column < kColumns; ++column) {
            VReportColumnInfo info;
            info.caption = QStringLiteral("Колонка %1").arg(column + 1);
            info.width = 140;
            list.InsertColumn(column, info, false);
            list.ActivateColumn(column, column);
        }
        app.processEvents();

        qint64 fillNs = 0;
        qint64 fillWallNs = 0;
        for (int first = 0; first < kRows; first += kChunk) {
            makeRows(first, kChunk, texts);
            timer.start();
            for (int i = 0; i < kChunk; ++i) {
                const int row = list.AddItem();
                for (int column = 0; column < kColumns; ++column)
                    list.SetItemText(row, column, texts[size_t(i) * kColumns + size_t(column)]);
            }
            fillNs += timer.nsecsElapsed();
            fillWallNs += timer.wallNsecsElapsed();
        }
        texts.clear();
        timer.start();
        list.UpdateScrollBars();
        fillNs += timer.nsecsElapsed();
        fillWallNs += timer.wallNsecsElapsed();
        fill.Add(double(fillNs) / 1e6);
        fillWall.Add(double(fillWallNs) / 1e6);
        fillFloor.Add(double(bareNs) / 1e6);
        fillRatio.Add(double(fillNs) / double(qMax<qint64>(1, bareNs)));
        complete = complete && list.GetItemCount() == kRows;
        heldTextBytes = textBytes;

        // The floor of the sort by text: the order the control shows now,
        // sorted stable and ascending by the same texts as QString compares
        // them.
        std::vector<QString> column(size_t(list.GetItemCount()));
        std::vector<int> textOrder(column.size());
        for (size_t position = 0; position < column.size(); ++position) {
            textOrder[position] = list.RowAt(int(position));
            column[size_t(textOrder[position])] = list.GetItemText(textOrder[position], 1);
        }
        timer.restart();
        std::stable_sort(textOrder.begin(), textOrder.end(),
                         [&column](int a, int b) { return column[size_t(a)] < column[size_t(b)]; });
        const double bareTextSort = Ms(timer);
        column.clear();

        timer.restart();
        list.SortItems(1, true);
        const double sorted = Ms(timer);
        sortText.Add(sorted, bareTextSort);
        sortTextWall.Add(WallMs(timer));

        // The floor of the sort by date: the order the control shows now,
        // sorted as the control sorts it (stable, descending) by the same
        // days, with nothing around the comparison.
        std::vector<int> bareOrder(size_t(list.GetItemCount()));
        for (size_t position = 0; position < bareOrder.size(); ++position)
            bareOrder[position] = list.RowAt(int(position));
        timer.restart();
        std::stable_sort(bareOrder.begin(), bareOrder.end(),
                         [&days](int a, int b) { return days[size_t(a)] - days[size_t(b)] > 0; });
        const double bareSort = Ms(timer);

        list.SetCompareCallback([&days](int, int a, int b, CReportCtrl *) { return days[size_t(a)] - days[size_t(b)]; });
        timer.restart();
        list.SortItems(kDateColumn, false);
        const double dateSorted = Ms(timer);
        sortDate.Add(dateSorted);
        sortDateFloor.Add(bareSort);
        sortDateRatio.Add(dateSorted / qMax(1e-6, bareSort));
        list.SetCompareCallback(nullptr);
        for (size_t position = 0; position < bareOrder.size(); ++position)
            complete = complete && list.RowAt(int(position)) == bareOrder[position];

        // The floor of the repaint and the scrolling: the same cells of the
        // same rows, laid out ahead, drawn into an image of the same size.
        QImage image(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QImage bareImage(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        const int rowCount = list.GetItemCount();
        const int rowHeight = list.RowHeight();
        const QFont font = list.font();
        // The texts as the owner holds them, in the order shown.
        const auto cellText = [&list](int position, int column) { return list.GetItemText(list.RowAt(position), column); };
        const int firstShown = list.FirstVisiblePosition();
        const auto layOutBare = [&](int first) {
            return LayOutCellsBare(bareImage.size(), font, rowHeight, 140, 2, kColumns, first, rowCount, cellText);
        };
        const BarePage shownCells = layOutBare(firstShown);
        RenderPage(list, image); // warm the glyph cache
        PaintCellsBare(bareImage, shownCells);
        // The control and its floor take turns page by page, so that what
        // the machine does meanwhile falls on both alike.
        constexpr int kRepaints = 30;
        double repaintMs = 0, bareRepaintMs = 0;
        for (int i = 0; i < kRepaints; ++i) {
            BenchInTurn(
                round + i,
                [&] {
                    timer.restart();
                    RenderPage(list, image);
                    repaintMs += Ms(timer) / kRepaints;
                },
                [&] {
                    timer.restart();
                    PaintCellsBare(bareImage, shownCells);
                    bareRepaintMs += Ms(timer) / kRepaints;
                });
        }
        repaint.Add(repaintMs, bareRepaintMs);

        // From the top to the bottom a page at a time: the control scrolls
        // one page down and paints it; the floor draws the rows it then
        // shows, laid out off the clock.
        double mean = 0, worst = 0, bareMean = 0, bareWorst = 0;
        std::vector<double> pageMs, barePageMs;
        int pages = 0;
        list.OnVScroll(SB_TOP);
        for (bool moved = true; moved; ++pages) {
            double ms = 0;
            BenchInTurn(
                round + pages,
                [&] {
                    timer.restart();
                    const int before = list.FirstVisiblePosition();
                    list.OnVScroll(SB_PAGEDOWN);
                    moved = list.FirstVisiblePosition() != before;
                    RenderPage(list, image);
                    ms = Ms(timer);
                    mean += ms;
                    worst = qMax(worst, ms);
                    pageMs.push_back(ms);
                },
                [&] {
                    const BarePage cells = layOutBare(list.FirstVisiblePosition());
                    timer.restart();
                    PaintCellsBare(bareImage, cells);
                    ms = Ms(timer);
                    bareMean += ms;
                    bareWorst = qMax(bareWorst, ms);
                    barePageMs.push_back(ms);
                });
        }
        mean /= pages;
        bareMean /= pages;
        // The page slower than all but one in a hundred.
        const auto slowest = [](std::vector<double> &ms) {
            const size_t at = ms.size() - 1 - ms.size() / 100;
            std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(at), ms.end());
            return ms[at];
        };
        scrollMean.Add(mean, bareMean);
        scrollSlow.Add(slowest(pageMs), slowest(barePageMs));
        worstPage.Add(worst);
        bareWorstPage.Add(bareWorst);
        complete = complete && pages > 1;
        std::printf("  round %d: fill %.0f ms (wall %.0f, bare rows %.0f), sort by text %.0f ms (bare %.0f), by date "
                    "%.1f ms (bare %.1f), %d pages scrolled\n",
                    round + 1, double(fillNs) / 1e6, double(fillWallNs) / 1e6, double(bareNs) / 1e6, sorted,
                    bareTextSort, dateSorted, bareSort, pages);
    });

    std::printf("CPU time of the list's thread; wall medians: fill %.0f ms, sort by text %.0f ms\n", fillWall.Median(),
                sortTextWall.Median());
    BenchVerdict verdict;
    verdict.Information("fill 100,000 rows x 12 columns", fill, "ms");
    verdict.Information("the same texts into bare rows (floor)", fillFloor, "ms");
    verdict.AtMost("fill / its bare rows", fillRatio, kFillFloorRatio, "ratio",
                   "ratio to its floor, bare rows of the same strings measured beside");
    verdict.AtMostFloor("sort by a text column", sortText, kSortTextFloorRatio,
                        "std::stable_sort of the same order by the same texts as QString compares them",
                        "ms");
    verdict.Information("sort by a date column", sortDate, "ms");
    verdict.Information("the same order sorted bare (floor)", sortDateFloor, "ms");
    verdict.AtMost("sort by date / its bare sort", sortDateRatio, kSortDateFloorRatio, "ratio",
                   "ratio to its floor, std::stable_sort of the same order by the same days measured beside");
    const std::string bareCells = "the same cells of the same rows, each elided by QFontMetrics and laid out by "
                                  "QTextLayout ahead, drawn as glyph runs into an image of the same size";
    verdict.AtMostFloor("repaint of the visible page", repaint, kRepaintFloorRatio,
                        bareCells + "; figure 1.16-1.23 x it at load 8-28, 2026-12-18", "ms");
    verdict.AtMostFloor("scroll, one page (mean)", scrollMean, kScrollFloorRatio,
                        bareCells + ", page by page in turn; figure 1.13-1.20 x it at load 8-28, 2026-12-18", "ms");
    verdict.AtMostFloor("scroll, page (99th percentile)", scrollSlow, kScrollSlowFloorRatio,
                        bareCells + ", its page slower than all but one in a hundred; figure 1.09-1.23 x it at "
                                    "load 8-28, 2026-12-18",
                        "ms");
    verdict.Information("scroll, the slowest page", worstPage, "ms");
    verdict.Information("scroll, the slowest page: floor", bareWorstPage, "ms");
    // One figure for the whole run: the most the process ever held, as a
    // share of the texts the control holds.
    const double peak = BenchPeakMegabytes();
    const double texts = heldTextBytes / (1024.0 * 1024.0);
    verdict.Holds(QStringLiteral("peak memory %1 MB, %2 x the %3 MB of texts held, goal <= %4 x (4.2 x at the "
                                 "idle figure 184 MB, 2026-12-17)")
                      .arg(peak, 0, 'f', 0)
                      .arg(peak / texts, 0, 'f', 2)
                      .arg(texts, 0, 'f', 0)
                      .arg(kPeakOverTexts)
                      .toStdString(),
                  texts > 0 && peak <= kPeakOverTexts * texts);
    verdict.Holds("every row listed, sorted as its floor", complete);
    return verdict.Report("bench_reportctrl");
}
