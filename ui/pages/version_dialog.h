// The version information dialog: the model's title in a large bold font, the driver and model-database versions
// with two descriptive lines, and a comment made of a resource text and the model configuration's comment.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

struct ModelDatabase;

constexpr LONG VERSION_PAGE = 8;
constexpr LONG VERSION_TEMPLATE = 510;

// Controls.
constexpr LONG VERSION_TITLE = 1215;
constexpr LONG VERSION_TEXT = 1213;
constexpr LONG VERSION_COMMENT = 1761;
constexpr LONG VERSION_CAPABILITY_ITEM = 1217;
constexpr int VERSION_CAPABILITY_BIT = 60;

// Resource strings and model header strings.
constexpr UINT VERSION_STRING_DRIVER = 490;
constexpr UINT VERSION_STRING_COMMENT = 491;
constexpr UINT VERSION_STRING_LANGUAGE = 5146;
constexpr UINT VERSION_STRING_LINE = 1815;
constexpr UINT VERSION_STRING_TITLE_FACE = 5182;
constexpr UINT VERSION_STRING_TITLE_SIZE = 5183;
constexpr UINT VERSION_STRING_TEXT_FACE = 5185;
constexpr UINT VERSION_STRING_TEXT_SIZE = 5186;
constexpr UINT VERSION_STRING_CHARSET = 1790;
constexpr WORD VERSION_HEADER_MAKER = 31;
constexpr WORD VERSION_HEADER_LAST_LINE = 32;
constexpr WORD VERSION_HEADER_TITLE = 38;

// The comment's room, terminator excluded.
constexpr int VERSION_COMMENT_CHARS = 392;
// The driver's build text.
inline constexpr WCHAR VERSION_BUILD_TEXT[] = u"02070202";

// The model-database version as shown: only the build when the version is 2.7.x, else the whole packed number.
DWORD dlg_ShownDatabaseVersion(DWORD packedVersion);
// String 490 filled with the driver version, the model-database version, the name of the language string 5146
// gives by number (the number when the system has no name for it), the window classification and the build
// text, as a new text (GlobalFree). 0 when a string cannot be loaded.
int dlg_BuildDriverVersionText(ModelDatabase* model, WCHAR** text, int classification);
// "%s %s\n%s\n\n%s": model header string 31, the driver version text ("." appended for classification 0),
// string 1815 and model header string 32, as a new text. 0 when a part is missing.
int dlg_BuildVersionText(HWND dialog, ModelDatabase* model, WCHAR** text);
// String 491 and the model configuration's comment, joined by CR LF when both are there, within
// VERSION_COMMENT_CHARS characters. 1 with a text, 0 when neither is there (out empty).
int dlg_BuildVersionComment(HWND dialog, WCHAR* out, int capacity);
// Overrides of a font from the resource strings: face, size in points (height -(size x dpi / 72)) and the
// character set of string 1790 unless it is 128; each only when its string can be loaded.
void dlg_ApplyVersionFont(void* unused, LOGFONTW* font, UINT faceId, UINT sizeId, int pixelsPerInch);

// The dialog procedure of the version dialog (a modal sub-dialog).
INT_PTR dlg_VersionDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
