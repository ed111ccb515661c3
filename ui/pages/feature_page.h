// The feature list page (the sheet's last tab) with its font-options and unit-choice dialogs: the list of the
// model's features with their values, the value combo and its detail controls, the required job text, the range
// field and the buttons that open the dialogs.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

struct EditSpec;

// Page indices.
constexpr LONG FEATURE_PAGE = 13;
constexpr LONG FONT_OPTIONS_PAGE = 4;
constexpr LONG UNIT_CHOICE_PAGE = 56;

// Controls of the feature page.
constexpr LONG FEATURE_LIST = 3300;
constexpr LONG FEATURE_VALUE_COMBO = 3303;
constexpr LONG FEATURE_VALUE_LABEL = 3304;
constexpr LONG FEATURE_NOTE_CHECK = 3292;
constexpr LONG FEATURE_NOTE_EDIT = 3294;
constexpr LONG FEATURE_RANGE_EDIT = 1010;
constexpr LONG FEATURE_RANGE_FOCUS = 1185;
constexpr LONG FEATURE_VERSION_BUTTON = 3312;

// Settings the page treats apart.
constexpr WORD FEATURE_SETTING_NO_VALUE = 0x9034;  // the binding every feature item ends with
constexpr WORD FEATURE_SETTING_RANGE = 11;
constexpr WORD FEATURE_SETTING_RANGE_SWITCH = 1324;
constexpr WORD FEATURE_SETTING_MONITOR = 1321;
constexpr WORD FEATURE_SETTING_TRAY = 469;
constexpr WORD FEATURE_SETTING_TEXT_ONLY = 1854;
constexpr WORD FEATURE_SETTING_SPLIT = 474;
constexpr WORD FEATURE_SETTING_SPLIT_PAGES = 475;
constexpr WORD FEATURE_SETTING_SPLIT_SIZE = 477;
constexpr WORD FEATURE_SETTING_NOTE_ON = 5146;
constexpr WORD FEATURE_SETTING_NOTE_TEXT = 5147;
constexpr WORD UNIT_SETTING_CHOICE = 473;
constexpr WORD UNIT_SETTING_VALUE = 470;

// Combo 3303's size in dialog units: wide for tray rows, narrow otherwise (both 83 high).
constexpr LONG FEATURE_COMBO_WIDE = 225;
constexpr LONG FEATURE_COMBO_NARROW = 125;
constexpr LONG FEATURE_COMBO_HEIGHT = 83;

// Resource strings.
constexpr UINT FEATURE_STRING_NO_OPTIONS = 392;
constexpr UINT FEATURE_STRING_RANGE = 700;
constexpr UINT FEATURE_STRING_NOTE_WARNING = 739;
constexpr UINT FEATURE_STRING_NOTE_TEXT_PART = 740;
constexpr UINT FEATURE_STRING_NOTE_ON_PART = 742;
constexpr UINT FEATURE_STRING_CAPTION = 265;
constexpr UINT FONT_OPTIONS_STRING_FIRST = 9256;  // 9256-9258: the lines of control 1315
constexpr LONG FONT_OPTIONS_NOTE = 1315;
constexpr int FONT_OPTIONS_NOTE_CHARS = 770;

// ---- Operations ------------------------------------------------------------------------------------------------

// The setting of list 3300's active binding on the context's page. 1 found, 0 otherwise.
int dlg_GetFeatureListSetting(const ItemContext* context, WORD* settingId);
// Shows, hides or dims the detail controls of the selected feature (the range field, the monitor note, the split
// fields). 1; 0 when a setting cannot be read (the controls stay as they were).
int dlg_ShowFeatureDetailControls(ItemContext* context);
// 0 only when edit 3294 is enabled and empty while check box 3292 is checked; 1 otherwise.
int dlg_HasRequiredText(const ItemContext* context);
// The missing-text warning naming settings 5146 and 5147; nothing is shown without their option lists or the
// strings. 1.
int dlg_WarnRequiredText(const ItemContext* context);
// Reads and parses the typed number of the edit; 0 when it parses and equals the stored value, 1 otherwise.
int dlg_TypedValueDiffers(const ItemContext* context, const PageItemRecord* item, const EditSpec* spec, LONG* value);

// ---- Item handlers ---------------------------------------------------------------------------------------------

LONG_PTR dlg_FeatureListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
LONG_PTR dlg_FeatureValueComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
LONG_PTR dlg_LowIntegrityCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
LONG_PTR dlg_RequiredTextEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
LONG_PTR dlg_RangeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData);
LONG_PTR dlg_FontOptionsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UnitChoiceButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
LONG_PTR dlg_VersionButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
LONG_PTR dlg_UnitChoiceComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);

// ---- Dialog procedures -----------------------------------------------------------------------------------------

INT_PTR dlg_FontOptionsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_UnitChoiceDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
