#!/usr/bin/env bash
# Requests per second of `lesson_new_id` over the transport (wrk, a second
# process on loopback) against a bare loopback server answering a fixed body,
# both measured now; and the idle resident memory of `tavella --serve`.
set -euo pipefail
BUILD=${BUILD:-build}
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT

start() {  # start <out-file> <command...>; waits for the address line
  local out=$1; shift
  "$@" >"$out" 2>&1 &
  for _ in $(seq 100); do grep -q 'http://' "$out" && break; sleep 0.05; done
}

cat >"$tmp/post.lua" <<LUA
wrk.method = "POST"
wrk.body = "{}"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["x-tavella-token"] = os.getenv("TOKEN")
LUA

rps() {  # rps <url>; best of three 3-second runs
  local best=0
  for _ in 1 2 3; do
    r=$(wrk -t2 -c4 -d3s -s "$tmp/post.lua" "$1" | awk '/Requests\/sec/ {print int($2)}')
    (( r > best )) && best=$r
  done
  echo "$best"
}

XDG_DATA_HOME=$tmp DISPLAY= WAYLAND_DISPLAY= start "$tmp/tavella.out" "$BUILD/tavella" --serve
pid=$!
sleep 1
rss_kib=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
url=$(sed -n 's/^Tavella: //p' "$tmp/tavella.out")
base=${url%/#k=*}
export TOKEN=${url##*#k=}

start "$tmp/bare.out" "$BUILD/bench_bare_server"
bare_url=$(head -1 "$tmp/bare.out")

ours=$(rps "$base/ipc/lesson_new_id")
bare=$(rps "${bare_url}ipc/lesson_new_id")
echo "lesson_new_id: $ours req/s; bare loopback server: $bare req/s"
awk -v o="$ours" -v b="$bare" 'BEGIN {printf "ratio ours/bare: %.2f (target >= 0.70)\n", o / b}'
awk -v k="$rss_kib" 'BEGIN {printf "idle resident memory of tavella --serve: %.1f MiB (target <= 40)\n", k / 1024}'
