#!/usr/bin/env bash
# Runs one example program as a grading script would, with its input on
# standard input, and compares what it prints and its exit status with the
# files beside it: expected.txt; input.txt where it reads (else no input);
# status.txt where the status is not 0. A C example is built with
# tarnwick-cc -O2 first, and skipped (77) where the cross compiler or
# picolibc is missing.
#
# usage: examples/run.sh [--bin DIR] EXAMPLE_FOLDER WORKDIR
# DIR holds tarnwick-run and tarnwick-cc (a build's cli/ folder); without
# it they are taken from PATH.
set -euo pipefail

if [ "${1:-}" = --bin ]; then
    PATH="$(cd "$2" && pwd):$PATH"
    shift 2
fi
[ $# -eq 2 ] || { echo "usage: $0 [--bin DIR] EXAMPLE_FOLDER WORKDIR" >&2; exit 2; }
folder=$(realpath "$1")
work=$(realpath -m "$2")
name=$(basename "$folder")
rm -rf "$work"
mkdir -p "$work"

program=$(find "$folder" -maxdepth 1 \( -name '*.c' -o -name '*.s' \) | sort | head -1)
[ -n "$program" ] || { echo "$name: no .c or .s program in $folder" >&2; exit 2; }
if [[ $program == *.c ]]; then
    if ! command -v riscv64-unknown-elf-gcc >/dev/null ||
        ! riscv64-unknown-elf-gcc -print-file-name=picolibc.specs | grep -q /; then
        echo "$name: skipped, riscv64-unknown-elf-gcc with picolibc is not installed"
        exit 77
    fi
    tarnwick-cc -O2 -Wall -Wextra -Werror "$program" -o "$work/$name.elf"
    program=$work/$name.elf
fi

input=/dev/null
[ -f "$folder/input.txt" ] && input=$folder/input.txt
expected_status=0
[ -f "$folder/status.txt" ] && expected_status=$(<"$folder/status.txt")
status=0
tarnwick-run --report /dev/null "$program" < "$input" > "$work/output.txt" || status=$?

failed=0
if ! diff -u --label expected.txt --label output "$folder/expected.txt" "$work/output.txt"; then
    failed=1
fi
if [ "$status" != "$expected_status" ]; then
    echo "$name: exit status $status, expected $expected_status"
    failed=1
fi
[ "$failed" = 0 ] && echo "$name: output and exit status $status as expected"
exit "$failed"
