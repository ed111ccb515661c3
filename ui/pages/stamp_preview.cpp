#include "ui/pages/stamp_preview.h"

// The painting is being built: until then the preview items do nothing and the controls keep their own procedure.

LONG_PTR pic_StampPreviewItemHandler(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  return 0;
}
LRESULT pic_StampPreviewWndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
int pic_BuildStampPalette(void*, const SheetState*, COLORREF*, HPALETTE*) { return 0; }
int pic_DrawStampPage(HMODULE, HWND, HDC, const RECT*, LONG, SIZE*, POINT*, DWORD) { return 0; }
StampPageArea pic_StampPageArea(LONG) { return {}; }
int pic_BuildStampFont(HDC, void*, COLORREF, const LOGFONTW*, LOGFONTW*, StampPen*) { return 0; }
LONG pic_GetStampFramePoints(const PlacementTransform*, void*, SIZE, const StampPen*, LONG, POINT, POINT*) { return 0; }
int pic_DrawStampFrame(HDC, void*, HPEN, const POINT*) { return 0; }
