// The stamp page: its item table, the stamp records moved between the settings and the user's stamp store, the
// start-up check, the font name lists and the handlers of the list, the buttons and the save-copy group.
#include "ui/pages/stamp_page.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/job_resubmit.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/annotation_dialog.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "ui/pages/stamp_dialogs.h"
#include "ui/pages/stamp_preview.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// ---- Class data ------------------------------------------------------------------------------------------

constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kFlagKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

constexpr SettingBinding kBind298[] = {{STAMP_SETTING_LIST, kEvalAll}};
constexpr SettingBinding kBind36865[] = {{36865, kEvalAll}};
constexpr SettingBinding kBind36866[] = {{36866, kEvalAll}};
constexpr SettingBinding kBind36867[] = {{36867, kEvalAll}};
constexpr SettingBinding kBind1286[] = {{STAMP_SETTING_ON, kEvalAll}};
constexpr SettingBinding kBind299Silent[] = {{STAMP_SETTING_TEXT, 0}};
constexpr SettingBinding kBind336[] = {{STAMP_SETTING_COPY_ON, kEvalAll}};
constexpr SettingBinding kBind1829[] = {{STAMP_SETTING_COPY_FOLDER, kEvalAll}};
constexpr SettingBinding kBind338[] = {{STAMP_SETTING_COPY_NAME, kEvalAll}};
constexpr SettingBinding kBind339[] = {{STAMP_SETTING_SECOND_ON, kEvalAll}};
constexpr SettingBinding kBind340[] = {{STAMP_SETTING_SECOND_NAME, kEvalAll}};
constexpr SettingBinding kBind36903[] = {{36903, kEvalAll}};

const ListSpec kStampList = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
// The stamp list's first row: option 0, "none" (string 426), before the stored stamps.
constexpr int kNoStampRow = 0;

// Printable single-byte characters (digits, letters, space, symbols) for the folder; digits and letters for the
// file names.
const LONG kSingleAllowed[] = {9235, 9220, 9234, 9221, 0};
const LONG kSingleAlnum[] = {9235, 9220, 0};
const LONG kDoubleText[] = {9222, 0};
const LONG kDoubleNone[] = {9233, 0};
const LONG kSingleForbidden[] = {9237, 0};
const TextRule kFolderRule = {kSingleAllowed, kDoubleText, nullptr, nullptr, 425};
const TextRule kFirstNameRule = {kSingleAlnum, kDoubleNone, kSingleForbidden, nullptr, 447};
const TextRule kSecondNameRule = {kSingleAlnum, kDoubleNone, nullptr, nullptr, 445};
const EditSpec kFolderEdit = {EDIT_FLAG_TEXT, STAMP_COPY_FOLDER_CHARS, &kFolderRule, nullptr, 0xFF, nullptr};
const EditSpec kFirstNameEdit = {EDIT_FLAG_TEXT, STAMP_COPY_NAME_CHARS, &kFirstNameRule, nullptr, 0, nullptr};
const EditSpec kSecondNameEdit = {EDIT_FLAG_TEXT, STAMP_COPY_NAME_CHARS, &kSecondNameRule, nullptr, 0, nullptr};
const EditSpec* const kFolderCell = &kFolderEdit;
const EditSpec* const kFirstNameCell = &kFirstNameEdit;
const EditSpec* const kSecondNameCell = &kSecondNameEdit;

const SubDialogSpec kNewStampOpen = {&kNewStampDialog, 1, 36865};
const SubDialogSpec kEditStampOpen = {&kEditStampDialog, 1, 36866};
const ButtonSpec kNewButton = {BUTTON_ACTION_SUBDIALOG, &kNewStampOpen};
const ButtonSpec kEditButton = {BUTTON_ACTION_SUBDIALOG, &kEditStampOpen};
const ButtonSpec kDetailsButton = {BUTTON_ACTION_SUBDIALOG, &kAnnotationDialog};
const ButtonSpec kNoAction = {0, nullptr};

const FileDialogSpec kCopyChooser = {
    449,                                        // filter
    1,                                          // filter index
    static_cast<LONG>(STAMP_COPY_NAME_CHARS),   // name limit
    static_cast<LONG>(STAMP_COPY_FOLDER_CHARS), // folder limit
    0,                                          // path limit
    FILE_IDS_LIMITS,                            // too long
    PAGE_NONE,                                  // refusal
    STAMP_SETTING_COPY_NAME,                    // initial name
    PAGE_NONE,                                  // initial folder string
    0,                                          // folder default setting
    726,                                        // title
    -1,                                         // default flags
    static_cast<LONG>(STAMP_STRING_EXTENSION),  // default extension
    nullptr,                                    // check
    STAMP_SETTING_COPY_FOLDER,                  // folder setting
    STAMP_SETTING_COPY_NAME,                    // name setting
    0,                                          // path setting
    FILE_CHECK_FOLDER_LIMIT | FILE_CHECK_NAME_LIMIT | FILE_DROP_EXTENSION,
    nullptr,
    nullptr,
};
const ButtonSpec kChooseButton = {BUTTON_ACTION_OPEN_FILE, &kCopyChooser};

