/*
 * Checks how dialogs built on the resizable, help-aware base lay out their controls, keep their
 * placement in the profile, close their embedded list and open help. A sample dialog supplies
 * controls at known template positions, and a fake list inside it records the messages it gets
 * while the dialog closes. The fixture creates the client globals with a profile folder before the
 * test body and drops them afterwards. Dialogs are set up first and shown second, since showing
 * them runs the initialisation that anchors controls and loads the placement. The help window is
 * one shared instance that outlives the dialogs, so the tests that use it set its page folder and
 * close it themselves.
 */
#include "uitestsupport.h"

#include "chelpwindow.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdialogbarbase.h"
#include "vhelpdialog.h"
#include "vinifile.h"
#include "vstringtable.h"
#include "vuihelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QSizeGrip>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Stands for an administrator list: records what the closing dialog tells it.
class FakeList : public QTreeWidget, public VMessageTarget
{
public:
    using QTreeWidget::QTreeWidget;
    // Each message is logged by name, so a test can compare the whole closing sequence, order
    // included, with a list of strings. The closing dialog must send its messages without
    // parameters, hence the two zero checks.
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        messages << VWindowMessages::Name(id);
        EXPECT_EQ(wParam, 0u);
        EXPECT_EQ(lParam, 0);
        // The rows really go away here, which lets a test see the effect as an item count of 0 as
        // well as the logged name.
        if (id == RWM_ADMIN_LIST_DELETE_ALL_ITEMS)
            clear();
        // Only the stop request is answered with 1; the other messages get 0.
        return id == RWM_EV_BOSSWINDOW_STOP_OPERATION ? 1 : 0;
    }
    QStringList messages;
};

// Ids are how tests and anchors find a control, so they must stay distinct within the dialog. 1, 2
// and 9 equal the Win32 IDOK, IDCANCEL and IDHELP.
enum Ids {
    kList = 3500,
    kOk = 1,
    kCancel = 2,
    kHelp = 9,
    kStatus = 3415,
    kSide = 3501,
    kMiddle = 3502,
    kEdit = 63512, // a control whose id has a help string
    kNoHelp = 3503,
};

// A dialog laid out as its template places the controls.
class SampleDialog : public VHelpDialog
{
    Q_OBJECT
public:
    // The key names the profile section for the placement; an empty one means nothing is read or
    // written. 445 also determines the help topic: 0x20000 + 445 = 0x201bd, whose page is
    // h201bd.html.
    explicit SampleDialog(const QString &key = QString(), bool sizable = true)
        : VHelpDialog(nullptr, 445)
        , m_key(key)
    {
        setWindowTitle(QStringLiteral("Протоколы работы"));
        SetSizingBorder(sizable);
        // This is the template size. The geometries expected by the tests are worked out from 420
        // by 300, and the dialog must never become smaller, so a change here means recalculating
        // them.
        resize(420, 300);
        list = new FakeList(this);
        list->setGeometry(10, 40, 300, 210);
        list->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Пользователь"), QStringLiteral("Операция")});
        // The list owns the items through their parent argument. The minutes run from 10 to 21,
        // and the count of 12 is checked again after a failed validation.
        for (int i = 0; i < 12; ++i)
            new QTreeWidgetItem(list, {QStringLiteral("12.03.2024 10:%1").arg(10 + i, 2, 10, QLatin1Char('0')),
                                       i % 2 ? QStringLiteral("Иванов И. И.") : QStringLiteral("Петрова А. С."),
                                       i % 3 ? QStringLiteral("Просмотр") : QStringLiteral("Редактирование")});
        list->setRootIsDecorated(false);
        // The screenshot test compares the background of the first two rows and relies on this
        // setting.
        list->setAlternatingRowColors(true);
        SetControlId(list, kList);
        // Creates a button owned by the dialog in the right-hand column: x = 320 plus a width of
        // 90 leaves 10 pixels to the right edge of the 420 wide template.
        const auto button = [this](const QString &text, int id, int y) {
            auto *b = new QPushButton(text, this);
            b->setGeometry(320, y, 90, 26);
            SetControlId(b, id);
            return b;
        };
        connect(button(QStringLiteral("Ok"), kOk, 40), &QPushButton::clicked, this, &QDialog::accept);
        connect(button(QStringLiteral("Отмена"), kCancel, 72), &QPushButton::clicked, this, &QDialog::reject);
        // Nothing is connected to this button here; the base class has to react to its id, which
        // the help tests check by clicking it.
        button(QStringLiteral("Помощь"), kHelp, 104);
        auto *status = new QLabel(QStringLiteral("Записей: 12"), this);
        status->setGeometry(10, 260, 300, 20);
        SetControlId(status, kStatus);
        auto *side = new QLabel(QStringLiteral("Период:\n10 дней"), this);
        side->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        side->setGeometry(320, 150, 90, 60);
        SetControlId(side, kSide);
        auto *middle = new QLabel(QStringLiteral("|"), this);
        middle->setGeometry(150, 10, 20, 20);
        SetControlId(middle, kMiddle);
        edit = new QLineEdit(QStringLiteral("Договор поставки № 17"), this);
        edit->setGeometry(10, 10, 130, 22);
        SetControlId(edit, kEdit);
        auto *noHelp = new QLineEdit(QStringLiteral("Все пользователи"), this);
        noHelp->setGeometry(180, 10, 130, 22);
        SetControlId(noHelp, kNoHelp);
    }

