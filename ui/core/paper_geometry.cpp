// Paper geometry, the fit zoom and the paper information label.
#include "ui/core/paper_geometry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "settings/setting_dictionary.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Finds the size, printable area and margins of a paper code and turns them into the zoom that
// fits the document paper onto the output paper, and into the label text. Geometry comes from the
// settings for user and custom sizes, from the driver's form list, or from a model record held by
// a guard. The zoom compares a source area with a target area that the binding margin shrinks and
// a poster grid multiplies. The label handler rebuilds its text on a refresh and passes it to the
// control and its tooltip. A geometry call that returns 0 may have filled some outputs already.
constexpr WORD kPaperRecordType = 10;
constexpr int kSeparatorChars = 7;
constexpr int kZoomChars = 15;
// Percent with one decimal, then rounded half up: (target x 1000 / source + 5) / 10.
constexpr LONGLONG kPerMille = 1000;

// The model record, freed on every path.
struct RecordGuard {
  ModelRecord* p = nullptr;
  RecordGuard() = default;
  // Copying is deleted because two guards holding one record would free it twice.
  RecordGuard(const RecordGuard&) = delete;
  RecordGuard& operator=(const RecordGuard&) = delete;
  ~RecordGuard()
  {
    if (p != nullptr) (void)mdb_FreeRecord(&p, MDB_TYPE_OWN);
  }
};

bool IsUserCode(WORD code)
{
  return ddm_IsUserPaperSlot(code) != FALSE;
}

bool ReadCustomSize(void* settings, void* printerData, LONG* width, LONG* length)
{
  SHORT w = 0;
  SHORT l = 0;
  // The call fills 16-bit values, hence the two locals that are widened to LONG below. On failure
  // the caller's variables stay untouched.
  if (!ddm_GetCustomPaperSize(settings, printerData, &w, &l)) return false;
  *width = w;
  *length = l;
  return true;
}

void Put(PaperPair* out, LONG first, LONG second)
{
  // A null target means the caller did not ask for this part. Negative values become 0, so (-5,
  // 2100) is stored as {0, 2100}.
  if (out != nullptr) *out = PaperPair{std::max<LONG>(first, 0), std::max<LONG>(second, 0)};
}

PaperPair PairOf(const MdbSizePair& pair)
{
  return PaperPair{pair.width, pair.length};
}

// The setting's value type (paper codes are read in the type of setting 8).
WORD SettingType(void* settings, void* printerData, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE value[8] = {};
  // The value read into the buffer is dropped. A failed read yields type 0, which callers cannot
  // tell from a setting whose type is 0.
  return ddm_GetSettingById(id, settings, printerData, &type, &size, value) == 0 ? type : 0;
}

}  // namespace

int uiu_GetPrintableSize(void* settings, void* printerData, const ModelRecord* paper, WORD code, WORD codeType,
                         LONG* width, LONG* length)
{
  if (paper == nullptr || width == nullptr || length == nullptr) return 0;
  const bool user = IsUserCode(code);
  // Codes that are neither user nor custom leave here, before any size is read from the settings.
  if (!user && code != PAPER_CODE_CUSTOM) {
    MdbSizePair minimum;
    if (mdb_GetPaperMinPrintSize(paper, &minimum) != MDB_OK) return 0;
    *width = minimum.width;
    *length = minimum.length;
    return 1;
  }
  LONG w = 0;
  LONG l = 0;
  const bool read = user ? uiu_ReadUserPaperSize(settings, printerData, code, &w, &l, codeType) != 0
                         : ReadCustomSize(settings, printerData, &w, &l);
  MdbSizePair first, second, minimum, maximum;
  // One failed read ends the call before width or length is written.
  if (!read || mdb_GetPaperMargins(paper, &first, &second) != MDB_OK ||
      mdb_GetPaperMinPrintSize(paper, &minimum) != MDB_OK || mdb_GetPaperMaxPrintSize(paper, &maximum) != MDB_OK) {
    return 0;
  }
  // Signed: a size smaller than its margins comes out below 0 and the minimum takes over, never a wrapped
  // length near 65535.
  w = w - first.width - second.width;
  l = l - first.length - second.length;
  // The maximum is applied first and the minimum last, so the minimum wins if the two conflict.
  // With margins of 50 and 50 and limits of 1000 and 1900, a width of 2100 becomes 2000 and then
  // 1900, while 900 becomes 800 and then 1000.
  w = std::max<LONG>(std::min<LONG>(w, maximum.width), minimum.width);
  l = std::max<LONG>(std::min<LONG>(l, maximum.length), minimum.length);
  *width = std::max<LONG>(w, 0);
  *length = std::max<LONG>(l, 0);
  return 1;
}

