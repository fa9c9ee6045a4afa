// The ELF reader. The structures come from glibc's <elf.h> rather than a
// library such as libelf: we need a few fixed-size records from one file
// class, and libelf would still leave every bound for us to check (it trusts
// sh_offset, sh_link and st_name as much as we would). Every offset, size and
// count below is checked against the file in 64 bits before it is used, and
// records are copied out with memcpy, so nothing depends on the buffer's
// alignment.
#include "Elf.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace elf {

namespace {

using program::LoadError;

// Formats a value as at least eight uppercase hex digits, zero-padded, for the error messages:
// 0x1F gives "0000001F", and a value wider than 32 bits prints all its digits, since the 24-byte
// buffer holds any 64-bit value.
std::string hex8(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
    return text;
}

// Marked noreturn so that callers can use it as the only statement of an if and go on as if the
// check passed; every bounds failure in this reader ends in this LoadError.
[[noreturn]] void damaged(const std::string &what) {
    throw LoadError(what + ": the file is truncated or damaged");
}

// The file as a bounded byte range.
class File {
public:
    File(const uint8_t *bytes, size_t length) : data(bytes), size(length) {}

    // Compares the length with the room left after offset rather than adding the two, so a huge
    // offset cannot wrap around: with size 100, offset 90 holds 10 bytes but not 11, and offset
    // 101 holds nothing.
    bool holds(uint64_t offset, uint64_t length) const {
        return offset <= size && length <= size - offset;
    }

    // Copies a record of type T out of the file after checking that all of its bytes lie inside
    // it, so a record that straddles the end throws rather than reading past the buffer.
    template <typename T> T read(uint64_t offset, const char *what) const {
        if (!holds(offset, sizeof(T)))
            damaged(std::string(what) + " at offset " + hex8(offset) + " lies outside the file");
        T value;
        std::memcpy(&value, data + offset, sizeof(T));
        return value;
    }

    // A table of count entries of entrySize bytes at offset, all inside the file.
    void checkTable(uint64_t offset, uint64_t count, uint64_t entrySize, const char *what) const {
        if (!holds(offset, count * entrySize)) // count and entrySize are at most 2^32 each
            damaged(std::string(what) + " (offset " + hex8(offset) + ", " + std::to_string(count) +
                    " entries of " + std::to_string(entrySize) + " bytes) lies outside the file (" +
                    std::to_string(size) + " bytes)");
    }

    const uint8_t *const data;
    const size_t size;
};

// A string table: names must start inside it and end with a NUL inside it.
class StringTable {
public:
    // Takes the table's bounds from its section header without checking them; readElf checks every
    // typed section that has file bytes with checkContents before any name is read, which covers
    // both string tables used here.
    StringTable(const File &file, const Elf32_Shdr &header, const char *tableName)
        : begin(file.data + header.sh_offset), size(header.sh_size), what(tableName) {}

