// Baseline JPEG: coefficients and optimised Huffman tables made here, the stream written by libjpeg's
// coefficient writer through a destination manager of our own, and an error exit that returns.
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

#include "render/draw/cmp_jpeg_blocks.h"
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
  JpegMemory* memory;  // where the coefficient arrays go: the caller's kept block or `ownMemory`
  JpegMemory ownMemory;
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
// The coder asks the memory manager for one whole-picture array a component, realises them and fills them; the
// coefficient writer realises them once more and then reads them a band of block rows at a time. Laid in the
// caller's kept block they cost no fresh pages after the first picture; every block is written before it is
// read, and an array asked to be zero is zeroed. The memory manager's methods and the array handle (an
// incomplete type to the library's users) are those of the public header; the library reaches its arrays
// through those methods alone.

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
  bool pending = false;  // the coefficient writer realises the arrays once more
  for (const CoefficientArray* a = job->arrays; a != nullptr; a = a->next) pending = pending || a->rows == nullptr;
  if (!pending) return;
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

// ---- The picture's coefficients, made here ----------------------------------------------------------------------
// The library's optimised tables cost a counting pass over every coefficient in plain C, a third of a photo
// page. The coder therefore makes the quantised coefficients itself, as the library's own path at these
// settings would (colour conversion, 2 x 2 chroma averaging, edge replication, the accurate integer transform,
// rounded quantisation by the library's quality-scaled tables), counts their Huffman symbols as it goes, builds
// the optimal tables from the counts and hands tables and coefficients to the library's coefficient writer,
// whose entropy coder writes the stream: the same bytes as the library coding the rows itself.

// One component of the scan: its blocks and where they go.
struct Component {
  JDIMENSION blocksAcross, blocksDown;  // the blocks its samples fill
  JDIMENSION arrayAcross, arrayDown;    // whole MCUs: the blocks past the picture are copies of a DC alone
  int across, down;                     // blocks of an MCU each way
  int table;                            // quantisation and Huffman tables
  JDIMENSION stride;                    // bytes between rows of its sample band
  BYTE* band;                           // the samples of one MCU row
  CoefficientArray* array;
  JpegDivisors divisors;
  int lastDc;
};

struct SymbolCounts {
  std::uint64_t dc[2][256];
  std::uint64_t ac[2][256];
};

struct Coder {
  JpegJob* job;
  bool colour;
  int count;  // components
  Component components[3];
  JDIMENSION mcusAcross, mcuRows;
  DWORD paddedWidth;     // samples of a full-size row: whole MCUs across
  BYTE* chromaPair[2];   // full-size Cb and Cr of two rows, before averaging
  SymbolCounts counts;
};

[[noreturn]] void Fail(JpegJob* job, int code)
{
  job->info.err->msg_code = code;
  ExitToCaller(reinterpret_cast<j_common_ptr>(&job->info));
}

BYTE* AllocBand(JpegJob* job, std::size_t bytes)
{
  return static_cast<BYTE*>(
      job->info.mem->alloc_large(reinterpret_cast<j_common_ptr>(&job->info), JPOOL_IMAGE, bytes));
}

void SetUpCoder(Coder& c, JpegJob* job)
{
  jpeg_compress_struct& info = job->info;
  c.job = job;
  c.colour = job->colourKind == kColourRgb;
  c.count = c.colour ? 3 : 1;
  const int maxAcross = c.colour ? 2 : 1;  // luminance blocks of an MCU each way (2 x 2 chroma sampling)
  c.mcusAcross = (job->width + 8 * maxAcross - 1) / (8 * maxAcross);
  c.mcuRows = (job->height + 8 * maxAcross - 1) / (8 * maxAcross);
  c.paddedWidth = c.mcusAcross * 8 * maxAcross;
  std::memset(&c.counts, 0, sizeof c.counts);
  for (int i = 0; i < c.count; ++i) {
    Component& k = c.components[i];
    jpeg_component_info& slot = info.comp_info[i];
    const int sampling = i == 0 ? maxAcross : 1;
    slot.h_samp_factor = slot.v_samp_factor = sampling;
    k.table = i == 0 ? 0 : 1;
    slot.quant_tbl_no = slot.dc_tbl_no = slot.ac_tbl_no = k.table;
    k.across = k.down = sampling;
    const JDIMENSION w = (job->width * sampling + maxAcross - 1) / maxAcross;  // samples of the component
    const JDIMENSION h = (job->height * sampling + maxAcross - 1) / maxAcross;
    k.blocksAcross = (w + 7) / 8;
    k.blocksDown = (h + 7) / 8;
    k.arrayAcross = c.mcusAcross * sampling;
    k.arrayDown = c.mcuRows * sampling;
    k.stride = c.paddedWidth * sampling / maxAcross;
    k.band = AllocBand(job, std::size_t{k.stride} * 8 * sampling);
    const JQUANT_TBL* q = info.quant_tbl_ptrs[k.table];
    if (q == nullptr) Fail(job, JERR_NO_QUANT_TABLE);
    std::uint16_t quantisers[kJpegBlockSize];
    for (int n = 0; n < kJpegBlockSize; ++n) quantisers[n] = q->quantval[n];
    k.divisors = cmp_JpegDivisors(quantisers);
    k.lastDc = 0;
    k.array = reinterpret_cast<CoefficientArray*>(info.mem->request_virt_barray(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, FALSE, k.arrayAcross, k.arrayDown,
        static_cast<JDIMENSION>(sampling)));
  }
  if (c.colour) {
    for (BYTE*& pair : c.chromaPair) pair = AllocBand(job, std::size_t{c.paddedWidth} * 2);
  }
  info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
}

