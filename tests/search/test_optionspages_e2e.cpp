// The user's card page and the cache page inside a plain property sheet,
// over a real server on loopback and a real local file cache.

#include "cachefixture.h"
#include "serverfixture.h"

#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vcachefilesdlg.h"
#include "vcachepage.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgusergroups.h"
#include "vinifile.h"
#include "voptionspages.h"
#include "vpropertysheet.h"
#include "vserversession.h"
#include "vusergroupcache.h"
#include "vuserinfopage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

const TestTransport kTcp{"TcpPlain", false, false};

// Gives each test its own server, client globals and profile folder. A test logs in through
// LogIn(), which fills the context the pages work with, and checks the outcome through
// ServerCard(), which does not use that context.
class OptionsPagesTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object is built, so the application exists before any widget
    // does.
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_globals.Settings().SetProfileFolder(TestEnv::MakeDir(QStringLiteral("work")), 1, false));
        // The path is read after SetProfileFolder has succeeded; the cache tests read and write
        // their settings through it.
        m_ini = m_globals.Settings().m_clientIniPath;
        ASSERT_FALSE(m_ini.isEmpty());
    }
    // The session goes first, while the clients in m_clients that carry its transport are still
    // alive.
    void TearDown() override { Context().DeleteServerSession(); }

    VClientContext &Context() { return m_globals.Context(); }

    // The context logged in as that user.
    void LogIn(const QString &user)
    {
        auto client = m_server.Login(kTcp, user);
        ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        // Dropping the previous session first lets a test call LogIn repeatedly to change the user
        // who looks.
        Context().DeleteServerSession();
        Context().SetUserId(client->userId);
        // release() hands the session to the context, so the client object kept below no longer
        // owns it.
        Context().SetServerSession(VAdoptOwned(client->session.release()));
        // The session lives on the client's transport.
        m_clients.push_back(std::move(client));
    }
    int32_t IdOf(const QString &user)
    {
        // Uses a login of its own that ends on return, so the session and user in the context stay
        // as they are.
        auto client = m_server.Login(kTcp, user);
        return client->userId;
    }
    // The card as the server has it now, read over a session of its own.
    VUserInfo ServerCard(int32_t id)
    {
        // Reading as admin through a separate session shows what the server has stored, whoever is
        // logged in to the context.
        auto admin = m_server.Login(kTcp, QStringLiteral("admin"));
        VUserInfo card;
        VRequestStatus status;
        // EXPECT is used because ASSERT cannot return from a function with a result; on failure
        // the caller gets an unfilled card.
        EXPECT_TRUE(admin->session->GetUser(id, card, status)) << status.GetText().toStdString();
        return card;
    }

    ServerFixture m_server{false};
    // Members are destroyed in reverse order: the globals before these clients, and the clients
    // before the server they are connected to. Keep the declarations in this order.
    std::vector<std::unique_ptr<TestClient>> m_clients;
    VClientGlobals m_globals;
    QString m_ini;
};

// Callers use the result without a check, so the id must belong to a line edit on that page.
QLineEdit *Edit(QWidget *page, int id)
{
    return FindControlAs<QLineEdit>(page, id);
}

// --- the user's card ---------------------------------------------------------

