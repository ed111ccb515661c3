// Owner-drawn rows of the tray and paper-source lists: the tray's name, the size and orientation of its paper
// with an orientation icon, its paper type and its second media property, each in a column of its own and cut
// with an ellipsis when it does not fit. Also the small lookups of the tray settings of a tray value and of the
// settings that hold the user's names of custom paper types and media.
#pragma once

#include "ui/core/ctl_classes.h"
#include "win/types.h"


// Resource items of the rows.
constexpr LONG TRAY_ICON_PORTRAIT = 1011;  // orientation value 1
constexpr LONG TRAY_ICON_OTHER = 1012;     // any other orientation
constexpr UINT TRAY_STRING_ELLIPSIS = 477;
constexpr int TRAY_ELLIPSIS_CHARS = 7;
constexpr int TRAY_TEXT_CHARS = 255;

// Row kinds of ctl_DrawTrayRow.
constexpr int TRAY_ROW_LIST = 0;
constexpr int TRAY_ROW_COMBO = 1;

// Paper size values without an orientation of their own and with only the inner part of their name.
constexpr WORD TRAY_PAPER_UNKNOWN = 273;
constexpr WORD TRAY_PAPER_CUSTOM_RANGE = 275;
// Second media value "none": column 4 stays empty.
constexpr WORD TRAY_MEDIA_NONE = 17;

// Lookups of ctl_ReadNamedSettingText.
constexpr int TRAY_NAME_PAPER_TYPE = 0;
constexpr int TRAY_NAME_MEDIA = 1;

// The owner-draw handler of the tray lists (a ListDrawCallback): the class's entry drawing with
// ctl_DrawTrayRow as its text callback.
LONG_PTR ctl_OwnerDrawTrayListHandler(ItemContext* context, DRAWITEMSTRUCT* draw, const PageItemRecord* item,
                                      const ListSpec* spec, int mode);
// Draws the columns of one row at (x, y). 1 drawn; 0 when the entry's text cannot be read or the entry is not in
// the item's option list (column 1 is drawn all the same).
int ctl_DrawTrayRow(ItemContext* context, const PageItemRecord* item, DRAWITEMSTRUCT* draw, int kind, int x, int y);

// The paper-size, orientation and paper-type settings of a tray value. 1, 0 for a value that is not a tray.
int ctl_GetTraySettingIds(WORD trayValue, WORD* paperSizeId, WORD* orientationId, WORD* paperTypeId);
// The second media setting of a tray value. 1, 0 for a value that is not a tray.
int ctl_GetTrayMediaSettingId(WORD trayValue, WORD* mediaId);
// The setting holding the user's name of custom paper type 13-17 (6401-6405). 1, 0 for another value.
int ctl_GetPaperTypeNameId(WORD value, WORD* nameId);
// The setting holding the user's name of custom second media 11-15 (6411-6415). 1, 0 for another value.
int ctl_GetMediaNameId(WORD value, WORD* nameId);
// 1 when any id of the zero-terminated list lies in a tray setting range; 0 otherwise or for a null list.
int ctl_HasTraySettingId(const WORD* ids);

// Reads `settingId`; when its value has a name setting (lookup TRAY_NAME_*) reads the name: `named` is 1 when
// it is not empty and `text` points at it (owned by the settings record). 1, 0 for null outs or a failed read.
int ctl_ReadNamedSettingText(ItemContext* context, int lookup, WORD settingId, int* named, LPCWSTR* text);

// A copy of `text` cut at its last carriage return; with `trim` also without its last parenthesised part.
// The copy is freed with GlobalFree. 1/0.
int ctl_CopyColumnText(HMODULE module, LPCWSTR text, int trim, WCHAR** out);
// The size text cut at its last "(" (or, with `inner`, only the text inside its parentheses), a blank unless it
// already ends in one, then the orientation text. Freed with GlobalFree. 1/0.
int ctl_JoinSizeAndOrientation(HMODULE module, LPCWSTR sizeText, LPCWSTR orientationText, int inner, WCHAR** out);
// Draws the text (at most 255 characters, DT_NOPREFIX) between left and right; while it is wider, its last
// character gives way to the ellipsis. 1.
int ctl_DrawTextWithEllipsis(HDC dc, HMODULE module, int left, int top, int right, LPCWSTR text);
