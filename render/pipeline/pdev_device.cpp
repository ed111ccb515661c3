// The PDEV's life: DrvEnablePDEV and its steps, the engine's device answers, the page surface, DrvResetPDEV
// with the running job carried over, DrvDisablePDEV and the freeing of everything the PDEV owns.
#include "render/pipeline/pdev_device.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "render/draw/font_device.h"
#include "render/draw/img_output.h"
#include "render/pipeline/common_members.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/pdev_paper.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rfax_settings.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/trace_log.h"
#include "win/ddi_services.h"
#include "win/error.h"
#include "win/memory.h"

namespace {

constexpr WORD kIdFields = 6;
constexpr WORD kIdOrientation = 7;
constexpr WORD kIdPaperSize = 8;
constexpr WORD kIdPaperLength = 9;
constexpr WORD kIdPaperWidth = 10;
constexpr WORD kIdScale = 11;
constexpr WORD kIdCopies = 12;
constexpr WORD kIdDefaultSource = 13;
constexpr WORD kIdColor = 15;
constexpr WORD kIdDuplex = 16;
constexpr WORD kIdFormName = 19;
constexpr WORD kIdResolution = 20;
constexpr WORD kIdColorMode = 270;
constexpr WORD kIdNoDeviceFonts = 292;
constexpr WORD kIdJobType = 334;
constexpr WORD kIdBorderless = 383;
constexpr WORD kIdHandoverMargins = 387;
constexpr WORD kIdFullColour = 464;
constexpr WORD kIdMonitorJob = 1333;
constexpr WORD kIdPluginMode = 1343;
constexpr WORD kIdResetKeepsDuplex = 1350;
constexpr WORD kModelTypeItem = 23;
constexpr DWORD kFaxModelTypeByte = 1;  // item 23 holds the model type less one; type 2 is the fax model

constexpr DWORD kFieldScale = 0x10;
constexpr SHORT kDmColorColour = 2;
constexpr LONG kPortrait = 1;
constexpr LONG kNoScale = 100;
constexpr LONG kTenthsPerInch = 254;
constexpr LONG kDefaultResolution = 600;

constexpr DWORD kHeapInitialBytes = 8192;
constexpr size_t kTagOffset = kPdevBlockSize - sizeof(DWORD);
constexpr ULONG kGdiInfoMaxBytes = 320;
constexpr ULONG kDevInfoMaxBytes = 312;
constexpr FLONG kSurfaceHooks = 0x24EB;
constexpr FLONG kGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                                GCAPS_HALFTONE | GCAPS_OPAQUERECT;
static_assert(kGraphicsCaps == 0x11F);
constexpr ULONG kTextCaps = 0x19F7;
constexpr ULONG kGdiVersion = 0x400;
constexpr ULONG kColourCount = 0xFFFFFF;
constexpr ULONG kDitheredColourCount = 16;
constexpr ULONG kHtFormat4Bpp = 2;
constexpr ULONG kHtFormat1Bpp = 0;
constexpr ULONG kHtFlagHasBlackDye = 2;
constexpr BYTE kVarPitchFamily = 0x22;
constexpr BYTE kFixPitchFamily = 0x31;

// The device's colour description, identical for every model.
constexpr COLORINFO kDeviceColours = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
    {3127, 3290, 0}, 12500, 12500, 12500, 585, 120, 0, 0, 0, 10000};

// The halftone pattern size by resolution: the first row the resolution reaches.
struct PatternRow {
  LONG atLeast;
  ULONG size;
};
constexpr PatternRow kPatternRows[] = {{2400, 15}, {1800, 13}, {1200, 11}, {900, 9}, {400, 7}, {180, 5}};
constexpr ULONG kLowResolutionPattern = 3;

RenderPdev* AsPdev(DHPDEV handle)
{
  auto* pdev = reinterpret_cast<RenderPdev*>(handle);
  return pdev_IsValid(pdev) ? pdev : nullptr;
}

void WriteTags(RenderPdev* pdev)
{
  pdev->tag = kPdevTag;
  std::memcpy(reinterpret_cast<BYTE*>(pdev) + kTagOffset, &kPdevTag, sizeof kPdevTag);
}

bool SettingIs(RenderPdev* pdev, WORD id, LONG wanted)
{
  LONG value = 0;
  return pdev_GetSetting(pdev, id, &value) && value == wanted;
}

