// The listing parser: which lines make rows, what the rows hold, what lands
// in memory, and what a failing line leaves behind.
#include "Exception.h"
#include "Listing.h"
#include "SampleListing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Parsed {
    std::vector<char> mem;
    Listing listing;
    std::string error;

    // The default size is 0x2000 bytes, all zero, so memoryIsZero can show that a non-instruction
    // line wrote nothing and word can read back exactly what the parser placed.
    Parsed(const QStringList &lines, uint32_t size = 0x2000) : mem(size, 0) {
        // Catching Exception here lets a failing parse still be inspected: the rows and memory
        // stay as the parser left them, and error holds the message, which is empty only when no
        // exception was thrown.
        try {
            parseListing(lines, mem.data(), size, listing);
        } catch (const Exception &e) {
            error = e.what();
        }
    }
    // Reads four bytes little-endian, so bytes 13 01 01 FE at a..a+3 give 0xFE010113. mem is
    // indexed directly, so callers keep a + 3 below the buffer size.
    uint32_t word(uint32_t a) const {
        uint32_t w = 0;
        // Starting from the highest address and shifting left by 8 each time puts byte a+3 in the
        // top of the result and byte a in the bottom.
        for (int i = 3; i >= 0; --i)
            w = w << 8 | uint8_t(mem[a + i]);
        return w;
    }
    bool memoryIsZero() const {
        for (char c : mem)
            if (c) return false;
        return true;
    }
};

// The heading must match exactly: a leading or trailing blank or a lower-case first letter loads
// nothing.
const QString heading = QStringLiteral("Disassembly of section .text:");

// Puts a file line, two empty lines and the exact heading before the body, so every body line is
// read as part of .text. The worked cases show that these lead-in lines add no rows of their own.
QStringList section(const QStringList &body) {
    return QStringList{QStringLiteral("file.elf:     file format elf64-littleriscv"), QString(),
                       QString(), heading} +
           body;
}

} // namespace

// Each case is one line. Cells 0 to 3 are address, hex word, mnemonic and operands, and the
// operand cell keeps its leading blank. A line that is not an instruction keeps all its text in
// cell 3 with tag -1, and so does a four-digit compressed word such as 2e30.
TEST(Listing, WorkedExamples) {
    const struct {
        const char *line;
        const char *cells[4];
        qint64 tag;
        uint32_t word;
    } cases[] = {
        {"", {"", "", "", ""}, -1, 0},
        {"0000000000000078 :", {"", "", "", "0000000000000078 :"}, -1, 0},
        {"   0:\tfe010113          \taddi\tsp,sp,-32",
         {"0:", "fe010113", "addi", " sp,sp,-32"},
         0,
         0xFE010113},
        {"  1c:\tb0050593          \taddi\ta1,a0,-1280 # 1b00 <_sstack+0xc0>",
         {"1c:", "b0050593", "addi", " a1,a0,-1280 # 1b00 <_sstack+0xc0>"},
         0x1C,
         0xB0050593},
        {"  a8:\t00008067          \tret", {"a8:", "00008067", "ret", ""}, 0xA8, 0x00008067},
        {"00000000000009e8 <__mulsi3>:", {"", "", "", "00000000000009e8 <__mulsi3>:"}, -1, 0},
        {"\t...", {"", "", "", "\t..."}, -1, 0},
        {"  18:\t2e30                \tfld\tfa2,88(a2)",
         {"", "", "", "  18:\t2e30                \tfld\tfa2,88(a2)"},
         -1,
         0},
        // Eight characters that are not all hex digits still make an instruction row.
        {"  40:\t0000zz13  \tx", {"40:", "0000zz13", "x", ""}, 0x40, 0x00000013},
        // Tabs, runs of blanks and trailing control characters are normalised.
        {" \t 44: \t 00100513\t \t li \t a0,1 \t \r",
         {"44:", "00100513", "li", " a0,1"},
         0x44,
         0x00100513},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p(section({QString::fromLatin1(c.line)}));
        ASSERT_EQ(p.error, "");
        ASSERT_EQ(p.listing.rows.size(), 1u);
        const ListingRow &row = p.listing.rows[0];
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.cell(i).toStdString(), c.cells[i]) << i;
        EXPECT_EQ(row.tag, c.tag);
        // An instruction row sets textEnd to its address plus 4: the row at 0x1C gives 0x20. Any
        // other row leaves memory all zero and textEnd at 0.
        if (c.tag >= 0) {
            EXPECT_EQ(p.word(uint32_t(c.tag)), c.word);
            EXPECT_EQ(p.listing.textEnd, uint32_t(c.tag) + 4);
        } else {
            EXPECT_TRUE(p.memoryIsZero());
            EXPECT_EQ(p.listing.textEnd, 0u);
        }
    }
}

