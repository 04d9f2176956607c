// The built-in sample world, converted as `make run` does it, loads in the
// browser with every file it names and no script error, plain and compressed,
// with and without animation.
import { test } from "node:test";
import assert from "node:assert/strict";
import { animatedFlags, convertWorld, openGlbInline, useSampleSuite } from "./support/harness.mjs";

const sample = useSampleSuite();

const variants = [
    ["static, plain", ["--submodels", "--sounds", "--static-sounds", "--no-compress"]],
    ["animated, plain", [...animatedFlags, "--no-compress"]],
    ["animated, compressed", [...animatedFlags, "--compress"]],
];

for (const [name, flags] of variants) {
    test(`sample world loads cleanly (${name})`, async () => {
        const dir = await sample.suite.tempDir();
        const world = await convertWorld(sample.pak, dir, ["--primary-pack", sample.pak, ...flags], "sample.wrl");
        const page = await sample.suite.open(world);
        try {
            // The world's own nodes are there: its viewpoints are named L1, L2, ...
            assert.ok(await page.has("L1"), "the world has no node L1");
            await new Promise(r => setTimeout(r, 1500)); // let timers and scripts run a little
            page.assertClean();
        } finally {
            await page.close();
        }
    });
}

// As `make run` converts it, the sample moves: its button opens its door, its
// train sets off on an input.
test("the sample's button opens its door and its train runs", async () => {
    const dir = await sample.suite.tempDir();
    const world = await convertWorld(sample.pak, dir, ["--primary-pack", sample.pak, ...animatedFlags, "--compress"], "sample.wrl");
    const page = await sample.suite.open(world);
    try {
        const [button] = await page.named("Button");
        const [door] = await page.named("Door");
        const [train] = await page.named("Train");
        assert.ok(button && door && train, "the sample has a Button, a Door and a Train");
        const moved = v => v.some(c => Math.abs(c) > 0.1);
        await page.send(button, "input");
        await page.waitForField(`${door}/TR`, "translation", moved, "the door opens");
        await page.send(train, "input");
        await page.waitForField(`${train}/TR`, "translation", moved, "the train sets off");
        page.assertClean();
    } finally {
        await page.close();
    }
});

// With --x3d the sample's X3D world beside the VRML one runs too: its scripts,
// its textures and the lightmap pages its MultiTextures name all load.
test("the sample's lit X3D world loads cleanly", async () => {
    const dir = await sample.suite.tempDir();
    const vrml = await convertWorld(sample.pak, dir,
        ["--primary-pack", sample.pak, ...animatedFlags, "--x3d", "--overbright", "--visibility", "--no-compress"], "sample.wrl");
    const page = await sample.suite.open(vrml.replace(/\.wrl$/, ".x3dv"));
    try {
        assert.ok(await page.has("L1"), "the world has no node L1");
        await new Promise(r => setTimeout(r, 1500));
        page.assertClean();
    } finally {
        await page.close();
    }
});

// With --glb the sample's binary glTF file loads in X_ITE, inlined in a small
// X3D world beside it, with its embedded textures and lightmap pages.
test("the sample's glTF file loads cleanly in an Inline", async () => {
    const dir = await sample.suite.tempDir();
    const vrml = await convertWorld(sample.pak, dir,
        ["--primary-pack", sample.pak, "--submodels", "--x3d", "--glb", "--no-compress"], "sample.wrl");
    const page = await openGlbInline(sample.suite, vrml);
    try {
        page.assertClean();
    } finally {
        await page.close();
    }
});
