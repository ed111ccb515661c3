// Small shared services: user name, capability bits, number parsing, unit conversion, protected-text wrappers,
// file age, program name, trace folder, integrity level and three settings rules.
#include "settings/system_utils.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/scramble_codec.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/system.h"
#include "win/text.h"

namespace {

constexpr DWORD kMaxHexDigits = 8;
// Largest value that still fits a DWORD. util_ParseNumber checks the running decimal value against
// it after each digit.
constexpr std::uint64_t kMaxParsed = 0xFFFFFFFFull;

// Returns 0 to 15 for a hexadecimal digit of either case, -1 for other characters, so a caller
// must test the sign before using the result.
int HexValue(WCHAR c)
{
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// ---- Capability words --------------------------------------------------------------------------------------

int mdb_TestCapabilityBit(const ModelCapabilities* caps, DWORD argument)
{
  // An argument whose upper half is 0xFFFF names one bit by number, and n / 32 picks the word
  // while n % 32 picks the bit inside it. CapBit(62) reads bit 30 of words[1], CapBit(43) bit 11
  // of the same word. An argument such as 0x20000 fails this test and is used as a mask on
  // words[0].
  if (caps == nullptr) return 0;
  if ((argument & CAPBIT_BASE) == CAPBIT_BASE) {
    const DWORD n = argument & 0xFFFFu;
    if (n < 96) return (caps->words[n / 32] >> (n % 32)) & 1u;
  }
  return (caps->words[0] & argument) != 0 ? 1 : 0;
}

// ---- Numbers -----------------------------------------------------------------------------------------------

int util_WToI(LPCWSTR text)
{
  if (text == nullptr) return 0;
  while (*text == u' ' || (*text >= 9 && *text <= 13)) ++text;
  bool negative = false;
  // The sign is stepped over whichever it is, and only a minus sets the flag. A second sign is no
  // digit, so "--5" gives 0.
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  std::int64_t v = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    // Clamp instead of wrapping, as the run-time library does.
    if (v <= INT32_MAX) v = v * 10 + (*text - u'0');
  }
  // Digits stop being added once v has passed INT32_MAX, so v stays below 22 thousand million and
  // the 64-bit value cannot overflow. The sign goes on before the range tests, so "-2147483648"
  // comes out exactly while "99999999999" gives INT32_MAX.
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// Unlike util_WToI this is strict: blanks, signs and trailing characters make it fail. *value is
// written on success alone, so a caller's default survives a refusal.
int util_ParseNumber(LPCWSTR text, LONG* value)
{
  if (text == nullptr || value == nullptr) return 0;
  std::uint64_t v = 0;
  if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    DWORD digits = 0;
    for (const WCHAR* p = text + 2; *p != 0; ++p, ++digits) {
      const int h = HexValue(*p);
      // The limit counts digits, not magnitude, so leading zeros use it up: "0x00000001" is
      // accepted and "0x000000001" is refused.
      if (h < 0 || digits >= kMaxHexDigits) return 0;
      v = v * 16 + static_cast<std::uint64_t>(h);
    }
    // A bare "0x" has no digits and is refused instead of reading as 0.
    if (digits == 0) return 0;
  } else {
    if (text[0] == 0) return 0;
    for (const WCHAR* p = text; *p != 0; ++p) {
      if (*p < u'0' || *p > u'9') return 0;
      // v was at most 0xFFFFFFFF before this step, so the multiplication cannot overflow 64 bits.
      // Here leading zeros are free: any number of them may precede the value.
      v = v * 10 + static_cast<std::uint64_t>(*p - u'0');
      if (v > kMaxParsed) return 0;  // refused rather than wrapped
    }
  }
  *value = static_cast<LONG>(static_cast<DWORD>(v));
  return 1;
}

// ---- Protected-text wrappers -------------------------------------------------------------------------------

int util_Base64EncodedSize(int length)
{
  if (length < 0) return UTIL_NO_MEMORY;
  // Each started group of 3 bytes becomes 4 characters: 10 bytes give 12 / 3 * 4 + 1 = 17. The sum
  // is done in 64 bits because the result can pass INT32_MAX for lengths that are themselves
  // valid.
  const std::int64_t size = (static_cast<std::int64_t>(length) + 2) / 3 * 4 + 1;
  if (size > INT32_MAX) return UTIL_NO_MEMORY;
  return static_cast<int>(size);
}

// The scrambled bytes go to a temporary block, so the caller's input is left unchanged. Codes from
// either codec step are handed back as they are, and the block is freed on both outcomes.
int util_ScrambleEncode(const BYTE* bytes, int length, BYTE* out, DWORD* written, int capacity)
{
  if (bytes == nullptr || out == nullptr || written == nullptr) return SCR_NULL_ARGUMENT;
  if (length <= 0 || capacity <= 0) return SCR_BAD_LENGTH;
  auto* temp = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(length) + 1));
  if (temp == nullptr) return UTIL_NO_MEMORY;
  DWORD n = 0;
  int rc = scr_XorScramble(bytes, length, temp, &n, length);
  // Encoding takes length and not n, which relies on scrambling keeping the number of bytes.
  if (rc == SCR_OK) rc = scr_Base64Encode(temp, length, out, written, capacity);
  GlobalFree(temp);
  return rc;
}

