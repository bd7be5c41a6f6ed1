# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake):
# the engine over the system's Win32, WGL, DirectInput and waveOut, velvpack
# and velvimage, all linked statically so that nothing but the system's own
# DLLs is needed beside them. What the Linux build makes with programs of
# its own (the baked font, the icon's pixels, the default assets and their
# archive, the MP3 fixtures' record) is taken from a Linux build,
# VELV_HOST_BUILD. Test programs run under Wine (CROSSCOMPILING_EMULATOR).
set(VELV_HOST_BUILD "" CACHE PATH "A Linux build of this tree, for what it generates (font, icon, velv.rar, MP3 record)")
if(NOT EXISTS ${VELV_HOST_BUILD}/CMakeCache.txt)
  message(FATAL_ERROR "VELV_HOST_BUILD must name a Linux build of this tree (make windows sets it)")
endif()

enable_language(RC)
# velv_version, as the Linux build has it (cmake/Package.cmake, which is the
# Debian package's otherwise).
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelvVersion.h.in ${PROJECT_BINARY_DIR}/settings/version/VelvVersion.h @ONLY)
add_library(velv_version INTERFACE)
target_include_directories(velv_version INTERFACE ${PROJECT_BINARY_DIR}/settings/version)

add_link_options(-static -static-libgcc -static-libstdc++)
# The system's headers declare what Windows 7 has; the C library its
# POSIX time functions (gmtime_r, ctime_r).
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 _POSIX_THREAD_SAFE_FUNCTIONS)

# pkg-config looks at the MinGW libraries only.
set(ENV{PKG_CONFIG_LIBDIR} ${VELV_WINDOWS_LIBS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
include(${CMAKE_CURRENT_LIST_DIR}/Libraries.cmake)

# What the Linux build generated: the built-in font and the icon's pixels.
add_library(velvfont STATIC ${VELV_HOST_BUILD}/tools/fontbake/FontData.cpp)
add_subdirectory(src)
target_include_directories(velvfont PRIVATE $<TARGET_PROPERTY:velvrender,VELV_LAYER_ROOT>)
target_link_libraries(velvfont PRIVATE velv_warnings)
add_subdirectory(tools/velvimage)
add_subdirectory(tools/velvpack)

enable_testing()
add_subdirectory(tests/windows/units)
