// List views: columns, items with subitems, images from the list's image lists, item states with selection and
// focus, finding and sorting; a user's clicks and keys move the selection with LVN_ITEMCHANGING/CHANGED and
// send the NM_* notifications. Every view keeps the same state; the picture is the report view's rows (under a
// header row in report view).
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "cc_internal.h"
#include "ctl_common.h"

namespace {

// RowRect multiplies by this height and HitTest divides by it, so a click finds the row that was
// painted there; both must use the same value.
constexpr int kRowHeight = 17;
constexpr int kHeaderHeight = 20;
constexpr int kCharWidth = 6;  // the layout's estimate of a character for automatic column widths

// One column of the report view. Columns refer to item texts by `subItem`, not by their own
// position, so inserting or deleting a column leaves the stored texts where they are.
struct Column {
  int fmt = LVCFMT_LEFT;
  // Width in pixels. The column messages keep it at zero or more, and ColumnAt and RowRect add the
  // widths up from the left edge.
  int cx = 0;
  std::u16string text;
  int subItem = 0;
  int image = -1;
};

// One row. Subitem 0 is the item itself: its text is `texts[0]`, but its image is `image` and not
// an entry of `subImages`. Write keeps a subitem out of `texts` while it is in `callbacks`, so a
// text is either stored or asked for, not both.
struct Item {
  std::map<int, std::u16string> texts;  // by subitem
  std::map<int, int> subImages;
  std::set<int> callbacks;  // subitems whose text the parent gives (LPSTR_TEXTCALLBACKW)
  int image = -1;
  LPARAM param = 0;
  // LVIS_* bits. Once the item is in the list they change through ChangeState, which tells the
  // parent; writing them directly would skip LVN_ITEMCHANGING and LVN_ITEMCHANGED.
  UINT state = 0;
  int indent = 0;
};

// Everything a list keeps between messages. View, header, sorting and single selection are not
// here: they are read from the window style each time, so a style change takes effect without any
// copy to update.
struct ListViewState : ControlState {
  std::vector<Column> columns;
  std::vector<Item> items;
  // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. The list holds the handles only and does
  // not destroy them with its state.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  DWORD exStyle = 0;
  // CLR_DEFAULT stands for the system colour, looked up when it is needed, so a list that never
  // set a colour follows changes of the system colours.
  COLORREF back = CLR_DEFAULT;
  COLORREF text = CLR_DEFAULT;
  COLORREF textBack = CLR_DEFAULT;
  // Index of the first row shown. RowRect, HitTest and DrawList count rows from it; deleting items
  // pulls it back into range.
  int top = 0;
  // False between WM_SETREDRAW off and on. Repaint then does nothing, and switching it on again
  // invalidates the whole window to make up for the skipped calls.
  bool redraw = true;
};

DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
bool Report(HWND window) { return (Style(window) & LVS_TYPEMASK) == LVS_REPORT; }
// Zero when there is no header row, so callers can add or subtract it without asking which view is
// shown.
int HeaderHeight(HWND window) { return Report(window) && !(Style(window) & LVS_NOCOLUMNHEADER) ? kHeaderHeight : 0; }

// The index is unsigned, so -1 sent as a WPARAM becomes a huge number and fails the same test as
// one past the end.
bool ValidItem(const ListViewState& s, WPARAM index) { return index < s.items.size(); }

void Repaint(HWND window, const ListViewState& s) {
  if (s.redraw) InvalidateRect(window, nullptr, TRUE);
}

// The stored text only. A callback text has no entry and comes back empty, which is how Width,
// sorted insertion and LVM_FINDITEMW see it; Shown is the one that asks the parent.
std::u16string TextOf(const Item& item, int subItem) {
  auto found = item.texts.find(subItem);
  return found != item.texts.end() ? found->second : std::u16string();
}

// The text a subitem shows: its own, or the parent's answer to LVN_GETDISPINFOW for a callback text.
std::u16string Shown(HWND window, const ListViewState& s, int index, int subItem) {
  const Item& item = s.items[static_cast<std::size_t>(index)];
  if (!item.callbacks.count(subItem)) return TextOf(item, subItem);
  // Starts out empty, so a parent that does not answer leaves the subitem blank.
  WCHAR buffer[260] = {};
  NMLVDISPINFOW info{};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  info.item.iSubItem = subItem;
  info.item.pszText = buffer;
  info.item.cchTextMax = 260;
  info.item.lParam = item.param;
  cc_Notify(window, LVN_GETDISPINFOW, &info.hdr);
  // The parent may fill the buffer or point pszText at a string of its own, so the pointer is read
  // back after the call. LPSTR_TEXTCALLBACKW is a marker, not an address, and must not be read as
  // a string.
  if (info.item.pszText == nullptr || info.item.pszText == LPSTR_TEXTCALLBACKW) return {};
  buffer[259] = 0;  // a parent that filled the whole buffer
  return info.item.pszText;
}

// Starts a notification about an item with the rest zeroed. An index outside the list, such as the
// -1 used for column clicks and LVN_DELETEALLITEMS, leaves lParam 0.
NMLISTVIEW Note(const ListViewState& s, int index, int subItem) {
  NMLISTVIEW n{};
  n.iItem = index;
  n.iSubItem = subItem;
  if (index >= 0 && static_cast<std::size_t>(index) < s.items.size()) n.lParam = s.items[static_cast<std::size_t>(index)].param;
  return n;
}

// Changes the state bits of `mask` of one item, asking the parent first; false when it refused.
bool ChangeState(HWND window, ListViewState& s, int index, UINT state, UINT mask, POINT at = {}) {
  Item& item = s.items[static_cast<std::size_t>(index)];
  const UINT old = item.state;
  // Bits outside `mask` keep their old value. With focused (1) and selected (2) both set, old is
  // 3; state 0 with mask 2 gives 1, so only the selection goes.
  const UINT next = (old & ~mask) | (state & mask);
  // Nothing changes, so the parent hears nothing, and this counts as success.
  if (next == old) return true;
  NMLISTVIEW n = Note(s, index, 0);
  n.uNewState = next;
  n.uOldState = old;
  n.uChanged = LVIF_STATE;
  n.ptAction = at;
  if (cc_Notify(window, LVN_ITEMCHANGING, &n.hdr) != 0) return false;
  if (static_cast<std::size_t>(index) >= s.items.size()) return false;  // the parent deleted it meanwhile
  // The item is looked up again by index, because the parent may have inserted or deleted items
  // while it handled LVN_ITEMCHANGING, and that can move the vector's storage and leave `item`
  // dangling.
  s.items[static_cast<std::size_t>(index)].state = next;
  n = Note(s, index, 0);
  n.uNewState = next;
  n.uOldState = old;
  n.uChanged = LVIF_STATE;
  n.ptAction = at;
  cc_Notify(window, LVN_ITEMCHANGED, &n.hdr);
  Repaint(window, s);
  return true;
}

// Sets state on one item (or every item for -1), keeping one focused item, and one selected with LVS_SINGLESEL.
bool SetState(HWND window, ListViewState& s, int index, UINT state, UINT mask, POINT at = {}) {
  if (index == -1) {
    bool all = true;
    // The call stands before `&& all` so that later items are still tried after one is refused.
    // The result is true only if each item accepted, and true for an empty list.
    for (std::size_t i = 0; i < s.items.size(); ++i) all = SetState(window, s, static_cast<int>(i), state, mask, at) && all;
    return all;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= s.items.size()) return false;
  const bool selecting = (mask & LVIS_SELECTED) && (state & LVIS_SELECTED);
  const bool focusing = (mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED);
  // The other items give up focus, and with LVS_SINGLESEL their selection, before this one gains
  // it, so the parent hears of the loss before the gain. Clearing bits on an item leaves the
  // others alone.
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    if (static_cast<int>(i) == index) continue;
    UINT clear = 0;
    if (focusing) clear |= LVIS_FOCUSED;
    if (selecting && (Style(window) & LVS_SINGLESEL)) clear |= LVIS_SELECTED;
    if (clear != 0 && (s.items[i].state & clear)) ChangeState(window, s, static_cast<int>(i), 0, clear, at);
  }
  return ChangeState(window, s, index, state, mask, at);
}

