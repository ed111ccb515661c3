// Imposition arithmetic that needs no page store: cell orders, orientation codes, booklet sides and signatures.
#pragma once

#include "win/types.h"

constexpr WORD kLayOrderStates = 8;
constexpr LONG kLayEmptyPage = -100;
constexpr DWORD kLayMaxSignatures = 4096;

constexpr WORD kLayPageTurns = 4;
constexpr WORD kLayTurnUpright = 0;
constexpr WORD kLayTurnTopLeft = 1;
constexpr WORD kLayTurnUpsideDown = 2;
constexpr WORD kLayTurnTopRight = 3;

// Which way a placed page's top points on the sheet (y up, as fed): quarter turns counter-clockwise, 0-3, from the
// turn between the page's orientation and the layout's (landscape: setting 7; orientation: setting 294, or 7
// when it is 0) and the turn of its cell.
WORD lay_PageTurn(DWORD landscape, WORD orientation, WORD cellRotation);
// Order state of the cells (0-7) for an N-up order (setting 264) and the page turn: the cells as the order's name
// reads them with the sheet held so that its pages stand upright, whatever the grid.
WORD lay_CellOrderState(WORD nupOrder, WORD pageTurn);
// Column (from the left) and row (from the sheet's lower edge) of cell index (taken modulo columns x rows) in an
// order state; -1 for an empty grid or a state above 7.
[[nodiscard]] int lay_CellPosition(WORD state, DWORD index, WORD columns, WORD rows, DWORD* column, DWORD* row);

// Inputs of the orientation code of begin-page records.
struct LayOrientationInput {
  WORD booklet;       // the job is a booklet
  WORD bookletNup;    // booklet with N-up above 1
  WORD edgeChoice;    // booklet edge choice 1 or 2
  WORD nupCount;
  WORD posterTurned;  // the 2 x 1 poster (value 258)
  WORD reserved;
  DWORD landscape;
  WORD cellRotation;
};
// Orientation code for begin page: 0-4. Booklets and N-up take it from the job's first page; the caller keeps it.
DWORD lay_OrientationCode(const LayOrientationInput* in);

// Sides of the booklet range a..b; firstSingle: the first sheet carries one page.
DWORD job_BookletSideCount(DWORD a, DWORD b, BOOL firstSingle);

struct LayBookletRange {
  DWORD first;  // a
  DWORD last;   // b
};
// Page at side i, position e (0 or 1) of a range; kLayEmptyPage past the range's end. edgeChoice 1 or 2,
// outermostFirst already inverted for reverse order.
LONG job_BookletPageAt(const LayBookletRange* range, DWORD side, DWORD position, BOOL firstSingle,
                       WORD edgeChoice, BOOL outermostFirst);

// Signature ranges of a booklet of `pages` pages with k sheets per signature, in print order (reverse: last
// signature first). Answers the number of ranges written, or -1 for k = 0, no pages or too small an array.
[[nodiscard]] LONG job_PlanSignatures(DWORD pages, DWORD k, BOOL reverse, LayBookletRange* ranges,
                                      DWORD capacity);
// A signature of 4k pages (4k - 2 for the first with a single first sheet) is complete; false for k = 0.
BOOL job_IsSignatureComplete(DWORD pagesInRange, DWORD k, BOOL firstRange, BOOL firstSingle);
