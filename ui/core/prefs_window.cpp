// Detection of the shell's "Printing Preferences" window by the title of the sheet's frame.
#include "ui/core/prefs_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "settings/process_services.h"
#include "win/windows.h"

// Decides whether a window lies under the shell's printing preferences window by climbing its
// parent chain and comparing one title found there with several known ones. The sources are tried
// in turn: a string from the program's resources, this table in index order, then a string loaded
// from the shell's printer module. One containment test serves them all and discounts an
// occurrence that the printer's name explains. A language id from the registry chooses the module
// file, so it must parse as a number before it becomes part of a path.
const WCHAR* const g_prefsTitleTable[PREFS_TITLE_TABLE_SIZE] = {
    u"\u5370\u5237\u8A2D\u5B9A",  // 1
    u"Printing Preferences",  // 2
    u"\u6253\u5370\u9996\u9009\u9879",  // 3
    u"\u5217\u5370\u559C\u597D\u8A2D\u5B9A",  // 4
    u"\uC778\uC1C4 \uAE30\uBCF8 \uC124\uC815",  // 5
    u"Voorkeursinstellingen",  // 6
    u"Options d'impression",  // 7
    u"Druckeinstellungen",  // 8
    u"Preferenze stampa",  // 9
    u"Prefer\u00EAncias de impress\u00E3o",  // 10
    u"Preferencias de impresi\u00F3n",  // 11
    u"utskriftsinst\u00E4llningar",  // 12
    u"Utskriftsinnstillinger",  // 13
    u"Udskriftsindstillinger",  // 14
    u"Tulostusm\u00E4\u00E4ritykset",  // 15
    u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0430 \u043F\u0435\u0447\u0430\u0442\u0438",  // 16
    u"Preferencje drukowania",  // 17
    u"nyomtat\u00E1si be\u00E1ll\u00EDt\u00E1sai",  // 18
    u"Preferin\u0163e imprimare",  // 19
    u"P\u0159edvolby tisku",  // 20
    u"\u03A0\u03C1\u03BF\u03C4\u03B9\u03BC\u03AE\u03C3\u03B5\u03B9\u03C2 \u03B5\u03BA\u03C4\u03CD\u03C0\u03C9\u03C3\u03B7\u03C2",  // 21
    u"Yazd\u0131rma Tercihleri",  // 22
    u"\u062A\u0641\u0636\u064A\u0644\u0627\u062A \u0627\u0644\u0637\u0628\u0627\u0639\u0629",  // 23
    u"\u05D4\u05E2\u05D3\u05E4\u05D5\u05EA \u05D4\u05D3\u05E4\u05E1\u05D4",  // 24
    u"Nyomtat\u00E1si be\u00E1ll\u00EDt\u00E1sok",  // 25
    u"\x200F\x200F\u0627\u0646\u062E\u0641\u0627\u0636 \u0645\u0633\u062D\u0648\u0642 \u0627\u0644\u062D\u0628\u0631",  // 26
    u"Pr\u00E9f\u00E9rences de l'impression",  // 27
    u"Utskriftsinst\u00E4llningar f\u00F6r",  // 28
    u"utskriftsinnstillinger",  // 29
    u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438 \u0434\u0440\u0443\u043A\u0443",  // 30
    u"Pr\u00E9f\u00E9rences de l'impression",  // 31
    u"Preferenze stampa -",  // 32
    u"Druckeinstellungen f\u00FCr",  // 33
    u"Preferencias de impresi\u00F3n de",  // 34
    u"'Utskriftsinst\u00E4llningar f\u00F6r",  // 35
    u"Udskriftsindstillinger for",  // 36
    u"\u043F\u0440\u0435\u0434\u043F\u043E\u0447\u0438\u0442\u0430\u043D\u0438\u044F \u0437\u0430 \u043E\u0442\u043F\u0435\u0447\u0430\u0442\u0432\u0430\u043D\u0435",  // 37
    u"Preferencje drukowania:",  // 38
    u"nyomtat\u00E1si be\u00E1ll\u00EDt\u00E1sai",  // 39
    u"Preferin\u0163e de imprimare",  // 40
    u"Preferin\u021Be de imprimare",  // 41
    u"\u2013 p\u0159edvolby tisku",  // 42
    u"\u062A\u0641\u0636\u064A\u0644\u0627\u062A \u0627\u0644\u0637\u0628\u0627\u0639\u0629",  // 43
    u"\u05D4\u05E2\u05D3\u05E4\u05D5\u05EA \u05D4\u05D4\u05D3\u05E4\u05E1\u05D4 \u05E9\u05DC",  // 44
    u"Voorkeursinstellingen voor afdrukken voor",  // 45
};

