#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vdibsection.h"
#include "vfieldsdraglist.h"
#include "vhistorycombobox.h"
#include "vimagebutton.h"
#include "vinifile.h"
#include "vkeyforwardedit.h"
#include "vspinbutton.h"
#include "vtransparentbitmap.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ControlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override { ini = TestEnv::MakeDir() + QStringLiteral("/Client.ini"); }

    static QStringList Entries(const VHistoryComboBox &box)
    {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i)
            texts << box.itemText(i);
        return texts;
    }
    QString ini;
};

TEST_F(ControlsTest, HistoryKeepsEachTextOnceNewestFirstWithinItsLimit)
{
    VHistoryComboBox box;
    box.Init(ini, QStringLiteral("ListFilename"), 3, 256, false);
    EXPECT_EQ(box.AddToHistory(QStringLiteral("Отчет")), 0);
    box.AddToHistory(QStringLiteral("План"));
    box.AddToHistory(QStringLiteral("  Договор  "));
    EXPECT_EQ(Entries(box), QStringList({"  Договор  ", "План", "Отчет"})); // blanks kept
    // A text that differs only in letter case replaces the old entry at the top.
    box.AddToHistory(QStringLiteral("ОТЧЕТ"));
    EXPECT_EQ(Entries(box), QStringList({"ОТЧЕТ", "  Договор  ", "План"}));
    // A full history drops its oldest entry.
    box.AddToHistory(QStringLiteral("Новый"));
    EXPECT_EQ(Entries(box), QStringList({"Новый", "ОТЧЕТ", "  Договор  "}));
    // Blanks add nothing and empty the edit text.
    box.setEditText(QStringLiteral("x"));
    EXPECT_EQ(box.AddToHistory(QStringLiteral("   ")), -1);
    EXPECT_TRUE(box.currentText().isEmpty());
    EXPECT_EQ(box.count(), 2); // the room made for it stays made
    // Locked: nothing changes.
    box.SetLocked(true);
    EXPECT_EQ(box.AddToHistory(QStringLiteral("Запрет")), -1);
    EXPECT_EQ(box.count(), 2);
    box.SetLocked(false);
    EXPECT_EQ(box.AddToHistoryAt(5, QStringLiteral("В начало")), -1);
    EXPECT_EQ(box.itemText(0), QStringLiteral("В начало"));

    EXPECT_EQ(box.RemoveText(QStringLiteral("новый")), 1);
    EXPECT_EQ(box.RemoveText(QStringLiteral("нет такого")), -1);
    EXPECT_EQ(box.DeleteItem(-1), 0);
}

// A chosen entry longer than the box shows its beginning, as the name of a
// document is read; while the user types, the caret stays where it is.
TEST_F(ControlsTest, HistoryShowsTheBeginningOfALongEntry)
{
    VHistoryComboBox box;
    box.resize(160, box.sizeHint().height());
    box.show();
    const QString longName = QStringLiteral("Положение о документообороте и делопроизводстве предприятия.html");
    const auto firstShown = [&box] {
        QLineEdit *edit = box.lineEdit();
        edit->grab(); // the edit scrolls its text as it paints
        return edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 6, edit->height() / 2));
    };
    box.AddToHistory(longName);
    EXPECT_LE(firstShown(), 1);
    box.AddToHistory(QStringLiteral("План"));
    box.setCurrentIndex(1);
    EXPECT_EQ(box.currentText(), longName);
    EXPECT_LE(firstShown(), 1);
    // The caret sent to the end from elsewhere while nobody types there, as
    // happens to the box in the main window's tool bar after it was filled.
    box.lineEdit()->end(false);
    EXPECT_LE(firstShown(), 1);
    // A selection made there stays, so typing replaces the whole entry.
    box.lineEdit()->selectAll();
    EXPECT_EQ(box.lineEdit()->selectedText(), longName);
    // The same while the box has the focus, as the tool bar's box may have
    // when the main window opens.
    box.activateWindow();
    box.lineEdit()->setFocus();
    ASSERT_TRUE(UiTest::WaitFor([&box] { return box.lineEdit()->hasFocus(); }));
    box.AddToHistory(longName + QStringLiteral(" 2"));
    EXPECT_LE(firstShown(), 1);

    const int end = int(box.currentText().size());
    box.lineEdit()->setCursorPosition(end);
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(box.lineEdit()->cursorPosition(), end - 1);

    // A history read at start-up shows its newest entry from the beginning.
    VProfile::WriteString(ini, QStringLiteral("ListLastUsedDoc"), QStringLiteral("Str0"), longName);
    VHistoryComboBox loaded;
    loaded.InitHistory(ini, QStringLiteral("ListLastUsedDoc"), true);
    loaded.resize(160, loaded.sizeHint().height());
    loaded.show();
    QCoreApplication::processEvents();
    {
        QLineEdit *edit = loaded.lineEdit();
        edit->grab();
        EXPECT_EQ(loaded.currentText(), longName);
        EXPECT_LE(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 6, edit->height() / 2)), 1);
    }

    // A box made a plain drop-down list has no edit to scroll.
    VHistoryComboBox list;
    list.setEditable(false);
    EXPECT_EQ(list.AddToHistory(longName), 0);
    EXPECT_EQ(list.currentText(), longName);
}

