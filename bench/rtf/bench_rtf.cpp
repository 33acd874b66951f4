// A 5 MB RTF document of mixed formatting read into a text document and
// written back: throughput of the preview's own RTF reader and writer, in a
// process whose heap is set up as the client's. Beside it, a 2 MB text file
// without a line break shown in the preview's text viewer: the time to its
// first painted screen, to the whole text laid out, and the longest the
// program leaves input waiting meanwhile. Then the memory of a large text: a
// 32 MB text file of 1.5 million lines shown in the same viewer, each round
// in a process of its own (this program with --text-memory), the resident
// memory the loaded and laid out text adds, beside the file's bytes.
#include "benchfigures.h"
#include "benchapp.h"
#include "vcachedfilelookup.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vdocumentrecord.h"
#include "vprocessheap.h"
#include "vricheditview.h"
#include "vrtfreader.h"
#include "vrtfwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Paragraphs of Cyrillic and Latin text with bold, italic, underline,
// colours, sizes, two fonts, alignment, indents and bullets.
QByteArray MixedDocument(qsizetype size)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}{\\f1\\froman"
                     "\\fcharset204 Times New Roman;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0"
                     "\\blue128;}\r\n\\viewkind4\\uc1";
    static const char *const paragraphs[] = {
        "\\pard\\qc\\b\\f0\\fs28 \\'cf\\'f0\\'e8\\'ea\\'e0\\'e7 \\'b9 %1\\b0\\fs20\\par\r\n",
        "\\pard\\fi360\\li720\\f1 \\'ce \\'ef\\'f0\\'e8\\'e5\\'ec\\'e5 \\i \\'ed\\'e0 \\'f0\\'e0\\'e1\\'ee\\'f2\\'f3"
        "\\i0  \\cf1 employee %1\\cf0 , \\ul \\'ee\\'ea\\'eb\\'e0\\'e4\\ulnone  \\u1046?\\u1025? 12 500.\\par\r\n",
        "\\pard{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li720\\tx720\\cf2 "
        "\\'ef\\'f3\\'ed\\'ea\\'f2 %1 \\strike \\'f3\\'e4\\'e0\\'eb\\'e5\\'ed\\strike0\\cf0\\par\r\n",
        "\\pard\\qr\\fs24 Lorem ipsum dolor sit amet, consectetur adipiscing elit %1.\\fs20\\par\r\n",
    };
    for (int i = 0; rtf.size() < size; ++i)
        rtf += QByteArray(paragraphs[i % 4]).replace("%1", QByteArray::number(i));
    rtf += "}\r\n";
    return rtf;
}

// Fields and separators without a blank or a line break: nowhere to
// break a line but anywhere.
QByteArray LineLessText(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("поле%1;").arg(i);
    return CodePageFromUnicode(VCodePage::Windows1251, text);
}

// The one document's file, as the local file cache would give it.
class OneFile : public VCachedFileLookup
{
public:
    explicit OneFile(QString path)
        : m_path(std::move(path))
    {
    }
    bool FindCachedFile(int32_t, int32_t, QString *path) const override
    {
        *path = m_path;
        return true;
    }

private:
    QString m_path;
};

bool LaidOut(const QTextDocument &document)
{
    const QTextLayout *last = document.lastBlock().layout();
    return last && last->lineCount() > 0;
}

constexpr const char *kTextMemoryOption = "--text-memory";
// The large text: a log of short lines (1.5 million), as a 32 MB export of 1.4 million
// lines that took 30 times its size in memory.
constexpr qsizetype kLargeTextBytes = 32 * 1000 * 1000;
// Resident memory the loaded text may add, in multiples of its file's bytes.
constexpr double kTextMemoryGoal = 8;

// Short lines of Cyrillic and figures, about 23 bytes each.
QByteArray ManyLinesText(qsizetype size)
{
    QString text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("%1;поле %2;%3\r\n").arg(i, 7, 10, QLatin1Char('0')).arg(i % 97).arg(i % 1000);
    return CodePageFromUnicode(VCodePage::Windows1251, text);
}

// A field of /proc/self/status in kB.
qint64 StatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

VDocumentRecord TextRecord()
{
    VDocumentRecord record;
    record.SetHDoc(1);
    record.SetName(QStringLiteral("Выгрузка"));
    record.SetExtension(QStringLiteral(".txt"));
    record.SetVersion(1);
    return record;
}

