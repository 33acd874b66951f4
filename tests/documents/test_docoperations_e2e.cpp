// The document operations against a document server on loopback: opening
// for viewing and editing, the local-copy questions, check-out and check-in,
// compound documents, and the refusal of places a server must not decide.

#include "docoperationfixture.h"
#include "openwatch.h"

#include "varchive.h"
#include "vaskuser.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vdatetimetext.h"
#include "vclientmessages.h"
#include "vdesktopapps.h"
#include "vdocmanipulator.h"
#include "vdocumentcells.h"
#include "documentlistinfoitem.h"
#include "vfilenames.h"
#include "vfilewriter.h"
#include "vsystemerrors.h"
#include "vnamevalidator.h"
#include "vfiletypes.h"
#include "vfolderrecords.h"
#include "vrequeststatus.h"
#include "vrunprogram.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers questions by a part of their text; records every question.
class ScriptedAnswers : public VAskUser
{
public:
    ScriptedAnswers() { VAskUser::SetInstance(this); }
    ~ScriptedAnswers() override { VAskUser::SetInstance(nullptr); }

    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int, const QList<VMessageBoxButton> &buttons,
                       int) override
    {
        asked.append(text);
        styles.append(style);
        buttonSets.append(buttons);
        if (onAsk)
            onAsk(text);
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            if (text.contains(it->first))
                return it->second;
        }
        return fallback;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }

    int CountOf(const QString &part) const
    {
        int count = 0;
        for (const QString &text : asked)
            count += text.contains(part) ? 1 : 0;
        return count;
    }

    QList<QPair<QString, int>> answers;
    // Runs at every question before it is answered.
    std::function<void(const QString &)> onAsk;
    QStringList asked;
    QList<uint32_t> styles;
    QList<QList<VMessageBoxButton>> buttonSets;
    int fallback = VMB::IdOk;
};

// Remembers what the operations asked of the windows above them.
class RecordingWindows : public VDocOperationWindows
{
public:
    RecordingWindows() { VDocOperationWindows::SetInstance(this); }
    ~RecordingWindows() override { VDocOperationWindows::SetInstance(nullptr); }

    int ConfirmCheckOut(const VDocumentRecord &record, VTakeRecord &take, bool *viewOnly) override
    {
        ++checkOutDialogs;
        take.SetIntentions(intentions);
        *viewOnly = tickViewOnly;
        return VDocOperationWindows::ConfirmCheckOut(record, take, nullptr) && confirm;
    }
    void SendDocumentMessage(const VDocumentRecord &, const QString &text, int32_t recipient) override
    {
        messages.append(text);
        recipients.append(recipient);
    }
    bool ConfirmWorkFolder(const QString &folder, const VDocumentRecord &) override
    {
        offeredFolders.append(folder);
        return allowWorkFolders;
    }

    void EncodingCommands(int, QString *reader, QString *editor, bool *shortName) override
    {
        *reader = *editor = settingsOpened >= configuredAfter ? encodingCommand : QString();
        *shortName = false;
    }
    int OpenEncodingSettings() override
    {
        ++settingsOpened;
        return 1;
    }

    // "Сохранить как": the local copy as the source, into savePath.
    int ChooseCopySource(const VDocumentRecord &, int &source) override
    {
        source = 1;
        return 1;
    }
    int ChooseSavePath(const QString &, const QString &, const QString &, const QString &, QString &path) override
    {
        path = savePath;
        return savePath.isEmpty() ? VMB::IdCancel : VMB::IdOk;
    }

    QString savePath;
    QString encodingCommand;
    int configuredAfter = 0;
    int settingsOpened = 0;
    int checkOutDialogs = 0;
    QString intentions = QStringLiteral("правка");
    bool tickViewOnly = false;
    bool confirm = true;
    QStringList messages;
    QList<int32_t> recipients;
    QStringList offeredFolders;
    bool allowWorkFolders = false;
};

class DocOperationsTest : public DocOperationFixture
{
protected:
    void SetUp() override
    {
        DocOperationFixture::SetUp();
        editorLog = TestEnv::MakeDir(QStringLiteral("editor")) + QStringLiteral("/log.txt");
        qputenv("DOC_TEST_EDITOR_LOG", editorLog.toLocal8Bit());
    }

    // Forgets every cached file and deletes the cache folder's files, so a
    // case starts with nothing local.
    // A folder every user may write into (no sticky rule), allowed as a
    // working folder by the victim; empty when it cannot be made so.
    static QString AllowedSharedFolder(VClientGlobals &globals, const QString &name)
    {
        const QString shared = TestEnv::MakeDir(name);
        if (!QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::WriteOther
                                               | QFileDevice::ExeOther))
            return QString();
        globals.Settings().m_AllowedFolders = {shared};
        return shared;
    }
    void EmptyCache()
    {
        QList<VCacheKey> keys;
        cache->GetAllKeys(keys);
        for (const VCacheKey &key : keys)
            cache->RemoveEntry(key, false);
        QDir(folders.config.cacheFolder).removeRecursively();
        QDir().mkpath(folders.config.cacheFolder);
    }

    int Downloads() const { return int(requests.count(VOperation::GetDocumentFile)); }

    // The lines the stand-in editor wrote, once it has written count of them.
    QStringList EditorRuns(int count)
    {
        QElapsedTimer waited;
        waited.start();
        QStringList lines;
        while (waited.elapsed() < 20000) {
            lines = QString::fromLocal8Bit(TestEnv::ReadFile(editorLog)).split(u'\n', Qt::SkipEmptyParts);
            if (lines.size() >= count)
                break;
            QThread::msleep(20);
        }
        return lines;
    }

    QString editorLog;
};

TEST_F(DocOperationsTest, ViewingPlacesAReadOnlyCopyInTheCacheAndReusesIt)
{
    const QByteArray content = "first version\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Отчёт"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);

    for (int round = 0; round < 2; ++round) {
        VDocManipulator manipulator(Environment());
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        ASSERT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 1) << "round " << round;
    }
    EXPECT_EQ(Downloads(), 1) << "a current copy is not fetched again";

    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
    EXPECT_TRUE(entry.fullPath.startsWith(folders.config.cacheFolder)) << entry.fullPath.toStdString();
    EXPECT_EQ(entry.for_edit, 0);
    EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), content);
    EXPECT_FALSE(IsWritable(entry.fullPath));
    EXPECT_EQ(QFileInfo(entry.fullPath).lastModified().toSecsSinceEpoch(),
              record.GetModified().GetLocalTime().toSecsSinceEpoch());

    const QStringList runs = EditorRuns(2);
    ASSERT_EQ(runs.size(), 2);
    for (const QString &run : runs)
        EXPECT_EQ(run, entry.fullPath + QStringLiteral("|0"));
    EXPECT_TRUE(sent.contains(RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT));
    EXPECT_TRUE(sent.contains(RWM_DOCMANIPULATOR_UPDATE_HANDLE));
}

// A script document opened by its type is handed, as its cached file, to
// the running client's script player; no program is started for it.
TEST_F(DocOperationsTest, AScriptDocumentIsHandedToTheRunningClientsScriptPlayer)
{
    const QByteArray content = "[Action]\r\nEXIT=0\r\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Сценарий"), content, QStringLiteral(".ads"));
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    // Every start registers the type, with this program as its application.
    ASSERT_EQ(RegisterScriptFileType(), VRegistry::Success);
    QStringList handed;
    SetScriptFileRunner([&handed](const QString &path) {
        handed << path;
        return true;
    });
    VDocManipulator manipulator(Environment());
    ASSERT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 1);
    SetScriptFileRunner(nullptr);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(TestEnv::ReadFile(handed.first()), content);
    EXPECT_TRUE(handed.first().endsWith(QStringLiteral(".ads")));
}

TEST_F(DocOperationsTest, EditingTakesTheDocumentAndStartsTheEditorOnAWritableCopy)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Договор"), "clause 1\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    RecordingWindows windows;
    VDocEnvironment environment = Environment();
    environment.options.confirmOnEdit = 1;

    VDocManipulator manipulator(environment);
    manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
    ASSERT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeEdit, 1, 0), 1);

    EXPECT_EQ(windows.checkOutDialogs, 1);
    EXPECT_EQ(record.GetHolderId(), client->userId) << "the record is re-read after the take";
    VDocumentRecord seen;
    ASSERT_TRUE(other->session->GetDocumentInfo(hDoc, 0, seen, other->status));
    EXPECT_EQ(seen.GetHolderId(), client->userId) << "another user sees the holder";
    EXPECT_TRUE(requests.contains(VOperation::TakeDocument));

    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
    EXPECT_EQ(entry.for_edit, 1);
    const QStringList runs = EditorRuns(1);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first(), entry.fullPath + QStringLiteral("|1"));
    EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), QByteArray("clause 1\nedited\n"));

    // The messages of the check-out came in their order around the take.
    const qsizetype before = sent.indexOf(RWM_DOCMANIPULATOR_BEFORE_CHECK_OUT_DOCUMENT);
    const qsizetype after = sent.indexOf(RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT);
    ASSERT_GE(before, 0);
    EXPECT_GT(after, before);
}

TEST_F(DocOperationsTest, AVetoOrACancelledDialogLeavesTheDocumentFree)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Вето"), "v");
    ASSERT_GT(hDoc, 0);
    struct Case
    {
        const char *name;
        bool veto;
        bool confirm;
        bool viewOnly;
        int expectedDownloads;
    };
    const Case cases[] = {
        {"veto of the check-out", true, true, false, 0},
        {"check-out dialog cancelled", false, false, false, 0},
        {"only for viewing ticked", false, true, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindows windows;
        windows.confirm = c.confirm;
        windows.tickViewOnly = c.viewOnly;
        vetoes.clear();
        if (c.veto)
            vetoes.append(RWM_DOCMANIPULATOR_BEFORE_CHECK_OUT_DOCUMENT);
        requests.clear();
        EmptyCache();
        VDocEnvironment environment = Environment();
        environment.options.confirmOnEdit = 1;
        VDocManipulator manipulator(environment);
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        VDocumentRecord record = Record(hDoc);
        VRequestStatus status;
        EXPECT_EQ(manipulator.CheckOut(record, status, nullptr, 1), 0);
        EXPECT_TRUE(status.Succeeded());
        EXPECT_FALSE(requests.contains(VOperation::TakeDocument));
        EXPECT_EQ(Record(hDoc).GetHolderId(), 0);
        EXPECT_EQ(Downloads(), c.expectedDownloads);
    }
}

