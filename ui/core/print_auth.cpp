// Print-time authentication: the outside component (its field descriptions, its prompt and the reply stored
// into the job's settings) and the driver's own dialog with its field rules.
#include "ui/core/print_auth.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "settings/user_store.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"

namespace {

// ui_AuthBuildCharsetText puts this string in front of the ranges and adds no comma after it, so
// the string has to bring its own separator.
constexpr UINT kCharsetLeadString = 9266;
// The value of CLSCTX_INPROC_HANDLER. Together with CLSCTX_INPROC_SERVER it keeps the component
// inside the calling process.
constexpr DWORD kInprocHandler = 0x2;
constexpr WORD kUserIdSetting = 5174;
constexpr WORD kPasswordSetting = 5175;
constexpr WORD kAccountIdSetting = 5176;
constexpr WORD kPairFirstSetting = 5184;
constexpr WORD kPairSecondSetting = 5185;
// Zero, or a value that cannot be read, lets the job go on before any other setting is looked at.
constexpr WORD kAskedSetting = 5203;
// Zero selects kPopupAdminSetting as the switch that governs the prompt, any other value
// kPopupUserSetting.
constexpr WORD kAccountModeSetting = 5163;
constexpr WORD kPopupAdminSetting = 5164;
constexpr WORD kPopupUserSetting = 5165;
constexpr WORD kUseComponentSetting = 5186;
// 1 shows the pair group and any other value the user, password and account groups. The dialog
// reads it again wherever the mode matters, so it has to be written before ShowGroups or
// ApplyOkRule runs.
constexpr WORD kDialogModeSetting = 5183;
// 0 forces the first mode, 1 forces the pair mode, and kRequestChoice leaves the radios to the
// user. SetModeRadios applies this.
constexpr WORD kRequestSetting = 5204;
constexpr WORD kIdentificationSetting = 4367;
// When it is not zero it replaces the model's own minimum length for the pair's second field.
constexpr WORD kPairMinimumSetting = 4366;
constexpr WORD kNoFaxJobSetting = 381;

// One value of the reply: where it goes and the most characters its field takes.
struct ReplyField {
  WORD setting;
  // Counted in UTF-16 units of the converted text, without the terminator.
  size_t maxChars;
  bool protect;
};
// The order of the rows is the order of the items in the reply. ui_AuthStoreReply matches by
// position and does not compare the names before the "=", so this order must stay the same as that
// of the names given to RunPrompt.
constexpr ReplyField kReplyFields[] = {
    {kUserIdSetting, 32, false},
    {kAccountIdSetting, 32, false},
    {kPasswordSetting, 12, true},
};

// Clears a buffer that held a secret so that the compiler cannot drop the writes.
void Wipe(void* buffer, size_t bytes)
{
  volatile BYTE* at = static_cast<volatile BYTE*>(buffer);
  for (size_t i = 0; i < bytes; ++i) at[i] = 0;
}

// For a DDM_WSTR value the slot carries the pointer to the text, not its characters, and the size
// is in bytes with the terminator: "ab" gives (2 + 1) * 2 = 6. The text must not be null.
bool WriteWideSetting(void* settings, void* printerData, WORD id, const WCHAR* text)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &text, sizeof text);
  const LONG size = static_cast<LONG>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  return ddm_SetSettingById(id, settings, printerData, DDM_WSTR, size, slot) == DDM_OK;
}

// One value (ANSI) as wide text, when it fits its field.
bool ReplyValueText(const ReplyField& field, const char* value, std::u16string* out)
{
  WCHAR* wide = nullptr;
  int count = 0;
  if (util_MultiByteToWide(value, &wide, &count, CP_ACP) != 1 || wide == nullptr) return false;
  // The length comes from the terminator. The count returned by the conversion serves for the wipe
  // below.
  const size_t length = std::char_traits<char16_t>::length(wide);
  // A value that is too long is refused, not cut: 13 characters for the password give false and
  // leave the output as it was.
  const bool fits = length <= field.maxChars;
  if (fits) out->assign(wide, length);
  // The converted text may be the password, so the buffer is cleared before it is freed, whether
  // or not the value fitted.
  Wipe(wide, static_cast<SIZE_T>(count) * sizeof(WCHAR));
  util_FreeBuffer(wide);
  return fits;
}

// Stores one value, protected when the field asks for it.
bool StoreReplyValue(const ReplyField& field, const std::u16string& value, void* settings, void* printerData)
{
  // An empty value is written as it is, even for a protected field, so that an empty password
  // reads back as empty text and not as the protected form of nothing.
  if (!field.protect || value.empty()) return WriteWideSetting(settings, printerData, field.setting, value.c_str());
  WCHAR* protectedText = nullptr;
  if (util_Base64Text(B64TEXT_PROTECT, value.c_str(), &protectedText) != 1 || protectedText == nullptr) return false;
  const bool stored = WriteWideSetting(settings, printerData, field.setting, protectedText);
  Wipe(protectedText, std::char_traits<char16_t>::length(protectedText) * sizeof(WCHAR));
  util_FreeBuffer(protectedText);
  return stored;
}

// The ANSI texts of the zero-terminated string ids joined with ","; false when one is missing.
bool ui_AuthBuildRangeList(const UINT* ids, std::string* out)
{
  // A null id array gives an empty list and true. After false the output may hold the texts joined
  // so far, so callers must not use it.
  out->clear();
  for (const UINT* id = ids; id != nullptr && *id != 0; ++id) {
    std::string text;
    if (!ui_AuthLoadAnsiString(*id, &text)) return false;
    if (id != ids) out->push_back(',');
    out->append(text);
  }
  return true;
}

// A list of byte pairs "lead,trail,lead,trail" made into ranges of lead bytes: the first, third ... comma goes
// with the two characters after it, the first, third ... remaining comma becomes "-"; a range running backwards
// is dropped and a range of one number is written as that number.
std::string LeadByteRanges(const std::string& list)
{
  std::string kept;
  int comma = 0;
  // The step of two together with the loop's own increment passes over the comma and two
  // characters. "81,40,9F,FC,E0,40,FC,FC" becomes "81,9F,E0,FC" here and "81-9F,E0-FC" after the
  // next loop. The trail bytes are lost on purpose, as the ranges describe lead bytes, and each
  // number must have exactly two digits for the skip to land right.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == ',' && (comma++ % 2) == 0) {
      i += 2;
      continue;
    }
    kept.push_back(list[i]);
  }
  comma = 0;
  for (char& c : kept) {
    if (c == ',' && (comma++ % 2) == 0) c = '-';
  }
  std::string result;
  size_t start = 0;
  // The last item has no comma after it, so its end is set to the size and the next start lies one
  // past it, which ends the loop. An empty list makes one pass with an empty item and gives an
  // empty result.
  while (start <= kept.size()) {
    size_t end = kept.find(',', start);
    if (end == std::string::npos) end = kept.size();
    std::string item = kept.substr(start, end - start);
    const size_t dash = item.find('-');
    if (dash != std::string::npos) {
      const std::string from = item.substr(0, dash);
      const std::string to = item.substr(dash + 1);
      // The numbers are read as hexadecimal: "9F-81" is 159 to 129 and is dropped, "80-80" becomes
      // "80". An item without a dash skips this block and is kept unchanged.
      const unsigned long low = std::strtoul(from.c_str(), nullptr, 16);
      const unsigned long high = std::strtoul(to.c_str(), nullptr, 16);
      if (high < low) {
        item.clear();
      } else if (high == low) {
        item = from;
      }
    }
    // Dropped items must not leave a comma behind, so the separator is written just before an item
    // that follows another one.
    if (!item.empty()) {
      if (!result.empty()) result.push_back(',');
      result.append(item);
    }
    start = end + 1;
  }
  return result;
}