constexpr PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass,
                              ItemHandler handler, const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE,
                              const WORD* flags = nullptr)
{
  return PageItemRecord{control, count, bindings, controlClass, handler, data, label, key, flags};
}

const PageItemRecord kStampPageItems[] = {
    Item(STAMP_LIST, kBind298, 1, CTL_CLASS_LIST, dlg_StampListProc, &kStampList, 1363),
    Item(STAMP_NEW_BUTTON, kBind36865, 1, CTL_CLASS_PUSH_BUTTON, dlg_StampOpenButtonProc, &kNewButton),
    Item(STAMP_EDIT_BUTTON, kBind36866, 1, CTL_CLASS_PUSH_BUTTON, dlg_StampOpenButtonProc, &kEditButton),
    Item(STAMP_DELETE_BUTTON, kBind36867, 1, CTL_CLASS_PUSH_BUTTON, dlg_StampDeleteProc, &kNoAction),
    Item(STAMP_ON_CHECK, kBind1286, 1, CTL_CLASS_CHECK_BOX, dlg_StampCheckProc, nullptr, STAMP_ON_CHECK, 9143),
    Item(PAGE_NONE, kBind299Silent, 1, 0, nullptr, nullptr),
    Item(1364, nullptr, 0, 0, dlg_SaveCopyItemProc, nullptr),
    Item(STAMP_COPY_CHECK, kBind336, 1, CTL_CLASS_CHECK_BOX, dlg_SaveCopyItemProc, nullptr, STAMP_COPY_CHECK, 9144),
    Item(STAMP_COPY_FOLDER, kBind1829, 1, CTL_CLASS_EDIT, dlg_SaveCopyFolderProc, &kFolderCell, 1538, 9145),
    Item(STAMP_COPY_NAME, kBind338, 1, CTL_CLASS_EDIT, dlg_SaveCopyNameProc, &kFirstNameCell, 1541, 9146),
    Item(STAMP_SECOND_CHECK, kBind339, 1, CTL_CLASS_CHECK_BOX, dlg_SaveCopyItemProc, nullptr, STAMP_SECOND_CHECK, 9147),
    Item(STAMP_SECOND_NAME, kBind340, 1, CTL_CLASS_EDIT, dlg_SaveCopyNameProc, &kSecondNameCell, 1545, 9148),
    Item(STAMP_CHOOSE_FILE, nullptr, 0, CTL_CLASS_PUSH_BUTTON, dlg_SaveCopyItemProc, &kChooseButton),
    Item(STAMP_PRINT_SAVED, nullptr, 0, CTL_CLASS_PUSH_BUTTON, dlg_PrintSavedFileProc, &kNoAction),
    Item(STAMP_FAX_ONLY_LABEL, nullptr, 0, 0, dlg_SaveCopyItemProc, nullptr),
    Item(STAMP_PREVIEW_PAGE_CONTROL, nullptr, 0, 0, pic_StampPreviewItemHandler, nullptr, PAGE_NONE, PAGE_NONE,
         &kFlagKeepEnabled),
    Item(STAMP_DETAILS_BUTTON, nullptr, 0, CTL_CLASS_PUSH_BUTTON, dlg_StampDetailsProc, &kDetailsButton, PAGE_NONE,
         PAGE_NONE, &kFlagKeepEnabled),
    Item(STAMP_SERVICE_BUTTON, kBind36903, 1, CTL_CLASS_PUSH_BUTTON, dlg_StampServiceProc, &kNoAction),
};

const HelpMapEntry kStampPageHelp[] = {
    {1361, 7020},  {1358, 7030},  {1359, 7040},  {1360, 7050},  {1362, 7060},  {1364, 70070}, {1537, 70000},
    {1539, 70010}, {1542, 70020}, {1544, 70030}, {1546, 70040}, {1540, 70050}, {1543, 70060}, {1375, 70090},
    {1451, 7010},  {1091, 70080}, {1547, 70100}, {1363, 7000},  {1538, 70010}, {1541, 70020}, {1545, 70040},
    {1090, 1540},  {0, 0},
};
const LONG kStampPageNoEdit[] = {1363, 1364, PAGE_NONE};

// ---- Helpers ---------------------------------------------------------------------------------------------

SheetState* StateOf(const ItemContext* context)
{
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

bool LowIntegrity(const ItemContext* context)
{
  const SheetState* state = StateOf(context);
  return state != nullptr && state->integrityLevel == static_cast<DWORD>(INTEGRITY_LOW);
}

// The low-integrity rule of the upper items: on a refresh the control is shown disabled (a check box's setting
// too, so that its label, the box's own text, stays disabled with it).
void DisableAtLowIntegrity(const ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item)
{
  if (item == nullptr || !ctl_IsPageRefresh(message, lParam) || !LowIntegrity(context)) return;
  if (item->controlClass == CTL_CLASS_CHECK_BOX && item->bindingCount > 0 && item->bindings != nullptr) {
    (void)sheet_SetSettingDisplayState(context->pageWindow, item->bindings[0].settingId, DISPLAY_DISABLED);
  }
  (void)ctl_ShowByState(GetDlgItem(context->pageWindow, item->controlId), DISPLAY_DISABLED);
}

// The model rule of the save-copy group: without the capability the control is hidden with its setting.
void HideWithoutSaveCopy(const ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr || !ctl_IsPageRefresh(message, lParam)) return;
  if (uiu_HasModelFlag(StateOf(context), STAMP_CAP_SAVE_COPY) != 0) return;
  (void)ctl_ShowByState(GetDlgItem(context->pageWindow, item->controlId), DISPLAY_HIDDEN);
  if (item->bindingCount > 0 && item->bindings != nullptr) {
    (void)sheet_SetSettingDisplayState(context->pageWindow, item->bindings[0].settingId, DISPLAY_HIDDEN);
  }
}

