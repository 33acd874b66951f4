#include "cachefixture.h"
#include "diskfull.h"
#include "clientview.h"
#include "cmyhtmlview.h"
#include "framefixture.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vcodepages.h"
#include "vdoclistoperations.h"
#include "vdibview.h"
#include "vdocumentdialogsui.h"
#include "vfiletypecommand.h"
#include "vfolderinfo.h"
#include "vfoldertreebase.h"
#include "vfoldertreectrl.h"
#include "vpanes.h"
#include "vpcxview.h"
#include "vpreviewtypes.h"
#include "vricheditview.h"
#include "vserversession.h"
#include "vservertime.h"
#include "vstatusbar.h"
#include "vdoclistcommands.h"
#include "vfolderrecords.h"
#include "vrtfreader.h"
#include "vurl.h"
#include "vioexception.h"
#include "vaskuser.h"
#include "vcachedfilelookup.h"
#include "vconfinedfolder.h"
#include "vpdfview.h"
#include "vscrollview.h"
#include "vdocmanipulator.h"
#include "vsystemerrors.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QMenuBar>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace {

// The dark pixels the screen shows in the viewer's text area: what was
// painted there, not what a fresh rendering would give.
int PaintedTextPixels(QWidget *window, VRichEditView *viewer)
{
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const QRect area(viewer->viewport()->mapTo(window, QPoint(0, 0)), viewer->viewport()->size());
    int dark = 0;
    for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) < 128)
                ++dark;
        }
    }
    return dark;
}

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
        m_list->EnsureVisible(row, true);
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
    // A new folder under the root with a ".txt" document for each text, in
    // Windows-1251, stored by another session; the documents' handles.
    QList<int32_t> TextDocuments(const QString &folderName, const QList<std::pair<QString, QString>> &namesAndTexts)
    {
        VRequestStatus status;
        VFolderRecord folder;
        EXPECT_TRUE(Session().CreateFolder(m_root, folderName, folder, status)) << status.GetText().toStdString();
        m_folder = folder.GetHFolder();
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        QList<int32_t> handles;
        for (const auto &[name, text] : namesAndTexts)
            handles.append(NewDocumentWithFile(*setup, m_folder, name, CodePageFromUnicode(VCodePage::Windows1251, text),
                                               QStringLiteral(".txt")));
        return handles;
    }
    // The documents of TextDocuments in the main window, the first one
    // chosen and the text typed at its end; the documents' handles.
    QList<int32_t> TypeIntoTheFirst(const QString &folderName, const QList<std::pair<QString, QString>> &namesAndTexts,
                                    const QString &typed)
    {
        const QList<int32_t> handles = TextDocuments(folderName, namesAndTexts);
        ShowFrame();
        ClickFolder(m_folder);
        SelectRow(handles.value(0));
        m_viewer->setFocus();
        m_viewer->moveCursor(QTextCursor::End);
        Type(typed);
        return handles;
    }
    // Waits for text painted on the screen in the viewer.
    bool TextIsPainted()
    {
        return UiTest::WaitFor([this] {
            QCoreApplication::processEvents();
            return PaintedTextPixels(m_frame.get(), m_viewer) > 50;
        });
    }
    // "Закончить редактирование" given in the list; the version comment is
    // taken as it stands.
    void EndEditFromTheList()
    {
        UiTest::WhenModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); }, 5000);
        m_list->setFocus();
        m_frame->OnCommand(VDocListCommand::EndEdit);
    }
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
    int32_t m_folder = 0;
    QString m_noticeText = QStringLiteral("{b}уведомление{n}");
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

// Opens the viewer's context menu from the keyboard and chooses the command
// in it; answers whether the item was there and enabled.
bool ChooseFromContextMenu(VRichEditView *viewer, int commandId)
{
    QStringList texts;
    bool enabled = false;
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, commandId, &enabled] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (QAction *action : menu->actions()) {
            if (action->data().toInt() == commandId && action->isEnabled()) {
                enabled = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    });
    timer->start();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), viewer->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(viewer, &menuKey);
    return enabled;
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

// A text file of one line without a line break is painted as soon as its
// row is chosen, after a document of several lines and after a notice.
TEST_F(RichEditViewInFrame, AOneLineTextIsPaintedWhenItsRowIsChosen)
{
    const QList<int32_t> documents = TextDocuments(QStringLiteral("Личное"),
                                                   {{QStringLiteral("Письмо"), QStringLiteral("Первая строка.\nВторая.\n")},
                                                    {QStringLiteral("Заметки"), QStringLiteral("Личные заметки пользователя.")}});
    const int32_t lines = documents.value(0);
    const int32_t notes = documents.value(1);
    ShowFrame();
    ClickFolder(m_folder);
    for (const int32_t before : {lines, int32_t(0)}) {
        SCOPED_TRACE(before);
        if (before)
            SelectRow(before);
        else
            m_frame->HandleWindowMessage(RWM_SHOW_3DIRI_ERROR, 0, reinterpret_cast<VLParam>(&m_noticeText));
        QCoreApplication::processEvents();
        SelectRow(notes);
        ASSERT_EQ(Shown(), QStringLiteral("Личные заметки пользователя."));
        EXPECT_TRUE(TextIsPainted()) << "the text is on the screen";
    }
    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("preview_one_line_text.png")));
}

// A text with a line of hundreds of thousands of characters is shown at
// once, in parts, read-only with the reason in the status bar; a copy of the
// whole text is the file's text.
TEST_F(RichEditViewInFrame, ATextWithAVeryLongLineIsShownReadOnlyAndCopiedWhole)
{
    QString line;
    for (int i = 0; line.size() < 300 * 1024; ++i)
        line += QStringLiteral("поле%1;").arg(i);
    const QString text = QStringLiteral("Заголовок\n") + line + QStringLiteral("\nКонец");
    const int32_t hDoc = TextDocuments(QStringLiteral("Данные"), {{QStringLiteral("Выгрузка"), text}}).value(0);
    ShowFrame();
    ClickFolder(m_folder);
    SelectRow(hDoc);
    EXPECT_TRUE(m_viewer->IsViewReadOnly());
    EXPECT_FALSE(m_viewer->KeepReason().isEmpty());
    EXPECT_TRUE(TextIsPainted());

    m_viewer->setFocus();
    QTest::keyClick(m_viewer, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_viewer, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == text) << "the copy has the file's lines";

    // Typing takes nothing and changes nothing.
    const QString shown = Shown();
    m_viewer->moveCursor(QTextCursor::Start);
    Type(QStringLiteral("Я"));
    EXPECT_TRUE(Shown() == shown);
    VRequestStatus status;
    VDocumentRecord onServer;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), 0);
}

