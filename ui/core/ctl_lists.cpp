// The list and combo box classes: the options of a setting (kind 1) or one row per bound setting (kind 2) in a
// list or combo box, with state, lock, colour and icon images, owner drawing, selection, double-click cycling,
// keys and the edit part of a combo box.
#include <cstring>

#include "settings/constraint_engine.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_summary.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace {

constexpr int kModeList = 0;
constexpr int kModeCombo = 1;
// Sizes count the terminating zero, so an entry of 511 characters is the longest that the
// WM_DRAWITEM case of ctl_ListProc reads back for drawing.
constexpr int kEntryChars = 512;
constexpr int kNothingChars = 256;
constexpr int kUnavailableChars = 16;

constexpr LONG kIcons[] = {LIST_ICON_BLOCKED, LIST_ICON_WARNING, LIST_ICON_LOCKED, LIST_ICON_UNLOCKED};

// The owner-drawn icon lists are taller than plain entries.
constexpr UINT kIconEntryHeight = 26;
constexpr UINT kPlainEntryHeight = 15;
constexpr LONG kTallDropControl = 1018;
constexpr WPARAM kTallDropVisible = 14;
constexpr WPARAM kDropVisible = 10;

constexpr WORD kSettingColour = 300;
constexpr WORD kSettingCustomColour = 1855;
// Value 8 of setting 300 is no preset colour: it sends OptionColour to setting 1855 for the actual
// RGB value.
constexpr LONG kCustomColourValue = 8;

// Pixels of the default drawing at 96 DPI.
constexpr int kTextAfterImage = 20;
constexpr int kTextPlain = 4;
constexpr int kIconColumnWidth = 27;
constexpr int kIconColumnShift = 16;
constexpr int kStateIconDrop = 6;

// Messages of the two modes.
struct ModeMessages {
  // Both rows of kMessages are positional initialisers in this order, so a field added here needs
  // its value at the same place in the list box row and in the combo box row.
  UINT reset, add, insert, remove, setData, getData, setSel, getSel, selectString, getText, getTextLen, count;
  // These are compared with the high word of WM_COMMAND's wParam. The combo box uses CBN_SELENDOK
  // for selChange, so walking through an open drop-down with the arrow keys proposes nothing until
  // the choice is accepted. The focus code differs in sense: a list box reports gaining the focus,
  // a combo box losing it.
  WORD selChange, dblClick, focus;
};
// Indexed by mode, so the list box row must stay at kModeList (0) and the combo box row at
// kModeCombo (1).
constexpr ModeMessages kMessages[2] = {
    {LB_RESETCONTENT, LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_SETITEMDATA, LB_GETITEMDATA, LB_SETCURSEL,
     LB_GETCURSEL, LB_SELECTSTRING, LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LBN_SELCHANGE, LBN_DBLCLK, LBN_SETFOCUS},
    {CB_RESETCONTENT, CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_SETITEMDATA, CB_GETITEMDATA, CB_SETCURSEL,
     CB_GETCURSEL, CB_SELECTSTRING, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CBN_SELENDOK, CBN_DBLCLK,
     CBN_KILLFOCUS},
};

// Which option (kind 1) or binding (kind 2) each entry stands for, kept per control so that a selection maps
// back by position and never by text: two options with the same label stay apart.
struct EntryMap {
  // Entries 0 to count - 1 of targets run parallel to the control's entries from top to bottom.
  // Whatever adds or deletes an entry in the control has to change the map at the same position.
  LONG count;
  LONG capacity;
  // Variable-length tail: ResetMap allocates room for `capacity` elements behind the header, so
  // indexes above 0 are valid up to that limit.
  LONG targets[1];
};

// The map is filed with the page's resources under the bitmap kind and the control's id, which is
// how it lasts from one message to the next. Null before ResetMap has succeeded and again after
// FreeMap.
EntryMap* FindMap(HWND page, LONG control)
{
  return static_cast<EntryMap*>(sheet_FindPageResource(PAGE_RESOURCE_BITMAP, page, control, page));
}

void FreeMap(HWND page, LONG control)
{
  EntryMap* map = FindMap(page, control);
  // Freeing twice is harmless, which lets the leave, apply and destroy paths of ctl_ListProc all
  // call this whatever ran before.
  if (map == nullptr) return;
  (void)sheet_RemovePageResource(PAGE_RESOURCE_BITMAP, page, control, page);
  // The page's record of the map goes first, so that no later FindMap can hand out the freed
  // memory.
  GlobalFree(map);
}

// Replaces the control's map by an empty one with room for `capacity` entries. Pointers from an
// earlier FindMap are dead afterwards. Null when the memory or the page's record of it can't be
// had, and then the control has no map at all.
EntryMap* ResetMap(HWND page, LONG control, LONG capacity)
{
  FreeMap(page, control);
  if (capacity < 1) capacity = 1;
  // GPTR returns zeroed memory, so count starts at 0 without being set.
  auto* map = static_cast<EntryMap*>(GlobalAlloc(GPTR, sizeof(EntryMap) + static_cast<SIZE_T>(capacity) * sizeof(LONG)));
  if (map == nullptr) return nullptr;
  map->capacity = capacity;
  // Once added, the map belongs to the page until FreeMap; if adding fails nothing else knows the
  // pointer, so it is freed here.
  if (sheet_AddPageResource(PAGE_RESOURCE_BITMAP, page, control, page, map) != SHEET_RESOURCE_ADDED) {
    GlobalFree(map);
    return nullptr;
  }
  return map;
}

// Records that the entry at `position` stands for `target`, the entries behind it moving down one.
void MapInsert(EntryMap* map, LONG position, LONG target)
{
  // A position equal to count appends. Anything outside the map, or an insertion into a full one,
  // is dropped silently; ctl_MapListEntry makes the same tests itself to be able to report it.
  if (map == nullptr || position < 0 || position > map->count || map->count >= map->capacity) return;
  // Moves from the end downwards so that no target is overwritten before it is copied: inserting 1
  // at position 1 of {0, 2} gives {0, 2, 2} and then {0, 1, 2}.
  for (LONG i = map->count; i > position; --i) map->targets[i] = map->targets[i - 1];
  map->targets[position] = target;
  ++map->count;
}

void MapRemove(EntryMap* map, LONG position)
{
  if (map == nullptr || position < 0 || position >= map->count) return;
  // Closes the gap from the front: removing position 0 of {4, 5, 6} leaves {5, 6} in use, and the
  // old last element lies beyond count.
  for (LONG i = position; i + 1 < map->count; ++i) map->targets[i] = map->targets[i + 1];
  --map->count;
}

// The option or binding behind an entry. The answer is -1 for a missing map, for a position out of
// range such as LB_ERR, and for the placeholder row that FillRows maps to -1, so callers need a
// single test.
LONG MapTarget(HWND page, LONG control, LONG position)
{
  const EntryMap* map = FindMap(page, control);
  return map != nullptr && position >= 0 && position < map->count ? map->targets[position] : -1;
}

