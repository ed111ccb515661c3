// The settings summary of the layout preview: six entries of setting names and values shown as tooltips over the
// summary icons, and the option-icon providers of the owner-drawn lists.
#include "ui/core/pic_summary.h"

#include <initializer_list>
#include <string>

#include "settings/driver_context.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/page_tables.h"
#include "ui/core/pic_preview.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Leaves one element of an entry's text for the terminator, so a text filled to this length still
// ends properly.
constexpr int kMaxChars = SUMMARY_TEXT_CHARS - 1;
constexpr int kLoadedChars = 256;
// Entries 0 to 3 fill the first column of summary icons and entries 4 and 5 start the second;
// ToolRect splits the entry number with this.
constexpr int kRowsPerColumn = 4;

// Settings of the entries.
constexpr WORD kOrientation = 7;
constexpr WORD kCollate = 18;
constexpr WORD kBinding = 437;
constexpr WORD kSetting1313 = 1313;
constexpr WORD kSetting332 = 332;
constexpr WORD kSetting404 = 404;
constexpr WORD kSetting405 = 405;
constexpr WORD kSetting406 = 406;
constexpr WORD kSetting458 = 458;
constexpr WORD kSetting339 = 339;
constexpr WORD kStaple = 320;
constexpr WORD kPunch = 341;
constexpr WORD kSetting1330 = 1330;
constexpr WORD kSetting448 = 448;
// Model capability that decides which settings make up the finishing entry: 404, 405 and 406 when
// present, 332 when absent.
constexpr DWORD kFinishingExCapability = 0x8000000;

// Settings of the icon providers.
constexpr WORD kPagesPerSheet = 295;
constexpr WORD kPageOrder = 264;
constexpr WORD kColorMode = 270;
constexpr WORD kSetting291 = 291;
constexpr WORD kLayout = 321;
constexpr LONG kBookletLayout = 2;

constexpr LONG kIconListControls[] = {1012, 1351, 1107, 1615, 1018, 1019, 1020, 1476, 1079, 1225};

// Each row pairs an option value with two icon ids, one for each orientation. A value whose
// picture does not depend on the orientation repeats the same id.
constexpr IconRow kPagesPerSheetIcons[] = {{1, 2357, 2357},  {2, 2358, 2359},  {4, 2360, 2361},
                                           {8, 2362, 2363},  {16, 2364, 2365}, {32, 2366, 2367}};
constexpr IconRow kPageOrderIcons[] = {{1, 2369, 2371}, {2, 2368, 2370}, {3, 2375, 2375},
                                       {4, 2374, 2374}, {5, 2373, 2373}, {6, 2372, 2372}};
// Looked up by FixedIcon, which reads only the portrait id, so both ids of a row are kept equal
// here.
constexpr IconRow kColorModeIcons[] = {{0, 2376, 2376}, {1, 2377, 2377}, {2, 2378, 2378}};
constexpr IconRow kSetting291Icons[] = {{0, 2400, 2400}, {3, 2401, 2401}, {4, 2402, 2402}, {5, 2403, 2403},
                                        {6, 2404, 2404}};
#if defined(MIREL_BUILD_PRINT)
// From here to the end of the block the tables serve the duplex, poster, staple, punch and setting
// 448 providers, which exist only in the print build.
constexpr WORD kDuplex = 16;
constexpr WORD kPosterGrid = 296;
constexpr WORD kSetting445 = 445;
// This punch value has no row in kPunchIcons; its icon comes from kPunchSideIcons by orientation
// instead.
constexpr LONG kPunchByOrientation = 5;
constexpr LONG kSetting448ByOrientation = 6;

constexpr IconRow kDuplexIcons[] = {{1, 2354, 2405}, {2, 2355, 2406}, {3, 2356, 2407}};
constexpr IconRow kPosterGridIcons[] = {{258, 2425, 2425}, {514, 2379, 2379}, {771, 2380, 2380},
                                        {1028, 2381, 2381}};
