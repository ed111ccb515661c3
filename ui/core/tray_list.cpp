// Owner-drawn tray rows and the tray setting lookups.
#include "ui/core/tray_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "settings/driver_context.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/page_registry.h"
#include "ui/core/paper_geometry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace {

constexpr WORD kPaperTypeNamed[] = {13, 14, 15, 16, 17};
constexpr WORD kPaperTypeNameIds[] = {6401, 6402, 6403, 6404, 6405};
constexpr WORD kMediaNamed[] = {11, 12, 13, 14, 15};
constexpr WORD kMediaNameIds[] = {6411, 6412, 6413, 6414, 6415};
static_assert(std::size(kPaperTypeNamed) == std::size(kPaperTypeNameIds));
static_assert(std::size(kMediaNamed) == std::size(kMediaNameIds));

struct IdRange {
  WORD first;
  WORD last;
};
constexpr IdRange kTrayRanges[] = {{4097, 4369}, {6145, 6159}, {6160, 6174}, {6175, 6189}, {6401, 6410},
                                   {6220, 6234}, {6235, 6249}, {6250, 6264}, {6295, 6324}, {6411, 6420}};

int NameIdOf(const WORD* values, const WORD* ids, size_t count, WORD value, WORD* nameId)
{
  for (size_t i = 0; i < count; ++i) {
    if (values[i] == value) {
      if (nameId != nullptr) *nameId = ids[i];
      return 1;
    }
  }
  return 0;
}

// Column bounds in dialog units from the row's left edge; column 4 exists only with capability bit 54.
constexpr LONG kColumn2Units = 71;
constexpr LONG kColumn3Units = 123;
constexpr LONG kColumn4Units = 164;
constexpr DWORD kCapabilityMediaColumn = 0xFFFF0000u + 54;
// Column 2's text starts right of the orientation icon.
constexpr DWORD kIconColumnPixels = 14;
constexpr int kColumnGapPixels = 4;       // the room kept between one column's text and the next column
constexpr int kRowTextChars = 512;
constexpr WORD kTextType = 6;

// Row kinds by option value besides the trays.
constexpr LONG kAutoTray = 7;
constexpr LONG kManualFeed = 4;
constexpr LONG kManualFeedOther = 260;
constexpr WORD kDocumentPaperType = 453;
constexpr WORD kDocumentMedia = 468;
constexpr WORD kManualPaperType = 388;
constexpr LONG kFrontTrayControl = 1016;
constexpr LONG kInsertTrayControl = 1210;
constexpr LONG kPlainPaperType = 48;
constexpr BYTE kCarriageReturn = 0x0D;

const WCHAR kBuiltInEllipsis[] = u"...";

// A new zero-filled text of `chars` characters and the terminator.
WCHAR* NewText(size_t chars)
{
  return static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
}

// The text before its last carriage return (all of it without one).
std::u16string_view BeforeLastReturn(std::u16string_view text)
{
  const size_t at = text.rfind(static_cast<char16_t>(kCarriageReturn));
  return at == std::u16string_view::npos ? text : text.substr(0, at);
}

// Frees a GlobalAlloc text when the scope ends.
struct TextGuard {
  WCHAR* p = nullptr;
  TextGuard() = default;
  TextGuard(const TextGuard&) = delete;
  TextGuard& operator=(const TextGuard&) = delete;
  ~TextGuard()
  {
    if (p != nullptr) GlobalFree(p);
  }
};

struct RowColumns {
  int left[4];
  int right[4];
  bool media;
};

RowColumns ColumnsOf(HWND page, const RECT& row, int textX, bool media)
{
  RECT units{kColumn2Units, 0, kColumn3Units, 0};
  RECT fourth{kColumn4Units, 0, 0, 0};
  MapDialogRect(page, &units);
  MapDialogRect(page, &fourth);
  RowColumns c{};
  c.media = media;
  // The size and type columns end a little before the next column starts, so that a text cut to its column
  // never runs on into the next one's.
  c.left[0] = textX;
  c.left[1] = row.left + units.left;
  c.left[2] = row.left + units.right;
  c.right[0] = c.left[1] - kColumnGapPixels;
  c.right[1] = c.left[2] - kColumnGapPixels;
  c.right[2] = media ? row.left + fourth.left : row.right;
  c.left[3] = row.left + fourth.left;
  c.right[3] = row.right;
  // A row narrower than the columns (a combo's selection field) cuts them at its end: nothing runs on into the
  // drop-down button.
  for (int& right : c.right) right = std::min(right, static_cast<int>(row.right));
  return c;
}

