# Common part of the cross builds for other Linux processors with Debian's
# cross compilers (g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf): included
# by cmake/<triplet>.cmake after it sets VORLA_CROSS_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and VORLA_CROSS_EMULATOR.
#
# The program is linked statically: it needs nothing of the target system,
# not even its C library, so one file runs on any distribution of that
# processor. Programs built here run on the build machine under qemu-user
# (ctest, gtest discovery).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VORLA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VORLA_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLA_CROSS_EMULATOR})
