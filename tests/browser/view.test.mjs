// Pages written by --html, served by --view: the world loads with no fault, its
// viewpoints are listed and choosing one binds it, the canvas shows the world
// (not a blank colour), and the index links every map. The server answers only
// for files inside its folder.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import fs from "node:fs";
import fsp from "node:fs/promises";
import path from "node:path";
import readline from "node:readline";
import { promisify } from "node:util";
import { BrowserSuite, buildDir, poll, sampleArchive, sharedDir } from "./support/harness.mjs";

const run = promisify(execFile);
const cli = path.join(buildDir, "brushlight-cli");

let suite;
let out;
let viewer;
let origin;
before(async () => {
    suite = await BrowserSuite.start();
    const dir = await suite.tempDir();
    const pak = await sampleArchive(dir);
    out = path.join(dir, "out");
    await run(cli, ["--all", "--html", "--yes", "--quiet", "--primary-pack", pak, "-o", out, pak]);
    // A real map beside the sample, when the shared maps are there.
    const real = path.join(sharedDir, "maps", "aerowalk.bsp");
    if (fs.existsSync(real))
        await run(cli, ["--html", "--yes", "--quiet", "--no-textures", "-o", path.join(out, "aerowalk.wrl"), real]);
    // The sample's pages with the glTF file as their second view, plain and baked.
    for (const kind of ["glb", "glb-baked"]) {
        await fsp.mkdir(path.join(out, kind));
        await run(cli, ["--html", `--${kind}`, "--yes", "--quiet", "--primary-pack", pak,
                        "-o", path.join(out, kind, "sample.wrl"), pak]);
    }
    // A file outside the served folder that no request may reach.
    await fsp.writeFile(path.join(dir, "secret.txt"), "secret");
    await fsp.symlink(path.join(dir, "secret.txt"), path.join(out, "link.txt"));

    viewer = spawn(cli, ["--view", out, "--no-open"], { stdio: ["ignore", "pipe", "inherit"] });
    const lines = readline.createInterface({ input: viewer.stdout });
    const first = await new Promise((resolve, reject) => {
        lines.once("line", resolve);
        viewer.once("exit", code => reject(new Error(`--view ended with ${code}`)));
    });
    const url = /at (http:\/\/\S+)/.exec(first);
    assert.ok(url, `no address in: ${first}`);
    origin = new URL(url[1]).origin;
    assert.match(origin, /^http:\/\/127\.0\.0\.1:\d+$/);
});
after(async () => {
    if (viewer) {
        const ended = new Promise(r => viewer.once("exit", r));
        viewer.kill("SIGINT");
        await ended;
    }
    if (suite)
        await suite.stop();
});

// Distinct colours and the share of pixels unlike the most common one, in a
// screenshot below the bar at the top.
async function pixelSpread(page) {
    const { data } = await page.screenshotPixels({ y: 80 });
    const counts = new Map();
    for (let i = 0; i < data.length; i += 4) {
        const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        counts.set(key, (counts.get(key) || 0) + 1);
    }
    const most = Math.max(...counts.values());
    const total = data.length / 4;
    return { colours: counts.size, other: (total - most) / total };
}

for (const world of ["sample", "aerowalk"]) {
    test(`the ${world} page shows the world with its viewpoints`, async t => {
        if (!fs.existsSync(path.join(out, `${world}.html`)))
            return t.skip("no shared maps");
        const page = await suite.openUrl(`${origin}/${world}.html`);
        try {
            await page.page.waitForFunction(() => document.body.dataset.loaded === "true", null, { timeout: 60000 });
            const options = await page.evaluate(() =>
                [...document.querySelectorAll("#viewpoints option")].map(o => o.textContent));
            assert.ok(options.length >= 1, "no viewpoint listed");
            // The sample's first player start has no target name.
            if (world === "sample")
                assert.equal(options[0], "Start");

            // Choosing the last viewpoint binds it.
            await page.page.selectOption("#viewpoints", String(options.length - 1));
            const bound = await poll(() => page.evaluate(() => {
                const browser = X3D.getBrowser(document.querySelector("x3d-canvas"));
                return browser.activeViewpoint ? browser.activeViewpoint.description : null;
            }), d => d === options[options.length - 1], "the chosen viewpoint is bound", { timeout: 10000 });
            assert.equal(bound, options[options.length - 1]);

            // Not a blank canvas: shaded faces in many colours over much of it.
            await poll(() => pixelSpread(page), s => s.colours >= 16 && s.other > 0.1,
                "the world is drawn", { timeout: 30000, interval: 500 });
            await new Promise(r => setTimeout(r, 1000));
            page.assertClean();
            // The README's picture of a page (make screenshots).
            if (world === "sample" && process.env.BRUSHLIGHT_SCREENSHOT_DIR)
                await page.page.screenshot({ path: path.join(process.env.BRUSHLIGHT_SCREENSHOT_DIR, "browser-page.png") });
        } finally {
            await page.close();
        }
    });
}

