// Shown and stored values, number texts, text conversions, resource texts, message boxes and small utilities.
#include "ui/core/uiu_values.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/page_tables.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "win/windows.h"

namespace {

// Gives the property pages their shared helpers: it turns stored setting values into shown ones
// and back, builds and parses number texts, converts and joins strings, fills resource formats and
// shows message boxes. The functions keep no state between calls; results go through out pointers,
// mostly with 1 or 0 as the answer. The resource text functions build on one another: a string is
// loaded, its placeholders are checked against the arguments, the length is measured, and then the
// text is written into a new buffer.
constexpr UINT kDecimalSeparator = 9241;
constexpr DWORD kInchCapability = CapBit(34);
constexpr DWORD kRoundInchCapability = CapBit(35);
constexpr SHORT kMeasureUs = 1;
constexpr WORD kColorMode = 270;
constexpr int kCaptionChars = 128;
constexpr int kTextChars = 256;
constexpr int kNumberChars = 24;
constexpr ULONGLONG kLaneCap = 0x80000000ull;  // the largest power of two a 32-bit word holds

bool IsTenfold(WORD id) { return id == 268 || id == 269 || id == 311 || id == 324 || id == 1856; }
bool IsLane(WORD id) { return id >= 392 && id <= 403; }
bool IsShiftLimited(WORD id) { return id == 268 || id == 269 || id == 324; }

// The tenfold product is formed in 64 bits and clamped here, so a shown 300000000 is stored as
// 2147483647 instead of wrapping to a negative number.
LONG Saturate(LONGLONG value)
{
  if (value > 0x7FFFFFFFll) return 0x7FFFFFFF;
  if (value < -0x80000000ll) return static_cast<LONG>(-0x7FFFFFFFll - 1);
  return static_cast<LONG>(value);
}

// GPTR zero-fills the block; uiu_FormatFixedPoint and uiu_ExtractDelimitedText rely on that, since
// they copy characters without a terminator and ask for one character more.
WCHAR* NewText(size_t chars) { return static_cast<WCHAR*>(GlobalAlloc(GPTR, chars * sizeof(WCHAR))); }

}  // namespace

// ---- Shown and stored values ----------------------------------------------------------------------------------

int uiu_ConvertDisplayValue(int direction, WORD settingId, WORD valueType, const void* input, LONG* out)
{
  if (input == nullptr || out == nullptr) return 0;
  LONG value = 0;
  // Only types 4 and 5 are read as four bytes; other types give two bytes, sign-extended, so a
  // 16-bit setting is not read past its end.
  if (valueType == 4 || valueType == 5) {
    std::memcpy(&value, input, sizeof value);
  } else {
    SHORT narrow = 0;
    std::memcpy(&narrow, input, sizeof narrow);
    value = narrow;
  }
  const bool toStored = direction == UIU_TO_STORED;
  // Towards the shown value the division drops the remainder: a stored 57 shows as 5, and storing
  // that 5 again gives 50.
  if (IsTenfold(settingId)) {
    *out = toStored ? Saturate(static_cast<LONGLONG>(value) * 10) : value / 10;
    return 1;
  }
  if (IsLane(settingId)) {
    // The remainder picks one of three lanes with the bases 1, 256 and 65536: setting 392 starts
    // at the lowest byte, 393 at the next, 394 at the third, and 395 begins again.
    const ULONGLONG base = 1ull << (8 * ((settingId - 392) % 3));
    if (toStored) {
      // Anything below -3 is half the base: 0 in the lowest lane, because 1 / 2 is cut, 128 in the
      // second and 32768 in the third.
      if (value < -3) {
        *out = static_cast<LONG>(base / 2);
      } else {
        ULONGLONG stored = base;
        // Level -3 is the base itself and each step up doubles it: for setting 393, level -1 runs
        // through 256 and 512 to 1024. The cap stops the loop at bit 31, so a huge level neither
        // overflows nor runs long.
        for (LONG level = -3; level < value && stored < kLaneCap; ++level) stored *= 2;
        *out = static_cast<LONG>(static_cast<DWORD>(stored));
      }
      return 1;
    }
    const ULONGLONG stored = static_cast<DWORD>(value);
    if (stored < base) {
      *out = -4;
    } else {
      LONG level = -3;
      // Finds the lowest level whose power reaches the stored value: in setting 393 both 1024 and
      // the in-between value 600 give -1. The counter needs 64 bits, because above 0x80000000 a
      // 32-bit one would wrap to 0 and the loop would not end.
      for (ULONGLONG reach = base; reach < stored; reach *= 2) ++level;
      *out = level;
    }
    return 1;
  }
  *out = value;
  return 0;
}

