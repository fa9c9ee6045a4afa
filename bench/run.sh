#!/usr/bin/env bash
# Builds the bench preset, runs every benchmark and prints one table of the
# figures (medians and spread). Called by `make bench`, which installs the
# tools first; takes two to four minutes. The figures are wall-clock time on
# this machine, so run it while nothing else is busy; a last column gives
# each one from CPU time as well, which other work disturbs less.
#
#   bench/run.sh            everything
#   BENCH_REPETITIONS=N     repetitions of each Google benchmark (default 5)
#   BENCH_RUNS=N            hyperfine runs of each command (default 15)
#   BENCH_ROUNDS=N          rounds they are spread over (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
out=$build/results
reps=${BENCH_REPETITIONS:-5}
runs=${BENCH_RUNS:-15}
rm -rf "$out"
mkdir -p "$out"

step() { echo "== $*" >&2; }

step "building the bench preset"
# The tests are not needed here, and a half-written one must not stop us.
cmake --preset bench -DTARNWICK_TESTS=OFF >"$out/configure.log"
cmake --build --preset bench -j 2 \
    --target tarnwick-run bench_loader bench_elfdis bench_asm bench_report bench_window bench_editor \
    bench_history >"$out/build.log"
window=$build/bench/bench_window

runner=$build/cli/tarnwick-run
big=bench/workload/workload.lst
small=bench/workload/workload-small.lst
# Stack at the top of 64 KiB, far above the text and the video port; the
# program ends at `done`, address 4.
runArgs=(--mem-size 10000 --sp FFF0 --run-to 4 --quiet)

step "building the workload's peers"
bench/workload/build.sh --peers "$out/peers"
bench/workload/build.sh --out "$out/listings"
for lst in workload.lst workload-small.lst memwork.lst memwork-small.lst; do
    if ! cmp -s "$out/listings/$lst" "bench/workload/$lst"; then
        echo "warning: bench/workload/$lst differs from what build.sh makes with these tools" >&2
    fi
done

step "checking that the three builds agree"
summary() { "$runner" "${runArgs[@]}" --regs "$1"; }
bigRun=$(summary "$big")
smallRun=$(summary "$small")
for r in "$bigRun" "$smallRun"; do
    grep -qx 'stop: run-to 00000004' <<<"$r" || { echo "the workload did not reach done:" >&2; echo "$r" >&2; exit 1; }
done
executedBig=$(awk '$1 == "executed:" { print $2 }' <<<"$bigRun")
executedSmall=$(awk '$1 == "executed:" { print $2 }' <<<"$smallRun")
checksum=$(awk '$1 == "a0" { print $2 }' <<<"$bigRun")
native=$("$out/peers/workload-native")
set +e
qemu-riscv32 "$out/peers/workload-qemu.elf"
qemuStatus=$?
set -e
if [ "$native" != "$checksum" ] || [ "$qemuStatus" -ne $((0x$checksum & 0xFF)) ]; then
    echo "checksums differ: tarnwick-run $checksum, native $native, qemu exit status $qemuStatus" >&2
    exit 1
fi

load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load" 'BEGIN { exit !(l > 1.0) }'; then
    echo "warning: load average $load; other work on this machine slows every figure" >&2
fi

