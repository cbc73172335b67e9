# cmake -P script behind the marlox_rar_dll target (see RarCodecDll.cmake). Unpacks the p7zip-rar
# sources in PARENT, compiles Rar.dll once with MAKEFILE (rar-codec.mak) and the sources' own
# rules, then copies it into each folder of COPY_TO ("|" separated). Never fails the build.
#
#   PARENT    folder holding the .orig tarball; the sources, objects, Rar.dll and log go here
#   MAKEFILE  our makefile for the module;  MAKE  GNU make;  CC, CXX, RC  mingw compilers, windres
include(${CMAKE_CURRENT_LIST_DIR}/build-once.cmake)

set(product Rar.dll)
set(made ${PARENT}/Rar.dll)
set(failed ${PARENT}/Rar.dll.failed)
set(log ${PARENT}/build.log)
set(skipping "The RAR tests of the Windows build will skip.")

marlox_once_done(done)
if(NOT done)
  file(GLOB tarball ${PARENT}/*.orig.tar.*)
  set(source ${PARENT}/src)
  if(NOT tarball)
    marlox_once_give_up("no p7zip-rar sources in ${PARENT}")
  elseif(NOT MAKE)
    marlox_once_give_up("GNU make is missing")
  else()
    list(GET tarball 0 tarball)
    if(NOT EXISTS ${source}/CPP/7zip/7zip_gcc.mak)
      file(REMOVE_RECURSE ${source})
      file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${source})
    endif()
    set(bundle ${source}/CPP/7zip/Bundles/MarloxRar)
    file(MAKE_DIRECTORY ${bundle})
    file(COPY_FILE ${MAKEFILE} ${bundle}/makefile.gcc ONLY_IF_DIFFERENT)
    # The module links the C and C++ runtimes statically (the makefile's MinGW mode) and needs
    # only OLE's BSTR functions besides; the makefile's default library list names GUI
    # libraries with capitals, which a case-sensitive file system does not find.
    marlox_once_cflags(cflags -O2)
    marlox_once_make(${bundle} makefile.gcc ${PARENT}/obj Rar.dll "${cflags}"
                     "LIB2=-loleaut32 -luuid -ladvapi32 -luser32 -lole32")
  endif()
endif()

marlox_once_copy(${made} Rar.dll "${COPY_TO}")
