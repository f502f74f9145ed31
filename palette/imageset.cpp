// The palette engine's shared state.
#include "palette/imageset.hpp"

ImageSet pal_images;
MergedPalette pal_merged;
DefaultPalette pal_default;
int32_t pal_histogram[256];
int16_t pal_translation[PAL_MAX_COLOURS];
int16_t pal_target_length;
char pal_path[PAL_PATH_SIZE];
char pal_name[PAL_NAME_SIZE];
