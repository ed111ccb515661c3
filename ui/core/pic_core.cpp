// Picture machinery: bitmaps through one shared palette per paint, layer lists, drawing with magenta as the
// transparent colour, saved dialog backgrounds, the picture class and the common picture window procedure.
#include "ui/core/pic_core.h"

#include <cstring>
#include <initializer_list>

#include "settings/process_services.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_settings.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

// Loads bitmaps, gathers them in layer lists that end at a null bitmap, paints the lists into
// static controls and frees them after the paint. Resources are validated first, and 256-colour
// ones share one palette that the first of them creates. A subclassed control with an item
// property is painted from its picture data, one without it by its control id. WM_ERASEBKGND
// captures what lies behind certain controls, and the next paint uses that copy as the fill. The
// sheet state of the page keeps the original static procedure, so it must exist before a control
// is subclassed.
constexpr COLORREF kMagenta = 0xFF00FF;  // COLORREF 0x00BBGGRR: red and blue
// These codes are negative because the unsigned code of NMHDR is cast to int before it is
// compared.
constexpr int kNotifyRefresh = -200;
constexpr int kNotifyKillActive = -201;
constexpr int kNotifyApply = -202;
constexpr int kNotifyReset = -203;
// The limit also keeps sizes small: 16384 pixels at 32 bits make rows of 65536 bytes, and 16384
// such rows are 2^30 bytes.
constexpr LONG kMaxExtent = 0x4000;  // pictures larger than this are refused

// Slot of the sheet state's picture pointers that keeps the static class's own window procedure.
constexpr int kStaticProcSlot = 0;

LONG RowBytes(LONG width, WORD bits)
{
  // DIB rows are padded to 4 bytes. Ten pixels at 24 bits are 240 bits: (240 + 31) / 32 = 8 units,
  // so 32 bytes where 30 hold pixels.
  return static_cast<LONG>((static_cast<ULONGLONG>(width) * bits + 31) / 32 * 4);
}

bool Is256Colour(const BITMAPINFOHEADER& h)
{
  // An unset colour count means the full table, which is 256 entries at 8 bits. An 8-bit DIB that
  // declares 16 colours does not count as 256-colour here.
  return h.biClrUsed == 256 || (h.biClrUsed == 0 && h.biBitCount == 8);
}

// Items whose control ids a list names.
bool IsOneOf(LONG id, std::initializer_list<LONG> ids)
{
  for (LONG each : ids) {
    if (each == id) return true;
  }
  return false;
}

SheetState* StateOfControl(HWND control)
{
  // The state belongs to the page, which is the parent of the control.
  return control != nullptr ? sheet_GetPageState(GetParent(control)) : nullptr;
}

// Copies the saved background of the control, when it has one, into the DC; false without one.
bool DrawSavedBackground(HWND control, HDC dc, const RECT& rect)
{
  const SavedBackground* node = sheet_FindSavedBackground(control);
  if (node == nullptr || node->memoryDc == nullptr) return false;
  // Source and target use the same coordinates because the copy was taken from the client origin
  // of the control.
  return BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, node->memoryDc, rect.left,
                rect.top, SRCCOPY) != FALSE;
}

// Tiles bitmap 374 over the rectangle; false when it cannot be had.
bool DrawPattern(HMODULE module, HWND control, HDC dc, const RECT& rect, HPALETTE palette)
{
  // The load may create a palette when the caller has none. The local variable catches it so that
  // it can be told apart from the caller's palette and deleted below.
  HPALETTE shared = palette;
  HBITMAP pattern = nullptr;
  if (pic_LoadBitmap(module, control, PIC_PATTERN_BITMAP, &shared, &pattern) != PIC_OK) return false;
  BITMAP info{};
  bool drawn = false;
  HDC source = CreateCompatibleDC(dc);
  // The size test matters for the loops: a width or height of 0 would never advance them.
  if (source != nullptr && GetObjectW(pattern, sizeof info, &info) != 0 && info.bmWidth > 0 && info.bmHeight > 0) {
    HGDIOBJ old = SelectObject(source, pattern);
    drawn = old != nullptr;
    for (LONG y = rect.top; drawn && y < rect.bottom; y += info.bmHeight) {
      // Tiles start at the left edge and the last one may overrun: a width of 100 with tiles of 64
      // draws at 0 and at 64.
      for (LONG x = rect.left; drawn && x < rect.right; x += info.bmWidth) {
        drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY) != FALSE;
      }
    }
    // The bitmap has to leave the DC first, since GDI does not delete a bitmap that is still
    // selected.
    if (old != nullptr) SelectObject(source, old);
  }
  if (source != nullptr) DeleteDC(source);
  DeleteObject(pattern);
  if (shared != palette && shared != nullptr) DeleteObject(shared);
  return drawn;
}