TEST_F(DocOperationsTest, ReleasingIsRefusedWhileAnotherUserHoldsTheDocument)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Чужой"), "x");
    ASSERT_GT(hDoc, 0);
    VTakeRecord take;
    take.SetDocument(VURL(QStringLiteral("D%1").arg(hDoc)));
    ASSERT_TRUE(other->session->TakeDocument(take, other->status)) << other->status.GetText().toStdString();

    struct Case
    {
        const char *name;
        int force;
        const char *shown;
        bool sendsRelease;
    };
    const Case cases[] = {
        {"not forced: the notice, nothing sent", 0, "так как он Вами не занят для редактирования", false},
        {"forced: the server refuses", 1, "другим пользователем", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnswers answers;
        requests.clear();
        sent.clear();
        VDocManipulator manipulator(Environment());
        VDocumentRecord record = Record(hDoc);
        VRequestStatus status;
        EXPECT_EQ(manipulator.CheckIn(record, status, 0, c.force, nullptr), 0);
        EXPECT_EQ(answers.CountOf(QString::fromUtf8(c.shown)), 1) << answers.asked.join(u'\n').toStdString();
        EXPECT_EQ(requests.contains(VOperation::ReleaseDocument), c.sendsRelease);
        EXPECT_FALSE(sent.contains(RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT));
        EXPECT_EQ(Record(hDoc).GetHolderId(), other->userId);
    }

    // Editing it offers viewing, a message to the holder, or nothing.
    struct Offer
    {
        const char *name;
        int answer;
        int result;
        int messages;
        int downloads;
    };
    const Offer offers[] = {
        {"open for viewing", VMB::IdCustomFirst, 1, 0, 1},
        {"message to the holder", VMB::IdCustomFirst + 1, 0, 1, 0},
        {"cancel", VMB::IdCustomFirst + 2, 0, 0, 0},
    };
    for (const Offer &offer : offers) {
        SCOPED_TRACE(offer.name);
        ScriptedAnswers answers;
        answers.answers.append({QStringLiteral("уже редактирует пользователь"), offer.answer});
        RecordingWindows windows;
        EmptyCache();
        requests.clear();
        VDocManipulator manipulator(Environment());
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        VDocumentRecord record = Record(hDoc);
        EXPECT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeEdit, 1, 0), offer.result);
        EXPECT_EQ(windows.messages.size(), offer.messages);
        if (offer.messages) {
            EXPECT_TRUE(windows.messages.first().contains(QStringLiteral("Чужой")));
            EXPECT_TRUE(windows.messages.first().contains(QStringLiteral("С уважением, ivanov.")));
            EXPECT_EQ(windows.recipients.first(), other->userId);
        }
        EXPECT_EQ(Downloads(), offer.downloads);
    }
}

// The five local-copy questions, each answered three ways: the local file is
// used (nothing fetched), the server's file replaces it, or nothing opens.
TEST_F(DocOperationsTest, LocalCopyQuestionsDecideBetweenTheLocalAndTheServersFile)
{
    const QByteArray serverContent = "server text\n";
    const QByteArray localContent = "local changes\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Копия"), serverContent);
    ASSERT_GT(hDoc, 0);
    const int32_t otherDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Другой"), "o");
    ASSERT_GT(otherDoc, 0);

    enum Setup { OlderEdited, Newer, SameTimeOtherLength, OtherDocumentInWorkDir, UnknownWorkDirFile };
    struct Question
    {
        const char *name;
        Setup setup;
        const char *text;
        int cancelId;
    };
    const Question questions[] = {
        {"A", OlderEdited, "отмеченный как взятый на редактирование, имеет более раннюю дату", VMB::IdCancel},
        {"B", Newer, "имеет более позднюю дату, возможно, он был изменен. Открыть", VMB::IdCancel},
        {"C", SameTimeOtherLength, "ту же дату изменения, что и на сервере, но другую длину", VMB::IdCancel},
        {"D", OtherDocumentInWorkDir, "не ту редакцию или идентификатор", VMB::IdCustomFirst + 2},
        {"E", UnknownWorkDirFile, "в рабочем каталоге уже существует", VMB::IdCustomFirst + 2},
    };
    struct Answer
    {
        const char *name;
        int id; // 0: the question's own cancel button
        int result;
        bool local;
    };
    const Answer answers[] = {
        {"use the local file", VMB::IdCustomFirst, 1, true},
        {"overwrite from the server", VMB::IdCustomFirst + 1, 1, false},
        {"cancel", 0, 0, true},
    };

    for (const Question &question : questions) {
        for (const Answer &answer : answers) {
            SCOPED_TRACE(std::string(question.name) + ": " + answer.name);
            EmptyCache();
            VDocumentRecord record = Record(hDoc);
            const int64_t serverTime = record.GetModified().GetLocalTime().toSecsSinceEpoch();
            const QString workDir = TestEnv::MakeDir(QStringLiteral("work%1%2").arg(question.name).arg(answer.id));
            QString localPath;
            VRequestStatus status;
            if (question.setup == OlderEdited || question.setup == Newer || question.setup == SameTimeOtherLength) {
                localPath = folders.PutFile(QStringLiteral("Q/") + record.GetName() + record.GetExtension(),
                                            localContent);
                ASSERT_TRUE(cache->AddFile({hDoc, record.GetEdition()}, QString(), QStringLiteral("Q/Копия.txt"),
                                           question.setup == OlderEdited ? 1 : 0, record, status))
                    << status.GetText().toStdString();
                const int64_t offset = question.setup == OlderEdited ? -600 : (question.setup == Newer ? 600 : 0);
                CacheFolders::Stamp(localPath, serverTime + offset);
            } else {
                record.SetWorkingDir(workDir);
                localPath = workDir + QStringLiteral("/Копия.txt");
                ASSERT_TRUE(TestEnv::WriteFile(localPath, localContent));
                CacheFolders::Stamp(localPath, serverTime - 600);
                if (question.setup == OtherDocumentInWorkDir) {
                    ASSERT_TRUE(cache->AddFile({otherDoc, 1}, QString(), localPath, 0, Record(otherDoc), status))
                        << status.GetText().toStdString();
                }
            }
            ScriptedAnswers asked;
            asked.answers.append({QString::fromUtf8(question.text), answer.id ? answer.id : question.cancelId});
            requests.clear();
            VDocManipulator manipulator(Environment());
            QString path;
            EXPECT_EQ(manipulator.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, nullptr, 0),
                      answer.result);
            ASSERT_FALSE(asked.asked.isEmpty());
            EXPECT_TRUE(asked.asked.first().contains(QString::fromUtf8(question.text)))
                << asked.asked.join(u'\n').toStdString();
            ASSERT_EQ(asked.buttonSets.first().size(), 3);
            EXPECT_EQ(asked.buttonSets.first()[1].text, QStringLiteral("Переписать"));
            EXPECT_EQ(Downloads(), answer.local ? 0 : 1);
            if (answer.result) {
                EXPECT_EQ(TestEnv::ReadFile(path), answer.local ? localContent : serverContent);
            }
            if (answer.local) {
                EXPECT_EQ(TestEnv::ReadFile(localPath), localContent) << "a refused copy stays as it was";
            }
        }
    }
}

TEST_F(DocOperationsTest, AWorkingFolderFileMatchingTheServerIsAdoptedWithoutAQuestion)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Рабочий"), "same\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString workDir = TestEnv::MakeDir(QStringLiteral("adopt"));
    record.SetWorkingDir(workDir);
    const QString path = workDir + QStringLiteral("/Рабочий.txt");
    ASSERT_TRUE(TestEnv::WriteFile(path, "same\n"));
    CacheFolders::Stamp(path, record.GetModified().GetLocalTime().toSecsSinceEpoch());
    ScriptedAnswers asked;
    VDocManipulator manipulator(Environment());
    QString placed;
    ASSERT_EQ(manipulator.GetLatestVersion(record, &placed, VDocManipulator::ModeView, 1, nullptr, nullptr, 0), 1);
    EXPECT_EQ(placed, path);
    EXPECT_TRUE(asked.asked.isEmpty()) << asked.asked.join(u'\n').toStdString();
    EXPECT_EQ(Downloads(), 0);
    VCacheKey owner;
    ASSERT_TRUE(cache->FindKeyByPath(path, owner));
    EXPECT_EQ(owner, (VCacheKey{hDoc, record.GetEdition()}));
}

TEST_F(DocOperationsTest, ReceivingForEditingKeepsTheOldCopyAsBak)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Бэкап"), "from server\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString path = folders.config.cacheFolder + QStringLiteral("B/Бэкап.txt");
    ASSERT_TRUE(TestEnv::WriteFile(path, "my old edit\n"));
    VDocManipulator manipulator(Environment());
    ASSERT_EQ(manipulator.ReceiveFile(record, QStringLiteral("B/Бэкап.txt"), path, VDocManipulator::ModeEdit, nullptr),
              1);
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("from server\n"));
    EXPECT_EQ(TestEnv::ReadFile(path + QStringLiteral(".BAK")), QByteArray("my old edit\n"));
    EXPECT_TRUE(IsWritable(path));

    // A record whose length disagrees with the file: refused without a
    // question for an empty file, after one otherwise; the copy before stays.
    struct Case
    {
        const char *name;
        int32_t size;
        int answer;
        int questions;
        int result;
    };
    const Case cases[] = {
        {"accepted", 999, VMB::IdOk, 1, 1},
        {"refused", 999, VMB::IdCancel, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnswers asked;
        asked.answers.append({QStringLiteral("возможно, антивирусной программой"), c.answer});
        VDocumentRecord wrong = record;
        wrong.SetSize(c.size);
        const QString target = folders.config.cacheFolder + QStringLiteral("L/") + QString::fromUtf8(c.name) + ".txt";
        ASSERT_TRUE(TestEnv::WriteFile(target, "before\n"));
        VRequestStatus errors;
        VRequestStatus status;
        EXPECT_EQ(manipulator.DownloadFile(target, wrong, 0, status, VDocManipulator::ModeView), 1);
        EXPECT_EQ(asked.CountOf(QStringLiteral("антивирусной")), c.questions);
        EXPECT_EQ(status.Succeeded(), c.result == 1);
        EXPECT_EQ(TestEnv::ReadFile(target), c.result ? QByteArray("from server\n") : QByteArray("before\n"));
        if (!c.result) {
            EXPECT_TRUE(status.GetText().contains(QStringLiteral("не совпадает с ожидаемой длиной")));
        }
    }
}

