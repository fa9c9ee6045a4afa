/*
 * Tests how loading a disassembly listing fills the listing model, sets the text segment bounds,
 * fills memory and ends in a reset, and how a load fails. The failures covered are an address that
 * overflows, an instruction beyond memory, memory that cannot be allocated and a size of zero.
 * Each test goes through the WindowTest harness. load() takes a listing and an optional memory
 * size in hex. takeBoxes() returns the message boxes shown since its last call, and memoryRow()
 * and reg() read the views back as text.
 */
#include "ListingModel.h"
#include "window_harness.h"

namespace {

using Load = WindowTest;

// Returns the four display columns of one row as text: address, word, mnemonic and operands.
// Label, blank and unloaded rows carry text only in the last column.
QStringList rowCells(const ListingModel *m, int row) {
    QStringList cells;
    for (int c = 0; c < 4; ++c)
        cells << m->index(row, c).data().toString();
    return cells;
}

TEST_F(Load, FillsListingMemoryAndTextSegmentThenResets) {
    // Initial PC is typed before loading because the load ends in a reset that takes pc from it;
    // the check of cpu.pc against 4 relies on this order.
    type(form->editPC, QStringLiteral("4"));
    load(textSection({"00000000 <main>:", "0: 00500513 addi a0,zero,5", "",
                      "4: 00750593 addi a1,a0,7", "  18:\t2e30                \tfld\tfa2,88(a2)",
                      "8: 00008067 ret"}));
    // The compressed row is shown, never loaded, and the load says so once.
    EXPECT_EQ(takeBoxes(), std::vector{plainBox("1 compressed (16-bit) instruction(s) were not "
                                                "loaded: rebuild with -march=rv32im, without the "
                                                "C extension.")});

    const ListingModel *m = form->listingRows;
    ASSERT_EQ(m->rowCount(), 6);
    EXPECT_EQ(rowCells(m, 0), QStringList({"", "", "", "00000000 <main>:"}));
    // The operands keep the space that followed the mnemonic in the source line.
    EXPECT_EQ(rowCells(m, 1), QStringList({"0:", "00500513", "addi", " a0,zero,5"}));
    EXPECT_EQ(rowCells(m, 4),
              QStringList({"", "", "", "  18:\t2e30                \tfld\tfa2,88(a2)"}));
    EXPECT_EQ(rowCells(m, 5), QStringList({"8:", "00008067", "ret", ""}));
    std::vector<qint64> tags;
    for (int r = 0; r < 6; ++r)
        tags.push_back(m->tag(r));
    // Each tag is the instruction address of its row, or -1 for a row with no loaded instruction:
    // here the label, the blank line and the compressed row.
    EXPECT_EQ(tags, (std::vector<qint64>{-1, 0, -1, 4, -1, 8}));

    EXPECT_EQ(form->editTextStart->text(), QStringLiteral("00000000"));
    // The end lies one word past the last loaded instruction: 8 + 4 = 0C. The 16-bit row at 18
    // does not move it.
    EXPECT_EQ(form->editTextEnd->text(), QStringLiteral("0000000C"));
    // Words are stored little-endian, so 00500513 shows as 13 05 50 00; bytes past 0B stay zero.
    EXPECT_EQ(memoryRow(0),
              QStringLiteral(
                  "00000000: 13 05 50 00 93 05 75 00-67 80 00 00 00 00 00 00 ; ..P...u.g......."));
    // The load ends with a reset: pc from "Initial PC", listing at its top.
    EXPECT_EQ(form->cpu.pc, 4u);
    EXPECT_EQ(reg(2), QStringLiteral("00001A40"));
    EXPECT_EQ(form->editCurPC->text(), QString());
    EXPECT_EQ(selectedRow(form->DebInsn), 0);

    // A shorter listing replaces every row.
    load(textSection({"0: 00500513 addi a0,zero,5"}));
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(rowCells(m, 0), QStringList({"0:", "00500513", "addi", " a0,zero,5"}));
}

// 100000000 needs 33 bits, so reading stops at that line with one error. Its row stays with empty
// cells and tag -1, and the third line is never read, which leaves two rows.
TEST_F(Load, ValueOverflowKeepsTheRowsReadAndLeavesTheSegmentEmpty) {
    const int memoryRowsBefore = form->DebMemory->model()->rowCount();
    const QString firstMemoryRowBefore = memoryRow(0);
    load(textSection({"0: 00500513 addi a0,zero,5", "100000000: 00000013 addi zero,zero,0",
                      "8: 00000013 addi zero,zero,0"}));
    EXPECT_EQ(takeBoxes(), std::vector{errorBox("Value overflow.")});
    const ListingModel *m = form->listingRows;
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(rowCells(m, 1), QStringList({"", "", "", ""}));
    EXPECT_EQ(m->tag(1), -1);
    EXPECT_EQ(form->editTextStart->text(), QString());
    EXPECT_EQ(form->editTextEnd->text(), QString());
    // The memory watch is not rebuilt: it still shows what it showed.
    EXPECT_EQ(form->DebMemory->model()->rowCount(), memoryRowsBefore);
    EXPECT_EQ(memoryRow(0), firstMemoryRowBefore);
    // An empty text end refuses every step.
    click(form->btnStep);
    EXPECT_EQ(takeBoxes(), std::vector{errorBox("Segmentation fault.")});
}

TEST_F(Load, InstructionOutsideMemoryStopsTheLoad) {
    // A memory of E (14) bytes holds the word at 0 but not the one at C, which needs bytes C to F.
    load(textSection({"0: 00500513 addi a0,zero,5", "c: 00000013 addi zero,zero,0"}), "E");
    // The message ends in ')', which takes no full stop.
    EXPECT_EQ(takeBoxes(),
              std::vector{errorBox("Instruction at 0000000C lies outside memory (size 0000000E)")});
    // Both rows were read before the check failed, so the listing keeps them.
    EXPECT_EQ(form->listingRows->rowCount(), 2);
    EXPECT_EQ(form->editTextEnd->text(), QString());
}

TEST_F(Load, MemoryThatCannotBeAllocatedLeavesNoProgram) {
    for (const char *size : {"80000000", "FFFFFFFF"}) {
        SCOPED_TRACE(size);
        const int rowsBefore = form->DebMemory->model()->rowCount();
        const QString firstRowBefore = memoryRow(0);
        load(arithmetic(), size);
        EXPECT_EQ(
            takeBoxes(),
            std::vector{errorBox(qPrintable(
                QStringLiteral("Cannot allocate memory of %1 bytes.").arg(QLatin1String(size))))});
        EXPECT_FALSE(form->programLoaded());
        EXPECT_EQ(form->memory, nullptr);
        EXPECT_EQ(form->memorySize, 0);
        // The memory watch keeps what it showed: its snapshot was never released.
        EXPECT_EQ(form->DebMemory->model()->rowCount(), rowsBefore);
        EXPECT_EQ(memoryRow(0), firstRowBefore);
        for (QPushButton *b : {form->btnStep, form->btnReset, form->btnRun})
            click(b);
        // Step, Reset and Run each give the same error, three boxes in all.
        EXPECT_EQ(takeBoxes(), std::vector(3, errorBox("Program not loaded.")));
    }
    // A load at the default size then succeeds, and one step leaves 5 in register 10.
    load(arithmetic());
    EXPECT_TRUE(takeBoxes().empty());
    steps(1);
    EXPECT_EQ(reg(10), QStringLiteral("00000005"));
}

TEST_F(Load, MemorySizeZeroLoadsButNoProgramCountsAsLoaded) {
    // Any instruction would lie outside an empty memory.
    load(textSection({"00000000 <main>:", ""}), "0");
    // The listing is read, then the closing reset refuses.
    EXPECT_EQ(takeBoxes(), std::vector{errorBox("Program not loaded.")});
    EXPECT_EQ(form->listingRows->rowCount(), 2);
    // An empty memory still gives the watch one row, and that row's text is empty.
    EXPECT_EQ(form->DebMemory->model()->rowCount(), 1);
    EXPECT_EQ(memoryRow(0), QString());
    form->editGoTo->setText(QStringLiteral("4"));
    click(form->btnGoTo);
    EXPECT_EQ(takeBoxes(), std::vector{errorBox("Program not loaded.")});
}

TEST_F(Load, AQuarterGigabyteMemoryLoadsAndShowsItsLastRow) {
    // 10000000 hex bytes at 16 a row make 0x1000000 watch rows.
    load(arithmetic(), "10000000");
    // Scrolling to the last row and grabbing the window paints it, so building the rows at the end
    // of a memory this large is exercised before the step.
    form->DebMemory->setTopRow(0xFFFFFF);
    form->grab();
    steps(1); // a refresh compares all of it
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(reg(10), QStringLiteral("00000005"));
    ASSERT_EQ(form->DebMemory->model()->rowCount(), 0x1000000);
    // The view stops at the end: the top row plus the visible rows reaches exactly the row count.
    EXPECT_EQ(form->DebMemory->TopRow() + form->DebMemory->VisibleRowCount(), 0x1000000);
    EXPECT_EQ(memoryRow(0xFFFFFF),
              QStringLiteral(
                  "0FFFFFF0: 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00 ; ................"));
}

} // namespace
