// The fax data of a job: send list, recipients, cover fields, dial prefixes, cover paper and the cover sheet's
// page-description bytes.
#include "render/pipeline/rfax_cover.h"

#include <cstring>
#include <string>
#include <vector>

#include "render/draw/font_device.h"
#include "render/draw/pdl_encoders.h"
#include "render/draw/pdl_opcodes.h"
#include "render/pipeline/common_members.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_output.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_access.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

// The ids under which the job's settings hold the cover and dial data. They are read into field
// records, fjob_LayoutCoverSheet turns those and a recipient into positioned text items, and
// rfax_BuildCoverText encodes the items as page-description bytes for the job's writer.
constexpr WORD kSettingResolutionX = 20;
constexpr WORD kSettingResolutionY = 21;
constexpr WORD kSettingCoverFormPath = 1830;
constexpr WORD kSettingTitleSelector = 1804;
constexpr WORD kSettingTitle = 1805;
constexpr WORD kSettingHiddenText = 1806;
constexpr WORD kSettingKindA = 1807;
constexpr WORD kSettingKindB = 1808;
constexpr WORD kSettingPrefixFlag = 1809;
constexpr WORD kSettingSenderA = 1820;
constexpr WORD kSettingSenderB = 1821;
constexpr WORD kSettingSenderC = 1822;
constexpr WORD kSettingSenderD = 1823;
constexpr WORD kSettingSenderE = 1876;
constexpr WORD kSettingPrefixShift = 4111;
constexpr WORD kSettingPrefixA = 5141;
constexpr WORD kSettingPrefixAFlag = 5142;
constexpr WORD kSettingPrefixB = 5143;
constexpr WORD kSettingPrefixBFlag = 5144;
constexpr WORD kSettingNoPrefixFlag = 5145;

// The settings rfax_CopyFaxSettings carries from one settings record to another; an id missing
// here keeps whatever value the new record has.
constexpr WORD kCarried[] = {FAX_SETTING_COVER_SHEET,     FAX_SETTING_COVER_STYLE, FAX_SETTING_HIDE_RECIPIENTS,
                             FAX_SETTING_RECIPIENT_COUNT, FAX_SETTING_SINGLE_PAGE, FAX_SETTING_JOB_FILE,
                             FAX_SETTING_DATA_FILE};

constexpr LONG kDefaultResolution = 600;
constexpr DWORD kWideLayoutCapability = COVER_WIDE_CAPABILITY;
// Item positions are in tenths of a millimetre and font sizes in tenths of a point, so a position
// of 254 and a size of 720 each span one inch.
constexpr FLOAT kTenthMmPerInch = 254.0F;
constexpr FLOAT kTenthPointsPerInch = 720.0F;
constexpr FLOAT kPointsPerInch = 72.0F;
constexpr FLOAT kWidthUnitsPerEm = 1000.0F;

// Cover-text prologue operands: fill, copy pen, the text colour (black).
constexpr BYTE kPaintFill = 2;
constexpr BYTE kRopKind = 1;
constexpr DWORD kRopCopyPen = 13;
constexpr BYTE kColourTarget = 2;
constexpr BYTE kTextColourKind = 4;
constexpr BYTE kRunAdvances = 2;

// The settings read as the layout wants them.
WORD Number(RenderPdev* pdev, WORD id) { return static_cast<WORD>(job_Setting(pdev, id)); }

// A writer that keeps the bytes in a vector.
int VectorSink(void* stream, DWORD length, const BYTE* bytes)
{
  // Answers the number of bytes taken, as JobSink does on success, so the encoders can work with
  // either sink.
  auto* out = static_cast<std::vector<BYTE>*>(stream);
  if (length != 0) out->insert(out->end(), bytes, bytes + length);
  return static_cast<int>(length);
}

// The job's byte writer as a page-description sink.
int JobSink(void* stream, DWORD length, const BYTE* bytes)
{
  // job_WriteBytes answers 0 for success, which has to be turned into the byte count here.
  return job_WriteBytes(static_cast<RenderPdev*>(stream), length, bytes) == 0 ? static_cast<int>(length) : -1;
}