TEST_F(ControlsTest, HistoryLoadsAndSavesItsSection)
{
    VProfile::WriteString(ini, QStringLiteral("ListWorkDir"), QStringLiteral("Str0"), QStringLiteral("первый"));
    VProfile::WriteString(ini, QStringLiteral("ListWorkDir"), QStringLiteral("Dat0"), QStringLiteral("17"));
    VProfile::WriteString(ini, QStringLiteral("ListWorkDir"), QStringLiteral("Str1"), QString(300, QLatin1Char('d')));
    VProfile::WriteString(ini, QStringLiteral("ListWorkDir"), QStringLiteral("Str3"), QStringLiteral("не дойдет"));
    {
        VHistoryComboBox box;
        box.InitHistory(ini, QStringLiteral("ListWorkDir"), true);
        ASSERT_EQ(box.count(), 2); // Str3 is never reached
        EXPECT_EQ(box.currentIndex(), 0);
        EXPECT_EQ(box.ItemDataText(0), QStringLiteral("17"));
        EXPECT_EQ(box.itemText(1).size(), 255);
        box.AddItem(QStringLiteral("второй"), QStringLiteral("42"));
        box.AddToHistory(QStringLiteral("без данных"));
    } // saves as the window goes
    EXPECT_EQ(VProfile::GetKeys(ini, QStringLiteral("ListWorkDir")),
              QStringList({"Str0", "Str1", "Dat1", "Str2", "Dat2", "Str3"}));
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("ListWorkDir"), QStringLiteral("Dat1")), QStringLiteral("42"));

    VHistoryComboBox again;
    again.InitHistory(ini, QStringLiteral("ListWorkDir"), false);
    again.RemoveItemsWithoutData();
    EXPECT_EQ(Entries(again), QStringList({"второй", "первый"}));
    again.Save();
    EXPECT_EQ(VProfile::GetKeys(ini, QStringLiteral("ListWorkDir")), QStringList({"Str0", "Dat0", "Str1", "Dat1"}));

    // A history that was never initialised leaves the file alone.
    {
        VHistoryComboBox loose;
        loose.addItem(QStringLiteral("x"));
    }
    EXPECT_EQ(VProfile::GetKeys(ini, QStringLiteral("ListWorkDir")).size(), 4);
}

TEST_F(ControlsTest, HistoryRightClickAsksBeforeForgettingTheSelectedEntry)
{
    ScriptedAnswerer answers({VMB::IdNo, VMB::IdYes});
    VHistoryComboBox box;
    box.Init(ini, QStringLiteral("ListSender"), 100, 256, false);
    box.show();
    QTest::mouseClick(box.lineEdit(), Qt::RightButton);
    EXPECT_EQ(answers.Count(), 0); // nothing selected: nothing asked
    box.AddToHistory(QStringLiteral("Петров"));
    box.AddToHistory(QStringLiteral("Иванов"));
    QSignalSpy deleted(&box, &VHistoryComboBox::EntryDeleted);
    QTest::mouseClick(box.lineEdit(), Qt::RightButton);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Удалить строку {b}Иванов{n}?"));
    EXPECT_EQ(box.count(), 2);
    QTest::mouseClick(box.lineEdit(), Qt::RightButton);
    EXPECT_EQ(Entries(box), QStringList({"Петров"}));
    EXPECT_EQ(box.currentIndex(), 0); // the next entry takes its place
    EXPECT_EQ(deleted.count(), 1);
}

TEST_F(ControlsTest, KeyForwardEditHandsEscAndControlEnterToItsParent)
{
    struct Parent : QWidget
    {
        QList<int> keys;
        void keyPressEvent(QKeyEvent *event) override
        {
            if (event->key() != Qt::Key_Control) // the modifier's own press passes up as usual
                keys << event->key();
        }
    } parent;
    auto *edit = new VKeyForwardEdit(&parent);
    parent.show();
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(parent.keys, (QList<int>{Qt::Key_Escape, Qt::Key_Return}));
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
}

