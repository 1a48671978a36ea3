# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (the posix thread model,
# which std::thread and Qt need). GLIMMORA_WINDOWS_PREFIX names the folder that holds the
# cross-built libraries (scripts/windows/toolchain.sh); the copy of this file that the toolchain
# script keeps beside that folder sets it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(glimmora_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${glimmora_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${glimmora_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${glimmora_mingw}-windres)
set(CMAKE_AR ${glimmora_mingw}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${glimmora_mingw}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

if(NOT GLIMMORA_WINDOWS_PREFIX AND DEFINED ENV{GLIMMORA_WINDOWS_PREFIX})
    set(GLIMMORA_WINDOWS_PREFIX "$ENV{GLIMMORA_WINDOWS_PREFIX}")
endif()
if(NOT GLIMMORA_WINDOWS_PREFIX)
    message(FATAL_ERROR "GLIMMORA_WINDOWS_PREFIX must name the cross-built libraries' folder")
endif()
# try_compile projects read the toolchain file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLIMMORA_WINDOWS_PREFIX)

# Libraries and headers come from the prefix and MinGW's own folder, programs from the host.
set(CMAKE_FIND_ROOT_PATH "${GLIMMORA_WINDOWS_PREFIX}" /usr/${glimmora_mingw})
set(CMAKE_PREFIX_PATH "${GLIMMORA_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's .pc files, never the build machine's.
set(PKG_CONFIG_EXECUTABLE /usr/bin/pkg-config CACHE FILEPATH "pkg-config")
set(ENV{PKG_CONFIG_LIBDIR} "${GLIMMORA_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
