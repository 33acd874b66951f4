/*
 * Checks the fixed binary layouts of the records about users, connections, log entries and server
 * information, along with the texts derived from them. As a rule a record is filled through
 * setters and its image is compared with one built independently, where the order of the calls is
 * the order on the wire. Several are then read back and compared with the original. VUserListEntry
 * is derived from a VUserInfo, while VServerInfoRecord takes its times from the clock when it is
 * built. The test of the latter changes the process time zone and has to restore it itself.
 */
#include "vuserrecords.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

TEST(UserInfoTest, NewRecordHasItsHandlesAtMinusOne)
{
    WireBytes expected;
    // The three handles take bytes 520 to 531 and start at -1; everything else in a new record is
    // zero.
    expected.Zeros(520).I32(-1).I32(-1).I32(-1).Zeros(2092 - 532);
    EXPECT_EQ(ImageOf(VUserInfo()), expected.Bytes());
    EXPECT_FALSE(VUserInfo().IsGroup());
}

TEST(UserInfoTest, FieldsSitAtTheirOffsets)
{
    VUserInfo user;
    user.SetId(26);
    user.SetName(QStringLiteral("ivanov"));
    user.SetTextAt259(QStringLiteral("t"));
    user.SetValueAt516(1);
    user.SetHandles({2, 3, 4});
    user.SetGroupFlag(1);
    user.SetValuesAt536({5, 6, 7});
    user.SetListValues({8, 9});
    user.SetFullName(QStringLiteral("Иванов Иван"));
    user.SetDescription(QStringLiteral("бухгалтер"));
    user.SetEmail(QStringLiteral("ivanov@example.org"));
    user.SetMailAddress(QStringLiteral("ivanov"));
    user.SetIcq(123456);
    user.SetPager(QStringLiteral("555"));
    user.SetPagingCompany(QStringLiteral("Связь"));
    // The fields follow each other without padding. The id and the texts of 255 and 257 bytes end
    // at 4 + 255 + 257 = 516, where the first of ten 32-bit values begins; 516 + 10 * 4 = 556 is
    // the start of the full name.
    const QByteArray expected = WireBytes()
                                    .I32(26).Text(QStringLiteral("ivanov"), 255).Text(QStringLiteral("t"), 257)
                                    .I32(1).I32(2).I32(3).I32(4).I32(1).I32(5).I32(6).I32(7).I32(8).I32(9)
                                    .Text(QStringLiteral("Иванов Иван"), 255)
                                    .Text(QStringLiteral("бухгалтер"), 255)
                                    .Text(QStringLiteral("ivanov@example.org"), 255)
                                    .Text(QStringLiteral("ivanov"), 255)
                                    .I32(123456)
                                    .Text(QStringLiteral("555"), 255)
                                    .Text(QStringLiteral("Связь"), 257);
    const QByteArray image = ImageOf(user);
    ASSERT_EQ(image.size(), 2092);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(Int32At(image, 532), 1);
    // Four texts of 255 bytes follow offset 556, so this number sits at 556 + 4 * 255 = 1576.
    EXPECT_EQ(Int32At(image, 1576), 123456);
    VByteBuffer buffer = BufferOf(image);
    VUserInfo back;
    ASSERT_TRUE(back.Read(buffer));
    EXPECT_EQ(back, user);
}

TEST(UserInfoTest, AFullTextFieldHasNoTerminator)
{
    // The properties dialog puts up to 255 characters into a 255-byte field.
    VUserInfo user;
    // 255 characters fill the field only because the wire encoding uses one byte for each; this
    // letter becomes 0xC6.
    const QString full(255, QChar(u'Ж'));
    user.SetFullName(full);
    user.SetDescription(QStringLiteral("next"));
    const QByteArray image = ImageOf(user);
    EXPECT_EQ(image.mid(556, 255), QByteArray(255, '\xc6'));
    // The description starts at 556 + 255 = 811, directly behind the full name, so a terminator
    // written after the name would overwrite its first letter.
    EXPECT_EQ(image.mid(811, 5), QByteArray("next\0", 5));
    VByteBuffer buffer = BufferOf(image);
    VUserInfo back;
    ASSERT_TRUE(back.Read(buffer));
    // With no zero between the two fields, the reader must stop at the field length or the name
    // would run on into "next".
    EXPECT_EQ(back.GetFullName(), full);
    EXPECT_EQ(back.GetDescription(), QStringLiteral("next"));
}