// The reverse of MapTarget: the first entry standing for `target`, or -1 when the option or
// binding was left out of the control or there is no map.
LONG MapPosition(const EntryMap* map, LONG target)
{
  for (LONG i = 0; map != nullptr && i < map->count; ++i) {
    if (map->targets[i] == target) return i;
  }
  return -1;
}

// Both states keep an option or a row out of the list; a disabled one is not shown greyed.
bool Hidden(SHORT state) { return state == CTL_STATE_DISABLED || state == CTL_STATE_HIDDEN; }

HICON PageIcon(HWND page, LONG id) { return static_cast<HICON>(sheet_FindPageResource(PAGE_RESOURCE_ICON_PROC, page, id, page)); }

// The icons are filed by page and icon id, without the control, so the lists of a page share one
// set.
void LoadImages(HWND page)
{
  for (LONG id : kIcons) {
    // PSN_SETACTIVE arrives at every activation and for each list of the page; an icon already
    // filed is kept and not loaded again.
    if (PageIcon(page, id) != nullptr) continue;
    HICON icon = LoadIconW(sys_GetResourceModule(), MAKEINTRESOURCEW(id));
    if (icon == nullptr) continue;
    if (sheet_AddPageResource(PAGE_RESOURCE_ICON_PROC, page, id, page, icon) != SHEET_RESOURCE_ADDED) DestroyIcon(icon);
  }
}

void FreeImages(HWND page)
{
  // An icon that never loaded, or that another list of the page has already freed, is passed over.
  for (LONG id : kIcons) {
    HICON icon = PageIcon(page, id);
    if (icon == nullptr) continue;
    (void)sheet_RemovePageResource(PAGE_RESOURCE_ICON_PROC, page, id, page);
    DestroyIcon(icon);
  }
}

// The option's colour: preset colours of setting 300 and its custom colour, else the value itself.
bool OptionColour(const ItemContext* context, WORD id, LONG value, COLORREF* colour)
{
  // For any setting but 300 the option's number is itself taken as a COLORREF, whose low byte is
  // red.
  if (id != kSettingColour) {
    *colour = static_cast<COLORREF>(value);
    return true;
  }
  // With value 8 the colour comes from the current content of setting 1855, so the swatch of that
  // option follows the custom colour.
  if (value == kCustomColourValue) {
    LONG custom = 0;
    if (!uiu_ReadItemSetting(context, kSettingCustomColour, &custom)) return false;
    *colour = static_cast<COLORREF>(custom);
    return true;
  }
  // Presets are looked up by number. If that fails the function returns false, and EntryImage
  // stores 0, which the swatch code draws as black.
  return ddm_GetPresetColorRgb(static_cast<int>(value), colour, -1) == 1;
}

// The image of option `option` of the setting: a state or lock icon, or a colour; 0 for none.
ULONG_PTR EntryImage(const ItemContext* context, const ListSpec* spec, WORD id, const OptionList* list, LONG option)
{
  HWND page = context->pageWindow;
  // The three image flags are tested in the order state, lock, swatch, and the first one set
  // decides. A state list with nothing to report returns 0 here and doesn't go on to the other
  // kinds.
  if ((spec->flags & LIST_FLAG_STATE_ICONS) != 0) {
    SHORT state = 0;
    if (!sheet_GetOptionDisplayState(page, id, option, &state, nullptr)) return 0;
    // State 2 and states 10 to 13 give the blocked icon, 3 and 5 the warning icon; state 4, for
    // example, gives none.
    if (state == 2 || (state >= 10 && state <= 13)) return reinterpret_cast<ULONG_PTR>(PageIcon(page, LIST_ICON_BLOCKED));
    if (state == 3 || state == 5) return reinterpret_cast<ULONG_PTR>(PageIcon(page, LIST_ICON_WARNING));
    return 0;
  }
  const void* value = ddm_OptionListItemValue(list, option);
  if (value == nullptr) return 0;
  // A list without a value type of its own has its values read as DDM_LONG.
  const LONG number = ddm_TypedValueAsInt(list->valueType != 0 ? list->valueType : WORD{DDM_LONG}, value);
  if ((spec->flags & LIST_FLAG_LOCK_ICONS) != 0) {
    // A lock setting counts as locked at 0 and unlocked at any other number.
    return reinterpret_cast<ULONG_PTR>(PageIcon(page, number == 0 ? LIST_ICON_LOCKED : LIST_ICON_UNLOCKED));
  }
  if ((spec->flags & LIST_FLAG_SWATCH) != 0) {
    COLORREF colour = 0;
    // The 0 for a colour that can't be found is also the value of black. ctl_DrawEntry therefore
    // tests for 0 with icons but draws a swatch in either case.
    return OptionColour(context, id, number, &colour) ? colour : 0;
  }
  return 0;
}

void ctl_SetEntryImage(const ItemContext* context, HWND control, const ListSpec* spec, int mode, LONG entry, WORD id,
                   const OptionList* list, LONG option)
{
  // Without an image flag the item data is left alone. With one, the handle or colour stored here
  // comes back as itemData in WM_DRAWITEM, where ctl_DrawEntry interprets it by the same flags.
  if ((spec->flags & (LIST_FLAG_STATE_ICONS | LIST_FLAG_LOCK_ICONS | LIST_FLAG_SWATCH)) == 0) return;
  SendMessageW(control, kMessages[mode].setData, static_cast<WPARAM>(entry),
               static_cast<LPARAM>(EntryImage(context, spec, id, list, option)));
}

// One test serves both modes, since CB_ERR and CB_ERRSPACE have the same values (-1 and -2) as
// their list box counterparts.
bool Added(LRESULT at) { return at != LB_ERR && at != LB_ERRSPACE; }

