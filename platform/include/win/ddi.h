// Records and constants of the interface between the graphics engine and a printer graphics driver, laid out
// byte for byte as on Windows for both word sizes (the 32-bit offsets follow the Windows alignment of 8-byte
// members, which GCC's i386 rules would otherwise pack at 4).
#pragma once

#include <cstddef>

#include "win/files.h"
#include "win/records.h"
#include "win/types.h"

// ---- Base types ------------------------------------------------------------------------------------------

using FLONG = ULONG;
using FLOATL = FLOAT;  // user-mode drivers see real floats
using FIX = LONG;      // 28.4 fixed point: 16 units a pixel
using FWORD = SHORT;
using FSHORT = USHORT;
using HGLYPH = ULONG;
// The handle that stands for no glyph.
constexpr HGLYPH HGLYPH_INVALID = 0xFFFFFFFF;
using PTRDIFF = LONG;  // offsets inside a font record are 32-bit on both word sizes
using LDECI4 = LONG;
using ROP4 = ULONG;
using MIX = ULONG;
using PFN = LONG_PTR (*)();

// Each use defines a one-int struct and names a pointer to it, so MIREL_DDI_HANDLE(HSURF) gives
// HSURF__ and HSURF = HSURF__*. The handles become distinct pointer types, and passing a DHSURF
// where an HSURF belongs does not compile without a cast. The macro leaves off the last semicolon,
// which the use supplies.
#define MIREL_DDI_HANDLE(name) struct name##__ { int unused; }; using name = name##__*
MIREL_DDI_HANDLE(HSURF);
MIREL_DDI_HANDLE(DHSURF);
MIREL_DDI_HANDLE(DHPDEV);
MIREL_DDI_HANDLE(HDEV);
#undef MIREL_DDI_HANDLE

// Coordinates in sixteenths of a pixel: x = 168 is 168 / 16 = 10.5 pixels. A value must be scaled
// by 16 on the way to or from the whole-pixel records such as POINTL.
struct POINTFIX { FIX x; FIX y; };
struct RECTFX { FIX xLeft; FIX yTop; FIX xRight; FIX yBottom; };
struct POINTE { FLOATL x; FLOATL y; };
// Four bytes read as a float or as a whole number. Nothing in the union tells which one was
// stored; in LINEATTRS the LA_GEOMETRIC flag decides. Reading the other member gives nonsense: a
// float 1.0 seen through l is 0x3F800000.
union FLOAT_LONG { FLOATL e; LONG l; };
// The alignas raises the whole record to 8-byte alignment on 32-bit builds too. GLYPHDATA depends
// on it: its fields before ptqD end at 44 there, and the alignment moves ptqD to 48, the same
// offset as in the 64-bit record.
struct POINTQF { alignas(8) LARGE_INTEGER x; LARGE_INTEGER y; };
static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16 && sizeof(FLOAT_LONG) == 4 && sizeof(POINTQF) == 16);

// ---- Driver enable ---------------------------------------------------------------------------------------

struct DRVFN {
  // One of the INDEX_Drv values. The entry names its function here, so its place in the table
  // carries no meaning.
  ULONG iFunc;
  // Stored as a function without parameters, whatever the real one takes. It must be cast back to
  // the exact signature that belongs to iFunc before it is called.
  PFN pfn;
};
// What the driver hands back when it is enabled: pdrvfn points at c entries of DRVFN. There is no
// end marker in the table, so a reader must stop at c.
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};
// The 4-byte iFunc is followed by 4 bytes of padding on 64-bit builds, so the entry is two
// pointers wide: 16 bytes there, 8 bytes on 32-bit.
static_assert(offsetof(DRVFN, pfn) == sizeof(void*) && sizeof(DRVFN) == 2 * sizeof(void*));
// The two ULONGs fill 8 bytes, so the pointer needs no padding on either word size: 8 + 8 = 16, or
// 8 + 4 = 12.
static_assert(offsetof(DRVENABLEDATA, pdrvfn) == 8 && sizeof(DRVENABLEDATA) == (sizeof(void*) == 8 ? 16 : 12));

constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x20000;
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x20000;
constexpr ULONG DRVQUERY_USERMODE = 1;
constexpr DWORD ERROR_BAD_DRIVER_LEVEL = 119;

// Function indices of the driver table.
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvAssertMode = 5;
constexpr ULONG INDEX_DrvOffset = 6;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvDisableDriver = 8;
// The numbering has gaps (9, 21, 36, 39 and 52 are not named here). The values are part of the
// binary interface with drivers, so they must be kept as they are and not closed up or renumbered.
constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvSetPalette = 22;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvDrawEscape = 25;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvSetPointerShape = 29;
constexpr ULONG INDEX_DrvMovePointer = 30;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvSynchronize = 38;
constexpr ULONG INDEX_DrvSaveScreenBits = 40;
constexpr ULONG INDEX_DrvGetModes = 41;
constexpr ULONG INDEX_DrvFree = 42;
constexpr ULONG INDEX_DrvDestroyFont = 43;
constexpr ULONG INDEX_DrvQueryFontCaps = 44;
constexpr ULONG INDEX_DrvLoadFontFile = 45;
constexpr ULONG INDEX_DrvUnloadFontFile = 46;
constexpr ULONG INDEX_DrvFontManagement = 47;
constexpr ULONG INDEX_DrvQueryTrueTypeTable = 48;
constexpr ULONG INDEX_DrvQueryTrueTypeOutline = 49;
constexpr ULONG INDEX_DrvGetTrueTypeFile = 50;
constexpr ULONG INDEX_DrvQueryFontFile = 51;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
// This lies well above the largest index named here, 69, so a driver's table may carry indices
// that have no constant in this list. Code that looks up an entry has to cope with an iFunc it
// does not know.
constexpr ULONG INDEX_LAST = 89;