// A text setting copied into a field of `chars` characters and its terminator; false when it cannot be read.
bool ReadTextField(void* settings, WORD id, WCHAR* field, DWORD chars)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, nullptr, &type, &size, slot) != DDM_OK || type != DDM_WSTR) return false;
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  std::memset(field, 0, (chars + 1) * sizeof(WCHAR));
  for (DWORD i = 0; text != nullptr && i < chars && text[i] != 0; ++i) field[i] = text[i];
  return true;
}

bool WriteTextField(void* settings, WORD id, const WCHAR* field, DWORD chars)
{
  std::u16string text;
  for (DWORD i = 0; i < chars && field[i] != 0; ++i) text.push_back(field[i]);
  return ui_WriteTextSetting(settings, id, text, chars);
}

bool ReadFont(void* settings, LOGFONTW* font)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(STAMP_SETTING_FONT, settings, nullptr, &type, &size, slot) != DDM_OK ||
      type != DDM_LOGFONT) {
    return false;
  }
  const LOGFONTW* stored = nullptr;
  std::memcpy(&stored, slot, sizeof stored);
  if (stored == nullptr) return false;
  std::memcpy(font, stored, sizeof(LOGFONTW));
  return true;
}

bool WriteFont(void* settings, const LOGFONTW* font)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &font, sizeof font);
  return ddm_SetSettingById(STAMP_SETTING_FONT, settings, nullptr, DDM_LOGFONT, sizeof(LOGFONTW), slot) == DDM_OK;
}

// Message box with caption 265 and a formatted text; -1 when the text cannot be formatted.
int AskFormatted(HWND owner, UINT id, LPCWSTR name, UINT style)
{
  WCHAR* text = nullptr;
  int answer = -1;
  if (uiu_FormatResourceString(nullptr, &text, UIU_DEFAULT_TEXT_CHARS, id, {name != nullptr ? name : u""}) != 0 &&
      text != nullptr) {
    answer = uiu_ShowMessage(owner, STAMP_STRING_CAPTION, nullptr, style, UIU_NO_STRING, text);
  }
  if (text != nullptr) GlobalFree(text);
  return answer;
}

int Show(HWND owner, UINT id, UINT style)
{
  return uiu_ShowMessage(owner, STAMP_STRING_CAPTION, nullptr, style, static_cast<LONG>(id), nullptr);
}

void FocusControl(HWND page, LONG control) { SetFocus(GetDlgItem(page, control)); }

// Whether the check box of a save-copy setting is on.
bool BoxIsOn(const ItemContext* context, WORD setting)
{
  LONG on = 0;
  return ui_ReadSetting(context->settings, context->printerData, setting, &on) && on == 1;
}

bool IsKillActive(UINT message, LPARAM lParam)
{
  return ctl_NotifyCode(message, lParam) == static_cast<UINT>(PSN_KILLACTIVE);
}

// The box a field of the save-copy group serves: the folder, the file name, its chooser and the button that
// prints the file it names mean something only while a copy is saved, the second name only while the second copy
// is. 0 for the group's other items.
WORD SwitchOf(LONG control)
{
  switch (control) {
    case STAMP_COPY_FOLDER:
    case STAMP_COPY_NAME:
    case STAMP_CHOOSE_FILE:
    case STAMP_PRINT_SAVED: return STAMP_SETTING_COPY_ON;
    case STAMP_SECOND_NAME: return STAMP_SETTING_SECOND_ON;
    default: return 0;
  }
}

// A field of the save-copy group that is empty and never held a value: it has no good text to put back, so it is
// refused only when the page is left, not as the field is left (every move of the focus, the warning's own among
// them, would refuse it again without end).
bool EmptyAndNeverHeld(const ItemContext* context, LONG control, WORD settingId, DWORD chars)
{
  return GetWindowTextLengthW(GetDlgItem(context->pageWindow, control)) == 0 &&
         ui_ReadTextSetting(context->settings, settingId, chars).empty();
}

// The class handler of a save-copy item, dimmed with its label while the box it serves is off.
LONG_PTR RunSwitchedClassHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  const WORD box = item != nullptr ? SwitchOf(item->controlId) : 0;
  if (box == 0) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, dlg_RunClassHandler, box);
}

