// The PJL job header writer: job ticket, UEL, the model's command records with their conditions and
// suppression, and the '%' hooks (booklet count, PJL string library lines, fax destination lines).
#include "joboutput/pjl_header.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "joboutput/fax_destination.h"
#include "joboutput/pjl_codes.h"
#include "joboutput/pjl_values.h"
#include "settings/model_db.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

// Setting ids read by the header writer.
constexpr WORD kIdPaperSize = 8;
// Ids in the setting dictionary. The reader functions below pass them to Number or
// pjl_GetSettingTyped, where a result of 1 means the value was read.
constexpr WORD kIdDefaultSource = 13;
constexpr WORD kIdSource = 265;
constexpr WORD kIdPagesPerSheet = 295;
constexpr WORD kIdPosterGrid = 296;
constexpr WORD kIdLayout = 321;
constexpr WORD kIdJobType = 334;
constexpr WORD kIdRepeatMode = 336;
constexpr WORD kIdManualFeedKind = 388;
constexpr WORD kIdAccountNumber = 435;
constexpr WORD kIdBookletOn = 446;
constexpr WORD kIdBookletKind = 465;
constexpr WORD kIdBookletTray = 1328;
constexpr WORD kIdUserInfoOn = 1333;
constexpr WORD kIdUserName = 5121;
constexpr WORD kIdOwnerSourcePlain = 5127;
constexpr WORD kIdLoginName = 5150;
constexpr WORD kIdOwnerAltSource = 5163;
constexpr WORD kIdOwnerOverride0 = 5164;
constexpr WORD kIdOwnerOverride1 = 5165;
constexpr WORD kIdOwnerText = 5174;
constexpr WORD kIdOwnerSourceAlt = 5178;
constexpr WORD kIdOwnerUnknown = 5183;
constexpr WORD kIdAccountOn = 5203;
constexpr WORD kIdAnonymous = 5204;
constexpr WORD kIdAuthMode = 4367;

// Values compared with the settings above: 1 and 2 for setting 321, 3 for setting 334. 15 and 258
// are the paper sources that send pjl_GetTrayCode to the other source setting.
constexpr LONG kLayoutPoster = 1;
constexpr LONG kLayoutBooklet = 2;
constexpr LONG kHeldJobType = 3;
constexpr WORD kSourceAuto = 15;
constexpr WORD kSourceDefault = 258;
constexpr int kStringLibrarySelector = 3;
constexpr int kTicketLibrarySelector = 25;
// This match mode skips the value comparison. EvalCondition hands the whole condition to the
// installed paper-range test.
constexpr BYTE kMatchPaperRange = 9;
// Blank runs that hold the place of the booklet count line. They must be at least as long as the
// real line: with a five-digit count that is 30 bytes in JOBATTR form (17 for the prefix, 2
// quotation marks, 6 for "@BKTP=", 5 digits) and 11 bytes in plain form.
constexpr WORD kBookletPlaceholderJobAttr = 38;
constexpr WORD kBookletPlaceholderPlain = 20;
constexpr DWORD kTicketMaxBytes = 16u * 1024 * 1024;  // beyond any real ticket: a library answer to refuse
constexpr WCHAR kJobAttrCommand[] = u"@PJL SET JOBATTR=";

// Connector codes of a condition list. A connector belongs to the condition that carries it and
// says how the walk goes on after it. The two "Not" codes negate the result of the group they
// close.
enum : BYTE { kAnd = 1, kOr = 2, kEndGroup = 3, kEnd = 4, kAndNot = 5, kEndNot = 6 };

// Process-wide and null until pjl_SetPaperRangeTest installs one. While it is null, a condition
// with match mode 9 ends the header with PJL_ERR_MATCH_MODE.
PjlPaperRangeTest g_paperRangeTest = nullptr;