// ---- Device information ----------------------------------------------------------------------------------

struct CIECHROMA { LDECI4 x; LDECI4 y; LDECI4 Y; };
// Chromaticities and gammas are LDECI4 numbers, whole numbers with four implied decimals: 3127
// stands for 0.3127 and a gamma of 10000 for 1.0.
struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
};
// Seven chromaticities of 12 bytes put RedGamma at 84, and the nine LDECI4 values from there on
// bring the record to 84 + 36 = 120.
static_assert(sizeof(CIECHROMA) == 12 && sizeof(COLORINFO) == 120 && offsetof(COLORINFO, RedGamma) == 84);

// The device's figures as the driver reports them to the engine. The fields up to cyHTPat have the
// same offsets on both word sizes; the pattern pointers after it make the layouts part.
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  // Offset of the printable area from the paper's corner, in device pixels, with szlPhysSize as
  // the whole sheet. At 600 dots an inch a sheet 8.5 inches wide is 5100 pixels; with margins of
  // 150 on both sides ulHorzRes is 4800.
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
static_assert(offsetof(GDIINFO, ulLogPixelsX) == 40 && offsetof(GDIINFO, flTextCaps) == 48);
static_assert(offsetof(GDIINFO, ulAspectX) == 64 && offsetof(GDIINFO, denStyleStep) == 84);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, szlPhysSize) == 96);
static_assert(offsetof(GDIINFO, ulNumPalReg) == 104 && offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228 && offsetof(GDIINFO, ulHTPatternSize) == 236);
static_assert(offsetof(GDIINFO, ulHTOutputFormat) == 240 && offsetof(GDIINFO, flHTFlags) == 244);
static_assert(offsetof(GDIINFO, pHTPatA) == 280);
// Three pointers follow offset 280, so the next field is at 280 + 24 = 304 or 280 + 12 = 292.
static_assert(offsetof(GDIINFO, flShadeBlend) == (sizeof(void*) == 8 ? 304 : 292));
// The last ULONG ends at 316 on 64-bit builds, and pointer alignment rounds the size up to 320. On
// 32-bit it ends at 304 and needs no padding.
static_assert(sizeof(GDIINFO) == (sizeof(void*) == 8 ? 320 : 304));

// The second record a driver fills beside GDIINFO: capability bits, default fonts and the dither
// format. The fonts are embedded by value, so a change in the size of LOGFONTW would shift the
// fields after them.
struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};
// LOGFONTW takes 92 bytes, which places the three fonts at 4, 96 and 188 and cFonts at 280.
static_assert(offsetof(DEVINFO, lfDefaultFont) == 4 && offsetof(DEVINFO, lfAnsiVarFont) == 96);
static_assert(offsetof(DEVINFO, lfAnsiFixFont) == 188 && offsetof(DEVINFO, cFonts) == 280);
static_assert(offsetof(DEVINFO, iDitherFormat) == 284 && offsetof(DEVINFO, cxDither) == 288);
// The two dither sizes end at 292. A 64-bit handle has to start on a multiple of 8, so hpalDefault
// moves to 296 there and stays at 292 on 32-bit.
static_assert(offsetof(DEVINFO, hpalDefault) == (sizeof(void*) == 8 ? 296 : 292));
static_assert(offsetof(DEVINFO, flGraphicsCaps2) == (sizeof(void*) == 8 ? 304 : 296));
static_assert(sizeof(DEVINFO) == (sizeof(void*) == 8 ? 312 : 300));

constexpr ULONG GDI_DRIVER_VERSION = 0x4000;
constexpr ULONG DT_PLOTTER = 0;
constexpr ULONG DT_RASPRINTER = 2;
constexpr ULONG TC_OP_CHARACTER = 0x00000001;
constexpr ULONG TC_OP_STROKE = 0x00000002;
constexpr ULONG TC_CP_STROKE = 0x00000004;
constexpr ULONG TC_CR_90 = 0x00000008;
constexpr ULONG TC_CR_ANY = 0x00000010;
constexpr ULONG TC_SF_X_YINDEP = 0x00000020;
constexpr ULONG TC_SA_DOUBLE = 0x00000040;
constexpr ULONG TC_SA_INTEGER = 0x00000080;
constexpr ULONG TC_SA_CONTIN = 0x00000100;
constexpr ULONG TC_EA_DOUBLE = 0x00000200;
constexpr ULONG TC_IA_ABLE = 0x00000400;
constexpr ULONG TC_UA_ABLE = 0x00000800;
constexpr ULONG TC_SO_ABLE = 0x00001000;
constexpr ULONG TC_RA_ABLE = 0x00002000;
constexpr ULONG TC_VA_ABLE = 0x00004000;
// These numbers name halftone formats. They are neither bit depths nor BMF_ values: 24 bits a
// pixel is 6 here but 5 as BMF_24BPP, so one set must be mapped to the other and not copied
// across.
constexpr ULONG HT_FORMAT_1BPP = 0;
constexpr ULONG HT_FORMAT_4BPP = 2;
constexpr ULONG HT_FORMAT_4BPP_IRGB = 3;
constexpr ULONG HT_FORMAT_8BPP = 4;
constexpr ULONG HT_FORMAT_16BPP = 5;
constexpr ULONG HT_FORMAT_24BPP = 6;
constexpr ULONG HT_FORMAT_32BPP = 7;
constexpr ULONG HT_FLAG_SQUARE_DEVICE_PEL = 0x00000001;
constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 0x00000002;
constexpr ULONG HT_FLAG_ADDITIVE_PRIMS = 0x00000004;
constexpr ULONG HT_PATSIZE_2x2 = 0;
constexpr ULONG HT_PATSIZE_DEFAULT = 17;
constexpr ULONG PRIMARY_ORDER_ABC = 0;