// "Преобразовать в RTF" of a taken text document leaves an RTF document,
// shown as such with the RTF commands, also when chosen again; the reverse
// conversion gives the text back.
TEST_F(RichEditViewInFrame, ConversionToRtfAndBackChangesTheDocumentAndItsView)
{
    VDocumentDialogsUi dialogs;
    const QList<int32_t> documents = TypeIntoTheFirst(QStringLiteral("Преобразования"),
                                                      {{QStringLiteral("Справка"), QStringLiteral("Текст справки")},
                                                       {QStringLiteral("Другой"), QStringLiteral("other")}},
                                                      QStringLiteral("!"));
    const int32_t hDoc = documents.value(0);
    const int32_t other = documents.value(1);
    ASSERT_FALSE(m_viewer->IsViewReadOnly()) << "taken by the keystroke";

    ASSERT_TRUE(ChooseFromContextMenu(m_viewer, 304));
    QCoreApplication::processEvents();
    const QByteArray stored = DocumentContent(Session(), hDoc);
    EXPECT_TRUE(stored.startsWith("{\\rtf1")) << stored.left(40).toStdString();
    const auto expectRtf = [&] {
        EXPECT_EQ(m_viewer->Mode(), VRichEditView::kModeRtf);
        EXPECT_EQ(Shown(), QStringLiteral("Текст справки!"));
        EXPECT_TRUE(TextIsPainted());
        EXPECT_FALSE(m_viewer->IsViewReadOnly());
        EXPECT_EQ(m_viewer->OnUpdateCmd(304) & 1, 0) << "no second conversion to RTF";
        EXPECT_EQ(m_viewer->OnUpdateCmd(303) & 1, 1) << "the way back is open";
        EXPECT_EQ(m_viewer->OnUpdateCmd(305) & 1, 1) << "bold works on RTF";
    };
    expectRtf();
    SelectRow(other);
    SelectRow(hDoc);
    expectRtf();

    ASSERT_TRUE(ChooseFromContextMenu(m_viewer, 303));
    QCoreApplication::processEvents();
    EXPECT_EQ(DocumentContent(Session(), hDoc),
              CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("Текст справки!")));
    EXPECT_EQ(m_viewer->Mode(), VRichEditView::kModeText);
    EXPECT_EQ(Shown(), QStringLiteral("Текст справки!"));
    EXPECT_TRUE(TextIsPainted());
    EXPECT_EQ(m_viewer->OnUpdateCmd(304) & 1, 1);
    EXPECT_EQ(m_viewer->OnUpdateCmd(303) & 1, 0);
}

// Answers each question with the button of the text next in line (a box
// without it gets its Escape answer), and keeps what was asked.
class ButtonChooser : public VAskUser
{
public:
    explicit ButtonChooser(QStringList choices, std::function<void()> beforeChoosing = {})
        : m_choices(std::move(choices))
        , m_beforeChoosing(std::move(beforeChoosing))
    {
        VAskUser::SetInstance(this);
    }
    ~ButtonChooser() override { VAskUser::SetInstance(nullptr); }
    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int, const QList<VMessageBoxButton> &buttons,
                       int) override
    {
        asked.append(text);
        if (!buttons.isEmpty() && m_beforeChoosing)
            m_beforeChoosing();
        for (const VMessageBoxButton &button : buttons) {
            if (!m_choices.isEmpty() && button.text == m_choices.first()) {
                m_choices.removeFirst();
                return button.id;
            }
        }
        return buttons.isEmpty() && (style & 0xF) == VMB::Ok ? VMB::IdOk : VMB::IdCancel;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }
    QStringList asked;

private:
    QStringList m_choices;
    std::function<void()> m_beforeChoosing;
};

QByteArray Cp1251(const QString &text)
{
    return CodePageFromUnicode(VCodePage::Windows1251, text);
}

// The disk refuses the save: the pane says which file and why, the letters
// stay on screen modified and the file as it was, the cache keeps its entry;
// once there is room again Ctrl+S writes them, and ending the edit sends
// them to the server.
TEST_F(RichEditViewInFrame, ASaveTheDiskRefusesKeepsTheLettersAndTheNextSaveWritesThem)
{
    VDocumentDialogsUi dialogs;
    const int32_t hDoc = TypeIntoTheFirst(QStringLiteral("Полный диск"),
                                          {{QStringLiteral("Заметка"), QStringLiteral("старый текст")}},
                                          QStringLiteral(" и новый"))
                             .value(0);
    ASSERT_FALSE(m_viewer->IsViewReadOnly());
    const QString path = m_viewer->LocalPath();
    ASSERT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("старый текст")));
    const int32_t edition = m_viewer->ShownRecord().GetEdition();

    {
        DiskFull full;
        QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);
    }
    const QString expected = QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\n %2")
                                 .arg(path, FormatSystemError(EFBIG));
    bool told = false;
    for (const auto &question : m_answers.Questions())
        told = told || question.text == expected;
    EXPECT_TRUE(told) << m_answers.LastText().toStdString();
    EXPECT_TRUE(m_viewer->document()->isModified());
    EXPECT_EQ(Shown(), QStringLiteral("старый текст и новый"));
    EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("старый текст"))) << "the file is kept as it was";
    QString cached;
    EXPECT_TRUE(GetCachedFilePath(&cached, hDoc, edition)) << "the cache still knows the file";
    EXPECT_EQ(cached, path);

    // Room again: Ctrl+S writes the letters, and the edit sends them.
    QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m_viewer->document()->isModified());
    EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("старый текст и новый")));
    EndEditFromTheList();
    VRequestStatus status;
    VDocumentRecord onServer;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), 0);
    EXPECT_EQ(DocumentContent(Session(), hDoc), Cp1251(QStringLiteral("старый текст и новый")));
}

// Another row chosen while the letters cannot be written: the user is asked;
// "Остаться" keeps the row and the letters, which Ctrl+S then writes;
// "Сохранить еще раз" writes them once there is room; "Не сохранять" drops
// them and moves on, the file as it was.
TEST_F(RichEditViewInFrame, AnotherRowAfterARefusedSaveAsksAndNeverDropsTheLettersSilently)
{
    const QList<int32_t> documents = TypeIntoTheFirst(QStringLiteral("Переход"),
                                                      {{QStringLiteral("Первый"), QStringLiteral("раз")},
                                                       {QStringLiteral("Второй"), QStringLiteral("два")}},
                                                      QStringLiteral("1"));
    const int32_t first = documents.value(0);
    const int32_t second = documents.value(1);
    const QString path = m_viewer->LocalPath();
    // The row is clicked; the preview follows on the timer's ticks, while
    // the disk is full; the user frees space while asked, and answers.
    const auto chooseWhileFull = [&](int32_t hDoc, const QString &answer) {
        const int row = m_list->FindRowByHandle(hDoc);
        int position = 0;
        while (m_list->RowAt(position) != row)
            ++position;
        m_list->setFocus();
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                          m_list->GetCellRect(position, ClientView::DefinitionOf(1)).center());
        std::optional<DiskFull> full;
        full.emplace();
        ButtonChooser chooser({answer}, [&] { full.reset(); });
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        full.reset();
        // (The cache may also say that its index could not be written.)
        EXPECT_EQ(chooser.asked.filter(QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!").arg(path)).size(),
                  1)
            << chooser.asked.join(u'|').toStdString();
        EXPECT_EQ(chooser.asked.value(chooser.asked.size() - 1),
                  QStringLiteral("Изменения в документе {b}Первый.txt{n} не сохранены."));
        // Staying, the list goes back to the row, and the preview follows it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        QCoreApplication::processEvents();
    };

    chooseWhileFull(second, QStringLiteral("Остаться"));
    EXPECT_EQ(m_viewer->ShownRecord().GetHDoc(), first);
    EXPECT_EQ(m_list->GetSelectedItems(), QList<int>{m_list->FindRowByHandle(first)}) << "the list is back on the row";
    EXPECT_EQ(Shown(), QStringLiteral("раз1"));
    EXPECT_TRUE(m_viewer->document()->isModified());
    QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("раз1")));
    EXPECT_FALSE(m_viewer->IsViewReadOnly());

    // Saving again once there is room: written, and the other row is shown.
    m_viewer->setFocus();
    m_viewer->moveCursor(QTextCursor::End);
    Type(QStringLiteral("2"));
    chooseWhileFull(second, QStringLiteral("Сохранить еще раз"));
    EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("раз12")));
    EXPECT_EQ(m_viewer->ShownRecord().GetHDoc(), second);
    EXPECT_EQ(Shown(), QStringLiteral("два"));

    // "Не сохранять": the letters go, by the user's word.
    SelectRow(first);
    ASSERT_EQ(Shown(), QStringLiteral("раз12"));
    m_viewer->setFocus();
    m_viewer->moveCursor(QTextCursor::End);
    Type(QStringLiteral("3"));
    chooseWhileFull(second, QStringLiteral("Не сохранять"));
    EXPECT_EQ(m_viewer->ShownRecord().GetHDoc(), second);
    EXPECT_EQ(Shown(), QStringLiteral("два"));
    EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("раз12")));
}

