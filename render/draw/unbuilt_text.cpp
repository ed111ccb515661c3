// Text and font bodies, not built yet: each answers "not supported".
#include "render/pipeline/drv_bodies.h"
#include "win/windows.h"

// Sets the last error and returns a failure value for each entry point, without reading an
// argument, so null handles and objects do no harm here.
BOOL txt_TextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

ULONG txt_GetGlyphMode(DHPDEV, FONTOBJ*)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

IFIMETRICS* font_QueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

PVOID font_QueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

LONG font_QueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  // Failure is -1 here, because 0 could pass for a byte count.
  return -1;
}

BOOL font_QueryAdvanceWidths(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
