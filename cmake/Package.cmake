# The version header every program's --version reads, the desktop files,
# manual pages and shell completion (dist/), and the Debian package that
# `make package` (cpack -G DEB) makes of the installed files.

# velv_version: link it to include "VelvVersion.h" (VELV_VERSION).
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelvVersion.h.in ${PROJECT_BINARY_DIR}/settings/version/VelvVersion.h @ONLY)
add_library(velv_version INTERFACE)
target_include_directories(velv_version INTERFACE ${PROJECT_BINARY_DIR}/settings/version)
# The browser build makes a page, not a package.
if(EMSCRIPTEN)
  return()
endif()

# The application's identifier: the desktop file, the AppStream metainfo and
# the theme icons are named by it. A distributor sets their own (reverse DNS
# of a domain they hold), and the package's maintainer.
set(VELV_APP_ID "org.velvanor.Velvanor" CACHE STRING "Application id: names the desktop entry, metainfo and icons")
set(VELV_MAINTAINER "Velvanor developers <velvanor@example.org>" CACHE STRING
    "Maintainer of the Debian packages: NAME <ADDRESS>")
if(NOT VELV_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "VELV_APP_ID '${VELV_APP_ID}' is not a reverse-DNS id such as org.example.Velvanor")
endif()
if(NOT VELV_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "VELV_MAINTAINER '${VELV_MAINTAINER}' is not NAME <ADDRESS>")
endif()

# Everything installed belongs to the package velvanor unless it says
# otherwise; the capture's encoder module is the package velvanor-capture.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME velvanor)

# Debian's build flags with every hardening feature (dpkg-buildflags:
# fortified libc calls, the stack protector, relocations read-only and bound
# at start), on the optimised builds that are packaged; the sanitizer and
# fuzz builds keep their own instrumentation. The optimisation and debug
# levels stay the build type's, and source paths in messages the project's.
find_program(VELV_DPKG_BUILDFLAGS dpkg-buildflags)
set(hardening OFF)
if(VELV_DPKG_BUILDFLAGS AND NOT (VELV_SANITIZE OR VELV_SANITIZE_THREAD OR VELV_FUZZ)
   AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(hardening ON)
endif()
option(VELV_DEBIAN_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" ${hardening})
if(VELV_DEBIAN_FLAGS)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${VELV_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
    set(debian_${kind} ${flags})
  endforeach()
  list(TRANSFORM debian_CFLAGS REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:C>:\\1>")
  list(TRANSFORM debian_CXXFLAGS REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  add_compile_options(${debian_CPPFLAGS} ${debian_CFLAGS} ${debian_CXXFLAGS})
  add_link_options(${debian_LDFLAGS})
endif()

# Folders made by the installation are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velvanor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELV_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies come from the programs' shared libraries, and from
# what they load by name: the show's OpenGL through SDL (libGL, Mesa's GLX
# and its drivers), the capture's off-screen drawing over EGL.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs are stripped into the package and their debug information
# goes to a -dbgsym package of each (/usr/lib/debug/.build-id/).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/dist/debug-packages.cmake)

# Two packages: the show with its tools, and the capture's encoders over
# FFmpeg, which a plain show does without.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL velvanor capture)
set(CPACK_DEBIAN_PACKAGE_SOURCE velvanor)
set(CPACK_DEBIAN_VELVANOR_PACKAGE_NAME velvanor)
set(CPACK_DEBIAN_VELVANOR_PACKAGE_DEPENDS "libgl1, libglx-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_VELVANOR_PACKAGE_RECOMMENDS velvanor-capture)
set(CPACK_DEBIAN_CAPTURE_PACKAGE_NAME velvanor-capture)
set(CPACK_DEBIAN_CAPTURE_PACKAGE_DEPENDS "velvanor (= ${PROJECT_VERSION}), libegl1, libegl-mesa0")
set(CPACK_DEBIAN_CAPTURE_PACKAGE_SECTION video)
set(CPACK_DEBIAN_CAPTURE_DESCRIPTION "video capture for the Velvanor presentation
Lets velvanor --capture FILE render the show off screen, frame by frame,
into a video file (.mp4 with H.264 and AAC, .mkv with lossless FFV1 and
FLAC) or numbered PNG pictures, with its soundtrack, through FFmpeg's
libraries and Mesa's EGL.")
# The synopsis, then the long description (CPack indents it for the control file).
set(CPACK_DEBIAN_VELVANOR_DESCRIPTION "real-time audiovisual presentation from 2002
Velvanor opens an OpenGL window, shows a title picture, plays a soundtrack
and shows 32 full-screen pictures that follow the music through a fixed
time table, then a closing logo; Escape ends it. Pictures and soundtrack
come from one password-protected RAR 2.x archive, velv.rar, which the
package installs with default pictures and music of its own.

The package also holds velvpack, a tool that creates, lists, extracts and
tests RAR 2.x archives, and velvimage, which decodes a picture through the
show's own loaders.")
include(CPack)

add_subdirectory(dist)
