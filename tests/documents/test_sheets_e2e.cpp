/*
 * Drives the property sheets and the signature, resolution and template dialogs through their real
 * widgets against a test server, then reads records back to see what was stored. The windows
 * mostly run modally, so a test first gives UiTest::WhenModal a callback that works on the window,
 * and only then makes the call that blocks until the window closes. The fixture holds what the
 * tests share: the session in the context, the log of request numbers and the remembered document
 * page. ScriptedAnswerer replies to message boxes wherever a test does not want the real ones.
 */
#include "cachefixture.h"
#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vcontrolid.h"
#include "vdlgmessagebox.h"
#include "vdocproppages.h"
#include "vdocumentrights.h"
#include "vdlgaddresolution.h"
#include "vdlgsign.h"
#include "vfolderproppages.h"
#include "vpropertysheet.h"
#include "vhelpdialog.h"
#include "vsheethelpers.h"
#include "vsheethelptexts.h"
#include "vstringtable.h"
#include "vsheetlaunchers.h"
#include "vtemplatepages.h"
#include "vgrantedright.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWhatsThis>

#include <vector>

namespace {

constexpr int kWait = 20000;

// A fatal assertion needs a function returning void, so this one records a plain failure and still
// returns null; a caller that must stop there asserts on the result itself.
VPropertySheet *SheetOf(QWidget *modal)
{
    auto *sheet = qobject_cast<VPropertySheet *>(modal);
    EXPECT_NE(sheet, nullptr) << "the modal window is not a property sheet";
    return sheet;
}

// The click is handled before this returns, including any boxes answered by a script, so a caller
// can look at the sheet's state on the next line.
void Press(VPropertySheet *sheet, int id)
{
    QTest::mouseClick(sheet->Button(id), Qt::LeftButton);
}

// Types into a line edit as a user does (the edit then counts as modified).
void Type(QWidget *page, int id, const QString &text)
{
    auto *edit = FindControlAs<QLineEdit>(page, id);
    ASSERT_NE(edit, nullptr) << "control " << id;
    edit->setFocus();
    // With everything selected, the typed text replaces the old value instead of being added to
    // it.
    edit->selectAll();
    UiTest::TypeText(edit, text);
}

// Fixture for tests that open sheets on a live session. It resets the state that outlives a single
// sheet, can log the requests sent, and can change the working user in the middle of a test.
class SheetsE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        DocsE2E::SetUp();
        // The remembered page is carried from one sheet to the next, so without this reset the
        // start page would depend on which test ran before.
        SetRememberedDocumentPage(0);
        InstallUserGroupDirectory();
        ClearUserGroupCaches();
        // When a request begins, value is its number. The callback stays installed for the whole
        // test, and m_recording decides whether the number is kept.
        Session().SetProgressCallback([this](int32_t phase, int32_t value) {
            if (phase == VServerSession::PhaseRequestBegins && m_recording)
                m_requests.append(value);
        });
    }
    void TearDown() override
    {
        // The directory is detached and the caches are emptied before the base fixture takes down
        // its own part, so that users looked up here do not reach the next test.
        SetSubjectDirectory(nullptr);
        ClearUserGroupCaches();
        DocsE2E::TearDown();
    }
    // The client from now on works as that user.
    void WorkAs(const QString &user)
    {
        // What the caches hold was read for the previous user and must not answer for the new one.
        ClearUserGroupCaches();
        // Every connection stays open until the test ends: a session going
        // out of the context still uses its transport.
        m_others.push_back(m_server.Login({"tcp", false, false}, user));
        // The reference stays valid when m_others grows, because the vector moves the unique_ptr
        // and not the client it points to.
        TestClient &other = *m_others.back();
        ASSERT_TRUE(other.status.Succeeded());
        Context().SetUserId(other.userId);
        Context().SetUserHandle(other.userHandle);
        // Ownership of the session passes to the context, and the client's own pointer is null
        // from here on. The client object remains in m_others for its transport.
        Context().SetServerSession(VAdoptOwned(other.session.release()));
        // The callback from SetUp was given to the previous session. The new one needs its own,
        // set after the exchange, or requests made as this user would not be logged.
        Session().SetProgressCallback([this](int32_t phase, int32_t value) {
            if (phase == VServerSession::PhaseRequestBegins && m_recording)
                m_requests.append(value);
        });
    }
    // Meant to be called inside the modal callback just before the closing button is pressed, so
    // the requests that filled the sheet are dropped and only those caused by the button count.
    void StartRecording()
    {
        m_requests.clear();
        m_recording = true;
    }
    // Returns the first subfolder with exactly this name, or -1 when there is none.
    int32_t FolderNamed(int32_t parent, const QString &name)
    {
        for (const VFolderRecord &folder : SubFolders(parent))
            if (folder.GetName() == name)
                return folder.GetHFolder();
        return -1;
    }
    // Asks the server again at each call, so a test sees the stored state and not a record the
    // sheet may have changed. On failure the test is marked failed and an empty record comes back.
    VFolderRecord Folder(int32_t handle)
    {
        VFolderRecord folder;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetFolder(handle, folder, status)) << status.GetText().toStdString();
        return folder;
    }
    QString Property(int32_t hDoc, const QString &name)
    {
        QString value;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetDocumentProperty(hDoc, 0, name, value, status)) << status.GetText().toStdString();
        return value;
    }

    // Clients made by WorkAs. They are destroyed with the fixture object, which happens after
    // TearDown has run.
    std::vector<std::unique_ptr<TestClient>> m_others;
    // Request numbers in the order they were sent, so a test can check the count as well as the
    // absence of others.
    QList<int32_t> m_requests;
    bool m_recording = false;
};

