// The sample world's logic and effects, converted with animation, effects and
// messages: its timer pulses every two seconds, each pulse flies the spark and,
// a second later through the relay, switches the laser; the trigger fires its
// message on every entry; the console shows the title at load and each later
// message for five seconds from its last one. In the north room a one-time
// trigger and a trigger count down a counter on the console, which then
// changes the level. A small map converted without messages: its counter
// fires on exactly its count-th input, and a trigger that starts disabled
// fires on its input and from then on when entered.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { BrowserSuite, animatedFlags, convertFixture, convertWorld, fixtureArchive, sampleArchive, sleep } from "./support/harness.mjs";

// The button *1 (away from everything) targets the trigger *2, which starts
// disabled, fires at most every 2 s and targets the counter; the counter
// fires on its fourth input and shows the wall *3.
const countingEntities = `
{ "classname" "func_button" "model" "*1" "target" "gate" }
{ "classname" "trigger_multiple" "model" "*2" "targetname" "gate" "spawnflags" "4" "wait" "2" "target" "tally" }
{ "classname" "trigger_counter" "targetname" "tally" "count" "4" "target" "wall" }
{ "classname" "func_wall" "model" "*3" "targetname" "wall" "spawnflags" "2" }
`;
const countingBrushes = [
    [900, 0, 0, 908, 16, 16],
    [-300, -300, 0, -200, -200, 64],
    [600, 600, 0, 616, 616, 16],
];

let suite;
let world;
let crossLevel;
let counting;
before(async () => {
    suite = await BrowserSuite.start();
    const dir = await suite.tempDir();
    const pak = await sampleArchive(dir);
    const flags = ["--primary-pack", pak, ...animatedFlags, "--effects", "--messages", "--no-compress"];
    world = await convertWorld(pak, dir, flags, "sample.wrl");
    // The level change names the map "sample": a world converted under
    // another name jumps to sample.wrl beside it.
    const jumps = await suite.tempDir();
    await convertWorld(pak, jumps, [...flags, "--cross-level"], "sample.wrl");
    crossLevel = await convertWorld(pak, jumps, [...flags, "--cross-level"], "first.wrl");
    const fixtureDir = await suite.tempDir();
    counting = await convertFixture(await fixtureArchive(fixtureDir, countingEntities, countingBrushes), fixtureDir, ["--no-messages"]);
});
after(async () => suite && suite.stop());

// The names of the world's nodes that are instances of type.
function nodesOf(page, type) {
    return page.evaluate(([t]) => {
        const out = [];
        for (let i = 1; i < 1000; i++)
            if (brushlight.has("L" + i) && brushlight.typeName("L" + i) === t)
                out.push("L" + i);
        return out;
    }, type);
}

async function only(page, type) {
    const nodes = await nodesOf(page, type);
    assert.equal(nodes.length, 1, `one ${type} in the world, found ${JSON.stringify(nodes)}`);
    return nodes[0];
}

// Records, every 50 ms for ms milliseconds, the browser time at which probe's value changed.
async function changes(page, probe, ms) {
    const times = [];
    let last = await probe();
    const end = Date.now() + ms;
    while (Date.now() < end) {
        await sleep(50);
        const value = await probe();
        if (JSON.stringify(value) !== JSON.stringify(last))
            times.push({ at: await page.now(), value });
        last = value;
    }
    return times;
}

