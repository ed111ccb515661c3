// Drawing on the layer's raster DCs (memory DCs with a device bitmap or DIB section selected, window DCs over
// a window's backing bitmap) with the same GDI calls as printer DCs: mapping modes, blits with raster
// operations, pixels, text measures and DrawTextW, icons; a recorder of a DC's calls and a PNG writer.
//
// Raster operations work on pixel values: palette indices for bitmaps of 1, 4 and 8 bits, the colour as stored
// for 16, 24 and 32 bits. A colour is matched to a palette bitmap's nearest table entry (no dithering).
// Colour conversion between a 1-bit bitmap and a colour one follows BitBlt's rule: a 1-bit source paints its
// 0 bits in the target DC's text colour and its 1 bits in its background colour; a colour source onto a
// 1-bit target gives 1 where the pixel is the source DC's background colour and 0 elsewhere.
#pragma once

#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/records.h"
#include "win/types.h"

// ---- Constants ---------------------------------------------------------------------------------------------

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Mixes of pens and brushes (SetROP2) beside those of the driver interface.
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;

// Raster operations beside those of the printing header.
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATPAINT = 0x00FB0A09;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// DrawTextW formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// DrawIconEx flags.
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_DEFAULTSIZE = 0x0008;

// ---- Page transform ----------------------------------------------------------------------------------------
// The fixed modes take their scale from the device's resolution (LOGPIXELSX / LOGPIXELSY): MM_LOMETRIC is 254
// units an inch, MM_HIMETRIC 2540, MM_LOENGLISH 100, MM_HIENGLISH 1000, MM_TWIPS 1440, all with y going up.

// The previous mode, 0 on failure.
WINBASEAPI int SetMapMode(HDC dc, int mode);
WINBASEAPI int GetMapMode(HDC dc);
WINBASEAPI BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
WINBASEAPI BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
WINBASEAPI BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
WINBASEAPI BOOL GetWindowOrgEx(HDC dc, POINT* origin);
WINBASEAPI BOOL GetViewportOrgEx(HDC dc, POINT* origin);
// Extents are taken only in MM_ISOTROPIC and MM_ANISOTROPIC (TRUE and nothing changed in the other modes);
// MM_ISOTROPIC then shrinks a viewport extent so that a unit is as long on both axes.
WINBASEAPI BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
WINBASEAPI BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
WINBASEAPI BOOL LPtoDP(HDC dc, POINT* points, int count);
WINBASEAPI BOOL DPtoLP(HDC dc, POINT* points, int count);

// ---- State ------------------------------------------------------------------------------------------------

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

WINBASEAPI COLORREF GetTextColor(HDC dc);
WINBASEAPI COLORREF GetBkColor(HDC dc);
WINBASEAPI int GetBkMode(HDC dc);
// The mode is kept and answered; stretching samples the nearest source pixel whatever it is.
WINBASEAPI int SetStretchBltMode(HDC dc, int mode);
WINBASEAPI int GetStretchBltMode(HDC dc);
// Patterns of hatched and pattern brushes start at this device pixel.
WINBASEAPI BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);

// ---- Blits and pixels --------------------------------------------------------------------------------------

// A source of the other size is sampled at the centre of each target pixel; a negative extent mirrors.
WINBASEAPI BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                           int srcWidth, int srcHeight, DWORD rop);
// Copies the source but for the pixels of the transparent colour.
WINBASEAPI BOOL TransparentBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                               int srcWidth, int srcHeight, UINT transparent);
// The rectangle's border, one logical unit wide, in the brush; right and bottom excluded as FillRect does.
WINBASEAPI int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverts the rectangle's pixels (DSTINVERT).
WINBASEAPI BOOL InvertRect(HDC dc, const RECT* rect);
// CLR_INVALID outside the bitmap or the clip.
WINBASEAPI COLORREF GetPixel(HDC dc, int x, int y);
// The colour actually set (the nearest of a palette bitmap), CLR_INVALID when nothing was set.
WINBASEAPI COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// ---- Text --------------------------------------------------------------------------------------------------

// The advances of the selected font summed in 28.4 and rounded once; the height is the font's cell.
WINBASEAPI BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
WINBASEAPI BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// Lays out and draws text in a rectangle with the DT_* formats above; with DT_CALCRECT only measures, setting
// the rectangle's right and bottom. A count of -1 takes a null-terminated text. The height of the text (with
// DT_VCENTER or DT_BOTTOM, the offset from the rectangle's top to the bottom of the text), 0 on failure.
// A '&' (unless DT_NOPREFIX) is dropped and "&&" shows one; the prefixed character is not underlined.
WINBASEAPI int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);

// ---- Icons -------------------------------------------------------------------------------------------------

// Draws an icon of CreateIcon / CreateIconIndirect or LoadIconW (DIB images; PNG images are refused): its
// mask with SRCAND, then its image with SRCINVERT, stretched to width x height (0: the icon's own size).
WINBASEAPI BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker,
                           UINT flags);
WINBASEAPI BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// DrawStateW: an icon (DST_ICON, the handle in `data`) or a bitmap (DST_BITMAP) at x, y in cx by cy (0: its own
// size), as it is (DSS_NORMAL) or embossed as a dimmed control shows it (DSS_DISABLED: its shape, every pixel of it
// that is not near white, in the 3-D highlight colour one pixel down and right and in the 3-D shadow colour over
// it). Other kinds and states, and the brush and the procedure, are not provided: FALSE.
using DRAWSTATEPROC = BOOL (*)(HDC dc, LPARAM data, WPARAM wData, int cx, int cy);
constexpr UINT DST_ICON = 0x3;
constexpr UINT DST_BITMAP = 0x4;
constexpr UINT DSS_NORMAL = 0x0;
constexpr UINT DSS_DISABLED = 0x20;
WINBASEAPI BOOL DrawStateW(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int cx,
                           int cy, UINT flags);

// ---- Controls of the layer ---------------------------------------------------------------------------------

// Receives one line a call: the call's name and its arguments as given ("Rectangle 1 2 30 40").
using PLAT_DC_RECORDER = void (*)(void* context, const char* line);
// Attaches a recorder to any DC (printer or raster), or detaches it with a null recorder.
WINBASEAPI BOOL plat_SetDcRecorder(HDC dc, PLAT_DC_RECORDER recorder, void* context);

// A DC that draws on a window's backing bitmap (a device bitmap or DIB section of the caller's), with its
// device origin at `origin` of the bitmap and drawing kept inside `visible` (bitmap pixels; null: the whole
// bitmap). The bitmap cannot be deleted or selected while the DC lives. ReleaseDC(window, dc) frees it.
WINBASEAPI HDC plat_CreateWindowDc(HWND window, HBITMAP backing, const POINT* origin, const RECT* visible);

// GetDC for a window asks the windows family's provider, which answers with a DC of plat_CreateWindowDc (or
// null with the last error); without one GetDC fails for every window. A null provider unregisters.
using PLAT_WINDOW_DC_PROVIDER = HDC (*)(HWND window);
WINBASEAPI void plat_SetWindowDcProvider(PLAT_WINDOW_DC_PROVIDER provider);

// Writes the bitmap a DC draws on (a memory DC's selected bitmap, a window DC's backing) as an 8-bit RGB PNG.
WINBASEAPI BOOL plat_WriteDcPng(HDC dc, LPCWSTR path);
