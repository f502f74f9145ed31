# What `cmake --install` puts under the prefix, in two components that are
# the two Debian packages: "batch" (huesmith-batch, its manual page, its bash
# completion) and "program" (huesmith, the desktop entry and its AppStream
# metainfo, the icon in the hicolor theme, its manual page). Each has its
# documentation folder with the copyright, the changelog, the README and the
# samples as examples. Also the version header of the programs, and the
# target uninstall, which removes what install_manifest.txt lists.
# Included at the end of the top-level CMakeLists.txt; the programs are
# reached by their target names only.
include(GNUInstallDirs)

set(HS_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(HS_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/debian)
set(HS_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# The addresses the metainfo, the manual pages and the package name.
set(HS_HOMEPAGE_URL "https://huesmith.example.org/" CACHE STRING "The project's home page")
set(HS_BUGTRACKER_URL "${HS_HOMEPAGE_URL}issues" CACHE STRING "Where to report bugs")
set(HS_SCREENSHOT_URL "${HS_HOMEPAGE_URL}docs/" CACHE STRING
  "The folder on the web that holds the pictures of docs/")
set(HS_DEVELOPER_NAME "The Huesmith developers" CACHE STRING "The developers' name")

# Directories that the installation makes: rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# ---------------------------------------------------------------------------
# The version: HS_VERSION in hs_version.hpp, from project(... VERSION ...).
# ---------------------------------------------------------------------------
configure_file(${CMAKE_CURRENT_LIST_DIR}/hs_version.hpp.in ${HS_GENERATED_DIR}/hs_version.hpp @ONLY)
target_include_directories(huesmith PRIVATE ${HS_GENERATED_DIR})
target_include_directories(huesmith-batch PRIVATE ${HS_GENERATED_DIR})
target_include_directories(hs_batch PRIVATE ${HS_GENERATED_DIR})
target_include_directories(hs_app PRIVATE ${HS_GENERATED_DIR}) # the about box

# ---------------------------------------------------------------------------
# Generated files: the icon, the metainfo, the manual pages, the changelog and
# the README, the last three compressed as Debian wants them (gzip -n: no
# name and no time stamp inside).
# ---------------------------------------------------------------------------
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(HS_GZIP gzip REQUIRED)

set(HS_ICON_SIZES 16 32 48 64 128 256)
set(HS_ICON_DIR ${HS_GENERATED_DIR}/icons)
set(HS_ICONS ${HS_ICON_DIR}/hicolor/scalable/apps/huesmith.svg)
foreach(size IN LISTS HS_ICON_SIZES)
  list(APPEND HS_ICONS ${HS_ICON_DIR}/hicolor/${size}x${size}/apps/huesmith.png)
endforeach()
add_custom_command(OUTPUT ${HS_ICONS}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/icon_gen.py ${HS_ICON_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/icon_gen.py
  COMMENT "Drawing the icon")

# The desktop entry, the metainfo and the mailcap entry name the media types
# of every image format the program reads (tools/media_types.cpp).
set(HS_METAINFO ${HS_GENERATED_DIR}/org.huesmith.huesmith.metainfo.xml)
configure_file(${HS_DIST_DIR}/org.huesmith.huesmith.metainfo.xml.in ${HS_METAINFO}.in @ONLY)
set(HS_DESKTOP ${HS_GENERATED_DIR}/huesmith.desktop)
set(HS_MAILCAP ${HS_GENERATED_DIR}/huesmith.mailcap)
foreach(pair "${HS_METAINFO}.in|${HS_METAINFO}" "${HS_DIST_DIR}/huesmith.desktop.in|${HS_DESKTOP}"
    "${HS_DIST_DIR}/huesmith.mailcap.in|${HS_MAILCAP}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 template)
  list(GET pair 1 made)
  add_custom_command(OUTPUT ${made}
    COMMAND huesmith-media-types ${template} ${made}
    DEPENDS huesmith-media-types ${template}
    VERBATIM)
endforeach()

set(HS_COMPRESSED)
foreach(page huesmith huesmith-batch)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${HS_GENERATED_DIR}/man/${page}.1 @ONLY)
  list(APPEND HS_COMPRESSED ${HS_GENERATED_DIR}/man/${page}.1)
endforeach()
configure_file(${HS_DEBIAN_DIR}/changelog ${HS_GENERATED_DIR}/doc/changelog COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/README.md ${HS_GENERATED_DIR}/doc/README.md COPYONLY)
list(APPEND HS_COMPRESSED ${HS_GENERATED_DIR}/doc/changelog ${HS_GENERATED_DIR}/doc/README.md)
foreach(file IN LISTS HS_COMPRESSED)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${HS_GZIP} -9 -n -c ${file} > ${file}.gz
    DEPENDS ${file}
    VERBATIM)
  list(APPEND HS_COMPRESSED_OUTPUTS ${file}.gz)
endforeach()

add_custom_target(huesmith-data ALL DEPENDS ${HS_ICONS} ${HS_COMPRESSED_OUTPUTS} ${HS_METAINFO}
  ${HS_DESKTOP} ${HS_MAILCAP})

# Everything the install rules take from the build, and nothing else: the
# install builds this first (a build of the two programs alone leaves the
# data out), and not the tests and benchmarks of `all`.
add_custom_target(huesmith-install-set DEPENDS huesmith huesmith-batch huesmith-data)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
foreach(component program batch)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\"
      --target huesmith-install-set RESULT_VARIABLE hs_built)
    if(NOT hs_built EQUAL 0)
      message(FATAL_ERROR \"the build of what is installed failed: nothing was installed\")
    endif()" COMPONENT ${component})
endforeach()

# ---------------------------------------------------------------------------
# Install rules
# ---------------------------------------------------------------------------
install(TARGETS huesmith-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT batch)
install(FILES ${HS_GENERATED_DIR}/man/huesmith-batch.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT batch)
install(FILES ${HS_DIST_DIR}/huesmith-batch.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME huesmith-batch
  COMPONENT batch)

install(TARGETS huesmith RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${HS_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
# The mailcap entry, where Debian's update-mime gathers those of every package.
install(FILES ${HS_MAILCAP} DESTINATION lib/mime/packages RENAME huesmith COMPONENT program)
install(FILES ${HS_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
install(DIRECTORY ${HS_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  COMPONENT program)
install(FILES ${HS_GENERATED_DIR}/man/huesmith.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

# Each package's documentation folder: share/doc/huesmith and
# share/doc/huesmith-batch.
foreach(component program batch)
  if(component STREQUAL program)
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/huesmith)
  else()
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/huesmith-batch)
  endif()
  install(FILES ${HS_DEBIAN_DIR}/copyright ${HS_GENERATED_DIR}/doc/changelog.gz
    ${HS_GENERATED_DIR}/doc/README.md.gz DESTINATION ${doc_dir} COMPONENT ${component})
  install(FILES
    ${PROJECT_SOURCE_DIR}/samples/gradient.pcx
    ${PROJECT_SOURCE_DIR}/samples/photo1.pcx
    ${PROJECT_SOURCE_DIR}/samples/photo2.pcx
    ${PROJECT_SOURCE_DIR}/samples/shapes.pcx
    ${PROJECT_SOURCE_DIR}/samples/twins.pcx
    ${PROJECT_SOURCE_DIR}/samples/sixteen.pal
    DESTINATION ${doc_dir}/examples COMPONENT ${component})
endforeach()

# cmake --build build --target uninstall: removes the files that the last
# install listed in install_manifest.txt.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DHS_MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
    -P ${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake
  COMMENT "Removing the installed files")

# ---------------------------------------------------------------------------
# Tests
# ---------------------------------------------------------------------------
if(BUILD_TESTING)
  add_test(NAME batch_version COMMAND huesmith-batch --version)
  string(REPLACE "." "\\." hs_version_pattern ${PROJECT_VERSION})
  set_tests_properties(batch_version PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "^huesmith-batch ${hs_version_pattern}\n$")
endif()
