/*
 * Checks a dialog's row of Ok, Cancel and Help buttons by geometry and by effect. The first test
 * builds rows from flag sets, places them by their right end and top, and compares the buttons,
 * found by control id, with a table of expected rectangles. The second clicks the buttons and
 * looks at what the dialog or the help window did. The dialogs are real shown widgets, so the
 * application object must exist before the first one is built.
 */
#include "uitestsupport.h"

#include "chelpwindow.h"
#include "testenv.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vhelpdialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>

namespace {

class DialogButtonRowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
};

using Row = VDialogButtonRow;

TEST_F(DialogButtonRowTest, ButtonsCarryTheirIdsTextsAndPlaces)
{
    // The expected starts follow from a button width of 86 and a spacing of 8: three buttons take
    // 3 * 86 + 2 * 8 = 274, and 368 - 274 = 94.
    const struct
    {
        const char *name;
        Row::Buttons buttons;
        QStringList texts; // left to right
        QList<int> ids;
        int right;
        int top;
        int left; // where the first button starts
    } cases[] = {
        {"ok, cancel, help", Row::Ok | Row::Cancel | Row::Help, {QStringLiteral("Ok"), QStringLiteral("Отмена"), QStringLiteral("Помощь")}, {1, 2, 9}, 368, 226, 94},
        {"ok, cancel", Row::Ok | Row::Cancel, {QStringLiteral("Ok"), QStringLiteral("Отмена")}, {1, 2}, 318, 64, 138},
        {"cancel alone", Row::Cancel, {QStringLiteral("Отмена")}, {2}, 200, 10, 114},
    };
    for (const auto &c : cases) {
        QDialog dialog;
        dialog.resize(420, 280);
        auto *row = new Row(&dialog, c.buttons);
        row->PlaceAt(c.right, c.top);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << c.name;
        QList<QPushButton *> buttons;
        for (int id : c.ids) {
            auto *button = FindControlAs<QPushButton>(&dialog, id);
            ASSERT_NE(button, nullptr) << c.name << " id " << id;
            buttons.append(button);
        }
        int x = c.left;
        for (int i = 0; i < buttons.size(); ++i) {
            // mapTo gives dialog coordinates even when the button's direct parent is not the
            // dialog itself.
            const QRect place(buttons[i]->mapTo(&dialog, QPoint(0, 0)), buttons[i]->size());
            EXPECT_EQ(buttons[i]->text(), c.texts[i]) << c.name;
            EXPECT_EQ(place, QRect(x, c.top, Row::kButtonWidth, Row::kButtonHeight)) << c.name << " " << i;
            x += Row::kButtonWidth + Row::kSpacing;
        }
        // The loop leaves x one spacing past the last button: 94 + 3 * 94 = 376, less 8 is 368.
        EXPECT_EQ(x - Row::kSpacing, c.right) << c.name;
        EXPECT_EQ(row->OkButton() != nullptr, bool(c.buttons & Row::Ok)) << c.name;
        EXPECT_EQ(row->CancelButton() != nullptr, bool(c.buttons & Row::Cancel)) << c.name;
        EXPECT_EQ(row->HelpButton() != nullptr, bool(c.buttons & Row::Help)) << c.name;
        if (row->OkButton()) {
            EXPECT_TRUE(row->OkButton()->isDefault()) << c.name;
        }
    }
}

TEST_F(DialogButtonRowTest, OkAcceptsCancelRejectsHelpOpensTheTopic)
{
    const struct
    {
        int id;
        int result;
    } cases[] = {{1, QDialog::Accepted}, {2, QDialog::Rejected}};
    for (const auto &c : cases) {
        QDialog dialog;
        new Row(&dialog);
        dialog.show();
        // Rejected is 0, which is also the result of a fresh dialog, so -1 makes the Cancel case
        // show that the click set it.
        dialog.setResult(-1);
        QTest::mouseClick(FindControlAs<QPushButton>(&dialog, c.id), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << c.id;
        EXPECT_EQ(dialog.result(), c.result) << c.id;
    }

    const QString folder = TestEnv::MakeDir(QStringLiteral("help"));
    TestEnv::WriteFile(folder + QStringLiteral("/index.html"), QStringLiteral("<p>Tessivo: справка</p>").toUtf8());
    // The page is named after the topic number in hex: 0x20000 + 445 = 0x201bd.
    TestEnv::WriteFile(folder + QStringLiteral("/h201bd.html"), QStringLiteral("<h2>Страница окна</h2>").toUtf8());
    CHelpWindow::SetHelpFolderForTests(folder);
    QDialog dialog;
    new Row(&dialog, Row::Ok | Row::Cancel | Row::Help, 445);
    dialog.show();
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VHelpDialog::kHelpButtonId), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(CHelpWindow::Instance()->CurrentTopic(), 0x20000u + 445u);
    // The help window and its folder are reached through static calls, not through this fixture,
    // so the test puts them back itself.
    CHelpWindow::Instance()->close();
    CHelpWindow::SetHelpFolderForTests(QString());
}

} // namespace
