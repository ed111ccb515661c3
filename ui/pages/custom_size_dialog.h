// The custom paper size dialog: width and length of the user-defined paper size (paper code 256) in tenths of a
// millimetre, shown in millimetres or inches, each checked against the paper margins as it is typed; on OK the
// width may not exceed the length and the paper size must survive its constraint check.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/page_engine.h"
#include "ui/core/paper_geometry.h"
#include "win/types.h"

constexpr LONG CUSTOM_SIZE_PAGE = 55;
constexpr LONG CUSTOM_CONTROL_WIDTH = 3791;
constexpr LONG CUSTOM_CONTROL_LENGTH = 3792;
constexpr UINT CUSTOM_STRING_NO_AREA = 728;
constexpr UINT CUSTOM_STRING_SWAPPED = 9393;
constexpr UINT CUSTOM_STRING_RANGE = 700;

// The dialog as a push-button sub-dialog (no check before it opens).
extern const SubDialogSpec kCustomSizeDialog;

INT_PTR dlg_CustomSizeDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The edits' check of a committed width or length: 1 go on, 2 refuse (the stored value shown again), -1 error.
// `value` is the 8-byte slot of the new value in stored units; an inch value may be settled in it. Both edits are
// read with the format of the sheet's unit, not with that of the EditSpec it is handed.
LONG dlg_CheckCustomSizeValue(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec* spec,
                              const void* value, LONG_PTR extra);
// An inch value settled to the range or to the current value, so that rounding makes no drift. 1 settled.
int dlg_FitInchValueToRange(LONG* value, HWND page, ItemContext* context, const PageItemRecord* item, LONG shown,
                            LONG controlId);
// The width's or length's EditSpec for the page's unit, its number format in `format` (the caller's).
EditSpec dlg_CustomSizeEditSpec(const ItemContext* context, LONG controlId, NumberFormat* format);
// The width and length edits: the edit class run with a copy of their EditSpec set for the sheet's unit.
LONG_PTR dlg_CustomSizeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
LONG_PTR dlg_CustomSizeOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
// 1 when the width is at most the length; 0 after swapping them (both within their ranges) or when a value is
// missing or a swapped value would leave its range.
int dlg_CheckWidthNotAboveLength(HWND page, ItemContext* context, const PageItemRecord* item);
// 0 go on, 1 hold OK back (the paper size's constraint check was not accepted).
int dlg_ResolvePaperSizeOnOk(ItemContext* context);
