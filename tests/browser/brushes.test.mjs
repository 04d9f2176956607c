// Walls, explosives, rotating brushes and water in the browser: a wall toggles,
// an explosive breaks once (and one that spawns on a trigger first appears),
// a rotating brush turns from the load or from its input, water moves and
// stays.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, useFixtureWorld } from "./support/harness.mjs";

// The buttons give the brushes they target names the test can reach.
const entities = `
{ "classname" "func_wall" "model" "*1" "targetname" "go" "spawnflags" "2" }
{ "classname" "func_explosive" "model" "*2" "targetname" "boom" }
{ "classname" "func_explosive" "model" "*3" "targetname" "late" "spawnflags" "1" }
{ "classname" "func_rotating" "model" "*4" "origin" "-400 0 0" "speed" "180" "spawnflags" "1" "targetname" "spin" }
{ "classname" "func_rotating" "model" "*5" "origin" "-400 300 0" "targetname" "go" }
{ "classname" "func_water" "model" "*6" "targetname" "go" "angle" "-1" }
{ "classname" "func_button" "model" "*7" "target" "go" }
{ "classname" "func_button" "model" "*8" "target" "boom" }
{ "classname" "func_button" "model" "*9" "target" "late" }
{ "classname" "func_button" "model" "*10" "target" "spin" }
`;
const brushes = [
    [0, 0, 0, 64, 8, 96],
    [100, 0, 0, 132, 32, 32],
    [200, 0, 0, 232, 32, 32],
    [-16, -16, -16, 16, 16, 16],
    [-16, -16, -16, 16, 16, 16],
    [300, 300, -64, 400, 400, 0],
    [900, 0, 0, 908, 16, 16],
    [900, 100, 0, 908, 116, 16],
    [900, 200, 0, 908, 216, 16],
    [900, 300, 0, 908, 316, 16],
];

const fixture = useFixtureWorld(entities, brushes);

test("a wall toggles and an explosive breaks once", async () => {
    const page = await fixture.open();
    try {
        const [wall] = await page.named("Wall");
        const [boom, late] = await page.named("Explosive");
        assert.equal(await page.get(`${wall}/SW`, "whichChoice"), -1, "the wall starts hidden");
        for (const shown of [0, -1, 0]) {
            await page.send(wall, "input");
            await page.waitForField(`${wall}/SW`, "whichChoice", v => v === shown, `the wall switches to ${shown}`);
        }
        assert.equal(await page.get(`${boom}/SW`, "whichChoice"), 0, "the explosive is there");
        await page.send(boom, "input");
        await page.waitForField(`${boom}/SW`, "whichChoice", v => v === -1, "the explosive breaks");
        await page.send(boom, "input");
        await sleep(300);
        assert.equal(await page.get(`${boom}/SW`, "whichChoice"), -1, "a broken explosive came back");
        // Spawned by a trigger: appears, then breaks for good.
        assert.equal(await page.get(`${late}/SW`, "whichChoice"), 1, "the late explosive is not there yet");
        for (const state of [0, -1, -1]) {
            await page.send(late, "input");
            await page.waitForField(`${late}/SW`, "whichChoice", v => v === state, `the late explosive is ${state}`);
        }
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a rotating brush turns from the load, or from its input", async () => {
    const page = await fixture.open();
    try {
        // The one that starts on has no stop time.
        const names = await page.named("Rotating");
        const stops = await Promise.all(names.map(name => page.get(name, "disabled")));
        const spinning = names[stops.indexOf(0)];
        const waiting = names[stops.indexOf(1)];
        assert.ok(spinning && waiting, `rotating brushes ${names} with stop times ${stops}`);
        const angle = async name => (await page.get(`${name}/TR`, "rotation"))[3];
        // Half a turn a second: the angle changes between two looks.
        const first = await angle(spinning);
        await page.waitFor(() => angle(spinning), a => Math.abs(a - first) > 0.3, "the brush turns from the load");
        await sleep(1000);
        assert.equal(await angle(waiting), 0, "the waiting brush turned before its input");
        await page.send(waiting, "input");
        await page.waitFor(() => angle(waiting), a => a > 0.3, "the brush turns after its input");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("water moves on input and stays there", async () => {
    const page = await fixture.open();
    try {
        const [water] = await page.named("Door");
        const height = async () => (await page.get(`${water}/TR`, "translation"))[1];
        await page.send(water, "input");
        // Up by its height, 64 units at 25 a second: VRML 3.2 in 2.56 s.
        await page.waitFor(height, y => Math.abs(y - 3.2) < 1e-3, "the water is up");
        await sleep(2000);
        assert.ok(Math.abs((await height()) - 3.2) < 1e-3, "the water went back by itself");
        await page.send(water, "input");
        await page.waitFor(height, y => Math.abs(y) < 1e-3, "the water is down again");
        page.assertClean();
    } finally {
        await page.close();
    }
});
