/*
 * Exercises the services the client builds on: questions to the user, access rights, disk space,
 * the work folder, starting programs, file associations, profile files and the cached file lookup.
 * Where a service reaches the user, the subject directory or the file cache through a global
 * instance, a fake is registered there, and its lifetime or an explicit reset decides how long it
 * answers. The shell tests put small scripts and desktop entries in place, start them through the
 * client's functions and poll for the file a script leaves behind. Such a result file has to be
 * removed before the next start, and a changed PATH has to be put back.
 */
#include "qstringprinter.h"
#include "recordinganswerer.h"
#include "testenv.h"
#include "vaccessrights.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vdesktopapps.h"
#include "vdiskspace.h"
#include "vdocumenthooks.h"
#include "vdocumentquestions.h"
#include "vfilechanges.h"
#include "vfiletypecommand.h"
#include "vgrantedright.h"
#include "vinifile.h"
#include "vmessagequote.h"
#include "vprofilevalues.h"
#include "vregkey.h"
#include "vshellhelpers.h"
#include "vstringtable.h"
#include "vsystemerrors.h"
#include "vworkdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Answers with a fixed button and keeps what was asked.
class ScriptedAnswerer : public VAskUser
{
public:
    // Construction alone redirects the questions to this object. The destructor sets the instance
    // to null and not back to the former one, so two answerers must not overlap: the end of the
    // inner one would leave the outer one unregistered.
    explicit ScriptedAnswerer(int answer) : m_answer(answer) { VAskUser::SetInstance(this); }
    ~ScriptedAnswerer() override { VAskUser::SetInstance(nullptr); }
    // The answer is the same whatever buttons are offered, so a test picks an id that fits the
    // question it expects.
    int ShowMessageBox(const QString &text, const QString &caption, uint32_t style, int,
                       const QList<VMessageBoxButton> &buttons, int) override
    {
        texts << text;
        captions << caption;
        styles << style;
        // Unlike the texts, captions and styles, which pile up, the buttons are replaced and
        // belong to the latest question.
        this->buttons = buttons;
        return m_answer;
    }
    // Input boxes count as cancelled: the caller's text stays as it was and nothing is recorded.
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }
    QStringList texts, captions;
    QList<uint32_t> styles;
    QList<VMessageBoxButton> buttons;

private:
    int m_answer;
};

TEST(Questions, QuotedReplyPutsEveryLineAfterAMark)
{
    const VTimeFields time{2024, 3, 12, 9, 30, 0};
    const QString quoted = QuoteMessageText(QStringLiteral("Да.\r\nЗавтра."), time);
    // The heading line gets no mark. Each line of "Да.\r\nЗавтра." gets a ">", the last one gains
    // the line end it lacked, and an empty line closes the quote.
    EXPECT_EQ(quoted, QStringLiteral("[ ") + FormatSystemTime(time, false) +
                          QStringLiteral(" ]\r\n>Да.\r\n>Завтра.\r\n\r\n"));
}

TEST(Questions, NewVersionAndContinueQuestionsEscapeTheirValues)
{
    {
        ScriptedAnswerer yes(VMB::IdYes);
        EXPECT_TRUE(AskCreateNewVersion(QStringLiteral("План {b}"), QStringLiteral(".doc")));
        // Braces in a value are escaped one by one, "{" as "{(}" and "}" as "{)}". The name "План
        // {b}" therefore arrives as "План {(}b{)}" and cannot be taken for the message's own {b}
        // and {n} marks.
        EXPECT_EQ(yes.texts.first(), QStringLiteral("Создать новую версию для документа {b}План {(}b{)}.doc{n}?"));
        EXPECT_EQ(yes.styles.first(), VMB::YesNo | VMB::IconQuestion);
    }
    {
        ScriptedAnswerer no(VMB::IdNo);
        EXPECT_FALSE(AskCreateNewVersion(QStringLiteral("План"), QStringLiteral(".doc")));
    }
    // The ids of custom buttons count up from IdCustomFirst. The first button continues; the
    // second one and a cancelled box both mean abort.
    for (const auto &[answer, expected] : {std::pair{VMB::IdCustomFirst, true}, std::pair{VMB::IdCustomFirst + 1, false},
                                           std::pair{VMB::IdCancel, false}}) {
        ScriptedAnswerer a(answer);
        EXPECT_EQ(AskContinueOrAbort(QStringLiteral("Файл занят.")), expected);
        EXPECT_EQ(a.texts.first(), QStringLiteral("Файл занят.\r\n\r\nПродолжить или прервать операцию?"));
        EXPECT_EQ(a.captions.first(), QStringLiteral("Tessivo 2.57"));
        // An ASSERT, because the lines below index into the list and must not run when it is
        // shorter.
        ASSERT_EQ(a.buttons.size(), 2);
        EXPECT_EQ(a.buttons[0].text, QStringLiteral("Продолжить"));
        EXPECT_EQ(a.buttons[1].id, VMB::IdCustomFirst + 1);
    }
}

