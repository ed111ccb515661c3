// Dial modes, device fax options, dial prefixes, abbreviated codes and wildcards, destination weights, the
// duplicate test and the checks of a recipient list.
#include "ui/fax/fax_dial_rules.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_send_block.h"
#include "win/windows.h"

namespace {

constexpr size_t kCardCodeChars = 4;  // mode 2 codes are compared left-padded to four characters
// Used twice: as the field width fax_TrimAbbreviatedCode keeps without Option_PBExp, and as the
// number of leading digits of a ten-code wildcard in mode 2.
constexpr size_t kShortCodeChars = 3;
constexpr UINT kCaptionString = 265;
constexpr UINT kOptionsIntro = 4631;
constexpr UINT kOptionsAskTail = 4632;
constexpr UINT kOptionsBox = 4633;
constexpr UINT kOptionsText1 = 4634;
constexpr UINT kOptionsText2 = 4635;
constexpr UINT kOptionsModelTail = 5199;
constexpr int kMessagePartChars = 256;

// Weights of the code wildcards of mode 2 that the device counts in its own way.
struct WildcardWeight {
  // Compared as a whole string after PadCode, so a typed "0*" or "00*" also finds the row "000*".
  const char* code;
  DWORD weight;            // without Option_PBExp
  DWORD weightExpanded;    // with it
};
// The last digit is the wildcard. "000*" spans 0000 to 0009, and the weight 9 fits
// fax_CheckAbbreviatedCode, which refuses code 0.
constexpr WildcardWeight kTenCodeWeights[] = {{"000*", 9, 9}, {"050*", 1, 10}, {"200*", 1, 1}};
constexpr WildcardWeight kHundredCodeWeights[] = {{"00**", 99, 99}, {"05**", 1, 100}, {"20**", 1, 1}};
// Both the weight of a wildcard with no row of its own and the factor that turns its leading
// digits into the lowest code it names: "012*" gives 10 * 12 = 120.
constexpr DWORD kTenCodes = 10;
constexpr DWORD kHundredCodes = 100;

// Entry rules of the destination edit, by kind and mode (code rows of mode 2 by Option_PBExp).
constexpr FaxDestinationRule kNumberRule = {128, {9235, 9220, 0}, {9233, 0}, {9238, 0}, 5003};
constexpr FaxDestinationRule kNumberRuleModel = {59, {9285, 0, 0}, {9233, 0}, {0, 0}, 5099};
// The warnings of the code rows are the same string numbers as the FAX_IDS_CODE_INVALID constants
// of the header, so the edit and fax_CheckAbbreviatedCode show the same text. Change them
// together.
constexpr FaxDestinationRule kCodeRule = {3, {9226, 9219, 0}, {9233, 0}, {0, 0}, 5042};
constexpr FaxDestinationRule kCodeRuleModel = {3, {9219, 0, 0}, {9233, 0}, {0, 0}, 5101};
constexpr FaxDestinationRule kCodeRuleCard = {3, {9226, 9219, 0}, {9233, 0}, {0, 0}, 5043};
// The four characters match what fax_TrimAbbreviatedCode keeps in this mode. If the two widths
// differed, a loaded code might not fit the edit.
constexpr FaxDestinationRule kCodeRuleCardExp = {4, {9226, 9219, 0}, {9233, 0}, {0, 0}, 5194};
constexpr FaxDestinationRule kAddressRule = {128, {9235, 9220, 0}, {9233, 0}, {0, 0}, 5208};

// When the stores of the window cannot be found, *value keeps what the caller put there, so
// callers must test the result before using it.
bool ReadWindowSetting(HWND window, WORD id, LONG* value)
{
  void* settings = nullptr;
  void* printerData = nullptr;
  return sheet_GetSettingsStores(window, &settings, &printerData) == 1 &&
         ui_ReadSetting(settings, printerData, id, value);
}

// The answer has three states, and -1 counts as true in a plain condition. Callers must test for a
// negative value first or compare with 1.
int OptionIsOne(HWND window, WORD id)
{
  LONG value = 0;
  if (window == nullptr || !ReadWindowSetting(window, id, &value)) return -1;
  return value == 1 ? 1 : 0;
}

bool IsDigits(const std::string& text)
{
  // Without this test an empty text would pass the loop and count as a number.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits only: the parser would also take a sign, which no code has.
bool ParseDigits(const std::string& text, DWORD* value)
{
  // A wildcard such as "12*" already fails at IsDigits. The callers rely on that to move on to
  // their wildcard branches.
  return IsDigits(text) && uiu_ParseDecimal(text.c_str(), value) == 1;
}

std::string PadCode(std::string code, size_t chars)
{
  // "12" padded to four becomes "0012"; a text already that long or longer comes back unchanged,
  // never cut.
  if (code.size() < chars) code.insert(0, chars - code.size(), '0');
  return code;
}

size_t FieldLength(const WCHAR* field, size_t capacity)
{
  // A field filled to its capacity has no terminator, so the bound is tested before the character
  // is read.
  size_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  return n;
}


// The code of a record in the system code page, exactly; false when a character has no form there.
bool AnsiCode(const FaxRecipient& record, std::string* code)
{
  const std::u16string wide = fax_FieldText(record.number, FAX_NUMBER_CHARS);
  // An empty number succeeds with an empty code. fax_GetDestinationWeight then pads it to "0000"
  // and counts it as 1.
  if (wide.empty()) {
    code->clear();
    return true;
  }
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiExact(wide.c_str(), &ansi, &length) || ansi == nullptr) return false;
  code->assign(ansi, static_cast<size_t>(length));
  // The converter hands over a global memory block; it is released here once its bytes have been
  // copied into the string.
  GlobalFree(ansi);
  return true;
}

// The parameter type fixes the table at three rows, so adding a row to one table means changing
// this signature and the other table too.
DWORD WildcardWeightOf(const std::string& code, const WildcardWeight (&table)[3], DWORD otherwise, bool expanded)
{
  for (const WildcardWeight& row : table) {
    if (code == row.code) return expanded ? row.weightExpanded : row.weight;
  }
  return otherwise;
}

std::u16string StripLeadingZeros(const std::u16string& code)
{
  // "0012" and "12" both become "12", while a code of zeros only becomes the empty text.
  size_t at = 0;
  while (at < code.size() && code[at] == u'0') ++at;
  return {code.begin() + static_cast<std::ptrdiff_t>(at), code.end()};
}

bool SameText(const WCHAR* a, const WCHAR* b, size_t capacity)
{
  // Compares only up to the terminator, so leftover characters behind it do not make two fields
  // differ.
  return fax_FieldText(a, capacity) == fax_FieldText(b, capacity);
}

bool SameDestination(const FaxRecipient& a, const FaxRecipient& b, WORD mode)
{
  // Only in mode 2 do "012" and "12" name the same destination; in the other modes the digits must
  // match exactly. Differing kinds are not refused here but later in fax_CompareRecipients.
  if (mode == FAX_DIAL_MODE_CARD && a.kind == FAX_KIND_CODE && b.kind == FAX_KIND_CODE)
    return StripLeadingZeros(fax_FieldText(a.number, FAX_NUMBER_CHARS)) ==
           StripLeadingZeros(fax_FieldText(b.number, FAX_NUMBER_CHARS));
  return SameText(a.number, b.number, FAX_NUMBER_CHARS);
}

// The list limit of the mode: 50, or the model's own in mode 2. False when the model cannot be read.
bool ListLimit(HWND window, WORD mode, LONG* limit)
{
  *limit = FAX_LIST_LIMIT;
  // Modes 0 and 1 keep the limit of 50 and need neither a sheet state nor the model data.
  if (mode != FAX_DIAL_MODE_CARD) return true;
  const SheetState* state = sheet_GetPageState(window);
  if (state == nullptr || state->driver == nullptr) return false;
  WORD value = 0;
  if (mdb_ReadHeaderItem(state->driver->model, FAX_MODEL_LIST_LIMIT_ITEM, sizeof value, 0, &value) != MDB_OK)
    return false;
  *limit = value;
  return true;
}

// Number of fax numbers (kind 0) of the list; -1 for a broken list.
LONG CountFaxNumbers(const KeyedList* list)
{
  const LONG count = lst_GetCount(list);
  if (count < 0) return -1;
  LONG numbers = 0;
  for (LONG i = 0; i < count; ++i) {
    const auto* record = static_cast<const FaxRecipient*>(lst_GetAt(list, i));
    // A missing record fails the whole count instead of being skipped, because a count that is too
    // low would let the limits be passed.
    if (record == nullptr) return -1;
    if (record->kind == FAX_KIND_NUMBER) ++numbers;
  }
  return numbers;
}

bool AppendString(std::u16string* text, UINT id)
{
  WCHAR part[kMessagePartChars] = {};
  // A string that is missing or empty counts as a failure, so the caller gives up rather than show
  // a message with a gap.
  if (uiu_LoadString(id, part, kMessagePartChars) <= 0) return false;
  text->append(part);
  return true;
}

// The prefix as ANSI bytes cut to its field with the terminator, never inside a double-byte character.
bool AnsiPrefix(const WCHAR* prefix, char (&out)[FAX_ANSI_PREFIX_BYTES])
{
  // One character longer than the source field and zeroed, because a prefix that fills its field
  // carries no terminator of its own.
  WCHAR copy[FAX_PREFIX_CHARS + 1] = {};
  std::memcpy(copy, prefix, FAX_PREFIX_CHARS * sizeof(WCHAR));
  int cut = 0;
  // One of the six bytes is kept for the terminator, which leaves five for the text.
  if (!uiu_TruncateToBytes(FAX_ANSI_PREFIX_BYTES - 1, copy, &cut)) return false;
  // The caller copies all six bytes into the record, so the bytes behind a short prefix must be
  // zero as well.
  std::memset(out, 0, sizeof out);
  if (copy[0] == 0) return true;
  // The length -1 converts the terminator too. A result of 0 means that the conversion failed or
  // the text did not fit.
  return WideCharToMultiByte(CP_ACP, 0, copy, -1, out, FAX_ANSI_PREFIX_BYTES, nullptr, nullptr) > 0;
}

}  // namespace