    QString GetLayoutKey() const override { return m_key; }
    QWidget *GetEmbeddedList() const override { return list; }
    // Returning false must keep the dialog open and its list untouched, without any closing
    // message being sent.
    bool ValidateAndSave() override { return valid; }

    // The base initialises first, then the anchors are registered, and the placement is loaded
    // last. The restored size has to reach the anchored controls: a saved 600 by 400 must give a
    // list of 480 by 310.
    void OnInitDialog() override
    {
        VHelpDialog::OnInitDialog();
        AddAnchor(kList, ANCHOR_STRETCH, ANCHOR_STRETCH);
        AddAnchor(kOk, ANCHOR_MOVE, ANCHOR_FIXED);
        AddAnchor(kCancel, ANCHOR_MOVE, ANCHOR_FIXED);
        AddAnchor(kHelp, ANCHOR_MOVE, ANCHOR_FIXED);
        // Horizontal behaviour comes first, vertical second: the status line grows in width and
        // moves down. For a dialog 100 wider and 120 higher, 300 becomes 400 and y goes from 260
        // to 380.
        AddAnchor(kStatus, ANCHOR_STRETCH, ANCHOR_MOVE);
        AddAnchor(kSide, ANCHOR_MOVE, ANCHOR_STRETCH);
        // The ratio of the space left of the control to the space from its left edge to the
        // dialog's right edge is kept. At 420 wide that is 150 / 270 = 0.556; at 520 wide, x = 520
        // * 0.556 / 1.556 = 185.7, cut to 185.
        AddAnchor(kMiddle, ANCHOR_PROPORTIONAL, ANCHOR_FIXED);
        LoadPlacement(maximizedByDefault);
    }

    // Owned by the dialog as its child; public so that tests can read the recorded messages and
    // the rows.
    FakeList *list = nullptr;
    QLineEdit *edit = nullptr;
    bool valid = true;
    // Read in OnInitDialog, so a test has to set it between construction and the first show.
    bool maximizedByDefault = false;

private:
    QString m_key;
};

// Gives a test fresh client globals with a profile folder, and the path of the ini file so it can
// prepare or inspect entries directly.
class DialogBasesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_globals = std::make_unique<VClientGlobals>();
        // A failed assertion in SetUp keeps the test body from running, so no test works without
        // its profile. The ini path is read only after the folder has been set.
        ASSERT_TRUE(m_globals->Settings().SetProfileFolder(TestEnv::MakeDir(), 1, false));
        m_ini = m_globals->Settings().m_clientIniPath;
    }
    // Runs after the body, when dialogs local to the test are already destroyed. Resetting again
    // is harmless for the test that has dropped the globals itself.
    void TearDown() override { m_globals.reset(); }

    // The id must belong to a control of this dialog, because the pointer found is used without a
    // check.
    static QRect Geometry(QWidget *dialog, int id) { return FindControl(dialog, id)->geometry(); }
    static QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

    std::unique_ptr<VClientGlobals> m_globals;
    QString m_ini;
};

