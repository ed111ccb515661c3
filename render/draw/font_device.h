// The PDEV's device fonts as the PDEV sees them: loaded at enable, the default device font for DEVINFO, and
// freed with the PDEV.
#pragma once

#include "win/records.h"
#include "win/types.h"

struct RenderPdev;

// Loads the model's device fonts into the PDEV (table and count). 1, or 0 when the enable must fail.
[[nodiscard]] int font_LoadDeviceFonts(RenderPdev* pdev);
// The default device font as a LOGFONTW. 1, or 0 when there is none to give.
[[nodiscard]] int font_GetDefaultDeviceFont(RenderPdev* pdev, LOGFONTW* font);
// Releases what font_LoadDeviceFonts gave the PDEV.
void font_FreeDeviceFonts(RenderPdev* pdev);
