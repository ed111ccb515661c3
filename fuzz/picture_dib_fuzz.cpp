// Fuzz target: arbitrary bytes as the bitmap data of a picture record of the model database, checked by
// pic_ValidateDib and, when it passes, turned into a bitmap through the shared palette and drawn masked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/core/pic_core.h"
#include "win/gdi.h"
#include "win/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 1u << 20) return 0;
  // A copy of exactly the record's bytes, so that any read past them is caught.
  std::vector<BYTE> block(data, data + size);
  const DWORD bytes = static_cast<DWORD>(block.size());
  const bool sound = pic_ValidateDib(block.data(), bytes) == PIC_OK;
  HPALETTE palette = nullptr;
  HBITMAP bitmap = nullptr;
  const int made = pic_BitmapFromDib(nullptr, nullptr, block.data(), bytes, &palette, &bitmap);
  if (made == PIC_OK && !sound) __builtin_trap();  // nothing unchecked may become a bitmap
  if (sound) {
    HPALETTE own = pic_CreateDibPalette(reinterpret_cast<const BITMAPINFO*>(block.data()));
    if (own != nullptr) DeleteObject(own);
  }
  if (bitmap != nullptr) {
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    HBITMAP surface = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(canvas, surface);
    const RECT rect{0, 0, 16, 16};
    const PreviewLayer layers[] = {{bitmap, 1, 1}, {nullptr, 0, 0}};
    (void)pic_DrawLayers(nullptr, nullptr, canvas, &rect, layers, palette, 1, 1, PIC_FILL_BUTTON_FACE);
    SelectObject(canvas, old);
    DeleteObject(surface);
    DeleteDC(canvas);
    DeleteObject(bitmap);
  }
  if (palette != nullptr) DeleteObject(palette);
  return 0;
}
