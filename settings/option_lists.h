// Option lists of settings (values, texts, icons), paper labels, user paper slots and option pictures.
#pragma once

#include <cstddef>

#include "win/types.h"

struct DriverContext;
struct BITMAPINFO;

// One selectable value. The value slot holds the number in the list's value type, or for texts (type 6) the
// pointer to a copy the list owns (shape-6 lists keep no text values).
struct OptionItem {
  BYTE value[8];
  WCHAR* text;        // owned, or null
  HICON icon;         // owned (DestroyIcon), or null
  HPALETTE palette;   // owned (DeleteObject), or null; only for pictures of 8 bits
};
static_assert(offsetof(OptionItem, value) == 0 && offsetof(OptionItem, text) == 8);

constexpr LONG OPT_ITEMS_NOT_BUILT = -1;

struct OptionList {
  WORD id;
  WCHAR* name;       // the setting's display name, owned, or null
  WORD shape;        // DDM_SHAPE_*
  WORD valueType;
  LONG count;        // OPT_ITEMS_NOT_BUILT until the items exist
  OptionItem* items;
  WORD ownsValueTexts;  // 1 when item value slots hold text copies the list frees
};

// Units of the size texts: inches (else millimetres), and one decimal instead of two in inch mode.
struct UnitFlags {
  DWORD inch;
  DWORD oneDecimal;
};

// A paper named by code, size (0.1 mm) and name.
struct DdmPaperRecord {
  WORD code;
  SHORT width;
  SHORT length;
  WCHAR* name;  // ownership as each function says
};

// Resource strings of the paper labels.
constexpr UINT IDS_PAPER_LABEL_SEPARATOR = 2009;
constexpr UINT IDS_PAPER_SIZE_INCH = 9247;   // two text arguments
constexpr UINT IDS_PAPER_SIZE_MM = 703;      // two text arguments
constexpr int OPT_LABEL_EXTRA_CHARS = 64;    // a label holds the name plus at most this many characters
constexpr int OPT_RESOURCE_TEXT_CHARS = 256; // resource texts of items are loaded into this many characters
constexpr int OPT_USER_PAPER_LABELS = 20;
constexpr WORD OPT_TRAY_PAPER_VALUE = 275;   // the item labelled with a tray's own size settings
constexpr int OPT_USER_PAPER_NAME_BUFFER_CHARS = 15;  // the 30-byte name buffer of ddm_GetUserPaperInfo

// Builds the option list of a setting for the current settings: null when the setting has no descriptor or
// no items, or any step fails. The names are the caller's face names for ids 305 and 358. Free the list
// with ddm_FreeOptionList.
OptionList* ddm_BuildOptionList(HANDLE printer, DriverContext* context, WORD id, HMODULE resource, LONG nameCount,
                                const WCHAR* const* names, void* settings, void* printerData,
                                const UnitFlags* units);
// The head of a setting's option list: its id, shape, display name and option count, without items
// (ddm_OptionListCount answers the count). OPT_HEAD_BUILT with *head set (free it with ddm_FreeOptionList);
// OPT_HEAD_NONE when the setting has no list (no descriptor, no feature in the model, no options);
// OPT_HEAD_FAILED when it could not be built (memory, a database read).
constexpr int OPT_HEAD_BUILT = 1;
constexpr int OPT_HEAD_NONE = 0;
constexpr int OPT_HEAD_FAILED = -1;
[[nodiscard]] int ddm_BuildOptionListHead(HANDLE printer, DriverContext* context, WORD id, HMODULE resource,
                                          void* settings, void* printerData, OptionList** head);
// Frees the name, every item's text, icon and palette, the item value texts the list copied (text lists that
// are not of shape 6), the items and the list. 1, 0 for null.
int ddm_FreeOptionList(OptionList* list);

// Accessors, safe on a null list and an index outside 0 .. count - 1 (then null or 0).
const WCHAR* ddm_OptionListName(const OptionList* list);
WORD ddm_OptionListShape(const OptionList* list);
int ddm_SetOptionListShape(OptionList* list, WORD shape);
LONG ddm_OptionListCount(const OptionList* list);
OptionItem* ddm_OptionListItem(const OptionList* list, LONG index);
const WCHAR* ddm_OptionListText(const OptionList* list, LONG index);
void* ddm_OptionListItemValue(const OptionList* list, LONG index);
HICON ddm_OptionListIcon(const OptionList* list, LONG index);
HPALETTE ddm_OptionListPalette(const OptionList* list, LONG index);
// The first item whose text begins with `text` (case matters); an empty text finds the first item.
OptionItem* ddm_OptionListFindText(const OptionList* list, LPCWSTR text);

// A new text (GlobalFree): the paper's name, string 2009, then its size by string 9247 or 703; null on
// failure. The text holds the name plus at most OPT_LABEL_EXTRA_CHARS characters.
WCHAR* ddm_FormatPaperLabel(HMODULE resource, void* settings, void* printerData, const DdmPaperRecord* paper,
                            const UnitFlags* units);

// The user paper slot whose code equals the value (read by its type): 1 with the width, length and name ids
// and the slot's default name in `name` (cut to nameChars characters with the terminator); 0 otherwise.
int ddm_FindUserPaperSlot(const void* value, WORD type, WORD* widthId, WORD* lengthId, WORD* nameId, WCHAR* name,
                          int nameChars);
// The stored width, length and name of the user paper slot of the value; the name points into the
// PrinterData record. `nameBuffer` (null, or at least OPT_USER_PAPER_NAME_BUFFER_CHARS characters) receives the
// slot's default name, cut to fit. 1, or 0 when the value is no user paper or a read fails.
int ddm_GetUserPaperInfo(void* settings, void* printerData, const void* value, WORD type, DdmPaperRecord* paper,
                         WCHAR* nameBuffer);

// Pictures of options: an icon-style packed DIB of `size` bytes (the header gives twice the image height:
// colour rows then a 1-bit mask). The picture is checked against its size (header, at most 32 x 32 pixels,
// 1, 4, 8, 16, 24 or 32 bits, colour count, rows of both images) and never changed. 1 with the icon and, for
// 8-bit pictures, a palette (destroyed by the caller); 0 on failure (a palette made stays in the output).
int util_CreateIconFromDib(HMODULE resource, const BYTE* dib, DWORD size, HICON* icon, HPALETTE* palette);
// A palette of the DIB's colour table (biClrUsed entries, else 2^bits; none above 8 bits); `size` is the bytes
// readable at `info`. Null when the table does not fit or has no entries.
HPALETTE ddm_CreatePaletteFromDib(const BITMAPINFO* info, DWORD size);

// Preset colours 1-7 (value 8 is the user's own colour). With index -1 the value picks the index. 1 with the
// colour; 0 without writing for value 8, a value outside 1-8 or an index outside 0-6.
int ddm_GetPresetColorRgb(int value, COLORREF* colour, int index);
