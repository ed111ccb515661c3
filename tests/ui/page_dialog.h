// Real dialogs for the page-engine tests: a template made in memory from a list of control ids, and a dialog
// procedure of each page kind that does what every page's procedure does (look the message up, dispatch it).
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/core/page_engine.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace uitest {

// Bytes of a dialog template with one control of the class per id, in the layer's resource form.
inline std::vector<BYTE> DialogTemplate(std::initializer_list<LONG> controls, DWORD style,
                                        const std::u16string& className = u"BUTTON")
{
  XRS_DIALOG_HEADER header{};
  header.signature = XRS_DIALOG_SIGNATURE;
  header.style = style;
  header.cx = 200;
  header.cy = 100;
  header.controlCount = static_cast<WORD>(controls.size());
  header.controlsOffset = sizeof header;
  std::vector<BYTE> bytes(sizeof header + controls.size() * sizeof(XRS_DIALOG_CONTROL));
  const auto classOffset = static_cast<DWORD>(bytes.size());
  for (char16_t c : className) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  std::memcpy(bytes.data(), &header, sizeof header);
  size_t at = sizeof header;
  SHORT y = 0;
  for (LONG id : controls) {
    XRS_DIALOG_CONTROL control{};
    control.id = static_cast<DWORD>(id);
    control.style = WS_CHILD | WS_VISIBLE;
    control.x = 4;
    control.y = y;
    control.cx = 50;
    control.cy = 10;
    y = static_cast<SHORT>(y + 12);
    control.classOffset = classOffset;
    std::memcpy(bytes.data() + at, &control, sizeof control);
    at += sizeof control;
  }
  return bytes;
}

// The page index every test page of these tests uses.
constexpr LONG kTestPageIndex = 3;

// A page's dialog procedure: look the message up, then dispatch it with the page's index and kind.
template <SHORT Kind, LONG Index>
INT_PTR IndexedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, Kind, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, Kind, handler);
}

template <SHORT Kind>
INT_PTR TestPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return IndexedPageProc<Kind, kTestPageIndex>(page, message, wParam, lParam);
}

inline DLGPROC TestPageProcOfKind(SHORT kind)
{
  switch (kind) {
    case PAGE_KIND_SHEET: return TestPageProc<PAGE_KIND_SHEET>;
    case PAGE_KIND_SUBSHEET: return TestPageProc<PAGE_KIND_SUBSHEET>;
    default: return TestPageProc<PAGE_KIND_SUBDIALOG>;
  }
}

}  // namespace uitest
