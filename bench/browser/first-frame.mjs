// first-frame.mjs: how long X_ITE takes from opening a world's page to its
// first drawn frame, in headless Chromium (as the browser tests run it).
//
//   node bench/browser/first-frame.mjs PAGE.html[#glb] [RUNS]
//
// (PAGE.html#glb: the page's glTF view, when the run wrote a .glb.)
// Serves the page's folder on 127.0.0.1, opens the page RUNS times (default
// 5) in a fresh context each, and prints per run the time from the start of
// navigation to the world loaded (the page marks it) and to the first frame
// drawn after it (two animation frames later), then the medians. Uses the
// browser tests' packages (tests/browser: npm ci).

import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "..", "tests", "browser", "package.json"));
const { chromium } = require("playwright-core");

const [pagePath, runsText = "5"] = process.argv.slice(2);
if (!pagePath) {
    console.error("usage: node bench/browser/first-frame.mjs PAGE.html [RUNS]");
    process.exit(2);
}
const [pageFile, pageHash = ""] = pagePath.split("#");
const folder = path.dirname(path.resolve(pageFile));
const types = { ".html": "text/html", ".js": "text/javascript", ".png": "image/png", ".gif": "image/gif",
                ".jpg": "image/jpeg", ".wav": "audio/wav", ".x3dv": "model/x3d+vrml", ".wrl": "model/vrml",
                ".glb": "model/gltf-binary" };
const server = http.createServer((request, response) => {
    const file = path.join(folder, decodeURIComponent(new URL(request.url, "http://x").pathname));
    fs.readFile(file, (error, data) => {
        if (error || !file.startsWith(folder)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" }).end(data);
    });
});
await new Promise(r => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/${encodeURIComponent(path.basename(pageFile))}`
    + (pageHash ? `#${pageHash}` : "");

const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-proxy-server"];
if (process.getuid && process.getuid() === 0)
    args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args });
const loaded = [], drawn = [];
for (let run = 0; run < Number(runsText); ++run) {
    const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.loaded === "true", null, { timeout: 120000 });
    const times = await page.evaluate(async () => {
        const world = performance.now();
        await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
        return [world, performance.now()];
    });
    loaded.push(times[0]);
    drawn.push(times[1]);
    console.log(`run ${run + 1}: world loaded ${times[0].toFixed(0)} ms, first frame ${times[1].toFixed(0)} ms`);
    await context.close();
}
const median = v => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log(`median: world loaded ${median(loaded).toFixed(0)} ms, first frame ${median(drawn).toFixed(0)} ms`);
await browser.close();
server.close();
