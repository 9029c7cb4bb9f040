import { createRoot } from "react-dom/client";

// Takes the per-run token from the address fragment and hides it.
function takeToken(): string {
  const match = location.hash.match(/k=([0-9a-f]+)/);
  if (match) {
    sessionStorage.setItem("tavella.token", match[1]);
    history.replaceState(null, "", location.pathname + location.search);
  }
  return sessionStorage.getItem("tavella.token") ?? "";
}

const root = document.getElementById("root");
if (!root) throw new Error("Thiếu #root trong index.html");
takeToken();
createRoot(root).render(<h1>Tavella</h1>);
