// The built-in assembler: instruction words and pseudo-instruction expansions
// beside what GNU as and ld make of the same line (from objdump), the errors
// in GNU as's words, the memory map and the symbol table of a whole program.
// The differential test (difftest/asm) compares far more against the real
// tools; these cases hold without them.
#include "Assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using assembler::assemble;

std::vector<uint32_t> textWords(const program::Image &image) {
    std::vector<uint32_t> words;
    for (const program::Section &s : image.sections) {
        if (s.name != ".text") continue;
        for (size_t i = 0; i + 4 <= s.bytes.size(); i += 4)
            words.push_back(uint32_t(s.bytes[i]) | uint32_t(s.bytes[i + 1]) << 8 |
                            uint32_t(s.bytes[i + 2]) << 16 | uint32_t(s.bytes[i + 3]) << 24);
    }
    return words;
}

std::string errorsOf(const assembler::AsmResult &r) {
    std::string out;
    for (const auto &e : r.errors)
        out += assembler::formatDiagnostic("t.s", e) + "\n";
    return out;
}

const program::Section *sectionNamed(const program::Image &image, const std::string &name) {
    for (const auto &s : image.sections)
        if (s.name == name) return &s;
    return nullptr;
}

const program::Symbol *symbolNamed(const program::Image &image, const std::string &name) {
    for (const auto &s : image.symbols)
        if (s.name == name) return &s;
    return nullptr;
}

struct Encoding {
    const char *line;
    std::vector<uint32_t> words;
};

