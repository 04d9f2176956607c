# Run inside Blender: imports a binary glTF file into an empty scene with
# Blender's own glTF importer and prints what Blender made of it,
#   "imported: N meshes, N materials, N images, N objects"
# then checks those counts against the file's own JSON (meshes, materials,
# images, nodes); exits with status 1 when the import fails or they differ.
#   blender --background --factory-startup --python blender-import.py -- FILE.glb
import json
import struct
import sys

import bpy
import numpy

# Blender 3.4's importer still names numpy.bool, which numpy 1.24 removed
# (Debian 12 ships the two together): the builtin is what it meant.
if not hasattr(numpy, "bool"):
    numpy.bool = bool


def fail(text):
    print("blender-import: " + text)
    sys.stdout.flush()
    sys.exit(1)


path = sys.argv[sys.argv.index("--") + 1]
with open(path, "rb") as f:
    data = f.read()
if len(data) < 20 or data[:4] != b"glTF":
    fail(path + " is no binary glTF file")
length, kind = struct.unpack_from("<II", data, 12)
if kind != 0x4E4F534A:
    fail(path + ": the first chunk is not JSON")
document = json.loads(data[20:20 + length])

bpy.ops.wm.read_factory_settings(use_empty=True)
try:
    result = bpy.ops.import_scene.gltf(filepath=path)
except Exception as error:  # the importer reports a broken file by raising
    fail("the import failed: %s" % error)
if "FINISHED" not in result:
    fail("the import ended with %s" % result)

got = (len(bpy.data.meshes), len(bpy.data.materials), len(bpy.data.images), len(bpy.data.objects))
print("imported: %d meshes, %d materials, %d images, %d objects" % got)
expected = tuple(len(document.get(key, [])) for key in ("meshes", "materials", "images", "nodes"))
if got != expected:
    fail("the file holds %d meshes, %d materials, %d images, %d nodes" % expected)
sys.stdout.flush()
