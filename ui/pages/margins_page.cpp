// The paper margins page (28): four margins per paper of the page's paper list, kept in the sheet's edit state
// while the tab lives, checked against the paper as they are typed or stepped, and stored at apply per user or
// printer-wide.
#include "ui/pages/margins_page.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/msg_texts.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_lifecycle.h"
#include "ui/core/page_registry.h"
#include "ui/core/prefs_window.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/detail_page_parts.h"
#include "ui/pages/page_items.h"
#include "ui/pages/paper_detail_pages.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

using detail_pages::IsActivationOrRefresh;
using detail_pages::Item;

// Record type under which dlg_LoadModelPaperMargins counts and reads the model's papers.
constexpr WORD kPaperRecord = 10;
// Header item whose string becomes the state's root. The per-user store calls receive it, and it
// is released with mdb_FreeBlock, not GlobalFree.
constexpr WORD kPerUserRootItem = 30;
// The 0 ends the list: sheet_SetUnitLabels is handed no length.
constexpr LONG kUnitLabels[] = {1668, 1678, 1683, 1688, 0};

// The two icon ids of one edge's picture control. dlg_PickMarginEdgeIcon finds the row by control
// id, so the order of the rows does not matter.
struct EdgeIcons {
  LONG control;
  LONG portrait;
  LONG landscape;
};
constexpr EdgeIcons kEdgeIcons[] = {{1661, 876, 900}, {1662, 882, 881}, {1663, 884, 883}, {1664, 880, 879}};

// What a person reads with an edge's field: its range label, its unit and its picture.
struct EdgeParts {
  // The key of a row: dlg_MarginRangeLabelProc looks for its own control id here and then switches
  // all three controls of that row together.
  LONG rangeLabel;
  LONG unit;
  LONG picture;
};
// These rows stand in a different order from kEdgeIcons (picture 1664 is second here and fourth
// there), so the two tables must not be joined by position.
constexpr EdgeParts kEdgeParts[] = {{1665, 1668, 1661}, {1680, 1683, 1664}, {1675, 1678, 1662}, {1685, 1688, 1663}};

// Turns a setting id into the index used for every four-value array on this page: the margins of
// an entry, the minimum and maximum, the defaults. The order is that of kMarginEdgeSettings. Any
// other setting gives -1, so a caller has to test the answer before indexing with it.
int EdgeOf(WORD settingId)
{
  for (int edge = 0; edge < MARGIN_SIDES; ++edge) {
    if (kMarginEdgeSettings[edge] == settingId) return edge;
  }
  return -1;
}

SheetState* StateOf(HWND page) { return sheet_GetPageState(page); }

bool ReadNumber(const ItemContext* context, WORD id, LONG* value)
{
  return ui_ReadSetting(context->settings, context->printerData, id, value);
}

// The setting the item is bound to at present. For an edit or an up-down control it is one of the
// four edge settings, which EdgeOf then turns into an index.
WORD ActiveSetting(const ItemContext* context, const PageItemRecord* item)
{
  return static_cast<WORD>(sheet_GetActiveSettingId(context->pageWindow, item));
}

// Also takes a half-built state: dlg_CreateMarginEditState allocates it zeroed and calls this on
// failure, so whatever was not reached yet is null and skipped. The tables come from GlobalAlloc
// and the root from the model database, hence the two ways of freeing.
void FreeState(MarginEditState* state)
{
  if (state == nullptr) return;
  if (state->model != nullptr) GlobalFree(state->model);
  if (state->papers != nullptr) GlobalFree(state->papers);
  if (state->root != nullptr) mdb_FreeBlock(state->root);
  GlobalFree(state);
}

// Picks one of the state's two tables and its length. Any value other than MARGIN_TABLE_PAPERS
// means the model's table. The pointer may be null when the count is 0. The table stays owned by
// the state.
MarginEntry* Table(const MarginEditState* state, int which, LONG* count)
{
  if (which == MARGIN_TABLE_PAPERS) {
    *count = state->paperCount;
    return state->papers;
  }
  *count = state->modelCount;
  return state->model;
}

// The margins of the current paper may be edited: user margins are on and the paper has an entry in the paper
// table. A paper the page's list does not offer has nothing to edit or store: its edits stay read-only and
// leaving them commits nothing, so the sub-sheet's OK is never refused for it.
bool MarginsEditable(ItemContext* context, const MarginEditState* state)
{
  LONG userMargins = 0;
  LONG index = 0;
  // Only the low byte counts, so 1 and 0x101 both mean on, while 0 and 2 mean off. A setting that
  // cannot be read also leaves the margins read-only.
  return ReadNumber(context, MARGIN_SETTING_USER_MARGINS, &userMargins) && (userMargins & 0xFF) == 1 &&
         dlg_FindMarginEntry(context, MARGIN_TABLE_PAPERS, state, &index);
}

void ShowWarning727(HWND page)
{
  (void)uiu_ShowMessage(page, MARGIN_IDS_CAPTION, nullptr, MB_ICONWARNING, MARGIN_IDS_NO_PRINT_AREA, nullptr);
}

// The printer-wide list, freed with the guard.
struct MarginList {
  // Owned by this struct and released on every way out of the enclosing function; null is allowed.
  // Do not copy a MarginList, since both copies would free the same list.
  PaperMarginList* list;
  ~MarginList()
  {
    if (list != nullptr) (void)store_FreePaperMargins(list);
  }
};