TEST_F(OptionsPagesTest, UserPageOpensItsFieldsByTheRightsOfTheOneWhoLooks)
{
    const int32_t admin = IdOf(QStringLiteral("admin"));
    const int32_t ivanov = IdOf(QStringLiteral("ivanov"));
    // The rows cross who looks with whose card it is. The last one is an ordinary user at somebody
    // else's card, where name, contacts and password are closed and the profiles button is hidden.
    const struct
    {
        const char *login;
        int32_t card; // 0: his own, through the options' factory
        bool name, contacts, password, profiles;
    } cases[] = {
        {"admin", 0, true, true, true, true},
        {"admin", ivanov, true, true, true, false},
        {"ivanov", 0, false, true, true, true},
        {"ivanov", admin, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.login) + " card " + std::to_string(c.card));
        LogIn(QString::fromLatin1(c.login));
        // The record is declared before the page, and so outlives it: a page made from a given
        // card refers to that card and writes back to it.
        VUserInfo record;
        std::unique_ptr<VPropertyPage> page;
        if (c.card == 0) {
            page.reset(CreateUserInfoPage(nullptr));
        } else {
            ASSERT_TRUE(GetUserInfo(Context().ServerSession(), c.card, record, false));
            // The two modes give the two outcomes in the table: with 0 the name, contacts and
            // password are open, with 2 they are closed.
            const int mode = QString::fromLatin1(c.login) == QStringLiteral("admin") ? 0 : 2;
            page = std::make_unique<VUserPropertiesPage>(record, mode, QString());
        }
        // The sheet is declared after the page and is therefore destroyed first, while the page it
        // shows still exists.
        VPropertySheet sheet(QStringLiteral("Параметры"));
        sheet.AddPage(page.get());
        sheet.show();
        ASSERT_TRUE(sheet.SetActivePage(0));
        EXPECT_EQ(Edit(page.get(), VUserPropertiesPage::kNameId)->isEnabled(), c.name);
        for (const int id : {VUserPropertiesPage::kFullNameId, VUserPropertiesPage::kDescriptionId,
                             VUserPropertiesPage::kEmailId, VUserPropertiesPage::kMailAddressId,
                             VUserPropertiesPage::kIcqId, VUserPropertiesPage::kPagerId,
                             VUserPropertiesPage::kPagingCompanyId})
            EXPECT_EQ(Edit(page.get(), id)->isEnabled(), c.contacts) << id;
        EXPECT_EQ(FindControl(page.get(), VUserPropertiesPage::kLoginPasswordId)->isEnabled(), c.password);
        // "Группы" always opens; the profiles only on one's own card.
        EXPECT_TRUE(FindControl(page.get(), VUserPropertiesPage::kGroupsId)->isEnabled());
        // isVisibleTo(page) asks whether the control itself is hidden within the page,
        // independently of whether the sheet is on the screen.
        EXPECT_EQ(FindControl(page.get(), VUserPropertiesPage::kProfilesId)->isVisibleTo(page.get()), c.profiles);
        EXPECT_FALSE(FindControl(page.get(), VUserPropertiesPage::kIdId)->isVisibleTo(page.get()));
        EXPECT_FALSE(FindControl(page.get(), VUserPropertiesPage::kSignPasswordId)->isVisibleTo(page.get()));
        // A full name of three words is shown whole, and so is every caption.
        QLineEdit *fullName = Edit(page.get(), VUserPropertiesPage::kFullNameId);
        const QString shownName = QStringLiteral("Александрова Екатерина Павловна");
        // The text must stay clear of the field's last 8 pixels: a field 200 pixels wide passes
        // with a text of up to 191.
        EXPECT_LT(fullName->fontMetrics().horizontalAdvance(shownName), fullName->width() - 8);
        EXPECT_EQ(UiTest::ClippedTexts(&sheet), QStringList());
        // A button's size hint includes room for its caption, so a narrower button would cut it.
        // Hidden buttons are left out because their width does not matter.
        for (const QPushButton *button : page->findChildren<QPushButton *>())
            if (button->isVisibleTo(page.get()))
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        // Closes the sheet without sending anything, so the next row starts from the same cards.
        sheet.reject();
    }
}

// A card whose texts are wider than their fields opens with each field
// showing its text from the first letter, whether the fields can be edited
// or only looked at.
TEST_F(OptionsPagesTest, UserPageShowsLongTextsFromTheirBeginning)
{
    const int32_t ivanov = IdOf(QStringLiteral("ivanov"));
    const QString longText = QStringLiteral("Сидоров Пётр Александрович, заместитель начальника отдела "
                                            "стратегического планирования");
    // One login for each mode: admin gets fields that can be edited, petrova gets fields to look
    // at.
    for (const char *login : {"admin", "petrova"}) {
        SCOPED_TRACE(login);
        LogIn(QString::fromLatin1(login));
        VUserInfo record;
        ASSERT_TRUE(GetUserInfo(Context().ServerSession(), ivanov, record, false));
        // The long texts are put into the local record alone. They never reach the server, so both
        // rounds start from the same stored card.
        record.SetFullName(longText);
        record.SetDescription(longText);
        record.SetEmail(QStringLiteral("sidorov.petr.aleksandrovich.planning.department@example.com"));
        record.SetPagingCompany(longText);
        const int mode = QString::fromLatin1(login) == QStringLiteral("admin") ? 0 : 2;
        VUserPropertiesPage page(record, mode, QString());
        VPropertySheet sheet(QStringLiteral("Параметры"));
        sheet.AddPage(&page);
        sheet.show();
        ASSERT_TRUE(sheet.SetActivePage(0));
        for (const int id : {VUserPropertiesPage::kFullNameId, VUserPropertiesPage::kDescriptionId,
                             VUserPropertiesPage::kEmailId, VUserPropertiesPage::kPagingCompanyId}) {
            QLineEdit *edit = Edit(&page, id);
            // Guards the next check: a text that fits its field would show its beginning wherever
            // the cursor stood.
            ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width()) << id;
            // QLineEdit::setText leaves the cursor at the end, which scrolls a long text to its
            // tail; position 0 brings the first letters into view.
            EXPECT_EQ(edit->cursorPosition(), 0) << id;
        }
        sheet.reject();
    }
}

