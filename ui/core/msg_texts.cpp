// Texts and boxes of the conflict, confirmation, availability, dependent-change, poster, automatic-change,
// conflict-list and range messages, and the value writer the constraint engine uses.
#include "ui/core/msg_texts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/paper_list.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "win/windows.h"

namespace {

// Only the first character of this string is used, and a plain point stands in when it cannot be
// loaded.
constexpr UINT kIdsDecimalSeparator = 9241;
constexpr int kSeparatorChars = 8;
// Room for the longest number made here: a 64-bit value with its sign has at most 20 characters,
// and a fraction of a LONG divisor adds the separator and at most ten digits. A longer text
// setting does not fit and makes msg_FormatNumberText answer 0.
constexpr int kNumberChars = 48;

// Settings with texts of their own.
constexpr WORD kIdPaper = 8;
constexpr WORD kIdSource = 13;
constexpr WORD kIdOutputPaper = 262;
constexpr WORD kIdPaperSource = 265;
constexpr WORD kIdOutputTray = 266;
constexpr WORD kIdManualPaper = 389;
// The number 267 serves twice: as a value of setting 262 in PaperText, and as a setting id in
// msg_ConfirmDependentChange.
constexpr WORD kIdAsDocument = 267;
constexpr WORD kIdStaple = 320;
constexpr WORD kIdName286 = 286;
constexpr WORD kIdUnits327 = 327;
constexpr WORD kIdUnits328 = 328;
constexpr WORD kIdJobText = 5129;
constexpr WORD kIdListOrder = 5202;
constexpr WORD kIdColourMode = 270;
constexpr WORD kIdMonitorB = 1333;
constexpr WORD kIdCustomWidth = 1863;
constexpr WORD kIdCustomLength = 1864;
// This value of setting 13, like 258 of setting 265 below, is shown without a size range even when
// the caller asks for ranges.
constexpr WORD kSourceNoRange = 15;
constexpr WORD kTrayAuto = 258;
// The kind passed to cst_GetCustomSizeRange: 6 for setting 266, 5 for settings 13, 265 and 389.
constexpr WORD kTrayKind = 5;
constexpr WORD kOutputKind = 6;
// Record type of the ids in `fired7`. The type has to match the list the ids come from, since
// mdb_GetRecordById looks up by type and id together.
constexpr WORD kConstraintRecord = 7;
constexpr WORD kEquipmentRecord = 8;  // the records of the change set's second list
// Records of this kind are treated apart twice: in RecordLinesOf their value replaces an earlier
// one for the same setting, and ConditionLines takes no conditions from them.
constexpr BYTE kKindRepeatReplaces = 4;
// The one record kind msg_WarnAutoChanges lists.
constexpr BYTE kKindNotice = 9;
// A condition with match mode 9 or 13 still counts when its group is evaluated, but its setting is
// not named in the list.
constexpr BYTE kOpSkip9 = 9;
constexpr BYTE kOpSkip13 = 13;
// Connective 2 joins a condition to the next one as an alternative. Any other connective ends the
// run of alternatives, and 3 and 4 also end the whole group.
constexpr BYTE kConnOr = 2;
constexpr BYTE kConnEndA = 3;
constexpr BYTE kConnEndB = 4;

// These six share one name string and one pair of value strings, so two of them in a list would
// look like the same setting twice. Lines and RecordLinesOf therefore let only one through.
constexpr WORD kOnOff[] = {1296, 1297, 1298, 1299, 1300, 1301};
// Settings that are not named as the reason of a conflict, neither from conditions nor from
// triggers.
constexpr WORD kNeverCondition[] = {342, 343, 470};
// Settings a record may write without the message saying so.
constexpr WORD kNeverRecord[] = {346, 348, 8205, 391, 342, 343, 470};
// Settings left out of id lists. 270 is here because IdLines holds it back during its loop and
// adds it as the last line itself.
constexpr WORD kNeverIdList[] = {346, 348, 8205, 443, 270, 342, 343, 1794, 1809};

// Related-settings mask: bit n names the n-th setting.
constexpr WORD kRelatedIds[] = {8, 262, 13, 265, 389, 266, 410, 411, 407, 408, 409, 333};

template <size_t N>
bool In(const WORD (&list)[N], WORD id)
{
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

bool IsOnOff(WORD id) { return In(kOnOff, id); }

// A null module means the driver's own resource module. That one may be null as well, which
// LoadText treats as a failed load.
HMODULE Resource(HMODULE resource) { return resource != nullptr ? resource : sys_GetResourceModule(); }

// `ok` is only ever cleared here, so the caller sets it to true first and can pass the same flag
// through several loads. LoadStringW returns the characters copied without the terminator and 0 on
// failure, so an empty string counts as a failure too.
std::u16string LoadText(HMODULE resource, UINT id, int chars, bool* ok)
{
  std::u16string text(static_cast<size_t>(chars), u'\0');
  const HMODULE module = Resource(resource);
  const int n = module != nullptr ? LoadStringW(module, id, text.data(), chars) : 0;
  if (n <= 0) *ok = false;
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// Returns a block the receiver frees with GlobalFree, or null when memory runs out. `chars` is a
// minimum size, never a limit. GPTR fills the block with zeros, which is why the terminator need
// not be copied.
WCHAR* NewText(const std::u16string& text, size_t chars = 0)
{
  const size_t size = std::max(chars, text.size() + 1);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, size * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() * sizeof(WCHAR));
  return copy;
}

// The formatted string as a std::u16string; false when it does not fit the message size.
bool Format(HMODULE resource, UINT id, std::initializer_list<FormatArg> args, std::u16string* out)
{
  WCHAR* text = nullptr;
  if (!msg_FormatResourceText(resource, &text, MSG_MESSAGE_CHARS, id, args.begin(), static_cast<int>(args.size()))) {
    return false;
  }
  *out = text;
  // The text has been copied into `out`, so the block from msg_FormatResourceText ends its life
  // here.
  GlobalFree(text);
  return true;
}

// Digits and the minus sign are ASCII, so widening each char gives the right UTF-16 text.
std::u16string Decimal(LONGLONG value)
{
  std::u16string text;
  for (const char c : std::to_string(value)) text += static_cast<char16_t>(c);
  return text;
}

// The type the dictionary gives the setting; 0 when it cannot be read.
WORD SettingType(const ResolveContext* rc, WORD id)
{
  // The reading goes through the engine without a pending change. Type 0 is this function's
  // failure mark, and msg_FormatSettingText gives up on it.
  CstValue current;
  return cst_ReadBoundedValue(rc, nullptr, id, &current) == CST_OK ? current.type : WORD{0};
}

// The model's name of the setting's option of that value (slot bytes; texts by pointer), or of the setting.
bool OptionName(const ResolveContext* rc, WORD id, WORD type, const void* slot, std::u16string* out)
{
  // A null `slot` asks for the name of the setting itself, in which case `type` plays no part.
  if (rc->context == nullptr) return false;
  const void* value = slot;
  // For a text the slot holds a pointer, and the model lookup is given that pointer. For other
  // types it is given the address of the slot.
  if (slot != nullptr && type == DDM_WSTR) std::memcpy(&value, slot, sizeof value);
  WCHAR* text = nullptr;
  if (mdb_GetOptionName(rc->context->model, rc->context->linked, id, value, &text) != MDB_OK || text == nullptr) {
    return false;
  }
  *out = text;
  mdb_FreeBlock(text);
  // A line names the value by its label: an option's description after its last carriage return stays out.
  const size_t cut = out->rfind(u'\r');
  // Only the last part is cut: "A\rB\rC" becomes "A\rB". msg_FormatSettingText later cuts at the
  // first break, which leaves "A".
  if (cut != std::u16string::npos) out->resize(cut);
  return true;
}

// " (W x L mm)" or " (W x L inch)" of a size in tenths of a millimetre.
bool SizeText(HMODULE resource, LONG width, LONG length, const UnitFlags* units, std::u16string* out)
{
  std::u16string w, l;
  UINT id = MSG_IDS_SIZE_MM;
  if (units != nullptr && units->inch != 0) {
    id = MSG_IDS_SIZE_INCH;
    for (auto [tenthMm, text] : {std::pair{width, &w}, std::pair{length, &l}}) {
      LONG hundredths = util_TenthMmToHundredthIn(tenthMm);
      WCHAR number[kNumberChars] = {};
      // Values are passed as 8-byte slots, so the LONG is followed by a zero half.
      LONG slot[2] = {hundredths, 0};
      int ok = 0;
      // With one decimal the hundredths are first rounded to tenths, halves away from zero: 827
      // becomes 83 and shows as 8.3, -825 becomes -83. The shift by 5 has to follow the sign
      // because integer division cuts towards zero. Without the flag 827 is divided by 100 and
      // shows as 8.27.
      if (units->oneDecimal != 0) {
        slot[0] = (hundredths + (hundredths < 0 ? -5 : 5)) / 10;
        ok = msg_FormatNumberText(resource, number, kNumberChars, DDM_LONG, slot, 10, 0, 0);
      } else {
        ok = msg_FormatNumberText(resource, number, kNumberChars, DDM_LONG, slot, 100, 0, 0);
      }
      if (!ok) return false;
      *text = number;
    }
  } else {
    // Whole millimetres, with the tenths cut and not rounded: 2159 shows as 215.
    w = Decimal(width / 10);
    l = Decimal(length / 10);
  }
  std::u16string size;
  if (!Format(resource, id, {w.c_str(), l.c_str()}, &size)) return false;
  *out = u" (" + size + u")";
  return true;
}

// " (minimum width - maximum width x minimum length - maximum length mm)" of a tray or output tray.
bool RangeText(HMODULE resource, const ResolveContext* rc, WORD kind, WORD id, std::u16string* out)
{
  LONG minW = 0, minL = 0, maxW = 0, maxL = 0;
  // A tray without a custom size range is no error. The text is simply empty, and the caller shows
  // the tray's name alone.
  if (!cst_GetCustomSizeRange(rc, kind, id, &minW, &minL, &maxW, &maxL)) {
    out->clear();
    return true;
  }
  std::u16string range;
  // The range is given in whole millimetres whatever the page's unit is, since no unit flags reach
  // this function. The order of the arguments, both widths and then both lengths, has to match the
  // resource string.
  if (!Format(resource, MSG_IDS_SIZE_RANGE, {minW / 10, maxW / 10, minL / 10, maxL / 10}, &range)) return false;
  *out = u" (" + range + u")";
  return true;
}

// The value text of a paper code (settings 8 and 262).
bool PaperText(HMODULE resource, const ResolveContext* rc, WORD id, WORD type, const void* slot,
               const UnitFlags* units, std::u16string* text, std::u16string* size)
{
  // The sources are tried in a fixed order: value 267 of setting 262, the paper form list, the
  // user paper slots, then the model's option name. `size` is filled only for user papers and the
  // custom paper, and is kept apart from `text` so that the later cut at a line break cannot
  // remove it.
  const LONGLONG code = msg_ValueNumber(type, slot);
  if (id == kIdOutputPaper && code == kIdAsDocument) return OptionName(rc, id, type, slot, text);
  // The form list is asked for setting 8 only. When it has no name for the code, the lookup goes
  // on below instead of failing.
  if (id == kIdPaper && cfg_HasPaperFormList(rc->context)) {
    const WCHAR* name = nullptr;
    if (cfg_FindPaperFormItem(rc->context, PFL_KEY_PAPER_ID, static_cast<ULONG_PTR>(code), PFL_FIELD_NAME, &name) ==
            1 &&
        name != nullptr) {
      *text = name;
      return true;
    }
  }
  // A user paper keeps its name in a text setting of its own and its size in the settings data. If
  // the name is not a text or the size cannot be read, the whole value text fails.
  if (ddm_IsUserPaperSlot(static_cast<int>(code))) {
    WORD widthId = 0, lengthId = 0, nameId = 0;
    const LONG key = static_cast<LONG>(code);
    if (!ddm_FindUserPaperSlot(&key, DDM_LONG, &widthId, &lengthId, &nameId, nullptr, 0)) return false;
    CstValue name;
    if (cst_ReadBoundedValue(rc, nullptr, nameId, &name) != CST_OK || name.type != DDM_WSTR) return false;
    *text = name.text;
    LONG w = 0, l = 0;
    if (!uiu_ReadUserPaperSize(rc->settings, rc->printerData, key, &w, &l, DDM_LONG)) return false;
    return SizeText(resource, w, l, units, size);
  }
  if (!OptionName(rc, id, type, slot, text)) return false;
  // For any other paper the model's name is enough. The custom paper also shows the width and
  // length from settings 1863 and 1864.
  if (code != kDdmCustomPaper) return true;
  bool ok = true;
  const LONG w = cst_ReadNumber(rc, nullptr, kIdCustomWidth, &ok);
  // Each read has its own flag, so a good second read cannot hide a failed first one.
  bool okLength = true;
  const LONG l = cst_ReadNumber(rc, nullptr, kIdCustomLength, &okLength);
  return ok && okLength && SizeText(resource, w, l, units, size);
}

// One line of a list: string 706 with the name and the value text; a name starting with "!" gives an empty
// line. False when a text cannot be made.
bool Line(HMODULE resource, const ResolveContext* rc, WORD id, const void* slot, int rangeFlag,
          const UnitFlags* units, std::u16string* line)
{
  // The name comes from a call with a null value and the value text from a second call with the
  // slot. Both use the same `rangeFlag`, though it only matters for the value.
  WCHAR name[MSG_SETTING_TEXT_CHARS] = {};
  WCHAR value[MSG_SETTING_TEXT_CHARS] = {};
  if (!msg_FormatSettingText(rangeFlag, resource, rc, name, id, nullptr, units)) return false;
  // The name alone decides this, so the value text is not even built. The result is still true,
  // and callers append and count the empty line like any other.
  if (name[0] == u'!') {
    line->clear();
    return true;
  }
  if (!msg_FormatSettingText(rangeFlag, resource, rc, value, id, slot, units)) return false;
  return Format(resource, MSG_IDS_LINE, {name, value}, line);
}

// The lines of one message: every setting once, at most MSG_MAX_LINES per list, joined by line feeds.
struct Lines {
  // The ids taken so far. One Lines object spans as many lists as shall be free of duplicates
  // among themselves; ConflictText uses two so that a setting may stand in both halves of its box.
  std::vector<WORD> listed;
  bool onOffListed = false;

  // True when the setting may still be listed (and marks it).
  bool Take(WORD id)
  {
    // The answer and the marking are one step. Callers therefore put Take last in their
    // conditions, so that a setting skipped for another reason is not recorded as listed.
    if (std::find(listed.begin(), listed.end(), id) != listed.end()) return false;
    // After one setting of the on/off family the other five are refused: with 1296 listed, 1299
    // gets false and is not recorded.
    if (IsOnOff(id)) {
      if (onOffListed) return false;
      onOffListed = true;
    }
    listed.push_back(id);
    return true;
  }
};

void Append(std::u16string* text, const std::u16string& line)
{
  // The line feed goes between lines, so the text never starts or ends with one unless a line is
  // empty.
  if (!text->empty()) *text += u"\n";
  *text += line;
}

// The current value's line.
bool CurrentLine(HMODULE resource, const ResolveContext* rc, WORD id, int rangeFlag, const UnitFlags* units,
                 std::u16string* line)
{
  // Reads the stored value, not the one being requested. The change request is not passed on, so a
  // line shows the state before the change.
  CstValue current;
  if (cst_ReadBoundedValue(rc, nullptr, id, &current) != CST_OK) return false;
  return Line(resource, rc, id, current.slot, rangeFlag, units, line);
}

// Lines of an id list (zero-terminated when count is 0).
bool IdLines(HMODULE resource, const ResolveContext* rc, const WORD* ids, WORD count, const UnitFlags* units,
             Lines* state, std::u16string* text)
{
  bool ok = true;
  // Setting 5202 decides about the line for 270: with the value 1 it is left out. A failed read
  // ends the whole list, even when 270 is not in it.
  const LONG order = cst_ReadNumber(rc, nullptr, kIdListOrder, &ok);
  if (!ok) return false;
  int n = 0;
  bool colourModeSeen = false;
  // With a count of 0 the list has to end in a zero id, otherwise the loop would run past it. With
  // a count given, a zero inside the list is skipped below and does not end it.
  for (WORD i = 0; (count == 0 ? ids[i] != 0 : i < count) && n < MSG_MAX_LINES; ++i) {
    const WORD id = ids[i];
    // Noted before the filter, because kNeverIdList contains 270 and the next test drops it.
    if (id == kIdColourMode) colourModeSeen = true;
    if (id == 0 || In(kNeverIdList, id) || !state->Take(id)) continue;
    std::u16string line;
    if (!CurrentLine(resource, rc, id, 1, units, &line)) return false;
    Append(text, line);
    ++n;
  }
  // 270 comes last wherever it stood in the list, and only if there is still room. For {270, 8,
  // 13} the lines are 8, 13, 270.
  if (colourModeSeen && order != 1 && n < MSG_MAX_LINES && state->Take(kIdColourMode)) {
    std::u16string line;
    if (!CurrentLine(resource, rc, kIdColourMode, 1, units, &line)) return false;
    Append(text, line);
  }
  return true;
}

// Owns one model record and frees it on every way out of the scope, including `continue` and early
// returns. It is handed on by pointer, because two holders of the same record would both free it.
struct RecordHolder {
  ModelRecord* p = nullptr;
  ~RecordHolder() { mdb_FreeRecord(&p, MDB_TYPE_OWN); }
  // Records of types 7 and 8 are both read through this layout. The pointer and everything reached
  // through it end with the holder.
  const MdbConstraint* Get() const { return static_cast<const MdbConstraint*>(p); }
};

// `holder` should be a fresh one, as its pointer is overwritten. False covers both a missing
// context and a record that cannot be read.
bool ReadConstraint(const ResolveContext* rc, WORD recordId, RecordHolder* holder, WORD type = kConstraintRecord)
{
  return rc->context != nullptr && mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, type,
                                                     recordId, 0, &holder->p) == MDB_OK;
}

// The kind is the low byte of the trigger's flags; the upper bits are masked off, so 0x0109 is
// kind 9.
BYTE RecordKind(const MdbConstraint* record) { return static_cast<BYTE>(record->trigger.flags & 0xFF); }

// The recorded values of the listed records' action entries, one line per setting. `onlyKind` 0: every record.
bool RecordLinesOf(HMODULE resource, const ResolveContext* rc, WORD type, const WORD* records, WORD recordCount,
                   BYTE onlyKind, const UnitFlags* units, Lines* state, std::u16string* text);

// Covers the first list only. ConflictText reaches the second one by calling RecordLinesOf with
// the other record type.
bool RecordLines(HMODULE resource, const ResolveContext* rc, const ChangeSet* set, BYTE onlyKind,
                 const UnitFlags* units, Lines* state, std::u16string* text)
{
  return RecordLinesOf(resource, rc, kConstraintRecord, set->fired7.entries, set->fired7.count, onlyKind, units, state,
                       text);
}

// The settings whose state fired the listed records (their triggers), with their current values: the reason for
// the changes of records that have no conditions of their own.
bool TriggerLines(HMODULE resource, const ResolveContext* rc, const ChangeRequest* change, const WORD* records,
                  WORD recordCount, const UnitFlags* units, Lines* state, std::u16string* text)
{
  for (WORD r = 0; r < recordCount; ++r) {
    RecordHolder holder;
    if (!ReadConstraint(rc, records[r], &holder, kEquipmentRecord)) return false;
    const WORD id = holder.Get()->trigger.settingId;
    // The changed setting is already named in the message, so it is not repeated as its own
    // reason.
    if (id == 0 || (change != nullptr && id == change->id) || In(kNeverCondition, id) || !state->Take(id)) continue;
    // A trigger without a value of its own to show (an id-list trigger) only goes unnamed.
    std::u16string line;
    if (CurrentLine(resource, rc, id, 0, units, &line)) Append(text, line);
  }
  return true;
}

bool RecordLinesOf(HMODULE resource, const ResolveContext* rc, WORD type, const WORD* records, WORD recordCount,
                   BYTE onlyKind, const UnitFlags* units, Lines* state, std::u16string* text)
{
  // Values are copied, texts included, because the record they come from is freed at the end of
  // each turn of the loop while the entries live until the lines are made.
  struct Entry {
    WORD id;
    WORD type;
    BYTE slot[8];
    std::u16string textValue;
  };
  // Entries are collected from all records before any line is built, since a later record may
  // still replace a value collected earlier.
  std::vector<Entry> entries;
  for (WORD r = 0; r < recordCount; ++r) {
    RecordHolder holder;
    if (!ReadConstraint(rc, records[r], &holder, type)) return false;
    const MdbConstraint* record = holder.Get();
    if (onlyKind != 0 && RecordKind(record) != onlyKind) continue;
    for (const MdbCondition& item : record->further) {
      if (!item.value.Present() || In(kNeverRecord, item.settingId)) continue;
      // The first value wins: if one record sets a setting to 1 and a second, not of kind 4, sets
      // it to 2, the line shows 1. With a second record of kind 4 and equal types it shows 2.
      auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == item.settingId; });
      if (same != entries.end()) {
        // A repeated setting of a kind-4 record takes the later value when the types agree.
        if (RecordKind(record) != kKindRepeatReplaces || same->type != item.value.type) continue;
        // The entry is erased and added again at the end, so a replaced setting also moves to the
        // end of the list.
        entries.erase(same);
      } else if (IsOnOff(item.settingId) &&
                 std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return IsOnOff(e.id); })) {
        continue;
      }
      // Skips the item instead of ending the loop, because a later kind-4 item may still replace
      // an entry of a full list. The erase above has then already made room for it.
      if (entries.size() >= MSG_MAX_LINES) continue;
      Entry e{item.settingId, item.value.type, {}, {}};
      if (item.value.type == DDM_WSTR) {
        e.textValue = item.value.text;
      } else {
        // The copy is limited to the slot's 8 bytes whatever size the record states; shorter
        // values leave the rest zero.
        std::memcpy(e.slot, item.value.Data(), std::min<size_t>(item.value.size, sizeof e.slot));
        ValueRecord v{e.id, e.type, e.slot};
        BYTE resolved[8] = {};
        // A recorded value may be a marker for the default. Before it can be shown, it has to be
        // turned into the value it stands for.
        if (cst_ResolveDefaultMarker(rc, &v, resolved) != CST_OK) return false;
        // A changed pointer in `v` is the sign that the marker was resolved, and the real value
        // then lies in `resolved`. An unchanged pointer means the slot is already right.
        if (v.value != e.slot) std::memcpy(e.slot, resolved, sizeof e.slot);
      }
      entries.push_back(std::move(e));
    }
  }
  for (Entry& e : entries) {
    // The on/off family and duplicates were sorted out above within these records. This test
    // covers what earlier calls with the same `state` have listed.
    if (!state->Take(e.id)) continue;
    // Numbers reach the value text as a LONG slot, which every narrower type reads alike.
    BYTE slot[8] = {};
    if (e.type == DDM_WSTR) {
      // The pointer refers to the entry's own string, which holds because `entries` is not changed
      // while this loop runs.
      const WCHAR* p = e.textValue.c_str();
      std::memcpy(slot, &p, sizeof p);
    } else {
      const LONGLONG n = msg_ValueNumber(e.type, e.slot);
      const LONG narrow = static_cast<LONG>(n);
      std::memcpy(slot, &narrow, sizeof narrow);
    }
    std::u16string line;
    if (!Line(resource, rc, e.id, slot, 1, units, &line)) return false;
    Append(text, line);
  }
  return true;
}

