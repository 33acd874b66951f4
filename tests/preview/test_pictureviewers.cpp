#include "cmyhtmlview.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdib.h"
#include "vdibview.h"
#include "vfilecacheinterface.h"
#include "vmodules.h"
#include "vpcxview.h"
#include "vpdfview.h"
#include "vricheditview.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <zlib.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FakeCache : public VFileCacheInterface
{
public:
    bool FindCachedFile(int32_t handle, int32_t edition, QString *path) const override
    {
        const auto found = files.constFind(qMakePair(handle, edition));
        if (found == files.constEnd())
            return false;
        *path = *found;
        return true;
    }
    QHash<QPair<int32_t, int32_t>, QString> files;
};

class FakeStatusBar : public VStatusBarInterface
{
public:
    void ClearMessageText() override { message.clear(); }
    void SetMessageText(const QString &text) override { message = text; }
    void SetMessageTextId(int32_t) override {}
    void SetProgress(int32_t, int32_t) override {}
    void SetPaneState(int32_t, int32_t) override {}
    void SetPaneText(int32_t, const QString &) override {}
    QString message;
};

qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

constexpr qint64 kMemoryBound = qint64(512) * 1024 * 1024;

// Ends the run when the code under test waits on a file or reads one
// without end: the test would otherwise hang, or take the machine's memory,
// and say nothing about why.
class Watchdog
{
public:
    explicit Watchdog(const char *what) : m_what(what), m_start(ResidentBytes()), m_thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Watch()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; })) {
            const bool hung = std::chrono::steady_clock::now() > deadline;
            if (hung || ResidentBytes() - m_start > 2 * kMemoryBound) {
                std::fprintf(stderr, "%s: %s\n", m_what, hung ? "never returned" : "memory grows without end");
                std::_Exit(1);
            }
        }
    }

    const char *m_what;
    const qint64 m_start;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// The main window's side of the viewers' errors: the texts the pane was
// handed.
class ErrorRecorder : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        if (const auto error = ReadMessage<&RWM_SHOW_3DIRI_ERROR>(id, wParam, lParam))
            texts.append(error->lParam ? *error->lParam : QString());
        return 1;
    }
    QStringList texts;
};

int RedPixels(QWidget *widget)
{
    const QImage shot = widget->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            red += shot.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    }
    return red;
}

// A picture of one colour as the bytes of a file of the format.
QByteArray EncodedPicture(QSize size, Qt::GlobalColor colour, const char *format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format));
    return bytes;
}

void MakeFifo(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

class PictureViewersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_cache = new FakeCache;
        m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(m_cache));
        VCachedFileLookup::SetInstance(m_cache);
        m_globals.Context().SetStatusBar(&m_status);
        m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
        m_folder = TestEnv::MakeDir(QStringLiteral("cache"));
    }
    void TearDown() override
    {
        VCachedFileLookup::SetInstance(nullptr);
        m_globals.Context().SetStatusBar(nullptr);
    }

    VDocumentRecord Document(int32_t handle, const QString &name, const QString &extension, const QByteArray &bytes)
    {
        VDocumentRecord record;
        record.SetHDoc(handle);
        record.SetName(name);
        record.SetExtension(extension);
        record.SetVersion(1);
        const QString path = m_folder + u'/' + name + extension;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        m_cache->files.insert(qMakePair(handle, 0), path);
        return record;
    }

    static QByteArray Bmp(int width, int height)
    {
        VDib dib;
        EXPECT_TRUE(dib.Create(width, height, 24));
        dib.Fill(VRgb(10, 200, 30));
        const QString path = TestEnv::MakeDir(QStringLiteral("bmp")) + QStringLiteral("/p.bmp");
        EXPECT_TRUE(dib.Save(path, VDib::kBmp));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    VClientGlobals m_globals;
    FakeCache *m_cache = nullptr;
    FakeStatusBar m_status;
    ScriptedAnswerer m_answers;
    QString m_folder;
};

