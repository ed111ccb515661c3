// Placement of a booklet page onto one half of its sheet.
#pragma once

#include "render/pipeline/lay_matrix.h"
#include "render/pipeline/lay_transform.h"
#include "win/types.h"

// The transform of a booklet page drawn in device units (page: its printable area as recorded with its group,
// landscape as drawn) onto half `cellSide` of the sheet (the paper record of the layout), in page-description
// units. The sheet is split across its length: half 1 is the half away from the paper's lower edge. The page
// turns by 90 degrees so that its top lies along the sheet's right edge and is scaled to fit its half, less the
// creep at the half's outer edge (settings 1291 and 1292 on). Without N-up it is aligned in its half by the
// alignment code of its page index (`pageIndex`, from 0 in the booklet), turned by 180 degrees by the
// 180-degree choice and moved by the image shift; a booklet with N-up fills its half. Edge choice 2 turns the
// whole by 180 degrees. -1 for a zero resolution, size or a side other than 0 and 1.
[[nodiscard]] int lay_BookletCellMatrix(const LayLayoutState* layout, const LayPrintableArea* page,
                                        DWORD pageLandscape, DWORD cellSide, DWORD pageIndex, LayMatrix* out);
// The half of a booklet sheet as the page its N-up cells divide: the sheet's printable length halved across,
// its printable width along, without margins (0.1 mm). Placed by lay_BookletCellMatrix with no turn and no
// scaling.
LayPrintableArea lay_BookletHalfSheet(const LayLayoutState* layout);
// The transform of a logical page into N-up cell `cell` of a booklet half page, in the half page's device
// units (origin at its top-left, y down): what lay_BookletCellMatrix then places on the sheet. The cell's
// alignment follows the parity of the half page (printed pages / N-up count). -1 as lay_CellTransform.
[[nodiscard]] int lay_BookletNupCell(const LayJobView* job, const LayLayoutState* layout, DWORD cell,
                                     LayMatrix* out);
// The whole logical page onto the booklet half page it belongs to, as a page of its own on the half: the
// transform in the half page's device units (as lay_BookletNupCell gives a cell's) and the booklet scale, the
// size of the page on the half over its drawn size. Stamps and annotations over a booklet N-up side are placed
// with it. -1 as lay_CellTransform.
[[nodiscard]] int lay_BookletPageOnHalf(const LayJobView* job, const LayLayoutState* layout, LayMatrix* out,
                                        FLOAT* scale);
