/*
 * Tests the dialogs for connection profiles: the list, the properties of one profile and the
 * notice of a lost connection. EditConnectionProfiles blocks, so callbacks armed with
 * UiTest::WhenModal work the list and, nested, the properties dialog opened from it; other tests
 * build a dialog directly and press its buttons. A dialog writes into the profile, array or result
 * passed to it, so the checks read those variables or the ini file. A ScriptedAnswerer must exist
 * before a question comes up: it gives its answers in order and counts the questions. The fixture
 * sets paths and settings anew before each test.
 */
#include "uitestsupport.h"

#include "scriptedanswerer.h"
#include "testenv.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vconnectionprofile.h"
#include "vcontrolid.h"
#include "vdlgconnectionlost.h"
#include "vdlgprofileproperties.h"
#include "vdlgprofiles.h"
#include "vfilenames.h"
#include "vhelpdialog.h"
#include "vinifile.h"
#include "vprocessexit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Fills in both transports whatever type is (0 for pipes, 1 for sockets), so a test can switch the
// transport or empty one field and have no other fault in the way.
VConnectionProfile MakeProfile(const QString &name, const QString &user, int32_t type, const QString &workDir)
{
    VConnectionProfile p;
    p.ProfileName = name;
    p.UserName = user;
    p.ConnectType = type;
    p.PipeServer = QStringLiteral("ARCHIVE");
    p.SocketServer = QStringLiteral("10.0.0.5");
    p.SocketPort = 6000;
    p.WorkDir = workDir;
    return p;
}

QStringList RowTexts(const QTreeWidget *list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

void Click(QWidget *dialog, int id)
{
    auto *button = FindControlAs<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

QLineEdit *Edit(QWidget *dialog, int id)
{
    return FindControlAs<QLineEdit>(dialog, id);
}

// Makes the row both current and the sole selected one; clearing first removes a selection left on
// another row. position counts the rows as shown, which can differ from the index in the profile
// array.
void SelectPosition(QTreeWidget *list, int position)
{
    list->clearSelection();
    list->setCurrentItem(list->topLevelItem(position));
    list->topLevelItem(position)->setSelected(true);
}

class ProfileDialogsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }

    void SetUp() override
    {
        m_dir = TestEnv::MakeDir(QStringLiteral("work"));
        m_ini = m_dir + QStringLiteral("/Profiles.ini");
        // EditConnectionProfiles gets no path from its caller; the tests point it to their own
        // file through these settings. The work folder ends in a slash, and the folders proposed
        // by the dialogs lie directly below it.
        m_globals.Settings().m_profilesIniPath = m_ini;
        m_globals.Settings().m_workFolder = m_dir + QStringLiteral("/");
        // A static switch shared by the dialogs of this class, so it is put back before each test
        // even if an earlier one left it on.
        VDlgProfileProperties::SetSocketsUnusable(false);
    }

    QString m_dir;
    QString m_ini;
    VClientGlobals m_globals;
};