// Only values 9, 10 and 11 have icons that differ by orientation.
constexpr IconRow kStapleIcons[] = {{0, 2382, 2382},   {1, 2388, 2388},   {2, 2386, 2386},   {3, 2390, 2390},
                                    {4, 2384, 2384},   {5, 2389, 2389},   {6, 2383, 2383},   {7, 2387, 2387},
                                    {8, 2385, 2385},   {9, 2392, 2391},   {10, 2394, 2393},  {11, 2424, 2423},
                                    {12, 2428, 2428},  {13, 2430, 2430},  {14, 2429, 2429},  {15, 2427, 2427}};
constexpr IconRow kPunchSideIcons[] = {{kPunchByOrientation, 2421, 2422}};
// Punch positions 0-4 by setting 445: 0 first column, 2 second, any other value third.
constexpr LONG kPunchIcons[5][3] = {{2408, 2408, 2408}, {2409, 2413, 2417}, {2410, 2414, 2418},
                                    {2411, 2415, 2419}, {2412, 2416, 2420}};
constexpr IconRow kSetting448SideIcons[] = {{kSetting448ByOrientation, 2431, 2432}};
constexpr IconRow kSetting448Icons[] = {{0, 2395, 2395}, {1, 2396, 2396}, {2, 2398, 2398},
                                        {3, 2399, 2399}, {4, 2397, 2397}, {5, 2426, 2426}};
#endif

// Takes the array by reference so that the row count comes from the table itself and stays right
// when rows are added.
template <size_t N>
constexpr int Rows(const IconRow (&)[N])
{
  return static_cast<int>(N);
}

// Appends up to the entry's limit of 255 characters.
void Append(WCHAR* text, const WCHAR* part)
{
  // A null part adds nothing; EntryBuilder::Strings relies on this when it has no tail to add.
  if (part == nullptr) return;
  int length = 0;
  while (length < kMaxChars && text[length] != 0) ++length;
  // What does not fit is dropped without an error. With 250 characters present and a part of 10,
  // five are copied and the terminator lands at index 255.
  for (int i = 0; part[i] != 0 && length < kMaxChars; ++i) text[length++] = part[i];
  text[length] = 0;
}

// Fails only when the string cannot be loaded or is empty, and then leaves the text as it was.
// Truncation by Append still counts as success.
bool AppendString(WCHAR* text, UINT id)
{
  WCHAR loaded[kLoadedChars] = {};
  if (uiu_LoadString(id, loaded, kLoadedChars) <= 0) return false;
  Append(text, loaded);
  return true;
}

// An option's label without the part after its last carriage return (the second line of a list entry).
std::u16string LabelOf(const WCHAR* text)
{
  // A null label becomes an empty string, so callers can use the result without a check.
  std::u16string label = text != nullptr ? text : u"";
  // Searches from the end, so just the last part goes: "A\rB" gives "A", and "A\rB\rC" gives
  // "A\rB". Without a carriage return the whole label stays.
  const size_t cut = label.rfind(u'\r');
  if (cut != std::u16string::npos) label.resize(cut);
  return label;
}

// The entry being built: items joined by string 5315; a failed item empties it.
class EntryBuilder {
 public:
  // Clears the entry at once, so nothing of an earlier update survives in it. The builder keeps
  // plain pointers and owns neither the page nor the entry.
  EntryBuilder(HWND page, SummaryEntry* entry) : page_(page), entry_(entry)
  {
    entry_->shown = 0;
    entry_->text[0] = 0;
  }
  // The separator must go in before the item's text, hence Item runs first. String id 0 makes
  // pic_AppendSettingText write the option list's own name in front of the value.
  bool Setting(WORD id, LONG value) { return Item() && Check(pic_AppendSettingText(page_, id, 0, entry_->text, value)); }
  // Adds one item made of several string resources in the given order, followed by `tail`, which
  // may be null.
  bool Strings(std::initializer_list<UINT> ids, const WCHAR* tail)
  {
    if (!Item()) return false;
    for (UINT id : ids) {
      if (!AppendString(entry_->text, id)) return Check(false);
    }
    Append(entry_->text, tail);
    return true;
  }
  bool Ok() const { return ok_; }