    // Returns the NUL-terminated name starting at index. The index test comes first, so the search
    // range is never empty: with a 10-byte table, index 9 is accepted only if byte 9 is NUL, and
    // index 10 throws.
    std::string at(uint32_t index, const char *user) const {
        if (index >= size)
            damaged(std::string(user) + ": name index " + std::to_string(index) +
                    " is outside the " + what + " (" + std::to_string(size) + " bytes)");
        const void *end = std::memchr(begin + index, 0, size - index);
        if (end == nullptr)
            damaged(std::string(user) + ": name at index " + std::to_string(index) +
                    " is not terminated inside the " + what);
        return std::string(reinterpret_cast<const char *>(begin) + index,
                           static_cast<const char *>(end));
    }

private:
    const uint8_t *begin;
    uint64_t size;
    const char *what;
};

// Names only a few common machines for the wrong-machine message; any other e_machine gives
// nullptr, and checkHeader then prints the number instead.
const char *machineName(unsigned machine) {
    switch (machine) {
    case EM_386: return "x86";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "ARM";
    case EM_AARCH64: return "AArch64";
    case EM_MIPS: return "MIPS";
    case EM_PPC: return "PowerPC";
    case EM_PPC64: return "PowerPC64";
    default: return nullptr;
    }
}

// The magic is checked before anything else, so a file that is not ELF at all is reported as such
// rather than as truncated; a 64-bit or big-endian file gets a rebuild hint, while an unknown
// class or encoding byte counts as damage.
void checkIdentity(const File &file) {
    if (!isElf(file.data, file.size))
        throw LoadError("not an ELF file (it does not start with \\x7FELF)");
    if (file.size < EI_NIDENT) damaged("ELF identification truncated");
    const uint8_t elfClass = file.data[EI_CLASS], encoding = file.data[EI_DATA];
    if (elfClass == ELFCLASS64)
        throw LoadError("64-bit ELF (ELFCLASS64): rebuild for RV32 with -march=rv32im -mabi=ilp32");
    if (elfClass != ELFCLASS32) damaged("unknown ELF class " + std::to_string(elfClass));
    if (encoding == ELFDATA2MSB)
        throw LoadError("big-endian ELF (ELFDATA2MSB): rebuild it little-endian for RISC-V");
    if (encoding != ELFDATA2LSB) damaged("unknown ELF data encoding " + std::to_string(encoding));
}

// Accepts only a RISC-V ET_EXEC and then checks the tables that readElf goes on to read: header
// size, program header and section header entry sizes and their extent in the file, and the index
// of the section name table.
void checkHeader(const File &file, const Elf32_Ehdr &header) {
    if (header.e_machine != EM_RISCV) {
        const char *name = machineName(header.e_machine);
        throw LoadError(std::string("ELF for another machine (") +
                        (name ? name : "e_machine " + std::to_string(header.e_machine)) +
                        "): build it for RISC-V with riscv64-unknown-elf-gcc -march=rv32im "
                        "-mabi=ilp32");
    }
    switch (header.e_type) {
    case ET_EXEC: break;
    case ET_REL:
        throw LoadError("relocatable object (ET_REL), not an executable: link it (without -c, "
                        "or with riscv64-unknown-elf-ld)");
    case ET_DYN:
        throw LoadError("shared object or position-independent executable (ET_DYN), not an "
                        "executable: link it with -static -no-pie");
    case ET_CORE: throw LoadError("core dump (ET_CORE), not an executable: give the program's ELF");
    default:
        throw LoadError("ELF type " + std::to_string(header.e_type) +
                        ", not an executable (ET_EXEC): link the program into an executable");
    }
    if (header.e_ehsize < sizeof(Elf32_Ehdr))
        damaged("ELF header size " + std::to_string(header.e_ehsize) + ", expected " +
                std::to_string(sizeof(Elf32_Ehdr)));
    // With no program headers their entry size and offset are not used, so they are left
    // unchecked.
    if (header.e_phnum != 0) {
        if (header.e_phentsize != sizeof(Elf32_Phdr))
            damaged("program header entry size " + std::to_string(header.e_phentsize) +
                    ", expected " + std::to_string(sizeof(Elf32_Phdr)));
        file.checkTable(header.e_phoff, header.e_phnum, header.e_phentsize, "program header table");
    }
    if (header.e_shnum == 0)
        throw LoadError("no section header table: relink without stripping the sections");
    if (header.e_shentsize != sizeof(Elf32_Shdr))
        damaged("section header entry size " + std::to_string(header.e_shentsize) + ", expected " +
                std::to_string(sizeof(Elf32_Shdr)));
    file.checkTable(header.e_shoff, header.e_shnum, header.e_shentsize, "section header table");
    // Index 0 is the null section and cannot hold names; an index at or past e_shnum has no header
    // to read.
    if (header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        damaged("section name table index " + std::to_string(header.e_shstrndx) +
                " is out of range (" + std::to_string(header.e_shnum) + " sections)");
}

// The contents of a section that has bytes in the file.
void checkContents(const File &file, const Elf32_Shdr &section, const std::string &name) {
    // Used for every section with file bytes, so later code can take sh_offset and sh_size as a
    // range inside the buffer.
    if (!file.holds(section.sh_offset, section.sh_size))
        damaged("section " + name + " (offset " + hex8(section.sh_offset) + ", size " +
                hex8(section.sh_size) + ") lies outside the file (" + std::to_string(file.size) +
                " bytes)");
}

// The index of a section that another one links to.
const Elf32_Shdr &linkedSection(const std::vector<Elf32_Shdr> &sections, uint32_t index,
                                uint32_t type, const std::string &user) {
    // Rejects index 0, an index with no header, and a section of any other type, so the symbol
    // table can only take names from a string table.
    if (index == SHN_UNDEF || index >= sections.size() || sections[index].sh_type != type)
        damaged(user + " links to section " + std::to_string(index) + ", which is not a " +
                (type == SHT_STRTAB ? "string table" : "section of the expected type"));
    return sections[index];
}

// Reads one unsigned LEB128 number and advances p past it: the bytes E5 8E 26 give 0x65 + (0x0E <<
// 7) + (0x26 << 14) = 624485. Bits beyond 64 are dropped rather than shifted, and running into end
// before a byte without the high bit clears ok.
uint64_t readUleb(const uint8_t *&p, const uint8_t *end, bool &ok) {
    uint64_t value = 0;
    for (unsigned shift = 0; p < end; shift += 7) {
        const uint8_t byte = *p++;
        if (shift < 64) value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
    ok = false;
    return value;
}

// The "riscv" vendor subsection of the attributes section: the ISA string and
// the privileged spec version. A malformed section is ignored, as objdump
// ignores what it cannot read there; it only refines the disassembly.
void readAttributes(const uint8_t *p, const uint8_t *end, program::Image &image) {
    // The section is the format version byte 'A' followed by subsections, each a 4-byte length
    // that counts itself, a NUL-terminated vendor name and the vendor's data.
    if (p == end || *p++ != 'A') return;
    while (end - p >= 4) {
        uint32_t length;
        std::memcpy(&length, p, 4);
        // A length under 4 would not cover its own field, and one past end would read beyond the
        // section; either stops the whole parse, keeping whatever was already stored in image.
        if (length < 4 || length > uint64_t(end - p)) return;
        const uint8_t *sub = p + 4, *subEnd = p + length;
        // p moves on before this subsection's contents are read, so a subsection from any other
        // vendor is skipped because the inner loop does not run for it.
        p = subEnd;
        const void *nul = std::memchr(sub, 0, size_t(subEnd - sub));
        if (nul == nullptr) return;
        const bool riscv = std::strcmp(reinterpret_cast<const char *>(sub), "riscv") == 0;
        sub = static_cast<const uint8_t *>(nul) + 1;
        // Inside the vendor data each sub-subsection is a tag byte and a 4-byte size that counts
        // both, hence the minimum of 5.
        while (riscv && subEnd - sub >= 5) {
            const uint8_t tag = *sub;
            uint32_t size;
            std::memcpy(&size, sub + 1, 4);
            if (size < 5 || size > uint64_t(subEnd - sub)) return;
            const uint8_t *a = sub + 5, *aEnd = sub + size;
            sub = aEnd;
            if (tag != 1) continue; // only whole-file attributes
            while (a < aEnd) {
                bool ok = true;
                const uint64_t attribute = readUleb(a, aEnd, ok);
                if (!ok) return;
                // In the attributes read here, an odd tag number carries a NUL-terminated string
                // and an even one a ULEB128 number, so an unknown tag can still be stepped over.
                if (attribute % 2 == 1) { // NUL-terminated string
                    const void *stop = std::memchr(a, 0, size_t(aEnd - a));
                    if (stop == nullptr) return;
                    if (attribute == 5) // Tag_RISCV_arch
                        image.arch.assign(reinterpret_cast<const char *>(a),
                                          static_cast<const char *>(stop));
                    a = static_cast<const uint8_t *>(stop) + 1;
                } else {
                    const uint64_t value = readUleb(a, aEnd, ok);
                    if (!ok) return;
                    // Numbers above 32 bits are clamped to 0xFFFFFFFF rather than truncated, so an
                    // oversized version stays large instead of wrapping to a small one.
                    const uint32_t v = uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu));
                    if (attribute == 8) image.privSpecMajor = v;
                    if (attribute == 10) image.privSpecMinor = v;
                    if (attribute == 12) image.privSpecRevision = v;
                }
            }
        }
    }
}

// Copies every symbol except entry 0, the null symbol, into image.symbols with its raw ELF type,
// binding, visibility byte and section index. For example an sh_size of 160 gives 10 entries of 16
// bytes and nine symbols.
void readSymbols(const File &file, const std::vector<Elf32_Shdr> &sections, const Elf32_Shdr &table,
                 program::Image &image) {
    if (table.sh_entsize != sizeof(Elf32_Sym))
        damaged("symbol table entry size " + std::to_string(table.sh_entsize) + ", expected " +
                std::to_string(sizeof(Elf32_Sym)));
    if (table.sh_size % sizeof(Elf32_Sym) != 0)
        damaged("symbol table size " + std::to_string(table.sh_size) +
                " is not a whole number of entries");
    const StringTable names(file, linkedSection(sections, table.sh_link, SHT_STRTAB, ".symtab"),
                            "symbol string table");
    const uint32_t count = table.sh_size / sizeof(Elf32_Sym);
    // The guard keeps count - 1 from wrapping when the table is empty.
    image.symbols.reserve(count > 0 ? count - 1 : 0);
    for (uint32_t i = 1; i < count; ++i) {
        const auto entry =
            file.read<Elf32_Sym>(table.sh_offset + uint64_t(i) * sizeof(Elf32_Sym), "symbol");
        program::Symbol symbol;
        symbol.name = names.at(entry.st_name, ("symbol " + std::to_string(i)).c_str());
        symbol.value = entry.st_value;
        symbol.size = entry.st_size;
        symbol.type = ELF32_ST_TYPE(entry.st_info);
        symbol.binding = ELF32_ST_BIND(entry.st_info);
        symbol.other = entry.st_other;
        symbol.section = entry.st_shndx;
        image.symbols.push_back(std::move(symbol));
    }
}

// A segment whose load address (p_paddr) differs from its run address
// (p_vaddr) is placed at both, as a board's loader places it: start-up code
// then copies its bytes from the load address (.data's initial values, kept
// beside the text) to where they run. Its sections are already in place at
// their run addresses; the load image is one more section, named after them.
void addLoadImages(const File &file, const Elf32_Ehdr &header,
                   const std::vector<Elf32_Shdr> &sections, const StringTable &sectionNames,
                   program::Image &image) {
    // Only loadable segments with file bytes and a load address apart from their run address
    // produce a load image; every other segment is already covered by its sections.
    for (uint32_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = file.read<Elf32_Phdr>(
            header.e_phoff + uint64_t(i) * sizeof(Elf32_Phdr), "program header");
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0 ||
            segment.p_paddr == segment.p_vaddr)
            continue;
        const std::string what = "segment " + std::to_string(i);
        if (!file.holds(segment.p_offset, segment.p_filesz))
            damaged(what + " (offset " + hex8(segment.p_offset) + ", size " +
                    hex8(segment.p_filesz) + ") lies outside the file (" +
                    std::to_string(file.size) + " bytes)");
        // For example, a segment with p_vaddr 0x80000000, p_paddr 0x2000 and p_filesz 0x40 ends at
        // 0x2040 and adds 0x40 bytes at 0x2000.
        const uint64_t end = uint64_t(segment.p_paddr) + segment.p_filesz;
        if (end > uint64_t(1) << 32)
            damaged(what + " (load address " + hex8(segment.p_paddr) + ", size " +
                    hex8(segment.p_filesz) + ") runs past the 32-bit address space");
        std::string names;
        // The load image is named after the allocated, non-empty sections whose file bytes lie
        // wholly within the segment's, such as "load image of .data, .sdata"; with none it is
        // named after the segment number.
        for (uint32_t k = 1; k < sections.size(); ++k) {
            const Elf32_Shdr &s = sections[k];
            if ((s.sh_flags & SHF_ALLOC) && s.sh_type != SHT_NOBITS && s.sh_size != 0 &&
                s.sh_offset >= segment.p_offset &&
                uint64_t(s.sh_offset) + s.sh_size <= uint64_t(segment.p_offset) + segment.p_filesz)
                names += (names.empty() ? "" : ", ") +
                         sectionNames.at(s.sh_name, ("section " + std::to_string(k)).c_str());
        }
        program::Section loadImage;
        loadImage.name = "load image of " + (names.empty() ? what : names);
        loadImage.address = segment.p_paddr;
        loadImage.size = segment.p_filesz;
        loadImage.bytes.assign(file.data + segment.p_offset,
                               file.data + segment.p_offset + segment.p_filesz);
        // The load image counts towards memoryNeeded like any section, and is checked for overlaps
        // with the rest by checkOverlaps afterwards.
        image.memoryNeeded = std::max(image.memoryNeeded, end);
        image.sections.push_back(std::move(loadImage));
    }
}

