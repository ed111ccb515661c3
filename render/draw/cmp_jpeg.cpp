// Baseline JPEG through libjpeg with a destination manager of our own and an error exit that returns.
#include "render/draw/cmp_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The library's public headers alone: its private structures change from one release to the next while the
// shared object keeps its name, so a driver built on them would misread a newer library without a word.
#include <jpeglib.h>
#include <jerror.h>

#include "win/windows.h"

namespace {

// The library's error manager with a way back: its error exit long-jumps to the compression call, which
// destroys the compressor and answers a failure instead of ending the process.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
};

struct JpegDestination {
  jpeg_destination_mgr base;
  const ImageSink* sink;
  DWORD position;   // where the next piece goes
  DWORD total;      // bytes written so far
  JOCTET* buffer;
  bool writeFailed;
};

// One whole-picture coefficient array laid in a kept JpegMemory block: what the library's handle of a virtual
// block array points at when the arrays are ours.
struct CoefficientArray {
  JBLOCKARRAY rows;  // null until the arrays are realised
  JDIMENSION blocksPerRow;
  JDIMENSION rowCount;
  bool zero;  // the library asked for the blocks to start out zero
  CoefficientArray* next;
};

// Everything one compression needs, kept in the caller's frame so that nothing the long jump skips over
// lives in registers.
struct JpegJob {
  jpeg_compress_struct info;
  JpegErrorManager error;
  JpegDestination destination;
  BYTE colourKind;
  DWORD width;
  DWORD height;
  JpegRowFn rowAt;
  void* rows;  // the row function's context
  JpegMemory* memory;  // where the coefficient arrays go, or null for the library's own blocks
  CoefficientArray* arrays;
  void (*realizeOthers)(j_common_ptr);  // the library's own realisation, for any array that is not ours
};

[[noreturn]] void ExitToCaller(j_common_ptr info)
{
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  std::longjmp(error->back, 1);
}

// Warnings and traces stay quiet: a driver has no console.
void DropMessage(j_common_ptr) {}

JpegDestination* DestinationOf(j_compress_ptr info) { return reinterpret_cast<JpegDestination*>(info->dest); }

// Writes `length` buffered bytes at the current position; a short write is the library's file-write error.
void WritePiece(j_compress_ptr info, DWORD length)
{
  JpegDestination* d = DestinationOf(info);
  if (length > 0xFFFFFFFFu - d->position ||
      d->sink->write(d->sink->context, d->position, d->buffer, length) != static_cast<LONG>(length)) {
    d->writeFailed = true;
    ERREXIT(info, JERR_FILE_WRITE);
  }
  d->position += length;
  d->total += length;
}

void InitDestination(j_compress_ptr info)
{
  JpegDestination* d = DestinationOf(info);
  d->buffer = static_cast<JOCTET*>(
      info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kJpegPieceBytes));
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = kJpegPieceBytes;
  d->total = 0;
}

boolean EmptyOutputBuffer(j_compress_ptr info)
{
  JpegDestination* d = DestinationOf(info);
  WritePiece(info, kJpegPieceBytes);
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = kJpegPieceBytes;
  return TRUE;
}

void TermDestination(j_compress_ptr info)
{
  JpegDestination* d = DestinationOf(info);
  const DWORD used = kJpegPieceBytes - static_cast<DWORD>(d->base.free_in_buffer);
  if (used > 0) {
    WritePiece(info, used);
  }
}

// ---- Coefficient arrays in a kept block ------------------------------------------------------------------------
// The library asks for its whole-picture arrays, then realises them all at once, then reaches them a band of
// block rows at a time. Laid in the caller's kept block they cost no fresh pages after the first picture; the
// library writes every block before it reads it, and zeroes those it asked to be zero. The memory manager's
// methods and the array handle (an incomplete type to the library's users) are those of the public header; the
// library reaches its arrays through those methods alone.

// Each array starts on a boundary the library's vector code is content with.
constexpr std::size_t kArrayAlign = 64;

JpegJob* JobOf(j_common_ptr info) { return static_cast<JpegJob*>(info->client_data); }

std::uint64_t ArrayBytes(const CoefficientArray& a)
{
  const std::uint64_t bytes = std::uint64_t{a.blocksPerRow} * sizeof(JBLOCK) * a.rowCount;
  return (bytes + kArrayAlign - 1) / kArrayAlign * kArrayAlign;
}

jvirt_barray_ptr RequestKeptArray(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rowCount, JDIMENSION)
{
  if (pool != JPOOL_IMAGE) ERREXIT1(info, JERR_BAD_POOL_ID, pool);
  JpegJob* job = JobOf(info);
  auto* a = static_cast<CoefficientArray*>(info->mem->alloc_small(info, JPOOL_IMAGE, sizeof(CoefficientArray)));
  *a = CoefficientArray{nullptr, blocksPerRow, rowCount, preZero != FALSE, job->arrays};
  job->arrays = a;
  return reinterpret_cast<jvirt_barray_ptr>(a);
}