bool FillBackground(HMODULE module, HWND control, HDC dc, const RECT& rect, HPALETTE palette, DWORD selector)
{
  if (selector == PIC_FILL_PATTERN) return DrawPattern(module, control, dc, rect, palette);
  // Without a saved copy this falls through to the button face. The pattern has no such fallback,
  // so its failure is reported.
  if (selector == PIC_FILL_SAVED && DrawSavedBackground(control, dc, rect)) return true;
  return FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE)) != 0;
}

bool DrawLayer(HDC target, const PreviewLayer& layer, DWORD masked)
{
  BITMAP info{};
  if (GetObjectW(layer.bitmap, sizeof info, &info) == 0) return false;
  HDC source = CreateCompatibleDC(target);
  if (source == nullptr) return false;
  HGDIOBJ old = SelectObject(source, layer.bitmap);
  bool drawn = false;
  if (old != nullptr) {
    // The mask is exact on every display depth: only pixels that are magenta let the target show through.
    drawn = masked != 0 ? TransparentBlt(target, layer.x, layer.y, info.bmWidth, info.bmHeight, source, 0, 0,
                                         info.bmWidth, info.bmHeight, kMagenta) != FALSE
                        : BitBlt(target, layer.x, layer.y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY) != FALSE;
    // Deselecting leaves the bitmap with the layer list, which frees it later.
    SelectObject(source, old);
  }
  DeleteDC(source);
  return drawn;
}

// The fill of a picture control's background mode.
void FillOfMode(DWORD mode, DWORD* fill, DWORD* selector)
{
  *fill = 1;
  switch (mode) {
    case PIC_BACKGROUND_BUTTON_FACE: *selector = PIC_FILL_BUTTON_FACE; break;
    case PIC_BACKGROUND_SAVED: *selector = PIC_FILL_SAVED; break;
    case PIC_BACKGROUND_PATTERN: *selector = PIC_FILL_PATTERN; break;
    // The selector gets a value here too, but pic_DrawLayers ignores it when fill is 0.
    default: *fill = 0; *selector = PIC_FILL_BUTTON_FACE; break;
  }
}

void FreePaint(PreviewLayer* layers, HPALETTE palette)
{
  // Both arguments may be null, so callers can pass whatever a failed load left behind. The
  // palette must no longer be selected in a DC.
  pic_FreeLayerList(layers);
  if (palette != nullptr) DeleteObject(palette);
}

// Paints a control of the common window procedure in the paint DC.
void PaintList(HMODULE module, HWND control, HDC dc, PreviewLayer* layers, HPALETTE palette, DWORD masked,
               DWORD mode)
{
  RECT rect{};
  // Without layers the background is not filled either.
  if (layers == nullptr || !GetClientRect(control, &rect)) return;
  DWORD fill = 0;
  DWORD selector = 0;
  FillOfMode(mode, &fill, &selector);
  (void)pic_DrawLayers(module, control, dc, &rect, layers, palette, masked, fill, selector);
}

// Captures the background of the control again after WM_ERASEBKGND; pending as the caller decides.
void RecaptureBackground(HWND control, bool pendingWhenNotErased, bool pendingWanted)
{
  SheetState* state = StateOfControl(control);
  const SavedBackground* old = sheet_FindSavedBackground(control);
  // The flag is read before the old copy is removed, because the node may not outlive the removal.
  const bool wasErased = old != nullptr && old->flag2 != 0;
  // Removal has to come first: pic_SaveControlBackground keeps an existing copy and would not
  // capture again.
  if (state != nullptr) (void)sheet_RemovePictureBuffer(state, GetDlgCtrlID(control));
  // pic_RedrawPicture sets flag2 when it requests an erase. The recapture that follows then finds
  // wasErased true and, if pendingWhenNotErased is set, is not marked pending again, which stops
  // capture and redraw from triggering each other without end.
  const LONG pending = pendingWanted && (!pendingWhenNotErased || !wasErased) ? 1 : 0;
  (void)pic_SaveControlBackground(control, pending, 0);
}

// The bitmap id of a fixed-picture control: the first LONG of its item's data.
UINT ItemBitmapId(HWND page, LONG controlId)
{
  // The start value doubles as the answer of a page that does not reply, and then no bitmap is
  // chosen.
  LONG pageIndex = PAGE_PLAIN_DIALOG;
  SendMessageW(page, PAGE_MSG_QUERY_INDEX, 0, reinterpret_cast<LPARAM>(&pageIndex));
  if (pageIndex == PAGE_PLAIN_DIALOG) return 0;
  const PageItemRecord* item = sheet_FindItemByControlId(page, pageIndex, controlId);
  const auto* data = static_cast<const LONG*>(sheet_GetItemData(item));
  // Missing data and ids of 0 or less yield 0, which the caller treats as having no picture.
  return data != nullptr && *data > 0 ? static_cast<UINT>(*data) : 0;
}