TEST_F(DialogBasesTest, AnchoredControlsMoveAndStretchWithTheDialog)
{
    SampleDialog dialog;
    dialog.show();
    ASSERT_TRUE(dialog.IsInitialised());
    dialog.resize(520, 420); // 100 wider, 120 higher
    // Stretched both ways: 300 + 100 wide and 210 + 120 high, with the top left corner unchanged.
    EXPECT_EQ(Geometry(&dialog, kList), QRect(10, 40, 400, 330));
    EXPECT_EQ(Geometry(&dialog, kOk), QRect(420, 40, 90, 26));
    EXPECT_EQ(Geometry(&dialog, kHelp), QRect(420, 104, 90, 26));
    EXPECT_EQ(Geometry(&dialog, kStatus), QRect(10, 380, 400, 20));
    // Keeps its distance to the right edge and its top, grows downward.
    EXPECT_EQ(Geometry(&dialog, kSide), QRect(420, 150, 90, 180));
    // Keeps its place in proportion: 150 of 420 becomes 150/270 of 520.
    EXPECT_EQ(Geometry(&dialog, kMiddle), QRect(int(520 * (150.0 / 270) / (150.0 / 270 + 1.0)), 10, 20, 20));
    const QSizeGrip *grip = dialog.SizeGrip();
    ASSERT_TRUE(grip);
    EXPECT_EQ(ControlId(grip), VResizableDialog::kSizeGripId);
    // The bottom right point of a QRect is the last pixel inside it, hence 519, 419 for a dialog
    // of 520 by 420.
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(519, 419));

    // Back to the template size: everything is where the template put it.
    dialog.resize(420, 300);
    // Growing and shrinking must leave no drift: the positions are compared exactly with those the
    // constructor set.
    EXPECT_EQ(Geometry(&dialog, kList), QRect(10, 40, 300, 210));
    EXPECT_EQ(Geometry(&dialog, kSide), QRect(320, 150, 90, 60));
}

TEST_F(DialogBasesTest, NeverSmallerThanTheTemplateAndWidthFixedWhenAsked)
{
    SampleDialog dialog;
    dialog.show();
    dialog.resize(200, 100);
    EXPECT_EQ(dialog.size(), QSize(420, 300));
    // The first flag is for the width, the second for the height. The following resize to 700 by
    // 500 therefore changes only the height and ends at 420 by 500.
    dialog.AllowResize(false, true);
    dialog.resize(700, 500);
    EXPECT_EQ(dialog.size(), QSize(420, 500));
    EXPECT_EQ(dialog.maximumWidth(), 420);
}

TEST_F(DialogBasesTest, WithoutSizingBorderTheGripIsHiddenAndNotExcludedFromErasing)
{
    SampleDialog fixed(QString(), false);
    fixed.show();
    EXPECT_FALSE(fixed.SizeGrip()->isVisible());
    EXPECT_FALSE(fixed.EraseExclusionRegion().intersects(fixed.SizeGrip()->geometry()));
    SampleDialog sizable;
    sizable.show();
    EXPECT_TRUE(sizable.SizeGrip()->isVisible());
    // QRegion::contains with a rectangle is true as soon as the two overlap, which makes this the
    // exact opposite of the intersects check for the dialog without a border.
    EXPECT_TRUE(sizable.EraseExclusionRegion().contains(sizable.SizeGrip()->geometry()));
}

TEST_F(DialogBasesTest, PlacementIsSavedAndRestored)
{
    {
        SampleDialog dialog(QStringLiteral("LogViewDlg"));
        dialog.show();
        dialog.setGeometry(40, 50, 600, 400);
        // Cancelling saves the placement too; it does not depend on the user confirming the
        // dialog.
        dialog.reject();
    }
    EXPECT_EQ(VProfile::GetSection(m_ini, QStringLiteral("LogViewDlg")),
              (QList<QPair<QString, QString>>{{"PosX", "40"}, {"PosY", "50"}, {"Width", "600"},
                                              {"Height", "400"}, {"Maximized", "0"}}));
    SampleDialog again(QStringLiteral("LogViewDlg"));
    again.show();
    EXPECT_EQ(again.geometry(), QRect(40, 50, 600, 400));
    // The restored size is 180 wider and 100 higher than the template, so the list grows from 300
    // by 210 to 480 by 310.
    EXPECT_EQ(Geometry(&again, kList), QRect(10, 40, 480, 310));
}