// An export bound by name as its own function type (through the generic function type, as the loader hands it).
template <typename F>
F Bind(FARPROC proc)
{
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

// The model's own texts pass the check a user's text passes: a damaged byte (a control character, DEL) would
// otherwise reach the printer inside a PJL line. Quotation marks are the model's to write.
bool ModelTextsAreSafe(const MdbCommand* record, const PjlWriterState* state)
{
  const bool dbcs = (state->modelFlags & PJL_FLAG_DBCS_JOB_NAME) != 0;
  for (const std::u16string* text : {&record->command, &record->valueText}) {
    // Room for two ANSI bytes per UTF-16 unit and a terminator. A text that can't be converted
    // counts as unsafe, just like one with a forbidden byte.
    std::vector<char> ansi(text->size() * 2 + 1, 0);
    size_t length = 0;
    if (!pjl_WideToAnsi(text->c_str(), text->size(), ansi.data(), ansi.size(), &length) ||
        !pjl_IsTextSafe(std::string(ansi.data(), length), dbcs, false)) {
      return false;
    }
  }
  return true;
}

// Chooses between the two line forms: with the flag, attributes go out as quoted JOBATTR values;
// without it, command and value are written plainly.
bool JobAttr(const PjlWriterState* s) { return (s->modelFlags & PJL_FLAG_JOBATTR) != 0; }

// Callers either compare the result with 1 or preset the value to 0 and drop the result, so the
// preset matters wherever the call is cast to void.
int Number(const PjlHeaderContext* context, WORD id, LONG* value)
{
  return pjl_GetSettingNumber(id, context, value);
}

// A library name from the model must be a bare file name in the driver folder.
bool IsBareFileName(const WCHAR* name)
{
  // Separators and the colon are refused so that a name such as "sub\x.dll" or "c:x.dll" can't
  // lead out of the driver folder. The names "." and ".." hold none of these characters and need
  // their own test.
  if (name == nullptr || name[0] == 0) return false;
  const std::u16string text(name);
  if (text == u"." || text == u"..") return false;
  return text.find_first_of(u"\\/:") == std::u16string::npos;
}

// The driver folder joined with the model's library name `selector`; empty when either is missing.
std::u16string LibraryPath(ModelDatabase* model, int selector)
{
  WCHAR directory[SYS_MODULE_DIR_CHARS] = {};
  if (!sys_GetModuleDirectory(directory, sizeof directory)) return {};
  WCHAR* name = nullptr;
  if (mdb_GetModelFileName(model, static_cast<WORD>(selector), &name) != MDB_OK) return {};
  std::u16string path;
  // The parts are joined without a separator, so the folder text has to end in one. A refused name
  // leaves the path empty, which callers treat as a missing library.
  if (IsBareFileName(name)) path = std::u16string(directory) + name;
  // The name block belongs to this function and is released whether or not the name was accepted;
  // the path holds its own copy.
  mdb_FreeBlock(name);
  return path;
}

// Cuts a key to what a suppression slot can hold, terminator included. Without the same cut on
// both sides, a long key would never equal its stored copy. Two keys that differ only beyond the
// cut count as the same.
std::u16string Bounded(const WCHAR* text)
{
  std::u16string s(text != nullptr ? text : u"");
  if (s.size() >= PJL_SUPPRESS_KEY_CHARS) s.resize(PJL_SUPPRESS_KEY_CHARS - 1);
  return s;
}

// Clears the whole slot before copying, so the stored key is terminated and keeps no tail of a
// longer earlier key.
void StoreKey(WCHAR* slot, const std::u16string& key)
{
  std::memset(slot, 0, PJL_SUPPRESS_KEY_CHARS * sizeof(WCHAR));
  std::memcpy(slot, key.data(), std::min<size_t>(key.size(), PJL_SUPPRESS_KEY_CHARS - 1) * sizeof(WCHAR));
}

// ---- Conditions -----------------------------------------------------------------------------------------

LONG ReadElement(const BYTE* element, WORD width, bool isSigned, LONG* value)
{
  // Widens a stored value of 1, 2 or 4 bytes to LONG. The byte 0xFF becomes -1 when signed and 255
  // when not. Four-byte values are copied bit for bit, so their signedness is left to the
  // comparison. memcpy is used because packed list elements need not be aligned.
  switch (width) {
    case 1: *value = isSigned ? static_cast<signed char>(element[0]) : element[0]; return 1;
    case 2: {
      WORD v = 0;
      std::memcpy(&v, element, 2);
      *value = isSigned ? static_cast<SHORT>(v) : v;
      return 1;
    }
    case 4: std::memcpy(value, element, 4); return 1;
    default: return PJL_ERR_VALUE_SIZE;
  }
}

// 1 when the setting satisfies the match mode against one listed value, 0 when not, or a code.
LONG pjl_CompareConditionValue(BYTE mode, WORD conditionType, WORD settingType, LONG settingSize, const BYTE* slot,
                           const BYTE* element, WORD width, const std::u16string& conditionText)
{
  // Types must agree exactly; nothing is converted, not even between signed and unsigned of the
  // same width.
  if (conditionType != settingType) return PJL_ERR_TYPE_DIFFERS;
  LONG expected = 0;
  switch (settingType) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: expected = 4; break;
    case DDM_SHORT:
    case DDM_USHORT: expected = 2; break;
    case DDM_BYTE: expected = 1; break;
    case DDM_WSTR: expected = -1; break;
    default: return PJL_ERR_VALUE_TYPE;
  }
  // The exact size check comes before the slot is read, so the numeric reads below can rely on it.
  // Text has no fixed size and is exempt.
  if (expected > 0 && settingSize != expected) return PJL_ERR_VALUE_SIZE;
  if (settingType == DDM_BOOL || settingType == DDM_WSTR) {
    if (mode != 1 && mode != 2) return PJL_ERR_BOOL_MODE;
    bool equal = false;
    if (settingType == DDM_BOOL) {
      LONG s = 0;
      LONG v = 0;
      std::memcpy(&s, slot, 4);
      if (ReadElement(element, width, false, &v) != 1) return PJL_ERR_VALUE_SIZE;
      equal = s == v;
    } else {
      // For text the slot holds a pointer, and the size counts bytes. The copy stops at the size
      // or at a terminator, whichever comes first; a null pointer or a size of 0 or less gives an
      // empty text.
      const WCHAR* text = nullptr;
      std::memcpy(&text, slot, sizeof text);
      const size_t chars = settingSize > 0 ? static_cast<size_t>(settingSize) / 2 : 0;
      std::u16string s;
      for (size_t i = 0; text != nullptr && i < chars && text[i] != 0; ++i) s.push_back(text[i]);
      // Text is compared with the condition's own text, not with the list element, so the element
      // is not looked at here.
      equal = s == conditionText;
    }
    // Mode 1 wants equality and mode 2 the opposite, so the condition is met when "mode is 1" and
    // "equal" are both true or both false.
    return (mode == 1) == equal ? 1 : 0;
  }
  const bool isSigned = settingType == DDM_SHORT || settingType == DDM_LONG || settingType == DDM_FLONG;
  LONG s = 0;
  // The result can be ignored: the size was already checked to be 1, 2 or 4.
  ReadElement(slot, static_cast<WORD>(settingSize), isSigned, &s);
  LONG v = 0;
  if (ReadElement(element, width, isSigned, &v) != 1) return PJL_ERR_VALUE_SIZE;
  // Unsigned 32-bit values compare as unsigned.
  const bool unsignedWide = settingType == DDM_ULONG;
  // A ULONG of 0xFFFFFFFF sits in the LONG as -1. Compared as signed it would be less than 1; the
  // casts put it above.
  const auto less = [&](LONG a, LONG b) {
    return unsignedWide ? static_cast<DWORD>(a) < static_cast<DWORD>(b) : a < b;
  };
  // Modes 7, 8 and 10 to 12 are plain equality here. Modes 4 (at most) and 6 (at least) are built
  // by negating "less" with the operands arranged to suit, so that the unsigned case is handled in
  // one place.
  switch (mode) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12: return s == v ? 1 : 0;
    case 2: return s != v ? 1 : 0;
    case 3: return less(s, v) ? 1 : 0;
    case 4: return !less(v, s) ? 1 : 0;
    case 5: return less(v, s) ? 1 : 0;
    case 6: return !less(s, v) ? 1 : 0;
    default: return PJL_ERR_MATCH_MODE;
  }
}

