import { defineConfig } from "vitest/config";

export default defineConfig({
  base: "./",
  build: { outDir: "dist", emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
  test: { environment: "node", include: ["src/**/*.test.ts", "src/**/*.test.tsx"], passWithNoTests: true },
});
