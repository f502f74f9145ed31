// The batch command's groups: the runs one command line is cut into, each
// with a palette of its own. Squeeze with -k and more than one image runs
// each image on its own; --per-folder gives each folder of inputs a run;
// --group-size cuts the list (or each folder's part of it) into runs of N.
//
// Uses: app/batch_options (the request), formats/path (folders and names).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "app/batch_options.hpp"

// One run of the command.
struct BatchGroup {
    std::vector<size_t> members; // the images it takes: indices into the request's, in order
    std::string palette;         // Force, Augment: its default palette; empty: -p as given
    std::string palette_file;    // its palette file's path; empty: as a run of its own names it
    std::string folder;          // its outputs' folder; empty: -o as given
};

// Whether the request runs in groups: squeeze with -k and more than one
// image, --per-folder or --group-size.
int batch_is_grouped(const BatchRequest &request);

// The request's groups, in the order of their first image; together they
// take every image once. With --per-folder, each folder of inputs (as the
// image's path names it, "." for a bare name) in the order it first appears,
// the images in their order; Force's and Augment's palette is the base name
// of -p (palette.pal without -p) in that folder; Blend's and Augment's
// palette file is palette.pal in the folder of the group's outputs (the
// input's folder with --in-place, else -o's folder). With --per-folder and
// -o each folder's outputs and palette file go to a folder of their own in
// -o's, named by the input folder's path less its root, "." and ".." parts
// ("frames/a/x.png" with -o out: out/frames/a/; a bare name: out itself). With --group-size N
// each folder's images, or all of them, cut into runs of N, the palette files
// palette-1.pal, palette-2.pal ... (numbered within each folder with
// --per-folder, else in -o's folder); for Blend a last run of one image joins
// the run before it. Squeeze with -k: one group per image, its palette file
// left to the run. Otherwise one group of every image, names left as they are.
std::vector<BatchGroup> batch_groups(const BatchRequest &request);

// Makes the groups' output folders in -o's that do not exist yet (each
// missing level below -o, in order; never -o itself), adding each folder
// made to made; stops at a folder it cannot make (the check of the outputs
// then tells why).
void batch_make_group_folders(const BatchRequest &request, const std::vector<BatchGroup> &groups,
                              std::vector<std::string> *made);

// Removes the folders batch_make_group_folders made, the last first, when
// the run stops before work (each only when it is still empty).
void batch_remove_group_folders(const std::vector<std::string> &made);
