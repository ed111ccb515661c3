// Creation and release of the record of an open property sheet.
#include "ui/core/sheet_state.h"

#include "settings/driver_context.h"
#include "settings/paper_list.h"
#include "ui/core/chosen_edit_item.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "win/windows.h"

namespace {

void FreeText(WCHAR*& text)
{
  if (text != nullptr) GlobalFree(text);
  text = nullptr;
}

}  // namespace

SheetState* sheet_CreateSheetState()
{
  // The zero fill matters for release: sheet_FreeSheetState tells by null which members were ever
  // set.
  auto* state = static_cast<SheetState*>(GlobalAlloc(GPTR, sizeof(SheetState)));
  if (state == nullptr) return nullptr;
  state->integrityLevel = static_cast<DWORD>(util_GetIntegrityLevel());
  return state;
}

int sheet_FreeSheetState(SheetState** state)
{
  if (state == nullptr) return 0;
  SheetState* s = *state;
  if (s == nullptr) return 1;
  (void)sheet_FreePageRegistry(s->registry);
  s->registry = nullptr;
  // The paper form list is released through the driver context, so it must go before the context
  // is closed.
  if (s->driver != nullptr) {
    (void)cfg_FreePaperFormList(s->driver);
    (void)mdb_CloseDriverContext(s->driver);
    s->driver = nullptr;
  }
  FreeText(s->printerName);
  FreeText(s->registryRoot);
  (void)sheet_FreePortName(s);
  // Only the array is freed here; the page handles in it are not destroyed.
  if (s->pageHandles != nullptr) GlobalFree(s->pageHandles);
  sheet_FreePageTitles(s);
  (void)sheet_FreeListColumnWidths(s);
  sheet_FreeSavedBackgrounds(s->pictureBuffers);
  s->pictureBuffers = nullptr;
  // The stamp page's fonts, when the sheet closes while that page is in front.
  if (s->stampFonts != nullptr) GlobalFree(s->stampFonts);
  // The helpers above and this one take the state itself, so they must all run before its block is
  // freed.
  ctl_FreeChosenEditItems(s);
  GlobalFree(s);
  *state = nullptr;
  return 1;
}
