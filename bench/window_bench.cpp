// The window under load, driven as a user drives it: fields typed, buttons
// clicked, events processed until a run ends. Runs on any Qt platform; the
// benchmarks use the offscreen one.
#include "ConsoleWindow.h"
#include "Listing.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "RiscV_RV32I.h"
#include "frmMainU.h"
#include "platform.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <set>
#include <vector>

namespace {

// Every message box the window would have shown; a benchmark that meets one
// is wrong, not slow.
QStringList boxes;

bool failedOnBox(benchmark::State &state) {
    if (boxes.isEmpty()) return false;
    state.SkipWithError(
        qPrintable(QStringLiteral("message box: ") + boxes.join(QStringLiteral(" | "))));
    boxes.clear();
    return true;
}

void processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A shown window with the built-in sample and the given memory size loaded.
std::unique_ptr<TfrmMain> windowWithMemory(const char *memSizeHex) {
    auto form = std::make_unique<TfrmMain>();
    form->show();
    form->editMemSize->setText(QString::fromLatin1(memSizeHex));
    form->btnLoadAsm->click();
    processEvents();
    return form;
}

// The largest memory the window takes: the memory watch costs what the
// program stored, not what memory holds.
constexpr const char *largestMemory = "7FFFFFFF";
constexpr uint32_t memWatchBytes = 0x7FFFFFFF;

// Rows the memory watch was told to redraw with new text (not those that
// only lose the mark of a change).
void countRedraws(TfrmMain &form, int &count) {
    QObject::connect(form.memoryRows, &QAbstractItemModel::dataChanged, form.memoryRows,
                     [&count](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                         if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) ++count;
                     });
}

