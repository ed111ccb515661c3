// The "EDIT" class: single- and multi-line edit controls with a text limit, selection, read-only state,
// password character, one step of undo, a word-break procedure, a format rectangle and line queries. It tells its
// parent EN_UPDATE then EN_CHANGE after each change, EN_MAXTEXT when the limit cut an insertion and
// EN_SETFOCUS / EN_KILLFOCUS, and paints its lines, selection and caret.
#include "ctl_edit.h"

#include <algorithm>
#include <vector>

#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"

namespace {

// The limits that EM_LIMITTEXT with zero sets, the first for single-line controls and the second
// for multi-line ones.
constexpr DWORD kNoLimitSingle = 0x7FFFFFFE;
constexpr DWORD kNoLimitMulti = 0xFFFFFFFF;
// The password character of the version-6 common controls the user interface runs with: a black circle.
constexpr WCHAR kDefaultPassword = 0x25CF;
// Pixels kept free left and right of the text until EM_SETMARGINS changes them.
constexpr int kDefaultMargin = 1;
constexpr int kTextInset = 1;   // between a border and the top of the text
// The wParam values EM_SCROLL acts on; another value gives a delta of 0, so the view stays where
// it is.
constexpr WPARAM kScrollLineUp = 0;
constexpr WPARAM kScrollLineDown = 1;
constexpr WPARAM kScrollPageUp = 2;
constexpr WPARAM kScrollPageDown = 3;
// The virtual key of Insert, which KeyDown uses for Ctrl+Insert (copy) and Shift+Insert (paste).
constexpr WPARAM kInsertKey = 0x2D;
// The characters WM_CHAR carries for Ctrl with a letter: the letter's place in the alphabet, so
// Ctrl+C is 3 and Ctrl+Z is 26.
constexpr WCHAR kCtrlA = 0x01;
constexpr WCHAR kCtrlC = 0x03;
constexpr WCHAR kCtrlV = 0x16;
constexpr WCHAR kCtrlX = 0x18;
constexpr WCHAR kCtrlZ = 0x1A;

// The text that cut and copy leave for paste, shared by every edit of the process.
std::u16string& Clipboard() {
  // A function-local static is built on first use, so it does not depend on the order in which
  // other globals are set up. The reference lets Clip both read and assign it.
  static std::u16string text;
  return text;
}

// One row of the layout as a range of indices into the text. After a hard break the next start
// lies two past this row's end; after a wrap it is exactly this row's end.
struct Line {
  DWORD start;
  DWORD length;  // without the line break
};

// What an edit keeps beyond its window style. The text, selection, limit and undo are in the core;
// the rest is how they are shown. Read-only, multi-line and alignment are not copied here but read
// from the style each time, so a style change takes effect at once.
struct EditState : CtlState {
  EditCore core;
  WCHAR password = 0;
  EDITWORDBREAKPROCW wordBreak = nullptr;
  // While true, the rectangle below replaces the computed one, and the margins no longer affect
  // the layout.
  bool customRect = false;
  RECT format{};
  int leftMargin = kDefaultMargin;
  int rightMargin = kDefaultMargin;
  // An index into the result of Layout, so it counts wrapped rows as well as hard lines.
  int firstLine = 0;     // multi-line: the top line shown
  DWORD firstChar = 0;   // single-line: the first character shown
  std::vector<int> tabStops;  // dialog units
  WCHAR swallow = 0;     // the character of a key already handled at its WM_KEYDOWN
};

bool Multi(DWORD style) { return (style & ES_MULTILINE) != 0; }

// Callers finish their state changes before this, because the parent can query the control from
// inside its handler and must find the new text there.
void Changed(HWND edit, bool full) {
  ctl_Notify(edit, EN_UPDATE);
  ctl_Notify(edit, EN_CHANGE);
  if (full) ctl_Notify(edit, EN_MAXTEXT);
}

// The format rectangle a control has unless EM_SETRECT set one: the client area less the border and margins.
// A bordered box also keeps a pixel between its border and the top of the text where it has the height for the
// line and that pixel above and below it, so that the text does not sit on the border.
RECT DefaultFormat(HWND edit, const EditState& s) {
  // Example with a 16-pixel line, a client edge and both margins at 1: a client area of 100 by 22
  // shrinks to 18 high, which has room for 16 + 2, so the top moves to 3 and the sides become 3
  // and 97. At 20 high only 16 remain and the top stays at 2.
  RECT r{};
  GetClientRect(edit, &r);
  const DWORD style = ctl_Style(edit);
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(edit, GWL_EXSTYLE));
  const int border = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (style & WS_BORDER) ? 1 : 0;
  InflateRect(&r, -border, -border);
  if (border > 0 && r.bottom - r.top >= ctl_LineHeight(edit) + 2 * kTextInset) r.top += kTextInset;
  r.left += s.leftMargin;
  r.right -= s.rightMargin;
  // A control smaller than its border and margins gets an empty rectangle, not an inverted one, so
  // the widths and heights computed from it are not negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Layout, hit testing, scrolling and painting take the rectangle from here, which keeps them in
// agreement about where the text lies.
RECT Format(HWND edit, const EditState& s) { return s.customRect ? s.format : DefaultFormat(edit, s); }

// What the control shows for its text: the password character in place of each character.
std::u16string Shown(const EditState& s, DWORD style) {
  // The result has the same length as the text, so caret, selection and line indices can be used
  // on either string.
  if (s.password != 0 && !Multi(style)) return std::u16string(s.core.text.size(), s.password);
  return s.core.text;
}

// The text is taken by non-const reference because the word-break procedure expects a writable
// pointer; callers pass their own copy.
bool IsDelimiter(const EditState& s, std::u16string& text, std::size_t at) {
  if (s.wordBreak != nullptr) {
    return s.wordBreak(text.data(), static_cast<int>(at), static_cast<int>(text.size()), WB_ISDELIMITER) != 0;
  }
  return text[at] == u' ' || text[at] == u'\t';
}

// The lines of the text: hard breaks at CR LF; a multi-line control without horizontal scrolling also wraps at
// its format width, after the last delimiter that fits (inside a word when none does).
std::vector<Line> Layout(HWND edit, const EditState& s) {
  // The layout is computed afresh on each call, so nothing has to be reset when the text, font,
  // style or width changes. It holds at least one line, even for empty text, and callers index
  // into it relying on that. Text that ends in CR LF gets a last empty line: "a" and a break give
  // {0, 1} and {3, 0}.
  const DWORD style = ctl_Style(edit);
  std::u16string text = s.core.text;
  if (!Multi(style)) return {Line{0, static_cast<DWORD>(text.size())}};
  // With horizontal scrolling a row may be wider than the format rectangle, so only hard breaks
  // end it.
  const bool wrap = !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
  const RECT f = Format(edit, s);
  const int width = f.right - f.left;
  std::vector<Line> lines;
  std::size_t start = 0;
  for (;;) {
    // When no further break is found, find gives npos, and the minimum turns that into the end of
    // the text.
    const std::size_t hard = std::min(text.find(u"\r\n", start), text.size());
    std::size_t at = start;
    // Example with room for four characters and the text "ab cd ef": "ab c" fits, the search goes
    // back to the space, and the rows become "ab " {0, 3}, "cd " {3, 3} and "ef" {6, 2}.
    while (wrap && at < hard) {
      const std::u16string_view rest(text.data() + at, hard - at);
      const std::size_t fit = ctl_Fit(edit, rest, width);
      if (fit >= rest.size()) break;
      // At least one character is taken even when none fits; otherwise a very narrow control would
      // loop here for ever.
      std::size_t end = at + std::max<std::size_t>(fit, 1);
      if (IsDelimiter(s, text, end)) {
        // Delimiters after the last fitting character stay on this line.
        while (end < hard && IsDelimiter(s, text, end)) ++end;
      } else {
        // Goes back to just after the last delimiter of the row. If k reaches the row's start
        // there is none, and the word is split at the last character that fits.
        std::size_t k = end;
        while (k > at && !IsDelimiter(s, text, k - 1)) --k;
        if (k > at) end = k;
      }
      // Just delimiters were left over, so the remainder stays one row, pushed below the loop, and
      // no empty row follows it.
      if (end >= hard) break;
      lines.push_back(Line{static_cast<DWORD>(at), static_cast<DWORD>(end - at)});
      at = end;
    }
    lines.push_back(Line{static_cast<DWORD>(at), static_cast<DWORD>(hard - at)});
    if (hard >= text.size()) break;
    // Steps over the CR LF, which belongs to no row.
    start = hard + 2;
  }
  return lines;
}

int LineOf(const std::vector<Line>& lines, DWORD index) {
  int line = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].start <= index) line = static_cast<int>(i);
  }
  return line;
}