 private:
  // Starts an item. `shown` also tells whether an item is already there: the first one gets no
  // separator, later ones do. After a failure every further item is refused.
  bool Item()
  {
    if (!ok_) return false;
    if (entry_->shown != 0 && !AppendString(entry_->text, SUMMARY_STRING_ITEMS)) return Check(false);
    entry_->shown = 1;
    return true;
  }
  // Turns a failed step into an empty, hidden entry, which also removes half-written items. `ok_`
  // never returns to true, so the entry cannot be filled again by this builder.
  bool Check(bool ok)
  {
    if (!ok) {
      ok_ = false;
      entry_->shown = 0;
      entry_->text[0] = 0;
    }
    return ok;
  }

  HWND page_;
  SummaryEntry* entry_;
  bool ok_ = true;
};

// Orientation is always listed, binding only when it is set. As in the other entry functions,
// false means that an item failed, not that there was nothing to show.
bool BuildOrientationEntry(EntryBuilder& b, const PreviewSnapshot& s)
{
  if (!b.Setting(kOrientation, s.orientation)) return false;
  return s.binding == 0 || b.Setting(kBinding, s.binding);
}

bool BuildCollateEntry(EntryBuilder& b, const PreviewSnapshot& s, bool fax)
{
  // A fax job leaves the entry empty and still succeeds, so the remaining entries are built. For
  // other jobs, any value except 1 is shown as option 0.
  return fax || b.Setting(kCollate, s.collate == 1 ? 1 : 0);
}

bool BuildFinishingEntry(EntryBuilder& b, const PreviewSnapshot& s, bool extended)
{
  if (s.setting1313 != 0 && !b.Setting(kSetting1313, s.setting1313)) return false;
  // The two branches exclude each other: with the capability setting 332 is ignored, without it
  // settings 404 to 406 are.
  if (extended) {
    if (s.setting404 == 1 && !b.Setting(kSetting404, 1)) return false;
    if (s.setting405 == 1 && !b.Setting(kSetting405, 1)) return false;
    if (s.setting406 == 1 && !b.Setting(kSetting406, 1)) return false;
  } else if (s.setting332 != 0 && !b.Setting(kSetting332, s.setting332)) {
    return false;
  }
  return s.setting458 != 1 || b.Setting(kSetting458, 1);
}

// The stamp name is free text and goes in as the tail of its item, while the annotation item
// consists of string resources alone.
bool BuildStampEntry(EntryBuilder& b, const PreviewSnapshot& s)
{
  if (s.stampName != nullptr && s.stampName[0] != 0 &&
      !b.Strings({SUMMARY_STRING_STAMP, SUMMARY_STRING_NAME_VALUE}, s.stampName)) {
    return false;
  }
  if (s.annotationFlag != 0 &&
      !b.Strings({SUMMARY_STRING_ANNOTATION, SUMMARY_STRING_NAME_VALUE, SUMMARY_STRING_ANNOTATION_ON}, nullptr)) {
    return false;
  }
  return s.setting339 != 1 || b.Setting(kSetting339, 1);
}

bool BuildStaplePunchEntry(EntryBuilder& b, const PreviewSnapshot& s)
{
  // Of the staple positions only 9 and 10, and of the punch positions only 5, are named in this
  // entry; other values add no item and are no error.
  if ((s.staplePosition == 9 || s.staplePosition == 10) && !b.Setting(kStaple, s.staplePosition)) return false;
  if (s.punchPosition == 5 && !b.Setting(kPunch, s.punchPosition)) return false;
  return s.setting1330 == 0 || b.Setting(kSetting1330, static_cast<LONG>(s.setting1330));
}

bool BuildSetting448Entry(EntryBuilder& b, const PreviewSnapshot& s)
{
  return s.setting448 == 0 || b.Setting(kSetting448, s.setting448);
}

