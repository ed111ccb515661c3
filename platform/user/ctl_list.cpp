// The "LISTBOX" and "COMBOBOX" classes. Both keep their items in one list core: text (or, owner-drawn without
// strings, only item data), item data, heights, sorting (by text without case, or by WM_COMPAREITEM), selection
// and the top item, with the documented LB_ERR / LB_ERRSPACE (CB_ERR / CB_ERRSPACE) answers. A combo box is one
// window: its edit field (simple and drop-down kinds) is an edit core of its own, its list a part of its state;
// a dropped list is not drawn.
#include <algorithm>
#include <atomic>
#include <vector>

#include "cc_internal.h"
#include "ctl_edit.h"
#include "win/arithmetic.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/ui_driver.h"

namespace {

// Two window procedures answer the messages of list boxes and combo boxes on top of one shared
// item store. ListProc and ComboProc look up the state attached to the window at WM_NCCREATE, let
// ListCore read or change the items, then repaint and send notifications. ListCore asks the owner
// for heights and order and tells it of deletions, but never repaints, so a caller that changes it
// must do so. WM_CREATE fills the core from the window's style, and WM_NCDESTROY empties and
// detaches it. The functions at the end register both classes and let a UI driver read controls
// from outside.
constexpr int kDefaultMinVisible = 30;
constexpr int kFieldPadding = 6;  // a combo box's selection field: item height plus this
// Checked where LB_SETITEMHEIGHT and CB_SETITEMHEIGHT set a height; a larger one is refused and
// the old height stays.
constexpr UINT kMaxItemHeight = 255;
constexpr int kDefaultTabUnits = 32;  // tab stops every 32 dialog units when none are set
// CB_LIMITTEXT with 0 sets this value, and larger requests are cut down to it.
constexpr DWORD kNoLimit = 0x7FFFFFFE;

// The most items one list may hold, shared by all list boxes and combo boxes; 0 means no limit. It
// is atomic because the driver may set it while another thread inserts items.
std::atomic<DWORD> g_itemLimit{0};

// With strings, `data` starts at 0 and is set by a separate message; without strings, it is the
// value given at insertion. `selected` counts in multiple-selection lists alone, since a single
// selection is ListCore's `current`, and `height` counts when the list is owner-drawn with
// variable heights.
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;
  UINT height = 0;
};