TEST(ScrollViewGeometryTest, SmallPicturesAreCentredAndLargeOnesKeepTheMargin)
{
    struct Case
    {
        QSize picture, client;
        QPoint origin;
    } cases[] = {
        {{100, 50}, {400, 300}, {150, 125}},
        {{100, 50}, {105, 300}, {10, 125}},
        {{100, 50}, {400, 60}, {150, 15}},
        {{400, 300}, {100, 100}, {10, 15}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VScrollView::PictureOrigin(c.picture, c.client), c.origin) << c.picture.width() << "x"
                                                                               << c.client.width();
    const QRect printed = CDibView::PrintDestination(QSize(1000, 500), 4800, 600, 600);
    EXPECT_EQ(printed.left(), 10);
    EXPECT_EQ(printed.top(), 15);
    EXPECT_EQ(printed.left() + printed.width(), 4800);
    EXPECT_EQ(printed.top() + printed.height(), 2400);
    // Unequal resolutions keep the picture's proportions on paper.
    const QRect unequal = CDibView::PrintDestination(QSize(1000, 500), 4800, 600, 300);
    EXPECT_EQ(unequal.top() + unequal.height(), 1200);
}

TEST_F(PictureViewersTest, BitmapViewerShowsABmpDocumentDragsLargeOnesAndRefusesBrokenFiles)
{
    CDibView view;
    view.resize(300, 200);
    view.show();
    const VDocumentRecord big = Document(11, QStringLiteral("scan"), QStringLiteral(".bmp"), Bmp(600, 400));
    EXPECT_EQ(view.ShowItem(0, &big), 1);
    EXPECT_EQ(view.PictureSize(), QSize(600, 400));
    EXPECT_EQ(view.GetDocSize(), QSize(610, 415));
    ASSERT_NE(view.GetShownRecord(), nullptr);
    EXPECT_EQ(view.GetShownRecord()->GetHDoc(), 11);
    EXPECT_EQ(m_answers.Count(), 0);

    // Dragging along both axes moves the scroll position against the mouse.
    QWidget *port = view.viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(view.IsDragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 70), port->mapToGlobal(QPointF(60, 70)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(60, 70));
    EXPECT_EQ(view.ScrollPosition(), QPoint(40, 30));
    EXPECT_FALSE(view.IsDragging());

    // A picture smaller than the window does not drag.
    const VDocumentRecord small = Document(12, QStringLiteral("small"), QStringLiteral(".bmp"), Bmp(20, 10));
    EXPECT_EQ(view.ShowItem(0, &small), 1);
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(view.IsDragging());
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(100, 100));

    // Copy puts the picture on the clipboard; paste takes one from there.
    ASSERT_TRUE(view.Copy());
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(20, 10));
    QImage red(7, 5, QImage::Format_RGB32);
    red.fill(Qt::red);
    QApplication::clipboard()->setImage(red);
    EXPECT_EQ(view.OnUpdateCmd(CDibView::kCommandPaste), 1);
    ASSERT_TRUE(view.Paste());
    EXPECT_EQ(view.PictureSize(), QSize(7, 5));
    EXPECT_EQ(VPackedDib::ToImage(view.Dib()).pixel(3, 3), qRgb(255, 0, 0));
    // The document shown is still the one whose file was loaded.
    EXPECT_EQ(view.GetShownRecord()->GetHDoc(), 12);

    struct Broken
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    QByteArray topDown = Bmp(4, 4);
    qToLittleEndian<int32_t>(-4, topDown.data() + 14 + 8);
    QByteArray truncated = Bmp(40, 40);
    truncated.chop(100);
    const Broken broken[] = {
        {"top-down", topDown, "Слишком большой размер DIB"},
        {"not a bmp", QByteArray("GIF89a........................................................"),
         "Не могу загрузить как BMP файл"},
        {"truncated", truncated, "Не могу загрузить как BMP файл"},
        // The path is the file's, not markup: its braces show as they are.
        {"evil {i}{15}name{n}", QByteArray("not a bitmap at all"), "Не могу загрузить как BMP файл"},
    };
    int handle = 20;
    for (const Broken &b : broken) {
        const VDocumentRecord record = Document(++handle, QString::fromLatin1(b.name), QStringLiteral(".bmp"), b.bytes);
        const int before = m_answers.Count();
        EXPECT_EQ(view.ShowItem(0, &record), 1) << b.name;
        EXPECT_EQ(m_answers.Count(), before + 1) << b.name;
        EXPECT_TRUE(m_answers.LastText().startsWith(QString::fromUtf8(b.message))) << b.name;
        if (QByteArray(b.name).contains('{')) {
            EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("evil {(}i{)}{(}15{)}name{(}n{)}.bmp")))
                << m_answers.LastText().toStdString();
        }
        EXPECT_EQ(view.GetShownRecord(), nullptr) << b.name;
        EXPECT_TRUE(view.PictureSize().isEmpty()) << b.name;
    }
}

TEST_F(PictureViewersTest, PcxViewerShowsThePictureAndReportsDecodingProblemsInTheStatusBar)
{
    PCXView view;
    view.resize(300, 200);
    view.show();
    // An 8-bit, 4 x 2 picture of index 1 whose palette marker is missing.
    QByteArray pcx(128, '\0');
    pcx[0] = 10;
    pcx[2] = 1;
    pcx[3] = 8;
    qToLittleEndian<uint16_t>(3, pcx.data() + 8);
    qToLittleEndian<uint16_t>(1, pcx.data() + 10);
    pcx[65] = 1;
    qToLittleEndian<uint16_t>(4, pcx.data() + 66);
    pcx += QByteArray("\xC8\x01", 2);
    QByteArray palette(768, '\0');
    palette[3] = char(250);
    pcx += QByteArray(1, 0) + palette;
    const VDocumentRecord record = Document(31, QStringLiteral("old"), QStringLiteral(".pcx"), pcx);
    EXPECT_EQ(view.ShowItem(0, &record), 1);
    ASSERT_FALSE(view.Image().isNull());
    EXPECT_EQ(view.Image().pixel(2, 1), qRgb(250, 0, 0));
    EXPECT_EQ(view.GetDocSize(), QSize(14, 17));
    EXPECT_EQ(m_status.message, QStringLiteral("bad color map signature."));

    const VDocumentRecord wrong = Document(32, QStringLiteral("wrong"), QStringLiteral(".pcx"), QByteArray(200, 'x'));
    EXPECT_EQ(view.ShowItem(0, &wrong), 1);
    EXPECT_TRUE(view.Image().isNull());
    EXPECT_EQ(m_status.message, QStringLiteral("Error decoding pcx: Not a PCX file."));
    EXPECT_EQ(view.GetShownRecord(), nullptr);
}

