#!/usr/bin/env bash
# Differential test of the built-in assembler against GNU as and ld.
#   difftest/asm/run.sh [SEEDS]    SEEDS like "1-1000" or "1 2 3" (default 1-1000)
# Runs the generated programs of those seeds, the gcc -S and clang -S output
# of difftest/c and difftest/asm/c at -O0, -O2 and -O2 with unwind tables,
# and the table of bad lines; ends with
# "N passed, M failed" and exits non-zero on any difference (77 when a tool
# is missing). The dump driver is build/release/tests/asm_dump unless
# ASM_DUMP names another; ASM_DIFFTEST_JOBS sets the parallelism (2).
set -euo pipefail
cd "$(dirname "$0")/../.."

dump=${ASM_DUMP:-build/release/tests/asm_dump}
if (($# == 0)); then
    set -- 1-1000
fi
if ! command -v python3 >/dev/null; then
    echo "asm difftest: skipped, missing python3"
    exit 77
fi
exec python3 difftest/asm/asm_diff.py --dump "$dump" --work build/asm-difftest-work \
    --jobs "${ASM_DIFFTEST_JOBS:-2}" "$@"
