// Test seams of the directory listing: the cap on the entries a read keeps
// and whether the last read reached it, for the tests and the fuzz targets,
// beside the module's own interface (filesel/listing).
#pragma once

// 1 when the last read left entries out (the table holds the cap's worth).
int filesel_entries_left_out();

// Sets the most entries a read keeps, from 1 to FILESEL_MAX_ENTRIES (where it
// starts); for tests of the cap on small directories.
void filesel_set_entry_cap(int cap);
