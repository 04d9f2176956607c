#!/usr/bin/env python3
# scripts/compare-images both ways: files whose streams differ but whose
# pixels and data are the same count as the same, and a change to a pixel, to
# the image's kind, to a chunk, to a view's bytes or to the JSON counts as a
# difference.
#
#   compare-images-test.py PATH/TO/compare-images
import json, os, struct, subprocess, sys, tempfile, zlib

tool = sys.argv[1]
work = tempfile.mkdtemp()
failures = []

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def filtered(width, height, rgb, kind):
    """The rows of an RGB image filtered with one PNG filter type."""
    stride, out = width * 3, bytearray()
    for y in range(height):
        row, above = rgb[y * stride:(y + 1) * stride], rgb[(y - 1) * stride:y * stride] if y else bytes(stride)
        out.append(kind)
        for x in range(stride):
            left = row[x - 3] if x >= 3 else 0
            up, corner = above[x], above[x - 3] if x >= 3 else 0
            p = left + up - corner
            paeth = left if abs(p - left) <= abs(p - up) and abs(p - left) <= abs(p - corner) else up if abs(p - up) <= abs(p - corner) else corner
            out.append((row[x] - [0, left, up, (left + up) // 2, paeth][kind]) & 255)
    return bytes(out)

def png(width, height, rgb, kind=1, level=1, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra
            + chunk(b"IDAT", zlib.compress(filtered(width, height, rgb, kind), level)) + chunk(b"IEND", b""))

def glb(document, views):
    """A glTF binary file whose buffer holds the views one after the other."""
    doc = json.loads(json.dumps(document))
    data, doc["bufferViews"] = b"", []
    for view in views:
        doc["bufferViews"].append({"buffer": 0, "byteOffset": len(data), "byteLength": len(view)})
        data += view + bytes(-len(view) % 4)
    doc["buffers"] = [{"byteLength": len(data)}]
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(data), 0x004E4942) + data
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body

def check(what, base, new, same, suffix):
    paths = []
    for name, data in (("base", base), ("new", new)):
        paths.append(os.path.join(work, name + suffix))
        with open(paths[-1], "wb") as out:
            out.write(data)
    result = subprocess.run([tool] + paths, capture_output=True).returncode
    if result != (0 if same else 1):
        failures.append("%s: exit %d, expected %d" % (what, result, 0 if same else 1))

width, height = 7, 5
rgb = bytes((x * 37 + y * 11 + c * 90) & 255 for y in range(height) for x in range(width) for c in range(3))
changed = bytearray(rgb)
changed[3 * (2 * width + 4) + 1] ^= 0x10
base = png(width, height, rgb)

check("the same file", base, base, True, ".png")
for kind in range(5):
    check("filter %d at level 9" % kind, base, png(width, height, rgb, kind, 9), True, ".png")
check("one sample changed", base, png(width, height, bytes(changed)), False, ".png")
check("one sample changed, other filter", base, png(width, height, bytes(changed), 4, 6), False, ".png")
check("another size of the same bytes", base, png(height, width, rgb), False, ".png")
check("a chunk more", base, png(width, height, rgb, extra=chunk(b"tEXt", b"Comment\0x")), False, ".png")
broken = bytearray(base)
broken[40] ^= 1
check("a broken CRC", base, bytes(broken), False, ".png")
check("not a PNG file", base, b"GIF89a", False, ".png")

geometry, more = bytes(range(40)), bytes(range(100, 112))
document = {"asset": {"version": "2.0"}, "images": [{"bufferView": 1, "mimeType": "image/png"}],
            "materials": [{"name": "wall"}]}
base = glb(document, [geometry, png(width, height, rgb), more])
check("glb: the same image in another stream, the views after it moved",
      base, glb(document, [geometry, png(width, height, rgb, 4, 9), more]), True, ".glb")
check("glb: a sample of the image changed",
      base, glb(document, [geometry, png(width, height, bytes(changed)), more]), False, ".glb")
check("glb: a byte of the data changed",
      base, glb(document, [geometry[:-1] + b"\xff", png(width, height, rgb), more]), False, ".glb")
check("glb: a view of the data longer",
      base, glb(document, [geometry, png(width, height, rgb), more + b"\0"]), False, ".glb")
other = json.loads(json.dumps(document))
other["materials"][0]["name"] = "floor"
check("glb: the JSON changed", base, glb(other, [geometry, png(width, height, rgb), more]), False, ".glb")
other = json.loads(json.dumps(document))
other["images"][0]["bufferView"] = 2
check("glb: the image in another view", base, glb(other, [geometry, more, png(width, height, rgb)]), False, ".glb")

for failure in failures:
    print(failure)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
