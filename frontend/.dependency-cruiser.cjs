// The layers of src/, bottom to top: shell/ (the foundation every folder may import) → doc/ and
// paper/ → the feature folders → app/ (the composition root). `npm run layers` checks them.
const BELOW_FEATURES = "^src/(shell|doc|paper)/";

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: "shell-is-the-foundation",
      comment: "shell/ is what every other folder builds on, so it imports nothing of theirs.",
      severity: "error",
      from: { path: "^src/shell/" },
      to: { path: "^src/", pathNot: "^src/shell/" },
    },
    {
      name: "doc-and-paper-below-features",
      comment: "doc/ and paper/ build on shell/ and on each other, never on a feature folder or app/.",
      severity: "error",
      from: { path: "^src/(doc|paper)/" },
      to: { path: "^src/", pathNot: BELOW_FEATURES },
    },
    {
      name: "only-the-entry-imports-app",
      comment: "app/ is the top layer: only the page's entry (main.tsx) and app/ itself import it.",
      severity: "error",
      from: { pathNot: "^src/(app/|main\\.tsx$)" },
      to: { path: "^src/app/" },
    },
    {
      name: "no-screens-of-other-features",
      comment:
        "A feature folder reaches another one through the action registry, the document or its plain " +
        ".ts modules; the screens (.tsx) are put together only in app/.",
      severity: "error",
      from: { path: "^src/([^/]+)/", pathNot: ["^src/app/", BELOW_FEATURES] },
      to: { path: "^src/[^/]+/[^/]+\\.tsx$", pathNot: ["^src/$1/", "^src/app/", BELOW_FEATURES] },
    },
    {
      name: "no-circular",
      comment: "Modules that import each other cannot be read, tested or moved one at a time.",
      severity: "error",
      from: {},
      to: { circular: true },
    },
  ],
  options: {
    includeOnly: "^src/",
    tsConfig: { fileName: "tsconfig.json" },
    // Type-only imports tie layers together as much as value imports do.
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".css"] },
  },
};
