// Placement transforms: where a logical page's drawing lands on the sheet, in page-description units.
#pragma once

#include "render/pipeline/lay_matrix.h"
#include "win/types.h"

// Lengths of the layout records are in 0.1 mm.
constexpr LONG kLayTenthMmPerInch = 254;
constexpr FLOAT kLayPdlUnitsPerInch = 72.0f;
constexpr DWORD kLayMaxCells = 32;

// Paper and printable area of a page or of the job's paper (stored as is in page-group records).
struct LayPrintableArea {
  SHORT paperValue;
  WORD paperWidth;
  WORD paperLength;
  WORD printableWidth;
  WORD printableLength;
  WORD leftOffset;  // (width - printable width + 1) / 2
  WORD topOffset;   // the same for the length
  WORD zero[2];
  SHORT marginLeft;  // the placement margins
  SHORT marginRight;
  SHORT marginTop;
  SHORT marginBottom;
  WORD valid;  // on the job's paper: the model lets this size be printed on both sides
  WORD reserved[2];
};
static_assert(sizeof(LayPrintableArea) == 32);
static_assert(offsetof(LayPrintableArea, marginLeft) == 18);
static_assert(offsetof(LayPrintableArea, valid) == 26);

// The part of the job's layout state the placement code reads, already decoded from the settings named
// beside each field. The job pipeline fills it once per job at its first page.
struct LayLayoutState {
  LayPrintableArea printable;  // the page as drawn
  DWORD landscape;             // setting 7 is 2
  LayPrintableArea paper;      // the job's paper (setting 262): the placement target
  WORD rotate180;              // setting 437: 0 never, 1 landscape pages, 2 portrait pages, 3 always
  WORD duplexBinding;          // setting 16 decoded: 0, 1 or 2
  WORD bindingEdge;            // setting 267 decoded: 0 none, 1 left, 2 right, 3 bottom, 4 top
  WORD gutterFront;            // setting 268
  WORD gutterBack;             // setting 269
  WORD imageShift;             // setting 459 (1 shifts)
  SHORT shiftX;                // setting 460
  SHORT shiftY;                // setting 461
  WORD scaling;                // setting 1281
  WORD scale;                  // setting 263, percent
  WORD shrink;                 // setting 1283: shrink the area instead of shifting it for a gutter
  WORD nupOrder;               // setting 264, 0-6
  WORD nupCount;               // 1, 2, 4, 8, 16 or 32
  WORD nupColumns;
  WORD nupRows;
  WORD orientation;   // 0 portrait, 1 landscape
  WORD cellRotation;  // the page turns in its cell
  WORD resolutionX;   // setting 20
  WORD resolutionY;
  WORD bookletNup;   // a booklet with an N-up above 1
  WORD booklet1291;  // setting 1291
  WORD creep;        // setting 324
  WORD booklet1292;  // setting 1292
  WORD edgeChoice;   // booklet edge choice: 1 or 2
  WORD posterColumns;
  WORD posterRows;
  WORD alignment;  // setting 382, 0-4
};

// What the placement reads of the job's state.
struct LayJobView {
  WORD duplex;          // 1 simplex, 2 duplex
  WORD placingStamp;    // a stamp or annotation is placed: no conversion to page-description units
  WORD posterVariant;   // the turned 2 x 1 poster: 0 none, 1 turn by +90, 2 turn by -90 degrees
  WORD reserved;
  DWORD printedPages;   // printed logical pages: the parity of a booklet-with-N-up page
};

