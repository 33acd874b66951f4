/*
 * Pins the wire form of task records, task ids and task filters byte by byte. A record is filled
 * through its setters, turned into bytes with ImageOf, and compared with an image assembled field
 * by field in WireBytes, so the expected value does not come from the record code under test.
 * Reading is checked by feeding bytes back through Read or GetArray. The remaining tests cover
 * building a task from a reference, the display texts and the comparison of ids.
 */
#include "vtaskinfo.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskInfoTest, NewRecordImage)
{
    const VTaskInfo task;
    WireBytes expected;
    // A new record is not all zero: priority 3 sits at offset 550 and state 1 at 550 + 4 + 24 =
    // 578. State ends at 582, which leaves 973 - 582 = 391 zero bytes.
    expected.Zeros(550).I32(3).Zeros(24).I32(1).Zeros(973 - 582);
    ASSERT_EQ(expected.Size(), VTaskInfo::kWireSize);
    EXPECT_EQ(ImageOf(task), expected.Bytes());
    EXPECT_EQ(task.GetPriority(), VTaskInfo::Normal);
    EXPECT_EQ(task.GetState(), VTaskInfo::NotStarted);
}

TEST(TaskInfoTest, FieldsSitAtTheirOffsets)
{
    VTaskInfo task;
    task.SetId(VTaskId(42));
    task.SetListText(QStringLiteral("список"));
    task.SetDirective(QStringLiteral("Подготовить отчёт"));
    task.SetAuthorId(3);
    task.SetIssueTime(VServerTime::FromFields(2024, 1, 2, 3, 4, 5));
    task.SetStartTime(VServerTime::FromFields(2024, 1, 3, 0, 0, 0));
    task.SetPriority(VTaskInfo::VeryHigh);
    task.SetWorkVolume(8);
    task.SetExecutorId(4);
    task.SetDeadline(VServerTime::FromFields(2024, 2, 1, 18, 0, 0));
    task.SetState(VTaskInfo::InProgress);
    task.SetPercentDone(40);
    task.SetStoreTime(VServerTime::FromFields(2024, 1, 2, 3, 4, 6));
    task.SetDocument(VURL().MakeDocument(12, 0));
    task.SetReporterId(5);
    task.SetStateDate(VServerTime::FromFields(2024, 1, 20, 0, 0, 0));
    task.SetFlags(VTaskInfo::NotifyExecutor | VTaskInfo::NotifyAuthorWhenDone);
    task.SetWorkSpent(6);
    task.SetControllerId(7);
    task.SetOffControlDate(VServerTime::FromFields(2024, 3, 1, 0, 0, 0));
    task.SetRemarks(QStringLiteral("замечания"));
    task.SetSecondId(VTaskId(43));

    // The chain order is the field order on the wire, with no padding. The id takes bytes 0 to 3,
    // the two texts start at 4 and 259, the author at 514, and two 16-byte times at 518 and 534
    // lead up to the priority at 550. Resizing one field moves everything after it.
    const QByteArray expected = WireBytes()
                                    .I32(42)
                                    .Text(QStringLiteral("список"), 255)
                                    .Text(QStringLiteral("Подготовить отчёт"), 255)
                                    .I32(3)
                                    .Time(2024, 1, 2, 3, 4, 5)
                                    .Time(2024, 1, 3, 0, 0, 0)
                                    .I32(5).I32(8).I32(4)
                                    .Time(2024, 2, 1, 18, 0, 0)
                                    .I32(2).I32(40)
                                    .Time(2024, 1, 2, 3, 4, 6)
                                    .Url("D12")
                                    .I32(5)
                                    .Time(2024, 1, 20, 0, 0, 0)
                                    .I32(3).I32(6).I32(7)
                                    .Time(2024, 3, 1, 0, 0, 0)
                                    .Text(QStringLiteral("замечания"), 255)
                                    .I32(43);
    const QByteArray image = ImageOf(task);
    // Stops here on a wrong size, because the fixed offsets read below reach up to the last four
    // bytes, 969 to 972.
    ASSERT_EQ(image.size(), 973);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(Int32At(image, 550), 5);
    EXPECT_EQ(Int32At(image, 578), 2);
    EXPECT_EQ(image.mid(602, 3), QByteArray("D12"));
    EXPECT_EQ(Int32At(image, 969), 43);

    MemoryIO io;
    // An array travels as a 4-byte count followed by the records back to back, here 4 + 2 * 973 =
    // 1950 bytes.
    ASSERT_EQ(io.PutArray(QList<VTaskInfo>{task, VTaskInfo()}), 0);
    EXPECT_EQ(io.Data(), WireBytes().I32(2).Raw(image).Raw(ImageOf(VTaskInfo())).Bytes());
    QList<VTaskInfo> back;
    ASSERT_EQ(io.GetArray(back), 0);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], task);
    EXPECT_EQ(back[1], VTaskInfo());
}

