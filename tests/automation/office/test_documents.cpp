// Comparison and printing of word-processor files through the office
// suite. The cases that need the suite skip, saying so, where it is not
// installed.

#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vdocmanipulator.h"
#include "vhooks.h"
#include "vinifile.h"
#include "vmodules.h"
#include "vofficedocuments.h"
#include "vofficesuite.h"
#include "vversiondiffview.h"
#include "xlsxdump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <poppler-qt6.h>

namespace {

// GTEST_SKIP returns from the function it stands in, so the macro has to be used in the test body
// itself. In a helper it would leave only the helper, and the test would go on without the suite.
#define REQUIRE_OFFICE()                                                                                               \
    if (!VOfficeSuite::IsAvailable())                                                                                  \
    GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui, python3-uno) is not installed: comparison and printing "   \
                    "through it are not checked here"

// Gives each test its own places for documents, profile and work files, and an opener that records
// results instead of showing them. A test that wants the desktop's opener has to take this one out
// first.
class OfficeDocuments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiTest::App();
        m_folder = TestEnv::MakeDir(QStringLiteral("documents"));
        // The automation log is read from the profile folder and the print settings from the work
        // folder. Pointing both into test folders keeps the tests off the files of whoever runs
        // them.
        m_globals.Settings().m_profileFolder = TestEnv::MakeDir(QStringLiteral("profile"));
        m_globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("work"));
        // Returning true tells the caller that the result was opened, so no message about a failed
        // opening follows. The paths collected here let a test check both that a result came and
        // that none did.
        VOfficeDocuments::SetResultOpener([this](const QString &path) {
            m_opened << path;
            return true;
        });
    }

    QString Docx(const QString &name, const QStringList &paragraphs)
    {
        const QString path = QDir(m_folder).filePath(name);
        // ASSERT cannot be used in a function that returns a value, so a failure is only recorded
        // here and the path is returned all the same.
        EXPECT_TRUE(MakeDocx(path, paragraphs));
        return path;
    }

    QString LogText()
    {
        return QString::fromUtf8(
            TestEnv::ReadFile(QDir(m_globals.Settings().m_profileFolder).filePath(QStringLiteral("Automation.log"))));
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    VHooks::Scope m_hooks;
    VClientGlobals m_globals;
    QString m_folder;
    QStringList m_opened;
};

} // namespace

TEST(OfficeTypes, ComparableAndDocFiles)
{
    // The table pins the answers as they are, including the less obvious ones: .ht and .vrtf are
    // comparable, .docx and an empty extension are not. The .RTF entry shows that letter case does
    // not matter.
    const struct {
        const char *extension;
        bool comparable;
    } cases[] = {{".doc", true},   {".RTF", true},   {".html", true}, {".xls", false}, {".c", true},
                 {".ht", true},    {".cpp", true},   {".h", true},    {".vrtf", true}, {".txt", true},
                 {".docx", false}, {".odt", false},  {".csv", false}, {"", false},     {".pdf", false}};
    // The list of comparable types decides, for both comparison commands.
    for (const auto &c : cases)
        EXPECT_EQ(VVersionDiff::IsComparableFile(QString::fromLatin1(c.extension)), c.comparable) << c.extension;
    // Only the extension of the last path component counts, in either letter case. A .docx file
    // does not pass because it begins with .doc, and a folder named a.doc does not make the readme
    // inside it a document.
    EXPECT_TRUE(VOfficeDocuments::IsDocFile(QStringLiteral("/tmp/a/Договор.DoC")));
    EXPECT_FALSE(VOfficeDocuments::IsDocFile(QStringLiteral("/tmp/a/Договор.docx")));
    EXPECT_FALSE(VOfficeDocuments::IsDocFile(QStringLiteral("/tmp/a.doc/readme")));
}

