// The history's costs: the window's block loop over the workload with and
// without recording, and one step back with ten million instructions
// recorded, with the history's memory there.
#include "Machine.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <memory>

namespace {

constexpr uint32_t done = 4; // where the workload ends

std::unique_ptr<Machine> loadedWorkload() {
    QFile file(QStringLiteral(TARNWICK_WORKLOAD));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", TARNWICK_WORKLOAD);
    const QByteArray text = file.readAll();
    auto m = std::make_unique<Machine>();
    m->loadListingText(QByteArrayView(text),
                       Machine::LoadSettings{0x10000, 0, 0xFFF0, "Memory size", false, false});
    return m;
}

// The window's block loop (its run-to test, its own pc check, the step and
// the video update), as ui/ has it, with the machine's plain step or the
// recorded one.
template <bool recorded> [[gnu::noinline]] uint64_t runToDone(Machine &m) {
    uint64_t executed = 0;
    for (;;) {
        if (m.cpu.pc == done) break;
        if (m.cpu.pc >= m.cpu.textEnd) throw Exception("Segmentation fault");
        const Machine::Event e = recorded ? m.stepRecorded() : m.stepAndPoll();
        if (e == Machine::Event::VideoUpdate) videoport::take(m.videoPort());
        ++executed;
    }
    return executed;
}

template <bool recorded> void BM_BlockLoop(benchmark::State &state) {
    auto m = loadedWorkload();
    m->setRecording(recorded);
    uint64_t executed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m->restart(0, 0xFFF0);
        state.ResumeTiming();
        executed = runToDone<recorded>(*m);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * executed));
    if (recorded) state.counters["history_MiB"] = double(m->historyBytes()) / (1 << 20);
}
BENCHMARK_TEMPLATE(BM_BlockLoop, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_BlockLoop, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step back with ten million instructions of the workload recorded
// (each iteration goes one further back).
void BM_StepBackAtDepth10M(benchmark::State &state) {
    auto m = loadedWorkload();
    m->setRecording(true);
    constexpr uint64_t depth = 10'000'000;
    for (uint64_t i = 0; i < depth; ++i)
        if (m->stepRecorded() == Machine::Event::VideoUpdate) videoport::take(m->videoPort());
    if (m->historyDepth() != depth) {
        state.SkipWithError("the history does not hold ten million instructions");
        return;
    }
    state.counters["history_MiB"] = double(m->historyBytes()) / (1 << 20);
    for (auto _ : state)
        if (!m->stepBack()) {
            state.SkipWithError("cannot step back");
            break;
        }
    state.counters["depth"] = double(m->historyDepth());
}
BENCHMARK(BM_StepBackAtDepth10M)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