// The related settings of the mask with their current values.
bool RelatedLines(HMODULE resource, const ResolveContext* rc, const ChangeRequest* change, DWORD mask,
                  const UnitFlags* units, Lines* state, std::u16string* text)
{
  for (size_t bit = 0; bit < std::size(kRelatedIds); ++bit) {
    const WORD id = kRelatedIds[bit];
    // Bit 0 is setting 8 and bit 2 is setting 13, so a mask of 0x5 lists these two. Bits beyond
    // the table have no effect.
    if ((mask & (1u << bit)) == 0 || (change != nullptr && id == change->id) || !state->Take(id)) continue;
    std::u16string line;
    if (!CurrentLine(resource, rc, id, 1, units, &line)) return false;
    Append(text, line);
  }
  return true;
}

// The settings of the condition groups that hold, for every listed record that is not of kind 4.
bool ConditionLines(HMODULE resource, const ResolveContext* rc, const ChangeRequest* change, const ChangeSet* set,
                    int rangeFlag, const UnitFlags* units, Lines* state, std::u16string* text)
{
  auto closes = [](BYTE op) { return op == kConnEndA || op == kConnEndB; };
  // Counts lines over all records, so the limit applies to the whole list and not to each record.
  int n = 0;
  for (WORD r = 0; r < set->fired7.count; ++r) {
    RecordHolder holder;
    if (!ReadConstraint(rc, set->fired7.entries[r], &holder)) return false;
    const MdbConstraint* record = holder.Get();
    if (RecordKind(record) == kKindRepeatReplaces) continue;
    const auto& conds = record->conditions;
    size_t i = 0;
    while (i < conds.size()) {
      // One group: up to a closing connective. Each run of alternatives (connective 2) needs one that holds.
      std::vector<WORD> held;
      // `holds` tells whether every finished run of alternatives had a true member, `chainHeld`
      // whether the current run has one. Example: A or B, and C, with A false, B and C true. B
      // closes the first run with `chainHeld` true, C closes the second, the group holds, and B
      // and C are listed.
      bool holds = true;
      bool chainHeld = false;
      size_t end = i;
      for (; end < conds.size(); ++end) {
        const MdbCondition& c = conds[end];
        // The condition is evaluated with the requested change in place of the stored value: 1
        // means it holds, 2 is an error that ends the message. Conditions are still evaluated
        // after a run has failed, since the loop has to reach the closing connective to find where
        // the next group starts.
        const int e = cst_EvalCondition(rc, change, c, nullptr);
        if (e == 2) return false;
        if (e == 1) {
          chainHeld = true;
          if (c.matchMode != kOpSkip9 && c.matchMode != kOpSkip13) held.push_back(c.settingId);
        }
        if (c.op != kConnOr) {
          holds = holds && chainHeld;
          // Starts the next run of alternatives from false, otherwise one true condition would
          // satisfy all the runs after it.
          chainHeld = false;
        }
        if (closes(c.op)) break;
      }
      i = end + 1;
      // Conditions that held in a failed group did not cause the conflict, so they are dropped
      // with it.
      if (!holds) continue;
      for (WORD id : held) {
        // Take has to stay last: it marks the setting, and a setting dropped by one of the other
        // tests must remain free for RelatedLines.
        if ((change != nullptr && id == change->id) || In(kNeverCondition, id) || n >= MSG_MAX_LINES ||
            !state->Take(id)) {
          continue;
        }
        std::u16string line;
        if (!CurrentLine(resource, rc, id, rangeFlag, units, &line)) return false;
        Append(text, line);
        ++n;
      }
    }
  }
  return true;
}

