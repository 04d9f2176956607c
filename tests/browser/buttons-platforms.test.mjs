// Buttons and platforms in the browser: a button goes in on input, its output
// reaches its target (a door that stays open for its own wait) and it comes
// back after its wait, the Button's 3 s without a wait key, never with a
// negative one; a targeted platform starts at the top, goes down on input
// (an input at the bottom leaves it there), rises when stepped on, waits 3 s
// at the top without a rider or 1 s after its rider left, and the loop sound
// of its ride stops with the ride, also after a ride shorter than the start
// sound.
import { test } from "node:test";
import assert from "node:assert/strict";
import { fixturePoint, sleep, useFixtureWorld } from "./support/harness.mjs";

// *1 a button that opens the door *2 (up 120 units, VRML 6, in 0.6 s; open
// for 5 s) and comes back after 5 s; *3 a platform that rides 128 units (VRML
// 6.4) at 40 units a second; *4 one that rides 16 units (0.4 s, shorter than
// its 1.5 s start sound); the buttons *5 and *6, without a wait key, target
// them; the button *7, which stays in once pressed, shows the wall *8.
const entities = `
{ "classname" "func_button" "model" "*1" "target" "door1" "wait" "5" }
{ "classname" "func_door" "model" "*2" "targetname" "door1" "angle" "-1" "speed" "200" "wait" "5" }
{ "classname" "func_plat" "model" "*3" "targetname" "lift" "height" "128" "speed" "400" }
{ "classname" "func_plat" "model" "*4" "targetname" "step" "height" "16" "speed" "400" }
{ "classname" "func_button" "model" "*5" "target" "lift" }
{ "classname" "func_button" "model" "*6" "target" "step" }
{ "classname" "func_button" "model" "*7" "target" "bell" "wait" "-1" }
{ "classname" "func_wall" "model" "*8" "targetname" "bell" "spawnflags" "2" }
`;
const brushes = [
    [0, -16, 48, 8, 16, 80],
    [300, -64, 0, 316, 64, 128],
    [-400, -64, 0, -272, 64, 16],
    [-400, 400, 0, -272, 528, 16],
    [900, 0, 0, 908, 16, 16],
    [900, 100, 0, 908, 116, 16],
    [900, 200, 0, 908, 216, 16],
    [600, 600, 0, 616, 616, 16],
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
// In by its depth less its lip: 8 - 4 map units along map +x, VRML -z (every
// button of the fixture).
const pressedIn = v => near(v, [0, 0, -0.2]);
const out = v => near(v, [0, 0, 0]);

test("a button goes in on input, opens its door, which stays open for its wait, and comes back after its wait", async () => {
    const page = await openWorld();
    try {
        const [button] = await page.named("Button");
        const [door] = await page.named("Door");
        assert.ok(button && door, "the world has a Button and a Door");
        assert.ok(out(await page.get(`${button}/TR`, "translation")));
        const pressed = await page.now();
        await page.send(button, "input");
        await page.waitForField(`${button}/TR`, "translation", pressedIn, "the button is in");
        const doorHeight = async () => (await page.get(`${door}/TR`, "translation"))[1];
        // The button's wait and the door's run at the same time: each is timed by a watch of its own.
        const [back, doorOpen] = await Promise.all([
            page.waitForField(`${button}/TR`, "translation", out, "the button is back").then(() => page.now()),
            (async () => {
                await page.waitFor(doorHeight, y => Math.abs(y - 6) < 1e-3, "its door is open");
                const opened = await page.now();
                await page.waitFor(doorHeight, y => y < 6 - 1e-3, "its door starts to close");
                const closing = await page.now();
                await page.waitFor(doorHeight, y => Math.abs(y) < 1e-3, "its door is closed");
                return closing - opened;
            })(),
        ]);
        const held = back - pressed;
        assert.ok(held > 4.7 && held < 10, `the button came back after ${held} s; its wait is 5 s`);
        assert.ok(doorOpen > 4.3 && doorOpen < 9, `its door stayed open ${doorOpen} s; its wait is 5 s`);
        // Back out, it can be pressed again.
        await page.send(button, "input");
        await page.waitForField(`${button}/TR`, "translation", pressedIn, "the button is in again");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a button without a wait key stays in 3 s; one with a negative wait stays in and fires only once", async () => {
    const page = await openWorld();
    try {
        const buttons = await page.named("Button");
        assert.equal(buttons.length, 4, `the world's buttons: ${JSON.stringify(buttons)}`);
        // *5, which sends the lift down, and *7, which shows the wall.
        const [, plain, , stuck] = buttons;
        const [wall] = await page.named("Wall");
        assert.equal(await page.get(`${wall}/SW`, "whichChoice"), -1, "the wall starts hidden");
        await page.send(plain, "input");
        await page.send(stuck, "input");
        // A button's output is the time it was pressed.
        const pressed = await page.waitForField(plain, "output", v => v > 0, "the button without a wait key fires");
        const fired = await page.waitForField(stuck, "output", v => v > 0, "the button with a negative wait fires");
        await page.waitForField(`${plain}/TR`, "translation", pressedIn, "the button without a wait key is in");
        await page.waitForField(`${wall}/SW`, "whichChoice", v => v === 0, "the wall appears");
        await page.waitForField(`${plain}/TR`, "translation", out, "the button without a wait key is back");
        const held = (await page.now()) - pressed;
        assert.ok(held > 2.7 && held < 6, `the button without a wait key came back after ${held} s; the Button waits 3 s`);
        // Longer than every positive wait of a button here: still in, and a
        // further input neither moves it nor fires it.
        while ((await page.now()) < fired + 6)
            await sleep(250);
        assert.ok(pressedIn(await page.get(`${stuck}/TR`, "translation")), "the button with a negative wait came back");
        await page.send(stuck, "input");
        for (let i = 1; i <= 4; ++i) {
            await sleep(500);
            assert.ok(pressedIn(await page.get(`${stuck}/TR`, "translation")), `the button with a negative wait came back ${i * 0.5} s after a further input`);
            assert.equal(await page.get(stuck, "output"), fired, "the button with a negative wait fired again");
            assert.equal(await page.get(`${wall}/SW`, "whichChoice"), 0, "the wall switched again");
        }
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
        // An input only sends it down: at the bottom it stays there.
        await page.send(lift, "input");
        for (let i = 1; i <= 5; ++i) {
            await sleep(500);
            assert.ok(near(await page.get(`${lift}/TR`, "translation"), [0, -6.4, 0]), `the platform left the bottom ${i * 0.5} s after an input there`);
        }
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
        await page.record(`${lift}/TR`, "translation");
        await page.bind("OnLift");
        await page.waitFor(height, y => Math.abs(y) < 1e-3, "the platform carries the viewer up");
        // The bottom is reached for a frame only, so it is read from every value the
        // platform took on its way, not from a poll.
        const lowest = Math.min(...(await page.recorded(`${lift}/TR`, "translation")).map(v => v[1]));
        assert.ok(Math.abs(lowest + 6.4) < 0.05, `the platform reached the bottom first (lowest ${lowest})`);
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a platform waits 3 s at the top after a ride without its rider, and goes down 1 s after its rider stepped off", async () => {
    const page = await openWorld();
    try {
        const [lift] = await page.named("Plat");
        const height = async () => (await page.get(`${lift}/TR`, "translation"))[1];
        const atTop = y => Math.abs(y) < 1e-3;
        const atBottom = y => Math.abs(y + 6.4) < 1e-3;
        const sensor = `${lift}/PS`;
        await page.send(lift, "input");
        await page.waitFor(height, atBottom, "the platform is down");
        // A ride up that the viewer leaves on the way.
        await page.bind("OnLift");
        await page.waitFor(height, y => y > -6.3, "the platform rises");
        await page.bind("Far");
        await page.waitForField(sensor, "isActive", v => v === false, "the viewer is off");
        await page.waitFor(height, atTop, "the platform is up", { interval: 50 });
        const arrived = await page.now();
        await page.waitFor(height, y => y < -1e-3, "the platform goes down", { interval: 50 });
        const waited = (await page.now()) - arrived;
        assert.ok(waited > 2.5 && waited < 6, `the platform went down ${waited} s after it reached the top; it waits 3 s`);
        // A ride up with the viewer on it, who steps off at the top.
        await page.waitFor(height, atBottom, "the platform is down again");
        await page.bind("OnLift");
        await page.waitFor(height, atTop, "the platform carries the viewer up");
        await sleep(1000);
        await page.bind("Far");
        await page.waitForField(sensor, "isActive", v => v === false, "the viewer stepped off", { interval: 50 });
        const left = await page.now();
        await page.waitFor(height, y => y < -1e-3, "the platform goes down without its rider", { interval: 50 });
        const after = (await page.now()) - left;
        assert.ok(after > 0.5 && after < 2.4, `the platform went down ${after} s after its rider stepped off; it waits 1 s`);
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