// Kind 1: the options that can be chosen, the current one selected.
int FillOptions(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, HWND control)
{
  HWND page = context->pageWindow;
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  // A setting without an option list isn't a failure: the control is greyed and stays empty, and
  // the answer is 1.
  if (list == nullptr) {
    EnableWindow(control, FALSE);
    return 1;
  }
  // Stays 0 when the context is not editable, so the two Hidden tests on the item below have no
  // effect then.
  SHORT itemState = 0;
  if (context->editable != 0) (void)ctl_ApplyItemState(page, item, &itemState);
  const WORD id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  const LONG count = ddm_OptionListCount(list);
  // Sized for the full option count, so MapInsert can't run out of room even when no option is
  // skipped.
  EntryMap* map = ResetMap(page, item->controlId, count);
  if (map == nullptr) return 0;
  WCHAR label[kEntryChars];
  for (LONG o = 0; o < count; ++o) {
    const LPCWSTR text = ddm_OptionListText(list, o);
    SHORT state = 0;
    // Options without text and hidden ones get no entry, so entry positions and option numbers
    // drift apart. With option 1 of three hidden, entries 0 and 1 stand for options 0 and 2.
    if (text == nullptr || (sheet_GetOptionDisplayState(page, id, o, &state, nullptr) && Hidden(state))) continue;
    ctl_OptionLabel(text, label, kEntryChars);
    const LRESULT at = SendMessageW(control, kMessages[mode].add, 0, reinterpret_cast<LPARAM>(label));
    if (!Added(at)) return 0;
    // The position is taken from the control's answer rather than counted, because a sorting
    // control may put the new entry between earlier ones; MapInsert then moves those behind it
    // down as well.
    MapInsert(map, static_cast<LONG>(at), o);
    // A disabled or hidden item shows no state icons beside its options; lock icons and swatches
    // are still set.
    if (!((spec->flags & LIST_FLAG_STATE_ICONS) != 0 && Hidden(itemState))) {
      ctl_SetEntryImage(context, control, spec, mode, static_cast<LONG>(at), id, list, o);
    }
  }
  const LONG current = sheet_GetActiveOptionIndex(page, item);
  // A list box whose item is disabled or hidden is filled but left without a selection.
  if (mode == kModeList && Hidden(itemState)) return 1;
  // No current option is acceptable for a combo box with an edit part, where the value may be free
  // text that ctl_RefillList shows afterwards. For other controls it counts as a failure.
  if (current < 0) return mode == kModeCombo && (spec->flags & LIST_FLAG_EDIT_PART) != 0 ? 1 : 0;
  // When the current option was skipped above, the position is -1, which makes the control clear
  // its selection. Setting the selection by message sends no selection notification, so this
  // doesn't come back through ctl_OnListSelChange.
  SendMessageW(control, kMessages[mode].setSel, static_cast<WPARAM>(MapPosition(map, current)), 0);
  return 1;
}

// The row text of binding b: its name, its value, or both separated by a tab.
void RowText(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, LONG b, WCHAR* out)
{
  HWND page = context->pageWindow;
  // The text is built by appending, so the buffer has to start out empty. It must hold kEntryChars
  // characters.
  out[0] = 0;
  const bool name = (spec->rowFlags & LIST_ROW_NAME) != 0;
  const bool value = (spec->rowFlags & LIST_ROW_VALUE) != 0;
  if (name) {
    const WCHAR* label = sheet_GetBindingLabel(page, item, b);
    if (label != nullptr) (void)uiu_AppendTextLimited(out, label, kEntryChars);
  }
  // In a list box the tab lines the values up in a column at the stop FillRows sets with
  // LB_SETTABSTOPS.
  if (name && value) (void)uiu_AppendTextLimited(out, u"\t", kEntryChars);
  const WORD id = item->bindings[b].settingId;
  SHORT state = 0;
  (void)sheet_GetSettingDisplayState(page, id, &state, nullptr);
  WCHAR shown[kEntryChars] = {};
  // The text for an unavailable setting takes the place of the value, and it is added even to rows
  // that show only the name.
  if (state == CTL_STATE_SHOWN_DISABLED) {
    (void)uiu_LoadString(LIST_STRING_UNAVAILABLE, shown, kUnavailableChars);
  } else if (value) {
    const OptionList* list = sheet_GetBindingOptionList(page, item, b);
    // A range has no option texts to pick from, so its value is formatted; for other shapes the
    // label of the current option is used.
    if (ddm_OptionListShape(list) == DDM_SHAPE_RANGE) {
      const SettingValue* v = sheet_GetBindingValue(context, item, b);
      if (v != nullptr) (void)ddm_FormatValueText(v->valueType, v->value, shown, kEntryChars);
    } else {
      ctl_OptionLabel(ddm_OptionListText(list, sheet_GetBindingOptionIndex(page, item, b)), shown, kEntryChars);
    }
  }
  (void)uiu_AppendTextLimited(out, shown, kEntryChars);
}

bool RowListed(HWND page, const PageItemRecord* item, LONG b)
{
  // If no display state can be read the row is listed; it takes a known disabled or hidden state,
  // or a missing option list, to leave it out.
  SHORT state = 0;
  return sheet_GetBindingOptionList(page, item, b) != nullptr &&
         !(sheet_GetSettingDisplayState(page, item->bindings[b].settingId, &state, nullptr) && Hidden(state));
}

// Adds (or, at `position`, inserts) the row of binding b; the entry's position, or -1.
LONG AddRow(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, HWND control, LONG b,
            LONG position)
{
  WCHAR text[kEntryChars];
  RowText(context, item, spec, b, text);
  // A position below 0 leaves the place to the control, while FillRows gives the old position when
  // it replaces a row. The map isn't touched here; that is the caller's part.
  const LRESULT at = position < 0 ? SendMessageW(control, kMessages[mode].add, 0, reinterpret_cast<LPARAM>(text))
                                  : SendMessageW(control, kMessages[mode].insert, static_cast<WPARAM>(position),
                                                 reinterpret_cast<LPARAM>(text));
  if (!Added(at)) return -1;
  HWND page = context->pageWindow;
  const OptionList* list = sheet_GetBindingOptionList(page, item, b);
  // A range has no options, so there is no option index to derive an image from.
  if (ddm_OptionListShape(list) != DDM_SHAPE_RANGE) {
    ctl_SetEntryImage(context, control, spec, mode, static_cast<LONG>(at), item->bindings[b].settingId, list,
                  sheet_GetBindingOptionIndex(page, item, b));
  }
  return static_cast<LONG>(at);
}

// Decides which rows FillRows rebuilds when it replaces rather than refills: the active one, those
// whose setting is a companion of the item, and those whose setting has changed. Other rows keep
// their text and image, so a row that depends on anything else would go stale.
bool RowNeedsReplacing(ItemContext* context, const PageItemRecord* item, LONG b, LONG active)
{
  if (b == active) return true;
  const WORD id = item->bindings[b].settingId;
  const WORD* companions = nullptr;
  WORD companionCount = 0;
  if (sheet_GetItemCompanionIds(context->pageWindow, item, &companions, &companionCount)) {
    for (WORD i = 0; i < companionCount; ++i) {
      if (companions[i] == id) return true;
    }
  }
  return sheet_IsSettingChanged(context, id) != 0;
}