std::u16string fax_FieldText(const WCHAR* field, size_t capacity) { return {field, FieldLength(field, capacity)}; }

// ---- Mode and device options -------------------------------------------------------------------------------

int fax_GetModelDialModeFlag(HWND window, int* flag)
{
  if (window == nullptr || flag == nullptr) return 0;
  *flag = 0;
  const SheetState* state = sheet_GetPageState(window);
  if (state == nullptr) return 0;
  *flag = uiu_HasModelFlag(state, CapBit(FAX_CAP_MODEL_DIAL_RULES));
  return 1;
}

int fax_GetDialMode(HWND window, WORD* mode)
{
  if (mode == nullptr) return 0;
  *mode = FAX_DIAL_MODE_PLAIN;
  int flag = 0;
  if (!fax_GetModelDialModeFlag(window, &flag)) return 0;
  // The capability bit wins over the card type: a model that has it is in mode 1 whatever setting
  // 4369 says, and that setting is not even read.
  if (flag == 1) {
    *mode = FAX_DIAL_MODE_MODEL;
    return 1;
  }
  LONG cardType = 0;
  if (!ReadWindowSetting(window, FAX_SET_CARD_TYPE, &cardType)) return 0;
  // Any other card type leaves the mode at 0, set at the top. Callers that ignore a failed result
  // also end up with mode 0.
  if (cardType == 1) *mode = FAX_DIAL_MODE_CARD;
  return 1;
}

