#include "uitestsupport.h"

#include "recordinganswerer.h"
#include "testenv.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgabout.h"
#include "vdlgecho.h"
#include "vdlginputline.h"
#include "veventsounds.h"
#include "vwindowlist.h"
#include "vwindowonscreen.h"
#include "chelpwindow.h"
#include "vhelpdialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDataStream>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace {

class AuxDialogsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
};

TEST_F(AuxDialogsTest, InputLineReturnsTheEditedTextOnOkOnly)
{
    VDlgInputLine dialog(nullptr, QStringLiteral("Старое"), QStringLiteral("Имя папки:"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tessivo"));
    UiTest::WhenModal([](QWidget *w) {
        EXPECT_EQ(FindControlAs<QLabel>(w, VDlgInputLine::kPromptId)->text(), QStringLiteral("Имя папки:"));
        auto *edit = FindControlAs<QLineEdit>(w, VDlgInputLine::kEditId);
        EXPECT_EQ(edit->text(), QStringLiteral("Старое"));
        EXPECT_EQ(edit->maxLength(), 255);
        edit->selectAll();
        UiTest::TypeText(edit, QStringLiteral("Входящие"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Text(), QStringLiteral("Входящие"));

    VDlgInputLine cancelled(nullptr, QStringLiteral("Старое"), QString());
    UiTest::WhenModal([](QWidget *w) {
        EXPECT_EQ(FindControlAs<QLabel>(w, VDlgInputLine::kPromptId)->text(), QStringLiteral("Строка:"));
        UiTest::TypeText(FindControl(w, VDlgInputLine::kEditId), QStringLiteral("xyz"));
        QTest::mouseClick(FindControlAs<QPushButton>(w, 2), Qt::LeftButton);
    });
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
    EXPECT_EQ(cancelled.Text(), QStringLiteral("Старое"));
}

// Echo target that records the request sizes and stops the test after a few.
class FakeEcho : public VEchoTarget
{
public:
    explicit FakeEcho(QList<int> *sizes, int failAt = -1) : m_sizes(sizes), m_failAt(failAt) {}
    bool Echo(const QByteArray &data, QString *error) override
    {
        m_sizes->append(int(data.size()));
        if (m_sizes->size() == m_failAt) {
            *error = QStringLiteral("Соединение разорвано");
            return false;
        }
        if (m_sizes->size() == 3)
            QTest::mouseClick(FindControlAs<QPushButton>(VDlgEcho::OpenDialog(), VDlgEcho::kCancelId), Qt::LeftButton);
        return true;
    }

private:
    QList<int> *m_sizes;
    int m_failAt;
};

TEST_F(AuxDialogsTest, EchoTestRepeatsRequestsUntilCancelled)
{
    QList<int> own, client;
    int opened = 0;
    VDlgEcho::SetOwnSessionFactory([&](QString *) {
        ++opened;
        return std::make_unique<FakeEcho>(&own);
    });
    FakeEcho clientSession(&client);
    VDlgEcho::SetClientSessionProvider([&]() -> VEchoTarget * { return &clientSession; });

    {
        VDlgEcho dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("DataEcho test "));
        UiTest::WhenModal([](QWidget *w) {
            EXPECT_EQ(FindControlAs<QLineEdit>(w, VDlgEcho::kLengthId)->text(), QStringLiteral("25600"));
            QTest::mouseClick(FindControlAs<QPushButton>(w, VDlgEcho::kStartId), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(own, QList<int>({25600, 25600, 25600}));
        EXPECT_EQ(dialog.RequestCount(), 3);
        EXPECT_FALSE(FindControlAs<QLineEdit>(&dialog, VDlgEcho::kTimeId)->text().isEmpty());
    }
    EXPECT_EQ(VDlgEcho::OpenDialog(), nullptr);

    // Through the client's session, and a length beyond the cap is capped.
    own.clear();
    VDlgEcho dialog;
    UiTest::WhenModal([](QWidget *w) {
        auto *length = FindControlAs<QLineEdit>(w, VDlgEcho::kLengthId);
        length->setText(QStringLiteral("1000000000"));
        FindControlAs<QCheckBox>(w, VDlgEcho::kThroughClientId)->setChecked(true);
        QTest::mouseClick(FindControlAs<QPushButton>(w, VDlgEcho::kStartId), Qt::LeftButton);
    });
    dialog.exec();
    EXPECT_TRUE(own.isEmpty());
    EXPECT_EQ(client, QList<int>(3, VDlgEcho::kMaxLength));
    EXPECT_EQ(opened, 2);
    VDlgEcho::SetOwnSessionFactory({});
    VDlgEcho::SetClientSessionProvider({});
}

TEST_F(AuxDialogsTest, EchoTestReportsAFailedLoginAndAFailedRequest)
{
    RecordingAnswerer answerer;
    VDlgEcho::SetOwnSessionFactory([](QString *error) {
        *error = QStringLiteral("Неверный пароль");
        return std::unique_ptr<VEchoTarget>();
    });
    VDlgEcho dialog;
    dialog.show();
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgEcho::kStartId), Qt::LeftButton);
    EXPECT_EQ(answerer.texts, QStringList({QStringLiteral("Неверный пароль")}));
    EXPECT_EQ(dialog.RequestCount(), 0);

    QList<int> sizes;
    VDlgEcho::SetOwnSessionFactory([&](QString *) { return std::make_unique<FakeEcho>(&sizes, 2); });
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgEcho::kStartId), Qt::LeftButton);
    EXPECT_EQ(sizes.size(), 2);
    EXPECT_EQ(answerer.texts.last(), QStringLiteral("Соединение разорвано"));
    EXPECT_TRUE(dialog.isVisible());
    VDlgEcho::SetOwnSessionFactory({});
}

TEST_F(AuxDialogsTest, WindowListActivatesWhatItCollected)
{
    VWindowList empty;
    EXPECT_EQ(empty.FindByTitle(QStringLiteral("Договор.doc")), 0);
    EXPECT_EQ(empty.ActivateAll(), 0);

    QWidget titled, untitled;
    titled.setWindowTitle(QStringLiteral("Договор.doc"));
    titled.showMinimized();
    untitled.show();
    VWindowList list;
    EXPECT_TRUE(list.Consider(&titled));
    EXPECT_TRUE(list.Consider(&untitled));
    EXPECT_FALSE(list.Consider(&titled)); // the first window again ends the round
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ActivateAll(), 1);
    EXPECT_FALSE(titled.isMinimized());
}

} // namespace

#include "serverfixture.h"
#include "vclientcontext.h"
#include "vconnectionprofile.h"
#include "vprogramcaption.h"
#include "vstringtable.h"

namespace {

TEST_F(AuxDialogsTest, EchoTestTalksToARealServerWithoutTouchingTheContext)
{
    ServerFixture server(false);
    VClientGlobals globals;
    auto profile = VAdoptOwned(new VConnectionProfile());
    profile->ConnectType = VConnectionProfile::SocketConnection;
    profile->SocketServer = QStringLiteral("127.0.0.1");
    profile->SocketPort = server.Server().Port();
    profile->EncryptionEnabled = 0;
    profile->UserName = QStringLiteral("admin");
    profile->Password = ServerFixture::Password();
    globals.Context().SetCurrentProfile(std::move(profile));
    globals.Context().SetUserId(77);
    globals.Context().SetUserHandle(78);

    VDlgEcho dialog;
    int requests = 0;
    UiTest::WhenModal([&](QWidget *w) {
        FindControlAs<QLineEdit>(w, VDlgEcho::kLengthId)->setText(QStringLiteral("100000"));
        // Cancel once a few requests went through.
        auto *timer = new QTimer(w);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            if (dialog.RequestCount() >= 3) {
                timer->stop();
                requests = dialog.RequestCount();
                QTest::mouseClick(FindControlAs<QPushButton>(w, VDlgEcho::kCancelId), Qt::LeftButton);
            }
        });
        timer->start(1);
        QTest::mouseClick(FindControlAs<QPushButton>(w, VDlgEcho::kStartId), Qt::LeftButton);
    });
    RecordingAnswerer answerer;
    dialog.exec();
    EXPECT_GE(requests, 3);
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join(u'|').toStdString();
    EXPECT_FALSE(FindControlAs<QLineEdit>(&dialog, VDlgEcho::kTimeId)->text().isEmpty());
    EXPECT_EQ(globals.Context().UserId(), 77);
    EXPECT_EQ(globals.Context().UserHandle(), 78);

    // A wrong password ends the test at its login, with the server's text.
    globals.Context().CurrentProfile()->Password = QStringLiteral("не тот");
    VDlgEcho refused;
    refused.show();
    QTest::mouseClick(FindControlAs<QPushButton>(&refused, VDlgEcho::kStartId), Qt::LeftButton);
    EXPECT_EQ(refused.RequestCount(), 0);
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_FALSE(answerer.texts.first().isEmpty());
}

