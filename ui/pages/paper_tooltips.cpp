// Tooltips over the printer picture of the first document page: the part table, the record of the sheet, the
// tools added once per page window and their rectangles and tips renewed at every activation.
#include "ui/pages/paper_tooltips.h"

#include <cstring>
#include <iterator>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/tray_list.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

constexpr WORD kTrayRecord = 5;
constexpr WORD kTrayQueryId = 0x8002;
constexpr WORD kSizeRangeRecord = 17;
constexpr WORD kPaperSourceSetting = 265;
constexpr LONG kManualFeedValue = 4;
constexpr WORD kManualFeedPart = 4;
constexpr DWORD kPaperTypeCapability = 0x80000000u;

struct PartRow {
  WORD partCode;
  DWORD maskBit;
  WORD rectangleOption;
  WORD installedSetting;
};
// Row i keeps its tip in text slot i.
constexpr PartRow kParts[TRAY_TOOLTIP_PARTS] = {
    {1, 0x1, 4609, 4609},       {3, 0x2, 4610, 4610},       {2, 0x4, 4611, 4611},       {257, 0x8, 4612, 4612},
    {261, 0x10, 4614, 4614},    {262, 0x20, 4615, 4615},    {11, 0x40, 4616, 4097},     {265, 0x80, 4617, 4617},
    {266, 0x100, 4618, 4618},   {267, 0x200, 4619, 4619},   {4, 0x800, 4613, 4613},     {272, 0x1000, 4621, 4621},
    {271, 0x2000, 4622, 4621}};

// The mask bit of a tray record id; parts 271 and 272 have no record and so never get a tool.
DWORD MaskBitOfTray(WORD id)
{
  for (const PartRow& row : kParts) {
    if (row.partCode == id && row.partCode != 271 && row.partCode != 272) return row.maskBit;
  }
  return 0;
}

struct RecordGuard {
  ModelRecord* record = nullptr;
  ~RecordGuard()
  {
    if (record != nullptr) mdb_FreeRecord(&record, MDB_TYPE_OWN);
  }
};

TOOLINFOW ToolOf(HWND owner, UINT_PTR toolId, UINT flags)
{
  TOOLINFOW tool{};
  tool.cbSize = sizeof(TOOLINFOW);
  tool.hwnd = owner;
  tool.uId = toolId;
  tool.uFlags = flags;
  tool.hinst = sys_GetResourceModule();
  return tool;
}

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Copies `text` after the slot's first `used` characters, cut to the slot and always terminated. A cut never
// leaves half of a surrogate pair behind. False when the text was cut.
bool CopyInto(WCHAR* slot, size_t used, const WCHAR* text)
{
  for (; text != nullptr && *text != 0; ++text) {
    if (used + 1 >= TRAY_TOOLTIP_CHARS) {
      if (IsHighSurrogate(slot[used - 1]) && IsLowSurrogate(*text)) --used;
      slot[used] = 0;
      return false;
    }
    slot[used++] = *text;
  }
  slot[used] = 0;
  return true;
}

size_t Length(const WCHAR* text)
{
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The part's rectangle in picture coordinates: the default option of the part's feature names a size record
// whose first pair is left and top and second pair right and bottom.
bool PartRectangle(DriverContext* driver, WORD optionId, RECT* rect)
{
  RecordGuard feature;
  WORD type = 0;
  if (mdb_QueryById(MDB_FULL, driver->model, driver->linked, optionId, nullptr, &type,
                    reinterpret_cast<void**>(&feature.record)) != MDB_OK ||
      feature.record == nullptr) {
    return false;
  }
  RecordGuard option;
  if (mdb_GetFeatureOption(MDB_FULL, 1, driver->model, driver->linked, static_cast<const MdbFeature*>(feature.record),
                           0, &type, &option.record) != MDB_OK ||
      option.record == nullptr) {
    return false;
  }
  RecordGuard range;
  if (mdb_GetLinkedRecord(MDB_FULL, driver->model, driver->linked, option.record, &type, &range.record) != MDB_OK ||
      range.record == nullptr || type != kSizeRangeRecord) {
    return false;
  }
  const auto* size = static_cast<const MdbSizeRange*>(range.record);
  *rect = RECT{size->first.width, size->first.length, size->second.width, size->second.length};
  return true;
}

// The page's cached list of a setting, or one acquired for the moment and released again.
struct HeldList {
  ItemContext* context;
  WORD settingId;
  const OptionList* list = nullptr;
  bool acquired = false;
  HeldList(ItemContext* c, WORD id) : context(c), settingId(id)
  {
    list = sheet_FindOptionList(context, settingId);
    if (list != nullptr) return;
    OptionList* made = nullptr;
    if (sheet_AcquireOptionList(context->pageWindow, sys_GetResourceModule(), context->driver, settingId, 0, nullptr,
                                &made) == SHEET_LIST_OK) {
      list = made;
      acquired = true;
    }
  }
  HeldList(const HeldList&) = delete;
  HeldList& operator=(const HeldList&) = delete;
  ~HeldList()
  {
    if (acquired) (void)sheet_ReleaseOptionList(context->pageWindow, settingId);
  }
};

// The text of option value 4 of the paper source, from the page's cache or a list acquired for it.
bool ManualFeedText(ItemContext* context, WCHAR* text)
{
  const HeldList held(context, kPaperSourceSetting);
  const OptionList* list = held.list;
  for (LONG i = 0; list != nullptr && i < list->count; ++i) {
    if (ddm_TypedValueAsInt(list->valueType, list->items[i].value) != kManualFeedValue) continue;
    // One character more than the slot: the cut to the slot is then made by CopyInto, which keeps pairs whole.
    WCHAR label[TRAY_TOOLTIP_CHARS + 1] = {};
    ctl_OptionLabel(list->items[i].text, label, TRAY_TOOLTIP_CHARS + 1);
    (void)CopyInto(text, 0, label);
    return true;
  }
  return false;
}

// Appends the text of the setting's current option; `whole` tells whether it fitted uncut. The tray settings are
// on no tab of their own, so their lists are acquired for the moment when the sheet has not built them.
bool AppendCurrentOptionText(ItemContext* context, WORD settingId, WCHAR* text, bool* whole)
{
  const HeldList held(context, settingId);
  const WCHAR* current = nullptr;
  if (held.list == nullptr || !sheet_GetCurrentOptionText(context, settingId, &current)) return false;
  *whole = CopyInto(text, Length(text), current);
  return true;
}

}  // namespace