// Stores the paper table at apply: per user each paper's value, printer-wide the whole list. 1, else the
// failing store's answer.
int StoreMargins(HANDLE printer, DriverContext* driver, const MarginEditState* state, bool perUser, int orientation)
{
  // Per user there is one write for each paper, and the first failure ends the loop. With three
  // papers and a failure at the second, the first is already stored and the third is not
  // attempted.
  if (perUser) {
    for (LONG i = 0; i < state->paperCount; ++i) {
      const MarginEntry& entry = state->papers[i];
      const int result = store_WriteUserPaperMargin(printer, driver, static_cast<WORD>(entry.paper), entry.margins,
                                                    state->root, orientation);
      if (result != MARGIN_OK) return result;
    }
    return MARGIN_OK;
  }
  // The entries go into the list as it is stored now, not into an empty one, because the page's
  // table holds just the papers its own list offers.
  MarginList list{store_LoadPaperMargins(printer)};
  // 0 is not MARGIN_OK, so dlg_OnApplyMarginsPage treats a list that did not load like a failed
  // store.
  if (list.list == nullptr) return 0;
  for (LONG i = 0; i < state->paperCount; ++i) {
    const MarginEntry& entry = state->papers[i];
    const int result =
        store_SetPaperMarginEntry(printer, static_cast<WORD>(entry.paper), entry.margins, list.list, orientation);
    if (result != MARGIN_OK) return result;
  }
  // The list is saved once, after all its entries are set; a failing entry returns before this and
  // the save does not take place.
  return store_SavePaperMargins(printer, list.list);
}

// The edit of the page's items whose active setting is the edge's.
const NumberFormat kMarginFormat{1, 0};
// The last field is the check for up-down steps, which lets dlg_CheckMarginSpinStep refuse a step
// before it is taken over. Typed text is checked separately, by dlg_CommitMarginEdit.
const EditSpec kMarginEdit{0x461, 4, nullptr, &kMarginFormat, 0xFF, dlg_CheckMarginSpinStep};
// The items carry the address of a pointer to the spec, not of the spec itself, so this pointer
// has to be an object that lives as long as the item table.
const EditSpec* const kMarginEditCell = &kMarginEdit;
const SpinSpec kMarginSpin{0};
const ValueLabelSpec kRangeLabel{VALUE_LABEL_STATE_ONLY, PAGE_NONE};
const ListSpec kPaperList{LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_KEEP_ENTRIES, nullptr, nullptr, nullptr};
constexpr LONG kUnitControls[] = {1674, 1690};
// The count has to follow the length of kUnitControls. Both radio items share this pair.
const UnitRadioPair kUnitPair{2, kUnitControls};
const ButtonSpec kRestoreDefaults{BUTTON_ACTION_DEFAULTS, nullptr};

constexpr WORD kAll = detail_pages::kEvaluateAll;
constexpr SettingBinding kBind387[] = {{387, kAll}};
constexpr SettingBinding kBind1824[] = {{1824, kAll}};
constexpr SettingBinding kBind1825[] = {{1825, kAll}};
constexpr SettingBinding kBind1826[] = {{1826, kAll}};
constexpr SettingBinding kBind1827[] = {{1827, kAll}};
constexpr SettingBinding kBind1828[] = {{1828, kAll}};

// An edge's edit, up-down control and range label belong together through their common binding:
// 1825 joins 1666, 1667 and 1665. dlg_MarginEditProc relies on this when it looks for the up-down
// sibling of its edit. The picture items have no binding and are found by control id.
const PageItemRecord kMarginItems[] = {
    Item(PAGE_NONE, nullptr, 0, dlg_MarginsPageItemProc, nullptr),
    Item(1658, kBind387, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 1658, 9038),
    Item(1361, kBind1824, CTL_CLASS_LIST, dlg_MarginPaperListProc, &kPaperList, 1660, 9039),
    Item(1674, nullptr, CTL_CLASS_RADIO, dlg_MarginUnitRadioProc, &kUnitPair),
    Item(1690, nullptr, CTL_CLASS_RADIO, dlg_MarginUnitRadioProc, &kUnitPair),
    Item(1666, kBind1825, CTL_CLASS_EDIT, dlg_MarginEditProc, &kMarginEditCell),
    Item(1681, kBind1826, CTL_CLASS_EDIT, dlg_MarginEditProc, &kMarginEditCell),
    Item(1676, kBind1827, CTL_CLASS_EDIT, dlg_MarginEditProc, &kMarginEditCell),
    Item(1686, kBind1828, CTL_CLASS_EDIT, dlg_MarginEditProc, &kMarginEditCell),
    Item(1667, kBind1825, CTL_CLASS_SPIN, dlg_MarginSpinProc, &kMarginSpin),
    Item(1677, kBind1827, CTL_CLASS_SPIN, dlg_MarginSpinProc, &kMarginSpin),
    Item(1682, kBind1826, CTL_CLASS_SPIN, dlg_MarginSpinProc, &kMarginSpin),
    Item(1687, kBind1828, CTL_CLASS_SPIN, dlg_MarginSpinProc, &kMarginSpin),
    Item(1661, nullptr, 0, dlg_MarginEdgePictureProc, nullptr),
    Item(1662, nullptr, 0, dlg_MarginEdgePictureProc, nullptr),
    Item(1663, nullptr, 0, dlg_MarginEdgePictureProc, nullptr),
    Item(1664, nullptr, 0, dlg_MarginEdgePictureProc, nullptr),
    Item(1665, kBind1825, CTL_CLASS_VALUE_LABEL, dlg_MarginRangeLabelProc, &kRangeLabel, PAGE_NONE, 9040),
    Item(1680, kBind1826, CTL_CLASS_VALUE_LABEL, dlg_MarginRangeLabelProc, &kRangeLabel, PAGE_NONE, 9041),
    Item(1675, kBind1827, CTL_CLASS_VALUE_LABEL, dlg_MarginRangeLabelProc, &kRangeLabel, PAGE_NONE, 9042),
    Item(1685, kBind1828, CTL_CLASS_VALUE_LABEL, dlg_MarginRangeLabelProc, &kRangeLabel, PAGE_NONE, 9043),
    Item(1090, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_MarginDefaultsButtonProc, &kRestoreDefaults),
};

