// The conflict finder for defaults: one pass over every described setting that stops at the first whose
// current value the constraint resolver reports as conflicting, with a history that keeps the caller's loop
// from reporting the same setting for ever.
#pragma once

#include "win/types.h"

struct DriverContext;

constexpr int DDM_CONFLICT_HISTORY_ENTRIES = 100;

struct ConflictHistoryEntry {
  WORD id;    // 0 = free
  DWORD seen;
};

// Answers of ddm_FindConflictingSetting.
constexpr int DDM_CONFLICT_NONE = 1;
constexpr int DDM_CONFLICT_FOUND = 2;
constexpr int DDM_CONFLICT_FAILED = -1;

// A new zero-filled history of 100 entries (GlobalFree); null when the heap refuses.
ConflictHistoryEntry* ddm_AllocConflictHistory();
// 1 no setting conflicts, 2 one does (*outIds: the resolver's zero-terminated list of involved ids followed by
// the conflicting id, GlobalFree; *lastReported becomes it), -1 on failure.
int ddm_FindConflictingSetting(HMODULE resource, HANDLE printer, DriverContext* context, void* settings,
                               void* printerData, WORD** outIds, HWND owner, ConflictHistoryEntry* history,
                               WORD* lastReported);
