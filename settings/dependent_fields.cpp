// Dependent public fields recomputed from the private settings after a change or a DEVMODE merge.
#if !defined(MIREL_BUILD_RENDER)
#include "settings/dependent_fields.h"

#include <cstring>

#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/records.h"

namespace {

constexpr DWORD kAdjustBitOne = 1;
constexpr DWORD kAdjustBitTwo = 2;
constexpr DWORD kAdjustBitFour = 4;
// The three bits together, 1 | 2 | 4, written when the adjustment isn't split per channel.
constexpr DWORD kAdjustAll = 7;

// Per channel the three adjustment settings of each bit of the mask, in bit order 1, 2, 4.
constexpr WORD kChannelIds[3][3] = {{275, 279, 283}, {276, 280, 284}, {277, 281, 285}};
constexpr WORD kOverallIds[3] = {274, 278, 282};

// dmFields with the bits set or cleared; 1, or 0 when the read or write fails.
int ChangeFields(void* settings, DWORD set, DWORD clear) {
  // Reads and writes back the whole mask, so bits in neither argument survive. A bit named in both
  // ends up cleared, because the clearing is applied last.
  LONG fields = 0;
  if (!ddm_ReadIntSetting(DDM_ID_FIELDS, settings, nullptr, &fields)) return 0;
  DWORD value = (static_cast<DWORD>(fields) | set) & ~clear;
  return ddm_WriteIntSetting(DDM_ID_FIELDS, settings, nullptr, static_cast<LONG>(value));
}

// Only the value 1 sets the bits. Any other value, 2 for example, clears them just as 0 does.
int FlagFollows(void* settings, WORD id, DWORD bits) {
  LONG on = 0;
  if (!ddm_ReadIntSetting(id, settings, nullptr, &on)) return 0;
  return on == 1 ? ChangeFields(settings, bits, 0) : ChangeFields(settings, 0, bits);
}

// 1 with *any = whether one of the ids reads non-zero; 0 when a read fails.
int AnyNonZero(const WORD* ids, int count, void* settings, void* printerData, bool* any) {
  *any = false;
  // The loop doesn't stop at the first non-zero value, so a failed read of a later id still makes
  // the call fail.
  for (int i = 0; i < count; ++i) {
    LONG v = 0;
    if (!ddm_ReadIntSetting(ids[i], settings, printerData, &v)) return 0;
    if (v != 0) *any = true;
  }
  return 1;
}

}  // namespace

// On failure *value keeps what the caller put there, so the result has to be checked before the
// number is used.
int ddm_ReadIntSetting(WORD id, void* settings, void* printerData, LONG* value) {
  if (value == nullptr) return 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return 0;
  // Texts and fonts travel as a pointer in the slot, which must not be taken for a number.
  if (type == DDM_WSTR || type == DDM_LOGFONT) return 0;
  *value = ddm_TypedValueAsInt(type, slot);
  return 1;
}

int ddm_WriteIntSetting(WORD id, void* settings, void* printerData, LONG value) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  // This read is for the setting's type and size, which the write below needs. A setting that
  // can't be read therefore can't be written here either.
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return 0;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return 0;
  // Clears the old value first, so none of its bytes remain beside a narrower new one.
  std::memset(slot, 0, sizeof slot);
  if (!ddm_StoreSettingValue(type, slot, &value)) return 0;
  return ddm_SetSettingById(id, settings, printerData, type, size, slot) == DDM_OK ? 1 : 0;
}

int ddm_UpdateColorField(void* settings, void* printerData) {
  LONG forceMono = 0;
  LONG mode = 0;
  if (!ddm_ReadIntSetting(DDM_ID_FORCE_MONO, settings, printerData, &forceMono)) return 0;
  if (!ddm_ReadIntSetting(DDM_ID_COLOR_MODE, settings, printerData, &mode)) return 0;
  // The forced mode has to be stored before the colour is derived. With force 1, mode 2 and mono
  // output 1, the mode becomes 1 and the colour monochrome; with mono output 0 it stays colour.
  if (forceMono == 1 && mode != 1) {
    if (!ddm_WriteIntSetting(DDM_ID_COLOR_MODE, settings, printerData, 1)) return 0;
    mode = 1;
  }
  LONG mono = 0;
  if (!ddm_ReadIntSetting(DDM_ID_MONO_OUTPUT, settings, printerData, &mono)) return 0;
  const LONG color = (mode == 1 && mono == 1) ? DDM_DMCOLOR_MONOCHROME : DDM_DMCOLOR_COLOR;
  if (!ddm_WriteIntSetting(DDM_ID_COLOR, settings, printerData, color)) return 0;
  return ChangeFields(settings, DM_COLOR, 0);
}

int ddm_UpdateScaleFlag(void* settings) { return FlagFollows(settings, DDM_ID_SCALE_ON, DM_SCALE); }

int ddm_UpdatePaperDimFlags(void* settings) {
  return FlagFollows(settings, DDM_ID_PAPER_DIMS_ON, DM_PAPERLENGTH | DM_PAPERWIDTH);
}

