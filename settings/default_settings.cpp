// The default settings builder: default records, supported dmFields, application presets, printer paper.
#if !defined(MIREL_BUILD_RENDER)

#include "settings/default_settings.h"

#include <cstdint>
#include <cstring>

#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/trace_log.h"
#include "win/memory.h"
#include "win/records.h"
#include "win/spooler.h"

namespace {

// ---- Supported fields --------------------------------------------------------------------------------------

constexpr WORD kOsClasses[] = {257, 258, 513, 514};  // 9x 4.0, 9x later, NT 4, NT 5 and later
constexpr size_t kOsClassCount = sizeof kOsClasses / sizeof kOsClasses[0];

struct SupportedField {
  DWORD bit;
  WORD id;
  WORD purposes[kOsClassCount];  // per class, in the order of kOsClasses
};

constexpr WORD kBoth = DDM_FIELDS_FOR_DEFAULTS | DDM_FIELDS_FOR_MERGE;
constexpr WORD kBothIcm = kBoth | DDM_FIELDS_NEED_ICM;

static constexpr SupportedField kSupportedFields[] = {
    {DM_ORIENTATION, 7, {kBoth, kBoth, kBoth, kBoth}},
    {DM_PAPERSIZE, 8, {kBoth, kBoth, kBoth, kBoth}},
    {DM_SCALE, 11, {kBoth, kBoth, kBoth, kBoth}},
    {DM_COPIES, 12, {kBoth, kBoth, kBoth, kBoth}},
    {DM_DEFAULTSOURCE, 13, {kBoth, kBoth, kBoth, kBoth}},
    {DM_PRINTQUALITY, 20, {kBoth, kBoth, kBoth, kBoth}},
    {DM_COLOR, 15, {kBoth, kBoth, kBoth, kBoth}},
    {DM_DUPLEX, 16, {kBoth, kBoth, kBoth, kBoth}},
    {DM_YRESOLUTION, 21, {kBoth, kBoth, kBoth, kBoth}},
    {DM_TTOPTION, 17, {kBoth, kBoth, kBoth, kBoth}},
    {DM_COLLATE, 18, {kBoth, kBoth, kBoth, kBoth}},
    {DM_FORMNAME, 19, {0, 0, kBoth, kBoth}},
    {DM_ICMMETHOD, 22, {kBothIcm, kBothIcm, kBothIcm, kBothIcm}},
    {DM_ICMINTENT, 23, {kBothIcm, kBothIcm, kBothIcm, kBothIcm}},
    {DM_MEDIATYPE, 24, {kBothIcm, kBothIcm, kBothIcm, kBothIcm}},
    {DM_DITHERTYPE, 25, {kBothIcm, kBothIcm, kBothIcm, kBothIcm}},
    {0, 0, {0, 0, 0, 0}},
};

constexpr bool SupportedBitsUnique() {
  for (size_t i = 0; kSupportedFields[i].bit != 0; ++i) {
    for (size_t j = i + 1; kSupportedFields[j].bit != 0; ++j) {
      if (kSupportedFields[i].bit == kSupportedFields[j].bit) return false;
    }
  }
  return true;
}
static_assert(SupportedBitsUnique());

// ---- Ids -----------------------------------------------------------------------------------------------------

constexpr WORD kIdPresetsEnabled = 1356;
constexpr WORD kIdPresetApplied = 466;
constexpr WORD kAppRecordType = 24;
constexpr WORD kPrinterPaperIds[] = {8, 9, 10, 19};  // dmPaperSize, dmPaperLength, dmPaperWidth, dmFormName

bool IsStoredId(WORD id) {
  const SettingIndexEntry entry = ddm_IndexOf(id);
  return entry.row >= 0 && entry.slot != kDdmNoSlot;
}

// True when the descriptor's default is the model database's own value (no default of the program's).
bool DefaultFromModel(const SettingDescriptor* descriptor) {
  return descriptor->behaviour == nullptr || (descriptor->behaviour->mask & DDM_OP_DEFAULT) == 0;
}

bool IsNumberType(WORD type) {
  switch (type) {
    case DDM_BOOL:
    case DDM_SHORT:
    case DDM_USHORT:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_BYTE: return true;
    default: return false;
  }
}

// The number a value of a number type stands for, by its type's sign and width.
int64_t NumberOf(WORD type, const void* value) {
  const bool signedType = type == DDM_SHORT || type == DDM_LONG || type == DDM_BOOL;
  return signedType ? int64_t{ddm_TypedValueAsInt(type, value)} : int64_t{ddm_TypedValueAsUInt(type, value)};
}

bool NumberFits(int64_t number, WORD type) {
  switch (type) {
    case DDM_SHORT: return number >= INT16_MIN && number <= INT16_MAX;
    case DDM_USHORT: return number >= 0 && number <= UINT16_MAX;
    case DDM_BYTE: return number >= 0 && number <= UINT8_MAX;
    case DDM_ULONG: return number >= 0 && number <= UINT32_MAX;
    default: return number >= INT32_MIN && number <= INT32_MAX;
  }
}

// A model default the setting refused because of its shape: a type that is neither the setting's own nor its
// exchange type, or a text longer than its field. A number of another width is written in the setting's own type
// when it fits there (the model's number is plain, only its width is wrong); anything else is skipped and the
// setting keeps its cleared value. 0 when it was no question of shape or the converted write failed.
BOOL WriteMisfitDefault(WORD id, WORD type, LONG size, const void* value, void* settings, void* printerData) {
  WORD slotType = 0;
  WORD exchange = 0;
  LONG maxBytes = 0;
  BYTE* field = nullptr;
  (void)ddm_LookupSetting(id, &slotType, &exchange, nullptr, &maxBytes, settings, printerData, &field, nullptr,
                          nullptr);
  const bool typeFits = type == slotType || (exchange != 0 && type == exchange);
  if (slotType == 0 || (typeFits && !(type == DDM_WSTR && size > maxBytes))) return 0;
  const bool convert =
      !typeFits && IsNumberType(type) && IsNumberType(slotType) && NumberFits(NumberOf(type, value), slotType);
  LPCWSTR outcome = convert ? u"its number is taken in the setting's type" : u"skipped";
  (void)trc_Printf(u"defaults: the model's default of setting %u (value type %u, %d bytes) does not fit the setting "
                   u"(type %u); %s",
                   static_cast<unsigned>(id), static_cast<unsigned>(type), static_cast<int>(size),
                   static_cast<unsigned>(slotType), outcome);
  if (!convert) return 1;
  const auto number = static_cast<LONG>(NumberOf(type, value));
  BYTE slot[kDdmValueSlotBytes] = {};
  (void)ddm_StoreSettingValue(slotType, slot, &number);
  return ddm_SetSettingTyped(id, settings, printerData, -1, slotType, slot);
}

// Builds one group's defaults; false when a setting's default could not be produced or written.
bool BuildGroup(DriverContext* context, const SettingDescriptor* descriptors, WORD count, void* settings,
                void* printerData, LPCWSTR printerName) {
  for (WORD i = 0; i < count; ++i) {
    const SettingDescriptor* descriptor = &descriptors[i];
    BYTE slot[kDdmValueSlotBytes] = {};
    WORD type = 0;
    LONG size = 0;
    WORD status = DDM_DEFAULT_FAILED;
    if (!ddm_GetDescriptorDefault(context, printerData, printerName, descriptor, slot, &type, &size, &status)) {
      if (status == DDM_DEFAULT_NOT_IN_MODEL) continue;  // the model does not have the setting
      return false;
    }
    // A described id the dictionary does not store has nowhere to go; its model default is dropped.
    const bool stored = IsStoredId(descriptor->id);
    BOOL written = stored ? ddm_SetSettingTyped(descriptor->id, settings, printerData, size, type, slot) : TRUE;
    // A model record of the wrong shape (a byte for a 16-bit setting, a number for a text) does not refuse the
    // whole model: the rest is built.
    if (!written && DefaultFromModel(descriptor)) {
      written = WriteMisfitDefault(descriptor->id, type, size, slot, settings, printerData);
    }
    const int released = ddm_FreeDescriptorDefault(descriptor, slot, type);
    if (!written || !released) return false;
  }
  return true;
}

// The printer's default DEVMODE converted into `devmode` (1592 bytes); false when there is none to convert.
// The printer's own DEVMODE is taken when it has one, else the driver defaults for its name.
bool GetPrinterDefaultDevmode(HANDLE printer, DriverContext* context, DEVMODEW* devmode) {
  LONG size = kDriverDevmodeSize;
  LONG converted = 0;
  PRINTER_INFO_2W* info = dmx_GetPrinterDefaultDevmode(printer, context, devmode, &size, &converted);
  if (info != nullptr) GlobalFree(info);
  return converted != 0;
}

}  // namespace

