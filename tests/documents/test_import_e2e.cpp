/*
 * Imports local files and folder trees into the document server and reads folders, cards and
 * contents back to see what arrived. The imports start in three ways: directly through
 * VDocCreator, through the ImportCatalog command, and from a script file that holds this command.
 * Fake dialogs, a scripted progress and a scripted answerer play the user, and their counters show
 * what was asked. Every test makes its own target folder, so the results do not mix. The command
 * tests register a handler that refers to their own objects and must remove it at the end.
 */
#include "docsfixture.h"
#include "qstringprinter.h"
#include "vdoccreator.h"
#include "vdoclinks.h"
#include "vcommandlineinfo.h"
#include "vcommandlinescripts.h"
#include "vcp1251.h"
#include "vimportcommands.h"
#include "vopeninterface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Dialog answers of a user who accepts what is proposed.
class FakeDialogs : public VDocumentDialogs
{
public:
    // Creates the card on the server before it returns, so the caller goes on with a stored
    // document and has the content left to upload. A refused creation comes back as a cancelled
    // dialog.
    int RegisterInternal(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int) override
    {
        ++registrations;
        // What the real dialog does on OK: the card is made on the server.
        record.SetCategory(3);
        record.SetAuthorId(VClientContext::Instance()->UserId());
        VDocumentRecord stored;
        VRequestStatus status;
        if (!VClientContext::Instance()->ServerSession()->CreateDocument(record, stored, status))
            return VMB::IdCancel;
        // The caller continues with the record as the server stored it, not with the one it
        // proposed.
        record = stored;
        source = 0;
        result[VCardResult::DeleteAfterAdding] = deleteAfter;
        // The hook runs when the card exists but the file has not been uploaded, which lets a test
        // make exactly that upload fail.
        if (afterRegistration)
            afterRegistration(path);
        return VMB::IdOk;
    }
    int RegisterOutgoing(VDocumentRecord &, int &, QString &, VCardResult &, int) override { return VMB::IdCancel; }
    int CardSheet(VDocumentRecord &, int &, QString &, VCardResult &) override { return VMB::IdCancel; }
    // The 3 leads to RegisterInternal, the one registration here that does not cancel.
    int ChooseNewDocumentKind(int &kind, int32_t, const QString &) override
    {
        ++kindChoices;
        kind = 3;
        return VMB::IdOk;
    }
    // Answers once for a whole batch. Category 3 gets no document kind; another category, such as
    // the 1 of the incoming batch, gets a fixed one.
    int AddDocuments(VDocCreateParams &options) override
    {
        ++addDialogs;
        options.category = category;
        options.docKind = category == 3 ? QString() : QStringLiteral("Письмо");
        options.deleteAfterAdding = deleteAfter;
        return VMB::IdOk;
    }
    bool ChooseFiles(QStringList &, const QString &) override { return false; }
    bool ChooseFolder(QString &) override { return false; }

    int registrations = 0;
    int kindChoices = 0;
    int addDialogs = 0;
    int32_t category = 3;
    int32_t deleteAfter = 0;
    std::function<void(const QString &)> afterRegistration;
};

// Records the steps; can stop after a number or act before a file is stored.
class ScriptedProgress : public VImportProgress
{
public:
    void Begin(int32_t files) override { total = files; }
    // The name is added before the hook runs, so the hook sees the current file counted: at the
    // second file the list holds two names.
    void Step(const QString &path) override
    {
        steps << QFileInfo(path).fileName();
        if (beforeStore)
            beforeStore(path);
    }
    // False asks the import to stop. The file just stored stays: with stopAfter 2 the numbers seen
    // are 1 and 2. The default -1 matches no file number, so the import runs to its end.
    bool Stored(int32_t number) override
    {
        numbers << number;
        return number != stopAfter;
    }
    void End() override { ++ends; }

    // Stays at -1 when Begin is not called, which is how a test sees that no progress was shown.
    int32_t total = -1;
    int32_t stopAfter = -1;
    int ends = 0;
    QStringList steps;
    QList<int32_t> numbers;
    std::function<void(const QString &)> beforeStore;
};

