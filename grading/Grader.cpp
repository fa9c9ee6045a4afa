/*
 * Turns a test file and a program into results without printing anything. readProgram or
 * programFromBytes recognises the program once, assembling assembly source for the test file's
 * memory size, and turns a read or assembly failure into Program::error rather than an exception.
 * runTests loads the program once to catch load failures and names the program lacks, scoring zero
 * if any turn up, then calls runTest for each test. Each test gets a fresh Machine, a TestConsole
 * that gives its input and caps its output, its initial registers and a bounded runLoop.
 * firstDifference then checks output, exit, registers and memory in that order and reports only
 * the first mismatch.
 */
#include "Grader.h"

#include "Assembler.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace grading {

// An error on the program fails it even when it has no tests; with no error and an empty test
// list, all_of yields true.
bool ProgramResult::allPass() const {
    if (!error.empty()) return false;
    return std::all_of(tests.begin(), tests.end(),
                       [](const TestResult &t) { return t.verdict == Verdict::Pass; });
}

// "%.10g" keeps at most ten significant digits and drops trailing zeros: 7.0 gives "7", 7.5 gives
// "7.5".
std::string pointsText(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", points);
    return text;
}

namespace {

// The memory size used when the test file gives no mem-size, both for loading and as the bound the
// assembler builds its image for.
constexpr int32_t runnerMemory = 0x2000;
// The stack pointer each load starts with.
constexpr uint32_t runnerStack = 0x1A40;

// Eight uppercase hex digits, zero-padded: 255 gives "000000FF".
std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08" PRIX32, v);
    return text;
}

// A word both ways: the hex the runner's registers show and its signed value.
std::string wordText(uint32_t v) {
    // 0xFFFFFFFF gives "FFFFFFFF (-1)", so both readings of a mismatch are visible.
    return hex8(v) + " (" + std::to_string(int32_t(v)) + ')';
}

// A text as a C string literal, cut after `limit` characters.
std::string quoted(std::string_view text, size_t limit = 120) {
    std::string q = "\"";
    size_t shown = 0;
    for (unsigned char c : text) {
        // The counter counts input bytes, and the cut happens only when one more byte follows:
        // with limit 3, "abcd" gives "abc" followed by "..." after the closing quote, but "abc" is
        // shown whole.
        if (shown++ == limit) {
            q += "\"...";
            return q;
        }
        switch (c) {
        case '\n': q += "\\n"; break;
        case '\t': q += "\\t"; break;
        case '\r': q += "\\r"; break;
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        default:
            // Other control bytes become \xHH; bytes of 0x80 and above pass through unchanged, so
            // UTF-8 text stays readable.
            if (c < 0x20 || c == 0x7F) {
                char e[5];
                std::snprintf(e, sizeof e, "\\x%02X", c);
                q += e;
            } else {
                q += char(c);
            }
        }
    }
    return q + '"';
}

// Lines with their line ends: the last one may have none.
std::vector<std::string_view> linesOf(std::string_view text) {
    // Each view keeps its '\n' and points into `text`, so the text must outlive the result: "a\nb"
    // gives {"a\n", "b"}, and an empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const size_t n = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return lines;
}

// "trim": trailing blanks of every line, and trailing empty lines, dropped.
std::vector<std::string_view> trimmedLines(std::string_view text) {
    std::vector<std::string_view> lines = linesOf(text);
    for (std::string_view &line : lines) {
        // The line end is stripped along with the blanks, so "a \r\n" and "a" compare equal.
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\t' ||
                                 line.back() == '\r'))
            line.remove_suffix(1);
    }
    // Blank lines inside the output stay; only those at the end go, so "x\n\n\n" gives {"x"}.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string lineDifference(const std::vector<std::string_view> &expected,
                           const std::vector<std::string_view> &actual) {
    const size_t n = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        const bool e = i < expected.size(), a = i < actual.size();
        if (e && a && expected[i] == actual[i]) continue;
        return "output line " + std::to_string(i + 1) + ": expected " +
               (e ? quoted(expected[i]) : "end of output") + ", actual " +
               (a ? quoted(actual[i]) : "end of output");
    }
    return {};
}

