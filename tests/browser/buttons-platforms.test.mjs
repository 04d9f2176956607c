// Buttons and platforms in the browser: a button goes in on input, its output
// reaches its target and it comes back after its wait; a targeted platform
// starts at the top, goes down on input, rises when stepped on, and the loop
// sound of its ride stops with the ride, also after a ride shorter than the
// start sound.
import { test } from "node:test";
import assert from "node:assert/strict";
import { fixturePoint, sleep, useFixtureWorld } from "./support/harness.mjs";

// *1 a button that opens the door *2 and comes back after 1 s; *3 a
// platform that rides 128 units (VRML 6.4) at 40 units a second; *4 one that
// rides 16 units (0.4 s, shorter than its 1.5 s start sound); the buttons *5
// and *6 target them.
const entities = `
{ "classname" "func_button" "model" "*1" "target" "door1" "wait" "1" }
{ "classname" "func_door" "model" "*2" "targetname" "door1" "angle" "-1" "speed" "200" "wait" "5" }
{ "classname" "func_plat" "model" "*3" "targetname" "lift" "height" "128" "speed" "400" }
{ "classname" "func_plat" "model" "*4" "targetname" "step" "height" "16" "speed" "400" }
{ "classname" "func_button" "model" "*5" "target" "lift" }
{ "classname" "func_button" "model" "*6" "target" "step" }
`;
const brushes = [
    [0, -16, 48, 8, 16, 80],
    [300, -64, 0, 316, 64, 128],
    [-400, -64, 0, -272, 64, 16],
    [-400, 400, 0, -272, 528, 16],
    [900, 0, 0, 908, 16, 16],
    [900, 100, 0, 908, 116, 16],
];
const far = fixturePoint([800, 800, 64]);
const onLift = fixturePoint([-336, 0, 40]);

const fixture = useFixtureWorld(entities, brushes);

async function openWorld() {
    const page = await fixture.open();
    await page.addViewpoint("Far", far, { bind: true });
    await page.addViewpoint("OnLift", onLift);
    return page;
}

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-3);

test("a button goes in on input, opens its door and comes back after its wait", async () => {
    const page = await openWorld();
    try {
        const [button] = await page.named("Button");
        const [door] = await page.named("Door");
        assert.ok(button && door, "the world has a Button and a Door");
        assert.ok(near(await page.get(`${button}/TR`, "translation"), [0, 0, 0]));
        await page.send(button, "input");
        const pressed = Date.now();
        // In by its depth less its lip: 8 - 4 map units along map +x.
        await page.waitForField(`${button}/TR`, "translation", v => near(v, [0, 0, -0.2]), "the button is in");
        await page.waitForField(`${door}/TR`, "translation", v => v[1] > 0.5, "its door opens");
        await page.waitForField(`${button}/TR`, "translation", v => near(v, [0, 0, 0]), "the button is back");
        const held = (Date.now() - pressed) / 1000;
        assert.ok(held > 0.8 && held < 5, `the button came back after ${held} s; its wait is 1 s`);
        // Back out, it can be pressed again.
        await page.send(button, "input");
        await page.waitForField(`${button}/TR`, "translation", v => near(v, [0, 0, -0.2]), "the button is in again");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a targeted platform starts at the top, goes down on input and rises when stepped on", async () => {
    const page = await openWorld();
    try {
        const [lift] = await page.named("Plat");
        assert.ok(lift, "the world has a Plat");
        await sleep(500);
        assert.ok(near(await page.get(`${lift}/TR`, "translation"), [0, 0, 0]), "the platform starts at the top");
        await page.send(lift, "input");
        await page.waitForField(`${lift}/TR`, "translation", v => near(v, [0, -6.4, 0]), "the platform is down");
        await sleep(1500);
        assert.ok(near(await page.get(`${lift}/TR`, "translation"), [0, -6.4, 0]), "the platform left the bottom by itself");
        await page.bind("OnLift");
        await page.waitForField(`${lift}/TR`, "translation", v => near(v, [0, 0, 0]), "the platform rose");
        // It stays up while the viewer is on it.
        await sleep(4500);
        assert.ok(near(await page.get(`${lift}/TR`, "translation"), [0, 0, 0]), "the platform went down under the viewer");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a viewer who steps on while the platform waits at the top or goes down is carried up", async () => {
    const page = await openWorld();
    try {
        const [lift] = await page.named("Plat");
        const height = async () => (await page.get(`${lift}/TR`, "translation"))[1];
        const sensor = `${lift}/PS`;
        await page.send(lift, "input");
        await page.waitFor(height, y => Math.abs(y + 6.4) < 1e-3, "the platform is down");
        // On and off again while it rises: at the top it waits 3 s to go down.
        await page.bind("OnLift");
        await page.waitFor(height, y => y > -6.3, "the platform rises");
        await page.bind("Far");
        await page.waitForField(sensor, "isActive", v => v === false, "the viewer is off");
        await page.waitFor(height, y => Math.abs(y) < 1e-3, "the platform is up");
        // Back on during that wait: the descent is put off for as long as the viewer stays.
        await page.bind("OnLift");
        await page.waitForField(sensor, "isActive", v => v === true, "the viewer is on");
        for (let i = 0; i < 10; ++i) {
            await sleep(500);
            assert.ok(Math.abs(await height()) < 1e-3, "the platform went down under the viewer");
        }
        // Off, and on again while it goes down: it comes back up.
        await page.bind("Far");
        await page.waitFor(height, y => y < -0.5, "the platform goes down", { timeout: 20000 });
        await page.bind("OnLift");
        await page.waitFor(height, y => Math.abs(y + 6.4) < 0.05, "the platform reaches the bottom");
        await page.waitFor(height, y => Math.abs(y) < 1e-3, "the platform carries the viewer up");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("the loop sound of a ride stops with the ride, also after a ride shorter than the start sound", async () => {
    const page = await openWorld();
    try {
        const [lift, step] = await page.named("Plat");
        const [liftSpeaker, stepSpeaker] = await page.named("PlatSpeaker");
        assert.ok(step && stepSpeaker, "the world has two platforms with speakers");
        // A long ride: the loop follows the start sound and stops at the bottom.
        await page.send(lift, "input");
        await page.waitForField(`${liftSpeaker}/SC/@acMid`, "isActive", v => v === true, "the loop sound plays");
        await page.waitForField(`${lift}/TR`, "translation", v => near(v, [0, -6.4, 0]), "the platform is down");
        await page.waitForField(`${liftSpeaker}/SC/@acMid`, "isActive", v => v === false, "the loop sound stops");
        // A short ride: over before its start sound is.
        await page.send(step, "input");
        await page.waitForField(`${step}/TR`, "translation", v => near(v, [0, -0.8, 0]), "the step is down");
        for (let i = 0; i < 6; ++i) {
            await sleep(500);
            assert.equal(await page.get(`${stepSpeaker}/SC/@acMid`, "isActive"), false, "the loop sound plays after the ride");
        }
        page.assertClean();
    } finally {
        await page.close();
    }
});
