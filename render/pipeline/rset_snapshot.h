// The job's settings snapshot: the settings a job reads, decoded once per job.
#pragma once

#include "win/types.h"

constexpr DWORD kSnapshotSize = 1368;

// Placeholder until the snapshot builder lands: the record has its full size so the PDEV keeps its layout.
struct PrintSettingsSnapshot {
  BYTE bytes[kSnapshotSize];
};
static_assert(sizeof(PrintSettingsSnapshot) == kSnapshotSize);
