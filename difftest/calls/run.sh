#!/usr/bin/env bash
# Differential test of the environment calls against qemu-riscv32 and
# qemu-system-riscv32 -semihosting (calls_diff.py says what runs).
#   difftest/calls/run.sh [SEEDS]    SEEDS like "1 2 3" or "1-500" (default 1-20)
# Ends with "N passed, M failed" and exits non-zero on any mismatch (77 when
# a tool is missing). The runner is build/release/cli/tarnwick-run unless
# TARNWICK_RUN names another, tarnwick-cc the one beside it;
# CALLS_DIFFTEST_JOBS sets the parallelism (2).
set -euo pipefail
cd "$(dirname "$0")/../.."

runner=${TARNWICK_RUN:-build/release/cli/tarnwick-run}
if (($# == 0)); then
    set -- 1-20
fi
if ! command -v python3 >/dev/null; then
    echo "difftest-calls: skipped, missing python3"
    exit 77
fi
exec python3 difftest/calls/calls_diff.py --runner "$runner" --work build/calls-difftest-work \
    --jobs "${CALLS_DIFFTEST_JOBS:-2}" "$@"
