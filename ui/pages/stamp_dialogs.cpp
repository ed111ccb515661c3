// The new-stamp and edit-stamp dialogs: their shared item table and handlers.
#include "ui/pages/stamp_dialogs.h"

#include <cstring>
#include <iterator>
#include <string>

#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/stamps.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "ui/pages/stamp_page.h"
#include "ui/pages/stamp_preview.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/windows.h"

namespace {

// Every binding in this table uses the same two evaluation flags, so a change here reaches all the
// stamp settings at once.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kFlagKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// Each array holds exactly one binding, because Item() below records a count of 1 for any non-null
// array. A second entry added here would be ignored until Item() counts it.
constexpr SettingBinding kBind297[] = {{STAMP_SETTING_NAME, kEvalAll}};
constexpr SettingBinding kBind299[] = {{STAMP_SETTING_TEXT, kEvalAll}};
constexpr SettingBinding kBind305[] = {{STAMP_SETTING_FACE, kEvalAll}};
constexpr SettingBinding kBind306[] = {{306, kEvalAll}};
constexpr SettingBinding kBind307[] = {{307, kEvalAll}};
constexpr SettingBinding kBind308[] = {{308, kEvalAll}};
constexpr SettingBinding kBind1288[] = {{STAMP_SETTING_REPEAT, kEvalAll}};
constexpr SettingBinding kBind1287[] = {{STAMP_SETTING_SEE_THROUGH, kEvalAll}};
constexpr SettingBinding kBind300[] = {{STAMP_SETTING_COLOR_CHOICE, kEvalAll}};
constexpr SettingBinding kBind301[] = {{STAMP_SETTING_COLOR, kEvalAll}};
constexpr SettingBinding kBind302[] = {{STAMP_SETTING_FRAME, kEvalAll}};
constexpr SettingBinding kBind311[] = {{311, kEvalAll}};
constexpr SettingBinding kBind303[] = {{STAMP_SETTING_POSITION, kEvalAll}};

// Printable single-byte characters: digits, letters, space and symbols.
const LONG kSingleAllowed[] = {9235, 9220, 9234, 9221, 0};
const LONG kDoubleAllowed[] = {9222, 0};
// The name and the stamp text share this rule, since the name of a new stamp can be derived from
// its text and has to accept the same characters.
const TextRule kTextRule = {kSingleAllowed, kDoubleAllowed, nullptr, nullptr, 425};
const EditSpec kNameEdit = {EDIT_FLAG_TEXT, STAMP_NAME_CHARS, &kTextRule, nullptr, 0xFF, nullptr};
const EditSpec kTextEdit = {EDIT_FLAG_TEXT, STAMP_TEXT_CHARS, &kTextRule, nullptr, 0xFF, nullptr};
const NumberFormat kWhole = {0, 0};
// The angle is stored in tenths of a degree and shown in degrees, by the edit as by its up-down control and
// trackbar: without the conversion a typed 45 was shown back as "450" beside the degree sign. Its range runs
// from -90 to 90, so the edit takes a sign.
const NumberFormat kDegrees = {0, 1};
// The 3 stands in the slot where the text edits give their character limit. The longest value of
// the range, -90, needs exactly three characters with its sign.
const EditSpec kAngleEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_SIGNED, 3, nullptr, &kDegrees, 0xFF, nullptr};
const EditSpec kSizeEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 3, nullptr, &kWhole, 0xFF, nullptr};
// The edit items receive the address of these cells, that is a pointer to a pointer to the
// EditSpec. Item data is an untyped const void*, so passing &kNameEdit directly would still
// compile but be read as the wrong type.
const EditSpec* const kNameCell = &kNameEdit;
const EditSpec* const kTextCell = &kTextEdit;
const EditSpec* const kAngleCell = &kAngleEdit;

