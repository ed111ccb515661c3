// Font families installed on the machine: EnumFontFamiliesW over fontconfig, with a seam that sets the list.
#pragma once

#include "win/records.h"
#include "win/types.h"

// Font types of the enumeration.
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

constexpr int LF_FULLFACESIZE = 64;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60 && offsetof(TEXTMETRICW, tmFirstChar) == 44);

struct ENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
};
static_assert(sizeof(ENUMLOGFONTW) == 284 && offsetof(ENUMLOGFONTW, elfFullName) == 92);

using FONTENUMPROCW = int(CALLBACK*)(const LOGFONTW* logFont, const TEXTMETRICW* textMetric, DWORD fontType,
                                     LPARAM lParam);

// Null family: the callback runs once per family (logFont points to an ENUMLOGFONTW of one of its faces); the
// machine's families are followed by the system faces the layer stands in for (those its font rules know and an
// installed face can draw). A family name: once per face of that family (ignoring case). The answer is the callback's last answer; an
// answer of 0 stops the enumeration. 1 when there is nothing to enumerate. The device context is not read.
WINBASEAPI int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW callback, LPARAM lParam);

// ---- Controls of the layer ----------------------------------------------------------------------------------

// One face of the list a test sets.
struct PLAT_FONT_FACE {
  LPCWSTR family;
  LPCWSTR fullName;
  LPCWSTR style;
  DWORD fontType;  // TRUETYPE_FONTTYPE, DEVICE_FONTTYPE, RASTER_FONTTYPE or 0
};
// Replaces the installed faces by a copy of the list (in enumeration order); null restores the machine's
// faces as fontconfig reports them (TrueType for faces whose format is "TrueType" or "CFF").
WINBASEAPI void plat_SetFontFaces(const PLAT_FONT_FACE* faces, DWORD count);
