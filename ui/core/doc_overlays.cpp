// Page margins at every page start, and the stamp and annotation overlays drawn on the printer DC at every page
// end and at the end of the document, between the renderer's private brackets.
#include "ui/core/doc_overlays.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "ui/core/doc_start.h"
#include "ui/core/document_events.h"
#include "ui/core/setting_io.h"
#include "win/arithmetic.h"
#include "win/error.h"
#include "win/gdi_raster.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/system.h"

namespace {

constexpr DWORD kBracketOpen = 1;
constexpr DWORD kBracketClose = 0;
constexpr LONG kPointsPerInch = 72;
constexpr double kItalicSlant = 0.2679492;  // tan 15 degrees: how far an italic text leans out
constexpr double kBoxGrowth = 1.2;
// The pen's share of the font height in pixels. A 48-point font at 600 dpi is 400 pixels high, so
// weight 700 gets a pen of 28 and every other weight, heavier ones included, a pen of 24.
constexpr double kBoldPenShare = 0.07;
constexpr double kPenShare = 0.06;
constexpr LONG kBoldWeight = 700;
constexpr int kCounterFormatChars = 10;
constexpr int kCounterTextChars = 32;
constexpr DWORD kAnnotationCapability = CAPBIT_BASE | 53;
constexpr LONG kAnnotationPlaceSheet = 2;
constexpr int kUserTextLimit = 63;
constexpr int kIdentityTextLimit = 31;
constexpr DWORD kDocumentChars = 260;
constexpr DWORD kLogFontBytes = sizeof(LOGFONTW);
constexpr WCHAR kJoin[] = u" : ";

// Account settings behind the user-and-computer item.
constexpr WORD kIdAnnotateIdentity = 1297;
constexpr WORD kIdAccountMode = 5163;
constexpr WORD kIdPromptAdmin = 5164;
constexpr WORD kIdPromptUser = 5165;
constexpr WORD kIdPromptId = 5174;
constexpr WORD kIdAccountSource = 5178;
constexpr WORD kIdAccountId = 5150;
constexpr WORD kIdUserSource = 5127;
constexpr WORD kIdUserId = 5121;
// The value of either source setting (5178 or 5127) that makes doc_AddAnnotationUserText print the
// stored id text instead of the name from the spooler's job.
constexpr LONG kStoredIdentity = 7;
constexpr DWORD kCapUserOnly = 0x2000000;

// The renderer's answer is received but dropped: the result only tells whether the escape went
// through. Callers that need the answer call doc_SendEscape themselves.
bool SendValue(HDC dc, ULONG code, DWORD value)
{
  DWORD answer = 0;
  return doc_SendEscape(dc, code, &value, sizeof value, &answer, sizeof answer);
}

// A failed read and a stored value equal to the fallback look the same to the caller. Use
// SettingIs where an unreadable setting must not pass for a real value.
LONG Setting(void* settings, void* printerData, WORD id, LONG fallback = 0)
{
  LONG value = 0;
  return ui_ReadSetting(settings, printerData, id, &value) ? value : fallback;
}

// An unreadable setting matches nothing, not even an expected 0, so an annotation item whose
// switch cannot be read counts as off.
bool SettingIs(void* settings, void* printerData, WORD id, LONG expected)
{
  LONG value = 0;
  return ui_ReadSetting(settings, printerData, id, &value) && value == expected;
}

// A setting held behind a pointer (text or font); null when it cannot be read.
const void* PointerSetting(void* settings, void* printerData, WORD id, WORD expectedType)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The type is checked before the slot is taken for a pointer: with a number in it, the bytes
  // would be used as an address. The pointer is then copied out with memcpy because a byte array
  // has no guaranteed pointer alignment.
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK || type != expectedType) {
    return nullptr;
  }
  const void* pointer = nullptr;
  std::memcpy(&pointer, slot, sizeof pointer);
  return pointer;
}

// A text field read up to its terminator or the field's end, whichever comes first: a field filled to the last
// character has no terminator of its own.
std::u16string TextSetting(void* settings, void* printerData, WORD id)
{
  const auto* text = static_cast<const WCHAR*>(PointerSetting(settings, printerData, id, DDM_WSTR));
  const SettingIndexEntry entry = ddm_IndexOf(id);
  // The length limit comes from the setting's range table. A field of 128 bytes yields at most 64
  // characters, and an id without a row or a slot yields 0 bytes and therefore an empty text.
  const LONG bytes = entry.row >= 0 && entry.slot != kDdmNoSlot
                         ? g_ddmSettingRanges[entry.row].slots[entry.slot].maxBytes
                         : 0;
  std::u16string out;
  for (LONG i = 0; text != nullptr && i < bytes / static_cast<LONG>(sizeof(WCHAR)) && text[i] != 0; ++i)
    out.push_back(text[i]);
  return out;
}

