// The static records of the table-driven pages (page descriptors, dialog definitions, item tables and item
// records), the value record of a binding and the per-message item context the engine hands to item handlers.
#pragma once

#include <cstddef>

#include "win/types.h"
#include "win/user.h"

struct DriverContext;
struct PageItemRecord;
struct ItemContext;

// "None" in control, string and help id fields; the page index of a plain dialog without item table.
constexpr LONG PAGE_NONE = -3;
constexpr LONG PAGE_PLAIN_DIALOG = -4;
// Page indices 0-57 name the slots of a sheet's page registry.
constexpr LONG PAGE_INDEX_COUNT = 58;

// Page kinds, the dispatch key of a page window.
constexpr SHORT PAGE_KIND_SHEET = 1;      // a tab of the driver's property sheet
constexpr SHORT PAGE_KIND_SUBSHEET = 3;   // a tab of a sub-sheet opened by a push button
constexpr SHORT PAGE_KIND_SUBDIALOG = 4;  // a modal sub-dialog opened by a push button

// User-interface-only setting ids without a stored value; 0x9034 marks a label that is cleared.
constexpr WORD SETTING_UI_FIRST = 0x9000;
constexpr WORD SETTING_UI_LAST = 0x9033;
constexpr WORD SETTING_CLEARED_LABEL = 0x9034;

// Evaluation mask of a binding.
constexpr WORD BIND_EVAL_ALL_OPTIONS = 1;    // at set-active, every option of the list
constexpr WORD BIND_EVAL_CURRENT = 2;        // at each refresh, the current option

// Item flags word.
constexpr WORD ITEM_FLAG_KEEP_ENABLED = 1;   // stays enabled under the no-edit rule
constexpr WORD ITEM_FLAG_NOT_COLLECTED = 2;  // left out when a page collects its settings
constexpr WORD ITEM_FLAG_LABEL_FOLLOWS = 4;  // under the no-edit rule the label follows the control

// An item handler and a class default handler: (context, message, wParam, lParam, item, class data).
using ItemHandler = LONG_PTR (*)(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);

struct SettingBinding {
  WORD settingId;
  WORD evalMask;  // BIND_EVAL_*
};
static_assert(sizeof(SettingBinding) == 4);

struct PageItemRecord {
  LONG controlId;                   // PAGE_NONE: a page-level item without a control
  LONG bindingCount;
  const SettingBinding* bindings;
  WORD controlClass;                // 0 no class handler, 1-15
  ItemHandler handler;              // the item's own, or null for the class default
  const void* classData;
  LONG labelControlId;              // PAGE_NONE: none
  LONG accessKeyStringId;           // PAGE_NONE: none
  const WORD* flags;                // ITEM_FLAG_* word, or null
};

// {control id, help id} pairs ended by control id 0.
struct HelpMapEntry {
  DWORD controlId;
  DWORD helpId;
};

struct PageItemTable {
  const PageItemRecord* items;
  DWORD itemCount;
  DWORD pageHelpId;
  const HelpMapEntry* helpMap;
  const LONG* noEditControls;       // ended by PAGE_NONE; may be null
  DWORD rebind;                     // 0 in the static table; the sheet's copy carries the apply mark
};

// The short form, used by the push buttons that open a sub-dialog or sub-sheet.
struct DialogDefinition {
  LONG templateId;
  DLGPROC dialogProc;
  LONG pageIndex;                   // PAGE_PLAIN_DIALOG: no item table
  LONG titleStringId;               // PAGE_NONE unless a Part's table names one
  WORD titleSettingId;              // caption (sub-dialog) or tab title (tab) from this setting's name
};

struct PageDescriptor;

// The sheet-page form: the short form's fields and the page's sub-dialog pages.
struct SheetPageDefinition {
  LONG templateId;
  DLGPROC dialogProc;
  LONG pageIndex;
  LONG titleStringId;
  WORD titleSettingId;
  const PageDescriptor* subPages;
  DWORD subPageCount;
};

struct PageDescriptor {
  LONG pageIndex;                           // 0-57
  const PageItemTable* itemTable;           // or null
  const SheetPageDefinition* definition;    // null for the pages of sub-dialogs
};

// A setting and its value: the 8-byte slot holds the number, or a pointer to the text of type 6. Setting id 0
// marks an unused record.
struct SettingValue {
  WORD settingId;
  WORD valueType;
  DWORD size;
  BYTE value[8];
};
static_assert(sizeof(SettingValue) == 16 && offsetof(SettingValue, value) == 8);

// One per dispatched message; the engine owns it for the length of the message.
struct ItemContext {
  LONG message;
  LONG actionResult;
  HWND pageWindow;
  HWND ownerWindow;
  LONG editable;
  LONG pageIndex;
  LONG changeStatus;                // 1: a handler changed settings, the page must be refreshed
  WORD* changedIds;                 // zero-terminated, owned (GlobalFree)
  ItemHandler classDefaultHandler;
  const PageItemRecord* changedItem;
  LONG actionInProgress;
  DriverContext* driver;
  void* settings;                   // current snapshot's SettingsRecord
  void* printerData;                // current snapshot's PrinterData
  SHORT pageKind;
};

// Class data of a push button: its action and the action's data (null for actions 1, 2, 3, 6 and 11).
struct ButtonSpec {
  LONG action;
  const void* data;
};

// Push-button actions.
constexpr LONG BUTTON_ACTION_OK = 1;           // OK of a sub-dialog
constexpr LONG BUTTON_ACTION_CANCEL = 2;       // Cancel of a sub-dialog
constexpr LONG BUTTON_ACTION_DEFAULTS = 3;     // restore the page's defaults
constexpr LONG BUTTON_ACTION_SUBDIALOG = 4;
constexpr LONG BUTTON_ACTION_SUBSHEET = 5;
constexpr LONG BUTTON_ACTION_HELP = 6;
constexpr LONG BUTTON_ACTION_OPEN_FILE = 8;
constexpr LONG BUTTON_ACTION_SAVE_FILE = 9;
constexpr LONG BUTTON_ACTION_DOCUMENT = 10;
constexpr LONG BUTTON_ACTION_END_DIALOG = 11;  // fax build
