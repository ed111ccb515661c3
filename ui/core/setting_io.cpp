// Setting reads and writes by id for the user-interface core, and the working copy of a caller's DEVMODE.
#include "ui/core/setting_io.h"

#include <cstring>
#include <new>

#include "settings/devmode_merge.h"
#include "settings/setting_dictionary.h"

namespace {

// Gives the size handed over with a numeric value. Everything but the two shorts and the byte
// counts as 4 bytes, so text must go through ui_WriteTextSetting, which works out its own size.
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

std::u16string ui_ReadTextSetting(void* settings, WORD id, DWORD limit)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, nullptr, &type, &size, slot) != DDM_OK || type != DDM_WSTR) return {};
  const WCHAR* text = nullptr;
  // For a text setting the slot holds the address of the characters, not the characters
  // themselves.
  std::memcpy(&text, slot, sizeof text);
  std::u16string value;
  // The limit also bounds the scan when no terminator turns up; a longer text is cut, not refused.
  for (DWORD i = 0; text != nullptr && i < limit && text[i] != 0; ++i) value.push_back(text[i]);
  return value;
}

bool ui_WriteTextSetting(void* settings, WORD id, const std::u16string& text, DWORD limit)
{
  if (text.size() > limit) return false;
  const WCHAR* pointer = text.c_str();
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &pointer, sizeof pointer);
  // The size is in bytes and includes the terminator: 5 characters give 12.
  return ddm_SetSettingById(id, settings, nullptr, DDM_WSTR, static_cast<LONG>((text.size() + 1) * sizeof(WCHAR)),
                            slot) == DDM_OK;
}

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
  // A type that cannot hold the number ends here, before the setting is touched.
  if (!ddm_StoreSettingValue(type, slot, &value)) return false;
  return ddm_SetSettingById(id, settings, printerData, type, TypeBytes(type), slot) == DDM_OK;
}

bool ui_WriteSettingOwnType(void* settings, void* printerData, WORD id, LONG value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // This read serves only to learn the type; the value in the slot is dropped.
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return false;
  return ui_WriteSetting(settings, printerData, id, type, value);
}

CallerDevmode::CallerDevmode(const DEVMODEW* input, size_t readable)
{
  if (input == nullptr) return;
  const size_t declared = ddm_DeclaredDevmodeBytes(input);
  // With 1592 bytes declared, a `readable` of 220 gives 220, while 0 or 2000 gives 1592.
  const size_t bytes = readable != 0 && readable < declared ? readable : declared;
  copy_.reset(new (std::nothrow) SettingsRecord{});
  // A failed read drops the copy, so Present() turns false and Read() fails instead of answering
  // from a partly filled record.
  if (copy_ != nullptr && !ddm_ReadCallerDevmode(input, bytes, nullptr, copy_.get())) copy_.reset();
}

bool CallerDevmode::Read(WORD id, LONG* value) const
{
  return copy_ != nullptr && ui_ReadSetting(copy_.get(), nullptr, id, value);
}