// On failure the caller's font is left untouched. On success the face name is cut at its last
// character, because a stored name that fills the field would otherwise reach GDI without a
// terminator.
bool FontSetting(void* settings, WORD id, LOGFONTW* font)
{
  const void* stored = PointerSetting(settings, nullptr, id, DDM_LOGFONT);
  if (stored == nullptr) return false;
  std::memcpy(font, stored, kLogFontBytes);
  font->lfFaceName[LF_FACESIZE - 1] = 0;
  return true;
}

// The renderer's copy of the job's settings.
bool ReadRendererSettings(HDC dc, std::vector<BYTE>* settings)
{
  settings->assign(kSettingsRecordSize, 0);
  return doc_SendEscape(dc, DRVESC_GET_SETTINGS, nullptr, 0, settings->data(), settings->size());
}

// The query is cleared before the escape, so a failed call does not leave geometry or flags from
// an earlier event in it.
bool Query(HDC dc, DWORD event, OverlayQuery* query)
{
  *query = {};
  return doc_SendEscape(dc, DRVESC_OVERLAY_QUERY, &event, sizeof event, query, sizeof *query);
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
LONG Round(double v) { return static_cast<LONG>(std::lround(v)); }

POINT ToPoint(PlacementPoint p) { return POINT{Round(p.x), Round(p.y)}; }

// The status of the placement call is dropped; the result starts at (0, 0), so the caller never
// sees an uninitialised point.
PlacementPoint Place(const PlacementTransform& t, PlacementPoint point, LONG index)
{
  PlacementPoint out{};
  (void)util_PlacePoint(&t, point, index, &out);
  return out;
}

// The GDI objects of one overlay text, given back and deleted when it ends.
class OverlayObjects {
 public:
  // The DC is saved before anything is changed, so build this object before the first mapping,
  // clipping or colour call: whatever was set earlier stays after the destructor.
  explicit OverlayObjects(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
  // The order matters. The old objects are selected back first because GDI does not delete a pen
  // or brush that is still selected; then the created ones are deleted, and last the DC returns to
  // its saved state. Null handles and a failed SaveDC (0) are skipped, so a half-finished setup is
  // cleaned up too.
  ~OverlayObjects()
  {
    if (oldFont_ != nullptr) SelectObject(dc_, oldFont_);
    if (oldPen_ != nullptr) SelectObject(dc_, oldPen_);
    if (oldBrush_ != nullptr) SelectObject(dc_, oldBrush_);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(pen_), static_cast<HGDIOBJ>(brush_)}) {
      if (o != nullptr) DeleteObject(o);
    }
    if (saved_ != 0) RestoreDC(dc_, saved_);
  }
  // Copying is forbidden because two copies would delete the same handles and restore the same
  // saved state twice.
  OverlayObjects(const OverlayObjects&) = delete;
  OverlayObjects& operator=(const OverlayObjects&) = delete;

  // Call it once per object: a second call would overwrite the handle of the first font, which
  // then could not be deleted.
  bool SelectFont(const LOGFONTW& font)
  {
    font_ = CreateFontIndirectW(&font);
    if (font_ != nullptr) oldFont_ = SelectObject(dc_, font_);
    return font_ != nullptr;
  }
  bool SelectFrame(LONG penWidth, COLORREF colour)
  {
    pen_ = CreatePen(PS_SOLID, static_cast<int>(penWidth), colour);
    // The hollow brush makes Polygon and Ellipse draw an outline only. The frame is drawn after
    // its text, so a filled shape would cover the text.
    const LOGBRUSH hollow{BS_NULL, 0, 0};
    brush_ = CreateBrushIndirect(&hollow);
    // Both handles are already in the members here, so when only one of the two was created the
    // destructor still deletes it.
    if (pen_ == nullptr || brush_ == nullptr) return false;
    oldPen_ = SelectObject(dc_, pen_);
    oldBrush_ = SelectObject(dc_, brush_);
    return true;
  }

 private:
  HDC dc_;
  int saved_;
  HFONT font_ = nullptr;
  HPEN pen_ = nullptr;
  HBRUSH brush_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  HGDIOBJ oldBrush_ = nullptr;
};

