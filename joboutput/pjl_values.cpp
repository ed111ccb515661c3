// PJL value forms: paper names, feed edge, job and user names, sorted lists, delay and fax times, and the
// forms by value type.
#include "joboutput/pjl_values.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "joboutput/pjl_codes.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

// Setting ids read by the forms.
constexpr WORD kIdCopies = 12;
constexpr WORD kIdCollate = 18;
constexpr WORD kIdOneTimeText = 329;
constexpr WORD kIdJobNameMode = 335;
constexpr WORD kIdPaperA = 410;
constexpr WORD kIdPaperB = 411;
constexpr WORD kIdFeedEdge = 412;
constexpr WORD kIdFeedEdgeB = 413;
constexpr WORD kIdFeedSource = 409;
constexpr WORD kIdFeedEdgeOther = 438;
constexpr WORD kIdAccountNumber = 435;
constexpr WORD kIdDelayHour = 451;
constexpr WORD kIdDelayMinute = 452;
constexpr WORD kIdOneTimeOff = 1321;
constexpr WORD kIdUserInfoOn = 1333;
constexpr WORD kIdFaxDelayOn = 1800;
constexpr WORD kIdFaxHour = 1801;
constexpr WORD kIdFaxMinute = 1802;
constexpr WORD kIdJobText = 1831;
constexpr WORD kIdListFirst = 1834;
constexpr WORD kListCount = 20;
constexpr WORD kIdFaxCard = 4369;
constexpr WORD kIdAccountOn = 5203;

constexpr LONG kListMin = 1;     // kept values lie strictly between these
constexpr LONG kListMax = 9999;
// Values of the feed source setting. In pjl_WriteFeedEdge only the first counts as manual feed,
// while UserPaperName accepts both and reads a different edge setting for each.
constexpr WORD kFeedManualA = 4;
constexpr WORD kFeedManualB = 264;
constexpr LONG kEdgeShort = 2;
// The code that stands for user-defined sizes. Its row in the table is a format with two numbers
// still to fill in, not a finished name.
constexpr int kUserPaperCode = 262;
[[maybe_unused]] constexpr size_t kTextBytes = 1024;  // room for any text setting in ANSI form

// One row ties a stored paper code to the name the device expects. The code is the key, and the
// name is written to the job as it stands, except for the row of kUserPaperCode.
struct PaperName {
  WORD code;
  const char* name;
};
static constexpr PaperName kPaperNames[] = {
    {1, "INCH85_11"},  {3, "INCH11_17"},  {5, "INCH85_14"}, {6, "INCH55_85"}, {8, "A3"},
    {9, "A4"},         {11, "A5"},        {12, "B4"},       {13, "B5"},       {14, "INCH85_13"},
    {43, "HAGAKI"},    {70, "A6"},        {257, "8KAI"},    {258, "16KAI"},   {259, "INCH8_10"},
    {260, "INCH12_18"}, {261, "SRA3"},    {262, "UNFIXED:%hu:%hu"},
};
// pjl_PaperNameOf returns the first row that matches, so a repeated code would hide the later row.
// A new paper has to be inserted in code order or the build stops here.
static_assert([] {
  for (size_t i = 1; i < std::size(kPaperNames); ++i) {
    if (kPaperNames[i - 1].code >= kPaperNames[i].code) return false;
  }
  return true;
}(), "paper codes sorted and unique");

// A value form: status 1 writes prefix and text, 0 writes nothing, negative ends with that code.
struct Form {
  // A fourth value, 2, passes only from pjl_WriteFaxTime to pjl_FormatSettingValue, which replaces
  // the form before WriteForm sees it.
  LONG status;
  std::string text;
};
Form Nothing() { return {0, {}}; }
Form Error(LONG code) { return {code, {}}; }
Form Text(std::string text) { return {1, std::move(text)}; }
// A text setting that holds nothing leaves its command out: "@PJL SET HOLDKEY=" with no value would ask the
// device for an empty key rather than for none.
Form TextOrNothing(std::string text) { return text.empty() ? Nothing() : Text(std::move(text)); }

// Without a writer state both this and DbcsAllowed answer false, so quotation marks are then
// accepted and double-byte characters refused.
bool JobAttrMode(const PjlWriterState* state) { return state != nullptr && (state->modelFlags & PJL_FLAG_JOBATTR); }
bool DbcsAllowed(const PjlWriterState* state)
{
  return state != nullptr && (state->modelFlags & PJL_FLAG_DBCS_JOB_NAME);
}