// The tool's rectangle in the page: the icon's square beside the preview control, or empty.
RECT ToolRect(HWND page, LONG controlId, int entry, bool shown)
{
  RECT rect{};
  HWND control = GetDlgItem(page, controlId);
  // An entry that is not shown, or a preview control that cannot be found, gives an empty
  // rectangle, so the tool has no area over which a tip could appear.
  if (!shown || control == nullptr || !GetWindowRect(control, &rect)) return RECT{};
  // GetWindowRect answers in screen coordinates, but a tool's rectangle is relative to the client
  // area of its window, here the page.
  POINT origin{rect.left, rect.top};
  (void)MapWindowPoints(nullptr, page, &origin, 1);
  // Entry 5 gives column 5 / 4 = 1 and row 5 % 4 = 1: one column step to the right and one icon
  // side down.
  rect.left = origin.x + (entry / kRowsPerColumn) * SUMMARY_COLUMN_STEP + SUMMARY_LEFT_INSET;
  rect.top = origin.y + (entry % kRowsPerColumn) * SUMMARY_ICON_SIDE;
  rect.right = rect.left + SUMMARY_ICON_SIDE;
  rect.bottom = rect.top + SUMMARY_ICON_SIDE;
  return rect;
}

// The tooltip control recognises a tool by its window and id together, so adding, moving, updating
// and querying all build the structure here. The text pointer leads into the record, which must
// therefore exist while the structure is in use.
TOOLINFOW ToolOf(HWND page, int entry, SummaryRecord* record)
{
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // Lets the tooltip control subclass the page and see its mouse messages itself, so the page
  // procedure need not relay them.
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = page;
  tool.uId = SUMMARY_FIRST_TOOL + static_cast<UINT>(entry);
  tool.lpszText = record->entries[entry].text;
  return tool;
}

// The value of the option as its setting reads (the option's slot holds it in the setting's own type).
bool OptionValue(const OptionItem* option, void* settings, void* printerData, WORD settingId, LONG* value)
{
  // The setting is read only to learn its type; the value that lands in `slot` is ignored, because
  // the option's own value is the one to convert.
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (option == nullptr || settings == nullptr ||
      ddm_GetSettingById(settingId, settings, printerData, &type, &size, slot) != DDM_OK) {
    return false;
  }
  *value = ddm_TypedValueAsInt(type, option->value);
  return true;
}

// Returns the icon of the first row with the value, or 0 when no row has it.
LONG FixedIcon(LONG value, const IconRow* table, int rows)
{
  for (int i = 0; i < rows; ++i) {
    if (table[i].value == value) return table[i].portrait;
  }
  return 0;
}

// The icon of the option's value: by orientation 7, or the same for every orientation.
LONG ProvideIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData, WORD settingId,
                 const IconRow* table, int rows, bool byOrientation)
{
  // A control id of 0 or an option that cannot be converted gives 0, the same answer as a value
  // without an icon.
  LONG value = 0;
  if (controlId == 0 || !OptionValue(option, settings, printerData, settingId, &value)) return 0;
  return byOrientation ? pic_GetIconIdForOrientation(settings, printerData, value, table, rows)
                       : FixedIcon(value, table, rows);
}

}  // namespace

// ---- Tooltips ---------------------------------------------------------------------------------------------------

int pic_InitSummaryTooltips(ItemContext* context)
{
  HWND page = context != nullptr ? context->pageWindow : nullptr;
  SheetState* state = page != nullptr ? sheet_GetPageState(page) : nullptr;
  if (state == nullptr) return 0;
  // The record belongs to the sheet state and is shared by its pages, so it is allocated only on
  // the first call; the tooltip window is kept separately for each page kind.
  SummaryRecord* record = sheet_GetSummaryRecord(state);
  if (record == nullptr) {
    // GPTR zeroes the memory, so all entries start hidden and with empty texts.
    record = static_cast<SummaryRecord*>(GlobalAlloc(GPTR, sizeof(SummaryRecord)));
    if (record == nullptr || !sheet_SetSummaryRecord(state, record)) {
      // The state did not take the record, so it has to be released here or nobody would.
      if (record != nullptr) GlobalFree(record);
      return 0;
    }
  }
  HWND tip = sheet_GetTooltipWindow(state, context->pageKind);
  if (tip == nullptr) {
    // TTS_ALWAYSTIP shows tips even while the window that owns the tooltip is inactive.
    tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, page, nullptr, sys_GetResourceModule(), nullptr);
    if (tip == nullptr) return 0;
    (void)SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, SUMMARY_TIP_WIDTH);
    (void)sheet_SetTooltipWindow(state, context->pageKind, tip);
  }
  // The tools are added with empty rectangles and texts. They react to the mouse only after
  // pic_UpdateSummaryTooltips has given them an area.
  for (int n = 0; n < SUMMARY_ENTRY_COUNT; ++n) {
    TOOLINFOW tool = ToolOf(page, n, record);
    if (SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) == 0) return 0;
  }
  return 1;
}