TEST_F(ProfileDialogsTest, EditingFromTheFileShowsItsProfilesAndOkStoresTheList)
{
    ASSERT_TRUE(SaveProfiles(m_ini, {MakeProfile(QStringLiteral("Основной"), QStringLiteral("ivan"), 0, QString()),
                                     MakeProfile(QStringLiteral("Удалённый"), QStringLiteral("petr"), 1,
                                                 m_dir + QStringLiteral("/petr"))}));
    QStringList names, servers, folders;
    UiTest::WhenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<VDlgProfiles *>(w);
        ASSERT_NE(dialog, nullptr);
        QTreeWidget *list = dialog->List();
        EXPECT_EQ(ControlId(list), VDlgProfiles::kListId);
        names = RowTexts(list, 0);
        servers = RowTexts(list, 2);
        folders = RowTexts(list, 3);
        EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Ресурс сервера"));
        EXPECT_EQ(list->columnWidth(0), 165);
        ASSERT_TRUE(list->topLevelItem(0)->isSelected());

        // Add: the user name typed becomes the profile name as well.
        UiTest::WhenModal([&](QWidget *props) {
            QLineEdit *user = Edit(props, VDlgProfileProperties::kUserId);
            user->setFocus();
            UiTest::TypeText(user, QStringLiteral("сидоров"));
            EXPECT_EQ(Edit(props, VDlgProfileProperties::kNameId)->text(), QStringLiteral("сидоров"));
            Click(props, 1);
        });
        Click(dialog, VDlgProfiles::kAddId);
        // The new profile is shown in the top row, although in the stored array it comes last, as
        // the stored[1] checks at the end show.
        EXPECT_EQ(RowTexts(list, 0), (QStringList{QStringLiteral("сидоров"), QStringLiteral("Основной"),
                                                   QStringLiteral("Удалённый")}));
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());

        // Edit the socket profile's port.
        SelectPosition(list, 2);
        UiTest::WhenModal([&](QWidget *props) {
            QLineEdit *port = Edit(props, VDlgProfileProperties::kPortId);
            port->clear();
            port->setFocus();
            UiTest::TypeText(port, QStringLiteral("6100"));
            Click(props, 1);
        });
        Click(dialog, VDlgProfiles::kEditId);
        EXPECT_EQ(list->topLevelItem(2)->text(2), QStringLiteral("10.0.0.5:6100"));

        // Delete "Основной" with the Delete key; its row's place goes to the next one.
        SelectPosition(list, 1);
        list->setFocus();
        // No question about a folder comes up, as this profile has none; the count of 0 after the
        // call checks that.
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(RowTexts(list, 0), (QStringList{QStringLiteral("сидоров"), QStringLiteral("Удалённый")}));
        EXPECT_TRUE(list->topLevelItem(1)->isSelected());
        // The width set here is stored with Ok and read back from the Coords section at the end of
        // the test.
        list->setColumnWidth(0, 190);
        Click(dialog, 1);
    });
    ScriptedAnswerer answers;
    ASSERT_TRUE(EditConnectionProfiles(nullptr));
    EXPECT_EQ(answers.Count(), 0);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Основной"), QStringLiteral("Удалённый")}));
    EXPECT_EQ(servers, (QStringList{QStringLiteral("\\\\ARCHIVE\\pipe\\Tessivo"), QStringLiteral("10.0.0.5:6000")}));
    EXPECT_EQ(folders, (QStringList{QString(), m_dir + QStringLiteral("/petr")}));

    VConnectionProfileArray stored;
    // Two profiles are left: three after adding, less the deleted one. They come in array order,
    // the kept one first and the added one after it, the reverse of the rows on screen.
    ASSERT_EQ(LoadProfiles(m_ini, stored), 2);
    EXPECT_EQ(stored[0].ProfileName, QStringLiteral("Удалённый"));
    EXPECT_EQ(stored[0].SocketPort, 6100);
    EXPECT_EQ(stored[0].ConnectType, 1);
    EXPECT_EQ(stored[1].ProfileName, QStringLiteral("сидоров"));
    EXPECT_EQ(stored[1].UserName, QStringLiteral("сидоров"));
    EXPECT_EQ(VProfile::GetInt(m_ini, QStringLiteral("Coords"), QStringLiteral("UserProfilesNameWidth"), 0), 190);
}

TEST_F(ProfileDialogsTest, CancelLeavesTheFileUntouched)
{
    ASSERT_TRUE(SaveProfiles(m_ini, {MakeProfile(QStringLiteral("Основной"), QStringLiteral("ivan"), 0, QString())}));
    const QByteArray before = TestEnv::ReadFile(m_ini);
    UiTest::WhenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<VDlgProfiles *>(w);
        ASSERT_NE(dialog, nullptr);
        UiTest::WhenModal([&](QWidget *props) {
            UiTest::TypeText(Edit(props, VDlgProfileProperties::kUserId), QStringLiteral("anna"));
            Click(props, 1);
        });
        Click(dialog, VDlgProfiles::kAddId);
        EXPECT_EQ(dialog->List()->topLevelItemCount(), 2);
        Click(dialog, 2);
    });
    EXPECT_FALSE(EditConnectionProfiles(nullptr));
    // Ok in the properties dialog has only added a row to the list on screen; after Cancel in the
    // list the file must be the same byte for byte.
    EXPECT_EQ(TestEnv::ReadFile(m_ini), before);
}