const ListSpec kPlainCombo = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
// The size combo can be typed into, so it carries an edit specification for unsigned whole
// numbers. Unlike the edit items, it takes the EditSpec pointer directly.
const ListSpec kSizeCombo = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_EDIT_PART, &kSizeEdit, nullptr, nullptr};
const ListSpec kColorCombo = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_SWATCH, nullptr, nullptr, nullptr};
const LONG kFrameRadios[] = {1398, 1373, 1392};
// The count must match the length of the radio array. All three radios are bound to the same
// setting and point to this one group, so the order of the control ids is part of the group's
// meaning.
const RadioGroupSpec kFrameGroup = {3, kFrameRadios};
const LONG kPositionRadios[] = {1437, 1438, 1439, 1440, 1441, 1442, 1443, 1444, 1445};
const RadioGroupSpec kPositionGroup = {9, kPositionRadios};
const TrackbarSpec kAngleTrack = {15, 45, 1};
const SpinSpec kAngleSpin = {1};
const ButtonSpec kOkButton = {BUTTON_ACTION_OK, nullptr};
// For push buttons whose click is handled entirely by their own item handler: the colour and
// defaults buttons.
const ButtonSpec kNoAction = {0, nullptr};

// Builds one table row. The binding count is derived from the pointer, 1 or 0, so an item without
// a setting passes nullptr. Label, key and flags default to none, which keeps the rows short.
constexpr PageItemRecord Item(LONG control, const SettingBinding* bindings, WORD controlClass, ItemHandler handler,
                              const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE,
                              const WORD* flags = nullptr)
{
  return PageItemRecord{control, bindings != nullptr ? 1 : 0, bindings, controlClass, handler, data, label, key,
                        flags};
}

