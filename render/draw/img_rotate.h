// Quarter-turn rotation of packed images for pages whose rotation switch is on.
#pragma once

#include <cstdint>

#include "win/types.h"

// Rotated images larger than this are not rotated (the buffer is one global block).
constexpr std::uint64_t kRotateMaxBytes = 0x7FFFFFFFu;

// One per document: grows when an image needs more, holds the last rotated image until the next rotation.
struct RotateBuffer {
  DWORD size;
  BYTE* buffer;
};

[[nodiscard]] RotateBuffer* img_CreateRotateBuffer();
void img_FreeRotateBuffer(RotateBuffer* buffer);

// Turns `width` x `height` pixels of 8, 16, 24 or 32 bits (rows `sourceRowBytes` apart) by 90 degrees into
// the buffer: width rows of height pixels, the last source row becoming the first column. Destination rows
// are rounded up to `alignment` bytes. 0 with `*out` pointing into the buffer; 1 when not rotated (other
// bits, bad arguments, a size past the cap, no memory).
[[nodiscard]] int img_RotateImage(RotateBuffer* buffer, DWORD width, DWORD height, DWORD sourceRowBytes,
                                  int bitsPerPixel, const BYTE* pixels, DWORD alignment, BYTE** out);
