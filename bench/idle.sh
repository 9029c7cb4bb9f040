#!/usr/bin/env bash
# A new call beside 72 idle connections against the same call on an idle
# server (bench_idle), on a running `tavella --serve`.
# Usage: bench/idle.sh [build-dir]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
XDG_DATA_HOME=$tmp DISPLAY= WAYLAND_DISPLAY= "$build/tavella" --serve >"$tmp/out" 2>&1 &
for _ in $(seq 100); do grep -q 'http://' "$tmp/out" && break; sleep 0.05; done
url=$(sed -n 's/^Tavella: //p' "$tmp/out")
port=${url#http://127.0.0.1:}
port=${port%%/*}
"$build/bench_idle" "$port" "${url##*#k=}"
