// Labels with access keys.
#include "ui/core/page_labels.h"

#include <cwctype>
#include <string>

#include "settings/driver_context.h"
#include "settings/process_services.h"
#include "ui/core/page_tables.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/windows.h"

namespace {

// Composes captions for page controls out of a display name or a string resource. The entry points
// that start from a string id or a setting both lead to sheet_BuildMnemonicLabel, which doubles
// the name's ampersands, marks the access letter, joins the remaining pieces and leaves the cut to
// the caller's buffer to CopyOut. sheet_MarkAccessLetter offers the marking step alone and takes
// its text as it stands, without doubling. No state is kept between calls.
constexpr WCHAR kAmpersand = u'&';

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

std::u16string LoadText(HMODULE resource, LONG id, int capacity)
{
  // LoadStringW counts the terminator in the capacity, so a key string of LABEL_KEY_CHARS holds at
  // most 15 characters. An id without a string gives an empty text, not an error.
  if (id == PAGE_NONE || id < 0) return {};
  std::u16string text(static_cast<size_t>(capacity), u'\0');
  const int length = LoadStringW(resource, static_cast<UINT>(id), text.data(), capacity);
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

// Copies into a buffer of `capacity` characters. A cut never splits a surrogate pair and never leaves an odd
// run of ampersands at the end, which would mark the terminator as the access letter.
void CopyOut(const std::u16string& text, WCHAR* out, int capacity)
{
  size_t length = text.size();
  if (length >= static_cast<size_t>(capacity)) {
    length = static_cast<size_t>(capacity) - 1;
    if (length > 0 && IsHighSurrogate(text[length - 1])) --length;
    // Only an odd run is shortened, because a complete pair stands for one visible ampersand. With
    // capacity 4, "AB&&" is first cut to "AB&", whose run of 1 is dropped, leaving "AB".
    size_t run = 0;
    while (run < length && text[length - 1 - run] == kAmpersand) ++run;
    if (run % 2 == 1) --length;
  }
  text.copy(out, length);
  out[length] = 0;
}

// The text with every ampersand doubled, at most `limit` characters; a pair or a surrogate pair that does not fit
// whole is left out.
std::u16string DoubleAmpersands(LPCWSTR text, size_t limit)
{
  std::u16string doubled;
  for (const WCHAR* c = text; c != nullptr && *c != 0; ++c) {
    const size_t need = *c == kAmpersand || (IsHighSurrogate(*c) && c[1] != 0) ? 2 : 1;
    // Stops at the first character that does not fit instead of trying shorter ones behind it:
    // with a limit of 4, "abc&" yields "abc", since the pair would need 5.
    if (doubled.size() + need > limit) break;
    doubled.push_back(*c);
    if (need == 2) doubled.push_back(*c == kAmpersand ? kAmpersand : *++c);
  }
  return doubled;
}

// The text with the marker before the first occurrence of the key's letter; false when nothing was marked.
bool Mark(const std::u16string& text, const std::u16string& key, const std::u16string& marker, std::u16string* out)
{
  *out = text;
  if (marker.empty()) return false;
  // With the key "(&N)" and the marker "&" the letter is N, and "Landscape" becomes "La&ndscape".
  // A key that ends right after its marker names no letter and counts as unmarked.
  const size_t at = key.find(marker[0]);
  if (at == std::u16string::npos || at + 1 >= key.size()) return false;
  const auto letter = static_cast<wint_t>(key[at + 1]);
  const wint_t upper = std::towupper(letter);
  const wint_t lower = std::towlower(letter);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<wint_t>(text[i]);
    if (c == letter || c == upper || c == lower) {
      out->insert(i, 1, marker[0]);
      return true;
    }
  }
  return false;
}

}  // namespace

int sheet_MarkAccessLetter(WCHAR* out, int capacity, LPCWSTR text, LPCWSTR accessKey, LPCWSTR marker)
{
  if (out == nullptr || capacity <= 0) return 0;
  std::u16string marked;
  const bool done = Mark(text != nullptr ? text : u"", accessKey != nullptr ? accessKey : u"",
                         marker != nullptr ? marker : u"", &marked);
  // The copy is made whether or not a letter was marked, so the caller can use the buffer even
  // when the answer is 0.
  CopyOut(marked, out, capacity);
  return done ? 1 : 0;
}

int sheet_BuildMnemonicLabel(HMODULE resource, WCHAR* out, int capacity, LPCWSTR text, LONG accessKeyId,
                             LONG suffixId, LPCWSTR extra)
{
  if (resource == nullptr || out == nullptr || capacity <= 0) return 0;
  const std::u16string doubled = DoubleAmpersands(text, LABEL_NAME_CHARS);
  const std::u16string key = LoadText(resource, accessKeyId, LABEL_KEY_CHARS);
  const std::u16string suffix = LoadText(resource, suffixId, LABEL_KEY_CHARS);
  const std::u16string marker = LoadText(resource, static_cast<LONG>(LABEL_IDS_MARKER), LABEL_KEY_CHARS);
  std::u16string label;
  // Marking comes before the extra text is added, so the access letter is never taken from that
  // text. The key string appended for an unmarked label brings its own marker along.
  const bool marked = Mark(doubled, key, marker, &label);
  if (extra != nullptr) label += extra;
  if (!marked) label += key;
  label += suffix;
  CopyOut(label, out, capacity);
  return 1;
}

int sheet_LoadMnemonicLabel(HMODULE resource, WCHAR* out, int capacity, LONG textId, LONG accessKeyId,
                            LONG suffixId, LPCWSTR extra)
{
  if (textId == PAGE_NONE || resource == nullptr) return 0;
  const std::u16string text = LoadText(resource, textId, LABEL_TEXT_CHARS);
  return sheet_BuildMnemonicLabel(resource, out, capacity, text.c_str(), accessKeyId, suffixId, extra);
}

int sheet_BuildSettingCaption(HWND page, WCHAR* out, int capacity, WORD settingId, LONG accessKeyId,
                              LONG suffixId, LPCWSTR extra)
{
  const SheetState* state = sheet_GetPageState(page);
  const HMODULE resource = sys_GetResourceModule();
  if (state == nullptr || state->driver == nullptr || resource == nullptr) return 0;
  const WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  WORD error = 0;
  if (!mdb_GetFeatureInfo(state->driver, settingId, nullptr, nullptr, &name, &record, &error)) return 0;
  // The name came with the record, so the label is built before the record is released.
  const int result = name != nullptr
                         ? sheet_BuildMnemonicLabel(resource, out, capacity, name, accessKeyId, suffixId, extra)
                         : 0;
  (void)mdb_ReleaseRecord(record);
  return result;
}
