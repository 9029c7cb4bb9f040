#!/usr/bin/env bash
# Writes the presentation fuzzers' starting points into the corpus folder
# given: with "archive", three small decks (two slides in the deck's own
# order with a shared picture and a Strict-namespace slide, a Keynote
# package with a PDF preview, one with only a preview picture); with "xml",
# slide, relationship and slide-list XML.
set -euo pipefail
out=$(mkdir -p "$2" && cd "$2" && pwd)
a='xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
p='xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
r='xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
pkg='xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
slide1="<p:sld $p $a><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>Đạo h&#224;m</a:t></a:r><a:br/><a:r><a:t>x &amp;lt; 1</a:t></a:r></a:p><a:p><a:pPr><a:tabLst/></a:pPr><a:r><a:t> Bài 2 </a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"
slide2='<p:sld xmlns:p="http://purl.oclc.org/ooxml/presentationml/main" xmlns:a="http://purl.oclc.org/ooxml/drawingml/main"><a:p><a:r><a:t>Strict</a:t></a:r></a:p></p:sld>'
rels="<Relationships $pkg><Relationship Id=\"rId1\" Target=\"../media/image1.png\"/><Relationship Id=\"rId2\" Target=\"../media/image1.png\"/><Relationship Id=\"rId3\" TargetMode=\"External\" Target=\"http://example.invalid/x.png\"/></Relationships>"
deck="<p:presentation $p $r><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId1\"/></p:sldIdLst></p:presentation>"
deck_rels="<Relationships $pkg><Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/><Relationship Id=\"rId2\" Target=\"slides/slide2.xml\"/></Relationships>"

if [[ $1 == xml ]]; then
  for x in "$slide1" "$slide2" "$rels" "$deck"; do
    printf '%s' "$x" >"$out/$(printf '%s' "$x" | sha1sum | cut -c1-12)"
  done
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
deck_file() {  # deck_file <name> <path> <content> ...
  local name=$1 dir="$tmp/$1"
  shift
  mkdir -p "$dir"
  while (($#)); do
    mkdir -p "$dir/$(dirname "$1")"
    printf '%s' "$2" >"$dir/$1"
    shift 2
  done
  (cd "$dir" && zip -qrX "$out/$name.zip" .)
}
deck_file deck ppt/presentation.xml "$deck" ppt/_rels/presentation.xml.rels "$deck_rels" \
  ppt/slides/slide1.xml "$slide1" ppt/slides/_rels/slide1.xml.rels "$rels" \
  ppt/slides/slide2.xml "$slide2" ppt/media/image1.png $'\x89PNG\r\n'
deck_file keynote-pdf QuickLook/Preview.pdf '%PDF-1.4 fuzz' Index.zip 'iwa'
deck_file keynote-jpeg preview.jpg $'\xff\xd8\xff\xe0 jpeg' Index/Document.iwa 'iwa'