// WM_PAINT of a control without the item property, by control id.
void PaintById(HWND window)
{
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run for each WM_PAINT, even when nothing can be drawn. Otherwise the
  // area would stay invalid and the message would come again.
  HDC dc = BeginPaint(window, &paint);
  HWND page = GetParent(window);
  const LONG id = GetDlgCtrlID(window);
  void* settings = nullptr;
  void* printerData = nullptr;
  if (dc != nullptr && sheet_GetSettingsStores(page, &settings, &printerData)) {
    HMODULE module = sys_GetResourceModule();
    PreviewLayer* layers = nullptr;
    HPALETTE palette = nullptr;
    // The defaults are magenta transparency over the saved background. An id without a branch
    // below keeps layers null, so PaintList draws nothing.
    DWORD masked = 1;
    DWORD mode = PIC_BACKGROUND_SAVED;
    if (IsOneOf(id, {1105, 1761, 1762, 3841, 4026, 4027, 4028, 4308, 4309})) {
      const UINT bitmapId = ItemBitmapId(page, id);
      if (bitmapId != 0) (void)pic_LoadControlBitmap(module, page, id, bitmapId, &layers, &palette);
      // pic_PictureWndProc does not capture a background for these two ids, so they are filled
      // with the button face.
      if (id == 4308 || id == 4309) mode = PIC_BACKGROUND_BUTTON_FACE;
    } else if (id == PIC_CONTROL_OPTION_LAYERS || id == PIC_CONTROL_MODEL_LAYERS) {
      (void)pic_BuildModelLayerPicture(module, page, id, &layers, &palette);
    } else if (id == PIC_CONTROL_MODEL_PICTURE) {
      (void)pic_LoadModelPicture(module, page, window, id, sheet_GetPageState(page), &layers, &palette);
      mode = PIC_BACKGROUND_BUTTON_FACE;
    } else if (id == PIC_CONTROL_COLOR_BALANCE) {
      (void)pic_BuildColorBalancePreview(module, window, page, id, settings, printerData, &layers, &palette);
      // Without the mask, magenta is an ordinary colour and the layers go straight to the paint
      // DC.
      masked = 0;
      mode = 0;
    } else if (id == PIC_CONTROL_COLOR_MODE) {
      (void)pic_BuildColorModePicture(module, window, id, settings, printerData, &layers, &palette);
      masked = 0;
      mode = 0;
    }
    PaintList(module, window, dc, layers, palette, masked, mode);
    FreePaint(layers, palette);
  }
  EndPaint(window, &paint);
}

bool IsPaletteMessage(HWND control, UINT message, WPARAM wParam)
{
  if (message == WM_QUERYNEWPALETTE) return true;
  // WM_PALETTECHANGED names the window that caused it. Ignoring the control's own message avoids a
  // repaint that realizes the palette and raises the message again.
  return message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) != control;
}

}  // namespace

// ---- Bitmaps ----------------------------------------------------------------------------------------------

DWORD pic_DibColorCount(const BITMAPINFOHEADER* header)
{
  if (header == nullptr) return 0;
  // A count of 0 means the full table: 16 entries at 4 bits, 256 at 8. Above 8 bits a table exists
  // only if the header declares one, so 24 bits with a count of 0 gives 0.
  if (header->biBitCount <= 8) return header->biClrUsed != 0 ? header->biClrUsed : 1u << header->biBitCount;
  return header->biClrUsed;
}

int pic_ValidateDib(const void* dib, DWORD size)
{
  if (dib == nullptr) return PIC_BAD_ARGUMENTS;
  BITMAPINFOHEADER h{};
  if (size < sizeof h) return PIC_MISSING;
  // The header is copied because the input is raw bytes; the size test before it keeps the copy
  // within the buffer.
  std::memcpy(&h, dib, sizeof h);
  const WORD bits = h.biBitCount;
  // The size computed below holds for uncompressed rows in one plane, so other layouts are
  // refused. The test on biSize also refuses the shorter core header.
  if (h.biSize < sizeof h || h.biSize > size || h.biPlanes != 1 || h.biCompression != BI_RGB) return PIC_MISSING;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return PIC_MISSING;
  if (h.biWidth <= 0 || h.biWidth > kMaxExtent || h.biHeight == 0 || h.biHeight > kMaxExtent ||
      h.biHeight < -kMaxExtent) {
    return PIC_MISSING;
  }
  if (h.biClrUsed > 256 || (bits <= 8 && h.biClrUsed > (1u << bits))) return PIC_MISSING;
  // A negative height marks a top-down DIB, so its magnitude is used.
  const ULONGLONG height = static_cast<ULONGLONG>(h.biHeight < 0 ? -static_cast<LONGLONG>(h.biHeight) : h.biHeight);
  // Header, colour table and rows must fit. An 8-bit DIB of 10 by 10 with a 40-byte header needs
  // 40 + 1024 + 12 x 10 = 1184 bytes; extra bytes after that are accepted.
  const ULONGLONG needed = static_cast<ULONGLONG>(h.biSize) + 4ull * pic_DibColorCount(&h) +
                           static_cast<ULONGLONG>(RowBytes(h.biWidth, bits)) * height;
  return needed <= size ? PIC_OK : PIC_MISSING;
}