// Edits one field on each of two pages and presses OK once: both edits must be stored, and no
// message box may appear. A second sheet on another document then shows that the page index is
// kept.
TEST_F(SheetsE2E, NameAndVersionCommentOnTwoPagesReachTheServerAndThePageIsRemembered)
{
    const int32_t folder = NewFolder(QStringLiteral("Свойства"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Отчёт"), "текст");
    VDocumentRecord record = Record(hDoc);
    ScriptedAnswerer answerer;
    // Registered before the sheet is shown, because ShowDocPropertiesSheet does not return until
    // the sheet is closed.
    UiTest::WhenModal(
        [this](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Свойства \"Отчёт\""));
            EXPECT_EQ(sheet->Button(VPropertySheet::IdOk)->text(), QStringLiteral("ОК"));
            EXPECT_FALSE(sheet->Button(VPropertySheet::IdApply)->isVisible());
            EXPECT_EQ(sheet->GetActiveIndex(), 0);
            sheet->grab().save(UiTest::ScreenshotPath(QStringLiteral("document_sheet_main.png")));
            Type(sheet->GetPage(0), DocPropMain::kNameId, QStringLiteral("Отчёт за год"));
            // A page gets its controls when it is first shown, so the comment edit can be found
            // only after this switch.
            ASSERT_TRUE(sheet->SetActivePage(2));
            auto *comment = FindControlAs<QPlainTextEdit>(sheet->GetPage(2), DocPropVersion::kCommentId);
            ASSERT_NE(comment, nullptr);
            comment->setFocus();
            UiTest::TypeText(comment, QStringLiteral("правка"));
            StartRecording();
            Press(sheet, VPropertySheet::IdOk);
        },
        kWait);
    ASSERT_EQ(ShowDocPropertiesSheet(nullptr, record), int(QDialog::Accepted));
    // Logging ends here so that the reads used for checking below do not add their own requests.
    m_recording = false;
    EXPECT_EQ(m_requests.count(206), 1);
    // Both comments travel as request 232, as the next test shows for the short one. A count of 2
    // here would mean that the untouched short comment was sent too.
    EXPECT_EQ(m_requests.count(232), 1); // the version comment; the short comment was not touched
    EXPECT_EQ(m_requests.count(238), 0);
    EXPECT_EQ(Record(hDoc).GetName(), QStringLiteral("Отчёт за год"));
    EXPECT_EQ(Property(hDoc, QStringLiteral("VersionComment")), QStringLiteral("правка"));
    EXPECT_EQ(answerer.Count(), 0);

    // The next sheet, for any document, opens where this one was closed.
    EXPECT_EQ(RememberedDocumentPage(), 2);
    // Starts at -1, which is no page index, so a callback that did not run cannot pass for a right
    // answer.
    int opened = -1;
    UiTest::WhenModal(
        [&opened](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            opened = sheet->GetActiveIndex();
            Press(sheet, VPropertySheet::IdCancel);
        },
        kWait);
    VDocumentRecord other = Record(NewDocument(folder, QStringLiteral("Другой"), "x"));
    EXPECT_EQ(ShowDocPropertiesSheet(nullptr, other), int(QDialog::Rejected));
    EXPECT_EQ(opened, 2);
}