// The character codes of a text in the code page: a lead byte and its trail byte form one code; a lead byte at
// the text's end stands alone.
std::vector<WORD> Codes(const std::string& text, UINT codePage)
{
  std::vector<WORD> codes;
  for (size_t i = 0; i < text.size(); ++i) {
    const BYTE b = static_cast<BYTE>(text[i]);
    // In Shift-JIS the bytes 0x82 0xA0 become the one code 0x82A0, and the extra step of i keeps
    // the trail byte from being read as a character of its own.
    if (IsDBCSLeadByteEx(codePage, b) && i + 1 < text.size()) {
      codes.push_back(static_cast<WORD>((b << 8) | static_cast<BYTE>(text[i + 1])));
      ++i;
    } else {
      codes.push_back(b);
    }
  }
  return codes;
}

// An item's text in the code page of its font kind's device font: the labels of a Japanese cover reach a
// Shift-JIS device font as its own codes whatever the system's code page is.
std::string ItemText(const CoverLayoutItem& item, const CoverTextDevice* device)
{
  const UINT codePage = device != nullptr ? device->codePages[item.fontKind == 2 ? 1 : 0] : 0;
  // Code page 0 means no device font settled the encoding, and the text goes through the general
  // ANSI conversion.
  if (codePage == 0) return job_ToAnsi(item.text, COVER_ITEM_CHARS);
  size_t chars = 0;
  while (chars < COVER_ITEM_CHARS && item.text[chars] != 0) ++chars;
  // WideCharToMultiByte fails for a length of 0, so an empty item ends here.
  if (chars == 0) return {};
  // The characters as the face prints them, as the text path sends them (a Shift-JIS face's yen is its 0x5C).
  const BYTE charset = codePage == kCodePageShiftJis ? kCharsetShiftJis : kCharsetAnsi;
  std::u16string printed(item.text, chars);
  for (char16_t& c : printed) c = font_FaceCharacter(charset, c);
  const int wide = static_cast<int>(chars);
  // The first call only measures. The length is given explicitly, so no terminator is counted or
  // stored.
  const int n = WideCharToMultiByte(codePage, 0, printed.data(), wide, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(codePage, 0, printed.data(), wide, out.data(), n, nullptr, nullptr) != n) return {};
  return out;
}

// The device font of a font kind as the PDEV has it.
const DeviceFontRecord* FontRecord(RenderPdev* pdev, WORD fontId)
{
  const DeviceFontTable* table = pdev->deviceFonts;
  if (table == nullptr || table->records == nullptr) return nullptr;
  for (DWORD i = 0; i < table->recordCount; ++i) {
    const DeviceFontRecord* record = table->records[i];
    // A record whose reader is not open counts as no font, because its widths cannot be read.
    if (record != nullptr && record->fontId == fontId && record->readerOpen) return record;
  }
  return nullptr;
}

// The context behind PdevWidth. Index 1 serves font kind 2 and index 0 every other kind, the same
// mapping as in CoverTextDevice; the two must stay in step or the text is measured with the wrong
// font.
struct PdevWidths {
  RenderPdev* pdev;
  WORD fontIds[2];
};

LONG PdevWidth(void* context, WORD fontKind, DWORD code)
{
  auto* widths = static_cast<PdevWidths*>(context);
  const DeviceFontRecord* record = FontRecord(widths->pdev, widths->fontIds[fontKind == 2 ? 1 : 0]);
  if (record == nullptr) return -1;
  // The record is const here, so the width lookup works on a copy of its reader.
  FontMetricsReader reader = record->reader;
  return font_GetCharWidth(&reader, code);
}

}  // namespace

// ---- Send list ------------------------------------------------------------------------------------------

int rfax_LoadSendList(RenderPdev* pdev, DWORD length, const BYTE* payload)
{
  if (pdev == nullptr || payload == nullptr || length < FAX_HEADER_BYTES) return -1;
  // The count comes from outside: the list is taken only when its entries lie inside the payload.
  if (fjob_CheckSendList(payload, length) == 0) return -1;
  // The old list goes only after the new payload has passed its check. If the load below then
  // fails, the PDEV is left with no list.
  if (pdev->faxSendList != nullptr) (void)rfax_FreeSendList(pdev);
  WORD count = 0;
  BYTE* block = fjob_LoadSendList(pdev->channel.printer, nullptr, length, payload, &count);
  if (block == nullptr) return -1;
  // The PDEV owns the block from here on, until rfax_DropSendList frees it.
  pdev->faxSendList = reinterpret_cast<FaxSendList*>(block);
  return 0;
}

