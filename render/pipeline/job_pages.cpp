// Page and sheet begins, page output and end, blank pages and backs, page values and duplex switching.
#include "render/pipeline/job_pages.h"

#include <cstring>

#include "render/draw/cmd_context.h"
#include "render/pipeline/common_members.h"
#include "render/pipeline/img_plugin.h"
#include "render/pipeline/job_facts.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/lay_transform.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"

namespace {

// Model queries by setting value.
constexpr WORD kQueryPaper = 0x8001;
constexpr WORD kQueryTray = 0x8002;
constexpr WORD kQueryNamedEntry = 0x800B;
constexpr WORD kSettingMediaType = 388;
constexpr SHORT kCustomPaper = 256;
constexpr WORD kSettingJobPaper = 262;
constexpr WORD kSettingDocumentPaper = 8;
constexpr SHORT kSameAsDocument = 267;
constexpr WORD kSettingDuplex = 16;
constexpr SHORT kTrayAfterPaperChange = 7;
constexpr WORD kTrayPaperEntries = 515;
constexpr WORD kTrayFeedChoice = 4;  // the tray whose feed edge setting 438 chooses
constexpr WORD kSettingTrayFeedEdge = 438;
constexpr FLOAT kTenthsPerMillimetre = 10.0f;
constexpr LONG kTenthsPerInch = 254;
constexpr DWORD kOrientationFirst = 1;
constexpr DWORD kOrientationLast = 4;

// Colour bytes of Ec.
constexpr BYTE kColourMonochrome = 1;
constexpr BYTE kColourColour = 2;
constexpr BYTE kColourJobClass = 3;

constexpr FLOAT kIdentity[6] = {1, 0, 0, 1, 0, 0};
// A transform no page sets: after a recorded transform the next Aa is never taken for a repeat.
constexpr FLOAT kForgottenTransform[6] = {0, 0, 0, 0, 0, 0};

CommandContext* Commands(RenderPdev* pdev) { return pdev != nullptr ? pdev->commands : nullptr; }

// The model's record of a paper or tray value, or null; free with mdb_FreeRecord.
ModelRecord* QueryRecord(RenderPdev* pdev, WORD query, WORD value)
{
  if (pdev->model == nullptr) return nullptr;
  WORD type = 0;
  void* record = nullptr;
  if (mdb_QueryById(MDB_FULL, pdev->model, pdev->linked, query, &value, &type, &record) != MDB_OK) return nullptr;
  return static_cast<ModelRecord*>(record);
}

void FreeRecord(ModelRecord* record)
{
  if (record != nullptr) (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
}

// Ec and AA for a page begin on a tray and paper with a colour byte; remembers what the collector and the
// imposition read back.
int job_EmitBeginPage(RenderPdev* pdev, BYTE colour, WORD trayValue, LONG pageKind)
{
  if (Commands(pdev) == nullptr) return -1;
  LayPrintableArea page{};
  job_GetPagePaper(pdev, &page);
  const LayPrintableArea* paper = &page;
  BYTE trayByte = 0;
  if (job_GetTrayByte(pdev, trayValue, &trayByte) != 0) return -1;
  pdev->job.currentTray = static_cast<SHORT>(trayValue);
  BYTE code = 0;
  WORD width = 0, length = 0;
  ModelRecord* record = QueryRecord(pdev, kQueryPaper, static_cast<WORD>(paper->paperValue));
  const int chosen = job_ChoosePaperCode(record, paper->paperWidth, paper->paperLength, &code, &width, &length);
  FreeRecord(record);
  if (chosen != 0) return -1;
  FLOAT sendWidth = static_cast<FLOAT>(width) / kTenthsPerMillimetre;
  FLOAT sendLength = static_cast<FLOAT>(length) / kTenthsPerMillimetre;
  if (pdev->snapshot.setting1343) {
    // The image plug-in gets the page in device units, always as a custom size.
    const LONG dpi = job_ResolutionX(pdev);
    code = kPaperCodeCustom;
    sendWidth = static_cast<FLOAT>(static_cast<LONG>(paper->paperWidth) * dpi / kTenthsPerInch);
    sendLength = static_cast<FLOAT>(static_cast<LONG>(paper->paperLength) * dpi / kTenthsPerInch);
  }
  pdev->customPaper = code == kPaperCodeCustom ? 1 : 0;
  pdev->job.pageKind = pageKind;
  // A group that keeps page begins gets the operands as a record: the colour is decided at its replay.
  PageBeginRecord begin{};
  begin.colour = colour;
  begin.trayByte = trayByte;
  begin.paperCode = code;
  begin.width = sendWidth;
  begin.length = sendLength;
  begin.paper = pdev->layout.ready != 0 ? pdev->layout.placement.paper : page;
  begin.trayValue = trayValue;
  begin.pageKind = pageKind;
  begin.orientation = pdev->job.orientationCode;
  begin.duplex = pdev->job.duplexValue;
  const int kept = job_RecordIfKept(pdev, JOB_KEEP_BEGIN_PAGE, JOB_RECORD_BEGIN_PAGE, sizeof begin, &begin);
  if (kept != 0) return kept > 0 ? 0 : -1;
  return job_WriteBeginPage(pdev, colour, trayByte, code, sendWidth, sendLength,
                            static_cast<DWORD>(pdev->job.orientationCode));
}

// The command's record when the open group keeps its kind: 1 recorded, 0 not kept, -1 failure.
int KeptRecord(RenderPdev* pdev, LONG keepBit, WORD kind)
{
  return job_RecordIfKept(pdev, keepBit, kind, 0, nullptr);
}

}  // namespace

int job_ChoosePaperCode(const ModelRecord* paper, WORD width, WORD length, BYTE* code, WORD* sendWidth,
                        WORD* sendLength)
{
  if (code == nullptr || sendWidth == nullptr || sendLength == nullptr) return -1;
  *code = kPaperCodeCustom;
  *sendWidth = width;
  *sendLength = length;
  MdbSizePair smallest, largest;
  if (paper == nullptr || mdb_GetPaperSize(paper, &smallest) != 0 || mdb_GetPaperMaxSize(paper, &largest) != 0) {
    return 0;
  }
  const SHORT modelCode = mdb_GetPaperPdlCode(paper);
  const bool fixed = smallest.width == largest.width && smallest.length == largest.length;
  if (fixed) {
    // A model paper without a code (-1) or with the custom code goes out by its size.
    if (modelCode < 0 || modelCode > 0xFF || modelCode == kPaperCodeCustom) return 0;
    *code = static_cast<BYTE>(modelCode);
    *sendWidth = 0;
    *sendLength = 0;
    return 0;
  }
  if (modelCode != kPaperCodeCustom) return -1;
  if (width == kA4Width && length == kA4Length) {
    *code = kPaperCodeA4;
    *sendWidth = 0;
    *sendLength = 0;
  }
  return 0;
}

int job_GetTrayByte(RenderPdev* pdev, WORD trayValue, BYTE* trayByte)
{
  if (pdev == nullptr || trayByte == nullptr) return -1;
  ModelRecord* tray = QueryRecord(pdev, kQueryTray, trayValue);
  WORD code = 0;
  const int status = mdb_GetTrayPdlCode(tray, &code);
  FreeRecord(tray);
  if (status != MDB_FIELD_OK) return -1;
  *trayByte = static_cast<BYTE>(code & 0xFF);
  return 0;
}

LONG job_TrayFeedEdge(RenderPdev* pdev, WORD trayValue, SHORT paperValue)
{
  if (pdev == nullptr) return 0;
  ModelRecord* tray = QueryRecord(pdev, kQueryTray, trayValue);
  WORD rule = 0;
  bool found = false;
  // The tray's entry for the paper: its list of papers and, beside it, the code of each.
  for (WORD i = 1; tray != nullptr && !found && i <= kTrayPaperEntries; ++i) {
    WORD id = 0;
    if (mdb_GetTrayPaperEntry(tray, i, &id) != 0) break;
    if (id == static_cast<WORD>(paperValue)) found = mdb_GetTrayPaperRule(tray, i, &rule) == 0;
  }
  FreeRecord(tray);
  if (!found) return 0;
  if (rule == 1 || rule == 2) return rule;
  if (rule != 3) return 0;
  if (trayValue == kTrayFeedChoice) return jobfacts::Setting(pdev, kSettingTrayFeedEdge) == 1 ? 2 : 1;
  return 2;
}

BOOL job_TrayPrintsBothSides(RenderPdev* pdev, WORD trayValue)
{
  if (pdev == nullptr) return FALSE;
  ModelRecord* tray = QueryRecord(pdev, kQueryTray, trayValue);
  BYTE flag = 1;
  const bool trayForbids = mdb_GetTrayDuplexFlag(tray, &flag) == MDB_FIELD_OK && flag == 0;
  FreeRecord(tray);
  if (trayForbids) return FALSE;
  if (trayValue != kTrayFeedChoice) return TRUE;
  // The bypass asks the media type as well.
  const WORD mediaType = static_cast<WORD>(jobfacts::Setting(pdev, kSettingMediaType));
  ModelRecord* media = QueryRecord(pdev, kQueryNamedEntry, mediaType);
  BYTE mediaFlag = 1;
  const bool mediaForbids = mdb_GetType19Byte(media, &mediaFlag) == 0 && mediaFlag != 1;
  FreeRecord(media);
  return mediaForbids ? FALSE : TRUE;
}

WORD job_PaperPrintsBothSides(RenderPdev* pdev, const LayPrintableArea* paper)
{
  if (pdev == nullptr || paper == nullptr) return 0;
  const SHORT sheet = paper->paperValue == kSameAsDocument ? job_SheetPaperValue(pdev) : paper->paperValue;
  ModelRecord* record = QueryRecord(pdev, kQueryPaper, static_cast<WORD>(sheet));
  WORD value = 1;
  MdbSizePair low{}, high{};
  const bool known = mdb_GetPaperDuplexRange(record, &value, &low, &high) == MDB_FIELD_OK;
  FreeRecord(record);
  if (!known) return 1;
  if (value == 0) return 0;
  // A size of the user's own prints on both sides only within the paper's two-sided range.
  const bool ranged = high.width != 0 && high.length != 0;
  if (sheet == kCustomPaper && ranged) {
    const bool inside = paper->paperWidth >= low.width && paper->paperWidth <= high.width &&
                        paper->paperLength >= low.length && paper->paperLength <= high.length;
    return inside ? 1 : 0;
  }
  return 1;
}

int job_ApplicationColourByte(const RenderPdev* pdev, BYTE* colour)
{
  if (pdev == nullptr || colour == nullptr) return -1;
  switch (pdev->snapshot.colourMode) {
    case 0: break;
    case 1: *colour = kColourMonochrome; return 0;
    case 2: *colour = kColourColour; return 0;
    default: *colour = kColourJobClass; return 0;
  }
  switch (pdev->job.pageColour) {
    case 0:
    case 1: *colour = kColourMonochrome; return 0;
    case 2: *colour = kColourColour; return 0;
    default: return -1;
  }
}

int job_WriteBeginPage(RenderPdev* pdev, BYTE colour, BYTE trayByte, BYTE paperCode, FLOAT width, FLOAT length,
                       DWORD orientation)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr || pdl_BeginPage(ctx, colour, trayByte, paperCode, width, length) != 0) return -1;
  // A page diverted to the image plug-in begins its replacement page with the same operands.
  if (pdev->snapshot.setting1343 != 0) img_NotePageBegin(pdev, colour, trayByte, paperCode, width, length, orientation);
  if (orientation < kOrientationFirst || orientation > kOrientationLast) return 0;
  if (!job_IsPdlVersionAtLeast(pdev, kPdlGateOrientation)) return 0;
  return pdl_SetPageOrientation(ctx, orientation);
}