// Rebuilds the entries from the current settings and then moves each tool and renews its text.
// pic_InitSummaryTooltips must have run for this page kind; without its record or window the call
// returns 0.
int pic_UpdateSummaryTooltips(ItemContext* context, LONG controlId)
{
  HWND page = context != nullptr ? context->pageWindow : nullptr;
  SheetState* state = page != nullptr ? sheet_GetPageState(page) : nullptr;
  SummaryRecord* record = sheet_GetSummaryRecord(state);
  HWND tip = sheet_GetTooltipWindow(state, context != nullptr ? context->pageKind : 0);
  void* settings = nullptr;
  void* printerData = nullptr;
  // The entries are built last in this chain, and if that fails no tool is touched.
  if (record == nullptr || tip == nullptr || !sheet_GetSettingsStores(page, &settings, &printerData) ||
      !pic_BuildSummaryEntries(page, settings, record)) {
    return 0;
  }
  for (int n = 0; n < SUMMARY_ENTRY_COUNT; ++n) {
    TOOLINFOW tool = ToolOf(page, n, record);
    tool.rect = ToolRect(page, controlId, n, record->entries[n].shown != 0);
    (void)SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    (void)SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // The tool must still be there to take the rectangle and the text.
    TOOLINFOW check = ToolOf(page, n, record);
    // The query copies the tool's text to this pointer when it is set, and ToolOf points it at the
    // record's own buffer. Null asks for the tool without its text.
    check.lpszText = nullptr;
    if (SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&check)) == 0) return 0;
  }
  return 1;
}

// Frees the record and clears the state's pointer, so that a later pic_InitSummaryTooltips
// allocates a new one. Having no record counts as success.
int pic_FreeSummaryTooltips(SheetState* state)
{
  SummaryRecord* record = sheet_GetSummaryRecord(state);
  if (record != nullptr) GlobalFree(record);
  (void)sheet_SetSummaryRecord(state, nullptr);
  return 1;
}

// ---- Entries ------------------------------------------------------------------------------------------------

int pic_BuildSummaryEntries(HWND pageWindow, void* settings, SummaryRecord* record)
{
  if (record == nullptr) return 0;
  PreviewSnapshot snapshot{};
  // One snapshot serves all six entries, so they describe the same moment.
  if (pic_TakePreviewSnapshot(settings, pageWindow, &snapshot) != PREVIEW_READ_OK) return 0;
  const SheetState* state = sheet_GetPageState(pageWindow);
  const bool fax = state != nullptr && state->driver != nullptr && ddm_IsFaxJob(state->driver->model, settings);
  const bool extended = uiu_HasModelFlag(state, kFinishingExCapability) != 0;
  SummaryEntry* entries = record->entries;
  {
    // Each entry gets its own builder in its own scope. The first failure ends the build: the
    // failed entry is left empty, and those after it keep what they held before.
    EntryBuilder b(pageWindow, &entries[0]);
    if (!BuildOrientationEntry(b, snapshot)) return 0;
  }
  {
    EntryBuilder b(pageWindow, &entries[1]);
    if (!BuildCollateEntry(b, snapshot, fax)) return 0;
  }
  {
    EntryBuilder b(pageWindow, &entries[2]);
    if (!BuildFinishingEntry(b, snapshot, extended)) return 0;
  }
  {
    EntryBuilder b(pageWindow, &entries[3]);
    if (!BuildStampEntry(b, snapshot)) return 0;
  }
  {
    EntryBuilder b(pageWindow, &entries[4]);
    if (!BuildStaplePunchEntry(b, snapshot)) return 0;
  }
  EntryBuilder b(pageWindow, &entries[5]);
  return BuildSetting448Entry(b, snapshot) ? 1 : 0;
}