# This machine's speed drifts over seconds, so the commands that are compared
# run in interleaved rounds: each ratio is taken within a round, and the table
# gives the median of the rounds' ratios with their spread.
rounds=${BENCH_ROUNDS:-5}
perRound=$(( (runs + rounds - 1) / rounds ))
hyperfineFiles=()
windowRunFiles=()
for ((r = 1; r <= rounds; ++r)); do
    step "round $r of $rounds: tarnwick-run, qemu-riscv32 and native (hyperfine)"
    # qemu's exit status is the checksum's low byte, hence --ignore-failure.
    hyperfine -N --ignore-failure --warmup 2 --runs "$perRound" --export-json "$out/peers.$r.json" \
        -n tarnwick-run "$runner ${runArgs[*]} $big" \
        -n "tarnwick-run small" "$runner ${runArgs[*]} $small" \
        -n qemu-riscv32 "qemu-riscv32 $out/peers/workload-qemu.elf" \
        -n native "$out/peers/workload-native" \
        -n "tarnwick-run start-up" "$runner ${runArgs[*]} --steps 0 $small" \
        -n "qemu-riscv32 small" "qemu-riscv32 $out/peers/workload-qemu-small.elf" \
        -n "qemu-riscv32 start-up" "qemu-riscv32 $out/peers/exit-qemu.elf" >>"$out/hyperfine.log" 2>&1
    hyperfineFiles+=(--hyperfine "$out/peers.$r.json")
    step "round $r of $rounds: the window's run loop (Google Benchmark, offscreen)"
    QT_QPA_PLATFORM=offscreen "$window" --benchmark_filter='^BM_WindowRun' \
        --benchmark_out="$out/window-run.$r.json" --benchmark_out_format=json \
        >>"$out/window-run.log" 2>&1
    windowRunFiles+=(--window-run "$out/window-run.$r.json")
done

step "the runner writing a trace of 10 million instructions (hyperfine)"
hyperfine -N --warmup 1 --runs 3 --export-json "$out/trace.json" \
    -n "tarnwick-run --trace of 10,000,000 instructions of the sample" \
    "$runner --steps 10000000 --quiet --trace $out/trace.txt" >>"$out/hyperfine.log" 2>&1
rm -f "$out/trace.txt"

step "a program writing 10 MiB through the write call, to a pipe (hyperfine)"
hyperfine -N --warmup 1 --runs 5 --export-json "$out/output.json" \
    -n "10 MiB through write" \
    "bash -c '$runner --report /dev/null bench/workload/output.s | cat >/dev/null'" \
    >>"$out/hyperfine.log" 2>&1

step "grading a generated class of 500 submissions (hyperfine)"
bench/class/run.sh "$runner" "$out/grading" >"$out/grading.txt"

step "the runner loading a listing of 10 million lines (time and peak memory)"
awk 'BEGIN { print "Disassembly of section .text:\n\n00000000 <_start>:"
             for (i = 0; i < 10000000; i++) printf "%8x:\t00000013          \tnop\n", 4 * i }' \
    >"$out/big.lst"
listingBytes=$(stat -c %s "$out/big.lst")
for r in 1 2 3; do
    /usr/bin/time -a -o "$out/listing-load.txt" -f '%e %U %S %M' \
        "$runner" --mem-size 2800000 --steps 0 --quiet "$out/big.lst" >/dev/null
done
rm -f "$out/big.lst"

step "the trace's memory on 16 MB of text run once"
printf '\t.text\n\t.globl _start\n_start:\n\t.rept 4194304\n\taddi a0,a0,1\n\t.endr\n\tebreak\n' \
    >"$out/text16.s"
riscv64-unknown-elf-as -march=rv32im -mabi=ilp32 -o "$out/text16.o" "$out/text16.s"
riscv64-unknown-elf-ld -m elf32lriscv -Ttext=0 -o "$out/text16.elf" "$out/text16.o"
peakKb() { # ARGS...
    /usr/bin/time -o "$out/peak.txt" -f '%M' "$runner" --mem-size 1000010 --steps 4194304 \
        --quiet "$@" "$out/text16.elf" >/dev/null
    cat "$out/peak.txt"
}
traceMemory=(--trace-memory "$(peakKb)" "$(peakKb --trace /dev/null)")
rm -f "$out/text16.s" "$out/text16.o" "$out/text16.elf"