// The first half compares the whole request list, so one extra request of any kind fails it. The
// second half makes edits on two pages and cancels, and the list must stay empty.
TEST_F(SheetsE2E, OnlyTheCommentSendsOneRequestAndCancelSendsNothing)
{
    const int32_t folder = NewFolder(QStringLiteral("Комментарии"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Записка"), "текст");
    VDocumentRecord record = Record(hDoc);
    UiTest::WhenModal(
        [this](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            Type(sheet->GetPage(0), DocPropMain::kCommentId, QStringLiteral("срочно"));
            StartRecording();
            Press(sheet, VPropertySheet::IdOk);
        },
        kWait);
    ASSERT_EQ(ShowDocPropertiesSheet(nullptr, record), int(QDialog::Accepted));
    EXPECT_EQ(m_requests, QList<int32_t>{232});
    EXPECT_EQ(Record(hDoc).GetShortComment(), QStringLiteral("срочно"));

    // Every page visited and changed, then Cancel: nothing goes out.
    record = Record(hDoc);
    ScriptedAnswerer answerer;
    UiTest::WhenModal(
        [this](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            // Opening the pages in turn creates their controls. The edits below then go to pages 0
            // and 1 while the last page is in front.
            for (int page = 0; page < sheet->GetPageCount(); ++page)
                sheet->SetActivePage(page);
            sheet->grab().save(UiTest::ScreenshotPath(QStringLiteral("document_sheet_access.png")));
            Type(sheet->GetPage(0), DocPropMain::kNameId, QStringLiteral("Новое"));
            Type(sheet->GetPage(0), DocPropMain::kCommentId, QStringLiteral("другое"));
            FindControlAs<QCheckBox>(sheet->GetPage(0), DocPropMain::kImportantId)->setChecked(true);
            Type(sheet->GetPage(1), DocPropFile::kEditCommandId, QStringLiteral("-x"));
            StartRecording();
            Press(sheet, VPropertySheet::IdCancel);
        },
        kWait);
    EXPECT_EQ(ShowDocPropertiesSheet(nullptr, record), int(QDialog::Rejected));
    EXPECT_TRUE(m_requests.isEmpty()) << m_requests.size();
    EXPECT_EQ(Record(hDoc).GetName(), QStringLiteral("Записка"));
    // The loop ended on page 5. Cancel throws the edits away but still remembers the page.
    EXPECT_EQ(RememberedDocumentPage(), 5);
}

// petrova may only read the orders: the server refuses the new name.
TEST_F(SheetsE2E, ARefusedRenameOffersARetry)
{
    // Looked up before the user is changed; the handle stays good for the new session.
    const int32_t orders = FolderNamed(m_root, QStringLiteral("Приказы"));
    ASSERT_GT(orders, 0);
    WorkAs(QStringLiteral("petrova"));
    VDocumentRecordArray documents = Documents(orders);
    ASSERT_FALSE(documents.isEmpty());
    VDocumentRecord record = documents[0];
    const QString name = record.GetName();

    // Yes must keep the sheet open for another try, and No must let it close. The stored name
    // stays as it was in both rounds.
    for (const int answer : {VMB::IdYes, VMB::IdNo}) {
        SCOPED_TRACE(answer);
        // Two boxes come in this order: the error, closed with Ok, and then the question whether
        // to retry, which gets the answer under test.
        ScriptedAnswerer answerer({VMB::IdOk, answer});
        bool stayedOpen = false;
        UiTest::WhenModal(
            [&stayedOpen, answer](QWidget *modal) {
                VPropertySheet *sheet = SheetOf(modal);
                Type(sheet->GetPage(0), DocPropMain::kNameId, QStringLiteral("Чужой приказ"));
                Press(sheet, VPropertySheet::IdOk);
                stayedOpen = sheet->isVisible();
                // After Yes the sheet is still running modally, so it has to be cancelled here or
                // the call that showed it would not return.
                if (answer == VMB::IdYes) {
                    EXPECT_EQ(sheet->GetActiveIndex(), 0);
                    Press(sheet, VPropertySheet::IdCancel);
                }
            },
            kWait);
        const int result = ShowDocPropertiesSheet(nullptr, record);
        EXPECT_EQ(stayedOpen, answer == VMB::IdYes);
        // After No the sheet ends as Accepted although the rename failed, so the result alone does
        // not tell that the name was stored.
        EXPECT_EQ(result, answer == VMB::IdYes ? int(QDialog::Rejected) : int(QDialog::Accepted));
        ASSERT_EQ(answerer.Count(), 2);
        EXPECT_EQ(answerer.LastText(), QStringLiteral("Ошибка при переименовании. Повторить?"));
        EXPECT_EQ(Record(record.GetHDoc()).GetName(), name);
    }
}

// Boxes on the main page are found by the flag bit they stand for, those on the security page by
// control id. The first part checks that ticking two boxes adds just their bits; the second
// compares the rights boxes for three users on one folder.
TEST_F(SheetsE2E, FolderMarksAreStoredByTheirBitsAndTheRightsFollowTheUser)
{
    const int32_t folder = NewFolder(QStringLiteral("Автопапки"));
    VFolderRecord record = Folder(folder);
    // Kept so the check can tell added bits from those already there: the result must be the old
    // flags with 0x500 added, that is 0x400 | 0x100, and nothing else changed.
    const int32_t before = record.GetFlags();
    UiTest::WhenModal(
        [](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            EXPECT_EQ(sheet->TabControl()->tabText(1), QStringLiteral("Рабочий каталог"));
            auto *main = static_cast<FolderPropMain *>(sheet->GetPage(0));
            EXPECT_FALSE(main->Box(0x2)->isEnabled());
            main->Box(0x400)->setChecked(true);
            main->Box(0x100)->setChecked(true);
            sheet->grab().save(UiTest::ScreenshotPath(QStringLiteral("folder_sheet_main.png")));
            Press(sheet, VPropertySheet::IdOk);
        },
        kWait);
    ASSERT_EQ(ShowFolderPropertiesSheet(record, 0), int(QDialog::Accepted));
    EXPECT_EQ(Folder(folder).GetFlags(), before | 0x400 | 0x100);

    const int32_t orders = FolderNamed(m_root, QStringLiteral("Приказы"));
    struct Case
    {
        // For the named user, granted lists the ids of the boxes that must be ticked and refused
        // those that must be clear.
        const char *user;
        QList<int> granted;
        QList<int> refused;
    };
    // The admin row has to come first. It runs on the session the fixture opened, and once WorkAs
    // has replaced that session nothing in the loop changes back.
    const QList<Case> cases = {
        {"admin", {3138, 3139, 3140, 3141, 3142, 3145}, {}},
        {"ivanov", {3139, 3140, 3141, 3142, 3145}, {3138}},
        {"petrova", {3142, 3145}, {3138, 3139, 3140, 3141}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        if (QLatin1String(c.user) != QLatin1String("admin"))
            WorkAs(QString::fromLatin1(c.user));
        // Read again for each user, so the record comes through the session whose rights the page
        // is to show.
        VFolderRecord ordersRecord = Folder(orders);
        UiTest::WhenModal(
            [&c](QWidget *modal) {
                VPropertySheet *sheet = SheetOf(modal);
                ASSERT_TRUE(sheet->SetActivePage(3));
                auto *page = static_cast<FolderPropSecurity *>(sheet->GetPage(3));
                EXPECT_EQ(page->m_reference->text().left(1), QStringLiteral("F"));
                for (const int id : c.granted)
                    EXPECT_TRUE(page->Box(id)->isChecked()) << id;
                for (const int id : c.refused)
                    EXPECT_FALSE(page->Box(id)->isChecked()) << id;
                Press(sheet, VPropertySheet::IdCancel);
            },
            kWait);
        ShowFolderPropertiesSheet(ordersRecord, 0);
    }
}

// A page whose figures the server cannot give ("Обновить" on the folder's
// information page) shows the server's text in a plain box, without a
// picture.
TEST_F(SheetsE2E, APageTheServerCannotFillShowsItsTextInAPlainBox)
{
    const int32_t folder = NewFolder(QStringLiteral("Ушедшая"));
    // The record is fetched while the folder exists and the folder is deleted afterwards, so the
    // sheet opens with a valid record whose handle the server can no longer find.
    VFolderRecord record = Folder(folder);
    VRequestStatus status;
    ASSERT_TRUE(Session().DeleteFolder(folder, m_root, status)) << status.GetText().toStdString();
    // The program's own message box, as the program shows it.
    InstallMessageBoxAnswerer();
    struct Box
    {
        QString text;
        bool picture;
    };
    // Boxes that come up while the sheet opens are kept apart from those caused by the button, as
    // only the latter are checked.
    QList<Box> beforeRefresh;
    QList<Box> ofRefresh;
    bool refreshing = false;
    bool sheetSeen = false;
    // Every box is looked at and closed; the sheet gets its page and button
    // (from a timer of its own: a timer does not fire again while its last
    // turn waits for the box the button opened).
    QTimer boxes;
    boxes.setInterval(5);
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        // While the sheet itself is the active modal window this cast gives null and the turn does
        // nothing, so the two timers do not disturb each other.
        auto *box = qobject_cast<VDlgMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The label may be there without an image, so a picture counts only when its pixmap is not
        // null.
        auto *animation = qobject_cast<QLabel *>(FindControl(box, VDlgMessageBox::kAnimationId));
        (refreshing ? ofRefresh : beforeRefresh).append({box->GetParams().text, animation && !animation->pixmap().isNull()});
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *sheet = qobject_cast<VPropertySheet *>(QApplication::activeModalWidget());
        // The timer goes on firing every 5 ms, so sheetSeen keeps the button from being pressed a
        // second time.
        if (!sheet || !sheet->isVisible() || sheetSeen)
            return;
        sheetSeen = true;
        EXPECT_TRUE(sheet->SetActivePage(2));
        auto *refresh = FindControlAs<QPushButton>(sheet->GetPage(2), FolderPropInfo::kRefreshId);
        EXPECT_NE(refresh, nullptr);
        // The click returns only after the box it opened has been closed, so the flag is up for
        // just as long as boxes belong to the refresh.
        refreshing = true;
        if (refresh)
            QTest::mouseClick(refresh, Qt::LeftButton);
        refreshing = false;
        Press(sheet, VPropertySheet::IdCancel);
    });
    boxes.start();
    watcher.start();
    ShowFolderPropertiesSheet(record, 0);
    watcher.stop();
    boxes.stop();
    EXPECT_TRUE(sheetSeen);
    // Exactly one box is expected, and the assertion is fatal because the lines below read element
    // 0.
    ASSERT_EQ(ofRefresh.size(), 1);
    EXPECT_EQ(ofRefresh[0].text, QStringLiteral("Объект не найден."));
    EXPECT_FALSE(ofRefresh[0].picture);
}

// The edit button on the security page must be disabled until document rights are installed, and
// must open a dialog once they are. The round without them comes first, and opened then stays
// empty.
TEST_F(SheetsE2E, TheAccessPageOpensTheRightsDialogOnceItIsInstalled)
{
    const int32_t orders = FolderNamed(m_root, QStringLiteral("Приказы"));
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        InstallDocumentRights(installed);
        VFolderRecord record = Folder(orders);
        QString opened;
        UiTest::WhenModal(
            [&](QWidget *modal) {
                VPropertySheet *sheet = SheetOf(modal);
                ASSERT_TRUE(sheet->SetActivePage(3));
                auto *page = static_cast<FolderPropSecurity *>(sheet->GetPage(3));
                EXPECT_EQ(page->m_edit->isEnabled(), installed);
                if (installed) {
                    // The inner callback has to be registered before the click, because the click
                    // does not return until the rights dialog is closed.
                    UiTest::WhenModal(
                        [&](QWidget *rights) {
                            opened = rights->windowTitle();
                            static_cast<QDialog *>(rights)->reject();
                        },
                        kWait);
                    page->m_edit->click();
                }
                Press(sheet, VPropertySheet::IdCancel);
            },
            kWait);
        ShowFolderPropertiesSheet(record, 0);
        EXPECT_EQ(opened.isEmpty(), !installed) << opened.toStdString();
    }
    // The installation is global to the program, so it is taken back for the tests that follow.
    InstallDocumentRights(false);
}

