/*
 * Tests the list of documents that the user holds for editing, from the main window's closing and
 * menu command down to single rows. A real server keeps the archive, while the main window comes
 * from FrameTest with prepared answers to its questions. Held makes a document and takes it
 * through the client's own session; the dialog then has to show it, and Taken asks the server what
 * is still held. Where a test builds the dialog itself, StepClock replaces the timer that fills
 * the list.
 */
#include "framefixture.h"
#include "serverfixture.h"

#include "vactivityitems.h"
#include "vadminlistctrl.h"
#include "vcheckeddocsdlg.h"
#include "uitestsupport.h"
#include "vpropertysheet.h"
#include "vuseritems.h"
#include "vclientmessages.h"
#include "vfolderrecords.h"
#include "vurl.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

// Ticks of the list's timer as the test gives them.
class StepClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    // Starting and stopping do nothing and the timer always counts as running: the code under test
    // can ask for what it likes, but ticks still come only from Settle.
    void Start(int, int) override {}
    void Stop(int) override {}
    bool IsRunning(int) const override { return true; }
    int Period(int) const override { return 0; }
    // Events are handled before the ticks, so that the shown dialog is ready, and after them, so
    // that what the ticks caused is carried out. The dialog must have been built with this clock
    // first, since that is what brings the handler.
    void Settle()
    {
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            m_handler(VAdminListCtrl::kTimerId);
        QCoreApplication::processEvents();
    }

private:
    Handler m_handler;
};

// The main window on fakes, the archive on a real server, the checked-out
// documents dialog as the program registers it.
class CheckedDocsE2E : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterClientMessages();
        m_admin = m_server.Login(kTcp, QStringLiteral("admin"));
        ASSERT_TRUE(m_admin->status.Succeeded());
        // Comes before the session is released below, as m_admin no longer has it afterwards. The
        // m_admin object itself stays, because the session still works over its connection.
        m_folder = PersonalFolder(*m_admin);
        globals->Context().SetUserId(m_admin->userId);
        globals->Context().SetServerSession(VAdoptOwned(m_admin->session.release()));
        InstallCheckedDocuments();
    }
    // Undoes the set-up from the top down: the window goes while the session it may use still
    // exists, then the session, and the base class last.
    void TearDown() override
    {
        InstallCheckedDocuments(false);
        frame.reset();
        globals->Context().DeleteServerSession();
        FrameTest::TearDown();
    }
    VServerSession &Session() { return *globals->Context().ServerSession(); }
    // The document is made over a second login that ends with this function, but it is taken
    // through the context's session. Both belong to the same user, so it counts as held by the one
    // whose list is shown.
    int32_t Held(const QString &name)
    {
        auto maker = m_server.Login(kTcp, QStringLiteral("admin"));
        const int32_t doc = NewDocumentWithFile(*maker, m_folder, name, "текст");
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(doc, 0));
        VRequestStatus status;
        EXPECT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();
        return doc;
    }
    // Asks the server and not the dialog, so a row that merely vanished from the list does not
    // pass for a released document.
    QList<VIdPair> Taken()
    {
        QList<VIdPair> taken;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetTakenDocuments(globals->Context().UserId(), taken, status));
        return taken;
    }
    static void SelectFirst(VAdminListCtrl *list) { list->SelectItems(0, 0, 0); }

    ServerFixture m_server{false};
    std::unique_ptr<TestClient> m_admin;
    int32_t m_folder = -1;
};

TEST_F(CheckedDocsE2E, ClosingWithHeldDocumentsShowsTheListAndItsCloseBoxKeepsTheProgramOpen)
{
    Settings().m_ShowCheckedDocsOnExit = 1;
    Held(QStringLiteral("договор"));
    Held(QStringLiteral("акт"));
    CMainFrame &f = StartFrame();

    QStringList rows;
    QString title;
    // Prepared before the closing starts, because CanCloseClient returns only when the list is
    // closed again.
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<VCheckedDocsDlg *>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        // The list fills itself once the dialog is up.
        UiTest::WaitFor([&] { return dialog->List()->GetItemCount() == 2; });
        for (int row = 0; row < dialog->List()->GetItemCount(); ++row)
            rows << dialog->List()->RowItem(row)->m_name;
        dialog->close();
    });
    answers->Answer(VMB::IdYes);
    // 1 means that the closing was stopped. The session is still there, which lets the same window
    // be closed a second time below.
    EXPECT_EQ(f.CanCloseClient(0), 1);
    EXPECT_EQ(answers->Questions().value(0).text,
              QStringLiteral("Вы имеете документы (2 шт.), занятые Вами для редактирования. Показать список?"));
    EXPECT_EQ(title, QStringLiteral("Список занятых документов"));
    // The order of rows is not part of this check. The names were given in lower case and come
    // back with a capital first letter.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Акт"), QStringLiteral("Договор")}));
    EXPECT_EQ(server->logouts, 0);
    EXPECT_FALSE(f.IsLoggedOut());
    EXPECT_TRUE(f.isVisible());

    // "Закрыть" lets the closing go on.
    UiTest::WhenModal([&](QWidget *modal) {
        // Begins with the first button found, then prefers the one with the right caption.
        auto *close = modal->findChild<QPushButton *>();
        for (QPushButton *button : modal->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Закрыть"))
                close = button;
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
    });
    answers->Answer(VMB::IdYes);
    // The answer to the question is Yes both times; what differs is only how the list was closed,
    // by its close box before and by its button now.
    EXPECT_NE(f.CanCloseClient(0), 1);
}