// Pairs of control id and help id. The pair of zeros ends the table, as kPage28Items passes no
// length for it.
constexpr HelpMapEntry kMarginHelp[] = {
    {1658, 9035}, {1660, 9040}, {1361, 9040}, {1673, 9045}, {1674, 9050}, {1690, 9055}, {1670, 9120},
    {1661, 9065}, {1665, 9070}, {1666, 9070}, {1667, 9070}, {1668, 9070}, {1321, 9070}, {1662, 9075},
    {1680, 9080}, {1681, 9080}, {1682, 9080}, {1683, 9080}, {1322, 9080}, {1663, 9085}, {1675, 9090},
    {1676, 9090}, {1677, 9090}, {1678, 9090}, {1323, 9090}, {1664, 9095}, {1685, 9110}, {1686, 9110},
    {1687, 9110}, {1688, 9110}, {1324, 9110}, {1092, 1520}, {1091, 1530}, {1090, 1540}, {1341, 7777},
    {0, 0}};
// Ends with PAGE_NONE for the same reason as the help table: no length is passed along.
constexpr LONG kMarginNoEdit[] = {1652, 1659, 1665, 1680, 1675, 1685, PAGE_NONE};

}  // namespace

const PageItemTable kPage28Items = {kMarginItems, static_cast<DWORD>(std::size(kMarginItems)), 9060, kMarginHelp,
                                    kMarginNoEdit, 0};

// The slot of PSN_APPLY in the engine's table for sub-sheet pages, where the page stores its margins first.
INT_PTR dlg_MarginsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Found once, at the first message, by asking the engine where it would send a PSN_APPLY of a
  // sub-sheet page. Asking avoids a fixed slot number that would have to follow the engine's
  // table. The made-up NMHDR needs no more than its code for the lookup.
  static const int applySlot = [] {
    NMHDR apply{};
    apply.code = PSN_APPLY;
    SlotHandler handler = nullptr;
    int slot = PAGE_SLOT_NONE;
    (void)sheet_LookUpMessageHandler(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply), PAGE_KIND_SUBSHEET, &handler,
                                     &slot);
    return slot;
  }();
  // The page procedure is the common one for sub-sheets; just the handler in the apply slot is
  // replaced. dlg_OnApplyMarginsPage therefore has to call sheet_OnApply itself at its end.
  return detail_pages::SubSheetPageProc<MARGINS_PAGE>(page, message, wParam, lParam, dlg_OnApplyMarginsPage,
                                                      applySlot);
}

// Null when the page has no sheet state or the edit state was not created or is already freed. The
// sheet keeps ownership, so the pointer must not be held across anything that may free or replace
// the state, such as sheet_OnApply.
MarginEditState* dlg_GetMarginEditState(HWND page)
{
  const SheetState* state = StateOf(page);
  return state != nullptr ? static_cast<MarginEditState*>(state->marginDialog) : nullptr;
}

// The pointer is cleared after freeing, so the call can be repeated: apply or reset frees the
// state, and the WM_DESTROY that follows finds null and does nothing.
int dlg_FreeMarginEditState(HWND page)
{
  SheetState* state = StateOf(page);
  if (state == nullptr) return 1;
  FreeState(static_cast<MarginEditState*>(state->marginDialog));
  state->marginDialog = nullptr;
  return 1;
}

// Builds the table of the model's own margins, one entry per paper record, turned to the given
// orientation. It is all or nothing: a record that cannot be read or converted frees the table and
// gives 0, with the count left at 0 and the table null. On success the caller frees the table with
// GlobalFree.
int dlg_LoadModelPaperMargins(DriverContext* driver, int orientation, WORD* count, MarginEntry** table)
{
  if (driver == nullptr || count == nullptr || table == nullptr) return 0;
  *count = 0;
  *table = nullptr;
  const WORD records = mdb_GetRecordCount(driver->model, kPaperRecord);
  // A model without paper records is no failure: the answer is 1 with a null table, and
  // dlg_FindMarginEntry then finds nothing in it.
  if (records == 0) return 1;
  auto* entries = static_cast<MarginEntry*>(GlobalAlloc(GPTR, records * sizeof(MarginEntry)));
  if (entries == nullptr) return 0;
  WORD filled = 0;
  // Record positions start at 1 and table indexes at 0. With three records, positions 1 to 3 fill
  // entries 0 to 2 and the count ends at 3.
  for (WORD position = 1; position <= records; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, driver->model, driver->linked, kPaperRecord, position, &record) != MDB_OK ||
        record == nullptr) {
      GlobalFree(entries);
      return 0;
    }
    MdbSizePair first{}, second{};
    const bool read = mdb_GetPaperMargins(record, &first, &second) == MDB_OK;
    // The two size pairs are laid out flat in stored order; store_ConvertMarginOrder then puts
    // them into the edge order of the page for this orientation.
    LONG stored[MARGIN_SIDES] = {first.width, first.length, second.width, second.length};
    MarginEntry& entry = entries[filled];
    entry.paper = static_cast<SHORT>(record->id);
    // The id is copied before the record is released, and the result of the read is tested after
    // it, so the failure path has no record left to free.
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    if (!read || store_ConvertMarginOrder(MARGIN_FROM_STORED, orientation, stored, entry.margins) != MARGIN_OK) {
      GlobalFree(entries);
      return 0;
    }
    ++filled;
  }
  *count = filled;
  *table = entries;
  return 1;
}

