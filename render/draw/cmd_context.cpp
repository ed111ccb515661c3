// The command context: its creation and release, the switches of the job pipeline, the resets at page
// boundaries and the glyph memory it owns.
#include "render/draw/cmd_context.h"

#include <cstring>
#include <new>

namespace {

// Stands above the 24-bit colour range 0x00RRGGBB, so a colour reset to it cannot match a real
// one.
constexpr DWORD kForgotten = 0xFFFFFFFF;
constexpr SHORT kForgottenShort = -1;  // 0xFFFF
constexpr BYTE kNoDash = 255;
// No width or limit a caller sends is negative, so the next one goes out again.
constexpr FLOAT kForgottenWidth = -1.0f;
constexpr FLOAT kForgottenMiter = -1.0f;

// Safe to repeat: the pointer is null after the first call, and null also tells the pattern
// comparison that there is no copy to compare with.
void DropPattern(GraphicsStateCache* c) {
  delete[] c->patternBytes;
  c->patternBytes = nullptr;
}

// The printer's drawing state is unknown after a page boundary or a replay.
void ResetDrawingState(GraphicsStateCache* c) {
  // An all-zero matrix is singular, so a usable transform differs from it and is written again.
  std::memset(c->transform, 0, sizeof c->transform);
  c->lineWidth = kForgottenWidth;
  c->lineJoin = kForgotten;
  c->lineCap = kForgotten;
  c->miterLimit = kForgottenMiter;
  c->pageOptionAI = kForgotten;
  c->fillRule = 0;
  c->paintMode = 0;
  c->rasterOpKind = 0;
  c->colourTarget = 0;
  c->colourKind = 0;
  c->colour = kForgotten;
  c->dashKind = kNoDash;
  DropPattern(c);
  c->backgroundTarget = c->backgroundKind = c->backgroundMode = 0;
  c->backgroundColour = 0;
  c->ffA = c->ffB = kForgotten;
  c->paletteEntries = 0;
  // Kind 0 matches neither palette kind that pdl_BeginImage looks up, so the bytes left in the
  // palette array need no clearing.
  c->paletteKind = 0;
}

void ResetFontFields(GraphicsStateCache* c) {
  c->faKind1 = 0;
  c->faOther = 0;
  c->fontId = 0;
  std::memset(c->fontMatrix, 0, sizeof c->fontMatrix);
  c->fhA = c->fhB = kForgottenShort;
}

}  // namespace

DWORD pdl_GlyphMemorySize(DWORD headerSize, BOOL setting336, BOOL setting1343) {
  // Zero makes pdl_CreateGlyphMemory succeed without building a map.
  if (setting336 || setting1343) return 0;
  const DWORD size = headerSize < kGlyphMemoryMax ? headerSize : kGlyphMemoryMax;
  // The mask rounds down because the unit is a power of two: with 64-byte units, 100000 becomes
  // 99968, which is 1562 units.
  return size & ~(kGlyphBlockUnit - 1);
}

CommandContext* pdl_CreateCommandContext(const PdlWriter* stream, DWORD glyphMemorySize,
                                         const CommandContextSettings* settings) {
  if (stream == nullptr || settings == nullptr) return nullptr;
  auto* ctx = new (std::nothrow) CommandContext{};
  if (ctx == nullptr) return nullptr;
  ctx->pageReset = 1;
  ctx->currentPointKnown = 0;
  ctx->stream = *stream;
  ctx->pdlVersion = settings->pdlVersion;
  // Fixed here for the life of the context, and set before the glyph memory is created because the
  // size limit there depends on it.
  ctx->glyphUnits64 = settings->pdlVersion >= kPdlVersionGlyphUnits64 ? 1 : 0;
  ctx->noGlyphMemory = settings->noGlyphMemory ? 1 : 0;
  ctx->cache = new (std::nothrow) GraphicsStateCache{};
  if (ctx->cache == nullptr) {
    delete ctx;
    return nullptr;
  }
  ctx->cache->valid = 1;
  // No pattern copy exists yet, so on failure deleting the cache and the context releases all that
  // was allocated.
  if (pdl_CreateGlyphMemory(ctx, ctx->noGlyphMemory ? 0 : glyphMemorySize) != 0) {
    delete ctx->cache;
    delete ctx;
    return nullptr;
  }
  return ctx;
}