// Stands for the desktop's browser and mail program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void Open(const QUrl &url) { opened << url; }
};

// The about box: version text, OK with Shift for the developers, the web
// page and a support letter with the server's data, over a real server.
TEST_F(AuxDialogsTest, AboutBoxShowsTheVersionAndPreparesTheSupportLetter)
{
    ServerFixture server(false);
    VClientGlobals globals;
    auto client = server.Login({"TcpPlain", false, false}, QStringLiteral("ivanov"));
    ASSERT_TRUE(client->status.Succeeded());
    globals.Context().SetServerSession(VAdoptOwned(client->session.release()));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "Open");

    VDlgAbout dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("О Программе..."));
    EXPECT_TRUE(dialog.VersionText().contains(QStringLiteral("Клиент\r\n") + LoadProgramCaption()));
    EXPECT_TRUE(FindControl(&dialog, VDlgAbout::kVersionId)->isVisible());

    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgAbout::kWebSiteId), Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].scheme(), QStringLiteral("http"));

    // Shift with OK shows the developers and keeps the box open.
    QTest::keyClick(FindControl(&dialog, 1), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.CreditsShown());
    EXPECT_FALSE(FindControl(&dialog, VDlgAbout::kVersionId)->isVisible());

    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgAbout::kSupportId), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    ASSERT_EQ(catcher.opened.size(), 2);
    const QUrl mail = catcher.opened[1];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Вопрос по Tessivo"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith(QStringLiteral("Регистрационный номер комплекта: _ _ _"))) << body.toStdString();
    EXPECT_TRUE(body.contains(LoadProgramCaption())) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Информация о сервере:\nВремя на сервере: "))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral(" г.\n"))) << body.toStdString();
    EXPECT_FALSE(dialog.isVisible()) << "the letter ends the box as OK does";
    globals.Context().DeleteServerSession();
}

