// The job settings snapshot and the layout decode: the settings that steer a job, read once through the
// settings access and turned into the flags and counts the pipeline, the imposition and the encoders use.
#include "render/pipeline/rset_snapshot.h"

#include <cstring>

#include "render/pipeline/lay_transform.h"
#include "render/pipeline/poster_grid.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

// Setting ids.
constexpr WORD kIdOrientation = 7;
constexpr WORD kIdCopies = 12;
constexpr WORD kIdDuplex = 16;
constexpr WORD kIdCollate = 18;
constexpr WORD kIdPaper = 262;
constexpr WORD kIdScale = 263;
constexpr WORD kIdPageOrder = 264;
constexpr WORD kIdBindingEdge = 267;
constexpr WORD kIdGutterFront = 268;
constexpr WORD kIdGutterBack = 269;
constexpr WORD kIdColorMode = 270;
constexpr WORD kIdLayoutOrientation = 294;
constexpr WORD kIdNup = 295;
constexpr WORD kIdPosterSize = 296;
constexpr WORD kIdStampText = 297;
constexpr WORD kIdStampSecondText = 299;
constexpr WORD kIdLayoutKind = 321;
constexpr WORD kIdBookletEdge = 322;
constexpr WORD kIdBookletSheets = 323;
constexpr WORD kIdBookletCreep = 324;
constexpr WORD kIdFinishing1 = 326;
constexpr WORD kIdBanner = 332;
constexpr WORD kIdBannerTray = 333;
constexpr WORD kIdJobType = 334;
constexpr WORD kIdFormRegistration = 336;
constexpr WORD kIdFormOverlay = 339;
constexpr WORD kIdFinishing2 = 344;
constexpr WORD kIdAnnotationItem = 351;  // 351-356
constexpr WORD kIdOutputBinRule = 382;
constexpr WORD kIdBorderless = 383;
constexpr WORD kIdUserMargins = 387;
constexpr WORD kIdCoverSheet = 404;
constexpr WORD kIdInsertSheet = 405;
constexpr WORD kIdSeparatorSheet = 406;
constexpr WORD kIdCoverTray = 407;
constexpr WORD kIdInsertTray = 408;
constexpr WORD kIdSeparatorTray = 409;
constexpr WORD kIdRotate180 = 437;
constexpr WORD kIdSlipSheetCopy = 441;
constexpr WORD kIdBookletKind = 446;
constexpr WORD kIdOffsetMode = 459;
constexpr WORD kIdOffsetX = 460;
constexpr WORD kIdOffsetY = 461;
constexpr WORD kIdFoldMode = 465;
constexpr WORD kIdScaling = 1281;
constexpr WORD kIdFit = 1283;
constexpr WORD kIdCutMarks = 1285;
constexpr WORD kIdStampFirstPage = 1286;
constexpr WORD kIdStampPattern = 1287;
constexpr WORD kIdStampOnTop = 1288;
constexpr WORD kIdNearGrey = 1289;
constexpr WORD kIdBookletOption = 1291;
constexpr WORD kIdBookletOptionValue = 1292;
constexpr WORD kIdTriState1 = 1293;
constexpr WORD kIdTriState2 = 1294;
// The item and its switch are paired by equal distance from their bases: rset_DecodeAnnotations
// adds the same index to both, so switch 1298 governs item 353. Moving one base without the other
// breaks the pairing.
constexpr WORD kIdAnnotationSwitch = 1296;  // 1296-1301
constexpr WORD kIdReverseOrder = 1312;
constexpr WORD kIdSlipSheet = 1313;
constexpr WORD kId1320 = 1320;
constexpr WORD kIdFoldBooklet = 1328;
constexpr WORD kIdChooseVersion = 1332;
constexpr WORD kIdPageCopy = 1334;
constexpr WORD kIdCaptureAppData = 1339;
constexpr WORD kIdCoverFromTray = 1340;
constexpr WORD kId1343 = 1343;
constexpr WORD kIdPageDuplex = 1350;
constexpr WORD kIdSeparatorSheets = 1834;  // 1834-1853
constexpr WORD kIdOptionDuplex = 4103;
constexpr WORD kIdSignatureSheets = 4364;
constexpr WORD kIdTone = 4129;
constexpr WORD kIdToneValue = 5126;
constexpr WORD kIdSpecial1 = 5153;

