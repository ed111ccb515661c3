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

// A control of a template with its own rectangle and class.
struct PlacedControl {
  LONG id;
  std::u16string className;
  DWORD style;
  RECT rect;  // dialog units: left, top, width, height
};

// Bytes of a dialog template (in the layer's resource form) with the controls at their rectangles.
inline std::vector<BYTE> PlacedTemplate(const std::vector<PlacedControl>& controls, DWORD style = WS_CHILD,
                                        SHORT cx = 300, SHORT cy = 200)
{
  XRS_DIALOG_HEADER header{};
  header.signature = XRS_DIALOG_SIGNATURE;
  header.style = style;
  header.cx = cx;
  header.cy = cy;
  header.controlCount = static_cast<WORD>(controls.size());
  header.controlsOffset = sizeof header;
  std::vector<BYTE> bytes(sizeof header + controls.size() * sizeof(XRS_DIALOG_CONTROL));
  std::memcpy(bytes.data(), &header, sizeof header);
  for (size_t i = 0; i < controls.size(); ++i) {
    const PlacedControl& c = controls[i];
    XRS_DIALOG_CONTROL record{};
    record.id = static_cast<DWORD>(c.id);
    record.style = WS_CHILD | WS_VISIBLE | c.style;
    record.x = static_cast<SHORT>(c.rect.left);
    record.y = static_cast<SHORT>(c.rect.top);
    record.cx = static_cast<SHORT>(c.rect.right);
    record.cy = static_cast<SHORT>(c.rect.bottom);
    record.classOffset = static_cast<DWORD>(bytes.size());
    for (char16_t ch : c.className) {
      bytes.push_back(static_cast<BYTE>(ch & 0xFF));
      bytes.push_back(static_cast<BYTE>(ch >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    std::memcpy(bytes.data() + sizeof header + i * sizeof(XRS_DIALOG_CONTROL), &record, sizeof record);
  }
  return bytes;
}

// Bytes of a dialog template with one control of the class per id, one under the other.
inline std::vector<BYTE> DialogTemplate(std::initializer_list<LONG> controls, DWORD style,
                                        const std::u16string& className = u"BUTTON")
{
  std::vector<PlacedControl> placed;
  LONG y = 0;
  for (LONG id : controls) {
    placed.push_back({id, className, 0, {4, y, 50, 10}});
    y += 12;
  }
  return PlacedTemplate(placed, style, 200, 100);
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