// Covers a template tree with a cycle, the preselected template, the refusal of a folder and the
// values returned after OK.
TEST_F(SheetsE2E, TheTemplatePagePreselectsRefusesFoldersAndSurvivesALoop)
{
    VServerInfoRecord info;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetServerInfo(info, status));
    const int32_t templates = info.GetHTemplatesFolder();
    VFolderRecord sub;
    ASSERT_TRUE(Session().CreateFolder(templates, QStringLiteral("Письма"), sub, status));
    // A link inside the templates leading back to their own folder.
    VFolderRecord loop;
    ASSERT_TRUE(Session().CreateFolder(sub.GetHFolder(), QStringLiteral("Назад"), loop, status));
    // Hangs the templates folder under its own subfolder, so the path runs templates, Письма,
    // templates and so on. A page that followed it without a stop would never finish filling its
    // tree.
    Session().LinkFolder(templates, sub.GetHFolder(), status);

    // Goes in as the name of the template to preselect and is checked again on return, while
    // extension and handle are filled in by the sheet.
    QString name = QStringLiteral("Служебная записка");
    QString extension;
    int32_t handle = -1;
    ScriptedAnswerer answerer;
    UiTest::WhenModal(
        [&answerer](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            auto *page = static_cast<DlgTemplateSelect *>(sheet->GetPage(0));
            ASSERT_NE(page->ItemToSelect(), nullptr);
            EXPECT_EQ(page->Tree()->currentItem(), page->ItemToSelect());
            EXPECT_EQ(page->GetState(), DlgTemplateSelect::DocumentSelected);
            // A folder selected: OK is refused with the reason.
            QTreeWidgetItem *folderItem = nullptr;
            for (int i = 0; i < page->Tree()->topLevelItemCount(); ++i)
                if (page->Tree()->topLevelItem(i)->text(0) == QStringLiteral("Письма"))
                    folderItem = page->Tree()->topLevelItem(i);
            ASSERT_NE(folderItem, nullptr);
            page->Tree()->setCurrentItem(folderItem);
            Press(sheet, VPropertySheet::IdOk);
            // The refusal must leave the sheet open, so the same run can go back to the template
            // and press OK again.
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(answerer.LastText(), QStringLiteral("Для создания нового документа необходимо указать шаблон."));
            page->Tree()->setCurrentItem(page->ItemToSelect());
            Press(sheet, VPropertySheet::IdOk);
        },
        kWait);
    ASSERT_EQ(ShowTemplateSheet(name, extension, handle), 1);
    EXPECT_EQ(name, QStringLiteral("Служебная записка"));
    EXPECT_EQ(extension, QStringLiteral(".txt"));
    // The returned handle belongs to the chosen template, which is why its record has the
    // template's name.
    EXPECT_EQ(Record(handle).GetName(), QStringLiteral("Служебная записка"));
}

