# Run by the target uninstall: removes each file that install_manifest.txt
# (HS_MANIFEST) lists, then the folders of the prefix that this left empty
# and that only the installation made (share/doc/huesmith..., the icon's).
# A file already gone is named and skipped; a file that cannot be removed
# stops the run with its reason.
if(NOT EXISTS "${HS_MANIFEST}")
  message(FATAL_ERROR "no ${HS_MANIFEST}: nothing was installed from this build")
endif()
file(STRINGS "${HS_MANIFEST}" hs_files)
set(hs_folders)
foreach(file IN LISTS hs_files)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      message(FATAL_ERROR "cannot remove ${file}")
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    list(APPEND hs_folders "${folder}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()
# The folders that only Huesmith's files lived in: each emptied folder whose
# name says it is Huesmith's (doc/huesmith, doc/huesmith/examples, ...).
list(REMOVE_DUPLICATES hs_folders)
list(SORT hs_folders ORDER DESCENDING)
foreach(folder IN LISTS hs_folders)
  if(folder MATCHES "/doc/huesmith(-batch)?(/examples)?$")
    file(GLOB left "${folder}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${folder}")
    endif()
  endif()
endforeach()