TEST_F(CheckedDocsE2E, TheMenuCommandWithNothingHeldSaysSoAndShowsNoList)
{
    CMainFrame &f = StartFrame();
    // A list shown by mistake is closed at once and fails the test.
    UiTest::WhenModal([](QWidget *modal) {
        if (qobject_cast<VCheckedDocsDlg *>(modal))
            ADD_FAILURE() << "a list was shown";
        modal->close();
    }, 500);
    f.ShowCheckedOutDocuments(0);
    EXPECT_EQ(answers->Count(), 1);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Нет документов, занятых Вами для редактирования."));
}

TEST_F(CheckedDocsE2E, RowsAreReleasedByCheckInAndGoingToAFolderLeavesTheDialog)
{
    const int32_t first = Held(QStringLiteral("смета"));
    const int32_t second = Held(QStringLiteral("план"));
    LockedDocumentsRootInfoItem root;
    root.InsertIntoTree(nullptr, 0, QStringLiteral(""), globals->Context().UserId());
    // Declared before the dialog, which keeps a pointer to it, so that it is destroyed after the
    // dialog.
    StepClock clock;
    VCheckedDocsDlg dialog(&root, nullptr, &clock);
    dialog.show();
    clock.Settle();
    VAdminListCtrl *list = dialog.List();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->RowItem(0)->m_bold, 1);
    // The list tells its progress every hundredth row: the first of two.
    EXPECT_EQ(dialog.Progress()->text(), QStringLiteral("1 из 2"));
    EXPECT_EQ(list->Columns().size(), 18);

    // Releasing one's own document asks the short question and checks it in.
    SelectFirst(list);
    // Read before the release, since the row is gone afterwards. Which document comes first is
    // left open, and the check on the server's list below allows for either.
    const int32_t released = list->RowItem(list->RowAt(0))->GetDocumentRecord()->GetHDoc();
    answers->Answer(VMB::IdOk);
    list->OnCommand(VActivityCmd::Release);
    EXPECT_TRUE(answers->LastText().startsWith(
        QStringLiteral("Вы действительно хотите освободить редактируемый Вами документ: {b}")))
        << answers->LastText().toStdString();
    // The low four bits of the style hold the set of buttons; the mask drops the rest, such as the
    // icon.
    EXPECT_EQ(answers->Questions().last().style & 0xF, VMB::OkCancel);
    EXPECT_EQ(list->GetItemCount(), 1);
    const QList<VIdPair> left = Taken();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].GetFirst(), released == first ? second : first);

    // Going to the document's folder closes the dialog (the main window
    // shows the folder).
    SelectFirst(list);
    list->OnCommand(VAdminCmd::GotoObject);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(CheckedDocsE2E, AHeldRowsPropertiesOpenTheDocumentsPropertySheet)
{
    Held(QStringLiteral("отчёт"));
    LockedDocumentsRootInfoItem root;
    root.InsertIntoTree(nullptr, 0, QStringLiteral(""), globals->Context().UserId());
    StepClock clock;
    VCheckedDocsDlg dialog(&root, nullptr, &clock);
    dialog.show();
    clock.Settle();
    VAdminListCtrl *list = dialog.List();
    ASSERT_EQ(list->GetItemCount(), 1);
    SelectFirst(list);
    // Stays false when no modal window appears, so the check at the end covers that case as well.
    bool sheet = false;
    UiTest::WhenModal([&](QWidget *modal) {
        sheet = qobject_cast<VPropertySheet *>(modal) != nullptr;
        // Whatever window came up is dismissed, the right one or not, so that OnCommand can return
        // and the test can report.
        static_cast<QDialog *>(modal)->reject();
    });
    list->OnCommand(VActivityCmd::DocumentProperties);
    EXPECT_TRUE(sheet);
}

} // namespace
