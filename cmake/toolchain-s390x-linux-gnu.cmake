# s390x Linux, big-endian, run under qemu-s390x. Debian 12 has no s390x
# multiarch OpenSSL, so the programs load the cross compiler's own libraries
# from a sysroot that scripts/s390x-sysroot prepares.
set(TSHA_CROSS_TRIPLE s390x-linux-gnu)
set(TSHA_CROSS_PROCESSOR s390x)
set(TSHA_CROSS_MULTIARCH s390x-linux-gnu)
get_filename_component(tsha_s390x_sysroot ${CMAKE_CURRENT_LIST_DIR}/../build/s390x-sysroot ABSOLUTE)
set(TSHA_CROSS_EMULATOR qemu-s390x -L ${tsha_s390x_sysroot})
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
