// Font lists and font resolution, icon refresh, bitmap overlays and range texts of the pages.
#include "ui/core/uiu_fonts.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/page_tables.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/shell.h"
#include "win/windows.h"

namespace {

// Supplies the fonts a page can offer, finds the screen font that stands for a stored font name,
// and refreshes icons, places bitmap overlays and formats range texts. The list builder joins
// enumerated TrueType families with the model's device font names in one heap structure that has
// its own free function. Resolving a setting tries the stored name among the sheet state's
// LOGFONTW records, then the screen face of a matching device font, then a default face. What it
// returns points into the state's array, so callers must not free it or keep it longer than that
// array.
constexpr WORD kDeviceFontRecord = 11;
constexpr UINT kDeviceFaceFirst = 731;
constexpr UINT kDeviceFaceSecond = 732;
constexpr UINT kScreenFaceFirst = 733;
constexpr UINT kScreenFaceSecond = 734;
constexpr UINT kDefaultFace = 735;
constexpr UINT kRangeFormat = 730;
constexpr UINT kUnitMetric = 2012;
constexpr UINT kUnitInch = 2013;
constexpr int kRangeChars = 32;
constexpr BYTE kStoredCharsetToDefault = 200;

// Static control styles of an overlay (their system values).
constexpr DWORD kSsBitmap = 0x0000000E;
constexpr DWORD kSsCenterImage = 0x00000200;
constexpr DWORD kSsRealSizeImage = 0x00000800;

size_t Length(LPCWSTR text) { return std::char_traits<char16_t>::length(text); }

// Copies at most UIU_FONT_NAME_CHARS - 1 characters and the terminator.
void CopyName(WCHAR* out, LPCWSTR name) { lstrcpynW(out, name != nullptr ? name : u"", UIU_FONT_NAME_CHARS); }

struct Enumeration {
  FontList* list;
  // Address of the link that receives the next node: first the list's head, then the `next` of the
  // last node. Appending therefore needs no special case for an empty list and keeps the order of
  // enumeration.
  FontNode** tail;
  bool failed;
};

// Also takes a node that is only partly filled: nodes come zeroed from GlobalAlloc, so a member
// that was never allocated is null and is skipped.
void FreeNode(FontNode* node)
{
  if (node->faceName != nullptr) GlobalFree(node->faceName);
  if (node->logFont != nullptr) GlobalFree(node->logFont);
  GlobalFree(node);
}

int CALLBACK CollectTrueType(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM lParam)
{
  auto* e = reinterpret_cast<Enumeration*>(lParam);
  // Returning 1 goes on to the next family and 0 ends the enumeration. A font that is not TrueType
  // is passed over, while a failed allocation stops the run and is reported through `failed`.
  if ((fontType & TRUETYPE_FONTTYPE) == 0) return 1;
  auto* node = static_cast<FontNode*>(GlobalAlloc(GPTR, sizeof(FontNode)));
  if (node == nullptr) {
    e->failed = true;
    return 0;
  }
  const size_t chars = Length(logFont->lfFaceName);
  node->faceName = static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
  node->logFont = static_cast<LOGFONTW*>(GlobalAlloc(GPTR, sizeof(LOGFONTW)));
  if (node->faceName == nullptr || node->logFont == nullptr) {
    FreeNode(node);
    e->failed = true;
    return 0;
  }
  // The terminator is not copied; it is already there because GPTR zeroes the block of chars + 1
  // characters.
  std::memcpy(node->faceName, logFont->lfFaceName, chars * sizeof(WCHAR));
  *node->logFont = *logFont;
  node->logFont->lfWidth = 0;
  *e->tail = node;
  // The node is linked only once both of its copies exist, so freeing the list never meets a
  // half-built node.
  e->tail = &node->next;
  ++e->list->familyCount;
  return 1;
}

// The family the system enumerates for a name: the name a face list shows for it, which for a face asked for by
// another of its names (a stored "MS Gothic" that a Japanese system lists as "ＭＳ ゴシック") is not the name asked.
int CALLBACK TakeFamilyName(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD, LPARAM lParam)
{
  lstrcpynW(reinterpret_cast<WCHAR*>(lParam), logFont->lfFaceName, LF_FACESIZE);
  // Zero ends the enumeration after the first font, so the buffer holds the first name reported.
  // If nothing is enumerated the buffer stays as the caller set it, which is why it must start out
  // empty.
  return 0;
}

const LOGFONTW* FindRecord(const LOGFONTW* fonts, DWORD count, LPCWSTR face)
{
  for (DWORD i = 0; fonts != nullptr && i < count; ++i) {
    if (lstrcmpW(fonts[i].lfFaceName, face) == 0) return &fonts[i];
  }
  return nullptr;
}

// The first device font record of the name; null when none.
MdbFont* FindDeviceFont(DriverContext* context, LPCWSTR name, bool* failed)
{
  // Record positions count from 1. A match is returned without being freed and the caller has to
  // release it; records that do not match are released inside the loop. `failed` is only ever set
  // to true here, so the caller must start it at false to tell a read error from a name that is
  // not there.
  const WORD count = mdb_GetRecordCount(context->model, kDeviceFontRecord);
  for (WORD i = 1; i <= count; ++i) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_HEAD_ONLY, context->model, context->linked, kDeviceFontRecord, i, &record) != MDB_OK) {
      *failed = true;
      return nullptr;
    }
    auto* font = static_cast<MdbFont*>(record);
    if (font->name1 == name) return font;
    (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
  }
  return nullptr;
}

}  // namespace

