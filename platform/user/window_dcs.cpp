// Window DCs: each top-level window draws on a backing bitmap of its client size, made at its first DC and
// remade when the window is resized; a child draws on its top-level window's bitmap at its own offset, kept
// inside its rectangle and those of its ancestors.
#include <algorithm>
#include <mutex>

#include "user_internal.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"

#if !MIREL_PLATFORM_NO_ENGINE
namespace {

SIZE ClientSize(const Window& w) {
  return SIZE{std::max<LONG>(w.rect.right - w.rect.left, 1), std::max<LONG>(w.rect.bottom - w.rect.top, 1)};
}

HBITMAP MakeBacking(SIZE size) {
  const HDC screen = GetDC(nullptr);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// The window's backing bitmap at the window's present size; what was drawn stays where both sizes overlap.
HBITMAP CurrentBacking(HWND top) {
  auto t = usr_Get(top);
  if (!t) return nullptr;
  const SIZE size = ClientSize(*t);
  if (t->backing != nullptr && t->backingSize.cx == size.cx && t->backingSize.cy == size.cy) return t->backing;
  const HBITMAP made = MakeBacking(size);
  if (made == nullptr) return nullptr;
  const HBITMAP old = t->backing;
  const SIZE oldSize = t->backingSize;
  if (old != nullptr) {
    const HDC from = CreateCompatibleDC(nullptr);
    const HDC to = CreateCompatibleDC(nullptr);
    const HGDIOBJ keptFrom = SelectObject(from, old);
    const HGDIOBJ keptTo = SelectObject(to, made);
    BitBlt(to, 0, 0, std::min(size.cx, oldSize.cx), std::min(size.cy, oldSize.cy), from, 0, 0, SRCCOPY);
    SelectObject(from, keptFrom);
    SelectObject(to, keptTo);
    DeleteDC(from);
    DeleteDC(to);
    // A DC still open on the old bitmap keeps it alive; it is retried when the window goes.
    if (!DeleteObject(old)) t->retired.push_back(old);
  }
  t->backing = made;
  t->backingSize = size;
  return made;
}

HDC ProvideWindowDc(HWND window) {
  const HWND top = usr_TopLevel(window);
  if (top == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const HBITMAP backing = CurrentBacking(top);
  if (backing == nullptr) return nullptr;
  // The window's client origin in the top-level window's client area, and the part of it that every
  // ancestor leaves visible.
  POINT origin{0, 0};
  MapWindowPoints(window, top, &origin, 1);
  RECT visible{};
  GetClientRect(window, &visible);
  OffsetRect(&visible, origin.x, origin.y);
  for (HWND at = GetAncestor(window, GA_PARENT); at != nullptr && at != usr_Desktop() && window != top;
       at = GetAncestor(at, GA_PARENT)) {
    RECT area{};
    GetClientRect(at, &area);
    POINT corner{0, 0};
    MapWindowPoints(at, top, &corner, 1);
    OffsetRect(&area, corner.x, corner.y);
    if (!IntersectRect(&visible, &visible, &area)) visible = RECT{};
    if (at == top) break;
  }
  return plat_CreateWindowDc(window, backing, &origin, &visible);
}

}  // namespace

void usr_EnsureWindowDcs() {
  static std::once_flag once;
  std::call_once(once, [] { plat_SetWindowDcProvider(ProvideWindowDc); });
}
#else
void usr_EnsureWindowDcs() {}
#endif

void usr_DropBacking(Window& w) {
  if (w.backing != nullptr) w.retired.push_back(w.backing);
  w.backing = nullptr;
  w.backingSize = SIZE{};
  std::erase_if(w.retired, [](HBITMAP b) { return DeleteObject(b) != FALSE; });
}