TEST(PictureFitTest, PicturesLargerThanThePaneAreFittedByTheirRelativelyWiderSide)
{
    struct Case
    {
        QSize picture, client, fitted;
    } cases[] = {
        {{100, 100}, {400, 300}, {100, 100}},   // small: own size
        {{1000, 100}, {420, 335}, {400, 40}},   // wider: pane width less 20
        {{100, 1000}, {420, 335}, {30, 300}},   // taller: pane height less 35
        {{400, 270}, {420, 300}, {400, 270}},   // exactly within the limits
        {{400, 271}, {420, 300}, {391, 265}},   // one line over the height: fitted to the height
    };
    for (const Case &c : cases)
        EXPECT_EQ(VPictureView::FittedSize(c.picture, c.client), c.fitted)
            << c.picture.width() << "x" << c.picture.height();
}

// With "Файлы MSOffice в IE" on, Word and Excel files are shown as the PDF
// the converter makes, once per file; without a converter they are left to
// the text viewer, and a failed conversion leaves the page blank.
TEST_F(PictureViewersTest, HtmlViewerShowsWordAndExcelFilesThroughTheConverter)
{
    m_globals.Settings().m_Show3dEye_OfficeFilesIn_IE = 1;
    CMyHtmlView view;
    view.resize(500, 400);
    view.show();
    const VDocumentRecord word = Document(51, QStringLiteral("приказ"), QStringLiteral(".doc"), "word file");
    const VDocumentRecord sheet = Document(52, QStringLiteral("смета"), QStringLiteral(".xls"), "excel file");

    CMyHtmlView::SetOfficeConverter({});
    EXPECT_EQ(view.ShowItem(0, &word), 0);
    EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kBlank);

    QStringList converted;
    bool fail = false;
    CMyHtmlView::SetOfficeConverter([&](const QString &source, const QString &pdf, QString *error) {
        converted << QFileInfo(source).fileName();
        if (fail) {
            *error = QStringLiteral("не открыт");
            return false;
        }
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QFileInfo(source).fileName());
        return true;
    });
    for (const VDocumentRecord *record : {&word, &sheet}) {
        EXPECT_EQ(view.ShowItem(0, record), 1);
        ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kPdf);
        EXPECT_EQ(view.Pdf()->PageCount(), 1);
    }
    EXPECT_EQ(converted, (QStringList{QStringLiteral("приказ.doc"), QStringLiteral("смета.xls")}));
    // Shown again: the PDF made before serves.
    EXPECT_EQ(view.ShowItem(0, &word), 1);
    EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kPdf);
    EXPECT_EQ(converted.size(), 2);

    fail = true;
    const VDocumentRecord broken = Document(53, QStringLiteral("битый"), QStringLiteral(".doc"), "??");
    view.ShowItem(0, &broken);
    EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kBlank);
    EXPECT_EQ(converted.size(), 3);
    CMyHtmlView::SetOfficeConverter({});
}