// ivanov changes his full name and contacts in "Параметры..."; OK sends the
// card, and another session reads the new values from the server. His name
// stays as it was.
TEST_F(OptionsPagesTest, OwnCardChangedInTheOptionsReachesTheServer)
{
    LogIn(QStringLiteral("ivanov"));
    const int32_t ivanov = Context().UserId();
    const VUserInfo before = ServerCard(ivanov);
    // Receives the message boxes the page raises, so none of them waits for a user; the number
    // received is checked at the end.
    ScriptedAnswerer answers;

    std::unique_ptr<VPropertyPage> page(CreateUserInfoPage(nullptr));
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page.get());
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    ASSERT_TRUE(static_cast<VUserPropertiesPage *>(page.get())->IsLoaded());
    EXPECT_EQ(Edit(page.get(), VUserPropertiesPage::kFullNameId)->text(), before.GetFullName());

    // A number that is not one keeps the sheet on the page and sends nothing.
    Edit(page.get(), VUserPropertiesPage::kFullNameId)->setText(QStringLiteral("Иванов Пётр Ильич"));
    Edit(page.get(), VUserPropertiesPage::kIcqId)->setText(QStringLiteral("12a"));
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(answers.LastText(), QStringLiteral("Введите целочисленное значение."));
    // The full name typed above was valid by itself, yet it is not sent either: one bad field
    // holds back the whole card.
    EXPECT_EQ(ServerCard(ivanov).GetFullName(), before.GetFullName());

    // The full name is not typed again. The refused attempt left it in its field, and this second
    // accept() sends it.
    Edit(page.get(), VUserPropertiesPage::kIcqId)->setText(QStringLiteral("123456"));
    Edit(page.get(), VUserPropertiesPage::kEmailId)->setText(QStringLiteral("ivanov@example.org"));
    sheet.accept();
    EXPECT_FALSE(sheet.isVisible());
    const VUserInfo after = ServerCard(ivanov);
    EXPECT_EQ(after.GetFullName(), QStringLiteral("Иванов Пётр Ильич"));
    EXPECT_EQ(after.GetEmail(), QStringLiteral("ivanov@example.org"));
    EXPECT_EQ(after.GetIcq(), 123456);
    EXPECT_EQ(after.GetName(), before.GetName());
    // The one message is the complaint about the number; the successful save shows none.
    EXPECT_EQ(answers.Count(), 1) << answers.LastText().toStdString();
}

// Covers two ways in which the server stays untouched: Cancel on one's own card, and OK on a card
// handed in by a caller. In the second case the page changes the caller's object and does nothing
// more.
TEST_F(OptionsPagesTest, CancelSendsNothingAndAGivenCardIsOnlyWrittenBackCut)
{
    LogIn(QStringLiteral("admin"));
    const int32_t ivanov = IdOf(QStringLiteral("ivanov"));
    const VUserInfo before = ServerCard(ivanov);
    {
        LogIn(QStringLiteral("ivanov"));
        std::unique_ptr<VPropertyPage> page(CreateUserInfoPage(nullptr));
        VPropertySheet sheet(QStringLiteral("Параметры"));
        sheet.AddPage(page.get());
        sheet.show();
        ASSERT_TRUE(sheet.SetActivePage(0));
        Edit(page.get(), VUserPropertiesPage::kFullNameId)->setText(QStringLiteral("Отменённое имя"));
        sheet.reject();
        EXPECT_EQ(ServerCard(ivanov).GetFullName(), before.GetFullName());
    }
    // The administrators' lists pass the card: the page writes it back and
    // leaves the sending to its caller.
    LogIn(QStringLiteral("admin"));
    // A copy, because the page writes into the object it is given; the untouched original is
    // needed for the last comparison.
    VUserInfo card = before;
    VUserPropertiesPage page(card, 0, QString());
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(&page);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    // One letter more than the page keeps: 255 are typed and 254 come back in the card.
    const QString longName(255, u'я');
    Edit(&page, VUserPropertiesPage::kNameId)->setText(longName);
    Edit(&page, VUserPropertiesPage::kFullNameId)->clear();
    // With the full name empty, the name takes its place. It is read from the field as typed,
    // still with all 255 letters, because the cut happens when the card is written back.
    EXPECT_EQ(page.GroupsDisplayName(), longName);
    sheet.accept();
    EXPECT_EQ(card.GetName(), longName.left(254));
    EXPECT_TRUE(card.GetFullName().isEmpty());
    EXPECT_EQ(ServerCard(ivanov).GetName(), before.GetName());
}

// "Группы" opens the groups dialog for the card's user even when every edit
// is closed to the one who looks.
TEST_F(OptionsPagesTest, GroupsButtonOpensTheGroupsOfTheCardsUser)
{
    LogIn(QStringLiteral("ivanov"));
    VUserInfo card;
    ASSERT_TRUE(GetUserInfo(Context().ServerSession(), IdOf(QStringLiteral("petrova")), card, false));
    VUserPropertiesPage page(card, 2, QString());
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(&page);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    QString opened;
    // Registered before the click, because mouseClick returns only after the modal dialog has been
    // closed.
    UiTest::WhenModal([&](QWidget *dialog) {
        // If another dialog appears, its class name is stored instead, so the failing check below
        // prints what was opened.
        if (auto *groups = qobject_cast<VDlgUserGroups *>(dialog))
            opened = FindControlAs<QLineEdit>(groups, VDlgUserGroups::kHeaderId)->text();
        else
            opened = QString::fromLatin1(dialog->metaObject()->className());
        dialog->close();
    });
    QTest::mouseClick(FindControlAs<QPushButton>(&page, VUserPropertiesPage::kGroupsId), Qt::LeftButton);
    // Shown by the full name, read-only for ivanov.
    EXPECT_TRUE(opened.contains(QStringLiteral("Петрова Анна Сергеевна"))) << opened.toStdString();
    EXPECT_TRUE(opened.contains(QStringLiteral("только для просмотра"))) << opened.toStdString();
}