int dlg_AddTooltipTool(HWND owner, HWND tooltip, UINT_PTR toolId, UINT flags, LPCWSTR text)
{
  if (text == nullptr) return 0;
  TOOLINFOW tool = ToolOf(owner, toolId, flags);
  tool.lpszText = const_cast<LPWSTR>(text);
  SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return 1;
}

int dlg_UpdateTooltipText(HWND owner, HWND tooltip, UINT_PTR toolId, UINT flags, LPCWSTR text)
{
  if (text == nullptr) return 0;
  TOOLINFOW tool = ToolOf(owner, toolId, flags);
  tool.lpszText = const_cast<LPWSTR>(text);
  SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  return 1;
}

int dlg_SetTooltipRect(HWND owner, HWND tooltip, UINT_PTR toolId, UINT flags, const RECT* rect)
{
  TOOLINFOW tool = ToolOf(owner, toolId, flags);
  if (rect != nullptr) tool.rect = *rect;
  SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  return 1;
}

HWND dlg_CreateTooltipWindow(HWND owner, int maxWidth)
{
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, owner, nullptr, sys_GetResourceModule(), nullptr);
  if (tip != nullptr && maxWidth != 0) SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, maxWidth);
  return tip;
}

DWORD dlg_GetInstalledPartMask(DriverContext* driver)
{
  if (driver == nullptr || driver->model == nullptr) return 0;
  const WORD count = mdb_GetRecordCount(driver->model, kTrayRecord);
  DWORD mask = 0;
  for (WORD position = 1; position <= count; ++position) {
    RecordGuard tray;
    if (mdb_GetRecordAt(MDB_FULL, driver->model, driver->linked, kTrayRecord, position, &tray.record) != MDB_OK ||
        tray.record == nullptr) {
      break;
    }
    mask |= MaskBitOfTray(tray.record->id);
  }
  return mask;
}

int dlg_GetTrayTipKind(DriverContext* driver, WORD partCode, LONG paperSize, LONG paperType, int capable, int* kind)
{
  if (driver == nullptr || kind == nullptr) return 0;
  RecordGuard tray;
  WORD type = 0;
  if (mdb_QueryById(MDB_FULL, driver->model, driver->linked, kTrayQueryId, &partCode, &type,
                    reinterpret_cast<void**>(&tray.record)) != MDB_OK ||
      tray.record == nullptr) {
    return 0;
  }
  *kind = TRAY_TIP_FIRST_PAPER;
  for (WORD index = 1;; ++index) {
    WORD paper = 0;
    if (mdb_GetTrayPaperEntry(tray.record, index, &paper) != MDB_OK) break;
    if (paper != static_cast<WORD>(paperSize)) continue;
    WORD rule = 0;
    if (mdb_GetTrayPaperRule(tray.record, index, &rule) != MDB_OK) return 0;
    // Rules 1 and 2 allow the paper for one paper type only, named by the model's capability (2 reversed).
    const bool typeMatches = capable != 0 ? paperType == 2 : paperType == 1;
    const bool reversed = capable != 0 ? paperType == 1 : paperType == 2;
    switch (rule) {
      case 3: *kind = TRAY_TIP_LOADED; break;
      case 1: *kind = typeMatches ? TRAY_TIP_LOADED : TRAY_TIP_FIRST_PAPER; break;
      case 2: *kind = reversed ? TRAY_TIP_LOADED : TRAY_TIP_FIRST_PAPER; break;
      case 0: *kind = TRAY_TIP_LOADED_ANY; break;
      default: *kind = TRAY_TIP_FIRST_PAPER; break;
    }
    break;
  }
  return 1;
}

