// The position classes: a scroll bar, a trackbar and an up-down control with its buddy edit box set a numeric
// setting by position, and a refused position goes back to the stored value. Ranges and positions travel in
// the 32-bit messages, so a range beyond 16 bits does not wrap.
#include <cstring>

#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Turns scroll bar, trackbar and up-down messages into proposals for a number setting, and shows
// the stored number as a control position. Each control procedure sets range and position when the
// page becomes active, sets the position again on a refresh, and on a scroll message works out a
// stored value that goes through ProposeNumber. The binding's current value is read afresh for
// each message. The range has to be set before the position, and a shift for a negative minimum or
// a unit conversion made for showing must be undone before storing.
constexpr WORD kNoSetting = 0xFFFF;
constexpr LONG kSixteenBits = 0xFFFF;
constexpr int kToShown = 2;

bool Hidden(SHORT state) { return state == CTL_STATE_DISABLED || state == CTL_STATE_HIDDEN; }

// Types other than the two 32-bit ones are converted as DDM_LONG, because the number is held in a
// LONG here. The call's answer is dropped: `out` starts as a copy of the input, so a conversion
// that writes nothing gives the number back unchanged.
LONG Convert(int direction, WORD id, WORD type, LONG value)
{
  LONG out = value;
  (void)uiu_ConvertDisplayValue(direction, id, type == DDM_LONG || type == DDM_ULONG ? type : WORD{DDM_LONG}, &value,
                                &out);
  return out;
}

// Stores `value` in the binding's type and proposes it; a change is recorded. The change operation's answer.
int ProposeNumber(ItemContext* context, const PageItemRecord* item, LONG value)
{
  const SettingValue* current = sheet_GetActiveBindingValue(context, item);
  if (current == nullptr) return BIND_ERROR;
  // A binding without a setting has nothing to change, so it reports the same value instead of an
  // error.
  if (current->settingId == kNoSetting) return BIND_SAME_VALUE;
  BYTE slot[8] = {};
  if (!ddm_StoreSettingValue(current->valueType, slot, &value)) return BIND_ERROR;
  return ctl_ProposeValue(context, item, current, slot);
}

LONG Clamp(LONG v, LONG minimum, LONG maximum) { return v < minimum ? minimum : (v > maximum ? maximum : v); }

// ---- Scroll bar ----

void ctl_ShowScrollPosition(ItemContext* context, const PageItemRecord* item, HWND control, LONG minimum)
{
  SHORT state = 0;
  (void)ctl_ApplyItemState(context->pageWindow, item, &state);
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  if (value == nullptr || Hidden(state)) return;
  const LONG v = ctl_ValueAsInt(value);
  // A scroll bar with a negative minimum runs from 0, so the value is shifted: in a range of -50
  // to 50 the value -10 stands at position 40. OnScroll takes the shift back.
  SetScrollPos(control, SB_CTL, minimum < 0 ? v - minimum : v, TRUE);
}

// Returns 1 when the request is not handled and 0 once a value has been proposed. Line and page
// requests step from the stored value, the end requests take a range limit, and the thumb codes
// take the control's position.
LONG_PTR OnScroll(ItemContext* context, const PageItemRecord* item, const ScrollSpec* spec, WPARAM wParam,
                  HWND control)
{
  LONG minimum = 0;
  LONG maximum = 0;
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  if (value == nullptr || !sheet_GetItemValueRange(context, item, &minimum, &maximum)) return 1;
  const LONG v = ctl_ValueAsInt(value);
  const WORD step = spec != nullptr ? spec->pageStep : 0;
  WORD code = LOWORD(wParam);
  // With the other direction the request codes of the two ends swap.
  if (spec != nullptr && spec->direction != 0) {
    // Thumb codes stay out of the swap, since they carry a position and not a direction.
    switch (code) {
      case SB_TOP: code = SB_BOTTOM; break;
      case SB_BOTTOM: code = SB_TOP; break;
      case SB_LINEUP: code = SB_LINEDOWN; break;
      case SB_LINEDOWN: code = SB_LINEUP; break;
      case SB_PAGEUP: code = SB_PAGEDOWN; break;
      case SB_PAGEDOWN: code = SB_PAGEUP; break;
      default: break;
    }
  }
  // 64 bits keep a step past the LONG limits from wrapping before the clamp below.
  LONGLONG next = 0;
  switch (code) {
    // Top, line up and page up raise the value here; the horizontal codes SB_LEFT, SB_LINELEFT and
    // SB_PAGELEFT have the same numbers and take the same cases.
    case SB_TOP: next = maximum; break;
    case SB_BOTTOM: next = minimum; break;
    case SB_LINEUP: next = static_cast<LONGLONG>(v) + 1; break;
    case SB_LINEDOWN: next = static_cast<LONGLONG>(v) - 1; break;
    case SB_PAGEUP: next = static_cast<LONGLONG>(v) + step; break;
    case SB_PAGEDOWN: next = static_cast<LONGLONG>(v) - step; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The message carries 16 bits of the position; a longer range reads the whole track position.
      LONG position = HIWORD(wParam);
      // Positions start at 0 when the minimum is negative and at the minimum itself otherwise, so
      // the test is on the highest position: -100 to 70000 gives 70100, 60000 to 70000 gives
      // 70000, and both are beyond 65535.
      const LONGLONG span = static_cast<LONGLONG>(maximum) - (minimum < 0 ? minimum : 0);
      if (span > kSixteenBits) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(control, SB_CTL, &info)) position = info.nTrackPos;
      }
      next = static_cast<LONGLONG>(position) + (minimum < 0 ? minimum : 0);
      break;
    }
    default: return 1;
  }
  next = next < minimum ? minimum : (next > maximum ? maximum : next);
  (void)ProposeNumber(context, item, static_cast<LONG>(next));
  return 0;
}

