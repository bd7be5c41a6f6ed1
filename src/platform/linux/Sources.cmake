# The sources of linux/'s kernel and window libraries that the browser's
# build (web/) builds too. Each build adds its own for the rest: on Linux
# the count of cores, the crash bridge and the threads, and the display,
# the pointer and the video over SDL and X; in the browser theirs.
set(VELV_WIN32KERNEL_SOURCES Win32Clock.cpp Win32Console.cpp Win32DisplayLost.cpp Win32Error.cpp
  Win32HandleTable.cpp Win32Message.cpp Win32MessageBox.cpp Win32Sync.cpp)
list(TRANSFORM VELV_WIN32KERNEL_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/win32kernel/)
set(VELV_WIN32_SOURCES Win32Class.cpp Win32DisplayBox.cpp Win32Events.cpp Win32Focus.cpp Win32GL.cpp
  Win32Modes.cpp Win32OffScreen.cpp Win32Window.cpp)
list(TRANSFORM VELV_WIN32_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/win32/)