// Staying with letters that cannot be written while the row chosen is a
// picture, which cannot be fetched either: the picture's error does not take
// the letters' place, the list goes back, and the letters are written once
// there is room.
TEST_F(RichEditViewInFrame, StayingWithUnwrittenLettersOutlastsTheErrorOfARowOfAnotherViewer)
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
    const int32_t first = TextDocuments(QStringLiteral("Текст и картинка"), {{QStringLiteral("Текст"), QStringLiteral("раз")}})
                              .value(0);
    int32_t plan = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        plan = NewDocumentWithFile(*setup, m_folder, QStringLiteral("План"), bmp, QStringLiteral(".bmp"));
    }
    ShowFrame();
    ClickFolder(m_folder);
    SelectRow(first);
    m_viewer->setFocus();
    m_viewer->moveCursor(QTextCursor::End);
    Type(QStringLiteral("1"));
    const QString path = m_viewer->LocalPath();

    const int row = m_list->FindRowByHandle(plan);
    int position = 0;
    while (m_list->RowAt(position) != row)
        ++position;
    m_list->setFocus();
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                      m_list->GetCellRect(position, ClientView::DefinitionOf(1)).center());
    {
        ButtonChooser chooser({QStringLiteral("Остаться")});
        {
            DiskFull full;
            m_clock->Tick(CMainFrame::kTimerPreview);
            m_clock->Tick(CMainFrame::kTimerPreview);
        }
        EXPECT_EQ(chooser.asked.filter(QStringLiteral("не сохранены.")).size(), 1) << chooser.asked.join(u'|').toStdString();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(m_list->GetSelectedItems(), QList<int>{m_list->FindRowByHandle(first)});
    EXPECT_EQ(m_frame->GetPaneWindow(kPanePreview), m_viewer);
    EXPECT_EQ(Shown(), QStringLiteral("раз1"));
    EXPECT_TRUE(m_viewer->document()->isModified());
    QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("раз1")));
}

// The run ends where it stands (asked to end while a request waits, the
// connection lost for good): the letters typed into a held document reach
// its working copy, or the user is told why they did not.
TEST_F(RichEditViewInFrame, TheLettersOfAHeldDocumentReachTheWorkingCopyWhenTheRunEndsWhereItStands)
{
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full" : "room");
        m_frame.reset();
        const QString folderName = diskFull ? QStringLiteral("Конец без места") : QStringLiteral("Конец");
        TypeIntoTheFirst(folderName, {{QStringLiteral("Черновик"), QStringLiteral("начало")}}, QStringLiteral(" конец"));
        const QString path = m_viewer->LocalPath();
        ASSERT_FALSE(m_viewer->IsViewReadOnly());
        const int asked = m_answers.Count();
        {
            std::optional<DiskFull> full;
            if (diskFull)
                full.emplace();
            m_frame->KeepUnsavedEdits();
        }
        if (diskFull) {
            EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("начало")));
            EXPECT_TRUE(m_answers.LastText().startsWith(
                QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\n").arg(path)))
                << m_answers.LastText().toStdString();
        } else {
            EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("начало конец")));
            EXPECT_EQ(m_answers.Count(), asked) << m_answers.LastText().toStdString();
        }
    }
}

// "Преобразовать в RTF" while the temporary folder cannot take the file: the
// conversion ends in its errors, nothing reaches the server, and the letters
// stay in the text, which the next save writes into the document's own file.
TEST_F(RichEditViewInFrame, AConversionThatCannotBeWrittenSendsNothingAndKeepsTheText)
{
    const int32_t hDoc = TypeIntoTheFirst(QStringLiteral("Без места"),
                                          {{QStringLiteral("Справка"), QStringLiteral("Текст справки")}},
                                          QStringLiteral("!"))
                             .value(0);
    const QString path = m_viewer->LocalPath();
    VRequestStatus status;
    VDocumentRecord before;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, before, status));
    {
        DiskFull full;
        ASSERT_TRUE(ChooseFromContextMenu(m_viewer, 304));
        QCoreApplication::processEvents();
    }
    QStringList asked;
    for (const auto &question : m_answers.Questions())
        asked << question.text;
    EXPECT_TRUE(asked.filter(QStringLiteral("Не могу сохранить файл:")).size() == 1) << asked.join(u'|').toStdString();
    EXPECT_TRUE(asked.filter(QStringLiteral("нулевую длину")).isEmpty());
    EXPECT_TRUE(asked.filter(QStringLiteral("Удалить")).isEmpty());
    VDocumentRecord after;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, after, status));
    EXPECT_EQ(after.GetVersion(), before.GetVersion());
    EXPECT_EQ(DocumentContent(Session(), hDoc), Cp1251(QStringLiteral("Текст справки")));
    EXPECT_EQ(Shown(), QStringLiteral("Текст справки!"));
    EXPECT_TRUE(m_viewer->document()->isModified());
    EXPECT_EQ(m_viewer->Mode(), VRichEditView::kModeText);
    EXPECT_EQ(m_viewer->LocalPath(), path);

    QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(TestEnv::ReadFile(path), Cp1251(QStringLiteral("Текст справки!")));
}