// Appends name, separator string and value label for one setting. On failure the text may already
// hold the name or the separator, so the caller has to discard it, as EntryBuilder::Check does.
int pic_AppendSettingText(HWND pageWindow, WORD settingId, UINT stringId, WCHAR* text, LONG value)
{
  const SheetState* state = sheet_GetPageState(pageWindow);
  void* settings = nullptr;
  void* printerData = nullptr;
  if (text == nullptr || state == nullptr || !sheet_GetSettingsStores(pageWindow, &settings, &printerData)) return 0;
  const UnitFlags units{state->displayUnit == 1 ? 1u : 0u, 0u};
  // The label is looked up in the same kind of option list that offers the setting, built for this
  // printer and these settings, so a value that is not in the list has no text and the call fails.
  OptionList* list = ddm_BuildOptionList(state->printer, state->driver, settingId, sys_GetResourceModule(), 0, nullptr,
                                         settings, printerData, &units);
  const WCHAR* label = nullptr;
  // Stops at the first item with the value that also has a text. Slots hold the value in the
  // list's own type and are converted before comparing.
  for (LONG o = 0; o < ddm_OptionListCount(list) && label == nullptr; ++o) {
    const void* slot = ddm_OptionListItemValue(list, o);
    if (slot != nullptr && ddm_TypedValueAsInt(list->valueType, slot) == value) label = ddm_OptionListText(list, o);
  }
  bool ok = label != nullptr;
  // A given string id replaces the list's name.
  if (ok && stringId != 0) {
    ok = AppendString(text, stringId);
  } else if (ok) {
    Append(text, ddm_OptionListName(list));
  }
  ok = ok && AppendString(text, SUMMARY_STRING_NAME_VALUE);
  // `label` is text held by the list, so it has to be copied out before the list is freed.
  if (ok) Append(text, LabelOf(label).c_str());
  (void)ddm_FreeOptionList(list);
  return ok ? 1 : 0;
}

// ---- Option icons ------------------------------------------------------------------------------------------------

int pic_GetSettingValue(void* settings, void* printerData, WORD settingId, LONG* value)
{
  return settings != nullptr && ui_ReadSetting(settings, printerData, settingId, value) ? 1 : 0;
}

// Finds the row of `value` and picks its icon by the stored orientation, 1 or 2. An unknown value,
// another orientation or an unreadable setting gives 0.
LONG pic_GetIconIdForOrientation(void* settings, void* printerData, LONG value, const IconRow* table, int rows)
{
  LONG orientation = 0;
  if (table == nullptr || !pic_GetSettingValue(settings, printerData, kOrientation, &orientation)) return 0;
  for (int i = 0; i < rows; ++i) {
    if (table[i].value != value) continue;
    if (orientation == 1) return table[i].portrait;
    if (orientation == 2) return table[i].landscape;
    return 0;
  }
  return 0;
}

// The orientation after taking pages per sheet into account; the duplex icons depend on it.
// Outside layout 2, counts other than 1, 4 and 16 swap it: orientation 1 with 8 pages gives 2,
// with 4 pages it stays 1.
int pic_GetEffectiveOrientation(void* settings, void* printerData, LONG* orientation)
{
  LONG layout = 0;
  LONG value = 0;
  if (orientation == nullptr || !pic_GetSettingValue(settings, printerData, kLayout, &layout) ||
      !pic_GetSettingValue(settings, printerData, kOrientation, &value)) {
    return 0;
  }
  // If the pages-per-sheet setting cannot be read, the orientation is passed on unswapped rather
  // than the call failing.
  LONG pages = 1;
  const bool turned = layout != kBookletLayout && pic_GetSettingValue(settings, printerData, kPagesPerSheet, &pages) &&
                      pages != 1 && pages != 4 && pages != 16;
  *orientation = turned ? (value == 1 ? 2 : 1) : value;
  return 1;
}

