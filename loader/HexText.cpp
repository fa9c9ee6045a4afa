#include "HexText.h"

#include "Exception.h"
#include "HexDigit.h"

uint32_t ConvertToInt(QStringView text) {
    const qsizetype n = text.size();
    if (n > 8) throw Exception("Value overflow");
    // Pad on the left to 8 characters, then convert each digit pair on its own.
    char16_t digits[8];
    for (qsizetype i = 0; i < 8; ++i)
        digits[i] = i < 8 - n ? u'0' : text[i - (8 - n)].unicode();
    uint32_t value = 0;
    for (int pair = 0; pair < 4; ++pair) {
        const int hi = hexDigitValue(digits[2 * pair]), lo = hexDigitValue(digits[2 * pair + 1]);
        const uint32_t byte = (hi < 0 || lo < 0) ? 0u : uint32_t(hi * 16 + lo);
        value = value << 8 | byte;
    }
    return value;
}

QString ConvertToString(int32_t value) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    char16_t out[8];
    const auto v = uint32_t(value);
    for (int i = 0; i < 8; ++i)
        out[i] = digits[(v >> (28 - 4 * i)) & 0xF];
    return QString(reinterpret_cast<const QChar *>(out), 8);
}

char16_t filterHexKey(char16_t key) {
    return (key < 32 || hexDigitValue(key) >= 0) ? key : char16_t(0);
}

QString memoryRowText(uint32_t address, const unsigned char *bytes, int count) {
    static const char digits[] = "0123456789ABCDEF";
    char16_t text[8 + 2 + 48 + 2 + 16];
    int n = 0;
    for (int shift = 28; shift >= 0; shift -= 4)
        text[n++] = char16_t(digits[(address >> shift) & 0xF]);
    text[n++] = u':';
    text[n++] = u' ';
    for (int j = 0; j < 16; ++j) {
        if (j < count) {
            text[n++] = char16_t(digits[bytes[j] >> 4]);
            text[n++] = char16_t(digits[bytes[j] & 0xF]);
            text[n++] = j == 7 ? u'-' : u' ';
        } else {
            for (int k = 0; k < 3; ++k)
                text[n++] = u' '; // keeps the hex part 48 wide
        }
    }
    text[n++] = u';';
    text[n++] = u' ';
    for (int j = 0; j < count; ++j)
        text[n++] = bytes[j] >= 0x20 && bytes[j] <= 0x7E ? char16_t(bytes[j]) : u'.';
    return QString(reinterpret_cast<const QChar *>(text), n);
}
