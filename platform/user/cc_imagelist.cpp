// Image lists: images of one size kept as pixels with an optional mask, filled from bitmaps and icons and
// drawn on any DC.
#include <algorithm>
#include <mutex>
#include <vector>

#include "cc_internal.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdi_raster.h"
#include "win/resource.h"

namespace {

// Keeps equally sized images as plain pixel arrays with a byte mask, and converts to and from
// bitmaps and icons at the edges. The entry points turn the handle into a shared pointer and lock
// the list before they touch its images or background. Bitmaps come in through Append or
// ImageList_Replace and are cut by Cut; icons come in through FromIcon, which turns to
// FromResourceIcon for those without bitmaps. ImageList_DrawEx and ImageList_GetIcon read the
// stored arrays back out. This kind number is what ties a handle to an image list in the handle
// calls.
constexpr DWORD kHandleKindImageList = 22;

// Both vectors hold cx * cy entries, with pixel (x, y) at y * cx + x. The readers index them
// without checks, so every image put into a list must have that size.
struct Image {
  std::vector<DWORD> pixels;  // 0x00RRGGBB, rows top down
  std::vector<BYTE> clear;    // 1 where the mask leaves the background
};

// The lock guards images and background. The size and flags are set before the handle exists and
// do not change afterwards, so they are read without it. The mutex is not recursive: code that
// holds it must not call an exported function on the same list.
struct ImageList : KernelObject {
  ImageList() : KernelObject(kHandleKindImageList, false) {}
  std::mutex lock;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<Image> images;
  bool Masked() const { return (flags & ILC_MASK) != 0; }
};

// The shared pointer keeps the list alive for the rest of the call, even if another thread
// destroys the handle meanwhile.
std::shared_ptr<ImageList> Get(HIMAGELIST list) {
  return hdl_GetAs<ImageList>(reinterpret_cast<HANDLE>(list), kHandleKindImageList);
}

// The header of a 32-bit top-down DIB.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = width;
  // A negative height asks for rows from the top down. At 32 bits a row needs no padding, so width
  // * height DWORDs hold the image exactly.
  header.bmiHeader.biHeight = -height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  return header;
}

// A bitmap's pixels as 0x00RRGGBB top down; false for a handle that is not a bitmap.
bool ReadPixels(HBITMAP bitmap, int* width, int* height, std::vector<DWORD>* out) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
    return false;
  }
  BITMAPINFO header = TopDown32(info.bmWidth, info.bmHeight);
  out->assign(static_cast<std::size_t>(info.bmWidth) * static_cast<std::size_t>(info.bmHeight), 0);
  if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(info.bmHeight), out->data(), &header, DIB_RGB_COLORS) == 0) {
    return false;
  }
  // Clears the unused high byte, so that the colour comparison and the tests for a non-zero mask
  // pixel see only the colour.
  for (DWORD& p : *out) p &= 0x00FFFFFF;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return true;
}

// COLORREF has red in the low byte and the stored pixels have it in the third, so red and blue
// change places: 0x000000FF becomes 0x00FF0000.
DWORD Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// The reverse of Rgb. Only the drawing code calls it, so a build without the engine leaves it
// unused.
[[maybe_unused]] COLORREF ColorRef(DWORD p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// Cuts a strip of images (and its mask, white = clear) into images of the list's size.
std::vector<Image> Cut(const ImageList& list, HBITMAP image, HBITMAP mask, const COLORREF* maskColour) {
  std::vector<Image> out;
  int w = 0, h = 0;
  std::vector<DWORD> pixels;
  // An empty result tells the callers that nothing could be cut, whether the bitmap was unreadable
  // or narrower than one image.
  if (!ReadPixels(image, &w, &h, &pixels)) return out;
  int mw = 0, mh = 0;
  std::vector<DWORD> maskPixels;
  const bool haveMask = mask != nullptr && ReadPixels(mask, &mw, &mh, &maskPixels);
  // Leftover columns are ignored: a strip 50 pixels wide with images of 16 gives 3 images, and the
  // last two columns are lost.
  const int count = w / list.cx;
  for (int n = 0; n < count; ++n) {
    Image img;
    img.pixels.assign(static_cast<std::size_t>(list.cx * list.cy), 0);
    img.clear.assign(img.pixels.size(), 0);
    for (int y = 0; y < list.cy; ++y) {
      for (int x = 0; x < list.cx; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * list.cx + x);
        // The column in the whole strip: pixel 5 of image 2 at width 16 is column 37.
        const int sx = n * list.cx + x;
        // Rows below a bitmap that is too short keep their initial black and count as opaque. Rows
        // of a taller bitmap beyond the list's height are not read.
        if (y >= h) continue;
        DWORD p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)];
        bool clear = false;
        // A mask colour takes precedence over a mask bitmap. Where the mask bitmap does not reach,
        // pixels stay opaque.
        if (maskColour != nullptr) {
          clear = p == Rgb(*maskColour);
        } else if (haveMask && sx < mw && y < mh) {
          clear = maskPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(mw) + static_cast<std::size_t>(sx)] != 0;
        }
        if (clear) p = 0;
        img.pixels[at] = p;
        // Without ILC_MASK nothing is recorded as clear, so a pixel that matched the mask has
        // become black and is drawn as black.
        img.clear[at] = list.Masked() && clear ? 1 : 0;
      }
    }
    out.push_back(std::move(img));
  }
  return out;
}