// The page's switch loads the glTF file in place of the world (no viewpoints:
// the view takes in the map) and draws it without a message, and switches back.
for (const kind of ["glb", "glb-baked"]) {
    test(`the sample page's second view shows its ${kind} file`, async () => {
        const page = await suite.openUrl(`${origin}/${kind}/sample.html`);
        try {
            const loaded = view => page.page.waitForFunction(v => document.body.dataset.loaded === "true"
                && document.body.dataset.view === v, view, { timeout: 60000 });
            await loaded("world");
            assert.equal(await page.evaluate(() => document.querySelector("x3d-canvas").dataset.glb), "sample.glb");
            assert.equal(await page.evaluate(() => document.getElementById("view-switch").textContent),
                "Show the glTF file (faster)");
            await page.page.click("#view-switch");
            await loaded("glb");
            const shown = await page.evaluate(() => {
                const browser = X3D.getBrowser(document.querySelector("x3d-canvas"));
                return {
                    url: String(browser.currentScene.worldURL),
                    roots: browser.currentScene.rootNodes.length,
                    button: document.getElementById("view-switch").textContent,
                    chooserHidden: document.getElementById("viewpoints").parentElement.hidden,
                };
            });
            assert.match(shown.url, /\/sample\.glb$/);
            assert.ok(shown.roots > 0, "the glTF scene is empty");
            assert.equal(shown.button, "Show the world");
            assert.equal(shown.chooserHidden, true);
            await poll(() => pixelSpread(page), s => s.colours >= 16 && s.other > 0.1,
                "the glTF file is drawn", { timeout: 30000, interval: 500 });
            if (process.env.BRUSHLIGHT_SCREENSHOT_DIR)
                await page.page.screenshot({ path: path.join(process.env.BRUSHLIGHT_SCREENSHOT_DIR, `browser-page-${kind}.png`) });
            await new Promise(r => setTimeout(r, 1000));
            page.assertClean();

            assert.equal(await page.evaluate(() => location.hash), "#glb");

            await page.page.click("#view-switch");
            await loaded("world");
            assert.ok(Number(await page.evaluate(() => document.body.dataset.viewpoints)) >= 1);
            assert.equal(await page.evaluate(() => location.hash), "");
            page.assertClean();
        } finally {
            await page.close();
        }
        // Opened with #glb, the page starts with the glTF view.
        const direct = await suite.openUrl(`${origin}/${kind}/sample.html#glb`);
        try {
            await direct.page.waitForFunction(() => document.body.dataset.loaded === "true", null, { timeout: 60000 });
            assert.equal(await direct.evaluate(() => document.body.dataset.view), "glb");
            direct.assertClean();
        } finally {
            await direct.close();
        }
    });
}

test("the index links every map's page", async () => {
    const page = await suite.openUrl(`${origin}/index.html`);
    try {
        const links = await page.evaluate(() => [...document.querySelectorAll("a")].map(a => [a.textContent, a.getAttribute("href")]));
        assert.deepEqual(links, [["Brushlight Sample", "sample.html"]]);
        page.assertClean();
    } finally {
        await page.close();
    }
});

test("the server refuses paths outside its folder and other hosts", async () => {
    const status = async (target, headers = {}) => {
        const { status } = await fetchRaw(target, headers);
        return status;
    };
    assert.equal(await status("/sample.wrl"), 200);
    for (const target of ["/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2fsecret.txt", "/link.txt",
                          "/..%5csecret.txt", path.join(path.dirname(out), "secret.txt")])
        assert.equal(await status(target), 404, target);
    assert.equal(await status("/sample.wrl", { Host: "example.com" }), 403);
});

// A GET with the target exactly as given (fetch would normalise "..").
function fetchRaw(target, headers) {
    const { hostname, port } = new URL(origin);
    return new Promise((resolve, reject) => {
        import("node:http").then(({ request }) => {
            const req = request({ host: hostname, port, path: target, headers }, res => {
                res.resume();
                res.on("end", () => resolve({ status: res.statusCode }));
            });
            req.on("error", reject);
            req.end();
        });
    });
}
