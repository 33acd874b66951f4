/*
 * Tests the dialog that picks the viewing program for a file type and the one that opens a
 * document with a chosen program. The fixture first describes an invented type, .tva, in the
 * desktop's own files; VFileTypeVerbs reads the programs from there and the dialogs list them. The
 * modal dialogs run through exec(), so the clicks are handed to UiTest::WhenModal beforehand and
 * happen while exec() is waiting. Results are read back from the dialog, from a freshly loaded
 * VFileTypeVerbs or from the outputs of ChooseOpenWith.
 */
#include "qstringprinter.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vcontrolid.h"
#include "vdlgapplications.h"
#include "vdocumentrecord.h"
#include "vfilechoosers.h"
#include "vregistry.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

namespace {

// A file type the desktop knows, with two programs: "writer" by default
// (with an "Edit" action) and "viewer".
class ApplicationsDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    // The files are written again before each test, so the default association is the same at the
    // start of each one.
    void SetUp() override
    {
        // A named desktop may have its own mimeapps list that goes before the common one. Without
        // the name the list written below decides the default.
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // The glob ties the extension to the type; the desktop entries then name that type in
        // their MimeType line. The type name has to be the same in all four files, or the programs
        // would not be found for .tva.
        ASSERT_TRUE(TestEnv::WriteFile(data + QStringLiteral("/mime/packages/tessivo-apps.xml"),
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                       "  <mime-type type=\"application/x-tessivo-apps\">\n"
                                       "    <comment>Apps test</comment>\n"
                                       "    <glob pattern=\"*.tva\"/>\n"
                                       "  </mime-type>\n"
                                       "</mime-info>\n"));
        ASSERT_TRUE(TestEnv::WriteFile(data + QStringLiteral("/applications/appwriter.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=Writer\nExec=appwriter %f\n"
                                       "MimeType=application/x-tessivo-apps;\nActions=Edit;\n\n"
                                       "[Desktop Action Edit]\nName=Edit here\nExec=appwriter --edit %f\n"));
        ASSERT_TRUE(TestEnv::WriteFile(data + QStringLiteral("/applications/appviewer.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=Viewer\nExec=appviewer %f\n"
                                       "MimeType=application/x-tessivo-apps;\n"));
        // Both programs claim the type, so this line is what makes the writer, and not the viewer,
        // the default.
        ASSERT_TRUE(TestEnv::WriteFile(config + QStringLiteral("/mimeapps.list"),
                                       "[Default Applications]\napplication/x-tessivo-apps=appwriter.desktop\n"));
    }
    // Compares the whole command line in the first column, with its "%f", and gives -1 when no row
    // has it. The tests look rows up this way and do not rely on the order of the programs.
    static int RowOf(QTreeWidget *list, const QString &command)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == command)
                return i;
        return -1;
    }
};

