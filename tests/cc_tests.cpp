// Programs built with tarnwick-cc, run on the machine as the window runs
// them: Reset starts a program again over the memory its last run left, so
// its start-up code must bring .data back from its load image and clear
// .bss. Skipped without the cross compiler and picolibc.
#include "Elf.h"
#include "Machine.h"

#include <gtest/gtest.h>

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
    const auto dir = std::filesystem::path(::testing::TempDir()) / "tarnwick-cc-restart";
    std::filesystem::create_directories(dir);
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
    const std::string command = "'" TARNWICK_CC "' -O2 '" + (dir / "again.c").string() + "' -o '" +
                                (dir / "again.elf").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "riscv64-unknown-elf-gcc with picolibc is not installed";
    ASSERT_EQ(status, 0) << command;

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
