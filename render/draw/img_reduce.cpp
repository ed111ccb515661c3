// Area-averaging reduction: rows come in one at a time, each target row is averaged from the source rows
// of its vertical span once the last of them has arrived.
#include "render/draw/img_reduce.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "win/memory.h"

namespace {

// Shrinks an image in two steps, using spans whose end weights are in 1/256 units: each buffered
// row is averaged across its width, then the results are averaged down the columns. The reducer is
// initialised, asked for a reduced size, and begun, which builds one span map per axis; source
// rows then go in one by one, in order. When img_ReduceRow answers a positive count, the output
// row has to be copied out before the next finished row overwrites it. Beginning again frees the
// earlier buffers, so one reducer can serve several images.
constexpr DWORD kMaxSide = 0xFFFF;

// One target value from its span; `stride` is the distance between neighbouring source values.
BYTE Average(const BYTE* values, std::size_t stride, const ReductionSpan& span)
{
  std::uint32_t sum = static_cast<std::uint32_t>(span.firstWeight) * values[span.firstIndex * stride];
  std::uint32_t weights = span.firstWeight;
  for (std::size_t k = static_cast<std::size_t>(span.firstIndex) + 1; k < span.lastIndex; ++k) {
    sum += kReduceFullWeight * static_cast<std::uint32_t>(values[k * stride]);
    weights += kReduceFullWeight;
  }
  // A span of a single source value has already been counted through its first weight; adding the
  // last weight too would count it twice.
  if (span.lastIndex != span.firstIndex) {
    sum += static_cast<std::uint32_t>(span.lastWeight) * values[span.lastIndex * stride];
    weights += span.lastWeight;
  }
  // Half the total weight rounds to nearest: values 10, 20 and 44 with weights 256, 256 and 128
  // give 13312 / 640 = 20.8, stored as 21. The divisor is at least 1 because the map never makes a
  // first weight of 0.
  return static_cast<BYTE>((sum + weights / 2) / weights);
}

void ReduceHorizontally(const ImageReducer& r, const BYTE* source, BYTE* target, DWORD bytesPerPixel)
{
  // An unchanged width needs no averaging, so the row is copied as it is.
  if (r.targetWidth >= r.sourceWidth) {
    std::memcpy(target, source, static_cast<std::size_t>(r.targetWidth) * bytesPerPixel);
    return;
  }
  for (DWORD i = 0; i < r.targetWidth; ++i) {
    for (DWORD c = 0; c < bytesPerPixel; ++c) {
      // Starting at byte c and stepping by a whole pixel keeps the colour channels apart.
      target[i * bytesPerPixel + c] = Average(source + c, bytesPerPixel, r.horizontal[i]);
    }
  }
}

// Clearing the pointers and capacities lets this run again on the same reducer, both before a new
// image and after a failed allocation. Mode and resolutions stay, so the reducer remains
// initialised.
void FreeWork(ImageReducer& r)
{
  for (int i = 0; i < kReduceMaxRows; ++i) {
    GlobalFree(r.rows[i]);
    GlobalFree(r.reducedRows[i]);
    r.rows[i] = nullptr;
    r.reducedRows[i] = nullptr;
    r.rowCapacity[i] = 0;
  }
  GlobalFree(r.outputRow);
  GlobalFree(r.horizontal);
  GlobalFree(r.vertical);
  r.outputRow = nullptr;
  r.horizontal = nullptr;
  r.vertical = nullptr;
}

// One axis of the reduced size: what the target resolution needs of the extent, at most 14 source pixels to
// a target pixel, at most the source.
DWORD ReducedSide(DWORD source, DWORD extent, WORD targetResolution, WORD deviceResolution)
{
  // The product in 64 bits: a large extent times the resolution passes 32 bits.
  std::uint64_t r = static_cast<std::uint64_t>(extent) * targetResolution / deviceResolution;
  // A tiny extent can round down to 0, which would be a division by zero in the next test.
  r = std::max<std::uint64_t>(r, 1);
  // With 3000 source pixels and a wanted 150, the quotient 20 is too high, so the side becomes
  // 3000 / 14 + 1 = 215. The added 1 keeps the factor within the limit that img_BeginReduction
  // checks with the same truncating division.
  if (source / r > kReduceMaxFactor) {
    r = source / kReduceMaxFactor + 1;
  }
  return static_cast<DWORD>(std::min<std::uint64_t>(r, source));
}

}  // namespace

