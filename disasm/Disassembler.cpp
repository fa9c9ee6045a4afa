// The disassembler. Instructions are matched against the table the
// assembler shares (isa/Opcodes.h) in objdump's order; operands are printed by one walker
// over objdump's operand letters. The listing follows objdump's own rules:
// which symbol names a line or an address, where a symbol block ends, mapping
// symbols ($x code, $d data), and runs of zeros printed as "...".
#include "Disassembler.h"

#include "Opcodes.h"
#include "Registers.h"
#include "fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace disasm {

namespace {

using isa::Extension;
using Row = isa::Opcode;

struct CsrName {
    uint16_t number;
    const char *name;
    uint8_t specs; // bit n: privileged spec n
};

constexpr CsrName csrNames[] = {
#include "CsrNames.inc"
};

// For each major opcode, the rows that can match it, in table order.
struct RowIndex {
    std::array<std::vector<const Row *>, 128> byOpcode;
    RowIndex() {
        for (const Row &row : isa::opcodes())
            if (row.macro == isa::Macro::None) byOpcode[row.match & 0x7F].push_back(&row);
    }
};
const RowIndex &rowIndex() {
    static const RowIndex index;
    return index;
}

// The CSR names under each privileged spec.
struct CsrTable {
    std::array<std::array<const char *, 4096>, 4> names{};
    CsrTable() {
        for (const CsrName &c : csrNames)
            for (int spec = 0; spec < 4; ++spec)
                if (c.specs & (1 << spec)) names[spec][c.number] = c.name;
    }
};
const CsrTable &csrTable() {
    static const CsrTable table;
    return table;
}

bool supports(const Isa &isa, Extension needs) {
    switch (needs) {
    case Extension::I: return true;
    case Extension::M: return isa.m;
    case Extension::Zmmul: return isa.m;
    case Extension::Zicsr: return isa.zicsr;
    case Extension::Zifencei: return isa.zifencei;
    case Extension::C: return false; // 16-bit words are never decoded
    }
    return false;
}

// objdump's length rule: the low bits of the first halfword.
unsigned instructionLength(uint32_t word) {
    if ((word & 0x3) != 0x3) return 2;
    if ((word & 0x1F) != 0x1F) return 4;
    if ((word & 0x3F) == 0x1F) return 6;
    if ((word & 0x7F) == 0x3F) return 8;
    if ((word & 0x7F) == 0x7F && (word & 0x7000) != 0x7000) return 10 + ((word >> 11) & 0xE);
    return 2;
}

const char hexDigits[] = "0123456789abcdef";

void appendHex(std::string &out, uint64_t value) {
    char text[16];
    int n = 0;
    do {
        text[n++] = hexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out += text[--n];
}

void appendHexWidth(std::string &out, uint64_t value, int width) {
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        out += hexDigits[(value >> shift) & 0xF];
}

void appendDecimal(std::string &out, int64_t value) {
    out += std::to_string(value);
}

// What objdump's riscv disassembler keeps between instructions: the upper
// parts set by lui and auipc, from which it annotates the address that a
// following addi, load, store or jalr forms.
struct AddressState {
    std::array<uint64_t, 32> hi;
    uint32_t gp = 0;
    bool hasGp = false;
    bool toPrint = false;
    uint32_t printAddr = 0;
    AddressState() { hi.fill(UINT64_MAX); }

    void maybePrint(int base, int32_t offset) {
        if (hi[base] != UINT64_MAX) {
            printAddr = uint32_t((base != 0 ? hi[base] : 0) + uint64_t(int64_t(offset)));
            hi[base] = UINT64_MAX;
        } else if (base == 3 && hasGp) // gp
            printAddr = gp + uint32_t(offset);
        else if (base == 4 || base == 0) // tp, zero
            printAddr = uint32_t(offset);
        else
            return;
        toPrint = true;
    }
};

// Prints a branch or jump target, or an annotated address.
using AddressPrinter = void (*)(const void *context, std::string &out, uint32_t address);

void printPlainTarget(const void *, std::string &out, uint32_t address) {
    appendHex(out, address);
}

struct Decoded {
    const Row *row = nullptr; // null: not an instruction
    unsigned length = 4;
};

Decoded decode(uint32_t word, const Isa &isa) {
    Decoded d;
    d.length = instructionLength(word);
    if (d.length != 4) return d;
    for (const Row *row : rowIndex().byOpcode[word & 0x7F])
        if ((word & row->mask) == row->match && supports(isa, row->extension)) {
            d.row = row;
            break;
        }
    return d;
}

// The operands of one instruction, walking objdump's operand letters; the
// address state sees the same calls in the same order as objdump's.
void printOperands(std::string_view letters, uint32_t w, uint32_t pc, const Isa &isa,
                   AddressState &state, std::string &out, AddressPrinter printAddress,
                   const void *context, bool &hasTarget, uint32_t &target) {
    using namespace fields;
    const int rs1 = fields::rs1(w), rd = fields::rd(w);
    const bool isJalr = (w & 0x707F) == 0x67, isAddi = (w & 0x707F) == 0x13;
    static const char *const predSucc[16] = {nullptr, "w",   "r",   "rw",  "o",  "ow",
                                             "or",    "orw", "i",   "iw",  "ir", "irw",
                                             "io",    "iow", "ior", "iorw"};
    for (const char letter : letters) {
        switch (letter) {
        case ',':
        case '(':
        case ')': out += letter; break;
        case 's':
            if (isJalr) state.maybePrint(rs1, immI(w));
            out += registers::abiName[rs1];
            break;
        case 't': out += registers::abiName[fields::rs2(w)]; break;
        case 'd':
            if (opcode(w) == 0x17)
                state.hi[rd] = uint32_t(pc + uint32_t(immU(w) << 12));
            else if (opcode(w) == 0x37)
                state.hi[rd] = uint32_t(immU(w) << 12);
            out += registers::abiName[rd];
            break;
        case 'u':
            out += "0x";
            appendHex(out, w >> 12);
            break;
        case 'o': state.maybePrint(rs1, immI(w)); [[fallthrough]];
        case 'j':
            if ((isAddi && rs1 != 0) || isJalr) state.maybePrint(rs1, immI(w));
            appendDecimal(out, immI(w));
            break;
        case 'q':
            state.maybePrint(rs1, immS(w));
            appendDecimal(out, immS(w));
            break;
        case 'a':
        case 'p':
            target = pc + uint32_t(letter == 'a' ? immJ(w) : immB(w));
            hasTarget = true;
            printAddress(context, out, target);
            break;
        case '>':
            out += "0x";
            appendHex(out, (w >> 20) & 0x3F);
            break;
        case 'Z': appendDecimal(out, rs1); break;
        case 'E': {
            const uint32_t csr = w >> 20;
            const char *name = csrTable().names[size_t(isa.privSpec)][csr];
            if (name)
                out += name;
            else {
                out += "0x";
                appendHex(out, csr);
            }
            break;
        }
        case 'P':
        case 'Q': {
            const char *name = predSucc[(w >> (letter == 'P' ? 24 : 20)) & 0xF];
            out += name ? name : "unknown";
            break;
        }
        }
    }
}

// The text objdump prints for an encoding that is no instruction.
void printNonInstruction(const uint8_t *bytes, unsigned length, std::string &mnemonic,
                         std::string &operands) {
    uint64_t value = 0;
    if (length == 2 || length == 4 || length == 8) {
        for (unsigned i = length; i-- > 0;)
            value = value << 8 | bytes[i];
        mnemonic = length == 2 ? ".2byte" : length == 4 ? ".4byte" : ".8byte";
        operands = "0x";
        appendHex(operands, value);
        return;
    }
    mnemonic = ".byte";
    for (unsigned i = 0; i < length; ++i) {
        if (i) operands += ", ";
        operands += "0x";
        appendHexWidth(operands, bytes[i], 2);
    }
}

} // namespace

Isa Isa::fromAttributes(std::string_view arch, uint32_t privMajor, uint32_t privMinor,
                        uint32_t privRevision) {
    Isa isa;
    if (arch.empty()) arch = "rv64gc";
    isa.m = false;
    bool oldBase = false; // i before 2.1 brings zicsr and zifencei
    if (arch.substr(0, 4) == "rv32" || arch.substr(0, 4) == "rv64") arch.remove_prefix(4);
    bool first = true;
    while (!arch.empty()) {
        const size_t end = std::min(arch.find('_'), arch.size());
        std::string_view token = arch.substr(0, end);
        arch.remove_prefix(std::min(end + 1, arch.size()));
        if (!first && !token.empty() && (token[0] == 'z' || token[0] == 's' || token[0] == 'x')) {
            const size_t nameEnd = token.find_first_of("0123456789");
            const std::string_view name = token.substr(0, nameEnd);
            if (name == "zicsr") isa.zicsr = true;
            if (name == "zifencei") isa.zifencei = true;
            if (name == "zmmul") isa.m = true;
            continue;
        }
        // Single-letter extensions, each with an optional version "2p1".
        for (size_t i = 0; i < token.size();) {
            const char letter = token[i++];
            std::string_view version;
            const size_t start = i;
            while (i < token.size() && (std::isdigit(static_cast<unsigned char>(token[i])) ||
                                        (token[i] == 'p' && i + 1 < token.size() &&
                                         std::isdigit(static_cast<unsigned char>(token[i + 1])))))
                ++i;
            version = token.substr(start, i - start);
            switch (letter) {
            case 'i':
                if (!version.empty() &&
                    (version == "2" || version.substr(0, 3) == "2p0" || version[0] == '1'))
                    oldBase = true;
                break;
            case 'e': break;
            case 'm': isa.m = true; break;
            case 'g': isa.m = isa.zicsr = isa.zifencei = true; break;
            case 'f':
            case 'd':
            case 'q': isa.zicsr = true; break;
            default: break;
            }
        }
        first = false;
    }
    if (oldBase) isa.zicsr = isa.zifencei = true;
    isa.privSpec = 3;
    if (privMajor == 1 && privMinor == 9 && privRevision == 1) isa.privSpec = 0;
    if (privMajor == 1 && privMinor == 10 && privRevision == 0) isa.privSpec = 1;
    if (privMajor == 1 && privMinor == 11 && privRevision == 0) isa.privSpec = 2;
    return isa;
}

Instruction disassembleInstruction(uint32_t word, uint32_t address, const Isa &isa) {
    Instruction result;
    const Decoded d = decode(word, isa);
    result.length = d.length;
    if (!d.row) {
        uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                            uint8_t(word >> 24)};
        printNonInstruction(bytes, std::min(d.length, 4u), result.mnemonic, result.operands);
        return result;
    }
    result.mnemonic = d.row->name;
    AddressState state;
    printOperands(d.row->operands, word, address, isa, state, result.operands, printPlainTarget,
                  nullptr, result.hasTarget, result.target);
    return result;
}

