/*
 * Draws the small page picture that shows how the document's stamp will look. The item handler
 * subclasses the preview controls when the dialog starts, and from then on their WM_PAINT builds
 * the whole picture off screen: palette, page bitmap, then text and frame, copied to the window
 * only when every step succeeded. Settings are read afresh on each paint, so a change shows after
 * a redraw alone. Sizes go from points to device dots to preview pixels through one scale, and
 * text and frame share one placement so that they stay together. The previous window procedure and
 * the saved background hang on the sheet state, which is found through the control's parent.
 */
#include "ui/pages/stamp_preview.h"

#include <cmath>
#include <cstring>
#include <span>

#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_core.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_values.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/user.h"

namespace {

// Ids of the settings the picture depends on. The stamp ids repeat values of the stamp page's
// header, such as 297 for the name and 302 for the frame, so the two sets have to change together.
constexpr WORD kOrientation = 7;
constexpr WORD kResolution = 20;
constexpr WORD kStampName = 297;
constexpr WORD kStampText = 299;
constexpr WORD kStampColour = 301;
constexpr WORD kSeeThrough = 1287;
constexpr WORD kFontName = 305;
constexpr WORD kTextSize = 306;
constexpr WORD kCharWidth = 319;
constexpr WORD kWeight = 307;
constexpr WORD kItalic = 308;
constexpr WORD kAngle = 311;
constexpr WORD kFrameShape = 302;
constexpr WORD kPosition = 303;
constexpr WORD kRepeat = 1288;

// Values of setting 302. pic_DrawStamp refuses others, so a new shape needs a branch there, in
// pic_GetStampFramePoints and in pic_DrawStampFrame.
constexpr LONG kFrameNone = 0;
constexpr LONG kFrameRectangle = 1;
constexpr LONG kFrameEllipse = 2;

// A resolution of 0 or below would divide by zero; the preview then scales as for this one.
constexpr FLOAT kDefaultResolution = 600.0F;
// The high byte that PALETTERGB sets: GDI then matches the colour against the selected logical
// palette, which is why the text colour works only while that palette is selected.
constexpr COLORREF kPaletteRelative = 0x02000000;
// PC_NOCOLLAPSE: the entry gets its own place in the system palette instead of being merged with
// an equal colour already there.
constexpr BYTE kNoCollapse = 0x04;
constexpr int kMonochromeOutput = 1;  // uiu_GetOutputColorMode
// Presets take palette entries 0 to 6 and the stamp's own colour takes entry 7; the lighter copies
// follow in the same order.
constexpr int kPresetColours = 7;
constexpr FLOAT kItalicSlant = 0.2679492F;  // tan 15 degrees
// 64 characters and a terminator; longer stamp text is cut in the preview.
constexpr int kTextChars = 65;

// 106 pixels stand for 202 mm of the page.
constexpr FLOAT kAreaPixels = 106.0F;
constexpr FLOAT kAreaMillimetres = 202.0F;

// A setting of the required type as a slot; false when it cannot be read or has another type.
bool ReadTyped(void* settings, WORD id, WORD wanted, BYTE slot[kDdmValueSlotBytes])
{
  WORD type = 0;
  LONG size = 0;
  std::memset(slot, 0, kDdmValueSlotBytes);
  // The type is checked before the slot is used because its meaning depends on it: a text setting
  // holds a pointer there, which must not be taken for a number.
  return ddm_GetSettingById(id, settings, nullptr, &type, &size, slot) == DDM_OK && type == wanted;
}

// On failure *value keeps what the caller put in it.
bool ReadNumber(void* settings, WORD id, WORD wanted, LONG* value)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  if (!ReadTyped(settings, id, wanted, slot)) return false;
  *value = ddm_TypedValueAsInt(wanted, slot);
  return true;
}

// The stamp's font members (size, width, weight, angle) are kept as the LOGFONTW holds them: signed 32-bit
// integers.
bool ReadFontMember(void* settings, WORD id, LONG* value) { return ReadNumber(settings, id, DDM_FLONG, value); }