// Steps through the source with an integer remainder: k is the source pixel where a target pixel
// starts, and a / target is the part of it already used. For 5 onto 2, the first span is pixels
// 0-2 with weights 256, 256, 128 and the second is pixels 2-4 with 128, 256, 256.
void img_BuildReductionMap(ReductionSpan* spans, DWORD source, DWORD target)
{
  DWORD k = 0;
  DWORD a = 0;
  for (DWORD i = 0; i < target; ++i) {
    spans[i].firstIndex = static_cast<WORD>(k);
    spans[i].firstWeight = static_cast<WORD>(kReduceFullWeight - a * kReduceFullWeight / target);
    a += source;
    while (a >= target) {
      a -= target;
      ++k;
    }
  }
  // Ends come from the following span's start, so a shared pixel's two weights add up to 256. A
  // following first weight of 256 means nothing is shared, and the span stops one pixel earlier.
  for (DWORD i = 0; i + 1 < target; ++i) {
    const ReductionSpan& next = spans[i + 1];
    if (next.firstWeight == kReduceFullWeight) {
      spans[i].lastIndex = static_cast<WORD>(next.firstIndex - 1);
      spans[i].lastWeight = kReduceFullWeight;
    } else {
      spans[i].lastIndex = next.firstIndex;
      spans[i].lastWeight = static_cast<WORD>(kReduceFullWeight - next.firstWeight);
    }
  }
  // The last span has no successor; it is closed on the final source pixel, so the last target row
  // finishes with the last source row.
  spans[target - 1].lastIndex = static_cast<WORD>(source - 1);
  spans[target - 1].lastWeight = kReduceFullWeight;
}

// The zeroed memory matters: null buffers let the first FreeWork run, and mode 0 makes
// img_ComputeReducedSize refuse until initialisation.
ImageReducer* img_CreateReducer() { return static_cast<ImageReducer*>(GlobalAlloc(GPTR, sizeof(ImageReducer))); }

// A refused call leaves the earlier settings in place. The zero checks protect the later division
// by the device resolutions.
SHORT img_InitReducer(ImageReducer* reducer, SHORT mode, WORD xResolution, WORD yResolution, WORD targetResolution)
{
  if (reducer == nullptr || mode != kReducerReady || xResolution == 0 || yResolution == 0 || targetResolution == 0) {
    return 0;
  }
  reducer->mode = mode;
  reducer->xResolution = xResolution;
  reducer->yResolution = yResolution;
  reducer->targetResolution = targetResolution;
  return mode;
}

int img_ComputeReducedSize(const ImageReducer* reducer, DWORD sourceWidth, DWORD sourceHeight, DWORD extentWidth,
                           DWORD extentHeight, DWORD* reducedWidth, DWORD* reducedHeight)
{
  if (reducer == nullptr || reducer->mode != kReducerReady || sourceWidth == 0 || sourceHeight == 0 ||
      extentWidth == 0 || extentHeight == 0 || reducedWidth == nullptr || reducedHeight == nullptr) {
    return 0;
  }
  *reducedWidth = ReducedSide(sourceWidth, extentWidth, reducer->targetResolution, reducer->xResolution);
  *reducedHeight = ReducedSide(sourceHeight, extentHeight, reducer->targetResolution, reducer->yResolution);
  return 1;
}

int img_BeginReduction(ImageReducer* reducer, DWORD sourceWidth, DWORD sourceHeight, DWORD reducedWidth,
                       DWORD reducedHeight)
{
  // Sides are limited to 16 bits because the spans and row counters are WORDs. A refusal here
  // leaves a reduction already under way untouched.
  if (reducer == nullptr || sourceWidth == 0 || sourceHeight == 0 || reducedWidth == 0 || reducedHeight == 0 ||
      sourceWidth > kMaxSide || sourceHeight > kMaxSide || reducedWidth > sourceWidth ||
      reducedHeight > sourceHeight || sourceWidth / reducedWidth > kReduceMaxFactor ||
      sourceHeight / reducedHeight > kReduceMaxFactor) {
    return 0;
  }
  ImageReducer& r = *reducer;
  FreeWork(r);
  r.sourceWidth = static_cast<WORD>(sourceWidth);
  r.sourceHeight = static_cast<WORD>(sourceHeight);
  r.targetWidth = static_cast<WORD>(reducedWidth);
  r.targetHeight = static_cast<WORD>(reducedHeight);
  r.bufferedRows = 0;
  r.nextOutputRow = 0;
  r.rowsReceived = 0;
  // Three bytes per pixel cover 24-bit rows and are more than enough for 8-bit ones, as the depth
  // is not known until rows arrive.
  const SIZE_T targetRow = static_cast<SIZE_T>(reducedWidth) * 3;
  r.outputRow = static_cast<BYTE*>(GlobalAlloc(GPTR, targetRow));
  r.horizontal = static_cast<ReductionSpan*>(GlobalAlloc(GPTR, sourceWidth * sizeof(ReductionSpan)));
  r.vertical = static_cast<ReductionSpan*>(GlobalAlloc(GPTR, sourceHeight * sizeof(ReductionSpan)));
  bool ok = r.outputRow != nullptr && r.horizontal != nullptr && r.vertical != nullptr;
  for (int i = 0; ok && i < kReduceMaxRows; ++i) {
    r.reducedRows[i] = static_cast<BYTE*>(GlobalAlloc(GPTR, targetRow));
    ok = r.reducedRows[i] != nullptr;
  }
  if (!ok) {
    FreeWork(r);
    return 0;
  }
  img_BuildReductionMap(r.horizontal, sourceWidth, reducedWidth);
  img_BuildReductionMap(r.vertical, sourceHeight, reducedHeight);
  return 1;
}