// The items of the AnnotationInfo in drawing order, with their texts.
std::u16string ItemText(const AnnotationInfo& info, int item)
{
  // The item number is shared: it indexes info.items, and added to the first switch id and the
  // first position id it gives the item's own settings. A new order here must be carried through
  // all three.
  switch (item) {
    case 0: return info.user;
    case 1: return info.identity;
    case 2: return info.document;
    case 3: {
      WCHAR format[kCounterFormatChars + 1] = {};
      const HMODULE resources = sys_GetResourceModule();
      if (resources == nullptr || LoadStringW(resources, DOC_IDS_COUNTER_FORMAT, format, kCounterFormatChars + 1) <= 0) {
        return {};
      }
      WCHAR counter[kCounterTextChars] = {};
      (void)util_FormatPositional(counter, kCounterTextChars, format, {static_cast<LONG>(info.pageNumber)});
      return counter;
    }
    case 4: return info.date;
    default: return info.time;
  }
}

// Copies at most `chars` characters and zero-fills the rest of a field of chars + 1.
void CopyField(WCHAR* out, DWORD chars, LPCWSTR text)
{
  // The second loop runs up to and including index `chars`, so the field ends in a terminator even
  // when the text was cut. A null text clears the whole field.
  DWORD i = 0;
  for (; text != nullptr && i < chars && text[i] != 0; ++i) out[i] = text[i];
  for (; i <= chars; ++i) out[i] = 0;
}

// The position ids follow each other in item order. An unreadable one gives 0, which is a real
// position; -1 is kept for items that are not drawn.
SHORT Position(void* settings, int item)
{
  return static_cast<SHORT>(Setting(settings, nullptr, static_cast<WORD>(DOC_SETTING_ANNOTATION_POSITION + item)));
}

}  // namespace

// ---- Page margins --------------------------------------------------------------------------------------------

int doc_SendPageMargins(HANDLE printer, HDC dc)
{
  if (dc == nullptr) return -1;
  std::vector<BYTE> settings;
  if (!ReadRendererSettings(dc, &settings)) return -1;
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr || state->context == nullptr) return -1;
  // The job's printer data, read when the document started, serves every page: reading it again went through
  // the printer's store (and the user's) at each page, and the renderer keeps its own for the whole job anyway.
  std::vector<BYTE> printerData;
  if (state->printerDataLoaded != 0) {
    printerData.assign(state->printerData, state->printerData + kPrinterDataSize);
  } else {
    printerData.assign(kPrinterDataSize, 0);
    if (store_LoadPrinterData(printer, printerData.data(), state->context) == 0) return -1;
  }
  // The defaults are sent as they stand when the paper size cannot be read, has no paper id, or
  // has no margins on record. Missing margins therefore do not fail the page; only a failed escape
  // does.
  PageMarginRecord record{DOC_DEFAULT_PAPER_ID, DOC_DEFAULT_MARGIN, DOC_DEFAULT_MARGIN, DOC_DEFAULT_MARGIN,
                          DOC_DEFAULT_MARGIN};
  LONG paperSize = 0;
  WORD paperId = 0;
  if (ui_ReadSetting(settings.data(), printerData.data(), DOC_SETTING_PAPER_SIZE, &paperSize) &&
      cfg_PaperIdFromFormIndexIn(state->context, printer, settings.data(), printerData.data(),
                                 static_cast<DWORD>(paperSize), &paperId) == 1) {
    const LONG perUser = Setting(settings.data(), printerData.data(), DOC_SETTING_MARGINS_PER_USER);
    SHORT margins[4] = {};
    // Unlike most calls here, this one reports success with 0.
    if (doc_GetPaperMargins(printer, paperId, perUser != 0 ? 1 : 0, margins) == 0) {
      record = {paperId, static_cast<WORD>(margins[0]), static_cast<WORD>(margins[1]), static_cast<WORD>(margins[2]),
                static_cast<WORD>(margins[3])};
    }
  }
  return doc_SendEscape(dc, DRVESC_SET_PAGE_MARGINS, &record, sizeof record, nullptr, 0) ? 1 : -1;
}

// ---- Overlays ------------------------------------------------------------------------------------------------