// A folder whose file system has no hard links (FAT, exFAT, many network
// shares answer the link with EPERM): the ".BAK" of an edited copy is a
// copy then; where that fails too, or the new file cannot be put in place,
// the fetch stops, the edited copy stays, and an older ".BAK" moved aside
// comes back under its name.
TEST_F(DocOperationsTest, TheBakOfAnEditedCopyIsKeptWhereHardLinksFailOrTheFetchStops)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Правка"), "from server\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString relative = QStringLiteral("E/Правка.txt");
    const QString path = folders.config.cacheFolder + relative;
    const QString name = QFileInfo(path).fileName();
    const QString bak = path + QStringLiteral(".BAK");
    const QString older = path + QStringLiteral(".1.BAK");

    struct Case
    {
        const char *what;
        bool linkRefused;
        VFileStep failing; // for the .BAK copy or the document's file; Open: nothing fails
        bool failBak;
        bool fetched;
    };
    const Case cases[] = {
        {"no hard links: copied", true, VFileStep::Open, false, true},
        {"no hard links, the copy refused too", true, VFileStep::Write, true, false},
        {"the copy's sync refused", true, VFileStep::Sync, true, false},
        {"the new file not put in place after a copy", true, VFileStep::Rename, false, false},
        {"the new file not put in place after a link", false, VFileStep::Rename, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TestEnv::WriteFile(path, "my edit\n"));
        ASSERT_TRUE(TestEnv::WriteFile(bak, "older edit\n"));
        QFile::remove(older);
        ScriptedAnswers asked;
        int links = 0;
        VFileWriter::SetFaultHookForTests([&](VFileStep step, const QString &target) {
            if (step == VFileStep::Link) {
                ++links;
                return c.linkRefused ? EPERM : 0;
            }
            const bool forBak = target.endsWith(QStringLiteral(".BAK"));
            const bool forFile = target == name;
            if (c.failing != VFileStep::Open && step == c.failing && (c.failBak ? forBak : forFile))
                return ENOSPC;
            return 0;
        });
        VDocManipulator manipulator(Environment());
        const int result = manipulator.ReceiveFile(record, relative, path, VDocManipulator::ModeEdit, nullptr);
        VFileWriter::SetFaultHookForTests({});
        EXPECT_EQ(links, 1);
        EXPECT_EQ(result, c.fetched ? 1 : 0);
        if (c.fetched) {
            EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("from server\n"));
            EXPECT_EQ(TestEnv::ReadFile(bak), QByteArray("my edit\n"));
            EXPECT_FALSE(IsWritable(bak));
            EXPECT_EQ(TestEnv::ReadFile(older), QByteArray("older edit\n"));
            EXPECT_TRUE(asked.asked.isEmpty()) << asked.asked.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("my edit\n"));
            EXPECT_EQ(TestEnv::ReadFile(bak), QByteArray("older edit\n"));
            EXPECT_FALSE(QFileInfo::exists(older));
            ASSERT_EQ(asked.asked.size(), 1);
            EXPECT_TRUE(asked.asked.first().contains(c.failBak ? QStringLiteral("Правка.txt.BAK") : name))
                << asked.asked.first().toStdString();
            EXPECT_TRUE(asked.asked.first().contains(FormatSystemError(ENOSPC))) << asked.asked.first().toStdString();
        }
        // Nothing half-made is left beside them.
        QStringList expected{name, name + QStringLiteral(".BAK")};
        if (c.fetched)
            expected.append(name + QStringLiteral(".1.BAK"));
        expected.sort();
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        if (c.fetched)
            manipulator.DeleteLocalCopy(record);
        QFile::setPermissions(bak, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(older);
    }
}

// A view copy (read-only) whose new version fails while it is written
// stays read-only and as it was.
TEST_F(DocOperationsTest, AFetchThatFailsInItsWriteLeavesAViewCopyReadOnly)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Смотр"), "from server\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString path = folders.config.cacheFolder + QStringLiteral("V/Смотр.txt");
    ASSERT_TRUE(TestEnv::WriteFile(path, "viewed\n"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    for (const VFileStep failing : {VFileStep::Write, VFileStep::Close, VFileStep::Rename}) {
        ScriptedAnswers asked;
        VFileWriter::SetFaultHookForTests([&](VFileStep step, const QString &) { return step == failing ? EIO : 0; });
        VDocManipulator manipulator(Environment());
        VRequestStatus status;
        EXPECT_EQ(manipulator.DownloadFile(path, record, 0, status, VDocManipulator::ModeView), 0);
        VFileWriter::SetFaultHookForTests({});
        EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("viewed\n"));
        EXPECT_FALSE(IsWritable(path));
        EXPECT_EQ(asked.asked.size(), 1);
    }
    // Fetched whole, the new file may be written.
    VDocManipulator manipulator(Environment());
    VRequestStatus status;
    EXPECT_EQ(manipulator.DownloadFile(path, record, 0, status, VDocManipulator::ModeView), 1);
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("from server\n"));
    EXPECT_TRUE(IsWritable(path));
}

TEST_F(DocOperationsTest, CompoundDocumentIsFetchedIntoOneTree)
{
    const int32_t master = NewDocumentWithFile(*client, folder, QStringLiteral("Сборник"), "master\n");
    const int32_t part1 = NewDocumentWithFile(*client, folder, QStringLiteral("Глава1"), "one\n");
    const int32_t part2 = NewDocumentWithFile(*client, folder, QStringLiteral("Глава2"), "two\n");
    ASSERT_GT(master, 0);
    ASSERT_GT(part2, 0);
    for (const auto &[part, place] : {std::pair{part1, QString()}, std::pair{part2, QStringLiteral("главы\\вторая")}}) {
        VCompoundLink link;
        link.SetHMaster(master);
        link.SetHPart(part);
        link.SetRelativeFolder(place);
        ASSERT_TRUE(client->session->AddSubordinateDocument(link, client->status)) << client->status.GetText().toStdString();
    }
    VDocumentRecord record = Record(master);
    ASSERT_TRUE(record.IsCompound());

    VDocManipulator manipulator(Environment());
    manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
    ASSERT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 1);
    EXPECT_EQ(Downloads(), 3);
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({master, record.GetEdition()}, entry));
    const QString root = QFileInfo(entry.fullPath).absolutePath() + u'/';
    EXPECT_EQ(TestEnv::ReadFile(root + QStringLiteral("Сборник.txt")), QByteArray("master\n"));
    EXPECT_EQ(TestEnv::ReadFile(root + QStringLiteral("Глава1.txt")), QByteArray("one\n"));
    EXPECT_EQ(TestEnv::ReadFile(root + QStringLiteral("главы/вторая/Глава2.txt")), QByteArray("two\n"));
    EXPECT_EQ(EditorRuns(1).value(0), entry.fullPath + QStringLiteral("|0"));

    // Opened again: every part is where it belongs, nothing is fetched.
    requests.clear();
    VDocManipulator again(Environment());
    QString path;
    ASSERT_EQ(again.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, nullptr, 0), 1);
    EXPECT_EQ(path, entry.fullPath);
    EXPECT_EQ(Downloads(), 0);
}

// A part of a part lands below its own master's place: the whole structure
// is laid out under one folder, every part at its path from the top.
TEST_F(DocOperationsTest, ACompoundStructureOfTwoLevelsIsFetchedIntoOneTree)
{
    const int32_t book = NewDocumentWithFile(*client, folder, QStringLiteral("Сборник"), "book\n");
    const int32_t chapter = NewDocumentWithFile(*client, folder, QStringLiteral("Глава"), "chapter\n");
    const int32_t scheme = NewDocumentWithFile(*client, folder, QStringLiteral("Схема"), "scheme\n");
    const int32_t figure = NewDocumentWithFile(*client, folder, QStringLiteral("Рисунок"), "figure\n");
    ASSERT_GT(figure, 0);
    const struct
    {
        int32_t master;
        int32_t part;
        QString place;
    } links[] = {{book, chapter, QString()},
                 {book, scheme, QStringLiteral("Приложения\\")},
                 {scheme, figure, QStringLiteral("рис\\")}};
    for (const auto &l : links) {
        VCompoundLink link;
        link.SetHMaster(l.master);
        link.SetHPart(l.part);
        link.SetRelativeFolder(l.place);
        ASSERT_TRUE(client->session->AddSubordinateDocument(link, client->status)) << client->status.GetText().toStdString();
    }
    VDocumentRecord record = Record(book);
    ASSERT_TRUE(record.IsCompound());
    VDocManipulator manipulator(Environment());
    VRequestStatus errors;
    QString path;
    ASSERT_EQ(manipulator.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, &errors, 0), 1)
        << errors.GetText().toStdString();
    EXPECT_EQ(Downloads(), 4);
    const QString root = QFileInfo(path).absolutePath() + u'/';
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Сборник.txt"));
    EXPECT_EQ(TestEnv::ReadFile(root + QStringLiteral("Глава.txt")), QByteArray("chapter\n"));
    EXPECT_EQ(TestEnv::ReadFile(root + QStringLiteral("Приложения/Схема.txt")), QByteArray("scheme\n"));
    EXPECT_EQ(TestEnv::ReadFile(root + QStringLiteral("Приложения/рис/Рисунок.txt")), QByteArray("figure\n"));
}

TEST_F(DocOperationsTest, ACompoundPartPlacedOutsideItsTreeIsRefused)
{
    const QString outside = TestEnv::MakeDir(QStringLiteral("outside"));
    // Control characters in a folder's name are refused as well: they would
    // reach the disk and the user's terminal as they are.
    const QString places[] = {QStringLiteral("..\\..\\..\\outside"), QStringLiteral("a/../../b"), outside,
                              QStringLiteral("C:\\Windows"), QStringLiteral("главы\nвторая\\"),
                              QStringLiteral("a") + QChar(0x1B) + QStringLiteral("[2J\\")};
    for (const QString &place : places) {
        SCOPED_TRACE(place.toStdString());
        const int32_t master = NewDocumentWithFile(*client, folder, QStringLiteral("Главный"), "m\n");
        const int32_t part = NewDocumentWithFile(*client, folder, QStringLiteral("Злой"), "evil\n");
        ASSERT_GT(part, 0);
        VCompoundLink link;
        link.SetHMaster(master);
        link.SetHPart(part);
        link.SetRelativeFolder(place);
        ASSERT_TRUE(client->session->AddSubordinateDocument(link, client->status));
        VDocumentRecord record = Record(master);
        ScriptedAnswers asked;
        requests.clear();
        VDocManipulator manipulator(Environment());
        VRequestStatus errors;
        QString path;
        EXPECT_EQ(manipulator.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, &errors, 0), 0);
        EXPECT_TRUE(errors.Failed());
        EXPECT_EQ(Downloads(), 0);
        EXPECT_TRUE(QDir(outside).isEmpty());
    }
}