int uiu_GetPaperGeometry(DriverContext* context, void* settings, void* printerData, WORD code, WORD codeType,
                         PaperPair* size, PaperPair* printable, PaperPair* firstMargins, PaperPair* secondMargins)
{
  if (context == nullptr) return 0;
  bool sizeGiven = false;
  // A custom size that cannot be read is no error here: sizeGiven stays false and the record's own
  // size is used further down.
  if (code == PAPER_CODE_CUSTOM && size != nullptr) {
    LONG w = 0;
    LONG l = 0;
    if (ReadCustomSize(settings, printerData, &w, &l)) {
      Put(size, w, l);
      sizeGiven = true;
    }
  }
  // With a form list, codes from 512 up are answered from it and no model record is loaded.
  // Without one, the same code is looked up as a record below.
  if (cfg_HasPaperFormList(context) != 0 && code >= PAPER_CODE_FIRST_FORM) {
    LONG formSize[2] = {};
    LONG imageable[2] = {};
    LONG leftBottom[2] = {};
    LONG rightTop[2] = {};
    if (cfg_GetPaperFormGeometry(context, code, formSize, imageable, leftBottom, rightTop) != PFL_OK) return 0;
    if (!sizeGiven) Put(size, formSize[0], formSize[1]);
    Put(printable, imageable[0], imageable[1]);
    Put(firstMargins, leftBottom[0], leftBottom[1]);
    Put(secondMargins, rightTop[0], rightTop[1]);
    return 1;
  }
  // Declared before the lookup so that each return below frees the record.
  RecordGuard record;
  if (mdb_GetRecordById(MDB_FULL, context->model, context->linked, kPaperRecordType, code, 0, &record.p) != MDB_OK ||
      record.p == nullptr) {
    return 0;
  }
  if (size != nullptr && !sizeGiven) {
    // A user code takes its size from the settings, yet its margins and print limits still come
    // from the record loaded above.
    if (IsUserCode(code)) {
      LONG w = 0;
      LONG l = 0;
      if (uiu_ReadUserPaperSize(settings, printerData, code, &w, &l, codeType) == 0) return 0;
      Put(size, w, l);
    } else {
      MdbSizePair own;
      if (mdb_GetPaperSize(record.p, &own) != MDB_OK) return 0;
      Put(size, own.width, own.length);
    }
  }
  if (printable != nullptr) {
    LONG w = 0;
    LONG l = 0;
    // The loaded record is passed on, so the printable size uses the same margins and limits
    // without a second lookup.
    if (uiu_GetPrintableSize(settings, printerData, record.p, code, codeType, &w, &l) == 0) return 0;
    Put(printable, w, l);
  }
  if (firstMargins != nullptr || secondMargins != nullptr) {
    MdbSizePair first, second;
    if (mdb_GetPaperMargins(record.p, &first, &second) != MDB_OK) return 0;
    if (firstMargins != nullptr) *firstMargins = PairOf(first);
    if (secondMargins != nullptr) *secondMargins = PairOf(second);
  }
  return 1;
}

int uiu_TrimPaperName(WCHAR* text, int mode)
{
  if (text == nullptr) return 0;
  const std::u16string_view view(text);
  // The last parenthesis decides: mode 0 turns "A4 (x) (y)" into "A4 (x) " with the trailing blank
  // kept.
  const size_t open = view.rfind(u'(');
  switch (mode) {
    case PAPER_TRIM_AT_PAREN:
      if (open != std::u16string_view::npos) text[open] = 0;
      return 1;
    case PAPER_TRIM_NAME: {
      if (open == std::u16string_view::npos) return 1;
      text[open] = 0;
      WCHAR blank[4] = {};
      // The cut at the parenthesis is already made, so a failed string load merely leaves the
      // character before it in place. The test on open prevents a read before the start of a name
      // that begins with a parenthesis.
      if (open > 0 && uiu_LoadString(PAPER_STRING_NAME_BLANK, blank, 4) == 1 && text[open - 1] == blank[0]) {
        text[open - 1] = 0;
      }
      return 1;
    }
    case PAPER_TRIM_PAREN_PART: {
      const size_t close = view.rfind(u')');
      // A ")" before the last "(" closes nothing of it: the name stays whole.
      if (open == std::u16string_view::npos || close == std::u16string_view::npos || close < open) return 1;
      // The count covers the tail and its terminator. For "A(b)c" the length is 5 and close is 3,
      // so 2 characters move and the result is "Ac". The ranges can overlap, which memmove allows.
      std::memmove(text + open, text + close + 1, (view.size() - close) * sizeof(WCHAR));
      return 1;
    }
    default: return 0;
  }
}

