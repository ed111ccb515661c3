// The session of a property sheet: its three settings snapshots, commit, restore and sub-session merge, and the
// accessors every page window uses through its DWLP_USER slot.
#include "ui/core/sheet_session.h"

#include <cstring>

#include "win/windows.h"
#if defined(MIREL_BUILD_FAX)
#include "ui/fax/fax_send_block.h"
#endif

namespace {

// Taking the pointer by reference lets the caller's own field be cleared, so a second call on the
// same field does nothing instead of freeing twice.
void FreeBlock(void*& block)
{
  if (block != nullptr) GlobalFree(block);
  block = nullptr;
}

// Replaces the destination's section by a copy of the source's; the destination takes the source's length
// even when the source has no bytes (a null section counts as length 0).
bool CopySection(void*& destination, DWORD& destinationLength, const void* source, DWORD sourceLength)
{
  // The old section goes before the new one is allocated, so a failed allocation loses the old
  // bytes too. Source and destination must not be the same block; ui_CopySnapshot returns early
  // for that case.
  FreeBlock(destination);
  destinationLength = source != nullptr ? sourceLength : 0;
  if (source == nullptr || sourceLength == 0) return true;
  destination = GlobalAlloc(GPTR, sourceLength);
  if (destination == nullptr) {
    // Keeps the pair consistent: a null section never carries a nonzero length.
    destinationLength = 0;
    return false;
  }
  std::memcpy(destination, source, sourceLength);
  return true;
}

// Stops at the first failure and leaves what was already built in the session;
// ui_CreateSheetSession then releases it through ui_FreeSheetSession.
bool CreateLists(SheetSession& session)
{
  for (KeyedList*& list : session.resources) {
    list = lst_Create();
    if (list == nullptr) return false;
  }
  session.bindings = static_cast<BindingLists*>(GlobalAlloc(GPTR, sizeof(BindingLists)));
  if (session.bindings == nullptr) return false;
  session.bindings->selections = lst_Create();
  session.bindings->settingStates = lst_Create();
  return session.bindings->selections != nullptr && session.bindings->settingStates != nullptr;
}

void DestroyLists(SheetSession& session)
{
  for (KeyedList*& list : session.resources) (void)lst_Destroy(&list);
  // The bindings are still null when CreateLists failed on one of the resource lists.
  if (session.bindings != nullptr) {
    (void)lst_Destroy(&session.bindings->selections);
    (void)lst_Destroy(&session.bindings->settingStates);
    GlobalFree(session.bindings);
    session.bindings = nullptr;
  }
}

// Makes the applied snapshot ready to take a copy.
bool EnsureApplied(SheetSession& session)
{
  // An applied snapshot that already has its stores is kept, since ui_CopySnapshot overwrites them
  // in place.
  if (ui_SnapshotIsValid(&session.applied)) return true;
  (void)ui_FreeSnapshot(&session.applied);
  return ui_InitSnapshot(&session.applied) != 0;
}

}  // namespace

// ---- Snapshots ---------------------------------------------------------------------------------------------

int ui_InitSnapshot(SessionSnapshot* snapshot)
{
  // The assignment below drops the old pointers without freeing them, so a snapshot that still
  // holds buffers must go through ui_FreeSnapshot first, as EnsureApplied does.
  if (snapshot == nullptr) return 0;
  *snapshot = SessionSnapshot{};
  snapshot->settings = GlobalAlloc(GPTR, SESSION_SETTINGS_BYTES);
  snapshot->printerData = GlobalAlloc(GPTR, SESSION_PRINTER_DATA_BYTES);
  bool ok = snapshot->settings != nullptr && snapshot->printerData != nullptr;
#if defined(MIREL_BUILD_FAX)
  if (ok) {
    snapshot->fax = fax_CreateFaxBlock();
    ok = snapshot->fax != nullptr;
  }
#endif
  // After the clearing above each pointer is either null or a block allocated here, so a
  // half-built snapshot can be freed like a whole one.
  if (!ok) (void)ui_FreeSnapshot(snapshot);
  return ok ? 1 : 0;
}

int ui_FreeSnapshot(SessionSnapshot* snapshot)
{
  if (snapshot == nullptr) return 1;
  FreeBlock(snapshot->settings);
  FreeBlock(snapshot->printerData);
#if defined(MIREL_BUILD_FAX)
  (void)fax_FreeFaxBlock(snapshot->fax);
  snapshot->fax = nullptr;
#endif
  FreeBlock(snapshot->tmbInfo);
  FreeBlock(snapshot->spInfo);
  snapshot->tmbLength = 0;
  snapshot->spLength = 0;
  return 1;
}

int ui_SnapshotIsValid(const SessionSnapshot* snapshot)
{
  // Looks only at the two fixed-size stores; TMBInfo and SPInfo may be null in a valid snapshot.
  return snapshot != nullptr && snapshot->settings != nullptr && snapshot->printerData != nullptr ? 1 : 0;
}

int ui_CopySnapshot(SessionSnapshot* destination, const SessionSnapshot* source)
{
  // The memcpy calls below use fixed sizes and make no null checks of their own, so both sides
  // need their stores first.
  if (!ui_SnapshotIsValid(destination) || !ui_SnapshotIsValid(source)) return 0;
  // Copying a snapshot onto itself would make CopySection free the section it is about to read.
  if (destination == source) return 1;
  std::memcpy(destination->settings, source->settings, SESSION_SETTINGS_BYTES);
  std::memcpy(destination->printerData, source->printerData, SESSION_PRINTER_DATA_BYTES);
  // By now both stores are overwritten; a failure here leaves new settings beside missing or old
  // sections.
  if (!CopySection(destination->tmbInfo, destination->tmbLength, source->tmbInfo, source->tmbLength)) return 0;
  if (!CopySection(destination->spInfo, destination->spLength, source->spInfo, source->spLength)) return 0;
#if defined(MIREL_BUILD_FAX)
  return fax_CopyFaxBlock(destination->fax, source->fax);
#else
  return 1;
#endif
}

