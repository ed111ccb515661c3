// The layer's minimal built-in classes: the dialog class and plain "BUTTON", "STATIC" and "EDIT" behaviour
// (text, check state, selection, limit, notifications). Full control classes replace the last three by
// registering the same names.
#include <algorithm>
#include <mutex>

#include "user_internal.h"

namespace {

constexpr DWORD kNoLimit = 0x7FFFFFFE;

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

DWORD ButtonType(const Window& w) { return w.style & BS_TYPEMASK; }

// What a click does to a button's check state before it tells the parent.
void ClickButton(HWND button) {
  auto w = usr_Get(button);
  if (!w || (w->style & WS_DISABLED)) return;
  switch (ButtonType(*w)) {
    case BS_AUTOCHECKBOX:
      w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      w->check = (w->check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON: {
      w->check = BST_CHECKED;
      HWND dialog = GetParent(button);
      w.reset();
      // The other automatic radio buttons of the group clear.
      for (HWND other = GetNextDlgGroupItem(dialog, button, FALSE); other != nullptr && other != button;
           other = GetNextDlgGroupItem(dialog, other, FALSE)) {
        auto o = usr_Get(other);
        if (o && ButtonType(*o) == BS_AUTORADIOBUTTON) o->check = BST_UNCHECKED;
      }
      break;
    }
    default:
      break;
  }
  w.reset();
  Notify(button, BN_CLICKED);
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = usr_Get(button);
  if (!w) return 0;
  switch (message) {
    case WM_GETDLGCODE:
      switch (ButtonType(*w)) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case BM_GETCHECK:
      return w->check;
    case BM_SETCHECK:
      if (ButtonType(*w) != BS_PUSHBUTTON && ButtonType(*w) != BS_DEFPUSHBUTTON) {
        w->check = static_cast<UINT>(wParam) > BST_INDETERMINATE ? BST_UNCHECKED : static_cast<UINT>(wParam);
      }
      return 0;
    case BM_GETSTATE:
      return w->check | w->buttonState | (GetFocus() == button ? BST_FOCUS : 0);
    case BM_SETSTATE:
      w->buttonState = wParam ? BST_PUSHED : 0;
      return 0;
    case BM_SETSTYLE:
      w->style = (w->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      return 0;
    case BM_CLICK:
    case WM_LBUTTONUP:
      w.reset();
      ClickButton(button);
      return 0;
    case WM_CHAR:
      if (wParam == VK_SPACE) {
        w.reset();
        ClickButton(button);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (w->style & BS_NOTIFY) {
        w.reset();
        Notify(button, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      }
      return 0;
    default:
      w.reset();
      return DefWindowProcW(button, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = usr_Get(control);
  if (!w) return 0;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONUP:
      if (w->style & SS_NOTIFY) {
        w.reset();
        Notify(control, STN_CLICKED);
      }
      return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
      HICON previous = w->icons[1];
      w->icons[1] = reinterpret_cast<HICON>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(w->icons[1]);
    default:
      w.reset();
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

// Replaces the selection with `text`, cut to the limit; false when nothing could be inserted.
bool ReplaceSelection(Window& w, std::u16string text) {
  const std::size_t start = std::min<std::size_t>(w.selStart, w.text.size());
  const std::size_t end = std::min<std::size_t>(std::max<std::size_t>(w.selEnd, start), w.text.size());
  const std::size_t kept = w.text.size() - (end - start);
  const std::size_t room = w.limit > kept ? w.limit - kept : 0;
  const bool cut = text.size() > room;
  if (cut) text.resize(room);
  w.text.replace(start, end - start, text);
  w.selStart = w.selEnd = static_cast<DWORD>(start + text.size());
  return !cut;
}

void Changed(HWND edit, bool full) {
  Notify(edit, EN_UPDATE);
  Notify(edit, EN_CHANGE);
  if (full) Notify(edit, EN_MAXTEXT);
}

LRESULT EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = usr_Get(edit);
  if (!w) return 0;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((w->style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
      w->text = lParam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
      w->selStart = w->selEnd = 0;
      const bool multiline = (w->style & ES_MULTILINE) != 0;
      w.reset();
      if (!multiline) Changed(edit, false);
      return TRUE;
    }
    case EM_GETSEL: {
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = w->selStart;
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = w->selEnd;
      return MAKELRESULT(std::min<DWORD>(w->selStart, 0xFFFF), std::min<DWORD>(w->selEnd, 0xFFFF));
    }
    case EM_SETSEL: {
      const auto size = static_cast<LONG_PTR>(w->text.size());
      LONG_PTR start = static_cast<LONG_PTR>(static_cast<INT_PTR>(wParam));
      LONG_PTR end = lParam;
      if (start == -1) {
        w->selStart = w->selEnd = std::min<DWORD>(w->selEnd, static_cast<DWORD>(size));
        return 0;
      }
      if (end < 0 || end > size) end = size;
      if (start < 0 || start > size) start = size;
      w->selStart = static_cast<DWORD>(std::min(start, end));
      w->selEnd = static_cast<DWORD>(std::max(start, end));
      return 0;
    }
    case EM_REPLACESEL: {
      const bool full = !ReplaceSelection(*w, lParam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : u"");
      w.reset();
      Changed(edit, full);
      return 0;
    }
    case EM_LIMITTEXT:
      w->limit = wParam == 0 ? kNoLimit : static_cast<DWORD>(std::min<WPARAM>(wParam, kNoLimit));
      return 0;
    case EM_GETLIMITTEXT:
      return w->limit;
    case EM_SETREADONLY:
      w->style = wParam ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
      return TRUE;
    case WM_CHAR: {
      if (w->style & ES_READONLY) return 0;
      const auto c = static_cast<char16_t>(wParam);
      std::u16string insert;
      if (c == VK_BACK) {
        if (w->selStart == w->selEnd && w->selStart > 0) --w->selStart;
      } else if (c == VK_RETURN) {
        if (!(w->style & ES_MULTILINE)) return 0;
        insert = u"\r\n";
      } else if (c < 0x20) {
        return 0;
      } else if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        return 0;
      } else {
        insert.assign(1, c);
      }
      const bool full = !ReplaceSelection(*w, insert);
      w.reset();
      Changed(edit, full);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DELETE && !(w->style & ES_READONLY)) {
        if (w->selStart == w->selEnd && w->selEnd < w->text.size()) ++w->selEnd;
        ReplaceSelection(*w, u"");
        w.reset();
        Changed(edit, false);
      } else if (wParam == VK_HOME || wParam == VK_END) {
        w->selStart = w->selEnd = wParam == VK_HOME ? 0 : static_cast<DWORD>(w->text.size());
      } else if (wParam == VK_LEFT && w->selStart > 0) {
        w->selEnd = --w->selStart;
      } else if (wParam == VK_RIGHT && w->selEnd < w->text.size()) {
        w->selStart = ++w->selEnd;
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      w.reset();
      Notify(edit, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    default:
      w.reset();
      return DefWindowProcW(edit, message, wParam, lParam);
  }
}

}  // namespace

void usr_EnsureBuiltins() {
  static std::once_flag once;
  std::call_once(once, [] {
    usr_RegisterBuiltinClass(u"#32770", DefDlgProcW, DLGWINDOWEXTRA);
    usr_RegisterBuiltinClass(u"BUTTON", ButtonProc, 0);
    usr_RegisterBuiltinClass(u"STATIC", StaticProc, 0);
    usr_RegisterBuiltinClass(u"EDIT", EditProc, 0);
    void cc_RegisterClasses(); cc_RegisterClasses();  // scroll bars and common controls (cc_common.cpp)
  });
}
