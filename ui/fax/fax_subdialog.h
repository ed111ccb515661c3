// The dialog procedure of the fax sub-dialogs: the message looked up in the engine's table for sub-dialogs and
// dispatched with the dialog's page index.
#pragma once

#include "ui/core/page_engine.h"
#include "win/types.h"

template <LONG Index>
INT_PTR fax_SubDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, PAGE_KIND_SUBDIALOG, handler);
}
