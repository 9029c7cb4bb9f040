#!/usr/bin/env bash
# Backup export and restore over a generated library of 200 lessons with
# mixed assets (compressible JSON, already-compressed pictures), against
# `zip -r -6` and `unzip` + `sha256sum` over the same files in the same run,
# and the peak memory of each step. BACKUP_BYTES sets the asset total
# (default 2 GB); the fuzzer then runs for FUZZ_SECONDS (default 300).
set -euo pipefail
BUILD=${BUILD:-build}
bytes=${BACKUP_BYTES:-2000000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin="$BUILD/bench_backup"

"$bin" generate "$tmp/data" 200 "$bytes" >/dev/null
sync
secs() { local s; s=$(date +%s.%N); "$@" >/dev/null; awk -v a="$s" -v b="$(date +%s.%N)" 'BEGIN {print b - a}'; }

read -r _ ours_export rss_export < <("$bin" export "$tmp/data" "$tmp/p.tavellabackup")
zip_s=$( cd "$tmp/data" && secs zip -q -r -6 "$tmp/base.zip" lessons )
read -r _ ours_restore rss_restore < <("$bin" restore "$tmp/p.tavellabackup" "$tmp/restored")
unzip_s=$( secs bash -c "unzip -q '$tmp/p.tavellabackup' -d '$tmp/unzipped' && find '$tmp/unzipped' -type f -exec sha256sum {} + >/dev/null" )

awk -v b="$bytes" -v o="$ours_export" -v z="$zip_s" -v r="$ours_restore" -v u="$unzip_s" \
    -v me="$rss_export" -v mr="$rss_restore" 'BEGIN {
  printf "library: 200 lessons, %.2f GB of assets\n", b / 1e9
  printf "export: %.1f s; zip -r -6: %.1f s; ratio %.2f (target <= 1.3)\n", o, z, o / z
  printf "restore: %.1f s; unzip + sha256sum: %.1f s; ratio %.2f (target <= 1.5)\n", r, u, r / u
  printf "peak memory: export %.0f MiB, restore %.0f MiB (target <= 300)\n", me, mr
}'

cd "$(dirname "$0")/.."
fuzz/run "$BUILD-fuzz" "${FUZZ_SECONDS:-300}"
