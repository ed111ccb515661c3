// Grey tests over RGB and palette pixels, the page colour detection built on them, and the colour census.
#include "render/draw/clr_census.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "win/memory.h"

namespace {

// Allowed spread around the mean of the three bytes, by the mean in steps of 64: bright colours show a tint
// sooner, so the top step is narrower.
constexpr int kToleranceStep = 64;
// The index is the truncated mean divided by 64: a mean of 191.9 still takes the third entry, 192
// takes the last. A mean of three bytes cannot exceed 255, so the index ends at 3, which the
// assertion below ties to the array's length.
constexpr double kTolerance[] = {5, 5, 5, 2};
static_assert(255 / kToleranceStep < static_cast<int>(std::size(kTolerance)));

// Multiplying a grey byte by this repeats it in all three places: 0x80 becomes 0x808080, the value
// an RGB pixel of that grey would have.
constexpr DWORD kGreyToValue = 0x010101;

// Keeps the byte order of its source, so pixels and palette entries must share one order for equal
// colours to count as one.
DWORD ColourValue(const BYTE* p) { return static_cast<DWORD>(p[0]) << 16 | static_cast<DWORD>(p[1]) << 8 | p[2]; }

bool SameBytes(const BYTE* p) { return p[0] == p[1] && p[1] == p[2]; }

bool PixelIsGrey(const BYTE* p, int test)
{
  return test == kGreyTestExact ? SameBytes(p) : clr_IsNearGrey(p[0], p[1], p[2]) == 1;
}

// Names the test that was passed, because clr_CheckGreyForSteps accepts an exact grey but not a
// tolerance grey.
LONG GreyResult(int test) { return test == kGreyTestExact ? kDetectGreyExact : kDetectGreyTolerance; }

// IndexAt reads any depth other than 1 and 4 as whole bytes, so its callers check the depth here
// first.
bool KnownBits(int bits) { return bits == 1 || bits == 4 || bits == 8; }

// Bytes of one row of `bits`-bit pixels, in 64 bits so that no width overflows.
std::uint64_t RowBytes(DWORD width, int bits) { return (static_cast<std::uint64_t>(width) * bits + 7) / 8; }

// Index of pixel `x` in a row of packed indices, most significant bits first.
DWORD IndexAt(const BYTE* row, DWORD x, int bits)
{
  // With 1 bit, pixel 10 is bit 5 of byte 1; with 4 bits, pixel 3 is the low half of byte 1.
  switch (bits) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    default:
      return row[x];
  }
}

}  // namespace

int clr_CreateDetectState(LONG** state)
{
  // The zero that GPTR leaves in the block is none of the kDetect results, so a fresh state
  // matches no test outcome.
  if (!state) return -1;
  *state = static_cast<LONG*>(GlobalAlloc(GPTR, sizeof(LONG)));
  return *state ? 0 : -2;
}

int clr_FreeDetectState(LONG** state)
{
  if (!state) return -1;
  // The pointer is cleared afterwards, so a second call through the same variable frees nothing
  // and still answers 0.
  if (*state) GlobalFree(*state);
  *state = nullptr;
  return 0;
}

int clr_IsNearGrey(BYTE a, BYTE b, BYTE c)
{
  if (a == b && b == c) return 1;
  // Example: 100, 100, 104 has mean 101.33 and tolerance 5, so it is grey. 200, 200, 204 has mean
  // 201.33 and tolerance 2; its high byte exceeds 203.33, so it is a colour.
  const double mean = (static_cast<double>(a) + b + c) / 3;
  const double tolerance = kTolerance[static_cast<int>(mean) / kToleranceStep];
  const BYTE low = std::min({a, b, c});
  const BYTE high = std::max({a, b, c});
  return low >= mean - tolerance && high <= mean + tolerance ? 1 : 0;
}

LONG clr_TestRgbPixels(const BYTE* pixels, DWORD width, DWORD height, int test)
{
  if (test != kGreyTestExact && test != kGreyTestTolerance) return kDetectNotTested;
  // The product is taken in 64 bits, as two DWORD sides can exceed 32. An empty image needs no
  // pixels and counts as grey.
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
  if (count != 0 && !pixels) return kDetectNotTested;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!PixelIsGrey(pixels + 3 * i, test)) return kDetectColour;
  }
  return GreyResult(test);
}

