# The compression libraries the archive library decodes with, for whichever target is built.

# LZMA: the LZMA SDK decoder that Debian's lzma-dev installs, compiled into the library.
set(MARLOX_LZMA_SDK /usr/include/lzma CACHE PATH "Folder holding LzmaDec.c")
add_library(marlox_lzmadec STATIC ${MARLOX_LZMA_SDK}/LzmaDec.c)
target_include_directories(marlox_lzmadec SYSTEM PUBLIC ${MARLOX_LZMA_SDK})
if(WIN32)
  target_compile_definitions(marlox_lzmadec PUBLIC WIN32_LEAN_AND_MEAN)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

  # zlib from libz-mingw-w64-dev, linked statically.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)

  # libbz2 from Debian's own bzip2 source package, fetched into the build folder.
  marlox_debian_source(bzip2 ${CMAKE_BINARY_DIR}/deps/bzip2 bzip2-* MARLOX_BZIP2_SOURCE_DIR)
  if(NOT MARLOX_BZIP2_SOURCE_DIR)
    message(FATAL_ERROR "apt-get source bzip2 failed: scripts/setup adds the deb-src entry it needs")
  endif()
  add_library(marlox_bz2 STATIC
    ${MARLOX_BZIP2_SOURCE_DIR}/blocksort.c
    ${MARLOX_BZIP2_SOURCE_DIR}/bzlib.c
    ${MARLOX_BZIP2_SOURCE_DIR}/compress.c
    ${MARLOX_BZIP2_SOURCE_DIR}/crctable.c
    ${MARLOX_BZIP2_SOURCE_DIR}/decompress.c
    ${MARLOX_BZIP2_SOURCE_DIR}/huffman.c
    ${MARLOX_BZIP2_SOURCE_DIR}/randtable.c)
  target_include_directories(marlox_bz2 SYSTEM PUBLIC ${MARLOX_BZIP2_SOURCE_DIR})
  target_compile_options(marlox_bz2 PRIVATE -w)
  add_library(BZip2::BZip2 ALIAS marlox_bz2)

  # libdeflate from Debian's own source package too: its whole-buffer decompressor and CRC-32.
  marlox_debian_source(libdeflate ${CMAKE_BINARY_DIR}/deps/libdeflate libdeflate-*
                       MARLOX_LIBDEFLATE_SOURCE_DIR)
  if(NOT MARLOX_LIBDEFLATE_SOURCE_DIR)
    message(FATAL_ERROR "apt-get source libdeflate failed: scripts/setup adds the deb-src entry it needs")
  endif()
  add_library(marlox_libdeflate STATIC
    ${MARLOX_LIBDEFLATE_SOURCE_DIR}/lib/crc32.c
    ${MARLOX_LIBDEFLATE_SOURCE_DIR}/lib/deflate_decompress.c
    ${MARLOX_LIBDEFLATE_SOURCE_DIR}/lib/utils.c
    ${MARLOX_LIBDEFLATE_SOURCE_DIR}/lib/x86/cpu_features.c)
  target_include_directories(marlox_libdeflate SYSTEM PUBLIC ${MARLOX_LIBDEFLATE_SOURCE_DIR})
  target_compile_options(marlox_libdeflate PRIVATE -w -O2)
  add_library(marlox::libdeflate ALIAS marlox_libdeflate)
else()
  find_package(ZLIB REQUIRED)
  find_package(BZip2 REQUIRED)
  # libdeflate from Debian's libdeflate-dev.
  find_path(MARLOX_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
  find_library(MARLOX_LIBDEFLATE_LIBRARY deflate REQUIRED)
  add_library(marlox::libdeflate UNKNOWN IMPORTED)
  set_target_properties(marlox::libdeflate PROPERTIES
    IMPORTED_LOCATION ${MARLOX_LIBDEFLATE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${MARLOX_LIBDEFLATE_INCLUDE})
endif()