// Builds the whole edit state first and hangs it on the sheet at the very end. A failure on the
// way frees just the new state and leaves an earlier one in place. From then on the edits, up-down
// controls and the defaults button change this copy, and nothing reaches the stores before
// dlg_OnApplyMarginsPage.
int dlg_CreateMarginEditState(ItemContext* context, HWND page)
{
  SheetState* sheet = StateOf(page);
  if (context == nullptr || sheet == nullptr || context->driver == nullptr) return 0;
  LONG orientation = 0;
  if (!ReadNumber(context, MARGIN_SETTING_ORIENTATION, &orientation)) return 0;
  const PageItemRecord* listItem = sheet_FindItemByControlId(page, MARGINS_PAGE, MARGIN_CONTROL_PAPER_LIST);
  const PageItemRecord* editItem = sheet_FindItemByControlId(page, MARGINS_PAGE, MARGIN_CONTROL_FIRST_EDIT);
  const OptionList* papers = sheet_GetActiveOptionList(page, listItem);
  if (papers == nullptr || papers->count < 0 || editItem == nullptr) return 0;

  // GPTR clears the memory. That supplies the row of zeros in state->zero, and null pointers for
  // FreeState if a later step fails.
  auto* state = static_cast<MarginEditState*>(GlobalAlloc(GPTR, sizeof(MarginEditState)));
  if (state == nullptr) return 0;
  state->paperCount = papers->count;
  // An empty paper list is accepted: the table stays null with a count of 0, and MarginsEditable
  // then answers no for whatever paper is set.
  if (papers->count > 0) {
    state->papers = static_cast<MarginEntry*>(GlobalAlloc(GPTR, papers->count * sizeof(MarginEntry)));
  }
  LONG minimum = 0;
  LONG maximum = 0;
  // The steps are chained, so the first failure skips those after it and the single cleanup below
  // serves them all.
  bool ok = (papers->count == 0 || state->papers != nullptr) &&
            dlg_LoadModelPaperMargins(context->driver, orientation, &state->modelCount, &state->model) &&
            sheet_GetItemValueRange(context, editItem, &minimum, &maximum) &&
            store_GetDefaultMarginsOriented(state->defaults, orientation) == MARGIN_OK;
  // One range, taken from the first edit, is used for all four edges.
  for (int edge = 0; edge < MARGIN_SIDES; ++edge) {
    state->minimum[edge] = minimum;
    state->maximum[edge] = maximum;
  }
  if (ok) state->root = mdb_GetHeaderString(context->driver->model, kPerUserRootItem, 0);
  LONG perUser = 0;
  ok = ok && ReadNumber(context, MARGIN_SETTING_PER_USER, &perUser);
  // The printer-wide list is loaded in the per-user case too, because store_GetPaperMargins takes
  // both sources and a flag that says which is meant. The guard frees the list when the function
  // ends.
  MarginList stored{ok ? store_LoadPaperMargins(sheet->printer) : nullptr};
  ok = ok && stored.list != nullptr;
  for (LONG i = 0; ok && i < papers->count; ++i) {
    MarginEntry& entry = state->papers[i];
    // The option's value is read by the list's own value type and then cut to the 16 bits of a
    // paper id.
    const auto code = static_cast<WORD>(ddm_TypedValueAsInt(papers->valueType, papers->items[i].value));
    entry.paper = static_cast<SHORT>(code);
    ok = store_GetPaperMargins(sheet->printer, context->driver, code, entry.margins, state->root, stored.list,
                               (perUser & 0xFF) != 0 ? 1 : 0, static_cast<int>(orientation)) == MARGIN_OK;
  }
  if (!ok) {
    FreeState(state);
    return 0;
  }
  // The previous state is released just before the new one takes its place, so running the
  // initialisation again does not leak it.
  FreeState(static_cast<MarginEditState*>(sheet->marginDialog));
  sheet->marginDialog = state;
  return 1;
}

int dlg_SetMarginUnitLabels(ItemContext* context)
{
  if (context == nullptr) return 0;
  const SheetState* state = StateOf(context->pageWindow);
  // Without a sheet state the labels fall back to the unit that is not inch.
  const int inch = state != nullptr && state->displayUnit == UIU_UNIT_INCH ? 1 : 0;
  return sheet_SetUnitLabels(context->pageWindow, inch, kUnitLabels);
}