TEST_F(PictureViewersTest, HtmlViewerShowsPagesPicturesPdfAndShortcutsWithoutScriptsOrNetwork)
{
    CMyHtmlView view;
    view.resize(500, 400);
    view.show();

    // An HTML page: its script is neither run nor shown.
    const VDocumentRecord page = Document(
        41, QStringLiteral("письмо"), QStringLiteral(".htm"),
        QByteArray("<html><body><p>Привет</p><script>document.write('секрет')</script>"
                   "<a href=\"https://example.org/\">ссылка</a><img src=\"http://example.org/x.png\"></body></html>"));
    EXPECT_EQ(view.ShowItem(0, &page), 1);
    EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kHtml);
    const QString text = view.Browser()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Привет")));
    EXPECT_FALSE(text.contains(QStringLiteral("секрет")));
    // Refused: an empty picture, which the page leaves at that.
    for (const char *refused : {"http://example.org/x.png", "../../etc/passwd"}) {
        const QVariant resource = view.Browser()->loadResource(QTextDocument::ImageResource, QUrl(refused));
        EXPECT_EQ(resource.userType(), QMetaType::QImage) << refused;
        EXPECT_TRUE(resource.value<QImage>().isNull()) << refused;
    }

    // Selecting the same file again does not reload it.
    const int loads = view.LoadCount();
    EXPECT_EQ(view.ShowItem(0, &page), 1);
    EXPECT_EQ(view.LoadCount(), loads);

    // A JPEG: fitted into the pane; a click shows it at full size and back.
    const QByteArray jpeg = EncodedPicture(QSize(1200, 300), Qt::blue, "JPEG");
    const VDocumentRecord picture = Document(42, QStringLiteral("фото"), QStringLiteral(".jpg"), jpeg);
    EXPECT_EQ(view.ShowItem(0, &picture), 1);
    ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kPicture);
    VPictureView *pictureView = view.Picture();
    const QRect fitted = pictureView->PictureRect();
    EXPECT_EQ(fitted.width(), pictureView->viewport()->width() - 20);
    QTest::mouseClick(pictureView->viewport(), Qt::LeftButton, {}, fitted.center());
    EXPECT_TRUE(pictureView->IsFullSize());
    EXPECT_EQ(pictureView->PictureRect().size(), QSize(1200, 300));
    QTest::mouseClick(pictureView->viewport(), Qt::LeftButton, {}, QPoint(5, pictureView->PictureRect().center().y()));
    EXPECT_FALSE(pictureView->IsFullSize());

    // A PDF of two pages, rendered by Poppler.
    const QString pdfPath = TestEnv::MakeDir(QStringLiteral("pdf")) + QStringLiteral("/two.pdf");
    {
        QPdfWriter writer(pdfPath);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Страница 1"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Страница 2"));
    }
    QFile pdfFile(pdfPath);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const VDocumentRecord pdf = Document(43, QStringLiteral("отчет"), QStringLiteral(".pdf"), pdfFile.readAll());
    EXPECT_EQ(view.ShowItem(0, &pdf), 1);
    ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kPdf);
    EXPECT_EQ(view.Pdf()->PageCount(), 2);
    EXPECT_FALSE(view.Pdf()->RenderPage(1, 200).isNull());

    // An Internet shortcut shows its address as a link; only http and https
    // links may be opened outside.
    const VDocumentRecord shortcut = Document(44, QStringLiteral("сайт"), QStringLiteral(".url"),
                                              QByteArray("[InternetShortcut]\r\nURL=https://example.org/a?b=1\r\n"));
    EXPECT_EQ(view.ShowItem(0, &shortcut), 1);
    ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kLink);
    EXPECT_TRUE(view.Link()->text().contains(QStringLiteral("href=\"https://example.org/a?b=1\"")));
    const VDocumentRecord empty = Document(45, QStringLiteral("пусто"), QStringLiteral(".url"),
                                           QByteArray("[InternetShortcut]\r\n"));
    EXPECT_EQ(view.ShowItem(0, &empty), 1);
    EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kBlank);
    const struct
    {
        const char *url;
        bool openable;
    } links[] = {{"https://example.org/", true}, {"http://example.org/x", true}, {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}, {"ftp://example.org/", false}, {"https:///nohost", false}};
    for (const auto &link : links)
        EXPECT_EQ(VSafeTextBrowser::IsOpenableLink(QUrl(QString::fromLatin1(link.url))), link.openable) << link.url;

    // No record: the page goes blank.
    EXPECT_EQ(view.ShowItem(0x1000, nullptr), 0);
    EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kBlank);
    EXPECT_TRUE(view.LocalPath().isEmpty());
}

// The PDF pages come from a module loaded when the first PDF is shown.
// Without it (missing, or a file that is no module) the pane says why in
// place of the pages; once it can be had, the same file shows its pages.
TEST_F(PictureViewersTest, APdfWhoseModuleCannotBeLoadedShowsWhyInThePane)
{
    const QString pdfPath = TestEnv::MakeDir(QStringLiteral("pdf")) + QStringLiteral("/one.pdf");
    {
        QPdfWriter writer(pdfPath);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Страница"));
    }
    QFile pdfFile(pdfPath);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdfFile.readAll();
    const struct
    {
        const char *name;
        QByteArray moduleFile; // empty: no file at all
    } cases[] = {{"missing", {}}, {"damaged", QByteArray("not a module")}};
    int handle = 60;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString modules = TestEnv::MakeDir(QStringLiteral("modules-%1").arg(QLatin1String(c.name)));
        if (!c.moduleFile.isEmpty())
            ASSERT_TRUE(TestEnv::WriteFile(modules + QStringLiteral("/tessivo-pdf.so"), c.moduleFile));
        VModules::SetSearchFolders({modules});
        CMyHtmlView view;
        view.resize(500, 400);
        view.show();
        ++handle;
        const VDocumentRecord pdf = Document(handle, QStringLiteral("отчет-%1").arg(handle), QStringLiteral(".pdf"), bytes);
        EXPECT_EQ(view.ShowItem(0, &pdf), 1);
        ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kPdf);
        EXPECT_EQ(view.Pdf()->PageCount(), 0);
        EXPECT_EQ(view.Pdf()->Message(), VModules::UnavailableText(QStringLiteral("tessivo-pdf")));
        // The reason is painted where the pages would be.
        const QImage shown = view.Pdf()->viewport()->grab().toImage();
        int painted = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                painted += shown.pixel(x, y) != shown.pixel(0, 0) ? 1 : 0;
        }
        EXPECT_GT(painted, 100);

        VModules::SetSearchFolders({});
        ++handle;
        const VDocumentRecord again =
            Document(handle, QStringLiteral("отчет-%1").arg(handle), QStringLiteral(".pdf"), bytes);
        EXPECT_EQ(view.ShowItem(0, &again), 1);
        ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kPdf);
        EXPECT_TRUE(view.Pdf()->Message().isEmpty());
        EXPECT_EQ(view.Pdf()->PageCount(), 1);
    }
}