int dlg_BuildTrayTipText(ItemContext* context, WORD partCode, WCHAR* text)
{
  if (context == nullptr || text == nullptr) return 0;
  text[0] = 0;
  if (partCode == kManualFeedPart) return ManualFeedText(context, text) ? 1 : 0;
  WORD sizeId = 0;
  WORD orientationId = 0;
  WORD typeId = 0;
  if (!ctl_GetTraySettingIds(partCode, &sizeId, &orientationId, &typeId)) return 0;
  LONG size = 0;
  LONG paperType = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, sizeId, &size) ||
      !ui_ReadSetting(context->settings, context->printerData, typeId, &paperType)) {
    return 0;
  }
  const int capable = uiu_HasModelFlag(sheet_GetPageState(context->pageWindow), kPaperTypeCapability);
  int kind = 0;
  if (!dlg_GetTrayTipKind(context->driver, partCode, size, paperType, capable, &kind)) return 0;
  if (kind == TRAY_TIP_FIRST_PAPER) {
    ModelOptionValue* option = nullptr;
    WORD error = 0;
    if (!mdb_GetOptionValue(context->driver, sizeId, 1, &option, &error)) return 0;
    const WCHAR* name = nullptr;
    const bool ok = mdb_UnpackOptionValue(option, nullptr, &name, nullptr, nullptr) != 0 && name != nullptr;
    if (ok) (void)CopyInto(text, 0, name);
    mdb_ReleaseRecordRef(reinterpret_cast<ModelRecord**>(&option));
    return ok ? 1 : 0;
  }
  // The two texts run together, cut to the slot: once the size's text was cut nothing follows it.
  bool whole = true;
  if (!AppendCurrentOptionText(context, sizeId, text, &whole) ||
      (whole && !AppendCurrentOptionText(context, typeId, text, &whole))) {
    text[0] = 0;
    return 0;
  }
  return 1;
}

int dlg_CreateTrayTooltips(HWND page)
{
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr) return 0;
  if (sheet_GetTrayTooltips(state) != nullptr) return 1;
  auto* record = static_cast<TrayTooltipRecord*>(GlobalAlloc(GPTR, sizeof(TrayTooltipRecord)));
  if (record == nullptr) return 0;
  record->partMask = dlg_GetInstalledPartMask(state->driver);
  record->tooltipWindow = sheet_GetTooltipWindow(state, PAGE_KIND_SHEET);
  // The tooltip window belongs to the sheet state: a record that cannot be kept goes alone.
  if (record->partMask == 0 || record->tooltipWindow == nullptr || !sheet_SetTrayTooltips(state, record)) {
    GlobalFree(record);
    return 0;
  }
  return 1;
}

int dlg_AddTrayTooltips(HWND page)
{
  TrayTooltipRecord* record = sheet_GetTrayTooltips(sheet_GetPageState(page));
  if (record == nullptr) return 0;
  static const WCHAR kEmpty[] = u"";
  for (const PartRow& row : kParts) {
    if ((record->partMask & row.maskBit) == 0) continue;
    if (!dlg_AddTooltipTool(page, record->tooltipWindow, row.partCode, TTF_SUBCLASS, kEmpty)) return 0;
  }
  return 1;
}

int dlg_UpdateTrayTooltips(ItemContext* context, HWND page)
{
  TrayTooltipRecord* record = sheet_GetTrayTooltips(sheet_GetPageState(page));
  if (context == nullptr || record == nullptr || context->driver == nullptr) return 0;
  RECT picture{};
  HWND control = GetDlgItem(page, TRAY_PICTURE_CONTROL);
  if (control == nullptr || !GetWindowRect(control, &picture)) return 0;
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&picture), 2);
  for (size_t slot = 0; slot < std::size(kParts); ++slot) {
    const PartRow& row = kParts[slot];
    if ((record->partMask & row.maskBit) == 0) continue;
    LONG installed = 0;
    if (!ui_ReadSetting(context->settings, context->printerData, row.installedSetting, &installed)) return 0;
    RECT rect{};
    if (installed != 0) {
      if (!PartRectangle(context->driver, row.rectangleOption, &rect)) return 0;
      rect.left += picture.left;
      rect.right += picture.left;
      rect.top += picture.top;
      rect.bottom += picture.top;
    }
    WCHAR* text = record->texts[slot];
    if (!dlg_BuildTrayTipText(context, row.partCode, text)) return 0;
    (void)dlg_SetTooltipRect(page, record->tooltipWindow, row.partCode, TTF_SUBCLASS, &rect);
    (void)dlg_UpdateTooltipText(page, record->tooltipWindow, row.partCode, TTF_SUBCLASS, text);
  }
  return 1;
}

int dlg_FreeTrayTooltips(SheetState* state)
{
  if (state == nullptr) return 1;
  TrayTooltipRecord* record = sheet_GetTrayTooltips(state);
  if (record != nullptr) GlobalFree(record);
  (void)sheet_SetTrayTooltips(state, nullptr);
  return 1;
}