TEST(Questions, FileErrorsAreReportedWithTheSystemsText)
{
    ScriptedAnswerer ok(VMB::IdOk);
    ReportLastFileError(QStringLiteral("/tmp/{x}.doc"), ENOENT);
    // The path goes through the same brace escaping, and the system's own text for the code
    // follows after an empty line.
    EXPECT_EQ(ok.texts.first(), QStringLiteral("Ошибка при работе с файлом {b}\"/tmp/{(}x{)}.doc\"{n}\n\n") +
                                    FormatSystemError(ENOENT));
    EXPECT_EQ(FormatFileExceptionText(EACCES, QStringLiteral("a.txt")),
              QStringLiteral("File error: %1 (file:a.txt, error:#%2)").arg(FormatSystemError(EACCES)).arg(EACCES));
    // Code 0 stands for no error, so there is no system text to show and the message falls back to
    // <unknown>.
    ShowLastError(0);
    EXPECT_EQ(ok.texts.last(), QStringLiteral("LastError: #0  <unknown>"));
}

TEST(Questions, BuffersAreWrittenAppendedAndFailuresReported)
{
    ScriptedAnswerer ok(VMB::IdOk);
    const QString path = TestEnv::MakeDir() + QStringLiteral("/out.bin");
    // The last argument chooses between appending and replacing: "abc" and then "def" with true
    // gives "abcdef", while "x" with false leaves just "x".
    EXPECT_TRUE(WriteBufferToFile(path, "abc", false));
    EXPECT_TRUE(WriteBufferToFile(path, "def", true));
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("abcdef"));
    EXPECT_TRUE(WriteBufferToFile(path, "x", false));
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("x"));
    EXPECT_TRUE(ok.texts.isEmpty());
    // The parent folders do not exist, and neither mode creates them. Each failed call shows one
    // message, hence two texts below.
    const QString missing = TestEnv::MakeDir() + QStringLiteral("/no/such/out.bin");
    EXPECT_FALSE(WriteBufferToFile(missing, "x", false));
    EXPECT_FALSE(WriteBufferToFile(missing, "x", true));
    EXPECT_EQ(ok.texts.size(), 2);
    EXPECT_TRUE(ok.texts.first().startsWith(QStringLiteral("Ошибка открытия файла для записи")));
}

// Users and groups: user 10 is in group 20, not in group 30.
class FakeDirectory : public VSubjectDirectory
{
public:
    FakeDirectory() { SetSubjectDirectory(this); }
    ~FakeDirectory() override { SetSubjectDirectory(nullptr); }
    // For subject 99 the method returns before it sets isGroup, so a caller has to look at the
    // result first. Otherwise ids from 20 up are groups and lower ones are users.
    bool IsGroup(int32_t subject, bool *isGroup) override
    {
        if (subject == 99)
            return false; // a record the server cannot give
        *isGroup = subject >= 20;
        return true;
    }
    // Groups other than 20 contain just user 12. Group 30 can therefore be read, and a grant to it
    // still does not reach user 10.
    bool GroupMembers(int32_t group, QList<int32_t> *members) override
    {
        *members = group == 20 ? QList<int32_t>{10, 11} : QList<int32_t>{12};
        return true;
    }
    // User 11 is a member of group 20 but has no name here, which gives the name lookup a failing
    // case.
    bool Name(int32_t subject, QString *name) override
    {
        if (subject != 10)
            return false;
        *name = QStringLiteral("Иванов");
        return true;
    }
};