LONG clr_TestPalettePixels(const BYTE* indices, DWORD width, DWORD height, const BYTE* palette, DWORD count, int bits,
                           int test)
{
  if (test != kGreyTestExact && test != kGreyTestTolerance) return kDetectNotTested;
  if (!KnownBits(bits) || (count != 0 && !palette)) return kDetectNotTested;
  bool allGrey = true;
  // A palette that is grey throughout settles the answer without the indices. One coloured entry
  // proves nothing yet, since no pixel may use it, so the rows are then searched.
  for (DWORD e = 0; e < count && allGrey; ++e) allGrey = PixelIsGrey(palette + 3 * e, test);
  if (allGrey) return GreyResult(test);
  if (width != 0 && height != 0 && !indices) return kDetectNotTested;
  const std::uint64_t rowBytes = RowBytes(width, bits);
  for (DWORD y = 0; y < height; ++y) {
    const BYTE* row = indices + rowBytes * y;
    for (DWORD x = 0; x < width; ++x) {
      const DWORD index = IndexAt(row, x, bits);
      // Must come before the palette is read: a 4-bit index of 12 into 10 entries would read past
      // its end.
      if (index >= count) return kDetectNotTested;
      if (!PixelIsGrey(palette + 3 * index, test)) return kDetectColour;
    }
  }
  return GreyResult(test);
}

int clr_DetectPageColour(LONG* state, ColourCensus* census, const PageColourJob* job, const BYTE* pixels, DWORD width,
                         DWORD height, const BYTE* palette, DWORD paletteCount, int kind, int bits)
{
  if (!state) return -1;
  *state = kDetectNotTested;
  if (!job || !job->isPageColourKnown || !job->useExactGreyTest || !job->markPageColour) return -1;
  // Only an answer of 0 leaves the page open. Otherwise no test runs and the state stays at
  // kDetectNotTested without this being an error.
  const bool pending = job->isPageColourKnown(job->context) == 0;
  LONG result = kDetectNotTested;
  if (pending) {
    const int test = job->useExactGreyTest(job->context) == 1 ? kGreyTestExact : kGreyTestTolerance;
    if (kind == kColourKindRgb && bits == 24) {
      result = clr_TestRgbPixels(pixels, width, height, test);
    } else if (kind == kColourKindRgbPalette && KnownBits(bits) && palette) {
      result = clr_TestPalettePixels(pixels, width, height, palette, paletteCount, bits, test);
    }
  }
  *state = result;
  int status = 0;
  // An open page whose pixels fit neither branch, or whose test refused its arguments, is reported
  // as a failure.
  if (pending && result == kDetectNotTested) status = -1;
  // The job is marked only for a colour found while the page was open; a failed mark also keeps
  // the pixels out of the census.
  if (status == 0 && pending && result == kDetectColour && job->markPageColour(job->context) != 0) status = -1;
  // Independent of `pending`: the census goes on collecting after the page's colour class is
  // decided.
  if (status == 0 && census && census->collect) {
    if (kind == kColourKindRgb && bits == 24) {
      if (clr_AddCensusRows(census, pixels, width, height, 24, 1, nullptr, 0) < 0) status = -1;
    } else if (kind == kColourKindRgbPalette && KnownBits(bits)) {
      if (clr_AddCensusRows(census, pixels, width, height, bits, 1, palette, paletteCount) < 0) status = -1;
    }
  }
  return status;
}

int clr_CheckGreyForSteps(const LONG* state, const BYTE* pixels, DWORD width, DWORD height, int kind, int bits,
                          int trustColour)
{
  // The state may be left by an earlier drawing call: only a caller that tested these very pixels trusts it.
  if (trustColour && state && *state == kDetectColour) return 1;
  // A tolerance grey is not accepted here, as its pixels may carry a slight tint; the exact test
  // below decides instead.
  if (trustColour && state && *state == kDetectGreyExact) return 2;
  if (kind == kColourKindRgb && bits == 24) {
    const LONG result = clr_TestRgbPixels(pixels, width, height, kGreyTestExact);
    if (result == kDetectColour) return 1;
    if (result == kDetectGreyExact) return 2;
  }
  return -1;
}

int clr_ResetColourCensus(ColourCensus* census, LONG collect, WORD limit, LONG mode)
{
  if (!census || limit > kCensusMaxLimit) return -1;
  census->collect = collect;
  census->count = 0;
  census->limit = limit;
  census->mode = mode;
  // The empty marker has the same value as white, so a slot's content cannot tell whether it is
  // used. Searches must stop at `count`.
  std::fill(std::begin(census->slots), std::end(census->slots), kCensusEmptySlot);
  return 0;
}

int clr_StopColourCensus(ColourCensus* census)
{
  // Count and slots stay as they are, so a stopped census can still be the source of a merge.
  if (!census) return -1;
  census->collect = 0;
  return 0;
}