// Three NUL-terminated texts followed by a further NUL.
std::string ui_AuthJoinTriple(const std::string& a, const std::string& b, const std::string& c)
{
  // "A", "B" and "C" give "A\0B\0C\0\0". The NULs are part of the string's length, so the result
  // must be handed on through data() and never rebuilt from a plain C string, which would end at
  // the first NUL.
  std::string joined;
  for (const std::string* text : {&a, &b, &c}) {
    joined.append(*text);
    joined.push_back('\0');
  }
  joined.push_back('\0');
  return joined;
}

}  // namespace

// Loads a resource string and converts it to the system's ANSI code page, the form in which the
// component takes its texts. The output changes on success alone.
bool ui_AuthLoadAnsiString(UINT id, std::string* out)
{
  WCHAR wide[AUTH_ANSI_STRING_CHARS + 1] = {};
  // A result of zero or less counts as a missing string, so a resource without text makes the
  // caller fail as well.
  if (out == nullptr || uiu_LoadString(id, wide, AUTH_ANSI_STRING_CHARS + 1) <= 0) return false;
  char* ansi = nullptr;
  int length = 0;
  if (util_WideToMultiByte(wide, &ansi, &length, CP_ACP) != 1 || ansi == nullptr) return false;
  out->assign(ansi, static_cast<size_t>(length));
  util_FreeBuffer(ansi);
  return true;
}

// Builds the description of the characters a field takes: the lead string, the single-byte ranges,
// then the lead-byte ranges of the double-byte list. Both id arrays end with 0. The output is
// assigned after every text has been loaded, so a return of 0 leaves it untouched.
int ui_AuthBuildCharsetText(std::string* out, const UINT* singleByteIds, const UINT* doubleByteIds)
{
  if (out == nullptr) return 0;
  std::string lead;
  std::string first;
  std::string second;
  if (!ui_AuthLoadAnsiString(kCharsetLeadString, &lead) || !ui_AuthBuildRangeList(singleByteIds, &first) ||
      !ui_AuthBuildRangeList(doubleByteIds, &second)) {
    return 0;
  }
  second = LeadByteRanges(second);
  *out = lead + first;
  // The comma belongs between two lists. If the second one is empty, for instance because its
  // ranges were all dropped, none is added.
  if (!first.empty() && !second.empty()) out->push_back(',');
  out->append(second);
  return 1;
}

// Takes a reply of the form "name=value" items, each ended by a NUL, in the order of kReplyFields.
// Returns 1 when all three values were accepted and stored, 0 otherwise.
int ui_AuthStoreReply(const char* reply, int replyBytes, void* settings, void* printerData, ModelDatabase* reader)
{
  (void)reader;  // the password is stored protected on every model
  if (reply == nullptr || settings == nullptr || replyBytes <= 0) return 0;
  // The smaller of the stated size and AUTH_REPLY_BYTES bounds the search, so a larger stated size
  // does not widen it.
  const size_t limit = static_cast<size_t>(replyBytes < AUTH_REPLY_BYTES ? replyBytes : AUTH_REPLY_BYTES);
  // Every item is checked before anything is stored, so that a refused reply changes no setting.
  std::u16string values[std::size(kReplyFields)];
  size_t at = 0;
  bool whole = true;
  for (size_t i = 0; i < std::size(kReplyFields) && whole; ++i) {
    // The NUL must be found within the limit before strchr may run, because strchr stops at a NUL
    // and not at the limit. With "u=ab\0a=7\0p=x\0" the ends are 4, 8 and 12 and the items start
    // at 0, 5 and 9.
    const void* end = at < limit ? std::memchr(reply + at, 0, limit - at) : nullptr;
    // The first "=" splits the item, so a value may contain further ones. An item without any,
    // such as the empty one in a zeroed buffer, makes the whole reply fail.
    const char* equals = end != nullptr ? std::strchr(reply + at, '=') : nullptr;
    whole = equals != nullptr && ReplyValueText(kReplyFields[i], equals + 1, &values[i]);
    if (whole) at = static_cast<size_t>(static_cast<const char*>(end) - reply) + 1;
  }
  // Runs when every item passed. The first value that cannot be stored ends the loop, and the
  // values before it are stored by then.
  for (size_t i = 0; i < std::size(kReplyFields) && whole; ++i) {
    whole = StoreReplyValue(kReplyFields[i], values[i], settings, printerData);
  }
  // Reached on success and on refusal, since the values may hold the password in both cases.
  for (std::u16string& value : values) Wipe(value.data(), value.size() * sizeof(char16_t));
  return whole ? 1 : 0;
}

