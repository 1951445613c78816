# cmake -DSOURCE_DIR=... -DWORK=... -DCONSUMER=... -DGENERATOR=... [-DMAKE_PROGRAM=...]
#       [-DGIT=...] [-DCONFIGURE_OPTIONS=a|b|...] -P Subproject.cmake
#
# trisel taken into another project's build from source, both ways docs/kit.md shows. Copies the
# working tree of SOURCE_DIR (its build folders and .git left out) to WORK/trisel and makes that
# copy a git repository of one commit, then configures, builds and runs CONSUMER
# (tests/package/subproject) twice:
#
#   WORK/add     add_subdirectory(WORK/trisel), with no build type of its own
#   WORK/fetch   FetchContent from file://WORK/trisel at that commit (without GIT: its SOURCE_DIR)
#
# and checks what each build holds: no test of trisel's in its CTestTestfile, none of the tests'
# or benchmarks' packages and tools (GoogleTest, Google Benchmark, SDL2_image, SDL2_gfx, Xvfb,
# clang-format) looked up in its cache, the kit built but not the program, the kit's warning and
# floating-point flags on the kit's sources and not on the consumer's, and an install of the
# consumer that holds its program alone; then runs the consumer's program on SDL's dummy driver.
# Every step is bounded in time; WORK is removed at the end, whatever happened.
foreach(var SOURCE_DIR WORK CONSUMER GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Subproject.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "|" ";" CONFIGURE_OPTIONS "${CONFIGURE_OPTIONS}")
set(generator -G ${GENERATOR})
if(MAKE_PROGRAM)
  list(APPEND generator -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()

set(problems "")
function(fail text)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "${problems}${text}")
endfunction()

# run(<what> <timeout> <command>...): runs the command, fails with its output unless it succeeds;
# its output is left in the variable `output`.
function(run what timeout)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out
                  TIMEOUT ${timeout})
  if(NOT status EQUAL 0)
    fail("${what} failed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/trisel)

# The tree as it is now, edits not yet committed included, without what builds left in it.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/* ${SOURCE_DIR}/.*)
foreach(entry IN LISTS entries)
  if(entry MATCHES "^(\\.|\\.\\.|\\.git|build.*|out)$" OR EXISTS ${SOURCE_DIR}/${entry}/CMakeCache.txt)
    continue()
  endif()
  file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${WORK}/trisel)
endforeach()

set(kit ${WORK}/trisel)
if(GIT)
  # No user's or system's git settings (hooks, signing) reach the throwaway repository.
  set(git ${CMAKE_COMMAND} -E env GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null ${GIT} -C ${kit})
  run("git init" 60 ${git} init -q)
  run("git add" 60 ${git} add -A)
  run("git commit" 60 ${git} -c user.name=trisel -c user.email=trisel@localhost commit -q -m tree)
  run("git rev-parse" 60 ${git} rev-parse HEAD)
  string(STRIP "${output}" commit)
  set(fetch -DTRISEL_GIT_REPOSITORY=file://${kit} -DTRISEL_GIT_TAG=${commit})
else()
  message(STATUS "no git: FetchContent takes the copy as its SOURCE_DIR")
  set(fetch -DTRISEL_GIT_REPOSITORY=unused -DTRISEL_GIT_TAG=unused -DFETCHCONTENT_SOURCE_DIR_TRISEL=${kit})
endif()

set(app_environment SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software)
foreach(way add fetch)
  set(build ${WORK}/${way})
  if(way STREQUAL "add")
    # No build type: the consumer's must stay empty, trisel must not set its own default.
    set(options -DTRISEL_SOURCE_DIR=${kit})
    set(common ${CONFIGURE_OPTIONS})
    list(FILTER common EXCLUDE REGEX "^-DCMAKE_BUILD_TYPE=")
  else()
    set(options ${fetch})
    set(common ${CONFIGURE_OPTIONS})
  endif()
  run("configuring the consumer (${way})" 300
      ${CMAKE_COMMAND} -S ${CONSUMER} -B ${build} ${generator} ${common} ${options})
  run("building the consumer (${way})" 600 ${CMAKE_COMMAND} --build ${build} -j 2)

  # The build's tests are the consumer's one test: trisel registered none.
  run("ctest -N (${way})" 60 ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" tests "${output}")
  if(NOT tests MATCHES "^Test +#1: kit_app$")
    string(APPEND problems "${way}: the build's tests are not kit_app alone:\n${output}\n")
  endif()

  # Nothing of the tests or the benchmarks was even looked for.
  file(STRINGS ${build}/CMakeCache.txt looked_up
       REGEX "^(GTest|GTEST|benchmark|SDL2_image|__pkg_config_checked_trisel_sdl2_gfx|XVFB|CLANG_FORMAT)[A-Za-z_]*[:=]")
  if(looked_up)
    string(APPEND problems "${way}: the configure looked for the tests' or benchmarks' packages: ${looked_up}\n")
  endif()

  # The kit is built, the program is not.
  file(GLOB_RECURSE kit_library ${build}/libtrisel_kit.a)
  file(GLOB_RECURSE program ${build}/trisel ${build}/libtrisel_program.a)
  if(NOT kit_library)
    string(APPEND problems "${way}: no libtrisel_kit.a in the build\n")
  endif()
  if(program)
    string(APPEND problems "${way}: the program was built as well: ${program}\n")
  endif()

  # The kit's flags on the kit's sources, not on the consumer's.
  file(READ ${build}/compile_commands.json commands)
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  set(seen "")
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    string(JSON command GET "${commands}" ${i} command)
    if(file MATCHES "/src/draw/CCanvas\\.cpp$" AND command MATCHES " -ffp-contract=off( |$)"
       AND command MATCHES " -Wold-style-cast( |$)")
      string(APPEND seen "kit;")
    elseif(file MATCHES "/app\\.cpp$")
      string(APPEND seen "app;")
      if(command MATCHES "-ffp-contract|-Wold-style-cast|-Wshadow")
        string(APPEND problems "${way}: the kit's flags reached app.cpp: ${command}\n")
      endif()
    endif()
  endforeach()
  if(NOT seen MATCHES "kit;" OR NOT seen MATCHES "app;")
    string(APPEND problems "${way}: compile_commands.json lacks app.cpp, or CCanvas.cpp with the kit's flags\n")
  endif()

  # The consumer's install holds its own program and nothing of trisel's.
  run("installing the consumer (${way})" 120
      ${CMAKE_COMMAND} --install ${build} --prefix ${WORK}/${way}-prefix)
  file(GLOB_RECURSE installed RELATIVE ${WORK}/${way}-prefix ${WORK}/${way}-prefix/*)
  if(NOT installed STREQUAL "bin/kit_app")
    string(APPEND problems "${way}: the install holds more than bin/kit_app: ${installed}\n")
  endif()

  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${app_environment} ${build}/kit_app
                  WORKING_DIRECTORY ${build} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out TIMEOUT 60)
  if(NOT status EQUAL 0 OR NOT out MATCHES "kit app: ok")
    string(APPEND problems "${way}: kit_app ended with ${status}:\n${out}\n")
  endif()
endforeach()

if(problems)
  fail("")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "trisel built inside another project by add_subdirectory and FetchContent")