TEST(Listing, BytesLandLittleEndian) {
    Parsed p(section({QStringLiteral("   0:\tfe010113          \taddi\tsp,sp,-32")}));
    EXPECT_EQ(QByteArray(p.mem.data(), 4), QByteArray("\x13\x01\x01\xFE", 4));
}

// Each variant, an empty line included, yields one row with tag -1 and an empty cell 3, and the
// following instruction is neither loaded nor split into cells.
TEST(Listing, WithoutTheExactHeadingNothingLoads) {
    const QString line = QStringLiteral("   0:\tfe010113          \taddi\tsp,sp,-32");
    for (const QString &h : {QString(), QStringLiteral(" Disassembly of section .text:"),
                             QStringLiteral("Disassembly of section .text: "),
                             QStringLiteral("disassembly of section .text:")}) {
        SCOPED_TRACE(h.toStdString());
        Parsed p(QStringList{h, line});
        EXPECT_EQ(p.listing.rows.size(), 1u);
        EXPECT_EQ(p.listing.rows[0].tag, -1);
        EXPECT_EQ(p.listing.rows[0].cell(3), QString());
        EXPECT_EQ(p.listing.textEnd, 0u);
        EXPECT_TRUE(p.memoryIsZero());
    }
}

TEST(Listing, OnlyTheTextSectionLoads) {
    // Only lines between the .text heading and the next section heading load. A repeated heading
    // inside .text adds no row, and the heading after .comment does not start loading again.
    const QStringList lines{
        QStringLiteral("Disassembly of section .init:"),
        QStringLiteral("   8:\t00000013          \tnop"),
        heading,
        QStringLiteral("   0:\t00100513          \tli\ta0,1"),
        heading, // again inside: no row, no change
        QStringLiteral("   4:\t00200593          \tli\ta1,2"),
        QStringLiteral("Disassembly of section .comment:"),
        QStringLiteral("  10:\t3a434347          \tbeq\tx0,x0,0"),
        heading, // after the loop ended: ignored
        QStringLiteral("   c:\t00000013          \tnop"),
    };
    Parsed p(lines);
    ASSERT_EQ(p.listing.rows.size(), 2u);
    EXPECT_EQ(p.listing.textEnd, 8u);
    EXPECT_EQ(p.word(0), 0x00100513u);
    EXPECT_EQ(p.word(4), 0x00200593u);
    // The .init nop at 8 and the .comment word at 0x10 were not placed, so both words read as
    // zero.
    EXPECT_EQ(p.word(8), 0u);
    EXPECT_EQ(p.word(0x10), 0u);
}

// textEnd follows the last line, not the highest address: 0x12 + 4 = 0x16, although the row at
// 0x40 lies higher. At 0x10, 22222222 replaces 11111111, and then the word at 0x12 writes its low
// bytes 33 33 over 0x12..0x13, so the word at 0x10 reads 0x33332222.
TEST(Listing, TextEndComesFromTheLastLineAndLaterWordsWin) {
    Parsed p(section(
        {QStringLiteral("  40:\t00000013\tnop\tx"), QStringLiteral("  10:\t11111111\ta\tb"),
         QStringLiteral("  10:\t22222222\ta\tb"), QStringLiteral("  12:\t33333333\ta\tb")}));
    EXPECT_EQ(p.listing.rows.size(), 4u);
    EXPECT_EQ(p.listing.textEnd, 0x16u);
    EXPECT_EQ(p.word(0x10), 0x33332222u) << "overlapping words overwrite byte by byte";
}

