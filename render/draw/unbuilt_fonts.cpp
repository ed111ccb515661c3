// Device fonts, not built yet: a model offers no device font, so the engine draws every text itself.
#include "render/draw/font_device.h"
#include "render/pipeline/render_pdev.h"

int font_LoadDeviceFonts(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  pdev->deviceFonts = nullptr;
  pdev->deviceFontCount = 0;
  return 1;
}

int font_GetDefaultDeviceFont(RenderPdev*, LOGFONTW*) { return 0; }

void font_FreeDeviceFonts(RenderPdev* pdev)
{
  if (pdev == nullptr) return;
  pdev->deviceFonts = nullptr;
  pdev->deviceFontCount = 0;
}