int fax_IsFeature4112On(HWND window) { return OptionIsOne(window, FAX_SET_SEND_OPTION_TWO); }
int fax_HasPhoneBookExpansion(HWND window) { return OptionIsOne(window, FAX_SET_PHONE_BOOK_EXPANSION); }
int fax_HasFaxKit(HWND window) { return OptionIsOne(window, FAX_SET_FAX_KIT); }
int fax_HasSipFax(HWND window) { return OptionIsOne(window, FAX_SET_SIP_FAX); }

int fax_HasFixedRecipientKind(HWND window)
{
  const SheetState* state = window != nullptr ? sheet_GetPageState(window) : nullptr;
  return uiu_HasModelFlag(state, CapBit(FAX_CAP_FIXED_RECIPIENT_KIND));
}

int fax_DirectNumberLimitApplies(HWND window)
{
  LONG perRecipient = 0;
  LONG coverOnly = 0;
  // A failed read takes the stricter side: the limit of 12 fax numbers stays in force.
  if (!ReadWindowSetting(window, FAX_SET_SEND_PER_RECIPIENT, &perRecipient) ||
      !ReadWindowSetting(window, FAX_SET_COVER_ONLY, &coverOnly))
    return 1;
  return perRecipient == 1 && coverOnly == 0 ? 0 : 1;
}

