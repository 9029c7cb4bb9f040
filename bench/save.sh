#!/usr/bin/env bash
# Save and open of a 20 MB lesson through the transport against durable-write
# and read+parse floors measured in the same run; peak server memory. The
# opens run against a fresh server on the lesson the saves left.
# Usage: bench/save.sh [build-dir]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT

# Starts a server on $tmp and runs one phase of the benchmark against it.
phase() {
  XDG_DATA_HOME=$tmp DISPLAY= WAYLAND_DISPLAY= "$build/tavella" --serve >"$tmp/out" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do grep -q 'http://' "$tmp/out" && break; sleep 0.05; done
  "$build/bench_save" "$1" "$(sed -n 's/^Tavella: //p' "$tmp/out")" "$pid" "$tmp"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$tmp/out"
}

phase save
phase open
