// Runs converted worlds in X_ITE inside headless Chromium.
//
//   const suite = await BrowserSuite.start();          // one Chromium per test file
//   const dir = await suite.tempDir();
//   const world = await convertWorld(await sampleArchive(dir), dir, ["--animation", "--submodels"]);
//   const page = await suite.open(world);              // a fresh page per world
//   await page.send("L12", "input");                    // an SFTime eventIn gets "now"
//   await page.waitFor(() => page.get("L12/TR", "translation"), v => v[1] > 1, "door opens");
//   page.assertClean();                                 // no console error, exception or missing file
//   await page.close();
//   await suite.stop();
//
// Every request of the page goes to a server on 127.0.0.1 that serves the
// world's folder under /world/ and X_ITE under /x_ite/; anything else is
// blocked and counts as a fault, like a missing file or a console error.

import { chromium } from "playwright-core";
import { after, before } from "node:test";
import { execFile } from "node:child_process";
import fs from "node:fs";
import fsp from "node:fs/promises";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const here = path.dirname(fileURLToPath(import.meta.url));
export const suiteDir = path.dirname(here);
const xiteDir = path.join(suiteDir, "node_modules", "x_ite", "dist");

export const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
// The build folder with brushlight-cli and the fixture programs (ctest sets it).
export const buildDir = process.env.BRUSHLIGHT_BUILD_DIR || path.resolve(suiteDir, "..", "..", "build");
// Real maps made by others, beside the project; may be absent.
export const sharedDir = process.env.BRUSHLIGHT_SHARED || path.resolve(suiteDir, "..", "..", "..", "shared");

const run = promisify(execFile);

// Console lines of Chromium's software WebGL, not faults of the world.
const benignConsole = [/GL Driver Message/, /GPU stall due to ReadPixels/, /Automatic fallback to software WebGL/];

const contentTypes = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".css": "text/css",
    ".json": "application/json",
    ".wasm": "application/wasm",
    ".wrl": "model/vrml",
    ".gif": "image/gif",
    ".jpg": "image/jpeg",
    ".png": "image/png",
    ".wav": "audio/wav",
};

// The file under root that url path names, or null when it would leave root.
function inside(root, urlPath) {
    const file = path.resolve(root, "." + path.posix.normalize("/" + urlPath));
    return file === root || file.startsWith(root + path.sep) ? file : null;
}

// Serves worldRoot under /world/, X_ITE under /x_ite/ and the page under
// /support/ on 127.0.0.1; remembers every request that found no file.
async function startServer(worldRoot) {
    const missing = [];
    const mounts = [
        ["/world/", worldRoot],
        ["/x_ite/", xiteDir],
        ["/support/", here],
    ];
    const server = http.createServer(async (req, res) => {
        const urlPath = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
        for (const [prefix, root] of mounts) {
            if (!urlPath.startsWith(prefix))
                continue;
            const file = inside(root, urlPath.slice(prefix.length));
            try {
                if (file && (await fsp.stat(file)).isFile()) {
                    // Raw bytes, gzip worlds included: X_ITE unpacks them itself.
                    res.writeHead(200, {
                        "Content-Type": contentTypes[path.extname(file).toLowerCase()] || "application/octet-stream",
                        "Cache-Control": "no-store",
                    });
                    fs.createReadStream(file).pipe(res);
                    return;
                }
            } catch {
                // falls through to 404
            }
            break;
        }
        missing.push(urlPath);
        res.writeHead(404, { "Content-Type": "text/plain" });
        res.end("not found");
    });
    await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(0, "127.0.0.1", resolve);
    });
    return { server, missing, origin: `http://127.0.0.1:${server.address().port}` };
}

// Polls probe() every interval ms until accept(value) holds; throws with what
// and the last value when timeout ms pass first. Returns the accepted value.
export async function poll(probe, accept, what, { timeout = 20000, interval = 100 } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
        last = await probe();
        if (accept(last))
            return last;
        if (Date.now() > deadline)
            throw new Error(`timed out after ${timeout} ms waiting for: ${what} (last value ${JSON.stringify(last)})`);
        await new Promise(r => setTimeout(r, interval));
    }
}

export const sleep = ms => new Promise(r => setTimeout(r, ms));

// One world loaded in a fresh browser context and page.
export class WorldPage {
    constructor(context, page, server, faults) {
        this.context = context;
        this.page = page;
        this.server = server;
        this.faults = faults;
    }

    // Everything that went wrong so far: console errors and warnings, page
    // errors, missing files, blocked requests.
    problems() {
        return [...this.faults, ...this.server.missing.map(p => `missing file: ${p}`)];
    }

