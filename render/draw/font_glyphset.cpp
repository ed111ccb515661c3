// The shared glyph set of the codes 0-255 and its lock.
#include "render/draw/font_glyphset.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "render/draw/font_device.h"
#include "settings/process_services.h"
#include "win/ddi_services.h"

namespace {

// Builds, keeps and frees the FD_GLYPHSET blocks that map characters to glyph handles. Two sets
// live in globals: one the engine computes at init, and one parsed from a resource on first
// request and then extended with characters that print as others. Both globals are touched under
// one lock, which init creates first and the free deletes last. A set assembled here is one
// allocation holding header, runs and handles, so a single EngFreeMem releases it.
constexpr INT kCodePage = 0;  // the codes are taken as they are
constexpr INT kFirstCode = 0;
constexpr INT kCodeCount = 256;

constexpr int kShiftJisResourceType = 260;
constexpr int kShiftJisResourceId = 6;
constexpr ULONG kResourceHeadBytes = 16;
constexpr ULONG kResourceRunBytes = 8;
constexpr ULONG kCodeSpace = 0x10000;

FD_GLYPHSET* g_sharedGlyphSet;    // guarded by the glyph-set lock
FD_GLYPHSET* g_shiftJisGlyphSet;  // likewise; read once
bool g_shiftJisTried;

// Assembles little-endian bytes one at a time, so the data needs no alignment. The top byte is
// widened to DWORD before its shift, which keeps it out of the int sign bit.
DWORD ReadU32(const BYTE* p) { return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<DWORD>(p[3]) << 24); }
WORD ReadU16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Holds the glyph-set lock for a scope; a lock that does not exist makes it a no-op.
class GlyphSetGuard {
 public:
  GlyphSetGuard() { sys_LockGlyphSet(); }
  ~GlyphSetGuard() { sys_UnlockGlyphSet(); }
  // A copy would release the lock a second time when it is destroyed.
  GlyphSetGuard(const GlyphSetGuard&) = delete;
  GlyphSetGuard& operator=(const GlyphSetGuard&) = delete;
};

}  // namespace

int font_InitSharedGlyphSet()
{
  // Without its lock the set would be shared unguarded: that counts as a failure.
  if (!sys_InitGlyphSetLock()) return 0;
  GlyphSetGuard guard;
  // A repeated init keeps the existing set, so pointers already handed out stay valid.
  if (g_sharedGlyphSet == nullptr) g_sharedGlyphSet = EngComputeGlyphSet(kCodePage, kFirstCode, kCodeCount);
  return g_sharedGlyphSet != nullptr ? 1 : 0;
}

void font_FreeSharedGlyphSet()
{
  {
    GlyphSetGuard guard;
    EngFreeMem(g_sharedGlyphSet);
    g_sharedGlyphSet = nullptr;
    EngFreeMem(g_shiftJisGlyphSet);
    g_shiftJisGlyphSet = nullptr;
    // Clearing the flag lets the next enable read the resource again.
    g_shiftJisTried = false;
  }
  // The guard sits in its own inner scope because it must have released the lock before the lock
  // is deleted.
  sys_DeleteGlyphSetLock();
}

FD_GLYPHSET* font_GetSharedGlyphSet()
{
  GlyphSetGuard guard;
  return g_sharedGlyphSet;
}

FD_GLYPHSET* font_GlyphSetFromResource(const BYTE* data, ULONG size)
{
  if (data == nullptr || size < kResourceHeadBytes) return nullptr;
  const DWORD runs = ReadU32(data + 12);
  // Dividing the remaining size keeps the later multiplication from overflowing. With a size of
  // 40, 24 bytes follow the head, so at most 3 runs pass and their handles would start at 40.
  if (runs > (size - kResourceHeadBytes) / kResourceRunBytes) return nullptr;
  const ULONG handlesAt = kResourceHeadBytes + runs * kResourceRunBytes;
  ULONG handles = 0;
  for (DWORD i = 0; i < runs; ++i) {
    const BYTE* run = data + kResourceHeadBytes + i * kResourceRunBytes;
    const ULONG first = ReadU16(run);
    const ULONG count = ReadU16(run + 2);
    // A run may end exactly at 0xFFFF: first 0xFFFF with count 1 passes, while count 2 is refused
    // because its last code would no longer fit a WCHAR.
    if (first + count > kCodeSpace) return nullptr;
    handles += count;
  }
  if (handles > (size - handlesAt) / sizeof(DWORD)) return nullptr;
  // FD_GLYPHSET declares one run in its own body, so space for one is kept even when there are
  // none.
  const size_t runBytes = (runs > 0 ? runs : 1) * sizeof(WCRUN);
  const size_t handlesStart = offsetof(FD_GLYPHSET, awcrun) + runBytes;
  const size_t total = handlesStart + static_cast<size_t>(handles) * sizeof(HGLYPH);
  auto* bytes = static_cast<BYTE*>(EngAllocMem(0, static_cast<ULONG>(total), 0));
  if (bytes == nullptr) return nullptr;
  std::memset(bytes, 0, total);
  auto* set = reinterpret_cast<FD_GLYPHSET*>(bytes);
  // The set's own size is what it now takes, whatever the image claimed.
  set->cjThis = static_cast<ULONG>(total);
  set->flAccel = ReadU32(data + 4);
  set->cGlyphsSupported = ReadU32(data + 8);
  set->cRuns = runs;
  auto* runsOut = reinterpret_cast<WCRUN*>(bytes + offsetof(FD_GLYPHSET, awcrun));
  auto* out = reinterpret_cast<HGLYPH*>(bytes + handlesStart);
  ULONG at = 0;
  for (DWORD i = 0; i < runs; ++i) {
    const BYTE* run = data + kResourceHeadBytes + i * kResourceRunBytes;
    WCRUN& r = runsOut[i];
    r.wcLow = ReadU16(run);
    r.cGlyphs = ReadU16(run + 2);
    // The runs hold absolute pointers into this same block, so the set cannot be copied or moved
    // bytewise.
    r.phg = out + at;
    // The index carries on from run to run: runs of 3 and 2 glyphs take handles 0-2 and 3-4.
    for (ULONG k = 0; k < r.cGlyphs; ++k, ++at) out[at] = ReadU32(data + handlesAt + at * sizeof(DWORD));
  }
  return set;
}

