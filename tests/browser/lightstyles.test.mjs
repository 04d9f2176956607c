// The light styles of an animated X3D world in the browser: the floor of the
// fixture room has a second slot of the switchable style 32, whose light a
// button toggles (it starts on, so the pages hold it lit); the east wall has
// one of style 9, the game's slow strobe ("aaaaaaaazzzzzzzz": 0.8 s dark,
// 0.8 s at about twice normal). What the browser draws is measured in
// screenshots: the floor's brightness falls when the button turns the light
// off and comes back when it turns it on again; the wall's brightness swings
// below and above the static picture as its style's letters go by.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { BrowserSuite, convertFixture, fixtureArchive, fixturePoint, sleep } from "./support/harness.mjs";

const entities = `
{ "classname" "light" "style" "32" "targetname" "lamp" "origin" "0 0 0" }
{ "classname" "func_button" "model" "*1" "target" "lamp" "wait" "1" }
`;
const brushes = [[900, 900, -512, 908, 916, -496]];

let suite, world, plainWorld;
before(async () => {
    suite = await BrowserSuite.start();
    const dir = await suite.tempDir();
    const pak = await fixtureArchive(dir, entities, brushes, "styles", [32, 9]);
    world = (await convertFixture(pak, dir, ["--x3d"])).replace(/\.wrl$/, ".x3dv");
});
after(async () => suite && suite.stop());

// The mean of red, green and blue over a square of 80 pixels below and left
// of the middle of a screenshot (clear of the console's text at the middle).
async function brightness(page) {
    const { data } = await page.screenshotPixels({ x: 120, y: 320, width: 80, height: 80 });
    let sum = 0;
    for (let i = 0; i < data.length; i += 4)
        sum += data[i] + data[i + 1] + data[i + 2];
    return sum / (data.length / 4) / 3;
}

// The brightness once the view has settled (the viewer moves for a while
// after a viewpoint is bound): two reads half a second apart agree.
async function steadyBrightness(page) {
    let last = await brightness(page);
    return page.waitFor(async () => {
        await sleep(500);
        const now = await brightness(page);
        const agreed = Math.abs(now - last) < 0.005 * last;
        last = now;
        return agreed ? now : null;
    }, b => b !== null, "the view settles", { timeout: 30000, interval: 0 });
}

// Polls the drawn brightness until accept holds.
function waitForBrightness(page, accept, what) {
    return page.waitFor(() => brightness(page), accept, what, { timeout: 30000, interval: 200 });
}

test("a button turns the switchable light of the floor off and on again", async t => {
    const page = await suite.open(world);
    try {
        await page.addViewpoint("Floor", fixturePoint([0, 0, -256]), { orientation: [1, 0, 0, -Math.PI / 2], bind: true });
        const [light] = await page.named("SwitchedLight");
        const [button] = await page.named("Button");
        assert.ok(light && button, "the world has a SwitchedLight and a Button");
        const lit = await steadyBrightness(page);
        assert.ok(lit > 20, `the floor is drawn (${lit})`);

        await page.send(button, "input");
        const dark = await waitForBrightness(page, b => b < lit * 0.8, "the floor gets darker");
        assert.deepEqual(await page.get(light, "level"), [1, 1, 1]);
        // The pages hold the floor at 1.75 x its first slot; off, 1 x: 4 / 7 of it.
        assert.ok(Math.abs(dark / lit - 4 / 7) < 0.08, `off ${dark}, on ${lit}: ${dark / lit}, not 4 / 7`);

        // The button comes back after its wait of 1 s; the next press turns the light on.
        await page.waitForField(`${button}/TR`, "translation", v => v.every(c => Math.abs(c) < 1e-3), "the button is back");
        await page.send(button, "input");
        const again = await waitForBrightness(page, b => b > dark * 1.3, "the floor is lit again");
        assert.deepEqual(await page.get(light, "level"), [0, 0, 0]);
        assert.ok(Math.abs(again - lit) < lit * 0.05, `lit again ${again}, at first ${lit}`);
        t.diagnostic(`floor brightness: on ${lit.toFixed(1)}, off ${dark.toFixed(1)}, on again ${again.toFixed(1)}`);
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("the slow strobe of the east wall goes dark and about twice as bright as normal, ten letters a second", async t => {
    const page = await suite.open(world);
    try {
        await page.addViewpoint("East", fixturePoint([768, 0, 0]), { bind: true });
        const [clock] = await page.named("LightStyles");
        assert.ok(clock, "the world has the clock of its light styles");
        await steadyBrightness(page);
        await page.record(clock, "level9");
        await page.record(clock, "mode9");
        // At least 4 s of reads; on a loaded machine a screenshot can take
        // longer than half the strobe and frames come seconds apart, so the
        // reads go on (up to 30 s) until they have seen both halves of it and
        // the clock has sent three changes.
        const seen = [];
        const started = Date.now();
        const bothHalves = () => seen.length > 1 && Math.max(...seen) > 2 * Math.min(...seen);
        const enough = async () => bothHalves() && (await page.recorded(clock, "level9")).length >= 3;
        while (Date.now() - started < 4000 || (!(await enough()) && Date.now() - started < 30000)) {
            seen.push(await brightness(page));
            await sleep(100);
        }
        const low = Math.min(...seen), high = Math.max(...seen);
        const seconds = ((Date.now() - started) / 1000).toFixed(1);
        // In the pages the wall is at 1.75 x its first slot; dark 1 x, at 'z' 2.5 x (the
        // layer's stage reaches 1 x the second slot above normal, 'z' is 13 / 12).
        assert.ok(low > 5, `the wall is drawn (${low})`);
        assert.ok(Math.abs(high / low - 2.5) < 0.25, `bright ${high} over dark ${low}: ${high / low}, not 2.5`);
        const levels = (await page.recorded(clock, "level9")).map(v => v[0]);
        const modes = (await page.recorded(clock, "mode9")).map(m => m[2]);
        assert.ok(levels.length >= 3, `the style changed ${levels.length} times in ${seconds} s (0.8 s a half)`);
        assert.ok(levels.every(v => v === 1), `every level of the strobe is a whole step away: ${levels}`);
        assert.ok(modes.includes("SUBTRACT,MODULATE") && modes.includes("ADD,MODULATE"), `both directions: ${modes}`);
        t.diagnostic(`wall brightness: dark ${low.toFixed(1)}, bright ${high.toFixed(1)}; ${levels.length} changes in ${seconds} s`);
        page.assertClean();
    } finally {
        await page.close();
    }
});
