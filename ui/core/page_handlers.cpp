// Shared page handlers: conditions, range and unit labels, the unit pair, option-list rebuild, sample fonts and
// font settings, restore defaults without edit permission, the web-page button and the colour-balance page.
#include "ui/core/page_handlers.h"

#include <cstring>
#include <iterator>
#include <string>

#include "settings/constraint_engine.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/user_store.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/devcfg_client.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_labels.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_values.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace {

constexpr int kRangeTextChars = 256;
constexpr int kCaptionChars = 256;
constexpr int kUnitNameChars = 32;
constexpr int kSampleFontPoints = 10;
constexpr int kPointsPerInch = 72;
constexpr LONG kBoldWeight = 700;
const WCHAR kSampleFace[] = u"Times New Roman";

// Colour per selector (setting 391) and density row: {row setting, COLORREF}.
struct ColorCell {
  WORD settingId;
  COLORREF colour;
};
// A COLORREF keeps blue in its high byte and red in its low one, so 0xFFFF00 is cyan, 0xFF00FF
// magenta and 0x00FFFF yellow. The first index is the selector's value, so the order of these
// blocks must follow the selector's options.
constexpr ColorCell kColorRows[COLOR_SELECTORS][COLOR_ROWS] = {
    {{401, 0x787878}, {402, 0x464646}, {403, 0x000000}},
    {{392, 0xF9F9A4}, {393, 0xFFFF00}, {394, 0xCDCD30}},
    {{395, 0xF9A4F9}, {396, 0xFF00FF}, {397, 0xCD1ECD}},
    {{398, 0xA4F9F9}, {399, 0x00FFFF}, {400, 0x30CDCD}},
};
// Cell controls of each row, in cell order; cell i of row r stands for bit (1 << (8 r + i)).
constexpr LONG kGridCells[COLOR_ROWS][COLOR_CELLS] = {
    {1242, 1241, 1240, 1239, 1238, 1237, 1236},
    {1249, 1248, 1247, 1246, 1245, 1244, 1243},
    {1256, 1255, 1254, 1253, 1252, 1251, 1250},
};
// Each row takes one byte of its value: row 0 uses bits 0 to 6, row 1 bits 8 to 14 and row 2 bits
// 16 to 22, which leaves the top bit of each byte unused.
constexpr int kRowBitShift = 8;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

// Font setting groups: face name, the seven byte fields, the width.
constexpr WORD kFontGroups[2][FONT_GROUP_SETTINGS] = {
    {305, 312, 313, 314, 315, 316, 317, 318, 319},
    {358, 365, 366, 367, 368, 369, 370, 371, 372},
};
// This is the size of a LOGFONTW face name: 32 UTF-16 units including the terminator.
constexpr LONG kFaceNameBytes = 64;

// Falls back to the handler of the item's control class, so the handlers below can put their own
// work before or after it. The result is 0 where the class has none.
LONG_PTR RunClassHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         const PageItemRecord* item, const void* classData)
{
  const ItemHandler handler = sheet_GetClassDefaultHandler(context);
  return handler != nullptr ? handler(context, message, wParam, lParam, item, classData) : 0;
}

// A page without a sheet state gives 0, the value sheet_UnitRadioProc stores for millimetres.
SHORT PageUnit(HWND page)
{
  const SheetState* state = sheet_GetPageState(page);
  return state != nullptr ? state->displayUnit : 0;
}

