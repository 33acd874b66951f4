/*
 * Sends external commands as text and compares the answers word for word, mostly against a server
 * on which the fixture builds a small tree of folders with two documents. The tests put the real
 * ids into the command texts, call Run, and then look at the answer and at any file the command
 * wrote. Those about files for scripts also arrange links, modes, a full disk and a swapped
 * folder, and check that files outside the request keep their bytes. Three plain tests call the
 * list answer, the number reader and the dispatcher directly, without that tree.
 */
#include "openinterfacefixture.h"
#include "cachefixture.h"
#include "framefixture.h"
#include "dlgsendmessage.h"
#include "localfilemanager.h"
#include "scriptedanswerer.h"
#include "serverfixture.h"
#include "diskfull.h"
#include "uitestsupport.h"
#include "vcallerfiles.h"
#include "vclientmessages.h"
#include "vsystemerrors.h"
#include "vcommandlineinfo.h"
#include "vconfinedfolder.h"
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

#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A tree of folders with documents: Отчёты / Квартал 1 / Январь, Отчёты / Квартал 2.
class ListCommandsE2E : public OpenInterfaceE2E
{
protected:
    // A failed ASSERT in the base SetUp only leaves that function, so the fatal state is checked
    // here; otherwise the tree would be built on a root that was never made. The order of creation
    // matters too, as each folder needs the id of its parent.
    void SetUp() override
    {
        OpenInterfaceE2E::SetUp();
        if (HasFatalFailure())
            return;
        m_reports = NewFolder(m_root, QStringLiteral("Отчёты"));
        m_quarter1 = NewFolder(m_reports, QStringLiteral("Квартал 1"));
        m_quarter2 = NewFolder(m_reports, QStringLiteral("Квартал 2"));
        m_january = NewFolder(m_quarter1, QStringLiteral("Январь"));
        m_contract = NewDocument(m_reports, QStringLiteral("Договор №1"), "договор");
        m_estimate = NewDocument(m_january, QStringLiteral("Смета"), "смета на январь");
        ASSERT_GT(m_contract, 0);
        ASSERT_GT(m_estimate, 0);
    }
    QString F(int32_t id) const { return QString::number(id); }

    // The starting values are ids the commands refuse: -1 for a folder, 0 for a document.
    int32_t m_reports = -1, m_quarter1 = -1, m_quarter2 = -1, m_january = -1;
    int32_t m_contract = 0, m_estimate = 0;
};

} // namespace

