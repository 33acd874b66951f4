// Mail without windows: the MIME bytes GMime builds and reads, the envelope
// sent to an SMTP server in this process, the account's password in the
// keyring (an in-memory stand-in; the desktop's keyring needs a session
// bus), the Maildir read without touching it, the HTML page of a message,
// attachment names made safe, xdg-email's exit codes and the order types.

#include "fakesmtpserver.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vdoclinks.h"
#include "vdocumentrecord.h"
#include "vhooks.h"
#include "vinifile.h"
#include "vmaildir.h"
#include "vmailenvelope.h"
#include "vmailimport.h"
#include "vmimemail.h"
#include "vorderfiletypes.h"
#include "vsecretstore.h"
#include "vsmtpclient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Returns the process's single QCoreApplication and creates it on the first call if there is none
// yet. argc and argv are static because Qt keeps referring to them for as long as the application
// object exists.
QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "test_workflow_mail";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Gives each mail test its own settings object, a Client.ini path inside a work folder and a
// keyring in memory. Tests that need an account call WriteAccount themselves.
class MailTest : public ::testing::Test
{
protected:
    // Resets the state that lives outside the fixture as well: the keyring backend, the password
    // remembered for the session and the confirmation flag. Without that, a test would depend on
    // the one that ran before it.
    void SetUp() override
    {
        App();
        m_work = TestEnv::MakeDir(QStringLiteral("work"));
        m_globals.Settings().m_clientIniPath = m_work + QStringLiteral("/Client.ini");
        m_globals.Settings().m_workFolder = m_work + QLatin1Char('/');
        m_keyring = VSecretStore::MakeMemoryBackend();
        VSecretStore::SetBackend(m_keyring);
        ForgetSessionMailPassword();
        // With 1 a send goes straight to the server; after a failed send the flag is 0 and the
        // account dialog comes first.
        SetPelicastSettingsConfirmed(1);
    }

    // Stores the account the way the client reads it: address and server in the ini file, password
    // in the keyring under a key made from the address. An empty password leaves the keyring
    // alone. A failed ASSERT here ends only this helper, and the calling test runs on.
    void WriteAccount(const QString &server, const QString &password)
    {
        VIniFile ini(m_globals.Settings().m_clientIniPath);
        ini.SetValue(QStringLiteral("PelicastW"), QStringLiteral("UserAddress"), QStringLiteral("Ivanov@Example.ru"));
        ini.SetValue(QStringLiteral("PelicastW"), QStringLiteral("POPath"), server);
        ASSERT_TRUE(ini.Save());
        if (!password.isEmpty()) {
            ASSERT_EQ(VSecretStore::Write(AccountSecretKey(QStringLiteral("Ivanov@Example.ru")), password),
                      VSecretBackend::Result::Ok);
        }
    }

    // Members are destroyed in reverse order, so the hook scope outlives m_globals.
    VHooks::Scope m_hooks;
    VClientGlobals m_globals;
    QString m_work;
    std::shared_ptr<VSecretBackend> m_keyring;
};

