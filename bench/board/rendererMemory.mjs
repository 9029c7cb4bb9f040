// The resident memory of a headless browser's renderers, read from /proc: their process ids and
// their peak since the last reset.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";

/** Process ids of the renderers under the browser `root`. */
export function renderers(root) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(name), ppid);
    } catch {
      // The process ended meanwhile.
    }
  }
  const under = (pid) => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  return [...parents.keys()].filter((pid) => under(pid) && readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer"));
}

const status = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;

/** Resident memory (MiB) of the largest renderer now. */
export const residentMiB = (pids) => Math.max(...pids.map((pid) => status(pid, "VmRSS")));

/** Peak resident memory (MiB) of the largest renderer since the last reset. */
export const peakMiB = (pids) => Math.max(...pids.map((pid) => status(pid, "VmHWM")));
export const resetPeak = (pids) => pids.forEach((pid) => writeFileSync(`/proc/${pid}/clear_refs`, "5"));
