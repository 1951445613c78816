# `cmake --install` puts the program, the kit's static library and headers and a CMake package in
# place, so that another project finds the kit with
#
#   find_package(trisel CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE trisel::kit)
#
# and includes its headers as <screen/CScreen.h>, <system/CSystem.h>, ..., the same paths this project
# uses. The headers go to include/trisel, which is what trisel::kit puts on the include path, the
# way SDL2's go to include/SDL2. See docs/kit.md.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TRISEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trisel)

# The kit's header set puts src on the include path in this build and include/trisel once
# installed; this keeps include/trisel there for consumers whose CMake predates header sets.
target_include_directories(trisel_kit INTERFACE
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/trisel>)

install(TARGETS trisel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS trisel_kit EXPORT trisel-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trisel)
install(EXPORT trisel-targets NAMESPACE trisel:: DESTINATION ${TRISEL_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/trisel-config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/trisel-config.cmake
                              INSTALL_DESTINATION ${TRISEL_CMAKE_DIR})
# N.x accepts any N.y request; the library is static and built for one architecture.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/trisel-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/trisel-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/trisel-config-version.cmake
        DESTINATION ${TRISEL_CMAKE_DIR})