int doc_DrawPageOverlays(HANDLE printer, HDC dc, DWORD event)
{
  if (dc == nullptr) return -1;
  OverlayQuery query{};
  // A renderer that does not answer, or has nothing due, ends the call with 1: the page simply
  // gets no overlay. The settings are fetched only after this check, which spares pages without
  // overlays a copy of the whole record.
  if (!Query(dc, event, &query)) return 1;
  if (doc_ExtraSheetDue(query) == 0 && doc_StampDue(query) == 0 && query.annotation == 0) return 1;
  std::vector<BYTE> settings;
  if (!ReadRendererSettings(dc, &settings)) return 1;
  const bool endOfDocument = event != 0;
  int result = 1;
  bool extraSheet = false;
  if (doc_StampDue(query) != 0) result = doc_DrawStampOverlay(dc, settings.data(), query);
  // During the document this stamp goes on the page just finished. At the end of the document no
  // page is open, so a sheet is started for it first.
  if (doc_ExtraSheetDue(query) != 0) {
    if (endOfDocument) {
      // The sheet is ended even when it could not be begun, because doc_BeginExtraSheet has called
      // StartPage before its escape can fail.
      if (doc_BeginExtraSheet(dc) != 1) {
        (void)doc_EndExtraSheet(dc);
        return result;
      }
      extraSheet = true;
    }
    result = doc_DrawStampOverlay(dc, settings.data(), query);
  }
  if (query.annotation != 0) {
    // A sheet already opened for the stamp is used again, so stamp and annotation share one extra
    // sheet at the end of the document.
    if (endOfDocument && !extraSheet) {
      if (doc_BeginExtraSheet(dc) != 1) {
        (void)doc_EndExtraSheet(dc);
        return result;
      }
      extraSheet = true;
    }
    result = doc_DrawAnnotationOverlay(printer, dc, settings.data(), query, event);
  }
  if (extraSheet) (void)doc_EndExtraSheet(dc);
  return result;
}

// The page is started before the renderer is told about the extra sheet, and the result reflects
// only the escape. After either result the caller has to call doc_EndExtraSheet.
int doc_BeginExtraSheet(HDC dc)
{
  (void)StartPage(dc);
  const DWORD on = 1;
  return doc_SendEscape(dc, DRVESC_EXTRA_SHEET, &on, sizeof on, nullptr, 0) ? 1 : 0;
}

int doc_EndExtraSheet(HDC dc)
{
  (void)EndPage(dc);
  const DWORD off = 0;
  return doc_SendEscape(dc, DRVESC_EXTRA_SHEET, &off, sizeof off, nullptr, 0) ? 1 : 0;
}

int doc_DrawStampOverlay(HDC dc, void* settings, const OverlayQuery& query)
{
  int result = -1;
  if (SendValue(dc, DRVESC_STAMP_BRACKET, kBracketOpen)) {
    // Tiling overrides the position setting with 0, the position that doc_DrawOverlayText repeats
    // with an offset sent per copy. It also selects the area: a tiled stamp is laid out on the
    // physical area, a single one on the logical area.
    const bool tiled = Setting(settings, nullptr, DOC_SETTING_STAMP_TILED) != 0;
    const WORD position = tiled ? 0 : static_cast<WORD>(Setting(settings, nullptr, DOC_SETTING_STAMP_POSITION));
    LOGFONTW font{};
    const std::u16string text = TextSetting(settings, nullptr, DOC_SETTING_STAMP_TEXT);
    if (FontSetting(settings, DOC_SETTING_STAMP_FONT, &font)) {
      result = doc_DrawOverlayText(dc, query, Setting(settings, nullptr, DOC_SETTING_RESOLUTION), position, font,
                                   text.c_str(), static_cast<COLORREF>(Setting(settings, nullptr, DOC_SETTING_STAMP_COLOUR)),
                                   !tiled, static_cast<int>(Setting(settings, nullptr, DOC_SETTING_STAMP_FRAME)));
    }
  }
  // Closed whatever happened: a bracket the renderer did not open is closed without harm.
  (void)SendValue(dc, DRVESC_STAMP_BRACKET, kBracketClose);
  return result;
}