int fax_ReadDialPrefixes(HWND window, DialPrefixRecord* prefixes)
{
  void* settings = nullptr;
  void* printerData = nullptr;
  if (prefixes == nullptr || sheet_GetSettingsStores(window, &settings, &printerData) != 1) return 0;
  return fjob_ReadDialPrefixes(settings, printerData, prefixes);
}

int fax_ReadDialPrefixesAnsi(HWND window, AnsiDialPrefixRecord* prefixes)
{
  if (prefixes == nullptr) return 0;
  // Cleared before the first read, so every failure below leaves an all-zero record.
  std::memset(prefixes, 0, sizeof *prefixes);
  DialPrefixRecord wide{};
  LONG prefixSwitch = 0;
  if (!fax_ReadDialPrefixes(window, &wide) || !ReadWindowSetting(window, FAX_SET_PREFIX_SWITCH, &prefixSwitch))
    return 0;
  char prefixA[FAX_ANSI_PREFIX_BYTES] = {};
  char prefixB[FAX_ANSI_PREFIX_BYTES] = {};
  // Both prefixes are converted into local buffers before the record is filled, so a failure in
  // the second cannot leave a half-filled record behind.
  if (!AnsiPrefix(wide.prefixA, prefixA) || !AnsiPrefix(wide.prefixB, prefixB)) return 0;
  prefixes->prefixSwitch = static_cast<DWORD>(prefixSwitch);
  std::memcpy(prefixes->prefixA, prefixA, sizeof prefixA);
  prefixes->optionA = wide.optionA;
  std::memcpy(prefixes->prefixB, prefixB, sizeof prefixB);
  prefixes->optionB = wide.optionB;
  prefixes->noPrefixOption = wide.noPrefixOption;
  return 1;
}

int fax_GetDestinationRule(WORD kind, WORD mode, int phoneBookExpansion, FaxDestinationRule* rule)
{
  if (rule == nullptr || mode > FAX_DIAL_MODE_CARD) return 0;
  switch (kind) {
    // Modes 0 and 2 share one number rule of 128 characters; mode 1 allows 59.
    case FAX_KIND_NUMBER: *rule = mode == FAX_DIAL_MODE_MODEL ? kNumberRuleModel : kNumberRule; return 1;
    // phoneBookExpansion matters in mode 2 only. The -1 of an unreadable option selects the
    // three-character row, like 0.
    case FAX_KIND_CODE:
      *rule = mode == FAX_DIAL_MODE_PLAIN   ? kCodeRule
              : mode == FAX_DIAL_MODE_MODEL ? kCodeRuleModel
              : phoneBookExpansion == 1     ? kCodeRuleCardExp
                                            : kCodeRuleCard;
      return 1;
    case FAX_KIND_ADDRESS: *rule = kAddressRule; return 1;
    default: return 0;
  }
}

// ---- Codes and weights ---------------------------------------------------------------------------------------

