#pragma once

#include "cachefixture.h"
#include "framefixture.h"
#include "dlgsendmessage.h"
#include "localfilemanager.h"
#include "scriptedanswerer.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vcallerfiles.h"
#include "vclientmessages.h"
#include "vcommandlineinfo.h"
#include "vcontrolid.h"
#include "vdlgsearchparent.h"
#include "vdlgtaskssimple.h"
#include "vdoclinks.h"
#include "vdocmanipulator.h"
#include "vlistcommands.h"
#include "vopeninterface.h"
#include "vscriptingui.h"
#include "vsearchresultlist.h"
#include "vserversession.h"
#include "vservicecommands.h"
#include "vversionsdialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

struct Case
{
    const char *command;
    QString answer;
};

// The running client's main window over a real server, with a local file
// cache, the external commands installed as the program installs them.
class OpenInterfaceE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_client = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        ASSERT_TRUE(m_client->status.Succeeded()) << m_client->status.GetText().toStdString();
        m_root = ArchiveRoot(*m_client);
        ASSERT_GT(m_root, 0);
        m_personal = PersonalFolder(*m_client);
        Context().SetUserId(m_client->userId);
        Context().SetUserHandle(m_client->userHandle);
        Context().SetPersonalFolder(m_personal);
        Context().SetServerSession(VAdoptOwned(m_client->session.release()));
        Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(m_cacheFolders.Open().release()));
        m_globals.Settings().m_firstStart = 1;
        m_globals.Settings().m_AutoDisplayOnLineUserMessage = 0;
        VScriptingUi::Install([this] { return &m_options; });
        m_frame = std::make_unique<CMainFrame>(
            VFrameDesktop{std::make_shared<FakeScreen>(), std::make_shared<FakeClock>(), std::make_shared<FakeTray>()});
        m_frame->CreateAndShow(0);
        ASSERT_TRUE(m_files.isValid());
    }
    void TearDown() override
    {
        SetMailSender(nullptr);
        VScriptingUi::Uninstall();
        m_frame.reset();
        Context().DeleteServerSession();
    }

    VClientContext &Context() { return m_globals.Context(); }
    VServerSession &Session() { return *Context().ServerSession(); }
    LocalFileManager &Cache() { return *dynamic_cast<LocalFileManager *>(Context().FileCache()); }

    static QString Run(const QString &command)
    {
        int restore = 1;
        return ExecuteOpenInterfaceCommand(command, restore);
    }
    static QString Run(const char *command) { return Run(QString::fromUtf8(command)); }

    int32_t NewFolder(int32_t parent, const QString &name)
    {
        VFolderRecord folder;
        VRequestStatus status;
        EXPECT_TRUE(Session().CreateFolder(parent, name, folder, status)) << status.GetText().toStdString();
        return folder.GetHFolder();
    }
    int32_t NewDocument(int32_t folder, const QString &name, const QByteArray &content)
    {
        if (!m_setup)
            m_setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        return NewDocumentWithFile(*m_setup, folder, name, content);
    }
    VDocumentRecord Record(int32_t hDoc)
    {
        VDocumentRecord record;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetDocumentInfo(hDoc, 0, record, status)) << status.GetText().toStdString();
        return record;
    }
    // Brings the document's file into the local cache; its path there.
    QString Fetch(int32_t hDoc)
    {
        VDocumentRecord record = Record(hDoc);
        QString path;
        VDocManipulator operation;
        EXPECT_TRUE(operation.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, nullptr, 0));
        return path;
    }
    void Expect(const QList<Case> &cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(Run(c.command), c.answer) << c.command;
    }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    ScriptedAnswerer m_answers;
    CacheFolders m_cacheFolders{QStringLiteral("oiprofile")};
    VCommandLineInfo m_options;
    std::unique_ptr<TestClient> m_client;
    std::unique_ptr<TestClient> m_setup;
    std::unique_ptr<CMainFrame> m_frame;
    int32_t m_root = -1;
    int32_t m_personal = -1;
    QTemporaryDir m_files;
};