// Counts whole lines, so a row cut off at the bottom is not included. The minimum of one keeps
// page scrolling moving in a control lower than a line.
int VisibleLines(HWND edit, const EditState& s) {
  const RECT f = Format(edit, s);
  return std::max(1, static_cast<int>(f.bottom - f.top) / ctl_LineHeight(edit));
}

// Scrolls so that the caret shows.
void ScrollCaret(HWND edit, EditState& s) {
  const DWORD style = ctl_Style(edit);
  if (Multi(style)) {
    const std::vector<Line> lines = Layout(edit, s);
    const int line = LineOf(lines, s.core.caret);
    const int visible = VisibleLines(edit, s);
    if (line < s.firstLine) s.firstLine = line;
    if (line >= s.firstLine + visible) s.firstLine = line - visible + 1;
    return;
  }
  const std::u16string shown = Shown(s, style);
  const RECT f = Format(edit, s);
  // The text may have become shorter since the last scroll, and substr below throws for a start
  // past the end.
  s.firstChar = std::min<DWORD>(s.firstChar, static_cast<DWORD>(shown.size()));
  if (s.core.caret < s.firstChar) s.firstChar = s.core.caret;
  // Drops characters on the left one at a time until the stretch up to the caret fits the width.
  // It ends at the caret at the latest, where that stretch is empty.
  while (s.firstChar < s.core.caret &&
         ctl_TextWidth(edit, std::u16string_view(shown).substr(s.firstChar, s.core.caret - s.firstChar)) > f.right - f.left) {
    ++s.firstChar;
  }
}

// The common end of an edit. The window record and the scroll position are brought up to date
// first and the parent is told last, so that its handler sees a consistent control.
void AfterChange(HWND edit, EditState& s, bool full) {
  s.core.modified = true;
  ctl_KeepText(edit, s.core.text);
  ScrollCaret(edit, s);
  InvalidateRect(edit, nullptr, TRUE);
  Changed(edit, full);
}