// The viewer takes its messages as the main window passes them on: the
// selection, and the document operations on whichever document it shows.
TEST_F(PictureViewersTest, HtmlViewerFollowsTheDocumentMessagesOfTheDocumentItShows)
{
    CMyHtmlView view;
    view.resize(500, 400);
    view.show();
    const VDocumentRecord page =
        Document(51, QStringLiteral("страница"), QStringLiteral(".htm"), QByteArray("<p>Первая</p>"));
    const VDocumentRecord other =
        Document(52, QStringLiteral("другая"), QStringLiteral(".htm"), QByteArray("<p>Вторая</p>"));
    EXPECT_EQ(DeliverMessage(view, MakeMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(0, &page)), 1);
    ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kHtml);

    // Another document's operations leave the page alone.
    const int loads = view.LoadCount();
    DeliverMessage(view, MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT>(&other));
    DeliverMessage(view, MakeMessage<&RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT>(&other));
    EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kHtml);
    EXPECT_EQ(view.LoadCount(), loads);

    // Every operation after which the file may have changed shows it afresh.
    int reloads = loads;
    for (const VWindowMessage &after : {MakeMessage<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT>(&page),
                                        MakeMessage<&RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT>(&page),
                                        MakeMessage<&RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT>(&page)}) {
        DeliverMessage(view, after);
        EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kHtml);
        EXPECT_EQ(view.LoadCount(), ++reloads);
    }

    // Before the file is opened or written back the page lets go of it.
    for (const VWindowMessage &before : {MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT>(&page),
                                         MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT>(&page)}) {
        DeliverMessage(view, MakeMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(0, &page));
        DeliverMessage(view, before);
        EXPECT_EQ(view.CurrentPage(), CMyHtmlView::kBlank);
    }
}

// A page names its pictures as it likes; only a regular file beside it, or
// a picture written into the page itself, is drawn. Nothing else is read:
// not a file elsewhere, not by a link, and never a FIFO or a device, which
// would hold the window or fill its memory.
TEST_F(PictureViewersTest, APageShowsOnlyPicturesBesideItAndNeverWaitsOnOne)
{
    CMyHtmlView view;
    view.resize(500, 400);
    view.show();
    const QByteArray png = EncodedPicture(QSize(40, 30), Qt::red, "PNG");
    ASSERT_FALSE(png.isEmpty());
    const QString outside = TestEnv::MakeDir(QStringLiteral("outside"));
    const QString above = QFileInfo(m_folder).absolutePath();
    ASSERT_TRUE(TestEnv::WriteFile(outside + QStringLiteral("/pic.png"), png));
    ASSERT_TRUE(TestEnv::WriteFile(above + QStringLiteral("/pic.png"), png));
    ASSERT_TRUE(TestEnv::WriteFile(m_folder + QStringLiteral("/pic.png"), png));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/pic.png"), m_folder + QStringLiteral("/link.png")));
    MakeFifo(m_folder + QStringLiteral("/fifo.png"));
    MakeFifo(outside + QStringLiteral("/fifo.png"));
    // Names that leave the folder would be found from the page's folder.
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder));
    const auto restoreCurrent = qScopeGuard([&oldCurrent] { QDir::setCurrent(oldCurrent); });

    const struct
    {
        const char *row;
        QString source;
        bool shown;
    } rows[] = {
        {"file address elsewhere", QUrl::fromLocalFile(outside + QStringLiteral("/pic.png")).toString(), false},
        {"absolute path elsewhere", outside + QStringLiteral("/pic.png"), false},
        {"the folder above", QStringLiteral("../pic.png"), false},
        {"beside the page", QStringLiteral("pic.png"), true},
        {"file address beside the page", QUrl::fromLocalFile(m_folder + QStringLiteral("/pic.png")).toString(), true},
        {"link beside the page", QStringLiteral("link.png"), false},
        {"FIFO beside the page", QStringLiteral("fifo.png"), false},
        {"FIFO elsewhere", QUrl::fromLocalFile(outside + QStringLiteral("/fifo.png")).toString(), false},
        {"device", QStringLiteral("/dev/zero"), false},
        {"device address", QStringLiteral("file:///dev/zero"), false},
        {"written into the page", QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()), true},
    };
    const qint64 before = ResidentBytes();
    {
        Watchdog watchdog("a page's picture");
        int handle = 300;
        for (const auto &row : rows) {
            SCOPED_TRACE(row.row);
            ++handle;
            const VDocumentRecord page =
                Document(handle, QStringLiteral("страница-%1").arg(handle), QStringLiteral(".htm"),
                         QStringLiteral("<p>начало</p><img src=\"%1\"><p>конец</p>").arg(row.source).toUtf8());
            EXPECT_EQ(view.ShowItem(0, &page), 1);
            ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kHtml);
            EXPECT_TRUE(view.Browser()->toPlainText().contains(QStringLiteral("конец")));
            const int redPixels = RedPixels(view.Browser()->viewport());
            if (row.shown)
                EXPECT_EQ(redPixels, 40 * 30);
            else
                EXPECT_EQ(redPixels, 0);
            // Printed and copied, the page reads nothing more.
            const QString pdf = m_folder + QStringLiteral("/printed-%1.pdf").arg(handle);
            {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                view.PrintTo(&printer);
            }
            EXPECT_EQ(TestEnv::ReadFile(pdf).contains("/Subtype /Image"), row.shown);
            view.Browser()->setFocus();
            QTest::keyClick(view.Browser(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(view.Browser(), Qt::Key_C, Qt::ControlModifier);
            ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
            for (const QString &format : QApplication::clipboard()->mimeData()->formats())
                QApplication::clipboard()->mimeData()->data(format);
            EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("конец")));
        }
    }
    EXPECT_LT(ResidentBytes() - before, kMemoryBound);
}