int doc_DrawAnnotationOverlay(HANDLE printer, HDC dc, void* settings, const OverlayQuery& query, DWORD event)
{
  AnnotationInfo info{};
  // The renderer's own annotation comes first. Only when it has none is one built from the job,
  // into a cleared record, since the failed escape may have written part of it.
  if (!doc_SendEscape(dc, DRVESC_GET_ANNOTATION, nullptr, 0, &info, sizeof info)) {
    info = {};
    if (doc_BuildAnnotationInfo(printer, dc, &info, settings) != 1) return -1;
  }
  // Nothing is switched on. This return comes before the bracket is opened, so there is none to
  // close.
  if (info.flag == 0) return 1;
  int result = -1;
  DWORD open = 0;
  const DWORD value = kBracketOpen;
  if (doc_SendEscape(dc, DRVESC_ANNOTATION_BRACKET, &value, sizeof value, &open, sizeof open)) {
    result = 1;
    const auto colour = static_cast<COLORREF>(Setting(settings, nullptr, DOC_SETTING_ANNOTATION_COLOUR));
    const LONG resolution = Setting(settings, nullptr, DOC_SETTING_RESOLUTION);
    LOGFONTW font{};
    (void)FontSetting(settings, DOC_SETTING_ANNOTATION_FONT, &font);
    const LONG place = Setting(settings, nullptr, DOC_SETTING_ANNOTATION_PLACE);
    const LONG perSheet = Setting(settings, nullptr, DOC_SETTING_PAGES_PER_SHEET);
    DocumentJobState* state = doc_FindJobState(printer);
    const bool capability = state != nullptr && state->context != nullptr &&
                            mdb_ModelHasCapability(state->context->model, kAnnotationCapability) != 0;
    // The logical area is used only when the place setting is 2, one page goes on a sheet and the
    // model has capability 53; in the other cases the physical area counts.
    const bool pageArea = place == kAnnotationPlaceSheet && perSheet == 1 && capability;
    OverlayQuery current = query;
    for (int item = 0; item < static_cast<int>(kAnnotationItems); ++item) {
      const SHORT position = info.items[item];
      if (position == -1) continue;
      // Items sharing a position print once, joined in item order; the text grows with its parts.
      std::u16string text = ItemText(info, item);
      // With the user and the date both at position 3, the user's turn draws "user : date" and
      // sets the date's position to -1, so the outer loop skips it later. An empty identity (item
      // 1) is left out, which avoids a separator with nothing after it; other empty parts keep
      // theirs.
      for (int later = item + 1; later < static_cast<int>(kAnnotationItems); ++later) {
        if (info.items[later] != position) continue;
        const std::u16string part = ItemText(info, later);
        if (later != 1 || !part.empty()) text += kJoin + part;
        info.items[later] = -1;
      }
      // For several pages on a sheet the geometry is asked for again before each text. A failed
      // query leaves the loop, not the function, so the bracket is still closed.
      if (place == kAnnotationPlaceSheet && perSheet != 1 && !Query(dc, event, &current)) break;
      result = doc_DrawOverlayText(dc, current, resolution, static_cast<WORD>(position), font, text.c_str(), colour,
                                   pageArea, DOC_FRAME_NONE);
      if (result == -1) break;
    }
  }
  (void)SendValue(dc, DRVESC_ANNOTATION_BRACKET, kBracketClose);
  return result;
}

// ---- The annotation from the spooler's job -------------------------------------------------------------------

int doc_BuildAnnotationInfo(HANDLE printer, HDC dc, void* out, void* settings)
{
  if (out == nullptr) return 0;
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr) return 0;
  AnnotationInfo info{};
  std::memcpy(&info, state->annotation, sizeof info);
  // A set flag means the job's texts are already stored, so the spooler is not asked again. Only
  // the positions and the page number are renewed, because they depend on the current settings and
  // page.
  if (info.flag != 0) {
    // The start of the document leaves the positions to the renderer: items the settings switch off are not
    // drawn, the others go where the settings place them (never tiled over the sheet as position 0 would).
    for (int item = 0; item < static_cast<int>(kAnnotationItems); ++item) {
      const bool on = SettingIs(settings, nullptr, static_cast<WORD>(DOC_SETTING_ANNOTATE_USER + item), 1);
      info.items[item] = on ? Position(settings, item) : SHORT{-1};
    }
    (void)doc_AddPageCounterText(dc, &info, settings);
    std::memcpy(state->annotation, &info, sizeof info);
    std::memcpy(out, &info, sizeof info);
    return 1;
  }
  BYTE* buffer = doc_GetSpoolJobInfo(printer, dc, 1);
  if (buffer == nullptr) return 0;
  // The copy's text pointers still lead into `buffer`, so the buffer must live until the user,
  // identity, document and date items have been copied out.
  JOB_INFO_1W job{};
  std::memcpy(&job, buffer, sizeof job);
  info = {};
  // The cleared record would put every item at position 0, which is a drawable one; -1 marks them
  // all as off until a switch turns them on.
  for (SHORT& position : info.items) position = -1;
  if (SettingIs(settings, nullptr, DOC_SETTING_ANNOTATE_USER, 1)) {
    (void)doc_CopyTextLimited(job.pUserName, info.user, kUserTextLimit);
    info.items[0] = Position(settings, 0);
    info.flag = 1;
  }
  (void)doc_AddAnnotationUserText(printer, dc, &info, settings, &job);
  if (SettingIs(settings, nullptr, static_cast<WORD>(DOC_SETTING_ANNOTATE_USER + 2), 1)) {
    CopyField(info.document, kDocumentChars, job.pDocument);
    info.items[2] = Position(settings, 2);
    info.flag = 1;
  }
  (void)doc_AddPageCounterText(dc, &info, settings);
  (void)doc_AddSubmitDateTime(&info, settings, &job);
  // Storing the record lets the next page take the short path above. With every item off the flag
  // stays 0, and the next call asks the spooler again.
  std::memcpy(state->annotation, &info, sizeof info);
  std::memcpy(out, &info, sizeof info);
  GlobalFree(buffer);
  return 1;
}

