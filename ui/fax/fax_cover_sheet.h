// The cover-sheet dialog of the fax page (kind of cover sheet, form file, title and comment, sender, cover
// options and the live preview) and the form dialog with the user's ten most recent form files.
#pragma once

#include <string>
#include <vector>

#include "joboutput/fax_cover_layout.h"
#include "ui/core/page_tables.h"
#include "win/records.h"
#include "win/types.h"

// Settings.
constexpr WORD FAX_SET_COVER_KIND = 377;   // 0 built in, 1 and 2 drawn from a form file
constexpr WORD FAX_SET_FORM_PATH = 1830;   // text of 258 bytes
constexpr WORD FAX_SET_COVER_1804 = 1804;
constexpr WORD FAX_SET_COVER_1805 = 1805;
constexpr WORD FAX_SET_COVER_1806 = 1806;
constexpr WORD FAX_SET_COVER_1807 = 1807;
constexpr WORD FAX_SET_COVER_1808 = 1808;
constexpr WORD FAX_SET_COVER_1809 = 1809;
constexpr WORD FAX_SET_RESOLUTION = 20;
constexpr DWORD FAX_FORM_PATH_CHARS = 129;

// Controls of the cover-sheet dialog.
constexpr int FAX_IDC_SAMPLE_PRINT = 4101;
constexpr int FAX_IDC_COVER_KIND = 4103;
constexpr int FAX_IDC_FORM_NAME = 4104;
constexpr int FAX_IDC_CHOOSE_FORM = 4105;
constexpr int FAX_IDC_SENDER_BUTTON = 4106;
constexpr int FAX_IDC_COVER_TITLE = 4107;
constexpr int FAX_IDC_COVER_COMMENT = 4108;
constexpr int FAX_IDC_COVER_379 = 4109;
constexpr int FAX_IDC_COVER_1806 = 4110;
constexpr int FAX_IDC_COVER_1807 = 4111;
constexpr int FAX_IDC_COVER_1808 = 4112;
constexpr int FAX_IDC_COVER_1809 = 4113;
constexpr int FAX_IDC_COVER_1805 = 4114;
constexpr int FAX_IDC_COVER_1804 = 4115;
constexpr int FAX_IDC_COVER_SENDER = 4116;
constexpr int FAX_IDC_PREVIEW = 4117;
// Controls of the form dialog.
constexpr int FAX_IDC_FORM_FOLDER = 4201;
constexpr int FAX_IDC_FORM_COMBO = 4202;
constexpr int FAX_IDC_FORM_BROWSE = 4209;

// Resources.
constexpr UINT FAX_IDS_FORM_MISSING_COVER = 5018;
constexpr UINT FAX_IDS_FORM_BAD_NAME = 5032;
constexpr UINT FAX_IDS_FORM_MISSING = 5033;
constexpr UINT FAX_IDS_COMMENT_TOO_LONG = 5090;
constexpr UINT FAX_IDS_HIDDEN_TEXT_0 = 5093;
constexpr UINT FAX_IDS_HIDDEN_TEXT_OTHER = 5094;
constexpr UINT FAX_IDS_FACE_MAIN = 5096;
constexpr UINT FAX_IDS_FACE_OTHER = 5097;
constexpr UINT FAX_IDB_COVER_FORM = 5060;
constexpr UINT FAX_IDB_COVER_PLAIN = 5061;
constexpr UINT FAX_IDB_COVER_WIDE = 5065;
constexpr WORD FAX_LANGUAGE_JAPANESE = 1041;
constexpr int FAX_TITLE_BYTES = 40;
constexpr int FAX_COMMENT_LINES = 16;
constexpr int FAX_COMMENT_LINE_BYTES = 40;
constexpr int FAX_COMMENT_LIMIT = 670;
constexpr int FAX_HIDDEN_TEXT_CHARS = 28;

// ---- Form files ------------------------------------------------------------------------------------------

// 1 when the file name of the path (after its last "\") holds exactly one "." with at most 8 characters
// before it.
int fax_IsAcceptableFormName(LPCWSTR path);
// The display name (the file name up to its first ".") and the folder (the path before the last "\").
void fax_SplitFormPath(LPCWSTR path, std::u16string* name, std::u16string* folder);
// 1 when the file opens for reading.
int fax_FileOpensForReading(LPCWSTR path);
// The path of the cover form the driver ships in its own folder (the file the model's header names), the
// form the form dialog offers before the user has chosen any; empty when the model names none, the name is
// not one the form dialog accepts or the file is not there.
std::u16string fax_GetShippedFormPath(HWND page);

// ---- The preview ------------------------------------------------------------------------------------------

// One text of the preview as it is drawn: pixel position in the control, font height, face and text.
struct PreviewText {
  int x;
  int y;
  LONG height;
  std::u16string face;
  std::u16string text;
};
// The cover's inputs: the first recipient (zero for an empty list), the title and comment as the edits hold them,
// and the cover settings (379 as 0 for fewer than two recipients). 1; 0 when a setting cannot be read.
int fax_BuildCoverData(HWND dialog, void* settings, void* printerData, CoverRecipient* recipient,
                       CoverSheetFields* fields);
// Lays the cover out and places its texts at the preview's scale for the resolution of setting 20 (a default
// when it is not positive). 1; 0 when the data or the layout cannot be had.
int fax_LayoutPreviewTexts(HWND dialog, std::vector<PreviewText>* texts);
// Where a text of the preview is drawn, in the installed font of its face at `em` pixels high, and what it covers.
struct PreviewPlacement {
  int x;
  int y;
  LONG em;
  SIZE extent;
  LOGFONTW font;
};
// Places the texts on `dc`, over the page picture already drawn there. At the page's scale a text of 10 points is
// 3 pixels high, a speck: each text is drawn at the least height a person can read (or its own where that is
// larger), smaller only to end before the next text on its line. The lines between two of the picture's rules
// move apart as far as their heights need, staying between the rules; where the rules leave too little room the
// line of the smallest own height gives up a pixel first, never going below its own height. A text alone on its
// line that the larger face would carry further right than any text reaches at its own height (the right-aligned
// title) is moved left to end there. 1; 0 when a face is not installed (the control is then left to its own
// painting).
int fax_PlacePreviewTexts(HDC dc, const std::vector<PreviewText>& texts, std::vector<PreviewPlacement>* placed);
// The font height in the preview of a size in tenths of a point at resolution r.
LONG fax_PreviewFontHeight(WORD sizeTenths, LONG resolution);
// A position in tenths of a millimetre as a preview pixel.
int fax_PreviewPixel(WORD tenths, LONG resolution);
// Invalidates the control's client area.
int fax_InvalidateControl(HWND dialog, int controlId);
// The window procedure that paints the preview control.
LRESULT fax_PreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Outside the Japanese resource language: hides the item's setting, or with `optionOnly` its option of value 0.
// 1 when something was hidden.
int fax_HideForLanguage(HWND dialog, const PageItemRecord* item, WORD language, int optionOnly);

// ---- Item handlers ----------------------------------------------------------------------------------------

LONG_PTR fax_PreviewProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverTitleEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverCommentEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverCode1805Proc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverText1806Proc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_LanguageOptionComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_LanguageOnlyComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_FormNameProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverSenderComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverClearProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverStatusProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_FormComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_FormBrowseProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_FormClearProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_FormOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);

// The cover-sheet dialog (opened by the fax page's cover-sheet button) and the form dialog.
extern const DialogDefinition kFaxCoverSheetDialog;
extern const DialogDefinition kFaxFormDialog;