// The sheet of the owner window and its unit flags; false without one.
bool OwnerUnits(HWND owner, UnitFlags* units)
{
  // The boxes need a window that belongs to a sheet, because the units shown come from its state.
  // Without one the callers answer with their error value and show nothing.
  const SheetState* state = sheet_GetPageState(owner);
  return state != nullptr && uiu_GetUnitFlags(state, units) != 0;
}

int Show(HWND owner, const std::u16string& text, UINT style)
{
  // The text is passed ready made, so UIU_NO_STRING takes the place of a string id; only the
  // caption comes from the resources.
  return uiu_ShowMessage(owner, static_cast<LONG>(MSG_IDS_CAPTION), nullptr, style, UIU_NO_STRING, text.c_str());
}

// The change's name and value texts, or the caller's.
bool ChangeTexts(HMODULE resource, const ResolveContext* rc, const ChangeRequest* change, const WCHAR* givenName,
                 const WCHAR* givenValue, const UnitFlags* units, std::u16string* name, std::u16string* value,
                 bool* hasValue)
{
  // A text given by the caller wins over the one made from the change. Flag 0 keeps size ranges
  // out of both. When there is no value from either side, `hasValue` is false, `value` stays
  // untouched and the result is still true.
  WCHAR buffer[MSG_SETTING_TEXT_CHARS] = {};
  if (givenName != nullptr) {
    *name = givenName;
  } else {
    if (change == nullptr || !msg_FormatSettingText(0, resource, rc, buffer, change->id, nullptr, units)) return false;
    *name = buffer;
  }
  *hasValue = givenValue != nullptr || (change != nullptr && change->value != nullptr);
  if (givenValue != nullptr) {
    *value = givenValue;
  } else if (*hasValue) {
    // The buffer is used a second time; the name has already been copied out of it.
    buffer[0] = 0;
    if (!msg_FormatSettingText(0, resource, rc, buffer, change->id, change->value, units)) return false;
    *value = buffer;
  }
  return true;
}