// Graphics capabilities (DEVINFO.flGraphicsCaps).
constexpr FLONG GCAPS_BEZIERS = 0x00000001;
constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
constexpr FLONG GCAPS_HALFTONE = 0x00000010;
constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
constexpr FLONG GCAPS_HORIZSTRIKE = 0x00000040;
constexpr FLONG GCAPS_VERTSTRIKE = 0x00000080;
constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
constexpr FLONG GCAPS_VECTORFONT = 0x00000200;
constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
constexpr FLONG GCAPS_ASYNCCHANGE = 0x00000800;
constexpr FLONG GCAPS_ASYNCMOVE = 0x00001000;
constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
constexpr FLONG GCAPS_DIRECTDRAW = 0x00004000;
constexpr FLONG GCAPS_ARBRUSHOPAQUE = 0x00008000;
constexpr FLONG GCAPS_PANNING = 0x00010000;
constexpr FLONG GCAPS_HIGHRESTEXT = 0x00040000;
constexpr FLONG GCAPS_PALMANAGED = 0x00080000;
constexpr FLONG GCAPS_DITHERONREALIZE = 0x00200000;
constexpr FLONG GCAPS_NO64BITMEMACCESS = 0x00400000;
constexpr FLONG GCAPS_FORCEDITHER = 0x00800000;
constexpr FLONG GCAPS_GRAY16 = 0x01000000;
constexpr FLONG GCAPS_ICM = 0x02000000;
constexpr FLONG GCAPS_CMYKCOLOR = 0x04000000;
constexpr FLONG GCAPS_LAYERED = 0x08000000;
constexpr FLONG GCAPS_ARBRUSHTEXT = 0x10000000;
constexpr FLONG GCAPS_SCREENPRECISION = 0x20000000;
constexpr FLONG GCAPS_FONT_RASTERIZER = 0x40000000;
// The top bit of the 32-bit word. The mask works because FLONG is unsigned; held in a signed LONG,
// a capability word with this bit set would be negative.
constexpr FLONG GCAPS_NUP = 0x80000000;

// ---- Surfaces --------------------------------------------------------------------------------------------

struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  // Size of the pixel data in bytes. The run-length, JPEG and PNG formats have no fixed row pitch,
  // so for them this is the length to go by and not lDelta times the height.
  ULONG cjBits;
  PVOID pvBits;
  // The first byte of the top row, which differs from pvBits when the rows are stored bottom up.
  // With 100 rows of 304 bytes stored that way, pvScan0 is pvBits + 99 * 304 = pvBits + 30096.
  PVOID pvScan0;
  // Bytes from one row to the row below it, negative for a bottom-up bitmap. Row y starts at
  // pvScan0 + y * lDelta in both cases, so the value must stay signed in the arithmetic. Rows are
  // padded to 4 bytes: 101 pixels of 24 bits take 303 bytes, and lDelta is 304 or -304.
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  // One of the STYPE_ values, to be tested before the pixel pointers are used: the pixels of an
  // STYPE_DEVICE surface are the driver's own affair and need not be reachable through pvScan0.
  USHORT iType;
  USHORT fjBitmap;
};
static_assert(offsetof(SURFOBJ, dhpdev) == 2 * sizeof(void*) && offsetof(SURFOBJ, sizlBitmap) == 4 * sizeof(void*));
// The four handles, the size and cjBits end at 44 on 64-bit builds, and 4 bytes of padding carry
// pvBits to 48. On 32-bit the same fields end at 28 with no gap.
static_assert(offsetof(SURFOBJ, pvBits) == (sizeof(void*) == 8 ? 48 : 28));
static_assert(offsetof(SURFOBJ, pvScan0) == (sizeof(void*) == 8 ? 56 : 32));
static_assert(offsetof(SURFOBJ, lDelta) == (sizeof(void*) == 8 ? 64 : 36));
static_assert(offsetof(SURFOBJ, iBitmapFormat) == (sizeof(void*) == 8 ? 72 : 44));
static_assert(offsetof(SURFOBJ, iType) == (sizeof(void*) == 8 ? 76 : 48));
static_assert(sizeof(SURFOBJ) == (sizeof(void*) == 8 ? 80 : 52));

// Bitmap formats.
constexpr ULONG BMF_1BPP = 1;
// The formats are ordinal numbers and not bit counts or masks: BMF_8BPP is 3. They have to be
// compared for equality or mapped to a depth.
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;
constexpr ULONG BMF_JPEG = 9;
constexpr ULONG BMF_PNG = 10;
// Bitmap creation and surface flags.
constexpr FLONG BMF_TOPDOWN = 0x0001;
// These flags share the BMF_ prefix with the formats and overlap them in value: BMF_NOZEROINIT and
// BMF_4BPP are both 2. Flags belong in fjBitmap and formats in iBitmapFormat.
constexpr FLONG BMF_NOZEROINIT = 0x0002;
constexpr FLONG BMF_DONTCACHE = 0x0004;
constexpr FLONG BMF_USERMEM = 0x0008;
constexpr FLONG BMF_KMSECTION = 0x0010;
constexpr FLONG BMF_NOTSYSMEM = 0x0020;
constexpr FLONG BMF_WINDOW_BLT = 0x0040;
// Surface types.
constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

