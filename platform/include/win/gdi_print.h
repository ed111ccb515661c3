// Printer device contexts of the layer's GDI: a DC made for a printer name drives the printer's graphics
// module directly (no metafile spooling), asks its configuration module at each document event, and turns the
// application's state and drawing calls into the module's Drv calls.
//
// Coordinates: logical units go through the DC's world transform (identity by default, so logical units are
// device pixels); regions given to SelectClipRgn are in device pixels, as on Windows.
#pragma once

#include <cstddef>

#include "win/ddi.h"
#include "win/gdi.h"
#include "win/records.h"
#include "win/types.h"

// ---- Records -----------------------------------------------------------------------------------------------

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};
static_assert(offsetof(DOCINFOW, lpszDocName) == sizeof(void*));
static_assert(sizeof(DOCINFOW) == (sizeof(void*) == 8 ? 40 : 20));

struct XFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
};
static_assert(sizeof(XFORM) == 24);

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;  // the hatch style, or a packed DIB (a global handle) for BS_DIBPATTERN
};

// The input of the ESCAPE document event.
struct DOCEVENT_ESCAPE {
  int iEscape;
  int cjInput;
  const void* pvInData;
};

// ---- Constants ---------------------------------------------------------------------------------------------

// Document events (DrvDocumentEvent of the configuration module) and their answers.
constexpr int DOCUMENTEVENT_CREATEDCPRE = 1;
constexpr int DOCUMENTEVENT_CREATEDCPOST = 2;
constexpr int DOCUMENTEVENT_RESETDCPRE = 3;
constexpr int DOCUMENTEVENT_RESETDCPOST = 4;
constexpr int DOCUMENTEVENT_STARTDOC = 5;
constexpr int DOCUMENTEVENT_STARTPAGE = 6;
constexpr int DOCUMENTEVENT_ENDPAGE = 7;
constexpr int DOCUMENTEVENT_ENDDOC = 8;
constexpr int DOCUMENTEVENT_ABORTDOC = 9;
constexpr int DOCUMENTEVENT_DELETEDC = 10;
constexpr int DOCUMENTEVENT_ESCAPE = 11;
constexpr int DOCUMENTEVENT_ENDDOCPOST = 12;
constexpr int DOCUMENTEVENT_STARTDOCPOST = 13;
constexpr int DOCUMENTEVENT_FAILURE = -1;
constexpr int DOCUMENTEVENT_UNSUPPORTED = 0;
constexpr int DOCUMENTEVENT_SUCCESS = 1;
using PFN_DrvDocumentEvent = int (*)(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input,
                                     ULONG outputSize, void* output);

constexpr int SP_ERROR = -1;
constexpr int QUERYESCSUPPORT = 8;

// GetDeviceCaps indices of printers.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_RASPRINTER_CAPS = 2;

// Pens.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_USERSTYLE = 7;
constexpr int PS_STYLE_MASK = 0x0000000F;
constexpr int PS_ENDCAP_ROUND = 0x00000000;
constexpr int PS_ENDCAP_SQUARE = 0x00000100;
constexpr int PS_ENDCAP_FLAT = 0x00000200;
constexpr int PS_ENDCAP_MASK = 0x00000F00;
constexpr int PS_JOIN_ROUND = 0x00000000;
constexpr int PS_JOIN_BEVEL = 0x00001000;
constexpr int PS_JOIN_MITER = 0x00002000;
constexpr int PS_JOIN_MASK = 0x0000F000;
constexpr int PS_COSMETIC = 0x00000000;
constexpr int PS_GEOMETRIC = 0x00010000;
constexpr int PS_TYPE_MASK = 0x000F0000;

// Brushes.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_DIBPATTERN = 5;

// Stock objects of the printer DC.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEVICE_DEFAULT_FONT = 14;

constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_EXTPEN = 11;

// Text alignment, background and mixes.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_HORZ_MASK = 6;
constexpr UINT TA_VERT_MASK = 24;
constexpr UINT GDI_ERROR_ALIGN = 0xFFFFFFFFu;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// Clip combination and region answers.
constexpr int RGN_AND = 1;
constexpr int RGN_COPY = 5;
constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Raster operations (ROP3 in bits 16..23).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// ---- Device contexts and documents -------------------------------------------------------------------------