// Copies the fields named in the mask into an item, without notifying or repainting. LVIF_STATE is
// left to the callers, since state has to go through SetState and ChangeState.
void Write(Item& item, const LVITEMW& from) {
  if (from.mask & LVIF_TEXT) {
    if (from.pszText == LPSTR_TEXTCALLBACKW) {
      item.callbacks.insert(from.iSubItem);
      // Dropping the stored text makes TextOf return an empty string rather than the text from
      // before the callback was set.
      item.texts.erase(from.iSubItem);
    } else {
      item.callbacks.erase(from.iSubItem);
      item.texts[from.iSubItem] = from.pszText != nullptr ? from.pszText : u"";
    }
  }
  if (from.mask & LVIF_IMAGE) {
    if (from.iSubItem == 0) item.image = from.iImage;
    else item.subImages[from.iSubItem] = from.iImage;
  }
  // lParam and indent belong to the whole item, so they are taken only from a write to subitem 0.
  if (from.iSubItem != 0) return;
  if (from.mask & LVIF_PARAM) item.param = from.lParam;
  if (from.mask & LVIF_INDENT) item.indent = from.iIndent;
}

// Automatic width from the longest stored text; the header text counts only for
// LVSCW_AUTOSIZE_USEHEADER. Ten characters give 10 * 6 + 12 = 72 pixels, or 90 in the first column
// when there is a small image list.
int Width(const ListViewState& s, int column, int code) {
  const Column& c = s.columns[static_cast<std::size_t>(column)];
  std::size_t chars = code == LVSCW_AUTOSIZE_USEHEADER ? c.text.size() : 0;
  for (const Item& item : s.items) chars = std::max(chars, TextOf(item, c.subItem).size());
  // The 18 pixels are the icon's place at the left of a row. HitTest, DrawList and LVM_GETITEMRECT
  // use the same number, so change them together.
  return static_cast<int>(chars) * kCharWidth + 12 + (column == 0 && s.images[LVSIL_SMALL] != nullptr ? 18 : 0);
}