// Simple case folding for sorting and searching: ASCII and Latin-1 letters.
char16_t Fold(char16_t c) {
  // Capitals lie 0x20 below their small letters in both ranges: 0x41 becomes 0x61 and 0xC0 becomes
  // 0xE0. 0xD7 is the multiplication sign in the middle of the Latin-1 capitals, so it must stay
  // as it is.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

// Compares folded code units one by one, without regard to the locale. When one text is the
// beginning of the other, the shorter sorts first: "Abc" equals "abC" and comes before "abcd".
int CompareText(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = Fold(a[i]);
    const char16_t y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches any text, so a search for an empty string stops at the first item it
// looks at.
bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return prefix.size() <= text.size() && CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

// The items and selection of a list box or of a combo box's list.
struct ListCore {
  HWND window = nullptr;
  UINT ctlType = ODT_LISTBOX;
  // False only for an owner-drawn list without the HASSTRINGS style. Insertion, comparison, search
  // and text reading all branch on it.
  bool hasStrings = true;
  bool sorted = false;
  bool ownerDraw = false;
  bool variable = false;
  bool multiple = false;   // LBS_MULTIPLESEL or LBS_EXTENDEDSEL
  bool extended = false;
  bool noSelection = false;
  std::vector<Item> items;
  int current = -1;  // the selected item (single selection)
  int caret = 0;     // the focus item (multiple selection)
  // The fixed end of a Shift selection in an extended list; -1 until a click, a key or
  // LB_SETANCHORINDEX sets it.
  int anchor = -1;
  // The first item shown. Row positions, hit testing and painting all count from here, so changing
  // it is what scrolls the list.
  int top = 0;
  // The height of every row, unless the list is owner-drawn with variable heights; then it is the
  // starting value offered when an item is measured.
  UINT itemHeight = 16;
  std::vector<int> tabStops;  // pixels
  int horizontalExtent = 0;
  int columnWidth = 0;
  DWORD locale = 0;

  int Count() const { return static_cast<int>(items.size()); }
  // Messages carry the index unsigned. The signed cast turns a sent -1 back into a negative
  // number, which is refused before it can index the vector.
  bool Valid(WPARAM index) const { return static_cast<INT_PTR>(index) >= 0 && static_cast<INT_PTR>(index) < Count(); }

  // Sorting: the text without case, or the owner's WM_COMPAREITEM for an owner-drawn list without strings.
  int Compare(int existing, const Item& added) const {
    if (hasStrings) return CompareText(items[static_cast<std::size_t>(existing)].text, added.text);
    // The added item is not in the list yet, so its index is given as -1 and the owner must
    // compare by item data. A positive answer means that the existing item belongs after the added
    // one.
    COMPAREITEMSTRUCT compare{ctlType, static_cast<UINT>(GetDlgCtrlID(window)), window, static_cast<UINT>(existing),
                              items[static_cast<std::size_t>(existing)].data, static_cast<UINT>(-1), added.data, locale};
    HWND parent = GetParent(window);
    // Without a parent there is nobody to ask; 0 counts as equal, so new items go to the end.
    if (parent == nullptr) return 0;
    return static_cast<int>(SendMessageW(parent, WM_COMPAREITEM, compare.CtlID, reinterpret_cast<LPARAM>(&compare)));
  }

  // Adds an item (index -1: at the end, or in order when sorted); the index, LB_ERR or LB_ERRSPACE.
  LRESULT Insert(INT_PTR index, LPARAM value, bool sortIt) {
    // An index equal to the count is allowed and appends, as -1 does.
    if (index < -1 || index > Count()) return LB_ERR;
    const DWORD limit = g_itemLimit.load();
    // Tested before anything changes, so a refused insertion leaves the list as it was. With a
    // limit of 3, the fourth item gets LB_ERRSPACE.
    if (limit != 0 && items.size() >= limit) return LB_ERRSPACE;
    Item item;
    if (hasStrings) {
      item.text = value != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(value)) : std::u16string();
    } else {
      item.data = static_cast<ULONG_PTR>(value);
    }
    int at = index == -1 ? Count() : static_cast<int>(index);
    // A linear walk to the first item that sorts after the new one. Equal items are passed over,
    // so duplicates keep the order of their insertion: adding "pear" to "apple", "Pear", "plum"
    // gives index 2. The walk also copes with a list that LB_INSERTSTRING has put out of order,
    // where a binary search would not.
    if (sortIt && sorted) {
      at = 0;
      while (at < Count() && Compare(at, item) <= 0) ++at;
    }
    item.height = itemHeight;
    items.insert(items.begin() + at, std::move(item));
    // The item is stored with the common height first and then measured at its final index, as
    // sorting may have moved it away from the index asked for.
    if (variable && ownerDraw) {
      items[static_cast<std::size_t>(at)].height =
          ctl_MeasureItem(window, ctlType, static_cast<UINT>(at), itemHeight, items[static_cast<std::size_t>(at)].data);
    }
    // Keeps the selection on the same item: with item 2 selected, an insertion at 1 makes it 3.
    // When nothing is selected, -1 is below any position and stays.
    if (current >= at) ++current;
    // The count test covers the first item of an empty list: the caret is already 0 there, and
    // moving it to 1 would put it past the only item.
    if (caret >= at && Count() > 1) ++caret;
    return at;
  }

  // Tells the parent that an item goes away so that it can free what the item data refers to.
  // Items whose data is 0 are passed over. The index must be valid and the item still in the list.
  void SendDelete(int index) {
    const Item& item = items[static_cast<std::size_t>(index)];
    if (item.data == 0) return;
    HWND parent = GetParent(window);
    if (parent == nullptr) return;
    DELETEITEMSTRUCT deleted{ctlType, static_cast<UINT>(GetDlgCtrlID(window)), static_cast<UINT>(index), window, item.data};
    SendMessageW(parent, WM_DELETEITEM, deleted.CtlID, reinterpret_cast<LPARAM>(&deleted));
  }

  LRESULT Delete(WPARAM index) {
    if (!Valid(index)) return LB_ERR;
    const int at = static_cast<int>(index);
    // Must come before the erase, since the message is built from the item's index and data.
    SendDelete(at);
    items.erase(items.begin() + at);
    // Deleting the selected item leaves no selection rather than picking a neighbour; a selection
    // further down moves up with its item.
    if (current == at) current = -1;
    else if (current > at) --current;
    // The second test handles the caret on a deleted last item: of three items with the caret on
    // 2, deleting 2 leaves two items and puts the caret on 1. In an emptied list it rests at 0.
    if (caret > at || caret >= Count()) caret = std::max(0, caret - 1);
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp needs bounds in
    // order, and the count minus one would be -1.
    top = std::clamp(top, 0, std::max(0, Count() - 1));
    return Count();
  }

  // Announces all the items before clearing them. It runs at WM_NCDESTROY as well, so the owner
  // hears of items that are still in the list when the window goes.
  void Reset() {
    for (int i = 0; i < Count(); ++i) SendDelete(i);
    items.clear();
    current = -1;
    caret = 0;
    anchor = -1;
    top = 0;
  }

  // The first item after `start` (wrapping; -1: from the first) whose text starts with or equals the text (or
  // whose data equals the value, without strings); LB_ERR when none does.
  LRESULT Find(WPARAM start, LPARAM value, bool exact) const {
    if (Count() == 0) return LB_ERR;
    const auto from = static_cast<INT_PTR>(start);
    // The start item itself is looked at last. With 3 items and a start of 2, `first` is 3 and the
    // remainder below makes the order 0, 1, 2. A start outside the list begins at item 0.
    const int first = from < 0 || from >= Count() ? 0 : static_cast<int>(from) + 1;
    // A null text is searched for as an empty one. Without strings the value is no pointer at all
    // and must not be read as one.
    const std::u16string_view wanted = hasStrings && value != 0 ? reinterpret_cast<LPCWSTR>(value) : u"";
    for (int n = 0; n < Count(); ++n) {
      const int i = (first + n) % Count();
      const Item& item = items[static_cast<std::size_t>(i)];
      const bool match = !hasStrings ? item.data == static_cast<ULONG_PTR>(value)
                         : exact     ? CompareText(item.text, wanted) == 0
                                     : StartsWith(item.text, wanted);
      if (match) return i;
    }
    return LB_ERR;
  }

  // An index outside the list gets the common height instead of an error, which lets ItemRect
  // answer for item 0 of an empty list.
  UINT HeightOf(int index) const {
    return variable && ownerDraw && index >= 0 && index < Count() ? items[static_cast<std::size_t>(index)].height : itemHeight;
  }

  // The item's rectangle inside `area` (the list's part of the client area), from the top item down.
  RECT ItemRect(int index, const RECT& area) const {
    // Items above the top one get positions above the area. With rows of 16, the area's top at 1
    // and item 2 on top, item 4 starts at 33 and item 0 at -31. The result is not clipped to the
    // area.
    int y = area.top;
    if (index >= top) {
      for (int i = top; i < index; ++i) y += static_cast<int>(HeightOf(i));
    } else {
      for (int i = index; i < top; ++i) y -= static_cast<int>(HeightOf(i));
    }
    return RECT{area.left, y, area.right, y + static_cast<int>(HeightOf(index))};
  }

  // Returns the nearest item even when the point misses, with `outside` telling the two cases
  // apart: above the area it is the top item, below the rows the last one, and 0 for an empty
  // list. Callers must test `outside` or the count before they use the index.
  int ItemAt(POINT at, const RECT& area, bool& outside) const {
    outside = !PtInRect(&area, at);
    int y = area.top;
    for (int i = top; i < Count(); ++i) {
      const int h = static_cast<int>(HeightOf(i));
      if (at.y < y + h) return i;
      y += h;
    }
    outside = true;
    return Count() == 0 ? 0 : Count() - 1;
  }

  // Counts whole rows from the top item down: an area 50 high holds three rows of 16. The answer
  // is at least 1 even when no row fits, so that paging and scrolling to an item still make sense.
  int Visible(const RECT& area) const {
    int y = area.top;
    int n = 0;
    for (int i = top; i < Count() && y + static_cast<int>(HeightOf(i)) <= area.bottom; ++i, ++n) y += static_cast<int>(HeightOf(i));
    return std::max(n, 1);
  }

  // Scrolls as little as needed to show the item. Going down, the number of visible rows is
  // counted again at each step because rows may differ in height, and the loop ends at the latest
  // with the item on top. An index of -1, as after clearing a selection, does nothing.
  void ShowItem(int index, const RECT& area) {
    if (index < 0 || index >= Count()) return;
    if (index < top) top = index;
    while (index >= top + Visible(area) && top < index) ++top;
  }

  // The index is not checked here; in a multiple-selection list it must be valid.
  bool Selected(int index) const {
    return multiple ? items[static_cast<std::size_t>(index)].selected : index == current;
  }

  // Selects one item of a single-selection list (-1: none); true when the selection changed.
  bool SelectSingle(int index) {
    const int was = current;
    // An index outside the list clears the selection, so callers may pass on -1 as it is.
    current = index >= 0 && index < Count() ? index : -1;
    // The caret follows the selection but stays where it was when the selection is cleared, since
    // the caret has no "none" value.
    if (current >= 0) caret = current;
    return was != current;
  }

  LRESULT SetItemData(WPARAM index, LPARAM data) {
    if (!Valid(index)) return LB_ERR;
    items[index].data = static_cast<ULONG_PTR>(data);
    return TRUE;
  }

  // The answer is the length without the closing zero, and a null buffer just asks for it. The
  // message carries no buffer size, so the caller must have room for the length from GetTextLength
  // plus one character.
  LRESULT GetText(WPARAM index, LPARAM buffer) const {
    if (!Valid(index)) return LB_ERR;
    const Item& item = items[index];
    if (!hasStrings) {
      // Without strings the "text" is the item data.
      if (buffer != 0) *reinterpret_cast<ULONG_PTR*>(buffer) = item.data;
      return sizeof(ULONG_PTR);
    }
    if (buffer != 0) {
      auto* out = reinterpret_cast<LPWSTR>(buffer);
      std::copy(item.text.begin(), item.text.end(), out);
      out[item.text.size()] = 0;
    }
    return static_cast<LRESULT>(item.text.size());
  }

  LRESULT GetTextLength(WPARAM index) const {
    if (!Valid(index)) return LB_ERR;
    return hasStrings ? static_cast<LRESULT>(items[index].text.size()) : static_cast<LRESULT>(sizeof(ULONG_PTR));
  }
};

void SetupCore(ListCore& core, HWND window, UINT type, bool sorted, bool fixed, bool variable, bool hasStrings) {
  core.window = window;
  core.ctlType = type;
  core.sorted = sorted;
  core.ownerDraw = fixed || variable;
  core.variable = variable;
  // A list that draws its items itself needs their text, so it keeps strings whatever the
  // HASSTRINGS style says.
  core.hasStrings = hasStrings || !core.ownerDraw;
  core.itemHeight = static_cast<UINT>(ctl_LineHeight(window));
}


#if CTL_DRAWING
// Draws the items of a list core in `area`: owner-drawn items through WM_DRAWITEM, others as text (with tab
// stops) over the highlight when selected.
void PaintItems(HWND window, const ListCore& core, HDC dc, const RECT& area, bool focused, bool enabled, bool tabbed) {
  // Paired with RestoreDC at the end, which takes back the clipping and the text colours set for
  // the rows.
  SaveDC(dc);
  // Rows are drawn as long as they begin above the bottom edge, so the last may be partly visible;
  // the clipping keeps it from painting over the border.
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  for (int i = core.top; i < core.Count(); ++i) {
    const RECT r = core.ItemRect(i, area);
    if (r.top >= area.bottom) break;
    const bool selected = core.Selected(i);
    // With multiple selection the focus frame marks the caret, which may sit on an unselected
    // item; otherwise it goes with the selected item.
    const bool hasFocus = focused && (core.multiple ? i == core.caret : i == core.current);
    const Item& item = core.items[static_cast<std::size_t>(i)];
    if (core.ownerDraw) {
      UINT state = (selected ? ODS_SELECTED : 0) | (hasFocus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      ctl_DrawItem(window, core.ctlType, static_cast<UINT>(i), ODA_DRAWENTIRE, state, dc, r, item.data);
      // An owner-drawn row gets no highlight, text or focus frame from here: the state flags leave
      // all of that to the owner.
      continue;
    }
    if (selected) ctl_Fill(dc, r, COLOR_HIGHLIGHT);
    // Disabled goes before selected: a selected row in a disabled list has grey text, though its
    // highlight is still filled.
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = r;
    text.left += 2;
    if (tabbed) {
      ctl_TabbedText(dc, window, item.text, text, core.tabStops);
    } else {
      ctl_Text(dc, item.text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, -1);
    }
    if (hasFocus) ctl_FocusFrame(dc, r);
  }
  RestoreDC(dc, -1);
}
#endif

// ---- List boxes ----------------------------------------------------------------------------------------------

struct ListState : CtlState {
  ListCore core;
  // Set by WM_SETREDRAW; while false, changes are stored but Refresh does not invalidate the
  // window.
  bool redraw = true;
  int dragOffset = -1;  // while the bar's thumb is dragged: the pointer's height below the thumb's top
};

// The list's part of the client area inside its border, the bar's column included.
RECT Inner(HWND list) { return ctl_InsideBorder(list); }

// The highest top item: the one from which the last item is the last whole row shown.
int LastTop(const ListCore& c, const RECT& area) {
  // Walks up from the end as long as whole rows fit. Ten rows of 16 in an area 50 high fit three
  // at a time, so the answer is 7; it is 0 when everything fits.
  int top = c.Count();
  int height = 0;
  while (top > 0 && height + static_cast<int>(c.HeightOf(top - 1)) <= area.bottom - area.top) {
    height += static_cast<int>(c.HeightOf(top - 1));
    --top;
  }
  // If even the last row is taller than the area, the walk ends at the count, one past the last
  // item; this brings it back to that item.
  return std::min(top, std::max(0, c.Count() - 1));
}

// A list box with WS_VSCROLL shows its vertical bar at the right inside its border (the layer's windows have no
// non-client area) while it has more items than whole rows, or always with LBS_DISABLENOSCROLL: the bar's record
// (SB_VERT) has the items as its range, the whole rows shown as its page and the top item as its position.
bool HasBar(HWND list) {
  const DWORD style = ctl_Style(list);
  if (!(style & WS_VSCROLL)) return false;
  if (style & LBS_DISABLENOSCROLL) return true;
  auto s = ctl_Get<ListState>(list);
  // Measured with the area inside the border and not with ListArea, because ListArea itself asks
  // HasBar and the two would call each other without end.
  return s && LastTop(s->core, Inner(list)) > 0;
}

// In a control narrower than a scroll bar the bar takes the whole width, and the item area becomes
// empty instead of negative.
RECT BarRect(HWND list) {
  RECT r = Inner(list);
  r.left = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
  return r;
}

// The area for layout, painting and hit testing of items. It depends on whether the bar shows, and
// so on the number and heights of the items: work it out again after a change instead of keeping
// it.
RECT ListArea(HWND list) {
  RECT r = Inner(list);
  if (HasBar(list)) r.right = BarRect(list).left;
  return r;
}

// The range runs from 0 to the last index inclusive, hence the count minus one, and the page is at
// least 1. SetScrollInfo is told not to redraw, as PaintList draws the bar with the rest of the
// window.
void SyncBar(HWND list, const ListCore& c) {
  if (!(ctl_Style(list) & WS_VSCROLL)) return;
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, std::max(0, c.Count() - 1),
                  static_cast<UINT>(std::max(1, c.Visible(ListArea(list)))), c.top, 0};
  SetScrollInfo(list, SB_VERT, &info, FALSE);
}

// Call this after any change to the items, the heights or the top item. The bar's record is
// brought up to date even when painting is switched off, so that GetScrollInfo gives true values
// in the middle of a bulk fill.
void Refresh(HWND list) {
  auto s = ctl_Get<ListState>(list);
  if (s) SyncBar(list, s->core);
  if (s && s->redraw && !(ctl_Style(list) & LBS_NOREDRAW)) InvalidateRect(list, nullptr, TRUE);
}

// Selection and double-click notices need LBS_NOTIFY. The focus and out-of-space notices go to
// ctl_Notify directly and do not depend on that style.
void NotifyList(HWND list, WORD code) {
  if (ctl_Style(list) & LBS_NOTIFY) ctl_Notify(list, code);
}

// Running out of space is reported twice, as the message's answer and as a notification to the
// parent; other results pass through unchanged.
LRESULT ListAnswer(HWND list, LRESULT result) {
  if (result == LB_ERRSPACE) ctl_Notify(list, LBN_ERRSPACE);
  return result;
}

// Shows the list from item `top` on, within the items that can be at the top.
void ScrollTo(HWND list, ListState& s, int top) {
  ListCore& c = s.core;
  // Scrolling requests come through here, so callers may pass tops that are negative or past the
  // end. A list whose items all fit stays at 0.
  c.top = std::clamp(top, 0, LastTop(c, ListArea(list)));
  Refresh(list);
}

// WM_VSCROLL: what the bar asked for, a line, a page, a thumb position or an end.
void ListScroll(HWND list, ListState& s, WPARAM wParam) {
  const ListCore& c = s.core;
  const RECT area = ListArea(list);
  const int page = std::max(1, c.Visible(area));
  switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollTo(list, s, c.top - 1); break;
    case SB_LINEDOWN: ScrollTo(list, s, c.top + 1); break;
    case SB_PAGEUP: ScrollTo(list, s, c.top - page); break;
    case SB_PAGEDOWN: ScrollTo(list, s, c.top + page); break;
    case SB_THUMBTRACK:
    // The position travels in the high word, so a thumb message can name rows up to 65535.
    case SB_THUMBPOSITION: ScrollTo(list, s, HIWORD(wParam)); break;
    case SB_TOP: ScrollTo(list, s, 0); break;
    // The count lies beyond the last possible top item; ScrollTo cuts it to the one that fills the
    // last page.
    case SB_BOTTOM: ScrollTo(list, s, c.Count()); break;
    default: break;
  }
}

