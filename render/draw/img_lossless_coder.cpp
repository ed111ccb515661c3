// The lossless image coder: run and difference tokens written row by row into one bit stream.
#include "render/draw/img_lossless_coder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "win/memory.h"

namespace {

struct Code {
  DWORD bits;
  int length;
};

// Symbol 0 is a pixel token, 1-5 a run from that list position (less the adjust flag), 6 the escape.
// Table 0 makes symbol 1 the short one, table 1 the pixel token.
constexpr int kSymbolPixel = 0;
constexpr int kSymbolEscape = 6;
constexpr Code kSymbols[2][7] = {
    {{0b10, 2}, {0b0, 1}, {0b110, 3}, {0b11100, 5}, {0b11101, 5}, {0b11110, 5}, {0b11111, 5}},
    {{0b0, 1}, {0b10, 2}, {0b110, 3}, {0b11100, 5}, {0b11101, 5}, {0b11110, 5}, {0b11111, 5}},
};

// After the escape: 0 switches the table, 111 ends the stream.
constexpr Code kTableSwitch = {0b0, 1};
constexpr Code kEndOfStream = {0b111, 3};

// Run lengths: a prefix, then `extra` bits of (length - first).
struct LengthClass {
  DWORD first;
  DWORD last;
  Code prefix;
  int extra;
};
constexpr LengthClass kLengths[] = {
    {1, 1, {0b00, 2}, 0},           {2, 2, {0b010, 3}, 0},          {3, 3, {0b011, 3}, 0},
    {4, 5, {0b100, 3}, 1},          {6, 9, {0b101, 3}, 2},          {10, 25, {0b110, 3}, 4},
    {26, 33, {0b111000, 6}, 3},     {34, 41, {0b111001, 6}, 3},     {42, 49, {0b111010, 6}, 3},
    {50, 65, {0b111011, 6}, 4},     {66, 97, {0b111100, 6}, 5},     {98, 161, {0b111101, 6}, 6},
    {162, 673, {0b111110, 6}, 9},   {674, 17057, {0b111111, 6}, 14},
};
static_assert(kLengths[std::size(kLengths) - 1].last == kLosslessMaxRunToken);
static_assert(kLengths[std::size(kLengths) - 1].last - kLengths[std::size(kLengths) - 1].first == (1u << 14) - 1);

// Difference magnitudes 2-128: a prefix, the sign (1 = negative), then `extra` bits of (magnitude - first).
struct DifferenceClass {
  int first;
  int last;
  Code prefix;
  int extra;
};
constexpr DifferenceClass kDifferences[] = {
    {2, 3, {0b011, 3}, 1},   {4, 7, {0b100, 3}, 2},     {8, 15, {0b101, 3}, 3},
    {16, 47, {0b110, 3}, 5}, {48, 79, {0b1110, 4}, 5},  {80, 128, {0b1111, 4}, 6},
};
constexpr Code kDifferenceZero = {0b000, 3};
constexpr Code kDifferencePlusOne = {0b001, 3};
constexpr Code kDifferenceMinusOne = {0b010, 3};

constexpr BYTE kInitialList[kLosslessListSize] = {kRefLeft, kRefUp, kRefUpLeft, kRefUpRight, kRefFar};

DWORD SlotBytes(const LosslessCoder& c) { return c.bytesPerPixel == 1 ? 1 : 4; }

void EmitByte(LosslessCoder& c, BYTE b)
{
  LosslessBitWriter& w = c.writer;
  if (c.state != kLosslessWorking) {
    return;
  }
  if (w.written >= w.capacity) {
    c.state = kLosslessOverflow;
    return;
  }
  w.out[w.written++] = b;
}

// Appends the low `length` bits (at most 32) of `bits`, most significant first.
void PutBits(LosslessCoder& c, DWORD bits, int length)
{
  LosslessBitWriter& w = c.writer;
  const std::uint64_t pending = static_cast<std::uint64_t>(w.bits) >> (8 - w.pendingBits);
  const std::uint64_t mask = length >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << length) - 1;
  const std::uint64_t acc = (pending << length) | (bits & mask);
  int total = w.pendingBits + length;
  while (total >= 8) {
    total -= 8;
    EmitByte(c, static_cast<BYTE>(acc >> total));
  }
  w.pendingBits = total;
  w.bits = static_cast<BYTE>((acc & ((1u << total) - 1)) << (8 - total));
}

