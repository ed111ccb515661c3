// The escape tests' PDEV (the drawing bodies' PDEV: own heap, a command context writing into a byte vector,
// settings through the real data-access library) with the calls of DrvEscape and the payloads they take.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/esc_state.h"
#include "tests/render/draw_pdev_fixture.h"

namespace esctest {

using Bytes = std::vector<BYTE>;

// The buffer is zero-filled for one WCHAR more than the text and the copy stops short of it, so
// the payload always ends in a terminator: u"AB" gives 6 bytes, empty text gives 2.
inline Bytes Wide(const std::u16string& text)
{
  Bytes out((text.size() + 1) * sizeof(WCHAR), 0);
  std::memcpy(out.data(), text.data(), text.size() * sizeof(WCHAR));
  return out;
}

// The explicit T at the call sites fixes the width of the field written; an int literal left to
// deduction would spill over a WORD field into its neighbour. The caller sizes the buffer first,
// since at + sizeof value must lie inside it.
template <typename T>
void Put(Bytes& b, size_t at, T value)
{
  // A byte copy, because fields may fall at offsets that are not aligned for T.
  std::memcpy(b.data() + at, &value, sizeof value);
}

// A header table of count slots of `slotSize` bytes, each {u32 length, text}, then the placeholder offsets.
inline Bytes HeaderTable(const std::vector<std::string>& headers, DWORD slotSize, const std::vector<DWORD>& offsets)
{
  const DWORD count = static_cast<DWORD>(headers.size());
  // Head, slots and one DWORD offset per header: two headers in 20-byte slots take 16 + 2 * 24 =
  // 64 bytes, with the offsets starting at 56.
  Bytes b(16 + static_cast<size_t>(count) * (slotSize + 4), 0);
  Put<DWORD>(b, 0, count);
  Put<DWORD>(b, 4, slotSize);
  Put<DWORD>(b, 8, 16);
  Put<DWORD>(b, 12, 16 + count * slotSize);
  // Each text must fit in slotSize - 4 bytes, and offsets needs an entry for every header.
  for (DWORD k = 0; k < count; ++k) {
    const size_t slot = 16 + static_cast<size_t>(k) * slotSize;
    Put<DWORD>(b, slot, static_cast<DWORD>(headers[k].size()));
    std::memcpy(b.data() + slot + 4, headers[k].data(), headers[k].size());
    Put<DWORD>(b, 16 + static_cast<size_t>(count) * slotSize + k * 4, offsets[k]);
  }
  return b;
}

// One 4210 chunk: head (40 bytes), image description (32), BITMAPINFOHEADER (40), optional placement (8),
// then the chunk's data.
struct ImageChunk {
  // Written as set, not derived from data, so a chunk can carry just part of an image; offset is
  // likewise the caller's to fill.
  DWORD imageBytes = 0;
  DWORD offset = 0;
  WORD id = 0;
  WORD rotation = 0;
  WORD x = 10, y = 20, width = 0, height = 0;
  WORD imageWidth = 4, imageHeight = 2;
  DWORD compression = 4;
  WORD bits = 24;
  DWORD rop = 0xCC0020;
  // Adds the 8-byte placement block, which moves the data from 112 to 120.
  bool placed = false;
  Bytes data;

