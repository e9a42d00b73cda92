# Cross build for 64-bit Windows with Debian's mingw-w64 GCC (posix thread model,
# so std::thread and friends work). The programs and the DLL link libgcc,
# libstdc++ and winpthread statically and need no DLL beyond the system's own.
#
# The third-party libraries come from the folder that scripts/windows/build-deps.sh
# fills: ORVANTA_WIN_DEPS (cache variable or environment), default
# /var/cache/orvanta/win-deps.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_ASM_COMPILER ${_triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT ORVANTA_WIN_DEPS)
  if(DEFINED ENV{ORVANTA_WIN_DEPS} AND NOT "$ENV{ORVANTA_WIN_DEPS}" STREQUAL "")
    set(ORVANTA_WIN_DEPS "$ENV{ORVANTA_WIN_DEPS}")
  else()
    set(ORVANTA_WIN_DEPS /var/cache/orvanta/win-deps)
  endif()
endif()
set(ORVANTA_WIN_DEPS "${ORVANTA_WIN_DEPS}" CACHE PATH "Prefix of the cross-built third-party libraries")
# try_compile projects read this file again; let them see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANTA_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${ORVANTA_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(PREPEND CMAKE_PREFIX_PATH ${ORVANTA_WIN_DEPS})

# pkg-config must see the cross-built libraries and nothing of the build machine.
set(ENV{PKG_CONFIG_LIBDIR} ${ORVANTA_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine on the build machine.
# Debian's "wine" starts the 64-bit loader (/usr/lib/wine/wine64) when no 32-bit one is installed.
find_program(ORVANTA_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(ORVANTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANTA_WINE})
endif()