LONG img_ReduceRow(ImageReducer* reducer, const BYTE* row, DWORD rowBytes, int bitsPerPixel)
{
  if (reducer == nullptr || row == nullptr || reducer->vertical == nullptr || (bitsPerPixel != 24 && bitsPerPixel != 8)) {
    return -1;
  }
  ImageReducer& r = *reducer;
  const DWORD bytesPerPixel = static_cast<DWORD>(bitsPerPixel / 8);
  if (r.bufferedRows >= kReduceMaxRows || r.rowsReceived >= r.sourceHeight ||
      rowBytes < static_cast<DWORD>(r.sourceWidth) * bytesPerPixel) {
    return -1;
  }
  const WORD slot = r.bufferedRows;
  // Source row buffers are allocated on first use and replaced only when too small, so they are
  // reused from span to span.
  if (r.rows[slot] == nullptr || r.rowCapacity[slot] < rowBytes) {
    GlobalFree(r.rows[slot]);
    r.rows[slot] = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, rowBytes));
    r.rowCapacity[slot] = r.rows[slot] != nullptr ? rowBytes : 0;
    if (r.rows[slot] == nullptr) {
      return -1;
    }
  }
  std::memcpy(r.rows[slot], row, rowBytes);
  ++r.bufferedRows;
  const WORD sourceIndex = r.rowsReceived++;
  const ReductionSpan& span = r.vertical[r.nextOutputRow];
  // The row is only buffered until it is the last one its target row needs.
  if (sourceIndex != span.lastIndex) {
    return 0;
  }
  // The buffer holds exactly the span's rows: the shared row of the previous span stays as the first one.
  if (r.bufferedRows != span.lastIndex - span.firstIndex + 1) {
    return -1;
  }
  for (WORD i = 0; i < r.bufferedRows; ++i) {
    ReduceHorizontally(r, r.rows[i], r.reducedRows[i], bytesPerPixel);
  }
  const DWORD outputBytes = static_cast<DWORD>(r.targetWidth) * bytesPerPixel;
  if (r.targetHeight >= r.sourceHeight) {
    std::memcpy(r.outputRow, r.reducedRows[0], outputBytes);
    r.bufferedRows = 0;
  } else {
    // Average down the column: the span's rows sit in reducedRows[0..], first index first.
    ReductionSpan local = span;
    // The column array is indexed by buffer slot, not by source row, so the span is shifted to
    // start at 0: rows 2-4 become 0-2 with their weights unchanged.
    local.lastIndex = static_cast<WORD>(span.lastIndex - span.firstIndex);
    local.firstIndex = 0;
    BYTE column[kReduceMaxRows];
    for (DWORD x = 0; x < outputBytes; ++x) {
      for (WORD i = 0; i < r.bufferedRows; ++i) {
        column[i] = r.reducedRows[i][x];
      }
      r.outputRow[x] = Average(column, 1, local);
    }
    // A partly used last row also opens the next span, so it moves to slot 0. The capacities are
    // swapped with the pointers, or a later size check would trust the wrong buffer length.
    if (span.lastWeight != kReduceFullWeight) {
      std::swap(r.rows[0], r.rows[r.bufferedRows - 1]);
      std::swap(r.rowCapacity[0], r.rowCapacity[r.bufferedRows - 1]);
      r.bufferedRows = 1;
    } else {
      r.bufferedRows = 0;
    }
  }
  ++r.nextOutputRow;
  return static_cast<LONG>(outputBytes);
}

int img_GetReducedRow(const ImageReducer* reducer, BYTE* buffer, DWORD capacity)
{
  if (reducer == nullptr || buffer == nullptr || reducer->outputRow == nullptr) {
    return 0;
  }
  // For 8-bit rows only the first target width bytes belong to the row; passing the count answered
  // by img_ReduceRow as capacity copies exactly those.
  const DWORD bytes = std::min<DWORD>(capacity, static_cast<DWORD>(reducer->targetWidth) * 3);
  std::memcpy(buffer, reducer->outputRow, bytes);
  return 1;
}

void img_FreeReducer(ImageReducer* reducer)
{
  if (reducer == nullptr) {
    return;
  }
  // The work buffers go first, since their pointers live in the reducer itself.
  FreeWork(*reducer);
  GlobalFree(reducer);
}