// A document without a file shows its storage place; a key pressed there
// takes nothing.
TEST_F(RichEditViewInFrame, TypingIntoTheNoticeOfADocumentWithoutAFileTakesNothing)
{
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Бумаги"), folder, status));
    VDocumentRecord paper;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        VDocumentRecord given;
        given.SetName(QStringLiteral("Подлинник"));
        given.SetExtension(QStringLiteral(".txt"));
        given.SetHFolder(folder.GetHFolder());
        ASSERT_TRUE(setup->session->CreateDocument(given, paper, status)) << status.GetText().toStdString();
    }
    ShowFrame();
    ClickFolder(folder.GetHFolder());
    SelectRow(paper.GetHDoc());
    const QString shown = Shown();
    ASSERT_TRUE(shown.contains(QStringLiteral("Место хранения документа"))) << shown.toStdString();
    m_viewer->setFocus();
    Type(QStringLiteral("ф"));
    QTest::keyClick(m_viewer, Qt::Key_Delete);
    VDocumentRecord onServer;
    ASSERT_TRUE(Session().GetDocumentInfo(paper.GetHDoc(), 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), 0) << "not checked out";
    EXPECT_EQ(Shown(), shown);
    for (const auto &question : m_answers.Questions())
        ADD_FAILURE() << "asked: " << question.text.toStdString();
}

// The server gone while a row whose file is not here yet is chosen: the pane
// shows the error, not the text of the row chosen before.
TEST_F(RichEditViewInFrame, ARowThatCannotBeFetchedNeverShowsThePreviousText)
{
    const QList<int32_t> documents = TextDocuments(QStringLiteral("Связь"),
                                                   {{QStringLiteral("Первый"), QStringLiteral("текст первого")},
                                                    {QStringLiteral("Второй"), QStringLiteral("текст второго")}});
    const int32_t first = documents.value(0);
    const int32_t second = documents.value(1);
    ShowFrame();
    ClickFolder(m_folder);
    SelectRow(first);
    ASSERT_EQ(Shown(), QStringLiteral("текст первого"));

    m_server.Stop();
    try {
        SelectRow(second);
    } catch (const VIOException &) {
        // the application's handler takes the lost connection from here
    }
    EXPECT_FALSE(Shown().contains(QStringLiteral("текст первого"))) << Shown().toStdString();
    EXPECT_TRUE(Shown().contains(QStringLiteral("Ошибка:"))) << Shown().toStdString();
    EXPECT_TRUE(m_viewer->IsViewReadOnly());
    EXPECT_NE(m_viewer->ShownRecord().GetHDoc(), first);
}

// After "Закончить редактирование" the pane no longer edits the returned
// document: the next keystroke takes it again before the letter goes in, so
// what is typed reaches a document the user holds.
TEST_F(RichEditViewInFrame, AfterTheEditEndsTheNextKeystrokeTakesTheDocumentAgain)
{
    VDocumentDialogsUi dialogs;
    const QList<int32_t> documents = TypeIntoTheFirst(QStringLiteral("Возврат"),
                                                      {{QStringLiteral("Отчёт"), QStringLiteral("отчёт")},
                                                       {QStringLiteral("Соседний"), QStringLiteral("x")}},
                                                      QStringLiteral("1"));
    const int32_t hDoc = documents.value(0);
    const int32_t other = documents.value(1);
    QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);
    EndEditFromTheList();
    VRequestStatus status;
    VDocumentRecord onServer;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    ASSERT_EQ(onServer.GetHolderId(), 0);
    const int32_t returned = onServer.GetVersion();
    EXPECT_TRUE(m_viewer->IsViewReadOnly()) << "a returned document is not edited in the pane";

    m_viewer->setFocus();
    m_viewer->moveCursor(QTextCursor::End);
    Type(QStringLiteral("2"));
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), m_client->userId) << "the keystroke took the document again";
    EXPECT_EQ(Shown(), QStringLiteral("отчёт12"));
    SelectRow(other);
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetVersion(), returned);
    EXPECT_EQ(onServer.GetHolderId(), m_client->userId) << "the letter waits in a document the user holds";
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

// Without automatic download, Enter on a text document the user holds
// (taken for editing, its file not fetched here yet) shows it in the pane as
// it shows a free one: no question about a program for the type, the file
// fetched and shown for editing.
TEST_F(RichEditViewInFrame, EnterOnAHeldTextDocumentShowsItInThePaneLikeAFreeOne)
{
    const QList<int32_t> documents = TextDocuments(QStringLiteral("Взятые"),
                                                   {{QStringLiteral("Свободный"), QStringLiteral("свободный текст")},
                                                    {QStringLiteral("Взятый"), QStringLiteral("взятый текст")}});
    const int32_t free = documents.value(0);
    const int32_t held = documents.value(1);
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(held, 0));
    take.SetIntentions(QStringLiteral("правка"));
    take.SetTakeTime(VServerTime::Now());
    VRequestStatus status;
    ASSERT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();
    m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
    ShowFrame();
    ClickFolder(m_folder);
    ASSERT_EQ(m_list->GetItemCount(), 2);

    for (const auto &[hDoc, text] : {std::pair{free, QStringLiteral("свободный текст")},
                                     std::pair{held, QStringLiteral("взятый текст")}}) {
        SCOPED_TRACE(text.toStdString());
        SelectRow(hDoc);
        EXPECT_TRUE(Shown().contains(QStringLiteral("Этот файл еще не скачан с сервера."))) << Shown().toStdString();
        QTest::keyClick(m_list, Qt::Key_Return);
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();
        EXPECT_EQ(Shown(), text);
        EXPECT_EQ(m_viewer->ShownRecord().GetHDoc(), hDoc);
    }
    EXPECT_FALSE(m_viewer->IsViewReadOnly()) << "the document the user holds is edited in the pane";
}

