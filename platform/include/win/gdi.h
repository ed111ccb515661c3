// GDI objects of the layer kept in memory: the display and memory DCs, device bitmaps, DIB sections, icons
// made from bitmaps, and logical palettes, with the answers Windows documents for them.
//
// The display is a true-colour device of 32 bits per pixel (one plane), 1024 x 768 pixels at 96 dpi, without a
// hardware palette. A device bitmap made for it stores rows of four bytes per pixel (blue, green, red, unused),
// top-down; a bitmap from CreateBitmap stores its rows as given, each padded to a WORD. DIB sections keep the
// layout of their BITMAPINFO (rows padded to a DWORD, bottom-up for a positive height).
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/types.h"

// ---- Records -----------------------------------------------------------------------------------------------

struct BITMAP {
  LONG bmType;        // 0
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;  // bytes of one row as the bitmap stores it
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;      // the bits of a DIB section, else null
};
static_assert(offsetof(BITMAP, bmPlanes) == 16 && offsetof(BITMAP, bmBits) == (sizeof(void*) == 8 ? 24 : 20));
static_assert(sizeof(BITMAP) == (sizeof(void*) == 8 ? 32 : 24));

struct BITMAPCOREHEADER {
  DWORD bcSize;  // 12
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12 && offsetof(BITMAPCOREHEADER, bcBitCount) == 10);
struct RGBTRIPLE { BYTE rgbtBlue; BYTE rgbtGreen; BYTE rgbtRed; };
static_assert(sizeof(RGBTRIPLE) == 3);

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};
// The section handle follows the bit-field masks, aligned to a pointer: 88 on 64-bit, 76 on 32-bit.
static_assert(offsetof(DIBSECTION, dsBmih) == sizeof(BITMAP));
static_assert(offsetof(DIBSECTION, dshSection) == (sizeof(void*) == 8 ? 88 : 76));

struct PALETTEENTRY { BYTE peRed; BYTE peGreen; BYTE peBlue; BYTE peFlags; };
struct LOGPALETTE {
  WORD palVersion;  // 0x300
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(PALETTEENTRY) == 4 && offsetof(LOGPALETTE, palPalEntry) == 4);

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;   // for a monochrome icon: twice the height, the AND mask above the XOR image
  HBITMAP hbmColor;  // null for a monochrome icon
};

// ---- Constants ---------------------------------------------------------------------------------------------

constexpr WORD PALETTE_VERSION = 0x300;
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
constexpr DWORD CBM_INIT = 4;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// GetDeviceCaps indices.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int DT_RASDISPLAY = 1;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// GetObjectType answers.
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;

// GetStockObject indices the layer knows.
constexpr int DEFAULT_PALETTE = 15;

// ---- Device contexts ---------------------------------------------------------------------------------------

// The display's DC for a null window (the whole screen); a window's DC comes from the windows family's provider
// (plat_SetWindowDcProvider). ReleaseDC answers 1, or 0 for a DC that is not a display or window DC.
WINBASEAPI HDC GetDC(HWND window);
WINBASEAPI int ReleaseDC(HWND window, HDC dc);
// A memory DC compatible with the display (a null DC or a display or memory DC); it starts with a 1 x 1
// monochrome bitmap and the default palette selected.
WINBASEAPI HDC CreateCompatibleDC(HDC dc);
// Deletes a memory DC, releasing what is selected into it (the objects themselves stay).
WINBASEAPI BOOL DeleteDC(HDC dc);
// The display's capabilities for any live DC; 0 for an unknown index or DC.
WINBASEAPI int GetDeviceCaps(HDC dc, int index);

// ---- Bitmaps -----------------------------------------------------------------------------------------------

// A device-dependent bitmap of the given layout; the bits (rows padded to a WORD, top-down) are copied when
// given, else the bitmap is zero-filled. Null with ERROR_INVALID_PARAMETER for a non-positive size, planes
// other than 1, a bit count not in 1, 4, 8, 16, 24, 32, or a size whose bytes would overflow.
WINBASEAPI HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
// A bitmap compatible with the DC: display format for the display DC and for a memory DC holding a colour
// bitmap, monochrome for a memory DC holding its initial monochrome bitmap.
WINBASEAPI HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A DIB section: the bits stay valid until the bitmap is deleted. BI_RGB only; the colour table is read from
// the BITMAPINFO (biClrUsed entries, or 2^bits for 1, 4 and 8 bits).
WINBASEAPI HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                   DWORD offset);
// A device bitmap of the header's width and height (a 40-byte or 12-byte header), filled from the DIB when
// CBM_INIT is given.
WINBASEAPI HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage);
// Writes DIB rows `start` .. start + lines - 1 (counted from the bottom of the DIB) into the bitmap, converting
// colours (the nearest colour of a palette bitmap); the number of rows written, 0 on failure.
WINBASEAPI int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                         UINT usage);
// Reads rows of the bitmap as a DIB of the header's bit count (1, 4, 8 take the bitmap's own colour table when
// it has one of that size, else a table of their own; 16, 24, 32 are direct). With null bits the header is
// completed (a header with biBitCount 0 receives the bitmap's format) and the line count answered.
WINBASEAPI int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// Copies up to `bytes` of the bitmap's bits in its own row layout; the number of bytes copied.
WINBASEAPI LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits);

// ---- Icons -------------------------------------------------------------------------------------------------

// An icon of a WORD-padded 1-bit AND mask and a colour image in the given layout (both top-down).
WINBASEAPI HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitCount,
                            const BYTE* andBits, const BYTE* xorBits);
// An icon holding copies of the given bitmaps (the caller keeps its own).
WINBASEAPI HICON CreateIconIndirect(const ICONINFO* info);
// New copies of the icon's bitmaps, which the caller deletes.
WINBASEAPI BOOL GetIconInfo(HICON icon, ICONINFO* info);
// The release of an icon of this family (DestroyIcon of the resource family calls it first): TRUE when the
// handle was one of these icons and is now destroyed, FALSE otherwise (nothing is touched).
WINBASEAPI BOOL plat_DestroyGdiIcon(HICON icon);

// ---- Palettes ----------------------------------------------------------------------------------------------

// Null with ERROR_INVALID_PARAMETER unless the version is 0x300 and there is at least one entry.
WINBASEAPI HPALETTE CreatePalette(const LOGPALETTE* palette);
// Entries start .. start + count - 1 into the array (the entry count when the array is null); 0 on failure.
WINBASEAPI UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// The palette selected before, or null on failure. A palette may be selected into several DCs.
WINBASEAPI HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// The number of the selected palette's entries mapped (the display has no hardware palette, so every entry
// maps to itself); GDI_ERROR for a DC that is not live.
WINBASEAPI UINT RealizePalette(HDC dc);

// ---- Objects -----------------------------------------------------------------------------------------------

// Selects a bitmap into a memory DC (or a palette into any DC): the previous object, or null when the object
// does not suit the DC or a bitmap is selected into another DC.
WINBASEAPI HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap or palette (a bitmap from LoadBitmapW as well). FALSE for an object still selected into a
// DC, a stock object is never deleted (TRUE), FALSE with ERROR_INVALID_HANDLE for anything else.
WINBASEAPI BOOL DeleteObject(HGDIOBJ object);
// BITMAP (or DIBSECTION for a DIB section when the size allows) for bitmaps, a WORD entry count for palettes.
// With a null buffer, the size needed; 0 on failure.
WINBASEAPI int GetObjectW(HGDIOBJ object, int size, void* buffer);
WINBASEAPI DWORD GetObjectType(HGDIOBJ object);
WINBASEAPI HGDIOBJ GetStockObject(int index);