// Tests one setting against the condition's list of values. Mode 2 holds when the setting differs
// from all of them; the other modes hold as soon as one value matches. With the list 1, 2 and a
// setting of 2, mode 1 gives 1 and mode 2 gives 0.
LONG pjl_EvalValueCondition(ModelDatabase* reader, const MdbCondition& c, PjlHeaderContext* context)
{
  if (!c.value.Present()) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  const int status = pjl_GetSettingTyped(c.settingId, context, &type, &size, slot);
  // The reader's status is passed on unchanged: 0 counts as "not met", a negative code ends the
  // condition walk.
  if (status != 1) return status;
  // The setting holds a form index while the model lists paper ids, so the index is translated
  // first. The cast through WORD keeps an index with the top bit set from being sign-extended: -1
  // becomes 65535. When no paper is found, the raw index is compared.
  if (c.settingId == kIdPaperSize && size == 2) {
    SHORT index = 0;
    std::memcpy(&index, slot, 2);
    WORD paperId = 0;
    if (cfg_PaperIdFromFormIndex(context->printer, context->settings, context->printerData,
                                 static_cast<DWORD>(static_cast<WORD>(index)), &paperId) == CFG_PAPER_FOUND) {
      std::memcpy(slot, &paperId, 2);
    }
  }
  MdbConditionValues values;
  // A list that can't be resolved leaves the condition unmet in every mode, while an empty list
  // satisfies mode 2, since there is nothing the setting could equal.
  if (mdb_ResolveConditionValues(reader, c, &values) != MDB_OK) return 0;
  if (values.count == 0 || values.elements == nullptr) return c.matchMode == 2 ? 1 : 0;
  for (WORD k = 0; k < values.count; ++k) {
    const BYTE* element = values.elements + static_cast<size_t>(k) * values.width;
    const LONG r = pjl_CompareConditionValue(c.matchMode, values.type, type, size, slot, element, values.width,
                                         c.value.text);
    // The first decisive value ends the loop; a code from the comparison ends it too and goes up
    // to the header writer.
    if (r < 0) return r;
    if (c.matchMode == 2 && r == 0) return 0;
    if (c.matchMode != 2 && r == 1) return 1;
  }
  return c.matchMode == 2 ? 1 : 0;
}

// Sends a condition to the paper-range test or to the value comparison. The range test gets both
// databases, whereas the value comparison needs just the reader its list is resolved with.
LONG EvalCondition(ModelDatabase* model, ModelDatabase* linked, ModelDatabase* reader, const MdbCondition& c,
                   PjlHeaderContext* context)
{
  if (c.matchMode == kMatchPaperRange) {
    if (g_paperRangeTest == nullptr) return PJL_ERR_MATCH_MODE;
    const int r = g_paperRangeTest(context->printer, model, linked, &c, context->settings, context->printerData);
    // Negative answers pass through as codes; a positive answer other than 1 counts as not met.
    return r < 0 ? r : (r == 1 ? 1 : 0);
  }
  return pjl_EvalValueCondition(reader, c, context);
}

// The connectors at which a group's result is settled. kAndNot isn't among them: it negates what
// came before it but the group goes on.
bool IsGroupEnd(BYTE op) { return op == kEndGroup || op == kEnd || op == kEndNot; }

// Moves from `from` to the next condition that ends a group (or past the end).
size_t NextGroupEnd(const std::vector<MdbCondition>& list, size_t from)
{
  while (from < list.size() && !IsGroupEnd(list[from].op)) ++from;
  // May be the list size when no group end follows. Callers step one further, and the bounds check
  // of the walk's loop then ends it.
  return from;
}

// The skip of the condition walk: a nonzero yield is the list's result; 0 goes on after *cursor.
LONG Skip(const std::vector<MdbCondition>& list, size_t* cursor, LONG status, BYTE stop)
{
  // The scan starts at the condition just evaluated and leaves the cursor on the one where it
  // stopped; the caller then steps past it. The status is the result known so far, 0 after a
  // failed "and" and 1 after a met "or".
  for (size_t j = *cursor;; ++j) {
    *cursor = j;
    if (j >= list.size()) return status;
    const BYTE op = list[j].op;
    if (op == kEndGroup || op == kEnd) return status;
    // The part before this connector is negated. With status 0 it becomes true and the walk goes
    // on right behind it; with status 1 it becomes false, so the rest of the group is passed over.
    if (op == kAndNot) {
      if (status == 1) *cursor = NextGroupEnd(list, j);
      return 0;
    }
    // The closing negation turns a failed group into a met list, and a met one into "go on".
    if (op == kEndNot) return status == 0 ? 1 : 0;
    if (op == stop) return 0;
  }
}

}  // namespace

// Takes effect for conditions evaluated from now on; passing null makes mode 9 an error again.
void pjl_SetPaperRangeTest(PjlPaperRangeTest test) { g_paperRangeTest = test; }

// Walks the list from left to right with short-circuiting. Groups are alternatives: one met group
// settles the list. Within a group an or-run binds tighter than "and", so "A or B and C" means (A
// or B) and C: when A is met, B is skipped and C is still tested. Gives 1, 0 or a negative code.
LONG pjl_CommandConditionsHold(ModelDatabase* model, ModelDatabase* linked, const MdbCommand* record,
                               PjlHeaderContext* context)
{
  if (record == nullptr || context == nullptr) return PJL_ERR_RECORD;
  const std::vector<MdbCondition>& list = record->conditions;
  if (list.empty()) return 1;
  // Values are resolved with the database named by the record, and with the main model when it
  // names none.
  ModelDatabase* reader = record->reader != nullptr ? record->reader : model;
  size_t i = 0;
  while (i < list.size()) {
    const MdbCondition& c = list[i];
    const LONG met = EvalCondition(model, linked, reader, c, context);
    if (met < 0) return met;
    // For the two negating connectors the condition's own result is inverted, so below "t" means
    // that the walk may go on as if the condition were met.
    const bool t = (c.op == kAndNot || c.op == kEndNot) ? met == 0 : met != 0;
    LONG yield = 0;
    switch (c.op) {
      case kAnd:
        if (t) {
          ++i;
          continue;
        }
        yield = Skip(list, &i, 0, 0);  // no stop code: to the end of the group
        break;
      case kOr:
        if (!t) {
          ++i;
          continue;
        }
        yield = Skip(list, &i, 1, kAnd);  // an or-run ends at the next and
        break;
      // A met group end settles the whole list; an unmet one moves on to the next group.
      case kEndGroup:
        if (t) return 1;
        ++i;
        continue;
      case kEnd:
      case kEndNot: return t ? 1 : 0;
      case kAndNot:
        if (!t) {
          // The negated part failed, so the rest of this group can't help; the walk resumes behind
          // the group's end.
          i = NextGroupEnd(list, i) + 1;
        } else {
          ++i;
        }
        continue;
      default: return PJL_ERR_CONNECTOR;
    }
    if (yield != 0) return yield;
    ++i;
  }
  // The list ran out with no group met, for example when its last condition carries kAnd.
  return 0;
}

