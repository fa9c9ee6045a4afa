// Runs the core on a random machine: memory image, text segment, pc and
// registers from the input, then many steps. The memory is allocated to the
// byte so that ASan sees every access past its end. Every step is checked
// against a copy of the state taken before it: a fault must change nothing,
// and a step that completes may change only what its instruction names; a
// served call may change a0 and memory inside it, and one that fails
// nothing at all.
//
// Input (missing bytes read as 0):
//   0-1   memory size: 4 + n % 4096, or 0 for n = 0xFFFF
//   2-3   text end: n % (memory size + 16)
//   4     text start: bit 7 set gives the low 7 bits, else 0
//   5     bit 0: pc as given, else modulo text end + 8; bit 1: ECALL and
//         EBREAK served by the environment calls, bit 2 in the Venus
//         convention (else the standard one)
//   6-9   pc
//   10-13 mask: registers whose bit is set are brought near memory
//   14-137 x1 to x31
//   138-  the memory image, from address 0
#include "Environment.h"
#include "Exception.h"
#include "FuzzCheck.h"
#include "RiscV_RV32I.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t imageOffset = 138;
constexpr int maxSteps = 512;

struct Reader {
    const uint8_t *data;
    size_t size;
    uint32_t get(size_t at, int n) const {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(at + i < size ? data[at + i] : 0) << (8 * i);
        return v;
    }
};

int32_t immI(uint32_t w) {
    return int32_t(w) >> 20;
}
int32_t immS(uint32_t w) {
    return int32_t((w >> 25) << 5 | (w >> 7 & 0x1F)) << 20 >> 20;
}
int32_t immB(uint32_t w) {
    const uint32_t v =
        (w >> 31) << 12 | (w >> 7 & 1) << 11 | (w >> 25 & 0x3F) << 5 | (w >> 8 & 0xF) << 1;
    return int32_t(v << 19) >> 19;
}
int32_t immJ(uint32_t w) {
    const uint32_t v =
        (w >> 31) << 20 | (w >> 12 & 0xFF) << 12 | (w >> 20 & 1) << 11 | (w >> 21 & 0x3FF) << 1;
    return int32_t(v << 11) >> 11;
}

bool knownOpcode(uint32_t op) {
    switch (op) {
    case 0x03:
    case 0x0F:
    case 0x13:
    case 0x17:
    case 0x23:
    case 0x33:
    case 0x37:
    case 0x63:
    case 0x67:
    case 0x6F:
    case 0x73: return true;
    default: return false;
    }
}

struct Snapshot {
    uint32_t pc;
    uint32_t x[32];
    std::unique_ptr<char[]> memory;
};

void take(const RiscV_RV32I &cpu, Snapshot &s) {
    s.pc = cpu.pc;
    std::memcpy(s.x, cpu.x, sizeof s.x);
    std::memcpy(s.memory.get(), cpu.memory, cpu.memorySize);
}

bool sameMemory(const RiscV_RV32I &cpu, const Snapshot &s) {
    return std::memcmp(s.memory.get(), cpu.memory, cpu.memorySize) == 0;
}

void checkUnchanged(const RiscV_RV32I &cpu, const Snapshot &s, const std::string &error) {
    FUZZ_CHECK(cpu.pc == s.pc, "'%s' moved pc %08X to %08X", error.c_str(), s.pc, cpu.pc);
    for (int i = 0; i < 32; ++i)
        FUZZ_CHECK(cpu.x[i] == s.x[i], "'%s' changed x%d from %08X to %08X", error.c_str(), i,
                   s.x[i], cpu.x[i]);
    FUZZ_CHECK(sameMemory(cpu, s), "'%s' changed memory", error.c_str());
}

// The message must be one of the core's and fit the instruction at pc.
void checkFault(const RiscV_RV32I &cpu, const std::string &error) {
    const bool fetchable = cpu.memorySize != 0 && cpu.pc >= cpu.textStart && cpu.pc < cpu.textEnd &&
                           uint64_t(cpu.pc) + 4 <= cpu.memorySize;
    if (cpu.memorySize == 0) {
        FUZZ_CHECK(error == "Program non loaded", "'%s' with no memory", error.c_str());
        return;
    }
    if (!fetchable) {
        FUZZ_CHECK(error == "Segmentation fault", "'%s' at pc %08X", error.c_str(), cpu.pc);
        return;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(cpu.memory) + cpu.pc;
    const uint32_t w = uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
    char bytes[9];
    std::snprintf(bytes, sizeof bytes, "%02X%02X%02X%02X", p[0], p[1], p[2], p[3]);
    if (!knownOpcode(w & 0x7F)) {
        const std::string want =
            "Illegal instruction at PC " + std::to_string(cpu.pc) + " (" + bytes + ")";
        FUZZ_CHECK(error == want, "'%s', want '%s'", error.c_str(), want.c_str());
        return;
    }
    const std::string prefix = "RiscV_RV32I::Execute_IllegalFunction - Illegal funct ";
    const bool illegalFunct = error.rfind(prefix, 0) == 0 &&
                              error.size() == prefix.size() + 4 + 7 + 8 &&
                              error.compare(error.size() - 8, 8, bytes) == 0;
    const uint32_t op = w & 0x7F;
    const bool memoryFault = (op == 0x03 || op == 0x23) &&
                             (error == "Segmentation fault" || error == "Access to .text segment");
    FUZZ_CHECK(illegalFunct || memoryFault, "'%s' for word %s", error.c_str(), bytes);
}

// What a completed step may have changed, judged from the word it ran.
void checkStep(const RiscV_RV32I &cpu, const Snapshot &s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.memory.get()) + s.pc;
    const uint32_t w = uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
    const uint32_t op = w & 0x7F;
    const uint32_t rd = w >> 7 & 0x1F, rs1 = w >> 15 & 0x1F;

    FUZZ_CHECK(cpu.x[0] == 0, "x0 became %08X", cpu.x[0]);
    const bool writesRd = op != 0x23 && op != 0x63 && op != 0x0F && op != 0x73;
    for (uint32_t i = 1; i < 32; ++i)
        FUZZ_CHECK(cpu.x[i] == s.x[i] || (writesRd && i == rd), "word %08X changed x%u", w, i);

    if (op == 0x23) {
        const uint32_t address = s.x[rs1] + uint32_t(immS(w)), n = 1u << (w >> 12 & 7);
        FUZZ_CHECK(uint64_t(address) + n <= cpu.memorySize, "store past the end at %08X", address);
        FUZZ_CHECK(address < cpu.textStart || address >= cpu.textEnd, "store into text at %08X",
                   address);
        const uint32_t after = address + n;
        FUZZ_CHECK(std::memcmp(cpu.memory, s.memory.get(), address) == 0 &&
                       std::memcmp(cpu.memory + after, s.memory.get() + after,
                                   cpu.memorySize - after) == 0,
                   "store at %08X changed other bytes", address);
    } else {
        FUZZ_CHECK(sameMemory(cpu, s), "word %08X changed memory", w);
    }

    uint32_t target = s.pc + 4;
    if (op == 0x6F) target = s.pc + uint32_t(immJ(w));
    if (op == 0x67) target = (s.x[rs1] + uint32_t(immI(w))) & ~1u;
    FUZZ_CHECK(cpu.pc == target || (op == 0x63 && cpu.pc == s.pc + uint32_t(immB(w))),
               "word %08X at %08X went to %08X", w, s.pc, cpu.pc);
}