// Capabilities.
constexpr DWORD kCapCoverSheets = CapBit(38);
constexpr DWORD kCapJobType3Plain = CapBit(42);  // job type 3 has no booklet, binding edge or cover sheets
constexpr DWORD kCapFoldMode = CapBit(45);
constexpr DWORD kCapAnnotationInBooklet = CapBit(53);
constexpr DWORD kCapSnapshotFlag = 0x40000;
constexpr DWORD kCapPrinterFolds = 0x4000000;

// Values.
constexpr LONG kPaperSameAsJob = 267;
// With this tray value the cover mode is 2 even when setting 1340 is on.
constexpr LONG kTrayNoCover = 264;
constexpr LONG kLayoutPoster = 1;
constexpr LONG kLayoutBooklet = 2;
constexpr LONG kJobType3 = 3;
constexpr LONG kScaleMin = 25;
constexpr LONG kScaleMax = 400;
constexpr LONG kScaleFull = 100;
constexpr LONG kPageOrderMax = 6;
constexpr LONG kOutputBinRuleMax = 4;

// The job's settings: the settings record alone, or with the PrinterData block.
struct Reader {
  void* settings;
  // Handed to the query only by reads that pass withPrinterData. With null here, as in the cover,
  // annotation and layout decodes, that flag makes no difference.
  void* printerData;

  // The effective value widened to 32 bits; a read that fails counts as 0 (off).
  LONG Get(WORD id, bool withPrinterData = false) const
  {
    BYTE slot[kDdmValueSlotBytes] = {};
    WORD type = 0;
    LONG size = 0;
    // A failed read looks the same as a stored 0. For a switch that means off, but where 0 is no
    // valid value, as for duplex setting 16, the caller's range check turns it into a -1 return.
    if (ddm_QueryEffectiveSetting(id, settings, withPrinterData ? printerData : nullptr, &type, &size, slot) != 0) {
      return 0;
    }
    return ddm_TypedValueAsInt(type, slot);
  }
  // Folds any nonzero value, negative ones included, to 1, while Is accepts one exact value. A
  // setting holding 2 is therefore on for On(id) but gives 0 for Is(id, 1).
  DWORD On(WORD id, bool withPrinterData = false) const { return Get(id, withPrinterData) != 0 ? 1 : 0; }
  DWORD Is(WORD id, LONG value) const { return Get(id) == value ? 1 : 0; }
  // A text setting holding at least one character.
  bool HasText(WORD id) const
  {
    BYTE slot[kDdmValueSlotBytes] = {};
    WORD type = 0;
    LONG size = 0;
    if (ddm_QueryEffectiveSetting(id, settings, nullptr, &type, &size, slot) != 0 || type != DDM_WSTR) return false;
    const WCHAR* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    // The size is tested before the first character is read, so a value shorter than one WCHAR is
    // never dereferenced.
    return text != nullptr && size >= static_cast<LONG>(sizeof(WCHAR)) && text[0] != 0;
  }
};

bool Has(const ModelCapabilities* caps, DWORD argument)
{
  // Null capabilities read as having none, so the decoders need no null test of their own before
  // asking.
  return caps != nullptr && mdb_TestCapabilityBit(caps, argument) != 0;
}

bool IsNupCount(LONG n)
{
  // 1 is a valid count too, so callers that mean several pages on a side must also test for more
  // than 1.
  return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32;
}

// N-up counts whose cells are turned against the sheet.
bool IsOddNup(LONG n)
{
  // These are the counts whose grid in kNupGrids has twice as many rows as columns (1x2, 2x4,
  // 4x8); the grids for 1, 4 and 16 are square.
  return n == 2 || n == 8 || n == 32;
}

// The N-up grid (columns x rows).
struct NupGrid {
  WORD count;
  WORD columns;
  WORD rows;
};
// Must hold a row for each count IsNupCount accepts: rset_DecodeLayout writes the count, columns
// and rows only on a match, and would otherwise leave old values in the layout.
constexpr NupGrid kNupGrids[] = {
    {1, 1, 1}, {2, 1, 2}, {4, 2, 2}, {8, 2, 4}, {16, 4, 4}, {32, 4, 8},
};

