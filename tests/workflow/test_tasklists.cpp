// Columns, cells and row looks of the assignment lists.

#include "vdocumentrecord.h"
#include "vtaskinfo.h"
#include "vtasklists.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

// Keeps the order of the list, so a comparison with the result checks the position of the shown
// columns as well as their visibility.
QList<int32_t> ShownIds(const QList<VTaskColumnDef> &columns)
{
    QList<int32_t> ids;
    for (const VTaskColumnDef &column : columns) {
        if (column.shown)
            ids.append(column.column);
    }
    return ids;
}

VTaskInfo WithDeadline(const QDateTime &deadline, int32_t state = VTaskInfo::InProgress)
{
    VTaskInfo task;
    task.SetDeadline(VServerTime(deadline));
    task.SetState(state);
    return task;
}

// Day offsets count from 15 December 2026, so At(-1, 10, 0) is 14 December 10:00. The fixed base
// keeps the tests independent of the real clock.
QDateTime At(int dayOffset, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 12, 15).addDays(dayOffset), QTime(hour, minute, second));
}

} // namespace

TEST(TaskColumns, TheTableHasTwentyColumnsInItsOrder)
{
    // Flags of 0 give the plain table. The positions checked below count from zero in this order:
    // 4 is column 62, 11 is column 68 and 13 is column 70.
    const QList<VTaskColumnDef> columns = BuildTaskColumns(0);
    QList<int32_t> ids;
    for (const VTaskColumnDef &column : columns)
        ids.append(column.column);
    EXPECT_EQ(ids, (QList<int32_t>{51, 52, 77, 61, 62, 63, 64, 78, 66, 67, 79, 68, 69, 70, 71, 72, 73, 74, 98, 100}));
    EXPECT_EQ(TaskColumnHeaderText(columns.at(4)), QStringLiteral("Автор"));
    EXPECT_EQ(columns.at(11).width, 150);
    EXPECT_EQ(columns.at(13).align, 2);
}

TEST(TaskColumns, ShownColumnsFollowTheKindOfList)
{
    // The flags choose which columns are visible but do not move them: each expected list is a
    // subset of the twenty-column order above. The deadline, 68, is shown only in the plain list,
    // while the other three kinds show the days left, 78, instead.
    const struct
    {
        int32_t flags;
        QList<int32_t> shown;
    } cases[] = {
        {0, {51, 52, 77, 61, 62, 64, 66, 67, 68, 69, 70}},
        {0x080, {51, 52, 61, 62, 63, 78, 67, 70}},
        {0x200, {51, 52, 61, 62, 78, 67, 79, 69, 70}},
        {0x10000000, {51, 52, 61, 62, 78, 67, 79, 69, 70}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShownIds(BuildTaskColumns(c.flags)), c.shown) << std::hex << c.flags;
}

// The document card's list: the card's seven columns in front, then the
// executor, the deadline and the days left; the rest of the table hidden.
TEST(TaskColumns, TheDocumentCardsListLeadsWithTheCardsColumns)
{
    // The cast gives all three values the same type, which the braced list needs for its element
    // type to be deduced. The last one is negative as an int32_t, having only the sign bit set.
    for (const int32_t flags : {0x20000000, 0x40000000, int32_t(0x80000000u)}) {
        const QList<VTaskColumnDef> columns = BuildTaskColumns(flags);
        EXPECT_EQ(ShownIds(columns), (QList<int32_t>{85, 6, 82, 84, 83, 245, 89, 67, 68, 78})) << std::hex << flags;
        // Seven card columns plus the twenty of the table. Ten of the 27 are shown, which leaves
        // the 17 checked below.
        ASSERT_EQ(columns.size(), 27);
        QList<int32_t> hidden;
        // Skips the ten shown columns. The rest are the table's columns without 67, 68 and 78,
        // still in the table's order, so moving those three forward must neither duplicate nor
        // drop a column.
        for (const VTaskColumnDef &column : columns.mid(10)) {
            EXPECT_FALSE(column.shown) << column.column;
            hidden.append(column.column);
        }
        EXPECT_EQ(hidden, (QList<int32_t>{51, 52, 77, 61, 62, 63, 64, 66, 79, 69, 70, 71, 72, 73, 74, 98, 100}));
    }
    const QList<VTaskColumnDef> columns = BuildTaskColumns(0x20000000);
    // One row for each leading column, in list order: 85, 6, 82, 84, 83, 245, 89. Only 6 and 83
    // are of the Date kind.
    const struct
    {
        int32_t captionId;
        const char16_t *header;
        int32_t width;
        VTaskColumnKind kind;
    } front[] = {
        {64144, u"Вх. №", 70, VTaskColumnKind::Text},
        {64157, u"Дата регистрации", 80, VTaskColumnKind::Date},
        {63248, u"Корреспондент", 70, VTaskColumnKind::Text},
        {64159, u"Исходящий № корреспондента", 70, VTaskColumnKind::Text},
        {63249, u"Дата корреспондента", 70, VTaskColumnKind::Date},
        {64142, u"Решение", 70, VTaskColumnKind::Text},
        {64143, u"Местонахождение", 70, VTaskColumnKind::Text},
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(columns.at(i).captionId, front[i].captionId);
        EXPECT_EQ(TaskColumnHeaderText(columns.at(i)), QString::fromUtf16(front[i].header));
        EXPECT_EQ(columns.at(i).width, front[i].width);
        EXPECT_EQ(columns.at(i).align, 0);
        EXPECT_EQ(columns.at(i).kind, front[i].kind);
    }
    // The three assignment columns keep their own widths and alignment.
    EXPECT_EQ(columns.at(8).width, 150);
    // Position 9 is column 78, the days left, the last of the three moved forward.
    EXPECT_EQ(columns.at(9).align, 1);
}

TEST(TaskCells, PriorityTextsAndIcons)
{
    // The five priorities fall into three groups: 1 and 2 share a text and an icon, as do 4 and 5,
    // while 3 yields -1 in place of an icon number.
    const struct
    {
        int32_t priority;
        const char16_t *text;
        int32_t icon;
    } cases[] = {
        {1, u"Низкий", 568}, {2, u"Низкий", 568}, {3, u"Обычный", -1}, {4, u"Высокий", 612}, {5, u"Высокий", 612},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TaskPriorityText(c.priority), QString::fromUtf16(c.text)) << c.priority;
        EXPECT_EQ(TaskPriorityIcon(c.priority), c.icon) << c.priority;
    }
}

