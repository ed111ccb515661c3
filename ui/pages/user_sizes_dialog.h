// The user paper sizes dialog of the device pages: twenty sizes, each with its form name, width, height and user
// name, edited in millimetres or inches within the model's limits and written at OK to the printer's spooler forms
// and its stored settings at once; a user without full access to the printer edits the names only.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

constexpr LONG USER_SIZES_PAGE = 24;
constexpr LONG USER_SIZES_TEMPLATE = 514;
constexpr int USER_SIZE_SLOTS = 20;
constexpr int USER_SIZE_NAME_CHARS = 33;  // a default or user name, terminator included
constexpr WORD USER_SIZE_NAME_BYTES = 14; // ANSI bytes of a user name
constexpr int USER_SIZE_FORM_CHARS = 31;  // a form name as the spooler takes it
// Controls.
constexpr LONG USER_SIZES_LIST = 1286;
constexpr LONG USER_SIZES_WIDTH = 1010;
constexpr LONG USER_SIZES_WIDTH_SPIN = 1029;
constexpr LONG USER_SIZES_HEIGHT = 1011;
constexpr LONG USER_SIZES_HEIGHT_SPIN = 1030;
constexpr LONG USER_SIZES_MILLIMETRES = 1565;
constexpr LONG USER_SIZES_INCHES = 1566;
constexpr LONG USER_SIZES_NAME_LABEL = 1274;
constexpr LONG USER_SIZES_NAME = 1204;
constexpr LONG USER_SIZES_DEFAULT = 1304;
constexpr LONG USER_SIZES_OK = 1306;
constexpr LONG USER_SIZES_CANCEL = 1305;
constexpr LONG USER_SIZES_WIDTH_RANGE = 1275;
constexpr LONG USER_SIZES_HEIGHT_RANGE = 1276;
constexpr LONG USER_SIZES_WIDTH_UNIT = 1278;
constexpr LONG USER_SIZES_HEIGHT_UNIT = 1279;
// Settings of slot i: width 5889 + i, height 5909 + i (0.1 mm), user name 5929 + i.
constexpr WORD USER_SIZE_SETTING_WIDTH = 5889;
constexpr WORD USER_SIZE_SETTING_HEIGHT = 5909;
constexpr WORD USER_SIZE_SETTING_NAME = 5929;
constexpr LONG USER_SIZE_NAME_SETTING_BYTES = 30;
// A slot without a form: A4.
constexpr WORD USER_SIZE_DEFAULT_WIDTH = 2100;
constexpr WORD USER_SIZE_DEFAULT_HEIGHT = 2970;
// Messages.
constexpr LONG USER_SIZES_IDS_CAPTION = 265;
constexpr UINT USER_SIZES_IDS_WIDTH = 372;
constexpr UINT USER_SIZES_IDS_HEIGHT = 373;
constexpr UINT USER_SIZES_IDS_NAME = 374;
constexpr UINT USER_SIZES_IDS_BAD_NAME = 425;
constexpr UINT USER_SIZES_IDS_RANGE = 700;
constexpr UINT USER_SIZES_IDS_NO_AREA = 728;
constexpr UINT USER_SIZES_IDS_REPLACED = 9392;
constexpr UINT USER_SIZES_IDS_SWAPPED = 9393;
constexpr UINT USER_SIZES_IDS_NOT_SAVED = 9396;
constexpr UINT USER_SIZES_IDS_MILLIMETRE_FORMAT = 9254;
constexpr UINT USER_SIZES_IDS_INCH_FORMAT = 9255;
// Answers of dlg_ValidateUserSizeField.
constexpr int USER_SIZE_VALID = 1;
constexpr int USER_SIZE_INVALID = -1;
constexpr int USER_SIZE_NO_AREA = -4;
constexpr int USER_SIZE_BELOW = -5;
constexpr int USER_SIZE_ABOVE = -6;

struct SheetState;