class ImportE2E : public DocsE2E
{
protected:
    void SetUp() override
    {
        DocsE2E::SetUp();
        SetAddFilesChooser({});
        WriteFile(QStringLiteral("Отчёты/Квартал 1/январь.txt"), "январь: 100");
        WriteFile(QStringLiteral("Отчёты/Квартал 1/февраль.txt"), "февраль: 200");
        WriteFile(QStringLiteral("Отчёты/сводка.txt"), "итого: 300");
        // Made separately because it holds no file; it shows whether empty folders are imported
        // too.
        QDir().mkpath(LocalPath(QStringLiteral("Отчёты/Пустая")));
    }
    // Gives the first match, or -1 if there is none. Callers check for a handle above 0 before
    // they go on.
    int32_t FolderNamed(int32_t parent, const QString &name)
    {
        for (const VFolderRecord &folder : SubFolders(parent))
            if (folder.GetName() == name)
                return folder.GetHFolder();
        return -1;
    }
    // The key is name plus extension, so two documents with the same name would show as one entry.
    // Tests where that matters compare the number of documents.
    QMap<QString, QByteArray> Contents(int32_t folder)
    {
        QMap<QString, QByteArray> contents;
        for (const VDocumentRecord &document : Documents(folder))
            contents.insert(document.GetName() + document.GetExtension(), Content(document.GetHDoc()));
        return contents;
    }

    FakeDialogs m_dialogs;
    ScriptedProgress m_progress;
};

TEST_F(ImportE2E, FolderTreeWithCyrillicNamesArrivesWhole)
{
    const int32_t target = NewFolder(QStringLiteral("Импорт"));
    VDocCreator creator(&m_dialogs, &m_progress);
    // Has no answers prepared. The count of 0 below means the import asked nothing and reported no
    // error; if it did, the text is printed.
    ScriptedAnswerer answerer;
    EXPECT_EQ(creator.ImportPaths(target, {LocalPath(QStringLiteral("Отчёты"))}), 1);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    // Three files in two folders, but the dialog comes once for the whole tree.
    EXPECT_EQ(m_dialogs.addDialogs, 1);
    EXPECT_EQ(m_progress.total, 3);
    EXPECT_EQ(m_progress.numbers, (QList<int32_t>{1, 2, 3}));

    const int32_t reports = FolderNamed(target, QStringLiteral("Отчёты"));
    ASSERT_GT(reports, 0);
    const int32_t quarter = FolderNamed(reports, QStringLiteral("Квартал 1"));
    ASSERT_GT(quarter, 0);
    EXPECT_GT(FolderNamed(reports, QStringLiteral("Пустая")), 0);
    // Document names get a capital first letter while the extension and the folder names stay as
    // they were: "январь.txt" arrives as "Январь.txt". The relative paths further down keep the
    // spelling on the disk.
    EXPECT_EQ(Contents(quarter), (QMap<QString, QByteArray>{{QStringLiteral("Январь.txt"), "январь: 100"},
                                                            {QStringLiteral("Февраль.txt"), "февраль: 200"}}));
    EXPECT_EQ(Contents(reports), (QMap<QString, QByteArray>{{QStringLiteral("Сводка.txt"), "итого: 300"}}));
    EXPECT_TRUE(Contents(FolderNamed(reports, QStringLiteral("Пустая"))).isEmpty());

    QStringList relative;
    for (const VCreatedDocument &created : creator.Created())
        relative << created.relativePath;
    // The order in which the files are created is not part of this test.
    relative.sort();
    EXPECT_EQ(relative, (QStringList{QStringLiteral("Отчёты/Квартал 1/февраль.txt"),
                                     QStringLiteral("Отчёты/Квартал 1/январь.txt"),
                                     QStringLiteral("Отчёты/сводка.txt")}));
}

