/*
 * Tests the group and user property dialogs on a VUserInfo held by the test, with no server
 * involved. A dialog is built over the record, text is put into its name field, and accept or
 * reject is called. An accepted name is written into the record and the dialog closes, while a
 * refused one leaves the record alone, keeps the dialog open and fills Refusal.
 */
#include "uitestsupport.h"

#include "vcontrolid.h"
#include "vdlggroupproperties.h"
#include "vdlguserproperties.h"
#include "vuseritems.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

namespace {

class GroupDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    // The fields the dialog does not edit get values other than zero, so that losing one on accept
    // would show. The first list value is the member count the dialog displays, here 3.
    static VUserInfo Group()
    {
        VUserInfo record;
        record.SetId(12);
        record.SetName(QStringLiteral("Канцелярия"));
        record.SetGroupFlag(1);
        record.SetListValues({3, 0});
        record.SetValueAt516(77);
        return record;
    }
};

TEST_F(GroupDialogTest, OkStoresTheNameTheRulesAllowAndKeepsTheRest)
{
    struct Case
    {
        const char *what;
        int flags;
        QString typed;
        bool closes;
        QString stored;
    };
    // One character more than is stored: the name is not refused but cut, so 255 typed letters end
    // as the first 254.
    const QString longName(255, QChar(u'я'));
    const Case cases[] = {
        {"plain", 0, QStringLiteral("Делопроизводство"), true, QStringLiteral("Делопроизводство")},
        {"255 characters", 0, longName, true, longName.left(254)},
        {"locked name", VDlgGroupProperties::kNameLocked, QString(), true, QStringLiteral("Канцелярия")},
        {"edge blank", 0, QStringLiteral("Отдел "), false, QStringLiteral("Канцелярия")},
        {"slash", 0, QStringLiteral("Отдел/сектор"), false, QStringLiteral("Канцелярия")},
        {"empty", 0, QString(), false, QStringLiteral("Канцелярия")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VUserInfo record = Group();
        VDlgGroupProperties dialog(record, c.flags);
        auto *name = FindControlAs<QLineEdit>(&dialog, VDlgGroupProperties::kNameId);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->isEnabled(), !(c.flags & VDlgGroupProperties::kNameLocked));
        EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, VDlgGroupProperties::kMemberCountId)->text(), QStringLiteral("3"));
        // setText would work on a disabled field as well, so the locked case has to skip it to
        // leave the original name in place.
        if (name->isEnabled())
            name->setText(c.typed);
        // Without this the dialog would be invisible anyway, and the visibility check after accept
        // would prove nothing.
        dialog.show();
        dialog.accept();
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(dialog.Refusal().isEmpty(), c.closes);
        EXPECT_EQ(record.GetName(), c.stored);
        EXPECT_EQ(record.GetId(), 12);
        EXPECT_EQ(record.GetValueAt516(), 77);
        EXPECT_EQ(VUserFields::MemberCount(record), 3);
        dialog.reject();
    }
}

TEST_F(GroupDialogTest, CancelLeavesTheRecordUntouched)
{
    VUserInfo record = Group();
    VDlgGroupProperties dialog(record, 0);
    FindControlAs<QLineEdit>(&dialog, VDlgGroupProperties::kNameId)->setText(QStringLiteral("Другое"));
    dialog.show();
    dialog.reject();
    // Group builds a new record on each call, so this compares against the untouched starting
    // values.
    EXPECT_EQ(record, Group());
}

TEST_F(GroupDialogTest, TheUserCardRefusesANameTheServerWouldRefuse)
{
    VUserInfo record;
    record.SetName(QStringLiteral("Новый пользователь"));
    VDlgUserProperties dialog(record, 1, QStringLiteral("Канцелярия"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Добавление пользователя в группу <Канцелярия>"));
    auto *name = FindControlAs<QLineEdit>(&dialog, VDlgUserProperties::kNameId);
    ASSERT_NE(name, nullptr);
    // The C++ literal holds one backslash, so the name tried is a\b.
    name->setText(QStringLiteral("a\\b"));
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Refusal().isEmpty());
    EXPECT_EQ(record.GetName(), QStringLiteral("Новый пользователь"));
    name->setText(QStringLiteral("sidorov"));
    // The same dialog is accepted a second time: a refusal does not block it, and the corrected
    // name goes through.
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(record.GetName(), QStringLiteral("sidorov"));
}

} // namespace