// A shortcut names any address; only an http or https one becomes a link,
// opened on a click. Any other is shown as its text and nothing it names is
// opened: not a file of the user's, not a FIFO, not a device.
TEST_F(PictureViewersTest, AShortcutShowsItsTargetAsAnAddressAndOpensNoFile)
{
    CMyHtmlView view;
    view.resize(500, 400);
    view.show();
    const QString outside = TestEnv::MakeDir(QStringLiteral("private"));
    ASSERT_TRUE(TestEnv::WriteFile(outside + QStringLiteral("/secret.txt"), "секретный текст"));
    MakeFifo(outside + QStringLiteral("/fifo"));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(outside).constData(), IN_OPEN | IN_ACCESS), 0);

    const struct
    {
        QString target;
        bool link;
    } rows[] = {
        {QStringLiteral("file:///etc/passwd"), false},
        {QUrl::fromLocalFile(outside + QStringLiteral("/secret.txt")).toString(), false},
        {QUrl::fromLocalFile(outside + QStringLiteral("/fifo")).toString(), false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("file:///dev/zero"), false},
        {QStringLiteral("file:x"), false},
        {QStringLiteral("http://h/"), true},
        {QStringLiteral("javascript:alert(1)"), false},
    };
    {
        Watchdog watchdog("a shortcut's target");
        int handle = 400;
        for (const auto &row : rows) {
            SCOPED_TRACE(row.target.toStdString());
            ++handle;
            const VDocumentRecord shortcut =
                Document(handle, QStringLiteral("ярлык-%1").arg(handle), QStringLiteral(".url"),
                         "[InternetShortcut]\r\nURL=" + row.target.toUtf8() + "\r\n");
            EXPECT_EQ(view.ShowItem(0, &shortcut), 1);
            ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kLink);
            const QString shown = view.Link()->text();
            EXPECT_EQ(shown.contains(QStringLiteral("<a ")), row.link) << shown.toStdString();
            QTextDocument text;
            text.setHtml(shown);
            EXPECT_EQ(text.toPlainText(), QUrl(row.target).toString());
            EXPECT_TRUE(view.Browser()->toPlainText().isEmpty());
        }
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a file outside the cache was opened";
    ::close(watch);
}

// The document's own file may turn out to be no file at all: the viewer
// refuses it at once and the pane says why, in place of a window that waits
// on a FIFO or reads a device without end.
TEST_F(PictureViewersTest, ADocumentWhoseFileIsAFifoOrADeviceIsRefusedWithTheReason)
{
    ErrorRecorder frame;
    m_globals.Context().SetMainWindow(nullptr, &frame);
    CMyHtmlView html;
    CDibView bitmap;
    PCXView pcx;
    VRichEditView text;
    for (QWidget *view : std::initializer_list<QWidget *>{&html, &bitmap, &pcx, &text}) {
        view->resize(400, 300);
        view->show();
    }
    const struct
    {
        const char *extension;
        VMessageTarget *view;
    } viewers[] = {{".htm", &html}, {".jpg", &html}, {".pdf", &html}, {".url", &html},
                   {".bmp", &bitmap}, {".pcx", &pcx}, {".txt", &text}};
    {
        Watchdog watchdog("a document's file");
        int handle = 500;
        for (const auto &viewer : viewers) {
            const QString extension = QString::fromLatin1(viewer.extension);
            const QString fifo = m_folder + QStringLiteral("/fifo") + extension;
            MakeFifo(fifo);
            for (const QString &path : {fifo, QStringLiteral("/dev/zero")}) {
                SCOPED_TRACE(QStringLiteral("%1 %2").arg(extension, path).toStdString());
                VDocumentRecord record;
                record.SetHDoc(++handle);
                record.SetName(QStringLiteral("документ-%1").arg(handle));
                record.SetExtension(extension);
                record.SetVersion(1);
                m_cache->files.insert(qMakePair(handle, 0), path);
                const qsizetype errors = frame.texts.size();
                DeliverMessage(*viewer.view, MakeMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(0, &record));
                const QString reason = QStringLiteral("Файл {b}%1{n} не показан: это не обычный файл, а устройство, "
                                                      "канал, сокет или ссылка. Окно просмотра открывает только "
                                                      "обычные файлы.")
                                           .arg(path);
                if (viewer.view == &text) {
                    // The text viewer shows its errors itself.
                    EXPECT_EQ(frame.texts.size(), errors);
                    EXPECT_TRUE(text.document()->toPlainText().contains(
                        QString(reason).remove(QStringLiteral("{b}")).remove(QStringLiteral("{n}"))))
                        << text.document()->toPlainText().toStdString();
                    continue;
                }
                ASSERT_EQ(frame.texts.size(), errors + 1);
                EXPECT_EQ(frame.texts.last(), reason);
            }
        }
    }
    EXPECT_EQ(html.CurrentPage(), CMyHtmlView::kBlank);
    EXPECT_EQ(bitmap.GetShownRecord(), nullptr);
    EXPECT_EQ(pcx.GetShownRecord(), nullptr);
    EXPECT_EQ(m_answers.Count(), 0);
    m_globals.Context().SetMainWindow(nullptr, nullptr);
}

