#!/usr/bin/env bash
# Writes a small valid backup package into the corpus folder given, as the
# fuzzer's starting point: three nested folders, three lessons (one pinned in
# a subfolder, one at the top, one with no index record), pictures among them
# (one shared by two lessons), ink and text on the pages.
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

files=()
add() {  # add <path> <content>
  mkdir -p "$(dirname "$1")"
  printf '%s' "$2" > "$1"
  files+=("$1")
}
hash=
add_asset() {  # add_asset <lesson> <ext> <content>; sets hash
  hash=$(printf '%s' "$3" | sha256sum | cut -c1-64)
  add "lessons/$1/assets/$hash.$2" "$3"
}

add_asset les_fuzz_a png 'picture bytes'
picture=$hash
add_asset les_fuzz_b png 'picture bytes'
add_asset les_fuzz_b jpg 'photo bytes'
photo=$hash

stroke='{"id":"st_1","tool":"pen","color":"#0f172a","width":2.5,"layer":"base","points":[[10,10,0.5],[40,20,0.6],[80,15,0.4]]}'
add lessons/les_fuzz_a/lesson.json "{\"activePageIndex\":0,\"id\":\"les_fuzz_a\",\"mode\":\"paged\",\"pages\":[{\"id\":\"pg_1\",\"items\":[{\"asset\":{\"assetHash\":\"$picture\",\"bytes\":13,\"ext\":\"png\",\"mime\":\"image/png\"},\"id\":\"im_1\",\"kind\":\"image\",\"x\":0,\"y\":0}],\"name\":\"Trang 1\",\"paper\":\"grid_5mm\",\"strokes\":[$stroke]},{\"id\":\"pg_2\",\"name\":\"Trang 2\",\"strokes\":[]}],\"schemaVersion\":2,\"title\":\"Hình học 11\",\"updatedAtMs\":1700000000000}"
add lessons/les_fuzz_b/lesson.json "{\"id\":\"les_fuzz_b\",\"infiniteBoard\":{\"strokes\":[$stroke]},\"mode\":\"infinite\",\"pages\":[{\"id\":\"pg_1\",\"items\":[{\"id\":\"tx_1\",\"kind\":\"text\",\"text\":\"Dao động điều hòa\"},{\"asset\":{\"assetHash\":\"$photo\",\"bytes\":11,\"ext\":\"jpg\",\"mime\":\"image/jpeg\"},\"id\":\"im_2\",\"kind\":\"image\"}],\"strokes\":[]}],\"schemaVersion\":2,\"title\":\"Vật lý 12\",\"updatedAtMs\":1700000000001}"
add lessons/les_fuzz_c/lesson.json '{"id":"les_fuzz_c","pages":[{"id":"pg_1","strokes":[]}],"schemaVersion":2,"title":"Seed"}'

folder() {  # folder <id> <parent or null> <name> <depth>
  printf '{"id":"%s","parentId":%s,"name":"%s","depth":%s,"colorToken":null,"sortOrder":0,"updatedAtMs":1}' "$@"
}
record() {  # record <id> <folder or null> <title> <pinned>
  printf '{"id":"%s","folderId":%s,"title":"%s","boardMode":"paged","paperPreset":"grid_5mm","pageCount":1,"strokeCount":1,"assetBytes":13,"checksumSha256":"%s","isPinned":%s,"isTrashed":false,"trashedAtMs":null,"purgeAfterMs":null,"createdAtMs":1,"updatedAtMs":2}' \
    "$1" "$2" "$3" "$(printf 0%.0s {1..64})" "$4"
}
add index.json "{\"folders\":[$(folder fld_c '"fld_b"' 'Bài tập' 3),$(folder fld_a null 'Toán' 1),$(folder fld_b '"fld_a"' 'Lớp 11' 2)],\"lessons\":[$(record les_fuzz_a '"fld_b"' 'Hình học 11' true),$(record les_fuzz_b null 'Vật lý 12' false)]}"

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
zip -q -X -D -0 "$out/seed.tavellabackup" "${files[@]}" manifest.json