// The address 100000000 has nine hex digits, which does not fit in 32 bits. Its row, the third
// after the empty line's, is left with tag -1 and empty cells. The word at 0 stays, and the line
// at 8 is never placed.
TEST(Listing, ValueOverflowKeepsWhatCameBefore) {
    Parsed p(section({QStringLiteral("   0:\t00100513\tli\ta0,1"), QString(),
                      QStringLiteral("100000000:\t00200593\tli\ta1,2"),
                      QStringLiteral("   8:\t00300613\tli\ta2,3")}));
    EXPECT_EQ(p.error, "Value overflow");
    ASSERT_EQ(p.listing.rows.size(), 3u);
    EXPECT_EQ(p.listing.rows[2].tag, -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.listing.rows[2].cell(i), QString());
    EXPECT_EQ(p.word(0), 0x00100513u);
    EXPECT_EQ(p.word(8), 0u);
}

// Each address is refused when its four bytes do not fit. 0x2000 equals the size, and 0x1FFD would
// end at 0x2001. With size 0 even address 0 fails. 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits
// and is still refused. The message shows both numbers as eight upper-case hex digits.
TEST(Listing, InstructionOutsideMemoryStopsTheLoad) {
    const struct {
        uint32_t size;
        const char *line;
        const char *message;
    } cases[] = {
        {0x2000, "2000:\t00100513\tli\ta0,1",
         "Instruction at 00002000 lies outside memory (size 00002000)"},
        {0x2000, "1ffd:\t00100513\tli\ta0,1",
         "Instruction at 00001FFD lies outside memory (size 00002000)"},
        {0, "0:\t00100513\tli\ta0,1",
         "Instruction at 00000000 lies outside memory (size 00000000)"},
        {0x10, "fffffffe:\t00100513\tli\ta0,1",
         "Instruction at FFFFFFFE lies outside memory (size 00000010)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p(section({QStringLiteral("0:\t00000013\tnop\tx"), QString::fromLatin1(c.line)}),
                 c.size);
        EXPECT_EQ(p.error, c.message);
        const ListingRow &failing = p.listing.rows.back();
        // With size 0 the leading nop fails by itself, so it is the only row. Otherwise the nop
        // row comes first and the failing row second.
        EXPECT_EQ(p.listing.rows.size(), c.size == 0 ? 1u : 2u);
        EXPECT_EQ(failing.tag, -1);
        EXPECT_EQ(failing.cell(3), QString());
    }
    // 0x1FFC + 4 = 0x2000 ends exactly at the memory size, so the line loads and textEnd equals
    // the size.
    Parsed fits(section({QStringLiteral("1ffc:\t00100513\tli\ta0,1")}));
    EXPECT_EQ(fits.error, "");
    EXPECT_EQ(fits.listing.textEnd, 0x2000u);
}

// The same Listing is passed twice. The second parse replaces the three rows and the textEnd of 8
// instead of adding to them.
TEST(Listing, ASecondParseStartsAfresh) {
    std::vector<char> mem(0x100, 0);
    Listing listing;
    parseListing(section({QStringLiteral("0:\t00000013\tnop\tx"), QStringLiteral("<a>:"),
                          QStringLiteral("4:\t00000013\tnop\tx")}),
                 mem.data(), 0x100, listing);
    parseListing(section({QStringLiteral("junk")}), mem.data(), 0x100, listing);
    ASSERT_EQ(listing.rows.size(), 1u);
    EXPECT_EQ(listing.rows[0].cell(3), QStringLiteral("junk"));
    EXPECT_EQ(listing.textEnd, 0u);
}