// Pixels of the widget as shown whose colour is near the one a picture was
// made of (a JPEG's colour comes back a little off).
int PixelsNear(QWidget *widget, QRgb colour)
{
    const QImage shot = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            count += std::abs(qRed(pixel) - qRed(colour)) < 40 && std::abs(qGreen(pixel) - qGreen(colour)) < 40
                             && std::abs(qBlue(pixel) - qBlue(colour)) < 40
                         ? 1
                         : 0;
        }
    }
    return count;
}

// PNGs of one colour the size of a co-worker's scans, made row by row: a
// few hundred kilobytes each that decode to width * height * 4 bytes. Each
// carries a comment of its own, so that they are distinct files.
QList<QByteArray> LargePngs(int count, int width, int height, QRgb colour)
{
    const auto chunk = [](QByteArray *png, const char *type, const QByteArray &data) {
        QByteArray body(type, 4);
        body += data;
        char length[4];
        qToBigEndian<quint32>(quint32(data.size()), length);
        png->append(length, 4);
        png->append(body);
        char crc[4];
        qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                              crc);
        png->append(crc, 4);
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    // The first row carries the colour; each later row repeats the one
    // above it (filter "up" with nothing added).
    QByteArray first(1 + 3 * width, '\0');
    for (int x = 0; x < width; ++x) {
        first[1 + 3 * x] = char(qRed(colour));
        first[2 + 3 * x] = char(qGreen(colour));
        first[3 + 3 * x] = char(qBlue(colour));
    }
    QByteArray later(1 + 3 * width, '\0');
    later[0] = 2;
    z_stream stream{};
    EXPECT_EQ(::deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    QByteArray compressed;
    QByteArray out(1 << 20, '\0');
    for (int y = 0; y < height; ++y) {
        const QByteArray &row = y == 0 ? first : later;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            status = ::deflate(&stream, flush);
            compressed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    ::deflateEnd(&stream);
    QList<QByteArray> pngs;
    for (int i = 1; i <= count; ++i) {
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        chunk(&png, "IHDR", header);
        chunk(&png, "tEXt", "Comment" + QByteArray(1, '\0') + QByteArray::number(i));
        chunk(&png, "IDAT", compressed);
        chunk(&png, "IEND", {});
        pngs.append(png);
    }
    return pngs;
}

constexpr qint64 kMegabytes = 1024 * 1024;

// A co-worker's page of eight scans written into it, each 11,000 pixels
// square (470 KB in the page, 484 MB decoded), and a small picture after
// them. The page is shown at once, without them; then the scans the page's
// budget holds arrive, the rest are left out without taking a place, and
// the rest of the page is all there.
TEST_F(PictureViewersTest, APageOfLargePicturesKeepsToItsBudgetAndIsShownWithoutWaitingForThem)
{
    CMyHtmlView view;
    view.resize(500, 400);
    view.show();
    constexpr int kSide = 11000;
    const QRgb green = qRgb(0, 160, 0);
    QByteArray html = "<html><body><p>начало</p>";
    for (const QByteArray &png : LargePngs(8, kSide, kSide, green))
        html += "<img src=\"data:image/png;base64," + png.toBase64() + "\">";
    html += "<p>конец</p><img src=\"small.png\"></body></html>";
    ASSERT_TRUE(TestEnv::WriteFile(m_folder + QStringLiteral("/small.png"),
                                   EncodedPicture(QSize(40, 30), Qt::red, "PNG")));
    const VDocumentRecord page = Document(71, QStringLiteral("сканы"), QStringLiteral(".htm"), html);
    html.clear();

    const qint64 before = ResidentBytes();
    {
        Watchdog watchdog("a page of large pictures");
        EXPECT_EQ(view.ShowItem(0, &page), 1);
        ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kHtml);
        VSafeTextBrowser *browser = view.Browser();
        // Shown before the scans are decoded, with a place kept for the
        // first: the window goes on answering meanwhile.
        EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("конец")));
        browser->verticalScrollBar()->setValue(kSide * 3 / 2);
        EXPECT_EQ(browser->verticalScrollBar()->value(), kSide * 3 / 2);
        EXPECT_EQ(PixelsNear(browser->viewport(), green), 0);
        VPageResources *resources = browser->PageResources();
        ASSERT_TRUE(QTest::qWaitFor([resources] { return resources->PendingCount() == 0; }, 100000));

        EXPECT_EQ(resources->RefusedCount(), 7);
        EXPECT_LE(resources->SpentBytes(), VPageResources::BudgetBytes());
        EXPECT_GE(resources->SpentBytes(), qint64(kSide) * kSide * 4);
        // The one scan kept fills the pane (the line above it is as tall as
        // it, as Qt lays out a line before a picture too wide for it); those
        // left out take no place, so the end of the page follows it with its
        // small picture.
        browser->verticalScrollBar()->setValue(kSide * 3 / 2);
        QWidget *viewport = browser->viewport();
        EXPECT_GT(PixelsNear(viewport, green), viewport->width() * viewport->height() / 2);
        EXPECT_LT(browser->verticalScrollBar()->maximum(), 2 * kSide);
        browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
        EXPECT_EQ(RedPixels(browser->viewport()), 40 * 30);
    }
    // Beside the budget: the page's 4 MB of text and its copies while it is
    // parsed, and up to 256 MB of freed memory the sanitizers hold back.
    EXPECT_LT(ResidentBytes() - before, VPageResources::BudgetBytes() + 384 * kMegabytes);
    // The next page lets the scans go.
    const VDocumentRecord next =
        Document(72, QStringLiteral("после"), QStringLiteral(".htm"), QByteArray("<p>после</p>"));
    EXPECT_EQ(view.ShowItem(0, &next), 1);
    EXPECT_EQ(view.Browser()->PageResources()->SpentBytes(), 0);
    EXPECT_LT(ResidentBytes() - before, 128 * kMegabytes);
}

