// The real maps beside the project (made by others), converted with
// animation, submodels and sounds on: a VRML parser accepts each world without
// a message and it runs in the browser without a script error. Skipped when
// the maps are absent.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { BrowserSuite, animatedFlags, convertWorld, sharedDir, sleep } from "./support/harness.mjs";

const mapsDir = path.join(sharedDir, "maps");
const maps = fs.existsSync(mapsDir) ? fs.readdirSync(mapsDir).filter(f => f.endsWith(".bsp")).sort() : [];
const run = promisify(execFile);

let suite;
before(async () => {
    if (maps.length > 0)
        suite = await BrowserSuite.start();
});
after(async () => suite && suite.stop());

if (maps.length === 0)
    test("real maps", { skip: `no maps in ${mapsDir}` }, () => {});

async function haveParser() {
    try {
        await run("tovrmlx3d", ["--version"]);
        return true;
    } catch {
        return false;
    }
}

for (const map of maps) {
    test(`${map} converts, parses and runs`, async () => {
        const dir = await suite.tempDir();
        const world = await convertWorld(path.join(mapsDir, map), dir, [...animatedFlags, "--no-compress"]);
        if (await haveParser()) {
            const { stderr } = await run("tovrmlx3d", [world, "--encoding", "classic"], { maxBuffer: 256 << 20 });
            assert.equal(stderr, "", `tovrmlx3d on ${map}`);
        }
        const page = await suite.open(world);
        try {
            await sleep(2000); // let the scripts run a little
            page.assertClean();
        } finally {
            await page.close();
        }
    });
}
