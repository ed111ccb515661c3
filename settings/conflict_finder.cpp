// The conflict finder for defaults: one pass over the described settings with its history.
#if !defined(MIREL_BUILD_RENDER)
#include "settings/conflict_finder.h"

#include <cstring>

#include "settings/constraint_engine.h"
#include "settings/option_lists.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

// Walks the descriptor groups in order and has the constraint resolver verify the current value of
// settings whose option list is not a range, stopping at the first new conflict or failure. One
// change set serves the whole pass, while the history and the last reported id belong to the
// caller and must be kept from call to call. A setting reported in two calls running enters the
// history and is passed over from then on. The history has to start zero-filled, because id 0
// marks a free entry.
ConflictHistoryEntry* ddm_AllocConflictHistory()
{
  return static_cast<ConflictHistoryEntry*>(
      GlobalAlloc(GPTR, DDM_CONFLICT_HISTORY_ENTRIES * sizeof(ConflictHistoryEntry)));
}

namespace {

// Called with id 0 it finds the first free entry instead of a known setting.
ConflictHistoryEntry* FindInHistory(ConflictHistoryEntry* history, WORD id)
{
  for (int i = 0; i < DDM_CONFLICT_HISTORY_ENTRIES; ++i) {
    if (history[i].id == id) return &history[i];
  }
  return nullptr;
}

// One setting of the pass: 0 go on, 2 reported, -1 failure.
int CheckSetting(HMODULE resource, HANDLE printer, DriverContext* context, void* settings, void* printerData,
                 WORD id, ChangeSet* set, WORD** outIds, ConflictHistoryEntry* history, WORD* lastReported)
{
  // Only the list's shape matters here: its head, without texts and pictures. A setting without a list is
  // passed over; one whose list cannot be built fails the pass instead of going unchecked.
  OptionList* list = nullptr;
  const int head = ddm_BuildOptionListHead(printer, context, id, resource, settings, printerData, &list);
  if (head == OPT_HEAD_NONE) return 0;
  if (head != OPT_HEAD_BUILT) return -1;
  const WORD shape = ddm_OptionListShape(list);
  int result = 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK || shape == 0) {
    result = -1;
  } else if (shape != DDM_SHAPE_RANGE_STEP && shape != DDM_SHAPE_RANGE) {
    WORD* ids = nullptr;
    // Because a value is passed, the resolver first re-checks the setting without one; if that
    // already ends in an error or another of its listed outcomes, it answers with outcome none and
    // the setting is not reported here.
    if (cst_ResolveChange(CST_MODE_VERIFY, printer, context, settings, printerData, nullptr, id, type, slot, set,
                          &ids, 0) != CST_OK) {
      result = -1;
    } else if (set->outcome != CST_OUTCOME_NONE) {
      if (ConflictHistoryEntry* known = FindInHistory(history, id); known != nullptr) {
        known->seen = 1;
      } else {
        // The first report only sets *lastReported. The next call that meets the same id stores it
        // in the history and still reports it; the call after that finds it there and goes on.
        if (id == *lastReported) {
          ConflictHistoryEntry* free = FindInHistory(history, 0);
          if (free == nullptr) {
            // A full history ends the pass as a failure, since the repeat could no longer be
            // remembered.
            result = -1;
          } else {
            free->id = id;
            free->seen = 1;
          }
        }
        if (result == 0) {
          *lastReported = id;
          *outIds = ids;
          // The list now belongs to the caller; clearing the local pointer keeps the release below
          // from freeing it.
          ids = nullptr;
          result = 2;
        }
      }
    }
    if (ids != nullptr) GlobalFree(ids);
  }
  // A failed release turns even a found conflict into a failure, so the ids already handed out are
  // taken back and the caller gets null.
  if (!ddm_FreeOptionList(list)) result = -1;
  if (result == -1 && outIds != nullptr && *outIds != nullptr) {
    GlobalFree(*outIds);
    *outIds = nullptr;
  }
  return result;
}

}  // namespace

int ddm_FindConflictingSetting(HMODULE resource, HANDLE printer, DriverContext* context, void* settings,
                               void* printerData, WORD** outIds, HWND owner, ConflictHistoryEntry* history,
                               WORD* lastReported)
{
  (void)owner;
  if (outIds != nullptr) *outIds = nullptr;
  if (context == nullptr || settings == nullptr || printerData == nullptr || outIds == nullptr ||
      history == nullptr || lastReported == nullptr) {
    return DDM_CONFLICT_FAILED;
  }
  // Marks from an earlier pass are wiped; only the ids stay, and seen becomes 1 again for those
  // met in this pass.
  for (int i = 0; i < DDM_CONFLICT_HISTORY_ENTRIES; ++i) history[i].seen = 0;
  ChangeSet* set = cst_CreateChangeSet();
  if (set == nullptr) return DDM_CONFLICT_FAILED;
  int result = DDM_CONFLICT_NONE;
  for (DWORD group = 0; group < DDM_GROUP_COUNT && result == DDM_CONFLICT_NONE; ++group) {
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    WORD area = 0;
    // A group without descriptors is skipped and does not count as a failure.
    if (!ddm_GetGroupDescriptors(group, &descriptors, &count, &area) || descriptors == nullptr) continue;
    for (WORD i = 0; i < count; ++i) {
      const int r = CheckSetting(resource, printer, context, settings, printerData, descriptors[i].id, set, outIds,
                                 history, lastReported);
      if (r == 0) continue;
      result = r == 2 ? DDM_CONFLICT_FOUND : DDM_CONFLICT_FAILED;
      break;
    }
  }
  cst_FreeChangeSet(set);
  return result;
}
#endif  // !MIREL_BUILD_RENDER