// No program on the desktop opens text: Enter (viewing) and F4 (editing) on
// a text or RTF document ask about the missing program, and "Как текст" puts
// the document in the preview pane, editable when it was taken, with the
// automatic download on and off alike. An open that still fails (a type the
// pane does not read as text) gives back the document it took.
TEST_F(RichEditViewInFrame, AsTextWithoutATextProgramShowsTheDocumentInThePane)
{
    const TestEnv::EmptyDesktop desktop;
    VDocumentDialogsUi dialogs;
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\\pard\\f0 "
                           "\\'f2\\'e5\\'ea\\'f1\\'f2 rtf\\par}";
    struct Case
    {
        QString extension;
        int autoDownload;
        int key;
        int32_t hDoc = 0;
    };
    QList<Case> cases;
    for (const QString &extension : {QStringLiteral(".txt"), QStringLiteral(".rtf")})
        for (const int autoDownload : {1, 0})
            for (const int key : {int(Qt::Key_Return), int(Qt::Key_F4)})
                cases.append({extension, autoDownload, key});
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Без редактора"), folder, status));
    int32_t unknownType = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const bool isRtf = cases[i].extension == QStringLiteral(".rtf");
            cases[i].hDoc = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Документ %1").arg(i),
                                                isRtf ? rtf : CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("текст txt")),
                                                cases[i].extension);
        }
        unknownType = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Выгрузка"), "данные", QStringLiteral(".qzx"));
    }
    ASSERT_FALSE(HasAssociatedProgram(QStringLiteral(".txt")));
    ASSERT_FALSE(HasAssociatedProgram(QStringLiteral(".rtf")));
    int asked = 0;
    m_answers.OnQuestion([&](const QString &text) {
        if (text.contains(QStringLiteral("Можно открыть документ как текст"))) {
            ++asked;
            m_answers.Answer(VMB::IdCustomFirst);
        }
    });
    const auto holder = [&](int32_t hDoc) {
        VDocumentRecord record;
        VRequestStatus read;
        EXPECT_TRUE(Session().GetDocumentInfo(hDoc, 0, record, read)) << read.GetText().toStdString();
        return record.GetHolderId();
    };
    ShowFrame();
    ClickFolder(folder.GetHFolder());
    ASSERT_EQ(m_list->GetItemCount(), int(cases.size()) + 1);

    for (const Case &one : std::as_const(cases)) {
        const bool edit = one.key == Qt::Key_F4;
        SCOPED_TRACE((one.extension + (edit ? QStringLiteral(" F4") : QStringLiteral(" Enter"))
                      + QStringLiteral(" autodownload %1").arg(one.autoDownload))
                         .toStdString());
        m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = one.autoDownload;
        const int questionsBefore = m_answers.Count();
        SelectRow(one.hDoc);
        QTest::keyClick(m_list, Qt::Key(one.key));
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        QCoreApplication::processEvents();
        for (qsizetype i = questionsBefore; i < m_answers.Questions().size(); ++i) {
            const auto &question = m_answers.Questions().at(i);
            EXPECT_FALSE(question.text.contains(QStringLiteral("Ошибка")) || (question.style & 0xF0) == VMB::IconHand)
                << question.text.toStdString();
        }
        EXPECT_EQ(m_viewer->ShownRecord().GetHDoc(), one.hDoc);
        EXPECT_TRUE(Shown().contains(QStringLiteral("текст"))) << Shown().toStdString();
        EXPECT_EQ(m_viewer->IsViewReadOnly(), !edit) << "editable when taken";
        EXPECT_EQ(holder(one.hDoc), edit ? m_client->userId : 0);
    }
    EXPECT_EQ(asked, 6) << "Enter without the automatic download goes to the pane at once";

    // "Как текст" on a type the pane does not read: the failure is told, and
    // the document F4 took is free again.
    SelectRow(unknownType);
    QTest::keyClick(m_list, Qt::Key_F4);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 7);
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("Ошибка открытия документа"))) << m_answers.LastText().toStdString();
    EXPECT_EQ(holder(unknownType), 0) << "a failed open leaves nothing taken";
    const int row = m_list->FindRowByHandle(unknownType);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_list->ItemOf(row)->m_record.GetHolderId(), 0);
}

// A page the pane shows is opened in its program (Enter): the pane lets
// the file go while the program starts, and shows the page again once the
// opening is over, without the row being chosen anew.
TEST_F(RichEditViewInFrame, APageOpenedInItsProgramComesBackToThePane)
{
    CMyHtmlView::Install();
    const QString editorLog = TestEnv::MakeDir(QStringLiteral("editor")) + QStringLiteral("/log.txt");
    qputenv("DOC_TEST_EDITOR_LOG", editorLog.toLocal8Bit());
    m_operations.SetProgram(QStringLiteral(DOC_TEST_EDITOR));
    m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 1;
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Страницы"), folder, status));
    int32_t page = 0;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        page = NewDocumentWithFile(*setup, folder.GetHFolder(), QStringLiteral("Страница"), "<p>page text</p>",
                                   QStringLiteral(".htm"));
    }
    ShowFrame();
    ClickFolder(folder.GetHFolder());
    SelectRow(page);
    auto *html = m_frame->findChild<CMyHtmlView *>();
    ASSERT_NE(html, nullptr);
    ASSERT_EQ(html->CurrentPage(), CMyHtmlView::kHtml);

    m_list->setFocus();
    QTest::keyClick(m_list, Qt::Key_Return);
    ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(editorLog); }, 10000)) << "the program ran";
    EXPECT_TRUE(UiTest::WaitFor([&] { return html->CurrentPage() == CMyHtmlView::kHtml; }, 10000))
        << "the page is shown again";
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();
}

