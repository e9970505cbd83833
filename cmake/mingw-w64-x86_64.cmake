# Cross build of the 64-bit Windows program with Debian's MinGW-w64 (posix
# threads, so that std::thread and std::mutex exist). Programs come from the
# build machine; libraries, headers and CMake packages only from the MinGW
# root and the prefix of the libraries built for it (VARNOK_WINDOWS_PREFIX).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
# LLVM's archiver where there is one: binutils' ar and ranlib for MinGW need
# minutes for the GUI module's object (some sixty thousand sections),
# LLVM's a fraction of a second, and both linkers read its archives.
find_program(VARNOK_LLVM_AR NAMES llvm-ar llvm-ar-14)
find_program(VARNOK_LLVM_RANLIB NAMES llvm-ranlib llvm-ranlib-14)
if(VARNOK_LLVM_AR AND VARNOK_LLVM_RANLIB)
    set(CMAKE_AR "${VARNOK_LLVM_AR}" CACHE FILEPATH "")
    set(CMAKE_RANLIB "${VARNOK_LLVM_RANLIB}" CACHE FILEPATH "")
else()
    set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
    set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")
endif()

set(VARNOK_WINDOWS_PREFIX "" CACHE PATH "Prefix of the libraries built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VARNOK_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Without it FindZLIB takes the import library of a DLL nobody ships.
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs (and the listing of their tests at build time) run under Wine.
find_program(VARNOK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VARNOK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VARNOK_WINE}")
endif()

# One program that needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
