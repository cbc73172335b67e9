# cmake -P script behind the marlox_7z_dll target (see SevenZipDll.cmake). Compiles 7z.dll once
# into PARENT, then copies it into each folder of COPY_TO ("|" separated). Never fails the build:
# when 7z.dll cannot be made it says why and leaves no 7z.dll anywhere.
#
#   PARENT   folder holding the unpacked 7zip-* sources; 7z.dll, its objects and log go here too
#   MAKE     GNU make;  JOBS  parallel jobs;  CC, CXX, RC  the mingw compilers and windres
include(${CMAKE_CURRENT_LIST_DIR}/build-once.cmake)

set(product 7z.dll)
set(made ${PARENT}/7z.dll)
set(failed ${PARENT}/7z.dll.failed)
set(log ${PARENT}/build.log)
set(skipping "The tests that need it will skip.")

marlox_once_done(done)
if(NOT done)
  file(GLOB source LIST_DIRECTORIES true ${PARENT}/7zip-*)
  if(NOT source)
    # Nothing to remember: configuring again fetches the sources.
    marlox_once_give_up("no 7zip sources in ${PARENT} (apt-get source 7zip failed while configuring)")
  elseif(NOT MAKE)
    marlox_once_give_up("GNU make is missing")
  else()
    list(GET source 0 source)
    # The bundle with every archive format. Debian strips the RAR decoders from the sources for
    # their licence, so the RAR handlers stay but without them (the Codecs module brings them).
    # There is no assembler for the .asm files here, so the C versions are used. -O1 compiles
    # much faster than the makefile's -O2 and is plenty for the test archives.
    marlox_once_cflags(cflags -O1)
    marlox_once_make(${source}/CPP/7zip/Bundles/Format7zF makefile.gcc ${PARENT}/obj 7z.dll
                     DISABLE_RAR_COMPRESS=1 "${cflags}")
  endif()
endif()

marlox_once_copy(${made} 7z.dll "${COPY_TO}")
