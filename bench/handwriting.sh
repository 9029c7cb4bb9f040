#!/usr/bin/env bash
# Handwriting recognition through `tavella --serve` against the Tesseract
# command line on the same picture, resident memory, and saves during
# recognitions (see handwriting.cpp); then "beautify" in headless chromium
# (see handwriting/run.mjs).
# Usage: bench/handwriting.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT

XDG_DATA_HOME=$tmp DISPLAY= WAYLAND_DISPLAY= "$build/tavella" --serve >"$tmp/out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q 'http://' "$tmp/out" && break; sleep 0.05; done
"$build/bench_handwriting" "$(sed -n 's/^Tavella: //p' "$tmp/out")" "$pid" \
  "$here/../tests/fixtures/handwriting/accuracy/andika-sample-3-lines.png"
kill "$pid"
wait "$pid" 2>/dev/null || true

cd "$here/.."
TAVELLA_BIN="$build/tavella" node bench/handwriting/run.mjs