  Bytes Build() const
  {
    // The blocks lie back to back: 40 + 32 = 72, and 72 + 40 = 112. A placement offset of 0 stands
    // for no placement block.
    const DWORD description = 40, info = 72, placement = placed ? 112 : 0;
    const DWORD dataAt = placed ? 120 : 112;
    // Zero-filled, so the header fields not written below read as 0.
    Bytes b(dataAt + data.size(), 0);
    // The total includes the data: a placed chunk with 10 data bytes says 130.
    Put<DWORD>(b, 0, static_cast<DWORD>(b.size()));
    Put<DWORD>(b, 8, description);
    Put<DWORD>(b, 12, imageBytes);
    Put<DWORD>(b, 16, offset);
    Put<DWORD>(b, 20, static_cast<DWORD>(data.size()));
    Put<WORD>(b, 24, id);
    Put<WORD>(b, 26, rotation);
    Put<DWORD>(b, 36, placement);
    Put<WORD>(b, description + 4, x);
    Put<WORD>(b, description + 6, y);
    Put<WORD>(b, description + 8, width);
    Put<WORD>(b, description + 10, height);
    Put<WORD>(b, description + 16, imageWidth);
    Put<WORD>(b, description + 18, imageHeight);
    Put<DWORD>(b, description + 20, dataAt);
    Put<DWORD>(b, description + 24, info);
    Put<DWORD>(b, description + 28, rop);
    Put<DWORD>(b, info, 40);
    Put<LONG>(b, info + 4, imageWidth);
    Put<LONG>(b, info + 8, imageHeight);
    Put<WORD>(b, info + 12, 1);
    Put<WORD>(b, info + 14, bits);
    Put<DWORD>(b, info + 16, compression);
    if (placed) {
      // Four distinct values, 100, 200, 300 and 400, so a swapped field shows.
      for (WORD i = 0; i < 4; ++i) Put<WORD>(b, placement + 2 * i, static_cast<WORD>(100 * (i + 1)));
    }
    std::copy(data.begin(), data.end(), b.begin() + dataAt);
    return b;
  }
};

class EscapePdevTest : public drawtest::DrawPdevTest {
 public:
  void TearDown() override
  {
    // The annotation texts are global blocks; the rest goes with the PDEV's heap.
    if (pdev_ != nullptr) esc_FreeDocumentBlocks(pdev_);
    // Comes last, because freeing the annotation blocks still needs the PDEV.
    DrawPdevTest::TearDown();
  }

  LONG Escape(ULONG code, ULONG inSize, void* in, ULONG outSize, void* out)
  {
    return static_cast<LONG>(esc_Escape(&surface_, code, inSize, in, outSize, out));
  }
  LONG In(ULONG code, Bytes& in)
  {
    // An empty payload goes as size 0 with a null pointer, since data() of an empty vector may or
    // may not be null.
    return Escape(code, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(), 0, nullptr);
  }
  LONG Out(ULONG code, Bytes& out)
  {
    return Escape(code, 0, nullptr, static_cast<ULONG>(out.size()), out.empty() ? nullptr : out.data());
  }
  LONG Query(ULONG code)
  {
    // The code travels as a WORD, so only its low 16 bits are asked about.
    WORD queried = static_cast<WORD>(code);
    return Escape(ESC_QUERYESCSUPPORT, sizeof queried, &queried, 0, nullptr);
  }
  LONG Lock(WORD value) { return Escape(DRVESC_SETTINGS_LOCK, sizeof value, &value, 0, nullptr); }
  OverlayQuery QueryOverlay(DWORD from)
  {
    // Zeroed first, so a failed call, which is recorded without stopping the test, still returns
    // defined contents.
    OverlayQuery q{};
    EXPECT_EQ(Escape(DRVESC_OVERLAY_QUERY, sizeof from, &from, sizeof q, &q), 1);
    return q;
  }

  // The PDEV's settings as this driver's record.
  Bytes OurSettings()
  {
    // Works on a copy; the PDEV's own settings keep their sizes and versions.
    SettingsRecord record = pdev_->settings;
    record.devmode.dmPublic.dmSize = kPublicDevmodeSize;
    record.devmode.dmPublic.dmDriverExtra = kPrivateDevmodeSize;
    record.devmode.dmPrivate.driverVersion = kDriverVersion;
    record.devmode.dmPrivate.formatVersion = kFormatVersion;
    const auto* p = reinterpret_cast<const BYTE*>(&record);
    return Bytes(p, p + sizeof record);
  }
  // The PDEV's printer data with this driver's versions.
  Bytes OurPrinterData()
  {
    Bytes record = printerData_;
    for (WORD id : {WORD{8204}, WORD{8203}}) {
      const LONG value = id == 8204 ? kDriverVersion : kFormatVersion;
      WORD type = 0;
      LONG size = 0;
      BYTE slot[8] = {};
      // The value read is thrown away; the call is made for the type and size that the store and
      // set calls below need.
      EXPECT_EQ(ddm_GetSettingById(id, &pdev_->settings, record.data(), &type, &size, slot), DDM_OK);
      // Clears the old value, so none of its bytes remain beside a shorter new one.
      std::memset(slot, 0, sizeof slot);
      EXPECT_TRUE(ddm_StoreSettingValue(type, slot, &value));
      EXPECT_EQ(ddm_SetSettingById(id, &pdev_->settings, record.data(), type, size, slot), DDM_OK);
    }
    return record;
  }
};

}  // namespace esctest
