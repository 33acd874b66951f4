/*
 * Checks that moving a file to the trash either completes or leaves the file in place with an
 * error text. Each test works in its own temporary folder and redirects XDG_DATA_HOME into it, so
 * the home trash is looked for there and not in the user's real data folder.
 */
#include "vtrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT returns from this helper only, not from the calling test. The file is closed on
// return, so its content is written before the move.
void WriteFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
}

// Points the desktop's data folder somewhere else for one test.
class DataHomeOverride
{
public:
    // The old value is read in the initializer, before the body overwrites it.
    explicit DataHomeOverride(const QString &path) : m_old(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", QFile::encodeName(path)); }
    ~DataHomeOverride() { qputenv("XDG_DATA_HOME", m_old); }

private:
    QByteArray m_old;
};

TEST(TrashTest, MakesTheHomeTrashAndMovesTheFileThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared after dir, so it is destroyed first and the variable is put back before the folder
    // is removed.
    const DataHomeOverride data(dir.filePath(QStringLiteral("share")));   // does not exist yet
    const QString path = dir.filePath(QStringLiteral("отчёт.txt"));
    WriteFile(path);

    QString trashed;
    ASSERT_TRUE(VTrash::MoveToTrash(path, &trashed));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(trashed.startsWith(dir.filePath(QStringLiteral("share/Trash/files/")))) << qPrintable(trashed);
    EXPECT_TRUE(QFileInfo::exists(trashed));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("share/Trash/info/отчёт.txt.trashinfo"))));
}

TEST(TrashTest, NoUsableTrashLeavesTheFileWhereItWasAndFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where the data folder should be: no trash can be made there.
    WriteFile(dir.filePath(QStringLiteral("blocked")));
    const DataHomeOverride data(dir.filePath(QStringLiteral("blocked/share")));
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString oldCurrent = QDir::currentPath();
    // Trash folders made by mistake under a relative path would land in work, where the last two
    // checks look for them.
    ASSERT_TRUE(QDir::setCurrent(work));
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    WriteFile(path);

    QString error;
    const bool moved = VTrash::MoveToTrash(path, nullptr, &error);
    // Restored before any check or skip can leave the test, as work disappears with dir.
    QDir::setCurrent(oldCurrent);

    if (moved)
        GTEST_SKIP() << "a trash at the top of this file system took the file";
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/files")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/info")));
}

} // namespace