// The index of the option whose label (its text before the last carriage return) is the entry's whole label: a
// label that only begins the same ("Tray 1" and "Tray 10") is another option. -1 when none.
LONG FindEntryOption(const OptionList* list, std::u16string_view label)
{
  for (LONG o = 0; o < ddm_OptionListCount(list); ++o) {
    const WCHAR* text = ddm_OptionListText(list, o);
    if (text != nullptr && BeforeLastReturn(text) == label) return o;
  }
  return -1;
}

// The display text of the setting's current value. The tray settings need not be bound on the page that shows
// the rows: their list is then built and cached like a label's (the reference stays with the sheet's cache).
int CurrentOptionText(ItemContext* context, WORD settingId, const WCHAR** text)
{
  if (sheet_FindOptionList(context, settingId) == nullptr) {
    OptionList* list = nullptr;
    if (sheet_AcquireOptionList(context->pageWindow, sys_GetResourceModule(), context->driver, settingId, 0, nullptr,
                                &list) != SHEET_LIST_OK) {
      return 0;
    }
  }
  return sheet_GetCurrentOptionText(context, settingId, text);
}

// Draws a paper-type (or second media) column for `settingId`: the user's name of a custom value as it is, else
// the value's display text without its parenthesised part.
void DrawNamedColumn(ItemContext* context, HDC dc, int lookup, WORD settingId, int left, int top, int right)
{
  int named = 0;
  LPCWSTR name = nullptr;
  if (ctl_ReadNamedSettingText(context, lookup, settingId, &named, &name) == 0) return;
  if (named != 0) {
    (void)ctl_DrawTextWithEllipsis(dc, nullptr, left, top, right, name);
    return;
  }
  const WCHAR* display = nullptr;
  TextGuard trimmed;
  if (CurrentOptionText(context, settingId, &display) == 0 ||
      ctl_CopyColumnText(nullptr, display, 1, &trimmed.p) == 0) {
    return;
  }
  (void)ctl_DrawTextWithEllipsis(dc, nullptr, left, top, right, trimmed.p);
}

// Column 2 of a tray row: the orientation icon and the size with its orientation.
void DrawSizeColumn(ItemContext* context, const DRAWITEMSTRUCT* draw, const RowColumns& c, int top, int y,
                    WORD sizeId, WORD orientationId)
{
  HDC dc = draw->hDC;
  LONG size = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, sizeId, &size)) return;
  LONG orientation = 0;
  const bool haveOrientation = ui_ReadSetting(context->settings, context->printerData, orientationId, &orientation);
  const bool oriented = size != TRAY_PAPER_UNKNOWN;
  // The icon is left out where it would run past the row.
  const int iconRight = c.left[1] + static_cast<int>(uiu_ScaleForDpi(dc, kIconColumnPixels, 'X'));
  if (oriented && iconRight <= c.right[3]) {
    const LONG iconId = haveOrientation && orientation == 1 ? TRAY_ICON_PORTRAIT : TRAY_ICON_OTHER;
    HICON icon = LoadIconW(sys_GetResourceModule(), MAKEINTRESOURCEW(iconId));
    if (icon != nullptr) {
      // In a dimmed list the icon is embossed, as the row's text is grey.
      if ((draw->itemState & ODS_DISABLED) != 0) {
        DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, c.left[1], top, 0, 0, DST_ICON | DSS_DISABLED);
      } else {
        DrawIconEx(dc, c.left[1], top, icon, 0, 0, 0, nullptr, DI_NORMAL);
      }
      DestroyIcon(icon);
    }
  }
  const WCHAR* sizeText = nullptr;
  if (CurrentOptionText(context, sizeId, &sizeText) == 0) return;
  const WCHAR* orientationText = u"";
  if (oriented && CurrentOptionText(context, orientationId, &orientationText) == 0) orientationText = u"";
  TextGuard joined;
  if (ctl_JoinSizeAndOrientation(nullptr, sizeText, orientationText, size == TRAY_PAPER_CUSTOM_RANGE ? 1 : 0,
                                 &joined.p) == 0) {
    return;
  }
  (void)ctl_DrawTextWithEllipsis(dc, nullptr, iconRight, y, c.right[1], joined.p);
}

}  // namespace

LONG_PTR ctl_OwnerDrawTrayListHandler(ItemContext* context, DRAWITEMSTRUCT* draw, const PageItemRecord* item,
                                      const ListSpec* spec, int mode)
{
  if (draw == nullptr) return 0;
  return ctl_DrawEntry(context, item, spec, draw, mode, ctl_DrawTrayRow, nullptr, draw->itemData);
}