FD_GLYPHSET* font_WithPrintedCharacters(FD_GLYPHSET* set, BYTE charset)
{
  if (set == nullptr) return nullptr;
  std::vector<std::pair<WCHAR, HGLYPH>> glyphs;
  const auto* runs = reinterpret_cast<const WCRUN*>(reinterpret_cast<const BYTE*>(set) + offsetof(FD_GLYPHSET, awcrun));
  for (ULONG i = 0; i < set->cRuns; ++i) {
    for (ULONG k = 0; k < runs[i].cGlyphs; ++k) glyphs.emplace_back(static_cast<WCHAR>(runs[i].wcLow + k), runs[i].phg[k]);
  }
  // The binary search in find depends on this order. Searching with handle 0 lands on the first
  // entry of a character, whatever its handle.
  std::sort(glyphs.begin(), glyphs.end());
  const auto find = [&glyphs](WCHAR c) {
    const auto at = std::lower_bound(glyphs.begin(), glyphs.end(), std::make_pair(c, HGLYPH{0}));
    return at != glyphs.end() && at->first == c ? at : glyphs.end();
  };
  std::vector<std::pair<WCHAR, HGLYPH>> added;
  // The counter is wider than WCHAR so that the loop can end after 0xFFFF. Additions are collected
  // apart, since inserting into glyphs here would break the order find needs. For SHIFTJIS, 0xA5
  // prints as 0x5C: if the set has 0x5C but not 0xA5, then 0xA5 is added with the handle of 0x5C.
  for (ULONG c = 0; c < kCodeSpace; ++c) {
    const WCHAR printed = font_FaceCharacter(charset, static_cast<WCHAR>(c));
    if (printed == c || find(static_cast<WCHAR>(c)) != glyphs.end()) continue;
    const auto as = find(printed);
    if (as != glyphs.end()) added.emplace_back(static_cast<WCHAR>(c), as->second);
  }
  if (added.empty()) return set;
  glyphs.insert(glyphs.end(), added.begin(), added.end());
  std::sort(glyphs.begin(), glyphs.end());
  ULONG runCount = 0;
  // A run starts at the first character and after each gap, so 0x20, 0x21, 0x5C, 0xA5 make three
  // runs. The fill loop below must split by the same test, or it would step past the run array.
  for (size_t i = 0; i < glyphs.size(); ++i) runCount += i == 0 || glyphs[i].first != glyphs[i - 1].first + 1 ? 1 : 0;
  const size_t handlesStart = offsetof(FD_GLYPHSET, awcrun) + runCount * sizeof(WCRUN);
  const size_t total = handlesStart + glyphs.size() * sizeof(HGLYPH);
  auto* bytes = static_cast<BYTE*>(EngAllocMem(0, static_cast<ULONG>(total), 0));
  if (bytes == nullptr) return set;  // the set as read still serves
  std::memset(bytes, 0, total);
  auto* out = reinterpret_cast<FD_GLYPHSET*>(bytes);
  out->cjThis = static_cast<ULONG>(total);
  out->flAccel = set->flAccel;
  out->cGlyphsSupported = static_cast<ULONG>(glyphs.size());
  out->cRuns = runCount;
  auto* outRuns = reinterpret_cast<WCRUN*>(bytes + offsetof(FD_GLYPHSET, awcrun));
  auto* handles = reinterpret_cast<HGLYPH*>(bytes + handlesStart);
  ULONG run = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (i != 0 && glyphs[i].first != glyphs[i - 1].first + 1) ++run;
    WCRUN& r = outRuns[run];
    // A null phg marks a run not started yet, which relies on the block having been zeroed.
    if (r.phg == nullptr) {
      r.wcLow = glyphs[i].first;
      r.phg = handles + i;
    }
    ++r.cGlyphs;
    handles[i] = glyphs[i].second;
  }
  // The old set can go only now, as its flAccel was still read above. The caller must use the
  // returned pointer from here on.
  EngFreeMem(set);
  return out;
}

FD_GLYPHSET* font_GetShiftJisGlyphSet()
{
  GlyphSetGuard guard;
  if (!g_shiftJisTried) {
    ULONG size = 0;
    const auto* data = static_cast<const BYTE*>(
        EngFindResource(sys_GetResourceModule(), kShiftJisResourceId, kShiftJisResourceType, &size));
    // A resource module that is not there yet is asked again; a resource that was read is never read again.
    g_shiftJisTried = data != nullptr;
    // Null data gives a null set, which passes through both calls. Data that was found but is
    // malformed also leaves null, and that result is kept until the free.
    g_shiftJisGlyphSet = font_WithPrintedCharacters(font_GlyphSetFromResource(data, size), kCharsetShiftJis);
  }
  return g_shiftJisGlyphSet;
}