TEST_F(ProfileDialogsTest, DeletingOffersTheFolderOnlyWhenNoOtherProfileUsesIt)
{
    const QString shared = TestEnv::MakeDir(QStringLiteral("work/shared"));
    const QString own = TestEnv::MakeDir(QStringLiteral("work/own"));
    // A and B name the same folder, B with blanks around it and a slash at the end, so the
    // comparison has to ignore both. C has one to itself.
    VConnectionProfileArray profiles = {
        MakeProfile(QStringLiteral("A"), QStringLiteral("a"), 0, shared),
        MakeProfile(QStringLiteral("B"), QStringLiteral("b"), 0, QStringLiteral(" ") + shared + QStringLiteral("/ ")),
        MakeProfile(QStringLiteral("C"), QStringLiteral("c"), 1, own),
    };
    int32_t current = 2;
    QList<int> exits;
    // The handler takes the place of ending the process and just notes the code. It refers to the
    // local exits, so it has to be removed before the test returns.
    SetProcessExitHandler([&](int code) { exits << code; });
    // Used up in this order: Yes removes the folder of C, No keeps the shared one, Ok goes back to
    // the list, Cancel ends the program.
    ScriptedAnswerer answers({VMB::IdYes, VMB::IdNo, VMB::IdOk, VMB::IdCancel});
    {
        VDlgProfiles dialog(profiles, current, m_ini, nullptr);
        dialog.show();
        QTreeWidget *list = dialog.List();
        EXPECT_TRUE(list->topLevelItem(2)->isSelected());

        SelectPosition(list, 0); // A: B still uses the folder
        Click(&dialog, VDlgProfiles::kDeleteId);
        EXPECT_EQ(answers.Count(), 0);
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());

        SelectPosition(list, 1); // C: its own folder, removed on Yes; B is selected after
        Click(&dialog, VDlgProfiles::kDeleteId);
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_EQ(answers.LastText(), QStringLiteral("Удалить каталог {b}%1{n} для профиля {b}C{n}?").arg(own));
        EXPECT_FALSE(QDir(own).exists());
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());

        // B, the last one: asked (No keeps the folder), then a new profile is offered.
        bool offered = false;
        UiTest::WhenModal([&](QWidget *props) {
            offered = qobject_cast<VDlgProfileProperties *>(props) != nullptr;
            Click(props, 2);
        });
        // B is now the last user of the shared folder, so this time the question is asked. The
        // same click then opens the properties dialog for a new profile, which the callback
        // cancels, leaving the list empty.
        Click(&dialog, VDlgProfiles::kDeleteId);
        EXPECT_EQ(answers.Count(), 2);
        EXPECT_TRUE(QDir(shared).exists());
        EXPECT_TRUE(offered);
        EXPECT_EQ(list->topLevelItemCount(), 0);

        // OK with no profile: OK returns to the list, Cancel ends the program.
        Click(&dialog, 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(answers.LastText().startsWith(QStringLiteral("Отсутствует профиль пользователя.")));
        EXPECT_TRUE(exits.isEmpty());
        Click(&dialog, 1);
        // The handler noted the 0 and let the process go on, so the dialog still exists and is
        // closed by reject() below.
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_EQ(answers.Count(), 4);
        dialog.reject();
    }
    SetProcessExitHandler(nullptr);
    // Deleting blanks the name of an entry and leaves it in the array, so the indexes of the other
    // profiles do not move.
    EXPECT_EQ(profiles.size(), 3);
    for (const VConnectionProfile &p : profiles)
        EXPECT_TRUE(p.ProfileName.isEmpty());
}