// ---------------------------------------------------------------------------
// The listing.

namespace {

constexpr uint32_t absSection = 0xFFF1;

// A symbol as objdump's sorted table holds it.
struct SortedSymbol {
    const program::Symbol *symbol;
    bool function, object, local, global;
};

bool isMappingSymbol(const std::string &name) {
    return name == "$d" || name == "$x" || name.compare(0, 4, "$xrv") == 0;
}

bool isValid(const program::Symbol &s) {
    return s.name != ".L0 " && !isMappingSymbol(s.name);
}

class ObjdumpPrinter {
public:
    ObjdumpPrinter(const program::Image &program, std::string_view name)
        : image(program), fileName(name),
          isa(Isa::fromAttributes(program.arch, program.privSpecMajor, program.privSpecMinor,
                                  program.privSpecRevision)) {
        for (const auto &s : program.symbols) {
            if (s.name.empty() || s.type == 3 /* section */ || s.type == 4 /* file */) continue;
            if (s.section == 0 /* undefined */ || s.section == 0xFFF2 /* common */) continue;
            symbols.push_back({&s, s.type == 2 || s.type == 10, s.type == 1 || s.type == 6,
                               s.binding == 0, s.binding == 1});
        }
    }

    std::string run() {
        out.reserve(64 * 1024);
        out += '\n';
        out += fileName;
        out += ":     file format elf32-littleriscv\n\n";
        for (const auto &s : symbols)
            if (s.symbol->name == "__global_pointer$") {
                state.gp = s.symbol->value;
                state.hasGp = true;
            }
        for (const auto &section : image.sections)
            if (section.executable && !section.nobits && section.size != 0)
                disassembleSection(section);
        return std::move(out);
    }

private:
    const std::string &sectionNameOf(const program::Symbol &s) const {
        static const std::string abs = "*ABS*", other = "";
        if (s.section == absSection) return abs;
        for (const auto &section : image.sections)
            if (section.index == s.section) return section.name;
        return other;
    }