// Answers 0 whatever the release did; rfax_DropSendList is the one that reports a failure.
int rfax_FreeSendList(RenderPdev* pdev)
{
  (void)rfax_DropSendList(pdev);
  return 0;
}

int rfax_DropSendList(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->faxSendList == nullptr) return 0;
  const int freed = fjob_FreeSendList(pdev->faxSendList);
  // The pointer is cleared even when the release failed, so a second call finds nothing to free
  // and answers 0.
  pdev->faxSendList = nullptr;
  return freed != 0 ? 0 : -1;
}

// Answers 1 for success and 0 for failure, unlike the 0 and -1 of its neighbours;
// rfax_GetRecipient translates. A null list or an n past the count leaves out untouched.
int rfax_ReadRecipient(const void* sendList, DWORD n, CoverRecipient* out)
{
  if (sendList == nullptr || out == nullptr) return 0;
  FaxListHeader header{};
  if (fjob_GetSendListHeader(sendList, &header) == 0 || n >= header.count) return 0;
  std::memset(out, 0, sizeof *out);
  if (fjob_GetSendListEntry(sendList, n, &out->recipient) == 0) return 0;
  // Subject and comment come from the list's header, so they are the same for every recipient;
  // only the recipient itself comes from entry n. The last character of each is forced to zero
  // because the copy takes the full field.
  std::memcpy(out->subject, header.title, sizeof out->subject);
  std::memcpy(out->comment, header.comment, sizeof out->comment);
  out->subject[FAX_TITLE_CHARS - 1] = 0;
  out->comment[FAX_COMMENT_CHARS - 1] = 0;
  return 1;
}

int rfax_GetRecipient(RenderPdev* pdev, DWORD n, CoverRecipient* out)
{
  if (pdev == nullptr) return -1;
  return rfax_ReadRecipient(pdev->faxSendList, n, out) != 0 ? 0 : -1;
}

DWORD rfax_RecipientCount(RenderPdev* pdev)
{
  FaxListHeader header{};
  if (pdev == nullptr || fjob_GetSendListHeader(pdev->faxSendList, &header) == 0) return 0;
  return header.count;
}

// ---- Settings -------------------------------------------------------------------------------------------

void rfax_CopyTextSetting(RenderPdev* pdev, WORD id, WCHAR* out, DWORD bytes)
{
  if (out == nullptr || bytes < sizeof(WCHAR)) return;
  // The buffer is cleared first, so a setting that is missing, empty or not a text reads as an
  // empty string. The size is in bytes, not characters.
  std::memset(out, 0, bytes);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (pdev == nullptr ||
      rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK ||
      type != DDM_WSTR || size <= 0) {
    return;
  }
  const WCHAR* text = nullptr;
  // For a text setting the slot holds a pointer to the characters, not the characters themselves.
  std::memcpy(&text, slot, sizeof text);
  if (text == nullptr) return;
  const DWORD n = static_cast<DWORD>(size) < bytes ? static_cast<DWORD>(size) : bytes;
  // Clearing the low bit keeps the copy to whole characters: 5 bytes copy as 4. The last character
  // of the buffer is then set to zero, so a 64-byte buffer holds at most 31 characters of text.
  std::memcpy(out, text, n & ~1U);
  out[bytes / sizeof(WCHAR) - 1] = 0;
}

int rfax_GetCoverFields(RenderPdev* pdev, CoverSheetFields* out)
{
  if (pdev == nullptr || out == nullptr) return -1;
  std::memset(out, 0, sizeof *out);
  out->titleSelector = Number(pdev, kSettingTitleSelector);
  rfax_CopyTextSetting(pdev, kSettingTitle, out->title, sizeof out->title);
  // Hiding the recipients applies only when there are at least two; with fewer the flag is 0
  // whatever the setting says.
  out->hideRecipient =
      job_Setting(pdev, FAX_SETTING_RECIPIENT_COUNT) < 2 ? 0 : Number(pdev, FAX_SETTING_HIDE_RECIPIENTS);
  rfax_CopyTextSetting(pdev, kSettingHiddenText, out->hiddenText, sizeof out->hiddenText);
  out->kindA = Number(pdev, kSettingKindA);
  out->kindB = Number(pdev, kSettingKindB);
  out->prefixFlag = Number(pdev, kSettingPrefixFlag);
  rfax_CopyTextSetting(pdev, kSettingSenderA, out->senderA, sizeof out->senderA);
  rfax_CopyTextSetting(pdev, kSettingSenderB, out->senderB, sizeof out->senderB);
  rfax_CopyTextSetting(pdev, kSettingSenderC, out->senderC, sizeof out->senderC);
  rfax_CopyTextSetting(pdev, kSettingSenderD, out->senderD, sizeof out->senderD);
  rfax_CopyTextSetting(pdev, kSettingSenderE, out->senderE, sizeof out->senderE);
  return 0;
}