// The text of a type-6 setting inside the record; null when it cannot be read.
const WCHAR* ReadText(void* settings, WORD id)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  if (!ReadTyped(settings, id, DDM_WSTR, slot)) return nullptr;
  // The slot holds a pointer, not the characters. Nothing is copied here, so the caller must not
  // free the text and must use it while the record stands.
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text;
}

// Preview pixels per device dot at the record's resolution.
bool ReadScale(void* settings, FLOAT* resolution, FLOAT* scale)
{
  // At 600 dpi, 202 mm are about 4771.7 dots, so the scale is 106 / 4771.7, about 0.0222 pixels
  // per dot. At 300 dpi it is twice that, so the same stamp comes out the same size at either
  // resolution.
  LONG dpi = 0;
  if (!ReadNumber(settings, kResolution, DDM_SHORT, &dpi)) return false;
  *resolution = dpi > 0 ? static_cast<FLOAT>(dpi) : kDefaultResolution;
  *scale = kAreaPixels / (*resolution * kAreaMillimetres / 25.4F);
  return true;
}

// A COLORREF has red in its lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
PALETTEENTRY EntryOf(COLORREF colour)
{
  return PALETTEENTRY{static_cast<BYTE>(colour & 0xFF), static_cast<BYTE>((colour >> 8) & 0xFF),
                      static_cast<BYTE>((colour >> 16) & 0xFF), kNoCollapse};
}

// Halfway to white: 0 becomes 128, 100 becomes 178 and 255 stays 255, so the sum cannot overflow
// the byte.
BYTE Lighter(BYTE channel) { return static_cast<BYTE>(128 + channel / 2); }

bool IsPreviewControl(LONG id)
{
  return id == STAMP_PREVIEW_PAGE_CONTROL || id == STAMP_PREVIEW_DIALOG_CONTROL || id == STAMP_PREVIEW_OTHER_CONTROL;
}

// The state is looked up on the parent, so a preview control has to be a direct child of the page
// window.
SheetState* StateOfControl(HWND control) { return control != nullptr ? sheet_GetPageState(GetParent(control)) : nullptr; }

// The procedure the controls had before the preview's.
WNDPROC PreviousProc(HWND control)
{
  const SheetState* state = StateOfControl(control);
  return state != nullptr ? reinterpret_cast<WNDPROC>(state->stampPreview[0]) : nullptr;
}

// Falls back to DefWindowProcW when no earlier procedure is recorded. The comparison with the
// preview's own procedure prevents endless recursion.
LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  WNDPROC previous = PreviousProc(window);
  if (previous == nullptr || previous == &pic_StampPreviewWndProc) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

// Can be called again for the same control: one that already has the preview's procedure is left
// as it is and counts as success.
int Subclass(HWND page, LONG controlId)
{
  HWND control = GetDlgItem(page, controlId);
  SheetState* state = sheet_GetPageState(page);
  if (control == nullptr || state == nullptr) return 0;
  auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
  if (current == &pic_StampPreviewWndProc) return 1;
  // Stored before the new procedure is set, since messages may need it at once. The slot belongs
  // to the sheet state, not to the control, so the first procedure recorded serves the controls
  // subclassed later too.
  if (state->stampPreview[0] == nullptr) state->stampPreview[0] = reinterpret_cast<void*>(current);
  state->stampPreview[1] = reinterpret_cast<void*>(&pic_StampPreviewWndProc);
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&pic_StampPreviewWndProc));
  return 1;
}

// The GDI objects of one paint, freed together.
struct PaintObjects {
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  HPALETTE palette = nullptr;
  HPALETTE oldMemoryPalette = nullptr;
  HPALETTE oldWindowPalette = nullptr;
  // The paint DC, borrowed from BeginPaint; it is kept only to put its palette back and is not
  // deleted here.
  HDC window = nullptr;

  // Order matters: GDI does not delete a bitmap that is still selected into a DC, and a palette
  // should be out of both DCs before it goes. The null checks let PaintPreview return at any step
  // with only part of the members set.
  ~PaintObjects()
  {
    if (oldWindowPalette != nullptr) SelectPalette(window, oldWindowPalette, FALSE);
    if (oldMemoryPalette != nullptr) SelectPalette(memory, oldMemoryPalette, FALSE);
    if (oldBitmap != nullptr) SelectObject(memory, oldBitmap);
    if (memory != nullptr) DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (palette != nullptr) DeleteObject(palette);
  }
};

