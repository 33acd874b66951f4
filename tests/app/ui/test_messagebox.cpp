/*
 * Drives the message box and the input box as a user would and checks their answers, layout, log
 * entries and sounds. Both calls return only once the box is closed, so a test first arms a
 * callback with UiTest::WhenModal and then makes the call. The callback runs while the box is up,
 * copies what it needs into locals captured by reference and closes the box with a key or a click;
 * the checks after the call read those locals. The log path, answerer, sound instance and help
 * window outlive a test, so they are put back afterwards.
 */
#include "uitestsupport.h"

#include "chelpwindow.h"
#include "testenv.h"
#include "vcontrolid.h"
#include "vdlgmessagebox.h"
#include "vmarkuprenderer.h"
#include "vmessagelog.h"
#include "veventsounds.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { UiTest::App(); }
    // SetMessageLogFile sets state that is not part of the fixture, so a path left by one test
    // would make the boxes of later tests write to that test's log.
    void TearDown() override { SetMessageLogFile(QString()); }

public:
    // Returns the buttons from left to right. findChildren lists them in child order, which need
    // not be the order on screen, so they are sorted by x; an index then means the same button in
    // the texts, the ids and the clicks. Public and static because ExpectBoxLayout, which is not a
    // member of the fixture, calls it too.
    static QList<QPushButton *> Buttons(QWidget *box)
    {
        QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        return buttons;
    }
};

struct ButtonSet
{
    uint32_t style;
    QStringList texts;
    QList<int> ids;
    // What Escape answers. It need not belong to a button: AbortRetryIgnore has the ids 3, 4 and
    // 5, yet Escape gives 2. Without a Cancel button YesNo gives 7, its No, and a lone Ok gives 1.
    int escape;
};

const QList<ButtonSet> kSets = {
    {VMB::Ok, {"&Ok"}, {1}, 1},
    {VMB::OkCancel, {"&Ok", "&Отмена"}, {1, 2}, 2},
    {VMB::AbortRetryIgnore, {"П&рервать", "&Повторить", "&Отказаться"}, {3, 4, 5}, 2},
    {VMB::YesNoCancel, {"&Да", "&Нет", "&Отмена"}, {6, 7, 2}, 2},
    {VMB::YesNo, {"&Да", "&Нет"}, {6, 7}, 7},
    {VMB::RetryCancel, {"&Повторить", "&Отмена"}, {4, 2}, 2},
    {VMB::YesAllNoAllCancel,
     {"&Да", "Д&а для всех", "&Нет", "Н&ет для всех", "&Отмена"},
     {6, 1001, 7, 1002, 2},
     2},
    {7, {"&Ok"}, {1}, 2}, // a set the box does not know shows OK, Escape answers 2
};

TEST_F(MessageBoxTest, EveryButtonSetShowsItsButtonsAndAnswersClickEnterAndEscape)
{
    for (const ButtonSet &set : kSets) {
        SCOPED_TRACE(set.style);
        // The buttons, left to right, with their ids.
        QStringList texts;
        QList<int> ids;
        // A callback serves one box, so it is armed again before each call. This one must end with
        // the Escape: ShowMessageBox does not return while the box is open.
        UiTest::WhenModal([&](QWidget *box) {
            for (QPushButton *b : Buttons(box)) {
                texts << b->text();
                ids << ControlId(b);
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        const int escaped = ShowMessageBox(nullptr, QStringLiteral("Текст"), QStringLiteral("Заголовок"), set.style);
        EXPECT_EQ(texts, set.texts);
        EXPECT_EQ(ids, set.ids);
        EXPECT_EQ(escaped, set.escape);

        // A click on each button answers its id (a Cancel button answers as
        // Escape does).
        for (int i = 0; i < set.ids.size(); ++i) {
            UiTest::WhenModal([&](QWidget *box) { QTest::mouseClick(Buttons(box).at(i), Qt::LeftButton); });
            const int expected = set.ids[i] == VMB::IdCancel ? set.escape : set.ids[i];
            EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), set.style), expected);
        }

        // Enter presses the default button.
        for (int index = 0; index < set.ids.size(); ++index) {
            // The key goes to the widget holding the focus, not to the box, so the answer proves
            // that the button chosen by the last argument got the focus. For YesNo with index 1
            // that is the second button, No, and the answer is 7.
            UiTest::WhenModal([&](QWidget *box) { QTest::keyClick(box->focusWidget(), Qt::Key_Return); });
            EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), set.style, index), set.ids[index]);
        }
    }
}