// Kind 2: one row per listed binding, or the single row of string 391.
int FillRows(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, HWND control,
             bool replaceOnly)
{
  HWND page = context->pageWindow;
  const LONG active = sheet_GetActiveBindingIndex(page, item);
  if ((spec->rowFlags & (LIST_ROW_NAME | LIST_ROW_VALUE)) == (LIST_ROW_NAME | LIST_ROW_VALUE) && mode == kModeList) {
    // With a count of 1 the list box repeats this distance for all its tab stops. The unit is
    // dialog units, not pixels.
    INT stop = spec->tabStop;
    SendMessageW(control, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  }
  EntryMap* map = replaceOnly ? FindMap(page, item->controlId) : nullptr;
  // Replacing relies on the control still holding the entries the map describes. ctl_RefillList
  // passes replaceOnly only if a map exists, and then doesn't reset the content.
  if (replaceOnly && map != nullptr) {
    for (LONG b = 0; b < item->bindingCount; ++b) {
      const LONG position = MapPosition(map, b);
      if (position < 0 || !RowNeedsReplacing(context, item, b, active)) continue;
      // The row is deleted and put back at the same position, so the map stays right without being
      // changed.
      SendMessageW(control, kMessages[mode].remove, static_cast<WPARAM>(position), 0);
      if (AddRow(context, item, spec, mode, control, b, position) < 0) {
        // The old row is gone and the new one didn't go in, so its map entry has to go too, or the
        // rows behind it would be taken for the wrong bindings.
        MapRemove(map, position);
        return 0;
      }
    }
  } else {
    // One more than the bindings, which leaves room for the placeholder row even if there are no
    // bindings at all.
    map = ResetMap(page, item->controlId, item->bindingCount + 1);
    if (map == nullptr) return 0;
    for (LONG b = 0; b < item->bindingCount; ++b) {
      if (!RowListed(page, item, b)) continue;
      const LONG at = AddRow(context, item, spec, mode, control, b, -1);
      if (at < 0) return 0;
      MapInsert(map, at, b);
    }
    // The placeholder is mapped to -1, which MapTarget also returns for an invalid position, so
    // selecting it or pressing a key on it changes no setting.
    if (map->count == 0) {
      WCHAR nothing[kNothingChars] = {};
      (void)uiu_LoadString(LIST_STRING_NOTHING, nothing, kNothingChars);
      const LRESULT at = SendMessageW(control, kMessages[mode].add, 0, reinterpret_cast<LPARAM>(nothing));
      if (!Added(at)) return 0;
      MapInsert(map, static_cast<LONG>(at), -1);
    }
  }
  // Looked up after the rows are in place, as the active row itself may just have been deleted and
  // inserted again. If the active binding has no row, the selection is left alone.
  const LONG selected = MapPosition(map, active);
  if (selected >= 0) SendMessageW(control, kMessages[mode].setSel, static_cast<WPARAM>(selected), 0);
  return 1;
}

// Kind 1 without rebuilding: only the selection follows the current option.
void SelectCurrent(ItemContext* context, const PageItemRecord* item, int mode, HWND control)
{
  HWND page = context->pageWindow;
  const LONG current = sheet_GetActiveOptionIndex(page, item);
  const LONG position = MapPosition(FindMap(page, item->controlId), current);
  // Unlike FillOptions, this leaves the old selection standing when the current option has no
  // entry.
  if (position >= 0) SendMessageW(control, kMessages[mode].setSel, static_cast<WPARAM>(position), 0);
}

// Commits the edit part of a combo box as a free value; 1 when refused.
int CommitEditPart(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, UINT message)
{
  if ((spec->flags & LIST_FLAG_EDIT_PART) == 0 || spec->edit == nullptr) return 0;
  OptionList* list = sheet_GetActiveOptionList(context->pageWindow, item);
  // The shape is kept so that it can be put back: the list is made a range for the time of the
  // commit, so that ctl_CommitEdit treats the text as a free value, not as one of the options. A
  // return added between the two shape changes would leave the list a range.
  const WORD shape = ddm_OptionListShape(list);
  if (list == nullptr || shape == 0) return 0;
  (void)ddm_SetOptionListShape(list, DDM_SHAPE_RANGE);
  const int result = ctl_CommitEdit(context, message, item, spec->edit, 1);
  (void)ddm_SetOptionListShape(list, shape);
  return result == EDIT_REFUSED ? 1 : 0;
}

// The edit part of a combo box takes no character the code page lacks: a text holding one goes back to the value
// shown (the combo box has no undo), so that leaving it later finds nothing to refuse.
void HoldEditPart(ItemContext* context, const PageItemRecord* item, const ListSpec* spec)
{
  if ((spec->flags & LIST_FLAG_EDIT_PART) == 0 || spec->edit == nullptr) return;
  // The limit is passed as a WORD, so a larger one is cut to the maximum rather than wrapped:
  // 70000 becomes 65535 and not 4464.
  const WORD limit = static_cast<WORD>(spec->edit->maxChars > 0xFFFF ? 0xFFFF : spec->edit->maxChars);
  WCHAR* typed = nullptr;
  const int held = uiu_LimitTextBytes(context->pageWindow, item->controlId, limit, nullptr, &typed, UIU_CONTROL_COMBO);
  // The typed text comes back in global memory that the caller has to free, whatever the outcome.
  if (typed != nullptr) GlobalFree(typed);
  if (held == UIU_LIMIT_RESTORED) (void)ctl_ShowEditValue(context, item, spec->edit);
}

// Proposes `value` for binding b; on a refusal a row list goes back to its previous active binding and the list
// shows the settings again. The change operation's answer.
int ProposeForBinding(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, LONG b,
                      const void* value, LONG previousActive)
{
  const SettingValue* current = sheet_GetBindingValue(context, item, b);
  // BIND_ERROR leaves the control and the active binding as they are; just a refusal is undone
  // below.
  if (current == nullptr || value == nullptr) return BIND_ERROR;
  const int result = ctl_ProposeValue(context, item, current, value);
  if (result == BIND_REFUSED) {
    // ctl_OnListSelChange makes the clicked row active before it proposes, so a refusal has to
    // return to the binding active before that. The refill must come second, because it selects
    // the row of the active binding.
    if (spec->kind == LIST_KIND_ROWS) (void)sheet_SetActiveBindingIndex(context->pageWindow, item, previousActive);
    (void)ctl_RefillList(context, item, spec, mode, 0, 0);
  }
  return result;
}

// The value to propose for entry `position`: the option of a kind-1 entry, the current option of a row (with
// lock icons toggled). Binding and option out.
bool EntryValue(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, LONG position, bool toggle,
                LONG* binding, BYTE slot[8])
{
  HWND page = context->pageWindow;
  // Covers an invalid position, a missing map and the placeholder row with the one test.
  const LONG target = MapTarget(page, item->controlId, position);
  if (target < 0) return false;
  LONG b = sheet_GetActiveBindingIndex(page, item);
  LONG option = target;
  // In an options list the target is an option of the active binding. In a row list the target is
  // the binding itself, and the option is the one it has now.
  if (spec->kind == LIST_KIND_ROWS) {
    b = target;
    option = sheet_GetBindingOptionIndex(page, item, b);
  }
  const OptionList* list = sheet_GetBindingOptionList(page, item, b);
  const void* value = ddm_OptionListItemValue(list, option);
  if (b < 0 || value == nullptr) return false;
  // The value is copied into the caller's 8 bytes, so the toggle below doesn't alter the option
  // list.
  std::memcpy(slot, value, 8);
  if (toggle && (spec->flags & LIST_FLAG_LOCK_ICONS) != 0) {
    const WORD type = list->valueType != 0 ? list->valueType : WORD{DDM_LONG};
    // Any non-zero number flips to 0, and 0 flips to 1.
    const LONG flipped = ddm_TypedValueAsInt(type, slot) == 0 ? 1 : 0;
    // Cleared first, so that a type shorter than 8 bytes leaves no remains of the old value behind
    // it.
    std::memset(slot, 0, 8);
    if (!ddm_StoreSettingValue(type, slot, &flipped)) return false;
  }
  *binding = b;
  return true;
}

void ctl_OnListSelChange(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, HWND control)
{
  HWND page = context->pageWindow;
  const LONG position = static_cast<LONG>(SendMessageW(control, kMessages[mode].getSel, 0, 0));
  if (position < 0) return;
  // Read before the active binding moves, since ProposeForBinding needs the old one to undo a
  // refusal.
  const LONG previous = sheet_GetActiveBindingIndex(page, item);
  if (spec->kind == LIST_KIND_ROWS) {
    const LONG b = MapTarget(page, item->controlId, position);
    if (b < 0) return;
    (void)sheet_SetActiveBindingIndex(page, item, b);
    // Choosing a row normally just makes its binding the active one, and that is recorded without
    // proposing a value. With lock icons the click goes on and flips the row's lock value.
    if ((spec->flags & LIST_FLAG_LOCK_ICONS) == 0) {
      (void)sheet_RecordSettingChange(context, 1, nullptr, item);
      return;
    }
  }
  LONG b = -1;
  BYTE slot[8] = {};
  if (!EntryValue(context, item, spec, position, true, &b, slot)) return;
  (void)ProposeForBinding(context, item, spec, mode, b, slot, previous);
}

void ctl_OnListDoubleClick(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, HWND control)
{
  if ((spec->flags & LIST_FLAG_DOUBLE_CLICK) == 0) return;
  HWND page = context->pageWindow;
  const LONG position = static_cast<LONG>(SendMessageW(control, kMessages[mode].getSel, 0, 0));
  // A row list cycles the setting of the selected row, an options list that of the active binding,
  // whichever entry was hit.
  const LONG b = spec->kind == LIST_KIND_ROWS ? MapTarget(page, item->controlId, position)
                                              : sheet_GetActiveBindingIndex(page, item);
  const OptionList* list = sheet_GetBindingOptionList(page, item, b);
  if (b < 0 || list == nullptr || list->shape == 0) return;
  const WORD id = item->bindings[b].settingId;
  SHORT state = 0;
  (void)sheet_GetSettingDisplayState(page, id, &state, nullptr);
  // A range has no options to step through, and in these two display states a double-click has no
  // effect.
  if (state == CTL_STATE_SELECTABLE || state == CTL_STATE_SHOWN_DISABLED || list->shape == DDM_SHAPE_RANGE) return;
  const LONG current = sheet_GetBindingOptionIndex(page, item, b);
  const LONG count = ddm_OptionListCount(list);
  if (current < 0 || count < 1) return;
  // Tries the options after the current one, wrapping round and stopping short of the current one
  // itself. With 4 options and option 2 current the order is 3, 0, 1; with a single option nothing
  // happens.
  for (LONG step = 1; step < count; ++step) {
    const LONG option = (current + step) % count;
    SHORT optionState = 0;
    // Passes over options that FillOptions wouldn't list either, so cycling can't land on an entry
    // the user doesn't see.
    if (ddm_OptionListText(list, option) == nullptr ||
        (sheet_GetOptionDisplayState(page, id, option, &optionState, nullptr) && Hidden(optionState))) {
      continue;
    }
    (void)ProposeForBinding(context, item, spec, mode, b, ddm_OptionListItemValue(list, option),
                            sheet_GetActiveBindingIndex(page, item));
    return;
  }
}

// Answers WM_VKEYTOITEM: -1 leaves the key to the list box's default handling, -2 tells it that
// the key has been dealt with and the selection must not move.
LONG_PTR ctl_OnListKey(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, WPARAM wParam, HWND control)
{
  const WORD key = LOWORD(wParam);
  const LONG count = static_cast<LONG>(SendMessageW(control, LB_GETCOUNT, 0, 0));
  const LONG current = static_cast<LONG>(SendMessageW(control, LB_GETCURSEL, 0, 0));
  LONG target = -1;
  switch (key) {
    case VK_SPACE: target = current; break;
    case VK_PRIOR:
    // Page Up and Page Down go straight to the first and last entry, like Home and End.
    case VK_HOME: target = 0; break;
    case VK_NEXT:
    case VK_END: target = count - 1; break;
    case VK_LEFT:
    case VK_UP: target = current - 1; break;
    case VK_RIGHT:
    case VK_DOWN: target = current + 1; break;
    default: return -1;
  }
  // Moving past either end swallows the key and changes nothing. An empty list also ends here:
  // with a count of 0 Home gives 0 and End gives -1.
  if (target < 0 || target >= count) return -2;
  HWND page = context->pageWindow;
  const LONG previous = sheet_GetActiveBindingIndex(page, item);
  // In a row list the movement keys change which binding is active but not its value; Space goes
  // on to the proposal below.
  if (spec->kind == LIST_KIND_ROWS && key != VK_SPACE) {
    const LONG b = MapTarget(page, item->controlId, target);
    if (b >= 0) {
      (void)sheet_SetActiveBindingIndex(page, item, b);
      (void)sheet_RecordSettingChange(context, 1, nullptr, item);
    }
    return -2;
  }
  LONG b = -1;
  BYTE slot[8] = {};
  // Toggling is asked for with Space alone, so an arrow key in an options list proposes the value
  // of the entry it reaches, even with lock icons.
  if (!EntryValue(context, item, spec, target, key == VK_SPACE, &b, slot)) return -2;
  // The list box was told not to move its selection, so it is moved here, and just after an
  // accepted change; otherwise it stays on the old entry.
  if (ProposeForBinding(context, item, spec, kModeList, b, slot, previous) == BIND_CHANGED) {
    SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
  }
  return -2;
}

bool IsXpOrLater()
{
  OSVERSIONINFOW version{};
  // GetVersionExW fails unless the structure's size is filled in beforehand.
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) return false;
  // Windows XP reports version 5.1 and Windows 2000 reports 5.0, so the minor number matters for
  // major version 5.
  return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
}

