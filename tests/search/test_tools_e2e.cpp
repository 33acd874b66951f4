// The tool windows over a real server: the digest, the export of a folder to
// disk and the window of a disk folder's import.

#include "searchfixture.h"

#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vcp1251.h"
#include "vcontrolid.h"
#include "vdlgdigest.h"
#include "vdlgexportfolder.h"
#include "vdlgimportprogress.h"
#include "vdoclinks.h"
#include "vhistorycombobox.h"
#include "vprivatefolder.h"
#include "vrunprogram.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

namespace {

// Runs the digest, folder export and import progress windows and checks what the user is told and
// what ends up on disk. The digest and export tests work against a server whose folder already
// holds three documents; the import window is tested alone. Messages and questions go to
// m_answers, which records them and gives the scripted reply, so tests note its count before an
// action and look at what came after. An export goes in a fixed order: make the dialog, load its
// documents, then run it. Hooks and switches that outlive a dialog are put back by the test that
// set them.
class ToolsE2E : public SearchE2E
{
protected:
    void SetUp() override
    {
        UiTest::App();
        SearchE2E::SetUp();
        // The tests change remembered settings such as the digest count and the export path, so
        // the client's ini file is placed under m_files.
        m_globals.Settings().m_clientIniPath = m_files.filePath(QStringLiteral("Client.ini"));
    }

    // A file that cannot be opened reads as empty, so a comparison tells the two apart only when
    // the expected content is not empty.
    static QByteArray ReadAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ScriptedAnswerer m_answers;
};

} // namespace

TEST_F(ToolsE2E, EachDigestIsANewPrivatePageOpenedByTheDesktopAndACountOutOfRangeNeverReachesTheServer)
{
    QStringList opened;
    // Records the page's path instead of starting a program. Answering true counts as shown, so no
    // error message follows.
    VDlgDigest::SetPageOpener([&](const QString &path) {
        opened.append(path);
        return true;
    });
    // Set before the dialog is made, because the dialog fills its count field from the setting.
    m_globals.Settings().m_DigestCount = 10;
    VDlgDigest dialog;
    dialog.show();
    auto *count = FindControlAs<QLineEdit>(&dialog, VDlgDigest::Count);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("10"));

    struct Refused
    {
        const char *count;
        const char *message;
    };
    // 0 and 1001 lie just outside the range at either end and share one message; text that is no
    // number has its own.
    const Refused refused[] = {
        {"0", "Введите целочисленное значение в диапазоне 1 - 1000"},
        {"1001", "Введите целочисленное значение в диапазоне 1 - 1000"},
        {"пять", "Введите целочисленное значение."},
    };
    // With a subject filled in, the count is the one thing the dialog can object to.
    UiTest::TypeInto(&dialog, VDlgDigest::Subject, QStringLiteral("цемент"));
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.count);
        count->setText(QString::fromUtf8(r.count));
        EXPECT_FALSE(dialog.OnDigest());
        EXPECT_EQ(m_answers.LastText(), QString::fromUtf8(r.message));
    }
    EXPECT_TRUE(opened.isEmpty());
    // A refused count is not remembered: the setting still holds 10, and it changes to 5 only with
    // the accepted digest below.
    EXPECT_EQ(m_globals.Settings().m_DigestCount, 10);

    count->setText(QStringLiteral("5"));
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgDigest::DigestButton), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(m_globals.Settings().m_DigestCount, 5);
    QString expected;
    VRequestStatus status;
    // The same digest is asked for once more, straight from the session, to get the text to
    // compare with. It is turned back into Windows-1251 because the page must hold those bytes and
    // not UTF-8.
    ASSERT_TRUE(Session().GetDigest(QStringLiteral("цемент"), 5, expected, status));
    EXPECT_EQ(ReadAll(opened[0]), VCp1251::FromUnicode(expected)) << "the bytes as they came";
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".HTML")));
    EXPECT_TRUE(VPrivateFolder::IsPrivateFolder(QFileInfo(opened[0]).absolutePath()));

    // The next digest is a page of its own; the first one stays.
    ASSERT_TRUE(dialog.OnDigest());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_TRUE(QFileInfo::exists(opened[0]));
    auto *subject = FindControlAs<VHistoryComboBox>(&dialog, VDlgDigest::Subject);
    // A subject that was used goes to the top of the field's history.
    EXPECT_EQ(subject->itemText(0), QStringLiteral("цемент"));
    // The opener is shared by all digest dialogs and refers to this test's own list, so it is
    // taken out before the list is gone.
    VDlgDigest::SetPageOpener(nullptr);
    for (const QString &page : opened)
        QFile::remove(page);
}