// After a typed character: the change, or only EN_MAXTEXT when the limit left no room.
void Typed(HWND edit, EditState& s, const EditTyping& result) {
  // A character that changed the text and was also cut by the limit goes through AfterChange,
  // which sends EN_MAXTEXT after the other two.
  if (result.changed) {
    AfterChange(edit, s, result.full);
  } else if (result.full) {
    ctl_Notify(edit, EN_MAXTEXT);
  }
}

// For a caret or selection move without a text change. Ending the typing run makes the next typed
// character start a new undo step.
void Moved(HWND edit, EditState& s) {
  s.core.typingRun = false;
  ScrollCaret(edit, s);
  InvalidateRect(edit, nullptr, TRUE);
}

// The start of the word left or right of `at` (the word-break procedure's WB_LEFT / WB_RIGHT, or spaces).
DWORD WordMove(const EditState& s, DWORD at, bool right) {
  std::u16string text = s.core.text;
  const auto size = static_cast<DWORD>(text.size());
  if (s.wordBreak != nullptr) {
    // The procedure belongs to the application, so its answer is clamped to the text before it is
    // used as an index.
    const int found = s.wordBreak(text.data(), static_cast<int>(at), static_cast<int>(size), right ? WB_RIGHT : WB_LEFT);
    return static_cast<DWORD>(std::clamp(found, 0, static_cast<int>(size)));
  }
  // Line breaks count as space here, so a word move crosses lines. In "ab  cd", right from 0 skips
  // the word and then the spaces to 4; left from 4 skips the spaces and then the word to 0.
  auto space = [&](DWORD i) { return text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'; };
  if (right) {
    while (at < size && !space(at)) ++at;
    while (at < size && space(at)) ++at;
  } else {
    while (at > 0 && space(at - 1)) --at;
    while (at > 0 && !space(at - 1)) --at;
  }
  return at;
}

// The character of a line nearest a client x.
DWORD CharInLine(HWND edit, const EditState& s, const std::vector<Line>& lines, int line, int x) {
  // The line must be a valid index into the given layout; CharFromPos clamps it and KeyDown checks
  // its target first.
  const DWORD style = ctl_Style(edit);
  const RECT f = Format(edit, s);
  const std::u16string shown = Shown(s, style);
  const Line& l = lines[static_cast<std::size_t>(line)];
  // A single-line row starts at the first character shown; the minimum keeps substr within the
  // row.
  const DWORD first = std::min(Multi(style) ? l.start : s.firstChar, l.start + l.length);
  const std::u16string_view row = std::u16string_view(shown).substr(first, l.start + l.length - first);
  std::size_t fit = ctl_Fit(edit, row, x - f.left);
  // The nearer edge of the character under the point.
  if (fit < row.size()) {
    const int before = ctl_TextWidth(edit, row.substr(0, fit));
    const int after = ctl_TextWidth(edit, row.substr(0, fit + 1));
    // With characters 7 pixels wide, a point 11 pixels in has 1 fitting character with edges at 7
    // and 14. It is 4 from the left edge and 3 from the right, so the answer moves on to 2; at 10
    // pixels it stays 1.
    if (x - f.left - before > after - (x - f.left)) ++fit;
  }
  return first + static_cast<DWORD>(fit);
}

// The character nearest a client point, and its line.
std::pair<DWORD, int> CharFromPos(HWND edit, const EditState& s, POINT at) {
  const std::vector<Line> lines = Layout(edit, s);
  const RECT f = Format(edit, s);
  const int height = ctl_LineHeight(edit);
  int line = 0;
  if (Multi(ctl_Style(edit))) {
    // Integer division rounds towards zero, which would put a point just above the rectangle on
    // the first line shown. The second form rounds down: with 16-pixel lines, 1 to 16 pixels above
    // is line -1 and 17 pixels above is line -2, relative to the top line.
    line = s.firstLine + (at.y >= f.top ? (at.y - f.top) / height : -1 - (f.top - at.y - 1) / height);
  }
  line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
  return {CharInLine(edit, s, lines, line, at.x), line};
}

// The top left corner of a character in client coordinates. A line scrolled off the top gives a y
// above the rectangle, and a character before the first one shown gives the left edge.
POINT PosFromChar(HWND edit, const EditState& s, DWORD index) {
  const DWORD style = ctl_Style(edit);
  const std::vector<Line> lines = Layout(edit, s);
  const RECT f = Format(edit, s);
  const int line = LineOf(lines, index);
  const std::u16string shown = Shown(s, style);
  const DWORD first = std::min<DWORD>(Multi(style) ? lines[static_cast<std::size_t>(line)].start : s.firstChar,
                                      static_cast<DWORD>(shown.size()));
  index = std::min<DWORD>(index, static_cast<DWORD>(shown.size()));
  const int x = index >= first ? ctl_TextWidth(edit, std::u16string_view(shown).substr(first, index - first)) : 0;
  return POINT{f.left + x, f.top + (Multi(style) ? (line - s.firstLine) * ctl_LineHeight(edit) : 0)};
}

#if CTL_DRAWING
void Paint(HWND edit, WPARAM dcParam) {
  auto s = ctl_Get<EditState>(edit);
  if (!s) return;
  const DWORD style = ctl_Style(edit);
  // Read-only and disabled edits ask the parent for the colours of a static control and default to
  // the button face.
  const bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(edit);
  CtlPaint p(edit, dcParam, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, readOnly ? COLOR_BTNFACE : COLOR_WINDOW);
  if (p.dc == nullptr) return;
  HDC dc = p.dc;
  FillRect(dc, &p.client, p.background);
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(edit, GWL_EXSTYLE));
  if (exStyle & WS_EX_CLIENTEDGE) ctl_Edge(dc, p.client, true);
  else if (style & WS_BORDER) ctl_Frame(dc, p.client, COLOR_WINDOWFRAME);
  const RECT f = Format(edit, *s);
  // Cuts rows that are too wide or partly visible at the format rectangle. It comes after the
  // background and border, which lie outside that rectangle.
  IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
  const std::vector<Line> lines = Layout(edit, *s);
  const std::u16string shown = Shown(*s, style);
  const int height = ctl_LineHeight(edit);
  // The selection is hidden without focus unless ES_NOHIDESEL is set.
  const bool showSel = p.focused || (style & ES_NOHIDESEL);
  const DWORD selStart = s->core.SelStart();
  const DWORD selEnd = s->core.SelEnd();
  const int textColour = p.enabled ? -1 : COLOR_GRAYTEXT;
  for (std::size_t i = Multi(style) ? static_cast<std::size_t>(s->firstLine) : 0; i < lines.size(); ++i) {
    const int y = f.top + static_cast<int>(i - (Multi(style) ? static_cast<std::size_t>(s->firstLine) : 0)) * height;
    if (y >= f.bottom) break;
    const DWORD end = lines[i].start + lines[i].length;
    // Clamped so that a horizontal scroll position past the end gives an empty row instead of a
    // negative length.
    const DWORD first = std::min(Multi(style) ? lines[i].start : s->firstChar, end);
    const std::u16string_view row = std::u16string_view(shown).substr(first, end - first);
    int x = f.left;
    const int rowWidth = ctl_TextWidth(edit, row);
    if ((style & ES_CENTER) == ES_CENTER) x += (f.right - f.left - rowWidth) / 2;
    else if (style & ES_RIGHT) x += f.right - f.left - rowWidth;
    // The rectangle reaches past the right side by the row's width, so that the clip region, not
    // the text rectangle, cuts the row.
    ctl_Text(dc, row, RECT{x, y, f.right + rowWidth, y + height}, DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS, textColour);
    // The selected part over a highlight.
    const DWORD a = std::max(selStart, first);
    const DWORD b = std::min(selEnd, end);
    if (showSel && a < b) {
      const int left = x + ctl_TextWidth(edit, row.substr(0, a - first));
      const int right = x + ctl_TextWidth(edit, row.substr(0, b - first));
      ctl_Fill(dc, RECT{left, y, right, y + height}, COLOR_HIGHLIGHT);
      ctl_Text(dc, row.substr(a - first, b - a), RECT{left, y, right + 1, y + height}, DT_SINGLELINE | DT_NOPREFIX,
               COLOR_HIGHLIGHTTEXT);
    }
  }
  // The caret is a bar one pixel wide, drawn last so that it lies over the text, and left out
  // while there is a selection.
  if (p.focused && selStart == selEnd) {
    const POINT caret = PosFromChar(edit, *s, s->core.caret);
    ctl_Fill(dc, RECT{caret.x, caret.y, caret.x + 1, caret.y + height}, COLOR_WINDOWTEXT);
  }
}
#else
// Without drawing, the object is made just for what its constructor and destructor do: one paint
// begun and ended.
void Paint(HWND edit, WPARAM dcParam) { CtlPaint p(edit, dcParam, 0, COLOR_WINDOW); }
#endif