// WM_MOUSEWHEEL: three lines a notch (the system's default), up for a positive turn.
void ListWheel(HWND list, ListState& s, WPARAM wParam) {
  constexpr int kWheelDelta = 120;
  constexpr int kLinesPerNotch = 3;
  // The turn is signed: without the cast, a turn of -120 towards the user would read as 65416.
  const int turn = static_cast<SHORT>(HIWORD(wParam));
  // A turn of 120 moves the top up by 3 rows and one of -120 down by 3. Multiplying before
  // dividing keeps part notches: 60 gives 180 / 120, which is 1 row, where dividing first would
  // give 0.
  ScrollTo(list, s, s.core.top - turn * kLinesPerNotch / kWheelDelta);
}

// A click on the bar: the arrows scroll a line, the channel a page towards the click.
void BarClick(HWND list, ListState& s, int y) {
  const RECT bar = BarRect(list);
  const int page = std::max(1, s.core.Visible(ListArea(list)));
  const WORD code = ctl_BarHit(bar, s.core.Count(), page, s.core.top, y);
  // Arrows and channel act at once through the same path as WM_VSCROLL; a press on the thumb
  // starts a drag instead.
  if (code != SB_THUMBTRACK) {
    ListScroll(list, s, code);
    return;
  }
  // The thumb follows the pointer until the button is released.
  s.dragOffset = y - ctl_BarParts(bar, s.core.Count(), page, s.core.top).thumbTop;
  // The capture keeps mouse messages coming when the pointer leaves the list during the drag;
  // BarDrag gives it back on release.
  SetCapture(list);
}

// The thumb dragged with the pointer at height `y`: SB_THUMBTRACK while it moves, SB_THUMBPOSITION where it is
// released.
void BarDrag(HWND list, ListState& s, int y, bool released) {
  // ListProc passes every mouse move and button release to this function, so those without a drag
  // must end here.
  if (s.dragOffset < 0) return;
  const int page = std::max(1, s.core.Visible(ListArea(list)));
  // Taking off the offset keeps the thumb under the same point of the pointer. If the thumb's top
  // was at 30 and the press at 40, the offset is 10, and a pointer at 55 puts the top at 45.
  const int row = ctl_BarThumbRow(BarRect(list), s.core.Count(), page, y - s.dragOffset);
  ListScroll(list, s, MAKEWPARAM(released ? SB_THUMBPOSITION : SB_THUMBTRACK, static_cast<WORD>(row)));
  if (!released) return;
  s.dragOffset = -1;
  ReleaseCapture();
}

// A person's move of the selection to `index` (the keyboard or a click).
void UserSelect(HWND list, ListState& s, int index, bool always) {
  ListCore& c = s.core;
  // Also covers LBS_NOSEL lists, where clicks and keys choose nothing and send no notice.
  if (c.Count() == 0 || c.noSelection) return;
  // The index may come from the owner's answer to WM_VKEYTOITEM or WM_CHARTOITEM, so it can lie
  // beyond the list.
  index = std::clamp(index, 0, c.Count() - 1);
  bool changed = false;
  if (!c.multiple) {
    changed = c.SelectSingle(index);
  } else {
    // With LBS_MULTIPLESEL alone just the caret moves here; items are switched by ToggleCaret.
    c.caret = index;
    if (c.extended) {
      const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
      // Without Shift the anchor moves along and the range shrinks to one item. With the anchor on
      // 2, a Shift click on 5 selects 2 to 5, and a further one on 1 selects 1 to 2, because the
      // anchor stays and items outside the range are cleared.
      if (!shift || c.anchor < 0) c.anchor = index;
      const int low = std::min(c.anchor, index);
      const int high = std::max(c.anchor, index);
      for (int i = 0; i < c.Count(); ++i) {
        const bool now = i >= low && i <= high;
        // Must be worked out before the next line overwrites the old state.
        changed = changed || c.items[static_cast<std::size_t>(i)].selected != now;
        c.items[static_cast<std::size_t>(i)].selected = now;
      }
    }
  }
  c.ShowItem(index, ListArea(list));
  Refresh(list);
  // Sent last, when selection, scroll position and bar agree, so a parent that asks the list from
  // its handler gets the new state. `always` is set for clicks: a click on the item already
  // selected is reported too, a key that changes nothing is not.
  if (changed || always) NotifyList(list, LBN_SELCHANGE);
}

// Switches the caret's item and leaves the others alone. The range test is needed because the
// caret is 0 even in an empty list.
void ToggleCaret(HWND list, ListState& s) {
  ListCore& c = s.core;
  if (!c.multiple || c.caret < 0 || c.caret >= c.Count()) return;
  auto& item = c.items[static_cast<std::size_t>(c.caret)];
  item.selected = !item.selected;
  Refresh(list);
  NotifyList(list, LBN_SELCHANGE);
}

void ListKey(HWND list, ListState& s, WPARAM key) {
  ListCore& c = s.core;
  // Is -1 in a single-selection list without a selection; the caret of a multiple-selection list
  // is never negative.
  int from = c.multiple ? c.caret : c.current;
  if (ctl_Style(list) & LBS_WANTKEYBOARDINPUT) {
    // The owner may handle the key (-2), pick the item to go to (0 up), or leave it to the list (-1).
    const LRESULT answer = SendMessageW(GetParent(list), WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(key), static_cast<WORD>(std::max(from, 0))),
                                        reinterpret_cast<LPARAM>(list));
    if (answer == -2) return;
    if (answer >= 0) {
      UserSelect(list, s, static_cast<int>(answer), false);
      return;
    }
  }
  const int page = c.Visible(ListArea(list));
  int to = from;
  switch (key) {
    case VK_UP: to = from - 1; break;
    case VK_DOWN: to = from + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = c.Count() - 1; break;
    // Paging moves one row less than a page so that one row stays in view as a link: with 5
    // visible rows, Page Up from item 10 goes to 6 and Page Down to 14.
    case VK_PRIOR: to = from - page + 1; break;
    case VK_NEXT: to = from + page - 1; break;
    case VK_SPACE: ToggleCaret(list, s); return;
    default: return;
  }
  if (c.Count() == 0) return;
  // With nothing selected, any of the movement keys starts at the first item.
  if (from < 0) to = 0;
  to = std::clamp(to, 0, c.Count() - 1);
  // In an LBS_MULTIPLESEL list the movement keys carry the caret without touching the selection or
  // notifying the parent; Space then switches the item.
  if (c.multiple && !c.extended) {
    c.caret = to;
    c.ShowItem(to, ListArea(list));
    Refresh(list);
    return;
  }
  if (to != from || from < 0) UserSelect(list, s, to, false);
}