// The page's own rules over what the engine shows: the check boxes are their own labels, which the engine shows
// by their lists' states after the items ran, and the save-copy group's labels have no list to go by. They are
// applied again whenever the engine has shown the page anew: at its activation, after a sub-dialog closed and
// after a refused leave (the engine's own reactivation), or the labels stood on the page without their fields.
void ApplyPageRules(HWND page)
{
  const SheetState* state = sheet_GetPageState(page);
  if (state != nullptr && state->integrityLevel == static_cast<DWORD>(INTEGRITY_LOW)) {
    for (LONG id : {STAMP_LIST, STAMP_NEW_BUTTON, STAMP_EDIT_BUTTON, STAMP_DELETE_BUTTON, STAMP_ON_CHECK}) {
      (void)ctl_ShowByState(GetDlgItem(page, id), DISPLAY_DISABLED);
    }
  }
  if (uiu_HasModelFlag(state, STAMP_CAP_SAVE_COPY) == 0) {
    for (LONG id : {LONG{1364}, STAMP_COPY_CHECK, STAMP_COPY_FOLDER, STAMP_COPY_NAME, STAMP_SECOND_CHECK, STAMP_SECOND_NAME,
                    STAMP_CHOOSE_FILE, STAMP_PRINT_SAVED, STAMP_FAX_ONLY_LABEL, LONG{1538}, LONG{1541}, LONG{1545}}) {
      (void)ctl_ShowByState(GetDlgItem(page, id), DISPLAY_HIDDEN);
    }
  }
}

// ---- Page procedure slots --------------------------------------------------------------------------------

INT_PTR OnInitStampPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  const INT_PTR result = sheet_OnInitSheetPage(page, message, wParam, lParam, pageIndex, frame);
  if (frame != nullptr && frame->context != nullptr) (void)dlg_SyncStampWithStore(frame->context);
  return result;
}

INT_PTR OnSetActiveStampPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                             DispatchFrame* frame)
{
  (void)dlg_BuildFontNameLists(page);
#if defined(MIREL_BUILD_PRINT)
  ShowWindow(GetDlgItem(page, STAMP_FAX_ONLY_LABEL), SW_HIDE);
#endif
  const INT_PTR result = sheet_OnSetActive(page, message, wParam, lParam, pageIndex, frame);
  ApplyPageRules(page);
  return result;
}

INT_PTR OnLeaveStampPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  const UINT code = ctl_NotifyCode(message, lParam);
  INT_PTR result = 0;
  if (code == static_cast<UINT>(PSN_KILLACTIVE)) {
    result = sheet_OnKillActive(page, message, wParam, lParam, pageIndex, frame);
  } else if (code == static_cast<UINT>(PSN_APPLY)) {
    result = sheet_OnApply(page, message, wParam, lParam, pageIndex, frame);
  } else {
    result = sheet_OnReset(page, message, wParam, lParam, pageIndex, frame);
  }
  const bool refused = code != static_cast<UINT>(PSN_RESET) && GetWindowLongPtrW(page, DWLP_MSGRESULT) != 0;
  if (!refused) (void)dlg_FreeFontNameLists(page);
  if (refused) ApplyPageRules(page);
  return result;
}

}  // namespace

const PageItemTable kPage17Items = {kStampPageItems, static_cast<DWORD>(std::size(kStampPageItems)), 9999,
                                    kStampPageHelp, kStampPageNoEdit, 0};

// ---- Stamp records ---------------------------------------------------------------------------------------

int dlg_BuildStampRecord(void* settings, void* printerData, StampRecord* record)
{
  if (settings == nullptr || record == nullptr) return 0;
  StampRecord built{};
  LONG colour = 0, seeThrough = 0, frame = 0, position = 0, repeat = 0, choice = 0;
  if (!ReadTextField(settings, STAMP_SETTING_NAME, built.name, STAMP_NAME_CHARS) ||
      !ReadTextField(settings, STAMP_SETTING_TEXT, built.text, STAMP_TEXT_CHARS) ||
      !ui_ReadSetting(settings, printerData, STAMP_SETTING_COLOR, &colour) ||
      !ui_ReadSetting(settings, printerData, STAMP_SETTING_SEE_THROUGH, &seeThrough) ||
      !ui_ReadSetting(settings, printerData, STAMP_SETTING_FRAME, &frame) ||
      !ui_ReadSetting(settings, printerData, STAMP_SETTING_POSITION, &position) ||
      !ui_ReadSetting(settings, printerData, STAMP_SETTING_REPEAT, &repeat) ||
      !ui_ReadSetting(settings, printerData, STAMP_SETTING_COLOR_CHOICE, &choice) || !ReadFont(settings, &built.font)) {
    return 0;
  }
  built.layoutA = colour;
  built.layoutC = seeThrough;
  built.layoutD = static_cast<SHORT>(frame);
  built.layoutE = static_cast<SHORT>(position);
  built.layoutF = repeat;
  built.layoutB = static_cast<SHORT>(choice);
  *record = built;
  return 1;
}

