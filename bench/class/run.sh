#!/usr/bin/env bash
# Grading a generated class: 500 submissions from the templates of
# make-class.py, 10 tests each of up to a million instructions, graded by
# one `tarnwick-run --test` on every core (hyperfine, three runs); then the
# peak memory of a class of 100 and of 500, which should be the same.
# Called by bench/run.sh; on its own: bench/class/run.sh RUNNER OUTDIR
set -euo pipefail
runner=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
python3 "$here/make-class.py" "$out/class" 500
cd "$out/class"
programs=(submissions/*.s)
# Status 1: some submissions fail, as they should.
hyperfine -N --ignore-failure --warmup 1 --runs 3 --export-json "$out/grading.json" \
    -n "grading 500 submissions x 10 tests" \
    "$runner --test tests.toml --results results ${programs[*]}" >"$out/hyperfine.log" 2>&1
peak() { # N: the peak resident memory in KB of grading the first N submissions
    /usr/bin/time -o "$out/peak.txt" -f '%M' "$runner" --test tests.toml \
        "${programs[@]:0:$1}" >/dev/null || true
    tail -n 1 "$out/peak.txt" # after "Command exited with non-zero status 1"
}
peak100=$(peak 100)
peak500=$(peak 500)
passed=$(awk -F, 'NR > 1 && $2 == $3' results/summary.csv | wc -l)
python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("Grading: 500 submissions x 10 tests (up to 1,000,000 instructions each, %s passed) in "
      "%.2f s wall (median of %d; goal: under 60 s on 2 cores), %.2f s CPU (mean); peak memory %s KB for "
      "100 submissions, %s KB for 500"
      % (sys.argv[2], r["median"], len(r["times"]), r["user"] + r["system"], sys.argv[3], sys.argv[4]))
' "$out/grading.json" "$passed" "$peak100" "$peak500"