TEST_F(OfficeDocuments, MissingFilesAreNamedAndNothingStarts)
{
    // Takes the message boxes in place of a user and keeps their texts, so each step can be
    // checked by the number of boxes and the last text.
    ScriptedAnswerer answerer;
    const QString present = Docx(QStringLiteral("a.docx"), {QStringLiteral("текст")});
    const QString missing = QDir(m_folder).filePath(QStringLiteral("нет.docx"));
    // One file exists and the other does not. The result is 0 and a single box names both paths,
    // in the order in which they were passed.
    EXPECT_EQ(VOfficeDocuments::CompareFiles(nullptr, present, missing), 0);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Не найден один из файлов: %1 либо %2. Возможно, у Вас слишком "
                                                  "маленький размер кеша.")
                                       .arg(present, missing));
    EXPECT_EQ(VOfficeDocuments::PrintFile(nullptr, missing, true), 0);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Не найден файл %1").arg(missing));
    // The mask leaves only the icon bits of the style, so the check does not depend on which
    // buttons the box has.
    EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconHand);
    // "Печать" of the document list hands word-processor files, and only
    // those, to the same printing.
    EXPECT_EQ(VDocOperationWindows::PrintWithRegisteredPrinter(missing), -1);
    // Before Install nobody takes the file and the answer is -1. Afterwards a word-processor file
    // gets an answer from PrintFile, here 0 because it is missing, while a.txt still gets -1
    // although it does not exist either: the type is judged first.
    VOfficeDocuments::Install();
    EXPECT_EQ(VDocOperationWindows::PrintWithRegisteredPrinter(QDir(m_folder).filePath(QStringLiteral("a.txt"))), -1);
    // Earlier steps have already left boxes behind, so the next check counts from here and expects
    // exactly one more.
    const int asked = answerer.Count();
    EXPECT_EQ(VDocOperationWindows::PrintWithRegisteredPrinter(missing), 0);
    EXPECT_EQ(answerer.Count(), asked + 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Не найден файл %1").arg(missing));
    EXPECT_TRUE(m_opened.isEmpty());
    // Printing a missing file does not touch the report settings.
    EXPECT_FALSE(QFile::exists(QDir(m_globals.Settings().m_workFolder).filePath(QStringLiteral("HalvexToExcelSetup.ini"))));
}

