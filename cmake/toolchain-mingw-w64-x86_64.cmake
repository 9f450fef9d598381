# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler, the posix-threads
# variant: the win32 variant has no std::thread or std::mutex.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake \
#         -DwxWidgets_CONFIG_EXECUTABLE=<wxMSW prefix>/bin/wx-config
# scripts/build-windows.sh does this with the toolkit it builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVANE_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_HOST}-windres)

# Libraries only from the Windows side; header-only packages (JSON, Asio) and programs
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_HOST})
# The toolkit built for Windows has a folder of its own; its libraries are the target's too.
if(wxWidgets_CONFIG_EXECUTABLE)
    get_filename_component(QUORVANE_WX_PREFIX "${wxWidgets_CONFIG_EXECUTABLE}" DIRECTORY)
    get_filename_component(QUORVANE_WX_PREFIX "${QUORVANE_WX_PREFIX}" DIRECTORY)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_WX_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test programs and the tests' discovery run under Wine.
find_program(QUORVANE_WINE wine)
if(QUORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_WINE})
endif()
