// Prints what large bodies on the bridge cost the native host (the UI process, not the web
// engine's helpers), measured in the real app under Xvfb:
//   - peak memory growth of the host during a 50 MiB readFile and a 50 MiB writeFile, in MiB and
//     in copies of the body, and the part of it the web engine takes for any 50 MiB request body;
//   - the time of each call (median of several);
//   - how much of a 1 GiB (sparse) file the host still reads after the page aborts the readFile
//     as soon as the answer's headers arrive.
//
//   node bench/bridge-body-bench.mjs [runs] [baseline binary]
//
// With a baseline binary (an automation build of an earlier version) both are measured in the
// same run and the ratios are printed.

import { readFile, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { automationBinary, startXvfb, temporaryFolder, withDrivenApp } from '../tests/app/appHarness.mjs';

const runs = Number(process.argv[2] ?? 5);
const baseline = process.argv[3];
const MiB = 2 ** 20;
const bodySize = 50 * MiB;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function statusKiB(pid, field) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(status)[1]);
}

async function bytesRead(pid) {
  const io = await readFile(`/proc/${pid}/io`, 'utf8');
  return Number(/^rchar:\s+(\d+)/m.exec(io)[1]);
}

/** Peak growth of the process's resident memory while `action` runs, in MiB. */
async function peakGrowth(pid, action) {
  // Settle, then reset the peak to the present size ("5" resets VmHWM).
  await sleep(300);
  await writeFile(`/proc/${pid}/clear_refs`, '5');
  const before = await statusKiB(pid, 'VmRSS');
  const elapsed = await action();
  await sleep(200);
  const peak = await statusKiB(pid, 'VmHWM');
  return { grownMiB: (peak - before) / 1024, elapsed };
}

function measure(binary, folder, xvfb) {
  return withDrivenApp({ display: xvfb.display, folder, binary }, async (app, driver) => {
    await driver.waitFor('return document.readyState === "complete"', { interval: 20 });
    await driver.waitFor('return document.body.innerText.includes("Destination folder")', { interval: 50, timeout: 60000 });
    const pid = app.process.pid;
    const source = join(folder, 'fifty.bin');
    const target = join(folder, 'written.bin');

    const reads = [];
    const writes = [];
    for (let i = 0; i < runs; i++) {
      reads.push(
        await peakGrowth(pid, () =>
          driver.execute(
            `const start = performance.now();
             const r = await fetch('/ipc/readFile', { method: 'POST', body: JSON.stringify({ path: arguments[0] }) });
             const size = (await r.arrayBuffer()).byteLength;
             if (size !== arguments[1]) throw new Error('read ' + size);
             return performance.now() - start;`,
            source,
            bodySize,
          ),
        ),
      );
      writes.push(
        await peakGrowth(pid, () =>
          driver.execute(
            `const body = new Uint8Array(arguments[1]).fill(3);
             const start = performance.now();
             const r = await fetch('/ipc/writeFile', { method: 'POST', body, headers: { path: encodeURIComponent(arguments[0]), options: '{}', 'body-length': String(body.byteLength) } });
             if (!r.ok) throw new Error(await r.text());
             return performance.now() - start;`,
            target,
            bodySize,
          ),
        ),
      );
    }

    // What the engine itself holds of a 50 MiB request body: a call refused before its body is read.
    const refused = [];
    for (let i = 0; i < runs; i++) {
      refused.push(
        await peakGrowth(pid, () =>
          driver.execute(
            `const r = await fetch('/ipc/notAnOperation', { method: 'POST', body: new Uint8Array(arguments[0]).fill(3) });
             if (r.status !== 403) throw new Error('status ' + r.status);
             return 0;`,
            bodySize,
          ),
        ),
      );
    }

    // Abort a read of a large file as soon as its answer starts.
    const abortedReads = [];
    for (let i = 0; i < runs; i++) {
      const before = await bytesRead(pid);
      await driver.execute(
        `const controller = new AbortController();
         const r = await fetch('/ipc/readFile', { method: 'POST', body: JSON.stringify({ path: arguments[0] }), signal: controller.signal });
         controller.abort();
         await r.arrayBuffer().catch(() => {});`,
        join(folder, 'large.bin'),
      );
      // Wait until the host stops reading.
      let last = -1;
      let now = await bytesRead(pid);
      while (now !== last) {
        last = now;
        await sleep(700);
        now = await bytesRead(pid);
      }
      abortedReads.push(now - before);
    }
    return {
      readMiB: median(reads.map((r) => r.grownMiB)),
      readMs: median(reads.map((r) => r.elapsed)),
      writeMiB: median(writes.map((w) => w.grownMiB)),
      writeMs: median(writes.map((w) => w.elapsed)),
      refusedMiB: median(refused.map((r) => r.grownMiB)),
      abortedReadMiB: median(abortedReads) / MiB,
      abortedReadMaxMiB: Math.max(...abortedReads) / MiB,
    };
  });
}

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-bench-');
try {
  await writeFile(join(folder.path, 'fifty.bin'), Buffer.alloc(bodySize, 7));
  // Sparse: 1 GiB that takes no room on the disk (the version before reads it whole).
  await writeFile(join(folder.path, 'large.bin'), '');
  await truncate(join(folder.path, 'large.bin'), 2 ** 30);
  const current = await measure(automationBinary, folder.path, xvfb);
  const before = baseline ? await measure(baseline, folder.path, xvfb) : null;

  const row = (label, key, unit, digits = 1) => {
    const now = current[key];
    let line = `${label}: ${now.toFixed(digits)} ${unit}`;
    if (before) line += `  (baseline ${before[key].toFixed(digits)} ${unit}, ratio ${(now / before[key]).toFixed(2)})`;
    console.log(line);
  };
  console.log(`${runs} runs each, medians; body ${bodySize / MiB} MiB`);
  row('host peak growth, readFile', 'readMiB', 'MiB');
  row('host peak growth, writeFile', 'writeMiB', 'MiB');
  row("  of which the engine's own (a 50 MiB call refused unread)", 'refusedMiB', 'MiB');
  console.log(
    `  = copies of the body held at once: read ${(current.readMiB / 50).toFixed(2)}, write ${(current.writeMiB / 50).toFixed(2)}` +
      (before ? ` (baseline ${(before.readMiB / 50).toFixed(2)}, ${(before.writeMiB / 50).toFixed(2)})` : ''),
  );
  row('readFile time', 'readMs', 'ms', 0);
  row('writeFile time', 'writeMs', 'ms', 0);
  row('host reads after an aborted 1 GiB readFile, median', 'abortedReadMiB', 'MiB');
  row('host reads after an aborted 1 GiB readFile, most', 'abortedReadMaxMiB', 'MiB');
} finally {
  await xvfb.stop();
  await folder.remove();
}