// A text set by a user may stand in a PJL line only when every byte is printable (no control characters
// that would end the line early) and, inside a quoted JOBATTR value, it holds no quotation mark.
bool TextIsSafe(const std::string& text, bool allowDbcs, bool jobAttr)
{
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<BYTE>(text[i]);
    // A double-byte character has to be judged as a pair, since its second byte may fall outside
    // the single-byte ranges. A lead byte at the very end has no partner and is tested as a single
    // byte instead.
    if (IsDBCSLeadByte(b) && i + 1 < text.size()) {
      const unsigned code = b * 256u + static_cast<BYTE>(text[i + 1]);
      if (!allowDbcs || code < 0x8140 || code > 0xFCFC) return false;
      ++i;
      continue;
    }
    if (!((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF))) return false;
    if (jobAttr && b == '"') return false;
  }
  return true;
}

// A wide text field (bounded by its size in bytes) in ANSI.
bool FieldToAnsi(const void* pointer, LONG size, std::string* out)
{
  out->clear();
  // A missing pointer is a failure, but a present field too short for one wide character counts as
  // an empty text and succeeds with out cleared.
  if (pointer == nullptr || size < 2) return pointer != nullptr;
  const size_t chars = static_cast<size_t>(size) / 2;
  std::u16string wide(chars, u'\0');
  std::memcpy(wide.data(), pointer, chars * 2);
  // The field may be filled to its last character with no terminator, so the copy is bounded by
  // the size first and only then cut at a zero if there is one.
  const size_t end = wide.find(u'\0');
  if (end != std::u16string::npos) wide.resize(end);
  // Leaves room for two ANSI bytes for each wide character, plus the terminator.
  std::vector<char> buffer(wide.size() * 2 + 1);
  size_t length = 0;
  if (!pjl_WideToAnsi(wide.c_str(), wide.size(), buffer.data(), buffer.size(), &length)) return false;
  out->assign(buffer.data(), length);
  return true;
}

// For text settings the slot holds a pointer rather than the characters. Copying it out byte by
// byte avoids relying on the alignment of a BYTE array.
const void* SlotPointer(const BYTE* slot)
{
  const void* p = nullptr;
  std::memcpy(&p, slot, sizeof p);
  return p;
}

// Returns 1 with the text converted, or a negative code. A setting of another type is a read error
// here, because its slot would not contain a pointer.
int ReadText(WORD id, const PjlHeaderContext* context, std::string* text)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  const int status = pjl_GetSettingTyped(id, context, &type, &size, slot);
  if (status != 1) return status;
  if (type != DDM_WSTR) return PJL_ERR_READ;
  return FieldToAnsi(SlotPointer(slot), size, text) ? 1 : PJL_ERR_NO_MEMORY;
}

// Prefix and value go out together or not at all. With the prefix "@PJL SET COPIES=" and the text
// "12" the result is 16 + 2 = 18; a form with status 0 or below writes nothing, and its status is
// the return value.
LONG WriteForm(PjlOutput* out, const char* prefix, const Form& form)
{
  if (form.status <= 0) return form.status;
  const DWORD start = out->length;
  LONG n = pjl_CopyAnsi(out, prefix != nullptr ? prefix : "");
  if (n >= 0) n = pjl_AppendBytes(out, form.text.data(), static_cast<LONG>(form.text.size()));
  if (n < 0) {
    // Goes back to where this command began and not to 0, since the output may already hold
    // earlier commands.
    pjl_Truncate(out, start);
    return n;
  }
  return static_cast<LONG>(out->length - start);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, which can exceed the buffer. The
  // clamp keeps the string within the 63 characters actually stored; the longest form built here,
  // "UNFIXED:65535:65535", needs 19.
  return n > 0 ? std::string(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1))) : std::string();
}

// A failed read also gives false, so the caller has to look at status before it trusts the answer.
bool IsOff(const PjlHeaderContext* context, WORD id, int* status)
{
  LONG v = 0;
  *status = pjl_GetSettingNumber(id, context, &v);
  return *status == 1 && v == 0;
}

// ---- Forms by id ----------------------------------------------------------------------------------------

