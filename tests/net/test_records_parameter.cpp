/*
 * Checks how a single parameter and a named list of parameters are packed, unpacked and looked up.
 * An item is its type, its name and a value whose form depends on the type; a list travels as a
 * byte length followed by one blob with the list's name, the item count and the items. Unpacking
 * is checked from both sides: what was packed must come back equal, and a blob that contradicts
 * itself must fail without changing the receiving list.
 */
#include "vparameter.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

// Holds one item of each of the four types, in type order: index 0 is type 1, index 3 is type 4.
// The lookup test depends on these positions and on the count of four.
VParameterList SampleList()
{
    VParameterList list(QStringLiteral("Запрос"));
    list.Add(VParameter(7, QStringLiteral("hDoc")));
    list.Add(VParameter::FromValue4(0xA1B2C3D4u, QStringLiteral("raw")));
    list.Add(VParameter(QStringLiteral("Текст"), QStringLiteral("text")));
    list.Add(VParameter(VParameter::Value16{1, -2, 3, -4}, QStringLiteral("guid")));
    return list;
}

TEST(ParameterTest, ItemForms)
{
    // The first case spells the name out as a length and raw bytes, while the others use Str. A
    // null string value is packed as length 0 with nothing after it.
    const struct
    {
        VParameter parameter;
        QByteArray expected;
    } cases[] = {
        {VParameter(7, QStringLiteral("hDoc")), WireBytes().I32(1).I32(4).Raw("hDoc", 4).I32(7)},
        {VParameter::FromValue4(0xA1B2C3D4u, QStringLiteral("v")), WireBytes().I32(2).Str(QStringLiteral("v")).U32(0xA1B2C3D4u)},
        {VParameter(QString(), QStringLiteral("s")), WireBytes().I32(3).Str(QStringLiteral("s")).I32(0)},
        {VParameter(QStringLiteral("Да"), QStringLiteral("s")), WireBytes().I32(3).Str(QStringLiteral("s")).Str(QStringLiteral("Да"))},
        {VParameter(VParameter::Value16{1, 2, 3, 4}, QString()), WireBytes().I32(4).I32(0).I32(1).I32(2).I32(3).I32(4)},
    };
    for (const auto &c : cases) {
        VByteBuffer buffer;
        EXPECT_TRUE(c.parameter.Pack(buffer));
        EXPECT_EQ(buffer.Written(), c.expected);
        VByteBuffer in = BufferOf(c.expected);
        VParameter back;
        EXPECT_TRUE(back.Unpack(in));
        EXPECT_EQ(back, c.parameter);
        // Nothing may be left over. In a list the next item starts right where this one ends, so a
        // wrong item size would spoil everything after it.
        EXPECT_EQ(in.Remaining(), 0);
    }

    // A type outside 1..4 is packed as type and name alone, and refused.
    VByteBuffer buffer;
    // Pack reports failure but has already written 8 bytes, type 0 and an empty name. A caller
    // cannot take a false result to mean that the buffer is unchanged.
    EXPECT_FALSE(VParameter().Pack(buffer));
    EXPECT_EQ(buffer.Written(), WireBytes().I32(0).I32(0).Bytes());
    VByteBuffer unknown = BufferOf(WireBytes().I32(5).Str(QStringLiteral("x")).I32(1));
    VParameter item;
    EXPECT_FALSE(item.Unpack(unknown));
}

TEST(ParameterTest, TypedReadsAnswerOnlyForTheirType)
{
    const VParameter number(7, QStringLiteral("n"));
    // A getter for another type gives zero or a null string instead of converting, so a result of
    // 0 does not tell a stored zero from a wrong type. GetType does.
    EXPECT_EQ(number.GetInt(), 7);
    EXPECT_EQ(number.GetValue4(), 0u);
    EXPECT_TRUE(number.GetString().isNull());
    EXPECT_EQ(number.GetValue16(), (VParameter::Value16{}));
    const VParameter text(QStringLiteral("t"), QStringLiteral("n"));
    EXPECT_EQ(text.GetInt(), 0);
    EXPECT_EQ(text.GetString(), QStringLiteral("t"));
    EXPECT_EQ(VParameter().GetType(), VParameter::TypeNone);
}

TEST(ParameterListTest, EmptyListIsEightBytes)
{
    MemoryIO io;
    ASSERT_EQ(VParameterList().Put(io), 0);
    // The length counts what follows it and not itself: 4 bytes for the empty name and 4 for the
    // count make 8. The blob is then written as one block.
    EXPECT_EQ(io.Data(), WireBytes().I32(8).I32(0).I32(0).Bytes());
    EXPECT_EQ(io.PutBlocks(), (QList<int32_t>{4, 8}));
}