// Copies one setting, whatever its type, from one record into another (both with no PrinterData).
bool CopySetting(void* from, void* to, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (rset_GetSettingById(id, from, nullptr, &type, &size, slot) != DDM_OK) return false;
  return rset_SetSettingById(id, to, nullptr, type, size, slot) == DDM_OK;
}

// A copy on `heap` of a block of `from` (the old PDEV's heap). A block that is not from that heap is taken
// as it is (`moved` says so).
bool CopyHeapBlock(HANDLE heap, HANDLE from, const void* block, void** copy, bool* moved)
{
  *copy = nullptr;
  *moved = false;
  if (block == nullptr) return true;
  const SIZE_T size = HeapSize(from, 0, block);
  if (size == static_cast<SIZE_T>(-1)) {
    *copy = const_cast<void*>(block);
    *moved = true;
    return true;
  }
  *copy = HeapAlloc(heap, 0, size != 0 ? size : 1);
  if (*copy == nullptr) return false;
  std::memcpy(*copy, block, size);
  return true;
}

// The escape blobs of a job: copied onto the new PDEV's heap before anything moves, since the old heap goes
// when the old PDEV is disabled.
struct BlobCopies {
  static constexpr int kCount = 6;
  void* blocks[kCount] = {};
  bool moved[kCount] = {};
};

void BlobSources(const RenderPdev* pdev, const void* out[BlobCopies::kCount])
{
  out[0] = pdev->tmbInfo.bytes;
  out[1] = pdev->applicationBlob.bytes;
  out[2] = pdev->jobIdRecords;
  out[3] = pdev->spInfo.bytes;
  out[4] = pdev->furtherBlob.bytes;
  out[5] = pdev->jobHeaderTable;
}

void FreeBlobCopies(HANDLE heap, BlobCopies* copies)
{
  for (int i = 0; i < BlobCopies::kCount; ++i) {
    if (copies->blocks[i] != nullptr && !copies->moved[i]) HeapFree(heap, 0, copies->blocks[i]);
    copies->blocks[i] = nullptr;
  }
}

bool CopyBlobs(RenderPdev* to, const RenderPdev* from, BlobCopies* copies)
{
  const void* sources[BlobCopies::kCount] = {};
  BlobSources(from, sources);
  for (int i = 0; i < BlobCopies::kCount; ++i) {
    if (!CopyHeapBlock(to->heap, from->heap, sources[i], &copies->blocks[i], &copies->moved[i])) {
      FreeBlobCopies(to->heap, copies);
      return false;
    }
  }
  return true;
}

// The settings the new PDEV goes on with: the running job's, with the page fields of the new DEVMODE once its
// pages have started; before that the new DEVMODE with the job's extension part. False when one cannot be set.
bool CarriedSettings(RenderPdev* to, RenderPdev* from, bool pagesStarted, SettingsRecord* next)
{
  if (pagesStarted) {
    *next = from->settings;
    static constexpr WORD kPageIds[] = {kIdOrientation, kIdPaperSize,  kIdPaperLength, kIdPaperWidth,
                                        kIdFormName,    kIdDefaultSource};
    for (WORD id : kPageIds) {
      if (!CopySetting(&to->settings, next, id)) return false;
    }
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    const bool keepsDuplex = rset_GetSettingById(kIdResetKeepsDuplex, &from->savedSettings, from->printerData, &type, &size,
                                                 slot) == DDM_OK &&
                             ddm_TypedValueAsInt(type, slot) != 0;
    return !keepsDuplex || CopySetting(&to->settings, next, kIdDuplex);
  }
  *next = to->settings;
  rset_CopyExtensionBlock(next, &from->settings);
  if (from->faxModel != 0 && rfax_CopyFaxSettings(next, &from->settings) != 0) return false;
  return CopySetting(&from->settings, next, kIdJobType);
}

