// Orders against a real document server: the order form makes the order's
// document in the orders folder with its file and tells the dispatcher; the
// order opened from the archive is taken, marked executed (moved, signed,
// the sender told) and printed to a PDF file.

#include "cachefixture.h"
#include "diskfull.h"
#include "docsfixture.h"
#include "openwatch.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"

#include "dlgmessage.h"
#include "localfilemanager.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vcp1251.h"
#include "vdlgorderexecution.h"
#include "vdlgorderform.h"
#include "vdlgorderlists.h"
#include "vdlgsendemail.h"
#include "vdoclinks.h"
#include "vdocmanipulator.h"
#include "vmessage.h"
#include "vmessagetextedit.h"
#include "vorderfile.h"
#include "vordersui.h"
#include "vserversession.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

template <class T>
T *Control(QWidget *dialog, int id)
{
    T *control = FindControlAs<T>(dialog, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

void SetText(QWidget *dialog, int id, const QString &text)
{
    if (auto *edit = Control<QLineEdit>(dialog, id))
        edit->setText(text);
}

// Runs action on the next modal dialog of type T once it is shown.
template <class T>
void WhenShown(std::function<void(T &)> action)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        } else if (++*tries > 2000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no dialog";
        }
    });
    timer->start();
}

class OrdersE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        DocsE2E::SetUp();
        std::unique_ptr<LocalFileManager> cache = m_folders.Open();
        Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
        auto petrova = m_server.Login({"tcp", false, false}, QStringLiteral("petrova"));
        ASSERT_TRUE(petrova->status.Succeeded());
        m_petrova = std::move(petrova);
        VClientSettings &settings = m_globals.Settings();
        settings.m_workFolder = TestEnv::MakeDir(QStringLiteral("work")) + QLatin1Char('/');
        settings.m_OrdersFolderId = m_orders = NewFolder(QStringLiteral("Заказы"));
        settings.m_DoneOrdersFolderId = m_done = NewFolder(QStringLiteral("Выполненные заказы"));
        settings.m_TransportDispatcherId = m_petrova->userId;
        settings.m_CourierDispatcherId = m_petrova->userId;
        VOrdersUi::Install();
    }
    void TearDown() override
    {
        VOrdersUi::Uninstall();
        VDlgOrderExecution::SetPrinterFactory({});
        DocsE2E::TearDown();
    }

    // The messages waiting for petrova.
    QStringList PetrovaMessages()
    {
        QStringList texts;
        for (int i = 0; i < 10; ++i) {
            VMessage message;
            VRequestStatus status;
            if (!m_petrova->session->ReceiveMessage(message, status) || message.GetText().isEmpty())
                break;
            texts.append(message.GetText());
        }
        return texts;
    }

    void Fill(VDlgOrderForm &form, const QString &orgTo, const QString &adrTo, const QString &cargo)
    {
        SetText(&form, VDlgOrderForm::kOrgToId, orgTo);
        SetText(&form, VDlgOrderForm::kAdrToId, adrTo);
        SetText(&form, VDlgOrderForm::kOrgFromId, QStringLiteral("Склад"));
        SetText(&form, VDlgOrderForm::kArdFromId, QStringLiteral("Мира 5"));
        SetText(&form, VDlgOrderForm::kCargoId, cargo);
        SetText(&form, VDlgOrderForm::kDivisionId, QStringLiteral("Канцелярия"));
    }

    CacheFolders m_folders;
    ScriptedAnswerer m_answers;
    std::unique_ptr<TestClient> m_petrova;
    int32_t m_orders = -1;
    int32_t m_done = -1;
};

} // namespace

TEST_F(OrdersE2E, TheFormRefusesWhatCannotBeSentAndKeepsTheFocus)
{
    struct Case
    {
        QString orgTo, adrTo, cargo;
        const char16_t *message;
        int focus;
    };
    const QString org75(75, QChar(u'О'));
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("Ленина 1"), QStringLiteral("Бумага"), u"Не указано название организации.",
         VDlgOrderForm::kOrgToId},
        {QStringLiteral("Ромашка"), QStringLiteral("  "), QStringLiteral("Бумага"), u"Не указан адрес доставки.",
         VDlgOrderForm::kAdrToId},
        {QStringLiteral("Ром/ашка"), QStringLiteral("Ленина 1"), QStringLiteral("Бумага"),
         u"В названии организации (КУДА) содержатся запрещенные символы", VDlgOrderForm::kOrgToId},
        {QStringLiteral("Ромашка"), QStringLiteral("Ленина?"), QStringLiteral("Бумага"),
         u"В адресе (КУДА) содержатся запрещенные символы", VDlgOrderForm::kAdrToId},
        {org75, QString(76, QChar(u'А')), QStringLiteral("Бумага"),
         u"Общая длина адреса и названия организации (КУДА) слишком велика.", VDlgOrderForm::kAdrToId},
        {QStringLiteral("Ромашка"), QStringLiteral("Ленина 1"), QString(), u"Не указан груз.", VDlgOrderForm::kCargoId},
    };
    for (const Case &c : cases) {
        VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
        form.show();
        Fill(form, c.orgTo, c.adrTo, c.cargo);
        const int before = m_answers.Count();
        form.OnSend();
        ASSERT_EQ(m_answers.Count(), before + 1) << QString::fromUtf16(c.message).toStdString();
        EXPECT_TRUE(m_answers.LastText().contains(QString::fromUtf16(c.message))) << m_answers.LastText().toStdString();
        EXPECT_EQ(ControlId(form.focusWidget()), c.focus) << QString::fromUtf16(c.message).toStdString();
        EXPECT_EQ(form.result(), 0);
    }
    // Exactly 150 characters pass the length check; the date question is
    // asked for an order left on the proposed moment, and No stays.
    VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
    form.show();
    Fill(form, org75, QString(75, QChar(u'А')), QStringLiteral("Бумага"));
    m_answers.Answer(VMB::IdNo);
    form.OnSend();
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("Заявка точно на сегодня?")));
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("Доставка {b}автотранспортом{n}.")));
    EXPECT_EQ(ControlId(form.focusWidget()), VDlgOrderForm::kDateId);
    EXPECT_TRUE(Documents(m_orders).isEmpty());
}