int rfax_GetDialPrefixes(RenderPdev* pdev, DialPrefixRecord* out)
{
  if (pdev == nullptr || out == nullptr) return -1;
  std::memset(out, 0, sizeof *out);
  // Despite its name this field is used: rfax_WriteCoverText takes it as the amount by which a
  // wide layout's text is moved to the left.
  out->reserved = static_cast<DWORD>(job_Setting(pdev, kSettingPrefixShift));
  rfax_CopyTextSetting(pdev, kSettingPrefixA, out->prefixA, sizeof out->prefixA);
  out->optionA = Number(pdev, kSettingPrefixAFlag);
  rfax_CopyTextSetting(pdev, kSettingPrefixB, out->prefixB, sizeof out->prefixB);
  out->optionB = Number(pdev, kSettingPrefixBFlag);
  out->noPrefixOption = Number(pdev, kSettingNoPrefixFlag);
  return 0;
}

int rfax_GetCoverPaper(RenderPdev* pdev, CoverPaper* out, SHORT* pdlCode, POINTL* origin)
{
  if (pdev == nullptr || out == nullptr || pdev->model == nullptr) return -1;
  ModelRecord* record = nullptr;
  if (mdb_GetRecordById(1, pdev->model, pdev->linked, 10, RFAX_COVER_PAPER_ID, 0, &record) != MDB_OK ||
      record == nullptr) {
    return -1;
  }
  MdbSizePair size{}, print{}, first{}, second{};
  // The print area must not exceed the paper, or the offsets computed below would go negative
  // before they are cast to WORD.
  const bool ok = mdb_GetPaperSize(record, &size) == 0 && mdb_GetPaperMinPrintSize(record, &print) == 0 &&
                  mdb_GetPaperMargins(record, &first, &second) == 0 && size.width >= print.width &&
                  size.length >= print.length;
  if (ok) {
    std::memset(out, 0, sizeof *out);
    out->paperId = RFAX_COVER_PAPER_ID;
    out->width = size.width;
    out->length = size.length;
    out->printWidth = print.width;
    out->printLength = print.length;
    // The print area is centred, with an odd remainder rounded up: a width of 2100 and a print
    // width of 2015 leave 85, giving an offset of 43.
    out->offsetX = static_cast<WORD>((size.width - print.width + 1) / 2);
    out->offsetY = static_cast<WORD>((size.length - print.length + 1) / 2);
    // The pairs are used as plain carriers: the first holds left and right, the second bottom and
    // top.
    out->marginLeft = first.width;
    out->marginRight = first.length;
    out->marginBottom = second.width;
    out->marginTop = second.length;
    if (pdlCode != nullptr) *pdlCode = mdb_GetPaperPdlCode(record);
    if (origin != nullptr) *origin = POINTL{out->offsetX, out->offsetY};
  }
  (void)mdb_FreeRecord(&record, 10);
  return ok ? 0 : -1;
}

int rfax_CopyFaxSettings(void* newSettings, void* oldSettings)
{
  if (newSettings == nullptr || oldSettings == nullptr) return -1;
  int result = 0;
  // One setting that fails does not stop the others: the loop goes on and the result is -1 at the
  // end.
  for (WORD id : kCarried) {
    // A text travels as a pointer to it in the slot, a number as its value: either way the slot is handed on.
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (rset_GetSettingById(id, oldSettings, nullptr, &type, &size, slot) != DDM_OK ||
        rset_SetSettingById(id, newSettings, nullptr, type, size, slot) != DDM_OK) {
      result = -1;
    }
  }
  return result;
}

// ---- Cover sheet bytes ----------------------------------------------------------------------------------