// Moves the running job's objects and blocks from `from` to `to`; the moved pointers leave `from`.
void MoveJob(RenderPdev* to, RenderPdev* from, const BlobCopies& blobs)
{
  to->jobId = from->jobId;
  to->snapshot = from->snapshot;
  to->layout = from->layout;
  to->job = from->job;
  to->output = std::exchange(from->output, nullptr);
  to->jobBlock = std::exchange(from->jobBlock, JobBlock{});
  to->handoverMargins = from->handoverMargins;
  std::memcpy(to->jobWords, from->jobWords, sizeof to->jobWords);
  to->appEscape = from->appEscape;
  to->collector = std::exchange(from->collector, nullptr);
  to->commands = std::exchange(from->commands, nullptr);
  to->imageQueue = std::exchange(from->imageQueue, nullptr);
  to->colour = std::exchange(from->colour, nullptr);
  to->imageTemp = std::exchange(from->imageTemp, nullptr);
  to->channel = from->channel;
  to->glyphCompression = std::exchange(from->glyphCompression, nullptr);
  to->imageCompression = std::exchange(from->imageCompression, nullptr);
  to->rotation = std::exchange(from->rotation, nullptr);
  to->imageBlock = std::exchange(from->imageBlock, nullptr);
  to->annotations = std::exchange(from->annotations, nullptr);
  // A fax job keeps its recipients and fax settings: its cover sheets and broadcast need them at the end.
  to->faxSendList = std::exchange(from->faxSendList, nullptr);
  to->faxJob = from->faxJob;
  // Blobs: the copies on the new heap; a block that was not on the old heap moves as it is.
  to->tmbInfo = {from->tmbInfo.length, static_cast<BYTE*>(blobs.blocks[0])};
  to->applicationBlob = {from->applicationBlob.length, static_cast<BYTE*>(blobs.blocks[1])};
  to->jobIdRecords = static_cast<BYTE*>(blobs.blocks[2]);
  to->spInfo = {from->spInfo.length, static_cast<BYTE*>(blobs.blocks[3])};
  to->furtherBlob = {from->furtherBlob.length, static_cast<BYTE*>(blobs.blocks[4])};
  to->jobHeaderTable = static_cast<BYTE*>(blobs.blocks[5]);
  if (blobs.moved[0]) from->tmbInfo.bytes = nullptr;
  if (blobs.moved[1]) from->applicationBlob.bytes = nullptr;
  if (blobs.moved[2]) from->jobIdRecords = nullptr;
  if (blobs.moved[3]) from->spInfo.bytes = nullptr;
  if (blobs.moved[4]) from->furtherBlob.bytes = nullptr;
  if (blobs.moved[5]) from->jobHeaderTable = nullptr;
  std::memcpy(to->pipelineFields, from->pipelineFields, sizeof to->pipelineFields);
  std::memcpy(to->stampTransform, from->stampTransform, sizeof to->stampTransform);
}

// Carries the running job of `from` to `to`. Everything that can fail is done before anything moves, and a
// refused transfer puts both PDEVs back as they were.
bool CarryJob(RenderPdev* to, RenderPdev* from)
{
  const bool pagesStarted = (from->job.state & JOB_OPEN) != 0 && (from->job.state & JOB_PAGES_STARTED) != 0;
  auto* next = static_cast<SettingsRecord*>(HeapAlloc(to->heap, 0, sizeof(SettingsRecord)));
  // Both blocks as they were, for the way back when the job pipeline refuses the transfer.
  auto* before = static_cast<BYTE*>(HeapAlloc(to->heap, 0, 2 * kPdevBlockSize));
  BlobCopies blobs;
  bool ok = next != nullptr && before != nullptr && CarriedSettings(to, from, pagesStarted, next) &&
            CopyBlobs(to, from, &blobs);
  if (ok) {
    std::memcpy(before, to, kPdevBlockSize);
    std::memcpy(before + kPdevBlockSize, from, kPdevBlockSize);
    MoveJob(to, from, blobs);
    if (job_NoteResetPdev(to, from) != 0) {
      std::memcpy(to, before, kPdevBlockSize);
      std::memcpy(from, before + kPdevBlockSize, kPdevBlockSize);
      rset_NoteSettingsReplaced();
      FreeBlobCopies(to->heap, &blobs);
      ok = false;
    }
  }
  if (ok) {
    to->settings = *next;
    rset_NoteSettingsReplaced();
    if (pagesStarted && from->job.storeRequest == 0 && from->snapshot.samePaper == 0) {
      // The sheet of the running job goes on; the old PDEV gives up its record.
      pdev_FreePaper(&to->physicalPaper);
      to->physicalPaper = from->physicalPaper;
      from->physicalPaper.modelPaper = nullptr;
    }
    to->flags |= PDEV_CARRIED_OVER | (from->flags & (PDEV_DOC_OPEN | PDEV_PAGES_STARTED));
    from->flags |= PDEV_HANDED_OVER;
    to->uiPresent = from->uiPresent;
  }
  if (next != nullptr) HeapFree(to->heap, 0, next);
  if (before != nullptr) HeapFree(to->heap, 0, before);
  return ok;
}

