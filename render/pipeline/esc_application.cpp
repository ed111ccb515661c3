// The escapes any application may send: the standard copy count, pass-through and technology escapes, and the
// application protocol (features, colour override, duplex and N-up overrides, application data), with the
// overrides the job pipeline applies at each page group.
#include <algorithm>
#include <cstring>

#include "render/pipeline/esc_escape.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/pdev_device.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

// Serves the escapes open to applications: esc_AppQuery tells what is supported and esc_AppEscape
// carries a request out. An application turns the protocol on through AppFeatures; from then on
// AppColour and AppLayout take requests, provided esc_FindFeature offers the feature for the
// protocol version of the job. Those two merely record wishes in pdev->appEscape.
// esc_ApplyOverrides later saves the current settings and writes the wishes over them, and
// esc_RestoreOverrides puts the saved ones back. esc_InitAppEscapeState has to run first, since it
// fills in the version and the empty overrides that the others read.
constexpr WORD kIdFields = 6;
constexpr WORD kIdCopies = 12;
constexpr WORD kIdDuplex = 16;
constexpr WORD kIdColorMode = 270;
constexpr WORD kIdNup = 295;
constexpr WORD kIdNupOrder = 264;
constexpr WORD kIdNupOrientation = 294;
constexpr WORD kIdLayoutMode = 321;
constexpr WORD kIdPosterSize = 296;
constexpr WORD kIdNoCopyEscapes = 1333;
constexpr WORD kIdPassThrough = 1358;
constexpr WORD kIdOptionDuplex = 4103;
constexpr WORD kIdColourOverrideOff = 5202;
constexpr DWORD kFieldDuplex = 0x1000;
constexpr WORD kHeaderItemMaxCopies = 4;
constexpr WORD kHeaderItemColour = 5;
constexpr DWORD kColourModel = 2;
constexpr LONG kCopiesQueryAnswer = 999;
constexpr LONG kCopiesMax = 0x7FFF;  // dmCopies is a short
constexpr char kTechnology[4] = {'M', 'L', 'Q', 0};

constexpr WORD kFeatureImages = 0x1102;
constexpr WORD kFeatureColour = 0x1103;
constexpr WORD kFeatureLayout = 0x1104;
constexpr DWORD kLayoutDuplexFlags = 0x4 | 0x8;

constexpr DWORD kAppRecordSize = 8;
constexpr WORD kSubProtocolOn = 1;
constexpr WORD kSubProtocolOff = 2;
constexpr WORD kSubFeature = 3;

constexpr WORD kColourOverrideOn = 0x1201;
constexpr WORD kColourOverrideOff = 0x1202;
constexpr WORD kColourMono = 0x1203;
constexpr WORD kColourColour = 0x1204;
constexpr WORD kColourAuto = 0x1205;

constexpr WORD kQueryDuplex = 0x1301;
constexpr WORD kSetDuplex = 0x1302;
constexpr WORD kQueryNup = 0x1303;
constexpr WORD kSetNup = 0x1304;
constexpr WORD kDuplexAnswerBase = 0x1311;  // 0x1311-0x1313 for dmDuplex 1-3
constexpr WORD kDuplexRemove = 0x1314;
constexpr DWORD kAppDataMax = 0xFFFC;
constexpr DWORD kAppDataHead = 4;

// The order of rows with the same feature matters, since esc_FindFeature takes the first one whose
// minimum version is not above that of the job. The 0x1102 rows therefore run from the newest
// version to the oldest: version 0x01010650 skips the first and gets the second. With the oldest
// on top, the newer rows could not be reached.
constexpr EscFeatureRow kFeatures[] = {
    {0x1101, 4209, 0x01010501, 143, 0xFF00, 0xFF00},
    {0x1102, 4210, 0x01010701, 48, 0, 0},
    {0x1102, 4210, 0x01010601, 16, 0, 0},
    {0x1102, 4210, 0x01010501, 0, 0, 0},
    {0x1103, 4211, 0x01010601, 31, 0, 0},
    {0x1104, 4212, 0x01010501, 799, 139, 0},
    {0x1108, 4216, 0x01010501, 1, 0, 0},
    {0x1105, 4213, 0x01010501, 0, 0, 0},
    {0x1106, 4215, 0x01010501, 0, 0, 0},
    {0x1107, 4215, 0x01010501, 0, 0, 0},
};