// On his own card the buttons open the password dialog, his groups and the
// connection profiles.
TEST_F(OptionsPagesTest, OwnCardButtonsOpenPasswordGroupsAndProfiles)
{
    LogIn(QStringLiteral("ivanov"));
    std::unique_ptr<VPropertyPage> page(CreateUserInfoPage(nullptr));
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page.get());
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    const struct
    {
        int button;
        const char *dialogClass;
    } cases[] = {
        {VUserPropertiesPage::kLoginPasswordId, "VDlgChangePassword"},
        {VUserPropertiesPage::kGroupsId, "VDlgUserGroups"},
        {VUserPropertiesPage::kProfilesId, "VDlgProfiles"},
    };
    for (const auto &c : cases) {
        // Declared inside the loop: if no dialog appears it stays empty, and the name from the
        // round before cannot satisfy the check.
        QString opened;
        UiTest::WhenModal([&](QWidget *dialog) {
            // The class name from the meta-object identifies a dialog without needing its header.
            opened = QString::fromLatin1(dialog->metaObject()->className());
            dialog->close();
        });
        QTest::mouseClick(FindControlAs<QPushButton>(page.get(), c.button), Qt::LeftButton);
        EXPECT_EQ(opened, QString::fromLatin1(c.dialogClass)) << c.button;
    }
    sheet.reject();
}

// --- the cache page ----------------------------------------------------------

class CachePageTest : public OptionsPagesTest
{
protected:
    void SetUp() override
    {
        // The base must run first, because it fills m_ini, which the folders are given next.
        OptionsPagesTest::SetUp();
        m_folders->config.clientIniPath = m_ini;
        // Limits are held in bytes and a megabyte counts as 1000000 here, so this is 10 on the
        // page.
        m_folders->config.cacheSize = 10000000;
    }

    // A fresh cache over the folders, given to the context.
    LocalFileManager *OpenCache()
    {
        auto cache = m_folders->Open();
        // The context takes over the cache in the next line. The returned pointer is for looking
        // and calling, and is good only as long as the context keeps this cache.
        LocalFileManager *raw = cache.get();
        Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
        return raw;
    }
    void Put(LocalFileManager *cache, int32_t hDoc, const QString &name, int bytes, int32_t forEdit)
    {
        // The bytes are put into the folder first and then entered in the index as version 1 of
        // the document. A forEdit of 1 makes the page count the file as held for editing, 0 as
        // held for viewing.
        m_folders->PutFile(name, QByteArray(bytes, 'x'));
        VRequestStatus status;
        ASSERT_TRUE(cache->AddFile({hDoc, 1}, QString(), name, forEdit, CacheFolders::Record(hDoc, 1), status))
            << status.GetText().toStdString();
    }
    // The parts are joined without a separator, so cacheFolder has to end with one.
    bool OnDisk(const QString &name) const { return QFileInfo::exists(m_folders->config.cacheFolder + name); }
    static QString Text(QWidget *page, int id)
    {
        QWidget *control = FindControl(page, id);
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            return edit->text();
        if (auto *label = qobject_cast<QLabel *>(control))
            return label->text();
        return QStringLiteral("<none>");
    }
    // The default -1 marks a key that is not in the file, which lets a test show that nothing was
    // written.
    int IniInt(const QString &key) { return VProfile::GetInt(m_ini, QStringLiteral("Main"), key, -1); }

    // Held by pointer so that a test can put another set of folders in its place between rounds.
    std::unique_ptr<CacheFolders> m_folders = std::make_unique<CacheFolders>();
};

// Opens the page on a cache that already holds more than its limit: 1200000 bytes for editing and
// 800000 + 500000 for viewing, against 1000000. The limit has to grow to the next whole megabyte
// and no file may go.
TEST_F(CachePageTest, OpeningRaisesATooSmallLimitAndShowsTheFigures)
{
    LocalFileManager *cache = OpenCache();
    Put(cache, 101, QStringLiteral("edit.txt"), 1200000, 1);
    Put(cache, 102, QStringLiteral("view1.txt"), 800000, 0);
    Put(cache, 103, QStringLiteral("view2.txt"), 500000, 0);
    // Lowered after the files are in, so that adding them happens under the roomy limit from
    // SetUp.
    cache->SwapCacheSize(1000000);

    std::unique_ptr<VPropertyPage> page(CreateCachePage(nullptr));
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page.get());
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    // 2.5 MB used: the limit becomes 3 whole megabytes.
    EXPECT_EQ(cache->GetCacheSize(), 3000000);
    // The shares are taken of the new limit, not of the used bytes, and rounded to the nearest
    // percent: 2.5 of 3 MB used gives 83, 1.2 gives 40 for editing, 1.3 gives 43 for viewing and
    // the remaining 0.5 gives 17.
    const struct
    {
        int id;
        QString text;
    } shown[] = {
        {VCacheDialog::kLimitId, QStringLiteral("3")},
        {VCacheDialog::kTotalCountId, QStringLiteral("3")},
        {VCacheDialog::kEditCountId, QStringLiteral("1")},
        {VCacheDialog::kViewCountId, QStringLiteral("2")},
        {VCacheDialog::kUsedPercentId, QStringLiteral("83 %")},
        {VCacheDialog::kEditPercentId, QStringLiteral("40 %")},
        {VCacheDialog::kViewPercentId, QStringLiteral("43 %")},
        {VCacheDialog::kFreePercentId, QStringLiteral("17 %")},
        {VCacheDialog::kFolderId, m_folders->config.cacheFolder},
        {VCacheDialog::kDiskFreeId, QString::number(m_folders->freeKb / 1024)},
        // Each file added was looked up once in vain.
        {VCacheDialog::kEfficiencyId, QStringLiteral("0")},
        {VCacheDialog::kOutsideId, QStringLiteral("0")},
    };
    for (const auto &s : shown)
        EXPECT_EQ(Text(page.get(), s.id), s.text) << s.id;
    // Three finds after three misses: half the lookups found their file.
    VCacheEntry entry;
    for (const int32_t hDoc : {101, 102, 103})
        EXPECT_TRUE(cache->GetInfo({hDoc, 1}, entry));
    // The lookups above went straight to the cache, so the page is told to read the statistics
    // again: 3 hits in 6 lookups make 50.
    static_cast<VCacheDialog *>(page.get())->RefreshFigures();
    EXPECT_EQ(Text(page.get(), VCacheDialog::kEfficiencyId), QStringLiteral("50"));
    sheet.reject();
}

