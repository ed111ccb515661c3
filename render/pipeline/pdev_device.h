// The PDEV's life: enable with its steps, the engine's device answers (GDIINFO, DEVINFO), the page surface,
// the reset that carries a running job to a new PDEV, disable and free.
#pragma once

#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;
struct SettingsRecord;

// ---- Settings of a PDEV ------------------------------------------------------------------------------------

// A numeric setting of the PDEV's working settings (with its PrinterData), whatever its integer type.
bool pdev_GetSetting(RenderPdev* pdev, WORD id, LONG* value);
// A text setting (pointer into the settings), or null.
const WCHAR* pdev_GetText(RenderPdev* pdev, WORD id);

// ---- Enable ------------------------------------------------------------------------------------------------

// The handover frame: a DEVMODE of 220 public bytes, dmDriverExtra 5652, this driver's private header and
// the marker 24 at byte 5848. The lengths are checked before any byte past the public part is read.
[[nodiscard]] bool pdev_IsHandoverDevmode(const DEVMODEW* devmode);
// Builds the PDEV from the working copy of the handover (the PDEV's context already open): PrinterData, the
// DEVMODE part of the settings (the configuration's enforced values applied), papers, copies, font
// substitution, resolution and the fax flag. 1, or 0 (the enable fails).
[[nodiscard]] int pdev_InitPdev(RenderPdev* pdev, const SettingsRecord* working);
// The engine's device capabilities: at most `size` bytes (and at most a GDIINFO) copied out; the printable
// area is kept in the PDEV for the surface. 1, or 0 when the form of the logical paper cannot be read.
[[nodiscard]] int pdev_FillGdiInfo(RenderPdev* pdev, ULONG size, ULONG* gdiInfo);
// The engine's device information with a new default palette. 1, or 0 when the palette or the default
// device font cannot be had.
[[nodiscard]] int pdev_FillDevInfo(RenderPdev* pdev, ULONG size, DEVINFO* devInfo);
// ulHTPatternSize for a resolution.
ULONG pdev_HalftonePatternSize(LONG resolution);
// Tenths of a millimetre to pixels at a resolution, to the nearest pixel with halves upward.
LONG pdev_TenthsToPixels(LONG tenths, LONG resolution);

// ---- Teardown ----------------------------------------------------------------------------------------------

// Frees what the PDEV owns (font substitution table, PrinterData, driver context, both papers' records) and
// then its heap with the PDEV in it. The default palette and the process-wide uses are the caller's.
void pdev_FreePdev(RenderPdev* pdev);