// Choosing another document: while its file comes from the server the pane
// says it is loading, and never shows the text of the document shown before,
// nor that document's code page in the status bar.
TEST_F(RichEditViewInFrame, WhileTheNextFileIsFetchedThePaneNeverShowsThePreviousDocument)
{
    const QList<int32_t> documents =
        TextDocuments(QStringLiteral("Большие"), {{QStringLiteral("Короткий"), QStringLiteral("текст первого")},
                                                  {QStringLiteral("Длинный"), QString(400000, QChar(u'ж'))}});
    ShowFrame();
    ClickFolder(m_folder);
    SelectRow(documents.value(0));
    ASSERT_EQ(Shown(), QStringLiteral("текст первого"));
    VStatusBar *bar = m_frame->StatusBar();
    ASSERT_FALSE(bar->PaneText(VStatusBar::kPaneFree).trimmed().isEmpty()) << "the first text's code page";

    VServerSession &session = Session();
    QStringList shownDuring;
    QStringList codePagesDuring;
    VSessionProgressCallback frame = session.SetProgressCallback({});
    session.SetProgressCallback([&](int32_t phase, int32_t value) {
        if (frame)
            frame(phase, value);
        if (phase == VServerSession::PhaseTransferBegins || phase == VServerSession::PhaseBlockDone) {
            shownDuring << Shown();
            codePagesDuring << bar->PaneText(VStatusBar::kPaneFree).trimmed();
        }
    });
    SelectRow(documents.value(1));
    session.SetProgressCallback(frame);
    ASSERT_FALSE(shownDuring.isEmpty()) << "the file came in blocks";
    for (const QString &shown : std::as_const(shownDuring)) {
        EXPECT_FALSE(shown.contains(QStringLiteral("текст первого"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Длинный.txt"))) << shown.toStdString();
    }
    for (const QString &codePage : std::as_const(codePagesDuring))
        EXPECT_TRUE(codePage.isEmpty()) << codePage.toStdString();
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("жжж")));
}

// The working folder of the document in the pane (below a shared folder
// the user allowed) is swapped by a co-worker, after the row was chosen and
// the document taken by the first keystroke, for a link to one of the
// user's folders holding a file of the document's name: Ctrl+S writes
// nothing there, says the folder leads out and keeps the letters typed.
TEST_F(RichEditViewInFrame, ASaveThroughAWorkingFolderSwappedForALinkWritesNothingBehindIt)
{
    const QString shared = TestEnv::MakeDir(QStringLiteral("shared-pane"));
    const QString working = shared + QStringLiteral("/команда");
    ASSERT_TRUE(QDir().mkpath(working));
    const QString victim = TestEnv::MakeDir(QStringLiteral("victim-pane/ssh"));
    const QString victimFile = victim + QStringLiteral("/Договор.txt");
    const QByteArray own = "ssh-ed25519 AAAA victim\n";
    ASSERT_TRUE(TestEnv::WriteFile(victimFile, own));
    CacheFolders::Stamp(victimFile, 1500000000);
    const QFileDevice::Permissions ownMode = QFileInfo(victimFile).permissions();
    m_globals.Settings().m_AllowedFolders = {shared};
    const QList<int32_t> handles = TextDocuments(QStringLiteral("Подмена"),
                                                 {{QStringLiteral("Договор"), QStringLiteral("текст договора")},
                                                  {QStringLiteral("Акт"), QStringLiteral("текст акта")}});
    const int32_t hDoc = handles.value(0);
    VRequestStatus status;
    VDocumentRecord record;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, record, status));
    ASSERT_TRUE(Session().SetDocumentProperty(hDoc, record.GetVersion(), QStringLiteral("WorkingDir"), working, status))
        << status.GetText().toStdString();
    ShowFrame();
    ClickFolder(m_folder);
    SelectRow(hDoc);
    EXPECT_EQ(Shown(), QStringLiteral("текст договора"));
    m_viewer->setFocus();
    m_viewer->moveCursor(QTextCursor::End);
    Type(QStringLiteral("!"));
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, record, status));
    ASSERT_EQ(record.GetHolderId(), m_client->userId) << "taken by the first keystroke";
    const QByteArray placed = TestEnv::ReadFile(working + QStringLiteral("/Договор.txt"));
    ASSERT_FALSE(placed.isEmpty()) << "fetched into the working folder";

    ASSERT_TRUE(QDir().rename(working, working + QStringLiteral("-aside")));
    ASSERT_TRUE(QFile::link(victim, working));
    const int asked = m_answers.Count();
    QTest::keyClick(m_viewer, Qt::Key_S, Qt::ControlModifier);

    EXPECT_TRUE(m_viewer->document()->isModified()) << "the letters stay to be saved";
    EXPECT_EQ(TestEnv::ReadFile(victimFile), own);
    EXPECT_EQ(QFileInfo(victimFile).lastModified().toSecsSinceEpoch(), 1500000000);
    EXPECT_EQ(QFileInfo(victimFile).permissions(), ownMode);
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Договор.txt")});
    EXPECT_EQ(TestEnv::ReadFile(working + QStringLiteral("-aside/Договор.txt")), placed);
    ASSERT_EQ(m_answers.Count(), asked + 1);
    EXPECT_TRUE(m_answers.LastText().contains(
        QStringLiteral("Каталог {b}%1{n} ведет за пределы разрешенных папок.").arg(working)))
        << m_answers.LastText().toStdString();

    // The letter taken back and the row chosen again: the pane reads the
    // copy anew and shows nothing of the file behind the link.
    QTest::keyClick(m_viewer, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_FALSE(m_viewer->document()->isModified());
    const int before = m_answers.Count();
    SelectRow(hDoc);
    EXPECT_FALSE(Shown().contains(QStringLiteral("victim"))) << Shown().toStdString();
    for (qsizetype i = before; i < m_answers.Questions().size(); ++i)
        EXPECT_FALSE(m_answers.Questions()[i].text.contains(QStringLiteral("victim")));
    EXPECT_EQ(TestEnv::ReadFile(victimFile), own);
    EXPECT_EQ(QFileInfo(victimFile).lastModified().toSecsSinceEpoch(), 1500000000);
    QFile::remove(working);
}

namespace {

// A picture of one colour as the bytes of a file of the format.
QByteArray PictureBytes(Qt::GlobalColor colour, const char *format)
{
    QImage picture(QSize(64, 64), QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format));
    return bytes;
}

// An 8-bit PCX picture of 64 x 64 pixels of palette index 1, that colour.
QByteArray PcxBytes(QRgb colour)
{
    QByteArray pcx(128, '\0');
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    qToLittleEndian<uint16_t>(63, pcx.data() + 8);
    qToLittleEndian<uint16_t>(63, pcx.data() + 10);
    pcx[65] = 1;
    qToLittleEndian<uint16_t>(64, pcx.data() + 66);
    for (int row = 0; row < 64; ++row)
        pcx += QByteArray("\xFF\x01\xC1\x01", 4);
    QByteArray palette(768, '\0');
    palette[3] = char(qRed(colour));
    palette[4] = char(qGreen(colour));
    palette[5] = char(qBlue(colour));
    return pcx + QByteArray(1, 12) + palette;
}

// A PDF of that many pages, each filled with the colour.
QByteArray PdfBytes(Qt::GlobalColor colour, int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), colour);
        }
    }
    return bytes;
}

// How many pixels of the window are plainly red and plainly blue.
std::pair<int, int> RedAndBluePixels(QWidget *window)
{
    const QImage shot = window->grab().toImage();
    int red = 0;
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            red += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60 ? 1 : 0;
            blue += qBlue(pixel) > 200 && qGreen(pixel) < 60 && qRed(pixel) < 60 ? 1 : 0;
        }
    }
    return {red, blue};
}

} // namespace