// Only state 1 is bold, and only 4 and 6 are grey, the latter also struck through. State 3, done,
// looks like any plain row.
TEST(TaskCells, RowStyleFollowsTheState)
{
    EXPECT_EQ(TaskRowStyle(1), VTaskRowStyle::Bold);
    EXPECT_EQ(TaskRowStyle(2), VTaskRowStyle::Plain);
    EXPECT_EQ(TaskRowStyle(3), VTaskRowStyle::Plain);
    EXPECT_EQ(TaskRowStyle(4), VTaskRowStyle::Grey);
    EXPECT_EQ(TaskRowStyle(5), VTaskRowStyle::Plain);
    EXPECT_EQ(TaskRowStyle(6), VTaskRowStyle::GreyStruck);
}

// Deadline colours measured against a "now" on either side of midnight.
TEST(TaskCells, DeadlineColoursAroundMidnight)
{
    // Colours go by calendar days, not by elapsed hours: 0 is red, 1 is green, -1 is none. With
    // now at 15 December 12:00, green starts just after 16 December 00:00 and ends before 19
    // December 00:00, so 18 December 23:59 is still green. Both ends are excluded.
    const struct
    {
        QDateTime deadline;
        QDateTime now;
        int32_t state;
        int colour;
    } cases[] = {
        {At(-1, 10, 0), At(0, 0, 0, 1), 2, 0},      // yesterday, just after midnight: red
        {At(-1, 10, 0), At(-1, 23, 59, 59), 2, -1}, // the same deadline still later today: none
        {At(-1, 10, 0), At(0, 12, 0), 3, -1},       // done: never coloured
        {At(0, 18, 0), At(0, 9, 0), 2, -1},         // later today: none
        {At(1, 10, 0), At(0, 23, 59, 59), 2, 1},    // tomorrow 10:00 before midnight: green
        {At(1, 10, 0), At(1, 0, 0, 1), 2, -1},      // after midnight it is today's: none
        {At(1, 0, 0), At(0, 12, 0), 2, -1},         // exactly tomorrow 00:00: not later than it
        {At(3, 23, 59), At(0, 12, 0), 2, 1},        // the last minute before the fourth day
        {At(4, 0, 0), At(0, 12, 0), 2, -1},         // the fourth day: none
        {At(1, 10, 0), At(0, 12, 0), 6, 1},         // taken off control but not done: still green
    };
    for (const auto &c : cases) {
        // The current time is passed in, which lets one deadline be tried on both sides of
        // midnight.
        EXPECT_EQ(TaskRowColour(WithDeadline(c.deadline, c.state), c.now), c.colour)
            << c.deadline.toString().toStdString() << " at " << c.now.toString().toStdString();
    }
    EXPECT_EQ(TaskRowColour(VTaskInfo(), At(0, 12, 0)), -1); // no deadline
}

TEST(TaskCells, DaysLeftTexts)
{
    // Today counts as the first day, so a deadline tomorrow gives 2 and one nine days ahead gives
    // 10, whatever the hour. An hour already past today still reads as today on the sheet. The
    // cell is blank for today and otherwise pads the number to three characters, which makes "  2"
    // sort before " 10" even when compared as text.
    const struct
    {
        QDateTime deadline;
        const char16_t *sheet;
        const char16_t *cell;
    } cases[] = {
        {At(1, 10, 0), u"2 дн.", u"  2"},
        {At(0, 18, 0), u"сегодня", u""},
        {At(0, 8, 0), u"сегодня", u""},
        {At(-1, 18, 0), u"", u""},
        {At(9, 9, 0), u"10 дн.", u" 10"},
    };
    const QDateTime now = At(0, 12, 0);
    for (const auto &c : cases) {
        EXPECT_EQ(TaskDaysLeftText(c.deadline, now), QString::fromUtf16(c.sheet)) << c.deadline.toString().toStdString();
        EXPECT_EQ(TaskDaysLeftCell(WithDeadline(c.deadline), now), QString::fromUtf16(c.cell))
            << c.deadline.toString().toStdString();
    }
    // A null QString equals an empty one, so this accepts either for a task without a deadline.
    EXPECT_EQ(TaskDaysLeftCell(VTaskInfo(), now), QString());
}