TEST_F(DialogBasesTest, PlacementOffTheScreenIsIgnoredAndOnlyMaximizedApplies)
{
    const QSize screen = ScreenSize();
    // Each row holds the stored strings and what must follow from them. A null string means the
    // key is not written at all. The limits are exclusive: a width equal to the screen width
    // already rejects the stored geometry. Maximized is applied on its own, even when the
    // position, such as -8, is rejected.
    const struct
    {
        QString posX, posY, width, height, maximized;
        bool byDefault;
        bool restored;
        bool maximizedAfter;
    } cases[] = {
        {"30", "40", "500", "350", "0", false, true, false},
        {"30", "40", "0", "350", "0", false, false, false},
        {"30", "40", QString::number(screen.width()), "350", "0", false, false, false},
        {"-8", "-8", "500", "350", "1", false, false, true},       // closed while maximised
        {"30", "40", "500", QString::number(screen.height()), "0", false, false, false},
        {"30", QString::number(screen.height()), "500", "350", "0", false, false, false},
        {"abc", "40", "500", "350", "0", false, false, false},     // unreadable: atoi gives 0... still on screen
        {QString(), QString(), QString(), QString(), QString(), false, false, false}, // first opening
        {QString(), QString(), QString(), QString(), QString(), true, false, true},   // first opening, maximised by default
    };
    int row = 0;
    for (const auto &c : cases) {
        // The counter advances here, before the key is built: the first case is traced as 0 and
        // uses section Dlg1. Separate sections keep one case from reading another's entries.
        SCOPED_TRACE(row++);
        const QString key = QStringLiteral("Dlg%1").arg(row);
        const auto write = [&](const QString &name, const QString &value) {
            // Tests for null rather than empty, so only the cases for a first opening leave their
            // keys out.
            if (!value.isNull())
                VProfile::WriteString(m_ini, key, name, value);
        };
        write(QStringLiteral("PosX"), c.posX);
        write(QStringLiteral("PosY"), c.posY);
        write(QStringLiteral("Width"), c.width);
        write(QStringLiteral("Height"), c.height);
        write(QStringLiteral("Maximized"), c.maximized);
        SampleDialog dialog(key);
        dialog.maximizedByDefault = c.byDefault;
        dialog.show();
        // 500 by 350 is the only usable stored size and differs from the 420 by 300 template, so
        // the size alone tells whether the geometry was restored.
        const bool restored = dialog.geometry().size() == QSize(500, 350);
        // An unreadable PosX counts as 0, which is still on the screen, so the dialog is restored
        // at 0, 40. The restored column is not consulted for this row.
        if (c.posX == QStringLiteral("abc"))
            EXPECT_EQ(dialog.geometry(), QRect(0, 40, 500, 350));
        else
            EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(dialog.windowState().testFlag(Qt::WindowMaximized), c.maximizedAfter);
        dialog.hide();
    }
}

TEST_F(DialogBasesTest, NoPlacementBeforeTheProfileIsKnown)
{
    // Dropping the globals before the dialog exists stands for a window opened without a known
    // profile; it must fall back to the template size.
    m_globals.reset();
    SampleDialog dialog(QStringLiteral("LogViewDlg"));
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(420, 300));
    dialog.reject(); // nothing to write to, and no failure
}

TEST_F(DialogBasesTest, EmptyLayoutKeyNeitherReadsNorWrites)
{
    // Puts an entry under the empty section name, so that a dialog using its empty key as a
    // section would find something there.
    VProfile::WriteString(m_ini, QString(), QStringLiteral("PosX"), QStringLiteral("5"));
    // The raw bytes are compared at the end, so a write to any section shows up, not just one
    // under the expected key.
    const QByteArray before = TestEnv::ReadFile(m_ini);
    SampleDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(420, 300));
    // Leaves the dialog with a size other than the template's, so there would be something new to
    // save on closing.
    dialog.resize(500, 400);
    dialog.accept();
    EXPECT_EQ(TestEnv::ReadFile(m_ini), before);
}

