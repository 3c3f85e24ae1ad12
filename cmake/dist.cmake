# `dist`: the executables to hand out, with a short README for players and modders, in
#   <build>/dist/windows-32bit, windows-64bit (cross-built with mingw-w64) and linux-x86_64,
# each also as a zip. Not part of the default build; `cmake --build <build> --target dist`.
set(HOARDEX_DIST_DIR ${CMAKE_BINARY_DIR}/dist)

set(dist_windows_trees)
foreach(arch IN ITEMS i686 x86_64)
  set(tree ${CMAKE_BINARY_DIR}/dist-${arch})
  add_custom_target(dist_windows_${arch}
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${tree}
            -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${arch}.cmake
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s
            -DHOARDEX_BUILD_TESTS=OFF -DHOARDEX_BUILD_MODSWITCH=ON -DHOARDEX_BUILD_GUI=ON
    COMMAND ${CMAKE_COMMAND} --build ${tree} --target hoardex hoardex-gui modswitch
    COMMENT "Cross-building the Windows executables (${arch})"
    VERBATIM USES_TERMINAL)
  list(APPEND dist_windows_trees ${tree})
endforeach()

set(dist_linux_modswitch "")
set(dist_depends hoardex dist_windows_i686 dist_windows_x86_64)
if(HOARDEX_BUILD_MODSWITCH)
  set(dist_linux_modswitch $<TARGET_FILE:modswitch>)
  list(APPEND dist_depends modswitch)
endif()

add_custom_target(dist
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DDIST_DIR=${HOARDEX_DIST_DIR}
          -DWIN32_TREE=${CMAKE_BINARY_DIR}/dist-i686
          -DWIN64_TREE=${CMAKE_BINARY_DIR}/dist-x86_64
          -DLINUX_HOARDEX=$<TARGET_FILE:hoardex>
          -DLINUX_MODSWITCH=${dist_linux_modswitch}
          -DSTRIP=${CMAKE_STRIP}
          -P ${PROJECT_SOURCE_DIR}/cmake/dist-assemble.cmake
  DEPENDS ${dist_depends}
  COMMENT "Assembling ${HOARDEX_DIST_DIR}"
  VERBATIM)
