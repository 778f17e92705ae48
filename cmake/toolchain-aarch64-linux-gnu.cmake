# ARM64 Linux, run under qemu-aarch64 with every feature it models (the SHA1
# instructions among them). The programs load the multiarch libraries of
# libssl-dev:arm64 and libstdc++6:arm64 from this machine's own folders.
set(TSHA_CROSS_TRIPLE aarch64-linux-gnu)
set(TSHA_CROSS_PROCESSOR aarch64)
set(TSHA_CROSS_MULTIARCH aarch64-linux-gnu)
set(TSHA_CROSS_EMULATOR qemu-aarch64 -cpu max)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
