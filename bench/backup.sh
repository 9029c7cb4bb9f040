#!/usr/bin/env bash
# Backup export and restore over a generated library of 200 lessons with
# mixed assets (compressible JSON, already-compressed pictures), against
# `zip -r -6` and `unzip` + `sha256sum` over the same files in the same run,
# and the peak memory of each step. BACKUP_BYTES sets the asset total
# (default 2 GB), BACKUP_RUNS the rounds (default 3; the median ratio is the
# figure); the fuzzer then runs for FUZZ_SECONDS (default 300).
#
# Times are wall clock, with the CPU seconds beside them: on a shared machine
# the CPU time is the steadier figure. Our restore flushes every file and
# folder it writes to disk before it reports success; unzip flushes nothing,
# so the restore is also compared with unzip + sha256sum + a flush of every
# file and folder (coreutils `sync FILE…`).
set -euo pipefail
BUILD=${BUILD:-build}
bytes=${BACKUP_BYTES:-2000000000}
runs=${BACKUP_RUNS:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin="$BUILD/bench_backup"

gen_start=$(date +%s)
"$bin" generate "$tmp/data" 200 "$bytes" >/dev/null
sync
echo "library: 200 lessons, $(awk -v b="$bytes" 'BEGIN {printf "%.2f", b / 1e9}') GB of assets," \
  "generated in $(($(date +%s) - gen_start)) s"

# "<wall> <cpu>" seconds of a command (its output discarded).
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{printf "%.2f %.2f\n", $1, $2 + $3}' <<<"$t"
}
unzip_and_hash() {
  unzip -q "$1" -d "$2" && find "$2" -type f -exec sha256sum {} + >/dev/null
}
unzip_hash_and_flush() {
  unzip_and_hash "$1" "$2" && find "$2" -exec sync {} +
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f\n", a / b}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: >"$tmp/export.ratios"
: >"$tmp/restore.ratios"
for run in $(seq "$runs"); do
  rm -rf "$tmp/p.tavellabackup" "$tmp/base.zip" "$tmp/restored" "$tmp/unzipped" "$tmp/flushed"
  echo "-- run $run (load $(cut -d' ' -f1-3 /proc/loadavg))"
  read -r _ ex_wall ex_cpu ex_rss < <("$bin" export "$tmp/data" "$tmp/p.tavellabackup")
  read -r zip_wall zip_cpu < <(cd "$tmp/data" && timed zip -q -r -6 "$tmp/base.zip" lessons)
  echo "export: ${ex_wall} s (cpu ${ex_cpu} s); zip -r -6: ${zip_wall} s (cpu ${zip_cpu} s);" \
    "ratio $(ratio "$ex_wall" "$zip_wall") (cpu $(ratio "$ex_cpu" "$zip_cpu")); peak ${ex_rss} MiB"
  ratio "$ex_wall" "$zip_wall" >>"$tmp/export.ratios"

  read -r _ re_wall re_cpu re_rss < <("$bin" restore "$tmp/p.tavellabackup" "$tmp/restored")
  read -r un_wall un_cpu < <(timed unzip_and_hash "$tmp/p.tavellabackup" "$tmp/unzipped")
  read -r fl_wall fl_cpu < <(timed unzip_hash_and_flush "$tmp/p.tavellabackup" "$tmp/flushed")
  echo "restore: ${re_wall} s (cpu ${re_cpu} s); unzip + sha256sum: ${un_wall} s (cpu ${un_cpu} s);" \
    "ratio $(ratio "$re_wall" "$un_wall") (cpu $(ratio "$re_cpu" "$un_cpu")); peak ${re_rss} MiB"
  echo "restore against unzip + sha256sum + flush: ${fl_wall} s (cpu ${fl_cpu} s);" \
    "ratio $(ratio "$re_wall" "$fl_wall")"
  ratio "$re_wall" "$un_wall" >>"$tmp/restore.ratios"
done
echo "median over $runs runs: export ratio $(median <"$tmp/export.ratios") (target <= 1.3)," \
  "restore ratio $(median <"$tmp/restore.ratios") (target <= 1.5), peak memory target <= 300 MiB" \
  "(load $(cut -d' ' -f1-3 /proc/loadavg))"
rm -rf "$tmp/data" "$tmp/restored" "$tmp/unzipped" "$tmp/flushed"

cd "$(dirname "$0")/.."
fuzz/run "$BUILD-fuzz" "${FUZZ_SECONDS:-300}"
