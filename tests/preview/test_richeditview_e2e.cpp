#include "cachefixture.h"
#include "clientview.h"
#include "cmyhtmlview.h"
#include "framefixture.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vcodepages.h"
#include "vdoclistoperations.h"
#include "vdibview.h"
#include "vdocumentdialogsui.h"
#include "vfolderinfo.h"
#include "vfoldertreebase.h"
#include "vfoldertreectrl.h"
#include "vpanes.h"
#include "vpcxview.h"
#include "vpreviewtypes.h"
#include "vricheditview.h"
#include "vdoclistcommands.h"
#include "vfolderrecords.h"
#include "vrtfreader.h"
#include "vurl.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QMenuBar>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Timers of the list that run only when the test ticks them.
class ListClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int, int) override {}
    void Stop(int) override {}
    bool IsRunning(int) const override { return true; }
    int Period(int) const override { return 0; }
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            m_handler(VDocListRefill::kRefillTimer);
        QCoreApplication::processEvents();
    }

private:
    Handler m_handler;
};

// The program's main window over a real server, with the text viewer in
// its preview pane.
class RichEditViewInFrame : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_client = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        ASSERT_TRUE(m_client->status.Succeeded());
        m_root = ArchiveRoot(*m_client);
        m_globals.Context().SetUserId(m_client->userId);
        m_globals.Context().SetUserHandle(m_client->userHandle);
        m_globals.Context().SetServerSession(VAdoptOwned(m_client->session.release()));
        m_globals.Settings().m_firstStart = 1;
        m_globals.Settings().m_ConfirmOnEdit = 0;
        m_globals.Settings().m_AutoDisplayOnLineUserMessage = 0;
        m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(m_cacheFolders.Open().release()));
        VPaneControls::Register(kPaneRightView, [this](QWidget *parent) {
            auto *view = new ClientView(parent, &m_listClock);
            view->Initialize();
            return view;
        });
        ClientView::SetOperations(&m_operations);
        VRichEditView::Install();
        VFolderTreeCtrl::RegisterPaneControl();
    }
    void TearDown() override
    {
        m_frame.reset();
        ClientView::SetOperations(nullptr);
        VPaneControls::Clear();
        VPreviewTypes::Clear();
        m_globals.Context().DeleteServerSession();
    }

    VServerSession &Session() { return *m_globals.Context().ServerSession(); }

    void ShowFrame()
    {
        m_frame = std::make_unique<CMainFrame>(VFrameDesktop{std::make_shared<FakeScreen>(), m_clock,
                                                             std::make_shared<FakeTray>()});
        m_frame->CreateAndShow(0);
        m_frame->resize(1400, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_tree = qobject_cast<VFolderTreeCtrl *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneLeftView))->Control());
        m_list = qobject_cast<ClientView *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control());
        m_viewer = qobject_cast<VRichEditView *>(m_frame->GetPaneWindow(kPanePreview));
        ASSERT_NE(m_tree, nullptr);
        ASSERT_NE(m_list, nullptr);
        ASSERT_NE(m_viewer, nullptr) << "the text viewer is the preview pane";
        m_listClock.Settle();
    }
    void ClickFolder(int32_t handle)
    {
        QTreeWidgetItem *node = nullptr;
        for (QTreeWidgetItemIterator it(m_tree); *it && !node; ++it) {
            const VFolderInfo *info = VFolderTreeBase::ItemData(*it);
            if (info && info->Handle() == handle)
                node = *it;
        }
        ASSERT_NE(node, nullptr);
        m_tree->scrollToItem(node);
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, m_tree->visualItemRect(node).center());
        m_listClock.Settle();
    }
    // A click on the document's row; the preview follows on the second tick.
    void SelectRow(int32_t hDoc)
    {
        const int row = m_list->FindRowByHandle(hDoc);
        ASSERT_GE(row, 0);
        m_list->setFocus();
        int position = 0;
        while (m_list->RowAt(position) != row)
            ++position;
        const QRect cell = m_list->GetCellRect(position, ClientView::DefinitionOf(1));
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, cell.center());
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        QCoreApplication::processEvents();
    }
    QString Shown() const { return m_viewer->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'); }
    void Type(const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_viewer, Qt::Key_unknown, QString(c), {});
    }

    ServerFixture m_server{false};
    std::unique_ptr<TestClient> m_client;
    int32_t m_root = 0;
    VClientGlobals m_globals;
    CacheFolders m_cacheFolders;
    ScriptedAnswerer m_answers;
    VDocListOperations m_operations;
    ListClock m_listClock;
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    std::unique_ptr<CMainFrame> m_frame;
    VFolderTreeCtrl *m_tree = nullptr;
    ClientView *m_list = nullptr;
    VRichEditView *m_viewer = nullptr;
};