SHORT job_SheetPaperValue(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  // "As the document" names no paper of the model: the sheet is the document's paper, and the device knows it
  // by that paper's code.
  const LONG output = jobfacts::Setting(pdev, kSettingJobPaper);
  return static_cast<SHORT>(output == kSameAsDocument ? jobfacts::Setting(pdev, kSettingDocumentPaper) : output);
}

void job_GetPagePaper(RenderPdev* pdev, LayPrintableArea* paper)
{
  if (paper == nullptr) return;
  *paper = LayPrintableArea{};
  if (pdev == nullptr) return;
  const auto tenths = [](LONG units) {
    const long long t = (static_cast<long long>(units) * 254 + kPageUnitsPerInch / 2) / kPageUnitsPerInch;
    return static_cast<WORD>(t < 0 ? 0 : t > 0xFFFF ? 0xFFFF : t);
  };
  const PaperGeometry& g = pdev->physicalPaper;
  const bool turned = g.landscape == 1;
  paper->paperValue = job_SheetPaperValue(pdev);
  paper->paperWidth = tenths(turned ? g.length : g.width);
  paper->paperLength = tenths(turned ? g.width : g.length);
}

int job_EmitPageStart(RenderPdev* pdev)
{
  BYTE colour = 0;
  if (job_ApplicationColourByte(pdev, &colour) != 0) return -1;
  return job_EmitBeginPage(pdev, colour, static_cast<WORD>(pdev->job.currentTray), JOB_PAGE_APPLICATION);
}