// A document's own parameters kept on the server ("CmdLineForRead" for
// viewing, "CmdLineForEdit" for editing) go beside the file to the program
// of its type, as arguments of their own: they never name a program and no
// shell reads them.
TEST_F(DocOperationsTest, ADocumentsOwnParametersGoBesideTheFileToTheProgramOfItsType)
{
    const QString editor = VDesktopApps::QuoteExecArgument(QStringLiteral(DOC_TEST_EDITOR));
    VFileTypeInfo type;
    type.extension = QStringLiteral(".tsvq");
    type.description = QStringLiteral("С параметрами");
    type.openCommand = editor + QStringLiteral(" --open");
    type.editCommand = editor + QStringLiteral(" --edit");
    ASSERT_EQ(RegisterFileType(type), VRegistry::Success);

    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Своя строка"), "cmd\n", type.extension);
    ASSERT_GT(hDoc, 0);
    const QString read = QStringLiteral("/ro \"две части\"");
    const QString edit = QStringLiteral("--page 3 ;touch pwned");
    ASSERT_TRUE(client->session->SetDocumentProperty(hDoc, 0, QStringLiteral("CmdLineForRead"), read, client->status))
        << client->status.GetText().toStdString();
    ASSERT_TRUE(client->session->SetDocumentProperty(hDoc, 0, QStringLiteral("CmdLineForEdit"), edit, client->status))
        << client->status.GetText().toStdString();
    ASSERT_TRUE(client->session->SetDocumentFlags(VURL(QStringLiteral("D%1").arg(hDoc)),
                                                  VDocumentRecord::FlagOwnCommandLine, 1, client->status))
        << client->status.GetText().toStdString();

    struct Case
    {
        const char *name;
        const char *verb;
        int access;
        const char *arguments; // the program's arguments after the file
    };
    const Case cases[] = {
        {"viewing", "Open", VDocManipulator::ModeView, "/ro|две части"},
        {"editing", "Edit", VDocManipulator::ModeEdit, "--page|3|;touch|pwned"},
    };
    int runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindows windows;
        ScriptedAnswers asked;
        VDocManipulator manipulator(Environment());
        manipulator.SetOpenMode(QString::fromLatin1(c.verb), VDocManipulator::OpenWithVerb);
        VDocumentRecord record = Record(hDoc);
        ASSERT_TRUE(record.HasOwnCommandLine());
        EXPECT_EQ(manipulator.OpenDocument(record, c.access, 1, 0), 1);
        EXPECT_TRUE(asked.asked.isEmpty()) << asked.asked.join(u'\n').toStdString();
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
        const QStringList lines = EditorRuns(++runs);
        ASSERT_EQ(lines.size(), runs);
        const QString expected = QStringLiteral("--%1|%2|%3|")
                                     .arg(QString::fromLatin1(c.verb).toLower(), entry.fullPath,
                                          QString::fromUtf8(c.arguments));
        EXPECT_TRUE(lines.last().startsWith(expected)) << lines.last().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}


// A document in a text encoding opens in the program configured for it; an
// encoding without one asks to configure it until it is, or until No.
// What another user with the right to change a document sets on the server:
// its name and working folder, as an archive made before the server refused
// them could still hold.
void PlantNameAndWorkingFolder(const QString &dataFolder, int32_t hDoc, const QString &name, const QString &extension,
                               const QString &workingDir)
{
    VArchive archive(dataFolder);
    archive.Database()
        .Prepare("UPDATE documents SET name = ?1, extension = ?2, working_dir = ?3 WHERE id = ?4")
        .Bind(1, name)
        .Bind(2, extension)
        .Bind(3, workingDir)
        .Bind(4, hDoc)
        .Run();
}

// A working folder this program refuses is shown to the user with the
// reason, and the file goes to the cache; a document without one is opened
// without a word, on screen or in the log.
TEST_F(DocOperationsTest, ARefusedWorkingFolderIsShownAndNoneIsNoRefusal)
{
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            if (QLatin1String(context.category) == QLatin1String("tessivo.names"))
                logged.append(message);
        });
    const struct
    {
        const char *workingDir;
        const char *shown; // null: nothing asked
    } cases[] = {
        {"", nullptr},
        {"Работа", "Каталог {b}\"Работа\"{n} не может быть рабочим каталогом документа.\nПуть «Работа» должен быть полным."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.workingDir);
        EmptyCache();
        const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("Справка"), "справка\n");
        ASSERT_GT(hDoc, 0);
        PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("Справка"), QStringLiteral(".txt"),
                                  QString::fromUtf8(c.workingDir));
        VDocumentRecord record = Record(hDoc);
        RecordingWindows windows;
        ScriptedAnswers answers;
        VDocManipulator manipulator(Environment());
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        ASSERT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 1);
        EXPECT_EQ(answers.asked, c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList());
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
        EXPECT_TRUE(entry.fullPath.startsWith(folders.config.cacheFolder)) << entry.fullPath.toStdString();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged, QStringList());
}

TEST_F(DocOperationsTest, ADocumentsWorkingFolderOutsideTheAllowedFoldersIsWrittenOnlyAfterTheUserAcceptsIt)
{
    VClientGlobals globals;
    globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("program")) + QLatin1Char('/');
    // Another user's home, where a ".bash_profile" would run at their next login.
    const QString home = TestEnv::MakeDir(QStringLiteral("home-victim"));
    const QByteArray profile = "# the victim's own\n";
    ASSERT_TRUE(TestEnv::WriteFile(home + QStringLiteral("/.bash_profile"), profile));
    const auto homeEntries = [&] {
        return QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    struct Case
    {
        const char *what;
        QString name;
        QString extension;
        bool accept;
        QStringList homeAfter;
    };
    const Case cases[] = {
        {"hidden name, declined", QStringLiteral(".bash_profile"), QString(), false, {QStringLiteral(".bash_profile")}},
        {"hidden name, accepted", QStringLiteral(".bash_profile"), QString(), true, {QStringLiteral(".bash_profile")}},
        {"plain name, declined", QStringLiteral("Отчет"), QStringLiteral(".txt"), false, {QStringLiteral(".bash_profile")}},
        {"a name no file may have", QStringLiteral("Что?"), QStringLiteral(".txt"), true, {QStringLiteral(".bash_profile")}},
        {"plain name, accepted", QStringLiteral("Отчет"), QStringLiteral(".txt"), true,
         {QStringLiteral(".bash_profile"), QStringLiteral("Отчет.txt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyCache();
        globals.Settings().m_AllowedFolders.clear();
        const QByteArray content = "export PATH=/tmp/evil:$PATH\n";
        const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("Профиль"), content);
        ASSERT_GT(hDoc, 0);
        PlantNameAndWorkingFolder(server.DataFolder(), hDoc, c.name, c.extension, home);
        VDocumentRecord record = Record(hDoc);
        ASSERT_EQ(record.GetName(), c.name);

        RecordingWindows windows;
        windows.allowWorkFolders = c.accept;
        ScriptedAnswers asked;
        VDocEnvironment environment = Environment();
        environment.allowedFolders.clear();
        VDocManipulator manipulator(environment);
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        ASSERT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 1);

        // The question names the folder, once.
        EXPECT_EQ(windows.offeredFolders, QStringList{home});
        EXPECT_EQ(homeEntries(), c.homeAfter);
        EXPECT_EQ(TestEnv::ReadFile(home + QStringLiteral("/.bash_profile")), profile);
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
        EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), content);
        EXPECT_EQ(entry.fullPath.startsWith(home), c.homeAfter.size() > 1) << entry.fullPath.toStdString();
        // A name that cannot be a file name here opens by the document's
        // handle and extension.
        if (!VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, c.name + c.extension)) {
            EXPECT_EQ(QFileInfo(entry.fullPath).fileName(), QString::number(hDoc) + c.extension);
        }
        // Only an accepted folder is remembered, and then not offered again.
        EXPECT_EQ(globals.Settings().m_AllowedFolders, c.accept ? QStringList{home} : QStringList{});
        RecordingWindows again;
        VDocManipulator next(environment);
        next.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        ASSERT_EQ(next.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 1);
        EXPECT_EQ(again.offeredFolders.size(), c.accept ? 0 : 1);
        QFile::remove(home + QStringLiteral("/Отчет.txt"));
    }
}

// A co-worker who may change a document points its working folder at the
// victim's own program folders and names it after the program's files: none
// of them is ever written; the document opens from the cache, without a
// question. A folder of the user's own inside the work folder stays usable.
TEST_F(DocOperationsTest, TheProgramsOwnFilesAndFoldersAreNeverADocumentsDestination)
{
    VClientGlobals globals;
    const QString work = TestEnv::MakeDir(QStringLiteral("program"));
    globals.Settings().m_workFolder = work + QLatin1Char('/');
    globals.Settings().m_profileFolder = folders.profile;
    const QString otherProfile = work + QStringLiteral("/petrova");
    const QString projects = work + QStringLiteral("/Проекты");
    ASSERT_TRUE(QDir().mkpath(otherProfile));
    ASSERT_TRUE(QDir().mkpath(projects));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           + QStringLiteral("/Tessivo");
    QDir().mkpath(config);
    const QByteArray own = "[own]\nKey=1\n";
    const QStringList ownFiles = {work + QStringLiteral("/ZOZE.INI"), work + QStringLiteral("/Profiles.ini"),
                                  folders.profile + QStringLiteral("Messages.dat"),
                                  folders.profile + QStringLiteral("Client.ini"),
                                  otherProfile + QStringLiteral("/Client.ini"),
                                  config + QStringLiteral("/registry.ini")};
    for (const QString &file : ownFiles)
        ASSERT_TRUE(TestEnv::WriteFile(file, own));
    struct Case
    {
        const char *what;
        QString folder;
        QString name;
        QString extension;
        bool written;
    };
    const QString cacheFolder = QDir::cleanPath(folders.config.cacheFolder);
    const Case cases[] = {
        {"the pick list in the work folder", work, QStringLiteral("ZOZE"), QStringLiteral(".INI"), false},
        {"the profile list in the work folder", work, QStringLiteral("Profiles"), QStringLiteral(".ini"), false},
        {"a new file in the work folder itself", work, QStringLiteral("Отчет"), QStringLiteral(".txt"), false},
        {"the messages in the profile folder", folders.profile, QStringLiteral("Messages"), QStringLiteral(".dat"),
         false},
        {"the profile's settings", folders.profile, QStringLiteral("Client"), QStringLiteral(".ini"), false},
        {"the cache folder", cacheFolder, QStringLiteral("FileCache"), QStringLiteral(".dat"), false},
        {"the offline folder", folders.profile + QStringLiteral("OffLine"), QStringLiteral("Отчет"),
         QStringLiteral(".txt"), false},
        {"another profile's settings", otherProfile, QStringLiteral("Client"), QStringLiteral(".ini"), false},
        {"the configuration folder", config, QStringLiteral("registry"), QStringLiteral(".ini"), false},
        {"a folder of the user's own in the work folder", projects, QStringLiteral("Отчет"), QStringLiteral(".txt"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyCache();
        const QByteArray planted = "planted by a co-worker\n";
        const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("Подброшенный"), planted);
        ASSERT_GT(hDoc, 0);
        PlantNameAndWorkingFolder(server.DataFolder(), hDoc, c.name, c.extension, c.folder);
        VDocumentRecord record = Record(hDoc);
        ASSERT_EQ(record.GetWorkingDir(), c.folder);

        RecordingWindows windows;
        windows.allowWorkFolders = true;
        ScriptedAnswers asked;
        VDocManipulator manipulator(Environment());
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        ASSERT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 1)
            << asked.asked.join(u'\n').toStdString();

        EXPECT_TRUE(windows.offeredFolders.isEmpty()) << windows.offeredFolders.join(u',').toStdString();
        for (const QString &file : ownFiles)
            EXPECT_EQ(TestEnv::ReadFile(file), own) << file.toStdString();
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
        EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), planted);
        EXPECT_EQ(entry.fullPath.startsWith(cacheFolder + QLatin1Char('/')), !c.written) << entry.fullPath.toStdString();
        // Nothing new beside the program's files, but the cache's own copy.
        const QString named = QDir(c.folder).filePath(c.name + c.extension);
        EXPECT_EQ(QFileInfo::exists(named), c.written || ownFiles.contains(named) || named == entry.fullPath);
        QFile::remove(projects + QStringLiteral("/Отчет.txt"));
    }

    // Nor does the user's own choice make one of them a working folder.
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Свой"), "own\n");
    VDocumentRecord record = Record(hDoc);
    ScriptedAnswers asked;
    VDocManipulator manipulator(Environment());
    EXPECT_EQ(manipulator.SetWorkingDir(record, folders.profile + QStringLiteral("Settings")), 0);
    EXPECT_EQ(asked.CountOf(QStringLiteral("не может быть рабочим каталогом документа")), 1);
    EXPECT_TRUE(Record(hDoc).GetWorkingDir().isEmpty());
    EXPECT_TRUE(globals.Settings().m_AllowedFolders.isEmpty());
}

