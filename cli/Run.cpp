#include "Run.h"

#include "Disassembler.h"
#include "Exception.h"
#include "Registers.h"
#include "fields.h"

#include <algorithm>
#include <cstdio>

namespace {

void printVideo(Machine &machine, const RunSettings &s) {
    const videoport::Position at = videoport::take(machine.videoPort());
    if (s.quiet || !s.standard) return;
    char text[40];
    const int n = std::snprintf(text, sizeof text, "video %d %d\n", at.left, at.top);
    s.standard->line(std::string_view(text, size_t(n)));
}

// What both loops do with an instruction's event: show a video update, or
// end the run (true). A call that waits for input is made again; in the
// runner it waits only when a signal cut its read short, which ends the run.
bool stopsAfter(Machine::Event event, Machine &machine, const RunSettings &s, Outcome &out,
                uint64_t &executed) {
    switch (event) {
    case Machine::Event::None: return false;
    case Machine::Event::VideoUpdate: printVideo(machine, s); return false;
    case Machine::Event::Interrupt: out.stop = Stop::Interrupted; return true;
    case Machine::Event::Exit:
        out.stop = Stop::Exit;
        out.exitCode = machine.exitStatus();
        return true;
    case Machine::Event::Breakpoint:
        out.stop = Stop::Ebreak;
        out.address = machine.breakAddress();
        return true;
    case Machine::Event::Watch:
        out.stop = Stop::Watch;
        out.watch = machine.watchHit();
        return true;
    case Machine::Event::InputWait:
        --executed; // it runs again
        if (!machine.interruptPending()) return false;
        out.stop = Stop::Interrupted;
        return true;
    }
    return false;
}

// attend() for a loop that has counted the instruction already: a call that
// fails did not execute, as an instruction that faults does not.
Machine::Event attendCounted(Machine &machine, uint64_t &executed) {
    try {
        return machine.attend();
    } catch (const Exception &) {
        --executed;
        throw;
    }
}

void failed(Machine &machine, const Exception &e, Outcome &out) {
    if (machine.exitAtTextEnd()) {
        out.stop = Stop::Exit;
        out.exitCode = 0;
        return;
    }
    out.stop = Stop::Error;
    out.error = e.Message();
    out.detail = machine.errorDetail();
}

// The common run: at most one run-to address, no trace, no exit call. The
// step action's own refusal of a pc at or beyond the text end is the core's
// check too (same order, same "Segmentation fault"), so it is left to it.
// Without a step bound there is no count to test, and without a run-to no
// address: every address is one a program can reach, so none can stand for
// "no run-to". Hence four versions; each is a function of its own, so that
// its state stays in registers.
template <bool bounded, bool stopsAt>
[[gnu::noinline]] void fastLoop(Machine &machine, const RunSettings &s, Outcome &out) {
    RiscV_RV32I &cpu = machine.cpu;
    const uint64_t limit = s.steps.value_or(0);
    const uint32_t runTo = stopsAt ? s.runTo[0] : 0;
    uint64_t executed = 0; // a local, so that it stays in a register
    try {
        for (;;) {
            if (bounded && executed >= limit) {
                out.stop = Stop::Steps;
                break;
            }
            if (stopsAt && cpu.pc == runTo) {
                out.stop = Stop::RunTo;
                out.address = runTo;
                break;
            }
            // The machine's stepAndPoll, spelt out: the compiler keeps pc
            // in a register across the loop this way.
            cpu.Step();
            ++executed;
            if (cpu.attention) [[unlikely]]
                if (stopsAfter(attendCounted(machine, executed), machine, s, out, executed)) break;
        }
    } catch (const Exception &e) {
        failed(machine, e, out);
    }
    out.executed = executed;
}

std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// What the instruction at pc is about to do that the trace shows afterwards.
struct Pending {
    uint32_t pc = 0, word = 0;
    bool readable = false; // the word lies inside memory
    uint32_t storeAt = 0, storeBytes = 0;
};

Pending look(const Machine &machine) {
    const RiscV_RV32I &cpu = machine.cpu;
    Pending p;
    p.pc = cpu.pc;
    p.readable = uint64_t(cpu.pc) + 4 <= uint32_t(machine.memorySize) && machine.memory;
    if (!p.readable) return p;
    p.word = cpu.getInstruction();
    if (const fields::Access access = fields::accessOf(p.word); access.store) {
        p.storeAt = cpu.getRegister(fields::rs1(p.word)) + uint32_t(access.offset);
        p.storeBytes = access.bytes;
    }
    return p;
}

std::string effectOf(const Machine &machine, const Pending &p) {
    switch (fields::opcode(p.word)) {
    case 0x03:
    case 0x13:
    case 0x17:
    case 0x33:
    case 0x37:
    case 0x67:
    case 0x6F: {
        const int rd = fields::rd(p.word);
        if (rd == 0) return {};
        return std::string(registers::abiName[rd]) + "=" + hex8(machine.cpu.getRegister(rd));
    }
    case 0x23: {
        if (p.storeBytes == 0) return {};
        const auto *m = reinterpret_cast<const unsigned char *>(machine.memory.get()) + p.storeAt;
        uint32_t v = 0;
        for (uint32_t i = p.storeBytes; i-- > 0;)
            v = v << 8 | m[i];
        char text[32];
        std::snprintf(text, sizeof text, "mem[%08X]=%0*X", p.storeAt, int(2 * p.storeBytes), v);
        return text;
    }
    case 0x73: // a served call's result
        if (p.word != 0x00000073 || machine.convention() == env::Convention::None) return {};
        return "a0=" + hex8(machine.cpu.getRegister(10));
    default: return {};
    }
}

// Everything else: several run-to addresses, the exit call, the trace, the
// watchpoints (whose store checks only this loop's steps make).
template <bool bounded, bool watching>
[[gnu::noinline]] void checkedLoop(Machine &machine, const RunSettings &s, Outcome &out) {
    RiscV_RV32I &cpu = machine.cpu;
    const uint64_t limit = s.steps.value_or(0);
    uint64_t executed = 0;
    std::optional<Tracer> tracer;
    if (s.trace) tracer.emplace(*s.trace);
    try {
        for (;;) {
            if (bounded && executed >= limit) {
                out.stop = Stop::Steps;
                break;
            }
            const auto hit = std::find(s.runTo.begin(), s.runTo.end(), cpu.pc);
            if (hit != s.runTo.end()) {
                out.stop = Stop::RunTo;
                out.address = *hit;
                break;
            }
            const Pending p = look(machine);
            // Under the "none" convention, ECALL with a7 = 93, Linux's exit:
            // only where it would execute. It counts as executed, so it has
            // its trace line; pc stays on it.
            if (s.ecallExit && p.readable && p.word == 0x00000073 && cpu.getRegister(17) == 93 &&
                cpu.pc >= cpu.textStart && cpu.pc < cpu.textEnd) {
                if (tracer) tracer->write(p.pc, p.word, {});
                out.stop = Stop::Exit;
                out.exitCode = int32_t(cpu.getRegister(10));
                ++executed;
                break;
            }
            const Machine::Event event =
                watching ? machine.stepChecked<RiscV::watchStores>() : machine.stepAndPoll();
            if (tracer) tracer->write(p.pc, p.word, effectOf(machine, p));
            ++executed;
            if (stopsAfter(event, machine, s, out, executed)) break;
        }
    } catch (const Exception &e) {
        failed(machine, e, out);
    }
    out.executed = executed;
}

} // namespace

