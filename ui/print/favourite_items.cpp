// The favourites items of the print build's first document page.
#include "ui/print/favourite_items.h"

#include "ui/core/sheet_accessors.h"
#include "ui/pages/class_handler.h"

namespace {

template <LONG Index>
INT_PTR FavouriteDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(dialog, message, wParam, lParam, Index, PAGE_KIND_SUBDIALOG, handler);
}

const DialogDefinition kSaveDialog = {FAV_SAVE_TEMPLATE, fav_SaveDialogProc, FAV_SAVE_PAGE_INDEX, PAGE_NONE, 0};
const DialogDefinition kManageDialog = {FAV_MANAGE_TEMPLATE, fav_ManageDialogProc, FAV_MANAGE_PAGE_INDEX, PAGE_NONE,
                                        0};
constexpr SubDialogSpec kOpenSave = {&kSaveDialog, 0, 0};
constexpr SubDialogSpec kOpenManage = {&kManageDialog, 0, 0};

}  // namespace

const ButtonSpec kFavouriteSaveButton = {BUTTON_ACTION_SUBDIALOG, &kOpenSave};
const ButtonSpec kFavouriteManageButton = {BUTTON_ACTION_SUBDIALOG, &kOpenManage};

INT_PTR fav_SaveDialogProc(HWND d, UINT m, WPARAM w, LPARAM l)
{
  return FavouriteDialogProc<FAV_SAVE_PAGE_INDEX>(d, m, w, l);
}
INT_PTR fav_ManageDialogProc(HWND d, UINT m, WPARAM w, LPARAM l)
{
  return FavouriteDialogProc<FAV_MANAGE_PAGE_INDEX>(d, m, w, l);
}

LONG_PTR fav_FavoriteComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  (void)context, (void)message, (void)wParam, (void)lParam, (void)item, (void)classData;
  return 0;
}

LONG_PTR fav_SaveButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR fav_ManageButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR fav_StandardButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}