// Looks up the paper chosen on the page, not the document's paper, in one of the two tables. The
// first match wins. On 0 the index is untouched, so callers must test the answer before using it.
int dlg_FindMarginEntry(ItemContext* context, int which, const MarginEditState* state, LONG* index)
{
  if (context == nullptr || state == nullptr || index == nullptr) return 0;
  LONG paper = 0;
  if (!ReadNumber(context, MARGIN_SETTING_PAPER, &paper)) return 0;
  LONG count = 0;
  const MarginEntry* table = Table(state, which, &count);
  for (LONG i = 0; table != nullptr && i < count; ++i) {
    // The table keeps the id as a signed SHORT. Comparing both sides as WORD keeps large ids
    // equal: 40000 is held as -25536 and becomes 40000 again here.
    if (static_cast<WORD>(table[i].paper) == static_cast<WORD>(paper)) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

// Takes a whole row of four margins even when a single edge is meant, because the edge also
// indexes the row. A failed write ends the loop, and edges written before it keep their new
// values.
int dlg_SetMarginSettings(ItemContext* context, int edge, const LONG margins[MARGIN_SIDES])
{
  if (context == nullptr || margins == nullptr || edge < 0 || edge > MARGIN_ALL_EDGES) return 0;
  for (int e = 0; e < MARGIN_SIDES; ++e) {
    if (edge != MARGIN_ALL_EDGES && e != edge) continue;
    if (!ui_WriteSettingOwnType(context->settings, context->printerData, kMarginEdgeSettings[e], margins[e])) return 0;
  }
  return 1;
}

// Copies from the table into the setting, for one edge of the current paper;
// dlg_StoreMarginSetting goes the other way. 0 when the setting is no edge or the table lacks the
// paper, and dlg_MarginEditProc uses that answer to fall back to zeros.
int dlg_LoadMarginSetting(ItemContext* context, int which, WORD settingId, const MarginEditState* state)
{
  const int edge = EdgeOf(settingId);
  LONG index = 0;
  if (edge < 0 || !dlg_FindMarginEntry(context, which, state, &index)) return 0;
  LONG count = 0;
  return dlg_SetMarginSettings(context, edge, Table(state, which, &count)[index].margins);
}

// Copies from the setting into the paper table, which alone is stored at apply. A change made to
// the setting without this call would be lost there. The model's table is not written.
int dlg_StoreMarginSetting(ItemContext* context, WORD settingId, MarginEditState* state)
{
  const int edge = EdgeOf(settingId);
  LONG index = 0;
  LONG value = 0;
  if (edge < 0 || !dlg_FindMarginEntry(context, MARGIN_TABLE_PAPERS, state, &index) ||
      !ReadNumber(context, settingId, &value)) {
    return 0;
  }
  state->papers[index].margins[edge] = value;
  return 1;
}

// Both limits are whole numbers in units of 1/scale and are put into the message as decimal text
// with the separator from the resources. The message names the setting so that the user knows
// which of the four fields is meant.
int dlg_ShowMarginRangeWarning(ItemContext* context, WORD settingId, LONG scale, WORD digits, LONG minimum,
                               LONG maximum)
{
  if (context == nullptr || scale <= 0) return 0;
  WCHAR separator[8] = {};
  if (uiu_LoadString(MARGIN_IDS_DECIMAL_SEPARATOR, separator, static_cast<int>(std::size(separator))) == 0) return 0;
  char narrow[8] = {};
  for (size_t i = 0; i + 1 < std::size(narrow) && separator[i] != 0; ++i) narrow[i] = static_cast<char>(separator[i]);
  auto bound = [&](LONG value, WCHAR* out, size_t capacity) {
    char text[48] = {};
    // The fraction needs its leading zeros: 1205 at scale 100 splits into 12 and 5 and has to read
    // 12.05, not 12.5. At scale 10, 125 splits into 12 and 5 and reads 12.5.
    const char* format = digits == 1 ? "%ld%s%01ld" : "%ld%s%02ld";
    const LONG whole = value / scale;
    const LONG fraction = value % scale < 0 ? -(value % scale) : value % scale;
    const int n = std::snprintf(text, sizeof text, format, static_cast<long>(whole), narrow, static_cast<long>(fraction));
    // The last place is left alone; the buffers start cleared, so the text is terminated even when
    // it is cut.
    for (int i = 0; i < n && static_cast<size_t>(i) + 1 < capacity; ++i) out[i] = static_cast<WCHAR>(text[i]);
  };
  WCHAR low[48] = {};
  WCHAR high[48] = {};
  bound(minimum, low, std::size(low));
  bound(maximum, high, std::size(high));
  WCHAR name[MSG_SETTING_TEXT_CHARS] = {};
  const ResolveContext rc{context->driver, context->settings, context->printerData};
  if (!msg_FormatSettingText(0, sys_GetResourceModule(), &rc, name, settingId, nullptr, nullptr)) {
    // A setting the model does not name is called by its list's name, or not at all.
    const WCHAR* label = nullptr;
    size_t n = 0;
    if (sheet_GetSettingLabel(context, settingId, &label) && label != nullptr) {
      for (; label[n] != 0 && n + 1 < std::size(name); ++n) name[n] = label[n];
    }
    name[n] = 0;
  }
  WCHAR* text = nullptr;
  if (!uiu_FormatResourceString(nullptr, &text, 0, MARGIN_IDS_RANGE, {name, low, high})) return 0;
  (void)uiu_ShowMessage(context->pageWindow, MARGIN_IDS_CAPTION, nullptr, MB_ICONWARNING, UIU_NO_STRING, text);
  // The formatted text belongs to this function and is released once the message box has closed.
  GlobalFree(text);
  return 1;
}

// Takes the typed text into the paper table. It has to be a number, within the edge's range, and
// leave the paper a printable area together with the other three margins. Accepted values go to
// the table, the setting and the edit; refused ones bring back the old value, a message and the
// focus. MARGIN_FAILED means the check could not be made, and that path shows no message.
int dlg_CommitMarginEdit(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, MarginEditState* state)
{
  if (context == nullptr || item == nullptr || spec == nullptr || state == nullptr) return MARGIN_FAILED;
  HWND page = context->pageWindow;
  HWND edit = GetDlgItem(page, item->controlId);
  // A disabled edit has nothing to commit and must not keep the user from leaving.
  if (edit != nullptr && !IsWindowEnabled(edit)) return MARGIN_STORED;
  const SettingValue* binding = sheet_GetActiveBindingValue(context, item);
  const WORD settingId = ActiveSetting(context, item);
  const int edge = EdgeOf(settingId);
  LONG index = 0;
  if (binding == nullptr || edge < 0 || !dlg_FindMarginEntry(context, MARGIN_TABLE_PAPERS, state, &index)) {
    return MARGIN_FAILED;
  }
  EditReading reading{};
  const int read = ctl_ReadEditValue(context, item, &reading, spec, 1);
  // The reading may carry an allocated copy of the text. It is released before any result is
  // looked at, so no return below can leak it.
  if (reading.text != nullptr) GlobalFree(reading.text);
  if (read == EDIT_FAILED) return MARGIN_FAILED;
  MarginEntry& entry = state->papers[index];
  int result = MARGIN_OUT_OF_RANGE;  // a text that is no number is refused as one out of range
  if (read == EDIT_VALID) {
    LONG value = reading.number;
    // The text is in the unit the page displays, while the table and its limits are in the
    // setting's own unit. The value must be converted before the range is tested.
    if ((spec->flags & EDIT_FLAG_PAGE_UNIT) != 0) {
      EditSpecCopy unit{};
      (void)ctl_EditSpecForUnit(page, settingId, spec, &unit);
      (void)ctl_ConvertEditUnits(page, 1, settingId, binding->valueType, reading.number, &value, nullptr);
    }
    // Both limits are themselves allowed. A value outside them skips the fit check and keeps the
    // out-of-range result set above.
    if (value >= state->minimum[edge] && value <= state->maximum[edge]) {
      result = msg_CheckMarginFits(context, entry.margins, static_cast<WORD>(entry.paper), edge, value,
                                   MSG_MARGIN_CHANGES) == MSG_MISFIT
                   ? MARGIN_NO_FIT
                   : MARGIN_STORED;
      if (result == MARGIN_STORED) {
        // The table is written first, then the setting from the table, then the table again from
        // the setting. After this round trip the table holds exactly what the setting's own type
        // can keep.
        entry.margins[edge] = value;
        const bool copied = dlg_LoadMarginSetting(context, MARGIN_TABLE_PAPERS, settingId, state) &&
                            dlg_StoreMarginSetting(context, settingId, state);
        (void)sheet_ReloadItemValue(context, item);
        return copied ? MARGIN_STORED : MARGIN_FAILED;
      }
    }
  }
  (void)ctl_ShowEditValue(context, item, spec);
  // Two different messages: this one when the value is in range but the margins leave no room on
  // the paper, the other with the permitted range for everything else, including text that is no
  // number.
  if (result == MARGIN_NO_FIT) {
    ShowWarning727(page);
  } else {
    const SheetState* sheet = StateOf(page);
    const bool inch = sheet != nullptr && sheet->displayUnit == UIU_UNIT_INCH;
    EditSpecCopy unit{};
    const EditSpec* shown = ctl_EditSpecForUnit(page, settingId, spec, &unit);
    WORD digits = shown->numberFormat != nullptr ? shown->numberFormat->decimalDigits : 0;
    LONG scale = 1;
    for (WORD d = 0; d < digits; ++d) scale *= 10;
    (void)uiu_GetDecimalDigits(settingId, inch ? UIU_UNIT_INCH : 0, &digits);
    // The limits are converted for display alone; the comparison above used the setting's unit.
    const LONG low = inch ? uiu_ToInchUnits(state->minimum[edge], settingId) : state->minimum[edge];
    const LONG high = inch ? uiu_ToInchUnits(state->maximum[edge], settingId) : state->maximum[edge];
    (void)dlg_ShowMarginRangeWarning(context, settingId, scale, digits, low, high);
  }
  // Comes after the message box, which would otherwise have the focus last.
  if (edit != nullptr) SetFocus(edit);
  (void)dlg_StoreMarginSetting(context, settingId, state);
  return result;
}

// Judges the value an up-down step would lead to, before it is taken over. Messages other than
// WM_VSCROLL pass. Without an edit state, an edge or an entry for the paper the step is refused,
// since its result could not be stored.
LONG dlg_CheckMarginSpinStep(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec*,
                             const void* value, LONG_PTR)
{
  if (message != WM_VSCROLL || context == nullptr || item == nullptr || value == nullptr) return EDIT_CHECK_GO_ON;
  const MarginEditState* state = dlg_GetMarginEditState(context->pageWindow);
  const SettingValue* binding = sheet_GetActiveBindingValue(context, item);
  const int edge = binding != nullptr ? EdgeOf(binding->settingId) : -1;
  LONG index = 0;
  if (state == nullptr || edge < 0 || !dlg_FindMarginEntry(context, MARGIN_TABLE_PAPERS, state, &index)) {
    return EDIT_CHECK_REFUSE;
  }
  const MarginEntry& entry = state->papers[index];
  const LONG next = ddm_TypedValueAsInt(binding->valueType, value);
  const int fits = msg_CheckMarginFits(context, entry.margins, static_cast<WORD>(entry.paper), edge, next,
                                       MSG_MARGIN_CHANGES);
  // A clear misfit is explained to the user. Any other answer that is not MSG_FITS refuses the
  // step silently.
  if (fits == MSG_MISFIT) {
    ShowWarning727(context->pageWindow);
    return EDIT_CHECK_REFUSE;
  }
  return fits == MSG_FITS ? EDIT_CHECK_GO_ON : EDIT_CHECK_REFUSE;
}

// 0 with the icon id set, or 1 with it untouched when there is no fitting icon: more than two
// orientation options, an orientation other than 1 or 2, or a control outside kEdgeIcons. For
// control 1662 portrait gives 882 and the other orientation 881.
int dlg_PickMarginEdgeIcon(LONG orientation, LONG optionCount, LONG controlId, LONG* iconId)
{
  if (iconId == nullptr || optionCount > 2 || orientation < 1 || orientation > 2) return 1;
  for (const EdgeIcons& icons : kEdgeIcons) {
    if (icons.control != controlId) continue;
    *iconId = orientation == MARGIN_PORTRAIT ? icons.portrait : icons.landscape;
    return 0;
  }
  return 1;
}

// The icon callback for uiu_RefreshItemIcon. It adds its own failure answers, 3 for no context or
// unreadable orientation and 6 for a missing option list, to those of dlg_PickMarginEdgeIcon.
int dlg_GetMarginEdgeIcon(ItemContext* context, WORD, LONG controlId, LONG* iconId)
{
  LONG orientation = 0;
  if (context == nullptr || !ReadNumber(context, MARGIN_SETTING_ORIENTATION, &orientation)) return 3;
  const OptionList* list = sheet_FindOptionList(context, MARGIN_SETTING_ORIENTATION);
  if (list == nullptr) return 6;
  return dlg_PickMarginEdgeIcon(orientation, list->count, controlId, iconId);
}

// Carries the life of the edit state: created at WM_INITDIALOG, freed at apply, reset or
// destruction. The other handlers fetch it anew for each message and have to cope with null.
LONG_PTR dlg_MarginsPageItemProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                                 const void*)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  if (message == WM_INITDIALOG) {
    return dlg_CreateMarginEditState(context, page) && dlg_SetMarginUnitLabels(context) ? 0 : 1;
  }
  const UINT code = ctl_NotifyCode(message, lParam);
  // The display unit is kept in the sheet state and not in this page's edit state, so the labels
  // are set again each time the page becomes active.
  if (code == PSN_SETACTIVE) return dlg_SetMarginUnitLabels(context) ? 0 : 1;
  // The apply slot stores the margins before this runs; a page that goes without apply or reset frees its
  // state as it is destroyed.
  if (code == PSN_APPLY || code == PSN_RESET || message == WM_DESTROY) (void)dlg_FreeMarginEditState(page);
  return 0;
}