// The message may be null when the asker has no particular key in mind; the general answer is then
// given.
LRESULT DialogCode(DWORD style, const MSG* msg) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  // A multi-line edit takes Enter for itself with ES_WANTRETURN; otherwise Enter presses the default button.
  if (Multi(style) && (style & ES_WANTRETURN) && msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    code |= DLGC_WANTALLKEYS;
  }
  return code;
}

// Cut, copy, paste and clear, as the keyboard or WM_CUT / WM_COPY / WM_PASTE / WM_CLEAR ask.
void Clip(HWND edit, EditState& s, UINT message) {
  const DWORD style = ctl_Style(edit);
  // Taken before anything changes, as cut needs the text after the read-only check has let it
  // through.
  const std::u16string selected = s.core.text.substr(s.core.SelStart(), s.core.SelEnd() - s.core.SelStart());
  // Nothing is copied from a password control, and an empty selection leaves the earlier clipboard
  // text alone.
  if ((message == WM_COPY || message == WM_CUT) && (s.password != 0 || selected.empty())) return;
  if (message == WM_COPY || message == WM_CUT) Clipboard() = selected;
  // A cut in a read-only control has already copied by now and ends here without removing
  // anything.
  if (message == WM_COPY || (style & ES_READONLY)) return;
  if (message == WM_PASTE) {
    std::u16string pasted = Clipboard();
    // A single-line control takes the text up to the first CR or LF: "ab", a break and "cd" paste
    // as "ab". Without a break, npos keeps the whole text.
    if (!Multi(style)) pasted = pasted.substr(0, pasted.find_first_of(u"\r\n"));
    const bool fits = s.core.Replace(pasted, true, false);
    AfterChange(edit, s, !fits);
    return;
  }
  if (selected.empty()) return;
  s.core.Replace(u"", true, false);
  AfterChange(edit, s, false);
}

