# The sources of linux/'s kernel and window libraries that the browser's
# build (web/) builds too. Each build adds its own for the rest: on Linux
# the count of cores, the crash bridge and the threads, and the display,
# the pointer and the video over SDL and X; in the browser theirs.
set(VELV_WIN32KERNEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32Console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32DisplayLost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32Error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32HandleTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32Message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32MessageBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32kernel/Win32Sync.cpp)
set(VELV_WIN32_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32Class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32DisplayBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32Events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32Focus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32GL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32Modes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32OffScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32/Win32Window.cpp)
