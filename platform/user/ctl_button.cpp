// The "BUTTON" class: push and default push buttons, check boxes (two- and three-state, automatic or not), radio
// buttons and automatic radio groups, group boxes and owner-drawn buttons. A button keeps its check state, its
// pushed look and its picture, answers the BM_* messages, tells its parent BN_* and paints itself.
#include <algorithm>

#include "ctl_common.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"

namespace {

constexpr int kBoxSize = 13;   // check box and radio circle, pixels
constexpr int kBoxGap = 4;     // between the box and the text

struct ButtonState : CtlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // shown pressed (BM_SETSTATE, a button held down)
  bool tracking = false;  // the left button went down on it
  bool spaceDown = false;
  UINT imageType = IMAGE_BITMAP;
  HANDLE image = nullptr;
  UINT pendingAction = 0;  // owner drawing: what changed since the last paint (ODA_*; 0: nothing recorded)
};

DWORD Type(DWORD style) { return style & BS_TYPEMASK; }

bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Invalidates the button, remembering for an owner-drawn one what changed (0: everything).
void Redraw(HWND button, UINT action) {
  if (auto s = ctl_Get<ButtonState>(button)) {
    if (action == 0 || (s->pendingAction != 0 && s->pendingAction != action)) {
      s->pendingAction = ODA_DRAWENTIRE;
    } else {
      s->pendingAction = action;
    }
  }
  InvalidateRect(button, nullptr, TRUE);
}

void SetCheck(HWND button, UINT check) {
  auto s = ctl_Get<ButtonState>(button);
  if (!s || s->check == check) return;
  s->check = check;
  Redraw(button, ODA_SELECT);
}