// No program on the desktop shows HTML: the page goes to the desktop's
// opener (a stand-in here that complains on the terminal), which fails at
// once or after a while, or shows it. The dialog goes on meanwhile; a
// failure is told naming the page's file, and the terminal stays empty.
TEST_F(ToolsE2E, ADigestPageNoProgramShowsIsToldByItsFile)
{
    const TestEnv::EmptyDesktop desktop;
    const QString programs = TestEnv::MakeDir(QStringLiteral("opener"));
    const QByteArray path = qgetenv("PATH");
    // The folder with the test's own xdg-open comes first, so it is found before one installed in
    // the system. The old PATH is put back at the end of the test.
    qputenv("PATH", QFile::encodeName(programs) + ":/usr/bin:/bin");
    VDlgDigest dialog;
    dialog.show();
    UiTest::TypeInto(&dialog, VDlgDigest::Subject, QStringLiteral("цемент"));
    struct Case
    {
        const char *name;
        bool waits;
        int status;
    };
    for (const Case &one : {Case{"fails at once", false, 3}, Case{"fails after a while", true, 4},
                            Case{"shows the page", false, 0}}) {
        SCOPED_TRACE(one.name);
        ASSERT_TRUE(TestEnv::WriteStandInProgram(programs, QStringLiteral("xdg-open"), one.waits, one.status));
        // Taken before the click, so that a message from an earlier round is not mistaken for one
        // from this round.
        const int before = m_answers.Count();
        QByteArray terminal;
        {
            TestEnv::TerminalCapture capture;
            QTest::mouseClick(FindControlAs<QPushButton>(&dialog, VDlgDigest::DigestButton), Qt::LeftButton);
            // The waiting program reports through files: it writes "started", then holds until
            // "release" appears, and "ended" marks its end. Between the first two the test can see
            // that no message came early and that the dialog still takes typing.
            if (one.waits) {
                EXPECT_TRUE(UiTest::WaitFor([&] { return QFile::exists(programs + QStringLiteral("/started")); }, 10000));
                EXPECT_FALSE(QFile::exists(programs + QStringLiteral("/ended")));
                EXPECT_EQ(m_answers.Count(), before) << "nothing told while the opener works";
                UiTest::TypeInto(&dialog, VDlgDigest::Subject, QStringLiteral("щебень"));
                TestEnv::WriteFile(programs + QStringLiteral("/release"), {});
            }
            EXPECT_TRUE(UiTest::WaitFor([&] { return QFile::exists(programs + QStringLiteral("/ended")); }, 10000));
            // A failure is waited for until its message comes. Success has no such sign, so the
            // loop lets events run for about 200 ms, 20 waits of 10 ms, in which a wrong message
            // could still turn up.
            if (one.status != 0)
                EXPECT_TRUE(UiTest::WaitFor([&] { return m_answers.Count() > before; }, 10000)) << "a box came";
            else
                for (int i = 0; i < 20; ++i)
                    QTest::qWait(10);
            terminal = capture.Restore();
        }
        EXPECT_FALSE(terminal.contains("stand-in complaint")) << terminal.constData();
        if (one.status == 0) {
            EXPECT_EQ(m_answers.Count(), before) << m_answers.LastText().toStdString();
            continue;
        }
        ASSERT_EQ(m_answers.Count(), before + 1);
        const QString text = m_answers.LastText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка открытия документа {b}") + DigestFolder())) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(".HTML"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(NoAssociatedProgramText())) << text.toStdString();
    }
    qputenv("PATH", path);
}