// The job record is returned in a block that the caller frees with GlobalFree. Null stands for no
// job, an id of 0 included, or for any failed step.
BYTE* doc_GetSpoolJobInfo(HANDLE printer, HDC dc, DWORD level)
{
  DWORD jobId = 0;
  if (!doc_SendEscape(dc, DRVESC_GET_JOB_ID, nullptr, 0, &jobId, sizeof jobId) || jobId == 0) return nullptr;
  DWORD needed = 0;
  // The first call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER, which
  // supplies the size. Success or another error here gives no usable size.
  if (GetJobW(printer, jobId, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed == 0) {
    return nullptr;
  }
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (buffer == nullptr) return nullptr;
  if (!GetJobW(printer, jobId, level, buffer, needed, &needed)) {
    GlobalFree(buffer);
    return nullptr;
  }
  return buffer;
}

// Called for stored annotations as well, since the number changes with each page. When the counter
// is switched off it answers 1 and leaves the record alone. Only the low 16 bits of the number are
// kept.
int doc_AddPageCounterText(HDC dc, AnnotationInfo* info, void* settings)
{
  if (!SettingIs(settings, nullptr, DOC_SETTING_ANNOTATE_COUNTER, 1)) return 1;
  DWORD counter = 0;
  if (!doc_SendEscape(dc, DRVESC_QUERY_PAGE_NUMBER, nullptr, 0, &counter, sizeof counter)) return 0;
  info->pageNumber = static_cast<WORD>(counter);
  info->flag = 1;
  info->items[3] = Position(settings, 3);
  return 1;
}

int doc_AddSubmitDateTime(AnnotationInfo* info, void* settings, const JOB_INFO_1W* job)
{
  const bool date = SettingIs(settings, nullptr, DOC_SETTING_ANNOTATE_DATE, 1);
  const bool time = SettingIs(settings, nullptr, DOC_SETTING_ANNOTATE_TIME, 1);
  if (!date && !time) return 1;
  FILETIME utc{};
  FILETIME local{};
  SYSTEMTIME submitted{};
  // The spooler gives the submission time in UTC, and the conversion to local time works on
  // FILETIME, hence the way there and back. A failure leaves the record without date and time
  // positions, so neither is drawn.
  if (job == nullptr || !SystemTimeToFileTime(&job->Submitted, &utc) || !FileTimeToLocalFileTime(&utc, &local) ||
      !FileTimeToSystemTime(&local, &submitted)) {
    return 0;
  }
  if (doc_FormatAnnotationDateTime(submitted, date ? info->date : nullptr, time ? info->time : nullptr) != 1) return 0;
  if (date) info->items[4] = Position(settings, 4);
  if (time) info->items[5] = Position(settings, 5);
  info->flag = 1;
  return 1;
}

// Picks one identity text. With the user-only capability a prompt setting of 1 comes first, then
// the stored id, then the job's user name. Without it the choice is the stored id or the user and
// machine names joined as user\machine. A non-zero account mode selects the account settings, zero
// the user settings.
int doc_AddAnnotationUserText(HANDLE printer, HDC dc, AnnotationInfo* info, void* settings, const JOB_INFO_1W* job)
{
  if (!SettingIs(settings, nullptr, kIdAnnotateIdentity, 1)) return 1;
  std::vector<BYTE> printerData(kPrinterDataSize, 0);
  if (!doc_SendEscape(dc, DRVESC_GET_PRINTER_DATA, nullptr, 0, printerData.data(), printerData.size())) return 0;
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr || state->context == nullptr) return 0;
  void* data = printerData.data();
  const LONG mode = Setting(settings, data, kIdAccountMode);
  const bool accountOn = mode != 0;
  const bool stored = Setting(settings, data, accountOn ? kIdAccountSource : kIdUserSource) == kStoredIdentity;
  const LPCWSTR user = job != nullptr && job->pUserName != nullptr ? job->pUserName : u"";
  std::u16string text;
  if (mdb_ModelHasCapability(state->context->model, kCapUserOnly) != 0) {
    if (Setting(settings, data, accountOn ? kIdPromptUser : kIdPromptAdmin) == 1) {
      text = TextSetting(settings, data, kIdPromptId);
    } else if (stored) {
      text = TextSetting(settings, data, accountOn ? kIdAccountId : kIdUserId);
    } else {
      text = user;
    }
  } else if (stored) {
    text = TextSetting(settings, data, accountOn ? kIdAccountId : kIdUserId);
  } else {
    text = std::u16string(user) + u"\\" + (job != nullptr && job->pMachineName != nullptr ? job->pMachineName : u"");
  }
  (void)doc_CopyTextLimited(text.c_str(), info->identity, kIdentityTextLimit);
  info->items[1] = Position(settings, 1);
  info->flag = 1;
  return 1;
}

