#!/usr/bin/env bash
# Builds the fuzz preset, replays the seed corpora, then fuzzes each target
# for SECONDS (0: replay only). What libFuzzer adds goes to fuzz/corpus-work/
# (ignored by git), crashing inputs to fuzz/corpus-work/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh SECONDS" >&2
    exit 2
fi
targets=(fuzz_listing fuzz_core fuzz_elf fuzz_asm fuzz_tests fuzz_gdb)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target "${targets[@]}"

mkdir -p fuzz/corpus-work/artifacts
failed=()
for t in "${targets[@]}"; do
    bin=build/fuzz/fuzz/$t
    work=fuzz/corpus-work/$t
    mkdir -p "$work"
    opts=(-artifact_prefix="fuzz/corpus-work/artifacts/$t-" -max_len=4096 -timeout=10
          -rss_limit_mb=2048 -print_final_stats=1)
    [[ -f fuzz/$t.dict ]] && opts+=(-dict="fuzz/$t.dict")
    # The listing target repeats its text into long listings; longer inputs
    # reach further still.
    # A unit takes well under a second, but the limit is wall-clock time, and
    # a busy machine stretches it.
    [[ $t == fuzz_listing ]] && opts+=(-max_len=65536 -timeout=60)
    # Its short inputs stand for sources of up to 256 KiB, a second each
    # under the sanitizers, more on a busy machine.
    [[ $t == fuzz_asm ]] && opts+=(-timeout=30)

    echo "== $t: replaying fuzz/corpus/$t"
    if ! "$bin" "${opts[@]}" -runs=0 "fuzz/corpus/$t" >"$work.log" 2>&1; then
        tail -n 40 "$work.log"
        failed+=("$t (corpus)")
        continue
    fi
    ((seconds == 0)) && continue

    echo "== $t: fuzzing for ${seconds}s"
    if ! "$bin" "${opts[@]}" -max_total_time="$seconds" "$work" "fuzz/corpus/$t" >"$work.log" 2>&1; then
        tail -n 40 "$work.log"
        failed+=("$t")
    fi
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$work.log" | sed 's/^/   /' || true
done

if ((${#failed[@]})); then
    echo "fuzzing found failures in: ${failed[*]} (inputs in fuzz/corpus-work/artifacts/)"
    exit 1
fi
echo "fuzzing: no failures in ${#targets[@]} targets"
