// The export of a list of 100,000 rows and 20 columns to a spreadsheet
// file: the list read into the sheet and the file written, as command 32785
// does it, over three rounds (median), and the peak memory of the process
// with the list in it. Each figure is printed beside its goal; a miss makes
// the exit status non-zero.

#include "benchfigures.h"
#include "benchapp.h"
#include "creportctrl.h"
#include "vlistsheet.h"
#include "vxlsxwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 20;
constexpr int kRounds = 5;
constexpr double kGoalSeconds = 4;
constexpr double kGoalMegabytes = 300;

double PeakMegabytes()
{
    // A file of /proc has no size: read it whole.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

void Fill(CReportCtrl &list)
{
    static const QStringList words{QStringLiteral("Договор"), QStringLiteral("поставки"), QStringLiteral("Иванов"),
                                   QStringLiteral("Приказ"), QStringLiteral("Отчёт"), QStringLiteral("канцелярия")};
    for (int column = 0; column < kColumns; ++column) {
        VReportColumnInfo info;
        info.caption = QStringLiteral("Столбец %1").arg(column + 1);
        info.width = 80 + column;
        list.InsertColumn(column, info, column == kColumns - 1);
        list.ActivateColumn(column, column);
    }
    list.ReserveItems(kRows);
    for (int row = 0; row < kRows; ++row) {
        const int index = list.AddItem();
        VReportItemInfo flags;
        flags.row = index;
        flags.mask = RCIF_ROWFLAGS;
        flags.rowFlags = row % 7 == 0 ? RCRF_BOLD : (row % 11 == 0 ? RCRF_GRAYED : 0);
        list.SetItem(flags);
        for (int column = 0; column < kColumns; ++column)
            list.SetItemText(index, column,
                             column % 3 == 0 ? QString::number(row * 31 + column)
                                             : words.at((row + column) % words.size()) + QLatin1Char(' ') +
                                                   QString::number(row % 997));
    }
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication application(argc, argv);
    CReportCtrl list;
    Fill(list);
    QTemporaryDir folder;
    BenchFigures seconds;
    qint64 bytes = 0;
    bool written = true;
    BenchRounds(kRounds, {&seconds}, [&](int round) {
        const QString path = folder.filePath(QStringLiteral("export-%1.xlsx").arg(round));
        QElapsedTimer clock;
        clock.start();
        // As command 32785 does it: each row written as soon as it is read.
        VXlsxWriter writer;
        bool ok = writer.Open(path, true);
        const VSheet sheet = BuildListSheet(list, VListExportOptions(), VListBanding(), {}, {},
                                            [&](const VSheet &done, int row) {
                                                return ok = ok && writer.WriteRow(done, row);
                                            });
        if (!ok || !writer.Close(sheet)) {
            std::printf("writing failed: %s\n", qPrintable(writer.Error()));
            written = false;
        }
        seconds.Add(clock.nsecsElapsed() / 1e9);
        bytes = QFileInfo(path).size();
        QFile::remove(path);
    });
    if (!written)
        return 1;
    BenchVerdict verdict;
    std::printf("%d rows x %d columns, file %.1f MB\n", kRows, kColumns, bytes / 1048576.0);
    verdict.AtMost("export time", seconds, kGoalSeconds, "s", "1.6 x idle figure 2.5 s, 2026-12-17");
    // The process's peak is one figure for the whole run, judged as it is.
    const double peak = PeakMegabytes();
    std::printf("  peak memory: %.1f MB, goal under %.0f MB\n", peak, kGoalMegabytes);
    verdict.Holds("peak memory under the goal", peak < kGoalMegabytes);
    return verdict.Report("bench_export");
}