TEST_F(OrdersE2E, TheDateBoxNamesTheWeekdayAfterTheYear)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    {
        VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
        form.show();
        auto *date = Control<QDateTimeEdit>(&form, VDlgOrderForm::kDateId);
        date->setDate(QDate(2026, 12, 17));
        EXPECT_EQ(date->text(), QStringLiteral("17 декабря 2026 г. четверг"));
    }
    QLocale::setDefault(before);
}

TEST_F(OrdersE2E, AnOrderGoesToTheOrdersFolderIsExecutedAndPrinted)
{
    // Sending: quotes become apostrophes, the file goes up, the dispatcher's
    // pager hears of it, and the pick lists remember the places.
    VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
    form.show();
    Fill(form, QStringLiteral("\"Ромашка\""), QStringLiteral("Ленина 1"), QStringLiteral("Бумага"));
    SetText(&form, VDlgOrderForm::kCommentsId, QStringLiteral("К проходной"));
    auto *time = Control<QDateTimeEdit>(&form, VDlgOrderForm::kTimeId);
    time->setTime(time->time().addSecs(3600)); // not the proposed moment: no question
    form.OnSend();
    ASSERT_EQ(form.result(), QDialog::Accepted) << m_answers.LastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(form.LastOrderFile()));
    const VDocumentRecordArray sent = Documents(m_orders);
    ASSERT_EQ(sent.size(), 1);
    VDocumentRecord order = sent.first();
    EXPECT_EQ(order.GetName(), QStringLiteral("'Ромашка' (Ленина 1)"));
    EXPECT_EQ(order.GetExtension().toUpper(), QStringLiteral(".KZA"));
    const QString file = VCp1251::ToUnicode(Content(order.GetHDoc()));
    EXPECT_TRUE(file.startsWith(QStringLiteral("[Fields]\r\nCreationDate="))) << file.toStdString();
    for (const char16_t *line : {u"OrgTo=\"'Ромашка'\"\r\n", u"AdrTo=Ленина 1\r\n", u"Cargo=Бумага\r\n", u"ToPager=да\r\n",
                                 u"Notify=да\r\n", u"TransportType=0\r\n"})
        EXPECT_TRUE(file.contains(QString::fromUtf16(line))) << QString::fromUtf16(line).toStdString();
    const QStringList pager = PetrovaMessages();
    ASSERT_EQ(pager.size(), 1);
    EXPECT_TRUE(pager.first().contains(QStringLiteral("адр:Ленина 1 орг:'Ромашка' из: Мира 5 Склад"))) << pager.first().toStdString();
    VOrderPickList addresses(VOrderPickList::Kind::Address, OrderPickListPath());
    addresses.Load();
    // The pick list keeps the organisation as the order sent it.
    EXPECT_EQ(addresses.First(), (QStringList{QStringLiteral("'Ромашка'"), QStringLiteral("Склад")}));

    // Opening the order runs the execution dialog; "take" checks it out.
    int32_t takeEnabled = -1, doneEnabled = -1;
    WhenShown<VDlgOrderExecution>([&](VDlgOrderExecution &dialog) {
        takeEnabled = Control<QPushButton>(&dialog, VDlgOrderExecution::kTakeId)->isEnabled();
        doneEnabled = Control<QPushButton>(&dialog, VDlgOrderExecution::kDoneId)->isEnabled();
        Control<QPushButton>(&dialog, VDlgOrderExecution::kTakeId)->click();
    });
    {
        VDocManipulator operation;
        EXPECT_EQ(operation.OpenDocument(order, VDocManipulator::ModeView, 1, 0), 1);
    }
    EXPECT_EQ(takeEnabled, 1);
    EXPECT_EQ(doneEnabled, 0);
    order = Record(order.GetHDoc());
    EXPECT_EQ(order.GetHolderId(), Context().UserId());

    // "Executed": the comment, the upload, release, move, signature, message.
    WhenShown<VDlgOrderExecution>([&](VDlgOrderExecution &dialog) {
        takeEnabled = Control<QPushButton>(&dialog, VDlgOrderExecution::kTakeId)->isEnabled();
        doneEnabled = Control<QPushButton>(&dialog, VDlgOrderExecution::kDoneId)->isEnabled();
        WhenShown<VDlgTextPrompt>([](VDlgTextPrompt &prompt) {
            FindControlAs<VMessageTextEdit>(&prompt, VDlgTextPrompt::kAnswerId)->setPlainText(QStringLiteral("Доставлено"));
            prompt.accept();
        });
        Control<QPushButton>(&dialog, VDlgOrderExecution::kDoneId)->click();
    });
    {
        VDocManipulator operation;
        EXPECT_EQ(operation.OpenDocument(order, VDocManipulator::ModeView, 1, 0), 1);
    }
    EXPECT_EQ(takeEnabled, 0);
    EXPECT_EQ(doneEnabled, 1);
    EXPECT_TRUE(Documents(m_orders).isEmpty());
    const VDocumentRecordArray done = Documents(m_done);
    ASSERT_EQ(done.size(), 1);
    order = done.first();
    EXPECT_EQ(order.GetHolderId(), 0);
    EXPECT_TRUE(order.GetFlags() & VDocumentRecord::FlagSigned);
    EXPECT_TRUE(VCp1251::ToUnicode(Content(order.GetHDoc())).contains(QStringLiteral("\r\nTemp=")));

    // A signed order shows who executed it and offers no action.
    QString executed;
    WhenShown<VDlgOrderExecution>([&](VDlgOrderExecution &dialog) {
        executed = Control<QLabel>(&dialog, VDlgOrderExecution::kExecutionId)->text();
        takeEnabled = Control<QPushButton>(&dialog, VDlgOrderExecution::kTakeId)->isEnabled();
        doneEnabled = Control<QPushButton>(&dialog, VDlgOrderExecution::kDoneId)->isEnabled();
        dialog.reject();
    });
    {
        VDocManipulator operation;
        operation.OpenDocument(order, VDocManipulator::ModeView, 1, 0);
    }
    EXPECT_TRUE(executed.startsWith(QStringLiteral("Заявку выполнил: "))) << executed.toStdString();
    EXPECT_EQ(takeEnabled, 0);
    EXPECT_EQ(doneEnabled, 0);

    // Printing the document prints the order without showing the dialog.
    const QString pdf = TestEnv::MakeDir(QStringLiteral("print")) + QStringLiteral("/order.pdf");
    VDlgOrderExecution::SetPrinterFactory([pdf] {
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return printer;
    });
    {
        VDocManipulator operation;
        EXPECT_EQ(operation.Print(order), 1);
    }
    const QByteArray printed = TestEnv::ReadFile(pdf);
    EXPECT_TRUE(printed.startsWith("%PDF")) << printed.left(20).toStdString();
    const QString local = [&] {
        QString path;
        VDocManipulator operation;
        operation.GetLatestVersion(order, &path, VDocManipulator::ModeView, 1, nullptr, nullptr, 0);
        return path;
    }();
    VDlgOrderExecution dialog(nullptr, local, order, true);
    const QString text = dialog.PrintText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n\r\nЗаявка от: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("   (Автотранспорт)\r\n\r\nДата: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Орг. (куда): 'Ромашка'\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Пожелан./коммент: К проходной\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Заявка отправлена на пейджер")));
}

