// Validation and merge of an application's DEVMODE into a SettingsRecord, with the trace and the emulation.
#if !defined(MIREL_BUILD_RENDER)
#include "settings/devmode_merge.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "settings/default_settings.h"
#include "settings/dependent_fields.h"
#include "settings/devmode_emulation.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/paper_resolution.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/trace_log.h"
#include "win/memory.h"
#include "win/records.h"

const DdmMergedField g_ddmMergedFields[10] = {
    {DM_ORIENTATION, 7},  {DM_SCALE, 11},    {DM_COPIES, 12},      {DM_DEFAULTSOURCE, 13}, {DM_DUPLEX, 16},
    {DM_TTOPTION, 17},    {DM_COLLATE, 18},  {DM_ICMINTENT, 23},   {DM_MEDIATYPE, 24},     {DM_DITHERTYPE, 25},
};

namespace {

constexpr WORD kValidatedIds[] = {12, 13, 16, 7, 17, 22, 15, 11, 18, 23};
constexpr WORD kHeaderIds[] = {2, 4, 5, 257, 259};
constexpr WORD kIdSize = 4;
constexpr WORD kIdFormatVersion = 258;
constexpr WORD kIdResolutionPair = 14;
constexpr WORD kIdPrintQuality = 20;
constexpr WORD kIdYResolution = 21;
constexpr WORD kIdCollate = 18;
constexpr WORD kIdMediaType = 24;
constexpr WORD kIdMediaPrivateA = 388;
constexpr WORD kIdMediaPrivateB = 453;
constexpr WORD kIdEmulationOn = 5201;  // PrinterData
constexpr WORD kFirstIcmId = 22;
constexpr WORD kLastIcmId = 25;
constexpr LONG kColorModeMono = 1;
constexpr LONG kColorModeColor = 2;
constexpr LONG kColorModeAuto = 0;
constexpr int kEmulationColorModeSwap = 2;
constexpr DWORD kResolutionFields = DM_PRINTQUALITY | DM_YRESOLUTION;

// Copies one setting from `from` to `to` in the type and size it was read with.
bool CopySetting(WORD id, void* from, void* to, void* printerData) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, from, printerData, &type, &size, slot) != DDM_OK) return false;
  return ddm_SetSettingById(id, to, printerData, type, size, slot) == DDM_OK;
}

bool ReadFields(void* record, DWORD* fields) {
  LONG v = 0;
  if (!ddm_ReadIntSetting(DDM_ID_FIELDS, record, nullptr, &v)) return false;
  *fields = static_cast<DWORD>(v);
  return true;
}

bool WriteFields(void* record, DWORD fields) {
  return ddm_WriteIntSetting(DDM_ID_FIELDS, record, nullptr, static_cast<LONG>(fields)) != 0;
}

bool IsValidatedId(WORD id) {
  return std::find(std::begin(kValidatedIds), std::end(kValidatedIds), id) != std::end(kValidatedIds);
}

// Emulation: the colour mode (270) from the input's dmColor.
int MapEmulatedColor(DriverContext* context, SettingsRecord* output, SettingsRecord* copy, void* printerData) {
  const int mode = dme_GetMode(context->dme, DME_ITEM_COLOR);
  if (mode < 0) return 0;
  if (mode == 0) return 1;
  LONG color = 0;
  if (!ddm_ReadIntSetting(DDM_ID_COLOR, copy, printerData, &color)) return 0;
  LONG value = kColorModeMono;
  if (color == DDM_DMCOLOR_COLOR) value = mode == kEmulationColorModeSwap ? kColorModeAuto : kColorModeColor;
  const WORD stored = static_cast<WORD>(value);
  return ddm_SetSettingById(DDM_ID_COLOR_MODE, output, printerData, DDM_USHORT, sizeof stored, &stored) == DDM_OK;
}

// Emulation: the merged dmMediaType also goes to the driver's two media settings.
int MapEmulatedMedia(DriverContext* context, SettingsRecord* output, void* printerData) {
  const int merge = dme_GetMerge(context->dme, DME_ITEM_MEDIA);
  if (merge < 0) return 0;
  if (merge == 0) return 1;
  LONG media = 0;
  if (!ddm_ReadIntSetting(kIdMediaType, output, printerData, &media)) return 0;
  const WORD low = static_cast<WORD>(media & 0xFFFF);
  for (WORD id : {kIdMediaPrivateA, kIdMediaPrivateB}) {
    if (ddm_SetSettingById(id, output, printerData, DDM_USHORT, sizeof low, &low) != DDM_OK) return 0;
  }
  return 1;
}