int pic_FindBitmapResource(HMODULE module, UINT id, const BITMAPINFO** dib, DWORD* size)
{
  if (dib == nullptr || size == nullptr) return PIC_BAD_ARGUMENTS;
  *dib = nullptr;
  *size = 0;
  // The pointer handed out refers to resource memory of the module. It must not be freed and is
  // valid while the module stays loaded.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD bytes = found != nullptr ? SizeofResource(module, found) : 0;
  if (data == nullptr || pic_ValidateDib(data, bytes) != PIC_OK) return PIC_MISSING;
  *dib = static_cast<const BITMAPINFO*>(data);
  *size = bytes;
  return PIC_OK;
}

HPALETTE pic_CreateDibPalette(const BITMAPINFO* info)
{
  if (info == nullptr || info->bmiHeader.biBitCount > 8) return nullptr;
  const DWORD count = pic_DibColorCount(&info->bmiHeader);
  if (count == 0 || count > 256) return nullptr;
  // LOGPALETTE already contains one entry, so the block has room for one more than count.
  auto* logical = static_cast<LOGPALETTE*>(GlobalAlloc(GPTR, sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY)));
  if (logical == nullptr) return nullptr;
  logical->palVersion = PALETTE_VERSION;
  logical->palNumEntries = static_cast<WORD>(count);
  for (DWORD i = 0; i < count; ++i) {
    const RGBQUAD& c = info->bmiColors[i];
    // The DIB table stores blue first and the palette entry red first, so the fields are assigned
    // by name.
    logical->palPalEntry[i] = PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
  }
  // CreatePalette copies the entries, so the block can go at once. The palette itself belongs to
  // the caller.
  HPALETTE palette = CreatePalette(logical);
  GlobalFree(logical);
  return palette;
}

HBITMAP pic_DibToBitmap(HWND window, const BITMAPINFO* info, const void* packedDib, HPALETTE palette)
{
  if (info == nullptr || packedDib == nullptr) return nullptr;
  BITMAPINFOHEADER own{};
  // The packed DIB supplies the position of the pixels, while info supplies size and colours.
  // Nothing is checked here: callers validate the DIB beforehand.
  std::memcpy(&own, packedDib, sizeof own);
  const BYTE* pixels = static_cast<const BYTE*>(packedDib) + own.biSize + 4ull * pic_DibColorCount(&own);
  const LONG width = info->bmiHeader.biWidth;
  const LONG height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  HDC windowDc = GetDC(window);
  if (windowDc == nullptr) return nullptr;
  HDC memory = CreateCompatibleDC(windowDc);
  HPALETTE previous = nullptr;
  if (memory != nullptr && palette != nullptr) {
    // The palette is selected and realized before SetDIBits so that the pixels are matched to the
    // shared colours.
    previous = SelectPalette(memory, palette, FALSE);
    RealizePalette(memory);
  }
  // The bitmap is made compatible with the window DC. A new memory DC holds a monochrome bitmap,
  // so using it here would lose the colours.
  HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(windowDc, width, height) : nullptr;
  if (bitmap != nullptr &&
      SetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels, info, DIB_RGB_COLORS) == 0) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  // The palette is taken out before the DC is deleted, as the caller still owns it and may use it
  // for the next bitmap.
  if (previous != nullptr) SelectPalette(memory, previous, FALSE);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, windowDc);
  return bitmap;
}

namespace {

// A validated DIB as a bitmap: 256-colour ones through the shared palette.
int DibToSharedBitmap(HWND window, const BITMAPINFO* dib, HPALETTE* palette, HBITMAP* bitmap)
{
  // The first 256-colour picture creates the palette and later ones are mapped to it. It stays
  // with the caller even if the bitmap then fails.
  if (*palette == nullptr) {
    *palette = pic_CreateDibPalette(dib);
    if (*palette == nullptr) return PIC_NO_MEMORY;
  }
  *bitmap = pic_DibToBitmap(window, dib, dib, *palette);
  return *bitmap != nullptr ? PIC_OK : PIC_FAILED;
}

}  // namespace

int pic_LoadBitmap(HMODULE module, HWND window, UINT id, HPALETTE* palette, HBITMAP* bitmap)
{
  if (palette == nullptr || bitmap == nullptr) return PIC_BAD_ARGUMENTS;
  *bitmap = nullptr;
  const BITMAPINFO* dib = nullptr;
  DWORD size = 0;
  if (pic_FindBitmapResource(module, id, &dib, &size) != PIC_OK) return PIC_MISSING;
  // Other colour depths take the system loader and leave the palette untouched.
  if (Is256Colour(dib->bmiHeader)) return DibToSharedBitmap(window, dib, palette, bitmap);
  *bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
  return *bitmap != nullptr ? PIC_OK : PIC_FAILED;
}

