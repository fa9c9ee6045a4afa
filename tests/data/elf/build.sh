#!/usr/bin/env bash
# Rebuilds the runner tests' ELF files from trace.S, data.c and start.S.
#
#   tests/data/elf/build.sh        writes them beside the sources
#   tests/data/elf/build.sh DIR    writes them into DIR instead (the rebuild check)
#
# Needs the riscv64-unknown-elf gcc and binutils (make deps-tools). The
# output depends only on the sources and the tool versions: the build runs
# in a scratch folder under fixed names.
#   trace.elf, trace.dis  trace.S linked at 0, and its objdump -d listing
#   data.elf, data.dis    data.c at -O2 linked at the toolchain's default address
#   port.elf              port.c at -O2 linked at 0: its .bss covers 0x1B00
#   rvc.elf               data.c built with compressed instructions
#   data.o                data.c compiled, not linked
#   rv64.elf              trace.S built for RV64
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-$here}")
cross=riscv64-unknown-elf-
for tool in gcc objdump; do
    command -v "$cross$tool" >/dev/null || { echo "build.sh: $cross$tool not found" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/trace.S" "$here/data.c" "$here/port.c" "$here/start.S" "$work/"
cd "$work"

# No library: gcc must not turn the string loop into a call of strlen.
# Objects get fixed names: the linker records an assembled file's object name.
rv32=(-march=rv32im -mabi=ilp32 -nostdlib -static -fno-tree-loop-distribute-patterns)
rvc=("${rv32[@]/-march=rv32im/-march=rv32imac}")
rv64=(-march=rv64im -mabi=lp64 -nostdlib -static)
"${cross}gcc" "${rv32[@]}" -c trace.S start.S
"${cross}gcc" "${rv32[@]}" -O2 -c data.c port.c
"${cross}gcc" "${rv32[@]}" -Wl,-Ttext=0 -o trace.elf trace.o
"${cross}gcc" "${rv32[@]}" -o data.elf start.o data.o
"${cross}gcc" "${rv32[@]}" -Wl,-Ttext=0 -o port.elf start.o port.o
mkdir rvc rv64
(cd rvc && "${cross}gcc" "${rvc[@]}" -O2 -c ../start.S ../data.c && "${cross}gcc" "${rvc[@]}" -o ../rvc.elf start.o data.o)
(cd rv64 && "${cross}gcc" "${rv64[@]}" -c ../trace.S && "${cross}gcc" "${rv64[@]}" -Wl,-Ttext=0 -o ../rv64.elf trace.o)
"${cross}objdump" -d trace.elf >trace.dis
"${cross}objdump" -d data.elf >data.dis

mkdir -p "$out"
cp trace.elf trace.dis data.elf data.dis port.elf rvc.elf data.o rv64.elf "$out/"