TEST_F(ImportE2E, StoppingMidImportKeepsWhatWasCreated)
{
    const int32_t target = NewFolder(QStringLiteral("Импорт с остановкой"));
    m_progress.stopAfter = 2;
    VDocCreator creator(&m_dialogs, &m_progress);
    ScriptedAnswerer answerer;
    EXPECT_EQ(creator.ImportPaths(target, {LocalPath(QStringLiteral("Отчёты"))}), 1);
    EXPECT_EQ(m_progress.numbers, (QList<int32_t>{1, 2}));
    // The progress is closed exactly once even though the import stopped early.
    EXPECT_EQ(m_progress.ends, 1);
    EXPECT_EQ(creator.Created().size(), 2);
    int stored = 0;
    const int32_t reports = FolderNamed(target, QStringLiteral("Отчёты"));
    ASSERT_GT(reports, 0);
    // A std::function and not auto, because the lambda has to call itself by name for the
    // subfolders.
    std::function<void(int32_t)> count = [&](int32_t folder) {
        for (const VDocumentRecord &document : Documents(folder)) {
            ++stored;
            // The stop falls between two files, so a document that was kept also has its content.
            EXPECT_FALSE(Content(document.GetHDoc()).isEmpty());
        }
        for (const VFolderRecord &sub : SubFolders(folder))
            count(sub.GetHFolder());
    };
    count(reports);
    EXPECT_EQ(stored, 2);
}

TEST_F(ImportE2E, FailureMidDocumentRollsItBackOrKeepsItWhenTheUserSaysSo)
{
    const struct
    {
        int answer;
        int documentsLeft;
        // The second of three files fails. Answer IdCustomFirst + 1 breaks off: the first document
        // stays, the second is rolled back and the third is not begun, which leaves 1. Answer
        // IdCustomFirst goes on: the second stays without content and the third follows, which
        // leaves 3, one of them empty.
        bool goesOn;
    } cases[] = {{VMB::IdCustomFirst + 1, 1, false}, {VMB::IdCustomFirst, 3, true}};
    int n = 0;
    for (const auto &c : cases) {
        const int32_t target = NewFolder(QStringLiteral("Сбой %1").arg(++n));
        const QString folder = QStringLiteral("Плоская %1").arg(n);
        WriteFile(folder + QStringLiteral("/а.txt"), "a");
        WriteFile(folder + QStringLiteral("/б.txt"), "b");
        WriteFile(folder + QStringLiteral("/в.txt"), "c");
        // A new one for each case: the hook below counts the steps from the start, and the
        // fixture's own progress would still hold those of the case before.
        ScriptedProgress progress;
        // The second file goes away between the list and its upload.
        progress.beforeStore = [&progress](const QString &path) {
            if (progress.steps.size() == 2)
                QFile::remove(path);
        };
        VDocCreator creator(&m_dialogs, &progress);
        ScriptedAnswerer answerer({c.answer});
        EXPECT_EQ(creator.ImportPaths(target, {LocalPath(folder)}), 1);
        // A single question for the one failed file. This must hold before the text of the last
        // question is looked at.
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_TRUE(answerer.LastText().contains(QStringLiteral("Продолжить или прервать операцию?")));
        EXPECT_TRUE(answerer.LastText().contains(QStringLiteral("без содержимого"))) << answerer.LastText().toStdString();
        const int32_t imported = FolderNamed(target, folder);
        const VDocumentRecordArray documents = Documents(imported);
        EXPECT_EQ(documents.size(), c.documentsLeft);
        int empty = 0;
        // A size of 0 marks the card whose file could not be uploaded; the other files have one
        // byte each.
        for (const VDocumentRecord &document : documents)
            empty += document.GetSize() == 0 ? 1 : 0;
        EXPECT_EQ(empty, c.goesOn ? 1 : 0);
    }
}

TEST_F(ImportE2E, SingleFileIsRegisteredAndAFailedUploadLeavesNothing)
{
    const int32_t target = NewFolder(QStringLiteral("Один файл"));
    const QString path = WriteFile(QStringLiteral("приказ.txt"), "ПРИКАЗ");
    {
        VDocCreator creator(&m_dialogs, &m_progress);
        ScriptedAnswerer answerer;
        EXPECT_EQ(creator.ImportPaths(target, {path}), 1);
        // One file takes another path than a batch: the kind is chosen, then the card is
        // registered, and the dialog for adding several documents does not appear.
        EXPECT_EQ(m_dialogs.kindChoices, 1);
        EXPECT_EQ(m_dialogs.registrations, 1);
        EXPECT_EQ(m_dialogs.addDialogs, 0);
        EXPECT_EQ(m_progress.total, -1); // no progress window for one file
        EXPECT_EQ(Contents(target), (QMap<QString, QByteArray>{{QStringLiteral("Приказ.txt"), "ПРИКАЗ"}}));
    }
    // The file vanishes while the registration dialog is open.
    const QString second = WriteFile(QStringLiteral("распоряжение.txt"), "text");
    // Removes the file when its card is already on the server, so the upload that follows has
    // nothing to read.
    m_dialogs.afterRegistration = [](const QString &file) { QFile::remove(file); };
    VDocCreator creator(&m_dialogs, &m_progress);
    ScriptedAnswerer answerer;
    EXPECT_EQ(creator.ImportPaths(target, {second}), 1);
    // The call still returns 1, so the failure shows in this one message. The single document
    // below is the one from the first import: the new card was taken back.
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(Documents(target).size(), 1);
}