// The conflict text of a warning or (with `confirm`) a confirmation.
bool ConflictText(const ResolveContext* rc, const ChangeRequest* change, const MsgConflictArgs* args,
                  const ChangeSet* set, bool confirm, const UnitFlags* units, std::u16string* out)
{
  // The steps share `state`, so their order decides where a setting appears: conditions first,
  // then the caller's prefix, then related settings not yet listed. The changes half follows for a
  // confirmation only, and the string is chosen last.
  const HMODULE resource = sys_GetResourceModule();
  const WORD mask = set->related;
  // Each list names a setting once, but a setting may stand in both: one that is a condition and is changed by
  // a record (punching moves the output tray) is listed with the value it has among the conflicts and with the
  // value it is going to take among the changes, not skipped in the second list.
  Lines state;
  std::u16string conflicting;
  // Tray values carry their size range only when related settings are involved, that is, when the
  // mask is not zero.
  if (!ConditionLines(resource, rc, change, set, mask != 0 ? 1 : 0, units, &state, &conflicting)) return false;
  // The prefix is joined directly, without a line feed, and so has to bring any break it needs.
  // The same goes for the suffix below.
  if (args != nullptr && args->prefix != nullptr) conflicting += args->prefix;
  if (mask != 0 && !RelatedLines(resource, rc, change, mask, units, &state, &conflicting)) return false;
  std::u16string automatic;
  if (confirm) {
    Lines changes;
    if (!RecordLines(resource, rc, set, 0, units, &changes, &automatic)) return false;
    // A change refused by the device's equipment (kind 8: two-sided printing without the duplex unit) has its
    // records in the second list and no conditions: the lines say what is changed back, and the equipment that
    // makes it so stands as the conflict, so the box never lists nothing.
    if (automatic.empty() && set->fired8.count != 0) {
      // The second list is consulted only when the first one gave no lines. Its triggers are named
      // only if nothing else stands as the conflict.
      if (!RecordLinesOf(resource, rc, kEquipmentRecord, set->fired8.entries, set->fired8.count, 0, units, &changes,
                         &automatic) ||
          (conflicting.empty() &&
           !TriggerLines(resource, rc, change, set->fired8.entries, set->fired8.count, units, &state, &conflicting))) {
        return false;
      }
    }
    if (args != nullptr && args->suffix != nullptr) automatic += args->suffix;
  }
  std::u16string name, value;
  bool hasValue = false;
  if (!ChangeTexts(resource, rc, change, args != nullptr ? args->name : nullptr, args != nullptr ? args->value : nullptr,
                   units, &name, &value, &hasValue)) {
    return false;
  }
  // This box names neither the setting nor its value, only the two lists. The name and value texts
  // are still made beforehand, and a failure there prevents the box.
  if (confirm && change != nullptr && change->id == kIdMonitorB) {
    return Format(resource, MSG_IDS_CONFIRM_MONITOR, {conflicting.c_str(), automatic.c_str()}, out);
  }
  if (confirm) {
    // The string with a value has one placeholder more than the one without, so string id and
    // argument list have to be changed together.
    return hasValue ? Format(resource, MSG_IDS_CONFIRM_VALUE, {name.c_str(), value.c_str(), conflicting.c_str(),
                                                               automatic.c_str()},
                             out)
                    : Format(resource, MSG_IDS_CONFIRM_NAME, {name.c_str(), conflicting.c_str(), automatic.c_str()}, out);
  }
  return hasValue ? Format(resource, MSG_IDS_CONFLICT_VALUE, {name.c_str(), value.c_str(), conflicting.c_str()}, out)
                  : Format(resource, MSG_IDS_CONFLICT_NAME, {name.c_str(), conflicting.c_str()}, out);
}