// Paints the control into the paint DC; false when nothing may be copied.
bool PaintPreview(HWND control, HDC dc)
{
  HWND page = GetParent(control);
  const SheetState* state = sheet_GetPageState(page);
  void* settings = nullptr;
  void* printerData = nullptr;
  RECT client{};
  if (state == nullptr || !sheet_GetSettingsStores(page, &settings, &printerData) || !GetClientRect(control, &client) ||
      client.right <= 0 || client.bottom <= 0) {
    return false;
  }
  PaintObjects objects;
  objects.window = dc;
  objects.memory = CreateCompatibleDC(dc);
  if (objects.memory == nullptr) return false;
  COLORREF textColour = 0;
  if (!pic_BuildStampPalette(settings, state, &textColour, &objects.palette)) return false;
  // Made compatible with the window's DC, not the memory DC: a new memory DC holds a monochrome
  // bitmap, and a bitmap made from it would have no colours.
  objects.bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
  if (objects.bitmap == nullptr) return false;
  objects.oldBitmap = SelectObject(objects.memory, objects.bitmap);
  if (objects.oldBitmap == nullptr) return false;
  objects.oldMemoryPalette = SelectPalette(objects.memory, objects.palette, FALSE);
  objects.oldWindowPalette = SelectPalette(dc, objects.palette, FALSE);
  // Both DCs need the palette realized before drawing, so that the palette-relative text colour
  // and the final copy map to the same entries on a palette display.
  RealizePalette(objects.memory);
  RealizePalette(dc);

  LONG orientation = 0;
  if (!ReadNumber(settings, kOrientation, DDM_SHORT, &orientation)) return false;
  // The page's own control is filled from the background saved at WM_ERASEBKGND; the others get
  // the button colour.
  const DWORD background =
      GetDlgCtrlID(control) == STAMP_PREVIEW_PAGE_CONTROL ? PIC_FILL_SAVED : PIC_FILL_BUTTON_FACE;
  SIZE areaSize{};
  POINT areaOrigin{};
  if (!pic_DrawStampPage(sys_GetResourceModule(), control, objects.memory, &client, orientation, &areaSize,
                         &areaOrigin, background)) {
    return false;
  }
  if (pic_DrawStamp(objects.memory, page, settings, state, textColour, areaOrigin, areaSize) == 0) return false;
  return BitBlt(dc, 0, 0, client.right, client.bottom, objects.memory, 0, 0, SRCCOPY) != FALSE;
}

}  // namespace

// ---- Parts of the painting -------------------------------------------------------------------------------

