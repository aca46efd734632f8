# Checks the Exec key's quoting of program paths, run by ctest as a CMake script.
include(${MIRELO_CMAKE_DIR}/MireloDesktopExec.cmake)

function(expect value wanted)
  mirelo_desktop_exec_argument(got "${value}")
  if(NOT got STREQUAL wanted)
    message(FATAL_ERROR "'${value}' became '${got}', expected '${wanted}'")
  endif()
endfunction()

# Plain names and paths stay as they are.
expect("mirelo" "mirelo")
expect("/usr/bin/mirelo" "/usr/bin/mirelo")
# A reserved character quotes the whole argument.
expect("/home/me/My Apps/mirelo" "\"/home/me/My Apps/mirelo\"")
expect("/opt/it's/mirelo" "\"/opt/it's/mirelo\"")
# Inside quotes ", ` and $ take a backslash, which the string level doubles; % is always doubled.
expect("/opt/a\"b/mirelo" "\"/opt/a\\\\\"b/mirelo\"")
expect("/opt/$HOME/mirelo" "\"/opt/\\\\$HOME/mirelo\"")
expect("/opt/100%/mirelo" "/opt/100%%/mirelo")
# A backslash is quoted, escaped inside the quotes and doubled again: four in the file.
expect("/opt/a\\b" "\"/opt/a\\\\\\\\b\"")