int job_EmitSheetStart(RenderPdev* pdev, WORD trayValue)
{
  if (pdev == nullptr) return -1;
  const BYTE colour = pdev->snapshot.colourMode != 0 ? kColourJobClass : kColourMonochrome;
  return job_EmitBeginPage(pdev, colour, trayValue, JOB_PAGE_INSERTED_BLANK);
}

int job_EmitPageOutput(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  const int kept = KeptRecord(pdev, JOB_KEEP_PAGE_OUTPUT, JOB_RECORD_PAGE_OUTPUT);
  if (kept != 0) return kept > 0 ? 0 : -1;
  return pdl_OutputPage(ctx);
}

int job_EmitEndPage(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  const int kept = KeptRecord(pdev, JOB_KEEP_END_PAGE, JOB_RECORD_END_PAGE);
  if (kept != 0) return kept > 0 ? 0 : -1;
  return pdl_EndPage(ctx);
}

int job_EmitClipReset(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  // A clip reset inside a group is always kept: the replay decides whether it goes out.
  const int kept = KeptRecord(pdev, JOB_GROUP_OPEN, JOB_RECORD_CLIP_RESET);
  if (kept != 0) return kept > 0 ? 0 : -1;
  return pdl_ResetClip(ctx);
}

int job_SetPageTransform(RenderPdev* pdev, const FLOAT m[6])
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr || m == nullptr) return -1;
  constexpr LONG kNeeded = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS;
  if ((pdev->job.state & kNeeded) != kNeeded) return 0;
  // Known here even when the printer's is not: an overlay that moves the transform puts this one back.
  std::memcpy(pdev->pageTransform, m, sizeof pdev->pageTransform);
  const LONG word = pdev->job.pageStore;
  TransformRecord record{};
  record.matrix = LayMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
  record.flagA = (word & JOB_TRANSFORM_FLAG_A) != 0 ? 1 : 0;
  record.flagB = (word & JOB_TRANSFORM_FLAG_B) != 0 ? 1 : 0;
  record.flagC = (word & JOB_TRANSFORM_FLAG_C) != 0 ? 1 : 0;
  record.printable = pdev->layout.placement.printable;
  record.landscape = pdev->layout.placement.landscape;
  const int kept = job_RecordIfKept(pdev, JOB_KEEP_TRANSFORM, JOB_RECORD_TRANSFORM, sizeof record, &record);
  if (kept != 0) {
    // The printer's transform is unknown until the replay: the next one set goes out whatever it is.
    pdl_CacheTransform(ctx, kForgottenTransform);
    return kept > 0 ? 0 : -1;
  }
  return pdl_SetTransform(ctx, m);
}