// Movement keys work out a new caret in `to` and break to the shared end; keys that edit or do
// nothing return from the switch, so they skip that end.
void KeyDown(HWND edit, EditState& s, WPARAM key) {
  const DWORD style = ctl_Style(edit);
  const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  const bool control = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
  EditCore& c = s.core;
  const auto size = static_cast<DWORD>(c.text.size());
  DWORD to = c.caret;
  switch (key) {
    case VK_LEFT:
      // Without Shift, a selection collapses to its near side instead of the caret moving on by
      // one. This comes before the Ctrl test, so Ctrl+Left with a selection collapses it too.
      if (!shift && c.anchor != c.caret) to = c.SelStart();
      else if (control) to = WordMove(s, c.caret, false);
      else if (to > 0) to -= (to >= 2 && c.text.compare(to - 2, 2, u"\r\n") == 0) ? 2 : 1;
      break;
    case VK_RIGHT:
      if (!shift && c.anchor != c.caret) to = c.SelEnd();
      else if (control) to = WordMove(s, c.caret, true);
      else if (to < size) to += (c.text.compare(to, 2, u"\r\n") == 0) ? 2 : 1;
      break;
    case VK_HOME:
    case VK_END: {
      const std::vector<Line> lines = Layout(edit, s);
      const Line& l = lines[static_cast<std::size_t>(LineOf(lines, c.caret))];
      if (control || !Multi(style)) to = key == VK_HOME ? 0 : size;
      else to = key == VK_HOME ? l.start : l.start + l.length;
      break;
    }
    case VK_UP:
    case VK_DOWN: {
      if (!Multi(style)) {
        if (key == VK_UP && to > 0) --to;
        if (key == VK_DOWN && to < size) ++to;
        break;
      }
      const std::vector<Line> lines = Layout(edit, s);
      const int target = LineOf(lines, c.caret) + (key == VK_UP ? -1 : 1);
      // Past the first or last line `to` remains the caret, and the shared end still collapses a
      // selection when Shift is up.
      if (target < 0 || target >= static_cast<int>(lines.size())) break;
      // Keeps the column by pixel position rather than by character count, since character widths
      // can differ.
      to = CharInLine(edit, s, lines, target, PosFromChar(edit, s, c.caret).x);
      break;
    }
    case VK_DELETE:
      if (style & ES_READONLY) return;
      if (shift) {
        Clip(edit, s, WM_CUT);
        return;
      }
      if (c.anchor == c.caret) {
        if (c.caret >= size) return;
        // Selects the next character, or the whole CR LF, so that Replace removes it like a
        // selection. Undo therefore brings it back selected.
        c.caret += c.text.compare(c.caret, 2, u"\r\n") == 0 ? 2 : 1;
      }
      c.Replace(u"", true, false);
      AfterChange(edit, s, false);
      return;
    case kInsertKey:
      if (control) Clip(edit, s, WM_COPY);
      else if (shift) Clip(edit, s, WM_PASTE);
      return;
    case VK_BACK:
    case VK_RETURN: {
      // These keys type their character at once (the queue makes no character for them).
      const WCHAR typed = static_cast<WCHAR>(key);
      if (key == VK_RETURN && !Multi(style)) return;
      // VK_BACK and VK_RETURN equal the characters they type. If a WM_CHAR for the key does
      // arrive, it matches this value and is dropped, so the key does not act twice.
      s.swallow = typed;
      Typed(edit, s, edit_Type(c, typed, style));
      return;
    }
    default:
      return;
  }
  c.caret = to;
  // With Shift held the anchor stays, so the selection stretches from it to the new caret.
  if (!shift) c.anchor = to;
  Moved(edit, s);
}

