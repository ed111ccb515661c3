// Area-averaging resolution reduction of images whose source resolution is far above their printed size.
#pragma once

#include "win/types.h"

// At most this many source pixels fall into one target pixel on either axis; with the two partly covered
// ends a target row then spans at most 16 source rows, the number the reducer buffers.
constexpr DWORD kReduceMaxFactor = 14;
constexpr int kReduceMaxRows = 16;
constexpr SHORT kReducerReady = 1;
constexpr WORD kReduceFullWeight = 256;

// The source pixels (or rows) one target pixel (or row) averages: the two ends weigh 1-256, the interior 256.
struct ReductionSpan {
  WORD firstIndex;
  WORD firstWeight;
  WORD lastIndex;
  WORD lastWeight;
};
static_assert(sizeof(ReductionSpan) == 8);

struct ImageReducer {
  SHORT mode;  // kReducerReady once initialised
  WORD sourceWidth;
  WORD sourceHeight;
  WORD targetWidth;
  WORD targetHeight;
  WORD xResolution;       // device dots per inch
  WORD yResolution;
  WORD targetResolution;  // dots per inch the printed image needs
  BYTE* rows[kReduceMaxRows];
  DWORD rowCapacity[kReduceMaxRows];  // bytes allocated for each buffered source row
  BYTE* outputRow;                    // target width x 3 bytes
  BYTE* reducedRows[kReduceMaxRows];  // target width x 3 bytes each
  WORD bufferedRows;
  WORD nextOutputRow;
  WORD rowsReceived;
  ReductionSpan* horizontal;
  ReductionSpan* vertical;
};

// A zeroed reducer, or null without memory.
[[nodiscard]] ImageReducer* img_CreateReducer();

// Stores the device and target resolutions; answers `mode` (and the reducer is ready) when mode is 1 and all
// three are non-zero, else 0.
SHORT img_InitReducer(ImageReducer* reducer, SHORT mode, WORD xResolution, WORD yResolution,
                      WORD targetResolution);

// The reduced size of a source image printed over `extentWidth` x `extentHeight` device pixels: what the
// target resolution needs, never more than 14 source pixels to one target pixel, never more than the source.
// 1, or 0 for a zero argument or a reducer not initialised.
[[nodiscard]] int img_ComputeReducedSize(const ImageReducer* reducer, DWORD sourceWidth, DWORD sourceHeight,
                                         DWORD extentWidth, DWORD extentHeight, DWORD* reducedWidth,
                                         DWORD* reducedHeight);

// Prepares reducing source rows to the reduced size; 1 when reduction runs, 0 when a size is zero or above
// 65535, a reduced size passes its source, or a factor exceeds 14.
[[nodiscard]] int img_BeginReduction(ImageReducer* reducer, DWORD sourceWidth, DWORD sourceHeight,
                                     DWORD reducedWidth, DWORD reducedHeight);

// Takes the next source row (24 or 8 bits per pixel, `rowBytes` at least width x bytes per pixel). Answers
// the bytes of a finished output row (read it with img_GetReducedRow), 0 when more rows are needed, -1 on
// failure (too many rows, bad arguments, no memory).
[[nodiscard]] LONG img_ReduceRow(ImageReducer* reducer, const BYTE* row, DWORD rowBytes, int bitsPerPixel);

// Copies min(capacity, target width x 3) bytes of the last output row; 1, or 0 for null arguments.
int img_GetReducedRow(const ImageReducer* reducer, BYTE* buffer, DWORD capacity);

// Frees every buffer and the reducer.
void img_FreeReducer(ImageReducer* reducer);

// Fills `spans[0..target-1]` for `source` pixels onto `target` pixels (target <= source).
void img_BuildReductionMap(ReductionSpan* spans, DWORD source, DWORD target);