QString Cyrillic(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Builds a message, checks the raw bytes against what SMTP needs, then parses it back and compares
// the result with the input.
TEST_F(MailTest, MimeMessageEncodesCyrillicHeadersAndKeepsAttachmentsByteForByte)
{
    VOutgoingMail mail;
    mail.fromAddress = QStringLiteral("ivanov@example.ru");
    // The blank before the second address is deliberate: the builder has to accept it.
    mail.to = {QStringLiteral("Petrov@Example.ru"), QStringLiteral(" b@x.ru")};
    mail.subject = Cyrillic("Документ Tessivo 'Договор поставки'");
    mail.text = Cyrillic("Добрый день!\nСм. вложение.");
    QByteArray binary;
    // 600 bytes run through all 256 values twice and through 0 to 87 a third time, so NUL, CR, LF
    // and bytes above 0x7F all have to survive the transfer encoding.
    for (int i = 0; i < 600; ++i)
        binary.append(static_cast<char>(i % 256));
    mail.attachments = {{Cyrillic("Договор №5.pdf"), QString(), binary}, {QStringLiteral("note.txt"), {}, "plain"}};
    const QByteArray bytes = BuildMimeMessage(mail);

    // Headers stay 7-bit: the subject and the file name are encoded.
    const QByteArray head = bytes.left(bytes.indexOf("\r\n\r\n"));
    for (const char ch : head)
        EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
    // Compared in lower case because the charset name and the header names may be written in
    // either case.
    EXPECT_TRUE(head.toLower().contains("subject: =?utf-8?")) << head.constData();
    EXPECT_TRUE(head.toLower().contains("message-id: <") && head.contains("@example.ru>")) << head.constData();
    // The whole message is 7-bit, so any server carries it.
    for (const char ch : bytes)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80);
    EXPECT_TRUE(bytes.contains("\r\n")) << "SMTP needs CR LF";
    // Two bare line feeds in a row would mean a blank line that was not converted to CR LF.
    EXPECT_FALSE(bytes.contains("\n\n"));
    // Either standard way of carrying a non-ASCII file name will do: the percent-encoded parameter
    // or an encoded word.
    EXPECT_TRUE(bytes.toLower().contains("filename*=utf-8''") || bytes.toLower().contains("filename=\"=?utf-8?"))
        << bytes.mid(bytes.toLower().indexOf("filename") - 40, 200).constData();

    VIncomingMail back;
    ASSERT_TRUE(ParseMimeMessage(bytes, back));
    EXPECT_EQ(back.subject, mail.subject);
    EXPECT_EQ(back.fromAddress, mail.fromAddress);
    // Trimmed because the parsed body may end in a line break; the line feed inside the text has
    // to come back as it was.
    EXPECT_EQ(back.text.trimmed(), mail.text);
    ASSERT_EQ(back.attachments.size(), 2);
    EXPECT_EQ(back.attachments[0].fileName, Cyrillic("Договор №5.pdf"));
    EXPECT_EQ(back.attachments[0].data, binary);
    EXPECT_EQ(back.attachments[1].data, QByteArray("plain"));
}

// Follows a whole send from the account settings through login and envelope to the message the
// server recorded, then checks what is left behind on disk and in the flags.
TEST_F(MailTest, EnvelopeGoesOverSmtpWithLoginRecipientsTextAndFile)
{
    FakeSmtpServer server(QStringLiteral("Ivanov@Example.ru"), Cyrillic("пароль-1"));
    WriteAccount(server.Url(), Cyrillic("пароль-1"));
    const QString file = TestEnv::MakeDir(QStringLiteral("docs")) + Cyrillic("/Отчет.doc");
    // The length is given because the data starts with a NUL, at which a plain C string would end:
    // 2 bytes, 6 letters and 1 byte make 9.
    ASSERT_TRUE(TestEnv::WriteFile(file, QByteArray("\x00\x01report\xff", 9)));
    // The file starts out read-only so that the last check can tell whether sending restores its
    // permissions.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser);
    ScriptedAnswerer answers;

    VDocumentRecord record;
    record.SetName(Cyrillic("Отчет"));
    const QString text = Cyrillic("Направляю отчет.");
    // Two semicolons give one gap; letter case is kept for SMTP.
    EXPECT_EQ(SendPelicastEnvelope({file}, {record}, QStringLiteral("Petrov@Example.ru;;b@x.ru"), Cyrillic("Отчет"), &text),
              1);

    EXPECT_TRUE(server.loggedIn);
    // The angle brackets come from the command line as the server stored it; the capitals show
    // that the address was not lowered on the way.
    EXPECT_EQ(server.from, QStringLiteral("<Ivanov@Example.ru>"));
    EXPECT_EQ(server.recipients, (QStringList{QStringLiteral("<Petrov@Example.ru>"), QStringLiteral("<b@x.ru>")}));
    VIncomingMail received;
    ASSERT_TRUE(ParseMimeMessage(server.message, received));
    EXPECT_EQ(received.subject, Cyrillic("Отчет"));
    EXPECT_EQ(received.text.trimmed(), text);
    ASSERT_EQ(received.attachments.size(), 1);
    EXPECT_EQ(received.attachments[0].fileName, Cyrillic("Отчет.doc"));
    EXPECT_EQ(received.attachments[0].data, QByteArray("\x00\x01report\xff", 9));

    EXPECT_EQ(answers.LastText(), Cyrillic("Посылка документа(ов) по Pelicast успешно завершена!"));
    // A successful send leaves the account confirmed, so the next one does not ask for it.
    EXPECT_EQ(PelicastSettingsConfirmed(), 1);
    // No PELMAIL.TXT may remain in the work folder after the send.
    EXPECT_FALSE(QFileInfo::exists(m_work + QStringLiteral("/PELMAIL.TXT")));
    EXPECT_FALSE((QFile::permissions(file) & QFile::WriteOwner)) << "the read-only state comes back";
}

