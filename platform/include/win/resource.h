// Resources: the resource container (.xrs) layout, finding and loading resources, string tables, and the
// in-memory bitmap, icon and menu records that LoadBitmapW / LoadIconW / LoadMenuW answer.
//
// Where resources live
//   - A resource file (`mirelres.xrs`, the model string libraries) is one container, loaded with
//     LoadLibraryExW(..., LOAD_LIBRARY_AS_DATAFILE or DONT_RESOLVE_DLL_REFERENCES); no code runs.
//   - A shared object carries its own resources as the same container bytes in the ELF section
//     ".mirel.rsrc" (made by rescomp's --embed output, compiled into the module). The loader reads the section
//     from the module's file through the section headers, so a module loaded as a data file is never run.
//
// Container layout (little-endian; every offset is from the start of the container):
//   XRS_HEADER at 0; `entryCount` XRS_ENTRY records at `entriesOffset`, sorted by (type, name, language) with
//   ordinals before names; names are UTF-16 texts with a terminator, stored upper case; resource data is
//   4-byte aligned. A reader refuses a container whose header, directory, names or data leave `fileSize` or
//   the bytes it was given.
//
// Resource data by type
//   RT_STRING      blocks of 16 strings as Windows stores them: block id = string id / 16 + 1, each string a
//                  WORD length in characters followed by that many UTF-16 characters (no terminator).
//   RT_DIALOG      XRS_DIALOG_HEADER, then `controlCount` XRS_DIALOG_CONTROL at `controlsOffset`, then the
//                  texts. Offsets in a dialog are from the start of the dialog resource; text offset 0 = none.
//                  Coordinates are dialog units. Read it with plat_ReadDialogTemplate / plat_ReadDialogControl,
//                  which check every offset and terminator.
//   RT_MENU        XRS_MENU_HEADER, then `itemCount` XRS_MENU_ITEM in pre-order: a popup (MF_POPUP) is followed
//                  by its items at depth + 1.
//   RT_BITMAP      a packed DIB: BITMAPINFOHEADER, colour table, bits (a .bmp file without its 14-byte header).
//   RT_ICON        one icon image as in an .ico file (a DIB of double height with its AND mask, or PNG bytes).
//   RT_GROUP_ICON  GRPICONDIR: WORD 0, WORD 1, WORD count, then count 14-byte GRPICONDIRENTRY whose last WORD
//                  is the RT_ICON id of the image.
//   RT_RCDATA and numbered or named types: the bytes as given.
#pragma once

#include "win/records.h"
#include "win/types.h"

// Resource types as Windows numbers them.
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

constexpr WORD XRS_TYPE_BITMAP = 2;
constexpr WORD XRS_TYPE_ICON = 3;
constexpr WORD XRS_TYPE_MENU = 4;
constexpr WORD XRS_TYPE_DIALOG = 5;
constexpr WORD XRS_TYPE_STRING = 6;
constexpr WORD XRS_TYPE_RCDATA = 10;
constexpr WORD XRS_TYPE_GROUP_ICON = 14;

// Languages.
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))

// Menu item flags, as Windows numbers them.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

// ---- Container records -------------------------------------------------------------------------------------

constexpr BYTE XRS_MAGIC[4] = {'M', 'X', 'R', 'S'};
constexpr WORD XRS_VERSION = 1;

struct XRS_HEADER {
  BYTE magic[4];        // "MXRS"
  WORD version;         // XRS_VERSION; a reader refuses a higher one
  WORD headerSize;      // sizeof(XRS_HEADER); a reader skips bytes it does not know
  DWORD fileSize;       // size of the whole container
  DWORD entryCount;
  DWORD entriesOffset;  // the directory
  DWORD reserved[3];
};
static_assert(sizeof(XRS_HEADER) == 32);
static_assert(offsetof(XRS_HEADER, fileSize) == 8 && offsetof(XRS_HEADER, entryCount) == 12);
static_assert(offsetof(XRS_HEADER, entriesOffset) == 16);

struct XRS_ENTRY {
  WORD typeOrdinal;     // RT_* number; 0 when the type is named
  WORD nameOrdinal;     // resource id; 0 when the resource is named
  DWORD typeNameOffset; // UTF-16 upper-case name when typeOrdinal is 0
  DWORD nameOffset;     // UTF-16 upper-case name when nameOrdinal is 0
  WORD language;        // LANGID, 0 = neutral
  WORD reserved;
  DWORD dataOffset;
  DWORD dataSize;
};
static_assert(sizeof(XRS_ENTRY) == 24);
static_assert(offsetof(XRS_ENTRY, language) == 12 && offsetof(XRS_ENTRY, dataOffset) == 16);