// Both dialogs use this table. The first row has no control and stands for the page itself.
// Trackbar, spin and edit of the angle are three views of setting 311, and the frame and position
// radios share one setting per group. Only the first position radio has a handler of its own, so
// the group's labels are handled once per refresh instead of nine times.
const PageItemRecord kStampDialogItems[] = {
    Item(PAGE_NONE, nullptr, 0, dlg_StampDialogItemProc, nullptr),
    Item(STAMP_NAME_EDIT, kBind297, CTL_CLASS_EDIT, nullptr, &kNameCell, 1370, 9032),
    Item(STAMP_TEXT_EDIT, kBind299, CTL_CLASS_EDIT, dlg_StampTextProc, &kTextCell, 1389, 9033),
    Item(STAMP_FONT_COMBO, kBind305, CTL_CLASS_COMBO, dlg_StampFontComboProc, &kPlainCombo, 1393),
    Item(STAMP_SIZE_COMBO, kBind306, CTL_CLASS_COMBO, nullptr, &kSizeCombo, 1394, 9202),
    Item(STAMP_BOLD_CHECK, kBind307, CTL_CLASS_CHECK_BOX, nullptr, nullptr),
    Item(STAMP_ITALIC_CHECK, kBind308, CTL_CLASS_CHECK_BOX, nullptr, nullptr),
    Item(1405, kBind1288, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 1405, 9035),
    Item(1368, kBind1287, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 1368, 9036),
    Item(STAMP_COLOR_COMBO, kBind300, CTL_CLASS_COMBO, dlg_StampColorChoiceProc, &kColorCombo, 1447, 9037),
    Item(STAMP_COLOR_BUTTON, kBind301, CTL_CLASS_PUSH_BUTTON, dlg_StampColorButtonProc, &kNoAction),
    Item(1398, kBind302, CTL_CLASS_RADIO, nullptr, &kFrameGroup),
    Item(1373, kBind302, CTL_CLASS_RADIO, nullptr, &kFrameGroup),
    Item(1392, kBind302, CTL_CLASS_RADIO, nullptr, &kFrameGroup),
    Item(1383, kBind311, CTL_CLASS_TRACKBAR, nullptr, &kAngleTrack),
    Item(1399, kBind311, CTL_CLASS_SPIN, nullptr, &kAngleSpin),
    Item(1397, kBind311, CTL_CLASS_EDIT, nullptr, &kAngleCell),
    Item(1437, kBind303, CTL_CLASS_RADIO, dlg_StampPositionProc, &kPositionGroup),
    Item(1438, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(1439, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(1440, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(1441, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(1442, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(1443, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(1444, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(1445, kBind303, CTL_CLASS_RADIO, nullptr, &kPositionGroup),
    Item(STAMP_DIALOG_OK, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_StampOkProc, &kOkButton, PAGE_NONE, PAGE_NONE,
         &kFlagKeepEnabled),
    Item(STAMP_DIALOG_DEFAULTS, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_StampDefaultsProc, &kNoAction),
    Item(STAMP_PREVIEW_DIALOG_CONTROL, nullptr, 0, pic_StampPreviewItemHandler, nullptr, PAGE_NONE, PAGE_NONE,
         &kFlagKeepEnabled),
};

// Pairs of control id and help topic, ended by the {0, 0} pair, so new entries go before it.
// Several controls may share a topic: the nine position radios and their five labels all lead to
// 7105.
const HelpMapEntry kStampDialogHelp[] = {
    {1369, 7120}, {1388, 7125}, {1371, 7135}, {1390, 7140}, {1435, 7145}, {1436, 7150}, {1405, 7115},
    {1368, 7200}, {1372, 7260}, {1424, 7195}, {1398, 7210}, {1373, 7220}, {1392, 7215}, {1383, 7225},
    {1399, 7225}, {1397, 7225}, {1437, 7105}, {1438, 7105}, {1439, 7105}, {1440, 7105}, {1441, 7105},
    {1442, 7105}, {1443, 7105}, {1444, 7105}, {1445, 7105}, {1408, 1520}, {1406, 1580}, {1453, 7100},
    {1365, 7105}, {1385, 7105}, {1386, 7105}, {1387, 7105}, {1367, 7105}, {1370, 7120}, {1389, 7125},
    {1374, 7130}, {1393, 7135}, {1394, 7140}, {1447, 7260}, {1426, 7205}, {1395, 7225}, {1384, 7225},
    {1396, 7225}, {1454, 7225}, {1400, 7225}, {1401, 7225}, {1402, 7225}, {1403, 7225}, {1404, 7225},
    {1091, 1530}, {1341, 7777}, {0, 0},
};
// Ended by PAGE_NONE instead of a count. It includes the five position labels, which are listed
// again in kPositionLabels, so a changed label id has to be changed in both lists.
const LONG kStampDialogNoEdit[] = {1374, 1400, 1401, 1402, 1403, 1404, 1385, 1367, 1386, 1387, 1365, PAGE_NONE};

// The five labels of the position group.
constexpr LONG kPositionLabels[] = {1385, 1367, 1386, 1387, 1365};

// ---- Helpers ---------------------------------------------------------------------------------------------

SheetState* StateOf(const ItemContext* context)
{
  // A null context gives a null state. The state can also be missing for a valid context, so the
  // handlers test the result before they use it.
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

// The page index is the only thing that tells the two dialogs apart inside the shared handlers,
// because they run on the same template and item table.
bool IsNewStampDialog(const ItemContext* context) { return context != nullptr && context->pageIndex == STAMP_NEW_PAGE; }

std::u16string StampName(const ItemContext* context)
{
  return ui_ReadTextSetting(context->settings, STAMP_SETTING_NAME, STAMP_NAME_CHARS);
}

void FocusName(HWND page) { SetFocus(GetDlgItem(page, STAMP_NAME_EDIT)); }

void Warn(HWND page, UINT id, UINT style = MB_OK | MB_ICONWARNING)
{
  (void)uiu_ShowMessage(page, STAMP_STRING_CAPTION, nullptr, style, static_cast<LONG>(id), nullptr);
}

// Saves the dialog's stamp in the user's store; false (with the message shown) when it cannot be saved.
bool SaveStamp(ItemContext* context)
{
  // The record is built from the current settings and stored only if that worked. A missing state,
  // a failed build and a failed store all end in the same message, with the focus on the name so
  // that the user can try another one. The context itself must not be null, as the failure path
  // uses its window.
  const SheetState* state = StateOf(context);
  StampRecord stamp{};
  if (state != nullptr && dlg_BuildStampRecord(context->settings, context->printerData, &stamp) != 0 &&
      store_SaveStamp(state->printer, &stamp, context->driver) == STAMP_OK) {
    return true;
  }
  Warn(context->pageWindow, STAMP_STRING_NOT_SAVED);
  FocusName(context->pageWindow);
  return false;
}

// The face is one of the entries of the cached list of 305 (whole names only).
bool FaceIsListed(const ItemContext* context)
{
  // Without a cached list, or with an empty one, the answer is false. The caller then resolves the
  // face through StoreFont instead of trusting a name it could not check.
  const OptionList* list = sheet_FindOptionList(context, STAMP_SETTING_FACE);
  if (list == nullptr || list->items == nullptr || list->count <= 0) return false;
  const std::u16string face = ui_ReadTextSetting(context->settings, STAMP_SETTING_FACE, 32);
  for (LONG i = 0; i < list->count; ++i) {
    const WCHAR* text = list->items[i].text;
    // The comparison is exact, so a name that differs only in case or in character width counts as
    // not listed.
    if (text != nullptr && face == text) return true;
  }
  return false;
}

// The font settings of group 1 written from the chosen face, their ids appended.
void StoreFont(ItemContext* context)
{
  // The id array is allocated by the callee and owned here. Its ids are merged into the context's
  // list before it is freed, and a null array means there is nothing to report.
  WORD* ids = nullptr;
  LONG count = 0;
  (void)sheet_StoreFontSettings(context, &ids, &count, context->settings, context->printerData, FONT_GROUP_FIRST);
  if (ids != nullptr) {
    (void)ctl_AppendChangedIds(context, ids, count);
    GlobalFree(ids);
  }
}

void AppendId(ItemContext* context, WORD id) { (void)ctl_AppendChangedIds(context, &id, 1); }

// The item's change recorded with the ids gathered so far, so that the other items show the new values.
void MarkChanged(ItemContext* context, const PageItemRecord* item)
{
  (void)sheet_RecordSettingChange(context, 1, context->changedIds, item);
}

bool RefreshOnlyWhenChanged(const ItemContext* context, UINT message, WORD id)
{
  // True means that the caller should skip the message: it is a refresh and the setting is not
  // among the changed ones. Any other message gives false and is processed normally.
  return message == PAGE_MSG_REFRESH && sheet_IsSettingChanged(context, id) == 0;
}

// The dialog procedure of both dialogs: the page's messages dispatched as a sub-dialog of its index; the sample
// fonts go with the window.
// The window goes: what the items hold for the page (list images, pending edits, the sample fonts) is given
// back as a reset gives it back, also when the dialog was closed by Cancel, which resets nothing.
INT_PTR OnDestroyStampDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                             DispatchFrame* frame)
{
  // Without a context or items there is nobody to notify, and only the fonts and the general
  // destroy work remain. The broadcast has to come before sheet_OnDestroy, while the page's
  // context can still be used.
  if (frame != nullptr && frame->context != nullptr && frame->items != nullptr) {
    NMHDR header{page, 0, static_cast<UINT>(PSN_RESET)};
    (void)sheet_BroadcastToItems(frame->context, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), frame->items,
                                 frame->count, 0);
  }
  // The reset broadcast already reaches dlg_StampDialogItemProc, which deletes the sample fonts as
  // well. This call covers the case without a frame, so deleting twice must stay harmless.
  sheet_DeleteSampleFonts(sheet_GetPageState(page));
  return sheet_OnDestroy(page, message, wParam, lParam, pageIndex, frame);
}

INT_PTR DispatchStampDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // A message without a handler returns 0, which tells the dialog manager to do its default
  // processing.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  // The replacement comes after the lookup, so the slot handler found for WM_DESTROY is not run by
  // the dispatcher. OnDestroyStampDialog calls sheet_OnDestroy itself once its own cleanup is
  // done.
  if (message == WM_DESTROY) handler = OnDestroyStampDialog;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, pageIndex, PAGE_KIND_SUBDIALOG, handler);
}

}  // namespace

// The two definitions share the template and differ in dialog procedure, page index and title. The
// page index here must agree with the one the procedure passes on, since the handlers choose their
// behaviour by it.
const DialogDefinition kNewStampDialog = {STAMP_DIALOG_TEMPLATE, dlg_NewStampDialogProc, STAMP_NEW_PAGE,
                                          static_cast<LONG>(STAMP_STRING_NEW_TITLE), 0};
const DialogDefinition kEditStampDialog = {STAMP_DIALOG_TEMPLATE, dlg_EditStampDialogProc, STAMP_EDIT_PAGE,
                                           static_cast<LONG>(STAMP_STRING_EDIT_TITLE), 0};

// Pages 18 and 19 have identical tables. Differences between new and edit belong in the handlers,
// through IsNewStampDialog, unless the tables are split.
const PageItemTable kPage18Items = {kStampDialogItems, static_cast<DWORD>(std::size(kStampDialogItems)), 7250,
                                    kStampDialogHelp, kStampDialogNoEdit, 0};
const PageItemTable kPage19Items = {kStampDialogItems, static_cast<DWORD>(std::size(kStampDialogItems)), 7250,
                                    kStampDialogHelp, kStampDialogNoEdit, 0};

// Derives a stamp name by cutting the text to STAMP_NAME_BYTES bytes in the ANSI code page. The
// buffer must hold STAMP_NAME_CHARS + 1 characters. On failure 0 is returned and the buffer is
// left as it was, because it is written only after both conversions have succeeded.
int dlg_NameFromStampText(LPCWSTR text, WCHAR* name)
{
  if (text == nullptr || name == nullptr) return 0;
  char* ansi = nullptr;
  int length = 0;
  if (uiu_WideToAnsiExact(text, &ansi, &length) == 0 || ansi == nullptr) return 0;
  // Walk whole characters from the start: a lead byte takes its trail byte with it.
  int cut = 0;
  while (cut < length) {
    // The limit counts bytes, not characters. With one byte of room left, a two-byte character
    // would bring cut + 2 past the limit, so it is dropped whole and the name ends one byte short.
    // A lead byte at the very end of the text has no trail byte and counts as one.
    const int step = IsDBCSLeadByte(static_cast<BYTE>(ansi[cut])) && cut + 1 < length ? 2 : 1;
    if (cut + step > STAMP_NAME_BYTES) break;
    cut += step;
  }
  ansi[cut] = 0;
  WCHAR* wide = nullptr;
  int wideLength = 0;
  const int converted = uiu_AnsiToWide(ansi, &wide, &wideLength);
  GlobalFree(ansi);
  if (converted == 0 || wide == nullptr) return 0;
  // Clearing the whole buffer first supplies the terminator: the loop writes at most
  // STAMP_NAME_CHARS characters, so the last slot stays zero.
  std::memset(name, 0, (STAMP_NAME_CHARS + 1) * sizeof(WCHAR));
  for (DWORD i = 0; i < STAMP_NAME_CHARS && wide[i] != 0; ++i) name[i] = wide[i];
  GlobalFree(wide);
  return 1;
}

// ---- Item handlers ---------------------------------------------------------------------------------------

LONG_PTR dlg_StampDialogItemProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                                 const void*)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(context);
  if (message == WM_INITDIALOG) {
    // Only the new dialog loads a stamp here. The edit dialog works on the settings it was opened
    // with.
    if (IsNewStampDialog(context)) {
      WCHAR caption[128] = {};
      if (uiu_LoadString(STAMP_STRING_NEW_TITLE, caption, 128) > 0) SetWindowTextW(page, caption);
      (void)dlg_LoadStampIntoSettings(nullptr, page, STAMP_LOAD_BUILTIN, context->driver, context->settings,
                                      context->printerData);
      if (state != nullptr) {
        // The sheet state may still hold the name from an earlier opening of the dialog, so that
        // copy is released before it is replaced.
        if (state->savedStampName != nullptr) GlobalFree(state->savedStampName);
        // The snapshot is taken after the default stamp was loaded, as it must hold the name the
        // dialog starts with; dlg_StampTextProc compares against it later. GPTR zero-fills the
        // block, which matters because the copy below does not include the terminator.
        state->savedStampName = static_cast<WCHAR*>(GlobalAlloc(GPTR, (STAMP_NAME_CHARS + 1) * sizeof(WCHAR)));
        const std::u16string name = StampName(context);
        if (state->savedStampName != nullptr) std::memcpy(state->savedStampName, name.c_str(), name.size() * sizeof(WCHAR));
      }
    }
    // A face the list does not hold by that name takes the listed face it resolves to: the built-in stamps name
    // "MS Gothic", which a Japanese system lists as "ＭＳ ゴシック".
    if (!FaceIsListed(context)) StoreFont(context);
    return 0;
  }
  const UINT code = ctl_NotifyCode(message, lParam);
  if (code == static_cast<UINT>(PSN_SETACTIVE)) {
    // The sample fonts exist only while the page is active. They are set on activation and deleted
    // when the page is left, applied or reset.
    static constexpr LONG kSampleControls[2] = {STAMP_BOLD_CHECK, STAMP_ITALIC_CHECK};
    (void)sheet_SetSampleFonts(page, nullptr, kSampleControls);
  } else if (code == static_cast<UINT>(PSN_KILLACTIVE) || code == static_cast<UINT>(PSN_APPLY) ||
             code == static_cast<UINT>(PSN_RESET)) {
    sheet_DeleteSampleFonts(state);
  }
  return 0;
}

LONG_PTR dlg_StampTextProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (RefreshOnlyWhenChanged(context, message, STAMP_SETTING_TEXT)) return 0;
  // The class handler runs first, because it takes over the edit's content and sets changeStatus,
  // on which the steps below depend.
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  const SheetState* state = StateOf(context);
  HWND page = context->pageWindow;
  // The name is derived only when a changed text loses the focus. If the focus went to the
  // defaults button, the name is left alone: that button keeps the current name, and a name
  // derived at this moment would be kept in place of the one the user saw.
  if (context->changeStatus != 1 || message != WM_COMMAND || HIWORD(wParam) != EN_KILLFOCUS || state == nullptr ||
      state->savedStampName == nullptr || GetFocus() == GetDlgItem(page, STAMP_DIALOG_DEFAULTS)) {
    return result;
  }
  // The name follows the text only while the user has not changed the name the dialog started with.
  if (StampName(context) != std::u16string(state->savedStampName)) return result;
  const std::u16string text = ui_ReadTextSetting(context->settings, STAMP_SETTING_TEXT, STAMP_TEXT_CHARS);
  WCHAR name[STAMP_NAME_CHARS + 1] = {};
  if (dlg_NameFromStampText(text.c_str(), name) == 0) return result;
  // The id is appended to the change already under way, so the name is reported together with the
  // text.
  if (ui_WriteTextSetting(context->settings, STAMP_SETTING_NAME, name, STAMP_NAME_CHARS)) {
    AppendId(context, STAMP_SETTING_NAME);
  }
  return result;
}

