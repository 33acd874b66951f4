// Users, groups, access rights and administration against the document
// server over real sockets.

#include "serverfixture.h"

#include "vioexception.h"
#include "vuploadheader.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>

namespace {

// The two ways of connecting these tests use. The pipe serves only the connected-users test, where
// the two sessions must show different connection types.
const TestTransport kTcp{"TcpPlain", false, false};
const TestTransport kPipe{"Pipe", true, false};

// GoogleTest builds a new fixture object for each test, so each has a server fixture of its own,
// and the users, groups and rights one test changes do not reach the next.
class UsersRightsTest : public ::testing::Test
{
protected:
    // For logins that must succeed. Tests that expect a refusal call m_fixture.Login directly and
    // look at the status, because this one reports a failed login as a test failure.
    std::unique_ptr<TestClient> Login(const QString &user, const QString &password = ServerFixture::Password(),
                                      const TestTransport &transport = kTcp)
    {
        auto client = m_fixture.Login(transport, user, password);
        // EXPECT and not ASSERT: an ASSERT returns without a value and does not compile in a
        // function that returns one. The same holds for the other helpers here, which therefore go
        // on after a failure.
        EXPECT_TRUE(client->status.Succeeded()) << user.toStdString() << ": " << client->status.GetText().toStdString();
        return client;
    }

    static int32_t Root(TestClient &client) { return ArchiveRoot(client); }

    static QStringList Names(const VFolderRecordArray &folders)
    {
        QStringList names;
        for (const VFolderRecord &folder : folders)
            names.append(folder.GetName());
        return names;
    }

    static VFolderRecord NewFolder(TestClient &client, int32_t parent, const QString &name)
    {
        VFolderRecord folder;
        EXPECT_TRUE(client.session->CreateFolder(parent, name, folder, client.status))
            << client.status.GetText().toStdString();
        return folder;
    }

    // Fetches version 0, the active one. A refusal gives the marker "<refused>" and leaves its
    // code in client.status, which has to be read before the next request on that client.
    static QByteArray Download(TestClient &client, int32_t doc)
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        if (!client.session->GetDocumentFile(doc, 0, file, client.status))
            return QByteArray("<refused>");
        // The session has written through this same file object, so reading must start from the
        // beginning again.
        file.seek(0);
        return file.readAll();
    }

    // Rights granting the users group every right but changing the rights,
    // after some extra entries.
    static VAccessRights UsersMayDoAll(const QList<std::tuple<int32_t, int32_t, int32_t>> &extra = {})
    {
        VAccessRights rights;
        // One pass for each single right from 1 to 256, nine in all. An extra entry may name
        // several rights at once, such as RONV | RONO, and lands in the array of each right whose
        // bit it holds.
        for (int32_t bit = 1; bit <= 256; bit <<= 1) {
            for (const auto &[right, subject, mark] : extra) {
                if (right & bit)
                    rights.GetRightArray(bit)->append(VRightEntry(subject, mark));
            }
            // Subject 2 is the users group. RONCS gets no grant for it, so an ordinary user who
            // may do everything else with an object is still refused when he changes its rights.
            if (bit != VAccessRights::RONCS)
                rights.GetRightArray(bit)->append(VRightEntry(2, VRightEntry::Granted));
        }
        return rights;
    }

    // Creates the group in the form that sends the kind first, 1 for a group, and then adds the
    // members one at a time; each has to exist already.
    int32_t CreateGroup(TestClient &admin, const QString &name, const QList<int32_t> &members)
    {
        int32_t group = 0;
        EXPECT_TRUE(admin.session->CreateUserOrGroup(1, name, 0, group, admin.status)) << admin.status.GetText().toStdString();
        for (const int32_t member : members)
            EXPECT_TRUE(admin.session->AddGroupMember(member, -1, group, admin.status)) << admin.status.GetText().toStdString();
        return group;
    }

    ServerFixture m_fixture{false};
};

