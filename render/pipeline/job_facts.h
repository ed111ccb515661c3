// What the job header, page commands and collector read of a job besides its snapshot: text settings, and
// integer settings through the job pipeline's reader. Internal to those units.
#pragma once

#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "settings/setting_dictionary.h"

namespace jobfacts {

inline LONG Setting(RenderPdev* pdev, WORD id) { return job_Setting(pdev, id); }

// A text setting (a pointer into the PDEV's records) or null.
inline const WCHAR* TextSetting(RenderPdev* pdev, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return nullptr;
  if (type != DDM_WSTR) return nullptr;
  const WCHAR* text = nullptr;
  static_assert(sizeof text <= sizeof slot);
  __builtin_memcpy(&text, slot, sizeof text);
  return text;
}

}  // namespace jobfacts
