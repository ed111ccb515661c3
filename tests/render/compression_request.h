// A compression request for an image with source data drawn with SRCCOPY, as the image writer fills it.
#pragma once

#include "render/draw/cmp_compress.h"

inline CompressionRequest SourceCopyRequest(BYTE preferred, BYTE bits, WORD width, WORD height, BYTE* colourKind,
                                            BYTE* compression, DWORD* dataBytes)
{
  CompressionRequest r{};
  r.hasSource = 1;
  r.bitsPerPixel = bits;
  r.width = width;
  r.height = height;
  r.compression = compression;
  r.preferred = preferred;
  r.colourKind = colourKind;
  r.dataBytes = dataBytes;
  r.rasterOpKind = kRasterOpKindRop3;
  r.rasterOpCode = kRop3SourceCopy;
  return r;
}
