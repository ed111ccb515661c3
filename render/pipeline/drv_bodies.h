// The bodies behind the renderer's exported entry points. Each export is a traced wrapper that calls one of
// these with the engine's arguments (the argument checks of the bit-block and path calls come first).
#pragma once

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/types.h"

// ---- Driver ----------------------------------------------------------------------------------------------
BOOL pdev_EnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data);
void pdev_DisableDriver();
BOOL pdev_QueryDriverInfo(DWORD mode, PVOID buffer, DWORD bufferSize, PDWORD needed);

// ---- PDEV and surface ------------------------------------------------------------------------------------
DHPDEV pdev_EnablePdev(DEVMODEW* devmode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                       ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName,
                       HANDLE printer);
void pdev_CompletePdev(DHPDEV pdev, HDEV hdev);
BOOL pdev_ResetPdev(DHPDEV oldPdev, DHPDEV newPdev);
void pdev_DisablePdev(DHPDEV pdev);
HSURF pdev_EnableSurface(DHPDEV pdev);
void pdev_DisableSurface(DHPDEV pdev);

// ---- Document and page -----------------------------------------------------------------------------------
BOOL pdev_StartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL pdev_StartPage(SURFOBJ* surface);
BOOL pdev_SendPage(SURFOBJ* surface);
BOOL pdev_EndDoc(SURFOBJ* surface, FLONG flags);

// ---- Escapes ---------------------------------------------------------------------------------------------
ULONG esc_Escape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);

// ---- Bit-block transfer ----------------------------------------------------------------------------------
// The common blit body: every bit-block export ends here with the arguments its table row gives.
BOOL blt_BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                RECTL* targetRect, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                POINTL* brushOrigin, ROP4 rop4);

// ---- Paths, clipping and brushes -------------------------------------------------------------------------
constexpr ULONG PATH_STROKE = 1;
constexpr ULONG PATH_FILL = 2;
constexpr ULONG PATH_STROKE_AND_FILL = 3;
BOOL path_DrawPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
                   LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions,
                   ULONG mode);
BOOL brush_RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translate,
                        ULONG hatch);

// ---- Text and fonts --------------------------------------------------------------------------------------
BOOL txt_TextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix);
ULONG txt_GetGlyphMode(DHPDEV pdev, FONTOBJ* font);
IFIMETRICS* font_QueryFont(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id);
PVOID font_QueryFontTree(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id);
LONG font_QueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                        ULONG size);
BOOL font_QueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count);
