// Programs built with tarnwick-cc, run on the machine as the window runs
// them: Reset starts a program again over the memory its last run left, so
// its start-up code must bring .data back from its load image and clear
// .bss. Skipped without the cross compiler and picolibc.
#include "Elf.h"
#include "Machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Output : env::Console {
    std::string text;
    void write(int, std::string_view bytes) override { text += bytes; }
    Input read(std::string &) override { return Input::End; }
};

std::filesystem::path scratch(const char *name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// tarnwick-cc with `options` on `source`; its status (127: no toolchain)
// and what it printed.
std::pair<int, std::string> build(const std::filesystem::path &source,
                                  const std::filesystem::path &elf, const std::string &options) {
    const std::string command = "'" TARNWICK_CC "' " + options + " '" + source.string() + "' -o '" +
                                elf.string() + "' 2>&1";
    std::string printed;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "cannot run " + command};
    char chunk[256];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        printed.append(chunk, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
}

// Runs until the program exits; its output and status.
std::pair<std::string, int32_t> runToExit(Machine &m, Output &console) {
    console.text.clear();
    for (int step = 0; step < 10'000'000; ++step)
        if (m.stepAndPoll() == Machine::Event::Exit) return {console.text, m.exitStatus()};
    ADD_FAILURE() << "no exit after 10000000 steps";
    return {console.text, -1};
}

} // namespace

TEST(TarnwickCc, AProgramStartsAgainAfterResetAsFromItsFile) {
    const auto dir = scratch("tarnwick-cc-restart");
    std::ofstream(dir / "again.c") << R"(#include <stdio.h>
#include <stdlib.h>
int counter = 5;
static int seen[4];
int main(void) {
    char *p = malloc(32);
    counter += 1;
    seen[1] += 2;
    printf("%d %d %d\n", counter, seen[1], p != NULL);
    return counter;
}
)";
    const auto [status, printed] = build(dir / "again.c", dir / "again.elf", "-O2");
    if (status == 127) GTEST_SKIP() << printed;
    ASSERT_EQ(status, 0) << printed;

    std::ifstream file(dir / "again.elf", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const program::Image image = elf::readElf(bytes.data(), bytes.size());
    Output console;
    Machine m;
    m.environment.console = &console;
    Machine::LoadSettings settings;
    settings.initialPc = image.entry;
    settings.sizeAutomatic = settings.stackAutomatic = true;
    m.loadImage(image, settings);

    const auto first = runToExit(m, console);
    EXPECT_EQ(first, std::make_pair(std::string("6 2 1\n"), 6));
    m.restart(image.entry, settings.stackPointer);
    EXPECT_EQ(runToExit(m, console), first);
}

// A memory too small for the program and its 64 KiB stack: our message, not
// the linker's wrap-around below 0.
TEST(TarnwickCc, RefusesAMemoryTooSmallForTheStack) {
    const auto dir = scratch("tarnwick-cc-small");
    std::ofstream(dir / "small.c") << "int main(void) { return 0; }\n";
    for (const char *size : {"0x8000", "0x11000"}) {
        const auto [status, printed] = build(dir / "small.c", dir / "small.elf",
                                             std::string("-Wl,--defsym=__memory_size=") + size);
        if (status == 127) GTEST_SKIP() << printed;
        EXPECT_NE(status, 0) << size;
        EXPECT_NE(printed.find("tarnwick-cc: the program and its stack do not fit in "
                               "__memory_size: raise it with -Wl,--defsym=__memory_size=SIZE"),
                  std::string::npos)
            << size << ": " << printed;
    }
}