int dlg_WriteStampRecord(void* settings, void* printerData, const StampRecord* record)
{
  if (settings == nullptr || record == nullptr) return 0;
  // All nine or none: the record's settings are written over a copy that replaces the settings only when every
  // write succeeded.
  std::vector<BYTE> copy(kSettingsRecordSize);
  std::memcpy(copy.data(), settings, kSettingsRecordSize);
  void* work = copy.data();
  const bool written = WriteTextField(work, STAMP_SETTING_NAME, record->name, STAMP_NAME_CHARS) &&
                       WriteTextField(work, STAMP_SETTING_TEXT, record->text, STAMP_TEXT_CHARS) &&
                       ui_WriteSettingOwnType(work, printerData, STAMP_SETTING_COLOR, record->layoutA) &&
                       ui_WriteSettingOwnType(work, printerData, STAMP_SETTING_SEE_THROUGH, record->layoutC) &&
                       ui_WriteSettingOwnType(work, printerData, STAMP_SETTING_FRAME, record->layoutD) &&
                       ui_WriteSettingOwnType(work, printerData, STAMP_SETTING_POSITION, record->layoutE) &&
                       ui_WriteSettingOwnType(work, printerData, STAMP_SETTING_REPEAT, record->layoutF) &&
                       ui_WriteSettingOwnType(work, printerData, STAMP_SETTING_COLOR_CHOICE, record->layoutB) &&
                       WriteFont(work, &record->font);
  if (!written) return 0;
  std::memcpy(settings, copy.data(), kSettingsRecordSize);
  return 1;
}

int dlg_LoadStampIntoSettings(LPCWSTR name, HWND window, int mode, DriverContext* driver, void* settings,
                              void* printerData)
{
  if (settings == nullptr) return STAMP_LOAD_FAILED;
  if (name != nullptr && name[0] == 0) name = nullptr;
  const SheetState* state = sheet_GetPageState(window);
  HANDLE printer = state != nullptr ? state->printer : nullptr;
  StampRecord stamp{};
  int rc = store_GetStamp(printer, name, &stamp, mode == STAMP_LOAD_BUILTIN ? 1 : 0, driver);
  if (rc != STAMP_OK && mode != STAMP_LOAD_BUILTIN && name != nullptr && store_IsBuiltinStampName(name) != 0) {
    rc = store_GetStamp(printer, name, &stamp, 1, driver);
  }
  if (rc != STAMP_OK) return STAMP_LOAD_NOT_FOUND;
  if (mode == STAMP_LOAD_EMPTY) {
    std::memset(stamp.name, 0, sizeof stamp.name);
    std::memset(stamp.text, 0, sizeof stamp.text);
  }
  return dlg_WriteStampRecord(settings, printerData, &stamp) != 0 ? STAMP_LOADED : STAMP_LOAD_FAILED;
}

int dlg_AppendStampIds(ItemContext* context)
{
  static constexpr WORD kIds[] = {297, 299, 301, 1855, 1287, 302, 303, 1288, 300, 304, 300, 305, 306,
                                  307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319};
  static_assert(std::size(kIds) == 26);
  return ctl_AppendChangedIds(context, kIds, static_cast<LONG>(std::size(kIds)));
}

int dlg_RefreshStampList(ItemContext* context, const PageItemRecord* cause)
{
  if (context == nullptr || cause == nullptr) return 0;
  if (sheet_RebuildOptionList(context->pageWindow, STAMP_PAGE, STAMP_SETTING_LIST) == 0) return 0;
  // The change names the button that caused it: a list refreshed without a changed item keeps its old rows, and
  // its rows would then stand for the options of the list as it was before the rebuild.
  (void)sheet_RecordSettingChange(context, 1, nullptr, cause);
  static constexpr WORD kIds[] = {STAMP_SETTING_NAME, STAMP_SETTING_LIST};
  return ctl_AppendChangedIds(context, kIds, 2);
}

