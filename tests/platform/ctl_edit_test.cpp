// Edit controls: typing under the limit and the style's rules, selection, undo, the modified flag, the password
// character, line queries of multi-line text, word wrapping through a word-break procedure, the format rectangle,
// and what the control paints.
#include <cstring>

#include "ctl_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using namespace ctltest;

using Edits = ControlTest;

// Drives edit controls with messages and compares their text, selection, notifications and pixels
// with literal expectations. A typical test makes an edit under the fixture's host, acts on it,
// and reads the result with All and Heard. Heard empties the host's record as it reads, so a call
// whose result is dropped marks the point from which notifications count. All asks for the length,
// adds one for the terminator and cuts the string to the count copied. Type sends characters
// straight to the window, so it needs neither focus nor key translation.
std::u16string All(HWND edit) {
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Sends one WM_CHAR per UTF-16 unit with a repeat count of 1. The calls are synchronous, so every
// notification is in the host's record on return. Backspace and Return go in as the characters \b
// and \r.
void Type(HWND edit, std::u16string_view text) {
  for (char16_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

TEST_F(Edits, TypingFollowsTheStyleAndTheLimit) {
  // One row is one fresh edit. In the row with limit 2, a and b are accepted and give an EN_UPDATE
  // and EN_CHANGE pair each, while c adds nothing to the text and gives EN_MAXTEXT alone.
  // Characters refused by the style, such as the a under ES_NUMBER, give no notification.
  struct Case {
    const char* name;
    DWORD style;
    WPARAM limit;  // 0: the default
    std::u16string typed;
    std::u16string text;
    std::vector<WORD> heard;
  };
  const std::vector<WORD> change{EN_UPDATE, EN_CHANGE};
  const Case cases[] = {
      {"plain", 0, 0, u"ab", u"ab", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"limit reached", 0, 2, u"abc", u"ab", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_MAXTEXT}},
      {"read-only", ES_READONLY, 0, u"ab", u"", {}},
      {"digits only", ES_NUMBER, 0, u"a1", u"1", change},
      {"upper case", ES_UPPERCASE, 0, u"aB", u"AB", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"lower case", ES_LOWERCASE, 0, u"Q", u"q", change},
      {"backspace on empty text", 0, 0, u"\b", u"", {}},
      {"backspace", 0, 0, u"x\b", u"", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"return in a single line", 0, 0, u"\r", u"", {}},
      {"return in many lines", ES_MULTILINE, 0, u"a\rb", u"a\r\nb", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = Make(u"EDIT", c.style);
    if (c.limit != 0) SendMessageW(edit, EM_LIMITTEXT, c.limit, 0);
    // Drops whatever making the edit and setting its limit may have reported, so that the
    // comparison covers the typing alone.
    Heard();
    Type(edit, c.typed);
    EXPECT_EQ(All(edit), c.text);
    Notes expected;
    for (WORD code : c.heard) expected.emplace_back(kId, code);
    EXPECT_EQ(Heard(), expected);
    DestroyWindow(edit);
  }
}

TEST_F(Edits, LimitsAndReplacingAnswerAsDocumented) {
  HWND single = Make(u"EDIT", 0);
  HWND multi = Make(u"EDIT", ES_MULTILINE);
  EXPECT_EQ(SendMessageW(single, EM_GETLIMITTEXT, 0, 0), 0x7FFF) << "the default";
  // A limit of 0 asks for the largest one, which differs by kind: 0x7FFFFFFE for a single line and
  // 0xFFFFFFFF for many. The second is compared as a DWORD, so the width and sign of LRESULT play
  // no part.
  SendMessageW(single, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(single, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  SendMessageW(multi, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(multi, EM_GETLIMITTEXT, 0, 0)), 0xFFFFFFFFu);

  // WM_SETTEXT is not held to the limit; typing and EM_REPLACESEL are.
  SendMessageW(single, EM_LIMITTEXT, 4, 0);
  SetWindowTextW(single, u"abcdef");
  EXPECT_EQ(All(single), u"abcdef");
  // The text already exceeds its limit of 4. Replacing characters 1 to 4 leaves "af", so there is
  // room for 4 - 2 = 2 characters: X and Y go in, Z is cut and EN_MAXTEXT follows the change
  // notifications.
  SendMessageW(single, EM_SETSEL, 1, 5);
  Heard();
  SendMessageW(single, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"XYZ"));
  EXPECT_EQ(All(single), u"aXYf");
  EXPECT_EQ(Heard(), (Notes{{kId, EN_UPDATE}, {kId, EN_CHANGE}, {kId, EN_MAXTEXT}}));
  // A multi-line edit's WM_SETTEXT does not notify; a single-line one does.
  SetWindowTextW(multi, u"x");
  EXPECT_EQ(Heard(), Notes{});
  SetWindowTextW(single, u"x");
  EXPECT_EQ(Heard(), (Notes{{kId, EN_UPDATE}, {kId, EN_CHANGE}}));
  // Read-only still takes EM_REPLACESEL.
  SendMessageW(single, EM_SETREADONLY, TRUE, 0);
  EXPECT_NE(GetWindowLongW(single, GWL_STYLE) & ES_READONLY, 0);
  SendMessageW(single, EM_SETSEL, 0, -1);
  SendMessageW(single, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"set"));
  EXPECT_EQ(All(single), u"set");
}

TEST_F(Edits, SelectionIsOrderedClampedAndPacked) {
  struct Case {
    const char* name;
    LONG_PTR start;
    LONG_PTR end;
    DWORD selStart;
    DWORD selEnd;
  };
  // Both ends are clamped to the text, then put in order. A start of -5 counts as past the end: it
  // becomes 6, and ordered with 1 it gives 1 to 6. An end of -1 means the end of the text, so 0
  // and -1 select all six characters.
  const Case cases[] = {
      {"forward", 1, 3, 1, 3},
      {"backward", 4, 2, 2, 4},
      {"all", 0, -1, 0, 6},
      {"beyond the text", 2, 99, 2, 6},
      {"negative start", -5, 1, 1, 6},
  };
  HWND edit = Make(u"EDIT", 0, u"abcdef");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    // 99 is no valid position in this text, so an output the control leaves unwritten fails the
    // comparison.
    DWORD start = 99, end = 99;
    const LRESULT packed = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, c.selStart);
    EXPECT_EQ(end, c.selEnd);
    EXPECT_EQ(packed, MAKELRESULT(c.selStart, c.selEnd));
  }
  // -1 as the start drops the selection where it ended.
  SendMessageW(edit, EM_SETSEL, 1, 3);
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  DWORD start = 0, end = 0;
  ASSERT_TRUE(plat_GetTextSelection(edit, &start, &end));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 3u);
  // Keys move the caret; Shift extends.
  ASSERT_TRUE(plat_PressKey(edit, VK_HOME, FALSE));
  ASSERT_TRUE(plat_PressKey(edit, VK_RIGHT, TRUE));
  ASSERT_TRUE(plat_PressKey(edit, VK_RIGHT, TRUE));
  plat_GetTextSelection(edit, &start, &end);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 2u);
  ASSERT_TRUE(plat_PressKey(edit, VK_DELETE, FALSE));
  EXPECT_EQ(All(edit), u"cdef");
  ASSERT_TRUE(plat_PressKey(edit, VK_END, FALSE));
  ASSERT_TRUE(plat_PressKey(edit, VK_BACK, FALSE));
  EXPECT_EQ(All(edit), u"cde");
  EXPECT_FALSE(plat_GetTextSelection(host_, &start, &end));
}

