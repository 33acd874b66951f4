#include "bussend.h"
#include "openinterfacefixture.h"
#include "qstringprinter.h"
#include "vcommandchannel.h"
#include "vcommandchannelui.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

// The logged-in client with its main window, over a real server on
// loopback, its command service on the private session bus as the program
// starts it; every command goes out through tessivo-send as a process.
class CommandTablesBus : public OpenInterfaceE2E
{
protected:
    void SetUp() override
    {
        if (!OnPrivateBus())
            GTEST_SKIP() << "needs a private session bus (run through ctest)";
        OpenInterfaceE2E::SetUp();
        if (HasFatalFailure())
            return;
        StartQtBusThread();
        m_channel = VCommandChannelUi::Start();
        ASSERT_TRUE(m_channel);
        QDBusConnectionInterface *daemon = QDBusConnection::sessionBus().interface();
        ASSERT_TRUE(daemon && daemon->isServiceRegistered(QString::fromLatin1(VCommandChannel::kServiceName)).value());
    }
    void TearDown() override
    {
        if (!OnPrivateBus())
            return;
        m_channel.reset();
        VCommandChannelUi::RemoveDispatcherTies();
        OpenInterfaceE2E::TearDown();
    }

    std::unique_ptr<VCommandChannel> m_channel;
};

// One command of every table through the bus: the answer and the sender's
// exit status (1 for "Error.", 0 for every other answer).
TEST_F(CommandTablesBus, EveryTableAnswersThroughTheSenderWithItsExitStatus)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Входящие по шине"));
    const int32_t target = NewFolder(m_root, QStringLiteral("Приёмная"));
    const int32_t contract = NewDocument(folder, QStringLiteral("Договор «Шина»"), "договор");
    ASSERT_GT(contract, 0);
    const QString cached = Fetch(contract);
    ASSERT_FALSE(cached.isEmpty());
    const QString batch = m_files.filePath(QStringLiteral("пачка"));
    ASSERT_TRUE(QDir().mkpath(batch));
    for (const char *name : {"акт.txt", "счёт.txt"}) {
        QFile file(batch + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("текст");
    }
    const QString single = batch + QStringLiteral("/акт.txt");

    enum Match { Exact, Prefix };
    const struct
    {
        QString command;
        int status;
        QString answer;
        Match match = Exact;
    } cases[] = {
        // Integration verbs: no prefix; a file the archive does not know is
        // the empty answer after the client's own box.
        {QStringLiteral("Document_GetState(%1)").arg(cached), 0, QStringLiteral("Free")},
        {QStringLiteral("Document_GetState(/нет/такого файла.odt)"), 0, QString()},
        // Lists and object information.
        {QStringLiteral("GetDocumentList(%1)").arg(folder), 0, QStringLiteral("Ok.%1").arg(contract)},
        {QStringLiteral("GetFolderName(%1)").arg(folder), 0, QStringLiteral("Ok.Входящие по шине")},
        {QStringLiteral("getdocumentname ( %1 )").arg(contract), 0, QStringLiteral("Ok.Договор «Шина»")},
        {QStringLiteral("GetDocumentName(0)"), 1, QStringLiteral("Error.Неверно указан документ.")},
        {QStringLiteral("GetFolderName(99999)"), 1, QStringLiteral("Error.Ошибка при получении информации о папке: "), Prefix},
        // Service commands.
        {QStringLiteral("Help"), 0, QString(), Prefix},
        {QStringLiteral("Сделай(1)"), 1, QStringLiteral("Error.Неизвестная команда (Сделай)")},
        // Windows, dialogs and mail.
        {QStringLiteral("MinimizeClientWindow()"), 0, QStringLiteral("Ok.")},
        {QStringLiteral("RestoreClientWindow()"), 0, QStringLiteral("Ok.")},
        {QStringLiteral("About()"), 0, QStringLiteral("Ok. Клиент Tessivo 2.57 (15 октября 2004г.)")},
        {QStringLiteral("GotoDocument(abc)"), 1, QStringLiteral("Error.Неверно указан ид документа.")},
        {QStringLiteral("Message(Привет, \"мир\")"), 0, QStringLiteral("Ok.")},
        {QStringLiteral("SendEMail(текст, abc)"), 1,
         QStringLiteral("Error.Неверно указан документ для вложения в сообщение(abc).")},
        // Folders, values and pickers.
        {QStringLiteral("GetClientVersion()"), 0, QStringLiteral("Ok.2.6")},
        {QStringLiteral("CreateFolder(-1, Отчёты)"), 1, QStringLiteral("Error.Неверно указана родительская папка.")},
        {QStringLiteral("FindFolder(Входящие по шине)"), 0, QStringLiteral("Ok.%1").arg(folder)},
        {QStringLiteral("SetValue(, 1)"), 1, QStringLiteral("Error.Константа не указана")},
        {QStringLiteral("GetValue()"), 1, QStringLiteral("Error.Константа не указана")},
        {QStringLiteral("SelectFolderDlg()"), 1, QStringLiteral("Error.Выбор папки отменен пользователем.")},
        // Import and creation.
        {QStringLiteral("ImportFiles(%1, пачка)").arg(target), 1, QStringLiteral("Error.Необходимо указать полный путь.")},
        {QStringLiteral("ImportFiles(%1, %2, *.doc)").arg(target).arg(batch), 0, QStringLiteral("Ok.")},
        {QStringLiteral("CreateDocument(x, %1)").arg(single), 1, QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("CreateDocument(%1, %2, Акт по шине)").arg(target).arg(single), 0, QStringLiteral("Ok."), Prefix},
        // Document commands.
        {QStringLiteral("RenameDocument(x, Имя)"), 1, QStringLiteral("Error.Неверно указан документ для переименования.")},
        {QStringLiteral("FindDocument(Нет такого документа*)"), 1, QStringLiteral("Error.Документ не найден")},
        {QStringLiteral("RenameDocument(%1, Договор «Шина» №2)").arg(contract), 0, QStringLiteral("Ok.")},
    };
    for (const auto &c : cases) {
        // The about box and the folder picker are closed as soon as they are
        // shown, as the user would.
        if (c.command.startsWith(QStringLiteral("About")) || c.command.startsWith(QStringLiteral("SelectFolderDlg")))
            UiTest::WhenModal([](QWidget *dialog) {
                if (auto *shown = qobject_cast<QDialog *>(dialog))
                    shown->reject();
            });
        const SendResult sent = Send({c.command});
        EXPECT_EQ(sent.status, c.status) << c.command.toStdString() << " -> " << sent.out.toStdString();
        if (c.match == Exact)
            EXPECT_EQ(sent.out, c.answer) << c.command.toStdString();
        else
            EXPECT_TRUE(sent.out.startsWith(c.answer) && sent.out.size() > c.answer.size())
                << c.command.toStdString() << " -> " << sent.out.toStdString();
    }

    // What the commands did is on the server, and the flags are down again.
    EXPECT_EQ(Record(contract).GetName(), QStringLiteral("Договор «Шина» №2"));
    EXPECT_EQ(Send({QStringLiteral("FindDocument(Акт по шине)")}).status, 0);
    EXPECT_EQ(VClientContext::ExternalCommand(), 0);
    EXPECT_EQ(VClientContext::Quiet(), 0);
}

} // namespace
