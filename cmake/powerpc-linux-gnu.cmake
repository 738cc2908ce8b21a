# The board: 32-bit big-endian PowerPC, Debian's cross compiler. KIVO_CROSS_SYSROOT is
# the prefix of the board's libraries that tools/cross.sh builds.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)

set(KIVO_CROSS_SYSROOT "" CACHE PATH "Prefix of the board's libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVO_CROSS_SYSROOT)
set(CMAKE_FIND_ROOT_PATH ${KIVO_CROSS_SYSROOT} /usr/powerpc-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${KIVO_CROSS_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The headers of the libraries that no pkg-config file names (db_185.h, crypt.h).
set(CMAKE_C_FLAGS_INIT "-isystem ${KIVO_CROSS_SYSROOT}/include")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# Static: a device root has no loader or library for the board, and the programs
# the tests start there must run too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -L${KIVO_CROSS_SYSROOT}/lib")

find_program(KIVO_QEMU_PPC qemu-ppc-static)
if(KIVO_QEMU_PPC)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KIVO_QEMU_PPC})
endif()
