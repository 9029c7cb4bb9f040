# Writes an assembly file that includes every file of the built front end
# (DIST) with .incbin, and a C++ table naming them. Run at build time.
file(GLOB_RECURSE files RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(asm "    .section .rodata\n")
set(decls "")
set(rows "")
set(i 0)
foreach(f IN LISTS files)
  get_filename_component(ext "${f}" LAST_EXT)
  string(TOLOWER "${ext}" ext)
  set(mime "application/octet-stream")
  if(ext STREQUAL ".html")
    set(mime "text/html; charset=utf-8")
  elseif(ext STREQUAL ".js" OR ext STREQUAL ".mjs")
    set(mime "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(mime "text/css; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(mime "image/svg+xml")
  elseif(ext STREQUAL ".png")
    set(mime "image/png")
  elseif(ext STREQUAL ".json")
    set(mime "application/json")
  elseif(ext STREQUAL ".woff2")
    set(mime "font/woff2")
  elseif(ext STREQUAL ".woff")
    set(mime "font/woff")
  elseif(ext STREQUAL ".ttf")
    set(mime "font/ttf")
  elseif(ext STREQUAL ".wasm")
    set(mime "application/wasm")
  elseif(ext STREQUAL ".mjs")
    set(mime "text/javascript; charset=utf-8")
  endif()
  string(APPEND asm "    .global tav_bundle_${i}_begin\n    .global tav_bundle_${i}_end\n"
                    "    .balign 16\ntav_bundle_${i}_begin:\n    .incbin \"${DIST}/${f}\"\n"
                    "tav_bundle_${i}_end:\n")
  string(APPEND decls "extern const char tav_bundle_${i}_begin[], tav_bundle_${i}_end[];\n")
  string(APPEND rows "    {\"${f}\", \"${mime}\", {tav_bundle_${i}_begin, "
                     "static_cast<size_t>(tav_bundle_${i}_end - tav_bundle_${i}_begin)}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND asm "    .section .note.GNU-stack,\"\",@progbits\n")
file(WRITE "${OUT_S}" "${asm}")
file(WRITE "${OUT_CPP}" "// Generated from the built front end.
#include \"platform/bundle.h\"

#include <cstddef>

extern \"C\" {
${decls}}

namespace tav::platform {
namespace {
const BundleFile kFiles[] = {
${rows}};
}  // namespace

std::optional<BundleFile> bundle_file(std::string_view path) {
  for (const BundleFile& f : kFiles)
    if (f.path == path) return f;
  return std::nullopt;
}

}  // namespace tav::platform
")