int pic_BitmapFromDib(HMODULE, HWND window, const void* dib, DWORD size, HPALETTE* palette, HBITMAP* bitmap)
{
  if (palette == nullptr || bitmap == nullptr) return PIC_BAD_ARGUMENTS;
  *bitmap = nullptr;
  if (pic_ValidateDib(dib, size) != PIC_OK) return PIC_MISSING;
  const auto* info = static_cast<const BITMAPINFO*>(dib);
  if (Is256Colour(info->bmiHeader)) return DibToSharedBitmap(window, info, palette, bitmap);
  HDC dc = GetDC(window);
  if (dc == nullptr) return PIC_FAILED;
  // The pixels follow the header and the colour table; validation has already shown that they lie
  // within size.
  const BYTE* bits = static_cast<const BYTE*>(dib) + info->bmiHeader.biSize + 4ull * pic_DibColorCount(&info->bmiHeader);
  *bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
  ReleaseDC(window, dc);
  return *bitmap != nullptr ? PIC_OK : PIC_FAILED;
}

// ---- Layer lists ------------------------------------------------------------------------------------------

void pic_FreeLayerList(PreviewLayer* layers)
{
  if (layers == nullptr) return;
  // The null bitmap ends the walk, so a list must be built with one zeroed entry more than its
  // layers.
  for (PreviewLayer* layer = layers; layer->bitmap != nullptr; ++layer) DeleteObject(layer->bitmap);
  GlobalFree(layers);
}

int pic_LoadControlBitmap(HMODULE module, HWND page, LONG controlId, UINT id, PreviewLayer** layers,
                          HPALETTE* palette)
{
  if (layers == nullptr || palette == nullptr) return PIC_BAD_ARGUMENTS;
  *layers = nullptr;
  HWND control = GetDlgItem(page, controlId);
  if (control == nullptr) return PIC_FAILED;
  HBITMAP bitmap = nullptr;
  const int result = pic_LoadBitmap(module, control, id, palette, &bitmap);
  // The palette may have been created before the failure, so the caller frees it whatever the
  // result.
  if (result != PIC_OK) return result;
  // GPTR zeroes the block, which makes the second entry the terminator.
  auto* list = static_cast<PreviewLayer*>(GlobalAlloc(GPTR, 2 * sizeof(PreviewLayer)));
  if (list == nullptr) {
    DeleteObject(bitmap);
    return PIC_NO_MEMORY;
  }
  list[0] = PreviewLayer{bitmap, 0, 0};
  *layers = list;
  return PIC_OK;
}

int pic_LoadLayerChoices(HMODULE module, HWND control, const LayerChoice* choices, LONG count,
                         PreviewLayer** layers, HPALETTE* palette)
{
  if (layers == nullptr || palette == nullptr || count < 0 || (count > 0 && choices == nullptr)) {
    return PIC_BAD_ARGUMENTS;
  }
  *layers = nullptr;
  // One entry more than count leaves a zeroed terminator even when each choice loads.
  auto* list = static_cast<PreviewLayer*>(GlobalAlloc(GPTR, (static_cast<size_t>(count) + 1) * sizeof(PreviewLayer)));
  if (list == nullptr) return PIC_NO_MEMORY;
  int result = PIC_OK;
  LONG loaded = 0;
  for (LONG i = 0; i < count; ++i) {
    const LayerChoice& choice = choices[i];
    // An id of 0 means no layer in this place and is not an error.
    if (choice.bitmapId == 0) continue;
    HMODULE source = choice.sourceKind == 1 || choice.sourceKind == 3 ? module : sys_GetResourceHandle();
    HBITMAP bitmap = nullptr;
    if (choice.bitmapId < 0 || pic_LoadBitmap(source, control, static_cast<UINT>(choice.bitmapId), palette, &bitmap) != PIC_OK) {
      // A missing layer does not stop the rest. If the second of three fails, the list holds the
      // first and third and the result is PIC_MISSING, so the caller must free the list on that
      // result too.
      result = PIC_MISSING;
      continue;
    }
    list[loaded++] = PreviewLayer{bitmap, choice.x, choice.y};
  }
  // With nothing loaded, layers stays null. The result is still PIC_OK when the choices were empty
  // or had ids of 0.
  if (loaded == 0) {
    GlobalFree(list);
    return result;
  }
  *layers = list;
  return result;
}

// ---- Drawing ----------------------------------------------------------------------------------------------