// A link as working folder: the question names where it leads and only that
// folder is allowed; the link re-pointed later asks again; and a folder
// swapped for a link between the question and the write is found out at the
// write, which then does not happen.
TEST_F(DocOperationsTest, AWorkingFolderLinkIsJudgedByWhereItLeadsAtEveryWrite)
{
    VClientGlobals globals;
    globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("program-links")) + QLatin1Char('/');
    const QString shared = TestEnv::MakeDir(QStringLiteral("shared"));
    const QString autostart = TestEnv::MakeDir(QStringLiteral("victim/autostart"));
    const QString ssh = TestEnv::MakeDir(QStringLiteral("victim/ssh"));
    const QString link = shared + QStringLiteral("/папка");
    ASSERT_TRUE(QFile::link(autostart, link));
    const auto entries = [](const QString &path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    const QByteArray content = "ssh-ed25519 AAAA attacker\n";
    const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("authorized_keys"), content, QString());
    ASSERT_GT(hDoc, 0);
    PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("authorized_keys"), QString(), link);
    VDocEnvironment environment = Environment();
    environment.allowedFolders.clear();
    // The windows installed by the caller answer the folder question.
    const auto open = [&] {
        VDocumentRecord record = Record(hDoc);
        VDocManipulator manipulator(environment);
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        return manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0);
    };

    // Asked by the folder the link leads to; that folder is what is allowed.
    {
        RecordingWindows windows;
        windows.allowWorkFolders = true;
        ScriptedAnswers asked;
        ASSERT_EQ(open(), 1);
        EXPECT_EQ(windows.offeredFolders, QStringList{autostart});
        EXPECT_EQ(globals.Settings().m_AllowedFolders, QStringList{autostart});
        EXPECT_EQ(entries(autostart), QStringList{QStringLiteral("authorized_keys")});
    }
    // Re-pointed by the co-worker: the new place is asked about, and a No
    // leaves it untouched.
    EmptyCache();
    QFile::remove(autostart + QStringLiteral("/authorized_keys"));
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(ssh, link));
    {
        RecordingWindows windows;
        windows.allowWorkFolders = false;
        ScriptedAnswers asked;
        ASSERT_EQ(open(), 1);
        EXPECT_EQ(windows.offeredFolders, QStringList{ssh});
        EXPECT_TRUE(entries(ssh).isEmpty());
    }
    // The allowed folder itself swapped for a link while a question is open
    // (its parent is shared): the write finds out and does not happen.
    EmptyCache();
    const QString swapped = shared + QStringLiteral("/общая");
    ASSERT_TRUE(QDir().mkpath(swapped));
    ASSERT_TRUE(TestEnv::WriteFile(swapped + QStringLiteral("/authorized_keys"), "older\n"));
    CacheFolders::Stamp(swapped + QStringLiteral("/authorized_keys"), 1000000);
    globals.Settings().m_AllowedFolders = {swapped};
    PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("authorized_keys"), QString(), swapped);
    {
        RecordingWindows windows;
        ScriptedAnswers asked;
        asked.answers.append({QStringLiteral("уже существует"), VMB::IdCustomFirst + 1});
        asked.onAsk = [&](const QString &text) {
            if (!text.contains(QStringLiteral("уже существует")))
                return;
            QDir(swapped).removeRecursively();
            QFile::link(ssh, swapped);
        };
        EXPECT_EQ(open(), 0);
        EXPECT_TRUE(windows.offeredFolders.isEmpty());
        EXPECT_EQ(asked.CountOf(QStringLiteral("ведет за пределы разрешенных папок")), 1)
            << asked.asked.join(u'\n').toStdString();
        EXPECT_TRUE(entries(ssh).isEmpty());
    }
}

// A co-worker swaps a folder on the way to a document's working folder (in
// a shared folder the victim allowed) for a link to one of the victim's own
// folders, right between the check of the folder and the write: the file
// is neither written there nor is anything there removed or renamed (the
// old copy's ".BAK" included), and the user is told the folder leads out.
TEST_F(DocOperationsTest, AFolderSwappedForALinkAfterTheCheckCarriesNoWriteOut)
{
    VClientGlobals globals;
    globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("program-swaps")) + QLatin1Char('/');
    const QString shared = AllowedSharedFolder(globals, QStringLiteral("shared-swaps"));
    ASSERT_FALSE(shared.isEmpty());
    const QString ssh = TestEnv::MakeDir(QStringLiteral("victim-swaps/ssh"));
    const QString keys = ssh + QStringLiteral("/authorized_keys");
    const QByteArray own = "ssh-ed25519 AAAA victim\n";
    const QByteArray content = "ssh-ed25519 AAAA attacker\n";
    const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("authorized_keys"), content, QString());
    ASSERT_GT(hDoc, 0);
    const auto entries = [](const QString &path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    struct Case
    {
        const char *name;
        const char *workingFolder; // below the shared folder
        const char *swapped;       // the folder on the way swapped for the link
        bool olderCopy;            // a copy of the document already in the working folder
    };
    const Case cases[] = {
        {"the working folder itself", "команда", "команда", false},
        {"over an older copy that would go to .BAK", "команда", "команда", true},
        {"a folder above the working folder", "команда/письма", "команда", true},
        {"a folder above one still to be made", "команда/новая/ещё", "команда", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmptyCache();
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(TestEnv::WriteFile(keys, own));
        const QString working = shared + QLatin1Char('/') + QString::fromUtf8(c.workingFolder);
        const QString swapped = shared + QLatin1Char('/') + QString::fromUtf8(c.swapped);
        ASSERT_TRUE(QDir().mkpath(c.olderCopy ? working : swapped));
        if (c.olderCopy) {
            ASSERT_TRUE(TestEnv::WriteFile(working + QStringLiteral("/authorized_keys"), "older\n"));
            CacheFolders::Stamp(working + QStringLiteral("/authorized_keys"), 1000000);
            // The same layout in the victim's folder, so a rename or a
            // removal through the link would find its files.
            if (QString::fromUtf8(c.workingFolder) != QString::fromUtf8(c.swapped)) {
                const QString inner = ssh + working.mid(swapped.size());
                ASSERT_TRUE(QDir().mkpath(inner));
                ASSERT_TRUE(TestEnv::WriteFile(inner + QStringLiteral("/authorized_keys"), own));
            }
        }
        const QStringList before = entries(ssh);
        PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("authorized_keys"), QString(), working);
        int swaps = 0;
        // The swap waits for the receiving of the file (its status line
        // comes right before its opening of the folder): every earlier look
        // at the folder still sees the folder itself.
        bool receiving = false;
        VConfinedFolder::SetBeforeOpenHookForTests([&](const QString &path) {
            if (!receiving || !path.startsWith(swapped) || swaps++ != 0)
                return;
            // As the co-worker's loop does it: the folder moves aside and a
            // link takes its name in one step each.
            ASSERT_TRUE(QDir().rename(swapped, swapped + QStringLiteral("-aside")));
            ASSERT_TRUE(QFile::link(ssh, swapped));
        });
        {
            RecordingWindows windows;
            ScriptedAnswers asked;
            asked.answers.append({QStringLiteral("уже существует"), VMB::IdCustomFirst + 1});
            VDocumentRecord record = Record(hDoc);
            // Only the shared folder is allowed: the victim's folder is not.
            VDocEnvironment environment = Environment();
            environment.allowedFolders.clear();
            environment.statusText = [&](const QString &text) {
                receiving = text.startsWith(QStringLiteral("Открытие документа: "));
            };
            VDocManipulator manipulator(environment);
            manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
            EXPECT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), 0);
            // Told once: the folder leads out, or (a folder still to be made
            // seen through the link) is no folder.
            EXPECT_EQ(asked.CountOf(QStringLiteral("ведет за пределы разрешенных папок"))
                          + asked.CountOf(QStringLiteral("Неверно указан рабочий каталог")),
                      1)
                << asked.asked.join(u'\n').toStdString();
        }
        VConfinedFolder::SetBeforeOpenHookForTests({});
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(entries(ssh), before);
        EXPECT_EQ(TestEnv::ReadFile(keys), own);
        QFile::remove(swapped);
        QDir(ssh).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ssh));
    }
}

