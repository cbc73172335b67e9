# Included by the cmake -P scripts that compile a program of 7-Zip's sources once per build
# folder (build-7z-dll.cmake, build-7zg.cmake, build-rar-dll.cmake). None of them ever fails the
# build: a product that cannot be made is noted with the reason (delete the note to try again),
# the tests that need it say so and skip.
#
# Each script sets, before calling these:
#   product   the file made, e.g. 7z.dll;   made  its path once built (kept for later builds)
#   failed    the note of a failed attempt; log  where make's output goes
#   skipping  what the user loses without it, a sentence
#   MAKE, JOBS, CC, CXX, RC from the command line (JOBS defaults to 2)

# Whether an earlier run made the product or gave up on it: nothing to do then.
function(marlox_once_done out)
  if(EXISTS ${made})
    set(${out} TRUE PARENT_SCOPE)
  elseif(EXISTS ${failed})
    message(STATUS "No ${product}: an earlier attempt failed (${log}); delete ${failed} to try again")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Says why the product was not made. With REMEMBER the attempt is not repeated until the note
# is deleted; without it (missing sources or tools), the next build tries again.
function(marlox_once_give_up why)
  cmake_parse_arguments(PARSE_ARGV 1 arg "REMEMBER" "" "")
  if(arg_REMEMBER)
    file(WRITE ${failed} "${why}\n")
    message(WARNING "${product} was not built: ${why}\n${skipping} Delete ${failed} to try again.")
  else()
    message(WARNING "${product} was not built: ${why}\n${skipping}")
  endif()
endfunction()

# Runs a gcc makefile of the 7-Zip sources in its MinGW mode (C and C++ runtimes linked
# statically, symbols dropped) with objects in OBJ and the extra make arguments after OBJ, then
# keeps OBJ/BUILT as the product.
function(marlox_once_make directory makefile obj built)
  if(NOT JOBS)
    set(JOBS 2)
  endif()
  message(STATUS "Building ${product} from ${directory} (once; log in ${log})")
  string(TIMESTAMP started "%s")
  execute_process(
    COMMAND ${MAKE} -C ${directory} -f ${makefile} -j${JOBS}
            IS_MINGW=1 IS_X64=1 CC=${CC} CXX=${CXX} RC=${RC}
            "MY_MKDIR=mkdir -p" "RM=rm -f" O=${obj} LFLAGS_STRIP=-s ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_FILE ${log} ERROR_FILE ${log})
  string(TIMESTAMP finished "%s")
  math(EXPR seconds "${finished} - ${started}")
  if(result EQUAL 0 AND EXISTS ${obj}/${built})
    file(COPY_FILE ${obj}/${built} ${made})
    message(STATUS "${product} built in ${seconds} s")
  else()
    marlox_once_give_up("make failed (${result}) after ${seconds} s; see ${log}" REMEMBER)
  endif()
endfunction()

# Puts the file FROM as NAME into each folder of the "|"-separated list FOLDERS, or takes NAME
# away there when FROM does not exist, so that no stale copy outlives a failed build.
function(marlox_once_copy from name folders)
  string(REPLACE "|" ";" folders "${folders}")
  foreach(folder IN LISTS folders)
    if(EXISTS ${from})
      file(MAKE_DIRECTORY ${folder})
      file(COPY_FILE ${from} ${folder}/${name} ONLY_IF_DIFFERENT)
    else()
      file(REMOVE ${folder}/${name})
    endif()
  endforeach()
endfunction()

# The compiler flags of our builds of the sources: no warnings (they are not ours), and -O1
# where compile time matters more than speed.
function(marlox_once_cflags out optimise)
  set(${out} "CFLAGS_BASE=${optimise} -pipe -c -w ${ARGN} -DNDEBUG -D_REENTRANT -D_FILE_OFFSET_BITS=64 -D_LARGEFILE_SOURCE" PARENT_SCOPE)
endfunction()