int pic_BuildStampPalette(void* settings, const SheetState* state, COLORREF* textColour, HPALETTE* palette)
{
  // Fills the first half with the presets and the stamp's colour and the second with lighter
  // copies, then picks the text colour from it. On success the caller owns *palette and must
  // delete it; on failure there is none to delete.
  if (settings == nullptr || state == nullptr || textColour == nullptr || palette == nullptr) return 0;
  *palette = nullptr;
  const int mode = uiu_GetOutputColorMode(settings, state->driver);
  LONG own = 0;
  if (mode < 0 || !ReadNumber(settings, kStampColour, DDM_ULONG, &own)) return 0;
  LONG seeThrough = 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // Read without demanding a type, unlike the other settings, because only zero or not zero
  // matters.
  if (ddm_GetSettingById(kSeeThrough, settings, nullptr, &type, &size, slot) != DDM_OK) return 0;
  seeThrough = ddm_TypedValueAsInt(type, slot);

  // LOGPALETTE declares a single entry, so the array behind it supplies the room for the rest;
  // CreatePalette reads them as one run.
  struct {
    LOGPALETTE header;
    PALETTEENTRY more[STAMP_PALETTE_ENTRIES - 1];
  } table{};
  table.header.palVersion = 0x300;
  table.header.palNumEntries = STAMP_PALETTE_ENTRIES;
  PALETTEENTRY* entries = table.header.palPalEntry;
  for (int i = 0; i < kPresetColours; ++i) {
    COLORREF preset = 0;
    if (ddm_GetPresetColorRgb(0, &preset, i) != 1) return 0;
    entries[i] = EntryOf(preset);
  }
  entries[kPresetColours] = EntryOf(static_cast<COLORREF>(own) & 0x00FFFFFF);
  for (int i = 0; i < STAMP_PALETTE_LIGHT; ++i) {
    const PALETTEENTRY& dark = entries[i];
    entries[STAMP_PALETTE_LIGHT + i] =
        PALETTEENTRY{Lighter(dark.peRed), Lighter(dark.peGreen), Lighter(dark.peBlue), kNoCollapse};
  }
  // Done after the lighter copies are made, so both halves turn grey. The weights 85, 86 and 85
  // add up to 256, which keeps white at 65280 / 256 = 255.
  if (mode == kMonochromeOutput) {
    for (PALETTEENTRY& entry : std::span(entries, STAMP_PALETTE_ENTRIES)) {
      const auto grey = static_cast<BYTE>(((entry.peRed + entry.peBlue) * 85 + entry.peGreen * 86) / 256);
      entry = PALETTEENTRY{grey, grey, grey, kNoCollapse};
    }
  }
  // A see-through stamp uses the lighter copy of its own colour, which stands in for transparency.
  const PALETTEENTRY& text = entries[seeThrough != 0 ? STAMP_PALETTE_LIGHT + kPresetColours : kPresetColours];
  *palette = CreatePalette(&table.header);
  if (*palette == nullptr) return 0;
  *textColour = kPaletteRelative | RGB(text.peRed, text.peGreen, text.peBlue);
  return 1;
}

// The paper's inside, 2 pixels in from where pic_DrawStampPage puts the bitmap: (40, 5) gives (42,
// 7). An orientation other than 1 counts as turned. The short side must stay equal to kAreaPixels,
// or stamp and page no longer have the same scale.
StampPageArea pic_StampPageArea(LONG orientation)
{
  if (orientation == 1) return StampPageArea{{42, 7}, {106, 151}};
  return StampPageArea{{7, 42}, {151, 106}};
}

// The area is written only on success, and the bitmap and its palette are freed here on each path.
int pic_DrawStampPage(HMODULE resource, HWND control, HDC memoryDc, const RECT* client, LONG orientation,
                      SIZE* areaSize, POINT* areaOrigin, DWORD background)
{
  if (memoryDc == nullptr || client == nullptr || areaSize == nullptr || areaOrigin == nullptr) return 0;
  const bool upright = orientation == 1;
  const UINT bitmapId = upright ? STAMP_BITMAP_UPRIGHT : STAMP_BITMAP_TURNED;
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  if (pic_LoadBitmap(resource, control, bitmapId, &palette, &bitmap) != PIC_OK) {
    if (palette != nullptr) DeleteObject(palette);
    return 0;
  }
  // The entry with a null bitmap ends the list.
  const PreviewLayer layers[] = {{bitmap, upright ? 40 : 5, upright ? 5 : 40}, {nullptr, 0, 0}};
  const int drawn = pic_DrawLayers(resource, control, memoryDc, client, layers, nullptr, 1, 1, background);
  DeleteObject(bitmap);
  if (palette != nullptr) DeleteObject(palette);
  if (drawn != PIC_OK) return 0;
  const StampPageArea area = pic_StampPageArea(orientation);
  *areaSize = area.size;
  *areaOrigin = area.origin;
  return 1;
}