// Each line assembled alone, at address 0; the words GNU as + ld give.
const Encoding encodings[] = {
    {"add a0, a1, a2", {0x00c58533}},                   // add a0,a1,a2
    {"sub x1, x2, x3", {0x403100b3}},                   // sub ra,sp,gp
    {"sll t0, t1, t2", {0x007312b3}},                   // sll t0,t1,t2
    {"slt s0, s1, a0", {0x00a4a433}},                   // slt s0,s1,a0
    {"sltu a1, a2, a3", {0x00d635b3}},                  // sltu a1,a2,a3
    {"xor a4, a5, a6", {0x0107c733}},                   // xor a4,a5,a6
    {"srl a7, s2, s3", {0x013958b3}},                   // srl a7,s2,s3
    {"sra s4, s5, s6", {0x416ada33}},                   // sra s4,s5,s6
    {"or s7, s8, s9", {0x019c6bb3}},                    // or s7,s8,s9
    {"and s10, s11, t3", {0x01cdfd33}},                 // and s10,s11,t3
    {"mul t4, t5, t6", {0x03ff0eb3}},                   // mul t4,t5,t6
    {".option arch, -m\nmul a0, a1, a2", {0x02c58533}}, // zmmul stays
    {"mulh a0, a1, a2", {0x02c59533}},                  // mulh a0,a1,a2
    {"mulhsu a0, a1, a2", {0x02c5a533}},                // mulhsu a0,a1,a2
    {"mulhu a0, a1, a2", {0x02c5b533}},                 // mulhu a0,a1,a2
    {"div a0, a1, a2", {0x02c5c533}},                   // div a0,a1,a2
    {"divu a0, a1, a2", {0x02c5d533}},                  // divu a0,a1,a2
    {"rem a0, a1, a2", {0x02c5e533}},                   // rem a0,a1,a2
    {"remu a0, a1, a2", {0x02c5f533}},                  // remu a0,a1,a2
    {"addi a0, a1, -2048", {0x80058513}},               // addi a0,a1,-2048
    {"slti a0, a1, 2047", {0x7ff5a513}},                // slti a0,a1,2047
    {"sltiu a0, a1, -1", {0xfff5b513}},                 // sltiu a0,a1,-1
    {"xori a0, a1, 0x555", {0x5555c513}},               // xori a0,a1,1365
    {"ori a0, a1, 0xfffff800", {0x8005e513}},           // ori a0,a1,-2048
    {"andi a0, a1, 255", {0x0ff5f513}},                 // andi a0,a1,255
    {"slli a0, a1, 31", {0x01f59513}},                  // slli a0,a1,0x1f
    {"srli a0, a1, 1", {0x0015d513}},                   // srli a0,a1,0x1
    {"srai a0, a1, 0", {0x4005d513}},                   // srai a0,a1,0x0
    {"lb a0, -1(sp)", {0xfff10503}},                    // lb a0,-1(sp)
    {"lh a0, 2047(fp)", {0x7ff41503}},                  // lh a0,2047(s0)
    {"lw a0, (a1)", {0x0005a503}},                      // lw a0,0(a1)
    {"lbu a0, -2048(x31)", {0x800fc503}},               // lbu a0,-2048(t6)
    {"lhu a0, 0x10(a1)", {0x0105d503}},                 // lhu a0,16(a1)
    {"sb a0, -1(sp)", {0xfea10fa3}},                    // sb a0,-1(sp)
    {"sh a0, 2047(a1)", {0x7ea59fa3}},                  // sh a0,2047(a1)
    {"sw a0, -2048(a1)", {0x80a5a023}},                 // sw a0,-2048(a1)
    {"lui a0, 0xfffff", {0xfffff537}},                  // lui a0,0xfffff
    {"auipc a0, 0x80000", {0x80000517}},                // auipc a0,0x80000
    {"jal ra, .+2048", {0x001000ef}},                   // jal ra,800 <.text+0x800>
    {"jalr ra, -4(a0)", {0xffc500e7}},                  // jalr ra,-4(a0)
    {"beq a0, a1, .-4096", {0x80b50063}},               // beq a0,a1,fffff000 <.text+0xfffff000>
    {"bne a0, a1, .+4094", {0x7eb51fe3}},               // bne a0,a1,ffe <.text+0xffe>
    {"blt a0, a1, .", {0x00b54063}},                    // blt a0,a1,0 <.text>
    {"bge a0, a1, .+8", {0x00b55463}},                  // bge a0,a1,8 <.text+0x8>
    {"bltu a0, a1, .+12", {0x00b56663}},                // bltu a0,a1,c <.text+0xc>
    {"bgeu a0, a1, .-2", {0xfeb57fe3}},                 // bgeu a0,a1,fffffffe <.text+0xfffffffe>
    {"fence", {0x0ff0000f}},                            // fence iorw,iorw
    {"fence rw, w", {0x0310000f}},                      // fence rw,w
    {"fence.tso", {0x8330000f}},                        // fence.tso
    {"sfence.vm", {0x10400073}},                        // sfence.vm
    {"sfence.vm a0", {0x10450073}},                     // sfence.vm a0
    {"ecall", {0x00000073}},                            // ecall
    {"ebreak", {0x00100073}},                           // ebreak
    {"unimp", {0xc0001073}},                            // unimp
    {"nop", {0x00000013}},                              // addi zero,zero,0
    {"li a0, 0", {0x00000513}},                         // addi a0,zero,0
    {"li a0, -2048", {0x80000513}},                     // addi a0,zero,-2048
    {"li a0, 2048", {0x00001537, 0x80050513}}, // lui a0,0x1; addi a0,a0,-2048 # 800 <.text+0x800>
    {"li a0, 0x7fffffff",
     {0x80000537, 0xfff50513}}, // lui a0,0x80000; addi a0,a0,-1 # 7fffffff <.text+0x7fffffff>
    {"li a0, 0x80000000", {0x80000537}}, // lui a0,0x80000
    {"li a0, 0xffffffff", {0xfff00513}}, // addi a0,zero,-1
    {"li a0, 0x12345800",
     {0x12346537, 0x80050513}}, // lui a0,0x12346; addi a0,a0,-2048 # 12345800 <.text+0x12345800>
    {"li a0, -2049",
     {0xfffff537, 0x7ff50513}},    // lui a0,0xfffff; addi a0,a0,2047 # fffff7ff <.text+0xfffff7ff>
    {"mv a0, a1", {0x00058513}},   // addi a0,a1,0
    {"not a0, a1", {0xfff5c513}},  // xori a0,a1,-1
    {"neg a0, a1", {0x40b00533}},  // sub a0,zero,a1
    {"seqz a0, a1", {0x0015b513}}, // sltiu a0,a1,1
    {"snez a0, a1", {0x00b03533}}, // sltu a0,zero,a1
    {"sltz a0, a1", {0x0005a533}}, // slt a0,a1,zero
    {"sgtz a0, a1", {0x00b02533}}, // slt a0,zero,a1
    {"sgt a0, a1, a2", {0x00b62533}},        // slt a0,a2,a1
    {"beqz a0, .+8", {0x00050463}},          // beq a0,zero,8 <.text+0x8>
    {"bnez a0, .+8", {0x00051463}},          // bne a0,zero,8 <.text+0x8>
    {"blez a0, .+8", {0x00a05463}},          // bge zero,a0,8 <.text+0x8>
    {"bgez a0, .+8", {0x00055463}},          // bge a0,zero,8 <.text+0x8>
    {"bltz a0, .+8", {0x00054463}},          // blt a0,zero,8 <.text+0x8>
    {"bgtz a0, .+8", {0x00a04463}},          // blt zero,a0,8 <.text+0x8>
    {"bgt a0, a1, .+8", {0x00a5c463}},       // blt a1,a0,8 <.text+0x8>
    {"ble a0, a1, .+8", {0x00a5d463}},       // bge a1,a0,8 <.text+0x8>
    {"bgtu a0, a1, .+8", {0x00a5e463}},      // bltu a1,a0,8 <.text+0x8>
    {"bleu a0, a1, .+8", {0x00a5f463}},      // bgeu a1,a0,8 <.text+0x8>
    {"j .", {0x0000006f}},                   // jal zero,0 <.text>
    {"jal .+4", {0x004000ef}},               // jal ra,4 <.text+0x4>
    {"jr t0", {0x00028067}},                 // jalr zero,0(t0)
    {"jalr t0", {0x000280e7}},               // jalr ra,0(t0)
    {"ret", {0x00008067}},                   // jalr zero,0(ra)
    {"call .+16", {0x00000097, 0x010080e7}}, // auipc ra,0x0; jalr ra,16(ra) # 10 <.text+0x10>
    {"tail .-16",
     {0x00000317, 0xff030067}}, // auipc t1,0x0; jalr zero,-16(t1) # fffffff0 <.text+0xfffffff0>
    {"la a0, .+0x12345",
     {0x00012517, 0x34550513}}, // auipc a0,0x12; addi a0,a0,837 # 12345 <.text+0x12345>
    {"lla a0, .", {0x00000517, 0x00050513}}, // auipc a0,0x0; addi a0,a0,0 # 0 <.text>
    {"lw a0, .+0x800",
     {0x00001517, 0x80052503}}, // auipc a0,0x1; lw a0,-2048(a0) # 800 <.text+0x800>
    {"sw a0, .-4, t0",
     {0x00000297, 0xfea2ae23}},      // auipc t0,0x0; sw a0,-4(t0) # fffffffc <.text+0xfffffffc>
    {"zext.b a0, a1", {0x0ff5f513}}, // andi a0,a1,255
    {"sext.b a0, a1", {0x01859513, 0x41855513}},        // slli a0,a1,0x18; srai a0,a0,0x18
    {"sext.h a0, a1", {0x01059513, 0x41055513}},        // slli a0,a1,0x10; srai a0,a0,0x10
    {"zext.h a0, a1", {0x01059513, 0x01055513}},        // slli a0,a1,0x10; srli a0,a0,0x10
    {"lui a0, %hi(0x12345fff)", {0x12346537}},          // lui a0,0x12346
    {"addi a0, a0, %lo(0x12345fff)", {0xfff50513}},     // addi a0,a0,-1
    {"1: auipc a0, %pcrel_hi(.+0x1000)", {0x00001517}}, // auipc a0,0x1
};

