# 7zG64.exe: 7-Zip's GUI program, which the shell extension's compress commands start with a
# shared file list. Compiled from the same Debian 7zip source package as 7z.dll (which it loads
# for its formats) with our mingw compiler, once per build folder, and put with 7z.dll beside
# MXShell64.dll and the test programs. A failure never stops the build: there is then no
# 7zG64.exe and the tests that need it say so.

option(MARLOX_7ZG "Build 7zG64.exe from Debian's 7zip sources for the shell extension" ON)
if(NOT MARLOX_7ZG OR NOT MARLOX_7Z_DLL OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()

set(MARLOX_7ZG_FILE ${MARLOX_7Z_PARENT}/7zG64.exe)
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
if(NOT EXISTS ${MARLOX_7ZG_FILE})
  marlox_debian_source(7zip ${MARLOX_7Z_PARENT} 7zip-* marlox_7zg_source)
  if(NOT marlox_7zg_source)
    message(WARNING "apt-get source 7zip failed; there will be no 7zG64.exe")
  endif()
endif()

set(marlox_7zg_targets ${MARLOX_BIN_DIR})
if(MARLOX_TESTS)
  list(APPEND marlox_7zg_targets ${CMAKE_BINARY_DIR}/tests)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/BuildOnce.cmake)
marlox_add_build_once(marlox_7zg build-7zg.cmake ${MARLOX_7Z_PARENT} "${marlox_7zg_targets}"
                      -DMAKEFILE=${CMAKE_CURRENT_LIST_DIR}/7zG.makefile.gcc)
# 7zG64.exe finds its formats in 7z.dll beside it.
add_dependencies(marlox_7zg marlox_7z_dll)
