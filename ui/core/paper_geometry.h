// Paper geometry in tenths of a millimetre (model paper records, user and custom sizes, spooler forms), the zoom
// that fits the document paper onto the output paper (binding margin, poster grid) and the paper information
// label of the document pages with its item handler.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

struct DriverContext;
struct ItemContext;
struct ModelRecord;

// Settings read by the geometry and the label.
constexpr WORD PAPER_SETTING_PAPER = 8;
constexpr WORD PAPER_SETTING_OUTPUT = 262;
constexpr WORD PAPER_SETTING_ZOOM = 263;
constexpr WORD PAPER_SETTING_BINDING_EDGE = 267;
constexpr WORD PAPER_SETTING_BINDING_WIDTH = 268;
constexpr WORD PAPER_SETTING_PAGES_PER_SHEET = 295;
constexpr WORD PAPER_SETTING_GRID = 296;
constexpr WORD PAPER_SETTING_LAYOUT = 321;
constexpr WORD PAPER_SETTING_WHOLE_PAPER = 383;
constexpr WORD PAPER_SETTING_MANUAL_ZOOM = 1281;
constexpr WORD PAPER_SETTING_BINDING_ON = 1283;
constexpr WORD PAPER_SETTING_CUSTOM_WIDTH = 1863;
constexpr WORD PAPER_SETTING_CUSTOM_LENGTH = 1864;
// Output paper value "same as the paper".
constexpr LONG PAPER_OUTPUT_SAME = 267;
constexpr WORD PAPER_CODE_CUSTOM = 256;
constexpr WORD PAPER_CODE_FIRST_FORM = 512;
// Layout values and the grid of two pages side by side.
constexpr LONG PAPER_LAYOUT_POSTER = 1;
constexpr LONG PAPER_LAYOUT_BOOKLET = 2;
constexpr LONG PAPER_GRID_TWO_ACROSS = 258;

// Resource strings of the label.
constexpr UINT PAPER_STRING_NAME_BLANK = 2009;  // the character before a name's "(" dropped by mode 1
constexpr UINT PAPER_STRING_TO = 9242;          // before the output paper (at most 7 characters)
constexpr UINT PAPER_STRING_ZOOM = 9243;        // the zoom part with one number (at most 15 characters)
constexpr UINT PAPER_STRING_NO_ZOOM = 9244;     // the zoom part of layouts with several pages (at most 15)
constexpr int PAPER_INFO_CHARS = 128;

// Modes of uiu_TrimPaperName.
constexpr int PAPER_TRIM_AT_PAREN = 0;     // cut at the last "("
constexpr int PAPER_TRIM_NAME = 1;         // cut at the last "(" and the blank before it
constexpr int PAPER_TRIM_PAREN_PART = 2;   // remove the last "(...)" part

// Parts of a paper's geometry; the margin pairs are {left, bottom} and {right, top}. Every length is 0 or more.
struct PaperPair {
  LONG first;
  LONG second;
};

// Fills the requested parts (each may be null) of the paper code's geometry. 1, 0 when the code is unknown or a
// part cannot be had.
int uiu_GetPaperGeometry(DriverContext* context, void* settings, void* printerData, WORD code, WORD codeType,
                         PaperPair* size, PaperPair* printable, PaperPair* firstMargins, PaperPair* secondMargins);
// The printable size of the code: for a user or the custom size its size less the record's margins, held within
// the record's printable limits; for any other code the record's minimum printable size. 1/0.
int uiu_GetPrintableSize(void* settings, void* printerData, const ModelRecord* paper, WORD code, WORD codeType,
                         LONG* width, LONG* length);
// Trims a paper name in place by the mode (PAPER_TRIM_*). 1, 0 for a null text or another mode.
int uiu_TrimPaperName(WCHAR* text, int mode);
// The paper's size (whole-paper flag) or printable size. 1/0.
int uiu_GetSourceArea(DriverContext* context, void* settings, void* printerData, WORD code, WORD codeType,
                      int wholePaper, LONG* width, LONG* length);
// The area of the output paper the document is fitted into, after the binding margin and the poster grid. 1, 0
// when a read fails.
int uiu_GetTargetArea(DriverContext* context, void* settings, void* printerData, WORD outputCode, WORD codeType,
                      int wholePaper, LONG* first, LONG* second);
// The smaller of the two rounded ratios target / source in percent. 1, 0 when a read fails, a source extent is 0
// or a target extent is 0 or less.
int uiu_ComputeFitZoom(DriverContext* context, void* settings, void* printerData, WORD code, WORD outputCode,
                       WORD codeType, LONG* percent);
// Setting 263 under manual zoom, else the fit zoom of paper 8 onto output paper 262. 1, 0 on a read failure.
int uiu_GetEffectiveZoom(ItemContext* context, LONG* percent);
// The label text: the paper, the output paper when it differs, the zoom part. 1, 0 when a read or a string load
// fails.
int uiu_BuildPaperInfoText(ItemContext* context, WCHAR text[PAPER_INFO_CHARS]);
// Own handler of the paper information label: the class handler, then the label text and its tooltip.
LONG_PTR uiu_PaperInfoItemHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