int fax_CheckAbbreviatedCode(HWND window, const char* code, UINT* messageId)
{
  if (messageId == nullptr) return 0;
  *messageId = 0;
  LONG highestValue = 0;
  WORD mode = FAX_DIAL_MODE_PLAIN;
  if (window == nullptr || code == nullptr || !ReadWindowSetting(window, FAX_SET_HIGHEST_CODE, &highestValue) ||
      !fax_GetDialMode(window, &mode))
    return 0;
  // Going through DWORD reads a negative setting as a large unsigned bound: -1 becomes 4294967295,
  // not a limit below every code.
  const ULONGLONG highest = static_cast<DWORD>(highestValue);
  // In mode 2 one message serves both an invalid code and one that is too high; Option_PBExp alone
  // decides which string it is.
  UINT cardMessage = FAX_IDS_CODE_INVALID_CARD;
  if (mode == FAX_DIAL_MODE_CARD) {
    const int expanded = fax_HasPhoneBookExpansion(window);
    if (expanded < 0) return 0;
    if (expanded == 1) cardMessage = FAX_IDS_CODE_INVALID_CARD_EXP;
  }
  // Padding brings short input in mode 2 to the fixed positions tested below: "5*" becomes "005*".
  // An empty code becomes "0000" and is refused as zero.
  const std::string text = mode == FAX_DIAL_MODE_CARD ? PadCode(code, kCardCodeChars) : std::string(code);

  DWORD value = 0;
  if (ParseDigits(text, &value)) {
    if (value == 0) {
      *messageId = mode == FAX_DIAL_MODE_MODEL   ? FAX_IDS_CODE_INVALID_MODEL
                   : mode == FAX_DIAL_MODE_PLAIN ? FAX_IDS_CODE_INVALID
                                                 : cardMessage;
    } else if (value > highest) {
      *messageId = mode == FAX_DIAL_MODE_MODEL   ? FAX_IDS_CODE_TOO_HIGH_MODEL
                   : mode == FAX_DIAL_MODE_PLAIN ? FAX_IDS_CODE_TOO_HIGH
                                                 : cardMessage;
    }
    return 1;
  }
  DWORD prefix = 0;
  if (mode != FAX_DIAL_MODE_CARD) {
    // Three stars are accepted in modes 0 and 1 without a look at the highest code. In mode 2 the
    // same text is padded to "0***" and refused further down.
    if (text == "***") return 1;
    // A wildcard of ten codes: the digits before its "*" within the first two characters ("9*", "12*"), and
    // nothing but "*" after them ("1*2" names no codes).
    std::string lead = text.substr(0, 2);
    // "12*" leaves "12" and "9*" leaves "9". With "123*" the lead is "12", and the "3" behind it
    // then fails the test for stars only.
    lead = lead.substr(0, lead.find('*'));
    const bool starsOnly = text.size() > lead.size() && text.find_first_not_of('*', lead.size()) == std::string::npos;
    // Only the lowest code of the wildcard is compared: "12*" passes with a highest code of 125,
    // since 120 is within it, although 126 to 129 are not. An empty code also lands here and is
    // invalid.
    if (!starsOnly || !ParseDigits(lead, &prefix)) {
      *messageId = FAX_IDS_CODE_INVALID;
    } else if (kTenCodes * prefix > highest) {
      *messageId = FAX_IDS_CODE_TOO_HIGH;
    }
    return 1;
  }
  // Three leading digits, as in "012*", are tried before the form with two, "01**", whose third
  // character is a star and fails here.
  if (text.size() >= kShortCodeChars && ParseDigits(text.substr(0, kShortCodeChars), &prefix)) {
    if (kTenCodes * prefix > highest) *messageId = cardMessage;
    return 1;
  }
  // "01**" stands for codes from 100 on, so 100 * 1 is compared with the highest code. The size
  // test comes first because it guards the two index reads.
  if (text.size() >= kCardCodeChars && text[2] == '*' && text[3] == '*' && ParseDigits(text.substr(0, 2), &prefix)) {
    if (kHundredCodes * prefix > highest) *messageId = cardMessage;
    return 1;
  }
  *messageId = cardMessage;
  return 1;
}

int fax_TrimAbbreviatedCode(HWND window, FaxRecipient* record)
{
  if (window == nullptr || record == nullptr || record->kind != FAX_KIND_CODE) return 0;
  WORD mode = FAX_DIAL_MODE_PLAIN;
  if (!fax_GetDialMode(window, &mode)) return 0;
  size_t keep = kShortCodeChars;
  if (mode == FAX_DIAL_MODE_CARD) {
    const int expanded = fax_HasPhoneBookExpansion(window);
    if (expanded < 0) return 0;
    if (expanded == 1) keep = kCardCodeChars;
  }
  const size_t length = FieldLength(record->number, FAX_NUMBER_CHARS);
  // A shorter code is left as it is; this method never pads.
  if (length <= keep) return 1;
  // Only leading zeros may go; cutting anything else would dial another code.
  const size_t excess = length - keep;
  // All the characters to be dropped are checked before anything is moved. With three to keep,
  // "0123" becomes "123", while "1234" is refused untouched.
  for (size_t i = 0; i < excess; ++i) {
    if (record->number[i] != u'0') return 0;
  }
  // Source and target overlap in the same field, which memmove allows and memcpy does not.
  std::memmove(record->number, record->number + excess, keep * sizeof(WCHAR));
  // Clearing the rest of the field removes the old tail characters and supplies the terminator.
  std::memset(record->number + keep, 0, (FAX_NUMBER_CHARS - keep) * sizeof(WCHAR));
  return 1;
}