void PutCode(LosslessCoder& c, Code code) { PutBits(c, code.bits, code.length); }

void PutSymbol(LosslessCoder& c, int symbol) { PutCode(c, kSymbols[c.writer.table][symbol]); }

void PutLength(LosslessCoder& c, DWORD length)
{
  for (const LengthClass& k : kLengths) {
    if (length <= k.last) {
      PutCode(c, k.prefix);
      PutBits(c, length - k.first, k.extra);
      return;
    }
  }
}

// d = new - old; a magnitude above 128 is coded the other way round the byte circle, so the value sent
// (-127..128) equals d modulo 256.
void PutDifference(LosslessCoder& c, int d)
{
  int v = d;
  if (v > 128) {
    v -= 256;
  } else if (v < -128) {
    v += 256;
  }
  if (v == 0) {
    PutCode(c, kDifferenceZero);
    return;
  }
  if (v == 1) {
    PutCode(c, kDifferencePlusOne);
    return;
  }
  if (v == -1) {
    PutCode(c, kDifferenceMinusOne);
    return;
  }
  const int magnitude = std::abs(v);
  for (const DifferenceClass& k : kDifferences) {
    if (magnitude <= k.last) {
      PutCode(c, k.prefix);
      PutBits(c, v < 0 ? 1u : 0u, 1);
      PutBits(c, static_cast<DWORD>(magnitude - k.first), k.extra);
      return;
    }
  }
}

// The pixel a reference kind names for column x; the margins stand outside the row.
const BYTE* Reference(const LosslessCoder& c, BYTE kind, DWORD x)
{
  const std::ptrdiff_t slot = static_cast<std::ptrdiff_t>(SlotBytes(c));
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * slot;
  switch (kind) {
    case kRefLeft:
      return c.currentRow + at - slot;
    case kRefUp:
      return c.previousRow + at;
    case kRefUpLeft:
      return c.previousRow + at - slot;
    case kRefUpRight:
      return c.previousRow + at + slot;
    default:
      return slot == 1 ? c.currentRow + at - 8 : c.previousRow + at + 2 * slot;
  }
}

// How many pixels from column x on equal their reference of `kind`, up to the row end.
DWORD MatchLength(const LosslessCoder& c, BYTE kind, DWORD x)
{
  const BYTE* pixel = c.currentRow + static_cast<std::size_t>(x) * SlotBytes(c);
  const BYTE* ref = Reference(c, kind, x);
  DWORD n = 0;
  if (SlotBytes(c) == 1) {
    while (x + n < c.width && pixel[n] == ref[n]) {
      ++n;
    }
  } else {
    while (x + n < c.width && std::memcmp(pixel + 4 * n, ref + 4 * n, 4) == 0) {
      ++n;
    }
  }
  return n;
}

// Writes a run of `length` pixels from list position `position` and moves its kind to the front. Answers how
// many of its tokens carry symbol 1.
int WriteRun(LosslessCoder& c, std::uint64_t length, int position)
{
  // The encoder never asks for position 1 right after a short run: that run ended where its kind stopped
  // matching, so symbol = position - adjust stays within 1-5.
  const int symbol = position - c.adjust;
  int symbolOnes = 0;
  std::uint64_t rest = length;
  int nextSymbol = symbol;
  while (rest > 0) {
    const DWORD token = static_cast<DWORD>(std::min<std::uint64_t>(rest, kLosslessMaxRunToken));
    PutSymbol(c, nextSymbol);
    PutLength(c, token);
    symbolOnes += nextSymbol == 1 ? 1 : 0;
    c.adjust = token < kLosslessMaxRunToken ? 1 : 0;
    rest -= token;
    nextSymbol = 1;
  }
  const BYTE kind = c.list[position - 1];
  std::memmove(c.list + 1, c.list, static_cast<std::size_t>(position - 1));
  c.list[0] = kind;
  return symbolOnes;
}

void WritePixel(LosslessCoder& c, DWORD x)
{
  PutSymbol(c, kSymbolPixel);
  const DWORD slot = SlotBytes(c);
  const BYTE* pixel = c.currentRow + static_cast<std::size_t>(x) * slot;
  const BYTE* left = pixel - slot;
  for (DWORD k = 0; k < c.bytesPerPixel; ++k) {
    PutDifference(c, static_cast<int>(pixel[k]) - static_cast<int>(left[k]));
  }
  c.adjust = 0;
}

