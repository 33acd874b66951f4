// Mail against a real tessivo-server: the Inbox (a Maildir) imported into the
// personal folder, and a document sent as an envelope from dialog 457 to an
// SMTP server in this process.

#include "cachefixture.h"
#include "docsfixture.h"
#include "fakesmtpserver.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "localfilemanager.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgmailsettings.h"
#include "vdlgpelicastenvelope.h"
#include "vdlgprogress.h"
#include "vdlgsendemail.h"
#include "vinifile.h"
#include "vmailenvelope.h"
#include "vmailimport.h"
#include "vmailui.h"
#include "vmimemail.h"
#include "vmodules.h"
#include "vsecretstore.h"
#include "vserversession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every file of the folder with a digest of its bytes and its name.
QMap<QString, QByteArray> Checksums(const QString &folder)
{
    QMap<QString, QByteArray> sums;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        sums.insert(path, QCryptographicHash::hash(TestEnv::ReadFile(path), QCryptographicHash::Sha256));
    }
    return sums;
}

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
const QByteArray kPdf = "%PDF-1.4\n% test\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n";

} // namespace

class MailE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        DocsE2E::SetUp();
        std::unique_ptr<LocalFileManager> cache = m_folders.Open();
        Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
        const QString work = TestEnv::MakeDir(QStringLiteral("work"));
        m_globals.Settings().m_workFolder = work + QLatin1Char('/');
        m_globals.Settings().m_clientIniPath = work + QStringLiteral("/Client.ini");
        VSecretStore::SetBackend(VSecretStore::MakeMemoryBackend());
        ForgetSessionMailPassword();
        SetPelicastSettingsConfirmed(1);
        m_personal = NewFolder(U("Личная папка"));
        MakeMaildir();
    }
    void TearDown() override
    {
        VMailUi::Uninstall();
        VSecretStore::SetBackend(nullptr);
        DocsE2E::TearDown();
    }

    void MakeMaildir()
    {
        m_box = TestEnv::MakeDir(QStringLiteral("Maildir"));
        for (const char *sub : {"new", "cur", "tmp"})
            QDir(m_box).mkpath(QString::fromLatin1(sub));
        // Unread: a Cyrillic subject, an HTML body and two attachments, one
        // of them with a name that climbs out of its folder.
        VOutgoingMail first;
        first.fromName = U("Петров Пётр");
        first.fromAddress = QStringLiteral("petrov@example.ru");
        first.to = {QStringLiteral("me@example.ru")};
        first.subject = U("Счёт <№ 5> & акт");
        first.text = U("Добрый день!\nСчёт во вложении.");
        first.date = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
        first.attachments = {{U("фото.png"), QStringLiteral("image/png"), kPng},
                             {U("../../Акт сверки.pdf"), QStringLiteral("application/pdf"), kPdf}};
        ASSERT_TRUE(TestEnv::WriteFile(m_box + QStringLiteral("/new/1700000000.1.host"), BuildMimeMessage(first)));
        // Read already (S flag): an HTML-only letter without a subject.
        const QByteArray second = "From: =?utf-8?b?0JjQstCw0L3QvtCy?= <ivanov@example.ru>\r\n"
                                  "Date: Thu, 07 Mar 2024 10:00:00 +0300\r\n"
                                  "MIME-Version: 1.0\r\n"
                                  "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                  "<html><body><p>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</p>"
                                  "<script>alert(1)</script></body></html>\r\n";
        ASSERT_TRUE(TestEnv::WriteFile(m_box + QStringLiteral("/cur/1700000001.2.host:2,S"), second));
    }

    // The message documents and the attachment documents after an import.
    void Imported(VDocumentRecordArray &messages, VDocumentRecordArray &files)
    {
        int32_t mail = 0, attached = 0;
        VRequestStatus status;
        ASSERT_TRUE(Session().FindFolderByName(m_personal, U(kImportedMailFolder), mail, status));
        ASSERT_TRUE(Session().FindFolderByName(mail, U(kAttachedFilesFolder), attached, status));
        messages = Documents(mail);
        files = Documents(attached);
    }

    // The account me@example.ru sending through the server, its password in the keyring.
    void WriteAccount(const QString &server)
    {
        VIniFile ini(m_globals.Settings().m_clientIniPath);
        ini.SetValue(QStringLiteral("PelicastW"), QStringLiteral("UserAddress"), QStringLiteral("me@example.ru"));
        ini.SetValue(QStringLiteral("PelicastW"), QStringLiteral("POPath"), server);
        ASSERT_TRUE(ini.Save());
        ASSERT_EQ(VSecretStore::Write(AccountSecretKey(QStringLiteral("me@example.ru")), QStringLiteral("secret")),
                  VSecretBackend::Result::Ok);
    }
    // The envelope of a new document "Договор", shown, addressed to Partner@X.ru.
    std::unique_ptr<VDlgPelicastEnvelope> ContractEnvelope()
    {
        const int32_t folder = NewFolder(U("Почтовые отправления"));
        const int32_t hDoc = NewDocument(folder, U("Договор"), QByteArray("Text of the contract."));
        EXPECT_GT(hDoc, 0);
        m_record = Record(hDoc);
        auto dialog = std::make_unique<VDlgPelicastEnvelope>(&m_record, nullptr);
        EXPECT_TRUE(dialog->Prepare());
        dialog->show();
        FindControlAs<QComboBox>(dialog.get(), VDlgPelicastEnvelope::kRecipientsId)
            ->setEditText(QStringLiteral("Partner@X.ru"));
        return dialog;
    }

    CacheFolders m_folders;
    int32_t m_personal = 0;
    QString m_box;
    VDocumentRecord m_record;
};

