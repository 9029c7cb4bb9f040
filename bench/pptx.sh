#!/usr/bin/env bash
# Presentation import over a generated 200-slide deck (bullets, a table every
# tenth slide, two pictures per slide, some shared; about 60 MB), through the
# command handler, against `unzip` + `sha256sum` of the media + a flush of
# the extracted files (coreutils `sync FILE…`) in the same run; the import
# flushes every asset it stores. PPTX_RUNS sets the rounds (default 3; the
# median ratio is the figure). Then the peak memory of importing a deck near
# the 100 MiB file limit. Targets: ratio <= 1.3; peak memory <= 48 MiB + the
# largest picture.
set -euo pipefail
BUILD=${BUILD:-build}
runs=${PPTX_RUNS:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin="$BUILD/bench_pptx"

read -r _ pictures largest < <("$bin" generate "$tmp/deck.pptx" 200 180000)
echo "deck: 200 slides, $pictures pictures, $(du -m "$tmp/deck.pptx" | cut -f1) MB (largest picture $largest MiB)"

timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{printf "%.2f %.2f\n", $1, $2 + $3}' <<<"$t"
}
unzip_hash_flush() {
  unzip -q "$1" -d "$2" && find "$2/ppt/media" -type f -exec sha256sum {} + >/dev/null && find "$2" -exec sync {} +
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f\n", a / b}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
limit() { awk -v l="$1" 'BEGIN {printf "%.1f\n", 48 + l}'; }

: >"$tmp/ratios"
for run in $(seq "$runs"); do
  rm -rf "$tmp/data" "$tmp/unzipped"
  echo "-- run $run (load $(cut -d' ' -f1-3 /proc/loadavg))"
  read -r _ im_wall im_cpu im_rss slides < <("$bin" import "$tmp/deck.pptx" "$tmp/data")
  read -r un_wall un_cpu < <(timed unzip_hash_flush "$tmp/deck.pptx" "$tmp/unzipped")
  echo "import: ${im_wall} s (cpu ${im_cpu} s), $slides slides; unzip + sha256sum + sync: ${un_wall} s" \
    "(cpu ${un_cpu} s); ratio $(ratio "$im_wall" "$un_wall"); peak ${im_rss} MiB (limit $(limit "$largest"))"
  ratio "$im_wall" "$un_wall" >>"$tmp/ratios"
done
echo "median over $runs runs: import ratio $(median <"$tmp/ratios") (target <= 1.3)"

rm -rf "$tmp/data" "$tmp/deck.pptx" "$tmp/unzipped"
read -r _ pictures largest < <("$bin" generate "$tmp/big.pptx" 200 300000)
read -r _ im_wall _ im_rss slides < <("$bin" import "$tmp/big.pptx" "$tmp/data")
echo "deck of $(du -m "$tmp/big.pptx" | cut -f1) MB ($pictures pictures, largest $largest MiB): import ${im_wall} s," \
  "peak ${im_rss} MiB (limit $(limit "$largest"))"
