/*
 * Tests how the program registers file types and sounds, starts other programs, and finds
 * applications and verbs in the desktop's database. Helpers write desktop entries, MIME packages
 * and association lists under the user's data and config folders, and the code under test then
 * reads them back, so each setup has to come before the call that depends on it. Started programs
 * are replaced by a shell script that records its arguments in a file, which the test waits for
 * and compares. Sounds and file watching are caught by recorder objects that install themselves as
 * the global instance while they live.
 */
#include "vdesktopapps.h"
#include "veventsounds.h"
#include "vfiletypes.h"
#include "vfilewatchsink.h"
#include "vlibraryversion.h"
#include "vprogramkey.h"
#include "vrunprogram.h"

#include "scriptedanswerer.h"
#include "testenv.h"

#include "vregistry.h"
#include "vregkey.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString ConfigHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void WriteDesktopEntry(const QString &id, const QString &text)
{
    // A fatal assertion needs a function returning void and leaves only this helper when it fails;
    // the calling test records the failure but runs on.
    ASSERT_TRUE(TestEnv::WriteFile(DataHome() + QStringLiteral("/applications/") + id, text.toUtf8()));
}

void WriteMimeApps(const QString &text)
{
    ASSERT_TRUE(TestEnv::WriteFile(ConfigHome() + QStringLiteral("/mimeapps.list"), text.toUtf8()));
}

// A MIME type of the test's own, known only to this process's database.
void WriteMimePackage()
{
    // The second type exists for inheritance: no desktop entry written here names it, so its
    // applications have to come from the type it is a sub-class of.
    ASSERT_TRUE(TestEnv::WriteFile(DataHome() + QStringLiteral("/mime/packages/tessivo-test.xml"),
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                   "  <mime-type type=\"application/x-tessivo-test\">\n"
                                   "    <comment>Tessivo test document</comment>\n"
                                   "    <glob pattern=\"*.tsvt\"/>\n"
                                   "  </mime-type>\n"
                                   "  <mime-type type=\"application/x-tessivo-child\">\n"
                                   "    <comment>Tessivo child document</comment>\n"
                                   "    <sub-class-of type=\"application/x-tessivo-test\"/>\n"
                                   "    <glob pattern=\"*.tsvc\"/>\n"
                                   "  </mime-type>\n"
                                   "</mime-info>\n"));
}