TEST_F(DialogBasesTest, CloseSequenceRunsOnceAndAgainAfterTheNextOpening)
{
    SampleDialog dialog(QStringLiteral("VCheckedDocsDlg"));
    // The icon cache forgets the list's icons after the rows are gone.
    SetListIconsForgetter([&dialog](QWidget *list) {
        EXPECT_EQ(list, dialog.list);
        // Logged among the list's own messages so that its place in the order is checked: it has
        // to come after the rows are deleted.
        dialog.list->messages << QStringLiteral("forget icons");
    });
    const QStringList sequence = {QStringLiteral("RWM_EV_BOSSWINDOW_STOP_OPERATION"),
                                  QStringLiteral("RWM_ADMIN_LIST_MUST_SAVE_COLUMNS"),
                                  QStringLiteral("RWM_ADMIN_LIST_DELETE_ALL_ITEMS"), QStringLiteral("forget icons")};
    dialog.show();
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, kOk), Qt::LeftButton);
    // The dialog is already closed by the Ok button; this second close must not send the sequence
    // again.
    dialog.close();
    EXPECT_EQ(dialog.list->messages, sequence);
    EXPECT_EQ(dialog.list->topLevelItemCount(), 0);
    EXPECT_TRUE(VProfile::GetKeys(m_ini, QStringLiteral("VCheckedDocsDlg")).contains(QStringLiteral("Maximized")));

    dialog.list->messages.clear();
    dialog.show();
    // Showing the dialog again has to clear the mark left by the previous closing, otherwise the
    // next close would skip its sequence.
    EXPECT_FALSE(dialog.IsClosingDone());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.list->messages, sequence);
    EXPECT_FALSE(dialog.isVisible());
    // The callback holds a reference to the local dialog and must be removed before that dialog is
    // destroyed.
    SetListIconsForgetter({});
}

TEST_F(DialogBasesTest, FailedValidationKeepsTheDialogAndItsListIntact)
{
    SampleDialog dialog(QStringLiteral("DlgSearchFolder"));
    dialog.valid = false;
    dialog.show();
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, kOk), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // No message at all means validation comes before the closing sequence; had the list been told
    // first, its 12 rows would be gone from a dialog still open.
    EXPECT_TRUE(dialog.list->messages.isEmpty());
    EXPECT_EQ(dialog.list->topLevelItemCount(), 12);
    dialog.valid = true;
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, kOk), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DialogBasesTest, F1PopsUpTheStringWithTheControlsId)
{
    SampleDialog dialog;
    dialog.show();
    // A widget gets the keyboard focus only while its window is active, and F1 help follows the
    // focused control.
    QApplication::setActiveWindow(&dialog);
    dialog.edit->setFocus();
    QTest::keyClick(dialog.edit, Qt::Key_F1);
    EXPECT_EQ(LastControlHelpText(), QStringLiteral("Выбрать директорию"));

    // A control without a string shows nothing.
    SetResString(kEdit, QStringLiteral("Другой текст"));
    FindControl(&dialog, kNoHelp)->setFocus();
    QTest::keyClick(FindControl(&dialog, kNoHelp), Qt::Key_F1);
    // The string of the edit was changed just before, so the old text proves that F1 opened no new
    // popup, not even one for the wrong control.
    EXPECT_EQ(LastControlHelpText(), QStringLiteral("Выбрать директорию"));
    EXPECT_FALSE(ShowControlHelpPopup(FindControl(&dialog, kNoHelp), kNoHelp));
    EXPECT_TRUE(ShowControlHelpPopup(dialog.edit, kEdit));
    EXPECT_EQ(LastControlHelpText(), QStringLiteral("Другой текст"));
    // The string table is not part of the dialog, so the changed entry is put back for the tests
    // that follow.
    SetResString(kEdit, QStringLiteral("Выбрать директорию"));
}