// Sends twice: the first attempt fails at login with a wrong password, the second shows how that
// failure changes the flow.
TEST_F(MailTest, RefusedLoginTellsTheUserAndAsksForTheAccountNextTime)
{
    FakeSmtpServer server(QStringLiteral("Ivanov@Example.ru"), QStringLiteral("right"));
    WriteAccount(server.Url(), QStringLiteral("wrong"));
    const QString file = TestEnv::MakeDir(QStringLiteral("docs")) + QStringLiteral("/a.txt");
    ASSERT_TRUE(TestEnv::WriteFile(file, "a"));
    QFile::setPermissions(file, QFile::ReadOwner);
    ScriptedAnswerer answers;
    int dialogs = 0;
    // Only the first window callback is filled in. It counts its calls, and its false ends the
    // send.
    SetEnvelopeWindows({[&] {
                            ++dialogs;
                            return false; // the user cancels the account dialog
                        },
                        {}});
    const QString text;
    EXPECT_EQ(SendPelicastEnvelope({file}, {VDocumentRecord()}, QStringLiteral("p@x.ru"), QStringLiteral("s"), &text), 0);
    // The conversation must stop at the 535 reply, before any DATA.
    EXPECT_EQ(server.messages, 0);
    EXPECT_EQ(answers.LastText(), Cyrillic("Ошибка: Неверное имя, пароль или путь к файлу настроек Pelicast."));
    EXPECT_EQ(PelicastSettingsConfirmed(), 0);
    // The permissions have to be restored on the failure path too.
    EXPECT_FALSE((QFile::permissions(file) & QFile::WriteOwner));
    // The first attempt ran with the account confirmed by SetUp, so no dialog was due.
    EXPECT_EQ(dialogs, 0);

    // After a failure the next send asks for the account first.
    EXPECT_EQ(SendPelicastEnvelope({}, {}, QStringLiteral("p@x.ru"), QStringLiteral("s"), &text), 0);
    // The flag is now 0, so the second send opens the dialog once, and the cancel makes it return
    // 0.
    EXPECT_EQ(dialogs, 1);
}

// Each case spoils one precondition of a send: no recipient, no subject, a null text, and one file
// against an empty list of records.
TEST_F(MailTest, EnvelopeRefusalsSendNothing)
{
    FakeSmtpServer server;
    WriteAccount(server.Url(), QStringLiteral("x"));
    ScriptedAnswerer answers;
    const QString text = QStringLiteral("t");
    struct Case
    {
        QString recipients;
        QString subject;
        // A pointer, so that a case can tell a missing text from a given one.
        const QString *text;
        QStringList files;
    };
    const QList<Case> cases = {
        {QString(), QStringLiteral("s"), &text, {}},
        {QStringLiteral("a@x.ru"), QString(), &text, {}},
        {QStringLiteral("a@x.ru"), QStringLiteral("s"), nullptr, {}},
        {QStringLiteral("a@x.ru"), QStringLiteral("s"), &text, {QStringLiteral("/nonexistent")}}, // lists differ
    };
    for (const Case &c : cases)
        EXPECT_EQ(SendPelicastEnvelope(c.files, {}, c.recipients, c.subject, c.text), 0) << c.recipients.toStdString();
    // These refusals are silent: the caller gets 0 and the user sees no message.
    EXPECT_EQ(answers.Count(), 0);
    EXPECT_EQ(server.messages, 0);
}