// The box opens with the focus on "Ok": Enter closes it and opens no page.
TEST_F(AuxDialogsTest, AboutBoxEnterClosesTheBox)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    VDlgAbout dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.focusWidget(), FindControl(&dialog, 1));
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : static_cast<QWidget *>(&dialog), Qt::Key_Return);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Without a program for web pages or for letters (no handler, no desktop
// opener on the path) each button says so instead of doing nothing.
TEST_F(AuxDialogsTest, AboutBoxSaysWhenNoProgramTakesThePageOrTheLetter)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", TestEnv::MakeDir(QStringLiteral("empty-path")).toLocal8Bit());
    RecordingAnswerer answerer;
    VDlgAbout dialog;
    dialog.show();
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgAbout::kWebSiteId), Qt::LeftButton);
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(answerer.texts[0],
              QStringLiteral("Для указанного файла нет сопоставленного приложения для выполнения данной операции."));
    EXPECT_EQ(answerer.styles[0] & 0xF0, VMB::IconHand);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgAbout::kSupportId), Qt::LeftButton);
    qputenv("PATH", path);
    ASSERT_EQ(answerer.texts.size(), 2);
    EXPECT_EQ(answerer.texts[1], QStringLiteral("Не найдена программа для отправки по {b}электронной почте{n}!"));
    EXPECT_EQ(answerer.styles[1] & 0xF0, VMB::IconHand);
}