LONG uiu_ToInchUnits(LONG value, WORD settingId)
{
  LONG inch = util_TenthMmToHundredthIn(value);
  if (IsShiftLimited(settingId)) inch = inch < -19 ? -19 : (inch > 19 ? 19 : inch);
  return inch;
}

LONG uiu_FromInchUnits(LONG value) { return util_HundredthInToTenthMm(value); }

int uiu_GetDecimalDigits(WORD settingId, int unit, WORD* digits)
{
  if (digits == nullptr) return 0;
  const bool inch = unit == UIU_UNIT_INCH;
  const bool sizes = settingId == 460 || settingId == 461 || settingId == 470 ||
                     (settingId >= 1825 && settingId <= 1828) || settingId == 1863 || settingId == 1864 ||
                     (settingId >= 5889 && settingId <= 5928);
  if (sizes) {
    *digits = inch ? 2 : 1;
    return 1;
  }
  if (IsShiftLimited(settingId)) {
    *digits = inch ? 1 : 0;
    return 1;
  }
  return 0;
}

int uiu_GetUnitFlags(const SheetState* state, UnitFlags* flags)
{
  if (state == nullptr || flags == nullptr) return 0;
  flags->inch = uiu_HasModelFlag(state, kInchCapability) && sheet_GetLocaleMeasurement(state) == kMeasureUs ? 1 : 0;
  flags->oneDecimal = static_cast<DWORD>(uiu_HasModelFlag(state, kRoundInchCapability));
  return 1;
}

int uiu_SetMarginRect(LONG margins[4], int edge, LONG left, LONG top, LONG right, LONG bottom)
{
  if (margins == nullptr || edge < 0 || edge > UIU_ALL_EDGES) return 0;
  const LONG values[4] = {left, top, right, bottom};
  for (int i = 0; i < 4; ++i) {
    if (edge == UIU_ALL_EDGES || edge == i) margins[i] = values[i];
  }
  return 1;
}

int uiu_GetMarginRect(const LONG margins[4], int edge, LONG* left, LONG* top, LONG* right, LONG* bottom)
{
  if (margins == nullptr || edge < 0 || edge > UIU_ALL_EDGES) return 0;
  LONG* outs[4] = {left, top, right, bottom};
  for (int i = 0; i < 4; ++i) {
    if ((edge == UIU_ALL_EDGES || edge == i) && outs[i] != nullptr) *outs[i] = margins[i];
  }
  return 1;
}

// ---- Number texts ---------------------------------------------------------------------------------------------

