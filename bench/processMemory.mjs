// Memory of a process together with everything it started (a browser's or the web engine's
// helper processes), read from /proc.

import fs from 'node:fs/promises';

/** Pids of a process and all of its descendants. */
export async function processTree(rootPid) {
  const parents = new Map();
  for (const name of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await fs.readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    // The command name may hold spaces and brackets; the fields after its closing bracket do not.
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    parents.set(Number(name), ppid);
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  }
  return tree;
}

/** Proportional set size of the whole tree in MiB: shared pages counted once in all. */
export async function treeMemory(rootPid) {
  let kib = 0;
  for (const pid of await processTree(rootPid)) {
    const rollup = await fs.readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  }
  return kib / 1024;
}

/** The group a process's memory is told under: the app itself, the web engine's processes, the rest. */
async function groupOf(pid, rootPid) {
  if (pid === rootPid) return 'host';
  const name = (await fs.readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '')).trim();
  if (name.startsWith('WebKitWebProces')) return 'web';
  if (name.startsWith('WebKitNetworkPr')) return 'network';
  return 'other';
}

/**
 * Proportional set size of the tree in MiB by group (host, web, network, other), and in all; and
 * the anonymous memory of the whole tree and of its web processes: their heaps, pictures and
 * scripts without the pages of their files, which unlike the PSS does not move when another
 * program maps or lets go of the same libraries (that swayed the PSS by up to 100 MiB between runs
 * minutes apart on a shared machine).
 */
export async function treeMemoryByGroup(rootPid) {
  const groups = { host: 0, web: 0, network: 0, other: 0 };
  let anonymous = 0;
  let webAnonymous = 0;
  for (const pid of await processTree(rootPid)) {
    const rollup = await fs.readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    const group = await groupOf(pid, rootPid);
    groups[group] += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
    const own = Number(/^Anonymous:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
    anonymous += own;
    if (group === 'web') webAnonymous += own;
  }
  return { ...groups, all: groups.host + groups.web + groups.network + groups.other, anonymous, webAnonymous };
}
