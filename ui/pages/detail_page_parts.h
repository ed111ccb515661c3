// Small parts the paper-detail tabs share: the tab's dialog procedure, the item record maker of their tables
// and the test for the messages that show a page's state.
#pragma once

#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_tables.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace detail_pages {

// A sub-sheet tab's dialog procedure: the message looked up in the engine's table for sub-sheet pages, the slot
// handler replaced where the page has its own, and dispatched with the page's index.
template <LONG Index>
INT_PTR SubSheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam, SlotHandler own = nullptr,
                         int ownSlot = PAGE_SLOT_NONE)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBSHEET, &handler, &slot)) return 0;
  if (own != nullptr) (void)sheet_OverrideSlotHandler(own, ownSlot, &handler, slot);
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, PAGE_KIND_SUBSHEET, handler);
}

// Every binding of these pages evaluates all options at activation and the current one at each refresh.
constexpr WORD kEvaluateAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;

// An item with at most one binding, no flags.
constexpr PageItemRecord Item(LONG control, const SettingBinding* binding, WORD controlClass, ItemHandler handler,
                              const void* data, LONG label = PAGE_NONE, LONG accessKey = PAGE_NONE)
{
  return PageItemRecord{control, binding != nullptr ? 1 : 0, binding, controlClass, handler, data, label, accessKey,
                        nullptr};
}

inline bool IsActivationOrRefresh(UINT message, LPARAM lParam)
{
  return message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE;
}

// A picture whose icon the page sets: the icon is the page's until the picture goes.
inline void FreePictureIcon(const ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr) return;
  HWND control = GetDlgItem(context->pageWindow, item->controlId);
  if (control == nullptr) return;
  auto icon = reinterpret_cast<HICON>(SendMessageW(control, STM_SETICON, 0, 0));
  if (icon != nullptr) DestroyIcon(icon);
}

}  // namespace detail_pages