// N-up values an application may ask for, with the page order each one sets.
struct NupRow {
  WORD nup;
  WORD order;
};
// Serves both directions: a request for N-up takes its page order from here, and a query answers
// with a value only if it is in this list.
constexpr NupRow kNupOrders[] = {{1, 0}, {2, 1}, {4, 3}, {8, 3}, {16, 3}, {32, 3}};

// The settings behind the saved values, in the order of EscOverride with ColorMode last.
constexpr WORD kSavedIds[kEscSavedValues] = {kIdNup,        kIdNupOrder, kIdNupOrientation, kIdLayoutMode,
                                             kIdPosterSize, kIdDuplex,   kIdColorMode};

bool SettingOn(RenderPdev* pdev, WORD id) { return job_Setting(pdev, id) != 0; }

// Writes an integer setting with the type the settings give it.
bool WriteSetting(RenderPdev* pdev, WORD id, LONG value)
{
  // The read is made for the type alone, and the value that lands in slot is dropped. The setter
  // needs that type, and a string or font setting is refused because an integer cannot stand for
  // it.
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return false;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  return rset_SetSettingByType(&pdev->settings, pdev->printerData, id, type, value) == DDM_OK;
}

// Accepts a null PDEV, which esc_AppQuery passes on when the surface has no valid one.
bool ProtocolOn(const RenderPdev* pdev) { return pdev != nullptr && pdev->appEscape.protocolOn != 0; }

// ---- Standard escapes ------------------------------------------------------------------------------------

LONG SetCopyCount(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  if (SettingOn(pdev, kIdNoCopyEscapes)) return -1;
  if (in == nullptr || inSize < sizeof(DWORD)) return -1;
  if (out != nullptr && outSize < sizeof(DWORD)) return -1;
  const DWORD requested = esc_ReadU32(in);
  // Without a model the maximum is 0. The request is then ignored and the count already held is
  // written and reported.
  const DWORD maximum = pdev->model != nullptr ? mdb_GetHeaderItem(pdev->model, kHeaderItemMaxCopies, 2, 0) : 0;
  LONG copies = pdev->copyCount;
  // The comparison is unsigned, so a huge request is capped instead of turning negative: 500 with
  // a maximum of 99 gives 99, and 40000 with a maximum of 65535 gives 32767.
  if (maximum != 0) copies = static_cast<LONG>(std::min<DWORD>({requested, maximum, kCopiesMax}));
  // A request for 0 copies becomes 1.
  if (copies <= 0) copies = 1;
  // The setting is written before pdev->copyCount changes, so a failed write leaves the count as
  // it was.
  if (!WriteSetting(pdev, kIdCopies, copies)) return -1;
  pdev->copyCount = copies;
  // The caller gets the count in force after capping, which may differ from the one it asked for.
  if (out != nullptr) std::memcpy(out, &copies, sizeof copies);
  return 1;
}

LONG GetTechnology(ULONG outSize, const BYTE* in, BYTE* out)
{
  // The input is not read, yet a null one is turned down; both failures here answer 0, not -1.
  if (in == nullptr || out == nullptr) return 0;
  if (outSize < sizeof kTechnology) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(out, kTechnology, sizeof kTechnology);
  return 1;
}

// ---- 4209 ------------------------------------------------------------------------------------------------

