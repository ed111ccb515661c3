// The seam between the layer's in-memory GDI objects and the printer DCs: the printer front registers its
// handlers, so that DeleteDC, GetDeviceCaps, SelectObject, DeleteObject, GetObjectType and GetStockObject serve
// both kinds of handle, and reads the bitmap of a memory DC for BitBlt.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

struct GdiPrinterHooks {
  bool (*ownsHandle)(const void* handle);  // a printer DC or one of the front's objects
  BOOL (*deleteDc)(HDC dc);
  int (*deviceCaps)(HDC dc, int index);
  HGDIOBJ (*selectObject)(HDC dc, HGDIOBJ object);
  BOOL (*deleteObject)(HGDIOBJ object);
  DWORD (*objectType)(HGDIOBJ object);
  HGDIOBJ (*stockObject)(int index);  // null for an index the front does not know
  void (*forgetDc)(HDC dc);  // a raster DC goes: the front drops the state it kept for it
  int (*objectInfo)(HGDIOBJ object, int size, void* buffer);  // GetObjectW of the front's objects
};
// Registered once by the printer front at load; null in a build without it.
void gdi_SetPrinterHooks(const GdiPrinterHooks* hooks);

// The bitmap selected into a memory DC, as the front reads it: rows of rowBytes, bottom-up or top-down, and the
// colour table of 1, 4 and 8 bits. The bits stay valid while the bitmap stays selected.
struct GdiBitmapView {
  LONG width;
  LONG height;
  WORD bitCount;
  LONG rowBytes;
  bool bottomUp;
  const BYTE* bits;
  const RGBQUAD* table;
  ULONG tableSize;
};
bool gdi_ViewMemoryDcBitmap(HDC dc, GdiBitmapView* view);

// Whether the handle is a display, memory or window DC of the layer.
bool gdi_IsRasterDc(HDC dc);

// The bitmap a raster DC draws on, writable: a memory DC's selected bitmap or a window DC's backing, with the
// DC's device origin in the bitmap and the part of it the DC may draw on. False for a display DC (it has no
// bits) or another handle. The bits stay valid while the bitmap stays selected (the caller holds the front's
// lock, under which the layer's callers draw).
struct GdiRasterTarget {
  GdiBitmapView view;
  BYTE* bits;
  bool monochrome;  // a 1-bit device bitmap (black and white), not a DIB section
  POINT origin;
  RECT visible;
};
bool gdi_LockDcTarget(HDC dc, GdiRasterTarget* target);

// The bitmaps of an icon made by CreateIcon or CreateIconIndirect (colour: bitCount 0 for a monochrome icon,
// whose mask holds the AND half above the XOR half).
bool gdi_ViewIcon(HICON icon, GdiBitmapView* mask, GdiBitmapView* colour);
