// The commands that open, close and eject each physical page: page and sheet begins with their tray and paper
// codes, page output and end, blank pages and blank backs, page values and duplex switching. Every function
// answers 0 on success and -1 on failure; the bytes go through the PDEV's command context.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct ModelRecord;
struct LayPrintableArea;

// Paper code of a custom size: the size follows in Ec.
inline constexpr BYTE kPaperCodeCustom = 'Q';
// A size-range paper of exactly A4 goes out as the fixed A4 code.
inline constexpr BYTE kPaperCodeA4 = 5;
inline constexpr WORD kA4Width = 2100;
inline constexpr WORD kA4Length = 2970;
// FE value of an empty page ejected without FB.
inline constexpr BYTE kFeEmptyPage = 17;

// Page kinds of the job state.
inline constexpr LONG JOB_PAGE_INSERTED_BLANK = 0;
inline constexpr LONG JOB_PAGE_INSERTED = 1;
inline constexpr LONG JOB_PAGE_APPLICATION = 2;

// The paper code and the size Ec carries for a paper of `width` x `length` (0.1 mm) and its model record
// (null when the model has none): no record or a custom code: 'Q' with the size; a fixed-size paper: its code
// and (0, 0); a size-range paper must carry 'Q' (-1 otherwise) and gets the size, except exactly A4 which
// goes out as code 5 with (0, 0).
[[nodiscard]] int job_ChoosePaperCode(const ModelRecord* paper, WORD width, WORD length, BYTE* code, WORD* sendWidth,
                                      WORD* sendLength);
// The tray byte of a tray value: the low byte of the model's PDL code for it; -1 when the model has no such
// tray.
[[nodiscard]] int job_GetTrayByte(RenderPdev* pdev, WORD trayValue, BYTE* trayByte);
// The edge a tray feeds a paper by, from the model's entry for the two: 1 or 2; 0 when the model gives none.
LONG job_TrayFeedEdge(RenderPdev* pdev, WORD trayValue, SHORT paperValue);
// Whether the model lets a tray feed two-sided: the tray's two-sided byte and, for the bypass (tray value 4),
// the media type's byte (setting 388). A model that says nothing forbids nothing.
[[nodiscard]] BOOL job_TrayPrintsBothSides(RenderPdev* pdev, WORD trayValue);
// The valid word of a paper record: 1 when the model lets the paper be printed on both sides (its two-sided
// byte and, for a size of the user's own, the size within the paper's two-sided size range), else 0.
[[nodiscard]] WORD job_PaperPrintsBothSides(RenderPdev* pdev, const LayPrintableArea* paper);
// The colour byte of an application page (job colour class, else the page's); -1 for a page class other
// than 0, 1 or 2 under per-page detection.
[[nodiscard]] int job_ApplicationColourByte(const RenderPdev* pdev, BYTE* colour);

// Ec with its operands (sizes in millimetres), then AA with the orientation code from PDL 2.0.6 for codes
// 1-4.
[[nodiscard]] int job_WriteBeginPage(RenderPdev* pdev, BYTE colour, BYTE trayByte, BYTE paperCode, FLOAT width,
                                     FLOAT length, DWORD orientation);
// The paper value of the sheet: the job's paper (setting 262), or the document's paper (setting 8) when the
// job's paper is "as the document" (267).
SHORT job_SheetPaperValue(RenderPdev* pdev);
// The paper a page begin carries: the sheet's paper value (job_SheetPaperValue) and the PDEV's physical paper
// in tenths of a millimetre, upright (a paper turned for landscape is turned back).
void job_GetPagePaper(RenderPdev* pdev, LayPrintableArea* paper);
// Begin of a physical page of the application on the job's current tray (chosen by the side preparation).
// Remembers the page kind and whether the page went out as a custom size (RenderPdev::customPaper, the
// collector's size mark).
[[nodiscard]] int job_EmitPageStart(RenderPdev* pdev);
// Begin of an inserted physical page (blank, cover or separator sheet) on `trayValue`, which becomes the
// current tray; the page counts as blank until something is drawn on it.
[[nodiscard]] int job_EmitSheetStart(RenderPdev* pdev, WORD trayValue);

[[nodiscard]] int job_EmitPageOutput(RenderPdev* pdev);  // FB
[[nodiscard]] int job_EmitEndPage(RenderPdev* pdev);     // ED
[[nodiscard]] int job_EmitClipReset(RenderPdev* pdev);   // AR
// Aa with the page transform; nothing (0) unless the job is open, its pages started and a side in progress.
[[nodiscard]] int job_SetPageTransform(RenderPdev* pdev, const FLOAT m[6]);
// FF and AI from settings 1293 and 1294 (PDL 1.7.1 and later; nothing before).
[[nodiscard]] int job_EmitPageValues(RenderPdev* pdev);
// FH (0, 2), (1, 2) or (1, 1) for duplex values 1, 2 and 3, remembered as the job's duplex value; nothing for
// other values.
[[nodiscard]] int job_EmitDuplexMode(RenderPdev* pdev, LONG duplex);
// Per-page duplex switching before a side (PDL 2.0.8 with the snapshot's per-page duplex flag; nothing
// otherwise): the duplex setting (16) is read; when it changed, or with the same-paper flag the page's paper
// changed (`paperChanged`) and the current tray is 7, FC goes first if a duplex value was sent before; then
// FH with a changed value.
[[nodiscard]] int job_SwitchDuplex(RenderPdev* pdev, BOOL paperChanged);
// FC: the printer makes a blank page.
[[nodiscard]] int job_InsertSheetBreak(RenderPdev* pdev);
[[nodiscard]] int job_EmitFE(RenderPdev* pdev, BYTE value);
// An empty physical page on `trayValue`: sheet start, identity transform, FE 17 from PDL 2.0.0 (FB before),
// ED.
[[nodiscard]] int job_EmitBlankPage(RenderPdev* pdev, WORD trayValue);
// A blank back side: FC from PDL 1.9.3; before that, for kind 2 when `needsBackSide` (the imposition's answer
// for kind 2), an empty page on `trayValue`.
[[nodiscard]] int job_BlankBackSide(RenderPdev* pdev, WORD trayValue, int kind, BOOL needsBackSide);