Form GenericForm(WORD id, const PjlHeaderContext* context, const PjlWriterState* state)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  const int status = pjl_GetSettingTyped(id, context, &type, &size, slot);
  if (status != 1) return Error(status);
  if (type == 7) return Error(PJL_ERR_VALUE_TYPE);
  if (type == DDM_LOGFONT || type == 0 || type > DDM_FLONG) return Error(PJL_ERR_WRITE_TYPE);
  if (type == DDM_WSTR) {
    std::string text;
    if (!FieldToAnsi(SlotPointer(slot), size, &text)) return Error(PJL_ERR_NO_MEMORY);
    if (!TextIsSafe(text, DbcsAllowed(state), JobAttrMode(state))) return Nothing();
    return TextOrNothing(text);
  }
  LONG width = 0;
  switch (type) {
    case DDM_SHORT:
    case DDM_USHORT: width = 2; break;
    case DDM_BYTE: width = 1; break;
    default: width = 4; break;
  }
  // The stored size must match the type exactly. The copies below use fixed widths, so a mismatch
  // would otherwise yield a number built from the wrong bytes.
  if (size != width) return Error(PJL_ERR_VALUE_SIZE);
  switch (type) {
    case DDM_BOOL: {
      LONG v = 0;
      std::memcpy(&v, slot, 4);
      // Only 1 is ON; any other stored number, such as -1, is written as OFF.
      return Text(v == 1 ? "ON" : "OFF");
    }
    case DDM_SHORT: {
      SHORT v = 0;
      std::memcpy(&v, slot, 2);
      return Text(Printf("%hd", v));
    }
    case DDM_USHORT: {
      WORD v = 0;
      std::memcpy(&v, slot, 2);
      return Text(Printf("%hu", v));
    }
    case DDM_ULONG: {
      DWORD v = 0;
      std::memcpy(&v, slot, 4);
      return Text(Printf("%u", v));
    }
    case DDM_BYTE: return Text(Printf("%hd", static_cast<short>(slot[0])));
    default: {  // DDM_LONG and DDM_FLONG: 32-bit signed, in decimal
      LONG v = 0;
      std::memcpy(&v, slot, 4);
      return Text(Printf("%d", v));
    }
  }
}

Form OneTimeText(const PjlHeaderContext* context, const PjlWriterState* state)
{
  LONG off = 0;
  int status = pjl_GetSettingNumber(kIdOneTimeOff, context, &off);
  if (status != 1) return Error(status);
  // A non-zero switch suppresses the text before it is even read, so a problem in the text setting
  // cannot fail the header in that case.
  if (off != 0) return Nothing();
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  status = pjl_GetSettingTyped(kIdOneTimeText, context, &type, &size, slot);
  if (status != 1) return Error(status);
  const auto* bytes = static_cast<const char*>(SlotPointer(slot));
  if (type != DDM_WSTR || bytes == nullptr || size <= 0) return Error(PJL_ERR_READ);
  // The field holds ANSI bytes: take them up to the first zero, within the field's size.
  const std::string text(bytes, strnlen(bytes, static_cast<size_t>(size)));
  if (text.empty()) return Nothing();
  if (!TextIsSafe(text, DbcsAllowed(state), JobAttrMode(state))) return Nothing();
  return Text(text);
}

// Turns the slot's code into a form name, asks the printer for that form's size and writes it in
// whole millimetres, ordered by the feed edge. A form the printer does not know ends in
// PJL_ERR_NOT_FOUND.
Form UserPaperName(int code, const PjlHeaderContext* context)
{
  WCHAR formName[USER_PAPER_NAME_CHARS] = {};
  if (!ddm_FormatUserPaperName(ddm_UserPaperSlotIndex(code), formName)) return Error(PJL_ERR_NOT_FOUND);
  DWORD needed = 0;
  // The first call passes no buffer and only fetches the size needed. For an unknown form that
  // size stays below the structure's own, which the next test catches.
  GetFormW(context->printer, formName, 1, nullptr, 0, &needed);
  if (needed < sizeof(FORM_INFO_1W)) return Error(PJL_ERR_NOT_FOUND);
  std::vector<BYTE> buffer(needed);
  if (!GetFormW(context->printer, formName, 1, buffer.data(), needed, &needed)) return Error(PJL_ERR_NOT_FOUND);
  FORM_INFO_1W form{};
  std::memcpy(&form, buffer.data(), sizeof form);
  // Thousandths of a millimetre to tenths, then rounded to whole millimetres.
  const LONG widthMm = (form.Size.cx / 100 + 5) / 10;
  const LONG lengthMm = (form.Size.cy / 100 + 5) / 10;
  LONG source = 0;
  int status = pjl_GetSettingNumber(kIdFeedSource, context, &source);
  if (status != 1) return Error(status);
  // The source selects which edge setting applies: 412 for source 4 and 413 for source 264. Any
  // other source has no edge for a user size, so the name is refused.
  WORD feedId = 0;
  if (source == kFeedManualA) {
    feedId = kIdFeedEdge;
  } else if (source == kFeedManualB) {
    feedId = kIdFeedEdgeB;
  } else {
    return Error(PJL_ERR_NOT_FOUND);
  }
  LONG feed = 0;
  status = pjl_GetSettingNumber(feedId, context, &feed);
  if (status != 1) return Error(status);
  // The edge setting decides the order of the two numbers. A 210 by 297 form gives
  // "UNFIXED:210:297" when the setting is 2 and "UNFIXED:297:210" for any other value.
  const auto first = static_cast<unsigned short>(feed == kEdgeShort ? widthMm : lengthMm);
  const auto second = static_cast<unsigned short>(feed == kEdgeShort ? lengthMm : widthMm);
  return Text(Printf("UNFIXED:%hu:%hu", first, second));
}

