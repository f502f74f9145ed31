# libimagequant, the quantizer of the best-quality mode (GPL-3.0-or-later),
# found through pkg-config, and the OpenMP runtime it runs its loops on (the
# quantizer sets their thread count). The target hs_imagequant carries both.
pkg_check_modules(IMAGEQUANT QUIET IMPORTED_TARGET imagequant)
if(NOT IMAGEQUANT_FOUND)
  message(FATAL_ERROR "libimagequant was not found through pkg-config (imagequant.pc). "
                      "Install it: apt-get install libimagequant-dev (tools/setup.sh does).")
endif()
find_package(OpenMP QUIET COMPONENTS CXX)
if(NOT OpenMP_CXX_FOUND)
  message(FATAL_ERROR "The compiler's OpenMP runtime (libgomp) was not found.")
endif()
add_library(hs_imagequant INTERFACE)
target_link_libraries(hs_imagequant INTERFACE PkgConfig::IMAGEQUANT OpenMP::OpenMP_CXX)