TEST(UserListEntryTest, BuiltFromAUser)
{
    VUserInfo user;
    user.SetId(26);
    user.SetName(QStringLiteral("ivanov"));
    user.SetGroupFlag(1);
    user.SetListValues({8, 9});
    // The login name stands in when the full name is empty or exactly one space. Two spaces count
    // as a name and are shown as they are, so trimming the text first would change the result.
    const struct
    {
        QString fullName;
        QString shown;
    } cases[] = {
        {QString(), QStringLiteral("ivanov")},
        {QStringLiteral(" "), QStringLiteral("ivanov")},
        {QStringLiteral("  "), QStringLiteral("  ")},
        {QStringLiteral("Иванов И."), QStringLiteral("Иванов И.")},
    };
    for (const auto &c : cases) {
        user.SetFullName(c.fullName);
        const VUserListEntry entry = VUserListEntry::FromUserInfo(user);
        EXPECT_EQ(entry.GetDisplayName(), c.shown) << c.fullName.toStdString();
        EXPECT_EQ(entry.GetId(), 26);
        EXPECT_TRUE(entry.IsGroup());
        // The entry takes 4 + 256 + 3 * 4 = 272 bytes, with the group flag at 260 and the two list
        // values at 264 and 268.
        EXPECT_EQ(ImageOf(entry), WireBytes().I32(26).Text(c.shown, 256).I32(1).I32(8).I32(9).Bytes());
    }
    user.SetFullName(QString(255, QLatin1Char('z')));
    // The user record holds 255 characters without a terminator, but the list entry keeps at most
    // 254, so the longest name loses its last character here.
    EXPECT_EQ(VUserListEntry::FromUserInfo(user).GetDisplayName().size(), 254);
}

TEST(ConnectedUserTest, LayoutAndTexts)
{
    VConnectedUser user;
    user.SetUserId(1);
    user.SetUserName(QStringLiteral("petrov"));
    user.SetState(3);
    user.SetActivity(6);
    user.SetConnectionType(VConnectedUser::TcpIp);
    user.SetComputer(QStringLiteral("Бухгалтерия-2"));
    user.SetConnectionTime(VSystemTime::FromDateTime(QDateTime(QDate(2024, 5, 17), QTime(8, 5, 3), QTimeZone::utc())));
    user.SetThreadId(100);
    user.SetValueAt546(2);
    user.SetClientVersion(206);
    user.SetValueAt554(3);
    user.SetMessageCount(4);
    user.SetCount(5);
    // The connection time is a system time of eight 16-bit values, not a VServerTime; it takes
    // bytes 526 to 541 and pushes the thread id to 542. The whole record has 566 bytes.
    const QByteArray expected = WireBytes()
                                    .I32(1).Text(QStringLiteral("petrov"), 255).I32(3).I32(6).I32(1)
                                    .Text(QStringLiteral("Бухгалтерия-2"), 255)
                                    .U16(2024).U16(5).U16(5).U16(17).U16(8).U16(5).U16(3).U16(0)
                                    .I32(100).I32(2).I32(206).I32(3).I32(4).I32(5);
    EXPECT_EQ(ImageOf(user), expected);
    // Day, month and time are padded to two digits, and the time is shown as stored, with no zone
    // conversion.
    EXPECT_EQ(user.ConnectionTimeText(), QStringLiteral("17.05.2024 08:05:03"));

    EXPECT_EQ(VConnectedUser::StateText(2), QStringLiteral("Поток 'завис'"));
    // Values outside the known range give a fixed text instead of an empty one, and the wording
    // differs between states, activities and connection types.
    EXPECT_EQ(VConnectedUser::StateText(9), QStringLiteral("Неизвестное состояние ..."));
    EXPECT_EQ(VConnectedUser::ActivityText(0), QStringLiteral("Неизвестное состояние"));
    EXPECT_EQ(VConnectedUser::ActivityText(10), QStringLiteral("Нет"));
    EXPECT_EQ(VConnectedUser::ConnectionTypeText(0), QStringLiteral("Named pipes"));
    EXPECT_EQ(VConnectedUser::ConnectionTypeText(1), QStringLiteral("TCP/IP"));
    EXPECT_EQ(VConnectedUser::ConnectionTypeText(2), QStringLiteral("Неизвестный тип соединения"));
}