// Builds rights from a map of right code to pairs of subject and mark, where 1 grants, -1 denies
// and 0 does neither. Entries are appended in the order given, and that order matters when a
// subject is listed twice.
VAccessRights Rights(const QMap<int32_t, QList<QPair<int32_t, int32_t>>> &sets)
{
    VAccessRights rights;
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        for (const auto &[subject, mark] : it.value())
            rights.GetRightArray(it.key())->append(VRightEntry(subject, mark));
    }
    return rights;
}

TEST(Rights, DenyForTheUserOrHisGroupWinsOverEveryGrant)
{
    FakeDirectory directory;
    // A denial wins from either side: {20, -1}, {10, 1} is refused through the group although the
    // user has his own grant. In the last row only the first entry for subject 10 counts, so the
    // later -1 has no effect and the right is granted.
    const struct
    {
        QList<QPair<int32_t, int32_t>> entries;
        bool granted;
    } cases[] = {
        {{{20, 1}, {10, -1}}, false}, // group allowed, user denied
        {{{10, -1}, {20, 1}}, false}, // the same in the other order
        {{{10, 1}}, true},
        {{{20, 1}}, true},            // through his group
        {{{30, 1}}, false},           // a group he is not in
        {{{20, -1}, {10, 1}}, false},
        {{{99, 1}, {10, 1}}, true},   // an unreadable subject counts for nothing
        {{{10, 0}}, false},
        {{}, false},
        {{{10, 1}, {10, -1}}, true},  // the first entry of a subject decides
    };
    for (const auto &c : cases)
        EXPECT_EQ(HasGrantedRight(8, Rights({{8, c.entries}}), 10), c.granted);
    // The set holds entries for right 8 and none for 512; a right without entries is not granted.
    EXPECT_FALSE(HasGrantedRight(512, Rights({{8, {{10, 1}}}}), 10));
    SetSubjectDirectory(nullptr); // without the user cache nothing applies
    EXPECT_FALSE(HasGrantedRight(8, Rights({{8, {{10, 1}}}}), 10));
    // The fake has to be registered again by hand, since the name "Иванов" expected below comes
    // from it.
    SetSubjectDirectory(&directory);
    QString name;
    EXPECT_TRUE(GetUserNameById(10, &name));
    EXPECT_EQ(name, QStringLiteral("Иванов"));
    EXPECT_FALSE(GetUserNameById(11, &name));
}

TEST(Rights, UserWhoWouldLockHimselfOutIsAsked)
{
    FakeDirectory directory;
    VClientGlobals globals;
    globals.Context().SetUserId(10);
    // User 10 reaches 32 and 16 through group 20 and 8 through his own entry, so nothing would be
    // lost and no question is due.
    const VAccessRights keeps = Rights({{32, {{20, 1}}}, {16, {{20, 1}}}, {8, {{10, 1}}}});
    // Right 8 is granted to his group but denied to himself. The denial wins, so saving this set
    // would take the right from him.
    const VAccessRights loses = Rights({{32, {{20, 1}}}, {16, {{20, 1}}}, {8, {{20, 1}, {10, -1}}}});
    {
        ScriptedAnswerer no(VMB::IdNo);
        EXPECT_TRUE(ConfirmOwnRightsKept(keeps));
        EXPECT_TRUE(no.texts.isEmpty());
        EXPECT_FALSE(ConfirmOwnRightsKept(loses));
        // Comparing the whole list also proves that the set that keeps his rights added no
        // question before this one.
        EXPECT_EQ(no.texts, QStringList({LoadResString(64163)}));
        EXPECT_EQ(no.styles.first(), VMB::YesNo | VMB::IconHand);
    }
    {
        ScriptedAnswerer yes(VMB::IdYes);
        EXPECT_TRUE(ConfirmOwnRightsKept(loses));
        globals.Context().SetUserId(kAdministratorUserId);
        EXPECT_TRUE(ConfirmOwnRightsKept(loses));
        // The administrator's call returned true without asking, so the count stays at the one
        // question put to user 10.
        EXPECT_EQ(yes.texts.size(), 1);
    }
}

