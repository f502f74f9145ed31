// The batch command's report (--report FILE): what the run did to each image
// and how its palettes are used, as JSON, worked out from the files as
// written (each input and its output read again), so that a script or a
// person can see which image suffers.
//
// Uses: formats/images (reading images of every format as PCX bytes),
// formats/pcx (their pixels), formats/fileio (the safe writer, failure
// records), palette/parallel (the images on threads).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formats/fileio.hpp"

// One output written, with the input it was made from and the run (group)
// whose palette it carries, numbered from 0.
struct BatchReportImage {
    std::string input;
    std::string output;
    int32_t group;
};

// Whether the report can be written at path: its folder exists and the safe
// writer takes the path (fmt_write_check). Returns 1, or 0 with the failure
// filled in: PAL_FAILURE_SYSTEM for the folder, PAL_FAILURE_REFUSED for a
// path the writer refuses. Writes nothing.
int batch_report_check(const char *path, PalFailure *failure);

// Writes the report to path (through a temporary file that replaces it),
// the images read on `jobs` threads (one input and one output per thread in
// memory). The JSON object holds:
//   "images": per image in the order given: "input", "output", "group",
//     "width", "height", "colours_before" and "colours_after" (the distinct
//     colours the pixels use, 8 bits per component), "rmse" (the root of the
//     mean squared difference of the red, green and blue components on the
//     0-255 scale, output against input, pixel by pixel) and
//     "largest_error" (the largest distance of one pixel's colour to its
//     input's, the root of the sum of its three squared differences); an
//     image whose files cannot both be read, or whose sizes differ, has
//     "error" with the reason in place of the numbers;
//   "palettes": per group, from 0: "group" and "entries", each entry of the
//     palette of the group's first output read ("index", "colour" as
//     [r, g, b], "pixels": how many pixels of the group's outputs use it); a
//     PCX palette has 256 entries, another format's as many as its file lists.
// Returns 1, or 0 with the failure filled in.
int batch_write_report(const char *path, const std::vector<BatchReportImage> &images,
                       int32_t groups, int jobs, PalFailure *failure);
