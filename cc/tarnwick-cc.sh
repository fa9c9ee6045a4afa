#!/bin/sh
# tarnwick-cc: builds a C program for Simple Tarnwick. Runs the cross compiler
# with Debian's picolibc for RV32IM, the machine's memory map (cc/tarnwick.ld)
# and our start-up (start.S) and console glue (io.c, over the environment
# calls); every argument is handed on to the compiler unchanged.
set -u

cross=riscv64-unknown-elf-gcc
# Installed beside tarnwick-run; its files as the install (or the build
# tree, laid out the same way) placed them.
here=$(cd "$(dirname "$0")" && pwd)
data="$here/@TARNWICK_CC_DATA@"

usage() {
    cat <<'TEXT'
usage: tarnwick-cc [GCC OPTIONS] FILE.c... -o PROGRAM.elf

Builds C programs for Simple Tarnwick's RV32IM machine with picolibc:
printf, puts, scanf, malloc and exit work through the machine's environment
calls, and returning from main ends the program with main's result as its
exit status. Runs riscv64-unknown-elf-gcc -march=rv32im -mabi=ilp32
--specs=picolibc.specs with the machine's linker script and start-up code;
every other option is gcc's and is passed on unchanged.

  --oslib=semihost   use picolibc's semihosting for input and output
                     instead of the environment calls
  -Wl,--defsym=__memory_size=SIZE
                     the memory the program is linked for (default 256K:
                     text from 0, data, heap, stack at the top)
  -Wl,--defsym=__stack_size=SIZE
                     the stack at the top of that memory (default 64K)
  -c, -S, -E         compile only, with the same target options

Example:
  tarnwick-cc -O2 hello.c -o hello.elf && tarnwick-run hello.elf
TEXT
}

missing() {
    echo "tarnwick-cc: $1 not found: install Debian's $2" >&2
    echo "  (apt-get install gcc-riscv64-unknown-elf binutils-riscv64-unknown-elf picolibc-riscv64-unknown-elf)" >&2
    exit 127
}

if [ $# -eq 0 ]; then
    usage >&2
    exit 2
fi
link=yes oslib="" script=""
for arg in "$@"; do
    case $arg in
    --help) usage; exit 0 ;;
    -c | -S | -E | -M | -MM) link=no ;;
    --oslib=*) oslib=$arg ;;
    -Ttext* | -Tdata* | -Tbss*) ;;
    -T*) script=user ;;
    esac
done

command -v "$cross" >/dev/null 2>&1 || missing "$cross" "gcc-riscv64-unknown-elf"
case $("$cross" -print-file-name=picolibc.specs) in
/*) ;;
*) missing "picolibc (picolibc.specs)" "picolibc-riscv64-unknown-elf" ;;
esac

target="-march=rv32im -mabi=ilp32 --specs=picolibc.specs"
if [ "$link" = no ]; then
    # shellcheck disable=SC2086 # the target options are words
    exec "$cross" $target "$@"
fi
for file in tarnwick.ld start.S io.c; do
    [ -f "$data/$file" ] || {
        echo "tarnwick-cc: $data/$file is missing: reinstall Simple Tarnwick" >&2
        exit 2
    }
done

# The glue is built for the options that choose the instruction set and ABI,
# the program's own; other options (-Werror, -std) are the program's.
glue_target=$target
for arg in "$@"; do
    case $arg in
    -march=* | -mabi=* | -mcmodel=*) glue_target="$glue_target $arg" ;;
    esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-cc.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# shellcheck disable=SC2086
"$cross" $glue_target -O2 -c "$data/start.S" -o "$work/start.o" || exit 2
io=""
if [ -z "$oslib" ]; then
    # shellcheck disable=SC2086
    "$cross" $glue_target -O2 -c "$data/io.c" -o "$work/io.o" || exit 2
    io="$work/io.o"
fi
# A linker script of the program's own replaces the machine's.
layout="$data/tarnwick.ld"
[ -n "$script" ] && layout=""
# The objects come first: an -x option of the program's applies only to
# what follows it.
# shellcheck disable=SC2086
"$cross" $target -nostartfiles ${layout:+-T "$layout"} "$work/start.o" ${io:+"$io"} "$@"