// The order of the parts matters: the table expects GetLocalFileInfo to find no local file, so the
// document is fetched into the cache only after it.
TEST_F(ListCommandsE2E, ListsNamesAndFileInformationAnswerAsCallersParseThem)
{
    const QString reports = F(m_reports);
    const VDocumentRecord contract = Record(m_contract);
    const VServerTime &time = contract.GetModified();
    // The file information carries the file name with its extension, unlike GetDocumentName, then
    // the size, date and time. Fields are zero-padded, day first: 3 May 2024, 7:04:09 would read
    // "03/05/2024,07:04:09".
    const QString serverInfo = QStringLiteral("Ok.Договор №1.txt,%1,").arg(contract.GetSize())
                               + QString::asprintf("%02d/%02d/%04d,%02d:%02d:%02d", time.GetDay(), time.GetMonth(),
                                                   time.GetYear(), time.GetHour(), time.GetMinute(), time.GetSecond());
    const QString badFolder = QStringLiteral("Error.Неверно указана папка.");
    const QString badDocument = QStringLiteral("Error.Неверно указан документ.");
    // The ids are known only once the server has created the objects, so the rows hold
    // placeholders: %R is Отчёты, %Q2 is Квартал 2, %J is Январь and %C is the contract. An empty
    // folder answers a bare "Ok.", whereas a sign, a second number or a missing closing
    // parenthesis makes the folder id invalid.
    const QList<Case> cases{
        {"GetSubFolderList(%R)", QStringLiteral("Ok.%1,%2").arg(m_quarter1).arg(m_quarter2)},
        {" getsubfolderlist ( %R ) ", QStringLiteral("Ok.%1,%2").arg(m_quarter1).arg(m_quarter2)},
        {"GetSubFolderList(%Q2)", QStringLiteral("Ok.")},
        {"GetSubFolderList()", badFolder},
        {"GetSubFolderList(абв)", badFolder},
        {"GetSubFolderList(+%R)", badFolder},
        {"GetSubFolderList(1 2)", badFolder},
        {"GetSubFolderList(%R", badFolder},
        {"GetDocumentList(%R)", QStringLiteral("Ok.%1").arg(m_contract)},
        {"GetDocumentList(%Q2)", QStringLiteral("Ok.")},
        {"GetDocumentList(-1)", badFolder},
        {"GetDocumentName(%C)", QStringLiteral("Ok.Договор №1")},
        {"GetDocumentName(0)", badDocument},
        {"GetDocumentName(x1)", badDocument},
        {"GetFolderName(%J)", QStringLiteral("Ok.Январь")},
        {"GetFolderName()", badFolder},
        {"GetServerFileInfo(%C)", serverInfo},
        {"GetServerFileInfo()", badDocument},
        {"GetLocalFileInfo(%C)", QStringLiteral("Error.Локальный файл отсутствует")},
        {"GetLocalFileInfo(a)", badDocument},
    };
    for (const Case &c : cases) {
        // The replacements are plain digits, so none of them can bring in a new placeholder for
        // the next replace.
        QString command = QString::fromUtf8(c.command);
        command.replace(QStringLiteral("%R"), reports)
            .replace(QStringLiteral("%Q2"), F(m_quarter2))
            .replace(QStringLiteral("%J"), F(m_january))
            .replace(QStringLiteral("%C"), F(m_contract));
        EXPECT_EQ(Run(command), c.answer) << c.command;
    }
    // Folder 0 is a valid id: the top folders.
    EXPECT_TRUE(Run("GetSubFolderList(0)").contains(F(m_root))) << Run("GetSubFolderList(0)").toStdString();
    // Objects the server does not have: its reason after the command's own words.
    EXPECT_TRUE(Run("GetDocumentName(99999)").startsWith(QStringLiteral("Error.Ошибка при получении информации о документе: ")));
    EXPECT_TRUE(Run("GetServerFileInfo(99999)").startsWith(QStringLiteral("Error.Ошибка при получении информации о документе: ")));
    EXPECT_TRUE(Run("GetFolderName(99999)").startsWith(QStringLiteral("Error.Ошибка при получении информации о папке: ")));
    EXPECT_TRUE(Run("GetSubFolderList(99999)").startsWith(QStringLiteral("Error.Ошибка при получении списка подпапок: ")))
        << Run("GetSubFolderList(99999)").toStdString();
    // A folder the server cannot list is an error, not an empty list.
    EXPECT_TRUE(Run("GetDocumentList(99999)").startsWith(QStringLiteral("Error.Ошибка при получении списка документов: ")))
        << Run("GetDocumentList(99999)").toStdString();

    // Once the file is in the cache: its path, size and local time.
    const QString path = Fetch(m_contract);
    // Without a cached file the rest would compare against an empty path, so the test stops here.
    ASSERT_FALSE(path.isEmpty());
    const QFileInfo file(path);
    // The answer gives local time, so the file's time is converted before it is formatted.
    const QDateTime modified = file.lastModified().toLocalTime();
    EXPECT_EQ(Run(QStringLiteral("GetLocalFileInfo(%1)").arg(m_contract)),
              QStringLiteral("Ok.%1,%2,").arg(path).arg(file.size()) + modified.toString(QStringLiteral("dd/MM/yyyy,hh:mm:ss")));
}