LONG AppFeatures(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  if (in == nullptr || inSize < kAppRecordSize) return -1;
  // The record opens with its own size, 8. The subfunction follows at byte 4 and the feature code
  // at byte 6, so the size check above covers both reads.
  if (esc_ReadU32(in) != kAppRecordSize) return ESC_APP_BAD_RECORD;
  switch (esc_ReadU16(in + 4)) {
    case kSubProtocolOn:
      // Until this is set, AppColour and AppLayout answer 0 and esc_AppQuery reports the image,
      // colour, layout and data escapes as unsupported.
      pdev->appEscape.protocolOn = 1;
      return 1;
    case kSubProtocolOff:
      pdev->appEscape.protocolOn = 0;
      return 1;
    case kSubFeature: {
      if (out == nullptr || outSize < kAppFeatureAnswerSize) return -1;
      // The output buffer is read before it is written: its first four bytes may hold the answer
      // size, stamped there by the caller. Either that stamp or an exact outSize is enough, so a
      // larger buffer passes only when it is stamped.
      if (esc_ReadU32(out) != kAppFeatureAnswerSize && outSize != kAppFeatureAnswerSize) return ESC_APP_BAD_RECORD;
      EscFeatureRow row{};
      // The answer fields are written after the lookup has succeeded, so a feature that is not
      // offered leaves the buffer untouched.
      if (esc_FindFeature(pdev, esc_ReadU16(in + 6), &row) == 0) return ESC_APP_NOT_OFFERED;
      std::memcpy(out + kAppFeatureAnswerEscape, &row.escape, sizeof row.escape);
      std::memcpy(out + kAppFeatureAnswerFlags, &row.flags, sizeof row.flags);
      std::memcpy(out + kAppFeatureAnswerValueA, &row.valueA, sizeof row.valueA);
      std::memcpy(out + kAppFeatureAnswerValueB, &row.valueB, sizeof row.valueB);
      return 1;
    }
    case kEscIdentitySubfunction:
      if (out == nullptr || outSize < sizeof kEscIdentityValue) return -1;
      std::memcpy(out, &kEscIdentityValue, sizeof kEscIdentityValue);
      return 1;
    default:
      return ESC_APP_BAD_SUBFUNCTION;
  }
}

// ---- 4211 ------------------------------------------------------------------------------------------------

LONG AppColour(RenderPdev* pdev, ULONG inSize, const BYTE* in)
{
  EscFeatureRow row{};
  // Answers 0, as for an escape that is not supported, when the protocol is off or the colour
  // feature is not offered.
  if (!ProtocolOn(pdev) || esc_FindFeature(pdev, kFeatureColour, &row) == 0) return 0;
  if (in == nullptr || inSize < sizeof(WORD)) return -1;
  AppEscapeArea& area = pdev->appEscape;
  const bool documentOpen = (pdev->flags & PDEV_DOC_OPEN) != 0;
  const WORD mode = esc_ReadU16(in);
  switch (mode) {
    case kColourOverrideOn:
    case kColourOverrideOff:
      // The override decides every page of a document, so it changes only between documents.
      if (documentOpen) return ESC_APP_NOT_NOW;
      area.colourOn = mode == kColourOverrideOn ? 1 : 0;
      // Both switching on and switching off drop an earlier choice, so a new override starts
      // undecided until one of the three value codes arrives.
      area.colourValue = JOB_COLOUR_UNDECIDED;
      return 1;
    case kColourMono:
    case kColourColour:
    case kColourAuto:
      // A value code needs the override switched on first. It is not tied to documentOpen, so the
      // choice may still change inside a document.
      if (area.colourOn == 0) return ESC_APP_NOT_NOW;
      area.colourValue = mode == kColourMono     ? JOB_COLOUR_MONO
                         : mode == kColourColour ? JOB_COLOUR_COLOUR
                                                 : JOB_COLOUR_UNDECIDED;
      return 1;
    default:
      return ESC_APP_NOT_OFFERED;
  }
}

// ---- 4212 ------------------------------------------------------------------------------------------------

LONG AnswerWord(BYTE* out, WORD value)
{
  std::memcpy(out, &value, sizeof value);
  return 1;
}