// ---- Drawing -----------------------------------------------------------------------------------------------

int doc_OverlayFrameCorners(const PlacementTransform& placement, int frame, PlacementPoint origin,
                            PlacementPoint size, FLOAT penWidth, LONG index, PlacementPoint corners[4])
{
  // GDI centres the pen on the line, so half its width is taken off every side to keep the outer
  // edge inside the box. A box of 124 x 28 at the origin with pen 4 runs from (2, 2) to (122, 26).
  const FLOAT half = penWidth / 2;
  if (frame == DOC_FRAME_ELLIPSE) {
    // Only the centre goes through the placement; the bounds are then built around it unrotated,
    // because GDI ellipses are parallel to the axes. The caller passes a square size, so the shape
    // is a circle and a turned text needs no turned frame.
    const PlacementPoint centre = Place(placement, {origin.x + size.x / 2, origin.y + size.y / 2}, index);
    corners[0] = {centre.x - size.x / 2 + half, centre.y - size.y / 2 + half};
    corners[1] = {centre.x + size.x / 2 - half, centre.y + size.y / 2 - half};
    return 1;
  }
  if (frame != DOC_FRAME_BOX) return 0;
  const FLOAT left = origin.x + half;
  const FLOAT top = origin.y + half;
  const FLOAT right = origin.x + size.x - half;
  const FLOAT bottom = origin.y + size.y - half;
  // The corners go round the outline in order, so the polygon does not cross itself, and each is
  // placed separately, so the box turns with its text.
  const PlacementPoint box[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 4; ++i) corners[i] = Place(placement, box[i], index);
  return 1;
}