// ---- Sessions ----------------------------------------------------------------------------------------------

SheetSession* ui_CreateSheetSession(HWND owner, SheetState* state, const SessionSnapshot* source,
                                    const SessionSnapshot* applied)
{
  if (state == nullptr || !ui_SnapshotIsValid(source)) return nullptr;
  // GPTR zero-fills the session, so snapshots and lists not reached before a failure are null when
  // ui_FreeSheetSession runs.
  auto* session = static_cast<SheetSession*>(GlobalAlloc(GPTR, sizeof(SheetSession)));
  if (session == nullptr) return nullptr;
  session->state = state;
  bool ok = ui_InitSnapshot(&session->current) && ui_CopySnapshot(&session->current, source) &&
            ui_InitSnapshot(&session->initial) && ui_CopySnapshot(&session->initial, source);
  // A missing or invalid applied source is no failure: the snapshot stays empty and
  // ui_RestoreSessionSnapshot falls back to the initial one.
  if (ok && ui_SnapshotIsValid(applied)) {
    ok = ui_InitSnapshot(&session->applied) && ui_CopySnapshot(&session->applied, applied);
  }
  session->owner = owner;
  ok = ok && CreateLists(*session);
  // This also sets session to null, so the return below hands back null after a failure.
  if (!ok) (void)ui_FreeSheetSession(&session);
  return session;
}

int ui_FreeSheetSession(SheetSession** session)
{
  if (session == nullptr) return 0;
  if (*session == nullptr) return 1;
  (void)ui_FreeSessionSnapshots(*session);
  // The lists are reached through the session's fields, so they go before the session block. The
  // sheet state is left alone.
  DestroyLists(**session);
  GlobalFree(*session);
  *session = nullptr;
  return 1;
}

int ui_FreeSessionSnapshots(SheetSession* session)
{
  if (session == nullptr) return 1;
  (void)ui_FreeSnapshot(&session->current);
  (void)ui_FreeSnapshot(&session->initial);
  (void)ui_FreeSnapshot(&session->applied);
  return 1;
}

void ui_RestoreSessionSnapshot(SheetSession* session, int initial)
{
  if (session == nullptr || !ui_SnapshotIsValid(&session->current)) return;
  // Testing one store is enough, because ui_InitSnapshot leaves either both or neither. With
  // initial 0 and nothing committed yet, the initial snapshot is used.
  const bool useInitial = initial != 0 || session->applied.settings == nullptr;
  // A failed copy leaves part of the stores restored; the sheet keeps running on them as the host does.
  (void)ui_CopySnapshot(&session->current, useInitial ? &session->initial : &session->applied);
}

int ui_CommitSessionSnapshot(SheetSession* session)
{
  if (session == nullptr || !EnsureApplied(*session)) return 0;
  return ui_CopySnapshot(&session->applied, &session->current);
}

int ui_MergeSubSession(SheetSession* page, SheetSession** sub)
{
  if (sub == nullptr) return 0;
  int ok = 0;
  if (page != nullptr && *sub != nullptr) {
    // Only the current and applied snapshots travel to the page; the page keeps its own initial
    // one, so a full restore still reaches the page's starting values.
    ok = ui_CopySnapshot(&page->current, &(*sub)->current);
    // A sub-session that never committed leaves the page's applied snapshot as it was.
    if (ok && ui_SnapshotIsValid(&(*sub)->applied)) {
      ok = EnsureApplied(*page) ? ui_CopySnapshot(&page->applied, &(*sub)->applied) : 0;
    }
  }
  (void)ui_FreeSheetSession(sub);
  return ok;
}

// ---- Window accessors --------------------------------------------------------------------------------------

SheetSession* sheet_GetSession(HWND window)
{
  if (window == nullptr) return nullptr;
  return reinterpret_cast<SheetSession*>(GetWindowLongPtrW(window, DWLP_USER));
}

int sheet_AttachSession(HWND window, SheetSession* session)
{
  if (window == nullptr) return 0;
  // SetWindowLongPtrW returns the previous value, which is 0 on a first attach as well as on
  // failure. Only the last error tells them apart, and the call does not clear it on success.
  SetLastError(ERROR_SUCCESS);
  (void)SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
  return GetLastError() == ERROR_SUCCESS ? 1 : 0;
}

SheetState* sheet_GetPageState(HWND window)
{
  const SheetSession* session = sheet_GetSession(window);
  return session != nullptr ? session->state : nullptr;
}

int sheet_GetSettingsStores(HWND window, void** settings, void** printerData)
{
  const SheetSession* session = sheet_GetSession(window);
  if (session == nullptr) return 0;
  // The caller gets the session's own buffer, not a copy. Restore and merge write into the same
  // block, so the pointer holds until the snapshots are freed, but its contents can change.
  if (settings != nullptr) *settings = session->current.settings;
  // The settings pointer may already be filled when this returns 0.
  if (printerData == nullptr) return 0;
  *printerData = session->current.printerData;
  return settings != nullptr ? 1 : 0;
}

int sheet_GetOriginalSettingsStores(HWND window, void** settings, void** printerData)
{
  // Both addresses are checked before anything is written, so a result of 0 leaves the out
  // pointers untouched.
  if (settings == nullptr || printerData == nullptr) return 0;
  const SheetSession* session = sheet_GetSession(window);
  if (session == nullptr) return 0;
  *settings = session->initial.settings;
  *printerData = session->initial.printerData;
  return 1;
}