namespace {

constexpr WCHAR kDesktopKey[] = u"Control Panel\\Desktop";
constexpr WCHAR kLanguageValue[] = u"MultiUILanguageID";
constexpr WCHAR kShellModule[] = u"printui.dll";
constexpr WCHAR kShellModuleBase[] = u"SHELL32";
constexpr DWORD kLanguageChars = 260;
constexpr size_t kMaxLanguageDigits = 8;
constexpr ULONG kMaxLanguageId = 0xFFFF;
constexpr int kMaxWalk = 256;  // a parent chain longer than this is a loop

size_t Length(LPCWSTR text) { return std::char_traits<char16_t>::length(text); }

// Position of the pattern in the text from `from` on; npos when absent.
size_t Find(const std::u16string& text, LPCWSTR pattern, size_t from) { return text.find(pattern, from); }

// Gives 0-15 for either letter case, so '7' is 7 and both 'b' and 'B' are 11; -1 marks any other
// character.
int HexDigit(WCHAR c)
{
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The language id of a registry text of 1-8 hexadecimal digits, or -1.
LONG ParseLanguageId(LPCWSTR text)
{
  const size_t n = Length(text);
  // Eight hexadecimal digits fill 32 bits at most, so the sum below cannot wrap round before the
  // range check sees it.
  if (n == 0 || n > kMaxLanguageDigits) return -1;
  ULONG value = 0;
  for (size_t i = 0; i < n; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return -1;
    // Each digit shifts the earlier ones up by four bits: "0409" runs through 0, 4, 64 and ends at
    // 1033.
    value = value * 16 + static_cast<ULONG>(digit);
  }
  // Leading zeros do no harm: "00000409" passes as 1033, while "10000" is 65536 and gives -1.
  return value <= kMaxLanguageId ? static_cast<LONG>(value) : -1;
}

// Whether the window's instance is the shell's module (its file's base name exactly "SHELL32").
bool BelongsToShell(HWND window)
{
  const auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  WCHAR path[MAX_PATH] = {};
  const DWORD n = instance != nullptr ? GetModuleFileNameW(instance, path, MAX_PATH) : 0;
  // A result of MAX_PATH means the path was cut short, so its base name could not be relied on.
  if (n == 0 || n >= MAX_PATH) return false;
  std::u16string name(path, n);
  // The folders go first, so that a dot in a folder name is not taken for the start of the
  // extension. "C:\Windows\System32\SHELL32.dll" becomes "SHELL32.dll", then "SHELL32".
  if (const size_t slash = name.find_last_of(u"\\/"); slash != std::u16string::npos) name.erase(0, slash + 1);
  if (const size_t dot = name.find_last_of(u'.'); dot != std::u16string::npos) name.erase(dot);
  return name == kShellModuleBase;
}

// An empty result means that no path could be formed. Whether the file exists only shows when the
// caller loads it.
std::u16string ShellModulePath()
{
  WCHAR language[kLanguageChars] = {};
  WCHAR folder[MAX_PATH] = {};
  if (uiu_ReadUiLanguageId(language, kLanguageChars)) {
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    char id[8] = {};
    // The id is formatted afresh instead of copying the registry text, so "00000409" and "409"
    // both name folder "0409". The reader above has already accepted the text, so the value is at
    // most 0xFFFF and four digits with the terminator fit the buffer.
    std::snprintf(id, sizeof id, "%04lx", static_cast<unsigned long>(ParseLanguageId(language)));
    std::u16string path(folder);
    path += u"\\MUI\\Fallback\\";
    for (const char* c = id; *c != 0; ++c) path.push_back(static_cast<char16_t>(*c));
    path += u"\\";
    path += kShellModule;
    path += u".mui";
    return path;
  }
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::u16string(folder) + u"\\" + kShellModule;
}

}  // namespace

int uiu_TitleContains(LPCWSTR title, LPCWSTR pattern, LPCWSTR printerName)
{
  // The empty pattern has to be refused here, because a string search would find it at position 0
  // of every title.
  if (title == nullptr || pattern == nullptr || pattern[0] == 0) return 0;
  const std::u16string text(title);
  const size_t first = Find(text, pattern, 0);
  if (first == std::u16string::npos) return 0;
  // The comparison is case-sensitive. For a printer named "Druckeinstellungen A", the title
  // "Druckeinstellungen A" gives 0, but "Druckeinstellungen A Druckeinstellungen" gives 1.
  if (printerName == nullptr || std::u16string(printerName).find(pattern) == std::u16string::npos) return 1;
  // The printer's own name accounts for one occurrence; the title of its preferences has another.
  return Find(text, pattern, first + Length(pattern)) != std::u16string::npos ? 1 : 0;
}

int uiu_ReadUiLanguageId(WCHAR* text, DWORD capacity)
{
  if (text == nullptr || capacity == 0) return 0;
  // Emptied before anything can fail, so a caller with a valid buffer finds an empty string after
  // a 0.
  text[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  // One zeroed element more than the query is told about: registry text may be stored without a
  // terminator, and this one still ends it. A longer value fails the query.
  WCHAR value[kLanguageChars + 1] = {};
  DWORD type = 0;
  DWORD bytes = kLanguageChars * sizeof(WCHAR);
  const LONG status = RegQueryValueExW(key, kLanguageValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  // Only a number names a folder: anything else could lead the module path elsewhere.
  if (status != ERROR_SUCCESS || type != REG_SZ || ParseLanguageId(value) < 0) return 0;
  const size_t n = Length(value);
  // The terminator needs room too, so a text of exactly `capacity` characters is refused, not
  // truncated.
  if (n >= capacity) return 0;
  std::memcpy(text, value, (n + 1) * sizeof(WCHAR));
  return 1;
}

int uiu_LoadShellPreferencesTitle(WCHAR* text, DWORD capacity)
{
  if (text == nullptr || capacity == 0) return 0;
  text[0] = 0;
  const std::u16string path = ShellModulePath();
  if (path.empty()) return 0;
  // Its strings are all that is wanted: the module is mapped as data and none of its code runs.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 0;
  WCHAR title[PREFS_TITLE_CHARS] = {};
  const int n = LoadStringW(module, IDS_SHELL_PREFERENCES_TITLE, title, PREFS_TITLE_CHARS);
  // The string has already been copied into the local buffer, so the module can go before the
  // result is checked.
  FreeLibrary(module);
  if (n <= 0) return 0;
  // Unlike the language id, a long title is shortened to fit: a capacity of 10 takes 9 characters
  // and the terminator.
  const size_t copy = std::min<size_t>(static_cast<size_t>(n), capacity - 1);
  std::memcpy(text, title, copy * sizeof(WCHAR));
  text[copy] = 0;
  return 1;
}

int uiu_MatchPreferencesWindow(HWND window, LPCWSTR printerName, WORD sheetFlags)
{
  WCHAR title[PREFS_TITLE_CHARS] = {};
  HWND top = window;
  // Each pass overwrites the title, and the window without a parent ends the loop before its own
  // is read. For page, sheet and shell window, the sheet's title remains and `top` is the shell
  // window. A starting window with no parent leaves the title empty, which matches nothing.
  for (int depth = 0; top != nullptr && depth < kMaxWalk; ++depth) {
    HWND parent = GetParent(top);
    if (parent == nullptr) break;
    // A window without text clears the buffer, so a title from lower in the chain is not carried
    // upwards.
    if (GetWindowTextW(top, title, PREFS_TITLE_CHARS) <= 0) title[0] = 0;
    top = parent;
  }
  // Either the sheet flag 0x10 or the module owning the topmost window decides whether titles are
  // compared at all; the two tests are never combined.
  if (util_IsWinXpOrLater()) {
    if ((sheetFlags & 0x10) == 0) return PREFS_NOT_APPLICABLE;
  } else if (top == nullptr || !BelongsToShell(top)) {
    return PREFS_NOT_APPLICABLE;
  }
  WCHAR pattern[PREFS_TITLE_CHARS] = {};
  // The buffer size limits the pattern as it does the title. A missing string skips this source
  // and the search goes on with the table.
  if (LoadStringW(sys_GetResourceModule(), IDS_PREFERENCES_TITLE, pattern, PREFS_TITLE_CHARS) > 0 &&
      uiu_TitleContains(title, pattern, printerName)) {
    return PREFS_RESOURCE_TITLE;
  }
  for (const WCHAR* entry : g_prefsTitleTable) {
    if (uiu_TitleContains(title, entry, printerName)) return PREFS_TABLE_TITLE;
  }
  // Reached only when the other sources fail, so the registry read and module load are spared on
  // an earlier match. The pattern buffer is reused, since the loader empties it first.
  if (uiu_LoadShellPreferencesTitle(pattern, PREFS_TITLE_CHARS) && uiu_TitleContains(title, pattern, printerName))
    return PREFS_SHELL_TITLE;
  return PREFS_NO_MATCH;
}