int uiu_GetSourceArea(DriverContext* context, void* settings, void* printerData, WORD code, WORD codeType,
                      int wholePaper, LONG* width, LONG* length)
{
  if (width == nullptr || length == nullptr) return 0;
  PaperPair area{};
  // On the record path, parts passed as null are skipped and so cannot make the call fail.
  const int ok = wholePaper != 0
                     ? uiu_GetPaperGeometry(context, settings, printerData, code, codeType, &area, nullptr, nullptr,
                                            nullptr)
                     : uiu_GetPaperGeometry(context, settings, printerData, code, codeType, nullptr, &area, nullptr,
                                            nullptr);
  if (ok == 0) return 0;
  *width = area.first;
  *length = area.second;
  return 1;
}

int uiu_GetTargetArea(DriverContext* context, void* settings, void* printerData, WORD outputCode, WORD codeType,
                      int wholePaper, LONG* first, LONG* second)
{
  if (first == nullptr || second == nullptr) return 0;
  PaperPair size{}, printable{}, leftBottom{}, rightTop{};
  if (uiu_GetPaperGeometry(context, settings, printerData, outputCode, codeType, &size, &printable, &leftBottom,
                           &rightTop) == 0) {
    return 0;
  }
  LONG width = wholePaper != 0 ? size.first : printable.first;
  LONG length = wholePaper != 0 ? size.second : printable.second;
  LONG bindingOn = 0;
  LONG edge = 0;
  if (!ui_ReadSetting(settings, printerData, PAPER_SETTING_BINDING_ON, &bindingOn) ||
      !ui_ReadSetting(settings, printerData, PAPER_SETTING_BINDING_EDGE, &edge)) {
    return 0;
  }
  // The binding matters when it is switched on and an edge is chosen; otherwise its width is not
  // read.
  if (bindingOn != 0 && edge != 0) {
    LONG binding = 0;
    if (!ui_ReadSetting(settings, printerData, PAPER_SETTING_BINDING_WIDTH, &binding)) return 0;
    // For the whole paper the margins count as 0, so a binding of 150 comes off in full: 2100
    // becomes 1950.
    if (wholePaper != 0) leftBottom = rightTop = PaperPair{0, 0};
    const LONG left = leftBottom.first, bottom = leftBottom.second, right = rightTop.first, top = rightTop.second;
    switch (edge) {
      case 1: case 3:
        // With a size of 2100, margins of 50 on both sides and a binding of 150, the width becomes
        // 2100 - 50 - 150 = 1900. A binding of 50 or less already lies within the margin and
        // changes nothing. The result may fall below 0, which uiu_ComputeFitZoom refuses.
        if (left < binding) width = size.first - right - binding;
        break;
      case 2: case 7:
        if (right < binding) width = size.first - left - binding;
        break;
      case 4: case 8:
        if (bottom < binding) length = size.second - top - binding;
        break;
      case 5: case 6:
        if (top < binding) length = size.second - bottom - binding;
        break;
      default: break;
    }
  }
  LONG layout = 0;
  if (!ui_ReadSetting(settings, printerData, PAPER_SETTING_LAYOUT, &layout)) return 0;
  // The binding was taken off before this point, so it counts once for each sheet of the poster.
  if (layout == PAPER_LAYOUT_POSTER) {
    LONG grid = 0;
    if (!ui_ReadSetting(settings, printerData, PAPER_SETTING_GRID, &grid)) return 0;
    // This grid, 0x0102, swaps the axes: a sheet of 2100 by 2970 gives 2970 by 4200. A grid of
    // 0x0203 takes the other branch and gives 4200 by 8910, the high byte counting widths and the
    // low byte lengths.
    if (grid == PAPER_GRID_TWO_ACROSS) {
      *first = length;
      *second = 2 * width;
    } else {
      // Lengths stay below 65536 and grid factors below 256: the products fit 32 bits.
      *first = width * ((grid >> 8) & 0xFF);
      *second = length * (grid & 0xFF);
    }
    return 1;
  }
  *first = width;
  *second = length;
  return 1;
}