// Undoes util_ScrambleEncode by taking the steps in reverse order: base64 first, then the same
// scr_XorScramble call. The caller's capacity applies to the second step, while the decoder is
// bounded by the temporary block.
int util_DecodeUnscramble(const BYTE* text, int length, BYTE* out, DWORD* written, int capacity)
{
  if (text == nullptr || out == nullptr || written == nullptr) return SCR_NULL_ARGUMENT;
  if (length <= 0 || capacity <= 0) return SCR_BAD_LENGTH;
  // The decoder needs room for every group of the text; the decoded bytes never outnumber the text's.
  const std::int64_t room = (static_cast<std::int64_t>(length) + 3) / 4 * 3;
  // A text of 10 characters gets 13 / 4 * 3 = 9 bytes of room, plus one spare byte. For the
  // largest int length the room is still within int, so the narrowing in the decoder call is
  // sound.
  auto* temp = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(room) + 1));
  if (temp == nullptr) return UTIL_NO_MEMORY;
  DWORD n = 0;
  int rc = scr_Base64Decode(text, length, temp, &n, static_cast<int>(room));
  if (rc == SCR_OK) rc = scr_XorScramble(temp, static_cast<int>(n), out, written, capacity);
  GlobalFree(temp);
  return rc;
}

// ---- Units -------------------------------------------------------------------------------------------------

int util_TenthMmToHundredthIn(int value)
{
  const std::int64_t a = value < 0 ? -static_cast<std::int64_t>(value) : value;
  // The first division keeps one extra decimal digit, and adding 5 before dividing by 10 rounds on
  // it: 2970 gives 11692, then 11697 / 10 = 1169. Working on the magnitude makes negative values
  // round the same way, and 64 bits hold the product and the negated INT32_MIN.
  const std::int64_t r = (a * 1000 / 254 + 5) / 10;
  return static_cast<int>(value < 0 ? -r : r);
}

int util_HundredthInToTenthMm(int value)
{
  const std::int64_t a = value < 0 ? -static_cast<std::int64_t>(value) : value;
  // Same rounding as the opposite conversion: 850 gives 21590, then 2159. The two are not exact
  // inverses, as 2970 becomes 1169 and comes back as 2969, so repeated conversion of a stored size
  // can shift it.
  const std::int64_t r = (a * 254 / 10 + 5) / 10;
  return static_cast<int>(value < 0 ? -r : r);
}

// 1169 splits into 11 and 69, or into 11 and 6 with the flag, since the second decimal is cut and
// not rounded. The fraction carries no leading zero: 1105 gives 5, which a caller has to print as
// "05".
int util_SplitHundredths(int oneDecimal, WORD value, WORD* whole, WORD* fraction)
{
  if (whole == nullptr || fraction == nullptr) return 0;
  *whole = static_cast<WORD>(value / 100);
  *fraction = static_cast<WORD>(oneDecimal != 0 ? (value % 100) / 10 : value % 100);
  return 1;
}