Form pjl_WritePaperName(WORD id, const PjlHeaderContext* context)
{
  LONG code = 0;
  const int status = pjl_GetSettingNumber(id, context, &code);
  if (status != 1) return Error(status);
  // User slots have to branch off before the table lookup, because pjl_PaperNameOf would map them
  // to the row with the unfilled format.
  if (ddm_IsUserPaperSlot(code)) return UserPaperName(code, context);
  const char* name = pjl_PaperNameOf(code);
  // A stored code of 262 itself is refused too: its row would send the literal "%hu" marks to the
  // device, and no slot tells which size to fill in.
  if (name == nullptr || code == kUserPaperCode) return Error(PJL_ERR_NOT_FOUND);
  return Text(name);
}

// For setting 412 the function first decides which edge setting counts, and falls back to 438 when
// no pair selects manual feed. For 438 it reads that setting directly. The value 2 gives SEF and
// any other gives LEF.
Form pjl_WriteFeedEdge(WORD id, const PjlHeaderContext* context)
{
  WORD edgeId = kIdFeedEdgeOther;
  if (id == kIdFeedEdge) {
    // The manual-feed edge applies when any of the three source pairs selects manual feed.
    static constexpr WORD kPairs[3][2] = {{404, 407}, {405, 408}, {406, 409}};
    for (const auto& pair : kPairs) {
      LONG on = 0;
      LONG source = 0;
      int status = pjl_GetSettingNumber(pair[0], context, &on);
      if (status == 1) status = pjl_GetSettingNumber(pair[1], context, &source);
      if (status != 1) return Error(status);
      // Both halves are needed: a pair whose switch is not 1 is ignored even if its source is
      // manual. The first match settles the choice, so later pairs are not read.
      if (on == 1 && source == kFeedManualA) {
        edgeId = kIdFeedEdge;
        break;
      }
    }
  }
  LONG edge = 0;
  const int status = pjl_GetSettingNumber(edgeId, context, &edge);
  if (status != 1) return Error(status);
  return Text(edge == kEdgeShort ? "SEF" : "LEF");
}

Form AccountNumberForm(const PjlHeaderContext* context, const PjlWriterState* state)
{
  std::string text;
  const int status = ReadText(kIdAccountNumber, context, &text);
  if (status != 1) return Error(status);
  // Leading zeros are dropped, so "00120" becomes "120". A number made of zeros alone ends up
  // empty, and then its command is left out.
  const size_t first = text.find_first_not_of('0');
  text = first == std::string::npos ? std::string() : text.substr(first);
  if (!TextIsSafe(text, false, JobAttrMode(state))) return Nothing();
  return TextOrNothing(text);
}