// With the viewers the window made in this run, the description of a type
// none of them shows lists them without the notes for viewers that are off;
// a link's comment is shown as typed, braces and all.
TEST_F(RichEditViewInFrame, DescriptionsFollowTheViewersTheWindowMade)
{
    CMyHtmlView::Install();
    CDibView::Install();
    PCXView::Install();
    m_globals.Settings().m_Show3dEye_OfficeFilesIn_IE = 0;
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Описания"), folder, status));
    int32_t sound = 0;
    VDocumentRecord link;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        sound = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Запись"), "ID3", QStringLiteral(".mp3"));
        VDocumentRecord given;
        given.SetName(QStringLiteral("Ссылка"));
        given.SetExtension(QStringLiteral(".ads"));
        given.SetHFolder(folder.GetHFolder());
        given.SetShortComment(QStringLiteral("{b}важно{n}"));
        ASSERT_TRUE(setup->session->CreateDocument(given, link, status)) << status.GetText().toStdString();
    }
    ShowFrame();
    ASSERT_TRUE(m_frame->HasPreviewViewer(kPreviewHtml));
    ClickFolder(folder.GetHFolder());
    ASSERT_EQ(m_list->GetItemCount(), 2);

    SelectRow(sound);
    const QString text = Shown();
    EXPECT_TRUE(text.contains(QStringLiteral("Не могу отобразить"))) << text.toStdString();
    for (const QString &line : {QStringLiteral("\t- HTML файлы (\"*.htm, *.html\");\n"),
                                QStringLiteral("\t- файлы изображений JPEG (\"*.jpeg, *.jpg\");\n"),
                                QStringLiteral("\t- Ссылки на Web-сайты (\"*.url\");\n"),
                                QStringLiteral("\t- документы PDF (\"*.pdf\");\n"),
                                QStringLiteral("\t- файлы изображений PCX (\"*.pcx\");\n"),
                                QStringLiteral("\t- файлы изображений BMP (\"*.bmp\");\n")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("'Internet Explorer'"))) << text.toStdString();
    // The one option that is off is named.
    EXPECT_TRUE(text.contains(QStringLiteral("документы MS Word (\"*.doc\") (В данный момент не отображается. "
                                             "Для просмотра включите галочку 'Файлы MSOffice в IE (*.doc, *.xls)'")))
        << text.toStdString();

    SelectRow(link.GetHDoc());
    EXPECT_EQ(Shown(), QStringLiteral("Комментарий к ссылке:\n\t{b}важно{n}"));
}

