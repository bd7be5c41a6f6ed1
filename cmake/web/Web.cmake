# The browser build (Emscripten; make web, scripts/build-web): the
# libraries scripts/setup-web built for the browser as the targets the
# rest of the build links, and the sources the native build generates
# (the baked font, the icon), taken from it: VELV_HOST_BUILD, a native
# build folder whose tools have run.
set(VELV_WEB_CACHE "" CACHE PATH "Where scripts/setup-web put the libraries built for the browser")
set(VELV_HOST_BUILD "" CACHE PATH "The native build whose generated sources and archive the browser build takes")
if(NOT EXISTS ${VELV_WEB_CACHE}/web.cmake)
  message(FATAL_ERROR "No ${VELV_WEB_CACHE}/web.cmake: run scripts/setup-web and pass -DVELV_WEB_CACHE=<its folder>")
endif()
include(${VELV_WEB_CACHE}/web.cmake)

# velv_web_library(TARGET PREFIX INCLUDE LIBRARY...): an imported library
# built for the browser.
function(velv_web_library target prefix include)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(files)
  foreach(library ${ARGN})
    list(APPEND files ${prefix}/lib/${library})
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${prefix}/${include}
                                             INTERFACE_LINK_LIBRARIES "${files}")
endfunction()
velv_web_library(ZLIB::ZLIB ${VELV_WEB_ZLIB} include libz.a)
velv_web_library(PNG::PNG ${VELV_WEB_PNG} include libpng16.a)
velv_web_library(JPEG::JPEG ${VELV_WEB_JPEG} include libjpeg.a)
velv_web_library(PkgConfig::MPG123 ${VELV_WEB_MPG123} include libmpg123.a)
velv_web_library(PkgConfig::SYN123 ${VELV_WEB_MPG123} include libsyn123.a)
velv_web_library(PkgConfig::SDL2 ${VELV_WEB_SDL2} include/SDL2 libSDL2.a)
# OpenGL 1 and GLU are Emscripten's emulation over WebGL (linked below).
add_library(OpenGL::GL INTERFACE IMPORTED GLOBAL)
add_library(OpenGL::GLU INTERFACE IMPORTED GLOBAL)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# C++ exceptions are part of the engine (the deferred work on helpers, the
# exit seam); WebGL.h renames the calls the emulation takes otherwise.
add_compile_options(-fexceptions "SHELL:-include ${PROJECT_SOURCE_DIR}/src/platform/web/WebGL.h")
add_link_options(-fexceptions)

# The generated sources of the native build.
add_library(velvfont STATIC ${VELV_HOST_BUILD}/tools/fontbake/FontData.cpp)
target_include_directories(velvfont PRIVATE $<TARGET_PROPERTY:velvrender,VELV_LAYER_ROOT>)
add_library(velvicon OBJECT ${VELV_HOST_BUILD}/tools/icon/VelvIcon.cpp)
target_link_libraries(velvicon PRIVATE velvwin32)

# velv_web_program(TARGET): links the program for the page: the blocking
# main loop yields to the browser at each buffer swap and wait (Asyncify),
# OpenGL 1 is emulated, the archive is written into the in-memory file
# system by the page, which starts the program once it is there.
# Win32 tells an integer resource from a name by an address below 64 KiB;
# the program's data start above it (GLOBAL_BASE), as a Win32 process's do.
function(velv_web_program target)
  target_link_options(${target} PRIVATE -sGLOBAL_BASE=65536
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sLEGACY_GL_EMULATION=1 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=134217728 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1
    -sINVOKE_RUN=0 "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','ENV']"
    # SDL's audio calls these from its own JavaScript, which Emscripten
    # does not see (the names begin with $, hence the file).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/cmake/web/library-funcs.json)
  set_target_properties(${target} PROPERTIES SUFFIX .js)
endfunction()

# The page's folder: the program, the page and the archive, for any static
# web server.
set(VELV_WEB_OUTPUT ${PROJECT_BINARY_DIR}/site CACHE PATH "The folder the page is made in")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VELV_WEB_OUTPUT})
