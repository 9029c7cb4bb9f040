import { readFileSync } from "node:fs";
import { defineConfig, type Plugin } from "vitest/config";
import { cutFont, FONT_FACES } from "./scripts/fonts";

/** Serves the cut fonts as fonts/<name>.ttf, and writes them into the build. */
function exportFonts(): Plugin {
  return {
    name: "tavella-export-fonts",
    generateBundle() {
      for (const name of FONT_FACES) this.emitFile({ type: "asset", fileName: `fonts/${name}.ttf`, source: readFileSync(cutFont(name)) });
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = FONT_FACES.find((face) => req.url === `/fonts/${face}.ttf`);
        if (!name) return next();
        res.setHeader("Content-Type", "font/ttf");
        res.end(readFileSync(cutFont(name)));
      });
    },
  };
}

export default defineConfig({
  base: "./",
  plugins: [exportFonts()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      // lucide-react marks its modules "use client", which means nothing without a server.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
  test: { environment: "node", include: ["src/**/*.test.ts", "src/**/*.test.tsx"], passWithNoTests: true },
});
