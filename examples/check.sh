#!/usr/bin/env bash
# Runs the ```console blocks of a Markdown file and compares what they print
# with what the file says, so that the guide and the examples' notes cannot
# drift from the programs. In a block, "$ COMMAND" is run by bash (standard
# error joined to standard output; cd and variables carry on to the next
# command) and the lines up to the next "$ " are what it must print. An
# expected line ending in "..." matches any line that starts with the rest.
#
# usage: examples/check.sh [--runner PATH/tarnwick-run] FILE.md WORKDIR
# The examples are copied into WORKDIR/examples first; a note inside
# examples/ runs in its own folder's copy, any other file (the guide) in
# WORKDIR, as from the repository's root. Exit status 0 when everything
# matched, 1 on a difference, 77 (skipped) at the first block that calls a
# riscv64-unknown-elf- tool that is not installed, after checking the
# blocks before it.
set -euo pipefail

if [ "${1:-}" = --runner ]; then
    PATH="$(cd "$(dirname "$2")" && pwd):$PATH"
    shift 2
fi
[ $# -eq 2 ] || { echo "usage: $0 [--runner PATH/tarnwick-run] FILE.md WORKDIR" >&2; exit 2; }
doc=$(realpath "$1")
examples=$(cd "$(dirname "$0")" && pwd)
work=$(realpath -m "$2")

case "$examples/" in "$work"/*) echo "$0: $work holds the examples; give a scratch folder" >&2; exit 2 ;; esac
rm -rf "$work"
mkdir -p "$work"
cp -r "$examples" "$work/examples"
case "$doc" in
"$examples"/*) here="$work/examples/$(dirname "${doc#"$examples"/}")" ;;
*) here="$work" ;;
esac

# The blocks, one record per line: doc line number, kind (block, cmd or
# out), text.
records=$work/records
awk '
    /^```console[ \t]*$/ { inside = 1; print NR "\tblock\t"; next }
    inside && /^```/     { inside = 0; next }
    inside && /^\$ /     { print NR "\tcmd\t" substr($0, 3); next }
    inside               { print NR "\tout\t" $0 }
' "$doc" > "$records.all"

# Up to the first block that calls a cross tool that is not installed.
skipped=""
stop=$(($(wc -l < "$doc") + 1))
while IFS=$'\t' read -r line tool; do
    if ! command -v "$tool" > /dev/null; then
        skipped="$(basename "$doc"):$line: $tool is not installed"
        stop=$line
        break
    fi
done < <(awk -F'\t' '
    $2 == "block" { block = $1 }
    $2 == "cmd" { split($3, w, " "); if (w[1] ~ /^riscv64-unknown-elf-/) print block "\t" w[1] }
' "$records.all")
awk -F'\t' -v stop="$stop" '$1 < stop' "$records.all" > "$records"

# A script that echoes each command as "$ COMMAND", then runs it with the
# status of the one before still in $?.
script=$work/script.sh
{
    echo "cd '$here'"
    echo "__status=0"
    awk -F'\t' '$2 == "cmd" {
        print "__cmd=$(cat <<'"'"'__CHECK_EOF'"'"'"
        print substr($0, length($1 FS $2 FS) + 1)
        print "__CHECK_EOF"
        print ")"
        print "printf '"'"'$ %s\\n'"'"' \"$__cmd\"; (exit $__status); eval \"$__cmd\" 2>&1 && __status=0 || __status=$?"
    }' "$records"
} > "$script"
actual=$work/actual
(set +e; bash "$script" > "$actual" 2>&1) || true

# Expected lines against actual ones, in order; the first difference fails.
awk -F'\t' -v doc="$(basename "$doc")" '
    NR == FNR {
        if ($2 == "block") next
        where[++n] = $1
        want[n] = ($2 == "cmd" ? "$ " : "") substr($0, length($1 FS $2 FS) + 1)
        next
    }
    { got[++m] = $0 }
    END {
        for (i = 1; i <= n || i <= m; i++) {
            w = want[i]; g = got[i]
            if (i > n) { printf "%s: printed more than it says: \"%s\"\n", doc, g; exit 1 }
            if (i > m) { printf "%s:%d: expected \"%s\", but nothing more was printed\n", doc, where[i], w; exit 1 }
            if (w == g || (w ~ /\.\.\.$/ && index(g, substr(w, 1, length(w) - 3)) == 1)) continue
            printf "%s:%d: expected \"%s\"\n%s:%d: printed  \"%s\"\n", doc, where[i], w, doc, where[i], g
            exit 1
        }
    }
' "$records" "$actual"

echo "$(basename "$doc"): $(grep -c $'\tcmd\t' "$records" || true) command(s) checked"
if [ -n "$skipped" ]; then
    echo "skipped from $skipped"
    exit 77
fi