int uiu_FormatFixedPoint(WCHAR** out, WORD digits, int signedFlag, DWORD formatFlags, LONG value)
{
  // Nine decimals are the limit because 10^9 is the largest power of ten a DWORD holds. A refusal
  // here leaves *out untouched, while a later failure leaves it null.
  if (out == nullptr || (formatFlags & UIU_FIXED_POINT) == 0 || digits > UIU_MAX_DECIMALS) return 0;
  *out = nullptr;
  const bool negative = signedFlag != 0 && value < 0;
  // Negating in unsigned arithmetic turns -2147483648 into 2147483648, which a LONG could not
  // hold. Without signedFlag a negative value is shown as its unsigned bit pattern.
  const DWORD magnitude = negative ? 0u - static_cast<DWORD>(value) : static_cast<DWORD>(value);
  DWORD scale = 1;
  for (WORD i = 0; i < digits; ++i) scale *= 10;
  const DWORD whole = magnitude / scale;
  const DWORD fraction = magnitude % scale;
  WCHAR separator[2] = {};
  WCHAR loaded[8] = {};
  if (uiu_LoadString(kDecimalSeparator, loaded, 8) > 0) separator[0] = loaded[0];

  // The sign comes from the value and not from the whole part: -5 with two digits has a whole part
  // of 0 and still gets its minus.
  std::u16string text = negative ? u"-" : u"";
  for (const char c : std::to_string(whole)) text += static_cast<char16_t>(c);
  if ((formatFlags & UIU_DROP_ZERO_FRACTION) == 0 || fraction != 0) {
    text += separator;
    std::u16string tail;
    DWORD rest = fraction;
    // Digits are taken from the right and put in front, exactly `digits` times, which keeps the
    // leading zeros: a fraction of 5 with two digits becomes 05.
    for (WORD i = 0; i < digits; ++i, rest /= 10) tail.insert(tail.begin(), static_cast<char16_t>(u'0' + rest % 10));
    text += tail;
  }
  WCHAR* buffer = NewText(text.size() + 1);
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, text.c_str(), text.size() * sizeof(WCHAR));
  *out = buffer;
  return 1;
}

int uiu_FormatNumber(WCHAR** out, WORD digits, int signedFlag, WORD valueType, LONG value)
{
  if (out == nullptr) return 0;
  if (digits > 0) return uiu_FormatFixedPoint(out, digits, signedFlag, UIU_FIXED_POINT, value);
  *out = nullptr;
  WCHAR* buffer = NewText(kNumberChars);
  if (buffer == nullptr) return 0;
  LONG slot[2] = {value, value < 0 ? -1 : 0};
  if (ddm_FormatValueText(valueType, slot, buffer, kNumberChars) == nullptr) {
    GlobalFree(buffer);
    return 0;
  }
  *out = buffer;
  return 1;
}

int uiu_ParseDecimal(const char* text, DWORD* value)
{
  if (text == nullptr || value == nullptr) return 0;
  const char* digits = text;
  const bool negative = *digits == '-';
  if (negative || *digits == '+') ++digits;
  const size_t count = std::strlen(digits);
  if (count < 1 || count > 10) return 0;
  for (size_t i = 0; i < count; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
  }
  // Both texts are exactly ten digits long here, so comparing them as text orders them as numbers.
  // Checking before the sum keeps the sum within a DWORD.
  if (count == 10 && std::strcmp(digits, negative ? "2147483648" : "4294967295") > 0) return 0;
  DWORD result = 0;
  for (size_t i = 0; i < count; ++i) result = result * 10 + static_cast<DWORD>(digits[i] - '0');
  *value = negative ? 0u - result : result;
  return 1;
}

// ---- Text conversions and joins ---------------------------------------------------------------------------

int uiu_WideToAnsi(LPCWSTR text, char** out, int* length)
{
  if (text == nullptr || out == nullptr) return 0;
  int bytes = 0;
  if (!util_WideToMultiByte(text, out, &bytes, CP_ACP)) return 0;
  if (length != nullptr) *length = bytes;
  return 1;
}

int uiu_AnsiToWide(const char* text, WCHAR** out, int* length)
{
  if (text == nullptr || out == nullptr) return 0;
  int count = 0;
  if (!util_MultiByteToWide(text, out, &count, CP_ACP)) return 0;
  if (length != nullptr) *length = count;
  return 1;
}

int uiu_WideToAnsiExact(LPCWSTR text, char** out, int* length)
{
  if (text == nullptr || out == nullptr) return 0;
  *out = nullptr;
  BOOL usedDefault = FALSE;
  // This pass measures, terminator included, and already reports whether a character fell back to
  // the default one; such a text is refused before anything is allocated.
  const int needed = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &usedDefault);
  if (needed <= 0 || usedDefault) return 0;
  auto* buffer = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(needed) + 1));
  if (buffer == nullptr) return 0;
  usedDefault = FALSE;
  const int written =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, buffer, needed, nullptr, &usedDefault);
  if (written <= 0 || usedDefault) {
    GlobalFree(buffer);
    return 0;
  }
  *out = buffer;
  if (length != nullptr) *length = written - 1;
  return 1;
}