TEST_F(ToolsE2E, ExportPathsFromServerNamesStayInsideTheChosenFolder)
{
    const QString target = QStringLiteral("/tmp/выгрузка");
    struct Case
    {
        const char *name;
        const char *extension;
        const char *workingDir;
        const char *expected;
    };
    // Slashes of both kinds are taken out of a name, so "..\x" becomes "..x" and adds no folder
    // level. A working folder is split at them instead, and its ".." and drive parts are dropped,
    // not followed: "/etc/../.." leaves "etc". Control characters vanish, and a name of just ".."
    // gives an empty path, which means there is nowhere to write the document.
    const Case cases[] = {
        {"Договор", ".doc", "", "/tmp/выгрузка/Договор.doc"},
        {"План", ".txt", "\\Отдел\\2026", "/tmp/выгрузка/Отдел/2026/План.txt"},
        {"..\\x", "", "", "/tmp/выгрузка/..x"},
        {"/etc/x", "", "", "/tmp/выгрузка/etcx"},
        {"x", ".txt", "..\\..\\etc", "/tmp/выгрузка/etc/x.txt"},
        {"x", ".txt", "/etc/../..", "/tmp/выгрузка/etc/x.txt"},
        {"x", ".txt", "C:\\Windows", "/tmp/выгрузка/Windows/x.txt"},
        {"a\tb\x01", ".txt", "", "/tmp/выгрузка/ab.txt"},
        {"..", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VDocumentRecord record;
        record.SetName(QString::fromUtf8(c.name));
        record.SetExtension(QString::fromUtf8(c.extension));
        record.SetWorkingDir(QString::fromUtf8(c.workingDir));
        EXPECT_EQ(VDlgExportProgress::DocumentPath(target, record), QString::fromUtf8(c.expected));
    }
}

TEST_F(ToolsE2E, TheNextExportProposesTheRememberedBaseWithTheNewFoldersName)
{
    struct Case
    {
        const char *chosen;
        const char *base;
        const char *next;
    };
    // The remembered base is the chosen path cut before the exported folder's name, in whatever
    // case it was typed, and what follows the name is dropped: "/home/u/КВАРЦ-ПРОВЕРКА/копия"
    // leaves "/home/u/". When the name is not in the path, the whole path is kept. The next
    // proposal adds the new folder's name, with a slash if one is needed.
    const Case cases[] = {
        {"/home/u/Архив/Кварц-проверка", "/home/u/Архив/", "/home/u/Архив/Отчёты"},
        {"/home/u/КВАРЦ-ПРОВЕРКА/копия", "/home/u/", "/home/u/Отчёты"},
        {"/home/u/другое", "/home/u/другое", "/home/u/другое/Отчёты"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        VDlgExportFolder first(QString(), QStringLiteral("Кварц-проверка"));
        first.show();
        UiTest::TypeInto(&first, VDlgExportFolder::TargetPath, QString::fromUtf8(c.chosen));
        QTest::mouseClick(FindControlAs<QPushButton>(&first, 1), Qt::LeftButton);
        EXPECT_EQ(first.result(), QDialog::Accepted);
        EXPECT_EQ(first.Target(), QString::fromUtf8(c.chosen));
        EXPECT_EQ(m_globals.Settings().m_PrevExportFolderPath, QString::fromUtf8(c.base));
        // The proposal is read without showing the window: the path is filled in when the dialog
        // is made.
        VDlgExportFolder next(QString(), QStringLiteral("Отчёты"));
        EXPECT_EQ(FindControlAs<QLineEdit>(&next, VDlgExportFolder::TargetPath)->text(), QString::fromUtf8(c.next));
    }
    // A project folder's working folder wins.
    VDlgExportFolder project(QStringLiteral("/srv/проект"), QStringLiteral("Отчёты"));
    EXPECT_EQ(FindControlAs<QLineEdit>(&project, VDlgExportFolder::TargetPath)->text(), QStringLiteral("/srv/проект"));
}

TEST_F(ToolsE2E, AFolderIsExportedOneFilePerDocumentUnderTheChosenFolderOnly)
{
    // A document whose working folder on the server is an absolute path.
    const QString local = WriteFile(QStringLiteral("escape.txt"), QByteArray("наружу"));
    const int32_t escape = NewCard(m_folder, QStringLiteral("Кварц-побег"), QStringLiteral(".txt"),
                                   QStringLiteral("/tmp/вне"));
    ASSERT_GT(escape, 0);
    VRequestStatus status;
    ASSERT_TRUE(UploadDocumentFile(Session(), escape, local, QString(), QDateTime(), 0, status))
        << status.GetText().toStdString();

    QTemporaryDir disk;
    // Neither folder of this path exists yet; the export has to make both.
    const QString target = disk.filePath(QStringLiteral("выгрузка/Кварц-проверка"));
    VFolderRecord folder;
    ASSERT_TRUE(Session().GetFolder(m_folder, folder, status));
    VDlgExportProgress dialog(nullptr, target, folder);
    ASSERT_TRUE(dialog.LoadDocuments());
    dialog.show();
    dialog.RunExport();
    EXPECT_TRUE(dialog.IsFinished());
    // Three documents come from the fixture and the fourth is the one added above.
    EXPECT_EQ(dialog.Exported(), 4);
    EXPECT_EQ(FindControlAs<QPushButton>(&dialog, VDlgExportProgress::CancelButton)->text(), QStringLiteral("Закрыть"));
    EXPECT_FALSE(FindControl(&dialog, VDlgExportProgress::Progress)->isVisible());

    struct File
    {
        QString relative;
        QByteArray content;
    };
    // The last entry shows what becomes of the absolute working folder: "/tmp/вне" loses its
    // leading slash and turns into "tmp/вне" below the target.
    const File files[] = {
        {QStringLiteral("Кварц-отчёт о поставке.txt"), QByteArray("Отгрузка цемента прошла в срок.")},
        {QStringLiteral("Кварц-отчёт о ремонте.txt"), QByteArray("Ремонт кровли завершён, подрядчик доволен.")},
        {QStringLiteral("Кварц-записка.txt"), QByteArray("Прошу выделить цемент для ремонта склада.")},
        {QStringLiteral("tmp/вне/Кварц-побег.txt"), QByteArray("наружу")},
    };
    for (const File &f : files) {
        SCOPED_TRACE(f.relative.toStdString());
        const QString path = target + QLatin1Char('/') + f.relative;
        EXPECT_EQ(ReadAll(path), f.content);
        EXPECT_FALSE(QFileInfo(path).permissions() & QFile::WriteOwner) << "documents not held by the user are read-only";
        EXPECT_TRUE(dialog.LogText().contains(path + QStringLiteral("\r\n")));
    }
    // The place the server named must stay untouched, while its copy below the target exists.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/вне/Кварц-побег.txt")));
    EXPECT_TRUE(dialog.LogText().contains(QStringLiteral("\r\nУспешно экспортировано документов: 4 (")));

    // Again into the same folder: every file there is asked about; No keeps it.
    const int asked = m_answers.Count();
    VDlgExportProgress again(nullptr, target, folder);
    ASSERT_TRUE(again.LoadDocuments());
    again.RunExport();
    // One question for each of the four files from the first run. With all of them kept, the
    // export still finishes, and its log reports 0 documents.
    EXPECT_EQ(m_answers.Count(), asked + 4);
    EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Файл ")));
    EXPECT_EQ(again.Exported(), 0);
    EXPECT_TRUE(again.LogText().contains(QStringLiteral("Успешно экспортировано документов: 0 (0 Кб)")));

    // A folder without documents says so and writes nothing.
    const int32_t empty = NewFolder(QStringLiteral("Кварц-пусто"));
    VFolderRecord emptyRecord;
    ASSERT_TRUE(Session().GetFolder(empty, emptyRecord, status));
    VDlgExportProgress none(nullptr, disk.filePath(QStringLiteral("пусто")), emptyRecord);
    // An empty folder is told while loading, before any export. The target is not made either, so
    // making the dialog must leave the disk alone.
    EXPECT_FALSE(none.LoadDocuments());
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Папка Кварц-пусто не содержит документов."));
    EXPECT_FALSE(QFileInfo::exists(disk.filePath(QStringLiteral("пусто"))));
    // The export left these files read-only, so the owner's write permission is given back before
    // the temporary folder is removed.
    for (const File &f : files)
        QFile::setPermissions(target + QLatin1Char('/') + f.relative, QFile::ReadOwner | QFile::WriteOwner);
}

// A folder below the export's target swapped for a link (to the victim's
// ".ssh") while the export runs, between the folder's check and the file's
// write: that document is not written through it, the user is told why,
// and the other documents are exported.
TEST_F(ToolsE2E, AFolderSwappedForALinkDuringTheExportCarriesNoFileOut)
{
    const QString local = WriteFile(QStringLiteral("keys.txt"), QByteArray("ssh-ed25519 AAAA attacker"));
    // The working folder "/общая" sends this document to the folder below the target that is
    // swapped later; the fixture's other documents do not go there.
    const int32_t keys = NewCard(m_folder, QStringLiteral("authorized_keys"), QStringLiteral(".txt"), QStringLiteral("/общая"));
    ASSERT_GT(keys, 0);
    VRequestStatus status;
    ASSERT_TRUE(UploadDocumentFile(Session(), keys, local, QString(), QDateTime(), 0, status))
        << status.GetText().toStdString();
    QTemporaryDir disk;
    const QString ssh = disk.filePath(QStringLiteral("victim/.ssh"));
    ASSERT_TRUE(QDir().mkpath(ssh));
    const QString target = disk.filePath(QStringLiteral("выгрузка"));
    const QString shared = target + QStringLiteral("/общая");
    ASSERT_TRUE(QDir().mkpath(shared));
    int swaps = 0;
    VConfinedFolder::SetBeforeOpenHookForTests([&](const QString &folder) {
        // The counter moves only when the folder is the shared one, because the first condition
        // ends the test for others. A final count of 1 therefore shows that the export came to
        // that folder exactly once and did not try again through the link.
        if (folder != shared || swaps++ != 0)
            return;
        // The real folder has to move aside first, since a link cannot be made under a name that
        // is taken.
        ASSERT_TRUE(QDir().rename(shared, shared + QStringLiteral("-aside")));
        ASSERT_TRUE(QFile::link(ssh, shared));
    });
    VFolderRecord folder;
    ASSERT_TRUE(Session().GetFolder(m_folder, folder, status));
    VDlgExportProgress dialog(nullptr, target, folder);
    ASSERT_TRUE(dialog.LoadDocuments());
    const int asked = m_answers.Count();
    dialog.RunExport();
    // The hook is shared by later exports and refers to local variables of this test, so it is
    // cleared as soon as the run ends.
    VConfinedFolder::SetBeforeOpenHookForTests({});
    EXPECT_EQ(swaps, 1);
    EXPECT_TRUE(QDir(ssh).isEmpty());
    EXPECT_GT(dialog.Exported(), 0) << "the other documents are exported";
    ASSERT_GE(m_answers.Count(), asked + 1);
    // The entry at index "asked" is the first message of this run, which must name the reason.
    EXPECT_TRUE(m_answers.Questions()[asked].text.contains(QStringLiteral("ведет за пределы разрешенных папок")))
        << m_answers.Questions()[asked].text.toStdString();
    QDir(target).removeRecursively();
}

// The chosen folder itself swapped for a link to the victim's ".ssh" after
// the choice (before the export starts): nothing is written there, and the
// user is told once why.
TEST_F(ToolsE2E, TheChosenExportFolderSwappedForALinkAfterTheChoiceGetsNothing)
{
    QTemporaryDir disk;
    const QString ssh = disk.filePath(QStringLiteral("victim/.ssh"));
    ASSERT_TRUE(QDir().mkpath(ssh));
    ASSERT_TRUE(TestEnv::WriteFile(ssh + QStringLiteral("/authorized_keys"), "ssh-ed25519 AAAA victim\n"));
    VFolderRecord folder;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetFolder(m_folder, folder, status));
    struct Case
    {
        const char *what;
        bool existed; // the typed folder was there when chosen
    };
    // In the first case the real folder is moved aside and the link takes its place; in the second
    // the link appears where nothing was yet. Both must end the same way.
    const Case cases[] = {{"a folder that was there", true}, {"a folder still to be made", false}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = disk.filePath(QStringLiteral("выгрузка-%1").arg(++round));
        if (c.existed)
            ASSERT_TRUE(QDir().mkpath(target));
        // Making the dialog stands for the moment of choice, so it has to come before the swap.
        // Made afterwards, it would see the link as the folder the user chose.
        VDlgExportProgress dialog(nullptr, target, folder);
        if (c.existed)
            ASSERT_TRUE(QDir().rename(target, target + QStringLiteral("-aside")));
        ASSERT_TRUE(QFile::link(ssh, target));
        ASSERT_TRUE(dialog.LoadDocuments());
        const int asked = m_answers.Count();
        dialog.RunExport();
        // Hidden entries are listed too, so a file whose name starts with a dot would also be
        // noticed.
        EXPECT_EQ(QDir(ssh).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("authorized_keys")});
        EXPECT_EQ(TestEnv::ReadFile(ssh + QStringLiteral("/authorized_keys")), QByteArray("ssh-ed25519 AAAA victim\n"));
        EXPECT_EQ(dialog.Exported(), 0);
        // One message for the whole run, though the folder holds several documents: trouble with
        // the chosen folder itself stops the export, while trouble with a folder below it skips
        // that document.
        ASSERT_EQ(m_answers.Count(), asked + 1);
        EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("ведет за пределы разрешенных папок")))
            << m_answers.LastText().toStdString();
        EXPECT_TRUE(dialog.LogText().contains(QStringLiteral("Экспорт прерван")));
        // Removes the link itself and leaves the folder it points to.
        QFile::remove(target);
    }
}

