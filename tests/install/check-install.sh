#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop and a
# shell expect to find there: both programs, a valid desktop entry naming the
# installed program and icon, the icon, the map type, and manual pages that
# render, name the version --version prints and mention every option the
# command line lists in --help.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in brushlight brushlight-cli; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
desktop=$prefix/share/applications/brushlight.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
grep -qx 'Exec=brushlight %f' "$desktop" || fail "the desktop entry does not start brushlight with the file"
grep -qx 'Icon=brushlight' "$desktop" || fail "the desktop entry names another icon"
icon=$prefix/share/icons/hicolor/scalable/apps/brushlight.svg
[ -s "$icon" ] && grep -q '<svg' "$icon" || fail "no SVG icon"
grep -q 'application/x-quake2-bsp' "$prefix/share/mime/packages/brushlight.xml" || fail "no map type"

for page in brushlight brushlight-cli; do
    file=$prefix/share/man/man1/$page.1
    [ -f "$file" ] || fail "no manual page $page.1"
    text=$(LC_ALL=C MANWIDTH=100 man -l "$file" 2>&1) || fail "man -l $page.1 fails"
    grep -q "^NAME" <<<"$text" || fail "$page.1 renders without a NAME section"
done
# One version throughout: the manual pages name the one --version prints.
version=$("$prefix/bin/brushlight-cli" --version)
[[ $version =~ ^brushlight-cli\ ([0-9][0-9.]*)$ ]] || fail "--version prints '$version'"
for page in brushlight brushlight-cli; do
    grep -q "^\.TH .* \"Brushlight ${BASH_REMATCH[1]}\"" "$prefix/share/man/man1/$page.1" \
        || fail "$page.1 does not name version ${BASH_REMATCH[1]}"
done
manual=$(LC_ALL=C MANWIDTH=200 man -l "$prefix/share/man/man1/brushlight-cli.1" 2>/dev/null)
for flag in $("$prefix/bin/brushlight-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$flag" <<<"$manual" || fail "the manual page does not mention $flag"
done
echo "installed and checked under $prefix"
