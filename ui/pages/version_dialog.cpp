// The version information dialog: its texts, its two fonts (owned by each dialog window) and its procedure on the
// page engine's sub-dialog table with the initialisation, paint and destroy slots of its own.
#include "ui/pages/version_dialog.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/text_format.h"
#include "ui/core/page_engine.h"
#include "ui/core/prefs_window.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/page_items.h"
#include "win/gdi_print.h"
#include "win/windows.h"

// The dialog has no items of its own: OK and help are the engine's common items. The table still points at an
// (empty) item array, as the engine's OK and Cancel work only on a page that has one.
namespace {
const PageItemRecord kNoItems[1] = {};
}  // namespace
const PageItemTable kPage08Items = {kNoItems, 0, 0, nullptr, nullptr, 0};

namespace {

// The driver's version.
constexpr LONG kDriverVersion[4] = {2, 7, 16, 1};
// These equal the first two numbers of kDriverVersion but are not derived from them, so raising
// the driver's version leaves this test at 2.7 until both constants are changed too.
constexpr DWORD kShortMajor = 2;
constexpr DWORD kShortMinor = 7;

// Slots of the engine's message table the dialog takes over (the print build's table is shorter).
constexpr int kInitSlot = 1;
#if defined(MIREL_BUILD_FAX)
constexpr int kPaintSlot = 24;
constexpr int kDestroySlot = 26;
#else
constexpr int kPaintSlot = 18;
constexpr int kDestroySlot = 20;
#endif

// Serves two purposes: the buffer for the system's language name and the limit passed when string
// 490 is formatted.
constexpr int kTextChars = 256;
constexpr int kLineChars = 127;         // string 1815 holds at most 126 characters
constexpr int kCommentTextChars = 129;  // string 491 holds at most 128 characters
constexpr int kNumberChars = 16;
constexpr LONG kTitlePoints = 18;
constexpr LONG kTextPoints = 9;
constexpr LONG kPointsPerInch = 72;
constexpr LONG kBold = 700;
constexpr LONG kNormal = 400;
// A charset number that leaves lfCharSet as it was, which is 0 for a font begun by BaseFont.
constexpr BYTE kCharsetKept = 128;

// The dialog's fonts live in properties of its window, so that two dialogs never share them.
const WCHAR kTitleFontProperty[] = u"MirelVersionTitleFont";
// DialogFont stores under these names and DeleteDialogFont removes under them, so both must use
// the same constant or the font outlives its window.
const WCHAR kTextFontProperty[] = u"MirelVersionTextFont";

// The starting values for MakeFont, which replaces height and weight at once. Face and character
// set stay as given here when their resource strings are missing.
LOGFONTW BaseFont()
{
  LOGFONTW font{};
  font.lfHeight = 12;
  font.lfWeight = kNormal;
  font.lfCharSet = 0;
  const WCHAR face[] = u"Arial";
  std::memcpy(font.lfFaceName, face, sizeof face);
  return font;
}

// Null when the page has no state, the state no driver or the driver no model. The callers here
// accept that null.
ModelDatabase* ModelOf(HWND dialog)
{
  const SheetState* state = sheet_GetPageState(dialog);
  return state != nullptr && state->driver != nullptr ? state->driver->model : nullptr;
}

// A missing string and an empty one both come back empty, so callers cannot tell them apart.
std::u16string LoadText(UINT id, int capacity)
{
  std::u16string text(static_cast<size_t>(capacity), u'\0');
  const int length = uiu_LoadString(id, text.data(), capacity);
  // The buffer was filled with zeros to its full capacity. Without the cut to the loaded length,
  // those zeros would count as characters in size() and in every joined text.
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

std::u16string HeaderString(ModelDatabase* model, WORD item)
{
  std::u16string text;
  WCHAR* value = model != nullptr ? mdb_GetHeaderString(model, item, 0) : nullptr;
  if (value != nullptr) {
    text = value;
    // The header string arrives as a global block that this function owns, so it is freed once
    // copied.
    GlobalFree(value);
  }
  return text;
}

// A whole decimal number of a resource string, 1 when the string is there and parses.
bool LoadNumber(UINT id, LONG* value)
{
  const std::u16string text = LoadText(id, kNumberChars);
  if (text.empty()) return false;
  std::string ansi;
  for (char16_t c : text) {
    // The range is tested on the wide character, before the narrowing cast, which could otherwise
    // turn a foreign character into a digit.
    if (c < u'0' || c > u'9') return false;
    ansi += static_cast<char>(c);
  }
  DWORD parsed = 0;
  // 32767 passes and 32768 is refused, which keeps the later product of points and pixels per inch
  // within a LONG at usual resolutions. On failure *value is left untouched.
  if (uiu_ParseDecimal(ansi.c_str(), &parsed) == 0 || parsed > 0x7FFF) return false;
  *value = static_cast<LONG>(parsed);
  return true;
}

// The resource language as a person reads it: the system's name of the language string 5146 gives by number,
// without the country the system adds in brackets ("日本語 (日本)" reads 日本語); the number itself when the system
// knows no such language.
std::u16string LanguageName(const std::u16string& number)
{
  LONG id = 0;
  // The number is loaded again from the resource as a value; the parameter serves only as the text
  // to fall back on. LoadNumber gives no negatives, so the second test turns away 0.
  if (!LoadNumber(VERSION_STRING_LANGUAGE, &id) || id <= 0) return number;
  WCHAR name[kTextChars] = {};
  // The returned count includes the terminator: 0 is a failure and 1 an empty name, and both fall
  // back to the number.
  if (GetLocaleInfoW(MAKELCID(static_cast<LANGID>(id), SORT_DEFAULT), LOCALE_SLANGUAGE, name, kTextChars) <= 1) {
    return number;
  }
  std::u16string language(name);
  const size_t country = language.find(u'(');
  // In "日本語 (日本)" the bracket is at index 4, so the cut leaves "日本語 " and the loop below drops the
  // blank. A bracket at index 0 is kept, since cutting there would leave nothing.
  if (country != std::u16string::npos && country > 0) language.resize(country);
  while (!language.empty() && language.back() == u' ') language.pop_back();
  return language.empty() ? number : language;
}

int WindowClassification(HWND dialog)
{
  const SheetState* state = sheet_GetPageState(dialog);
  if (state == nullptr) return PREFS_NOT_APPLICABLE;
  return uiu_MatchPreferencesWindow(dialog, state->printerName, state->sheetFlags);
}

HFONT MakeFont(HWND dialog, LONG points, LONG weight, UINT faceId, UINT sizeId)
{
  HDC dc = GetDC(dialog);
  // Without a device context the size is worked out for 96 pixels per inch instead of failing.
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ReleaseDC(dialog, dc);
  LOGFONTW font = BaseFont();
  // Multiplying comes first, because 9 / 72 in whole numbers would be 0. At 96 pixels per inch 18
  // points give -24 and 9 points -12; the minus sign asks GDI for character height rather than
  // cell height.
  font.lfHeight = -(points * dpi / kPointsPerInch);
  font.lfWeight = weight;
  // Runs after the defaults are set so that the resource strings win, and takes the same dpi so
  // that both sizes scale alike.
  dlg_ApplyVersionFont(nullptr, &font, faceId, sizeId, dpi);
  return CreateFontIndirectW(&font);
}

// Creates the font on first use and keeps it in the window property, so later paints get the same
// handle. The window owns it: callers must not delete it.
HFONT DialogFont(HWND dialog, const WCHAR* property, LONG points, LONG weight, UINT faceId, UINT sizeId)
{
  auto font = static_cast<HFONT>(GetPropW(dialog, property));
  if (font != nullptr) return font;
  font = MakeFont(dialog, points, weight, faceId, sizeId);
  // A font that could not be stored would have no owner and a new one would leak at each paint, so
  // it is deleted and the caller gets null.
  if (font != nullptr && !SetPropW(dialog, property, font)) {
    DeleteObject(font);
    return nullptr;
  }
  return font;
}

void DeleteDialogFont(HWND dialog, const WCHAR* property)
{
  // RemovePropW returns the handle and clears the property in one step, so a second call finds
  // null and deletes nothing.
  auto font = static_cast<HFONT>(RemovePropW(dialog, property));
  if (font != nullptr) DeleteObject(font);
}

INT_PTR dlg_VersionOnInit(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  // The engine's own initialisation runs before the page state is read for the comment and the
  // model, and its result is what the dialog returns.
  const INT_PTR result = sheet_OnInitSubDialog(page, message, wParam, lParam, pageIndex, frame);
  WCHAR comment[VERSION_COMMENT_CHARS + 1] = {};
  if (dlg_BuildVersionComment(page, comment, VERSION_COMMENT_CHARS + 1) != 0) {
    SetDlgItemTextW(page, VERSION_COMMENT, comment);
  } else {
    ShowWindow(GetDlgItem(page, VERSION_COMMENT), SW_HIDE);
  }
  ModelDatabase* model = ModelOf(page);
  // A page without a model is treated like a model without the capability: the item is hidden.
  if (model == nullptr || !mdb_HasCapability(model, VERSION_CAPABILITY_BIT)) {
    ShowWindow(GetDlgItem(page, VERSION_CAPABILITY_ITEM), SW_HIDE);
  }
  return result;
}

INT_PTR dlg_VersionOnPaint(HWND page, UINT, WPARAM, LPARAM, LONG, DispatchFrame*)
{
  PAINTSTRUCT paint{};
  // Nothing is drawn here, but the pair validates the update region; without it Windows would keep
  // sending WM_PAINT. The visible text belongs to the child controls set below.
  BeginPaint(page, &paint);
  EndPaint(page, &paint);
  HFONT title = DialogFont(page, kTitleFontProperty, kTitlePoints, kBold, VERSION_STRING_TITLE_FACE,
                           VERSION_STRING_TITLE_SIZE);
  HFONT text = DialogFont(page, kTextFontProperty, kTextPoints, kNormal, VERSION_STRING_TEXT_FACE,
                          VERSION_STRING_TEXT_SIZE);
  HWND titleControl = GetDlgItem(page, VERSION_TITLE);
  if (titleControl != nullptr && title != nullptr) {
    // FALSE asks for no redraw with the new font, as setting the text right after it refreshes the
    // control.
    SendMessageW(titleControl, WM_SETFONT, reinterpret_cast<WPARAM>(title), FALSE);
    SetWindowTextW(titleControl, HeaderString(ModelOf(page), VERSION_HEADER_TITLE).c_str());
  }
  HWND textControl = GetDlgItem(page, VERSION_TEXT);
  WCHAR* version = nullptr;
  // The text is built last in the condition, so nothing is allocated when the control or its font
  // is missing.
  if (textControl != nullptr && text != nullptr && dlg_BuildVersionText(page, ModelOf(page), &version) != 0) {
    SendMessageW(textControl, WM_SETFONT, reinterpret_cast<WPARAM>(text), FALSE);
    SetWindowTextW(textControl, version);
  }
  // The control holds its own copy by now. The block is freed outside the condition, which also
  // covers the path where nothing was shown.
  if (version != nullptr) GlobalFree(version);
  return 1;
}

INT_PTR dlg_VersionOnDestroy(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  // Properties have to be taken off while the window still exists, so the fonts go before the
  // engine's own clean-up.
  DeleteDialogFont(page, kTitleFontProperty);
  DeleteDialogFont(page, kTextFontProperty);
  // What the engine keeps for the page is released as for any other page.
  (void)sheet_OnDestroy(page, message, wParam, lParam, pageIndex, frame);
  return 1;
}

// A copy of the text in a new global block.
WCHAR* NewText(const std::u16string& text)
{
  // GPTR zeroes the block and one extra character is allocated, so the copy needs no terminator of
  // its own.
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (out != nullptr) std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  return out;
}

}  // namespace

DWORD dlg_ShownDatabaseVersion(DWORD packedVersion)
{
  const DWORD major = packedVersion >> 24;
  const DWORD minor = (packedVersion >> 16) & 0xFF;
  // 0x02070005 is 2.7 and shows as 5; 0x02080005 is 2.8 and shows whole, as 34078725.
  return major == kShortMajor && minor == kShortMinor ? packedVersion & 0xFFFF : packedVersion;
}

int dlg_BuildDriverVersionText(ModelDatabase* model, WCHAR** text, int classification)
{
  if (text == nullptr) return 0;
  *text = nullptr;
  const std::u16string number = LoadText(VERSION_STRING_LANGUAGE, kNumberChars);
  if (number.empty()) return 0;
  const std::u16string language = LanguageName(number);
  // Without a model the packed version is 0, which is not 2.7 and so shows as "0".
  const std::string shown = std::to_string(dlg_ShownDatabaseVersion(model != nullptr ? model->packedVersion : 0));
  const std::u16string database(shown.begin(), shown.end());
  // The values must keep the order and types that string 490 expects. The masking passes only the
  // low 16 bits of the classification, so -1 would appear as 65535.
  return uiu_FormatResourceString(nullptr, text, kTextChars, VERSION_STRING_DRIVER,
                                  {kDriverVersion[0], kDriverVersion[1], kDriverVersion[2], kDriverVersion[3],
                                   database.c_str(), language.c_str(), static_cast<LONG>(classification & 0xFFFF),
                                   VERSION_BUILD_TEXT}) != 0 &&
                 *text != nullptr
             ? 1
             : 0;
}

int dlg_BuildVersionText(HWND dialog, ModelDatabase* model, WCHAR** text)
{
  if (text == nullptr) return 0;
  *text = nullptr;
  const int classification = WindowClassification(dialog);
  const std::u16string maker = HeaderString(model, VERSION_HEADER_MAKER);
  const std::u16string lastLine = HeaderString(model, VERSION_HEADER_LAST_LINE);
  const std::u16string line = LoadText(VERSION_STRING_LINE, kLineChars);
  WCHAR* driver = nullptr;
  // The driver text is copied and freed before the other parts are checked, so the return for a
  // missing part leaks nothing.
  if (dlg_BuildDriverVersionText(model, &driver, classification) == 0 || driver == nullptr) return 0;
  std::u16string version = driver;
  GlobalFree(driver);
  if (maker.empty() || lastLine.empty() || line.empty()) return 0;
  if (classification == PREFS_NO_MATCH) version += u'.';
  *text = NewText(maker + u' ' + version + u'\n' + line + u"\n\n" + lastLine);
  return *text != nullptr ? 1 : 0;
}

int dlg_BuildVersionComment(HWND dialog, WCHAR* out, int capacity)
{
  if (out == nullptr || capacity <= 0) return 0;
  // Set before anything can fail, so a 0 result leaves an empty string in the buffer.
  out[0] = 0;
  std::u16string comment = LoadText(VERSION_STRING_COMMENT, kCommentTextChars);
  const SheetState* state = sheet_GetPageState(dialog);
  DriverContext* driver = state != nullptr ? state->driver : nullptr;
  if (driver != nullptr) {
    WORD error = 0;
    WCHAR* model = mdb_GetModelName(driver, &error);
    WCHAR* path = cfg_GetModelCfgPath(driver);
    // The configuration is read only when both name and path were obtained; each is freed below on
    // its own, as one may exist without the other.
    WCHAR* configured = model != nullptr && path != nullptr ? cfg_ReadModelComment(model, path) : nullptr;
    if (configured != nullptr) {
      if (!comment.empty()) comment += u"\r\n";
      comment += configured;
      GlobalFree(configured);
    }
    if (model != nullptr) GlobalFree(model);
    if (path != nullptr) GlobalFree(path);
  }
  if (comment.empty()) return 0;
  // The comment keeps what fits its room; a longer configuration comment is cut there.
  const int room = capacity - 1 < VERSION_COMMENT_CHARS ? capacity - 1 : VERSION_COMMENT_CHARS;
  // With the dialog's 393 characters the room is 392. A resource text of 128 and the CR LF leave
  // 262 for the configuration's comment.
  if (comment.size() > static_cast<size_t>(room)) comment.resize(static_cast<size_t>(room));
  std::memcpy(out, comment.data(), comment.size() * sizeof(WCHAR));
  out[comment.size()] = 0;
  return 1;
}

void dlg_ApplyVersionFont(void* /*unused*/, LOGFONTW* font, UINT faceId, UINT sizeId, int pixelsPerInch)
{
  if (font == nullptr) return;
  const std::u16string face = LoadText(faceId, LF_FACESIZE);
  if (!face.empty()) {
    // The copy below brings no terminator; the cleared array supplies it and also wipes the tail
    // of a longer earlier name.
    std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
    std::memcpy(font->lfFaceName, face.data(), face.size() * sizeof(WCHAR));
  }
  LONG points = 0;
  // Ten points at 120 pixels per inch give -16, the fraction being dropped. If the string is
  // missing or no number, the height already in the font stays.
  if (LoadNumber(sizeId, &points)) font->lfHeight = -(points * pixelsPerInch / kPointsPerInch);
  LONG charset = 0;
  // The upper limit matters because the cast to BYTE would turn 256 into 0.
  if (LoadNumber(VERSION_STRING_CHARSET, &charset) && charset != kCharsetKept && charset <= 0xFF) {
    font->lfCharSet = static_cast<BYTE>(charset);
  }
}

INT_PTR dlg_VersionDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // Returning 0 tells the dialog manager that the message was not handled. For the rest, the
  // lookup gives the engine's handler and its slot, which the three calls below may replace with
  // this dialog's own.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  (void)sheet_OverrideSlotHandler(dlg_VersionOnInit, kInitSlot, &handler, slot);
  (void)sheet_OverrideSlotHandler(dlg_VersionOnPaint, kPaintSlot, &handler, slot);
  (void)sheet_OverrideSlotHandler(dlg_VersionOnDestroy, kDestroySlot, &handler, slot);
  // Must follow the override calls, since it runs whatever handler they have left in place.
  return sheet_DispatchPageMessage(page, message, wParam, lParam, VERSION_PAGE, PAGE_KIND_SUBDIALOG, handler);
}