// A program that writes each of its arguments, ended by a zero byte, to a file.
QString MakeRecorder(const QString &folder, const QString &output)
{
    // The space in the script's name is there to show up any caller that splits or fails to quote
    // the program path.
    const QString script = folder + QStringLiteral("/record args.sh");
    // The output is written under a temporary name and then renamed, so once the final name exists
    // the content is complete. ReadRecorded relies on this. A zero byte can end each argument
    // because no argument can contain one, while spaces, quotes and line breaks can occur. The
    // output path stands inside double quotes in the script, so it must not contain characters the
    // shell still interprets there, such as a dollar sign or a double quote.
    const QByteArray text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + QFile::encodeName(output)
        + ".part\"\nmv \"" + QFile::encodeName(output) + ".part\" \"" + QFile::encodeName(output) + "\"\n";
    EXPECT_TRUE(TestEnv::WriteFile(script, text));
    // Without the execute permission the script could not be started directly through its first
    // line.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The recorder is a separate process and may finish after the call that started it, so this polls
// for the file every 10 ms for up to 5 seconds. A test that runs the recorder twice must remove
// the output in between, or the second read returns the first run's arguments.
QStringList ReadRecorded(const QString &output)
{
    QDeadlineTimer deadline(5000);
    while (!QFileInfo::exists(output) && !deadline.hasExpired())
        QThread::msleep(10);
    QByteArray bytes = TestEnv::ReadFile(output);
    QStringList args;
    for (const QByteArray &part : bytes.split('\0'))
        args << QString::fromUtf8(part);
    // Splitting "a", zero, "b", zero gives "a", "b" and an empty part, and that last part is
    // dropped. A run without arguments gives one empty part and so ends as an empty list, while a
    // real empty argument before the last terminator is kept.
    if (!args.isEmpty())
        args.removeLast(); // after the last terminator
    return args;
}

// An empty value name means the key's default value. A key that can't be opened and a default
// value that was never set both give "<missing>", which keeps them apart from a default value that
// is set but empty; the sound tests depend on that difference.
QString DefaultValue(HKEY root, const QString &key)
{
    VRegKey k;
    QString value;
    if (k.Open(root, key, VRegistry::KeyRead) != VRegistry::Success
        || VRegistry::QueryString(k, QString(), &value) != VRegistry::Success)
        return QStringLiteral("<missing>");
    return value;
}

// Installs itself on construction and resets the instance to null on destruction without restoring
// an earlier one, so two of these must not overlap. It has to exist before the first sound is
// played.
class RecordingSounds : public VEventSounds
{
public:
    RecordingSounds() { VEventSounds::SetInstance(this); }
    ~RecordingSounds() override { VEventSounds::SetInstance(nullptr); }
    void Beep() override { ++beeps; }
    bool PlayFile(const QString &path) override
    {
        played << path;
        return playWorks;
    }
    int beeps = 0;
    QStringList played;
    // The result PlayFile reports. Set to false, it lets a test see what happens when a sound
    // can't be played; the attempt is still added to the list.
    bool playWorks = true;
};

// Holds the global watch instance for its lifetime, like the sound recorder. The document pointers
// are stored for comparison and not dereferenced, so a test may pass any address.
class RecordingWatcher : public VFileWatchSink
{
public:
    RecordingWatcher() { VFileWatchSink::SetInstance(this); }
    ~RecordingWatcher() override { VFileWatchSink::SetInstance(nullptr); }
    void Watch(const QString &path, const VDocumentRecord *document) override
    {
        watched << path;
        documents << document;
    }
    QStringList watched;
    QList<const VDocumentRecord *> documents;
};

class ShellIntegration : public ::testing::Test
{
protected:
    // Under the MIME applications specification this variable selects desktop-specific association
    // lists. Removing it keeps the results independent of the desktop the tests run on.
    void SetUp() override { qunsetenv("XDG_CURRENT_DESKTOP"); }
    ScriptedAnswerer m_answerer;
};

TEST_F(ShellIntegration, ScriptFileTypeKeys)
{
    ASSERT_EQ(RegisterScriptFileType(), VRegistry::Success);
    ASSERT_EQ(RegisterScriptFileType(), VRegistry::Success); // every start does it again
    // The link's target is the path of the running test executable, which is the program the
    // registration is expected to write into the command.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const HKEY root = VRegistry::ClassesRoot;
    EXPECT_EQ(DefaultValue(root, QStringLiteral(".ads")), QStringLiteral("adsFile"));
    EXPECT_EQ(DefaultValue(root, QStringLiteral("adsFile")), QStringLiteral("Скрипт-файл Tessivo"));
    // The default value of the Shell key names the verb used when none is asked for.
    EXPECT_EQ(DefaultValue(root, QStringLiteral("adsFile\\Shell")), QStringLiteral("Open"));
    EXPECT_EQ(DefaultValue(root, QStringLiteral("adsFile\\Shell\\Open")), QStringLiteral("Выполнить"));
    // The expected text is built with the same quoting function because quotes are added only
    // where the path needs them; a plain word stays unquoted.
    EXPECT_EQ(DefaultValue(root, QStringLiteral("adsFile\\Shell\\Open\\Command")),
              VDesktopApps::QuoteExecArgument(program) + QStringLiteral(" /Script \"%1\""));
    // The registrations live in memory only: the store file never holds them.
    EXPECT_FALSE(TestEnv::ReadFile(VRegistry::StorePath()).contains("adsFile"));

    // The command starts the program with the script as one argument.
    const QString command = DefaultValue(root, QStringLiteral("adsFile\\Shell\\Open\\Command"));
    EXPECT_EQ(VDesktopApps::ExpandCommand(command, QStringLiteral("/w/my script.ads")),
              (QStringList{program, QStringLiteral("/Script"), QStringLiteral("/w/my script.ads")}));
}

TEST_F(ShellIntegration, FileTypeWithBothVerbs)
{
    VFileTypeInfo info;
    // The name of the type's key comes from the extension: ".tsvx" without its dot plus "File"
    // gives "tsvxFile".
    info.extension = QStringLiteral(".tsvx");
    info.description = QStringLiteral("Test type");
    info.openCommand = QStringLiteral("viewer --view");
    info.editCommand = QStringLiteral("editor");
    info.editVerbText = QString(); // no text: the verb key has no default value
    info.openVerbText = QStringLiteral("Смотреть");
    info.iconFile = QStringLiteral("/icons/x.png");
    info.iconIndex = 3;
    ASSERT_EQ(RegisterFileType(info), VRegistry::Success);
    const HKEY root = VRegistry::ClassesRoot;
    EXPECT_EQ(DefaultValue(root, QStringLiteral(".tsvx")), QStringLiteral("tsvxFile"));
    // Icon file and index are joined by a comma, so index 3 ends up as ",3" after the path.
    EXPECT_EQ(DefaultValue(root, QStringLiteral("tsvxFile\\DefaultIcon")), QStringLiteral("/icons/x.png,3"));
    EXPECT_EQ(DefaultValue(root, QStringLiteral("tsvxFile\\Shell")), QStringLiteral("Open"));
    // "<missing>" here means that the verb key has no default value, not that there is no key: its
    // Command subkey is read successfully on the next line.
    EXPECT_EQ(DefaultValue(root, QStringLiteral("tsvxFile\\Shell\\Edit")), QStringLiteral("<missing>"));
    // Neither command given above has a place for the file, so registration appends a quoted "%1"
    // to both.
    EXPECT_EQ(DefaultValue(root, QStringLiteral("tsvxFile\\Shell\\Edit\\Command")), QStringLiteral("editor \"%1\""));
    EXPECT_EQ(DefaultValue(root, QStringLiteral("tsvxFile\\Shell\\Open\\Command")),
              QStringLiteral("viewer --view \"%1\""));

    QString description;
    EXPECT_TRUE(ReadFileTypeDescription(QStringLiteral("/w/a.tsvx"), description));
    EXPECT_EQ(description, QStringLiteral("Test type"));
}

TEST_F(ShellIntegration, SoundEvents)
{
    RecordingSounds sounds;
    const HKEY user = VRegistry::CurrentUser;
    const QString app = QStringLiteral("AppEvents\\Schemes\\Apps\\Tessivo");

    PlayEventSound(VSoundEvent::SearchDone); // nothing registered yet: a beep
    EXPECT_EQ(sounds.beeps, 1);

    ASSERT_EQ(RegisterSoundEvents(), VRegistry::Success);
    EXPECT_EQ(DefaultValue(user, app), QStringLiteral("Tessivo"));
    EXPECT_EQ(DefaultValue(user, app + QStringLiteral("\\Сообщение\\.current")), DefaultMessageSound());
    // The key is there and its value is empty; a missing key would have given "<missing>". The two
    // cases sound different, as the next step and the last one show.
    EXPECT_EQ(DefaultValue(user, app + QStringLiteral("\\Окончание поиска\\.current")), QString());

    PlayEventSound(VSoundEvent::SearchDone); // registered empty: silent
    EXPECT_EQ(sounds.beeps, 1);
    EXPECT_TRUE(sounds.played.isEmpty());
    PlayEventSound(VSoundEvent::Message);
    // Only the message sound reaches PlayFile: the silent search event added neither a file nor a
    // beep.
    EXPECT_EQ(sounds.played, QStringList{DefaultMessageSound()});
    sounds.playWorks = false;
    PlayEventSound(VSoundEvent::Message); // playing fails: the beep instead
    EXPECT_EQ(sounds.beeps, 2);

    // A sound the user chose survives the next start's registration.
    {
        VRegKey key;
        ASSERT_EQ(key.Open(user, app + QStringLiteral("\\Сообщение\\.current"), VRegistry::KeyAllAccess), 0);
        // The value comes first and the name second; the empty name selects the default value, the
        // one that DefaultValue reads.
        ASSERT_EQ(key.SetStringValue(QStringLiteral("/sounds/mine.wav"), QString()), 0);
    }
    ASSERT_EQ(RegisterSoundEvents(), VRegistry::Success);
    EXPECT_EQ(DefaultValue(user, app + QStringLiteral("\\Сообщение\\.current")), QStringLiteral("/sounds/mine.wav"));

    // With the key removed, the event beeps.
    {
        VRegKey key;
        ASSERT_EQ(key.Open(user, app, VRegistry::KeyAllAccess), 0);
        // Removing the whole event key brings back the unregistered state. The earlier empty value
        // meant silence, so the count now goes from 2 to 3.
        ASSERT_EQ(key.DeleteKeyTree(QStringLiteral("Окончание поиска")), 0);
    }
    PlayEventSound(VSoundEvent::SearchDone);
    EXPECT_EQ(sounds.beeps, 3);
}

TEST_F(ShellIntegration, LibraryVersion)
{
    EXPECT_EQ(GetDllVersion(QStringLiteral(TEST_LIBRARY_WITH_VERSION)), 0x40047u);
    // Zero is the answer both for a library that carries no version and for one that doesn't
    // exist, so a caller can't tell the two apart by the result.
    EXPECT_EQ(GetDllVersion(QStringLiteral(TEST_LIBRARY_WITHOUT_VERSION)), 0u);
    EXPECT_EQ(GetDllVersion(QStringLiteral("/no/such/library.so")), 0u);
}

TEST_F(ShellIntegration, RunProgramPassesParametersAsOneArgument)
{
    RecordingWatcher watcher;
    const QString folder = TestEnv::MakeDir(QStringLiteral("my tools"));
    const QString output = folder + QStringLiteral("/args");
    const QString recorder = MakeRecorder(folder, output);
    // Spaces, both kinds of quotes, a variable and a semicolon would all be changed or split if
    // the text went through a shell or a command-line parser.
    const QString document = QStringLiteral("/home/u/My Docs/a \"quoted\" 'name' $HOME;x.txt");
    // Serves only as a recognisable address. The watcher hands it back for comparison, and it must
    // not be dereferenced as a record.
    const auto *context = reinterpret_cast<const VDocumentRecord *>(&watcher);

    ASSERT_TRUE(RunProgram(QString(), recorder, document, folder, context));
    EXPECT_EQ(ReadRecorded(output), QStringList{document});
    EXPECT_EQ(watcher.watched, QStringList{document});
    EXPECT_EQ(watcher.documents.value(0), context);
    EXPECT_EQ(m_answerer.Count(), 0);

    // No parameters: no argument, nothing to watch.
    QFile::remove(output);
    ASSERT_TRUE(RunProgram(QString(), recorder, QString(), QString(), nullptr));
    EXPECT_EQ(ReadRecorded(output), QStringList{});
    // Still the one entry from the first run, which shows that the second run added nothing.
    EXPECT_EQ(watcher.watched.size(), 1);
}

TEST_F(ShellIntegration, RunProgramWithAVerbOfTheFileType)
{
    RecordingWatcher watcher;
    const QString folder = TestEnv::MakeDir();
    const QString output = folder + QStringLiteral("/args");
    const QString recorder = MakeRecorder(folder, output);
    VFileTypeInfo info;
    info.extension = QStringLiteral(".tsvp");
    info.description = QStringLiteral("Printable");
    // The recorder's path contains a space and must be quoted to stay one word in the command. The
    // option after it tells the test which verb was run.
    info.openCommand = VDesktopApps::QuoteExecArgument(recorder) + QStringLiteral(" --open");
    info.editCommand = VDesktopApps::QuoteExecArgument(recorder) + QStringLiteral(" --edit");
    ASSERT_EQ(RegisterFileType(info), VRegistry::Success);
    const QString document = folder + QStringLiteral("/report 1.tsvp");
    TestEnv::WriteFile(document, "x");

    // The verb is given in lower case although registration creates a key named "Edit", so finding
    // it must not depend on case.
    ASSERT_TRUE(RunProgram(QStringLiteral("edit"), document, QString(), folder, nullptr));
    EXPECT_EQ(ReadRecorded(output), (QStringList{QStringLiteral("--edit"), document}));
    EXPECT_EQ(watcher.watched, QStringList{document});

    // Without a verb a document opens with its type's default verb.
    QFile::remove(output);
    ASSERT_TRUE(RunProgram(QString(), document, QString(), folder, nullptr));
    EXPECT_EQ(ReadRecorded(output), (QStringList{QStringLiteral("--open"), document}));

    // A document's parameters follow the file as arguments of their own,
    // and the document, not the parameters, is watched.
    QFile::remove(output);
    watcher.watched.clear();
    // Here the parameters are split, unlike those of a plain program: the quoted words stay
    // together without their quotes, and the semicolon is ordinary text. That makes five arguments
    // after the document.
    const QString parameters = QStringLiteral("-p 2 \"две части\" ;rm x");
    ASSERT_TRUE(RunProgram(QStringLiteral("edit"), document, parameters, folder, nullptr));
    EXPECT_EQ(ReadRecorded(output), (QStringList{QStringLiteral("--edit"), document, QStringLiteral("-p"),
                                                 QStringLiteral("2"), QStringLiteral("две части"),
                                                 QStringLiteral(";rm"), QStringLiteral("x")}));
    QFile::remove(output);
    ASSERT_TRUE(RunProgram(QString(), document, parameters, folder, nullptr));
    // Comparing the first three arguments is enough to show that the default verb, too, puts the
    // document before its parameters.
    EXPECT_EQ(ReadRecorded(output).mid(0, 3), (QStringList{QStringLiteral("--open"), document, QStringLiteral("-p")}));
    // The list was cleared before these two runs, so each of them added the document once and the
    // parameters did not appear.
    EXPECT_EQ(watcher.watched, (QStringList{document, document}));

    // A verb the type lacks is reported.
    EXPECT_FALSE(RunProgram(QStringLiteral("Print"), document, QString(), folder, nullptr));
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Ошибка открытия документа {b}") + document));
}

TEST_F(ShellIntegration, RunProgramFailureIsReported)
{
    EXPECT_FALSE(RunProgram(QString(), QStringLiteral("/no/such/program"), QStringLiteral("/w/a.txt"), QString(), nullptr));
    ASSERT_EQ(m_answerer.Count(), 1);
    // The message shows the program and its parameters joined by a space, as they were asked for.
    EXPECT_TRUE(m_answerer.LastText().startsWith(
        QStringLiteral("Ошибка открытия документа {b}/no/such/program /w/a.txt{n}\n")));
    // The mask keeps the icon bits of the style, so the check doesn't depend on which buttons the
    // message has.
    EXPECT_EQ(m_answerer.Questions().last().style & 0xF0, VMB::IconHand);
}

TEST_F(ShellIntegration, NotepadStandsForTheDesktopTextEditor)
{
    const QString folder = TestEnv::MakeDir();
    const QString output = folder + QStringLiteral("/args");
    const QString recorder = MakeRecorder(folder, output);
    // Only "%1" is a place marker for arg(), so "%F" stays in the entry as the field code for the
    // files to open.
    WriteDesktopEntry(QStringLiteral("test-editor.desktop"),
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=Editor\nExec=%1 --new %F\n"
                                     "MimeType=text/plain;\n")
                          .arg(VDesktopApps::QuoteExecArgument(recorder)));
    // Makes the entry above the default for plain text. The name NOTEPAD.EXE, in capitals here,
    // must lead to this application and not to a program of that name.
    WriteMimeApps(QStringLiteral("[Default Applications]\ntext/plain=test-editor.desktop;\n"));
    const QString document = folder + QStringLiteral("/notes.txt");
    ASSERT_TRUE(RunProgram(QString(), QStringLiteral("NOTEPAD.EXE"), document, folder, nullptr));
    EXPECT_EQ(ReadRecorded(output), (QStringList{QStringLiteral("--new"), document}));
}