TEST_F(RichEditViewInFrame, ASelectedDocumentIsShownTakenOnTheFirstKeystrokeAndItsEditReachesTheServer)
{
    VDocumentDialogsUi dialogs;
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Просмотр"), folder, status));
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}"
                           "{\\colortbl ;\\red0\\green0\\blue128;}\\pard\\qc\\b\\cf1\\f0\\fs32 \\'cf\\'f0\\'e8\\'ea\\'e0"
                           "\\'e7\\b0\\cf0\\par\\pard\\fs22 \\'ce \\'ef\\'f0\\'e8\\'e5\\'ec\\'e5 \\'ed\\'e0 "
                           "\\'f0\\'e0\\'e1\\'ee\\'f2\\'f3.\\par}";
    int32_t hDoc = 0;
    int32_t held = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        hDoc = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Приказ"), rtf, QStringLiteral(".rtf"));
        held = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Занятый"), CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("чужой текст")),
                                   QStringLiteral(".txt"));
        auto ivanov = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
        ASSERT_TRUE(ivanov->status.Succeeded());
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(held, 0));
        ASSERT_TRUE(ivanov->session->TakeDocument(take, status)) << status.GetText().toStdString();
    }
    ShowFrame();
    ClickFolder(folder.GetHFolder());
    ASSERT_EQ(m_list->GetItemCount(), 2);

    // Select the document: the preview shows it, read-only while nobody holds it.
    SelectRow(hDoc);
    EXPECT_EQ(Shown(), QStringLiteral("Приказ\nО приеме на работу.\n"));
    EXPECT_EQ(m_viewer->Mode(), VRichEditView::kModeRtf);
    EXPECT_TRUE(m_viewer->IsViewReadOnly());
    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("preview_rtf_in_frame.png")));

    // Type a letter: the document is taken on the server and the letter typed.
    m_viewer->setFocus();
    m_viewer->moveCursor(QTextCursor::End);
    m_viewer->moveCursor(QTextCursor::PreviousBlock);
    m_viewer->moveCursor(QTextCursor::EndOfBlock);
    Type(QStringLiteral("!"));
    VDocumentRecord onServer;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), m_client->userId) << "checked out by the first keystroke";
    EXPECT_FALSE(m_viewer->IsViewReadOnly());
    EXPECT_EQ(Shown(), QStringLiteral("Приказ\nО приеме на работу.!\n"));
    for (const auto &question : m_answers.Questions())
        ADD_FAILURE() << "asked: " << question.text.toStdString();

    // Save, then end the edit from the list: the server has a new version.
    QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m_viewer->document()->isModified());
    const int32_t versionBefore = onServer.GetVersion();
    UiTest::WhenModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); }, 5000);
    m_list->setFocus();
    m_frame->OnCommand(VDocListCommand::EndEdit);
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetVersion(), versionBefore + 1);
    EXPECT_EQ(onServer.GetHolderId(), 0);
    QTextDocument saved;
    const VRtfReadResult read = VRtfReader::Read(DocumentContent(Session(), hDoc), &saved);
    ASSERT_TRUE(read.rtf);
    EXPECT_EQ(saved.toPlainText(), QStringLiteral("Приказ\nО приеме на работу.!\n"));
    EXPECT_EQ(saved.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // A document another user holds: shown, but typing changes nothing.
    SelectRow(held);
    EXPECT_EQ(Shown(), QStringLiteral("чужой текст"));
    EXPECT_TRUE(m_viewer->IsViewReadOnly());
    m_viewer->setFocus();
    Type(QStringLiteral("Я"));
    EXPECT_EQ(Shown(), QStringLiteral("чужой текст"));
    ASSERT_TRUE(Session().GetDocumentInfo(held, 0, onServer, status));
    EXPECT_NE(onServer.GetHolderId(), m_client->userId);

    // An error of the pane always ends in the text viewer.
    const QString error = QStringLiteral("сбой чтения");
    m_frame->HandleWindowMessage(RWM_SHOW_3DIRI_ERROR, 0, reinterpret_cast<VLParam>(&error));
    EXPECT_TRUE(Shown().contains(QStringLiteral("Ошибка:  сбой чтения")));
}

// Chooses the command from the next pop-up menu as a user would: the item
// made current, then Enter.
void ChooseFromNextMenu(int commandId, QStringList *texts)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, commandId, texts] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            texts->append(action->text());
            if (action->data().toInt() == commandId)
                chosen = action;
        }
        if (!chosen || !chosen->isEnabled()) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
}

