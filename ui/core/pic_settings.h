// Setting pictures and icons: the colour-mode picture, the colour-balance sample recoloured by the colour
// settings, the model's printer picture and its option layers from the model database's picture records, the
// binding and setting icons, and the page-20 preview of the print build. The picture window procedure and the
// picture item handler (pic_core.h) call these by control id; results are the PIC_* codes.
#pragma once

#include "ui/core/pic_core.h"
#include "win/records.h"
#include "win/types.h"

struct SheetState;
struct MdbCondition;
struct ModelDatabase;

// Controls of the setting pictures.
constexpr LONG PIC_CONTROL_COLOR_BALANCE = 1282;
constexpr LONG PIC_CONTROL_COLOR_MODE = 1285;
constexpr LONG PIC_CONTROL_MODEL_PICTURE = 1217;
constexpr LONG PIC_CONTROL_OPTION_LAYERS = 1310;
constexpr LONG PIC_CONTROL_MODEL_LAYERS = 1187;
constexpr LONG PIC_CONTROL_BINDING_ICON = 1199;
constexpr LONG PIC_CONTROL_BINDING_ICON_2 = 1205;
constexpr LONG PIC_CONTROL_SETTING_ICON = 1508;
constexpr LONG PIC_CONTROL_SETTING_ICON_2 = 1531;
constexpr LONG PIC_CONTROL_PAGE20_PREVIEW = 1527;
constexpr UINT PIC_COLOR_BALANCE_BITMAP = 373;

// The colour-balance sample while its page is shown (held by the sheet state): bitmap resource 373 and a
// writable copy of its header and colour table that every paint recolours afresh from the resource's colours.
struct ColorBalanceImage {
  const BITMAPINFO* dib;   // the resource's packed DIB (never written)
  DWORD dibSize;
  BITMAPINFO* copy;        // header and colour table (GlobalFree)
  DWORD colorCount;
};

struct ColorBalanceValues {
  WORD first;              // colour-table entries first .. last
  WORD last;
  SHORT brightness;
  SHORT saturation;
  SHORT contrast;
  SHORT colorMode;         // setting 270
  SHORT setting271;
};

// A range of the sample's colour table and the value set that recolours it (kinds 0-3).
struct ColorRange {
  WORD kind;
  WORD first;
  WORD last;
};
constexpr WORD PIC_COLOR_RANGE_END = 0xFFFF;

// The values of the page-20 preview and the entries they choose.
struct Page20Terms {
  WORD paperClass;  // P, 0x7FFF none
  WORD large;       // W
  WORD f1;
  WORD f2;
  WORD f3;
  WORD binding;     // N
  WORD joint;       // J
  WORD k;
  WORD h;
};
constexpr WORD PIC_INDEX_NONE = 0x7FFF;
struct Page20Indices {
  WORD i[5];
};

// ---- Colour mode ------------------------------------------------------------------------------------------

// The bitmap id of the colour-mode picture for settings 270, 271, 390, 293 and whether the colour-mode list
// offers colour (value 2); 0 when no row fits.
UINT pic_ColorModeBitmapId(LONG colorMode, LONG setting271, LONG setting390, LONG setting293, bool colorOffered);
int pic_BuildColorModePicture(HMODULE module, HWND control, LONG controlId, void* settings, void* printerData,
                              PreviewLayer** layers, HPALETTE* palette);

// ---- Colour balance ---------------------------------------------------------------------------------------

int pic_LoadColorBalanceImage(HMODULE module, HWND page);
void pic_FreeColorBalanceImage(HWND page);
// The same for a sheet state, when its sheet closes without a page left to ask.
void pic_ReleaseColorBalanceImage(SheetState* state);
ColorBalanceImage* pic_GetColorBalanceImage(HWND page);
int pic_ReadColorBalanceValues(WORD kind, void* settings, void* printerData, ColorBalanceValues* values);
// Recolours entries first .. last of `copy` (which has `copyColors` entries) from the same entries of the
// resource DIB (`sourceColors` entries). Only 8-bit images with at least 128 colours are recoloured: anything
// else, or a range outside either table, is refused with PIC_BAD_ARGUMENTS.
int pic_RecolorPaletteRange(const ColorBalanceValues* values, BITMAPINFO* copy, DWORD copyColors,
                            const BITMAPINFO* source, DWORD sourceColors);
int pic_ApplyColorBalanceRange(const ColorRange* range, void* settings, void* printerData, ColorBalanceValues* values,
                               HWND page);
int pic_BuildColorBalancePreview(HMODULE module, HWND control, HWND page, LONG controlId, void* settings,
                                 void* printerData, PreviewLayer** layers, HPALETTE* palette);

// ---- Model pictures ---------------------------------------------------------------------------------------

int pic_LoadModelPicture(HMODULE module, HWND page, HWND control, LONG controlId, SheetState* state,
                         PreviewLayer** layers, HPALETTE* palette);
// 0 holds, 1 does not hold, -1 the setting cannot be read, -2 bad arguments. A condition whose values cannot
// be resolved, or whose elements are narrower than the setting's type, does not hold.
int pic_TestPictureCondition(const MdbCondition* condition, LONG controlId, void* settings, void* printerData,
                             ModelDatabase* reader);
// The walk of a picture record's conditions with their join codes: `test(index)` answers as
// pic_TestPictureCondition (or 1 for a condition that does not apply). 1 draw, 0 do not draw, or the negative
// answer of a test that failed.
using PictureConditionTest = int (*)(void* context, size_t index);
int pic_WalkPictureConditions(const BYTE* joinCodes, size_t count, PictureConditionTest test, void* context);
int pic_AppendDibLayer(HMODULE module, HWND control, const void* data, DWORD size, LONG x, LONG y,
                       PreviewLayer** layers, LONG* capacity, LONG* count, HPALETTE* palette);
int pic_BuildModelLayerPicture(HMODULE module, HWND page, LONG controlId, PreviewLayer** layers, HPALETTE* palette);

// ---- Icons ------------------------------------------------------------------------------------------------

// 1 with the icon of a binding control (1199, 1205) for settings 437 and 267; 0 otherwise.
int pic_GetBindingIconId(LONG setting437, LONG setting267, LONG controlId, UINT* iconId);
int pic_SetSettingIcon(HMODULE module, HWND page, void* settings, void* printerData, LONG controlId);

// ---- Page 20 (print build) --------------------------------------------------------------------------------

// Terms and indices from settings 7, 328, 8, 342, 343, 437, 1329 and 445.
void pic_Page20Terms(LONG orientation, LONG setting328, LONG paper, LONG setting342, LONG setting343,
                     LONG setting437, LONG setting1329, LONG setting445, Page20Terms* terms);
void pic_Page20Indices(const Page20Terms* terms, Page20Indices* indices);
// The chosen entries in drawing order (up to eight, empty entries included); the count.
LONG pic_PickPage20Layers(const Page20Indices* indices, LayerChoice* choices);
int pic_BuildPage20Preview(HMODULE module, HWND page, LONG controlId, PreviewLayer** layers, HPALETTE* palette);
// The PictureSpec of picture 1527 of page 20: masked, over the pattern background.
extern const PictureSpec kPage20PictureSpec;
// Takes the shown icon out of a setting-icon control and releases it (when the page goes).
void pic_ReleaseSettingIcon(HWND control);
