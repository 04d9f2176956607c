// Checks binary glTF files with the Khronos glTF validator: every file must
// have no error and no warning. Prints each file's counts and its messages.
//   node validate-gltf.mjs FILE.glb...
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import validator from 'gltf-validator';

let failed = false;
for (const path of process.argv.slice(2)) {
    const bytes = new Uint8Array(await readFile(path));
    const report = await validator.validateBytes(bytes, { uri: basename(path), maxIssues: 0 });
    const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
    const info = report.info ?? {};
    console.log(`${path}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints; `
        + `${info.drawCallCount ?? 0} draw calls, ${info.totalVertexCount ?? 0} vertices, `
        + `${info.materialCount ?? 0} materials, ${info.totalTriangleCount ?? 0} triangles`);
    const shown = new Map();
    for (const m of messages) {
        const key = `${m.severity} ${m.code}`;
        if (!shown.has(key))
            shown.set(key, { m, count: 0 });
        shown.get(key).count++;
    }
    for (const [, { m, count }] of shown)
        console.log(`  [${['error', 'warning', 'info', 'hint'][m.severity]}] ${m.code} x${count}: ${m.message} (${m.pointer ?? ''})`);
    if (numErrors > 0 || numWarnings > 0)
        failed = true;
}
process.exit(failed ? 1 : 0);