// Sorts the non-empty sections by address and compares neighbours, which is enough to find any
// overlap: with one at 0x100 of 0x20 bytes and the next at 0x110, 0x120 exceeds 0x110 and the
// error shows 00000100-0000011F.
void checkOverlaps(const program::Image &image) {
    std::vector<const program::Section *> placed;
    for (const auto &s : image.sections)
        if (s.size != 0) placed.push_back(&s);
    std::sort(placed.begin(), placed.end(),
              [](const auto *a, const auto *b) { return a->address < b->address; });
    for (size_t i = 1; i < placed.size(); ++i) {
        const auto *a = placed[i - 1], *b = placed[i];
        if (uint64_t(a->address) + a->size > b->address)
            throw LoadError("sections " + a->name + " (" + hex8(a->address) + "-" +
                            hex8(uint64_t(a->address) + a->size - 1) + ") and " + b->name + " (" +
                            hex8(b->address) + "-" + hex8(uint64_t(b->address) + b->size - 1) +
                            ") overlap: relink them at separate addresses");
    }
}

} // namespace

bool isElf(const uint8_t *data, size_t size) {
    // A file cut inside the magic is still an ELF file, a truncated one.
    static const uint8_t magic[4] = {0x7F, 'E', 'L', 'F'};
    // Only as many bytes as the file has are compared, so a 2-byte file holding 7F 45 counts as
    // ELF and is then reported as truncated by checkIdentity.
    return size > 0 && std::memcmp(data, magic, std::min<size_t>(size, 4)) == 0;
}