DWORD rfax_CoverFormName(const WCHAR* path, char* name)
{
  // The name runs from after the last separator to the last dot, so "C:\forms\cover.v2.frm" gives
  // "cover.v2". A path ending in a separator, or a file name with nothing before its only dot,
  // gives 0.
  if (path == nullptr || name == nullptr) return 0;
  const WCHAR* start = path;
  const WCHAR* p = path;
  for (; *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':') start = p + 1;
  }
  const WCHAR* end = p;
  for (const WCHAR* q = start; q < p; ++q) {
    if (*q == u'.') end = q;
  }
  if (end == start) return 0;
  // The name is written without a terminator, so callers go by the returned length. A name too
  // long for the buffer makes the conversion fail and also answers 0.
  const int n = WideCharToMultiByte(CP_ACP, 0, start, static_cast<int>(end - start), name,
                                    static_cast<int>(RFAX_FORM_NAME_BYTES), nullptr, nullptr);
  return n > 0 ? static_cast<DWORD>(n) : 0;
}

int rfax_BuildFormReference(const WCHAR* path, PdlWriter* writer)
{
  char name[RFAX_FORM_NAME_BYTES] = {};
  const DWORD length = rfax_CoverFormName(path, name);
  // Having no usable name is not an error: nothing is written and 0 is returned, apart from the -1
  // of a failed encoder.
  if (length == 0) return 0;
  static constexpr FLOAT kIdentity[6] = {1, 0, 0, 1, 0, 0};
  if (pdl_EncodeEg(writer, reinterpret_cast<const BYTE*>(name), static_cast<WORD>(length), kIdentity, 0) != 0) {
    return -1;
  }
  return static_cast<int>(length + RFAX_FORM_REFERENCE_BYTES);
}

int rfax_CopyFormFile(const WCHAR* path, PdlWriter* writer)
{
  if (path == nullptr || writer == nullptr) return -1;
  // Share mode 0 keeps others from opening the form until the handle is closed.
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  auto* piece = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, RFAX_FORM_PIECE_BYTES));
  if (piece == nullptr) {
    CloseHandle(file);
    return -1;
  }
  int result = 0;
  for (bool more = true; more;) {
    DWORD filled = 0;
    // Each read asks for a full RFAX_FORM_READ_BYTES whatever room is left, so the piece size must
    // be a whole multiple of the read size.
    while (filled < RFAX_FORM_PIECE_BYTES) {
      DWORD done = 0;
      if (!ReadFile(file, piece + filled, RFAX_FORM_READ_BYTES, &done, nullptr)) {
        // A form cut short is no cover sheet: the copy fails rather than answering success.
        result = -1;
        more = false;
        break;
      }
      filled += done;
      // A short read marks the end of the file. When the file's length is an exact multiple of the
      // read size, one more read returns 0 bytes and ends the loop.
      if (done < RFAX_FORM_READ_BYTES) {
        more = false;
        break;
      }
    }
    // A piece cut off by a read error is not written, but pieces before it have already gone to
    // the writer.
    if (result == 0 && filled != 0 && pdl_PutBytes(writer, piece, filled) != 0) result = -1;
    // After a failed write the rest of the file is still read, not written.
  }
  GlobalFree(piece);
  CloseHandle(file);
  return result;
}

// Repeats the font and size change tests of rfax_BuildCoverText, which uses the result to reserve
// its buffer. A change to the bytes written per item belongs in both.
DWORD rfax_CoverTextSize(const CoverLayoutItem* items, DWORD count, const CoverTextDevice* device)
{
  if (items == nullptr && count != 0) return 0;
  DWORD size = RFAX_TEXT_PROLOGUE_BYTES;
  WORD kind = 0;
  WORD fontSize = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (i == 0 || items[i].fontKind != kind) size += RFAX_FONT_SELECT_BYTES;
    if (i == 0 || items[i].fontSize != fontSize) size += RFAX_FONT_MATRIX_BYTES;
    kind = items[i].fontKind;
    fontSize = items[i].fontSize;
    // Each text byte counts 5: one for itself and four for an advance. Three single-byte
    // characters count 15, while two double-byte ones count 20 although they have only two
    // advances, so the figure is on the high side for such text.
    size += RFAX_TEXT_ITEM_BYTES + 5 * static_cast<DWORD>(ItemText(items[i], device).size());
  }
  return size;
}

