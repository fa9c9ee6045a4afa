// The one reading of a hex digit, for every reader of numbers: the hex
// fields, the runner's options, the assembler's literals.
#pragma once

// 0 to 15 for a hex digit of either case, -1 for anything else.
constexpr int hexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return int(c - U'0');
    if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
    return -1;
}