LONG AppLayout(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  EscFeatureRow row{};
  if (!ProtocolOn(pdev) || esc_FindFeature(pdev, kFeatureLayout, &row) == 0) return 0;
  if (in == nullptr || inSize < kAppRecordSize) return -1;
  if (esc_ReadU32(in) != kAppRecordSize) return ESC_APP_BAD_RECORD;
  // Points at the live array in the PDEV. What is written here reaches the settings at the next
  // esc_ApplyOverrides, so a query made before that still answers the old setting.
  WORD* overrides = pdev->appEscape.overrides;
  const WORD value = esc_ReadU16(in + 6);
  const bool hasOut = out != nullptr && outSize >= sizeof(WORD);
  switch (esc_ReadU16(in + 4)) {
    case kQueryDuplex: {
      if (!hasOut) return ESC_APP_BAD_RECORD;
      const LONG duplex = job_Setting(pdev, kIdDuplex);
      if (duplex < 1 || duplex > 3) return -1;
      // dmDuplex 1, 2 and 3 give 0x1311, 0x1312 and 0x1313; the range check above keeps other
      // values from turning into unrelated codes.
      return AnswerWord(out, static_cast<WORD>(kDuplexAnswerBase + duplex - 1));
    }
    case kSetDuplex: {
      if (value == kDuplexRemove) {
        overrides[ESC_OVR_DUPLEX] = ESC_NO_OVERRIDE;
        return 1;
      }
      if (value < kDuplexAnswerBase || value > kDuplexAnswerBase + 2) return ESC_APP_BAD_VALUE;
      // The reverse of the query's mapping: 0x1312 gives 2.
      const WORD duplex = static_cast<WORD>(value - kDuplexAnswerBase + 1);
      // Two-sided values need the duplex bit in the settings' field mask. One-sided printing (1)
      // is accepted without it.
      if (duplex != 1 && (static_cast<DWORD>(job_Setting(pdev, kIdFields)) & kFieldDuplex) == 0) {
        return ESC_APP_NOT_NOW;
      }
      overrides[ESC_OVR_DUPLEX] = duplex;
      return 1;
    }
    case kQueryNup: {
      if (!hasOut) return ESC_APP_BAD_RECORD;
      // A nonzero layout mode is answered with 0, the value that in a set request removes the N-up
      // override.
      if (job_Setting(pdev, kIdLayoutMode) != 0) return AnswerWord(out, 0);
      const LONG nup = job_Setting(pdev, kIdNup);
      for (const NupRow& r : kNupOrders) {
        if (r.nup == nup) return AnswerWord(out, r.nup);
      }
      // The current N-up value is not in the table, so there is no code to answer with.
      return -1;
    }
    case kSetNup: {
      if (value == 0) {
        // The five layout overrides are set together and so are removed together; the duplex
        // override stays.
        for (EscOverride o : {ESC_OVR_NUP, ESC_OVR_ORDER, ESC_OVR_ORIENTATION, ESC_OVR_MODE, ESC_OVR_POSTER_SIZE}) {
          overrides[o] = ESC_NO_OVERRIDE;
        }
        return 1;
      }
      for (const NupRow& r : kNupOrders) {
        if (r.nup != value) continue;
        // A request for 4 sets N-up 4, order 3, orientation 1 and poster size 0. The mode keeps no
        // override, so the setting's own value stands, and an override left from before is
        // cleared.
        overrides[ESC_OVR_NUP] = r.nup;
        overrides[ESC_OVR_ORDER] = r.order;
        overrides[ESC_OVR_ORIENTATION] = 1;
        overrides[ESC_OVR_MODE] = ESC_NO_OVERRIDE;
        overrides[ESC_OVR_POSTER_SIZE] = 0;
        return 1;
      }
      return ESC_APP_BAD_VALUE;
    }
    default:
      return ESC_APP_NOT_OFFERED;
  }
}

// ---- 4216 ------------------------------------------------------------------------------------------------

LONG AppData(RenderPdev* pdev, ULONG inSize, const BYTE* in)
{
  if (in == nullptr || inSize < kAppDataHead) return -1;
  const DWORD length = esc_ReadU32(in);
  if (length > kAppDataMax) return ESC_APP_BAD_RECORD;
  // inSize is at least 4 here, so the subtraction cannot wrap: an input of 20 bytes may announce
  // at most 16.
  if (length > inSize - kAppDataHead) return ESC_APP_BAD_RECORD;
  PdevBlob& blob = pdev->applicationBlob;
  // Length 0 is not part of this case; it goes on and is stored as an empty blob.
  if (length >= 1 && length <= 3) {
    // Too short to be application data: the blob goes.
    if (blob.bytes != nullptr) HeapFree(pdev->heap, 0, blob.bytes);
    blob.bytes = nullptr;
    blob.length = 0;
    return -1;
  }
  // With an equal length the bytes are overwritten in place, which needs no allocation and so
  // cannot fail.
  if (blob.bytes != nullptr && blob.length == length) {
    if (length != 0) std::memcpy(blob.bytes, in + kAppDataHead, length);
    return 1;
  }
  // esc_StoreBlob releases the old bytes itself, so they must not be freed here.
  return esc_StoreBlob(pdev, &blob.length, &blob.bytes, in + kAppDataHead, length);
}

}  // namespace