// The version text on one line, as those who ask the program what it is get it.
// Every window opens wholly on its screen: one placed past an edge is moved
// in, one larger than the screen is made to fit, and the help asked for
// from the about box opens over the box and inside the screen even when the
// box stands at the bottom corner.
TEST_F(AuxDialogsTest, WindowsOpenWhollyOnTheirScreen)
{
    VWindowOnScreen::Install();
    struct Restore
    {
        ~Restore() { VWindowOnScreen::Uninstall(); }
    } restore;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *what;
        QRect placed;
    } cases[] = {
        {"below the bottom right", QRect(area.right() - 100, area.bottom() - 50, 400, 300)},
        {"above the top left", QRect(area.left() - 300, area.top() - 200, 400, 300)},
        {"larger than the screen", QRect(area.left() + 10, area.top() + 10, area.width() + 300, area.height() + 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window(nullptr, Qt::Window);
        window.setGeometry(c.placed);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window's own rectangle: the offscreen platform reports its
        // frame only after the window is shown.
        EXPECT_TRUE(area.contains(window.geometry()))
            << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width() << "x"
            << window.geometry().height();
    }

    // Content that asks for more width than the screen has: the window
    // still opens no wider than the screen.
    {
        QWidget window(nullptr, Qt::Window);
        auto *layout = new QHBoxLayout(&window);
        auto *wide = new QLabel(QStringLiteral("широкое содержимое"), &window);
        wide->setMinimumWidth(area.width() + 500);
        layout->addWidget(wide);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_LE(window.frameGeometry().width(), area.width());
        EXPECT_TRUE(area.contains(window.geometry()))
            << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width() << "x"
            << window.geometry().height();
    }

    const QString folder = TestEnv::MakeDir(QStringLiteral("help"));
    TestEnv::WriteFile(folder + QStringLiteral("/index.html"), QStringLiteral("<p>Tessivo: справка</p>").toUtf8());
    CHelpWindow::SetHelpFolderForTests(folder);
    VDlgAbout about;
    about.setWindowModality(Qt::ApplicationModal); // as when run from the menu
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    about.move(area.right() - about.frameGeometry().width() + 1, area.bottom() - about.frameGeometry().height() + 1);
    QTest::mouseClick(FindControlAs<QPushButton>(&about, VHelpDialog::kHelpButtonId), Qt::LeftButton);
    CHelpWindow *help = CHelpWindow::Instance();
    ASSERT_TRUE(help->isVisible());
    const QRect shown = help->geometry();
    EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    EXPECT_TRUE(shown.intersects(about.frameGeometry())) << "the help opens over the window it was asked from";
    help->close();
    CHelpWindow::SetHelpFolderForTests(QString());
}

TEST_F(AuxDialogsTest, AboutTextOnOneLineIsTheVersionTextsLines)
{
    const QString text = AboutProgramText();
    EXPECT_EQ(text, QStringLiteral("Клиент %1 (15 октября 2004г.)").arg(LoadProgramCaption()));
    EXPECT_FALSE(text.contains(u'\r') || text.contains(u'\n'));
    VDlgAbout dialog;
    EXPECT_EQ(dialog.VersionText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(u' '), text);
}

// The about box's hidden spot: a Shift-click there plays the tune and sweeps
// a picture across the box; every third one holds the picture instead. Any
// other press does nothing, and closing the box ends a running animation.
TEST_F(AuxDialogsTest, AboutBoxHiddenSpotPlaysTheTuneAndAnimatesUntilTheBoxCloses)
{
    struct Recorder final : VEventSounds
    {
        QStringList played;
        int beeps = 0;
        void Beep() override { ++beeps; }
        bool PlayFile(const QString &path) override
        {
            played << path;
            return true;
        }
    } sounds;
    VEventSounds::SetInstance(&sounds);

    VDlgAbout dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint spot(43, 47);
    ASSERT_TRUE(VDlgAbout::kHiddenSpot.contains(spot));

    // Presses that are not a Shift-click on the spot do nothing.
    const struct
    {
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button;
    } ignored[] = {
        {QPoint(43, 60), Qt::ShiftModifier, Qt::LeftButton},
        {QPoint(41, 47), Qt::ShiftModifier, Qt::LeftButton},
        {QPoint(45, 48), Qt::ShiftModifier, Qt::LeftButton},
        {spot, Qt::NoModifier, Qt::LeftButton},
        {spot, Qt::ShiftModifier, Qt::RightButton},
    };
    for (const auto &press : ignored) {
        QTest::mouseClick(&dialog, press.button, press.modifiers, press.at);
        EXPECT_FALSE(dialog.AnimationRunning()) << press.at.x() << "," << press.at.y();
    }
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_EQ(dialog.HiddenClickCount(), 0);

    // The first two sweep the picture across and end by themselves.
    // Each step of the sweep copies the whole dialog: on a loaded machine under
    // the sanitizers a sweep can take many seconds.
    for (int click = 1; click <= 2; ++click) {
        QTest::mouseClick(&dialog, Qt::LeftButton, Qt::ShiftModifier, spot);
        EXPECT_EQ(dialog.HiddenClickCount(), click);
        EXPECT_TRUE(dialog.AnimationRunning());
        EXPECT_FALSE(dialog.PictureHeld());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.AnimationRunning(); }, 60000));
    }
    ASSERT_EQ(sounds.played.size(), 2);
    EXPECT_EQ(sounds.beeps, 0);
    // The tune is the stored wave: PCM, 2 channels, 11,025 per second, 8 bits.
    QFile tune(sounds.played[0]);
    ASSERT_TRUE(tune.open(QIODevice::ReadOnly));
    const QByteArray wave = tune.readAll();
    EXPECT_EQ(wave, VDlgAbout::HiddenTune());
    ASSERT_EQ(wave.size(), 44 + 33812);
    QDataStream header(wave);
    header.setByteOrder(QDataStream::LittleEndian);
    header.skipRawData(20);
    quint16 format = 0, channels = 0, align = 0, bits = 0;
    quint32 rate = 0, bytesPerSecond = 0;
    header >> format >> channels >> rate >> bytesPerSecond >> align >> bits;
    EXPECT_EQ(format, 1);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 11025u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(wave.mid(36, 4), QByteArray("data"));

    // The third holds the picture over the box; closing the box ends it.
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::ShiftModifier, spot);
    EXPECT_TRUE(dialog.PictureHeld());
    const QImage shown = dialog.grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::black)) << "the picture covers the box";
    dialog.reject();
    EXPECT_FALSE(dialog.AnimationRunning());
    EXPECT_FALSE(dialog.PictureHeld());
    QTest::qWait(50);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.HiddenClickCount(), 3);

    // Opened again and closed in the middle of a sweep, nothing goes on.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::ShiftModifier, spot);
    EXPECT_TRUE(dialog.AnimationRunning());
    dialog.done(QDialog::Accepted);
    EXPECT_FALSE(dialog.AnimationRunning());
    VEventSounds::SetInstance(nullptr);
}

} // namespace

#include "test_auxdialogs.moc"