// Starts from the resolved font, for face and character set, and replaces size, width, angle,
// weight and slant with the stamp's settings. The DC is not used.
int pic_BuildStampFont(HDC, void* settings, COLORREF textColour, const LOGFONTW* resolved, LOGFONTW* font,
                       StampPen* pen)
{
  if (settings == nullptr || resolved == nullptr || font == nullptr || pen == nullptr) return 0;
  FLOAT resolution = 0;
  FLOAT scale = 0;
  LONG size = 0;
  LONG width = 0;
  LONG weight = 0;
  LONG angle = 0;
  LONG italic = 0;
  if (!ReadScale(settings, &resolution, &scale) || !ReadFontMember(settings, kTextSize, &size) ||
      !ReadFontMember(settings, kCharWidth, &width) || !ReadFontMember(settings, kWeight, &weight) ||
      !ReadNumber(settings, kItalic, DDM_BYTE, &italic) || !ReadFontMember(settings, kAngle, &angle)) {
    return 0;
  }
  // A stored height is negative as a LOGFONTW's character height is; either sign is the size in points.
  const FLOAT points = size < 0 ? -static_cast<FLOAT>(size) : static_cast<FLOAT>(size);
  const FLOAT height = points * resolution / 72.0F;
  *font = *resolved;
  // For 48 points at 600 dpi, height is 400 dots and 400 * 0.0222 gives 8.9, cut to 8, so lfHeight
  // is -8. The floor of 4 keeps tiny text visible; a height of 0 would make GDI choose a default
  // size instead.
  const FLOAT shown = std::trunc(height * scale);
  font->lfHeight = -static_cast<LONG>(shown > 4.0F ? shown : 4.0F);
  // A width that comes out as 0 makes GDI choose the width that suits the height.
  font->lfWidth = static_cast<LONG>(std::trunc(static_cast<FLOAT>(width) * resolution / 72.0F * scale));
  font->lfEscapement = angle;
  // GDI's compatible graphics mode requires both angles to be equal.
  font->lfOrientation = font->lfEscapement;
  font->lfWeight = weight;
  font->lfItalic = static_cast<BYTE>(italic);
  // The stroke is 6 percent of the text height, at least one pixel: 400 dots give 0.53, cut to 0
  // and raised to 1.
  const FLOAT penWidth = std::trunc(height * 0.06F * scale);
  *pen = StampPen{PS_SOLID, penWidth > 1.0F ? static_cast<LONG>(penWidth) : 1, textColour};
  return 1;
}

// Gives the number of points written: 4 corners in drawing order, 2 opposite corners of the
// circle's bounding box, or 0 for failure or a shape without a frame. `points` needs room for 4.
LONG pic_GetStampFramePoints(const PlacementTransform* placement, void* settings, SIZE box, const StampPen* pen,
                             LONG index, POINT areaOrigin, POINT* points)
{
  LONG shape = 0;
  if (placement == nullptr || pen == nullptr || points == nullptr ||
      !ReadNumber(settings, kFrameShape, DDM_USHORT, &shape)) {
    return 0;
  }
  // The stroke stays inside the box: the frame runs half a pen width in from its edges.
  const FLOAT inset = static_cast<FLOAT>(pen->width) / 2.0F;
  const auto w = static_cast<FLOAT>(box.cx);
  const auto h = static_cast<FLOAT>(box.cy);
  // Maps a point of the stamp's box through copy `index` of the placement, then shifts it from the
  // page area to the bitmap.
  auto place = [&](FLOAT x, FLOAT y, POINT* out) {
    PlacementPoint mapped{};
    if (util_PlacePoint(placement, PlacementPoint{x, y}, index, &mapped) != 0) return false;
    *out = POINT{static_cast<LONG>(mapped.x) + areaOrigin.x, static_cast<LONG>(mapped.y) + areaOrigin.y};
    return true;
  };
  if (shape == kFrameRectangle) {
    const bool placed = place(inset, inset, &points[0]) && place(w - inset, inset, &points[1]) &&
                        place(w - inset, h - inset, &points[2]) && place(inset, h - inset, &points[3]);
    return placed ? 4 : 0;
  }
  if (shape == kFrameEllipse) {
    // The ellipse is a circle, so its box turns with the stamp unchanged: it stands around the mapped centre.
    POINT centre{};
    if (!place(w / 2.0F, h / 2.0F, &centre)) return 0;
    // A box 43 wide with a pen of 1 gives 21.5 - 0.5 = 21, so the circle reaches 21 pixels to each
    // side of the centre.
    const auto radius = static_cast<LONG>(w / 2.0F - inset);
    points[0] = POINT{centre.x - radius, centre.y - radius};
    points[1] = POINT{centre.x + radius, centre.y + radius};
    return 2;
  }
  return 0;
}

