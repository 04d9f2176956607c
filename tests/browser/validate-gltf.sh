#!/bin/sh
# Converts the built-in sample (its own primary PACK file) and every real map
# beside the project with --glb, and again with --glb-baked, and checks each
# .glb with the glTF validator: no error and no warning.
#   validate-gltf.sh BUILD_DIR SHARED_DIR
set -eu
build=$1
shared=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/brushlight-make-sample" "$out/sample.pak"
files=""
for kind in glb glb-baked; do
    mkdir "$out/$kind"
    flags="--glb"
    [ "$kind" = glb ] || flags="--glb --glb-baked"
    # shellcheck disable=SC2086
    "$build/brushlight-cli" -y --quiet $flags --x3d --submodels --animation --primary-pack "$out/sample.pak" \
        -o "$out/$kind/sample.wrl" "$out/sample.pak"
    files="$files $out/$kind/sample.glb"
    if [ -d "$shared/maps" ]; then
        for map in "$shared"/maps/*.bsp; do
            name=$(basename "$map" .bsp)
            # shellcheck disable=SC2086
            "$build/brushlight-cli" -y --quiet $flags --submodels -o "$out/$kind/$name.wrl" "$map"
            files="$files $out/$kind/$name.glb"
        done
    elif [ "$kind" = glb ]; then
        echo "no real maps beside the project ($shared/maps): only the sample is checked"
    fi
done
# shellcheck disable=SC2086
exec node "$here/validate-gltf.mjs" $files