// A combo box's drop-down shows its number of entries (the tall one more) where the system lets it choose.
void ctl_SetComboVisibleItems(HWND control, LONG controlId)
{
  if (control == nullptr || !IsXpOrLater()) return;
  // Control 1018 gets 14 visible entries, the others 10.
  SendMessageW(control, CB_SETMINVISIBLE, controlId == kTallDropControl ? kTallDropVisible : kDropVisible, 0);
}

int Scaled(HDC dc, int value, int axis) { return static_cast<int>(uiu_ScaleForDpi(dc, static_cast<DWORD>(value), axis)); }

}  // namespace

// ---- Class handlers ------------------------------------------------------------------------------------------

LONG_PTR ctl_ComboBoxProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                          const void* data)
{
  // `data` is cast without a check, so an item of this class has to carry a ListSpec.
  return ctl_ListProc(context, message, wParam, lParam, item, static_cast<const ListSpec*>(data), kModeCombo);
}

LONG_PTR ctl_ListBoxProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                         const void* data)
{
  return ctl_ListProc(context, message, wParam, lParam, item, static_cast<const ListSpec*>(data), kModeList);
}

// Common handler of both classes; it keeps no state of its own beyond the map and icons filed with
// the page. Activation loads icons and fills the control, commands turn user actions into
// proposals, a refresh brings the control back in line with the settings, and leaving, applying or
// destroying frees what activation loaded.
LONG_PTR ctl_ListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                      const ListSpec* spec, int mode)
{
  if (context == nullptr || item == nullptr || spec == nullptr || (mode != kModeList && mode != kModeCombo)) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  LONG_PTR result = 0;
  switch (message) {
    case WM_DRAWITEM: {
      auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (draw == nullptr) return 0;
      // A drawing callback replaces the default drawing entirely. The same callback field serves
      // ctl_RefillList as the filling callback, and the flag tells which signature it has.
      if ((spec->flags & LIST_FLAG_DRAW_CALLBACK) != 0 && spec->callback != nullptr) {
        return reinterpret_cast<ListDrawCallback>(const_cast<void*>(spec->callback))(context, draw, item, spec, mode);
      }
      WCHAR text[kEntryChars] = {};
      // An item id of -1 means an empty control with no text to ask for.
      if (draw->itemID != static_cast<UINT>(-1)) {
        const LRESULT length = SendMessageW(draw->hwndItem, kMessages[mode].getTextLen, draw->itemID, 0);
        // The length excludes the terminating zero, hence the strict comparison. The message that
        // fetches the text takes no buffer size, so a longer entry is drawn without text rather
        // than overrunning the buffer.
        if (length >= 0 && length < kEntryChars) {
          SendMessageW(draw->hwndItem, kMessages[mode].getText, draw->itemID, reinterpret_cast<LPARAM>(text));
        }
      }
      return ctl_DrawEntry(context, item, spec, draw, mode, nullptr, text, draw->itemData);
    }
    case WM_VKEYTOITEM: return mode == kModeCombo ? -2 : ctl_OnListKey(context, item, spec, wParam, control);
    case WM_NOTIFY: {
      switch (ctl_NotifyCode(message, lParam)) {
        case PSN_SETACTIVE:
          // Icons come before the refill, because EntryImage stores the handles it finds on the
          // page as the entries' item data.
          LoadImages(page);
          // The re-activation after a refused leave finds the entry map freed with that leave: without it no
          // selection would reach a setting. The entries are built again from the settings, which hold every
          // selection the user made (a refused one was put back).
          (void)ctl_RefillList(context, item, spec, mode, 1, 1);
          if ((spec->flags & LIST_FLAG_EDIT_PART) != 0 && spec->edit != nullptr) {
            SendMessageW(control, CB_LIMITTEXT, spec->edit->maxChars, 0);
            (void)ctl_InitEditBox(context, item, spec->edit);
          }
          break;
        case PSN_KILLACTIVE:
        case PSN_RESET:
          // A refused edit gives 1 as the result of the notification. The map and icons are freed
          // even so, and the next PSN_SETACTIVE builds them again.
          result = CommitEditPart(context, item, spec, message);
          FreeImages(page);
          FreeMap(page, item->controlId);
          (void)ctl_ReleaseEditState(context, item);
          break;
        case PSN_APPLY:
          // Nothing is committed here, since the property sheet sends PSN_KILLACTIVE to the active
          // page before PSN_APPLY.
          FreeImages(page);
          FreeMap(page, item->controlId);
          (void)ctl_ReleaseEditState(context, item);
          break;
        default: break;
      }
      break;
    }
    case WM_COMMAND: {
      const WORD code = HIWORD(wParam);
      const ModeMessages& m = kMessages[mode];
      if (code == m.selChange) {
        ctl_OnListSelChange(context, item, spec, mode, control);
      } else if (code == m.dblClick) {
        ctl_OnListDoubleClick(context, item, spec, mode, control);
      } else if (mode == kModeCombo && code == CBN_CLOSEUP) {
        (void)ctl_RefillList(context, item, spec, mode, 0, 0);
      } else if (mode == kModeCombo && code == CBN_DROPDOWN) {
        // A combo box has its option states worked out when it drops down, before the user sees
        // the entries; a list box, always open, does this at each refresh. If the evaluation
        // fails, the list opens as it was.
        if (ctl_EvaluateOptionStates(context, item)) {
          (void)ctl_RefillList(context, item, spec, mode, 0, 0);
          ctl_OnListSelChange(context, item, spec, mode, control);
        }
      } else if (code == m.focus) {
        (void)CommitEditPart(context, item, spec, message);
      } else if (mode == kModeCombo && code == CBN_EDITCHANGE) {
        // The mode test in this branch matters: CBN_EDITCHANGE and LBN_KILLFOCUS are both 5, so
        // without it a list box losing the focus would be taken for an edit.
        HoldEditPart(context, item, spec);
      }
      return 0;
    }
    case PAGE_MSG_REFRESH: {
      const PageItemRecord* changed = context->changedItem;
      if (changed == nullptr) return 0;
      if (mode == kModeList) (void)ctl_EvaluateOptionStates(context, item);
      const bool fromOther = changed != item;
      // A change made through this item needs just the selection moved. After a change elsewhere a
      // combo box is built anew, and so is a list box unless it is flagged to keep its entries.
      // ctl_RefillList can still turn a 0 into a rebuild.
      const bool rebuild = mode == kModeCombo ? fromOther : fromOther && (spec->flags & LIST_FLAG_KEEP_ENTRIES) == 0;
      (void)ctl_RefillList(context, item, spec, mode, rebuild ? 1 : 0, 0);
      return 1;
    }
    case PAGE_MSG_SUBDIALOG_OK: return CommitEditPart(context, item, spec, message);
    case PAGE_MSG_SUBDIALOG_CANCEL: return ctl_RefillList(context, item, spec, mode, 0, 0);
    case WM_DESTROY:
      // A page or dialog that goes without being applied or reset (closed by its owner) frees what it loaded.
      FreeImages(page);
      FreeMap(page, item->controlId);
      (void)ctl_ReleaseEditState(context, item);
      return 0;
    case WM_INITDIALOG: break;
    default: return 0;
  }
  // Reached after WM_INITDIALOG and the notifications; the other messages return earlier.
  if (mode == kModeCombo) ctl_SetComboVisibleItems(control, item->controlId);
  return result;
}