TEST_F(Edits, UndoSwapsOneStepAndTypingIsOneStep) {
  HWND edit = Make(u"EDIT", ES_MULTILINE, u"start");
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), FALSE) << "multi-line: nothing to undo";
  // Puts the caret behind "start" so that the typing appends.
  SendMessageW(edit, EM_SETSEL, 5, 5);
  Type(edit, u" more");
  EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), TRUE);
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), TRUE);
  Heard();
  EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), TRUE);
  EXPECT_EQ(All(edit), u"start") << "the whole typing run";
  EXPECT_EQ(Heard(), (Notes{{kId, EN_UPDATE}, {kId, EN_CHANGE}}));
  // Undo stores what it replaced, so a second undo brings the typed run back. WM_UNDO and EM_UNDO
  // work on the same single step.
  EXPECT_EQ(SendMessageW(edit, WM_UNDO, 0, 0), TRUE);
  EXPECT_EQ(All(edit), u"start more") << "undo of the undo";
  // A replacement that cannot be undone empties the buffer; so does WM_SETTEXT, which also clears the flag.
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), FALSE);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"?"));
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), TRUE);
  SetWindowTextW(edit, u"new");
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), FALSE);
  HWND single = Make(u"EDIT", 0);
  EXPECT_EQ(SendMessageW(single, EM_UNDO, 0, 0), TRUE) << "a single-line edit always answers TRUE";
}

