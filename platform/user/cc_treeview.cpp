// Tree views: items under a root with children, expanded or collapsed, one selected item (the caret) and the
// first visible one; TVN_* notifications for selection, expansion and deletion, NM_* for clicks.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "cc_internal.h"
#include "ctl_common.h"

namespace {

// Painting, hit testing, paging and TVM_GETITEMHEIGHT count in rows of this one height.
constexpr int kRowHeight = 18;
constexpr int kIndent = 19;

// Links to the parent and the children are ids, not pointers, so a link to a deleted item shows up
// as a failed lookup in the map.
struct Node {
  UINT_PTR parent = 0;  // 0: at the root
  std::vector<UINT_PTR> children;
  std::u16string text;
  // When set, `text` is empty and Shown asks the parent for the text each time it is needed.
  bool callbackText = false;
  int image = 0;
  int selectedImage = 0;
  int childrenFlag = 0;  // cChildren as given (1: has children even before any is inserted)
  LPARAM param = 0;
  UINT state = 0;
};

// `nodes` owns the items; `roots` and the children lists hold their order. An id of 0 means no
// item, or the root when it stands for a parent. A std::map keeps references to its other elements
// valid while items are added or erased, and the message code relies on that.
struct TreeViewState : ControlState {
  std::map<UINT_PTR, Node> nodes;
  std::vector<UINT_PTR> roots;
  // Counts up and does not hand an id out again, so the handle of a deleted item does not come to
  // mean a newer one.
  UINT_PTR nextId = 0x10;
  UINT_PTR caret = 0;
  // Kept as an id rather than a row number, so the same item stays at the top when rows are
  // inserted above it.
  UINT_PTR top = 0;  // first visible
  UINT_PTR drop = 0;
  int indent = kIndent;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  int dragOffset = -1;  // while the bar's thumb is dragged: the pointer's height below the thumb's top
};

// A handle is the id in a pointer's type. It is not the address of anything and must not be
// dereferenced.
UINT_PTR Id(HTREEITEM item) { return reinterpret_cast<UINT_PTR>(item); }
HTREEITEM Handle(UINT_PTR id) { return reinterpret_cast<HTREEITEM>(id); }
DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

// Null for a null or deleted handle. The pointer holds until that node is erased, which a notified
// parent may cause.
Node* Find(TreeViewState& s, HTREEITEM item) {
  auto found = s.nodes.find(Id(item));
  return found != s.nodes.end() ? &found->second : nullptr;
}

// Returns the live list, so changes to it change the tree. `at` throws for an id that is gone;
// check a parent that comes from outside with Find first.
std::vector<UINT_PTR>& Siblings(TreeViewState& s, UINT_PTR parent) {
  return parent == 0 ? s.roots : s.nodes.at(parent).children;
}

// The flag lets an item without children be expanded, so the parent can insert them while it
// handles TVN_ITEMEXPANDINGW.
bool HasChildren(const Node& n) { return !n.children.empty() || n.childrenFlag == 1; }

// 0 for an item at the root, 2 for a grandchild of one. The id must exist.
int Level(TreeViewState& s, UINT_PTR id) {
  int level = 0;
  for (UINT_PTR at = s.nodes.at(id).parent; at != 0; at = s.nodes.at(at).parent) ++level;
  return level;
}

// The items a person can see, in order (children of expanded items follow them).
std::vector<UINT_PTR> Visible(TreeViewState& s) {
  std::vector<UINT_PTR> out;
  std::vector<UINT_PTR> stack(s.roots.rbegin(), s.roots.rend());
  while (!stack.empty()) {
    const UINT_PTR id = stack.back();
    stack.pop_back();
    out.push_back(id);
    const Node& n = s.nodes.at(id);
    if (n.state & TVIS_EXPANDED) stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
  }
  return out;
}

// Falls back to row 0 when the top item is unset or hidden under a collapsed one.
int TopRow(TreeViewState& s, const std::vector<UINT_PTR>& visible) {
  auto at = std::find(visible.begin(), visible.end(), s.top);
  return at == visible.end() ? 0 : static_cast<int>(at - visible.begin());
}

// The items and the bar show inside the border the template asks for.
RECT Inner(HWND window) { return ctl_InsideBorder(window); }

// Whole rows that fit, at least 1 so that paging still moves in a very low window. A height of 100
// gives 5.
int PageOf(const RECT& r) { return std::max(1, static_cast<int>(r.bottom - r.top) / kRowHeight); }

// A tree shows its vertical bar at the right inside its border while its visible items do not fit (never with
// TVS_NOSCROLL).
bool HasBar(HWND window, std::size_t rows) {
  if (Style(window) & TVS_NOSCROLL) return false;
  // Measures Inner, not ItemArea: ItemArea itself calls HasBar. The bar takes width and no height,
  // so the number of rows is the same either way.
  return static_cast<int>(rows) > PageOf(Inner(window));
}

RECT BarRect(HWND window) {
  RECT r = Inner(window);
  // In a window narrower than the bar, the bar stops at the left border.
  r.left = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
  return r;
}

// Where the items show: inside the border, left of the bar.
RECT ItemArea(HWND window, std::size_t rows) {
  RECT r = Inner(window);
  if (HasBar(window, rows)) r.right = BarRect(window).left;
  return r;
}

// Shows the visible items from row `row` on, within the rows that can be at the top.
void ScrollToRow(HWND window, TreeViewState& s, int row) {
  const std::vector<UINT_PTR> visible = Visible(s);
  if (visible.empty()) return;
  const int last = std::max(0, static_cast<int>(visible.size()) - PageOf(Inner(window)));
  s.top = visible[static_cast<std::size_t>(std::clamp(row, 0, last))];
  InvalidateRect(window, nullptr, TRUE);
}

// WM_VSCROLL: a line, a page, a thumb position, the top or the bottom.
void ScrollTree(HWND window, TreeViewState& s, WORD code, int position) {
  const std::vector<UINT_PTR> visible = Visible(s);
  const int top = TopRow(s, visible);
  const int page = PageOf(Inner(window));
  switch (code) {
    case SB_LINEUP: ScrollToRow(window, s, top - 1); break;
    case SB_LINEDOWN: ScrollToRow(window, s, top + 1); break;
    case SB_PAGEUP: ScrollToRow(window, s, top - page); break;
    case SB_PAGEDOWN: ScrollToRow(window, s, top + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollToRow(window, s, position); break;
    case SB_TOP: ScrollToRow(window, s, 0); break;
    // One past the last row on purpose; ScrollToRow brings it back to the last full page.
    case SB_BOTTOM: ScrollToRow(window, s, static_cast<int>(visible.size())); break;
    default: break;
  }
}

// Brings item `id` (visible) into the rows shown.
void ShowRow(HWND window, TreeViewState& s, UINT_PTR id) {
  const std::vector<UINT_PTR> visible = Visible(s);
  auto at = std::find(visible.begin(), visible.end(), id);
  if (at == visible.end()) return;
  const int row = static_cast<int>(at - visible.begin());
  const int top = TopRow(s, visible);
  const int page = PageOf(Inner(window));
  if (row < top) ScrollToRow(window, s, row);
  else if (row >= top + page) ScrollToRow(window, s, row - page + 1);
}

// Id 0 gives an empty item with a null handle, as for a selection that had no old item. Any other
// id must exist. Text and images are not filled in, and the mask says so.
void Fill(const TreeViewState& s, UINT_PTR id, TVITEMW& out) {
  out = TVITEMW{};
  out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  out.hItem = Handle(id);
  if (id == 0) return;
  const Node& n = s.nodes.at(id);
  out.state = n.state;
  out.stateMask = 0xFFFF;
  out.lParam = n.param;
}

// Returns the parent's answer; for the notifications sent before a change, nonzero refuses it. The
// parent may change or delete items while it handles one, so look nodes up again after this call.
LRESULT NotifyTree(HWND window, TreeViewState& s, UINT code, UINT action, UINT_PTR oldId, UINT_PTR newId) {
  NMTREEVIEWW note{};
  note.action = action;
  Fill(s, oldId, note.itemOld);
  Fill(s, newId, note.itemNew);
  return cc_Notify(window, code, &note.hdr);
}

// Expands or collapses; `ask` sends the notifications (always for a user, the first time for TVM_EXPAND).
bool Expand(HWND window, TreeViewState& s, UINT_PTR id, UINT code, bool byUser) {
  Node* n = s.nodes.count(id) ? &s.nodes.at(id) : nullptr;
  if (n == nullptr) return false;
  // The low two bits hold the action. TVE_COLLAPSERESET is a flag above them and is tested on
  // `code` further down.
  UINT action = code & 3;
  // Resolved first, so that the parent is told of an expansion or a collapse and not of a toggle.
  if (action == TVE_TOGGLE) action = (n->state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
  if (action != TVE_EXPAND && action != TVE_COLLAPSE) return false;
  if (!HasChildren(*n)) return false;
  const bool expanding = action == TVE_EXPAND;
  // Already as asked: success, with no notification.
  if (expanding == ((n->state & TVIS_EXPANDED) != 0)) return true;
  // TVIS_EXPANDEDONCE is set at the first expansion, so later TVM_EXPAND messages for the item,
  // collapses included, send nothing.
  const bool ask = byUser || !(n->state & TVIS_EXPANDEDONCE);
  if (ask && NotifyTree(window, s, TVN_ITEMEXPANDINGW, action, 0, id) != 0) return false;
  // The parent may have deleted the item while it was asked. If it is still there, its state may
  // have changed, so it is fetched anew.
  if (!s.nodes.count(id)) return false;
  n = &s.nodes.at(id);
  if (expanding) {
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    n->state &= ~TVIS_EXPANDED;
    if (code & TVE_COLLAPSERESET) {
      // Forgetting the first expansion makes the next TVM_EXPAND ask the parent again.
      n->state &= ~TVIS_EXPANDEDONCE;
    }
  }
  if (ask) NotifyTree(window, s, TVN_ITEMEXPANDEDW, action, 0, id);
  InvalidateRect(window, nullptr, TRUE);
  return true;
}

// Moves the caret, asking the parent first; false when it refused.
bool Select(HWND window, TreeViewState& s, UINT_PTR id, UINT cause) {
  if (id == s.caret) return true;
  if (NotifyTree(window, s, TVN_SELCHANGINGW, cause, s.caret, id) != 0) return false;
  // Read after the parent was asked, because its handler may have deleted the old caret, and
  // Delete then sets it to 0. What is read is therefore 0 or a living item, as Fill needs for
  // TVN_SELCHANGEDW.
  const UINT_PTR old = s.caret;
  if (s.nodes.count(old)) s.nodes.at(old).state &= ~TVIS_SELECTED;
  // The handler may also have deleted the new item; the caret then ends up empty.
  s.caret = s.nodes.count(id) ? id : 0;
  if (s.caret != 0) {
    s.nodes.at(s.caret).state |= TVIS_SELECTED;
    // The chosen item is shown: its ancestors open.
    for (UINT_PTR up = s.nodes.at(s.caret).parent; up != 0; up = s.nodes.at(up).parent) {
      s.nodes.at(up).state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    }
    // Has to follow the loop that opens the ancestors, since ShowRow ignores hidden items.
    ShowRow(window, s, s.caret);
  }
  NotifyTree(window, s, TVN_SELCHANGEDW, cause, old, s.caret);
  InvalidateRect(window, nullptr, TRUE);
  return true;
}

// Works from the bottom up: the parent hears of the deepest items first and of `id` last.
void Delete(HWND window, TreeViewState& s, UINT_PTR id) {
  if (!s.nodes.count(id)) return;
  // A copy, because each nested Delete erases its item from the real list.
  const std::vector<UINT_PTR> children = s.nodes.at(id).children;
  for (UINT_PTR child : children) Delete(window, s, child);
  // Sent while the node still exists, so that itemOld carries the lParam the parent may need to
  // release its own data.
  NotifyTree(window, s, TVN_DELETEITEMW, 0, id, 0);
  if (!s.nodes.count(id)) return;
  // The parent may have gone meanwhile (the notified window deleted it), taking this item's place with it.
  const UINT_PTR parent = s.nodes.at(id).parent;
  // Siblings would throw for a parent that is gone.
  if (parent == 0 || s.nodes.count(parent)) std::erase(Siblings(s, parent), id);
  // No id of an erased item may stay behind in the state. A cleared top is set again by
  // TVM_DELETEITEM.
  if (s.caret == id) s.caret = 0;
  if (s.drop == id) s.drop = 0;
  if (s.top == id) s.top = 0;
  s.nodes.erase(id);
}

// Fields whose mask bit is not set keep their values, so it serves both a new node and a partial
// TVM_SETITEMW.
void Write(Node& n, const TVITEMW& from) {
  if (from.mask & TVIF_TEXT) {
    // LPSTR_TEXTCALLBACKW is a marker and not the address of a text, so it is ruled out before
    // pszText is read. A null pointer gives an empty text.
    n.callbackText = from.pszText == LPSTR_TEXTCALLBACKW;
    n.text = from.pszText != nullptr && !n.callbackText ? from.pszText : u"";
  }
  if (from.mask & TVIF_IMAGE) n.image = from.iImage;
  if (from.mask & TVIF_SELECTEDIMAGE) n.selectedImage = from.iSelectedImage;
  if (from.mask & TVIF_CHILDREN) n.childrenFlag = from.cChildren;
  if (from.mask & TVIF_PARAM) n.param = from.lParam;
  // Selection and expansion go through their own messages; the other state bits are taken as given.
  if (from.mask & TVIF_STATE) {
    // Bits outside the mask keep their old value. A stateMask of TVIS_BOLD and TVIS_SELECTED
    // changes the bold bit alone.
    const UINT mask = from.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
    n.state = (n.state & ~mask) | (from.state & mask);
  }
}

// The text an item shows: its own, or the parent's answer to TVN_GETDISPINFOW for a callback text.
std::u16string Shown(HWND window, const TreeViewState& s, UINT_PTR id) {
  const Node& n = s.nodes.at(id);
  if (!n.callbackText) return n.text;
  // The parent may write into this buffer or point pszText at a string of its own; the return
  // below reads whichever pszText names.
  WCHAR buffer[260] = {};
  NMTVDISPINFOW info{};
  info.item.mask = TVIF_TEXT;
  info.item.hItem = Handle(id);
  info.item.pszText = buffer;
  info.item.cchTextMax = 260;
  info.item.lParam = n.param;
  info.item.state = n.state;
  cc_Notify(window, TVN_GETDISPINFOW, &info.hdr);
  // A parent that gives no text, or answers with the callback marker again, leaves the item blank.
  if (info.item.pszText == nullptr || info.item.pszText == LPSTR_TEXTCALLBACKW) return {};
  buffer[259] = 0;  // a parent that filled the whole buffer
  return info.item.pszText;
}

// An item under a collapsed one gives an empty rectangle. Rows are counted from the top row, so an
// item scrolled off above gets a negative row and a rectangle above the area.
RECT RowRect(HWND window, TreeViewState& s, UINT_PTR id, bool textOnly) {
  const std::vector<UINT_PTR> visible = Visible(s);
  auto at = std::find(visible.begin(), visible.end(), id);
  if (at == visible.end()) return RECT{};
  const int row = static_cast<int>(at - visible.begin()) - TopRow(s, visible);
  const RECT area = ItemArea(window, visible.size());
  RECT r{area.left, area.top + row * kRowHeight, area.right, area.top + (row + 1) * kRowHeight};
  if (textOnly) {
    const int rootStep = (Style(window) & TVS_LINESATROOT) ? 1 : 0;
    // One indent for every level, one more when lines at the root leave room for a button there,
    // and 18 for an image. A child of a root item with both has its text 2 * 19 + 18 = 56 from the
    // left.
    r.left = area.left + (Level(s, id) + rootStep) * s.indent + (s.images[TVSIL_NORMAL] != nullptr ? 18 : 0);
    r.right = r.left + cc_TextWidth(window, s.nodes.at(id).text) + 6;
  }
  return r;
}

// Returns the item of the row at `p`, across its full width, and tells by `flags` which part was
// hit; `flags` must not be null. Below the last row or outside the item area it returns 0.
UINT_PTR HitTest(HWND window, TreeViewState& s, POINT p, UINT* flags) {
  const std::vector<UINT_PTR> visible = Visible(s);
  const RECT area = ItemArea(window, visible.size());
  // With row 3 at the top, a point 40 below the area's top is in row 3 + 40 / 18 = 5.
  const int row = PtInRect(&area, p) ? TopRow(s, visible) + (p.y - area.top) / kRowHeight : -1;
  if (row < 0 || row >= static_cast<int>(visible.size())) {
    *flags = TVHT_NOWHERE;
    return 0;
  }
  const UINT_PTR id = visible[static_cast<std::size_t>(row)];
  const RECT text = RowRect(window, s, id, true);
  // The button takes the one indent step before the image. With the text at 56 and an image list,
  // the button is 19 to 37, the image 38 to 55, and what lies left of 19 is indent.
  const int buttonLeft = text.left - s.indent - (s.images[TVSIL_NORMAL] != nullptr ? 18 : 0);
  if (p.x < text.left - (s.images[TVSIL_NORMAL] != nullptr ? 18 : 0)) {
    *flags = p.x >= buttonLeft && HasChildren(s.nodes.at(id)) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  } else if (p.x < text.left) {
    *flags = TVHT_ONITEMICON;
  } else {
    *flags = p.x < text.right ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
  }
  return id;
}

void DrawTree(const PaintKit& kit, void* context) {
#if !MIREL_PLATFORM_NO_ENGINE
  auto* s = static_cast<TreeViewState*>(context);
  cc_FillSys(kit.dc, kit.client, COLOR_WINDOW);
  const std::vector<UINT_PTR> visible = Visible(*s);
  const DWORD style = Style(kit.window);
  // The sunken edge takes precedence when both border styles are set.
  if (GetWindowLongW(kit.window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ctl_Edge(kit.dc, kit.client, true);
  else if (style & WS_BORDER) ctl_Frame(kit.dc, kit.client, COLOR_WINDOWFRAME);
  const RECT area = ItemArea(kit.window, visible.size());
  const int page = PageOf(Inner(kit.window));
  const int first = TopRow(*s, visible);
  HIMAGELIST images = s->images[TVSIL_NORMAL];
  if (HasBar(kit.window, visible.size())) {
    ctl_PaintBar(kit.dc, BarRect(kit.window), static_cast<int>(visible.size()), page, first,
                 IsWindowEnabled(kit.window) != FALSE);
  }
  SaveDC(kit.dc);
  // Keeps long labels and a partly fitting last row off the border and the bar. The SaveDC before
  // it lets RestoreDC take the clip away again.
  IntersectClipRect(kit.dc, area.left, area.top, area.right, area.bottom);
  for (std::size_t row = static_cast<std::size_t>(first), y = static_cast<std::size_t>(area.top); row < visible.size(); ++row, y += kRowHeight) {
    // Tests the row's top, so a row that fits only in part is still drawn.
    if (static_cast<LONG>(y) >= area.bottom) break;
    const UINT_PTR id = visible[row];
    const Node& n = s->nodes.at(id);
    const RECT text = RowRect(kit.window, *s, id, true);
    const int top = static_cast<int>(y);
    // Without TVS_LINESATROOT the root items have no indent step in front of them, so there is no
    // place for a button.
    if ((style & TVS_HASBUTTONS) && HasChildren(n) && (n.parent != 0 || (style & TVS_LINESATROOT))) {
      // The middle of the indent step that HitTest treats as the button: 56 - 18 - 19 / 2 = 29 for
      // text at 56. Keep the two in step.
      const int cx = text.left - (images != nullptr ? 18 : 0) - s->indent / 2;
      const int cy = top + kRowHeight / 2;
      const RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
      cc_FillSys(kit.dc, box, COLOR_WINDOW);
      cc_Frame(kit.dc, box, GetSysColor(COLOR_3DSHADOW));
      cc_FillSys(kit.dc, RECT{cx - 2, cy, cx + 3, cy + 1}, COLOR_WINDOWTEXT);
      // The upright stroke turns the minus into a plus for an item that can be opened.
      if (!(n.state & TVIS_EXPANDED)) cc_FillSys(kit.dc, RECT{cx, cy - 2, cx + 1, cy + 3}, COLOR_WINDOWTEXT);
    }
    if (images != nullptr) {
      const int image = (n.state & TVIS_SELECTED) ? n.selectedImage : n.image;
      if (image >= 0) ImageList_Draw(images, image, kit.dc, text.left - 18, top + 1, ILD_TRANSPARENT);
    }
    // A drop target is highlighted like the selection, but keeps its ordinary image.
    const bool selected = (n.state & TVIS_SELECTED) || id == s->drop;
    RECT label{text.left, top, text.right, top + kRowHeight};
    if (selected) cc_FillSys(kit.dc, label, COLOR_HIGHLIGHT);
    label.left += 2;
    cc_Text(kit.dc, Shown(kit.window, *s, id), label, DT_SINGLELINE | DT_VCENTER,
            GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }
  RestoreDC(kit.dc, -1);
#endif
}

}  // namespace

LRESULT cc_TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeViewState* s = cc_State<TreeViewState>(window);
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // Holds an item for the messages that pass one in lParam; the cases that take a structure there
  // cast lParam again.
  const HTREEITEM target = reinterpret_cast<HTREEITEM>(lParam);
  switch (message) {
    case TVM_INSERTITEMW: {
      const auto* insert = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
      if (insert == nullptr) return 0;
      UINT_PTR parent = 0;
      if (insert->hParent != nullptr && insert->hParent != TVI_ROOT) {
        if (Find(*s, insert->hParent) == nullptr) return 0;
        parent = Id(insert->hParent);
      }
      Node n;
      n.parent = parent;
      Write(n, insert->item);
      std::vector<UINT_PTR>& siblings = Siblings(*s, parent);
      // TVI_LAST and a null hInsertAfter keep this: the new item goes to the end.
      std::size_t at = siblings.size();
      const HTREEITEM after = insert->hInsertAfter;
      if (after == TVI_FIRST) {
        at = 0;
      } else if (after == TVI_SORT) {
        // Finds the first sibling that sorts after the new text, so an equal text goes behind
        // those already there: C among A, C, C, E gets index 3. This relies on the siblings being
        // in order already.
        const std::u16string key = usr_Upper(n.text);
        at = 0;
        while (at < siblings.size() && !(key < usr_Upper(s->nodes.at(siblings[at]).text))) ++at;
      } else if (after != TVI_LAST && after != nullptr) {
        auto found = std::find(siblings.begin(), siblings.end(), Id(after));
        // An hInsertAfter that is not a child of the same parent refuses the insertion before
        // anything is stored.
        if (found == siblings.end()) return 0;
        at = static_cast<std::size_t>(found - siblings.begin()) + 1;
      }
      const UINT_PTR id = s->nextId++;
      s->nodes.emplace(id, std::move(n));
      // `siblings` may sit inside a node of the map; it stays valid because emplace does not move
      // the existing nodes.
      siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), id);
      if (s->top == 0) s->top = s->roots.front();
      InvalidateRect(window, nullptr, TRUE);
      return static_cast<LRESULT>(id);
    }
    case TVM_DELETEITEM: {
      if (target == nullptr || target == TVI_ROOT) {
        // A copy, since Delete takes each item out of the real list.
        const std::vector<UINT_PTR> roots = s->roots;
        for (UINT_PTR id : roots) Delete(window, *s, id);
        s->top = 0;
      } else {
        if (Find(*s, target) == nullptr) return FALSE;
        Delete(window, *s, Id(target));
        // The top item was in the deleted branch, so the view starts from the first root again.
        if (s->top == 0 && !s->roots.empty()) s->top = s->roots.front();
      }
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case TVM_EXPAND:
      return Expand(window, *s, Id(target), static_cast<UINT>(wParam), false) ? TRUE : FALSE;
    case TVM_GETNEXTITEM: {
      const UINT_PTR from = Id(target);
      const Node* n = Find(*s, target);
      switch (wParam) {
        case TVGN_ROOT:
          return s->roots.empty() ? 0 : static_cast<LRESULT>(s->roots.front());
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (n == nullptr) return 0;
          const std::vector<UINT_PTR>& siblings = Siblings(*s, n->parent);
          auto at = std::find(siblings.begin(), siblings.end(), from);
          // An item is always in its parent's list, so `at` points at it and the step to either
          // side needs just the check for the end.
          if (wParam == TVGN_NEXT) return at + 1 < siblings.end() ? static_cast<LRESULT>(*(at + 1)) : 0;
          return at != siblings.begin() ? static_cast<LRESULT>(*(at - 1)) : 0;
        }
        case TVGN_PARENT:
          // 0 for an item at the root, which the caller reads as no parent.
          return n != nullptr ? static_cast<LRESULT>(n->parent) : 0;
        case TVGN_CHILD: {
          if (target == nullptr || target == TVI_ROOT) return s->roots.empty() ? 0 : static_cast<LRESULT>(s->roots.front());
          return n != nullptr && !n->children.empty() ? static_cast<LRESULT>(n->children.front()) : 0;
        }
        case TVGN_FIRSTVISIBLE:
          return static_cast<LRESULT>(s->top);
        case TVGN_CARET:
          return static_cast<LRESULT>(s->caret);
        case TVGN_DROPHILITE:
          return static_cast<LRESULT>(s->drop);
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE:
        case TVGN_LASTVISIBLE: {
          // The order of expanded rows, whether or not they are scrolled into view; an item under
          // a collapsed one has no neighbours here.
          const std::vector<UINT_PTR> visible = Visible(*s);
          if (visible.empty()) return 0;
          if (wParam == TVGN_LASTVISIBLE) return static_cast<LRESULT>(visible.back());
          auto at = std::find(visible.begin(), visible.end(), from);
          if (at == visible.end()) return 0;
          if (wParam == TVGN_NEXTVISIBLE) return at + 1 < visible.end() ? static_cast<LRESULT>(*(at + 1)) : 0;
          return at != visible.begin() ? static_cast<LRESULT>(*(at - 1)) : 0;
        }
        default:
          return 0;
      }
    }
    case TVM_SELECTITEM:
      switch (wParam) {
        case TVGN_CARET:
          // A null target is allowed and clears the selection; an unknown handle is refused.
          if (target != nullptr && Find(*s, target) == nullptr) return FALSE;
          return Select(window, *s, Id(target), TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_FIRSTVISIBLE: {
          if (Find(*s, target) == nullptr) return FALSE;
          // Opens the ancestors without notifying. Under a collapsed one the new top would not be
          // found, and TopRow would fall back to row 0.
          for (UINT_PTR up = s->nodes.at(Id(target)).parent; up != 0; up = s->nodes.at(up).parent) {
            s->nodes.at(up).state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
          }
          s->top = Id(target);
          InvalidateRect(window, nullptr, TRUE);
          return TRUE;
        }
        case TVGN_DROPHILITE:
          if (target != nullptr && Find(*s, target) == nullptr) return FALSE;
          s->drop = Id(target);
          InvalidateRect(window, nullptr, TRUE);
          return TRUE;
        default:
          return FALSE;
      }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* item = reinterpret_cast<TVITEMW*>(lParam);
      Node* n = item != nullptr ? Find(*s, item->hItem) : nullptr;
      if (n == nullptr) return FALSE;
      if (message == TVM_SETITEMW) {
        Write(*n, *item);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
      }
      if (item->mask & TVIF_TEXT) cc_CopyOut(Shown(window, *s, Id(item->hItem)), item->pszText, item->cchTextMax);
      if (item->mask & TVIF_IMAGE) item->iImage = n->image;
      if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selectedImage;
      // Answers 1 or 0 from the real children or the flag, not the cChildren value as it was
      // given.
      if (item->mask & TVIF_CHILDREN) item->cChildren = HasChildren(*n) ? 1 : 0;
      if (item->mask & TVIF_PARAM) item->lParam = n->param;
      if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      const Node* n = Find(*s, reinterpret_cast<HTREEITEM>(wParam));
      return n != nullptr ? n->state & static_cast<UINT>(lParam) : 0;
    }
    case TVM_GETCOUNT:
      // Counts items under collapsed ones too.
      return static_cast<LRESULT>(s->nodes.size());
    case TVM_GETVISIBLECOUNT:
      // The whole rows that fit in the window, however many items there are. Unlike PageOf it can
      // be 0.
      return static_cast<int>(Inner(window).bottom - Inner(window).top) / kRowHeight;
    case TVM_GETINDENT:
      return s->indent;
    case TVM_SETINDENT:
      s->indent = std::max(static_cast<int>(wParam), 4);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TVM_GETITEMHEIGHT:
      return kRowHeight;
    case TVM_SETIMAGELIST: {
      // wParam is unsigned and indexes three slots, so this one test also refuses a negative
      // number.
      if (wParam > TVSIL_STATE) return 0;
      const HIMAGELIST previous = s->images[wParam];
      s->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(window, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETIMAGELIST:
      return wParam <= TVSIL_STATE ? reinterpret_cast<LRESULT>(s->images[wParam]) : 0;
    case TVM_ENSUREVISIBLE: {
      if (Find(*s, target) == nullptr) return FALSE;
      for (UINT_PTR up = s->nodes.at(Id(target)).parent; up != 0; up = s->nodes.at(up).parent) {
        // Unlike the selection, this tells the parent at an ancestor's first expansion, and it may
        // refuse. The item then stays hidden and ShowRow does nothing.
        Expand(window, *s, up, TVE_EXPAND, false);
      }
      ShowRow(window, *s, Id(target));
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (out == nullptr) return FALSE;
      HTREEITEM item;
      // The caller puts the item's handle into the first bytes of the rectangle that receives the
      // answer, so it has to be read before the result is written over it. memcpy reads it without
      // treating the RECT as another type.
      std::memcpy(&item, out, sizeof item);
      if (Find(*s, item) == nullptr) return FALSE;
      const std::vector<UINT_PTR> visible = Visible(*s);
      if (std::find(visible.begin(), visible.end(), Id(item)) == visible.end()) return FALSE;
      *out = RowRect(window, *s, Id(item), wParam != 0);
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* hit = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (hit == nullptr) return 0;
      hit->hItem = Handle(HitTest(window, *s, hit->pt, &hit->flags));
      return reinterpret_cast<LRESULT>(hit->hItem);
    }
    case TVM_SORTCHILDREN: {
      const bool root = target == nullptr || target == TVI_ROOT;
      if (!root && Find(*s, target) == nullptr) return FALSE;
      // A list of parents still to be sorted, where 0 stands for the root. With a nonzero wParam
      // the children are added in turn, which carries the sort down the whole branch.
      std::vector<UINT_PTR> work{root ? 0 : Id(target)};
      while (!work.empty()) {
        const UINT_PTR at = work.back();
        work.pop_back();
        std::vector<UINT_PTR>& kids = Siblings(*s, at);
        // Stable, so items with equal texts keep their order.
        std::stable_sort(kids.begin(), kids.end(), [&](UINT_PTR a, UINT_PTR b) {
          return usr_Upper(s->nodes.at(a).text) < usr_Upper(s->nodes.at(b).text);
        });
        if (wParam) work.insert(work.end(), kids.begin(), kids.end());
      }
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      SetFocus(window);
      const POINT at{cc_X(lParam), cc_Y(lParam)};
      const std::vector<UINT_PTR> rows = Visible(*s);
      // The bar is part of the client area, so its clicks are picked out before the items are
      // tested. They send no NM_CLICK.
      if (message != WM_RBUTTONDOWN && HasBar(window, rows.size()) && at.x >= BarRect(window).left) {
        const RECT bar = BarRect(window);
        const int page = PageOf(Inner(window));
        const int count = static_cast<int>(rows.size());
        const int top = TopRow(*s, rows);
        const WORD code = ctl_BarHit(bar, count, page, top, at.y);
        if (code == SB_THUMBTRACK) {
          // Remembered so that the thumb keeps the same point under the pointer when WM_MOUSEMOVE
          // turns it back into a row.
          s->dragOffset = at.y - ctl_BarParts(bar, count, page, top).thumbTop;
          SetCapture(window);
        } else {
          ScrollTree(window, *s, code, 0);
        }
        return 0;
      }
      UINT flags = 0;
      const UINT_PTR id = HitTest(window, *s, at, &flags);
      NMHDR note{};
      if (message == WM_RBUTTONDOWN) {
        // A right click is reported without moving the caret.
        cc_Notify(window, NM_RCLICK, &note);
        return 0;
      }
      // A double click toggles wherever it hits the row. Its first press came as WM_LBUTTONDOWN
      // and has already made the selection.
      if (id != 0 && (flags == TVHT_ONITEMBUTTON || message == WM_LBUTTONDBLCLK)) {
        Expand(window, *s, id, TVE_TOGGLE, true);
      } else if (id != 0 && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMRIGHT))) {
        Select(window, *s, id, TVC_BYMOUSE);
      }
      cc_Notify(window, message == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK, &note);
      return 0;
    }
    case WM_KEYDOWN: {
      NMTVKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wParam);
      // Sent before the list of rows is built, because the parent may change the tree in its
      // handler.
      cc_Notify(window, TVN_KEYDOWN, &key.hdr);
      const std::vector<UINT_PTR> visible = Visible(*s);
      if (visible.empty()) return 0;
      auto at = std::find(visible.begin(), visible.end(), s->caret);
      // -1 without a caret, or with one under a collapsed item; Up and Down then both choose row
      // 0.
      const int row = at == visible.end() ? -1 : static_cast<int>(at - visible.begin());
      const int last = static_cast<int>(visible.size()) - 1;
      switch (wParam) {
        case VK_UP: Select(window, *s, visible[static_cast<std::size_t>(std::max(0, row - 1))], TVC_BYKEYBOARD); break;
        case VK_DOWN: Select(window, *s, visible[static_cast<std::size_t>(std::min(last, row + 1))], TVC_BYKEYBOARD); break;
        case VK_HOME: Select(window, *s, visible.front(), TVC_BYKEYBOARD); break;
        case VK_END: Select(window, *s, visible.back(), TVC_BYKEYBOARD); break;
        case VK_RIGHT:
          if (s->caret != 0) {
            Node& n = s->nodes.at(s->caret);
            // The first press opens the item, and the next moves to its first child. Left does the
            // reverse: it closes an open item, or goes to the parent of a closed one.
            if (!(n.state & TVIS_EXPANDED)) Expand(window, *s, s->caret, TVE_EXPAND, true);
            else if (!n.children.empty()) Select(window, *s, n.children.front(), TVC_BYKEYBOARD);
          }
          break;
        case VK_LEFT:
          if (s->caret != 0) {
            Node& n = s->nodes.at(s->caret);
            if (n.state & TVIS_EXPANDED) Expand(window, *s, s->caret, TVE_COLLAPSE, true);
            else if (n.parent != 0) Select(window, *s, n.parent, TVC_BYKEYBOARD);
          }
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_VSCROLL:
      ScrollTree(window, *s, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // Three lines a notch (the system's default), up for a positive turn.
      const std::vector<UINT_PTR> rows = Visible(*s);
      // The cast to SHORT keeps the sign of the turn. Multiplying first lets small turns count:
      // 120 moves up 3 rows, 40 moves up 1, and -120 moves down 3.
      ScrollToRow(window, *s, TopRow(*s, rows) - static_cast<SHORT>(HIWORD(wParam)) * 3 / 120);
      return 0;
    }
    case WM_MOUSEMOVE:
      // A drag offset of -1 means that no drag is under way; plain moves over the items do
      // nothing.
      if (s->dragOffset >= 0) {
        const std::vector<UINT_PTR> rows = Visible(*s);
        ScrollToRow(window, *s, ctl_BarThumbRow(BarRect(window), static_cast<int>(rows.size()), PageOf(Inner(window)),
                                                cc_Y(lParam) - s->dragOffset));
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->dragOffset >= 0) {
        s->dragOffset = -1;
        ReleaseCapture();
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return cc_FocusNotice(window, message);
    case WM_PAINT:
      cc_Paint(window, DrawTree, s);
      return 0;
    default:
      return cc_DefaultProc(window, message, wParam, lParam);
  }
}
