/*
 * Checks the Windows-1251 conversion: the 256 byte values survive a trip through text and back,
 * spot values agree in both directions, and characters outside the code page are replaced.
 */
#include "vcp1251.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(VCp1251, EveryByteRoundTrips)
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = VCp1251::ToUnicode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(VCp1251::FromUnicode(text), all);
    // Distinct bytes are distinct characters.
    QSet<QChar> seen(text.begin(), text.end());
    EXPECT_EQ(seen.size(), 256);
}

TEST(VCp1251, KnownCharacters)
{
    struct Case
    {
        unsigned char byte;
        char16_t ch;
    };
    // 0x98 has no character of its own in Windows-1251, so it is paired with the control character
    // of the same number; without such a pairing that byte would not come back from a round trip.
    const Case cases[] = {
        {0x41, u'A'},   {0xC0, u'А'},   {0xDF, u'Я'},   {0xE0, u'а'},   {0xFF, u'я'},
        {0xA8, u'Ё'},   {0xB8, u'ё'},   {0xB9, u'№'},   {0x88, u'€'},   {0x96, u'–'},
        {0xAB, u'«'},   {0xBB, u'»'},   {0xA5, u'Ґ'},   {0xB4, u'ґ'},   {0x98, 0x0098},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VCp1251::ByteToChar(c.byte), c.ch) << int(c.byte);
        EXPECT_EQ(VCp1251::CharToByte(c.ch), c.byte) << int(c.byte);
    }
}

TEST(VCp1251, CyrillicGoesOutAsItsBytesAndForeignCharactersAsQuestionMarks)
{
    EXPECT_EQ(VCp1251::FromUnicode(QStringLiteral("Личное")), QByteArray::fromHex("cbe8f7edeee5"));
    EXPECT_EQ(VCp1251::FromUnicode(QStringLiteral("日本")), QByteArray("??"));
    // The single-character call answers 0 for a character without a byte, where the string call
    // writes a question mark.
    EXPECT_EQ(VCp1251::CharToByte(u'日'), 0);
}

} // namespace
