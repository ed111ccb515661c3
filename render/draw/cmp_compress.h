// Choice of an image's compression and the compression run before its header is written.
#pragma once

#include "render/draw/cmp_codes.h"
#include "render/draw/img_sink.h"
#include "win/types.h"

struct CompressionBinding;  // the outside one-bit coder, bound per job

// Images with fewer data bytes than this are sent as they are.
constexpr DWORD kCompressMinBytes = 1024;
constexpr BYTE kRasterOpKindRop3 = 2;
constexpr DWORD kRop3SourceCopy = 0xCC;

// One image's compression request, filled by the image writer.
struct CompressionRequest {
  DWORD hasSource;       // 1 when image data is present
  BYTE bitsPerPixel;     // 24 for RGB, else the bits per component: 1, 4 or 8
  WORD width;
  WORD height;
  BYTE* compression;     // the header's compression byte (in/out)
  BYTE preferred;        // 8, 4, 7, 6 or 1
  BYTE* colourKind;      // the header's colour kind (in/out)
  DWORD* dataBytes;      // the data byte count (in/out)
  const ImageTempStore* tempStream;
  BYTE rasterOpKind;
  DWORD rasterOpCode;
  const BYTE* palette;
  WORD paletteEntryBits;
  WORD paletteCount;
  WORD paletteBytes;
  CompressionBinding* binding;  // may be absent
};

// Compresses `data` in place when a compression applies and pays: 0 compressed (header fields updated),
// 1 sent as it is, 0x1000 the temp stream failed (the caller fails the image).
[[nodiscard]] int cmp_CompressImage(const CompressionRequest* request, BYTE* data);

// The compression id for the request in `*id`; answers 1 when it is 1 (none), else 0.
int cmp_ChooseCompression(const CompressionRequest* request, const BYTE* data, BYTE* id);

// Runs compression `id`: 0, 1 or 0x1000 as cmp_CompressImage. Ids 7 and 6 need the request's binding;
// without one the image is sent as it is.
[[nodiscard]] int cmp_ApplyCompression(const CompressionRequest* request, BYTE* data, BYTE id);

// Replaces `data` by its lossless coding (24 bits for colour kind 4, else 8): in a buffer as large as the
// raw data, or, without memory for that, row by row through the temp store and read back. 0 with the length
// and compression byte 8 set; 2 the coder cannot be made; 3 the coding is not smaller; 4 no scratch memory;
// 5 the store failed; 0x1005 the read-back failed; 16 bad arguments.
[[nodiscard]] int cmp_CompressLossless(const ImageTempStore* store, BYTE colourKind, WORD width, WORD height,
                                       BYTE* compression, DWORD* length, BYTE* data);
