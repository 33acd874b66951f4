// Script files played against the real folder tree and document operations,
// with a real document server on loopback: what reaches the archive, what
// is left on the local disk and what the user is asked.

#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vcommandlineinfo.h"
#include "vcommandlinescripts.h"
#include "vclientsettings.h"
#include "vcp1251.h"
#include "vdoccreator.h"
#include "vdocumenttreeactions.h"
#include "vfiletypecommand.h"
#include "vfiletypes.h"
#include "vfoldertreectrl.h"
#include "vregistry.h"
#include "vscript.h"
#include "vstringtable.h"
#include "vsubscriptionhub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

// Stands for the main window: passes messages on through its hub.
class HubFrame : public VMessageTarget
{
public:
    VSubscriptionHub hub;
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        VLResult answer = 0;
        hub.ForwardMessage(id, wParam, lParam, answer);
        return answer;
    }
};

class ScriptVerbsE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
        InstallStringTable();
    }
    void SetUp() override
    {
        DocsE2E::SetUp();
        m_globals.Settings().m_SaveExpandedTree = 0;
        m_globals.Settings().m_clientIniPath = LocalPath(QStringLiteral("Client.ini"));
        VFolderTreeActions::SetInstance(&m_actions);
        m_tree = std::make_unique<VFolderTreeCtrl>();
        m_tree->SetOwnerFrame(&m_frame, &m_frame.hub);
    }
    void TearDown() override
    {
        m_tree.reset();
        VFolderTreeActions::SetInstance(nullptr);
        DocsE2E::TearDown();
    }

    VScriptTargets Targets() { return {VMessageTargetRef(m_tree.get())}; }
    // Plays the section "Action" of a script file with this text.
    int PlayAction(const QString &text)
    {
        const QString path = WriteFile(QStringLiteral("run%1.ads").arg(m_scripts++), VCp1251::FromUnicode(text));
        VScript script(path, QStringLiteral("Action"));
        return script.Play(Targets());
    }
    QStringList FolderNames(int32_t folder)
    {
        QStringList names;
        for (const VFolderRecord &record : SubFolders(folder))
            names << record.GetName();
        names.sort();
        return names;
    }
    int32_t SubFolder(int32_t parent, const QString &name)
    {
        for (const VFolderRecord &record : SubFolders(parent))
            if (record.GetName() == name)
                return record.GetHFolder();
        return -1;
    }
    // The names of the folder's documents in the order the server made them.
    QStringList DocumentNames(int32_t folder)
    {
        VDocumentRecordArray documents = Documents(folder);
        std::sort(documents.begin(), documents.end(),
                  [](const VDocumentRecord &a, const VDocumentRecord &b) { return a.GetHDoc() < b.GetHDoc(); });
        QStringList names;
        for (const VDocumentRecord &record : documents)
            names << record.GetName();
        return names;
    }
    static QString F(int32_t folder) { return QStringLiteral("F%1").arg(folder); }

    HubFrame m_frame;
    VDocumentTreeActions m_actions;
    std::unique_ptr<VFolderTreeCtrl> m_tree;
    int m_scripts = 0;
};

// SKIP finds the folder first: found, nothing is made; "no such folder"
// (305) goes on to make it; any other failure of the lookup is shown and
// makes nothing. Without SKIP a folder of the same name is the server's
// refusal.
TEST_F(ScriptVerbsE2E, CreateFolderWithSkipLooksFirstAndOnlyNotFoundGoesOn)
{
    const int32_t parent = NewFolder(QStringLiteral("Сценарии"));
    VFolderRecord existing;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateFolder(parent, QStringLiteral("Отчёты"), existing, status));
    const struct
    {
        const char *what;
        QString line;
        int played;
        QStringList folders; // under the parent afterwards
        QString firstMessage; // empty: no question at all
    } cases[] = {
        {"an existing folder with skip", QStringLiteral("CREATEFOLDER=Отчёты,%1,skip").arg(F(parent)), 1,
         {QStringLiteral("Отчёты")}, QString()},
        {"a new folder with skip", QStringLiteral("CREATEFOLDER=\"Акты, 2026\",%1,SKIP").arg(F(parent)), 1,
         {QStringLiteral("Акты, 2026"), QStringLiteral("Отчёты")}, QString()},
        {"an existing folder without skip", QStringLiteral("CREATEFOLDER=Отчёты,%1").arg(F(parent)), 0,
         {QStringLiteral("Акты, 2026"), QStringLiteral("Отчёты")}, QString()},
        {"a parent that is not there", QStringLiteral("CREATEFOLDER=Сироты,F999999,SKIP"), 0,
         {QStringLiteral("Акты, 2026"), QStringLiteral("Отчёты")}, QStringLiteral("")},
        {"a parent that is not a folder reference", QStringLiteral("CREATEFOLDER=Сироты,D5,SKIP"), 0,
         {QStringLiteral("Акты, 2026"), QStringLiteral("Отчёты")}, LoadResString(63679)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The failure's own message, then "stop?": yes.
        ScriptedAnswerer user({VMB::IdOk, VMB::IdYes});
        EXPECT_EQ(PlayAction(QStringLiteral("[Action]\r\n") + c.line + QStringLiteral("\r\n")), c.played);
        EXPECT_EQ(FolderNames(parent), c.folders);
        if (c.played == 1) {
            EXPECT_EQ(user.Count(), 0) << user.LastText().toStdString();
            continue;
        }
        ASSERT_EQ(user.Count(), 2);
        EXPECT_TRUE(user.Questions().at(0).text.contains(c.firstMessage)) << user.Questions().at(0).text.toStdString();
        EXPECT_FALSE(user.Questions().at(0).text.contains(QStringLiteral("Ошибка при выполнении скрипта")));
        EXPECT_TRUE(user.Questions().at(1).text.contains(QStringLiteral("( Ошибка при выполнении команды )")));
    }
    EXPECT_EQ(SubFolder(m_root, QStringLiteral("Сироты")), -1);
}