int dlg_SyncStampWithStore(ItemContext* context)
{
  if (context == nullptr) return 0;
  const SheetState* state = StateOf(context);
  if (state == nullptr) return 0;
  HWND page = context->pageWindow;
  StampRecord stamp{};
  if (dlg_BuildStampRecord(context->settings, context->printerData, &stamp) == 0 || stamp.name[0] == 0) return 0;
  switch (store_CompareStamp(state->printer, &stamp, context->driver)) {
    case STAMP_OK: return 1;
    case STAMP_NOT_STORED: {
      const bool canAdd = store_CanAddStamp(state->printer, stamp.name, context->driver) == STAMP_OK;
      (void)Show(page, canAdd ? STAMP_STRING_ADDED : STAMP_STRING_CANNOT_ADD, MB_OK | MB_ICONWARNING);
      if (canAdd) {
        if (store_SaveStamp(state->printer, &stamp, context->driver) == STAMP_OK) {
          (void)sheet_RebuildOptionList(page, STAMP_PAGE, STAMP_SETTING_LIST);
        }
      } else {
        (void)dlg_LoadStampIntoSettings(nullptr, page, STAMP_LOAD_EMPTY, context->driver, context->settings,
                                        context->printerData);
      }
      return 1;
    }
    case STAMP_DIFFERENT:
      if (Show(page, STAMP_STRING_DIFFERS, MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
        (void)store_SaveStamp(state->printer, &stamp, context->driver);
      } else {
        (void)dlg_LoadStampIntoSettings(stamp.name, page, STAMP_LOAD_STORED, context->driver, context->settings,
                                        context->printerData);
      }
      return 1;
    default: return 0;
  }
}

// ---- Font name lists -------------------------------------------------------------------------------------

int dlg_BuildFontNameLists(HWND page)
{
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr) return 0;
  (void)dlg_FreeFontNameLists(page);
  FontList* fonts = uiu_BuildFontList(state->driver);
  if (fonts == nullptr) return 0;
  std::vector<std::u16string> names;
  std::vector<LOGFONTW> records;
  for (const FontNode* node = fonts->head; node != nullptr; node = node->next) {
    if (node->faceName == nullptr || node->logFont == nullptr || node->faceName[0] == u'@') continue;
    names.emplace_back(node->faceName);
    records.push_back(*node->logFont);
  }
  const size_t trueType = names.size();
  for (WORD d = 0; d < fonts->deviceCount; ++d) {
    std::u16string name;
    for (int i = 0; i < UIU_FONT_NAME_CHARS && fonts->deviceNames[d][i] != 0; ++i) name.push_back(fonts->deviceNames[d][i]);
    if (name.empty() || name[0] == u'@') continue;
    bool known = false;
    for (size_t t = 0; t < trueType && !known; ++t) known = names[t] == name;
    if (!known) names.push_back(name);
  }
  uiu_FreeFontList(fonts);

  if (!records.empty()) {
    auto* array = static_cast<LOGFONTW*>(GlobalAlloc(GPTR, records.size() * sizeof(LOGFONTW)));
    if (array == nullptr) return 0;
    std::memcpy(array, records.data(), records.size() * sizeof(LOGFONTW));
    state->stampFonts = array;
    state->stampFontCount = static_cast<DWORD>(records.size());
  }
  std::vector<const WCHAR*> pointers;
  for (const auto& name : names) pointers.push_back(name.c_str());
  for (WORD id : {STAMP_SETTING_FACE, STAMP_SETTING_SECOND_FACE}) {
    OptionList* list = nullptr;
    if (sheet_AcquireOptionList(page, sys_GetResourceModule(), state->driver, id,
                                static_cast<LONG>(pointers.size()), pointers.data(), &list) != SHEET_LIST_OK) {
      (void)dlg_FreeFontNameLists(page);
      return 0;
    }
  }
  return 1;
}

int dlg_FreeFontNameLists(HWND page)
{
  SheetSession* session = sheet_GetSession(page);
  SheetState* state = session != nullptr ? session->state : nullptr;
  if (state == nullptr) return 0;
  for (WORD id : {STAMP_SETTING_FACE, STAMP_SETTING_SECOND_FACE}) {
    while (sheet_ReleaseOptionList(page, id) != 0) {
    }
    if (session->bindings != nullptr) (void)sheet_RemoveSettingState(id, session->bindings->settingStates);
  }
  if (state->stampFonts != nullptr) GlobalFree(state->stampFonts);
  state->stampFonts = nullptr;
  state->stampFontCount = 0;
  return 1;
}

int dlg_BuildSavedCopyPath(LPCWSTR folder, LPCWSTR name, LPCWSTR extension, WCHAR* path, int capacity)
{
  if (folder == nullptr || name == nullptr || extension == nullptr || path == nullptr || capacity <= 0) return 0;
  const std::u16string dir(folder);
  const std::u16string file(name);
  const std::u16string ext(extension);
  if (file.empty()) return 0;
  const bool slash = !dir.empty() && dir.back() != u'\\';
  // The whole path is measured before any of it is built.
  const size_t length = dir.size() + (slash ? 1 : 0) + file.size() + 1 + ext.size();
  if (length + 1 > static_cast<size_t>(capacity)) return 0;
  std::u16string built = dir;
  if (slash) built += u'\\';
  built += file;
  built += u'.';
  built += ext;
  std::memcpy(path, built.c_str(), (built.size() + 1) * sizeof(WCHAR));
  return 1;
}

// ---- Item handlers ---------------------------------------------------------------------------------------

LONG_PTR dlg_StampListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK) {
    if (IsWindowEnabled(GetDlgItem(page, STAMP_EDIT_BUTTON))) {
      PostMessageW(page, WM_COMMAND, MAKEWPARAM(STAMP_EDIT_BUTTON, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(page, STAMP_EDIT_BUTTON)));
    }
    return 0;
  }
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND list = item != nullptr ? GetDlgItem(page, item->controlId) : nullptr;
  if ((message == WM_COMMAND || message == WM_VKEYTOITEM) && context->changeStatus == 1) {
    const std::u16string name = ui_ReadTextSetting(context->settings, STAMP_SETTING_NAME, STAMP_NAME_CHARS);
    // The first row is the list's "none" option, whose value is its label: choosing it empties the stamp rather
    // than naming it after the label (a stamp of that name is not stored, so its text would stay and print).
    if (name.empty() || SendMessageW(list, LB_GETCURSEL, 0, 0) == kNoStampRow) {
      (void)dlg_LoadStampIntoSettings(nullptr, page, STAMP_LOAD_EMPTY, context->driver, context->settings,
                                      context->printerData);
    } else {
      (void)dlg_LoadStampIntoSettings(name.c_str(), page, STAMP_LOAD_STORED, context->driver, context->settings,
                                      context->printerData);
    }
    (void)dlg_AppendStampIds(context);
  }
  // No option holds the empty name of a document without a stamp: the "none" row shows it.
  if (ctl_IsPageRefresh(message, lParam) && SendMessageW(list, LB_GETCURSEL, 0, 0) == LB_ERR &&
      ui_ReadTextSetting(context->settings, STAMP_SETTING_NAME, STAMP_NAME_CHARS).empty()) {
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(kNoStampRow), 0);
  }
  DisableAtLowIntegrity(context, message, lParam, item);
  return result;
}