TEST(DiskSpace, RefusesWhatDoesNotFitWithSixtyFourBitSizes)
{
    const QString dir = TestEnv::MakeDir();
    QString message;
    // A result of 0 means the file fits, and the message is then left empty.
    EXPECT_EQ(CheckDiskSpaceForFile(1, dir, &message), 0);
    EXPECT_TRUE(message.isEmpty());
    // The path may name a file that does not exist yet, as long as its folder does.
    EXPECT_EQ(CheckDiskSpaceForFile(1, dir + QStringLiteral("/new.doc"), &message), 0);

    // Far beyond any 32-bit product: refused, with the real numbers.
    const int64_t huge = int64_t(1) << 60;
    EXPECT_EQ(CheckDiskSpaceForFile(huge, dir, &message), kClientRefusalCode);
    // Other programs may use the disk between the check and this call, so the number can differ
    // from the one in the message. It is printed on failure and not compared.
    const int64_t free = QStorageInfo(dir).bytesAvailable();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Недостаточно места на диске "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("для добавления файла размером (%1 байт)").arg(huge)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral(" байт)"))) << free;

    EXPECT_EQ(CheckDiskSpaceForFile(1, dir + QStringLiteral("/missing/sub/a.doc"), &message), kClientRefusalCode);
    // A missing folder is refused with the same code as a full disk, so the text is what tells the
    // two apart. It replaces the text of the earlier refusal.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Неверно указан рабочий каталог: {b}"))) << message.toStdString();
}

TEST(WorkFolder, KeptInWinIniElseInTheRegistry)
{
    ScriptedAnswerer ok(VMB::IdOk);
    QString path;
    // This holds only while neither win.ini nor the registry has a value, so it must come before
    // the writes below.
    EXPECT_FALSE(ReadWorkDirSetting(&path));
    EXPECT_TRUE(WriteWorkDirSetting(QStringLiteral("/home/u/Tessivo")));
    // Reads win.ini directly, because ReadWorkDirSetting alone would not show which of the two
    // places took the value.
    EXPECT_EQ(VProfile::GetString(WinIniPath(), QStringLiteral("TESSIVO1"), QStringLiteral("WorkDir")),
              QStringLiteral("/home/u/Tessivo"));
    EXPECT_TRUE(ReadWorkDirSetting(&path));
    EXPECT_EQ(path, QStringLiteral("/home/u/Tessivo"));

    // Without a value in win.ini the registry's counts.
    VProfile::WriteString(WinIniPath(), QStringLiteral("TESSIVO1"), QStringLiteral("WorkDir"), QStringLiteral("  "));
    // The two blanks just written to win.ini count as no value, so the next read has to go on to
    // the registry.
    VRegKey key;
    ASSERT_EQ(key.Create(VRegistry::CurrentUser, QStringLiteral("SOFTWARE\\Orvant\\Tessivo ver 2"), QString(), 0,
                         VRegistry::KeyAllAccess),
              VRegistry::Success);
    ASSERT_EQ(key.SetStringValue(QStringLiteral("/srv/archive"), QStringLiteral("WorkDir")), VRegistry::Success);
    EXPECT_TRUE(ReadWorkDirSetting(&path));
    EXPECT_EQ(path, QStringLiteral("/srv/archive"));
    // Reading and writing the setting went through without any message to the user.
    EXPECT_TRUE(ok.texts.isEmpty());
}

