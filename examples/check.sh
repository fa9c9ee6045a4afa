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
# WORKDIR, as from the repository's root. A block that calls a
# riscv64-unknown-elf- tool that is not installed (or tarnwick-cc without
# the cross compiler and picolibc) is skipped, with the rest
# of its section (up to the next "## " heading), which may use what it
# builds. Exit status 1 on a difference, else 77 (skipped) when something
# was skipped, else 0.
set -euo pipefail

if [ "${1:-}" = --runner ]; then
    PATH="$(cd "$(dirname "$2")" && pwd):$PATH"
    shift 2
fi
[ $# -eq 2 ] || { echo "usage: $0 [--runner PATH/tarnwick-run] FILE.md WORKDIR" >&2; exit 2; }
doc=$(realpath "$1")
name=$(basename "$doc")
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

# The blocks, one record per line: the doc's line number, the section (a
# count of "## " headings), the kind (block, cmd or out) and the text.
records=$work/records
awk '
    /^```console[ \t]*$/       { inside = 1; print NR "\t" section "\tblock\t"; next }
    inside && /^```/           { inside = 0; next }
    inside && /^\$ /           { print NR "\t" section "\tcmd\t" substr($0, 3); next }
    inside                     { print NR "\t" section "\tout\t" $0; next }
    /^```/                     { fenced = !fenced }
    !fenced && /^## /          { section++ }
' "$doc" > "$records.all"

missing=""
# Tool names hold no blanks: splitting the words is what is wanted.
# tarnwick-cc needs the cross compiler with picolibc.
# shellcheck disable=SC2013
for tool in $(awk -F'\t' '$3 == "cmd" && $4 ~ /^(riscv64-unknown-elf-|tarnwick-cc )/ { split($4, w, " "); print w[1] }' \
                  "$records.all" | sort -u); do
    if [ "$tool" = tarnwick-cc ]; then
        command -v riscv64-unknown-elf-gcc > /dev/null &&
            riscv64-unknown-elf-gcc -print-file-name=picolibc.specs | grep -q / ||
            missing="$missing $tool"
    else
        command -v "$tool" > /dev/null || missing="$missing $tool"
    fi
done

# Keeps what can run; says on standard error what is skipped and why.
awk -F'\t' -v missing="$missing" -v doc="$name" '
    BEGIN { n = split(missing, m, " "); for (i = 1; i <= n; i++) absent[m[i]] = 1 }
    NR == FNR {
        if ($3 == "block") block = $1
        if ($3 == "cmd") {
            split($4, w, " ")
            if (w[1] in absent && !($2 in from)) {
                from[$2] = block
                why[$2] = w[1] == "tarnwick-cc" ? "riscv64-unknown-elf-gcc with picolibc (for tarnwick-cc)" : w[1]
            }
        }
        next
    }
    $2 in from && $1 >= from[$2] {
        if (!($2 in told)) {
            told[$2] = 1
            printf "%s:%d: skipped to the end of its section: %s is not installed\n", doc, from[$2], why[$2] > "/dev/stderr"
        }
        next
    }
    { print }
' "$records.all" "$records.all" > "$records" 2> "$work/skipped"

# A script that echoes each command as "$ COMMAND", then runs it with the
# status of the one before still in $?.
script=$work/script.sh
{
    echo "cd '$here'"
    echo "__status=0"
    awk -F'\t' '$3 == "cmd" {
        print "__cmd=$(cat <<'"'"'__CHECK_EOF'"'"'"
        print substr($0, length($1 FS $2 FS $3 FS) + 1)
        print "__CHECK_EOF"
        print ")"
        print "printf '"'"'$ %s\\n'"'"' \"$__cmd\"; (exit $__status); eval \"$__cmd\" 2>&1 && __status=0 || __status=$?"
    }' "$records"
} > "$script"
actual=$work/actual
(set +e; bash "$script" > "$actual" 2>&1) || true

# Expected lines against actual ones, in order; the first difference fails.
cat "$work/skipped"
awk -F'\t' -v doc="$name" '
    NR == FNR {
        if ($3 == "block") next
        where[++n] = $1
        want[n] = ($3 == "cmd" ? "$ " : "") substr($0, length($1 FS $2 FS $3 FS) + 1)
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

echo "$name: $(awk -F'\t' '$3 == "cmd"' "$records" | wc -l) command(s) checked"
[ -s "$work/skipped" ] && exit 77
exit 0