// A DC (or an information context, which takes no drawing or document) of the named printer; the driver name
// and port are not used. Null with the last error when the printer cannot be opened, the configuration module
// answers -1 at CREATEDCPRE, or the graphics module cannot be loaded or enabled.
WINBASEAPI HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
WINBASEAPI HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
// New settings for a printer DC outside a page: the device is enabled again and the old one handed over with
// DrvResetPDEV. The DC itself, or null (the DC keeps its old device) on failure.
WINBASEAPI HDC ResetDCW(HDC dc, const DEVMODEW* devmode);
// The job id (> 0), or SP_ERROR.
WINBASEAPI int StartDocW(HDC dc, const DOCINFOW* info);
// > 0, or SP_ERROR.
WINBASEAPI int StartPage(HDC dc);
WINBASEAPI int EndPage(HDC dc);
WINBASEAPI int EndDoc(HDC dc);
WINBASEAPI int AbortDoc(HDC dc);
// The driver's DrvEscape answer; 0 when it has no DrvEscape, SP_ERROR for a DC that is not a printer DC.
WINBASEAPI int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
WINBASEAPI int Escape(HDC dc, int escape, int inputSize, LPCSTR input, LPVOID output);

// ---- State ---------------------------------------------------------------------------------------------------

WINBASEAPI HPEN CreatePen(int style, int width, COLORREF colour);
// Geometric pens take their width in logical units, caps and joins; a PS_USERSTYLE pen its dash lengths.
WINBASEAPI HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
WINBASEAPI HBRUSH CreateSolidBrush(COLORREF colour);
WINBASEAPI HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
// BS_SOLID, BS_HATCHED and BS_NULL (hollow) brushes; other styles fail with ERROR_INVALID_PARAMETER.
WINBASEAPI HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush);
// A pattern brush of a packed DIB (header, colour table, bits), copied.
WINBASEAPI HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
WINBASEAPI HFONT CreateFontIndirectW(const LOGFONTW* font);
WINBASEAPI HRGN CreateRectRgn(int left, int top, int right, int bottom);
WINBASEAPI COLORREF SetTextColor(HDC dc, COLORREF colour);
WINBASEAPI COLORREF SetBkColor(HDC dc, COLORREF colour);
WINBASEAPI int SetBkMode(HDC dc, int mode);
WINBASEAPI UINT SetTextAlign(HDC dc, UINT align);
WINBASEAPI int SetROP2(HDC dc, int rop2);
WINBASEAPI int SetPolyFillMode(HDC dc, int mode);
WINBASEAPI int SetGraphicsMode(HDC dc, int mode);
// Needs GM_ADVANCED, as on Windows.
WINBASEAPI BOOL SetWorldTransform(HDC dc, const XFORM* xform);
WINBASEAPI BOOL GetWorldTransform(HDC dc, XFORM* xform);
WINBASEAPI int SaveDC(HDC dc);
// A positive level, or a negative one counted back from the latest save.
WINBASEAPI BOOL RestoreDC(HDC dc, int level);
WINBASEAPI int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// A null region removes the clip.
WINBASEAPI int SelectClipRgn(HDC dc, HRGN region);
WINBASEAPI BOOL SelectClipPath(HDC dc, int mode);

// ---- Drawing -------------------------------------------------------------------------------------------------

WINBASEAPI BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
WINBASEAPI BOOL LineTo(HDC dc, int x, int y);
WINBASEAPI BOOL Polyline(HDC dc, const POINT* points, int count);
WINBASEAPI BOOL Polygon(HDC dc, const POINT* points, int count);
WINBASEAPI BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
WINBASEAPI BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
WINBASEAPI BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
WINBASEAPI BOOL BeginPath(HDC dc);
WINBASEAPI BOOL EndPath(HDC dc);
WINBASEAPI BOOL CloseFigure(HDC dc);
WINBASEAPI BOOL StrokePath(HDC dc);
WINBASEAPI BOOL FillPath(HDC dc);
WINBASEAPI BOOL StrokeAndFillPath(HDC dc);
WINBASEAPI BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
WINBASEAPI BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* dx);
WINBASEAPI BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
WINBASEAPI int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The number of source lines used, 0 on failure (GDI_ERROR is not used).
WINBASEAPI int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                             DWORD rop);
// Whole DIBs only: startScan 0 and the DIB's height of lines.
WINBASEAPI int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                 UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// From a memory DC to a printer DC (a null source DC is a PatBlt).
WINBASEAPI BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop);
