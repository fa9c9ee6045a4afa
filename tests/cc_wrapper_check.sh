#!/usr/bin/env bash
# tarnwick-cc's own logic, with a stand-in for the cross compiler that
# records how it was called: which files it builds, where the program's
# arguments go (unchanged, spaces and all), what --oslib, -c and a linker
# script of the program's own change, and the message when the compiler or
# picolibc is missing.
# usage: cc_wrapper_check.sh BUILD_DIR/cli/tarnwick-cc
set -uo pipefail
cc=$(realpath "$1")
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-in: one line per call, its arguments separated by "|"; -o FILE
# is created; STUB_STATUS is its exit status for a link.
cat > "$stub/riscv64-unknown-elf-gcc" <<'STUB'
#!/bin/sh
case "$*" in
-print-file-name=picolibc.specs)
    if [ -n "${STUB_NO_PICOLIBC:-}" ]; then echo picolibc.specs; else echo /stub/picolibc.specs; fi
    exit 0 ;;
esac
line="" link=yes out=""
while [ $# -gt 0 ]; do
    line="$line|$1"
    [ "$1" = -c ] && link=no
    [ "$1" = -o ] && out=$2
    shift
done
echo "$line" >> "$STUB_LOG"
[ -n "$out" ] && : > "$out"
[ "$link" = yes ] && exit "${STUB_STATUS:-0}"
exit 0
STUB
chmod +x "$stub/riscv64-unknown-elf-gcc"

# Runs tarnwick-cc with the stand-in; the calls end up in $stub/log.
run() {
    rm -f "$stub/log"
    STUB_LOG=$stub/log PATH="$stub:$PATH" "$cc" "$@"
}
calls() { [ -f "$stub/log" ] && wc -l < "$stub/log" || echo 0; }
# The link's arguments after its objects: the program's own.
after_objects() { tail -1 "$stub/log" | sed 's/.*\/io\.o|//; s/.*\/start\.o|//'; }
target="|-march=rv32im|-mabi=ilp32|--specs=picolibc.specs"

cd "$stub" || exit 1
run -O2 "my prog.c" -o "out dir.elf" || fail "a plain build failed"
[ "$(calls)" = 3 ] || fail "a build made $(calls) calls, not 3 (start.S, io.c, link)"
grep -q "^$target|-O2|-c|.*/start\.S|-o|" log || fail "start.S not built: $(head -1 log)"
grep -q "^$target|-O2|-c|.*/io\.c|-o|" log || fail "io.c not built: $(sed -n 2p log)"
link=$(tail -1 log)
case $link in
"$target|-nostartfiles|-T|"*/tarnwick.ld"|"*/start.o"|"*/io.o"|-O2|my prog.c|-o|out dir.elf") ;;
*) fail "the link was: $link" ;;
esac
[ -f "out dir.elf" ] || fail "the program's -o was not passed on"

run --oslib=semihost prog.c -o p.elf
[ "$(calls)" = 2 ] || fail "--oslib=semihost made $(calls) calls, not 2 (no io.c)"
[ "$(after_objects)" = "--oslib=semihost|prog.c|-o|p.elf" ] || fail "--oslib link: $(tail -1 log)"

run -c "a b.c" -o ab.o
[ "$(cat log)" = "$target|-c|a b.c|-o|ab.o" ] || fail "-c: $(cat log)"

run -march=rv32i prog.c
grep -q "^$target|-march=rv32i|-O2|-c|.*/start\.S" log || fail "-march not given to the start-up: $(head -1 log)"

run -T my.ld prog.c
grep -q tarnwick.ld log && fail "a program's -T kept the machine's script: $(tail -1 log)"
run -Wl,-Map=m -Ttext=0 prog.c
grep -q tarnwick.ld log || fail "-Ttext=0 dropped the machine's script"

STUB_STATUS=3 run prog.c
status=$?
[ "$status" = 3 ] || fail "a failed link gave status $status, not the compiler's 3"

out=$(run --help) || fail "--help failed"
[[ $out == "usage: tarnwick-cc"* ]] || fail "--help printed: ${out%%$'\n'*}"
[ "$(calls)" = 0 ] || fail "--help ran the compiler"
run > /dev/null 2>&1
[ $? = 2 ] || fail "no arguments: not status 2"

# Missing tools: the Debian packages to install, status 127.
bare=$(mktemp -d)
ln -s "$(command -v dirname)" "$bare/dirname"
msg=$(PATH=$bare "$cc" prog.c 2>&1)
[ $? = 127 ] || fail "without the compiler: not status 127"
[[ $msg == *gcc-riscv64-unknown-elf* && $msg == *picolibc-riscv64-unknown-elf* ]] ||
    fail "without the compiler: $msg"
msg=$(STUB_NO_PICOLIBC=1 run prog.c 2>&1)
[ $? = 127 ] || fail "without picolibc: not status 127"
[[ $msg == *"install Debian's picolibc-riscv64-unknown-elf"* ]] || fail "without picolibc: $msg"
rm -rf "$bare"

[ "$failures" = 0 ] && echo "tarnwick-cc: every case as expected"
exit $((failures != 0))