bool Ready(HWND owner, const ResolveContext* rc, const ChangeSet* set, UnitFlags* units)
{
  // The null tests come before OwnerUnits, which fills `units`. After a true result the callers
  // use all three pointers and the units without further tests.
  return rc != nullptr && rc->context != nullptr && rc->settings != nullptr && set != nullptr &&
         OwnerUnits(owner, units);
}

}  // namespace

// ---- Texts ------------------------------------------------------------------------------------------------------

LONGLONG msg_ValueNumber(WORD type, const void* value)
{
  // Unsigned values take their own path so that a large one stays positive in 64 bits: 0xFFFFFFFF
  // becomes 4294967295 and not -1.
  return type == DDM_ULONG ? static_cast<LONGLONG>(ddm_TypedValueAsUInt(type, value))
                           : static_cast<LONGLONG>(ddm_TypedValueAsInt(type, value));
}

int msg_FormatResourceText(HMODULE resource, WCHAR** out, int capacity, UINT stringId, const FormatArg* args,
                           int argCount)
{
  if (out == nullptr) return 0;
  *out = nullptr;
  // A capacity of zero or less selects the default message size. On success the caller frees
  // `*out` with GlobalFree; the early failures leave it null.
  if (capacity <= 0) capacity = MSG_MESSAGE_CHARS;
  bool ok = true;
  const std::u16string format = LoadText(resource, stringId, MSG_MESSAGE_CHARS, &ok);
  if (!ok) return 0;
  return uiu_FormatTextList(out, capacity, format.c_str(), args, argCount);
}

