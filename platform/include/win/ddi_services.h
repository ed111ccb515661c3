// Services of the graphics engine to a printer graphics driver (the object services and the Eng* calls),
// and the engine's own side: the driver loader, and the makers of the objects that the engine hands to the
// driver (paths, clips, transforms, colour translations, brushes, fonts and strings).
//
// Colours: the device palette is PAL_BGR, so a device colour value is 0x00RRGGBB (blue in the low byte), the
// bytes of a 24-bit pixel in memory.
//
// Fonts: engine fonts are faces found through fontconfig and read with FreeType. The font transform
// (FONTOBJ_pxoGetXform) maps notional space (font units, y up) into device space (pixels, y down): an upright
// font of s pixels an em in a face of u units has eM11 = s / u and eM22 = -s / u. Glyph handles are the
// face's glyph indices.
#pragma once

#include "win/ddi.h"
#include "win/types.h"

// ---- Path objects ----------------------------------------------------------------------------------------

// Enumeration of the path's subpaths in order; one PATHDATA a call, every point of the subpath at once
// except that a subpath is split where it changes between lines and Beziers (the later record then has no
// PD_BEGINSUBPATH). TRUE while more records follow.
WINBASEAPI void PATHOBJ_vEnumStart(PATHOBJ* ppo);
WINBASEAPI BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The bounds of every point (control points included), in 28.4.
WINBASEAPI void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
// Building a path: a new empty path, figures started with bMoveTo, lines, Beziers (three points each) and
// closing. FALSE for a null path, a point run without a current figure or a Bezier count not a multiple of 3.
WINBASEAPI PATHOBJ* EngCreatePath();
WINBASEAPI void EngDeletePath(PATHOBJ* ppo);
WINBASEAPI BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
WINBASEAPI BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx);
WINBASEAPI BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx);
WINBASEAPI BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);
// Marks the path as the outline of an ellipse (PO_ELLIPSE), as the engine does for Ellipse calls.
WINBASEAPI void plat_SetPathFlags(PATHOBJ* ppo, FLONG fl);

// ---- Clip objects ----------------------------------------------------------------------------------------

// A clip of no region (DC_TRIVIAL: nothing is clipped); EngDeleteClip frees it.
WINBASEAPI CLIPOBJ* EngCreateClip();
WINBASEAPI void EngDeleteClip(CLIPOBJ* pco);
// Sets the clip region to the union of the rectangles (each normalised; empty ones are dropped). One
// rectangle gives DC_RECT, more DC_COMPLEX with the region split into bands; no rectangle DC_TRIVIAL.
WINBASEAPI BOOL plat_SetClipRegion(CLIPOBJ* pco, const RECTL* prcl, ULONG count);
// Rectangle enumeration in the given order (CD_*); the count of rectangles is answered.
WINBASEAPI ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills the buffer (ENUMRECTS) with as many rectangles as its size holds; TRUE while more follow.
WINBASEAPI BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The region as a path of closed rectangular figures, one a band run, in 28.4; EngDeletePath frees it. Null for
// a clip that is not DC_COMPLEX.
WINBASEAPI PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// ---- Transform objects -----------------------------------------------------------------------------------

WINBASEAPI XFORMOBJ* plat_CreateXform(const XFORML* pxf);
WINBASEAPI void plat_DeleteXform(XFORMOBJ* pxo);
// The matrix; the answer is its class (GX_IDENTITY, GX_OFFSET, GX_SCALE, GX_GENERAL).
WINBASEAPI ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
// Maps points: XF_LTOL and XF_INV_LTOL POINTL to POINTL, XF_LTOFX POINTL to POINTFIX, XF_INV_FXTOL POINTFIX
// to POINTL (rounded to the nearest). FALSE for a null argument, an unknown mode or a matrix that cannot be
// inverted.
WINBASEAPI BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// ---- Palettes and colour translation ---------------------------------------------------------------------

// iMode PAL_INDEXED (cColors entries of 0x00RRGGBB... as given), PAL_BITFIELDS (the three masks), PAL_RGB or
// PAL_BGR (no colours).
WINBASEAPI HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                     FLONG flBlue);
WINBASEAPI BOOL EngDeletePalette(HPALETTE hpal);
// A translation from pixels of a DIB format into the device's PAL_BGR colours. 1, 4 and 8 bits: the colour
// table (count entries; missing entries are black) gives an XO_TABLE; 16 bits: the masks (all zero: 5-5-5);
// 24 bits: trivial; 32 bits: the fourth byte dropped. 24 and 32 bits with masks (red, green, blue; red not 0)
// take each channel from its mask, the fourth byte dropped.
WINBASEAPI XLATEOBJ* plat_CreateXlate(ULONG iSrcFormat, const RGBQUAD* colours, ULONG count, const DWORD* masks);
WINBASEAPI void plat_DeleteXlate(XLATEOBJ* pxlo);
WINBASEAPI ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// XO_SRCPALETTE / XO_DESTPALETTE: the palette's colours (cPal 0 answers the count).
WINBASEAPI ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