// Follows the password through three situations in order: moved out of an old ini file, replaced
// by a new one, and kept in memory when the keyring is not available. Each step builds on the
// account left by the one before.
TEST_F(MailTest, PasswordLivesInTheKeyringAndNeverInClientIni)
{
    const QString ini = m_globals.Settings().m_clientIniPath;
    // An older version's password in the clear moves into the keyring.
    ASSERT_TRUE(TestEnv::WriteFile(ini, "[PelicastW]\r\nUserAddress=a@x.ru\r\nUserPassword=old-secret\r\nPOPath=smtp://h\r\n"));
    QString user, password, folder;
    // Reading is what performs the move: it returns the old password, removes it from the ini file
    // and stores it in the keyring.
    EXPECT_TRUE(ReadPelicastPrivateSettings(user, password, folder));
    EXPECT_EQ(password, QStringLiteral("old-secret"));
    EXPECT_FALSE(TestEnv::ReadFile(ini).contains("old-secret"));
    QString kept;
    EXPECT_EQ(VSecretStore::Read(AccountSecretKey(QStringLiteral("a@x.ru")), kept), VSecretBackend::Result::Ok);
    EXPECT_EQ(kept, QStringLiteral("old-secret"));

    EXPECT_TRUE(WritePelicastPrivateSettings(QStringLiteral("a@x.ru"), QStringLiteral("new-secret"), QStringLiteral("smtp://h")));
    // The shorter word covers both old-secret and new-secret.
    EXPECT_FALSE(TestEnv::ReadFile(ini).contains("secret"));
    EXPECT_TRUE(ReadPelicastPrivateSettings(user, password, folder));
    EXPECT_EQ(password, QStringLiteral("new-secret"));

    // Without a keyring the password serves this run only.
    VSecretStore::SetBackend(VSecretStore::MakeMemoryBackend(false));
    // False means the password was not kept for good, yet the read below still returns it from the
    // session's memory.
    EXPECT_FALSE(WritePelicastPrivateSettings(QStringLiteral("a@x.ru"), QStringLiteral("run-only"), QStringLiteral("smtp://h")));
    EXPECT_FALSE(TestEnv::ReadFile(ini).contains("run-only"));
    EXPECT_TRUE(ReadPelicastPrivateSettings(user, password, folder));
    EXPECT_EQ(password, QStringLiteral("run-only"));
    ForgetSessionMailPassword();
    // With the session copy gone and no keyring behind it, there is no source left, so the read
    // has to fail.
    EXPECT_FALSE(ReadPelicastPrivateSettings(user, password, folder));
}