int uiu_ComputeFitZoom(DriverContext* context, void* settings, void* printerData, WORD code, WORD outputCode,
                       WORD codeType, LONG* percent)
{
  if (percent == nullptr) return 0;
  LONG whole = 0;
  if (!ui_ReadSetting(settings, printerData, PAPER_SETTING_WHOLE_PAPER, &whole)) return 0;
  // The value 1 selects the whole paper; other values, non-zero ones included, mean the printable
  // area.
  const int wholePaper = whole == 1 ? 1 : 0;
  LONG sw = 0, sl = 0, tw = 0, tl = 0;
  if (uiu_GetSourceArea(context, settings, printerData, code, codeType, wholePaper, &sw, &sl) == 0 ||
      uiu_GetTargetArea(context, settings, printerData, outputCode, codeType, wholePaper, &tw, &tl) == 0) {
    return 0;
  }
  // A binding margin wider than the paper leaves no area to fit into.
  if (sw <= 0 || sl <= 0 || tw <= 0 || tl <= 0) return 0;
  // A target of 2970 over a source of 2100 gives 1414 per mille, then 1419 / 10 = 141 percent. The
  // product needs 64 bits because a poster target of 65535 x 255 times 1000 exceeds 32.
  const LONGLONG across = (static_cast<LONGLONG>(tw) * kPerMille / sw + 5) / 10;
  // The smaller ratio is taken below so that the document fits both ways: 141 across and 70 down
  // yield 70. A very small target can round to 0 and still count as success.
  const LONGLONG down = (static_cast<LONGLONG>(tl) * kPerMille / sl + 5) / 10;
  *percent = static_cast<LONG>(std::min(std::min(across, down), static_cast<LONGLONG>(0x7FFFFFFF)));
  return 1;
}

int uiu_GetEffectiveZoom(ItemContext* context, LONG* percent)
{
  if (context == nullptr || percent == nullptr) return 0;
  void* settings = context->settings;
  void* printerData = context->printerData;
  LONG manual = 0;
  if (!ui_ReadSetting(settings, printerData, PAPER_SETTING_MANUAL_ZOOM, &manual)) return 0;
  // The manual value is returned as stored, with no paper lookup and no range check here.
  if (manual != 0) return ui_ReadSetting(settings, printerData, PAPER_SETTING_ZOOM, percent) ? 1 : 0;
  LONG paper = 0;
  LONG output = 0;
  if (!ui_ReadSetting(settings, printerData, PAPER_SETTING_PAPER, &paper) ||
      !ui_ReadSetting(settings, printerData, PAPER_SETTING_OUTPUT, &output)) {
    return 0;
  }
  // The marker is replaced before the lookup, as it would otherwise be taken for a paper code of
  // 267.
  if (output == PAPER_OUTPUT_SAME) output = paper;
  const WORD type = SettingType(settings, printerData, PAPER_SETTING_PAPER);
  return uiu_ComputeFitZoom(context->driver, settings, printerData, static_cast<WORD>(paper),
                            static_cast<WORD>(output), type, percent);
}

