// The renderer's 28 exported entry points. Each is a traced wrapper around its body: the line "IN <<" and the
// name, the body with the engine's arguments, then "OUT>>" with the result.
#pragma once

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/types.h"

// ---- Driver (called by name) -------------------------------------------------------------------------------
MIREL_EXPORT BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data);
// Pairs with a successful DrvEnableDriver. The process locks and the shared glyph set go with the
// last disable; a call with no enable outstanding does nothing.
MIREL_EXPORT void DrvDisableDriver();
// Answers DRVQUERY_USERMODE alone, with a 4-byte value of 1. A null or short buffer fails with
// ERROR_INSUFFICIENT_BUFFER but still reports the 4 bytes through needed, when that is not null.
MIREL_EXPORT BOOL DrvQueryDriverInfo(DWORD mode, PVOID buffer, DWORD bufferSize, PDWORD needed);

// ---- Reached through the function table --------------------------------------------------------------------
MIREL_EXPORT DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns,
                                  ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                                  LPWSTR deviceName, HANDLE printer);
// The function table casts its entries to one generic pointer type, so a changed parameter list
// here still compiles there but no longer matches the engine's call. A new export also needs a
// table row, and the asserted count of 25 has to follow.
MIREL_EXPORT BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
MIREL_EXPORT void DrvCompletePDEV(DHPDEV pdev, HDEV hdev);
MIREL_EXPORT void DrvDisablePDEV(DHPDEV pdev);
// Returns the surface handle in full; the trace shows its low 32 bits.
MIREL_EXPORT HSURF DrvEnableSurface(DHPDEV pdev);
MIREL_EXPORT void DrvDisableSurface(DHPDEV pdev);
// Works with a source point, while the stretch calls take a source rectangle.
MIREL_EXPORT BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                            RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                            POINTL* brushOrigin, ROP4 rop4);
MIREL_EXPORT BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                                COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect,
                                RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
MIREL_EXPORT BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translate,
                              RECTL* targetRect, POINTL* sourcePoint);
MIREL_EXPORT BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                             RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix);
// The result is a pointer produced by the body; the wrapper keeps no copy of it.
MIREL_EXPORT IFIMETRICS* DrvQueryFont(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id);
MIREL_EXPORT PVOID DrvQueryFontTree(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id);
// Returns a signed LONG, unlike the BOOL of the width query below.
MIREL_EXPORT LONG DrvQueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                                   PVOID buffer, ULONG size);
MIREL_EXPORT BOOL DrvQueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                                        ULONG count);
// Like the other document calls, it gets the surface and not the device handle.
MIREL_EXPORT BOOL DrvSendPage(SURFOBJ* surface);
MIREL_EXPORT BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                                BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix);
MIREL_EXPORT BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                              MIX mix, FLONG options);
// Takes the arguments of both path calls above, with separate stroke and fill brushes but one
// brush origin and one mix.
MIREL_EXPORT BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                                       BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                                       POINTL* brushOrigin, MIX mix, FLONG options);
MIREL_EXPORT BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                                  XLATEOBJ* translate, ULONG hatch);
MIREL_EXPORT BOOL DrvStartPage(SURFOBJ* surface);
MIREL_EXPORT BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
// Each buffer's size comes before its pointer, input before output.
MIREL_EXPORT ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
MIREL_EXPORT BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags);
MIREL_EXPORT ULONG DrvGetGlyphMode(DHPDEV pdev, FONTOBJ* font);
// Extends DrvStretchBlt by a brush and a raster operation at the end. It is also the last row of
// the function table.
MIREL_EXPORT BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                   XLATEOBJ* translate, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                                   BRUSHOBJ* brush, ROP4 rop4);
