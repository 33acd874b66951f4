// Requests of users, rights and administration, byte by byte, against a
// scripted peer.

#include "memoryio.h"
#include "testenv.h"
#include "vserversession.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs one operation against a scripted reply; returns what it sent.
QByteArray Exchange(const QByteArray &reply, const std::function<bool(VServerSession &, VRequestStatus &)> &operation,
                    bool expectSuccess = true, qsizetype *unread = nullptr)
{
    // A new stream and session for each exchange, so no flags, busy count or leftover bytes pass
    // from one operation to the next.
    MemoryIO io(reply);
    VServerSession session(&io);
    VRequestStatus status;
    EXPECT_EQ(operation(session, status), expectSuccess) << status.GetText().toStdString();
    // A caller that passes a pointer receives the number of unread bytes and judges it itself;
    // otherwise a leftover fails the check below.
    if (unread)
        *unread = reply.size() - io.ReadPosition();
    else
        EXPECT_EQ(io.ReadPosition(), reply.size()); // the whole reply, nothing more
    // The stream appends what is written behind the reply, so the request starts where the reply
    // ends.
    return io.Data().mid(reply.size());
}

TEST(SessionRequestsTest, EachRequestWritesItsValuesInTableOrder)
{
    const VURL folder("F7");
    const VURL document("D12-V3");
    // Targets for the values the operations return, shared by the lambdas through capture by
    // reference. The table compares the bytes sent and the length read, so what ends up in them
    // does not matter.
    int32_t id = 0;
    QString text;
    struct Case
    {
        const char *what;
        // Holds more than the status word where the operation returns something: 305 is answered
        // with 1 and 41. A method that forgot to read the 41 would leave four bytes and fail in
        // Exchange.
        QByteArray reply;
        // The lambdas take their parameters as auto; this type fixes them to the session and the
        // status.
        std::function<bool(VServerSession &, VRequestStatus &)> operation;
        QByteArray sent;
    };
    // The values go out in the order of the call, which differs between related requests: 307
    // takes 26, 2, 41, while 308 takes 41, 26. Swapped arguments of the same type would still
    // compile, so the bytes are the only check.
    const Case cases[] = {
        {"300", WireBytes().I32(1).Str(QStringLiteral("ivanov")),
         [&](auto &s, auto &st) { return s.GetUserName(26, text, st); }, WireBytes().I32(300).I32(26)},
        {"304", WireBytes().I32(1), [&](auto &s, auto &st) { return s.RenameUserOrGroup(9, QStringLiteral("Отдел"), st); },
         WireBytes().I32(304).I32(9).Str(QStringLiteral("Отдел"))},
        {"305", WireBytes().I32(1).I32(41),
         [&](auto &s, auto &st) { return s.CreateUserOrGroup(1, QStringLiteral("Группа"), 2, id, st); },
         WireBytes().I32(305).I32(1).Str(QStringLiteral("Группа")).I32(2)},
        {"306", WireBytes().I32(1), [&](auto &s, auto &st) { return s.MoveGroupMember(26, 2, 41, st); },
         WireBytes().I32(306).I32(26).I32(2).I32(41)},
        {"307", WireBytes().I32(1), [&](auto &s, auto &st) { return s.AddGroupMember(26, 2, 41, st); },
         WireBytes().I32(307).I32(26).I32(2).I32(41)},
        {"308", WireBytes().I32(1), [&](auto &s, auto &st) { return s.RemoveGroupMember(41, 26, st); },
         WireBytes().I32(308).I32(41).I32(26)},
        {"309", WireBytes().I32(1), [&](auto &s, auto &st) { return s.DeleteUserOrGroup(41, st); },
         WireBytes().I32(309).I32(41)},
        {"310", WireBytes().I32(1),
         [&](auto &s, auto &st) { return s.ChangePassword(26, QStringLiteral("старый"), QStringLiteral("новый"), st); },
         WireBytes().I32(310).I32(26).Str(QStringLiteral("старый")).Str(QStringLiteral("новый"))},
        {"312", WireBytes().I32(1).I32(26), [&](auto &s, auto &st) { return s.FindUserByName(QStringLiteral("ivanov"), id, st); },
         WireBytes().I32(312).Str(QStringLiteral("ivanov"))},
        {"602", WireBytes().I32(1), [&](auto &s, auto &st) { return s.DeleteSecurityClass(4, st); }, WireBytes().I32(602).I32(4)},
        {"603", WireBytes().I32(1).I32(5), [&](auto &s, auto &st) { return s.DuplicateSecurityClass(4, id, st); },
         WireBytes().I32(603).I32(4)},
        {"604", WireBytes().I32(1), [&](auto &s, auto &st) { return s.RenameSecurityClass(4, QStringLiteral("Набор"), st); },
         WireBytes().I32(604).I32(4).Str(QStringLiteral("Набор"))},
        {"606", WireBytes().I32(1).I32(6), [&](auto &s, auto &st) { return s.CreateSecurityClass(QStringLiteral("Новый"), id, st); },
         WireBytes().I32(606).Str(QStringLiteral("Новый"))},
        {"616", WireBytes().I32(1), [&](auto &s, auto &st) { return s.SetChildObjectRights(folder, st); },
         WireBytes().I32(616).Url("F7")},
        {"617", WireBytes().I32(1), [&](auto &s, auto &st) { return s.ResetChildObjectRights(7, st); },
         WireBytes().I32(617).I32(7)},
        {"618", WireBytes().I32(1), [&](auto &s, auto &st) { return s.SetObjectSecurityClass(document, 4, st); },
         WireBytes().I32(618).Url("D12-V3").I32(4)},
        {"619", WireBytes().I32(1).I32(4), [&](auto &s, auto &st) { return s.GetObjectSecurityClass(folder, id, st); },
         WireBytes().I32(619).Url("F7")},
        {"703", WireBytes().I32(1), [&](auto &s, auto &st) { return s.DisconnectUser(3, 0, st); },
         WireBytes().I32(703).I32(3).I32(0)},
        {"705", WireBytes().I32(1), [&](auto &s, auto &st) { return s.WriteLog(QStringLiteral("запись"), st); },
         WireBytes().I32(705).Str(QStringLiteral("запись"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Exchange also checks the result and that the reply was read to its end, so each row
        // covers both directions.
        EXPECT_EQ(Exchange(c.reply, c.operation), c.sent);
    }
}

TEST(SessionRequestsTest, ClassRightTravelsByIndexWithItsSetAlone)
{
    // Two sets are filled so that a request can be seen to carry the chosen one and leave the
    // other out.
    VAccessRights rights;
    rights.SetClassId(99); // the class id of the call wins over the record's
    rights.GetRightArray(VAccessRights::RONCS)->append({VRightEntry(26, 1), VRightEntry(2, -1)});
    rights.GetRightArray(VAccessRights::RONVLog)->append(VRightEntry(5, 1));
    struct Case
    {
        int32_t bit;
        QByteArray sent;
    };
    // After 605 come the class, the index of the right, the number of entries and the entries as
    // pairs. For RONCS that is 4, 5, 2, then 26, 1 and 2, -1. An empty set is still sent, as a
    // count of 0. The class is the 4 of the call, not the 99 in the record.
    const Case cases[] = {
        {VAccessRights::RONCS, WireBytes().I32(605).I32(4).I32(5).I32(2).I32(26).I32(1).I32(2).I32(-1)},
        {VAccessRights::RONV, WireBytes().I32(605).I32(4).I32(3).I32(0)},
        {VAccessRights::RONVLog, WireBytes().I32(605).I32(4).I32(8).I32(1).I32(5).I32(1)},
        {VAccessRights::RONCN, WireBytes().I32(605).I32(4).I32(0).I32(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bit);
        EXPECT_EQ(Exchange(WireBytes().I32(1),
                           [&](auto &s, auto &st) { return s.SetSecurityClassRight(4, c.bit, rights, st); }),
                  c.sent);
    }
    // Not one of the nine bits: nothing at all goes out.
    for (const int32_t bit : {0, 3, 512, -1}) {
        SCOPED_TRACE(bit);
        // No reply is scripted, because the refusal has to come before the session writes or
        // reads. The busy count shows that no request was left open.
        MemoryIO io;
        VServerSession session(&io);
        VRequestStatus status;
        EXPECT_FALSE(session.SetSecurityClassRight(4, bit, rights, status));
        EXPECT_EQ(status.Code(), -1);
        EXPECT_TRUE(io.Data().isEmpty());
        EXPECT_EQ(session.BusyCount(), 0);
    }
}

TEST(SessionRequestsTest, UsersAndGroupsReplyIsTwoRawArrays)
{
    // The user and the group differ in the group flag as well as in id and name, so a mix-up of
    // the two records would show in the comparison.
    VUserListEntry user;
    user.SetId(26);
    user.SetDisplayName(QStringLiteral("Иванов И. И."));
    VUserListEntry group;
    group.SetId(2);
    group.SetDisplayName(QStringLiteral("Пользователи"));
    group.SetGroupFlag(1);
    struct Case
    {
        const char *what;
        QList<VIdPair> pairs;
    };
    const Case cases[] = {{"no memberships", {}}, {"two memberships", {VIdPair(2, 26), VIdPair(1, 5)}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WireBytes reply;
        // A status word, the count and images of the entries, then a second count and its pairs.
        // The second count is there even when it is 0, so the reader must take it in both cases.
        reply.I32(1).I32(2).Raw(ImageOf(user)).Raw(ImageOf(group)).I32(static_cast<int32_t>(c.pairs.size()));
        for (const VIdPair &pair : c.pairs)
            reply.I32(pair.GetFirst()).I32(pair.GetSecond());
        QList<VUserListEntry> entries;
        // Holds a pair beforehand: in the case without memberships the old pair must disappear,
        // not stay behind.
        QList<VIdPair> memberships{VIdPair(7, 7)};
        EXPECT_EQ(Exchange(reply, [&](auto &s, auto &st) { return s.GetUsersAndGroups(entries, memberships, st); }),
                  WireBytes().I32(311).Bytes());
        EXPECT_EQ(entries, (QList<VUserListEntry>{user, group}));
        EXPECT_EQ(memberships, c.pairs);
    }
    // The images go over the wire as they are, so a change of the record's size would put the
    // reader out of step from the second entry on.
    ASSERT_EQ(ImageOf(user).size(), 272);

    // A failure reads nothing after the code and text.
    QList<VUserListEntry> entries;
    QList<VIdPair> memberships;
    // The reply ends after the text. Exchange checks that it was read exactly to there, so no
    // array counts may be looked for after a refusal.
    Exchange(WireBytes().I32(4).I32(405).Str(QStringLiteral("нет прав")),
             [&](auto &s, auto &st) { return s.GetUsersAndGroups(entries, memberships, st); }, false);
}

TEST(SessionRequestsTest, UserCardsAndMembersAreRawRecords)
{
    VUserInfo card;
    card.SetId(26);
    card.SetName(QStringLiteral("ivanov"));
    card.SetFullName(QStringLiteral("Иванов Иван"));
    // Values other than zero, so that the comparison after the round trip covers this part of the
    // record too.
    card.SetValuesAt536({1, 2, 3});
    VUserInfo read;
    // The card follows the status directly, without a count, because the reply holds exactly one.
    EXPECT_EQ(Exchange(WireBytes().I32(1).Raw(ImageOf(card)), [&](auto &s, auto &st) { return s.GetUser(26, read, st); }),
              WireBytes().I32(301).I32(26).Bytes());
    EXPECT_EQ(read, card);
    // The same image travels the other way. The id goes out twice, once as the argument and once
    // inside the record.
    EXPECT_EQ(Exchange(WireBytes().I32(1), [&](auto &s, auto &st) { return s.SetUser(26, card, st); }),
              WireBytes().I32(303).I32(26).Raw(ImageOf(card)).Bytes());

    VUserListEntry member;
    member.SetId(26);
    QList<VUserListEntry> members;
    // Members come as a count and that many images, the same form as the entries of the users and
    // groups reply.
    EXPECT_EQ(Exchange(WireBytes().I32(1).I32(1).Raw(ImageOf(member)),
                       [&](auto &s, auto &st) { return s.GetGroupMembers(2, members, st); }),
              WireBytes().I32(302).I32(2).Bytes());
    EXPECT_EQ(members, QList<VUserListEntry>{member});
}

TEST(SessionRequestsTest, RightsRecordsOfClassesAndObjects)
{
    VAccessRights rights;
    rights.SetClassId(4);
    rights.SetClassName(QStringLiteral("Набор"));
    // A single entry in one set, so that its place among the empty ones can be seen in the encoded
    // bytes.
    rights.GetRightArray(VAccessRights::ROND)->append(VRightEntry(26, -1));
    // The record is encoded by its own Put and compared with bytes written by hand before it
    // serves as a script. An empty set is a lone 0; the filled one is 1, 26, -1. With the id and
    // the name of five letters this makes 57 bytes.
    MemoryIO encoded;
    rights.Put(encoded);
    // id, name, then the nine sets in slot order: RONCN, RONCS, ROND, ...
    EXPECT_EQ(encoded.Data(), WireBytes()
                                  .I32(4)
                                  .Str(QStringLiteral("Набор"))
                                  .I32(0)
                                  .I32(0)
                                  .I32(1)
                                  .I32(26)
                                  .I32(-1)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .Bytes());

    VAccessRights read;
    EXPECT_EQ(Exchange(WireBytes().I32(1).Raw(encoded.Data()), [&](auto &s, auto &st) { return s.GetAccessRights(4, read, st); }),
              WireBytes().I32(600).I32(4).Bytes());
    // Compares the whole record, so the id, the name and the sets must all survive the reading.
    EXPECT_EQ(read, rights);
    // The object's address comes first and the record follows without a length: the counts inside
    // it tell the reader where it ends.
    EXPECT_EQ(Exchange(WireBytes().I32(1), [&](auto &s, auto &st) { return s.SetObjectAccessRights(VURL("F7"), rights, st); }),
              WireBytes().I32(611).Url("F7").Raw(encoded.Data()).Bytes());

    VNameList classes;
    // Here the name is a fixed field of 256 bytes after the id, unlike the name in the rights
    // record, which has its length in front.
    EXPECT_EQ(Exchange(WireBytes().I32(1).I32(1).I32(4).Text(QStringLiteral("Набор"), 256),
                       [&](auto &s, auto &st) { return s.GetSecurityClasses(classes, st); }),
              WireBytes().I32(601).Bytes());
    // Stops the test if the list is empty, since the next line takes the first entry.
    ASSERT_EQ(classes.GetCount(), 1);
    EXPECT_EQ(classes.Entries()[0].GetName(), QStringLiteral("Набор"));
}

TEST(SessionRequestsTest, FolderRightsRowsAsBlocksAndFieldByField)
{
    // Nearly every field gets a value of its own, so that two fields swapped on the wire would
    // show up in the comparisons below.
    VFolderRightsRow row;
    row.SetHFolder(12);
    row.SetHDoc(7);
    row.SetSubjectId(26);
    row.SetKind(VFolderRightsRow::kKindDocument);
    row.SetPath(QStringLiteral("Архив\\Папка\\Письмо"));
    row.SetOwnRights(1);
    row.SetValueAt276(2);
    row.SetValueAt280(3);
    row.SetHClass(4);
    row.SetValueAt288(5);
    row.SetMark(0, 1);
    // A negative mark, because its byte must go out as FF in the field by field form.
    row.SetMark(3, -1);
    row.SetMark(8, 1);
    row.SetHandleAt301(7);
    VFolderRightsList rows;
    rows.Append(row);

    VFolderRightsList read;
    // The reply is a count and raw images, so the rows are read as blocks with their layout in
    // memory.
    EXPECT_EQ(Exchange(WireBytes().I32(1).I32(1).Raw(ImageOf(row)),
                       [&](auto &s, auto &st) { return s.GetFolderRightsInfo(7, 26, 0, read, st); }),
              WireBytes().I32(613).I32(7).I32(26).I32(0).Bytes());
    EXPECT_EQ(read, rows);
    // Sends the rows back in the same form: the two ids of the call, the count 1 and the image.
    EXPECT_EQ(Exchange(WireBytes().I32(1), [&](auto &s, auto &st) { return s.SetUserObjectRights(7, 26, rows, st); }),
              WireBytes().I32(615).I32(7).I32(26).I32(1).Raw(ImageOf(row)).Bytes());

    // The single row: each field on its own, the path as a string, the
    // marks as 9 raw bytes, no padding.
    const QByteArray marks("\x01\x00\x00\xff\x00\x00\x00\x00\x01", 9);
    // The 26 appears twice: first as the argument, then as the subject of the row after 12 and 7.
    // The kind follows as 1, then the path. Rights and the values 2 to 5 come before the marks,
    // the handle 7 after them, and the last 1 and 2 are the closing arguments of the call.
    EXPECT_EQ(Exchange(WireBytes().I32(1), [&](auto &s, auto &st) { return s.SetObjectRightsEx(26, row, 1, 2, st); }),
              WireBytes()
                  .I32(614)
                  .I32(26)
                  .I32(12)
                  .I32(7)
                  .I32(26)
                  .I32(1)
                  .Str(QStringLiteral("Архив\\Папка\\Письмо"))
                  .I32(1)
                  .I32(2)
                  .I32(3)
                  .I32(4)
                  .I32(5)
                  .Raw(marks)
                  .I32(7)
                  .I32(1)
                  .I32(2)
                  .Bytes());
}

TEST(SessionRequestsTest, AdministrationRepliesAreRawArrays)
{
    QList<VIdPair> taken;
    // Count 2, then the pairs without anything between them: 12, 3 and 14, 1.
    EXPECT_EQ(Exchange(WireBytes().I32(1).I32(2).I32(12).I32(3).I32(14).I32(1),
                       [&](auto &s, auto &st) { return s.GetTakenDocuments(26, taken, st); }),
              WireBytes().I32(700).I32(26).Bytes());
    EXPECT_EQ(taken, (QList<VIdPair>{VIdPair(12, 3), VIdPair(14, 1)}));

    VConnectedUser connected;
    connected.SetUserId(3);
    connected.SetUserName(QStringLiteral("ivanov"));
    connected.SetState(3);
    connected.SetConnectionType(VConnectedUser::TcpIp);
    QList<VConnectedUser> users;
    EXPECT_EQ(Exchange(WireBytes().I32(1).I32(1).Raw(ImageOf(connected)),
                       [&](auto &s, auto &st) { return s.GetConnectedUsers(users, st); }),
              WireBytes().I32(702).Bytes());
    // 566 is not a multiple of 4, so the image carries no padding at its end. A compiler's default
    // alignment would change the size and break the array on the wire.
    ASSERT_EQ(ImageOf(connected).size(), 566);
    EXPECT_EQ(users, QList<VConnectedUser>{connected});

    VLogRecord event;
    event.SetUserId(26);
    event.SetObject(VURL("D12"));
    event.SetText(QStringLiteral("Создан документ"));
    QList<VLogRecord> records;
    EXPECT_EQ(Exchange(WireBytes().I32(1).I32(1).Raw(ImageOf(event)),
                       [&](auto &s, auto &st) {
                           // The two addresses travel as text, the user built from its id going
                           // out as U26. The three numbers follow in the order of the call.
                           return s.GetLog(VURL("F7"), VURL().MakeUser(26), 30, 1, 2, records, st);
                       }),
              WireBytes().I32(704).Url("F7").Url("U26").I32(30).I32(1).I32(2).Bytes());
    // An odd size, which again holds only while the record is packed.
    ASSERT_EQ(ImageOf(event).size(), 347);
    EXPECT_EQ(records, QList<VLogRecord>{event});
}

TEST(SessionRequestsTest, UserNamesAreReadThroughTheCache)
{
    // Two answers for three lookups. If the second lookup of 26 went to the server, it would take
    // the refusal meant for 27.
    MemoryIO io(WireBytes().I32(1).Str(QStringLiteral("ivanov")).I32(4).I32(201).Str(QStringLiteral("нет")));
    VServerSession session(&io);
    session.SetCacheFolder(TestEnv::MakeDir(QStringLiteral("offline")) + QLatin1Char('/'));
    VRequestStatus status;
    QString name;
    // The first round asks the server, the second must find the name without sending anything.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(session.GetUserNameCached(26, name, status));
        EXPECT_EQ(name, QStringLiteral("ivanov"));
    }
    // One request for both lookups; a missing user is "???".
    ASSERT_TRUE(session.GetUserNameCached(27, name, status));
    EXPECT_EQ(name, QStringLiteral("???"));
    // Replies and requests share the buffer. The 16 bytes past the read position are the two
    // requests, so both answers were read in full.
    EXPECT_EQ(io.ReadPosition(), io.Data().size() - 16);
    // Two requests of two integers each, 16 bytes in all: one for 26 and one for 27.
    EXPECT_EQ(io.Data().right(16), WireBytes().I32(300).I32(26).I32(300).I32(27).Bytes());
}

} // namespace