// Decides whether a command is left out of the header in repeat mode. With mode bit 1 set, a
// record whose flag bit 0 is clear is suppressed and its key remembered; a flagged record is still
// suppressed when its key matches the one last remembered in the same slot. Without the mode bit
// nothing gets remembered and commands pass.
int pjl_IsCommandSuppressed(const MdbCommand* record, const PjlWriterState* state, PjlSuppressState* suppress)
{
  const bool jobAttr = JobAttr(state);
  const bool hasValue = !record->valueText.empty();
  std::u16string key;
  WCHAR* slot = suppress->lastCommand;
  bool substring = false;
  // Many JOBATTR records share one command text, so they are told apart by their value text in a
  // slot of their own. Plain records, and those without a value text, are known by their command.
  if (!jobAttr || !hasValue) {
    key = Bounded(record->command.c_str());
  } else if (record->settingId != 0) {
    key = Bounded(record->valueText.c_str());
    slot = suppress->lastAttributeKey;
  } else if (record->command == kJobAttrCommand) {
    // A fixed attribute is known by its name up to and including the equals sign, without the
    // opening quotation mark: "@BKTP=5" in quotation marks gives the key @BKTP=. A value with no
    // equals sign is never suppressed.
    const size_t equals = record->valueText.find(u'=');
    if (equals == std::u16string::npos) return 0;
    key = record->valueText.substr(0, equals + 1);
    if (!key.empty() && key[0] == u'"') key.erase(0, 1);
    key = Bounded(key.c_str());
    slot = suppress->lastAttributeKey;
    substring = true;
  } else {
    key = Bounded(record->command.c_str());
  }
  const std::u16string current(slot);
  // A fixed attribute's key is searched for within the stored one, because a setting-bound record
  // stores its whole value text there.
  const bool match = substring ? current.find(key) != std::u16string::npos : current == key;
  // The flag guards the start: the slots are still empty then, and an empty key would otherwise
  // match.
  if (match && suppress->suppressed) return 1;
  if ((suppress->modeBits & 1) == 0) return 0;
  WORD flags = 0;
  // When the flags can't be read, the record is treated as unflagged and suppressed.
  if (mdb_GetRecordFlags(record, &flags) == 0 && (flags & 1)) return 0;
  StoreKey(slot, key);
  suppress->suppressed = 1;
  return 1;
}

// Writes one command without its line end and gives the bytes written, 0 when the line is left
// out, or a negative code. The caller adds the line end just for a positive count.
LONG pjl_WriteCommand(ModelDatabase* model, ModelDatabase* linked, const MdbCommand* record,
                      PjlHeaderContext* context, PjlWriterState* state, PjlOutput* out)
{
  if (record == nullptr || record->command.empty()) return PJL_ERR_NO_COMMAND;
  const DWORD start = out->length;
  // Without a setting id the record is complete in itself, so both texts go out as they stand.
  if (record->settingId == 0) {
    if (record->valueText.empty()) return PJL_ERR_NO_VALUE;
    const LONG n = pjl_AppendWidePair(out, record->command.c_str(), record->valueText.c_str());
    return n;
  }
  // The prefix in ANSI.
  PjlOutput scratch{};
  // Two bytes per UTF-16 unit, plus spare room for the opening quotation mark and the terminator.
  std::vector<char> prefix((record->command.size() + record->valueText.size()) * 2 + 4, 0);
  scratch = pjl_MakeOutput(prefix.data(), static_cast<DWORD>(prefix.size()));
  LONG n = pjl_AppendWide(&scratch, record->command.c_str());
  if (n < 0) return n;
  const WORD id = record->settingId;
  if (!JobAttr(state)) return pjl_FormatSettingValue(model, linked, prefix.data(), id, context, state, out);

  bool quoted = false;
  // In JOBATTR form the value text is the attribute's name, so the quotation mark opens before it
  // and closes after the formatted setting value.
  if (!record->valueText.empty()) {
    n = pjl_AppendBytes(&scratch, "\"", 1);
    if (n >= 0) n = pjl_AppendWide(&scratch, record->valueText.c_str());
    if (n < 0) return n;
    quoted = true;
  } else {
    // With no value text, the setting's type decides: texts are quoted and numbers are not.
    // Setting 435 stays unquoted even when it is a text.
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (pjl_GetSettingTyped(id, context, &type, &size, slot) == 1 && type == DDM_WSTR && id != kIdAccountNumber) {
      n = pjl_AppendBytes(&scratch, "\"", 1);
      if (n < 0) return n;
      quoted = true;
    }
  }
  n = pjl_FormatSettingValue(model, linked, prefix.data(), id, context, state, out);
  // In JOBATTR form a formatter's code just drops the line and the header goes on; in the plain
  // form above the code is returned and ends the header.
  if (n <= 0) {
    pjl_Truncate(out, start);
    return 0;
  }
  // The search starts behind the prefix, whose own opening mark must not count. A value such as
  // a"b drops the whole line.
  if (quoted) {
    // No quotation mark may end the quoted value early.
    if (std::memchr(out->data + start + scratch.length, '"', out->length - start - scratch.length) != nullptr) {
      pjl_Truncate(out, start);
      return 0;
    }
    n = pjl_AppendBytes(out, "\"", 1);
    if (n < 0) {
      pjl_Truncate(out, start);
      return n;
    }
  }
  return static_cast<LONG>(out->length - start);
}

// Needs both the capability and setting 334 equal to 3. Such a job gets no booklet count, and its
// booklet layout isn't reported as one.
int pjl_IsHeldType3Job(const PjlWriterState* state)
{
  if (!mdb_TestCapabilityBit(&state->caps, CapBit(PJL_CAP_HELD_TYPE3))) return 0;
  LONG jobType = 0;
  return Number(state->context, kIdJobType, &jobType) == 1 && jobType == kHeldJobType ? 1 : 0;
}