TEST_F(RichEditViewInFrame, DocumentCommandsGivenInTheViewerAreDoneByTheDocumentList)
{
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Команды"), folder, status));
    int32_t hDoc = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        hDoc = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Записка"),
                                   CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("текст записки")),
                                   QStringLiteral(".txt"));
    }
    ShowFrame();
    ClickFolder(folder.GetHFolder());
    SelectRow(hDoc);
    ASSERT_EQ(Shown(), QStringLiteral("текст записки"));
    m_frame->activateWindow();
    m_viewer->setFocus();
    ASSERT_TRUE(UiTest::WaitFor([this] { return QApplication::focusWidget() == m_viewer; }));
    EXPECT_EQ(m_viewer->OnUpdateCmd(32798) & 1, 1) << "the list answers for its command";
    EXPECT_TRUE(m_frame->IsCommandEnabled(32798)) << "and the main menu follows while the viewer has the focus";

    // "Занять" from the viewer's context menu: the list takes the document on the server.
    QStringList texts;
    ChooseFromNextMenu(32798, &texts);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), m_viewer->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(m_viewer, &menuKey);
    EXPECT_TRUE(texts.contains(QStringLiteral("Занять"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Заменить\tCtrl-H")));
    VDocumentRecord onServer;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), m_client->userId);
    m_clock->Tick(CMainFrame::kTimerPreview);
    QCoreApplication::processEvents();

    // "Освободить" from the main window while the viewer has the focus.
    m_frame->activateWindow();
    m_viewer->setFocus();
    ASSERT_TRUE(UiTest::WaitFor([this] { return QApplication::focusWidget() == m_viewer; }));
    EXPECT_TRUE(m_frame->IsCommandEnabled(32797));
    m_frame->OnCommand(32797);
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), 0);
    for (const auto &question : m_answers.Questions())
        ADD_FAILURE() << "asked: " << question.text.toStdString();
}

// "Авто-кодировка" and "Показать как текст" of the main window reach the
// viewer whichever pane has the focus: the list passes them on, and so does
// the main window for the folder tree. The recoding item carries its tick.
TEST_F(RichEditViewInFrame, PreviewCommandsOfTheMainMenuWorkWhileTheListOrTheTreeHasTheFocus)
{
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Кодировки"), folder, status));
    const QString text = QStringLiteral("Привет из старой программы");
    const QByteArray dosBytes = CodePageFromUnicode(VCodePage::Dos866, text);
    int32_t dosDoc = 0;
    int32_t dataDoc = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        dosDoc = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Досовский"), dosBytes,
                                     QStringLiteral(".txt"));
        dataDoc = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Данные"), "plain data inside",
                                      QStringLiteral(".dat"));
    }
    m_globals.Settings().m_DerovEvo_Auto_Recording_quonEnabled = 1;
    ShowFrame();
    ClickFolder(folder.GetHFolder());
    SelectRow(dosDoc);
    ASSERT_EQ(Shown(), text);
    QAction *recode = FindMenuCommand(m_frame->menuBar()->actions(), 32864);
    QAction *asText = FindMenuCommand(m_frame->menuBar()->actions(), 32896);
    ASSERT_NE(recode, nullptr);
    ASSERT_NE(asText, nullptr) << "\"Показать как текст\" is in the menu";
    EXPECT_EQ(asText->text(), QStringLiteral("Показать как текст"));

    const auto focus = [this](QWidget *widget) {
        m_frame->activateWindow();
        widget->setFocus();
        return UiTest::WaitFor([widget] { return QApplication::focusWidget() == widget; });
    };
    const QString windowsLetters = CodePageToUnicode(VCodePage::Windows1251, dosBytes);
    struct Step
    {
        QWidget *focused;
        int recodingAfter;
        QString shownAfter;
    };
    const Step steps[] = {{m_list, 0, windowsLetters}, {m_list, 1, text}, {m_tree, 0, windowsLetters}, {m_tree, 1, text}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.focused->metaObject()->className());
        ASSERT_TRUE(focus(step.focused));
        const int wasOn = m_globals.Settings().m_DerovEvo_Auto_Recording_quonEnabled;
        m_frame->UpdateCommandUi();
        EXPECT_TRUE(recode->isEnabled());
        EXPECT_EQ(recode->isChecked(), wasOn == 1);
        m_frame->OnCommand(32864);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_globals.Settings().m_DerovEvo_Auto_Recording_quonEnabled, step.recodingAfter);
        EXPECT_EQ(Shown(), step.shownAfter);
        m_frame->UpdateCommandUi();
        EXPECT_EQ(recode->isChecked(), step.recodingAfter == 1);
        EXPECT_EQ(m_frame->CommandState(32864), 1 | (step.recodingAfter << 1));
    }

    // A type the viewer only describes: shown as its text on request, from
    // the list.
    SelectRow(dataDoc);
    ASSERT_NE(Shown(), QStringLiteral("plain data inside"));
    ASSERT_TRUE(focus(m_list));
    m_frame->UpdateCommandUi();
    EXPECT_TRUE(asText->isEnabled());
    asText->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), QStringLiteral("plain data inside"));
    m_frame->UpdateCommandUi();
    EXPECT_FALSE(asText->isEnabled()) << "the file is shown already";
}