// The device resolution: setting 20, or the device's standard 600 dpi for a model that leaves it unset (the
// job pipeline takes the same value for its pages).
LONG Resolution(RenderPdev* pdev)
{
  LONG r = 0;
  return pdev_GetSetting(pdev, kIdResolution, &r) && r >= 1 ? r : kDefaultResolution;
}

// The scale in per cent: dmScale when dmFields has DM_SCALE and it is a real scale, else 100.
LONG Scale(RenderPdev* pdev)
{
  LONG fields = 0, scale = 0;
  if (!pdev_GetSetting(pdev, kIdFields, &fields) || (static_cast<DWORD>(fields) & kFieldScale) == 0 ||
      !pdev_GetSetting(pdev, kIdScale, &scale) || scale < 1) {
    return kNoScale;
  }
  return scale;
}

// Millimetres of a length in tenths at a scale in per cent, to the nearest with halves upward.
ULONG ScaledMillimetres(LONG tenths, LONG scale)
{
  if (tenths <= 0) return 0;
  return static_cast<ULONG>((static_cast<LONGLONG>(tenths) * 10 * 2 + scale) / (2 * static_cast<LONGLONG>(scale)));
}

// The printable area in tenths of a millimetre: printable width and length, paper width and length, offsets.
struct PrintArea {
  LONG w = 0, l = 0, pw = 0, pl = 0, x = 0, y = 0;
};

// From the spooler form of the logical paper and the margins of its model paper. 1 done, 2 no such form, 0 a
// spooler error.
int AreaFromModelPaper(RenderPdev* pdev, const MdbPaper& paper, PrintArea* a)
{
  SHORT form[6] = {};
  const int status = cfg_GetSpoolerFormSize(pdev->printer, pdev->logicalPaper.name, 0, form);
  if (status == CFG_FORM_NOT_FOUND) return 2;
  if (status != CFG_FORM_FOUND) return 0;
  auto clamp = [](LONG v, LONG largest, LONG smallest) {
    if (largest > 0 && v > largest) v = largest;
    return v < smallest ? smallest : v;
  };
  a->w = clamp(form[0] - paper.margin1.width - paper.margin2.width, paper.printMax.width, paper.printMin.width);
  a->l = clamp(form[1] - paper.margin1.length - paper.margin2.length, paper.printMax.length,
               paper.printMin.length);
  if (pdev->logicalPaper.landscape == 0) {
    a->pw = form[0];
    a->pl = form[1];
    a->x = paper.margin1.width;
    a->y = paper.margin2.length;  // the bottom margin, as the device has always placed the portrait page
  } else {
    a->pw = form[1];
    a->pl = form[0];
    std::swap(a->w, a->l);
    a->x = paper.margin1.length;
    a->y = paper.margin1.width;
  }
  if (SettingIs(pdev, kIdBorderless, 1)) {
    a->x = a->y = 0;
    a->w = a->pw;
    a->l = a->pl;
  }
  LONG paperSize = 0;
  if (SettingIs(pdev, kIdHandoverMargins, 1) && pdev_GetSetting(pdev, kIdPaperSize, &paperSize) &&
      pdev->handoverMargins.paperSize == paperSize) {
    const SHORT* m = pdev->handoverMargins.margins;  // left, right, top, bottom
    if (SettingIs(pdev, kIdOrientation, kPortrait)) {
      a->x = m[0];
      a->y = m[2];
      a->w = a->pw - m[0] - m[1];
      a->l = a->pl - m[2] - m[3];
    } else {
      a->x = m[3];
      a->y = m[0];
      a->w = a->pw - m[2] - m[3];
      a->l = a->pl - m[1] - m[0];
    }
  }
  return 1;
}