// Maps the paper source to the string library's tray code. The model flag says which source
// setting is asked first; its "see the other" value leads to the second one, once. With the flag
// clear, setting 265 at 258 and setting 13 at 1 give code 1. Unlisted sources give 11.
int pjl_GetTrayCode(const PjlWriterState* state)
{
  const PjlHeaderContext* context = state->context;
  LONG source = 0;
  LONG other = 0;
  if (state->modelFlags & PJL_FLAG_SOURCE_ORDER) {
    if (Number(context, kIdDefaultSource, &source) != 1) source = 0;
    if (source == kSourceAuto && Number(context, kIdSource, &other) == 1) source = other;
  } else {
    if (Number(context, kIdSource, &source) != 1) source = 0;
    if (source == kSourceDefault && Number(context, kIdDefaultSource, &other) == 1) source = other;
  }
  if (source == 4 || source == 260) {  // manual feed
    LONG kind = 0;
    (void)Number(context, kIdManualFeedKind, &kind);
    if (kind == 3) return 9;
    if (kind == 1 || kind == 2 || kind == 7 || kind == 8) return 10;
    return 8;
  }
  struct Row {
    LONG source;
    int code;
  };
  static constexpr Row kTrays[] = {{7, 0}, {1, 1}, {3, 2}, {265, 3}, {266, 4}, {267, 5}, {2, 6}, {257, 7}};
  for (const Row& row : kTrays) {
    if (row.source == source) return row.code;
  }
  return 11;
}

// Layout code for the library's layout line. A booklet gives 1, as two pages per sheet do. A
// poster grid that isn't listed falls through to the pages-per-sheet table: 4 pages give 2, while
// 6 pages give -1, on which the caller leaves the line out.
int pjl_GetLayoutCode(const PjlWriterState* state)
{
  const PjlHeaderContext* context = state->context;
  LONG layout = 0;
  (void)Number(context, kIdLayout, &layout);
  if (layout == kLayoutBooklet && !pjl_IsHeldType3Job(state)) return 1;
  if (layout == kLayoutPoster) {
    struct Row {
      LONG grid;
      int code;
    };
    static constexpr Row kGrids[] = {{258, 7}, {259, 13}, {260, 8}, {514, 8}, {771, 10}, {1028, 11}};
    LONG grid = 0;
    (void)Number(context, kIdPosterGrid, &grid);
    for (const Row& row : kGrids) {
      if (row.grid == grid) return row.code;
    }
  }
  static constexpr LONG kPages[][2] = {{1, 0}, {2, 1}, {4, 2}, {8, 4}, {16, 6}, {32, 12}};
  LONG pages = 0;
  (void)Number(context, kIdPagesPerSheet, &pages);
  for (const auto& row : kPages) {
    if (row[0] == pages) return static_cast<int>(row[1]);
  }
  return -1;
}

// ---- Job ticket ---------------------------------------------------------------------------------------------

LONG pjl_MakeJobTicket(HANDLE printer, SettingsRecord* settings, ModelDatabase* model, const BYTE* spInfo,
                       DWORD spInfoLength, PjlOutput* out)
{
  // The header writer calls this first and stops on a negative result, so a null printer handle
  // fails the whole header, even for a job without ticket data.
  if (model == nullptr || printer == nullptr) return PJL_ERR_ARGUMENT;
  if (spInfo == nullptr || spInfoLength == 0) return 0;
  ModelCapabilities caps{};
  if (!mdb_ReadCapabilityWords(model, &caps)) return PJL_ERR_CAPABILITY;
  // A model without the capability is normal: 0 lets the header go on without a ticket.
  if (!mdb_TestCapabilityBit(&caps, CapBit(PJL_CAP_JOB_TICKET))) return 0;
  const std::u16string path = LibraryPath(model, kTicketLibrarySelector);
  if (path.empty()) return PJL_ERR_NOT_FOUND;
  // The altered search path lets the library's own dependencies be found in its folder instead of
  // the calling program's.
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return PJL_ERR_NOT_FOUND;
  const auto init = Bind<JtixInitializeFn>(GetProcAddress(library, kJtixInitialize));
  const auto setSp = Bind<JtixSetSpSettingFn>(GetProcAddress(library, kJtixSetSpSetting));
  const auto get = Bind<JtixGetJtixFn>(GetProcAddress(library, kJtixGetJtix));
  const auto finalize = Bind<JtixFinalizeFn>(GetProcAddress(library, kJtixFinalize));
  LONG result = 0;
  void* handle = nullptr;
  // The four exports are needed together. If one is missing, or initialising gives null, the
  // result stays 0 and the header has no ticket.
  if (init != nullptr && setSp != nullptr && get != nullptr && finalize != nullptr) handle = init(printer);
  if (handle != nullptr) {
    PjlHeaderContext probe{};
    probe.settings = settings;
    LONG layout = 0;
    if (settings == nullptr || pjl_GetSettingNumber(kIdLayout, &probe, &layout) != 1) {
      result = PJL_ERR_TICKET;
    } else {
      // The second option tells the library whether the job is a booklet.
      const DWORD options[2] = {1, layout == kLayoutBooklet ? 1u : 0u};
      DWORD size = 0;
      if (!setSp(handle, spInfo, spInfoLength, options)) {
        result = 0;
      } else {
        // The first call, without a buffer, asks for the size. A nonzero size is used even if that
        // call reports failure; a size of 0 is an error only when the call failed.
        const BOOL sized = get(handle, nullptr, 0, &size);
        if (size == 0) {
          result = sized ? 0 : PJL_ERR_TICKET;
        } else if (size > kTicketMaxBytes) {
          result = PJL_ERR_TICKET_MEMORY;
        } else if (out == nullptr) {
          // Without an output the caller just learns the size the library reported.
          result = static_cast<LONG>(size);
        } else {
          std::vector<BYTE> buffer;
          try {
            // Caught here so that control still reaches finalize and FreeLibrary below.
            buffer.assign(size, 0);
          } catch (const std::bad_alloc&) {
            result = PJL_ERR_TICKET_MEMORY;
          }
          if (result == 0) {
            DWORD written = size;
            if (!get(handle, buffer.data(), size, &written)) {
              result = PJL_ERR_TICKET_DATA;
            } else {
              // A terminated ANSI text within the buffer the library was given.
              const auto* text = reinterpret_cast<const char*>(buffer.data());
              // The ticket ends at its first zero byte, or at the buffer's end if there is none.
              // The size limit above keeps the length within a LONG.
              result = pjl_AppendBytes(out, text, static_cast<LONG>(strnlen(text, size)));
            }
          }
        }
      }
    }
    // Must come before FreeLibrary, since finalize is code inside that library.
    finalize(handle);
  }
  FreeLibrary(library);
  return result;
}

