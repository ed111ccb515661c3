// The "STATIC" class: text with its alignment, icons and bitmaps (from the template or STM_SETICON /
// STM_SETIMAGE; embossed while the control is disabled), filled and framed rectangles, etched lines and owner-drawn statics; with SS_NOTIFY it tells its
// parent of clicks and of being enabled or disabled.
#include <algorithm>

#include "ctl_common.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/resource.h"

namespace {

constexpr WCHAR kImageMarker = 0xFFFF;

struct StaticState : CtlState {
  UINT imageType = IMAGE_BITMAP;
  HANDLE image = nullptr;
  bool ownsImage = false;  // loaded from the template: released with the control
};

DWORD Type(DWORD style) { return style & SS_TYPEMASK; }

// The image type a static of this style shows; none for the text and drawing types.
bool ImageTypeOf(DWORD type, UINT& imageType) {
  if (type == SS_ICON) imageType = IMAGE_ICON;
  else if (type == SS_BITMAP) imageType = IMAGE_BITMAP;
  else if (type == SS_ENHMETAFILE) imageType = IMAGE_ENHMETAFILE;
  else return false;
  return true;
}

void ReleaseOwned(StaticState& s) {
  if (!s.ownsImage || s.image == nullptr) return;
#if CTL_DRAWING
  if (s.imageType == IMAGE_BITMAP) DeleteObject(s.image);
  else DestroyIcon(static_cast<HICON>(s.image));
#endif
  s.ownsImage = false;
}

#if CTL_DRAWING
// The size a static shows its picture at: an icon smaller than the system's icon size is drawn a whole number of
// times larger, up to that size (a static shows icons at the size they are loaded at, the system's), so that a
// small picture keeps its pixels square and sharp; bitmaps and larger icons at their own size.
SIZE ShownSize(const StaticState& s) {
  const SIZE size = ctl_ImageSize(s.imageType, s.image);
  if (s.imageType == IMAGE_BITMAP || size.cx <= 0 || size.cy <= 0) return size;
  const LONG times = std::max<LONG>(1, std::min<LONG>(GetSystemMetrics(SM_CXICON) / size.cx, GetSystemMetrics(SM_CYICON) / size.cy));
  return SIZE{size.cx * times, size.cy * times};
}
#endif

// An icon or bitmap static sizes itself to its picture unless it centres the picture.
void FitToImage(HWND control, const StaticState& s) {
#if CTL_DRAWING
  if (ctl_Style(control) & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)) return;
  const SIZE size = ShownSize(s);
  if (size.cx == 0) return;
  SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
#else
  (void)control;
  (void)s;
#endif
}

// The picture a template names ({0xFFFF, id} or a name), from the dialog's module.
void LoadTemplateImage(HWND control, const CREATESTRUCTW& create, StaticState& s) {
  if (!ImageTypeOf(Type(static_cast<DWORD>(create.style)), s.imageType) || create.lpszName == nullptr) return;
  LPCWSTR name = create.lpszName[0] == kImageMarker ? MAKEINTRESOURCEW(create.lpszName[1]) : create.lpszName;
  if (!IS_INTRESOURCE(name) && name[0] == 0) return;
  const DWORD keep = GetLastError();
  if (s.imageType == IMAGE_ICON) s.image = LoadIconW(create.hInstance, name);
  else if (s.imageType == IMAGE_BITMAP) s.image = LoadBitmapW(create.hInstance, name);
  SetLastError(keep);
  s.ownsImage = s.image != nullptr;
  // The name was a picture, not a text to show.
  SetWindowTextW(control, u"");
  FitToImage(control, s);
}

#if CTL_DRAWING
UINT TextFormat(DWORD style) {
  UINT format = DT_EXPANDTABS;
  switch (Type(style)) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: format |= DT_SINGLELINE; break;
    case SS_LEFTNOWORDWRAP: break;
    default: format |= DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if ((style & SS_CENTERIMAGE) && (format & DT_WORDBREAK) == 0) format |= DT_SINGLELINE | DT_VCENTER;
  if ((style & SS_ELLIPSISMASK) != 0) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS;
  return format;
}

