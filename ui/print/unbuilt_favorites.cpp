// Until the favourites store is built: a sheet keeps an empty FavoritesContext and nothing is stored at its end.
#include "ui/core/sheet_accessors.h"
#include "ui/print/favorites_store.h"
#include "win/memory.h"

struct FavoritesContext {
  DWORD unused;
};

int fav_CreateFavoritesContext(SheetState* state)
{
  if (state == nullptr) return 0;
  auto* context = static_cast<FavoritesContext*>(GlobalAlloc(GPTR, sizeof(FavoritesContext)));
  if (context == nullptr) return 0;
  fav_DestroyFavoritesContext(state);
  (void)sheet_SetFavoritesContext(state, context);
  return 1;
}

void fav_DestroyFavoritesContext(SheetState* state)
{
  FavoritesContext* context = sheet_GetFavoritesContext(state);
  if (context == nullptr) return;
  GlobalFree(context);
  (void)sheet_SetFavoritesContext(state, nullptr);
}

void fav_StoreLastAppliedSettings(SheetState* state, void*, void*, const void*, DWORD, DWORD)
{
  fav_DestroyFavoritesContext(state);
}