TEST_F(DialogBasesTest, HelpButtonOpensTheDialogsTopic)
{
    const QString folder = TestEnv::MakeDir(QStringLiteral("help"));
    TestEnv::WriteFile(folder + QStringLiteral("/index.html"), QStringLiteral("<p>Tessivo: справка</p>").toUtf8());
    // The page name is the topic number in hexadecimal: 0x20000 + 445 = 0x201bd.
    TestEnv::WriteFile(folder + QStringLiteral("/h201bd.html"),
                       QStringLiteral("<h2>Протоколы работы</h2><p>Страница окна.</p>").toUtf8());
    CHelpWindow::SetHelpFolderForTests(folder);
    SampleDialog dialog;
    dialog.show();
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, kHelp), Qt::LeftButton);
    EXPECT_EQ(CHelpWindow::Instance()->CurrentTopic(), 0x20000u + 445u);
    const QString text = CHelpWindow::Instance()->CurrentText();
    EXPECT_TRUE(text.contains(QStringLiteral("Протоколы работы"))) << text.toStdString();
    EXPECT_TRUE(CHelpWindow::Instance()->grab().save(UiTest::ScreenshotPath(QStringLiteral("helptopic.png"))));
    // Topic 0 is no request for a page: the help window has to stay on the topic it shows.
    ShowHelpTopic(0);
    EXPECT_EQ(CHelpWindow::Instance()->CurrentTopic(), 0x20000u + 445u);
    CHelpWindow::SetHelpFolderForTests(QString());
    WinHelp(0, kHelpContents);
    EXPECT_EQ(CHelpWindow::Instance()->CurrentTopic(), 0u);
    EXPECT_TRUE(CHelpWindow::Instance()->CurrentText().contains(QStringLiteral("Tessivo")));
    EXPECT_TRUE(CHelpWindow::Instance()->grab().save(UiTest::ScreenshotPath(QStringLiteral("helpcontents.png"))));
    CHelpWindow::Instance()->close();
}

// Presses the window system delivers to the help window's page: none while
// a modal dialog outside it takes the input.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        // Only counts; returning false lets the press go on to the page as usual.
        return false;
    }
};

TEST_F(DialogBasesTest, HelpAskedFromModalDialogsTakesInputAndOutlivesThem)
{
    // An earlier test may have left the shared help window open.
    CHelpWindow::Instance()->close();
    const QString folder = TestEnv::MakeDir(QStringLiteral("help"));
    TestEnv::WriteFile(folder + QStringLiteral("/index.html"), QStringLiteral("<p>Tessivo: справка</p>").toUtf8());
    TestEnv::WriteFile(folder + QStringLiteral("/h201bd.html"), QStringLiteral("<p>Страница окна.</p>").toUtf8());
    CHelpWindow::SetHelpFolderForTests(folder);
    const auto opened = [](SampleDialog &dialog) {
        // Qt applies a change of modality only to a hidden window, so it is set before show.
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        QTest::mouseClick(FindControlAs<QPushButton>(&dialog, kHelp), Qt::LeftButton);
    };
    PressCounter counter;
    // Tells whether one click gets through to the help page. The filter is installed just for that
    // click, and the count must rise by exactly one; a hidden help window counts as not reached.
    const auto reachesHelp = [&counter] {
        CHelpWindow *help = CHelpWindow::Instance();
        if (!help->isVisible())
            return false;
        // Mouse events of a scroll area such as QTextBrowser arrive at its viewport, not at the
        // browser itself.
        auto *page = help->findChild<QTextBrowser *>()->viewport();
        page->installEventFilter(&counter);
        const int before = counter.presses;
        // The click is sent to the QWindow so that it takes the window system path, where Qt
        // blocks input to windows outside the modal one. A click sent straight to the widget would
        // bypass that check.
        QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, page->mapTo(help, QPoint(20, 20)));
        page->removeEventFilter(&counter);
        return counter.presses == before + 1;
    };

    SampleDialog outer;
    opened(outer);
    CHelpWindow *help = CHelpWindow::Instance();
    EXPECT_EQ(help->CurrentTopic(), 0x20000u + 445u);
    EXPECT_TRUE(reachesHelp());
    {
        SampleDialog inner;
        opened(inner);
        EXPECT_TRUE(reachesHelp());
        inner.accept();
        // Back under the dialog still open, and still the same window.
        EXPECT_EQ(QApplication::activeModalWidget(), &outer);
        EXPECT_EQ(CHelpWindow::Instance(), help);
        EXPECT_TRUE(reachesHelp());
    }
    outer.reject();
    EXPECT_EQ(CHelpWindow::Instance(), help);
    // Without a parent the help window is not deleted along with the dialog that asked for it.
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_TRUE(reachesHelp());

    // A dialog deleted while it is shown takes the help with it no more.
    auto *shortLived = new SampleDialog;
    opened(*shortLived);
    // Deleted without accept or reject, so the help window must be let go even when no closing
    // call comes first.
    delete shortLived;
    EXPECT_EQ(CHelpWindow::Instance(), help);
    EXPECT_TRUE(reachesHelp());
    help->close();
    CHelpWindow::SetHelpFolderForTests(QString());
}

