// The write-fault seam shared by the file functions, the spooler's job files and the layer's store files.
#pragma once

#include <cstddef>
#include <string>

#include "win/types.h"

namespace fault {

// What the next write step meets.
enum class Step { kData, kFlush, kRename };

struct Hit {
  DWORD kind = 0;   // PLAT_WRITE_FAULT_* (NONE when the step goes through)
  DWORD value = 0;
};

// Counts one step of the plain-file seam on the file (host path) and answers the fault it meets. A kill at a step
// other than a data write happens here, before the step. A fault aimed at files whose path holds a text counts
// only their steps.
[[nodiscard]] Hit TakeFileStep(Step step, const std::string& file);
// The same for the spooler's WritePrinter seam (its own counter).
[[nodiscard]] Hit TakeJobWrite();
// Counts one open of a store's lock file; the host error (errno) it meets, 0 when it goes through.
[[nodiscard]] int TakeLockOpen();
// After a data write that met a SHORT or KILL fault: kills the process when the fault was a kill.
void AfterData(const Hit& hit);
// How many of `bytes` a data write that met `hit` may write.
[[nodiscard]] std::size_t DataLimit(const Hit& hit, std::size_t bytes);

}  // namespace fault