    // Throws when anything went wrong since the page opened.
    assertClean() {
        const problems = this.problems();
        if (problems.length > 0)
            throw new Error(`the world reported problems:\n  ${problems.join("\n  ")}`);
    }

    evaluate(fn, ...args) {
        return this.page.evaluate(fn, args);
    }

    // The browser's clock (SFTime "now").
    now() {
        return this.page.evaluate(() => brushlight.now());
    }

    has(nodePath) {
        return this.page.evaluate(([p]) => brushlight.has(p), [nodePath]);
    }

    // DEF names of the world's nodes of a type or PROTO, in file order.
    named(typeName) {
        return this.page.evaluate(([t]) => brushlight.named(t), [typeName]);
    }

    typeName(nodePath) {
        return this.page.evaluate(([p]) => brushlight.typeName(p), [nodePath]);
    }

    // A field's value in plain form (arrays for vectors, rotations and MF values).
    get(nodePath, field) {
        return this.page.evaluate(([p, f]) => brushlight.get(p, f), [nodePath, field]);
    }

    set(nodePath, field, value) {
        return this.page.evaluate(([p, f, v]) => brushlight.set(p, f, v), [nodePath, field, value]);
    }

    // Starts keeping every value of a field (see recorded).
    record(nodePath, field) {
        return this.page.evaluate(([p, f]) => brushlight.record(p, f), [nodePath, field]);
    }

    // The values a recorded field has taken since record, in order.
    recorded(nodePath, field) {
        return this.page.evaluate(([p, f]) => brushlight.recorded(p, f), [nodePath, field]);
    }

    // Sends the browser's "now" to an SFTime eventIn (or any SFTime field).
    send(nodePath, field) {
        return this.page.evaluate(([p, f]) => brushlight.set(p, f, brushlight.now()), [nodePath, field]);
    }

    // Places a Viewpoint named name (VRML coordinates) and binds it when bind.
    async addViewpoint(name, position, { orientation = null, bind = false } = {}) {
        await this.page.evaluate(([n, p, o]) => brushlight.addViewpoint(n, p, o), [name, position, orientation]);
        if (bind)
            await this.bind(name);
    }

    // Moves the viewer at once to a viewpoint placed by addViewpoint.
    bind(name) {
        return this.set(name, "set_bind", true);
    }

    // Polls a field until accept(value) holds.
    waitForField(nodePath, field, accept, what, options) {
        return poll(() => this.get(nodePath, field), accept, `${nodePath}.${field}: ${what}`, options);
    }

    waitFor(probe, accept, what, options) {
        return poll(probe, accept, what, options);
    }

    // The RGBA pixels of a rectangle of a screenshot of the page (decoded by
    // the page itself): { width, height, data } with data a Uint8Array, the
    // rectangle's rows top first; by default the whole page.
    async screenshotPixels({ x = 0, y = 0, width = null, height = null } = {}) {
        const png = (await this.page.screenshot({ type: "png" })).toString("base64");
        const area = await this.page.evaluate(async ([data, x, y, width, height]) => {
            const image = new Image();
            image.src = "data:image/png;base64," + data;
            await image.decode();
            const canvas = document.createElement("canvas");
            canvas.width = image.width;
            canvas.height = image.height;
            const context = canvas.getContext("2d", { willReadFrequently: true });
            context.drawImage(image, 0, 0);
            const w = width ?? image.width - x, h = height ?? image.height - y;
            const pixels = context.getImageData(x, y, w, h).data;
            let text = "";
            for (let i = 0; i < pixels.length; i += 0x8000)
                text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
            return { width: w, height: h, data: btoa(text) };
        }, [png, x, y, width, height]);
        return { width: area.width, height: area.height, data: new Uint8Array(Buffer.from(area.data, "base64")) };
    }

    async close() {
        await this.context.close();
    }
}

// One Chromium for the tests of a file, and the server of their worlds.
export class BrowserSuite {
    static async start() {
        const args = [
            "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader",
            "--autoplay-policy=no-user-gesture-required",
            "--no-proxy-server",
            // Name lookups never leave the machine.
            "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
        ];
        if (process.getuid && process.getuid() === 0)
            args.push("--no-sandbox");
        const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
        const suite = new BrowserSuite();
        suite.browser = browser;
        suite.temps = [];
        return suite;
    }

    // A fresh temporary folder, removed by stop().
    async tempDir() {
        const dir = await fsp.mkdtemp(path.join(os.tmpdir(), "brushlight-browser-"));
        this.temps.push(dir);
        return dir;
    }