// Follows one user from creation through groups, card, password and login to deletion. The steps
// build on each other: later counts depend on the members added and removed before them.
TEST_F(UsersRightsTest, AdministratorCreatesAUserAndAGroupAndTheUserFindsItsPersonalFolder)
{
    auto admin = Login(QStringLiteral("admin"));
    VServerSession &s = *admin->session;
    VRequestStatus &st = admin->status;

    int32_t user = 0;
    // In this form the first number is the kind, 0 for a user. The user is created without a
    // password and cannot log in until one is set further down.
    ASSERT_TRUE(s.CreateUserOrGroup(0, QStringLiteral("sidorov"), 0, user, st)) << st.GetText().toStdString();
    const int32_t group = CreateGroup(*admin, QStringLiteral("Проектный отдел"), {user});
    // Names are compared without regard to case, so SIDOROV collides with sidorov. The same
    // variable is passed again and later used as sidorov's id, so the refused call must leave it
    // as it was.
    EXPECT_FALSE(s.CreateUserOrGroup(0, QStringLiteral("SIDOROV"), 0, user, st));
    EXPECT_EQ(st.Code(), 206);

    QList<VUserListEntry> members;
    ASSERT_TRUE(s.GetGroupMembers(group, members, st));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members[0].GetId(), user);
    EXPECT_FALSE(members[0].IsGroup());

    QList<VUserListEntry> everybody;
    QList<VIdPair> memberships;
    ASSERT_TRUE(s.GetUsersAndGroups(everybody, memberships, st));
    // The list order is not relied on: the group's row is looked up by id, and the search is
    // checked against the end before the row is read.
    const auto groupRow = std::find_if(everybody.cbegin(), everybody.cend(),
                                       [&](const VUserListEntry &e) { return e.GetId() == group; });
    ASSERT_NE(groupRow, everybody.cend());
    EXPECT_TRUE(groupRow->IsGroup());
    EXPECT_EQ(groupRow->GetCarried()[0], 1); // its number of members
    // The group's own card, asked for alone or with others, counts them too
    // (its properties show the count); a user's card carries 0 there.
    VUserInfo groupCard;
    ASSERT_TRUE(s.GetUser(group, groupCard, st));
    EXPECT_EQ(groupCard.GetListValues()[0], 1);
    QList<VUserInfo> cards;
    ASSERT_TRUE(s.GetUsers({group, user}, cards, st));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].GetListValues()[0], 1);
    EXPECT_EQ(cards[1].GetListValues()[0], 0);
    // A membership pair is (group, member), with -1 in the group's place for a group that belongs
    // to none.
    EXPECT_TRUE(memberships.contains(VIdPair(group, user)));
    EXPECT_TRUE(memberships.contains(VIdPair(2, user))); // a new user joins the users group
    EXPECT_TRUE(memberships.contains(VIdPair(-1, group))); // a group of no group is at the top
    EXPECT_FALSE(memberships.contains(VIdPair(-1, user)));
    QList<VUserListEntry> top;
    ASSERT_TRUE(s.GetGroupMembers(-1, top, st));
    EXPECT_TRUE(std::any_of(top.cbegin(), top.cend(), [&](const VUserListEntry &e) { return e.GetId() == group; }));
    EXPECT_TRUE(std::all_of(top.cbegin(), top.cend(), [](const VUserListEntry &e) { return e.IsGroup(); }));

    // The administration views send (parent group, name, kind) and remove
    // members as (member, group).
    int32_t imported = 0;
    // Here the first number is the parent group and the last the kind, unlike the call that made
    // sidorov. The new user lands in the group straight away, which raises its members from one to
    // two.
    ASSERT_TRUE(s.CreateUserOrGroup(group, QStringLiteral("imported"), 0, imported, st)) << st.GetText().toStdString();
    ASSERT_TRUE(s.GetGroupMembers(group, members, st));
    EXPECT_EQ(members.size(), 2);
    // Only the membership goes: the group is back to one member, sidorov.
    ASSERT_TRUE(s.RemoveGroupMember(imported, group, st)) << st.GetText().toStdString();
    ASSERT_TRUE(s.GetGroupMembers(group, members, st));
    EXPECT_EQ(members.size(), 1);
    int32_t subgroup = 0;
    // With -1 as the parent and kind 1 the new group stands at the top, so the top list has to
    // show it.
    ASSERT_TRUE(s.CreateUserOrGroup(-1, QStringLiteral("Верхняя группа"), 1, subgroup, st));
    ASSERT_TRUE(s.GetGroupMembers(-1, top, st));
    EXPECT_TRUE(std::any_of(top.cbegin(), top.cend(), [&](const VUserListEntry &e) { return e.GetId() == subgroup; }));

    int32_t found = 0;
    // The search ignores case as the creation check does: Sidorov finds sidorov.
    ASSERT_TRUE(s.FindUserByName(QStringLiteral("Sidorov"), found, st));
    EXPECT_EQ(found, user);
    EXPECT_FALSE(s.FindUserByName(QStringLiteral("nobody"), found, st));
    // An unknown name gives 209, while an unknown id, as in the GetUserName call below, gives 201;
    // a client can tell the two apart.
    EXPECT_EQ(st.Code(), 209);
    QString name;
    ASSERT_TRUE(s.GetUserName(user, name, st));
    EXPECT_EQ(name, QStringLiteral("sidorov"));
    EXPECT_FALSE(s.GetUserName(99999, name, st));
    EXPECT_EQ(st.Code(), 201);

    // The card travels whole, the fields only clients read included.
    VUserInfo card;
    ASSERT_TRUE(s.GetUser(user, card, st));
    card.SetFullName(QStringLiteral("Сидоров Пётр"));
    card.SetEmail(QStringLiteral("sidorov@example.org"));
    // These three values have no use in this test beyond the round trip: what SetUser sends has to
    // come back from GetUser unchanged.
    card.SetValuesAt536({7, 8, 9});
    ASSERT_TRUE(s.SetUser(user, card, st)) << st.GetText().toStdString();
    VUserInfo read;
    ASSERT_TRUE(s.GetUser(user, read, st));
    EXPECT_EQ(read.GetFullName(), QStringLiteral("Сидоров Пётр"));
    EXPECT_EQ(read.GetValuesAt536(), (std::array<int32_t, 3>{7, 8, 9}));
    EXPECT_EQ(read.GetGroupFlag(), 0);

    // A new user has no password until one is set.
    auto refused = m_fixture.Login(kTcp, QStringLiteral("sidorov"), QString());
    // An empty password does not match a user who has none; the login is refused with 101.
    EXPECT_EQ(refused->status.Code(), 101);
    // The administrator passes an empty old password, which is accepted when he sets the password
    // of another user.
    ASSERT_TRUE(s.ChangePassword(user, QString(), QStringLiteral("пароль Сидорова"), st)) << st.GetText().toStdString();

    auto sidorov = Login(QStringLiteral("sidorov"), QStringLiteral("пароль Сидорова"));
    EXPECT_EQ(sidorov->userId, user);
    EXPECT_EQ(sidorov->session->ServerFlags() & VServerSession::kFlagAdministrator, 0);
    VFolderRecordArray home;
    // The handle given at login is that of the user's own tree; a new user finds exactly one
    // folder in it.
    ASSERT_TRUE(sidorov->session->GetSubFolders(sidorov->userHandle, home, sidorov->status));
    EXPECT_EQ(Names(home), QStringList{QStringLiteral("Личное")});
    // The roots show the archive and the user's own tree, not the others'.
    VFolderRecordArray roots;
    ASSERT_TRUE(sidorov->session->GetSubFolders(-1, roots, sidorov->status));
    EXPECT_EQ(Names(roots), (QStringList{QStringLiteral("Архив"), QStringLiteral("sidorov")}));

    // Only administrators manage users.
    int32_t other = 0;
    // The refusals are checked on sidorov's own status; both requests would be valid if an
    // administrator sent them.
    EXPECT_FALSE(sidorov->session->CreateUserOrGroup(0, QStringLiteral("x"), 0, other, sidorov->status));
    EXPECT_EQ(sidorov->status.Code(), 405);
    EXPECT_FALSE(sidorov->session->RemoveGroupMember(group, user, sidorov->status));
    EXPECT_EQ(sidorov->status.Code(), 405);

    // Rename, move between groups, delete.
    ASSERT_TRUE(s.RenameUserOrGroup(group, QStringLiteral("Отдел проектов"), st));
    const int32_t second = CreateGroup(*admin, QStringLiteral("Второй отдел"), {});
    // The move takes the user out of the first group and into the second in one request; the first
    // had no other member left, so it must now be empty.
    ASSERT_TRUE(s.MoveGroupMember(user, group, second, st)) << st.GetText().toStdString();
    ASSERT_TRUE(s.GetGroupMembers(group, members, st));
    EXPECT_TRUE(members.isEmpty());
    EXPECT_FALSE(s.AddGroupMember(second, -1, second, st)); // no group inside itself
    ASSERT_TRUE(s.DeleteUserOrGroup(user, st));
    // Once deleted, the id is treated like one that never existed: code 201, as for 99999 above.
    EXPECT_FALSE(s.GetUser(user, read, st));
    EXPECT_EQ(st.Code(), 201);
    // The deleted user's connection is served no more.
    EXPECT_THROW(sidorov->session->GetSubFolders(-1, roots, sidorov->status), VIOException);
}

// A hidden object has to look exactly like a missing one on every path that could reveal it:
// listing, opening, searching by name and fetching by reference. The test then lifts the deny and
// at last replaces it by a narrower one, to show that a visible object is refused in another way.
TEST_F(UsersRightsTest, AFolderDeniedToAGroupIsInvisibleUntilTheRightsChange)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    auto petrova = Login(QStringLiteral("petrova"));
    const int32_t root = Root(*admin);
    const int32_t secret = NewFolder(*admin, root, QStringLiteral("Секретно")).GetHFolder();
    const int32_t doc = NewDocumentWithFile(*admin, secret, QStringLiteral("План"), "секретный план");
    // Ivanov is now in two groups with opposite marks, the users group that is granted and this
    // one that is denied; the deny has to win.
    const int32_t group = CreateGroup(*admin, QStringLiteral("Стажёры"), {ivanov->userId});

    // Users may do everything, the trainees may not see or open it.
    const VURL folder = VURL().MakeFolder(secret);
    // For RONV and RONO the folder's entries are a deny for the trainees and a grant for the users
    // group; for the other rights, RONCS apart, only the grant. The document has no rights of its
    // own and follows the folder.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(
        folder, UsersMayDoAll({{VAccessRights::RONV | VAccessRights::RONO, group, VRightEntry::Denied}}),
        admin->status))
        << admin->status.GetText().toStdString();

    VServerSession &s = *ivanov->session;
    VRequestStatus &st = ivanov->status;
    VFolderRecordArray listed;
    ASSERT_TRUE(s.GetSubFolders(root, listed, st));
    EXPECT_FALSE(Names(listed).contains(QStringLiteral("Секретно")));
    VFolderRecord record;
    EXPECT_FALSE(s.GetFolder(secret, record, st));
    EXPECT_EQ(st.Code(), 201); // refused as if it did not exist
    int32_t found = 0;
    EXPECT_FALSE(s.FindFolderByName(root, QStringLiteral("Секретно"), found, st));
    EXPECT_EQ(st.Code(), 305); // as for a name nobody used
    VDocumentRecordArray documents;
    // The result is left unchecked on purpose to the extent that only the list matters here: no
    // document of the hidden folder may be in it.
    s.GetFolderDocumentList(secret, documents, st);
    EXPECT_TRUE(documents.isEmpty());
    VDocumentRecord document;
    EXPECT_FALSE(s.GetDocument(doc, 0, document, st));
    EXPECT_EQ(st.Code(), 201);
    // The download helper hides the code behind its marker; the next check reads it from the same
    // status.
    EXPECT_EQ(Download(*ivanov, doc), QByteArray("<refused>"));
    EXPECT_EQ(st.Code(), 201);
    st.Clear();
    // A request for many references succeeds as a whole and simply leaves out what the user may
    // not see. The status is cleared first because it still holds the 201 of the refused download.
    ASSERT_TRUE(s.GetDocumentsByVURL({VURL().MakeDocument(doc, 0)}, documents, st));
    EXPECT_TRUE(documents.isEmpty());
    EXPECT_FALSE(s.DeleteDocument(secret, doc, st));
    EXPECT_EQ(st.Code(), 201);
    VFolderRecord inside;
    // Creating inside the hidden folder is refused as well, although the users group holds every
    // right but RONCS there.
    EXPECT_FALSE(s.CreateFolder(secret, QStringLiteral("Тайник"), inside, st));
    int32_t hFound = 0, total = 0, returned = 0;
    QList<int32_t> foundFolders;
    // The search is given the name in lower case. Neither the result nor the total may count the
    // hidden folder, since a total of 1 with an empty list would give it away.
    ASSERT_TRUE(s.FindFolder(QStringLiteral("секретно"), 0, 4096, hFound, total, returned, foundFolders, st));
    EXPECT_TRUE(foundFolders.isEmpty());
    EXPECT_EQ(total, 0);

    // Someone outside the group sees and reads it.
    ASSERT_TRUE(petrova->session->GetDocument(doc, 0, document, petrova->status));
    EXPECT_EQ(Download(*petrova, doc), QByteArray("секретный план"));

    // The deny goes: the trainee sees the folder again.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(folder, UsersMayDoAll(), admin->status));
    // Ivanov's connection has stayed open all along; the new rights apply to its next request
    // without another login.
    ASSERT_TRUE(s.GetSubFolders(root, listed, st));
    EXPECT_TRUE(Names(listed).contains(QStringLiteral("Секретно")));
    ASSERT_TRUE(s.GetDocument(doc, 0, document, st));
    EXPECT_EQ(Download(*ivanov, doc), QByteArray("секретный план"));

    // Seeing is not changing: without the rights to edit and delete the
    // server refuses both, with "access denied" now that the object is seen.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(
        folder, UsersMayDoAll({{VAccessRights::RONRM | VAccessRights::ROND, ivanov->userId, VRightEntry::Denied}}),
        admin->status));
    VTakeRecord take;
    // The user still sees the document now, so the refusals turn from 201, not found, into 405,
    // access denied. Taking and renaming need the right to edit, deleting the right to delete.
    take.SetDocument(VURL().MakeDocument(doc, 0));
    EXPECT_FALSE(s.TakeDocument(take, st));
    EXPECT_EQ(st.Code(), 405);
    EXPECT_FALSE(s.RenameDocument(doc, 1, QStringLiteral("Чужой план"), st));
    EXPECT_EQ(st.Code(), 405);
    EXPECT_FALSE(s.DeleteDocument(secret, doc, st));
    EXPECT_EQ(st.Code(), 405);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("подмена");
    // Flushed so that the text has left the file object's buffer before the file is handed to the
    // upload.
    file.flush();
    EXPECT_FALSE(s.PutDocumentFile(doc, file, QString(), QDateTime(), 0, st));
    EXPECT_EQ(st.Code(), 405);
    // Read through another user, this shows that the refused upload left the stored content as it
    // was.
    EXPECT_EQ(Download(*petrova, doc), QByteArray("секретный план"));
}