int pic_DrawLayers(HMODULE module, HWND control, HDC dc, const RECT* rect, const PreviewLayer* layers,
                   HPALETTE palette, DWORD masked, DWORD fill, DWORD selector)
{
  if (dc == nullptr || rect == nullptr || layers == nullptr) return PIC_BAD_ARGUMENTS;
  HPALETTE previous = nullptr;
  if (palette != nullptr) {
    // The palette is realized before any drawing, and the previous one is put back at the end so
    // that the caller can delete this one.
    previous = SelectPalette(dc, palette, FALSE);
    if (previous == nullptr) return PIC_FAILED;
    RealizePalette(dc);
  }
  HDC target = dc;
  HDC offscreen = nullptr;
  HBITMAP surface = nullptr;
  HGDIOBJ oldSurface = nullptr;
  bool ok = true;
  if (masked != 0) {
    offscreen = CreateCompatibleDC(dc);
    // The surface spans from 0 to right and bottom, not just the size of the rectangle. Layers and
    // fill can then use the same coordinates as in dc: a rectangle from 10 to 110 gets a surface
    // 110 wide.
    surface = offscreen != nullptr && rect->right > 0 && rect->bottom > 0
                  ? CreateCompatibleBitmap(dc, rect->right, rect->bottom)
                  : nullptr;
    oldSurface = surface != nullptr ? SelectObject(offscreen, surface) : nullptr;
    ok = oldSurface != nullptr;
    if (ok && palette != nullptr) SelectPalette(offscreen, palette, FALSE);
    target = offscreen;
  }
  if (ok && fill != 0) ok = FillBackground(module, control, target, *rect, palette, selector);
  if (ok) {
    for (const PreviewLayer* layer = layers; layer->bitmap != nullptr; ++layer) {
      // Later layers are still drawn after a failure. In masked mode the surface is then not
      // copied, so dc stays unchanged; in direct mode the layers that worked remain visible.
      if (!DrawLayer(target, *layer, masked)) ok = false;
    }
  }
  if (ok && masked != 0) {
    ok = BitBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, offscreen, rect->left,
                rect->top, SRCCOPY) != FALSE;
  }
  // Cleanup runs in the order GDI needs: deselect the surface, delete its DC, then delete the
  // surface.
  if (oldSurface != nullptr) SelectObject(offscreen, oldSurface);
  if (offscreen != nullptr) DeleteDC(offscreen);
  if (surface != nullptr) DeleteObject(surface);
  if (previous != nullptr) SelectPalette(dc, previous, FALSE);
  return ok ? PIC_OK : PIC_FAILED;
}

int pic_DrawControlLayers(HMODULE module, HWND control, const PreviewLayer* layers, HPALETTE palette, DWORD masked,
                          DWORD fill, DWORD selector)
{
  RECT rect{};
  if (control == nullptr || !GetClientRect(control, &rect)) return PIC_FAILED;
  HDC dc = GetDC(control);
  if (dc == nullptr) return PIC_FAILED;
  // Draws outside WM_PAINT through a DC of its own; layers and palette stay with the caller.
  const int result = pic_DrawLayers(module, control, dc, &rect, layers, palette, masked, fill, selector);
  ReleaseDC(control, dc);
  return result;
}

int pic_SaveControlBackground(HWND control, LONG redrawPending, LONG eraseDone)
{
  if (!util_IsWinXpOrLater()) return PIC_OK;
  if (control == nullptr) return PIC_FAILED;
  // An existing copy is kept as it is, so a caller that wants a new one removes the old one first.
  if (sheet_FindSavedBackground(control) != nullptr) return PIC_OK;
  RECT rect{};
  if (!GetClientRect(control, &rect) || rect.right <= 0 || rect.bottom <= 0) return PIC_FAILED;
  HDC screen = GetDC(control);
  if (screen == nullptr) return PIC_FAILED;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(screen, rect.right, rect.bottom) : nullptr;
  // The copy is taken from what the control shows at this moment, so it must run before the
  // picture is painted over it. The bitmap stays selected because later fills read it through the
  // memory DC.
  bool ok = bitmap != nullptr && SelectObject(memory, bitmap) != nullptr &&
            BitBlt(memory, 0, 0, rect.right, rect.bottom, screen, 0, 0, SRCCOPY) != FALSE;
  ReleaseDC(control, screen);
  // After a successful add, the DC and the bitmap belong to the saved entry and are not released
  // here.
  ok = ok && sheet_AddSavedBackground(control, memory, bitmap, redrawPending, eraseDone) != 0;
  if (!ok) {
    // The DC goes first, which releases the bitmap for deletion.
    if (memory != nullptr) DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    return PIC_FAILED;
  }
  return PIC_OK;
}

int pic_RedrawPicture(HWND page, LONG controlId)
{
  HWND control = GetDlgItem(page, controlId);
  if (control == nullptr) return PIC_FAILED;
  SavedBackground* node = util_IsWinXpOrLater() ? sheet_FindSavedBackground(control) : nullptr;
  if (node != nullptr && node->flag1 != 0) {
    // The request moves from flag1 to flag2, so the erase it causes is recognised by
    // RecaptureBackground and a second call does not repeat it.
    node->flag2 = node->flag1;
    node->flag1 = 0;
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
    // The page area under the control is erased and redrawn along with the control, so that a new
    // copy of the background can be taken.
    InvalidateRect(page, &rect, TRUE);
    InvalidateRect(control, nullptr, TRUE);
    return PIC_OK;
  }
  // Without a pending request the control is repainted without an erase, and its saved background
  // is reused.
  InvalidateRect(control, nullptr, FALSE);
  return PIC_OK;
}