void RealizeKeptArrays(j_common_ptr info)
{
  JpegJob* job = JobOf(info);
  job->realizeOthers(info);
  std::uint64_t need = kArrayAlign;  // room to align the block's start
  for (const CoefficientArray* a = job->arrays; a != nullptr; a = a->next) need += ArrayBytes(*a);
  if (need > SIZE_MAX) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
  JpegMemory* memory = job->memory;
  if (memory->bytes < need) {
    cmp_FreeJpegMemory(memory);
    memory->block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(need)));
    if (memory->block == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    memory->bytes = static_cast<std::size_t>(need);
  }
  const auto start = reinterpret_cast<std::uintptr_t>(memory->block);
  BYTE* at = memory->block + ((kArrayAlign - start % kArrayAlign) % kArrayAlign);
  for (CoefficientArray* a = job->arrays; a != nullptr; a = a->next) {
    a->rows = static_cast<JBLOCKARRAY>(
        info->mem->alloc_small(info, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max<JDIMENSION>(a->rowCount, 1)));
    const std::size_t rowBytes = std::size_t{a->blocksPerRow} * sizeof(JBLOCK);
    for (JDIMENSION r = 0; r < a->rowCount; ++r) a->rows[r] = reinterpret_cast<JBLOCKROW>(at + rowBytes * r);
    if (a->zero) std::memset(at, 0, rowBytes * a->rowCount);
    at += static_cast<std::size_t>(ArrayBytes(*a));
  }
}

JBLOCKARRAY AccessKeptArray(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION first, JDIMENSION count, boolean)
{
  const auto* a = reinterpret_cast<const CoefficientArray*>(handle);
  if (a->rows == nullptr || first > a->rowCount || count > a->rowCount - first) {
    ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
  }
  return a->rows + first;
}

// Points the compressor's whole-picture arrays at the job's kept block.
void UseKeptArrays(JpegJob* job)
{
  job->info.client_data = job;
  jpeg_memory_mgr* mem = job->info.mem;
  job->realizeOthers = mem->realize_virt_arrays;
  mem->request_virt_barray = RequestKeptArray;
  mem->realize_virt_arrays = RealizeKeptArrays;
  mem->access_virt_barray = AccessKeptArray;
}

void WriteRows(JpegJob* job)
{
  for (DWORD row = 0; row < job->height; ++row) {
    const BYTE* bytes = job->rowAt(job->rows, row);
    if (bytes == nullptr) {
      ERREXIT(&job->info, JERR_INPUT_EMPTY);
    }
    // The library reads the row only; its interface is not const.
    JSAMPROW line = const_cast<JSAMPROW>(bytes);
    jpeg_write_scanlines(&job->info, &line, 1);
  }
}

// Runs one compression; the long jump of an error lands here. Answers 0, 2 or 5.
int RunCompression(JpegJob* job)
{
  job->info.err = jpeg_std_error(&job->error.base);
  job->error.base.error_exit = ExitToCaller;
  job->error.base.output_message = DropMessage;
  if (setjmp(job->error.back) != 0) {
    jpeg_destroy_compress(&job->info);
    return job->destination.writeFailed ? kCmpStreamFailed : kCmpCoderFailed;
  }
  jpeg_create_compress(&job->info);
  job->info.client_data = job;
  if (job->memory != nullptr) UseKeptArrays(job);
  job->destination.base.init_destination = InitDestination;
  job->destination.base.empty_output_buffer = EmptyOutputBuffer;
  job->destination.base.term_destination = TermDestination;
  job->info.dest = &job->destination.base;
  job->info.image_width = job->width;
  job->info.image_height = job->height;
  const bool rgb = job->colourKind == kColourRgb;
  job->info.input_components = rgb ? 3 : 1;
  job->info.in_color_space = rgb ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&job->info);
  job->info.optimize_coding = TRUE;
  jpeg_set_quality(&job->info, kJpegQuality, TRUE);
  jpeg_start_compress(&job->info, TRUE);
  WriteRows(job);
  jpeg_finish_compress(&job->info);
  jpeg_destroy_compress(&job->info);
  return kCmpCompressed;
}

DWORD ComponentsOf(BYTE colourKind) { return colourKind == kColourRgb ? 3 : 1; }

// Rows of one block in memory, one after the other.
struct WholeRows {
  const BYTE* data;
  std::size_t stride;
};

const BYTE* WholeRowAt(void* context, DWORD row)
{
  const auto* whole = static_cast<const WholeRows*>(context);
  return whole->data + whole->stride * row;
}

