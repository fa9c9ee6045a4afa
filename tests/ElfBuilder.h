// A small RV32 executable written in memory, for the ELF reader's and the
// disassembler's tests: .text, .rodata, .data, .bss, a symbol table and the
// RISC-V attributes, laid out as ld lays them out. Tests mutate its bytes.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testelf {

struct Layout {
    size_t shoff = 0;    // section header table
    size_t symtab = 0;   // symbol table contents
    size_t shstrtab = 0; // section names
    size_t strtab = 0;   // symbol names
    size_t text = 0;     // .text contents
    uint16_t textIndex = 1, rodataIndex = 2, dataIndex = 3, bssIndex = 4, attributesIndex = 5,
             symtabIndex = 6, strtabIndex = 7, shstrtabIndex = 8;
};

class Builder {
public:
    // text: words at 0x10074; entry at its start.
    explicit Builder(std::vector<uint32_t> text = {0x00500513, 0x00008067})
        : words(std::move(text)) {}

    std::vector<uint8_t> build(Layout *layout = nullptr) const {
        std::vector<uint8_t> f(sizeof(Elf32_Ehdr) + sizeof(Elf32_Phdr), 0);
        Layout l;
        auto append = [&f](const void *p, size_t n, size_t align) {
            while (f.size() % align)
                f.push_back(0);
            const size_t at = f.size();
            // resize and copy: GCC 12 takes vector::insert here for a copy out of bounds
            f.resize(at + n);
            std::memcpy(f.data() + at, p, n);
            return at;
        };
        l.text = append(words.data(), words.size() * 4, 4);
        const char rodata[] = "hello";
        const size_t rodataAt = append(rodata, sizeof rodata, 4);
        const uint32_t data[2] = {0x11223344, 0x55667788};
        const size_t dataAt = append(data, sizeof data, 4);
        const char attributes[] = "A\x1e\0\0\0riscv\0\x01\x14\0\0\0\x05rv32i2p1_m2p0\0";
        const size_t attributesAt = append(attributes, sizeof attributes - 1, 1);

        const std::string strtab = std::string("\0_start\0table\0$x\0", 18);
        const std::string shstrtab = std::string(
            "\0.text\0.rodata\0.data\0.bss\0.riscv.attributes\0.symtab\0.strtab\0.shstrtab\0", 70);
        const uint32_t textAddr = 0x10074, rodataAddr = textAddr + uint32_t(words.size() * 4);
        const uint32_t dataAddr = 0x11000, bssAddr = 0x11008;
        Elf32_Sym syms[4] = {};
        syms[1] = {1, textAddr, 0, ELF32_ST_INFO(STB_GLOBAL, STT_FUNC), 0, l.textIndex};
        syms[2] = {8, dataAddr, 8, ELF32_ST_INFO(STB_GLOBAL, STT_OBJECT), 0, l.dataIndex};
        syms[3] = {14, textAddr, 0, ELF32_ST_INFO(STB_LOCAL, STT_NOTYPE), 0, l.textIndex};
        l.symtab = append(syms, sizeof syms, 4);
        l.strtab = append(strtab.data(), strtab.size(), 1);
        l.shstrtab = append(shstrtab.data(), shstrtab.size(), 1);

        Elf32_Shdr sh[9] = {};
        sh[1] = {1,
                 SHT_PROGBITS,
                 SHF_ALLOC | SHF_EXECINSTR,
                 textAddr,
                 Elf32_Off(l.text),
                 uint32_t(words.size() * 4),
                 0,
                 0,
                 4,
                 0};
        sh[2] = {
            7, SHT_PROGBITS, SHF_ALLOC, rodataAddr, Elf32_Off(rodataAt), sizeof rodata, 0, 0, 4, 0};
        sh[3] = {15,
                 SHT_PROGBITS,
                 SHF_ALLOC | SHF_WRITE,
                 dataAddr,
                 Elf32_Off(dataAt),
                 sizeof data,
                 0,
                 0,
                 4,
                 0};
        sh[4] = {21,
                 SHT_NOBITS,
                 SHF_ALLOC | SHF_WRITE,
                 bssAddr,
                 Elf32_Off(dataAt + sizeof data),
                 0x400,
                 0,
                 0,
                 4,
                 0};
        sh[5] = {
            26, SHT_RISCV_ATTRIBUTES, 0, 0, Elf32_Off(attributesAt), sizeof attributes - 1, 0, 0, 1,
            0};
        sh[6] = {44,          SHT_SYMTAB,    0, 0, Elf32_Off(l.symtab),
                 sizeof syms, l.strtabIndex, 3, 4, sizeof(Elf32_Sym)};
        sh[7] = {52, SHT_STRTAB, 0, 0, Elf32_Off(l.strtab), Elf32_Word(strtab.size()), 0, 0, 1, 0};
        sh[8] = {60, SHT_STRTAB, 0, 0, Elf32_Off(l.shstrtab), Elf32_Word(shstrtab.size()),
                 0,  0,          1, 0};
        l.shoff = append(sh, sizeof sh, 4);

        Elf32_Ehdr h = {};
        std::memcpy(h.e_ident, ELFMAG, SELFMAG);
        h.e_ident[EI_CLASS] = ELFCLASS32;
        h.e_ident[EI_DATA] = ELFDATA2LSB;
        h.e_ident[EI_VERSION] = EV_CURRENT;
        h.e_type = ET_EXEC;
        h.e_machine = EM_RISCV;
        h.e_version = EV_CURRENT;
        h.e_entry = textAddr;
        h.e_phoff = sizeof(Elf32_Ehdr);
        h.e_shoff = Elf32_Off(l.shoff);
        h.e_flags = 0; // float ABI soft, no RVC
        h.e_ehsize = sizeof(Elf32_Ehdr);
        h.e_phentsize = sizeof(Elf32_Phdr);
        h.e_phnum = 1;
        h.e_shentsize = sizeof(Elf32_Shdr);
        h.e_shnum = 9;
        h.e_shstrndx = l.shstrtabIndex;
        std::memcpy(f.data(), &h, sizeof h);
        Elf32_Phdr ph = {
            PT_LOAD,     0,     0x10000, 0x10000, Elf32_Word(f.size()), Elf32_Word(f.size()),
            PF_R | PF_X, 0x1000};
        std::memcpy(f.data() + sizeof h, &ph, sizeof ph);
        if (layout) *layout = l;
        return f;
    }

    std::vector<uint32_t> words;
};

// Reads and writes a field of a record in the file.
template <typename T> T get(const std::vector<uint8_t> &f, size_t at) {
    T v;
    std::memcpy(&v, f.data() + at, sizeof v);
    return v;
}
template <typename T> void put(std::vector<uint8_t> &f, size_t at, T v) {
    std::memcpy(f.data() + at, &v, sizeof v);
}

} // namespace testelf