LONG_PTR dlg_MarginPaperListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    // The tab opens on the document's paper.
    LONG paper = 0;
    // The page's paper setting is written before the list box handles the same notification, so
    // the list, and the lookups by dlg_FindMarginEntry, start from the new paper.
    if (ReadNumber(context, MARGIN_SETTING_PAPER_SIZE, &paper) &&
        ui_WriteSetting(context->settings, context->printerData, MARGIN_SETTING_PAPER, DDM_USHORT,
                        static_cast<WORD>(paper))) {
      (void)sheet_ReloadItemValue(context, item);
      (void)sheet_RefreshItemSelections(context, item, 1);
    }
  }
  return ctl_ListBoxProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_MarginUnitRadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  // The common handler runs first, because the labels are chosen from the sheet's display unit,
  // which a click on the radio buttons changes.
  const LONG_PTR answer = sheet_UnitRadioProc(context, message, wParam, lParam, item, classData);
  if (message == WM_COMMAND || message == PAGE_MSG_REFRESH) {
    if (!dlg_SetMarginUnitLabels(context)) return 1;
  }
  return answer;
}

// Does two jobs around the common edit handler. On activation or refresh it brings the right
// margins into the setting and shows them; on leaving the field, the page or the sub-sheet it
// commits the text through dlg_CommitMarginEdit and answers 1 if that is refused. All other
// messages go straight to ctl_EditBoxProc.
LONG_PTR dlg_MarginEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  MarginEditState* state = dlg_GetMarginEditState(page);
  const EditSpec* spec = ctl_GetItemEditSpec(item);
  const WORD settingId = ActiveSetting(context, item);
  const UINT code = ctl_NotifyCode(message, lParam);
  if (IsActivationOrRefresh(message, lParam)) {
    const bool writable = MarginsEditable(context, state);
    if (state != nullptr) {
      // Three sources for the value: the paper table when the margins may be edited, zeros when
      // the print area setting is 1, and otherwise the model's own margins. The last two are for
      // display and leave the paper table alone.
      if (writable) {
        (void)dlg_LoadMarginSetting(context, MARGIN_TABLE_PAPERS, settingId, state);
      } else {
        LONG printArea = 0;
        const int edge = EdgeOf(settingId);
        if (ReadNumber(context, MARGIN_SETTING_PRINT_AREA, &printArea) && (printArea & 0xFF) == 1) {
          if (edge >= 0) (void)dlg_SetMarginSettings(context, edge, state->zero);
        } else if (!dlg_LoadMarginSetting(context, MARGIN_TABLE_MODEL, settingId, state) && edge >= 0) {
          // A paper the model has no margins for shows 0.
          (void)dlg_SetMarginSettings(context, edge, state->zero);
        }
      }
    }
    (void)sheet_ReloadItemValue(context, item);
    // The up-down control keeps its own position for the same setting. Without reloading it, the
    // next step would start from the previous paper's margin.
    if (const PageItemRecord* spin = sheet_FindSiblingItem(context, page, item, CTL_CLASS_SPIN); spin != nullptr) {
      (void)sheet_ReloadItemValue(context, spin);
    }
    (void)sheet_RecordSettingChange(context, 1, sheet_GetChangedIdList(context), item);
    const LONG_PTR answer = ctl_EditBoxProc(context, message, wParam, lParam, item, classData);
    if (HWND edit = GetDlgItem(page, item->controlId); edit != nullptr) {
      // Locked margins make the edit read-only and not disabled, so its text can still be focused
      // and copied. This comes after the common handler so that its own enabling does not have the
      // last word.
      EnableWindow(edit, TRUE);
      SendMessageW(edit, EM_SETREADONLY, writable ? FALSE : TRUE, 0);
    }
    return answer;
  }
  const bool leaving = code == PSN_KILLACTIVE || message == PAGE_MSG_SUBDIALOG_OK ||
                       (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS);
  if (!leaving) return ctl_EditBoxProc(context, message, wParam, lParam, item, classData);
  // Locked fields show model margins or zeros. Committing them would copy those into the paper
  // table, so leaving ends here.
  if (!MarginsEditable(context, state)) return 0;
  // While an up-down step is under way, losing the focus is not the end of typing, so nothing is
  // committed; dlg_MarginSpinProc stores the step. The sub-sheet's OK commits regardless, as it is
  // the last chance before the page closes.
  if (message != PAGE_MSG_SUBDIALOG_OK) {
    const EditTextRecord* record = ctl_GetEditTextRecord(context, item);
    if (record != nullptr && record->stepInProgress != 0) return 0;
  }
  const int result = dlg_CommitMarginEdit(context, item, spec, state);
  // Released after the commit, which still reads the edit.
  if (code == PSN_KILLACTIVE) (void)ctl_ReleaseEditState(context, item);
  if (result != MARGIN_STORED) return 1;
  (void)sheet_SetChangeStatus(context, 1);
  return 0;
}