    bool inSection(size_t place) const {
        const auto &s = *symbols[place].symbol;
        return s.section == current->index || sectionNameOf(s) == current->name;
    }

    bool symOk(bool wantSection, size_t place) const {
        if (wantSection && !inSection(place)) return false;
        return isValid(*symbols[place].symbol);
    }

    uint32_t value(size_t place) const { return symbols[place].symbol->value; }

    void sortSymbols() {
        auto before = [this](const SortedSymbol &a, const SortedSymbol &b) {
            return compare(a, b) < 0;
        };
        std::sort(symbols.begin(), symbols.end(), before);
    }

    int compare(const SortedSymbol &a, const SortedSymbol &b) const {
        const auto &x = *a.symbol, &y = *b.symbol;
        if (x.value != y.value) return x.value > y.value ? 1 : -1;
        const bool xs = sectionNameOf(x) == current->name, ys = sectionNameOf(y) == current->name;
        if (xs != ys) return xs ? -1 : 1;
        auto compiled = [](const std::string &n) {
            return n.find("gnu_compiled") != std::string::npos ||
                   n.find("gcc2_compiled") != std::string::npos;
        };
        if (compiled(x.name) != compiled(y.name)) return compiled(x.name) ? 1 : -1;
        auto fileLike = [](const std::string &n) {
            return n.size() > 2 && n[n.size() - 2] == '.' && (n.back() == 'o' || n.back() == 'a');
        };
        if (fileLike(x.name) != fileLike(y.name)) return fileLike(x.name) ? 1 : -1;
        if (a.function != b.function) return a.function ? -1 : 1;
        if (a.object != b.object) return a.object ? -1 : 1;
        if (a.local != b.local) return a.local ? 1 : -1;
        if (a.global != b.global) return a.global ? -1 : 1;
        if (x.size != y.size) return x.size > y.size ? -1 : 1;
        if ((x.name[0] == '.') != (y.name[0] == '.')) return x.name[0] == '.' ? 1 : -1;
        const int c = x.name.compare(y.name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }

    // objdump's find_symbol_for_address: -1 for none.
    long findSymbol(uint32_t vma, bool requireSection) const {
        const long count = long(symbols.size());
        if (count < 1) return -1;
        long min = 0, maxCount = count;
        while (min + 1 < maxCount) {
            const long place = (maxCount + min) / 2;
            if (value(size_t(place)) > vma)
                maxCount = place;
            else if (value(size_t(place)) < vma)
                min = place;
            else {
                min = place;
                break;
            }
        }
        long place = min;
        while (place > 0 && value(size_t(place)) == value(size_t(place - 1)))
            --place;
        for (min = place; min < maxCount && value(size_t(min)) == value(size_t(place)); ++min)
            if (symOk(true, size_t(min))) return min;
        if (!symOk(requireSection, size_t(place))) {
            long newPlace = count;
            for (long i = min - 1; i >= 0; --i)
                if (symOk(requireSection, size_t(i))) {
                    if (newPlace == count) newPlace = i;
                    if (value(size_t(i)) != value(size_t(newPlace))) break;
                    newPlace = i;
                }
            if (newPlace != count)
                place = newPlace;
            else
                for (long i = place + 1; i < count; ++i)
                    if (symOk(requireSection, size_t(i))) {
                        place = i;
                        break;
                    }
            if (!symOk(requireSection, size_t(place))) return -1;
        }
        return place;
    }

    // "ADDR <sym+0x..>", as objdump prints an address.
    void printAddressWithSymbol(std::string &text, long place, uint32_t vma, bool skipZeros) const {
        if (skipZeros)
            appendHex(text, vma);
        else
            appendHexWidth(text, vma, 8);
        text += " <";
        if (place < 0) {
            text += current->name;
            if (vma < current->address) {
                text += "-0x";
                appendHex(text, current->address - vma);
            } else if (vma > current->address) {
                text += "+0x";
                appendHex(text, vma - current->address);
            }
        } else {
            const auto &s = *symbols[size_t(place)].symbol;
            text += s.name;
            if (s.value > vma) {
                text += "-0x";
                appendHex(text, s.value - vma);
            } else if (vma > s.value) {
                text += "+0x";
                appendHex(text, vma - s.value);
            }
        }
        text += '>';
    }

    static void printTarget(const void *context, std::string &text, uint32_t address) {
        const auto *self = static_cast<const ObjdumpPrinter *>(context);
        if (self->symbols.empty()) {
            text += "0x";
            appendHex(text, address);
            return;
        }
        self->printAddressWithSymbol(text, self->findSymbol(address, false), address, true);
    }

    void appendAddress(uint32_t address) {
        char buf[9];
        for (int i = 7; i >= 0; --i, address >>= 4)
            buf[i] = hexDigits[address & 0xF];
        buf[8] = 0;
        char *s = buf + skipAddressChars;
        while (*s == '0')
            *s++ = ' ';
        if (*s == 0) *--s = '0';
        out += buf + skipAddressChars;
        out += ":\t";
    }

    // The mapping state at an address: the last mapping symbol of this
    // section at or before it, in sorted order. $xrv... also sets the ISA.
    bool dataAt(uint32_t address) {
        while (nextMapping < mappings.size() && value(mappings[nextMapping]) <= address) {
            const std::string &name = symbols[mappings[nextMapping]].symbol->name;
            mapData = name == "$d";
            if (name.compare(0, 4, "$xrv") == 0)
                isa = Isa::fromAttributes(std::string_view(name).substr(2), image.privSpecMajor,
                                          image.privSpecMinor, image.privSpecRevision);
            ++nextMapping;
        }
        return mapData;
    }

    // The size of a data item at an address: up to 4 bytes, cut at the next
    // mapping symbol or the end of the section; 3 becomes 2.
    unsigned dataLength(uint32_t address) const {
        uint64_t length = 4;
        bool found = false;
        for (size_t i = nextMapping; i < mappings.size(); ++i)
            if (value(mappings[i]) > address) {
                length = std::min<uint64_t>(length, value(mappings[i]) - address);
                found = true;
                break;
            }
        if (!found)
            length =
                std::min<uint64_t>(length, uint64_t(current->address) + current->size - address);
        return length == 3 ? 2 : unsigned(length);
    }

    void disassembleSection(const program::Section &section) {
        current = &section;
        sortSymbols();
        mappings.clear();
        for (size_t i = 0; i < symbols.size(); ++i)
            if (isMappingSymbol(symbols[i].symbol->name) &&
                symbols[i].symbol->section == section.index)
                mappings.push_back(i);
        nextMapping = 0;
        mapData = false;

        out += "\nDisassembly of section ";
        out += section.name;
        out += ":\n";

        const uint64_t end = uint64_t(section.address) + section.size;
        skipAddressChars = 0;
        {
            int zeros = 0;
            for (int shift = 28; shift >= 0 && ((end >> shift) & 0xF) == 0; shift -= 4)
                ++zeros;
            if (end > 0xFFFFFFFFu) zeros = 0;
            if (zeros == 8 && section.address != 0) zeros = 0;
            skipAddressChars = zeros != 0 ? (zeros - 1) & -4 : 0;
        }

        long place = findSymbol(section.address, true);
        long sym = place;
        uint64_t offset = 0;
        const uint64_t stop = section.size;
        while (offset < stop) {
            const uint32_t addr = uint32_t(section.address + offset);
            out += '\n';
            printAddressWithSymbol(out, sym, addr, false);
            out += ":\n";

            // The next symbol of this section above the current one ends the block.
            long next;
            if (sym >= 0 && value(size_t(sym)) > addr)
                next = sym;
            else if (sym < 0)
                next = -1;
            else {
                const uint32_t from = value(size_t(sym));
                while (place < long(symbols.size()) &&
                       !(sectionNameOf(*symbols[size_t(place)].symbol) == section.name &&
                         value(size_t(place)) > from && isValid(*symbols[size_t(place)].symbol)))
                    ++place;
                next = place < long(symbols.size()) ? place : -1;
            }
            uint64_t nextStop;
            if (sym >= 0 && value(size_t(sym)) > addr)
                nextStop = value(size_t(sym)) - section.address;
            else if (next < 0)
                nextStop = stop;
            else
                nextStop = value(size_t(next)) - section.address;
            if (nextStop > stop || nextStop <= offset) nextStop = stop;

            // A data object's bytes are dumped, not disassembled.
            bool insns = true;
            if (sym >= 0 && value(size_t(sym)) <= addr) {
                const auto &s = symbols[size_t(sym)];
                const bool same = s.symbol->section == section.index;
                const bool compiled = s.symbol->name.find("gnu_compiled") != std::string::npos ||
                                      s.symbol->name.find("gcc2_compiled") != std::string::npos;
                if (same && !s.function && (s.object || compiled)) insns = false;
            }
            disassembleBytes(section, insns, offset, nextStop);
            offset = nextStop;
            sym = next;
        }
    }

    void disassembleBytes(const program::Section &section, bool insns, uint64_t start,
                          uint64_t stop) {
        const uint8_t *data = section.bytes.data();
        unsigned octetsPerLine = insns ? 4 : 16;
        uint64_t offset = start;
        while (offset < stop) {
            uint64_t zeros = 0;
            while (offset + zeros < stop && data[offset + zeros] == 0)
                ++zeros;
            if (zeros >= 8 || (offset + zeros == stop && zeros < 3)) {
                if (offset + zeros != stop) zeros &= ~uint64_t(3);
                out += "\t...\n";
                offset += zeros;
                continue;
            }
            const uint32_t addr = uint32_t(section.address + offset);
            appendAddress(addr);
            std::string mnemonic, operands;
            unsigned octets, chunk;
            if (!insns) {
                octets = unsigned(std::min<uint64_t>(octetsPerLine, stop - offset));
                chunk = lastChunk ? lastChunk : 1;
                for (unsigned i = 0; i < octets; ++i) {
                    const uint8_t c = data[offset + i];
                    mnemonic += (c >= 0x20 && c < 0x7F) ? char(c) : '.';
                }
            } else if (dataAt(addr)) {
                const unsigned length = dataLength(addr);
                chunk = lastChunk = length;
                if (offset + length > stop) {
                    octets = outOfBounds(addr, mnemonic);
                } else {
                    octets = length;
                    octetsPerLine = chunk == 1 ? 6 : 8;
                    uint32_t v = 0;
                    for (unsigned i = octets; i-- > 0;)
                        v = v << 8 | data[offset + i];
                    mnemonic = chunk == 4 ? ".word" : chunk == 2 ? ".short" : ".byte";
                    operands = "0x";
                    appendHexWidth(operands, v, int(chunk * 2));
                }
            } else {
                chunk = 1;
                lastChunk = 0;
                const unsigned length = offset + 2 > stop
                                            ? 0
                                            : instructionLength(uint32_t(data[offset]) |
                                                                uint32_t(data[offset + 1]) << 8);
                if (length == 0 || offset + length > stop) {
                    octets = outOfBounds(addr, mnemonic);
                } else {
                    octets = length;
                    if (length == 2 && !firstShort) firstShort = addr;
                    chunk = lastChunk = length % 4 == 0 ? 4 : 2;
                    octetsPerLine = 8;
                    instructionText(data + offset, length, addr, mnemonic, operands);
                }
            }
            // The bytes, in chunks, padded to the line's width.
            unsigned pb = std::min(octets, octetsPerLine);
            for (unsigned j = 0; j < pb; j += chunk) {
                if (offset + j + chunk <= stop)
                    for (unsigned k = chunk; k-- > 0;)
                        appendHexWidth(out, data[offset + j + k], 2);
                out += ' ';
            }
            for (; pb < octetsPerLine; pb += chunk) {
                out.append(2 * chunk, ' ');
                out += ' ';
            }
            if (insns) {
                out += '\t';
                out += mnemonic;
                if (!operands.empty()) {
                    out += '\t';
                    out += operands;
                }
            } else {
                out += "    ";
                out += mnemonic;
            }
            while (pb < octets) {
                out += '\n';
                uint64_t j = offset + pb;
                appendAddress(uint32_t(section.address + j));
                pb = std::min(pb + octetsPerLine, octets);
                for (; j < offset + pb; j += chunk) {
                    if (j + chunk <= stop)
                        for (unsigned k = chunk; k-- > 0;)
                            appendHexWidth(out, data[j + k], 2);
                    out += ' ';
                }
            }
            out += '\n';
            offset += octets;
        }
    }

    // An instruction or data item that runs past the end of its block: the
    // read fails, and objdump takes the error code it gets back (EIO, 5) for
    // the length, showing the message in place of the instruction.
    static unsigned outOfBounds(uint32_t addr, std::string &text) {
        text = "Address 0x";
        appendHex(text, addr);
        text += " is out of bounds.\n";
        return 5;
    }

    void instructionText(const uint8_t *bytes, unsigned length, uint32_t addr,
                         std::string &mnemonic, std::string &operands) {
        if (length != 4) {
            printNonInstruction(bytes, length, mnemonic, operands);
            return;
        }
        const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        const Decoded d = decode(word, isa);
        if (!d.row) {
            printNonInstruction(bytes, length, mnemonic, operands);
            return;
        }
        mnemonic = d.row->name;
        bool hasTarget = false;
        uint32_t target = 0;
        if (!d.row->operands.empty()) {
            printOperands(d.row->operands, word, addr, isa, state, operands, printTarget, this,
                          hasTarget, target);
        }
        if (state.toPrint) {
            operands += " # ";
            printTarget(this, operands, state.printAddr);
            state.toPrint = false;
        }
    }

    const program::Image &image;
    std::string_view fileName;
    Isa isa;
    std::vector<SortedSymbol> symbols;
    std::vector<size_t> mappings;
    size_t nextMapping = 0;
    bool mapData = false;
    const program::Section *current = nullptr;
    int skipAddressChars = 0;
    // The chunk size of the last line disassembled: a data object's bytes
    // are grouped by it (objdump leaves it from the line before).
    unsigned lastChunk = 0;
    AddressState state;
    std::string out;

public:
    std::optional<uint32_t> firstShort;
};

} // namespace

std::string objdumpListing(const program::Image &image, std::string_view fileName) {
    return ObjdumpPrinter(image, fileName).run();
}

std::optional<uint32_t> firstCompressedInstruction(const program::Image &image) {
    ObjdumpPrinter printer(image, {});
    printer.run();
    return printer.firstShort;
}

} // namespace disasm
