/*
 * Checks the process-wide caches of users, groups and group members, along with the error boxes
 * and the admin log. Records go in first, a walk over holder and member pairs builds the member
 * lists from them, and the lists are read back as ids. The fixture empties the caches before and
 * after each test, so no rows pass from one test to the next. No server session is made here, so a
 * record that was not put in cannot be fetched.
 */
#include "recordinganswerer.h"
#include "testenv.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vidpair.h"
#include "vuserrecords.h"
#include "vusergroupcache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

VUserListEntry Row(int32_t id, const QString &name, bool group)
{
    VUserListEntry row;
    row.SetId(id);
    row.SetDisplayName(name);
    row.SetGroupFlag(group ? 1 : 0);
    return row;
}

// Tells a missing list from an empty one: a group without a cached list gives {-999}, a cached
// list without members gives {}. The ids keep the cached order, so comparing the result checks the
// order too.
QList<int32_t> MemberIds(int32_t group)
{
    QList<VUserListEntry> members;
    if (!GetGroupMembersCached(group, members, true))
        return {-999};
    QList<int32_t> ids;
    for (const VUserListEntry &row : members)
        ids.append(row.GetId());
    return ids;
}

class UserGroupCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearUserGroupCaches(); }
    void TearDown() override { ClearUserGroupCaches(); }
};

TEST_F(UserGroupCacheTest, WalkStoresEveryVisitedMemberList)
{
    // Both records must be cached before the walk, since the pairs carry only ids.
    PutUserGroupInfoToCache(7, Row(7, QStringLiteral("Бухгалтерия"), true));
    PutUserGroupInfoToCache(9, Row(9, QStringLiteral("Сидоров"), false));
    FillGroupMemberCache(-1, {VIdPair(-1, 7), VIdPair(7, 9)});
    EXPECT_EQ(MemberIds(7), (QList<int32_t>{9}));
    // 9 is a user and holds nobody, but the walk visited it, so it has an empty list; an unvisited
    // id would read {-999}.
    EXPECT_EQ(MemberIds(9), (QList<int32_t>{}));
    EXPECT_EQ(MemberIds(-1), (QList<int32_t>{7}));
}

TEST_F(UserGroupCacheTest, WalkEndsOnACycleAndListsEveryMember)
{
    // Each case gives the exact list expected per holder. In the first, 11 must still list 10,
    // which was visited before, but the walk must not go down into 10 again or it would never end.
    const struct
    {
        const char *name;
        QList<VIdPair> pairs;
        QList<QPair<int32_t, QList<int32_t>>> expected;
    } cases[] = {
        {"two groups holding each other",
         {VIdPair(-1, 10), VIdPair(10, 11), VIdPair(11, 10), VIdPair(11, 12)},
         {{-1, {10}}, {10, {11}}, {11, {10, 12}}, {12, {}}}},
        {"a group holding itself", {VIdPair(-1, 10), VIdPair(10, 10), VIdPair(10, 12)}, {{-1, {10}}, {10, {10, 12}}}},
        {"a cycle below the top", {VIdPair(-1, 10), VIdPair(10, 11), VIdPair(11, 13), VIdPair(13, 10)},
         {{-1, {10}}, {10, {11}}, {11, {13}}, {13, {10}}}},
        {"one member in two groups", {VIdPair(-1, 10), VIdPair(-1, 11), VIdPair(10, 12), VIdPair(11, 12)},
         {{-1, {10, 11}}, {10, {12}}, {11, {12}}, {12, {}}}},
    };
    for (const auto &c : cases) {
        // The same ids return with other pairs in each case, so lists left by the previous case
        // would spoil the comparison.
        ClearUserGroupCaches();
        for (int32_t id : {10, 11, 13})
            PutUserGroupInfoToCache(id, Row(id, QStringLiteral("Группа %1").arg(id), true));
        PutUserGroupInfoToCache(12, Row(12, QStringLiteral("Петров"), false));
        FillGroupMemberCache(-1, c.pairs);
        for (const auto &[group, ids] : c.expected)
            EXPECT_EQ(MemberIds(group), ids) << c.name << " group " << group;
    }
}

TEST_F(UserGroupCacheTest, MemberWithoutRecordIsSkipped)
{
    // No session: the unknown member cannot be had and is left out.
    PutUserGroupInfoToCache(7, Row(7, QStringLiteral("Склад"), true));
    // The row for 9 comes with the call and the row for 7 from the cache, while 404 is in neither.
    // It is dropped from the list of 7 and gets no list itself.
    FillUserGroupCaches({Row(9, QStringLiteral("Кладовщик"), false)},
                        {VIdPair(-1, 7), VIdPair(7, 9), VIdPair(7, 404)});
    EXPECT_EQ(MemberIds(7), (QList<int32_t>{9}));
    EXPECT_EQ(MemberIds(404), (QList<int32_t>{-999}));
}