LONG_PTR dlg_StampFontComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (RefreshOnlyWhenChanged(context, message, STAMP_SETTING_FACE)) return 0;
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // Further font settings depend on the face, so they are written again once the class handler has
  // stored the new choice.
  if (message == WM_COMMAND && context->changeStatus == 1) StoreFont(context);
  return result;
}

LONG_PTR dlg_StampColorChoiceProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (message != WM_COMMAND || context->changeStatus != 1) return result;
  LONG choice = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, STAMP_SETTING_COLOR_CHOICE, &choice)) return result;
  LONG colour = 0;
  bool known = false;
  // Only the low byte of the setting identifies the choice: a value of 0x105 is tested and looked
  // up as 5. The custom choice takes its colour from the custom colour setting, any other from the
  // preset table.
  if ((choice & 0xFF) == STAMP_CUSTOM_COLOR_CHOICE) {
    known = ui_ReadSetting(context->settings, context->printerData, STAMP_SETTING_CUSTOM_COLOR, &colour);
  } else {
    COLORREF preset = 0;
    known = ddm_GetPresetColorRgb(static_cast<int>(choice & 0xFF), &preset, -1) != 0;
    colour = static_cast<LONG>(preset);
  }
  // If neither source knows the colour, the previous one stays and no change is reported.
  if (known && ui_WriteSettingOwnType(context->settings, context->printerData, STAMP_SETTING_COLOR, colour)) {
    AppendId(context, STAMP_SETTING_COLOR);
  }
  return result;
}