// ---- Trackbar ----

void ctl_ShowTrackbarPosition(ItemContext* context, const PageItemRecord* item, const TrackbarSpec* spec, HWND control)
{
  SHORT state = 0;
  (void)ctl_ApplyItemState(context->pageWindow, item, &state);
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  if (value == nullptr || Hidden(state)) return;
  LONG v = ctl_ValueAsInt(value);
  if (spec != nullptr && spec->convert == 1) v = Convert(kToShown, value->settingId, value->valueType, v);
  SendMessageW(control, TBM_SETPOS, TRUE, v);
}

// Runs when the page becomes active, before the position is shown, because a trackbar keeps its
// position inside the range it has.
void ctl_InitTrackbar(ItemContext* context, const PageItemRecord* item, const TrackbarSpec* spec, HWND control)
{
  LONG minimum = 0;
  LONG maximum = 0;
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  if (sheet_GetItemValueRange(context, item, &minimum, &maximum)) {
    if (spec != nullptr && spec->convert == 1 && value != nullptr) {
      minimum = Convert(kToShown, value->settingId, value->valueType, minimum);
      maximum = Convert(kToShown, value->settingId, value->valueType, maximum);
    }
    // The first message does not redraw, so the control is drawn once, with both limits in place.
    SendMessageW(control, TBM_SETRANGEMIN, FALSE, minimum);
    SendMessageW(control, TBM_SETRANGEMAX, TRUE, maximum);
  }
  // The page size and the ticks hold without a range too: a tick at every unit of the control's own range drew
  // as a solid bar.
  if (spec != nullptr) {
    SendMessageW(control, TBM_SETPAGESIZE, 0, spec->pageSize);
    if (spec->tickFrequency != 0) SendMessageW(control, TBM_SETTICFREQ, spec->tickFrequency, 0);
  }
}

// ---- Up-down ----

