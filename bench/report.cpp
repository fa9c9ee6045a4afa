// bench_report: gathers what bench/run.sh measured (hyperfine and Google
// Benchmark JSON, callgrind totals, executed counts) into one markdown table
// of wall-clock medians with their spread. A last column gives the same
// figure from CPU time, which other work on a shared machine disturbs less.
//
//   bench_report (--hyperfine FILE [--window-run FILE])... --executed BIG SMALL
//                --ir BIG SMALL [--memwork EXECUTED_BIG EXECUTED_SMALL IR_BIG IR_SMALL]
//                [--trace-run FILE] [--listing-load BYTES FILE]
//                [--trace-memory KB_WITHOUT KB_WITH] [--gbench FILE]...
//
// The hyperfine rounds may hold "tarnwick-run start-up", "qemu-riscv32
// small" and "qemu-riscv32 start-up" too: then the table gives each side's
// start-up and its rate per instruction with the start-up taken out, which
// is what a long program meets.
//
// Each --hyperfine file (and --window-run file, one per round if any) is one
// round of the interleaved comparisons.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// A measured quantity: its median and the range its samples covered, and
// the same quantity from CPU time.
struct Figure {
    double median = NAN, low = NAN, high = NAN;
    int samples = 0;
    double cpu = NAN;
};

Figure summarise(std::vector<double> values) {
    Figure f;
    if (values.empty()) return f;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    f.low = values.front();
    f.high = values.back();
    f.samples = int(n);
    return f;
}

// rate = count / time: a long time gives the low rate.
Figure rate(double count, const Figure &time) {
    return {count / time.median, count / time.high, count / time.low, time.samples,
            count / time.cpu};
}

QString scaled(double v, const char *unit) {
    if (std::isnan(v)) return QStringLiteral("–");
    static const struct {
        double factor;
        const char *prefix;
    } steps[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""}};
    for (const auto &s : steps)
        if (std::fabs(v) >= s.factor || s.factor == 1)
            return QStringLiteral("%1 %2%3").arg(v / s.factor, 0, 'f', 3).arg(s.prefix, unit);
    return {};
}

QString seconds(double v) {
    if (std::isnan(v)) return QStringLiteral("–");
    if (v >= 1) return QStringLiteral("%1 s").arg(v, 0, 'f', 3);
    if (v >= 1e-3) return QStringLiteral("%1 ms").arg(v * 1e3, 0, 'f', 3);
    if (v >= 1e-6) return QStringLiteral("%1 µs").arg(v * 1e6, 0, 'f', 3);
    return QStringLiteral("%1 ns").arg(v * 1e9, 0, 'f', 1);
}

QString plain(double v) {
    return std::isnan(v) ? QStringLiteral("–") : QStringLiteral("%1").arg(v, 0, 'f', 2);
}

enum class Kind { Time, Rate, Ratio, Count, Number };

struct Row {
    QString name;
    Figure figure;
    Kind kind;
    QString unit; // for rates: what is counted per second
};

QString format(const Row &r, double v) {
    switch (r.kind) {
    case Kind::Time: return seconds(v);
    case Kind::Rate: return scaled(v, qPrintable(r.unit + QStringLiteral("/s")));
    case Kind::Ratio: return plain(v) + QStringLiteral("×");
    case Kind::Count: return scaled(v, qPrintable(r.unit));
    case Kind::Number: return plain(v);
    }
    return {};
}

