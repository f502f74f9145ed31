// Test seams of dialog placement: the depth of the stack of saved areas,
// for the tests and the fuzz targets to look at, beside the module's own
// interface (ui/place).
#pragma once

// Number of saved areas outstanding (levels taken and not yet given back).
int dlg_area_count();