TEST_F(ToolsE2E, CancelDuringTheExportAsksBeforeTheNextDocument)
{
    QTemporaryDir disk;
    VFolderRecord folder;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetFolder(m_folder, folder, status));
    struct Case
    {
        const char *what;
        int answer;
        int exported;
        const char *summary;
    };
    // The question comes between documents, so the one being written is finished and counted. Yes
    // therefore ends with 1 exported and not 0, and No goes on to all 3.
    const Case cases[] = {
        {"No goes on", VMB::IdNo, 3, "Успешно экспортировано документов: 3"},
        {"Yes stops", VMB::IdYes, 1, "Экспорт прерван, экспортировано документов: 1"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new target for each round, so that files from the round before do not bring up
        // questions about overwriting.
        VDlgExportProgress dialog(nullptr, disk.filePath(QString::number(++round)), folder);
        ASSERT_TRUE(dialog.LoadDocuments());
        // "Отмена" pressed while the first document is being written.
        bool pressed = false;
        // The queued call waits until RunExport handles events, so the cancel arrives in the
        // middle of the export and not before it starts.
        QMetaObject::invokeMethod(
            &dialog,
            [&] {
                if (!pressed) {
                    pressed = true;
                    dialog.reject();
                }
            },
            Qt::QueuedConnection);
        const int asked = m_answers.Count();
        m_answers.Answer(c.answer);
        dialog.RunExport();
        EXPECT_EQ(m_answers.Count(), asked + 1);
        EXPECT_EQ(m_answers.LastText(), QStringLiteral("Прервать операцию?"));
        EXPECT_EQ(dialog.Exported(), c.exported);
        EXPECT_TRUE(dialog.LogText().contains(QString::fromUtf8(c.summary)));
        EXPECT_TRUE(dialog.isHidden() || dialog.IsFinished());
    }
    for (QDirIterator it(disk.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(ToolsE2E, AFullDiskDuringTheExportIsToldOnceForEachDocumentInTheUsersWords)
{
    // The switch acts on all sessions. Tying it to an object's lifetime turns it off even when a
    // failed ASSERT leaves the test early.
    struct FullDisk
    {
        FullDisk() { VServerSession::SetFullDiskForTests(true); }
        ~FullDisk() { VServerSession::SetFullDiskForTests(false); }
    } full;
    QTemporaryDir disk;
    const QString target = disk.filePath(QStringLiteral("выгрузка"));
    VFolderRecord folder;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetFolder(m_folder, folder, status));

    // The folder tree's command: the folder asked for, OK, then the export
    // runs and its window is closed once it has finished.
    bool finished = false;
    // Both handlers are set before the window they wait for, because ExportFolderToDisk does not
    // return until its windows are closed. The inner one is in place before Return accepts the
    // folder.
    UiTest::WhenModal([&](QWidget *ask) {
        UiTest::TypeInto(ask, VDlgExportFolder::TargetPath, target);
        UiTest::WhenModal([&](QWidget *window) {
            auto *progress = qobject_cast<VDlgExportProgress *>(window);
            ASSERT_NE(progress, nullptr);
            // The export is still running when its window appears, so a timer looks every 10 ms
            // and closes the window once it has finished. The timer belongs to the window and goes
            // with it.
            auto *poll = new QTimer(progress);
            QObject::connect(poll, &QTimer::timeout, progress, [&finished, progress] {
                if (progress->IsFinished()) {
                    finished = true;
                    FindControlAs<QPushButton>(progress, VDlgExportProgress::CancelButton)->click();
                }
            });
            poll->start(10);
        }, 20000);
        QTest::keyClick(ask, Qt::Key_Return);
    });
    const int asked = m_answers.Count();
    // The command answers false even though its window ran to the end, as no document could be
    // written.
    EXPECT_FALSE(ExportFolderToDisk(folder, QString(), nullptr));
    ASSERT_TRUE(finished);

    // Each document: one message that its file could not be written, where
    // and why, then whether to stop (No goes on with the next one).
    QStringList texts;
    for (int i = asked; i < m_answers.Count(); ++i)
        texts.append(m_answers.Questions()[i].text);
    // Three documents with two texts each, the error and then the question; the loop below goes
    // through them in pairs.
    ASSERT_EQ(texts.size(), 6) << texts.join(u'|').toStdString();
    for (int i = 0; i < texts.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(texts[i].startsWith(QStringLiteral("Не удалось записать файл ") + target + QLatin1Char('/')))
            << texts[i].toStdString();
        EXPECT_TRUE(texts[i].endsWith(QStringLiteral("На устройстве не осталось свободного места")))
            << texts[i].toStdString();
        EXPECT_EQ(texts[i + 1], QStringLiteral("Прервать операцию?"));
    }
    // Empty files may remain where writing failed, but none with part of a document in it.
    for (QDirIterator it(disk.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        EXPECT_EQ(QFileInfo(it.next()).size(), 0) << "nothing of a document is left half written";
}

TEST(ImportProgressWindow, EachStageShowsItsOwnMarkerAndTheBarFromTheSecondStage)
{
    UiTest::App();
    VDlgImportProgress window(nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Импорт"));
    const int markers[] = {VDlgImportProgress::MarkerFind, VDlgImportProgress::MarkerTree,
                           VDlgImportProgress::MarkerImport};
    // Gives the visibility of the three markers in stage order, so a step can be compared as one
    // list.
    auto shown = [&] {
        QList<bool> visible;
        for (const int id : markers)
            visible.append(FindControl(&window, id)->isVisible());
        return visible;
    };
    EXPECT_EQ(shown(), (QList<bool>{false, false, false}));
    struct Step
    {
        int stage;
        QList<bool> markers;
        bool bar;
    };
    // The steps run on one window and build on each other. The unknown stage 7 comes after 1 and
    // must change nothing, so the first marker stays and the bar remains hidden until stage 2.
    const Step steps[] = {
        {1, {true, false, false}, false},
        {7, {true, false, false}, false},
        {2, {false, true, false}, true},
        {3, {false, false, true}, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.stage);
        window.SetStage(step.stage);
        EXPECT_EQ(shown(), step.markers);
        EXPECT_EQ(window.Bar()->isVisible(), step.bar);
    }
    window.SetRange(4);
    window.SetPosition(3);
    EXPECT_EQ(window.Bar()->value(), 3);
    EXPECT_EQ(FindControlAs<QLabel>(&window, VDlgImportProgress::StageTree)->text(),
              QStringLiteral("Воссоздание дерева каталогов"));
}