// Called only when the test has an output expectation, since it dereferences test.output.
std::string outputDifference(const Test &test, const std::string &actual) {
    switch (test.outputMatch) {
    case OutputMatch::Exact:
        // The whole-string comparison decides the match; the line split only builds the message,
        // and because lines keep their ends, a "\r" shows up in the quoted text.
        if (actual == *test.output) return {};
        return lineDifference(linesOf(*test.output), linesOf(actual));
    case OutputMatch::Trim: return lineDifference(trimmedLines(*test.output), trimmedLines(actual));
    case OutputMatch::Regex: {
        // PCRE2 bounds its own backtracking: a pattern that would take too
        // long fails to match.
        const QRegularExpression re(
            QRegularExpression::anchoredPattern(QString::fromStdString(*test.output)));
        if (re.match(QString::fromUtf8(actual.data(), qsizetype(actual.size()))).hasMatch())
            return {};
        return "output: expected a match of " + quoted(*test.output) + ", actual " + quoted(actual);
    }
    }
    // Reached only with a value outside the three enumerators.
    return {};
}

// The console of a test: its input given whole, its output kept up to the limit.
class TestConsole : public env::Console {
public:
    // `input` is a reference, so the test's text must outlive the console.
    TestConsole(const std::string &in, Machine &owner) : input(in), machine(owner) {}

    void write(int fd, std::string_view bytes) override {
        // fd 2 goes to errors and every other descriptor to output, but both draw on one shared
        // budget; the min keeps the subtraction from wrapping once the buffers are full.
        std::string &to = fd == 2 ? errors : output;
        const size_t room = outputLimit - std::min(outputLimit, output.size() + errors.size());
        to.append(bytes.substr(0, room));
        // Whatever does not fit is dropped. Only the first overflow requests the interrupt, and
        // later writes find no room. Example: with 10 bytes of room, a 25-byte write keeps 10 and
        // sets over.
        if (bytes.size() > room && !over) {
            over = true;
            machine.requestInterrupt();
        }
    }
    Input read(std::string &into) override {
        // The whole input goes out on the first read; each later read, and a first read of an
        // empty input, reports End.
        if (given) return Input::End;
        given = true;
        if (input.empty()) return Input::End;
        into += input;
        return Input::More;
    }

    std::string output, errors;
    bool over = false;

private:
    const std::string &input;
    Machine &machine;
    bool given = false;
};

// runLoop never sets OutputLimit; runTest sets it afterwards from the console's flag.
enum class Stop { Exit, Ebreak, Steps, Error, OutputLimit, Interrupted };

// status is meaningful only for Exit, address only for Ebreak, and error and detail only for
// Error.
struct Run {
    Stop stop = Stop::Steps;
    int32_t status = 0;
    uint32_t address = 0;
    std::string error, detail;
    uint64_t executed = 0;
};