// The order's working folder (below a shared folder the user allowed) is
// swapped by a co-worker, while the execution dialog is open, for a link to
// one of the user's folders holding a file of the order's name:
// "Выполнено" neither reads nor rewrites that file, nothing of it reaches
// the server, the order stays where it was, and the user is told why.
TEST_F(OrdersE2E, ExecutionThroughAWorkingFolderSwappedForALinkTouchesNothingBehindIt)
{
    const QString shared = TestEnv::MakeDir(QStringLiteral("shared-orders"));
    const QString working = shared + QStringLiteral("/заказы");
    ASSERT_TRUE(QDir().mkpath(working));
    m_globals.Settings().m_AllowedFolders = {shared};
    VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
    form.show();
    Fill(form, QStringLiteral("Ромашка"), QStringLiteral("Ленина 1"), QStringLiteral("Бумага"));
    auto *time = Control<QDateTimeEdit>(&form, VDlgOrderForm::kTimeId);
    time->setTime(time->time().addSecs(3600));
    form.OnSend();
    ASSERT_EQ(form.result(), QDialog::Accepted) << m_answers.LastText().toStdString();
    ASSERT_EQ(Documents(m_orders).size(), 1);
    VDocumentRecord order = Documents(m_orders).first();
    VRequestStatus status;
    ASSERT_TRUE(Session().SetDocumentProperty(order.GetHDoc(), order.GetVersion(), QStringLiteral("WorkingDir"), working,
                                              status))
        << status.GetText().toStdString();
    const QString fileName = order.GetName() + order.GetExtension();
    const QString victim = TestEnv::MakeDir(QStringLiteral("victim-orders/ssh"));
    const QString victimFile = victim + QLatin1Char('/') + fileName;
    const QByteArray own = "[Fields]\r\nOrgTo=свой\r\n";
    ASSERT_TRUE(TestEnv::WriteFile(victimFile, own));
    CacheFolders::Stamp(victimFile, 1500000000);

    WhenShown<VDlgOrderExecution>([](VDlgOrderExecution &dialog) {
        Control<QPushButton>(&dialog, VDlgOrderExecution::kTakeId)->click();
    });
    {
        VDocManipulator operation;
        order = Record(order.GetHDoc());
        ASSERT_EQ(operation.OpenDocument(order, VDocManipulator::ModeView, 1, 0), 1);
    }
    order = Record(order.GetHDoc());
    ASSERT_EQ(order.GetHolderId(), Context().UserId());
    ASSERT_TRUE(QFileInfo::exists(working + QLatin1Char('/') + fileName)) << "fetched into the working folder";
    const QByteArray before = Content(order.GetHDoc());

    const int asked = m_answers.Count();
    WhenShown<VDlgOrderExecution>([&](VDlgOrderExecution &dialog) {
        // The co-worker's one swap, with the dialog open.
        ASSERT_TRUE(QDir().rename(working, working + QStringLiteral("-aside")));
        ASSERT_TRUE(QFile::link(victim, working));
        WhenShown<VDlgTextPrompt>([](VDlgTextPrompt &prompt) { prompt.accept(); });
        Control<QPushButton>(&dialog, VDlgOrderExecution::kDoneId)->click();
        dialog.reject();
    });
    {
        VDocManipulator operation;
        operation.OpenDocument(order, VDocManipulator::ModeView, 1, 0);
    }
    EXPECT_EQ(TestEnv::ReadFile(victimFile), own);
    EXPECT_EQ(QFileInfo(victimFile).lastModified().toSecsSinceEpoch(), 1500000000);
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{fileName});
    EXPECT_EQ(Content(order.GetHDoc()), before);
    EXPECT_EQ(Record(order.GetHDoc()).GetVersion(), order.GetVersion());
    EXPECT_EQ(Documents(m_orders).size(), 1) << "the order stays where it was";
    bool told = false;
    for (qsizetype i = asked; i < m_answers.Questions().size(); ++i)
        told = told || m_answers.Questions()[i].text.contains(QStringLiteral("ведет за пределы разрешенных папок"));
    EXPECT_TRUE(told) << m_answers.LastText().toStdString();
    QFile::remove(working);
}

