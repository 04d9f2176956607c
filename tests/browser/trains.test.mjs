// Trains in the browser: an untargeted train moves from the load, stops
// exactly at the corner where its path breaks and at its end, and, not being
// a toggle train, starts no more once an input has started it; a train
// stopped by an input resumes from where it stopped; a looping train keeps
// going.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, useFixtureWorld } from "./support/harness.mjs";

// *1 runs A -> B (1 s), stops there (wait -1), then on input B -> C (1 s), the
// end. *2 waits for its input (it is targeted; the button *3 targets it) and
// runs D -> E in 10 s, toggled: inputs stop and start it. *4 loops F, G, H, F.
const entities = `
{ "classname" "func_train" "model" "*1" "target" "A" "speed" "300" }
{ "classname" "path_corner" "targetname" "A" "target" "B" "origin" "-600 -600 0" }
{ "classname" "path_corner" "targetname" "B" "target" "C" "origin" "-300 -600 0" "wait" "-1" }
{ "classname" "path_corner" "targetname" "C" "origin" "-300 -300 0" }
{ "classname" "func_train" "model" "*2" "target" "D" "targetname" "slow" "speed" "60" "spawnflags" "2" }
{ "classname" "path_corner" "targetname" "D" "target" "E" "origin" "0 600 0" }
{ "classname" "path_corner" "targetname" "E" "origin" "600 600 0" }
{ "classname" "func_button" "model" "*3" "target" "slow" }
{ "classname" "func_train" "model" "*4" "target" "F" "speed" "400" }
{ "classname" "path_corner" "targetname" "F" "target" "G" "origin" "600 -600 0" }
{ "classname" "path_corner" "targetname" "G" "target" "H" "origin" "800 -600 0" }
{ "classname" "path_corner" "targetname" "H" "target" "F" "origin" "800 -400 0" }
`;
const brushes = [
    [0, 0, 0, 32, 32, 32],
    [0, 100, 0, 32, 132, 32],
    [900, 0, 0, 908, 16, 16],
    [0, 200, 0, 32, 232, 32],
];

const fixture = useFixtureWorld(entities, brushes);

// The trains by the times of their segments: the one with a break (two
// segments), the slow one (10 s) and the looping one.
async function trains(page) {
    const found = {};
    for (const name of await page.named("Train")) {
        const cycles = await page.get(name, "cycles");
        found[cycles.length === 2 ? "breaking" : Math.abs(cycles[0] - 10) < 1e-3 ? "slow" : "looping"] = name;
    }
    assert.ok(found.breaking && found.slow && found.looping, `trains ${JSON.stringify(found)}`);
    return found;
}

const exactly = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-4);
const distance = (a, b) => Math.hypot(...a.map((v, i) => v - b[i]));

test("a train moves from the load, stops exactly at its break corner and at its end, and a further input does not start it again", async () => {
    const page = await fixture.open();
    try {
        const train = (await trains(page)).breaking;
        const position = () => page.get(`${train}/TR`, "translation");
        // B - A is map +x 300: VRML z -15; C - A adds map +y 300: VRML x -15.
        await page.waitFor(position, v => v[2] < -0.5, "the train moves from the load");
        await page.waitFor(position, v => exactly(v, [0, 0, -15]), "the train stands exactly at B");
        await sleep(1500);
        assert.ok(exactly(await position(), [0, 0, -15]), "the train left its break corner by itself");
        await page.send(train, "input");
        await page.waitFor(position, v => exactly(v, [-15, 0, -15]), "the train stands exactly at C");
        // Not a toggle train: the input at B was the one that may start it.
        await page.send(train, "input");
        for (let i = 1; i <= 4; ++i) {
            await sleep(500);
            const at = await position();
            assert.ok(exactly(at, [-15, 0, -15]), `${i * 0.5} s after a further input the train is at ${at}, not at its end C`);
        }
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a train stopped by an input resumes from where it stopped", async () => {
    const page = await fixture.open();
    try {
        const { slow } = await trains(page);
        const position = async () => (await page.get(`${slow}/TR`, "translation"))[2];
        await sleep(1000);
        assert.equal(await position(), 0, "the targeted train moved before its input");
        // 600 units in 10 s: VRML z runs from 0 to -30, 3 a second.
        await page.send(slow, "input");
        await page.waitFor(position, z => z < -6, "the train is under way");
        await page.send(slow, "input");
        const stopped = await position();
        await sleep(1000);
        assert.ok(Math.abs((await position()) - stopped) < 0.5, "the train goes on after being stopped");
        // Started again it goes on from there: never back towards its start.
        const before = await position();
        await page.send(slow, "input");
        const start = Date.now();
        let z = before;
        while (Date.now() - start < 2000) {
            z = await position();
            assert.ok(z < before + 0.1, `the train went back to ${z}; it stopped at ${before}`);
            await sleep(50);
        }
        assert.ok(z < before - 0.3, `the train stands at ${z} after its input; it stopped at ${before}`);
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a train on a closed path keeps going round", async () => {
    const page = await fixture.open();
    try {
        const loop = (await trains(page)).looping;
        const position = () => page.get(`${loop}/TR`, "translation");
        // G - F is map +x 200 (VRML z -10), H - F adds map +y 200 (VRML x -10).
        for (let round = 0; round < 2; ++round) {
            await page.waitFor(position, v => distance(v, [-10, 0, -10]) < 0.5, `round ${round}: near H`);
            await page.waitFor(position, v => distance(v, [0, 0, 0]) < 0.5, `round ${round}: back near F`);
        }
        page.assertClean();
    } finally {
        await page.close();
    }
});
