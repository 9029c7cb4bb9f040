import { fileURLToPath } from "node:url";
import board from "../board/vite.config.mjs";

const modules = fileURLToPath(new URL("../../frontend/node_modules/", import.meta.url));

// The board page's build with the packages the recognised items use; errors only.
export default {
  ...board,
  root: fileURLToPath(new URL(".", import.meta.url)),
  logLevel: "error",
  resolve: { alias: [...board.resolve.alias, { find: /^(katex|@fontsource\/[a-z-]+)(\/.*)?$/, replacement: `${modules}$1$2` }] },
};
