# The product's release data, shared by the desktop files (data/) and the Debian package,
# and the package itself: `cpack -G DEB` in the build folder makes
# quorvane-monitor_<version>_<arch>.deb from the install rules.

# The date of the release PROJECT_VERSION, for the metainfo and the package changelog.
set(QUORVANE_RELEASE_DATE "2026-12-16")
set(QUORVANE_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")

set(QUORVANE_HOMEPAGE "https://quorvane.com/monitor" CACHE STRING
    "Project home page named by the metainfo and the package")
set(QUORVANE_SCREENSHOT_URL "${QUORVANE_HOMEPAGE}/screenshot.png" CACHE STRING
    "Where the published copy of docs/screenshot.png is, for the metainfo")
set(QUORVANE_PACKAGE_MAINTAINER "${QUORVANE_COMPANY_NAME} <monitor@quorvane.com>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")

set(CPACK_PACKAGE_NAME quorvane-monitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QUORVANE_COMPANY_NAME}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUORVANE_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch an I/O interface device's slaves and data bits over TCP")
set(CPACK_PACKAGE_DESCRIPTION [=[
Quorvane Monitor connects to an I/O interface device on an Ethernet network,
reads the device's configuration with CRC-16-protected commands, builds one
table row per slave, shows each row's data-in and data-out bytes as bit
strings in a grid, and writes a time-stamped line to its log whenever a row's
bytes change.

It only watches: apart from the configuration commands and a status request
about every 31 seconds it never sends anything to the device.

The package also holds quorvane-sim, a device simulator to try the monitor
without hardware, and quorvane-record, which records a device unattended
with the monitor's own link and decoding, into rotating files that
quorvane-sim can replay to the monitor at the bench.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends computed from the programs' shared libraries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# `make package_source`: the source tree without build folders and Git's files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/")

# The values above reach CPack's configuration file exactly as written here.
set(CPACK_VERBATIM_VARIABLES ON)

include(CPack)
