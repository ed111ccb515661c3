// The text-editing core of the "EDIT" class, shared with the edit field of combo boxes: text, selection, limit,
// undo, the modified flag, password character and typing rules.
#pragma once

#include <string>

#include "ctl_common.h"

struct EditCore {
  std::u16string text;
  DWORD anchor = 0;  // the selection runs from the anchor to the caret
  DWORD caret = 0;
  DWORD limit = 0x7FFF;
  bool modified = false;
  // One step of undo: the text and selection before the last change; undoing swaps them back (a second undo
  // redoes). Consecutive typing is one step.
  bool canUndo = false;
  bool typingRun = false;
  std::u16string undoText;
  DWORD undoAnchor = 0;
  DWORD undoCaret = 0;

  DWORD SelStart() const { return std::min(anchor, caret); }
  DWORD SelEnd() const { return std::max(anchor, caret); }
  void Select(LONG_PTR start, LONG_PTR end);  // EM_SETSEL rules (-1 start: none; beyond the text: its end)
  // Replaces the selection, cut to the limit; false when the text had to be cut (EN_MAXTEXT).
  bool Replace(std::u16string_view insert, bool undoable, bool typing);
  bool Undo();
  void SetText(std::u16string_view value);
};

// The answers of the messages the edit field of a combo box shares with edit controls (EM_GETSEL, EM_SETSEL,
// WM_CHAR typing); `changed` is set when the text changed, `full` when the limit cut it.
struct EditTyping {
  bool changed = false;
  bool full = false;
};
// Typing one character with the style's rules (ES_NUMBER, ES_UPPERCASE, ES_LOWERCASE, ES_READONLY, ES_MULTILINE).
EditTyping edit_Type(EditCore& core, WCHAR c, DWORD style);
// EM_GETSEL's answer and out-parameters.
LRESULT edit_GetSel(const EditCore& core, WPARAM startOut, LPARAM endOut);