// Enabling and visibility change together, so a control hidden here cannot take input either.
// PAGE_NONE is accepted, which lets sheet_ShowIfCondition pass a partner id without testing it
// first.
void ShowControl(HWND page, LONG controlId, bool shown)
{
  if (controlId == PAGE_NONE) return;
  HWND control = GetDlgItem(page, controlId);
  if (control == nullptr) return;
  EnableWindow(control, shown ? TRUE : FALSE);
  ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

bool ReadLong(const ItemContext* context, WORD id, LONG* value)
{
  return ui_ReadSetting(context->settings, context->printerData, id, value);
}

// The display state of a setting from a constraint evaluation of its current value; false when it fails.
bool EvaluatedState(const ItemContext* context, WORD settingId, SHORT* state)
{
  const SheetState* sheet = sheet_GetPageState(context->pageWindow);
  if (sheet == nullptr || settingId == 0) return false;
  // The change set is scratch space for this one evaluation. Its outcome is copied out before the
  // set is released, and *state keeps the caller's value when the evaluation fails.
  ChangeSet* set = cst_CreateChangeSet();
  const bool ok = set != nullptr &&
                  cst_ResolveChange(CST_MODE_ALL, sheet->printer, sheet->driver, context->settings,
                                    context->printerData, nullptr, settingId, 0, nullptr, set, nullptr, 0) == CST_OK;
  if (ok) *state = static_cast<SHORT>(set->outcome);
  (void)cst_FreeChangeSet(set);
  return ok;
}

void FillRectColour(HDC dc, const RECT& rect, COLORREF colour)
{
  // FillRect does not take over the brush, so it is deleted after each fill; otherwise each
  // repaint of the grid would leak GDI objects.
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// One cell of the grid: a frame of one pixel around its colour.
void PaintCell(HDC dc, RECT rect, COLORREF colour, COLORREF frame)
{
  // The whole rectangle takes the frame colour first and the shrunken one is filled over it. A 10
  // by 10 cell thus keeps a border of one pixel around an 8 by 8 inside. The rectangle is passed
  // by value, so the caller's copy stays as it was.
  FillRectColour(dc, rect, frame);
  InflateRect(&rect, -1, -1);
  FillRectColour(dc, rect, colour);
}

// Lit cells of a row: one more than the position of the first of its seven bits set in the value.
int LitCells(int row, LONG value)
{
  // The search runs upwards, so the lowest set bit decides. For row 1 and value 0x0400, cells 0
  // and 1 test bits 8 and 9 in vain, cell 2 finds bit 10, and the result is 3 lit cells. A value
  // with no bit in the row's range lights none.
  for (int cell = 0; cell < COLOR_CELLS; ++cell) {
    if ((static_cast<DWORD>(value) & (1u << (kRowBitShift * row + cell))) != 0) return cell + 1;
  }
  return 0;
}

// Whether the grid is lit: its check box enabled, colour balance on and the sheet editable; the selector comes
// with it. False when a setting cannot be read.
bool GridLit(ItemContext* context, bool* lit, LONG* selector)
{
  HWND page = context->pageWindow;
  const SheetState* state = sheet_GetPageState(page);
  *lit = false;
  HWND check = GetDlgItem(page, COLOR_CONTROL_BALANCE_CHECK);
  // A missing or disabled check box is a valid unlit answer, not a failure. The selector is not
  // written on this path, so callers give it a value beforehand.
  if (check == nullptr || !IsWindowEnabled(check)) return true;
  LONG balance = 0;
  if (!ReadLong(context, COLOR_SETTING_BALANCE_ON, &balance) || !ReadLong(context, COLOR_SETTING_SELECTOR, selector)) {
    return false;
  }
  *lit = balance != 0 && state != nullptr && state->mayEdit != 0;
  return true;
}

// Paints the grid into a memory bitmap and copies it onto control 2607 through the DC its own painting gave. 0
// copied, 1 otherwise.
LONG_PTR PaintGrid(ItemContext* context, HDC target)
{
  // Drawing off screen lets the grid appear in one copy, without flicker, and lets a failed read
  // leave the target untouched.
  HWND page = context->pageWindow;
  HWND grid = GetDlgItem(page, COLOR_CONTROL_GRID);
  if (grid == nullptr) return 1;
  bool lit = false;
  LONG selector = 0;
  if (!GridLit(context, &lit, &selector)) return 1;
  // An unlit grid is dimmed as its check box is: white cells in grey frames.
  const COLORREF frame = lit ? kBlack : static_cast<COLORREF>(GetSysColor(COLOR_GRAYTEXT));
  RECT client{};
  GetClientRect(grid, &client);
  if (target == nullptr) return 1;
  HDC memory = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
  // The bitmap that was in the DC is kept because it has to go back before the new one can be
  // deleted. A null here also stands for a failed creation or selection and skips the drawing.
  HGDIOBJ old = memory != nullptr && bitmap != nullptr ? SelectObject(memory, bitmap) : nullptr;
  LONG_PTR result = 1;
  if (old != nullptr) {
    // The background covers the whole client area first, so gaps between the cells do not show the
    // bitmap's undefined contents.
    PaintCell(memory, client, kWhite, frame);
    bool ok = true;
    for (int row = 0; row < COLOR_ROWS && ok; ++row) {
      int cells = 0;
      COLORREF colour = kWhite;
      // A selector outside the table lights nothing rather than reading a row of another selector.
      if (lit && selector >= 0 && selector < COLOR_SELECTORS) {
        const ColorCell& cell = kColorRows[selector][row];
        LONG value = 0;
        // A failed read ends both loops and also prevents the copy below, so a partly drawn grid
        // does not reach the screen.
        ok = ReadLong(context, cell.settingId, &value);
        cells = LitCells(row, value);
        colour = cell.colour;
      }
      for (int i = 0; i < COLOR_CELLS && ok; ++i) {
        HWND cellControl = GetDlgItem(page, kGridCells[row][i]);
        // A cell without a control on the page is left out, and the rest of the row is still
        // drawn.
        if (cellControl == nullptr) continue;
        RECT rect{};
        GetWindowRect(cellControl, &rect);
        // The cell's rectangle arrives in screen coordinates, while the bitmap has its origin at
        // the grid's client corner. A null source window means the screen, and the count of 2
        // treats the RECT as its two corner points.
        MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&rect), 2);
        // Lit cells fill from the start of the row: with 3 lit cells, indexes 0 to 2 take the
        // row's colour and 3 to 6 stay white.
        PaintCell(memory, rect, i < cells ? colour : kWhite, frame);
      }
    }
    if (ok && BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY)) result = 0;
    // The bitmap must leave the DC before the deletions below, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(memory, old);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  return result;
}