LONG_PTR dlg_MarginSpinProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  // The common handler first carries out the step and changes the setting; the code below then
  // copies that setting into the paper table. In the other order the table would stay one step
  // behind.
  const LONG_PTR answer = ctl_SpinProc(context, message, wParam, lParam, item, classData);
  if (message == WM_VSCROLL) {
    MarginEditState* state = dlg_GetMarginEditState(context->pageWindow);
    return state != nullptr && dlg_StoreMarginSetting(context, ActiveSetting(context, item), state) ? answer : 1;
  }
  if (IsActivationOrRefresh(message, lParam)) {
    const bool on = MarginsEditable(context, dlg_GetMarginEditState(context->pageWindow));
    if (HWND spin = GetDlgItem(context->pageWindow, item->controlId); spin != nullptr) EnableWindow(spin, on);
  }
  return answer;
}

LONG_PTR dlg_MarginRangeLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  const LONG_PTR answer = sheet_RangeLabelProc(context, message, wParam, lParam, item, classData);
  if (context == nullptr || item == nullptr || !IsActivationOrRefresh(message, lParam)) return answer;
  // While the model's margins are shown (the fields only show them), the edge's label, unit and picture are dimmed
  // with its up-down control.
  const bool on = MarginsEditable(context, dlg_GetMarginEditState(context->pageWindow));
  for (const EdgeParts& parts : kEdgeParts) {
    if (parts.rangeLabel != item->controlId) continue;
    for (LONG id : {parts.rangeLabel, parts.unit, parts.picture}) {
      if (HWND control = GetDlgItem(context->pageWindow, id); control != nullptr) EnableWindow(control, on);
    }
  }
  return answer;
}