step "counting host instructions (callgrind, two sizes)"
ir() { # NAME LISTING
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$1.out" \
        "$runner" "${runArgs[@]}" "$2" >/dev/null 2>"$out/callgrind.$1.log"
    awk '$1 == "totals:" { print $2 }' "$out/callgrind.$1.out"
}
irBig=$(ir big "$big")
irSmall=$(ir small "$small")
# The second workload: loads, stores and branches rather than arithmetic.
executedOf() { "$runner" "${runArgs[@]}" "$1" | awk '$1 == "executed:" { print $2 }'; }
memBig=bench/workload/memwork.lst
memSmall=bench/workload/memwork-small.lst
memwork=(--memwork "$(executedOf $memBig)" "$(executedOf $memSmall)" "$(ir memBig $memBig)" \
    "$(ir memSmall $memSmall)")

gbench=()
step "loader (Google Benchmark)"
"$build/bench/bench_loader" --benchmark_repetitions="$reps" \
    --benchmark_out="$out/loader.json" --benchmark_out_format=json >"$out/loader.log" 2>&1
gbench+=(--gbench "$out/loader.json")

step "ELF reader and disassembler (Google Benchmark)"
"$build/bench/bench_elfdis" --benchmark_repetitions="$reps" \
    --benchmark_out="$out/elfdis.json" --benchmark_out_format=json >"$out/elfdis.log" 2>&1
gbench+=(--gbench "$out/elfdis.json")

step "assembler (Google Benchmark)"
"$build/bench/bench_asm" --benchmark_repetitions="$reps" \
    --benchmark_out="$out/asm.json" --benchmark_out_format=json >"$out/asm.log" 2>&1
gbench+=(--gbench "$out/asm.json")

step "history: the block loop with and without recording, a step back at depth 10M (Google Benchmark)"
"$build/bench/bench_history" --benchmark_repetitions="$reps" \
    --benchmark_out="$out/history.json" --benchmark_out_format=json >"$out/history.log" 2>&1
gbench+=(--gbench "$out/history.json")

step "window (Google Benchmark, offscreen)"
QT_QPA_PLATFORM=offscreen "$window" --benchmark_filter=-BM_WindowRun --benchmark_repetitions="$reps" \
    --benchmark_out="$out/window.json" --benchmark_out_format=json >"$out/window.log" 2>&1
gbench+=(--gbench "$out/window.json")

step "source memo (Google Benchmark, offscreen)"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_editor" --benchmark_repetitions="$reps" \
    --benchmark_out="$out/editor.json" --benchmark_out_format=json >"$out/editor.log" 2>&1
gbench+=(--gbench "$out/editor.json")

echo
echo "Simple Tarnwick benchmarks, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) CPUs," \
    "load average $load at the start; checksum $checksum"
echo
"$build/bench/bench_report" "${hyperfineFiles[@]}" "${windowRunFiles[@]}" \
    --executed "$executedBig" "$executedSmall" --ir "$irBig" "$irSmall" "${memwork[@]}" \
    --trace-run "$out/trace.json" --listing-load "$listingBytes" "$out/listing-load.txt" \
    "${traceMemory[@]}" "${gbench[@]}" |
    tee "$out/table.md"
python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("\nProgram output: 10 MiB through write (64-byte lines) to a pipe in %.3f s (median of %d; goal: under 1 s)"
      % (r["median"], len(r["times"])))' "$out/output.json" | tee -a "$out/table.md"
tee -a "$out/table.md" <"$out/grading.txt"
python3 -c '
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
def median(name, key):
    v = sorted(b[key] for b in runs if b["run_name"] == name)
    return v[len(v) // 2]
plain, recorded = median("BM_BlockLoop<false>/real_time", "cpu_time"), median("BM_BlockLoop<true>/real_time", "cpu_time")
print("\nHistory: the block loop costs %+.1f%% with recording (CPU time; goal: at most +10%%); "
      "%.2f MiB of history at depth 10 million"
      % (100 * (recorded / plain - 1), median("BM_StepBackAtDepth10M/real_time", "history_MiB")))' \
    "$out/history.json" | tee -a "$out/table.md"
echo
echo "Raw results: $out"