// Uses a chain of three, top folder, inner folder and document, and changes the rights at one
// level at a time. Each block starts from the state the block before it left, so the order of the
// steps matters.
TEST_F(UsersRightsTest, ChildrenFollowTheirFolderUntilGivenRightsOfTheirOwn)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    const int32_t root = Root(*admin);
    const int32_t top = NewFolder(*admin, root, QStringLiteral("Отдел")).GetHFolder();
    const int32_t inner = NewFolder(*admin, top, QStringLiteral("Подотдел")).GetHFolder();
    const int32_t doc = NewDocumentWithFile(*admin, inner, QStringLiteral("Отчёт"), "отчёт");
    const VURL topUrl = VURL().MakeFolder(top);
    const VURL innerUrl = VURL().MakeFolder(inner);
    const VURL docUrl = VURL().MakeDocument(doc, 0);
    // Both lambdas ask the server again at each call through ivanov's one connection, so they show
    // the rights as they stand at that moment.
    const auto sees = [&](int32_t folder) {
        VFolderRecord record;
        return ivanov->session->GetFolder(folder, record, ivanov->status);
    };
    const auto seesDocument = [&] {
        VDocumentRecord record;
        return ivanov->session->GetDocument(doc, 0, record, ivanov->status);
    };
    // The rights dialog reads an object's rights through its class.
    const auto rightsOf = [&](const VURL &object) {
        // Two requests: the object gives the id of its class, and the class gives the rights. An
        // object that follows its parent answers with the rights that apply to it, which is what
        // the comparisons below rely on.
        int32_t classId = 0;
        EXPECT_TRUE(admin->session->GetObjectSecurityClass(object, classId, admin->status));
        VAccessRights rights;
        EXPECT_TRUE(admin->session->GetAccessRights(classId, rights, admin->status)) << admin->status.GetText().toStdString();
        return rights;
    };

    // A deny on the top folder reaches everything below it.
    const VAccessRights deniedToIvanov = UsersMayDoAll({{VAccessRights::RONV, ivanov->userId, VRightEntry::Denied}});
    ASSERT_TRUE(admin->session->SetObjectAccessRights(topUrl, deniedToIvanov, admin->status));
    EXPECT_FALSE(sees(top));
    EXPECT_FALSE(sees(inner));
    EXPECT_FALSE(seesDocument());
    // Two entries, ivanov's deny and the users group's grant, although they were set on the top
    // folder and are read through the inner one.
    EXPECT_EQ(rightsOf(innerUrl).GetRightArray(VAccessRights::RONV)->size(), 2);

    // Own rights of the inner folder open it again, and its document.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(innerUrl, UsersMayDoAll(), admin->status));
    // Seeing the inner folder does not depend on seeing the one above it: the top stays hidden
    // while the inner one opens.
    EXPECT_FALSE(sees(top));
    EXPECT_TRUE(sees(inner));
    EXPECT_TRUE(seesDocument());
    // Back to the single grant of the users group: own rights replace the parent's and are not
    // added to them.
    EXPECT_EQ(rightsOf(innerUrl).GetRightArray(VAccessRights::RONV)->size(), 1);
    EXPECT_EQ(rightsOf(docUrl), rightsOf(innerUrl));

    // The inner folder takes its parent's rights again.
    ASSERT_TRUE(admin->session->SetChildObjectRights(innerUrl, admin->status)) << admin->status.GetText().toStdString();
    EXPECT_FALSE(sees(inner));
    EXPECT_FALSE(seesDocument());
    // The inner folder's own rights are dropped and not merged; what it reports is again the top
    // folder's set.
    EXPECT_EQ(rightsOf(innerUrl), rightsOf(topUrl));

    // A document with rights of its own and a folder with a class: giving
    // the top folder's rights to everything inside clears both.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(docUrl, UsersMayDoAll(), admin->status));
    // The document is visible while both folders above it are closed to ivanov, since its own
    // rights alone decide.
    EXPECT_TRUE(seesDocument());
    int32_t open = 0;
    ASSERT_TRUE(admin->session->CreateSecurityClass(QStringLiteral("Открытый"), open, admin->status));
    const VAccessRights openRights = UsersMayDoAll();
    // A class takes one right per request, so all nine are sent in turn, each time from the same
    // full set.
    for (int32_t bit = 1; bit <= 256; bit <<= 1)
        ASSERT_TRUE(admin->session->SetSecurityClassRight(open, bit, openRights, admin->status));
    ASSERT_TRUE(admin->session->SetObjectSecurityClass(innerUrl, open, admin->status));
    EXPECT_TRUE(sees(inner));
    // Run on the top folder, this removes the class from the inner folder and the own rights from
    // the document two levels down; both then follow the deny on the top folder again.
    ASSERT_TRUE(admin->session->ResetChildObjectRights(top, admin->status));
    EXPECT_FALSE(sees(inner));
    EXPECT_FALSE(seesDocument());

    // Lifting the deny on the top folder opens the whole tree.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(topUrl, UsersMayDoAll(), admin->status));
    EXPECT_TRUE(sees(top));
    EXPECT_TRUE(sees(inner));
    EXPECT_TRUE(seesDocument());

    // A root has no parent to follow; only who may change the rights of an
    // object may do either.
    EXPECT_FALSE(admin->session->SetChildObjectRights(VURL().MakeFolder(root), admin->status));
    EXPECT_EQ(admin->status.Code(), 100);
    // Ivanov sees all of these folders by now, hence 405 and not 201. What he lacks is RONCS,
    // which UsersMayDoAll leaves out.
    EXPECT_FALSE(ivanov->session->ResetChildObjectRights(top, ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);
    EXPECT_FALSE(ivanov->session->SetChildObjectRights(innerUrl, ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);
    EXPECT_FALSE(ivanov->session->SetObjectAccessRights(innerUrl, UsersMayDoAll(), ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);
    // Users may read the rights of what they see, to know what they may do.
    int32_t classId = 0;
    // The same two requests as in rightsOf, sent by a user who may read these rights but not
    // change them.
    ASSERT_TRUE(ivanov->session->GetObjectSecurityClass(innerUrl, classId, ivanov->status));
    VAccessRights read;
    EXPECT_TRUE(ivanov->session->GetAccessRights(classId, read, ivanov->status));
}

// Looks at one user's personal folder from three sides: the owner reads it, another user is told
// it does not exist, and the administrator gets through.
TEST_F(UsersRightsTest, PersonalFoldersArePrivateToTheirOwner)
{
    auto ivanov = Login(QStringLiteral("ivanov"));
    auto petrova = Login(QStringLiteral("petrova"));
    auto admin = Login(QStringLiteral("admin"));
    // The handle from the login is the root of ivanov's own tree; the personal folder is the one
    // entry below it.
    const int32_t home = ivanov->userHandle;
    VFolderRecordArray listed;
    ASSERT_TRUE(ivanov->session->GetSubFolders(home, listed, ivanov->status));
    ASSERT_EQ(listed.size(), 1);
    const int32_t personal = listed[0].GetHFolder();
    VDocumentRecordArray documents;
    ASSERT_TRUE(ivanov->session->GetFolderDocumentList(personal, documents, ivanov->status));
    // The fixture's data has to contain at least one document here, since the download checks need
    // its id.
    ASSERT_FALSE(documents.isEmpty());
    const int32_t note = documents[0].GetHDoc();

    VFolderRecord record;
    EXPECT_FALSE(petrova->session->GetFolder(personal, record, petrova->status));
    EXPECT_EQ(petrova->status.Code(), 201);
    EXPECT_EQ(Download(*petrova, note), QByteArray("<refused>"));
    // Even the root of somebody else's tree gives no listing, so the names of the folders in it do
    // not leak either.
    EXPECT_FALSE(petrova->session->GetSubFolders(home, listed, petrova->status));
    EXPECT_TRUE(admin->session->GetFolder(personal, record, admin->status));
    EXPECT_NE(Download(*admin, note), QByteArray("<refused>"));
}

// Goes from classes as such, to a class given to a folder, to the rows that list what one user may
// reach and that can be sent back to change it. The later parts use the folder and document the
// middle part leaves behind.
TEST_F(UsersRightsTest, SecurityClassesAndTheRightsOfSingleObjects)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    VServerSession &s = *admin->session;
    VRequestStatus &st = admin->status;

    int32_t id = 0;
    ASSERT_TRUE(s.CreateSecurityClass(QStringLiteral("Черновики"), id, st));
    VAccessRights rights;
    // The two entries contradict each other for ivanov, who is granted himself and denied through
    // the users group; the folder below shows which one counts.
    rights.GetRightArray(VAccessRights::RONCS)->append(VRightEntry(ivanov->userId, VRightEntry::Granted));
    rights.GetRightArray(VAccessRights::RONCS)->append(VRightEntry(2, VRightEntry::Denied));
    ASSERT_TRUE(s.SetSecurityClassRight(id, VAccessRights::RONCS, rights, st));
    // The set holds entries for nearly all rights, but the call names RONV, so only that one may
    // be stored. The empty ROND array below proves it.
    ASSERT_TRUE(s.SetSecurityClassRight(id, VAccessRights::RONV, UsersMayDoAll(), st));
    VAccessRights read;
    ASSERT_TRUE(s.GetAccessRights(id, read, st));
    EXPECT_EQ(read.GetClassId(), id);
    EXPECT_EQ(read.GetClassName(), QStringLiteral("Черновики"));
    EXPECT_EQ(*read.GetRightArray(VAccessRights::RONCS), *rights.GetRightArray(VAccessRights::RONCS));
    EXPECT_EQ(read.GetRightArray(VAccessRights::RONV)->size(), 1);
    EXPECT_TRUE(read.GetRightArray(VAccessRights::ROND)->isEmpty());
    // 3 is two rights at once, 1 and 2, and a class takes exactly one per request; the answer is
    // -1.
    EXPECT_FALSE(s.SetSecurityClassRight(id, 3, rights, st));
    EXPECT_EQ(st.Code(), -1);

    int32_t copy = 0;
    // The copy takes over the rights along with the class. It is given a new name so that both can
    // be told apart in the list.
    ASSERT_TRUE(s.DuplicateSecurityClass(id, copy, st));
    ASSERT_TRUE(s.RenameSecurityClass(copy, QStringLiteral("Черновики 2"), st));
    VNameList classes;
    ASSERT_TRUE(s.GetSecurityClasses(classes, st));
    QStringList names;
    for (const VNameListEntry &entry : classes.Entries())
        names.append(entry.GetName());
    EXPECT_TRUE(names.contains(QStringLiteral("Общий доступ")));
    EXPECT_TRUE(names.contains(QStringLiteral("Черновики")));
    EXPECT_TRUE(names.contains(QStringLiteral("Черновики 2")));
    ASSERT_TRUE(s.GetAccessRights(copy, read, st));
    // Read under the copy's id, the contradictory pair of entries has come along in the same
    // order.
    EXPECT_EQ(*read.GetRightArray(VAccessRights::RONCS), *rights.GetRightArray(VAccessRights::RONCS));

    // The class lets ivanov see the folder; his own grant to change its
    // rights loses to the deny of his group.
    const int32_t root = Root(*admin);
    const int32_t drafts = NewFolder(*admin, root, QStringLiteral("Черновики")).GetHFolder();
    const int32_t doc = NewDocumentWithFile(*admin, drafts, QStringLiteral("Набросок"), "набросок");
    const VURL draftsUrl = VURL().MakeFolder(drafts);
    // Replaces what the folder had from the archive root by the class. Its RONV grant for the
    // users group is why ivanov can still open the folder.
    ASSERT_TRUE(s.SetObjectSecurityClass(draftsUrl, id, st));
    int32_t given = 0;
    ASSERT_TRUE(s.GetObjectSecurityClass(draftsUrl, given, st));
    EXPECT_EQ(given, id);
    VFolderRecord record;
    EXPECT_TRUE(ivanov->session->GetFolder(drafts, record, ivanov->status));
    // The deny of the users group beats ivanov's personal grant: an entry that names the user
    // himself does not take precedence.
    EXPECT_FALSE(ivanov->session->SetObjectAccessRights(draftsUrl, UsersMayDoAll(), ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);
    // Only administrators manage classes.
    int32_t mine = 0;
    EXPECT_FALSE(ivanov->session->CreateSecurityClass(QStringLiteral("Мой"), mine, ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);
    EXPECT_FALSE(ivanov->session->SetSecurityClassRight(id, VAccessRights::RONV, UsersMayDoAll(), ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);

    // A class that goes leaves its objects its rights as their own.
    ASSERT_TRUE(s.DeleteSecurityClass(copy, st));
    // No object uses the copy, so nothing but the class itself disappears with it.
    EXPECT_FALSE(s.GetAccessRights(copy, read, st));
    EXPECT_EQ(st.Code(), 201);
    ASSERT_TRUE(s.DeleteSecurityClass(id, st)) << st.GetText().toStdString();
    ASSERT_TRUE(s.GetObjectSecurityClass(draftsUrl, given, st));
    // The folder reports another id now, but the entries behind it are those of the deleted class,
    // so ivanov still sees it.
    EXPECT_NE(given, id);
    ASSERT_TRUE(s.GetAccessRights(given, read, st));
    EXPECT_EQ(*read.GetRightArray(VAccessRights::RONCS), *rights.GetRightArray(VAccessRights::RONCS));
    EXPECT_TRUE(ivanov->session->GetFolder(drafts, record, ivanov->status));
    ASSERT_TRUE(s.GetSecurityClasses(classes, st));
    for (const VNameListEntry &entry : classes.Entries()) // own rights are not listed
        EXPECT_FALSE(entry.GetName().startsWith(QStringLiteral("Черновики"))) << entry.GetName().toStdString();

    // What a user or group may reach: the objects whose rights name it,
    // with its marks; in mode 2 its groups first.
    const int32_t group = CreateGroup(*admin, QStringLiteral("Редакторы"), {ivanov->userId});
    // Gives the document rights of its own with all three cases for ivanov: granted for RONV and
    // RONRM, denied for ROND, and no entry naming him for the rest. The marks below mirror this.
    ASSERT_TRUE(s.SetObjectAccessRights(VURL().MakeDocument(doc, 0),
                                        UsersMayDoAll({{VAccessRights::RONV | VAccessRights::RONRM, ivanov->userId,
                                                        VRightEntry::Granted},
                                                       {VAccessRights::ROND, ivanov->userId, VRightEntry::Denied}}),
                                        st));
    int32_t office = 0;
    // This group comes with the fixture's data and ivanov is already in it; its id is looked up
    // because it is needed for the expected list.
    ASSERT_TRUE(s.FindUserByName(QStringLiteral("Канцелярия"), office, st));
    VFolderRightsList rows;
    ASSERT_TRUE(s.GetFolderRightsInfo(root, ivanov->userId, 2, rows, st)) << st.GetText().toStdString();
    // His three groups, the folder (its rights name him to deny changing
    // them) and the document.
    ASSERT_EQ(rows.GetCount(), 5);
    VFolderRightsRow row;
    QList<int32_t> groups;
    // The groups come first but in no promised order, so their ids are collected and sorted before
    // they are compared. These rows name a group and carry no marks.
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(rows.GetAt(i, row));
        EXPECT_EQ(row.GetKind(), VFolderRightsRow::kKindNoMarks);
        groups.append(row.GetSubjectId());
    }
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (QList<int32_t>{2, office, group}));
    VFolderRightsRow folderRow;
    // Index 3 is the first row after the groups. This row is kept, because it is changed and sent
    // back further down.
    ASSERT_TRUE(rows.GetAt(3, folderRow));
    EXPECT_EQ(folderRow.GetKind(), 0);
    EXPECT_EQ(folderRow.GetHFolder(), drafts);
    EXPECT_EQ(folderRow.GetPath(), QStringLiteral("Архив\\Черновики"));
    // The only entry of the folder that names ivanov is the grant for RONCS, and it shows as 1 at
    // index 5. A mark tells what is written, not what applies: the group's deny still wins.
    EXPECT_EQ(folderRow.GetMark(5), 1);
    EXPECT_EQ(folderRow.GetOwnRights(), 1); // rights of its own since the class went
    ASSERT_TRUE(rows.GetAt(4, row));
    EXPECT_EQ(row.GetKind(), VFolderRightsRow::kKindDocument);
    EXPECT_EQ(row.GetHFolder(), drafts);
    EXPECT_EQ(row.GetHDoc(), doc);
    EXPECT_EQ(row.GetSubjectId(), ivanov->userId);
    EXPECT_EQ(row.GetPath(), QStringLiteral("Архив\\Черновики\\Набросок"));
    EXPECT_EQ(row.GetMark(2), 1);  // edit
    EXPECT_EQ(row.GetMark(3), 1);  // see
    EXPECT_EQ(row.GetMark(1), -1); // delete
    // A mark is 1 for granted, -1 for denied and 0 where no entry names him. Creating is open to
    // him through the users group, and yet the mark is 0.
    EXPECT_EQ(row.GetMark(0), 0);  // create: no entry of his own
    // Mode 1 leaves out the group rows, so only the folder and its document remain. Started at -1
    // the search covers all trees and finds one row more.
    ASSERT_TRUE(s.GetFolderRightsInfo(drafts, ivanov->userId, 1, rows, st));
    EXPECT_EQ(rows.GetCount(), 2);
    ASSERT_TRUE(s.GetFolderRightsInfo(-1, ivanov->userId, 1, rows, st));
    EXPECT_EQ(rows.GetCount(), 3); // his personal tree too

    // Marks set row by row become the object's own rights.
    row.SetMark(3, -1);
    // The row still holds the document with its other marks; only the mark for seeing was turned
    // into a deny, and the list carries just this one row.
    VFolderRightsList changed;
    changed.Append(row);
    ASSERT_TRUE(s.SetUserObjectRights(drafts, ivanov->userId, changed, st)) << st.GetText().toStdString();
    VDocumentRecord document;
    // The users group's grant on the document still stands, so it is the new personal deny that
    // hides it.
    EXPECT_FALSE(ivanov->session->GetDocument(doc, 0, document, ivanov->status));
    // Nor does the folder announce a document he may not see.
    ASSERT_TRUE(ivanov->session->GetFolder(drafts, record, ivanov->status));
    EXPECT_EQ(record.GetHasDocuments(), 0);
    VFolderRecordArray listed;
    ASSERT_TRUE(ivanov->session->GetSubFolders(root, listed, ivanov->status));
    for (const VFolderRecord &folder : listed) {
        // The same mark is checked in the parent's listing, which must agree with what the single
        // folder request says.
        if (folder.GetHFolder() == drafts) {
            EXPECT_EQ(folder.GetHasDocuments(), 0);
        }
    }
    ASSERT_TRUE(s.GetFolder(drafts, record, st));
    EXPECT_EQ(record.GetHasDocuments(), 1) << "the administrator sees it";
    // Now the folder is closed as well, this time through the request that takes one row by
    // itself.
    folderRow.SetMark(3, -1);
    ASSERT_TRUE(s.SetObjectRightsEx(ivanov->userId, folderRow, 0, 0, st)) << st.GetText().toStdString();
    EXPECT_FALSE(ivanov->session->GetFolder(drafts, record, ivanov->status));
    ASSERT_TRUE(s.GetFolderRightsInfo(drafts, ivanov->userId, 1, rows, st));
    ASSERT_EQ(rows.GetCount(), 2);
    // After both changes the folder still holds his grant for RONCS at index 5: setting one mark
    // must not lose the others.
    ASSERT_TRUE(rows.GetAt(0, folderRow));
    EXPECT_EQ(folderRow.GetMark(3), -1);
    EXPECT_EQ(folderRow.GetMark(5), 1);
}

// One session over TCP and one over the pipe are listed side by side, first as the administrator
// sees them and then as an ordinary user does, before the administrator ends the second.
TEST_F(UsersRightsTest, ConnectedUsersShowsBothSessionsAndDisconnectingOneEndsIt)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"), ServerFixture::Password(), kPipe);
    QList<VConnectedUser> users;
    // Captures the list by reference, so it searches whatever the last request filled in, and
    // returns a copy, so a row stays usable after the list has been fetched again.
    const auto byName = [&](const QString &name) {
        return *std::find_if(users.cbegin(), users.cend(), [&](const VConnectedUser &u) { return u.GetUserName() == name; });
    };
    // The server marks a connection waiting just after its reply has gone.
    QElapsedTimer waited;
    waited.start();
    // Ivanov's row may still show the state of his login for a moment, so the list is asked for
    // again until it shows 3 or three seconds have passed; the check on the state below then
    // decides.
    do {
        ASSERT_TRUE(admin->session->GetConnectedUsers(users, admin->status)) << admin->status.GetText().toStdString();
        ASSERT_EQ(users.size(), 2);
    } while (byName(QStringLiteral("ivanov")).GetState() != 3 && waited.elapsed() < 3000);
    const VConnectedUser adminRow = byName(QStringLiteral("admin"));
    const VConnectedUser ivanovRow = byName(QStringLiteral("ivanov"));
    EXPECT_EQ(adminRow.GetConnectionType(), VConnectedUser::TcpIp);
    EXPECT_EQ(ivanovRow.GetConnectionType(), VConnectedUser::NamedPipes);
    // Only the start is compared, since the port that follows the colon differs from run to run.
    EXPECT_TRUE(adminRow.GetComputer().startsWith(QStringLiteral("127.0.0.1:")));
    EXPECT_EQ(adminRow.GetState(), 1); // serving this very request
    EXPECT_EQ(ivanovRow.GetState(), 3); // waiting for a request
    EXPECT_EQ(adminRow.GetClientVersion(), 206);
    EXPECT_GT(ivanovRow.GetCount(), 0);
    EXPECT_FALSE(ivanovRow.GetConnectionTime().IsEmpty());
    EXPECT_EQ(adminRow.GetUserId(), admin->userId);
    EXPECT_EQ(ivanovRow.GetUserId(), ivanov->userId);
    // The thread id tells connections apart and is what DisconnectUser takes beside the user id.
    EXPECT_NE(adminRow.GetThreadId(), ivanovRow.GetThreadId());

    // Others see who is connected (their directory shows it), and nothing of
    // the connections themselves; they may not disconnect. Nobody
    // disconnects himself here.
    QList<VConnectedUser> seen;
    // For an ordinary user both rows are there, but each field that describes a connection comes
    // empty or zero.
    ASSERT_TRUE(ivanov->session->GetConnectedUsers(seen, ivanov->status)) << ivanov->status.GetText().toStdString();
    ASSERT_EQ(seen.size(), 2);
    QList<int32_t> seenIds;
    for (const VConnectedUser &row : seen) {
        SCOPED_TRACE(row.GetUserName().toStdString());
        seenIds.append(row.GetUserId());
        EXPECT_EQ(row.GetUserName(), row.GetUserId() == admin->userId ? QStringLiteral("admin") : QStringLiteral("ivanov"));
        EXPECT_TRUE(row.GetComputer().isEmpty());
        EXPECT_EQ(row.GetThreadId(), 0);
        EXPECT_EQ(row.GetClientVersion(), 0);
        EXPECT_EQ(row.GetCount(), 0);
        EXPECT_EQ(row.GetState(), 0);
        EXPECT_TRUE(row.GetConnectionTime().IsEmpty());
    }
    // The order of the rows is not part of what is promised, so both id lists are sorted before
    // the comparison.
    std::sort(seenIds.begin(), seenIds.end());
    QList<int32_t> both{admin->userId, ivanov->userId};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(seenIds, both);
    EXPECT_FALSE(ivanov->session->DisconnectUser(adminRow.GetUserId(), adminRow.GetThreadId(), ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);
    // Ending one's own connection is refused with 100 even for an administrator.
    EXPECT_FALSE(admin->session->DisconnectUser(adminRow.GetUserId(), adminRow.GetThreadId(), admin->status));
    EXPECT_EQ(admin->status.Code(), 100);
    // Both ids exist, but the thread belongs to the administrator's connection. User and thread
    // have to match, otherwise the answer is 201 and nobody is disconnected.
    EXPECT_FALSE(admin->session->DisconnectUser(ivanov->userId, adminRow.GetThreadId(), admin->status));
    EXPECT_EQ(admin->status.Code(), 201);

    ASSERT_TRUE(admin->session->DisconnectUser(ivanovRow.GetUserId(), ivanovRow.GetThreadId(), admin->status));
    VFolderRecordArray folders;
    // The client learns of it on its next request: there is no refusal in the status, the broken
    // connection throws.
    EXPECT_THROW(ivanov->session->GetSubFolders(-1, folders, ivanov->status), VIOException);
    // The ended connection leaves the list once its thread is done.
    waited.restart();
    // Asks every 10 milliseconds for up to three seconds; the check after the loop fails if the
    // ended connection is still listed by then.
    do {
        ASSERT_TRUE(admin->session->GetConnectedUsers(users, admin->status));
        if (users.size() == 1)
            break;
        QThread::msleep(10);
    } while (waited.elapsed() < 3000);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].GetUserName(), QStringLiteral("admin"));
}