// Setting 267 to the binding edge: 1 left, 2 right, 3 bottom, 4 top; -1 for an unknown value.
LONG BindingEdge(LONG value)
{
  switch (value) {
    // 0 is a valid answer meaning no binding edge, and it makes rset_DecodeLayout zero both
    // gutters. Only -1 stops that decode.
    case 0: return 0;
    case 1:
    case 3: return 1;
    case 2:
    case 7: return 2;
    case 4:
    case 8: return 4;
    case 5:
    case 6: return 3;
    default: return -1;
  }
}

void DecodeVersions(PrintSettingsSnapshot* s, DWORD pdlVersion)
{
  // Stored first because the page duplex, tri-state and banner decisions later compare this field
  // with their minimum versions.
  s->pdlVersion = pdlVersion;
  OSVERSIONINFOW info{};
  // GetVersionExW requires the structure size to be filled in before the call. If the call fails,
  // osMajor and osMinor keep what the caller had in them.
  info.dwOSVersionInfoSize = sizeof info;
  if (GetVersionExW(&info)) {
    s->osMajor = static_cast<WORD>(info.dwMajorVersion);
    s->osMinor = static_cast<WORD>(info.dwMinorVersion);
  }
}

void DecodeColour(PrintSettingsSnapshot* s, const Reader& r)
{
  const DWORD nearGrey = r.On(kIdNearGrey);
  switch (r.Get(kIdColorMode)) {
    case 1: s->colourMode = 1; break;
    case 2: s->colourMode = 2; break;
    // Mode 3 is never stored as such; setting 1289 resolves it to 0 when on and to 2 when off.
    case 3: s->colourMode = nearGrey ? 0 : 2; break;
    default: s->colourMode = 0; break;
  }
  s->nearGrey = nearGrey;
  // Tests the decoded colour mode, so it has to follow the switch above. A mode 3 job can have a
  // tone only when near grey turned it into mode 0.
  s->tone = (r.On(kIdTone, true) && r.Get(kIdSpecial1, true) == 1 && s->colourMode == 0) ? 1 : 0;
  s->toneValue = 0;
  s->toneKind = 0;
  if (s->tone) {
    const LONG tone = r.Get(kIdToneValue, true);
    // Bits 8-11 hold the kind and the low byte the value: 0x0132 gives kind 1 and value 50. A kind
    // above 2, as in 0x0350, switches the tone off and leaves value and kind at 0.
    const LONG kind = (tone >> 8) & 0xF;
    if (kind <= 2) {
      s->toneValue = static_cast<WORD>(tone & 0xFF);
      s->toneKind = static_cast<DWORD>(kind);
    } else {
      s->tone = 0;
    }
  }
}

void DecodePoster(PrintSettingsSnapshot* s, const Reader& r)
{
  WORD columns = 0;
  WORD rows = 0;
  poster_GridOf(static_cast<WORD>(r.Get(kIdPosterSize)), &columns, &rows);
  // No columns means the size names no grid. The job then stays a non-poster, with the zeros
  // rset_BuildSnapshot stored beforehand.
  if (columns == 0) return;
  s->poster = 1;
  s->posterColumns = columns;
  s->posterRows = rows;
  s->cutMarks = r.On(kIdCutMarks);
}

// Kind, sheets per signature and folding are decoded only while the job stays a booklet.
void DecodeBooklet(PrintSettingsSnapshot* s, const Reader& r, const ModelCapabilities* caps)
{
  // Relies on jobType being decoded already. On a model with capability 42, job type 3 drops the
  // booklet even though setting 321 asks for it.
  s->booklet = (Has(caps, kCapJobType3Plain) && s->jobType == kJobType3) ? 0 : 1;
  if (!s->booklet) return;
  const LONG kind = r.Get(kIdBookletKind);
  s->bookletKind = (kind == 1 || kind == 2) ? static_cast<DWORD>(kind) : 0;
  // The source of bookletValue depends on the kind: setting 4364, read with the printer data, for
  // kind 1 and setting 323 for kind 2. For kind 0 it stays 0.
  if (s->bookletKind == 1) s->bookletValue = static_cast<WORD>(r.Get(kIdSignatureSheets, true));
  if (s->bookletKind == 2) s->bookletValue = static_cast<WORD>(r.Get(kIdBookletSheets));
  // The capability picks which setting tells of folding, and the two use different values for it:
  // 2 in setting 465, 1 in setting 1328.
  const bool folded = Has(caps, kCapFoldMode) ? r.Get(kIdFoldMode) == 2 : r.Get(kIdFoldBooklet) == 1;
  s->printerFolded = (Has(caps, kCapPrinterFolds) && s->bookletKind == 1 && folded) ? 1 : 0;
}