TEST_F(ListCommandsE2E, FindObjectAndTheBranchWalksAnswerDepthsAndEveryError)
{
    // When several arguments are wrong one of them is named: "FindObject(,1,)" lacks both name and
    // type and is answered for the name. The two ids of FolderBelongsToBranch are compared as
    // numbers, not as text, so 7 and 007 count as the same folder.
    const QList<Case> errors{
        {"FindObject(, 1, F)", QStringLiteral("Error.Не указано имя объекта для поиска.")},
        {"FindObject(,1,)", QStringLiteral("Error.Не указано имя объекта для поиска.")},
        {"FindObject(Смета, 1,)", QStringLiteral("Error.Не указан тип объекта для поиска.")},
        {"FindObject(Смета, 1, Z)", QStringLiteral("Error.Неверно указан тип объекта для поиска.")},
        {"FindObject(Смета, -1, D)", QStringLiteral("Error.Неверно указан ид родительской папки.")},
        {"FindObject(Нет такого, 0, Folder)", QStringLiteral("Error. Object not found")},
        {"DocumentBelongsToBranch(, 1)", QStringLiteral("Error.Не указан ид документа.")},
        {"DocumentBelongsToBranch(1,)", QStringLiteral("Error.Не указан ид папки-начала ветви.")},
        {"DocumentBelongsToBranch(abc, 1)", QStringLiteral("Error.Неверно указан ид документа.")},
        {"DocumentBelongsToBranch(1, -1)", QStringLiteral("Error.Неверно указан ид папки-начала ветви.")},
        {"FolderBelongsToBranch(, 1)", QStringLiteral("Error.Не указан ид папки (первый параметр).")},
        {"FolderBelongsToBranch(1, )", QStringLiteral("Error.Не указан ид папки-начала ветви.")},
        {"FolderBelongsToBranch(-1, 1)", QStringLiteral("Error.Неверно указан ид папки (первый параметр).")},
        {"FolderBelongsToBranch(1, -1)", QStringLiteral("Error.Неверно указан ид папки-начала ветви.")},
        {"FolderBelongsToBranch(7, 7)", QStringLiteral("Error.Параметры должны содержать ид разный папок.")},
        {"FolderBelongsToBranch(7, 007)", QStringLiteral("Error.Параметры должны содержать ид разный папок.")},
    };
    Expect(errors);

    struct Walk
    {
        QString command;
        QString answer;
    };
    // The answer is the depth below the start of the branch, with 0 for an object outside it. The
    // estimate lies in Январь, so it is 1 from there and 3 from Отчёты, by way of Квартал 1.
    // Direction counts: Отчёты is not inside Январь. The document id is read leniently here, so a
    // trailing "x" is ignored, while "abc" above is refused.
    const QList<Walk> walks{
        {QStringLiteral("FindObject(Смета, %1, d)").arg(m_january), QStringLiteral("Ok.%1").arg(m_estimate)},
        {QStringLiteral("FindObject(Смета, %1, Document)").arg(m_january), QStringLiteral("Ok.%1").arg(m_estimate)},
        {QStringLiteral("FindObject(Январь, %1, folder)").arg(m_quarter1), QStringLiteral("Ok.%1").arg(m_january)},
        {QStringLiteral("DocumentBelongsToBranch(%1, %2)").arg(m_estimate).arg(m_january), QStringLiteral("Ok.1")},
        {QStringLiteral("DocumentBelongsToBranch(%1, %2)").arg(m_estimate).arg(m_reports), QStringLiteral("Ok.3")},
        {QStringLiteral("DocumentBelongsToBranch(%1x, %2)").arg(m_contract).arg(m_quarter1), QStringLiteral("Ok.0")},
        {QStringLiteral("FolderBelongsToBranch(%1, %2)").arg(m_quarter1).arg(m_reports), QStringLiteral("Ok.1")},
        {QStringLiteral("FolderBelongsToBranch(%1, %2)").arg(m_january).arg(m_reports), QStringLiteral("Ok.2")},
        {QStringLiteral("FolderBelongsToBranch(%1, %2)").arg(m_reports).arg(m_january), QStringLiteral("Ok.0")},
    };
    for (const Walk &walk : walks)
        EXPECT_EQ(Run(walk.command), walk.answer) << walk.command.toStdString();
    EXPECT_TRUE(Run(QStringLiteral("DocumentBelongsToBranch(99999, %1)").arg(m_reports)).startsWith(QStringLiteral("Error. ")));
    EXPECT_TRUE(Run(QStringLiteral("FolderBelongsToBranch(99999, %1)").arg(m_reports)).startsWith(QStringLiteral("Error. ")));
}