int uiu_AppendTextLimited(WCHAR* buffer, LPCWSTR text, int capacity)
{
  if (buffer == nullptr || text == nullptr || capacity < 1) return 0;
  size_t used = 0;
  while (used < static_cast<size_t>(capacity) && buffer[used] != 0) ++used;
  if (used >= static_cast<size_t>(capacity)) {
    buffer[capacity - 1] = 0;  // an unterminated buffer is cut to what it may hold
    return 1;
  }
  // One place is kept for the terminator: with capacity 8 and "abc" in the buffer four characters
  // fit, so "defghij" leaves "abcdefg". A cut text still answers 1.
  const size_t room = static_cast<size_t>(capacity) - 1 - used;
  size_t n = 0;
  while (n < room && text[n] != 0) {
    buffer[used + n] = text[n];
    ++n;
  }
  buffer[used + n] = 0;
  return 1;
}

int uiu_ExtractDelimitedText(WCHAR** out, int* length, LPCWSTR source, WCHAR open, WCHAR close)
{
  if (out == nullptr || source == nullptr) return 0;
  *out = nullptr;
  const std::u16string_view text(source);
  if (text.size() < 2) return 0;
  const size_t first = text.find(open);
  if (first == std::u16string_view::npos) return 0;
  // Searching from the end takes the outermost pair: "a(b(c)d)" gives "b(c)d". When both
  // delimiters are the same character, a single one finds itself and the test below refuses it.
  const size_t last = text.rfind(close);
  if (last == std::u16string_view::npos || last <= first) return 0;
  const size_t count = last - first - 1;
  WCHAR* buffer = NewText(count + 1);
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, source + first + 1, count * sizeof(WCHAR));
  *out = buffer;
  if (length != nullptr) *length = static_cast<int>(count);
  return 1;
}

LPCWSTR uiu_GetFileName(LPCWSTR path)
{
  if (path == nullptr) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p != 0; ++p) {
    // The result points into the caller's path and lives only as long as it does; a path ending in
    // a backslash gives an empty name.
    if (*p == u'\\') name = p + 1;
  }
  return name;
}

// ---- Resource texts and message boxes ----------------------------------------------------------------------

int uiu_LoadString(UINT id, WCHAR* buffer, int capacity)
{
  // LoadStringW takes a capacity of 0 as a request for a pointer to the resource itself and would
  // write that pointer into the buffer, so 0 must not reach it.
  if (buffer == nullptr || capacity < 1) return 0;
  buffer[0] = 0;
  const HMODULE module = sys_GetResourceModule();
  if (module == nullptr) return 0;
  return LoadStringW(module, id, buffer, capacity);
}

int uiu_FormatMatchesArgs(LPCWSTR format, const FormatArg* args, int argCount)
{
  if (format == nullptr || (argCount > 0 && args == nullptr)) return 0;
  // A '%' that starts no placeholder and no "%%" would be shown as it stands: the format is not this call's.
  for (LPCWSTR p = format; *p != 0; ++p) {
    if (*p != u'%') continue;
    // Steps over one argument digit, so %1s and %s are both judged by their letter. A '%' that
    // ends the format meets the terminator and is refused.
    const WCHAR next = p[1] >= u'1' && p[1] <= u'9' ? p[2] : p[1];
    if (p[1] == u'%') {
      ++p;
    } else if (next != u's' && next != u'S' && next != u'd' && next != u'D') {
      return 0;
    }
  }
  FormatPiece pieces[FMT_MAX_PIECES] = {};
  int references = 0;
  const int count = util_ParsePositionalFormat(format, pieces, &references);
  // The formatter keeps FMT_MAX_PIECES pieces; a format that fills them all may have lost text.
  if (count >= FMT_MAX_PIECES) return 0;
  for (int i = 0; i < count; ++i) {
    const FormatPiece& piece = pieces[i];
    if (piece.kind == FMT_PIECE_LITERAL) continue;
    // The index must be known to lie within args before the kind at that index is read.
    if (piece.argument >= argCount || args[piece.argument].kind != piece.kind) return 0;
  }
  return 1;
}