LONG_PTR dlg_StampOpenButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message != WM_COMMAND) {
    const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
    DisableAtLowIntegrity(context, message, lParam, item);
    return result;
  }
  SheetState* state = StateOf(context);
  if (state != nullptr) (void)sheet_SetSkipValidationFlag(state, 1);
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (state != nullptr && state->savedStampName != nullptr) {
    GlobalFree(state->savedStampName);
    state->savedStampName = nullptr;
  }
  if (dlg_RefreshStampList(context, item) != 0) (void)dlg_AppendStampIds(context);
  ApplyPageRules(context->pageWindow);
  return result;
}

LONG_PTR dlg_StampDeleteProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message != WM_COMMAND) {
    const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
    DisableAtLowIntegrity(context, message, lParam, item);
    return result;
  }
  const SheetState* state = StateOf(context);
  if (state == nullptr) return 0;
  HWND page = context->pageWindow;
  const std::u16string name = ui_ReadTextSetting(context->settings, STAMP_SETTING_NAME, STAMP_NAME_CHARS);
  // Built-in stamps answer 3 and are never deleted.
  if (name.empty() || store_StampExists(state->printer, name.c_str(), context->driver) != STAMP_OK) return 0;
  if (AskFormatted(page, STAMP_STRING_DELETE, name.c_str(), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return 0;
  if (store_DeleteStamp(state->printer, name.c_str(), context->driver) == STAMP_OK &&
      dlg_LoadStampIntoSettings(nullptr, page, STAMP_LOAD_EMPTY, context->driver, context->settings,
                                context->printerData) == STAMP_LOADED) {
    // The list is rebuilt first: it records its change afresh, and the stamp's own ids join it.
    (void)dlg_RefreshStampList(context, item);
    (void)dlg_AppendStampIds(context);
    FocusControl(page, STAMP_LIST);
  }
  return 0;
}

LONG_PTR dlg_StampCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  // The box places the chosen stamp: with none chosen (the list's "none" row, an empty name) it is dimmed.
  int chosen = -1;
  if (context != nullptr && ctl_IsPageRefresh(message, lParam)) {
    chosen = ui_ReadTextSetting(context->settings, STAMP_SETTING_NAME, STAMP_NAME_CHARS).empty() ? 0 : 1;
  }
  DisableAtLowIntegrity(context, message, lParam, item);
  const LONG_PTR result =
      sheet_DependentItemProc(context, message, wParam, lParam, item, classData, dlg_RunClassHandler, chosen);
  DisableAtLowIntegrity(context, message, lParam, item);
  return result;
}

LONG_PTR dlg_SaveCopyItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  // The setting's state is stored first, so that a box's label (its own text) is hidden with it.
  HideWithoutSaveCopy(context, message, lParam, item);
  const LONG_PTR result = item != nullptr && item->controlClass != 0
                              ? RunSwitchedClassHandler(context, message, wParam, lParam, item, classData)
                              : 0;
  HideWithoutSaveCopy(context, message, lParam, item);
  return result;
}

LONG_PTR dlg_SaveCopyFolderProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  // The folder matters only while a copy is saved: with the box off it is stored as typed and never refused, or a
  // person who saves no copy could not leave the page with the folder empty.
  const bool leaving = IsKillActive(message, lParam) || (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS);
  const bool emptyLeft =
      message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS && context != nullptr && item != nullptr &&
      EmptyAndNeverHeld(context, item->controlId, STAMP_SETTING_COPY_FOLDER, STAMP_COPY_FOLDER_CHARS);
  if (leaving && context != nullptr && item != nullptr && (emptyLeft || !BoxIsOn(context, STAMP_SETTING_COPY_ON))) {
    (void)ctl_CommitEdit(context, message, item, ctl_GetItemEditSpec(item), 0);
    if (IsKillActive(message, lParam)) (void)ctl_ReleaseEditState(context, item);
    return 0;
  }
  return dlg_SaveCopyItemProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_SaveCopyNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  SheetState* state = StateOf(context);
  const WORD checkId = item->controlId == STAMP_COPY_NAME ? STAMP_SETTING_COPY_ON : STAMP_SETTING_SECOND_ON;
  LONG_PTR result = 0;
  bool handled = false;
  if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS && BoxIsOn(context, checkId)) {
    // A name in use is checked as it is left, as every other field: stored unchecked there, a refused name had no
    // good one left to put back when the page was left, and a name left pending was lost to the page's next refresh.
    const EditSpec* spec = ctl_GetItemEditSpec(item);
    const EditTextRecord* record = ctl_GetEditTextRecord(context, item);
    const WORD nameId = item->controlId == STAMP_COPY_NAME ? STAMP_SETTING_COPY_NAME : STAMP_SETTING_SECOND_NAME;
    const bool empty = EmptyAndNeverHeld(context, item->controlId, nameId, STAMP_COPY_NAME_CHARS);
    if (spec != nullptr && (record == nullptr || record->stepInProgress == 0)) {
      (void)ctl_CommitEdit(context, message, item, spec, empty ? 0 : 1);
    }
    handled = true;
  } else if (IsKillActive(message, lParam) && state != nullptr && ctl_GetEditTextRecord(context, item) != nullptr) {
    const bool validate = sheet_GetSkipValidationFlag(state) == 0 && BoxIsOn(context, checkId);
    if (validate) {
      // Checked against its characters and length; a refusal keeps the page with the last good name.
      const EditSpec* spec = ctl_GetItemEditSpec(item);
      const bool refused = spec != nullptr && context->actionInProgress != BUTTON_ACTION_CANCEL &&
                           ctl_CommitEdit(context, message, item, spec, 1) == EDIT_REFUSED;
      (void)ctl_ReleaseEditState(context, item);
      result = refused ? 1 : 0;
      handled = true;
    } else {
      // A name whose box is off is not checked: its pending edit is dropped.
      (void)ctl_ReleaseEditState(context, item);
    }
  }
  if (!handled) result = RunSwitchedClassHandler(context, message, wParam, lParam, item, classData);
  HideWithoutSaveCopy(context, message, lParam, item);
  if (item->controlId == STAMP_SECOND_NAME && state != nullptr) (void)sheet_SetSkipValidationFlag(state, 0);
  return result;
}

