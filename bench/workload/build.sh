#!/usr/bin/env bash
# Builds the benchmark workloads: workload.c (arithmetic) and memwork.c
# (loads, stores and branches).
#
#   bench/workload/build.sh              rewrites workload.lst, workload-small.lst,
#                                        memwork.lst and memwork-small.lst
#   bench/workload/build.sh --out DIR    writes the listings into DIR instead
#   bench/workload/build.sh --peers DIR  builds the peers of workload.lst into DIR:
#                                        workload-qemu.elf and workload-qemu-small.elf
#                                        (qemu-riscv32), exit-qemu.elf (its start-up)
#                                        and workload-native (x86-64)
#
# The listings are loaded at text 0 by the simulator; run them with
#   tarnwick-run --mem-size 10000 --sp FFF0 --run-to 4 --quiet workload.lst
# main's checksum is left in a0. The two sizes differ only in the pass count.
# Fails when the program would need anything outside .text.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# Passes of the big and the small workload.
big=${WORKLOAD_PASSES:-200}
small=${WORKLOAD_SMALL_PASSES:-40}

cc=riscv64-unknown-elf-gcc
objdump=riscv64-unknown-elf-objdump
# The same optimisation for all three builds. No jump tables and no library
# calls recognised in loops: both would need .rodata or libc.
common=(-O2 -fno-jump-tables -fno-tree-loop-distribute-patterns -fno-ident -fno-asynchronous-unwind-tables)
rv=(-march=rv32im -mabi=ilp32 -nostdlib -ffreestanding -static)

for tool in "$cc" "$objdump"; do
    command -v "$tool" >/dev/null || { echo "build.sh: $tool not found" >&2; exit 2; }
done

mode=${1:-}
case "$mode" in
--peers | --out) [ $# -eq 2 ] || { echo "usage: build.sh [--out DIR | --peers DIR]" >&2; exit 2; }
    mkdir -p "$2"
    out=$(cd "$2" && pwd) ;;
"") out=$here ;;
*) echo "usage: build.sh [--out DIR | --peers DIR]" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/workload.c" "$here/memwork.c" "$here/start.S" "$here/start_linux.S" "$here/workload.ld" \
    "$here/native_main.c" "$work/"
cd "$work"

# Every allocated section but the text must be empty.
check_text_only() {
    local bad
    bad=$("$objdump" -h "$1" | awk '
        $1 ~ /^[0-9]+$/ && $2 !~ /^\.text/ { getline flags
            if (flags ~ /ALLOC/ && $3 !~ /^0+$/) print $2, "0x" $3 }')
    if [ -n "$bad" ]; then
        echo "build.sh: $1 has data outside .text:" >&2
        echo "$bad" >&2
        exit 1
    fi
}

listing() { # PASSES OUT [SOURCE]
    "$cc" "${rv[@]}" "${common[@]}" -DITERATIONS="$1" -T workload.ld \
        -o file.elf start.S "${3:-workload.c}"
    check_text_only file.elf
    # `done`, where the run stops, must stay at 4.
    local done_at
    done_at=$(riscv64-unknown-elf-nm file.elf | awk '$3 == "done" { print $1 }')
    [ "$done_at" = 00000004 ] || { echo "build.sh: done at $done_at, not 4" >&2; exit 1; }
    "$objdump" -d file.elf >"$2"
}

case "$mode" in
--peers)
    "$cc" "${rv[@]}" "${common[@]}" -DITERATIONS="$big" -o "$out/workload-qemu.elf" \
        start_linux.S workload.c
    check_text_only "$out/workload-qemu.elf"
    "$cc" "${rv[@]}" "${common[@]}" -DITERATIONS="$small" -o "$out/workload-qemu-small.elf" \
        start_linux.S workload.c
    printf 'int main(void) { return 0; }\n' >exit.c
    "$cc" "${rv[@]}" "${common[@]}" -o "$out/exit-qemu.elf" start_linux.S exit.c
    cc -march=x86-64 "${common[@]}" -DITERATIONS="$big" -Dmain=workload_main -c workload.c -o w.o
    cc -O2 -o "$out/workload-native" native_main.c w.o
    ;;
*)
    listing "$big" "$out/workload.lst"
    listing "$small" "$out/workload-small.lst"
    listing "$big" "$out/memwork.lst" memwork.c
    listing "$small" "$out/memwork-small.lst" memwork.c
    ;;
esac