RECT RowRect(HWND window, const ListViewState& s, int index) {
  RECT client{};
  GetClientRect(window, &client);
  // With a header and top 3, row 5 starts at 20 + 2 * 17 = 54. A row scrolled off above gets a
  // position higher than the first visible one, not an empty rectangle.
  const int y = HeaderHeight(window) + (index - s.top) * kRowHeight;
  int right = client.right;
  if (Report(window)) {
    // In report view a row ends with its last column, so a click to the right of the columns hits
    // no item. In the other views it spans the client area.
    right = 0;
    for (const Column& c : s.columns) right += c.cx;
  }
  return RECT{0, y, right, y + kRowHeight};
}

// Column under x as a position in `columns`, not a subitem number; -1 to the right of the last
// one. A column of width zero is never found.
int ColumnAt(const ListViewState& s, int x) {
  int left = 0;
  for (std::size_t i = 0; i < s.columns.size(); ++i) {
    if (x >= left && x < left + s.columns[i].cx) return static_cast<int>(i);
    left += s.columns[i].cx;
  }
  return -1;
}

// The item under a point, with the column; -1 when none.
int HitTest(HWND window, const ListViewState& s, POINT p, int* column, UINT* flags) {
  *column = Report(window) ? ColumnAt(s, p.x) : 0;
  const int y = p.y - HeaderHeight(window);
  // The sign is tested first because integer division rounds towards zero: a point 5 pixels above
  // the rows would otherwise give -5 / 17 = 0 and hit the first visible row.
  const int row = y >= 0 ? s.top + y / kRowHeight : -1;
  const RECT r = row >= 0 ? RowRect(window, s, row) : RECT{};
  if (row < 0 || static_cast<std::size_t>(row) >= s.items.size() || p.x < r.left || p.x >= r.right) {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  *flags = *column == 0 && s.images[LVSIL_SMALL] != nullptr && p.x < 18 ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
  return row;
}

// Searches for the next item after `start`, or before it with LVNI_ABOVE, that has all the wanted
// state bits. `start` itself is not examined, -1 begins at the first item, and with no state flags
// the neighbouring item matches.
int Next(HWND window, const ListViewState& s, int start, UINT flags) {
  const UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVNI_CUT | LVNI_DROPHILITED);
  const int count = static_cast<int>(s.items.size());
  auto matches = [&](int i) { return (s.items[static_cast<std::size_t>(i)].state & want) == want; };
  if (flags & LVNI_ABOVE) {
    for (int i = start - 1; i >= 0; --i) {
      if (matches(i)) return i;
    }
    return -1;
  }
  for (int i = start < 0 ? 0 : start + 1; i < count; ++i) {
    if (matches(i)) return i;
  }
  return -1;
}

// Removes one item after telling the parent. The notice is built and sent while the item is still
// there, so it carries the item's lParam. Adjusting `top` and repainting are left to the caller.
void Remove(HWND window, ListViewState& s, int index) {
  NMLISTVIEW n = Note(s, index, 0);
  cc_Notify(window, LVN_DELETEITEM, &n.hdr);
  // Checked again because the parent may have removed items itself during the notification.
  if (static_cast<std::size_t>(index) < s.items.size()) s.items.erase(s.items.begin() + index);
}

// A user's choice of one item (none for -1): the others lose their selection, the item takes focus.
void Choose(HWND window, ListViewState& s, int index, POINT at) {
  // Unlike SetState this clears other selections whether or not the list has LVS_SINGLESEL. With
  // -1, a click on empty space, the selection is cleared but the focused item keeps its focus.
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    if (static_cast<int>(i) != index && (s.items[i].state & LVIS_SELECTED)) {
      ChangeState(window, s, static_cast<int>(i), 0, LVIS_SELECTED, at);
    }
  }
  if (index >= 0) SetState(window, s, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, at);
}