int ctl_InitSpinRange(ItemContext* context, const PageItemRecord* item, const SpinSpec* spec, HWND control)
{
  // Answers 1 only when a range was set; ctl_SpinProc shows the position only then, since the
  // control limits a position to its range.
  LONG minimum = 0;
  LONG maximum = 0;
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  if (control == nullptr || value == nullptr || !sheet_GetItemValueRange(context, item, &minimum, &maximum)) return 0;
  if (spec != nullptr && spec->convert != 0) {
    minimum = Convert(kToShown, value->settingId, value->valueType, minimum);
    maximum = Convert(kToShown, value->settingId, value->valueType, maximum);
  }
  SendMessageW(control, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
  return 1;
}

struct SpinStep {
  bool changed;
  LONG value;  // stored units
};

// Works out the value one arrow click asks for. `v` is the stored value in shown units and `p` the
// position the control has already moved to; their difference is added to the number typed in the
// buddy, or to the stored value when the typing is not usable. The sum is turned into stored units
// and clamped to the setting's range. With 20 stored, 50 typed and the control gone to 21, the
// result is 51.
SpinStep ctl_ComputeSpinStep(ItemContext* context, const PageItemRecord* item, const PageItemRecord* buddy,
                         const SpinSpec* spec, HWND control)
{
  HWND page = context->pageWindow;
  const EditSpec* edit = ctl_GetItemEditSpec(buddy);
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  LONG minimum = 0;
  LONG maximum = 0;
  if (value == nullptr || !sheet_GetItemValueRange(context, item, &minimum, &maximum)) return {false, 0};
  const bool convert = spec != nullptr && spec->convert != 0;
  const SheetState* state = sheet_GetPageState(page);
  const bool inch = edit != nullptr && (edit->flags & EDIT_FLAG_PAGE_UNIT) != 0 && state != nullptr &&
                    state->displayUnit == UIU_UNIT_INCH;
  const WORD id = value->settingId;
  const WORD type = value->valueType;
  LONG v = 0;
  (void)ctl_GetSpinValue(page, context, item, convert ? 1 : 0, &v);
  const LONG shownMinimum = convert ? Convert(kToShown, id, type, minimum) : minimum;
  const LONG shownMaximum = convert ? Convert(kToShown, id, type, maximum) : maximum;
  // `vBase` is `v` in the unit the buddy shows, while the control counts in the unit of `v`. For
  // 254 tenths of a millimetre, 100 hundredths of an inch, a move to 255 gives a delta of 1 and a
  // new number of 101 hundredths.
  const LONG vBase = inch ? util_TenthMmToHundredthIn(v) : v;
  BOOL failed = FALSE;
  const LONG p = static_cast<LONG>(SendMessageW(control, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));

  auto toStored = [&](LONG shown) {
    LONGLONG s = inch ? util_HundredthInToTenthMm(shown) : shown;
    if (convert) s = Convert(UIU_TO_STORED, id, type, static_cast<LONG>(s));
    return static_cast<LONG>(s);
  };
  HWND buddyWindow = GetDlgItem(page, buddy->controlId);
  // SetFocus sends its focus messages before it returns, so ctl_OnSpin has to mark the step in
  // progress before this call.
  if (buddyWindow != nullptr) SetFocus(buddyWindow);
  EditReading typed{};
  // Only a number counts as typed; a reading that comes back as text is released and the stored
  // value is used.
  const bool typedValid = edit != nullptr && ctl_ReadEditValue(context, buddy, &typed, edit, 1) == EDIT_VALID &&
                          typed.text == nullptr;
  if (typed.text != nullptr) GlobalFree(typed.text);
  LONGLONG delta = static_cast<LONGLONG>(p) - v;
  // The control does not move when it already stands at a limit, though the typed number may leave
  // room. With a range of 0 to 100, 100 stored and 50 typed, an up click leaves `p` at 100, so the
  // direction is taken from the limit and 51 results; between the limits the typed number itself
  // is proposed.
  if (p == v) {
    if (!typedValid || typed.number == vBase) return {false, 0};
    delta = v == shownMinimum ? -1 : (v == shownMaximum ? 1 : 0);
  }
  LONG base = vBase;
  if (typedValid) {
    const LONG stored = toStored(typed.number);
    if (stored >= minimum && stored <= maximum) base = typed.number;
  }
  const LONGLONG next = static_cast<LONGLONG>(base) + delta;
  const LONG bounded = next > 0x7FFFFFFF ? 0x7FFFFFFF : (next < -0x7FFFFFFFLL - 1 ? -0x7FFFFFFF - 1 : static_cast<LONG>(next));
  return {true, Clamp(toStored(bounded), minimum, maximum)};
}

// The control and perhaps the buddy's text have moved on by now, so both are written again from
// the stored value.
void ShowSpinAndBuddy(ItemContext* context, const PageItemRecord* item, const PageItemRecord* buddy,
                      const SpinSpec* spec)
{
  (void)ctl_ShowSpinPosition(context->pageWindow, context, item, spec);
  if (buddy != nullptr) (void)ctl_ShowEditValue(context, buddy, ctl_GetItemEditSpec(buddy));
}

LONG_PTR ctl_OnSpin(ItemContext* context, const PageItemRecord* item, const SpinSpec* spec, HWND control)
{
  HWND page = context->pageWindow;
  const PageItemRecord* buddy = sheet_FindSiblingItem(context, page, item, CTL_CLASS_EDIT);
  if (buddy == nullptr) return 0;
  HWND buddyWindow = GetDlgItem(page, buddy->controlId);
  if (buddyWindow != nullptr && (GetWindowLongW(buddyWindow, GWL_STYLE) & ES_READONLY) != 0) return 0;
  const EditSpec* edit = ctl_GetItemEditSpec(buddy);
  EditTextRecord* record = ctl_GetEditTextRecord(context, buddy);
  // The buddy loses the focus during the step; its commit waits for the step's own.
  if (record != nullptr) record->stepInProgress = 1;
  const SpinStep step = ctl_ComputeSpinStep(context, item, buddy, spec, control);
  if (!step.changed) {
    (void)ctl_ShowEditValue(context, buddy, edit);
  } else {
    LONG answer = EDIT_CHECK_GO_ON;
    if (edit != nullptr && edit->check != nullptr) {
      const SettingValue* current = sheet_GetActiveBindingValue(context, item);
      BYTE slot[8] = {};
      if (current != nullptr && ddm_StoreSettingValue(current->valueType, slot, &step.value)) {
        answer = edit->check(context, WM_VSCROLL, buddy, edit, slot, 0);
      }
    }
    // An objecting check counts as a refusal, and the setting is not touched.
    const int result = answer == EDIT_CHECK_GO_ON ? ProposeNumber(context, item, step.value) : BIND_REFUSED;
    if (result != BIND_CHANGED) ShowSpinAndBuddy(context, item, buddy, spec);
  }
  // Cleared after the proposal; the code since the flag was set has no early return that would
  // leave it on.
  if (record != nullptr) record->stepInProgress = 0;
  return 0;
}

}  // namespace

