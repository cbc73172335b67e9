# The build targets behind the programs of 7-Zip's sources (SevenZipDll.cmake, SevenZipGui.cmake,
# RarCodecDll.cmake): each runs its cmake -P script on every build, which compiles the product
# once per build folder and refreshes its copies in FOLDERS (see build-once.cmake).
#
#   marlox_add_build_once(NAME SCRIPT PARENT FOLDERS [-DEXTRA=...]...)
function(marlox_add_build_once name script parent folders)
  find_program(MARLOX_GNU_MAKE NAMES make gmake)
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  string(REPLACE ";" "|" folders "${folders}")
  add_custom_target(${name} ALL
    COMMAND ${CMAKE_COMMAND}
            -DPARENT=${parent}
            -DMAKE=${MARLOX_GNU_MAKE}
            -DJOBS=${jobs}
            -DCC=${CMAKE_C_COMPILER}
            -DCXX=${CMAKE_CXX_COMPILER}
            -DRC=${CMAKE_RC_COMPILER}
            ${ARGN}
            "-DCOPY_TO=${folders}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}
    USES_TERMINAL
    VERBATIM)
endfunction()
