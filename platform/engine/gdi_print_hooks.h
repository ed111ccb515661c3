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
