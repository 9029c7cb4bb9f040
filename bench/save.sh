#!/usr/bin/env bash
# Save and open of a 20 MB lesson through the transport against durable-write
# and read+parse floors measured in the same run; peak server memory.
# Usage: bench/save.sh [build-dir]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
XDG_DATA_HOME=$tmp DISPLAY= WAYLAND_DISPLAY= "$build/tavella" --serve >"$tmp/out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q 'http://' "$tmp/out" && break; sleep 0.05; done
"$build/bench_save" "$(sed -n 's/^Tavella: //p' "$tmp/out")" "$pid" "$tmp"