// Resets the page's per-user settings to their defaults (a sheet opened without edit permission). 0 done, 1
// when a reset failed.
LONG_PTR ResetUserSettings(ItemContext* context, const PageItemRecord* button)
{
  HWND page = context->pageWindow;
  if (HWND control = GetDlgItem(page, button->controlId); control != nullptr) SetFocus(control);
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (sheet_GetPageItems(page, context->pageIndex, &items, &count) == 0) return 1;
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord& item = items[i];
    if (item.controlId == PAGE_NONE) continue;
    for (LONG b = 0; b < item.bindingCount; ++b) {
      const WORD id = item.bindings[b].settingId;
      // Other settings belong to the printer as a whole and stay untouched, as this path runs on a
      // sheet that may not edit them.
      if (store_IsUserSettingId(id) == 0) continue;
      // The first failure ends the reset with 1, before the change is recorded below.
      if (ddm_ResetSettingToDefault(context->driver, context->settings, id, context->printerData) == 0) return 1;
    }
  }
  (void)sheet_RecordSettingChange(context, 1, nullptr, button);
  return 0;
}

}  // namespace

// ---- Conditions ---------------------------------------------------------------------------------------------

int sheet_TestCondition(ItemContext* context, HWND page, const PageItemRecord* item, const ShowCondition* condition,
                        LONG* flag)
{
  // The return value tells whether the condition could be tested, and *flag whether it holds.
  // Callers must look at the return value first, because *flag is not written when it is 0.
  if (context == nullptr || condition == nullptr || flag == nullptr) return 0;
  const PageItemRecord* other = sheet_FindItemByControlId(page, context->pageIndex, condition->controlId);
  if (other == nullptr) return 0;
  const LONG active = sheet_GetActiveBindingIndex(page, other);
  // With no active binding on the other item there is nothing to compare, and the condition counts
  // as met.
  if (active < 0) {
    *flag = 1;
    return 1;
  }
  *flag = 0;
  if (static_cast<WORD>(sheet_GetActiveSettingId(page, other)) != static_cast<WORD>(condition->settingId)) return 1;
  // Unless compareFlag is 1, it is enough that the other item currently shows the named setting;
  // its value plays no part.
  if (condition->compareFlag != 1) {
    *flag = 1;
    return 1;
  }
  const SettingValue* current = sheet_GetActiveBindingValue(context, other);
  if (current == nullptr) return 1;
  // The condition's number in the slot shape of a setting value, compared in the setting's own type.
  BYTE wanted[kDdmValueSlotBytes] = {};
  // Widening to 64 bits fills the low eight bytes of the slot with the sign extended. On a
  // little-endian machine 3 becomes 03 followed by zeros, which reads as 3 whether the setting's
  // type is one, two, four or eight bytes wide.
  const LONGLONG widened = condition->value;
  std::memcpy(wanted, &widened, sizeof widened);
  *flag = ddm_CompareSettingValue(current->valueType, current->value, wanted) == 0 ? 1 : 0;
  return 1;
}