const BYTE* NextRow(JpegJob* job, DWORD row)
{
  const BYTE* bytes = job->rowAt(job->rows, row);
  if (bytes == nullptr) Fail(job, JERR_INPUT_EMPTY);
  return bytes;
}

// Fills the components' sample bands with MCU row `m`: rows past the picture repeat its last row, chroma rows
// past it the last chroma row.
void FillBands(Coder& c, JDIMENSION m)
{
  JpegJob* job = c.job;
  Component& luma = c.components[0];
  const int bandRows = 8 * luma.down;
  const DWORD first = m * static_cast<DWORD>(bandRows);
  const int rows = static_cast<int>(std::min<DWORD>(static_cast<DWORD>(bandRows), job->height - first));
  for (int r = 0; r < rows; ++r) {
    const BYTE* row = NextRow(job, first + static_cast<DWORD>(r));
    BYTE* y = luma.band + std::size_t{luma.stride} * static_cast<unsigned>(r);
    if (!c.colour) {
      std::memcpy(y, row, job->width);
      cmp_JpegExtendRow(y, job->width, c.paddedWidth);
      continue;
    }
    BYTE* cb = c.chromaPair[0] + c.paddedWidth * static_cast<unsigned>(r & 1);
    BYTE* cr = c.chromaPair[1] + c.paddedWidth * static_cast<unsigned>(r & 1);
    cmp_JpegConvertRow(row, job->width, y, cb, cr);
    cmp_JpegExtendRow(y, job->width, c.paddedWidth);
    cmp_JpegExtendRow(cb, job->width, c.paddedWidth);
    cmp_JpegExtendRow(cr, job->width, c.paddedWidth);
    if ((r & 1) == 1 || r + 1 == rows) {
      const DWORD lower = (r & 1) == 1 ? c.paddedWidth : 0;  // an odd last row is paired with itself
      for (int k = 1; k < 3; ++k) {
        Component& chroma = c.components[k];
        cmp_JpegHalveRows(c.chromaPair[k - 1], c.chromaPair[k - 1] + lower, chroma.stride,
                  chroma.band + std::size_t{chroma.stride} * static_cast<unsigned>(r / 2));
      }
    }
  }
  for (int k = 0; k < c.count; ++k) {
    Component& comp = c.components[k];
    const int have = k == 0 ? rows : (rows + 1) / 2;
    const std::size_t stride = comp.stride;
    for (int r = have; r < 8 * comp.down; ++r) {
      std::memcpy(comp.band + stride * static_cast<unsigned>(r), comp.band + stride * static_cast<unsigned>(have - 1),
                  stride);
    }
  }
}

