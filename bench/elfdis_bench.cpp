// Loading an ELF with 1 MiB of text and 1 MiB of data (readElf, then the
// sections copied into a zeroed 4 MiB memory, as the load pipeline does),
// and the disassembler's speed over that text.
#include "Disassembler.h"
#include "Elf.h"

#include <benchmark/benchmark.h>

#include <elf.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t textBytes = 1 << 20, dataBytes = 1 << 20, memoryBytes = 4 << 20;

// An executable: .text at 0 (instruction shapes cycled), .data after it,
// a symbol every 64 instructions.
const std::vector<uint8_t> &bigElf() {
    static const std::vector<uint8_t> file = [] {
        const uint32_t shapes[] = {0xff010113, 0x00112623, 0x00a12423, 0x02b50533,
                                   0x00c58663, 0x000117b7, 0x1147a783, 0x00008067};
        const uint32_t symbolCount = textBytes / 4 / 64;
        std::vector<char> strtab(1, 0);
        std::vector<Elf32_Sym> syms(1);
        for (uint32_t i = 0; i < symbolCount; ++i) {
            Elf32_Sym s = {};
            s.st_name = uint32_t(strtab.size());
            s.st_value = i * 256;
            s.st_info = ELF32_ST_INFO(STB_GLOBAL, STT_FUNC);
            s.st_shndx = 1;
            syms.push_back(s);
            std::string name = "f";
            name += std::to_string(i);
            strtab.insert(strtab.end(), name.begin(), name.end() + 1);
        }
        const char shstrtab[] = "\0.text\0.data\0.symtab\0.strtab\0.shstrtab";
        std::vector<uint8_t> f(sizeof(Elf32_Ehdr));
        auto append = [&f](const void *p, size_t n) {
            while (f.size() % 4)
                f.push_back(0);
            const size_t at = f.size();
            f.insert(f.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
            return Elf32_Off(at);
        };
        std::vector<uint32_t> text(textBytes / 4);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = shapes[i % 8];
        std::vector<uint8_t> data(dataBytes, 0x5A);
        const Elf32_Off textAt = append(text.data(), textBytes),
                        dataAt = append(data.data(), dataBytes);
        const Elf32_Off symAt = append(syms.data(), syms.size() * sizeof(Elf32_Sym));
        const Elf32_Off strAt = append(strtab.data(), strtab.size());
        const Elf32_Off shstrAt = append(shstrtab, sizeof shstrtab);
        Elf32_Shdr sh[6] = {};
        sh[1] = {1, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 0, textAt, textBytes, 0, 0, 4, 0};
        sh[2] = {7, SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, textBytes, dataAt, dataBytes, 0, 0, 4, 0};
        sh[3] = {
            13, SHT_SYMTAB,       0, 0, symAt, Elf32_Word(syms.size() * sizeof(Elf32_Sym)), 4, 1,
            4,  sizeof(Elf32_Sym)};
        sh[4] = {21, SHT_STRTAB, 0, 0, strAt, Elf32_Word(strtab.size()), 0, 0, 1, 0};
        sh[5] = {29, SHT_STRTAB, 0, 0, shstrAt, sizeof shstrtab, 0, 0, 1, 0};
        const Elf32_Off shAt = append(sh, sizeof sh);
        Elf32_Ehdr h = {};
        std::memcpy(h.e_ident, ELFMAG, SELFMAG);
        h.e_ident[EI_CLASS] = ELFCLASS32;
        h.e_ident[EI_DATA] = ELFDATA2LSB;
        h.e_type = ET_EXEC;
        h.e_machine = EM_RISCV;
        h.e_shoff = shAt;
        h.e_ehsize = sizeof h;
        h.e_shentsize = sizeof(Elf32_Shdr);
        h.e_shnum = 6;
        h.e_shstrndx = 5;
        std::memcpy(f.data(), &h, sizeof h);
        return f;
    }();
    return file;
}

void BM_ElfLoad_1MiBTextAnd1MiBData(benchmark::State &state) {
    const auto &file = bigElf();
    std::vector<uint8_t> memory(memoryBytes);
    for (auto _ : state) {
        std::memset(memory.data(), 0, memory.size());
        const program::Image image = elf::readElf(file.data(), file.size());
        for (const auto &s : image.sections)
            if (!s.nobits) std::memcpy(memory.data() + s.address, s.bytes.data(), s.bytes.size());
        benchmark::DoNotOptimize(memory.data());
    }
}
BENCHMARK(BM_ElfLoad_1MiBTextAnd1MiBData)->Unit(benchmark::kMillisecond);

void BM_Disassemble_ObjdumpListing(benchmark::State &state) {
    const auto &file = bigElf();
    const program::Image image = elf::readElf(file.data(), file.size());
    for (auto _ : state) {
        const std::string listing = disasm::objdumpListing(image, "big.elf");
        benchmark::DoNotOptimize(listing.data());
    }
    state.counters["insn/s"] =
        benchmark::Counter(double(textBytes / 4), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Disassemble_ObjdumpListing)->Unit(benchmark::kMillisecond);

void BM_Disassemble_Instruction(benchmark::State &state) {
    uint32_t word = 0x00000013, address = 0;
    for (auto _ : state) {
        word = word * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(disasm::disassembleInstruction(word | 3, address += 4));
    }
    state.counters["insn/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Disassemble_Instruction);

} // namespace

BENCHMARK_MAIN();