TEST_F(SheetsE2E, ServerPageAndTexts)
{
    UiTest::WhenModal(
        [](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            auto *page = static_cast<DlgPropInfoServer *>(sheet->GetPage(0));
            EXPECT_FALSE(page->m_serverName.isEmpty());
            EXPECT_NE(page->m_serverName, QStringLiteral("???"));
            EXPECT_TRUE(page->m_serverTime.endsWith(QStringLiteral(" г.")));
            EXPECT_TRUE(page->m_version.contains(QStringLiteral("Версия сервера")) || !page->m_version.isEmpty());
            Press(sheet, VPropertySheet::IdCancel);
        },
        kWait);
    ShowServerInfoSheet(nullptr);

    // Arguments are hour, minute, second, day, month, year. Minutes, seconds and month are padded
    // to two digits, hour and day are not: 9, 5, 7, 3, 2, 2003 gives 9:05:07 and 3.02.2003.
    EXPECT_EQ(VSheetHelpers::ClockText(9, 5, 7, 3, 2, 2003), QStringLiteral("9:05:07   3.02.2003 г."));
    // Whatever the input uses, a line must end in one \r\n: a lone \n gains its \r, a doubled
    // \r\r\n loses one, and a correct ending stays unchanged.
    const QList<QPair<QString, QString>> lineEnds = {
        {QStringLiteral("a\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\r\nb\r\n"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
    };
    for (const auto &[given, expected] : lineEnds)
        EXPECT_EQ(FolderPropInfo::NormaliseLineEnds(given), expected) << given.toStdString();
    // Digits are grouped in threes from the right, so 1234567 becomes 1, 234 and 567; zero is
    // still printed as a digit.
    EXPECT_EQ(FormatByteCountDouble(1234567), QStringLiteral("1 234 567 байт(ов)"));
    EXPECT_EQ(FormatByteCountDouble(0), QStringLiteral("0 байт(ов)"));
}

// Answering No to the dialog's one question must end it as Rejected and leave the caller's
// resolution string empty.
TEST_F(SheetsE2E, SignatureDialogAnsweredNoSignsNothing)
{
    VDocumentRecord record = Record(NewDocument(NewFolder(QStringLiteral("Подписи")), QStringLiteral("Акт"), "x"));
    QString resolution;
    QString second;
    ScriptedAnswerer answerer({VMB::IdNo});
    VDlgSign dialog(&resolution, &second, nullptr, record.GetName(), &record);
    UiTest::WhenModal([](QWidget *modal) { QTest::mouseClick(FindControlAs<QPushButton>(modal, 1), Qt::LeftButton); },
                      kWait);
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(resolution.isEmpty());
}

// The file page offers to remove the cached copy of a document that nobody
// holds; a copy kept in a working folder outside the cache stays out of reach.
TEST_F(SheetsE2E, TheFilePageRemovesOnlyACopyInsideTheCache)
{
    CacheFolders folders(QStringLiteral("sheetcache"));
    auto owned = folders.Open();
    // A plain pointer kept for the checks below. The context owns the cache from the next
    // statement on, so it is valid only while the context holds it.
    LocalFileManager *cache = owned.get();
    Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(owned.release()));
    const int32_t folder = NewFolder(QStringLiteral("Кеш"));
    const struct
    {
        const char *name;
        bool inside;
    } cases[] = {{"В кеше", true}, {"В рабочем каталоге", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VDocumentRecord record = Record(NewDocument(folder, QString::fromUtf8(c.name), "текст"));
        const QString file = QString::number(record.GetHDoc()) + QStringLiteral(".txt");
        // A copy inside the cache is registered by its bare file name, one in a working folder by
        // the path WriteFile returns. The page tells the two apart by this.
        QString path = file;
        if (c.inside)
            folders.PutFile(file, "текст");
        else
            path = WriteFile(file, "текст");
        VRequestStatus status;
        ASSERT_TRUE(cache->AddFile({record.GetHDoc(), record.GetEdition()}, QString(), path, 0, record, status))
            << status.GetText().toStdString();
        // Yes to the page's question, and to the cache's own one about a copy
        // whose time differs from the server's.
        ScriptedAnswerer answerer({VMB::IdYes, VMB::IdYes});
        bool enabled = false;
        QString directoryAfter;
        UiTest::WhenModal(
            [&](QWidget *modal) {
                VPropertySheet *sheet = SheetOf(modal);
                ASSERT_TRUE(sheet->SetActivePage(1));
                auto *page = static_cast<DocPropFile *>(sheet->GetPage(1));
                // Both copies count as cached; what differs is whether the remove button is
                // enabled.
                ASSERT_TRUE(page->IsCached());
                enabled = page->m_remove->isEnabled();
                if (enabled)
                    QTest::mouseClick(page->m_remove, Qt::LeftButton);
                // Read while the sheet is still open, to show that the page updates itself right
                // after the removal.
                directoryAfter = page->m_directoryEdit->text();
                Press(sheet, VPropertySheet::IdCancel);
            },
            kWait);
        ShowDocPropertiesSheet(nullptr, record);
        EXPECT_EQ(enabled, c.inside);
        // The entry must be gone after the removal, and must still be there for the copy outside,
        // whose button could not be pressed.
        EXPECT_EQ(cache->Lookup({record.GetHDoc(), record.GetEdition()}), !c.inside);
        if (c.inside)
            EXPECT_EQ(directoryAfter, QStringLiteral("(файл находится на сервере)"));
        // No question may appear for the copy outside. The check is fatal because the next one
        // reads the first question.
        ASSERT_EQ(answerer.Count() > 0, c.inside);
        if (c.inside)
            EXPECT_TRUE(answerer.Questions().first().text.startsWith(QStringLiteral("Удалить документ {b}")));
    }
}

// Every page of the document sheet shows its labels and check boxes whole.
TEST_F(SheetsE2E, EveryDocumentPageShowsItsTextsWhole)
{
    const int32_t folder = NewFolder(QStringLiteral("Тексты"));
    // The long name is deliberate, as a short one could fit even in a page that cuts its texts.
    VDocumentRecord record = Record(NewDocument(
        folder, QStringLiteral("Положение о порядке согласования и подписания договоров поставки оборудования"), "x"));
    QStringList clipped;
    UiTest::WhenModal(
        [&clipped](QWidget *modal) {
            VPropertySheet *sheet = SheetOf(modal);
            for (int page = 0; page < sheet->GetPageCount(); ++page) {
                sheet->SetActivePage(page);
                // Lets the page just shown finish its layout, since the clipping check depends on
                // the final sizes.
                QCoreApplication::processEvents();
                for (const QString &text : UiTest::ClippedTexts(sheet->GetPage(page)))
                    clipped << sheet->TabControl()->tabText(page) + QStringLiteral(": ") + text;
            }
            Press(sheet, VPropertySheet::IdCancel);
        },
        kWait);
    ShowDocPropertiesSheet(nullptr, record);
    // Compared with an empty list instead of testing for emptiness, so a failure prints the tab
    // and text of whatever was cut.
    EXPECT_EQ(clipped, QStringList());
}

// F1 on any field of any page of the document and folder sheets shows the
// help text stored under the field's id. The pop-up of the last field is
// still open when the next page comes up, so the sheet is not the active
// window then: the key must still find the field the sheet keeps focused.
TEST_F(SheetsE2E, FOneOnEveryFieldOfThePagesShowsItsHelp)
{
    RegisterSheetHelpTexts();
    constexpr int kMarker = 99999;
    // The marker text is shown before each key press. If F1 then does nothing, the last help text
    // is still the marker and not the help of the field before, so the silence is noticed.
    SetResString(kMarker, QStringLiteral("-"));
    const int32_t folder = NewFolder(QStringLiteral("Справка"));
    VDocumentRecord record = Record(NewDocument(folder, QStringLiteral("Приказ"), "x"));
    QStringList silent;
    int asked = 0;
    const auto pressFOneEverywhere = [&](QWidget *modal) {
        VPropertySheet *sheet = SheetOf(modal);
        ASSERT_NE(sheet, nullptr);
        for (int page = 0; page < sheet->GetPageCount(); ++page) {
            ASSERT_TRUE(sheet->SetActivePage(page));
            QCoreApplication::processEvents();
            // Searched after the page has been activated, because its controls do not exist
            // earlier.
            for (QWidget *field : sheet->GetPage(page)->findChildren<QWidget *>()) {
                const int id = ControlId(field);
                // Only fields a user can reach with Tab are asked, and only those with a positive
                // control id, since the help text is looked up by that id.
                if (id <= 0 || !field->isVisible() || !field->isEnabled() || !(field->focusPolicy() & Qt::TabFocus))
                    continue;
                ShowControlHelpPopup(nullptr, kMarker);
                sheet->activateWindow();
                field->setFocus();
                // The key goes to the widget that really has the focus, as it would for a user.
                // The field itself is used only when the application reports no focus at all.
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : field, Qt::Key_F1);
                ++asked;
                // The second condition matters when no text is stored under the id: two empty
                // strings would be equal and the field would pass.
                if (LastControlHelpText() != LoadResString(id) || LoadResString(id).isEmpty())
                    silent << QStringLiteral("%1: %2").arg(sheet->TabControl()->tabText(page)).arg(id);
            }
        }
        QWhatsThis::hideText();
        Press(sheet, VPropertySheet::IdCancel);
    };
    UiTest::WhenModal(pressFOneEverywhere, kWait);
    ShowDocPropertiesSheet(nullptr, record);
    VFolderRecord shown = Folder(folder);
    UiTest::WhenModal(pressFOneEverywhere, kWait);
    ShowFolderPropertiesSheet(shown, 0, nullptr);
    // Guards against an empty run: if the filter skipped nearly every field, the list of silent
    // ones would be empty too.
    EXPECT_GT(asked, 20);
    EXPECT_EQ(silent, QStringList());
}

// The signature and resolution dialogs show the beginning of a long name.
TEST_F(SheetsE2E, SignatureAndResolutionDialogsShowTheBeginningOfALongName)
{
    const QString name = QStringLiteral("Положение о порядке согласования и подписания договоров поставки "
                                        "оборудования для филиалов");
    VDocumentRecord record = Record(NewDocument(NewFolder(QStringLiteral("Длинные имена")), name, "x"));
    QString resolution;
    QString second;
    VDlgSign sign(&resolution, &second, nullptr, name, &record);
    VDlgRemoveSignature remove(&second, nullptr, name);
    VDlgAddResolution add(&record, nullptr, nullptr);
    const struct
    {
        QWidget *dialog;
        int nameId;
        const char *title;
    } dialogs[] = {{&sign, VDlgSign::kNameId, "sign"},
                   {&remove, VDlgRemoveSignature::kNameId, "remove"},
                   {&add, VDlgAddResolution::kNameId, "resolution"}};
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.title);
        // Shown without running modally, so no callback is needed and the three dialogs can be
        // examined in one loop.
        d.dialog->show();
        QCoreApplication::processEvents();
        auto *edit = FindControlAs<QLineEdit>(d.dialog, d.nameId);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), name);
        edit->grab(); // the edit scrolls its text as it paints
        // Asks which character lies 6 pixels from the left edge. Position 0 or 1 means the text
        // starts at its beginning; an edit scrolled to the end of this name would give a far
        // higher one.
        EXPECT_LE(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 6, edit->height() / 2)), 1);
        d.dialog->hide();
    }
}