// Runs the outside component's prompt and stores what it returns. The result is 1 only when the
// component was created, its texts were loaded, the prompt succeeded and the reply was stored.
int ui_QueryAuthComponent(HWND owner, void* settings, void* printerData, ModelDatabase* reader)
{
  const HRESULT init = CoInitialize(nullptr);
  // S_FALSE also counts as success and needs its CoUninitialize. A failure such as
  // RPC_E_CHANGED_MODE means that COM is already running on this thread in another mode: the
  // component can still be tried, but the call must not be balanced.
  const bool uninit = SUCCEEDED(init);
  int result = 0;
  AuthComponent* component = nullptr;
  if (SUCCEEDED(CoCreateInstance(kAuthComponentClsid, nullptr, CLSCTX_INPROC_SERVER | kInprocHandler,
                                 kAuthComponentIid, reinterpret_cast<void**>(&component))) &&
      component != nullptr) {
    // Three groups of three, in the order user, account, password: texts 0 to 2 are the field
    // names, 3 to 5 the second part of each description and 6 to 8 the third. The user field
    // therefore takes 0, 3 and 6.
    constexpr UINT kIds[] = {9263, 9264, 9265, 9267, 9268, 9269, 9270, 9271, 9272};
    std::string texts[std::size(kIds)];
    bool loaded = true;
    for (size_t i = 0; i < std::size(kIds) && loaded; ++i) loaded = ui_AuthLoadAnsiString(kIds[i], &texts[i]);
    // The wide set goes to the user field, the narrow one to account and password. The closing 0
    // ends each list for ui_AuthBuildRangeList.
    constexpr UINT kSingleWide[] = {9235, 9220, 9221, 0};
    constexpr UINT kDoubleWide[] = {9222, 0};
    constexpr UINT kSingleNarrow[] = {9235, 9220, 0};
    constexpr UINT kDoubleNarrow[] = {9233, 0};
    std::string wideSet;
    std::string narrowSet;
    if (loaded && ui_AuthBuildCharsetText(&wideSet, kSingleWide, kDoubleWide) == 1 &&
        ui_AuthBuildCharsetText(&narrowSet, kSingleNarrow, kDoubleNarrow) == 1) {
      const std::string userField = ui_AuthJoinTriple(wideSet, texts[3], texts[6]);
      const std::string accountField = ui_AuthJoinTriple(narrowSet, texts[4], texts[7]);
      const std::string passwordField = ui_AuthJoinTriple(narrowSet, texts[5], texts[8]);
      const std::string names = ui_AuthJoinTriple(texts[0], texts[1], texts[2]);
      // Zeroed first, so that a component which writes less than three items leaves empty ones,
      // which ui_AuthStoreReply refuses.
      char reply[AUTH_REPLY_BYTES] = {};
      // The descriptions have to be set before RunPrompt. The component is called through its
      // function table in the C manner, with itself as the first argument.
      component->vtbl->SetFieldDescription(component, texts[0].c_str(), userField.data());
      component->vtbl->SetFieldDescription(component, texts[1].c_str(), accountField.data());
      component->vtbl->SetFieldDescription(component, texts[2].c_str(), passwordField.data());
      // The names go in the order user, account, password, and the reply is read in that same
      // order.
      const HRESULT answer = component->vtbl->RunPrompt(component, owner, names.data(), reply, AUTH_REPLY_BYTES);
      if (answer >= 0) result = ui_AuthStoreReply(reply, AUTH_REPLY_BYTES, settings, printerData, reader);
      // The reply holds the password in the clear, so it is wiped even when the prompt failed.
      Wipe(reply, sizeof reply);
    }
    // The release must come before CoUninitialize, which may unload the component's code.
    component->vtbl->Release(component);
  }
  if (uninit) CoUninitialize();
  return result;
}

// Decides whether the job may go on: 1 when nothing had to be asked or the answer was accepted, 0
// when the user gave up or something failed. The component is preferred when it is switched on and
// present. Otherwise the driver's dialog asks.
int ui_PromptPrintAuthentication(HANDLE printer, void* settings, void* printerData, DriverContext* context,
                                 int printFlag)
{
  if (printer == nullptr || settings == nullptr || printerData == nullptr || context == nullptr) return 0;
  LONG asked = 0;
  if (!ui_ReadSetting(settings, printerData, kAskedSetting, &asked) || asked == 0) return 1;
  LONG accountMode = 0;
  if (!ui_ReadSetting(settings, printerData, kAccountModeSetting, &accountMode)) return 0;
  const WORD promptSwitch = accountMode == 0 ? kPopupAdminSetting : kPopupUserSetting;
  LONG useComponent = 0;
  // If this setting cannot be read, the driver's dialog is used, unlike a failed check for the
  // component below, which stops the job.
  if (ui_ReadSetting(settings, printerData, kUseComponentSetting, &useComponent) && useComponent != 0) {
    int present = 0;
    if (util_HasAuthComponent(context->model, &present) != 1) return 0;
    if (present != 0) {
      // A cancelled or failed component prompt ends the job here and does not fall back to the
      // driver's dialog.
      if (ui_QueryAuthComponent(GetActiveWindow(), settings, printerData, context->model) != 1) return 0;
      // The component fills the user, account and password settings, which belong to mode 0, so
      // the dialog mode is put there and the prompt switch is turned on.
      return ui_WriteSettingOwnType(settings, printerData, promptSwitch, 1) &&
                     ui_WriteSettingOwnType(settings, printerData, kDialogModeSetting, 0)
                 ? 1
                 : 0;
    }
  }
  LONG prompt = 0;
  if (!ui_ReadSetting(settings, printerData, promptSwitch, &prompt)) return 0;
  if (prompt == 0) return 1;
  LONG faxRule = 0;
  // Strict applies when printing a fax job unless setting 381 reads as 1. With printFlag 1, a fax
  // job and that setting at 0 or unreadable, strict is 1; with the setting at 1 it is 0.
  const int strict = printFlag != 0 && ddm_IsFaxJob(context->model, settings) &&
                     !(ui_ReadSetting(settings, printerData, kNoFaxJobSetting, &faxRule) && faxRule == 1);
  if (ddm_NeedAuthDialog(settings, printerData, strict) == 0) return 1;
  // The dialog answers 1 for OK, 2 for any other way of closing and -1 when it could not run. The
  // last two both stop the job.
  return ui_RunAuthenticationDialog(printer, settings, printerData, context, strict, accountMode == 0 ? 1 : 0,
                                    printFlag) == 1
             ? 1
             : 0;
}

// ---- The driver's dialog ----------------------------------------------------------------------------------