// ---- State, features and overrides ---------------------------------------------------------------------------

int esc_InitAppEscapeState(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  AppEscapeArea area{};
  area.protocolVersion = job_GetPdlVersion(pdev);
  area.duplexInstalled = SettingOn(pdev, kIdOptionDuplex) ? 1 : 0;
  area.colourCapable =
      pdev->model != nullptr && mdb_GetHeaderItem(pdev->model, kHeaderItemColour, 1, 0) == kColourModel ? 1 : 0;
  // Zero would not do as the empty mark, because 0 is a real override for the page order and the
  // poster size.
  std::fill(std::begin(area.overrides), std::end(area.overrides), ESC_NO_OVERRIDE);
  // The state is replaced as a whole, so overrides and saved values from before are gone after
  // this call.
  pdev->appEscape = area;
  return 0;
}

int esc_FindFeature(RenderPdev* pdev, WORD feature, EscFeatureRow* row)
{
  if (pdev == nullptr || row == nullptr) return 0;
  if (feature == kFeatureImages && SettingOn(pdev, kIdNoCopyEscapes)) return 0;
  const DWORD version = pdev->appEscape.protocolVersion;
  // Outside the known version range no feature is offered, not even those with a low minimum
  // version.
  if (version < kPdlVersionLowest || version > kPdlVersionHighest) return 0;
  // Colour needs three things at once: no enforced colour mode, a model whose colour item says it
  // can, and the switch-off setting not equal to 1.
  if (feature == kFeatureColour &&
      (pdev->colorModeEnforced != 0 || pdev->appEscape.colourCapable == 0 ||
       job_Setting(pdev, kIdColourOverrideOff) == 1)) {
    return 0;
  }
  for (const EscFeatureRow& r : kFeatures) {
    if (r.feature != feature || r.minimumVersion > version) continue;
    *row = r;
    // Changes the caller's copy, not the table. Without a duplex unit the bits 0x4 and 0x8 are
    // taken out of the flags.
    if (feature == kFeatureLayout && pdev->appEscape.duplexInstalled == 0) row->flags &= ~kLayoutDuplexFlags;
    return 1;
  }
  return 0;
}

int esc_RotationTransform(DWORD rotation, WORD imageWidth, WORD imageHeight, WORD destWidth, WORD destHeight,
                          FLOAT m[6])
{
  // The scale is image size over destination size, and stays 1 when either destination side is 0,
  // which avoids a division by zero. A 200 by 100 image on a 100 by 50 destination gives 2 and 2.
  FLOAT x = 1.0f, y = 1.0f;
  if (destWidth != 0 && destHeight != 0) {
    x = static_cast<FLOAT>(imageWidth) / static_cast<FLOAT>(destWidth);
    y = static_cast<FLOAT>(imageHeight) / static_cast<FLOAT>(destHeight);
  }
  const FLOAT w = imageWidth, h = imageHeight;
  switch (rotation) {
    case 0: {
      const FLOAT r[6] = {x, 0, 0, y, 0, 0};
      std::copy(r, r + 6, m);
      return 0;
    }
    case 90: {
      const FLOAT r[6] = {0, -y, x, 0, 0, h};
      std::copy(r, r + 6, m);
      return 0;
    }
    case 180: {
      // With the 200 by 100 image above, destination point (0, 0) lands on (200, 100) and (100,
      // 50) on (0, 0), so the offsets w and h bring the negated axes back into the image.
      const FLOAT r[6] = {-x, 0, 0, -y, w, h};
      std::copy(r, r + 6, m);
      return 0;
    }
    case 270: {
      const FLOAT r[6] = {0, y, -x, 0, w, 0};
      std::copy(r, r + 6, m);
      return 0;
    }
    default:
      // Other angles fail and leave m unwritten.
      return -1;
  }
}

