# What `cmake --install` puts under the prefix: the two programs, the desktop
# entry and its AppStream metainfo, the icon in the hicolor theme, the manual
# pages, the bash completion of huesmith-batch, the copyright and changelog,
# and the samples as examples. Also the version header of the programs.
# Included at the end of the top-level CMakeLists.txt; the programs are
# reached by their target names only.
include(GNUInstallDirs)

set(HS_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(HS_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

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

# ---------------------------------------------------------------------------
# Generated files: the icon, the manual pages and the changelog, the last two
# compressed as Debian wants them (gzip -n: no name and no time stamp inside).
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

set(HS_COMPRESSED)
foreach(page huesmith huesmith-batch)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${HS_GENERATED_DIR}/man/${page}.1 @ONLY)
  list(APPEND HS_COMPRESSED ${HS_GENERATED_DIR}/man/${page}.1)
endforeach()
configure_file(${HS_DIST_DIR}/changelog ${HS_GENERATED_DIR}/doc/changelog COPYONLY)
list(APPEND HS_COMPRESSED ${HS_GENERATED_DIR}/doc/changelog)
foreach(file IN LISTS HS_COMPRESSED)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${HS_GZIP} -9 -n -c ${file} > ${file}.gz
    DEPENDS ${file}
    VERBATIM)
  list(APPEND HS_COMPRESSED_OUTPUTS ${file}.gz)
endforeach()

add_custom_target(huesmith-data ALL DEPENDS ${HS_ICONS} ${HS_COMPRESSED_OUTPUTS})

# ---------------------------------------------------------------------------
# Install rules
# ---------------------------------------------------------------------------
install(TARGETS huesmith huesmith-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${HS_DIST_DIR}/huesmith.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${HS_DIST_DIR}/org.huesmith.huesmith.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${HS_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

install(FILES ${HS_GENERATED_DIR}/man/huesmith.1.gz ${HS_GENERATED_DIR}/man/huesmith-batch.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${HS_DIST_DIR}/huesmith-batch.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME huesmith-batch)

install(FILES ${HS_DIST_DIR}/copyright ${HS_GENERATED_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/samples/gradient.pcx
  ${PROJECT_SOURCE_DIR}/samples/photo1.pcx
  ${PROJECT_SOURCE_DIR}/samples/photo2.pcx
  ${PROJECT_SOURCE_DIR}/samples/shapes.pcx
  ${PROJECT_SOURCE_DIR}/samples/twins.pcx
  ${PROJECT_SOURCE_DIR}/samples/sixteen.pal
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# ---------------------------------------------------------------------------
# Tests
# ---------------------------------------------------------------------------
if(BUILD_TESTING)
  add_test(NAME batch_version COMMAND huesmith-batch --version)
  string(REPLACE "." "\\." hs_version_pattern ${PROJECT_VERSION})
  set_tests_properties(batch_version PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "^huesmith-batch ${hs_version_pattern}\n$")
endif()
