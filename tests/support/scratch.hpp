// A folder of the process's own for the files unit tests write, so that two
// unit programs running side by side (or a CTest run beside the whole
// program) never write the same file.
#pragma once
#include <string>

// The folder (under /tmp), made at the first call; the process that made it
// removes it when it ends (a death test's forked child leaves it alone).
// Names are joined below it with test_scratch_file.
const std::string &test_scratch_folder();
// The path of `name` in the folder.
std::string test_scratch_file(const std::string &name);