LONG_PTR dlg_PrintSavedFileProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  const LONG_PTR result = RunSwitchedClassHandler(context, message, wParam, lParam, item, classData);
  if (message == WM_COMMAND) {
    HWND page = context->pageWindow;
    const SheetState* state = StateOf(context);
    // (The window layer has no cursors: the wait cursor of this step is not shown.)
    const std::u16string name =
        ui_ReadTextSetting(context->settings, STAMP_SETTING_COPY_NAME, STAMP_COPY_NAME_CHARS);
    if (name.empty()) {
      const PageItemRecord* field = sheet_FindItemByControlId(page, context->pageIndex, STAMP_COPY_NAME);
      LONG minimum = 0;
      LONG maximum = 0;
      if (field != nullptr) (void)sheet_GetItemValueRange(context, field, &minimum, &maximum);
      const WCHAR* label = nullptr;
      if (sheet_GetSettingLabel(context, STAMP_SETTING_COPY_NAME, &label) == 0 || label == nullptr) label = u"";
      WCHAR* text = nullptr;
      const bool formatted = uiu_FormatResourceString(nullptr, &text, UIU_DEFAULT_TEXT_CHARS, STAMP_STRING_NAME_NEEDED,
                                                      {label, minimum, maximum}) != 0 &&
                             text != nullptr;
      if (formatted) {
        (void)uiu_ShowMessage(page, STAMP_STRING_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING, text);
      }
      if (text != nullptr) GlobalFree(text);
      FocusControl(page, STAMP_COPY_NAME);
    } else {
      const std::u16string folder =
          ui_ReadTextSetting(context->settings, STAMP_SETTING_COPY_FOLDER, STAMP_COPY_FOLDER_CHARS);
      WCHAR extension[128] = {};
      (void)uiu_LoadString(STAMP_STRING_EXTENSION, extension, 128);
      WCHAR path[MAX_PATH] = {};
      int printed = -1;
      if (state != nullptr && dlg_BuildSavedCopyPath(folder.c_str(), name.c_str(), extension, path, MAX_PATH) != 0) {
        printed = doc_ResubmitJobFile(context->driver, static_cast<SettingsRecord*>(context->settings),
                                      context->printerData, path, state->printerName, state->portName, 1);
      }
      if (printed == -2) {
        (void)Show(page, STAMP_STRING_NO_SAVED_FILE, MB_OK | MB_ICONWARNING);
        FocusControl(page, STAMP_COPY_NAME);
      }
    }
  }
  HideWithoutSaveCopy(context, message, lParam, item);
  return result;
}

LONG_PTR dlg_StampDetailsProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (message != WM_COMMAND) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  SheetState* state = StateOf(context);
  if (state != nullptr) (void)sheet_SetSkipValidationFlag(state, 1);
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context != nullptr) ApplyPageRules(context->pageWindow);
  return result;
}

LONG_PTR dlg_StampServiceProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (message == WM_COMMAND && context != nullptr) {
    // The outside service is not part of this driver: its begin call answers "not available" (-100).
    (void)sys_ExtSvcUnavailable();
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

// ---- Page procedure --------------------------------------------------------------------------------------

INT_PTR dlg_StampPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SHEET, &handler, &slot)) return 0;
  const UINT code = ctl_NotifyCode(message, lParam);
  if (message == WM_INITDIALOG) {
    handler = OnInitStampPage;
  } else if (code == static_cast<UINT>(PSN_SETACTIVE)) {
    handler = OnSetActiveStampPage;
  } else if (code == static_cast<UINT>(PSN_KILLACTIVE) || code == static_cast<UINT>(PSN_APPLY) ||
             code == static_cast<UINT>(PSN_RESET)) {
    handler = OnLeaveStampPage;
  }
  return sheet_DispatchPageMessage(page, message, wParam, lParam, STAMP_PAGE, PAGE_KIND_SHEET, handler);
}