TEST_F(ControlsTest, DragListReordersAndTellsItsParent)
{
    struct Dialog : QWidget, VMessageTarget
    {
        int ended = 0;
        VLResult HandleWindowMessage(VMessageId id, VWParam, VLParam) override
        {
            ended += id == RWM_DRAG_LIST_BOX_ENDDRAG ? 1 : 0;
            return 0;
        }
    } dialog;
    auto *list = new VFieldsDragList(&dialog);
    list->addItems({QStringLiteral("Название"), QStringLiteral("Автор"), QStringLiteral("Дата")});
    list->Dropped(0, 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Название"));
    list->Dropped(2, 0);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Название"));
    EXPECT_EQ(dialog.ended, 0); // posted, not sent
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.ended, 2);
}

TEST_F(ControlsTest, TransparentBitmapLeavesTheKeyColourOutAndKeepsItsFirstPicture)
{
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 255));
    picture.setPixel(1, 0, qRgb(10, 20, 30));
    picture.setPixel(2, 0, qRgb(255, 0, 255));
    picture.setPixel(3, 0, qRgb(200, 0, 0));
    VTransparentBitmap bitmap;
    EXPECT_TRUE(bitmap.SetFromImage(picture));
    QImage other(4, 1, QImage::Format_RGB32);
    other.fill(Qt::blue);
    EXPECT_TRUE(bitmap.SetFromImage(other)); // reported fine, and ignored

    QImage target(6, 1, QImage::Format_RGB32);
    target.fill(qRgb(0, 128, 0));
    QPainter painter(&target);
    bitmap.DrawTransparent(painter, 1, 0, QColor(255, 0, 255));
    painter.end();
    EXPECT_EQ(target.pixel(1, 0), qRgb(0, 128, 0));
    EXPECT_EQ(target.pixel(2, 0), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(3, 0), qRgb(0, 128, 0));
    EXPECT_EQ(target.pixel(4, 0), qRgb(200, 0, 0));
    EXPECT_EQ(target.pixel(5, 0), qRgb(0, 128, 0));
}

TEST_F(ControlsTest, ImageButtonPlacesPictureAndCaption)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 255));
    picture.setPixel(8, 8, qRgb(0, 0, 0));

    VImageButton empty;
    empty.resize(40, 30);
    ASSERT_TRUE(empty.SetBitmapAndRedraw(picture, 0, 0, QColor(255, 0, 255)));
    EXPECT_EQ(empty.ImageRect(), QRect(12, 7, 16, 16)); // centred both ways
    // Magenta becomes the face, and white in the disabled copy.
    EXPECT_EQ(empty.NormalBitmap().pixel(0, 0), empty.palette().color(QPalette::Button).rgb());
    EXPECT_EQ(empty.DisabledBitmap().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(empty.DisabledBitmap().pixel(8, 8), qRgb(0, 0, 0));

    VImageButton captioned(QStringLiteral("Очень длинная надпись кнопки"));
    captioned.resize(60, 24);
    captioned.SetBitmapAndRedraw(picture, 0, 0, QColor(255, 0, 255));
    EXPECT_EQ(captioned.SetMargin(-1), 0);
    EXPECT_EQ(captioned.ImageRect().left(), -1);
    // No room right of the picture: the caption starts right after it.
    EXPECT_EQ(captioned.CaptionOrigin().x(), 16 + 2 - 1);
    // Pressed: everything one pixel right and down.
    const QRect rest = captioned.ImageRect();
    const QPoint restCaption = captioned.CaptionOrigin();
    captioned.setDown(true);
    EXPECT_EQ(captioned.ImageRect(), rest.translated(1, 1));
    EXPECT_EQ(captioned.CaptionOrigin(), restCaption + QPoint(1, 1));

    // A picture that cannot be made leaves the caption alone, centred.
    VImageButton broken(QStringLiteral("ОК"));
    broken.resize(80, 24);
    EXPECT_FALSE(broken.SetBitmap(QImage(), 0, 0, QColor(255, 0, 255), true));
    EXPECT_TRUE(broken.ImageRect().isNull());
}

TEST_F(ControlsTest, EnterClicksTheFocusedImageButtonOnce)
{
    QWidget dialog;
    auto *button = new VImageButton(QStringLiteral("Применить"), &dialog);
    dialog.show();
    button->setFocus();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::keyPress(button, Qt::Key_Return);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(button, &repeat);
    QTest::keyRelease(button, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);

    // A disabled button draws its picture as a grey silhouette.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 255));
    picture.setPixel(4, 4, qRgb(0, 0, 200));
    auto *disabled = new VImageButton(&dialog);
    disabled->resize(20, 20);
    disabled->SetBitmapAndRedraw(picture, 0, 0, QColor(255, 0, 255));
    disabled->setEnabled(false);
    const QImage shot = disabled->grab().toImage();
    const QRect r = disabled->ImageRect();
    const QColor grey = disabled->palette().color(QPalette::Disabled, QPalette::WindowText);
    EXPECT_EQ(shot.pixelColor(r.left() + 4, r.top() + 4).rgb(), grey.rgb());
}