int ddm_GetSupportedFields(DriverContext* context, DWORD* mask, WORD purpose) {
  if (mask == nullptr) return 0;
  *mask = 0;
  WORD osClass = 0;
  if (util_GetOsClass(&osClass) != 1) return 0;
  size_t column = kOsClassCount;
  for (size_t i = 0; i < kOsClassCount; ++i) {
    if (kOsClasses[i] == osClass) column = i;
  }
  if (column == kOsClassCount) return 0;
  // 1 recent, 0 older, -1 the version could not be read.
  WORD version = 0;
  const int recent = util_IsWin98OrNt5OrLater(&version);
  if (recent < 0) return 0;
  const bool icm = recent == 1 && context != nullptr && mdb_GetHeaderByte7(context) > 0;
  DWORD bits = 0;
  for (const SupportedField* row = kSupportedFields; row->bit != 0; ++row) {
    const WORD purposes = row->purposes[column];
    if ((purposes & purpose) == 0) continue;
    if ((purposes & DDM_FIELDS_NEED_ICM) != 0 && !icm) continue;
    bits |= row->bit;
  }
  *mask = bits;
  return 1;
}

extern "C" int ddm_BuildDefaultSettings(DriverContext* context, void* settings, void* printerData,
                                        LPCWSTR printerName) {
  if (settings != nullptr) std::memset(settings, 0, kSettingsRecordSize);
  if (printerData != nullptr) std::memset(printerData, 0, kPrinterDataSize);
  // Every group counts: a failed early group must not hide behind a good last one.
  bool allBuilt = true;
  for (DWORD group = 0; group < DDM_GROUP_COUNT; ++group) {
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    WORD area = 0;
    if (!ddm_GetGroupDescriptors(group, &descriptors, &count, &area)) continue;
    if (area == DDM_AREA_PRINTERDATA ? printerData == nullptr : settings == nullptr) continue;
    if (!BuildGroup(context, descriptors, count, settings, printerData, printerName)) allBuilt = false;
  }
  return allBuilt ? 1 : 0;
}

