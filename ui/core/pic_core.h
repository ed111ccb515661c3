// Picture machinery of the pages: bitmaps from the resource module and from the model database through one
// shared 256-colour palette per paint, layer lists drawn with magenta as the transparent colour, saved dialog
// backgrounds behind transparent pictures, the picture control class (class 14) and the common window procedure
// of the subclassed picture controls.
#pragma once

#include "ui/core/page_tables.h"
#include "win/records.h"
#include "win/user.h"
#include "win/types.h"

// Results of the picture operations.
constexpr int PIC_OK = 0;
constexpr int PIC_BAD_ARGUMENTS = 1;
constexpr int PIC_NO_MEMORY = 2;          // also: no palette
constexpr int PIC_READ_FAILED = 3;        // a setting could not be read
constexpr int PIC_DATABASE_FAILED = 4;    // the model database could not be read
constexpr int PIC_MISSING = 5;            // bitmap resource missing, or data that is no bitmap
constexpr int PIC_FAILED = 6;

// One layer of a picture. A list ends with an entry whose bitmap is null; the first entry is drawn at the
// bottom.
struct PreviewLayer {
  HBITMAP bitmap;
  LONG x;
  LONG y;
};

// Builds the layer list of a picture for one paint: 0 with the list (which may be null: nothing to draw), or a
// PIC_* error. The palette slot is shared by every 256-colour bitmap of the paint.
using PictureLayerBuilder = int (*)(HMODULE resource, HWND page, LONG controlId, PreviewLayer** layers,
                                    HPALETTE* palette);

// Background modes of a PictureSpec.
constexpr DWORD PIC_BACKGROUND_SAVED = 1;        // the saved dialog background
constexpr DWORD PIC_BACKGROUND_BUTTON_FACE = 2;  // COLOR_BTNFACE
constexpr DWORD PIC_BACKGROUND_PATTERN = 3;      // the pattern of bitmap PIC_PATTERN_BITMAP

// Background selectors of pic_DrawLayers (with the fill flag).
constexpr DWORD PIC_FILL_SAVED = 0;              // the saved background, else the button face
constexpr DWORD PIC_FILL_PATTERN = 0x808000;     // the pattern of bitmap PIC_PATTERN_BITMAP
constexpr DWORD PIC_FILL_BUTTON_FACE = 1;        // any other value
constexpr UINT PIC_PATTERN_BITMAP = 374;

// The class data of a picture item (class 14).
struct PictureSpec {
  PictureLayerBuilder builder;  // or null: bitmapId alone
  DWORD bitmapId;               // a one-layer list at 0, 0; 0 = nothing
  WNDPROC windowProc;           // or null: receives every message of the control instead of the class procedure
  DWORD clickCode;              // not 0: hand cursor, a click posts PAGE_MSG_PICTURE_CLICKED with this code
  DWORD masked;                 // 1: magenta is transparent
  DWORD backgroundMode;         // PIC_BACKGROUND_*
  DWORD recapture;              // with PIC_BACKGROUND_SAVED: capture again when the old node was never erased
};

// The window property of a class-14 picture control: the address of its PageItemRecord.
inline constexpr WCHAR PIC_ITEM_PROPERTY[] = u"MLQ_BITMAPTBL";

// One candidate layer of a composed preview: a bitmap id (0 = no layer) at x, y inside the picture control.
// Source kind 1 or 3: the module handed to the builder; any other value: sys_GetResourceHandle().
struct LayerChoice {
  LONG bitmapId;
  BYTE x;
  BYTE y;
  BYTE sourceKind;
};

// ---- Bitmaps ----------------------------------------------------------------------------------------------

