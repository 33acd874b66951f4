// The developers' tool for control descriptions: where it may write, the
// string table it appends to, and the help page it makes.

#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vcontrolid.h"
#include "vcp1251.h"
#include "vdlginputctrldescription.h"
#include "vinifile.h"
#include "vworkdir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Offers a small dialog to describe and a header that names its controls. The ids set on the two
// edits, 3025 and 3020, match the header's IDC_NAME and IDC_FULLNAME, and 777 is the dialog's own
// id, IDD_SAMPLE.
class CtrlDescriptionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_data = VDlgInputCtrlDescription::DataFolder();
        m_resource = TestEnv::MakeDir(QStringLiteral("src")) + QStringLiteral("/resource.h");
        // The header is uneven on purpose of the tests: the 3020 line ends in a bare line feed and
        // has narrower spacing, and 3333 stands on a line without a name, which the test of
        // controls without a symbol relies on.
        TestEnv::WriteFile(m_resource, "// resource\r\n#define IDD_SAMPLE                      777\r\n"
                                       "#define IDC_NAME                        3025\r\n"
                                       "#define IDC_FULLNAME  3020\n"
                                       "                                3333\r\n");
        // The title and the first edit's text turn up again in the generated help page; the second
        // edit has no text.
        m_described.setWindowTitle(QStringLiteral("Образец"));
        auto *name = new QLineEdit(QStringLiteral("текст"), &m_described);
        SetControlId(name, 3025);
        auto *full = new QLineEdit(&m_described);
        SetControlId(full, 3020);
    }

    // Output paths lie inside the data folder, where writing is allowed. Without a dialogId the
    // tool is not told which dialog it describes; with 777 it derives the page name
    // IDD_SAMPLE.html.
    std::unique_ptr<VDlgInputCtrlDescription> Tool(int id, int dialogId = 0)
    {
        auto tool = std::make_unique<VDlgInputCtrlDescription>(&m_described, id, dialogId);
        tool->SetPaths(m_resource, m_data + QStringLiteral("/Output.h"), m_data + QStringLiteral("/Help/Out.html"));
        return tool;
    }
    // Decodes the bytes as code page 1251, so the Russian text can be compared directly. A file
    // that cannot be opened reads as an empty string.
    static QString Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? VCp1251::ToUnicode(file.readAll()) : QString();
    }

    QDialog m_described;
    QString m_data;
    QString m_resource;
};

