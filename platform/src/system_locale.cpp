// Locales: default and thread locale ids, GetLocaleInfo over a table of known locales, and the seams that
// choose the locale, override its country code or make it unreadable.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "win/error.h"
#include "win/layer.h"
#include "win/system.h"
#include "win/text.h"

namespace {

// The layer plays the Windows of the sample printer's users: Japanese.
constexpr LCID kDefaultLocale = 0x0411;
// These three ids are accepted as further names for the user locale; see Resolve.
constexpr LCID kLocaleCustomDefault = 0x0C00;
constexpr LCID kLocaleCustomUnspecified = 0x1000;
constexpr LCID kLocaleCustomUiDefault = 0x1400;
// Modifier bits that callers may add to a type. Query strips them before the lookup, and only
// LOCALE_RETURN_NUMBER changes the answer here; the other two are accepted without effect.
constexpr LCTYPE kTypeFlags = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER;
// A number returned in binary takes a DWORD's room in the caller's wide buffer: 4 / 2 = 2
// characters.
constexpr int kNumberChars = sizeof(DWORD) / sizeof(WCHAR);

// One known locale with the answers that differ between locales. Answers that are the same for all
// rows, such as the time separator, are given in Lookup.
struct LocaleRow {
  LANGID lang;
  DWORD country;
  DWORD ansiCodePage;
  DWORD oemCodePage;
  DWORD measure;  // 0 metric, 1 U.S.
  DWORD dateOrder;  // 0 M-D-Y, 1 D-M-Y, 2 Y-M-D
  const char16_t* iso639;
  const char16_t* iso3166;
  const char16_t* name;
  const char16_t* language;  // in its own language
  const char16_t* englishLanguage;
  const char16_t* englishCountry;
  const char16_t* nativeCountry;  // in its own language
  const char16_t* abbrevLanguage;
  const char16_t* abbrevCountry;
  const char16_t* decimal;
  const char16_t* thousand;
  const char16_t* list;
  const char16_t* dateSeparator;
  const char16_t* shortDate;
  const char16_t* currency;
};

// Sorted by language id.
static constexpr LocaleRow kLocales[] = {
    {0x007F, 1, 1252, 437, 0, 0, u"iv", u"IV", u"", u"Invariant Language (Invariant Country)", u"Invariant Language", u"Invariant Country", u"Invariant Country", u"IVL", u"IVC", u".", u",", u",", u"/", u"MM/dd/yyyy", u"\u00A4"},
    {0x0404, 886, 950, 950, 0, 2, u"zh", u"TW", u"zh-TW", u"\u4E2D\u6587(\u53F0\u7063)", u"Chinese", u"Taiwan", u"\u53F0\u7063", u"CHT", u"TWN", u".", u",", u",", u"/", u"yyyy/M/d", u"NT$"},
    {0x0407, 49, 1252, 850, 0, 1, u"de", u"DE", u"de-DE", u"Deutsch (Deutschland)", u"German", u"Germany", u"Deutschland", u"DEU", u"DEU", u",", u".", u";", u".", u"dd.MM.yyyy", u"\u20AC"},
    {0x0409, 1, 1252, 437, 1, 0, u"en", u"US", u"en-US", u"English (United States)", u"English", u"United States", u"United States", u"ENU", u"USA", u".", u",", u",", u"/", u"M/d/yyyy", u"$"},
    {0x040C, 33, 1252, 850, 0, 1, u"fr", u"FR", u"fr-FR", u"fran\u00E7ais (France)", u"French", u"France", u"France", u"FRA", u"FRA", u",", u"\u00A0", u";", u"/", u"dd/MM/yyyy", u"\u20AC"},
    {0x0410, 39, 1252, 850, 0, 1, u"it", u"IT", u"it-IT", u"italiano (Italia)", u"Italian", u"Italy", u"Italia", u"ITA", u"ITA", u",", u".", u";", u"/", u"dd/MM/yyyy", u"\u20AC"},
    {0x0411, 81, 932, 932, 0, 2, u"ja", u"JP", u"ja-JP", u"\u65E5\u672C\u8A9E (\u65E5\u672C)", u"Japanese", u"Japan", u"\u65E5\u672C", u"JPN", u"JPN", u".", u",", u",", u"/", u"yyyy/MM/dd", u"\u00A5"},
    {0x0412, 82, 949, 949, 0, 2, u"ko", u"KR", u"ko-KR", u"\uD55C\uAD6D\uC5B4(\uB300\uD55C\uBBFC\uAD6D)", u"Korean", u"Korea", u"\uB300\uD55C\uBBFC\uAD6D", u"KOR", u"KOR", u".", u",", u",", u"-", u"yyyy-MM-dd", u"\u20A9"},
    {0x0416, 55, 1252, 850, 0, 1, u"pt", u"BR", u"pt-BR", u"portugu\u00EAs (Brasil)", u"Portuguese", u"Brazil", u"Brasil", u"PTB", u"BRA", u",", u".", u";", u"/", u"dd/MM/yyyy", u"R$"},
    {0x0804, 86, 936, 936, 0, 2, u"zh", u"CN", u"zh-CN", u"\u4E2D\u6587(\u4E2D\u534E\u4EBA\u6C11\u5171\u548C\u56FD)", u"Chinese", u"China", u"\u4E2D\u534E\u4EBA\u6C11\u5171\u548C\u56FD", u"CHS", u"CHN", u".", u",", u",", u"/", u"yyyy/M/d", u"\u00A5"},
    {0x0809, 44, 1252, 850, 0, 1, u"en", u"GB", u"en-GB", u"English (United Kingdom)", u"English", u"United Kingdom", u"United Kingdom", u"ENG", u"GBR", u".", u",", u",", u"/", u"dd/MM/yyyy", u"\u00A3"},
    {0x080A, 52, 1252, 850, 0, 1, u"es", u"MX", u"es-MX", u"espa\u00F1ol (M\u00E9xico)", u"Spanish", u"Mexico", u"M\u00E9xico", u"ESM", u"MEX", u".", u",", u",", u"/", u"dd/MM/yyyy", u"$"},
    {0x0C04, 852, 950, 950, 0, 1, u"zh", u"HK", u"zh-HK", u"\u4E2D\u6587(\u9999\u6E2F\u7279\u5225\u884C\u653F\u5340)", u"Chinese", u"Hong Kong SAR", u"\u9999\u6E2F\u7279\u5225\u884C\u653F\u5340", u"ZHH", u"HKG", u".", u",", u",", u"/", u"d/M/yyyy", u"HK$"},
    {0x0C0A, 34, 1252, 850, 0, 1, u"es", u"ES", u"es-ES", u"espa\u00F1ol (Espa\u00F1a)", u"Spanish", u"Spain", u"Espa\u00F1a", u"ESN", u"ESP", u",", u".", u";", u"/", u"dd/MM/yyyy", u"\u20AC"},
    {0x1009, 2, 1252, 850, 0, 2, u"en", u"CA", u"en-CA", u"English (Canada)", u"English", u"Canada", u"Canada", u"ENC", u"CAN", u".", u",", u",", u"-", u"yyyy-MM-dd", u"$"},
};

// Comparing neighbours with >= also rejects a repeated id. The check runs at compile time, so a
// row put in the wrong place stops the build instead of making lookups miss.
constexpr bool LocalesSorted()
{
  for (size_t i = 1; i < std::size(kLocales); ++i)
    if (kLocales[i - 1].lang >= kLocales[i].lang) return false;
  return true;
}
static_assert(LocalesSorted(), "lookup by language id needs the rows sorted and unique");

// A binary search finds the first row not below lang, which need not be a match: 0x0405 lands on
// the row 0x0407. The comparison afterwards turns that into null, and so does running past the
// last row.
const LocaleRow* FindLocale(LANGID lang)
{
  const auto* it = std::lower_bound(std::begin(kLocales), std::end(kLocales), lang,
                                    [](const LocaleRow& r, LANGID l) { return r.lang < l; });
  return it != std::end(kLocales) && it->lang == lang ? it : nullptr;
}

// Settings shared by all threads and guarded by g_localeLock. A countryOverride of 0 means that
// the row's own country code applies.
struct LocaleState {
  LCID user = kDefaultLocale;
  LCID system = kDefaultLocale;
  DWORD countryOverride = 0;
  bool readable = true;
};

std::mutex g_localeLock;
LocaleState g_locale;
thread_local LCID t_threadLocale = 0;  // 0: follows the user locale

// Returns a copy, so that a caller works with settings of one moment and holds no lock while it
// searches or converts. Callers must not already hold g_localeLock, which is not recursive.
LocaleState Current()
{
  std::lock_guard<std::mutex> guard(g_localeLock);
  return g_locale;
}

// Replaces the ids that stand for a default by the configured locale. Any other id passes through
// unchecked, so callers still have to look it up in the table. The default ids lead to the user
// locale, not to the thread's.
LCID Resolve(LCID locale, const LocaleState& s)
{
  switch (locale) {
    case 0:
    case LOCALE_USER_DEFAULT:
    case kLocaleCustomDefault:
    case kLocaleCustomUnspecified:
    case kLocaleCustomUiDefault:
      return s.user;
    case LOCALE_SYSTEM_DEFAULT:
      return s.system;
    default:
      return locale;
  }
}

// Query refuses LOCALE_RETURN_NUMBER for Text only; both number kinds can be returned in binary.
enum class Kind { Number, HexNumber, Text };

// Numeric answers fill both number and text, so the caller can pick the binary or the written form
// after the lookup. For Text the number keeps its initial 0.
struct Answer {
  Kind kind = Kind::Text;
  DWORD number = 0;
  std::u16string text;
};

std::u16string Decimal(DWORD v)
{
  // Digits come out lowest first and are put in front, so 932 grows as "2", "32", "932". The loop
  // tests at its end, so that 0 gives "0" and not an empty string.
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  return s;
}

// Four digits with leading zeros, filled from the right: 0x0411 gives "0411". Higher bits would be
// dropped, but a LANGID has only 16.
std::u16string Hex4(DWORD v)
{
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string s(4, u'0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 0xF];
  return s;
}

// The value of a type for a locale; false for a type the layer does not know.
bool Lookup(const LocaleRow& row, LCTYPE type, DWORD countryOverride, Answer& out)
{
  // The override replaces the numeric code alone, and for whichever locale is asked about. With an
  // override of 1 the Japanese row answers "1" for LOCALE_ICOUNTRY while its country names stay
  // Japanese.
  const DWORD country = countryOverride != 0 ? countryOverride : row.country;
  auto number = [&](DWORD v) { out.kind = Kind::Number; out.number = v; out.text = Decimal(v); };
  auto text = [&](const char16_t* t) { out.kind = Kind::Text; out.text = t; };
  switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE:
      // Language ids are written in hexadecimal, unlike the other numbers, so they do not go
      // through the number helper.
      out.kind = Kind::HexNumber;
      out.number = row.lang;
      out.text = Hex4(row.lang);
      return true;
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY: number(country); return true;
    case LOCALE_IDEFAULTCODEPAGE: number(row.oemCodePage); return true;
    case LOCALE_IDEFAULTANSICODEPAGE: number(row.ansiCodePage); return true;
    case LOCALE_IMEASURE: number(row.measure); return true;
    case LOCALE_IDATE: number(row.dateOrder); return true;
    case LOCALE_IDIGITS: number(2); return true;
    case LOCALE_ILZERO: number(1); return true;
    case LOCALE_SLANGUAGE: text(row.language); return true;
    case LOCALE_SENGLANGUAGE: text(row.englishLanguage); return true;
    case LOCALE_SABBREVLANGNAME: text(row.abbrevLanguage); return true;
    case LOCALE_SCOUNTRY: text(row.nativeCountry); return true;
    case LOCALE_SENGCOUNTRY: text(row.englishCountry); return true;
    case LOCALE_SABBREVCTRYNAME: text(row.abbrevCountry); return true;
    case LOCALE_SLIST: text(row.list); return true;
    case LOCALE_SDECIMAL: text(row.decimal); return true;
    case LOCALE_STHOUSAND: text(row.thousand); return true;
    case LOCALE_SCURRENCY: text(row.currency); return true;
    case LOCALE_SDATE: text(row.dateSeparator); return true;
    case LOCALE_STIME: text(u":"); return true;
    case LOCALE_SSHORTDATE: text(row.shortDate); return true;
    case LOCALE_SISO639LANGNAME: text(row.iso639); return true;
    case LOCALE_SISO3166CTRYNAME: text(row.iso3166); return true;
    case LOCALE_SNAME: text(row.name); return true;
    default: return false;
  }
}

int Fail(DWORD code)
{
  SetLastError(code);
  return 0;
}

// Finds the answer for GetLocaleInfo W and A; 0 with the last error when there is none.
int Query(LCID locale, LCTYPE type, bool hasBuffer, int capacity, Answer& answer)
{
  // A capacity of 0 asks for the needed size and may come with a null buffer; a positive one needs
  // a buffer to write to.
  if (capacity < 0 || (capacity > 0 && !hasBuffer)) return Fail(ERROR_INVALID_PARAMETER);
  const LocaleState s = Current();
  if (!s.readable) return Fail(ERROR_INVALID_PARAMETER);
  // Only the language id takes part in the search, so an LCID with a sort order in its upper bits
  // finds the same row: 0x00010411 and 0x0411 both lead to ja-JP.
  const LocaleRow* row = FindLocale(LANGIDFROMLCID(Resolve(locale, s)));
  if (row == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!Lookup(*row, type & ~kTypeFlags, s.countryOverride, answer)) return Fail(ERROR_INVALID_FLAGS);
  // This has to follow the lookup, as only the answer tells whether the type is numeric. Asking
  // for LOCALE_SDECIMAL as a number fails here.
  if ((type & LOCALE_RETURN_NUMBER) != 0 && answer.kind == Kind::Text) return Fail(ERROR_INVALID_FLAGS);
  return 1;
}

}  // namespace