int sheet_ShowIfCondition(ItemContext* context, HWND page, const PageItemRecord* item,
                          const ShowCondition* condition)
{
  if (item == nullptr || condition == nullptr) return 0;
  LONG holds = 0;
  // When the condition cannot be tested, both controls keep the state they have.
  if (sheet_TestCondition(context, page, item, condition, &holds) == 0) return 0;
  ShowControl(page, item->controlId, holds != 0);
  ShowControl(page, condition->partnerId, holds != 0);
  return 1;
}

LONG_PTR sheet_DependentItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData, ItemHandler classHandler,
                                 int on)
{
  // The switch has three values: negative means unknown and leaves the work to the class handler
  // alone, 0 turns the item off, and a positive value turns it on. On a page refresh the stored
  // state is settled before the class handler runs and the window is adjusted after it.
  const bool refresh = on >= 0 && context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam);
  HWND page = context != nullptr ? context->pageWindow : nullptr;
  if (refresh && item->bindingCount > 0) {
    // The stored state is the constraints' again once the choice is made: a page refresh evaluates only the
    // settings its change touched, and the choice touches none of them.
    const auto id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
    SHORT state = DISPLAY_SHOWN;
    // Turning the item on takes the state from a fresh evaluation, and a failed one leaves the
    // stored state alone. Turning it off stores disabled, except that a hidden setting stays
    // hidden.
    if (on != 0) {
      if (EvaluatedState(context, id, &state)) (void)sheet_SetSettingDisplayState(page, id, state);
    } else if (!sheet_GetSettingDisplayState(page, id, &state, nullptr) || state != DISPLAY_HIDDEN) {
      (void)sheet_SetSettingDisplayState(page, id, DISPLAY_DISABLED);
    }
  }
  const LONG_PTR result =
      classHandler != nullptr ? classHandler(context, message, wParam, lParam, item, classData) : 0;
  // Outside a refresh with a known switch this stays null, and the class handler's result is
  // returned without touching the window.
  HWND control = refresh ? GetDlgItem(page, item->controlId) : nullptr;
  if (control == nullptr) return result;
  // The control is disabled after the class handler, so whatever that handler did to it cannot
  // leave it enabled while the switch is off.
  if (on == 0) {
    EnableWindow(control, FALSE);
  } else if (item->controlClass == CTL_CLASS_RADIO) {
    // The radio class has shown the button by its own option's state as well; that stands.
  } else if (sheet_GetContextEditable(context) != 0 && ctl_ApplyItemState(page, item, nullptr) == 0) {
    // A setting without a state of its own (a free text) is simply enabled.
    EnableWindow(control, TRUE);
  }
  if (item->labelControlId != PAGE_NONE) {
    // The label copies the control's final state instead of the switch, because the constraints
    // may keep a control disabled while the switch is on.
    if (HWND label = GetDlgItem(page, item->labelControlId)) EnableWindow(label, IsWindowEnabled(control));
  }
  return result;
}

LONG_PTR sheet_SwitchedItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData, ItemHandler classHandler,
                                WORD switchId)
{
  // The switch is read on page refreshes alone. For other messages, or when the read fails, -1 is
  // passed on and the item behaves as its class does.
  LONG on = 1;
  const bool known = context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam) &&
                     ReadLong(context, switchId, &on);
  return sheet_DependentItemProc(context, message, wParam, lParam, item, classData, classHandler,
                                 known ? (on != 0 ? 1 : 0) : -1);
}

// ---- Range and unit labels ----------------------------------------------------------------------------------