TEST(AsmEncoding, EveryLineGivesTheWordsOfGnuAs) {
    for (const Encoding &e : encodings) {
        const auto r = assemble(std::string(e.line) + "\n");
        ASSERT_TRUE(r.ok()) << e.line << "\n" << errorsOf(r);
        EXPECT_EQ(textWords(r.image), e.words) << e.line;
    }
}

TEST(AsmEncoding, FarBranchesBecomeAReversedBranchOverAJal) {
    // A target in another section, or out of reach, costs a bne over a jal.
    const auto r = assemble("beq a0, a1, far\n"
                            "beq a0, a1, .+5000\n"
                            ".section .text.other,\"ax\"\n"
                            "far: ret\n");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    EXPECT_EQ(textWords(r.image),
              (std::vector<uint32_t>{0x00b51463, 0x00c0006f, // bne +8; j far (0x10)
                                     0x00b51463, 0x3840106f, // bne +8; j 0x138c
                                     0x00008067}));          // far: ret
}

TEST(AsmEncoding, LabelDifferencesAsGnuAsSettlesThem) {
    // Set to a symbol, the distance of two labels in one fragment is taken
    // and a constant added to it dropped (GNU as 2.40); data and counts get
    // the full value from the final addresses.
    const auto r = assemble("a: nop\n"
                            "b: .equ D, b - a + 1\n"
                            "li a0, D\n"
                            ".balign 16\n"
                            "c: .word c - a + 1\n"
                            ".fill c - b, 1, 0x11\n");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    const std::vector<uint32_t> words = textWords(r.image);
    ASSERT_GE(words.size(), 8u);
    EXPECT_EQ(words[1], 0x00400513u); // li a0, 4
    EXPECT_EQ(words[4], 0x11u);       // the word at c: 16 + 1
    EXPECT_EQ(words[5], 0x11111111u); // 12 fill bytes
    // In an operand, or through .equ across a fragment's end, it stays an
    // expression, which an immediate cannot take.
    EXPECT_EQ(errorsOf(assemble("a: nop\nb: li a0, b - a\n")),
              "t.s:2: Error: illegal operands `li a0,b-a'\n");
    EXPECT_EQ(errorsOf(assemble("a: .balign 8\nb: nop\n.equ L, b - a\nli a0, L\n")),
              "t.s:4: Error: illegal operands `li a0,L'\n");
}