int job_EmitPageValues(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  if (!job_IsPdlVersionAtLeast(pdev, kPdlGatePageValues)) return 0;
  const LONG a = pdev->snapshot.triState[0];
  const LONG b = pdev->snapshot.triState[1];
  if (pdl_EmitFF(ctx, a == 1 ? 1 : 0, b == 1 ? 1 : 0) != 0) return -1;
  return pdl_EmitAI(ctx, a == 1 ? 1 : 0);
}

int job_EmitDuplexMode(RenderPdev* pdev, LONG duplex)
{
  struct Pair {
    BYTE a, b;
  };
  static constexpr Pair kPairs[] = {{0, 2}, {1, 2}, {1, 1}};  // duplex values 1, 2, 3
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  if (duplex < 1 || duplex > 3) return 0;
  const Pair& p = kPairs[duplex - 1];
  if (pdl_EmitFH(ctx, p.a, p.b) != 0) return -1;
  pdev->job.duplexValue = duplex;
  return 0;
}

int job_SwitchDuplex(RenderPdev* pdev, BOOL paperChanged)
{
  if (Commands(pdev) == nullptr) return -1;
  if (!pdev->snapshot.perPageDuplex || !job_IsPdlVersionAtLeast(pdev, kPdlGateDuplexSwitch)) return 0;
  const LONG duplex = jobfacts::Setting(pdev, kSettingDuplex);
  const bool changed = duplex != pdev->job.duplexValue;
  const bool paperSwitch =
      pdev->snapshot.samePaper && paperChanged && pdev->job.currentTray == kTrayAfterPaperChange;
  if ((changed || paperSwitch) && pdev->job.duplexValue != 0 && job_InsertSheetBreak(pdev) != 0) return -1;
  return changed ? job_EmitDuplexMode(pdev, duplex) : 0;
}

