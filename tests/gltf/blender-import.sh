#!/bin/sh
# Converts the built-in sample and every real map beside the project with
# --glb (and again with --glb-baked) and imports each file into Blender,
# headless: Blender must make as many meshes, materials and images as the
# converter's log says it wrote (and as many objects as the file has nodes).
# Exits with 77 (skipped) when Blender is not installed.
#   blender-import.sh BUILD_DIR SHARED_DIR
set -eu
build=$1
shared=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v blender >/dev/null 2>&1; then
    echo "Blender is not installed (scripts/install-deps installs it): the import is not checked"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0

# check NAME LABEL: imports $out/NAME.glb, whose conversion log is $out/NAME.log.
check() {
    written=$(sed -n 's/.* Bytes: \([0-9]* meshes, [0-9]* materials, [0-9]* images\),.*/\1/p' "$out/$1.log")
    if [ -z "$written" ]; then
        echo "$2: the converter wrote no glTF file"
        cat "$out/$1.log"
        failed=1
        return
    fi
    if ! HOME="$out" blender --background --factory-startup --python "$here/blender-import.py" -- "$out/$1.glb" \
        >"$out/$1.blender" 2>&1; then
        echo "$2: Blender's import failed"
        cat "$out/$1.blender"
        failed=1
        return
    fi
    imported=$(sed -n 's/^imported: \([0-9]* meshes, [0-9]* materials, [0-9]* images\), .*/\1/p' "$out/$1.blender")
    echo "$2: written $written; Blender: $(sed -n 's/^imported: //p' "$out/$1.blender")"
    if [ "$imported" != "$written" ]; then
        echo "$2: Blender's counts differ from the converter's"
        failed=1
    fi
}

"$build/brushlight-make-sample" "$out/sample.pak"
for kind in glb glb-baked; do
    flags="--glb"
    [ "$kind" = glb ] || flags="--glb --glb-baked"
    # shellcheck disable=SC2086
    "$build/brushlight-cli" -y $flags --submodels --animation --primary-pack "$out/sample.pak" \
        -o "$out/sample.wrl" "$out/sample.pak" >"$out/sample.log" 2>&1 || true
    check sample "sample ($kind)"
    if [ -d "$shared/maps" ]; then
        for map in "$shared"/maps/*.bsp; do
            name=$(basename "$map" .bsp)
            # shellcheck disable=SC2086
            "$build/brushlight-cli" -y $flags --submodels -o "$out/$name.wrl" "$map" >"$out/$name.log" 2>&1 || true
            check "$name" "$name ($kind)"
        done
    elif [ "$kind" = glb ]; then
        echo "no real maps beside the project ($shared/maps): only the sample is checked"
    fi
done
exit $failed