// Uses the document name as the job name if it passes the filter. The model's double-byte flag
// changes the length rule as well as the character set: names over the limit are cut with the flag
// and left out without it.
Form pjl_WriteJobName(const PjlHeaderContext* context, const PjlWriterState* state)
{
  if (context->documentName == nullptr) return Nothing();
  const int chars = lstrlenW(context->documentName);
  std::vector<char> buffer(static_cast<size_t>(chars) * 2 + 1);
  size_t length = 0;
  if (!pjl_WideToAnsi(context->documentName, static_cast<size_t>(chars), buffer.data(), buffer.size(), &length)) {
    return Error(PJL_ERR_NO_MEMORY);
  }
  const bool dbcs = DbcsAllowed(state);
  // Unlike TextIsSafe, this test also refuses a name of blanks only. It does not know about
  // quoting, so the quotation mark needs its own check on the next line.
  if (!pjl_CheckAllowedText(buffer.data(), length, dbcs ? 1 : 0)) return Nothing();
  if (JobAttrMode(state) && std::memchr(buffer.data(), '"', length) != nullptr) return Nothing();
  if (!dbcs) {
    // In this mode a name of 13 bytes is dropped whole, not shortened to 12.
    if (length > PJL_JOB_NAME_SHORT) return Nothing();
    return Text(std::string(buffer.data(), length));
  }
  // The cut falls between characters. If 63 bytes are taken and the next character needs two, the
  // name ends at 63 so that no half character is sent.
  return Text(std::string(buffer.data(), pjl_CutToBytes(buffer.data(), length, PJL_JOB_NAME_LONG)));
}

Form JobTextForm(const PjlHeaderContext* context, const PjlWriterState* state)
{
  LONG mode = 0;
  const int status = pjl_GetSettingNumber(kIdJobNameMode, context, &mode);
  if (status != 1) return Error(status);
  // Mode 1 takes the document name and mode 0 the stored text of setting 1831. Any other mode is
  // an error, not a silent default.
  if (mode == 1) return pjl_WriteJobName(context, state);
  if (mode != 0) return Error(PJL_ERR_JOB_NAME_MODE);
  std::string text;
  // Whatever ReadText reports, including a conversion failure, is returned as PJL_ERR_NOT_FOUND,
  // so a caller cannot tell the causes apart.
  if (ReadText(kIdJobText, context, &text) != 1) return Error(PJL_ERR_NOT_FOUND);
  if (!TextIsSafe(text, DbcsAllowed(state), JobAttrMode(state))) return Nothing();
  return TextOrNothing(text);
}

Form pjl_WriteUserName(const PjlHeaderContext* context)
{
  int status = 1;
  const bool accountOff = IsOff(context, kIdAccountOn, &status);
  if (status != 1) return Error(status);
  LONG userInfo = 0;
  status = pjl_GetSettingNumber(kIdUserInfoOn, context, &userInfo);
  if (status != 1) return Error(status);
  // The name is left out only when both conditions hold: setting 5203 is 0 and setting 1333 is
  // not. In the other combinations a name is written.
  if (accountOff && userInfo != 0) return Nothing();
  std::vector<WCHAR> wide(PJL_USER_NAME_CHARS, 0);
  std::vector<char> ansi(PJL_USER_NAME_CHARS * 2 + 1, 0);
  size_t length = 0;
  if (!util_GetUserName(wide.data(), PJL_USER_NAME_CHARS) ||
      !pjl_WideToAnsi(wide.data(), PJL_USER_NAME_CHARS, ansi.data(), ansi.size(), &length)) {
    // Failing to get or convert the name does not fail the header. The empty text makes
    // pjl_FilterUserName supply its placeholder, so the command still carries a value.
    ansi[0] = '\0';
  }
  char filtered[PJL_USER_NAME_BYTES + 1] = {};
  pjl_FilterUserName(ansi.data(), PJL_USER_NAME_BYTES, filtered, sizeof filtered);
  return Text(filtered);
}

// Collects settings 1834 to 1853, keeps the values from 2 to 9998 and joins them with colons in
// ascending order. Stored values 30, 5, 30 and 1 give "5:30". A single unreadable setting ends the
// whole list with its code.
Form pjl_WriteSortedList(const PjlHeaderContext* context)
{
  std::vector<LONG> kept;
  for (WORD i = 0; i < kListCount; ++i) {
    LONG v = 0;
    const int status = pjl_GetSettingNumber(static_cast<WORD>(kIdListFirst + i), context, &v);
    if (status != 1) return Error(status);
    if (v > kListMin && v < kListMax) kept.push_back(v);
  }
  if (kept.empty()) return Nothing();
  std::sort(kept.begin(), kept.end());
  // unique removes only neighbouring duplicates, so the sort has to come first.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::string text;
  for (LONG v : kept) {
    if (!text.empty()) text += ':';
    text += Printf("%hu", static_cast<unsigned short>(v));
  }
  return Text(text);
}

