/*
 * Checks two client query helpers against a server after a real login. SetUp logs in and puts the
 * user id, user handle and session into the global context. The tests hand the helpers no session
 * of their own, so that context has to be filled before a helper runs.
 */
#include "qstringprinter.h"
#include "recordinganswerer.h"
#include "serverfixture.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vfolderrecords.h"
#include "vserverqueries.h"

#include <gtest/gtest.h>

namespace {

// The helpers that ask the server, against a real one.
class ServicesE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_client = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        ASSERT_TRUE(m_client->status.Succeeded()) << m_client->status.GetText().toStdString();
        m_globals.Context().SetUserId(m_client->userId);
        m_globals.Context().SetUserHandle(m_client->userHandle);
        // The context owns its session; the fixture keeps the transport.
        m_globals.Context().SetServerSession(VAdoptOwned(m_client->session.release()));
    }
    // Runs before the members are destroyed, so the session goes while m_client, which still holds
    // the transport, is alive.
    void TearDown() override { m_globals.Context().DeleteServerSession(); }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_client;
};

TEST_F(ServicesE2E, FolderWorkingFolderIsAskedAndAFailureShown)
{
    VRequestStatus status;
    VFolderRecordArray folders;
    ASSERT_TRUE(m_globals.Context().ServerSession()->GetSubFolders(m_client->userHandle, folders, status))
        << status.GetText().toStdString();
    ASSERT_FALSE(folders.isEmpty());
    RecordingAnswerer answerer;
    QString path = QStringLiteral("unchanged");
    EXPECT_TRUE(QueryFolderWorkingDir(folders.first().GetHFolder(), &path));
    EXPECT_NE(path, QStringLiteral("unchanged"));
    EXPECT_TRUE(answerer.texts.isEmpty());

    // Setting the path back makes a write by the failing call visible: on failure the output must
    // keep what it held, and exactly one text must be shown.
    path = QStringLiteral("unchanged");
    EXPECT_FALSE(QueryFolderWorkingDir(987654, &path));
    EXPECT_EQ(path, QStringLiteral("unchanged"));
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_FALSE(answerer.texts.first().isEmpty());
}

TEST_F(ServicesE2E, ServerVersionTextCarriesTheVersionTheSessionKnows)
{
    VRequestStatus status;
    QString text = QStringLiteral("Tessivo: ");
    ASSERT_TRUE(GetServerVersionText(text, status)) << status.GetText().toStdString();
    const VServerSession *session = m_globals.Context().ServerSession();
    // A first number of zero leaves no version to compare, so the text must keep the prefix it
    // came with. Otherwise answers 2 and 5 would have to give a text that begins with "Версия
    // сервера: 2.5" and a line break.
    if (session->VersionAnswer1() != 0)
        EXPECT_TRUE(text.startsWith(QStringLiteral("Версия сервера: %1.%2\r\n")
                                        .arg(session->VersionAnswer1())
                                        .arg(session->VersionAnswer2())))
            << text.toStdString();
    else
        EXPECT_TRUE(text.startsWith(QStringLiteral("Tessivo: "))) << text.toStdString();
}

} // namespace
