import { fileURLToPath } from "node:url";

const modules = fileURLToPath(new URL("../../../frontend/node_modules/", import.meta.url));

export default {
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  logLevel: "error",
  // The page lives outside the front end; its packages come from the front end's node_modules.
  resolve: { alias: [{ find: /^(perfect-freehand|@fontsource\/patrick-hand)(\/.*)?$/, replacement: `${modules}$1$2` }] },
  build: { emptyOutDir: true },
};