TEST_F(ImportE2E, IncomingBatchGetsNumbersAndDeleteSourceLeavesNoBackup)
{
    const int32_t target = NewFolder(QStringLiteral("Входящие пакетом"));
    // Category 1 makes the fake dialog fill in a document kind as well, and both are checked on
    // each document.
    m_dialogs.category = 1;
    m_dialogs.deleteAfter = 1;
    const QString a = WriteFile(QStringLiteral("Пакет/письмо 1.txt"), "1");
    const QString b = WriteFile(QStringLiteral("Пакет/письмо 2.txt"), "2");
    VDocCreator creator(&m_dialogs, &m_progress);
    ScriptedAnswerer answerer;
    EXPECT_EQ(creator.ImportPaths(target, {a, b}), 1);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    const VDocumentRecordArray documents = Documents(target);
    ASSERT_EQ(documents.size(), 2);
    QStringList numbers;
    for (const VDocumentRecord &document : documents) {
        EXPECT_EQ(document.GetCategory(), 1);
        EXPECT_EQ(document.GetDocKind(), QStringLiteral("Письмо"));
        numbers << document.GetRegNo();
    }
    // Each document needs a registration number of its own: none may be empty, and the two must
    // differ.
    EXPECT_FALSE(numbers.contains(QString()));
    EXPECT_NE(numbers[0], numbers[1]);
    // Hidden files are listed too, so a backup left under a hidden name would also be found.
    EXPECT_TRUE(QDir(LocalPath(QStringLiteral("Пакет"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ImportE2E, DocumentFromAFileWithoutDialogs)
{
    const int32_t target = NewFolder(QStringLiteral("Без диалогов"));
    const QString path = WriteFile(QStringLiteral("Папка файла/заявка.txt"), "заявка");
    VDocCreator creator(&m_dialogs);
    ScriptedAnswerer answerer;
    VDocumentRecord created;
    // The empty name makes the document take its name from the file, with a capital first letter.
    // The folder of the file becomes the working directory.
    ASSERT_EQ(creator.CreateDocumentFromFile(QString(), path, target, true, &created, false, nullptr), 1);
    EXPECT_EQ(created.GetName(), QStringLiteral("Заявка"));
    EXPECT_EQ(created.GetCategory(), 3);
    EXPECT_EQ(created.GetWorkingDir(), LocalPath(QStringLiteral("Папка файла")));
    EXPECT_EQ(Content(created.GetHDoc()), "заявка");
    // The sum is 0 only if none of the three counters moved, so no dialog was shown.
    EXPECT_EQ(m_dialogs.registrations + m_dialogs.kindChoices + m_dialogs.addDialogs, 0);

    // A refused creation goes into the collector instead of a message.
    VRequestStatus errors;
    // The folder handle is one that does not exist. With a collector passed in, the call returns 0
    // and the reason is found there, while the answerer sees no message.
    EXPECT_EQ(creator.CreateDocumentFromFile(QStringLiteral("Нет папки"), path, 987654, false, nullptr, true, &errors), 0);
    EXPECT_TRUE(errors.Failed());
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
}

TEST_F(ImportE2E, FileTooLargeForTheWireIsRefusedBeforeSending)
{
    const int32_t target = NewFolder(QStringLiteral("Большой"));
    const int32_t hDoc = NewDocument(target, QStringLiteral("Большой"), "small");
    const QString path = LocalPath(QStringLiteral("big.bin"));
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The cast comes first because 3 * 1024 * 1024 * 1024 = 3221225472 does not fit into a 32-bit
    // int. Resizing writes no data, so a file system with sparse files needs hardly any space for
    // it.
    if (!big.resize(qint64(3) * 1024 * 1024 * 1024))
        GTEST_SKIP() << "the file system cannot hold a sparse 3 GiB file";
    big.close();
    VRequestStatus status;
    EXPECT_FALSE(UploadDocumentFile(Session(), hDoc, path, QString(), QDateTime(), 0, status));
    EXPECT_EQ(status.Code(), -1);
    // The content from before is still there: the refused upload has not replaced or emptied it.
    EXPECT_EQ(Content(hDoc), "small");
}

} // namespace

// A directory import asked for by an external command: no question, the
// path and mask from the command, the new folder's handle in the answer.
TEST_F(ImportE2E, ImportCatalogCommandImportsTheNamedTreeQuietly)
{
    // The command is given no dialogs of its own, so the fake ones are set for the whole program.
    VDocumentDialogs::SetInstance(&m_dialogs);
    QList<int32_t> refreshed;
    OpenInterface::RegisterCommand(QStringLiteral("ImportCatalog"), [&](const QString &text) {
        // Checked inside the handler, because the quiet mode lasts only while the command runs;
        // after it the value is 0 again.
        EXPECT_EQ(VClientContext::Quiet(), 1);
        return OpenInterface::ImportCatalog(text, &m_progress, [&](int32_t folder) { refreshed << folder; });
    });
    const int32_t target = NewFolder(QStringLiteral("Из команды"));
    const auto run = [](const QString &command) {
        int restore = 1;
        return ExecuteOpenInterfaceCommand(command, restore);
    };
    ScriptedAnswerer answerer;

    // The mask is the third argument: of the three files just "январь.txt" matches. Without it, as
    // in the second import below, the whole tree is taken.
    const QString answer = run(QStringLiteral("ImportCatalog(%1, %2, январь*)")
                                   .arg(target)
                                   .arg(LocalPath(QStringLiteral("Отчёты"))));
    const int32_t reports = FolderNamed(target, QStringLiteral("Отчёты"));
    ASSERT_GT(reports, 0);
    EXPECT_EQ(answer, QStringLiteral("Ok.%1").arg(reports));
    EXPECT_EQ(VClientContext::Quiet(), 0);
    EXPECT_EQ(VClientContext::ExternalCommand(), 0);
    // What is reported for refreshing is the folder imported into, not the new one below it.
    EXPECT_EQ(refreshed, QList<int32_t>{target});
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    // Only the files matching the mask came in; the folders all did.
    EXPECT_TRUE(Contents(reports).isEmpty());
    const int32_t quarter = FolderNamed(reports, QStringLiteral("Квартал 1"));
    ASSERT_GT(quarter, 0);
    EXPECT_EQ(Contents(quarter), (QMap<QString, QByteArray>{{QStringLiteral("Январь.txt"), "январь: 100"}}));

    // A second import answers with its own folder; a single file makes none.
    const int32_t second = NewFolder(QStringLiteral("Из команды 2"));
    // No space after the comma this time; both ways of writing the arguments are accepted.
    const QString secondAnswer =
        run(QStringLiteral("ImportCatalog(%1,%2)").arg(second).arg(LocalPath(QStringLiteral("Отчёты"))));
    EXPECT_EQ(secondAnswer, QStringLiteral("Ok.%1").arg(FolderNamed(second, QStringLiteral("Отчёты"))));
    // A single file makes no folder, so the answer ends after the dot without a handle.
    EXPECT_EQ(run(QStringLiteral("ImportCatalog(%1,%2)").arg(second).arg(LocalPath(QStringLiteral("Отчёты/сводка.txt")))),
              QStringLiteral("Ok."));
    EXPECT_EQ(Contents(second), (QMap<QString, QByteArray>{{QStringLiteral("Сводка.txt"), "итого: 300"}}));

    // A link is not followed, whatever it points to.
    const QString link = LocalPath(QStringLiteral("ссылка на отчёты"));
    ASSERT_TRUE(QFile::link(LocalPath(QStringLiteral("Отчёты")), link));
    const struct
    {
        QString command;
        QString answer;
    } refusals[] = {
        {QStringLiteral("ImportCatalog(x, /tmp)"), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("ImportCatalog(%1)").arg(target), QStringLiteral("Error.Необходимо указать полный путь.")},
        {QStringLiteral("ImportCatalog(%1, %2)").arg(target).arg(LocalPath(QStringLiteral("нет такого"))),
         QStringLiteral("Error.")},
        {QStringLiteral("ImportCatalog(%1, Отчёты)").arg(target), QStringLiteral("Error.Необходимо указать полный путь.")},
        {QStringLiteral("ImportCatalog(%1, %2)").arg(target).arg(link), QStringLiteral("Error.Документы не найдены, ошибочный путь.")},
    };
    refreshed.clear();
    for (const auto &refusal : refusals) {
        EXPECT_EQ(run(refusal.command), refusal.answer) << refusal.command.toStdString();
        // The quiet mode must also be left when a command is refused, or later questions would not
        // be shown to the user.
        EXPECT_EQ(VClientContext::Quiet(), 0);
    }
    EXPECT_TRUE(refreshed.isEmpty());
    // The handler refers to the local list and to this fixture, so it must not stay registered
    // after the test.
    OpenInterface::UnregisterCommand(QStringLiteral("ImportCatalog"));
}

// An ".ads" document whose external section imports a local folder, opened
// with "Script" (from the archive, the desktop or a second start): the
// user sees the command, then the path; a "No" to either uploads nothing.
TEST_F(ImportE2E, ScriptFileThatImportsAFolderAsksAndDeclinedUploadsNothing)
{
    VDocumentDialogs::SetInstance(&m_dialogs);
    OpenInterface::RegisterCommand(QStringLiteral("ImportCatalog"), [&](const QString &text) {
        return OpenInterface::ImportCatalog(text, &m_progress, {});
    });
    // Runs each line of the section as a command and ignores the answers; whether something was
    // imported is read from the server instead.
    const auto runSection = [](const QStringList &lines) {
        for (const QString &line : lines) {
            int restore = 1;
            ExecuteOpenInterfaceCommand(line, restore);
        }
        return true;
    };
    const QString secrets = LocalPath(QStringLiteral("Отчёты"));
    const struct
    {
        const char *what;
        QList<int> answers;
        int questions;
        bool uploaded;
    } cases[] = {
        {"declined when shown", {VMB::IdNo}, 1, false},
        {"declined when its path is named", {VMB::IdYes, VMB::IdNo}, 2, false},
        {"allowed twice", {VMB::IdYes, VMB::IdYes}, 2, true},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t target = NewFolder(QStringLiteral("Общая %1").arg(index));
        // Folder and script share one number; it is raised after both have used it. The text is
        // written in code page 1251, as it contains a path with Cyrillic letters.
        const QString script = WriteFile(
            QStringLiteral("ссылка%1.ads").arg(index++),
            VCp1251::FromUnicode(QStringLiteral("[OpenInterface]\r\nImportCatalog(%1, %2)\r\n").arg(target).arg(secrets)));
        VCommandLineInfo options;
        options.Parse({QStringLiteral("/Script"), script});
        ScriptedAnswerer user(c.answers);
        VCommandLineScripts::RunPending(options, {}, runSection);
        // Has to stop the test when it fails, because the next lines read the questions by
        // position.
        ASSERT_EQ(user.Count(), c.questions);
        EXPECT_TRUE(user.Questions().first().text.contains(QStringLiteral("ImportCatalog"))) << user.Questions().first().text.toStdString();
        if (c.questions > 1) {
            EXPECT_TRUE(user.Questions().at(1).text.contains(secrets)) << user.Questions().at(1).text.toStdString();
        }
        // The target starts empty and the import makes a subfolder in it, so a missing subfolder
        // means that nothing was uploaded.
        EXPECT_EQ(SubFolders(target).isEmpty(), !c.uploaded);
        // The request is used up whatever the user answered, so the same script is not run a
        // second time.
        EXPECT_TRUE(options.IsEmpty());
    }
    OpenInterface::UnregisterCommand(QStringLiteral("ImportCatalog"));
}
