// Poster tiles: the grid of sheets an enlarged page is spread over, the tile transforms and the cutting marks.
#pragma once

#include "render/pipeline/lay_matrix.h"
#include "render/pipeline/lay_transform.h"
#include "win/types.h"

constexpr WORD kPosterMaxSide = 64;
constexpr DWORD kPosterMarkStrokes = 12;

// One replayed poster page: its placement on the enlarged virtual page and the walk over the tiles.
struct PosterGrid {
  LayMatrix transform;  // logical page onto the virtual page, page-description units
  FLOAT stepWidth;      // one tile: the printable width and length of the paper at 72 units per inch
  FLOAT stepHeight;
  WORD columns;
  WORD rows;
  WORD rowMajor;  // 1: the column changes fastest
  WORD firstColumn;
  WORD lastColumn;
  SHORT columnStep;
  WORD firstRow;
  WORD lastRow;
  SHORT rowStep;
};

// Poster grid of setting 296 (columns x rows); 0 and 0 for a value that is no poster.
void poster_GridOf(WORD value, WORD* columns, WORD* rows);

// Sets the grid up from the layout state (poster columns and rows, paper record, page): 0, or -1 when the grid
// is empty or too large, the virtual page does not fit the record, the transform fails or cannot be walked.
[[nodiscard]] int job_SetUpPosterGrid(const LayJobView* job, const LayLayoutState* layout, PosterGrid* grid);
// Chooses the walk from the transform's linear part; -1 when it is not an axis-aligned placement or the grid
// is empty.
[[nodiscard]] int job_SetPosterWalk(PosterGrid* grid);
// Transform of tile n: the page transform moved by the tile's column and row; -1 for n outside the grid or a
// walk that does not reach the tile.
[[nodiscard]] int job_PosterTileTransform(const PosterGrid* grid, DWORD n, LayMatrix* out);

// The pen of the marks, as the command layer sets it.
struct PosterMarkPen {
  DWORD lineWidth;  // device units
  BYTE join;        // 2 round
  BYTE cap;         // 2 round
  BYTE dashKind;    // 6
  BYTE paintMode;   // 1 stroke
  DWORD dashOffset;
  DWORD dash[2];   // dash and gap, device units
  BYTE ropKind;    // 1
  BYTE ropCode;    // 13 copy pen
  BYTE colourKind; // 4 RGB
  BYTE rgb[3];
};

// One stroke: a move and one line, 28.4 fixed point.
struct PosterMarkStroke {
  LONG x0;
  LONG y0;
  LONG x1;
  LONG y1;
};

// Everything the emitter sends for the marks of one sheet: the page transform over the whole paper, the pen,
// and twelve strokes painted at once, then the identity transform.
struct PosterMarks {
  LayMatrix pageTransform;
  PosterMarkPen pen;
  PosterMarkStroke strokes[kPosterMarkStrokes];
};

// The mark pen at a resolution (0 counts as 600) and the dash resolution (setting 20).
void job_SetMarkPen(LONG resolutionX, LONG resolutionY, LONG dashResolution, PosterMarkPen* pen);
// The marks of a sheet: corners and edge centres of the paper's printable area. -1 when the transform fails.
[[nodiscard]] int poster_ComputeMarks(const LayJobView* job, const LayLayoutState* layout, PosterMarks* marks);