TEST(TaskCells, PercentAsTypedOrChosen)
{
    // The leading digits count and whatever follows them is ignored, so "12abc" gives 12. Text
    // without digits gives 0, and 150 comes back as it is, not cut to 100.
    const struct
    {
        const char16_t *text;
        int32_t value;
    } cases[] = {{u"37%", 37}, {u"37 %", 37}, {u"150", 150}, {u"100 %", 100}, {u"", 0}, {u"%", 0}, {u"12abc", 12}};
    for (const auto &c : cases)
        EXPECT_EQ(ParseTaskPercent(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
    // The formatted text has a space before the sign, a form the parser accepts above. The list
    // cell for column 70 is written without it.
    EXPECT_EQ(FormatTaskPercent(37), QStringLiteral("37 %"));
}

TEST(TaskCells, TextsOfTheCells)
{
    VTaskInfo task;
    task.SetId(VTaskId(7));
    // Each line-break character turns into one space in column 61, so the \r\n pair leaves two
    // spaces and the lone \n leaves one.
    task.SetListText(QStringLiteral("строка\r\nвторая\nтретья"));
    task.SetDirective(QStringLiteral("Ознакомиться"));
    task.SetAuthorId(2);
    task.SetExecutorId(3);
    task.SetState(VTaskInfo::Accepted);
    task.SetPercentDone(40);
    task.SetWorkVolume(12);
    task.SetRemarks(QStringLiteral("Замечание"));
    // The handle 42 set here is what TaskDocumentHandle returns at the end, and the attached
    // document is also what gives column 52 its text.
    task.SetDocument(VURL().MakeDocument(42, 0));
    VDocumentRecord document;
    document.SetName(QStringLiteral("Договор"));
    // Never returns an empty text, so the blank cells 73 and 79 show that a missing person is left
    // blank and not shown under a made-up name.
    const auto name = [](int32_t id) { return QStringLiteral("user%1").arg(id); };
    const QDateTime now = At(0, 12, 0);
    const struct
    {
        int32_t column;
        QString text;
    } cases[] = {
        {61, QStringLiteral("строка  вторая третья")},
        {77, QStringLiteral("Ознакомиться")},
        {62, QStringLiteral("user2")},
        {67, QStringLiteral("user3")},
        {73, QString()}, // no reporter
        {79, QString()}, // no controller
        {69, QStringLiteral("Принято к исполнению")},
        {70, QStringLiteral("40%")},
        {66, QStringLiteral("12")},
        {60, QStringLiteral("7")},
        {100, QStringLiteral("Замечание")},
        {72, QStringLiteral("Договор")},
        {52, QStringLiteral("К задаче присоединен документ")},
        {68, QString()}, // no deadline
        {75, QString()}, // "Тип": no value of the record is shown there, the flags least of all
        {85, QStringLiteral("вх-12")},
        {6, QStringLiteral("02.03.2026")},
        {82, QStringLiteral("ООО «Ромашка»")},
        {84, QStringLiteral("исх-17")},
        {83, QStringLiteral("27.02.2026")},
        {89, QStringLiteral("Шкаф 3")},
        {245, QString()}, // the verdict comes from the server
    };
    // Nonzero, so that the empty cell expected for column 75 proves the flags are not printed
    // there.
    task.SetFlags(3);
    document.SetRegNo(QStringLiteral("вх-12"));
    // The time of day is set to show that it is dropped: column 6 holds the date alone. The same
    // goes for the correspondent's date in column 83.
    document.SetCreated(VServerTime(QDateTime(QDate(2026, 3, 2), QTime(10, 30))));
    document.SetCorrespondent(QStringLiteral("ООО «Ромашка»"));
    document.SetCorrespondentRegNo(QStringLiteral("исх-17"));
    document.SetCorrespondentDate(VServerTime(QDateTime(QDate(2026, 2, 27), QTime(9, 0))));
    document.SetStoragePlace(QStringLiteral("Шкаф 3"));
    for (const auto &c : cases)
        EXPECT_EQ(TaskCellText(c.column, task, &document, name, now), c.text) << c.column;
    // Without the document its columns are empty.
    for (const int32_t column : {85, 6, 82, 84, 83, 89})
        EXPECT_EQ(TaskCellText(column, task, nullptr, name, now), QString()) << column;
    EXPECT_EQ(TaskDocumentHandle(task), 42);
    // A task without a document yields 0, so callers can tell it from one that has a document.
    EXPECT_EQ(TaskDocumentHandle(VTaskInfo()), 0);
}