void DecodeStamps(PrintSettingsSnapshot* s, const Reader& r)
{
  // Both texts must be present. Otherwise all stamp fields keep the zeros stored before the call,
  // whatever the other stamp settings say.
  if (!r.HasText(kIdStampText) || !r.HasText(kIdStampSecondText)) return;
  const DWORD onTop = r.On(kIdStampOnTop);
  s->stampOnTop = onTop;
  // Exactly one of stampOnTop and stampBelow is 1 when there is a stamp, so both at 0 means there
  // is none.
  s->stampBelow = onTop ? 0 : 1;
  s->stampFirstPageOnly = static_cast<DWORD>(r.Get(kIdStampFirstPage));
  s->stampPattern = static_cast<DWORD>(r.Get(kIdStampPattern));
}

void DecodePageDuplex(PrintSettingsSnapshot* s, const Reader& r)
{
  s->perPageDuplex =
      (r.On(kIdPageDuplex) && r.On(kIdOptionDuplex, true) && s->pdlVersion >= kSnapPdlPageDuplex) ? 1 : 0;
  // Also withdraws samePaper and plainLayout, so the caller must set those two, and decode N-up,
  // booklet, poster, form registration and slip sheets, before this runs. The test below clears
  // perPageDuplex alone.
  if (s->nup > 1 || s->booklet) {
    s->perPageDuplex = 0;
    s->samePaper = 0;
    s->plainLayout = 0;
  }
  if (s->jobType == kJobType3 || s->poster || s->formRegistration || s->slipSheet != 0) s->perPageDuplex = 0;
}

bool AnyByte(const BYTE* bytes, size_t n)
{
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] != 0) return true;
  }
  return false;
}

}  // namespace

