// The fonts of exported PDFs and of the board's text boxes: Debian's Noto faces cut with
// pyftsubset to the characters a mathematics lesson uses, once per machine, then kept in a cache.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

const NOTO_DIR = "/usr/share/fonts/truetype/noto";

/** Latin with Vietnamese, Greek, and the punctuation, arrows and mathematical symbols of lessons. */
export const FONT_UNICODES = [
  "U+0020-007E", "U+00A0-02FF", "U+0300-036F", "U+0370-03FF", "U+1E00-1EFF",
  "U+2000-206F", "U+2070-209F", "U+20A0-20CF", "U+20D0-20FF", "U+2100-218F", "U+2190-21FF",
  "U+2200-22FF", "U+2300-23FF", "U+25A0-25FF", "U+27C0-27EF", "U+2A00-2AFF",
].join(",");

/** The faces, by the name they are served under (fonts/<name>.ttf). */
export const FONT_FACES = ["NotoSans-Regular", "NotoSans-Bold", "NotoSerif-Italic"] as const;
export type FontFaceName = (typeof FONT_FACES)[number];

const cacheDir = join(dirname(fileURLToPath(import.meta.url)), "..", "node_modules", ".cache", "tavella-fonts");

/** The path of the cut face, cutting it first when the cache lacks it. */
export function cutFont(name: FontFaceName): string {
  const key = createHash("sha256").update(FONT_UNICODES).digest("hex").slice(0, 12);
  const out = join(cacheDir, `${name}-${key}.ttf`);
  if (existsSync(out)) return out;
  mkdirSync(cacheDir, { recursive: true });
  const partial = `${out}.${process.pid}.part`;
  execFileSync("pyftsubset", [
    join(NOTO_DIR, `${name}.ttf`),
    `--unicodes=${FONT_UNICODES}`,
    "--layout-features=*",
    "--no-hinting",
    "--notdef-outline",
    `--output-file=${partial}`,
  ]);
  renameSync(partial, out);
  return out;
}

export const fontBytes = (name: FontFaceName): Uint8Array => readFileSync(cutFont(name));

/** The Vite plugin that serves the cut fonts as fonts/<name>.ttf and writes them into the build. */
export function exportFontsPlugin(): Plugin {
  return {
    name: "tavella-export-fonts",
    generateBundle() {
      for (const name of FONT_FACES) this.emitFile({ type: "asset", fileName: `fonts/${name}.ttf`, source: fontBytes(name) });
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = FONT_FACES.find((face) => req.url === `/fonts/${face}.ttf`);
        if (!name) return next();
        res.setHeader("Content-Type", "font/ttf");
        res.end(fontBytes(name));
      });
    },
  };
}
