// Page margins and page overlays: at every page start the model paper and its margins go to the renderer; at
// every page end and at the end of the document the renderer says which overlays are due and this module draws
// them with ordinary GDI calls on the printer DC, between the renderer's overlay brackets: the stamp (framed,
// placed once or tiled, possibly turned) and the annotation texts, on an extra sheet at the end when asked.
#pragma once

#include "render/pipeline/esc_state.h"
#include "settings/placement_geometry.h"
#include "win/gdi_print.h"
#include "win/records.h"
#include "win/types.h"

// Settings this unit reads.
constexpr WORD DOC_SETTING_PAPER_SIZE = 8;
constexpr WORD DOC_SETTING_RESOLUTION = 20;
constexpr WORD DOC_SETTING_PAGES_PER_SHEET = 295;
constexpr WORD DOC_SETTING_STAMP_TEXT = 299;
constexpr WORD DOC_SETTING_STAMP_COLOUR = 301;
constexpr WORD DOC_SETTING_STAMP_FRAME = 302;      // 0 none, 1 box, 2 ellipse
constexpr WORD DOC_SETTING_STAMP_POSITION = 303;
constexpr WORD DOC_SETTING_STAMP_FONT = 304;       // LOGFONTW, height and width in points
constexpr WORD DOC_SETTING_ANNOTATION_PLACE = 321;
constexpr WORD DOC_SETTING_ANNOTATION_POSITION = 351;  // 351-356: positions of the six items
constexpr WORD DOC_SETTING_ANNOTATION_FONT = 357;
constexpr WORD DOC_SETTING_ANNOTATION_COLOUR = 373;
constexpr WORD DOC_SETTING_MARGINS_PER_USER = 463;
constexpr WORD DOC_SETTING_STAMP_TILED = 1288;
constexpr WORD DOC_SETTING_ANNOTATE_COUNTER = 1299;
constexpr WORD DOC_SETTING_ANNOTATE_DATE = 1300;

// The page-counter format (positional, the counter as argument 1).
constexpr UINT DOC_IDS_COUNTER_FORMAT = 5145;

// The default page margins record: the custom paper with 4.6 mm on every side.
constexpr WORD DOC_DEFAULT_PAPER_ID = 256;
constexpr WORD DOC_DEFAULT_MARGIN = 46;

// Frame kinds of doc_DrawOverlayText.
constexpr int DOC_FRAME_NONE = 0;
constexpr int DOC_FRAME_BOX = 1;
constexpr int DOC_FRAME_ELLIPSE = 2;

// The renderer's answer to the overlay query as the user interface reads its first two words: an extra end
// sheet is due, a stamp is due on the current page. The renderer fills the first as its "on top" stamp: a tiled
// stamp (setting 1288 on) spans the whole sheet, so it is due once a sheet is full, and at the document's end
// only for a part-filled last sheet, which the stamp reaches through an extra page that the renderer does not
// count (the extra-sheet escape holds its page count). The second is the stamp placed on each page (1288 off).
inline DWORD doc_ExtraSheetDue(const OverlayQuery& q) { return q.stampOnTop; }
inline DWORD doc_StampDue(const OverlayQuery& q) { return q.stampBelow; }

// STARTPAGE: the model paper of the job and its margins to the renderer. 1, or -1 without a DC, settings,
// PrinterData or when the renderer refuses the record.
int doc_SendPageMargins(HANDLE printer, HDC dc);
// ENDPAGE (event 0) and ENDDOC (event 1): the overlays the renderer asks for. 1 when nothing is due or the query
// or settings fail, else the result of the last drawing; -1 without a DC.
int doc_DrawPageOverlays(HANDLE printer, HDC dc, DWORD event);
// The stamp between the stamp brackets (the closing one always sent). 1, or -1.
int doc_DrawStampOverlay(HDC dc, void* settings, const OverlayQuery& query);
// StartPage and the extra-sheet escape with 1; EndPage and the escape with 0. 1 when the escape succeeded.
int doc_BeginExtraSheet(HDC dc);
int doc_EndExtraSheet(HDC dc);
// The annotation items between the annotation brackets (the closing one always sent). 1, or -1.
int doc_DrawAnnotationOverlay(HANDLE printer, HDC dc, void* settings, const OverlayQuery& query, DWORD event);
// The AnnotationInfo when the renderer holds none: the one filled at the start of the document, else one built
// from the spooler's job. 1, or 0.
int doc_BuildAnnotationInfo(HANDLE printer, HDC dc, void* out, void* settings);
// The spooler's JOB_INFO of the renderer's job in a new global block (the caller frees it), or null.
BYTE* doc_GetSpoolJobInfo(HANDLE printer, HDC dc, DWORD level);
// The page counter from the renderer when setting 1299 is on. 1, 0 when the renderer does not answer.
int doc_AddPageCounterText(HDC dc, AnnotationInfo* info, void* settings);
// The job's submission date and time (local) when settings 1300/1301 ask for them. 1, 0 when the time cannot be
// converted or formatted.
int doc_AddSubmitDateTime(AnnotationInfo* info, void* settings, const JOB_INFO_1W* job);
// The user-and-computer item when setting 1297 is on. 1, 0 without the renderer's PrinterData or a job state.
int doc_AddAnnotationUserText(HANDLE printer, HDC dc, AnnotationInfo* info, void* settings, const JOB_INFO_1W* job);
// One overlay text, framed or not, placed once or tiled (position code 0) in the page area (pageArea) or the
// printable area of the query. 1 when every placement was drawn, -1 otherwise.
int doc_DrawOverlayText(HDC dc, const OverlayQuery& query, LONG resolution, WORD position, const LOGFONTW& font,
                        LPCWSTR text, COLORREF colour, bool pageArea, int frame);
// The frame of placement `index`: for a box the four corners (top-left, top-right, bottom-right, bottom-left),
// for an ellipse its bounding box in corners[0] (left, top) and corners[1] (right, bottom); each inset by half
// the pen. `origin` is the frame's top left in the item. 1, or 0 for another kind.
int doc_OverlayFrameCorners(const PlacementTransform& placement, int frame, PlacementPoint origin,
                            PlacementPoint size, FLOAT penWidth, LONG index, PlacementPoint corners[4]);