// The page, picture and PDF viewers of the pane show a document fetched
// into its working folder (below a shared folder the user allowed), with a
// page's picture beside it, and no file a page names outside that folder.
// When a co-worker swaps the working folder for a link to one of the
// user's folders holding files of the same names, right after the fetch
// put the copy there, the pane shows nothing of those files and says the
// folder leads out; the user's folder is left as it was.
TEST_F(RichEditViewInFrame, TheViewersShowACopyInAWorkingFolderAndNothingBehindALinkSwappedForIt)
{
    CMyHtmlView::Install();
    CDibView::Install();
    PCXView::Install();
    VClientSettings &settings = m_globals.Settings();
    settings.m_autoDownloadDerovEvoDocOnSelection = 1;
    settings.m_Show3dEye_JPEGFilesIn_IE = 1;
    settings.m_Show3dEye_PDFFilesIn_IE = 1;
    const QString shared = TestEnv::MakeDir(QStringLiteral("shared-viewers"));
    const QString victims = TestEnv::MakeDir(QStringLiteral("victim-viewers"));
    settings.m_AllowedFolders = {shared};

    // The user's own red picture, which pages name from outside their folder.
    const QByteArray redPicture = PictureBytes(Qt::red, "PNG");
    ASSERT_TRUE(TestEnv::WriteFile(victims + QStringLiteral("/own.png"), redPicture));
    const QString page = QStringLiteral("<p>рабочая страница</p><img src=\"pic.png\"><img src=\"../../%1/own.png\">"
                                        "<img src=\"%2/own.png\"><img src=\"pics/own.png\">")
                             .arg(QFileInfo(victims).fileName(), victims);
    struct Case
    {
        const char *what;
        QString extension;
        QByteArray document; // blue
        QByteArray own;      // the user's file of the same name, red
        // The pane's fetch for the viewer puts the file in the cache: the
        // viewer meets the working folder when the document was opened
        // there before and is chosen without a fetch.
        bool fetchedToCache;
    };
    const Case cases[] = {
        {"page", QStringLiteral(".htm"), page.toUtf8(),
         "<p style=\"color:red\">victim page</p><img src=\"pic.png\"><img src=\"own.png\">", false},
        {"picture", QStringLiteral(".jpg"), PictureBytes(Qt::blue, "JPEG"), PictureBytes(Qt::red, "JPEG"), false},
        {"bitmap", QStringLiteral(".bmp"), PictureBytes(Qt::blue, "BMP"), PictureBytes(Qt::red, "BMP"), true},
        {"PCX", QStringLiteral(".pcx"), PcxBytes(qRgb(0, 0, 250)), PcxBytes(qRgb(250, 0, 0)), true},
        {"PDF", QStringLiteral(".pdf"), PdfBytes(Qt::blue, 1), PdfBytes(Qt::red, 2), false},
    };
    VRequestStatus status;
    VFolderRecord folder;
    ASSERT_TRUE(Session().CreateFolder(m_root, QStringLiteral("Просмотр"), folder, status));
    m_folder = folder.GetHFolder();
    const auto NameOf = [](const char *what, const QString &kind) {
        return QStringLiteral("Отчет %1 %2").arg(QString::fromLatin1(what), kind);
    };
    // Per case a document shown as it is and one whose folder is swapped,
    // each with its own working folder.
    QList<std::pair<int32_t, QString>> documents;
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        for (const Case &c : cases) {
            for (const QString &kind : {QStringLiteral("plain"), QStringLiteral("swapped")}) {
                const QString working = shared + u'/' + QString::fromLatin1(c.what) + u'-' + kind;
                ASSERT_TRUE(QDir().mkpath(working));
                // A page's picture beside it, and a folder beside it that
                // leads to the user's.
                ASSERT_TRUE(TestEnv::WriteFile(working + QStringLiteral("/pic.png"), PictureBytes(Qt::blue, "PNG")));
                ASSERT_TRUE(QFile::link(victims, working + QStringLiteral("/pics")));
                const int32_t hDoc =
                    NewDocumentWithFile(*setup, m_folder, NameOf(c.what, kind), c.document, c.extension);
                VDocumentRecord record;
                ASSERT_TRUE(setup->session->GetDocumentInfo(hDoc, 0, record, status));
                ASSERT_TRUE(setup->session->SetDocumentProperty(hDoc, record.GetVersion(), QStringLiteral("WorkingDir"),
                                                                working, status))
                    << status.GetText().toStdString();
                documents.append({hDoc, working});
            }
        }
    }
    // What the viewers on show paint: the text viewer's error is red.
    const auto ViewerRedAndBlue = [this] {
        std::pair<int, int> seen;
        for (QWidget *viewer : m_frame->findChildren<QWidget *>()) {
            if (!qobject_cast<CMyHtmlView *>(viewer) && !qobject_cast<VScrollView *>(viewer))
                continue;
            if (!viewer->isVisible())
                continue;
            const auto [red, blue] = RedAndBluePixels(viewer);
            seen.first += red;
            seen.second += blue;
        }
        return seen;
    };
    ShowFrame();
    ClickFolder(m_folder);
    // The list asks for the rows' states once they are in.
    ASSERT_TRUE(UiTest::WaitFor([&] { return Session().BusyCount() == 0; }));

    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const int32_t plain = documents.value(2 * i).first;
        const QString plainFolder = documents.value(2 * i).second;
        const int32_t swapped = documents.value(2 * i + 1).first;
        const QString working = documents.value(2 * i + 1).second;

        SelectRow(plain);
        EXPECT_EQ(QFileInfo(plainFolder + u'/' + NameOf(c.what, QStringLiteral("plain")) + c.extension).isFile(),
                  !c.fetchedToCache);
        const auto [plainRed, plainBlue] = ViewerRedAndBlue();
        EXPECT_GE(plainBlue, 64 * 64 - 100) << "the copy is shown";
        EXPECT_EQ(plainRed, 0) << "nothing from outside its folder";
        if (c.extension == QLatin1String(".htm")) {
            auto *html = m_frame->findChild<CMyHtmlView *>();
            ASSERT_NE(html, nullptr);
            EXPECT_TRUE(html->Browser()->toPlainText().contains(QStringLiteral("рабочая страница")));
        }

        // The user's folder holds files of the copy's name and the page's.
        const QString name = NameOf(c.what, QStringLiteral("swapped")) + c.extension;
        const QString victim = victims + u'/' + QString::fromLatin1(c.what);
        ASSERT_TRUE(QDir().mkpath(victim));
        ASSERT_TRUE(TestEnv::WriteFile(victim + u'/' + name, c.own));
        ASSERT_TRUE(TestEnv::WriteFile(victim + QStringLiteral("/pic.png"), redPicture));
        ASSERT_TRUE(TestEnv::WriteFile(victim + QStringLiteral("/own.png"), redPicture));
        CacheFolders::Stamp(victim + u'/' + name, 1500000000);
        const QStringList victimFiles =
            QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        bool swappedNow = false;
        VConfinedFolder::SetAfterWriteHookForTests([&](const QString &path) {
            if (swappedNow || path != working + u'/' + name)
                return;
            swappedNow = QDir().rename(working, working + QStringLiteral("-aside")) && QFile::link(victim, working);
        });
        const int asked = m_answers.Count();
        if (c.fetchedToCache) {
            VDocumentRecord record;
            ASSERT_TRUE(Session().GetDocumentInfo(swapped, 0, record, status));
            QString path;
            ASSERT_EQ(VDocManipulator().GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr,
                                                         &status, 0),
                      1)
                << status.GetText().toStdString();
            settings.m_autoDownloadDerovEvoDocOnSelection = 0;
        }
        SelectRow(swapped);
        settings.m_autoDownloadDerovEvoDocOnSelection = 1;
        VConfinedFolder::SetAfterWriteHookForTests({});
        ASSERT_TRUE(swappedNow) << "swapped right after the fetch";

        const auto [red, blue] = ViewerRedAndBlue();
        EXPECT_EQ(red, 0) << "nothing of the user's files is shown";
        EXPECT_LT(blue, 100) << "nor the copy through a folder leading out";
        EXPECT_TRUE(Shown().contains(
            QStringLiteral("Каталог %1 ведет за пределы разрешенных папок.").arg(working)))
            << Shown().toStdString();
        for (qsizetype q = asked; q < m_answers.Questions().size(); ++q)
            EXPECT_FALSE(m_answers.Questions()[q].text.contains(QStringLiteral("victim")));
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  victimFiles);
        EXPECT_EQ(TestEnv::ReadFile(victim + u'/' + name), c.own);
        EXPECT_EQ(QFileInfo(victim + u'/' + name).lastModified().toSecsSinceEpoch(), 1500000000);
        EXPECT_EQ(TestEnv::ReadFile(working + QStringLiteral("-aside/") + name), c.document);
        QFile::remove(working);
    }
}