constexpr DWORD XRS_DIALOG_SIGNATURE = 0x4744584Du;  // "MXDG"
struct XRS_DIALOG_HEADER {
  DWORD signature;
  DWORD style;
  DWORD exStyle;
  SHORT x, y, cx, cy;    // dialog units
  WORD fontPointSize;    // 0 = system font
  WORD controlCount;
  DWORD captionOffset;   // 0 = no caption
  DWORD fontNameOffset;  // 0 = system font
  DWORD controlsOffset;
  DWORD reserved;
};
static_assert(sizeof(XRS_DIALOG_HEADER) == 40);
static_assert(offsetof(XRS_DIALOG_HEADER, x) == 12 && offsetof(XRS_DIALOG_HEADER, fontPointSize) == 20);
static_assert(offsetof(XRS_DIALOG_HEADER, captionOffset) == 24 && offsetof(XRS_DIALOG_HEADER, controlsOffset) == 32);

struct XRS_DIALOG_CONTROL {
  DWORD id;
  DWORD style;           // WS_CHILD | WS_VISIBLE are not added: the source states every bit
  DWORD exStyle;
  SHORT x, y, cx, cy;    // dialog units
  DWORD classOffset;     // class name ("BUTTON", "EDIT", "STATIC", "COMBOBOX", "msctls_trackbar32", ...)
  DWORD textOffset;      // 0 = no text
  WORD textOrdinal;      // a resource id in place of the text (a picture of a static control), else 0
  WORD reserved;
};
static_assert(sizeof(XRS_DIALOG_CONTROL) == 32);
static_assert(offsetof(XRS_DIALOG_CONTROL, x) == 12 && offsetof(XRS_DIALOG_CONTROL, classOffset) == 20);

constexpr DWORD XRS_MENU_SIGNATURE = 0x4E4D584Du;  // "MXMN"
struct XRS_MENU_HEADER {
  DWORD signature;
  DWORD itemCount;
  DWORD itemsOffset;
  DWORD reserved;
};
static_assert(sizeof(XRS_MENU_HEADER) == 16);

struct XRS_MENU_ITEM {
  DWORD id;              // command id; 0 for popups and separators
  WORD flags;            // MF_*
  WORD depth;            // 0 for the top level
  DWORD textOffset;      // from the start of the menu resource; 0 = no text
  DWORD reserved;
};
static_assert(sizeof(XRS_MENU_ITEM) == 16);

#pragma pack(push, 2)
struct GRPICONDIRENTRY {
  BYTE bWidth;
  BYTE bHeight;
  BYTE bColorCount;
  BYTE bReserved;
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  WORD nId;
};
#pragma pack(pop)
static_assert(sizeof(GRPICONDIRENTRY) == 14);

// ---- Dialog templates, checked -----------------------------------------------------------------------------

// A dialog template with its texts resolved to pointers into the resource (null when absent). Every text is
// checked to end with a terminator inside the resource.
struct PLAT_DIALOG_INFO {
  DWORD style;
  DWORD exStyle;
  SHORT x, y, cx, cy;
  WORD fontPointSize;
  WORD controlCount;
  LPCWSTR caption;
  LPCWSTR fontName;
};
struct PLAT_DIALOG_CONTROL_INFO {
  DWORD id;
  DWORD style;
  DWORD exStyle;
  SHORT x, y, cx, cy;
  LPCWSTR className;
  LPCWSTR text;
  WORD textOrdinal;
};
// TRUE and the template, or FALSE with ERROR_INVALID_DATA when the bytes are not a sound dialog resource
// (data must be 2-byte aligned, as LockResource answers it).
WINBASEAPI BOOL plat_ReadDialogTemplate(LPCVOID data, DWORD size, PLAT_DIALOG_INFO* dialog);
// Control `index` (0-based) of a dialog resource; FALSE with ERROR_INVALID_DATA for a bad resource or
// ERROR_INVALID_PARAMETER for an index beyond the controls.
WINBASEAPI BOOL plat_ReadDialogControl(LPCVOID data, DWORD size, UINT index, PLAT_DIALOG_CONTROL_INFO* control);

// ---- Finding and loading -----------------------------------------------------------------------------------

