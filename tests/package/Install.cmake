# cmake -DBUILD_DIR=... -DWORK=... -DPREFIX=... -DLIBDIR=... -DBINDIR=... -DNM=... -P Install.cmake
#
# Installs the build tree into WORK/stage, moves that to PREFIX (the package must not remember
# where it was installed), then checks what the kit must not hold: the program's headers and
# symbols. That the kit's headers, library and package work is for the consumer to show.
foreach(var BUILD_DIR WORK PREFIX LIBDIR BINDIR NM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Install.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/stage
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}")
endif()
file(RENAME ${WORK}/stage ${PREFIX})

set(problems "")
if(NOT EXISTS "${PREFIX}/${BINDIR}/trisel")
  string(APPEND problems "the program is not installed as ${BINDIR}/trisel\n")
endif()

# The program sits on top of the kit: none of its headers is installed ...
file(GLOB_RECURSE headers RELATIVE "${PREFIX}/include" "${PREFIX}/include/*")
foreach(header IN LISTS headers)
  if(header MATCHES "FrameLoop|Subdivide|main")
    string(APPEND problems "a header of the program is installed: include/${header}\n")
  endif()
endforeach()

# ... and the library defines none of its functions or data.
set(library "${PREFIX}/${LIBDIR}/libtrisel_kit.a")
execute_process(COMMAND ${NM} --demangle --defined-only ${library}
                RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE error TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm ${library} failed (${status}): ${error}")
endif()
string(REGEX MATCHALL "[^\n]* [A-Za-z] (main|depthLimit|Subdivide|AdvanceSchedule|Redraw|RunFrame|RunFrameLoop)(\\([^\n]*)?\n"
       program_symbols "${symbols}")
if(program_symbols)
  string(APPEND problems "the kit defines symbols of the program:\n${program_symbols}")
endif()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "installed into ${PREFIX}")