// The runner's loop with a step bound. Under the "none" convention an
// ECALL with a7 = 93 exits, as the runner's --ecall-exit has it, so that
// such programs can be graded by their status.
template <bool ecallExit> void runLoop(Machine &machine, uint64_t limit, Run &r) {
    // The template parameter lets the ECALL check drop out entirely under the other conventions.
    RiscV_RV32I &cpu = machine.cpu;
    uint64_t executed = 0;
    try {
        for (;;) {
            // The bound is checked before each step, so at most `limit` instructions run; a limit
            // of 0 stops at once with Steps.
            if (executed >= limit) {
                r.stop = Stop::Steps;
                break;
            }
            // The pc must lie within the text so that the whole word can be read there. 0x00000073
            // is RV32I's ECALL, register 17 is a7 and register 10 is a0. This ECALL is counted as
            // executed even though Step never runs it.
            if (ecallExit && cpu.pc >= cpu.textStart && uint64_t(cpu.pc) + 4 <= cpu.textEnd &&
                cpu.getInstruction() == 0x00000073 && cpu.getRegister(17) == 93) {
                r.stop = Stop::Exit;
                r.status = int32_t(cpu.getRegister(10));
                ++executed;
                break;
            }
            cpu.Step();
            ++executed;
            // Only when the CPU raises attention does the machine need to handle something;
            // otherwise the next instruction runs at once.
            if (!cpu.attention) [[likely]]
                continue;
            Machine::Event event;
            try {
                event = machine.attend();
            } catch (const Exception &) {
                // The outer catch records Error together with this reduced count.
                --executed; // a call that fails did not execute
                throw;
            }
            if (event == Machine::Event::None) continue;
            if (event == Machine::Event::VideoUpdate) {
                // Video updates are taken and the run goes on.
                videoport::take(machine.videoPort());
                continue;
            }
            if (event == Machine::Event::Exit) {
                r.stop = Stop::Exit;
                r.status = machine.exitStatus();
            } else if (event == Machine::Event::Breakpoint) {
                r.stop = Stop::Ebreak;
                r.address = machine.breakAddress();
            } else {
                // The console's limit, or input that never comes (it always does).
                if (event == Machine::Event::InputWait) --executed;
                r.stop = Stop::Interrupted;
            }
            break;
        }
    } catch (const Exception &e) {
        r.stop = Stop::Error;
        r.error = e.Message();
        r.detail = machine.errorDetail();
    }
    r.executed = executed;
}

std::string stopLine(const Run &r, bool over) {
    // OutputLimit and Interrupted share one text, chosen by `over` rather than by the stop itself.
    switch (r.stop) {
    case Stop::Exit: return "stop: exit " + std::to_string(r.status);
    case Stop::Ebreak: return "stop: ebreak at " + hex8(r.address);
    case Stop::Steps: return "stop: steps";
    case Stop::Error: return "stop: error: " + r.error;
    case Stop::OutputLimit:
    case Stop::Interrupted: break;
    }
    return over ? "stop: output limit: more than 4 MiB written" : "stop: interrupted";
}

// The address a memory expectation names: a symbol first, as the runner's
// options take them, then hex.
std::optional<uint32_t> addressOf(const Machine &machine, const std::string &where) {
    // A symbol takes precedence over a hex reading, so a symbol named "beef" means that symbol and
    // not address 0xBEEF.
    const auto symbol = machine.symbols.find(where);
    if (symbol != machine.symbols.end()) return symbol->second;
    std::string_view digits = where;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    // At most eight digits fit in 32 bits, so stoul cannot overflow; "0x" alone and nine-digit
    // texts are refused.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return uint32_t(std::stoul(std::string(digits), nullptr, 16));
}

uint32_t registerValue(const Machine &machine, const Value &v) {
    // A negative number wraps to its 32-bit pattern: -1 gives 0xFFFFFFFF.
    if (!v.isText) return uint32_t(v.number);
    // A text value is a symbol name; at() throws for an unknown one, which is why checkAgainst
    // must run first.
    return machine.symbols.at(v.text);
}