void ListChar(HWND list, ListState& s, WCHAR typed) {
  ListCore& c = s.core;
  const int from = c.multiple ? c.caret : c.current;
  // Without strings there is no text to search, so the owner is asked which item the character
  // means. A negative answer ends the matter, with no search of the list's own.
  if ((ctl_Style(list) & LBS_WANTKEYBOARDINPUT) && !c.hasStrings) {
    const LRESULT answer = SendMessageW(GetParent(list), WM_CHARTOITEM, MAKEWPARAM(typed, static_cast<WORD>(std::max(from, 0))),
                                        reinterpret_cast<LPARAM>(list));
    if (answer >= 0) UserSelect(list, s, static_cast<int>(answer), false);
    return;
  }
  if (typed == u' ' && c.multiple) {
    ToggleCaret(list, s);
    return;
  }
  if (!c.hasStrings) return;
  const char16_t prefix[2] = {typed, 0};
  // The search starts after the current item, so typing the same letter again steps through the
  // matches and wraps round: in "bat", "bee", "cow" with "bat" selected, "b" goes to "bee" and
  // then back to "bat".
  const LRESULT found = c.Find(static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(prefix), false);
  if (found != LB_ERR) UserSelect(list, s, static_cast<int>(found), false);
}

void ListClick(HWND list, ListState& s, LPARAM lParam, bool twice) {
  ListCore& c = s.core;
  SetFocus(list);
  // The bar lies inside the client area, so it has to be tested before the click is taken as one
  // on an item.
  if (HasBar(list) && static_cast<SHORT>(LOWORD(lParam)) >= BarRect(list).left) {
    BarClick(list, s, static_cast<SHORT>(HIWORD(lParam)));
    return;
  }
  if (c.Count() == 0) return;
  bool outside = false;
  const int index = c.ItemAt(POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))}, ListArea(list), outside);
  if (outside) return;
  // The first press of a double click has already made its selection as an ordinary click, so the
  // second just notifies.
  if (twice) {
    NotifyList(list, LBN_DBLCLK);
    return;
  }
  if (c.multiple && !c.extended) {
    c.caret = index;
    ToggleCaret(list, s);
    return;
  }
  if (c.multiple && GetKeyState(static_cast<int>(VK_CONTROL)) < 0) {
    // A Ctrl click switches one item and keeps the rest; moving the anchor too makes a later Shift
    // click extend from here.
    c.caret = c.anchor = index;
    ToggleCaret(list, s);
    return;
  }
  UserSelect(list, s, index, true);
}

#if CTL_DRAWING
void PaintList(HWND list, WPARAM dcParam) {
  auto s = ctl_Get<ListState>(list);
  if (!s) return;
  CtlPaint p(list, dcParam, WM_CTLCOLORLISTBOX, COLOR_WINDOW);
  if (p.dc == nullptr) return;
  // The whole background is filled here because WM_ERASEBKGND answers 1 without painting.
  FillRect(p.dc, &p.client, p.background);
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(list, GWL_EXSTYLE));
  // The sunken edge replaces the plain frame when a list has both styles.
  if (exStyle & WS_EX_CLIENTEDGE) ctl_Edge(p.dc, p.client, true);
  else if (ctl_Style(list) & WS_BORDER) ctl_Frame(p.dc, p.client, COLOR_WINDOWFRAME);
  PaintItems(list, s->core, p.dc, ListArea(list), p.focused, p.enabled, (ctl_Style(list) & LBS_USETABSTOPS) != 0);
  if (HasBar(list)) {
    const int page = std::max(1, s->core.Visible(ListArea(list)));
    ctl_PaintBar(p.dc, BarRect(list), s->core.Count(), page, s->core.top, p.enabled);
  }
}
#else
void PaintList(HWND list, WPARAM dcParam) { CtlPaint p(list, dcParam, 0, COLOR_WINDOW); }
#endif

// Tab stops given in dialog units of the owning dialog, in pixels: one value repeats every that many units.
std::vector<int> TabStopPixels(HWND list, const int* stops, WPARAM count) {
  std::vector<int> pixels;
  HWND dialog = usr_OwningDialog(GetParent(list));
  auto toPixels = [&](int units) {
    RECT r{units, 0, 0, 0};
    if (dialog != nullptr) MapDialogRect(dialog, &r);
    else r.left = MulDiv(units, LOWORD(GetDialogBaseUnits()), 4);
    return static_cast<int>(r.left);
  };
  if (count <= 1 || stops == nullptr) {
    // The step is at least 1 pixel, or the loop below would not advance for a stop of 0.
    const int step = std::max(1, toPixels(count == 1 && stops != nullptr ? stops[0] : kDefaultTabUnits));
    // Repeats the stop up to 16384 pixels: a step of 64 gives 64, 128 and so on to 16320.
    for (int x = step; x < 0x4000; x += step) pixels.push_back(x);
    return pixels;
  }
  // Two or more stops are taken as positions from the left and are not repeated after the last.
  for (WPARAM i = 0; i < count; ++i) pixels.push_back(toPixels(stops[i]));
  return pixels;
}

