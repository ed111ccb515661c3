// The reader of a device font's metrics block (the model database's font data after its lead): every read is
// checked against the block, and the width of a character code is looked up in the direct table, the pair
// table, the range table and the array table in turn.
#pragma once

#include "win/types.h"

// The reader and the values it keeps of the block. A read past the block clears `ok` and yields 0.
struct FontMetricsReader {
  const BYTE* block;
  DWORD size;
  DWORD cursor;        // the next byte of a sequential read
  BOOL ok;
  BYTE flagKept;       // bit 0 of the flags
  BYTE firstCode;      // direct width table: first .. last
  BYTE lastCode;
  SHORT value25;
  SHORT value35;       // minus the default width
  SHORT defaultWidth;  // 81 when the block gives 0
  WORD namesOffset;
  WORD widthsOffset;   // 0: no direct table
  LONG fontId;         // parsed from its hexadecimal text; -1 when it is not hexadecimal
  WORD extendedOffset; // 0: no extended tables
  DWORD extendedKept;
  WORD rangesOffset;   // 0: no table of each kind
  WORD arraysOffset;
  WORD pairsOffset;
  DWORD arraysKept;
};

// Opens the reader over `size` bytes of the block and reads the values it keeps. 1, or 0 when any of them lies
// outside the block (the reader is then not ok; what was read stays).
int font_OpenMetrics(const BYTE* block, FontMetricsReader* reader, DWORD size);
// The width of a code, or -1 when no table has it.
LONG font_GetCharWidth(FontMetricsReader* reader, DWORD code);

// Checked reads at an offset of the block: 0 and `ok` cleared when the value does not lie inside it.
BYTE font_MetricsU8(FontMetricsReader* reader, DWORD offset);
WORD font_MetricsU16(FontMetricsReader* reader, DWORD offset);
SHORT font_MetricsI16(FontMetricsReader* reader, DWORD offset);
DWORD font_MetricsU32(FontMetricsReader* reader, DWORD offset);
// The terminated ANSI text at an offset: its length without the terminator, or -1 when it does not end inside
// the block (`ok` cleared). `text` may be null.
LONG font_MetricsText(FontMetricsReader* reader, DWORD offset, const char** text);
// A font id from hexadecimal text (digits 0-9, a-f, A-F, at most 8): the value, or -1 for any other character
// or an empty or too long text.
LONG font_ParseFontId(const char* text, LONG length);