void PaintStatic(HWND control, const CtlPaint& p, const StaticState& s, DWORD style) {
  HDC dc = p.dc;
  const DWORD type = Type(style);
  RECT r = p.client;
  // Frames, lines and pictures lie on the parent's background.
  FillRect(dc, &r, p.background);
  switch (type) {
    case SS_BLACKRECT: ctl_Fill(dc, r, COLOR_WINDOWFRAME); break;
    case SS_GRAYRECT: ctl_Fill(dc, r, COLOR_BACKGROUND); break;
    case SS_WHITERECT: ctl_Fill(dc, r, COLOR_WINDOW); break;
    case SS_BLACKFRAME: ctl_Frame(dc, r, COLOR_WINDOWFRAME); break;
    case SS_GRAYFRAME: ctl_Frame(dc, r, COLOR_BACKGROUND); break;
    case SS_WHITEFRAME: ctl_Frame(dc, r, COLOR_WINDOW); break;
    case SS_ETCHEDHORZ:
      ctl_Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_3DSHADOW);
      ctl_Fill(dc, RECT{r.left, r.top + 1, r.right, r.top + 2}, COLOR_3DHIGHLIGHT);
      break;
    case SS_ETCHEDVERT:
      ctl_Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_3DSHADOW);
      ctl_Fill(dc, RECT{r.left + 1, r.top, r.left + 2, r.bottom}, COLOR_3DHIGHLIGHT);
      break;
    case SS_ETCHEDFRAME:
      ctl_Frame(dc, r, COLOR_3DSHADOW);
      ctl_Frame(dc, RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, COLOR_3DHIGHLIGHT);
      break;
    case SS_ICON:
    case SS_BITMAP:
      if (!p.enabled && s.image != nullptr && (s.imageType == IMAGE_ICON || s.imageType == IMAGE_BITMAP)) {
        // A dimmed picture is shown embossed, as its dimmed neighbours' texts are shown grey.
        const SIZE size = s.imageType == IMAGE_ICON && !(style & SS_REALSIZEIMAGE) ? ShownSize(s)
                                                                                   : ctl_ImageSize(s.imageType, s.image);
        DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(s.image), 0, (r.left + r.right - size.cx) / 2,
                   (r.top + r.bottom - size.cy) / 2, size.cx, size.cy,
                   (s.imageType == IMAGE_ICON ? DST_ICON : DST_BITMAP) | DSS_DISABLED);
      } else if (s.imageType != IMAGE_BITMAP && s.image != nullptr && !(style & SS_REALSIZEIMAGE)) {
        const SIZE size = ShownSize(s);
        DrawIconEx(dc, (r.left + r.right - size.cx) / 2, (r.top + r.bottom - size.cy) / 2, static_cast<HICON>(s.image),
                   size.cx, size.cy, 0, nullptr, DI_NORMAL);
      } else {
        ctl_DrawImage(dc, s.imageType, s.image, r);
      }
      break;
    case SS_ENHMETAFILE:
      break;
    default: {
      std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
      text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
      ctl_Text(dc, text, r, TextFormat(style), p.enabled ? -1 : COLOR_GRAYTEXT);
      break;
    }
  }
  if (style & SS_SUNKEN) ctl_Edge(dc, p.client, true);
}
#endif

void Paint(HWND control, WPARAM dcParam) {
  auto s = ctl_Get<StaticState>(control);
  if (!s) return;
  const DWORD style = ctl_Style(control);
  if (Type(style) == SS_OWNERDRAW) {
    CtlPaint p(control, dcParam, 0, COLOR_BTNFACE);
    ctl_DrawItem(control, ODT_STATIC, 0, ODA_DRAWENTIRE, p.enabled ? 0 : ODS_DISABLED, p.dc, p.client, 0);
    return;
  }
  CtlPaint p(control, dcParam, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
#if CTL_DRAWING
  if (p.dc != nullptr) PaintStatic(control, p, *s, style);
#endif
}

// Replaces the picture of a matching static; the previous one of that type.
LRESULT SetImage(HWND control, StaticState& s, UINT type, HANDLE image) {
  UINT shown;
  if (!ImageTypeOf(Type(ctl_Style(control)), shown)) return 0;
  // An icon static shows cursors as well.
  if (type != shown && !(shown == IMAGE_ICON && type == IMAGE_CURSOR)) return 0;
  ReleaseOwned(s);
  HANDLE previous = s.image;
  s.image = image;
  s.imageType = type;
  FitToImage(control, s);
  InvalidateRect(control, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT StaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      ctl_Attach(control, std::make_shared<StaticState>());
      return DefWindowProcW(control, message, wParam, lParam);
    case WM_NCDESTROY:
      if (auto s = ctl_Get<StaticState>(control)) ReleaseOwned(*s);
      ctl_Detach(control);
      return 0;
    default:
      break;
  }
  auto s = ctl_Get<StaticState>(control);
  if (!s) return DefWindowProcW(control, message, wParam, lParam);
  const DWORD style = ctl_Style(control);
  switch (message) {
    case WM_CREATE:
      LoadTemplateImage(control, *reinterpret_cast<const CREATESTRUCTW*>(lParam), *s);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      return 0;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) ctl_Notify(control, message == WM_LBUTTONUP ? STN_CLICKED : STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (style & SS_NOTIFY) ctl_Notify(control, wParam ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(control, nullptr, TRUE);
      return 0;
    case STM_SETICON:
      return SetImage(control, *s, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam));
    case STM_GETICON: {
      UINT shown;
      return ImageTypeOf(Type(style), shown) && shown == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    }
    case STM_SETIMAGE:
      return SetImage(control, *s, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam));
    case STM_GETIMAGE:
      return s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
    case WM_SETTEXT:
    case WM_SETFONT: {
      const LRESULT result = DefWindowProcW(control, message, wParam, lParam);
      if (message == WM_SETTEXT || lParam != 0) InvalidateRect(control, nullptr, TRUE);
      return result;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(control, wParam);
      return 0;
    default:
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

}  // namespace

void ctl_RegisterStatic() { usr_RegisterBuiltinClass(u"STATIC", StaticProc, 0); }