TEST(WorkFolder, TypedFoldersMustBeAbsoluteValidNames)
{
    // Blanks around the path and one slash at its end are tolerated. An empty part inside
    // ("/home//user"), a ".." and the bare root are refused, and so is a path that does not start
    // with a slash, such as \\server\share.
    const struct
    {
        const char *path;
        bool valid;
    } cases[] = {
        {"/home/user/Tessivo", true},   {"  /home/user/Tessivo/  ", true}, {"/home/user/Архив 2024", true},
        {"", false},                    {"relative/dir", false},           {"\\\\server\\share", false},
        {"/home/us*er", false},         {"/home/../etc", false},           {"/", false},
        {"/home//user", false},
    };
    for (const auto &c : cases) {
        QString message;
        EXPECT_EQ(IsValidWorkFolderPath(QString::fromUtf8(c.path), &message), c.valid) << c.path;
        // The message is filled in for accepted paths too, so a caller must go by the result and
        // not by whether the text is empty. The path in it is trimmed of blanks but keeps its last
        // slash: "  /home/user/Tessivo/  " is quoted as "/home/user/Tessivo/".
        EXPECT_EQ(message, QStringLiteral("Неверное имя рабочего каталога {b}\"%1\"{n}")
                               .arg(QString::fromUtf8(c.path).trimmed()));
    }
}

// A program that writes its arguments, one a line, to a file.
QString ArgumentRecorder(const QString &dir, const QString &out)
{
    const QString script = dir + QStringLiteral("/record.sh");
    // The script writes to a .tmp file and then renames it, so a waiting test that sees the final
    // name finds it complete. The path stands between single quotes in the script and must not
    // contain one itself.
    TestEnv::WriteFile(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                              "mv '%1.tmp' '%1'\n")
                                   .arg(out)
                                   .toUtf8());
    // Without the execute bit the system would refuse to start the script.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// Polls every 5 ms for at most 5 seconds, because a started program runs on its own and may finish
// after the call that started it. After that it reads anyway, so a program that never ran fails
// the comparison in the test instead of hanging it.
QString WaitForFile(const QString &path)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path) && t.elapsed() < 5000)
        QThread::msleep(5);
    return QString::fromUtf8(TestEnv::ReadFile(path));
}

TEST(Shell, ProgramsGetTheirArgumentsWithoutAShell)
{
    const QString dir = TestEnv::MakeDir();
    const QString out = dir + QStringLiteral("/args.txt");
    const QString recorder = ArgumentRecorder(dir, out);
    qputenv("SYSTEMROOT", "/opt/root");
    // Quotes group words and are dropped, %systemroot% is replaced from the SYSTEMROOT variable
    // whatever its letter case, and ";" and "$(...)" stay plain text. That makes four arguments; a
    // shell would have cut the line at the semicolon and run the part in brackets.
    EXPECT_TRUE(RunCommandLine(recorder, QStringLiteral("\"a b\" c;d %systemroot%/x \"$(rm -rf ~)\""), dir));
    EXPECT_EQ(WaitForFile(out), QStringLiteral("a b\nc;d\n/opt/root/x\n$(rm -rf ~)\n"));
    // Left in place, the old file would satisfy the next wait at once with the earlier arguments.
    QFile::remove(out);

    // The program given only as the first word of the command line.
    EXPECT_TRUE(RunCommandLine(QString(), QStringLiteral("\"%1\" one").arg(recorder), dir));
    EXPECT_EQ(WaitForFile(out), QStringLiteral("one\n"));
    QFile::remove(out);

    // The desktop's opener, found on the search path, gets the file as one argument.
    const QString bin = dir + QStringLiteral("/bin");
    QDir().mkpath(bin);
    // The copy keeps the execute permission and still writes to the same output file, whose path
    // is fixed inside the script.
    QFile::copy(recorder, bin + QStringLiteral("/xdg-open"));
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front of the old PATH, so this xdg-open is found before one installed on
    // the machine.
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    const QString document = dir + QStringLiteral("/Отчёт; $(x).doc");
    TestEnv::WriteFile(document, "x");
    EXPECT_TRUE(OpenWithShell(document));
    EXPECT_EQ(WaitForFile(out), document + u'\n');
    QFile::remove(out);
    // A folder goes to the desktop's file manager, the program its
    // applications name for folders; with none the user is told, and
    // nothing is started (the desktop's opener would only complain on the
    // terminal).
    {
        RecordingAnswerer told;
        // The recorder still stands first on PATH as xdg-open, so falling back to the desktop's
        // opener would leave an args.txt behind.
        EXPECT_FALSE(OpenFolderInExplorer(dir));
        ASSERT_EQ(told.texts.size(), 1);
        EXPECT_TRUE(told.texts.first().contains(QStringLiteral("файловый менеджер"))) << told.texts.first().toStdString();
        EXPECT_TRUE(told.texts.first().contains(dir)) << told.texts.first().toStdString();
        // Nothing signals that a program was not started, so the test allows a wrongly started one
        // 200 ms to write its file.
        QThread::msleep(200);
        EXPECT_FALSE(QFileInfo::exists(out)) << "nothing was started";
    }
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    const QString manager = applications + QStringLiteral("/tessivo-test-files.desktop");
    // The MimeType line is what offers this program for folders. %U in Exec is replaced by the
    // folder, which arrives as a plain path and not as a file URL.
    TestEnv::WriteFile(manager, QStringLiteral("[Desktop Entry]\nType=Application\nName=Files\nExec=%1 %U\n"
                                               "MimeType=inode/directory;\n")
                                    .arg(recorder)
                                    .toUtf8());
    EXPECT_TRUE(OpenFolderInExplorer(dir));
    EXPECT_EQ(WaitForFile(out), dir + u'\n');
    QFile::remove(out);
    // Removed so that the entry does not remain as a file manager for later tests.
    QFile::remove(manager);
    // A program gets its parameters as one argument.
    EXPECT_TRUE(ShellExecuteVerb(QString(), recorder, QStringLiteral("-x y z"), dir));
    // Unlike RunCommandLine, ShellExecuteVerb does not split its parameters: "-x y z" arrives as
    // one argument and gives one line.
    EXPECT_EQ(WaitForFile(out), QStringLiteral("-x y z\n"));
    qputenv("PATH", path);

    ScriptedAnswerer ok(VMB::IdOk);
    // No such file was created, so opening fails. The braces in its name come back escaped in the
    // message, as in the other questions.
    EXPECT_FALSE(ShellExecuteVerb(QString(), dir + QStringLiteral("/a {b}.doc"), QString(), dir));
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_TRUE(ok.texts.first().startsWith(QStringLiteral("Ошибка открытия документа {b}") + dir +
                                            QStringLiteral("/a {(}b{)}.doc {n}\n")))
        << ok.texts.first().toStdString();
}