    // Loads the world file at worldPath (served with its folder) in a fresh
    // page and waits until it has loaded everything it asks for.
    async open(worldPath, { holdViewer = true } = {}) {
        const { server, missing, origin } = await startServer(path.dirname(worldPath));
        const { context, page, faults } = await this.watchedPage(origin);
        const world = new WorldPage(context, page, { server, missing }, faults);
        try {
            await page.goto(`${origin}/support/page.html`);
            await page.waitForFunction(() => window.brushlight !== undefined);
            await page.evaluate(([url]) => brushlight.load(url), [`${origin}/world/${encodeURIComponent(path.basename(worldPath))}`]);
            if (holdViewer)
                await page.evaluate(() => brushlight.holdViewer());
        } catch (e) {
            await world.close();
            throw e;
        }
        const close = world.close.bind(world);
        world.close = async () => {
            await close();
            await new Promise(r => server.close(r));
        };
        return world;
    }

    // A fresh context and page that may reach origin only; what goes wrong in
    // it (console errors and warnings, page errors, failed and blocked
    // requests) is collected in faults.
    async watchedPage(origin) {
        const context = await this.browser.newContext({ viewport: { width: 640, height: 480 } });
        const faults = [];
        await context.route("**/*", route => {
            const url = route.request().url();
            if (url.startsWith(origin + "/"))
                return route.continue();
            faults.push(`blocked request: ${url}`);
            return route.abort("blockedbyclient");
        });
        const page = await context.newPage();
        page.on("console", msg => {
            const text = msg.text();
            if ((msg.type() === "error" || msg.type() === "warning") && !benignConsole.some(re => re.test(text)))
                faults.push(`console ${msg.type()}: ${text}`);
        });
        page.on("pageerror", error => faults.push(`page error: ${error.message}`));
        page.on("requestfailed", request => {
            const failure = request.failure();
            if (failure && failure.errorText !== "net::ERR_BLOCKED_BY_CLIENT")
                faults.push(`request failed: ${request.url()} (${failure.errorText})`);
        });
        return { context, page, faults };
    }

    // Opens a page served by someone else (brushlight-cli --view) at url, in
    // a fresh watched page that may reach that server only.
    async openUrl(url) {
        const { context, page, faults } = await this.watchedPage(new URL(url).origin);
        // The other server's refusals count like the harness server's missing files.
        page.on("response", response => {
            if (response.status() >= 400)
                faults.push(`HTTP ${response.status()}: ${response.url()}`);
        });
        const world = new WorldPage(context, page, { missing: [] }, faults);
        try {
            await page.goto(url);
        } catch (e) {
            await world.close();
            throw e;
        }
        return world;
    }

    async stop() {
        await this.browser.close();
        for (const dir of this.temps)
            await fsp.rm(dir, { recursive: true, force: true });
    }
}

// Runs brushlight-cli on input with the given flags, writing into outDir;
// returns the world's path. Throws with the converter's output when it fails.
export async function convertWorld(input, outDir, flags = [], name = null) {
    const world = path.join(outDir, name || path.basename(input).replace(/\.(bsp|pak)$/i, "") + ".wrl");
    const cli = path.join(buildDir, "brushlight-cli");
    try {
        await run(cli, ["--yes", "--overwrite", "--quiet", ...flags, "-o", world, input], { maxBuffer: 64 << 20 });
    } catch (e) {
        throw new Error(`brushlight-cli failed on ${input}: ${e.message}\n${e.stdout || ""}${e.stderr || ""}`);
    }
    return world;
}

// Opens the binary glTF file beside a converted world (NAME.glb beside
// NAME.wrl) in an Inline of a small X3D world of its own, and waits until
// X_ITE has loaded it; returns the page (to check and close).
export async function openGlbInline(suite, world) {
    const glb = path.basename(world).replace(/\.[^.]*$/, ".glb");
    const viewer = path.join(path.dirname(world), "glb-viewer.x3dv");
    await fsp.writeFile(viewer, "#X3D V3.3 utf8\nPROFILE Interchange\nCOMPONENT Networking:2\n"
        + `DEF GLB Inline {\n  url "${glb}"\n}\n`);
    const page = await suite.open(viewer);
    try {
        if (!await page.has("GLB"))
            throw new Error(`the world inlining ${glb} has no node GLB`);
        const state = () => page.evaluate(() => {
            const node = X3D.getBrowser().currentScene.getNamedNode("GLB");
            return node.getValue().checkLoadState() === X3D.X3DConstants.COMPLETE_STATE;
        });
        await poll(state, complete => complete, `the Inline finishes loading ${glb}`, { timeout: 30000 });
    } catch (error) {
        await page.close();
        throw error;
    }
    return page;
}