int sheet_BuildRangeText(HWND page, void* /*unused*/, WORD settingId, LONG minimum, LONG maximum, int unit,
                         WORD* digits, WCHAR** text)
{
  // On success *text is a global memory block that the caller must release with GlobalFree, as
  // sheet_RangeLabelProc does. It stays null when an early step fails.
  if (digits == nullptr || text == nullptr) return 0;
  *text = nullptr;
  if (unit == UIU_UNIT_INCH) {
    minimum = uiu_ToInchUnits(minimum, settingId);
    maximum = uiu_ToInchUnits(maximum, settingId);
    UnitFlags flags{};
    if (ddm_IsUserPaperSizeId(settingId) && uiu_GetUnitFlags(sheet_GetPageState(page), &flags) != 0 &&
        flags.oneDecimal != 0) {
      // Both limits are rounded to the nearest ten so that the last digit carries no detail: 127
      // gives 132 / 10 = 13 and then 130, while 124 gives 128 + 1 = 129 / 10 = 12 and then 120.
      minimum = (minimum + 5) / 10 * 10;
      maximum = (maximum + 5) / 10 * 10;
    }
  }
  WORD shownDigits = 0;
  (void)uiu_GetDecimalDigits(settingId, unit, &shownDigits);
  *digits = shownDigits;
  WCHAR* low = nullptr;
  WCHAR* high = nullptr;
  WCHAR unitName[kUnitNameChars] = {};
  // The chain stops at the first failure, so one number may be allocated without the other. That
  // is why each is tested on its own before it is freed below.
  int ok = uiu_FormatNumber(&low, shownDigits, 1, DDM_LONG, minimum) != 0 &&
           uiu_FormatNumber(&high, shownDigits, 1, DDM_LONG, maximum) != 0 &&
           uiu_LoadString(unit == UIU_UNIT_INCH ? PAGE_STRING_UNIT_INCH : PAGE_STRING_UNIT_MM, unitName,
                          kUnitNameChars) != 0;
  if (ok != 0) {
    ok = uiu_FormatResourceString(nullptr, text, kRangeTextChars, PAGE_STRING_RANGE,
                                  {FormatArg(static_cast<LPCWSTR>(low)), FormatArg(static_cast<LPCWSTR>(high)),
                                   FormatArg(static_cast<LPCWSTR>(unitName))});
  }
  if (low != nullptr) GlobalFree(low);
  if (high != nullptr) GlobalFree(high);
  return ok != 0 ? 1 : 0;
}

int sheet_SetUnitLabels(HWND page, int inch, const LONG* controls)
{
  if (controls == nullptr || sys_GetResourceModule() == nullptr) return 0;
  WCHAR label[PAGE_UNIT_LABEL_CHARS + 1] = {};
  // The text is loaded before a label is touched, so a failed load leaves the old unit on the
  // whole list.
  if (uiu_LoadString(inch != 0 ? PAGE_STRING_LABEL_INCH : PAGE_STRING_LABEL_MM, label, PAGE_UNIT_LABEL_CHARS + 1) ==
      0) {
    return 0;
  }
  // A control id of 0 ends the list, so callers must supply that terminator.
  for (; *controls != 0; ++controls) SetDlgItemTextW(page, *controls, label);
  return 1;
}

// ---- Option lists and fonts ---------------------------------------------------------------------------------

int sheet_RebuildOptionList(HWND page, LONG /*pageIndex*/, WORD settingId)
{
  SheetSession* session = sheet_GetSession(page);
  SheetState* state = session != nullptr ? session->state : nullptr;
  if (state == nullptr || session->bindings == nullptr) return 0;
  // Every reference the bound items hold is dropped (the last one frees the list), and as many are taken on the
  // list built anew, so that the items' later releases stay balanced.
  LONG references = 0;
  while (sheet_ReleaseOptionList(page, settingId) != 0) ++references;
  (void)sheet_RemoveSettingState(settingId, session->bindings->settingStates);
  // A list that nobody held is still built once, which gives the setting a state with the new
  // option count.
  if (references == 0) references = 1;
  OptionList* list = nullptr;
  if (sheet_AcquireOptionList(page, sys_GetResourceModule(), state->driver, settingId, 0, nullptr, &list) !=
      SHEET_LIST_OK) {
    return 0;
  }
  // The count starts at 1 because the call above took the first reference. If three were released,
  // this loop takes two more.
  for (LONG r = 1; r < references; ++r) {
    OptionList* again = nullptr;
    (void)sheet_AcquireOptionList(page, sys_GetResourceModule(), state->driver, settingId, 0, nullptr, &again);
  }
  // The new state is sized by the rebuilt list, which is why the old one was removed first. If it
  // cannot be added, the references just taken are given back.
  if (sheet_AddSettingState(page, settingId, ddm_OptionListCount(list)) == nullptr) {
    for (LONG r = 0; r < references; ++r) (void)sheet_ReleaseOptionList(page, settingId);
    return 0;
  }
  return 1;
}