int FollowUpMerge(DriverContext* context, SettingsRecord* output, SettingsRecord* copy, void* printerData,
                  HANDLE printer, DWORD supported, DWORD requested, WORD op, int emulation) {
  LONG source = 0;
  if (!ddm_ReadIntSetting(DDM_ID_DEFAULT_SOURCE, output, printerData, &source)) return 0;
  if (source <= 0) {
    LONG own = 0;
    if (!ddm_ReadIntSetting(DDM_ID_PAPER_SOURCE, output, printerData, &own)) return 0;
    const LONG bin = own == DDM_SOURCE_AUTO_VALUE ? DDM_BIN_AUTO : DDM_BIN_FORMSOURCE;
    if (!ddm_WriteIntSetting(DDM_ID_DEFAULT_SOURCE, output, printerData, bin)) return 0;
  }
  const DWORD wanted = supported & requested;
  if ((wanted & PAPER_REQUEST_FIELDS) != 0 &&
      !ddm_ResolveDevmodePaper(context, output, copy, printerData, printer, requested)) {
    return 0;
  }
  if ((wanted & kResolutionFields) != 0) {
    WORD resolutionOp = op;
    if (emulation && dme_GetMerge(context->dme, DME_ITEM_RESOLUTION) == 1 &&
        dme_GetMode(context->dme, DME_ITEM_RESOLUTION) == 1) {
      resolutionOp = DDM_MERGE_OP_STRICT;
    }
    if (!ddm_MergeResolution(context, output, copy, printerData, resolutionOp)) return 0;
  }
  if (!ddm_SyncTrueTypeOption(output, printerData, DDM_ID_TTOPTION)) return 0;
  if (emulation && !MapEmulatedColor(context, output, copy, printerData)) return 0;
  if (!ddm_UpdateColorField(output, printerData) || !ddm_UpdateScaleFlag(output) ||
      !ddm_UpdateCollateFlag(output, printerData, context) ||
      !ddm_SyncSourceSetting(output, printerData, DDM_BIN_FORMSOURCE, DDM_ID_DEFAULT_SOURCE, DDM_ID_PAPER_SOURCE) ||
      !ddm_UpdateIcmMethod(output, printerData)) {
    return 0;
  }
  if (emulation && (wanted & DM_MEDIATYPE) != 0) return MapEmulatedMedia(context, output, printerData);
  return 1;
}

// The body over the working copy of the caller's DEVMODE; `headerRead` is false when not even its sizes
// could be read.
int ResetUnofferedPrivateValues(DriverContext* context, SettingsRecord* output, void* printerData);

int MergeCopy(DriverContext* context, SettingsRecord* output, SettingsRecord* copy, bool headerRead,
              void* printerData, HANDLE printer, WORD op, int emulation) {
  LONG dmSize = 0;
  if (headerRead && ddm_ReadIntSetting(kIdSize, copy, nullptr, &dmSize) && dmSize >= DDM_MERGE_MIN_DMSIZE) {
    const int own = ddm_IsOwnDevmode(context, copy, printerData);
    if (own && (!ddm_CopyPrivatePart(output, copy) || !ResetUnofferedPrivateValues(context, output, printerData))) {
      return 0;
    }
    DWORD requested = 0;
    DWORD outFields = 0;
    if (!ReadFields(copy, &requested) || !ReadFields(output, &outFields)) return 0;
    if (emulation) {
      LONG collate = 0;
      if (!ddm_ReadIntSetting(kIdCollate, copy, nullptr, &collate)) return 0;
      if (context == nullptr || dme_ComputeFields(context->dme, requested, collate, &requested) != 1) return 0;
    }
    DWORD supported = 0;
    if (!ddm_GetSupportedFields(context, &supported, DDM_FIELDS_FOR_MERGE)) return 0;
    if (own) {
      LONG scale = 0;
      if (!ddm_ReadIntSetting(DDM_ID_SCALE_ON, copy, printerData, &scale)) return 0;
      if (scale == 0) supported &= ~DM_SCALE;
    }
    for (const DdmMergedField& row : g_ddmMergedFields) {
      if ((row.field & supported) == 0 || (row.field & requested) == 0) continue;
      // A field that fails validation is skipped: the output keeps its value.
      if (!ddm_ValidateMergedField(context, copy, printerData, row.id, op)) continue;
      if (!CopySetting(row.id, copy, output, printerData)) return 0;
      outFields |= row.field;
    }
    if (!WriteFields(output, outFields)) return 0;
    const int result = FollowUpMerge(context, output, copy, printerData, printer, supported, requested, op,
                                     emulation);
    if (context != nullptr) (void)cfg_ApplyAdminSettings(context->config, output, printerData, CFG_APPLY_ENFORCED);
    return result;
  }
  if (context != nullptr) (void)cfg_ApplyAdminSettings(context->config, output, printerData, CFG_APPLY_ENFORCED);
  return 1;
}