// Answers 0 and leaves `*value` alone when there is no binding value or no output. A binding
// without a setting gives its number unconverted, as the conversion needs a setting id.
int ctl_GetSpinValue(HWND, const ItemContext* context, const PageItemRecord* item, LONG convert, LONG* value)
{
  const SettingValue* current = sheet_GetActiveBindingValue(context, item);
  if (current == nullptr || value == nullptr) return 0;
  LONG v = ctl_ValueAsInt(current);
  if (convert != 0 && current->settingId != kNoSetting) v = Convert(kToShown, current->settingId, current->valueType, v);
  *value = v;
  return 1;
}

int ctl_ShowSpinPosition(HWND page, ItemContext* context, const PageItemRecord* item, const SpinSpec* spec)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND control = GetDlgItem(page, item->controlId);
  LONG v = 0;
  if (control == nullptr || !ctl_GetSpinValue(page, context, item, spec != nullptr ? spec->convert : 0, &v)) return 0;
  SendMessageW(control, UDM_SETPOS32, 0, v);
  (void)ctl_ApplyItemState(page, item, nullptr);
  return 1;
}

LONG_PTR ctl_ScrollBarProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                           const void* data)
{
  const auto* spec = static_cast<const ScrollSpec*>(data);
  if (context == nullptr || item == nullptr) return 0;
  HWND control = GetDlgItem(context->pageWindow, item->controlId);
  LONG minimum = 0;
  LONG maximum = 0;
  if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE || message == PAGE_MSG_REFRESH) {
    if (control == nullptr || !sheet_GetItemValueRange(context, item, &minimum, &maximum)) return 0;
    if (message != PAGE_MSG_REFRESH) {
      if (minimum < 0) {
        // A range of -50 to 50 is set as 0 to 100. FALSE leaves the drawing to the SetScrollPos
        // that follows.
        SetScrollRange(control, SB_CTL, 0, maximum - minimum, FALSE);
      } else {
        SetScrollRange(control, SB_CTL, minimum, maximum, FALSE);
      }
    }
    ctl_ShowScrollPosition(context, item, control, minimum);
    return 0;
  }
  if (message == WM_HSCROLL || message == WM_VSCROLL) return OnScroll(context, item, spec, wParam, control);
  return 0;
}

LONG_PTR ctl_TrackbarProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                          const void* data)
{
  const auto* spec = static_cast<const TrackbarSpec*>(data);
  if (context == nullptr || item == nullptr) return 0;
  HWND control = GetDlgItem(context->pageWindow, item->controlId);
  if (control == nullptr) return 0;
  if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    ctl_InitTrackbar(context, item, spec, control);
    ctl_ShowTrackbarPosition(context, item, spec, control);
    return 0;
  }
  if (message == PAGE_MSG_REFRESH) {
    ctl_ShowTrackbarPosition(context, item, spec, control);
    return 0;
  }
  if (message != WM_HSCROLL && message != WM_VSCROLL) return 0;
  switch (LOWORD(wParam)) {
    case TB_LINEUP:
    case TB_LINEDOWN:
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK:
    case TB_ENDTRACK: break;
    default: return 1;  // the end track that follows stores the final position
  }
  // Asks the control, since the message carries the position for the thumb codes only, and in 16
  // bits.
  LONG position = static_cast<LONG>(SendMessageW(control, TBM_GETPOS, 0, 0));
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  if (value == nullptr) return 0;
  if (spec != nullptr && spec->convert == 1) position = Convert(UIU_TO_STORED, value->settingId, value->valueType, position);
  // Only a refusal moves the thumb back; the other answers leave it where the user put it.
  if (ProposeNumber(context, item, position) == BIND_REFUSED) ctl_ShowTrackbarPosition(context, item, spec, control);
  return 0;
}

LONG_PTR ctl_SpinProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord* item,
                      const void* data)
{
  const auto* spec = static_cast<const SpinSpec*>(data);
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    if (ctl_InitSpinRange(context, item, spec, control)) (void)ctl_ShowSpinPosition(page, context, item, spec);
    return 0;
  }
  if (message == PAGE_MSG_REFRESH) {
    (void)ctl_ShowSpinPosition(page, context, item, spec);
    return 0;
  }
  // The control has already moved when this message arrives, so ctl_OnSpin reads a position that
  // includes the step.
  if (message == WM_VSCROLL && control != nullptr) return ctl_OnSpin(context, item, spec, control);
  return 0;
}