FontList* uiu_BuildFontList(DriverContext* context)
{
  if (context == nullptr) return nullptr;
  auto* list = static_cast<FontList*>(GlobalAlloc(GPTR, sizeof(FontList)));
  if (list == nullptr) return nullptr;
  // The tail starts at the list's head, so the callback can append straight into the list.
  Enumeration e{list, &list->head, false};
  const HWND desktop = GetDesktopWindow();
  const HDC dc = GetDC(desktop);
  EnumFontFamiliesW(dc, nullptr, CollectTrueType, reinterpret_cast<LPARAM>(&e));
  if (dc != nullptr) ReleaseDC(desktop, dc);
  // The outcome is taken from the flag set by the callback, not from the return value of the
  // enumeration. Families collected before the failure are freed with the list.
  if (e.failed) {
    uiu_FreeFontList(list);
    return nullptr;
  }
  const WORD count = mdb_GetRecordCount(context->model, kDeviceFontRecord);
  if (count > 0) {
    // Room is made for one name per record. Skipping repeats can only lower the number stored, so
    // `deviceCount` cannot pass the end of the block.
    list->deviceNames = static_cast<WCHAR(*)[UIU_FONT_NAME_CHARS]>(
        GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * UIU_FONT_NAME_CHARS * sizeof(WCHAR)));
    if (list->deviceNames == nullptr) {
      uiu_FreeFontList(list);
      return nullptr;
    }
  }
  WCHAR previous[UIU_FONT_NAME_CHARS] = {};
  for (WORD i = 1; i <= count; ++i) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_HEAD_ONLY, context->model, context->linked, kDeviceFontRecord, i, &record) != MDB_OK) {
      uiu_FreeFontList(list);
      return nullptr;
    }
    WCHAR name[UIU_FONT_NAME_CHARS] = {};
    CopyName(name, static_cast<MdbFont*>(record)->name1.c_str());
    (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
    // Only neighbours are compared, so records named A, A, B, A give A, B, A. Because `previous`
    // starts empty, a leading record with an empty name is skipped too.
    if (lstrcmpW(name, previous) == 0) continue;
    // The whole fixed-size row is copied; `name` was zeroed first, so nothing undefined follows
    // the terminator.
    std::memcpy(list->deviceNames[list->deviceCount++], name, sizeof name);
    std::memcpy(previous, name, sizeof name);
  }
  return list;
}

void uiu_FreeFontList(FontList* list)
{
  if (list == nullptr) return;
  for (FontNode* node = list->head; node != nullptr;) {
    FontNode* next = node->next;
    FreeNode(node);
    node = next;
  }
  if (list->deviceNames != nullptr) GlobalFree(list->deviceNames);
  GlobalFree(list);
}

// Looks for the exact name first and only then asks the system which name it lists for that face,
// searching again with the answer. The status keeps apart missing input, a state without records
// and a face that is not among them; the caller may pass null for it.
const LOGFONTW* uiu_FindLogFontByFace(const SheetState* state, LPCWSTR face, int* status)
{
  int result = UIU_FACE_NULL;
  const LOGFONTW* found = nullptr;
  if (state != nullptr && face != nullptr) {
    const auto* fonts = static_cast<const LOGFONTW*>(state->stampFonts);
    result = fonts == nullptr || state->stampFontCount == 0 ? UIU_FACE_NO_RECORDS : UIU_FACE_NOT_FOUND;
    found = FindRecord(fonts, state->stampFontCount, face);
    if (found == nullptr && result == UIU_FACE_NOT_FOUND && face[0] != 0) {
      WCHAR listed[LF_FACESIZE] = {};
      EnumFontFamiliesW(nullptr, face, TakeFamilyName, reinterpret_cast<LPARAM>(listed));
      // A second search is useful only when the system answered with a name different from the one
      // already tried.
      if (listed[0] != 0 && lstrcmpW(listed, face) != 0) found = FindRecord(fonts, state->stampFontCount, listed);
    }
    if (found != nullptr) result = UIU_FACE_FOUND;
  }
  if (status != nullptr) *status = result;
  return found;
}