int fax_GetDestinationWeight(HWND window, const FaxRecipient* record, DWORD* weight)
{
  if (record == nullptr || weight == nullptr) return 0;
  *weight = 1;
  // Fax numbers and addresses stand for one destination in every mode, so the mode is not read for
  // them.
  if (record->kind != FAX_KIND_CODE) return 1;
  WORD mode = FAX_DIAL_MODE_PLAIN;
  if (!fax_GetDialMode(window, &mode)) return 0;
  // In mode 0 a wildcard also weighs 1; the tables apply to mode 2 only.
  if (mode == FAX_DIAL_MODE_PLAIN) return 1;
  if (mode == FAX_DIAL_MODE_MODEL) {
    *weight = 0;  // the model counts its codes itself
    return 1;
  }
  const int expanded = fax_HasPhoneBookExpansion(window);
  std::string code;
  if (expanded < 0 || !AnsiCode(*record, &code)) return 0;
  // The padding also guarantees four characters, which the index reads below depend on.
  code = PadCode(code, kCardCodeChars);
  if (IsDigits(code)) return 1;
  *weight = 0;
  // From here the weight is 0 unless the code has a known wildcard form. "012*" has no row and
  // weighs 10; "05**" weighs 1, or 100 with Option_PBExp.
  if (code[3] != '*') return 1;
  if (code[0] == '*' || code[1] == '*') return 1;  // no wildcard of the device's forms
  *weight = code[2] != '*' ? WildcardWeightOf(code, kTenCodeWeights, kTenCodes, expanded == 1)
                           : WildcardWeightOf(code, kHundredCodeWeights, kHundredCodes, expanded == 1);
  return 1;
}

int fax_GetListWeight(HWND window, const KeyedList* list, DWORD* total)
{
  if (total == nullptr) return 0;
  *total = 0;
  WORD mode = FAX_DIAL_MODE_PLAIN;
  const LONG count = lst_GetCount(list);
  if (count < 0 || !fax_GetDialMode(window, &mode)) return 0;
  // Outside mode 2 codes and addresses add nothing: a list of three numbers and two codes gives 3.
  // fax_CheckNewRecipient relies on this for its mode 1 limit.
  if (mode != FAX_DIAL_MODE_CARD) {
    const LONG numbers = CountFaxNumbers(list);
    if (numbers < 0) return 0;
    *total = static_cast<DWORD>(numbers);
    return 1;
  }
  DWORD sum = 0;
  for (LONG i = 0; i < count; ++i) {
    const auto* record = static_cast<const FaxRecipient*>(lst_GetAt(list, i));
    DWORD weight = 0;
    // One entry that cannot be weighed fails the total, and *total stays 0.
    if (record == nullptr || !fax_GetDestinationWeight(window, record, &weight)) return 0;
    sum += weight;
  }
  *total = sum;
  return 1;
}

