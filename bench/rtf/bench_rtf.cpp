// A 5 MB RTF document of mixed formatting read into a text document and
// written back by the preview's own RTF reader and writer, in a process
// whose heap is set up as the client's, each beside its floor in the same
// round: the same bytes read and the same paragraphs and runs built with
// Qt's own cursor, and the same runs walked and their text written out as
// bytes. Beside it, a 2 MB text file without a line break shown in the
// preview's text viewer beside a bare QTextEdit given the same text in the
// same parts: the time to its first painted screen and to the whole text
// laid out, and the longest the program leaves input waiting meanwhile.
// Then the memory of a large text: a 32 MB text file of 1.5 million lines
// shown in the same viewer, each round in a process of its own (this
// program with --text-memory), the resident memory the loaded and laid out
// text adds, beside the file's bytes.
#include "benchfigures.h"
#include "benchapp.h"
#include "benchmemory.h"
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
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <cstdio>

namespace {

// The goals, ratios to the floors measured beside the figures. Each is set
// below twice the lowest ratio seen (read 0.97-1.56, write 1.34-1.36 at load
// 30-35, 2026-12-17; read 1.07 and 1.17, write 1.35 and 1.51 at load 21-35,
// 2026-12-18), so that the reader or the writer taking twice its time fails
// on every run, and above the highest seen.
constexpr double kReadGoal = 1.9;
constexpr double kWriteGoal = 2.0;
constexpr double kShownGoal = 5;
constexpr double kCompleteGoal = 2;
// The length of the parts the viewer shows a line far longer than a screen
// in.
constexpr qsizetype kViewerPartChars = 1024;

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
// The most the whole process may hold at any moment of the load (the
// program's own memory included), in multiples of the file's bytes: 6.47 x
// for 30.5 MB at load 21-25, 2026-12-18, once the viewer lets the file's
// bytes and its decoded text go as soon as it has made the next; 8.05 x
// while it held them all with the document's own copy.
constexpr double kTextPeakGoal = 8;

// Short lines of Cyrillic and figures, about 23 bytes each.
QByteArray ManyLinesText(qsizetype size)
{
    QString text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("%1;поле %2;%3\r\n").arg(i, 7, 10, QLatin1Char('0')).arg(i % 97).arg(i % 1000);
    return CodePageFromUnicode(VCodePage::Windows1251, text);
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

// The preview pane's viewer shown on screen, with the file at path as the
// document's cached file and the client's settings (no download on
// selection), as the client shows a text document.
class TextViewer
{
public:
    explicit TextViewer(const QString &path)
        : m_cache(path)
    {
        m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
        VCachedFileLookup::SetInstance(&m_cache);
        view = std::make_unique<VRichEditView>();
        view->resize(800, 600);
        view->show();
    }
    ~TextViewer() { VCachedFileLookup::SetInstance(nullptr); }
    TextViewer(const TextViewer &) = delete;
    TextViewer &operator=(const TextViewer &) = delete;

private:
    VClientGlobals m_globals;
    OneFile m_cache;

public:
    const VDocumentRecord record = TextRecord();
    // Made once the settings are the client's; goes first.
    std::unique_ptr<VRichEditView> view;
};

// One round of the large text's memory, in a process of its own as the
// client's is: shows the file in the viewer, lays it out whole and prints
// the resident kB it added, the peak kB above the start and the seconds.
int RunTextMemory(int argc, char **argv, const QString &path)
{
    VProcessHeap::KeepFreedMemoryForReuse();
    QApplication application(argc, argv);
    TextViewer viewer(path);
    VRichEditView &view = *viewer.view;
    QCoreApplication::processEvents();
    const qint64 before = BenchStatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    view.ShowItem(0, &viewer.record);
    // The whole text laid out, as the pane does while the user reads (at
    // once here: the pane's own steps from the event loop take minutes; the
    // scroll bar it then shows narrows the text and asks for it again).
    for (int pass = 0; pass < 5 && !LaidOut(*view.document()); ++pass) {
        view.document()->size();
        QCoreApplication::processEvents();
    }
    const bool laidOut = LaidOut(*view.document());
    const qint64 after = BenchStatusKb("VmRSS:");
    const qint64 peak = BenchStatusKb("VmHWM:");
    std::printf("%lld %lld %.3f %d %lld\n", static_cast<long long>(after - before), static_cast<long long>(peak - before),
                timer.nsecsElapsed() / 1e9, laidOut ? 1 : 0, static_cast<long long>(peak));
    return laidOut && before > 0 ? 0 : 1;
}

// One paragraph of a document as its runs: the paragraph's format, and the
// text and character format of each run.
struct BareParagraph
{
    QTextBlockFormat format;
    QList<QPair<QString, QTextCharFormat>> runs;
};

QList<BareParagraph> ParagraphsOf(const QTextDocument &document)
{
    QList<BareParagraph> paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        BareParagraph &paragraph = paragraphs.emplace_back();
        // A format that names an object (a list) names it in its own
        // document only.
        paragraph.format = block.blockFormat();
        paragraph.format.setObjectIndex(-1);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().isValid())
                continue;
            QTextCharFormat format = it.fragment().charFormat();
            format.setObjectIndex(-1);
            paragraph.runs.append({it.fragment().text(), format});
        }
    }
    return paragraphs;
}