TEST_F(Edits, CutCopyPasteAndThePasswordCharacter) {
  HWND edit = Make(u"EDIT", 0, u"abc");
  // Cutting 1 to 3 leaves "a" with the caret behind it. Each paste leaves the caret after what it
  // put in, so two pastes give "a" + "bc" + "bc".
  SendMessageW(edit, EM_SETSEL, 1, 3);
  SendMessageW(edit, WM_CUT, 0, 0);
  EXPECT_EQ(All(edit), u"a");
  SendMessageW(edit, WM_PASTE, 0, 0);
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(All(edit), u"abcbc");

  HWND secret = Make(u"EDIT", ES_PASSWORD, u"pw");
  EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), 0x25CF) << "the version-6 black circle";
  SendMessageW(secret, EM_SETSEL, 0, -1);
  SendMessageW(secret, WM_COPY, 0, 0);  // a password is never copied
  // The clipboard should still hold "bc" from the cut. Pasting over the whole text shows it: had
  // the password been copied, the edit would now read "pw".
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(All(edit), u"bc");
  SendMessageW(secret, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_EQ(GetWindowLongW(secret, GWL_STYLE) & ES_PASSWORD, 0);
  EXPECT_EQ(SendMessageW(Make(u"EDIT", ES_MULTILINE | ES_PASSWORD), EM_GETPASSWORDCHAR, 0, 0), 0) << "not for many lines";
}

TEST_F(Edits, LineQueriesOfMultiLineText) {
  HWND edit = Make(u"EDIT", ES_MULTILINE | ES_AUTOHSCROLL, u"one\r\ntwo\r\n\r\nfour", 300, 100);
  struct Case {
    UINT message;
    WPARAM wParam;
    LRESULT answer;
  };
  const Case cases[] = {
      {EM_GETLINECOUNT, 0, 4},   {EM_LINEINDEX, 0, 0},     {EM_LINEINDEX, 1, 5},      {EM_LINEINDEX, 2, 10},
      {EM_LINEINDEX, 3, 12},     {EM_LINEINDEX, 4, -1},    {EM_LINELENGTH, 6, 3},     {EM_LINELENGTH, 10, 0},
      {EM_LINELENGTH, 13, 4},    {EM_LINEFROMCHAR, 0, 0},  {EM_LINEFROMCHAR, 4, 0},   {EM_LINEFROMCHAR, 5, 1},
      {EM_LINEFROMCHAR, 12, 3},  {EM_LINEFROMCHAR, 99, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << " with " << c.wParam);
    EXPECT_EQ(SendMessageW(edit, c.message, c.wParam, 0), c.answer);
  }
  // EM_GETLINE: the capacity in the buffer's first WORD, no terminator.
  WCHAR buffer[8] = {};
  buffer[0] = 2;
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 3, reinterpret_cast<LPARAM>(buffer)), 2);
  EXPECT_EQ(std::u16string(buffer, 2), u"fo");
  buffer[0] = 8;
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 9, reinterpret_cast<LPARAM>(buffer)), 0);
  // The unselected characters of the lines holding the selection.
  SendMessageW(edit, EM_SETSEL, 1, 7);
  EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, static_cast<WPARAM>(-1), 0), 1 + 1);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 5) << "the caret's line";
  // Scrolling.
  EXPECT_EQ(SendMessageW(edit, EM_LINESCROLL, 0, 2), TRUE);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  // Scrolling stops with the last line, index 3, at the top, not with the last full page.
  EXPECT_EQ(SendMessageW(edit, EM_LINESCROLL, 0, 99), TRUE);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  HWND single = Make(u"EDIT", 0, u"one\r\ntwo");
  EXPECT_EQ(SendMessageW(single, EM_GETLINECOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(single, EM_LINESCROLL, 0, 1), FALSE);
}

