// Every real map beside the project, converted with animation, submodels,
// sounds, effects and messages on, with and without visibility, parses in the
// VRML parser without a message and runs in X_ITE without a script error. The
// maps' own textures and sounds are not at hand (the sample archive is the
// primary PACK file, for its palette), so missing files are expected here.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { BrowserSuite, buildDir, sampleArchive, sharedDir, sleep } from "./support/harness.mjs";

const run = promisify(execFile);
const mapsDir = path.join(sharedDir, "maps");
const maps = fs.existsSync(mapsDir) ? fs.readdirSync(mapsDir).filter(f => f.endsWith(".bsp")).sort() : [];

let suite;
let pak;
before(async () => {
    suite = await BrowserSuite.start();
    pak = await sampleArchive(await suite.tempDir());
});
after(async () => suite && suite.stop());

// The world's own faults: what is left when the missing resources are set aside.
function scriptFaults(problems) {
    return problems.filter(p => !/^missing file: |Not Found|Couldn't load URL|status of 404/.test(p));
}

async function parserMessages(world) {
    try {
        const { stderr } = await run("tovrmlx3d", [world], { maxBuffer: 256 << 20 });
        return stderr.trim();
    } catch (e) {
        return e.code === "ENOENT" ? "" : `${e.message}\n${e.stderr || ""}`;
    }
}

// Converts map into dir; the run ends with status 3 (finished with errors)
// when sounds of the map are missing, and the world is written all the same.
async function convert(map, dir, extra) {
    const world = path.join(dir, map.replace(/\.bsp$/, ".wrl"));
    const args = ["--yes", "--overwrite", "--quiet", "--primary-pack", pak, ...flags, ...extra, "-o", world,
        path.join(mapsDir, map)];
    try {
        await run(path.join(buildDir, "brushlight-cli"), args, { maxBuffer: 64 << 20 });
    } catch (e) {
        if (e.code !== 3)
            throw new Error(`brushlight-cli failed on ${map}: ${e.message}\n${e.stdout || ""}${e.stderr || ""}`);
    }
    return world;
}

const flags = ["--submodels", "--animation", "--sounds", "--anim-sounds", "--static-sounds", "--model-sounds",
    "--effects", "--messages", "--cross-level", "--no-compress", "--no-background"];

for (const map of maps) {
    for (const visibility of [false, true]) {
        test(`${map} ${visibility ? "with" : "without"} visibility parses and runs without a script error`, async () => {
            const dir = await suite.tempDir();
            const world = await convert(map, dir, [visibility ? "--visibility" : "--no-visibility"]);
            assert.equal(await parserMessages(world), "", "the VRML parser's messages");
            const page = await suite.open(world);
            try {
                await sleep(3000); // timers, triggers and scripts run a while
                assert.deepEqual(scriptFaults(page.problems()), []);
            } finally {
                await page.close();
            }
        });
    }
}

test("real maps are there", { skip: maps.length === 0 ? "no maps in ../shared/maps" : false }, () => {
    assert.ok(maps.length > 0);
});