int job_InsertSheetBreak(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  // A new sheet begins: the next replayed page is no change of paper against the one before the break.
  pdev->layout.replayPaper = 0;
  return pdl_InsertBlankPage(ctx);
}

int job_EmitFE(RenderPdev* pdev, BYTE value)
{
  CommandContext* ctx = Commands(pdev);
  return ctx != nullptr ? pdl_EmitFE(ctx, value) : -1;
}

int job_EmitBlankPage(RenderPdev* pdev, WORD trayValue)
{
  if (job_EmitSheetStart(pdev, trayValue) != 0) return -1;
  if (pdl_SetTransform(pdev->commands, kIdentity) != 0) return -1;
  const int eject =
      job_IsPdlVersionAtLeast(pdev, kPdlGateEmptyEject) ? job_EmitFE(pdev, kFeEmptyPage) : job_EmitPageOutput(pdev);
  if (eject != 0) return -1;
  return job_EmitEndPage(pdev);
}

int job_BlankBackSide(RenderPdev* pdev, WORD trayValue, int kind, BOOL needsBackSide)
{
  if (pdev == nullptr) return -1;
  if (job_IsPdlVersionAtLeast(pdev, kPdlGateBlankBack)) return job_InsertSheetBreak(pdev);
  if (kind == 2 && needsBackSide) return job_EmitBlankPage(pdev, trayValue);
  return 0;
}
