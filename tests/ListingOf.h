// A listing of instruction words from address 0, as objdump would print
// them, for tests that load a few hand-encoded instructions.
#pragma once

#include <QStringList>

#include <cstdint>
#include <vector>

inline QStringList listingOf(const std::vector<uint32_t> &words) {
    QStringList lines{QStringLiteral("Disassembly of section .text:")};
    uint32_t at = 0;
    for (uint32_t w : words) {
        lines << QStringLiteral("%1:\t%2\tx").arg(at, 0, 16).arg(w, 8, 16, QLatin1Char('0'));
        at += 4;
    }
    return lines;
}
