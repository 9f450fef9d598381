# What a Windows build adds to the programs: each is one self-contained .exe (the C++
# runtime and the threads library linked in, so no DLL beyond those Windows ships), with
# a version resource and an application manifest; the monitor also carries the icon and
# the toolkit's own resources (cursors and images of its controls).

enable_language(RC)

# MinGW's runtime libraries go into each program instead of beside it as DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows sockets and the toolkit: no alignment warnings from winsock headers in C++17.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

if(CMAKE_CROSSCOMPILING)
    # Header-only libraries of the build machine (Asio, JSON, CLI11) are seen through a
    # folder that holds only them: the build machine's /usr/include must not come before
    # MinGW's own.
    set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
    file(MAKE_DIRECTORY ${host_headers})
    find_path(QUORVANE_HOST_ASIO asio.hpp NO_CMAKE_FIND_ROOT_PATH)
    find_path(QUORVANE_HOST_JSON nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
    find_path(QUORVANE_HOST_CLI11 CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
    foreach(entry ${QUORVANE_HOST_ASIO}/asio.hpp ${QUORVANE_HOST_ASIO}/asio ${QUORVANE_HOST_JSON}/nlohmann
                  ${QUORVANE_HOST_CLI11}/CLI)
        get_filename_component(name ${entry} NAME)
        if(EXISTS ${entry} AND NOT EXISTS ${host_headers}/${name})
            file(CREATE_LINK ${entry} ${host_headers}/${name} SYMBOLIC)
        endif()
    endforeach()
    set(QUORVANE_ASIO_INCLUDE_DIR ${host_headers} CACHE PATH "Where asio.hpp is" FORCE)
    set(QUORVANE_CLI11_INCLUDE_DIR ${host_headers} CACHE PATH "Where CLI/CLI.hpp is" FORCE)
    # The JSON package's own target would name /usr/include: this one takes its place.
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
endif()

# Console programs built for Windows, each with its file description. A new console
# program gets its version resource and manifest by being added here.
set(QUORVANE_WINDOWS_CONSOLE_PROGRAMS
    "quorvane-sim=Quorvane device simulator"
    "quorvane-record=Quorvane recorder"
)

set(QUORVANE_WINDOWS_DATA ${PROJECT_SOURCE_DIR}/data/windows)
string(REPLACE "." "," QUORVANE_RC_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(QUORVANE_RC_DOTTED_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")

# Gives a program its resources: `kind` is gui or console.
function(quorvane_windows_resources target kind description)
    set(QUORVANE_RC_NAME ${target})
    set(QUORVANE_RC_DESCRIPTION "${description}")
    set(QUORVANE_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/windows/${target}.manifest)
    set(QUORVANE_RC_EXTRA "")
    if(kind STREQUAL "gui")
        # The program's icon first, so that Explorer shows it; then the toolkit's
        # resources, without the toolkit's manifest (this file brings its own).
        set(QUORVANE_RC_EXTRA "appicon ICON \"${QUORVANE_WINDOWS_DATA}/quorvane-monitor.ico\"\n#define wxUSE_NO_MANIFEST 1\n#include <wx/msw/wx.rc>")
    endif()
    configure_file(${QUORVANE_WINDOWS_DATA}/${kind}.manifest ${QUORVANE_RC_MANIFEST} @ONLY)
    configure_file(${QUORVANE_WINDOWS_DATA}/Resources.rc.in ${CMAKE_CURRENT_BINARY_DIR}/windows/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/windows/${target}.rc)
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/windows/${target}.rc APPEND PROPERTY
        OBJECT_DEPENDS ${QUORVANE_RC_MANIFEST} ${QUORVANE_WINDOWS_DATA}/quorvane-monitor.ico)
endfunction()

# Called from the top level once every program exists.
function(quorvane_windows_programs)
    # windres finds the toolkit's resource script through the include folders that the
    # program has from the toolkit.
    quorvane_windows_resources(quorvane-monitor gui "Quorvane Monitor")
    foreach(entry ${QUORVANE_WINDOWS_CONSOLE_PROGRAMS})
        string(REGEX REPLACE "=.*" "" program "${entry}")
        string(REGEX REPLACE "^[^=]*=" "" description "${entry}")
        if(TARGET ${program})
            quorvane_windows_resources(${program} console "${description}")
        endif()
    endforeach()
endfunction()