program::Image readElf(const uint8_t *data, size_t size) {
    const File file(data, size);
    checkIdentity(file);
    // checkIdentity runs first so that a file that is not ELF, 64-bit or big-endian gets that
    // message rather than a size complaint.
    if (size < sizeof(Elf32_Ehdr))
        damaged("ELF header truncated (" + std::to_string(size) + " bytes, the header needs " +
                std::to_string(sizeof(Elf32_Ehdr)) + ")");
    const auto header = file.read<Elf32_Ehdr>(0, "ELF header");
    checkHeader(file, header);

    // All e_shnum headers are read before any is used; checkHeader has already confirmed the table
    // lies inside the file.
    std::vector<Elf32_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i)
        sections[i] =
            file.read<Elf32_Shdr>(header.e_shoff + i * sizeof(Elf32_Shdr), "section header");
    const Elf32_Shdr &nameSection = sections[header.e_shstrndx];
    if (nameSection.sh_type != SHT_STRTAB)
        damaged("section name table (section " + std::to_string(header.e_shstrndx) +
                ") is not a string table");
    checkContents(file, nameSection, "name table");
    const StringTable sectionNames(file, nameSection, "section name table");

    program::Image image;
    image.entry = header.e_entry;
    // The header flag records whether the program may contain 16-bit compressed instructions.
    image.compressedAllowed = (header.e_flags & EF_RISCV_RVC) != 0;
    uint64_t textStart = UINT64_MAX, textEnd = 0;
    const Elf32_Shdr *symbolTable = nullptr;
    // Index 0 is the null section. Every named section has its name checked, even one that is not
    // allocated.
    for (uint32_t i = 1; i < sections.size(); ++i) {
        const Elf32_Shdr &s = sections[i];
        const std::string name =
            sectionNames.at(s.sh_name, ("section " + std::to_string(i)).c_str());
        const bool nobits = s.sh_type == SHT_NOBITS;
        if (!nobits && s.sh_type != SHT_NULL) checkContents(file, s, name);
        // Only the first symbol table is kept; its symbols are read after everything else has been
        // placed and checked.
        if (s.sh_type == SHT_SYMTAB && symbolTable == nullptr) symbolTable = &s;
        // Safe to read in place because checkContents has just checked this section's range.
        if (s.sh_type == SHT_RISCV_ATTRIBUTES)
            readAttributes(data + s.sh_offset, data + s.sh_offset + s.sh_size, image);
        // Sections that take no memory at run time, such as symbols, strings and attributes, stop
        // here and add nothing to the image.
        if (!(s.sh_flags & SHF_ALLOC)) continue;
        if (s.sh_type == SHT_NULL) damaged("section " + name + " is allocated but has no type");
        const uint64_t end = uint64_t(s.sh_addr) + s.sh_size;
        if (end > uint64_t(1) << 32) // ending at 2^32 itself is the last byte's place
            damaged("section " + name + " (address " + hex8(s.sh_addr) + ", size " +
                    hex8(s.sh_size) + ") runs past the 32-bit address space");
        program::Section section;
        section.name = name;
        section.index = i;
        section.address = s.sh_addr;
        section.size = s.sh_size;
        section.executable = (s.sh_flags & SHF_EXECINSTR) != 0;
        section.writable = (s.sh_flags & SHF_WRITE) != 0;
        section.nobits = nobits;
        // A NOBITS section such as .bss keeps its address and size but no bytes.
        if (!nobits) section.bytes.assign(data + s.sh_offset, data + s.sh_offset + s.sh_size);
        // textStart and textEnd span from the lowest executable section to the end of the highest,
        // gaps included: .text at 0 of 0x100 bytes and another at 0x200 of 0x10 give 0 to 0x210.
        if (section.executable && s.sh_size != 0) {
            textStart = std::min<uint64_t>(textStart, s.sh_addr);
            textEnd = std::max(textEnd, end);
        }
        image.memoryNeeded = std::max(image.memoryNeeded, end);
        image.sections.push_back(std::move(section));
    }
    // A non-empty executable section always ends above 0, so textEnd still 0 means none was found.
    if (textEnd == 0) throw LoadError("no executable section: link the program's code into .text");
    // Both fit in 32 bits here, since every section's end was checked to be at most 2^32.
    image.textStart = uint32_t(textStart);
    image.textEnd = uint32_t(textEnd);
    addLoadImages(file, header, sections, sectionNames, image);
    // Runs after addLoadImages so that load images are checked against the sections too.
    checkOverlaps(image);
    if (symbolTable) readSymbols(file, sections, *symbolTable, image);
    return image;
}

} // namespace elf