// Hooks (EngAssociateSurface).
constexpr FLONG HOOK_BITBLT = 0x00000001;
// A set bit sends that kind of drawing on the surface to the driver's function, and a clear bit
// leaves it to the engine. A bit should therefore be set only when the driver's table has the
// matching entry, such as INDEX_DrvStretchBlt for this one.
constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
constexpr FLONG HOOK_PLGBLT = 0x00000004;
constexpr FLONG HOOK_TEXTOUT = 0x00000008;
constexpr FLONG HOOK_PAINT = 0x00000010;
constexpr FLONG HOOK_STROKEPATH = 0x00000020;
constexpr FLONG HOOK_FILLPATH = 0x00000040;
constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr FLONG HOOK_LINETO = 0x00000100;
constexpr FLONG HOOK_COPYBITS = 0x00000400;
constexpr FLONG HOOK_MOVEPANNING = 0x00000800;
constexpr FLONG HOOK_SYNCHRONIZE = 0x00001000;
constexpr FLONG HOOK_STRETCHBLTROP = 0x00002000;
constexpr FLONG HOOK_SYNCHRONIZEACCESS = 0x00004000;
constexpr FLONG HOOK_TRANSPARENTBLT = 0x00008000;
constexpr FLONG HOOK_ALPHABLEND = 0x00010000;
constexpr FLONG HOOK_GRADIENTFILL = 0x00020000;
// The union of the hook bits above except HOOK_MOVEPANNING (0x800) and HOOK_SYNCHRONIZEACCESS
// (0x4000): 0x1FF + 0x400 + 0x1000 + 0x2000 + 0x8000 + 0x10000 + 0x20000 = 0x3B5FF. As it is
// written as a number, a new hook bit does not join it by itself.
constexpr FLONG HOOK_FLAGS = 0x0003B5FF;

// ---- Clipping --------------------------------------------------------------------------------------------

struct CLIPOBJ {
  ULONG iUniq;
  // The right and bottom edges lie outside the area: left 10 and right 20 cover the 10 pixels 10
  // to 19. For a complex clip this is the bounding box and not the clip itself.
  RECTL rclBounds;
  // Chooses how the clip is applied. With DC_TRIVIAL nothing needs clipping, with DC_RECT
  // rclBounds is the whole clip, and with DC_COMPLEX the rectangles have to be enumerated, since
  // drawing to rclBounds would paint outside the region.
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};
static_assert(sizeof(CLIPOBJ) == 24 && offsetof(CLIPOBJ, rclBounds) == 4 && offsetof(CLIPOBJ, iDComplexity) == 20);

// A run of rectangles from CLIPOBJ_bEnum; the buffer holds as many as its size allows.
struct ENUMRECTS {
  // The number of rectangles filled in by this call, which can be less than the buffer holds.
  // Entries past it are not valid.
  ULONG c;
  // Declared with one element but used as an array as long as the buffer allows. Room for 100
  // rectangles takes 4 + 100 * 16 = 1604 bytes, so sizeof(ENUMRECTS) covers a single one.
  RECTL arcl[1];
};
static_assert(offsetof(ENUMRECTS, arcl) == 4 && sizeof(ENUMRECTS) == 20);

// The DC_ values belong to iDComplexity and the FC_ values to iFComplexity. The scales differ at
// 2, which is FC_RECT4 in the second and has no name in the first, so each field is to be compared
// with its own set.
constexpr BYTE DC_TRIVIAL = 0;
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;
constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;
constexpr BYTE TC_RECTANGLES = 4;
constexpr BYTE TC_PATHOBJ = 2;
constexpr BYTE OC_BANK_CLIP = 1;
// Enumeration types and directions.
constexpr ULONG CT_RECTANGLES = 0;
constexpr ULONG CD_RIGHTDOWN = 0;
// The directions are built from two bits, 1 for leftwards and 2 for upwards, named CD_LEFTWARDS
// and CD_UPWARDS below. CD_LEFTUP is 1 + 2 = 3, and CD_RIGHTDOWN has neither bit.
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
// Outside the two direction bits, so it has to be tested before them: masked with CD_LEFTWARDS or
// CD_UPWARDS it would pass for right and down.
constexpr ULONG CD_ANY = 4;
constexpr ULONG CD_LEFTWARDS = 1;
constexpr ULONG CD_UPWARDS = 2;

// ---- Paths -----------------------------------------------------------------------------------------------

struct PATHOBJ {
  // Holds PO_ bits for the path as a whole. The runs it is enumerated into carry PD_ bits instead,
  // and the two sets differ: curves are PO_BEZIERS = 1 here and PD_BEZIERS = 0x10 in
  // PATHDATA.flags.
  FLONG fl;
  ULONG cCurves;
};
// One run of a path. With PD_BEGINSUBPATH the first point is the start of a figure; with
// PD_BEZIERS the points after it come in threes, two control points and an end point. A run with
// both flags and count 7 is a start point and (7 - 1) / 3 = 2 curves. Without PD_BEGINSUBPATH the
// run goes on from the last point of the one before.
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};
static_assert(sizeof(PATHOBJ) == 8);
static_assert(offsetof(PATHDATA, pptfx) == 8 && sizeof(PATHDATA) == (sizeof(void*) == 8 ? 16 : 12));

constexpr FLONG PO_BEZIERS = 0x00000001;
constexpr FLONG PO_ELLIPSE = 0x00000002;
constexpr FLONG PO_ALL_INTEGERS = 0x00000004;
constexpr FLONG PO_ENUM_AS_INTEGERS = 0x00000008;
constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
constexpr FLONG PD_ENDSUBPATH = 0x00000002;
constexpr FLONG PD_RESETSTYLE = 0x00000004;
constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
constexpr FLONG PD_BEZIERS = 0x00000010;
// The five bits together, 0x1F. A new PD_ flag has to be added here as well, or masks made with
// PD_ALL will drop it.
constexpr FLONG PD_ALL = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS;