int rset_BuildSnapshot(PrintSettingsSnapshot* s, DWORD pdlVersion, void* settings, void* printerData,
                       const ModelCapabilities* caps)
{
  // appValue is an input: it is read near the end and not written here, so it must be filled
  // before the call.
  if (s == nullptr || settings == nullptr) return -1;
  const Reader r{settings, printerData};
  DecodeVersions(s, pdlVersion);
  s->copies = static_cast<WORD>(r.Get(kIdCopies));
  s->collate = r.Is(kIdCollate, 1);
  s->setting1320 = r.On(kId1320);
  s->capabilityFlag = Has(caps, kCapSnapshotFlag) ? 1 : 0;
  const LONG jobType = r.Get(kIdJobType);
  s->jobType = (jobType >= 1 && jobType <= 3) ? static_cast<DWORD>(jobType) : 0;
  DecodeColour(s, r);

  switch (r.Get(kIdDuplex)) {
    case 1: s->sides = 1; break;
    case 2:
    case 3: s->sides = 2; break;
    // Leaves the snapshot half written: versions, copies, colour and job type are new, while the
    // layout and later fields are untouched. It must not be used after -1.
    default: return -1;
  }
  const LONG nup = r.Get(kIdNup);
  s->nup = (nup != 1 && IsNupCount(nup)) ? static_cast<WORD>(nup) : 1;

  // The poster, booklet and stamp decoders may return early or not be called at all, so their
  // fields are cleared here. Without this a rebuild would keep the previous job's layout.
  s->poster = 0;
  s->posterColumns = 0;
  s->posterRows = 0;
  s->cutMarks = 0;
  s->booklet = 0;
  s->bookletKind = 0;
  s->bookletValue = 0;
  s->zero[0] = 0;
  s->zero[1] = 0;
  s->printerFolded = 0;
  s->stampOnTop = 0;
  s->stampBelow = 0;
  s->stampFirstPageOnly = 0;
  s->stampPattern = 0;
  const LONG layoutKind = r.Get(kIdLayoutKind);
  if (layoutKind == kLayoutPoster) DecodePoster(s, r);
  if (layoutKind == kLayoutBooklet) DecodeBooklet(s, r, caps);
  DecodeStamps(s, r);

  s->formRegistration = r.Is(kIdFormRegistration, 1);
  s->formOverlay = r.Is(kIdFormOverlay, 1);
  // 0 is no slip sheet, 1 is slip sheets with setting 441 at zero, and 2 is slip sheets with it
  // nonzero.
  s->slipSheet = r.On(kIdSlipSheet) ? (r.Get(kIdSlipSheetCopy) != 0 ? 2 : 1) : 0;
  s->samePaper = r.Is(kIdPaper, kPaperSameAsJob);
  s->plainLayout = 1;
  s->reserved3 = 0;
  s->pageCopy = r.On(kIdPageCopy, true);
  s->pageCopyZero = 0;
  DecodePageDuplex(s, r);
  // -1 marks a version too low for these two settings, which keeps that case apart from a setting
  // that is merely off (0).
  if (s->pdlVersion >= kSnapPdlTriState) {
    s->triState[0] = static_cast<LONG>(r.On(kIdTriState1));
    s->triState[1] = static_cast<LONG>(r.On(kIdTriState2));
  } else {
    s->triState[0] = -1;
    s->triState[1] = -1;
  }
  (void)rset_DecodeCoverSheets(s, settings, caps);
  (void)rset_DecodeAnnotations(s, settings, caps);
  s->borderless = r.Is(kIdBorderless, 1);
  s->userMargins = r.Is(kIdUserMargins, 1);
  s->setting1343 = static_cast<DWORD>(r.Get(kId1343));
  s->colourProcessing = s->setting1343 != 0 ? 0 : 1;
  s->setting326 = static_cast<WORD>(r.Get(kIdFinishing1));
  s->setting344 = static_cast<WORD>(r.Get(kIdFinishing2));
  s->jobCollation =
      (s->copies != 1 && s->collate && ddm_GetCollateSupport(settings, printerData, caps) == 2) ? 1 : 0;
  s->reverseOrder = r.On(kIdReverseOrder);
  // The switch alone is not enough: an appValue of all zero bytes counts as nothing captured.
  s->capturedAppData = (r.On(kIdCaptureAppData) && AnyByte(s->appValue, sizeof s->appValue)) ? 1 : 0;
  // Combines flags decoded above, so it and deferPrologue must stay after jobCollation,
  // reverseOrder, capturedAppData, setting1343 and printerFolded.
  s->storePages = (s->jobCollation || s->reverseOrder || s->capturedAppData || s->setting1343 != 0) ? 1 : 0;
  s->deferPrologue = (s->printerFolded || s->capturedAppData || s->formRegistration) ? 1 : 0;
  return 0;
}

int rset_DecodeCoverSheets(PrintSettingsSnapshot* s, void* settings, const ModelCapabilities* caps)
{
  // Also usable on its own, but it reads pdlVersion and jobType from the snapshot, so those must
  // already be decoded.
  if (s == nullptr || settings == nullptr) return -1;
  const Reader r{settings, nullptr};
  // Every field is written, so a rebuild after the settings changed keeps nothing of the last decode.
  s->insertSheet = 0;
  s->insertTray = 0;
  s->separator = 0;
  s->separatorTray = 0;
  std::memset(s->separatorSheets, 0, sizeof s->separatorSheets);
  const bool coverSheets = Has(caps, kCapCoverSheets);
  if (coverSheets && r.Get(kIdCoverSheet) == 1) {
    const LONG tray = r.Get(kIdCoverTray);
    s->coverTray = static_cast<WORD>(tray);
    s->coverMode = (r.On(kIdCoverFromTray) && tray != kTrayNoCover) ? 1 : 2;
  } else {
    // The banner settings also apply on models with cover sheets when setting 404 is not 1. Value
    // 2 needs the minimum version and falls to 0 below it; the tray is stored even when the mode
    // is 0.
    switch (r.Get(kIdBanner)) {
      case 1: s->coverMode = 1; break;
      case 2: s->coverMode = s->pdlVersion >= kSnapPdlBannerSheet ? 2 : 0; break;
      default: s->coverMode = 0; break;
    }
    s->coverTray = static_cast<WORD>(r.Get(kIdBannerTray));
  }
  if (coverSheets) {
    if (r.Get(kIdInsertSheet) == 1) {
      s->insertSheet = 1;
      s->insertTray = static_cast<WORD>(r.Get(kIdInsertTray));
    }
    if (r.Get(kIdSeparatorSheet) == 1) {
      s->separator = 1;
      s->separatorTray = static_cast<WORD>(r.Get(kIdSeparatorTray));
      for (WORD i = 0; i < kSnapshotSeparatorSheets; ++i) {
        s->separatorSheets[i] = static_cast<WORD>(r.Get(static_cast<WORD>(kIdSeparatorSheets + i)));
      }
    }
  }
  // Has to come last, as it overrules the choices above. Only the switches are cleared; trays and
  // separator sheets keep their values, so they mean something only while their switch is set.
  if (Has(caps, kCapJobType3Plain) && s->jobType == kJobType3) {
    s->coverMode = 0;
    s->insertSheet = 0;
    s->separator = 0;
  }
  return 0;
}

