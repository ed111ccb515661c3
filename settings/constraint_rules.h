// The built-in constraint rules (stamps, poster, colour management, account and authentication, the
// job-monitoring pair) with their companion ids, the stamp capacity check, fix proposals and the poster check.
#pragma once

#include "settings/constraint_engine.h"
#include "win/types.h"

// Pseudo-ids of actions that are not settings.
constexpr WORD CST_ID_ADD_STAMP = 0x9001;
constexpr WORD CST_ID_EDIT_STAMP = 0x9002;
constexpr WORD CST_ID_EDIT_STAMP_2 = 0x9003;
constexpr WORD CST_ID_SERVICE_RECHECK = 0x9027;

constexpr DWORD CST_MAX_USER_STAMPS = 32;
constexpr WORD CST_POSTER_TURNED_GRID = 258;  // a 1 x 2 grid laid out on turned output pages

// Runs the fixed rule of the changed setting: sets the outcome code, puts the rule's companions into the
// counted list (inline room kCstGroupRoom), adds the fixed companions of the id to list 3. 6 when no rule
// applies (set unchanged), 1 when a needed read fails or a list comes without its count, 2 no memory, else 0.
[[nodiscard]] int cst_ApplyBuiltinRules(HANDLE printer, const ResolveContext* rc, const ChangeRequest* request,
                                        const ChangeSet* snapshot, ChangeSet* set, WORD** outIds, WORD* outCount);
// Fixed companions of a changed id into list 3; 0, or the list's error.
[[nodiscard]] int cst_AddDependentIds(WORD changedId, ChangeSet* set);
// 0x9001: 3 below 32 user stamps, 11 (out code 3) at 32, 1 when the count fails; 272 gives 9; others 1.
int cst_CheckStampCapacity(HANDLE printer, const ResolveContext* rc, const ChangeRequest* request, ChangeSet* set,
                           int* outCode);

// The fax build of the user interface differs in one rule (the job-monitoring flag 1333 always answers 6) and
// in its collation answer; its module entry says so once. Every other build keeps the default (false).
void cst_SetFaxBuild(bool fax);
bool cst_IsFaxBuild();

// Whether the document-monitor client can be used; installed by the builds that carry the job-output code
// (the settings code alone cannot reach it). Without a probe the client counts as unavailable.
using CstMonitorProbe = int (*)();
void cst_SetJobMonitorProbe(CstMonitorProbe probe);
// Non-zero when the model default of setting 8201 is BOOL 1 and the document-monitor client is available.
int cst_IsJobMonitorEnabled(DriverContext* context);

// Two-choice fix proposal for the front end; the caller frees it with cst_FreeFixProposal.
struct FixItem {
  WORD id;
  WORD type;
  WORD size;
  void* value;  // new block; type 6: an 8-byte slot holding the pointer to a new text
};
struct FixProposal {
  WCHAR* first;   // new text of the first choice
  WCHAR* second;  // new text of the second choice
  FixItem* items;
  WORD count;
};
constexpr int CST_FIX_PROMPT = 0;
constexpr int CST_FIX_NONE = 1;
constexpr int CST_FIX_FAILED = 2;
// 0 prompt (with the proposal when one was built), 1 no special case or a read error, 2 failed.
int cst_BuildSpecialFixProposal(HANDLE printer, HMODULE resource, const ResolveContext* rc,
                                const ChangeRequest* request, FixProposal* out);
void cst_FreeFixProposal(FixProposal* proposal);

// The poster check with the values after the change: 0 no warning, 13 the zoomed document does not fit the
// grid, 14 the grid has a whole output page to spare; -1 on a failed read. With a result and `related`, a
// new zero-terminated list (GlobalFree) of 8, 262, 296, 1281, 263 without the changed id.
int cst_CheckPosterSize(const ResolveContext* rc, const ChangeRequest* request, WORD** related);
// 9 fits or acknowledged, 3 the user cancelled the warning, 1 on error.
int cst_WarnPosterSize(HWND window, const ResolveContext* rc, const ChangeRequest* request);
