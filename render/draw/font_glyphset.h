// The process-wide glyph set of the single-byte codes 0-255, shared by every device font that is not a
// double-byte face. It lives from the driver's enable to its disable, guarded by the glyph-set lock.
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