// Fill options and mix modes.
constexpr FLONG FP_ALTERNATEMODE = 1;
constexpr FLONG FP_WINDINGMODE = 2;
// A MIX carries two of these codes, the foreground in the low byte and the background in the next,
// so a plain copy in both is 0x0D0D. The second byte must be masked off before a comparison with
// R2_COPYPEN.
constexpr MIX R2_BLACK = 1;
constexpr MIX R2_NOT = 6;
constexpr MIX R2_NOP = 11;
constexpr MIX R2_COPYPEN = 13;
constexpr MIX R2_WHITE = 16;

struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  // Read through e for a geometric line (LA_GEOMETRIC in fl) and through l, as a count of pixels,
  // for a cosmetic one. The dash lengths in pstyle and elStyleState follow the same choice.
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  // Points at cstyle dash and gap lengths in turn. With cstyle 0 there is no array to read.
  FLOAT_LONG* pstyle;
  FLOAT_LONG elStyleState;
};
static_assert(offsetof(LINEATTRS, elWidth) == 12 && offsetof(LINEATTRS, cstyle) == 20 && offsetof(LINEATTRS, pstyle) == 24);
static_assert(offsetof(LINEATTRS, elStyleState) == (sizeof(void*) == 8 ? 32 : 28));
// elStyleState ends at 36 on 64-bit builds, and the pointer's alignment rounds the record to 40.
// On 32-bit it ends at 32 exactly.
static_assert(sizeof(LINEATTRS) == (sizeof(void*) == 8 ? 40 : 32));

constexpr FLONG LA_GEOMETRIC = 0x00000001;
constexpr FLONG LA_ALTERNATE = 0x00000002;
constexpr FLONG LA_STARTGAP = 0x00000004;
constexpr FLONG LA_STYLED = 0x00000008;
constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

// ---- Transforms ------------------------------------------------------------------------------------------

struct XFORMOBJ {
  // A handle-like stub: the matrix is not in the record, and its coefficients are had as an
  // XFORML.
  ULONG ulReserved;
};
// The matrix as row vectors transform: x' = x eM11 + y eM21 + eDx, y' = x eM12 + y eM22 + eDy.
struct XFORML {
  // With eM11 = eM22 = 2, eM12 = eM21 = 0, eDx = 10 and eDy = 0, the point (3, 4) goes to (3 * 2 +
  // 10, 4 * 2) = (16, 8). Swapping eM12 and eM21 would turn a rotation the other way.
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};
static_assert(sizeof(XFORMOBJ) == 4 && sizeof(XFORML) == 24);

// Ordered from the simplest matrix to the general one, so code can take a shortcut for the low
// values and leave GX_GENERAL to the full formula.
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;
// The L and FX in the names give the number format on each side, and INV means the inverse matrix.
// A result of (16, 8) pixels from XF_LTOL is (256, 128) from XF_LTOFX, as FIX counts sixteenths.
constexpr ULONG XF_LTOL = 0;
constexpr ULONG XF_INV_LTOL = 1;
constexpr ULONG XF_LTOFX = 2;
constexpr ULONG XF_INV_FXTOL = 3;

// ---- Colour translation and palettes ---------------------------------------------------------------------

struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  // A table of cEntries destination colours indexed by the source pixel, usable when flXlate has
  // XO_TABLE: source index 3 becomes pulXlate[3]. With XO_TRIVIAL the pixel value is taken
  // unchanged and the table is not needed.
  ULONG* pulXlate;
};
static_assert(offsetof(XLATEOBJ, cEntries) == 12 && offsetof(XLATEOBJ, pulXlate) == 16);
static_assert(sizeof(XLATEOBJ) == (sizeof(void*) == 8 ? 24 : 20));

constexpr FLONG XO_TRIVIAL = 0x00000001;
constexpr FLONG XO_TABLE = 0x00000002;
constexpr FLONG XO_TO_MONO = 0x00000004;
constexpr FLONG XO_FROM_CMYK = 0x00000008;
constexpr FLONG XO_DEVICE_ICM = 0x00000010;
constexpr FLONG XO_HOST_ICM = 0x00000020;
constexpr ULONG XO_SRCPALETTE = 1;
constexpr ULONG XO_DESTPALETTE = 2;
constexpr ULONG XO_DESTDCPALETTE = 3;
constexpr ULONG XO_SRCBITFIELDS = 4;
constexpr ULONG XO_DESTBITFIELDS = 5;

constexpr ULONG PAL_INDEXED = 0x00000001;
constexpr ULONG PAL_BITFIELDS = 0x00000002;
constexpr ULONG PAL_RGB = 0x00000004;
constexpr ULONG PAL_BGR = 0x00000008;
constexpr ULONG PAL_CMYK = 0x00000010;

// ---- Brushes ---------------------------------------------------------------------------------------------

struct BRUSHOBJ {
  ULONG iSolidColor;  // the device colour of a solid brush, 0xFFFFFFFF for one the driver realises
  // The driver's realised form of the brush, which matters when iSolidColor is 0xFFFFFFFF. For a
  // solid brush iSolidColor is enough.
  PVOID pvRbrush;
  FLONG flColorType;
};
// Both ULONGs are padded to pointer width on 64-bit builds, which makes 24 bytes there against 12
// on 32-bit.
static_assert(offsetof(BRUSHOBJ, pvRbrush) == sizeof(void*) && sizeof(BRUSHOBJ) == 3 * sizeof(void*));

