# cmake -P script behind the marlox_rar_dll target (see RarCodecDll.cmake). Unpacks the p7zip-rar
# sources in PARENT, compiles Rar.dll once with MAKEFILE (rar-codec.mak) and the sources' own
# rules, then copies it into each folder of COPY_TO ("|" separated). Never fails the build.
#
#   PARENT    folder holding the .orig tarball; the sources, objects, Rar.dll and log go here
#   MAKEFILE  our makefile for the module;  MAKE  GNU make;  CC, CXX, RC  mingw compilers, windres

set(dll ${PARENT}/Rar.dll)
set(failed ${PARENT}/Rar.dll.failed)
set(log ${PARENT}/build.log)
string(REPLACE "|" ";" copy_to "${COPY_TO}")

function(give_up why)
  file(WRITE ${failed} "${why}\n")
  message(WARNING "Rar.dll was not built: ${why}\n"
                  "The RAR tests of the Windows build will skip. Delete ${failed} to try again.")
endfunction()

if(NOT EXISTS ${dll} AND EXISTS ${failed})
  message(STATUS "No Rar.dll: an earlier attempt failed (${log}); delete ${failed} to try again")
elseif(NOT EXISTS ${dll})
  file(GLOB tarball ${PARENT}/*.orig.tar.*)
  set(source ${PARENT}/src)
  if(NOT tarball)
    message(WARNING "Rar.dll was not built: no p7zip-rar sources in ${PARENT}; the RAR tests of "
                    "the Windows build will skip")
  elseif(NOT MAKE)
    message(WARNING "Rar.dll was not built: GNU make is missing")
  else()
    list(GET tarball 0 tarball)
    if(NOT EXISTS ${source}/CPP/7zip/7zip_gcc.mak)
      file(REMOVE_RECURSE ${source})
      file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${source})
    endif()
    set(bundle ${source}/CPP/7zip/Bundles/MarloxRar)
    file(MAKE_DIRECTORY ${bundle})
    file(COPY_FILE ${MAKEFILE} ${bundle}/makefile.gcc ONLY_IF_DIFFERENT)
    message(STATUS "Building Rar.dll from ${tarball} (once; log in ${log})")
    string(TIMESTAMP started "%s")
    # The module links the C and C++ runtimes statically (the makefile's MinGW mode) and needs
    # only OLE's BSTR functions besides; the makefile's default library list names GUI
    # libraries with capitals, which a case-sensitive file system does not find.
    execute_process(
      COMMAND ${MAKE} -C ${bundle} -f makefile.gcc -j2
              IS_MINGW=1 IS_X64=1
              CC=${CC} CXX=${CXX} RC=${RC}
              "MY_MKDIR=mkdir -p" "RM=rm -f"
              O=${PARENT}/obj
              "CFLAGS_BASE=-O2 -pipe -c -w -DNDEBUG -D_REENTRANT -D_FILE_OFFSET_BITS=64 -D_LARGEFILE_SOURCE"
              LFLAGS_STRIP=-s
              "LIB2=-loleaut32 -luuid -ladvapi32 -luser32 -lole32"
      RESULT_VARIABLE result
      OUTPUT_FILE ${log} ERROR_FILE ${log})
    string(TIMESTAMP finished "%s")
    math(EXPR seconds "${finished} - ${started}")
    if(result EQUAL 0 AND EXISTS ${PARENT}/obj/Rar.dll)
      file(COPY_FILE ${PARENT}/obj/Rar.dll ${dll})
      message(STATUS "Rar.dll built in ${seconds} s")
    else()
      give_up("make failed (${result}) after ${seconds} s; see ${log}")
    endif()
  endif()
endif()

foreach(folder IN LISTS copy_to)
  if(EXISTS ${dll})
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${dll} ${folder}/Rar.dll ONLY_IF_DIFFERENT)
  else()
    file(REMOVE ${folder}/Rar.dll)
  endif()
endforeach()
