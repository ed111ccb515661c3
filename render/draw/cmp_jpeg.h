// Baseline JPEG of RGB and grey images, written through libjpeg in 4096-byte pieces to a writer.
#pragma once

#include <cstddef>

#include "render/draw/cmp_codes.h"
#include "render/draw/img_sink.h"
#include "win/types.h"

constexpr int kJpegQuality = 83;
constexpr DWORD kJpegPieceBytes = 4096;

// Codes `height` rows of `width` pixels (colour kind 4: three bytes each, as stored; otherwise one grey byte)
// at quality 83, baseline, with optimised Huffman tables (the stream libjpeg itself writes at these settings),
// into `sink` from offset 0 in pieces of 4096 bytes (the last one shorter). Answers 0 with the stream length in
// `*streamLength`; 2 when the coding failed (the compressor is destroyed, the process goes on); 5 when the
// writer failed; 16 for bad arguments.
[[nodiscard]] int cmp_JpegEncode(BYTE colourKind, DWORD width, DWORD height, const BYTE* data,
                                 const ImageSink& sink, DWORD* streamLength);

// The bytes of row `row` (0 first) of an image being coded, or null when they cannot be had (the coding then
// fails as a library failure). Rows are asked for in order, each once; a row's bytes need to last only until
// the next row is asked for.
using JpegRowFn = const BYTE* (*)(void* context, DWORD row);

// The coder's whole-picture coefficient store (optimised tables need every block before the first is written),
// kept between pictures by its owner so that a second picture of the same size or smaller takes no fresh memory.
// All zero before the first use; cmp_FreeJpegMemory gives it back.
struct JpegMemory {
  BYTE* block;
  std::size_t bytes;
};
void cmp_FreeJpegMemory(JpegMemory* memory);

// cmp_JpegEncode with the rows asked of `rowAt` one at a time instead of read from one block. With `memory` the
// coefficients live in its block (grown when too small) instead of blocks of their own for this picture.
[[nodiscard]] int cmp_JpegEncodeRows(BYTE colourKind, DWORD width, DWORD height, JpegRowFn rowAt, void* rows,
                                     const ImageSink& sink, DWORD* streamLength, JpegMemory* memory = nullptr);

// Replaces `data` (`*length` raw bytes) by its JPEG stream, coded through the temp store: 0 with the length,
// colour kind 5 and compression byte 4 set; 3 when the stream is not smaller than the raw data; 2 or 5 as
// cmp_JpegEncode (also 5 when the store cannot be prepared); 0x1005 when the stream cannot be read back;
// 16 for bad arguments. On any result but 0 the data, kind and length are unchanged (a failed read-back
// may have overwritten part of the data). The coefficients go into the store's kept block when it has one.
[[nodiscard]] int cmp_CompressJpeg(const ImageTempStore* store, BYTE* colourKind, BYTE bits, WORD width, WORD height,
                                   BYTE* compression, DWORD* length, BYTE* data);

// The JPEG step of applying a compression: an 8-bit grey palette image is first mapped through its palette
// (one byte an entry) and becomes grey; grey is sent as density, so its bytes are complemented before coding
// and complemented back when the image goes out uncompressed. 0 compressed, 1 not compressed, 0x1000 when
// the temp store failed on read-back.
[[nodiscard]] int cmp_ApplyJpeg(const ImageTempStore* store, BYTE* colourKind, BYTE bits, WORD width, WORD height,
                                BYTE* compression, DWORD* length, BYTE* data, const BYTE* palette,
                                WORD paletteCount);