TEST_F(ShellIntegration, FileTypeDescriptions)
{
    WriteMimePackage();
    QString description;
    // A name without an extension counts as known and gets the general text "File".
    EXPECT_TRUE(ReadFileTypeDescription(QStringLiteral("/w/report"), description));
    EXPECT_EQ(description, QStringLiteral("File"));
    // False still comes with a usable text: the extension in capitals followed by "File". A caller
    // may show the description whatever the result.
    EXPECT_FALSE(ReadFileTypeDescription(QStringLiteral("/w/a.xyzq"), description));
    EXPECT_EQ(description, QStringLiteral("XYZQ File"));
    EXPECT_TRUE(ReadFileTypeDescription(QStringLiteral("/w/a.tsvt"), description));
    EXPECT_EQ(description, QStringLiteral("Tessivo test document"));
    ASSERT_EQ(RegisterScriptFileType(), VRegistry::Success);
    // No MIME type for ".ads" is written in this test, so the text has to come from the
    // registration just made.
    EXPECT_TRUE(ReadFileTypeDescription(QStringLiteral("/w/run.ads"), description));
    EXPECT_EQ(description, QStringLiteral("Скрипт-файл Tessivo"));
}

TEST_F(ShellIntegration, DeleteRegistrySection)
{
    SetProgramRegistryKey(QStringLiteral("Software\\Orvant\\Tessivo ver 2\\Client\\Test"));
    {
        VRegKey key;
        // The section gets a subkey with a value in it, so deleting it has to remove a whole tree
        // and not just an empty key.
        ASSERT_EQ(key.Create(VRegistry::CurrentUser, ProgramRegistryKey() + QStringLiteral("\\Section\\Deeper"), QString(),
                             0, VRegistry::KeyAllAccess),
                  0);
        ASSERT_EQ(key.SetStringValue(QStringLiteral("v"), QStringLiteral("n")), 0);
    }
    EXPECT_EQ(DeleteRegistrySection(QStringLiteral("Section")), 0);
    VRegKey gone;
    EXPECT_NE(gone.Open(VRegistry::CurrentUser, ProgramRegistryKey() + QStringLiteral("\\Section"), VRegistry::KeyRead), 0);
    // Deleting a section that never existed counts as success, so callers need not look for it
    // first.
    EXPECT_EQ(DeleteRegistrySection(QStringLiteral("Never")), 0);
}

