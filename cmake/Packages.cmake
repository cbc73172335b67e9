# What a Windows user downloads, made by the x64 build from the install folder once everything
# has landed there: Marlox-<version>-x64-setup.exe (makensis, Debian's nsis package) and
# Marlox-<version>-x64.zip, both in build/win64/dist. The version is the build number of
# resources/VersionNo.ini, the one place the build keeps it.

if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8 OR NOT TARGET Marlox)
  return()
endif()

find_program(MARLOX_MAKENSIS makensis REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(marlox_version_file ${CMAKE_SOURCE_DIR}/resources/VersionNo.ini)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${marlox_version_file})
file(STRINGS ${marlox_version_file} marlox_build_line REGEX "^[ \t]*BuildNo[ \t]*=")
if(NOT marlox_build_line MATCHES "=[ \t]*([0-9]+)")
  message(FATAL_ERROR "${marlox_version_file} has no numeric BuildNo")
endif()
set(MARLOX_VERSION ${CMAKE_MATCH_1})

set(MARLOX_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(MARLOX_SETUP_NAME Marlox-${MARLOX_VERSION}-x64-setup.exe)
set(MARLOX_ZIP_NAME Marlox-${MARLOX_VERSION}-x64.zip)
set(MARLOX_SETUP_FILE ${MARLOX_DIST_DIR}/${MARLOX_SETUP_NAME})
set(MARLOX_ZIP_FILE ${MARLOX_DIST_DIR}/${MARLOX_ZIP_NAME})

# Runs on every build, and only checks that the downloads match the install folder unless
# something changed (a few seconds when they must be made again).
add_custom_target(marlox_packages ALL
  COMMAND ${CMAKE_COMMAND}
          -DINSTALL_DIR=${MARLOX_BIN_DIR}
          -DOUT_DIR=${MARLOX_DIST_DIR}
          -DVERSION=${MARLOX_VERSION}
          -DSETUP=${MARLOX_SETUP_NAME}
          -DZIP=${MARLOX_ZIP_NAME}
          -DNSI=${CMAKE_SOURCE_DIR}/installer/marlox.nsi
          -DMAKENSIS=${MARLOX_MAKENSIS}
          -DPYTHON=${Python3_EXECUTABLE}
          -DICON=${CMAKE_SOURCE_DIR}/resources/marlox.ico
          -DLICENSE=${CMAKE_SOURCE_DIR}/resources/license.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/build-packages.cmake
  VERBATIM)

# Everything that puts a file into the install folder comes first. Some of these targets are
# made by files included after this one, or not at all (7-Zip's programs can be switched off),
# so the list is looked at once the whole project is read.
function(marlox_packages_wait_for_install_folder)
  foreach(target Marlox Glyphset64 MXShell64 Tethra64 marlox_7z_dll marlox_7zg marlox_rar_dll)
    if(TARGET ${target})
      add_dependencies(marlox_packages ${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL marlox_packages_wait_for_install_folder)
