/*
 * Checks the short texts that refer to documents, folders, users, groups and tasks, in which a
 * letter is followed by a number and parts are joined by hyphens. The builders write such a text
 * into a fixed 64-byte field, and the readers search it for their letter and parse the number
 * behind it. Further tests cover cutting of long input, exact comparison and the trip over the
 * wire. Many checks compare the whole field and not only the text, because the bytes after the
 * terminator are sent too.
 */
#include "vurl.h"

#include "memoryio.h"
#include "vtaskinfo.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(VURLTest, BuildersWriteTheSystemTexts)
{
    VTaskInfo task;
    task.SetId(VTaskId(42));
    // A version of 0 is left out of the text, while a negative one is written. A user of 0 gives
    // an empty reference, but a task of 0 still gives "T0". The longest case has 38 characters,
    // well within the 63 that the field can hold.
    const struct
    {
        VURL url;
        const char *expected;
    } cases[] = {
        {VURL().MakeDocument(12, 0), "D12"},
        {VURL().MakeDocument(12, 3), "D12-V3"},
        {VURL().MakeDocument(-1, 0), "D-1"},
        {VURL().MakeDocument(INT_MIN, INT_MAX), "D-2147483648-V2147483647"},
        {VURL().MakeDocumentInFolder(5, 7, 0), "P5-D7"},
        {VURL().MakeDocumentInFolder(5, 7, 3), "P5-D7-V3"},
        {VURL().MakeDocumentInFolder(INT_MIN, INT_MIN, INT_MIN), "P-2147483648-D-2147483648-V-2147483648"},
        {VURL().MakeFolderInFolder(5, 7), "P5-F7"},
        {VURL().MakeFolder(7), "F7"},
        {VURL().MakeUser(26), "U26"},
        {VURL().MakeUser(0), ""},
        {VURL().MakeGroupUser(3, 26), "G3-U26"},
        {VURL().MakeTask(task), "T42"},
        {VURL().MakeTask(VTaskId(0)), "T0"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.url.Text(), c.expected);
        EXPECT_EQ(c.url.GetText(), QString::fromLatin1(c.expected));
        // Set means that there is some text, not that the number is non-zero: "T0" is set.
        EXPECT_EQ(c.url.IsSet(), *c.expected != 0) << c.expected;
        // The whole field is rewritten: nothing of a longer earlier text stays.
        EXPECT_EQ(ImageOf(c.url), WireBytes().Url(c.expected).Bytes()) << c.expected;
    }

    // Reusing one object for a shorter text shows that the builder clears the rest of the field:
    // after "F1" the 36 characters left of the old text must be zero.
    VURL reused("P-2147483648-D-2147483648-V-2147483648");
    reused.MakeFolder(1);
    EXPECT_EQ(ImageOf(reused), WireBytes().Url("F1").Bytes());
    reused.MakeUser(0);
    EXPECT_FALSE(reused.IsSet());
    EXPECT_EQ(ImageOf(reused), QByteArray(64, '\0'));
}

// What each reader gives for a text. Readers start from 777 so a reader that
// must leave its output alone shows it.
struct ParseCase
{
    const char *text;
    bool hasDoc;
    int32_t doc;
    bool hasFolder;
    int32_t folder;
    bool hasParent;
    int32_t parent;
    int32_t version; // GetVersion always answers true
    bool hasUser;
    int32_t user; // 0 when absent
    bool hasGroup;
    // Like the user, the group and the task are overwritten with 0 when absent, whereas the
    // document, folder and parent are left alone.
    int32_t group;
    bool hasTask;
    int32_t task;
};

// No text in the table contains this number, so finding it afterwards proves that the reader wrote
// nothing.
constexpr int32_t kUntouched = 777;