// The office helper runs as the user, so it is taken only from beside the
// program (its own folder, then share/tessivo beside it) and only where no
// other user could have put or changed it; the source tree it was built
// from counts only for a build made for the tests. A module another user
// could have changed is not loaded either.
TEST_F(OfficeDocuments, TheHelperIsTakenOnlyFromBesideTheProgramWhereNoOtherUserCouldPutIt)
{
    const QString name = QStringLiteral("tessivo-office-helper.py");
    // Serves as both user and group id, so it must differ from those the test runs under. Giving a
    // file away to it takes root's rights.
    constexpr uid_t kOther = 65534;
    struct Case
    {
        const char *name;
        // A null pointer means that no helper is put anywhere. Otherwise this is a folder relative
        // to the installation's root.
        const char *planted; // below the installation: the helper's place
        // Run on the planted file to make it, or the folder around it, unacceptable. An empty
        // function leaves the file as planted, and a false result stops the test, since the case
        // would then prove nothing.
        std::function<bool(const QString &file)> spoil;
        bool used;
    };
    const auto chown = [](const QString &path) { return ::chown(QFile::encodeName(path).constData(), kOther, kOther) == 0; };
    const auto othersWrite = [](const QString &path) {
        struct stat info;
        // The write bit is added to the bits already there, so nothing else about the file
        // changes: 0644 becomes 0646. The mask 07777 drops the file type, which stat returns in
        // the same field.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0
            && ::chmod(QFile::encodeName(path).constData(), (info.st_mode & 07777) | S_IWOTH) == 0;
    };
    // Another group (with write access) on the file, or only root's.
    const auto groupWrite = [](gid_t group) {
        // An owner of uid_t(-1) tells chown to leave the owner alone, so only the group can be the
        // reason for a refusal. The mode is read after the group has changed, and 0644 becomes
        // 0664.
        return [group](const QString &path) {
            struct stat info;
            return ::chown(QFile::encodeName(path).constData(), uid_t(-1), group) == 0
                && ::stat(QFile::encodeName(path).constData(), &info) == 0
                && ::chmod(QFile::encodeName(path).constData(), (info.st_mode & 07777) | S_IWGRP) == 0;
        };
    };
    const auto folderOf = [](const QString &file) { return QFileInfo(file).absolutePath(); };
    // Each refused case but the first and last differs from an accepted one in a single property,
    // of the file or of its folder. Write access for a group is no reason by itself: with root's
    // group the helper is used, with another group it is not.
    const Case cases[] = {
        {"missing", nullptr, {}, false},
        {"installed in share/tessivo", "share/tessivo", {}, true},
        {"installed beside the program", "bin", {}, true},
        {"owned by another user", "share/tessivo", chown, false},
        {"in a folder owned by another user", "share/tessivo", [&](const QString &f) { return chown(folderOf(f)); },
         false},
        {"writable by others", "share/tessivo", othersWrite, false},
        {"in a folder writable by others", "share/tessivo", [&](const QString &f) { return othersWrite(folderOf(f)); },
         false},
        {"writable by its group", "share/tessivo", groupWrite(kOther), false},
        {"in a folder writable by its group", "share/tessivo",
         [&](const QString &f) { return groupWrite(kOther)(folderOf(f)); }, false},
        {"writable by root's group only", "share/tessivo", groupWrite(0), true},
        {"in the build machine's folder above the program", "helper-at-build", {}, false},
    };
    // Both places are created in every case, so a helper that is not found was never missed merely
    // because its folder did not exist.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = TestEnv::MakeDir(QStringLiteral("install"));
        const QString program = root + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(program));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/share/tessivo")));
        QString planted;
        if (c.planted) {
            ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(c.planted)));
            planted = root + QLatin1Char('/') + QString::fromUtf8(c.planted) + QLatin1Char('/') + name;
            ASSERT_TRUE(TestEnv::WriteFile(planted, "print('helper')\n"));
            // The mode is set to 0644 explicitly. Otherwise the umask of whoever runs the tests
            // could leave the file writable by its group, and the cases that expect the helper to
            // be accepted would fail.
            ASSERT_TRUE(QFile::setPermissions(planted, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            if (c.spoil)
                ASSERT_TRUE(c.spoil(planted)) << "the test runs as root to give a file to another user";
        }
        // The second argument asks for the folders of a build not made for the tests, so the
        // source tree cannot supply a helper. A hit comes back as the canonical path, hence the
        // same conversion on the expected side.
        const QString found = VOfficeSuite::FindHelper(VOfficeSuite::HelperFolders(program, false));
        EXPECT_EQ(found, c.used ? QFileInfo(planted).canonicalFilePath() : QString());
    }

    // The source tree: a build made for the tests finds the helper there
    // too; asked for a build that is not, nothing is found there.
    const QString empty = TestEnv::MakeDir(QStringLiteral("bare")) + QStringLiteral("/bin");
    // No helper is planted near this folder, so the two calls differ only in the flag, and what
    // the second one finds can come only from the source tree's tools folder.
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_EQ(VOfficeSuite::FindHelper(VOfficeSuite::HelperFolders(empty, false)), QString());
    EXPECT_TRUE(VOfficeSuite::FindHelper(VOfficeSuite::HelperFolders(empty, true)).endsWith(QStringLiteral("/tools/") + name));
    // This program's own: the copy the build put beside it.
    EXPECT_EQ(VOfficeSuite::HelperPath(), QDir(VModules::ProgramFolder()).filePath(name));

    // A helper refused is named to the user with the reason, rather than
    // the user being sent to install a suite that is installed.
    {
        ScriptedAnswerer answerer;
        const QString planted = TestEnv::MakeDir(QStringLiteral("planted")) + QLatin1Char('/') + name;
        ASSERT_TRUE(TestEnv::WriteFile(planted, "print('helper')\n"));
        ASSERT_TRUE(groupWrite(kOther)(planted));
        // A path set by hand goes through the same check of ownership and rights, which is what
        // makes this refusal possible.
        VOfficeSuite::SetHelperPathForTests(planted);
        // Both documents exist, so the helper is the only thing that can stop the comparison.
        EXPECT_EQ(VOfficeDocuments::CompareFiles(nullptr, Docx(QStringLiteral("a.docx"), {QStringLiteral("раз")}),
                                                 Docx(QStringLiteral("b.docx"), {QStringLiteral("два")})),
                  0);
        // Taken back before the ASSERT below, which could leave the test early with the path still
        // set for the tests that follow.
        VOfficeSuite::SetHelperPathForTests(QString());
        ASSERT_EQ(answerer.Count(), 1);
        const QString told = answerer.LastText();
        EXPECT_TRUE(told.contains(planted) && told.contains(QStringLiteral("доступен для записи группе"))
                    && !told.contains(QStringLiteral("не установлен пакет")))
            << told.toStdString();
        EXPECT_TRUE(m_opened.isEmpty());
    }

    // A module in a folder others may write to is not loaded.
    const QString modules = TestEnv::MakeDir(QStringLiteral("modules"));
    // A real module is copied, so it would be loadable as a file, and the rights of the folder are
    // what stands in the way.
    ASSERT_TRUE(QFile::copy(QDir(VModules::ProgramFolder()).filePath(QStringLiteral("tessivo-xlsx.so")),
                            modules + QStringLiteral("/tessivo-xlsx.so")));
    ASSERT_TRUE(othersWrite(modules));
    VModules::SetSearchFolders({modules});
    QString error;
    EXPECT_EQ(VModules::Load(QStringLiteral("tessivo-xlsx"), 1, &error), nullptr);
    VModules::SetSearchFolders({});
    EXPECT_TRUE(error.contains(QStringLiteral("writable by others"))) << error.toStdString();
    // Nor one its group may write to; the user reads which file and why.
    const QString grouped = TestEnv::MakeDir(QStringLiteral("grouped"));
    const QString module = grouped + QStringLiteral("/tessivo-xlsx.so");
    ASSERT_TRUE(QFile::copy(QDir(VModules::ProgramFolder()).filePath(QStringLiteral("tessivo-xlsx.so")), module));
    // The mode is fixed first because a copied file takes over the rights of its source. With the
    // group's write bit added it is then exactly 0664, the number the user's text is expected to
    // name.
    ASSERT_TRUE(QFile::setPermissions(module, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
    ASSERT_TRUE(groupWrite(kOther)(module));
    VModules::SetSearchFolders({grouped});
    // The variable still holds the text of the previous refusal. That one speaks of others and not
    // of a group, so a stale text could not pass the check below.
    EXPECT_EQ(VModules::Load(QStringLiteral("tessivo-xlsx"), 1, &error), nullptr);
    // Load gives a technical reason in English, while this is the text for the user. It is fetched
    // while the refused folder is still the one searched, before the folders are reset.
    const QString told = VModules::UnavailableText(QStringLiteral("tessivo-xlsx"));
    VModules::SetSearchFolders({});
    EXPECT_TRUE(error.contains(QStringLiteral("writable by group"))) << error.toStdString();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Не загружен модуль программы «tessivo-xlsx»: файл %1 доступен для "
                                               "записи группе")
                                    .arg(module))
                && told.contains(QStringLiteral("права 0664")) && told.endsWith(QStringLiteral("Переустановите программу.")))
        << told.toStdString();
}