LONG_PTR dlg_MarginEdgePictureProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void*)
{
  // The picture's icon belongs to the item and is freed with the window. Icons are otherwise
  // chosen afresh at each activation or refresh, so a change of orientation reaches them.
  if (message == WM_DESTROY) detail_pages::FreePictureIcon(context, item);
  if (!IsActivationOrRefresh(message, lParam)) return 0;
  return uiu_RefreshItemIcon(context, UIU_MESSAGE_REFRESH, wParam, nullptr, item, dlg_GetMarginEdgeIcon);
}

LONG_PTR dlg_MarginDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const PageItemRecord* item, const void* classData)
{
  const LONG_PTR answer = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  if (message != WM_COMMAND || context == nullptr) return answer;
  MarginEditState* state = dlg_GetMarginEditState(context->pageWindow);
  if (state == nullptr) return answer;
  // Remembered for apply, where the stored margins are reset before the table is written. Until
  // then just the edit state has changed, and cancelling drops it.
  state->restore = 1;
  for (LONG i = 0; i < state->paperCount; ++i) {
    std::memcpy(state->papers[i].margins, state->defaults, sizeof state->defaults);
  }
  // The edits show the defaults at the refresh that follows.
  (void)sheet_SetChangeStatus(context, 1);
  return answer;
}

// Order matters here: reset the store if defaults were asked for, write the paper table, note
// which store was used, and pass on to sheet_OnApply last. That call lets the page's items handle
// PSN_APPLY, and they free the edit state. Any failure before it keeps the sheet open.
INT_PTR dlg_OnApplyMarginsPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame)
{
  const MarginEditState* state = dlg_GetMarginEditState(page);
  SheetState* sheet = StateOf(page);
  ItemContext* context = frame != nullptr ? frame->context : nullptr;
  auto refuse = [page]() {
    // A dialog procedure hands its notification answer back through DWLP_MSGRESULT, and Windows
    // reads it only when the procedure returns TRUE, hence the 1 below.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
    return static_cast<INT_PTR>(1);
  };
  if (state == nullptr || sheet == nullptr || context == nullptr) return refuse();
  // The kind of window decides the store: a match with the printer's preferences window means per
  // user, no match means printer-wide.
  const bool perUser = uiu_MatchPreferencesWindow(page, sheet->printerName, sheet->sheetFlags) != PREFS_NO_MATCH;
  // The reset has to precede the store, or it would wipe the values just written. It also runs
  // when user margins are off, in which case the reset is all that happens to the stores.
  if (state->restore != 0 &&
      store_ResetPaperMargins(sheet->printer, context->driver, perUser ? 1 : 0, state->root) != MARGIN_OK) {
    return refuse();
  }
  LONG userMargins = 0;
  LONG orientation = 0;
  if (ReadNumber(context, MARGIN_SETTING_USER_MARGINS, &userMargins) && (userMargins & 0xFF) == 1) {
    if (!ReadNumber(context, MARGIN_SETTING_ORIENTATION, &orientation)) return refuse();
    if (StoreMargins(sheet->printer, context->driver, state, perUser, static_cast<int>(orientation)) != MARGIN_OK) {
      // The user stays on the page: he is told which store refused the margins (the printer-wide one needs the
      // right to change the printer).
      (void)uiu_ShowMessage(page, MARGIN_IDS_CAPTION, nullptr, MB_ICONWARNING | MB_OK,
                            perUser ? MARGIN_IDS_USER_STORE_FAILED : MARGIN_IDS_PRINTER_STORE_FAILED, nullptr);
      return refuse();
    }
    // Written only after the margins are stored. dlg_CreateMarginEditState reads this setting to
    // choose the source, so the next opening loads from the store that was just filled.
    if (!ui_WriteSetting(context->settings, context->printerData, MARGIN_SETTING_PER_USER, DDM_BYTE, perUser ? 1 : 0)) {
      return refuse();
    }
  }
  return sheet_OnApply(page, message, wParam, lParam, pageIndex, frame);
}
