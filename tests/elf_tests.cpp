// The ELF reader: a good executable with text, read-only data, data and
// .bss, and one bad file per kind of refusal, each made by mutating the good
// one, with its exact message.
#include "ElfBuilder.h"

#include "Elf.h"

#include <gtest/gtest.h>

#include <functional>

using testelf::get;
using testelf::put;

namespace {

// Reads the whole buffer, so each mutated copy is judged at its own length; a refusal surfaces as
// program::LoadError, which RefusesBadFiles catches.
program::Image read(const std::vector<uint8_t> &f) {
    return elf::readElf(f.data(), f.size());
}

// File offset of section header number index, 40 bytes an entry. The builder's table starts at
// 0x124 (292) and holds nine entries, so it ends at 292 + 360 = 652, the end of the file, and
// header 3 (.data) lies at 412.
size_t sectionHeader(const testelf::Layout &l, unsigned index) {
    return l.shoff + index * sizeof(Elf32_Shdr);
}

} // namespace

TEST(Elf, ReadsSectionsSymbolsAndAttributes) {
    const auto file = testelf::Builder().build();
    ASSERT_TRUE(elf::isElf(file.data(), file.size()));
    const program::Image image = read(file);

    // Only the four sections that occupy memory become image sections, in header order; the other
    // headers of the nine, such as .symtab at index 6, are not listed here.
    ASSERT_EQ(image.sections.size(), 4u);
    const auto &text = image.sections[0], &rodata = image.sections[1], &data = image.sections[2],
               &bss = image.sections[3];
    EXPECT_EQ(text.name, ".text");
    EXPECT_TRUE(text.executable);
    EXPECT_EQ(text.address, 0x10074u);
    // Two little-endian instruction words, 00500513 and 00008067, the second being the ret of the
    // disassembler tests.
    EXPECT_EQ(text.bytes, (std::vector<uint8_t>{0x13, 0x05, 0x50, 0x00, 0x67, 0x80, 0x00, 0x00}));
    EXPECT_EQ(rodata.name, ".rodata");
    EXPECT_FALSE(rodata.executable || rodata.writable);
    // Six bytes: the literal together with its terminating NUL, as the file stores it.
    EXPECT_EQ(std::string(rodata.bytes.begin(), rodata.bytes.end()), std::string("hello", 6));
    EXPECT_TRUE(data.writable);
    EXPECT_EQ(data.bytes.size(), 8u);
    // A NOBITS section carries no file bytes; its size alone gives the zeroed memory it covers,
    // and index keeps its section header number, the numbering that a symbol's section field
    // (table's 3) also uses.
    EXPECT_TRUE(bss.nobits);
    EXPECT_TRUE(bss.bytes.empty());
    EXPECT_EQ(bss.size, 0x400u);
    EXPECT_EQ(bss.index, 4u);

    EXPECT_EQ(image.entry, 0x10074u);
    EXPECT_EQ(image.textStart, 0x10074u);
    // textEnd is one past the last text byte: 0x10074 + 8 bytes = 0x1007C.
    EXPECT_EQ(image.textEnd, 0x1007Cu);
    // The highest end of any section: .bss's 0x400 bytes end at 0x11408, so it starts at 0x11008,
    // just after the 8 bytes of .data at 0x11000.
    EXPECT_EQ(image.memoryNeeded, 0x11408u);
    // The ISA string as recorded in the file, version suffixes kept as they stand.
    EXPECT_EQ(image.arch, "rv32i2p1_m2p0");

    ASSERT_EQ(image.symbols.size(), 3u);
    EXPECT_EQ(image.symbols[0].name, "_start");
    EXPECT_EQ(image.symbols[0].type, STT_FUNC);
    EXPECT_EQ(image.symbols[1].name, "table");
    EXPECT_EQ(image.symbols[1].size, 8u);
    EXPECT_EQ(image.symbols[1].section, 3u);
    EXPECT_EQ(image.symbols[2].name, "$x");
    EXPECT_EQ(image.symbols[2].binding, STB_LOCAL);
}

TEST(Elf, TextSpansEveryExecutableSection) {
    testelf::Layout l;
    // build(&l) also reports where the builder put each table, so the later writes can patch the
    // headers in place.
    auto f = testelf::Builder().build(&l);
    // .rodata becomes code: the text segment runs to its end.
    put<uint32_t>(f, sectionHeader(l, 2) + offsetof(Elf32_Shdr, sh_flags),
                  SHF_ALLOC | SHF_EXECINSTR);
    // textStart and textEnd span the executable sections together: .rodata's 6 bytes follow .text
    // at 0x1007C, so textEnd moves to 0x10082.
    const auto image = read(f);
    EXPECT_EQ(image.textStart, 0x10074u);
    EXPECT_EQ(image.textEnd, 0x10074u + 8 + 6);
}