TEST_F(OfficeDocuments, WithoutTheSuiteTheUserIsToldAndNothingHangs)
{
    ScriptedAnswerer answerer;
    // The path leads to a file that does not exist, so the suite counts as unavailable even on a
    // machine where it is installed.
    VOfficeSuite::SetHelperPathForTests(QDir(m_folder).filePath(QStringLiteral("no-helper.py")));
    const QString first = Docx(QStringLiteral("a.docx"), {QStringLiteral("раз")});
    const QString second = Docx(QStringLiteral("b.docx"), {QStringLiteral("два")});
    EXPECT_EQ(VOfficeDocuments::CompareFiles(nullptr, first, second), 0);
    // The preview's PDF is not made either, and the reason is given back.
    QString reason;
    // The preview reports its failure through the return value and the reason, without a box. That
    // is why the count below is still 1, from the comparison alone.
    EXPECT_FALSE(VOfficeDocuments::ConvertForPreview(first, QDir(m_folder).filePath(QStringLiteral("a.pdf")), &reason));
    EXPECT_FALSE(reason.isEmpty());
    VOfficeSuite::SetHelperPathForTests(QString());
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(answerer.LastText().startsWith(QStringLiteral("Ошибка при сравнении версий в MS Word: ")));
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(OfficeDocuments, VersionsOfWordFilesAreComparedWithTrackedChanges)
{
    REQUIRE_OFFICE();
    ScriptedAnswerer answerer;
    // The log is written only on request, and the steps checked further down are read from it.
    m_globals.Settings().m_EnableAutomationLog = 1;
    VOfficeDocuments::Install();
    // The versions view hands word-processor files to the suite.
    VVersionComparison comparison;
    // One paragraph is the same, one differs in a number and one exists only in the newer file.
    // The result must therefore contain both a deletion and insertions.
    comparison.olderPath = Docx(QStringLiteral("v1.docx"), {QStringLiteral("Договор поставки"),
                                                            QStringLiteral("Срок: 10 дней")});
    comparison.newerPath = Docx(QStringLiteral("v2.docx"), {QStringLiteral("Договор поставки"),
                                                            QStringLiteral("Срок: 20 дней"),
                                                            QStringLiteral("Новый пункт")});
    comparison.newer.SetName(QStringLiteral("Договор"));
    comparison.newer.SetExtension(QStringLiteral(".docx"));
    EXPECT_EQ(ShowVersionComparison(nullptr, comparison), VVersionCompareOutcome::Shown);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_opened.first().endsWith(QStringLiteral(".docx")));
    // The result has its folder to itself, so no working copies were left beside it. The next
    // check makes sure that other users cannot read it.
    EXPECT_EQ(QFileInfo(m_opened.first()).dir().entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo(m_opened.first()).permission(QFileDevice::ReadOther));
    // A .docx file is a zip archive with its text in this member. Tracked insertions are w:ins
    // elements there and tracked deletions w:del.
    const QByteArray body = ZipMember(m_opened.first(), QStringLiteral("word/document.xml"));
    EXPECT_TRUE(body.contains("<w:ins ")) << body.left(400).toStdString();
    EXPECT_TRUE(body.contains("<w:del "));
    EXPECT_TRUE(body.contains("Новый пункт"));
    // Each step of the suite in the automation log, two lines an entry.
    const QString log = LogText();
    // The pattern includes the line ends on both sides, so a step has to be the whole second line
    // of an entry and not just part of a longer text.
    for (const char *step : {"after objWordApp.CreateDispatch", "after objWordApp.GetDocuments()",
                             "after objDoc = docs.Open", "after objDoc.SetShowRevisions( TRUE )",
                             "after objDoc.Compare", "after All"})
        EXPECT_TRUE(log.contains(QStringLiteral("\r\n : %1\r\n").arg(QString::fromLatin1(step)))) << step;
    EXPECT_FALSE(log.contains(QStringLiteral("AcceptAll")));

    // Copies with the same text: no result, the files are said to be equal.
    const QString copy = Docx(QStringLiteral("v3.docx"), {QStringLiteral("Договор поставки"),
                                                          QStringLiteral("Срок: 10 дней")});
    // Equal files count as a successful comparison: the result is 1 and the user gets a message,
    // but no file is opened, so the number of opened results stays at 1.
    EXPECT_EQ(VOfficeDocuments::CompareFiles(nullptr, copy, comparison.olderPath), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Файлы полностью эквивалентны!"));
    EXPECT_EQ(m_opened.size(), 1);
}

// The comparison's result where no program on the desktop opens it: the
// desktop's opener (a stand-in) gives up after the comparison has come back,
// and the user learns where the result lies; nothing reaches the terminal.
TEST_F(OfficeDocuments, AComparisonResultNoProgramOpensIsToldByItsFile)
{
    REQUIRE_OFFICE();
    ScriptedAnswerer answerer;
    // Removes the recorder set up by the fixture, so the result goes to the desktop's own opener,
    // which the test replaces through PATH.
    VOfficeDocuments::SetResultOpener(nullptr);
    const TestEnv::EmptyDesktop desktop;
    const QString programs = TestEnv::MakeDir(QStringLiteral("opener"));
    ASSERT_TRUE(TestEnv::WriteStandInProgram(programs, QStringLiteral("xdg-open"), true, 3));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(programs) + ":/usr/bin:/bin");
    const QString older = Docx(QStringLiteral("v1.docx"), {QStringLiteral("Срок: 10 дней")});
    const QString newer = Docx(QStringLiteral("v2.docx"), {QStringLiteral("Срок: 20 дней")});
    QByteArray terminal;
    {
        TestEnv::TerminalCapture capture;
        EXPECT_EQ(VOfficeDocuments::CompareFiles(nullptr, newer, older), 1);
        EXPECT_TRUE(UiTest::WaitFor([&] { return QFile::exists(programs + QStringLiteral("/started")); }, 10000));
        EXPECT_EQ(answerer.Count(), 0) << "the comparison came back while the opener works";
        TestEnv::WriteFile(programs + QStringLiteral("/release"), {});
        EXPECT_TRUE(UiTest::WaitFor([&] { return answerer.Count() > 0; }, 10000)) << "a box came";
        terminal = capture.Restore();
    }
    qputenv("PATH", path);
    EXPECT_FALSE(terminal.contains("stand-in complaint")) << terminal.constData();
    ASSERT_EQ(answerer.Count(), 1);
    const QString text = answerer.LastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка при сравнении версий в MS Word: результат /"))) << text.toStdString();
    // The result is named after the newer file, v2, which is the first of the two paths passed to
    // the comparison.
    EXPECT_TRUE(text.contains(QStringLiteral("v2 - сравнение.docx не открыт"))) << text.toStdString();
}

