#!/usr/bin/env bash
# Writes a small valid backup package into the corpus folder given, as the
# fuzzer's starting point.
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mkdir -p lessons/les_seed/assets
printf '{"id":"les_seed","pages":[{"id":"pg_1","strokes":[]}],"schemaVersion":2,"title":"Seed"}' \
  > lessons/les_seed/lesson.json
printf 'pixels' > asset
hash=$(sha256sum asset | cut -c1-64)
mv asset "lessons/les_seed/assets/$hash.png"
printf '{"folders":[{"id":"fld_s","parentId":null,"name":"S","depth":1,"colorToken":null,"sortOrder":0,"updatedAtMs":1}],"lessons":[]}' > index.json
files=(lessons/les_seed/lesson.json "lessons/les_seed/assets/$hash.png" index.json)
{
  printf '{"format":"tavellabackup","version":1,"createdAtMs":1,"appVersion":"2.0.0-beta.2","files":['
  sep=
  for f in "${files[@]}"; do
    printf '%s{"path":"%s","sha256":"%s","bytes":%s}' "$sep" "$f" "$(sha256sum "$f" | cut -c1-64)" "$(stat -c %s "$f")"
    sep=,
  done
  printf ']}'
} > manifest.json
rm -f "$out/seed.tavellabackup"
zip -q -X -D "$out/seed.tavellabackup" "${files[@]}" manifest.json
