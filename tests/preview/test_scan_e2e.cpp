/*
 * Drives the scan command of the main window from the F9 key to the documents stored on a test
 * server, with pages supplied by the scanning library's test backend. The fixture logs a client
 * in, moves its session into the client globals and registers the panes and operations the window
 * needs. A test then makes a target folder, shows the window, sets a hook that fills in the
 * settings sheet and sends F9. Results are read back through the same session, so a check covers
 * what the server holds and not just what the window shows. Where the library or its backend is
 * absent, the tests skip themselves.
 */
#include "cachefixture.h"
#include "diskfull.h"
#include "clientview.h"
#include "framefixture.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vdoclistoperations.h"
#include "vfolderrecords.h"
#include "vfoldertreectrl.h"
#include "vhistorycombobox.h"
#include "vpanes.h"
#include "vpreviewtypes.h"
#include "vricheditview.h"
#include "vscantoarchive.h"
#include "vaskuser.h"
#include "vdlgmessagebox.h"
#include "vsystemerrors.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <functional>

namespace {

// The scanning library's test backend alone: 8-bit grey pages at 50 dpi.
void UseTestBackend()
{
    // The static initialiser writes the configuration once per process, while the variable below
    // is set again on each call. The page of 30 by 40 mm at 50 dpi fixes the image width that the
    // first test expects.
    static const QString dir = [] {
        const QString path = TestEnv::MakeDir(QStringLiteral("sane"));
        TestEnv::WriteFile(path + QStringLiteral("/dll.conf"), "test\n");
        TestEnv::WriteFile(path + QStringLiteral("/test.conf"),
                           "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50\n"
                           "tl_x 0.0\ntl_y 0.0\nbr_x 30\nbr_y 40\n");
        return path;
    }();
    // SANE looks its configuration up through this variable, so it has to be set before the window
    // first asks for devices. SetUp does so ahead of ShowFrameWithScanner.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir));
}

// The test backend keeps a few buffers to the end of the process; kept
// mapped, the leak checker passes them over as the library's.
void KeepTestBackendMapped()
{
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so this has an effect
    // only after the window has loaded it. The handle counts as one more reference, which the
    // dlclose at the end gives back.
    void *library = dlopen("libsane.so.1", RTLD_NOW | RTLD_NOLOAD);
    char origin[PATH_MAX] = {};
    // The backend is looked for in the "sane" folder beside the loaded library. RTLD_NODELETE
    // keeps it mapped even when its reference count later drops to zero.
    if (library && dlinfo(library, RTLD_DI_ORIGIN, origin) == 0)
        dlopen((QByteArray(origin) + "/sane/libsane-test.so.1").constData(), RTLD_NOW | RTLD_NODELETE);
    if (library)
        dlclose(library);
}

// Sets up the client's global state for one test and takes it down again. Several registrations
// are static and one points into this object, so whatever SetUp adds there must be undone in
// TearDown, or the next test would meet stale pointers.
class ScanInFrame : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        VTwain::SetLibraryName(QStringLiteral("libsane.so.1"));
        UseTestBackend();
        m_client = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        // A failed login ends SetUp here, because the lines below take the user, the handle and
        // the session from this client.
        ASSERT_TRUE(m_client->status.Succeeded());
        m_root = ArchiveRoot(*m_client);
        m_globals.Context().SetUserId(m_client->userId);
        m_globals.Context().SetUserHandle(m_client->userHandle);
        // Ownership of the session passes from the test client to the globals. From here on it is
        // reached through Session(), and TearDown deletes it through the same context.
        m_globals.Context().SetServerSession(VAdoptOwned(m_client->session.release()));
        m_globals.Settings().m_firstStart = 1;
        m_globals.Settings().m_AutoDisplayOnLineUserMessage = 0;
        m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(m_cacheFolders.Open().release()));
        VPaneControls::Register(kPaneRightView, [](QWidget *parent) {
            auto *view = new ClientView(parent);
            view->Initialize();
            return view;
        });
        // The view class keeps a plain pointer to a member of this fixture, which is why TearDown
        // sets it back to null before the member dies.
        ClientView::SetOperations(&m_operations);
        VRichEditView::Install();
        VFolderTreeCtrl::RegisterPaneControl();
        VScanToArchive::Install();
    }
    // The order matters: the scanner is released while the window still exists, the window goes
    // next, and only then are the hook, operations and pane factories it may use removed. The
    // session is deleted last.
    void TearDown() override
    {
        // The window is missing when SetUp stopped early or the test ended before
        // ShowFrameWithScanner.
        if (m_frame)
            m_frame->ReleaseTwain();
        m_frame.reset();
        SetScanSettingsOpenedHook({});
        ClientView::SetOperations(nullptr);
        VPaneControls::Clear();
        VPreviewTypes::Clear();
        m_globals.Context().DeleteServerSession();
    }

    // Valid only between a successful SetUp and TearDown, since the pointer is dereferenced
    // without a check.
    VServerSession &Session() { return *m_globals.Context().ServerSession(); }

    // The documents of a folder by name.
    QMap<QString, VDocumentRecord> DocumentsOf(int32_t folder)
    {
        VDocumentRecordArray documents;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetDocumentListOfFolder(folder, documents, status)) << status.GetText().toStdString();
        QMap<QString, VDocumentRecord> byName;
        // Records with equal names fall together into one entry. A map of ten therefore also
        // proves ten different names.
        for (const VDocumentRecord &record : documents)
            byName.insert(record.GetName(), record);
        return byName;
    }

    // The main window shown and active, with the scanning library's test
    // backend; false (m_missing says which) where either is missing here.
    bool ShowFrameWithScanner()
    {
        m_frame = std::make_unique<CMainFrame>(
            VFrameDesktop{std::make_shared<FakeScreen>(), m_clock, std::make_shared<FakeTray>()});
        m_frame->CreateAndShow(0);
        m_frame->resize(1200, 800);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        // The shortcut is sent as a key event to this window, so the window has to be active
        // before a test presses F9.
        m_frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        // A missing library and a missing backend are told apart, so the skip message can name the
        // right one. The caller has to issue GTEST_SKIP itself, because that macro only leaves the
        // function it stands in.
        if (!m_frame->IsValidDriver()) {
            m_missing = "the scanning library (libsane.so.1) cannot be loaded here";
            return false;
        }
        m_sources = m_frame->Sources();
        if (m_sources.isEmpty()) {
            m_missing = "the scanning library's test backend is not installed here";
            return false;
        }
        // Comes after Sources(), when the library is certain to be loaded and the RTLD_NOLOAD
        // lookup can find it.
        KeepTestBackendMapped();
        return true;
    }

    ServerFixture m_server{false};
    QList<VScanSource> m_sources;
    const char *m_missing = "";
    std::unique_ptr<TestClient> m_client;
    int32_t m_root = 0;
    VClientGlobals m_globals;
    CacheFolders m_cacheFolders;
    // Takes the place of the program's message boxes and counts the questions put to it, so a test
    // can demand that none was asked.
    ScriptedAnswerer m_answers;
    VDocListOperations m_operations;
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ScanInFrame, F9ScansEveryFeederPageIntoItsOwnDocumentAndLeavesNoTemporaryFile)
{
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Поступившие сканы"), folder, status));
    if (!ShowFrameWithScanner())
        GTEST_SKIP() << m_missing;
    const QList<VScanSource> &sources = m_sources;
    VScanToArchive *flow = VScanToArchive::Instance();
    ASSERT_NE(flow, nullptr);
    // The feeder is chosen through the stored options, since the sheet as driven below leaves the
    // scanner options alone.
    flow->Params().scannerOptions = {{QStringLiteral("source"), QStringLiteral("Automatic Document Feeder")}};
    VRequestStatus made;
    VFolderRecord second;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Сканы без распознавания"), second, made));

    // The sheet as the user meets it: the default mask and its example, the
    // test devices; the test picks the format, the folder and the strategy.
    struct Run
    {
        int32_t folder;
        int format;
        const char *extension;
        int strategyRow; // -1: leave the page as it opens
        // The strategy is compared only when the expected state is not zero, so its value in the
        // second run has no effect.
        int expectedState, expectedStrategy;
    };
    // The order counts: the settings checked after the loop are those left by the second run,
    // whose button row 4 stands for strategy 0.
    const Run runs[] = {
        {folder.GetHFolder(), 0, ".bmp", -1, 1, 3}, // the first button, a new RTF version, is the default
        {second.GetHFolder(), 3, ".jpg", 4, 0, 0},  // "Не распознавать"
    };
    for (const Run &run : runs) {
        QString example, mask;
        int listed = 0;
        // The hook runs as the sheet opens, and the zero timer puts the work off until the sheet's
        // events are handled. The lambdas hold references to locals of this loop pass, so the
        // sheet must be finished before the pass ends. An ASSERT inside leaves only the lambda.
        SetScanSettingsOpenedHook([&](QDialog *sheet) {
            QTimer::singleShot(0, sheet, [&, sheet] {
                auto *page = sheet->findChild<DlgScanMain *>();
                ASSERT_NE(page, nullptr);
                mask = page->MaskEdit()->text();
                example = page->Example()->text();
                listed = page->Sources()->count();
                page->Sources()->setCurrentRow(0);
                // The entry is found by its data because rows and format values differ: the 24-bit
                // bitmap has value 0 but stands in row 1.
                page->Formats()->setCurrentIndex(page->Formats()->findData(run.format));
                const int entry =
                    page->Folders()->AddItem(QStringLiteral("Папка %1").arg(run.folder), QString::number(run.folder));
                page->Folders()->setCurrentIndex(entry);
                // The language page is not part of every sheet, so a null result is accepted and
                // the strategy is then left alone.
                if (auto *lang = sheet->findChild<DlgScanLang *>(); lang && run.strategyRow >= 0)
                    lang->Buttons()->button(run.strategyRow)->click();
                QPushButton *get = qobject_cast<VPropertySheet *>(sheet)->Button(VPropertySheet::IdOk);
                EXPECT_EQ(get->text(), QStringLiteral("Получить"));
                get->click();
            });
        });
        m_frame->UpdateCommandUi();
        m_frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        QTest::keyClick(m_frame.get(), Qt::Key_F9);
        QCoreApplication::processEvents();

        EXPECT_EQ(mask, QStringLiteral("Документ <номер>"));
        EXPECT_EQ(example, QStringLiteral("Пример: Документ 123"));
        EXPECT_EQ(listed, sources.size());
        EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();
        const QMap<QString, VDocumentRecord> documents = DocumentsOf(run.folder);
        // The test backend's feeder holds ten sheets; every scan counts from 1.
        ASSERT_EQ(documents.size(), 10) << run.extension;
        for (int page = 1; page <= 10; ++page) {
            const QString name = QStringLiteral("Документ %1").arg(page);
            ASSERT_TRUE(documents.contains(name)) << name.toStdString();
            const VDocumentRecord &record = documents[name];
            EXPECT_EQ(record.GetExtension().toLower(), QString::fromLatin1(run.extension));
            QTemporaryFile content;
            ASSERT_TRUE(content.open());
            ASSERT_TRUE(Session().GetDocumentFile(record.GetHDoc(), 0, content, status)) << status.GetText().toStdString();
            // Closing lets QImage open the file by name. QTemporaryFile removes it only when the
            // object is destroyed, at the end of this pass.
            content.close();
            const QImage image(content.fileName());
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            // 30 mm at 50 dpi is 30 / 25.4 * 50 = 59.05, cut to 59 pixels.
            EXPECT_EQ(image.width(), int(30 / 25.4 * 50));
            if (run.format == 0) {
                // Grey pages are widened to 24 bits before they are written.
                EXPECT_EQ(image.depth(), 32);
            }
            if (m_globals.Context().HasExtendedServer()) {
                // Starting at -1 keeps a value that was never filled in from passing as the
                // expected 0.
                int32_t state = -1, strategy = -1;
                VRequestStatus recognition;
                ASSERT_TRUE(Session().GetRecognitionState(record.GetHDoc(), record.GetVersion(), state, strategy,
                                                          recognition));
                EXPECT_EQ(state, run.expectedState) << run.extension;
                if (run.expectedState) {
                    EXPECT_EQ(strategy, run.expectedStrategy);
                }
            }
        }
        // Checked after each run, so files left by the first cannot hide behind the second.
        EXPECT_TRUE(flow->ScannedFiles().isEmpty());
        EXPECT_TRUE(QDir(flow->TempFolder()).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(m_globals.Settings().m_TWAINSourseProductName, sources[0].name);
    // Both runs used the same mask, yet the history holds it once.
    EXPECT_EQ(m_globals.Settings().m_scanMasks, QStringList{QStringLiteral("Документ <номер>")});
    EXPECT_EQ(m_globals.Settings().m_ScanStrategy, 0);
}

// Pages the temporary folder cannot take: a box for each page, and each box
// answers its own Ok, Return, Space and Escape while the feeder's batch runs,
// not only the title bar's cross. Nothing is made on the server.
TEST_F(ScanInFrame, TheBoxOfAPageThatCannotBeKeptAnswersItsOwnButtonsAndKeys)
{
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Сканы на полный диск"), folder, status));
    if (!ShowFrameWithScanner())
        GTEST_SKIP() << m_missing;
    VScanToArchive *flow = VScanToArchive::Instance();
    ASSERT_NE(flow, nullptr);
    // Pages larger than a write buffer, so that the page's own write fails.
    flow->Params().scannerOptions = {{QStringLiteral("source"), QStringLiteral("Automatic Document Feeder")},
                                     {QStringLiteral("resolution"), 300}};
    SetScanSettingsOpenedHook([&](QDialog *sheet) {
        QTimer::singleShot(0, sheet, [&, sheet] {
            auto *page = sheet->findChild<DlgScanMain *>();
            ASSERT_NE(page, nullptr);
            page->Sources()->setCurrentRow(0);
            page->Formats()->setCurrentIndex(page->Formats()->findData(0));
            page->Folders()->setCurrentIndex(page->Folders()->AddItem(QStringLiteral("Папка"),
                                                                      QString::number(folder.GetHFolder())));
            qobject_cast<VPropertySheet *>(sheet)->Button(VPropertySheet::IdOk)->click();
        });
    });
    // The program's own boxes, as a user meets them.
    VAskUser::SetInstance(nullptr);
    // The fixture's scripted answers are out of the way now, so real VDlgMessageBox windows open
    // and the timer below has something to find.
    InstallMessageBoxAnswerer();

    struct Way
    {
        const char *name;
        std::function<void(QWidget *)> press;
    };
    // The four ways are used in turn. Ten boxes make Ok and Return come up three times, Space and
    // Escape twice.
    const Way ways[] = {
        {"Ok", [](QWidget *box) { QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton); }},
        {"Return", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"Space", [](QWidget *box) { QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Space); }},
        {"Escape", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); }},
    };
    QStringList unanswered;
    QStringList texts;
    int boxes = 0;
    // A QPointer turns null when its box is destroyed, so a new box at the same address is not
    // mistaken for the old one.
    QPointer<QWidget> pressed;
    QTimer watch;
    watch.setInterval(10);
    // The boxes are modal and hold up the key press that started the scan, so they can only be
    // answered from a timer that runs inside their own event loop.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<VDlgMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // A box seen again on a later tick has outlived its key. The counter has already moved on,
        // hence the minus one to name the way that failed.
        if (box == pressed) {
            // Still open after its own key: the title bar's cross is left.
            unanswered << QString::fromLatin1(ways[(boxes - 1) % 4].name);
            pressed = nullptr;
            box->close();
            return;
        }
        // Noted before the press, since the press may close and destroy the box.
        pressed = box;
        texts << box->GetParams().text;
        ways[boxes++ % 4].press(box);
    });
    watch.start();
    {
        // The shortage is confined to this block, so the checks that follow run with normal file
        // writing.
        DiskFull full;
        m_frame->activateWindow();
        QTest::keyClick(m_frame.get(), Qt::Key_F9);
        QCoreApplication::processEvents();
    }
    watch.stop();
    VAskUser::SetInstance(nullptr);
    // Ten boxes for ten sheets show that one failed page does not stop the rest of the batch.
    EXPECT_EQ(texts.filter(QStringLiteral("Ошибка при создании документа: не удалось записать файл ")).size(), 10)
        << texts.join(u'|').toStdString();
    // Each box gives the system's reason after the file's name.
    EXPECT_EQ(texts.filter(FormatSystemError(EFBIG)).size(), 10) << texts.join(u'|').toStdString();
    EXPECT_TRUE(unanswered.isEmpty()) << unanswered.join(u' ').toStdString();
    EXPECT_TRUE(DocumentsOf(folder.GetHFolder()).isEmpty());
    EXPECT_TRUE(QDir(flow->TempFolder()).entryList(QDir::Files).isEmpty());
}

} // namespace
