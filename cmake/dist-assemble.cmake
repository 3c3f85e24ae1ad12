# Puts the built executables and the README into the dist folders and zips them (run by the dist target).
file(REMOVE_RECURSE ${DIST_DIR})
file(READ ${SOURCE_DIR}/cmake/dist/README.txt readme)
string(REPLACE "\n" "\r\n" readme_crlf "${readme}")

function(windows_folder name tree)
  set(folder ${DIST_DIR}/${name})
  file(MAKE_DIRECTORY ${folder})
  file(COPY ${tree}/hoardex/main/hoardex.exe ${tree}/hoardex/wingui/hoardex-gui.exe ${tree}/modswitch/modswitch.exe
            DESTINATION ${folder})
  file(WRITE ${folder}/README.txt "${readme_crlf}")
endfunction()

windows_folder(windows-32bit ${WIN32_TREE})
windows_folder(windows-64bit ${WIN64_TREE})

set(linux ${DIST_DIR}/linux-x86_64)
file(MAKE_DIRECTORY ${linux})
file(COPY ${LINUX_HOARDEX} DESTINATION ${linux})
if(LINUX_MODSWITCH)
  file(COPY ${LINUX_MODSWITCH} ${SOURCE_DIR}/modswitch/assets/modswitch.desktop
            ${SOURCE_DIR}/modswitch/assets/modswitch.png DESTINATION ${linux})
endif()
file(WRITE ${linux}/README.txt "${readme}")
if(STRIP)
  foreach(program hoardex modswitch)
    if(EXISTS ${linux}/${program})
      execute_process(COMMAND ${STRIP} ${linux}/${program})
    endif()
  endforeach()
endif()

foreach(name windows-32bit windows-64bit linux-x86_64)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${DIST_DIR}/hoardex-tools-${name}.zip --format=zip ${name}
                  WORKING_DIRECTORY ${DIST_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not zip ${name}")
  endif()
endforeach()
message(STATUS "Executables and README in ${DIST_DIR}")
