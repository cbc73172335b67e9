# cmake -P script behind the marlox_packages target (see Packages.cmake). Makes the two downloads
# from whatever the install folder holds: the setup program (makensis with installer/marlox.nsi)
# and the zip for users who do not install. Every file of the install folder ships, in its
# subfolder; the setup removes exactly these files again. Nothing is redone while the install
# folder, the script and the version stay as they were.
#
#   INSTALL_DIR  the install folder;  OUT_DIR  where the downloads go;  VERSION  the build number
#   SETUP, ZIP   the names of the two downloads
#   NSI          installer/marlox.nsi;  MAKENSIS  makensis;  PYTHON  python3
#   ICON         the program's icon;  LICENSE  license.txt (code page 949)

cmake_minimum_required(VERSION 3.25)

set(work ${OUT_DIR}/work)
set(stamp ${work}/packages.stamp)
file(MAKE_DIRECTORY ${work})

file(GLOB_RECURSE shipped LIST_DIRECTORIES false RELATIVE ${INSTALL_DIR} ${INSTALL_DIR}/*)
list(SORT shipped)
if(NOT "Marlox.exe" IN_LIST shipped)
  message(FATAL_ERROR "No Marlox.exe in ${INSTALL_DIR}: nothing to package")
endif()

# What the downloads are made of: each file's name and content, the script, icon, licence and
# version.
set(state "version ${VERSION}\n")
foreach(input ${NSI} ${ICON} ${LICENSE} ${CMAKE_CURRENT_LIST_FILE})
  file(SHA256 ${input} hash)
  string(APPEND state "${input} ${hash}\n")
endforeach()
foreach(name IN LISTS shipped)
  file(SHA256 ${INSTALL_DIR}/${name} hash)
  string(APPEND state "${name} ${hash}\n")
endforeach()
if(EXISTS ${stamp} AND EXISTS ${OUT_DIR}/${SETUP} AND EXISTS ${OUT_DIR}/${ZIP})
  file(READ ${stamp} previous)
  if(previous STREQUAL state)
    return()
  endif()
endif()
file(REMOVE ${stamp} ${OUT_DIR}/${SETUP} ${OUT_DIR}/${ZIP})

# The file list for the setup: what it installs and, in reverse, what its uninstaller removes.
set(install_lines "")
set(remove_lines "")
set(folders "")
foreach(name IN LISTS shipped)
  string(REPLACE "/" "\\" target "${name}")
  get_filename_component(folder "${name}" DIRECTORY)
  if(folder AND NOT folder IN_LIST folders)
    list(APPEND folders "${folder}")
    string(REPLACE "/" "\\" folder_target "${folder}")
    string(APPEND install_lines "  CreateDirectory \"$INSTDIR\\${folder_target}\"\n")
  endif()
  # makensis reads '$' as the start of a variable.
  string(REPLACE "$" "$$" source "${INSTALL_DIR}/${name}")
  string(REPLACE "$" "$$" target "${target}")
  string(APPEND install_lines "  !insertmacro MarloxInstallFile \"${source}\" \"${target}\"\n")
  string(APPEND remove_lines "  Delete /REBOOTOK \"$INSTDIR\\${target}\"\n")
endforeach()
# Deeper folders first, so that each is empty when its turn comes.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" folder_target "${folder}")
  string(APPEND remove_lines "  !insertmacro MarloxRemoveFolder \"$INSTDIR\\${folder_target}\"\n")
endforeach()
file(WRITE ${work}/files.nsh
  "; Made by cmake/build-packages.cmake from ${INSTALL_DIR}\n"
  "!macro MARLOX_INSTALL_FILES\n${install_lines}!macroend\n"
  "!macro MARLOX_REMOVE_FILES\n${remove_lines}!macroend\n")

# The licence page shows a text file correctly only with a signature that names its encoding.
execute_process(
  COMMAND ${PYTHON} -c
          "import sys; text = open(sys.argv[1], encoding='cp949', newline='').read(); open(sys.argv[2], 'w', encoding='utf-8-sig', newline='').write(text)"
          ${LICENSE} ${work}/license.txt
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not convert ${LICENSE} for the setup's licence page")
endif()

string(TIMESTAMP started "%s")
execute_process(
  COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8
          -DMARLOX_VERSION=${VERSION}
          -DMARLOX_OUTFILE=${OUT_DIR}/${SETUP}
          -DMARLOX_FILES=${work}/files.nsh
          -DMARLOX_LICENSE=${work}/license.txt
          -DMARLOX_ICON=${ICON}
          ${NSI}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${OUT_DIR}/${SETUP})
  message(FATAL_ERROR "makensis failed (${result}):\n${output}")
endif()

# The zip holds the same files at its top level: Explorer's "Extract all" proposes a folder named
# after the zip anyway.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT_DIR}/${ZIP} --format=zip -- ${shipped}
  WORKING_DIRECTORY ${INSTALL_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not make ${ZIP}")
endif()
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")

file(SIZE ${OUT_DIR}/${SETUP} setup_size)
file(SIZE ${OUT_DIR}/${ZIP} zip_size)
message(STATUS "${SETUP} (${setup_size} bytes) and ${ZIP} (${zip_size} bytes) made in ${seconds} s")
file(WRITE ${stamp} "${state}")