// The limit typed into the page acts when the page is left: below what is
// used the files held for viewing go from the disk and the index, and the
// limit then covers what is held for editing; Client.ini follows.
TEST_F(CachePageTest, LeavingThePageAppliesTheLimitToTheCacheOnDisk)
{
    // Each round holds 1200000 bytes for editing and 900000 for viewing. A typed 5 covers the 2.1
    // MB and all stays. A typed 1 does not: the viewing file goes, and the 1.2 MB left for editing
    // raise the limit to 2 whole megabytes.
    const struct
    {
        const char *typed;
        int64_t limit;
        bool viewingKept;
    } cases[] = {
        {"5", 5000000, true},
        {"1", 2000000, false},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new profile folder for each round keeps the files and index of the first round out of
        // the second.
        m_folders = std::make_unique<CacheFolders>(QStringLiteral("profile%1").arg(++round));
        m_folders->config.clientIniPath = m_ini;
        m_folders->config.cacheSize = 10000000;
        LocalFileManager *cache = OpenCache();
        Put(cache, 201, QStringLiteral("E/edit.txt"), 1200000, 1);
        Put(cache, 202, QStringLiteral("view.txt"), 900000, 0);

        VPropertyPage other(1, QStringLiteral("Другая"));
        std::unique_ptr<VPropertyPage> page(CreateCachePage(nullptr));
        VPropertySheet sheet(QStringLiteral("Параметры"));
        sheet.AddPage(page.get());
        sheet.AddPage(&other);
        sheet.show();
        ASSERT_TRUE(sheet.SetActivePage(0));
        FindControlAs<QCheckBox>(page.get(), VCacheDialog::kAskId)->setChecked(true);
        Edit(page.get(), VCacheDialog::kLimitId)->setText(QString::fromLatin1(c.typed));
        // Switching to the other page is what applies the values; neither OK nor an Apply step is
        // involved.
        ASSERT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(cache->GetCacheSize(), c.limit);
        // The file receives the limit in force, in bytes: after a typed 1 it holds 2000000, not
        // 1000000.
        EXPECT_EQ(IniInt(QStringLiteral("CacheSize")), c.limit);
        EXPECT_EQ(IniInt(QStringLiteral("AskWhenDeleteFilesFromCache")), 1);
        EXPECT_TRUE(OnDisk(QStringLiteral("E/edit.txt")));
        EXPECT_EQ(OnDisk(QStringLiteral("view.txt")), c.viewingKept);
        EXPECT_EQ(cache->Lookup({202, 1}), c.viewingKept);
        // The index on disk says the same after a reload.
        LocalFileManager reopened(m_folders->config);
        EXPECT_EQ(reopened.Count(), c.viewingKept ? 2 : 1);
        // Cancel does not undo what leaving the page did.
        sheet.reject();
        EXPECT_EQ(cache->GetCacheSize(), c.limit);
    }
}