TEST_F(MessageBoxTest, CustomButtonsAnswerTheirIdsAndEscapeAnswersCancel)
{
    const QList<VMessageBoxButton> buttons = {
        {QStringLiteral("Продолжить"), VMB::IdCustomFirst},
        {QStringLiteral("Прервать"), VMB::IdCustomFirst + 1},
    };
    for (int i = 0; i < 2; ++i) {
        UiTest::WhenModal([&](QWidget *box) {
            ASSERT_EQ(Buttons(box).size(), 2);
            EXPECT_EQ(Buttons(box)[0]->text(), QStringLiteral("Продолжить"));
            QTest::mouseClick(Buttons(box).at(i), Qt::LeftButton);
        });
        EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Вопрос?"), QString(), VMB::IconQuestion, 0, buttons),
                  1003 + i);
    }
    // Escape on a box with the caller's buttons answers 2, whatever the style.
    UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
    // With its own buttons YesNo would answer 7 to Escape; the list given here takes the place of
    // the set, so the answer is 2 instead.
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Вопрос?"), QString(), VMB::YesNo, 0, buttons), VMB::IdCancel);

    // A button with an id the box does not handle does nothing.
    const QList<VMessageBoxButton> odd = {{QStringLiteral("Странная"), 4000}};
    // Read inside the callback, between the click and the Escape, because after the call the box
    // is closed whether or not the odd button did it.
    bool stillOpen = false;
    UiTest::WhenModal([&](QWidget *box) {
        QTest::mouseClick(Buttons(box).at(0), Qt::LeftButton);
        stillOpen = box->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Вопрос?"), QString(), 0, 0, odd), VMB::IdCancel);
    EXPECT_TRUE(stillOpen);
}

TEST_F(MessageBoxTest, ForAllAnswersOfTheOwnSet)
{
    for (const auto &[index, expected] : {std::pair{1, VMB::IdYesAll}, std::pair{3, VMB::IdNoAll}}) {
        // index = index makes a copy under the same name: before C++20 a lambda may not capture a
        // structured binding directly.
        UiTest::WhenModal([&, index = index](QWidget *box) { QTest::mouseClick(Buttons(box).at(index), Qt::LeftButton); });
        EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Заменить файл?"), QString(),
                                 VMB::YesAllNoAllCancel | VMB::IconQuestion),
                  expected);
    }
}

TEST_F(MessageBoxTest, HelpButtonOpensTheTopicAndKeepsTheBoxOpen)
{
    bool stillOpen = false;
    UiTest::WhenModal([&](QWidget *box) {
        const QList<QPushButton *> buttons = Buttons(box);
        ASSERT_EQ(buttons.size(), 3);
        EXPECT_EQ(buttons.last()->text(), QStringLiteral("&Помощь"));
        QTest::mouseClick(buttons.last(), Qt::LeftButton);
        stillOpen = box->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // The empty button list keeps the YesNo set; the topic after it adds the third button. The
    // help click does not end the call, so the answer comes from the Escape that follows, which
    // for YesNo means No.
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), VMB::YesNo, 0, {}, 0x20123), VMB::IdNo);
    EXPECT_TRUE(stillOpen);
    // The box's topic has no page of its own: the help opens at its contents.
    EXPECT_TRUE(CHelpWindow::Instance()->isVisible());
    EXPECT_EQ(CHelpWindow::Instance()->CurrentTopic(), 0u);
    EXPECT_TRUE(CHelpWindow::Instance()->CurrentText().contains(QStringLiteral("Tessivo")));
    // The help window is a shared instance. Left open, it would still be on screen for later
    // tests, one of which starts from a program without a window.
    CHelpWindow::Instance()->close();
}

