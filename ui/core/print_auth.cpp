// Print-time authentication through the outside component: its field descriptions, its prompt and the reply
// stored into the job's settings.
#include "ui/core/print_auth.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "ui/core/setting_io.h"
#include "ui/core/uiu_values.h"

namespace {

constexpr UINT kCharsetLeadString = 9266;
constexpr DWORD kInprocHandler = 0x2;
constexpr WORD kUserIdSetting = 5174;
constexpr WORD kPasswordSetting = 5175;
constexpr WORD kAccountIdSetting = 5176;

// One value of the reply: where it goes and the most characters its field takes.
struct ReplyField {
  WORD setting;
  size_t maxChars;
  bool protect;
};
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
  const size_t length = std::char_traits<char16_t>::length(wide);
  const bool fits = length <= field.maxChars;
  if (fits) out->assign(wide, length);
  Wipe(wide, static_cast<SIZE_T>(count) * sizeof(WCHAR));
  util_FreeBuffer(wide);
  return fits;
}

// Stores one value, protected when the field asks for it.
bool StoreReplyValue(const ReplyField& field, const std::u16string& value, void* settings, void* printerData)
{
  if (!field.protect || value.empty()) return WriteWideSetting(settings, printerData, field.setting, value.c_str());
  WCHAR* protectedText = nullptr;
  if (util_Base64Text(B64TEXT_PROTECT, value.c_str(), &protectedText) != 1 || protectedText == nullptr) return false;
  const bool stored = WriteWideSetting(settings, printerData, field.setting, protectedText);
  Wipe(protectedText, std::char_traits<char16_t>::length(protectedText) * sizeof(WCHAR));
  util_FreeBuffer(protectedText);
  return stored;
}

// The ANSI texts of the zero-terminated string ids joined with ","; false when one is missing.
bool JoinStrings(const UINT* ids, std::string* out)
{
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
  while (start <= kept.size()) {
    size_t end = kept.find(',', start);
    if (end == std::string::npos) end = kept.size();
    std::string item = kept.substr(start, end - start);
    const size_t dash = item.find('-');
    if (dash != std::string::npos) {
      const std::string from = item.substr(0, dash);
      const std::string to = item.substr(dash + 1);
      const unsigned long low = std::strtoul(from.c_str(), nullptr, 16);
      const unsigned long high = std::strtoul(to.c_str(), nullptr, 16);
      if (high < low) {
        item.clear();
      } else if (high == low) {
        item = from;
      }
    }
    if (!item.empty()) {
      if (!result.empty()) result.push_back(',');
      result.append(item);
    }
    start = end + 1;
  }
  return result;
}

// Three NUL-terminated texts followed by a further NUL.
std::string JoinTriple(const std::string& a, const std::string& b, const std::string& c)
{
  std::string joined;
  for (const std::string* text : {&a, &b, &c}) {
    joined.append(*text);
    joined.push_back('\0');
  }
  joined.push_back('\0');
  return joined;
}

}  // namespace

bool ui_AuthLoadAnsiString(UINT id, std::string* out)
{
  WCHAR wide[AUTH_ANSI_STRING_CHARS + 1] = {};
  if (out == nullptr || uiu_LoadString(id, wide, AUTH_ANSI_STRING_CHARS + 1) <= 0) return false;
  char* ansi = nullptr;
  int length = 0;
  if (util_WideToMultiByte(wide, &ansi, &length, CP_ACP) != 1 || ansi == nullptr) return false;
  out->assign(ansi, static_cast<size_t>(length));
  util_FreeBuffer(ansi);
  return true;
}

int ui_AuthBuildCharsetText(std::string* out, const UINT* singleByteIds, const UINT* doubleByteIds)
{
  if (out == nullptr) return 0;
  std::string lead;
  std::string first;
  std::string second;
  if (!ui_AuthLoadAnsiString(kCharsetLeadString, &lead) || !JoinStrings(singleByteIds, &first) ||
      !JoinStrings(doubleByteIds, &second)) {
    return 0;
  }
  second = LeadByteRanges(second);
  *out = lead + first;
  if (!first.empty() && !second.empty()) out->push_back(',');
  out->append(second);
  return 1;
}

int ui_AuthStoreReply(const char* reply, int replyBytes, void* settings, void* printerData, ModelDatabase* reader)
{
  (void)reader;  // the password is stored protected on every model
  if (reply == nullptr || settings == nullptr || replyBytes <= 0) return 0;
  const size_t limit = static_cast<size_t>(replyBytes < AUTH_REPLY_BYTES ? replyBytes : AUTH_REPLY_BYTES);
  // Every item is checked before anything is stored, so that a refused reply changes no setting.
  std::u16string values[std::size(kReplyFields)];
  size_t at = 0;
  bool whole = true;
  for (size_t i = 0; i < std::size(kReplyFields) && whole; ++i) {
    const void* end = at < limit ? std::memchr(reply + at, 0, limit - at) : nullptr;
    const char* equals = end != nullptr ? std::strchr(reply + at, '=') : nullptr;
    whole = equals != nullptr && ReplyValueText(kReplyFields[i], equals + 1, &values[i]);
    if (whole) at = static_cast<size_t>(static_cast<const char*>(end) - reply) + 1;
  }
  for (size_t i = 0; i < std::size(kReplyFields) && whole; ++i) {
    whole = StoreReplyValue(kReplyFields[i], values[i], settings, printerData);
  }
  for (std::u16string& value : values) Wipe(value.data(), value.size() * sizeof(char16_t));
  return whole ? 1 : 0;
}