struct BadSource {
    const char *source;
    const char *errors;
};

// GNU as's words; each one checked against it by the differential test.
const BadSource badSources[] = {
    {"foo a0, a1\n", "t.s:1: Error: unrecognized opcode `foo a0,a1'\n"},
    {"addi a0, a0, 2048\n", "t.s:1: Error: illegal operands `addi a0,a0,2048' (immediate 2048 is "
                            "outside -2048..2047: use li and add)\n"},
    {"  ADDI a0 , a0 ,  5000\n", "t.s:1: Error: illegal operands `addi a0,a0,5000' (immediate 5000 "
                                 "is outside -2048..2047: use li and add)\n"},
    {"slli a0, a0, 32\n", "t.s:1: Error: improper shift amount (32) (a shift takes 0..31)\n"},
    {"srai a0, a0, x\n", "t.s:1: Error: instruction srai requires absolute expression\n"},
    {"lui a0, -1\n", "t.s:1: Error: lui expression not in range 0..1048575\n"},
    {"lui a0, 0x100000\n",
     "t.s:1: Error: lui expression not in range 0..1048575\n"
     "t.s:1: Error: value of 00000000 too large for field of 4 bytes at 00000000\n"},
    {"li a0, later\nlater = 5\n", "t.s:1: Error: illegal operands `li a0,later'\n"},
    {"jal a0, a1, a2\n", "t.s:1: Error: illegal operands `jal a0,a1,a2', extension `c' required\n"},
    {"csrr a0, cycle\n",
     "t.s:1: Error: unrecognized opcode `csrr a0,cycle', extension `zicsr' required\n"},
    {"fence.i\n", "t.s:1: Error: unrecognized opcode `fence.i', extension `zifencei' required\n"},
    {".option arch, -m\ndiv a0, a1, a2\n",
     "t.s:2: Error: unrecognized opcode `div a0,a1,a2', extension `m' required\n"},
    {".option arch, rv32i\nmul a0, a1, a2\n",
     "t.s:2: Error: unrecognized opcode `mul a0,a1,a2', extension `m' or `zmmul' required\n"},
    {"fadd.s f0, f1, f2\n", "t.s:1: Error: unrecognized opcode `fadd.s f0,f1,f2', "
                            "extension `f' or `zfinx' required\n"},
    {"x: nop\nx: nop\n", "t.s:2: Error: symbol `x' is already defined\n"},
    {".frobnicate\n", "t.s:1: Error: unknown pseudo-op: `.frobnicate'\n"},
    {".word 1 2\n", "t.s:1: Error: junk at end of line, first unrecognized character is `2'\n"},
    {"addi a0, a0, %hi(x)\n",
     "t.s:1: Error: bad expression\nt.s:1: Error: illegal operands `addi a0,a0,%hi(x)'\n"},
    {".balign 3\n", "t.s:1: Error: alignment not a power of 2\n"},
    // What only the link finds: the words are those of GNU ld.
    {"call nowhere\n", "t.s:1: Error: undefined reference to `nowhere'\n"},
    {"x: beq a0, a1, x+1\n",
     "t.s:1: Error: relocation truncated to fit: R_RISCV_BRANCH against `x' "
     "(misaligned branch target 0x1)\n"},
    {"addi a0, a0, %pcrel_lo(x)\nx: nop\n",
     "t.s:1: Error: dangerous relocation: %pcrel_lo missing matching %pcrel_hi\n"},
    // Refused on purpose where GNU would go on: no place on the memory map,
    // or code the machine cannot run as GNU ld would link it.
    {".section .foo\n", "t.s:1: Error: unsupported section `.foo' (the memory map places .text, "
                        ".rodata, .srodata, .data, .sdata, .sbss and .bss)\n"},
    {".section .debug_info,\"\",@progbits\n",
     "t.s:1: Error: unsupported section `.debug_info' (debugging information: compile "
     "without -g)\n"},
    {".option rvc\n", "t.s:1: Error: unsupported .option rvc (the machine runs uncompressed, "
                      "non-PIC code linked without relaxation)\n"},
    {".org 4\n", "t.s:1: Error: unsupported directive `.org'\n"},
};

TEST(AsmErrors, BadLinesGetGnuAsMessages) {
    for (const BadSource &b : badSources) {
        const auto r = assemble(b.source);
        EXPECT_FALSE(r.ok()) << b.source;
        EXPECT_EQ(errorsOf(r), b.errors) << b.source;
        EXPECT_TRUE(r.image.sections.empty()) << b.source;
    }
}