LONG UnitsToTenths(LONG units)
{
  return (pdev_PageUnitsToMicrons(units) + 50) / 100;
}

void AreaFromLogicalPaper(const PaperGeometry& paper, PrintArea* a)
{
  a->w = UnitsToTenths(paper.right - paper.left);
  a->l = UnitsToTenths(paper.bottom - paper.top);
  a->pw = UnitsToTenths(paper.width);
  a->pl = UnitsToTenths(paper.length);
  a->x = (a->pw - a->w) / 2;
  a->y = (a->pl - a->l) / 2;
}

void CopyFaceName(LOGFONTW* font, const WCHAR* face)
{
  util_CopyWideBounded(font->lfFaceName, face, sizeof font->lfFaceName / sizeof font->lfFaceName[0]);
}

}  // namespace

// ---- Validity and settings -------------------------------------------------------------------------------------

int pdev_IsValid(const RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  DWORD first = 0, last = 0;
  std::memcpy(&first, pdev, sizeof first);
  std::memcpy(&last, reinterpret_cast<const BYTE*>(pdev) + kTagOffset, sizeof last);
  return first == kPdevTag && last == kPdevTag ? 1 : 0;
}

bool pdev_GetSetting(RenderPdev* pdev, WORD id, LONG* value)
{
  if (pdev == nullptr || value == nullptr) return false;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return false;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

const WCHAR* pdev_GetText(RenderPdev* pdev, WORD id)
{
  if (pdev == nullptr) return nullptr;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK ||
      type != DDM_WSTR) {
    return nullptr;
  }
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text;
}

// ---- Enable ------------------------------------------------------------------------------------------------------

bool pdev_IsHandoverDevmode(const DEVMODEW* devmode)
{
  if (devmode == nullptr) return false;
  // The public part first: its sizes say how far the record reaches.
  if (devmode->dmSize != kPublicDevmodeSize || devmode->dmDriverExtra != kHandoverDriverExtra) return false;
  const auto* bytes = reinterpret_cast<const BYTE*>(devmode);
  PrivateDevmode header;
  std::memcpy(&header, bytes + kPublicDevmodeSize, offsetof(PrivateDevmode, modelName));
  if (header.driverVersion != kDriverVersion || header.formatVersion != kFormatVersion) return false;
  WORD marker = 0;
  std::memcpy(&marker, bytes + offsetof(HandoverDevmode, marker), sizeof marker);
  return marker == DOC_HANDOVER_MARKER;
}

int pdev_InitPdev(RenderPdev* pdev, const SettingsRecord* working)
{
  if (pdev == nullptr || working == nullptr || pdev->context == nullptr) return 0;
  pdev->flags = 0;
  WriteTags(pdev);
  pdev->printerData = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, kPrinterDataSize));
  if (pdev->printerData == nullptr || !store_LoadPrinterData(pdev->printer, pdev->printerData, pdev->context)) {
    return 0;
  }
  // Only the DEVMODE part: the extension part arrives with the whole record by escape.
  std::memcpy(&pdev->settings, working, kDriverDevmodeSize);
  rset_NoteSettingsReplaced();
  // The handover is no proof of its values: the administrator's enforced values win over it.
  if (pdev->context->config != nullptr) {
    (void)cfg_ApplyAdminSettings(pdev->context->config, &pdev->settings, pdev->printerData, CFG_APPLY_ENFORCED);
    if (cfg_IsSettingEnforced(kIdColorMode, pdev->context->config)) pdev->colorModeEnforced = 1;
  }
  if (!pdev_ResolvePapers(pdev)) return 0;
  LONG copies = 0;
  if (!pdev_GetSetting(pdev, kIdCopies, &copies)) return 0;
  pdev->copyCount = copies;
  WCHAR* table = store_ReadFontSubTable(pdev->printer);
  if (table == nullptr) table = store_BuildDefaultFontSubTable(pdev->context);
  if (table == nullptr) return 0;
  pdev->fontSubstitution = table;
  pdev->logicalResolution = Resolution(pdev) * Scale(pdev) / kNoScale;
  pdev->faxModel = mdb_GetHeaderItem(pdev->model, kModelTypeItem, 1, 0) == kFaxModelTypeByte ? 1 : 0;
  pdev->uiPresent = 0;
  return 1;
}