constexpr ULONG HS_HORIZONTAL = 0;
constexpr ULONG HS_VERTICAL = 1;
constexpr ULONG HS_FDIAGONAL = 2;
constexpr ULONG HS_BDIAGONAL = 3;
constexpr ULONG HS_CROSS = 4;
constexpr ULONG HS_DIAGCROSS = 5;
// One past the last hatch style, so it serves as a count and as the first index that is not a
// hatch.
constexpr ULONG HS_DDI_MAX = 6;
constexpr FLONG BR_DEVICE_ICM = 0x00000001;
constexpr FLONG BR_HOST_ICM = 0x00000002;
constexpr FLONG BR_CMYKCOLOR = 0x00000004;

// ---- Strings and fonts -----------------------------------------------------------------------------------

struct GLYPHBITS {
  // With an origin of (-1, -9), a glyph placed at (100, 200) has its bitmap's top-left pixel at
  // (99, 191).
  POINTL ptlOrigin;  // top-left pixel of the bitmap relative to the glyph's origin, device space
  SIZEL sizlBitmap;
  BYTE aj[1];        // rows top first, each padded to a byte, first pixel in the high bit
};
// The size of a glyph must be worked out from the offset of aj, as sizeof counts one data byte and
// padding and gives 20. A one-bit glyph 10 pixels wide and 12 high has rows of 2 bytes and takes
// 16 + 2 * 12 = 40 bytes.
static_assert(offsetof(GLYPHBITS, aj) == 16);

// Bitmap or outline, with no tag in the union itself: the glyph mode the font is used in
// (FO_GLYPHBITS or FO_PATHOBJ) tells which pointer is valid. GLYPHPOS points at this union, so the
// bits are reached as pgdf->pgb.
union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
};
struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;  // the glyph's origin in device pixels
};
static_assert(offsetof(GLYPHPOS, pgdf) == sizeof(void*) && offsetof(GLYPHPOS, ptl) == 2 * sizeof(void*));
static_assert(sizeof(GLYPHPOS) == (sizeof(void*) == 8 ? 24 : 16));

// Metrics of one glyph. The FIX members are in sixteenths of a pixel, so an advance fxD of 120 is
// 7.5 pixels, while rclInk is in whole pixels.
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
};
static_assert(offsetof(GLYPHDATA, hg) == sizeof(void*) && offsetof(GLYPHDATA, rclInk) == (sizeof(void*) == 8 ? 32 : 28));
// The 32-bit record reaches 48 through 4 bytes of padding after rclInk, and the 64-bit one reaches
// it without any, so both are 64 bytes.
static_assert(offsetof(GLYPHDATA, ptqD) == 48 && sizeof(GLYPHDATA) == 64);

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // The common advance when all the characters have the same one. Zero means the advances vary,
  // and the positions have to come from the GLYPHPOS entries.
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;  // every position at once, or null when the string must be enumerated
  LPWSTR pwszOrg;
};
static_assert(offsetof(STROBJ, rclBkGround) == 12);
// rclBkGround ends at 28, which suits a 4-byte pointer; an 8-byte one moves on to 32.
static_assert(offsetof(STROBJ, pgp) == (sizeof(void*) == 8 ? 32 : 28));
static_assert(sizeof(STROBJ) == (sizeof(void*) == 8 ? 48 : 36));

constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
constexpr FLONG SO_HORIZONTAL = 0x00000002;
constexpr FLONG SO_VERTICAL = 0x00000004;
constexpr FLONG SO_REVERSED = 0x00000008;
constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;
constexpr FLONG SO_ESC_NOT_ORIENT = 0x00000200;
constexpr FLONG SO_DXDY = 0x00000400;
constexpr FLONG SO_CHARACTER_EXTRA = 0x00000800;
constexpr FLONG SO_BREAK_EXTRA = 0x00001000;

struct FONTOBJ {
  ULONG iUniq;
  // The index counts from 1, so a driver that keeps its faces in a zero-based array has to
  // subtract 1, after ruling out 0.
  ULONG iFace;        // a device font's face index (1 ..), 0 for an engine font
  ULONG cxMax;        // widest glyph in pixels
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;  // the size in points the font was asked for
  PVOID pvConsumer;   // the driver's own
  PVOID pvProducer;
};
static_assert(offsetof(FONTOBJ, iTTUniq) == 16 && offsetof(FONTOBJ, sizLogResPpi) == (sizeof(void*) == 8 ? 32 : 24));
static_assert(offsetof(FONTOBJ, pvConsumer) == (sizeof(void*) == 8 ? 48 : 36));
static_assert(sizeof(FONTOBJ) == (sizeof(void*) == 8 ? 64 : 44));

// Bits of flFontType, so several can hold at once and they are tested with a mask. The FO_SIM_
// bits ask for emboldening or slanting on top of the face.
constexpr FLONG FO_TYPE_RASTER = 0x00000001;
constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
constexpr FLONG FO_TYPE_OPENTYPE = 0x00000008;
constexpr FLONG FO_SIM_BOLD = 0x00002000;
constexpr FLONG FO_SIM_ITALIC = 0x00004000;
constexpr FLONG FO_EM_HEIGHT = 0x00008000;
constexpr FLONG FO_GRAY16 = 0x00010000;
constexpr FLONG FO_NOGRAY16 = 0x00020000;
constexpr FLONG FO_NOHINTS = 0x00040000;
constexpr FLONG FO_NO_CHOICE = 0x00080000;
constexpr FLONG FO_CFF = 0x00100000;
constexpr FLONG FO_POSTSCRIPT = 0x00200000;
constexpr FLONG FO_MULTIPLEMASTER = 0x00400000;
constexpr FLONG FO_VERT_FACE = 0x00800000;
constexpr FLONG FO_DBCS_FONT = 0x01000000;
// Glyph modes (FONTOBJ_cGetGlyphs, DrvGetGlyphMode).
constexpr ULONG FO_HGLYPHS = 0;
// The glyph modes are plain numbers and not bits of flFontType, although they share the FO_
// prefix: FO_GLYPHBITS and FO_TYPE_RASTER are both 1. They are to be compared for equality.
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;
constexpr ULONG FD_NEGATIVE_FONT = 1;
constexpr ULONG FO_DEVICE_FONT = 1;
constexpr ULONG FO_OUTLINE_NOTCACHED = 2;

