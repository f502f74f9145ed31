# The image codecs: PNG through libspng, GIF through giflib, BMP and LBM in
# their own code, each reading from and writing to memory in the neutral
# records of formats/indexed. Below the engine; they call nothing of the
# project.
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(GIFLIB REQUIRED IMPORTED_TARGET libgif)
add_library(hs_codecs STATIC
  bmp.cpp
  gif.cpp
  indexed.cpp
  lbm.cpp
  png.cpp)
target_link_libraries(hs_codecs PRIVATE PkgConfig::SPNG PkgConfig::GIFLIB)
hs_strict_warnings(hs_codecs)