namespace {

constexpr LONG kCaptionString = 265;
constexpr UINT kCancelString = 5192;
constexpr DWORD kDialogHelpId = 42730;
constexpr UINT kHelpMenu = 3850;
constexpr UINT kHelpCommand = 3851;
constexpr WORD kResetModeZero = 5169;
constexpr WORD kResetOtherMode = 5168;
constexpr WORD kMaskAccountModeZero = 5172;
constexpr WORD kMaskAccountOther = 5173;
constexpr WORD kMaskUserModeZero = 5170;
constexpr WORD kMaskUserOther = 5171;
constexpr DWORD kCapBitHideModes = 44;
constexpr DWORD kCapBitShortPair = 47;
constexpr WCHAR kMaskChar = u'*';
constexpr int kTextChars = 64;  // beyond every field's maximum

// Identification kinds of setting 4367 and requests of 5204.
constexpr LONG kIdsUserAndPassword = 1;
constexpr LONG kIdsAccount = 2;
constexpr LONG kIdsNone = 3;
constexpr LONG kRequestChoice = 2;

// Warnings a feature may name, by the limits they are formatted with.
constexpr WORD kWarnFiveArgs = 425;
constexpr WORD kWarnRange[] = {445, 447, 738, 743};
constexpr WORD kWarnMaximum = 737;
constexpr WORD kWarnFallback = 445;

constexpr LONG kUserSingle[] = {9279, 0};
constexpr LONG kUserDouble[] = {9280, 0};
// The account and password rules use the numbers 9235, 9220 and 9233, which also make up the
// narrow set given to the component. A change in one place belongs in the other too.
constexpr LONG kAlnumSingle[] = {9235, 9220, 0};
constexpr LONG kNoDouble[] = {9233, 0};
constexpr LONG kDigitSingle[] = {9219, 0};

// The order is control, setting, flags, most characters, single-byte ranges, double-byte ranges.
// The maximums 32, 12 and 32 of the user, password and account rules match kReplyFields, so both
// prompts accept the same lengths.
constexpr AuthFieldRule kUserRule = {AUTH_ID_USER, kUserIdSetting, 0x0302, 32, kUserSingle, kUserDouble};
constexpr AuthFieldRule kPasswordRule = {AUTH_ID_PASSWORD, kPasswordSetting, 0x2202, 12, kAlnumSingle, kNoDouble};
constexpr AuthFieldRule kAccountRule = {AUTH_ID_ACCOUNT, kAccountIdSetting, 0x0202, 32, kAlnumSingle, kNoDouble};
constexpr AuthFieldRule kPairFirstRule = {AUTH_ID_PAIR_FIRST, kPairFirstSetting, 0x0302, 24, kUserSingle, kUserDouble};
// Takes the place of the 24-character rule on models with capability 47: 8 characters, and the
// kNoDouble list instead of kUserDouble.
constexpr AuthFieldRule kPairFirstShortRule = {AUTH_ID_PAIR_FIRST, kPairFirstSetting, 0x0302, 8, kUserSingle,
                                               kNoDouble};
constexpr AuthFieldRule kPairSecondRule = {AUTH_ID_PAIR_SECOND, kPairSecondSetting, 0x2602, 12, kDigitSingle,
                                           kNoDouble};

// Control and help id, zero-terminated.
constexpr DWORD kHelpIds[] = {3552, 42710, 3553, 42720, 1299, 40080, 1343, 40080, 1300, 40090, 1347, 40090,
                              3522, 42530, 3523, 42530, 3529, 42580, 3531, 42580, 3530, 42590, 3532, 42590,
                              1092, 1520,  1091, 1530,  1090, 1540,  1341, 7777,  0,    0};

// Label and edit of each group.
constexpr int kUserGroup[] = {AUTH_ID_USER_LABEL, AUTH_ID_USER, AUTH_ID_PASSWORD_LABEL, AUTH_ID_PASSWORD};
constexpr int kAccountGroup[] = {AUTH_ID_ACCOUNT_LABEL, AUTH_ID_ACCOUNT};
constexpr int kPairGroup[] = {AUTH_ID_PAIR_FIRST_LABEL, AUTH_ID_PAIR_FIRST, AUTH_ID_PAIR_SECOND_LABEL,
                              AUTH_ID_PAIR_SECOND};

template <typename T, size_t N>
bool In(const T (&list)[N], T value)
{
  for (const T& item : list) {
    if (item == value) return true;
  }
  return false;
}

// Null until OnInitDialog has stored the pointer. The dialog procedure relies on that for messages
// which arrive earlier.
AuthDialogContext* ContextOf(HWND dialog)
{
  return reinterpret_cast<AuthDialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// A setting that cannot be read counts as 0, so callers treat "unreadable" and "off" alike.
LONG Read(const AuthDialogContext* c, WORD id)
{
  LONG value = 0;
  return ui_ReadSetting(c->settings, c->printerData, id, &value) ? value : 0;
}

// A text setting wherever it is kept; empty when it cannot be read.
std::u16string ReadText(const AuthDialogContext* c, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, c->settings, c->printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR) return {};
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  if (text == nullptr) return {};
  // The size is in bytes and is turned into a bound in characters, so 10 bytes allow at most 5,
  // and a text without a terminator is not read past its stated size.
  return std::u16string(text, static_cast<size_t>(util_WcsLenBounded(text, size / static_cast<LONG>(sizeof(WCHAR)))));
}

// Callers pass enabled only together with shown. A hidden control must also be disabled, because
// its access key would still work otherwise.
void Show(HWND dialog, int id, bool shown, bool enabled)
{
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return;
  ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
  EnableWindow(control, enabled ? TRUE : FALSE);
}

// A missing control counts as empty, as the text length of a null window is 0.
bool EditEmpty(HWND dialog, int id) { return GetWindowTextLengthW(GetDlgItem(dialog, id)) == 0; }

// The field's text as the setting holds it, unscrambled for a scrambled rule, into the edit.
void LoadField(HWND dialog, const AuthDialogContext* c, const AuthFieldRule& rule)
{
  // This limit binds typing, not SetDlgItemTextW, and counts characters. OnEdit adds the limit in
  // bytes.
  SendDlgItemMessageW(dialog, rule.control, EM_LIMITTEXT, rule.maxChars, 0);
  std::u16string text = ReadText(c, rule.settingId);
  if ((rule.flags & AUTH_FIELD_SCRAMBLED) != 0 && !text.empty()) {
    WCHAR* plain = nullptr;
    // If the stored text cannot be turned back, the edit stays empty instead of showing the stored
    // form.
    const bool shown = util_Base64Text(2, text.c_str(), &plain) == 1 && plain != nullptr;
    Wipe(text.data(), text.size() * sizeof(char16_t));
    text = shown ? std::u16string(plain) : std::u16string();
    if (plain != nullptr) {
      Wipe(plain, std::char_traits<char16_t>::length(plain) * sizeof(WCHAR));
      util_FreeBuffer(plain);
    }
  }
  // Setting the text raises EN_CHANGE, so OnEdit runs from inside this call. The dialog's context
  // must therefore be in place before any field is loaded.
  SetDlgItemTextW(dialog, rule.control, text.c_str());
  Wipe(text.data(), text.size() * sizeof(char16_t));
}

// The pair's first rule depends on the model and comes from the context, so OnInitDialog has to
// set it before the first call.
void LoadFields(HWND dialog, const AuthDialogContext* c)
{
  for (const AuthFieldRule* rule : {&kUserRule, &kPasswordRule, &kAccountRule, c->pairFirstRule, &kPairSecondRule}) {
    LoadField(dialog, c, *rule);
  }
}

// OK follows the field that identifies the user: the user ID (or, where only the account is taken, an edit of
// the account) in the first mode, the pair's first field in the second, which the second field follows too.
void ApplyOkRule(HWND dialog, const AuthDialogContext* c, int changed)
{
  HWND ok = GetDlgItem(dialog, AUTH_ID_OK);
  if (Read(c, kDialogModeSetting) == 1) {
    const bool filled = !EditEmpty(dialog, AUTH_ID_PAIR_FIRST);
    EnableWindow(ok, filled ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dialog, AUTH_ID_PAIR_SECOND), filled ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dialog, AUTH_ID_PAIR_SECOND_LABEL), filled ? TRUE : FALSE);
    return;
  }
  if (changed == AUTH_ID_ACCOUNT) {
    // Any change of the account enables OK here, even one that empties it. With other
    // identification kinds an account change leaves the button as it is.
    if (Read(c, kIdentificationSetting) == kIdsAccount) EnableWindow(ok, TRUE);
    return;
  }
  EnableWindow(ok, EditEmpty(dialog, AUTH_ID_USER) ? FALSE : TRUE);
}

