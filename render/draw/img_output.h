// Image output of the bit-block transfers: source and mask conversion into the printer's image forms, the
// mono-mask test and writer, and the image writer (colour detection and processing, rotation, compression,
// the image operator and its data).
#pragma once

#include <cstdint>

#include "render/draw/img_queue.h"
#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;
struct ImageReducer;
struct CommandContext;

// Images are refused beyond these: the header carries 16-bit sizes and a 32-bit byte count.
constexpr std::uint64_t kImageMaxSide = 0xFFFF;
constexpr std::uint64_t kImageMaxBytes = 0xFFFFFFFFu;
// Images turn with the page only when both sides are larger than this.
constexpr DWORD kRotateMinSide = 64;

// The two ROP3 values that paint a brush through a black-and-white source.
constexpr BYTE kRopMonoMaskB8 = 0xB8;
constexpr BYTE kRopMonoMaskE2 = 0xE2;
constexpr SHORT kRasterOpMix = 1;
constexpr SHORT kRasterOpRop3 = 2;
constexpr SHORT kRasterOpRop4 = 3;
constexpr DWORD kMixCopyPen = 13;

// The reduction of one image blt: when active, rows of 24 bits go through the reducer.
struct ImageReduction {
  int active;
  ImageReducer* reducer;
  DWORD width;   // reduced size, or the source extent
  DWORD height;
};

// How the source's pixels reach the device colours.
enum class ImageTranslation { None, Translate, Swap, DropFourth };

// Target forms of the conversion.
constexpr int kConvertImage = 0;
constexpr int kConvertOneBit = 1;

// Bits per pixel of a bitmap format: 1, 4, 8, 16, 24, 32, else 0.
int img_FormatBits(ULONG format);
// The translation class of a source of `bits` per pixel under the translation object.
ImageTranslation img_TranslationClass(XLATEOBJ* translate, int bits);

// Converts the source (extent `size` from `origin`) into packed rows in movable global memory: the image form
// (palette indices as they are, 4 bits expanded to 8 unless `preferred` is 1, other depths into 3-byte device
// colours) or the one-bit form (a bit set where the colour is exactly white). With an active reduction
// 24-bit rows are reduced. The locked pixels (the handle in `*handle`; unlock and free both), or null.
BYTE* img_ConvertSource(SURFOBJ* source, const SIZEL* size, const POINTL* origin, XLATEOBJ* translate, int form,
                        HGLOBAL* handle, const ImageReduction* reduction, BYTE preferred);
// The same conversion into the PDEV's kept block when it is large enough: the block is taken out of `keep`
// (a larger one is made when it is not) and goes back with img_ReturnImageBlock, so that a job's images reuse
// the memory the first one touched instead of faulting in and zero-filling a fresh block each time. Every byte
// of the result is written, whatever the block held before.
BYTE* img_ConvertSourceInto(SURFOBJ* source, const SIZEL* size, const POINTL* origin, XLATEOBJ* translate, int form,
                            HGLOBAL* handle, const ImageReduction* reduction, BYTE preferred, HGLOBAL* keep);
// Unlocks the block and keeps it in `keep` when that is empty (else frees it); the handle becomes null.
void img_ReturnImageBlock(HGLOBAL* handle, HGLOBAL* keep);
// Frees the kept block (null is fine).
void img_FreeImageBlock(HGLOBAL* keep);
// One-bit rows of ceil(width / 8) bytes from the mask at its origin: locked, or null.
BYTE* img_ConvertMask(SURFOBJ* mask, const SIZEL* size, const POINTL* origin, HGLOBAL* handle);

// 1 when the source is a black-and-white one-bit mask painted with a solid brush (ROP3 0xB8 or 0xE2).
int img_IsMonoMask(SURFOBJ* source, const SIZEL* size, const POINTL* origin, XLATEOBJ* translate,
                   BRUSHOBJ* brush, POINTL* brushOrigin, int rasterOpKind, DWORD code);
// Writes the source as a mask painted with the colour already set. 1 or 0.
int img_WriteMonoMask(RenderPdev* pdev, SURFOBJ* source, const SIZEL* size, const POINTL* origin,
                      const RECTL* target, XLATEOBJ* translate, const FLOAT transform[6], BYTE rop3,
                      const ImageReduction* reduction);
// Writes (or queues) the image. 1, or 0 on failure.
int img_WriteImage(RenderPdev* pdev, SURFOBJ* source, SURFOBJ* mask, const SIZEL* size, const POINTL* origin,
                   const POINTL* maskOrigin, const RECTL* target, XLATEOBJ* translate, const FLOAT transform[6],
                   CLIPOBJ* clip, const ImageReduction* reduction);

// ---- Shared by the direct and the queued writer ---------------------------------------------------------------

// Turns the image by 90 degrees when the page asks for it and both sides exceed 64 pixels: `*data` then
// points into the rotation buffer and the header has the new size, origin and transform. The new origin is the
// target's left and bottom, or without a target y + old height / d. 1 when turned.
int img_RotateForPage(RenderPdev* pdev, ImageHeader* header, int bitsPerPixel, const RECTL* target, BYTE** data);
// The image operator for the header, then the mask rows and the data. 0 or -1.
[[nodiscard]] int img_EmitImage(CommandContext* ctx, const ImageHeader* header, const BYTE* mask,
                                const BYTE* data);