int ddm_UpdateCollateFlag(void* settings, void* printerData, DriverContext* context) {
  LONG fields = 0;
  if (!ddm_ReadIntSetting(DDM_ID_FIELDS, settings, nullptr, &fields)) return 0;
  DWORD value = static_cast<DWORD>(fields);
  ModelCapabilities caps{};
  // Without a context or capability words the mask is written back unchanged. The same holds for a
  // support answer other than 1, 2 or 3.
  if (context != nullptr && mdb_ReadCapabilityWords(context->model, &caps)) {
    const int support = ddm_GetCollateSupport(settings, printerData, &caps);
    if (support == 1 || support == 2) value |= DM_COLLATE;
    if (support == 3) value &= ~DM_COLLATE;
  }
  return ddm_WriteIntSetting(DDM_ID_FIELDS, settings, nullptr, static_cast<LONG>(value));
}

// Copies setting a into setting b unless a holds v. A link of 0 or 2 turns the copying off, which
// counts as success.
int ddm_SyncSourceSetting(void* settings, void* printerData, LONG v, WORD a, WORD b) {
  LONG link = 0;
  if (!ddm_ReadIntSetting(DDM_ID_SOURCE_LINK, settings, printerData, &link)) return 0;
  if (link == 0 || link == 2) return 1;
  LONG value = 0;
  if (!ddm_ReadIntSetting(a, settings, printerData, &value)) return 0;
  if (value == v) return 1;
  return ddm_WriteIntSetting(b, settings, printerData, value);
}

// A paper source holding the automatic value is not carried over, so the default source then keeps
// its previous value.
int ddm_UpdateDefaultSource(void* settings, void* printerData) {
  return ddm_SyncSourceSetting(settings, printerData, DDM_SOURCE_AUTO_VALUE, DDM_ID_PAPER_SOURCE,
                               DDM_ID_DEFAULT_SOURCE);
}

int ddm_SyncTrueTypeOption(void* settings, void* printerData, WORD changedId) {
  LONG tt = 0;
  LONG mode = 0;
  if (changedId == DDM_ID_TTOPTION) {
    if (!ddm_ReadIntSetting(DDM_ID_TTOPTION, settings, printerData, &tt)) return 0;
    if (!ddm_ReadIntSetting(DDM_ID_TRUETYPE_MODE, settings, printerData, &mode)) return 0;
    // Option 1 forces mode 1. Any other option turns a non-zero mode into 2 and leaves 0 alone, so
    // option 3 with mode 1 gives 2.
    const LONG next = tt == 1 ? 1 : (mode != 0 ? 2 : 0);
    return ddm_WriteIntSetting(DDM_ID_TRUETYPE_MODE, settings, printerData, next);
  }
  if (changedId == DDM_ID_TRUETYPE_MODE) {
    if (!ddm_ReadIntSetting(DDM_ID_TRUETYPE_MODE, settings, printerData, &mode)) return 0;
    return ddm_WriteIntSetting(DDM_ID_TTOPTION, settings, printerData, mode == 1 ? 1 : 3);
  }
  // An id that is neither of the pair gives 0, the same answer as a failed read or write.
  return 0;
}

int ddm_UpdateIcmMethod(void* settings, void* printerData) {
  LONG icm = 0;
  if (!ddm_ReadIntSetting(DDM_ID_ICM_MODE, settings, printerData, &icm)) return 0;
  const LONG method = icm == 3 ? DDM_ICMMETHOD_SYSTEM : DDM_ICMMETHOD_NONE;
  if (!ddm_WriteIntSetting(DDM_ID_ICMMETHOD, settings, printerData, method)) return 0;
  // The field bit is set for either method, since "none" is also a value the DEVMODE states.
  return ChangeFields(settings, DM_ICMMETHOD, 0);
}

int ddm_UpdateAdjustmentMask(void* settings, void* printerData) {
  LONG perChannel = 0;
  if (!ddm_ReadIntSetting(DDM_ID_ADJUST_PER_CHANNEL, settings, printerData, &perChannel)) return 0;
  DWORD mask = 0;
  bool any = false;
  if (perChannel == 1) {
    constexpr DWORD bits[3] = {kAdjustBitOne, kAdjustBitTwo, kAdjustBitFour};
    for (int i = 0; i < 3; ++i) {
      // The flag is reset on each call, so one channel's result can't leak into the next. If only
      // 280 and 285 are non-zero, the mask is 2 | 4 = 6.
      if (!AnyNonZero(kChannelIds[i], 3, settings, printerData, &any)) return 0;
      if (any) mask |= bits[i];
    }
  } else {
    // A single non-zero overall value, say 278, already gives the full mask 7.
    if (!AnyNonZero(kOverallIds, 3, settings, printerData, &any)) return 0;
    if (any) mask = kAdjustAll;
  }
  return ddm_WriteIntSetting(DDM_ID_ADJUST_MASK, settings, printerData, static_cast<LONG>(mask));
}

WORD ddm_GetModelColorClass(DriverContext* context) {
  // 0xFFFF marks a missing context; otherwise the model database's answer is passed on as it is.
  if (context == nullptr) return 0xFFFF;
  return mdb_GetColorClass(context);
}
#endif  // !MIREL_BUILD_RENDER
