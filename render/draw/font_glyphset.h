// The process-wide glyph sets: the single-byte codes 0-255, shared by every device font that is not a
// double-byte face, and the SHIFTJIS set read once from the resource module. It lives from the driver's enable to its disable, guarded by the glyph-set lock.
#pragma once

#include "win/ddi.h"

// Creates the glyph-set lock and computes the shared set (codes 0-255) unless it exists already. 1 when both
// the lock and the set are there, 0 when either cannot be made (what was made stays for the free below).
int font_InitSharedGlyphSet();
// Under the lock frees the shared set and forgets it, then deletes the lock.
void font_FreeSharedGlyphSet();
// The shared set, read under the lock; null before the enable or after the free. The set itself is never
// changed while the driver is enabled, so the caller may use it without the lock.
FD_GLYPHSET* font_GetSharedGlyphSet();
// The SHIFTJIS set, read from the resource module (type 260, id 6) on first use and kept until the free; null
// when the resource is missing or malformed. Taken under the lock.
FD_GLYPHSET* font_GetShiftJisGlyphSet();
// The glyph set of a resource image: a head of four u32 (the first three copied into the set, the fourth the
// run count), 8 bytes per run (u16 first code, u16 glyph count, 4 bytes not read), then the u32 glyph handles
// of all runs in order. The counts are checked against the size; null for a malformed image. EngFreeMem frees
// it.
FD_GLYPHSET* font_GlyphSetFromResource(const BYTE* data, ULONG size);
// The set with the characters a face of the charset prints as another one's code (font_FaceCharacter: in a
// SHIFTJIS face the yen sign as 0x5C, the no-break space as the space) added with that one's handle, so that the
// engine measures and hands them as the face prints them. The set given is freed when a new one is made; it is
// handed back as it is when nothing is added or memory is short (null stays null).
FD_GLYPHSET* font_WithPrintedCharacters(FD_GLYPHSET* set, BYTE charset);
