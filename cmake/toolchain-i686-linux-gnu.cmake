# 32-bit x86 Linux, run natively: an x86-64 kernel runs its programs, which
# load the multiarch libraries of libssl-dev:i386 and libstdc++6:i386.
set(TSHA_CROSS_TRIPLE i686-linux-gnu)
set(TSHA_CROSS_PROCESSOR i686)
set(TSHA_CROSS_MULTIARCH i386-linux-gnu)
set(TSHA_CROSS_EMULATOR "")
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
