# The libraries under the engine that the Linux and the Windows builds find
# alike (the browser's build provides its own, cmake/web/Web.cmake): the
# MP3 decoder through pkg-config, the rest through CMake's own modules.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