TEST_F(MessageBoxTest, EmptyCaptionAndTextGetTheirDefaults)
{
    QString caption;
    UiTest::WhenModal([&](QWidget *box) {
        caption = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(nullptr, QString(), QString());
    EXPECT_EQ(caption, QStringLiteral("Внимание"));
}

// A question asked before the program has a window of its own (a second
// start's question) stands in front of the windows of other programs; one
// over the program's own window stays an ordinary dialog.
TEST_F(MessageBoxTest, ABoxOfAProgramWithoutAWindowStaysInFront)
{
    bool inFront = false;
    UiTest::WhenModal([&](QWidget *box) {
        inFront = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(nullptr, QStringLiteral("Клиентская часть уже запущена"), QString(), VMB::YesNo);
    EXPECT_TRUE(inFront);

    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Set to the opposite of the expected value, so that a callback that never ran fails the check
    // below and does not pass it by a leftover false.
    inFront = true;
    UiTest::WhenModal([&](QWidget *box) {
        inFront = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), VMB::YesNo);
    EXPECT_FALSE(inFront);
}

TEST_F(MessageBoxTest, InputBoxReturnsTypedTextOnOkAndTheInitialOneOnCancel)
{
    QString answer = QStringLiteral("старое");
    UiTest::WhenModal([](QWidget *box) {
        auto *edit = FindControlAs<QLineEdit>(box, VDlgMessageBox::kEditId);
        ASSERT_TRUE(edit);
        edit->selectAll();
        UiTest::TypeText(edit, QStringLiteral("Новое имя"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(ShowInputBox(nullptr, QStringLiteral("Имя"), QStringLiteral("Введите имя:"), answer), VMB::IdOk);
    EXPECT_EQ(answer, QStringLiteral("Новое имя"));

    UiTest::WhenModal([](QWidget *box) {
        auto *edit = FindControlAs<QLineEdit>(box, VDlgMessageBox::kEditId);
        UiTest::TypeText(edit, QStringLiteral("xyz"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowInputBox(nullptr, QStringLiteral("Имя"), QStringLiteral("Введите имя:"), answer), VMB::IdCancel);
    EXPECT_EQ(answer, QStringLiteral("Новое имя"));

    // The answer buffer's size bounds what can be typed.
    answer.clear();
    UiTest::WhenModal([](QWidget *box) {
        auto *edit = FindControlAs<QLineEdit>(box, VDlgMessageBox::kEditId);
        UiTest::TypeText(edit, QStringLiteral("123456789"));
        QTest::mouseClick(Buttons(box).at(0), Qt::LeftButton);
    });
    // The last argument is a size that counts one place more than the text may have: with 5, the
    // nine typed digits are cut to the first four, 1234.
    EXPECT_EQ(ShowInputBox(nullptr, QString(), QString(), answer, 5), VMB::IdOk);
    EXPECT_EQ(answer, QStringLiteral("1234"));
}

TEST_F(MessageBoxTest, QuestionsOfLowerLayersReachTheBoxOnceInstalled)
{
    InstallMessageBoxAnswerer();
    UiTest::WhenModal([](QWidget *box) { QTest::mouseClick(Buttons(box).at(1), Qt::LeftButton); });
    EXPECT_EQ(AskUser(QStringLiteral("Удалить?"), QString(), VMB::YesNo), VMB::IdNo);
    QString answer;
    UiTest::WhenModal([](QWidget *box) {
        UiTest::TypeText(FindControl(box, VDlgMessageBox::kEditId), QStringLiteral("ответ"));
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(AskInput(QStringLiteral("Вопрос"), QStringLiteral("Ответ:"), answer), VMB::IdOk);
    EXPECT_EQ(answer, QStringLiteral("ответ"));
    // Takes the answerer out again, so that a question in a later test does not open a box that
    // nobody closes.
    VAskUser::SetInstance(nullptr);
}

TEST_F(MessageBoxTest, ShownTextIsLoggedWithoutMarkup)
{
    const QString log = TestEnv::MakeDir() + QStringLiteral("/VMessage.log");
    SetMessageLogFile(log);
    for (const QString &text : {QStringLiteral("{B}Слово{N}"), QStringLiteral("Файл {b}\"a.doc\"{n}\r\nзанят")}) {
        UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
        ShowMessageBox(nullptr, text, QString(), VMB::IconHand);
    }
    const QString content = QString::fromUtf8(TestEnv::ReadFile(log));
    // Anchored at both ends, so another entry before, between or after these two fails the match.
    // An entry is a heading with the time, a line break, then a space, a colon, a space and the
    // text. The day is two characters wide: [ 1-3] lets a day such as 5 be padded with a blank.
    static const QRegularExpression entry(QStringLiteral(
        "^Запись от [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n : Слово\n"
        "Запись от [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n : Файл \"a.doc\"\r\nзанят\n$"));
    EXPECT_TRUE(entry.match(content).hasMatch()) << content.toStdString();

    // The input box does not log, nor does an empty text.
    QString answer;
    UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
    ShowInputBox(nullptr, QString(), QStringLiteral("Не в журнал"), answer);
    UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
    ShowMessageBox(nullptr, QString());
    EXPECT_EQ(QString::fromUtf8(TestEnv::ReadFile(log)), content);
}

TEST_F(MessageBoxTest, LogThatCannotBeOpenedIsReportedOnceAndNothingIsWritten)
{
    const QString dir = TestEnv::MakeDir();
    SetMessageLogFile(dir + QStringLiteral("/missing/VMessage.log"));
    QStringList shown;
    for (int i = 0; i < 2; ++i) {
        // The first modal window of each call is the report, titled with the path of the log; the
        // box with the text comes after it. The inner callback is armed only after Escape has
        // closed the report, so that it meets the box and not the report again.
        UiTest::WhenModal([&](QWidget *report) {
            shown << report->windowTitle();
            // The report itself is a message box; it must not be reported again.
            QTest::keyClick(report, Qt::Key_Escape);
            UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
        });
        InstallMessageBoxAnswerer();
        ShowMessageBox(nullptr, QStringLiteral("Текст"));
        VAskUser::SetInstance(nullptr);
    }
    EXPECT_EQ(shown, QStringList({dir + QStringLiteral("/missing/VMessage.log"),
                                  dir + QStringLiteral("/missing/VMessage.log")}));
}

// The box's measures, from the height of its font as the box computes them.
struct Metrics
{
    // Multiplies before dividing, as the integer division 10 / 16 alone would give 0. Results are
    // rounded down: a font height of 16 gives M = V = X = G = 10, T = 15, B = 54, Bh = 34 and Eg =
    // 8, while 15 gives 9, 14, 50, 31 and 7.
    explicit Metrics(const QWidget *box)
    {
        const int u = QFontMetrics(box->font()).height();
        M = V = X = G = u * 10 / 16;
        T = u * 15 / 16;
        B = u * 54 / 16;
        Bh = u * 34 / 16;
        Eg = u * 8 / 16;
    }
    int M, V, X, G, T, B, Bh, Eg;
    static constexpr int Iw = 32;
};

bool IsColour(QColor c, QColor wanted)
{
    // Each channel may be off by up to 39. For (0, 0, 127) blue may run from 88 to 166, while
    // plain black and white stay out.
    return qAbs(c.red() - wanted.red()) < 40 && qAbs(c.green() - wanted.green()) < 40
        && qAbs(c.blue() - wanted.blue()) < 40;
}

// Where pixels of a colour lie in a shot, outside the box's picture.
QRect AreaOfColour(const QImage &shot, QColor wanted)
{
    const QRect picture(10, 10, 32, 32);
    // Starts as a null rectangle, and uniting with it yields just the new pixel; each further
    // match widens the rectangle. The result is the bounding box of the matches, or empty if there
    // are none.
    QRect area;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (!picture.contains(x, y) && IsColour(shot.pixelColor(x, y), wanted))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// What every box shows: its buttons in one row in the band at the bottom,
// a margin V below them, the text inside the box above the band and tall
// enough for every line it holds.
void ExpectBoxLayout(QWidget *widget, const QStringList &buttonTexts)
{
    auto *box = qobject_cast<VDlgMessageBox *>(widget);
    ASSERT_TRUE(box);
    const Metrics m(box);
    const QList<QPushButton *> buttons = MessageBoxTest::Buttons(box);
    QStringList texts;
    for (QPushButton *b : buttons)
        texts << b->text();
    EXPECT_EQ(texts, buttonTexts);
    for (int i = 0; i < buttons.size(); ++i) {
        const QRect r = buttons[i]->geometry();
        EXPECT_TRUE(box->rect().contains(r)) << texts[i].toStdString();
        EXPECT_EQ(r.top(), box->height() - m.B + m.V);
        EXPECT_EQ(r.height(), m.Bh);
        // The band's rest below the button (V, give or take the rounding).
        EXPECT_EQ(box->height() - r.bottom() - 1, m.B - m.V - m.Bh);
        if (i > 0) {
            EXPECT_EQ(r.left() - buttons[i - 1]->geometry().right() - 1, m.G);
        }
    }
    const QRect text = box->TextRect();
    EXPECT_TRUE(box->rect().contains(text));
    EXPECT_LE(text.bottom(), buttons.first()->y());
    // At a font height of 16 this is 15 + 10 + 32 = 57. The room for the picture is kept even in a
    // box that shows none.
    EXPECT_EQ(text.left(), 3 * m.M / 2 + m.M + Metrics::Iw);
    // Taken by value, so the font is set on a local renderer. It has to be the box's font, or the
    // lines would break at other places.
    VMarkupRenderer renderer = VMarkupRenderer::Instance();
    renderer.SetBaseFont(box->font());
    // Without a painter Draw only measures. The height of its result counts lines, not pixels,
    // which is why it is multiplied by LineHeight().
    const int lines = renderer.Draw(nullptr, text, box->GetParams().text, false).height();
    EXPECT_LE(lines * renderer.LineHeight(), text.height());
    // The height: the content (the picture or the text, whichever is
    // taller, after a top margin and before a margin V), the air X + 4V, the
    // button band, and the input box's edit line with its gap.
    const int th = renderer.Draw(nullptr, QRect(0, 0, text.width() - 1, 1000), box->GetParams().text, false).height()
                 * renderer.LineHeight();
    // The picture's 32 pixels are the least height. At a font height of 16, a text of 32 or less
    // gives C = 15 + 10 + 32 = 57 and a box 57 + 54 + 10 + 40 = 161 high; a text of 48 gives 73
    // and 177.
    const int C = m.T + m.V + qMax(32, th);
    const QWidget *edit = FindControl(box, VDlgMessageBox::kEditId);
    EXPECT_EQ(box->height(), C + m.B + m.X + 4 * m.V + (edit ? edit->height() + m.Eg : 0));
    if (edit) {
        EXPECT_EQ(edit->y(), C + m.Eg + 3 * m.V);
    }
}

TEST_F(MessageBoxTest, BoxesAreLaidOutByTheirFormulasAndShowTheirMarkup)
{
    QImage shot;
    QRect textRect;
    UiTest::WhenModal([&](QWidget *box) {
        ExpectBoxLayout(box, {"&Да", "Д&а для всех", "&Нет", "Н&ет для всех", "&Отмена"});
        textRect = qobject_cast<VDlgMessageBox *>(box)->TextRect();
        // Several buttons stand right-aligned.
        EXPECT_EQ(box->width() - Buttons(box).last()->geometry().right() - 1, 2 * Metrics(box).M);
        shot = box->grab().toImage();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(nullptr,
                   QStringLiteral("Документ {b}\"Договор поставки № 17\"{n} занят пользователем {b}{7}Ивановым И. И.{n}"
                                  " с 12.03 для редактирования.\n\n{i}Заменить{n} локальную копию версией с сервера? "
                                  "{4}{u}Изменения{n} в локальной копии будут потеряны, {g}а файл останется в кеше{g}."),
                   QStringLiteral("Tessivo 2.57"), VMB::YesAllNoAllCancel | VMB::IconQuestion);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("messagebox.png"))));
    // The coloured words are drawn in their table colours, inside the text.
    const QRect navy = AreaOfColour(shot, QColor(0, 0, 127));
    const QRect maroon = AreaOfColour(shot, QColor(127, 0, 0));
    EXPECT_FALSE(navy.isEmpty());
    EXPECT_FALSE(maroon.isEmpty());
    EXPECT_TRUE(textRect.contains(navy));
    EXPECT_TRUE(textRect.contains(maroon));
    // The underlined word: a run of its colour as wide as most of the word.
    int longestRun = 0;
    // Letters have gaps between their strokes, so on their own they give short runs; an underline
    // gives one unbroken run. A pixel of another colour sets run back to 0. For a word 80 pixels
    // wide the longest run must exceed 60.
    for (int y = maroon.top(); y <= maroon.bottom(); ++y) {
        int run = 0;
        for (int x = maroon.left(); x <= maroon.right(); ++x) {
            run = IsColour(shot.pixelColor(x, y), QColor(127, 0, 0)) ? run + 1 : 0;
            longestRun = qMax(longestRun, run);
        }
    }
    EXPECT_GT(longestRun, maroon.width() * 3 / 4);

    // The input box: its edit line below the prompt, the default button
    // holding the focus.
    UiTest::WhenModal([&](QWidget *box) {
        ExpectBoxLayout(box, {"&Ok", "&Отмена"});
        const Metrics m(box);
        auto *edit = FindControlAs<QLineEdit>(box, VDlgMessageBox::kEditId);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->x(), Metrics::Iw + 2 * m.M);
        EXPECT_EQ(edit->width(), box->width() - Metrics::Iw - 4 * m.M);
        // Follows from the heights in ExpectBoxLayout: at a font height of 16 and C = 57 the edit
        // line starts at 95 and the buttons at 125 plus its height, which leaves 30 = X + 2V
        // between them.
        EXPECT_EQ(Buttons(box).first()->y() - (edit->y() + edit->height()), m.X + 2 * m.V);
        EXPECT_EQ(edit->text(), QStringLiteral("Входящие 2024"));
        EXPECT_EQ(box->focusWidget(), Buttons(box).first());
        shot = box->grab().toImage();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QString answer = QStringLiteral("Входящие 2024");
    ShowInputBox(nullptr, QStringLiteral("Новая папка"), QStringLiteral("Введите {b}название{n} папки:"), answer);
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("inputbox.png"))));

    // One button stands in the middle.
    UiTest::WhenModal([&](QWidget *box) {
        ExpectBoxLayout(box, {"&Ok"});
        const QRect ok = Buttons(box).first()->geometry();
        // Left and right space may differ by one pixel, as an odd remainder cannot be halved.
        EXPECT_LE(qAbs(ok.left() - (box->width() - ok.right() - 1)), 1);
        shot = box->grab().toImage();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(nullptr, QStringLiteral("Обработка закончена."), QString(), VMB::Ok);
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("messagebox-ok.png"))));

    // A long path wraps inside the text and pushes the buttons down.
    UiTest::WhenModal([&](QWidget *box) {
        ExpectBoxLayout(box, {"Продолжить", "Прервать"});
        shot = box->grab().toImage();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(nullptr,
                   QStringLiteral("Ошибка при работе с файлом {b}\"/home/ivanov/Tessivo/LocalCache/Договоры/2024/"
                                  "Договор поставки оборудования № 17-ПО от 12.03.2024.docx\"{n}\n\n"
                                  "Отказано в доступе\r\n\r\nПродолжить или прервать операцию?"),
                   QStringLiteral("Tessivo 2.57"), VMB::IconHand, 0,
                   {{QStringLiteral("Продолжить"), VMB::IdCustomFirst}, {QStringLiteral("Прервать"), VMB::IdCustomFirst + 1}});
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("messagebox-error.png"))));
}

// Takes the sounds instead of playing them.
class SoundRecorder final : public VEventSounds
{
public:
    // Installs itself for its lifetime: constructing one redirects the sounds, and the destructor
    // withdraws the pointer before the object is gone.
    SoundRecorder() { VEventSounds::SetInstance(this); }
    ~SoundRecorder() override { VEventSounds::SetInstance(nullptr); }
    void Beep() override { played << QStringLiteral("beep"); }
    bool PlayFile(const QString &path) override
    {
        played << QFileInfo(path).fileName();
        return playable;
    }
    QStringList played;
    bool playable = true;
};

// The picture in the corner follows the icon bits; a plain box has none.
TEST_F(MessageBoxTest, ThePictureFollowsTheIconAndAPlainBoxHasNone)
{
    // The last case is a style that shows none of the four icons and is treated like a plain box.
    // The button set does not matter: YesNo alone has no picture, YesNo with IconQuestion has one.
    const struct
    {
        uint32_t style;
        bool picture;
    } cases[] = {
        {VMB::Ok, false},
        {VMB::YesNo, false},
        {VMB::IconHand, true},
        {VMB::IconQuestion | VMB::YesNo, true},
        {VMB::IconExclamation, true},
        {VMB::IconAsterisk, true},
        {0x70, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.style);
        bool shown = false;
        UiTest::WhenModal([&](QWidget *box) {
            auto *picture = qobject_cast<QLabel *>(FindControl(box, VDlgMessageBox::kAnimationId));
            // EXPECT and not ASSERT, since the Escape below must still be reached for the call to
            // return. The label is there in a plain box too; what tells the cases apart is its
            // pixmap, null when there is no picture.
            EXPECT_NE(picture, nullptr);
            shown = picture && !picture->pixmap().isNull();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), c.style);
        EXPECT_EQ(shown, c.picture);
    }
}

TEST_F(MessageBoxTest, TheSoundFollowsTheIconAndTheInputBoxIsSilent)
{
    SoundRecorder sounds;
    const struct
    {
        uint32_t style;
        const char *sound;
    } cases[] = {
        {VMB::Ok, "bell.oga"},
        {VMB::IconHand | VMB::YesNo, "dialog-error.oga"},
        {VMB::IconQuestion, "window-question.oga"},
        {VMB::IconExclamation, "dialog-warning.oga"},
        {VMB::IconAsterisk | VMB::OkCancel, "dialog-information.oga"},
        {0x70, "bell.oga"},
    };
    for (const auto &c : cases) {
        sounds.played.clear();
        UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
        ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), c.style);
        EXPECT_EQ(sounds.played, QStringList{QString::fromLatin1(c.sound)}) << c.style;
    }
    // Without the desktop's sound the box beeps.
    sounds.playable = false;
    sounds.played.clear();
    UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
    ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), VMB::IconHand);
    EXPECT_EQ(sounds.played, (QStringList{QStringLiteral("dialog-error.oga"), QStringLiteral("beep")}));

    sounds.played.clear();
    QString answer;
    UiTest::WhenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
    ShowInputBox(nullptr, QString(), QStringLiteral("Имя:"), answer);
    // playable is still false here, so a sound tried by the input box would leave its file name,
    // and a beep its own entry.
    EXPECT_TRUE(sounds.played.isEmpty());
}

} // namespace