// Two text documents, the first with a working folder outside the folders
// the program writes to, opened in a stand-in editor that logs its file.
class WorkingFolderInFrame : public RichEditViewInFrame
{
protected:
    void SetUp() override
    {
        RichEditViewInFrame::SetUp();
        m_editorLog = TestEnv::MakeDir(QStringLiteral("editor")) + QStringLiteral("/log.txt");
        qputenv("DOC_TEST_EDITOR_LOG", m_editorLog.toLocal8Bit());
        m_operations.SetProgram(QStringLiteral(DOC_TEST_EDITOR));
        m_outside = TestEnv::MakeDir(QStringLiteral("outside-work-folder"));
        const QList<int32_t> documents = TextDocuments(QStringLiteral("Рабочий каталог"),
                                                       {{QStringLiteral("Договор"), QStringLiteral("текст договора")},
                                                        {QStringLiteral("Акт"), QStringLiteral("текст акта")}});
        m_contract = documents.value(0);
        m_other = documents.value(1);
        VRequestStatus status;
        VDocumentRecord record;
        ASSERT_TRUE(Session().GetDocumentInfo(m_contract, 0, record, status));
        ASSERT_TRUE(Session().SetDocumentProperty(m_contract, record.GetVersion(), QStringLiteral("WorkingDir"),
                                                  m_outside, status))
            << status.GetText().toStdString();
        ShowFrame();
        ClickFolder(m_folder);
        ASSERT_EQ(m_list->GetItemCount(), 2);
    }

    int WorkFolderQuestions() const
    {
        int count = 0;
        for (const auto &question : m_answers.Questions())
            count += question.text.contains(QStringLiteral("Разрешить запись файлов документов")) ? 1 : 0;
        return count;
    }
    // The files the editor was started on, once it ran that many times.
    QStringList EditorRuns(int count) const
    {
        QStringList runs;
        UiTest::WaitFor(
            [&] {
                runs = QString::fromLocal8Bit(TestEnv::ReadFile(m_editorLog)).split(u'\n', Qt::SkipEmptyParts);
                return runs.size() >= count;
            },
            10000);
        return runs;
    }
    void PressEnter()
    {
        m_frame->activateWindow();
        m_list->setFocus();
        QTest::keyClick(m_list, Qt::Key_Return);
    }
    // A double click on the first document's row, at once (the pane fetches
    // after its pause).
    void DoubleClickContract()
    {
        int position = 0;
        while (m_list->RowAt(position) != m_list->FindRowByHandle(m_contract))
            ++position;
        const QPoint cell = m_list->GetCellRect(position, ClientView::DefinitionOf(1)).center();
        m_list->setFocus();
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, cell);
    }
    void PreviewPause()
    {
        m_clock->Tick(CMainFrame::kTimerPreview);
        m_clock->Tick(CMainFrame::kTimerPreview);
        QCoreApplication::processEvents();
    }

    QString m_editorLog;
    QString m_outside;
    int32_t m_contract = 0;
    int32_t m_other = 0;
};

// Choosing the row fetches the file for the pane, which asks whether the
// folder may be written to; Enter opens the document on that answer without
// asking again. The next opening asks anew, and so does the row chosen again
// after another one.
TEST_F(WorkingFolderInFrame, ThePanesFetchAndTheOpenAfterItAskOnce)
{
    // Refused: the pane shows the file from the cache, and Enter opens it there.
    SelectRow(m_contract);
    EXPECT_EQ(WorkFolderQuestions(), 1);
    EXPECT_EQ(Shown(), QStringLiteral("текст договора"));
    PressEnter();
    QStringList runs = EditorRuns(1);
    ASSERT_EQ(runs.size(), 1) << "the editor ran";
    EXPECT_EQ(WorkFolderQuestions(), 1) << "the open goes by the answer the pane's fetch got";
    EXPECT_FALSE(runs.last().contains(m_outside)) << runs.last().toStdString();

    // The next opening asks again.
    PressEnter();
    runs = EditorRuns(2);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(WorkFolderQuestions(), 2);

    // So does the row chosen again after another one; accepted now, the open
    // takes the file from the folder without a word.
    SelectRow(m_other);
    EXPECT_EQ(WorkFolderQuestions(), 2);
    m_answers.Answer(VMB::IdYes);
    SelectRow(m_contract);
    EXPECT_EQ(WorkFolderQuestions(), 3);
    PressEnter();
    runs = EditorRuns(3);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(WorkFolderQuestions(), 3);
    EXPECT_TRUE(runs.last().contains(m_outside + QStringLiteral("/Договор.txt"))) << runs.last().toStdString();
    EXPECT_EQ(m_answers.Count(), WorkFolderQuestions()) << m_answers.LastText().toStdString();
}

// A double click opens the document before the pane has fetched its file:
// the open asks, and the pane's fetches that follow go by its answer. The
// next double click is another opening and asks again, once. Without
// automatic download Enter opens the file in the pane: each Enter is an
// opening, and asks once.
TEST_F(WorkingFolderInFrame, AnOpenBeforeThePanesFetchAsksOnce)
{
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        DoubleClickContract();
        const QStringList runs = EditorRuns(opening);
        ASSERT_EQ(runs.size(), opening) << "the editor ran";
        EXPECT_FALSE(runs.last().contains(m_outside)) << runs.last().toStdString();
        PreviewPause();
        EXPECT_EQ(Shown(), QStringLiteral("текст договора"));
        EXPECT_EQ(WorkFolderQuestions(), opening);
    }

    m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
    for (int opening = 3; opening <= 4; ++opening) {
        SCOPED_TRACE(opening);
        PressEnter();
        PreviewPause();
        EXPECT_EQ(Shown(), QStringLiteral("текст договора"));
        EXPECT_EQ(WorkFolderQuestions(), opening);
    }
    EXPECT_EQ(m_answers.Count(), WorkFolderQuestions()) << m_answers.LastText().toStdString();
    EXPECT_TRUE(QDir(m_outside).isEmpty());
}

// The copy in the document's own working folder was changed after it was
// fetched: the next opening asks once whether to keep it, and "Переписать"
// takes the server's file into the folder on that one answer.
TEST_F(WorkingFolderInFrame, RewritingANewerCopyInTheWorkingFolderAsksOnce)
{
    m_answers.Answer(VMB::IdYes);
    SelectRow(m_contract);
    PressEnter();
    ASSERT_EQ(EditorRuns(1).size(), 1) << "the editor ran";
    const QString copy = m_outside + QStringLiteral("/Договор.txt");
    ASSERT_TRUE(QFile::exists(copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(TestEnv::WriteFile(copy, "changed here"));
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
    }

    int newer = 0;
    m_answers.OnQuestion([&](const QString &text) {
        if (text.contains(QStringLiteral("Разрешить запись файлов документов"))) {
            m_answers.Answer(VMB::IdYes);
        } else if (text.contains(QStringLiteral("имеет более позднюю дату"))) {
            ++newer;
            m_answers.Answer(VMB::IdCustomFirst + 1); // "Переписать"
        }
    });
    PressEnter();
    const QStringList runs = EditorRuns(2);
    ASSERT_EQ(runs.size(), 2) << "the editor ran again";
    EXPECT_EQ(newer, 1);
    EXPECT_TRUE(runs.last().contains(copy)) << runs.last().toStdString();
    EXPECT_EQ(CodePageToUnicode(VCodePage::Windows1251, TestEnv::ReadFile(copy)), QStringLiteral("текст договора"));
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
