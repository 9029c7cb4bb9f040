import { fileURLToPath } from "node:url";
import board from "../board/vite.config.mjs";

// The board page's build; errors only, as lucide's "use client" directives warn on every build.
export default { ...board, root: fileURLToPath(new URL(".", import.meta.url)), logLevel: "error" };
