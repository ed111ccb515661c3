// What /proc tells of a process: its state letter and its start time, for the callers that must tell a live
// writer from a gone one (job files, the process family).
#pragma once

#include <cstdint>

#include "win/types.h"

struct ProcessState {
  char state = 0;          // 'R', 'S', ... 'Z' for an ended process not yet reaped
  std::uint64_t start = 0;  // clock ticks after boot
};

// The state of process `pid`; false when it cannot be read (gone, or no /proc).
[[nodiscard]] bool proc_ReadState(DWORD pid, ProcessState& out);
// Whether the process with this id and start time is gone: no such process, one that has ended (a zombie) or
// another process under the id. A start of 0 matches any process of the id; pid 0 is gone.
[[nodiscard]] bool proc_Gone(DWORD pid, std::uint64_t start);
