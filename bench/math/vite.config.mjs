import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const modules = fileURLToPath(new URL("../../frontend/node_modules/", import.meta.url));

export default {
  root: here,
  base: "./",
  logLevel: "warn",
  // The page lives outside the front end; its packages come from the front end's node_modules.
  resolve: { alias: [{ find: /^(react|react-dom|perfect-freehand|lucide-react|zustand)(\/.*)?$/, replacement: `${modules}$1$2` }] },
  build: {
    emptyOutDir: true,
    chunkSizeWarningLimit: 8192,
    rollupOptions: {
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
};
