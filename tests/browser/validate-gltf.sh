#!/bin/sh
# Converts the built-in sample (its own primary PACK file) and every real map
# beside the project with --glb and checks each .glb with the glTF validator:
# no error and no warning.
#   validate-gltf.sh BUILD_DIR SHARED_DIR
set -eu
build=$1
shared=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/brushlight-make-sample" "$out/sample.pak"
"$build/brushlight-cli" -y --quiet --glb --x3d --submodels --animation --primary-pack "$out/sample.pak" \
    -o "$out/sample.wrl" "$out/sample.pak"
files="$out/sample.glb"
if [ -d "$shared/maps" ]; then
    for map in "$shared"/maps/*.bsp; do
        name=$(basename "$map" .bsp)
        "$build/brushlight-cli" -y --quiet --glb --submodels -o "$out/$name.wrl" "$map"
        files="$files $out/$name.glb"
    done
else
    echo "no real maps beside the project ($shared/maps): only the sample is checked"
fi
# shellcheck disable=SC2086
exec node "$here/validate-gltf.mjs" $files