TEST_F(ControlsTest, PictureStaticPaintsItsPictureWithMagentaLeftOut)
{
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 255));
    picture.setPixel(1, 0, qRgb(1, 2, 3));
    VPictureStatic control;
    control.setAutoFillBackground(true);
    QPalette palette = control.palette();
    palette.setColor(QPalette::Window, QColor(9, 99, 199));
    control.setPalette(palette);
    control.SetImage(picture);
    control.resize(4, 4);
    const QImage shot = control.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0).rgb(), qRgb(9, 99, 199));
    EXPECT_EQ(shot.pixelColor(1, 0).rgb(), qRgb(1, 2, 3));
}

TEST_F(ControlsTest, DibSectionsHoldBottomUpPixelsAndBlendTowardAColour)
{
    VDibSection section;
    EXPECT_TRUE(section.Create(300, 200));
    EXPECT_EQ(section.ByteCount(), 240000u);
    EXPECT_FALSE(section.Create(0, 5));
    EXPECT_EQ(section.Width(), 0);
    EXPECT_EQ(section.Height(), 0);
    EXPECT_FALSE(section.Create(100000, 100000)); // more than can be held
    section.GetBitsFrom(QImage(2, 2, QImage::Format_RGB32)); // empty: nothing happens
    EXPECT_TRUE(section.IsEmpty());

    QImage picture(1, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 200)); // top row
    picture.setPixel(0, 1, qRgb(1, 2, 3));     // bottom row
    ASSERT_TRUE(section.Create(1, 2));
    section.GetBitsFrom(picture);
    const uint8_t *bits = section.Bits();
    EXPECT_EQ((QList<int>{bits[0], bits[1], bits[2]}), (QList<int>{3, 2, 1})); // bottom row first, blue first
    EXPECT_EQ((QList<int>{bits[4], bits[5], bits[6]}), (QList<int>{200, 0, 255}));

    // 255 toward 0 becomes 105, 0 toward 255 becomes 149, 200 toward 100 becomes 141.
    section.BlendToColour(0, 255, 100, 150);
    EXPECT_EQ((QList<int>{bits[4], bits[5], bits[6]}), (QList<int>{141, 149, 105}));
    EXPECT_EQ(section.ToImage().pixel(0, 0), qRgb(105, 149, 141));

    ASSERT_TRUE(section.Create(1, 1)); // takes the picture's bottom line only
    section.GetBitsFrom(picture);
    section.BlendToColour(9, 9, 9, 0);
    EXPECT_EQ(section.ToImage().pixel(0, 0), qRgb(1, 2, 3));
    section.BlendToColour(9, 8, 7, 256);
    EXPECT_EQ(section.ToImage().pixel(0, 0), qRgb(9, 8, 7));

    VDrawDib draw;
    QImage target(2, 2, QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_FALSE(draw.Draw(painter, target.rect(), section, QRect(0, 0, 1, 1)));
    EXPECT_TRUE(draw.Open());
    EXPECT_TRUE(draw.Draw(painter, target.rect(), section, QRect(0, 0, 1, 1)));
    painter.end();
    EXPECT_EQ(target.pixel(1, 1), qRgb(9, 8, 7));
}

} // namespace

// The up-down control steps the number in its field within the range; the
// field takes digits only.
TEST_F(ControlsTest, SpinButtonStepsItsFieldWithinTheRange)
{
    QWidget dialog;
    auto *field = new QLineEdit(&dialog);
    auto *spin = new VSpinButton(&dialog);
    spin->setGeometry(100, 0, 18, 24);
    spin->SetBuddy(field);
    spin->SetRange(0, 5);
    dialog.show();
    field->setText(QStringLiteral("4"));
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    EXPECT_TRUE(field->isModified());
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton); // at the top it stays
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    field->clear(); // an empty field reads as the least number
    EXPECT_EQ(spin->Value(), 0);
    QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("0"));
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("0")); // letters are refused
    spin->setEnabled(false);
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(spin->Value(), 0);
    spin->SetRange(0, std::numeric_limits<int>::max());
    spin->setEnabled(true);
    field->setText(QString::number(std::numeric_limits<int>::max()));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(spin->Value(), std::numeric_limits<int>::max());
}
