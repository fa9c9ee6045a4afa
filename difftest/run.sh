#!/usr/bin/env bash
# Differential test of tarnwick-run against qemu-riscv32.
#   difftest/run.sh [SEEDS]    SEEDS like "1 2 3" or "1-500" (default 1-100)
#   difftest/run.sh --disasm [SEEDS]   the disassembler against objdump instead
#   difftest/run.sh --elf [SEEDS]      both sides run the same ELF file, with its data
# Runs the random programs of those seeds and the C programs at -O0 and -O2;
# ends with "N passed, M failed" and exits non-zero on any mismatch (77 when
# a tool is missing). The runner is build/release/cli/tarnwick-run unless
# TARNWICK_RUN names another; DIFFTEST_JOBS sets the parallelism (2).
set -euo pipefail
cd "$(dirname "$0")/.."

runner=${TARNWICK_RUN:-build/release/cli/tarnwick-run}
script=difftest/difftest.py
extra=(--jobs "${DIFFTEST_JOBS:-2}")
if [[ ${1:-} == --disasm ]]; then
    shift
    script=difftest/disasm_diff.py
    extra=()
elif [[ ${1:-} == --elf ]]; then
    shift
    extra+=(--elf)
fi
if (($# == 0)); then
    set -- 1-100
fi
if ! command -v python3 >/dev/null; then
    echo "difftest: skipped, missing python3"
    exit 77
fi
exec python3 "$script" --runner "$runner" --work build/difftest-work "${extra[@]}" "$@"