int esc_RestoreOverrides(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  AppEscapeArea& area = pdev->appEscape;
  // Nothing is saved, so there is nothing to undo; this counts as success and makes repeated calls
  // harmless.
  if (area.saved == 0) return 0;
  int result = 0;
  for (DWORD i = 0; i < kEscSavedValues; ++i) {
    // The values are held as 16-bit words, and the cast brings the sign back: 0xFFFF is written as
    // -1, not 65535. A failed write does not stop the others from being restored.
    if (!WriteSetting(pdev, kSavedIds[i], static_cast<SHORT>(area.savedValues[i]))) result = -1;
  }
  area.saved = 0;
  return result;
}

int esc_ApplyOverrides(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  // Undoing the previous round first keeps the saved values genuine. With duplex 1 and an override
  // of 2, a second call without this would save 2 as the original, and the 1 would be lost.
  int result = esc_RestoreOverrides(pdev);
  AppEscapeArea& area = pdev->appEscape;
  for (DWORD i = 0; i < kEscSavedValues; ++i) {
    LONG value = 0;
    if (!pdev_GetSetting(pdev, kSavedIds[i], &value)) {
      result = -1;
      continue;
    }
    // Saved before the override is written, and saved even when this setting has no override,
    // since the restore writes the whole list back.
    area.savedValues[i] = static_cast<WORD>(value);
    // The list of saved settings is longer than the override array, as ColorMode has no entry
    // there; the index test keeps the read inside the array.
    if (i < ESC_OVR_COUNT && area.overrides[i] != ESC_NO_OVERRIDE &&
        !WriteSetting(pdev, kSavedIds[i], area.overrides[i])) {
      result = -1;
    }
  }
  // Comes after the loop, so the original colour mode is already saved. The colour class itself is
  // not in this setting but is fetched through esc_OverrideColourClass.
  if (area.colourOn != 0 && !WriteSetting(pdev, kIdColorMode, 0)) result = -1;
  area.saved = 1;
  return result;
}

int esc_OverrideColourClass(const RenderPdev* pdev, LONG* colourClass)
{
  // A result of 1 means that the override is on; the class handed out can still be
  // JOB_COLOUR_UNDECIDED.
  if (pdev == nullptr || colourClass == nullptr || pdev->appEscape.colourOn == 0) return 0;
  *colourClass = pdev->appEscape.colourValue;
  return 1;
}

// ---- Dispatch ------------------------------------------------------------------------------------------------

LONG esc_AppQuery(RenderPdev* pdev, ULONG code)
{
  switch (code) {
    case ESC_SETCOPYCOUNT:
      return pdev != nullptr && !SettingOn(pdev, kIdNoCopyEscapes) ? kCopiesQueryAnswer : 0;
    case ESC_PASSTHROUGH:
      return pdev != nullptr && SettingOn(pdev, kIdPassThrough) ? 1 : 0;
    case ESC_GETTECHNOLOGY:
      // The answer is the code of the feature escape, a nonzero value that also leads the
      // application to the next escape to use.
      return static_cast<LONG>(ESC_APP_FEATURES);
    case ESC_APP_FEATURES:
      return 1;
    case ESC_APP_IMAGE:
    case ESC_APP_COLOUR:
    case ESC_APP_LAYOUT:
    case ESC_APP_DATA:
      // Reflects the protocol switch alone. The colour escape can be reported here and still
      // answer 0 when esc_FindFeature does not offer it.
      return ProtocolOn(pdev) ? 1 : 0;
    default:
      return 0;
  }
}

LONG esc_AppEscape(RenderPdev* pdev, ULONG code, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  switch (code) {
    case ESC_SETCOPYCOUNT:
      return SetCopyCount(pdev, inSize, in, outSize, out);
    case ESC_PASSTHROUGH:
      return 0;
    case ESC_GETTECHNOLOGY:
      return GetTechnology(outSize, in, out);
    case ESC_APP_FEATURES:
      return AppFeatures(pdev, inSize, in, outSize, out);
    case ESC_APP_IMAGE:
      return esc_ImageChunk(pdev, inSize, in);
    case ESC_APP_COLOUR:
      return AppColour(pdev, inSize, in);
    case ESC_APP_LAYOUT:
      return AppLayout(pdev, inSize, in, outSize, out);
    case ESC_APP_DATA:
      return AppData(pdev, inSize, in);
    default:
      // Codes from the private table do not get this far, because esc_Escape takes them out first.
      return ESC_UNKNOWN;
  }
}