// An icon of the resource family (LoadIconW) keeps no bitmaps of its own: its mask and its image are drawn at
// the list's size into two DIB sections and read back.
bool FromResourceIcon(const ImageList& list, HICON icon, Image* out) {
#if MIREL_PLATFORM_NO_ENGINE
  // Without the drawing engine there is nothing to draw the icon with.
  (void)list;
  (void)icon;
  (void)out;
  return false;
#else
  // The lookup only finds out which kind of icon this is, so the caller's last error is put back
  // whatever it did.
  const DWORD keep = GetLastError();
  const bool resource = plat_GetIconRecord(icon) != nullptr;
  SetLastError(keep);
  if (!resource) return false;
  const BITMAPINFO header = TopDown32(list.cx, list.cy);
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return false;
  void* bits = nullptr;
  // The pointer to the bits is required by the call but not used; the pixels are read through
  // ReadPixels later.
  HBITMAP mask = CreateDIBSection(dc, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP colour = CreateDIBSection(dc, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = mask != nullptr && colour != nullptr;
  if (ok) {
    HGDIOBJ kept = SelectObject(dc, mask);
    ok = DrawIconEx(dc, 0, 0, icon, list.cx, list.cy, 0, nullptr, DI_MASK) != FALSE;
    SelectObject(dc, colour);
    ok = ok && DrawIconEx(dc, 0, 0, icon, list.cx, list.cy, 0, nullptr, DI_IMAGE) != FALSE;
    // Both bitmaps must be out of the DC before ReadPixels, as GetDIBits requires a bitmap that is
    // not selected. It also lets them be deleted afterwards.
    SelectObject(dc, kept);
  }
  DeleteDC(dc);
  int w = 0, h = 0;
  std::vector<DWORD> maskPixels, colourPixels;
  ok = ok && ReadPixels(mask, &w, &h, &maskPixels) && ReadPixels(colour, &w, &h, &colourPixels);
  if (mask != nullptr) DeleteObject(mask);
  if (colour != nullptr) DeleteObject(colour);
  if (!ok) return false;
  out->pixels = std::move(colourPixels);
  out->clear.assign(out->pixels.size(), 0);
  // Mask and image were made from one header, so one index fits both. A non-black mask pixel is
  // clear, and its colour is set to 0 as in the other ways in.
  for (std::size_t i = 0; i < out->pixels.size(); ++i) {
    if (maskPixels[i] == 0) continue;
    out->clear[i] = 1;
    out->pixels[i] = 0;
  }
  return true;
#endif
}

// An icon scaled (nearest pixel) to the list's size.
bool FromIcon(const ImageList& list, HICON icon, Image* out) {
  ICONINFO info{};
  if (icon == nullptr) return false;
  // Icons that GetIconInfo cannot describe get a second chance through drawing.
  if (!GetIconInfo(icon, &info)) return FromResourceIcon(list, icon, out);
  int mw = 0, mh = 0, cw = 0, ch = 0;
  std::vector<DWORD> mask, colour;
  const bool okMask = ReadPixels(info.hbmMask, &mw, &mh, &mask);
  const bool okColour = info.hbmColor != nullptr && ReadPixels(info.hbmColor, &cw, &ch, &colour);
  // GetIconInfo hands out bitmaps that belong to the caller, so both are deleted here, before the
  // returns below could leak them.
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (!okMask) return false;
  // A monochrome icon keeps its image below the mask in the same bitmap.
  const int height = okColour ? ch : mh / 2;
  const int width = okColour ? cw : mw;
  if (width <= 0 || height <= 0) return false;
  out->pixels.assign(static_cast<std::size_t>(list.cx * list.cy), 0);
  out->clear.assign(out->pixels.size(), 0);
  for (int y = 0; y < list.cy; ++y) {
    for (int x = 0; x < list.cx; ++x) {
      // Scales by integer division: from a 32-pixel icon to a 16-pixel list, column 5 reads source
      // column 10.
      const int sx = x * width / list.cx;
      const int sy = y * height / list.cy;
      const std::size_t at = static_cast<std::size_t>(y * list.cx + x);
      const bool clear = mask[static_cast<std::size_t>(sy) * static_cast<std::size_t>(mw) + static_cast<std::size_t>(sx)] != 0;
      const DWORD p = okColour ? colour[static_cast<std::size_t>(sy) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(sx)]
                               : mask[static_cast<std::size_t>(sy + height) * static_cast<std::size_t>(mw) + static_cast<std::size_t>(sx)];
      // Clear wins over the image, so the inverting pixels of a monochrome icon, set in both
      // halves, become clear.
      out->pixels[at] = clear ? 0 : p;
      out->clear[at] = clear ? 1 : 0;
    }
  }
  return true;
}

}  // namespace

// The initial count only reserves memory, at most 1024 entries; the list starts empty. The grow
// value is not used. The limit of 4096 keeps cx * cy at 16,777,216 or less, well inside an int,
// which the size calculations elsewhere rely on.
WINBASEAPI HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || initial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto list = std::make_shared<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->images.reserve(static_cast<std::size_t>(std::min(initial, 1024)));
  return reinterpret_cast<HIMAGELIST>(hdl_Add(list));
}