// A program started for a file says on its terminal what it likes (the
// desktop's opener that finds no application for the file, say): none of it
// reaches the terminal the client was started from.
TEST(Shell, WhatAStartedProgramWritesNeverReachesTheClientsTerminal)
{
    const QString dir = TestEnv::MakeDir();
    const QString bin = dir + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString done = dir + QStringLiteral("/done");
    const QString opener = bin + QStringLiteral("/xdg-open");
    // The script writes to both output streams before it touches the marker file, so once the
    // marker exists the chatter has already been written somewhere.
    TestEnv::WriteFile(opener, QStringLiteral("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
                                              "echo chatter\ntouch '%1'\nexit 3\n")
                                   .arg(done)
                                   .toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    const QString document = dir + QStringLiteral("/Отчёт.qqzzqq");
    TestEnv::WriteFile(document, "x");

    // The client's own error output goes to a file while the program runs.
    TestEnv::TerminalCapture capture;
    const bool started = OpenWithShell(document);
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(done) && waited.elapsed() < 5000)
        QThread::msleep(5);
    // The capture ends only after the marker has appeared or 5 seconds have passed; restoring
    // earlier could miss text that the program writes late.
    const QByteArray terminal = capture.Restore();
    qputenv("PATH", path);

    // The opener exits with code 3, so the result tells that it was started and not that it
    // succeeded.
    EXPECT_TRUE(started);
    EXPECT_TRUE(QFileInfo::exists(done)) << "the opener ran";
    EXPECT_EQ(terminal, QByteArray());
}

