#include "uitestsupport.h"

#include "chelpwindow.h"
#include "testenv.h"
#include "vcontrolid.h"
#include "vdlgmessagebox.h"
#include "vmessagelog.h"

#include <gtest/gtest.h>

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
    void TearDown() override { SetMessageLogFile(QString()); }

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
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Вопрос?"), QString(), VMB::YesNo, 0, buttons), VMB::IdCancel);

    // A button with an id the box does not handle does nothing.
    const QList<VMessageBoxButton> odd = {{QStringLiteral("Странная"), 4000}};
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
        UiTest::WhenModal([&](QWidget *box) { QTest::mouseClick(Buttons(box).at(index), Qt::LeftButton); });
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
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Текст"), QString(), VMB::YesNo, 0, {}, 0x20123), VMB::IdNo);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(CHelpWindow::Instance()->CurrentTopic(), 0x20123u);
    EXPECT_TRUE(CHelpWindow::Instance()->CurrentText().contains(QStringLiteral("0x20123")));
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

TEST_F(MessageBoxTest, ScreenshotOfABoxWithMarkup)
{
    QImage shot;
    UiTest::WhenModal([&](QWidget *box) {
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

    UiTest::WhenModal([&](QWidget *box) {
        shot = box->grab().toImage();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QString answer = QStringLiteral("Входящие 2024");
    ShowInputBox(nullptr, QStringLiteral("Новая папка"), QStringLiteral("Введите {b}название{n} папки:"), answer);
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("inputbox.png"))));

    UiTest::WhenModal([&](QWidget *box) {
        shot = box->grab().toImage();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(nullptr, QStringLiteral("Обработка закончена."), QString(), VMB::Ok);
    EXPECT_TRUE(shot.save(UiTest::ScreenshotPath(QStringLiteral("messagebox-ok.png"))));

    UiTest::WhenModal([&](QWidget *box) {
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

} // namespace