int sheet_SetSampleFonts(HWND page, void* /*unused*/, const LONG controls[2])
{
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr || controls == nullptr) return 0;
  HDC dc = GetDC(page);
  if (dc == nullptr) return 0;
  // A negative height asks for the character height without internal leading. At 96 dots per inch,
  // 96 * 10 / 72 rounds to 13, so the height is -13.
  const int height = -MulDiv(GetDeviceCaps(dc, LOGPIXELSY), kSampleFontPoints, kPointsPerInch);
  ReleaseDC(page, dc);
  sheet_DeleteSampleFonts(state);
  for (int i = 0; i < 2; ++i) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = kBoldWeight;
    font.lfItalic = i == 1 ? 1 : 0;
    // The copy includes the terminator: 16 units, which fit the 32 of the face name field.
    std::memcpy(font.lfFaceName, kSampleFace, sizeof kSampleFace);
    state->sampleFonts[i] = CreateFontIndirectW(&font);
    // A control does not own the font it is given, so the handle stays in the sheet state until
    // sheet_DeleteSampleFonts frees it. The last argument asks for no immediate redraw.
    SendMessageW(GetDlgItem(page, controls[i]), WM_SETFONT, reinterpret_cast<WPARAM>(state->sampleFonts[i]), FALSE);
  }
  return 1;
}

void sheet_DeleteSampleFonts(SheetState* state)
{
  if (state == nullptr) return;
  for (HFONT& font : state->sampleFonts) {
    if (font != nullptr) DeleteObject(font);
    // Clearing the handle makes a second call harmless and keeps a deleted font from being deleted
    // again.
    font = nullptr;
  }
}

int sheet_StoreFontSettings(ItemContext* context, WORD** ids, LONG* count, void* settings, void* printerData,
                            int group)
{
  if (context == nullptr || ids == nullptr || count == nullptr ||
      (group != FONT_GROUP_FIRST && group != FONT_GROUP_SECOND)) {
    return 0;
  }
  *ids = nullptr;
  *count = 0;
  // Groups count from 1 and table rows from 0, so group 2 uses the second row, whose face name
  // setting is 358.
  const WORD* table = kFontGroups[group - 1];
  const SheetState* state = sheet_GetPageState(context->pageWindow);
  WORD kind = UIU_FONT_NONE;
  BYTE charset = 0;
  BYTE pitchFamily = 0;
  const LOGFONTW* found = uiu_ResolveSettingFont(context->pageWindow, state, table[0], &kind, &charset, &pitchFamily);
  if (found == nullptr) {
    // With no font to store the call still succeeds, leaving a null list and a count of 0, so
    // callers must accept an empty result.
    if (state == nullptr || state->stampFontCount == 0 || state->stampFonts == nullptr) return 1;
    found = static_cast<const LOGFONTW*>(state->stampFonts);
    kind = UIU_FONT_SCREEN;
  }
  // The changes below go to a copy, because the font found belongs to someone else.
  LOGFONTW font = *found;
  // For these two kinds the character set and pitch come from the resolver's separate results, not
  // from the LOGFONTW.
  const bool deviceFace = kind == UIU_FONT_DEVICE_FACE || kind == UIU_FONT_FALLBACK;
  if (deviceFace) {
    font.lfCharSet = charset;
    font.lfPitchAndFamily = pitchFamily;
  }
  // The order must match entries 1 to 7 of the group's table row, since the loop below pairs them
  // by position.
  const BYTE bytes[7] = {font.lfUnderline,     font.lfStrikeOut, font.lfCharSet,       font.lfOutPrecision,
                         font.lfClipPrecision, font.lfQuality,   font.lfPitchAndFamily};
  WORD written[FONT_GROUP_SETTINGS] = {};
  LONG n = 0;
  // A setting id is added to the list after its write succeeded, so the list names what was really
  // stored. ddm_SetSettingById reports success as 0.
  auto write = [&](WORD id, WORD type, LONG size, const void* value) {
    if (ddm_SetSettingById(id, settings, printerData, type, size, value) != 0) return false;
    written[n++] = id;
    return true;
  };
  // The face name is skipped for a device face or fallback font, so the list holds 8 ids in that
  // case and 9 otherwise.
  if (!deviceFace) {
    WCHAR face[kFaceNameBytes / sizeof(WCHAR)] = {};
    // Copying 62 of the 64 bytes leaves the last unit zero, so the name is terminated even if the
    // source fills its field.
    std::memcpy(face, font.lfFaceName, sizeof face - sizeof(WCHAR));
    BYTE slot[kDdmValueSlotBytes] = {};
    const WCHAR* pointer = face;
    // A string setting's slot carries a pointer to the text, not the text itself, so the face
    // buffer has to live until the write returns.
    std::memcpy(slot, &pointer, sizeof pointer);
    if (!write(table[0], DDM_WSTR, kFaceNameBytes, slot)) return 0;
  }
  for (int i = 0; i < 7; ++i) {
    BYTE slot[kDdmValueSlotBytes] = {bytes[i]};
    if (!write(table[1 + i], DDM_BYTE, 1, slot)) return 0;
  }
  BYTE slot[kDdmValueSlotBytes] = {};
  const LONG width = font.lfWidth;
  std::memcpy(slot, &width, sizeof width);
  if (!write(table[8], DDM_FLONG, sizeof width, slot)) return 0;
  // The block goes to the caller. It has room for the full group, and with 8 ids written the last
  // entry is 0, so the count must be used to walk it.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof written));
  if (list == nullptr) return 0;
  std::memcpy(list, written, sizeof written);
  *ids = list;
  *count = n;
  return 1;
}