TEST_F(ShellIntegration, DesktopIntegrationOnlyWhenInstalled)
{
    const QString entryPath = DataHome() + QStringLiteral("/applications/tessivo-script.desktop");
    ASSERT_EQ(RegisterScriptFileType(), VRegistry::Success);
    EXPECT_FALSE(QFileInfo::exists(entryPath)); // the start-up registration never writes it

    // Both the space and the quotes in this path must survive being written to the entry's Exec
    // line and read back, which the expansion below checks.
    const QString program = QStringLiteral("/opt/My \"Apps\"/tessivo");
    ASSERT_TRUE(InstallDesktopIntegration(program));
    VDesktopEntry entry;
    ASSERT_TRUE(VDesktopApps::ReadEntry(entryPath, QStringLiteral("tessivo-script.desktop"), &entry));
    EXPECT_EQ(entry.mimeTypes, QStringList{QStringLiteral("application/x-tessivo-script")});
    EXPECT_EQ(VDesktopApps::ExpandCommand(entry.exec, QStringLiteral("/w/a b.ads"), &entry),
              (QStringList{program, QStringLiteral("/Script"), QStringLiteral("/w/a b.ads")}));
    // The MIME package ties the "*.ads" pattern to the type; the desktop entry names only the
    // type, so opening a script by its name needs both.
    EXPECT_TRUE(TestEnv::ReadFile(DataHome() + QStringLiteral("/mime/packages/tessivo-script.xml")).contains("*.ads"));
    ASSERT_TRUE(RemoveDesktopIntegration());
    EXPECT_FALSE(QFileInfo::exists(entryPath));
}