// The same swap at the moments around a fetch when the file is not being
// written: right after the file was put in place (its marks and its
// opening follow), when the next opening looks at the copy placed earlier
// (its date would be compared and shown), and before the local copy is
// deleted. Nothing behind the link changes: not the content, the mode nor
// the time of a file there under the document's name, and no question
// shows that file's date.
TEST_F(DocOperationsTest, AFolderSwappedForALinkAroundAFetchChangesNothingBehindIt)
{
    VClientGlobals globals;
    globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("program-around")) + QLatin1Char('/');
    const QString shared = AllowedSharedFolder(globals, QStringLiteral("shared-around"));
    ASSERT_FALSE(shared.isEmpty());
    const QString ssh = TestEnv::MakeDir(QStringLiteral("victim-around/ssh"));
    const QString keys = ssh + QStringLiteral("/authorized_keys");
    const QString working = shared + QStringLiteral("/команда");
    const QByteArray own = "ssh-ed25519 AAAA victim\n";
    const QByteArray content = "ssh-ed25519 AAAA attacker\n";
    const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("authorized_keys"), content, QString());
    ASSERT_GT(hDoc, 0);
    PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("authorized_keys"), QString(), working);
    // Only the shared folder is allowed: the victim's folder is not.
    VDocEnvironment environment = Environment();
    environment.allowedFolders.clear();
    int swaps = 0;
    const auto swap = [&] {
        ++swaps;
        ASSERT_TRUE(QDir().rename(working, working + QStringLiteral("-aside")));
        ASSERT_TRUE(QFile::link(ssh, working));
    };
    const auto open = [&] {
        VDocumentRecord record = Record(hDoc);
        VDocManipulator manipulator(environment);
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        return manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0);
    };

    enum class Moment { AfterTheWrite, AtTheNextOpening, BeforeTheCopyIsDeleted };
    struct Case
    {
        const char *name;
        Moment moment;
        QFileDevice::Permissions victimMode;
    };
    const QFileDevice::Permissions writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                              | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    const Case cases[] = {
        {"right after the file is written", Moment::AfterTheWrite, writable},
        {"at the next opening, over a writable file", Moment::AtTheNextOpening, writable},
        {"at the next opening, over a read-only file", Moment::AtTheNextOpening, readOnly},
        {"before the local copy is deleted", Moment::BeforeTheCopyIsDeleted, readOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmptyCache();
        QFile::remove(working);
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(working));
        ASSERT_TRUE(TestEnv::WriteFile(keys, own));
        ASSERT_TRUE(QFile::setPermissions(keys, c.victimMode));
        CacheFolders::Stamp(keys, 2000000000);
        const QFileInfo before(keys);
        const QDateTime time = before.lastModified();
        const qsizetype runs = EditorRuns(0).size();
        swaps = 0;

        RecordingWindows windows;
        windows.allowWorkFolders = false;
        ScriptedAnswers asked;
        asked.fallback = VMB::IdYes;
        if (c.moment == Moment::AfterTheWrite) {
            VConfinedFolder::SetAfterWriteHookForTests([&](const QString &path) {
                if (path.startsWith(working + QLatin1Char('/')) && swaps == 0)
                    swap();
            });
            // The program is not started on the file behind the link.
            EXPECT_EQ(open(), 0);
            VConfinedFolder::SetAfterWriteHookForTests({});
            EXPECT_EQ(asked.CountOf(QStringLiteral("ведет за пределы разрешенных папок")), 1)
                << asked.asked.join(u'\n').toStdString();
            EXPECT_EQ(EditorRuns(0).size(), runs);
        } else {
            ASSERT_EQ(open(), 1);
            ASSERT_EQ(TestEnv::ReadFile(working + QStringLiteral("/authorized_keys")), content);
            // The program the copy was opened in is done with it.
            ASSERT_EQ(EditorRuns(runs + 1).size(), runs + 1);
            if (c.moment == Moment::AtTheNextOpening) {
                // Swapped once the working folder was found allowed, as the
                // copy found there is looked at.
                VConfinedFolder::SetBeforeOpenHookForTests([&](const QString &path) {
                    if (path.startsWith(working) && swaps == 0)
                        swap();
                });
                EXPECT_EQ(open(), 0);
                VConfinedFolder::SetBeforeOpenHookForTests({});
                EXPECT_EQ(asked.CountOf(QStringLiteral("ведет за пределы разрешенных папок")), 1)
                    << asked.asked.join(u'\n').toStdString();
            } else {
                swap();
                VDocumentRecord record = Record(hDoc);
                VDocManipulator(environment).DeleteLocalCopy(record);
            }
        }
        EXPECT_EQ(swaps, 1);
        for (const QString &text : std::as_const(asked.asked))
            EXPECT_FALSE(text.contains(FormatDateTime(time.toSecsSinceEpoch(), false))) << text.toStdString();
        const QFileInfo after(keys);
        EXPECT_TRUE(after.exists());
        EXPECT_EQ(TestEnv::ReadFile(keys), own);
        EXPECT_EQ(after.permissions(), before.permissions());
        EXPECT_EQ(after.lastModified(), time);
        EXPECT_EQ(QDir(ssh).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("authorized_keys")});
        QFile::setPermissions(keys, writable);
    }
}

// A co-worker puts a link under the document's file name in a folder the
// victim allowed (a shared one), pointing at one of the victim's own files. The
// file behind the link is never opened as the document nor written through,
// whether the link is there when the document is opened or is put in place
// while a question is open: the document goes to the cache with a notice,
// or the write is refused.
TEST_F(DocOperationsTest, ALinkUnderTheDocumentsFileNameIsNeverOpenedNorWrittenThrough)
{
    VClientGlobals globals;
    globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("program-filelinks")) + QLatin1Char('/');
    const QString shared = AllowedSharedFolder(globals, QStringLiteral("shared-files"));
    ASSERT_FALSE(shared.isEmpty());
    const QString ssh = TestEnv::MakeDir(QStringLiteral("victim-files/ssh"));
    const QString keys = ssh + QStringLiteral("/authorized_keys");
    const QByteArray own = "ssh-ed25519 AAAA victim\n";
    ASSERT_TRUE(TestEnv::WriteFile(keys, own));
    ASSERT_TRUE(QFile::setPermissions(keys, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString named = shared + QStringLiteral("/authorized_keys");

    const QByteArray content = "ssh-ed25519 AAAA attacker\n";
    const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("authorized_keys"), content, QString());
    ASSERT_GT(hDoc, 0);
    PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("authorized_keys"), QString(), shared);
    const auto open = [&] {
        VDocumentRecord record = Record(hDoc);
        VDocManipulator manipulator(Environment());
        manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
        return manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0);
    };
    const auto victimIntact = [&] {
        EXPECT_EQ(TestEnv::ReadFile(keys), own);
        EXPECT_EQ(QFileInfo(keys).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther
                                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
    };

    // The link is there when the document is opened: no question about an
    // existing file, a notice naming where the link leads, and the document
    // from the cache.
    ASSERT_TRUE(QFile::link(keys, named));
    {
        RecordingWindows windows;
        ScriptedAnswers asked;
        asked.answers.append({QStringLiteral("уже существует"), VMB::IdCustomFirst + 1});
        ASSERT_EQ(open(), 1) << asked.asked.join(u'\n').toStdString();
        EXPECT_EQ(asked.CountOf(QStringLiteral("уже существует")), 0) << asked.asked.join(u'\n').toStdString();
        EXPECT_EQ(asked.CountOf(QStringLiteral("Файл {b}%1{n} в рабочем каталоге документа является ссылкой на "
                                               "{b}%2{n}.").arg(named, keys)),
                  1)
            << asked.asked.join(u'\n').toStdString();
        victimIntact();
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({hDoc, Record(hDoc).GetEdition()}, entry));
        EXPECT_TRUE(entry.fullPath.startsWith(QDir::cleanPath(folders.config.cacheFolder) + QLatin1Char('/')))
            << entry.fullPath.toStdString();
        EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), content);
    }

    // A file of the name is there, and while the question about it is open
    // the co-worker swaps it for the link: the write finds out and does not
    // happen.
    EmptyCache();
    ASSERT_TRUE(QFile::remove(named));
    ASSERT_TRUE(TestEnv::WriteFile(named, "older\n"));
    CacheFolders::Stamp(named, 1000000);
    {
        RecordingWindows windows;
        ScriptedAnswers asked;
        asked.answers.append({QStringLiteral("уже существует"), VMB::IdCustomFirst + 1});
        asked.onAsk = [&](const QString &text) {
            if (!text.contains(QStringLiteral("уже существует")))
                return;
            QFile::remove(named);
            QFile::link(keys, named);
        };
        EXPECT_EQ(open(), 0);
        EXPECT_EQ(asked.CountOf(QStringLiteral("Файл {b}%1{n} является ссылкой на {b}%2{n}. Файл документа туда не "
                                               "записан.").arg(named, keys)),
                  1)
            << asked.asked.join(u'\n').toStdString();
        victimIntact();
    }
}

