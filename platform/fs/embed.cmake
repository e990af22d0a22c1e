# quill_embed_tree(TARGET <lib> DIR <folder> TOP <name> SYMBOL <ns::Name>)
#
# Compiles the files below DIR into TARGET as an fs::Tree, defining
#   const fs::Tree& <ns::Name>();
# The tree's root is an unnamed folder whose only child is the folder TOP,
# holding DIR's files and folders (names starting with "." are left out).
# The bytes are pulled in by the assembler's .incbin and stay in read-only
# data; the node table is generated at build time by CMake in script mode.
include_guard(GLOBAL)

function(quill_embed_tree)
  cmake_parse_arguments(E "" "TARGET;DIR;TOP;SYMBOL" "" ${ARGN})
  foreach(arg TARGET DIR TOP SYMBOL)
    if(NOT E_${arg})
      message(FATAL_ERROR "quill_embed_tree: ${arg} is required")
    endif()
  endforeach()
  get_filename_component(dir "${E_DIR}" ABSOLUTE)

  # Globbing at configure time, re-checked on every build, so that adding or
  # removing a file reruns the generator through the list file below.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${dir}" CONFIGURE_DEPENDS "${dir}/*")
  list(SORT entries)
  set(listing "")
  set(files "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "(^|/)\\.")
      continue()
    endif()
    if(IS_DIRECTORY "${dir}/${entry}")
      string(APPEND listing "d ${entry}\n")
    else()
      string(APPEND listing "f ${entry}\n")
      list(APPEND files "${dir}/${entry}")
    endif()
  endforeach()

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}_tree")
  # Rewritten only when the listing changes, so its time stamp says when it did.
  set(old "")
  if(EXISTS "${base}.txt")
    file(READ "${base}.txt" old)
  endif()
  if(NOT old STREQUAL listing)
    file(WRITE "${base}.txt" "${listing}")
  endif()

  set(generator "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_tree.cmake")
  add_custom_command(
    OUTPUT "${base}.cpp"
    COMMAND "${CMAKE_COMMAND}" "-DDIR=${dir}" "-DTOP=${E_TOP}" "-DSYMBOL=${E_SYMBOL}"
            "-DLISTING=${base}.txt" "-DPREFIX=quill_embed_${E_TARGET}" "-DOUT=${base}.cpp"
            -P "${generator}"
    DEPENDS "${base}.txt" ${files} "${generator}"
    COMMENT "Embedding ${dir} as ${E_SYMBOL}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE "${base}.cpp")
  target_link_libraries(${E_TARGET} PUBLIC platform_fs)
endfunction()
