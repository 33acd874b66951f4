/*
 * Drives the clipboard helpers against the real QClipboard of a QGuiApplication: what a helper
 * stores is read back through Qt, and the other way round. Clipboard, notice handler and sound
 * instance are shared by the whole process, so the fixture clears the clipboard before a test and
 * drops the handler after it. Its members count beeps and record the messages shown to the user
 * while one test runs. Bytes exchanged as VClipboardFormat::Text are Windows-1251, although Qt
 * holds Unicode.
 */
#include "vclipboard.h"
#include "veventsounds.h"

#include "scriptedanswerer.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Registers itself as the sound instance for its own lifetime; the destructor resets the pointer
// so that nothing calls a destroyed object.
class Beeps : public VEventSounds
{
public:
    Beeps() { VEventSounds::SetInstance(this); }
    ~Beeps() override { VEventSounds::SetInstance(nullptr); }
    void Beep() override { ++count; }
    bool PlayFile(const QString &) override { return true; }
    int count = 0;
};

class Clipboard : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps references to argc and argv, so they must outlive this function.
        static int argc = 1;
        static char name[] = "tst_clipboard";
        static char *argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    // A handler may capture locals of the test body, so it must not survive into the next test.
    void TearDown() override { SetClipboardNoticeHandler({}); }

    Beeps m_beeps;
    ScriptedAnswerer m_answerer;
};

TEST_F(Clipboard, TextWithAndWithoutNotice)
{
    QStringList notices;
    SetClipboardNoticeHandler([&](const QString &notice) { notices << notice; });
    EXPECT_TRUE(SetClipboardText(QStringLiteral("/Архив/Документ №1"), QStringLiteral("Путь скопирован")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/Архив/Документ №1"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Путь скопирован")});
    EXPECT_EQ(m_beeps.count, 0);

    // No notice: still copied, but the beep sounds instead.
    EXPECT_TRUE(SetClipboardText(QStringLiteral("второй"), QString()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("второй"));
    EXPECT_EQ(m_beeps.count, 1);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(Clipboard, TextFromAnotherProgram)
{
    QString text = QStringLiteral("kept");
    // The clipboard is empty after SetUp; the failed read must leave the caller's string alone.
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_EQ(text, QStringLiteral("kept"));
    QGuiApplication::clipboard()->setText(QStringLiteral("Привет, мир"));
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, QStringLiteral("Привет, мир"));
    QByteArray ansi;
    // 0 means success here, and false leaves the data on the clipboard.
    EXPECT_EQ(GetClipboardBytes(VClipboardFormat::Text, &ansi, false), 0);
    EXPECT_EQ(ansi, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0")); // Windows-1251
}

TEST_F(Clipboard, OwnFormats)
{
    const int url = RegisterClipboardFormat(QStringLiteral("V_UniformResourceLocator"));
    // Registered formats take numbers from 0xC000 up, and asking for a name again yields the same
    // number.
    EXPECT_GE(url, 0xC000);
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("V_UniformResourceLocator")), url);
    EXPECT_NE(RegisterClipboardFormat(QStringLiteral("V_RichText")), url);
    EXPECT_TRUE(ClipboardFormatMimeType(url).startsWith(QStringLiteral("application/x-tessivo-")));

    // Starts a fresh set of formats; the two writes below add to it and do not replace each other.
    ASSERT_TRUE(EmptyClipboardNow());
    EXPECT_FALSE(HasClipboardData(url));
    EXPECT_EQ(SetClipboardBytes(url, QByteArray("tessivo://doc/15")), 0);
    EXPECT_EQ(SetClipboardBytes(VClipboardFormat::Text, QByteArray("\xE4\xEE\xEA")), 0); // both formats together
    EXPECT_TRUE(HasClipboardData(url));
    EXPECT_TRUE(HasClipboardData(VClipboardFormat::Text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("док"));

    QByteArray data;
    // true removes this one format after reading; the text beside it stays.
    EXPECT_EQ(GetClipboardBytes(url, &data, true), 0);
    EXPECT_EQ(data, QByteArray("tessivo://doc/15"));
    EXPECT_FALSE(HasClipboardData(url)); // cleared
    EXPECT_TRUE(HasClipboardData(VClipboardFormat::Text));
    EXPECT_EQ(GetClipboardBytes(url, &data, false), VClipboardError::NotFound);
}

TEST_F(Clipboard, SaveTextToFile)
{
    const QString folder = TestEnv::MakeDir();
    const QString path = folder + QStringLiteral("/clip.txt");
    TestEnv::WriteFile(path, "old");
    QGuiApplication::clipboard()->setText(QStringLiteral("Счёт"));
    // A format that is not text is refused with the existing file left intact.
    EXPECT_FALSE(SaveClipboardTextToFile(path, VClipboardFormat::Bitmap));
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("old"));
    EXPECT_TRUE(SaveClipboardTextToFile(path, VClipboardFormat::Text));
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("\xD1\xF7\xB8\xF2"));

    QGuiApplication::clipboard()->clear();
    // An empty clipboard still counts as success and truncates the file to zero bytes.
    EXPECT_TRUE(SaveClipboardTextToFile(path, VClipboardFormat::Text));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);

    EXPECT_FALSE(SaveClipboardTextToFile(folder + QStringLiteral("/no/such/folder/x.txt"), VClipboardFormat::Text));
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Ошибка при работе с файлом {b}\"")));
}

} // namespace