void TraceRecord(bool input, SettingsRecord* record) {
#if defined(MIREL_BUILD_RENDER)
  // The renderer build carries no DEVMODE dumps.
  (void)input;
  (void)record;
#else
  const auto* devmode = reinterpret_cast<const DEVMODEW*>(record);
  (void)trc_DumpPublicDevmode(input ? u"\nInput DEVMODE(Public)" : u"\nOutput DEVMODE(Public)", devmode);
  (void)trc_DumpDmFields(input ? u"\nInput DEVMODE(dmFields)" : u"\nOutput DEVMODE(dmFields)", devmode);
  (void)trc_DumpPrivateSetting(input ? u"\nInput DEVMODE(Private)" : u"\nOutput DEVMODE(Private)", devmode,
                               DDM_ID_COLOR_MODE);
  (void)trc_DumpPrivateSetting(input ? u"Input DEVMODE(Private)" : u"Output DEVMODE(Private)", devmode,
                               kIdMediaPrivateA);
  (void)trc_DumpPrivateSetting(input ? u"Input DEVMODE(Private)" : u"Output DEVMODE(Private)", devmode,
                               kIdMediaPrivateB);
#endif
}

int MergeLoggedCopy(DriverContext* context, SettingsRecord* output, SettingsRecord* copy, bool headerRead,
                    void* printerData, HANDLE printer, WORD op) {
  TraceRecord(true, copy);
  LONG emulationOn = 0;
  const int emulation = context != nullptr && cfg_IsDmeActive(context->dme) &&
                        ddm_ReadIntSetting(kIdEmulationOn, output, printerData, &emulationOn) && emulationOn != 0;
  // The emulation maps the working copy: the application's DEVMODE is never written.
  if (emulation && headerRead && dme_ApplyToDevmode(context->dme, copy) != 1) return 0;
  const int result = MergeCopy(context, output, copy, headerRead, printerData, printer, op, emulation);
  TraceRecord(false, output);
  return result;
}

enum class Entry { Plain, Core, Logged };

int MergeFrom(DriverContext* context, SettingsRecord* output, const void* input, size_t readable,
              void* printerData, HANDLE printer, WORD op, Entry entry, int emulation) {
  if (output == nullptr || printerData == nullptr) return 0;
  if (input == nullptr) return 1;
  // The working copy lives only for this merge: a zeroed record on the stack rather than a global block.
  SettingsRecord copy{};
  const bool headerRead = ddm_ReadCallerDevmode(input, readable, &output->extension, &copy) != 0;
  if (entry == Entry::Logged) {
    return MergeLoggedCopy(context, output, &copy, headerRead, printerData, printer, op);
  }
  return MergeCopy(context, output, &copy, headerRead, printerData, printer, op, entry == Entry::Core ? emulation : 0);
}

// The first id of the private part; 1-25 are the public fields, which the merge judges itself.
constexpr WORD kFirstPrivateId = 257;

// Private settings judged by a fixed range: the model describes none, or offers a list whose values are examples.
struct FixedRange {
  WORD id;
  LONG lowest;
  LONG highest;
};
constexpr FixedRange kFixedPrivateRanges[] = {
    {437, 0, 3},  // 180-degree rotation: never, landscape pages, portrait pages, always
    // Font sizes typed into the edit part of a size list: any value of its range, not only the list's entries.
    {306, 7, 600},   // stamp text, points
    {359, 5, 24},    // points
    {385, 50, 240},  // tenths of a point
};

// Values of the driver's own beyond the model's option list of their setting.
struct OwnValue {
  WORD id;
  LONG value;
};
constexpr OwnValue kOwnPrivateValues[] = {
    {334, 5},  // job type: the fax build's fax job, which no print option lists
};

// The setting's value when it is a number (texts and fonts are not judged here).
bool ReadNumber(WORD id, void* record, void* printerData, LONG* value) {
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, record, printerData, &type, &size, slot) != DDM_OK) return false;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  return ddm_ReadIntSetting(id, record, printerData, value) != 0;
}

// 1 when the model has a feature record for the setting (its options are then the values offered).
bool ModelDescribes(DriverContext* context, WORD id, WORD* shape = nullptr) {
  ModelRecord* record = nullptr;
  WORD listShape = 0;
  if (!mdb_GetFeatureInfo(context, id, &listShape, nullptr, nullptr, &record, nullptr)) return false;
  (void)mdb_ReleaseRecord(record);
  if (shape != nullptr) *shape = listShape;
  return true;
}