// The floor of the reader: every byte of the RTF read once, and the same
// paragraphs and runs put into a new document through Qt's own cursor.
void BareRead(const QByteArray &rtf, const QList<BareParagraph> &paragraphs, QTextDocument *document, int *groups)
{
    *groups = int(std::count(rtf.begin(), rtf.end(), '{'));
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    bool first = true;
    for (const BareParagraph &paragraph : paragraphs) {
        if (first)
            cursor.setBlockFormat(paragraph.format);
        else
            cursor.insertBlock(paragraph.format);
        first = false;
        for (const auto &[text, format] : paragraph.runs)
            cursor.insertText(text, format);
    }
    cursor.endEditBlock();
}

// The floor of the writer: every paragraph and run of the document walked,
// its formats read and its text written out as bytes by Qt.
qsizetype BareWrite(const QTextDocument &document)
{
    QByteArray out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += char(block.blockFormat().alignment());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            out += char(format.fontWeight() + format.fontItalic() + format.fontUnderline());
            out += fragment.text().toUtf8();
        }
        out += '\n';
    }
    return out.size();
}

// The reader and the writer, each beside its floor in every round.
void MeasureReadWrite(const QByteArray &rtf, BenchBeside &read, BenchBeside &write, qsizetype &written)
{
    QList<BareParagraph> paragraphs;
    {
        QTextDocument document;
        VRtfReader::Read(rtf, &document);
        paragraphs = ParagraphsOf(document);
    }
    int groups = 0;
    qsizetype bareWritten = 0;
    BenchRounds(5, {read.Rounds(), write.Rounds()}, [&](int round) {
        QTextDocument document;
        QElapsedTimer timer;
        double readMs = 0, readFloorMs = 0;
        BenchInTurn(
            round,
            [&] {
                QTextDocument bare;
                timer.start();
                BareRead(rtf, paragraphs, &bare, &groups);
                readFloorMs = timer.nsecsElapsed() / 1e6;
            },
            [&] {
                timer.start();
                VRtfReader::Read(rtf, &document);
                readMs = timer.nsecsElapsed() / 1e6;
            });
        read.Add(readMs, readFloorMs);
        timer.restart();
        bareWritten = BareWrite(document);
        const double writeFloorMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        written = VRtfWriter::Write(document).size();
        write.Add(timer.nsecsElapsed() / 1e6, writeFloorMs);
    });
    std::printf("document: %.1f MB RTF (%d groups), %lld paragraphs, written back as %.1f MB (the floor wrote "
                "%.1f MB)\n",
                rtf.size() / (1024.0 * 1024.0), groups, static_cast<long long>(paragraphs.size()),
                written / (1024.0 * 1024.0), bareWritten / (1024.0 * 1024.0));
}