// ---- Brush objects ---------------------------------------------------------------------------------------

// A solid brush of a device colour.
WINBASEAPI BRUSHOBJ* plat_CreateSolidBrush(ULONG color);
// A hatched brush (HS_*): realised as an 8 x 8 one-bit pattern whose set bits are the hatch, with a colour
// table of the background then the foreground.
WINBASEAPI BRUSHOBJ* plat_CreateHatchBrush(ULONG iHatch, ULONG foreground, ULONG background);
// A pattern brush of a surface (kept by the caller) and its colour translation (kept by the caller).
WINBASEAPI BRUSHOBJ* plat_CreatePatternBrush(SURFOBJ* pattern, XLATEOBJ* pxlo);
// Binds a brush to the surface it paints, whose driver realises it on demand.
WINBASEAPI void plat_SetBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target);
WINBASEAPI void plat_DeleteBrush(BRUSHOBJ* pbo);
// Memory for the driver's realisation, owned by the brush (zero-filled).
WINBASEAPI PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The realisation, made first through the target's driver (DrvRealizeBrush) when there is none yet; null when
// the brush is solid, has no target or the driver refuses.
WINBASEAPI PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
WINBASEAPI ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// ---- Fonts -----------------------------------------------------------------------------------------------

// Realises a font for a device of the given resolution: the face of the LOGFONT (fontconfig's best match for
// its face name, weight and italic), its height (negative: the em in pixels; positive: the cell; 0: 12
// points), width, escapement, then the world-to-device transform (null: identity). Null with
// ERROR_FILE_NOT_FOUND when no face is found or FreeType cannot read it.
WINBASEAPI FONTOBJ* plat_CreateFont(const LOGFONTW* plf, ULONG dpiX, ULONG dpiY, const XFORML* pxfWorld);
// A device font: face iFace (1 ..) of the device's driver, whose IFIMETRICS (DrvQueryFont, copied) give the
// units and cell; glyph handles are the character codes, advances come from DrvQueryAdvanceWidths and there
// are no glyph bits or outlines. Null when the driver gives no metrics for the face.
WINBASEAPI FONTOBJ* plat_CreateDeviceFont(HDEV hdev, ULONG iFace, const LOGFONTW* plf, ULONG dpiX, ULONG dpiY,
                                          const XFORML* pxfWorld);
WINBASEAPI void plat_DeleteFont(FONTOBJ* pfo);
// The face's metrics (with family, style, face and unique names after the record), valid while the font lives.
WINBASEAPI IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
WINBASEAPI XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// One glyph a call (cGlyph must be 1): FO_GLYPHBITS gives the 1-bit bitmap, FO_PATHOBJ the outline as a path in
// device 28.4 relative to the glyph's origin. The GLYPHDATA and what it points to live as long as the font.
// The answer is the number of glyphs given (1), 0 on failure.
WINBASEAPI ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
// Layout of a text: the glyph handle of each character (the face's missing glyph 0 when it has none) and each
// glyph's advance in 28.4 along the baseline's x and y, one of each a UTF-16 unit. A character beyond the BMP (a
// surrogate pair) is one glyph: its handle stands at its first unit, and its second unit has HGLYPH_INVALID and
// no advance.
WINBASEAPI BOOL plat_GetGlyphHandles(FONTOBJ* pfo, const WCHAR* text, ULONG count, HGLYPH* phg);
WINBASEAPI BOOL plat_GetGlyphAdvances(FONTOBJ* pfo, const HGLYPH* phg, ULONG count, POINTFIX* advances);

// ---- String objects --------------------------------------------------------------------------------------

// A string of the font at the origin (device pixels), one glyph a character: a surrogate pair of the count
// UTF-16 units is one glyph, and pwszOrg holds the units as given. Positions: given ones (count points, one a
// unit; a pair takes its first unit's), or laid out from the advances (SO_FLAG_DEFAULT_PLACEMENT). Each GLYPHPOS of an engine font points at the glyph's bits (its
// GLYPHDEF of FONTOBJ_cGetGlyphs in FO_GLYPHBITS); a device font's have none. batch 0 hands out every position at once in pgp; otherwise pgp is
// null and STROBJ_bEnum answers at most batch glyphs a call.
WINBASEAPI STROBJ* plat_CreateString(FONTOBJ* pfo, const WCHAR* text, ULONG count, POINTL origin,
                                     const POINTL* positions, ULONG batch);
WINBASEAPI void plat_DeleteString(STROBJ* pstro);
WINBASEAPI void STROBJ_vEnumStart(STROBJ* pstro);
// The next run of glyph positions; TRUE while more follow.
WINBASEAPI BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
WINBASEAPI DWORD STROBJ_dwGetCodePage(STROBJ* pstro);

// ---- Surfaces --------------------------------------------------------------------------------------------