int fax_CompareRecipients(HWND window, const FaxRecipient* a, const FaxRecipient* b)
{
  if (a == nullptr || b == nullptr) return 1;
  // If the mode cannot be read it stays 0, and codes are compared with their leading zeros.
  WORD mode = FAX_DIAL_MODE_PLAIN;
  (void)fax_GetDialMode(window, &mode);
  if (!SameDestination(*a, *b, mode) || !SameText(a->name, b->name, FAX_NAME_CHARS) ||
      !SameText(a->company, b->company, FAX_COMPANY_CHARS) ||
      !SameText(a->extraText1, b->extraText1, FAX_EXTRA_TEXT_CHARS) ||
      !SameText(a->extraText2, b->extraText2, FAX_EXTRA_TEXT_CHARS))
    return 1;
  if (a->kind != b->kind || a->prefixChoice != b->prefixChoice || a->sendOption != b->sendOption ||
      a->boxMode != b->boxMode)
    return 1;
  // Only the fields belonging to the shared box mode are compared, so values left over from
  // another box mode do not hide a duplicate.
  if (a->boxMode == FAX_BOX_MODE_BOX)
    return SameText(a->boxCode, b->boxCode, FAX_BOX_CODE_CHARS) && a->boxNumber == b->boxNumber ? 0 : 1;
  if (a->boxMode == FAX_BOX_MODE_CODE_LIST)
    return SameText(a->codeList, b->codeList, FAX_CODE_LIST_CHARS) && a->codeListNumber == b->codeListNumber &&
                   a->codeListOption == b->codeListOption
               ? 0
               : 1;
  return 0;
}

// ---- Checks ------------------------------------------------------------------------------------------------

int fax_CheckNewRecipient(HWND window, const KeyedList* list, const FaxRecipient* record, int* reason)
{
  if (reason == nullptr) return 0;
  *reason = FAX_REASON_NONE;
  if (window == nullptr || record == nullptr) return 0;
  // An address is not dialled with a prefix, so the length of the dial line is tested for the
  // other kinds only.
  if (record->kind != FAX_KIND_ADDRESS) {
    DialPrefixRecord prefixes{};
    if (!fax_ReadDialPrefixes(window, &prefixes)) return 0;
    // The formatting call gets no buffer and is made for the length alone; a special value in it
    // reports a line over the limit.
    LONG length = 0;
    (void)fjob_FormatDestinationLine(FAX_LINE_NUMBER, record, &prefixes, 0, 0, 0, nullptr, &length, 0);
    if (length == FAX_LENGTH_OVER_LIMIT) {
      *reason = FAX_REASON_LINE_TOO_LONG;
      return 0;
    }
  }
  const LONG count = lst_GetCount(list);
  WORD mode = FAX_DIAL_MODE_PLAIN;
  LONG limit = FAX_LIST_LIMIT;
  if (count < 0 || !fax_GetDialMode(window, &mode) || !ListLimit(window, mode, &limit)) return 0;
  // The test runs before the entry is added, so a list that has just reached the limit is already
  // full: with 50, the 51st entry is refused.
  if (count >= limit) {
    *reason = mode == FAX_DIAL_MODE_CARD ? FAX_REASON_MODEL_LIMIT : FAX_REASON_LIST_FULL;
    return 0;
  }
  DWORD listWeight = 0;
  DWORD weight = 0;
  if (!fax_GetListWeight(window, list, &listWeight) || !fax_GetDestinationWeight(window, record, &weight)) return 0;
  // Widened to 64 bits so that the sum cannot wrap. A list of 595 still takes a code of weight 1,
  // but a ten-code wildcard makes 605 and is refused.
  if (static_cast<ULONGLONG>(listWeight) + weight > FAX_LIST_WEIGHT_LIMIT) {
    *reason = FAX_REASON_TOO_MANY;
    return 0;
  }
  // With an empty list there is nothing to duplicate and no number that counts towards the mode 1
  // limit.
  if (count == 0) return 1;
  // Duplicates are looked for before the mode 1 limit, so a repeated number is reported as a
  // duplicate even when the list already holds 12.
  for (LONG i = 0; i < count; ++i) {
    const auto* entry = static_cast<const FaxRecipient*>(lst_GetAt(list, i));
    if (entry == nullptr) return 0;
    if (fax_CompareRecipients(window, entry, record) == 0) {
      *reason = FAX_REASON_DUPLICATE;
      return 0;
    }
  }
  // In mode 1 listWeight is the count of fax numbers, not a sum of weights. With 12 in the list
  // only a code can still be added.
  if (mode == FAX_DIAL_MODE_MODEL && record->kind != FAX_KIND_CODE && fax_DirectNumberLimitApplies(window) == 1 &&
      listWeight >= FAX_MODE1_NUMBER_LIMIT) {
    *reason = FAX_REASON_MODE1_NUMBERS;
    return 0;
  }
  return 1;
}