// What a click does: automatic buttons change their check first (an automatic radio button checks itself and
// clears the other automatic radio buttons of its group), then the parent hears BN_CLICKED.
void Click(HWND button) {
  const DWORD style = ctl_Style(button);
  auto s = ctl_Get<ButtonState>(button);
  if (!s || (style & WS_DISABLED)) return;
  switch (Type(style)) {
    case BS_AUTOCHECKBOX:
      SetCheck(button, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      SetCheck(button, (s->check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON: {
      SetCheck(button, BST_CHECKED);
      HWND parent = GetParent(button);
      for (HWND other = GetNextDlgGroupItem(parent, button, FALSE); other != nullptr && other != button;
           other = GetNextDlgGroupItem(parent, other, FALSE)) {
        if (Type(ctl_Style(other)) == BS_AUTORADIOBUTTON) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      break;
    }
    default:
      break;
  }
  ctl_Notify(button, BN_CLICKED);
}

void SetPushed(HWND button, bool pushed) {
  auto s = ctl_Get<ButtonState>(button);
  if (!s || s->pushed == pushed) return;
  s->pushed = pushed;
  Redraw(button, ODA_SELECT);
}

LRESULT DialogCode(DWORD style) {
  switch (Type(style)) {
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_USERBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

UINT OwnerDrawState(const ButtonState& s, bool enabled, bool focused) {
  UINT state = 0;
  if (s.pushed) state |= ODS_SELECTED;
  if (focused) state |= ODS_FOCUS;
  if (!enabled) state |= ODS_DISABLED;
  return state;
}

#if CTL_DRAWING
// Where the text goes inside `area`, from BS_LEFT / BS_RIGHT / BS_CENTER and BS_TOP / BS_BOTTOM / BS_VCENTER;
// push buttons centre by default, the others start left and centre vertically.
UINT TextFormat(DWORD style, bool push) {
  UINT format = DT_NOCLIP;
  const DWORD horizontal = style & BS_CENTER;
  if (horizontal == BS_CENTER || (horizontal == 0 && push)) format |= DT_CENTER;
  if (horizontal == BS_RIGHT) format |= DT_RIGHT;
  const DWORD vertical = style & BS_VCENTER;
  if (style & BS_MULTILINE) {
    format |= DT_WORDBREAK;
  } else {
    format |= DT_SINGLELINE;
    if (vertical == BS_TOP) format |= DT_TOP;
    else if (vertical == BS_BOTTOM) format |= DT_BOTTOM;
    else format |= DT_VCENTER;
  }
  return format;
}

void DrawCheckMark(HDC dc, const RECT& box, int colourIndex) {
  // A tick of three-pixel columns: down for three columns, then up for four.
  for (int i = 0; i < 7; ++i) {
    const int x = box.left + 3 + i;
    const int y = box.top + (i <= 2 ? 5 + i : 9 - i);
    ctl_Fill(dc, RECT{x, y, x + 1, y + 3}, colourIndex);
  }
}

void PaintPush(HDC dc, const CtlPaint& p, const ButtonState& s, DWORD style, const std::u16string& text) {
  RECT r = p.client;
  const bool pushed = s.pushed || ((style & BS_PUSHLIKE) && s.check == BST_CHECKED);
  ctl_Fill(dc, r, COLOR_BTNFACE);
  if (Type(style) == BS_DEFPUSHBUTTON) {
    ctl_Frame(dc, r, COLOR_WINDOWFRAME);
    InflateRect(&r, -1, -1);
  }
  if (pushed) {
    ctl_Frame(dc, r, COLOR_3DSHADOW);
  } else {
    ctl_Edge(dc, r, false);
  }
  RECT inside = r;
  InflateRect(&inside, -3, -3);
  if (pushed) OffsetRect(&inside, 1, 1);
  if (style & (BS_ICON | BS_BITMAP)) {
    ctl_DrawImage(dc, s.imageType, s.image, inside);
  } else {
    ctl_Text(dc, text, inside, TextFormat(style, true), p.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  }
  if (p.focused) ctl_FocusFrame(dc, inside);
}

void PaintCheck(HDC dc, const CtlPaint& p, const ButtonState& s, DWORD style, const std::u16string& text) {
  FillRect(dc, &p.client, p.background);
  const bool right = (style & BS_LEFTTEXT) != 0;
  const int top = (p.client.top + p.client.bottom - kBoxSize) / 2;
  const int left = right ? p.client.right - kBoxSize : p.client.left;
  const RECT box{left, top, left + kBoxSize, top + kBoxSize};
  if (IsRadio(Type(style))) {
    SelectObject(dc, GetSysColorBrush(p.enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
    HGDIOBJ keptPen = SelectObject(dc, pen);
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (s.check == BST_CHECKED) {
      SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
    SelectObject(dc, keptPen);
    DeleteObject(pen);
  } else {
    ctl_Fill(dc, box, s.check == BST_INDETERMINATE || !p.enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    ctl_Edge(dc, box, true);
    if (s.check != BST_UNCHECKED) DrawCheckMark(dc, box, s.check == BST_INDETERMINATE || !p.enabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  }
  RECT label = p.client;
  if (right) {
    label.right = box.left - kBoxGap;
  } else {
    label.left = box.right + kBoxGap;
  }
  ctl_Text(dc, text, label, TextFormat(style, false), p.enabled ? -1 : COLOR_GRAYTEXT);
  if (p.focused && !text.empty()) {
    RECT measured = label;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, TextFormat(style, false) | DT_CALCRECT);
    measured.top = label.top;
    measured.bottom = label.bottom;
    InflateRect(&measured, 1, 0);
    ctl_FocusFrame(dc, measured);
  }
}

void PaintGroup(HDC dc, HWND button, const CtlPaint& p, const std::u16string& text) {
  // The frame runs through the middle of the caption line; the caption sits on it at the top left, in a gap of
  // the frame. The inside is left to the parent and the controls in it (a group box is transparent).
  const int line = ctl_LineHeight(button);
  RECT frame = p.client;
  frame.top += line / 2;
  ctl_Edge(dc, frame, true);
  if (text.empty()) return;
  RECT caption{p.client.left + 8, p.client.top, p.client.right - 8, p.client.top + line};
  RECT measured = caption;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
  measured.left -= 2;
  measured.right += 2;
  measured.bottom = caption.bottom;
  FillRect(dc, &measured, p.background);
  ctl_Text(dc, text, caption, DT_SINGLELINE, p.enabled ? -1 : COLOR_GRAYTEXT);
}
#endif

void Paint(HWND button, WPARAM dcParam) {
  const DWORD style = ctl_Style(button);
  auto s = ctl_Get<ButtonState>(button);
  if (!s) return;
  const DWORD type = Type(style);
  CtlPaint p(button, dcParam, type == BS_OWNERDRAW ? 0 : WM_CTLCOLORBTN, COLOR_BTNFACE);
  if (type == BS_OWNERDRAW) {
    const UINT action = s->pendingAction != 0 ? s->pendingAction : ODA_DRAWENTIRE;
    s->pendingAction = 0;
    ctl_DrawItem(button, ODT_BUTTON, 0, action, OwnerDrawState(*s, p.enabled, p.focused), p.dc, p.client, 0);
    return;
  }
  s->pendingAction = 0;
#if CTL_DRAWING
  if (p.dc == nullptr) return;
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(button)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(button, text.data(), static_cast<int>(text.size()))));
  if (type == BS_GROUPBOX) {
    PaintGroup(p.dc, button, p, text);
  } else if (IsCheckType(type) && !(style & BS_PUSHLIKE)) {
    PaintCheck(p.dc, p, *s, style, text);
  } else {
    PaintPush(p.dc, p, *s, style, text);
  }
#endif
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      ctl_Attach(button, std::make_shared<ButtonState>());
      // A group box shows over the controls it frames: it paints after them and leaves its inside to them.
      if (Type(ctl_Style(button)) == BS_GROUPBOX) {
        SetWindowLongW(button, GWL_EXSTYLE, GetWindowLongW(button, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
      }
      return DefWindowProcW(button, message, wParam, lParam);
    case WM_NCDESTROY:
      ctl_Detach(button);
      return 0;
    default:
      break;
  }
  auto s = ctl_Get<ButtonState>(button);
  if (!s) return DefWindowProcW(button, message, wParam, lParam);
  const DWORD style = ctl_Style(button);
  const DWORD type = Type(style);
  switch (message) {
    case WM_GETDLGCODE:
      return DialogCode(style);
    case BM_GETCHECK:
      return IsCheckType(type) ? s->check : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!IsCheckType(type)) return 0;
      // A two-state button shows any nonzero state as checked.
      UINT check = static_cast<UINT>(wParam);
      if (type != BS_3STATE && type != BS_AUTO3STATE && check != BST_UNCHECKED) check = BST_CHECKED;
      if (check > BST_INDETERMINATE) check = BST_INDETERMINATE;
      SetCheck(button, check);
      return 0;
    }
    case BM_GETSTATE:
      return (IsCheckType(type) ? s->check : 0) | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == button ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(button, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      // The type changes (the dialog manager moves the default look this way); alignment and the rest stay.
      const DWORD updated = (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      SetWindowLongW(button, GWL_STYLE, static_cast<LONG>(updated));
      if (lParam != 0) Redraw(button, 0);
      return 0;
    }
    case BM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON && wParam != IMAGE_CURSOR) return 0;
      HANDLE previous = s->imageType == wParam ? s->image : nullptr;
      s->imageType = static_cast<UINT>(wParam);
      s->image = reinterpret_cast<HANDLE>(lParam);
      Redraw(button, 0);
      return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
      return s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
    case BM_CLICK:
      // As a person clicking: the press, then the release over the button.
      if (style & WS_DISABLED) return 0;
      SendMessageW(button, WM_LBUTTONDOWN, 1, 0);
      SendMessageW(button, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (message == WM_LBUTTONDBLCLK && (IsRadio(type) || type == BS_OWNERDRAW || (style & BS_NOTIFY))) {
        ctl_Notify(button, BN_DOUBLECLICKED);
        return 0;
      }
      if (type == BS_GROUPBOX) return 0;
      SetFocus(button);
      s->tracking = true;
      SetCapture(button);
      SetPushed(button, true);
      return 0;
    case WM_LBUTTONUP: {
      if (!s->tracking) return 0;
      s->tracking = false;
      if (GetCapture() == button) ReleaseCapture();
      SetPushed(button, false);
      RECT client{};
      GetClientRect(button, &client);
      const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      if (PtInRect(&client, at)) Click(button);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && type != BS_GROUPBOX) {
        s->spaceDown = true;
        SetPushed(button, true);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && s->spaceDown) {
        s->spaceDown = false;
        SetPushed(button, false);
        Click(button);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_KILLFOCUS) {
        s->spaceDown = false;
        if (s->pushed) SetPushed(button, false);
      }
      Redraw(button, ODA_FOCUS);
      if (style & BS_NOTIFY) ctl_Notify(button, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw(button, 0);
      return 0;
    case WM_SETTEXT:
    case WM_SETFONT: {
      const LRESULT result = DefWindowProcW(button, message, wParam, lParam);
      if (message == WM_SETTEXT || lParam != 0) Redraw(button, 0);
      return result;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(button, wParam);
      return 0;
    default:
      return DefWindowProcW(button, message, wParam, lParam);
  }
}

}  // namespace

void ctl_RegisterButton() { usr_RegisterBuiltinClass(u"BUTTON", ButtonProc, 0); }