TEST_F(ProfileDialogsTest, CopyOpensANewProfileWithTheUsersFolder)
{
    VConnectionProfileArray profiles = {MakeProfile(QStringLiteral("Основной"), QStringLiteral("ivan"), 0,
                                                    m_dir + QStringLiteral("/elsewhere"))};
    int32_t current = 0;
    VDlgProfiles dialog(profiles, current, m_ini, nullptr);
    dialog.show();
    QString name, folder;
    UiTest::WhenModal([&](QWidget *props) {
        name = Edit(props, VDlgProfileProperties::kNameId)->text();
        folder = Edit(props, VDlgProfileProperties::kWorkDirId)->text();
        Click(props, 1);
    });
    Click(&dialog, VDlgProfiles::kCopyId);
    EXPECT_EQ(name, QStringLiteral("Основной (копия)"));
    // The folder is not that of the source, elsewhere, but a new proposal from the user name; two
    // profiles would otherwise share one folder.
    EXPECT_EQ(folder, m_dir + QStringLiteral("/ivan"));
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[1].ProfileName, QStringLiteral("Основной (копия)"));
    EXPECT_EQ(RowTexts(dialog.List(), 0), (QStringList{QStringLiteral("Основной (копия)"), QStringLiteral("Основной")}));
    dialog.reject();
}

