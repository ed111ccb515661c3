// Text in the printer's resident fonts: which face and id a text call may use (its own device face, or the
// device face that substitutes a TrueType face), which glyphs the face can print, and the runs of character
// codes (DA, Db, then DC or DD).
#pragma once

#include "render/draw/font_device.h"
#include "win/ddi.h"
#include "win/types.h"

struct CommandContext;
struct RenderPdev;

// What a text call decided once about device fonts.
struct DeviceTextPlan {
  BOOL considered;         // device fonts are tried for this call
  BOOL deviceFont;         // the FONTOBJ is one of the PDEV's device faces
  BOOL glyphIndexOnly;     // setting 17 is 1: TrueType text never goes to a device face
  BYTE charset;            // of the face whose codes are sent
  WORD fontId;             // the id for DA (bit 0 added when sent); 0: no device face applies
  FontMetricsReader reader;  // the applying record's widths (a copy: lookups may clear its ok flag)
  BOOL readerOpen;
  BOOL hasRecord;
  FLOAT matrix[6];         // Db
};

// Fills the plan for a text call on the PDEV. 1, or 0 when the call must fail (a device face the PDEV does not
// have, or a device face whose id is 0).
int txt_PlanDeviceText(RenderPdev* pdev, FONTOBJ* font, DeviceTextPlan* plan);
// 1 when the glyph of Unicode character `character` can be printed with the plan's face: the face's code page has
// a code of its own for the character as the face prints it (not the default character) and the face has a width
// above 0 for it. A device face keeps a character its code page has no answer for at all; a character beyond the
// BMP is no face's.
int txt_CanUseDeviceFont(DeviceTextPlan* plan, char32_t character);
// The code sent for character `wc` whose code in the face is `code` (its glyph handle in a device face's glyph
// set, or its conversion by font_CharCode): U+00A5 and U+00A0 become 0x5C and 0x20 in a SHIFTJIS face; in any
// other face a code above 0xEFFF (a private-use symbol) is cut to its low 12 bits.
WORD txt_DeviceCode(BYTE charset, DWORD code, WCHAR wc);
// One run of device glyphs (codes by txt_DeviceCode): DA, Db, then DC or DD (one DC per glyph when the glyphs are not on one line), in
// pieces of at most 32767 codes. 0, or -1 when a write fails.
int txt_DrawDeviceRun(CommandContext* ctx, const DeviceTextPlan& plan, FLONG accel, const GLYPHPOS* glyphs,
                      const WCHAR* text, ULONG count);