// First produces one action of each sort, then asks for the log through different filters. The
// expected texts stand in the order of the actions, oldest first, so the order of the requests up
// here is part of the test.
TEST_F(UsersRightsTest, TheWorkLogShowsTheActionsJustTaken)
{
    // A login with a wrong password, whose result is not kept: it is there only to leave a refusal
    // in the log. The successful login that follows must come after it, as one of the cases
    // expects that order.
    m_fixture.Login(kTcp, QStringLiteral("ivanov"), QStringLiteral("не тот"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    auto admin = Login(QStringLiteral("admin"));
    const int32_t root = Root(*ivanov);
    const int32_t folder = NewFolder(*ivanov, root, QStringLiteral("Журнал")).GetHFolder();
    // Makes two log entries, the card and its file. The text has five Cyrillic letters of two
    // bytes each in UTF-8, which is where the 10 bytes in the expected entry come from.
    const int32_t doc = NewDocumentWithFile(*ivanov, folder, QStringLiteral("Запись"), "текст");
    ASSERT_TRUE(ivanov->session->RenameDocument(doc, 1, QStringLiteral("Запись 2"), ivanov->status));
    // The only action that reads without changing, so it is what separates a filter on changes
    // from one that includes views.
    EXPECT_EQ(Download(*ivanov, doc), QByteArray("текст"));
    ASSERT_TRUE(ivanov->session->WriteLog(QStringLiteral("заметка клиента"), ivanov->status));

    const auto texts = [](const QList<VLogRecord> &records) {
        QStringList list;
        for (const VLogRecord &record : records)
            list.append(record.GetText());
        return list;
    };
    const QString created = QStringLiteral("Создана папка Журнал");
    const QString card = QStringLiteral("Создан документ Запись");
    const QString file = QStringLiteral("Загружен файл (10 байт)");
    const QString renamed = QStringLiteral("Документ переименован в Запись 2");
    const QString read = QStringLiteral("Получен файл документа");
    // One filter and the texts it must return: the object acted on, the user who acted, then the
    // detail, period and operation numbers as GetLog takes them. An empty VURL sets no limit on
    // its side.
    struct Case
    {
        const char *what;
        VURL object;
        VURL user;
        int32_t detail;
        int32_t period;
        int32_t operation;
        QStringList texts;
    };
    const VURL folderUrl = VURL().MakeFolder(folder);
    const VURL ivanovUrl = VURL().MakeUser(ivanov->userId);
    // Detail 1 drops the download, while 0, 2 and 3 keep it. The refused login appears only when
    // ivanov is the object: nobody was logged in, so it is not found when he is asked for as the
    // acting user.
    const Case cases[] = {
        {"the folder with what is inside", folderUrl, VURL(), 0, 0, 0, {created, card, file, renamed, read}},
        {"changes only", folderUrl, VURL(), 1, 0, 0, {created, card, file, renamed}},
        {"changes and views", folderUrl, VURL(), 2, 30, 0, {created, card, file, renamed, read}},
        {"one operation", folderUrl, VURL(), 0, 0, 206, {renamed}},
        {"the document", VURL().MakeDocument(doc, 0), VURL(), 3, 0, 0, {card, file, renamed, read}},
        {"someone else", folderUrl, VURL().MakeUser(admin->userId), 0, 0, 0, {}},
        {"the user's logins", VURL(), ivanovUrl, 0, 1, 500, {QStringLiteral("Вход в систему")}},
        {"logins about the user", ivanovUrl, VURL(), 3, 0, 500,
         {QStringLiteral("Отказ во входе: ivanov"), QStringLiteral("Вход в систему")}},
        {"texts of the client", VURL(), ivanovUrl, 0, 0, 705, {QStringLiteral("заметка клиента")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<VLogRecord> records;
        ASSERT_TRUE(admin->session->GetLog(c.object, c.user, c.detail, c.period, c.operation, records, admin->status))
            << admin->status.GetText().toStdString();
        // Whole lists are compared, so a missing entry, an extra one and a wrong order all fail.
        EXPECT_EQ(texts(records), c.texts);
        for (const VLogRecord &record : std::as_const(records)) {
            // A refused login has no user behind it and is recorded with user id 0; everything
            // else the cases return was done by ivanov.
            EXPECT_EQ(record.GetUserId(), record.GetText().startsWith(QStringLiteral("Отказ")) ? 0 : ivanov->userId);
            EXPECT_FALSE(record.GetTime().IsEmpty());
        }
    }
    QList<VLogRecord> records;
    ASSERT_TRUE(admin->session->GetLog(folderUrl, VURL(), 1, 0, 0, records, admin->status));
    // Index 1 is the entry for the document's card, after the folder's creation at index 0.
    EXPECT_EQ(records[1].GetObject().GetText(), QStringLiteral("D%1").arg(doc));
    EXPECT_EQ(records[1].GetOperation(), 204); // the request that did it

    // A user reads his own actions and the log of what he may view, not
    // the whole log.
    EXPECT_FALSE(ivanov->session->GetLog(VURL(), VURL(), 0, 0, 0, records, ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 405);
    ASSERT_TRUE(ivanov->session->GetLog(VURL(), ivanovUrl, 0, 0, 0, records, ivanov->status));
    // With himself as the acting user the same request is allowed, and his own actions from above
    // must be in it.
    EXPECT_FALSE(records.isEmpty());
    ASSERT_TRUE(ivanov->session->GetLog(VURL().MakeDocument(doc, 0), VURL(), 1, 0, 0, records, ivanov->status));
    // Card, file and rename; detail 1 leaves the download out.
    EXPECT_EQ(records.size(), 3);
}

// Tries the ways a change must be refused, then makes a valid one, and at the end shows the
// administrator's way around the old password.
TEST_F(UsersRightsTest, PasswordChangeNeedsTheOldPassword)
{
    auto ivanov = Login(QStringLiteral("ivanov"));
    auto petrova = Login(QStringLiteral("petrova"));
    VRequestStatus &st = ivanov->status;
    EXPECT_FALSE(ivanov->session->ChangePassword(ivanov->userId, QStringLiteral("не тот"), QStringLiteral("новый"), st));
    EXPECT_EQ(st.Code(), 405);
    // The old password is right, and still a user without administration rights may change only
    // his own.
    EXPECT_FALSE(ivanov->session->ChangePassword(petrova->userId, ServerFixture::Password(), QStringLiteral("новый"), st));
    EXPECT_EQ(st.Code(), 405);
    // An empty new password is refused even though the old one is given correctly.
    EXPECT_FALSE(ivanov->session->ChangePassword(ivanov->userId, ServerFixture::Password(), QString(), st));
    ASSERT_TRUE(ivanov->session->ChangePassword(ivanov->userId, ServerFixture::Password(), QStringLiteral("новый"), st));

    // The password from before the change no longer logs in, while the next line proves that the
    // new one does.
    EXPECT_EQ(m_fixture.Login(kTcp, QStringLiteral("ivanov"))->status.Code(), 101);
    Login(QStringLiteral("ivanov"), QStringLiteral("новый"));
    // An administrator sets another user's password without the old one.
    auto admin = Login(QStringLiteral("admin"));
    ASSERT_TRUE(admin->session->ChangePassword(petrova->userId, QString(), QStringLiteral("сброшен"), admin->status));
    // The helper itself checks that the login succeeds, so the returned client is not needed.
    Login(QStringLiteral("petrova"), QStringLiteral("сброшен"));
}

// Covers the upper limit for passwords: 255 characters are accepted here, and 256 are refused by a
// case in the test of bad requests.
TEST_F(UsersRightsTest, APasswordThatFillsTheLoginRecordStillLogsIn)
{
    auto admin = Login(QStringLiteral("admin"));
    // A Cyrillic letter is used, so the limit is tried with characters that take more than one
    // byte in UTF-8.
    const QString longest(255, u'ы');
    ASSERT_TRUE(admin->session->ChangePassword(admin->userId, ServerFixture::Password(), longest, admin->status))
        << admin->status.GetText().toStdString();
    auto again = m_fixture.Login(kTcp, QStringLiteral("admin"), longest);
    EXPECT_TRUE(again->status.Succeeded()) << again->status.GetText().toStdString();
    // One character less must not log in; this would fail if the last character were cut off when
    // the password is stored or compared.
    EXPECT_FALSE(m_fixture.Login(kTcp, QStringLiteral("admin"), longest.left(254))->status.Succeeded());
}

// Ivanov takes a document for editing, and the administrator asks who holds what, once for ivanov
// and once for himself.
TEST_F(UsersRightsTest, TakenDocumentsListWhatAUserHolds)
{
    auto ivanov = Login(QStringLiteral("ivanov"));
    auto admin = Login(QStringLiteral("admin"));
    const int32_t folder = NewFolder(*ivanov, Root(*ivanov), QStringLiteral("В работе")).GetHFolder();
    const int32_t doc = NewDocumentWithFile(*ivanov, folder, QStringLiteral("Черновик"), "черновик");
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(doc, 0));
    ASSERT_TRUE(ivanov->session->TakeDocument(take, ivanov->status));

    QList<VIdPair> taken;
    ASSERT_TRUE(admin->session->GetTakenDocuments(ivanov->userId, taken, admin->status));
    // A pair is the document and the version taken; the request named version 0, the active one,
    // and the list gives its real number, 1.
    ASSERT_EQ(taken, QList<VIdPair>{VIdPair(doc, 1)});
    VDocumentRecordArray rows;
    // The pair is turned back into a reference, so the row is fetched for just the version that
    // was taken and names its holder.
    ASSERT_TRUE(admin->session->GetDocumentsByVURL({VURL().MakeDocument(taken[0].GetFirst(), taken[0].GetSecond())}, rows,
                                                   admin->status));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].GetHolderId(), ivanov->userId);
    // Reuses the filled list: the answer for a user who holds nothing has to replace the old entry
    // with an empty list.
    ASSERT_TRUE(admin->session->GetTakenDocuments(admin->userId, taken, admin->status));
    EXPECT_TRUE(taken.isEmpty());
}

// Requests a hostile or careless client may send: each is refused with a
// status and the connection goes on.
TEST_F(UsersRightsTest, BadRequestsAreRefusedAndTheConnectionGoesOn)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    VServerSession &s = *ivanov->session;
    VRequestStatus &st = ivanov->status;
    int32_t id = 0;
    VAccessRights rights;
    VFolderRightsList rows;
    struct Case
    {
        const char *what;
        // Holds the request for later. The lambdas capture by reference, so the ids, rights and
        // lists they fill are shared by the cases and carry no meaning from one to the next.
        std::function<bool()> request;
        int32_t code;
    };
    // The codes fall into groups: 201 for something that is not there or is of the wrong sort, 204
    // for a bad name, 405 for what the caller may not do and 100 for a request that makes no
    // sense. A request goes through ivanov's session s or through the administrator's.
    const Case cases[] = {
        {"rights of a user reference", [&] { return s.SetObjectAccessRights(VURL().MakeUser(5), rights, st); }, 201},
        {"class of nothing", [&] { return s.GetObjectSecurityClass(VURL(), id, st); }, 201},
        {"rights of a missing folder", [&] { return s.GetFolderRightsInfo(987654, 0, 0, rows, st); }, 201},
        {"missing class", [&] { return s.GetAccessRights(987654, rights, st); }, 201},
        {"delete a class", [&] { return s.DeleteSecurityClass(1, st); }, 405},
        {"delete a user", [&] { return admin->session->DeleteUserOrGroup(admin->userId, admin->status); }, 405},
        {"delete a built-in group", [&] { return admin->session->DeleteUserOrGroup(2, admin->status); }, 405},
        {"user with a bad name", [&] { return admin->session->CreateUserOrGroup(0, QStringLiteral("a/b"), 0, id, admin->status); }, 204},
        {"unknown kind", [&] { return admin->session->CreateUserOrGroup(7, QStringLiteral("x"), 0, id, admin->status); }, 100},
        {"user name with a TAB", [&] { return admin->session->CreateUserOrGroup(0, QStringLiteral("a\tb"), 0, id, admin->status); }, 204},
        {"group name with a leading space",
         [&] { return admin->session->CreateUserOrGroup(1, QStringLiteral(" Отдел"), 0, id, admin->status); }, 204},
        {"rename to a trailing space",
         [&] { return admin->session->RenameUserOrGroup(ivanov->userId, QStringLiteral("ivanov2 "), admin->status); }, 204},
        {"name longer than its field",
         [&] { return admin->session->CreateUserOrGroup(0, QString(255, u'ы'), 0, id, admin->status); }, 204},
        {"password longer than the login record holds",
         [&] { return admin->session->ChangePassword(ivanov->userId, QString(), QString(256, u'ы'), admin->status); }, 100},
        {"member of a user", [&] { return admin->session->AddGroupMember(2, -1, ivanov->userId, admin->status); }, 100},
        {"rename another user", [&] { return s.RenameUserOrGroup(admin->userId, QStringLiteral("x"), st); }, 405},
        {"edit another card", [&] { return s.SetUser(admin->userId, VUserInfo(), st); }, 405},
        {"more records than one request may ask for",
         [&] {
             QList<VUserInfo> users;
             // The same id repeated, one more than the limit: the number of ids asked for counts,
             // not how many different users they name.
             return s.GetUsers(QList<int32_t>(VRequestLimit::UsersPerRequest + 1, 5), users, st);
         },
         100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both statuses are cleared because a case uses only one of the two connections, and a
        // code left by an earlier case would be taken for its answer.
        st.Clear();
        admin->status.Clear();
        EXPECT_FALSE(c.request());
        // Takes ivanov's code if there is one and the administrator's otherwise. For "delete a
        // user" st stays 0, so the 405 is read from the administrator's status.
        EXPECT_EQ(st.Code() ? st.Code() : admin->status.Code(), c.code);
    }
    QString name;
    // After all the refusals both connections must still answer an ordinary request.
    EXPECT_TRUE(s.GetUserName(admin->userId, name, st));
    EXPECT_TRUE(admin->session->GetUserName(ivanov->userId, name, admin->status));
}

// Many records in one request: each as the single request gives it, in the
// order asked, the unknown ids left out, for any logged-in user.
TEST_F(UsersRightsTest, ManyUserRecordsComeInOneRequestAsTheSingleRequestGivesThem)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    int32_t petrova = 0;
    ASSERT_TRUE(admin->session->FindUserByName(QStringLiteral("petrova"), petrova, admin->status));
    // Holds an unknown id in the middle and the users group twice, to show that a gap is closed up
    // and that a repeated id is answered each time.
    const QList<int32_t> asked = {petrova, 987654, 2, admin->userId, 2};
    // Run for the administrator and for an ordinary user, who must get the same records.
    for (TestClient *client : {admin.get(), ivanov.get()}) {
        QList<VUserInfo> users;
        ASSERT_TRUE(client->session->GetUsers(asked, users, client->status)) << client->status.GetText().toStdString();
        // Five ids asked for, one of them unknown, so four records come back. The count is
        // asserted because the loop below uses the same index in both lists.
        ASSERT_EQ(users.size(), 4);
        const QList<int32_t> expected = {petrova, 2, admin->userId, 2};
        for (int i = 0; i < users.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(users.at(i).GetId(), expected.at(i));
            VUserInfo single;
            ASSERT_TRUE(client->session->GetUser(expected.at(i), single, client->status));
            EXPECT_EQ(users.at(i).GetName(), single.GetName());
            EXPECT_EQ(users.at(i).GetFullName(), single.GetFullName());
            EXPECT_EQ(users.at(i).IsGroup(), single.IsGroup());
        }
        QList<VUserInfo> none;
        // Asking for nobody is no error; it succeeds and gives an empty list.
        EXPECT_TRUE(client->session->GetUsers({}, none, client->status));
        EXPECT_TRUE(none.isEmpty());
    }
}

} // namespace