// Both profile dialogs name their buttons as the program's other dialogs
// do: "Ok", "Отмена" and "Помощь".
TEST_F(ProfileDialogsTest, TheButtonsAreNamedAsInTheOtherDialogs)
{
    VConnectionProfile profile = MakeProfile(QStringLiteral("ivan"), QStringLiteral("ivan"), 0, QString());
    VConnectionProfileArray profiles = {profile};
    int32_t current = 0;
    VDlgProfiles list(profiles, current, m_ini, nullptr);
    // The arguments are the profile to edit, the list its name is checked against, the position of
    // the profile in that list and the parent. The profile is written back to on Ok.
    VDlgProfileProperties properties(profile, {profile}, 0, nullptr);
    for (QDialog *dialog : {static_cast<QDialog *>(&list), static_cast<QDialog *>(&properties)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        QStringList texts;
        for (const int id : {1, 2, int(VHelpDialog::kHelpButtonId)}) {
            auto *button = FindControlAs<QAbstractButton>(dialog, id);
            ASSERT_NE(button, nullptr) << id;
            texts << button->text();
        }
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Ok"), QStringLiteral("Отмена"), QStringLiteral("Помощь")}));
    }
}

TEST_F(ProfileDialogsTest, NameFollowsUserAndFolderFollowsNameUntilEdited)
{
    VConnectionProfile profile = MakeProfile(QStringLiteral("ivan"), QStringLiteral("ivan"), 0, QString());
    VDlgProfileProperties dialog(profile, {profile}, 0, nullptr);
    dialog.show();
    QLineEdit *user = Edit(&dialog, VDlgProfileProperties::kUserId);
    QLineEdit *name = Edit(&dialog, VDlgProfileProperties::kNameId);
    QLineEdit *folder = Edit(&dialog, VDlgProfileProperties::kWorkDirId);
    EXPECT_FALSE(dialog.NameEdited());
    EXPECT_FALSE(dialog.FolderEdited());
    // WorkDir is empty, so the folder shown is a proposal made of the work folder and the name.
    EXPECT_EQ(folder->text(), m_dir + QStringLiteral("/ivan"));

    user->setFocus();
    user->end(false);
    UiTest::TypeText(user, QStringLiteral("ов"));
    EXPECT_EQ(name->text(), QStringLiteral("ivanов"));
    EXPECT_EQ(folder->text(), m_dir + QStringLiteral("/ivanов"));

    name->setFocus();
    name->end(false);
    UiTest::TypeText(name, QStringLiteral(" архив"));
    EXPECT_TRUE(dialog.NameEdited());
    EXPECT_EQ(folder->text(), m_dir + QStringLiteral("/") + MakeIdentifierFromText(QStringLiteral("ivanов архив")));
    // The name has been edited by hand and is no longer tied to the user name, while the folder
    // went on following the name. Typing in the folder field then cuts that tie too.
    UiTest::TypeText(user, QStringLiteral("x"));
    EXPECT_EQ(name->text(), QStringLiteral("ivanов архив"));

    folder->setFocus();
    UiTest::TypeText(folder, QStringLiteral("2"));
    EXPECT_TRUE(dialog.FolderEdited());
    UiTest::TypeText(name, QStringLiteral("!"));
    EXPECT_TRUE(folder->text().endsWith(QLatin1Char('2')));
    dialog.reject();
    EXPECT_EQ(profile.ProfileName, QStringLiteral("ivan")); // Cancel changes nothing
}

TEST_F(ProfileDialogsTest, WhileEncryptionIsOffTheDialogSaysThePasswordGoesUnencrypted)
{
    for (const int32_t encryption : {1, 0}) {
        VConnectionProfile profile = MakeProfile(QStringLiteral("ivan"), QStringLiteral("ivan"), 1, m_dir);
        profile.PipeName = QStringLiteral("archive");
        profile.EncryptionEnabled = encryption;
        VDlgProfileProperties dialog(profile, {profile}, 0, nullptr);
        // isVisible() is false for a child of a hidden window, so the note can only be checked
        // once the dialog is shown.
        dialog.show();
        auto *box = FindControlAs<QCheckBox>(&dialog, VDlgProfileProperties::kEncryptionId);
        auto *note = FindControlAs<QLabel>(&dialog, VDlgProfileProperties::kClearPasswordNoteId);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisible(), encryption == 0) << encryption;
        EXPECT_EQ(note->text(), QStringLiteral("Без шифрования пароль передается серверу незашифрованным."));

        // Aims at the square near the left edge: the middle of the widget may lie beyond its
        // label, where a check box takes no click.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_EQ(box->isChecked(), encryption == 0);
        EXPECT_EQ(note->isVisible(), encryption != 0) << encryption;
        Click(&dialog, 1);
        // The click turned 1 into 0 or 0 into 1. The note followed the box at once, but the
        // profile gets the new value from Ok.
        EXPECT_EQ(profile.EncryptionEnabled, encryption == 0 ? 1 : 0);
    }
}