// --- the desktop's applications database ----------------------------------------------------------

TEST(DesktopApps, ExpandCommand)
{
    // These three fields supply the icon, name and location codes in the table below.
    VDesktopEntry entry;
    entry.name = QStringLiteral("Editor");
    entry.icon = QStringLiteral("editor-icon");
    entry.path = QStringLiteral("/apps/editor.desktop");
    const QString file = QStringLiteral("/w/a \"b\" $c.txt");
    // A command without a file code gets the file appended, so "editor" becomes "editor" plus the
    // file. The icon code gives two arguments, "--icon" and the icon's name, and since icon, name
    // and location codes don't stand for the file, it is still appended after them. "100%%"
    // becomes "100%", the "%d" and "%N" codes vanish without leaving empty arguments, and a file
    // put after "--file=" stays part of that argument. An empty command gives no arguments at all,
    // not even the file.
    const struct
    {
        QString command;
        QStringList args;
    } cases[] = {
        {QStringLiteral("editor %f"), {QStringLiteral("editor"), file}},
        {QStringLiteral("editor %U --x"), {QStringLiteral("editor"), file, QStringLiteral("--x")}},
        {QStringLiteral("\"/opt/my app/run\" /Script \"%1\""), {QStringLiteral("/opt/my app/run"), QStringLiteral("/Script"), file}},
        {QStringLiteral("editor"), {QStringLiteral("editor"), file}},
        {QStringLiteral("editor %i %c %k"),
         {QStringLiteral("editor"), QStringLiteral("--icon"), QStringLiteral("editor-icon"), QStringLiteral("Editor"),
          QStringLiteral("/apps/editor.desktop"), file}},
        {QStringLiteral("editor --file=%f 100%%"), {QStringLiteral("editor"), QStringLiteral("--file=") + file, QStringLiteral("100%")}},
        {QStringLiteral("editor %d %N %f"), {QStringLiteral("editor"), file}},
        {QStringLiteral("\"a \\\"q\\\" \\\\ \\$\" %f"), {QStringLiteral("a \"q\" \\ $"), file}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDesktopApps::ExpandCommand(c.command, file, &entry), c.args) << c.command.toStdString();

    // Quoting and stripping give back what they were given.
    const QString odd = QStringLiteral("/opt/a \"b\" `c` $d \\e 50%");
    EXPECT_EQ(VDesktopApps::ExpandCommand(VDesktopApps::QuoteExecArgument(odd) + QStringLiteral(" %f"), file),
              (QStringList{odd, file}));
    // The space before the removed code goes as well.
    EXPECT_EQ(VDesktopApps::StripFieldCodes(QStringLiteral("gedit --new-window %U")), QStringLiteral("gedit --new-window"));
    EXPECT_EQ(VDesktopApps::QuoteExecArgument(QStringLiteral("plain")), QStringLiteral("plain"));
}

// Sets up a small applications database in which several entries claim the same MIME type and each
// of the unwanted ones is unusable for one reason, so a failing test points to the rule that
// broke.
class DesktopDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv("XDG_CURRENT_DESKTOP");
        WriteMimePackage();
        // The three-argument arg() replaces the numbered markers in one pass and leaves "%f"
        // alone. The program is the name in lower case: "Alpha" gives "Exec=alpha %f".
        const auto entry = [](const char *name, const char *extra) {
            return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nName[ru]=%1 по-русски\n"
                                  "Exec=%2 %f\nMimeType=application/x-tessivo-test;\n%3")
                .arg(QLatin1String(name), QString::fromLatin1(name).toLower(), QLatin1String(extra));
        };
        WriteDesktopEntry(QStringLiteral("alpha.desktop"), entry("Alpha", ""));
        // Has more actions than become verbs: edit and print are expected as verbs later, while
        // "other" must be left out.
        WriteDesktopEntry(QStringLiteral("beta.desktop"),
                          entry("Beta", "Actions=edit;print;other;\n\n[Desktop Action edit]\nName=Edit it\n"
                                        "Exec=beta --edit %f\n\n[Desktop Action print]\nName=Print it\n"
                                        "Exec=beta --print %f\n\n[Desktop Action other]\nName=Other\nExec=beta\n"));
        // An entry in a subfolder gets an id with a dash in place of the slash, so this one is
        // found as "vendor-gamma.desktop".
        WriteDesktopEntry(QStringLiteral("vendor/gamma.desktop"), entry("Gamma", ""));
        // This entry and the next four must not be offered: it is marked hidden, and the others
        // need a terminal, lack their program, are removed by the association list, or are a link
        // and not an application.
        WriteDesktopEntry(QStringLiteral("hidden.desktop"), entry("Hidden", "Hidden=true\n"));
        WriteDesktopEntry(QStringLiteral("console.desktop"), entry("Console", "Terminal=true\n"));
        WriteDesktopEntry(QStringLiteral("absent.desktop"), entry("Absent", "TryExec=/no/such/program\n"));
        WriteDesktopEntry(QStringLiteral("removed.desktop"), entry("Removed", ""));
        WriteDesktopEntry(QStringLiteral("link.desktop"), QStringLiteral("[Desktop Entry]\nType=Link\nURL=x\n"));
        WriteDesktopEntry(QStringLiteral("parent-only.desktop"),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Parent\nExec=parent %f\n"
                                         "MimeType=application/x-tessivo-test;\n"));
        // The first default has no entry file, so the choice must move on to beta. The added
        // association puts gamma ahead of applications that merely claim the type.
        WriteMimeApps(QStringLiteral("[Default Applications]\napplication/x-tessivo-test=missing.desktop;beta.desktop;\n"
                                     "[Added Associations]\napplication/x-tessivo-test=vendor-gamma.desktop;\n"
                                     "[Removed Associations]\napplication/x-tessivo-test=removed.desktop;\n"));
    }
};