// The groups of the current mode shown and enabled, the others hidden.
void ShowGroups(HWND dialog, const AuthDialogContext* c)
{
  const bool pair = Read(c, kDialogModeSetting) == 1;
  const LONG kinds = Read(c, kIdentificationSetting);
  // Kind 1 gives the user group alone, 2 the account group alone, 3 neither, and for example 0
  // gives both. In pair mode both are off.
  const bool users = !pair && (kinds == kIdsUserAndPassword || (kinds != kIdsAccount && kinds != kIdsNone));
  const bool account = !pair && (kinds == kIdsAccount || (kinds != kIdsUserAndPassword && kinds != kIdsNone));
  for (int id : kUserGroup) Show(dialog, id, users, users);
  for (int id : kAccountGroup) Show(dialog, id, account, account);
  for (int id : kPairGroup) Show(dialog, id, pair, pair);
  // The fields must be loaded by now, since the rule looks at their text.
  ApplyOkRule(dialog, c, 0);
  // With the account alone the hidden user edit may be empty, which has just disabled OK. This
  // second call enables it again.
  if (!pair && kinds == kIdsAccount) ApplyOkRule(dialog, c, AUTH_ID_ACCOUNT);
}

RECT RectIn(HWND dialog, HWND control)
{
  RECT r{};
  GetWindowRect(control, &r);
  // A null source window means screen coordinates. The rectangle is passed as its two corner
  // points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Without the mode row the fields and buttons move up into its place and the dialog is shorter by it, so that no
// empty band opens the dialog.
void CloseModeRow(HWND dialog)
{
  HWND label = GetDlgItem(dialog, AUTH_ID_MODE_LABEL);
  HWND radio = GetDlgItem(dialog, AUTH_ID_MODE_IDS);
  HWND first = GetDlgItem(dialog, AUTH_ID_USER);
  if (label == nullptr || radio == nullptr || first == nullptr) return;
  const RECT row = RectIn(dialog, label);
  const LONG rowBottom = RectIn(dialog, radio).bottom;
  // With the label's top at 10, the radio's bottom at 26 and the user edit's top at 40, the shift
  // is 30: the edit moves to 10, a button at 150 to 120, and the dialog loses 30 in height. A
  // second call would find a shift of 0 and do nothing.
  const int shift = RectIn(dialog, first).top - row.top;
  if (shift <= 0) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const RECT r = RectIn(dialog, child);
    // Controls that start above the bottom of the radio belong to the row itself or stand beside
    // it and keep their place.
    if (r.top < rowBottom) continue;
    // The z-order must stay as it is: the loop walks the children in that order, and it is also
    // the tab order.
    SetWindowPos(child, nullptr, r.left, r.top - shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame{};
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - shift,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Settles the dialog mode in the settings and then makes the radios show it. It has to run before
// ShowGroups, which picks the groups from the stored mode.
void SetModeRadios(HWND dialog, AuthDialogContext* c)
{
  const LONG request = Read(c, kRequestSetting);
  const LONG kinds = Read(c, kIdentificationSetting);
  const LONG prompt = Read(c, c->modeZero != 0 ? kPopupAdminSetting : kPopupUserSetting);
  bool shown = true;
  bool enabled = true;
  // Strict jobs are held to the first mode. The radios may still be seen when the request is a
  // choice, but they cannot be changed.
  if (c->strict != 0) {
    (void)ui_WriteSettingOwnType(c->settings, c->printerData, kDialogModeSetting, 0);
    shown = request == kRequestChoice;
    enabled = false;
  } else {
    LONG mode = Read(c, kDialogModeSetting);
    if (request == 0) mode = 0;
    // A choice without any identification kind would show no fields in the first mode, so it moves
    // to the pair. Request 2 with kind 1 keeps the stored mode.
    if (request == 1 || (request == kRequestChoice && kinds == kIdsNone)) mode = 1;
    (void)ui_WriteSettingOwnType(c->settings, c->printerData, kDialogModeSetting, mode);
    shown = request == kRequestChoice;
    enabled = !(prompt == 1 && kinds == kIdsNone);
  }
  // The setting is read back, so the radio shows what was really stored even if the write failed.
  CheckRadioButton(dialog, AUTH_ID_MODE_IDS, AUTH_ID_MODE_PAIR,
                   Read(c, kDialogModeSetting) == 1 ? AUTH_ID_MODE_PAIR : AUTH_ID_MODE_IDS);
  const bool hideAll = mdb_ModelHasCapability(c->driver->model, CapBit(kCapBitHideModes)) != 0;
  if (hideAll) shown = false;
  Show(dialog, AUTH_ID_MODE_IDS, shown, shown && enabled);
  Show(dialog, AUTH_ID_MODE_PAIR, shown, shown && enabled);
  // The label names the radios: it goes with them rather than standing over an empty row.
  Show(dialog, AUTH_ID_MODE_LABEL, shown, shown && enabled);
  if (!shown) CloseModeRow(dialog);
}

void SetMasking(HWND dialog, const AuthDialogContext* c)
{
  const bool zero = c->modeZero != 0;
  // A character of 0 turns masking off. The settings that decide come in two sets, one for account
  // mode zero and one for the others.
  const WPARAM account = Read(c, zero ? kMaskAccountModeZero : kMaskAccountOther) != 0 ? kMaskChar : 0;
  const WPARAM user = Read(c, zero ? kMaskUserModeZero : kMaskUserOther) != 0 ? kMaskChar : 0;
  SendDlgItemMessageW(dialog, AUTH_ID_ACCOUNT, EM_SETPASSWORDCHAR, account, 0);
  SendDlgItemMessageW(dialog, AUTH_ID_USER, EM_SETPASSWORDCHAR, user, 0);
  // The pair's first field has no setting of its own and follows the user ID's masking.
  SendDlgItemMessageW(dialog, AUTH_ID_PAIR_FIRST, EM_SETPASSWORDCHAR, user, 0);
  // The two secret fields are never shown in the clear.
  SendDlgItemMessageW(dialog, AUTH_ID_PASSWORD, EM_SETPASSWORDCHAR, kMaskChar, 0);
  SendDlgItemMessageW(dialog, AUTH_ID_PAIR_SECOND, EM_SETPASSWORDCHAR, kMaskChar, 0);
}

void ResetFields(AuthDialogContext* c, std::initializer_list<WORD> ids)
{
  for (WORD id : ids) (void)ddm_ResetSettingToDefault(c->driver, c->settings, id, c->printerData);
}

std::u16string HelpFile(const AuthDialogContext* c)
{
  WCHAR* path = sheet_GetDriverHelpFile(c->printer);
  std::u16string file = path != nullptr ? std::u16string(path) : std::u16string();
  // The path belongs to the caller and is freed here once it has been copied.
  if (path != nullptr) GlobalFree(path);
  return file;
}

void ShowHelp(const AuthDialogContext* c, DWORD helpId)
{
  const std::u16string file = HelpFile(c);
  if (helpId != 0 && !file.empty()) (void)HtmlHelpW(GetDesktopWindow(), file.c_str(), HH_HELP_CONTEXT, helpId);
}

DWORD HelpIdOf(HWND dialog, HWND control)
{
  if (control == nullptr || control == dialog) return 0;
  const DWORD id = static_cast<DWORD>(GetDlgCtrlID(control));
  for (size_t i = 0; kHelpIds[i] != 0; i += 2) {
    // The number alone is not enough: a window nested inside a control can carry the same id, so
    // the window must also be the dialog's own control of that number.
    if (kHelpIds[i] == id && GetDlgItem(dialog, static_cast<int>(id)) == control) return kHelpIds[i + 1];
  }
  return 0;
}

// The label of an edit as a name: without its access key and trailing colon.
std::u16string LabelName(HWND dialog, int control)
{
  constexpr std::pair<int, int> kLabels[] = {{AUTH_ID_USER, AUTH_ID_USER_LABEL},
                                             {AUTH_ID_PASSWORD, AUTH_ID_PASSWORD_LABEL},
                                             {AUTH_ID_ACCOUNT, AUTH_ID_ACCOUNT_LABEL},
                                             {AUTH_ID_PAIR_FIRST, AUTH_ID_PAIR_FIRST_LABEL},
                                             {AUTH_ID_PAIR_SECOND, AUTH_ID_PAIR_SECOND_LABEL}};
  WCHAR text[kTextChars + 1] = {};
  for (const auto& [edit, label] : kLabels) {
    if (edit == control) GetDlgItemTextW(dialog, label, text, kTextChars + 1);
  }
  std::u16string name;
  // "&User ID:" gives "User ID" and "Name(&N):" gives "Name". An edit that is not in the table
  // gives an empty name.
  for (const WCHAR* at = text; *at != 0 && *at != u'(' && *at != u':'; ++at) {
    if (*at != u'&') name.push_back(*at);
  }
  return name;
}

// The model's message for a refused field (its feature's name and warning), formatted with the limits; a
// model without the feature gets the range message with the field's label.
void ui_AuthWarnFieldRule(HWND dialog, AuthDialogContext* c, int control, WORD settingId, LONG minimum, LONG maximum)
{
  // The message box takes the focus from the edit, whose EN_KILLFOCUS would commit it again and
  // raise a second warning. The flag stops that here and in OnEdit.
  if (c->warningOpen != 0) return;
  WORD listShape = 0;
  WORD options = 0;
  const WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  WORD error = 0;
  std::u16string label = LabelName(dialog, control);
  WORD warning = kWarnFallback;
  if (mdb_GetFeatureInfo(c->driver, settingId, &listShape, &options, &name, &record, &error)) {
    // The feature's name, when it has one, wins over the label. It is copied before the record is
    // released.
    if (name != nullptr && name[0] != 0) label = name;
    warning = static_cast<const MdbFeature*>(record)->word;
    (void)mdb_ReleaseRecord(record);
  }
  // A warning outside the known ones would be formatted with the wrong arguments, so it is
  // replaced by the range message.
  if (warning != kWarnFiveArgs && warning != kWarnMaximum && !In(kWarnRange, warning)) warning = kWarnFallback;
  WCHAR* text = nullptr;
  int built = 0;
  // A maximum of 24 is passed as 24, 24 and then 12.
  if (warning == kWarnFiveArgs) {
    built = uiu_FormatResourceString(nullptr, &text, 0, warning,
                                     {label.c_str(), minimum, maximum, maximum, maximum / 2});
  } else if (warning == kWarnMaximum) {
    built = uiu_FormatResourceString(nullptr, &text, 0, warning, {label.c_str(), maximum});
  } else {
    built = uiu_FormatResourceString(nullptr, &text, 0, warning, {label.c_str(), minimum, maximum});
  }
  if (built == 1 && text != nullptr) {
    c->warningOpen = 1;
    (void)uiu_ShowMessage(dialog, kCaptionString, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING, text);
    c->warningOpen = 0;
  }
  if (text != nullptr) GlobalFree(text);
}

// Nothing has to be undone, because the fields were committed to copies which
// ui_RunAuthenticationDialog throws away. The 0 given to EndDialog becomes its result 2.
void OnCancel(HWND dialog)
{
  WCHAR* text = nullptr;
  if (uiu_FormatResourceString(nullptr, &text, 0, kCancelString, {}) == 1 && text != nullptr) {
    (void)uiu_ShowMessage(dialog, kCaptionString, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING, text);
  }
  if (text != nullptr) GlobalFree(text);
  EndDialog(dialog, 0);
}

// OK: the shown fields of the mode, each against its rule; the other mode's fields go back to their defaults.
void OnOk(HWND dialog, AuthDialogContext* c)
{
  const bool pair = Read(c, kDialogModeSetting) == 1;
  bool committed = true;
  if (pair) {
    // The chain stops at the first refused field, which ui_AuthCommitField has already reported
    // and given the focus, so the user sees one warning at a time and the dialog stays open.
    committed = ui_AuthCommitField(dialog, AUTH_ID_PAIR_FIRST, c, c->pairFirstRule, kPairFirstSetting,
                                   static_cast<int>(c->strict)) == 1 &&
                ui_AuthCommitField(dialog, AUTH_ID_PAIR_SECOND, c, &kPairSecondRule, kPairSecondSetting,
                                   static_cast<int>(c->strict)) == 1;
  } else {
    // Visibility decides, so a field hidden by ShowGroups is neither checked nor written.
    const auto shown = [dialog](int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; };
    committed = (!shown(AUTH_ID_USER) ||
                 ui_AuthCommitField(dialog, AUTH_ID_USER, c, &kUserRule, kUserIdSetting, 1) == 1) &&
                (!shown(AUTH_ID_PASSWORD) ||
                 ui_AuthCommitField(dialog, AUTH_ID_PASSWORD, c, &kPasswordRule, kPasswordSetting, 0) == 1) &&
                (!shown(AUTH_ID_ACCOUNT) ||
                 ui_AuthCommitField(dialog, AUTH_ID_ACCOUNT, c, &kAccountRule, kAccountIdSetting, 0) == 1);
  }
  if (!committed) return;
  // The reset waits until every field has been accepted. A refused OK would otherwise already have
  // cost the user the other mode's values.
  if (pair) {
    ResetFields(c, {kUserIdSetting, kPasswordSetting, kAccountIdSetting});
  } else {
    ResetFields(c, {kPairFirstSetting, kPairSecondSetting});
  }
  EndDialog(dialog, IDOK);
}

// EN_CHANGE holds the edit within its byte limit; EN_KILLFOCUS commits it without the strict rule.
void OnEdit(HWND dialog, AuthDialogContext* c, int control, WORD code)
{
  // Commands of controls that have no rule end here, so the dialog procedure can pass on whatever
  // it does not handle itself.
  const AuthFieldRule* rule = ui_AuthFieldRuleOf(c->driver, control);
  if (rule == nullptr) return;
  if (code == EN_CHANGE) {
    LONG minimum = 0;
    LONG maximum = rule->maxChars;
    LONG limit = rule->maxChars;
    // The smaller of the two limits holds: a rule of 24 and a model maximum of 16 give 16. If the
    // model's limits cannot be had, the rule's stands.
    if (ui_AuthGetFieldLimits(c->driver, rule->settingId, &minimum, &maximum) && maximum < limit) limit = maximum;
    // A negative number would turn into a large one when cast to WORD.
    if (limit < 0) limit = 0;
    (void)uiu_LimitTextBytes(dialog, control, static_cast<WORD>(limit), nullptr, nullptr, UIU_CONTROL_EDIT);
    if (control == AUTH_ID_USER || control == AUTH_ID_ACCOUNT || control == AUTH_ID_PAIR_FIRST) {
      ApplyOkRule(dialog, c, control);
    }
  } else if (code == EN_KILLFOCUS && c->warningOpen == 0) {
    (void)ui_AuthCommitField(dialog, control, c, rule, rule->settingId, 0);
  }
}

INT_PTR OnInitDialog(HWND dialog, AuthDialogContext* c)
{
  // Comes first, because the messages sent to the controls below lead back into the dialog
  // procedure, which ignores them without a context.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(c));
  if (c == nullptr || c->driver == nullptr) return TRUE;
  c->pairFirstRule = ui_AuthFieldRuleOf(c->driver, AUTH_ID_PAIR_FIRST);
  // When the setting is 0, values kept from earlier are not offered again and all five fields
  // start from their defaults.
  if (Read(c, c->modeZero != 0 ? kResetModeZero : kResetOtherMode) == 0) {
    ResetFields(c, {kUserIdSetting, kPasswordSetting, kAccountIdSetting, kPairFirstSetting, kPairSecondSetting});
  }
  // The order counts: masking is set before any text appears, the mode is settled before the
  // groups are chosen, and the fields are filled before ShowGroups applies the OK rule to them.
  SetMasking(dialog, c);
  SetModeRadios(dialog, c);
  LoadFields(dialog, c);
  ShowGroups(dialog, c);
  return TRUE;
}

}  // namespace

// The rules returned are constants that outlive the dialog, so callers keep the pointer and free
// nothing. Null means that the control is not one of the five edits.
const AuthFieldRule* ui_AuthFieldRuleOf(DriverContext* driver, int control)
{
  switch (control) {
    case AUTH_ID_USER: return &kUserRule;
    case AUTH_ID_PASSWORD: return &kPasswordRule;
    case AUTH_ID_ACCOUNT: return &kAccountRule;
    case AUTH_ID_PAIR_SECOND: return &kPairSecondRule;
    case AUTH_ID_PAIR_FIRST:
      // Without a driver the long rule applies.
      return driver != nullptr && mdb_ModelHasCapability(driver->model, CapBit(kCapBitShortPair)) != 0
                 ? &kPairFirstShortRule
                 : &kPairFirstRule;
    default: return nullptr;
  }
}

// Fetches the shortest and longest length the model allows for a field. Option 1 is the minimum
// and option 2 the maximum. The outputs are written on success alone.
int ui_AuthGetFieldLimits(DriverContext* driver, WORD settingId, LONG* minimum, LONG* maximum)
{
  if (driver == nullptr || minimum == nullptr || maximum == nullptr) return 0;
  LONG limits[2] = {};
  for (WORD number = 1; number <= 2; ++number) {
    ModelOptionValue* option = nullptr;
    WORD error = 0;
    if (!mdb_GetOptionValue(driver, settingId, number, &option, &error)) {
      // A model that states no lengths for the field leaves them to the field's rule.
      if (error != CTX_ERR_NOT_FOUND) return 0;
      // A missing option of either number is enough to take both limits from the rule: the
      // password then gets 0 to 12. A setting that belongs to none of the five fields fails.
      for (int control : {AUTH_ID_USER, AUTH_ID_PASSWORD, AUTH_ID_ACCOUNT, AUTH_ID_PAIR_FIRST, AUTH_ID_PAIR_SECOND}) {
        const AuthFieldRule* rule = ui_AuthFieldRuleOf(driver, control);
        if (rule->settingId != settingId) continue;
        *minimum = 0;
        *maximum = rule->maxChars;
        return 1;
      }
      return 0;
    }
    const void* value = nullptr;
    WORD type = 0;
    // A length must be a number, so a text value is refused.
    const bool read = mdb_UnpackOptionValue(option, &value, nullptr, &type, nullptr) && value != nullptr &&
                      type != DDM_WSTR;
    // The number is taken out before the option is released, and a failed read is reported after
    // the release so that the record is given back in either case.
    if (read) limits[number - 1] = ddm_TypedValueAsInt(type, value);
    (void)mdb_ReleaseRecordRef(reinterpret_cast<ModelRecord**>(&option));
    if (!read) return 0;
  }
  *minimum = limits[0];
  *maximum = limits[1];
  return 1;
}

// Checks one edit against its rule and the model's limits and writes it to the settings. On
// refusal it warns, returns the focus and puts the stored value back. The strict argument matters
// for the pair's second field alone.
int ui_AuthCommitField(HWND dialog, int control, AuthDialogContext* context, const AuthFieldRule* rule,
                       WORD settingId, int strict)
{
  if (dialog == nullptr || context == nullptr || rule == nullptr) return 0;
  LONG minimum = 0;
  LONG maximum = 0;
  if (!ui_AuthGetFieldLimits(context->driver, settingId, &minimum, &maximum)) return 0;
  // Kept apart because the pair minimum may replace the other one below, while the question
  // whether an empty text may stand looks at the model's own value.
  const LONG modelMinimum = minimum;
  bool emptyRefused = false;
  if (settingId == kPairSecondSetting) {
    const LONG pairMinimum = Read(context, kPairMinimumSetting);
    if (pairMinimum != 0) {
      // With a pair minimum of 4, "123" is refused. An empty text may still pass when not strict,
      // if the rule allows it and the model's minimum is 0.
      minimum = pairMinimum;
      emptyRefused = strict != 0;
    }
  }
  WCHAR text[kTextChars + 1] = {};
  // The count includes the terminator, so a rule of 32 reads up to 32 characters. The buffer must
  // stay larger than the longest rule.
  GetDlgItemTextW(dialog, control, text, rule->maxChars + 1);
  // The limits are compared in ANSI bytes, so a double-byte character counts as two.
  const LONG bytes = uiu_GetAnsiByteLength(text);
  // An empty text may stand where the rule takes one and the model asks for no minimum length.
  const bool emptyPasses = text[0] == 0 && (rule->flags & UIU_TEXT_ALLOW_EMPTY) != 0 && !emptyRefused &&
                           modelMinimum <= 0;
  bool passed = uiu_ValidateTextChars(text, rule->singleRanges, rule->doubleRanges, nullptr, nullptr, rule->flags,
                                      0) == 1 &&
                (emptyPasses || (bytes >= minimum && bytes <= maximum));
  // With a minimum of 0 an empty text would satisfy the length test, so it has to be refused
  // separately when it may not stand.
  if (text[0] == 0 && !emptyPasses) passed = false;
  if (passed) {
    // As in StoreReplyValue, an empty text is written plain.
    if ((rule->flags & AUTH_FIELD_SCRAMBLED) != 0 && text[0] != 0) {
      WCHAR* scrambled = nullptr;
      passed = util_Base64Text(B64TEXT_PROTECT, text, &scrambled) == 1 && scrambled != nullptr &&
               WriteWideSetting(context->settings, context->printerData, settingId, scrambled);
      if (scrambled != nullptr) {
        Wipe(scrambled, std::char_traits<char16_t>::length(scrambled) * sizeof(WCHAR));
        util_FreeBuffer(scrambled);
      }
    } else {
      passed = WriteWideSetting(context->settings, context->printerData, settingId, text);
    }
  }
  // The edit's text may be a password. It is cleared before the warning, which can stay open for
  // long.
  Wipe(text, sizeof text);
  if (passed) return 1;
  // A failed write ends here too. The limits shown are those really applied, with the pair minimum
  // where it was used.
  ui_AuthWarnFieldRule(dialog, context, control, settingId, minimum, maximum);
  SetFocus(GetDlgItem(dialog, control));
  LoadField(dialog, context, *rule);
  return 0;
}

INT_PTR ui_AuthDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_INITDIALOG) return OnInitDialog(dialog, reinterpret_cast<AuthDialogContext*>(lParam));
  AuthDialogContext* c = ContextOf(dialog);
  // Some messages reach a dialog before WM_INITDIALOG, and at that time there is no context.
  if (c == nullptr || c->driver == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      // The dialog manager sends IDOK and IDCANCEL for Enter and Escape, so they are taken along
      // with the dialog's own buttons.
      if (id == IDOK || id == AUTH_ID_OK) {
        OnOk(dialog, c);
      } else if (id == IDCANCEL || id == AUTH_ID_CANCEL) {
        OnCancel(dialog);
      } else if (id == AUTH_ID_HELP) {
        ShowHelp(c, kDialogHelpId);
      } else if ((id == AUTH_ID_MODE_IDS || id == AUTH_ID_MODE_PAIR) && code == BN_CLICKED) {
        (void)ui_WriteSettingOwnType(c->settings, c->printerData, kDialogModeSetting, id == AUTH_ID_MODE_PAIR ? 1 : 0);
        // The mode has just been written. The fields are read again from the settings before
        // ShowGroups applies the OK rule of the new mode.
        LoadFields(dialog, c);
        ShowGroups(dialog, c);
      } else {
        OnEdit(dialog, c, id, code);
      }
      return TRUE;
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info != nullptr) ShowHelp(c, HelpIdOf(dialog, static_cast<HWND>(info->hItemHandle)));
      return TRUE;
    }
    case WM_CONTEXTMENU: {
      const DWORD helpId = HelpIdOf(dialog, reinterpret_cast<HWND>(wParam));
      if (helpId == 0) return TRUE;
      HMENU menu = LoadMenuW(sys_GetResourceModule(), MAKEINTRESOURCEW(kHelpMenu));
      if (menu == nullptr) return TRUE;
      // The casts through SHORT keep negative coordinates, which occur on a monitor left of or
      // above the main one: 0xFFF6 becomes -10.
      const POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      // TPM_RETURNCMD hands back the chosen command instead of posting WM_COMMAND. 0 means that
      // the menu was closed without a choice.
      const BOOL command = TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, point.x, point.y, 0, dialog, nullptr);
      DestroyMenu(menu);
      if (static_cast<UINT>(command) == kHelpCommand) ShowHelp(c, helpId);
      return TRUE;
    }
    case WM_DESTROY: {
      const std::u16string file = HelpFile(c);
      // HH_CLOSE_ALL closes every help window this process opened, so it is sent only when the
      // driver's own help file has a window open.
      if (!file.empty() &&
          HtmlHelpW(GetDesktopWindow(), file.c_str(), HH_GET_WIN_HANDLE, reinterpret_cast<DWORD_PTR>(u"main")) !=
              nullptr) {
        (void)HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// Runs the dialog on copies of both settings blocks. Returns 1 after OK, with the blocks updated,
// 2 when it was closed in another way and -1 when it could not be shown. The last two leave the
// caller's blocks unchanged.
int ui_RunAuthenticationDialog(HANDLE printer, void* settings, void* printerData, DriverContext* context, int strict,
                               int modeZero, int printFlag)
{
  HMODULE resources = sys_GetResourceModule();
  if (settings == nullptr || printerData == nullptr || context == nullptr || resources == nullptr) return -1;
  void* settingsCopy = GlobalAlloc(GPTR, SESSION_SETTINGS_BYTES);
  void* printerDataCopy = GlobalAlloc(GPTR, SESSION_PRINTER_DATA_BYTES);
  int result = -1;
  if (settingsCopy != nullptr && printerDataCopy != nullptr) {
    // The caller's blocks must be at least as large as these constants, both here and when they
    // are copied back.
    std::memcpy(settingsCopy, settings, SESSION_SETTINGS_BYTES);
    std::memcpy(printerDataCopy, printerData, SESSION_PRINTER_DATA_BYTES);
    UserSettingInfo saved{};
    // Stored user values are brought in when printFlag is 0. Otherwise the dialog starts from the
    // job's own settings.
    if (printFlag == 0 && store_LoadUserSettingInfo(printer, context, &saved, USI_ALL_BLOCKS, 1) == 1) {
      (void)store_ApplyUserSettings(printerDataCopy, &saved, USI_BLOCK_C);
    }
    Wipe(&saved, sizeof saved);
    const bool uninit = SUCCEEDED(CoInitialize(nullptr));
    // The last two members are the warning flag and the pair's first rule, which OnInitDialog
    // fills. The object may live on the stack because DialogBoxParamW returns after the dialog has
    // closed.
    AuthDialogContext dialog{printer, settingsCopy, printerDataCopy, context, static_cast<DWORD>(strict != 0),
                             static_cast<DWORD>(modeZero != 0), 0, nullptr};
    const INT_PTR answer = DialogBoxParamW(resources, MAKEINTRESOURCEW(AUTH_DIALOG_TEMPLATE), GetActiveWindow(),
                                           ui_AuthDialogProc, reinterpret_cast<LPARAM>(&dialog));
    if (answer == IDOK) {
      std::memcpy(settings, settingsCopy, SESSION_SETTINGS_BYTES);
      std::memcpy(printerData, printerDataCopy, SESSION_PRINTER_DATA_BYTES);
      // Nothing is kept for the user from a protected or low-integrity process.
      if (sys_IsIeProtectedMode() == 0 && util_GetIntegrityLevel() != INTEGRITY_LOW) {
        UserSettingInfo collected{};
        // Collected from the block just updated. A failure to collect or save does not change the
        // result, since the job already has its values.
        if (store_CollectUserSettings(printer, context, printerData, &collected) == 1) {
          (void)store_SaveUserSettingInfo(printer, context, &collected, USI_BLOCK_C);
        }
        Wipe(&collected, sizeof collected);
      }
      result = 1;
    } else if (answer != -1) {
      result = 2;
    }
    if (uninit) CoUninitialize();
  }
  if (settingsCopy != nullptr) {
    // The copies hold what the user typed, so they are cleared before being freed, after a cancel
    // as well.
    Wipe(settingsCopy, SESSION_SETTINGS_BYTES);
    GlobalFree(settingsCopy);
  }
  if (printerDataCopy != nullptr) {
    Wipe(printerDataCopy, SESSION_PRINTER_DATA_BYTES);
    GlobalFree(printerDataCopy);
  }
  return result;
}