// The floor of the line-less text shown: the same file read and decoded,
// and a bare QTextEdit of the viewer's size given it in the same parts as
// the viewer shows it, to its first painted screen and to the last part
// laid out; the event loop's turns as the viewer's.
void BareLineLess(const QString &path, qsizetype partChars, QTextEdit &bare, double &shownMs, double &completeMs)
{
    bare.clear();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    QString parts;
    parts.reserve(text.size() + text.size() / partChars + 1);
    for (qsizetype from = 0; from < text.size(); from += partChars) {
        if (from > 0)
            parts += QLatin1Char('\n');
        parts += QStringView(text).mid(from, partChars);
    }
    bare.setPlainText(parts);
    bare.viewport()->repaint();
    shownMs = timer.nsecsElapsed() / 1e6;
    while (!LaidOut(*bare.document()))
        QCoreApplication::processEvents();
    completeMs = timer.nsecsElapsed() / 1e6;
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
    BenchBeside read;
    BenchBeside write;
    qsizetype written = 0;
    MeasureReadWrite(rtf, read, write, written);
    std::printf("read %.1f MB/s, write %.1f MB/s (medians)\n", megabytes / (read.Figure().Median() / 1e3),
                megabytes / (write.Figure().Median() / 1e3));

    QTemporaryDir work;
    const QString path = work.path() + QStringLiteral("/Выгрузка.txt");
    QFile file(path);
    const QByteArray text = LineLessText(2 * 1024 * 1024);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    TextViewer viewer(path);
    VRichEditView &view = *viewer.view;
    const VDocumentRecord &record = viewer.record;
    QTextEdit bare;
    bare.setReadOnly(true);
    bare.setFont(view.font());
    bare.resize(view.size());
    bare.show();
    BenchBeside shown;
    BenchBeside complete;
    BenchFigures pause;
    BenchRounds(5, {shown.Rounds(), complete.Rounds(), &pause}, [&](int) {
        double bareShown = 0, bareComplete = 0;
        BareLineLess(path, kViewerPartChars, bare, bareShown, bareComplete);
        view.ShowItem(0, nullptr);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.ShowItem(0, &record);
        view.viewport()->repaint();
        shown.Add(timer.nsecsElapsed() / 1e6, bareShown);
        // The rest is laid out from the event loop: the longest turn of it
        // is the longest the program leaves a key or a click waiting.
        double longest = 0;
        while (!LaidOut(*view.document())) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
        complete.Add(timer.nsecsElapsed() / 1e6, bareComplete);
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
    BenchFigures residentShare, peakShare, wholePeakShare, residentMb, loadSeconds;
    bool measured = true;
    BenchRounds(5, {&residentShare, &wholePeakShare}, [&](int round) {
        if (round == 0) {
            peakShare.Clear();
            residentMb.Clear();
            loadSeconds.Clear();
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kTextMemoryOption), largePath});
        const bool ended = child.waitForFinished(600000) && child.exitCode() == 0;
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        measured = measured && ended && fields.size() == 5;
        const double addedBytes = fields.value(0).toDouble() * 1024;
        residentShare.Add(addedBytes / lines.size());
        peakShare.Add(fields.value(1).toDouble() * 1024 / lines.size());
        wholePeakShare.Add(fields.value(4).toDouble() * 1024 / lines.size());
        residentMb.Add(addedBytes / (1024 * 1024));
        loadSeconds.Add(fields.value(2).toDouble());
    });
    std::printf("large text: %.1f MB of %lld lines\n", fileMb, static_cast<long long>(lines.count('\n')));

    BenchVerdict verdict;
    verdict.AtMostFloor("read", read, kReadGoal,
                        "every byte of the RTF read and the same paragraphs and runs built through a QTextCursor; "
                        "figure 0.97-1.56 x it at load 21-35, 2026-12-17/18: a doubling fails",
                        "ms");
    verdict.AtMostFloor("write", write, kWriteGoal,
                        "the same paragraphs and runs walked, their formats read and their text written out by "
                        "QString::toUtf8; figure 1.34-1.51 x it at load 21-35, 2026-12-17/18: a doubling fails",
                        "ms");
    verdict.AtMostFloor("line-less text shown", shown, kShownGoal,
                        "the file read and a bare QTextEdit given the same text in the same parts, painted; "
                        "figure 2.4-3.1 x it at load 30-35, 2026-12-17",
                        "ms");
    verdict.AtMostFloor("line-less text laid out", complete, kCompleteGoal,
                        "the same bare QTextEdit to its last part laid out; figure 1.06-1.09 x it at load 30-35, 2026-12-17",
                        "ms");
    // The longest turn of the event loop has no bare counterpart to be
    // measured beside: the bare view lays out by the same turns.
    verdict.Information("line-less text, longest pause", pause, "ms");
    verdict.Holds("large text's memory measured", measured);
    verdict.AtMost("large text resident / its file's bytes", residentShare, kTextMemoryGoal, "x file",
                   "8 x the file's bytes, its floor (the text held once as UTF-16 is 2 x)");
    verdict.Information("large text resident added", residentMb, "MB");
    verdict.Information("large text peak added / its file's bytes", peakShare, "x file");
    verdict.AtMost("large text peak, whole process / its file's bytes", wholePeakShare, kTextPeakGoal, "x file",
                   "8 x the file's bytes for the process's highest resident memory during the load, its own "
                   "included; 6.47 x at load 21-25, 2026-12-18");
    verdict.Information("large text loaded and laid out", loadSeconds, "s");
    return verdict.Report("bench_rtf");
}