WINBASEAPI BOOL ImageList_Destroy(HIMAGELIST list) {
  return hdl_Remove(reinterpret_cast<HANDLE>(list), kHandleKindImageList) ? TRUE : FALSE;
}

namespace {

// Answers the index of the first image added, or -1 with the list unchanged. Cutting and appending
// happen under one lock, so the new images are consecutive and the index is right even when
// threads add at once.
int Append(HIMAGELIST handle, HBITMAP image, HBITMAP mask, const COLORREF* maskColour) {
  auto list = Get(handle);
  if (!list) return -1;
  std::lock_guard guard(list->lock);
  std::vector<Image> images = Cut(*list, image, mask, maskColour);
  if (images.empty()) return -1;
  const int first = static_cast<int>(list->images.size());
  for (Image& i : images) list->images.push_back(std::move(i));
  return first;
}

}  // namespace

WINBASEAPI int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) { return Append(list, image, mask, nullptr); }

// The colour's address is that of the parameter, which lives until Append returns.
WINBASEAPI int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
  return Append(list, image, nullptr, &maskColour);
}

WINBASEAPI int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
  auto list = Get(handle);
  if (!list) return -1;
  std::lock_guard guard(list->lock);
  // Here -1 is a valid index and means append.
  if (index < -1 || index >= static_cast<int>(list->images.size())) return -1;
  Image image;
  // The image is built completely before the list changes, so a failed icon leaves the old image
  // in place.
  if (!FromIcon(*list, icon, &image)) return -1;
  // In a list without a mask the clear pixels, already set to black, become opaque.
  if (!list->Masked()) std::fill(image.clear.begin(), image.clear.end(), 0);
  if (index == -1) {
    list->images.push_back(std::move(image));
    return static_cast<int>(list->images.size()) - 1;
  }
  list->images[static_cast<std::size_t>(index)] = std::move(image);
  return index;
}

WINBASEAPI BOOL ImageList_Replace(HIMAGELIST handle, int index, HBITMAP image, HBITMAP mask) {
  auto list = Get(handle);
  if (!list) return FALSE;
  std::lock_guard guard(list->lock);
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  std::vector<Image> images = Cut(*list, image, mask, nullptr);
  if (images.empty()) return FALSE;
  // Only the first image of the strip is used, however wide the bitmap is.
  list->images[static_cast<std::size_t>(index)] = std::move(images.front());
  return TRUE;
}

WINBASEAPI BOOL ImageList_Remove(HIMAGELIST handle, int index) {
  auto list = Get(handle);
  if (!list) return FALSE;
  std::lock_guard guard(list->lock);
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  // Later images move down by one, so indexes kept by a caller beyond this one now mean other
  // images.
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

WINBASEAPI int ImageList_GetImageCount(HIMAGELIST handle) {
  auto list = Get(handle);
  if (!list) return 0;
  std::lock_guard guard(list->lock);
  return static_cast<int>(list->images.size());
}

WINBASEAPI BOOL ImageList_SetImageCount(HIMAGELIST handle, UINT count) {
  auto list = Get(handle);
  // At most 64 Mi pixels in all, so that a count cannot ask for more memory than any list needs.
  if (!list || static_cast<unsigned long long>(count) * static_cast<unsigned>(list->cx * list->cy) > (64ull << 20)) {
    return FALSE;
  }
  std::lock_guard guard(list->lock);
  Image blank;
  // Added images are black and opaque until replaced. A smaller count drops images from the end,
  // and those that remain keep their contents.
  blank.pixels.assign(static_cast<std::size_t>(list->cx * list->cy), 0);
  blank.clear.assign(blank.pixels.size(), 0);
  // At 16 by 16, an image has 256 pixels, so the check above allows up to 262,144 images.
  list->images.resize(count, blank);
  return TRUE;
}

WINBASEAPI BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
  auto list = Get(handle);
  if (!list || cx == nullptr || cy == nullptr) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

// CLR_NONE is both the initial background and the answer for a bad handle, so the result alone
// does not tell them apart.
WINBASEAPI COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF colour) {
  auto list = Get(handle);
  if (!list) return CLR_NONE;
  std::lock_guard guard(list->lock);
  const COLORREF previous = list->background;
  list->background = colour;
  return previous;
}