// Without automatic download a document not yet fetched shows the notice;
// Enter on its row, or a double click on it, fetches and shows it.
TEST_F(RichEditViewInFrame, EnterOrADoubleClickFetchesTheFileTheNoticeNames)
{
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Не скачаны"), folder, status));
    int32_t byKey = 0;
    int32_t byMouse = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        byKey = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Первый"), "first text");
        byMouse = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Второй"), "second text");
    }
    m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
    ShowFrame();
    ClickFolder(folder.GetHFolder());
    ASSERT_EQ(m_list->GetItemCount(), 2);
    const auto tick = [this] {
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        QCoreApplication::processEvents();
    };

    SelectRow(byKey);
    EXPECT_TRUE(Shown().contains(QStringLiteral("Этот файл еще не скачан с сервера."))) << Shown().toStdString();
    QTest::keyClick(m_list, Qt::Key_Return);
    tick();
    EXPECT_EQ(Shown(), QStringLiteral("first text"));

    SelectRow(byMouse);
    EXPECT_TRUE(Shown().contains(QStringLiteral("Этот файл еще не скачан с сервера."))) << Shown().toStdString();
    int position = 0;
    while (m_list->RowAt(position) != m_list->FindRowByHandle(byMouse))
        ++position;
    const QRect cell = m_list->GetCellRect(position, ClientView::DefinitionOf(1));
    // Through the window, as the system gives it: press, release, press with
    // the double click, release.
    QTest::mouseDClick(m_frame->windowHandle(), Qt::LeftButton, {},
                       m_list->viewport()->mapTo(m_frame.get(), cell.center()));
    tick();
    EXPECT_EQ(Shown(), QStringLiteral("second text"));
}

// A bitmap shown in the pane goes to the clipboard as a picture on Ctrl+C;
// a file without an extension that the text viewer leaves (its RTF types
// switched off) is the bitmap viewer's, which says it is no bitmap.
TEST_F(RichEditViewInFrame, TheBitmapViewerCopiesItsPictureAndTakesFilesWithoutAnExtension)
{
    CDibView::Install();
    QImage picture(12, 7, QImage::Format_RGB32);
    picture.fill(qRgb(0, 128, 255));
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "BMP"));
    }
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Картинки"), folder, status));
    int32_t plan = 0;
    int32_t bare = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        plan = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("План"), bmp, QStringLiteral(".bmp"));
        bare = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("File"), "no picture", QString());
    }
    ShowFrame();
    ASSERT_TRUE(m_frame->HasPreviewViewer(kPreviewBitmap));
    ClickFolder(folder.GetHFolder());
    ASSERT_EQ(m_list->GetItemCount(), 2);

    SelectRow(plan);
    auto *viewer = qobject_cast<CDibView *>(m_frame->GetPaneWindow(kPanePreview));
    ASSERT_NE(viewer, nullptr) << "the bitmap viewer holds the pane";
    ASSERT_EQ(viewer->PictureSize(), QSize(12, 7));
    QApplication::clipboard()->setText(QStringLiteral("прежний текст"));
    m_frame->activateWindow();
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(UiTest::WaitFor([viewer] { return QApplication::focusWidget() == viewer; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasImage()) << copied->formats().join(u' ').toStdString();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(12, 7));
    // Ctrl+V shows a picture from the clipboard instead.
    QImage red(5, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QApplication::clipboard()->setImage(red);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(viewer->PictureSize(), QSize(5, 3));

    m_globals.Settings().m_Show3dEye_RtfFilesIn_RichEditView = 0;
    const int before = m_answers.Count();
    SelectRow(bare);
    EXPECT_EQ(m_frame->GetPaneWindow(kPanePreview), viewer);
    ASSERT_EQ(m_answers.Count(), before + 1);
    EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Не могу загрузить как BMP файл: {b}")))
        << m_answers.LastText().toStdString();
    EXPECT_TRUE(m_answers.LastText().endsWith(QStringLiteral("{n}!"))) << m_answers.LastText().toStdString();
}

} // namespace
