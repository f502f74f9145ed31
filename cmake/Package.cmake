# The Debian packages, the quick way: `cpack -G DEB` in the build folder makes
# huesmith_VERSION_ARCH.deb and huesmith-batch_VERSION_ARCH.deb from the two
# components of cmake/Install.cmake, the same two that debian/ builds, with
# the programs stripped and the dependencies found by dpkg-shlibdeps.
set(HS_PACKAGE_MAINTAINER "Huesmith maintainers <huesmith@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME huesmith)
set(CPACK_PACKAGE_VENDOR ${HS_DEVELOPER_NAME})
set(CPACK_PACKAGE_CONTACT ${HS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program batch)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${HS_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The descriptions are those of debian/control.
set(HS_DESCRIPTION_END
  "Huesmith prepares 256-colour PCX images that must share a palette, as old
games, demos and pixel art need. Squeeze reduces the palette of one image to
the number of colours asked for; Blend gives 2 to 40 images one common
palette; Force fits images to a given palette; Augment extends a given
palette by the colours of the images while it has room.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME huesmith)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS huesmith-batch)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "palette utility for 256-colour PCX images
${HS_DESCRIPTION_END}

This package holds the program, which runs in a small window driven by
keyboard and mouse.")
set(CPACK_DEBIAN_BATCH_PACKAGE_NAME huesmith-batch)
set(CPACK_COMPONENT_BATCH_DESCRIPTION
  "palette utility for 256-colour PCX images (command line)
${HS_DESCRIPTION_END}

This package holds huesmith-batch, which runs the same operations from
scripts, without a display.")

include(CPack)
