// Hex text: the window's 8-digit form and the key filter of its hex fields.
#include "Exception.h"
#include "HexText.h"

#include <gtest/gtest.h>

#include <random>

TEST(HexText, ConvertToInt) {
    const struct {
        const char16_t *text;
        uint32_t value;
    } cases[] = {
        {u"", 0},
        {u"0", 0},
        {u"1A40", 0x1A40},
        {u"1a40", 0x1A40},
        {u"2000", 0x2000},
        {u"FFFFFFFF", 0xFFFFFFFF},
        {u"00000001", 1},
        {u"aBcDeF01", 0xABCDEF01},
        // A pair with a non-digit gives the byte 0; the other pairs still convert.
        {u"12 4", 0x00001200},
        {u"-1", 0},
        {u"0x10", 0x00000010},
        {u"G1234567", 0x00234567},
        {u"12\u0100A3456", 0x12003456},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(ConvertToInt(QStringView(c.text)), c.value);
    }
}

TEST(HexText, LengthNotValueOverflows) {
    for (const char *text : {"123456789", "000000000", "         "}) {
        SCOPED_TRACE(text);
        try {
            ConvertToInt(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "Value overflow");
        }
    }
}

TEST(HexText, ConvertToString) {
    EXPECT_EQ(ConvertToString(0), QStringLiteral("00000000"));
    EXPECT_EQ(ConvertToString(0x1A40), QStringLiteral("00001A40"));
    EXPECT_EQ(ConvertToString(int32_t(0xFE010113)), QStringLiteral("FE010113"));
    EXPECT_EQ(ConvertToString(-1), QStringLiteral("FFFFFFFF"));
}

TEST(HexText, RoundTrips) {
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i) {
        const auto v = uint32_t(rng());
        ASSERT_EQ(ConvertToInt(ConvertToString(int32_t(v))), v);
        // Any short text of digits comes back upper-case and padded.
        const QString t = QString::number(v >> (rng() % 32), 16).left(int(rng() % 9));
        ASSERT_EQ(ConvertToString(int32_t(ConvertToInt(t))), t.toUpper().rightJustified(8, u'0'));
    }
}

TEST(HexText, KeyFilter) {
    for (char16_t k : {u'0', u'7', u'9', u'a', u'c', u'f', u'A', u'C', u'F', u'\b', u'\r', u'\x1b',
                       u'\x01', u'\x16', u'\x1a'})
        EXPECT_EQ(filterHexKey(k), k) << int(k);
    for (char16_t k : {u'g', u'x', u'G', u'Z', u'-', u' ', u'.', u'\x7f', u'\xe9', u'\u0660'})
        EXPECT_EQ(filterHexKey(k), 0) << int(k);
}
