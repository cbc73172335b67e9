# 7z.dll for the Windows programs: the 7-Zip codec library that the sevenzip bridge loads at run
# time, compiled from Debian's own 7zip source package with our mingw compiler and put beside
# marlox-cli.exe and the test programs. It takes minutes to compile, so it is built once per build
# folder and kept. A failure never stops the build: there is then no 7z.dll, and the tests that
# need it say so and skip.

option(MARLOX_7Z_DLL "Build 7z.dll from Debian's 7zip sources for the Windows programs" ON)
if(NOT MARLOX_7Z_DLL)
  return()
endif()
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  message(STATUS "7z.dll: only the x64 build makes it")
  return()
endif()

set(MARLOX_7Z_PARENT ${CMAKE_BINARY_DIR}/deps/7zip)
set(MARLOX_7Z_DLL_FILE ${MARLOX_7Z_PARENT}/7z.dll)

# The sources are fetched while configuring, as for bzip2; the compile itself waits for the build.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
if(NOT EXISTS ${MARLOX_7Z_DLL_FILE})
  marlox_debian_source(7zip ${MARLOX_7Z_PARENT} 7zip-* marlox_7z_source)
  if(NOT marlox_7z_source)
    message(WARNING "apt-get source 7zip failed (scripts/setup adds the deb-src entry it needs); "
                    "there will be no 7z.dll and the tests that need it will skip")
  endif()
endif()

set(marlox_7z_targets)
if(TARGET marlox)
  list(APPEND marlox_7z_targets "$<TARGET_FILE_DIR:marlox>")
endif()
if(TARGET Marlox)
  # The install folder, laid out as a user gets it (app/win32/CMakeLists.txt).
  list(APPEND marlox_7z_targets ${MARLOX_BIN_DIR})
endif()
if(MARLOX_TESTS)
  list(APPEND marlox_7z_targets ${CMAKE_BINARY_DIR}/tests)
endif()

# Runs on every build: once 7z.dll exists (or has failed once) it only refreshes the copies.
include(${CMAKE_CURRENT_LIST_DIR}/BuildOnce.cmake)
marlox_add_build_once(marlox_7z_dll build-7z-dll.cmake ${MARLOX_7Z_PARENT} "${marlox_7z_targets}")
