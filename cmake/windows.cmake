# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake). With
# VORLA_TESTS, the unit tests and the in-process program tests are built as one
# .exe that ctest runs under wine. The end-to-end tests stay on the build
# system: they drive the .exe through wine from outside.
target_link_libraries(vorla_console PUBLIC ws2_32)  # the DOOR32 socket
target_link_libraries(vorla_app PUBLIC shell32)  # the command line as UTF-16

if(VORLA_TESTS)
  enable_testing()
  # GoogleTest from its sources (Debian package googletest), built with the
  # cross compiler and without our warning flags.
  set(VORLA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  get_directory_property(vorla_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${VORLA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${vorla_options}")

  file(GLOB VORLA_WINDOWS_TESTS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/console/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/console/windows/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/windows/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/images/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/forms/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/effects/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  # These read the renderer's output with libvterm, which has no Windows build.
  list(FILTER VORLA_WINDOWS_TESTS EXCLUDE REGEX "_vterm_test\\.cpp$")
  add_executable(unit_tests ${VORLA_WINDOWS_TESTS})
  target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(unit_tests PRIVATE vorla_scripted vorla_app GTest::gtest GTest::gtest_main)
  # One wine start for all of them (a start costs far more than the tests).
  add_test(NAME windows_unit_tests COMMAND unit_tests)

  # Starts a program as a Windows BBS starts a DOOR32 door (for the tests
  # that run the program under wine on a socket).
  add_executable(door32_launcher ${CMAKE_SOURCE_DIR}/tests/windows/door32_launcher.cpp)
  target_link_libraries(door32_launcher PRIVATE ws2_32)
  set_target_properties(door32_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