// ---- Item handlers ------------------------------------------------------------------------------------------

LONG_PTR sheet_RangeLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr && item->bindingCount > 0 && ctl_IsPageRefresh(message, lParam)) {
    HWND page = context->pageWindow;
    const WORD id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
    const SettingValue* current = sheet_GetActiveBindingValue(context, item);
    LONG minimum = 0;
    LONG maximum = 0;
    if (id != 0 && current != nullptr && sheet_GetItemValueRange(context, item, &minimum, &maximum) != 0) {
      // The displayed limits start as the raw ones because the conversions' return values are
      // ignored.
      LONG shownMin = minimum;
      LONG shownMax = maximum;
      (void)uiu_ConvertDisplayValue(0, id, DDM_LONG, &minimum, &shownMin);
      (void)uiu_ConvertDisplayValue(0, id, DDM_LONG, &maximum, &shownMax);
      WORD digits = 0;
      WCHAR* range = nullptr;
      if (sheet_BuildRangeText(page, nullptr, id, shownMin, shownMax, PageUnit(page), &digits, &range) != 0) {
        WCHAR caption[kCaptionChars] = {};
        if (sheet_BuildSettingCaption(page, caption, kCaptionChars, id, item->accessKeyStringId,
                                      PAGE_STRING_CAPTION_SUFFIX, range) != 0) {
          SetDlgItemTextW(page, item->controlId, caption);
        }
        // The range text is freed whether or not the caption could be built from it.
        GlobalFree(range);
      }
    }
  }
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR sheet_UnitLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam)) {
    // The list holds this item's control and the 0 that sheet_SetUnitLabels stops at.
    const LONG controls[] = {item->controlId, 0};
    (void)sheet_SetUnitLabels(context->pageWindow, PageUnit(context->pageWindow) == UIU_UNIT_INCH, controls);
  }
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR sheet_UnitRadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  const auto* pair = static_cast<const UnitRadioPair*>(classData);
  // The class data must describe exactly two controls, millimetres first and inches second.
  // Anything else leaves the class handler's result as the whole effect.
  if (context == nullptr || pair == nullptr || pair->count != 2 || pair->controls == nullptr) return result;
  HWND page = context->pageWindow;
  const LONG millimetre = pair->controls[0];
  const LONG inch = pair->controls[1];
  if (ctl_IsPageRefresh(message, lParam)) {
    // CheckRadioButton works on the id range between its two limits and clears the buttons in it
    // other than the chosen one, so the ids of the pair should enclose no unrelated button.
    CheckRadioButton(page, millimetre, inch, PageUnit(page) == UIU_UNIT_INCH ? inch : millimetre);
  } else if (message == WM_COMMAND) {
    (void)sheet_SetDisplayUnit(sheet_GetPageState(page), LOWORD(wParam) == inch ? UIU_UNIT_INCH : 0);
    (void)sheet_RecordSettingChange(context, 1, nullptr, item);
  }
  return result;
}