void BM_RefreshDebugUnchanged(benchmark::State &state) {
    auto form = windowWithMemory(largestMemory);
    int redraws = 0;
    countRedraws(*form, redraws);
    for (auto _ : state)
        form->RefreshDebug();
    if (failedOnBox(state)) return;
    if (redraws != 0) state.SkipWithError("rows redrawn although nothing changed");
}
BENCHMARK(BM_RefreshDebugUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Ten rows spread over the whole memory change between two refreshes, as a
// run that touches a few variables leaves them.
void BM_RefreshDebugTenRows(benchmark::State &state) {
    auto form = windowWithMemory(largestMemory);
    char *memory = form->memory.get();
    int redraws = 0;
    countRedraws(*form, redraws);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t k = 0; k < 10; ++k) {
            const uint32_t at = 0x10000 + k * (memWatchBytes / 10 - 0x2000);
            memory[at] ^= 0x5A;
            form->cpu.noteWritten(at, 1);
        }
        processEvents(); // paints what the last refresh changed
        state.ResumeTiming();
        form->RefreshDebug();
    }
    if (failedOnBox(state)) return;
    if (redraws != 10 * int(state.iterations()))
        state.SkipWithError("not exactly ten rows redrawn per refresh");
}
BENCHMARK(BM_RefreshDebugTenRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

// "Load ASM" of the sample with 256 MiB of memory: both buffers, the listing,
// the memory watch and the reset that ends a load.
void BM_LoadAsm256MiB(benchmark::State &state) {
    auto form = windowWithMemory("10000000");
    for (auto _ : state) {
        form->btnLoadAsm->click();
        state.PauseTiming();
        processEvents();
        state.ResumeTiming();
    }
    failedOnBox(state);
}
BENCHMARK(BM_LoadAsm256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// "Load ASM" of the sample with the largest memory, and the process's peak
// resident size after it, against the memory's own 2 GiB.
void BM_LoadAsmLargestMemory(benchmark::State &state) {
    auto form = windowWithMemory("2000");
    form->editMemSize->setText(QString::fromLatin1(largestMemory));
    for (auto _ : state) {
        form->btnLoadAsm->click();
        state.PauseTiming();
        processEvents();
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
    failedOnBox(state);
}
BENCHMARK(BM_LoadAsmLargestMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// "Load ASM" of a pasted listing of one million lines, and what pasting it
// into the source memo costs before that.
QString millionLineListing() {
    QString text = QStringLiteral("Disassembly of section .text:\n");
    text.reserve(36 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        text += QStringLiteral("%1:\t00000013          \tnop\n").arg(4 * (i % 1024), 4, 16);
    return text;
}

void BM_PasteMillionLines(benchmark::State &state) {
    const QString text = millionLineListing();
    auto form = std::make_unique<TfrmMain>();
    form->show();
    for (auto _ : state) {
        form->SourceContent->setPlainText(text);
        processEvents();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_PasteMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LoadAsmMillionLines(benchmark::State &state) {
    auto form = std::make_unique<TfrmMain>();
    form->show();
    form->SourceContent->setPlainText(millionLineListing());
    processEvents();
    for (auto _ : state) {
        form->btnLoadAsm->click();
        processEvents();
    }
    if (failedOnBox(state)) return;
    if (form->listingRows->rowCount() != 1000000) state.SkipWithError("not every line is a row");
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_LoadAsmMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QString workloadText() {
    QFile file(QStringLiteral(TARNWICK_WORKLOAD));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", TARNWICK_WORKLOAD);
    return QString::fromUtf8(file.readAll());
}

// What the window must reproduce: the workload's instruction count up to
// `done` and its checksum, from the core alone, and the addresses of the
// instructions it never executes.
struct Expected {
    uint64_t executed = 0;
    uint32_t checksum = 0;
    std::vector<uint32_t> neverExecuted;
};

Expected runOnCore(const QString &text, uint32_t memSize, uint32_t sp) {
    std::unique_ptr<char[]> memory(new char[memSize]());
    Listing listing;
    parseListing(splitListingText(text), memory.get(), memSize, listing);
    RiscV_RV32I cpu;
    cpu.Load(memory.get(), memSize, 0, sp, 0, listing.textEnd);
    cpu.Reset(0, sp);
    Expected e;
    std::set<uint32_t> executed;
    for (; cpu.pc != 4; ++e.executed) {
        executed.insert(cpu.pc);
        cpu.Step();
    }
    e.checksum = cpu.getRegister(10);
    for (const ListingRow &row : listing.rows)
        if (row.isInstruction() && !executed.count(uint32_t(row.tag)))
            e.neverExecuted.push_back(uint32_t(row.tag));
    return e;
}

// The workload from reset to `done` through "Run at", one block per ten
// million instructions, no pause between blocks, with `breakpoints` where
// the run never goes: on the instructions it never executes, then beyond the
// text. The window records its steps unless `recording` is off.
void windowRun(benchmark::State &state, size_t breakpoints, bool recording = true) {
    const QString text = workloadText();
    const Expected expected = runOnCore(text, 0x10000, 0xFFF0);
    auto form = std::make_unique<TfrmMain>();
    form->show();
    form->setRecording(recording);
    form->SourceContent->setPlainText(text);
    form->editMemSize->setText(QStringLiteral("10000"));
    form->editStack->setText(QStringLiteral("FFF0"));
    form->btnLoadAsm->click();
    form->editExecBlockSize->setText(QStringLiteral("10000000"));
    form->editExecBlockInterval->setText(QStringLiteral("0"));
    form->editRunAt->setText(QStringLiteral("4"));
    std::vector<uint32_t> where = expected.neverExecuted;
    for (uint32_t beyond = form->cpu.textEnd; where.size() < breakpoints; beyond += 4)
        where.push_back(beyond);
    for (size_t i = 0; i < breakpoints; ++i)
        form->breakpoints.toggle(where[i]);
    processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        form->btnReset->click();
        processEvents();
        state.ResumeTiming();
        form->btnRunAt->click();
        while (form->runState != TfrmMain::Idle)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (failedOnBox(state)) break;
        if (form->cpu.pc != 4 || form->cpu.getRegister(10) != expected.checksum) {
            state.SkipWithError("the run did not end at done with the core's checksum");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * expected.executed));
    state.counters["executed"] = double(expected.executed);
}

void BM_WindowRun(benchmark::State &state) {
    windowRun(state, 0);
}
BENCHMARK(BM_WindowRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_WindowRunBreakpoints(benchmark::State &state) {
    windowRun(state, 100);
}
BENCHMARK(BM_WindowRunBreakpoints)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// What recording costs the run loop: the same run with the history off.
void BM_WindowRunNotRecording(benchmark::State &state) {
    windowRun(state, 0, false);
}
BENCHMARK(BM_WindowRunNotRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The ball sample at the same block size: from the click on Run to the
// updateCount-th ball move. Then, as a user would, the block size goes to 0
// and Stop is clicked, so that the run ends inside its block. The argument is
// how many log lines are there before the run: the log is never trimmed, so
// an append must cost the same however long it has grown.
constexpr int updateCount = 2000;

void BM_BallVideo(benchmark::State &state) {
    auto form = std::make_unique<TfrmMain>(); // opens with the sample loaded
    form->show();
    form->editExecBlockInterval->setText(QStringLiteral("0"));
    for (int64_t i = 0; i < state.range(0); ++i)
        form->memoOutput->appendPlainText(
            QStringLiteral("00:00:00,000 - Graph. update - Ball left: 0, Ball top: 0"));
    processEvents();
    int updates = 0;
    QElapsedTimer clock;
    double elapsed = 0;
    QObject::connect(form->memoOutput, &QPlainTextEdit::blockCountChanged, form.get(), [&] {
        if (form->runState != TfrmMain::Running || ++updates != updateCount) return;
        elapsed = double(clock.nsecsElapsed()) * 1e-9;
        form->editExecBlockSize->setText(QStringLiteral("0"));
        form->btnStop->click();
    });
    for (auto _ : state) {
        form->btnReset->click();
        form->editExecBlockSize->setText(QStringLiteral("10000000"));
        processEvents();
        updates = 0;
        clock.start();
        form->btnRun->click();
        while (form->runState != TfrmMain::Idle)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (failedOnBox(state)) break;
        if (updates < updateCount) {
            state.SkipWithError("the run ended before enough ball moves");
            break;
        }
        state.SetIterationTime(elapsed);
    }
    state.SetItemsProcessed(state.iterations() * updateCount);
}
BENCHMARK(BM_BallVideo)
    ->Arg(0)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A megabyte of a program's output in lines of 64 bytes, as its calls write
// it, then shown once as a run tick shows it, painted. After the first
// iterations the console is full and each one also trims its oldest lines.
void BM_ConsoleMegabyte(benchmark::State &state) {
    auto form = windowWithMemory("2000");
    ConsoleWindow &console = *form->console;
    std::string line(63, 'x');
    line += '\n';
    constexpr int lines = (1 << 20) / 64;
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i)
            console.write(1, line);
        console.showOutput();
        processEvents();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) << 20);
    if (failedOnBox(state)) return;
}
BENCHMARK(BM_ConsoleMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// A program printing without a line end: each tick's few hundred characters
// go onto one line that the view already holds a megabyte of.
void BM_ConsoleLongLine(benchmark::State &state) {
    auto form = windowWithMemory("2000");
    ConsoleWindow &console = *form->console;
    console.write(1, std::string(1 << 20, 'x'));
    console.showOutput();
    processEvents();
    const std::string tick(375, 'y');
    for (auto _ : state) {
        console.write(1, tick);
        console.showOutput();
        processEvents();
    }
    if (failedOnBox(state)) return;
}
BENCHMARK(BM_ConsoleLongLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees the program's name only; the rest is for Google Benchmark.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Simple Tarnwick"));
    platform::setBoxRecorder([](platform::Box, const QString &text) { boxes.append(text); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