// ---- Code-page buffers -------------------------------------------------------------------------------------

int util_WideToMultiByte(LPCWSTR text, char** out, int* length, UINT codePage)
{
  if (text == nullptr || out == nullptr || length == nullptr) return 0;
  // On success the new block belongs to the caller. On failure neither output is written, so both
  // must be initialised by a caller that looks at them regardless.
  char* buffer = util_WideToCodePageAlloc(codePage, text);
  if (buffer == nullptr) return 0;
  *out = buffer;
  *length = static_cast<int>(std::strlen(buffer));
  return 1;
}

int util_MultiByteToWide(const char* text, WCHAR** out, int* count, UINT codePage)
{
  if (text == nullptr || out == nullptr || count == nullptr) return 0;
  int n = 0;
  // The helper's n leaves the terminator out, and one is added for *count. util_WideToMultiByte
  // reports its length without it, so the two results are not interchangeable.
  WCHAR* buffer = util_CodePageToWideAlloc(codePage, text, &n);
  if (buffer == nullptr) return 0;
  *out = buffer;
  *count = n + 1;
  return 1;
}

// ---- Strings -----------------------------------------------------------------------------------------------

int util_WcsLenBounded(LPCWSTR text, int max)
{
  // The bound is tested before the character is read, so a field of exactly max characters without
  // a terminator is not read past its end. A max of 0 or less gives 0.
  if (text == nullptr) return 0;
  int n = 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}

// ---- Trace folder ------------------------------------------------------------------------------------------

namespace {

// The trace folder lies in the spooler's folder of the system directory, never at the root of a drive.
constexpr WCHAR kTraceSubfolders[] = u"\\spool\\DEBUG_LOG\\WIN2000";

}  // namespace

int util_EnsureTraceDirectory(WCHAR* path, DWORD capacity)
{
  if (path == nullptr || capacity < TRACE_DIR_CHARS) return 0;
  WCHAR dir[TRACE_DIR_CHARS] = {};
  const UINT n = GetSystemDirectoryW(dir, TRACE_DIR_CHARS);
  constexpr size_t kSubChars = sizeof(kTraceSubfolders) / sizeof(WCHAR) - 1;
  // GetSystemDirectoryW returns the needed size instead of the length when the buffer is too
  // small, which the second test catches. The third keeps one place for the terminator that is
  // copied along with the subfolders.
  if (n == 0 || n >= TRACE_DIR_CHARS || n + kSubChars >= TRACE_DIR_CHARS) return 0;
  std::memcpy(dir + n, kTraceSubfolders, sizeof(kTraceSubfolders));
  // Create every missing level below the drive ("C:\" is skipped).
  const size_t total = n + kSubChars;
  // Each backslash is turned into a terminator for a moment, so one buffer serves as the path of
  // each level. "C:\WINDOWS\system32\spool" is cut at index 10 to "C:\WINDOWS", then after
  // system32, and so on. At i == total the full path is made.
  for (size_t i = 3; i <= total; ++i) {
    if (i != total && dir[i] != u'\\') continue;
    const WCHAR saved = dir[i];
    dir[i] = 0;
    const BOOL made = CreateDirectoryW(dir, nullptr);
    // The error code is taken straight after the call, before anything else can replace it.
    const DWORD error = made ? ERROR_SUCCESS : GetLastError();
    dir[i] = saved;
    if (!made && error != ERROR_ALREADY_EXISTS) return 0;
  }
  // The caller's buffer is written last, so a failure at any level leaves it untouched.
  std::memcpy(path, dir, (total + 1) * sizeof(WCHAR));
  return 1;
}

// ---- Settings reads ----------------------------------------------------------------------------------------