TEST_F(MailE2E, InboxImportMakesPagesAndLinkedAttachmentsAndLeavesTheMaildirAlone)
{
    ScriptedAnswerer answers;
    const auto before = Checksums(m_box);
    const VMailImportCounts counts = ImportMaildirInbox(m_box, false, m_personal);
    EXPECT_EQ(Checksums(m_box), before) << "nothing in the Maildir is renamed or changed";
    EXPECT_EQ(answers.Count(), 0) << answers.LastText().toStdString();
    EXPECT_EQ(counts.messages, 2);
    EXPECT_EQ(counts.attachments, 2);

    VDocumentRecordArray messages, files;
    Imported(messages, files);
    ASSERT_EQ(messages.size(), 2);
    QMap<QString, int32_t> byName;
    for (const VDocumentRecord &record : messages)
        byName.insert(record.GetName(), record.GetHDoc());
    ASSERT_TRUE(byName.contains(U("Без заголовка")));
    const QString invoiceName = MailDocumentName(U("Счёт <№ 5> & акт"));
    ASSERT_TRUE(byName.contains(invoiceName)) << byName.keys().join(u'|').toStdString();

    const QString page = QString::fromUtf8(Content(byName.value(invoiceName)));
    EXPECT_TRUE(page.contains(QStringLiteral("charset=utf-8")));
    EXPECT_TRUE(page.contains(U("<br>Заголовок: Счёт &lt;№ 5&gt; &amp; акт")));
    EXPECT_TRUE(page.contains(U("Отправитель: Петров Пётр (petrov@example.ru )")));
    EXPECT_TRUE(page.contains(U("Добрый день!<br>Счёт во вложении.")));
    EXPECT_TRUE(page.contains(QStringLiteral("<img border=\"0\" src=\"%D1%84%D0%BE%D1%82%D0%BE.png\">")));
    EXPECT_TRUE(page.contains(U(">Акт сверки.pdf<img")));
    // The icon beside the attached file is a picture that is there.
    const QString iconStart = U(">Акт сверки.pdf<img border=\"0\" src=\"");
    const qsizetype from = page.indexOf(iconStart) + iconStart.size();
    const QUrl icon(page.mid(from, page.indexOf(u'"', from) - from));
    ASSERT_TRUE(icon.isLocalFile()) << icon.toString().toStdString();
    EXPECT_TRUE(icon.toLocalFile().endsWith(QStringLiteral("/icons/document.gif"))) << icon.toString().toStdString();
    EXPECT_EQ(QImage(icon.toLocalFile()).size(), QSize(16, 16)) << icon.toLocalFile().toStdString();
    const QString html = QString::fromUtf8(Content(byName.value(U("Без заголовка"))));
    EXPECT_TRUE(html.contains(U("Привет")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));

    // The attachments: documents by their names, the same bytes, linked
    // under the message; the climbing name stayed a plain name.
    ASSERT_EQ(files.size(), 2);
    QMap<QString, VDocumentRecord> attached;
    for (const VDocumentRecord &record : files)
        attached.insert(record.GetName(), record);
    ASSERT_TRUE(attached.contains(U("фото")));
    ASSERT_TRUE(attached.contains(U("Акт сверки")));
    EXPECT_EQ(Content(attached.value(U("фото")).GetHDoc()), kPng);
    EXPECT_EQ(Content(attached.value(U("Акт сверки")).GetHDoc()), kPdf);
    QList<VCompoundLink> links;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetSubordinateDocuments(byName.value(invoiceName), links, status));
    QList<int32_t> parts;
    for (const VCompoundLink &link : links)
        if (link.GetHPart() != link.GetHMaster())
            parts << link.GetHPart();
    std::sort(parts.begin(), parts.end());
    QList<int32_t> expected{attached.value(U("фото")).GetHDoc(), attached.value(U("Акт сверки")).GetHDoc()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(parts, expected);
    EXPECT_FALSE(QFileInfo::exists(QDir(m_box).filePath(QStringLiteral("../Акт сверки.pdf"))));
}