// Font queries (DrvQueryFontData, DrvQueryFontTree).
constexpr ULONG QFD_GLYPHANDBITMAP = 1;
constexpr ULONG QFD_GLYPHANDOUTLINE = 2;
constexpr ULONG QFD_MAXEXTENTS = 3;
constexpr ULONG QFD_TT_GLYPHANDBITMAP = 4;
constexpr ULONG QFD_TT_GRAY1_BITMAP = 5;
constexpr ULONG QFT_LIGATURES = 1;
constexpr ULONG QFT_KERNPAIRS = 2;
constexpr ULONG QFT_GLYPHSET = 3;
// Becomes 0xFFFFFFFF when the result is held in a ULONG. It must be ruled out before the result is
// used as a byte count, or it passes for a size of nearly 4 GB.
constexpr LONG FD_ERROR = -1;
constexpr ULONG QAW_GETWIDTHS = 0;
constexpr ULONG QAW_GETEASYWIDTHS = 1;

// Font metrics.
struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  // The text lies outside the fixed fields and is reached by adding the offset to the record's
  // address in bytes. Being relative, the offsets stay valid when the whole block is copied,
  // provided the data behind the record is copied with it.
  PTRDIFF dpwszFamilyName;  // offsets from the start of the record
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  // Offset of a FONTSIM, with 0 when the font has no simulations; 0 must be tested first, as
  // adding it would give the record itself.
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  // The scale for the fwd metrics, which are in design units. With 2048 units to the em, a value
  // of 1024 at 48 pixels per em comes to 1024 * 48 / 2048 = 24 pixels. It is a divisor, so it must
  // not be 0.
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
#if UINTPTR_MAX > 0xFFFFFFFFu
  PVOID Align;  // the 64-bit record ends on a pointer boundary
#endif
};
static_assert(offsetof(IFIMETRICS, dpFontSim) == 24 && offsetof(IFIMETRICS, dpCharSets) == 40);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 44 && offsetof(IFIMETRICS, usWinWeight) == 46);
static_assert(offsetof(IFIMETRICS, flInfo) == 48 && offsetof(IFIMETRICS, fsSelection) == 52);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 56 && offsetof(IFIMETRICS, fwdWinAscender) == 60);
static_assert(offsetof(IFIMETRICS, fwdAveCharWidth) == 76 && offsetof(IFIMETRICS, fwdMaxCharInc) == 78);
static_assert(offsetof(IFIMETRICS, fwdStrikeoutPosition) == 106 && offsetof(IFIMETRICS, chFirstChar) == 108);
static_assert(offsetof(IFIMETRICS, wcFirstChar) == 112 && offsetof(IFIMETRICS, ptlBaseline) == 120);
static_assert(offsetof(IFIMETRICS, ptlCaret) == 136 && offsetof(IFIMETRICS, rclFontBox) == 144);
static_assert(offsetof(IFIMETRICS, achVendId) == 160 && offsetof(IFIMETRICS, panose) == 172);
// The panose bytes end at 182. The 32-bit record rounds up to 184; on 64-bit the Align pointer
// takes 184 to 191 and brings the size to 192. Without that member both would be 184.
static_assert(sizeof(IFIMETRICS) == (sizeof(void*) == 8 ? 192 : 184));

// The offsets here count from the start of this record and not from the IFIMETRICS that leads to
// it. Each points at a FONTDIFF, and 0 means that the simulation is not offered.
struct FONTSIM {
  PTRDIFF dpBold;
  PTRDIFF dpItalic;
  PTRDIFF dpBoldItalic;
};
// The values that change when a style is simulated. A metric that has no field here keeps its
// value from the IFIMETRICS.
struct FONTDIFF {
  BYTE jReserved1;
  BYTE jReserved2;
  BYTE jReserved3;
  BYTE bWeight;
  USHORT usWinWeight;
  FSHORT fsSelection;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  POINTL ptlCaret;
};
static_assert(sizeof(FONTSIM) == 12 && sizeof(FONTDIFF) == 20 && offsetof(FONTDIFF, ptlCaret) == 12);