// A topic without a page shows the contents; a help set without its
// contents page says so with its path; a contents page that cannot be read
// is reported with the system's reason.
TEST_F(DialogBasesTest, HelpFallsBackToTheContentsAndReportsAMissingOrUnreadableHelp)
{
    struct Case
    {
        const char *name;
        bool index;        // the folder has a readable contents page
        bool indexIsFolder; // the contents page cannot be read
        quint32 topic;
        const char *shown; // text of the page shown; null: none
        const char *message; // beginning of the message; null: none
    };
    const Case cases[] = {
        {"topic with a page", true, false, 0x201bd, "Страница окна", nullptr},
        {"topic without a page", true, false, 0x2ffff, "Содержание", nullptr},
        {"no contents", false, false, 0x201bd, nullptr, "Внимание!"},
        {"unreadable contents", false, true, 0x2ffff, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestEnv::MakeDir(QStringLiteral("help-%1").arg(QString::fromLatin1(c.name)));
        if (c.index)
            TestEnv::WriteFile(folder + QStringLiteral("/index.html"), "<p>Содержание</p>");
        // A folder named index.html exists but cannot be read as a file, which separates the read
        // error from the case of a missing page.
        if (c.indexIsFolder)
            QDir().mkpath(folder + QStringLiteral("/index.html"));
        TestEnv::WriteFile(folder + QStringLiteral("/h201bd.html"), "<p>Страница окна</p>");
        CHelpWindow::SetHelpFolderForTests(folder);
        // Hidden before the request, so the visibility checked below comes from this case and not
        // from the one before.
        CHelpWindow::Instance()->close();
        // Must be in place before WinHelp, as it takes the message boxes the call may raise and
        // keeps them for the checks.
        ScriptedAnswerer answers;
        WinHelp(c.topic, kHelpContext, QStringLiteral("Окно"));
        CHelpWindow::SetHelpFolderForTests(QString());
        if (c.shown) {
            EXPECT_TRUE(CHelpWindow::Instance()->isVisible());
            EXPECT_EQ(CHelpWindow::Instance()->CurrentText().trimmed(), QString::fromUtf8(c.shown));
            EXPECT_EQ(answers.Count(), 0);
        } else {
            EXPECT_FALSE(CHelpWindow::Instance()->isVisible());
            ASSERT_EQ(answers.Count(), 1);
            const auto &question = answers.Questions().first();
            // The mask 0xF0 picks out the icon bits of a Win32 message box style and ignores the
            // button bits.
            EXPECT_EQ(question.style & 0xF0, VMB::IconHand);
            // The reason text comes from the system and can vary, so only the caption is compared;
            // the text just has to be there.
            if (c.indexIsFolder) {
                EXPECT_EQ(question.caption, QStringLiteral("Ошибка системы помощи"));
                EXPECT_FALSE(question.text.isEmpty());
            } else {
                EXPECT_TRUE(question.text.startsWith(QString::fromUtf8(c.message))) << question.text.toStdString();
                EXPECT_TRUE(question.text.contains(QStringLiteral("index.html"))) << question.text.toStdString();
            }
        }
    }
    CHelpWindow::Instance()->close();
}

// Every window whose Help button or F1 the user can press has its page.
TEST_F(DialogBasesTest, TheProgramsWindowsHaveTheirHelpPages)
{
    // Dialog template numbers. The help topic is 0x20000 plus the number, so 409, or 0x199, needs
    // a page for topic 0x20199.
    const unsigned templates[] = {409, 410, 412, 413, 431, 432, 435, 438, 440, 441, 442, 443, 444,
                                  447, 466, 472, 474, 492, 497, 512, 513, 518, 526, 532};
    for (const unsigned id : templates) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(CHelpWindow::TopicPath(0x20000 + id).isEmpty());
        ASSERT_TRUE(CHelpWindow::Instance()->ShowTopic(0x20000 + id));
        const QString text = CHelpWindow::Instance()->CurrentText();
        // A page that is merely present is not enough: it needs more than 80 characters and must
        // not contain the word that marks one still being prepared.
        EXPECT_GT(text.size(), 80) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("готовится")));
    }
    CHelpWindow::Instance()->close();
}