// The order's working folder is swapped by a co-worker after the order was
// fetched and before it is shown, for a link to one of the user's folders
// holding a file of the order's name: the dialog reads nothing there (the
// user's file is not even opened), shows nothing of it, and the user is
// told why the order is not shown.
TEST_F(OrdersE2E, AnOrderShownThroughAWorkingFolderSwappedForALinkReadsNothingBehindIt)
{
    const QString shared = TestEnv::MakeDir(QStringLiteral("shared-shown"));
    const QString working = shared + QStringLiteral("/заказы");
    ASSERT_TRUE(QDir().mkpath(working));
    m_globals.Settings().m_AllowedFolders = {shared};
    VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
    form.show();
    Fill(form, QStringLiteral("Ромашка"), QStringLiteral("Ленина 1"), QStringLiteral("Бумага"));
    auto *time = Control<QDateTimeEdit>(&form, VDlgOrderForm::kTimeId);
    time->setTime(time->time().addSecs(3600));
    form.OnSend();
    ASSERT_EQ(form.result(), QDialog::Accepted) << m_answers.LastText().toStdString();
    ASSERT_EQ(Documents(m_orders).size(), 1);
    VDocumentRecord order = Documents(m_orders).first();
    VRequestStatus status;
    ASSERT_TRUE(Session().SetDocumentProperty(order.GetHDoc(), order.GetVersion(), QStringLiteral("WorkingDir"), working,
                                              status))
        << status.GetText().toStdString();
    const QString fileName = order.GetName() + order.GetExtension();
    const QString victim = TestEnv::MakeDir(QStringLiteral("victim-shown/ssh"));
    const QString victimFile = victim + QLatin1Char('/') + fileName;
    const QByteArray own = VCp1251::FromUnicode(QStringLiteral("[Fields]\r\nOrgTo=свой\r\n"));
    ASSERT_TRUE(TestEnv::WriteFile(victimFile, own));
    CacheFolders::Stamp(victimFile, 1500000000);

    // Fetched into the working folder and shown once, as it is.
    WhenShown<VDlgOrderExecution>([](VDlgOrderExecution &dialog) { dialog.reject(); });
    {
        VDocManipulator operation;
        order = Record(order.GetHDoc());
        ASSERT_EQ(operation.OpenDocument(order, VDocManipulator::ModeView, 1, 0), 1);
    }
    ASSERT_TRUE(QFileInfo::exists(working + QLatin1Char('/') + fileName)) << "fetched into the working folder";

    // Shown again: the co-worker's one swap comes after the fetch, as the
    // dialog is made. A dialog that shows anyway is looked at and closed.
    VDocOperationWindows::SetOrderFormOpener([&](const QString &path, VDocumentRecord &record, int mode) {
        EXPECT_TRUE(QDir().rename(working, working + QStringLiteral("-aside")));
        EXPECT_TRUE(QFile::link(victim, working));
        VDlgOrderExecution dialog(nullptr, path, record, mode == 1);
        return dialog.exec();
    });
    QStringList shown;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<VDlgOrderExecution *>(QApplication::activeModalWidget())) {
            shown << Control<QLineEdit>(dialog, VDlgOrderExecution::kOrgToId)->text();
            dialog->reject();
        }
    });
    closer.start();
    const int asked = m_answers.Count();
    QStringList touched;
    {
        const OpenWatch watch(victim);
        VDocManipulator operation;
        operation.OpenDocument(order, VDocManipulator::ModeView, 1, 0);
        touched = watch.Touched();
    }
    closer.stop();
    VOrdersUi::Install();
    EXPECT_TRUE(touched.isEmpty()) << touched.join(u' ').toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u' ').toStdString();
    EXPECT_EQ(TestEnv::ReadFile(victimFile), own);
    EXPECT_EQ(QFileInfo(victimFile).lastModified().toSecsSinceEpoch(), 1500000000);
    int told = 0;
    for (qsizetype i = asked; i < m_answers.Questions().size(); ++i)
        told += m_answers.Questions()[i].text.contains(
            QStringLiteral("Каталог {b}%1{n} ведет за пределы разрешенных папок. Заявка не открыта.").arg(working));
    EXPECT_EQ(told, 1) << m_answers.LastText().toStdString();
    QFile::remove(working);
}