int uiu_FormatTextList(WCHAR** out, int capacity, LPCWSTR format, const FormatArg* args, int argCount)
{
  if (out == nullptr) return 0;
  *out = nullptr;
  if (format == nullptr || capacity < 0 || !uiu_FormatMatchesArgs(format, args, argCount)) return 0;
  // Measured without a limit first: the formatter skips a piece that does not fit instead of cutting it.
  const int length = util_FormatPositionalList(nullptr, 0, format, args, argCount);
  // A limited text must stay below capacity - 1: with capacity 10, eight characters pass and nine
  // are refused.
  if (length < 0 || (capacity > 0 && length >= capacity - 1)) return 0;
  const int size = capacity > 0 ? capacity : length + 1;
  WCHAR* text = NewText(static_cast<size_t>(size));
  if (text == nullptr) return 0;
  (void)util_FormatPositionalList(text, size, format, args, argCount);
  *out = text;
  return 1;
}

int uiu_FormatResourceStringList(WCHAR** out, int capacity, UINT id, const FormatArg* args, int argCount)
{
  if (out == nullptr) return 0;
  *out = nullptr;
  if (capacity <= 0) capacity = UIU_DEFAULT_TEXT_CHARS;
  WCHAR* format = NewText(static_cast<size_t>(capacity));
  if (format == nullptr) return 0;
  const int ok = uiu_LoadString(id, format, capacity) > 0 ? uiu_FormatTextList(out, capacity, format, args, argCount) : 0;
  GlobalFree(format);
  return ok;
}

int uiu_FormatResourceString(void*, WCHAR** out, int capacity, UINT id, std::initializer_list<FormatArg> args)
{
  return uiu_FormatResourceStringList(out, capacity, id, args.begin(), static_cast<int>(args.size()));
}

int uiu_FormatLengthRange(WCHAR** out, int capacity, UINT rangeId, UINT exactId, LPCWSTR field, LONG minimum,
                          LONG maximum)
{
  const FormatArg args[] = {field, minimum, maximum};
  // Without a field the arguments start one place later. For 4 to 4 with a field, the exact string
  // gets {field, 4} and the range string {field, 4, 4}.
  const int first = field != nullptr ? 0 : 1;
  if (minimum == maximum && uiu_FormatResourceStringList(out, capacity, exactId, args + first, 2 - first) != 0) {
    return 1;
  }
  return uiu_FormatResourceStringList(out, capacity, rangeId, args + first, 3 - first);
}

int uiu_ShowMessage(HWND owner, LONG captionId, LPCWSTR caption, UINT style, LONG textId, LPCWSTR text)
{
  WCHAR captionBuffer[kCaptionChars] = {};
  WCHAR textBuffer[kTextChars] = {};
  LPCWSTR shownCaption = caption;
  if (captionId != UIU_NO_STRING) {
    if (uiu_LoadString(static_cast<UINT>(captionId), captionBuffer, kCaptionChars) <= 0) return -1;
    shownCaption = captionBuffer;
  }
  LPCWSTR shownText = text;
  if (textId != UIU_NO_STRING) {
    shownText = uiu_LoadString(static_cast<UINT>(textId), textBuffer, kTextChars) > 0 ? textBuffer : nullptr;
  }
  if (shownText == nullptr) return -1;
  return MessageBoxW(owner, shownText, shownCaption, style);
}

// ---- Model, settings and system -------------------------------------------------------------------------------

