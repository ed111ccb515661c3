// Pictures of windows for people: a dialog or a sheet page painted with all its controls and written as PNG.
#include <vector>

#include "ctl_common.h"
#include "user_internal.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/ui_driver.h"

#if MIREL_PLATFORM_NO_ENGINE
WINBASEAPI BOOL plat_WriteWindowPng(HWND, LPCWSTR) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
#else
namespace {

// A static with a client edge (a picture made over its placeholder) shows it sunken, whoever paints its inside.
void DrawClientEdge(HWND window) {
  if (!(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) return;
  WCHAR name[16] = {};
  GetClassNameW(window, name, 16);
  if (usr_Upper(name) != u"STATIC") return;
  RECT r{};
  GetClientRect(window, &r);
  if (const HDC dc = GetDC(window); dc != nullptr) {
    ctl_Edge(dc, r, true);
    ReleaseDC(window, dc);
  }
}

}  // namespace

// Paints a window, then its visible children in the order they paint, each over what its parent drew.
void usr_PaintTree(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  DrawClientEdge(window);
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  for (HWND child : usr_PaintOrder(children)) {
    if (IsWindow(child) && IsWindowVisible(child)) usr_PaintTree(child);
  }
}

WINBASEAPI BOOL plat_WriteWindowPng(HWND window, LPCWSTR path) {
  if (!IsWindow(window) || path == nullptr) {
    SetLastError(IsWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  usr_EnsureWindowDcs();
  usr_PaintTree(window);
  RECT client{};
  GetClientRect(window, &client);
  const int width = std::max<int>(client.right, 1);
  const int height = std::max<int>(client.bottom, 1);
  const HDC source = GetDC(window);
  if (source == nullptr) return FALSE;
  const HDC copy = CreateCompatibleDC(source);
  const HBITMAP picture = CreateCompatibleBitmap(source, width, height);
  BOOL ok = FALSE;
  if (copy != nullptr && picture != nullptr) {
    const HGDIOBJ kept = SelectObject(copy, picture);
    ok = BitBlt(copy, 0, 0, width, height, source, 0, 0, SRCCOPY) && plat_WriteDcPng(copy, path);
    SelectObject(copy, kept);
  }
  if (picture != nullptr) DeleteObject(picture);
  if (copy != nullptr) DeleteDC(copy);
  ReleaseDC(window, source);
  return ok;
}
#endif
