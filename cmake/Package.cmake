# The version header every program's --version reads, the desktop files,
# manual pages and shell completion (dist/), and the Debian package that
# `make package` (cpack -G DEB) makes of the installed files.

# velv_version: link it to include "VelvVersion.h" (VELV_VERSION).
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelvVersion.h.in ${PROJECT_BINARY_DIR}/settings/version/VelvVersion.h @ONLY)
add_library(velv_version INTERFACE)
target_include_directories(velv_version INTERFACE ${PROJECT_BINARY_DIR}/settings/version)

# The application's identifier: the desktop file, the AppStream metainfo and
# the theme icons are named by it.
set(VELV_APP_ID org.velvanor.Velvanor)

# Folders made by the installation are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velvanor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velvanor developers <velvanor@example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies come from the programs' shared libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis, then the long description (CPack indents it for the control file).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "real-time audiovisual presentation from 2002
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
