# The unit tests of a Windows build: the ones that need only memory, arithmetic and SDL in-process
# (on its dummy video driver). The ones that start child processes through fork and pipes, and
# the end-to-end tests on an X display, are POSIX only; scripts/windows.sh checks the real program
# on Windows from outside instead. Included from CMakeLists.txt for WIN32 builds.

# trisel_windows_test(name source...)
function(trisel_windows_test name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE trisel_program GTest::gtest GTest::gtest_main trisel_warnings)
  # Each test runs in a process of its own: the kit's globals start fresh every time. The list of
  # tests is read when ctest runs, so that building needs no Windows (or Wine) to run them on.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 60)
endfunction()

trisel_windows_test(vector_tests test_vector.cpp)
trisel_windows_test(line_tests test_line.cpp)
trisel_windows_test(picture_tests test_picture.cpp)
trisel_windows_test(fastpath_tests test_fastpaths.cpp)
trisel_windows_test(system_tests test_system.cpp harness/DummyVideo.cpp)
trisel_windows_test(loop_tests test_loop.cpp harness/DummyVideo.cpp)