int uiu_MapDeviceFontFace(HMODULE resource, WCHAR face[UIU_FONT_NAME_CHARS], LPCWSTR deviceName,
                          LPCWSTR screenFace)
{
  if (face == nullptr || deviceName == nullptr) return 0;
  // A screen face given by the record wins, and the string table is then not consulted at all.
  if (screenFace != nullptr && *screenFace != 0) {
    CopyName(face, screenFace);
    return 1;
  }
  WCHAR known[UIU_FONT_NAME_CHARS] = {};
  UINT mapped = kDefaultFace;
  if (LoadStringW(resource, kDeviceFaceFirst, known, UIU_FONT_NAME_CHARS) > 0 && lstrcmpW(known, deviceName) == 0) {
    mapped = kScreenFaceFirst;
  } else if (LoadStringW(resource, kDeviceFaceSecond, known, UIU_FONT_NAME_CHARS) > 0 &&
             lstrcmpW(known, deviceName) == 0) {
    mapped = kScreenFaceSecond;
  }
  // Cleared first so that a string that fails to load leaves an empty face; the function answers 1
  // in that case as well.
  face[0] = 0;
  (void)LoadStringW(resource, mapped, face, UIU_FONT_NAME_CHARS);
  return 1;
}

// The order of attempts decides `kind`: 1 for the stored name itself, 3 for the face of a device
// font, 2 for the default face when no such device font exists, and 4 or 0 at the end. Early
// failures such as an unreadable setting return null without writing `kind`. Character set and
// pitch are written only for kind 3, so callers must not read them for other kinds.
const LOGFONTW* uiu_ResolveSettingFont(HWND pageWindow, const SheetState* state, WORD settingId, WORD* kind,
                                       BYTE* charset, BYTE* pitchFamily)
{
  if (state == nullptr || state->driver == nullptr || kind == nullptr) return nullptr;
  void* settings = nullptr;
  void* printerData = nullptr;
  if (!sheet_GetSettingsStores(pageWindow, &settings, &printerData)) return nullptr;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (ddm_GetSettingById(settingId, settings, printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR) {
    return nullptr;
  }
  LPCWSTR name = nullptr;
  // For a string setting the slot receives a pointer to the text, not the text itself.
  std::memcpy(&name, slot, sizeof name);
  if (name == nullptr) return nullptr;

  int status = 0;
  if (const LOGFONTW* font = uiu_FindLogFontByFace(state, name, &status)) {
    *kind = UIU_FONT_SCREEN;
    return font;
  }
  const HMODULE resource = sys_GetResourceModule();
  bool failed = false;
  MdbFont* device = FindDeviceFont(state->driver, name, &failed);
  if (failed) return nullptr;
  WCHAR face[UIU_FONT_NAME_CHARS] = {};
  if (device != nullptr) {
    (void)uiu_MapDeviceFontFace(resource, face, name, device->name2.c_str());
    // Flags and mapped face are taken out before the record is released, since the lookup below
    // still needs them.
    const WORD flags = device->flags;
    ModelRecord* record = device;
    (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
    if (const LOGFONTW* font = uiu_FindLogFontByFace(state, face, &status)) {
      *kind = UIU_FONT_DEVICE_FACE;
      // The record keeps no character set of its own: the screen face's, with the stored "default" 200 as 0.
      if (charset != nullptr) *charset = font->lfCharSet == kStoredCharsetToDefault ? 0 : font->lfCharSet;
      // The high four bits pass through as the font family and bit 0 selects the pitch: 2
      // (variable) when set, 1 (fixed) when clear. Flags 0x21 give 0x22, and 0x30 gives 0x31.
      if (pitchFamily != nullptr) *pitchFamily = static_cast<BYTE>((flags & 0xF0) | ((flags & 1) != 0 ? 2 : 1));
      return font;
    }
  } else {
    (void)LoadStringW(resource, kDefaultFace, face, UIU_FONT_NAME_CHARS);
    if (const LOGFONTW* font = uiu_FindLogFontByFace(state, face, &status)) {
      *kind = UIU_FONT_DEFAULT_FACE;
      return font;
    }
  }
  (void)LoadStringW(resource, kDefaultFace, face, UIU_FONT_NAME_CHARS);
  // Reached with a new name only after a device font whose own face is not listed. Without a
  // device font the same default face has just been tried.
  if (const LOGFONTW* font = uiu_FindLogFontByFace(state, face, &status)) {
    *kind = UIU_FONT_FALLBACK;
    return font;
  }
  *kind = UIU_FONT_NONE;
  return nullptr;
}

LONG_PTR uiu_RefreshItemIcon(ItemContext* context, UINT message, WPARAM, const NMHDR* notify,
                             const PageItemRecord* item, UiuIconCallback callback)
{
  if (context == nullptr || item == nullptr || callback == nullptr) return 0;
  // `code` is unsigned in NMHDR, so it is cast before the comparison with the negative
  // notification value.
  const bool refresh = message == UIU_MESSAGE_REFRESH ||
                       (message == WM_NOTIFY && notify != nullptr && static_cast<int>(notify->code) == UIU_NOTIFY_REFRESH);
  if (!refresh) return 0;
  // An item without bindings passes setting id 0 to the callback, which can still choose by
  // control id.
  const WORD settingId = item->bindingCount > 0 && item->bindings != nullptr ? item->bindings[0].settingId : 0;
  LONG iconId = 0;
  // Any answer but 0 leaves the icon now on the control unchanged.
  if (callback(context, settingId, item->controlId, &iconId) != 0) return 0;
  const HICON icon = LoadIconW(sys_GetResourceModule(), MAKEINTRESOURCEW(iconId));
  const HWND control = GetDlgItem(context->pageWindow, item->controlId);
  if (icon != nullptr && control != nullptr) {
    // The icon replaced was loaded here before: it goes.
    auto old = reinterpret_cast<HICON>(SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
    if (old != nullptr && old != icon) DestroyIcon(old);
  } else if (icon != nullptr) {
    DestroyIcon(icon);
  }
  return 0;
}

// A reference control takes precedence, and position and size are then ignored. Without one, a
// null position means the page's origin and a null size means an empty rectangle.
int uiu_CreateStaticOverlay(HWND pageWindow, LONG controlId, LONG referenceId, const POINT* position,
                            const SIZE* size, DWORD exStyle)
{
  const HMODULE resource = sys_GetResourceModule();
  if (resource == nullptr || pageWindow == nullptr) return 0;
  RECT rect{};
  if (referenceId != 0) {
    const HWND reference = GetDlgItem(pageWindow, referenceId);
    if (reference == nullptr || !GetWindowRect(reference, &rect)) return 0;
    // GetWindowRect answers in screen coordinates while a child is placed in its parent's client
    // coordinates. Both corners are converted, as the rectangle is passed as two points.
    MapWindowPoints(nullptr, pageWindow, reinterpret_cast<POINT*>(&rect), 2);
  } else {
    if (position != nullptr) {
      rect.left = position->x;
      rect.top = position->y;
    }
    rect.right = rect.left + (size != nullptr ? size->cx : 0);
    rect.bottom = rect.top + (size != nullptr ? size->cy : 0);
  }
  const HWND overlay = CreateWindowExW(exStyle, u"STATIC", nullptr,
                                       WS_CHILD | WS_VISIBLE | kSsBitmap | kSsCenterImage | kSsRealSizeImage,
                                       rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                       pageWindow, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(controlId)),
                                       resource, nullptr);
  if (overlay == nullptr) return 0;
  // With a null insert-after handle and no SWP_NOZORDER, this call moves the overlay to the top of
  // the z-order, above the control it covers; position and size stay as created.
  SetWindowPos(overlay, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  UpdateWindow(overlay);
  return 1;
}

int uiu_FormatRangeText(HMODULE resource, LONG first, LONG second, WORD digits, int unit, WCHAR* out,
                        int capacity)
{
  if (out == nullptr || capacity < 1) return 0;
  // Emptied before anything can fail, so after an answer of 0 the caller's buffer still holds a
  // valid empty string.
  out[0] = 0;
  WCHAR* low = nullptr;
  WCHAR* high = nullptr;
  const WORD type = 4;
  if (!uiu_FormatNumber(&low, digits, 1, type, first) || !uiu_FormatNumber(&high, digits, 1, type, second)) {
    if (low != nullptr) GlobalFree(low);
    return 0;
  }
  WCHAR unitName[kRangeChars] = {};
  WCHAR format[kRangeChars] = {};
  (void)LoadStringW(resource, unit == UIU_UNIT_INCH ? kUnitInch : kUnitMetric, unitName, kRangeChars);
  (void)LoadStringW(resource, kRangeFormat, format, kRangeChars);
  WCHAR* text = nullptr;
  const FormatArg args[] = {low, high, unitName};
  const int ok = uiu_FormatTextList(&text, 0, format, args, 3);
  // The arguments point at both numbers, so they can be released only after formatting.
  GlobalFree(low);
  GlobalFree(high);
  if (!ok) return 0;
  // The strict comparison leaves a place for the terminator: a buffer of 16 takes at most 15
  // characters. A longer text is refused, where lstrcpynW alone would cut it without notice.
  const bool fits = Length(text) < static_cast<size_t>(capacity);
  if (fits) lstrcpynW(out, text, capacity);
  GlobalFree(text);
  return fits ? 1 : 0;
}