// ---- Hooks ----------------------------------------------------------------------------------------------------

namespace {

// Loads the string library on first use and keeps it in the writer state, so later lines share it
// and pjl_WriteHeader frees it once at the end. Exports obtained here are valid until then. Null
// stands for a missing path, library or export alike.
FARPROC StringLibraryExport(PjlWriterState* state, const char* name)
{
  if (state->stringLibrary == nullptr) {
    const std::u16string path = LibraryPath(state->model, kStringLibrarySelector);
    if (path.empty()) return nullptr;
    state->stringLibrary = LoadLibraryW(path.c_str());
    if (state->stringLibrary == nullptr) return nullptr;
  }
  return GetProcAddress(state->stringLibrary, name);
}

LONG LineEnd(PjlOutput* out) { return pjl_CopyAnsi(out, kPjlLineEnd); }

// Writes a text of the string library (wrapped as a JOBATTR value in JOBATTR mode); its bytes, or a code.
// The text must be printable, and hold no quotation mark when wrapped.
LONG WriteLibraryText(const PjlWriterState* state, const char* buffer, int capacity, PjlOutput* out)
{
  const size_t length = strnlen(buffer, static_cast<size_t>(capacity));
  if (length >= static_cast<size_t>(capacity)) return PJL_ERR_LIBRARY;  // not terminated in its buffer
  for (size_t i = 0; i < length; ++i) {
    // Read as an unsigned byte, since a double-byte character's bytes from 0x80 up would be
    // negative in a signed char and fail the test for control characters.
    const auto b = static_cast<BYTE>(buffer[i]);
    if (b < 0x20 || b == 0x7F || (JobAttr(state) && b == '"')) return PJL_ERR_LIBRARY;
  }
  if (length == 0) return 0;
  const DWORD start = out->length;
  LONG n = 0;
  if (JobAttr(state)) {
    n = pjl_CopyAnsi(out, kPjlJobAttrPrefix);
    if (n >= 0) n = pjl_AppendBytes(out, "\"", 1);
  }
  if (n >= 0) n = pjl_AppendBytes(out, buffer, static_cast<LONG>(length));
  if (n >= 0 && JobAttr(state)) n = pjl_AppendBytes(out, "\"", 1);
  // Removes a half-written line, so that no opened quotation mark is left in the output.
  if (n < 0) {
    pjl_Truncate(out, start);
    return n;
  }
  return static_cast<LONG>(out->length - start);
}

// An owner text from a setting, as the device may take it.
bool OwnerText(const PjlHeaderContext* context, WORD id, char* owner, size_t capacity)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // False means that the setting is unreadable or isn't a text, and callers then put the
  // unknown-user text. A text that can't be converted still gives true, with an empty text passed
  // to the filter.
  if (pjl_GetSettingTyped(id, context, &type, &size, slot) != 1 || type != DDM_WSTR) return false;
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  std::u16string wide;
  for (LONG i = 0; text != nullptr && i < size / 2 && text[i] != 0; ++i) wide.push_back(text[i]);
  std::vector<char> ansi(wide.size() * 2 + 1, 0);
  size_t length = 0;
  if (!pjl_WideToAnsi(wide.c_str(), wide.size(), ansi.data(), ansi.size(), &length)) ansi[0] = '\0';
  pjl_FilterUserName(ansi.data(), capacity - 1, owner, capacity);
  return true;
}

// Settles the owner text, if the settings fix one, then the mode, layout and tray numbers the
// string library wants, and lets the library compose the line. Gives the bytes written, 0 for no
// owner line, or a code.
LONG pjl_WriteJobOwner(PjlWriterState* state, PjlOutput* out)
{
  const PjlHeaderContext* context = state->context;
  char owner[PJL_LINE_BUFFER] = {};
  bool haveOwner = false;
  // Chooses between two sets of settings: 5164 and 5127 when it is 0, 5165 and 5178 otherwise.
  LONG a = 0;
  (void)Number(context, kIdOwnerAltSource, &a);
  if (state->modelFlags & PJL_FLAG_OWNER_OVERRIDE) {
    LONG overridden = 0;
    if (Number(context, a == 0 ? kIdOwnerOverride0 : kIdOwnerOverride1, &overridden) == 1 && overridden == 1) {
      LONG unknown = 0;
      haveOwner = true;
      if (Number(context, kIdOwnerUnknown, &unknown) == 1 && unknown == 1) {
        std::snprintf(owner, sizeof owner, "%s", kPjlUnknownUser);
      } else if (!OwnerText(context, kIdOwnerText, owner, sizeof owner)) {
        std::snprintf(owner, sizeof owner, "%s", kPjlUnknownUser);
      }
    }
    LONG anonymous = 0;
    LONG auth = 0;
    (void)Number(context, kIdAnonymous, &anonymous);
    (void)Number(context, kIdAuthMode, &auth);
    // Runs after the override and replaces its text: an anonymous job must not carry a name. For a
    // fax job, authentication mode 3 is enough, whatever the anonymous setting holds.
    if (anonymous == 1 || (anonymous == 0 && auth == 3) ||
        (ddm_IsFaxJob(state->model, context->settings) && auth == 3)) {
      std::snprintf(owner, sizeof owner, "%s", kPjlUnknownUser);
      haveOwner = true;
    }
  }
  LONG b = 0;
  (void)Number(context, a != 0 ? kIdOwnerSourceAlt : kIdOwnerSourcePlain, &b);
  int mode = 0;
  int tray = 0;
  LONG layout = 0;
  (void)Number(context, kIdPagesPerSheet, &layout);
  // For these models the tray stays 0 and the layout is the bare pages-per-sheet value; the layout
  // and tray codes are worked out for the others.
  if (state->modelFlags & (PJL_FLAG_NUP_LINE | PJL_FLAG_HOST_ADDRESS)) {
    mode = (state->modelFlags & PJL_FLAG_HOST_NAME) ? 5 : 1;
  } else {
    LONG kind = 0;
    (void)Number(context, kIdLayout, &kind);
    // Poster and booklet keep one page per sheet in setting 295, so they get numbers of their own:
    // 100 for a poster and 2 for a booklet.
    if (layout == 1 && kind == kLayoutPoster) {
      layout = 100;
    } else if (layout == 1 && kind == kLayoutBooklet && !pjl_IsHeldType3Job(state)) {
      layout = 2;
    }
    tray = pjl_GetTrayCode(state);
    if (b == 0 || b == 1 || b == 5 || b == 7) {
      mode = 3;
    } else if (b == 3 || b == 4 || b == 6) {
      mode = 4;
    } else {
      // Other source codes, such as 2, mean no owner line, even when the owner was already settled
      // above.
      return 0;
    }
  }
  char buffer[PJL_LINE_BUFFER] = {};
  int produced = 0;
  int ok = 0;
  // The source setting is asked only when no owner was fixed. For 0 and 3 the library receives no
  // owner text and supplies the line on its own; the rest read a user name or login name setting.
  if (!haveOwner) {
    WORD source = 0;
    switch (b) {
      case 0:
      case 3: {
        const auto fn = Bind<PjlOwnerFromUserHostFn>(StringLibraryExport(state, kPjlLibOwnerFromUserHost));
        if (fn == nullptr) return PJL_ERR_LIBRARY;
        ok = fn(mode, static_cast<int>(layout), tray, buffer, PJL_LINE_BUFFER, &produced);
        if (ok == 0) return PJL_ERR_LIBRARY;
        return WriteLibraryText(state, buffer, PJL_LINE_BUFFER, out);
      }
      case 1:
      case 4: source = kIdUserName; break;
      case 5:
      case 6: source = kIdLoginName; break;
      case 7: source = a != 0 ? kIdLoginName : kIdUserName; break;
      default: return 0;
    }
    if (!OwnerText(context, source, owner, sizeof owner)) std::snprintf(owner, sizeof owner, "%s", kPjlUnknownUser);
  }
  const auto fn = Bind<PjlOwnerFromInputFn>(StringLibraryExport(state, kPjlLibOwnerFromInput));
  if (fn == nullptr) return PJL_ERR_LIBRARY;
  ok = fn(mode, owner, static_cast<int>(layout), tray, buffer, PJL_LINE_BUFFER, &produced);
  if (ok == 0) return PJL_ERR_LIBRARY;
  return WriteLibraryText(state, buffer, PJL_LINE_BUFFER, out);
}

