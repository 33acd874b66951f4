// A 5 MB RTF document of mixed formatting read into a text document and
// written back: throughput of the preview's own RTF reader and writer, in a
// process whose heap is set up as the client's. Beside it, a 2 MB text file
// without a line break shown in the preview's text viewer: the time to its
// first painted screen, to the whole text laid out, and the longest the
// program leaves input waiting meanwhile.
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

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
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
    VDocumentRecord record;
    record.SetHDoc(1);
    record.SetName(QStringLiteral("Выгрузка"));
    record.SetExtension(QStringLiteral(".txt"));
    record.SetVersion(1);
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

    BenchVerdict verdict;
    // No floor to measure beside them: Qt reads and writes no RTF, and
    // building the same document through a cursor, or encoding its runs one
    // by one, is slower than the reader and the writer themselves.
    verdict.AtLeast("read", read, 12, "MB/s", "0.4 x idle figure 29 MB/s, 2026-12-17");
    verdict.AtLeast("write", write, 40, "MB/s", "0.4 x idle figure 100 MB/s, 2026-12-17");
    verdict.AtMost("line-less text shown", shown, 105, "ms", "2.5 x idle figure 42 ms, 2026-12-17");
    verdict.AtMost("line-less text laid out", complete, 790, "ms", "2.5 x idle figure 315 ms, 2026-12-17");
    verdict.AtMost("line-less text, longest pause", pause, 62, "ms", "2.5 x idle figure 25 ms, 2026-12-17");
    return verdict.Report("bench_rtf");
}