TEST_F(DesktopDatabase, ApplicationsInOrderOfPreference)
{
    QString defaultId;
    QStringList ids;
    for (const VDesktopEntry &app : VDesktopApps::ApplicationsFor(QStringLiteral("application/x-tessivo-test"), &defaultId))
        ids << app.id;
    EXPECT_EQ(defaultId, QStringLiteral("beta.desktop"));
    // The default comes first, then the added association, then the remaining claimants.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("beta.desktop"), QStringLiteral("vendor-gamma.desktop"),
                                QStringLiteral("alpha.desktop"), QStringLiteral("parent-only.desktop")}));

    // A sub-class inherits its parent's applications.
    ids.clear();
    for (const VDesktopEntry &app : VDesktopApps::ApplicationsFor(QStringLiteral("application/x-tessivo-child"), &defaultId))
        ids << app.id;
    // value() gives an empty string for an empty list, so finding no application fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(ids.value(0), QStringLiteral("beta.desktop"));
    EXPECT_EQ(defaultId, QStringLiteral("beta.desktop"));

    VDesktopEntry entry;
    EXPECT_TRUE(VDesktopApps::FindEntry(QStringLiteral("vendor-gamma.desktop"), &entry));
    // The Exec text is kept with its field code; putting in the file is left to ExpandCommand.
    EXPECT_EQ(entry.exec, QStringLiteral("gamma %f"));
    // A lookup by exact id applies the same exclusions as the list, so an unusable entry can't be
    // reached by naming it.
    EXPECT_FALSE(VDesktopApps::FindEntry(QStringLiteral("hidden.desktop"), &entry));
    EXPECT_FALSE(VDesktopApps::FindEntry(QStringLiteral("console.desktop"), &entry));
    EXPECT_FALSE(VDesktopApps::FindEntry(QStringLiteral("link.desktop"), &entry));
}

