// Font helpers of the pages that let a user pick a font (the screen's TrueType families joined with the model's
// device fonts, the resolution of a font name to a screen font), the icon refresh of icon items, bitmap
// overlays on a page and the range text of numeric items.
#pragma once

#include "win/records.h"
#include "win/types.h"

struct DriverContext;
struct ItemContext;
struct NMHDR;
struct PageItemRecord;
struct SheetState;

constexpr int UIU_FONT_NAME_CHARS = 32;

struct FontNode {
  FontNode* next;
  WCHAR* faceName;      // own copy
  LOGFONTW* logFont;    // own copy, lfWidth 0
};

struct FontList {
  WORD familyCount;
  FontNode* head;
  WORD deviceCount;
  WCHAR (*deviceNames)[UIU_FONT_NAME_CHARS];
};

// The TrueType families of the screen, then the model's device font names (31 characters each, a name equal
// to the one before it skipped). Null on failure; free with uiu_FreeFontList.
[[nodiscard]] FontList* uiu_BuildFontList(DriverContext* context);
void uiu_FreeFontList(FontList* list);

// Match kinds of uiu_ResolveSettingFont.
constexpr WORD UIU_FONT_NONE = 0;
constexpr WORD UIU_FONT_SCREEN = 1;          // a screen font of that face
constexpr WORD UIU_FONT_DEFAULT_FACE = 2;    // no device font of that name; the default face
constexpr WORD UIU_FONT_DEVICE_FACE = 3;     // the screen face of the device font
constexpr WORD UIU_FONT_FALLBACK = 4;        // the default face after all

// Status of uiu_FindLogFontByFace.
constexpr int UIU_FACE_FOUND = 0;
constexpr int UIU_FACE_NULL = 2;
constexpr int UIU_FACE_NO_RECORDS = 10;
constexpr int UIU_FACE_NOT_FOUND = 11;

// The state's enumerated LOGFONTW record of the face (the stamp page's font array).
const LOGFONTW* uiu_FindLogFontByFace(const SheetState* state, LPCWSTR face, int* status);
// The screen face of a device font: the record's own, else strings 731/732 map to 733/734, else 735. 1, 0 for
// a null out or name.
int uiu_MapDeviceFontFace(HMODULE resource, WCHAR face[UIU_FONT_NAME_CHARS], LPCWSTR deviceName,
                          LPCWSTR screenFace);
// The record the font-name setting resolves to, with the kind, character set and pitch and family.
const LOGFONTW* uiu_ResolveSettingFont(HWND pageWindow, const SheetState* state, WORD settingId, WORD* kind,
                                       BYTE* charset, BYTE* pitchFamily);

// The icon an item shows: (context, setting id, control id, out icon id); 0 when it answered.
using UiuIconCallback = int (*)(ItemContext* context, WORD settingId, LONG controlId, LONG* iconId);
constexpr int UIU_NOTIFY_REFRESH = -200;
constexpr UINT UIU_MESSAGE_REFRESH = 2524;
// On a page refresh sets the icon the callback names on the item's control. Null in every case.
LONG_PTR uiu_RefreshItemIcon(ItemContext* context, UINT message, WPARAM unused, const NMHDR* notify,
                             const PageItemRecord* item, UiuIconCallback callback);

// A visible bitmap "STATIC" child over the reference control's rectangle (or at the position and size). 1, 0
// when the resource module or the window cannot be had.
int uiu_CreateStaticOverlay(HWND pageWindow, LONG controlId, LONG referenceId, const POINT* position,
                            const SIZE* size, DWORD exStyle);

// "(first - second unit)" through string 730 into the caller's buffer of `capacity` characters. 1, 0 when a
// number cannot be formatted or the text does not fit.
int uiu_FormatRangeText(HMODULE resource, LONG first, LONG second, WORD digits, int unit, WCHAR* out,
                        int capacity);
