# Debian's own source packages, fetched with apt-get source into the build folder for the
# libraries and programs the Windows build compiles with mingw.
#
#   marlox_debian_source(PACKAGE PARENT PATTERN OUT)
# Sets OUT to the folder PARENT/PATTERN (the unpacked sources), fetching PACKAGE into PARENT first
# when no such folder is there; OUT is empty when the fetch failed.
function(marlox_debian_source package parent pattern out)
  file(GLOB found LIST_DIRECTORIES true ${parent}/${pattern})
  if(NOT found)
    file(MAKE_DIRECTORY ${parent})
    message(STATUS "Fetching Debian's ${package} source package into ${parent}")
    execute_process(COMMAND apt-get source ${package}
                    WORKING_DIRECTORY ${parent}
                    RESULT_VARIABLE fetch_result OUTPUT_QUIET ERROR_QUIET)
    if(fetch_result EQUAL 0)
      file(GLOB found LIST_DIRECTORIES true ${parent}/${pattern})
    endif()
  endif()
  if(found)
    list(GET found 0 found)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