// Quote marks and apostrophes at the ends of a value, or inside it, come
// back as typed: in the order's document, in the order read from the
// archive, and in the sender's details of the next form.
TEST_F(OrdersE2E, EveryValueOfTheOrderAndTheSenderComesBackAsTyped)
{
    const QString orgTo = QStringLiteral("\"Ромашка\" и \"Лютик\"");
    const QString sent = QStringLiteral("'Ромашка' и 'Лютик'"); // a document's name holds no double quote
    {
        VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
        form.show();
        Fill(form, orgTo, QStringLiteral("'Ленина 1'"), QStringLiteral("\"Бумага\""));
        SetText(&form, VDlgOrderForm::kOrgFromId, QStringLiteral("'Склад'"));
        SetText(&form, VDlgOrderForm::kCommentsId, QStringLiteral("\"к проходной\""));
        SetText(&form, VDlgOrderForm::kWeightId, QStringLiteral(" 5 кг "));
        SetText(&form, VDlgOrderForm::kDivisionId, QStringLiteral("\"Канцелярия\""));
        SetText(&form, VDlgOrderForm::kRoomId, QStringLiteral("'12'"));
        SetText(&form, VDlgOrderForm::kPhoneId, QStringLiteral("\"22-33\""));
        auto *time = Control<QDateTimeEdit>(&form, VDlgOrderForm::kTimeId);
        time->setTime(time->time().addSecs(3600));
        QTest::mouseClick(Control<QPushButton>(&form, VDlgOrderForm::kSendId), Qt::LeftButton);
        ASSERT_EQ(form.result(), QDialog::Accepted) << m_answers.LastText().toStdString();
    }
    const VDocumentRecordArray orders = Documents(m_orders);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.first().GetName(), sent + QStringLiteral(" ('Ленина 1')"));
    const QString file = TestEnv::MakeDir(QStringLiteral("read")) + QStringLiteral("/order.KZA");
    ASSERT_TRUE(VFileWriter::WriteFile(file, Content(orders.first().GetHDoc())).Ok());
    VOrderInfo read;
    ASSERT_TRUE(ReadOrderFile(read, file, OrderPickListPath()));
    EXPECT_EQ(read.OrgTo, sent);
    EXPECT_EQ(read.AdrTo, QStringLiteral("'Ленина 1'"));
    EXPECT_EQ(read.OrgFrom, QStringLiteral("'Склад'"));
    EXPECT_EQ(read.Cargo, QStringLiteral("\"Бумага\""));
    EXPECT_EQ(read.Comments, QStringLiteral("\"к проходной\""));
    EXPECT_EQ(read.Weight, QStringLiteral(" 5 кг "));
    EXPECT_EQ(read.Division, QStringLiteral("\"Канцелярия\""));
    EXPECT_EQ(read.Room, QStringLiteral("'12'"));
    EXPECT_EQ(read.Phone, QStringLiteral("\"22-33\""));

    // The order as the archive shows it to the dispatcher, from its copy
    // fetched as an opening fetches it.
    VDocumentRecord fetched = orders.first();
    QString local;
    {
        VDocManipulator operation;
        operation.GetLatestVersion(fetched, &local, VDocManipulator::ModeView, 1, nullptr, nullptr, 0);
    }
    VDlgOrderExecution dialog(nullptr, local, fetched, true);
    EXPECT_TRUE(dialog.PrintText().contains(QStringLiteral("Орг. (куда): ") + sent + QStringLiteral("\r\n")))
        << dialog.PrintText().toStdString();

    // The next form offers the sender's details as they were sent.
    VDlgOrderForm next(nullptr, QString(), kOrderVehicle);
    next.show();
    EXPECT_EQ(Control<QLineEdit>(&next, VDlgOrderForm::kDivisionId)->text(), QStringLiteral("\"Канцелярия\""));
    EXPECT_EQ(Control<QLineEdit>(&next, VDlgOrderForm::kRoomId)->text(), QStringLiteral("'12'"));
    EXPECT_EQ(Control<QLineEdit>(&next, VDlgOrderForm::kPhoneId)->text(), QStringLiteral("\"22-33\""));
    next.reject();
}