TEST(Elf, MemoryNeededMessage) {
    // Sizes print as at least eight uppercase hex digits. Up to 7FFFFFFF the message asks to raise
    // the setting named by the second argument, "Memory size" when it is left out; past that limit
    // the name goes unused.
    EXPECT_EQ(program::memoryNeededMessage(0x12400),
              "needs at least 00012400 bytes of memory: raise Memory size");
    EXPECT_EQ(program::memoryNeededMessage(0x7FFFFFFF),
              "needs at least 7FFFFFFF bytes of memory: raise Memory size");
    // No memory size reaches past the largest.
    EXPECT_EQ(program::memoryNeededMessage(0x80000000, "--mem-size"),
              "needs 80000000 bytes of memory: the program lies beyond the largest memory "
              "(7FFFFFFF bytes); link it at lower addresses");
    // A size past 32 bits keeps all its digits: 2^32 prints as nine.
    EXPECT_EQ(program::memoryNeededMessage(0x100000000),
              "needs 100000000 bytes of memory: the program lies beyond the largest memory "
              "(7FFFFFFF bytes); link it at lower addresses");
}

// A section may end at 2^32 itself: its last byte is FFFFFFFF.
TEST(Elf, SectionEndingAtTheTopOfTheAddressSpace) {
    testelf::Layout l;
    auto f = testelf::Builder().build(&l);
    // .bss's 0x400 bytes from 0xFFFFFC00 end exactly at 2^32, accepted, while the "past 4 GiB"
    // case in RefusesBadFiles shows 0xFFFFFF00 refused.
    put(f, sectionHeader(l, 4) + offsetof(Elf32_Shdr, sh_addr), uint32_t(0xFFFFFC00)); // .bss
    const auto image = read(f);
    // memoryNeeded is 64-bit, so the end 2^32 is kept rather than wrapping to 0.
    EXPECT_EQ(image.memoryNeeded, uint64_t(1) << 32);
}

// A segment that runs at one address and loads at another (.data's initial
// values kept beside the text for the start-up code to copy): its file bytes
// at the load address too, as one more section.
TEST(Elf, PlacesASegmentAtItsLoadAddressToo) {
    testelf::Layout l;
    const auto good = testelf::Builder().build(&l);
    // The file's one program header lies right after the 52-byte ELF header.
    const size_t segment = sizeof(Elf32_Ehdr);
    // Rewrites that header as .data's segment: file bytes from .data's own offset, run address
    // 0x11000 where .data lives, 0x408 bytes in memory (.data's 8 plus .bss's 0x400), and the
    // given load address and file size.
    auto dataSegment = [&](uint32_t loadAddress, uint32_t fileSize) {
        auto f = good;
        put(f, segment + offsetof(Elf32_Phdr, p_offset),
            get<uint32_t>(f, sectionHeader(l, 3) + offsetof(Elf32_Shdr, sh_offset)));
        put(f, segment + offsetof(Elf32_Phdr, p_vaddr), uint32_t(0x11000));
        put(f, segment + offsetof(Elf32_Phdr, p_paddr), loadAddress);
        put(f, segment + offsetof(Elf32_Phdr, p_filesz), fileSize);
        put(f, segment + offsetof(Elf32_Phdr, p_memsz), uint32_t(0x408));
        put(f, segment + offsetof(Elf32_Phdr, p_flags), uint32_t(PF_R | PF_W));
        return read(f);
    };

    const auto image = dataSegment(0x10100, 8);
    ASSERT_EQ(image.sections.size(), 5u);
    const auto &copy = image.sections[4];
    // The copy gets index 0 because no section header describes it, and it is neither code nor
    // writable, so textEnd stays at 0x1007C.
    EXPECT_EQ(copy.name, "load image of .data");
    EXPECT_EQ(copy.address, 0x10100u);
    EXPECT_EQ(copy.size, 8u);
    EXPECT_EQ(copy.bytes, image.sections[2].bytes);
    EXPECT_EQ(copy.index, 0u);
    EXPECT_FALSE(copy.executable || copy.writable || copy.nobits);
    EXPECT_EQ(image.textEnd, 0x1007Cu);
    // At 0x10100 the copy's 8 bytes end at 0x10108, below .bss's end, so memoryNeeded stays
    // 0x11408.
    EXPECT_EQ(image.memoryNeeded, 0x11408u);

    // Above every section it raises the memory needed.
    EXPECT_EQ(dataSegment(0x20000, 8).memoryNeeded, 0x20008u);
    // One address, or no bytes in the file: nothing more to place.
    EXPECT_EQ(dataSegment(0x11000, 8).sections.size(), 4u);
    EXPECT_EQ(dataSegment(0x10100, 0).sections.size(), 4u);
}