// Word-break procedure under which a comma ends its word and belongs to it. In "aaa,bbb,ccc"
// WB_LEFT from 6 walks back to 4, just after the comma; the other direction from 0 goes past the
// comma to 4, and from 8 it stops at the length, 11. It stays within 0 and length, so it reads no
// character outside the text.
int CommaBreaks(LPWSTR text, int current, int length, int action) {
  if (action == WB_ISDELIMITER) return current < length && text[current] == u',';
  int at = current;
  if (action == WB_LEFT) {
    while (at > 0 && text[at - 1] != u',') --at;
  } else {
    while (at < length && text[at] != u',') ++at;
    if (at < length) ++at;
  }
  return at;
}

TEST_F(Edits, WrappingBreaksWhereTheWordBreakProcedureSaysInsideTheFormatRectangle) {
  LOGFONTW lf{};
  lf.lfHeight = -14;
  std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
  const HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ kept = SelectObject(dc, font);
  SIZE fits{};
  // Measures six characters in the font the edit will use, so the rectangle below holds "aaa,bb"
  // exactly, whatever the font's widths are.
  GetTextExtentPoint32W(dc, u"aaa,bb", 6, &fits);
  // The font must leave the device context before the context is deleted, as the edit goes on
  // using it.
  SelectObject(dc, kept);
  DeleteDC(dc);

  HWND edit = Make(u"EDIT", ES_MULTILINE, u"aaa,bbb,ccc", 300, 100);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 1) << "wide enough for one line";
  const RECT narrow{0, 0, fits.cx, 100};
  SendMessageW(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
  RECT got{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_TRUE(EqualRect(&got, &narrow));
  // Without delimiters in the text the line breaks inside the word, after what fits.
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 6);
  // With this procedure the break after six characters moves back to the comma, so the lines
  // become "aaa,", "bbb," and "ccc", starting at 0, 4 and 8.
  SendMessageW(edit, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&CommaBreaks));
  EXPECT_EQ(SendMessageW(edit, EM_GETWORDBREAKPROC, 0, 0), reinterpret_cast<LRESULT>(&CommaBreaks));
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 4) << "after the comma that fits";
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 2, 0), 8);
  // The format rectangle goes back to the client area with a null rectangle.
  SendMessageW(edit, EM_SETRECT, 0, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 1);
  // A single-line edit keeps its own rectangle.
  HWND single = Make(u"EDIT", WS_BORDER, u"x", 100, 20);
  SendMessageW(single, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
  SendMessageW(single, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.left, 1 + 1) << "border and margin";
  EXPECT_EQ(got.right, 100 - 1 - 1);
  SendMessageW(single, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(5, 7));
  EXPECT_EQ(SendMessageW(single, EM_GETMARGINS, 0, 0), MAKELRESULT(5, 7));
  SendMessageW(single, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.left, 1 + 5);
  EXPECT_EQ(got.right, 100 - 1 - 7);
  // The edit goes first, because it still refers to the font.
  DestroyWindow(edit);
  DeleteObject(font);
}

