# What the Linux cross toolchains share. The including file sets
# TSHA_CROSS_TRIPLE (the compiler's prefix), TSHA_CROSS_PROCESSOR,
# TSHA_CROSS_MULTIARCH (Debian's library folder for that CPU) and
# TSHA_CROSS_EMULATOR (how this machine runs the target's programs; empty
# when it runs them itself).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TSHA_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${TSHA_CROSS_TRIPLE}-g++)
set(CMAKE_C_COMPILER ${TSHA_CROSS_TRIPLE}-gcc)

# Libraries come from the cross sysroot and the target's multiarch packages
# (libssl-dev:arm64, ...), never from the build machine's own folders.
set(CMAKE_LIBRARY_ARCHITECTURE ${TSHA_CROSS_MULTIARCH})
set(CMAKE_FIND_ROOT_PATH /usr/${TSHA_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TSHA_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

# QEMU's user-mode emulators, as scripts/fetch-qemu unpacks them.
get_filename_component(tsha_source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TSHA_QEMU_DIR ${tsha_source_dir}/build/qemu/usr/bin CACHE PATH
    "Where the qemu-ARCH user-mode emulators are")
if(TSHA_CROSS_EMULATOR)
  list(TRANSFORM TSHA_CROSS_EMULATOR REPLACE "^qemu-" "${TSHA_QEMU_DIR}/qemu-" AT 0
       OUTPUT_VARIABLE CMAKE_CROSSCOMPILING_EMULATOR)
endif()
