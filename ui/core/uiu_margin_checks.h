// Margin checks of one edit and of the user and custom papers, the reset of margins that no longer fit, and
// the warning texts a sheet shows after it is applied (the WarningPair).
#pragma once

#include "settings/constraint_engine.h"
#include "settings/paper_margins.h"
#include "win/types.h"

struct DriverContext;
struct ItemContext;
struct UnitFlags;

constexpr int MSG_FLAGGED_PAPERS = 21;
constexpr WORD MSG_SETTING_ORIENTATION = 7;
constexpr WORD MSG_SETTING_MARGINS_PER_USER = 463;
constexpr int MSG_MARGIN_CHANGES = 0;     // mode: a margin changes; any other mode: a paper dimension changes
constexpr int MSG_FITS = 1;
constexpr int MSG_MISFIT = -1;
constexpr int MSG_CHECK_ERROR = 0;

// Resource strings of the warnings.
constexpr UINT MSG_STRING_MM = 460;
constexpr UINT MSG_STRING_MARGIN_LINE = 706;   // paper description, default margin text
constexpr UINT MSG_STRING_MARGINS_RESET = 729;
constexpr UINT MSG_STRING_MARGINS_DO_NOT_FIT = 747;
constexpr UINT MSG_STRING_SIZE_TIMES = 736;
constexpr int MSG_WARNING_CHARS = 1024;

// The texts a sheet shows after an apply, first then second; each a global block or null.
struct WarningPair {
  WCHAR* first;
  WCHAR* second;
};

// One edit of the margin record (mode 0: edge `index` becomes `value`) or of the paper (other modes: dimension
// `index`, 0 width or 1 length, becomes `value`) against the other side of its axis. 1 fits, -1 does not, 0
// error.
int msg_CheckMarginFits(const ItemContext* context, const LONG margins[4], WORD paper, int index, LONG value,
                        int mode);
// The check itself; `dimensions` {width, length} (null: the paper's own) and `margins` (mode 0) as given.
// Negative margins never fit.
int msg_CheckMarginAxis(HANDLE printer, const ResolveContext* rc, WORD paper, int index, const LONG* margins,
                        const LONG* dimensions, const PaperMarginList* list, int perUser, int mode);
// Lists (once each, at most 21) the user and custom papers whose stored margins do not fit their size. 1 when
// every paper fits, -1 when one does not, 0 on error.
int msg_FindPapersWithBadMargins(HANDLE printer, void* settings, void* printerData, DriverContext* context,
                                 int perUser, SHORT flagged[MSG_FLAGGED_PAPERS]);
// Gives the listed papers 46 on every side (the user's own values, or the printer-wide list, saved), then sets
// setting 463 to the per-user flag. 1, 0 on failure.
int msg_ResetPaperMargins(HANDLE printer, const ResolveContext* rc, int perUser,
                          const SHORT flagged[MSG_FLAGGED_PAPERS]);
// "4.6 mm": the default margin with one decimal and string 460. 1/0.
int msg_FormatDefaultMarginText(HMODULE resource, WCHAR** out);
// The custom paper's model name, or "name (W x L mm)" of a user paper; then string 729. 1/0.
int msg_DescribeUserPaper(HMODULE resource, const ResolveContext* rc, WORD paper, WCHAR** out);
// One line of string 706 per listed paper, appended to *text (append flag), or as a new text (string id -3) or
// formatted into string `stringId`. 1 (also with nothing listed), 0 on failure.
int msg_BuildMarginWarningText(HMODULE resource, const ResolveContext* rc, LONG stringId,
                               const SHORT flagged[MSG_FLAGGED_PAPERS], WCHAR** text, int append);
// For a sheet that may not write the margins: one line per listed paper, its description and string 747 (its
// margins do not fit), appended after a blank line to *text (append flag) or as a new text. 1 (also with
// nothing listed), 0 on failure.
int msg_BuildMarginMisfitText(HMODULE resource, const ResolveContext* rc, const SHORT flagged[MSG_FLAGGED_PAPERS],
                              WCHAR** text, int append);
// Flags of msg_BuildSettingsWarnings.
constexpr DWORD MSG_WARN_VALIDATE = 1;
constexpr DWORD MSG_WARN_POSTER = 2;
// The validation, margin and poster warnings of an apply. 1 with the pair, or with null when there is nothing
// to say; 0 with null on failure. Printer-wide margins (setting 463 = 0) are reset only for a page window
// whose sheet may edit the printer's settings; otherwise the papers are only named in the warning.
int msg_BuildSettingsWarnings(HMODULE resource, HANDLE printer, DriverContext* context, void* settings, void* unused,
                              void* printerData, int kind, DWORD flags, int marginSwitch, LONG stringId,
                              const UnitFlags* units, HWND pageWindow, WarningPair** out);
// Index 0 or 1: that text and error 0; a larger index: null and error 1; a null pair: null and error 0.
LPCWSTR msg_GetWarningText(const WarningPair* pair, int index, int* error);
int msg_FreeWarningPair(WarningPair** pair);
