# The Debian package: `cpack -G DEB` in the build folder makes
# huesmith_VERSION_ARCH.deb from the install rules of cmake/Install.cmake,
# with the programs stripped and the dependencies found by dpkg-shlibdeps.
set(HS_PACKAGE_MAINTAINER "Huesmith maintainers <huesmith@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME huesmith)
set(CPACK_PACKAGE_VENDOR "The Huesmith developers")
set(CPACK_PACKAGE_CONTACT ${HS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "palette utility for 256-colour PCX images")
set(CPACK_PACKAGE_DESCRIPTION
  "Huesmith prepares 256-colour PCX images that must share a palette, as old
games, demos and pixel art need. Squeeze reduces the palette of one image to
the number of colours asked for; Blend gives 2 to 40 images one common
palette; Force fits images to a given palette; Augment extends a given
palette by the colours of the images while it has room.

The program runs in a small window driven by keyboard and mouse; the command
huesmith-batch runs the same operations from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
