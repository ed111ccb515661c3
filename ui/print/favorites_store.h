// The favourites store of the print build: the FavoritesContext each document sheet keeps with its state, made
// when the sheet starts and closed when it ends.
#pragma once

#include "win/types.h"

struct SheetState;
struct FavoritesContext;

// Creates the sheet's zero-filled FavoritesContext in the state; 1, 0 when memory runs out.
int fav_CreateFavoritesContext(SheetState* state);
// Frees the state's FavoritesContext with its entries; nothing without one.
void fav_DestroyFavoritesContext(SheetState* state);
// At the sheet's end: keeps the last applied settings as a favourite when the sheet was applied, then destroys
// the context.
void fav_StoreLastAppliedSettings(SheetState* state, void* settings, void* printerData, const void* spInfo,
                                  DWORD spLength, DWORD applied);
