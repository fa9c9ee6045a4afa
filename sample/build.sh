#!/usr/bin/env bash
# Rebuilds the window's built-in listing from ball.c and ball.ld.
#
#   sample/build.sh            writes sample/ball.lst (the listing beside its source)
#   sample/build.sh OUT.lst    writes OUT.lst instead (the rebuild check)
#
# Needs Debian's clang and the riscv64-unknown-elf binutils. The output
# depends only on the sources and the tool versions: no ident, no paths, and
# the ELF is always named file.elf, the name objdump puts in the header.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-$here/ball.lst}")

for tool in clang riscv64-unknown-elf-as riscv64-unknown-elf-ld riscv64-unknown-elf-objdump; do
    command -v "$tool" >/dev/null || { echo "build.sh: $tool not found" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/ball.c" "$here/ball.ld" "$work/"
cd "$work"

# The window's help text gives the first five options. Beyond them: no
# optimisation (a frame per routine, locals on the stack), no jump tables
# (nothing may live in .rodata: only the text is loaded), no ident.
clang --target=riscv32 -march=rv32i -static -S -fno-addrsig \
    -O0 -fno-jump-tables -fno-ident -o ball.s ball.c
riscv64-unknown-elf-as -march=rv32i -mabi=ilp32 -o ball.o ball.s
riscv64-unknown-elf-ld -m elf32lriscv -T ball.ld -o file.elf ball.o

# -D rather than -d: the data, heap and stack sections follow the text, as
# in the listings users paste; the loader stops at the first of them.
riscv64-unknown-elf-objdump -D file.elf >ball.lst

# Only what the sample may use: RV32I without auipc, byte or halfword loads,
# byte stores, system or fence instructions.
bad=$(riscv64-unknown-elf-objdump -d -M no-aliases file.elf |
    awk -F'\t' 'NF >= 3 && $2 ~ /^[0-9a-f]+ +$/ && $3 !~ /^(lui|addi|slli|srli|andi|add|sub|sll|sra|or|lw|sw|sh|beq|bne|blt|bge|bltu|bgeu|jal|jalr)$/ { print }')
if [ -n "$bad" ]; then
    echo "build.sh: instructions the sample must not use:" >&2
    echo "$bad" >&2
    exit 1
fi

cp ball.lst "$out"
