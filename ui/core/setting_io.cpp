// Setting reads and writes by id for the user-interface core, and the working copy of a caller's DEVMODE.
#include "ui/core/setting_io.h"

#include <new>

#include "settings/devmode_merge.h"
#include "settings/setting_dictionary.h"

namespace {

LONG TypeBytes(WORD type)
{
  switch (type) {
    case DDM_SHORT:
    case DDM_USHORT: return 2;
    case DDM_BYTE: return 1;
    default: return 4;
  }
}

}  // namespace

bool ui_ReadSetting(void* settings, void* printerData, WORD id, LONG* value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (value == nullptr || ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

bool ui_WriteSetting(void* settings, void* printerData, WORD id, WORD type, LONG value)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  if (!ddm_StoreSettingValue(type, slot, &value)) return false;
  return ddm_SetSettingById(id, settings, printerData, type, TypeBytes(type), slot) == DDM_OK;
}

bool ui_WriteSettingOwnType(void* settings, void* printerData, WORD id, LONG value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return false;
  return ui_WriteSetting(settings, printerData, id, type, value);
}

CallerDevmode::CallerDevmode(const DEVMODEW* input, size_t readable)
{
  if (input == nullptr) return;
  const size_t declared = ddm_DeclaredDevmodeBytes(input);
  const size_t bytes = readable != 0 && readable < declared ? readable : declared;
  copy_.reset(new (std::nothrow) SettingsRecord{});
  if (copy_ != nullptr && !ddm_ReadCallerDevmode(input, bytes, nullptr, copy_.get())) copy_.reset();
}

bool CallerDevmode::Read(WORD id, LONG* value) const
{
  return copy_ != nullptr && ui_ReadSetting(copy_.get(), nullptr, id, value);
}