TEST(TaskInfoTest, TextsLeaveRoomForTheTerminator)
{
    VTaskInfo task;
    task.SetDirective(QString(300, QLatin1Char('x')));
    // Of 300 characters 254 stay, since the last byte of the 255-byte field is kept for the
    // terminator.
    EXPECT_EQ(task.GetDirective().size(), 254);
    // A peer's full field is read within the field.
    QByteArray image = ImageOf(VTaskInfo());
    // Fills the directive field, bytes 259 to 513, to its last byte. The author id starts right
    // behind it at 514, so its staying 0 shows that the neighbour is intact.
    image.replace(259, 255, QByteArray(255, 'y'));
    VByteBuffer buffer = BufferOf(image);
    ASSERT_TRUE(task.Read(buffer));
    EXPECT_EQ(task.GetDirective(), QString(254, QLatin1Char('y')));
    EXPECT_EQ(task.GetAuthorId(), 0);
}

TEST(TaskInfoTest, BuiltFromAReference)
{
    const VTaskInfo fromTask(VURL("T42"));
    EXPECT_EQ(fromTask.GetId(), VTaskId(42));
    EXPECT_EQ(fromTask.GetPriority(), 3);
    EXPECT_EQ(fromTask.GetState(), 1);
    // A reference without a task part leaves the id at 0 instead of failing.
    EXPECT_EQ(VTaskInfo(VURL("D7")).GetId(), VTaskId(0));
    EXPECT_EQ(VURL().MakeTask(fromTask), VURL("T42"));
}

TEST(TaskInfoTest, StateAndPriorityTexts)
{
    const QString states[] = {QString(), QStringLiteral("Не начато"), QStringLiteral("Выполняется"),
                              QStringLiteral("Выполнено"), QStringLiteral("Отказ"),
                              QStringLiteral("Принято к исполнению"), QStringLiteral("Снято с контроля"), QString()};
    // Runs one step past both ends of the known states 1 to 6: 0 and 7 must give an empty text.
    for (int state = 0; state <= 7; ++state)
        EXPECT_EQ(VTaskInfo::StateText(state), states[state]) << state;
    const QString priorities[] = {QString(), QStringLiteral("Очень низкий"), QStringLiteral("Низкий"),
                                  QStringLiteral("Обычный"), QStringLiteral("Высокий"),
                                  QStringLiteral("Очень высокий"), QString()};
    for (int priority = 0; priority <= 6; ++priority)
        EXPECT_EQ(VTaskInfo::PriorityText(priority), priorities[priority]) << priority;
    VTaskInfo task;
    task.SetPercentDone(75);
    EXPECT_EQ(task.PercentDoneText(), QStringLiteral("75%"));
}

TEST(TaskIdTest, ValueSemantics)
{
    EXPECT_FALSE(VTaskId().IsSet());
    // Negative ids count as set, so IsSet must not be narrowed to a test for positive values.
    EXPECT_TRUE(VTaskId(-1).IsSet());
    EXPECT_LT(VTaskId(1), VTaskId(2));
    EXPECT_GT(VTaskId(3), VTaskId(2));
    QString text = QStringLiteral("T");
    VTaskId(42).AppendTo(text);
    EXPECT_EQ(text, QStringLiteral("T42"));
    EXPECT_EQ(ImageOf(VTaskId(0x01020304)), WireBytes().I32(0x01020304).Bytes());
}

TEST(TaskFilterTest, ClearedFilterIsAllZero)
{
    VTaskFilter filter;
    // Dirties the whole buffer first, so that the zeros checked below can only come from Clear.
    filter.Bytes().fill('\x5a');
    filter.Clear();
    EXPECT_EQ(ImageOf(filter), QByteArray(1017, '\0'));
    EXPECT_EQ(filter.GetFirstId(), VTaskId(0));
    EXPECT_EQ(filter.GetSecondId(), VTaskId(0));

    filter.SetFirstId(VTaskId(7));
    filter.SetSecondId(VTaskId(8));
    filter.SetInt32(1014, 99); // would run past the end: ignored
    const QByteArray image = ImageOf(filter);
    EXPECT_EQ(Int32At(image, 0), 7);
    EXPECT_EQ(Int32At(image, 1009), 8);
    // The ids 7 and 8 contribute one non-zero byte each. Any part of the 99 written near the end
    // would lower this count.
    EXPECT_EQ(image.count('\0'), 1017 - 2);
    EXPECT_EQ(filter.GetInt32(1014), 0);
}

} // namespace
