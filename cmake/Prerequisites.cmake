# Looks for every tool the tests and the benchmarks need before any of them is used, so that a
# configure that lacks some stops once, naming them all and the option that leaves that part out.
# The program itself needs SDL2, libspng, zlib and libvorbisfile. Included from the top-level CMakeLists.txt.

# trisel_need(<list> <found> <what>): adds <what> to the list named <list> unless the variable
# <found> is true (a found package or a found program's path).
macro(trisel_need list found what)
  if(NOT ${found})
    list(APPEND ${list} "${what}")
  endif()
endmacro()

set(trisel_missing_program)
find_package(SDL2 CONFIG QUIET)
trisel_need(trisel_missing_program SDL2_FOUND "SDL2 (Debian: libsdl2-dev)")
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(trisel_spng QUIET spng)
  pkg_check_modules(trisel_vorbisfile QUIET vorbisfile)
endif()
trisel_need(trisel_missing_program trisel_spng_FOUND "libspng (Debian: libspng-dev)")
trisel_need(trisel_missing_program trisel_vorbisfile_FOUND "libvorbisfile (Debian: libvorbis-dev)")
find_package(ZLIB QUIET)
trisel_need(trisel_missing_program ZLIB_FOUND "zlib (Debian: zlib1g-dev)")

set(trisel_missing_tests)
if(TRISEL_TESTS)
  find_package(GTest QUIET)
  trisel_need(trisel_missing_tests GTest_FOUND "GoogleTest (Debian: googletest libgtest-dev)")
endif()
# The end-to-end tests' desktop stack; a Windows build has only the tests that need GoogleTest.
if(TRISEL_TESTS AND TRISEL_E2E AND NOT WIN32)
  find_program(XVFB Xvfb)
  find_program(XDOTOOL xdotool)
  find_program(OPENBOX openbox)
  find_package(X11 QUIET)
  find_package(PNG QUIET)
  find_program(WESTON weston)
  find_program(WESTON_SCREENSHOOTER weston-screenshooter)
  find_program(CLANG_FORMAT clang-format)
  trisel_need(trisel_missing_tests XVFB "Xvfb (Debian: xvfb)")
  trisel_need(trisel_missing_tests XDOTOOL "xdotool (Debian: xdotool)")
  find_program(SETXKBMAP setxkbmap)
  trisel_need(trisel_missing_tests OPENBOX "openbox, a window manager for the fullscreen test (Debian: openbox)")
  trisel_need(trisel_missing_tests X11_FOUND "the X11 headers (Debian: libx11-dev)")
  trisel_need(trisel_missing_tests X11_XTest_FOUND "the XTest headers (Debian: libxtst-dev)")
  trisel_need(trisel_missing_tests SETXKBMAP "setxkbmap (Debian: x11-xkb-utils)")
  trisel_need(trisel_missing_tests PNG_FOUND "libpng (Debian: libpng-dev)")
  if(NOT WESTON OR NOT WESTON_SCREENSHOOTER)
    list(APPEND trisel_missing_tests "weston and weston-screenshooter (Debian: weston)")
  endif()
  trisel_need(trisel_missing_tests CLANG_FORMAT "clang-format (Debian: clang-format)")
endif()

set(trisel_missing_bench)
if(TRISEL_BENCH)
  # The benchmarks compare the kit's PNG and text against SDL2_image and SDL2_gfx.
  find_package(benchmark QUIET)
  find_package(SDL2_image CONFIG QUIET)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(trisel_sdl2_gfx QUIET SDL2_gfx)
  endif()
  if(NOT (benchmark_FOUND AND SDL2_image_FOUND AND trisel_sdl2_gfx_FOUND)
     AND TRISEL_TESTS AND NOT TRISEL_E2E)
    # The quick loop asks for nothing beyond the compiler, SDL2 and GoogleTest.
    message(STATUS "Google Benchmark, SDL2_image or SDL2_gfx not found: no benchmarks in this build")
    set(TRISEL_BENCH OFF)
  else()
    trisel_need(trisel_missing_bench benchmark_FOUND "Google Benchmark (Debian: libbenchmark-dev)")
    trisel_need(trisel_missing_bench SDL2_image_FOUND "SDL2_image (Debian: libsdl2-image-dev)")
    trisel_need(trisel_missing_bench trisel_sdl2_gfx_FOUND "SDL2_gfx (Debian: libsdl2-gfx-dev)")
  endif()
endif()

if(trisel_missing_program OR trisel_missing_tests OR trisel_missing_bench)
  set(trisel_report "")
  if(trisel_missing_program)
    list(JOIN trisel_missing_program "\n    " trisel_list)
    string(APPEND trisel_report "The program needs what is not installed here:\n    ${trisel_list}\n")
  endif()
  if(trisel_missing_tests)
    list(JOIN trisel_missing_tests "\n    " trisel_list)
    string(APPEND trisel_report "The tests need what is not installed here:\n    ${trisel_list}\n"
                                "  Install these, or configure with -DTRISEL_E2E=OFF to build the "
                                "tests without the desktop stack (the quick loop), or with "
                                "-DTRISEL_TESTS=OFF to build no tests.\n")
  endif()
  if(trisel_missing_bench)
    list(JOIN trisel_missing_bench "\n    " trisel_list)
    string(APPEND trisel_report "The benchmarks need what is not installed here:\n    ${trisel_list}\n"
                                "  Install these, or configure with -DTRISEL_BENCH=OFF to build "
                                "without the benchmarks.\n")
  endif()
  message(FATAL_ERROR "${trisel_report}"
          "The program alone needs only SDL2, libspng and zlib: -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF")
endif()