// The text of a bordered box starts a pixel below the border, where the box has the height for it; the first
// row inside the border stays the box's background.
TEST_F(Edits, TheTextKeepsAPixelBelowTheBorder) {
  struct Case {
    const char* name;
    DWORD style;
    DWORD exStyle;
    int height;
    LONG top;  // of the format rectangle
  };
  const Case cases[] = {
      {"no border", 0, 0, 24, 0},
      {"thin border", WS_BORDER, 0, 24, 1 + 1},
      {"sunken edge", 0, WS_EX_CLIENTEDGE, 24, 2 + 1},
      {"sunken edge, many lines", ES_MULTILINE, WS_EX_CLIENTEDGE, 40, 2 + 1},
      {"too low for the pixel", 0, WS_EX_CLIENTEDGE, 4 + 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Full blocks fill their character cell from top to bottom, so text placed a pixel too high
    // would show up as ink in the row tested. In the lowest box a height of 5 less two edges of 2
    // leaves one row, so no pixel is spared and the top stays at 2.
    HWND edit = Make(u"EDIT", c.style, u"\u2588\u2588\u2588\u2588", 120, c.height, c.exStyle);
    RECT format{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(format.top, c.top);
    // Without a border the top is 0 and there is no row above the text to look at.
    if (c.top > 1) {
      const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
      EXPECT_GT(CountOf(edit, ink), 10);  // painted, and read below as painted
      HDC dc = GetDC(edit);
      for (int x = format.left; x < format.left + 20; ++x) EXPECT_NE(GetPixel(dc, x, c.top - 1), ink) << x;
      ReleaseDC(edit, dc);
    }
    DestroyWindow(edit);
  }
}

TEST_F(Edits, FocusNotificationsAndDialogCodes) {
  HWND edit = Make(u"EDIT", ES_MULTILINE | ES_WANTRETURN);
  Heard();
  SetFocus(edit);
  SetFocus(nullptr);
  EXPECT_EQ(Heard(), (Notes{{kId, EN_SETFOCUS}, {kId, EN_KILLFOCUS}}));
  // WM_GETDLGCODE carries the pending message in lParam, and the edit judges by its key: with
  // ES_WANTRETURN it claims Enter but leaves Escape to the dialog.
  MSG enter{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}, 0};
  MSG escape{edit, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}, 0};
  EXPECT_NE(SendMessageW(edit, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS, 0);
  EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) & DLGC_WANTALLKEYS, 0);
  HWND plain = Make(u"EDIT", ES_MULTILINE);
  EXPECT_EQ(SendMessageW(plain, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS, 0)
      << "Enter presses the dialog's default button";
  EXPECT_NE(SendMessageW(plain, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, 0);
}

TEST_F(Edits, PaintsTextSelectionAndPasswordCharacters) {
  HWND shown = Make(u"EDIT", 0, u"\u25CF\u25CF\u25CF\u25CF", 120, 24, WS_EX_CLIENTEDGE);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // The reference count: four black circles typed as plain text. The password edit has the same
  // size, edge and number of characters, so painting its W characters as circles must give the
  // same number of ink pixels.
  const int stars = CountOf(shown, ink);
  EXPECT_GT(stars, 10);
  HWND secret = Make(u"EDIT", ES_PASSWORD, u"WWWW", 120, 24, WS_EX_CLIENTEDGE, 2);
  EXPECT_EQ(CountOf(secret, ink), stars) << "the password shows as its characters";
  DestroyWindow(secret);  // it lay over the first
  EXPECT_EQ(PixelOf(shown, 60, 12), GetSysColor(COLOR_WINDOW));
  // The focused selection lies over the highlight.
  SetFocus(shown);
  // The highlight is looked for while the edit has the focus, so the focus is set before the
  // selection and given up before the read-only colours are checked.
  SendMessageW(shown, EM_SETSEL, 0, -1);
  EXPECT_GT(CountOf(shown, GetSysColor(COLOR_HIGHLIGHT)), 50);
  // A read-only edit takes the static colours.
  SendMessageW(shown, EM_SETREADONLY, TRUE, 0);
  SetFocus(nullptr);
  EXPECT_EQ(PixelOf(shown, 100, 12), GetSysColor(COLOR_BTNFACE));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