void Complement(BYTE* data, DWORD length)
{
  for (DWORD i = 0; i < length; ++i) {
    data[i] = static_cast<BYTE>(~data[i]);
  }
}

}  // namespace

void cmp_FreeJpegMemory(JpegMemory* memory)
{
  if (memory == nullptr || memory->block == nullptr) return;
  GlobalFree(memory->block);
  memory->block = nullptr;
  memory->bytes = 0;
}

int cmp_JpegEncodeRows(BYTE colourKind, DWORD width, DWORD height, JpegRowFn rowAt, void* rows,
                       const ImageSink& sink, DWORD* streamLength, JpegMemory* memory)
{
  if (rowAt == nullptr || sink.write == nullptr || streamLength == nullptr || width == 0 || height == 0) {
    return kCmpBadArguments;
  }
  *streamLength = 0;
  JpegJob job;
  std::memset(&job, 0, sizeof job);
  job.destination.sink = &sink;
  job.colourKind = colourKind;
  job.width = width;
  job.height = height;
  job.rowAt = rowAt;
  job.rows = rows;
  job.memory = memory;
  const int result = RunCompression(&job);
  if (result == kCmpCompressed) {
    *streamLength = job.destination.total;
  }
  return result;
}

int cmp_JpegEncode(BYTE colourKind, DWORD width, DWORD height, const BYTE* data, const ImageSink& sink,
                   DWORD* streamLength)
{
  if (data == nullptr) {
    return kCmpBadArguments;
  }
  WholeRows whole{data, static_cast<std::size_t>(width) * ComponentsOf(colourKind)};
  return cmp_JpegEncodeRows(colourKind, width, height, WholeRowAt, &whole, sink, streamLength);
}

int cmp_CompressJpeg(const ImageTempStore* store, BYTE* colourKind, BYTE bits, WORD width, WORD height,
                     BYTE* compression, DWORD* length, BYTE* data)
{
  if (store == nullptr || store->prepare == nullptr || store->write == nullptr || store->read == nullptr ||
      colourKind == nullptr || compression == nullptr || length == nullptr || data == nullptr) {
    return kCmpBadArguments;
  }
  const std::uint64_t raw = static_cast<std::uint64_t>(width) * height * ComponentsOf(*colourKind);
  if (raw == 0 || raw > *length) {
    return kCmpBadArguments;
  }
  if (store->prepare(store->context) != 0) {
    return kCmpStreamFailed;
  }
  DWORD streamLength = 0;
  WholeRows whole{data, static_cast<std::size_t>(width) * ComponentsOf(*colourKind)};
  const int result = cmp_JpegEncodeRows(*colourKind, width, height, WholeRowAt, &whole,
                                        ImageSink{store->write, store->context}, &streamLength, store->jpegMemory);
  if (result != kCmpCompressed) {
    return result;
  }
  if (streamLength >= *length) {
    return kCmpNotSmaller;
  }
  if (store->read(store->context, 0, data, streamLength) != static_cast<LONG>(streamLength)) {
    return kCmpReadBackFailed;
  }
  *length = streamLength;
  *colourKind = kColourJpeg;
  *compression = kCompressionJpeg;
  return kCmpCompressed;
}

int cmp_ApplyJpeg(const ImageTempStore* store, BYTE* colourKind, BYTE bits, WORD width, WORD height,
                  BYTE* compression, DWORD* length, BYTE* data, const BYTE* palette, WORD paletteCount)
{
  if (colourKind == nullptr || length == nullptr || data == nullptr) {
    return kCmpNotCompressed;
  }
  const bool grey = bits == 8;
  if (grey && *colourKind == kColourGreyPalette) {
    // Every index must name an entry; an image that reaches past its palette goes out as it is.
    if (palette == nullptr) {
      return kCmpNotCompressed;
    }
    for (DWORD i = 0; i < *length; ++i) {
      if (data[i] >= paletteCount) {
        return kCmpNotCompressed;
      }
    }
    for (DWORD i = 0; i < *length; ++i) {
      data[i] = palette[data[i]];
    }
    *colourKind = kColourGrey;
  }
  // The printer takes grey as density (0 white), JPEG as luminance.
  const bool invert = grey && *colourKind == kColourGrey;
  if (invert) {
    Complement(data, *length);
  }
  const int result = cmp_CompressJpeg(store, colourKind, bits, width, height, compression, length, data);
  if ((result & kCmpTempStreamFailed) != 0) {
    return kCmpTempStreamFailed;
  }
  if (result == kCmpCompressed) {
    return kCmpCompressed;
  }
  if (invert) {
    Complement(data, *length);
  }
  return kCmpNotCompressed;
}