// Bits of IFIMETRICS.flInfo. They mix the font's technology, the kinds of glyph data it returns
// and the transforms it accepts, so a font normally sets several.
constexpr ULONG FM_INFO_TECH_TRUETYPE = 0x00000001;
constexpr ULONG FM_INFO_TECH_BITMAP = 0x00000002;
constexpr ULONG FM_INFO_TECH_STROKE = 0x00000004;
constexpr ULONG FM_INFO_TECH_OUTLINE_NOT_TRUETYPE = 0x00000008;
constexpr ULONG FM_INFO_ARB_XFORMS = 0x00000010;
constexpr ULONG FM_INFO_1BPP = 0x00000020;
constexpr ULONG FM_INFO_4BPP = 0x00000040;
constexpr ULONG FM_INFO_8BPP = 0x00000080;
constexpr ULONG FM_INFO_16BPP = 0x00000100;
constexpr ULONG FM_INFO_24BPP = 0x00000200;
constexpr ULONG FM_INFO_32BPP = 0x00000400;
constexpr ULONG FM_INFO_INTEGER_WIDTH = 0x00000800;
constexpr ULONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
constexpr ULONG FM_INFO_NOT_CONTIGUOUS = 0x00002000;
constexpr ULONG FM_INFO_TECH_MM = 0x00004000;
constexpr ULONG FM_INFO_RETURNS_OUTLINES = 0x00008000;
constexpr ULONG FM_INFO_RETURNS_STROKES = 0x00010000;
constexpr ULONG FM_INFO_RETURNS_BITMAPS = 0x00020000;
constexpr ULONG FM_INFO_DSIG = 0x00040000;
constexpr ULONG FM_INFO_RIGHT_HANDED = 0x00080000;
constexpr ULONG FM_INFO_INTEGRAL_SCALING = 0x00100000;
constexpr ULONG FM_INFO_90DEGREE_ROTATIONS = 0x00200000;
constexpr ULONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x00400000;
constexpr ULONG FM_INFO_DO_NOT_ENUMERATE = 0x00800000;
constexpr ULONG FM_INFO_ISOTROPIC_SCALING_ONLY = 0x01000000;
constexpr ULONG FM_INFO_ANISOTROPIC_SCALING_ONLY = 0x02000000;
constexpr ULONG FM_INFO_TECH_CFF = 0x04000000;
constexpr ULONG FM_INFO_FAMILY_EQUIV = 0x08000000;
constexpr ULONG FM_INFO_DBCS_FIXED_PITCH = 0x10000000;
constexpr ULONG FM_INFO_NONNEGATIVE_AC = 0x20000000;
constexpr ULONG FM_INFO_IGNORE_TC_RA_ABLE = 0x40000000;
constexpr ULONG FM_INFO_TECH_TYPE1 = 0x80000000;
// The FM_SEL_ bits go into fsSelection and can be joined: bold italic is 0x0020 | 0x0001 = 0x0021.
// The FM_TYPE_ and _EMBED values below belong to fsType, where the same numbers mean something
// else.
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FM_SEL_NEGATIVE = 0x0004;
constexpr USHORT FM_SEL_OUTLINED = 0x0008;
constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FM_SEL_BOLD = 0x0020;
constexpr USHORT FM_SEL_REGULAR = 0x0040;
constexpr USHORT FM_TYPE_LICENSED = 0x0002;
constexpr USHORT FM_READONLY_EMBED = 0x0004;
constexpr USHORT FM_EDITABLE_EMBED = 0x0008;
constexpr ULONG FM_PANOSE_CULTURE_LATIN = 0;

struct FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
};
// The measurements of a font realised at one size. It mixes units: the FIX heights are in
// sixteenths of a pixel, so a fxMaxAscender of 192 is 12 pixels, while cxMax and cyMax are whole
// pixels.
struct FD_DEVICEMETRICS {
  FLONG flRealizedType;
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  // The largest GLYPHBITS of the font in bytes, header included, so that a caller can size one
  // buffer for any glyph. If the largest bitmap is the 10 by 12 one, this is 40; a value too small
  // would let a glyph run past the buffer.
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
};
static_assert(offsetof(FD_DEVICEMETRICS, pteSide) == 12 && offsetof(FD_DEVICEMETRICS, fxMaxAscender) == 24);
static_assert(offsetof(FD_DEVICEMETRICS, ptlUnderline1) == 32 && offsetof(FD_DEVICEMETRICS, cxMax) == 64);
static_assert(offsetof(FD_DEVICEMETRICS, fdxQuantized) == 76 && offsetof(FD_DEVICEMETRICS, lMinA) == 108);
// There is no pointer among the fields, so the record is 124 bytes on both word sizes.
static_assert(sizeof(FD_DEVICEMETRICS) == 124);
constexpr FLONG FDM_TYPE_BM_SIDE_CONST = 0x00000001;
constexpr FLONG FDM_TYPE_MAXEXT_EQUAL_BM_SIDE = 0x00000002;
constexpr FLONG FDM_TYPE_CHAR_INC_EQUAL_BM_BASE = 0x00000004;
constexpr FLONG FDM_TYPE_ZERO_BEARINGS = 0x00000008;
constexpr FLONG FDM_TYPE_CONST_BEARINGS = 0x00000010;

// A run of consecutive codes starting at wcLow. With wcLow 0x41 and cGlyphs 26 it covers 0x41 to
// 0x5A, and the handle of code 0x43 is phg[0x43 - 0x41] = phg[2]. A code must be checked against
// both ends before it is used as an index.
struct WCRUN {
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH* phg;  // null: the handles are the codes themselves
};
struct FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  // The first of cRuns runs that follow one another in memory. Three runs take 16 + 3 * 16 = 64
  // bytes on 64-bit builds and 16 + 3 * 8 = 40 on 32-bit, so sizeof(FD_GLYPHSET) is enough for one
  // run only.
  WCRUN awcrun[1];
};
static_assert(offsetof(WCRUN, phg) == sizeof(void*) && sizeof(WCRUN) == 2 * sizeof(void*));
static_assert(offsetof(FD_GLYPHSET, awcrun) == 16 && sizeof(FD_GLYPHSET) == 16 + sizeof(WCRUN));
constexpr FLONG GS_UNICODE_HANDLES = 0x00000001;
constexpr FLONG GS_8BIT_HANDLES = 0x00000002;
constexpr FLONG GS_16BIT_HANDLES = 0x00000004;

// The adjustment applies to wcFirst followed by wcSecond in that order; the reverse pair is an
// entry of its own. fwdKern is in design units, and a negative value draws the two together.
struct FD_KERNINGPAIR {
  WCHAR wcFirst;
  WCHAR wcSecond;
  FWORD fwdKern;
};
// Three 2-byte fields with no padding, so the pairs of an array lie 6 bytes apart.
static_assert(sizeof(FD_KERNINGPAIR) == 6);

// ---- Documents -------------------------------------------------------------------------------------------

constexpr FLONG ED_ABORTDOC = 0x00000001;