// The preview of a Word file: a PDF with the document's own text and pages.
TEST_F(OfficeDocuments, ThePreviewPdfOfAWordFileHoldsItsText)
{
    REQUIRE_OFFICE();
    const QString document = Docx(QStringLiteral("Приказ.docx"), {QStringLiteral("Текст приказа")});
    const QString pdf = QDir(m_folder).filePath(QStringLiteral("Приказ.pdf"));
    QString reason;
    // An ASSERT, because the steps below load the file that this call writes.
    ASSERT_TRUE(VOfficeDocuments::ConvertForPreview(document, pdf, &reason)) << reason.toStdString();
    const std::unique_ptr<Poppler::Document> shown = Poppler::Document::load(pdf);
    ASSERT_TRUE(shown);
    ASSERT_GE(shown->numPages(), 1);
    // An empty rectangle asks Poppler for the text of the whole page.
    EXPECT_TRUE(shown->page(0)->text(QRectF()).contains(QStringLiteral("Текст приказа")));
}

TEST_F(OfficeDocuments, PrintingSendsAPdfWithTheMarginsToTheQueue)
{
    REQUIRE_OFFICE();
    ScriptedAnswerer answerer;
    // A stand-in print queue that keeps what it is given.
    const QString bin = TestEnv::MakeDir(QStringLiteral("bin"));
    const QString received = QDir(m_folder).filePath(QStringLiteral("received"));
    // The script writes its arguments one to a line and copies the second one, because the first
    // is expected to be the -- marker. The copy lets the test examine the PDF whatever happens to
    // the original after printing.
    ASSERT_TRUE(TestEnv::WriteFile(QDir(bin).filePath(QStringLiteral("lp")),
                                   QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.args'\ncp \"$2\" '%1.pdf'\n")
                                       .arg(received)
                                       .toUtf8()));
    // The script must be executable to be started by name through PATH.
    QFile::setPermissions(QDir(bin).filePath(QStringLiteral("lp")), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front of the existing path, so this lp is found before a real one while the suite's
    // programs stay reachable.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    const QString work = m_globals.Settings().m_workFolder;
    ASSERT_TRUE(TestEnv::WriteFile(QDir(work).filePath(QStringLiteral("HalvexToExcelSetup.ini")),
                                   "[WORD]\nmargin_left=5\nmargin_top=4\n"));
    // The name contains a semicolon, spaces and a tilde, which a shell would interpret. It has to
    // reach the queue as a single argument, which the count of two below confirms.
    const QString document = Docx(QStringLiteral("Письмо; rm -rf ~.docx"), {QStringLiteral("Текст письма")});
    const int result = VOfficeDocuments::PrintFile(nullptr, document, true);
    qputenv("PATH", path);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    const QStringList args = QString::fromUtf8(TestEnv::ReadFile(received + QStringLiteral(".args")))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 2);
    // The marker ends the options, so a file name beginning with a dash would not be taken for
    // one.
    EXPECT_EQ(args[0], QStringLiteral("--"));
    EXPECT_TRUE(args[1].endsWith(QStringLiteral("Письмо; rm -rf ~.pdf")));
    const QByteArray pdf = TestEnv::ReadFile(received + QStringLiteral(".pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The text starts at the margins set: 5 cm from the left, 4 cm from the top.
    const std::unique_ptr<Poppler::Document> printed = Poppler::Document::loadFromData(pdf);
    ASSERT_TRUE(printed);
    ASSERT_GE(printed->numPages(), 1);
    const std::unique_ptr<Poppler::Page> page = printed->page(0);
    const auto words = page->textList();
    ASSERT_FALSE(words.empty());
    const QRectF first = words.front()->boundingBox();
    // PDF lengths are in points, 72 to an inch, and an inch is 2.54 cm. So 5 cm is about 141.7
    // points from the left, and 4 cm is about 113.4 from the top.
    EXPECT_NEAR(first.left(), 5 / 2.54 * 72, 3);
    EXPECT_NEAR(first.top(), 4 / 2.54 * 72, 6);
    // The settings file now holds every key; the margins were the ones set.
    VIniFile settings(QDir(work).filePath(QStringLiteral("HalvexToExcelSetup.ini")));
    ASSERT_TRUE(settings.Load());
    // The test wrote 5, and the file now holds 5.00, so the value was kept and written back in the
    // program's own format. The EXCEL key was never written by the test and can only come from the
    // defaults.
    EXPECT_EQ(settings.Value(QStringLiteral("WORD"), QStringLiteral("margin_left")), QStringLiteral("5.00"));
    EXPECT_EQ(settings.Value(QStringLiteral("EXCEL"), QStringLiteral("columnWidth_5")), QStringLiteral("175"));
}