LRESULT ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The state is attached before the default handling, so that messages sent from then on find
    // it.
    case WM_NCCREATE: {
      auto state = std::make_shared<ListState>();
      ctl_Attach(list, state);
      return DefWindowProcW(list, message, wParam, lParam);
    }
    case WM_NCDESTROY:
      // The core is emptied while the state is still attached, because the parent receives
      // WM_DELETEITEM during this call and may ask the list something in return.
      if (auto s = ctl_Get<ListState>(list)) s->core.Reset();
      ctl_Detach(list);
      return 0;
    default:
      break;
  }
  auto s = ctl_Get<ListState>(list);
  // Messages can arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, and after the state is
  // detached; they get the default handling.
  if (!s) return DefWindowProcW(list, message, wParam, lParam);
  ListCore& c = s->core;
  const DWORD style = ctl_Style(list);
  switch (message) {
    case WM_CREATE:
      // Sorting, owner drawing, strings and the selection mode are fixed here. Changing those
      // style bits later does not reach the core, while styles read from `style` or ctl_Style,
      // such as LBS_NOTIFY and LBS_USETABSTOPS, take effect at once.
      SetupCore(c, list, ODT_LISTBOX, (style & LBS_SORT) != 0, (style & LBS_OWNERDRAWFIXED) != 0,
                (style & LBS_OWNERDRAWVARIABLE) != 0, (style & LBS_HASSTRINGS) != 0);
      c.multiple = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
      c.extended = (style & LBS_EXTENDEDSEL) != 0;
      c.noSelection = (style & LBS_NOSEL) != 0;
      if (style & LBS_USETABSTOPS) c.tabStops = TabStopPixels(list, nullptr, 0);
      // With fixed heights the owner is asked once, for the whole list; with variable heights
      // Insert asks for each item.
      if (c.ownerDraw && !c.variable) c.itemHeight = ctl_MeasureItem(list, ODT_LISTBOX, 0, c.itemHeight, 0);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // LB_ADDSTRING alone sorts. LB_INSERTSTRING puts the item where it is told, even in a sorted
      // list.
      const LRESULT at = c.Insert(message == LB_ADDSTRING ? -1 : static_cast<INT_PTR>(wParam), lParam, message == LB_ADDSTRING);
      Refresh(list);
      return ListAnswer(list, at);
    }
    case LB_DELETESTRING: {
      const LRESULT left = c.Delete(wParam);
      Refresh(list);
      return left;
    }
    case LB_RESETCONTENT:
      c.Reset();
      Refresh(list);
      return 0;
    case LB_GETCOUNT:
      return c.Count();
    case LB_GETTEXT:
      return c.GetText(wParam, lParam);
    case LB_GETTEXTLEN:
      return c.GetTextLength(wParam);
    case LB_GETITEMDATA:
      return c.Valid(wParam) ? static_cast<LRESULT>(c.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      return c.SetItemData(wParam, lParam);
    case LB_SETCURSEL: {
      if (c.multiple) return LB_ERR;
      const auto index = static_cast<INT_PTR>(wParam);
      if (index != -1 && !c.Valid(wParam)) return LB_ERR;
      // Selecting by message sends no LBN_SELCHANGE; that notice is kept for what a person does.
      c.SelectSingle(static_cast<int>(index));
      c.ShowItem(c.current, ListArea(list));
      Refresh(list);
      // Clearing the selection with -1 answers LB_ERR although it succeeded, as the documented
      // message does.
      return index == -1 ? LB_ERR : index;
    }
    case LB_GETCURSEL:
      // With multiple selection the answer is the item with the caret, whether it is selected or
      // not.
      if (c.multiple) return c.Count() == 0 ? LB_ERR : c.caret;
      return c.current;
    case LB_SETSEL: {
      if (!c.multiple) return LB_ERR;
      const auto index = static_cast<INT_PTR>(lParam);
      // An index of -1 sets or clears all the items and leaves the caret alone; a single index
      // moves the caret to that item.
      if (index == -1) {
        for (Item& item : c.items) item.selected = wParam != 0;
      } else {
        if (!c.Valid(static_cast<WPARAM>(index))) return LB_ERR;
        c.items[static_cast<std::size_t>(index)].selected = wParam != 0;
        c.caret = static_cast<int>(index);
      }
      Refresh(list);
      return 0;
    }
    case LB_GETSEL:
      return c.Valid(wParam) ? (c.Selected(static_cast<int>(wParam)) ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      if (!c.multiple) return LB_ERR;
      return std::count_if(c.items.begin(), c.items.end(), [](const Item& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!c.multiple) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // Writes indexes in ascending order, no more than the wParam entries the caller has room
      // for; a null buffer gives 0.
      for (int i = 0; i < c.Count() && static_cast<WPARAM>(n) < wParam && out != nullptr; ++i) {
        if (c.items[static_cast<std::size_t>(i)].selected) out[n++] = i;
      }
      return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!c.multiple) return LB_ERR;
      // LB_SELITEMRANGE packs both ends into 16-bit halves of lParam, while the EX form has a
      // whole parameter for each and can reach items beyond 65535.
      int first = message == LB_SELITEMRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
      int last = message == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
      // LB_SELITEMRANGEEX with the last before the first clears the range.
      bool select = message == LB_SELITEMRANGE ? wParam != 0 : first <= last;
      // Follows the choice of `select`, which depends on the order as given: first 5 and last 2
      // means clear, and after the swap items 2 to 5 are cleared.
      if (first > last) std::swap(first, last);
      for (int i = std::max(first, 0); i <= last && i < c.Count(); ++i) c.items[static_cast<std::size_t>(i)].selected = select;
      Refresh(list);
      return 0;
    }
    case LB_SELECTSTRING: {
      if (c.multiple) return LB_ERR;
      const LRESULT found = c.Find(wParam, lParam, false);
      if (found == LB_ERR) return LB_ERR;
      c.SelectSingle(static_cast<int>(found));
      c.ShowItem(c.current, ListArea(list));
      Refresh(list);
      return found;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return c.Find(wParam, lParam, message == LB_FINDSTRINGEXACT);
    case LB_GETTOPINDEX:
      return c.top;
    case LB_SETTOPINDEX:
      // The list scrolls as far as it can towards the item: never past the last whole page.
      if (!c.Valid(wParam) && !(wParam == 0 && c.Count() == 0)) return LB_ERR;
      ScrollTo(list, *s, static_cast<int>(wParam));
      return 0;
    case WM_VSCROLL:
      ListScroll(list, *s, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      ListWheel(list, *s, wParam);
      return 0;
    case LB_GETITEMRECT:
      // Index 0 is accepted for an empty list and gives the rectangle the first item would have.
      // Items scrolled out of view get rectangles outside the area.
      if (lParam == 0 || (!c.Valid(wParam) && !(wParam == 0 && c.Count() == 0))) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = c.ItemRect(static_cast<int>(wParam), ListArea(list));
      return 1;
    case LB_GETITEMHEIGHT:
      if (c.variable && c.ownerDraw && !c.Valid(wParam)) return LB_ERR;
      return c.HeightOf(static_cast<int>(wParam));
    case LB_SETITEMHEIGHT:
      if (LOWORD(lParam) > kMaxItemHeight) return LB_ERR;
      if (c.variable && c.ownerDraw) {
        if (!c.Valid(wParam)) return LB_ERR;
        c.items[wParam].height = LOWORD(lParam);
      } else {
        c.itemHeight = LOWORD(lParam);
      }
      Refresh(list);
      return 0;
    case LB_ITEMFROMPOINT: {
      bool outside = false;
      const int index = c.ItemAt(POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))}, ListArea(list), outside);
      // The low word is the nearest item and the high word 1 when the point is not on an item.
      return MAKELRESULT(static_cast<WORD>(index), outside ? 1 : 0);
    }
    case LB_SETTABSTOPS:
      if (!(style & LBS_USETABSTOPS)) return FALSE;
      c.tabStops = TabStopPixels(list, reinterpret_cast<const int*>(lParam), wParam);
      Refresh(list);
      return TRUE;
    case LB_SETCARETINDEX:
      if (!c.Valid(wParam)) return LB_ERR;
      c.caret = static_cast<int>(wParam);
      c.ShowItem(c.caret, ListArea(list));
      Refresh(list);
      return 0;
    case LB_GETCARETINDEX:
      // A single-selection list answers with its selection, and so with -1 when there is none.
      return c.multiple ? c.caret : c.current;
    case LB_SETANCHORINDEX:
      if (!c.Valid(wParam)) return LB_ERR;
      c.anchor = static_cast<int>(wParam);
      return 0;
    case LB_GETANCHORINDEX:
      return c.anchor;
    case LB_SETHORIZONTALEXTENT:
      c.horizontalExtent = static_cast<int>(wParam);
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return c.horizontalExtent;
    case LB_SETCOLUMNWIDTH:
      c.columnWidth = static_cast<int>(wParam);
      return 0;
    case LB_SETLOCALE: {
      const DWORD previous = c.locale;
      c.locale = static_cast<DWORD>(wParam);
      return previous;
    }
    case LB_GETLOCALE:
      return c.locale;
    case LB_INITSTORAGE:
      // Nothing is reserved, as the vector grows with insertion; the answer is the number of items
      // the list would then have room for.
      return c.Count() + static_cast<LRESULT>(wParam);
    case LB_SETCOUNT:
    case LB_DIR:
    case LB_ADDFILE:
      // No data-less lists and no file listings in this layer.
      return LB_ERR;
    case WM_KEYDOWN:
      ListKey(list, *s, wParam);
      return 0;
    case WM_CHAR:
      ListChar(list, *s, static_cast<WCHAR>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ListClick(list, *s, lParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // The height is read as signed: during a captured drag the pointer can be above the window,
      // where the coordinate is negative.
      BarDrag(list, *s, static_cast<SHORT>(HIWORD(lParam)), message == WM_LBUTTONUP);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Refresh(list);
      ctl_Notify(list, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_SETREDRAW:
      s->redraw = wParam != 0;
      // Turning drawing on again repaints the whole list, since the changes made meanwhile did not
      // invalidate anything.
      if (s->redraw) InvalidateRect(list, nullptr, TRUE);
      return 0;
    case WM_SETFONT: {
      // The default handling comes before the measuring below, which has to see the new font.
      const LRESULT result = DefWindowProcW(list, message, wParam, lParam);
      // Owner-drawn lists keep the heights their owner gave.
      if (!c.ownerDraw) c.itemHeight = static_cast<UINT>(ctl_LineHeight(list));
      if (lParam != 0) Refresh(list);
      return result;
    }
    case WM_ENABLE:
      Refresh(list);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintList(list, wParam);
      return 0;
    default:
      return DefWindowProcW(list, message, wParam, lParam);
  }
}

// ---- Combo boxes ---------------------------------------------------------------------------------------------

struct ComboState : CtlState {
  ListCore core;
  EditCore edit;
  bool dropped = false;
  bool extendedUi = false;
  // Also the measure for Page Up and Page Down, which move one item less than this: 29 with the
  // default.
  int minVisible = kDefaultMinVisible;
  // Includes kFieldPadding. It stays 0 until ComboCreate has run, which WM_SIZE uses to recognise
  // messages that come too early.
  int fieldHeight = 0;
  // The full height asked for at creation or by a later resize. The window itself is cut to the
  // field, so this is where CB_GETDROPPEDCONTROLRECT finds it.
  int droppedHeight = 0;
  int droppedWidth = 0;
};

// The kinds are numbers in the two lowest style bits: simple is 1, drop-down 2 and drop-down list
// 3. The last has both bits set and so serves as the mask; testing a single bit would confuse the
// kinds.
DWORD Kind(DWORD style) { return style & CBS_DROPDOWNLIST; }
bool Editable(DWORD style) { return Kind(style) != CBS_DROPDOWNLIST; }

// The edit field's rules from the combo box's style.
DWORD EditStyle(DWORD style) {
  DWORD edit = 0;
  if (style & CBS_UPPERCASE) edit |= ES_UPPERCASE;
  if (style & CBS_LOWERCASE) edit |= ES_LOWERCASE;
  return edit;
}

// The list part of a simple combo box, under its field.
RECT SimpleListArea(HWND combo, const ComboState& s) {
  RECT r{};
  GetClientRect(combo, &r);
  // In a window shorter than its field the list area starts at the bottom edge instead of below
  // it.
  r.top = std::min<LONG>(r.bottom, r.top + s.fieldHeight);
  // Leaves one pixel on each side for the frame; PaintCombo widens the rectangle by the same pixel
  // to draw it.
  InflateRect(&r, -1, -1);
  return r;
}

// The text the field shows: the edit field's, or the selected item's.
const std::u16string& FieldText(HWND combo, const ComboState& s) {
  // The function returns a reference, so the empty text must outlive the call.
  static const std::u16string none;
  const ListCore& c = s.core;
  if (Editable(ctl_Style(combo))) return s.edit.text;
  return c.current >= 0 && c.hasStrings ? c.items[static_cast<std::size_t>(c.current)].text : none;
}

// Redraws the field and keeps the window's text with it.
void FieldChanged(HWND combo, const ComboState& s) {
  ctl_KeepText(combo, FieldText(combo, s));
  InvalidateRect(combo, nullptr, TRUE);
}

// The field shows the selected item: an editable field takes its text, selected whole.
void ShowSelection(HWND combo, ComboState& s) {
  if (Editable(ctl_Style(combo))) {
    // Without a selection the field is emptied. A drop-down list skips this step because its field
    // reads the selected item directly.
    s.edit.SetText(s.core.current >= 0 ? s.core.items[static_cast<std::size_t>(s.core.current)].text : u"");
    s.edit.Select(0, -1);
  }
  FieldChanged(combo, s);
}

void Drop(HWND combo, ComboState& s, bool show) {
  // A simple combo box has no list to drop. Asking for the state it is already in does nothing, so
  // the parent gets no second CBN_DROPDOWN or CBN_CLOSEUP.
  if (Kind(ctl_Style(combo)) == CBS_SIMPLE || s.dropped == show) return;
  if (show) {
    // CBN_DROPDOWN goes out before the state changes, which lets the parent fill the list just in
    // time. Closing works the other way round, so in both handlers CB_GETDROPPEDSTATE answers
    // FALSE.
    ctl_Notify(combo, CBN_DROPDOWN);
    s.dropped = true;
  } else {
    s.dropped = false;
    ctl_Notify(combo, CBN_CLOSEUP);
  }
  InvalidateRect(combo, nullptr, TRUE);
}

// Ends a drop-down: CBN_SELENDOK (accepted) or CBN_SELENDCANCEL, then CBN_CLOSEUP.
void EndDrop(HWND combo, ComboState& s, bool accept) {
  if (!s.dropped) return;
  ctl_Notify(combo, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Drop(combo, s, false);
}

// The target may lie outside the list: with nothing selected, Up gives -2 and Down gives 0, and
// both end at item 0. The field is updated before CBN_SELCHANGE, and nothing is sent if the
// selection stays the same.
void ComboMove(HWND combo, ComboState& s, int to) {
  ListCore& c = s.core;
  if (c.Count() == 0) return;
  to = std::clamp(to, 0, c.Count() - 1);
  if (!c.SelectSingle(to)) return;
  ShowSelection(combo, s);
  ctl_Notify(combo, CBN_SELCHANGE);
}

void ComboKey(HWND combo, ComboState& s, WPARAM key) {
  const DWORD style = ctl_Style(combo);
  const bool alt = GetKeyState(static_cast<int>(VK_MENU)) < 0;
  constexpr WPARAM kF4 = 0x73;
  // F4 and Alt with Up or Down open the list and close it again, accepting. This must come before
  // the plain arrows, which would change the selection.
  if (key == kF4 || (alt && (key == VK_DOWN || key == VK_UP))) {
    if (s.dropped) EndDrop(combo, s, true);
    else Drop(combo, s, true);
    return;
  }
  if (key == VK_RETURN) {
    EndDrop(combo, s, true);
    return;
  }
  if (key == VK_ESCAPE) {
    EndDrop(combo, s, false);
    return;
  }
  const int from = s.core.current;
  switch (key) {
    case VK_UP: ComboMove(combo, s, from - 1); return;
    case VK_DOWN: ComboMove(combo, s, from + 1); return;
    case VK_PRIOR: ComboMove(combo, s, from - std::max(1, s.minVisible - 1)); return;
    case VK_NEXT: ComboMove(combo, s, from + std::max(1, s.minVisible - 1)); return;
    default: break;
  }
  // Home and End choose items in a drop-down list but move the caret in an editable field; Up,
  // Down and the page keys walk the items in both.
  if (!Editable(style)) {
    if (key == VK_HOME) ComboMove(combo, s, 0);
    if (key == VK_END) ComboMove(combo, s, s.core.Count() - 1);
    return;
  }
  EditCore& e = s.edit;
  const auto size = static_cast<DWORD>(e.text.size());
  const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  DWORD to = e.caret;
  switch (key) {
    case VK_HOME: to = 0; break;
    case VK_END: to = size; break;
    // With a selection and no Shift, the arrow drops the selection and goes to its near end
    // instead of moving by one. With the anchor at 2 and the caret at 5, Left gives 2 and Right
    // gives 5, while Shift and Left gives 4 and keeps the anchor.
    case VK_LEFT: to = e.anchor != e.caret && !shift ? e.SelStart() : (to > 0 ? to - 1 : 0); break;
    case VK_RIGHT: to = e.anchor != e.caret && !shift ? e.SelEnd() : std::min(to + 1, size); break;
    case VK_DELETE:
    case VK_BACK: {
      // Without a selection, Delete first selects the character after the caret and then removes
      // it as a selection. At the end of the text nothing is selected, so nothing changes and no
      // notice is sent.
      if (key == VK_DELETE && e.anchor == e.caret && e.caret < size) ++e.caret;
      const EditTyping typed = key == VK_BACK ? edit_Type(e, static_cast<WCHAR>(VK_BACK), EditStyle(style))
                                              : EditTyping{e.anchor != e.caret && e.Replace(u"", true, false), false};
      if (typed.changed) {
        FieldChanged(combo, s);
        ctl_Notify(combo, CBN_EDITUPDATE);
        ctl_Notify(combo, CBN_EDITCHANGE);
      }
      return;
    }
    default: return;
  }
  e.caret = to;
  if (!shift) e.anchor = to;
  // Moving the caret ends the run of typing, so the next character starts an undo step of its own.
  e.typingRun = false;
  InvalidateRect(combo, nullptr, TRUE);
}

void ComboChar(HWND combo, ComboState& s, WCHAR typed) {
  const DWORD style = ctl_Style(combo);
  if (!Editable(style)) {
    // A drop-down list goes to the next item starting with the character.
    const char16_t prefix[2] = {typed, 0};
    // Control characters such as Enter, Escape or Tab also arrive as WM_CHAR and must not start a
    // search.
    if (!s.core.hasStrings || typed < 0x20) return;
    const LRESULT found = s.core.Find(static_cast<WPARAM>(s.core.current), reinterpret_cast<LPARAM>(prefix), false);
    if (found != LB_ERR) ComboMove(combo, s, static_cast<int>(found));
    return;
  }
  if (typed == VK_BACK) {
    ComboKey(combo, s, VK_BACK);
    return;
  }
  // The parent is notified only when the text changed; a character that the rules or the limit
  // keep out ends at the next line.
  const EditTyping result = edit_Type(s.edit, typed, EditStyle(style));
  if (!result.changed) return;
  FieldChanged(combo, s);
  ctl_Notify(combo, CBN_EDITUPDATE);
  ctl_Notify(combo, CBN_EDITCHANGE);
}

#if CTL_DRAWING
// The window's client area down to the field's height: all of it for the drop-down kinds, the
// upper part for a simple combo box.
RECT FieldRect(HWND combo, const ComboState& s) {
  RECT r{};
  GetClientRect(combo, &r);
  r.bottom = std::min<LONG>(r.bottom, r.top + s.fieldHeight);
  return r;
}

// The drop-down button at the right of the field, inside its edge.
RECT ButtonRect(HWND combo, const ComboState& s) {
  RECT inner = FieldRect(combo, s);
  InflateRect(&inner, -2, -2);
  return RECT{inner.right - GetSystemMetrics(SM_CXVSCROLL), inner.top, inner.right, inner.bottom};
}

void PaintCombo(HWND combo, WPARAM dcParam) {
  auto s = ctl_Get<ComboState>(combo);
  if (!s) return;
  const DWORD style = ctl_Style(combo);
  const bool editable = Editable(style);
  // A disabled combo asks for a static's colours, as a disabled edit does: its field goes grey with the page.
  const bool enabled = IsWindowEnabled(combo) != FALSE;
  CtlPaint p(combo, dcParam, !enabled ? WM_CTLCOLORSTATIC : editable ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX,
             enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  if (p.dc == nullptr) return;
  HDC dc = p.dc;
  RECT field = FieldRect(combo, *s);
  if (Kind(style) == CBS_SIMPLE) ctl_Fill(dc, p.client, COLOR_BTNFACE);
  FillRect(dc, &field, p.background);
  ctl_Edge(dc, field, true);
  RECT inner = field;
  InflateRect(&inner, -2, -2);
  if (Kind(style) != CBS_SIMPLE) {
    const RECT button = ButtonRect(combo, *s);
    // Text, highlight and owner drawing end where the button begins.
    inner.right = button.left;
    ctl_DrawComboButton(dc, button, s->dropped, p.enabled);
  }
  const int current = s->core.current;
  if (!editable && s->core.ownerDraw) {
    // ODS_COMBOBOXEDIT tells the owner that it draws the field and not a row of the list. Without
    // a selection it gets the item number -1 and data 0, and has to cope with both.
    const UINT state = ODS_COMBOBOXEDIT | (p.focused ? ODS_SELECTED | ODS_FOCUS : 0) | (p.enabled ? 0 : ODS_DISABLED);
    const ULONG_PTR data = current >= 0 ? s->core.items[static_cast<std::size_t>(current)].data : 0;
    ctl_DrawItem(combo, ODT_COMBOBOX, static_cast<UINT>(current), ODA_DRAWENTIRE, state, dc, inner, data);
  } else {
    const std::u16string text = editable ? s->edit.text
                                : current >= 0 ? s->core.items[static_cast<std::size_t>(current)].text : std::u16string();
    // A drop-down list highlights its whole field when focused, an editable one just its selected
    // text.
    const bool highlight = p.focused && (!editable || s->edit.anchor != s->edit.caret);
    RECT textRect = inner;
    textRect.left += 1;
    if (highlight && !editable) ctl_Fill(dc, inner, COLOR_HIGHLIGHT);
    ctl_Text(dc, text, textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
             !p.enabled ? COLOR_GRAYTEXT : highlight && !editable ? COLOR_HIGHLIGHTTEXT : -1);
    if (highlight && editable) {
      const std::u16string_view view(text);
      // The whole text has been drawn by now, and the selected part is painted again on top. Its
      // edges come from the widths of the text before them: with 1 to 3 of "hello" selected, it
      // runs from the width of "h" to the width of "hel".
      const int left = textRect.left + ctl_TextWidth(combo, view.substr(0, s->edit.SelStart()));
      const int right = textRect.left + ctl_TextWidth(combo, view.substr(0, s->edit.SelEnd()));
      ctl_Fill(dc, RECT{left, inner.top, right, inner.bottom}, COLOR_HIGHLIGHT);
      ctl_Text(dc, view.substr(s->edit.SelStart(), s->edit.SelEnd() - s->edit.SelStart()),
               RECT{left, textRect.top, right + 1, textRect.bottom}, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, COLOR_HIGHLIGHTTEXT);
    }
    if (p.focused && !editable) ctl_FocusFrame(dc, inner);
  }
  if (Kind(style) == CBS_SIMPLE) {
    RECT area = SimpleListArea(combo, *s);
    InflateRect(&area, 1, 1);
    FillRect(dc, &area, p.background);
    ctl_Frame(dc, area, COLOR_WINDOWFRAME);
    // The rows get no focus frame, since the field shows the focus, and combo boxes have no tab
    // stops.
    PaintItems(combo, s->core, dc, SimpleListArea(combo, *s), false, p.enabled, false);
  }
}
#else
void PaintCombo(HWND combo, WPARAM dcParam) { CtlPaint p(combo, dcParam, 0, COLOR_WINDOW); }
#endif

// Insert answers with the LB_ codes; this works because CB_ERR and CB_ERRSPACE have the same
// values, -1 and -2.
LRESULT ComboAnswer(HWND combo, LRESULT result) {
  if (result == CB_ERRSPACE) ctl_Notify(combo, CBN_ERRSPACE);
  return result;
}

LRESULT ComboCreate(HWND combo, ComboState& s, DWORD style) {
  ListCore& c = s.core;
  SetupCore(c, combo, ODT_COMBOBOX, (style & CBS_SORT) != 0, (style & CBS_OWNERDRAWFIXED) != 0,
            (style & CBS_OWNERDRAWVARIABLE) != 0, (style & CBS_HASSTRINGS) != 0);
  int field = static_cast<int>(c.itemHeight);
  if (c.ownerDraw) {
    // The selection field is item -1; the items' own height is asked of item 0 (each item when variable).
    field = static_cast<int>(ctl_MeasureItem(combo, ODT_COMBOBOX, static_cast<UINT>(-1), c.itemHeight, 0));
    if (!c.variable) c.itemHeight = ctl_MeasureItem(combo, ODT_COMBOBOX, 0, c.itemHeight, 0);
  }
  // Must be set before the window is resized below: the WM_SIZE which that causes compares its
  // height with this one and would otherwise take it for a new list height.
  s.fieldHeight = field + kFieldPadding;
  RECT r{};
  GetClientRect(combo, &r);
  s.droppedWidth = r.right - r.left;
  if (Kind(style) != CBS_SIMPLE) {
    // The template's height is the dropped list's; the window itself is the selection field.
    s.droppedHeight = r.bottom - r.top;
    SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, s.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

LRESULT ComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto state = std::make_shared<ComboState>();
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // A first character of 0xFFFF marks a resource number in a dialog template and not a text. A
      // drop-down list takes no initial text, because its field shows items only.
      if (create != nullptr && create->lpszName != nullptr && create->lpszName[0] != 0xFFFF &&
          Editable(static_cast<DWORD>(create->style))) {
        state->edit.text = create->lpszName;
      }
      ctl_Attach(combo, std::move(state));
      return DefWindowProcW(combo, message, wParam, lParam);
    }
    case WM_NCDESTROY:
      if (auto s = ctl_Get<ComboState>(combo)) s->core.Reset();
      ctl_Detach(combo);
      return 0;
    default:
      break;
  }
  auto s = ctl_Get<ComboState>(combo);
  if (!s) return DefWindowProcW(combo, message, wParam, lParam);
  ListCore& c = s->core;
  const DWORD style = ctl_Style(combo);
  const bool editable = Editable(style);
  switch (message) {
    case WM_CREATE:
      return ComboCreate(combo, *s, style);
    case WM_SIZE:
      // As at creation, a height given later is the dropped list's: the window stays the selection field.
      if (Kind(style) != CBS_SIMPLE && s->fieldHeight > 0 && HIWORD(static_cast<DWORD>(lParam)) != s->fieldHeight) {
        // The resize that follows sends WM_SIZE again, now with the field's height, and the test
        // above ends the recursion. With a field of 22, a resize to 200 by 300 stores 300 and puts
        // the window back to 200 by 22.
        s->droppedHeight = HIWORD(static_cast<DWORD>(lParam));
        SetWindowPos(combo, nullptr, 0, 0, LOWORD(static_cast<DWORD>(lParam)), s->fieldHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_GETDLGCODE: {
      // DLGC_HASSETSEL makes the dialog manager select the text with EM_SETSEL when the focus
      // arrives by Tab, which is why this class answers that edit message.
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS | (editable ? DLGC_HASSETSEL : 0);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      // A dropped list takes Enter and Escape for itself.
      if (s->dropped && msg != nullptr && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        code |= DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      const std::u16string& text = FieldText(combo, *s);
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
      // The size is cut to the largest int before the cast, so a huge wParam does not turn
      // negative.
      return usr_CopyText(text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    }
    case WM_SETTEXT: {
      const std::u16string_view text = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      if (!editable) {
        // A drop-down list shows only its items: the text selects the item it names.
        const LRESULT found = c.Find(static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(std::u16string(text).c_str()), true);
        // A text that names no item leaves the selection and the field as they were.
        if (found == LB_ERR) return CB_ERR;
        c.SelectSingle(static_cast<int>(found));
        FieldChanged(combo, *s);
        return TRUE;
      }
      s->edit.SetText(text);
      FieldChanged(combo, *s);
      return TRUE;
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const LRESULT at = c.Insert(message == CB_ADDSTRING ? -1 : static_cast<INT_PTR>(wParam), lParam, message == CB_ADDSTRING);
      InvalidateRect(combo, nullptr, TRUE);
      return ComboAnswer(combo, at);
    }
    case CB_DELETESTRING: {
      const LRESULT left = c.Delete(wParam);
      // Needed because deleting the selected item empties a drop-down list's field. An editable
      // field keeps its text, unlike at CB_RESETCONTENT, which clears it.
      FieldChanged(combo, *s);
      return left;
    }
    case CB_RESETCONTENT:
      c.Reset();
      if (editable) s->edit.SetText(u"");
      FieldChanged(combo, *s);
      return CB_OKAY;
    case CB_GETCOUNT:
      return c.Count();
    case CB_GETLBTEXT:
      return c.GetText(wParam, lParam);
    case CB_GETLBTEXTLEN:
      return c.GetTextLength(wParam);
    case CB_GETITEMDATA:
      return c.Valid(wParam) ? static_cast<LRESULT>(c.items[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
      return c.SetItemData(wParam, lParam);
    case CB_SETCURSEL: {
      // -1 or an index beyond the items clears the selection (and the field) and answers CB_ERR.
      const bool valid = c.Valid(wParam);
      c.SelectSingle(valid ? static_cast<int>(wParam) : -1);
      // The parent is not notified, as the change came from the program.
      ShowSelection(combo, *s);
      return valid ? static_cast<LRESULT>(wParam) : CB_ERR;
    }
    case CB_GETCURSEL:
      return c.current;
    case CB_SELECTSTRING: {
      const LRESULT found = c.Find(wParam, lParam, false);
      if (found == LB_ERR) return CB_ERR;
      // The search takes a prefix, and the field then gets the item's whole text: "be" can fill in
      // "bee".
      c.SelectSingle(static_cast<int>(found));
      ShowSelection(combo, *s);
      return found;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return c.Find(wParam, lParam, message == CB_FINDSTRINGEXACT);
    case CB_LIMITTEXT:
      // Sets the limit without cutting text that is already longer.
      s->edit.limit = wParam == 0 ? kNoLimit : static_cast<DWORD>(std::min<WPARAM>(wParam, kNoLimit));
      return TRUE;
    case CB_GETEDITSEL:
    case EM_GETSEL:
      if (!editable) return CB_ERR;
      return edit_GetSel(s->edit, wParam, lParam);
    case CB_SETEDITSEL:
      if (!editable) return CB_ERR;
      // The halves are read as signed 16-bit numbers, so that 0xFFFF becomes -1 and keeps its
      // meaning of "to the end" or "no selection".
      s->edit.Select(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      InvalidateRect(combo, nullptr, TRUE);
      return TRUE;
    case EM_SETSEL:
      if (!editable) return CB_ERR;
      s->edit.Select(static_cast<LONG_PTR>(static_cast<INT_PTR>(wParam)), lParam);
      InvalidateRect(combo, nullptr, TRUE);
      return 0;
    case CB_SHOWDROPDOWN:
      // Goes to Drop directly, so closing by message sends CBN_CLOSEUP without the CBN_SELENDOK or
      // CBN_SELENDCANCEL that a person's closing has.
      Drop(combo, *s, wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (lParam == 0) return CB_ERR;
      RECT r{};
      GetWindowRect(combo, &r);
      // The list is never reported narrower than the field, whatever width was set.
      r.right = r.left + std::max<LONG>(s->droppedWidth, r.right - r.left);
      if (Kind(style) != CBS_SIMPLE) r.bottom = r.top + std::max(s->droppedHeight, s->fieldHeight);
      *reinterpret_cast<RECT*>(lParam) = r;
      return TRUE;
    }
    case CB_SETITEMHEIGHT: {
      const auto index = static_cast<INT_PTR>(wParam);
      if (LOWORD(lParam) > kMaxItemHeight) return CB_ERR;
      if (index == -1) {
        // Index -1 stands for the selection field and other indexes for the list's rows. The
        // window of a drop-down kind follows the field's height at once, and fieldHeight is set
        // first so that WM_SIZE leaves the list's height alone.
        s->fieldHeight = LOWORD(lParam) + kFieldPadding;
        if (Kind(style) != CBS_SIMPLE) {
          RECT r{};
          GetClientRect(combo, &r);
          SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
      } else if (c.variable && c.ownerDraw) {
        if (!c.Valid(wParam)) return CB_ERR;
        c.items[wParam].height = LOWORD(lParam);
      } else {
        c.itemHeight = LOWORD(lParam);
      }
      InvalidateRect(combo, nullptr, TRUE);
      return 0;
    }
    case CB_GETITEMHEIGHT: {
      const auto index = static_cast<INT_PTR>(wParam);
      // Takes the padding off again, so the answer is the height that was set: 20 is kept as 26
      // and read back as 20.
      if (index == -1) return s->fieldHeight - kFieldPadding;
      if (c.variable && c.ownerDraw && !c.Valid(wParam)) return CB_ERR;
      return c.HeightOf(static_cast<int>(index));
    }
    case CB_SETEXTENDEDUI:
      s->extendedUi = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s->extendedUi ? TRUE : FALSE;
    case CB_SETMINVISIBLE:
      if (static_cast<INT_PTR>(wParam) <= 0) return FALSE;
      s->minVisible = static_cast<int>(wParam);
      return TRUE;
    case CB_GETMINVISIBLE:
      return s->minVisible;
    case CB_GETTOPINDEX:
      return c.top;
    case CB_SETTOPINDEX:
      if (!c.Valid(wParam)) return CB_ERR;
      c.top = static_cast<int>(wParam);
      return 0;
    case CB_SETDROPPEDWIDTH:
      if (static_cast<INT_PTR>(wParam) < 0) return CB_ERR;
      s->droppedWidth = static_cast<int>(wParam);
      return s->droppedWidth;
    case CB_GETDROPPEDWIDTH:
      return s->droppedWidth;
    case CB_SETHORIZONTALEXTENT:
      c.horizontalExtent = static_cast<int>(wParam);
      return 0;
    case CB_GETHORIZONTALEXTENT:
      return c.horizontalExtent;
    case CB_SETLOCALE: {
      const DWORD previous = c.locale;
      c.locale = static_cast<DWORD>(wParam);
      return previous;
    }
    case CB_GETLOCALE:
      return c.locale;
    case CB_INITSTORAGE:
      return c.Count() + static_cast<LRESULT>(wParam);
    case CB_DIR:
      return CB_ERR;
    case WM_KEYDOWN:
      ComboKey(combo, *s, wParam);
      return 0;
    case WM_CHAR:
      ComboChar(combo, *s, static_cast<WCHAR>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(combo);
      const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      if (Kind(style) != CBS_SIMPLE) {
        // A click anywhere on a drop-down kind opens the list, and the next one closes it,
        // accepting the selection.
        if (s->dropped) EndDrop(combo, *s, true);
        else Drop(combo, *s, true);
        return 0;
      }
      const RECT area = SimpleListArea(combo, *s);
      bool outside = false;
      const int index = c.ItemAt(at, area, outside);
      // In a simple combo box a click on the field lands here, having done no more than set the
      // focus.
      if (outside || c.Count() == 0) return 0;
      if (message == WM_LBUTTONDBLCLK) {
        ctl_Notify(combo, CBN_DBLCLK);
        return 0;
      }
      c.SelectSingle(index);
      ShowSelection(combo, *s);
      // Sent for every click on an item, even the one already selected, unlike ComboMove, which
      // reports changes only.
      ctl_Notify(combo, CBN_SELCHANGE);
      return 0;
    }
    case WM_LBUTTONUP:
      return 0;
    case WM_SETFOCUS:
      InvalidateRect(combo, nullptr, TRUE);
      ctl_Notify(combo, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // A list still open when the focus leaves is closed as cancelled, and the parent hears of
      // that before CBN_KILLFOCUS.
      EndDrop(combo, *s, false);
      InvalidateRect(combo, nullptr, TRUE);
      ctl_Notify(combo, CBN_KILLFOCUS);
      return 0;
    case WM_SETFONT: {
      const LRESULT result = DefWindowProcW(combo, message, wParam, lParam);
      if (!c.ownerDraw) {
        c.itemHeight = static_cast<UINT>(ctl_LineHeight(combo));
        // The field follows the font with the same padding as at creation. Owner-drawn combo boxes
        // keep the heights that were measured or set.
        s->fieldHeight = static_cast<int>(c.itemHeight) + kFieldPadding;
        if (Kind(style) != CBS_SIMPLE) {
          RECT r{};
          GetClientRect(combo, &r);
          SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      if (lParam != 0) InvalidateRect(combo, nullptr, TRUE);
      return result;
    }
    case WM_ENABLE:
      InvalidateRect(combo, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintCombo(combo, wParam);
      return 0;
    default:
      return DefWindowProcW(combo, message, wParam, lParam);
  }
}

bool IsClass(HWND window, std::u16string_view name) {
  // `name` must be given in capitals, as the window's class name is turned into capitals before
  // the comparison. Names longer than 31 characters are cut and so cannot match by accident with
  // the short names used here.
  WCHAR buffer[32] = {};
  GetClassNameW(window, buffer, 32);
  return usr_Upper(buffer) == name;
}

}  // namespace

void ctl_RegisterLists() {
  // Must run before the first list box or combo box is created, since creating a window needs its
  // class.
  usr_RegisterBuiltinClass(u"LISTBOX", ListProc, 0);
  usr_RegisterBuiltinClass(u"COMBOBOX", ComboProc, 0);
}

#if CTL_DRAWING
RECT ctl_ComboButtonRect(HWND combo) {
  auto s = ctl_Get<ComboState>(combo);
  // An empty rectangle means that there is no button: the window is no combo box of this layer, or
  // is a simple one.
  if (!s || Kind(ctl_Style(combo)) == CBS_SIMPLE) return RECT{};
  return ButtonRect(combo, *s);
}

void ctl_DrawComboButton(HDC dc, const RECT& button, bool pushed, bool enabled) {
  ctl_Fill(dc, button, COLOR_BTNFACE);
  ctl_Edge(dc, button, pushed);
  const int cx = (button.left + button.right) / 2;
  const int cy = (button.top + button.bottom) / 2 - 1;
  // Draws the arrow as four rows, each one pixel high and two narrower than the one above: 7, 5, 3
  // and 1 pixels wide around `cx`.
  for (int i = 0; i < 4; ++i) {
    ctl_Fill(dc, RECT{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  }
}
#endif

// Gives a copy, empty for other windows and for lists without LBS_USETABSTOPS, so the caller need
// not check the class first.
std::vector<int> ctl_ListTabStops(HWND list) {
  auto s = ctl_Get<ListState>(list);
  return s && (ctl_Style(list) & LBS_USETABSTOPS) ? s->core.tabStops : std::vector<int>();
}

// ---- Reading controls for the UI driver ------------------------------------------------------------------------

WINBASEAPI int plat_GetCheck(HWND control) {
  if (!IsWindow(control) || !IsClass(control, u"BUTTON")) return -1;
  return static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0));
}

// Asks by message, so the count is read on the thread that owns the control. -1 stands for a
// window that is gone or of another class.
WINBASEAPI int plat_GetItemCount(HWND control) {
  if (!IsWindow(control)) return -1;
  if (IsClass(control, u"LISTBOX")) return static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
  if (IsClass(control, u"COMBOBOX")) return static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
  return -1;
}

// For a multiple-selection list this is the caret's item, as LB_GETCURSEL answers. -1 can mean no
// selection as well as a wrong window.
WINBASEAPI int plat_GetSelectedItem(HWND control) {
  if (!IsWindow(control)) return -1;
  if (IsClass(control, u"LISTBOX")) return static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
  if (IsClass(control, u"COMBOBOX")) return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
  return -1;
}

WINBASEAPI int plat_GetItemText(HWND control, int index, LPWSTR buffer, int capacity) {
  if (!IsWindow(control)) return -1;
  const ListCore* core = nullptr;
  // Reads the state directly, because LB_GETTEXT has no way to pass the buffer's capacity. The
  // shared pointer keeps the state alive while `core` points into it.
  std::shared_ptr<CtlState> keep = ctl_Find(control);
  if (auto l = std::dynamic_pointer_cast<ListState>(keep)) core = &l->core;
  if (auto c = std::dynamic_pointer_cast<ComboState>(keep)) core = &c->core;
  // A list without strings counts as having no text; a negative index becomes a negative number
  // again inside Valid and is refused.
  if (core == nullptr || !core->hasStrings || !core->Valid(static_cast<WPARAM>(index))) return -1;
  return usr_CopyText(core->items[static_cast<std::size_t>(index)].text, buffer, capacity);
}

WINBASEAPI BOOL plat_GetTextSelection(HWND control, DWORD* start, DWORD* end) {
  std::shared_ptr<CtlState> keep = ctl_Find(control);
  // A drop-down list is a combo box too but has no edit field, so it has to be sorted out before
  // the general test.
  if (auto c = std::dynamic_pointer_cast<ComboState>(keep); c && !Editable(ctl_Style(control))) return FALSE;
  if (!keep || !(std::dynamic_pointer_cast<ComboState>(keep) || IsClass(control, u"EDIT"))) return FALSE;
  DWORD a = 0, b = 0;
  // Fills local variables first, so the caller may pass null for an end that it does not need.
  SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  if (start != nullptr) *start = a;
  if (end != nullptr) *end = b;
  return TRUE;
}

// Applies to later insertions in all lists; items already there stay even if they exceed the new
// limit, and 0 lifts it.
WINBASEAPI void plat_SetListItemLimit(DWORD limit) { g_itemLimit.store(limit); }
