// The export of a list of 100,000 rows and 20 columns to a spreadsheet
// file: the list read into the sheet and the file written, as command 32785
// does it, over several rounds, each beside its floor in the same round:
// the same cells' texts written out as the sheet's XML, compressed by Qt's
// own zlib and written to a file, a thousand rows at a time. The peak
// memory of the process with the list in it is judged as a ratio to the
// bytes of the texts the list holds. Each figure is printed beside its
// goal; a miss makes the exit status non-zero.

#include "benchfigures.h"
#include "benchapp.h"
#include "benchmemory.h"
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
// The export over its floor, and the peak memory over the texts held.
constexpr double kGoal = 5;
constexpr double kPeakOverTexts = 8;

// The bytes of every text the list holds, once filled.
double g_textBytes = 0;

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
        for (int column = 0; column < kColumns; ++column) {
            const QString text = column % 3 == 0 ? QString::number(row * 31 + column)
                                                 : words.at((row + column) % words.size()) + QLatin1Char(' ')
                                                       + QString::number(row % 997);
            g_textBytes += double(text.size()) * sizeof(QChar);
            list.SetItemText(index, column, text);
        }
    }
}

// The floor of an export: the list's texts written out as the cells of a
// sheet's XML, a thousand rows at a time compressed by qCompress and
// written to the file; the bytes written, or -1 when the file failed.
qint64 BareExport(const CReportCtrl &list, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QByteArray xml;
    qint64 written = 0;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        xml += "<row>";
        for (int column = 0; column < kColumns; ++column) {
            xml += "<c t=\"inlineStr\"><is><t>";
            xml += list.GetItemText(row, column).toHtmlEscaped().toUtf8();
            xml += "</t></is></c>";
        }
        xml += "</row>";
        if (row % 1000 == 999 || row + 1 == list.GetItemCount()) {
            const QByteArray packed = qCompress(xml);
            if (file.write(packed) != packed.size())
                return -1;
            written += packed.size();
            xml.clear();
        }
    }
    return file.flush() ? written : -1;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication application(argc, argv);
    CReportCtrl list;
    Fill(list);
    QTemporaryDir folder;
    BenchBeside seconds;
    qint64 bytes = 0;
    qint64 bareBytes = 0;
    bool written = true;
    BenchRounds(kRounds, {seconds.Rounds()}, [&](int round) {
        const QString barePath = folder.filePath(QStringLiteral("bare-%1.xml.z").arg(round));
        QElapsedTimer bareClock;
        bareClock.start();
        bareBytes = BareExport(list, barePath);
        const double floor = bareClock.nsecsElapsed() / 1e9;
        written = written && bareBytes > 0;
        QFile::remove(barePath);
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
        seconds.Add(clock.nsecsElapsed() / 1e9, floor);
        bytes = QFileInfo(path).size();
        QFile::remove(path);
    });
    if (!written)
        return 1;
    BenchVerdict verdict;
    std::printf("%d rows x %d columns, file %.1f MB (the floor's %.1f MB)\n", kRows, kColumns, bytes / 1048576.0,
                bareBytes / 1048576.0);
    verdict.AtMostFloor("export time", seconds, kGoal,
                        "the same cells' texts written as a sheet's XML, compressed by qCompress and written to a "
                        "file; "
                        "figure 2.8 x it at load 26, 2026-12-17",
                        "s");
    // The process's peak is one figure for the whole run, judged as it is,
    // against the texts the list holds.
    const double peak = BenchPeakMegabytes();
    const double texts = g_textBytes / 1048576.0;
    std::printf("  peak memory: %.1f MB, %.2f x the %.1f MB of texts held, goal at most %.1f x (6.2 x measured, "
                "2026-12-17)\n",
                peak, texts > 0 ? peak / texts : 0, texts, kPeakOverTexts);
    verdict.Holds("peak memory within its share of the texts held", texts > 0 && peak <= kPeakOverTexts * texts);
    return verdict.Report("bench_export");
}