int ui_QueryAuthComponent(HWND owner, void* settings, void* printerData, ModelDatabase* reader)
{
  const HRESULT init = CoInitialize(nullptr);
  const bool uninit = SUCCEEDED(init);
  int result = 0;
  AuthComponent* component = nullptr;
  if (SUCCEEDED(CoCreateInstance(kAuthComponentClsid, nullptr, CLSCTX_INPROC_SERVER | kInprocHandler,
                                 kAuthComponentIid, reinterpret_cast<void**>(&component))) &&
      component != nullptr) {
    constexpr UINT kIds[] = {9263, 9264, 9265, 9267, 9268, 9269, 9270, 9271, 9272};
    std::string texts[std::size(kIds)];
    bool loaded = true;
    for (size_t i = 0; i < std::size(kIds) && loaded; ++i) loaded = ui_AuthLoadAnsiString(kIds[i], &texts[i]);
    constexpr UINT kSingleWide[] = {9235, 9220, 9221, 0};
    constexpr UINT kDoubleWide[] = {9222, 0};
    constexpr UINT kSingleNarrow[] = {9235, 9220, 0};
    constexpr UINT kDoubleNarrow[] = {9233, 0};
    std::string wideSet;
    std::string narrowSet;
    if (loaded && ui_AuthBuildCharsetText(&wideSet, kSingleWide, kDoubleWide) == 1 &&
        ui_AuthBuildCharsetText(&narrowSet, kSingleNarrow, kDoubleNarrow) == 1) {
      const std::string userField = JoinTriple(wideSet, texts[3], texts[6]);
      const std::string accountField = JoinTriple(narrowSet, texts[4], texts[7]);
      const std::string passwordField = JoinTriple(narrowSet, texts[5], texts[8]);
      const std::string names = JoinTriple(texts[0], texts[1], texts[2]);
      char reply[AUTH_REPLY_BYTES] = {};
      component->vtbl->SetFieldDescription(component, texts[0].c_str(), userField.data());
      component->vtbl->SetFieldDescription(component, texts[1].c_str(), accountField.data());
      component->vtbl->SetFieldDescription(component, texts[2].c_str(), passwordField.data());
      const HRESULT answer = component->vtbl->RunPrompt(component, owner, names.data(), reply, AUTH_REPLY_BYTES);
      if (answer >= 0) result = ui_AuthStoreReply(reply, AUTH_REPLY_BYTES, settings, printerData, reader);
      Wipe(reply, sizeof reply);
    }
    component->vtbl->Release(component);
  }
  if (uninit) CoUninitialize();
  return result;
}

int ui_PromptPrintAuthentication(HANDLE printer, void* settings, void* printerData, DriverContext* context,
                                 int printFlag)
{
  if (printer == nullptr || settings == nullptr || printerData == nullptr || context == nullptr) return 0;
  LONG asked = 0;
  if (!ui_ReadSetting(settings, printerData, 5203, &asked) || asked == 0) return 1;
  LONG accountMode = 0;
  if (!ui_ReadSetting(settings, printerData, 5163, &accountMode)) return 0;
  const WORD promptSwitch = accountMode == 0 ? 5164 : 5165;
  LONG useComponent = 0;
  if (ui_ReadSetting(settings, printerData, 5186, &useComponent) && useComponent != 0) {
    int present = 0;
    if (util_HasAuthComponent(context->model, &present) != 1) return 0;
    if (present != 0) {
      if (ui_QueryAuthComponent(GetActiveWindow(), settings, printerData, context->model) != 1) return 0;
      return ui_WriteSettingOwnType(settings, printerData, promptSwitch, 1) &&
                     ui_WriteSettingOwnType(settings, printerData, 5183, 0)
                 ? 1
                 : 0;
    }
  }
  LONG prompt = 0;
  if (!ui_ReadSetting(settings, printerData, promptSwitch, &prompt)) return 0;
  if (prompt == 0) return 1;
  LONG faxRule = 0;
  const int strict = printFlag != 0 && ddm_IsFaxJob(context->model, settings) &&
                     !(ui_ReadSetting(settings, printerData, 381, &faxRule) && faxRule == 1);
  if (ddm_NeedAuthDialog(settings, printerData, strict) == 0) return 1;
  return 0;
}