// ---- Class, handler and window procedures ----------------------------------------------------------------

WNDPROC pic_GetStaticProc(HWND window)
{
  const SheetState* state = StateOfControl(window);
  // The result is null until a control of this page has been subclassed; callers then use
  // DefWindowProcW.
  return state != nullptr ? reinterpret_cast<WNDPROC>(state->pictures[kStaticProcSlot]) : nullptr;
}

int pic_SubclassPicture(HWND page, LONG controlId)
{
  HWND control = GetDlgItem(page, controlId);
  SheetState* state = sheet_GetPageState(page);
  if (control == nullptr || state == nullptr) return 0;
  auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
  // A second call must stop here. Otherwise the picture procedure could be stored as the static
  // one and would call itself.
  if (current == &pic_PictureWndProc) return 1;
  // The procedure of the first control is kept for the whole page, so the controls passed here
  // must share one window class.
  if (state->pictures[kStaticProcSlot] == nullptr) state->pictures[kStaticProcSlot] = reinterpret_cast<void*>(current);
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&pic_PictureWndProc));
  return 1;
}

int pic_PaintPicture(HWND control, const PageItemRecord* item)
{
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(control, &paint);
  const auto* spec = static_cast<const PictureSpec*>(sheet_GetItemData(item));
  int result = PIC_BAD_ARGUMENTS;
  if (dc != nullptr && spec != nullptr) {
    HMODULE module = sys_GetResourceModule();
    HWND page = GetParent(control);
    const LONG id = GetDlgCtrlID(control);
    PreviewLayer* layers = nullptr;
    HPALETTE palette = nullptr;
    result = PIC_OK;
    // A builder takes precedence over a bitmap id. With neither, the result is PIC_OK and nothing
    // is drawn.
    if (spec->builder != nullptr) {
      result = spec->builder(module, page, id, &layers, &palette);
    } else if (spec->bitmapId != 0) {
      result = pic_LoadControlBitmap(module, page, id, spec->bitmapId, &layers, &palette);
    }
    // A builder that failed draws nothing, even when it handed out a list.
    if (result == PIC_OK) PaintList(module, control, dc, layers, palette, spec->masked, spec->backgroundMode);
    FreePaint(layers, palette);
  }
  EndPaint(control, &paint);
  return result;
}