// Writes the layout, host address, owner and host name lines, in that order, as far as the model
// flags and settings ask for them. It's all or nothing: a failure cuts the output back to where it
// started.
LONG pjl_WriteLibraryLines(PjlWriterState* state, PjlOutput* out)
{
  const PjlHeaderContext* context = state->context;
  LONG accountOn = 1;
  LONG userInfo = 0;
  int status = Number(context, kIdAccountOn, &accountOn);
  if (status == 1) status = Number(context, kIdUserInfoOn, &userInfo);
  if (status != 1) return status;
  // Host lines are held back when accounting is off and user information is on. With both off, the
  // host lines are written and just the owner line is missing.
  const bool hideHost = accountOn == 0 && userInfo != 0;
  const DWORD start = out->length;
  const auto fail = [&](LONG code) {
    pjl_Truncate(out, start);
    return code;
  };
  if (state->modelFlags & PJL_FLAG_NUP_LINE) {
    const int code = pjl_GetLayoutCode(state);
    if (code >= 0) {
      const auto fn = Bind<PjlNupFn>(StringLibraryExport(state, kPjlLibNup));
      char buffer[PJL_NUP_BUFFER] = {};
      int produced = 0;
      if (fn == nullptr || fn(code, buffer, PJL_NUP_BUFFER, &produced) == 0) return fail(PJL_ERR_LIBRARY);
      LONG n = WriteLibraryText(state, buffer, PJL_NUP_BUFFER, out);
      if (n >= 0) n = LineEnd(out);
      if (n < 0) return fail(n);
    }
  }
  if ((state->modelFlags & PJL_FLAG_HOST_ADDRESS) && !hideHost) {
    const auto fn = Bind<PjlHostAddressFn>(StringLibraryExport(state, kPjlLibHostAddress));
    char buffer[PJL_LINE_BUFFER] = {};
    int produced = 0;
    if (fn == nullptr || fn(buffer, PJL_LINE_BUFFER, &produced) == 0) return fail(PJL_ERR_LIBRARY);
    LONG n = WriteLibraryText(state, buffer, PJL_LINE_BUFFER, out);
    // An empty library text counts 0 and gets no line end, so no blank line appears.
    if (n > 0) n = LineEnd(out);
    if (n < 0) return fail(n);
  }
  if (accountOn != 0) {
    LONG n = pjl_WriteJobOwner(state, out);
    if (n > 0) n = LineEnd(out);
    if (n < 0) return fail(n);
  }
  if ((state->modelFlags & PJL_FLAG_HOST_NAME) && !hideHost) {
    const auto fn = Bind<PjlHostNameFn>(StringLibraryExport(state, kPjlLibHostName));
    char buffer[PJL_LINE_BUFFER] = {};
    int produced = 0;
    if (fn == nullptr || fn(PJL_HOST_NAME_KIND, buffer, PJL_LINE_BUFFER, 0, &produced) == 0) {
      return fail(PJL_ERR_LIBRARY);
    }
    LONG n = WriteLibraryText(state, buffer, PJL_LINE_BUFFER, out);
    if (n > 0) n = LineEnd(out);
    if (n < 0) return fail(n);
  }
  return static_cast<LONG>(out->length - start);
}

// Writes the booklet's count, or blanks while it is still 0. A count of 12 gives @BKTP=12, wrapped
// and quoted in JOBATTR form.
LONG pjl_WriteBookletCount(PjlWriterState* state, PjlOutput* out)
{
  if (pjl_IsHeldType3Job(state)) return 0;
  const WORD count = state->context->bookletCount;
  const bool jobAttr = JobAttr(state);
  char line[64];
  if (count != 0) {
    if (jobAttr) {
      std::snprintf(line, sizeof line, "%s\"@BKTP=%u\"", kPjlJobAttrPrefix, static_cast<unsigned>(count));
    } else {
      std::snprintf(line, sizeof line, "@BKTP=%u", static_cast<unsigned>(count));
    }
  } else {
    // Blanks the renderer overwrites in place once the count is known.
    const WORD blanks = jobAttr ? kBookletPlaceholderJobAttr : kBookletPlaceholderPlain;
    std::memset(line, ' ', blanks);
    line[blanks] = '\0';
    // Taken before the blanks are appended and counted from the start of the output, ticket
    // included. It can't be 0 for a real placeholder, because the UEL is already written by then.
    state->context->placeholderOffset = out->length;
  }
  return pjl_CopyAnsi(out, line);
}