LONG_PTR dlg_StampColorButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  // A click is handled completely here and does not reach the class handler; all other messages
  // do.
  if (message != WM_COMMAND) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND page = context->pageWindow;
  // Pending edits are taken first; an item that refuses keeps the chooser closed.
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (sheet_GetPageItems(page, context->pageIndex, &items, &count) != 0 && items != nullptr) {
    // This is the message the items also get on OK. dlg_StampOkProc tells the two apart by
    // actionInProgress, so that taking over pending edits here does not by itself save the stamp.
    const LONG_PTR refused = sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, items, count, 0);
    // Edits that were accepted are shown even if another item refused, hence this comes before the
    // test of the result. The id list is freed and set to null, so that the colour change below
    // starts a list of its own.
    if (context->changeStatus == 1) {
      context->changeStatus = 0;
      (void)sheet_RefreshPage(context, context->changedIds);
      if (context->changedIds != nullptr) GlobalFree(context->changedIds);
      context->changedIds = nullptr;
    }
    if (refused != 0) return 0;
  }
  LONG custom = 0;
  (void)ui_ReadSetting(context->settings, context->printerData, STAMP_SETTING_CUSTOM_COLOR, &custom);
  // ChooseColorW requires an array of exactly 16 custom colours. The first is the stored custom
  // colour and the rest are white. The array is local, so colours the user adds to the other slots
  // are forgotten when the handler returns.
  COLORREF customColours[16];
  for (COLORREF& c : customColours) c = 0xFFFFFF;
  customColours[0] = static_cast<COLORREF>(custom);
  CHOOSECOLORW chooser{};
  chooser.lStructSize = sizeof chooser;
  chooser.hwndOwner = page;
  chooser.rgbResult = static_cast<COLORREF>(custom);
  chooser.lpCustColors = customColours;
  chooser.Flags = CC_RGBINIT | CC_FULLOPEN;
  // Zero means that the user cancelled or the chooser failed. Either way no setting has been
  // written yet.
  if (!ChooseColorW(&chooser)) return 0;
  const auto chosen = static_cast<LONG>(chooser.rgbResult);
  // The choice is stored twice: as the custom colour, to be found again when the custom entry is
  // selected, and as the colour in effect. The change is reported only if both writes succeed.
  if (ui_WriteSettingOwnType(context->settings, context->printerData, STAMP_SETTING_CUSTOM_COLOR, chosen) &&
      ui_WriteSettingOwnType(context->settings, context->printerData, STAMP_SETTING_COLOR, chosen)) {
    AppendId(context, STAMP_SETTING_COLOR);
    MarkChanged(context, item);
  }
  return 0;
}