int uiu_BuildPaperInfoText(ItemContext* context, WCHAR text[PAPER_INFO_CHARS])
{
  if (context == nullptr || text == nullptr) return 0;
  // The text starts empty because its parts are appended one by one. If a later step fails, the
  // buffer may already hold the paper name.
  text[0] = 0;
  LONG pages = 0;
  LONG layout = 0;
  LONG output = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_PAGES_PER_SHEET, &pages) ||
      !ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_LAYOUT, &layout) ||
      !ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_OUTPUT, &output)) {
    return 0;
  }
  WCHAR name[PAPER_INFO_CHARS] = {};
  const WCHAR* option = nullptr;
  if (sheet_GetCurrentOptionText(context, PAPER_SETTING_PAPER, &option) == 0 || option == nullptr) return 0;
  (void)uiu_AppendTextLimited(name, option, PAPER_INFO_CHARS);
  // Names keep their parenthesised part when the driver has a form list.
  if (cfg_HasPaperFormList(context->driver) == 0) (void)uiu_TrimPaperName(name, PAPER_TRIM_NAME);
  (void)uiu_AppendTextLimited(text, name, PAPER_INFO_CHARS);
  if (output != PAPER_OUTPUT_SAME) {
    WCHAR separator[kSeparatorChars + 1] = {};
    if (uiu_LoadString(PAPER_STRING_TO, separator, kSeparatorChars + 1) == 0 ||
        sheet_GetCurrentOptionText(context, PAPER_SETTING_OUTPUT, &option) == 0 || option == nullptr) {
      return 0;
    }
    // The buffer is reused, so the first name is cleared before the output name is appended.
    name[0] = 0;
    (void)uiu_AppendTextLimited(name, option, PAPER_INFO_CHARS);
    (void)uiu_TrimPaperName(name, PAPER_TRIM_NAME);
    (void)uiu_AppendTextLimited(text, separator, PAPER_INFO_CHARS);
    (void)uiu_AppendTextLimited(text, name, PAPER_INFO_CHARS);
  }
  WCHAR zoom[kZoomChars + 1] = {};
  // Several pages per sheet or a booklet get a fixed text, and no zoom is computed for them.
  if (pages != 1 || layout == PAPER_LAYOUT_BOOKLET) {
    if (uiu_LoadString(PAPER_STRING_NO_ZOOM, zoom, kZoomChars + 1) == 0) return 0;
  } else {
    LONG percent = 0;
    WCHAR* formatted = nullptr;
    if (uiu_GetEffectiveZoom(context, &percent) == 0 ||
        uiu_FormatResourceString(nullptr, &formatted, kZoomChars + 1, PAPER_STRING_ZOOM,
                                 {FormatArg(percent)}) == 0) {
      return 0;
    }
    (void)uiu_AppendTextLimited(zoom, formatted, kZoomChars + 1);
    // The formatted string is released here, after its text has been appended to the local buffer.
    GlobalFree(formatted);
  }
  (void)uiu_AppendTextLimited(text, zoom, PAPER_INFO_CHARS);
  return 1;
}

LONG_PTR uiu_PaperInfoItemHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  const ItemHandler classHandler = sheet_GetClassDefaultHandler(context);
  // The class handler runs first and its result is returned on each path below, so this handler
  // adds effects without changing the answer.
  const LONG_PTR result =
      classHandler != nullptr ? classHandler(context, message, wParam, lParam, item, classData) : 0;
  if (context == nullptr || item == nullptr) return result;
  HWND page = context->pageWindow;
  HWND label = GetDlgItem(page, item->controlId);
  SheetState* state = sheet_GetPageState(page);
  const DriverContext* driver = context->driver;
  // For these models the label is hidden at initialisation and gets neither text nor a tooltip
  // here.
  if (driver != nullptr && mdb_IsModelType3Or4(driver->model)) {
    if (message == WM_INITDIALOG && label != nullptr) ShowWindow(label, SW_HIDE);
    return result;
  }
  HWND tooltip = sheet_GetTooltipWindow(state, context->pageKind);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = page;
  // The page window and this id together identify the tool, so the later messages must carry the
  // same pair as TTM_ADDTOOLW.
  tool.uId = static_cast<UINT_PTR>(item->controlId);
  if (message == WM_INITDIALOG) {
    (void)sheet_SetPaperInfoText(state, u"");
    if (tooltip != nullptr) {
      WCHAR empty[1] = {};
      tool.lpszText = empty;
      // The rectangle is still zero, so the tip covers no area until the first refresh sets one.
      SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return result;
  }
  const bool refresh = message == UIU_MESSAGE_REFRESH ||
                       static_cast<int>(ctl_NotifyCode(message, lParam)) == UIU_NOTIFY_REFRESH;
  if (!refresh || label == nullptr) return result;
  WCHAR text[PAPER_INFO_CHARS] = {};
  if (uiu_BuildPaperInfoText(context, text) == 0) return result;
  SetWindowTextW(label, text);
  if (tooltip != nullptr) {
    RECT rect{};
    GetWindowRect(label, &rect);
    // The tool rectangle must be in client coordinates of the page; a RECT is mapped as its two
    // corner points.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
    tool.rect = rect;
    SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    (void)sheet_SetPaperInfoText(state, text);
    const WCHAR* stored = nullptr;
    // The tip gets the text read back from the sheet state, not the local buffer, which ends with
    // this call.
    if (sheet_GetPaperInfoText(state, &stored) != 0 && stored != nullptr) {
      tool.lpszText = const_cast<WCHAR*>(stored);
      SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  return result;
}
