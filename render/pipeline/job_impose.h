// Imposition of the job's logical pages onto sides and sheets: the layout set-up, the side preparation with its
// trays, groups, separators and skipped backs, the cell transforms, the poster tiles and marks, and the replay
// of stored pages, booklets and copies at the end of the document. 0 on success and -1 on failure unless said
// otherwise.
#pragma once

#include "render/pipeline/job_plan.h"
#include "render/pipeline/lay_matrix.h"
#include "render/pipeline/lay_transform.h"
#include "win/types.h"

struct RenderPdev;

// Printable area (the page as drawn) and paper record (the job's paper) of the layout state, in 0.1 mm, from
// the PDEV's logical and physical paper.
int job_ComputePrintableArea(RenderPdev* pdev);
int job_ComputePaperArea(RenderPdev* pdev);
// At the job's first page: the layout settings decoded, both areas computed, the resolution set.
int job_SetUpLayout(RenderPdev* pdev);
// The placement part of the layout state set up again from the PDEV's settings and paper (the store request
// of escape 0x5040); the first tray, covers, separators and signatures kept.
int job_ReplaceLayout(RenderPdev* pdev);
// What the placement reads of the job.
LayJobView job_LayoutView(const RenderPdev* pdev);

// The tray of the next side: the model's rule, the first side's tray for booklet and N-up, the cover tray while
// cover kind 1 feeds.
SHORT job_PrepareTray(RenderPdev* pdev, const JobPlan& plan);
// TRUE when the job's paper follows the pages and the page's paper changed since the last side.
BOOL job_PaperChanged(RenderPdev* pdev);
// Whether the side of `tray` starts a new sheet after the first side: its tray differs from the current one
// or the page's paper changed. A paper change right after the single first side of a two-sided job with cover
// kind 1 (not ended by the default source) makes the current tray 7 when setting 265 is 7.
BOOL job_DetectSheetChange(RenderPdev* pdev, const JobPlan& plan, SHORT tray, BOOL paperChanged);
// Opens the page group the side needs (poster, booklet, stored or colour-detection), with its store when none
// is open; nothing when a group is open or none is needed.
int job_OpenSideGroup(RenderPdev* pdev, const JobPlan& plan);
// The stored or detection group opened ahead of a separator sheet, so that the separator belongs to it.
int job_OpenSeparatorGroup(RenderPdev* pdev, const JobPlan& plan);
// Sheets per signature of a booklet in signatures (setting 4364 for kind 1, 323 for kind 2); 0 for such a
// booklet without a usable count; 1 for a booklet of one range.
DWORD job_SignatureSheets(RenderPdev* pdev);
// Orientation code for the page begin (0-4).
LONG job_OrientationCode(RenderPdev* pdev);
// kind 0: a change skips the back; kind 1: the end of the document; kind 2: the cover or separator tray.
// 1 when the back of the current sheet is to be printed empty, else 0.
int job_NeedsBackSide(RenderPdev* pdev, int kind);
// The back of a printed front stays blank: an empty page when forced or in reverse order, the comment, and the
// side counted (inside a stored group when pages are stored).
int job_SkipBackface(RenderPdev* pdev, BOOL force);
// Separator sheets due before the next sheet (or, in reverse order, after the page just ended).
int job_EmitSeparators(RenderPdev* pdev);
// 1 when the page's images are turned by 90 degrees, else 0.
LONG job_DecideImageRotation(RenderPdev* pdev);
// The current logical page's placement: the cell transform, or the identity when the open group records it.
int job_SetCellTransform(RenderPdev* pdev);
// Transform of a stamp or annotation the user interface draws at (x, y) device units on the current page.
int job_StampTransform(RenderPdev* pdev, LONG x, LONG y, LayMatrix* out);
// Clips to the page as drawn, in device pixels from (0, 0) (turned for landscape), under the transform in force.
int job_ClipToPage(RenderPdev* pdev);
// Clips to the printable area of the sheet, in device pixels from its printable corner (turned for landscape), under
// the transform of an overlay placed at (0, 0) on the sheet.
int job_ClipToSheet(RenderPdev* pdev);
// Booklet with N-up: the transform of the whole logical page onto its half page (in the half's device units,
// recorded with the group and placed on the sheet by the replay) and the booklet scale. -1 when the job is no
// booklet with N-up or the layout places nothing.
int job_BookletHalfCell(const RenderPdev* pdev, LayMatrix* out, FLOAT* scale);
// An overlay over a booklet N-up side whose origin is (x, y) in page units: sends the transform that takes page
// units onto the side's half page at the booklet scale, from the half's corner; with `clip`, the clip is first
// set to the whole half under it. 0, or -1 when the job is no booklet with N-up or a command fails.
int job_PlaceOnBookletHalf(RenderPdev* pdev, LONG x, LONG y, BOOL clip);
// Poster marks of the sheet, before its page output.
int job_DrawPosterMarks(RenderPdev* pdev);
// The poster group replayed once per tile (last first in reverse order).
int job_ReplayPosterTiles(RenderPdev* pdev, DWORD group);
// Ends the group the side opened, by the job's mode (stored, booklet, poster or colour detection).
int job_EndSideGroup(RenderPdev* pdev);
// At the end of the document: the stored pages with copies, reverse order, covers and inserts, or the booklet.
int job_ReplayStoredPages(RenderPdev* pdev);