int pdl_FreeCommandContext(CommandContext* ctx) {
  if (ctx == nullptr) return 0;
  pdl_FreeGlyphMemory(ctx);
  // The cache struct has no destructor, so its pattern copy must go before the struct does.
  if (ctx->cache != nullptr) DropPattern(ctx->cache);
  delete ctx->cache;
  delete ctx;
  return 0;
}

// The answer lets a caller switch the cache off for a while and then put back the earlier setting.
DWORD pdl_EnableStateCache(CommandContext* ctx, DWORD on) {
  const DWORD previous = ctx->cache->valid;
  ctx->cache->valid = on;
  return previous;
}

void pdl_SetPageResetMode(CommandContext* ctx, DWORD /*first*/, DWORD reset) { ctx->pageReset = reset; }

// Changes what pdl_BeginImage tests for palettes; glyphUnits64 keeps the value derived at
// creation, so the glyph operators do not switch in the middle of a job.
void pdl_SetPdlVersion(CommandContext* ctx, DWORD packedVersion) { ctx->pdlVersion = packedVersion; }

int pdl_ResetFontState(CommandContext* ctx) {
  ResetFontFields(ctx->cache);
  return 0;
}

int pdl_EndPageState(CommandContext* ctx) {
  int rc = 0;
  if (ctx->pageReset != 0) {
    // A failure is remembered rather than returned at once, so the font and drawing state are
    // still forgotten.
    if (pdl_ResetGlyphMemory(ctx) != 0) rc = -1;
    ResetFontFields(ctx->cache);
  }
  ResetDrawingState(ctx->cache);
  return rc;
}

// ---- Glyph memory -----------------------------------------------------------------------------------------

int pdl_CreateGlyphMemory(CommandContext* ctx, DWORD size) {
  ctx->glyphMemoryActive = 0;
  // Having no glyph memory is a valid state, not an error; lookups and placements then answer -1.
  if (size == 0) return 0;
  // In 64-byte mode no offset may pass what a 16-bit unit count reaches.
  if (ctx->glyphUnits64 != 0 && size > kGlyphMemoryMax) size = kGlyphMemoryMax;
  ctx->glyphMemory = gmm_Create(size);
  if (ctx->glyphMemory == nullptr) return -1;
  ctx->glyphMemoryActive = 1;
  ctx->glyphMemorySize = size;
  return 0;
}

int pdl_FreeGlyphMemory(CommandContext* ctx) {
  if (ctx->glyphMemoryActive != 0) {
    gmm_Free(ctx->glyphMemory);
    ctx->glyphMemory = nullptr;
    ctx->glyphMemoryActive = 0;
  }
  return 0;
}

int pdl_ResetGlyphMemory(CommandContext* ctx) {
  // The rebuild frees the old map first and creates an empty one of the same size, so offsets
  // handed out earlier no longer name stored glyphs.
  if (ctx->glyphMemoryActive == 0) return 0;
  gmm_Free(ctx->glyphMemory);
  ctx->glyphMemory = gmm_Create(ctx->glyphMemorySize);
  if (ctx->glyphMemory == nullptr) {
    // With the flag cleared, later lookups, placements and the final free skip the null map.
    ctx->glyphMemoryActive = 0;
    return -1;
  }
  return 0;
}

int pdl_HasGlyphMemory(const CommandContext* ctx) { return ctx->glyphMemoryActive != 0 ? 1 : 0; }

// The result is signed and wider than an offset because 0 is a valid position, which leaves -1
// free to mean a miss.
std::int64_t pdl_FindCachedGlyph(CommandContext* ctx, DWORD glyphKey, DWORD fontKey, BYTE kind) {
  if (ctx->glyphMemoryActive == 0) return -1;
  std::uint64_t start = 0;
  if (gmm_Find(ctx->glyphMemory, glyphKey, fontKey, kind, &start) != GlyphMapStatus::Ok) return -1;
  return static_cast<std::int64_t>(start);
}

std::int64_t pdl_PlaceGlyph(CommandContext* ctx, DWORD glyphKey, DWORD fontKey, BYTE kind, DWORD byteSize,
                            DWORD commit) {
  if (ctx->glyphMemoryActive == 0) return -1;
  std::uint64_t start = 0;
  if (gmm_Place(ctx->glyphMemory, glyphKey, fontKey, kind, byteSize, commit != 0, &start) != GlyphMapStatus::Ok) {
    return -1;
  }
  return static_cast<std::int64_t>(start);
}