TEST_F(CtrlDescriptionTest, WritesOnlyInsideItsDataFolder)
{
    const QString outside = TestEnv::MakeDir(QStringLiteral("elsewhere"));
    // Two ways out through links: a folder link, and a file link whose target this test never
    // creates. Both must be refused although their paths begin with the data folder.
    ASSERT_TRUE(QFile::link(outside, m_data + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/x.h"), m_data + QStringLiteral("/linked.h")));
    // Comparing the start of the path is not enough: data/new/../../Output.h begins with the data
    // folder but climbs two levels after going down one, and so ends beside it. Folders that do
    // not exist yet are allowed, while relative paths, the empty path and the data folder itself
    // are not.
    const struct
    {
        QString path;
        bool allowed;
    } cases[] = {
        {m_data + QStringLiteral("/Output.h"), true},
        {m_data + QStringLiteral("/new/deeper/Output.html"), true},
        {m_data + QStringLiteral("/../Output.h"), false},
        {m_data + QStringLiteral("/new/../../Output.h"), false},
        {outside + QStringLiteral("/Output.h"), false},
        {m_data + QStringLiteral("/link/Output.h"), false},
        {m_data + QStringLiteral("/linked.h"), false},
        {QStringLiteral("Output.h"), false},
        {QStringLiteral("P:\\Tessivo\\Output.h"), false},
        {QString(), false},
        {m_data, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDlgInputCtrlDescription::MayWrite(c.path), c.allowed) << c.path.toStdString();

    // A refused output path keeps the tool open and writes nothing.
    ScriptedAnswerer answers;
    auto tool = Tool(3025);
    // Prepared with good paths first, so that the refusal below can come only from the output path
    // swapped in afterwards.
    ASSERT_TRUE(tool->Prepare());
    tool->SetPaths(m_resource, outside + QStringLiteral("/Output.h"), m_data + QStringLiteral("/o.html"));
    EXPECT_FALSE(tool->OnWriteAndClose());
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/Output.h")));
    // The message has to name the folder where writing is allowed.
    EXPECT_TRUE(answers.LastText().contains(m_data)) << answers.LastText().toStdString();
}

TEST_F(CtrlDescriptionTest, AppendsToTheStringTableAndReadsTheDescriptionBack)
{
    ScriptedAnswerer answers;
    {
        // The first tool is destroyed at the end of this block, so the second one below can know
        // the description only from the file.
        auto tool = Tool(3025);
        ASSERT_TRUE(tool->Prepare());
        EXPECT_EQ(FindControlAs<QLineEdit>(tool.get(), VDlgInputCtrlDescription::kSymbolId)->text(),
                  QStringLiteral("IDC_NAME"));
        // Quotes inside the text are doubled in the string table, as resource scripts require, and
        // must come back single when the description is read.
        tool->SetDescription(QStringLiteral("Имя \"для входа\""));
        EXPECT_TRUE(tool->OnWriteAndClose());
    }
    const QString output = m_data + QStringLiteral("/Output.h");
    // The file opens with a reminder to add END by hand, and the table is left without it, so that
    // later entries can be appended at the end.
    EXPECT_EQ(Read(output), QStringLiteral("по окончании заполнения добавить в конце END\r\n\r\nSTRINGTABLE PRELOAD "
                                           "DISCARDABLE\r\nBEGIN\r\n    IDC_NAME   \"Имя \"\"для входа\"\"\"\r\n"));
    // The paths are remembered for the next time.
    EXPECT_EQ(VProfile::GetString(WinIniPath(), QStringLiteral("TESSIVO1"), QStringLiteral("OutputFile")), output);
    EXPECT_EQ(VProfile::GetString(WinIniPath(), QStringLiteral("TESSIVO1"), QStringLiteral("ResourceFile")),
              m_resource);

    // Opened again for that dialog, it offers the description to edit.
    auto again = Tool(3025, 777);
    QString description;
    EXPECT_TRUE(again->FindDescription(3025, description, false));
    EXPECT_EQ(description, QStringLiteral("Имя \"для входа\""));
    // Queued before Prepare, which finds the existing description and asks about it; Yes loads the
    // old text into the tool for editing.
    answers.Answer(VMB::IdYes);
    ASSERT_TRUE(again->Prepare());
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("{b}Имя \"для входа\"{n}")));
    EXPECT_EQ(again->Description(), QStringLiteral("Имя \"для входа\""));
    EXPECT_EQ(again->HtmlPath(), m_data + QStringLiteral("/Help/IDD_SAMPLE.html"));
    again->SetDescription(QStringLiteral("Второе"));
    EXPECT_TRUE(again->OnWriteAndClose());
    // The second write puts its line at the end of the file, and from then on the lookup must
    // return the new text, not the first.
    EXPECT_TRUE(Read(output).endsWith(QStringLiteral("    IDC_NAME   \"Второе\"\r\n")));
    EXPECT_TRUE(again->FindDescription(3025, description, false));
    EXPECT_EQ(description, QStringLiteral("Второе"));
}

TEST_F(CtrlDescriptionTest, ControlsWithoutASymbolCloseTheToolWithTheirMessage)
{
    // Three different failures: an id of -1, a number the header does not contain, and a number
    // that is there but has no constant before it.
    const struct
    {
        int id;
        QString message;
    } cases[] = {
        {-1, QStringLiteral("Это обычный статик, его описывать не надо ( Id=-1 )")},
        {4242, QStringLiteral("Control_ID с таким значением ( Id=4242 ) в RESOURCE.H не найден !!!")},
        {3333, QStringLiteral("Constant'a для такого значения ( Id=3333 ) в RESOURCE.H не найден !!!")},
    };
    for (const auto &c : cases) {
        ScriptedAnswerer answers;
        auto tool = Tool(c.id);
        // Nobody presses a button here: exec must return Rejected by itself.
        EXPECT_EQ(tool->exec(), QDialog::Rejected) << c.id;
        ASSERT_GE(answers.Count(), 1) << c.id;
        // Checks the first message, since more than one may have been shown.
        EXPECT_TRUE(answers.Questions().first().text.startsWith(c.message)) << answers.LastText().toStdString();
    }
    // A header that cannot be read closes the tool too.
    ScriptedAnswerer answers;
    auto tool = Tool(3025);
    tool->SetPaths(m_data + QStringLiteral("/missing.h"), m_data + QStringLiteral("/Output.h"), QString());
    EXPECT_FALSE(tool->Prepare());
    EXPECT_FALSE(FindControl(tool.get(), VDlgInputCtrlDescription::kWriteId)->isEnabled());
}

TEST_F(CtrlDescriptionTest, HtmlPageListsTheDialogsControlsAndIsOpenedForEditing)
{
    QStringList opened;
    // Records the path instead of opening an editor. The opener is set on the class rather than on
    // one tool, and it refers to the local list, so it is cleared at the end of the test.
    VDlgInputCtrlDescription::SetOpener([&](const QString &path) { opened << path; });
    ScriptedAnswerer answers;
    {
        // Writes a description for 3025 first, so that the page made below has one to show beside
        // that control.
        auto tool = Tool(3025);
        ASSERT_TRUE(tool->Prepare());
        tool->SetDescription(QStringLiteral("Имя пользователя"));
        ASSERT_TRUE(tool->OnWriteAndClose());
    }
    // The tool is opened on 3020, yet the page must list both controls of the dialog: 3025 with
    // its text and description, and 3020, which has neither.
    auto tool = Tool(3020, 777);
    ASSERT_TRUE(tool->Prepare());
    EXPECT_TRUE(tool->OnHtml());
    const QString path = m_data + QStringLiteral("/Help/IDD_SAMPLE.html");
    ASSERT_EQ(opened, QStringList{path});
    const QString page = Read(path);
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Tessivo Версия 2.5 Справка</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<strong>Диалог Образец</strong>")));
    EXPECT_TRUE(page.contains(QStringLiteral("QLineEdit <b>текст</b> ( IDC_NAME 3025 ) - строчку удалить")));
    EXPECT_TRUE(page.contains(QStringLiteral("&nbsp; Имя пользователя</font>")));
    EXPECT_TRUE(page.contains(QStringLiteral("( IDC_FULLNAME 3020 )")));

    // An existing page is replaced only when the developer says so.
    answers.Answer(VMB::IdNo);
    auto second = Tool(3020, 777);
    ASSERT_TRUE(second->Prepare());
    EXPECT_FALSE(second->OnHtml());
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("уже существует!!!")));
    // Still one entry: after a No the old page is not opened either.
    EXPECT_EQ(opened.size(), 1);
    VDlgInputCtrlDescription::SetOpener(nullptr);
}

} // namespace
