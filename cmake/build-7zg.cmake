# cmake -P script behind the marlox_7zg target (see SevenZipGui.cmake). Compiles 7-Zip's GUI
# program once into PARENT as 7zG64.exe, then copies it and 7z.dll into each folder of COPY_TO
# ("|" separated). Never fails the build: when 7zG64.exe cannot be made it says why.
#
#   PARENT    folder holding the unpacked 7zip-* sources and 7z.dll; 7zG64.exe and its log go here
#   MAKE      GNU make;  JOBS  parallel jobs;  CC, CXX, RC  the mingw compilers and windres
#   MAKEFILE  our gcc makefile for the GUI program

set(exe ${PARENT}/7zG64.exe)
set(failed ${PARENT}/7zG64.exe.failed)
set(log ${PARENT}/build-7zg.log)
string(REPLACE "|" ";" copy_to "${COPY_TO}")

if(NOT EXISTS ${exe} AND EXISTS ${failed})
  message(STATUS "No 7zG64.exe: an earlier attempt failed (${log}); delete ${failed} to try again")
elseif(NOT EXISTS ${exe})
  file(GLOB source LIST_DIRECTORIES true ${PARENT}/7zip-*)
  if(NOT source OR NOT MAKE)
    message(WARNING "7zG64.exe was not built: no 7zip sources in ${PARENT} or no GNU make")
  else()
    list(GET source 0 source)
    message(STATUS "Building 7zG64.exe from ${source} (a few minutes, once; log in ${log})")
    string(TIMESTAMP started "%s")
    # 7-Zip's sources spell some Windows headers in mixed case; mingw's are lower case, so small
    # forwarding headers under the spelled names are put on the include path.
    set(shims ${PARENT}/7zg-include)
    file(MAKE_DIRECTORY ${shims})
    foreach(header CommCtrl HtmlHelp MAPI NTSecAPI OleCtl Psapi ShObjIdl ShlGuid ShlObj Shlwapi
                   TlHelp32 WinUser WinVer Windows)
      string(TOLOWER ${header} lower)
      file(WRITE ${shims}/${header}.h "#include <${lower}.h>\n")
    endforeach()
    execute_process(
      COMMAND ${MAKE} -C ${source}/CPP/7zip/UI/GUI -f ${MAKEFILE} -j${JOBS}
              IS_MINGW=1 IS_X64=1
              CC=${CC} CXX=${CXX} RC=${RC}
              "MY_MKDIR=mkdir -p" "RM=rm -f"
              O=${PARENT}/obj-7zg
              "CFLAGS_BASE=-O1 -pipe -c -w -I${shims} -DNDEBUG -D_REENTRANT -D_FILE_OFFSET_BITS=64 -D_LARGEFILE_SOURCE"
              RFLAGS=-I${shims}
              LFLAGS_STRIP=-s
      RESULT_VARIABLE result
      OUTPUT_FILE ${log} ERROR_FILE ${log})
    string(TIMESTAMP finished "%s")
    math(EXPR seconds "${finished} - ${started}")
    if(result EQUAL 0 AND EXISTS ${PARENT}/obj-7zg/7zG.exe)
      file(COPY_FILE ${PARENT}/obj-7zg/7zG.exe ${exe})
      message(STATUS "7zG64.exe built in ${seconds} s")
    else()
      file(WRITE ${failed} "make failed (${result}) after ${seconds} s; see ${log}\n")
      message(WARNING "7zG64.exe was not built: make failed (${result}) after ${seconds} s; "
                      "see ${log}. Delete ${failed} to try again.")
    endif()
  endif()
endif()

foreach(folder IN LISTS copy_to)
  file(MAKE_DIRECTORY ${folder})
  foreach(file 7zG64.exe 7z.dll)
    if(EXISTS ${PARENT}/${file})
      file(COPY_FILE ${PARENT}/${file} ${folder}/${file} ONLY_IF_DIFFERENT)
    else()
      file(REMOVE ${folder}/${file})
    endif()
  endforeach()
endforeach()