// Sends the click, Return and activation notices. A click outside the items comes with index -1
// and goes out with lParam 0; column -1 is reported as subitem 0.
void SendActivate(HWND window, const ListViewState& s, UINT code, int index, int column, POINT at) {
  NMITEMACTIVATE n{};
  n.iItem = index;
  n.iSubItem = std::max(column, 0);
  n.ptAction = at;
  if (index >= 0) n.lParam = s.items[static_cast<std::size_t>(index)].param;
  cc_Notify(window, code, &n.hdr);
}

// CLR_NONE is painted as the system colour too, though LVM_GETBKCOLOR returns it unchanged. The
// attribute is there because the only uses are inside the drawing-engine block of DrawList.
[[maybe_unused]] COLORREF Or(COLORREF c, int index) { return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(index) : c; }

void DrawList(const PaintKit& kit, void* context) {
#if !MIREL_PLATFORM_NO_ENGINE
  // The state that WM_PAINT handed to cc_Paint as its context.
  auto* s = static_cast<ListViewState*>(context);
  cc_Fill(kit.dc, kit.client, Or(s->back, COLOR_WINDOW));
  const bool report = Report(kit.window);
  const int header = HeaderHeight(kit.window);
  std::vector<Column> columns = s->columns;
  if (!report || columns.empty()) columns = {Column{LVCFMT_LEFT, kit.client.right, {}, 0, -1}};
  if (header > 0) {
    int x = 0;
    for (const Column& c : columns) {
      const RECT cell{x, 0, x + c.cx, header};
      cc_FillSys(kit.dc, cell, COLOR_3DFACE);
      cc_Edge(kit.dc, cell, true);
      cc_Text(kit.dc, c.text, RECT{cell.left + 6, 0, cell.right - 4, header},
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, GetSysColor(COLOR_BTNTEXT));
      x += c.cx;
    }
  }
  HIMAGELIST small = s->images[LVSIL_SMALL];
  const bool fullRow = (s->exStyle & LVS_EX_FULLROWSELECT) != 0;
  for (int i = s->top; i < static_cast<int>(s->items.size()); ++i) {
    const RECT row = RowRect(kit.window, *s, i);
    // Rows are laid out downwards, so the first one starting below the client area ends the loop.
    // Callback texts are therefore asked for only for rows that are at least partly in view.
    if (row.top >= kit.client.bottom) break;
    const Item& item = s->items[static_cast<std::size_t>(i)];
    const bool selected = (item.state & LVIS_SELECTED) != 0;
    int x = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      RECT cell{x, row.top, x + columns[c].cx, row.bottom};
      x += columns[c].cx;
      int textLeft = cell.left + 4;
      // The first column shows the item's own image; the others show one only with
      // LVS_EX_SUBITEMIMAGES and an image stored for that subitem.
      const int image = c == 0 ? item.image : (s->exStyle & LVS_EX_SUBITEMIMAGES) && item.subImages.count(columns[c].subItem)
                                                  ? item.subImages.at(columns[c].subItem) : -1;
      // The first column leaves room for an icon whenever there is a small image list, even if
      // this item has none, so that the texts line up. Other columns move their text only for an
      // image they draw.
      if (small != nullptr && (c == 0 || image >= 0)) {
        if (image >= 0) ImageList_Draw(small, image, kit.dc, cell.left + 2, cell.top, ILD_TRANSPARENT);
        textLeft += 18;
      }
      const bool highlight = selected && (c == 0 || fullRow);
      // The highlight starts just before the text, which leaves the icon on the normal background.
      if (highlight) cc_FillSys(kit.dc, RECT{textLeft - 2, cell.top, cell.right, cell.bottom}, COLOR_HIGHLIGHT);
      const UINT align = columns[c].fmt & LVCFMT_RIGHT ? DT_RIGHT : columns[c].fmt & LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      cc_Text(kit.dc, Shown(kit.window, *s, i, columns[c].subItem), RECT{textLeft, cell.top, cell.right - 4, cell.bottom},
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | align,
              highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Or(s->text, COLOR_WINDOWTEXT));
      if (s->exStyle & LVS_EX_GRIDLINES) cc_Frame(kit.dc, cell, GetSysColor(COLOR_3DLIGHT));
    }
  }
  // The border the template asks for, over the edge of what the view shows.
  if (GetWindowLongW(kit.window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ctl_Edge(kit.dc, kit.client, true);
  else if (GetWindowLongW(kit.window, GWL_STYLE) & WS_BORDER) ctl_Frame(kit.dc, kit.client, COLOR_WINDOWFRAME);
#endif
}

}  // namespace