int pic_DrawStampFrame(HDC dc, void* settings, HPEN pen, const POINT* points)
{
  LONG shape = 0;
  if (dc == nullptr || pen == nullptr || points == nullptr || !ReadNumber(settings, kFrameShape, DDM_USHORT, &shape)) {
    return 0;
  }
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The hollow brush keeps the frame from painting over the text, which is drawn first.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  BOOL drawn = FALSE;
  if (shape == kFrameRectangle) {
    drawn = Polygon(dc, points, 4);
  } else if (shape == kFrameEllipse) {
    drawn = Ellipse(dc, points[0].x, points[0].y, points[1].x, points[1].y);
  }
  if (oldBrush != nullptr) SelectObject(dc, oldBrush);
  if (oldPen != nullptr) SelectObject(dc, oldPen);
  return drawn != FALSE ? 1 : 0;
}

// Returns 1 also when there is nothing to draw, and 0 only on failure, which keeps PaintPreview
// from copying the picture.
int pic_DrawStamp(HDC dc, HWND page, void* settings, const SheetState* state, COLORREF textColour,
                  POINT areaOrigin, SIZE areaSize)
{
  if (dc == nullptr || settings == nullptr) return 0;
  const WCHAR* name = ReadText(settings, kStampName);
  const WCHAR* stored = ReadText(settings, kStampText);
  if (name == nullptr || stored == nullptr) return 0;
  // No stamp chosen, or one without text: the bare page is a valid picture.
  if (name[0] == 0 || stored[0] == 0) return 1;
  WCHAR text[kTextChars] = {};
  int length = 0;
  while (length < kTextChars - 1 && stored[length] != 0) {
    text[length] = stored[length];
    ++length;
  }

  LONG shape = 0;
  LONG position = 0;
  LONG repeat = 0;
  LONG angle = 0;
  if (!ReadNumber(settings, kFrameShape, DDM_USHORT, &shape) || !ReadNumber(settings, kPosition, DDM_USHORT, &position) ||
      !ReadNumber(settings, kRepeat, DDM_BOOL, &repeat) || !ReadFontMember(settings, kAngle, &angle)) {
    return 0;
  }
  // A frame shape the preview does not know leaves it unpainted.
  if (shape != kFrameNone && shape != kFrameRectangle && shape != kFrameEllipse) return 0;

  WORD kind = 0;
  BYTE charset = 0;
  BYTE pitchFamily = 0;
  const LOGFONTW* resolved = uiu_ResolveSettingFont(page, state, kFontName, &kind, &charset, &pitchFamily);
  LOGFONTW blank{};
  LOGFONTW logFont{};
  StampPen penSpec{};
  if (!pic_BuildStampFont(dc, settings, textColour, resolved != nullptr ? resolved : &blank, &logFont, &penSpec)) {
    return 0;
  }
  HFONT font = CreateFontIndirectW(&logFont);
  HPEN pen = CreatePen(static_cast<int>(penSpec.style), penSpec.width, penSpec.colour);
  if (font == nullptr || pen == nullptr) {
    if (font != nullptr) DeleteObject(font);
    if (pen != nullptr) DeleteObject(pen);
    return 0;
  }
  // The saved state covers font, colours, alignment and clipping. It is restored before the font
  // is deleted, so the font is no longer selected by then.
  const int saved = SaveDC(dc);
  SelectObject(dc, font);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetTextColor(dc, textColour);
  SetBkMode(dc, TRANSPARENT);

  bool ok = false;
  RECT measure{0, 0, 0, 0};
  // Only measures: DT_CALCRECT sets the rectangle and draws nothing.
  if (DrawTextW(dc, text, length, &measure, DT_CALCRECT | DT_NOCLIP) != 0) {
    auto w = static_cast<FLOAT>(measure.right - measure.left);
    const auto h = static_cast<FLOAT>(measure.bottom - measure.top);
    // Slanted letters lean out past the measured width; at a height of 10 this adds about 2.7
    // pixels.
    if (logFont.lfItalic != 0) w += h * kItalicSlant;
    // Copies that run over the paper's edge are cut there instead of spilling onto the background.
    IntersectClipRect(dc, areaOrigin.x, areaOrigin.y, areaOrigin.x + areaSize.cx, areaOrigin.y + areaSize.cy);
    const auto penWidth = static_cast<FLOAT>(penSpec.width);
    FLOAT boxW = w;
    FLOAT boxH = h;
    // The box must hold text and stroke. Text of 40 by 9 with a pen of 1 gets a rectangle of 49 by
    // 11.8, or a circle of 43: the diagonal 41 plus a pen width on both sides.
    if (shape == kFrameRectangle) {
      boxW = 1.2F * w + penWidth;
      boxH = 1.2F * h + penWidth;
    } else if (shape == kFrameEllipse) {
      boxW = std::sqrt(w * w + h * h) + 2.0F * penWidth;
      boxH = boxW;
    }
    PlacementTransform placement{};
    // The stored angle is in tenths of a degree, as in a LOGFONTW, so 450 is passed as 45. With
    // repeat on, the position setting is ignored and 0 goes in its place. A negative result is a
    // failure.
    const LONG items = util_BuildPlacement(static_cast<FLOAT>(areaSize.cx), static_cast<FLOAT>(areaSize.cy), boxW, boxH,
                                           static_cast<SHORT>(angle / 10), static_cast<WORD>(shape),
                                           repeat != 0 ? 0 : static_cast<WORD>(position), &placement);
    ok = items >= 0;
    const SIZE box{static_cast<LONG>(boxW), static_cast<LONG>(boxH)};
    // Centres the text in its box: in the 43 circle above, the 40 by 9 text starts at (1.5, 17).
    const PlacementPoint offset{(boxW - w) / 2.0F, (boxH - h) / 2.0F};
    for (LONG n = 0; ok && n < items; ++n) {
      PlacementPoint at{};
      ok = util_PlacePoint(&placement, offset, n, &at) == 0;
      if (!ok) break;
      TextOutW(dc, static_cast<int>(at.x) + areaOrigin.x, static_cast<int>(at.y) + areaOrigin.y, text, length);
      if (shape == kFrameNone) continue;
      POINT points[4] = {};
      // The same placement and index as the text, so each frame lands around its own copy.
      ok = pic_GetStampFramePoints(&placement, settings, box, &penSpec, n, areaOrigin, points) != 0 &&
           pic_DrawStampFrame(dc, settings, pen, points) != 0;
    }
  }
  RestoreDC(dc, saved);
  DeleteObject(font);
  DeleteObject(pen);
  return ok ? 1 : 0;
}