// The date and time of the next hh:mm from now (today, or tomorrow when it has passed).
Form DelayTimeForm(LONG hour, LONG minute)
{
  struct tm now {};
  bool clock = false;
  bool normalised = true;
  // The lock covers the clock reading and the date arithmetic together, so both results are kept
  // in flags and judged after the unlock. A return inside this stretch would leave the lock held.
  sys_LockGlobal(SYS_LOCK_TIME);
  const __time64_t seconds = _time64(nullptr);
  clock = seconds != -1 && _localtime64_s(&now, &seconds) == 0;
  // Hour and minute are compared as one hhmm number. At 23:50 a request for 07:30 compares 730
  // with 2350 and moves to tomorrow, while a request for the current minute stays today.
  if (clock && hour * 100 + minute < now.tm_hour * 100 + now.tm_min) {
    now.tm_mday += 1;
    // Adding 1 may give a day such as 32; _mktime64 rewrites the structure into a valid date,
    // carrying into the next month or year.
    normalised = _mktime64(&now) != -1;
  }
  sys_UnlockGlobal(SYS_LOCK_TIME);
  if (!clock) return Error(PJL_ERR_ARGUMENT);
  if (!normalised) return Nothing();
  // The structure supplies only the date; hour and minute are the requested ones. The structure
  // counts years from 1900 and months from 0, hence the two additions.
  return Text(Printf("%04d:%02d:%02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                     static_cast<int>(hour), static_cast<int>(minute)));
}

Form pjl_WriteDelayTime(const PjlHeaderContext* context)
{
  LONG hour = 0;
  LONG minute = 0;
  int status = pjl_GetSettingNumber(kIdDelayHour, context, &hour);
  if (status == 1) status = pjl_GetSettingNumber(kIdDelayMinute, context, &minute);
  if (status != 1) return Error(status);
  return DelayTimeForm(hour, minute);
}

// Fax time forms; status 2 when they do not apply (the form by type is written instead).
Form pjl_WriteFaxTime(WORD id, const PjlHeaderContext* context)
{
  if (ddm_GetEffectiveSetting(context->settings, context->printerData, kIdFaxDelayOn, 0) != 1) return {2, {}};
  LONG hour = 0;
  LONG minute = 0;
  int status = pjl_GetSettingNumber(kIdFaxHour, context, &hour);
  if (status == 1) status = pjl_GetSettingNumber(kIdFaxMinute, context, &minute);
  if (status != 1) return Error(status);
  // Setting 1800 sends just the time, for example "07:05", while the other id routed here gets the
  // full date and time.
  if (id == kIdFaxDelayOn) return Text(Printf("%02d:%02d", static_cast<int>(hour), static_cast<int>(minute)));
  return DelayTimeForm(hour, minute);
}

Form MonitorForm(const PjlHeaderContext* context, const PjlWriterState* state)
{
  if (context->monitorIdFlag != 1) return Nothing();
  // The length is bounded by the field's size, so an id that fills the field without a terminator
  // is still read correctly.
  const std::string id(context->monitorJobId, strnlen(context->monitorJobId, PJL_MONITOR_ID_BYTES));
  if (!TextIsSafe(id, false, JobAttrMode(state))) return Nothing();
  return Text(id);
}

}  // namespace

// ---- Exported --------------------------------------------------------------------------------------------

int pjl_GetSettingTyped(WORD id, const PjlHeaderContext* context, WORD* type, LONG* size, void* slot)
{
  if (context == nullptr || context->settings == nullptr || type == nullptr || size == nullptr || slot == nullptr) {
    return PJL_ERR_READ;
  }
  // The slot must hold kDdmValueSlotBytes. Clearing it first means a one- or two-byte value leaves
  // no old bytes beside it.
  std::memset(slot, 0, kDdmValueSlotBytes);
  const WORD status = ddm_GetSettingById(id, context->settings, context->printerData, type, size, slot);
  // A missing range keeps its own code so that callers can tell it from an ordinary read failure.
  if (status == DDM_ERR_NO_RANGE) return PJL_ERR_NO_RANGE;
  if (status != DDM_OK) return PJL_ERR_READ;
  if (*type == 0 || *type == 7 || *type == DDM_LOGFONT || *type > DDM_FLONG) return PJL_ERR_READ;
  return 1;
}

// Widens by the stored type: a SHORT of 0xFFFF becomes -1, a USHORT of 0xFFFF becomes 65535. A
// size that does not match the type is refused, and value is left untouched on any failure.
int pjl_GetSettingNumber(WORD id, const PjlHeaderContext* context, LONG* value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  const int status = pjl_GetSettingTyped(id, context, &type, &size, slot);
  if (status != 1) return status;
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG:
      if (size != 4) return PJL_ERR_VALUE_SIZE;
      std::memcpy(value, slot, 4);
      return 1;
    case DDM_SHORT: {
      if (size != 2) return PJL_ERR_VALUE_SIZE;
      SHORT v = 0;
      std::memcpy(&v, slot, 2);
      *value = v;
      return 1;
    }
    case DDM_USHORT: {
      if (size != 2) return PJL_ERR_VALUE_SIZE;
      WORD v = 0;
      std::memcpy(&v, slot, 2);
      *value = v;
      return 1;
    }
    case DDM_BYTE:
      if (size != 1) return PJL_ERR_VALUE_SIZE;
      *value = slot[0];
      return 1;
    default: return PJL_ERR_READ;
  }
}

