// The assignment query as it goes on the wire.

#include "vbytebuffer.h"
#include "vtaskinfo.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

// Serialises into a fresh buffer and returns its bytes, so each test compares exactly what one
// call to Write produced.
QByteArray WireImage(const VTaskFilter &filter)
{
    VByteBuffer buffer;
    filter.Write(buffer);
    return buffer.Written();
}

} // namespace

TEST(TaskFilter, ClearedRecordIs1017ZeroBytes)
{
    VTaskFilter filter;
    // A number and a text are set first so that Clear has nonzero bytes to wipe; without them the
    // check would say nothing about Clear.
    filter.SetInt32(VTaskFilter::kAuthorId, 5);
    filter.SetText(VTaskFilter::kContent, VTaskFilter::kTextField, QStringLiteral("что-то"));
    filter.Clear();
    EXPECT_EQ(WireImage(filter), WireBytes().Zeros(1017).Bytes());
}

TEST(TaskFilter, EveryConditionLandsAtItsOffset)
{
    struct Int
    {
        int32_t offset;
        int32_t value;
    };
    // Together with the texts and times these offsets tile the record without a gap: a 4-byte
    // number at 0, 255-byte texts at 4 and 259, a number at 514, a 16-byte time at 518, and so on
    // to 1013 + 4 = 1017. The values all differ, so a number stored at another's offset is
    // noticed.
    const Int ints[] = {{0, 11}, {514, 12}, {582, 13}, {682, 14}, {718, 15}, {1013, 0x400}};
    const int32_t times[] = {518, 534, 550, 566, 586, 602, 686, 702, 722, 738};
    VTaskFilter filter;
    for (const Int &field : ints)
        filter.SetInt32(field.offset, field.value);
    const VServerTime moment = VServerTime::FromFields(2026, 12, 15, 23, 59, 58);
    for (const int32_t offset : times)
        filter.SetTime(offset, moment);
    filter.SetText(VTaskFilter::kContent, VTaskFilter::kTextField, QStringLiteral("Содержание"));
    filter.SetText(VTaskFilter::kDirective, VTaskFilter::kTextField, QStringLiteral("Ознакомиться"));
    filter.SetText(VTaskFilter::kDocument, VTaskFilter::kDocumentField, QStringLiteral("D42"));
    filter.SetText(VTaskFilter::kRemarks, VTaskFilter::kTextField, QStringLiteral("Замечание"));

    const QByteArray image = WireImage(filter);
    // Fatal on a wrong size, because the memcpy below reads raw memory as far as byte 1017.
    ASSERT_EQ(image.size(), 1017);
    for (const Int &field : ints) {
        int32_t value = 0;
        // Copied rather than read through a pointer, since of these offsets only 0 is a multiple
        // of 4.
        std::memcpy(&value, image.constData() + field.offset, 4);
        EXPECT_EQ(value, field.value) << field.offset;
    }
    // Six 16-bit parts and a 32-bit zero make up the 16 bytes of a time.
    const QByteArray time = WireBytes().I16(2026).I16(12).I16(15).I16(23).I16(59).I16(58).I32(0).Bytes();
    for (const int32_t offset : times)
        EXPECT_EQ(image.mid(offset, 16), time) << offset;
    // Pads the expected text to the full width of its field, so stray bytes behind the text fail
    // too: "D42" is 3 bytes and 61 zeros.
    const auto text = [](const QString &value, int size) {
        return WireBytes().Raw(VCp1251::FromUnicode(value)).Zeros(size - int(VCp1251::FromUnicode(value).size())).Bytes();
    };
    EXPECT_EQ(image.mid(4, 255), text(QStringLiteral("Содержание"), 255));
    EXPECT_EQ(image.mid(259, 255), text(QStringLiteral("Ознакомиться"), 255));
    EXPECT_EQ(image.mid(618, 64), text(QStringLiteral("D42"), 64));
    EXPECT_EQ(image.mid(754, 255), text(QStringLiteral("Замечание"), 255));
    EXPECT_EQ(image.mid(1009, 4), WireBytes().Zeros(4).Bytes()); // the second id stays 0
}

TEST(TaskFilter, LongTextKeepsItsFirst254CharactersAndATerminator)
{
    const struct
    {
        int32_t offset;
    } fields[] = {{VTaskFilter::kContent}, {VTaskFilter::kDirective}, {VTaskFilter::kRemarks}};
    for (const auto &field : fields) {
        VTaskFilter filter;
        // Longer than the 255-byte field on purpose. In CP1251 the letter is the single byte 0xE6,
        // so 254 of the 300 fit before the terminator.
        filter.SetText(field.offset, VTaskFilter::kTextField, QString(300, QChar(u'ж')));
        const QByteArray image = WireImage(filter);
        EXPECT_EQ(image.mid(field.offset, 255), WireBytes().Fill(254, char(0xE6)).Zeros(1).Bytes()) << field.offset;
        // Nothing spills into the next field.
        EXPECT_EQ(image.at(field.offset + 255), '\0');
        EXPECT_EQ(filter.GetText(field.offset, VTaskFilter::kTextField), QString(254, QChar(u'ж')));
    }
}
