// Tab controls: one row of tabs with text, image and data; the selection and the focus tab, hit tests and the
// display area; a click or an arrow key asks TCN_SELCHANGING and sends TCN_SELCHANGE.
#include <algorithm>
#include <vector>

#include "cc_internal.h"
#include "ctl_common.h"

namespace {

// Keeps a row of tabs and the indexes of the selected and the focused one, with -1 for none.
// Nothing about the layout is stored: TabRect adds up measured widths each time, and painting, hit
// tests and TCM_GETITEMRECT all use it, so they agree. Clicks and arrow keys go through Choose,
// which asks the parent first; messages from the program change the selection without asking or
// telling. Code that adds or removes tabs has to correct both indexes.
constexpr int kTabHeight = 20;
constexpr int kTabPadding = 16;
constexpr int kImageGap = 3;  // between a tab's image and its text

struct Tab {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabState : ControlState {
  std::vector<Tab> tabs;
  int selected = -1;
  // Follows each change of the selection; TCM_SETCURFOCUS alone can move it away.
  int focus = -1;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
};

// A tab is as wide as its text in the control's font (measured as it is drawn), its image and the padding.
int TabWidth(HWND window, const TabState& s, const Tab& tab) {
  int width = ctl_TextWidth(window, tab.text) + kTabPadding;
  int cx = 0;
  int cy = 0;
  // With 40 pixels of text and an image 16 wide the tab takes 40 + 16 + 16 + 3 = 75; without a
  // usable image, 56.
  if (s.images != nullptr && tab.image >= 0 && ImageList_GetIconSize(s.images, &cx, &cy)) width += cx + kImageGap;
  return width;
}

// The index must be valid. The row starts at 2, so after a first tab of 56 the second one, 75
// wide, runs from 58 to 133.
RECT TabRect(HWND window, const TabState& s, int index) {
  int x = 2;
  for (int i = 0; i < index; ++i) x += TabWidth(window, s, s.tabs[static_cast<std::size_t>(i)]);
  return RECT{x, 0, x + TabWidth(window, s, s.tabs[static_cast<std::size_t>(index)]), kTabHeight};
}

int HitTest(HWND window, const TabState& s, POINT p) {
  for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i) {
    const RECT r = TabRect(window, s, i);
    // PtInRect leaves out the right edge, so x = 58 between two such tabs belongs to the second
    // alone.
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

// WPARAM is unsigned, so a -1 passed by the caller becomes a huge index and fails too.
bool Valid(const TabState& s, WPARAM index) { return index < s.tabs.size(); }

void Write(Tab& tab, const TCITEMW& item) {
  // The callback marker is no real string and must not be read; it leaves the old text, while null
  // empties it.
  if ((item.mask & TCIF_TEXT) && item.pszText != LPSTR_TEXTCALLBACKW) tab.text = item.pszText != nullptr ? item.pszText : u"";
  if (item.mask & TCIF_IMAGE) tab.image = item.iImage;
  if (item.mask & TCIF_PARAM) tab.param = item.lParam;
  // Only the bits in dwStateMask change: state 1 with mask 2 and new state 2 gives 3.
  if (item.mask & TCIF_STATE) tab.state = (tab.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
}

// A user's choice of tab: the parent may refuse the change.
void Choose(HWND window, TabState& s, int index) {
  // Covers a click beside the tabs, which comes as -1, and an arrow key past either end; choosing
  // the selected tab again sends nothing.
  if (index < 0 || index >= static_cast<int>(s.tabs.size()) || index == s.selected) return;
  NMHDR note{};
  // Any answer but 0 refuses the change.
  if (cc_Notify(window, TCN_SELCHANGING, &note) != 0) return;
  // Set before TCN_SELCHANGE, so a parent that asks for the selection there gets the new tab.
  s.selected = s.focus = index;
  InvalidateRect(window, nullptr, TRUE);
  cc_Notify(window, TCN_SELCHANGE, &note);
}

void DrawTabs(const PaintKit& kit, void* context) {
#if !MIREL_PLATFORM_NO_ENGINE
  auto* s = static_cast<TabState*>(context);
  cc_FillSys(kit.dc, kit.client, COLOR_3DFACE);
  RECT body = kit.client;
  body.top = kTabHeight;
  cc_Edge(kit.dc, body, true);
  for (int i = 0; i < static_cast<int>(s->tabs.size()); ++i) {
    RECT r = TabRect(kit.window, *s, i);
    const bool selected = i == s->selected;
    // The selected tab stands 2 pixels higher and reaches 1 pixel over the edge of the body drawn
    // before it, which joins the two.
    if (!selected) r.top += 2;
    else r.bottom += 1;
    cc_FillSys(kit.dc, r, COLOR_3DFACE);
    cc_Edge(kit.dc, r, true);
    RECT text = r;
    text.left += kTabPadding / 2;
    int cx = 0;
    int cy = 0;
    const int image = s->tabs[static_cast<std::size_t>(i)].image;
    if (s->images != nullptr && image >= 0 && ImageList_GetIconSize(s->images, &cx, &cy)) {
      ImageList_Draw(s->images, image, kit.dc, text.left, r.top + 2, ILD_TRANSPARENT);
      text.left += cx + kImageGap;
    }
    cc_Text(kit.dc, s->tabs[static_cast<std::size_t>(i)].text, text, DT_SINGLELINE | DT_VCENTER,
            GetSysColor(COLOR_BTNTEXT));
  }
#endif
}

}  // namespace

LRESULT cc_TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TabState* s = cc_State<TabState>(window);
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (item == nullptr || static_cast<int>(wParam) < 0) return -1;
      const std::size_t at = std::min<std::size_t>(wParam, s->tabs.size());
      Tab tab;
      Write(tab, *item);
      s->tabs.insert(s->tabs.begin() + static_cast<std::ptrdiff_t>(at), tab);
      // The first tab is selected; a tab put before the selection moves it along.
      if (s->selected < 0) {
        s->selected = 0;
      } else if (static_cast<int>(at) <= s->selected) {
        // With tab 1 selected, an insert at 1 makes it 2, still the same tab.
        ++s->selected;
      }
      s->focus = s->selected;
      InvalidateRect(window, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      if (item == nullptr || !Valid(*s, wParam)) return FALSE;
      Tab& tab = s->tabs[wParam];
      if (message == TCM_SETITEMW) {
        Write(tab, *item);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
      }
      if (item->mask & TCIF_TEXT) cc_CopyOut(tab.text, item->pszText, item->cchTextMax);
      if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
      if (item->mask & TCIF_PARAM) item->lParam = tab.param;
      if (item->mask & TCIF_STATE) item->dwState = tab.state & item->dwStateMask;
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (!Valid(*s, wParam)) return FALSE;
      s->tabs.erase(s->tabs.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Deleting the selected tab leaves none selected; deleting one before it moves the index
      // down, as from 2 to 1.
      if (s->selected == static_cast<int>(wParam)) s->selected = -1;
      else if (s->selected > static_cast<int>(wParam)) --s->selected;
      s->focus = s->selected;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      s->tabs.clear();
      s->selected = s->focus = -1;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(s->tabs.size());
    case TCM_GETCURSEL:
      return s->selected;
    case TCM_SETCURSEL: {
      // An index out of range leaves the selection as it is, so this message cannot clear it.
      if (!Valid(*s, wParam)) return -1;
      const int previous = s->selected;
      s->selected = s->focus = static_cast<int>(wParam);
      InvalidateRect(window, nullptr, TRUE);
      return previous;
    }
    case TCM_GETCURFOCUS:
      return s->focus;
    case TCM_SETCURFOCUS:
      // The focus tab is not drawn, so nothing is repainted.
      if (Valid(*s, wParam)) s->focus = static_cast<int>(wParam);
      return 0;
    case TCM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (out == nullptr || !Valid(*s, wParam)) return FALSE;
      *out = TabRect(window, *s, static_cast<int>(wParam));
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      const int at = HitTest(window, *s, info->pt);
      info->flags = at < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
      return at;
    }
    case TCM_ADJUSTRECT: {
      // Between the window's rectangle (larger) and the display area below the tabs inside the border.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr) return 0;
      // A window of 0, 0, 200, 100 gives the display area 2, 22, 198, 98, and a nonzero wParam
      // turns that back.
      const int sign = wParam ? -1 : 1;
      r->left += 2 * sign;
      r->right -= 2 * sign;
      r->bottom -= 2 * sign;
      r->top += (kTabHeight + 2) * sign;
      return 0;
    }
    case TCM_SETIMAGELIST: {
      const HIMAGELIST previous = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s->images);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      if (wParam != VK_LEFT && wParam != VK_RIGHT) return 0;
      struct {
        NMHDR hdr;
        WORD key;
        UINT flags;
      } note{};
      note.key = static_cast<WORD>(wParam);
      cc_Notify(window, TCN_KEYDOWN, &note.hdr);
      // With nothing selected, right leads from -1 to tab 0 and left to -2, which Choose ignores.
      Choose(window, *s, s->selected + (wParam == VK_LEFT ? -1 : 1));
      return 0;
    }
    case WM_LBUTTONDOWN:
      Choose(window, *s, HitTest(window, *s, POINT{cc_X(lParam), cc_Y(lParam)}));
      return 0;
    case WM_PAINT:
      cc_Paint(window, DrawTabs, s);
      return 0;
    default:
      return cc_DefaultProc(window, message, wParam, lParam);
  }
}