int fax_CheckRecipientList(HWND window, const KeyedList* list, int* reason)
{
  if (reason != nullptr) *reason = FAX_REASON_NONE;
  WORD mode = FAX_DIAL_MODE_PLAIN;
  // Returns 1 as well when the mode cannot be read: this check holds the user back only when the
  // limit is known to apply.
  if (!fax_GetDialMode(window, &mode) || mode != FAX_DIAL_MODE_MODEL || fax_DirectNumberLimitApplies(window) != 1)
    return 1;
  const LONG numbers = CountFaxNumbers(list);
  // The cast keeps the comparison signed. A broken list counts as -1 and passes here; compared as
  // unsigned it would look like more than 12 numbers.
  if (numbers <= static_cast<LONG>(FAX_MODE1_NUMBER_LIMIT)) return 1;
  if (reason != nullptr) *reason = FAX_REASON_MODE1_NUMBERS;
  return 0;
}

DWORD fax_CollectRecipientOptions(const KeyedList* list)
{
  DWORD flags = 0;
  const LONG count = lst_GetCount(list);
  for (LONG i = 0; i < count; ++i) {
    const auto* record = static_cast<const FaxRecipient*>(lst_GetAt(list, i));
    // A missing record is skipped, unlike in CountFaxNumbers, because the flags only choose the
    // text of a message.
    if (record == nullptr) continue;
    if (record->boxMode == FAX_BOX_MODE_BOX) flags |= FAX_OPTION_BOX;
    if (record->extraText1[0] != 0) flags |= FAX_OPTION_TEXT1;
    if (record->extraText2[0] != 0) flags |= FAX_OPTION_TEXT2;
  }
  return flags;
}

int fax_CheckRecipientOptions(HWND window)
{
  LONG coverOnly = 0;
  LONG perRecipient = 0;
  if (window == nullptr || !ReadWindowSetting(window, FAX_SET_COVER_ONLY, &coverOnly) ||
      !ReadWindowSetting(window, FAX_SET_SEND_PER_RECIPIENT, &perRecipient))
    return 0;
  DWORD flags = 0;
  // The reverse of the case in which fax_DirectNumberLimitApplies returns 0, for settings that
  // hold 0 or 1: one job then serves all recipients together.
  if (perRecipient == 0 || coverOnly == 1) {
    const FaxSendBlock* block = fax_GetSessionFaxBlock(window);
    const KeyedList* list = block != nullptr ? block->recipients : nullptr;
    // With a single recipient its options cannot reach anyone else, so flags stays 0 and no
    // message appears.
    if (lst_GetCount(list) > 1) flags = fax_CollectRecipientOptions(list);
  }
  if (flags == 0) return 1;
  WORD mode = FAX_DIAL_MODE_PLAIN;
  (void)fax_GetDialMode(window, &mode);
  std::u16string text;
  // The message is put together in a fixed order: introduction, one part for each option found,
  // then the tail. A part that cannot be loaded keeps the user on the page.
  if (!AppendString(&text, kOptionsIntro)) return 0;
  if ((flags & FAX_OPTION_BOX) != 0 && !AppendString(&text, kOptionsBox)) return 0;
  if ((flags & FAX_OPTION_TEXT1) != 0 && !AppendString(&text, kOptionsText1)) return 0;
  if ((flags & FAX_OPTION_TEXT2) != 0 && !AppendString(&text, kOptionsText2)) return 0;
  if (!AppendString(&text, mode == FAX_DIAL_MODE_MODEL ? kOptionsModelTail : kOptionsAskTail)) return 0;
  // Mode 1 leaves no choice: the user can only confirm the warning and must change the recipients
  // or the settings to get on.
  if (mode == FAX_DIAL_MODE_MODEL) {
    (void)uiu_ShowMessage(window, static_cast<LONG>(kCaptionString), nullptr, MB_ICONWARNING | MB_OK, UIU_NO_STRING,
                          text.c_str());
    return 0;
  }
  return uiu_ShowMessage(window, static_cast<LONG>(kCaptionString), nullptr, MB_ICONINFORMATION | MB_OKCANCEL,
                         UIU_NO_STRING, text.c_str()) == IDOK
             ? 1
             : 0;
}