// The account's one setting can be a folder, a URL or a bare host name, and the result is a URL or
// an empty string.
TEST_F(MailTest, SmtpServerComesFromTheSettingsFolder)
{
    const QString folder = TestEnv::MakeDir(QStringLiteral("pelicast"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/pelicastw.ini"), "[SMTP]\nServer=mail.example.ru:587\n"));
    const struct
    {
        QString setting;
        QString server;
    } cases[] = {
        {folder, QStringLiteral("smtp://mail.example.ru:587")},
        {QStringLiteral("smtps://mail.example.ru"), QStringLiteral("smtps://mail.example.ru")},
        {QStringLiteral("mail.example.ru"), QStringLiteral("smtp://mail.example.ru")},
        {QStringLiteral("/no/such/folder"), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SmtpServerOfAccount(c.setting), c.server) << c.setting.toStdString();
}

// In a Maildir the folder and the letters after ":2," carry the state: S means seen, and a message
// in new has not been looked at yet.
TEST_F(MailTest, MaildirIsListedByUnreadStateAndNeverChanged)
{
    const QString box = TestEnv::MakeDir(QStringLiteral("Maildir"));
    for (const char *sub : {"new", "cur", "tmp"})
        QDir(box).mkpath(QString::fromLatin1(sub));
    ASSERT_TRUE(TestEnv::WriteFile(box + QStringLiteral("/new/1.host"), "Subject: a\r\n\r\nx\r\n"));
    ASSERT_TRUE(TestEnv::WriteFile(box + QStringLiteral("/cur/2.host:2,S"), "Subject: b\r\n\r\nx\r\n"));
    ASSERT_TRUE(TestEnv::WriteFile(box + QStringLiteral("/cur/3.host:2,RF"), "Subject: c\r\n\r\nx\r\n"));
    ASSERT_TRUE(TestEnv::WriteFile(box + QStringLiteral("/tmp/4.host"), "Subject: d\r\n\r\nx\r\n"));
    EXPECT_TRUE(IsMaildir(box));
    EXPECT_FALSE(IsMaildir(m_work));
    // Four files exist, but the one in tmp is still being delivered and must not be listed.
    EXPECT_EQ(ListMaildir(box, false).size(), 3);
    QStringList unread;
    for (const VMaildirEntry &entry : ListMaildir(box, true))
        unread << QFileInfo(entry.path).fileName();
    // Sorted so that the comparison does not depend on the order of the listing. 3.host counts as
    // unread because its flags R and F do not include S.
    unread.sort();
    EXPECT_EQ(unread, (QStringList{QStringLiteral("1.host"), QStringLiteral("3.host:2,RF")}));
    // Mail programs move a message from new to cur once they have seen it; listing must leave it
    // where it is.
    EXPECT_TRUE(QFileInfo::exists(box + QStringLiteral("/new/1.host")));
}

// Puts markup into the subject, the sender's name, the text and a file name, and checks that the
// page shows it as text.
TEST_F(MailTest, MailPageEscapesEverythingFromTheMail)
{
    VIncomingMail mail;
    mail.subject = Cyrillic("<script>alert(1)</script> Счет");
    mail.fromName = QStringLiteral("Evil \"<b>\"");
    mail.fromAddress = QStringLiteral("e@x.ru");
    // Has both kinds of line end, CR LF and LF alone; each must turn into a single <br>.
    mail.text = Cyrillic("Строка 1\r\nСтрока <2>\nконец & всё");
    // Month, day, hour and minute have one digit each, so the expected 2024/03/07 09:05 also
    // checks the zero padding.
    mail.date = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
    const QString page = QString::fromUtf8(
        BuildMailPage(mail, QStringLiteral("Doc"), {Cyrillic("фото.JPG"), QStringLiteral("a\"b c.doc")}, QStringLiteral("/opt/t")));
    EXPECT_TRUE(page.contains(QStringLiteral("charset=utf-8")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;")));
    EXPECT_TRUE(page.contains(QStringLiteral("Evil &quot;&lt;b&gt;&quot; (e@x.ru )")));
    EXPECT_TRUE(page.contains(Cyrillic("Строка 1<br>Строка &lt;2&gt;<br>конец &amp; всё")));
    EXPECT_TRUE(page.contains(Cyrillic("<br>Дата отправки: 2024/03/07 09:05")));
    // A picture is shown, any other file is a link; links are percent-encoded.
    EXPECT_TRUE(page.contains(QStringLiteral("<img border=\"0\" src=\"%D1%84%D0%BE%D1%82%D0%BE.JPG\">")));
    // The same name is escaped in two ways: the quote is %22 inside the link's address and &quot;
    // in the visible text.
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"a%22b%20c.doc\">a&quot;b c.doc<img")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>")));
}

// The result has to be a single path component, whatever separators or dots the mail's name
// contains.
TEST_F(MailTest, HostileAttachmentNamesStayInsideTheirFolder)
{
    // Both slash and backslash separate folders, and the last part is kept. A leading dot is
    // dropped, and a name with nothing left becomes the fallback. Control and wildcard characters
    // turn into one underscore each, so a, \x01, colon, b, star, question mark and .txt give
    // a__b__.txt.
    const struct
    {
        const char *name;
        const char *safe;
    } cases[] = {
        {"../../etc/passwd", "passwd"},
        {"..\\..\\win.ini", "win.ini"},
        {"/abs/path/x.pdf", "x.pdf"},
        {"..", "fallback"},
        {".hidden", "hidden"},
        {"", "fallback"},
        {"a\x01:b*?.txt", "a__b__.txt"},
        {"отчет.doc", "отчет.doc"},
    };
    for (const auto &c : cases) {
        const QString safe = SafeAttachmentFileName(QString::fromUtf8(c.name), QStringLiteral("fallback"));
        EXPECT_EQ(safe, QString::fromUtf8(c.safe)) << c.name;
        EXPECT_FALSE(safe.contains(QLatin1Char('/')));
        // For passwd the cleaned path is /box/passwd and its first two sections give /box. A name
        // of two dots would clean to the root and fail here.
        EXPECT_EQ(QDir::cleanPath(QStringLiteral("/box/") + safe).section(QLatin1Char('/'), 0, 1), QStringLiteral("/box"));
    }
    // 304 characters go in and at most 120 may come out, even with an empty fallback.
    EXPECT_LE(SafeAttachmentFileName(QString(300, QLatin1Char('x')) + QStringLiteral(".pdf"), {}).size(), 120);
    // A subject of blanks alone counts as no subject and gets the default title.
    EXPECT_EQ(MailDocumentName(QStringLiteral("  ")), Cyrillic("Без заголовка"));
}

TEST(DesktopMailCodes, EveryExitCodeHasARussianMessage)
{
    // Code 0 is success, and the empty text means there is nothing to report.
    EXPECT_TRUE(DesktopMailFailureText(0).isEmpty());
    // Codes 1 and 4 share one message. 9 stands for a code without a text of its own, whose number
    // is put into the general message. The {b} and {n} marks belong to the expected text.
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {1, "Ошибка {b}посылки{n} конверта по {b}электронной почте{n}!"},
        {2, "Не найден присоединенный файл(ы) при посылке по e-mail!"},
        {3, "Не найдена программа для отправки по {b}электронной почте{n}!"},
        {4, "Ошибка {b}посылки{n} конверта по {b}электронной почте{n}!"},
        {5, "Файл для отправки не найден или к нему нет доступа!"},
        {9, "Ошибка посылки конверта с помощью почтовой программы!\nОшибка № 9."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopMailFailureText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(OrderFileTypes, RegistrationWritesMimeTypesAndDesktopEntries)
{
    // This test does not use the fixture, so it has to make the application object itself.
    App();
    const QString data = TestEnv::MakeDir(QStringLiteral("data"));
    // Has to be set before the registration, which then writes under the test's folder and not
    // into the user's own data. The variable stays set for the rest of the process.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    RegisterOrderFileTypes();
    const QString vehicle = QString::fromUtf8(TestEnv::ReadFile(OrderTypeMimePackagePath(QStringLiteral("KZAFile"))));
    const QString courier = QString::fromUtf8(TestEnv::ReadFile(OrderTypeMimePackagePath(QStringLiteral("KZAFile1"))));
    EXPECT_TRUE(OrderTypeMimePackagePath(QStringLiteral("KZAFile")).startsWith(data));
    EXPECT_TRUE(vehicle.contains(QStringLiteral("<glob pattern=\"*.kza\"")));
    EXPECT_TRUE(vehicle.contains(Cyrillic("<comment>Заказ автотранспорта</comment>")));
    EXPECT_TRUE(courier.contains(QStringLiteral("<glob pattern=\"*.kza1\"")));
    EXPECT_TRUE(courier.contains(Cyrillic("<comment>Заказ курьера</comment>")));
    const QString entry = QString::fromUtf8(TestEnv::ReadFile(OrderTypeDesktopEntryPath(QStringLiteral("KZAFile1"))));
    // The MIME type uses the type's name in lower case: KZAFile1 becomes x-tessivo-kzafile1.
    EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=application/x-tessivo-kzafile1;")));
    // %f is the desktop entry's placeholder for a single file; the line feed after it checks that
    // it is the last thing on its line.
    EXPECT_TRUE(entry.contains(QStringLiteral(" %f\n")));
}

// The desktop's own keyring: runs in earnest under a session bus with
// gnome-keyring (the test "RealKeyringSession" starts both), and is skipped
// where no secret service answers.
TEST_F(MailTest, RealKeyringKeepsThePasswordAndNoFileHoldsIt)
{
    // Replaces the memory backend that SetUp installed.
    VSecretStore::SetBackend(nullptr);
    // The process number makes the password differ between runs, so a file left by another run is
    // unlikely to match the search below.
    const QString password = QStringLiteral("kr-%1-secret").arg(QCoreApplication::applicationPid());
    // False means the keyring did not take the password, so there is nothing to test here.
    if (!WritePelicastPrivateSettings(QStringLiteral("kr@x.ru"), password, QStringLiteral("smtp://h")))
        GTEST_SKIP() << "no keyring on this session";
    // Without this the read could be served from the session's memory and would prove nothing
    // about the keyring.
    ForgetSessionMailPassword();
    QString user, read, folder;
    EXPECT_TRUE(ReadPelicastPrivateSettings(user, read, folder));
    EXPECT_EQ(read, password);
    // Searches the home folder and the work folder with hidden files included, since settings
    // usually live in those.
    for (const QString &root : {QDir::homePath(), m_work}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(TestEnv::ReadFile(path).contains(password.toUtf8())) << path.toStdString();
        }
    }
    // Removes the entry from the user's real keyring. The checks above are EXPECTs, so a failed
    // one does not keep the test from getting here.
    EXPECT_EQ(VSecretStore::Remove(AccountSecretKey(QStringLiteral("kr@x.ru"))), VSecretBackend::Result::Ok);
}

// Whatever the callers checked, the SMTP layer itself lets nothing but a
// plain address into the envelope: a recipient or a sender that carries
// ESMTP parameters, a line break and a command, or a second address is
// refused before a connection is made.
TEST_F(MailTest, SmtpLayerRefusesAddressesThatCarryCommands)
{
    FakeSmtpServer server;
    const QString me = QStringLiteral("me@x.ru");
    struct Case
    {
        QString from;
        QStringList to;
    };
    // The cases cover parameters after a bracket, line breaks and commands in recipient and
    // sender, several addresses in one string, blanks, tabs, U+2028 and NUL inside an address, a
    // missing half around the @, and an empty sender or list. Where a good recipient stands beside
    // a bad one, the whole request must fail.
    const Case cases[] = {
        {me, {QStringLiteral("a@b.example> NOTIFY=NEVER")}},
        {me, {QStringLiteral("a@b.example>\r\nRSET")}},
        {me, {QStringLiteral("a@b.example\r\nVRFY root")}},
        {me, {QStringLiteral("a@b.example\nRSET")}},
        {QStringLiteral("me@x.ru\r\nVRFY root"), {QStringLiteral("a@b.example")}},
        {QStringLiteral("me@x.ru> SIZE=1"), {QStringLiteral("a@b.example")}},
        {me, {QStringLiteral("a@b.example"), Cyrillic("Петров <p@x.ru>")}},
        {me, {QStringLiteral("a@b.example,c@d.example")}},
        {me, {QStringLiteral("a@b.example;c@d.example")}},
        {me, {QStringLiteral("a b@x.ru")}},
        {me, {QStringLiteral("a@x.ru\tSIZE=1")}},
        {me, {QStringLiteral("a@x.ru") + QChar(0x2028) + QStringLiteral("RSET")}},
        {me, {QStringLiteral("a@x.ru") + QChar(0x00) + QStringLiteral("RSET")}},
        {me, {QStringLiteral("@x.ru")}},
        {me, {QStringLiteral("a@")}},
        {QString(), {QStringLiteral("a@x.ru")}},
        {me, {}},
    };
    for (const Case &c : cases) {
        VSmtpRequest request;
        request.server = server.Url();
        request.from = c.from;
        request.recipients = c.to;
        request.message = "Subject: t\r\n\r\nx\r\n";
        const VSmtpResult result = SendSmtpMessage(request);
        EXPECT_FALSE(result.ok) << c.from.toStdString() << " " << c.to.join(QLatin1Char('|')).toStdString();
    }
    // Lets the server accept and read anything still waiting; otherwise its command list could be
    // empty only because it had not run yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.commands.isEmpty()) << server.commands.join(" | ").constData();
    EXPECT_EQ(server.messages, 0);

    // Plain addresses go out as they are, blanks around them aside.
    VSmtpRequest plain;
    plain.server = server.Url();
    plain.from = me;
    plain.recipients = {QStringLiteral(" b@x.ru "), QStringLiteral("c.d+e@sub.x.ru")};
    plain.message = "Subject: t\r\n\r\nx\r\n";
    // The server answers from this same thread, so this succeeds only if the call processes events
    // while it waits.
    ASSERT_TRUE(SendSmtpMessage(plain).ok);
    EXPECT_EQ(server.from, QStringLiteral("<me@x.ru>"));
    EXPECT_EQ(server.recipients, (QStringList{QStringLiteral("<b@x.ru>"), QStringLiteral("<c.d+e@sub.x.ru>")}));
    // Shows that the server does record commands, which gives the empty list above its meaning,
    // and that a plain send uses these five verbs and no others.
    for (const QByteArray &command : server.commands) {
        const QByteArray verb = command.left(4).toUpper();
        EXPECT_TRUE(verb == "EHLO" || verb == "MAIL" || verb == "RCPT" || verb == "DATA" || verb == "QUIT")
            << command.constData();
    }
}

// The MIME layer takes plain addresses only, keeps every text of the mail
// inside its own header, and encodes each header parameter that is not
// plain: a file name with a line break cannot start a header or a part.
TEST_F(MailTest, MimeHeadersCannotBeBrokenByTheMailsTexts)
{
    VOutgoingMail mail;
    mail.fromAddress = QStringLiteral("me@x.ru");
    mail.to = {QStringLiteral("b@x.ru")};
    // The line break would start a Bcc header of its own if it were written out as it stands.
    mail.subject = Cyrillic("Документ\r\nBcc: spy@evil.example");
    mail.fromName = QStringLiteral("Me\r\nReply-To: spy@evil.example");
    mail.attachments = {{QStringLiteral("a.pdf\r\nContent-Disposition: inline\r\n\r\n<script>"), QString(), "%PDF"},
                        {Cyrillic("отчет\r\nX-Evil: 1.pdf"), QString(), "r"},
                        {QStringLiteral("b\".txt"), QString(), "b"}};
    const QByteArray bytes = BuildMimeMessage(mail);
    ASSERT_FALSE(bytes.isEmpty());
    // Each string begins with a line feed, so it matches only at the start of a line; the same
    // words may remain inside an encoded or quoted value.
    for (const char *injected : {"\nBcc:", "\nReply-To:", "\nContent-Disposition: inline", "\n<script>", "\nX-Evil"})
        EXPECT_FALSE(bytes.contains(injected)) << injected << "\n" << bytes.constData();
    // The five Cyrillic letters take two UTF-8 bytes each, hence ten escapes, and CR and LF became
    // one underscore each before the name was encoded.
    EXPECT_TRUE(bytes.toLower().contains("filename*=utf-8''%d0%be%d1%82%d1%87%d0%b5%d1%82__x-evil")) << bytes.constData();
    VIncomingMail back;
    ASSERT_TRUE(ParseMimeMessage(bytes, back));
    ASSERT_EQ(back.attachments.size(), 3);
    EXPECT_EQ(back.attachments[0].data, QByteArray("%PDF"));
    // Every CR and LF is replaced by itself: one line break gives two underscores, two give four.
    EXPECT_EQ(back.attachments[0].fileName, QStringLiteral("a.pdf__Content-Disposition: inline____<script>"));
    EXPECT_EQ(back.attachments[1].fileName, Cyrillic("отчет__X-Evil: 1.pdf"));
    EXPECT_EQ(back.attachments[2].fileName, QStringLiteral("b\".txt"));
    // In a subject CR and LF become blanks, not underscores, hence the two blanks after the first
    // word.
    EXPECT_EQ(back.subject, Cyrillic("Документ  Bcc: spy@evil.example"));

    // Each address is tried once as recipient and once as sender in a copy of the mail that was
    // just built without trouble, so only the address can cause the refusal. An empty array is how
    // the builder reports it.
    for (const QString &bad : {QStringLiteral("a@b.example> NOTIFY=NEVER"), QStringLiteral("a@b\r\nRSET"),
                               QStringLiteral("Петров <p@x.ru>"), QStringLiteral("a@x.ru, c@x.ru")}) {
        VOutgoingMail to = mail;
        to.to = {bad};
        EXPECT_TRUE(BuildMimeMessage(to).isEmpty()) << bad.toStdString();
        VOutgoingMail from = mail;
        from.fromAddress = bad;
        EXPECT_TRUE(BuildMimeMessage(from).isEmpty()) << bad.toStdString();
    }
}

// The envelope's own check says which address it refused, and nothing is sent.
TEST_F(MailTest, EnvelopeRefusesARecipientWithParameters)
{
    FakeSmtpServer server;
    WriteAccount(server.Url(), QStringLiteral("x"));
    ScriptedAnswerer answers;
    // Empty but not null: the send refuses a null text silently, while this one lets the check
    // reach the address.
    const QString text;
    EXPECT_EQ(SendPelicastEnvelope({}, {}, QStringLiteral("a@b.example> NOTIFY=NEVER"), QStringLiteral("s"), &text), 0);
    // Unlike a missing recipient or subject, a malformed address is reported to the user, quoted
    // in full.
    EXPECT_EQ(answers.LastText(), Cyrillic("Неверный адрес получателя: {b}a@b.example> NOTIFY=NEVER{n}"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.commands.isEmpty());
}
