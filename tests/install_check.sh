#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the tree a desktop and
# the Debian package rely on. The validators run where they are installed.
# usage: install_check.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$(realpath "$1") source=$(realpath "$2") version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "skipped: $* (not installed)"; }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
cd "$prefix" || exit 1

for program in tarnwick tarnwick-run tarnwick-cc; do
    [ -x bin/$program ] || fail "bin/$program missing or not executable"
    [ -f share/man/man1/$program.1.gz ] || fail "share/man/man1/$program.1.gz missing"
done
for doc in copyright changelog.gz; do
    [ -f share/doc/simple-tarnwick/$doc ] || fail "share/doc/simple-tarnwick/$doc missing"
done

# The installed runner works from its new place.
[ "$(bin/tarnwick-run --steps 100 --quiet | head -1)" = "stop: steps" ] ||
    fail "bin/tarnwick-run --steps 100 did not stop after its steps"

# The installed tarnwick-cc finds its files from its new place.
bin/tarnwick-cc --help | grep -q '^usage: tarnwick-cc' || fail "bin/tarnwick-cc --help printed no usage"
if command -v riscv64-unknown-elf-gcc >/dev/null &&
    riscv64-unknown-elf-gcc -print-file-name=picolibc.specs | grep -q /; then
    printf 'int main(void) { return 3; }\n' > "$prefix/three.c"
    bin/tarnwick-cc "$prefix/three.c" -o "$prefix/three.elf" || fail "bin/tarnwick-cc did not build a program"
    rm -f "$prefix/three.c" "$prefix/three.elf"
else skip "riscv64-unknown-elf-gcc with picolibc"; fi

# Every icon is where the theme looks for it, at the size its folder says.
icons=$(cd "$source/data/icons" && find hicolor -name '*.png' | sort)
[ -n "$icons" ] || fail "no PNG icons in data/icons/hicolor"
for icon in $icons; do
    installed=share/icons/$icon
    [ -f "$installed" ] || { fail "$installed missing"; continue; }
    size=${icon#hicolor/}
    size=${size%%/*}
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$installed")
    actual="$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))x$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))"
    [ "$actual" = "$size" ] || fail "$installed is $actual"
done
[ -f share/icons/hicolor/scalable/apps/tarnwick.svg ] || fail "scalable icon missing"

# Each desktop entry and its metainfo from data/, consistent with each other,
# with the programs and with the icons.
for entry in "$source"/data/*.desktop; do
    name=$(basename "$entry")
    id=${name%.desktop}
    desktop=share/applications/$name
    metainfo=share/metainfo/$id.metainfo.xml
    [ -f "$desktop" ] || { fail "$desktop missing"; continue; }
    [ -f "$metainfo" ] || fail "$metainfo missing"
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "bin/$exec" ] || fail "$desktop runs $exec, which is not in bin/"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "share/icons/hicolor/256x256/apps/$icon.png" ] || fail "$desktop names icon $icon, not installed"
    grep -q "<launchable type=\"desktop-id\">$name</launchable>" "$metainfo" ||
        fail "$metainfo does not launch $name"
    grep -q "<id>$id</id>" "$metainfo" || fail "$metainfo has another id than $id"
    release=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
    [ "$release" = "$version" ] || fail "$metainfo's latest release is $release, the project is $version"
    if command -v desktop-file-validate >/dev/null; then
        report=$(desktop-file-validate "$desktop" 2>&1)
        [ -z "$report" ] || fail "desktop-file-validate: $report"
    else skip desktop-file-validate; fi
    if command -v appstreamcli >/dev/null; then
        report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
    else skip appstreamcli; fi
done

changelog=$(zcat share/doc/simple-tarnwick/changelog.gz | head -1 | sed -n 's/^[^ ]* (\([^)]*\)).*/\1/p')
[ "$changelog" = "$version" ] || fail "the changelog's latest entry is $changelog, the project is $version"

if command -v man >/dev/null; then
    for page in share/man/man1/*.1.gz; do
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man $page: $warnings"
        MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "Simple Tarnwick $version" ||
            fail "man $page does not show version $version"
    done
else skip man; fi

[ "$failures" = 0 ] && echo "install: the tree is complete and valid"
exit $((failures != 0))