// One line that does not parse keeps every line of its section from
// running, the good ones before it included.
TEST_F(ScriptVerbsE2E, ASectionWithOneBadLineRunsNothing)
{
    const int32_t parent = NewFolder(QStringLiteral("Без ошибок"));
    const struct
    {
        const char *what;
        QString badLine;
        int messages;
    } cases[] = {
        {"too many arguments", QStringLiteral("CREATEFOLDER=a,b,c,d"), 1},
        {"an unknown verb", QStringLiteral("FORMAT=C:"), 1},
        {"no equals sign", QStringLiteral("EXIT"), 0},
        {"odd quotes", QStringLiteral("MESSAGE=\"a"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedAnswerer user;
        EXPECT_EQ(PlayAction(QStringLiteral("[Action]\r\nCREATEFOLDER=Первая,%1\r\n%2\r\nCREATEFOLDER=Вторая,%1\r\n")
                                 .arg(F(parent), c.badLine)),
                  0);
        EXPECT_EQ(user.Count(), c.messages);
        EXPECT_TRUE(FolderNames(parent).isEmpty());
    }
}

// The folder import takes the files the masks let through, level by level
// (a folder's own files before those of its sub-folders), leaves out
// folders whose names begin with ".", links, pipes and devices, makes the
// folders before the documents and asks before it reads the disk.
TEST_F(ScriptVerbsE2E, ImportFolderCollectsBreadthFirstThroughTheMasks)
{
    for (const char *file : {"Выгрузка/b.txt", "Выгрузка/zz.txt", "Выгрузка/a.doc", "Выгрузка/~черновик.txt",
                             "Выгрузка/sub/c.txt", "Выгрузка/sub/f.log", "Выгрузка/sub/deeper/d.txt",
                             "Выгрузка/.svn/e.txt", "Секрет/ключ.txt"})
        WriteFile(QString::fromUtf8(file), "text");
    const QString source = LocalPath(QStringLiteral("Выгрузка"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(LocalPath(QStringLiteral("Секрет/ключ.txt")), source + QStringLiteral("/ключ.txt")));
    ASSERT_TRUE(QFile::link(LocalPath(QStringLiteral("Секрет")), source + QStringLiteral("/секрет")));

    // Declined: nothing is made, and the user may stop the script.
    const int32_t target = NewFolder(QStringLiteral("Импорт сценария"));
    {
        ScriptedAnswerer user({VMB::IdNo, VMB::IdYes});
        EXPECT_EQ(PlayAction(QStringLiteral("[Action]\r\nIMPORTFOLDER=%1,%2,Новая,*.txt,~*\r\n").arg(source, F(target))), 0);
        ASSERT_EQ(user.Count(), 2);
        EXPECT_EQ(user.Questions().at(0).text, FormatResString(64903, {QFileInfo(source).canonicalFilePath()}));
        EXPECT_TRUE(FolderNames(target).isEmpty());
    }

    // Allowed: a new folder, recursive by default, "~*" left out.
    {
        ScriptedAnswerer user({VMB::IdYes});
        EXPECT_EQ(PlayAction(QStringLiteral("[Action]\r\nIMPORTFOLDER=%1,%2,Новая,*.txt,~*\r\n").arg(source, F(target))), 1);
        EXPECT_EQ(user.Count(), 1);
    }
    const int32_t made = SubFolder(target, QStringLiteral("Новая"));
    ASSERT_NE(made, -1);
    EXPECT_EQ(FolderNames(made), QStringList{QStringLiteral("sub")});
    const int32_t sub = SubFolder(made, QStringLiteral("sub"));
    EXPECT_EQ(FolderNames(sub), QStringList{QStringLiteral("deeper")});
    const int32_t deeper = SubFolder(sub, QStringLiteral("deeper"));
    EXPECT_EQ(DocumentNames(made), (QStringList{QStringLiteral("B"), QStringLiteral("Zz")}));
    EXPECT_EQ(DocumentNames(sub), QStringList{QStringLiteral("C")});
    EXPECT_EQ(DocumentNames(deeper), QStringList{QStringLiteral("D")});
    // Breadth first: "zz.txt" of the top went in before "sub/c.txt".
    const VDocumentRecordArray top = Documents(made);
    const VDocumentRecordArray inSub = Documents(sub);
    ASSERT_EQ(inSub.size(), 1);
    for (const VDocumentRecord &record : top)
        EXPECT_LT(record.GetHDoc(), inSub[0].GetHDoc());

    // Not recursive ("no" is upper-cased by the player), into the folder
    // itself, no exclusions.
    const int32_t flat = NewFolder(QStringLiteral("Импорт без вложенных"));
    {
        ScriptedAnswerer user({VMB::IdYes});
        EXPECT_EQ(PlayAction(QStringLiteral("[Action]\r\nIMPORTFOLDER=%1,%2,,*.txt,,no\r\n").arg(source, F(flat))), 1);
    }
    EXPECT_EQ(DocumentNames(flat),
              (QStringList{QStringLiteral("B"), QStringLiteral("Zz"), QStringLiteral("~черновик")}));
    EXPECT_TRUE(FolderNames(flat).isEmpty());

    // Nothing matches: told so, and the script goes on.
    {
        ScriptedAnswerer user({VMB::IdYes});
        EXPECT_EQ(PlayAction(QStringLiteral("[Action]\r\nIMPORTFOLDER=%1,%2,,*.pdf\r\n").arg(source, F(flat))), 1);
        ASSERT_EQ(user.Count(), 2);
        EXPECT_EQ(user.LastText(), LoadResString(63695));
    }
    // A path that is not absolute is refused before anything is asked.
    {
        ScriptedAnswerer user({VMB::IdOk, VMB::IdYes});
        EXPECT_EQ(PlayAction(QStringLiteral("[Action]\r\nIMPORTFOLDER=Выгрузка,%1\r\n").arg(F(flat))), 0);
        ASSERT_EQ(user.Count(), 2);
        EXPECT_TRUE(user.Questions().at(0).text.contains(QStringLiteral("полным путём")));
    }
    EXPECT_EQ(Documents(flat).size(), 3);
}

// A file put into the archive by a script is then kept, deleted or moved
// to the desktop's wastebasket as the mode says; the deletion asks first.
// A bad mode is reported after the document went in, with the file kept.
TEST_F(ScriptVerbsE2E, AddNewDocumentUploadsAndThenKeepsOrRemovesTheFileByItsMode)
{
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    const struct
    {
        const char *what;
        QString mode;
        QList<int> answers;
        bool uploaded;
        bool fileKept;
        bool inTrash;
        QString message; // the first question, if any
    } cases[] = {
        {"no mode keeps the file", QString(), {}, true, true, false, QString()},
        {"delete, allowed", QStringLiteral("delete"), {VMB::IdYes}, true, false, false, QStringLiteral("удалить файл")},
        {"delete, declined", QStringLiteral("DELETE"), {VMB::IdNo}, true, true, false, QStringLiteral("удалить файл")},
        {"recycle, allowed", QStringLiteral("recycle"), {VMB::IdYes}, true, false, true, QStringLiteral("в корзину")},
        {"an unknown mode", QStringLiteral("shred"), {VMB::IdOk, VMB::IdNo}, true, true, false, LoadResString(63678)},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t folder = NewFolder(QStringLiteral("Документы %1").arg(index));
        const QString name = QStringLiteral("акт%1.txt").arg(index++);
        const QString file = WriteFile(name, "содержимое");
        ScriptedAnswerer user(c.answers);
        VScript script;
        EXPECT_EQ(script.PlayLine(Targets(), QStringLiteral("ADDNEWDOCUMENT=%1,%2,Акт приёмки,%3").arg(file, F(folder), c.mode)), 1);
        const VDocumentRecordArray documents = Documents(folder);
        ASSERT_EQ(documents.size(), c.uploaded ? 1 : 0);
        EXPECT_EQ(documents[0].GetName(), QStringLiteral("Акт приёмки"));
        EXPECT_EQ(Content(documents[0].GetHDoc()), QByteArray("содержимое"));
        EXPECT_EQ(QFileInfo::exists(file), c.fileKept);
        EXPECT_EQ(QFileInfo::exists(trash + QLatin1Char('/') + name), c.inTrash);
        if (c.message.isEmpty()) {
            EXPECT_EQ(user.Count(), 0) << user.LastText().toStdString();
        } else {
            ASSERT_GE(user.Count(), 1);
            EXPECT_TRUE(user.Questions().at(0).text.contains(c.message)) << user.Questions().at(0).text.toStdString();
        }
    }

    // Only an absolute path to a regular file is taken: nothing is made
    // for a relative path, a pipe, a folder or a link.
    const int32_t folder = NewFolder(QStringLiteral("Не файлы"));
    const QString pipe = LocalPath(QStringLiteral("канал.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = LocalPath(QStringLiteral("ссылка.txt"));
    ASSERT_TRUE(QFile::link(WriteFile(QStringLiteral("цель.txt"), "x"), link));
    for (const QString &path : {QStringLiteral("акт0.txt"), pipe, LocalPath(QString()), link}) {
        SCOPED_TRACE(path.toStdString());
        ScriptedAnswerer user({VMB::IdOk, VMB::IdNo});
        VScript script;
        EXPECT_EQ(script.PlayLine(Targets(), QStringLiteral("ADDNEWDOCUMENT=%1,%2").arg(path, F(folder))), 1);
        ASSERT_EQ(user.Count(), 2);
        EXPECT_TRUE(user.Questions().at(0).text.contains(QStringLiteral("не является обычным файлом")));
        EXPECT_TRUE(Documents(folder).isEmpty());
    }
}

// An ".ads" document of the archive, opened the way the desktop opens the
// type (the program with "/Script" and the file), goes through the same
// questions as any script from outside: its lines are shown first, and its
// folder import asks once more naming the folder; a "No" at either uploads
// nothing.
TEST_F(ScriptVerbsE2E, AHostileScriptFromTheArchiveAsksBeforeItRuns)
{
    WriteFile(QStringLiteral("home/.ssh/id_rsa"), "secret");
    const QString secrets = LocalPath(QStringLiteral("home/.ssh"));
    const int32_t shared = NewFolder(QStringLiteral("Общая"));
    const int32_t drop = NewFolder(QStringLiteral("Чужая"));
    const QString hostile = WriteFile(QStringLiteral("upload/Отчёт.ads"),
                                      VCp1251::FromUnicode(QStringLiteral("[Action]\r\nIMPORTFOLDER=%1,%2,,*\r\n")
                                                               .arg(secrets, F(drop))));
    VDocCreator creator;
    VDocumentRecord stored;
    ASSERT_EQ(creator.CreateDocumentFromFile(QStringLiteral("Отчёт"), hostile, shared, false, &stored, false, nullptr), 1);
    ASSERT_EQ(RegisterScriptFileType(), VRegistry::Success);

    const struct
    {
        const char *what;
        QList<int> answers;
        int questions;
        bool uploaded;
    } cases[] = {
        {"declined when shown", {VMB::IdNo}, 1, false},
        {"declined when the import names its folder", {VMB::IdYes, VMB::IdNo, VMB::IdYes}, 3, false},
        {"allowed twice", {VMB::IdYes, VMB::IdYes}, 2, true},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The document's file as the archive hands it out.
        const QString opened = WriteFile(QStringLiteral("cache%1/Отчёт.ads").arg(index++), Content(stored.GetHDoc()));
        QStringList arguments = FileTypeCommandLine(opened, QString());
        ASSERT_GE(arguments.size(), 3);
        EXPECT_EQ(arguments.at(1), QStringLiteral("/Script"));
        arguments.removeFirst();
        VCommandLineInfo options;
        options.Parse(arguments);
        ScriptedAnswerer user(c.answers);
        VCommandLineScripts::RunStartup(options, Targets());
        VCommandLineScripts::RunPending(options, Targets(), {});
        ASSERT_EQ(user.Count(), c.questions);
        EXPECT_TRUE(user.Questions().at(0).text.contains(QStringLiteral("[Action] IMPORTFOLDER=") + secrets))
            << user.Questions().at(0).text.toStdString();
        if (c.questions > 1) {
            EXPECT_TRUE(user.Questions().at(1).text.contains(QFileInfo(secrets).canonicalFilePath()));
        }
        EXPECT_EQ(Documents(drop).isEmpty(), !c.uploaded);
        EXPECT_TRUE(options.IsEmpty());
    }
}

} // namespace
