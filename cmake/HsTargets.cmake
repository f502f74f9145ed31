# Helpers for the product's targets: the stricter warnings, and the check that
# each library calls only the libraries it links.

# hs_strict_warnings(target): -Wshadow and -Wconversion on the target's own
# sources (and on the project headers they include).
function(hs_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wshadow -Wconversion)
endfunction()

# hs_check_layers(library ...): a build step that fails when one of the listed
# libraries takes a symbol from another of them that it does not link,
# directly or through the libraries it links. Without it a static library's
# upward call would still link whenever something else pulled in the object
# file it wants.
function(hs_check_layers)
  set(entries "")
  set(archives "")
  foreach(library IN LISTS ARGN)
    get_target_property(links ${library} LINK_LIBRARIES)
    set(uses "")
    foreach(link IN LISTS links)
      if(link IN_LIST ARGN)
        list(APPEND uses ${link})
      endif()
    endforeach()
    string(JOIN "," uses_text ${uses})
    list(APPEND entries "${library}=$<TARGET_FILE:${library}>=${uses_text}")
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_SOURCE_DIR}/tools/check_layers.sh ${entries}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/tools/check_layers.sh
    COMMENT "Checking that every library calls only what it links"
    VERBATIM)
  add_custom_target(hs_layers ALL DEPENDS ${stamp})
endfunction()