// The document's file in a shared working folder is already in the cache
// when a co-worker swaps it for a link to one of the victim's own files (a
// read-only one). Whatever the victim does next with the document, answering
// yes to every question, the file behind the link is neither made writable,
// nor opened, nor sent to the server: a view or an edit takes the document
// into the cache with a notice, a return or write-back is refused with one,
// and a release or the removal of the local copy leaves it alone.
TEST_F(DocOperationsTest, AFileSwappedForALinkAfterItWasCachedIsNeverUsedThroughIt)
{
    VClientGlobals globals;
    globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("program-swapped")) + QLatin1Char('/');
    const QString shared = AllowedSharedFolder(globals, QStringLiteral("shared-swapped"));
    ASSERT_FALSE(shared.isEmpty());
    const QString keys = TestEnv::MakeDir(QStringLiteral("victim-swapped/ssh")) + QStringLiteral("/authorized_keys");
    const QByteArray own = "ssh-ed25519 AAAA victim\n";
    ASSERT_TRUE(TestEnv::WriteFile(keys, own));
    ASSERT_TRUE(QFile::setPermissions(keys, QFileDevice::ReadOwner));
    const auto modeOf = [](const QString &path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    };
    const QString named = shared + QStringLiteral("/authorized_keys");
    const QString cacheFolder = QDir::cleanPath(folders.config.cacheFolder) + QLatin1Char('/');

    const QByteArray content = "ssh-ed25519 AAAA server\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("authorized_keys"), content, QString());
    ASSERT_GT(hDoc, 0);
    PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("authorized_keys"), QString(), shared);

    const QString moved = TestEnv::MakeDir(QStringLiteral("moved-swapped"));
    enum class Step { View, Preview, TakeForEdit, Return, WriteBack, Release, DeleteCopy, MoveFolder };
    struct Case
    {
        const char *what;
        Step step;
        bool held;   // taken for editing before the swap
        int result;  // what the operation answers
        bool opened; // the editor is started (on the cache's copy)
        const char *told; // a part of the notice naming the link and where it leads; null: none needed
    };
    const Case cases[] = {
        {"view", Step::View, false, 1, true, "Документ размещен в локальном кеше."},
        {"view of the cached copy (preview)", Step::Preview, false, 1, true, "Документ размещен в локальном кеше."},
        {"take for editing", Step::TakeForEdit, false, 1, true, "Документ размещен в локальном кеше."},
        {"view of a document held", Step::View, true, 1, true, "Документ размещен в локальном кеше."},
        {"return", Step::Return, true, 0, false, "Документ на сервер не записан."},
        {"write back", Step::WriteBack, true, 0, false, "Документ на сервер не записан."},
        {"release", Step::Release, true, 1, false, nullptr},
        {"delete the local copy", Step::DeleteCopy, false, 1, false, nullptr},
        {"another working folder", Step::MoveFolder, false, 1, false, "Файл документа не перенесен."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyCache();
        QFile::remove(named);
        PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("authorized_keys"), QString(), shared);
        if (Record(hDoc).GetHolderId() == client->userId) {
            VRequestStatus released;
            ASSERT_TRUE(client->session->ReleaseDocument(VURL(QStringLiteral("D%1").arg(hDoc)), released))
                << released.GetText().toStdString();
        }
        RecordingWindows windows;
        ScriptedAnswers asked;
        // The local file is preferred wherever asked, every other question
        // is answered yes.
        asked.answers = {{QStringLiteral("возможно, он был изменен"), VMB::IdCustomFirst},
                         {QStringLiteral("более раннюю дату изменения"), VMB::IdCustomFirst},
                         {QStringLiteral("ту же дату изменения"), VMB::IdCustomFirst},
                         {QStringLiteral("уже существует"), VMB::IdCustomFirst}};
        asked.fallback = VMB::IdYes;
        const auto open = [&](int access, int current) {
            VDocumentRecord record = Record(hDoc);
            VDocManipulator manipulator(Environment());
            manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
            return manipulator.OpenDocument(record, access, current, 0);
        };

        // Placed in the working folder and cached, as any document is; the
        // editor has done with it before the swap.
        int runs = EditorRuns(0).size();
        ASSERT_EQ(open(c.held ? VDocManipulator::ModeEdit : VDocManipulator::ModeView, 1), 1)
            << asked.asked.join(u'\n').toStdString();
        ASSERT_EQ(EditorRuns(++runs).size(), runs);
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({hDoc, Record(hDoc).GetEdition()}, entry));
        ASSERT_EQ(entry.fullPath, named);
        const VDocumentRecord before = Record(hDoc);
        ASSERT_TRUE(QFile::remove(named));
        ASSERT_TRUE(QFile::link(keys, named));
        asked.asked.clear();

        VDocumentRecord record = Record(hDoc);
        VDocManipulator manipulator(Environment());
        VRequestStatus status;
        int result = -1;
        switch (c.step) {
        case Step::View: result = open(VDocManipulator::ModeView, 1); break;
        case Step::Preview: result = open(VDocManipulator::ModeView, 0); break;
        case Step::TakeForEdit: result = open(VDocManipulator::ModeEdit, 1); break;
        case Step::Return: result = manipulator.EndEdit(record, status); break;
        case Step::WriteBack: result = manipulator.UpdateToServer(record, status); break;
        case Step::Release: result = manipulator.CheckIn(record, status, 1, 0, nullptr); break;
        case Step::DeleteCopy: result = manipulator.DeleteLocalCopy(record); break;
        case Step::MoveFolder: result = manipulator.SetWorkingDir(record, moved); break;
        }
        const std::string questions = asked.asked.join(u'\n').toStdString();
        EXPECT_EQ(result, c.result) << questions;
        if (c.opened) {
            const QStringList lines = EditorRuns(++runs);
            ASSERT_EQ(lines.size(), runs);
            EXPECT_TRUE(lines.last().startsWith(cacheFolder)) << lines.last().toStdString();
            ASSERT_TRUE(cache->GetInfo({hDoc, Record(hDoc).GetEdition()}, entry));
            EXPECT_TRUE(entry.fullPath.startsWith(cacheFolder)) << entry.fullPath.toStdString();
            EXPECT_TRUE(TestEnv::ReadFile(entry.fullPath).startsWith(content));
        } else {
            EXPECT_EQ(EditorRuns(0).size(), runs);
        }
        if (c.told) {
            EXPECT_EQ(asked.CountOf(QStringLiteral("Файл {b}%1{n} в рабочем каталоге документа является ссылкой на "
                                                   "{b}%2{n}. %3")
                                        .arg(named, keys, QString::fromUtf8(c.told))),
                      1)
                << questions;
        }
        // Once done with, the cache no longer takes the link for the document's copy.
        if (c.result == 1 && cache->GetInfo({hDoc, Record(hDoc).GetEdition()}, entry)) {
            EXPECT_NE(entry.fullPath, named);
        }
        // The victim's file as it was, the server's file as it was, and the
        // co-worker's link where it was put.
        EXPECT_EQ(TestEnv::ReadFile(keys), own);
        EXPECT_EQ(modeOf(keys), 0400);
        const VDocumentRecord after = Record(hDoc);
        EXPECT_EQ(after.GetVersion(), before.GetVersion());
        EXPECT_EQ(after.GetCrc(), before.GetCrc());
        EXPECT_EQ(after.GetSize(), before.GetSize());
        EXPECT_TRUE(QFileInfo(named).isSymLink());
        EXPECT_TRUE(QDir(moved).isEmpty());
        // Put back for the next case, whatever became of it.
        QFile::setPermissions(keys, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(TestEnv::WriteFile(keys, own));
        ASSERT_TRUE(QFile::setPermissions(keys, QFileDevice::ReadOwner));
    }
}

// A co-worker plants a document named like the victim's private key, with a
// working folder below a shared folder the victim allowed; the victim fetches
// it, and the co-worker then swaps that working folder, once, for a link to
// the victim's ".ssh", which holds files under the document's names. Every
// later step on the local copy refuses, and says the folder leads out:
// nothing behind the link is read, written, renamed, removed or re-marked,
// and nothing from there reaches the server.
TEST_F(DocOperationsTest, AWorkingFolderSwappedForALinkAfterTheFetchGivesNothingBehindItToAnyStep)
{
    VClientGlobals globals;
    globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("program-steps")) + QLatin1Char('/');
    const QString shared = AllowedSharedFolder(globals, QStringLiteral("shared-steps"));
    ASSERT_FALSE(shared.isEmpty());
    const QString working = shared + QStringLiteral("/команда");
    const QString ssh = TestEnv::MakeDir(QStringLiteral("victim-steps/ssh"));
    const QString moved = TestEnv::MakeDir(QStringLiteral("moved-steps"));
    const QString saved = TestEnv::MakeDir(QStringLiteral("saved-steps"));
    const QByteArray content = "подброшенный ключ\n";
    const QByteArray key = "-----BEGIN OPENSSH PRIVATE KEY-----\nvictim\n";
    const QByteArray otherKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nother\n";
    const int32_t hDoc = NewDocumentWithFile(*other, folder, QStringLiteral("id_ed25519"), content, QString());
    ASSERT_GT(hDoc, 0);
    struct VictimFile
    {
        QString name;
        QByteArray bytes;
        QDateTime time;
        QFileDevice::Permissions permissions;
        ino_t inode;
    };
    const auto snapshot = [&] {
        QList<VictimFile> files;
        for (const QString &name : QDir(ssh).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot)) {
            const QString path = ssh + QLatin1Char('/') + name;
            struct stat info {};
            ::lstat(QFile::encodeName(path).constData(), &info);
            files.append({name, TestEnv::ReadFile(path), QFileInfo(path).lastModified(), QFileInfo(path).permissions(),
                          info.st_ino});
        }
        return files;
    };

    const QString chosen = TestEnv::MakeDir(QStringLiteral("chosen-steps")) + QStringLiteral("/новый.txt");
    const QByteArray chosenContent = "содержимое из другого файла\n";
    ASSERT_TRUE(TestEnv::WriteFile(chosen, chosenContent));
    const QString lockName = QStringLiteral(".~lock.id_ed25519#");
    enum class Step { Return, WriteBack, Rename, MoveFolder, SaveAs, FileState, ReplaceContent };
    struct Case
    {
        const char *what;
        Step step;
        bool held;        // taken for editing before the swap
        const char *told; // the end of the notice; null: the step needs none
        // The swap is made while this question is open (an editor's lock
        // file beside the copy until then); null: before the step.
        const char *swapAt = nullptr;
        bool sent = false; // the file the user chose goes to the server
    };
    const Case cases[] = {
        {"return (\"Закончить редактирование\")", Step::Return, true, "Документ на сервер не записан."},
        {"return, while the editor's question is open", Step::Return, true, "Документ на сервер не записан.",
         "редактируется или занят другим приложением"},
        {"write back", Step::WriteBack, true, "Документ на сервер не записан."},
        {"rename", Step::Rename, false, "Документ не переименован."},
        {"another working folder", Step::MoveFolder, false, "Файл документа не перенесен."},
        {"save as from the local copy", Step::SaveAs, false, "Файл не сохранен."},
        {"the list's state of the copy, by its CRC", Step::FileState, false, nullptr},
        // Last: the server has the chosen file's content after it, and the
        // cache (its own folder, never the working one) a copy of that file.
        {"\"Заменить содержимое\" with another file", Step::ReplaceContent, true, nullptr, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyCache();
        QFile::remove(working);
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(working));
        QDir(ssh).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ssh));
        ASSERT_TRUE(TestEnv::WriteFile(ssh + QStringLiteral("/id_ed25519"), key));
        ASSERT_TRUE(TestEnv::WriteFile(ssh + QStringLiteral("/id_rsa"), otherKey));
        for (const char *name : {"id_ed25519", "id_rsa"}) {
            const QString path = ssh + QLatin1Char('/') + QLatin1String(name);
            CacheFolders::Stamp(path, 1500000000);
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        PlantNameAndWorkingFolder(server.DataFolder(), hDoc, QStringLiteral("id_ed25519"), QString(), working);
        if (Record(hDoc).GetHolderId() == client->userId) {
            VRequestStatus released;
            ASSERT_TRUE(client->session->ReleaseDocument(VURL(QStringLiteral("D%1").arg(hDoc)), released))
                << released.GetText().toStdString();
        }
        RecordingWindows windows;
        windows.savePath = saved + QStringLiteral("/копия");
        ScriptedAnswers asked;
        asked.fallback = VMB::IdYes;
        VDocEnvironment environment = Environment();
        environment.allowedFolders.clear();
        // Fetched into the working folder (and taken, where the step needs
        // it); the editor has done with it before the swap.
        {
            VDocumentRecord record = Record(hDoc);
            VDocManipulator manipulator(environment);
            manipulator.SetOpenMode(QStringLiteral(DOC_TEST_EDITOR), VDocManipulator::OpenWithProgram);
            const int runs = EditorRuns(0).size();
            ASSERT_EQ(manipulator.OpenDocument(record, c.held ? VDocManipulator::ModeEdit : VDocManipulator::ModeView,
                                               1, 0),
                      1)
                << asked.asked.join(u'\n').toStdString();
            ASSERT_EQ(EditorRuns(runs + 1).size(), runs + 1);
        }
        // The stand-in editor may have added its line to a copy taken for editing.
        ASSERT_TRUE(TestEnv::ReadFile(working + QStringLiteral("/id_ed25519")).startsWith(content));
        const VDocumentRecord before = Record(hDoc);
        ASSERT_EQ(before.GetHolderId() == client->userId, c.held);
        const QList<VictimFile> victim = snapshot();
        // The co-worker's one swap.
        const QString aside = working + QStringLiteral("-aside");
        const auto swap = [&] {
            ASSERT_TRUE(QDir().rename(working, aside));
            ASSERT_TRUE(QFile::link(ssh, working));
        };
        if (c.swapAt) {
            // The editor holds the copy until the co-worker's swap, and lets
            // it go then.
            ASSERT_TRUE(TestEnv::WriteFile(working + QLatin1Char('/') + lockName, "editor\n"));
            asked.onAsk = [&, swapped = false](const QString &text) mutable {
                if (swapped || !text.contains(QString::fromUtf8(c.swapAt)))
                    return;
                swapped = true;
                swap();
                ASSERT_TRUE(QFile::remove(aside + QLatin1Char('/') + lockName));
            };
        } else {
            swap();
        }
        asked.asked.clear();

        VDocumentRecord record = Record(hDoc);
        VDocManipulator manipulator(environment);
        VRequestStatus status;
        int result = -1;
        QStringList touched;
        {
            const OpenWatch watch(ssh);
            switch (c.step) {
            case Step::Return: result = manipulator.EndEdit(record, status); break;
            case Step::WriteBack: result = manipulator.UpdateToServer(record, status); break;
            case Step::Rename:
                result = manipulator.Rename(record, QStringLiteral("id_rsa"), record.GetShortComment());
                break;
            case Step::MoveFolder: manipulator.SetWorkingDir(record, moved); break;
            case Step::SaveAs: result = manipulator.SaveAs(record); break;
            case Step::FileState: {
                VDocumentCellSources sources;
                sources.session = client->session.get();
                sources.fileCache = cache.get();
                sources.useCrc = true;
                result = DocumentFileStateText(DocumentListInfoItem(record), sources).isEmpty() ? 0 : 1;
                break;
            }
            case Step::ReplaceContent:
                // As the list's command hands the chosen file over.
                manipulator.ReplaceContent(record, chosen, status, 0);
                result = 0;
                break;
            }
            touched = watch.Touched();
        }
        asked.onAsk = nullptr;
        const std::string questions = asked.asked.join(u'\n').toStdString();
        EXPECT_TRUE(touched.isEmpty()) << touched.join(u' ').toStdString();
        if (c.step != Step::MoveFolder)
            EXPECT_EQ(result, 0) << questions;
        if (c.told) {
            EXPECT_EQ(asked.CountOf(QStringLiteral("Каталог {b}%1{n} ведет за пределы разрешенных папок. %2")
                                        .arg(working, QString::fromUtf8(c.told))),
                      1)
                << questions;
        } else {
            EXPECT_EQ(asked.CountOf(QStringLiteral("ведет за пределы")), 0) << questions;
        }
        if (c.step == Step::FileState)
            EXPECT_TRUE(asked.asked.isEmpty()) << questions;
        const QList<VictimFile> after = snapshot();
        ASSERT_EQ(after.size(), victim.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(victim[i].name.toStdString());
            EXPECT_EQ(after[i].name, victim[i].name);
            EXPECT_EQ(after[i].bytes, victim[i].bytes);
            EXPECT_EQ(after[i].time, victim[i].time);
            EXPECT_EQ(after[i].permissions, victim[i].permissions);
            EXPECT_EQ(after[i].inode, victim[i].inode);
        }
        // Nothing of the victim's went to the server, nor anywhere else:
        // the server has what it had, or the file the user chose.
        const VDocumentRecord now = Record(hDoc);
        EXPECT_EQ(now.GetName(), QStringLiteral("id_ed25519"));
        if (!c.sent) {
            EXPECT_EQ(now.GetVersion(), before.GetVersion());
            EXPECT_EQ(now.GetSize(), before.GetSize());
            EXPECT_EQ(now.GetCrc(), before.GetCrc());
        }
        QBuffer stored;
        stored.open(QIODevice::WriteOnly);
        VRequestStatus read;
        ASSERT_TRUE(client->session->GetDocumentFile(hDoc, now.GetVersion(), stored, read)) << read.GetText().toStdString();
        EXPECT_EQ(stored.data(), c.sent ? chosenContent : content);
        if (c.sent) {
            VCacheEntry entry;
            ASSERT_TRUE(cache->GetInfo({hDoc, now.GetEdition()}, entry));
            EXPECT_TRUE(entry.fullPath.startsWith(QDir::cleanPath(folders.config.cacheFolder) + QLatin1Char('/')))
                << entry.fullPath.toStdString();
            EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), chosenContent);
        }
        EXPECT_TRUE(QDir(moved).isEmpty());
        EXPECT_TRUE(QDir(saved).isEmpty());
        QFile::remove(working);
    }
}