LRESULT cc_ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is made by the first message that arrives. Null means the window is gone or holds a
  // state of another type.
  ListViewState* s = cc_State<ListViewState>(window);
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // Both are only views of lParam. They may be read just in the messages that carry such a
  // structure; elsewhere lParam is a number or another type.
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  auto* column = reinterpret_cast<LVCOLUMNW*>(lParam);
  switch (message) {
    // ---- Columns ----
    case LVM_INSERTCOLUMNW: {
      if (column == nullptr || static_cast<int>(wParam) < 0) return -1;
      // A position past the end appends: inserting at 99 into three columns gives 3, which is also
      // the value returned.
      const std::size_t at = std::min<std::size_t>(wParam, s->columns.size());
      Column c;
      // The default subitem is the position at insertion; LVCF_SUBITEM below overrides it. Columns
      // already there keep their numbers when they are shifted right.
      c.subItem = static_cast<int>(at);
      if (column->mask & LVCF_FMT) c.fmt = column->fmt;
      if (column->mask & LVCF_WIDTH) c.cx = std::max(0, column->cx);
      if ((column->mask & LVCF_TEXT) && column->pszText != nullptr) c.text = column->pszText;
      if (column->mask & LVCF_SUBITEM) c.subItem = column->iSubItem;
      if (column->mask & LVCF_IMAGE) c.image = column->iImage;
      s->columns.insert(s->columns.begin() + static_cast<std::ptrdiff_t>(at), c);
      Repaint(window, *s);
      return static_cast<LRESULT>(at);
    }
    case LVM_DELETECOLUMN:
      if (wParam >= s->columns.size()) return FALSE;
      s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(wParam));
      Repaint(window, *s);
      return TRUE;
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      if (column == nullptr || wParam >= s->columns.size()) return FALSE;
      Column& c = s->columns[wParam];
      if (message == LVM_SETCOLUMNW) {
        if (column->mask & LVCF_FMT) c.fmt = column->fmt;
        if (column->mask & LVCF_WIDTH) c.cx = std::max(0, column->cx);
        if ((column->mask & LVCF_TEXT) && column->pszText != nullptr) c.text = column->pszText;
        if (column->mask & LVCF_SUBITEM) c.subItem = column->iSubItem;
        if (column->mask & LVCF_IMAGE) c.image = column->iImage;
        Repaint(window, *s);
        return TRUE;
      }
      if (column->mask & LVCF_FMT) column->fmt = c.fmt;
      if (column->mask & LVCF_WIDTH) column->cx = c.cx;
      if (column->mask & LVCF_TEXT) cc_CopyOut(c.text, column->pszText, column->cchTextMax);
      if (column->mask & LVCF_SUBITEM) column->iSubItem = c.subItem;
      if (column->mask & LVCF_IMAGE) column->iImage = c.image;
      // Columns are shown in the order they are stored, so the order is the index itself.
      if (column->mask & LVCF_ORDER) column->iOrder = static_cast<int>(wParam);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      // Outside report view the index is ignored and the first column's width is the answer.
      if (!Report(window)) return s->columns.empty() ? 0 : s->columns.front().cx;
      return wParam < s->columns.size() ? s->columns[wParam].cx : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (wParam >= s->columns.size()) return FALSE;
      // The width is in the low word and must be read as signed, since the automatic codes are
      // negative. Any other negative value becomes width 0.
      const int code = cc_X(lParam);
      s->columns[wParam].cx = code == LVSCW_AUTOSIZE || code == LVSCW_AUTOSIZE_USEHEADER
                                  ? Width(*s, static_cast<int>(wParam), code) : std::max(0, code);
      Repaint(window, *s);
      return TRUE;
    }
    case LVM_GETHEADER:
      return 0;  // the header row is drawn by the list itself, not a window of its own

    // ---- Items ----
    case LVM_INSERTITEMW: {
      if (item == nullptr || item->iSubItem != 0 || item->iItem < 0) return -1;
      Item fresh;
      Write(fresh, *item);
      // Selection and focus are held back here. If they were already set, ChangeState would later
      // see no difference and send no notice.
      if (item->mask & LVIF_STATE) fresh.state = item->state & item->stateMask & ~LVIS_FOCUSED & ~LVIS_SELECTED;
      std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(item->iItem), s->items.size());
      const DWORD style = Style(window);
      // A sorted list ignores the requested index. The new item goes before the first one that
      // sorts after it, ignoring case, so it lands behind items with an equal text: "b" into "A",
      // "B", "C" gets index 2.
      if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const std::u16string key = usr_Upper(TextOf(fresh, 0));
        const bool up = (style & LVS_SORTASCENDING) != 0;
        at = 0;
        while (at < s->items.size()) {
          const std::u16string other = usr_Upper(TextOf(s->items[at], 0));
          if (up ? key < other : key > other) break;
          ++at;
        }
      }
      s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), fresh);
      NMLISTVIEW n = Note(*s, static_cast<int>(at), 0);
      cc_Notify(window, LVN_INSERTITEM, &n.hdr);
      // Selection and focus given at insertion go through the usual change.
      if ((item->mask & LVIF_STATE) && (item->state & item->stateMask & (LVIS_SELECTED | LVIS_FOCUSED))) {
        SetState(window, *s, static_cast<int>(at), item->state, item->stateMask & (LVIS_SELECTED | LVIS_FOCUSED));
      }
      Repaint(window, *s);
      return static_cast<LRESULT>(at);
    }
    case LVM_SETITEMW: {
      if (item == nullptr || item->iItem < 0 || !ValidItem(*s, static_cast<WPARAM>(item->iItem))) return FALSE;
      if (item->iSubItem < 0) return FALSE;
      // The item's other fields are stored before the state is tried, so FALSE after a refusal by
      // the parent does not mean that the text or image was left alone.
      Write(s->items[static_cast<std::size_t>(item->iItem)], *item);
      Repaint(window, *s);
      if ((item->mask & LVIF_STATE) && item->iSubItem == 0) {
        return SetState(window, *s, item->iItem, item->state, item->stateMask) ? TRUE : FALSE;
      }
      return TRUE;
    }
    case LVM_GETITEMW: {
      if (item == nullptr || item->iItem < 0 || !ValidItem(*s, static_cast<WPARAM>(item->iItem))) return FALSE;
      const Item& it = s->items[static_cast<std::size_t>(item->iItem)];
      if (item->mask & LVIF_TEXT) cc_CopyOut(Shown(window, *s, item->iItem, item->iSubItem), item->pszText, item->cchTextMax);
      if (item->mask & LVIF_IMAGE) {
        auto sub = it.subImages.find(item->iSubItem);
        // A subitem without an image of its own reports -1.
        item->iImage = item->iSubItem == 0 ? it.image : sub != it.subImages.end() ? sub->second : -1;
      }
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      if (item->mask & LVIF_INDENT) item->iIndent = it.indent;
      return TRUE;
    }
    case LVM_SETITEMTEXTW: {
      if (item == nullptr || !ValidItem(*s, wParam) || item->iSubItem < 0) return FALSE;
      LVITEMW copy = *item;
      // The message is about text only, so the caller's mask is replaced and the other fields of
      // its structure are not used.
      copy.mask = LVIF_TEXT;
      Write(s->items[wParam], copy);
      Repaint(window, *s);
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      if (item == nullptr || !ValidItem(*s, wParam) || item->pszText == nullptr || item->cchTextMax <= 0) return 0;
      const std::u16string text = Shown(window, *s, static_cast<int>(wParam), item->iSubItem);
      cc_CopyOut(text, item->pszText, item->cchTextMax);
      // The length that fits, without the terminator: a text of 10 characters read into a buffer
      // of 8 returns 7.
      return static_cast<LRESULT>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(item->cchTextMax - 1)));
    }
    case LVM_DELETEITEM:
      if (!ValidItem(*s, wParam)) return FALSE;
      Remove(window, *s, static_cast<int>(wParam));
      // Keeps `top` on an existing item, or 0 for an empty list: deleting one of ten items while
      // top is 9 moves it to 8.
      s->top = std::min(s->top, std::max(0, static_cast<int>(s->items.size()) - 1));
      Repaint(window, *s);
      return TRUE;
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW n = Note(*s, -1, 0);
      // A parent that answers TRUE needs no LVN_DELETEITEM for each item.
      const bool quiet = cc_Notify(window, LVN_DELETEALLITEMS, &n.hdr) != 0;
      if (!quiet) {
        while (!s->items.empty()) Remove(window, *s, static_cast<int>(s->items.size()) - 1);
      }
      // Does the work when the parent asked for no single notices; otherwise the loop has already
      // emptied the list, last item first so that no other item had to move.
      s->items.clear();
      s->top = 0;
      Repaint(window, *s);
      return TRUE;
    }
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(s->items.size());
    case LVM_SETITEMCOUNT:
      // Only a hint to set memory aside; no items are made. The cap keeps a huge count from
      // turning into a huge allocation.
      s->items.reserve(std::min<WPARAM>(wParam, 100000));
      return TRUE;
    case LVM_GETNEXTITEM:
      return Next(window, *s, static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s->items.begin(), s->items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_SETITEMSTATE:
      if (item == nullptr) return FALSE;
      return SetState(window, *s, static_cast<int>(wParam), item->state, item->stateMask) ? TRUE : FALSE;
    case LVM_GETITEMSTATE:
      return ValidItem(*s, wParam) ? s->items[wParam].state & static_cast<UINT>(lParam) : 0;
    case LVM_FINDITEMW: {
      const auto* find = reinterpret_cast<const LVFINDINFOW*>(lParam);
      if (find == nullptr) return -1;
      const int count = static_cast<int>(s->items.size());
      // The search starts after the given item, and -1 starts at the first.
      const int first = static_cast<int>(wParam) + 1;
      const std::u16string key = find->psz != nullptr && (find->flags & (LVFI_STRING | LVFI_PARTIAL)) ? usr_Upper(find->psz) : u"";
      for (int n = 0; n < count; ++n) {
        // With LVFI_WRAP the index runs past the end and is brought back by the remainder: five
        // items searched from item 3 are visited as 4, 0, 1, 2, 3, so the start item comes last.
        // An empty list does not enter the loop, so there is no division by zero.
        const int i = first + n;
        if (i >= count && !(find->flags & LVFI_WRAP)) break;
        const Item& it = s->items[static_cast<std::size_t>(i % count)];
        bool match = true;
        // When both lParam and text are asked for, both must match. The text comparison ignores
        // case, and LVFI_PARTIAL needs only the beginning to agree.
        if (find->flags & LVFI_PARAM) match = it.param == find->lParam;
        if (match && (find->flags & (LVFI_STRING | LVFI_PARTIAL))) {
          const std::u16string text = usr_Upper(TextOf(it, 0));
          match = (find->flags & LVFI_PARTIAL) ? text.starts_with(key) : text == key;
        }
        if (match) return i % count;
      }
      return -1;
    }
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (compare == nullptr) return FALSE;
      // The parent's function gets the two lParam values, not indexes, and must order them
      // consistently, as std::stable_sort requires. Whole items move, so selection and focus stay
      // with their item, and items that compare equal keep their order.
      std::stable_sort(s->items.begin(), s->items.end(),
                       [&](const Item& a, const Item& b) { return compare(a.param, b.param, static_cast<LPARAM>(wParam)) < 0; });
      Repaint(window, *s);
      return TRUE;
    }

    // ---- Looks and geometry ----
    case LVM_SETIMAGELIST: {
      if (wParam > LVSIL_STATE) return 0;
      const HIMAGELIST previous = s->images[wParam];
      s->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      Repaint(window, *s);
      return reinterpret_cast<LRESULT>(previous);
    }
    case LVM_GETIMAGELIST:
      return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s->images[wParam]) : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD previous = s->exStyle;
      // A zero mask means all bits are replaced. Otherwise only the masked ones change: style 0x21
      // with mask 0x20 and value 0 becomes 0x01.
      const DWORD mask = wParam == 0 ? 0xFFFFFFFFu : static_cast<DWORD>(wParam);
      s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      Repaint(window, *s);
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s->exStyle;
    case LVM_SETBKCOLOR:
      s->back = static_cast<COLORREF>(lParam);
      Repaint(window, *s);
      return TRUE;
    case LVM_GETBKCOLOR:
      return s->back == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s->back;
    case LVM_SETTEXTCOLOR:
      s->text = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return s->text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s->text;
    case LVM_SETTEXTBKCOLOR:
      s->textBack = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return s->textBack == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s->textBack;
    case LVM_SETVIEW: {
      if (wParam > LVS_LIST) return -1;
      // The view lives in the type bits of the window style, where Report and HeaderHeight read
      // it, so the header row comes or goes with the next paint. The other style bits are kept.
      SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((Style(window) & ~LVS_TYPEMASK) | static_cast<DWORD>(wParam)));
      Repaint(window, *s);
      return 1;
    }
    case LVM_GETVIEW:
      return Style(window) & LVS_TYPEMASK;
    case LVM_GETTOPINDEX:
      return s->top;
    case LVM_GETCOUNTPERPAGE: {
      RECT r{};
      GetClientRect(window, &r);
      // Whole rows only; a row cut off at the bottom is not counted.
      return std::max(0, static_cast<int>(r.bottom - HeaderHeight(window)) / kRowHeight);
    }
    case LVM_ENSUREVISIBLE: {
      if (!ValidItem(*s, wParam)) return FALSE;
      RECT r{};
      GetClientRect(window, &r);
      // At least one row, because with a page of 0 the step below would scroll one past the item
      // in a very low window.
      const int page = std::max(1, static_cast<int>(r.bottom - HeaderHeight(window)) / kRowHeight);
      const int index = static_cast<int>(wParam);
      // Scrolls no further than needed. With 10 rows to a page and top 0, item 12 sets top to 3,
      // so it becomes the last whole row; an item above the view becomes the first.
      if (index < s->top) s->top = index;
      else if (index >= s->top + page) s->top = index - page + 1;
      Repaint(window, *s);
      return TRUE;
    }
    case LVM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (out == nullptr || !ValidItem(*s, wParam)) return FALSE;
      // The caller passes the wanted part in `left` of the same rectangle that receives the
      // answer, so it is read before anything is written.
      const int code = out->left;
      RECT r = RowRect(window, *s, static_cast<int>(wParam));
      const bool icons = s->images[LVSIL_SMALL] != nullptr;
      if (code == LVIR_ICON) r.right = r.left + (icons ? 18 : 0);
      if (code == LVIR_LABEL) {
        if (icons) r.left += 18;
        if (Report(window) && !s->columns.empty()) r.right = s->columns.front().cx;
      }
      *out = r;
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (hit == nullptr) return -1;
      int col = 0;
      hit->iItem = HitTest(window, *s, hit->pt, &col, &hit->flags);
      hit->iSubItem = message == LVM_SUBITEMHITTEST && col >= 0 ? s->columns[static_cast<std::size_t>(col)].subItem : 0;
      return hit->iItem;
    }
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
      // Repaints the whole client area, whatever rows were named, and even while WM_SETREDRAW is
      // off.
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case WM_SETREDRAW:
      s->redraw = wParam != 0;
      if (s->redraw) InvalidateRect(window, nullptr, TRUE);
      return 0;

    // ---- The user ----
    case WM_GETDLGCODE:
      // Keeps a dialog from using the arrow keys to move between its controls, so that they reach
      // WM_KEYDOWN below.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(window);
      const POINT at{cc_X(lParam), cc_Y(lParam)};
      // A press on the header row does not touch the selection. Only a left press on a column is
      // reported, with the column's position as iSubItem.
      if (at.y < HeaderHeight(window)) {
        const int col = ColumnAt(*s, at.x);
        if (message == WM_LBUTTONDOWN && col >= 0) {
          NMLISTVIEW n = Note(*s, -1, col);
          n.ptAction = at;
          cc_Notify(window, LVN_COLUMNCLICK, &n.hdr);
        }
        return 0;
      }
      int col = 0;
      UINT flags = 0;
      const int index = HitTest(window, *s, at, &col, &flags);
      // The first press of a double click came as WM_LBUTTONDOWN and has already chosen the item.
      if (message != WM_LBUTTONDBLCLK) Choose(window, *s, index, at);
      const UINT code = message == WM_LBUTTONDOWN ? NM_CLICK : message == WM_RBUTTONDOWN ? NM_RCLICK : NM_DBLCLK;
      SendActivate(window, *s, code, index, col, at);
      // The parent gets NM_DBLCLK first, then LVN_ITEMACTIVATE if an item was hit.
      if (message == WM_LBUTTONDBLCLK && index >= 0) SendActivate(window, *s, LVN_ITEMACTIVATE, index, col, at);
      return 0;
    }
    case WM_KEYDOWN: {
      NMLVKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wParam);
      cc_Notify(window, LVN_KEYDOWN, &key.hdr);
      // Counted after LVN_KEYDOWN, because the parent may add or delete items in answer to the
      // key.
      const int count = static_cast<int>(s->items.size());
      if (count == 0) return 0;
      const int focus = Next(window, *s, -1, LVNI_FOCUSED);
      int to = -1;
      switch (wParam) {
        // With no focused item `focus` is -1, and both Up and Down then lead to item 0: max(0, -2)
        // and min(count - 1, 0).
        case VK_UP: to = std::max(0, focus - 1); break;
        case VK_DOWN: to = std::min(count - 1, focus + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count - 1; break;
        case VK_RETURN:
          if (focus >= 0) SendActivate(window, *s, NM_RETURN, focus, 0, POINT{});
          return 0;
        default: return 0;
      }
      // The arrow keys, Home and End select as a click does, and the list then scrolls to bring
      // the item into view.
      Choose(window, *s, to, POINT{});
      SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(to), FALSE);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return cc_FocusNotice(window, message);
    case WM_PAINT:
      cc_Paint(window, DrawList, s);
      return 0;
    // cc_DefaultProc frees the state at WM_NCDESTROY, so `s` must not be used after this call.
    default:
      return cc_DefaultProc(window, message, wParam, lParam);
  }
}
