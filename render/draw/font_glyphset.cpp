// The shared glyph set of the codes 0-255 and its lock.
#include "render/draw/font_glyphset.h"

#include "settings/process_services.h"
#include "win/ddi_services.h"

namespace {

constexpr INT kCodePage = 0;  // the codes are taken as they are
constexpr INT kFirstCode = 0;
constexpr INT kCodeCount = 256;

FD_GLYPHSET* g_sharedGlyphSet;  // guarded by the glyph-set lock

// Holds the glyph-set lock for a scope; a lock that does not exist makes it a no-op.
class GlyphSetGuard {
 public:
  GlyphSetGuard() { sys_LockGlyphSet(); }
  ~GlyphSetGuard() { sys_UnlockGlyphSet(); }
  GlyphSetGuard(const GlyphSetGuard&) = delete;
  GlyphSetGuard& operator=(const GlyphSetGuard&) = delete;
};

}  // namespace

int font_InitSharedGlyphSet()
{
  // Without its lock the set would be shared unguarded: that counts as a failure.
  if (!sys_InitGlyphSetLock()) return 0;
  GlyphSetGuard guard;
  if (g_sharedGlyphSet == nullptr) g_sharedGlyphSet = EngComputeGlyphSet(kCodePage, kFirstCode, kCodeCount);
  return g_sharedGlyphSet != nullptr ? 1 : 0;
}

void font_FreeSharedGlyphSet()
{
  {
    GlyphSetGuard guard;
    EngFreeMem(g_sharedGlyphSet);
    g_sharedGlyphSet = nullptr;
  }
  sys_DeleteGlyphSetLock();
}

FD_GLYPHSET* font_GetSharedGlyphSet()
{
  GlyphSetGuard guard;
  return g_sharedGlyphSet;
}