void StartWriter(LosslessCoder& c, BYTE* out, LONG capacity)
{
  c.writer.out = out;
  c.writer.capacity = capacity;
  c.writer.written = 0;
}

// An upper bound of the bytes the next row (or the finish) can complete: a pixel token takes at most 46
// bits, a run token at most 25 bits and one pixel, the pending run one token per 17057 pixels.
std::uint64_t RowBound(const LosslessCoder& c, bool finish)
{
  const std::uint64_t runTokens = c.runLength / kLosslessMaxRunToken + 1;
  return (finish ? 0 : static_cast<std::uint64_t>(c.width) * 6) + runTokens * 4 + 4;
}

}  // namespace

LosslessCoder* cmp_LosslessCreate(DWORD width, DWORD height, int bitsPerPixel)
{
  DWORD bytesPerPixel = 0;
  switch (bitsPerPixel) {
    case 8:
      bytesPerPixel = 1;
      break;
    case 24:
      bytesPerPixel = 3;
      break;
    case 32:
      bytesPerPixel = 4;
      break;
    default:
      return nullptr;
  }
  const DWORD slot = bytesPerPixel == 1 ? 1 : 4;
  const DWORD limit = kLosslessMaxRowBuffer - kLosslessMarginBefore - kLosslessMarginAfter;
  if (width == 0 || width > limit / slot) {
    return nullptr;
  }
  auto* c = static_cast<LosslessCoder*>(GlobalAlloc(GPTR, sizeof(LosslessCoder)));
  if (c == nullptr) {
    return nullptr;
  }
  c->rowLength = width * slot;
  const DWORD buffer = kLosslessMarginBefore + c->rowLength + kLosslessMarginAfter;
  c->rowBlock = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(buffer) * 2));
  if (c->rowBlock == nullptr) {
    GlobalFree(c);
    return nullptr;
  }
  c->state = kLosslessWorking;
  c->declaredHeight = height;
  c->width = width;
  c->bytesPerPixel = bytesPerPixel;
  c->margin = bytesPerPixel == 1 ? 0x00 : 0xFF;
  // The row before the first row is all margin, and so is everything around every row.
  std::memset(c->rowBlock, c->margin, static_cast<std::size_t>(buffer) * 2);
  c->previousRow = c->rowBlock + kLosslessMarginBefore;
  c->currentRow = c->rowBlock + buffer + kLosslessMarginBefore;
  std::memcpy(c->list, kInitialList, sizeof c->list);
  return c;
}

LONG cmp_LosslessRow(LosslessCoder* coder, const BYTE* row, BYTE* out, LONG capacity)
{
  if (coder == nullptr || coder->state != kLosslessWorking || row == nullptr || (out == nullptr && capacity > 0) ||
      capacity < 0) {
    return -1;
  }
  LosslessCoder& c = *coder;
  if (c.declaredHeight != 0 && c.rowsCoded >= c.declaredHeight) {
    c.state = kLosslessRefused;
    return -1;
  }
  StartWriter(c, out, capacity);

  if (c.bytesPerPixel == 3) {
    for (DWORD x = 0; x < c.width; ++x) {
      std::memcpy(c.currentRow + 4 * static_cast<std::size_t>(x), row + 3 * static_cast<std::size_t>(x), 3);
      c.currentRow[4 * static_cast<std::size_t>(x) + 3] = c.margin;
    }
  } else {
    std::memcpy(c.currentRow, row, c.rowLength);
  }

  int symbolOnes = 0;
  int pixelTokens = 0;
  DWORD x = 0;
  if (c.runLength > 0) {
    // A run left pending at the end of the previous row goes on with the same reference kind.
    const DWORD m = MatchLength(c, c.list[c.runPosition - 1], 0);
    c.runLength += m;
    x = m;
    if (m < c.width) {
      symbolOnes += WriteRun(c, c.runLength, c.runPosition);
      c.runLength = 0;
    }
  }
  while (x < c.width) {
    DWORD best = 0;
    int bestPosition = 0;
    for (int p = 1; p <= kLosslessListSize; ++p) {
      const DWORD n = MatchLength(c, c.list[p - 1], x);
      if (n > best) {
        best = n;
        bestPosition = p;
      }
    }
    if (best == 0) {
      WritePixel(c, x);
      ++pixelTokens;
      ++x;
    } else if (x + best == c.width) {
      c.runLength = best;
      c.runPosition = bestPosition;
      x = c.width;
    } else {
      symbolOnes += WriteRun(c, best, bestPosition);
      x += best;
    }
  }

  // Switch to the table that makes the row's more frequent token the one-bit symbol.
  const int n = symbolOnes - pixelTokens;
  if ((n <= -8 && c.writer.table == 0) || (n >= 8 && c.writer.table == 1)) {
    PutSymbol(c, kSymbolEscape);
    PutCode(c, kTableSwitch);
    c.writer.table ^= 1;
  }
  std::swap(c.previousRow, c.currentRow);
  if (c.state != kLosslessWorking) {
    return -1;
  }
  ++c.rowsCoded;
  return c.writer.written;
}