int doc_DrawOverlayText(HDC dc, const OverlayQuery& query, LONG resolution, WORD position, const LOGFONTW& font,
                        LPCWSTR text, COLORREF colour, bool pageArea, int frame)
{
  if (dc == nullptr || text == nullptr) return -1;
  OverlayObjects objects(dc);
  (void)SetMapMode(dc, MM_TEXT);
  (void)SetTextAlign(dc, TA_LEFT);
  (void)SetViewportOrgEx(dc, 0, 0, nullptr);
  (void)SetBkMode(dc, TRANSPARENT);
  (void)SelectClipRgn(dc, nullptr);
  // The overlay is laid out in device pixels: a world transform the application left is set aside until the
  // DC is restored (in the compatible mode there is none and the call changes nothing).
  const XFORM identity{1, 0, 0, 1, 0, 0};
  (void)SetWorldTransform(dc, &identity);

  // The stored font is in points: in device pixels at the job's resolution (the device's when the settings
  // name none).
  if (resolution <= 0) resolution = GetDeviceCaps(dc, LOGPIXELSY);
  LOGFONTW device = font;
  // Points become pixels with a changed sign: 12 points at 600 dpi give a height of -100, and GDI
  // takes a negative height as the character height without internal leading.
  device.lfWidth = -MulDiv(font.lfWidth, resolution, kPointsPerInch);
  device.lfHeight = -MulDiv(font.lfHeight, resolution, kPointsPerInch);
  if (!objects.SelectFont(device)) return -1;

  const int length = static_cast<int>(std::char_traits<char16_t>::length(text));
  RECT measured{0, 0, 0, 0};
  // Measures without drawing. The call also answers 0 for an empty text, so 0 counts as a failure
  // only when there are characters.
  if (DrawTextW(dc, text, length, &measured, DT_CALCRECT | DT_NOCLIP) == 0 && length != 0) return -1;
  double w = measured.right - measured.left;
  const double h = measured.bottom - measured.top;
  // The measured width leaves out the lean of the last character, so an upright height of 100
  // pixels adds about 27 to the width.
  if (font.lfItalic != 0) w += h * kItalicSlant;

  const FLOAT* area = pageArea ? query.logical : query.physical;
  // The absolute value accepts area corners given in either order.
  const FLOAT areaWidth = std::fabs(area[2] - area[0]);
  const FLOAT areaHeight = std::fabs(area[3] - area[1]);

  double penWidth = 0;
  double frameWidth = w;
  double frameHeight = h;
  if (frame == DOC_FRAME_BOX || frame == DOC_FRAME_ELLIPSE) {
    const double points = MulDiv(std::abs(font.lfHeight), resolution, kPointsPerInch);
    const LONG pen = Round(points * (font.lfWeight == kBoldWeight ? kBoldPenShare : kPenShare));
    if (!objects.SelectFrame(pen, colour)) return -1;
    // The frame is drawn with the whole-pixel pen through corners rounded to whole pixels: it takes one pixel
    // more than the pen, so that neither rounding carries its outer edge past the box that was placed.
    penWidth = pen + 1;
    // A text of 1000 x 100 with pen 24 (penWidth 25) gets a box of 1225 x 145. For the ellipse the
    // text's diagonal is the diameter, so its corners stay inside: 300 x 400 gives 500 + 50 = 550
    // both ways.
    if (frame == DOC_FRAME_BOX) {
      frameWidth = w * kBoxGrowth + penWidth;
      frameHeight = h * kBoxGrowth + penWidth;
    } else {
      frameWidth = frameHeight = std::sqrt(w * w + h * h) + 2 * penWidth;
    }
  }
  // Centres the text in its frame; without a frame both sizes are equal and the offset is 0.
  const PlacementPoint textOffset{static_cast<FLOAT>((frameWidth - w) / 2), static_cast<FLOAT>((frameHeight - h) / 2)};
  const PlacementPoint frameSize{static_cast<FLOAT>(frameWidth), static_cast<FLOAT>(frameHeight)};

  PlacementTransform placement{};
  const LONG count = util_BuildPlacement(areaWidth, areaHeight, frameSize.x, frameSize.y,
                                         static_cast<SHORT>(font.lfEscapement / 10), static_cast<WORD>(frame),
                                         position, &placement);
  if (count < 1) return -1;
  POINT windowOrigin{0, 0};
  (void)GetWindowOrgEx(dc, &windowOrigin);
  // GDI subtracts the window origin from logical coordinates. Adding it to the placement cancels
  // that, so the overlay stays in place whatever origin the application set.
  placement.offsetX += static_cast<FLOAT>(windowOrigin.x);
  placement.offsetY += static_cast<FLOAT>(windowOrigin.y);

  (void)SetROP2(dc, R2_COPYPEN);
  (void)SetTextColor(dc, colour);
  const PlacementPoint first = Place(placement, {0, 0}, 0);
  for (LONG i = 0; i < count; ++i) {
    PlacementPoint sent{0, 0};
    // For position 0 the renderer must receive the offset before the copy's text is drawn. On the
    // logical area it is the distance from the first copy; on the physical area it is the first
    // copy's point for every copy, and the coordinates below are made relative to it. For other
    // positions `sent` stays zero.
    if (position == 0) {
      const PlacementPoint at = Place(placement, {0, 0}, i);
      sent = pageArea ? PlacementPoint{at.x - first.x, at.y - first.y} : first;
      const LONG offset[2] = {Round(sent.x), Round(sent.y)};
      if (!doc_SendEscape(dc, DRVESC_OVERLAY_TEXT_POS, offset, sizeof offset, nullptr, 0)) return -1;
    }
    PlacementPoint at = Place(placement, textOffset, i);
    if (!pageArea) at = {at.x - sent.x, at.y - sent.y};
    const POINT textPoint = ToPoint(at);
    if (!TextOutW(dc, textPoint.x, textPoint.y, text, length)) return -1;
    if (frame != DOC_FRAME_BOX && frame != DOC_FRAME_ELLIPSE) continue;
    PlacementPoint corners[4] = {};
    (void)doc_OverlayFrameCorners(placement, frame, {0, 0}, frameSize, static_cast<FLOAT>(penWidth), i, corners);
    if (position == 0) {
      for (PlacementPoint& c : corners) c = {c.x - sent.x, c.y - sent.y};
    }
    if (frame == DOC_FRAME_BOX) {
      const POINT box[4] = {ToPoint(corners[0]), ToPoint(corners[1]), ToPoint(corners[2]), ToPoint(corners[3])};
      // Four points are enough because Polygon closes the outline itself.
      if (!Polygon(dc, box, 4)) return -1;
    } else {
      const POINT a = ToPoint(corners[0]);
      const POINT b = ToPoint(corners[1]);
      if (!Ellipse(dc, a.x, a.y, b.x, b.y)) return -1;
    }
  }
  return 1;
}