LRESULT pic_DefPictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const auto* item = static_cast<const PageItemRecord*>(GetPropW(window, PIC_ITEM_PROPERTY));
  const auto* spec = static_cast<const PictureSpec*>(sheet_GetItemData(item));
  WNDPROC own = pic_GetStaticProc(window);
  switch (message) {
    case WM_DESTROY:
      // After the removal, messages that still arrive, such as WM_NCDESTROY, find no item and take
      // the control id path of pic_PictureWndProc.
      RemovePropW(window, PIC_ITEM_PROPERTY);
      break;
    case WM_PAINT:
      if (item != nullptr) {
        (void)pic_PaintPicture(window, item);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if (spec != nullptr && spec->backgroundMode == PIC_BACKGROUND_SAVED) {
        // This runs before the paint, which fills from the new copy. The answer 1 tells Windows
        // that no further erasing is needed.
        RecaptureBackground(window, true, spec->recapture != 0);
        return 1;
      }
      break;
    case WM_SETCURSOR:
      // The hand cursor of a clickable picture: the layer has no cursors, so only the answer is kept.
      if (spec != nullptr && spec->clickCode != 0) return 1;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The second click of a double click arrives as WM_LBUTTONDBLCLK when the class has CS_DBLCLKS; it is a
      // click as well, so the class style of every static control need not change.
      if (spec != nullptr && spec->clickCode != 0) {
        // The click is posted, not sent, so the page handles it after this procedure has returned.
        // The static procedure still gets the message below.
        PostMessageW(GetParent(window), PAGE_MSG_PICTURE_CLICKED, spec->clickCode, 0);
      }
      break;
    default:
      break;
  }
  return own != nullptr ? CallWindowProcW(own, window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT pic_PictureWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const auto* item = static_cast<const PageItemRecord*>(GetPropW(window, PIC_ITEM_PROPERTY));
  if (item != nullptr) {
    const auto* spec = static_cast<const PictureSpec*>(sheet_GetItemData(item));
    // A procedure in the picture data replaces the common one completely; it has to call
    // pic_DefPictureProc itself for the shared behaviour.
    if (spec != nullptr && spec->windowProc != nullptr) return spec->windowProc(window, message, wParam, lParam);
    return pic_DefPictureProc(window, message, wParam, lParam);
  }
  const LONG id = GetDlgCtrlID(window);
  if (message == WM_PAINT) {
    PaintById(window);
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    if (IsOneOf(id, {1105, 1761, 1762, 3841, 4026, 4027, 4028})) {
      // No redraw is requested for these ids, while the layer pictures below ask for one unless
      // the erase was itself requested.
      RecaptureBackground(window, false, false);
    } else if (id == PIC_CONTROL_MODEL_LAYERS || id == PIC_CONTROL_OPTION_LAYERS) {
      RecaptureBackground(window, true, true);
    }
    // The static class does not erase, whatever the id, because that would cover the background
    // just captured.
    return 1;
  }
  WNDPROC own = pic_GetStaticProc(window);
  return own != nullptr ? CallWindowProcW(own, window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LONG_PTR pic_PictureClassProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void*)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  if (control == nullptr) return 0;
  if (message == WM_INITDIALOG) {
    // The property is set before the procedure is replaced, so the first message through
    // pic_PictureWndProc already finds its item. The window keeps the bare pointer, so the item
    // must outlive it.
    SetPropW(control, PIC_ITEM_PROPERTY, const_cast<PageItemRecord*>(item));
    (void)pic_SubclassPicture(page, item->controlId);
    return 0;
  }
  if (ctl_IsPageRefresh(message, lParam)) {
    (void)pic_RedrawPicture(page, item->controlId);
    if ((sheet_GetActiveSettingId(page, item) & 0xFFFF) == SETTING_CLEARED_LABEL) {
      (void)ctl_ShowByState(control, CTL_STATE_HIDDEN);
    } else {
      (void)ctl_ApplyItemState(page, item, nullptr);
    }
    return 0;
  }
  if (IsPaletteMessage(control, message, wParam)) (void)pic_RedrawPicture(page, item->controlId);
  return 0;
}

LONG_PTR pic_HandlePictureItem(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void*)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  const LONG id = item->controlId;
  HMODULE module = sys_GetResourceModule();
  const bool icon = IsOneOf(id, {PIC_CONTROL_BINDING_ICON, PIC_CONTROL_BINDING_ICON_2, PIC_CONTROL_SETTING_ICON,
                                 PIC_CONTROL_SETTING_ICON_2});
  if (message == WM_INITDIALOG) {
    // These controls get no item property here, so pic_PictureWndProc handles them by control id.
    if (IsOneOf(id, {1105, 1187, 1217, 1282, 1285, 1310, 1761, 1762, 1766, 3841, 4026, 4027, 4028, 4308, 4309})) {
      (void)pic_SubclassPicture(page, id);
    }
    return 0;
  }
  if (message == WM_DESTROY) {
    if (icon) pic_ReleaseSettingIcon(GetDlgItem(page, id));
    return 0;
  }
  if (message == WM_NOTIFY && lParam != 0) {
    const int code = static_cast<int>(reinterpret_cast<const NMHDR*>(lParam)->code);
    // The colour balance image is freed when the page is left, applied or reset, and loaded again
    // on the next refresh.
    if (id == PIC_CONTROL_COLOR_BALANCE && (code == kNotifyKillActive || code == kNotifyApply || code == kNotifyReset)) {
      pic_FreeColorBalanceImage(page);
    } else if (code == kNotifyRefresh) {
      if (id == PIC_CONTROL_COLOR_BALANCE) {
        // Refreshes can repeat, so an image that is already loaded is kept.
        if (pic_GetColorBalanceImage(page) == nullptr) (void)pic_LoadColorBalanceImage(module, page);
      } else if (icon) {
        (void)pic_SetSettingIcon(module, page, context->settings, context->printerData, id);
      } else if (id == PIC_CONTROL_MODEL_LAYERS || id == PIC_CONTROL_OPTION_LAYERS) {
        SavedBackground* node = sheet_FindSavedBackground(GetDlgItem(page, id));
        // Setting flag1 makes pic_RedrawPicture take its erasing path, so the layers are drawn
        // over a newly captured background.
        if (node != nullptr) node->flag1 = 1;
        (void)pic_RedrawPicture(page, id);
      }
    }
    return 0;
  }
  if (message == PAGE_MSG_REFRESH) {
    // This list differs from the one at initialisation: these ids are redrawn on the page's own
    // refresh message, others through WM_NOTIFY.
    if (IsOneOf(id, {1187, 1282, 1285, 1310, 1340, 1766})) {
      (void)pic_RedrawPicture(page, id);
    } else if (icon) {
      (void)pic_SetSettingIcon(module, page, context->settings, context->printerData, id);
    }
    return 0;
  }
  if (IsPaletteMessage(GetDlgItem(page, id), message, wParam)) (void)pic_RedrawPicture(page, id);
  return 0;
}
