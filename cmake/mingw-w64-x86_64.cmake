# Cross build for 64-bit Windows with MinGW-w64 (posix threads). The
# libraries Debian does not package for MinGW are looked for in
# VELV_WINDOWS_LIBS (scripts/build-windows-libs prints it), MinGW's own in
# its sysroot. Programs run under Wine (CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR ${triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triplet}-gcc-ranlib-posix CACHE FILEPATH "")

set(VELV_WINDOWS_LIBS "" CACHE PATH "Prefix of the MinGW builds of libjpeg, libpng, zlib and mpg123")
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${VELV_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