LONG rfax_BuildCoverText(const CoverLayoutItem* items, DWORD count, const CoverTextDevice* device,
                         PdlWriter* writer)
{
  if ((items == nullptr && count != 0) || device == nullptr || device->width == nullptr || writer == nullptr) {
    return -1;
  }
  const FLOAT rx = static_cast<FLOAT>(device->resolutionX);
  const FLOAT ry = static_cast<FLOAT>(device->resolutionY);
  // The whole text is built in memory and handed to the writer in one piece at the end, so a
  // failure in the middle leaves no half-written cover text in the job.
  std::vector<BYTE> fragment;
  fragment.reserve(rfax_CoverTextSize(items, count, device));
  PdlWriter w{VectorSink, &fragment};
  int failed = pdl_EncodeAR(&w);
  failed |= pdl_EncodeAK(&w, kPaintFill);
  failed |= pdl_EncodeAL(&w, kRopKind, kRopCopyPen);
  failed |= pdl_EncodeAM(&w, kColourTarget, kTextColourKind, 0);
  for (DWORD i = 0; i < count && failed == 0; ++i) {
    const CoverLayoutItem& item = items[i];
    // Font and matrix stay in force from item to item, so they are sent only for the first item
    // and on a change.
    if (i == 0 || item.fontKind != items[i - 1].fontKind) {
      const WORD id = device->fontIds[item.fontKind == 2 ? 1 : 0];
      failed |= pdl_EncodeDA(&w, static_cast<WORD>(id + 2));
    }
    const FLOAT size = static_cast<FLOAT>(item.fontSize);
    if (i == 0 || item.fontSize != items[i - 1].fontSize) {
      // The matrix scales the font to device units: size 120, which is 12 points, at 600 dots per
      // inch gives 120 * 600 / 720 = 100. The vertical scale is negative to turn the glyphs'
      // upward axis over.
      const FLOAT m[6] = {size * rx / kTenthPointsPerInch, 0, 0, -(size * ry) / kTenthPointsPerInch, 0, 0};
      failed |= pdl_EncodeDb(&w, m);
    }
    const std::string text = ItemText(item, device);
    const UINT codePage = device->codePages[item.fontKind == 2 ? 1 : 0];
    // The split must use the same code page as the conversion in ItemText, where 0 stands for the
    // system's own.
    const std::vector<WORD> codes = Codes(text, codePage != 0 ? codePage : CP_ACP);
    failed |= pdl_PutU16(&w, PDL_OP_Dd);
    // A position of 254 at 600 dots per inch lands on 600 device units. The shift is subtracted
    // after scaling, so it counts in device units.
    failed |= pdl_PutFloat(&w, static_cast<FLOAT>(item.x) * rx / kTenthMmPerInch - device->prefixShift);
    failed |= pdl_PutFloat(&w, static_cast<FLOAT>(item.y) * ry / kTenthMmPerInch);
    failed |= pdl_PutU8(&w, kRunAdvances);
    // This counts characters, one per advance that follows, while the later count before the text
    // is in bytes. One double-byte character gives 1 here and 2 there.
    failed |= pdl_PutU16(&w, static_cast<DWORD>(codes.size()));
    for (WORD code : codes) {
      const LONG width = device->width(device->widthContext, item.fontKind, code);
      // A character the device font cannot measure fails the whole cover text.
      if (width < 0) return -1;
      // Widths are in thousandths of the font size, itself in tenths of a point. Width 500 at size
      // 120 and 600 dots per inch gives 60, then 500 after the inch scaling and 50 after the final
      // 10: half of the 100 units the matrix gives the full size.
      failed |= pdl_PutFloat(&w, static_cast<FLOAT>(width) * size / kWidthUnitsPerEm * rx / kPointsPerInch / 10.0F);
    }
    failed |= pdl_PutU16(&w, static_cast<DWORD>(text.size()));
    failed |= pdl_PutBytes(&w, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
  }
  if (failed != 0) return -1;
  if (pdl_PutBytes(writer, fragment.data(), static_cast<DWORD>(fragment.size())) != 0) return -1;
  return static_cast<LONG>(fragment.size());
}

// Sends only the reference by name, not the form's contents; rfax_CopyCoverForm sends those. An
// unset path writes nothing and still answers 0.
int rfax_WriteCoverFormReference(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  WCHAR path[MAX_PATH] = {};
  rfax_CopyTextSetting(pdev, kSettingCoverFormPath, path, sizeof path);
  PdlWriter w{JobSink, pdev};
  return rfax_BuildFormReference(path, &w) < 0 ? -1 : 0;
}

int rfax_CopyCoverForm(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->model == nullptr) return -1;
  // The job channel's printer handle is preferred, and the PDEV's own handle serves when the
  // channel has none.
  WCHAR* folder = sys_GetDriverDirectory(pdev->channel.printer != nullptr ? pdev->channel.printer : pdev->printer);
  WCHAR* name = mdb_GetHeaderString(pdev->model, RFAX_ITEM_COVER_FORM_FILE, 0);
  int result = -1;
  if (folder != nullptr && name != nullptr && name[0] != 0) {
    std::u16string path(folder);
    // Folder and name are joined with nothing between them, so the folder must already end in a
    // separator.
    path += name;
    PdlWriter w{JobSink, pdev};
    result = rfax_CopyFormFile(path.c_str(), &w);
  }
  // The two strings come from different allocators and each must go back to its own. Both are
  // released whether or not the copy worked.
  if (folder != nullptr) GlobalFree(folder);
  if (name != nullptr) mdb_FreeBlock(name);
  return result;
}

