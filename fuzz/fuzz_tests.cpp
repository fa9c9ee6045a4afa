// Feeds any bytes to the test file's reader and checks what it promises:
// a file with mistakes names each at a line inside the text (0 only for the
// file as a whole), in line order; a good file has at least one test, each
// named, unique, with registers that exist and 32-bit values.
#include "FuzzCheck.h"
#include "TestFile.h"

#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const grading::ReadResult r = grading::parseTestFile(text, "f.toml");
    int64_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    int64_t last = 0;
    for (const grading::FileError &e : r.errors) {
        FUZZ_CHECK(e.line >= 0 && e.line <= lines, "line %lld of %lld", (long long)e.line,
                   (long long)lines);
        FUZZ_CHECK(e.line >= last, "line %lld after %lld", (long long)e.line, (long long)last);
        FUZZ_CHECK(!e.message.empty(), "an empty message");
        last = e.line;
    }
    if (!r.ok()) return 0;
    FUZZ_CHECK(!r.file.tests.empty(), "a good file without a test");
    std::set<std::string> names;
    for (const grading::Test &t : r.file.tests) {
        FUZZ_CHECK(!t.name.empty() && names.insert(t.name).second, "name '%s'", t.name.c_str());
        FUZZ_CHECK(t.points >= 0, "points %g", t.points);
        for (const auto *regs : {&t.registers, &t.initialRegisters})
            for (const grading::RegisterValue &v : *regs) {
                FUZZ_CHECK(v.reg >= 0 && v.reg < 32, "register %d", v.reg);
                FUZZ_CHECK(v.value.isText || (v.value.number >= -(int64_t(1) << 31) &&
                                              v.value.number <= int64_t(0xFFFFFFFF)),
                           "value %lld", (long long)v.value.number);
            }
    }
    return 0;
}