int rset_DecodeAnnotations(PrintSettingsSnapshot* s, void* settings, const ModelCapabilities* caps)
{
  if (s == nullptr || settings == nullptr) return -1;
  const Reader r{settings, nullptr};
  s->annotation = 0;
  for (WORD i = 0; i < kSnapshotAnnotationItems; ++i) {
    const bool on = r.On(static_cast<WORD>(kIdAnnotationSwitch + i)) != 0;
    // -1 marks an item that is off, since 0 can be what an item that is on reads as.
    s->annotationItems[i] = on ? static_cast<SHORT>(r.Get(static_cast<WORD>(kIdAnnotationItem + i))) : SHORT{-1};
    if (on) s->annotation = 1;
  }
  // Asks settings 321 and 295 directly, so the result does not depend on the booklet and N-up
  // fields having been filled.
  s->annotationInBooklet = (s->annotation && r.Get(kIdLayoutKind) == kLayoutBooklet && r.Get(kIdNup) == 1 &&
                            Has(caps, kCapAnnotationInBooklet))
                               ? 1
                               : 0;
  return 0;
}

int rset_DecodeLayout(LayLayoutState* l, const PrintSettingsSnapshot* s, void* settings,
                      const ModelCapabilities* caps)
{
  // Needs a snapshot that was built successfully. Each later -1 leaves the fields assigned up to
  // that point overwritten, so the layout is usable only after 0.
  if (l == nullptr || s == nullptr || settings == nullptr) return -1;
  const Reader r{settings, nullptr};
  const bool poster = s->poster != 0;
  const bool booklet = s->booklet != 0;

  const LONG rotate = r.Get(kIdRotate180);
  if (rotate < 0 || rotate > 3) return -1;
  l->rotate180 = static_cast<WORD>(rotate);

  switch (r.Get(kIdDuplex)) {
    case 1: l->duplexBinding = 0; break;
    // The numbers cross over: setting 2 becomes 2, but 3 becomes 1. A poster or booklet sets the
    // result to 0 afterwards, yet an unknown duplex value still fails for them.
    case 2: l->duplexBinding = 2; break;
    case 3: l->duplexBinding = 1; break;
    default: return -1;
  }
  if (poster || booklet) l->duplexBinding = 0;

  const LONG edge = BindingEdge(r.Get(kIdBindingEdge));
  // The value is checked before it is known whether the edge will be used, so an unknown one fails
  // the decode even for a poster or booklet.
  if (edge < 0) return -1;
  const bool noEdge = poster || booklet || (Has(caps, kCapJobType3Plain) && s->jobType == kJobType3);
  l->bindingEdge = noEdge ? 0 : static_cast<WORD>(edge);
  l->gutterFront = l->bindingEdge != 0 ? static_cast<WORD>(r.Get(kIdGutterFront)) : 0;
  l->gutterBack = l->bindingEdge != 0 ? static_cast<WORD>(r.Get(kIdGutterBack)) : 0;

  // The N-up in force decides the scale: with more than one page on a side the page is fitted to its cell.
  const LONG nupSetting = r.Get(kIdNup);
  const LONG nupInForce = poster ? 1 : nupSetting;
  // With 4-up and scaling on, scaling becomes 0, the scale 100, and setting 1283 decides shrink. A
  // poster with the same N-up setting counts as 1-up and keeps its scaling.
  l->scaling = (r.On(kIdScaling) && !(IsNupCount(nupInForce) && nupInForce > 1)) ? 1 : 0;
  // Setting 263 is read only while scaling is in force, so an out-of-range value left there cannot
  // fail a job that does not scale.
  const LONG scale = l->scaling ? r.Get(kIdScale) : kScaleFull;
  if (scale < kScaleMin || scale > kScaleMax) return -1;
  l->scale = static_cast<WORD>(scale);
  l->shrink = l->scaling ? 0 : static_cast<WORD>(r.On(kIdFit));

  const LONG order = r.Get(kIdPageOrder);
  if (order < 0 || order > kPageOrderMax) return -1;
  l->nupOrder = poster ? 0 : static_cast<WORD>(order);

  // Tests the setting itself, not the count in force, so a poster with an unknown N-up value fails
  // too. Past this check the loop below finds a match.
  if (!IsNupCount(nupSetting)) return -1;
  for (const NupGrid& g : kNupGrids) {
    if (g.count == nupInForce) {
      l->nupCount = g.count;
      l->nupColumns = g.columns;
      l->nupRows = g.rows;
    }
  }

  LONG orientation = r.Get(kIdLayoutOrientation);
  // Setting 294 at 0 defers to the orientation in setting 7.
  if (orientation == 0) orientation = r.Get(kIdOrientation);
  if (orientation != 1 && orientation != 2) return -1;
  l->orientation = orientation == 2 ? 1 : 0;
  // An exclusive or: landscape and a 1x2, 2x4 or 4x8 grid each turn the cell, and together they
  // cancel out. Landscape 2-up gives 0, portrait 2-up gives 1 and landscape 4-up gives 1.
  l->cellRotation = (l->orientation != 0) != IsOddNup(l->nupCount) ? 1 : 0;

  l->bookletNup = 0;
  l->booklet1291 = 0;
  l->booklet1292 = 0;
  l->creep = 0;
  l->edgeChoice = 0;
  if (booklet) {
    l->booklet1291 = static_cast<WORD>(r.On(kIdBookletOption));
    if (l->booklet1291) {
      l->booklet1292 = static_cast<WORD>(r.Get(kIdBookletOptionValue));
      l->creep = static_cast<WORD>(r.Get(kIdBookletCreep));
    }
    switch (r.Get(kIdBookletEdge)) {
      // Stored one higher than the setting, so that 0 stays free to mean that the job is no
      // booklet.
      case 0: l->edgeChoice = 1; break;
      case 1: l->edgeChoice = 2; break;
      default: return -1;
    }
    l->bookletNup = l->nupCount > 1 ? 1 : 0;
  }

  // A job that is no poster gets a 1 x 1 grid here, where the snapshot holds 0 x 0.
  l->posterColumns = poster ? s->posterColumns : 1;
  l->posterRows = poster ? s->posterRows : 1;
  const LONG rule = r.Get(kIdOutputBinRule);
  l->alignment = (!poster && rule >= 1 && rule <= kOutputBinRuleMax) ? static_cast<WORD>(rule) : 0;

  const LONG mode = r.Get(kIdOffsetMode);
  l->imageShift = (mode == 1 || mode == 2) ? static_cast<WORD>(mode) : 0;
  // Only mode 1 carries distances; mode 2 is passed on with both shifts at 0. The signed cast
  // keeps negative shifts.
  l->shiftX = l->imageShift == 1 ? static_cast<SHORT>(r.Get(kIdOffsetX)) : SHORT{0};
  l->shiftY = l->imageShift == 1 ? static_cast<SHORT>(r.Get(kIdOffsetY)) : SHORT{0};
  return 0;
}

DWORD rset_ChoosePdlVersion(DWORD pdlVersion, void* settings, void* printerData)
{
  if (settings == nullptr) return kSnapPdlLowest;
  const Reader r{settings, printerData};
  // The offered version is used only when setting 1332 is on. A failed read counts as off and so
  // gives the lowest version, as null settings do.
  return r.On(kIdChooseVersion, true) ? pdlVersion : kSnapPdlLowest;
}