TEST_F(ProfileDialogsTest, AProfileWithoutItsOwnFolderGetsOneAfterItsName)
{
    // A new profile as "Добавить" makes it, and a kept one whose folder was
    // never chosen: the folder shown is a proposal that follows the name.
    struct Case
    {
        const char *what;
        VConnectionProfile profile;
        // Position in the list of profiles; -1 for one that is not in it yet.
        int index;
    };
    const Case cases[] = {
        {"new", VConnectionProfile(), -1},
        {"named apart from its user", MakeProfile(QStringLiteral("Демо"), QStringLiteral("ivanov"), 0, QString()), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VConnectionProfile profile = c.profile;
        VDlgProfileProperties dialog(profile, {}, c.index, nullptr);
        dialog.show();
        QLineEdit *name = Edit(&dialog, VDlgProfileProperties::kNameId);
        QLineEdit *folder = Edit(&dialog, VDlgProfileProperties::kWorkDirId);
        // In the second case the name already differs from the user name, yet the folder still
        // counts as a proposal, since none is stored.
        EXPECT_FALSE(dialog.FolderEdited());
        name->setFocus();
        name->selectAll();
        UiTest::TypeText(name, QStringLiteral("Архив 2"));
        EXPECT_EQ(folder->text(), m_dir + QStringLiteral("/") + MakeIdentifierFromText(QStringLiteral("Архив 2")));
        dialog.reject();
    }
}

TEST_F(ProfileDialogsTest, OkRefusesEachFaultWithItsMessageAndWritesBackOtherwise)
{
    struct Case
    {
        // The control that gets value before Ok is pressed; the other fields keep what MakeProfile
        // gave them.
        int field;
        QString value;
        bool sockets;
        QString message; // empty: accepted
        int focus;
    };
    const QString address = QStringLiteral("Возможно, адрес компьютера, на котором находится сервер архива, задан "
                                           "ошибочно.\r\nФормат адреса должен быть следующий: xxx.xxx.xxx.xxx");
    const QString port = QStringLiteral("Укажите порт. Значение должно находиться в пределах 1 - 65535");
    using P = VDlgProfileProperties;
    // The cases mark the borders. A name that differs from an existing one in letter case alone is
    // accepted. An empty address gives one message with sockets and the format message with pipes,
    // so the address is checked even when sockets are not the chosen transport. Port 65535 is
    // accepted, 0 and 65536 are refused.
    const Case cases[] = {
        {P::kNameId, QString(), false, QStringLiteral("Пожалуйста, введите название профиля."), P::kNameId},
        {P::kNameId, QStringLiteral("Удалённый"), false, QStringLiteral("Профиль с таким названием уже существует"), P::kNameId},
        {P::kNameId, QStringLiteral("удалённый"), false, QString(), 0},
        {P::kUserId, QString(), false, QStringLiteral("Пожалуйста, введите имя пользователя в системе \"Tessivo\""), P::kUserId},
        {P::kPipeServerId, QString(), false, QStringLiteral("Укажите имя компьютера, на котором находится сервер архива."), P::kPipeServerId},
        {P::kSocketServerId, QString(), true, QStringLiteral("Укажите адрес компьютера, на котором находится сервер архива."), P::kSocketServerId},
        {P::kSocketServerId, QString(), false, address, P::kSocketServerId},
        {P::kSocketServerId, QStringLiteral("  "), true, address, P::kSocketServerId},
        {P::kPipeNameId, QString(), true, QStringLiteral("Укажите ресурс"), P::kPipeNameId},
        {P::kPortId, QStringLiteral("0"), true, port, P::kPortId},
        {P::kPortId, QStringLiteral("65536"), true, port, P::kPortId},
        {P::kPortId, QStringLiteral("65535"), true, QString(), 0},
    };
    // Entry 0 is the profile being edited, so its own name is no duplicate; the name of entry 1 is
    // the one that clashes.
    const VConnectionProfileArray others = {MakeProfile(QStringLiteral("Основной"), QStringLiteral("ivan"), 0, QString()),
                                            MakeProfile(QStringLiteral("Удалённый"), QStringLiteral("petr"), 1, QString())};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(c.field).arg(c.value).toStdString());
        VConnectionProfile profile = others[0];
        ScriptedAnswerer answers;
        P dialog(profile, others, 0, nullptr);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        FindControlAs<QRadioButton>(&dialog, c.sockets ? P::kSocketsId : P::kPipesId)->setChecked(true);
        Edit(&dialog, c.field)->setText(c.value);
        Click(&dialog, 1);
        if (c.message.isEmpty()) {
            EXPECT_EQ(answers.Count(), 0);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(profile.ConnectType, c.sockets ? 1 : 0);
            if (c.field == P::kNameId) {
                EXPECT_EQ(profile.ProfileName, c.value);
            }
            if (c.field == P::kPortId) {
                EXPECT_EQ(profile.SocketPort, c.value.toInt());
            }
            continue;
        }
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_EQ(answers.LastText(), c.message);
        EXPECT_TRUE(dialog.isVisible());
        // A control of the other transport is disabled and cannot take the focus.
        if (FindControl(&dialog, c.focus)->isEnabled()) {
            EXPECT_EQ(ControlId(dialog.focusWidget()), c.focus);
        }
        // A refused Ok must not have written the emptied or clashing name into the profile.
        EXPECT_EQ(profile.ProfileName, others[0].ProfileName);
        dialog.reject();
    }
}