// A short page naming one large picture of the cache six times, each name
// with a query of its own: the file is decoded once, at the size the page
// draws it when it gives one, and each of the six places shows it.
TEST_F(PictureViewersTest, APageNamingOnePictureUnderManyQueriesDecodesItOnceAtTheSizeItIsDrawn)
{
    constexpr int kSide = 8000;
    const QRgb red = qRgb(255, 0, 0);
    {
        QImage picture(kSide, kSide, QImage::Format_RGB32);
        picture.fill(red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
        ASSERT_TRUE(TestEnv::WriteFile(m_folder + QStringLiteral("/b1.jpg"), jpeg));
    }
    const struct
    {
        const char *page;
        QByteArray size;
        qint64 kept;
        qint64 bound;
    } pages[] = {
        {"at its own size", "", qint64(kSide) * kSide * 4, qint64(kSide) * kSide * 4 + 128 * kMegabytes},
        {"at the page's size", " width=\"60\" height=\"60\"", 60 * 60 * 4, 128 * kMegabytes},
    };
    int handle = 80;
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        CMyHtmlView view;
        view.resize(500, 400);
        view.show();
        QByteArray html = "<html><body><p>начало</p>";
        for (int i = 1; i <= 6; ++i)
            html += "<img src=\"b1.jpg?" + QByteArray::number(i) + "\"" + p.size + ">";
        html += "<p>конец</p></body></html>";
        ++handle;
        const VDocumentRecord page =
            Document(handle, QStringLiteral("шесть-%1").arg(handle), QStringLiteral(".htm"), html);
        const qint64 before = ResidentBytes();
        {
            Watchdog watchdog("one picture under six names");
            EXPECT_EQ(view.ShowItem(0, &page), 1);
            ASSERT_EQ(view.CurrentPage(), CMyHtmlView::kHtml);
            VPageResources *resources = view.Browser()->PageResources();
            ASSERT_TRUE(QTest::qWaitFor([resources] { return resources->PendingCount() == 0; }, 100000));
            EXPECT_EQ(resources->PictureCount(), 1);
            EXPECT_EQ(resources->RefusedCount(), 0);
            EXPECT_EQ(resources->SpentBytes(), p.kept);
            QWidget *viewport = view.Browser()->viewport();
            if (p.size.isEmpty()) {
                view.Browser()->verticalScrollBar()->setValue(kSide * 3 / 2);
                EXPECT_GT(PixelsNear(viewport, red), viewport->width() * viewport->height() / 2);
            } else {
                EXPECT_EQ(PixelsNear(viewport, red), 6 * 60 * 60);
                EXPECT_TRUE(view.Browser()->toPlainText().contains(QStringLiteral("конец")));
            }
        }
        EXPECT_LT(ResidentBytes() - before, p.bound);
    }
}

} // namespace