test("the timer pulses, the spark flies and the relay switches the laser a second later", async () => {
    const page = await suite.open(world);
    try {
        const timer = await only(page, "Timer");
        const splash = await only(page, "Splash");
        const laser = await only(page, "Laser");
        assert.equal((await page.get(`${splash}/CN`, "point")).length, 0, "no points before the first pulse");
        const pulses = await changes(page, () => page.get(timer, "output"), 9000);
        assert.ok(pulses.length >= 3, `at least three pulses in 9 s, got ${JSON.stringify(pulses)}`);
        const outputs = pulses.map(p => p.value);
        for (let i = 1; i < outputs.length; i++) {
            const period = outputs[i] - outputs[i - 1];
            assert.ok(period > 1.5 && period < 3.5, `a pulse every 2 s, got ${period}`);
        }
        // The spark's points were set while it flew, and it is hidden again between pulses.
        assert.equal((await page.get(`${splash}/CN`, "point")).length, 32);
        await page.waitForField(`${splash}/SW`, "whichChoice", v => v === 0, "spark shown");
        await page.waitForField(`${splash}/SW`, "whichChoice", v => v === -1, "spark hidden");
        // The laser toggles a second after each pulse.
        const toggles = await changes(page, () => page.get(`${laser}/TM`, "enabled"), 6000);
        assert.ok(toggles.length >= 2, `the laser switched at least twice, got ${JSON.stringify(toggles)}`);
        const lastPulse = await page.get(timer, "output");
        const relayOut = await page.get(await only(page, "Relay"), "output");
        const lag = relayOut - lastPulse;
        assert.ok((lag > 0.8 && lag < 2.5) || (lag < -0.2 && lag > -1.8),
            `the relay passes on about a second after the timer, lag ${lag}`);
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("the console shows the title for five seconds at load, and the trigger's message on every entry for five seconds from the last", async () => {
    const page = await suite.open(world);
    try {
        const consoleNode = await only(page, "Console");
        const title = await page.get(consoleNode, "text");
        assert.ok(title.length === 1 && title[0].length > 0, `the title is on the console: ${JSON.stringify(title)}`);
        await page.waitForField(`${consoleNode}/SW`, "whichChoice", v => v === 0, "title shown", { timeout: 4000 });
        const shownAt = await page.now();
        await page.waitForField(`${consoleNode}/SW`, "whichChoice", v => v === -1, "title hidden", { timeout: 15000 });
        const shown = (await page.now()) - shownAt;
        // Shown from the load, before this page could look: a little less than its 5 s.
        assert.ok(shown > 2 && shown < 6.5, `the title shown about five seconds, ${shown}`);
        // Hidden 5 s after the time of the last message (a trigger's output),
        // looked at from when it hides.
        const shownFor = async from => {
            await page.waitForField(`${consoleNode}/SW`, "whichChoice", v => v === -1, "message hidden", { timeout: 15000 });
            return (await page.now()) - from;
        };

        const triggers = await nodesOf(page, "Trigger");
        const waits = await Promise.all(triggers.map(t => page.get(t, "wait")));
        const trigger = triggers[waits.findIndex(w => Math.abs(w - 0.2) < 1e-6)];
        assert.ok(trigger, `the trigger with the message among ${JSON.stringify(waits)}`);
        const center = await page.get(trigger, "center");
        const size = await page.get(trigger, "size");
        await page.addViewpoint("Inside", center, { bind: true });
        await page.waitForField(`${consoleNode}/SW`, "whichChoice", v => v === 0, "message shown after the title");
        assert.deepEqual(await page.get(consoleNode, "text"), ["Welcome to the sample map"]);
        const first = await page.get(trigger, "output");
        const once = await shownFor(first);
        assert.ok(once > 4.5 && once < 7, `the message shown ${once} s; the console shows one for 5 s`);
        await page.addViewpoint("Outside", [center[0] + size[0] * 2, center[1], center[2]], { bind: true });
        await sleep(1500);
        await page.bind("Inside");
        const second = await page.waitForField(trigger, "output", v => v > first + 0.5, "fired again on the next entry");
        await page.waitForField(`${consoleNode}/SW`, "whichChoice", v => v === 0, "message shown again");
        // A message while one shows: the console shows on until 5 s after the later one.
        await page.bind("Outside");
        await sleep(1500);
        await page.bind("Inside");
        const third = await page.waitForField(trigger, "output", v => v > second + 0.5, "fired on the entry after");
        assert.equal(await page.get(`${consoleNode}/SW`, "whichChoice"), 0, `the message hid before the next one, ${third - second} s after it`);
        const extended = await shownFor(third);
        assert.ok(extended > 4.5 && extended < 7, `the console hid ${extended} s after the later message; it shows until 5 s after it`);
        page.assertClean();
    } finally {
        await page.close();
    }
});

// The browser's world url and the description of its bound viewpoint (read
// through X_ITE's own viewpoint object, which the pinned version offers).
function whereAmI(page) {
    return page.evaluate(() => {
        const browser = X3D.getBrowser(document.querySelector("x3d-canvas"));
        const viewpoint = browser.getActiveViewpoint ? browser.getActiveViewpoint() : null;
        return { url: String(browser.currentScene.worldURL), viewpoint: viewpoint ? String(viewpoint._description).replace(/^"|"$/g, "") : null };
    });
}

test("a one-time trigger fires once, the counter counts down on the console and changes the level", async () => {
    const page = await suite.open(crossLevel);
    try {
        const consoleNode = await only(page, "Console");
        const triggers = await nodesOf(page, "Trigger");
        const byWait = {};
        for (const t of triggers)
            byWait[await page.get(t, "wait")] = t;
        const once = byWait[-1];
        const multiple = byWait[1];
        assert.ok(once && multiple, `a one-time trigger and one with wait 1 in ${JSON.stringify(byWait)}`);
        const boxes = {};
        for (const [name, t] of [["once", once], ["multiple", multiple]])
            boxes[name] = await page.get(t, "center");
        const away = [boxes.once[0], boxes.once[1], boxes.once[2] - 3];
        await page.addViewpoint("Away", away, { bind: true });
        const countdown = v => page.waitForField(consoleNode, "text", t => t[0] === v, `console says ${v}`);

        await page.addViewpoint("Once", boxes.once, { bind: true });
        await countdown("2 more to go...");
        const fired = await page.get(once, "output");
        await page.bind("Away");
        await sleep(1500);
        await page.bind("Once");
        await sleep(2000);
        assert.equal(await page.get(once, "output"), fired, "the one-time trigger fired again");
        assert.equal((await page.get(consoleNode, "text"))[0], "2 more to go...");

        await page.addViewpoint("Multiple", boxes.multiple, { bind: true });
        await countdown("1 more to go...");
        await page.bind("Away");
        await sleep(2000);
        await page.bind("Multiple");
        // The third event completes the sequence and the level change loads sample.wrl at "start".
        await page.waitFor(() => whereAmI(page), w => w.url.endsWith("/sample.wrl") || w.url.endsWith("/sample.wrl#start"),
            "the other world loaded");
        await page.waitFor(() => page.evaluate(() => X3D.getBrowser(document.querySelector("x3d-canvas")).getLoadingObjects().size),
            n => n === 0, "the other world finished loading");
        const where = await whereAmI(page);
        if (where.viewpoint !== null)
            assert.equal(where.viewpoint, "From start");
        page.assertClean();
    } finally {
        await page.close();
    }
});

// Sends an input and lets the world draw two frames, so that the next input
// arrives as an event of its own.
async function sendAlone(page, node) {
    await page.send(node, "input");
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
}

test("a counter converted without messages fires on exactly its fourth input, and never after", async () => {
    const page = await suite.open(counting);
    try {
        assert.deepEqual(await nodesOf(page, "CounterMsg"), [], "without messages the counter shows nothing");
        const counter = await only(page, "Counter");
        const [wall] = await page.named("Wall");
        const shown = () => page.get(`${wall}/SW`, "whichChoice");
        const unfired = await page.get(counter, "output");
        for (let i = 1; i <= 3; ++i)
            await sendAlone(page, counter);
        await sleep(1000);
        assert.equal(await page.get(counter, "output"), unfired, "the counter fired before its fourth input");
        assert.equal(await shown(), -1, "the wall appeared before the counter's fourth input");
        const fourth = await page.now();
        await sendAlone(page, counter);
        const fired = await page.waitForField(counter, "output", v => v !== unfired, "the counter fires on its fourth input");
        assert.ok(fired >= fourth, `the counter fired at ${fired}, before its fourth input at ${fourth}`);
        await page.waitFor(shown, v => v === 0, "the wall appears");
        for (let i = 5; i <= 8; ++i)
            await sendAlone(page, counter);
        await sleep(1000);
        assert.equal(await page.get(counter, "output"), fired, "the counter fired again after its fourth input");
        assert.equal(await shown(), 0, "the wall switched again");
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a trigger that starts disabled is not fired by an entry; its input fires it, and from then on an entry does", async () => {
    const page = await suite.open(counting);
    try {
        const trigger = await only(page, "Trigger");
        const center = await page.get(trigger, "center");
        const size = await page.get(trigger, "size");
        await page.addViewpoint("Outside", [center[0] + size[0] * 2, center[1], center[2]], { bind: true });
        await sleep(1000);
        const unfired = await page.get(trigger, "output");
        await page.addViewpoint("Inside", center, { bind: true });
        await sleep(2500);
        assert.equal(await page.get(trigger, "output"), unfired, "the disabled trigger fired when entered");
        await page.bind("Outside");
        await sleep(1000);
        const sent = await page.now();
        await page.send(trigger, "input");
        const first = await page.waitForField(trigger, "output", v => v !== unfired, "its input fires the trigger");
        assert.ok(first >= sent && first < sent + 2, `the trigger fired at ${first - sent} s after its input`);
        // Spent for its wait of 2 s; then an entry fires it.
        await page.waitForField(`${trigger}/TM`, "isActive", v => v === false, "the trigger's wait is over");
        await page.bind("Inside");
        const entered = await page.waitForField(trigger, "output", v => v > first, "the enabled trigger fires when entered");
        assert.ok(entered - first > 1.9, `the trigger fired again ${entered - first} s after its input; its wait is 2 s`);
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("an input switches the timer off without another pulse, and on again with a pulse at once and every wait", async () => {
    const page = await suite.open(world);
    try {
        const timer = await only(page, "Timer");
        const first = await page.waitForField(timer, "output", v => v > 0, "a first pulse");
        await page.send(timer, "input");
        await sleep(5000);
        assert.equal(await page.get(timer, "output"), first, "no pulse while switched off");
        const switchedOn = await page.now();
        await page.send(timer, "input");
        const atOnce = await page.waitForField(timer, "output", v => v > first, "a pulse when switched on", { timeout: 5000 });
        assert.ok(Math.abs(atOnce - switchedOn) < 1, `the pulse came at once: ${atOnce - switchedOn}`);
        const next = await page.waitForField(timer, "output", v => v > atOnce, "the next pulse");
        assert.ok(next - atOnce > 1.5 && next - atOnce < 3.5, `then every 2 s: ${next - atOnce}`);
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("a one-shot speaker plays only once it was fired, once, when the viewer comes near", async () => {
    const page = await suite.open(world);
    try {
        const speakers = await nodesOf(page, "LocalSpeaker");
        const urls = await Promise.all(speakers.map(s => page.get(s, "url")));
        const speaker = speakers[urls.findIndex(u => u[0] === "world/spark1.wav")];
        assert.ok(speaker, `the north room's speaker among ${JSON.stringify(urls)}`);
        const at = await page.get(speaker, "location");
        const playing = () => page.get(`${speaker}/AC`, "isActive");
        // Its box is 40 units on a side around it.
        await page.addViewpoint("Away", [at[0] + 60, at[1], at[2]], { bind: true });
        await sleep(1000);
        await page.addViewpoint("Near", at, { bind: true });
        const unfired = await changes(page, playing, 2500);
        assert.deepEqual(unfired, [], "a speaker nothing fired stays silent");

        await page.bind("Away");
        await sleep(1000);
        await page.send(speaker, "input");
        await sleep(500);
        assert.equal(await playing(), false, "fired while the viewer is away, it waits");
        await page.bind("Near");
        await page.waitForField(`${speaker}/AC`, "isActive", v => v === true, "plays when the viewer comes near");
        await page.waitForField(`${speaker}/AC`, "isActive", v => v === false, "played once");
        await page.bind("Away");
        await sleep(1500);
        await page.bind("Near");
        const again = await changes(page, playing, 2500);
        assert.deepEqual(again, [], "the stored event plays only once");
        page.assertClean();
    } finally {
        await page.close();
    }
});
