// The harness itself: it reports each kind of fault, reaches fields of nodes
// and of PROTO bodies, and moves the viewer. The worlds are small VRML texts
// written here.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fsp from "node:fs/promises";
import path from "node:path";
import { BrowserSuite } from "./support/harness.mjs";

let suite;
before(async () => {
    suite = await BrowserSuite.start();
});
after(async () => suite && suite.stop());

async function worldFile(text) {
    const dir = await suite.tempDir();
    const file = path.join(dir, "w.wrl");
    await fsp.writeFile(file, "#VRML V2.0 utf8\n" + text);
    return file;
}

const faults = [
    ["a script exception", /exception|error/i,
        `DEF S Script { url "javascript: function initialize() { undefinedFunction(); }" }`],
    ["a missing texture", /missing file: \/world\/nothere\.gif/,
        `Shape { appearance Appearance { texture ImageTexture { url "nothere.gif" } } geometry Box {} }`],
    ["a request to another address", /blocked request: http:\/\/192\.0\.2\.1/,
        `Shape { appearance Appearance { texture ImageTexture { url "http://192.0.2.1/x.gif" } } geometry Box {} }`],
];

for (const [name, expected, text] of faults) {
    test(`reports ${name}`, async () => {
        const page = await suite.open(await worldFile(text));
        try {
            await page.waitFor(() => page.problems(), p => p.some(line => expected.test(line)), name, { timeout: 10000 });
            assert.throws(() => page.assertClean(), expected);
        } finally {
            await page.close();
        }
    });
}

test("reads and sets fields, reaches PROTO bodies, moves the viewer", async () => {
    const page = await suite.open(await worldFile(`
PROTO Mover [ eventIn SFBool go ] {
	DEF TR Transform { children Shape { geometry Box {} } }
	DEF SC Script { directOutput TRUE eventIn SFBool go IS go field SFNode tr USE TR
		url "javascript: function go(v) { tr.translation = new SFVec3f(1, 2, 3); }" }
}
DEF M Mover {}
DEF P ProximitySensor { size 4 4 4 }
DEF T Transform {}
ROUTE P.position_changed TO T.set_translation
`));
    try {
        assert.equal(await page.typeName("M"), "Mover");
        assert.deepEqual(await page.get("M/TR", "translation"), [0, 0, 0]);
        await page.set("M", "go", true);
        await page.waitForField("M/TR", "translation", v => v[0] === 1 && v[1] === 2 && v[2] === 3, "moved by its script");
        await page.addViewpoint("Inside", [0.5, 0.25, 0], { bind: true });
        await page.waitForField("P", "isActive", v => v === true, "viewer inside");
        await page.addViewpoint("Outside", [10, 0, 0], { bind: true });
        await page.waitForField("P", "isActive", v => v === false, "viewer outside");
        const now = await page.now();
        assert.ok(Math.abs(now - Date.now() / 1000) < 5, `browser clock ${now}`);
        page.assertClean();
    } finally {
        await page.close();
    }
});
