// Doors in the browser: a sliding door opens on approach in its cycle, stays
// open while the viewer is near, closes after its wait, opens again for a
// viewer who comes back while it waits or while it closes; a rotating door
// turns about its hinge; a toggle door moved by inputs stays where each input
// sends it, and a door with a negative wait stays open for good.
import { test } from "node:test";
import assert from "node:assert/strict";
import { fixturePoint, sleep, useFixtureWorld } from "./support/harness.mjs";

// A door that slides up 120 units (VRML 6) in 2.4 s and waits 2 s, and a
// rotating door stored around its hinge, placed at 400 600 48, that turns
// 90 degrees in 1 s. The buttons *5 and *6, far from the viewer, make *3 and
// *4 targets, which only inputs move (no sensor near them): *3 a toggle door
// with a wait of 2 s, *4 a door with a wait of -1, both sliding up 88 units
// (VRML 4.4) in 0.88 s.
const entities = `
{ "classname" "func_door" "model" "*1" "angle" "-1" "speed" "50" "wait" "2" }
{ "classname" "func_door_rotating" "model" "*2" "origin" "400 600 48" "speed" "90" }
{ "classname" "func_door" "model" "*3" "targetname" "gate" "angle" "-1" "speed" "100" "wait" "2" "spawnflags" "32" }
{ "classname" "func_door" "model" "*4" "targetname" "latch" "angle" "-1" "speed" "100" "wait" "-1" }
{ "classname" "func_button" "model" "*5" "target" "gate" }
{ "classname" "func_button" "model" "*6" "target" "latch" }
`;
const brushes = [
    [0, -64, 0, 16, 64, 128],
    [0, -4, -48, 64, 4, 48],
    [-400, 300, 0, -384, 400, 96],
    [-400, 500, 0, -384, 600, 96],
    [900, 0, 0, 908, 16, 16],
    [900, 100, 0, 908, 116, 16],
];
const nearSliding = fixturePoint([-40, 0, 64]);
const nearRotating = fixturePoint([420, 660, 64]);
const far = fixturePoint([-800, -800, 64]);

const fixture = useFixtureWorld(entities, brushes);

const height = async (page, door) => (await page.get(`${door}/TR`, "translation"))[1];
const open = y => Math.abs(y - 6) < 1e-3;
const closed = y => Math.abs(y) < 1e-3;

// A fresh page with the viewer far from both doors; the sliding door's name and its sensor's.
async function openWorld() {
    const page = await fixture.open();
    await page.addViewpoint("Far", far, { bind: true });
    await page.addViewpoint("NearSliding", nearSliding);
    await page.addViewpoint("NearRotating", nearRotating);
    const [door] = await page.named("Door");
    const [sensor] = await page.named("ProximitySensor");
    assert.ok(door && sensor, "the world has a Door and a ProximitySensor");
    return { page, door, sensor };
}

async function openOnApproach(page, door) {
    await page.bind("NearSliding");
    await page.waitFor(() => height(page, door), y => y > 0.01, "the door starts to open");
    const start = Date.now();
    await page.waitFor(() => height(page, door), open, "the door is open");
    return (Date.now() - start) / 1000;
}