// A console with a little input, then its end; output is dropped.
class FuzzConsole : public env::Console {
public:
    void write(int fd, std::string_view) override {
        FUZZ_CHECK(fd == 1 || fd == 2, "output to fd %d", fd);
    }
    Input read(std::string &into) override {
        if (lines == 0) return Input::End;
        --lines;
        into += "-12\nabc\n";
        return Input::More;
    }

private:
    int lines = 3;
};

// Serves the call the core recorded, at its own address. False: the run ends.
bool serve(RiscV_RV32I &cpu, env::Environment &environment, Snapshot &before) {
    const RiscV::Trap trap = cpu.trap;
    cpu.trap = RiscV::Trap::None;
    cpu.attention = 0;
    cpu.pc -= 4;
    take(cpu, before);
    env::Outcome outcome;
    try {
        outcome = trap == RiscV::Trap::Ecall ? environment.ecall(cpu) : environment.ebreak(cpu);
    } catch (const Exception &e) {
        checkUnchanged(cpu, before, e.Message());
        FUZZ_CHECK(!environment.detail.empty(), "'%s' without its detail", e.what());
        return false;
    }
    for (int i = 0; i < 32; ++i)
        FUZZ_CHECK(cpu.x[i] == before.x[i] || i == 10, "a call changed x%d", i);
    FUZZ_CHECK(cpu.pc == before.pc, "a call moved pc");
    FUZZ_CHECK(outcome.kind != env::Outcome::Wait, "a wait with input at its end");
    if (outcome.kind == env::Outcome::Exit) return false;
    cpu.pc += 4;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Reader in{data, size};
    const uint32_t sizeField = in.get(0, 2);
    const uint32_t memorySize = sizeField == 0xFFFF ? 0 : 4 + sizeField % 4096;
    const uint32_t textEnd = in.get(2, 2) % (memorySize + 16);
    const uint32_t startField = in.get(4, 1);
    const uint32_t textStart = startField & 0x80 ? startField & 0x7F : 0;
    const bool rawPc = in.get(5, 1) & 1;
    const uint32_t pc = rawPc ? in.get(6, 4) : in.get(6, 4) % (textEnd + 8);
    const uint32_t nearMask = in.get(10, 4);

    std::unique_ptr<char[]> memory(new char[memorySize]());
    if (size > imageOffset)
        std::memcpy(memory.get(), data + imageOffset,
                    std::min<size_t>(size - imageOffset, memorySize));

    RiscV_RV32I cpu;
    cpu.Load(memory.get(), memorySize, pc, 0, textStart, textEnd);
    FuzzConsole console;
    env::Environment environment;
    environment.convention = in.get(5, 1) & 4 ? env::Convention::Venus : env::Convention::Standard;
    environment.console = &console;
    environment.restart(std::min(textEnd, memorySize));
    cpu.trapsEnabled = (in.get(5, 1) & 2) != 0;
    for (int i = 1; i < 32; ++i) {
        const uint32_t v = in.get(14 + 4 * (i - 1), 4);
        cpu.setRegister(i, nearMask >> i & 1 ? v % (memorySize + 8) : v);
    }

    Snapshot before{0, {}, std::unique_ptr<char[]>(new char[memorySize])};
    for (int step = 0; step < maxSteps; ++step) {
        take(cpu, before);
        try {
            cpu.Step();
        } catch (const Exception &e) {
            checkUnchanged(cpu, before, e.Message());
            checkFault(cpu, e.Message());
            // Skip the faulting word, as a user would with Go To.
            try {
                cpu.GoTo(cpu.pc + 4);
            } catch (const Exception &g) {
                checkUnchanged(cpu, before, g.Message());
                FUZZ_CHECK(g.Message() == "Invalid offset" || g.Message() == "Program non loaded",
                           "GoTo raised '%s'", g.what());
                return 0;
            }
            continue;
        }
        checkStep(cpu, before);
        if (cpu.trap != RiscV::Trap::None && !serve(cpu, environment, before)) return 0;
    }
    return 0;
}
