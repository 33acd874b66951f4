/*
 * Exercises small helpers of the user interface: wait cursors, keyboard layout labels, combo
 * boxes, file choosers, date fields and the guard that stops empty pastes. The usual course is to
 * build real Qt widgets, drive them through a helper or simulated input, and compare the visible
 * text or the stored value. File choosers are answered either by a hook that records what it was
 * asked or by a callback that closes the real dialog. Much of what is touched belongs to the whole
 * process, such as the override cursor, the chooser hook, the default locale, the Shift state and
 * the clipboard. The tests that change these put them back, since a later test in the same run
 * would otherwise see them.
 */
#include "uitestsupport.h"

#include "recordinganswerer.h"
#include "testenv.h"
#include "vcontrolid.h"
#include "vdateedit.h"
#include "vdatepicker.h"
#include "vfilechoosers.h"
#include "vpasteguard.h"
#include "vuihelpers.h"
#include "vwaitcursor.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>

#include <memory>

namespace {

// Widgets and the override cursor need an application object, so it is requested once for the
// suite, before the first test body runs.
class SmallServicesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
};

// Qt returns null when no override cursor is set. That case is reported as the arrow, so callers
// can compare shapes without testing the pointer.
Qt::CursorShape Shape()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

TEST_F(SmallServicesTest, NestedWaitCursorsUnwindInOrder)
{
    {
        WaitCursor outer;
        EXPECT_EQ(Shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
            // Changes the shape shown within the inner scope only: when inner is destroyed, the
            // wait shape set by outer must be back.
            inner.SetCursorKeepOld(QCursor(Qt::IBeamCursor));
            EXPECT_EQ(Shape(), Qt::IBeamCursor);
        }
        EXPECT_EQ(Shape(), Qt::WaitCursor);
        // Restoring early empties the override stack while outer still exists. Its destructor runs
        // afterwards, and the last check makes sure the cursor is still unset then.
        outer.Restore();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SmallServicesTest, KeyboardLanguageFollowsTheLastCharacter)
{
    QLineEdit edit;
    QLabel label(QStringLiteral("?"));
    ShowKeyboardLanguage(&edit, &label);
    // An empty edit has no last character to judge by, so the label keeps the text it had.
    EXPECT_EQ(label.text(), QStringLiteral("?"));
    const struct
    {
        // Only the final character decides, whatever precedes it: "passЖ" gives "Рус" although it
        // begins with Latin letters, and a trailing digit counts as "LAT".
        QString text, label;
    } cases[] = {{"пароль", "Рус"}, {"парольA", "LAT"}, {"пароль1", "LAT"}, {"passЖ", "Рус"}};
    for (const auto &c : cases) {
        edit.setText(c.text);
        ShowKeyboardLanguage(&edit, &label);
        EXPECT_EQ(label.text(), c.label) << c.text.toStdString();
    }
}

TEST_F(SmallServicesTest, ComboHelpers)
{
    QComboBox delivery;
    FillDeliveryMethodCombo(&delivery);
    ASSERT_EQ(delivery.count(), 4);
    EXPECT_EQ(delivery.itemText(0), QStringLiteral("Курьерограмма"));
    EXPECT_EQ(delivery.itemText(3), QStringLiteral("Письмо"));
    EXPECT_EQ(delivery.currentIndex(), -1);
    // Filling a combo again must replace the entries, not add to them: the count stays 4 instead
    // of growing to 8.
    FillDeliveryMethodCombo(&delivery);
    EXPECT_EQ(delivery.count(), 4);

    QComboBox users;
    // The item data holds the reference and the handle is the number after "U", so "G3-U17" yields
    // 17. A group alone ("G3"), an item without data and an empty selection all give false.
    users.addItem(QStringLiteral("Иванов"), QStringLiteral("G3-U17"));
    users.addItem(QStringLiteral("Группа"), QStringLiteral("G3"));
    users.addItem(QStringLiteral("Без данных"));
    int32_t handle = -1;
    users.setCurrentIndex(-1);
    EXPECT_FALSE(GetComboSelectedUserRef(&users, &handle));
    users.setCurrentIndex(0);
    EXPECT_TRUE(GetComboSelectedUserRef(&users, &handle));
    EXPECT_EQ(handle, 17);
    users.setCurrentIndex(1);
    EXPECT_FALSE(GetComboSelectedUserRef(&users, &handle));
    users.setCurrentIndex(2);
    EXPECT_FALSE(GetComboSelectedUserRef(&users, &handle));
}

TEST_F(SmallServicesTest, ModifiedFlagAndWorkFolderCheckOfDialogs)
{
    QWidget dialog;
    auto *edit = new QLineEdit(&dialog);
    SetControlId(edit, 3055);
    EXPECT_FALSE(IsDlgItemModified(&dialog, 3055));
    // QLineEdit marks itself modified when the user edits it, while setText clears that mark. The
    // letter is therefore typed rather than set.
    UiTest::TypeText(edit, QStringLiteral("ю"));
    EXPECT_TRUE(IsDlgItemModified(&dialog, 3055));
    // No control of this dialog was given the id 4000, and an id that is not found counts as
    // unmodified.
    EXPECT_FALSE(IsDlgItemModified(&dialog, 4000));

    // Must exist before the checks below, because it collects the message that a refused path
    // produces.
    RecordingAnswerer answerer;
    EXPECT_TRUE(DDV_WorkFolderPath(QStringLiteral("/home/u/Tessivo")));
    EXPECT_FALSE(DDV_WorkFolderPath(QStringLiteral("home")));
    // The list holds exactly one text, which also proves that the accepted absolute path raised no
    // message.
    EXPECT_EQ(answerer.texts, QStringList({QStringLiteral("Неверное имя рабочего каталога {b}\"home\"{n}")}));
    EXPECT_EQ(answerer.styles.first(), VMB::Ok | VMB::IconHand);
}

// Shared between Answer and the test: the first three keep the arguments of the latest chooser
// call, and g_answer is what the next call will return. An empty g_answer plays the part of a
// cancelled dialog.
QString g_title, g_start;
QStringList g_filters;
QStringList g_answer;
QStringList Answer(const QString &title, const QString &start, const QStringList &filters)
{
    g_title = title;
    g_start = start;
    g_filters = filters;
    return g_answer;
}

TEST_F(SmallServicesTest, FileChoosersBuildTheirFiltersAndStartPlaces)
{
    // The input is a list of description and pattern pairs split by "|" and closed by "||". In the
    // Qt form "*.*" becomes "*", and semicolons between patterns become spaces.
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("EXE файлы (*.exe)|*.exe|Все файлы (*.*)|*.*||")),
              QStringList({"EXE файлы (*.exe)", "Все файлы (*)"}));
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("Документы (*.doc;*.rtf)|*.doc;*.rtf||")),
              QStringList({"Документы (*.doc *.rtf)"}));

    // From here on the choosers get their result from Answer and no dialog opens, until the hook
    // is reset at the end of the test.
    SetFileChooserHookForTests(Answer);
    const QString dir = TestEnv::MakeDir();
    QString path = dir + QStringLiteral("/Отчёт.txt");
    g_answer = {dir + QStringLiteral("/Другой.txt")};
    EXPECT_EQ(BrowseForFileEx(&path, QStringLiteral("Файл"), QString()), VMB::IdOk);
    EXPECT_EQ(path, dir + QStringLiteral("/Другой.txt"));
    EXPECT_EQ(g_start, dir + QStringLiteral("/Отчёт.txt"));
    ASSERT_EQ(g_filters.size(), 2);
    // The first filter is derived from the extension of the incoming path, here ".txt". Its
    // description is only required to be non-empty, which the next check does by refusing a
    // leading " (".
    EXPECT_TRUE(g_filters[0].endsWith(QStringLiteral(" (*.txt)"))) << g_filters[0].toStdString();
    EXPECT_FALSE(g_filters[0].startsWith(QStringLiteral(" ("))) << g_filters[0].toStdString();
    EXPECT_EQ(g_filters[1], QStringLiteral("Все файлы (*)"));

    // A folder that is gone: start in its parent.
    path = dir + QStringLiteral("/gone/a.doc");
    g_answer.clear();
    EXPECT_EQ(BrowseForFile(&path, QStringLiteral("Файл"), 0), VMB::IdCancel);
    // Cancelling must leave the caller's path as it was, even though its folder does not exist.
    EXPECT_EQ(path, dir + QStringLiteral("/gone/a.doc"));
    // The missing folder is dropped but the file name is kept: "gone/a.doc" is proposed as "a.doc"
    // one level up.
    EXPECT_EQ(g_start, dir + QStringLiteral("/a.doc"));
    EXPECT_EQ(g_filters, QStringList({"Все файлы (*)"}));

    QStringList many = {QStringLiteral("/x")};
    g_answer = {dir + QStringLiteral("/1"), dir + QStringLiteral("/2")};
    EXPECT_EQ(BrowseForFiles(&many, QStringLiteral("Файлы")), VMB::IdOk);
    // Chosen files are appended to the caller's list: one entry was there, two were answered,
    // which makes three.
    EXPECT_EQ(many.size(), 3);
    EXPECT_EQ(g_filters.size(), 15);
    EXPECT_EQ(g_filters[8], QStringLiteral("Архивы (*zip *.rar *.arj *.lzh *.tar *.a* *.r*)"));
    // A chooser without a place of its own starts in the user's documents
    // folder, else at home; never where the program was started.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    g_answer.clear();
    // The pass without the documents folder comes first and expects the home folder. The second
    // pass creates the folder and expects it to be used.
    for (const bool present : {false, true}) {
        if (present)
            ASSERT_TRUE(QDir().mkpath(documents));
        else
            QDir(documents).removeRecursively();
        EXPECT_EQ(BrowseForFiles(&many, QStringLiteral("Файлы")), VMB::IdCancel);
        EXPECT_EQ(g_start, present ? documents : QDir::homePath());
    }

    g_answer = {QStringLiteral("/usr/bin/true")};
    QString program;
    EXPECT_EQ(BrowseForProgram(&program, true), VMB::IdOk);
    EXPECT_EQ(g_title, QStringLiteral("Выбор приложения"));
    EXPECT_EQ(program, QStringLiteral("/usr/bin/true"));

    g_answer = {dir};
    QString folder = QStringLiteral("/old");
    EXPECT_TRUE(BrowseForFolder(&folder, nullptr));
    EXPECT_EQ(folder, dir);
    EXPECT_EQ(g_title, QStringLiteral("Укажите каталог"));
    // Without this the next test would be answered by Answer and would never see the real dialog
    // it inspects.
    SetFileChooserHookForTests(nullptr);
}

