// Which device face may print a TrueType face instead: the built-in tables of alias face names (the current
// one chosen at document start under lock 3), and the scoring over the device faces by the font
// substitution table's entry or by family.
#pragma once

#include "render/draw/font_device.h"
#include "win/ddi.h"
#include "win/types.h"

struct ModelDatabase;
struct RenderPdev;

// The TrueType face as the scoring sees it.
struct SubstituteFace {
  const WCHAR* name;  // family name; may be null or empty
  BYTE charset;
  BYTE pitchAndFamily;
  WORD weight;
  BOOL italic;        // simulated or the face's own
};

// Makes the 7-group (0) or the 15-group (1) alias table current. 1, or 0 for another value.
int font_SelectSubstitutionTable(DWORD which);
// The table the model asks for at document start: capability 2048 -> 15 groups; else capability 4096 -> 7
// groups; else 15 groups.
DWORD font_AliasTableOfModel(ModelDatabase* model);
// Query 1: the group count of the current table (the 15-group one when none was chosen). Query 2: a copy of
// name `name` of group `group` (both 0-based) into `out` (`room` characters with the terminator), 0 past the
// group's last name. 0 for a group past the last.
int font_GetAlias(DWORD query, DWORD group, DWORD name, WCHAR* out, DWORD room);

// The device face (index into `names`) for the face: by the substitution table's entry for the face name,
// else, when `byFamily` is set, by family and aliases. kNoSubstitute when none fits.
WORD font_FindSubstitute(const DeviceFontName* names, DWORD count, const WCHAR* subTable, const SubstituteFace& face,
                         BOOL byFamily);
// The substitute of a TrueType font on this PDEV as the settings allow it (setting 17 = 3 with setting 292 = 2:
// the table alone; with 292 = 0: the table, then the family): the index in the PDEV's whole device font list,
// or kNoSubstitute.
WORD txt_FindSubstituteFont(RenderPdev* pdev, FONTOBJ* font);