TEST(LogRecordTest, LayoutAndObjectText)
{
    // The size is the sum of the fields: 4 + 16 + 4 + 64 + 255 + 4 = 347.
    EXPECT_EQ(ImageOf(VLogRecord()), QByteArray(347, '\0'));
    VLogRecord record;
    record.SetEventId(1);
    record.SetTime(VServerTime::FromFields(2024, 5, 17, 9, 0, 0));
    record.SetUserId(26);
    record.SetObject(VURL("P5-D7"));
    record.SetText(QStringLiteral("Документ удалён"));
    record.SetOperation(2);
    EXPECT_EQ(ImageOf(record), WireBytes().I32(1).Time(2024, 5, 17, 9, 0, 0).I32(26).Url("P5-D7")
                                   .Text(QStringLiteral("Документ удалён"), 255).I32(2).Bytes());

    const QString name = QStringLiteral("X");
    // The reference also names a parent folder, but the document decides the label. A parent by
    // itself must not turn this into a folder.
    EXPECT_EQ(VLogRecord::ObjectText(VURL("P5-D7"), name), QStringLiteral("Документ: X"));
    EXPECT_EQ(VLogRecord::ObjectText(VURL("P5-F7"), name), QStringLiteral("Папка: X"));
    EXPECT_EQ(VLogRecord::ObjectText(VURL("U26"), name), QStringLiteral("Пользователь: X"));
    // An empty reference adds no label, so the name comes back unchanged.
    EXPECT_EQ(VLogRecord::ObjectText(VURL(), name), name);
}

TEST(ServerInfoRecordTest, NewRecordHoldsThisComputersTimes)
{
    const QTimeZone zone(4 * 3600);
    // Must come before the record is built, because its client time is taken in the process zone.
    // There is no fixture here, so the system zone is put back by hand below, ahead of the first
    // check that could end the test early.
    VServerTime::SetTimeZone(zone);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const VServerInfoRecord record;
    const QDateTime after = QDateTime::currentDateTimeUtc();
    VServerTime::SetTimeZone(QTimeZone::systemTimeZone());

    // The stored fields carry no zone. The server time has to be read as UTC and the client time
    // as UTC+4; mixing them up would put the moment four hours outside the bracket of the two
    // clock readings.
    const QDateTime server(record.GetServerTime().GetDate(), record.GetServerTime().GetTime(), QTimeZone::utc());
    // Allows the stored time to lie one millisecond before the first reading.
    EXPECT_GE(server, before.addMSecs(-1));
    EXPECT_LE(server, after);
    const QDateTime client(record.GetClientTime().GetDate(), record.GetClientTime().GetTime(), zone);
    EXPECT_GE(client, before.addMSecs(-1));
    EXPECT_LE(client, after);

    const QByteArray image = ImageOf(record);
    ASSERT_EQ(image.size(), 296);
    EXPECT_EQ(image.left(255), QByteArray(255, '\0'));
    EXPECT_EQ(image.mid(255, 16), ImageOf(record.GetServerTime()));
    // A single byte stands between the server time, which ends at 255 + 16 = 271, and the two
    // numbers at 272 and 276.
    EXPECT_EQ(image.at(271), '\0');
    EXPECT_EQ(Int32At(image, 272), -1);
    EXPECT_EQ(Int32At(image, 276), -1);
    EXPECT_EQ(image.mid(280, 16), ImageOf(record.GetClientTime()));
    VByteBuffer buffer = BufferOf(image);
    VServerInfoRecord back;
    ASSERT_TRUE(back.Read(buffer));
    EXPECT_EQ(back, record);
}

} // namespace
