// The 8-digit hexadecimal text in which the window reads and shows 32-bit values.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// 0 to 8 digits of either case, most significant first; a shorter text counts
// as if padded with leading zeros. More than 8 characters raise "Value overflow".
// A digit pair holding any other character gives the byte 0x00.
uint32_t ConvertToInt(QStringView text);

// Exactly 8 upper-case digits.
QString ConvertToString(int32_t value);

// The typed-key rule of the hex fields: control characters, 0-9, A-F and a-f
// pass; anything else becomes 0, which discards the key.
char16_t filterHexKey(char16_t key);

// A row of the memory watch, as the runner's --dump prints it too:
// "AAAAAAAA: " + 48 characters of hex (padded) + "; " + one character per byte.
QString memoryRowText(uint32_t address, const unsigned char *bytes, int count);