// Ivanov's connection reads the same document after each change made through another connection.
// An answer kept from an earlier request would show up at the first step where the expected result
// flips.
TEST_F(UsersRightsTest, WhatAConnectionRemembersOfRightsGivesWayToEveryChangeAtOnce)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    const int32_t root = Root(*admin);
    const int32_t secret = NewFolder(*admin, root, QStringLiteral("Закрытое")).GetHFolder();
    const int32_t open = NewFolder(*admin, root, QStringLiteral("Открытое")).GetHFolder();
    const int32_t doc = NewDocumentWithFile(*admin, open, QStringLiteral("Справка"), "справка");
    const int32_t group = CreateGroup(*admin, QStringLiteral("Практиканты"), {ivanov->userId});
    // Only the folder that is to become the new parent is closed to the group. The folder with the
    // document is still open at this point.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(
        VURL().MakeFolder(secret),
        UsersMayDoAll({{VAccessRights::RONV | VAccessRights::RONO, group, VRightEntry::Denied}}), admin->status));

    VServerSession &s = *ivanov->session;
    VRequestStatus &st = ivanov->status;
    // Reads the document once more and accepts only two outcomes, seen or 201; any other code is
    // reported even where false is the expected answer.
    const auto sees = [&] {
        VDocumentRecord document;
        const bool seen = s.GetDocument(doc, 0, document, st);
        EXPECT_TRUE(seen || st.Code() == 201) << st.GetText().toStdString();
        return seen;
    };
    // Every step changes what decides the rights; the very next request of
    // the other connection, which has read the document before, must see it.
    ASSERT_TRUE(sees());
    // A move keeps what may be done with the folder: below a folder closed
    // to the group it takes its rights along as its own.
    ASSERT_TRUE(admin->session->MoveFolder(open, root, secret, admin->status)) << admin->status.GetText().toStdString();
    EXPECT_TRUE(sees()) << "moved below a folder closed to the group";
    // Now the moved folder itself denies the group, in place of the rights it brought along.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(
        VURL().MakeFolder(open),
        UsersMayDoAll({{VAccessRights::RONV | VAccessRights::RONO, group, VRightEntry::Denied}}), admin->status));
    EXPECT_FALSE(sees()) << "closed to the group";
    // No rights change here, only who is in the group; what is remembered for ivanov has to give
    // way to that too. The pair is sent as (group, member), while the test that creates sidorov
    // also sends (member, group), and both have to work.
    ASSERT_TRUE(admin->session->RemoveGroupMember(group, ivanov->userId, admin->status));
    EXPECT_TRUE(sees()) << "out of the group";
    ASSERT_TRUE(admin->session->AddGroupMember(ivanov->userId, -1, group, admin->status));
    EXPECT_FALSE(sees()) << "back in the group";
    ASSERT_TRUE(admin->session->SetObjectAccessRights(VURL().MakeFolder(open), UsersMayDoAll(), admin->status));
    EXPECT_TRUE(sees()) << "the deny is gone";
    // This time the deny names ivanov himself, so it holds whatever groups he is in.
    ASSERT_TRUE(admin->session->SetObjectAccessRights(
        VURL().MakeFolder(open),
        UsersMayDoAll({{VAccessRights::RONV | VAccessRights::RONO, ivanov->userId, VRightEntry::Denied}}),
        admin->status));
    EXPECT_FALSE(sees()) << "rights of the folder's own";
    // Back below the open root, the folder must not pick up the root's rights: the deny is its own
    // and keeps the document hidden.
    ASSERT_TRUE(admin->session->MoveFolder(open, secret, root, admin->status));
    EXPECT_FALSE(sees()) << "own rights travel with the folder";
}