// ---- The control ------------------------------------------------------------------------------------------

LRESULT pic_StampPreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // BeginPaint has already validated the window, so an earlier procedure that paints through
  // BeginPaint finds nothing left to update and the picture stays.
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (dc != nullptr) (void)PaintPreview(window, dc);
    EndPaint(window, &paint);
    return PassOn(window, message, wParam, lParam);
  }
  if (message == WM_ERASEBKGND && GetDlgCtrlID(window) == STAMP_PREVIEW_PAGE_CONTROL) {
    SheetState* state = StateOfControl(window);
    // The old saved picture goes first, so that the next paint does not fill from a stale
    // background. Returning 1 tells Windows the erasing is done; if saving fails, the message
    // takes the usual way.
    if (state != nullptr) (void)sheet_RemovePictureBuffer(state, STAMP_PREVIEW_PAGE_CONTROL);
    if (pic_SaveControlBackground(window, 0, 0) == PIC_OK) return 1;
  }
  return PassOn(window, message, wParam, lParam);
}

LONG_PTR pic_StampPreviewItemHandler(ItemContext* context, UINT message, WPARAM, LPARAM lParam,
                                     const PageItemRecord* item, const void*)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  const LONG id = sheet_GetItemControlId(item);
  if (message == WM_INITDIALOG) {
    if (IsPreviewControl(id)) (void)Subclass(page, id);
    return 0;
  }
  // The page's refresh message redraws the control of this item; the other-control preview is
  // redrawn on the page's WM_PAINT as well.
  if (ctl_IsPageRefresh(message, lParam) || (message == WM_PAINT && id == STAMP_PREVIEW_OTHER_CONTROL)) {
    (void)pic_RedrawPicture(page, id);
  }
  return 0;
}