ULONG pdev_HalftonePatternSize(LONG resolution)
{
  for (const PatternRow& row : kPatternRows) {
    if (resolution >= row.atLeast) return row.size;
  }
  return kLowResolutionPattern;
}

LONG pdev_TenthsToPixels(LONG tenths, LONG resolution)
{
  const LONGLONG product = static_cast<LONGLONG>(tenths) * resolution;
  LONGLONG pixels = product / kTenthsPerInch;
  if ((product % kTenthsPerInch) * 10 / kTenthsPerInch >= 5) ++pixels;
  return static_cast<LONG>(pixels);
}

int pdev_FillGdiInfo(RenderPdev* pdev, ULONG size, ULONG* gdiInfo)
{
  if (pdev == nullptr || gdiInfo == nullptr) return 0;
  const LONG r = Resolution(pdev);
  PrintArea area;
  const auto* paper = pdev->logicalPaper.modelPaper != nullptr && pdev->logicalPaper.modelPaper->type == 10
                          ? static_cast<const MdbPaper*>(pdev->logicalPaper.modelPaper)
                          : nullptr;
  // A paper the spooler has no form for (a size range the model lists under its own name) is measured from
  // the logical paper itself.
  int fromModel = 2;
  if (paper != nullptr && pdev->logicalPaper.name[0] != 0) fromModel = AreaFromModelPaper(pdev, *paper, &area);
  if (fromModel == 0) return 0;
  if (fromModel == 2) AreaFromLogicalPaper(pdev->logicalPaper, &area);

  LONG color = 0, colorMode = 0;
  if (!pdev_GetSetting(pdev, kIdColor, &color)) return 0;
  const LONG scale = Scale(pdev);
  const bool colour = color == kDmColorColour;
  (void)pdev_GetSetting(pdev, kIdColorMode, &colorMode);

  GDIINFO info{};
  info.ulVersion = kGdiVersion;
  info.ulTechnology = DT_RASPRINTER;
  info.ulHorzSize = ScaledMillimetres(area.w, scale);
  info.ulVertSize = ScaledMillimetres(area.l, scale);
  info.ulHorzRes = static_cast<ULONG>(pdev_TenthsToPixels(area.w, r));
  info.ulVertRes = static_cast<ULONG>(pdev_TenthsToPixels(area.l, r));
  info.cBitsPixel = colour ? 24 : 1;
  info.cPlanes = 1;
  info.ulNumColors = colour ? (SettingIs(pdev, kIdFullColour, 1) ? kColourCount : kDitheredColourCount) : 2;
  info.ulLogPixelsX = static_cast<ULONG>(pdev->logicalResolution);
  info.ulLogPixelsY = static_cast<ULONG>(pdev->logicalResolution);
  info.flTextCaps = kTextCaps;
  info.ulAspectX = static_cast<ULONG>(r);
  info.ulAspectY = static_cast<ULONG>(r);
  info.ulAspectXY = static_cast<ULONG>(r * 1414 / 1000);
  info.xStyleStep = 1;
  info.yStyleStep = 1;
  info.denStyleStep = r / 25;
  info.ptlPhysOffset = {pdev_TenthsToPixels(area.x, r), pdev_TenthsToPixels(area.y, r)};
  info.szlPhysSize = {pdev_TenthsToPixels(area.pw, r), pdev_TenthsToPixels(area.pl, r)};
  info.ciDevice = kDeviceColours;
  info.ulHTPatternSize = pdev_HalftonePatternSize(r);
  info.ulHTOutputFormat = colour && colorMode != 1 ? kHtFormat4Bpp : kHtFormat1Bpp;
  info.flHTFlags = kHtFlagHasBlackDye;
  pdev->printable = {static_cast<LONG>(info.ulHorzRes), static_cast<LONG>(info.ulVertRes), info.ptlPhysOffset.x,
                     info.ptlPhysOffset.y};
  std::memcpy(gdiInfo, &info, std::min<size_t>({size, kGdiInfoMaxBytes, sizeof info}));
  return job_InitOverrideState(pdev) == 0 ? 1 : 0;
}