LONG_PTR sheet_RestoreDefaultsProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr && message == WM_COMMAND) {
    const SheetState* state = sheet_GetPageState(context->pageWindow);
    // On a sheet that may not be edited the class handler is bypassed, and its wider restore gives
    // way to the reset of per-user settings.
    if (state != nullptr && state->mayEdit == 0) return ResetUserSettings(context, item);
  }
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR sheet_DeviceWebPageProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || message != WM_COMMAND) return result;
  // The class handler has already run, but for a command its result is replaced: 0 when the page
  // was opened, 1 otherwise.
  return adc_OpenDeviceWebPage(context->pageWindow) == 1 ? 0 : 1;
}

LONG_PTR sheet_ColorLevelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  const bool refresh = context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam);
  // A value of -1 means that no selector state was obtained, which turns off the fallback after
  // the class handler.
  SHORT shown = -1;
  if (refresh) {
    LONG balance = 0;
    LONG selector = 0;
    // The selector's value is used as a binding index, so selector 2 makes bindings[2] active. A
    // value outside the item's bindings leaves the active one alone.
    if (ReadLong(context, COLOR_SETTING_BALANCE_ON, &balance) && ReadLong(context, COLOR_SETTING_SELECTOR, &selector) &&
        selector >= 0 && selector < item->bindingCount) {
      HWND page = context->pageWindow;
      (void)sheet_SetActiveBindingIndex(page, item, selector);
      // The selector's state is stored on the newly active setting before the class handler runs,
      // so that handler already finds the right binding and state.
      if (sheet_GetSettingDisplayState(page, COLOR_SETTING_SELECTOR, &shown, nullptr) != 0) {
        (void)sheet_SetSettingDisplayState(page, item->bindings[selector].settingId, shown);
      } else {
        shown = -1;
      }
    }
  }
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  // The selector's state changes with the colour balance box, which is none of the row's settings, so the
  // classes would not apply it at that refresh; a level the model gives no list of its own has no state to take
  // it, and shows the selector's directly.
  if (refresh && shown >= 0 && sheet_GetContextEditable(context) != 0 &&
      ctl_ApplyItemState(context->pageWindow, item, nullptr) == 0) {
    HWND control = GetDlgItem(context->pageWindow, item->controlId);
    if (item->controlClass == CTL_CLASS_EDIT) {
      (void)ctl_ShowEditByState(control, item->controlId, shown);
    } else {
      (void)ctl_ShowByState(control, shown);
    }
  }
  return result;
}

LONG_PTR sheet_ColorGridProc(ItemContext* context, UINT message, WPARAM /*wParam*/, LPARAM lParam,
                             const PageItemRecord* /*item*/, const void* /*classData*/)
{
  if (context == nullptr) return 0;
  // The grid is an owner-drawn static: it is drawn in the control's own painting, so the repaint of the static
  // that follows a page's painting cannot erase it. A refresh asks for that painting.
  if (message == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // The DC is the one supplied with the draw request and is valid for this message alone, so it
    // is used at once and not released here.
    return draw != nullptr ? PaintGrid(context, draw->hDC) : 1;
  }
  if (ctl_IsPageRefresh(message, lParam)) {
    HWND grid = GetDlgItem(context->pageWindow, COLOR_CONTROL_GRID);
    if (grid == nullptr) return 1;
    // The grid goes live and dim with what it shows, like the level fields beside it.
    bool lit = false;
    LONG selector = 0;
    // If a setting cannot be read, the grid keeps its enabled state and is still repainted. The
    // selector is fetched because GridLit delivers it, and is not needed here.
    if (GridLit(context, &lit, &selector)) EnableWindow(grid, lit ? TRUE : FALSE);
    // No background erase is requested, because PaintGrid covers the full client area. The
    // resulting paint comes back as WM_DRAWITEM.
    return InvalidateRect(grid, nullptr, FALSE) ? 0 : 1;
  }
  return 0;
}

INT_PTR sheet_ColorBalanceDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // Returning 0 tells the dialog manager that the message was not handled, so its default
  // processing goes on.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBSHEET, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, COLOR_BALANCE_PAGE, PAGE_KIND_SUBSHEET, handler);
}