TEST_F(ListCommandsE2E, IdFilesHoldOneCrLfLineEachAndNeverFollowALink)
{
    // A file that cannot be opened yields "<missing>", so an absent file is not taken for an empty
    // one.
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    // A named file: created, then truncated by the next list.
    const QString named = m_files.filePath(QStringLiteral("подпапки.txt"));
    EXPECT_EQ(Run(QStringLiteral("GetSubFolderListEx(%1, %2)").arg(m_reports).arg(named)), QStringLiteral("Ok.") + named);
    EXPECT_EQ(bytes(named), QStringLiteral("%1\r\n%2\r\n").arg(m_quarter1).arg(m_quarter2).toLatin1());
    // The second list goes to the same name and is shorter, one line after two, so a file that was
    // not truncated would show the leftover line.
    EXPECT_EQ(Run(QStringLiteral("GetDocumentListEx(%1, %2)").arg(m_reports).arg(named)), QStringLiteral("Ok.") + named);
    EXPECT_EQ(bytes(named), QStringLiteral("%1\r\n").arg(m_contract).toLatin1());
    // An empty folder leaves an empty file; the path is used canonically.
    const QString roundabout = m_files.path() + QStringLiteral("/./x/../пусто.txt");
    // The "x" folder is not created here: the path is tidied before use, and the answer names the
    // canonical folder followed by the file name.
    EXPECT_EQ(Run(QStringLiteral("GetSubFolderListEx(%1,%2)").arg(m_quarter2).arg(roundabout)),
              QStringLiteral("Ok.") + QFileInfo(m_files.path()).canonicalFilePath() + QStringLiteral("/пусто.txt"));
    EXPECT_EQ(bytes(m_files.filePath(QStringLiteral("пусто.txt"))), QByteArray());

    // No name: a new temporary file whose name begins with "OI".
    const QString answer = Run(QStringLiteral("GetDocumentListEx(%1)").arg(m_january));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("Ok."))) << answer.toStdString();
    // Drops the three characters of "Ok." and leaves the path.
    const QString temporary = answer.mid(3);
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(QStringLiteral("OI")));
    EXPECT_EQ(QFileInfo(temporary).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(bytes(temporary), QStringLiteral("%1\r\n").arg(m_estimate).toLatin1());
    // The system's temporary folder is outside m_files, so the test removes this file itself.
    QFile::remove(temporary);

    // Unsafe names: a relative path, and a link planted under the name.
    const QString victim = m_files.filePath(QStringLiteral("чужой.txt"));
    ASSERT_TRUE(TestEnv::WriteFile(victim, "не трогать"));
    const QString link = m_files.filePath(QStringLiteral("ссылка.txt"));
    ASSERT_TRUE(QFile::link(victim, link));
    // The third target lies in a folder that does not exist; the command must refuse and not
    // create it. All three answers begin with the same "File error" words.
    for (const QString &target : {QStringLiteral("relative.txt"), link, m_files.filePath(QStringLiteral("нет/файла.txt"))}) {
        const QString refused = Run(QStringLiteral("GetSubFolderListEx(%1, %2)").arg(m_reports).arg(target));
        EXPECT_TRUE(refused.startsWith(QStringLiteral("Error.File error: "))) << refused.toStdString();
    }
    // The refusal alone is not enough: the file behind the link must hold its old bytes, and no
    // file may appear in the current folder under the relative name.
    EXPECT_EQ(bytes(victim), QByteArray("не трогать"));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("relative.txt"))));
}

