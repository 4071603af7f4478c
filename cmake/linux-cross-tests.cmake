# The tests of a cross build for another Linux processor (cmake/<triplet>.cmake):
# the unit tests and the in-process program tests as one program, which ctest
# runs under qemu-user. The end-to-end tests stay on the build system: they
# drive the cross-built program through qemu from outside.
if(NOT VORLA_TESTS)
  return()
endif()
enable_testing()
include(${CMAKE_CURRENT_LIST_DIR}/gtest-from-source.cmake)

file(GLOB VORLA_CROSS_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/console/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/console/posix/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/posix/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/images/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/forms/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/effects/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
# These read the renderer's output with libvterm, which is built for this
# system only; the same output is checked byte for byte by the others.
list(FILTER VORLA_CROSS_TESTS EXCLUDE REGEX "_vterm_test\\.cpp$")
add_executable(unit_tests ${VORLA_CROSS_TESTS})
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(unit_tests PRIVATE vorla_scripted vorla_app GTest::gtest GTest::gtest_main)
# GoogleTest's result streaming over the network (never used here) makes the
# static link warn that getaddrinfo needs the glibc of the build at run time.
target_link_options(unit_tests PRIVATE -Wl,--no-warnings)
# One qemu start for all of them.
add_test(NAME ${CMAKE_SYSTEM_PROCESSOR}_unit_tests COMMAND unit_tests)
