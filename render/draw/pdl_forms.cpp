// Tests that choose the integer or the real form of an operator.
#include "render/draw/pdl_forms.h"

#include <cstdint>

namespace {

constexpr LONG kInt16Min = -32768;
constexpr LONG kInt16Max = 32767;
constexpr LONG kFixMin = -0x80000;  // -32768 pixels in 28.4
constexpr LONG kFixMax = 0x7FFFF;
constexpr LONG kFixFraction = 0xF;
// Advances of 2^31 and more cannot be truncated to an int; they are never whole.
constexpr FLOAT kIntRange = 2147483648.0f;
constexpr FLOAT kAdvanceScale = 10000.0f;

bool FitsWhole(FLOAT x, FLOAT low, FLOAT high) {
  // The range is checked before the cast: converting a float outside int's range (or NaN) is undefined.
  if (!(x >= low && x <= high)) return false;
  return static_cast<FLOAT>(static_cast<int>(x)) == x;
}

bool InInt16(std::int64_t v) { return v >= kInt16Min && v <= kInt16Max; }

}  // namespace

bool pdl_FitsInt16(FLOAT x) { return FitsWhole(x, -32768.0f, 32767.0f); }

bool pdl_FitsInt8(FLOAT x) { return FitsWhole(x, -128.0f, 127.0f); }

bool pdl_IsWholePixelFix(LONG fix) { return (fix & kFixFraction) == 0 && fix >= kFixMin && fix <= kFixMax; }

bool pdl_RectFitsInt16(LONG left, LONG top, LONG right, LONG bottom) {
  return InInt16(left) && InInt16(top) && InInt16(right) && InInt16(bottom);
}

bool pdl_DeltasFitInt16(LONG currentX, LONG currentY, const LONG* xy, DWORD count) {
  if (count > 0 && xy == nullptr) return false;
  std::int64_t px = currentX;
  std::int64_t py = currentY;
  for (DWORD i = 0; i < count; ++i) {
    const std::int64_t x = xy[2 * i];
    const std::int64_t y = xy[2 * i + 1];
    if (!InInt16(x - px) || !InInt16(y - py)) return false;
    px = x;
    py = y;
  }
  return true;
}

bool pdl_IsWholeAdvance(FLOAT advance) {
  if (!(advance > -kIntRange && advance < kIntRange)) return false;
  const FLOAT fraction = advance - static_cast<FLOAT>(static_cast<int>(advance));
  return static_cast<int>(fraction * kAdvanceScale) == 0;
}

bool pdl_GlyphRunIsInteger(LONG x, LONG y, const FLOAT* advances, DWORD count) {
  if (!InInt16(x) || !InInt16(y)) return false;
  if (count > 0 && advances == nullptr) return false;
  for (DWORD i = 0; i < count; ++i) {
    if (!pdl_IsWholeAdvance(advances[i]) || !InInt16(static_cast<int>(advances[i]))) return false;
  }
  return true;
}
