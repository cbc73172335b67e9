# Codecs/Rar.dll for the Windows programs: the RAR decoders, which Debian's 7zip sources (and so
# our 7z.dll) leave out for their licence, compiled from Debian's p7zip-rar sources with our mingw
# compiler. The codec bridge loads every module of the Codecs folder beside the 7z.dll it uses,
# so the module is copied into a Codecs folder beside each copy of 7z.dll: the install folder,
# marlox-cli.exe's folder and the tests' folder. Built once per build folder (under a minute);
# a failure never stops the build: there is then no Rar.dll and the tests that need it skip.
#
# The unRAR licence allows this module for extraction only; its notice is in license.txt.

option(MARLOX_RAR_DLL "Build Codecs/Rar.dll from Debian's p7zip-rar sources" ON)
if(NOT MARLOX_RAR_DLL OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()

set(MARLOX_RAR_PARENT ${CMAKE_BINARY_DIR}/deps/rar)

# The upload of p7zip-rar's sources that matches the packaged Rar.so is published as the orig
# tarball of its newer name, 7zip-rar (byte for byte the file p7zip-rar's .dsc lists); the .orig
# tarball is all the build needs.
file(GLOB marlox_rar_tarball ${MARLOX_RAR_PARENT}/*.orig.tar.*)
if(NOT EXISTS ${MARLOX_RAR_PARENT}/Rar.dll AND NOT marlox_rar_tarball)
  file(MAKE_DIRECTORY ${MARLOX_RAR_PARENT})
  message(STATUS "Fetching Debian's p7zip-rar sources into ${MARLOX_RAR_PARENT}")
  foreach(package p7zip-rar 7zip-rar)
    execute_process(COMMAND apt-get source --download-only --tar-only ${package}
                    WORKING_DIRECTORY ${MARLOX_RAR_PARENT}
                    RESULT_VARIABLE fetch_result OUTPUT_QUIET ERROR_QUIET)
    file(GLOB marlox_rar_tarball ${MARLOX_RAR_PARENT}/*.orig.tar.*)
    if(marlox_rar_tarball)
      break()
    endif()
  endforeach()
  if(NOT marlox_rar_tarball)
    message(WARNING "apt-get source p7zip-rar failed (scripts/setup adds the non-free source "
                    "entries it needs); there will be no Rar.dll and the RAR tests will skip")
  endif()
endif()


set(marlox_rar_targets)
if(TARGET marlox)
  list(APPEND marlox_rar_targets "$<TARGET_FILE_DIR:marlox>/Codecs")
endif()
if(TARGET Marlox)
  list(APPEND marlox_rar_targets ${MARLOX_BIN_DIR}/Codecs)
endif()
if(MARLOX_TESTS)
  list(APPEND marlox_rar_targets ${CMAKE_BINARY_DIR}/tests/Codecs)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/BuildOnce.cmake)
marlox_add_build_once(marlox_rar_dll build-rar-dll.cmake ${MARLOX_RAR_PARENT} "${marlox_rar_targets}"
                      -DMAKEFILE=${CMAKE_CURRENT_LIST_DIR}/rar-codec.mak)