// The program chooser of "Открыть при помощи" starts among the system's
// programs with all files shown: programs here have no ".exe".
TEST_F(SmallServicesTest, ProgramChooserStartsAmongTheProgramsShowingAllFiles)
{
    QString directory;
    QString filter;
    QStringList filters;
    // Registered before the browse call, which does not return until the modal dialog is closed.
    // The callback copies the dialog's settings into locals, as the dialog need not outlive that
    // call, and then rejects it, hence IdCancel.
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Выбор приложения"));
        directory = dialog->directory().absolutePath();
        filter = dialog->selectedNameFilter();
        filters = dialog->nameFilters();
        dialog->reject();
    });
    QString program;
    EXPECT_EQ(BrowseForProgram(&program, true), VMB::IdCancel);
    EXPECT_EQ(directory, QStringLiteral("/usr/bin"));
    // The selected filter is not the first one in the list: the ".exe" entry still leads, but all
    // files are shown at the start.
    EXPECT_EQ(filter, QStringLiteral("Все файлы (*)"));
    // The system's filters are all still offered.
    EXPECT_EQ(filters.value(0), QStringLiteral("EXE файлы (*.exe)"));
}

TEST_F(SmallServicesTest, FolderChooserWithShiftHeldAnswersAnEmptyPathAtOnce)
{
    QWidget w;
    w.show();
    QTest::keyPress(&w, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(IsShiftPressed());
    QString folder = QStringLiteral("/old");
    // True together with an empty path is a result of its own, distinct from a cancelled choice.
    // Nothing here is set up to close a dialog, so the call has to return without opening one.
    EXPECT_TRUE(BrowseForFolder(&folder, &w));
    EXPECT_TRUE(folder.isEmpty());
    // The pressed state outlives the widget, so it is released here to keep later tests from
    // running with Shift held.
    QTest::keyRelease(&w, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(IsShiftPressed());
}

TEST_F(SmallServicesTest, TheProgramSpeaksRussianInQtsWindowsDatesAndFileTypes)
{
    // A default-constructed QLocale copies the current default, so it must be taken before
    // InstallProgramLanguage replaces that default.
    const QLocale before;
    QTranslator *translator = InstallProgramLanguage();
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // Qt's own buttons and dialogs.
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    // The names of file types, as the document list shows them.
    const QString plainText = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    EXPECT_TRUE(plainText.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << plainText.toStdString();

    // Dates in the pickers' format, whichever month, with one full stop each.
    const struct
    {
        QDate date;
        const char16_t *shown;
    } dates[] = {
        {QDate(2026, 12, 15), u"Вт 15 дек. 2026 г."},
        {QDate(2026, 5, 15), u"Пт 15 мая 2026 г."},
    };
    VDatePicker picker;
    picker.SetDisplayFormat(QStringLiteral("ddd d MMM. yyyy г."));
    VDateEdit plain;
    // A plain VDateEdit needs its format adapted by DateEditFormat first, whereas the picker above
    // is handed the raw format. Both must end up with the same text.
    plain.setDisplayFormat(DateEditFormat(QStringLiteral("ddd d MMM. yyyy г."), plain.locale()));
    for (const auto &d : dates) {
        picker.SetDateTime(QDateTime(d.date, QTime(10, 0)));
        EXPECT_EQ(picker.Edit()->text(), QString::fromUtf16(d.shown));
        plain.setDate(d.date);
        EXPECT_EQ(plain.text(), QString::fromUtf16(d.shown));
    }
    // The digits' form has no month names to clash with.
    EXPECT_EQ(DateEditFormat(QStringLiteral("ddd dd.MM.yyyy г."), QLocale()), QStringLiteral("ddd dd.MM.yyyy г."));

    // The caller owns the returned translator: it is taken out of the application, then deleted,
    // and the default locale saved at the start is put back.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);
}

// Date edits write the weekday as every other date of the program does
// ("Вт", from the program's names), and still take what the user types and
// steps.
TEST_F(SmallServicesTest, DateEditsShowTheProgramsWeekdayNames)
{
    // Five weekdays appear in these rows. Tuesday is checked in the previous test and Friday at
    // the end of the stepping below, so the seven short names are covered.
    const struct
    {
        QDate date;
        const char16_t *format;
        const char16_t *shown;
    } cases[] = {
        {QDate(2026, 12, 13), u"ddd d MMM. yyyy г.", u"Вс 13 дек. 2026 г."},
        {QDate(2026, 12, 14), u"ddd d MMM. yyyy г.", u"Пн 14 дек. 2026 г."},
        {QDate(2026, 12, 16), u"ddd dd.MM.yyyy г.", u"Ср 16.12.2026 г."},
        {QDate(2026, 12, 17), u"ddd d MMM. yyyy г.", u"Чт 17 дек. 2026 г."},
        {QDate(2026, 12, 19), u"ddd d MMM. yyyy г.", u"Сб 19 дек. 2026 г."},
        // Only the short weekday is the program's: quoted text and the full
        // name stay as written.
        {QDate(2026, 12, 15), u"'ddd' d.MM", u"ddd 15.12"},
        {QDate(2026, 12, 15), u"    dd.MM.yyyy г.", u"    15.12.2026 г."},
    };
    VDatePicker picker;
    VDateEdit edit;
    // The plain edit is given its Russian locale explicitly. The picker gets none here and is
    // still expected to show the same text.
    edit.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    for (const auto &c : cases) {
        const QString format = QString::fromUtf16(c.format);
        picker.SetDisplayFormat(format);
        picker.SetDateTime(QDateTime(c.date, QTime(10, 0)));
        EXPECT_EQ(picker.Edit()->text(), QString::fromUtf16(c.shown)) << format.toStdString();
        edit.setDisplayFormat(DateEditFormat(format, edit.locale()));
        edit.setDate(c.date);
        EXPECT_EQ(edit.text(), QString::fromUtf16(c.shown)) << format.toStdString();
    }
    EXPECT_EQ(DateEditText(QStringLiteral("dddd d"), QLocale(QLocale::Russian, QLocale::Russia),
                           QDateTime(QDate(2026, 12, 15), QTime(10, 0))),
              QStringLiteral("вторник 15"));

    // Stepping goes on working on the program's text.
    picker.SetDisplayFormat(QStringLiteral("ddd d MMM. yyyy г."));
    picker.SetDateTime(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    picker.show();
    QDateTimeEdit *field = picker.Edit();
    field->setFocus();
    // The Up key steps the current section, so the day has to be selected first for the date to
    // move by one day.
    field->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->date(), QDate(2026, 12, 16));
    // The weekday must follow the date: after one step from Tuesday the 15th the text reads "Ср
    // 16". Two more steps lead to Friday the 18th.
    EXPECT_EQ(field->text(), QStringLiteral("Ср 16 дек. 2026 г."));
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->date(), QDate(2026, 12, 18));
    EXPECT_EQ(field->text(), QStringLiteral("Пт 18 дек. 2026 г."));
}

TEST_F(SmallServicesTest, DatePickerExchangeKeepsYearsInRange)
{
    VDatePicker picker;
    const struct
    {
        // Stored years are limited to 1971 through 2037, with month and day kept where possible.
        // 29 February 2040 becomes 28 February 2037, because 2037 is not a leap year, while 29
        // February 2024 is in range and stays.
        QDate picked, stored;
    } cases[] = {
        {QDate(2050, 6, 1), QDate(2037, 6, 1)},
        {QDate(1960, 6, 1), QDate(1971, 6, 1)},
        {QDate(2040, 2, 29), QDate(2037, 2, 28)},
        {QDate(2024, 2, 29), QDate(2024, 2, 29)},
    };
    for (const auto &c : cases) {
        picker.SetDateTime(QDateTime(c.picked, QTime(10, 30)));
        int64_t time = 0;
        // With true the value goes from the picker to the variable, as seconds since the epoch;
        // with false it goes the other way.
        DDX_DatePickerTime(true, &picker, time);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(time).date(), c.stored) << c.picked.toString().toStdString();
    }
    // No date: the member stays.
    picker.SetNoDate();
    int64_t time = 12345;
    DDX_DatePickerTime(true, &picker, time);
    EXPECT_EQ(time, 12345);
    DDX_DatePickerTime(false, &picker, time);
    EXPECT_TRUE(picker.HasDate());
    // 12345 seconds is 03:25:45 UTC on 1 January 1970, earlier than the lowest stored year. It
    // comes back unchanged, so the year limit is not applied when loading the picker.
    EXPECT_EQ(picker.DateTime().toSecsSinceEpoch(), 12345);

    ApplyDatePickerFormat(&picker, 1700000000);
    // The picker had a date from the exchange above, and applying the format leaves it without
    // one.
    EXPECT_FALSE(picker.HasDate());
    EXPECT_TRUE(picker.Edit()->displayFormat().endsWith(QStringLiteral("yyyy г.")));
    // Filled with ones to have a known start: reading a picker without a date still succeeds, and
    // the year is 1 afterwards.
    VTimeFields fields{1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(ReadDatePicker(&picker, &fields));
    EXPECT_EQ(fields.year, 1);

    // The picker works in local time, so the UTC moment is converted first. The fields must come
    // back as 9:30 UTC, whatever time zone the test runs in.
    picker.SetDateTime(QDateTime(QDate(2024, 3, 12), QTime(9, 30), Qt::UTC).toLocalTime());
    EXPECT_TRUE(ReadDatePicker(&picker, &fields));
    EXPECT_EQ(fields.year, 2024);
    EXPECT_EQ(fields.month, 3);
    EXPECT_EQ(fields.day, 12);
    EXPECT_EQ(fields.hour, 9);
    EXPECT_EQ(fields.minute, 30);
    time = 0;
    EXPECT_TRUE(ReadDatePickerChecked(&picker, time));
    EXPECT_EQ(time, QDateTime(QDate(2024, 3, 12), QTime(9, 30), Qt::UTC).toSecsSinceEpoch());
}

} // namespace

// Counts what reaches a widget past the application's filters.
class Arrivals : public QObject
{
public:
    int keys = 0;
    int releases = 0;

protected:
    // Qt runs filters on the application object before those on the receiving widget, so an event
    // stopped there is never counted here. Returning false lets the widget handle what does
    // arrive.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The modifier keys come as presses of their own.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Ctrl+V is delivered as a press of Control and a press of V; leaving the modifiers
            // out makes it count as one key.
            keys += key == Qt::Key_Control || key == Qt::Key_Shift ? 0 : 1;
        }
        releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }
};