// 1 when the value of a private setting can be printed.
bool PrivateValuePasses(DriverContext* context, WORD id, void* settings, void* printerData, LONG value) {
  for (const FixedRange& range : kFixedPrivateRanges) {
    if (range.id == id) return value >= range.lowest && value <= range.highest;
  }
  for (const OwnValue& own : kOwnPrivateValues) {
    if (own.id == id && own.value == value) return true;
  }
  // Every other value of a setting the model describes must be one of its options; a setting the model gives
  // a range (a zoom, a time) has no list its values could be judged by.
  WORD shape = 0;
  if (!ModelDescribes(context, id, &shape) || shape == DDM_SHAPE_RANGE_STEP || shape == DDM_SHAPE_RANGE) return true;
  return ddm_ValidateSetting(context, id, settings, printerData, DDM_OP_VALIDATE) != 0;
}

// Calls `visit(id, value)` for each number setting of the private part (texts and fonts are not judged); stops
// and answers false when a visit does.
template <typename Visit>
bool ForEachPrivateNumber(void* settings, void* printerData, Visit&& visit) {
  for (const SettingGroup* group = g_ddmGroups; group->descriptors != nullptr; ++group) {
    if (group->area != DDM_AREA_DEVMODE) continue;
    for (WORD i = 0; i < group->count; ++i) {
      const WORD setting = group->descriptors[i].id;
      LONG value = 0;
      if (setting < kFirstPrivateId || !ReadNumber(setting, settings, printerData, &value)) continue;
      if (!visit(setting, value)) return false;
    }
  }
  return true;
}

// The private part of a DEVMODE comes whole from the application: a value the model does not offer (a damaged
// file, another version's value) takes the setting's default, so that nothing outside the model's lists
// reaches a job. 0 when a default cannot be written.
int ResetUnofferedPrivateValues(DriverContext* context, SettingsRecord* output, void* printerData) {
  if (context == nullptr) return 1;
  return ForEachPrivateNumber(output, printerData, [&](WORD id, LONG value) {
           return PrivateValuePasses(context, id, output, printerData, value) ||
                  ddm_ResetSettingToDefault(context, output, id, printerData) != 0;
         })
             ? 1
             : 0;
}

}  // namespace

size_t ddm_DeclaredDevmodeBytes(const DEVMODEW* input) {
  if (input == nullptr) return 0;
  WORD sizes[2] = {};
  std::memcpy(sizes, reinterpret_cast<const BYTE*>(input) + offsetof(DEVMODEW, dmSize), sizeof sizes);
  return std::max<size_t>(dmx_DeclaredDevmodeBytes(sizes[0], sizes[1]), DDM_MERGE_HEADER_BYTES);
}

int ddm_ReadCallerDevmode(const void* input, size_t readable, const void* extension, SettingsRecord* copy) {
  if (copy == nullptr) return 0;
  std::memset(copy, 0, sizeof *copy);
  if (extension != nullptr) std::memcpy(&copy->extension, extension, sizeof copy->extension);
  if (input == nullptr || readable < DDM_MERGE_HEADER_BYTES) return 0;
  const auto* bytes = static_cast<const BYTE*>(input);
  WORD sizes[2] = {};
  std::memcpy(sizes, bytes + offsetof(DEVMODEW, dmSize), sizeof sizes);
  const size_t dmSize = sizes[0];
  const size_t driverExtra = sizes[1];
  const size_t privateAt = dmx_PrivatePartOffset(sizes[0]);
  const size_t extent = std::min(readable, dmx_DeclaredDevmodeBytes(sizes[0], sizes[1]));
  // The header words are always kept, so that the checks see the sizes the caller declared.
  const size_t publicBytes = std::max(std::min({dmSize, extent, size_t{kPublicDevmodeSize}}), DDM_MERGE_HEADER_BYTES);
  std::memcpy(copy, bytes, publicBytes);
  if (privateAt < extent) {
    const size_t privateBytes = std::min({driverExtra, size_t{kPrivateDevmodeSize}, extent - privateAt});
    std::memcpy(&copy->devmode.dmPrivate, bytes + privateAt, privateBytes);
  }
  return 1;
}

int ddm_IsOwnDevmode(DriverContext* context, SettingsRecord* copy, void* printerData) {
  if (copy == nullptr) return 0;
  for (WORD id : kHeaderIds) {
    if (!ddm_ValidateSetting(context, id, copy, printerData, DDM_OP_VALIDATE)) return 0;
  }
  return 1;
}

