// The real maps beside the project (made by others), converted with
// animation, submodels and sounds on: a VRML parser accepts each world without
// a message and it runs in the browser without a script error. Also with
// effects, messages and cross-level jumps, with and without visibility, and the
// sample archive as the primary PACK file for its palette: the maps' own
// textures and sounds are not in it, so missing files are expected there and
// only the world's own faults count. Skipped when the maps are absent.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { animatedFlags, buildDir, convertWorld, haveParser, openGlbInline, parserMessages, sharedDir, sleep, useSampleSuite } from "./support/harness.mjs";

const mapsDir = path.join(sharedDir, "maps");
const maps = fs.existsSync(mapsDir) ? fs.readdirSync(mapsDir).filter(f => f.endsWith(".bsp")).sort() : [];
const run = promisify(execFile);

const sample = useSampleSuite(maps.length > 0);

if (maps.length === 0)
    test("real maps", { skip: `no maps in ${mapsDir}` }, () => {});

// Converts map into dir with the sample archive as primary PACK file; the run
// ends with status 3 (finished with errors) when the map's sounds are missing,
// and the world is written all the same.
async function convertWithSamplePack(map, dir, flags) {
    const world = path.join(dir, map.replace(/\.bsp$/, ".wrl"));
    const args = ["--yes", "--overwrite", "--quiet", "--primary-pack", sample.pak, ...flags, "-o", world, path.join(mapsDir, map)];
    try {
        await run(path.join(buildDir, "brushlight-cli"), args, { maxBuffer: 64 << 20 });
    } catch (e) {
        if (e.code !== 3)
            throw new Error(`brushlight-cli failed on ${map}: ${e.message}\n${e.stdout || ""}${e.stderr || ""}`);
    }
    return world;
}

// The world's own faults: what is left when the missing resources are set aside.
function scriptFaults(problems) {
    return problems.filter(p => !/^missing file: |Not Found|Couldn't load URL|status of 404/.test(p));
}

const withEffects = [...animatedFlags, "--effects", "--messages", "--cross-level", "--no-compress", "--no-background"];
const variants = [
    { name: "animated", convert: (map, dir) => convertWorld(path.join(mapsDir, map), dir, [...animatedFlags, "--no-compress"]),
      faults: page => page.problems() },
    { name: "with effects and messages", convert: (map, dir) => convertWithSamplePack(map, dir, [...withEffects, "--no-visibility"]),
      faults: page => scriptFaults(page.problems()) },
    { name: "with effects, messages and visibility", convert: (map, dir) => convertWithSamplePack(map, dir, [...withEffects, "--visibility"]),
      faults: page => scriptFaults(page.problems()) },
    // The X3D world beside the VRML one, with the map's light: its lightmap
    // pages are its own files, so nothing may be missing.
    { name: "lit, as X3D", convert: async (map, dir) =>
        (await convertWorld(path.join(mapsDir, map), dir, [...animatedFlags, "--no-compress", "--x3d", "--visibility"])).replace(/\.wrl$/, ".x3dv"),
      faults: page => page.problems() },
];

for (const map of maps) {
    for (const variant of variants) {
        test(`${map} converts ${variant.name}, parses and runs`, async () => {
            const dir = await sample.suite.tempDir();
            const world = await variant.convert(map, dir);
            if (await haveParser()) {
                assert.deepEqual(await parserMessages(world), [], `tovrmlx3d on ${map}`);
            }
            const page = await sample.suite.open(world);
            try {
                await sleep(2000); // let the scripts run a little
                assert.deepEqual(variant.faults(page), []);
            } finally {
                await page.close();
            }
        });
    }
}

// The map's binary glTF files, with the light as a lightmap slot and baked:
// X_ITE loads each (inlined) without a message.
for (const map of maps) {
    for (const flags of [["--glb"], ["--glb-baked"]]) {
        test(`${map}'s ${flags[0].slice(2)} file loads in X_ITE without a message`, async () => {
            const dir = await sample.suite.tempDir();
            const world = await convertWorld(path.join(mapsDir, map), dir, ["--submodels", "--no-textures", ...flags]);
            const page = await openGlbInline(sample.suite, world);
            try {
                await sleep(500);
                assert.deepEqual(page.problems(), []);
            } finally {
                await page.close();
            }
        });
    }
}
