#pragma once

// The document operations against a document server on loopback: ivanov's
// session with his personal folder and a real local file cache, a second
// session as the administrator, and the environment the operations run in,
// recording the requests sent and the messages posted.

#include "cachefixture.h"
#include "serverfixture.h"
#include "testenv.h"

#include "vclientmessages.h"
#include "vdocmanipulator.h"
#include "vrequeststatus.h"

#include <gtest/gtest.h>

#include <QFileInfo>

inline const TestTransport kDocOperationTransport{"TcpPlain", false, false};

// The owner's write permission: what the read-only state of a file is here.
inline bool IsWritable(const QString &path)
{
    return (QFileInfo(path).permissions() & QFileDevice::WriteOwner) != 0;
}

class DocOperationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClientMessages();
        client = server.Login(kDocOperationTransport, QStringLiteral("ivanov"));
        ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        other = server.Login(kDocOperationTransport, QStringLiteral("admin"));
        ASSERT_TRUE(other->status.Succeeded()) << other->status.GetText().toStdString();
        folder = PersonalFolder(*client);
        ASSERT_GE(folder, 0);
        cache = folders.Open();
        client->session->SetProgressCallback([this](int32_t phase, int32_t value) {
            if (phase == VServerSession::PhaseRequestBegins)
                requests.append(value);
        });
    }

    // Messages in vetoes are answered 1 (refused), every other one 0.
    VDocEnvironment Environment()
    {
        VDocEnvironment environment;
        environment.session = client->session.get();
        environment.cache = cache.get();
        environment.userId = client->userId;
        environment.userName = QStringLiteral("ivanov");
        // The test's own folders stand for the folders the user allowed.
        environment.allowedFolders = {TestEnv::Root()};
        environment.send = [this](VMessageId id, VWParam, VLParam) -> VLResult {
            sent.append(id);
            return vetoes.contains(id) ? 1 : 0;
        };
        return environment;
    }

    VDocumentRecord Record(int32_t hDoc)
    {
        VDocumentRecord record;
        EXPECT_TRUE(client->session->GetDocumentInfo(hDoc, 0, record, client->status))
            << client->status.GetText().toStdString();
        return record;
    }

    CacheFolders folders;
    ServerFixture server{false};
    std::unique_ptr<TestClient> client;
    std::unique_ptr<TestClient> other;
    std::unique_ptr<LocalFileManager> cache;
    int32_t folder = -1;
    QList<int32_t> requests;
    QList<VMessageId> sent;
    QList<VMessageId> vetoes;
};