WINBASEAPI COLORREF ImageList_GetBkColor(HIMAGELIST handle) {
  auto list = Get(handle);
  if (!list) return CLR_NONE;
  std::lock_guard guard(list->lock);
  return list->background;
}

WINBASEAPI BOOL ImageList_DrawEx(HIMAGELIST handle, int index, HDC dc, int x, int y, int dx, int dy,
                                 COLORREF background, COLORREF foreground, UINT style) {
#if MIREL_PLATFORM_NO_ENGINE
  (void)handle, (void)index, (void)dc, (void)x, (void)y, (void)dx, (void)dy, (void)background, (void)foreground,
      (void)style;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
#else
  (void)foreground;
  auto list = Get(handle);
  if (!list || dc == nullptr) return FALSE;
  std::lock_guard guard(list->lock);
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const Image& image = list->images[static_cast<std::size_t>(index)];
  // Zero or less means the full size, and larger values are cut to it. A smaller value crops from
  // the top left corner; nothing is scaled.
  const int width = dx > 0 ? std::min(dx, list->cx) : list->cx;
  const int height = dy > 0 ? std::min(dy, list->cy) : list->cy;
  // Either condition leaves the clear pixels of the target untouched.
  const bool transparent = (style & ILD_TRANSPARENT) || background == CLR_NONE;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const std::size_t at = static_cast<std::size_t>(j * list->cx + i);
      const bool clear = image.clear[at] != 0;
      // Mask drawing ignores colours and background: white for clear, black for the rest.
      if (style & ILD_MASK) {
        SetPixel(dc, x + i, y + j, clear ? RGB(255, 255, 255) : RGB(0, 0, 0));
      } else if (!clear) {
        SetPixel(dc, x + i, y + j, ColorRef(image.pixels[at]));
      } else if (!transparent) {
        // CLR_DEFAULT is a marker, not a colour, and is replaced by the system's window colour
        // before drawing.
        SetPixel(dc, x + i, y + j, background == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : background);
      }
    }
  }
  return TRUE;
#endif
}

WINBASEAPI BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT style) {
  // The lock is released again when this call returns, which it must be, as ImageList_DrawEx takes
  // it itself. For a bad handle the draw call then answers FALSE.
  const COLORREF background = ImageList_GetBkColor(handle);
  return ImageList_DrawEx(handle, index, dc, x, y, 0, 0, background, CLR_DEFAULT, style);
}

WINBASEAPI HICON ImageList_GetIcon(HIMAGELIST handle, int index, UINT flags) {
  (void)flags;
  auto list = Get(handle);
  if (!list) return nullptr;
  std::lock_guard guard(list->lock);
  if (index < 0 || index >= static_cast<int>(list->images.size())) return nullptr;
  const Image& image = list->images[static_cast<std::size_t>(index)];
  std::vector<DWORD> colour(image.pixels);
  // The mask in the 1-bit layout CreateBitmap takes: rows padded to 16 bits, the top bit first, 1 = clear.
  const int maskRow = (list->cx + 15) / 16 * 2;
  // A width of 16 needs 2 bytes a row and a width of 17 needs 4.
  std::vector<BYTE> mask(static_cast<std::size_t>(maskRow * list->cy), 0);
  for (int y = 0; y < list->cy; ++y) {
    for (int x = 0; x < list->cx; ++x) {
      if (image.clear[static_cast<std::size_t>(y * list->cx + x)] != 0) {
        // Column 10 is byte 1 of its row, and 0x80 >> 2 gives the bit 0x20.
        mask[static_cast<std::size_t>(y * maskRow + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  }
  ICONINFO info{TRUE, 0, 0, CreateBitmap(list->cx, list->cy, 1, 1, mask.data()),
                CreateBitmap(list->cx, list->cy, 1, 32, colour.data())};
  // CreateIconIndirect copies both bitmaps, so they are deleted below whether or not it succeeded.
  // The icon belongs to the caller and does not depend on the list afterwards.
  HICON icon = info.hbmMask != nullptr && info.hbmColor != nullptr ? CreateIconIndirect(&info) : nullptr;
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  return icon;
}