TEST_F(DialogBasesTest, ItemPositionCountsWhileAListFills)
{
    QLabel label;
    // The index counts from 0 and the label from 1, so index 4 is shown as 5.
    ShowItemPosition(&label, 4, 10);
    EXPECT_EQ(label.text(), QStringLiteral("5 из 10"));
    ShowItemPosition(&label, 0x10004, 10); // only the low word counts
    EXPECT_EQ(label.text(), QStringLiteral("5 из 10"));
    // Index 9 is the last of 10: the filling is finished and the label is cleared.
    ShowItemPosition(&label, 9, 10);
    EXPECT_EQ(label.text(), QString());
}

class SampleBar : public VDialogBarBase
{
public:
    // Records the direction of each exchange: false fills the controls, true reads them back.
    bool DoDataExchange(bool save) override
    {
        exchanges << save;
        return true;
    }
    QList<bool> exchanges;
};

TEST_F(DialogBasesTest, DialogBarFillsItsControlsWhenFirstShown)
{
    SampleBar bar;
    bar.show();
    bar.hide();
    bar.show();
    // Two shows but one exchange: showing the bar again must not overwrite what its controls hold.
    EXPECT_EQ(bar.exchanges, QList<bool>({false}));
    EXPECT_TRUE(bar.UpdateData(true));
    EXPECT_EQ(bar.exchanges, QList<bool>({false, true}));
}

TEST_F(DialogBasesTest, ScreenshotOfAResizableDialog)
{
    SampleDialog dialog;
    dialog.show();
    dialog.resize(620, 400);
    dialog.list->header()->resizeSection(0, 150);
    dialog.list->header()->resizeSection(1, 140);
    // Widget coordinates are used below directly as pixel positions in this image, which presumes
    // a device pixel ratio of 1.
    const QImage shot = dialog.grab().toImage();
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("resizabledialog.png"))));

    // Every control stays inside the grown dialog, none covers another.
    const QList<QWidget *> controls = {dialog.list,
                                       FindControl(&dialog, kOk),
                                       FindControl(&dialog, kCancel),
                                       FindControl(&dialog, kHelp),
                                       FindControl(&dialog, kStatus),
                                       FindControl(&dialog, kSide),
                                       dialog.edit,
                                       FindControl(&dialog, kNoHelp)};
    // Each pair is compared once, as j starts after i. The kMiddle label is not in the list: at
    // 620 wide its proportional place is x = 221, within the 180 to 309 span that the template
    // gives the second edit field.
    for (int i = 0; i < controls.size(); ++i) {
        ASSERT_TRUE(controls[i]);
        EXPECT_TRUE(dialog.rect().contains(controls[i]->geometry())) << i;
        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << " " << j;
    }
    // The list shows its rows in alternating colours: the background at the
    // end of the first row differs from that of the second.
    const QRect first = dialog.list->visualItemRect(dialog.list->topLevelItem(0));
    const QRect second = dialog.list->visualItemRect(dialog.list->topLevelItem(1));
    ASSERT_TRUE(first.isValid() && second.isValid());
    // Item rectangles are relative to the viewport while the image shows the whole dialog, so the
    // viewport's origin has to be added.
    const QPoint origin = dialog.list->viewport()->mapTo(&dialog, QPoint(0, 0));
    // Three pixels from the right end of the viewport, to sample the row background rather than
    // text.
    const int x = origin.x() + dialog.list->viewport()->width() - 3;
    const QColor a = shot.pixelColor(x, origin.y() + first.center().y());
    const QColor b = shot.pixelColor(x, origin.y() + second.center().y());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, dialog.list->palette().color(QPalette::Base));
    EXPECT_EQ(b, dialog.list->palette().color(QPalette::AlternateBase));
    // The size grip sits in the bottom right corner.
    EXPECT_EQ(dialog.SizeGrip()->geometry().bottomRight(), QPoint(619, 399));
}

} // namespace

#include "test_dialogbases.moc"