TEST_F(UserGroupCacheTest, RemovedAndClearedEntriesAreGone)
{
    PutUserGroupInfoToCache(7, Row(7, QStringLiteral("Склад"), true));
    PutGroupMembersToCache(7, {Row(9, QStringLiteral("Кладовщик"), false)});
    VUserListEntry row;
    // A null session is enough, because the record is already cached.
    EXPECT_TRUE(GetUserGroupInfo(nullptr, 7, row));
    EXPECT_EQ(row.GetDisplayName(), QStringLiteral("Склад"));
    // This drops the record of 7 but not its member list, which still gives {9} until
    // ClearGroupMembersCache.
    InvalidateUserGroupCaches(7);
    EXPECT_FALSE(GetUserGroupInfo(nullptr, 7, row));
    EXPECT_EQ(MemberIds(7), (QList<int32_t>{9}));
    ClearGroupMembersCache();
    EXPECT_EQ(MemberIds(7), (QList<int32_t>{-999}));
}

TEST_F(UserGroupCacheTest, NothingIsAskedWithoutASession)
{
    // The name starts with a value to show that a failed lookup leaves it untouched.
    QString name = QStringLiteral("прежнее");
    EXPECT_FALSE(GetUserGroupName(nullptr, 5, name));
    EXPECT_EQ(name, QStringLiteral("прежнее"));
    VUserInfo user;
    EXPECT_FALSE(GetUserInfo(nullptr, 5, user, false));
    EXPECT_EQ(GetDocumentRecordCached(nullptr, 1), nullptr);
    EXPECT_FALSE(GetFolderNameCached(1, name));
    EXPECT_FALSE(GetDocumentNameCached(1, name));
}

TEST_F(UserGroupCacheTest, FileTypeDescriptionIsKeptPerExtension)
{
    QString description;
    EXPECT_FALSE(GetFileTypeDescription(QString(), description));
    QString first;
    GetFileTypeDescription(QStringLiteral("/архив/Отчёт.txt"), first);
    EXPECT_FALSE(first.isEmpty());
    QString second;
    // Another name with the same extension must give the same text. It is compared with the first
    // answer, so the wording itself is not fixed here.
    GetFileTypeDescription(QStringLiteral("другой.txt"), second);
    EXPECT_EQ(second, first);
}

TEST_F(UserGroupCacheTest, ServerErrorBoxNamesItsContext)
{
    RecordingAnswerer answers;
    ShowServerError(QStringLiteral("Удаление папки"), QStringLiteral("Нет прав"));
    // An empty context is replaced by the word "Ошибка".
    ShowServerError(QString(), QStringLiteral("Нет прав"));
    ASSERT_EQ(answers.texts.size(), 2);
    EXPECT_EQ(answers.texts[0], QStringLiteral("Удаление папки : {b}Нет прав{n}!"));
    EXPECT_EQ(answers.texts[1], QStringLiteral("Ошибка : {b}Нет прав{n}!"));
    // The mask keeps the bits that hold the icon, so the other style bits do not matter.
    EXPECT_EQ(answers.styles[0] & 0xF0, VMB::IconHand);
}

TEST_F(UserGroupCacheTest, PostedErrorsWaitForTheEventLoopAndAreNotRepeated)
{
    // QCoreApplication keeps a reference to argc and uses argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    RecordingAnswerer answers;
    PostErrorBox(QStringLiteral("Сервер недоступен"));
    // The same text is still waiting, so this post is dropped: three posts give two boxes.
    PostErrorBox(QStringLiteral("Сервер недоступен"));
    PostServerError(QString(), QStringLiteral("Нет прав"));
    EXPECT_TRUE(answers.texts.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.texts,
              (QStringList{QStringLiteral("Сервер недоступен"), QStringLiteral("Ошибка : {b}Нет прав{n}!")}));
    // Shown and gone: the same text may be shown again later.
    PostErrorBox(QStringLiteral("Сервер недоступен"));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.texts.size(), 3);
}

TEST_F(UserGroupCacheTest, AdminLogRecordsTakeTwoLinesEach)
{
    // The log functions take no path; they find it in the settings of these globals.
    VClientGlobals globals;
    const QString path = TestEnv::MakeDir(QStringLiteral("adminlog")) + QStringLiteral("/AdminLogFile.log");
    globals.Settings().m_adminLogFilePath = path;
    EXPECT_TRUE(AppendAdminLog(QStringLiteral("Не найден RViewIdToName.dat файл.")));
    EXPECT_TRUE(AppendAdminLog2(QStringLiteral("CFileException в ListOfColumnsGlobalObject::Load()"),
                                QStringLiteral("нет доступа")));
    // An empty text is refused and writes nothing, and so is an empty second text. The file
    // therefore ends with the two records above, which make four lines.
    EXPECT_FALSE(AppendAdminLog(QString()));
    EXPECT_FALSE(AppendAdminLog2(QStringLiteral("текст"), QString()));
    const QStringList lines = QString::fromUtf8(TestEnv::ReadFile(path)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5); // four lines and the empty text after the last line break
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Запись от "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral(" : Не найден RViewIdToName.dat файл."));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Запись от ")));
    EXPECT_EQ(lines[3], QStringLiteral(" : CFileException в ListOfColumnsGlobalObject::Load() - нет доступа"));
    EXPECT_TRUE(lines[4].isEmpty());

    // The path now runs through a regular file as if it were a folder, so it cannot be opened.
    globals.Settings().m_adminLogFilePath = path + QStringLiteral("/нет/такой/папки");
    EXPECT_FALSE(AppendAdminLog(QStringLiteral("текст")));
}

} // namespace
