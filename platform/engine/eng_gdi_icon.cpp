// DrawIconEx and DrawIcon on raster DCs: the icon's AND mask, then its XOR image, through the raster's blits.
#include <cstring>

#include "eng_gdi_raster.h"
#include "win/error.h"
#include "win/resource.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// An icon's two images: the mask, and the colour image (in the mask's lower half for a monochrome icon).
struct IconImages {
  GdiBitmapView mask{};
  GdiBitmapView colour{};
  bool monochrome = false;
  bool maskIsDevice = false;  // a 1-bit device bitmap (CreateIcon / CreateIconIndirect)
  LONG width = 0;
  LONG height = 0;
};

LONG DibRowBytes(LONG width, WORD bits)
{
  return static_cast<LONG>((static_cast<size_t>(width) * bits + 31) / 32 * 4);
}

// The images of an icon resource in DIB form (header of twice the height, colour table, XOR rows, AND rows,
// both bottom-up); false for a PNG image or a DIB whose parts do not fit its bytes.
bool ResourceImages(const PLAT_ICON* icon, IconImages& out)
{
  BITMAPINFOHEADER h{};
  if (icon->image == nullptr || icon->imageSize < sizeof h) return false;
  std::memcpy(&h, icon->image, sizeof h);
  const WORD bits = h.biBitCount;
  if (h.biSize < sizeof h || h.biSize > icon->imageSize || h.biWidth <= 0 || h.biWidth > 0x1000 || h.biHeight <= 0 ||
      h.biHeight > 0x2000 || h.biCompression != BI_RGB ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
    return false;
  }
  const LONG width = h.biWidth;
  const LONG height = h.biHeight / 2;
  const size_t colours = bits <= 8 ? (h.biClrUsed != 0 && h.biClrUsed < (1u << bits) ? h.biClrUsed : 1u << bits) : 0;
  const size_t tableAt = h.biSize;
  const size_t xorAt = tableAt + colours * sizeof(RGBQUAD);
  const size_t xorBytes = static_cast<size_t>(DibRowBytes(width, bits)) * static_cast<size_t>(height);
  const size_t andAt = xorAt + xorBytes;
  const size_t andBytes = static_cast<size_t>(DibRowBytes(width, 1)) * static_cast<size_t>(height);
  if (height == 0 || andAt + andBytes > icon->imageSize) return false;
  out.colour = GdiBitmapView{width, height, bits, DibRowBytes(width, bits), true, icon->image + xorAt,
                             reinterpret_cast<const RGBQUAD*>(icon->image + tableAt), static_cast<ULONG>(colours)};
  out.mask = GdiBitmapView{width, height, 1, DibRowBytes(width, 1), true, icon->image + andAt, kBlackWhite, 2};
  out.width = width;
  out.height = height;
  return true;
}

bool ImagesOf(HICON icon, IconImages& out)
{
  if (gdi_ViewIcon(icon, &out.mask, &out.colour)) {
    out.monochrome = out.colour.bitCount == 0;
    out.maskIsDevice = true;
    out.width = out.mask.width;
    out.height = out.monochrome ? out.mask.height / 2 : out.mask.height;
    return out.width > 0 && out.height > 0;
  }
  const PLAT_ICON* record = plat_GetIconRecord(icon);
  return record != nullptr && ResourceImages(record, out);
}

}  // namespace

WINBASEAPI BOOL DrawIconEx(HDC handle, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker,
                           UINT flags)
{
  (void)step;
  (void)flicker;  // drawing goes straight to the target: there is no flicker to avoid
  Guard guard(front_Lock());
  front_Record(handle, "DrawIconEx %d %d %d %d %u", x, y, width, height, flags);
  FrontDc* any = front_FindAnyDc(handle);
  IconImages images;
  if (any == nullptr || !any->raster || !ImagesOf(icon, images) || width < 0 || height < 0) {
    SetLastError(any == nullptr || !any->raster ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* dc = static_cast<RasterDc*>(any);
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  const LONG w = width != 0 ? width : images.width;
  const LONG h = height != 0 ? height : images.height;
  const POINTFIX a = front_ToDevice(dc->state, x, y);
  const POINTFIX b = front_ToDevice(dc->state, x + w, y + h);
  const RECTL target{(a.x + 8) >> 4, (a.y + 8) >> 4, (b.x + 8) >> 4, (b.y + 8) >> 4};
  // Both images together: the mask clears what the image paints (AND, then XOR); alone, each is copied.
  const bool both = (flags & DI_NORMAL) == DI_NORMAL;
  // The mask's bits stand for black and white whatever the DC's colours.
  const RasterSource mask{images.mask, true, 0, 0x00FFFFFF, 0x00FFFFFF, POINT{0, 0}};
  BOOL ok = TRUE;
  if ((flags & DI_MASK) != 0) {
    ok = raster_Blt(dc, target, mask, RECTL{0, 0, images.width, images.height}, both ? SRCAND : SRCCOPY, nullptr);
  }
  if ((flags & DI_IMAGE) != 0) {
    const DWORD rop = both ? SRCINVERT : SRCCOPY;
    if (images.monochrome) {
      ok = raster_Blt(dc, target, mask, RECTL{0, images.height, images.width, 2 * images.height}, rop, nullptr) && ok;
    } else {
      const RasterSource colour{images.colour, false, 0, 0x00FFFFFF, 0x00FFFFFF, POINT{0, 0}};
      ok = raster_Blt(dc, target, colour, RECTL{0, 0, images.width, images.height}, rop, nullptr) && ok;
    }
  }
  return ok;
}

WINBASEAPI BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