// The result has three outcomes. Testing it for mere truth would take a negative code for a
// difference, so compare it with 1.
int pjl_TestSettingDiffers(WORD id, const PjlHeaderContext* context, LONG value)
{
  LONG current = 0;
  const int status = pjl_GetSettingNumber(id, context, &current);
  if (status != 1) return status;
  return current != value ? 1 : 0;
}

LONG pjl_WriteGenericValue(const char* prefix, WORD id, PjlHeaderContext* context, const PjlWriterState* state,
                           PjlOutput* out)
{
  return WriteForm(out, prefix, GenericForm(id, context, state));
}

// Chooses the form for an id, with the form by type as the fallback, and hands it to WriteForm. An
// id with special rules needs its own case here, or its raw stored value is written.
LONG pjl_FormatSettingValue(ModelDatabase* model, ModelDatabase* linked, const char* prefix, WORD id,
                            PjlHeaderContext* context, PjlWriterState* state, PjlOutput* out)
{
  (void)linked;
  if (context == nullptr || context->settings == nullptr) return PJL_ERR_READ;
  if (out == nullptr || out->data == nullptr) return PJL_ERR_COPY;
  Form form;
  switch (id) {
    case kIdCopies:
      // When collate is 1 and the support level is 2, the count is written as 1 whatever the
      // stored number. Without a state there are no capabilities to ask, so the stored number is
      // used.
      if (state != nullptr &&
          ddm_GetEffectiveSetting(context->settings, context->printerData, kIdCollate, 0) == 1 &&
          ddm_GetCollateSupport(context->settings, context->printerData, &state->caps) == 2) {
        form = Text("1");
      } else {
        form = GenericForm(id, context, state);
      }
      break;
    case kIdOneTimeText:
      form = OneTimeText(context, state);
      // Emptied by the header writer once the whole header stands, so that a header that fails keeps it.
      if (form.status == 1 && state != nullptr) state->oneTimeWritten = 1;
      break;
    case kIdPaperA:
    case kIdPaperB: form = pjl_WritePaperName(id, context); break;
    case kIdFeedEdge:
    case kIdFeedEdgeOther: form = pjl_WriteFeedEdge(id, context); break;
    case kIdAccountNumber: form = AccountNumberForm(context, state); break;
    case kIdJobText: form = JobTextForm(context, state); break;
    case kIdListFirst: form = pjl_WriteSortedList(context); break;
    case PJL_ID_USER_NAME: form = pjl_WriteUserName(context); break;
    case PJL_ID_MONITOR_JOB: form = MonitorForm(context, state); break;
    case PJL_ID_DELAY_TIME: form = pjl_WriteDelayTime(context); break;
    case PJL_ID_JOB_NAME: form = pjl_WriteJobName(context, state); break;
    default:
      // Status 2 means no form chosen yet. The fax form may replace it on a fax model; if it still
      // stands afterwards, the value is written by its type.
      form = {2, {}};
      if ((id == kIdFaxDelayOn || id == kIdFaxCard) && mdb_GetModelType(model) == PJL_MODEL_TYPE_FAX) {
        form = pjl_WriteFaxTime(id, context);
      }
      if (form.status == 2) form = GenericForm(id, context, state);
      break;
  }
  return WriteForm(out, prefix, form);
}

