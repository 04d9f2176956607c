// Runs one browser test file with node's test runner; ctest calls it once per
// *.test.mjs file. Exits 77 (ctest: skipped) when Chromium is not installed.
//
//   node run.mjs --packages   installs the pinned npm packages from npm's local
//                             cache when node_modules lacks them (no download);
//                             ctest runs it before the test files
//   node run.mjs FILE         runs the tests of FILE
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const installHint = `run "npm ci" in ${here} (scripts/install-deps does)`;

function packagesMissing() {
    return ["x_ite", "playwright-core"].filter(p => !fs.existsSync(path.join(here, "node_modules", p, "package.json")));
}

if (process.argv.length !== 3) {
    console.error("usage: node run.mjs --packages | TEST-FILE");
    process.exit(2);
}
try {
    fs.accessSync(chromium, fs.constants.X_OK);
} catch {
    console.log(`Browser tests skipped: no Chromium at ${chromium} (scripts/install-deps installs Debian's chromium).`);
    process.exit(77);
}
if (process.argv[2] === "--packages") {
    if (packagesMissing().length > 0) {
        const npm = spawnSync("npm", ["ci", "--offline", "--no-audit", "--no-fund", "--loglevel=error"], { stdio: "inherit", cwd: here });
        if (npm.status !== 0 || packagesMissing().length > 0) {
            console.error(`The pinned npm packages are not in npm's cache: ${installHint}.`);
            process.exit(1);
        }
    }
    process.exit(0);
}
const missing = packagesMissing();
if (missing.length > 0) {
    console.error(`The npm packages ${missing.join(", ")} are missing: ${installHint}.`);
    process.exit(1);
}
// The test file as given, relative to the folder the command runs in: the
// runner itself starts in this folder.
const testFile = path.resolve(process.argv[2]);
const result = spawnSync(process.execPath, ["--test", "--test-reporter=spec", testFile], { stdio: "inherit", cwd: here });
process.exit(result.status === null ? 1 : result.status);