// The values 0 and 2001 lie just outside the range at either end, while "abc" and the empty text
// are no numbers at all and bring the other message. In each case the page must refuse to be left.
TEST_F(CachePageTest, ALimitOutsideOneToTwoThousandKeepsThePageAndChangesNothing)
{
    LocalFileManager *cache = OpenCache();
    VPropertyPage other(1, QStringLiteral("Другая"));
    std::unique_ptr<VPropertyPage> page(CreateCachePage(nullptr));
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page.get());
    sheet.AddPage(&other);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    const struct
    {
        const char *typed;
        QString message;
    } cases[] = {
        {"abc", QStringLiteral("Введите целочисленное значение.")},
        {"", QStringLiteral("Введите целочисленное значение.")},
        {"0", QStringLiteral("Введите целочисленное значение в диапазоне 1 - 2000")},
        {"2001", QStringLiteral("Введите целочисленное значение в диапазоне 1 - 2000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new answerer for each row, so LastText() cannot return a message from the row before.
        ScriptedAnswerer answers;
        Edit(page.get(), VCacheDialog::kLimitId)->setText(QString::fromLatin1(c.typed));
        EXPECT_FALSE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(answers.LastText(), c.message);
        EXPECT_EQ(cache->GetCacheSize(), 10000000);
        // -1 is the default of IniInt: the refused page has not even created the key.
        EXPECT_EQ(IniInt(QStringLiteral("CacheSize")), -1);
    }
    sheet.reject();
}

// A cache without a limit says so and keeps having none.
TEST_F(CachePageTest, ACacheWithoutALimitShowsADashAndStaysUnlimited)
{
    // A limit of 0 means none; it is set in the configuration and again on the opened cache.
    m_folders->config.cacheSize = 0;
    LocalFileManager *cache = OpenCache();
    cache->SwapCacheSize(0);
    Put(cache, 301, QStringLiteral("view.txt"), 400000, 0);
    VPropertyPage other(1, QStringLiteral("Другая"));
    std::unique_ptr<VPropertyPage> page(CreateCachePage(nullptr));
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page.get());
    sheet.AddPage(&other);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    // These four figures depend on a limit, so without one there is no number to show.
    for (const int id : {VCacheDialog::kLimitId, VCacheDialog::kFreePercentId, VCacheDialog::kUsedPercentId,
                         VCacheDialog::kFreeSizeId})
        EXPECT_EQ(Text(page.get(), id), QStringLiteral("—")) << id;
    // The dash in the limit field is not a number, yet here the page may be left, unlike with a
    // typed text such as "abc" on a limited cache.
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(cache->GetCacheSize(), 0);
    EXPECT_TRUE(OnDisk(QStringLiteral("view.txt")));
    sheet.reject();
}

// The clear button synchronises with the server and clears: files of
// documents the server does not have and files held for viewing go, with
// every backup copy; what is held for editing stays.
TEST_F(CachePageTest, ClearButtonSynchronisesWithTheServerAndClearsTheCache)
{
    // The context needs a session because clearing talks to the server; the separate login below
    // creates the document there.
    LogIn(QStringLiteral("ivanov"));
    auto owner = m_server.Login(kTcp, QStringLiteral("ivanov"));
    const int32_t kept = NewDocumentWithFile(*owner, PersonalFolder(*owner), QStringLiteral("кэш-проверка"), "k");
    ASSERT_GT(kept, 0);
    LocalFileManager *cache = OpenCache();
    // Both files are held for viewing, so both must go: this one although its document exists on
    // the server, the next one under an id this test never created there.
    Put(cache, kept, QStringLiteral("kept.txt"), 1000, 0);
    Put(cache, 990001, QStringLiteral("gone.txt"), 1000, 0);
    // Placed in the folder without an index entry, which is why the page counts two files and not
    // three. It is dated just before the fixture's current time, so even a recent backup has to be
    // removed.
    m_folders->PutFile(QStringLiteral("fresh.bak"), "backup", m_folders->now - 60);

    std::unique_ptr<VPropertyPage> page(CreateCachePage(nullptr));
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page.get());
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    EXPECT_EQ(Text(page.get(), VCacheDialog::kTotalCountId), QStringLiteral("2"));

    {
        // No to the question: nothing happens.
        ScriptedAnswerer answers({VMB::IdNo});
        QTest::mouseClick(FindControlAs<QPushButton>(page.get(), VCacheDialog::kClearId), Qt::LeftButton);
        EXPECT_TRUE(answers.Questions().first().text.startsWith(QStringLiteral("Сейчас произойдет {b}синхронизация{n}")));
        EXPECT_EQ(cache->Count(), 2);
    }
    ScriptedAnswerer answers;
    // Answers Yes whenever a question is asked, so the test does not depend on how many questions
    // the clearing puts.
    answers.OnQuestion([&](const QString &) { answers.Answer(VMB::IdYes); });
    QTest::mouseClick(FindControlAs<QPushButton>(page.get(), VCacheDialog::kClearId), Qt::LeftButton);
    EXPECT_EQ(cache->Count(), 0);
    for (const char *name : {"kept.txt", "gone.txt", "fresh.bak"})
        EXPECT_FALSE(OnDisk(QString::fromLatin1(name))) << name;
    // The page brings its figures up to date by itself after clearing; the test does not call
    // RefreshFigures() here.
    EXPECT_EQ(Text(page.get(), VCacheDialog::kTotalCountId), QStringLiteral("0"));
    // A new manager reads the index from the disk, showing that the removal was saved there too.
    EXPECT_EQ(LocalFileManager(m_folders->config).Count(), 0);
    sheet.reject();
}

// One cached file is enough here: the test checks which dialog the button opens, not what the
// dialog lists.
TEST_F(CachePageTest, ShowFilesOpensTheListOfCachedFiles)
{
    LocalFileManager *cache = OpenCache();
    Put(cache, 401, QStringLiteral("a.txt"), 10, 0);
    std::unique_ptr<VPropertyPage> page(CreateCachePage(nullptr));
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page.get());
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    bool opened = false;
    UiTest::WhenModal([&](QWidget *dialog) {
        opened = dynamic_cast<CacheFilesDlg *>(dialog) != nullptr;
        // Closing the dialog ends its modal loop and lets the click below return.
        dialog->close();
    });
    QTest::mouseClick(FindControlAs<QPushButton>(page.get(), VCacheDialog::kShowFilesId), Qt::LeftButton);
    EXPECT_TRUE(opened);
    sheet.reject();
}

