#!/usr/bin/env bash
# A Gradescope-style run of examples/grading: for each submission, the
# autograder's folders (source, submission, results) are made as Gradescope
# makes them, its run_autograder runs, and results.json is read as
# Gradescope reads it and checked against docs/results.schema.json. Then the
# whole class at once: the runner's lines, a JSON file per program and the
# CSV.
#
# usage: tests/gradescope_check.sh PATH/tarnwick-run WORKDIR
set -euo pipefail
runner=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
example=$here/examples/grading
schema=$here/docs/results.schema.json
PATH="$(dirname "$runner"):$PATH"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# name and total, as results.json must give them
expected="alice 5
bob 2
carol 0
dave 5
erin 0
frank 0"
while read -r name score; do
    root=$work/$name
    mkdir -p "$root/source" "$root/submission" "$root/results"
    cp "$example/tests.toml" "$example/gradescope/run_autograder" "$root/source/"
    cp "$example/submissions/$name.s" "$root/submission/"
    "$root/source/run_autograder" "$root" >"$root/stdout" 2>&1 || fail "$name: run_autograder failed"
    [ -f "$root/results/results.json" ] || fail "$name: no results.json"
    got=$(python3 -c 'import json, sys; print("%g" % json.load(open(sys.argv[1]))["score"])' \
        "$root/results/results.json")
    [ "$got" = "$score" ] || fail "$name: score $got, expected $score"
    python3 "$here/tests/check_results.py" "$schema" "$root/results/results.json" ||
        fail "$name: results.json does not follow the schema"
done <<<"$expected"

# A submission without a program still leaves results.json.
mkdir -p "$work/none/source" "$work/none/submission" "$work/none/results"
cp "$example/tests.toml" "$example/gradescope/run_autograder" "$work/none/source/"
"$work/none/source/run_autograder" "$work/none"
python3 "$here/tests/check_results.py" "$schema" "$work/none/results/results.json"

# The class at once, on two jobs: the same scores, every file following the schema.
cd "$work"
cp -r "$example" class
cd class
status=0
tarnwick-run --test tests.toml --jobs 2 --results results submissions/*.s >lines.txt || status=$?
[ "$status" -eq 1 ] || fail "class: status $status, expected 1"
diff - lines.txt <<'LINES' || fail "class: lines differ"
submissions/alice.s: 5/5
submissions/bob.s: 2/5
submissions/carol.s: 0/5
submissions/dave.s: 5/5
submissions/erin.s: 0/5 error: submissions/erin.s:13: Error: illegal operands `bnez t7,loop' (t7 is not a register: x0..x31, or zero ra sp gp tp t0..t6 s0..s11 a0..a7 fp)
submissions/frank.s: 0/5
LINES
python3 "$here/tests/check_results.py" "$schema" results/*.json || fail "class: schema"
python3 - results/summary.csv <<'PY' || fail "class: summary.csv"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
assert rows[0] == ["program", "score", "max_score", "exits with the sum", "leaves the sum in a0",
                   "prints nothing", "keeps the words", "error"], rows[0]
scores = {r[0]: r[1] for r in rows[1:]}
assert scores == {"submissions/alice.s": "5", "submissions/bob.s": "2", "submissions/carol.s": "0",
                  "submissions/dave.s": "5", "submissions/erin.s": "0", "submissions/frank.s": "0"}, scores
PY
echo "gradescope check: ok"
