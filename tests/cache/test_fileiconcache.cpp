// The file-type icon cache: one icon per image list and extension, program
// files with their own icons, and forgetting a list.

#include "vfileiconcache.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

namespace {

class FileIconCacheTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        SetProgramIconExtractor([this](const QString &path) {
            extracted.append(path);
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            return QIcon(pixmap);
        });
    }
    void TearDown() override
    {
        SetProgramIconExtractor({});
        ForgetImageListIcons(&first);
        ForgetImageListIcons(&second);
    }
    QStringList extracted;
    int owner = 0;
    VFileIconList first{&owner};
    VFileIconList second;
};

TEST_F(FileIconCacheTest, OneIconPerListAndExtension)
{
    const int a = GetFileIconIndex(first, nullptr, QStringLiteral("report.DOC"));
    const int b = GetFileIconIndex(first, nullptr, QStringLiteral("/x/plan.doc"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(first.Count(), 1);
    EXPECT_EQ(GetFileIconIndex(second, nullptr, QStringLiteral("plan.doc")), 0);
    EXPECT_EQ(second.Count(), 1);
    const int none = GetFileIconIndex(first, nullptr, QStringLiteral("README"));
    EXPECT_EQ(GetFileIconIndex(first, nullptr, QStringLiteral("LICENSE")), none);
    EXPECT_EQ(first.Count(), 2);
    EXPECT_EQ(FileIconCacheSize(), 3);

    // Forgetting by the list's owner: the next request adds the icon again.
    ForgetImageListIcons(&owner);
    EXPECT_EQ(FileIconCacheSize(), 1);
    EXPECT_EQ(GetFileIconIndex(first, nullptr, QStringLiteral("report.doc")), 2);
}

TEST_F(FileIconCacheTest, ProgramFilesShowTheirOwnIcon)
{
    const QString dir = TestEnv::MakeDir(QStringLiteral("programs"));
    TestEnv::WriteFile(dir + QStringLiteral("/one.exe"), "MZ");
    TestEnv::WriteFile(dir + QStringLiteral("/two.EXE"), "MZ");
    EXPECT_EQ(GetFileIconIndex(first, nullptr, dir + QStringLiteral("/one.exe")), 0);
    EXPECT_EQ(GetFileIconIndex(first, nullptr, dir + QStringLiteral("/two.EXE")), 1);
    EXPECT_EQ(GetFileIconIndex(first, nullptr, dir + QStringLiteral("/one.exe")), 2) << "added on every call";
    EXPECT_EQ(extracted.size(), 3);
    EXPECT_EQ(FileIconCacheSize(), 0);

    // A program that is not there falls back to the cached type icon.
    const int type = GetFileIconIndex(first, nullptr, dir + QStringLiteral("/missing.exe"));
    EXPECT_EQ(GetFileIconIndex(first, nullptr, QStringLiteral("other.exe")), type);
    EXPECT_EQ(extracted.size(), 3);
    EXPECT_EQ(FileIconCacheSize(), 1);

    // A program without an icon of its own too.
    SetProgramIconExtractor([](const QString &) { return QIcon(); });
    EXPECT_EQ(GetFileIconIndex(first, nullptr, dir + QStringLiteral("/one.exe")), type);
}

} // namespace