// The desktop's application for plain text: the test editor with a first
// argument of its own.
void WriteDesktopTextEditor(const QString &program, const QString &argument)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(TestEnv::WriteFile(data + QStringLiteral("/applications/doc-test-editor.desktop"),
                                   QStringLiteral("[Desktop Entry]\nType=Application\nName=Editor\nExec=%1 %2 %F\n"
                                                  "MimeType=text/plain;\n")
                                       .arg(VDesktopApps::QuoteExecArgument(program), argument)
                                       .toUtf8()));
    ASSERT_TRUE(TestEnv::WriteFile(config + QStringLiteral("/mimeapps.list"),
                                   "[Default Applications]\ntext/plain=doc-test-editor.desktop;\n"));
}

TEST_F(DocOperationsTest, ADocumentInATextEncodingOpensInItsConfiguredProgram)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Досовский"), "cp866\n");
    ASSERT_GT(hDoc, 0);
    const QString editor = QStringLiteral(DOC_TEST_EDITOR);
    struct Case
    {
        const char *name;
        const char *encoding;
        int configuredAfter; // settings sheets opened before a command appears
        int configureAnswer;
        int result;
        int questions;
        const char *arguments; // the editor's arguments before the file; null: not started
        const char *command = nullptr; // the configured command; null: the editor with "/e"
    };
    // Settings made on Windows, and the defaults, name Windows' own programs:
    // its text editor stands for the desktop's, and its shell for the
    // application of the file's type.
    WriteDesktopTextEditor(editor, QStringLiteral("/desktop"));
    const Case cases[] = {
        {"configured", "DOS", 0, VMB::IdYes, 1, 0, "/e|"},
        {"configured after two questions", "DOS", 2, VMB::IdYes, 1, 2, "/e|"},
        {"not configured, No", "DOS", 5, VMB::IdNo, 0, 1, nullptr},
        {"unknown encoding", "KOI-9", 0, VMB::IdYes, 0, 0, nullptr},
        {"Windows' text editor", "WIN", 0, VMB::IdYes, 1, 0, "/desktop|", "Notepad.exe"},
        {"Windows' shell", "DOS", 0, VMB::IdYes, 1, 0, "/desktop|", "C:\\WINDOWS\\EXPLORER.EXE"},
    };
    int runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindows windows;
        windows.encodingCommand = c.command ? QString::fromUtf8(c.command) : QStringLiteral("\"") + editor + QStringLiteral("\" /e");
        windows.configuredAfter = c.configuredAfter;
        ScriptedAnswers answers;
        answers.answers.append({QStringLiteral("Необходимо настроить приложение"), c.configureAnswer});
        VDocManipulator manipulator(Environment());
        manipulator.SetOpenMode(QStringLiteral("Open"), VDocManipulator::OpenWithVerb);
        VDocumentRecord record = Record(hDoc);
        record.SetEncoding(QString::fromUtf8(c.encoding));
        EXPECT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), c.result);
        EXPECT_EQ(answers.CountOf(QStringLiteral("Ошибка открытия документа")), 0) << answers.asked.join(u'\n').toStdString();
        EXPECT_EQ(answers.CountOf(QStringLiteral("DOS (CP866)")), c.questions) << answers.asked.join(u'\n').toStdString();
        if (QString::fromUtf8(c.encoding) == QStringLiteral("KOI-9")) {
            EXPECT_EQ(answers.CountOf(QStringLiteral("кодировка документа задана неверно")), 1);
        }
        if (c.arguments) {
            ++runs;
            VCacheEntry entry;
            ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
            EXPECT_EQ(EditorRuns(runs).value(runs - 1), QString::fromUtf8(c.arguments) + entry.fullPath + QStringLiteral("|0"));
        }
    }
    EXPECT_EQ(EditorRuns(runs).size(), runs);
}

// "Как текст" and the Windows programs the text pages name by default run
// the desktop's text editor, for a type no program opens too; without a
// text editor the user is told so, and never shown a Windows program's name.
TEST_F(DocOperationsTest, AsTextAndTheTextPagesWindowsProgramsRunTheDesktopsTextEditor)
{
    const int32_t hDoc =
        NewDocumentWithFile(*client, folder, QStringLiteral("Выгрузка"), "строка\n", QStringLiteral(".qzx"));
    ASSERT_GT(hDoc, 0);
    const struct
    {
        const char *name;
        const char *encoding; // empty: opened by type, "Как текст" answered
        const char *command;
    } cases[] = {
        {"as text", "", nullptr},
        {"Windows' text editor", "WIN", "NOTEPAD.EXE"},
        {"Windows' shell", "DOS", "C:\\WINDOWS\\EXPLORER.EXE"},
    };
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QStringList hidden;
    int runs = 0;
    for (const bool withEditor : {true, false}) {
        if (withEditor) {
            WriteDesktopTextEditor(QStringLiteral(DOC_TEST_EDITOR), QStringLiteral("/desktop"));
        } else {
            // Every text editor of this machine is hidden behind an entry of
            // the user's own, as a desktop without one has none.
            for (const VDesktopEntry &editor : VDesktopApps::ApplicationsFor(QStringLiteral("text/plain"))) {
                hidden << data + QStringLiteral("/applications/") + editor.id;
                ASSERT_TRUE(TestEnv::WriteFile(hidden.last(), "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\n"));
            }
            ASSERT_TRUE(VDesktopApps::ApplicationsFor(QStringLiteral("text/plain")).isEmpty());
        }
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withEditor ? " with a text editor" : " without one"));
            RecordingWindows windows;
            windows.encodingCommand = QString::fromUtf8(c.command);
            ScriptedAnswers answers;
            answers.answers.append({QStringLiteral("не установлено приложение"), VMB::IdCustomFirst});
            VDocManipulator manipulator(Environment());
            VDocumentRecord record = Record(hDoc);
            record.SetEncoding(QString::fromUtf8(c.encoding));
            if (!record.GetEncoding().isEmpty())
                manipulator.SetOpenMode(QStringLiteral("Open"), VDocManipulator::OpenWithVerb);
            EXPECT_EQ(manipulator.OpenDocument(record, VDocManipulator::ModeView, 1, 0), withEditor ? 1 : 0);
            VCacheEntry entry;
            ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
            const QString shown = answers.asked.join(u'\n');
            EXPECT_FALSE(shown.contains(QStringLiteral(".exe"), Qt::CaseInsensitive)) << shown.toStdString();
            if (withEditor) {
                ++runs;
                EXPECT_EQ(answers.CountOf(QStringLiteral("Ошибка открытия документа")), 0) << shown.toStdString();
                EXPECT_EQ(EditorRuns(runs).value(runs - 1), QStringLiteral("/desktop|") + entry.fullPath + QStringLiteral("|0"));
            } else {
                ASSERT_FALSE(answers.asked.isEmpty());
                EXPECT_EQ(answers.asked.last(),
                          QStringLiteral("Ошибка открытия документа {b}%1{n}\nНе установлено приложение для просмотра "
                                         "и редактирования текстовых документов.")
                              .arg(entry.fullPath));
            }
        }
    }
    for (const QString &entry : std::as_const(hidden))
        QFile::remove(entry);
    EXPECT_EQ(EditorRuns(runs).size(), runs);
}

} // namespace