TEST(Elf, RefusesBadFiles) {
    testelf::Layout l;
    const auto good = testelf::Builder().build(&l);
    // Header offsets of .text (1), .data (3) and .symtab (6), the sections the cases patch.
    const size_t text = sectionHeader(l, 1), data = sectionHeader(l, 3),
                 symtab = sectionHeader(l, 6);
    using Mutation = std::function<void(std::vector<uint8_t> &)>;
    // Makes a mutation that writes value at offset field; the value's type decides how many bytes
    // go in, hence the uint16_t and uint32_t casts matching each header field.
    auto header = [](size_t field, auto value) {
        return [=](std::vector<uint8_t> &f) { put(f, field, value); };
    };
    // what names the case in failure output; message is the exact text expected from LoadError.
    struct Case {
        const char *what;
        Mutation mutate;
        const char *message;
    } cases[] = {
        {"not ELF", [](auto &f) { f[0] = 'M'; },
         "not an ELF file (it does not start with \\x7FELF)"},
        {"ELF64", [](auto &f) { f[EI_CLASS] = ELFCLASS64; },
         "64-bit ELF (ELFCLASS64): rebuild for RV32 with -march=rv32im -mabi=ilp32"},
        {"big-endian", [](auto &f) { f[EI_DATA] = ELFDATA2MSB; },
         "big-endian ELF (ELFDATA2MSB): rebuild it little-endian for RISC-V"},
        {"x86-64", header(offsetof(Elf32_Ehdr, e_machine), uint16_t(EM_X86_64)),
         "ELF for another machine (x86-64): build it for RISC-V with riscv64-unknown-elf-gcc "
         "-march=rv32im -mabi=ilp32"},
        {"object file", header(offsetof(Elf32_Ehdr, e_type), uint16_t(ET_REL)),
         "relocatable object (ET_REL), not an executable: link it (without -c, or with "
         "riscv64-unknown-elf-ld)"},
        {"shared object", header(offsetof(Elf32_Ehdr, e_type), uint16_t(ET_DYN)),
         "shared object or position-independent executable (ET_DYN), not an executable: link it "
         "with -static -no-pie"},
        {"truncated header", [](auto &f) { f.resize(40); },
         "ELF header truncated (40 bytes, the header needs 52): the file is truncated or damaged"},
        {"section table outside", header(offsetof(Elf32_Ehdr, e_shoff), uint32_t(0xFFFFFF00)),
         "section header table (offset FFFFFF00, 9 entries of 40 bytes) lies outside the file "
         "(652 bytes): the file is truncated or damaged"},
        {"section table cut", [](auto &f) { f.resize(f.size() - 1); },
         "section header table (offset 00000124, 9 entries of 40 bytes) lies outside the file "
         "(651 bytes): the file is truncated or damaged"},
        {"program table outside", header(offsetof(Elf32_Ehdr, e_phoff), uint32_t(0xFFFFFFF0)),
         "program header table (offset FFFFFFF0, 1 entries of 32 bytes) lies outside the file "
         "(652 bytes): the file is truncated or damaged"},
        {"section entry size", header(offsetof(Elf32_Ehdr, e_shentsize), uint16_t(64)),
         "section header entry size 64, expected 40: the file is truncated or damaged"},
        {"name table index", header(offsetof(Elf32_Ehdr, e_shstrndx), uint16_t(9)),
         "section name table index 9 is out of range (9 sections): the file is truncated or "
         "damaged"},
        {"no sections", header(offsetof(Elf32_Ehdr, e_shnum), uint16_t(0)),
         "no section header table: relink without stripping the sections"},
        {"contents outside", header(data + offsetof(Elf32_Shdr, sh_size), uint32_t(0x7FFFFFFF)),
         "section .data (offset 00000064, size 7FFFFFFF) lies outside the file (652 bytes): the "
         "file is truncated or damaged"},
        {"contents past the end",
         header(text + offsetof(Elf32_Shdr, sh_offset), uint32_t(0xFFFFFFFC)),
         "section .text (offset FFFFFFFC, size 00000008) lies outside the file (652 bytes): the "
         "file is truncated or damaged"},
        {"name index", header(text + offsetof(Elf32_Shdr, sh_name), uint32_t(500)),
         "section 1: name index 500 is outside the section name table (70 bytes): the file is "
         "truncated or damaged"},
        {"name not terminated", [&](auto &f) { f[l.shstrtab + 69] = 'x'; },
         "section 8: name at index 60 is not terminated inside the section name table: the file "
         "is truncated or damaged"},
        {"symbol name index", [&](auto &f) { put<uint32_t>(f, l.symtab + 16, 1000); },
         "symbol 1: name index 1000 is outside the symbol string table (18 bytes): the file is "
         "truncated or damaged"},
        {"symbol entry size", header(symtab + offsetof(Elf32_Shdr, sh_entsize), uint32_t(24)),
         "symbol table entry size 24, expected 16: the file is truncated or damaged"},
        {"symbol string link", header(symtab + offsetof(Elf32_Shdr, sh_link), uint32_t(3)),
         ".symtab links to section 3, which is not a string table: the file is truncated or "
         "damaged"},
        {"overlap", header(data + offsetof(Elf32_Shdr, sh_addr), uint32_t(0x10078)),
         "sections .text (00010074-0001007B) and .data (00010078-0001007F) overlap: relink them "
         "at separate addresses"},
        {"bss over data",
         header(sectionHeader(l, 4) + offsetof(Elf32_Shdr, sh_addr), uint32_t(0x11004)),
         "sections .data (00011000-00011007) and .bss (00011004-00011403) overlap: relink them "
         "at separate addresses"},
        {"past 4 GiB",
         header(sectionHeader(l, 4) + offsetof(Elf32_Shdr, sh_addr), uint32_t(0xFFFFFF00)),
         "section .bss (address FFFFFF00, size 00000400) runs past the 32-bit address space: the "
         "file is truncated or damaged"},
        {"no code", header(text + offsetof(Elf32_Shdr, sh_flags), uint32_t(SHF_ALLOC)),
         "no executable section: link the program's code into .text"},
        // The one segment holds the whole file; loaded elsewhere it must fit.
        {"load image outside the file",
         [&](auto &f) {
             // Moving p_paddr to 0x20000 makes it differ from the run address, so the reader
             // places a load image and checks the segment's file range; the segment's size 0x28C
             // is the whole 652-byte file.
             put(f, sizeof(Elf32_Ehdr) + offsetof(Elf32_Phdr, p_paddr), uint32_t(0x20000));
             put(f, sizeof(Elf32_Ehdr) + offsetof(Elf32_Phdr, p_offset), uint32_t(0xFFFFFFF0));
         },
         "segment 0 (offset FFFFFFF0, size 0000028C) lies outside the file (652 bytes): the file "
         "is truncated or damaged"},
        {"load image past 4 GiB",
         header(sizeof(Elf32_Ehdr) + offsetof(Elf32_Phdr, p_paddr), uint32_t(0xFFFFFF00)),
         "segment 0 (load address FFFFFF00, size 0000028C) runs past the 32-bit address space: "
         "the file is truncated or damaged"},
        {"load image over the text",
         header(sizeof(Elf32_Ehdr) + offsetof(Elf32_Phdr, p_paddr), uint32_t(0x10004)),
         "sections load image of .text, .rodata, .data (00010004-0001028F) and .text "
         "(00010074-0001007B) overlap: relink them at separate addresses"},
    };
    // Each case works on a fresh copy of the good file, so mutations never add up.
    for (const Case &c : cases) {
        auto f = good;
        c.mutate(f);
        try {
            read(f);
            // Reaching here means the mutated file was read without error.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const program::LoadError &e) {
            // The whole message must match, not only a part of it.
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(Elf, NeverReadsPastTheBuffer) {
    // Every prefix of a good file: refused with a message or read, never a
    // read outside [data, data + size) (the ASan preset checks that).
    const auto good = testelf::Builder().build();
    // Covers n == 0 up to the full file, the only length expected to read without error.
    for (size_t n = 0; n <= good.size(); ++n) {
        std::vector<uint8_t> prefix(good.begin(), good.begin() + std::ptrdiff_t(n));
        try {
            read(prefix);
            // Every shorter prefix has to throw LoadError; one that reads without error fails
            // here.
            EXPECT_EQ(n, good.size());
        } catch (const program::LoadError &) {
        }
    }
}
