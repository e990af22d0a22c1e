# Writes the C++ source of an embedded tree (see embed.cmake). Script mode:
#   cmake -DDIR=<folder> -DTOP=<name> -DSYMBOL=<ns::Name> -DLISTING=<file>
#         -DPREFIX=<identifier> -DOUT=<file.cpp> -P embed_tree.cmake
# LISTING has one line per entry below DIR: "d <path>" or "f <path>".
#
# The node table is laid out breadth first: node 0 is the unnamed root, node 1
# the folder TOP, and each folder's children follow one another, sorted by name
# in byte order, after every node queued before them.
#
# Files of kSealFrom bytes or more get a sealed in-memory copy
# (platform/fs/sealed_copy.h), made once as the tree is first used, which the
# server sends with sendfile(2); that saves copying them into the socket, and
# for smaller files the copy costs less than the second system call.
set(kSealFrom 8192)
cmake_minimum_required(VERSION 3.25)

foreach(arg DIR TOP SYMBOL LISTING PREFIX OUT)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "embed_tree.cmake: -D${arg}= is required")
  endif()
endforeach()
string(MAKE_C_IDENTIFIER "${PREFIX}" PREFIX)

# Names go into C++ string literals and paths into the assembler's; quotes and
# backslashes would need escapes there that no asset name needs.
function(check_name path)
  if(path MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "embed_tree.cmake: cannot embed \"${path}\" (quote, backslash or line feed)")
  endif()
endfunction()

file(STRINGS "${LISTING}" lines)
foreach(line IN LISTS lines)
  string(SUBSTRING "${line}" 0 1 kind)
  string(SUBSTRING "${line}" 2 -1 path)
  check_name("${path}")
  string(FIND "${path}" "/" slash REVERSE)
  if(slash EQUAL -1)
    set(parent ".")
    set(name "${path}")
  else()
    string(SUBSTRING "${path}" 0 ${slash} parent)
    math(EXPR from "${slash} + 1")
    string(SUBSTRING "${path}" ${from} -1 name)
  endif()
  list(APPEND "kids:${parent}" "${name}")
  set("kind:${path}" "${kind}")
endforeach()
check_name("${TOP}")

set(node_0 "{\"\", true, {}, 1, 1, nullptr}")
set(name_1 "${TOP}")
set(queue_path ".")
set(queue_index 1)
set(next 2)
set(nfiles 0)
set(nsealed 0)
set(asm "")
set(decls "")
set(q 0)
list(LENGTH queue_path queued)
while(q LESS queued)
  list(GET queue_path ${q} folder)
  list(GET queue_index ${q} index)
  # Paths hold characters that ${...} does not take literally, hence the indirection.
  set(key "kids:${folder}")
  set(kids "${${key}}")
  list(SORT kids)
  list(LENGTH kids count)
  set(first 0)
  if(count GREATER 0)
    set(first ${next})
  endif()
  set(node_${index} "{\"${name_${index}}\", true, {}, ${first}, ${count}, nullptr}")
  foreach(kid IN LISTS kids)
    if(folder STREQUAL ".")
      set(path "${kid}")
    else()
      set(path "${folder}/${kid}")
    endif()
    set(key "kind:${path}")
    if("${${key}}" STREQUAL "d")
      set(name_${next} "${kid}")
      list(APPEND queue_path "${path}")
      list(APPEND queue_index ${next})
    else()
      set(sym "${PREFIX}_${nfiles}")
      file(SIZE "${DIR}/${path}" size)
      string(APPEND asm "    \"${sym}:\\n\"\n    \".incbin \\\"${DIR}/${path}\\\"\\n\"\n")
      string(APPEND decls "extern const char ${sym}[];\n")
      if(size GREATER_EQUAL kSealFrom)
        set(node_${next} "{\"${kid}\", false, {${sym}, ${size}}, 0, 0, &sealed[${nsealed}]}")
        math(EXPR nsealed "${nsealed} + 1")
      else()
        set(node_${next} "{\"${kid}\", false, {${sym}, ${size}}, 0, 0, nullptr}")
      endif()
      math(EXPR nfiles "${nfiles} + 1")
    endif()
    math(EXPR next "${next} + 1")
  endforeach()
  math(EXPR q "${q} + 1")
  list(LENGTH queue_path queued)
endwhile()

set(table "")
math(EXPR last "${next} - 1")
foreach(i RANGE 0 ${last})
  string(APPEND table "    ${node_${i}},\n")
endforeach()

string(FIND "${SYMBOL}" "::" sep REVERSE)
if(sep EQUAL -1)
  set(open_ns "")
  set(close_ns "")
  set(func "${SYMBOL}")
else()
  string(SUBSTRING "${SYMBOL}" 0 ${sep} ns)
  math(EXPR from "${sep} + 2")
  string(SUBSTRING "${SYMBOL}" ${from} -1 func)
  set(open_ns "namespace ${ns} {\n")
  set(close_ns "}  // namespace ${ns}\n")
endif()

set(asm_block "")
if(nfiles GREATER 0)
  set(asm_block "__asm__(\n    \".pushsection .rodata.${PREFIX},\\\"a\\\",@progbits\\n\"\n${asm}    \".popsection\\n\");\n\nextern \"C\" {\n${decls}}\n\n")
endif()

set(sealed_decl "")
set(seal_call "")
if(nsealed GREATER 0)
  set(sealed_decl "fs::SealedCopy sealed[${nsealed}];\n\n")
  set(seal_call "    fs::SealCopies(kNodes);\n")
endif()

file(WRITE "${OUT}" "// Generated from ${DIR} by platform/fs/embed_tree.cmake.
#include \"platform/fs/sealed_copy.h\"
#include \"platform/fs/tree.h\"

${asm_block}namespace {

${sealed_decl}constexpr fs::Node kNodes[] = {
${table}};

}  // namespace

${open_ns}const fs::Tree& ${func}() {
  static const fs::Tree tree = [] {
${seal_call}    return fs::Tree(kNodes, 0);
  }();
  return tree;
}
${close_ns}")