test("a sliding door opens in its cycle and closes after its wait", async () => {
    const { page, door } = await openWorld();
    try {
        assert.deepEqual(await page.get(`${door}/TR`, "translation"), [0, 0, 0]);
        const opening = await openOnApproach(page, door);
        assert.ok(opening > 1.6 && opening < 6, `opening took ${opening} s, its cycle is 2.4 s`);
        const left = Date.now();
        await page.bind("Far");
        await page.waitFor(() => height(page, door), y => y < 6 - 1e-3, "the door starts to close", { timeout: 20000 });
        const waited = (Date.now() - left) / 1000;
        assert.ok(waited > 1.8, `the door began to close ${waited} s after the viewer left; its wait is 2 s`);
        await page.waitFor(() => height(page, door), closed, "the door is closed");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a door stays open while the viewer is near and when the viewer comes back during its wait", async () => {
    const { page, door, sensor } = await openWorld();
    try {
        await openOnApproach(page, door);
        // Longer than its wait and a cycle: still open.
        await sleep(5000);
        assert.ok(open(await height(page, door)), "the door closed on a viewer standing in it");
        // Away and back before the wait ends: the pending close is put off.
        await page.bind("Far");
        await page.waitForField(sensor, "isActive", v => v === false, "the viewer has left");
        await page.bind("NearSliding");
        await page.waitForField(sensor, "isActive", v => v === true, "the viewer is back");
        for (let i = 0; i < 10; ++i) {
            await sleep(500);
            assert.ok(open(await height(page, door)), `the door moved ${i * 0.5} s after the viewer came back`);
        }
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a door that closes opens again for a viewer who arrives meanwhile", async () => {
    const { page, door, sensor } = await openWorld();
    try {
        await openOnApproach(page, door);
        await page.bind("Far");
        await page.waitFor(() => height(page, door), y => y < 6 - 1e-3, "the door starts to close", { timeout: 20000 });
        await page.bind("NearSliding");
        await page.waitForField(sensor, "isActive", v => v === true, "the viewer is back");
        await page.waitFor(() => height(page, door), open, "the door opens again");
        await sleep(3000);
        assert.ok(open(await height(page, door)), "the door closed on the viewer");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a rotating door turns about its hinge", async () => {
    const { page } = await openWorld();
    try {
        const [door] = await page.named("DoorRotating");
        assert.ok(door, "the world has a DoorRotating");
        await page.bind("NearRotating");
        const turned = r => Math.abs(r[3] - Math.PI / 2) < 1e-3 && Math.abs(r[1] - 1) < 1e-3;
        const rotation = await page.waitFor(() => page.get(`${door}/TR`, "rotation"), turned, "the door turned 90 degrees");
        assert.ok(Math.abs(rotation[0]) < 1e-3 && Math.abs(rotation[2]) < 1e-3, `axis ${rotation}`);
        // The hinge: the door's origin point in VRML coordinates.
        const center = await page.get(`${door}/TR`, "center");
        fixturePoint([400, 600, 48]).forEach((v, i) => assert.ok(Math.abs(center[i] - v) < 1e-3, `centre ${center}`));
        page.assertClean();
    } finally {
        await page.close();
    }
});

// The doors moved by inputs only, by their place among the world's doors.
const inputDoors = [
    { what: "a toggle door stays open past its wait and closes on the next input, then opens on the one after", index: 1, toggles: true },
    { what: "a door with a negative wait stays open for good, whatever input follows", index: 2, toggles: false },
];

for (const { what, index, toggles } of inputDoors) {
    test(what, async () => {
        const { page } = await openWorld();
        try {
            const door = (await page.named("Door"))[index];
            assert.ok(door, `the world has a door number ${index + 1}`);
            const top = 4.4;
            const isOpen = y => Math.abs(y - top) < 1e-3;
            // The door's height keeps to accept for ms, looked at every half second.
            const stays = async (accept, ms, state) => {
                for (let t = 0; t < ms; t += 500) {
                    await sleep(500);
                    const y = await height(page, door);
                    assert.ok(accept(y), `${state} ${t + 500} ms on (height ${y})`);
                }
            };
            assert.ok(closed(await height(page, door)), "the door starts closed");
            // Every height it takes: a door that turns back at the top is there for a frame only.
            await page.record(`${door}/TR`, "translation");
            await page.send(door, "input");
            await page.waitFor(() => page.recorded(`${door}/TR`, "translation"), heights => heights.some(v => isOpen(v[1])),
                "the door opens on its input");
            // More than twice its wait of 2 s.
            await stays(isOpen, 5000, "the door closed by itself, with no input,");
            await page.send(door, "input");
            if (toggles) {
                await page.waitFor(() => height(page, door), closed, "the door closes on the next input");
                await stays(closed, 2500, "the door opened by itself");
                await page.send(door, "input");
                await page.waitFor(() => height(page, door), isOpen, "the door opens again");
            } else {
                await stays(isOpen, 2500, "the door moved on a further input:");
            }
            page.assertClean();
        } finally {
            await page.close();
        }
    });
}