// The icon belongs to the option being drawn, not to the current setting, so each list item gets
// its own; the settings supply the value type and the orientation.
LONG pic_GetPagesPerSheetIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  return ProvideIcon(controlId, option, settings, printerData, kPagesPerSheet, kPagesPerSheetIcons,
                     Rows(kPagesPerSheetIcons), true);
}

LONG pic_GetPageOrderIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  return ProvideIcon(controlId, option, settings, printerData, kPageOrder, kPageOrderIcons, Rows(kPageOrderIcons),
                     true);
}

LONG pic_GetColorModeIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  return ProvideIcon(controlId, option, settings, printerData, kColorMode, kColorModeIcons, Rows(kColorModeIcons),
                     false);
}

LONG pic_GetSetting291Icon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  return ProvideIcon(controlId, option, settings, printerData, kSetting291, kSetting291Icons,
                     Rows(kSetting291Icons), false);
}

#if defined(MIREL_BUILD_PRINT)
// Does not go through ProvideIcon because that uses the stored orientation, while here the
// effective one decides.
LONG pic_GetDuplexIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  LONG value = 0;
  LONG orientation = 0;
  if (controlId == 0 || !OptionValue(option, settings, printerData, kDuplex, &value) ||
      !pic_GetEffectiveOrientation(settings, printerData, &orientation)) {
    return 0;
  }
  for (const IconRow& row : kDuplexIcons) {
    if (row.value != value) continue;
    if (orientation == 1) return row.portrait;
    if (orientation == 2) return row.landscape;
  }
  return 0;
}

LONG pic_GetPosterGridIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  return ProvideIcon(controlId, option, settings, printerData, kPosterGrid, kPosterGridIcons,
                     Rows(kPosterGridIcons), false);
}

LONG pic_GetStapleIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  return ProvideIcon(controlId, option, settings, printerData, kStaple, kStapleIcons, Rows(kStapleIcons), true);
}

LONG pic_GetPunchIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  LONG value = 0;
  if (controlId == 0 || !OptionValue(option, settings, printerData, kPunch, &value)) return 0;
  // Handled before the range check below, which would refuse this value.
  if (value == kPunchByOrientation) {
    return pic_GetIconIdForOrientation(settings, printerData, value, kPunchSideIcons, Rows(kPunchSideIcons));
  }
  LONG setting445 = 0;
  // The range check keeps `value` within the five rows of kPunchIcons, which it indexes directly.
  if (value < 0 || value > 4 || !pic_GetSettingValue(settings, printerData, kSetting445, &setting445)) return 0;
  // Value 3 with setting 445 at 2 takes column 1 and gives icon 2415; with setting 445 at 0 it
  // gives 2411.
  const int column = setting445 == 0 ? 0 : (setting445 == 2 ? 1 : 2);
  return kPunchIcons[value][column];
}

LONG pic_GetSetting448Icon(LONG controlId, const OptionItem* option, void* settings, void* printerData)
{
  LONG value = 0;
  if (controlId == 0 || !OptionValue(option, settings, printerData, kSetting448, &value)) return 0;
  // Value 6 alone follows the orientation; the values 0 to 5 have one fixed icon each.
  if (value == kSetting448ByOrientation) {
    return pic_GetIconIdForOrientation(settings, printerData, value, kSetting448SideIcons,
                                       Rows(kSetting448SideIcons));
  }
  return FixedIcon(value, kSetting448Icons, Rows(kSetting448Icons));
}
#endif

// Returns 1 for the controls in kIconListControls and 0 for any other id.
int ctl_IsIconListControl(LONG controlId)
{
  for (const LONG id : kIconListControls) {
    if (id == controlId) return 1;
  }
  return 0;
}