int clr_GetCensusColourCode(const ColourCensus* census, BYTE pageCode, BYTE* out)
{
  // Five colours give 5 x 16 + 2 = 82. Once collecting has stopped, the page code is passed on
  // unchanged.
  if (!census || !out) return -1;
  *out = pageCode;
  // A census holds at most 15 colours while it collects, so the code stays within a byte.
  if (pageCode == kPageCodeColour && census->collect) {
    *out = static_cast<BYTE>(std::min<WORD>(census->count, kCensusMaxLimit) * 16 + kPageCodeColour);
  }
  return 0;
}

int clr_AddCensusColour(ColourCensus* census, DWORD value)
{
  if (!census) return -1;
  if (!census->collect) return 0;
  switch (census->mode) {
    case kCensusIgnoreWhite:
      if (value == kCensusWhite) return 0;
      break;
    case kCensusGreyAsBlack:
      if (value == kCensusWhite) return 0;
      // Equal bytes become 0, so black and the other greys share one slot.
      if ((value >> 16 & 0xFF) == (value >> 8 & 0xFF) && (value >> 8 & 0xFF) == (value & 0xFF)) value = 0;
      break;
    case kCensusEveryColour:
      break;
    default:
      return -1;
  }
  // The limit is at most 15 by reset; a census filled in by hand is held to the slots it has.
  const WORD limit = std::min<WORD>(census->limit, kCensusSlots - 1);
  if (census->count > limit) return 0;
  const WORD stored = std::min<WORD>(census->count, limit);
  // Searches the used slots only; the unused ones hold the value of white and would hide a first
  // white pixel in kCensusEveryColour mode.
  if (std::find(census->slots, census->slots + stored, value) != census->slots + stored) return 0;
  ++census->count;
  // The colour over the limit is counted but not stored. With limit 2 the third distinct colour
  // sets count to 3 and stops collecting, so count = limit + 1 means "more than the limit".
  if (census->count > limit) {
    census->collect = 0;
  } else {
    census->slots[census->count - 1] = value;
  }
  return 0;
}

int clr_AddCensusRows(ColourCensus* census, const BYTE* pixels, DWORD width, DWORD height, int bits, int rgb,
                      const BYTE* palette, DWORD paletteCount)
{
  if (!census || (!pixels && width != 0 && height != 0)) return -1;
  if (!KnownBits(bits) && bits != 24) return -1;
  if (bits != 24 && !palette) return -1;
  const DWORD entryBytes = rgb ? 3 : 1;
  const std::uint64_t rowBytes = bits == 24 ? static_cast<std::uint64_t>(width) * entryBytes : RowBytes(width, bits);
  // Grey bytes are widened to three equal bytes, so both forms yield comparable values.
  auto valueOf = [&](const BYTE* p) { return rgb ? ColourValue(p) : p[0] * kGreyToValue; };
  int status = 0;
  for (DWORD y = 0; y < height && census->collect; ++y) {
    const BYTE* row = pixels + rowBytes * y;
    bool seen[2] = {false, false};
    for (DWORD x = 0; x < width && census->collect; ++x) {
      if (bits == 24) {
        // Results are 0 or -1, so OR keeps a single failure to the end of the image.
        status |= clr_AddCensusColour(census, valueOf(row + entryBytes * x));
        continue;
      }
      const DWORD index = IndexAt(row, x, bits);
      if (index >= paletteCount) return -1;
      status |= clr_AddCensusColour(census, valueOf(palette + entryBytes * index));
      if (bits == 1) {
        // A 1-bit row can hold two colours at most; once both indices were met, the rest of the
        // row adds nothing.
        seen[index] = true;
        if (seen[0] && seen[1]) break;
      }
    }
  }
  return status;
}

int clr_MergeColourCensus(ColourCensus* target, const ColourCensus* source)
{
  if (!target || !source) return -1;
  const WORD limit = std::min<WORD>(source->limit, kCensusSlots - 1);
  const WORD stored = std::min<WORD>(source->count, limit);
  // The target applies its own mode and limit to each value, so it may drop colours the source had
  // kept, or stop part way.
  for (WORD i = 0; i < stored && target->collect; ++i) (void)clr_AddCensusColour(target, source->slots[i]);
  // The colours a full source could not store still count: the merged group has more than its limit too.
  if (source->count > limit && target->collect) {
    // Sets the same mark that clr_AddCensusColour leaves when a colour exceeds the limit.
    target->count = static_cast<WORD>(target->limit + 1);
    target->collect = 0;
  }
  return 0;
}