QJsonObject readJson(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_report: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// hyperfine --export-json: the run times of every command, by command name;
// hyperfine keeps only the mean of the CPU time (user + system).
struct Samples {
    std::vector<double> times;
    double cpu = NAN;
};

QMap<QString, Samples> hyperfineTimes(const QString &path) {
    QMap<QString, Samples> out;
    for (const QJsonValue &v : readJson(path).value(QStringLiteral("results")).toArray()) {
        const QJsonObject r = v.toObject();
        Samples s;
        for (const QJsonValue &t : r.value(QStringLiteral("times")).toArray())
            s.times.push_back(t.toDouble());
        s.cpu = r.value(QStringLiteral("user")).toDouble() +
                r.value(QStringLiteral("system")).toDouble();
        out.insert(r.value(QStringLiteral("command")).toString(), s);
    }
    return out;
}

// Figures of one quantity measured in every round: all the samples together,
// and for CPU time the median of the rounds' values.
Figure pooled(const std::vector<Samples> &rounds) {
    std::vector<double> all, cpu;
    for (const Samples &r : rounds) {
        all.insert(all.end(), r.times.begin(), r.times.end());
        cpu.push_back(r.cpu);
    }
    Figure f = summarise(all);
    f.cpu = summarise(cpu).median;
    return f;
}

// A ratio taken within each round, where both sides met the same machine
// speed: the median of the rounds' ratios and their range.
Figure perRound(const std::vector<double> &ratios, const std::vector<double> &cpuRatios) {
    Figure f = summarise(ratios);
    f.cpu = summarise(cpuRatios).median;
    return f;
}

// Google Benchmark JSON with repetitions: the seconds per iteration and the
// items per second of each repetition, by benchmark name.
struct Benchmark {
    Figure time, items;
};

QList<QPair<QString, Benchmark>> googleBenchmarks(const QString &path) {
    static const QMap<QString, double> unitSeconds = {{QStringLiteral("ns"), 1e-9},
                                                      {QStringLiteral("us"), 1e-6},
                                                      {QStringLiteral("ms"), 1e-3},
                                                      {QStringLiteral("s"), 1}};
    QStringList order;
    QMap<QString, std::vector<double>> times, items, cpuTimes, cpuItems;
    for (const QJsonValue &v : readJson(path).value(QStringLiteral("benchmarks")).toArray()) {
        const QJsonObject b = v.toObject();
        if (b.value(QStringLiteral("run_type")).toString() != QLatin1String("iteration")) continue;
        const QString name = b.value(QStringLiteral("run_name")).toString();
        if (!order.contains(name)) order.append(name);
        const double unit = unitSeconds.value(b.value(QStringLiteral("time_unit")).toString());
        // Both times are per iteration; the rate counts over the real (or
        // manual) time.
        const double real = b.value(QStringLiteral("real_time")).toDouble() * unit;
        const double cpu = b.value(QStringLiteral("cpu_time")).toDouble() * unit;
        times[name].push_back(real);
        cpuTimes[name].push_back(cpu);
        if (b.contains(QStringLiteral("items_per_second"))) {
            const double perSecond = b.value(QStringLiteral("items_per_second")).toDouble();
            items[name].push_back(perSecond);
            cpuItems[name].push_back(perSecond * real / cpu);
        }
    }
    QList<QPair<QString, Benchmark>> out;
    for (const QString &name : order) {
        Benchmark b{summarise(times[name]), summarise(items[name])};
        b.time.cpu = summarise(cpuTimes[name]).median;
        b.items.cpu = summarise(cpuItems[name]).median;
        out.append({name, b});
    }
    return out;
}

// What each Google benchmark measures, and what its items are.
struct Meaning {
    const char *label;
    const char *perItem; // empty: show the time only
};

const QMap<QString, Meaning> &meanings() {
    static const QMap<QString, Meaning> m = {
        {QStringLiteral("BM_ParseListing"), {"Loader: parseListing, 1M-line listing", "lines"}},
        {QStringLiteral("BM_ParseListingText"),
         {"Loader: parseListingText (the runner's load from bytes), 1M-line listing", "lines"}},
        {QStringLiteral("BM_SplitListingText"),
         {"Loader: splitListingText, 1M-line listing", "lines"}},
        {QStringLiteral("BM_AssembleMillionLines"),
         {"Assembler: assemble, 1M-line source", "lines"}},
        {QStringLiteral("BM_AssembleMillionLabels"),
         {"Assembler: assemble, 1M lines each with a label", "lines"}},
        {QStringLiteral("BM_AssembleManySections"),
         {"Assembler: assemble, 100,000 sections", "sections"}},
        {QStringLiteral("BM_RefreshDebugUnchanged"),
         {"Window: RefreshDebug, Memory size 7FFFFFFF, nothing changed", ""}},
        {QStringLiteral("BM_RefreshDebugTenRows"),
         {"Window: RefreshDebug, Memory size 7FFFFFFF, 10 rows changed", ""}},
        {QStringLiteral("BM_LoadAsm256MiB"), {"Window: Load ASM, Memory size 10000000", ""}},
        {QStringLiteral("BM_LoadAsmLargestMemory"), {"Window: Load ASM, Memory size 7FFFFFFF", ""}},
        {QStringLiteral("BM_PasteMillionLines"),
         {"Window: a 1M-line listing set into the source memo (Qt's text layout)", ""}},
        {QStringLiteral("BM_LoadAsmMillionLines"), {"Window: Load ASM, 1M-line listing", ""}},
        {QStringLiteral("BM_WindowRun"),
         {"Window: Run at, workload.lst, block 10000000, interval 0, recording", "insn"}},
        {QStringLiteral("BM_ConsoleMegabyte"),
         {"Window: 1 MiB of program output shown in the console (64-byte lines)", ""}},
        {QStringLiteral("BM_ConsoleLongLine"),
         {"Window: a tick's 375 characters added to a 1 MiB line in the console", ""}},
        {QStringLiteral("BM_BlockLoop<false>"),
         {"History: the window's block loop on workload.lst, machine alone, not recording",
          "insn"}},
        {QStringLiteral("BM_BlockLoop<true>"),
         {"History: the window's block loop on workload.lst, machine alone, recording", "insn"}},
        {QStringLiteral("BM_StepBackAtDepth10M"),
         {"History: one step back, 10 million instructions recorded", ""}},
        {QStringLiteral("BM_BallVideo"),
         {"Window: Run, ball sample, block 10000000, interval 0", "updates"}},
    };
    return m;
}

[[noreturn]] void usage() {
    std::fputs("usage: bench_report (--hyperfine FILE [--window-run FILE])... "
               "--executed BIG SMALL --ir BIG SMALL [--gbench FILE]...\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QStringList hyperfine, windowRun, gbench;
    std::optional<double> executedBig, executedSmall, irBig, irSmall;
    std::optional<double> memExecutedBig, memExecutedSmall, memIrBig, memIrSmall;
    QString traceRun;    // hyperfine: the runner tracing 10 million instructions
    QString listingLoad; // /usr/bin/time lines: elapsed, user, system, peak KB
    double listingBytes = 0;
    std::optional<double> traceKbWithout, traceKbWith;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto next = [&] {
            if (++i >= args.size()) usage();
            return args[i];
        };
        if (a == QLatin1String("--hyperfine"))
            hyperfine.append(next());
        else if (a == QLatin1String("--window-run"))
            windowRun.append(next());
        else if (a == QLatin1String("--gbench"))
            gbench.append(next());
        else if (a == QLatin1String("--executed")) {
            executedBig = next().toDouble();
            executedSmall = next().toDouble();
        } else if (a == QLatin1String("--ir")) {
            irBig = next().toDouble();
            irSmall = next().toDouble();
        } else if (a == QLatin1String("--trace-run")) {
            traceRun = next();
        } else if (a == QLatin1String("--listing-load")) {
            listingBytes = next().toDouble();
            listingLoad = next();
        } else if (a == QLatin1String("--trace-memory")) {
            traceKbWithout = next().toDouble();
            traceKbWith = next().toDouble();
        } else if (a == QLatin1String("--memwork")) {
            memExecutedBig = next().toDouble();
            memExecutedSmall = next().toDouble();
            memIrBig = next().toDouble();
            memIrSmall = next().toDouble();
        } else
            usage();
    }
    if (hyperfine.isEmpty() || !executedBig || !irBig) usage();
    if (!windowRun.isEmpty() && windowRun.size() != hyperfine.size()) usage();

    // Each command's samples, round by round.
    const char *const commands[] = {"tarnwick-run", "tarnwick-run small", "qemu-riscv32", "native"};
    QMap<QString, std::vector<Samples>> rounds;
    for (const QString &path : hyperfine) {
        const QMap<QString, Samples> t = hyperfineTimes(path);
        for (const char *command : commands) {
            const auto it = t.find(QLatin1String(command));
            if (it == t.end()) {
                std::fprintf(stderr, "bench_report: no hyperfine result named %s in %s\n", command,
                             qPrintable(path));
                return 2;
            }
            rounds[QLatin1String(command)].push_back(*it);
        }
        for (const char *command :
             {"tarnwick-run start-up", "qemu-riscv32 small", "qemu-riscv32 start-up"}) {
            const auto it = t.find(QLatin1String(command));
            if (it != t.end()) rounds[QLatin1String(command)].push_back(*it);
        }
    }
    const auto time = [&](const char *command) { return pooled(rounds[QLatin1String(command)]); };
    const auto ratio = [&](const char *a, const char *b) {
        std::vector<double> wall, cpu;
        for (size_t r = 0; r < size_t(hyperfine.size()); ++r) {
            const Samples &x = rounds[QLatin1String(a)][r], &y = rounds[QLatin1String(b)][r];
            wall.push_back(summarise(x.times).median / summarise(y.times).median);
            cpu.push_back(x.cpu / y.cpu);
        }
        return perRound(wall, cpu);
    };

    QList<Row> rows;
    const Figure tarnwick = time("tarnwick-run"), small = time("tarnwick-run small"),
                 qemu = time("qemu-riscv32"), native = time("native");
    rows.append({QStringLiteral("Time: tarnwick-run, workload.lst"), tarnwick, Kind::Time, {}});
    rows.append({QStringLiteral("Time: qemu-riscv32, same program"), qemu, Kind::Time, {}});
    rows.append({QStringLiteral("Time: native x86-64, same program"), native, Kind::Time, {}});
    rows.append({QStringLiteral("Time: tarnwick-run, workload-small.lst"), small, Kind::Time, {}});
    rows.append({QStringLiteral("Executed: workload.lst"),
                 {*executedBig, NAN, NAN, 1},
                 Kind::Count,
                 QStringLiteral("insn")});
    const Figure ips = rate(*executedBig, tarnwick);
    rows.append({QStringLiteral("tarnwick-run instructions per second"), ips, Kind::Rate,
                 QStringLiteral("insn")});
    // Start-up and parsing cancel out between the two sizes.
    rows.append({QStringLiteral("tarnwick-run instructions per second, big − small"),
                 {(*executedBig - *executedSmall) / (tarnwick.median - small.median), NAN, NAN,
                  tarnwick.samples, (*executedBig - *executedSmall) / (tarnwick.cpu - small.cpu)},
                 Kind::Rate,
                 QStringLiteral("insn")});
    rows.append({QStringLiteral("Ratio tarnwick-run / qemu-riscv32 (time of the whole 20 M-"
                                "instruction run, start-up included, within a round)"),
                 ratio("tarnwick-run", "qemu-riscv32"),
                 Kind::Ratio,
                 {}});
    // Per instruction, without start-up: what a long program meets. qemu
    // translates each block once, so its start-up weighs on a short run
    // and its rate on a long one.
    const auto optional = [&](const char *command) {
        return rounds.contains(QLatin1String(command)) ? std::optional<Figure>(time(command))
                                                       : std::nullopt;
    };
    const std::optional<Figure> runnerStart = optional("tarnwick-run start-up"),
                                qemuSmall = optional("qemu-riscv32 small"),
                                qemuStart = optional("qemu-riscv32 start-up");
    if (runnerStart)
        rows.append({QStringLiteral("Time: tarnwick-run start-up (--steps 0, small listing)"),
                     *runnerStart,
                     Kind::Time,
                     {}});
    if (qemuStart)
        rows.append({QStringLiteral("Time: qemu-riscv32 start-up (a program that exits at once)"),
                     *qemuStart,
                     Kind::Time,
                     {}});
    if (qemuSmall) {
        const double executed = *executedBig - *executedSmall;
        rows.append({QStringLiteral("qemu-riscv32 instructions per second, big − small (the "
                                    "runner's counts)"),
                     {executed / (qemu.median - qemuSmall->median), NAN, NAN, qemu.samples,
                      executed / (qemu.cpu - qemuSmall->cpu)},
                     Kind::Rate,
                     QStringLiteral("insn")});
        rows.append({QStringLiteral("Ratio tarnwick-run / qemu-riscv32 per instruction (time of "
                                    "big − small: start-up out)"),
                     {(tarnwick.median - small.median) / (qemu.median - qemuSmall->median), NAN,
                      NAN, qemu.samples, (tarnwick.cpu - small.cpu) / (qemu.cpu - qemuSmall->cpu)},
                     Kind::Ratio,
                     {}});
    }
    rows.append({QStringLiteral("Ratio tarnwick-run / native (time, within a round)"),
                 ratio("tarnwick-run", "native"),
                 Kind::Ratio,
                 {}});
    rows.append(
        {QStringLiteral("Host instructions per simulated instruction (callgrind, "
                        "(Ir big − Ir small) / (executed big − executed small); target ≤ 60)"),
         {(*irBig - *irSmall) / (*executedBig - *executedSmall), NAN, NAN, 1},
         Kind::Number,
         {}});
    if (!traceRun.isEmpty()) {
        const QMap<QString, Samples> traced = hyperfineTimes(traceRun);
        for (auto it = traced.cbegin(); it != traced.cend(); ++it)
            rows.append({QStringLiteral("Time: %1 (target < 10 s)").arg(it.key()),
                         pooled({it.value()}),
                         Kind::Time,
                         {}});
    }
    if (!listingLoad.isEmpty()) {
        QFile file(listingLoad);
        std::vector<double> elapsed, cpu, peak;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QList<QByteArray> f = line.simplified().split(' ');
                if (f.size() != 4) continue;
                elapsed.push_back(f[0].toDouble());
                cpu.push_back(f[1].toDouble() + f[2].toDouble());
                peak.push_back(f[3].toDouble() * 1024);
            }
        Figure t = summarise(elapsed);
        t.cpu = summarise(cpu).median;
        rows.append({QStringLiteral("Time: tarnwick-run loading a listing of 10 M lines (%1 MB)")
                         .arg(listingBytes / 1e6, 0, 'f', 0),
                     t,
                     Kind::Time,
                     {}});
        const Figure p = summarise(peak);
        rows.append(
            {QStringLiteral("Peak memory of that load / the listing's size (target ≤ 2)"),
             {p.median / listingBytes, p.low / listingBytes, p.high / listingBytes, p.samples},
             Kind::Ratio,
             {}});
    }
    if (traceKbWith)
        rows.append({QStringLiteral("Peak memory, 16 MB of text run once: with --trace / "
                                    "without (%1 MB without)")
                         .arg(*traceKbWithout / 1024, 0, 'f', 1),
                     {*traceKbWith / *traceKbWithout, NAN, NAN, 1},
                     Kind::Ratio,
                     {}});
    if (memIrBig)
        rows.append(
            {QStringLiteral("The same for the load, store and branch workload "
                            "(memwork; target ≤ 60)"),
             {(*memIrBig - *memIrSmall) / (*memExecutedBig - *memExecutedSmall), NAN, NAN, 1},
             Kind::Number,
             {}});

    // The window's run loop, one benchmark run per round, against the runner
    // in the same round.
    if (!windowRun.isEmpty()) {
        std::vector<double> perSecond, cpuPerSecond, wall, cpu;
        std::vector<double> bpPerSecond, bpCpuPerSecond, bpWall, bpCpu;
        std::vector<double> offPerSecond, offCpuPerSecond, offWall, offCpu;
        for (qsizetype r = 0; r < windowRun.size(); ++r) {
            std::optional<Benchmark> plain, withBreakpoints, notRecording;
            for (const auto &[name, b] : googleBenchmarks(windowRun[r])) {
                // A run's name carries its settings: "BM_WindowRun/min_time:1.000/real_time".
                const QString base = name.section(QLatin1Char('/'), 0, 0);
                if (base == QLatin1String("BM_WindowRun")) plain = b;
                if (base == QLatin1String("BM_WindowRunBreakpoints")) withBreakpoints = b;
                if (base == QLatin1String("BM_WindowRunNotRecording")) notRecording = b;
            }
            if (plain && notRecording) {
                offPerSecond.push_back(notRecording->items.median);
                offCpuPerSecond.push_back(notRecording->items.cpu);
                offWall.push_back(plain->items.median / notRecording->items.median);
                offCpu.push_back(plain->items.cpu / notRecording->items.cpu);
            }
            if (plain) {
                const Samples &runner = rounds[QStringLiteral("tarnwick-run")][size_t(r)];
                const double runnerIps = *executedBig / summarise(runner.times).median;
                perSecond.push_back(plain->items.median);
                cpuPerSecond.push_back(plain->items.cpu);
                wall.push_back(plain->items.median / runnerIps);
                cpu.push_back(plain->items.cpu / (*executedBig / runner.cpu));
            }
            if (plain && withBreakpoints) {
                bpPerSecond.push_back(withBreakpoints->items.median);
                bpCpuPerSecond.push_back(withBreakpoints->items.cpu);
                bpWall.push_back(withBreakpoints->items.median / plain->items.median);
                bpCpu.push_back(withBreakpoints->items.cpu / plain->items.cpu);
            }
        }
        if (!perSecond.empty()) {
            rows.append({QString::fromUtf8(meanings().value(QStringLiteral("BM_WindowRun")).label),
                         perRound(perSecond, cpuPerSecond), Kind::Rate, QStringLiteral("insn")});
            rows.append({QStringLiteral("Ratio window / tarnwick-run (instructions per second, "
                                        "within a round; target ≥ 0.5)"),
                         perRound(wall, cpu),
                         Kind::Ratio,
                         {}});
        }
        // A variant of the run: its rate, and its ratio to the plain run.
        const auto variant =
            [&rows](const char *label, const char *ratioLabel, const std::vector<double> &rate,
                    const std::vector<double> &rateCpu, const std::vector<double> &ratios,
                    const std::vector<double> &ratioCpu) {
                if (rate.empty()) return;
                rows.append({QString::fromUtf8(label), perRound(rate, rateCpu), Kind::Rate,
                             QStringLiteral("insn")});
                rows.append(
                    {QString::fromUtf8(ratioLabel), perRound(ratios, ratioCpu), Kind::Ratio, {}});
            };
        variant("Window: the same, not recording",
                "Ratio window recording / not recording (instructions per second, within a "
                "round; target ≥ 0.9)",
                offPerSecond, offCpuPerSecond, offWall, offCpu);
        variant("Window: the same with 100 breakpoints, none reached",
                "Ratio window with 100 breakpoints / without (instructions per second, within a "
                "round; target ≥ 0.9)",
                bpPerSecond, bpCpuPerSecond, bpWall, bpCpu);
    }

    for (const QString &path : gbench) {
        for (const auto &[name, b] : googleBenchmarks(path)) {
            const QString base = name.section(QLatin1Char('/'), 0, 0);
            const Meaning m = meanings().value(base, Meaning{nullptr, ""});
            QString label = m.label ? QString::fromUtf8(m.label) : name;
            if (base == QLatin1String("BM_BallVideo"))
                label += QStringLiteral(", log of %1 lines before")
                             .arg(name.section(QLatin1Char('/'), 1, 1));
            if (*m.perItem == 0 || b.items.samples == 0) {
                rows.append({label, b.time, Kind::Time, {}});
                continue;
            }
            const QString unit = QString::fromLatin1(m.perItem);
            rows.append({label, b.items, Kind::Rate, unit});
        }
    }

    std::printf("| figure | median | spread (min – max) | n | from CPU time |\n"
                "|---|---|---|---|---|\n");
    for (const Row &r : rows) {
        const QString spread =
            std::isnan(r.figure.low)
                ? QStringLiteral("–")
                : format(r, r.figure.low) + QStringLiteral(" – ") + format(r, r.figure.high);
        std::printf("| %s | %s | %s | %d | %s |\n", qPrintable(r.name),
                    qPrintable(format(r, r.figure.median)), qPrintable(spread), r.figure.samples,
                    qPrintable(format(r, r.figure.cpu)));
    }
    std::printf("\nmedian and spread: wall-clock time. from CPU time: user + system, the mean "
                "for hyperfine's commands, the median for Google Benchmark's.\n");
    return 0;
}