int ddm_ApplyApplicationSettings(DriverContext* context, void* settings, void* printerData) {
  (void)printerData;  // presets and enforced values go into the SettingsRecord only
  if (context == nullptr || settings == nullptr) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(kIdPresetsEnabled, settings, nullptr, &type, &size, slot) != DDM_OK) return 0;
  if (ddm_TypedValueAsUInt(type, slot) == 0) return 1;
  std::memset(slot, 0, sizeof slot);
  if (ddm_GetSettingById(kIdPresetApplied, settings, nullptr, &type, &size, slot) != DDM_OK) return 0;
  if (ddm_TypedValueAsUInt(type, slot) != 0) return 1;

  const BYTE index = sys_MatchApplicationRecord(context->model, context->linked);
  if (index != 0) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, context->model, context->linked, kAppRecordType, index, &record) != MDB_OK) {
      return 0;
    }
    bool ok = true;
    const WORD items = mdb_GetAppItemCount(record);
    for (WORD i = 1; i <= items && ok; ++i) {
      WORD id = 0, itemType = 0;
      DWORD itemSize = 0;
      const void* value = nullptr;
      if (mdb_GetAppItem(record, i, &id, &itemSize, &itemType, &value) != MDB_OK || value == nullptr) {
        ok = false;
        break;
      }
      // Scalars travel in a slot; a text travels as a pointer to it.
      BYTE item[kDdmValueSlotBytes] = {};
      if (itemType == DDM_WSTR || itemType == DDM_LOGFONT) {
        std::memcpy(item, &value, sizeof value);
      } else if (itemSize <= sizeof item) {
        std::memcpy(item, value, itemSize);
      } else {
        ok = false;
        break;
      }
      ok = ddm_SetSettingById(id, settings, nullptr, itemType, static_cast<LONG>(itemSize), item) == DDM_OK;
    }
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    if (!ok) return 0;
    if (ddm_SetSettingById(kIdPresetApplied, settings, nullptr, DDM_BYTE, 1, &index) != DDM_OK) return 0;
  }
  if (context->config != nullptr) (void)cfg_ApplyAdminSettings(context->config, settings, nullptr, CFG_APPLY_ENFORCED);
  return 1;
}

int ddm_ApplyPrinterDefaultPaper(DriverContext* context, void* settings, void* printerData, HANDLE printer) {
  if (settings == nullptr || printer == nullptr) return 0;
  auto* devmode = static_cast<DEVMODEW*>(dmx_AllocSettingsBuffer(kBufferKindDevmode));
  if (devmode == nullptr) return 0;
  int copied = 0;
  if (GetPrinterDefaultDevmode(printer, context, devmode)) {
    for (WORD id : kPrinterPaperIds) {
      WORD type = 0;
      LONG size = 0;
      BYTE slot[kDdmValueSlotBytes] = {};
      if (ddm_GetSettingById(id, devmode, nullptr, &type, &size, slot) != DDM_OK) break;
      if (ddm_SetSettingById(id, settings, printerData, type, size, slot) != DDM_OK) break;
      ++copied;
    }
  }
  dmx_FreeSettingsBuffer(devmode);
  return copied == static_cast<int>(sizeof kPrinterPaperIds / sizeof kPrinterPaperIds[0]) ? 1 : 0;
}

#endif  // !MIREL_BUILD_RENDER