LONG_PTR dlg_StampPositionProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // The labels are not items of the table, so the engine does not show or hide them. They follow
  // the display state of the first radio on each refresh of an editable page.
  if (ctl_IsPageRefresh(message, lParam) && context->editable != 0) {
    SHORT shown = DISPLAY_SHOWN;
    (void)sheet_GetItemDisplayState(context->pageWindow, item, &shown, nullptr);
    for (LONG label : kPositionLabels) (void)ctl_ShowByState(GetDlgItem(context->pageWindow, label), shown);
  }
  return result;
}

LONG_PTR dlg_StampDefaultsProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message != WM_COMMAND) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND page = context->pageWindow;
  // Moving the focus first makes an edit that still has it send EN_KILLFOCUS, so a pending name is
  // handled before it is read below. It also puts the focus where dlg_StampTextProc looks for it,
  // which keeps the name from being derived from the text.
  SetFocus(GetDlgItem(page, STAMP_DIALOG_DEFAULTS));
  const std::u16string name = StampName(context);
  // Everything but the name goes back to the built-in stamp of that name (the default stamp for a new one).
  const LPCWSTR lookup = IsNewStampDialog(context) ? nullptr : name.c_str();
  // Loading a stamp replaces the name along with everything else, which is why the name was read
  // before and is written back afterwards. If no stamp is loaded, the handler stops without
  // reporting a change.
  if (dlg_LoadStampIntoSettings(lookup, page, STAMP_LOAD_BUILTIN, context->driver, context->settings,
                                context->printerData) != STAMP_LOADED) {
    return 0;
  }
  (void)ui_WriteTextSetting(context->settings, STAMP_SETTING_NAME, name, STAMP_NAME_CHARS);
  (void)dlg_AppendStampIds(context);
  MarkChanged(context, item);
  return 0;
}