// A stored colour keeps red in the lowest byte, then green, then blue: 0x00336699 is red 0x99,
// green 0x66, blue 0x33. The first part checks the conversion both ways, the second the path from
// Client.ini to the page and back.
TEST_F(CachePageTest, ColoursComeFromClientIniAndGoBackThereWhenThePageIsLeft)
{
    const struct
    {
        int32_t setting;
        QColor colour;
    } colours[] = {
        {VCacheDialog::kDefaultFreeColor, QColor(225, 225, 225)},
        {VCacheDialog::kDefaultEditColor, QColor(255, 0, 255)},
        {VCacheDialog::kDefaultViewColor, QColor(0, 0, 255)},
        {0x00336699, QColor(0x99, 0x66, 0x33)},
    };
    for (const auto &c : colours) {
        EXPECT_EQ(ColorFromSetting(c.setting), c.colour) << c.setting;
        EXPECT_EQ(ColorToSetting(c.colour), c.setting);
    }
    // Written before the page is created, so that the page finds this colour when it loads its
    // settings.
    VProfile::WriteInt(m_ini, QStringLiteral("Main"), QStringLiteral("UsedColorRead"), 0x00336699);
    OpenCache();
    VPropertyPage other(1, QStringLiteral("Другая"));
    VCacheDialog *page = static_cast<VCacheDialog *>(CreateCachePage(nullptr));
    // The same object under two pointers: this one deletes it, while the typed one gives access to
    // the page's own methods.
    std::unique_ptr<VPropertyPage> owned(page);
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page);
    sheet.AddPage(&other);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    EXPECT_EQ(page->ViewColor(), QColor(0x99, 0x66, 0x33));
    // No lookup has been made in this cache: no efficiency to show.
    EXPECT_EQ(Text(page, VCacheDialog::kEfficiencyId), QString());
    EXPECT_EQ(page->FreeColor(), QColor(225, 225, 225));
    page->SetColor(VPieSlice::Editing, QColor(10, 20, 30));
    ASSERT_TRUE(sheet.SetActivePage(1));
    // The shifts bind more tightly than the bars, so the value is 10 + 20 * 256 + 30 * 65536 =
    // 1971210.
    EXPECT_EQ(IniInt(QStringLiteral("UsedColorEdit")), 10 | 20 << 8 | 30 << 16);
    EXPECT_EQ(IniInt(QStringLiteral("UsedColorRead")), 0x00336699);
    // This key was not in the file before. Leaving the page writes all three colours, including
    // those nobody changed.
    EXPECT_EQ(IniInt(QStringLiteral("FreeColorNew")), VCacheDialog::kDefaultFreeColor);
    sheet.reject();
}

// A right click on the page's own surface greys the sheet's window (and
// nothing beyond it) for a moment; leaving the page ends it at once.
TEST_F(CachePageTest, RightClickGreysOnlyTheOwnWindowUntilThePageIsLeft)
{
    OpenCache();
    VPropertyPage other(1, QStringLiteral("Другая"));
    VCacheDialog *page = static_cast<VCacheDialog *>(CreateCachePage(nullptr));
    std::unique_ptr<VPropertyPage> owned(page);
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page);
    sheet.AddPage(&other);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The centre of the pie is painted by the page itself, so the click reaches the page and not a
    // child control.
    QTest::mouseClick(page, Qt::RightButton, Qt::NoModifier, page->PieRect().center());
    EXPECT_TRUE(page->Greyed());
    QLabel *overlay = nullptr;
    // The overlay is recognised by covering the whole sheet and carrying a picture; an ordinary
    // caption label does neither.
    for (QLabel *label : sheet.findChildren<QLabel *>())
        if (label->isVisible() && label->geometry() == sheet.rect() && !label->pixmap().isNull())
            overlay = label;
    ASSERT_NE(overlay, nullptr);
    // Both sizes are in the pixels of the grabbed picture, so the comparison also holds on a
    // scaled display.
    EXPECT_EQ(overlay->pixmap().size(), sheet.grab().size());
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_FALSE(page->Greyed());
    // The pointer is used again after the page was left, so the page must hide the label and not
    // delete it on the spot.
    EXPECT_FALSE(overlay->isVisible());
    sheet.reject();
}