// A list written over a caller's existing file on a full disk: the file
// stays as it was, byte for byte, and the answer gives the system's own
// reason; with room again it is replaced whole and keeps its mode.
TEST_F(ListCommandsE2E, AScriptFileOnAFullDiskStaysAsItWasAndTheAnswerSaysWhy)
{
    const QString named = m_files.filePath(QStringLiteral("список.txt"));
    QByteArray old;
    // Each line is six digits and CR LF, 8 bytes, so 128 lines make 1024 bytes. That is longer
    // than either new list, so a partial overwrite or a leftover tail would be seen.
    for (int id = 100000; old.size() < 1024; ++id)
        old += QByteArray::number(id) + "\r\n";
    const QStringList commands = {QStringLiteral("GetDocumentListEx(%1, %2)").arg(m_reports).arg(named),
                                  QStringLiteral("GetSubFolderListEx(%1, %2)").arg(m_reports).arg(named)};
    // Runs parallel to commands: entry i is what command i writes once there is room.
    const QList<QByteArray> lists = {QStringLiteral("%1\r\n").arg(m_contract).toLatin1(),
                                     QStringLiteral("%1\r\n%2\r\n").arg(m_quarter1).arg(m_quarter2).toLatin1()};
    for (int i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands.at(i).toStdString());
        // Both rounds start from the same old contents and mode, since the previous round ended
        // with the file replaced.
        ASSERT_TRUE(TestEnv::WriteFile(named, old));
        ASSERT_EQ(::chmod(QFile::encodeName(named).constData(), 0640), 0);
        QString answer;
        {
            // The inner block limits the failure to one run; after it, the same command must
            // succeed. Met is checked so that the test cannot pass without the failure having
            // happened.
            DiskFullAtWriteOf full(QFileInfo(named).fileName());
            answer = Run(commands.at(i));
            EXPECT_TRUE(full.Met());
        }
        // The failed write is expected to report EFBIG, so the text is built from that code and
        // not from ENOSPC.
        EXPECT_EQ(answer, QStringLiteral("Error.") + FormatFileExceptionText(EFBIG, named));
        EXPECT_EQ(TestEnv::ReadFile(named), old);
        // The pattern also matches longer names that begin with "список.txt", so a half-written
        // neighbour left behind by the failed run would turn up here.
        EXPECT_EQ(QDir(m_files.path()).entryList({QStringLiteral("список.txt*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("список.txt")});

        EXPECT_EQ(Run(commands.at(i)), QStringLiteral("Ok.") + named);
        EXPECT_EQ(TestEnv::ReadFile(named), lists.at(i));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(named).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions, which must still be the
        // 0640 set before the run.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// Files written for scripts, at a path another local user could have laid
// out: a link of theirs on the way (here to the victim's ".ssh"), a folder
// they may write into, a file of theirs at the name. Each command refuses
// and says why; a folder of the user's own, a link of the user's own and a
// shared folder with the sticky rule still serve, and new files are private.
TEST_F(ListCommandsE2E, FilesForScriptsRefuseOtherUsersLinksOpenFoldersAndFiles)
{
    const QString root = m_files.path();
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns a path.
    const auto make = [&](const QString &relative) {
        const QString path = root + u'/' + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    };
    const QString ssh = make(QStringLiteral("victim/.ssh"));
    const QString keys = ssh + QStringLiteral("/authorized_keys");
    ASSERT_TRUE(TestEnv::WriteFile(keys, "ssh-ed25519 AAAA victim"));
    // The mode is set with chmod because the one mkpath gives depends on the umask. 0777 lets
    // others create and also replace entries; the sticky bit of 01777 further down lets them
    // create entries but not remove or rename those of other users.
    const QString open = make(QStringLiteral("open"));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    const QString sticky = make(QStringLiteral("sticky"));
    ::chmod(QFile::encodeName(sticky).constData(), 01777);
    const QString out = make(QStringLiteral("out"));
    const QString ownLink = root + QStringLiteral("/своя-ссылка");
    ASSERT_TRUE(QFile::link(out, ownLink));
    // Another user's link, and the user's own link that leads through it.
    const QString foreignLink = make(QStringLiteral("shared")) + QStringLiteral("/ссылка");
    ASSERT_TRUE(QFile::link(ssh, foreignLink));
    // A chain of two links: this one belongs to the user, but resolving it passes through
    // foreignLink, so judging the first link alone would miss the other user's.
    const QString throughForeign = root + QStringLiteral("/через-чужую");
    ASSERT_TRUE(QFile::link(foreignLink, throughForeign));
    const QString foreignFile = out + QStringLiteral("/чужой.txt");
    ASSERT_TRUE(TestEnv::WriteFile(foreignFile, "чужое"));
    const bool asRoot = ::geteuid() == 0;
    // Giving a file to another user needs root. lchown changes the link itself, where chown would
    // follow it and change the owner of the victim's folder.
    if (asRoot) {
        ASSERT_EQ(::lchown(QFile::encodeName(foreignLink).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(foreignFile).constData(), 65534, 65534), 0);
    } else {
        std::printf("skipped: a link and a file of another user need root to be made\n");
    }

    // Hides the Case used by the other tests. Rows with needsRoot depend on the changed owners and
    // are skipped for an ordinary user, for whom the link and the file would be their own.
    struct Case
    {
        const char *what;
        QString path;
        QString refusal; // empty: written
        bool needsRoot;
    };
    const Case cases[] = {
        {"another user's link on the way", foreignLink + QStringLiteral("/authorized_keys"),
         QStringLiteral("является символической ссылкой другого пользователя"), true},
        {"the user's link through another user's link", throughForeign + QStringLiteral("/authorized_keys"),
         QStringLiteral("является символической ссылкой другого пользователя"), true},
        {"a folder open to everybody", open + QStringLiteral("/ids.txt"),
         QStringLiteral("могут писать другие пользователи"), false},
        {"another user's file", foreignFile, QStringLiteral("принадлежит другому пользователю"), true},
        {"a shared folder with the sticky rule", sticky + QStringLiteral("/ids.txt"), QString(), false},
        {"the user's own link", ownLink + QStringLiteral("/ids.txt"), QString(), false},
    };
    // The first arg fills %1 and leaves %2 in place, so the later command.arg(c.path) fills the
    // path. This way one list of commands serves every row.
    const QStringList commands = {QStringLiteral("GetDocumentListEx(%1, %2)").arg(m_reports),
                                  QStringLiteral("GetSubFolderListEx(%1, %2)").arg(m_reports),
                                  QStringLiteral("GetLatestVersionOfDocument(%1, %2)").arg(m_contract)};
    for (const Case &c : cases) {
        if (c.needsRoot && !asRoot)
            continue;
        for (const QString &command : commands) {
            SCOPED_TRACE(std::string(c.what) + " / " + command.toStdString());
            const QString answer = Run(command.arg(c.path));
            if (c.refusal.isEmpty()) {
                // Fatal, because the stat and the mode check below make sense only for a file that
                // was written.
                ASSERT_TRUE(answer.startsWith(QStringLiteral("Ok."))) << answer.toStdString();
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                // Removed so that the next command creates the file again. A replaced file keeps
                // its mode, so a leftover would no longer test the 0600 given to new files.
                QFile::remove(c.path);
            } else {
                EXPECT_TRUE(answer.startsWith(QStringLiteral("Error."))) << answer.toStdString();
                EXPECT_TRUE(answer.contains(c.refusal)) << answer.toStdString();
            }
        }
    }
    // Checked once after all rows: the victim's keys are unchanged, no other entry, hidden ones
    // included, has appeared beside them, and the open folder is still empty.
    EXPECT_EQ(TestEnv::ReadFile(keys), QByteArray("ssh-ed25519 AAAA victim"));
    EXPECT_EQ(QDir(ssh).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("authorized_keys")});
    EXPECT_EQ(TestEnv::ReadFile(foreignFile), QByteArray("чужое"));
    EXPECT_TRUE(QDir(open).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A folder of the path swapped for a link (to the victim's ".ssh") right
// after the path was judged and before the file is opened: the command
// refuses and says so, and nothing appears in or disappears from the
// folder the link leads to.
TEST_F(ListCommandsE2E, AFolderSwappedForALinkAfterTheCheckCarriesNoScriptFileOut)
{
    const QString root = m_files.path();
    const QString ssh = root + QStringLiteral("/victim/.ssh");
    ASSERT_TRUE(QDir().mkpath(ssh));
    const QString keys = ssh + QStringLiteral("/authorized_keys");
    ASSERT_TRUE(TestEnv::WriteFile(keys, "ssh-ed25519 AAAA victim"));
    // An ordinary folder when the path is judged; the hook below turns the same name into a link
    // to the victim's folder.
    const QString team = root + QStringLiteral("/команда");
    const QStringList commands = {QStringLiteral("GetDocumentListEx(%1, %2)").arg(m_reports),
                                  QStringLiteral("GetSubFolderListEx(%1, %2)").arg(m_reports),
                                  QStringLiteral("GetLatestVersionOfDocument(%1, %2)").arg(m_contract)};
    for (const QString &command : commands) {
        SCOPED_TRACE(command.toStdString());
        // Undoes the swap of the previous round. QFile::remove deletes the link and not its
        // target, and it must come before mkpath, which would otherwise accept the link as an
        // existing folder. In the first round there is nothing to remove.
        QFile::remove(team);
        QDir(team + QStringLiteral("-aside")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(team));
        // Counts the hook calls whose folder matches; the swap happens on the first of them.
        int swaps = 0;
        VConfinedFolder::SetBeforeOpenHookForTests([&](const QString &folder) {
            // Because of the short circuit, swaps grows only when the folder matches. After the
            // swap the canonical path of team is the victim's folder, so a count of 2 would mean
            // that the hook had been called for that folder.
            if (folder != QFileInfo(team).canonicalFilePath() || swaps++ != 0)
                return;
            // An ASSERT inside the lambda leaves just the lambda; the command goes on and the
            // checks after it still run.
            ASSERT_TRUE(QDir().rename(team, team + QStringLiteral("-aside")));
            ASSERT_TRUE(QFile::link(ssh, team));
        });
        const QString answer = Run(command.arg(team + QStringLiteral("/authorized_keys")));
        // The hook refers to locals of this round, so it is taken out before they go away.
        VConfinedFolder::SetBeforeOpenHookForTests({});
        // Proves that the swap took place; without it a refusal for some other reason would pass
        // unnoticed.
        EXPECT_EQ(swaps, 1);
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Error."))) << answer.toStdString();
        EXPECT_EQ(TestEnv::ReadFile(keys), QByteArray("ssh-ed25519 AAAA victim"));
        EXPECT_EQ(QDir(ssh).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("authorized_keys")});
    }
}

// The third argument of ListAnswer is the status code to be read as an empty list. Given 309, a
// status of 309 answers "Ok." while 405 remains an error with the prefix and the server's text.
// Given 0, the same 309 is an error.
TEST(ListAnswers, Code309CountsAsAnEmptyListOnlyForTheCommandsThatSayIt)
{
    const QString prefix = QStringLiteral("Ошибка при получении списка подпапок: ");
    const VRequestStatus empty(309, QStringLiteral("нет подпапок"));
    const VRequestStatus refused(405, QStringLiteral("Нет прав"));
    EXPECT_EQ(OpenInterface::ListAnswer({}, empty, 309, prefix, false, QString()), QStringLiteral("Ok."));
    EXPECT_EQ(OpenInterface::ListAnswer({}, refused, 309, prefix, false, QString()),
              QStringLiteral("Error.Ошибка при получении списка подпапок: Нет прав"));
    EXPECT_EQ(OpenInterface::ListAnswer({}, empty, 0, QStringLiteral("Ошибка при получении списка документов: "), false,
                                        QString()),
              QStringLiteral("Error.Ошибка при получении списка документов: нет подпапок"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ids"));
    ASSERT_TRUE(TestEnv::WriteFile(path, "old contents"));
    // With the empty-list status the ids passed in are ignored: 1 and 2 do not reach the file,
    // which ends up empty in place of "old contents".
    EXPECT_EQ(OpenInterface::ListAnswer({1, 2}, empty, 309, prefix, true, path), QStringLiteral("Ok.") + path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray());
    // IdLines writes the ids in the order given and does no filtering: -1 gets a line like the
    // others.
    EXPECT_EQ(OpenInterfaceFiles::IdLines({15, -1, 7}), QByteArray("15\r\n-1\r\n7\r\n"));
}

// Leading spaces are skipped, then an optional sign and digits are read up to the first other
// character. The sign must touch the digits, so "- 5" gives 0, the same as text without a number.
// 4294967295 keeps its low 32 bits, which read as -1.
TEST(LenientIds, ReadAsTheCLibraryReadsANumber)
{
    const QList<std::pair<QString, int32_t>> cases{
        {QStringLiteral("12"), 12},   {QStringLiteral("  12abc"), 12}, {QStringLiteral("-1"), -1},
        {QStringLiteral("+7"), 7},    {QStringLiteral("abc"), 0},      {QString(), 0},
        {QStringLiteral("- 5"), 0},   {QStringLiteral("4294967295"), -1},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(OpenInterface::ReadLenientNumber(text), value) << text.toStdString();
}

TEST_F(ListCommandsE2E, ServiceCommandsAnswerTheClientIsUpTheCommandListRecognitionAndMail)
{
    // Login answers whatever follows its name, which is how "LoginAsAdmin(server, user)" gets the
    // same text. For Recognize the accepted strategies are 0 to 4: both neighbours, -1 and 5, are
    // refused here, and both ends are accepted below.
    Expect({
        {"Login", QStringLiteral("Ok.Клиентская часть Tessivo загружена.")},
        {"LoginAsAdmin(server, user)", QStringLiteral("Ok.Клиентская часть Tessivo загружена.")},
        {"Recognize(, 1)", QStringLiteral("Error.Не указан ид документа.")},
        {"Recognize(5,)", QStringLiteral("Error.Не указана стратегия распознавания.")},
        {"Recognize(abc, 1)", QStringLiteral("Error.Неверно указан ид документа.")},
        {"Recognize(5, 5)", QStringLiteral("Error.Неверно указана стратегия распознавания.")},
        {"Recognize(5, -1)", QStringLiteral("Error.Неверно указана стратегия распознавания.")},
    });
    EXPECT_EQ(Run(QStringLiteral("Recognize(%1, 0)").arg(m_estimate)), QStringLiteral("Ok.0"));
    // The second request for the same document replaces the strategy of the first, so the state
    // read back below must show 4 and not 0.
    EXPECT_EQ(Run(QStringLiteral("recognize(%1, 4)").arg(m_estimate)), QStringLiteral("Ok.0"));
    // Both start at values other than the expected 1 and 4, so the checks show that the call
    // filled them in.
    int32_t state = 0, strategy = -1;
    VRequestStatus status;
    // The state belongs to a version of the document, so the version is taken from a record read
    // at this point.
    ASSERT_TRUE(Session().GetRecognitionState(m_estimate, Record(m_estimate).GetVersion(), state, strategy, status))
        << status.GetText().toStdString();
    EXPECT_EQ(state, 1);
    EXPECT_EQ(strategy, 4);
    EXPECT_TRUE(Run("Recognize(99999, 1)").startsWith(QStringLiteral("Error. ")));

    // Help: every line after LF and " - ", one more LF at the end, no "Ok.".
    for (const char *help : {"Help", " help ", "HELP()"}) {
        const QString text = Run(help);
        const QStringList lines = text.split(u'\n');
        // The split gives 57 pieces: the heading, 55 commands at indexes 1 to 55, and the empty
        // piece after the last LF.
        ASSERT_EQ(lines.size(), 57) << help;
        EXPECT_EQ(lines.first(), QStringLiteral("Список команд:"));
        EXPECT_EQ(lines.at(1), QStringLiteral(" - About()"));
        EXPECT_EQ(lines.at(55), QStringLiteral(" - UpdateDocumentToServer (ид документа,<полное имя файла>)"));
        EXPECT_TRUE(lines.last().isEmpty());
        // The command exists and is used by the tests above, but the help text does not list it.
        EXPECT_FALSE(text.contains(QStringLiteral("GetDocumentListEx")));
        EXPECT_FALSE(text.contains(u'\r'));
    }
    EXPECT_EQ(Run("Help me"), QStringLiteral("Error.Неизвестная команда (Help me)"));

    // Mail: the list ends at the first empty id; errors name the argument.
    QList<VMailMessage> mails;
    // Keeps the messages in a local list and sends nothing. With 0 returned the command answers
    // "Ok.".
    SetMailSender([&mails](const VMailMessage &mail) {
        mails.append(mail);
        return 0;
    });
    // A text without ids is still sent, as a message with no attachments.
    EXPECT_EQ(Run("SendEMail(Привет)"), QStringLiteral("Ok."));
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails.last().attachments.isEmpty());
    // The empty third argument ends the list, so the contract after it is not attached and the
    // message carries one attachment, not two.
    EXPECT_EQ(Run(QStringLiteral("SendEMail(Смета к письму, %1,, %2)").arg(m_estimate).arg(m_contract)), QStringLiteral("Ok."));
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.last().attachments.size(), 1);
    EXPECT_TRUE(mails.last().note.contains(QStringLiteral("Смета к письму"))) << mails.last().note.toStdString();
    EXPECT_EQ(Run("SendEMail(текст, abc)"), QStringLiteral("Error.Неверно указан документ для вложения в сообщение(abc)."));
    EXPECT_EQ(Run("SendEMail(текст, 99999)"),
              QStringLiteral("Error.Ошибка при получении информации о документе(99999). Вложить документ в сообщение не удалось."));
    // Still two: a bad id or an unknown document stops the command before the sender is called.
    EXPECT_EQ(mails.size(), 2);
}

// The runner is offered the name first, even one that belongs to a registered command, and sees
// the flags as external 1 and quiet 0. After it returns false the table's handler runs with quiet
// 1, which is the "Ok.1" answered by Probe.
TEST(IntegrationVerbHook, VerbsRunBeforeTheNamedCommandsAndWithoutTheQuietFlag)
{
    QStringList seen;
    // Records each name as it was sent, so "probe" stays in lower case, with its argument and both
    // flags at that moment.
    OpenInterface::SetIntegrationVerbs([&seen](const QString &name, const QString &argument, QString &answer) {
        seen << QStringLiteral("%1|%2|%3|%4").arg(name, argument).arg(VClientContext::ExternalCommand()).arg(VClientContext::Quiet());
        if (name != QLatin1String("Document_GetState"))
            return false;
        answer = QStringLiteral("Free");
        return true;
    });
    OpenInterface::RegisterCommand(QStringLiteral("Probe"), [](const QString &) {
        return QStringLiteral("Ok.%1").arg(VClientContext::Quiet());
    });
    int restore = 1;
    // Spaces around the name and inside the parentheses are trimmed before the runner gets them.
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral(" Document_GetState ( /home/u/письмо.odt ) "), restore),
              QStringLiteral("Free"));
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral("probe()"), restore), QStringLiteral("Ok.1"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Document_GetState|/home/u/письмо.odt|1|0"), QStringLiteral("probe||1|0")}));
    EXPECT_EQ(restore, 1);
    EXPECT_EQ(VClientContext::ExternalCommand(), 0);
    // There is no fixture here to tidy up, so the test removes its command and the runner itself;
    // the runner refers to the local list seen.
    OpenInterface::UnregisterCommand(QStringLiteral("Probe"));
    OpenInterface::SetIntegrationVerbs(nullptr);
}