// One round of the large text's memory, in a process of its own as the
// client's is: shows the file in the viewer, lays it out whole and prints
// the resident kB it added, the peak kB above the start and the seconds.
int RunTextMemory(int argc, char **argv, const QString &path)
{
    VProcessHeap::KeepFreedMemoryForReuse();
    QApplication application(argc, argv);
    VClientGlobals globals;
    globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
    OneFile cache(path);
    VCachedFileLookup::SetInstance(&cache);
    const VDocumentRecord record = TextRecord();
    VRichEditView view;
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    const qint64 before = StatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    view.ShowItem(0, &record);
    // The whole text laid out, as the pane does while the user reads (at
    // once here: the pane's own steps from the event loop take minutes; the
    // scroll bar it then shows narrows the text and asks for it again).
    for (int pass = 0; pass < 5 && !LaidOut(*view.document()); ++pass) {
        view.document()->size();
        QCoreApplication::processEvents();
    }
    const bool laidOut = LaidOut(*view.document());
    const qint64 after = StatusKb("VmRSS:");
    const qint64 peak = StatusKb("VmHWM:");
    std::printf("%lld %lld %.3f %d\n", static_cast<long long>(after - before), static_cast<long long>(peak - before),
                timer.nsecsElapsed() / 1e9, laidOut ? 1 : 0);
    VCachedFileLookup::SetInstance(nullptr);
    return laidOut && before > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    if (argc == 3 && qstrcmp(argv[1], kTextMemoryOption) == 0)
        return RunTextMemory(argc, argv, QString::fromLocal8Bit(argv[2]));
    VProcessHeap::KeepFreedMemoryForReuse();
    QApplication application(argc, argv);
    const QByteArray rtf = MixedDocument(5 * 1024 * 1024);
    const double megabytes = rtf.size() / (1024.0 * 1024.0);
    BenchFigures read;
    BenchFigures write;
    qsizetype written = 0;
    BenchRounds(5, {&read, &write}, [&](int) {
        QTextDocument document;
        QElapsedTimer timer;
        timer.start();
        VRtfReader::Read(rtf, &document);
        read.Add(megabytes / (timer.nsecsElapsed() / 1e9));
        timer.restart();
        written = VRtfWriter::Write(document).size();
        write.Add(megabytes / (timer.nsecsElapsed() / 1e9));
    });
    std::printf("document: %.1f MB RTF, written back as %.1f MB\n", megabytes, written / (1024.0 * 1024.0));

    QTemporaryDir work;
    const QString path = work.path() + QStringLiteral("/Выгрузка.txt");
    QFile file(path);
    const QByteArray text = LineLessText(2 * 1024 * 1024);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    VClientGlobals globals;
    globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
    OneFile cache(path);
    VCachedFileLookup::SetInstance(&cache);
    const VDocumentRecord record = TextRecord();
    VRichEditView view;
    view.resize(800, 600);
    view.show();
    BenchFigures shown;
    BenchFigures complete;
    BenchFigures pause;
    BenchRounds(5, {&shown, &complete, &pause}, [&](int) {
        view.ShowItem(0, nullptr);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.ShowItem(0, &record);
        view.viewport()->repaint();
        shown.Add(timer.nsecsElapsed() / 1e6);
        // The rest is laid out from the event loop: the longest turn of it
        // is the longest the program leaves a key or a click waiting.
        double longest = 0;
        while (!LaidOut(*view.document())) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
        complete.Add(timer.nsecsElapsed() / 1e6);
        pause.Add(longest);
    });
    VCachedFileLookup::SetInstance(nullptr);
    std::printf("text: %.1f MB without a line break\n", text.size() / (1024.0 * 1024.0));

    const QString largePath = work.path() + QStringLiteral("/Журнал.txt");
    QFile large(largePath);
    const QByteArray lines = ManyLinesText(kLargeTextBytes);
    if (!large.open(QIODevice::WriteOnly) || large.write(lines) != lines.size())
        return 1;
    large.close();
    const double fileMb = lines.size() / (1024.0 * 1024.0);
    BenchFigures residentShare, peakShare, residentMb, loadSeconds;
    bool measured = true;
    BenchRounds(5, {&residentShare}, [&](int round) {
        if (round == 0) {
            peakShare.Clear();
            residentMb.Clear();
            loadSeconds.Clear();
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kTextMemoryOption), largePath});
        const bool ended = child.waitForFinished(600000) && child.exitCode() == 0;
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        measured = measured && ended && fields.size() == 4;
        const double addedBytes = fields.value(0).toDouble() * 1024;
        residentShare.Add(addedBytes / lines.size());
        peakShare.Add(fields.value(1).toDouble() * 1024 / lines.size());
        residentMb.Add(addedBytes / (1024 * 1024));
        loadSeconds.Add(fields.value(2).toDouble());
    });
    std::printf("large text: %.1f MB of %lld lines\n", fileMb, static_cast<long long>(lines.count('\n')));

    BenchVerdict verdict;
    // No floor to measure beside them: Qt reads and writes no RTF, and
    // building the same document through a cursor, or encoding its runs one
    // by one, is slower than the reader and the writer themselves.
    verdict.AtLeast("read", read, 12, "MB/s", "0.4 x idle figure 29 MB/s, 2026-12-17");
    verdict.AtLeast("write", write, 40, "MB/s", "0.4 x idle figure 100 MB/s, 2026-12-17");
    verdict.AtMost("line-less text shown", shown, 105, "ms", "2.5 x idle figure 42 ms, 2026-12-17");
    verdict.AtMost("line-less text laid out", complete, 790, "ms", "2.5 x idle figure 315 ms, 2026-12-17");
    verdict.AtMost("line-less text, longest pause", pause, 62, "ms", "2.5 x idle figure 25 ms, 2026-12-17");
    verdict.Holds("large text's memory measured", measured);
    verdict.AtMost("large text resident / its file's bytes", residentShare, kTextMemoryGoal, "x file",
                   "8 x the file's bytes, its floor (the text held once as UTF-16 is 2 x)");
    verdict.Information("large text resident added", residentMb, "MB");
    verdict.Information("large text peak / its file's bytes", peakShare, "x file");
    verdict.Information("large text loaded and laid out", loadSeconds, "s");
    return verdict.Report("bench_rtf");
}
