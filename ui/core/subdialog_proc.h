// The dialog procedure of a sub-dialog: the message looked up in the engine's table for sub-dialogs and dispatched
// with the dialog's page index. A sub-dialog whose start needs more than the common handler names its own
// WM_INITDIALOG handler.
#pragma once

#include "ui/core/page_engine.h"
#include "win/types.h"
#include "win/user.h"

template <LONG Index, SlotHandler InitHandler = nullptr>
INT_PTR sheet_SubDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  if constexpr (InitHandler != nullptr) {
    if (message == WM_INITDIALOG) handler = InitHandler;
  }
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, PAGE_KIND_SUBDIALOG, handler);
}