// The sheet itself: pages are made when first shown, a page may refuse to
// open, and OK applies only the pages that were opened, in their order.
TEST(PropertySheet, PagesOpenLazilyRefuseAndApplyOnlyWhenOpened)
{
    UiTest::App();
    // A page that writes its creation and its apply into a shared log and can refuse activation,
    // so the order of calls can be compared as one list.
    struct Page : VPropertyPage
    {
        Page(const QString &title, QStringList &log, bool opens)
            : VPropertyPage(0, title), log(log), opens(opens)
        {
        }
        bool OnSetActive() override { return opens; }
        void OnInitDialog() override { log << Title() + QStringLiteral(" made"); }
        bool OnApply() override
        {
            log << Title() + QStringLiteral(" applied");
            return true;
        }
        // A reference to the test's own list, so entries of all four pages end up in one sequence.
        QStringList &log;
        bool opens;
    };
    QStringList log;
    Page first(QStringLiteral("first"), log, true);
    Page closed(QStringLiteral("closed"), log, false);
    Page third(QStringLiteral("third"), log, true);
    Page never(QStringLiteral("never"), log, true);
    // The last argument is the start page: the sheet opens on index 2, and pages 0 and 1 are not
    // made until something asks for them.
    VPropertySheet sheet(QStringLiteral("Свойства"), nullptr, 2);
    for (Page *page : {&first, &closed, &third, &never})
        sheet.AddPage(page);
    UiTest::WhenModal([&](QWidget *) {
        EXPECT_EQ(sheet.GetActiveIndex(), 2) << "the start page";
        // The page is created before it is asked whether it may open, so even a refused page
        // leaves "closed made" in the log.
        EXPECT_FALSE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetActiveIndex(), 2) << "a refused page leaves the sheet where it was";
        EXPECT_TRUE(sheet.SetActivePage(0));
        QTest::mouseClick(sheet.Button(VPropertySheet::IdOk), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.exec(), int(QDialog::Accepted));
    // Pages are made in the order they were asked for, 2, 1, 0, but applied by index, 0, 1, 2. The
    // refused page is applied as well because it had been made, and the fourth, not asked for,
    // does not appear at all.
    EXPECT_EQ(log, (QStringList{QStringLiteral("third made"), QStringLiteral("closed made"), QStringLiteral("first made"),
                                QStringLiteral("first applied"), QStringLiteral("closed applied"),
                                QStringLiteral("third applied")}));
    // The page that was active when OK was pressed can still be read after the sheet has closed.
    EXPECT_EQ(sheet.ActivePageMember(), 0);
}

} // namespace
