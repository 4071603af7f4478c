# Cross build for 32-bit ARM Linux with hardware floating point (Debian's
# armhf: ARMv7 boards, Raspberry Pi 2 and later on a 32-bit system) with
# g++-arm-linux-gnueabihf; runs here under qemu-arm.
set(VORLA_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VORLA_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