// Changes the rights of one document at a time and compares three answers after each: the folder's
// list, the single requests and the folder's count of documents. All three have to agree at once.
TEST_F(UsersRightsTest, AFolderListAndItsDocumentsMarkFollowEachDocumentsRightsAtOnce)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    const int32_t folder = NewFolder(*admin, Root(*admin), QStringLiteral("Переписка")).GetHFolder();
    const int32_t first = NewDocumentWithFile(*admin, folder, QStringLiteral("Письмо 1"), "один");
    const int32_t second = NewDocumentWithFile(*admin, folder, QStringLiteral("Письмо 2"), "два");
    const VAccessRights closed =
        UsersMayDoAll({{VAccessRights::RONV | VAccessRights::RONO, ivanov->userId, VRightEntry::Denied}});

    // Each step changes one document only, so the expected list depends on the steps before it as
    // well and the order of the table must be kept.
    struct Step
    {
        const char *what;
        int32_t document;
        VAccessRights rights;
        QList<int32_t> listed; // what ivanov then sees, in order
    };
    // The count ivanov should see goes 2, 1, 0, 1. The last step opens the first document while
    // the second stays closed from the step before.
    const Step steps[] = {
        {"both open", first, UsersMayDoAll(), {first, second}},
        {"the first closed to him", first, closed, {second}},
        {"both closed", second, closed, {}},
        {"the first open again", first, UsersMayDoAll(), {first}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(admin->session->SetObjectAccessRights(VURL().MakeDocument(step.document, 0), step.rights,
                                                          admin->status))
            << admin->status.GetText().toStdString();
        // The very next requests of his connection, which read all of these
        // before, see the change.
        VDocumentRecordArray documents;
        // Succeeds even when both documents are closed to him: the folder itself is open, and its
        // list is just empty.
        ASSERT_TRUE(ivanov->session->GetFolderDocumentList(folder, documents, ivanov->status));
        QList<int32_t> listed;
        for (const VDocumentRecord &document : documents)
            listed.append(document.GetHDoc());
        EXPECT_EQ(listed, step.listed);
        for (const int32_t doc : {first, second}) {
            VDocumentRecord record;
            // Compares two truth values, so a document that is listed but cannot be opened fails,
            // and so does one that can be opened but is not listed.
            EXPECT_EQ(ivanov->session->GetDocument(doc, 0, record, ivanov->status), step.listed.contains(doc)) << doc;
            if (!step.listed.contains(doc)) {
                EXPECT_EQ(ivanov->status.Code(), 201);
            }
        }
        VFolderRecord record;
        ASSERT_TRUE(ivanov->session->GetFolder(folder, record, ivanov->status));
        // The mark carries the count of documents he may see.
        EXPECT_EQ(record.GetHasDocuments(), step.listed.size());
        // The administrator's count stays at 2 through all the steps, so a count worked out for
        // one user must not be handed to the other.
        ASSERT_TRUE(admin->session->GetFolder(folder, record, admin->status));
        EXPECT_EQ(record.GetHasDocuments(), 2) << "the administrator sees both";
    }
}
