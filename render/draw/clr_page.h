// Page colour detection on a PDEV: the detection state and census of the PDEV's job, with the job's own
// answers on the page's colour class.
#pragma once

#include "win/types.h"

struct RenderPdev;

// Tests the pixels of one drawing call (kind 4: 24-bit pixels; kind 11: indices of `bits` into `palette`).
// 0, or -1 when the test failed while the page's class was open.
[[nodiscard]] int clr_DetectPdevColour(RenderPdev* pdev, const BYTE* pixels, DWORD width, DWORD height,
                                       const BYTE* palette, DWORD paletteCount, int kind, int bits);
