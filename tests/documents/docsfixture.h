#pragma once

#include "scriptedanswerer.h"
#include "serverfixture.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vserversession.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Every field of a document's card as the server keeps it, one "field=value"
// text each, times to the second.
QStringList CardOnServer(const VDocumentRecord &record);

// A real server on loopback with the sample archive, the client context
// logged in as the administrator, and a scripted answerer for the questions.
class DocsE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_client = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        ASSERT_TRUE(m_client->status.Succeeded()) << m_client->status.GetText().toStdString();
        Context().SetUserId(m_client->userId);
        Context().SetUserHandle(m_client->userHandle);
        m_root = ArchiveRoot(*m_client);
        ASSERT_GT(m_root, 0);
        // The context owns its session; the fixture keeps the transport.
        Context().SetServerSession(VAdoptOwned(m_client->session.release()));
        ASSERT_TRUE(m_files.isValid());
    }
    void TearDown() override { Context().DeleteServerSession(); }

    VClientContext &Context() { return m_globals.Context(); }
    VServerSession &Session() { return *Context().ServerSession(); }

    // A fresh folder under the archive's top folder.
    int32_t NewFolder(const QString &name)
    {
        VFolderRecord folder;
        VRequestStatus status;
        EXPECT_TRUE(Session().CreateFolder(m_root, name, folder, status)) << status.GetText().toStdString();
        return folder.GetHFolder();
    }
    VDocumentRecordArray Documents(int32_t folder)
    {
        VDocumentRecordArray documents;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetFolderDocuments(folder, 0, documents, status)) << status.GetText().toStdString();
        return documents;
    }
    VFolderRecordArray SubFolders(int32_t folder)
    {
        VFolderRecordArray folders;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetSubFolders(folder, folders, status)) << status.GetText().toStdString();
        return folders;
    }
    // The document's record as the server has it now.
    VDocumentRecord Record(int32_t hDoc)
    {
        VDocumentRecord record;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetDocumentInfo(hDoc, 0, record, status)) << status.GetText().toStdString();
        return record;
    }
    QByteArray Content(int32_t hDoc);
    // A document card without content, by the current user; its handle.
    int32_t NewCard(int32_t folder, const QString &name, const QString &extension = QStringLiteral(".txt"),
                    const QString &workingDir = QString());
    // A document with content as its first file; its handle, or -1.
    int32_t NewDocument(int32_t folder, const QString &name, const QByteArray &content);
    // A local file below the test's folder, with its folders.
    QString WriteFile(const QString &relative, const QByteArray &content);
    QString LocalPath(const QString &relative) const { return m_files.filePath(relative); }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_client;
    int32_t m_root = -1;
    QTemporaryDir m_files;
};