// A hostile letter whose many attachments all bear names the archive
// refuses is told once, in the words of a refused document: the reason once,
// then each name with its file, the markup in a name shown as it is.
TEST_F(MailE2E, RefusedAttachmentNamesAreReportedOncePerMessage)
{
    VOutgoingMail hostile;
    hostile.fromAddress = QStringLiteral("x@example.ru");
    hostile.to = {QStringLiteral("me@example.ru")};
    hostile.subject = QStringLiteral("{b}many{n}");
    hostile.attachments.append({QStringLiteral("{b}\u6587{n}.txt"), QStringLiteral("text/plain"), "x"});
    for (int i = 1; i < 30; ++i)
        hostile.attachments.append({QStringLiteral("\u6587\u4ef6%1.txt").arg(i), QStringLiteral("text/plain"), "x"});
    hostile.attachments.append({QStringLiteral("ok.txt"), QStringLiteral("text/plain"), "fine"});
    QDir(m_box + QStringLiteral("/new")).removeRecursively();
    QDir(m_box + QStringLiteral("/cur")).removeRecursively();
    QDir(m_box).mkpath(QStringLiteral("new"));
    QDir(m_box).mkpath(QStringLiteral("cur"));
    ASSERT_TRUE(TestEnv::WriteFile(m_box + QStringLiteral("/new/1700000002.3.host"), BuildMimeMessage(hostile)));

    ScriptedAnswerer answers;
    const VMailImportCounts counts = ImportMaildirInbox(m_box, false, m_personal);
    EXPECT_EQ(counts.messages, 1);
    EXPECT_EQ(counts.attachments, 1);
    ASSERT_EQ(answers.Count(), 1) << answers.LastText().toStdString();
    const QString text = answers.LastText();
    EXPECT_TRUE(text.startsWith(U("Ошибка при создании документа: Название документа содержит запрещенные символы")))
        << text.toStdString();
    EXPECT_EQ(text.count(U("Ошибка при создании документа: ")), 1) << text.toStdString();
    EXPECT_EQ(text.count(U("\r\n Имя документа {b}")), 20) << text.toStdString();
    EXPECT_TRUE(text.contains(U("\r\n Имя документа {b}{(}b{)}\u6587{(}n{)}{n}\r\n Файл документа {b}")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(U("\r\n Имя документа {b}\u6587\u4ef619{n}\r\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(U("\u6587\u4ef620"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(U("\r\n... и еще 10"))) << text.toStdString();
}

TEST_F(MailE2E, UnreadOnlyImportsTheUnreadMessage)
{
    ScriptedAnswerer answers;
    const auto before = Checksums(m_box);
    EXPECT_EQ(ImportMaildirInbox(m_box, true, m_personal).messages, 1);
    EXPECT_EQ(Checksums(m_box), before);
    VDocumentRecordArray messages, files;
    Imported(messages, files);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().GetName(), MailDocumentName(U("Счёт <№ 5> & акт")));
}

TEST_F(MailE2E, EnvelopeDialogSendsTheDocumentsFileOverSmtp)
{
    FakeSmtpServer smtp(QStringLiteral("me@example.ru"), QStringLiteral("secret"));
    ASSERT_NO_FATAL_FAILURE(WriteAccount(smtp.Url()));
    VMailUi::Install();
    ScriptedAnswerer answers;

    const int32_t folder = NewFolder(U("Почтовые отправления"));
    const QByteArray content("Text of the contract.");
    const int32_t hDoc = NewDocument(folder, U("Договор"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    VDlgPelicastEnvelope dialog(&record, nullptr);
    ASSERT_TRUE(dialog.Prepare());
    EXPECT_EQ(dialog.Subject(), U("Документ Tessivo 'Договор'"));
    // A text document goes as the covering text; its file only when asked.
    ASSERT_TRUE(dialog.IsTextDocument());
    EXPECT_FALSE(FindControlAs<QCheckBox>(&dialog, VDlgPelicastEnvelope::kAttachId)->isChecked());
    EXPECT_EQ(dialog.CoveringText(), QString::fromLatin1(content));
    FindControlAs<QCheckBox>(&dialog, VDlgPelicastEnvelope::kAttachId)->setChecked(true);
    dialog.show();

    // Without a recipient nothing goes.
    FindControlAs<QComboBox>(&dialog, VDlgPelicastEnvelope::kRecipientsId)->setEditText(QString());
    FindControlAs<QPushButton>(&dialog, VDlgPelicastEnvelope::kSendId)->click();
    EXPECT_EQ(answers.LastText(), U("Вы не указали адресата!"));
    EXPECT_TRUE(dialog.isVisible());

    FindControlAs<QComboBox>(&dialog, VDlgPelicastEnvelope::kRecipientsId)->setEditText(QStringLiteral("Partner@X.ru"));
    FindControlAs<QPushButton>(&dialog, VDlgPelicastEnvelope::kSendId)->click();
    EXPECT_EQ(answers.LastText(), U("Посылка документа(ов) по Pelicast успешно завершена!"));
    EXPECT_EQ(smtp.recipients, QStringList{QStringLiteral("<Partner@X.ru>")});
    VIncomingMail received;
    ASSERT_TRUE(ParseMimeMessage(smtp.message, received));
    EXPECT_EQ(received.subject, U("Документ Tessivo 'Договор'"));
    EXPECT_EQ(received.text.trimmed(), QString::fromLatin1(content));
    ASSERT_EQ(received.attachments.size(), 1);
    EXPECT_EQ(received.attachments.first().data, content);
    EXPECT_FALSE(dialog.isVisible());
    // The recipient is remembered for the next envelope.
    EXPECT_TRUE(TestEnv::ReadFile(m_globals.Settings().m_clientIniPath).contains("Partner@X.ru"));
    EXPECT_FALSE(TestEnv::ReadFile(m_globals.Settings().m_clientIniPath).contains("secret"));
}

// The Maildir is chosen in "Параметры e-mail..." (dialog 108), kept in
// Client.ini [Mail] Maildir, and the import reads it without asking.
TEST_F(MailE2E, TheMaildirIsSetInTheMailOptionsAndTheImportReadsIt)
{
    ScriptedAnswerer answers;
    const QString ini = m_globals.Settings().m_clientIniPath;
    const auto stored = [&] {
        VIniFile file(ini);
        file.Load();
        return file.Value(QStringLiteral("Mail"), QStringLiteral("Maildir"));
    };
    {
        VDlgSendEMail dialog(nullptr, 0);
        dialog.show();
        auto *field = FindControlAs<QLineEdit>(&dialog, VDlgSendEMail::kMaildirId);
        ASSERT_TRUE(field);
        ASSERT_TRUE(FindControlAs<QPushButton>(&dialog, VDlgSendEMail::kMaildirBrowseId));
        EXPECT_TRUE(field->text().isEmpty());
        // A folder that is no Maildir is refused and the dialog stays.
        field->setText(TestEnv::MakeDir(QStringLiteral("plain")));
        FindControlAs<QPushButton>(&dialog, 1)->click();
        EXPECT_TRUE(answers.LastText().contains(U("не является почтовым ящиком Maildir"))) << answers.LastText().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(stored().isEmpty());
        field->setText(m_box);
        FindControlAs<QPushButton>(&dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(stored(), m_box);
    }
    {
        // Shown again next time; Cancel keeps what was stored.
        VDlgSendEMail dialog(nullptr, 0);
        auto *field = FindControlAs<QLineEdit>(&dialog, VDlgSendEMail::kMaildirId);
        EXPECT_EQ(field->text(), m_box);
        field->setText(QStringLiteral("/nowhere"));
        dialog.reject();
        EXPECT_EQ(stored(), m_box);
    }
    // "Нет": only the unread letter, from the stored folder, no chooser.
    m_globals.Context().SetPersonalFolder(m_personal);
    ScriptedAnswerer importing({VMB::IdNo});
    VMailUi::ImportInbox();
    VDocumentRecordArray messages, files;
    Imported(messages, files);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().GetName(), MailDocumentName(U("Счёт <№ 5> & акт")));
    {
        // An emptied field clears the folder: the next import asks again.
        VDlgSendEMail dialog(nullptr, 0);
        FindControlAs<QLineEdit>(&dialog, VDlgSendEMail::kMaildirId)->clear();
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(stored().isEmpty());
    }
}

// "Отмена" in the progress window stops the SMTP transfer: nothing is
// reported as sent, the envelope dialog stays with everything as typed, and
// sending again delivers it.
// A server that is not there, or one that hangs up, is told in words; the
// account confirmed again after the failure, its password not retyped (the
// dialog never shows it), keeps the password and meets the same server.
TEST_F(MailE2E, AFailedConnectionIsToldAsSuchAlsoAfterTheAccountIsConfirmedAgain)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    FakeSmtpServer hangingUp(QStringLiteral("me@example.ru"), QStringLiteral("secret"));
    hangingUp.hangUpOnData = true;
    ASSERT_NO_FATAL_FAILURE(WriteAccount(QStringLiteral("smtp://127.0.0.1:%1").arg(closedPort)));
    VMailUi::Install();
    ScriptedAnswerer answers;
    const std::unique_ptr<VDlgPelicastEnvelope> envelope = ContractEnvelope();
    VDlgPelicastEnvelope &dialog = *envelope;
    const QString refused = U("Не удалось соединиться с почтовым сервером {b}smtp://127.0.0.1:%1{n}").arg(closedPort);

    FindControlAs<QPushButton>(&dialog, VDlgPelicastEnvelope::kSendId)->click();
    EXPECT_TRUE(answers.LastText().startsWith(refused)) << answers.LastText().toStdString();
    EXPECT_EQ(PelicastSettingsConfirmed(), 0);

    // The next send asks for the account: OK as it is shown.
    int asked = 0;
    const auto confirmAccount = [&asked](QWidget *account) {
        ++asked;
        FindControlAs<QPushButton>(account, 1)->click();
    };
    UiTest::WhenModal(confirmAccount);
    FindControlAs<QPushButton>(&dialog, VDlgPelicastEnvelope::kSendId)->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(answers.LastText().startsWith(refused)) << answers.LastText().toStdString();

    // A server that hangs up in the middle says so, not only a number.
    UiTest::WhenModal([&](QWidget *account) {
        FindControlAs<QLineEdit>(account, VDlgMailSettings::kFolderId)->setText(hangingUp.Url());
        confirmAccount(account);
    });
    FindControlAs<QPushButton>(&dialog, VDlgPelicastEnvelope::kSendId)->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(answers.LastText(), U("Почтовый сервер {b}%1{n} прервал соединение или ответил не по протоколу SMTP. "
                                    "Конверт не отправлен.").arg(hangingUp.Url()))
        << answers.LastText().toStdString();
    EXPECT_EQ(hangingUp.messages, 0);
    for (const auto &question : answers.Questions())
        EXPECT_FALSE(question.text.contains(U("Неверные параметры"))) << question.text.toStdString();
}

// Messages are built and read by one module and sent by another, each
// loaded on its first use. When one cannot be loaded the envelope says which
// and nothing goes; the Inbox import says so too and imports nothing. Once
// the modules can be had, the same envelope goes.
TEST_F(MailE2E, WithoutAMailModuleTheEnvelopeAndTheImportSayWhichAndDoNothing)
{
    FakeSmtpServer smtp(QStringLiteral("me@example.ru"), QStringLiteral("secret"));
    ASSERT_NO_FATAL_FAILURE(WriteAccount(smtp.Url()));
    VMailUi::Install();
    ScriptedAnswerer answers;
    // The modules beside the test program, as beside the client.
    const QString beside = QCoreApplication::applicationDirPath();
    const QStringList all = {QStringLiteral("tessivo-mail"), QStringLiteral("tessivo-smtp")};
    const std::unique_ptr<VDlgPelicastEnvelope> envelope = ContractEnvelope();
    for (const QString &missing : all) {
        SCOPED_TRACE(missing.toStdString());
        const QString modules = TestEnv::MakeDir(QStringLiteral("modules-") + missing);
        for (const QString &module : all) {
            if (module != missing)
                ASSERT_TRUE(QFile::copy(beside + u'/' + module + QStringLiteral(".so"),
                                        modules + u'/' + module + QStringLiteral(".so")));
        }
        VModules::SetSearchFolders({modules});
        // The account stands confirmed, as after a send that went.
        SetPelicastSettingsConfirmed(1);
        envelope->show();
        FindControlAs<QPushButton>(envelope.get(), VDlgPelicastEnvelope::kSendId)->click();
        EXPECT_EQ(answers.LastText(), VModules::UnavailableText(missing)) << answers.LastText().toStdString();
        EXPECT_EQ(smtp.messages, 0);
    }

    VModules::SetSearchFolders({TestEnv::MakeDir(QStringLiteral("no-modules"))});
    const int told = answers.Count();
    const VMailImportCounts counts = ImportMaildirInbox(m_box, false, m_personal);
    EXPECT_EQ(answers.Count(), told + 1);
    EXPECT_EQ(answers.LastText(), VModules::UnavailableText(QStringLiteral("tessivo-mail")));
    EXPECT_TRUE(counts.stopped);
    EXPECT_EQ(counts.messages, 0);

    // With the modules where the program looks, the same envelope goes.
    VModules::SetSearchFolders({});
    SetPelicastSettingsConfirmed(1);
    envelope->show();
    FindControlAs<QPushButton>(envelope.get(), VDlgPelicastEnvelope::kSendId)->click();
    EXPECT_EQ(answers.LastText(), U("Посылка документа(ов) по Pelicast успешно завершена!"));
    EXPECT_EQ(smtp.messages, 1);
}

TEST_F(MailE2E, CancellingTheSmtpTransferSendsNothingAndKeepsTheEnvelope)
{
    FakeSmtpServer smtp(QStringLiteral("me@example.ru"), QStringLiteral("secret"));
    smtp.stallData = true;
    ASSERT_NO_FATAL_FAILURE(WriteAccount(smtp.Url()));
    VMailUi::Install();
    ScriptedAnswerer answers;
    const std::unique_ptr<VDlgPelicastEnvelope> envelope = ContractEnvelope();
    VDlgPelicastEnvelope &dialog = *envelope;

    // The progress window offers "Отмена" while the server keeps silent.
    int clicked = 0;
    QString buttonText;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<VDlgProgress *>(window);
            auto *cancel = progress && progress->isVisible()
                               ? FindControlAs<QPushButton>(progress, VDlgProgress::kCancelId)
                               : nullptr;
            if (cancel && cancel->isVisible() && cancel->isEnabled() && clicked == 0) {
                buttonText = cancel->text();
                ++clicked;
                cancel->click();
                EXPECT_FALSE(cancel->isEnabled());
            }
        }
    });
    watcher.start(20);
    FindControlAs<QPushButton>(&dialog, VDlgPelicastEnvelope::kSendId)->click();
    watcher.stop();
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(buttonText, U("Отмена"));
    EXPECT_EQ(answers.LastText(), U("Отправка конверта отменена: письмо не отправлено."));
    EXPECT_EQ(smtp.messages, 0);
    EXPECT_EQ(PelicastSettingsConfirmed(), 1) << "a cancel says nothing against the account";
    // The envelope is still there, as typed.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(FindControlAs<QComboBox>(&dialog, VDlgPelicastEnvelope::kRecipientsId)->currentText(),
              QStringLiteral("Partner@X.ru"));
    EXPECT_EQ(dialog.Subject(), U("Документ Tessivo 'Договор'"));

    smtp.stallData = false;
    FindControlAs<QPushButton>(&dialog, VDlgPelicastEnvelope::kSendId)->click();
    EXPECT_EQ(answers.LastText(), U("Посылка документа(ов) по Pelicast успешно завершена!"));
    EXPECT_EQ(smtp.messages, 1);
    EXPECT_FALSE(dialog.isVisible());
}
