// Pictures of windows for people: a dialog or a sheet page painted with all its controls and written as PNG; and
// pictures drawn as a dimmed control shows them.
#include <utility>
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
WINBASEAPI BOOL DrawStateW(HDC, HBRUSH, DRAWSTATEPROC, LPARAM, WPARAM, int, int, int, int, UINT) {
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

// The picture of an icon or bitmap in cx by cy pixels over a plain background, one word a pixel, top-down.
std::vector<DWORD> ImagePixels(HDC like, UINT kind, HANDLE image, int cx, int cy, COLORREF background)
{
  const CtlCanvas canvas(like, cx, cy, true);
  HDC memory = canvas.Dc();
  if (memory == nullptr) return {};
  HBRUSH fill = CreateSolidBrush(background);
  RECT all{0, 0, cx, cy};
  FillRect(memory, &all, fill);
  DeleteObject(fill);
  bool drawn = false;
  if (kind == DST_ICON) {
    drawn = DrawIconEx(memory, 0, 0, static_cast<HICON>(image), cx, cy, 0, nullptr, DI_NORMAL) != FALSE;
  } else if (HDC source = CreateCompatibleDC(like); source != nullptr) {
    HGDIOBJ old = SelectObject(source, image);
    const SIZE size = ctl_ImageSize(IMAGE_BITMAP, image);
    drawn = StretchBlt(memory, 0, 0, cx, cy, source, 0, 0, size.cx, size.cy, SRCCOPY) != FALSE;
    SelectObject(source, old);
    DeleteDC(source);
  }
  if (!drawn) return {};
  return canvas.Words();
}

}  // namespace

WINBASEAPI BOOL DrawStateW(HDC dc, HBRUSH, DRAWSTATEPROC proc, LPARAM data, WPARAM, int x, int y, int cx, int cy,
                           UINT flags)
{
  constexpr UINT kKind = 0xF;
  constexpr UINT kState = 0xFFF0;
  const UINT kind = flags & kKind;
  const UINT state = flags & kState;
  const auto image = reinterpret_cast<HANDLE>(data);
  if (dc == nullptr || proc != nullptr || image == nullptr || (kind != DST_ICON && kind != DST_BITMAP) ||
      (state != DSS_NORMAL && state != DSS_DISABLED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SIZE own = ctl_ImageSize(kind == DST_ICON ? IMAGE_ICON : IMAGE_BITMAP, image);
  if (cx == 0) cx = own.cx;
  if (cy == 0) cy = own.cy;
  if (cx <= 0 || cy <= 0) return FALSE;
  if (state == DSS_NORMAL) {
    if (kind == DST_ICON) return DrawIconEx(dc, x, y, static_cast<HICON>(image), cx, cy, 0, nullptr, DI_NORMAL);
    const RECT r{x, y, x + cx, y + cy};
    ctl_DrawImage(dc, IMAGE_BITMAP, image, r);
    return TRUE;
  }
  // The shape: pixels the picture covers (the same over black and over white) that are not near white.
  const std::vector<DWORD> onWhite = ImagePixels(dc, kind, image, cx, cy, RGB(255, 255, 255));
  const std::vector<DWORD> onBlack = ImagePixels(dc, kind, image, cx, cy, RGB(0, 0, 0));
  if (onWhite.empty() || onBlack.size() != onWhite.size()) return FALSE;
  constexpr int kNearWhite = 192;
  std::vector<bool> shape(onWhite.size());
  for (size_t i = 0; i < onWhite.size(); ++i) {
    const DWORD p = onWhite[i] & 0xFFFFFF;
    const int level = (static_cast<int>((p >> 16) & 0xFF) * 299 + static_cast<int>((p >> 8) & 0xFF) * 587 +
                       static_cast<int>(p & 0xFF) * 114) / 1000;
    shape[i] = p == (onBlack[i] & 0xFFFFFF) && level < kNearWhite;
  }
  for (const auto& [offset, colour] : {std::pair{1, COLOR_3DHIGHLIGHT}, std::pair{0, COLOR_3DSHADOW}}) {
    const COLORREF c = GetSysColor(colour);
    for (int row = 0; row < cy; ++row) {
      for (int column = 0; column < cx; ++column) {
        if (shape[static_cast<size_t>(row) * static_cast<size_t>(cx) + static_cast<size_t>(column)]) {
          SetPixel(dc, x + column + offset, y + row + offset, c);
        }
      }
    }
  }
  return TRUE;
}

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