// Brings the control in line with the settings: `rebuild` 0 asks for just the selection to be
// moved, and `reset` 1 forbids replacing single rows. Returns 0 for a missing control or a failed
// fill.
int ctl_RefillList(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, int rebuild,
                   int reset)
{
  if (context == nullptr || item == nullptr || spec == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  if (control == nullptr) return 0;
  // Rows show values and state icons show the states of options, both of which change with other
  // settings, so moving the selection alone would leave them out of date.
  if (!rebuild && (spec->kind == LIST_KIND_ROWS || (spec->flags & LIST_FLAG_STATE_ICONS) != 0)) rebuild = 1;
  int ok = 1;
  if (!rebuild) {
    if (spec->kind == LIST_KIND_OPTIONS) SelectCurrent(context, item, mode, control);
  } else {
    // Replacing single rows needs the map of an earlier fill. Without one, as after FreeMap, or
    // with `reset` set, the control is emptied and filled from scratch.
    const bool replaceOnly = (spec->flags & LIST_FLAG_REPLACE_ROWS) != 0 && reset == 0 &&
                             FindMap(page, item->controlId) != nullptr;
    LRESULT top = 0;
    // Emptying a list box loses its scroll position, so the first visible row is noted here and
    // set again once a row list has been filled.
    if (mode == kModeList) top = SendMessageW(control, LB_GETTOPINDEX, 0, 0);
    if (!replaceOnly) SendMessageW(control, kMessages[mode].reset, 0, 0);
    if ((spec->flags & LIST_FLAG_FILL_CALLBACK) != 0 && spec->callback != nullptr) {
      // The callback fills the control itself. For selections to reach a setting it has to keep
      // the entry map through ctl_StartListEntryMap and ctl_MapListEntry.
      ok = reinterpret_cast<ListFillCallback>(const_cast<void*>(spec->callback))(context, item, spec, mode);
    } else if (spec->kind == LIST_KIND_OPTIONS) {
      ok = FillOptions(context, item, spec, mode, control);
    } else if (spec->kind == LIST_KIND_ROWS) {
      ok = FillRows(context, item, spec, mode, control, replaceOnly);
      if (mode == kModeList) SendMessageW(control, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    }
  }
  // Comes last, because selecting an entry also writes that entry's text into the edit part.
  if (mode == kModeCombo && (spec->flags & LIST_FLAG_EDIT_PART) != 0 && spec->edit != nullptr) {
    (void)ctl_ShowEditValue(context, item, spec->edit);
  }
  return ok;
}

// Has to be called before the first ctl_MapListEntry of a fill. It discards the control's previous
// map, and `capacity` is the most entries the new one takes.
int ctl_StartListEntryMap(HWND page, LONG controlId, LONG capacity)
{
  return ResetMap(page, controlId, capacity) != nullptr ? 1 : 0;
}

// Records an entry at the position the control returned for it. What is stored is a binding for a
// row list and an option number for an options list, as EntryValue reads it by the spec's kind.
// Returns 0 with no map, a position beyond the end or a full map.
int ctl_MapListEntry(HWND page, LONG controlId, LONG position, LONG binding)
{
  EntryMap* map = FindMap(page, controlId);
  if (map == nullptr || position < 0 || position > map->count || map->count >= map->capacity) return 0;
  MapInsert(map, position, binding);
  return 1;
}

// Tries every option's value as a change of the active setting and lets the constraint engine
// write the outcome into that option's own ChangeSet. The first failure ends the run with 0, and
// the sets filled before it keep their new content.
int ctl_EvaluateOptionStates(ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  const SheetState* state = sheet_GetPageState(page);
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  if (state == nullptr || list == nullptr) return 0;
  const WORD id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  // The type is worked out once for the whole list, since it is the same for all its options.
  const WORD type = ctl_ListValueType(list, sheet_GetActiveBindingValue(context, item));
  for (LONG o = 0; o < ddm_OptionListCount(list); ++o) {
    ChangeSet* set = sheet_GetOptionState(page, id, o);
    const void* value = ddm_OptionListItemValue(list, o);
    if (set == nullptr || value == nullptr ||
        cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, context->settings, context->printerData,
                          nullptr, id, type, value, set, nullptr, 0) != CST_OK) {
      return 0;
    }
  }
  return 1;
}

UINT ctl_GetListEntryHeight(HWND page, UINT controlId)
{
  // The base height is 26 for an icon list and 15 otherwise, in pixels at 96 DPI, and is then
  // scaled for the page's vertical resolution.
  UINT height = ctl_IsIconListControl(static_cast<LONG>(controlId)) ? kIconEntryHeight : kPlainEntryHeight;
  HDC dc = GetDC(page);
  height = static_cast<UINT>(Scaled(dc, static_cast<int>(height), 'Y'));
  if (dc != nullptr) ReleaseDC(page, dc);
  return height;
}

// ---- Drawing -------------------------------------------------------------------------------------------------

int ctl_SetItemColors(const DRAWITEMSTRUCT* draw, COLORREF* background, COLORREF* text, COLORREF* oldBackground,
                      COLORREF* oldText)
{
  if (draw == nullptr || draw->hDC == nullptr) return 0;
  COLORREF back = GetSysColor(COLOR_WINDOW);
  COLORREF fore = GetSysColor(COLOR_WINDOWTEXT);
  // Disabled is tested before selected, so the selected entry of a dimmed control isn't
  // highlighted. A dimmed list box keeps its window background, while a combo box takes the button
  // face colour.
  if ((draw->itemState & ODS_DISABLED) != 0) {
    fore = GetSysColor(COLOR_GRAYTEXT);
    back = GetSysColor(draw->CtlType == ODT_LISTBOX ? COLOR_WINDOW : COLOR_BTNFACE);
  } else if ((draw->itemState & ODS_SELECTED) != 0) {
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
    back = GetSysColor(COLOR_HIGHLIGHT);
  }
  // The device context belongs to the control, so the previous colours are handed back for the
  // caller to restore after drawing. The four output pointers may each be null.
  const COLORREF previousBack = SetBkColor(draw->hDC, back);
  const COLORREF previousText = SetTextColor(draw->hDC, fore);
  if (background != nullptr) *background = back;
  if (text != nullptr) *text = fore;
  if (oldBackground != nullptr) *oldBackground = previousBack;
  if (oldText != nullptr) *oldText = previousText;
  return 1;
}

int ctl_FillItemRect(const DRAWITEMSTRUCT* draw, COLORREF colour)
{
  if (draw == nullptr || draw->hDC == nullptr) return 0;
  HBRUSH brush = CreateSolidBrush(colour);
  if (brush == nullptr) return 0;
  const int filled = FillRect(draw->hDC, &draw->rcItem, brush);
  // FillRect doesn't take over the brush, so it is deleted whether or not the fill succeeded.
  DeleteObject(brush);
  return filled != 0 ? 1 : 0;
}

namespace {

// An entry's icon, embossed in a dimmed list as its text is grey.
void DrawEntryIcon(const DRAWITEMSTRUCT* draw, int x, int y, HICON icon)
{
  if ((draw->itemState & ODS_DISABLED) != 0) {
    DrawStateW(draw->hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, 0, 0, DST_ICON | DSS_DISABLED);
  } else {
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
    DrawIconEx(draw->hDC, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
  }
}

// A colour of an entry's swatch, faded two thirds of the way to the list's background in a dimmed list.
COLORREF SwatchColour(const DRAWITEMSTRUCT* draw, COLORREF colour, COLORREF background)
{
  if ((draw->itemState & ODS_DISABLED) == 0) return colour;
  // Works per colour channel in both directions: black on white goes from 0 to 0 + 255 * 2 / 3 =
  // 170, and white on black from 255 to 255 - 170 = 85.
  auto fade = [](int from, int to) { return static_cast<BYTE>(from + (to - from) * 2 / 3); };
  return RGB(fade(GetRValue(colour), GetRValue(background)), fade(GetGValue(colour), GetGValue(background)),
             fade(GetBValue(colour), GetBValue(background)));
}

}  // namespace

// Default drawing of one entry: background, image, optional icon column, then text. `spec` may be
// null for a plain entry, and `textCallback`, if given, draws the text in place of `text`.
LONG_PTR ctl_DrawEntry(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, DRAWITEMSTRUCT* draw,
                       int mode, ListTextCallback textCallback, LPCWSTR text, ULONG_PTR itemData)
{
  if (draw == nullptr || draw->hDC == nullptr) return 0;
  // A pure focus change is ignored and no focus rectangle is drawn; an item id of -1 is an empty
  // control.
  if ((draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0 || draw->itemID == static_cast<UINT>(-1)) return 0;
  HDC dc = draw->hDC;
  COLORREF back = 0;
  COLORREF oldBack = 0;
  COLORREF oldText = 0;
  (void)ctl_SetItemColors(draw, &back, nullptr, &oldBack, &oldText);
  (void)ctl_FillItemRect(draw, back);
  const RECT& r = draw->rcItem;
  const WORD flags = spec != nullptr ? spec->flags : 0;
  TEXTMETRICW metrics{};
  (void)GetTextMetricsW(dc, &metrics);
  if ((flags & LIST_FLAG_STATE_ICONS) != 0 && itemData != 0) {
    // With an icon column the state icon sits 6 scaled pixels lower than the top of the entry.
    const int drop = (flags & LIST_FLAG_ICON_COLUMN) != 0 ? Scaled(dc, kStateIconDrop, 'Y') : 0;
    DrawEntryIcon(draw, r.left, r.top + drop, reinterpret_cast<HICON>(itemData));
  } else if ((flags & LIST_FLAG_LOCK_ICONS) != 0 && itemData != 0) {
    DrawEntryIcon(draw, r.left, r.top, reinterpret_cast<HICON>(itemData));
  } else if ((flags & LIST_FLAG_SWATCH) != 0) {
    const int side = metrics.tmHeight;
    // Centres a square as high as the text: in an entry 26 pixels high with 16 pixel text it
    // starts 5 pixels down.
    const int top = r.top + ((r.bottom - r.top) - side) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, SwatchColour(draw, RGB(0, 0, 0), back));
    HBRUSH brush = CreateSolidBrush(SwatchColour(draw, static_cast<COLORREF>(itemData), back));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, r.left, top, r.left + side, top + side);
    // The old pen and brush go back in before the new ones are deleted, as GDI objects must not be
    // deleted while selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  if ((flags & LIST_FLAG_ICON_COLUMN) != 0 && spec->icon != nullptr && context != nullptr && item != nullptr &&
      text != nullptr) {
    // The icon of the option whose text the entry begins with.
    const OptionList* list = sheet_GetActiveOptionList(context->pageWindow, item);
    const OptionItem* option = nullptr;
    const size_t length = std::char_traits<char16_t>::length(text);
    for (LONG o = 0; o < ddm_OptionListCount(list) && option == nullptr; ++o) {
      const LPCWSTR optionText = ddm_OptionListText(list, o);
      // The entry's text has to match the start of the option's text, which may be longer: an
      // entry "Tray" finds an option "Tray 1". The first match in option order wins.
      if (optionText != nullptr && std::char_traits<char16_t>::length(optionText) >= length &&
          std::char_traits<char16_t>::compare(optionText, text, length) == 0) {
        option = ddm_OptionListItem(list, o);
      }
    }
    const LONG iconId = option != nullptr ? spec->icon(item->controlId, option, context->settings, context->printerData) : 0;
    HICON icon = iconId != 0 ? LoadIconW(sys_GetResourceModule(), MAKEINTRESOURCEW(iconId)) : nullptr;
    if (icon != nullptr) {
      // Moves 16 scaled pixels to the right where a state icon may stand, so the state icon at the
      // left edge isn't fully covered.
      const int x = r.left + ((flags & LIST_FLAG_STATE_ICONS) != 0 ? Scaled(dc, kIconColumnShift, 'X') : 0);
      DrawEntryIcon(draw, x, r.top + Scaled(dc, 1, 'Y'), icon);
      DestroyIcon(icon);
    }
  }
  // The offsets add up before scaling: 4 for plain text, 20 beside an image, and 27 more for the
  // icon column, so 47 with both.
  int x = (flags & (LIST_FLAG_STATE_ICONS | LIST_FLAG_LOCK_ICONS | LIST_FLAG_SWATCH)) != 0 ? kTextAfterImage : kTextPlain;
  if ((flags & LIST_FLAG_ICON_COLUMN) != 0) x += kIconColumnWidth;
  x = r.left + Scaled(dc, x, 'X');
  const int y = r.top + ((r.bottom - r.top) - metrics.tmHeight) / 2;
  if (textCallback != nullptr) {
    (void)textCallback(context, item, draw, mode, x, y);
  } else if (text != nullptr) {
    TextOutW(dc, x, y, text, static_cast<int>(std::char_traits<char16_t>::length(text)));
  }
  // The context goes back to the control with the colours it came with.
  SetBkColor(dc, oldBack);
  SetTextColor(dc, oldText);
  return 1;
}