// Gathers the fields, the paper and the prefixes, has them laid out as items, then describes the
// two cover fonts in a CoverTextDevice and encodes the items into the job. The cover paper itself
// is not used further, but failing to read it stops the cover text.
int rfax_WriteCoverText(RenderPdev* pdev, const CoverRecipient* recipient)
{
  if (pdev == nullptr || recipient == nullptr || pdev->model == nullptr) return -1;
  CoverSheetFields fields{};
  CoverPaper paper{};
  DialPrefixRecord prefixes{};
  if (rfax_GetCoverFields(pdev, &fields) != 0 || rfax_GetCoverPaper(pdev, &paper, nullptr, nullptr) != 0 ||
      rfax_GetDialPrefixes(pdev, &prefixes) != 0) {
    return -1;
  }
  // The words start at zero and the result of reading them is ignored, so the cover text goes on
  // without them.
  ModelCapabilities caps{};
  (void)mdb_ReadCapabilityWords(pdev->model, &caps);
  const WORD style = Number(pdev, FAX_SETTING_COVER_STYLE);
  CoverLayoutItem* items = nullptr;
  DWORD count = 0;
  // The layout hands back a block of items that this method owns and frees after the encoding,
  // whether that worked or not.
  if (fjob_LayoutCoverSheet(recipient, &fields, &prefixes, &items, &count, style, &caps) == 0) return -1;

  PdevWidths widths{pdev, {static_cast<WORD>(mdb_GetHeaderItem(pdev->model, RFAX_ITEM_COVER_FONTS, 2, 0)),
                           static_cast<WORD>(mdb_GetHeaderItem(pdev->model, RFAX_ITEM_COVER_FONTS, 2, 1))}};
  CoverTextDevice device{};
  device.fontIds[0] = widths.fontIds[0];
  device.fontIds[1] = widths.fontIds[1];
  device.resolutionX = job_Setting(pdev, kSettingResolutionX);
  device.resolutionY = job_Setting(pdev, kSettingResolutionY);
  // The horizontal resolution is settled first because the vertical one falls back to it: 0 and 0
  // become 600 and 600, 300 and 0 become 300 and 300.
  if (device.resolutionX < 1) device.resolutionX = kDefaultResolution;
  if (device.resolutionY < 1) device.resolutionY = device.resolutionX;
  // The shift applies only when the model has the wide layout capability and the cover style is
  // not 1.
  const bool wide = mdb_TestCapabilityBit(&caps, kWideLayoutCapability) != 0 && style != 1;
  device.prefixShift = wide ? static_cast<FLOAT>(prefixes.reserved) : 0.0F;
  device.width = PdevWidth;
  // The context points at a local, so the device record must not be kept beyond this call.
  device.widthContext = &widths;
  for (int k = 0; k < 2; ++k) {
    const DeviceFontRecord* record = FontRecord(pdev, widths.fontIds[k]);
    const UINT codePage = record != nullptr ? font_CodePageOfCharset(record->charset) : CP_ACP;
    // A symbol font has no text code page of its own to convert to and takes the system's. CP_ACP
    // is 0, so ItemText then uses its general conversion. A missing font ends up the same way, but
    // PdevWidth answers -1 for it, and any text in that font fails the cover text.
    device.codePages[k] = codePage == CP_SYMBOL ? CP_ACP : codePage;
  }
  PdlWriter w{JobSink, pdev};
  const LONG written = rfax_BuildCoverText(items, count, &device, &w);
  GlobalFree(items);
  return written < 0 ? -1 : 0;
}