int ctl_DrawTrayRow(ItemContext* context, const PageItemRecord* item, DRAWITEMSTRUCT* draw, int kind, int x, int y)
{
  if (context == nullptr || item == nullptr || draw == nullptr || draw->hDC == nullptr) return 0;
  const UINT getLength = kind == TRAY_ROW_COMBO ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT getText = kind == TRAY_ROW_COMBO ? CB_GETLBTEXT : LB_GETTEXT;
  const LRESULT length = SendMessageW(draw->hwndItem, getLength, draw->itemID, 0);
  if (length < 0 || length >= kRowTextChars) return 0;
  WCHAR text[kRowTextChars] = {};
  if (SendMessageW(draw->hwndItem, getText, draw->itemID, reinterpret_cast<LPARAM>(text)) < 0) return 0;
  HDC dc = draw->hDC;
  HWND page = context->pageWindow;
  const SheetState* state = sheet_GetPageState(page);
  const RowColumns c = ColumnsOf(page, draw->rcItem, x, uiu_HasModelFlag(state, kCapabilityMediaColumn) != 0);
  const std::u16string_view label = BeforeLastReturn(text);
  TextGuard first;
  if (ctl_CopyColumnText(nullptr, text, 0, &first.p) != 0) {
    (void)ctl_DrawTextWithEllipsis(dc, nullptr, c.left[0], y, c.right[0], first.p);
  }
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  const LONG option = FindEntryOption(list, label);
  if (option < 0) return 0;
  const void* valuePointer = ddm_OptionListItemValue(list, option);
  if (valuePointer == nullptr) return 0;
  const LONG value = ddm_TypedValueAsInt(list->valueType, valuePointer);
  const int top = draw->rcItem.top;
  WORD sizeId = 0, orientationId = 0, typeId = 0, mediaId = 0;
  if (value >= 0 && value <= 0xFFFF && ctl_GetTraySettingIds(static_cast<WORD>(value), &sizeId, &orientationId, &typeId) != 0 &&
      ctl_GetTrayMediaSettingId(static_cast<WORD>(value), &mediaId) != 0) {
    DrawSizeColumn(context, draw, c, top, y, sizeId, orientationId);
    DrawNamedColumn(context, dc, TRAY_NAME_PAPER_TYPE, typeId, c.left[2], y, c.right[2]);
    LONG media = 0;
    if (c.media && ui_ReadSetting(context->settings, context->printerData, mediaId, &media) &&
        media != TRAY_MEDIA_NONE) {
      DrawNamedColumn(context, dc, TRAY_NAME_MEDIA, mediaId, c.left[3], y, c.right[3]);
    }
    return 1;
  }
  const LONG control = item->controlId;
  if (value == kAutoTray) {
    LONG documentType = 0;
    const bool plainOnFront = control == kFrontTrayControl &&
                              ui_ReadSetting(context->settings, context->printerData, kDocumentPaperType,
                                             &documentType) &&
                              documentType == kPlainPaperType;
    if (control != kInsertTrayControl && !plainOnFront) {
      DrawNamedColumn(context, dc, TRAY_NAME_PAPER_TYPE, kDocumentPaperType, c.left[2], y, c.right[2]);
    }
    LONG media = 0;
    if (c.media && control != kInsertTrayControl &&
        ui_ReadSetting(context->settings, context->printerData, kDocumentMedia, &media) && media != TRAY_MEDIA_NONE) {
      DrawNamedColumn(context, dc, TRAY_NAME_MEDIA, kDocumentMedia, c.left[3], y, c.right[3]);
    }
  } else if (value == kManualFeed || value == kManualFeedOther) {
    DrawNamedColumn(context, dc, TRAY_NAME_PAPER_TYPE, kManualPaperType, c.left[2], y, c.right[2]);
  }
  return 1;
}

int ctl_GetTraySettingIds(WORD trayValue, WORD* paperSizeId, WORD* orientationId, WORD* paperTypeId)
{
  WORD ids[TRAY_SETTING_COLUMNS] = {};
  if (util_GetTraySettingRow(trayValue, ids) == 0) return 0;
  if (paperSizeId != nullptr) *paperSizeId = ids[0];
  if (orientationId != nullptr) *orientationId = ids[1];
  if (paperTypeId != nullptr) *paperTypeId = ids[2];
  return 1;
}

int ctl_GetTrayMediaSettingId(WORD trayValue, WORD* mediaId)
{
  WORD ids[TRAY_SETTING_COLUMNS] = {};
  if (util_GetTraySettingRow(trayValue, ids) == 0) return 0;
  if (mediaId != nullptr) *mediaId = ids[3];
  return 1;
}

int ctl_GetPaperTypeNameId(WORD value, WORD* nameId)
{
  return NameIdOf(kPaperTypeNamed, kPaperTypeNameIds, std::size(kPaperTypeNamed), value, nameId);
}