std::string watchValue(const std::string &bytes) {
    std::string text;
    char digits[3];
    // Up to 8 bytes: the little-endian number, as the trace shows a store.
    // Longer: the bytes in memory order, as the dump shows them.
    if (bytes.size() <= 8)
        for (size_t i = bytes.size(); i-- > 0;) {
            std::snprintf(digits, sizeof digits, "%02X", unsigned(uint8_t(bytes[i])));
            text += digits;
        }
    else
        for (char c : bytes) {
            std::snprintf(digits, sizeof digits, "%02X", unsigned(uint8_t(c)));
            text += digits;
        }
    return text;
}

std::string traceLine(uint32_t pc, uint32_t word, const std::string &effect) {
    const disasm::Instruction insn = disasm::disassembleInstruction(word, pc);
    std::string line = hex8(pc) + '\t' + hex8(word) + '\t' + insn.mnemonic;
    if (!insn.operands.empty()) line += ' ' + insn.operands;
    if (!effect.empty()) line += '\t' + effect;
    line += '\n';
    return line;
}

void Tracer::write(uint32_t pc, uint32_t word, const std::string &effect) {
    // Programs loop: an instruction's text is made once while it stays in
    // the cache, its effect every time.
    const uint64_t key = uint64_t(pc) << 32 | word;
    Entry &entry = known[(pc >> 2) % cacheEntries];
    if (entry.key != key) {
        entry.key = key;
        entry.text = traceLine(pc, word, {});
        entry.text.pop_back(); // the line end
    }
    out.append(entry.text);
    if (!effect.empty()) {
        out.append("\t");
        out.append(effect);
    }
    out.line("\n");
}

Outcome run(Machine &machine, const RunSettings &s) {
    Outcome out;
    // The calls' own exit serves --ecall-exit under the other conventions.
    if (s.ecallExit && machine.convention() != env::Convention::None) {
        RunSettings without = s;
        without.ecallExit = false;
        return run(machine, without);
    }
    const bool checked = s.runTo.size() > 1 || s.ecallExit || s.trace;
    if (!s.watches.empty()) {
        machine.setWatchpoints(s.watches);
        s.steps ? checkedLoop<true, true>(machine, s, out)
                : checkedLoop<false, true>(machine, s, out);
    } else if (checked)
        s.steps ? checkedLoop<true, false>(machine, s, out)
                : checkedLoop<false, false>(machine, s, out);
    else if (s.runTo.empty())
        s.steps ? fastLoop<true, false>(machine, s, out) : fastLoop<false, false>(machine, s, out);
    else
        s.steps ? fastLoop<true, true>(machine, s, out) : fastLoop<false, true>(machine, s, out);
    return out;
}
