/*
 * Drives the two dialogs for adding documents as a user would, with clicks and keys, then checks
 * what they hand back. The file dialog works on a VAddFilesTree built beforehand from folders on
 * disk: marks made in its view change that tree, and Collect turns them into the flat list of
 * entries. The options dialog writes into a VDocCreateParams that the test owns. Each test shows
 * or runs its dialog on files in a temporary folder of its own.
 */
#include "qstringprinter.h"
#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vcontrolid.h"
#include "vclientcontext.h"
#include "vdlgaddfiles.h"
#include "vopeninterfaceimport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Creates the parent folders first, because QFile::open does not make them. The file is flushed
// and closed when the local QFile goes out of scope, so its size on disk is right as soon as the
// call returns. A failed ASSERT leaves only this helper, not the test that called it.
void Write(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// Searches the first column at every depth for the exact text. With the same name in two folders
// only the first hit is returned, so the tests give their files distinct names.
QTreeWidgetItem *FindItem(QTreeWidget *tree, const QString &text)
{
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

class AddDialogsTest : public ::testing::Test
{
protected:
    // Widgets need an application object, so it has to be there before the first test of the suite
    // builds a dialog.
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString &relative) const { return m_dir.filePath(relative); }
    QTemporaryDir m_dir;
};

TEST_F(AddDialogsTest, FilesTreeMarksWithSpaceAndMaskAndKeepsTheSummary)
{
    // Sizes count in whole kilobytes, each file rounded up by itself: 1024 bytes give 1, the
    // single byte gives 1 and 2048 give 2, hence the 4 in the first summary. A new tree starts
    // with everything marked.
    Write(Path("Документы/Письма/первое.doc"), 1024);
    Write(Path("Документы/Письма/второе.txt"), 1);
    Write(Path("Документы/смета.DOC"), 2048);
    VAddFilesTree tree;
    tree.Build({Path("Документы")});
    VDlgAddFiles dialog(tree);
    dialog.show();
    QApplication::processEvents();
    QTreeWidget *view = dialog.Tree();
    auto *summary = FindControlAs<QLabel>(&dialog, VDlgAddFiles::kSummaryId);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("Всего отмечено 2 папок, 3 файлов (4 кб)"));
    EXPECT_TRUE(view->topLevelItem(0)->isExpanded());

    // Space on the folder takes it out with everything below it.
    QTreeWidgetItem *letters = FindItem(view, QStringLiteral("Письма"));
    ASSERT_NE(letters, nullptr);
    view->setCurrentItem(letters);
    view->setFocus();
    // The key goes to the current item of the focused view, so both are set before it. What is
    // left is the top folder and the 2 kb file.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(letters->checkState(0), Qt::Unchecked);
    EXPECT_EQ(FindItem(view, QStringLiteral("первое.doc"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(summary->text(), QStringLiteral("Всего отмечено 1 папок, 1 файлов (2 кб)"));

    // The mask marks the matching files in every folder, whatever the case.
    auto *mask = FindControlAs<QComboBox>(&dialog, VDlgAddFiles::kMaskId);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->currentText(), QStringLiteral("*"));
    mask->setEditText(QStringLiteral("*.doc"));
    // Marking by mask adds to the marks already there: первое.doc comes back with 1 kb beside the
    // 2 kb of смета.DOC. The folder around it stays unmarked, which matters for the list collected
    // below.
    QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, VDlgAddFiles::kMarkId), Qt::LeftButton);
    EXPECT_EQ(FindItem(view, QStringLiteral("первое.doc"))->checkState(0), Qt::Checked);
    EXPECT_EQ(FindItem(view, QStringLiteral("второе.txt"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(letters->checkState(0), Qt::Unchecked);
    EXPECT_EQ(summary->text(), QStringLiteral("Всего отмечено 1 папок, 2 файлов (3 кб)"));

    QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The folder that is not marked keeps its marked file out.
    const VAddFileList expected{{Path("Документы") + "/", VAddFileType::Folder, 0},
                                {QStringLiteral("смета.DOC"), VAddFileType::File, 2048},
                                {QString(), VAddFileType::FolderEnd, 0},
                                {QStringLiteral("-= THE END=-"), VAddFileType::ListEnd, 0}};
    EXPECT_EQ(tree.Collect(), expected);
}

TEST_F(AddDialogsTest, FilesTreeOfAnExternalImportShowsItsMaskAndConfirmsItself)
{
    Write(Path("Документы/смета.doc"), 10);
    VAddFilesTree tree;
    tree.Build({Path("Документы")}, QStringLiteral("*.doc"));
    OpenInterfaceImport::SetMask(QStringLiteral("*.doc"));
    VClientContext::SetExternalCommand(1);
    VClientContext::SetQuiet(1);
    VDlgAddFiles dialog(tree);
    // With an external command in quiet mode exec() has to return by itself; nothing here presses
    // a button.
    const int result = dialog.exec();
    // These settings are static and outlive the test, so they are put back before the first check
    // that could end it early.
    VClientContext::SetQuiet(0);
    VClientContext::SetExternalCommand(0);
    OpenInterfaceImport::Clear();
    EXPECT_EQ(result, QDialog::Accepted);
    auto *mask = FindControlAs<QComboBox>(&dialog, VDlgAddFiles::kMaskId);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->currentText(), QStringLiteral("*.doc"));
}

TEST_F(AddDialogsTest, AddDocumentsNeedsAKindOfDocumentForCorrespondenceOnly)
{
    // The last column is the category expected in the options. A refused case has 0 there, which
    // is not compared.
    const struct
    {
        int kindRadio;
        QString docKind;
        bool accepted;
        int32_t category;
    } cases[] = {
        {VDlgAddDocuments::kInternalId, QString(), true, 3},
        {VDlgAddDocuments::kIncomingId, QString(), false, 0},
        {VDlgAddDocuments::kOutgoingId, QString(), false, 0},
        {VDlgAddDocuments::kIncomingId, QStringLiteral("Факс"), true, 1},
        {VDlgAddDocuments::kOutgoingId, QStringLiteral("Письмо"), true, 2},
    };
    for (const auto &c : cases) {
        VDocCreateParams options;
        VDlgAddDocuments dialog(options);
        // A new answerer for each case starts its count at zero, so a question from an earlier
        // case cannot be taken for this one.
        ScriptedAnswerer answerer;
        dialog.show();
        QApplication::processEvents();
        auto *date = FindControlAs<QDateEdit>(&dialog, VDlgAddDocuments::kDateId);
        ASSERT_NE(date, nullptr);
        // The date and its time are shown whole, inside the dialog.
        EXPECT_EQ(UiTest::ClippedTexts(&dialog), QStringList());
        EXPECT_LT(date->geometry().right(), FindControl(&dialog, VDlgAddDocuments::kTimeId)->x());
        // A point 64 pixels right of the time field's left edge must still lie within the dialog's
        // width.
        EXPECT_LE(FindControl(&dialog, VDlgAddDocuments::kTimeId)->mapTo(&dialog, QPoint(64, 0)).x(), dialog.width());
        EXPECT_FALSE(date->isEnabled());
        QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, VDlgAddDocuments::kUserDateId), Qt::LeftButton);
        EXPECT_TRUE(date->isEnabled());
        QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, c.kindRadio), Qt::LeftButton);
        FindControlAs<QComboBox>(&dialog, VDlgAddDocuments::kDocKindId)->setEditText(c.docKind);
        QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, VDlgAddDocuments::kTakeId), Qt::LeftButton);
        QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, VDlgAddDocuments::kAddId), Qt::LeftButton);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.kindRadio;
        if (!c.accepted) {
            ASSERT_EQ(answerer.Count(), 1);
            EXPECT_EQ(answerer.LastText(), QStringLiteral("Укажите тип документа (письмо,факс,пр.)."));
            EXPECT_EQ(options.category, 3); // untouched
            // The refusal leaves the dialog open with its options unwritten, so the test closes it
            // itself before the next case.
            dialog.reject();
            continue;
        }
        EXPECT_EQ(answerer.Count(), 0);
        EXPECT_EQ(options.category, c.category);
        EXPECT_EQ(options.docKind, c.docKind);
        EXPECT_EQ(options.dateSource, 1);
        EXPECT_EQ(options.takeAfterAdding, 1);
        // The date was never typed in, so only a plausible year is asked for; an empty or zero
        // time would fall below it.
        EXPECT_GE(options.date.GetLocalTime().date().year(), 1971);
        EXPECT_TRUE(options.encoding.isEmpty());
    }
}

} // namespace