LONG_PTR dlg_StampOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  // The stamp is saved only during the broadcast of a real OK. In that broadcast 0 lets the dialog
  // close and 1 refuses, which keeps it open.
  if (message != PAGE_MSG_SUBDIALOG_OK || context->actionInProgress != BUTTON_ACTION_OK) {
    return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  }
  const SheetState* state = StateOf(context);
  if (state == nullptr) return 0;
  HWND page = context->pageWindow;
  const std::u16string name = StampName(context);
  switch (store_CanAddStamp(state->printer, name.c_str(), context->driver)) {
    case STAMP_OK: return SaveStamp(context) ? 0 : 1;
    case STAMP_NAME_USED: {
      // In the edit dialog the name is compared with the one the session started with. If it is
      // unchanged, the stamp replaces itself without a question. If it was changed to the name of
      // another stamp, the question below is asked, as it is in the new dialog.
      if (!IsNewStampDialog(context)) {
        // The stamp being edited keeps its name: it is saved over itself.
        const SheetSession* session = sheet_GetSession(page);
        if (session != nullptr && name == ui_ReadTextSetting(session->initial.settings, STAMP_SETTING_NAME,
                                                             STAMP_NAME_CHARS)) {
          return SaveStamp(context) ? 0 : 1;
        }
      }
      WCHAR* text = nullptr;
      if (uiu_FormatResourceString(nullptr, &text, UIU_DEFAULT_TEXT_CHARS, STAMP_STRING_NAME_USED, {name.c_str()}) ==
              0 ||
          text == nullptr) {
        // Without the question nothing is overwritten: the dialog stays open.
        if (text != nullptr) GlobalFree(text);
        Warn(page, STAMP_STRING_NOT_SAVED);
        FocusName(page);
        return 1;
      }
      const int answer =
          uiu_ShowMessage(page, STAMP_STRING_CAPTION, nullptr, MB_OKCANCEL | MB_ICONWARNING, UIU_NO_STRING, text);
      GlobalFree(text);
      // Only an explicit OK overwrites the existing stamp. Any other answer returns to the name,
      // with the dialog still open.
      if (answer == IDOK) return SaveStamp(context) ? 0 : 1;
      FocusName(page);
      return 1;
    }
    case STAMP_FULL:
      Warn(page, STAMP_STRING_FULL);
      FocusName(page);
      return 1;
    default: return 0;
  }
}

// The two procedures differ only in the page index they pass, and it must match the one in their
// DialogDefinition.
INT_PTR dlg_NewStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DispatchStampDialog(page, message, wParam, lParam, STAMP_NEW_PAGE);
}

INT_PTR dlg_EditStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DispatchStampDialog(page, message, wParam, lParam, STAMP_EDIT_PAGE);
}