TEST_F(DesktopDatabase, VerbsOfAnExtension)
{
    VDesktopFileType type;
    // The extension is given without its dot here and with one in the failing lookup below.
    ASSERT_TRUE(VDesktopApps::FileTypeForExtension(QStringLiteral("tsvt"), &type));
    EXPECT_EQ(type.mimeType, QStringLiteral("application/x-tessivo-test"));
    EXPECT_EQ(type.description, QStringLiteral("Tessivo test document"));
    EXPECT_EQ(type.defaultVerb, QStringLiteral("Open"));
    QStringList names;
    for (const VDesktopVerb &verb : std::as_const(type.verbs))
        names << verb.name;
    // The default application supplies Open, Print and Edit, in that order although its entry
    // lists edit before print. The other applications follow as verbs named by their entry ids, in
    // order of preference.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Open"), QStringLiteral("Print"), QStringLiteral("Edit"),
                                  QStringLiteral("vendor-gamma.desktop"), QStringLiteral("alpha.desktop"),
                                  QStringLiteral("parent-only.desktop")}));
    EXPECT_EQ(type.verbs.at(0).command, QStringLiteral("beta %f"));
    EXPECT_EQ(type.verbs.at(2).command, QStringLiteral("beta --edit %f"));
    EXPECT_FALSE(VDesktopApps::FileTypeForExtension(QStringLiteral(".nothing-knows-this"), &type));
    // An empty extension is refused like an unknown one.
    EXPECT_FALSE(VDesktopApps::FileTypeForExtension(QString(), &type));
}

} // namespace
