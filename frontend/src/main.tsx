import { createRoot } from "react-dom/client";

const root = document.getElementById("root");
if (!root) throw new Error("Thiếu #root trong index.html");
createRoot(root).render(<h1>Tavella</h1>);
