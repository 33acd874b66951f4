// The document operation's handling of what a server gives it as places:
// working folders and compound part paths are data, never a way out of the
// folder meant for them; and its parts list.

#include "scriptedanswerer.h"
#include "testenv.h"

#include "vdocmanipulator.h"
#include "vmarkuptext.h"
#include "vnamevalidator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

TEST(DocManipulatorPaths, ServerGivenPartPathsStayBelowTheirRoot)
{
    struct Case
    {
        const char *given;
        const char *expected; // empty: refused
    };
    const Case cases[] = {
        {"глава.txt", "глава.txt"},
        {"главы\\вторая\\глава.txt", "главы/вторая/глава.txt"},
        {"a/./b//c.txt", "a/b/c.txt"},
        {"..\\outside.txt", ""},
        {"a/../../b.txt", ""},
        {"a/..", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share\\x.txt", ""},
        {"C:\\Windows\\x.txt", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(VNameValidator::Cleaned(VNameValidator::Kind::RelativePath, QString::fromUtf8(c.given)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(DocManipulatorPaths, FileNamesFromTheServerAreNamesOnly)
{
    const struct
    {
        const char *name;
        bool safe;
    } cases[] = {
        {"Отчёт.txt", true}, {"a b.doc", true}, {"..", false}, {".", false}, {"", false},
        {"a/b.txt", false},  {"a\\b.txt", false}, {".bash_profile", false}, {"Важный ★.txt", false},
        {"nul.txt", false},  {"a?b.txt", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, QString::fromUtf8(c.name)), c.safe);
    }
}

TEST(DocManipulatorPaths, AWorkingFolderIsUsedOnlyWhenItIsALocalAbsoluteFolder)
{
    const QString root = TestEnv::MakeDir(QStringLiteral("workdirs"));
    const QString existing = root + QStringLiteral("/есть");
    ASSERT_TRUE(QDir().mkpath(existing));
    struct Case
    {
        QString given;
        QString expected; // empty: the cache is used
    };
    // Outside the folders the user allowed: asked by its full path, and
    // neither used nor created when the user says No.
    const QString elsewhere = TestEnv::MakeDir(QStringLiteral("elsewhere")) + QStringLiteral("/папка");
    const Case cases[] = {
        {elsewhere, QString()},
        {existing, existing},
        {existing + QStringLiteral("/"), existing},
        {root + QStringLiteral("/новая/папка"), root + QStringLiteral("/новая/папка")},
        {QStringLiteral("C:\\Документы"), QString()},
        {QStringLiteral("relative/folder"), QString()},
        {root + QStringLiteral("/a/../../escape"), QString()},
        {root + QStringLiteral("/.config/autostart"), QString()},
        {QString(), QString()},
    };
    VDocEnvironment environment;
    environment.allowedFolders = {root};
    VDocManipulator manipulator{environment};
    ScriptedAnswerer answers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        VDocumentRecord record;
        record.SetWorkingDir(c.given);
        EXPECT_EQ(manipulator.GetWorkDir(record), c.expected);
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.expected).isDir()) << "a missing working folder is created";
        }
    }
    // The folder outside is asked about; each refused one is shown with its
    // reason; an empty one is none and says nothing.
    ASSERT_EQ(answers.Count(), 5);
    EXPECT_TRUE(answers.Questions().at(0).text.contains(elsewhere)) << answers.Questions().at(0).text.toStdString();
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(answers.Questions().at(i).text.contains(QStringLiteral("не может быть рабочим каталогом документа")))
            << answers.Questions().at(i).text.toStdString();
        EXPECT_TRUE(answers.Questions().at(i).text.contains(EscapeMarkup(cases[i + 3].given)))
            << answers.Questions().at(i).text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/escape")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.config")));
}

TEST(DocManipulatorParts, InsertAndRemoveOnlyWithinTheArray)
{
    auto link = [](int32_t part) {
        VCompoundLink l;
        l.SetHMaster(1);
        l.SetHPart(part);
        return l;
    };
    VPartArray parts;
    EXPECT_FALSE(parts.InsertAt(0, link(9))) << "an empty array has no index 0";
    parts.Add(link(2));
    parts.Add(link(3));
    EXPECT_TRUE(parts.InsertAt(0, link(1)));
    EXPECT_FALSE(parts.InsertAt(3, link(4)));
    EXPECT_FALSE(parts.RemoveAt(-1));
    ASSERT_EQ(parts.GetSize(), 3);
    EXPECT_EQ(parts.GetAt(0).GetHPart(), 1);
    EXPECT_TRUE(parts.RemoveAt(1));
    EXPECT_EQ(parts.GetAt(1).GetHPart(), 3);
    VPartArray copy;
    copy.Add(link(7));
    copy.Copy(parts);
    EXPECT_EQ(copy.Links(), parts.Links());
}

} // namespace
