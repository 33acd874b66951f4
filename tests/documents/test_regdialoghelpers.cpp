/*
 * Drives the helper functions of the registration dialog against a stand-alone widget that holds
 * bare controls under the expected ids. The helpers find controls by id, so no real dialog class
 * is needed. One long test calls them in sequence on the same widget, and later checks depend on
 * the state that earlier calls left behind.
 */
#include "uitestsupport.h"

#include "vcontrolid.h"
#include "vregdialoghelpers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace {

class RegistrationDialogTest : public ::testing::Test
{
protected:
    // Qt widgets cannot be created before the application object, so it is requested once ahead of
    // the first test.
    static void SetUpTestSuite() { UiTest::App(); }
};

// A registration dialog with the controls the helpers address.
struct RegistrationDialog
{
    // The controls are children of the dialog member, which deletes them when it is destroyed.
    RegistrationDialog()
    {
        using namespace VRegDialog;
        for (const int id : {kRadioFile, kRadioTemplate, kRadioStorage, kWorkFolderCheck, kDeleteAfterAdd})
            SetControlId(new QCheckBox(&dialog), id);
        for (const int id : {kFileCombo, kTemplateCombo, kStorageCombo, kPlaceCombo, kWorkFolderCombo}) {
            auto *combo = new QComboBox(&dialog);
            combo->setEditable(true);
            // The multiplication comes first: id 31 would give 310 % 300 = 10. Ids that do not
            // differ by a multiple of 30 get different heights, which gives the later geometry
            // comparisons something to detect.
            combo->setGeometry(10, 10 * id % 300, 200, 22);
            SetControlId(combo, id);
        }
        for (const int id : {kFileBrowse, kTemplateBrowse, kStorageBrowse, kPlaceBrowse, kWorkFolderBrowse}) {
            auto *button = new QToolButton(&dialog);
            button->setGeometry(220, 10 * id % 300, 24, 22);
            SetControlId(button, id);
        }
        SetControlId(new QLabel(&dialog), kIcon);
        // A child of a hidden window reports isVisible() as false, so the visibility checks need
        // the dialog shown.
        dialog.show();
    }
    bool Visible(int id) { return FindControl(&dialog, id)->isVisible(); }
    bool Enabled(int id) { return FindControl(&dialog, id)->isEnabled(); }
    bool Checked(int id) { return FindControlAs<QCheckBox>(&dialog, id)->isChecked(); }
    QComboBox *Combo(int id) { return FindControlAs<QComboBox>(&dialog, id); }
    QWidget dialog;
};

TEST_F(RegistrationDialogTest, RegistrationDialogShowsTheRowOfTheSource)
{
    using namespace VRegDialog;
    RegistrationDialog d;
    // Ticked in advance so that the switch to a template can be seen to clear it, not merely to
    // disable it.
    FindControlAs<QCheckBox>(&d.dialog, kDeleteAfterAdd)->setChecked(true);

    EnableAddDocumentControls(&d.dialog, FromFile, 1);
    EXPECT_TRUE(d.Visible(kFileCombo) && d.Visible(kFileBrowse));
    EXPECT_FALSE(d.Visible(kTemplateCombo) || d.Visible(kStorageBrowse));
    EXPECT_TRUE(d.Enabled(kDeleteAfterAdd) && d.Checked(kDeleteAfterAdd));
    // No working folder typed: the combo is off, the check box on but clear.
    EXPECT_FALSE(d.Enabled(kWorkFolderCombo));
    EXPECT_TRUE(d.Enabled(kWorkFolderCheck));
    EXPECT_FALSE(d.Checked(kWorkFolderCheck));

    // The text typed here is what makes the next call tick the box and enable the combo and its
    // browse button.
    d.Combo(kWorkFolderCombo)->setEditText(QStringLiteral("/home/u/docs"));
    EnableAddDocumentControls(&d.dialog, FromTemplate, 1);
    EXPECT_TRUE(d.Visible(kTemplateCombo));
    EXPECT_FALSE(d.Visible(kFileCombo));
    EXPECT_FALSE(d.Enabled(kDeleteAfterAdd) || d.Checked(kDeleteAfterAdd));
    EXPECT_TRUE(d.Enabled(kWorkFolderCombo) && d.Checked(kWorkFolderCheck) && d.Enabled(kWorkFolderBrowse));

    // From the storage place of a document without a file: no working folder.
    EnableAddDocumentControls(&d.dialog, FromStorage, 0);
    EXPECT_TRUE(d.Visible(kStorageCombo));
    EXPECT_FALSE(d.Checked(kWorkFolderCheck) || d.Enabled(kWorkFolderCheck));
    // The path typed earlier is erased as well, not just disabled.
    EXPECT_TRUE(d.Combo(kWorkFolderCombo)->currentText().isEmpty());
    EXPECT_FALSE(d.Enabled(kWorkFolderCombo) || d.Enabled(kWorkFolderBrowse));

    ArrangeAddDocumentControls(&d.dialog, false);
    EXPECT_FALSE(d.Visible(kPlaceCombo));
    // With the place row hidden, the file combo and the template button take over its geometry, so
    // the rows of the different sources share one position.
    EXPECT_EQ(d.Combo(kFileCombo)->geometry(), d.Combo(kPlaceCombo)->geometry());
    EXPECT_EQ(FindControl(&d.dialog, kTemplateBrowse)->geometry(), FindControl(&d.dialog, kPlaceBrowse)->geometry());
    HideAddDocumentControls(&d.dialog);
    EXPECT_FALSE(d.Enabled(kFileCombo) || d.Enabled(kTemplateBrowse) || d.Enabled(kRadioStorage));
    // The storage combo remains enabled here while the file combo and the storage radio button are
    // off.
    EXPECT_TRUE(d.Enabled(kStorageCombo));
    ArrangeAddDocumentControls(&d.dialog, true);
    EXPECT_FALSE(d.Visible(kIcon) || d.Visible(kRadioFile) || d.Visible(kStorageCombo) || d.Visible(kDeleteAfterAdd));

    // These buttons have no id or parent: the helper receives them as arguments, in the order
    // folder, template, storage place, file.
    QToolButton a, b, c, f;
    SetupAddDocumentButtons(&a, &b, &c, &f);
    EXPECT_EQ(a.toolTip(), QStringLiteral("Выбрать директорию"));
    EXPECT_EQ(b.toolTip(), QStringLiteral("Выбрать шаблон документа"));
    EXPECT_EQ(c.toolTip(), QStringLiteral("Выбрать место хранения"));
    EXPECT_EQ(f.toolTip(), QStringLiteral("Выбрать файл"));
    EXPECT_FALSE(f.icon().isNull());
}

} // namespace
