// The sub-dialogs of the paper source and finishing page (print build): the details of setting 441 (page 10),
// the finishing details with the paper filter and the hint (20), the paper-type details with their note (21),
// the variants of setting 448 (38), the picture dialog of setting 438 (40), setting 453 (41), and the two
// dial-list dialogs with the number-list field (37 and 48).
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/pic_core.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

struct ModelDatabase;
struct ModelRecord;
struct SheetState;

// The dialogs as push-button sub-dialogs, for the page's buttons: 1001 opens 10, 1003 opens 20, 2832 opens 40,
// 1008 opens 41; 1004 opens 21, 37 or 48 by the dial-list mode.
extern const SubDialogSpec kSourceDialog10;
extern const SubDialogSpec kSourceDialog20;
extern const SubDialogSpec kSourceDialog21;
extern const SubDialogSpec kSourceDialog37;
extern const SubDialogSpec kSourceDialog40;
extern const SubDialogSpec kSourceDialog41;
extern const SubDialogSpec kSourceDialog48;

INT_PTR dlg_Dialog10Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_Dialog20Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_Dialog21Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_Dialog37Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_Dialog38Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_Dialog40Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_Dialog41Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_Dialog48Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Settings, controls, strings and capabilities.
constexpr WORD SRC_SETTING_ORIENTATION = 7;
constexpr WORD SRC_SETTING_PAPER = 8;
constexpr WORD SRC_SETTING_DUPLEX = 16;
constexpr WORD SRC_SETTING_FOLD = 328;
constexpr WORD SRC_SETTING_FINISHING = 343;
constexpr WORD SRC_SETTING_FEED = 1313;
constexpr WORD SRC_SETTING_NOTE_KIND = 332;
constexpr WORD SRC_SETTING_NOTE_SOURCE = 333;
constexpr WORD SRC_SETTING_PAPER_TYPE = 388;
constexpr WORD SRC_SETTING_FOLD_EDGE = 437;
constexpr WORD SRC_SETTING_PICTURE = 438;
constexpr WORD SRC_SETTING_448 = 448;
constexpr WORD SRC_SETTING_449 = 449;
constexpr WORD SRC_SETTING_450 = 450;
constexpr WORD SRC_HEADER_PAPER_CODES = 34;
constexpr LONG SRC_CONTROL_PAPER = 1529;
constexpr LONG SRC_CONTROL_HINT = 1524;
constexpr LONG SRC_CONTROL_PICTURE20 = 1527;
constexpr LONG SRC_CONTROL_PICTURE20_PLACE = 3620;
constexpr LONG SRC_CONTROL_NOTE = 1572;
constexpr LONG SRC_CONTROL_NOTE_SECOND = 1573;
constexpr LONG SRC_CONTROL_PICTURE40 = 3465;
constexpr LONG SRC_CONTROL_448_STATUS = 1772;
constexpr LONG SRC_CONTROL_448_FIRST = 1773;
constexpr LONG SRC_CONTROL_448_SECOND = 1774;
constexpr UINT SRC_STRING_HINT_FIRST = 441;
constexpr UINT SRC_STRING_HINT_SECOND = 442;
constexpr UINT SRC_STRING_HINT_FIRST_ALT = 748;
constexpr UINT SRC_STRING_HINT_SECOND_ALT = 749;
constexpr DWORD SRC_CAP_HINT_ALT = 0x20;
constexpr DWORD SRC_CAP_PICTURE_ALT = 0x80000000u;
constexpr int SRC_CAP_BIT_NOTE = 37;
// The radio texts of dialog 38: the option's text and its suffix within this many characters.
constexpr int SRC_RADIO_TEXT_CHARS = 64;

// Item handlers.
LONG_PTR dlg_Dialog20PaperComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_Dialog20HintLabelProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_Dialog20PictureProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_Dialog21NoteProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_Setting448StatusProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_Setting448RadioProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
// The items that only mean something while their dialog's choice is made, dimmed with their labels while it is
// not: the paper feed of dialog 10 (1313), the finishing of dialog 20 (343, the paper combo and the hint keep
// their own handlers inside), the banner sheet's tray and paper of dialog 21 (332 off).
LONG_PTR dlg_Dialog10FeedItemProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_Dialog20FinishingItemProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_Dialog21BannerItemProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);

// The hint string of dialog 20 for paper size, orientation, 328 and 437 (PAGE_NONE: none); `alternate` picks
// 748/749 over 441/442.
LONG dlg_Dialog20HintString(LONG paper, LONG orientation, LONG fold, LONG foldEdge, bool alternate);
// Shows or hides dialog 21's note. 1 when the decision could be made, 0 otherwise (nothing changed).
int dlg_UpdateDialog21Note(ItemContext* context, const PageItemRecord* item);
// The picture builder of dialog 40: 0 with a one-layer list, PIC_FAILED on bad arguments or without a bitmap.
int dlg_Dialog40PictureBuilder(HMODULE module, HWND page, LONG controlId, PreviewLayer** layers, HPALETTE* palette);

struct ValueIdEntry {
  WORD value;
  LONG id;
};
// The id of the first entry whose value equals the current value of the active binding of the control's item
// on the window's page; PAGE_NONE without such an entry, page, item or value, or for bad arguments.
LONG pui_MapItemValueToId(HWND page, const ValueIdEntry* table, int count, LONG controlId);
// 1 with 449 (448 is 0, 1 or 6) or 450 (2, 3 or 4); 0 when 448 cannot be read or has no variant.
int dlg_GetSetting448Binding(ItemContext* context, WORD* settingId);
// The value of a typed slot as 16 bits: the low 16 bits for types 1-5 and 10, the byte for type 8; 0 otherwise.
WORD ddm_TypedValueAsShort(WORD valueType, const void* value);
// A counted array of a header item (`width` bytes an element) in a new block (mdb_FreeBlock). The count is
// checked against what the database holds before anything is read. 0 with both outputs (count 0 and no array
// for an empty item or no memory), the read's error code, 1 for missing arguments or an item the database does
// not have.
int mdb_ReadHeaderArray(ModelDatabase* reader, WORD item, WORD width, WORD* count, void** array);
// A new copy (GlobalFree) of a ValueLabelSpec of kind 2 with the string id. 1, 0 for a missing argument, another
// kind or no memory.
int ctl_CopyValueLabelSpec(const ValueLabelSpec* spec, LONG stringId, ValueLabelSpec** copy);