// With the temporary folder full the order's file cannot be written: the
// form says so in its own words with the system's reason and stays open,
// nothing is made on the server, no notice goes out, and the pick-list file
// stays as it was.
TEST_F(OrdersE2E, AFullTemporaryFolderSendsNothing)
{
    VOrderPickList cargo(VOrderPickList::Kind::Cargo, OrderPickListPath());
    ASSERT_TRUE(cargo.AddIfNew(QStringLiteral("мебель")));
    const QByteArray picks = TestEnv::ReadFile(OrderPickListPath());
    VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
    form.show();
    Fill(form, QStringLiteral("Ромашка"), QStringLiteral("Ленина 1"), QStringLiteral("Бумага"));
    auto *time = Control<QDateTimeEdit>(&form, VDlgOrderForm::kTimeId);
    time->setTime(time->time().addSecs(3600));
    {
        DiskFull full;
        QTest::mouseClick(Control<QPushButton>(&form, VDlgOrderForm::kSendId), Qt::LeftButton);
    }
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Ошибка записи файла заявки.\r\n")))
        << m_answers.LastText().toStdString();
    EXPECT_GT(m_answers.LastText().size(), QStringLiteral("Ошибка записи файла заявки.\r\n").size());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Documents(m_orders).isEmpty());
    EXPECT_TRUE(PetrovaMessages().isEmpty());
    EXPECT_EQ(TestEnv::ReadFile(OrderPickListPath()), picks);
    form.reject();
}

// With the work folder full the order still goes (its file is elsewhere),
// but ZOZE.INI cannot be rewritten: it stays whole, pick lists and sender
// details, and the user is told once.
TEST_F(OrdersE2E, AFullWorkFolderKeepsThePickListsWholeAndSaysSo)
{
    // A pick-list file larger than anything else the send writes, so that
    // only its rewrite meets the limit.
    QByteArray text = "[SenderInfo_1]\r\ndiv=\"Канцелярия\"\r\n[CARGO]\r\n";
    for (int i = 0; text.size() < 6 * 1024 * 1024; ++i)
        text += "cargo" + QByteArray::number(i) + "=cargo number " + QByteArray::number(i) + "\r\n";
    ASSERT_TRUE(VFileWriter::WriteFile(OrderPickListPath(), text).Ok());
    VDlgOrderForm form(nullptr, QString(), kOrderVehicle);
    form.show();
    Fill(form, QStringLiteral("Ромашка"), QStringLiteral("Ленина 1"), QStringLiteral("Бумага"));
    auto *time = Control<QDateTimeEdit>(&form, VDlgOrderForm::kTimeId);
    time->setTime(time->time().addSecs(3600));
    {
        DiskFull full(uint64_t(text.size()));
        QTest::mouseClick(Control<QPushButton>(&form, VDlgOrderForm::kSendId), Qt::LeftButton);
    }
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Documents(m_orders).size(), 1);
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Не удалось записать файл {b}%1{n}. Сведения об отправителе не сохранены.\r\n")
                                                    .arg(QDir::toNativeSeparators(OrderPickListPath()))))
        << m_answers.LastText().toStdString();
    EXPECT_TRUE(TestEnv::ReadFile(OrderPickListPath()) == text);
}

TEST(OrderExecutionTime, CountsDaysHoursAndMinutesAcrossMidnight)
{
    const int64_t checkOut = QDateTime(QDate(2026, 12, 14), QTime(23, 50)).toSecsSinceEpoch();
    EXPECT_EQ(VDlgOrderExecution::ExecutionTime(checkOut, checkOut + 20 * 60), QStringLiteral(" 20 мин."));
    EXPECT_EQ(VDlgOrderExecution::ExecutionTime(checkOut, checkOut + (26 * 60 + 5) * 60),
              QStringLiteral(" 1 дн. 2 час. 5 мин."));
    EXPECT_EQ(VDlgOrderExecution::ExecutionTime(checkOut, checkOut + 3 * 3600), QStringLiteral(" 3 час."));
}