// CRLF, LF and a bare CR each end one line. A terminator at the very end leaves a final empty
// string, and empty text gives a single empty line.
TEST(Listing, SplitAtLfCrLfAndBareCr) {
    const struct {
        const char *text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b", ""}},   // classic Mac line ends
        {"a\r\rb", {"a", "", "b"}},   // two bare CRs: an empty line between
        {"a\n\r\nb", {"a", "", "b"}}, // LF, then CRLF
        {"", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitListingText(QString::fromLatin1(c.text)), c.lines);
    }
}

// Found by fuzzing: a line without operands after one with them took its
// mnemonic and operand cells from the earlier line's field positions.
TEST(ListingFuzzFindings, OperandlessLineAfterLineWithOperands) {
    // The second row's mnemonic and operand cells must come from its own fields, so an operandless
    // line gets an empty cell 3.
    Parsed p(section({QStringLiteral("  a4:\t00812403          \tlw\ts0,8(sp)"),
                      QStringLiteral("  a8:\t00008067          \tret")}));
    ASSERT_EQ(p.listing.rows.size(), 2u);
    EXPECT_EQ(p.listing.rows[1].cell(2), QStringLiteral("ret"));
    EXPECT_EQ(p.listing.rows[1].cell(3), QString());
}

// What a load leaves out is reported once, with what to do; the rows and the
// memory stay exactly as without the report.
TEST(ListingHints, SayWhatWasLeftOut) {
    // Each entry in mention must appear in the hint at the same position, and the hint count must
    // equal the entry count. In the data case only the nonzero words 7 and 6c6c6568 are counted:
    // the zero unimp and the .comment word are not, and a .bss holding only zero data gives no
    // hint.
    const QString word = QStringLiteral("   0:\t00000013          \tnop");
    const struct {
        const char *name;
        QStringList lines;
        QStringList mention; // one hint per entry, each containing that text
    } cases[] = {
        {"clean", section({word}), {}},
        {"no heading", {word}, {"the program loaded is empty"}},
        {"compressed rows",
         section({word, QStringLiteral("  18:\t2e30                \tfld\tfa2,88(a2)"),
                  QStringLiteral("  1a:\t8082                \tret")}),
         {"2 compressed"}},
        {"data after .text",
         section({word, QString(), QStringLiteral("Disassembly of section .data:"),
                  QStringLiteral("00001000 <table>:"),
                  QStringLiteral("    1000:\t00000007          \t.word\t0x00000007"),
                  QStringLiteral("    1004:\t0000                \tunimp"),
                  QStringLiteral("Disassembly of section .rodata:"),
                  QStringLiteral("    2000:\t6c6c6568          \t.word\t0x6c6c6568"),
                  QStringLiteral("Disassembly of section .comment:"),
                  QStringLiteral("   0:\t3a434347          \t.word\t0x3a434347")}),
         {"2 line(s) of data in .data, .rodata"}},
        {"zero data only",
         section({word, QStringLiteral("Disassembly of section .bss:"),
                  QStringLiteral("    1000:\t00000000          \t.word\t0x0")}),
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p(c.lines);
        // The second argument is a suffix the caller chooses. The no-heading hint must end with
        // it, so the hint can tell the user what to do.
        const QStringList hints = listingHints(p.listing, QStringLiteral("HINT"));
        ASSERT_EQ(hints.size(), c.mention.size()) << hints.join(u'\n').toStdString();
        for (qsizetype i = 0; i < hints.size(); ++i)
            EXPECT_TRUE(hints[i].contains(c.mention[i])) << hints[i].toStdString();
        if (!p.listing.textHeadingFound) {
            EXPECT_TRUE(hints[0].endsWith(QStringLiteral("HINT")));
        }
    }
    // The built-in sample (objdump -D, with its zero .data and .comment) loads clean.
    const Parsed sample(sampleListingLines());
    EXPECT_TRUE(listingHints(sample.listing, {}).isEmpty());
}