TEST(AsmErrors, HintsFollowGnuAsWords) {
    // GNU as's text first, then the range and the way round it.
    const BadSource hints[] = {
        {"andi a0, a0, -2049\n", "t.s:1: Error: illegal operands `andi a0,a0,-2049' (immediate "
                                 "-2049 is outside -2048..2047: use li and and)\n"},
        {"sltiu a0, a1, 0x800\n", "t.s:1: Error: illegal operands `sltiu a0,a1,0x800' (immediate "
                                  "2048 is outside -2048..2047: use li and sltu)\n"},
        {"lw a0, 2048(a1)\n",
         "t.s:1: Error: illegal operands `lw a0,2048(a1)' (offset 2048 is outside -2048..2047)\n"},
        {"sb a0, -4000(sp)\n", "t.s:1: Error: illegal operands `sb a0,-4000(sp)' (offset -4000 is "
                               "outside -2048..2047)\n"},
        {"jalr ra, 4096(a0)\n", "t.s:1: Error: illegal operands `jalr ra,4096(a0)' (offset 4096 "
                                "is outside -2048..2047)\n"},
        {"srai a0, a0, 40\n", "t.s:1: Error: improper shift amount (40) (a shift takes 0..31)\n"},
        // The link's words for a jump that cannot reach, then its reach.
        {"jal far\n.data\n.space 0x100000\nfar: .word 0\n",
         "t.s:1: Error: relocation truncated to fit: R_RISCV_JAL against `far' (jump distance "
         "1052672 is outside -1048576..1048574)\n"},
        // The nearest mnemonic, pseudo-instructions included, when it is close.
        {"addd a0, a0, a1\n",
         "t.s:1: Error: unrecognized opcode `addd a0,a0,a1' (did you mean `add`?)\n"},
        {"lii a0, 5\n", "t.s:1: Error: unrecognized opcode `lii a0,5' (did you mean `li`?)\n"},
        {"bqe a0, a1, x\n",
         "t.s:1: Error: unrecognized opcode `bqe a0,a1,x' (did you mean `beq`?)\n"},
        {"jlar ra\n", "t.s:1: Error: unrecognized opcode `jlar ra' (did you mean `jalr`?)\n"},
        {"xyzzy a0\n", "t.s:1: Error: unrecognized opcode `xyzzy a0'\n"},
        // A name where a register belongs: the registers there are.
        {"add a0, a0, r5\n", "t.s:1: Error: illegal operands `add a0,a0,r5' (r5 is not a register: "
                             "x0..x31, or zero ra sp gp tp t0..t6 s0..s11 a0..a7 fp)\n"},
        {"lw a0, 0(x32)\n", "t.s:1: Error: illegal operands `lw a0,0(x32)' (x32 is not a register: "
                            "x0..x31, or zero ra sp gp tp t0..t6 s0..s11 a0..a7 fp)\n"},
        {"mv t7, a0\n", "t.s:1: Error: illegal operands `mv t7,a0' (t7 is not a register: "
                        "x0..x31, or zero ra sp gp tp t0..t6 s0..s11 a0..a7 fp)\n"},
        // No hint where the immediate is not what is wrong.
        {"addi a0, 4096\n", "t.s:1: Error: illegal operands `addi a0,4096'\n"},
        {"addi a0, a0, x\n", "t.s:1: Error: illegal operands `addi a0,a0,x'\n"},
    };
    for (const BadSource &b : hints)
        EXPECT_EQ(errorsOf(assemble(b.source)), b.errors) << b.source;
}

TEST(AsmErrors, EveryBadLineIsReportedInLineOrder) {
    const auto r = assemble("\t.text\n"
                            "start:\taddi a0, a0, 4096\n"
                            "\tlw a1, 0(a7\n"
                            "\tfoo t0\n"
                            "\t.word 1 2\n"
                            "start:\tnop\n"
                            "\tslli a0, a0, 40\n"
                            "\t.frobnicate\n");
    EXPECT_EQ(errorsOf(r),
              "t.s:2: Error: illegal operands `addi a0,a0,4096' (immediate 4096 is outside "
              "-2048..2047: use li and add)\n"
              "t.s:3: Error: illegal operands `lw a1,0(a7'\n"
              "t.s:4: Error: unrecognized opcode `foo t0'\n"
              "t.s:5: Error: junk at end of line, first unrecognized character is `2'\n"
              "t.s:6: Error: symbol `start' is already defined\n"
              "t.s:7: Error: improper shift amount (40) (a shift takes 0..31)\n"
              "t.s:8: Error: unknown pseudo-op: `.frobnicate'\n");
}

