// The drawing layer's clip state on the PDEV.
#pragma once

struct RenderPdev;

// Marks the device clip to be set again before the next drawing call of the page.
void path_ResetClipState(RenderPdev* pdev);
