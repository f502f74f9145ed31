# hs_module(NAME [EXCLUDE file ...]): the static library hs_NAME of every .cpp
# file of the calling folder, less the excluded ones. A folder whose modules
# are not written yet still gives a (empty) library, so the link line stays
# the same while the program grows.
function(hs_module name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/hs_${name}_module.cpp)
  if(NOT EXISTS ${placeholder})
    file(WRITE ${placeholder} "// Generated: keeps the library hs_${name} non-empty.\n")
  endif()
  add_library(hs_${name} STATIC ${sources} ${placeholder})
  target_link_libraries(hs_${name} PUBLIC PkgConfig::ALLEGRO)
endfunction()