// 0 when the packed DIB of `size` bytes is sound: a 40-byte (or larger, up to the size) header, one plane,
// a bit count of 1, 4, 8, 16, 24 or 32, BI_RGB, a colour count within the bit count (none beyond 256), a
// positive width and a non-zero height, and header, colours and every row inside the size (sums in 64 bits).
// PIC_MISSING otherwise, PIC_BAD_ARGUMENTS for null data.
int pic_ValidateDib(const void* dib, DWORD size);
// The colour-table entries of a validated DIB: biClrUsed, or 2^bits for up to 8 bits (0 above).
DWORD pic_DibColorCount(const BITMAPINFOHEADER* header);
// The bitmap resource (RT_BITMAP) `id` of the module, validated: its packed DIB and size. PIC_MISSING when
// absent or malformed.
int pic_FindBitmapResource(HMODULE module, UINT id, const BITMAPINFO** dib, DWORD* size);
// A logical palette (version 0x300) from the DIB's colour table; null for a DIB without one.
[[nodiscard]] HPALETTE pic_CreateDibPalette(const BITMAPINFO* info);
// A bitmap compatible with the window's DC of `info`'s size, with the pixels of `packedDib` (after its own
// header and colour table) mapped through `info`'s colours and the palette. Null on failure.
[[nodiscard]] HBITMAP pic_DibToBitmap(HWND window, const BITMAPINFO* info, const void* packedDib, HPALETTE palette);
// Bitmap resource `id` as a bitmap: a 256-colour DIB through the shared palette (created from it when the
// slot is empty), any other one with LoadBitmapW. 0, PIC_NO_MEMORY (no palette), PIC_MISSING, PIC_FAILED.
int pic_LoadBitmap(HMODULE module, HWND window, UINT id, HPALETTE* palette, HBITMAP* bitmap);
// The same for a DIB in memory of `size` bytes (model-database pictures); the DIB is validated first
// (PIC_MISSING when unsound).
int pic_BitmapFromDib(HMODULE module, HWND window, const void* dib, DWORD size, HPALETTE* palette,
                      HBITMAP* bitmap);

// ---- Layer lists ------------------------------------------------------------------------------------------

// Deletes every bitmap of the list and frees it (GlobalFree); null is fine.
void pic_FreeLayerList(PreviewLayer* layers);
// A two-entry list holding bitmap `id` at 0, 0.
int pic_LoadControlBitmap(HMODULE module, HWND page, LONG controlId, UINT id, PreviewLayer** layers,
                          HPALETTE* palette);
// Loads the candidates with a bitmap id other than 0, in order, into a new list (into `control`, sharing the
// palette): a missing bitmap makes the result PIC_MISSING and is skipped. When at least one loaded the list is
// handed out with the result; otherwise *layers is null. PIC_NO_MEMORY when the list cannot be had.
int pic_LoadLayerChoices(HMODULE module, HWND control, const LayerChoice* choices, LONG count,
                         PreviewLayer** layers, HPALETTE* palette);

// ---- Drawing ----------------------------------------------------------------------------------------------

// Draws the list into the DC inside `rect` (see the fill selectors). Masked: magenta pixels of every layer let
// what is below show through. 0 when every layer was drawn, PIC_FAILED otherwise.
int pic_DrawLayers(HMODULE module, HWND control, HDC dc, const RECT* rect, const PreviewLayer* layers,
                   HPALETTE palette, DWORD masked, DWORD fill, DWORD selector);
int pic_DrawControlLayers(HMODULE module, HWND control, const PreviewLayer* layers, HPALETTE palette, DWORD masked,
                          DWORD fill, DWORD selector);
// Copies the control's screen content into a saved-background node (Windows XP and later, only when the
// control has none). 0 saved or nothing to do, PIC_FAILED.
int pic_SaveControlBackground(HWND control, LONG redrawPending, LONG eraseDone);
// Repaints the picture: with a pending background node the page redraws under it first. 0, PIC_FAILED.
int pic_RedrawPicture(HWND page, LONG controlId);

// ---- Class, handler and window procedures ----------------------------------------------------------------

// Installs pic_PictureWndProc on the control (the static class's own procedure kept in the sheet state from
// the first control). 1, 0 when the control or the state is missing.
int pic_SubclassPicture(HWND page, LONG controlId);
// The common window procedure of subclassed picture controls.
LRESULT pic_PictureWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The picture class procedure of controls that carry PIC_ITEM_PROPERTY.
LRESULT pic_DefPictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The static class's own window procedure saved for the window's sheet, or null.
WNDPROC pic_GetStaticProc(HWND window);
// WM_PAINT of a class-14 picture control.
int pic_PaintPicture(HWND control, const PageItemRecord* item);
// The handler of picture items of class 0 and 3 (subclassing, refresh, palettes, icons); always 0.
LONG_PTR pic_HandlePictureItem(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
// pic_PictureClassProc, the class-14 handler, is declared with the other class handlers in page_engine.h.