// A surface the driver draws itself (no bits): STYPE_DEVICE.
WINBASEAPI HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// An engine bitmap: rows of lWidth bytes (0: the format's row padded to 4 bytes), bottom-up unless
// BMF_TOPDOWN; pvBits is used as given (the caller keeps it) or the engine allocates (zero-filled unless
// BMF_NOZEROINIT).
WINBASEAPI HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// Ties a surface to a device: its dhpdev becomes the device's PDEV; the hooks are kept as given.
WINBASEAPI BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
WINBASEAPI BOOL EngDeleteSurface(HSURF hsurf);
WINBASEAPI SURFOBJ* EngLockSurface(HSURF hsurf);
WINBASEAPI void EngUnlockSurface(SURFOBJ* pso);
// The hooks given to EngAssociateSurface (0 for an unknown surface).
WINBASEAPI FLONG plat_GetSurfaceHooks(HSURF hsurf);
// Fills the rectangle of an engine bitmap with the colour; a device surface has nothing to erase (TRUE).
WINBASEAPI BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
// Transfers on engine bitmaps: every ROP4 of source, pattern (a solid brush's colour) and destination; a mask
// chooses the foreground ROP3 where its bit is 1. FALSE for a device surface as target.
WINBASEAPI BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                          ROP4 rop4);
WINBASEAPI BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            POINTL* pptlSrc);
struct COLORADJUSTMENT;
// Nearest-pixel stretch; a target rectangle with right < left or bottom < top mirrors.
WINBASEAPI BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                              POINTL* pptlMask, ULONG iMode);

// ---- Glyph sets, resources, output -----------------------------------------------------------------------

// A glyph set of cChars codes from wcFirst, one run, handles equal to the codes; EngFreeMem frees it. The
// code page is not used (the codes are taken as they are).
WINBASEAPI FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);
// Engine memory, from the process heap (one allocation of the layer's allocation seam); null with
// ERROR_NOT_ENOUGH_MEMORY when refused.
WINBASEAPI PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag);
WINBASEAPI void EngFreeMem(PVOID pv);
constexpr ULONG FL_ZERO_MEMORY = 0x00000001;
// The bytes of resource (iType, iName) of a module loaded with LoadLibrary(Ex); null when missing.
WINBASEAPI PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);
// WritePrinter on the printer handle the device was enabled with.
WINBASEAPI BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

// ---- Driver loader ---------------------------------------------------------------------------------------

struct PLAT_DRIVER;
// Loads a graphics driver by file name (LoadLibraryW), calls its DrvEnableDriver with engine version 0x20000
// and a 16-byte DRVENABLEDATA and keeps its function table. Null when the module, the entry or the enable
// fails (the module is released again).
WINBASEAPI PLAT_DRIVER* plat_LoadGraphicsDriver(LPCWSTR file);
// DrvDisableDriver, then the module is released. Every device must have been disabled.
WINBASEAPI void plat_UnloadGraphicsDriver(PLAT_DRIVER* driver);
// The table's function for an index; null when the driver gave none.
WINBASEAPI PFN plat_GetDriverFunction(PLAT_DRIVER* driver, ULONG index);
WINBASEAPI ULONG plat_GetDriverVersion(PLAT_DRIVER* driver);

// A device of the driver: DrvEnablePDEV (with the GDIINFO and DEVINFO sizes of this build) and
// DrvCompletePDEV. The answers land in *gdiInfo and *devInfo when given. Null when the driver refuses.
WINBASEAPI HDEV plat_EnableDevice(PLAT_DRIVER* driver, DEVMODEW* devmode, LPWSTR deviceName, HANDLE printer,
                                  GDIINFO* gdiInfo, DEVINFO* devInfo);
// DrvDisablePDEV, after DrvDisableSurface when the surface was enabled.
WINBASEAPI void plat_DisableDevice(HDEV hdev);
// DrvEnableSurface once; the device's surface.
WINBASEAPI HSURF plat_EnableDeviceSurface(HDEV hdev);
WINBASEAPI DHPDEV plat_GetDevicePdev(HDEV hdev);
WINBASEAPI PLAT_DRIVER* plat_GetDeviceDriver(HDEV hdev);
// Calls on one device are serialised: the engine holds the device's lock around each driver call it makes,
// and a caller of the table's functions does the same. The lock may be taken again by its holder.
WINBASEAPI void plat_EnterDevice(HDEV hdev);
WINBASEAPI void plat_LeaveDevice(HDEV hdev);

// Typed forms of the table's functions.
using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                     ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     LPWSTR pwszDeviceName, HANDLE hDriver);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                               ROP4 rop4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                 POINTL* pptlSrc);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                 MIX mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                     XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV dhpdev, FONTOBJ* pfo);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                                      PVOID pv, ULONG cjSize);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                           ULONG cGlyphs);
using PFN_DrvQueryDriverInfo = BOOL (*)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
