# cmake -P script behind the marlox_7zg target (see SevenZipGui.cmake). Compiles 7-Zip's GUI
# program once into PARENT as 7zG64.exe, then copies it and 7z.dll into each folder of COPY_TO
# ("|" separated). Never fails the build: when 7zG64.exe cannot be made it says why.
#
#   PARENT    folder holding the unpacked 7zip-* sources and 7z.dll; 7zG64.exe and its log go here
#   MAKE      GNU make;  JOBS  parallel jobs;  CC, CXX, RC  the mingw compilers and windres
#   MAKEFILE  our gcc makefile for the GUI program
include(${CMAKE_CURRENT_LIST_DIR}/build-once.cmake)

set(product 7zG64.exe)
set(made ${PARENT}/7zG64.exe)
set(failed ${PARENT}/7zG64.exe.failed)
set(log ${PARENT}/build-7zg.log)
set(skipping "The compress commands' tests will skip.")

marlox_once_done(done)
if(NOT done)
  file(GLOB source LIST_DIRECTORIES true ${PARENT}/7zip-*)
  if(NOT source OR NOT MAKE)
    marlox_once_give_up("no 7zip sources in ${PARENT} or no GNU make")
  else()
    list(GET source 0 source)
    # 7-Zip's sources spell some Windows headers in mixed case; mingw's are lower case, so small
    # forwarding headers under the spelled names are put on the include path.
    set(shims ${PARENT}/7zg-include)
    file(MAKE_DIRECTORY ${shims})
    foreach(header CommCtrl HtmlHelp MAPI NTSecAPI OleCtl Psapi ShObjIdl ShlGuid ShlObj Shlwapi
                   TlHelp32 WinUser WinVer Windows)
      string(TOLOWER ${header} lower)
      file(WRITE ${shims}/${header}.h "#include <${lower}.h>\n")
    endforeach()
    marlox_once_cflags(cflags -O1 -I${shims})
    marlox_once_make(${source}/CPP/7zip/UI/GUI ${MAKEFILE} ${PARENT}/obj-7zg 7zG.exe
                     "${cflags}" RFLAGS=-I${shims})
  endif()
endif()

marlox_once_copy(${made} 7zG64.exe "${COPY_TO}")
marlox_once_copy(${PARENT}/7z.dll 7z.dll "${COPY_TO}")