int msg_FormatNumberText(HMODULE resource, WCHAR* out, int capacity, WORD type, const void* value, LONG divisor,
                         int integerFlag, int dot)
{
  // Once these tests have passed, every failure leaves an empty string in `out`, never a partial
  // number.
  if (out == nullptr || capacity < 1 || value == nullptr) return 0;
  out[0] = 0;
  std::u16string text;
  if (type == DDM_WSTR) {
    const WCHAR* p = nullptr;
    std::memcpy(&p, value, sizeof p);
    if (p == nullptr) return 0;
    text = p;
  } else {
    const LONGLONG n = msg_ValueNumber(type, value);
    // A divisor of 1 or less means the value is shown as it is, which also keeps zero out of the
    // divisions below.
    if (divisor <= 1) {
      text = Decimal(n);
    } else if (integerFlag != 0) {
      // The fraction is cut towards zero, not rounded: 127 with divisor 10 gives 12, and -127
      // gives -12.
      text = Decimal(n / divisor);
    } else {
      const LONGLONG whole = n / divisor;
      // The remainder of a negative value is negative in C++, so its sign is turned; otherwise a
      // second minus would follow the separator.
      const LONGLONG rest = n < 0 ? -(n % divisor) : n % divisor;
      std::u16string separator = u".";
      if (!dot) {
        bool ok = true;
        const std::u16string loaded = LoadText(resource, kIdsDecimalSeparator, kSeparatorChars, &ok);
        if (ok && !loaded.empty()) separator = loaded.substr(0, 1);
      }
      // The remainder is filled with leading zeros up to the digits of the divisor (5 / 100 is "0.05").
      std::u16string fraction = Decimal(rest);
      // The number of fraction digits is the number of zeros in a divisor that is a power of ten:
      // 100 has three characters and gives two digits. The calls in this document with `dot` set
      // divide by 1 or 10, where the remainder has a single digit and nothing needs filling.
      const size_t digits = Decimal(divisor).size() - 1;
      if (!dot) {
        while (fraction.size() < digits) fraction.insert(fraction.begin(), u'0');
      }
      // The whole part carries the sign except when it is zero, because zero prints without one:
      // -5 with divisor 100 needs the extra minus to become -0.05, while -205 becomes -2.05 by
      // itself.
      text = (n < 0 && whole == 0 ? u"-" : u"") + Decimal(whole) + separator + fraction;
    }
  }
  // A text that does not fit with its terminator is refused and not cut, since a shortened number
  // would read as a different value.
  if (text.size() + 1 > static_cast<size_t>(capacity)) return 0;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return 1;
}