std::string memoryDifference(const Machine &machine, const MemoryValue &m) {
    // Requires checkAgainst to have accepted this address and the bytes it spans, since the reads
    // below are unchecked.
    const uint32_t at = *addressOf(machine, m.where);
    const auto *bytes = reinterpret_cast<const unsigned char *>(machine.memory.get());
    const std::string what =
        "memory " + m.where + (m.where == hex8(at) ? "" : " (" + hex8(at) + ')');
    if (!m.value.isText) {
        uint32_t word = 0;
        // Little-endian: bytes 78 56 34 12 give 0x12345678.
        for (int i = 3; i >= 0; --i)
            word = word << 8 | bytes[at + uint32_t(i)];
        if (word == uint32_t(m.value.number)) return {};
        return what + ": expected " + wordText(uint32_t(m.value.number)) + ", actual " +
               wordText(word);
    }
    const std::string &expected = m.value.text;
    // A match needs the expected bytes followed by a NUL; checkAgainst counted that extra byte
    // when checking bounds.
    if (std::memcmp(bytes + at, expected.data(), expected.size()) == 0 &&
        bytes[at + expected.size()] == 0)
        return {};
    // The string there, up to its NUL, a little past the expected length at most.
    const uint64_t end =
        std::min<uint64_t>(uint64_t(at) + expected.size() + 40, uint32_t(machine.memorySize));
    std::string actual;
    uint64_t i = at;
    for (; i < end && bytes[i] != 0; ++i)
        actual += char(bytes[i]);
    return what + ": expected " + quoted(expected) + ", actual " + quoted(actual) +
           (i < end ? "" : " (no NUL)");
}

std::string firstDifference(const Test &test, const Run &r, const std::string &output,
                            const Machine &machine) {
    // Expectations are checked in a fixed order — output, exit, registers in the order of their
    // lines, then memory — and only the first mismatch is returned.
    if (test.output) {
        std::string d = outputDifference(test, output);
        if (!d.empty()) return d;
    }
    if (test.exit) {
        // runTest calls this only after an exit or an ebreak, so this branch shows an ebreak's
        // stop line.
        if (r.stop != Stop::Exit)
            return "exit: expected " + std::to_string(*test.exit) + ", actual " +
                   stopLine(r, false);
        // Compared as 32-bit patterns, so an expected 4294967295 matches a status of -1.
        if (uint32_t(r.status) != uint32_t(*test.exit))
            return "exit: expected " + std::to_string(*test.exit) + ", actual " +
                   std::to_string(r.status);
    }
    for (const RegisterValue &reg : test.registers) {
        const uint32_t expected = registerValue(machine, reg.value);
        const uint32_t actual = machine.cpu.getRegister(reg.reg);
        if (expected != actual)
            return reg.name + ": expected " +
                   (reg.value.isText ? hex8(expected) + " (" + reg.value.text + ')'
                                     : wordText(expected)) +
                   ", actual " + wordText(actual);
    }
    for (const MemoryValue &m : test.memory) {
        std::string d = memoryDifference(machine, m);
        if (!d.empty()) return d;
    }
    return {};
}

Machine::LoadSettings loadSettings(const TestFile &file, uint32_t entry, bool elf) {
    Machine::LoadSettings s;
    // Listings load with entry 0. For an ELF image, the size is set automatically only when the
    // test file gives no mem-size, and the stack is always set automatically.
    s.memorySize = file.memorySize.value_or(runnerMemory);
    s.initialPc = entry;
    s.stackPointer = runnerStack;
    s.sizeSetting = "mem-size";
    s.sizeAutomatic = elf && !file.memorySize;
    s.stackAutomatic = elf;
    return s;
}

} // namespace

Program readProgram(const std::string &path, const std::string &name, bool assembly,
                    const TestFile &file) {
    QByteArray bytes;
    try {
        bytes = readProgramFile(QByteArray::fromStdString(path), QString::fromStdString(name));
    } catch (const Exception &e) {
        Program p;
        p.name = name;
        p.error = e.Message();
        return p;
    }
    return programFromBytes(bytes, name, assembly, file);
}

Program programFromBytes(const QByteArray &bytes, const std::string &name, bool assembly,
                         const TestFile &file) {
    Program p;
    p.name = name;
    const QString qname = QString::fromStdString(name);
    try {
        // Treated as assembly when the flag says so or when the name does.
        p.source = recogniseProgram(bytes, qname, assembly || isAssemblyName(qname));
    } catch (const Exception &e) {
        p.error = e.Message();
        return p;
    }
    if (p.source.form == ProgramSource::Form::Assembly) {
        // Assembled once, for the memory every test loads it into.
        const assembler::AsmResult result = assembler::assemble(
            p.source.text.toStdString(), name, uint64_t(file.memorySize.value_or(runnerMemory)));
        // Only the first diagnostic is kept as the program's error.
        if (!result.ok()) {
            p.error = assembler::formatDiagnostic(name, result.errors.front());
            return p;
        }
        p.source.image = result.image;
        // Once assembled, only the image is needed; loadProgram loads from the image for every
        // form except a listing.
        p.source.text.clear();
    }
    return p;
}