// The pick list of organisations: every row shown, the first one chosen,
// Delete takes the row away and the entry of its organisation from the list,
// the sort box reloads the file, OK takes the texts of the chosen row.
TEST(OrderPickDialog, ShowsDeletesSortsAndTakesTheChosenRow)
{
    UiTest::App();
    const QString path = TestEnv::MakeDir(QStringLiteral("picks")) + QStringLiteral("/ZOZE.INI");
    VOrderPickList stored(VOrderPickList::Kind::Address, path);
    const std::pair<const char16_t *, const char16_t *> entries[] = {{u"Б", u"2"}, {u"А", u"1"}, {u"А", u"3"}};
    for (const auto &[organisation, address] : entries)
        stored.AddIfNew(QString::fromUtf16(organisation), QString::fromUtf16(address));

    VDlgOrderAddressList dialog(nullptr, path);
    const auto rows = [&dialog] {
        QStringList shown;
        auto *view = FindControlAs<QAbstractItemView>(&dialog, VDlgOrderPickList::kAddressListId);
        for (int row = 0; view && row < view->model()->rowCount(); ++row)
            shown.append(view->model()->index(row, 0).data().toString() + QLatin1Char('/') +
                         view->model()->index(row, 1).data().toString());
        return shown;
    };
    WhenShown<VDlgOrderPickList>([&](VDlgOrderPickList &shown) {
        auto *view = Control<QAbstractItemView>(&shown, VDlgOrderPickList::kAddressListId);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("Б/2"), QStringLiteral("А/1"), QStringLiteral("А/3")}));
        EXPECT_EQ(view->currentIndex().row(), 0);
        EXPECT_TRUE(view->selectionModel()->isRowSelected(0, QModelIndex()));

        // The last row goes; the first stored "А" (with address 1) is the
        // entry taken out, and the row before becomes the chosen one.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End);
        QTest::keyClick(view, Qt::Key_Delete);
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("Б/2"), QStringLiteral("А/1")}));
        EXPECT_EQ(view->currentIndex().row(), 1);
        EXPECT_EQ(shown.List().Second(), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));

        // Sorting reloads the file: the deleted row is back, in order.
        Control<QCheckBox>(&shown, VDlgOrderPickList::kSortId)->click();
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("А/1"), QStringLiteral("А/3"), QStringLiteral("Б/2")}));
        const QPoint second = view->visualRect(view->model()->index(1, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second);
        if (shown.isVisible()) {
            ADD_FAILURE() << "a double click on a row does not take it";
            shown.reject();
        }
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenOrganisation(), QStringLiteral("А"));
    EXPECT_EQ(dialog.ChosenAddress(), QStringLiteral("3"));
    EXPECT_TRUE(VCp1251::ToUnicode(TestEnv::ReadFile(path)).contains(QStringLiteral("[Main]\r\nSorted=1")));
}