extern "C" {

int msg_SetValueFromRecord(const ResolveContext* rc, const ValueRecord* record)
{
  if (rc == nullptr || rc->settings == nullptr) return 1;
  // The answer is turned round compared with the text functions here: 0 is success and 1 is
  // failure.
  return cst_StoreValueRecord(rc, record) == CST_OK ? 0 : 1;
}

int msg_FormatSettingText(int flag, HMODULE resource, const ResolveContext* rc, WCHAR* text, WORD id,
                          const void* value, const UnitFlags* units)
{
  // `text` has to hold MSG_SETTING_TEXT_CHARS characters, as no size is passed. A null `value`
  // asks for the setting's name, any other for the text of that value. On failure the result is 0
  // and the text is empty.
  if (text == nullptr || rc == nullptr) return 0;
  text[0] = 0;
  resource = Resource(resource);
  bool ok = true;
  std::u16string made;
  std::u16string appended;
  if (IsOnOff(id)) {
    // Only 1 counts as on; every other number shows the off text.
    const bool on = value != nullptr && msg_ValueNumber(DDM_BOOL, value) == 1;
    made = LoadText(resource, value == nullptr ? MSG_IDS_ONOFF_NAME : (on ? MSG_IDS_ON : MSG_IDS_OFF),
                    MSG_SETTING_TEXT_CHARS, &ok);
  } else if (value == nullptr && id == kIdName286) {
    made = LoadText(resource, MSG_IDS_NAME_286, MSG_SETTING_TEXT_CHARS, &ok);
  } else if (value == nullptr) {
    ok = OptionName(rc, id, 0, nullptr, &made);
    if (ok && (id == kIdUnits327 || id == kIdUnits328)) {
      made += LoadText(resource, MSG_IDS_UNITS_SUFFIX, MSG_SETTING_TEXT_CHARS, &ok);
    }
  } else {
    // The slot is read in the type the settings give for `id`, not in a type named by the caller.
    // `value` therefore has to point at least at as many bytes as that type is wide.
    const WORD type = SettingType(rc, id);
    if (type == 0) return 0;
    // The caller's value in an 8-byte slot of the setting's type.
    BYTE slot[8] = {};
    if (type == DDM_WSTR) {
      std::memcpy(slot, value, sizeof(void*));
    } else {
      LONG width = 0;
      // An unknown width, or one that would not fit the slot, falls back to 4 bytes. The limit of
      // 8 protects the copy below.
      if (!ddm_GetTypeWidth(id, type, &width) || width <= 0 || width > 8) width = 4;
      std::memcpy(slot, value, static_cast<size_t>(width));
    }
    WCHAR number[kNumberChars] = {};
    // A text has no numeric code; 0 keeps its pointer from being read as a number.
    const LONGLONG code = type == DDM_WSTR ? 0 : msg_ValueNumber(type, slot);
    switch (id) {
      case 12:
      case 263:
      case 274: case 275: case 276: case 277: case 278: case 279:
      case 280: case 281: case 282: case 283: case 284: case 285:
      case 323:
        ok = msg_FormatNumberText(resource, number, kNumberChars, type, slot, 1, 1, 1) != 0;
        made = number;
        break;
      case 268:
      case 269:
        // Stored in tenths: 15 shows as 1.5. The last argument asks for a point whatever separator
        // the resources name.
        ok = msg_FormatNumberText(resource, number, kNumberChars, type, slot, 10, 0, 1) != 0;
        made = number;
        break;
      case kIdPaper:
      case kIdOutputPaper: ok = PaperText(resource, rc, id, type, slot, units, &made, &appended); break;
      case kIdSource:
      case kIdPaperSource:
      case kIdOutputTray:
      case kIdManualPaper: {
        ok = OptionName(rc, id, type, slot, &made);
        // The two excluded values have no size range to show. The option name is still required
        // for them.
        const bool ranged = flag != 0 && !(id == kIdSource && code == kSourceNoRange) &&
                            !(id == kIdPaperSource && code == kTrayAuto);
        if (ok && ranged) {
          ok = RangeText(resource, rc, id == kIdOutputTray ? kOutputKind : kTrayKind, static_cast<WORD>(code),
                         &appended);
        }
        break;
      }
      case kIdJobText: {
        const WCHAR* p = nullptr;
        std::memcpy(&p, slot, sizeof p);
        // An empty text would leave nothing after the name, so a string from the resources stands
        // in for it.
        if (p != nullptr && p[0] != 0) {
          made = p;
        } else {
          made = LoadText(resource, MSG_IDS_NO_TEXT, MSG_SETTING_TEXT_CHARS, &ok);
        }
        break;
      }
      default: ok = OptionName(rc, id, type, slot, &made); break;
    }
  }
  if (!ok) return 0;
  // A text ends at its first line break; the size or range text follows within the 128 characters.
  const size_t cut = made.find_first_of(u"\r\n");
  // Only the value text is cut. The size or range is still separate at this point and is appended
  // whole after the cut.
  if (cut != std::u16string::npos) made.resize(cut);
  text[0] = 0;
  (void)uiu_AppendTextLimited(text, made.c_str(), MSG_SETTING_TEXT_CHARS);
  (void)uiu_AppendTextLimited(text, appended.c_str(), MSG_SETTING_TEXT_CHARS);
  return 1;
}

int msg_BuildChangedSettingsText(WCHAR** text, HMODULE resource, const ResolveContext* rc, const WORD* ids,
                                 WORD count, int stringId, const UnitFlags* units)
{
  if (text == nullptr) return 0;
  *text = nullptr;
  if (rc == nullptr || ids == nullptr) return 0;
  resource = Resource(resource);
  Lines state;
  std::u16string lines;
  // A list in which every id was filtered out answers 0 like an error, so the caller never
  // receives a message without lines.
  if (!IdLines(resource, rc, ids, count, units, &state, &lines) || lines.empty()) return 0;
  // Here the caller wants the bare lines. They come in a block of the full message size and, as in
  // the other case, are freed with GlobalFree.
  if (stringId == MSG_NO_RESOURCE_STRING) {
    if (lines.size() + 1 > static_cast<size_t>(MSG_MESSAGE_CHARS)) return 0;
    *text = NewText(lines, MSG_MESSAGE_CHARS);
    return *text != nullptr ? 1 : 0;
  }
  const FormatArg args[] = {lines.c_str()};
  return msg_FormatResourceText(resource, text, MSG_MESSAGE_CHARS, static_cast<UINT>(stringId), args, 1);
}

int msg_BuildPosterSizeText(WCHAR** text, int kind, HMODULE resource, const ResolveContext* rc,
                            const MsgChangedSetting* changed, const WCHAR* name, const WCHAR* value,
                            const WORD* relatedIds, const UnitFlags* units)
{
  if (text == nullptr) return 0;
  *text = nullptr;
  if (rc == nullptr || relatedIds == nullptr) return 0;
  resource = Resource(resource);
  // The low four bits choose the text, and bit 0x10 is read only by msg_ShowPosterSizeWarning for
  // the style of the box. A kind of 0x12 gives text 2 in a warning box.
  const int textKind = kind & 15;
  if (textKind > 3) return 0;
  Lines state;
  std::u16string lines;
  // The count of 0 makes IdLines read up to the zero id, so `relatedIds` has to be terminated.
  if (!IdLines(resource, rc, relatedIds, 0, units, &state, &lines) || lines.empty()) return 0;
  std::u16string made;
  // Texts 2 and 3 hold only the list; `changed`, `name` and `value` are not looked at for them.
  if (textKind >= 2) {
    if (!Format(resource, textKind == 3 ? MSG_IDS_POSTER_LIST_3 : MSG_IDS_POSTER_LIST_2, {lines.c_str()}, &made)) {
      return 0;
    }
  } else {
    const ChangeRequest change{changed != nullptr ? changed->id : WORD{0}, 0,
                               changed != nullptr ? changed->value : nullptr};
    std::u16string n, v;
    bool hasValue = false;
    // Without a given name there must be a setting id to make one from. A missing value is
    // accepted here and leaves its place in the text empty.
    if ((name == nullptr && change.id == 0) ||
        !ChangeTexts(resource, rc, &change, name, value, units, &n, &v, &hasValue)) {
      return 0;
    }
    if (!Format(resource, textKind == 1 ? MSG_IDS_POSTER_NAMED_1 : MSG_IDS_POSTER_NAMED_0,
                {n.c_str(), v.c_str(), lines.c_str()}, &made)) {
      return 0;
    }
  }
  *text = NewText(made);
  return *text != nullptr ? 1 : 0;
}

// ---- Boxes --------------------------------------------------------------------------------------------------------

int msg_ShowPosterSizeWarning(int kind, HWND owner, const ResolveContext* rc, const MsgChangedSetting* changed,
                              const WORD* relatedIds)
{
  UnitFlags units{};
  if (rc == nullptr || !OwnerUnits(owner, &units)) return 1;
  WCHAR* text = nullptr;
  if (!msg_BuildPosterSizeText(&text, kind, nullptr, rc, changed, nullptr, nullptr, relatedIds, &units)) return 1;
  const bool warning = (kind & 0x10) != 0;
  // The warning only informs, while the other form asks and can be refused.
  const int answer = Show(owner, text, warning ? MB_ICONWARNING | MB_OK : MB_ICONINFORMATION | MB_OKCANCEL);
  GlobalFree(text);
  // A warning has OK only: once shown it answers 0.
  if (warning) return answer > 0 ? 0 : 1;
  // Cancel, a closed box and a box that could not be shown all give 1, so the caller goes on only
  // after a clear OK.
  return answer == IDOK ? 0 : 1;
}

int msg_WarnAutoChanges(HWND owner, const ResolveContext* rc, const ChangeSet* set)
{
  UnitFlags units{};
  if (!Ready(owner, rc, set, &units)) return 1;
  const HMODULE resource = sys_GetResourceModule();
  Lines state;
  std::u16string lines;
  std::u16string text;
  // Only records of kind 9 are listed. The answer 0 says that the box was shown, not that the user
  // agreed to anything.
  if (!RecordLines(resource, rc, set, kKindNotice, &units, &state, &lines) ||
      !Format(resource, MSG_IDS_AUTO_CHANGES, {lines.c_str()}, &text)) {
    return 1;
  }
  return Show(owner, text, MB_ICONWARNING | MB_OK) > 0 ? 0 : 1;
}

int msg_WarnConflict(HWND owner, const ResolveContext* rc, const ChangeRequest* request, const void* args,
                     const ChangeSet* set)
{
  // `args` may be null; otherwise it has to point at a MsgConflictArgs. The final `false` asks
  // ConflictText for the conflicts without the list of changes.
  UnitFlags units{};
  std::u16string text;
  if (!Ready(owner, rc, set, &units) ||
      !ConflictText(rc, request, static_cast<const MsgConflictArgs*>(args), set, false, &units, &text)) {
    return 1;
  }
  return Show(owner, text, MB_ICONWARNING | MB_OK) > 0 ? 0 : 1;
}

int msg_ConfirmConflictChanges(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                               const void* args, const ChangeSet* set)
{
  UnitFlags units{};
  std::u16string text;
  if (!Ready(owner, rc, set, &units) ||
      !ConflictText(rc, request, static_cast<const MsgConflictArgs*>(args), set, true, &units, &text)) {
    return 1;
  }
  // Errors before this point also answer 1, so a box that cannot be built is treated like a
  // refusal and no change is confirmed unseen.
  return Show(owner, text, MB_ICONINFORMATION | MB_OKCANCEL) == IDOK ? 0 : 1;
}

int msg_ConfirmDependentChange(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                               const ChangeSet* set)
{
  UnitFlags units{};
  if (!Ready(owner, rc, set, &units) || request == nullptr) return 1;
  const HMODULE resource = sys_GetResourceModule();
  // The condition: the current value of 267 or 320, from the first listed record that writes one of them.
  std::u16string condition;
  bool found = false;
  // The search stops at the first match in list order, so later records that write 267 or 320 do
  // not affect the condition named.
  for (WORD r = 0; r < set->fired7.count && !found; ++r) {
    RecordHolder holder;
    if (!ReadConstraint(rc, set->fired7.entries[r], &holder)) return 1;
    for (const MdbCondition& item : holder.Get()->further) {
      if (item.settingId != kIdAsDocument && item.settingId != kIdStaple) continue;
      // The text shows the value the setting has now, not the one the record would write; the
      // latter appears among the record lines.
      CstValue current;
      if (cst_ReadBoundedValue(rc, nullptr, item.settingId, &current) != CST_OK ||
          !OptionName(rc, item.settingId, current.type, current.slot, &condition)) {
        return 1;
      }
      found = true;
      break;
    }
  }
  // Without a record that writes 267 or 320 this message has no condition to name and is not
  // shown.
  if (!found) return 1;
  Lines state;
  std::u16string lines, name, value, text;
  bool hasValue = false;
  if (!RecordLines(resource, rc, set, 0, &units, &state, &lines) ||
      !ChangeTexts(resource, rc, request, nullptr, nullptr, &units, &name, &value, &hasValue) ||
      !Format(resource, MSG_IDS_DEPENDENT, {name.c_str(), value.c_str(), condition.c_str(), lines.c_str()}, &text)) {
    return 1;
  }
  return Show(owner, text, MB_ICONINFORMATION | MB_OKCANCEL) == IDOK ? 0 : 1;
}

int msg_WarnConflictingSettings(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                                const ChangeSet* set)
{
  UnitFlags units{};
  if (!Ready(owner, rc, set, &units) || request == nullptr) return 1;
  const HMODULE resource = sys_GetResourceModule();
  Lines state;
  std::u16string lines, name, value, text;
  bool hasValue = false;
  // Both lists go through the same `state`, so a related setting already named as a condition is
  // not repeated. The value text is built by ChangeTexts but does not appear in this message.
  if (!ConditionLines(resource, rc, request, set, set->related != 0 ? 1 : 0, &units, &state, &lines) ||
      (set->related != 0 && !RelatedLines(resource, rc, request, set->related, &units, &state, &lines)) ||
      !ChangeTexts(resource, rc, request, nullptr, nullptr, &units, &name, &value, &hasValue) ||
      !Format(resource, MSG_IDS_CONFLICTING, {name.c_str(), lines.c_str()}, &text)) {
    return 1;
  }
  return Show(owner, text, MB_ICONWARNING | MB_OK) > 0 ? 0 : 1;
}

int msg_WarnValueUnavailable(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                             const ChangeSet* set)
{
  UnitFlags units{};
  if (!Ready(owner, rc, set, &units) || request == nullptr) return 1;
  const HMODULE resource = sys_GetResourceModule();
  std::u16string name, value, text;
  bool hasValue = false;
  // Outcomes 12 and 13 have a wording of their own; every other outcome takes the general one.
  const UINT id = set->outcome == 12 || set->outcome == 13 ? MSG_IDS_UNAVAILABLE_CONFIG : MSG_IDS_UNAVAILABLE;
  if (!ChangeTexts(resource, rc, request, nullptr, nullptr, &units, &name, &value, &hasValue) ||
      !Format(resource, id, {name.c_str(), value.c_str()}, &text)) {
    return 1;
  }
  return Show(owner, text, MB_ICONWARNING | MB_OK) > 0 ? 0 : 1;
}

}  // extern "C"

