# Cross build for 64-bit ARM Linux (Debian's arm64: Raspberry Pi 3 and later
# on a 64-bit system) with g++-aarch64-linux-gnu; runs here under qemu-aarch64.
set(VORLA_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORLA_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
