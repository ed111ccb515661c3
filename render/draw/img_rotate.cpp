// Quarter-turn rotation of packed images into the document's rotation buffer.
#include "render/draw/img_rotate.h"

#include <cstring>

#include "win/memory.h"

namespace {

// Turns an image by moving each source row into a destination column, the first row into the last
// column, within one buffer that grows as needed and is reused between calls. The result points
// into that buffer, so it holds only until the next rotation or until the buffer is freed, and the
// caller must not free it. Success is 0 here, and refusals leave the output pointer unset.
constexpr int kRotated = 0;
constexpr int kNotRotated = 1;

DWORD BytesPerPixel(int bitsPerPixel)
{
  switch (bitsPerPixel) {
    case 8:
      return 1;
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

RotateBuffer* img_CreateRotateBuffer() { return static_cast<RotateBuffer*>(GlobalAlloc(GPTR, sizeof(RotateBuffer))); }

void img_FreeRotateBuffer(RotateBuffer* buffer)
{
  if (buffer == nullptr) {
    return;
  }
  if (buffer->buffer != nullptr) {
    GlobalFree(buffer->buffer);
  }
  GlobalFree(buffer);
}

int img_RotateImage(RotateBuffer* buffer, DWORD width, DWORD height, DWORD sourceRowBytes, int bitsPerPixel,
                    const BYTE* pixels, DWORD alignment, BYTE** out)
{
  const DWORD bpp = BytesPerPixel(bitsPerPixel);
  // An unsupported depth gives 0 bytes per pixel and is refused with the bad arguments.
  if (bpp == 0 || buffer == nullptr || pixels == nullptr || out == nullptr || width == 0 || height == 0 ||
      static_cast<std::uint64_t>(width) * bpp > sourceRowBytes) {
    return kNotRotated;
  }
  const std::uint64_t align = alignment == 0 ? 1 : alignment;
  // Sizes in 64 bits: height x width x 4 passes 32 bits long before either side looks unreasonable.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(height) * bpp + align - 1) / align * align;
  // A 3 x 2 image at 24 bits with alignment 4 has rows of 2 x 3 = 6 bytes, padded to 8, and needs
  // 8 x 3 = 24 bytes.
  const std::uint64_t size = rowBytes * width;
  if (size > kRotateMaxBytes) {
    return kNotRotated;
  }
  if (buffer->buffer == nullptr || buffer->size < size) {
    if (buffer->buffer != nullptr) {
      GlobalFree(buffer->buffer);
    }
    // Zeroing the size first keeps it in step with a null buffer if the allocation fails.
    buffer->size = 0;
    buffer->buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size)));
    if (buffer->buffer == nullptr) {
      return kNotRotated;
    }
    buffer->size = static_cast<DWORD>(size);
  } else {
    // Clears the previous image so that row padding is zero, as in a fresh allocation. The source
    // pixels must therefore not lie in this buffer.
    std::memset(buffer->buffer, 0, static_cast<std::size_t>(size));
  }
  // Source column i becomes destination row i; source row j lands in column height - 1 - j.
  for (DWORD j = 0; j < height; ++j) {
    const BYTE* src = pixels + static_cast<std::size_t>(j) * sourceRowBytes;
    BYTE* dst = buffer->buffer + static_cast<std::size_t>(height - 1 - j) * bpp;
    for (DWORD i = 0; i < width; ++i) {
      std::memcpy(dst + static_cast<std::size_t>(i) * rowBytes, src + static_cast<std::size_t>(i) * bpp, bpp);
    }
  }
  *out = buffer->buffer;
  return kRotated;
}