int ctl_GetMediaNameId(WORD value, WORD* nameId)
{
  return NameIdOf(kMediaNamed, kMediaNameIds, std::size(kMediaNamed), value, nameId);
}

int ctl_HasTraySettingId(const WORD* ids)
{
  if (ids == nullptr) return 0;
  for (; *ids != 0; ++ids) {
    for (const IdRange& range : kTrayRanges) {
      if (*ids >= range.first && *ids <= range.last) return 1;
    }
  }
  return 0;
}

int ctl_ReadNamedSettingText(ItemContext* context, int lookup, WORD settingId, int* named, LPCWSTR* text)
{
  if (context == nullptr || named == nullptr || text == nullptr) return 0;
  *named = 0;
  *text = nullptr;
  LONG value = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, settingId, &value)) return 0;
  WORD nameId = 0;
  const bool hasName = value >= 0 && value <= 0xFFFF &&
                       (lookup == TRAY_NAME_MEDIA ? ctl_GetMediaNameId(static_cast<WORD>(value), &nameId)
                                                  : ctl_GetPaperTypeNameId(static_cast<WORD>(value), &nameId)) != 0;
  if (!hasName) return 1;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (ddm_GetSettingById(nameId, context->settings, context->printerData, &type, &size, slot) != 0 ||
      type != kTextType) {
    return 0;
  }
  const WCHAR* name = nullptr;
  std::memcpy(&name, slot, sizeof name);
  if (name != nullptr && name[0] != 0) {
    *named = 1;
    *text = name;
  }
  return 1;
}

int ctl_CopyColumnText(HMODULE /*module*/, LPCWSTR text, int trim, WCHAR** out)
{
  if (text == nullptr || out == nullptr) return 0;
  const std::u16string_view part = BeforeLastReturn(text);
  WCHAR* copy = NewText(part.size());
  if (copy == nullptr) return 0;
  std::memcpy(copy, part.data(), part.size() * sizeof(WCHAR));
  if (trim != 0) (void)uiu_TrimPaperName(copy, PAPER_TRIM_PAREN_PART);
  *out = copy;
  return 1;
}

int ctl_JoinSizeAndOrientation(HMODULE /*module*/, LPCWSTR sizeText, LPCWSTR orientationText, int inner,
                               WCHAR** out)
{
  if (sizeText == nullptr || orientationText == nullptr || out == nullptr) return 0;
  std::u16string size;
  WCHAR* inside = nullptr;
  int insideLength = 0;
  if (inner != 0 && uiu_ExtractDelimitedText(&inside, &insideLength, sizeText, u'(', u')') != 0 && inside != nullptr) {
    size = inside;
    GlobalFree(inside);
  } else {
    size = sizeText;
    if (inner == 0) size = size.substr(0, std::min(size.size(), size.rfind(u'(')));
  }
  if (size.empty() || size.back() != u' ') size.push_back(u' ');
  size += orientationText;
  WCHAR* joined = NewText(size.size());
  if (joined == nullptr) return 0;
  std::memcpy(joined, size.data(), size.size() * sizeof(WCHAR));
  *out = joined;
  return 1;
}

int ctl_DrawTextWithEllipsis(HDC dc, HMODULE /*module*/, int left, int top, int right, LPCWSTR text)
{
  if (dc == nullptr || text == nullptr) return 1;
  // A column squeezed to nothing draws nothing (and the loop below would have nothing to shorten to).
  if (right - left <= 0) return 1;
  WCHAR ellipsis[TRAY_ELLIPSIS_CHARS + 1] = {};
  if (uiu_LoadString(TRAY_STRING_ELLIPSIS, ellipsis, TRAY_ELLIPSIS_CHARS + 1) == 0) {
    std::memcpy(ellipsis, kBuiltInEllipsis, sizeof kBuiltInEllipsis);
  }
  std::u16string base(std::u16string_view(text).substr(0, TRAY_TEXT_CHARS));
  std::u16string shown = base;
  constexpr UINT kFormat = DT_NOPREFIX;
  RECT measure{left, top, left, top};
  DrawTextW(dc, shown.c_str(), -1, &measure, kFormat | DT_CALCRECT);
  while (measure.right - measure.left > right - left && !base.empty()) {
    base.pop_back();
    // Never leave half of a surrogate pair.
    if (!base.empty() && base.back() >= 0xD800 && base.back() <= 0xDBFF) base.pop_back();
    shown = base + ellipsis;
    measure = RECT{left, top, left, top};
    DrawTextW(dc, shown.c_str(), -1, &measure, kFormat | DT_CALCRECT);
  }
  RECT rect{left, top, right, top + (measure.bottom - measure.top)};
  DrawTextW(dc, shown.c_str(), -1, &rect, kFormat);
  return 1;
}
