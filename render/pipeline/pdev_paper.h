// The PDEV's two papers: the logical paper the application draws on and the physical sheet the device feeds,
// decided at enable from the paper fields, the output paper, the spooler forms and the model's paper records;
// and the unit conversions of the page geometry.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct PaperGeometry;
struct ModelRecord;

// ---- Units ---------------------------------------------------------------------------------------------------
// Single-precision arithmetic truncated toward zero, as the geometry has always been computed.

LONG pdev_MicronsToPageUnits(LONG microns);
LONG pdev_PageUnitsToMicrons(LONG units);
LONG pdev_PageUnitsToPixels(LONG units, LONG resolution);
// Tenths of a millimetre (model database and forms) to page units, through micrometres.
LONG pdev_TenthsToPageUnits(LONG tenths);

// ---- Papers --------------------------------------------------------------------------------------------------

// The paper codes that are no real paper size: the custom size and the twenty user paper slots.
constexpr WORD PDEV_CUSTOM_SIZE_CODE = 256;
constexpr WORD PDEV_CUSTOM_PAPER_CODE = 262;  // the model's custom paper: user paper slot 0
constexpr WORD PDEV_SAME_AS_DOCUMENT = 267;   // output paper "as the document"
// A requested size matches a model paper within this many tenths of a millimetre.
constexpr LONG PDEV_SIZE_TOLERANCE_TENTHS = 10;

// Resolves the logical paper, then the physical paper from it, then turns the logical paper for landscape.
// 1, or 0 when a spooler or model-database error other than a missing form or record stops it (the papers
// are left empty then, with no record held).
[[nodiscard]] int pdev_ResolvePapers(RenderPdev* pdev);

// Model paper records (type 10) read through the PDEV's readers; the caller owns what it gets (mdb_FreeRecord).
// Each answers the reader's status: 0 found, 2 not found, other codes are errors.
[[nodiscard]] int pdev_FindPaperByName(RenderPdev* pdev, LPCWSTR name, ModelRecord** record);
// The first paper in record order that is neither the custom size nor a user paper slot and whose smallest
// size lies within the tolerance of the size (page units) in both directions.
[[nodiscard]] int pdev_FindPaperBySize(RenderPdev* pdev, LONG width, LONG length, ModelRecord** record);
// The paper header item 8 names; a model that names none (or one it lacks) gives its first paper.
[[nodiscard]] int pdev_FindDefaultPaper(RenderPdev* pdev, ModelRecord** record);
// The paper with this code (the record id is the paper code).
[[nodiscard]] int pdev_FindPaperByCode(RenderPdev* pdev, WORD code, ModelRecord** record);

// Fills the geometry from the record: name, smallest size, margins (left and top from the first pair, the
// right and bottom edges from the second; all 0 when setting 383 is 1), landscape 0. The geometry takes the
// record over (an earlier record of the geometry is freed).
void pdev_PaperFromRecord(RenderPdev* pdev, PaperGeometry* paper, ModelRecord* record);
int pdev_IsPaperRange(const ModelRecord* record);
int pdev_PaperRangeHolds(const ModelRecord* record, LONG width, LONG length);
int pdev_PaperHasDeviceCode(const ModelRecord* record);
int pdev_PaperSmallerThan(const ModelRecord* record, LONG width, LONG length);
// Frees the geometry's record and clears it.
void pdev_FreePaper(PaperGeometry* paper);