int msg_WarnValueOutOfRange(HWND owner, const ResolveContext* rc, LONG divisor, int integerFlag, WORD settingId,
                            const WCHAR* name, WORD valueType, LONG minimum, LONG maximum, const UnitFlags* units)
{
  UnitFlags own{};
  // The owner's units are read even when the caller passes its own, so a window without sheet
  // state ends with 1 in both cases.
  if (rc == nullptr || !OwnerUnits(owner, &own)) return 1;
  const HMODULE resource = sys_GetResourceModule();
  WCHAR ownName[MSG_SETTING_TEXT_CHARS] = {};
  // An empty name counts as none given, and the setting's own name is used.
  if (name == nullptr || name[0] == 0) {
    if (!msg_FormatSettingText(0, resource, rc, ownName, settingId, nullptr, units != nullptr ? units : &own)) return 1;
    name = ownName;
  }
  WCHAR low[kNumberChars] = {};
  WCHAR high[kNumberChars] = {};
  // The limits are in stored units and go through the same divisor and integer flag: 5 and 100
  // with divisor 10 show as 0.5 and 10.0 with a point as separator.
  const LONG slots[2][2] = {{minimum, 0}, {maximum, 0}};
  std::u16string text;
  if (!msg_FormatNumberText(resource, low, kNumberChars, valueType, slots[0], divisor, integerFlag, 0) ||
      !msg_FormatNumberText(resource, high, kNumberChars, valueType, slots[1], divisor, integerFlag, 0) ||
      !Format(resource, MSG_IDS_OUT_OF_RANGE, {name, low, high}, &text)) {
    return 1;
  }
  return Show(owner, text, MB_ICONWARNING | MB_OK) > 0 ? 0 : 1;
}

int msg_ShowConflictList(HWND pageWindow, DriverContext* context, void* settings, void* printerData,
                         const WORD* ids, WORD count)
{
  UnitFlags units{};
  // A count of 0 has to be refused here, since IdLines would take it to mean a zero-terminated
  // list and read on.
  if (context == nullptr || settings == nullptr || ids == nullptr || count == 0 || !OwnerUnits(pageWindow, &units)) {
    return 1;
  }
  const ResolveContext rc{context, settings, printerData};
  const HMODULE resource = sys_GetResourceModule();
  Lines state;
  std::u16string lines, text;
  if (!IdLines(resource, &rc, ids, count, &units, &state, &lines)) return 1;
  // When no id yields a line there is nothing to ask, so the answer is the same as after OK,
  // without a box.
  if (lines.empty()) return MSG_LIST_OK;
  if (!Format(resource, MSG_IDS_CONFLICT_LIST, {lines.c_str()}, &text)) return 1;
  // Unlike the other boxes, this one tells a refusal from a failure: Cancel gives
  // MSG_LIST_CANCELLED, while 1 is left for errors before the box.
  return Show(pageWindow, text, MB_ICONINFORMATION | MB_OKCANCEL) == IDOK ? MSG_LIST_OK : MSG_LIST_CANCELLED;
}