TEST(ParameterListTest, RoundTripAndLookups)
{
    const VParameterList list = SampleList();
    MemoryIO io;
    ASSERT_EQ(list.Put(io), 0);
    VParameterList back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, list);

    VParameter out(99, QStringLiteral("untouched"));
    // GetAt returns false for two different reasons. Index 4 is one past the end and leaves out as
    // it was; a type mismatch, checked below, still overwrites it.
    EXPECT_FALSE(back.GetAt(4, out, VParameter::TypeInt));
    EXPECT_EQ(out, VParameter(99, QStringLiteral("untouched")));
    EXPECT_TRUE(back.GetAt(0, out, VParameter::TypeInt));
    EXPECT_EQ(out.GetInt(), 7);
    EXPECT_FALSE(back.GetAt(1, out, VParameter::TypeInt)) << "type 2 asked as type 1";
    EXPECT_EQ(out.GetType(), VParameter::TypeValue4) << "the item is still copied";
    EXPECT_EQ(back.At(2).GetString(), QStringLiteral("Текст"));
    // At has no way to report a bad index and returns a default parameter instead.
    EXPECT_EQ(back.At(9), VParameter());
    EXPECT_TRUE(back.RemoveAt(0));
    // After the removal three items remain at 0 to 2, so index 3, valid a moment ago, is refused.
    EXPECT_FALSE(back.RemoveAt(3));
    EXPECT_EQ(back.GetCount(), 3);
}

TEST(ParameterListTest, ZeroLengthLeavesTheList)
{
    const VParameterList original = SampleList();
    VParameterList list = original;
    // Length 0 is not the same as an empty list, which has length 8. Get reads just the 4 length
    // bytes, keeps the items it had and leaves the following value for the next reader.
    MemoryIO io(WireBytes().I32(0).I32(123));
    ASSERT_EQ(list.Get(io), 0);
    EXPECT_EQ(list, original);
    EXPECT_EQ(io.Unread(), WireBytes().I32(123).Bytes());
}

TEST(ParameterListTest, AnUnknownItemEndsAfterItsName)
{
    // The item of type 9 has no value bytes, because a reader cannot know how long the value of an
    // unknown type is. The next item therefore starts directly after the name "future", and the
    // list keeps both.
    const QByteArray body = WireBytes().Str(QStringLiteral("L")).I32(2)
                                .I32(9).Str(QStringLiteral("future"))
                                .I32(1).Str(QStringLiteral("n")).I32(5);
    MemoryIO io(WireBytes().I32(int32_t(body.size())).Raw(body));
    VParameterList list;
    ASSERT_EQ(list.Get(io), 0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.At(0).GetType(), 9);
    EXPECT_EQ(list.At(0).GetName(), QStringLiteral("future"));
    EXPECT_EQ(list.At(1).GetInt(), 5);
}

TEST(ParameterListTest, MalformedBlobsFailAndLeaveTheList)
{
    const QByteArray bodies[] = {
        WireBytes().Str({}).I32(1000000),                        // count beyond the blob
        WireBytes().Str({}).I32(-1),                             // negative count
        WireBytes().I32(-4).I32(0),                              // negative name length
        WireBytes().Str({}).I32(1).I32(1).Str(QStringLiteral("n")), // value missing
        WireBytes().Str({}).I32(1).I32(3).I32(1).Raw("n", 1).I32(50), // string past the end
        WireBytes().Raw("\x01", 1),                              // not even a name length
    };
    for (const QByteArray &body : bodies) {
        // The outer length matches the body in each case, so the failure has to come from inside
        // the blob.
        MemoryIO io(WireBytes().I32(int32_t(body.size())).Raw(body));
        // Makes Get hand the error back as its return value, which is what the checks below
        // compare.
        io.SetThrowOnError(0);
        VParameterList list = SampleList();
        EXPECT_EQ(list.Get(io), VIOErrors::BadRecord) << body.toHex().toStdString();
        EXPECT_EQ(list, SampleList());
    }
    // A negative blob length is rejected before there is a body to unpack, and it has its own
    // error code.
    MemoryIO negative(WireBytes().I32(-8));
    negative.SetThrowOnError(0);
    VParameterList list;
    EXPECT_EQ(list.Get(negative), VIOErrors::BadLength);
}

} // namespace