TEST_F(SmallServicesTest, APasteFromAClipboardNobodyHoldsNeverReachesTheTextEditors)
{
    VPasteGuard::Install();
    VPasteGuard::Install();
    // Installing twice must leave a single guard, found as a direct child of the application.
    EXPECT_EQ(qApp->findChildren<VPasteGuard *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    QPlainTextEdit plain;
    QTextEdit rich;
    QLineEdit line;
    QWidget *const editors[] = {&plain, &rich, &line};
    Arrivals arrived;
    for (QWidget *editor : editors)
        editor->installEventFilter(&arrived);
    // Text editors receive mouse events on their viewport, not on the editor widget itself, so
    // button releases have to be watched there.
    plain.viewport()->installEventFilter(&arrived);

    QApplication::clipboard()->clear();
    EXPECT_TRUE(VPasteGuard::NothingToPaste(QClipboard::Clipboard));
    // Ctrl+V and Shift+Insert: stopped before the two multi-line editors,
    // a one-line edit (which pastes safely) still gets them.
    for (QWidget *editor : editors) {
        SCOPED_TRACE(editor->metaObject()->className());
        // One counter serves the three editors, so it starts from zero for each of them.
        arrived.keys = 0;
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(arrived.keys, editor == &line ? 2 : 0);
    }
    // Other keys go through.
    arrived.keys = 0;
    QTest::keyClick(&plain, Qt::Key_A);
    EXPECT_EQ(arrived.keys, 1);
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("a"));
    // The middle button pastes the selection: there is none here.
    QTest::mouseClick(plain.viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    // The middle button's release is stopped before the viewport, while the left click after it
    // gets through and brings the count to 1.
    EXPECT_EQ(arrived.releases, 0);
    QTest::mouseClick(plain.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(arrived.releases, 1);

    // With something on the clipboard the paste happens.
    QApplication::clipboard()->setText(QStringLiteral("Приказ № 5"));
    EXPECT_FALSE(VPasteGuard::NothingToPaste(QClipboard::Clipboard));
    // Removes the "a" typed earlier, so that the text compared below is the pasted text alone.
    plain.clear();
    QTest::keyClick(&plain, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("Приказ № 5"));
    QTest::keyClick(&rich, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("Приказ № 5"));
    QApplication::clipboard()->clear();
}
