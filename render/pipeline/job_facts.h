// What the job header, page commands and collector read of a job: its decoded settings, setting reads of any
// integer type, and the command context the bytes go through. Internal to those units.
#pragma once

#include "render/pipeline/render_pdev.h"
#include "settings/setting_dictionary.h"

namespace jobfacts {

// An integer setting of whatever type the dictionary gives it (with PrinterData); 0 when it cannot be read.
inline LONG Setting(RenderPdev* pdev, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (ddm_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return 0;
  return ddm_TypedValueAsInt(type, slot);
}

// A text setting (a pointer into the PDEV's records) or null.
inline const WCHAR* TextSetting(RenderPdev* pdev, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (ddm_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return nullptr;
  if (type != DDM_WSTR) return nullptr;
  const WCHAR* text = nullptr;
  static_assert(sizeof text <= sizeof slot);
  __builtin_memcpy(&text, slot, sizeof text);
  return text;
}

}  // namespace jobfacts
