// A visibility world of the sample: every cluster starts shown (a viewer that
// runs no scripts shows the whole world), and within a second of loading the
// controlling Script shows exactly the clusters the viewer's cluster lists;
// the Background is bound exactly while a cluster that sees the sky is shown,
// from the load on and as the viewer moves.
import { test } from "node:test";
import assert from "node:assert/strict";
import fsp from "node:fs/promises";
import { convertWorld, useSampleSuite } from "./support/harness.mjs";

const sample = useSampleSuite();

const number = "(-?[\\d.]+)";
const vector = `${number} ${number} ${number}`;

// The Cluster instances of a plain world, in order: their node name, box and
// visibility list; the first Viewpoint's position; the Background's name.
function readWorld(text) {
    text = text.replace(/\r/g, "").replace(/^\t+/gm, "");
    const clusters = [];
    const re = new RegExp(`DEF (L\\d+) Cluster \\{\\ncenter ${vector}\\nsize ${vector}\\nvisibility \\[([\\d, ]*)\\]`, "g");
    for (const m of text.matchAll(re)) {
        const center = m.slice(2, 5).map(Number);
        const size = m.slice(5, 8).map(Number);
        const list = m[8].trim() === "" ? [] : m[8].split(",").map(Number);
        clusters.push({ name: m[1], center, size, list });
    }
    const start = text.match(new RegExp(`Viewpoint \\{\\nposition ${vector}`));
    const background = text.match(/DEF (L\d+) Background \{/);
    return { clusters, start: start.slice(1, 4).map(Number), background: background && background[1] };
}

const contains = (c, p) => p.every((v, a) => Math.abs(v - c.center[a]) <= c.size[a] / 2);

// The clusters shown (doChoice 0) and hidden (-1); anything else is reported as it is.
async function choices(page, clusters) {
    const out = [];
    for (const c of clusters)
        out.push(await page.get(c.name, "doChoice"));
    return out;
}

// What the clusters and the Background must be while the viewer is in cluster k.
function expected(world, k) {
    const list = world.clusters[k].list;
    return {
        choices: world.clusters.map((_, i) => (list.includes(i) ? 0 : -1)),
        sky: list.includes(world.clusters.length),
    };
}

async function state(page, world) {
    return { choices: await choices(page, world.clusters), sky: await page.get(world.background, "isBound") };
}

test("a visibility world shows the viewer's cluster list and binds the sky only where it is seen", async () => {
    const dir = await sample.suite.tempDir();
    const file = await convertWorld(sample.pak, dir, ["--primary-pack", sample.pak, "--visibility", "--no-compress"], "sample.wrl");
    const world = readWorld(await fsp.readFile(file, "latin1"));
    assert.ok(world.clusters.length >= 3, `clusters: ${JSON.stringify(world.clusters)}`);
    assert.ok(world.background, "the world has no named Background");
    // Every cluster starts shown: the PROTO's default, which no instance changes.
    const text = await fsp.readFile(file, "latin1");
    assert.match(text, /exposedField SFInt32 doChoice 0\r\n/);

    const startIn = world.clusters.map((c, i) => (contains(c, world.start) ? i : -1)).filter(i => i >= 0);
    assert.equal(startIn.length, 1, `the start ${world.start} lies in one cluster's box: ${startIn}`);
    const start = startIn[0];
    // A cluster that does not see the sky, with its box to move the viewer into.
    const dark = world.clusters.findIndex(c => !c.list.includes(world.clusters.length) && c.size.every(s => s > 1));
    assert.ok(dark >= 0, "the sample has a cluster that does not see the sky");
    assert.ok(expected(world, start).sky, "the start cluster sees the sky");

    const page = await sample.suite.open(file);
    try {
        const loaded = Date.now();
        const want = expected(world, start);
        const got = await page.waitFor(() => state(page, world), s => JSON.stringify(s) === JSON.stringify(want),
            "the start cluster's list shown, the sky bound", { timeout: 1000, interval: 50 });
        const took = Date.now() - loaded;
        console.log(`# the start cluster's list showed ${took} ms after loading`);
        assert.ok(took <= 1200, `took ${took} ms`);
        assert.deepEqual(got, want);

        // Into a cluster that sees no sky: only its list shows and the sky goes.
        await page.addViewpoint("inDark", world.clusters[dark].center, { bind: true });
        await page.waitFor(() => state(page, world), s => JSON.stringify(s) === JSON.stringify(expected(world, dark)),
            "the dark cluster's list shown, the sky unbound");
        // And back: the sky is bound again.
        await page.addViewpoint("atStart", world.start, { bind: true });
        await page.waitFor(() => state(page, world), s => JSON.stringify(s) === JSON.stringify(want),
            "the start cluster's list shown again, the sky bound");
        page.assertClean();
    } finally {
        await page.close();
    }
});