// Strings: the text of `id` from the module's string table.
//   capacity 0: *buffer (read as LPCWSTR*) receives a pointer to the read-only text (not terminated), and the
//               length is returned;
//   otherwise:  at most capacity - 1 characters are copied and terminated; a longer string is cut;
//   the result is the number of characters copied (or the length), 0 for a missing or empty string (with
//   ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND when missing) or a bad module.
WINBASEAPI int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity);
// The same in the process's ANSI code page (GetACP); a cut never splits a character. Capacity 0 is refused
// (ERROR_INVALID_PARAMETER): the read-only text exists only in UTF-16.
WINBASEAPI int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int capacity);

// A null module means the program itself. Types and names are MAKEINTRESOURCEW ordinals, "#123" or names
// (compared without case). FindResourceW prefers the neutral language, then the first language held;
// FindResourceExW takes the exact language, then neutral, then the first. Null with
// ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_LANG_NOT_FOUND.
WINBASEAPI HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
WINBASEAPI HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// Calls `callback` once for each name of the type the module holds, in the container's order: an ordinal as
// MAKEINTRESOURCEW, a name as its upper-case text; the callback's FALSE stops the walk. FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module holds nothing of the type, or ERROR_RESOURCE_DATA_NOT_FOUND.
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
WINBASEAPI BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param);
// The data stay valid while the module is loaded; LockResource answers a 4-byte aligned, read-only pointer.
WINBASEAPI HGLOBAL LoadResource(HMODULE module, HRSRC resource);
WINBASEAPI LPVOID LockResource(HGLOBAL data);
WINBASEAPI DWORD SizeofResource(HMODULE module, HRSRC resource);
WINBASEAPI BOOL FreeResource(HGLOBAL data);

// ---- Bitmap, icon and menu records -------------------------------------------------------------------------
// LoadBitmapW / LoadIconW / LoadMenuW answer handles to these records; each owns a copy of its bytes and
// lives until released, independent of the module. The GDI and USER families build on them.

constexpr DWORD PLAT_BITMAP_SIGNATURE = 0x4D425850u;  // "PXBM"
struct PLAT_BITMAP {
  DWORD signature;
  LONG width;
  LONG height;             // as in the header: negative for a top-down DIB
  WORD planes;
  WORD bitCount;
  DWORD dibSize;           // bytes at dib
  BYTE* dib;               // packed DIB: BITMAPINFOHEADER, colour table, bits
};

constexpr DWORD PLAT_ICON_SIGNATURE = 0x4E435850u;  // "PXCN"
struct PLAT_ICON {
  DWORD signature;
  LONG width;
  LONG height;
  WORD bitCount;
  WORD reserved;
  DWORD imageSize;
  BYTE* image;             // the RT_ICON image (DIB with its mask, or PNG bytes)
};

constexpr DWORD PLAT_MENU_SIGNATURE = 0x4E4D5850u;  // "PXMN"
struct PLAT_MENU_ITEM {
  UINT id;
  UINT flags;              // MF_*
  HMENU popup;             // the sub-menu of an MF_POPUP item, owned by this menu
  LPCWSTR text;            // null for a separator
};
struct PLAT_MENU {
  DWORD signature;
  UINT itemCount;
  PLAT_MENU_ITEM* items;
};

// Null with the last error of FindResourceW, or ERROR_INVALID_DATA for a malformed resource.
WINBASEAPI HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
// The image of the group whose size is nearest 32 x 32.
WINBASEAPI HICON LoadIconW(HINSTANCE module, LPCWSTR name);
WINBASEAPI HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
WINBASEAPI BOOL DestroyIcon(HICON icon);
WINBASEAPI BOOL DestroyMenu(HMENU menu);
// The release of a bitmap from LoadBitmapW (DeleteObject of the GDI family calls it for these bitmaps).
WINBASEAPI BOOL plat_DeleteBitmap(HBITMAP bitmap);
// The records behind the handles; null (ERROR_INVALID_HANDLE) for a handle of another kind.
WINBASEAPI const PLAT_BITMAP* plat_GetBitmapRecord(HBITMAP bitmap);
WINBASEAPI const PLAT_ICON* plat_GetIconRecord(HICON icon);
WINBASEAPI const PLAT_MENU* plat_GetMenuRecord(HMENU menu);

// ---- Layer controls ----------------------------------------------------------------------------------------

// The container bytes of a loaded module (its embedded section or its file), for tools and tests; null with
// ERROR_RESOURCE_DATA_NOT_FOUND when it has none.
WINBASEAPI const BYTE* plat_GetModuleResources(HMODULE module, DWORD* size);
// Checks container bytes as the loader does: TRUE when sound, else FALSE with ERROR_BAD_FORMAT.
WINBASEAPI BOOL plat_CheckResourceContainer(const BYTE* data, DWORD size);