int pdev_FillDevInfo(RenderPdev* pdev, ULONG size, DEVINFO* devInfo)
{
  if (pdev == nullptr || devInfo == nullptr) return 0;
  DEVINFO info{};
  LONG monitorJob = 0;
  const bool journalled = pdev_GetSetting(pdev, kIdMonitorJob, &monitorJob) && monitorJob != 0;
  info.flGraphicsCaps = kGraphicsCaps | (journalled ? 0 : GCAPS_DONTJOURNAL);
  if (pdev->deviceFontCount > 0) {
    // A setting 384 that names no device face leaves the default font empty; the enable goes on.
    (void)font_GetDefaultFont(pdev, &info);
    info.lfAnsiVarFont = info.lfDefaultFont;
    CopyFaceName(&info.lfAnsiVarFont, u"Helvetica");
    info.lfAnsiVarFont.lfCharSet = 0;
    info.lfAnsiVarFont.lfPitchAndFamily = kVarPitchFamily;
    info.lfAnsiFixFont = info.lfDefaultFont;
    CopyFaceName(&info.lfAnsiFixFont, u"Courier");
    info.lfAnsiFixFont.lfCharSet = 0;
    info.lfAnsiFixFont.lfPitchAndFamily = kFixPitchFamily;
  }
  info.cFonts = SettingIs(pdev, kIdNoDeviceFonts, 1) || SettingIs(pdev, kIdPluginMode, 1) ? 0 : pdev->deviceFontCount;
  info.iDitherFormat = BMF_24BPP;
  if (pdev->palette != nullptr) {
    (void)EngDeletePalette(pdev->palette);
    pdev->palette = nullptr;
  }
  pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  if (pdev->palette == nullptr) return 0;
  info.hpalDefault = pdev->palette;
  std::memcpy(devInfo, &info, std::min<size_t>({size, kDevInfoMaxBytes, sizeof info}));
  return 1;
}

void pdev_FreePdev(RenderPdev* pdev)
{
  if (pdev == nullptr) return;
  font_FreeDeviceFonts(pdev);
  img_FreeImageBlock(&pdev->imageBlock);
  if (pdev->fontSubstitution != nullptr) GlobalFree(pdev->fontSubstitution);
  pdev->fontSubstitution = nullptr;
  if (pdev->context != nullptr) {
    sys_LockGlobal(SYS_LOCK_MODEL_DB);
    (void)mdb_CloseDriverContext(pdev->context);
    sys_UnlockGlobal(SYS_LOCK_MODEL_DB);
    pdev->context = nullptr;
  }
  pdev_FreePaper(&pdev->logicalPaper);
  pdev_FreePaper(&pdev->physicalPaper);
  esc_FreeDocumentBlocks(pdev);
  // The PrinterData block and the PDEV itself go with the heap.
  HANDLE heap = pdev->heap;
  std::memset(pdev, 0, sizeof(DWORD));
  (void)HeapDestroy(heap);
}

// ---- Bodies ------------------------------------------------------------------------------------------------------