// Starts from the assumption that the text is blank and clears it at the first visible character,
// so an empty text is refused along with one made of blanks.
int pjl_CheckAllowedText(const char* text, size_t length, int allowDbcs)
{
  if (text == nullptr) return 0;
  bool blank = true;
  for (size_t i = 0; i < length; ++i) {
    const auto b = static_cast<BYTE>(text[i]);
    if (IsDBCSLeadByte(b) && i + 1 < length) {
      const unsigned code = b * 256u + static_cast<BYTE>(text[i + 1]);
      if (!allowDbcs || code < 0x8140 || code > 0xFCFC) return 0;
      if (code != 0x8140) blank = false;  // the double-byte blank
      ++i;
      continue;
    }
    if (!((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF))) return 0;
    // The byte is unsigned, which isspace requires for values above 0x7F.
    if (!std::isspace(b)) blank = false;
  }
  return blank ? 0 : 1;
}

// Steps by whole characters and stops before the one that would pass the limit. A lead byte at the
// very end of the text counts as one byte.
size_t pjl_CutToBytes(const char* text, size_t length, size_t maxBytes)
{
  size_t kept = 0;
  size_t i = 0;
  while (i < length) {
    const size_t width = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < length ? 2 : 1;
    if (i + width > maxBytes) break;
    i += width;
    kept = i;
  }
  return kept;
}

// Copies the name up to the limit, or writes the placeholder if a character before the cut is not
// allowed. Unlike the job name, double-byte characters are accepted here without consulting the
// model's flags.
void pjl_FilterUserName(const char* name, size_t maxBytes, char* out, size_t capacity)
{
  if (out == nullptr || capacity == 0) return;
  const auto unknown = [&] {
    std::snprintf(out, capacity, "%s", kPjlUnknownUser);
  };
  if (name == nullptr) return unknown();
  const size_t length = std::strlen(name);
  // One byte of the capacity is kept for the terminator, so the smaller of the two limits governs
  // the cut.
  const size_t limit = std::min(maxBytes, capacity - 1);
  size_t kept = 0;
  bool blank = true;
  for (size_t i = 0; i < length;) {
    const auto b = static_cast<BYTE>(name[i]);
    size_t width = 1;
    if (IsDBCSLeadByte(b)) {
      // A lead byte at the end of the name gets a trail of 0, which fails the range test below and
      // turns the whole name into the placeholder.
      const auto trail = i + 1 < length ? static_cast<BYTE>(name[i + 1]) : 0;
      if (b < 0x81 || b > 0xFC || trail < 0x40 || trail > 0xFC) return unknown();
      width = 2;
      if (!(b == 0x81 && trail == 0x40)) blank = false;
    } else {
      if (!((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF))) return unknown();
      if (b != ' ') blank = false;
    }
    if (kept + width > limit) break;  // cut before a character that no longer fits
    kept += width;
    i += width;
  }
  if (kept == 0 || blank) return unknown();
  std::memcpy(out, name, kept);
  out[kept] = '\0';
}

const char* pjl_PaperNameOf(int paperCode)
{
  // User slots share a single row, so the caller receives the unfilled format for them and has to
  // supply the two sizes itself.
  if (ddm_IsUserPaperSlot(paperCode)) paperCode = kUserPaperCode;
  for (const auto& row : kPaperNames) {
    if (row.code == paperCode) return row.name;
  }
  return nullptr;
}

int pjl_ClearOneTimeText(PjlHeaderContext* context)
{
  // A wide empty text (two bytes): the dictionary refuses anything shorter for a text setting.
  const WCHAR* empty = u"";
  BYTE emptySlot[kDdmValueSlotBytes] = {};
  // The slot carries the address of the text, the same layout SlotPointer reads back, so it is the
  // pointer that is copied and not the two bytes.
  std::memcpy(emptySlot, &empty, sizeof empty);
  if (ddm_SetSettingById(kIdOneTimeText, context->settings, context->printerData, DDM_WSTR, 2, emptySlot) != DDM_OK) {
    return PJL_ERR_COPY;
  }
  return 1;
}

// Gives other sources the same rule the forms here use, so texts written elsewhere are judged
// alike. An empty text passes.
bool pjl_IsTextSafe(const std::string& text, bool allowDbcs, bool jobAttr)
{
  return TextIsSafe(text, allowDbcs, jobAttr);
}
