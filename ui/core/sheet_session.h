// The session of a property sheet, sub-sheet or sub-dialog: the settings it edits as three snapshots (current,
// initial, applied), commit and restore, the merge of a sub-session, and the window accessors through the
// DWLP_USER slot of every page and dialog window.
#pragma once

#include <cstddef>

#include "joboutput/keyed_list.h"
#include "win/types.h"

struct SheetState;
struct FaxSendBlock;

constexpr DWORD SESSION_SETTINGS_BYTES = 5848;
constexpr DWORD SESSION_PRINTER_DATA_BYTES = 5440;

// Settings of one moment; the snapshot owns every buffer it points to.
struct SessionSnapshot {
  void* settings;       // 5848-byte SettingsRecord
  void* printerData;    // 5440-byte PrinterData
#if defined(MIREL_BUILD_FAX)
  FaxSendBlock* fax;    // recipients and cover texts of the job
#endif
  DWORD tmbLength;
  void* tmbInfo;        // the TMBInfo section of the document-property blob, or null
  void* spInfo;         // the SPInfo section, or null
  DWORD spLength;
};

// The page-resource lists: 0 edit-text buffers, 1 loaded bitmaps, 2 icons and saved window procedures.
constexpr int SESSION_RESOURCE_LISTS = 3;

// Selection records keyed by (control id, page window) and setting-state records keyed by (setting id, 0xFFFF).
struct BindingLists {
  KeyedList* selections;
  KeyedList* settingStates;
};

struct SheetSession {
  SheetState* state;        // not owned
  SessionSnapshot current;
  SessionSnapshot initial;
  SessionSnapshot applied;  // no buffers until the first commit unless the creator gave one
  HWND owner;
  KeyedList* resources[SESSION_RESOURCE_LISTS];
  BindingLists* bindings;
};

// ---- Snapshots ---------------------------------------------------------------------------------------------

// Clears the snapshot and gives it zero-filled stores, no TMBInfo or SPInfo and (fax build) an empty fax block.
// 1, or 0 with nothing left allocated.
[[nodiscard]] int ui_InitSnapshot(SessionSnapshot* snapshot);
// Frees every buffer; pointers null, lengths 0. 1, also for null.
int ui_FreeSnapshot(SessionSnapshot* snapshot);
// Copies the source's contents into an initialised destination: both stores, the TMBInfo and SPInfo bytes (the
// destination's are replaced; a missing source section leaves none and length 0) and the fax block. 1, 0 on
// failure (the destination may then hold part of the copy).
[[nodiscard]] int ui_CopySnapshot(SessionSnapshot* destination, const SessionSnapshot* source);
// 1 when both stores exist.
int ui_SnapshotIsValid(const SessionSnapshot* snapshot);

// ---- Sessions ----------------------------------------------------------------------------------------------

// A new session whose current and initial snapshots copy the source and whose applied snapshot copies the
// third source when one is given and valid. Null for a missing state, an invalid source or any failure (then
// nothing stays allocated).
[[nodiscard]] SheetSession* ui_CreateSheetSession(HWND owner, SheetState* state, const SessionSnapshot* source,
                                                  const SessionSnapshot* applied);
// Frees the snapshots, the five lists and the session and clears *session; 1, also for a null session; 0 for a
// null address. The lists' entries belong to the pages, which release them first.
int ui_FreeSheetSession(SheetSession** session);
// Frees the buffers of all three snapshots; 1.
int ui_FreeSessionSnapshots(SheetSession* session);
// Back to the applied snapshot, or to the initial one when nothing was applied or `initial` is nonzero.
void ui_RestoreSessionSnapshot(SheetSession* session, int initial);
// The current snapshot becomes the applied one (created when missing); 1, 0 for a null session or a failure.
[[nodiscard]] int ui_CommitSessionSnapshot(SheetSession* session);
// Merges a closed sub-dialog's or sub-sheet's session into the page's: its current snapshot into the page's
// current one, and its applied snapshot (when valid) into the page's applied one. The sub-session is freed
// whatever the outcome and *sub cleared. 1, 0 when a copy failed or an argument is missing.
[[nodiscard]] int ui_MergeSubSession(SheetSession* page, SheetSession** sub);

// ---- Window accessors --------------------------------------------------------------------------------------

// The window's session (its DWLP_USER value); null before the page engine stored it.
SheetSession* sheet_GetSession(HWND window);
// Stores the session in the window's DWLP_USER slot (the page engine's initialisation); 1, 0 for a window
// without the slot.
int sheet_AttachSession(HWND window, SheetSession* session);
// The session's sheet state; null without a session.
SheetState* sheet_GetPageState(HWND window);
// The current stores. The first out pointer is filled whenever given; 1 only with a session and both outs.
int sheet_GetSettingsStores(HWND window, void** settings, void** printerData);
// The initial stores; 0 when either out pointer is null or there is no session.
int sheet_GetOriginalSettingsStores(HWND window, void** settings, void** printerData);