TEST(AsmErrors, TextReachingTheDataIsRefusedWithBothSizes) {
    const auto fits = assemble(".zero 4096\n");
    EXPECT_TRUE(fits.ok()) << errorsOf(fits);
    const auto r = assemble("nop\n.zero 4092\nnop\nnop\n");
    EXPECT_EQ(errorsOf(r), "t.s:3: Error: text too large: 4104 bytes (0x1008), but it must end "
                           "by 0x1000 (4096 bytes), where the data begins\n");
}

TEST(AsmErrors, ProgramLargerThanTheLargestMemoryIsRefused) {
    // The memory size is a signed 32-bit count.
    const auto fits = assemble(".bss\n.skip 0x7fffefff\n");
    ASSERT_TRUE(fits.ok()) << errorsOf(fits);
    EXPECT_EQ(fits.image.memoryNeeded, 0x7fffffffu);
    EXPECT_EQ(errorsOf(assemble("nop\n.bss\n.skip 0x7ffff000\n")),
              "t.s:3: Error: program too large: it needs 0x80000000 bytes of memory, more than "
              "the largest memory size (0x7fffffff)\n");
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

uint32_t firstDataWord(const program::Image &image) {
    const program::Section *data = sectionNamed(image, ".data");
    if (!data || data->bytes.size() < 4) return 0xDEADBEEF;
    return uint32_t(data->bytes[0]) | uint32_t(data->bytes[1]) << 8 |
           uint32_t(data->bytes[2]) << 16 | uint32_t(data->bytes[3]) << 24;
}

TEST(AsmBounds, DeepExpressionsAssembleAsGnuAsOrAreRefusedAtTheirLine) {
    std::string chain = ".data\n";
    for (int i = 0; i < 30000; ++i)
        chain += ".set s" + std::to_string(i) + ", s" + std::to_string(i + 1) + "+1\n";
    chain += ".set s30000, 1\n.word s0\n";
    const std::string tooDeep =
        "t.s:2: Error: expression nested too deeply (more than 1000 brackets and unary "
        "operators)\n";
    struct Case {
        const char *what;
        std::string source;
        uint32_t word;     // when it assembles
        std::string error; // else
    } cases[] = {
        {"a sum of 30,000 terms",
         ".data\nx:\n.word x" + repeated("+1", 30000) + "\n",
         0x1000 + 30000,
         {}},
        {"a forward chain of 30,000 symbols", chain, 30001, {}},
        {"a product of 30,000 factors, set later",
         ".data\n.word x" + repeated("*1", 30000) + "\n.set x, 3\n",
         3,
         {}},
        {"1,000 brackets",
         ".data\nx:\n.word " + repeated("(", 1000) + "x+1" + repeated(")", 1000),
         0x1001,
         {}},
        {"1,001 brackets", ".data\n.word " + repeated("(", 1001) + "1" + repeated(")", 1001), 0,
         tooDeep},
        {"20,000 brackets", ".data\n.word " + repeated("(", 20000) + "1" + repeated(")", 20000), 0,
         tooDeep},
        {"30,000 minus signs", ".data\n.word " + repeated("-", 30000) + "1\n", 0, tooDeep},
    };
    for (const Case &c : cases) {
        const auto r = assemble(c.source);
        EXPECT_EQ(errorsOf(r), c.error) << c.what;
        if (c.error.empty()) {
            EXPECT_EQ(firstDataWord(r.image), c.word) << c.what;
        }
    }
}

TEST(AsmBounds, NoBytesForZeroFillAtTheEndNorForAProgramTooLarge) {
    // 2 GiB of .space: the memory starts zeroed, so no byte of it is made.
    const auto big = assemble(".data\n.word 7\n.space 0x7ff00000\n");
    ASSERT_TRUE(big.ok()) << errorsOf(big);
    EXPECT_EQ(big.image.memoryNeeded, 0x7ff01004u);
    const program::Section *data = sectionNamed(big.image, ".data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->size, 0x7ff00004u);
    EXPECT_EQ(data->bytes, (std::vector<uint8_t>{7, 0, 0, 0}));
    // A program larger than the memory it is for comes back unmade, with
    // the least memory it needs.
    const auto tooLarge = assemble(".data\n.space 0x7ff00000\n.byte 1\n", "t.s", 0x10000);
    ASSERT_TRUE(tooLarge.ok()) << errorsOf(tooLarge);
    EXPECT_TRUE(tooLarge.image.sections.empty());
    EXPECT_EQ(tooLarge.image.memoryNeeded, 0x7ff01001u);
    // Zeros before a byte, and fill that is not zero, are made.
    const auto small = assemble(".data\n.space 3\n.byte 1\n.fill 2, 1, 9\n.balign 16\n");
    ASSERT_TRUE(small.ok()) << errorsOf(small);
    EXPECT_EQ(sectionNamed(small.image, ".data")->size, 16u);
    EXPECT_EQ(sectionNamed(small.image, ".data")->bytes, (std::vector<uint8_t>{0, 0, 0, 1, 9, 9}));
}

TEST(AsmBounds, SpaceThatNeverSettlesStopsAsGnuAsDoes) {
    const std::string loop = ": Error: Infinite loop encountered whilst attempting to compute the "
                             "addresses of symbols in section .data\n";
    EXPECT_EQ(errorsOf(assemble(".data\na:\n.space 8-(b-a)\nb:\n")), "t.s:3" + loop);
    EXPECT_EQ(errorsOf(assemble(".data\n.word 5\na:\n.space 16-(b-a)\n.byte 1\nb:\n")),
              "t.s:4" + loop);
    // A size that agrees with itself settles, as in GNU as.
    const auto settles = assemble(".data\na:\n.space b-a\nb:\n.word 1\n");
    EXPECT_TRUE(settles.ok()) << errorsOf(settles);
}

TEST(AsmLayout, SectionsFollowTheMemoryMap) {
    const auto r = assemble("\t.globl main\n"
                            "main:\tla a0, msg\n"
                            "\tret\n"
                            "\t.section .rodata\n"
                            "msg:\t.string \"hi\"\n"
                            "\t.data\n"
                            "\t.byte 1\n"
                            "\t.align 2\n"
                            "counter:\t.word 7\n"
                            "\t.section .sdata,\"aw\"\n"
                            "\t.half 3\n"
                            "\t.section .sbss,\"aw\",@nobits\n"
                            "\t.zero 2\n"
                            "\t.bss\n"
                            "\t.balign 16\n"
                            "buffer:\t.zero 64\n"
                            "\t.section .sdata.none\n" // no flags: not allocated, as GNU as has it
                            "\t.word 9\n");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    const program::Image &image = r.image;
    struct Want {
        const char *name;
        uint32_t index, address, size;
        bool executable, writable, nobits;
    };
    const Want want[] = {
        {".text", 1, 0x0, 12, true, false, false},   {".rodata", 2, 0x1000, 3, false, false, false},
        {".data", 3, 0x1004, 8, false, true, false}, {".sdata", 4, 0x100c, 6, false, true, false},
        {".sbss", 5, 0x1012, 2, false, true, true},  {".bss", 6, 0x1020, 64, false, true, true}};
    ASSERT_EQ(image.sections.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const program::Section &s = image.sections[i];
        EXPECT_EQ(s.name, want[i].name);
        EXPECT_EQ(s.index, want[i].index) << s.name;
        EXPECT_EQ(s.address, want[i].address) << s.name;
        EXPECT_EQ(s.size, want[i].size) << s.name;
        EXPECT_EQ(s.executable, want[i].executable) << s.name;
        EXPECT_EQ(s.writable, want[i].writable) << s.name;
        EXPECT_EQ(s.nobits, want[i].nobits) << s.name;
        EXPECT_EQ(s.bytes.size(), s.nobits ? 0u : s.size)
            << s.name; // no zero fill at the ends here
    }
    // The unflagged .sdata.none still joins the allocated .sdata output.
    EXPECT_EQ(sectionNamed(image, ".sdata")->bytes, (std::vector<uint8_t>{3, 0, 9, 0, 0, 0}));
    EXPECT_EQ(image.entry, 0u);
    EXPECT_EQ(image.textStart, 0u);
    EXPECT_EQ(image.textEnd, 12u);
    EXPECT_EQ(image.memoryNeeded, 0x1060u);
    // la is auipc + addi to msg at 0x1000, the padding a nop.
    EXPECT_EQ(textWords(image), (std::vector<uint32_t>{0x00001517, 0x00050513, 0x00008067}));
}

TEST(AsmLayout, SymbolTableInTheOrderOfGnuLd) {
    const auto r = assemble("\t.file \"prog.c\"\n"
                            "\t.equ SIZE, 16\n"
                            "\t.globl zeta, alpha\n"
                            "zeta:\tnop\n"
                            "alpha:\t.word 5\n"
                            "local:\tnop\n"
                            "\t.type alpha, @object\n"
                            "\t.size alpha, 4\n"
                            "\t.data\n"
                            "d:\t.byte 1\n");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    struct Want {
        const char *name;
        uint32_t value, size;
        uint8_t type, binding;
        uint32_t section;
    };
    // Section symbols, the file, the locals as created (mapping symbols
    // included), then the globals in the order of ld's hash table.
    const Want want[] = {{"", 0x0, 0, 3, 0, 1},
                         {"", 0x1000, 0, 3, 0, 2},
                         {"", 0x0, 0, 3, 0, 3}, // .riscv.attributes
                         {"prog.c", 0, 0, 4, 0, 0xFFF1},
                         {"SIZE", 16, 0, 0, 0, 0xFFF1},
                         {"$xrv32i2p1_m2p0_zmmul1p0", 0x0, 0, 0, 0, 1},
                         {"$d", 0x4, 0, 0, 0, 1},
                         {"local", 0x8, 0, 0, 0, 1},
                         {"$x", 0x8, 0, 0, 0, 1},
                         {"d", 0x1000, 0, 0, 0, 2},
                         {"alpha", 0x4, 4, 1, 1, 1},
                         {"zeta", 0x0, 0, 0, 1, 1}};
    ASSERT_EQ(r.image.symbols.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const program::Symbol &s = r.image.symbols[i];
        EXPECT_EQ(s.name, want[i].name) << i;
        EXPECT_EQ(s.value, want[i].value) << i;
        EXPECT_EQ(s.size, want[i].size) << i;
        EXPECT_EQ(s.type, want[i].type) << i;
        EXPECT_EQ(s.binding, want[i].binding) << i;
        EXPECT_EQ(s.section, want[i].section) << i;
    }
}

TEST(AsmLayout, FileSymbolNamesTheObjectOfTheSource) {
    const auto r = assemble("nop\n", "dir/prog.asm");
    ASSERT_TRUE(r.ok());
    ASSERT_NE(symbolNamed(r.image, "prog.o"), nullptr);
    EXPECT_EQ(symbolNamed(r.image, "prog.o")->type, 4);
}

TEST(AsmLayout, AttributesOfTheIsaAndThePrivilegedSpec) {
    // The ISA at the end of the source; the version only when given.
    const auto plain = assemble("nop\n.option push\n.option arch, +zifencei\n.option pop\n");
    ASSERT_TRUE(plain.ok()) << errorsOf(plain);
    EXPECT_EQ(plain.image.arch, "rv32i2p1_m2p0_zmmul1p0");
    EXPECT_EQ(plain.image.privSpecMajor, 0u);
    const auto given = assemble(".attribute priv_spec, 1\n.attribute priv_spec_minor, 11\n"
                                "nop\n.option arch, +zifencei\n");
    ASSERT_TRUE(given.ok()) << errorsOf(given);
    EXPECT_EQ(given.image.arch, "rv32i2p1_m2p0_zifencei2p0_zmmul1p0");
    EXPECT_EQ(given.image.privSpecMajor, 1u);
    EXPECT_EQ(given.image.privSpecMinor, 11u);
    EXPECT_EQ(given.image.privSpecRevision, 0u);
    // GNU as checks the version when the first instruction comes.
    EXPECT_EQ(errorsOf(assemble(".attribute priv_spec, 2\n.word 1\nnop\n")),
              "t.s:3: Error: unknown default privileged spec `2.0.0' set by privileged elf "
              "attributes\n");
}

// Every instruction of an expansion, a relaxed branch and alignment padding
// belongs to the line that made it; labels, directives and blank lines own
// no address, and a second text section keeps its own lines.
TEST(AsmLayout, EachInstructionKnowsItsSourceLine) {
    const auto r = assemble("_start:\n"                     // 1
                            "  li a0, 0x12345678\n"         // 2: lui, addi
                            "\n"                            // 3
                            "  la a1, value; call far\n"    // 4: auipc, addi; auipc, jalr
                            "  beq a0, a1, .+5000\n"        // 5: bne over a jal
                            "  .p2align 4\n"                // 6: padding nops
                            "  nop\n"                       // 7
                            ".section .text.other,\"ax\"\n" // 8
                            "far: ret\n"                    // 9
                            ".data\n"                       // 10
                            "value: .word 1\n");            // 11
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    // Addresses 0 to 0x20 hold lines 2, 2, 4, 4, 4, 4, 5, 5, then padding to 0x20.
    const int expected[] = {2, 2, 4, 4, 4, 4, 5, 5};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(assembler::lineOf(r.lines, 4 * i), expected[i]) << "at " << 4 * i;
    EXPECT_EQ(assembler::lineOf(r.lines, 0x20), 7);
    EXPECT_EQ(assembler::lineOf(r.lines, 0x30), 9); // after the padding to .text's alignment
    EXPECT_TRUE(std::is_sorted(r.lines.begin(), r.lines.end(),
                               [](auto &a, auto &b) { return a.address <= b.address; }));
    EXPECT_TRUE(assemble("nop\nbad a0\n").lines.empty());
}

TEST(AsmLayout, EntryIsStartElseMainElseTheText) {
    EXPECT_EQ(assemble("nop\nmain: nop\nnop\n_start: nop\n").image.entry, 12u);
    EXPECT_EQ(assemble("nop\nmain: nop\n").image.entry, 4u);
    EXPECT_EQ(assemble("nop\nnop\n").image.entry, 0u);
}

} // namespace
