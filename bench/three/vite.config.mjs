import { fileURLToPath } from "node:url";
import board from "../board/vite.config.mjs";

const modules = fileURLToPath(new URL("../../frontend/node_modules/", import.meta.url));

// The board page's build, with three.js from the front end's packages too (one copy for the page's
// own baseline and the product's viewer); errors only.
export default {
  ...board,
  root: fileURLToPath(new URL(".", import.meta.url)),
  logLevel: "error",
  resolve: { alias: [{ find: /^(three)(\/.*)?$/, replacement: `${modules}$1$2` }, ...board.resolve.alias] },
};