TEST(Shell, AssociationsComeFromTheDesktopsMimeLists)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The entry has no MimeType line, so its link to a type comes from mimeapps.list alone.
    TestEnv::WriteFile(data + QStringLiteral("/applications/tessivo-test-viewer.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n");
    TestEnv::WriteFile(config + QStringLiteral("/mimeapps.list"),
                       "[Default Applications]\napplication/x-tessivo-test=tessivo-test-viewer.desktop\n"
                       "application/vnd.oasis.opendocument.text=tessivo-test-viewer.desktop\n");
    // The ending may be given with or without its dot and in either letter case.
    EXPECT_TRUE(HasAssociatedProgram(QStringLiteral(".odt")));
    EXPECT_TRUE(HasAssociatedProgram(QStringLiteral("ODT")));
    EXPECT_FALSE(HasAssociatedProgram(QStringLiteral(".qqzzqq")));
    // A type with a verb in the registry store counts too.
    VRegKey ext, verb;
    ASSERT_EQ(ext.Create(VRegistry::ClassesRoot, QStringLiteral(".qqzzqq"), QString(), 0, VRegistry::KeyAllAccess),
              VRegistry::Success);
    // An empty value name means the key's default value. It names the class QqFile, under which
    // the open verb is created next.
    ASSERT_EQ(ext.SetStringValue(QStringLiteral("QqFile"), QString()), VRegistry::Success);
    ASSERT_EQ(verb.Create(VRegistry::ClassesRoot, QStringLiteral("QqFile\\shell\\open"), QString(), 0,
                          VRegistry::KeyAllAccess),
              VRegistry::Success);
    // The same ending was refused a few lines above; the registry entries made the difference. A
    // whole file name works too, as its ending is what counts.
    EXPECT_TRUE(HasAssociatedProgram(QStringLiteral("report.qqzzqq")));
    EXPECT_FALSE(HasAssociatedProgram(QString()));
    QString server;
    EXPECT_FALSE(GetOleServerOfType(QStringLiteral("a.doc"), &server));
}

// A program that declares a type by one of its aliases (image/x-ms-bmp for
// image/bmp) or in other letters is offered for files of that type, and a
// default chosen under an alias is the default.
TEST(Shell, ProgramsDeclaringATypeByAnAliasOrInOtherLettersAreOffered)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // This entry declares the type by its alias alone and the next one by its main name in
    // capitals, while mimeapps.list uses the alias in mixed case. A plain text comparison with
    // "image/bmp" would find none of them.
    TestEnv::WriteFile(data + QStringLiteral("/applications/tessivo-test-bmp.desktop"),
                       "[Desktop Entry]\nType=Application\nName=BMP\nExec=tessivo-bmp-viewer %f\n"
                       "MimeType=image/x-ms-bmp;\n");
    TestEnv::WriteFile(data + QStringLiteral("/applications/tessivo-test-pictures.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Pictures\nExec=tessivo-pictures %f\n"
                       "MimeType=IMAGE/BMP;\n");
    TestEnv::WriteFile(config + QStringLiteral("/mimeapps.list"),
                       "[Default Applications]\nImage/X-MS-BMP=tessivo-test-bmp.desktop\n");
    EXPECT_TRUE(HasAssociatedProgram(QStringLiteral(".bmp")));
    QString defaultId;
    QStringList ids;
    // The lookup uses the main name and must bring both programs, with the default chosen under
    // the alias reported through defaultId.
    for (const VDesktopEntry &app : VDesktopApps::ApplicationsFor(QStringLiteral("image/bmp"), &defaultId))
        ids << app.id;
    EXPECT_EQ(defaultId, QStringLiteral("tessivo-test-bmp.desktop"));
    EXPECT_TRUE(ids.contains(QStringLiteral("tessivo-test-bmp.desktop"))) << ids.join(' ').toStdString();
    EXPECT_TRUE(ids.contains(QStringLiteral("tessivo-test-pictures.desktop"))) << ids.join(' ').toStdString();
    const QString picture = QStringLiteral("/tmp/scan.bmp");
    // With an empty verb the default program's Exec line is used and %f becomes the file as one
    // argument. Nothing is started, so neither the program nor the picture has to exist.
    EXPECT_EQ(FileTypeCommandLine(picture, QString()), (QStringList{QStringLiteral("tessivo-bmp-viewer"), picture}));
}