// The cell description of one placement, device units. The transform space runs y up from the paper's lower
// edge; the edges keep the page's naming, so "top" holds the smaller y (the lower edge on paper) and "bottom"
// the larger.
struct CellLayout {
  FLOAT paperWidth;
  FLOAT paperLength;
  FLOAT printLeft;
  FLOAT printBottom;
  FLOAT printRight;
  FLOAT printTop;
  FLOAT targetPaperWidth;
  FLOAT targetPaperLength;
  FLOAT targetLeft;
  FLOAT targetBottom;
  FLOAT targetRight;
  FLOAT targetTop;
  WORD rotate180;
  WORD scaling;
  WORD scale;
  WORD landscape;
  WORD zero;
  WORD orientation;
  WORD duplexBinding;
  WORD nupOrder;
  WORD nupCount;
  WORD rotatedCells;
  WORD columns;
  WORD rows;
  WORD cellRotation;
  WORD bindingEdge;
  FLOAT gutterFront;
  FLOAT gutterBack;
  WORD shrink;
  WORD alignment;
  FLOAT marginLeft;
  FLOAT marginRight;
  FLOAT marginTop;
  FLOAT marginBottom;
  WORD imageShift;
  FLOAT shiftX;
  FLOAT shiftY;
  WORD posterVariant;
  FLOAT resolutionX;
  FLOAT resolutionY;
  FLOAT printTopOffset;  // the page's printable top as the drawing sees it (from the paper's top)
};

// A length in 0.1 mm at a resolution in dots per inch.
FLOAT lay_TenthMmToDevice(LONG value, LONG resolution);

// Fills the cell description from the layout state; -1 for a zero resolution, printable size or grid.
[[nodiscard]] int lay_BuildCellLayout(const LayJobView* job, const LayLayoutState* layout, CellLayout* out);

// The page transform of a cell (index below 32) on side 0 or 1 of the sheet, in page-description units unless
// the layout is a booklet with N-up or a stamp is placed (then device units). 0, or -1 for a cell index of 32
// or more, a side other than 0 and 1, or a zero resolution, paper, cell or scale size.
[[nodiscard]] int lay_CellTransform(const LayJobView* job, LayMatrix* out, const LayLayoutState* layout,
                                    DWORD cell, DWORD side);
// The same on a prepared cell description, for the cell at (column, row).
[[nodiscard]] int lay_CellTransformOf(const CellLayout* cell, DWORD column, DWORD row, DWORD side,
                                      BOOL toPdl, LayMatrix* out);

// Cell scale k: 1 with the scaling switch, else the page's printable size fitted into the cell.
FLOAT lay_CellScale(const CellLayout* cell, FLOAT cellWidth, FLOAT cellHeight);
// Alignment code of a booklet page by the parity of its index.
WORD lay_AlignmentCode(DWORD pageIndex, WORD turn, WORD alignment);
// min(a / b, b / 2a); 0 when a or b is not positive. The booklet half page is the printable part of the sheet
// scaled by this ratio (lay_BookletCellMatrix); the N-up cells inside it divide lay_BookletHalfSheet.
FLOAT lay_HalfPageRatio(FLOAT a, FLOAT b);


// Converts a device-unit cell matrix into page-description units: T x F x M x S.
void lay_ToPdlSpace(const CellLayout* cell, LayMatrix* m);
// Converts a device-unit cell matrix (y up from the paper's lower edge) into the page's own drawing space (device
// units, y down from its printable corner): T x F x M x F x T^-1. A page kept for a replay is drawn in that space.
void lay_ToPageSpace(const CellLayout* cell, LayMatrix* m);
// m = m x translate(x, y); in 0.1 mm when tenthMm is set, else device units.
void lay_OffsetTransform(LayMatrix* m, FLOAT x, FLOAT y, BOOL tenthMm, LONG resolutionX, LONG resolutionY);
// Page-description matrix into the plug-in's device space (y down from the paper's top); paperLength in 0.1 mm.
void lay_ToPluginSpace(LayMatrix* m, LONG resolutionX, LONG resolutionY, LONG paperLength);
// A recorded matrix replayed with a placement: recorded x placement.
void lay_ReplayTransform(const LayMatrix* recorded, const LayMatrix* placement, LayMatrix* out);

// Transform of a stamp or annotation at (x, y) device units: the cell transform on the whole paper with the
// margins moved by the position, no turn, no scaling, N-up 1; further translated by the position when the
// page is a booklet page or turned. -1 as lay_CellTransform.
[[nodiscard]] int lay_StampTransform(const LayJobView* job, const LayLayoutState* layout, LONG x, LONG y,
                                     BOOL furtherOffset, LayMatrix* out);

// The layout of one page over the whole paper: the paper record as printable area, N-up 1, no scaling, no
// booklet.
void lay_WholePaperLayout(const LayLayoutState* layout, LayLayoutState* out);
