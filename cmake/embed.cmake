# hoardex_embed_files(<target> <symbol> <file>...): builds the files (paths relative to the project's root) into
# target as `const testsupport::EmbeddedFile symbol[]` with `symbol_count` (tests/support/embedded_files.h).
function(hoardex_embed_files target symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  set(inputs "")
  foreach(file IN LISTS ARGN)
    list(APPEND inputs ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  string(REPLACE ";" "|" files "${ARGN}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DSYMBOL=${symbol} -DBASE=${PROJECT_SOURCE_DIR} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/embed-files.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/embed-files.cmake
    COMMENT "Embedding test data into ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
