// The PDEV's device fonts: the list of the model's type-11 records (duplicates and installed families left
// out), one device font record per offered face (IFIMETRICS, widths, kerning pairs, the raw record and its
// metrics reader) and one name record per listed face for the substitution, the device font id, and the
// default device font for DEVINFO.
#pragma once

#include "render/draw/font_metrics.h"
#include "win/ddi.h"
#include "win/records.h"
#include "win/types.h"

struct RenderPdev;
struct ModelDatabase;
struct ModelRecord;

// Charsets, pitches and families the fonts are sorted by.
inline constexpr BYTE kCharsetAnsi = 0;
inline constexpr BYTE kCharsetDefault = 1;
inline constexpr BYTE kCharsetSymbol = 2;
inline constexpr BYTE kCharsetShiftJis = 128;
inline constexpr BYTE kCharsetHangul = 129;
inline constexpr BYTE kCharsetGb2312 = 134;
inline constexpr BYTE kCharsetBig5 = 136;
inline constexpr BYTE kPitchFixed = 1;
inline constexpr BYTE kPitchVariable = 2;
inline constexpr BYTE kFamilyRoman = 0x10;
inline constexpr BYTE kFamilySwiss = 0x20;
inline constexpr BYTE kFamilyModern = 0x30;
inline constexpr BYTE kFamilyMask = 0xF0;

inline constexpr DWORD kDeviceFontVersion = 0x10000;
inline constexpr DWORD kDeviceFontWidths = 256;
inline constexpr DWORD kFaceNameChars = 32;
inline constexpr WORD kNoSubstitute = 0xFFFF;

// One offered face, in one block on the PDEV heap: this head, then the IFIMETRICS, the kerning pairs (ended by
// a zero pair) and a copy of the raw font data, each at its offset from the head.
struct DeviceFontRecord {
  DWORD version;  // kDeviceFontVersion
  DWORD ifiOffset;
  DWORD ifiSize;
  DWORD kerningOffset;  // 0: no pairs
  DWORD kerningCount;   // without the closing zero pair
  DWORD rawOffset;
  DWORD rawSize;
  DWORD fontId;         // from the record's hexadecimal id text
  BYTE charset;
  BYTE pitchAndFamily;
  WORD recordId;        // the model's record number
  BYTE metrics[52];     // the record's 52-byte metrics block
  WORD widths[kDeviceFontWidths];
  FontMetricsReader reader;  // over the copy of the metrics block
  BOOL readerOpen;
};

// One face of the whole list, as the substitution scores it.
struct DeviceFontName {
  WCHAR face[kFaceNameChars + 1];
  BYTE charset;
  BYTE pitchAndFamily;
  WORD weight;
  BYTE italic;
  DWORD fontId;
};

// The PDEV's tables: the offered faces (engine face index i is records[i - 1]) and the whole list.
struct DeviceFontTable {
  DeviceFontRecord** records;
  DWORD recordCount;
  WORD* offeredIds;
  WORD* allIds;
  DeviceFontName* names;
  DWORD nameCount;
};

IFIMETRICS* font_RecordIfi(DeviceFontRecord* record);
FD_KERNINGPAIR* font_RecordKerning(DeviceFontRecord* record);

// Counts the type-11 records: the offered ones and all. 1, or 0 when a record cannot be read.
int font_CountDeviceFonts(ModelDatabase* model, ModelDatabase* linked, DWORD* offered, DWORD* all);
// Fills the record numbers of the offered faces and of all records (arrays of the counted sizes). A face is
// not offered when its face name equals the previous record's or its wide name is an installed family. 1, or 0
// when a record cannot be read or the counts no longer agree.
int font_ListDeviceFonts(ModelDatabase* model, ModelDatabase* linked, WORD* offeredIds, DWORD offered, WORD* allIds,
                         DWORD all);
// A full copy of record n (type 11), or null; freed with font_FreeFontRecord.
ModelRecord* font_ReadFontRecord(ModelDatabase* model, ModelDatabase* linked, WORD n);
void font_FreeFontRecord(ModelRecord* record);
// The name record of a type-11 record. 1, or 0 when its metrics cannot be read.
int font_MakeNameRecord(const ModelRecord* record, DeviceFontName* name);
// Builds the device font record of a type-11 record on the heap. Null when the record's data is malformed or
// memory runs out.
DeviceFontRecord* font_BuildFontRecord(HANDLE heap, const ModelRecord* record);

// Loads the model's device fonts into the PDEV (table and count). 1, or 0 when the enable must fail (what was
// allocated is freed).
[[nodiscard]] int font_LoadDeviceFonts(RenderPdev* pdev);
// The default font of DEVINFO: face, charset and pitch of the device font whose id is setting 384, 10 points
// at the X resolution, weight 400. 1, or 0 when no device font has that id (the DEVINFO is left as it was).
[[nodiscard]] int font_GetDefaultFont(RenderPdev* pdev, DEVINFO* info);
// Releases what font_LoadDeviceFonts gave the PDEV.
void font_FreeDeviceFonts(RenderPdev* pdev);

// The device font id of record `index` of the whole list (0-based) for the font: the plain id, or with the
// font's italic and bold folded in (below). 1, or 0 for an index outside the list.
int font_GetDeviceFontId(RenderPdev* pdev, FONTOBJ* font, DWORD index, WORD* id, BOOL plain);
// The style bits of a TrueType face on a device id: real italic (FM_SEL_ITALIC without FO_SIM_ITALIC) or
// simulated italic set bit 3; real bold puts usWinWeight / 100 into bits 4-7; simulated bold adds 48, or sets
// bits 4-7 to 0xF when they are already above 0xC.
WORD font_StyleSubstituteId(WORD id, FLONG fontType, const IFIMETRICS* ifi);
// The style bits of a device face: italic (simulated or the face's) sets bit 3, bold adds 48, or sets bits 4-7
// to 0xF when they are already 0xD or more.
WORD font_StyleDeviceId(WORD id, FLONG fontType, const IFIMETRICS* ifi);
// Code pages of the device faces' codes.
inline constexpr UINT kCodePageShiftJis = 932;
inline constexpr UINT kCodePageWestern = 1252;
// The code page a face's codes are in: 932 for SHIFTJIS, CP_SYMBOL for SYMBOL, 1252 for ANSI and DEFAULT (the
// printer's single-byte faces), else the ANSI code page.
UINT font_CodePageOfCharset(BYTE charset);
// The code of a character in a face of the charset, through its code page (one byte, or a lead byte and its
// trail byte as one code); 0 when the code page has no code of its own for it (no best fit, no default), with
// *usedDefault (when given) telling whether the conversion came out as the code page's default character.
int font_CharCode(BYTE charset, WCHAR wc, DWORD* code, BOOL* usedDefault = nullptr);
// The character a face of the charset prints for `wc`: a SHIFTJIS face prints the yen sign as its 0x5C (which is
// its yen) and the no-break space as its space; every other character is itself.
WCHAR font_FaceCharacter(BYTE charset, WCHAR wc);