struct UserSizeEntry {
  WCHAR defaultName[USER_SIZE_NAME_CHARS];
  WORD paperCode;        // 0: the model has no user-size record for the slot
  WORD width;            // 0.1 mm
  WORD height;
  WCHAR userName[USER_SIZE_NAME_CHARS];
};

// The dialog's working list, kept in the sheet state's user-size slot while the dialog lives.
struct UserSizeList {
  UserSizeEntry slots[USER_SIZE_SLOTS];
  DWORD minWidth, minHeight, maxWidth, maxHeight;  // 0.1 mm; all 0 when the model has no user-size record
  WORD lastWidthPosition;
  WORD lastHeightPosition;
  DWORD messageShown;    // a message of the dialog is on screen: the leave it causes checks nothing
  WORD unit;             // 0 millimetres, 1 inches
  DWORD mayChangeSizes;  // 0: only the names can be changed
  LONG selected;         // the slot shown, and checked by the portrait rule when another is chosen
  DWORD showingName;     // the name field is being given the slot's name: its EN_CHANGE is no typing
  WCHAR goodName[USER_SIZE_NAME_CHARS];  // the selected slot's name as last shown or accepted: a refusal puts it back
};

// The dialog as a push-button sub-dialog (no check before it opens), for buttons 1065 of the device pages.
extern const DialogDefinition kUserSizesDialog;
extern const SubDialogSpec kUserSizesOpen;

INT_PTR dlg_UserSizesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Builds the working list of the dialog's sheet into the state's slot (a list there is replaced): the model's
// user-size papers, the forms of the printer, the names of the current stores, the locale unit and whether the
// printer (and so its forms) opens with full access. The list, null on failure.
UserSizeList* dlg_BuildUserSizeList(HWND dialog, void* settings, void* printerData);
// Frees the working list of the dialog's sheet and clears the slot. 1, 0 when there is no sheet state.
int dlg_FreeUserSizeList(HWND dialog);
UserSizeList* dlg_GetUserSizeList(HWND dialog);

// A length (0.1 mm, or 0.01 inch in unit 1) as the dialog shows it. 1, 0 when it does not fit `capacity`.
int dlg_FormatUserSize(LONG value, int unit, WCHAR* out, int capacity);
// The value of a typed length in the unit: 0.1 mm, or 0.01 inch; -1 for a text that is not a length (a second
// separator, more fraction digits than the unit shows, a character that is not a digit, more whole digits than
// any size has, or no decimal separator string).
LONG dlg_ParseUserSize(LPCWSTR text, int unit);
// The displayed limits of the list in its unit: {minimum width, minimum height, maximum width, maximum height}.
void dlg_GetDisplayedLimits(const SheetState* state, const UserSizeList* list, LONG limits[4]);

// Validates the width (1010) or height (1011) field for the selected slot and stores it: USER_SIZE_VALID or a
// negative answer (the slot kept).
int dlg_ValidateUserSizeField(ItemContext* context, UserSizeList* list, LONG control, LONG* typed);
// The portrait rule of a slot: 1 accepted; 0 after message 9393 with width and height swapped.
int dlg_CheckPortrait(HWND dialog, UserSizeList* list, LONG slot);
// Fills list 1286 with the slots (the sheet's unit), keeping the top index.
int dlg_FillUserSizeList(HWND dialog, const UserSizeList* list);

// OK's saves. Sizes: every slot's spooler form (set, or added when the printer has none of that name) and the
// width and height settings of the current stores and the printer's stored record. Names: the name settings
// likewise. 1 saved; 0 when the printer cannot be opened with the access the step needs (nothing changed); -1
// when a form or the record could not be written (the saves stop there).
int dlg_SaveUserSizeForms(HWND dialog, const UserSizeList* list, void* settings, void* printerData);
int dlg_SaveUserSizeNames(HWND dialog, const UserSizeList* list, void* settings, void* printerData);

// Item handlers of the dialog's controls.
LONG_PTR dlg_UserSizeListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UserSizeFieldProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UserSizeSpinProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UserSizeUnitProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UserSizeNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UserSizeDefaultProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UserSizeOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UserSizeCancelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
