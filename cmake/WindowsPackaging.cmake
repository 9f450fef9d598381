# The Windows packages, made by CPack from the install rules (`cpack` in the build folder;
# scripts/build-windows.sh runs it): a portable zip, and an NSIS installer that installs
# for the current user or for every user, with a Start-menu entry and an uninstaller.

set(CPACK_PACKAGE_NAME quorvane-monitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QUORVANE_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quorvane Monitor: watch an I/O interface device's slaves and data bits over TCP")
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quorvane Monitor")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Quorvane Monitor")
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_STRIP_FILES ON)

# The licence in Windows line ends, for the installer's licence page and the zip.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/windows/LICENSE.txt "${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/windows/LICENSE.txt)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows/LICENSE.txt DESTINATION .)
if(QUORVANE_BUILD_SIMULATOR)
    # The simulator's example scenarios, which its --help names.
    install(FILES ${PROJECT_SOURCE_DIR}/tools/sim/scenarios/default.json
                  ${PROJECT_SOURCE_DIR}/tools/sim/scenarios/node-count-too-high.json
                  ${PROJECT_SOURCE_DIR}/tools/sim/scenarios/scripted-demo.json
            DESTINATION examples)
endif()

# The installer's script is data/windows/NSIS.template.in; CPack fills in the rest.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/data/windows)
set(CPACK_NSIS_PACKAGE_NAME "Quorvane Monitor")
set(CPACK_NSIS_DISPLAY_NAME "Quorvane Monitor")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/windows/quorvane-monitor.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/data/windows/quorvane-monitor.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME quorvane-monitor.exe)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")

set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