TEST(Shell, TemporaryFilesAreNewAndOurs)
{
    const QString a = MakeTempFileName(QStringLiteral("zuk"));
    // The first call has already created its file, so the same prefix must lead to another name.
    const QString b = MakeTempFileName(QStringLiteral("zuk"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("zuk")));
    // The call creates the empty file and does not just invent a name, which keeps the name taken
    // until the caller uses it.
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(QFileInfo(a).size(), 0);
    // Both sides go through absolutePath, so a different spelling of the temporary folder, such as
    // a slash at its end, does not matter.
    EXPECT_EQ(QFileInfo(a).absolutePath(), QDir(QDir::tempPath()).absolutePath());
}

TEST(Profiles, IntegersAreWrittenAndTextsReadWithTheirDefault)
{
    const QString file = TestEnv::MakeDir() + QStringLiteral("/a.ini");
    EXPECT_TRUE(WritePrivateProfileInt(QStringLiteral("S"), QStringLiteral("K"), -42, file));
    QString text;
    // The result is the length of the text: 3 for "-42", which was written as a number, and 3
    // again for the default "def" when the key is missing.
    EXPECT_EQ(ReadPrivateProfileText(QStringLiteral("S"), QStringLiteral("K"), QString(), &text, file), 3);
    EXPECT_EQ(text, QStringLiteral("-42"));
    EXPECT_EQ(ReadPrivateProfileText(QStringLiteral("S"), QStringLiteral("none"), QStringLiteral("def"), &text, file), 3);
    EXPECT_EQ(text, QStringLiteral("def"));
}

TEST(DocumentHooks, WithoutAnImplementationNothingIsPending)
{
    // The instance can be asked even though this test registers no implementation, and it then
    // reports 0.
    EXPECT_EQ(VDocumentHooks::Instance().HasPendingWork(), 0);
}

} // namespace

namespace {

// Stands for the local file cache: knows one edition of one document.
class FakeCacheIndex : public VCachedFileLookup
{
public:
    // The request is noted before it is judged, so misses are recorded as well. On a miss the path
    // is left alone, which the test relies on.
    bool FindCachedFile(int32_t documentHandle, int32_t edition, QString *path) const override
    {
        asked << qMakePair(documentHandle, edition);
        if (documentHandle != 12 || edition != 3)
            return false;
        *path = file;
        return true;
    }
    QString file;
    // The lookup method is const, so the list has to be mutable to be filled from it.
    mutable QList<QPair<int32_t, int32_t>> asked;
};

TEST(CachedFilePath, AnswersThroughTheRegisteredCacheOnlyForAFileThatIsThere)
{
    QString path = QStringLiteral("untouched");
    // A failed lookup must leave the caller's path as it was; the word "untouched" makes a stray
    // write visible.
    EXPECT_FALSE(GetCachedFilePath(&path, 12, 3)); // no cache registered yet
    EXPECT_EQ(path, QStringLiteral("untouched"));

    FakeCacheIndex cache;
    cache.file = TestEnv::MakeDir(QStringLiteral("cache")) + QStringLiteral("/Договор.doc");
    VCachedFileLookup::SetInstance(&cache);
    // An entry in the index is not enough: the same request succeeds below once the file has been
    // written.
    EXPECT_FALSE(GetCachedFilePath(&path, 12, 3)); // indexed, but the file is gone
    ASSERT_TRUE(TestEnv::WriteFile(cache.file, "doc"));
    EXPECT_TRUE(GetCachedFilePath(&path, 12, 3));
    EXPECT_EQ(path, cache.file);
    // Emptied so that the check after the two misses can show that neither of them wrote a path.
    path.clear();
    EXPECT_FALSE(GetCachedFilePath(&path, 12, 4));
    EXPECT_FALSE(GetCachedFilePath(&path, 13, 3));
    EXPECT_TRUE(path.isEmpty());
    // The last request recorded shows that handle and edition reach the cache unchanged and in
    // this order.
    EXPECT_EQ(cache.asked.last(), qMakePair(int32_t(13), int32_t(3)));
    // The fake is a local object and does not unregister itself, so the global pointer must be
    // cleared before the test ends and the object is gone.
    VCachedFileLookup::SetInstance(nullptr);
    EXPECT_FALSE(GetCachedFilePath(&path, 12, 3));
}

} // namespace