int uiu_HasModelFlag(const SheetState* state, DWORD capability)
{
  if (state == nullptr) return 0;
  const ModelCapabilities* source = sheet_GetModelCapabilities(state);
  if (source == nullptr) return 0;
  const ModelCapabilities copy = *source;
  return mdb_TestCapabilityBit(&copy, capability) ? 1 : 0;
}

int uiu_GetModelColorType(DriverContext* context)
{
  // The class numbers run opposite to the answer: class 2 gives UIU_COLOR_MODEL, which is 1, and
  // class 1 gives UIU_MONO_MODEL, which is 2.
  switch (mdb_GetColorClass(context)) {
    case 2: return UIU_COLOR_MODEL;
    case 1: return UIU_MONO_MODEL;
    default: return -1;
  }
}

int uiu_GetOutputColorMode(void* settings, DriverContext* context)
{
  const int type = uiu_GetModelColorType(context);
  LONG mode = 0;
  const bool read = ui_ReadSetting(settings, nullptr, kColorMode, &mode);
  if (type == -1 || !read) return -1;
  // Here 1 means monochrome and 2 colour, the reverse of uiu_GetModelColorType, so the two answers
  // must not be mixed. The setting has to be readable even for a monochrome model.
  return type == UIU_MONO_MODEL || mode == 1 ? 1 : 2;
}

int uiu_ReadItemSetting(const ItemContext* context, WORD settingId, LONG* value)
{
  if (context == nullptr || value == nullptr) return 0;
  return ui_ReadSetting(context->settings, context->printerData, settingId, value) ? 1 : 0;
}

int uiu_ReadUserPaperSize(void* settings, void* printerData, LONG code, LONG* width, LONG* length, WORD codeType)
{
  if (width == nullptr || length == nullptr) return 0;
  LONG slot[2] = {code, code < 0 ? -1 : 0};
  WORD widthId = 0;
  WORD lengthId = 0;
  WORD nameId = 0;
  if (!ddm_FindUserPaperSlot(slot, codeType, &widthId, &lengthId, &nameId, nullptr, 0)) return 0;
  LONG w = 0;
  LONG l = 0;
  // Both reads finish before either output is written, so a failure leaves the caller's width and
  // length as they were.
  if (!ui_ReadSetting(settings, printerData, widthId, &w) || !ui_ReadSetting(settings, printerData, lengthId, &l)) {
    return 0;
  }
  *width = w;
  *length = l;
  return 1;
}

int uiu_DirectoryExists(LPCWSTR path)
{
  if (path == nullptr || *path == 0) return 0;
  const DWORD attributes = GetFileAttributesW(path);
  // The failure value has all bits set, the directory bit among them, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

int uiu_CanWriteMachineRegistry()
{
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return 0;
  // Opening a predefined key without a subkey can hand back that same key, which is not closed
  // here.
  if (key != nullptr && key != HKEY_LOCAL_MACHINE) RegCloseKey(key);
  return 1;
}

DWORD uiu_ScaleForDpi(HDC dc, DWORD value, int axis)
{
  if (dc == nullptr || !util_IsVistaOrLater()) return value;
  const int dpi = GetDeviceCaps(dc, axis == 'X' ? LOGPIXELSX : LOGPIXELSY);
  if (dpi <= 0) return value;
  // The product is formed in 64 bits before the division: 100 at 144 dpi is 14400 / 96 = 150.
  // Fractions are cut.
  const ULONGLONG scaled = static_cast<ULONGLONG>(value) * static_cast<ULONGLONG>(dpi) / 96u;
  return scaled > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(scaled);
}

LONG uiu_LookupControlValue(const LONG* pairs, HWND control)
{
  if (pairs == nullptr || control == nullptr) return 0;
  const HWND parent = GetParent(control);
  if (parent == nullptr) return 0;
  for (const LONG* pair = pairs; pair[0] != 0; pair += 2) {
    // Matches by window handle, not by the control's own id. An answer of 0 can mean no match as
    // well as a listed value of 0.
    if (GetDlgItem(parent, pair[0]) == control) return pair[1];
  }
  return 0;
}
