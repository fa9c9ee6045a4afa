// A program ready to load: what every input form (an ELF file, assembly
// source) produces, and what the loading pipeline and the disassembler take.
// Standard C++ only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace program {

// One allocated section, placed at its address in simulated memory; or the
// load image of an ELF segment whose load address differs from its run
// address: its file bytes at the load address, index 0, named "load image
// of " and its sections.
struct Section {
    std::string name;   // ".text", ".rodata", ".data", ".bss", ...
    uint32_t index = 0; // its index in the file's section table; 0 when not from a file
    uint32_t address = 0;
    uint32_t size = 0;
    bool executable = false; // holds instructions: part of the text segment
    bool writable = false;
    bool nobits = false; // zero-filled, no bytes in the file (.bss)
    // Its first bytes, at most `size`: the rest are zeros (the assembler
    // leaves trailing zero fill out); empty when nobits.
    std::vector<uint8_t> bytes;
};

// One entry of the symbol table, with the ELF meaning of each field.
struct Symbol {
    std::string name;
    uint32_t value = 0;
    uint32_t size = 0;
    uint8_t type = 0;     // STT_NOTYPE 0, STT_OBJECT 1, STT_FUNC 2, STT_SECTION 3, STT_FILE 4
    uint8_t binding = 0;  // STB_LOCAL 0, STB_GLOBAL 1, STB_WEAK 2
    uint8_t other = 0;    // visibility
    uint32_t section = 0; // index of its section, or SHN_UNDEF 0, SHN_ABS 0xFFF1, ...
};

struct Image {
    // The allocated sections, in section-table order, then the load images.
    std::vector<Section> sections;
    std::vector<Symbol> symbols; // the symbol table in file order (entry 0 left out)
    uint32_t entry = 0;
    // The text segment: from the lowest start to the highest end of the
    // executable sections.
    uint32_t textStart = 0;
    uint32_t textEnd = 0;
    // The highest end of any allocated section: the memory size it needs.
    uint64_t memoryNeeded = 0;
    // From the file's RISC-V attributes, which decide how objdump reads some
    // encodings (CSR instructions need zicsr; CSR names follow the
    // privileged spec): the ISA string ("rv32i2p1_m2p0"), empty without
    // one, and the privileged spec version, 0.0.0 without one.
    std::string arch;
    uint32_t privSpecMajor = 0, privSpecMinor = 0, privSpecRevision = 0;
    // The header's RVC flag. It says only that compressed instructions were
    // allowed: `.option rvc` around alignment sets it without emitting any.
    bool compressedAllowed = false;
};

// A file that cannot become an image: the text says what was found and what
// to do about it.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The refusal for an image whose sections end beyond the memory size;
// `setting` names where the user raises it. Beyond the largest memory (the
// size is a signed 32-bit count) no setting helps.
inline std::string memoryNeededMessage(uint64_t needed, const char *setting = "Memory size") {
    char text[160];
    if (needed > 0x7FFFFFFF)
        std::snprintf(text, sizeof text,
                      "needs %08llX bytes of memory: the program lies beyond the largest memory "
                      "(7FFFFFFF bytes); link it at lower addresses",
                      static_cast<unsigned long long>(needed));
    else
        std::snprintf(text, sizeof text, "needs at least %08llX bytes of memory: raise %s",
                      static_cast<unsigned long long>(needed), setting);
    return text;
}

} // namespace program