// Runs for a command that begins with '%'. The rest of the command text isn't looked at: each hook
// record goes through the same three steps, and the job's state decides which of them write
// something.
LONG RunHook(PjlWriterState* state, PjlOutput* out)
{
  PjlHeaderContext* context = state->context;
  LONG layout = 0;
  LONG bookletOn = 0;
  LONG kind = 0;
  (void)Number(context, kIdLayout, &layout);
  (void)Number(context, kIdBookletOn, &bookletOn);
  // The capability decides which setting holds the booklet kind and which value is wanted: 2 in
  // setting 465, or 1 in setting 1328.
  const bool capKind = mdb_TestCapabilityBit(&state->caps, CapBit(PJL_CAP_BOOKLET_SETTING)) != 0;
  (void)Number(context, capKind ? kIdBookletKind : kIdBookletTray, &kind);
  if (layout == kLayoutBooklet && (state->modelFlags & PJL_FLAG_BOOKLET_COUNT) && bookletOn == 1 &&
      kind == (capKind ? 2 : 1)) {
    LONG n = pjl_WriteBookletCount(state, out);
    if (n > 0) n = LineEnd(out);
    if (n < 0) return n;
  }
  if (context->libraryLines != 0) {
    const LONG n = pjl_WriteLibraryLines(state, out);
    if (n < 0) return n;
  }
  const FaxDestinationRange* range = context->faxRange;
  if (range != nullptr && mdb_GetModelType(state->model) == PJL_MODEL_TYPE_FAX) {
    // Checked first because the room passed below is capacity minus length minus 1, which would
    // wrap around in a DWORD if the output were full. The byte held back is for the terminator.
    if (out->length >= out->capacity) return PJL_ERR_COPY;
    const LONG n = pjl_WriteFaxDestinationLines(context->settings, context->printerData, range->sendList,
                                                range->listBytes, range->first, range->last, state->modelFlags,
                                                out->data + out->length, out->capacity - out->length - 1);
    if (n < 0) return n;
    out->length += static_cast<DWORD>(n);
    out->data[out->length] = '\0';
  }
  return 0;
}

}  // namespace

// Builds the whole header in the caller's buffer: the job ticket, then the UEL, then the model's
// type 15 records in position order. A record passes the text check, suppression and its
// conditions before it is written. The first negative code ends the work and is returned in place
// of the length.
LONG pjl_WriteHeader(ModelDatabase* model, ModelDatabase* linked, PjlHeaderContext* context, const BYTE* spInfo,
                     DWORD spInfoLength, char* out, DWORD capacity)
{
  if (out == nullptr || capacity == 0) return PJL_ERR_COPY;
  PjlOutput o = pjl_MakeOutput(out, capacity);
  if (model == nullptr || context == nullptr || context->settings == nullptr) return PJL_ERR_ARGUMENT;
  PjlWriterState state{context, model, linked, nullptr, 0, {}, 0};
  // An offset left from an earlier header must not be taken for this one's placeholder.
  context->placeholderOffset = 0;
  state.modelFlags = mdb_GetHeaderItem(model, PJL_ITEM_MODEL_FLAGS, 4, 0);
  if (!mdb_ReadCapabilityWords(model, &state.caps)) return PJL_ERR_CAPABILITY;
  PjlSuppressState suppress{};
  LONG repeat = 0;
  // Switches on suppression for this header; the remembered keys live just as long as this call.
  if (pjl_GetSettingNumber(kIdRepeatMode, context, &repeat) == 1 && repeat == 1) suppress.modeBits |= 1;

  LONG result = pjl_MakeJobTicket(context->printer, context->settings, model, spInfo, spInfoLength, &o);
  if (result >= 0) result = pjl_AppendBytes(&o, kPjlUel, PJL_UEL_BYTES);
  // Positions count from 1, and MDB_NOT_FOUND marks the regular end of the list.
  for (WORD position = 1; result >= 0; ++position) {
    ModelRecord* record = nullptr;
    const int status = mdb_GetRecordAt(MDB_FULL, model, linked, 15, position, &record);
    if (status == MDB_NOT_FOUND) break;
    if (status != MDB_OK || record == nullptr || record->type != 15) {
      mdb_FreeRecord(&record, MDB_TYPE_OWN);
      result = PJL_ERR_RECORD;
      break;
    }
    const auto* command = static_cast<const MdbCommand*>(record);
    // Comes before suppression and conditions, so a damaged record fails the header even if it
    // would not have been written.
    if (!ModelTextsAreSafe(command, &state)) {
      result = PJL_ERR_MODEL_TEXT;
    } else if (!pjl_IsCommandSuppressed(command, &state, &suppress)) {
      // Suppression has already been decided here, so a record can be remembered as suppressed
      // without its conditions being evaluated.
      LONG n = pjl_CommandConditionsHold(model, linked, command, context);
      if (n > 0) {
        if (!command->command.empty() && command->command[0] == u'%') {
          n = RunHook(&state, &o);
        } else {
          n = pjl_WriteCommand(model, linked, command, context, &state, &o);
          // A count of 0 means the command left its line out, so no line end follows.
          if (n > 0) n = LineEnd(&o);
        }
      }
      if (n < 0) result = n;
    }
    // The record is released on success and failure alike. An earlier code is kept in preference
    // to a failure to free.
    if (mdb_FreeRecord(&record, MDB_TYPE_OWN) != MDB_OK && result >= 0) result = PJL_ERR_RECORD;
  }
  if (state.stringLibrary != nullptr) FreeLibrary(state.stringLibrary);
  // The one-time text is cleared only after a complete header, so a failed header doesn't use it
  // up. If clearing fails, its code replaces the length.
  if (result >= 0 && state.oneTimeWritten != 0) result = pjl_ClearOneTimeText(context);
  return result < 0 ? result : static_cast<LONG>(o.length);
}
