// The stamp preview: a static control on the stamp page (1451), on its two stamp dialogs (1453) and 1470, whose
// window procedure paints a small page with the stamp of the window's current settings on it: the text in its
// font, size, weight, slant and angle, in its colour (lighter when see-through, grey on monochrome models), with
// an optional rectangular or elliptical frame, once at its position or repeated over the page.
#pragma once

#include "settings/placement_geometry.h"
#include "ui/core/page_tables.h"
#include "win/gdi.h"
#include "win/records.h"
#include "win/types.h"

struct SheetState;

// The preview controls.
constexpr LONG STAMP_PREVIEW_PAGE_CONTROL = 1451;    // the stamp page
constexpr LONG STAMP_PREVIEW_DIALOG_CONTROL = 1453;  // the new-stamp and edit-stamp dialogs
constexpr LONG STAMP_PREVIEW_OTHER_CONTROL = 1470;

// The page bitmaps: upright page (orientation 1) and turned page (every other orientation).
constexpr UINT STAMP_BITMAP_TURNED = 529;
constexpr UINT STAMP_BITMAP_UPRIGHT = 530;

// The palette: the seven preset stamp colours and the stamp's own colour, then the same eight lightened.
constexpr int STAMP_PALETTE_ENTRIES = 16;
constexpr int STAMP_PALETTE_LIGHT = 8;  // index of the first lightened entry

// The frame pen of the stamp: solid, its width in pixels, the text colour.
struct StampPen {
  UINT style;
  LONG width;
  COLORREF colour;
};

// The page area of the preview in pixels of the control, by orientation.
struct StampPageArea {
  POINT origin;
  SIZE size;
};

// The item handler of the preview items (1451, 1453, 1470; class 0): subclasses the control at WM_INITDIALOG,
// redraws it on every refresh (PSN_SETACTIVE or the page's refresh message; 1470 also at WM_PAINT). Always 0.
LONG_PTR pic_StampPreviewItemHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData);
// The window procedure of the subclassed preview controls.
LRESULT pic_StampPreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Parts of the painting -------------------------------------------------------------------------------

// The preview palette of the settings (16 entries, PC_NOCOLLAPSE) and the text colour as a palette-relative
// colour: the stamp colour, or its lightened entry when the stamp is see-through. 1, 0 when the output colour
// mode or a setting cannot be read or the palette cannot be made.
int pic_BuildStampPalette(void* settings, const SheetState* state, COLORREF* textColour, HPALETTE* palette);
// The page picture of the orientation drawn into the memory DC over the background, and its page area. 1/0.
int pic_DrawStampPage(HMODULE resource, HWND control, HDC memoryDc, const RECT* client, LONG orientation,
                      SIZE* areaSize, POINT* areaOrigin, DWORD background);
// The page area of an orientation (1 upright, anything else turned).
StampPageArea pic_StampPageArea(LONG orientation);
// The stamp font (from the resolved face) and the frame pen, scaled from the device resolution to the preview.
// 1, 0 when a setting cannot be read with its type.
int pic_BuildStampFont(HDC dc, void* settings, COLORREF textColour, const LOGFONTW* resolved, LOGFONTW* font,
                       StampPen* pen);
// The frame of item `index`: 4 corner points for a rectangle, the 2 corners of the bounding box for an ellipse;
// 0 for no frame, another shape or a failed placement.
LONG pic_GetStampFramePoints(const PlacementTransform* placement, void* settings, SIZE box, const StampPen* pen,
                             LONG index, POINT areaOrigin, POINT* points);
// Draws the stamp of the settings into the DC, clipped to the page area: its text once or over the page, with
// its frame. 1 drawn (also nothing for an empty name or text, or no room for the stamp); 0 when a setting
// cannot be read, the frame shape is unknown, a GDI object cannot be made or the placement fails.
int pic_DrawStamp(HDC dc, HWND page, void* settings, const SheetState* state, COLORREF textColour,
                  POINT areaOrigin, SIZE areaSize);
// Draws the frame with the pen and a hollow brush: a polygon of 4 points (shape 1) or an ellipse (shape 2). 1/0.
int pic_DrawStampFrame(HDC dc, void* settings, HPEN pen, const POINT* points);