void loadProgram(Machine &machine, const Program &program, const TestFile &file) {
    const ProgramSource &s = program.source;
    bool empty = false;
    try {
        if (s.form == ProgramSource::Form::Listing) {
            // A listing counts as holding no instructions when its text ends at 0; an image does
            // when its text range is empty.
            empty = machine.loadListingText(s.text, loadSettings(file, 0, false)).textEnd == 0;
        } else {
            machine.loadImage(
                s.image, loadSettings(file, s.image.entry, s.form == ProgramSource::Form::Elf));
            empty = s.image.textEnd <= s.image.textStart;
        }
    } catch (const ListingError &e) {
        // A listing error adds its line number and the text of that line to the message.
        throw Exception("load failed: " + e.Message() + " at line " + std::to_string(e.line) +
                        ": " + e.text.toStdString());
    } catch (const Exception &e) {
        throw Exception("load failed: " + e.Message());
    }
    // Checked only after a load succeeds, so a load failure keeps its own message.
    if (empty) throw Exception(program.name + " holds no instructions: nothing to run");
}

std::vector<FileError> checkAgainst(const TestFile &file, const Machine &loaded,
                                    const std::string &programName) {
    std::vector<FileError> errors;
    // Widened to 64 bits so that an address near 0xFFFFFFFF plus a length cannot wrap.
    const uint64_t size = uint32_t(loaded.memorySize);
    const auto error = [&](const auto &at, std::string message) {
        errors.push_back({file.name, at.line, std::move(message), at.column});
    };
    // Only text values name symbols; numbers need no check.
    const auto symbolOf = [&](const std::vector<RegisterValue> &regs, const char *what) {
        for (const RegisterValue &r : regs)
            if (r.value.isText && !loaded.symbols.count(r.value.text))
                error(r, std::string(what) + ' ' + r.name + ": '" + r.value.text +
                             "' is not a symbol of " + programName);
    };
    for (const Test &t : file.tests) {
        symbolOf(t.initialRegisters, "initial-registers");
        symbolOf(t.registers, "registers");
        for (const MemoryValue &m : t.memory) {
            const std::optional<uint32_t> at = addressOf(loaded, m.where);
            if (!at) {
                error(m, "memory: '" + m.where + "' is neither a symbol of " + programName +
                             " nor a hex address");
                continue;
            }
            // A string needs room for its text and the NUL after it, a word four bytes. Example:
            // with size 0x2000, a word at 0x1FFE ends at 0x2002, which lies outside.
            const uint64_t n = m.value.isText ? m.value.text.size() + 1 : 4;
            if (*at + n > size)
                error(m, "memory " + m.where + ": " + std::to_string(n) + " bytes at " + hex8(*at) +
                             " lie outside memory of size " + hex8(uint32_t(size)));
        }
    }
    // Sorted by line, then column, to match the test file's order; the stable sort keeps errors at
    // the same place in the order they were found.
    std::stable_sort(errors.begin(), errors.end(), [](const FileError &a, const FileError &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return errors;
}

// Meant for a machine that is already loaded and has passed checkAgainst, since registerValue
// throws on an unknown symbol.
void setInitialRegisters(Machine &machine, const Test &test) {
    for (const RegisterValue &r : test.initialRegisters)
        machine.cpu.setRegister(r.reg, registerValue(machine, r.value));
}

TestResult runTest(const TestFile &file, const Test &test, const Program &program, uint64_t seed) {
    TestResult result;
    result.name = test.name;
    result.points = test.points;
    result.hidden = test.hidden;
    // A program that cannot be read keeps the default Error verdict with its own message.
    if (!program.error.empty()) {
        result.difference = program.error;
        return result;
    }
    // A machine of its own: nothing of one test's run reaches the next.
    Machine machine;
    machine.setConvention(file.ecalls);
    machine.environment.seed = seed;
    try {
        loadProgram(machine, program, file);
    } catch (const Exception &e) {
        result.difference = e.Message();
        return result;
    }
    // Checked again here so that a direct call to runTest reports the test file's mistakes as an
    // error instead of letting registerValue throw.
    const std::vector<FileError> mistakes = checkAgainst(file, machine, program.name);
    if (!mistakes.empty()) {
        result.difference = mistakes.front().text();
        return result;
    }
    TestConsole console(test.input, machine);
    // Cleared again after the run, so the machine, which is destroyed after the console, never
    // holds a pointer to it.
    machine.environment.console = &console;
    setInitialRegisters(machine, test);

    Run r;
    const uint64_t limit = file.stepsOf(test);
    if (file.ecalls == env::Convention::None)
        runLoop<true>(machine, limit, r);
    else
        runLoop<false>(machine, limit, r);
    // An overflow overrides any other stop, even an exit, and makes the test an error.
    if (console.over) r.stop = Stop::OutputLimit;
    machine.environment.console = nullptr;

    result.stop = stopLine(r, console.over);
    result.detail = r.detail;
    result.executed = r.executed;
    result.output = std::move(console.output);
    result.errors = std::move(console.errors);
    // Steps, Error, Interrupted and OutputLimit leave the default Error verdict, with the stop
    // line as the difference.
    if (r.stop != Stop::Exit && r.stop != Stop::Ebreak) {
        result.difference = result.stop;
        return result;
    }
    result.difference = firstDifference(test, r, result.output, machine);
    result.verdict = result.difference.empty() ? Verdict::Pass : Verdict::Fail;
    // Points are awarded only on a pass; a failure keeps a score of 0.
    if (result.verdict == Verdict::Pass) result.score = test.points;
    return result;
}

// Every test keeps the default Error verdict and a score of 0, with the same message; maxScore
// stays the full total, so the score reads as 0 out of the maximum.
ProgramResult scoredZero(const TestFile &file, const std::string &program,
                         const std::string &error) {
    ProgramResult result;
    result.program = program;
    result.maxScore = file.maxScore();
    result.error = error;
    for (const Test &test : file.tests) {
        TestResult t;
        t.name = test.name;
        t.points = test.points;
        t.hidden = test.hidden;
        t.difference = error;
        result.tests.push_back(std::move(t));
    }
    return result;
}

ProgramResult runTests(const TestFile &file, const Program &program, uint64_t seed) {
    // The loaded machine here serves only to find problems; each test is then reloaded on a fresh
    // machine by runTest.
    if (!program.error.empty()) return scoredZero(file, program.name, program.error);
    // The program's own failures, and the names it lacks, once.
    Machine machine;
    try {
        loadProgram(machine, program, file);
    } catch (const Exception &e) {
        return scoredZero(file, program.name, e.Message());
    }
    const std::vector<FileError> mistakes = checkAgainst(file, machine, program.name);
    if (!mistakes.empty()) {
        ProgramResult result = scoredZero(file, program.name, mistakes.front().text());
        // Marks the message as coming from the test file, not the program, such as a symbol the
        // program lacks.
        result.fileError = true;
        return result;
    }
    ProgramResult result;
    result.program = program.name;
    result.maxScore = file.maxScore();
    for (const Test &test : file.tests) {
        result.tests.push_back(runTest(file, test, program, seed));
        // The total is the sum of the test scores, in the test file's order.
        result.score += result.tests.back().score;
    }
    return result;
}

} // namespace grading