TEST(VURLTest, ReadersFindTheirLetterAnywhere)
{
    // A hyphen counts as a sign only directly before the digits: in "D12-V3" it ends the 12, in
    // "D-1" it makes the number negative. The order of the parts does not matter, so "V3-D12"
    // reads the same as "D12-V3".
    const ParseCase cases[] = {
        {"D12", true, 12, false, kUntouched, false, kUntouched, 0, false, 0, false, 0, false, 0},
        {"D12-V3", true, 12, false, kUntouched, false, kUntouched, 3, false, 0, false, 0, false, 0},
        {"V3-D12", true, 12, false, kUntouched, false, kUntouched, 3, false, 0, false, 0, false, 0},
        {"P5-D7-V3", true, 7, false, kUntouched, true, 5, 3, false, 0, false, 0, false, 0},
        {"P5-F7", false, kUntouched, true, 7, true, 5, 0, false, 0, false, 0, false, 0},
        {"F7", false, kUntouched, true, 7, false, kUntouched, 0, false, 0, false, 0, false, 0},
        {"G3-U26", false, kUntouched, false, kUntouched, false, kUntouched, 0, true, 26, true, 3, false, 0},
        {"T42", false, kUntouched, false, kUntouched, false, kUntouched, 0, false, 0, false, 0, true, 42},
        {"", false, kUntouched, false, kUntouched, false, kUntouched, 0, false, 0, false, 0, false, 0},
        {"D-1", true, -1, false, kUntouched, false, kUntouched, 0, false, 0, false, 0, false, 0},
        // Blanks before the number are skipped, a sign is taken, the number
        // ends at the first other character.
        {"D  +15x-V 2", true, 15, false, kUntouched, false, kUntouched, 2, false, 0, false, 0, false, 0},
        // A letter without digits reads as 0.
        {"D-Vx", true, 0, false, kUntouched, false, kUntouched, 0, false, 0, false, 0, false, 0},
        // Numbers beyond 32 bits saturate.
        {"D99999999999-V-99999999999", true, INT_MAX, false, kUntouched, false, kUntouched, INT_MIN, false, 0, false, 0, false, 0},
        // Only the first occurrence counts; letters are upper case only.
        {"d5-D6-D7", true, 6, false, kUntouched, false, kUntouched, 0, false, 0, false, 0, false, 0},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        const VURL url(c.text);
        // Reset before each reader, since otherwise a number left by the previous one could pass
        // for the result of the next.
        int32_t value = kUntouched;
        EXPECT_EQ(url.GetDocument(value), c.hasDoc);
        EXPECT_EQ(value, c.doc);
        value = kUntouched;
        EXPECT_EQ(url.GetFolder(value), c.hasFolder);
        EXPECT_EQ(value, c.folder);
        value = kUntouched;
        EXPECT_EQ(url.GetParent(value), c.hasParent);
        EXPECT_EQ(value, c.parent);
        value = kUntouched;
        // A missing version is not a failure: the call still succeeds and gives 0.
        EXPECT_TRUE(url.GetVersion(value));
        EXPECT_EQ(value, c.version);
        value = kUntouched;
        EXPECT_EQ(url.GetUser(value), c.hasUser);
        EXPECT_EQ(value, c.user);
        value = kUntouched;
        EXPECT_EQ(url.GetGroup(value), c.hasGroup);
        EXPECT_EQ(value, c.group);
        VTaskId task(kUntouched);
        EXPECT_EQ(url.GetTask(task), c.hasTask);
        EXPECT_EQ(task.GetId(), c.task);
    }
}

TEST(VURLTest, TextIsKeptWithinItsField)
{
    const QByteArray seventy(70, 'D');
    VURL url(seventy.constData());
    // 63 of the 70 characters stay, and the 64th byte remains the terminator.
    EXPECT_EQ(QByteArray(url.Text()), seventy.left(63));
    EXPECT_EQ(ImageOf(url), seventy.left(63) + QByteArray(1, '\0'));
    url.Set(QString::fromLatin1(seventy));
    EXPECT_EQ(QByteArray(url.Text()), seventy.left(63));

    // The cast picks the char pointer overload over the QString one. A null pointer clears the
    // reference just as an empty text would.
    url.Set(static_cast<const char *>(nullptr));
    EXPECT_FALSE(url.IsSet());
    EXPECT_EQ(ImageOf(url), QByteArray(64, '\0'));

    // A peer's field without terminator, or with bytes after it, yields the
    // text before the first zero within 63 characters.
    VByteBuffer full = BufferOf(QByteArray(64, 'F'));
    ASSERT_TRUE(url.Read(full));
    EXPECT_EQ(QByteArray(url.Text()), QByteArray(63, 'F'));
    // The explicit length of 6 is needed because the literal has a zero inside; 6 + 58 makes up
    // the 64 bytes.
    VByteBuffer junk = BufferOf(WireBytes().Raw("D5\0XYZ", 6).Zeros(58));
    ASSERT_TRUE(url.Read(junk));
    // Reading drops what follows the first zero, so the field is sent on without the stray "XYZ".
    EXPECT_EQ(ImageOf(url), WireBytes().Url("D5").Bytes());
    // One byte less than a field must make Read fail, not yield a shortened text.
    VByteBuffer shortField = BufferOf(QByteArray(63, 'D'));
    EXPECT_FALSE(url.Read(shortField));
}

TEST(VURLTest, ComparesTextsExactly)
{
    EXPECT_EQ(VURL().MakeDocument(12, 3), VURL().MakeDocument(12, 3));
    EXPECT_EQ(VURL().MakeDocument(12, 3), VURL("D12-V3"));
    // The readers find the same document and version in both texts, yet they are unequal:
    // comparison looks at the text, not at its meaning.
    EXPECT_NE(VURL("D12-V3"), VURL("V3-D12"));
    EXPECT_NE(VURL("D12"), VURL("d12"));
    EXPECT_EQ(VURL(), VURL().MakeUser(0));
}

TEST(VURLTest, AlwaysTravelsAsSixtyFourBytes)
{
    MemoryIO io;
    ASSERT_EQ(VURL("P5-D7-V3").Put(io), 0);
    ASSERT_EQ(VURL().Put(io), 0);
    EXPECT_EQ(io.PutBlocks(), (QList<int32_t>{64, 64}));
    EXPECT_EQ(io.Data(), WireBytes().Url("P5-D7-V3").Zeros(64).Bytes());
    VURL first;
    // Starts with a text so that reading an empty field has something to erase.
    VURL second("X1");
    ASSERT_EQ(first.Get(io), 0);
    ASSERT_EQ(second.Get(io), 0);
    EXPECT_EQ(first, VURL("P5-D7-V3"));
    EXPECT_FALSE(second.IsSet());
}

} // namespace
