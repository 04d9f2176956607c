#!/usr/bin/env bash
# The README's desktop command line, as a newcomer runs it after `make run`:
#
#   build/brushlight build/sample.pak
#
# here on Qt's offscreen platform, in a folder of its own with the sample
# archive in build/. The probe preloaded into the program (StartProbe.cpp)
# reports the window the program waits on and cancels it. The main dialog must
# come up on the sample with its map selected and the project's version in its
# header, and the program end with status 0, having saved no settings.
# Usage: program-start.sh BRUSHLIGHT MAKE_SAMPLE PROBE VERSION
set -euo pipefail
program=$1 maker=$2 probe=$3 version=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$dir/build" "$dir/config"
"$maker" "$dir/build/sample.pak" >/dev/null
cd "$dir"
status=0
out=$(env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config" LD_PRELOAD="$probe" \
    "$program" build/sample.pak) || status=$?
echo "$out"
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -qxF "window: brushlight::MainDialog \"Brushlight - $(pwd)/build/sample.pak\"" <<<"$out" \
    || fail "the main dialog did not come up on build/sample.pak"
grep -qxF "selected map: Brushlight Sample" <<<"$out" || fail "the sample's map is not selected"
grep -qxF "header: converter, version $version" <<<"$out" || fail "the header does not show version $version"
[ -z "$(ls -A "$dir/config")" ] || fail "Cancel saved settings: $(ls -R "$dir/config")"
echo "the main dialog came up on the sample and was cancelled"