// Transforms, quantises and counts the blocks of MCU row `m` of a component; the blocks past the picture get
// the DC of the block before them in the MCU (to the left, or the MCU's last of the row above) and no AC.
void CodeBlocks(Coder& c, Component& k, JDIMENSION m)
{
  std::uint64_t* ac = c.counts.ac[k.table];
  for (int r = 0; r < k.down; ++r) {
    const JDIMENSION blockRow = m * static_cast<JDIMENSION>(k.down) + static_cast<JDIMENSION>(r);
    JBLOCKROW out = k.array->rows[blockRow];
    if (blockRow >= k.blocksDown) {
      const JBLOCKROW above = k.array->rows[blockRow - 1];
      std::memset(out, 0, sizeof(JBLOCK) * k.arrayAcross);
      for (JDIMENSION x = 0; x < k.arrayAcross; ++x) {
        out[x][0] = above[x - x % static_cast<JDIMENSION>(k.across) + static_cast<JDIMENSION>(k.across) - 1][0];
      }
      ac[0] += k.arrayAcross;
      continue;
    }
    const BYTE* samples = k.band + std::size_t{k.stride} * 8 * static_cast<unsigned>(r);
    // Two blocks at a time, the odd last one alone.
    JDIMENSION x = 0;
    for (; x + 2 <= k.blocksAcross; x += 2) {
      cmp_JpegCodeBlockPair(samples + 8 * x, k.stride, k.divisors, out[x], out[x + 1]);
      if (!cmp_JpegCountAcSymbols(out[x], ac) || !cmp_JpegCountAcSymbols(out[x + 1], ac)) {
        Fail(c.job, JERR_BAD_DCT_COEF);
      }
    }
    if (x < k.blocksAcross) {
      std::int16_t coefficients[kJpegBlockSize];
      cmp_JpegTransformBlock(samples + 8 * x, k.stride, coefficients);
      cmp_JpegQuantiseBlock(coefficients, k.divisors, out[x]);
      if (!cmp_JpegCountAcSymbols(out[x], ac)) Fail(c.job, JERR_BAD_DCT_COEF);
    }
    for (JDIMENSION x = k.blocksAcross; x < k.arrayAcross; ++x) {
      std::memset(out[x], 0, sizeof(JBLOCK));
      out[x][0] = out[x - 1][0];
      ++ac[0];
    }
  }
}

constexpr int kMaxDcBits = 11;  // an 8-bit sample's DC difference

// Counts the DC differences of MCU row `m` in the order the scan codes them.
void CountDc(Coder& c, JDIMENSION m)
{
  for (JDIMENSION mcu = 0; mcu < c.mcusAcross; ++mcu) {
    for (int i = 0; i < c.count; ++i) {
      Component& k = c.components[i];
      for (int r = 0; r < k.down; ++r) {
        const JBLOCKROW row = k.array->rows[m * static_cast<JDIMENSION>(k.down) + static_cast<JDIMENSION>(r)];
        for (int x = 0; x < k.across; ++x) {
          const int dc = row[mcu * static_cast<JDIMENSION>(k.across) + static_cast<JDIMENSION>(x)][0];
          const int bits = cmp_JpegBitsOf(dc - k.lastDc);
          if (bits > kMaxDcBits) Fail(c.job, JERR_BAD_DCT_COEF);
          ++c.counts.dc[k.table][bits];
          k.lastDc = dc;
        }
      }
    }
  }
}

void PutTable(JpegJob* job, JHUFF_TBL** slot, const std::uint64_t counts[256])
{
  if (*slot == nullptr) *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&job->info));
  cmp_JpegOptimalTable(counts, (*slot)->bits, (*slot)->huffval);
  (*slot)->sent_table = FALSE;
}

void CodePicture(JpegJob* job)
{
  Coder c;
  SetUpCoder(c, job);
  for (JDIMENSION m = 0; m < c.mcuRows; ++m) {
    FillBands(c, m);
    for (int i = 0; i < c.count; ++i) CodeBlocks(c, c.components[i], m);
    CountDc(c, m);
  }
  for (int t = 0; t < (c.colour ? 2 : 1); ++t) {
    PutTable(job, &job->info.dc_huff_tbl_ptrs[t], c.counts.dc[t]);
    PutTable(job, &job->info.ac_huff_tbl_ptrs[t], c.counts.ac[t]);
  }
  jvirt_barray_ptr arrays[3];
  for (int i = 0; i < c.count; ++i) arrays[i] = reinterpret_cast<jvirt_barray_ptr>(c.components[i].array);
  jpeg_write_coefficients(&job->info, arrays);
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
  UseKeptArrays(job);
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
  jpeg_set_quality(&job->info, kJpegQuality, TRUE);
  job->info.optimize_coding = FALSE;  // the tables are built here, from the same counts
  if (job->width > JPEG_MAX_DIMENSION || job->height > JPEG_MAX_DIMENSION) {
    ERREXIT1(&job->info, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  }
  CodePicture(job);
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
  job.memory = memory != nullptr ? memory : &job.ownMemory;
  const int result = RunCompression(&job);
  cmp_FreeJpegMemory(&job.ownMemory);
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