LONG cmp_LosslessFinish(LosslessCoder* coder, BYTE* out, LONG capacity)
{
  if (coder == nullptr) {
    return -1;
  }
  LONG result = -1;
  if (out != nullptr && capacity >= 0 && coder->state == kLosslessWorking) {
    LosslessCoder& c = *coder;
    StartWriter(c, out, capacity);
    if (c.runLength > 0) {
      WriteRun(c, c.runLength, c.runPosition);
      c.runLength = 0;
    }
    PutSymbol(c, kSymbolEscape);
    PutCode(c, kEndOfStream);
    if (c.writer.pendingBits > 0) {
      const int pad = 8 - c.writer.pendingBits;
      PutBits(c, (1u << pad) - 1, pad);
    }
    if (c.state == kLosslessWorking) {
      result = c.writer.written;
    }
  }
  GlobalFree(coder->rowBlock);
  GlobalFree(coder);
  return result;
}

LONG cmp_LosslessEncodeImage(const BYTE* pixels, DWORD width, DWORD height, DWORD stride, int bitsPerPixel,
                             const ImageSink& sink, DWORD* codedLength)
{
  if (pixels == nullptr || sink.write == nullptr || codedLength == nullptr || height == 0) {
    return -1;
  }
  *codedLength = 0;
  LosslessCoder* coder = cmp_LosslessCreate(width, height, bitsPerPixel);
  if (coder == nullptr) {
    return -1;
  }
  const DWORD sourceRow = width * static_cast<DWORD>(bitsPerPixel / 8);
  if (stride < sourceRow) {
    cmp_LosslessFinish(coder, nullptr, 0);
    return -1;
  }
  HGLOBAL scratch = nullptr;
  std::uint64_t scratchBytes = 0;
  std::uint64_t total = 0;
  LONG status = 0;
  for (DWORD row = 0; row <= height && status == 0; ++row) {
    const bool finish = row == height;
    const std::uint64_t bound = RowBound(*coder, finish);
    if (bound > 0x7FFFFFFFu) {
      status = -1;
      break;
    }
    if (bound > scratchBytes) {
      if (scratch != nullptr) {
        GlobalFree(scratch);
      }
      scratch = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(bound));
      scratchBytes = scratch != nullptr ? bound : 0;
      if (scratch == nullptr) {
        status = -1;
        break;
      }
    }
    auto* out = static_cast<BYTE*>(scratch);
    const LONG capacity = static_cast<LONG>(scratchBytes);
    const LONG n = finish ? cmp_LosslessFinish(coder, out, capacity)
                          : cmp_LosslessRow(coder, pixels + static_cast<std::size_t>(row) * stride, out, capacity);
    if (finish) {
      coder = nullptr;
    }
    if (n < 0 || total + static_cast<std::uint64_t>(n) > 0xFFFFFFFFu) {
      status = -1;
    } else if (n > 0 && sink.write(sink.context, static_cast<DWORD>(total), out, static_cast<DWORD>(n)) != n) {
      status = -2;
    } else {
      total += static_cast<std::uint64_t>(n);
    }
  }
  if (coder != nullptr) {
    cmp_LosslessFinish(coder, nullptr, 0);
  }
  if (scratch != nullptr) {
    GlobalFree(scratch);
  }
  if (status == 0) {
    *codedLength = static_cast<DWORD>(total);
  }
  return status;
}