// OK on a list whose file grew past what the client reads while the list
// was open: the chosen row is taken, and the user is told once that the
// list's changes were not saved; the file is left as it was.
TEST(OrderPickDialog, AListThatCannotBeSavedIsToldAndTheChosenRowStillTaken)
{
    UiTest::App();
    const QString path = TestEnv::MakeDir(QStringLiteral("picks")) + QStringLiteral("/ZOZE.INI");
    VOrderPickList stored(VOrderPickList::Kind::Cargo, path);
    ASSERT_TRUE(stored.AddIfNew(QStringLiteral("мебель")));
    ASSERT_TRUE(stored.AddIfNew(QStringLiteral("книги")));
    QByteArray grown;
    ScriptedAnswerer answers;
    VDlgOrderCargoList dialog(nullptr, path);
    WhenShown<VDlgOrderPickList>([&](VDlgOrderPickList &shown) {
        auto *view = Control<QAbstractItemView>(&shown, VDlgOrderPickList::kCargoListId);
        ASSERT_NE(view, nullptr);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("; " + QByteArray(kMaxPickListBytes, 'x') + "\r\n");
        file.close();
        grown = TestEnv::ReadFile(path);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        shown.accept();
        if (shown.isVisible()) {
            ADD_FAILURE() << "OK does not take the row";
            shown.reject();
        }
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The sorted list shows "книги" first; it went, and "мебель" took its place.
    EXPECT_EQ(dialog.ChosenCargo(), QStringLiteral("мебель"));
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.LastText(),
              QStringLiteral("Файл {b}%1{n} больше 16 МБ и не может быть перезаписан. Изменения списка не сохранены.")
                  .arg(path));
    EXPECT_EQ(TestEnv::ReadFile(path), grown);
}

TEST(MailOptions, TheBoxesStartFromTheWordAndRebuildIt)
{
    UiTest::App();
    VDlgSendEMail dialog(nullptr, VDlgSendEMail::FolderLink | VDlgSendEMail::ShiftHeld | 0x100);
    struct Box
    {
        int id;
        bool checked;
    };
    for (const Box box : {Box{VDlgSendEMail::kDocumentLinksId, false}, Box{VDlgSendEMail::kFolderLinkId, true},
                          Box{VDlgSendEMail::kFullInfoId, false}, Box{VDlgSendEMail::kNoAttachmentId, false}})
        EXPECT_EQ(Control<QCheckBox>(&dialog, box.id)->isChecked(), box.checked) << box.id;
    // Only the last box and Shift: 0x18; nothing and no Shift: 0.
    Control<QCheckBox>(&dialog, VDlgSendEMail::kFolderLinkId)->setChecked(false);
    Control<QCheckBox>(&dialog, VDlgSendEMail::kNoAttachmentId)->setChecked(true);
    EXPECT_EQ(dialog.FlagsFromBoxes(Qt::ShiftModifier), 0x18);
    Control<QCheckBox>(&dialog, VDlgSendEMail::kNoAttachmentId)->setChecked(false);
    EXPECT_EQ(dialog.FlagsFromBoxes(Qt::NoModifier), 0);
    dialog.accept();
    EXPECT_EQ(dialog.Flags() & ~VDlgSendEMail::ShiftHeld, 0);
}

// Each box of "Параметры e-mail..." shapes the letter that sending a
// document composes, and the options word stays as the dialog saved it.
TEST_F(OrdersE2E, EachMailOptionShapesTheComposedLetter)
{
    const int32_t folder = NewFolder(QStringLiteral("Письма отдела"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Акт"), "content");
    ASSERT_GT(hDoc, 0);
    VMailMessage sent;
    int letters = 0;
    SetMailSender([&](const VMailMessage &mail) {
        sent = mail;
        ++letters;
        return 0;
    });
    // A link file by the beginning of its name (the title as a file name).
    const auto linkFile = [](const VMailMessage &mail, const QString &name) {
        for (const VMailAttachment &attachment : mail.attachments) {
            if (attachment.name.startsWith(name) && attachment.name.endsWith(QStringLiteral(".ads"))) {
                QFile file(attachment.path);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
            }
        }
        return QByteArray();
    };
    const QString fileName = QStringLiteral("Акт.txt");
    const QString documentLink = QStringLiteral("Ссылка на Акт");
    const QString folderLink = QStringLiteral("Ссылка в папку Письма отдела");
    const struct
    {
        int box; // 0: no box ticked
        int32_t word;
        bool file;
        QByteArray documentLink;
        QByteArray folderLink;
        bool full;
    } cases[] = {
        {0, 0, true, {}, {}, false},
        {VDlgSendEMail::kDocumentLinksId, 0x1, true, "[OpenInterface]\r\nOpenDocument (" + QByteArray::number(hDoc) + ")\r\n",
         {}, false},
        {VDlgSendEMail::kFolderLinkId, 0x2, true, {},
         "[OpenInterface]\r\nOpenFolder (" + QByteArray::number(folder) + ")\r\n", false},
        {VDlgSendEMail::kFullInfoId, 0x4, true, {}, {}, true},
        {VDlgSendEMail::kNoAttachmentId, 0x10, false, {}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        WhenShown<VDlgSendEMail>([&c](VDlgSendEMail &dialog) {
            for (const int id : {VDlgSendEMail::kDocumentLinksId, VDlgSendEMail::kFolderLinkId,
                                 VDlgSendEMail::kFullInfoId, VDlgSendEMail::kNoAttachmentId})
                Control<QCheckBox>(&dialog, id)->setChecked(id == c.box);
            QTest::mouseClick(Control<QPushButton>(&dialog, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(VDlgSendEMail::EditSettings(nullptr));
        EXPECT_EQ(m_globals.Settings().m_SendEMailFlags, c.word);

        QList<VDocumentRecord> records{Record(hDoc)};
        VDocManipulator operation;
        const int before = letters;
        ASSERT_EQ(operation.SendByMail(records, QString()), 1);
        ASSERT_EQ(letters, before + 1);
        const QStringList lines = sent.note.section(QStringLiteral("\r\n\r\n"), 0, 0).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.first(), QStringLiteral("Документ: ") + fileName);
        EXPECT_EQ(lines.size() > 1, c.full) << sent.note.toStdString();
        bool hasFile = false;
        for (const VMailAttachment &attachment : sent.attachments)
            hasFile = hasFile || !attachment.name.endsWith(QStringLiteral(".ads"));
        EXPECT_EQ(hasFile, c.file);
        EXPECT_EQ(linkFile(sent, documentLink), c.documentLink);
        EXPECT_EQ(linkFile(sent, folderLink), c.folderLink);
        EXPECT_EQ(sent.attachments.size(), int(c.file) + int(!c.documentLink.isEmpty()) + int(!c.folderLink.isEmpty()));
    }
    SetMailSender({});
}