WINBASEAPI LCID GetUserDefaultLCID()
{
  return Current().user;
}

WINBASEAPI LCID GetSystemDefaultLCID()
{
  return Current().system;
}

WINBASEAPI LANGID GetUserDefaultLangID()
{
  return LANGIDFROMLCID(Current().user);
}

WINBASEAPI LANGID GetSystemDefaultLangID()
{
  return LANGIDFROMLCID(Current().system);
}

WINBASEAPI LANGID GetUserDefaultUILanguage()
{
  return LANGIDFROMLCID(Current().user);
}

WINBASEAPI LANGID GetSystemDefaultUILanguage()
{
  return LANGIDFROMLCID(Current().system);
}

WINBASEAPI LCID GetThreadLocale()
{
  // A thread that has not chosen a locale follows later changes of the user locale; one that has
  // chosen keeps its own.
  return t_threadLocale != 0 ? t_threadLocale : Current().user;
}

WINBASEAPI BOOL SetThreadLocale(LCID locale)
{
  const LCID resolved = Resolve(locale, Current());
  if (FindLocale(LANGIDFROMLCID(resolved)) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // The resolved id is stored, so passing LOCALE_USER_DEFAULT pins the present user locale instead
  // of following it. The value cannot be 0, the mark for "not chosen", because 0 has no row in the
  // table.
  t_threadLocale = resolved;
  return TRUE;
}

// Returns the characters written, or those needed when capacity is 0. For ja-JP, LOCALE_ICOUNTRY
// gives "81" and returns 3 with the terminator; with LOCALE_RETURN_NUMBER it stores the DWORD 81
// and returns 2. A capacity that is positive but too small writes nothing and returns 0.
WINBASEAPI int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int capacity)
{
  Answer a;
  if (Query(locale, type, data != nullptr, capacity, a) == 0) return 0;
  if ((type & LOCALE_RETURN_NUMBER) != 0) {
    if (capacity == 0) return kNumberChars;
    if (capacity < kNumberChars) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Copied bytewise because data points to characters and need not be aligned for a DWORD. No
    // terminator follows a number.
    std::memcpy(data, &a.number, sizeof(DWORD));
    return kNumberChars;
  }
  const int needed = static_cast<int>(a.text.size()) + 1;
  if (capacity == 0) return needed;
  if (capacity < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(data, a.text.c_str(), sizeof(WCHAR) * static_cast<size_t>(needed));
  return needed;
}

// Works like GetLocaleInfoW but counts bytes, so a binary number takes 4 here instead of 2.
WINBASEAPI int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int capacity)
{
  Answer a;
  if (Query(locale, type, data != nullptr, capacity, a) == 0) return 0;
  if ((type & LOCALE_RETURN_NUMBER) != 0) {
    if (capacity == 0) return static_cast<int>(sizeof(DWORD));
    if (capacity < static_cast<int>(sizeof(DWORD))) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(data, &a.number, sizeof(DWORD));
    return static_cast<int>(sizeof(DWORD));
  }
  // Text in the ANSI code page, counted in bytes with the terminator.
  const int needed = WideCharToMultiByte(CP_ACP, 0, a.text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // A conversion that yields nothing is reported as an error, so that 0 is never taken for a size.
  if (needed <= 0) return Fail(ERROR_INVALID_PARAMETER);
  if (capacity == 0) return needed;
  if (capacity < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return WideCharToMultiByte(CP_ACP, 0, a.text.c_str(), -1, data, capacity, nullptr, nullptr);
}

// Takes only locales with a row of their own. The default ids are not resolved here, so
// LOCALE_USER_DEFAULT is refused, which keeps the stored locale from referring to itself.
WINBASEAPI BOOL plat_SetUserLocale(LCID locale)
{
  if (FindLocale(LANGIDFROMLCID(locale)) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(g_localeLock);
  g_locale.user = locale;
  return TRUE;
}

WINBASEAPI BOOL plat_SetSystemLocale(LCID locale)
{
  if (FindLocale(LANGIDFROMLCID(locale)) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(g_localeLock);
  g_locale.system = locale;
  return TRUE;
}

WINBASEAPI BOOL plat_SelectLocale(LCID locale)
{
  const LocaleRow* row = FindLocale(LANGIDFROMLCID(locale));
  if (row == nullptr || !IsValidCodePage(row->ansiCodePage)) return Fail(ERROR_INVALID_PARAMETER);
  // The code page is switched before the locales, and without holding the lock. If the switch
  // fails, both locales keep their former values. For 0x0411 the page is 932.
  if (!plat_SetACP(row->ansiCodePage)) return FALSE;
  std::lock_guard<std::mutex> guard(g_localeLock);
  g_locale.user = locale;
  g_locale.system = locale;
  return TRUE;
}

WINBASEAPI void plat_SetCountryCode(DWORD countryCode)
{
  std::lock_guard<std::mutex> guard(g_localeLock);
  // Passing 0 removes the override and brings the row's own code back.
  g_locale.countryOverride = countryCode;
}

WINBASEAPI void plat_SetLocaleReadable(BOOL readable)
{
  std::lock_guard<std::mutex> guard(g_localeLock);
  // Only the GetLocaleInfo functions heed this flag. The default and thread locale ids can still
  // be read while it is off.
  g_locale.readable = readable != FALSE;
}

WINBASEAPI void plat_ResetLocale()
{
  std::lock_guard<std::mutex> guard(g_localeLock);
  // Restores the shared settings only: a locale chosen with SetThreadLocale and the ANSI code page
  // set by plat_SelectLocale are not touched.
  g_locale = LocaleState{};
}