TEST_F(ApplicationsDialogs, TheChosenViewerIsStoredForTheUserAndClearingItBringsBackTheDefault)
{
    VDlgApplications dialog(nullptr, QStringLiteral(".tva"));
    // Has to be set before exec(), which does not return until the dialog is closed. The cast is
    // unchecked and relies on the dialog below being the modal one.
    UiTest::WhenModal([](QWidget *modal) {
        auto *d = static_cast<VDlgApplications *>(modal);
        const int viewer = RowOf(d->m_list, QStringLiteral("appviewer %f"));
        const int writer = RowOf(d->m_list, QStringLiteral("appwriter %f"));
        ASSERT_GE(viewer, 0);
        ASSERT_GE(writer, 0);
        // The second column marks the program used for viewing. Nothing is stored yet, so the mark
        // sits on the type's default.
        EXPECT_EQ(d->m_list->topLevelItem(writer)->text(1), QStringLiteral(" (только просмотр)"));
        d->m_list->setCurrentItem(d->m_list->topLevelItem(viewer));
        EXPECT_FALSE(d->m_view->isChecked());
        // The click moves the mark from the writer to the viewer and stores the choice at once; it
        // does not wait for the dialog to be accepted.
        QTest::mouseClick(d->m_view, Qt::LeftButton);
        EXPECT_TRUE(d->m_view->isChecked());
        EXPECT_EQ(d->m_list->topLevelItem(viewer)->text(1), QStringLiteral(" (только просмотр)"));
        EXPECT_EQ(d->m_list->topLevelItem(writer)->text(1), QString());
        // A new object reads the stored state, so the check does not depend on what the open
        // dialog holds in memory. The verb is kept as the desktop file's name, while the list
        // shows the command line.
        VFileTypeVerbs stored;
        ASSERT_EQ(stored.Load(QStringLiteral(".tva")), 1);
        EXPECT_EQ(stored.ViewVerb(), QStringLiteral("appviewer.desktop"));
        EXPECT_EQ(stored.FindVerb(VFileTypeVerbs::PurposeView), stored.FindVerbByName(QStringLiteral("appviewer.desktop")));
        EXPECT_TRUE(TestEnv::ReadFile(VRegistry::StorePath()).contains("TessivoView"));

        // Cleared: the type's default program views again.
        QTest::mouseClick(d->m_view, Qt::LeftButton);
        VFileTypeVerbs again;
        again.Load(QStringLiteral(".tva"));
        // Empty means that no choice of the user is stored. The default is not written in its
        // place, so a later change of the default would still count.
        EXPECT_TRUE(again.ViewVerb().isEmpty());
        EXPECT_EQ(d->m_list->topLevelItem(writer)->text(1), QStringLiteral(" (только просмотр)"));
        // Closes the dialog with its accepting button; without this click exec() would go on
        // waiting.
        QTest::mouseClick(FindControlAs<QPushButton>(d, 1), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
}

// Both dialogs show the file type's icon, and the open-with dialog shows a
// long document name whole.
TEST_F(ApplicationsDialogs, TheIconAndALongNameAreShown)
{
    {
        VDlgApplications dialog(nullptr, QStringLiteral(".tva"));
        auto *icon = FindControlAs<QLabel>(&dialog, VDlgApplications::kIconId);
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
    }
    VDocumentRecord record;
    record.SetName(QStringLiteral("Положение о порядке согласования и подписания договоров поставки оборудования"));
    record.SetExtension(QStringLiteral(".tva"));
    record.SetVersion(1);
    VFileTypeVerbs verbs;
    ASSERT_EQ(verbs.Load(QStringLiteral(".tva")), 1);
    VDlgOpenWith dialog(nullptr, record, &verbs, 0);
    dialog.show();
    // Lets the layout settle, since the sizes compared below are final only after the dialog has
    // been shown.
    QCoreApplication::processEvents();
    auto *icon = FindControlAs<QLabel>(&dialog, VDlgOpenWith::kIconId);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    auto *name = FindControlAs<QLabel>(&dialog, VDlgOpenWith::kNameId);
    ASSERT_NE(name, nullptr);
    // Only the beginning is compared, because the label may carry more text after the name.
    EXPECT_TRUE(name->text().startsWith(record.GetName()));
    EXPECT_EQ(UiTest::ClippedTexts(&dialog), QStringList());
    // With word wrap a long name can be cut off at the bottom, so the height it needs at its
    // present width must fit the height it has.
    if (name->wordWrap())
        EXPECT_LE(name->heightForWidth(name->width()), name->height());
    for (const QWidget *child : dialog.findChildren<QWidget *>()) {
        // Only direct children are compared, because a widget's geometry is relative to its parent
        // and rectangles from different parents would not be comparable. Hidden ones cover nothing
        // and are passed over.
        if (child != name && child->parentWidget() == &dialog && child->isVisible())
            EXPECT_FALSE(child->geometry().intersects(name->geometry())) << child->metaObject()->className();
    }
}

TEST_F(ApplicationsDialogs, ATypeWithoutProgramsIsRefused)
{
    ScriptedAnswerer answerer;
    VDlgApplications dialog(nullptr, QStringLiteral(".nothing-knows-this"));
    // No click is prepared here: exec() itself has to give the message and return without waiting
    // for the user.
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Нет установленных приложений для обработки документов данного типа."));
}

TEST_F(ApplicationsDialogs, OpenWithGivesTheChosenVerbOrProgramAndTheMode)
{
    VDocumentRecord record;
    record.SetName(QStringLiteral("Отчёт"));
    record.SetExtension(QStringLiteral(".tva"));
    record.SetVersion(1);
    {
        VFileTypeVerbs verbs;
        ASSERT_EQ(verbs.Load(QStringLiteral(".tva")), 1);
        VDlgOpenWith dialog(nullptr, record, &verbs, 0);
        UiTest::WhenModal([](QWidget *modal) {
            auto *d = static_cast<VDlgOpenWith *>(modal);
            EXPECT_TRUE(d->m_viewMode->isChecked());
            // Row and verb share their index, so choosing the second row must leave 1 as the
            // current verb. The mode starts at 0, which is viewing, and becomes 1 with the edit
            // button.
            d->m_list->setCurrentItem(d->m_list->topLevelItem(1));
            d->m_editMode->setChecked(true);
            QTest::mouseClick(FindControlAs<QPushButton>(d, 1), Qt::LeftButton);
        });
        ASSERT_EQ(dialog.exec(), int(QDialog::Accepted));
        EXPECT_EQ(dialog.Mode(), 1);
        EXPECT_TRUE(dialog.Program().isEmpty());
        EXPECT_EQ(verbs.GetCurrent(), 1);
    }
    {
        // A program chosen with the button closes the dialog at once.
        SetFileChooserHookForTests([](const QString &, const QString &, const QStringList &) {
            return QStringList{QStringLiteral("/usr/bin/appother")};
        });
        VFileTypeVerbs verbs;
        verbs.Load(QStringLiteral(".tva"));
        VDlgOpenWith dialog(nullptr, record, &verbs, 1);
        UiTest::WhenModal([](QWidget *modal) {
            QTest::mouseClick(FindControlAs<QPushButton>(modal, VDlgOpenWith::kBrowseId), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
        SetFileChooserHookForTests(nullptr);
        EXPECT_EQ(dialog.Program(), QStringLiteral("/usr/bin/appother"));
        // The mode was given as 1 when the dialog was made and nobody touched it, so it comes back
        // unchanged.
        EXPECT_EQ(dialog.Mode(), 1);
    }
}

// Every row of the list opens with its own program, the first (the type's
// default) as much as the others.
TEST_F(ApplicationsDialogs, OpenWithGivesTheVerbOfEveryRowTheFirstIncluded)
{
    VDocumentRecord record;
    record.SetName(QStringLiteral("Отчёт"));
    record.SetExtension(QStringLiteral(".tva"));
    record.SetVersion(1);
    VFileTypeVerbs verbs;
    ASSERT_EQ(verbs.Load(QStringLiteral(".tva")), 1);
    ASSERT_GE(verbs.GetCount(), 2);
    for (int row = 0; row < verbs.GetCount(); ++row) {
        SCOPED_TRACE(row);
        VFileTypeVerb expected;
        ASSERT_TRUE(verbs.GetCommand(row, expected));
        // An empty verb would look the same as no choice at all, and the comparison below would
        // then prove nothing.
        ASSERT_FALSE(expected.verb.isEmpty());
        UiTest::WhenModal([row](QWidget *modal) {
            auto *d = static_cast<VDlgOpenWith *>(modal);
            d->m_list->setCurrentItem(d->m_list->topLevelItem(row));
            QTest::mouseClick(FindControlAs<QPushButton>(d, 1), Qt::LeftButton);
        });
        QString program;
        QString verb;
        // Starts with a value that is no mode, so the 0 checked later must have been written by
        // the call.
        int mode = -1;
        ASSERT_TRUE(ChooseOpenWith(nullptr, record, 0, &program, &verb, &mode));
        EXPECT_TRUE(program.isEmpty());
        EXPECT_EQ(verb, expected.verb);
        EXPECT_EQ(mode, 0);
    }
}

} // namespace