namespace {

// Reads a scalar setting widened to 32 bits; false when the read fails or the setting is a text or a font.
bool ReadInt(WORD id, void* settings, void* printerData, LONG* value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // *value keeps its old content on failure. Callers that ignore the result, such as
  // ddm_GetCollateSupport, depend on having set it to 0 beforehand.
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return false;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

constexpr WORD kIdPaperLength = 9;
constexpr WORD kIdPaperWidth = 10;
constexpr WORD kIdPrintQuality = 20;
constexpr WORD kIdYResolution = 21;
constexpr WORD kIdCollateDevice = 4099;
constexpr WORD kIdCopiesBase = 4365;
constexpr WORD kIdAuthMode = 4367;
constexpr WORD kIdAuthRequest = 5204;
constexpr WORD kIdPdlVersion = 8205;
constexpr WORD kIdCollateForced = 8211;
constexpr WORD kDbCopiesLimitId = 32794;
// Divided by a long edge in tenths of a millimetre, this gives the highest resolution allowed:
// 7112000 / 254 is 28000 dots, so an edge of one inch would allow 28000 per inch.
constexpr LONG kLongEdgeDots = 7112000;  // 280 inches at 254 tenths of a millimetre per inch
// Language version 1.1.8.2 (packed 0x01MMmmrr); later versions collate by themselves.
constexpr DWORD kPdlVersionCollate = 0x01010802;
// This and the next are masks on word 0 and are passed as they stand. The two kCapBit values below
// are bit numbers and must go through CapBit first.
constexpr DWORD kCapCollateMask = 0x20000;
constexpr DWORD kCapCollateByVersion = 0x10000;
constexpr DWORD kCapBitCopies = 62;
constexpr DWORD kCapBitAuthComponent = 43;
constexpr DWORD kClsctxInprocHandler = 0x2;
constexpr int kRaisedMaxCopies = 999;

}  // namespace

// Strictness matters only when one of the two settings already speaks against the dialog. Request
// 1 with mode 0, or request 2 with mode 3, gives 1 when lax and 0 when strict. Request 0 with mode
// 1 gives 1 either way. An unreadable setting means no dialog.
int ddm_NeedAuthDialog(void* settings, void* printerData, int strict)
{
  LONG request = 0;
  LONG mode = 0;
  if (!ReadInt(kIdAuthRequest, settings, printerData, &request) || !ReadInt(kIdAuthMode, settings, printerData, &mode)) {
    return 0;
  }
  if (request == 0 && mode == 3) return 0;
  if (strict == 0) return 1;
  return (request != 1 && mode != 3) ? 1 : 0;
}

// Folds the two failures into 0. Callers that must tell an oversized paper from a failed read or
// write need ddm_CapResolutionStatus.
int ddm_CapResolutionForPaper(void* settings) { return ddm_CapResolutionStatus(settings) == DDM_CAP_OK ? 1 : 0; }

int ddm_CapResolutionStatus(void* settings)
{
  LONG width = 0;
  LONG length = 0;
  LONG resolution = 0;
  if (!ReadInt(kIdPaperWidth, settings, nullptr, &width) || !ReadInt(kIdPaperLength, settings, nullptr, &length)) {
    return DDM_CAP_FAILED;
  }
  const LONG longEdge = width > length ? width : length;
  // Guards the division below against a zero edge, and treats negative sizes the same way.
  if (longEdge <= 0) return DDM_CAP_NONE_FITS;
  const LONG allowed = kLongEdgeDots / longEdge;
  if (!ReadInt(kIdPrintQuality, settings, nullptr, &resolution)) return DDM_CAP_FAILED;
  // A long edge of 2970 allows 7112000 / 2970 = 2394, so 1200 stays. A negative quality value also
  // passes here and is left as it is.
  if (resolution <= allowed) return DDM_CAP_OK;
  SHORT lowered = 0;
  // An edge of 9000 allows 790, so 1200 drops to 600. The comparisons are strict: an allowance of
  // exactly 600 leads to 300, and one of 200 leads to none.
  if (allowed > 600) lowered = 600;
  else if (allowed > 300) lowered = 300;
  else if (allowed > 200) lowered = 200;
  else return DDM_CAP_NONE_FITS;
  // Both settings get the same value so that the horizontal and vertical resolution stay equal.
  if (ddm_SetSettingById(kIdPrintQuality, settings, nullptr, DDM_SHORT, sizeof(SHORT), &lowered) != DDM_OK ||
      ddm_SetSettingById(kIdYResolution, settings, nullptr, DDM_SHORT, sizeof(SHORT), &lowered) != DDM_OK) {
    return DDM_CAP_FAILED;
  }
  return DDM_CAP_OK;
}

int ddm_GetCollateSupport(void* settings, void* printerData, const ModelCapabilities* caps)
{
  if (settings == nullptr || printerData == nullptr || caps == nullptr) return 0;
  LONG forced = 0;
  LONG deviceCollate = 0;
  LONG version = 0;
  // A setting that cannot be read counts as off.
  (void)ReadInt(kIdCollateForced, settings, printerData, &forced);
  (void)ReadInt(kIdCollateDevice, settings, printerData, &deviceCollate);
  // 1 results from any one of three causes: the forced setting is 1, the model lacks the
  // capability, or the device setting is not 0. The version is read only after all three are ruled
  // out.
  if (forced == 1 || !mdb_TestCapabilityBit(caps, kCapCollateMask) || deviceCollate != 0) return 1;
  (void)ReadInt(kIdPdlVersion, settings, printerData, &version);
  // An unreadable version stays 0 and so leads to 3. The comparison is strict, so 0x01010802
  // itself gives 3 and 0x01010803 gives 2.
  if (mdb_TestCapabilityBit(caps, kCapCollateByVersion) && static_cast<DWORD>(version) > kPdlVersionCollate) return 2;
  return 3;
}

int ddm_AdjustMaxCopies(void* settings, void* printerData, ModelDatabase* reader, ModelDatabase* linked,
                        int* maxCopies)
{
  if (maxCopies == nullptr) return 0;
  // A model without the capability is a success with *maxCopies unchanged. A return of 1 therefore
  // does not say that the limit was raised.
  if (!mdb_ModelHasCapability(reader, CapBit(kCapBitCopies))) return 1;
  LONG base = 0;
  if (!ReadInt(kIdCopiesBase, settings, printerData, &base)) return 0;
  MdbValueCopy* value = nullptr;
  WORD type = 0;
  if (mdb_ReadDefaultValue(reader, linked, kDbCopiesLimitId, &value, &type) != 0 || value == nullptr) return 0;
  WORD limit = 0;
  const void* data = value->value.Data();
  const bool ok = data != nullptr && value->value.size >= sizeof(WORD);
  // The limit is copied out while the record still exists, because data points into it. The record
  // is freed before ok is tested, so a value that is too short releases it as well.
  if (ok) std::memcpy(&limit, data, sizeof(limit));
  ModelRecord* record = value;
  (void)mdb_FreeRecord(&record, -1);
  if (!ok) return 0;
  // A base at or above the database limit leaves *maxCopies as the caller set it.
  if (base < static_cast<LONG>(limit)) *maxCopies = kRaisedMaxCopies;
  return 1;
}

// ---- Model capabilities ------------------------------------------------------------------------------------

namespace {

constexpr WORD kItemCapabilities = 26;
constexpr WORD kItemMoreCapabilities = 39;
constexpr DWORD kMoreCapabilitiesVersion = 5632;

}  // namespace

int mdb_ReadCapabilityWords(ModelDatabase* reader, ModelCapabilities* caps)
{
  if (reader == nullptr || caps == nullptr) return 0;
  *caps = ModelCapabilities{};
  caps->words[0] = mdb_GetHeaderItem(reader, kItemCapabilities, sizeof(DWORD), 0);
  // Older databases leave words 1 and 2 at the zero set above, so capabilities 32 to 95 read as
  // absent. The same happens to word 2 when the item has a single element.
  if (reader->formatVersion >= kMoreCapabilitiesVersion) {
    const WORD count = mdb_GetHeaderItemCount(reader, kItemMoreCapabilities);
    for (WORD i = 0; i < 2 && i < count; ++i) {
      caps->words[1 + i] = mdb_GetHeaderItem(reader, kItemMoreCapabilities, sizeof(DWORD), i);
    }
  }
  return 1;
}

int mdb_ModelHasCapability(ModelDatabase* reader, DWORD argument)
{
  // Reads the header again on each call. Code that tests several capabilities can read the words
  // once and use mdb_TestCapabilityBit on them.
  ModelCapabilities caps{};
  if (!mdb_ReadCapabilityWords(reader, &caps)) return 0;
  return mdb_TestCapabilityBit(&caps, argument);
}

int util_HasAuthComponent(ModelDatabase* reader, int* present)
{
  if (reader == nullptr || present == nullptr) return 0;
  *present = 0;
  // Without the capability the answer is a valid "not present", returned before COM is touched.
  if (!mdb_ModelHasCapability(reader, CapBit(kCapBitAuthComponent))) return 1;
  // S_FALSE, meaning COM was already initialised on this thread, also counts as success and needs
  // its own CoUninitialize. A failure such as a different threading model must not be balanced,
  // which is what the flag records.
  const bool uninit = SUCCEEDED(CoInitialize(nullptr));
  // Only whether it can be made counts: the object is released at once through its IUnknown part.
  struct Unknown;
  // The order of the three entries is the binary layout of IUnknown. Release is reached through
  // the third slot, so moving an entry would call another function.
  struct UnknownVtbl {
    HRESULT (*QueryInterface)(Unknown* self, const IID* iid, void** object);
    ULONG (*AddRef)(Unknown* self);
    ULONG (*Release)(Unknown* self);
  };
  struct Unknown {
    const UnknownVtbl* vtbl;
  };
  Unknown* object = nullptr;
  if (SUCCEEDED(CoCreateInstance(kAuthComponentClsid, nullptr, CLSCTX_INPROC_SERVER | kClsctxInprocHandler,
                                 kAuthComponentIid, reinterpret_cast<void**>(&object))) &&
      object != nullptr) {
    // The reference has to be given back before CoUninitialize, which may unload the component's
    // code.
    object->vtbl->Release(object);
    *present = 1;
  }
  if (uninit) CoUninitialize();
  return 1;
}

// ---- User, memory, files, program, integrity ----------------------------------------------------------------

namespace {

constexpr WCHAR kUnknownUser[] = u"UnknownUser";
constexpr WCHAR kSystemAccount[] = u"System";
constexpr WCHAR kLogonKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";
constexpr WCHAR kLogonDefaultUser[] = u"DefaultUserName";
constexpr WCHAR kIdeographicSpace = 0x3000;
constexpr ULONGLONG kFileTimeTicksPerSecond = 10000000ull;

// An empty name counts as blank too, since the loop then finds nothing to object to.
bool IsBlankName(LPCWSTR name)
{
  for (; *name != 0; ++name) {
    if (*name != u' ' && *name != kIdeographicSpace) return false;
  }
  return true;
}

// DefaultUserName of the logon settings, taken only when its size in bytes is within the capacity in characters
// (so that it always fits with its terminator); false leaves the buffer to the caller.
bool ReadLogonDefaultUser(WCHAR* buffer, DWORD capacity)
{
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLogonKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  bool ok = RegQueryValueExW(key, kLogonDefaultUser, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
            type == REG_SZ && bytes <= capacity;
  if (ok) {
    // Registry strings may be stored without a terminator. The block is zero-filled and larger
    // than the bytes accepted, so the name ends properly in either case.
    std::vector<WCHAR> name(capacity + 1, 0);
    ok = RegQueryValueExW(key, kLogonDefaultUser, nullptr, &type, reinterpret_cast<BYTE*>(name.data()), &bytes) ==
         ERROR_SUCCESS;
    if (ok) lstrcpynW(buffer, name.data(), static_cast<int>(capacity));
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace

int util_GetUserName(WCHAR* buffer, DWORD capacity)
{
  if (buffer == nullptr || capacity == 0) return 0;
  DWORD size = capacity;
  const bool ok = GetUserNameW(buffer, &size) != FALSE;
  // The system account (a spooler's renderer) names nobody: the user logged on at the machine is the best guess.
  if ((!ok || lstrcmpiW(buffer, kSystemAccount) == 0) && !ReadLogonDefaultUser(buffer, capacity)) {
    lstrcpynW(buffer, kUnknownUser, static_cast<int>(capacity));
  }
  // Covers names from the account and from the logon settings alike.
  if (IsBlankName(buffer)) lstrcpynW(buffer, kUnknownUser, static_cast<int>(capacity));
  return 1;
}

SIZE_T util_GetGlobalBlockSize(const void* pointer)
{
  // 0 stands for "not known" and says nothing about the block being empty. GlobalSize may also
  // report more than was asked for at allocation.
  if (pointer == nullptr || util_IsVistaOrLater()) return 0;
  HGLOBAL block = GlobalHandle(pointer);
  return block != nullptr ? GlobalSize(block) : 0;
}

int util_IsFileOlderThan(LPCWSTR path, DWORD seconds)
{
  if (path == nullptr) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
  FILETIME nowTime{};
  GetSystemTimeAsFileTime(&nowTime);
  // File times come as two 32-bit halves counting units of 100 nanoseconds, so they are joined
  // before any arithmetic.
  const ULONGLONG now = (static_cast<ULONGLONG>(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
  const ULONGLONG written =
      (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // The subtraction below is unsigned, so a later write time would wrap to a huge age without this
  // test. With it, 60 seconds compares against 600000000 ticks.
  if (written > now) return 0;  // a time in the future is not old
  return now - written >= static_cast<ULONGLONG>(seconds) * kFileTimeTicksPerSecond ? 1 : 0;
}

int util_GetIntegrityLevel()
{
  if (!util_IsVistaOrLater()) return INTEGRITY_UNKNOWN;
  HANDLE token = nullptr;
  // An impersonating thread is judged by its own token, and the process token is used when the
  // thread has none.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return INTEGRITY_UNKNOWN;
  }
  int level = INTEGRITY_UNKNOWN;
  DWORD needed = 0;
  (void)GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &needed);
  // The first query exists to learn the size and is expected to fail. If it gives no usable size,
  // the buffer stays null and the level remains unknown.
  void* buffer = needed >= sizeof(TOKEN_MANDATORY_LABEL) ? GlobalAlloc(GPTR, needed) : nullptr;
  if (buffer != nullptr && GetTokenInformation(token, TokenIntegrityLevel, buffer, needed, &needed)) {
    TOKEN_MANDATORY_LABEL label{};
    std::memcpy(&label, buffer, sizeof(label));
    PSID sid = label.Label.Sid;
    if (sid != nullptr && IsValidSid(sid)) {
      const UCHAR count = *GetSidSubAuthorityCount(sid);
      if (count > 0) {
        // The level is the last sub-authority of the label's SID. Values between the medium and
        // high marks count as medium, and those above high, such as the system level, as high. The
        // SID lies inside buffer, so this has to happen before the buffer is freed.
        const DWORD rid = *GetSidSubAuthority(sid, count - 1u);
        level = rid < SECURITY_MANDATORY_MEDIUM_RID ? INTEGRITY_LOW
                : rid < SECURITY_MANDATORY_HIGH_RID ? INTEGRITY_MEDIUM
                                                    : INTEGRITY_HIGH;
      }
    }
  }
  util_FreeBuffer(buffer);
  CloseHandle(token);
  return level;
}

WCHAR* util_GetProgramFileName()
{
  // The program module's path stands for the first element of the command line, which the layer does not keep.
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  // A truncated path reports the full buffer size, MAX_PATH + 1, and is refused instead of
  // yielding a cut name.
  if (n == 0 || n > MAX_PATH) return nullptr;
  DWORD start = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (path[i] == u'\\') start = i + 1;
  }
  // For "C:\Tools\app.exe" n is 16 and start is 9, leaving 7 characters. The zero-filled block
  // supplies the terminator, and the caller frees it with util_FreeBuffer.
  const DWORD chars = n - start;
  auto* name = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(chars) + 1) * sizeof(WCHAR)));
  if (name == nullptr) return nullptr;
  std::memcpy(name, path + start, static_cast<size_t>(chars) * sizeof(WCHAR));
  return name;
}