int ddm_CopyPrivatePart(SettingsRecord* output, const SettingsRecord* copy) {
  if (output == nullptr || copy == nullptr) return 0;
  LONG format = 0;
  if (!ddm_ReadIntSetting(kIdFormatVersion, output, nullptr, &format)) return 0;
  std::memcpy(&output->devmode.dmPrivate, &copy->devmode.dmPrivate, sizeof output->devmode.dmPrivate);
  return ddm_WriteIntSetting(kIdFormatVersion, output, nullptr, format);
}

int ddm_ValidateMergedField(DriverContext* context, SettingsRecord* copy, void* printerData, WORD id, WORD op) {
  if (copy == nullptr) return 0;
  if (id >= kFirstIcmId && id <= kLastIcmId) {
    LONG dmSize = 0;
    if (!ddm_ReadIntSetting(kIdSize, copy, nullptr, &dmSize) || dmSize <= DDM_MERGE_NO_ICM_DMSIZE) return 0;
  }
  if (!IsValidatedId(id)) return 1;
  return ddm_ValidateSetting(context, id, copy, printerData, op) != 0 ? 1 : 0;
}

int ddm_MergeResolution(DriverContext* context, SettingsRecord* output, SettingsRecord* copy, void* printerData,
                        WORD op) {
  if (output == nullptr || copy == nullptr) return 0;
  if (op == DDM_MERGE_OP_VALIDATE) {
    LONG pair = 0;
    if (!ddm_ReadIntSetting(kIdResolutionPair, copy, printerData, &pair)) return 0;
    const DWORD value = static_cast<DWORD>(pair);
    if (context == nullptr || !mdb_IsValueOffered(context, kIdResolutionPair, &value)) return 1;
    if (!ddm_WriteIntSetting(kIdResolutionPair, output, printerData, pair)) return 0;
  } else if (op == DDM_MERGE_OP_STRICT) {
    LONG quality = 0;
    if (!ddm_ReadIntSetting(kIdPrintQuality, copy, printerData, &quality)) return 0;
    if (quality <= 0) return 1;
    if (!ddm_WriteIntSetting(kIdPrintQuality, output, printerData, quality) ||
        !ddm_WriteIntSetting(kIdYResolution, output, printerData, quality)) {
      return 0;
    }
  } else {
    return 0;
  }
  DWORD fields = 0;
  return ReadFields(output, &fields) && WriteFields(output, fields | kResolutionFields) ? 1 : 0;
}

int ddm_MergeDevmodeCore(DriverContext* context, SettingsRecord* output, const DEVMODEW* input, void* printerData,
                         HANDLE printer, WORD op, int emulation) {
  return MergeFrom(context, output, input, ddm_DeclaredDevmodeBytes(input), printerData, printer, op, Entry::Core,
                   emulation);
}

int ddm_MergeDevmode(DriverContext* context, SettingsRecord* output, const DEVMODEW* input, void* printerData,
                     HANDLE printer, WORD op) {
  return MergeFrom(context, output, input, ddm_DeclaredDevmodeBytes(input), printerData, printer, op, Entry::Plain,
                   0);
}

int ddm_MergeDevmodeLogged(DriverContext* context, SettingsRecord* output, const DEVMODEW* input,
                           void* printerData, HANDLE printer, WORD op) {
  return MergeFrom(context, output, input, ddm_DeclaredDevmodeBytes(input), printerData, printer, op, Entry::Logged,
                   0);
}

int ddm_MergeDevmodeBytes(DriverContext* context, SettingsRecord* output, const void* input, size_t bytes,
                          void* printerData, HANDLE printer, WORD op, int logged) {
  return MergeFrom(context, output, input, bytes, printerData, printer, op, logged ? Entry::Logged : Entry::Plain,
                   0);
}

int ddm_FindRefusedPrivateValue(DriverContext* context, void* settings, void* defaults, void* printerData, WORD* id,
                                LONG* value) {
  if (context == nullptr || settings == nullptr || defaults == nullptr) return 0;
  const bool allPass = ForEachPrivateNumber(settings, printerData, [&](WORD setting, LONG given) {
    LONG standing = 0;
    if (!ReadNumber(setting, defaults, printerData, &standing) || given == standing ||
        PrivateValuePasses(context, setting, settings, printerData, given)) {
      return true;
    }
    if (id != nullptr) *id = setting;
    if (value != nullptr) *value = given;
    return false;
  });
  return allPass ? 0 : 1;
}
#endif  // !MIREL_BUILD_RENDER
