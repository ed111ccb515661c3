// Internal interface of the root folder: a count of the roots set in the process.
#pragma once

#include <cstdint>

// Grows by one each time a root is set (plat_SetRoot, or the default root made at the first use), so that what
// a unit made under the root, once, is made again under a root set afresh, even one at the same path.
std::uint64_t root_Generation();