// Writes the built-in sample archive into dir and returns its path.
export async function sampleArchive(dir) {
    const pak = path.join(dir, "sample.pak");
    await run(path.join(buildDir, "brushlight-make-sample"), [pak]);
    return pak;
}

// Writes a fixture map into a PACK archive in dir (with the sample's
// resources, so it serves as primary PACK file too) and returns its path.
// entities is the entity text without worldspawn; each brush [x0, y0, z0,
// x1, y1, z1] becomes the next submodel (*1, *2, ...). The world is a closed
// room from -1024 -1024 -512 to 1024 1024 512; keep the brushes inside it.
// light [floor, east]: the room is lit from its centre, and its floor and its
// east wall (map +x) get a second light style slot of those styles.
export async function fixtureArchive(dir, entities, brushes = [], name = "fixture", light = null) {
    const pak = path.join(dir, `${name}.pak`);
    const lit = light ? ["--light", ...light.map(String)] : [];
    await run(path.join(buildDir, "brushlight-browser-fixture"), [...lit, pak, entities, ...brushes.map(b => b.join(" "))]);
    return pak;
}

// A map point of the fixture room as VRML coordinates at the default scale
// 0.05: the room's centre, the map origin, is the VRML origin.
export function fixturePoint([x, y, z]) {
    return [-y * 0.05, z * 0.05, -x * 0.05];
}

// Converts a fixture archive with animation, submodels and sounds on, the
// archive serving as primary PACK file; returns the world's path.
export function convertFixture(pak, dir, flags = []) {
    return convertWorld(pak, dir, ["--primary-pack", pak, ...animatedFlags, "--no-compress", ...flags]);
}

// For a test file on one fixture world: starts the browser and converts the
// fixture before the tests, stops the browser after them. The returned object
// gets suite and world then; open() loads the world in a fresh page.
export function useFixtureWorld(entities, brushes, flags = []) {
    const fixture = {
        open: options => fixture.suite.open(fixture.world, options),
    };
    before(async () => {
        fixture.suite = await BrowserSuite.start();
        const dir = await fixture.suite.tempDir();
        fixture.world = await convertFixture(await fixtureArchive(dir, entities, brushes), dir, flags);
    });
    after(async () => fixture.suite && fixture.suite.stop());
    return fixture;
}

// For a test file on the built-in sample: starts the browser and writes the
// sample archive before the tests (only when wanted is true), stops the
// browser after them. The returned object gets suite and pak then.
export function useSampleSuite(wanted = true) {
    const sample = {};
    before(async () => {
        if (!wanted)
            return;
        sample.suite = await BrowserSuite.start();
        sample.pak = await sampleArchive(await sample.suite.tempDir());
    });
    after(async () => sample.suite && sample.suite.stop());
    return sample;
}

// The animated-world flags: submodels as moving PROTOs, with their sounds.
export const animatedFlags = ["--submodels", "--animation", "--sounds", "--anim-sounds", "--static-sounds", "--model-sounds"];

// Whether the strict VRML reader (tovrmlx3d) is installed.
export async function haveParser() {
    try {
        await run("tovrmlx3d", ["--version"]);
        return true;
    } catch {
        return false;
    }
}

// What tovrmlx3d says reading the world, as a list of messages. It runs with
// the null audio driver, so a machine without a sound device adds no start-up
// noise. A sound file that is not beside the world (a map's sounds missing
// from the primary PACK file) is set aside: what is left is the world's own.
export async function parserMessages(world) {
    let stderr;
    try {
        ({ stderr } = await run("tovrmlx3d", [world, "--encoding", "classic"],
                                { maxBuffer: 256 << 20, env: { ...process.env, ALSOFT_DRIVERS: "null" } }));
    } catch (e) {
        return [`tovrmlx3d failed: ${e.message}`, ...(e.stderr ? [e.stderr] : [])];
    }
    const missing = /^tovrmlx3d: Warning: Sound: Sound file "file:\/\/([^"]*)" cannot be loaded: .*\nUnable to open file "[^"]*": No such file or directory(\n|$)/m;
    const messages = [];
    let rest = stderr;
    for (let m = missing.exec(rest); m; m = missing.exec(rest)) {
        const file = decodeURIComponent(m[1]);
        if (fs.existsSync(file))
            messages.push(m[0].trim());
        messages.push(...rest.slice(0, m.index).split("\n").filter(l => l.trim() !== ""));
        rest = rest.slice(m.index + m[0].length);
    }
    messages.push(...rest.split("\n").filter(l => l.trim() !== ""));
    return messages;
}