LRESULT EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      // The state must exist before the other messages are handled, as they fall through to
      // DefWindowProcW while none is attached. It is dropped at WM_NCDESTROY.
      auto state = std::make_shared<EditState>();
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create != nullptr) {
        const auto style = static_cast<DWORD>(create->style);
        if ((style & ES_PASSWORD) && !Multi(style)) state->password = kDefaultPassword;
        // A name that begins with 0xFFFF is a resource ordinal, not a string, so it does not
        // become the text.
        if (create->lpszName != nullptr && create->lpszName[0] != 0xFFFF) state->core.text = create->lpszName;
      }
      ctl_Attach(edit, std::move(state));
      return DefWindowProcW(edit, message, wParam, lParam);
    }
    case WM_NCDESTROY:
      ctl_Detach(edit);
      return 0;
    default:
      break;
  }
  // Holding this shared pointer keeps the state alive to the end of the message, even if a
  // parent's handler destroys the control during a notification.
  auto s = ctl_Get<EditState>(edit);
  if (!s) return DefWindowProcW(edit, message, wParam, lParam);
  EditCore& c = s->core;
  const DWORD style = ctl_Style(edit);
  switch (message) {
    case WM_GETDLGCODE:
      return DialogCode(style, reinterpret_cast<const MSG*>(lParam));
    case WM_SETTEXT: {
      DefWindowProcW(edit, message, wParam, lParam);
      // Setting the text ignores the limit, which applies to insertions, and clears the undo step
      // and the modified flag.
      c.SetText(lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      s->firstLine = 0;
      s->firstChar = 0;
      InvalidateRect(edit, nullptr, TRUE);
      // A multi-line control sends no change notifications for WM_SETTEXT.
      if (!Multi(style)) Changed(edit, false);
      return TRUE;
    }
    case WM_GETTEXT:
      return usr_CopyText(c.text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(c.text.size());
    case EM_GETSEL:
      return edit_GetSel(c, wParam, lParam);
    case EM_SETSEL:
      c.Select(static_cast<LONG_PTR>(static_cast<INT_PTR>(wParam)), lParam);
      Moved(edit, *s);
      return 0;
    case EM_REPLACESEL: {
      // wParam says whether the replacement can be undone; if not, the earlier undo step is lost
      // as well.
      const bool fits = c.Replace(lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"", wParam != 0, false);
      AfterChange(edit, *s, !fits);
      return 0;
    }
    case EM_LIMITTEXT:
      // Text already longer than the new limit is kept; Replace then finds no room for more.
      c.limit = wParam == 0 ? (Multi(style) ? kNoLimitMulti : kNoLimitSingle) : static_cast<DWORD>(std::min<WPARAM>(wParam, kNoLimitMulti));
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(c.limit);
    case EM_SETREADONLY:
      // Only the style bit is stored; typing, clipboard actions and painting read it from there.
      SetWindowLongW(edit, GWL_STYLE, static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      InvalidateRect(edit, nullptr, TRUE);
      return TRUE;
    case EM_GETMODIFY:
      return c.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      c.modified = wParam != 0;
      return 0;
    case EM_CANUNDO:
      return c.canUndo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: {
      // Undoing swaps the two states, so a second undo redoes the change.
      const bool undone = c.Undo();
      if (undone) AfterChange(edit, *s, false);
      // A single-line control always answers TRUE.
      return undone || !Multi(style) ? TRUE : FALSE;
    }
    case EM_EMPTYUNDOBUFFER:
      c.canUndo = false;
      c.typingRun = false;
      c.undoText.clear();
      return 0;
    case EM_SETPASSWORDCHAR:
      if (Multi(style)) return 0;
      s->password = static_cast<WCHAR>(wParam);
      // Keeps ES_PASSWORD in step with the character for code that looks at the style.
      SetWindowLongW(edit, GWL_STYLE, static_cast<LONG>(wParam != 0 ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD)));
      // The shown characters have new widths, so the caret may no longer be in view.
      ScrollCaret(edit, *s);
      InvalidateRect(edit, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return s->password;
    case EM_SETWORDBREAKPROC:
      s->wordBreak = reinterpret_cast<EDITWORDBREAKPROCW>(lParam);
      InvalidateRect(edit, nullptr, TRUE);
      return 0;
    case EM_GETWORDBREAKPROC:
      return reinterpret_cast<LRESULT>(s->wordBreak);
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = Format(edit, *s);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (!Multi(style)) return 0;
      // A null rectangle returns the control to the default one.
      s->customRect = lParam != 0;
      if (lParam != 0) s->format = *reinterpret_cast<const RECT*>(lParam);
      if (message == EM_SETRECT) InvalidateRect(edit, nullptr, TRUE);
      return 0;
    case EM_SETMARGINS: {
      // EC_USEFONTINFO takes a sixth of the line height: 2 pixels for a 16-pixel line, and at
      // least 1.
      const int fontMargin = std::max(1, ctl_LineHeight(edit) / 6);
      if (wParam & EC_LEFTMARGIN) s->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? fontMargin : LOWORD(lParam);
      if (wParam & EC_RIGHTMARGIN) s->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? fontMargin : HIWORD(lParam);
      InvalidateRect(edit, nullptr, TRUE);
      return 0;
    }
    case EM_GETMARGINS:
      return MAKELRESULT(s->leftMargin, s->rightMargin);
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(Layout(edit, *s).size());
    case EM_LINEINDEX: {
      const std::vector<Line> lines = Layout(edit, *s);
      // A line of -1 asks for the line with the caret.
      const auto line = static_cast<INT_PTR>(wParam) == -1 ? LineOf(lines, c.caret) : static_cast<INT_PTR>(wParam);
      if (line < 0 || line >= static_cast<INT_PTR>(lines.size())) return -1;
      return lines[static_cast<std::size_t>(line)].start;
    }
    case EM_LINELENGTH: {
      const std::vector<Line> lines = Layout(edit, *s);
      const auto index = static_cast<INT_PTR>(wParam);
      if (index == -1) {
        // The unselected characters of the lines that hold the selection.
        const Line& first = lines[static_cast<std::size_t>(LineOf(lines, c.SelStart()))];
        const Line& last = lines[static_cast<std::size_t>(LineOf(lines, c.SelEnd()))];
        // For "hello world" on one line with 2 to 5 selected this is 2 + 11 - 5 = 8. The minimum
        // covers a selection that ends inside a CR LF, past the line's length, where the
        // difference would go below zero.
        return static_cast<LRESULT>(c.SelStart() - first.start) +
               static_cast<LRESULT>(last.start + last.length) - static_cast<LRESULT>(std::min(c.SelEnd(), last.start + last.length));
      }
      if (index < 0 || index > static_cast<INT_PTR>(c.text.size())) return 0;
      return lines[static_cast<std::size_t>(LineOf(lines, static_cast<DWORD>(index)))].length;
    }
    case EM_LINEFROMCHAR: {
      const std::vector<Line> lines = Layout(edit, *s);
      const auto index = static_cast<INT_PTR>(wParam);
      if (index == -1) return LineOf(lines, c.SelStart());
      // An index outside the text is clamped, so it answers with the first or last line.
      return LineOf(lines, static_cast<DWORD>(std::min<INT_PTR>(std::max<INT_PTR>(index, 0), static_cast<INT_PTR>(c.text.size()))));
    }
    case EM_GETLINE: {
      if (lParam == 0) return 0;
      const std::vector<Line> lines = Layout(edit, *s);
      const std::size_t line = Multi(style) ? wParam : 0;
      if (line >= lines.size()) return 0;
      // The buffer's first WORD holds its capacity in characters; the line is copied without a terminator.
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // Must be read before the copy, which overwrites the buffer's first WORD.
      const std::size_t capacity = static_cast<WORD>(buffer[0]);
      const std::size_t count = std::min<std::size_t>(capacity, lines[line].length);
      std::copy_n(c.text.data() + lines[line].start, count, buffer);
      return static_cast<LRESULT>(count);
    }
    case EM_GETFIRSTVISIBLELINE:
      return Multi(style) ? s->firstLine : static_cast<LRESULT>(s->firstChar);
    case EM_LINESCROLL: {
      if (!Multi(style)) return FALSE;
      const int count = static_cast<int>(Layout(edit, *s).size());
      // The last line may be scrolled up to the top of the view, but not beyond it.
      s->firstLine = std::clamp(s->firstLine + static_cast<int>(lParam), 0, std::max(count - 1, 0));
      InvalidateRect(edit, nullptr, TRUE);
      return TRUE;
    }
    case EM_SCROLL: {
      if (!Multi(style)) return FALSE;
      const int page = VisibleLines(edit, *s);
      const int delta = wParam == kScrollLineUp ? -1 : wParam == kScrollLineDown ? 1 : wParam == kScrollPageUp ? -page
                        : wParam == kScrollPageDown ? page : 0;
      const int count = static_cast<int>(Layout(edit, *s).size());
      const int before = s->firstLine;
      s->firstLine = std::clamp(s->firstLine + delta, 0, std::max(count - 1, 0));
      InvalidateRect(edit, nullptr, TRUE);
      return MAKELRESULT(static_cast<WORD>(s->firstLine - before), TRUE);
    }
    case EM_SCROLLCARET:
      ScrollCaret(edit, *s);
      InvalidateRect(edit, nullptr, TRUE);
      return TRUE;
    case EM_SETTABSTOPS: {
      if (!Multi(style)) return FALSE;
      const auto* stops = reinterpret_cast<const int*>(lParam);
      s->tabStops.assign(stops != nullptr ? stops : nullptr, stops != nullptr ? stops + wParam : nullptr);
      InvalidateRect(edit, nullptr, TRUE);
      return TRUE;
    }
    case EM_POSFROMCHAR: {
      // The index just past the last character is accepted and gives the end of the text.
      if (wParam > c.text.size()) return -1;
      const POINT at = PosFromChar(edit, *s, static_cast<DWORD>(wParam));
      return MAKELRESULT(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    }
    case EM_CHARFROMPOS: {
      // The halves are sign-extended, because a point can lie left of or above the client area.
      const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      const auto found = CharFromPos(edit, *s, at);
      return MAKELRESULT(static_cast<WORD>(found.first), static_cast<WORD>(found.second));
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
      Clip(edit, *s, message);
      return 0;
    case WM_CHAR: {
      const auto typed = static_cast<WCHAR>(wParam);
      if (s->swallow != 0 && s->swallow == typed) {
        s->swallow = 0;
        return 0;
      }
      switch (typed) {
        case kCtrlA: c.Select(0, -1); Moved(edit, *s); return 0;
        case kCtrlC: Clip(edit, *s, WM_COPY); return 0;
        case kCtrlX: Clip(edit, *s, WM_CUT); return 0;
        case kCtrlV: Clip(edit, *s, WM_PASTE); return 0;
        // Sent as a message so that the keyboard takes the same path as EM_UNDO.
        case kCtrlZ: SendMessageW(edit, EM_UNDO, 0, 0); return 0;
        default: break;
      }
      Typed(edit, *s, edit_Type(c, typed, style));
      return 0;
    }
    case WM_KEYDOWN:
      KeyDown(edit, *s, wParam);
      return 0;
    case WM_KEYUP:
      // Once the key is up, a later WM_CHAR with the same character is a new one and must be
      // typed.
      s->swallow = 0;
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(edit);
      const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      c.caret = CharFromPos(edit, *s, at).first;
      // A plain click drops the selection; with Shift held the anchor stays and the click extends
      // it.
      if (GetKeyState(static_cast<int>(VK_SHIFT)) >= 0) c.anchor = c.caret;
      Moved(edit, *s);
      return 0;
    }
    case WM_LBUTTONUP:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The caret and the highlight depend on the focus, so both changes need a repaint.
      InvalidateRect(edit, nullptr, TRUE);
      ctl_Notify(edit, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(edit, nullptr, TRUE);
      return 0;
    case WM_SIZE:
      // A new width can wrap the text differently and move the caret to another line.
      ScrollCaret(edit, *s);
      return 0;
    case WM_SETFONT: {
      // The default handler stores the font first, so that the repaint measures with the new one.
      const LRESULT result = DefWindowProcW(edit, message, wParam, lParam);
      if (lParam != 0) InvalidateRect(edit, nullptr, TRUE);
      return result;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased; painting fills the client area itself, which avoids
      // flicker.
      return 1;
    case WM_PAINT:
      Paint(edit, wParam);
      return 0;
    default:
      return DefWindowProcW(edit, message, wParam, lParam);
  }
}

}  // namespace

// The anchor is the fixed end and the caret the moving one. A negative or too large end means the
// end of the text, so Select(0, -1) selects everything, and in a text of 10 characters Select(2,
// 99) gives 2 to 10.
void EditCore::Select(LONG_PTR start, LONG_PTR end) {
  const auto size = static_cast<LONG_PTR>(text.size());
  typingRun = false;
  if (start == -1) {
    // No selection: the caret stays where the selection ended.
    anchor = caret;
    return;
  }
  if (start < 0 || start > size) start = size;
  if (end < 0 || end > size) end = size;
  anchor = static_cast<DWORD>(start);
  caret = static_cast<DWORD>(end);
}

// Replaces the selection and leaves the caret after the inserted text. The result is false when
// the limit cut the insertion; the part that fitted is in place even then.
bool EditCore::Replace(std::u16string_view insert, bool undoable, bool typing) {
  const DWORD start = std::min<DWORD>(SelStart(), static_cast<DWORD>(text.size()));
  const DWORD end = std::min<DWORD>(SelEnd(), static_cast<DWORD>(text.size()));
  if (!undoable) {
    canUndo = false;
    // In a run of typed characters the snapshot from the run's start is kept, so one undo removes
    // the whole run. Any other undoable change takes a new snapshot.
    typingRun = false;
  } else if (!(typing && typingRun)) {
    undoText = text;
    undoAnchor = anchor;
    undoCaret = caret;
    canUndo = true;
  }
  typingRun = typing;
  const std::size_t kept = text.size() - (end - start);
  // The selection's characters are freed before counting: with a limit of 10, 8 characters and 3
  // selected, 5 are kept, so 5 of an insertion of 7 go in. The comparison also stops the unsigned
  // subtraction from wrapping.
  const std::size_t room = limit > kept ? limit - kept : 0;
  const bool cut = insert.size() > room;
  if (cut) insert = insert.substr(0, room);
  text.replace(start, end - start, insert);
  anchor = caret = start + static_cast<DWORD>(insert.size());
  return !cut;
}

bool EditCore::Undo() {
  if (!canUndo) return false;
  // Swapping instead of copying leaves the undone state in the undo fields, ready for the next
  // Undo to restore.
  std::swap(text, undoText);
  std::swap(anchor, undoAnchor);
  std::swap(caret, undoCaret);
  typingRun = false;
  return true;
}

void EditCore::SetText(std::u16string_view value) {
  text.assign(value);
  anchor = caret = 0;
  modified = false;
  canUndo = false;
  typingRun = false;
  undoText.clear();
}

// Handles Backspace, line breaks, tabs and the style's character filters, then makes one call to
// Replace. A rejected character returns an empty result, for which Typed sends nothing.
EditTyping edit_Type(EditCore& core, WCHAR c, DWORD style) {
  EditTyping result;
  if (style & ES_READONLY) return result;
  std::u16string insert;
  if (c == VK_BACK) {
    if (core.anchor == core.caret) {
      if (core.caret == 0) return result;
      // Selects the character before the caret, or both halves of a CR LF, so that the Replace
      // below deletes it with an empty insertion.
      core.anchor = core.caret - ((core.caret >= 2 && core.text.compare(core.caret - 2, 2, u"\r\n") == 0) ? 2 : 1);
    }
  } else if (c == VK_RETURN) {
    if (!(style & ES_MULTILINE)) return result;
    insert = u"\r\n";
  } else if (c == VK_TAB) {
    if (!(style & ES_MULTILINE)) return result;
    insert.assign(1, c);
  } else if (c < 0x20) {
    return result;
  } else if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
    return result;
  } else {
    WCHAR typed = c;
    // Only the letters a to z and A to Z are converted; other letters go in as typed.
    if ((style & ES_UPPERCASE) && typed >= u'a' && typed <= u'z') typed = static_cast<WCHAR>(typed - u'a' + u'A');
    if ((style & ES_LOWERCASE) && typed >= u'A' && typed <= u'Z') typed = static_cast<WCHAR>(typed - u'A' + u'a');
    insert.assign(1, typed);
  }
  const std::u16string before = core.text;
  result.full = !core.Replace(insert, true, true);
  // Found by comparing the texts: a character refused by the limit leaves them equal, so the
  // parent hears only EN_MAXTEXT.
  result.changed = core.text != before;
  return result;
}

LRESULT edit_GetSel(const EditCore& core, WPARAM startOut, LPARAM endOut) {
  // The pointers are optional and receive the full 32-bit positions, also where the return value
  // can only be -1.
  if (startOut != 0) *reinterpret_cast<DWORD*>(startOut) = core.SelStart();
  if (endOut != 0) *reinterpret_cast<DWORD*>(endOut) = core.SelEnd();
  // Positions beyond 65535 do not fit the answer's halves.
  const DWORD start = core.SelStart();
  const DWORD end = core.SelEnd();
  return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELRESULT(start, end);
}

// Makes EditProc the window procedure of windows created with the class "EDIT".
void ctl_RegisterEdit() { usr_RegisterBuiltinClass(u"EDIT", EditProc, 0); }