DHPDEV pdev_EnablePdev(DEVMODEW* devmode, LPWSTR, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                       ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR, HANDLE printer)
{
  if (gdiInfo == nullptr || devInfo == nullptr || hdev == nullptr || printer == nullptr) return nullptr;
  HANDLE heap = HeapCreate(0, kHeapInitialBytes, 0);
  if (heap == nullptr) return nullptr;
  auto* pdev = static_cast<RenderPdev*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kPdevBlockSize));
  if (pdev == nullptr) {
    (void)HeapDestroy(heap);
    return nullptr;
  }
  pdev->heap = heap;
  pdev->printer = printer;
  pdev->hdev = hdev;
  if (!rset_BindDataAccess(sys_GetModuleInstance())) {
    (void)HeapDestroy(heap);
    return nullptr;
  }
  sys_AcquireResourceModule();
  auto fail = [pdev]() -> DHPDEV {
    if (pdev->palette != nullptr) (void)EngDeletePalette(pdev->palette);
    pdev_FreePdev(pdev);
    sys_ReleaseResourceModule();
    rset_ReleaseDataAccess();
    return nullptr;
  };
  if (!pdev_IsHandoverDevmode(devmode)) return fail();

  auto* working = static_cast<SettingsRecord*>(HeapAlloc(heap, 0, sizeof(SettingsRecord)));
  if (working == nullptr) return fail();
  std::memcpy(working, devmode, sizeof(SettingsRecord));
  working->devmode.dmPublic.dmDriverExtra = kPrivateDevmodeSize;
  const auto* bytes = reinterpret_cast<const BYTE*>(devmode);
  std::memcpy(&pdev->handoverMargins, bytes + offsetof(HandoverDevmode, margins), sizeof pdev->handoverMargins);
  std::memcpy(&pdev->formsDatabase, bytes + offsetof(HandoverDevmode, formsDatabase), sizeof pdev->formsDatabase);
  std::memcpy(&pdev->colorModeEnforced, bytes + offsetof(HandoverDevmode, colorModeEnforced),
              sizeof pdev->colorModeEnforced);

  sys_LockGlobal(SYS_LOCK_MODEL_DB);
  pdev->context = mdb_OpenDriverContext(printer);
  sys_UnlockGlobal(SYS_LOCK_MODEL_DB);
  if (pdev->context == nullptr) return fail();
  pdev->model = pdev->context->model;
  pdev->linked = pdev->context->linked;

  if (!font_LoadDeviceFonts(pdev) || !pdev_InitPdev(pdev, working) ||
      !pdev_FillGdiInfo(pdev, gdiInfoSize, gdiInfo) || !pdev_FillDevInfo(pdev, devInfoSize, devInfo)) {
    return fail();
  }
  if (patterns != nullptr) std::memset(patterns, 0, static_cast<size_t>(patternCount) * sizeof(HSURF));
  (void)trc_DumpSettingValues(TRC_CAT_PDEV_ENABLE, u"<INPUT  DEVMODE>", working, nullptr);
  (void)trc_DumpSettingValues(TRC_CAT_PDEV_ENABLE, u"<OUTPUT DEVMODE>", &pdev->settings, pdev->printerData);
  (void)HeapFree(heap, 0, working);
  return reinterpret_cast<DHPDEV>(pdev);
}

void pdev_CompletePdev(DHPDEV handle, HDEV hdev)
{
  RenderPdev* pdev = AsPdev(handle);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  pdev->hdev = hdev;
}

HSURF pdev_EnableSurface(DHPDEV handle)
{
  RenderPdev* pdev = AsPdev(handle);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One surface a PDEV: a second enable replaces the first.
  if (pdev->surface != nullptr) {
    (void)EngDeleteSurface(pdev->surface);
    pdev->surface = nullptr;
  }
  const SIZEL size{pdev->printable.width, pdev->printable.length};
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
  if (surface == nullptr) return nullptr;
  if (!EngAssociateSurface(surface, pdev->hdev, kSurfaceHooks)) {
    (void)EngDeleteSurface(surface);
    return nullptr;
  }
  pdev->surface = surface;
  return surface;
}

void pdev_DisableSurface(DHPDEV handle)
{
  RenderPdev* pdev = AsPdev(handle);
  if (pdev == nullptr || pdev->surface == nullptr) return;
  (void)EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

BOOL pdev_ResetPdev(DHPDEV oldHandle, DHPDEV newHandle)
{
  RenderPdev* from = AsPdev(oldHandle);
  RenderPdev* to = AsPdev(newHandle);
  if (from == nullptr || to == nullptr || from == to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (((from->flags & PDEV_DOC_OPEN) != 0 || from->uiPresent != 0) && !CarryJob(to, from)) return FALSE;
  to->savedSettings = from->savedSettings;
  (void)trc_DumpSettingValues(TRC_CAT_PDEV_RESET, u"<OLD DEVMODE>", &from->settings, from->printerData);
  (void)trc_DumpSettingValues(TRC_CAT_PDEV_RESET, u"<NEW DEVMODE>", &to->settings, to->printerData);
  return TRUE;
}

void pdev_DisablePdev(DHPDEV handle)
{
  RenderPdev* pdev = AsPdev(handle);
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  if ((pdev->flags & PDEV_DOC_OPEN) != 0 && (pdev->flags & PDEV_HANDED_OVER) == 0) (void)job_ReleaseJob(pdev);
  if (pdev->surface != nullptr) (void)EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
  if (pdev->palette != nullptr) (void)EngDeletePalette(pdev->palette);
  pdev->palette = nullptr;
  pdev_FreePdev(pdev);
  sys_ReleaseResourceModule();
  rset_ReleaseDataAccess();
}