TEST_F(ProfileDialogsTest, AChangedFolderIsConfirmedAndUnusableSocketsAreOffered)
{
    VConnectionProfile profile = MakeProfile(QStringLiteral("Удалённый"), QStringLiteral("petr"), 1,
                                             m_dir + QStringLiteral("/petr"));
    // Set before the dialog is built, which then shows pipes as chosen although the profile says
    // sockets. The profile itself keeps its 1 until Ok.
    VDlgProfileProperties::SetSocketsUnusable(true);
    ScriptedAnswerer answers({VMB::IdNo, VMB::IdYes});
    VDlgProfileProperties dialog(profile, {profile}, 0, nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_TRUE(FindControlAs<QRadioButton>(&dialog, VDlgProfileProperties::kPipesId)->isChecked());
    EXPECT_FALSE(FindControlAs<QRadioButton>(&dialog, VDlgProfileProperties::kSocketsId)->isEnabled());
    EXPECT_FALSE(Edit(&dialog, VDlgProfileProperties::kSocketServerId)->isEnabled());
    EXPECT_TRUE(Edit(&dialog, VDlgProfileProperties::kPipeServerId)->isEnabled());
    EXPECT_EQ(profile.ConnectType, 1);

    // Differs from the stored folder in letter case and in the slash and blank at the end, and
    // still counts as the same folder.
    Edit(&dialog, VDlgProfileProperties::kWorkDirId)->setText(m_dir + QStringLiteral("/PETR/ "));
    Click(&dialog, 1); // the same folder: no question
    EXPECT_EQ(answers.Count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    dialog.show();
    Edit(&dialog, VDlgProfileProperties::kWorkDirId)->setText(m_dir + QStringLiteral("/new"));
    // The first scripted answer is No: the dialog stays open with the focus in the folder field,
    // and the next Ok asks again and gets Yes.
    Click(&dialog, 1);
    EXPECT_EQ(answers.Count(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ControlId(dialog.focusWidget()), VDlgProfileProperties::kWorkDirId);
    Click(&dialog, 1);
    EXPECT_EQ(answers.Count(), 2);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Каталог профиля изменен с {b}%1/petr{n} на {b}%1/new{n}\r\n Продолжить?")
                                      .arg(m_dir));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(profile.WorkDir, m_dir + QStringLiteral("/new"));
    EXPECT_EQ(profile.ConnectType, 0);
    VDlgProfileProperties::SetSocketsUnusable(false);
}

TEST_F(ProfileDialogsTest, LostConnectionAnswersReconnectOrQuit)
{
    struct Case
    {
        int button; // 0: Escape
        int32_t result;
    };
    // Reconnect and Escape both end with 0, in different ways: the button writes it, Escape leaves
    // what the constructor put there.
    for (const Case c : {Case{VDlgConnectionLost::kQuitId, 1}, Case{VDlgConnectionLost::kReconnectId, 0}, Case{0, 0}}) {
        // 7 is neither answer; the constructor must replace it with 0, so that closing the dialog
        // without a button already means reconnect.
        int32_t result = 7;
        VDlgConnectionLost dialog(nullptr, QStringLiteral("Разорвано соединение"), result);
        EXPECT_EQ(result, 0);
        dialog.show();
        EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, VDlgConnectionLost::kErrorId)->text(),
                  QStringLiteral("Ошибка: Разорвано соединение"));
        // Without the 5, the 0 from the constructor would hide a button that writes nothing.
        if (c.button == VDlgConnectionLost::kReconnectId)
            result = 5; // the button sets it, whatever it was
        if (c.button)
            Click(&dialog, c.button);
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        // The result code is Rejected in each of the three cases, so a caller must read the answer
        // from result.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(result, c.result) << c.button;
    }
}

} // namespace
