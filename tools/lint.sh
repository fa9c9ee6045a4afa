#!/usr/bin/env bash
# The tree's house rules that the compiler does not check: every C++ file as
# the committed .clang-format lays it out, shell scripts that pass
# ShellCheck, Python that passes pyflakes. Exit 1 on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
mapfile -t cxx < <(git ls-files '*.cpp' '*.h' '*.inc')
if ! clang-format --dry-run --Werror "${cxx[@]}"; then
    echo "lint: run clang-format -i on the files above" >&2
    status=1
fi
mapfile -t shell < <(git ls-files '*.sh' '.ci/run')
shellcheck "${shell[@]}" || status=1
mapfile -t python < <(git ls-files '*.py')
pyflakes3 "${python[@]}" || status=1
exit $status