// The pie is a function of the figures alone.
TEST(CachePie, SlicesFollowTheFigures)
{
    constexpr double pi = 3.1415926535;
    // Builds figures from limit, used and edit bytes; what is not held for editing counts as
    // viewing, so 500 used with 250 edited leaves 250.
    const auto figures = [](int64_t limit, int64_t used, int64_t edit) {
        VCacheStatistics f;
        f.cacheSize = limit;
        f.cachedBytes = used;
        f.editBytes = edit;
        f.bytesNotHeld = used - edit;
        return f;
    };
    struct Expected
    {
        VPieSlice::Kind kind;
        double start, end;
    };
    // With a limit the full circle stands for the limit: 250 of 1000 bytes take a quarter, pi / 2.
    // Without one it stands for the used bytes: 300 of 400 viewed take 1.5 * pi. The omitted edit
    // slice of about 6.3e-6 rad leaves a gap, as the viewing slice is not stretched over it.
    const struct
    {
        const char *what;
        VCacheStatistics f;
        QList<Expected> slices;
    } cases[] = {
        {"empty cache: one free disc", figures(1000, 0, 0), {{VPieSlice::Free, 0, 2 * pi}}},
        {"half free, half viewing", figures(1000, 500, 0),
         {{VPieSlice::Free, 0, pi}, {VPieSlice::Viewing, pi, 2 * pi}}},
        {"a quarter of each used kind", figures(1000, 500, 250),
         {{VPieSlice::Free, 0, pi}, {VPieSlice::Viewing, pi, 1.5 * pi}, {VPieSlice::Editing, 1.5 * pi, 2 * pi}}},
        {"full of edits", figures(1000, 1000, 1000), {{VPieSlice::Editing, 0, 2 * pi}}},
        {"an edit slice under 0.01 rad is left out", figures(1000000, 500000, 1),
         {{VPieSlice::Free, 0, pi}, {VPieSlice::Viewing, pi, 2 * pi - 2 * pi * 1e-6}}},
        {"no limit: the used part by kinds", figures(0, 400, 100),
         {{VPieSlice::Viewing, 0, 1.5 * pi}, {VPieSlice::Editing, 1.5 * pi, 2 * pi}}},
        {"no limit and empty", figures(0, 0, 0), {{VPieSlice::Free, 0, 2 * pi}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<VPieSlice> slices = CachePieSlices(c.f);
        // Fatal, because the loop below reads both lists by the same index.
        ASSERT_EQ(slices.size(), c.slices.size());
        for (int i = 0; i < slices.size(); ++i) {
            // The kinds are compared by position, so the order free, viewing, editing is checked
            // as well.
            EXPECT_EQ(slices[i].kind, c.slices[i].kind) << i;
            EXPECT_NEAR(slices[i].start, c.slices[i].start, 1e-6) << i;
            EXPECT_NEAR(slices[i].end, c.slices[i].end, 1e-6) << i;
        }
    }
    // Angle 0 is the leftmost point, pi/2 the lowest, pi the rightmost;
    // coordinates are truncated, so a hair below a whole number drops to
    // the one under it.
    const QRect rect(10, 20, 100, 60);
    EXPECT_EQ(CachePiePoint(rect, 0), QPoint(10, 49));
    EXPECT_EQ(CachePiePoint(rect, pi / 2), QPoint(59, 80));
    EXPECT_EQ(CachePiePoint(rect, pi), QPoint(110, 50));
    EXPECT_EQ(CachePieRim(60), 11);
}

// What the page paints: the swatches in their colours, the free half of the
// pie in front (below the centre) and the used half behind it.
TEST_F(CachePageTest, PagePaintsTheSwatchesAndThePie)
{
    LocalFileManager *cache = OpenCache();
    // One million bytes against this limit fill exactly half, so the free slice runs from 0 to pi.
    // That is the lower half, because angles grow from the left over the lowest point to the
    // right.
    cache->SwapCacheSize(2000000);
    Put(cache, 501, QStringLiteral("view.txt"), 1000000, 0);
    VCacheDialog *page = static_cast<VCacheDialog *>(CreateCachePage(nullptr));
    std::unique_ptr<VPropertyPage> owned(page);
    VPropertySheet sheet(QStringLiteral("Параметры"));
    sheet.AddPage(page);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    sheet.resize(620, 520);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The page is grabbed by itself, so the rectangles it reports can be used directly as
    // positions in the picture.
    const QImage image = page->grab().toImage();
    // Saves a picture of the whole sheet for a person to look at; no check reads it.
    sheet.grab().save(UiTest::ScreenshotPath(QStringLiteral("cache-page.png")));
    const auto pixel = [&](const QPoint &at) { return QColor(image.pixel(at)); };
    // The offscreen surface may round the channels a little.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
               && std::abs(a.blue() - b.blue()) <= 8;
    };
    for (const VPieSlice::Kind kind : {VPieSlice::Free, VPieSlice::Editing, VPieSlice::Viewing}) {
        const QColor expected = kind == VPieSlice::Free ? page->FreeColor()
                                : kind == VPieSlice::Editing ? page->EditColor() : page->ViewColor();
        EXPECT_TRUE(near(pixel(page->SwatchRect(kind).center()), expected)) << kind;
    }
    const QRect pie = page->PieRect();
    const QPoint centre = pie.center();
    // A quarter of the height from the centre is half way to the edge, well inside each slice and
    // away from the line between them.
    EXPECT_TRUE(near(pixel(centre + QPoint(0, pie.height() / 4)), page->FreeColor()));
    EXPECT_TRUE(near(pixel(centre - QPoint(0, pie.height() / 4)), page->ViewColor()));
    // The front rim below the free half, in its colour halved.
    const QColor free = page->FreeColor();
    // The point lies half a rim below the pie: for a height of 60 the rim is 11, so it is 11 / 2 +
    // 1 = 6 pixels under the bottom. Halving is in whole numbers, so a channel of 225 becomes 112.
    EXPECT_TRUE(near(pixel(QPoint(centre.x(), pie.bottom() + CachePieRim(pie.height()) / 2 + 1)),
                     QColor(free.red() / 2, free.green() / 2, free.blue() / 2)));
    sheet.reject();
}

} // namespace
