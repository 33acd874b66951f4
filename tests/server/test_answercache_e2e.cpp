// The session's cached lookups against a real server: a known answer costs
// no request.

#include "serverfixture.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Counts requests through the progress callback and repeats the lookups: the first call may ask
// the server, the second must leave the count where it was.
TEST(SessionAnswerCache, KnownAnswersCostNoRequest)
{
    ServerFixture fixture;
    auto client = fixture.Login({"TcpPlain", false, false}, QStringLiteral("ivanov"));
    ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
    VServerSession &session = *client->session;

    int requests = 0;
    session.SetProgressCallback([&](int32_t phase, int32_t) {
        if (phase == VServerSession::PhaseRequestBegins)
            ++requests;
    });
    const QString folder = TestEnv::MakeDir(QStringLiteral("OffLine"));
    session.SetCacheFolder(folder);

    const int32_t personal = PersonalFolder(*client);
    ASSERT_NE(personal, -1);
    VDocumentRecord given, stored;
    given.SetName(QStringLiteral("Приказ"));
    given.SetExtension(QStringLiteral(".txt"));
    given.SetHFolder(personal);
    ASSERT_TRUE(session.CreateDocument(given, stored, client->status));

    // Finding the folder and creating the document also went through this session, so the count
    // starts anew here.
    requests = 0;
    VDocumentPlace place;
    ASSERT_TRUE(session.GetDocumentPlaceCached(stored.GetHDoc(), place, client->status));
    EXPECT_EQ(place.documentName, QStringLiteral("Приказ"));
    EXPECT_EQ(place.hFolder, personal);
    EXPECT_EQ(place.folderName, QStringLiteral("Личное"));
    // A place holds the names of both the document and its folder, and costs two requests the
    // first time.
    EXPECT_EQ(requests, 2);
    ASSERT_TRUE(session.GetDocumentPlaceCached(stored.GetHDoc(), place, client->status));
    EXPECT_EQ(requests, 2);

    VURL reference;
    reference.MakeDocument(stored.GetHDoc(), 0);
    VDocumentState state;
    ASSERT_TRUE(session.GetDocumentStateCached(reference, state, client->status))
        << client->status.GetText().toStdString();
    ASSERT_TRUE(session.GetDocumentStateCached(reference, state, client->status));
    // Two state lookups add one request to the two before: 2 + 1 = 3. The value list and the user
    // name below add one each in the same way, giving 4 and 5.
    EXPECT_EQ(requests, 3);

    QStringList kinds;
    ASSERT_TRUE(session.GetValueListCached(QStringLiteral("Вид документа"), kinds, client->status))
        << client->status.GetText().toStdString();
    EXPECT_FALSE(kinds.isEmpty());
    QStringList again;
    ASSERT_TRUE(session.GetValueListCached(QStringLiteral("Вид документа"), again, client->status));
    EXPECT_EQ(again, kinds);
    EXPECT_EQ(requests, 4);

    QString name;
    ASSERT_TRUE(session.GetUserNameCached(client->userId, name, client->status));
    ASSERT_TRUE(session.GetUserNameCached(client->userId, name, client->status));
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(requests, 5);
    // An unknown id is not a failure: the call succeeds and gives a placeholder name.
    ASSERT_TRUE(session.GetUserNameCached(987654, name, client->status));
    EXPECT_EQ(name, QStringLiteral("???")) << "a user the server does not know";

    session.ClearCacheFiles();
    // The folder is empty at this point, so the file found below can only have been written when
    // the session ended.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    client->session.reset(); // the end of the session writes the places
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Map.gdni")));
}

} // namespace
