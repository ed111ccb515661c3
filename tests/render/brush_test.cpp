// Brushes: the mix table both ways, realised patterns of every format and the operators their selection
// writes, hatches and their backgrounds, the see-through stamp, and the brushes and records that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/draw/brush.h"
#include "render/draw/clr_processor.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/drv_bodies.h"
#include "tests/render/draw_pdev_fixture.h"
#include "win/ddi_services.h"

namespace { namespace MIREL_UNITY_ID {

using drawtest::Lines;

// A pattern surface, its colour translation and a pattern brush on them.
struct Pattern {
  // The destructor releases all four members, so an object has to stay the only holder of its
  // handles: pass it by reference, as Realize does, and don't copy it.
  HSURF surface = nullptr;
  SURFOBJ* bits = nullptr;
  XLATEOBJ* xlate = nullptr;
  BRUSHOBJ* brush = nullptr;

  // The rows hold raw bytes in the given format, without padding. There may be no more of them
  // than height, and none may be longer than the surface's stride.
  Pattern(ULONG format, LONG width, LONG height, const std::vector<std::vector<BYTE>>& rows,
          const std::vector<RGBQUAD>& colours, const DWORD* masks = nullptr)
  {
    surface = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    bits = EngLockSurface(surface);
    for (size_t y = 0; y < rows.size(); ++y) {
      // Each row starts a whole stride after the last, so a 9-byte row does not run into the next
      // one. The cast keeps the product signed, as lDelta is a signed type.
      std::memcpy(static_cast<BYTE*>(bits->pvScan0) + static_cast<LONG>(y) * bits->lDelta, rows[y].data(),
                  rows[y].size());
    }
    xlate = plat_CreateXlate(format, colours.data(), static_cast<ULONG>(colours.size()), masks);
    brush = plat_CreatePatternBrush(bits, xlate);
  }
  ~Pattern()
  {
    // Released in reverse order: the brush was made from the bits and the translation, so it goes
    // before them, and the surface is unlocked before it is deleted.
    plat_DeleteBrush(brush);
    plat_DeleteXlate(xlate);
    EngUnlockSurface(bits);
    EngDeleteSurface(surface);
  }
  // Reads the record that realising leaves on the brush, so call it only after a realisation that
  // succeeded.
  const DriverBrush* Record() const { return static_cast<const DriverBrush*>(brush->pvRbrush); }
  const BYTE* RowBytes(LONG y) const
  {
    // rowsOffset counts bytes from the start of the record, and rows follow each other at the
    // stored length. With rowBytes 12, row 1 starts 12 bytes after row 0.
    return reinterpret_cast<const BYTE*>(Record()) + Record()->rowsOffset + Record()->rowBytes * y;
  }
};

// Takes red, green, blue and swaps them, because RGBQUAD lays out its members as blue, green, red,
// reserved.
constexpr RGBQUAD Quad(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }

class BrushTest : public drawtest::DrawPdevTest {
 protected:
  // The default, HS_DDI_MAX, is one past the last hatch index and so means a plain pattern; a
  // smaller value realises the same brush as a hatch.
  BOOL Realize(Pattern& p, ULONG hatch = HS_DDI_MAX)
  {
    return brush_RealizeBrush(p.brush, &surface_, p.bits, nullptr, p.xlate, hatch);
  }
  int Select(BRUSHOBJ* brush, const ROP4* rop4 = nullptr, const POINTL* origin = nullptr)
  {
    return brush_SelectBrush(pdev_, BRUSH_TARGET_FILL, origin, brush, rop4);
  }
  // The bytes of an operand of the first operator `code` written since the last Take, as a hex string.
  std::string Payload(const std::string& code, const std::string& operand)
  {
    // Works on a copy of the sink's bytes and consumes nothing, so the tests call this first and
    // Take afterwards on the same output.
    const std::vector<unsigned char> bytes(sink_.bytes.begin(), sink_.bytes.end());
    std::string hex;
    std::string error;
    bool found = false;
    (void)jobdump_ReadStream(
        bytes,
        [&](const JobItem& item) {
          const auto it = item.operands.find(operand);
          // Only the first match counts. An operator of the right code that lacks the operand is
          // passed over, and if nothing matches the result is an empty string.
          if (found || item.code != code || it == item.operands.end()) return;
          found = true;
          static const char kDigits[] = "0123456789ABCDEF";
          for (std::size_t i = 0; i < it->second.size; ++i) {
            // The operand's offset counts from the start of the whole stream, not from its
            // operator. Each byte gives two digits, high half first: 0x1F becomes "1F".
            const BYTE b = bytes[it->second.offset + i];
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
          }
        },
        &error);
    return hex;
  }
};

// A translation with a colour table of its own size (the engine's tables always hold every index).
struct TableXlate {
  // xlate.pulXlate points into this vector's storage, so the vector must not grow or be replaced
  // once the constructor has run.
  std::vector<ULONG> colours;
  XLATEOBJ xlate{};
  explicit TableXlate(std::vector<ULONG> c) : colours(std::move(c))
  {
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = static_cast<ULONG>(colours.size());
    xlate.pulXlate = colours.data();
  }
};

TEST(BrushMix, TheTableBothWays)
{
  // Entry mix - 1 holds the ternary operation of that mix. These sixteen are the operations whose
  // result does not depend on the source: 0xF0, the pattern alone, stands at index 12 and is mix
  // 13.
  static const BYTE kRop3[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  for (DWORD mix = 1; mix <= 16; ++mix) {
    SCOPED_TRACE(mix);
    EXPECT_EQ(brush_Rop3ToMix(kRop3[mix - 1]), mix);
  }
  EXPECT_EQ(brush_Rop3ToMix(0xCC), 13u) << "a source copy is drawn as a pen copy";
  // 0xB8 does depend on the source, so it is not in the table above, and it falls back to 13 just
  // as 0xCC does.
  EXPECT_EQ(brush_Rop3ToMix(0xB8), 13u);
  // The high byte is the background and the low byte the foreground, each converted alone: 0xAA is
  // entry 10, so mix 11 (0x0B), and 0xF0 is entry 12, so mix 13 (0x0D).
  EXPECT_EQ(brush_Rop4ToMix(0xAAF0), 0x0B0Du);
  EXPECT_EQ(brush_MixToRop4(R2_COPYPEN), 0xFFF0u) << "background mix 0 is white";
  EXPECT_EQ(brush_MixToRop4((R2_NOP << 8) | R2_COPYPEN), 0xAAF0u);
  for (DWORD background = 1; background <= 16; ++background) {
    for (DWORD foreground = 1; foreground <= 16; ++foreground) {
      const MIX mix = (background << 8) | foreground;
      // Every pair of valid mixes survives the trip there and back. The opposite direction could
      // not be tested this way, since several operations share mix 13.
      EXPECT_EQ(brush_Rop4ToMix(brush_MixToRop4(mix)), mix) << background << " " << foreground;
    }
  }
}

TEST_F(BrushTest, A24BitPatternSendsItsRowsPaddedToTheStoredLength)
{
  // 3 x 2 pixels: the stored rows are 12 bytes, the data (24 / 24) x 12 x 2 = 24 bytes, the last 6 zero.
  Pattern p(BMF_24BPP, 3, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, {});
  ASSERT_TRUE(Realize(p));
  const DriverBrush* r = p.Record();
  EXPECT_EQ(r->format, BRUSH_FORMAT_24BPP);
  EXPECT_EQ(r->rowBytes, 12u);
  // 40 bytes come before the rows, which take 2 x 12 = 24. A 24-bit pattern stores no colour
  // table.
  EXPECT_EQ(r->size, 40u + 24u);
  EXPECT_EQ(r->flags & BMF_TOPDOWN, static_cast<DWORD>(BMF_TOPDOWN));
  EXPECT_EQ(r->hatch, HS_DDI_MAX);

  ASSERT_EQ(Select(p.brush), 1) << "a realised pattern of hatch index 6 is no solid brush";
  // The rows are sent packed at 9 bytes each, not at the stored 12. The 2 x 3 bytes saved turn up
  // as zeros at the end, so the count still says 24.
  EXPECT_EQ(Payload("AP", "pixels"), "0102030405060708090A0B0C0D0E0F101112000000000000");
  EXPECT_EQ(Take(), (Lines{"AP x=0 y=0 target=2 kind=4 bits=8 width=3 height=2 format=1 count=24 pixels=24B"}));
  EXPECT_EQ(pdev_->job.pageColour, JOB_COLOUR_COLOUR) << "the pattern's colours were seen";
  // Selecting answers 1 for a usable brush whether or not it had to write anything, so only the
  // empty output shows that the pattern was recognised.
  ASSERT_EQ(Select(p.brush), 1);
  EXPECT_TRUE(Take().empty()) << "the same pattern again";
}

TEST_F(BrushTest, SixteenAndThirtyTwoBitPatternsAreTranslatedToThreeBytes)
{
  // Red, green and blue masks of five bits each. The pixel bytes are little-endian: 00 7C is
  // 0x7C00, full red, and 1F 00 is 0x001F, full blue.
  const DWORD masks555[3] = {0x7C00, 0x03E0, 0x001F};
  Pattern p16(BMF_16BPP, 2, 1, {{0x00, 0x7C, 0x1F, 0x00}}, {}, masks555);
  ASSERT_TRUE(Realize(p16));
  // Two pixels of three bytes make 6, rounded up to a multiple of four.
  EXPECT_EQ(p16.Record()->rowBytes, 8u);
  const BYTE* row = p16.RowBytes(0);
  EXPECT_EQ(std::vector<BYTE>(row, row + 6), (std::vector<BYTE>{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}))
      << "red, then blue, as blue-green-red pixels";

  Pattern p32(BMF_32BPP, 1, 2, {{0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}}, {});
  ASSERT_TRUE(Realize(p32));
  EXPECT_EQ(p32.Record()->format, BRUSH_FORMAT_24BPP);
  // The fourth byte of each 32-bit pixel (0x44, 0x88) is dropped and the other three keep their
  // order.
  EXPECT_EQ(std::vector<BYTE>(p32.RowBytes(1), p32.RowBytes(1) + 3), (std::vector<BYTE>{0x55, 0x66, 0x77}));
}

TEST_F(BrushTest, PalettePatternsGoThroughTheirTable)
{
  // 4-bit, 3 x 1: indices 0, 1 and 5; the table has two entries, so 5 takes the last.
  Pattern p(BMF_4BPP, 3, 1, {{0x01, 0x50}}, {});
  // Entries read as red, green, blue from the high byte down, while pixels are sent blue first. So
  // 0x00FF0000 comes out as 00 00 FF, and 0x00008000 as 00 80 00.
  TableXlate table({0x00FF0000, 0x00008000});
  // Called directly rather than through Realize, because the short table has to take the place of
  // the pattern's own translation.
  ASSERT_TRUE(brush_RealizeBrush(p.brush, &surface_, p.bits, nullptr, &table.xlate, HS_DDI_MAX));
  EXPECT_EQ(p.Record()->colourCount, 2u);
  ASSERT_EQ(Select(p.brush), 1);
  // (24 / 4) x 4 x 1 = 24 bytes.
  EXPECT_EQ(Payload("AP", "pixels"), "0000FF008000008000000000000000000000000000000000");
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(BrushTest, OneBitPatternsAndHatches)
{
  struct Case {
    const char* name;
    ULONG hatch;
    bool withRop4;
    // The two kinds use the colours the opposite way round. For a pattern, entry 0 is the colour
    // in AO and entry 1 the one in AQ; for a hatch, entry 1 goes to AN and entry 0 to AQ.
    Lines lines;
  };
  // 10 x 2 one-bit rows; the table is white (0) then red (1).
  const Case cases[] = {
      {"a one-bit pattern", HS_DDI_MAX, false,
       {"AQ target=2 mode=1 kind=4 colour=FF0000",
        "AO x=5 y=6 target=2 kind=4 colour=FFFFFF format=1 width=10 height=2 bits=4B"}},
      {"a hatch, opaque", HS_BDIAGONAL, false,
       {"AQ target=2 mode=1 kind=4 colour=FFFFFF", "AN x=5 y=6 target=2 kind=4 colour=FF0000 hatch=5"}},
      {"a hatch over the destination", HS_BDIAGONAL, true,
       {"AL kind=1 code=13", "AQ target=2 mode=2 kind=4 colour=FFFFFF",
        "AN x=5 y=6 target=2 kind=4 colour=FF0000 hatch=5"}},
  };
  const POINTL origin{5, 6};
  // Foreground 0xF0 is mix 13, the code in the AL line. Background 0xAA leaves the destination as
  // it is, which turns mode=1 into mode=2 in AQ.
  const ROP4 rop4 = 0xAAF0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ten pixels fill one byte and the top two bits of the next. The two zero bytes after them
    // only pad the row to four.
    Pattern p(BMF_1BPP, 10, 2, {{0xA5, 0xC0, 0, 0}, {0x0F, 0x40, 0, 0}}, {Quad(0xFF, 0xFF, 0xFF), Quad(0xFF, 0, 0)});
    ASSERT_TRUE(Realize(p, c.hatch));
    // Both records hold two colours of 4 bytes after the first 40. The pattern adds two rows of 4
    // bytes, which a hatch does not store.
    EXPECT_EQ(p.Record()->size, c.hatch < HS_DDI_MAX ? 40u + 8u : 40u + 8u + 8u);
    ASSERT_EQ(Select(p.brush, c.withRop4 ? &rop4 : nullptr, &origin), 1);
    if (c.hatch == HS_DDI_MAX) {
      EXPECT_EQ(Payload("AO", "bits"), "A5C00F40") << "rows packed to 2 bytes";
    }
    EXPECT_EQ(Take(), c.lines);
    // The second and third cases expect the same AN line. A selection repeated within one state
    // can write nothing, so the state is ended after each case.
    ASSERT_EQ(pdl_EndPageState(pdev_->commands), 0);
  }
}

TEST_F(BrushTest, SolidBrushes)
{
  BRUSHOBJ* solid = plat_CreateSolidBrush(0x00336699);
  ASSERT_EQ(Select(solid), 1);
  EXPECT_EQ(Take(), (Lines{"AM target=2 kind=4 colour=336699"}));

  // A patterned stamp is drawn see-through and never as a plain colour.
  SetText(297, u"DRAFT");
  SetText(299, u"Copy");
  Set(1287, 1);
  // With the stamp settings made, this switches the same brush object from the plain AM operator
  // to the see-through pair checked below.
  pdev_->job.stampBracket = 1;
  ASSERT_EQ(Select(solid), 1);
  const Lines lines = Take();
  ASSERT_EQ(lines.size(), 2u);
  // The brush's colour moves to AQ, and mode=2 is the same see-through background that the hatch
  // over the destination gets.
  EXPECT_EQ(lines[0], "AQ target=2 mode=2 kind=4 colour=336699");
  EXPECT_EQ(lines[1].substr(0, 2), "AO");
  EXPECT_EQ(pdev_->job.pageColour, JOB_COLOUR_COLOUR);
  plat_DeleteBrush(solid);

  // No brush: only the not-destination mix has a meaning.
  const ROP4 notDestination = 0x5555;
  const ROP4 copy = 0xF0F0;
  EXPECT_EQ(Select(nullptr, &notDestination), 1);
  EXPECT_EQ(Take(), (Lines{"AL kind=1 code=6"}));
  EXPECT_EQ(Select(nullptr, &copy), 0);
  EXPECT_EQ(Select(nullptr), 0);
}

TEST_F(BrushTest, BrushesThatCannotBeRealised)
{
  // A brush that is valid in itself, so each case below has exactly one wrong argument and the
  // refusal can only come from that.
  Pattern good(BMF_8BPP, 2, 2, {{0, 1}, {1, 0}}, {Quad(0, 0, 0), Quad(0xFF, 0xFF, 0xFF)});
  SURFOBJ stranger{};
  struct Case {
    const char* name;
    BRUSHOBJ* brush;
    SURFOBJ* target;
    SURFOBJ* pattern;
    XLATEOBJ* xlate;
    DWORD error;
  };
  const Case cases[] = {
      {"no brush", nullptr, &surface_, good.bits, good.xlate, ERROR_INVALID_PARAMETER},
      {"no target", good.brush, nullptr, good.bits, good.xlate, ERROR_INVALID_PARAMETER},
      {"no pattern", good.brush, &surface_, nullptr, good.xlate, ERROR_INVALID_PARAMETER},
      {"no translation", good.brush, &surface_, good.bits, nullptr, ERROR_INVALID_PARAMETER},
      {"a target of no PDEV", good.brush, &stranger, good.bits, good.xlate, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the thread's last error, so that a code left by an earlier case cannot pass for this
    // one's.
    SetLastError(0);
    EXPECT_FALSE(brush_RealizeBrush(c.brush, c.target, c.pattern, nullptr, c.xlate, HS_DDI_MAX));
    EXPECT_EQ(GetLastError(), c.error);
  }

  // A run-length format, and a pattern whose record would pass the cap (3000 x 3000 x 3 bytes).
  SURFOBJ rle = *good.bits;
  // Only the copied descriptor changes. It still points at the good surface's bits, and the good
  // pattern stays usable for the checks that follow.
  rle.iBitmapFormat = BMF_8RLE;
  EXPECT_FALSE(brush_RealizeBrush(good.brush, &surface_, &rle, nullptr, good.xlate, HS_DDI_MAX));
  EXPECT_TRUE(brush_RealizeBrush(good.brush, &surface_, &rle, nullptr, good.xlate, HS_CROSS))
      << "a hatch stores no rows";
  SURFOBJ huge = *good.bits;
  huge.iBitmapFormat = BMF_24BPP;
  // The memory behind this is still a 2 x 2 surface, so the refusal has to come from the computed
  // size, 27,000,000 bytes, before a row is read.
  huge.sizlBitmap = SIZEL{3000, 3000};
  EXPECT_FALSE(brush_RealizeBrush(good.brush, &surface_, &huge, nullptr, good.xlate, HS_DDI_MAX));
  // A stride too short for its rows.
  SURFOBJ narrow = *good.bits;
  // A row of 64 pixels needs 64 bytes at 8 bits each, but lDelta is still the stride of a surface
  // 2 pixels wide.
  narrow.sizlBitmap.cx = 64;
  EXPECT_FALSE(brush_RealizeBrush(good.brush, &surface_, &narrow, nullptr, good.xlate, HS_DDI_MAX));
}

TEST_F(BrushTest, RealisedBrushesThatCannotBeSelected)
{
  // A one-bit pattern needs both its colours.
  Pattern oneColour(BMF_1BPP, 8, 1, {{0xFF, 0, 0, 0}}, {Quad(0, 0, 0)});
  TableXlate table({0x00000000});
  // Realising accepts a table of one entry; it is the selection that needs both colours and
  // answers 0.
  ASSERT_TRUE(brush_RealizeBrush(oneColour.brush, &surface_, oneColour.bits, nullptr, &table.xlate, HS_DDI_MAX));
  EXPECT_EQ(Select(oneColour.brush), 0);
  ASSERT_TRUE(brush_RealizeBrush(oneColour.brush, &surface_, oneColour.bits, nullptr, &table.xlate, HS_CROSS));
  EXPECT_EQ(Select(oneColour.brush), 0) << "a hatch too";

  // A brush the engine could not realise.
  BRUSHOBJ* unrealised = plat_CreatePatternBrush(oneColour.bits, oneColour.xlate);
  EXPECT_EQ(Select(unrealised), 0);
  plat_DeleteBrush(unrealised);
}

// A solid colour follows settings 270 (monochrome), 454 (force black) and 455 (detect neutral) as they change
// between two brushes of one job: written through the settings access, and in a whole record the settings escape
// puts in place of the PDEV's. Each step changes what the brush writes, so a value kept too long shows.
TEST_F(BrushTest, SolidColoursFollowTheColourSettingsBetweenBrushes)
{
  ColourProcessor processor{};
  // The PDEV only borrows this local object, so the pointer is cleared again at the end of the
  // test, before the object goes away.
  pdev_->colour = &processor;
  BRUSHOBJ* grey = plat_CreateSolidBrush(0x00808080);
  const std::string asColour = "AM target=2 kind=4 colour=808080";
  const std::string asGrey = "AM target=2 kind=3 colour=7F";
  const std::string asBlack = "AM target=2 kind=4 colour=000000";

  // The record the escape delivers later: as the settings are now, with neutral colours detected.
  SettingsRecord delivered = pdev_->settings;
  delivered.devmode.dmPublic.dmSize = kPublicDevmodeSize;
  delivered.devmode.dmPublic.dmDriverExtra = kPrivateDevmodeSize;
  delivered.devmode.dmPrivate.driverVersion = kDriverVersion;
  delivered.devmode.dmPrivate.formatVersion = kFormatVersion;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  // Asks for the setting's type and size. The value it returns is not wanted and is cleared below
  // before the new one is stored.
  ASSERT_EQ(ddm_GetSettingById(455, &delivered, pdev_->printerData, &type, &size, slot), DDM_OK);
  const LONG detectBoth = 3;
  std::memset(slot, 0, sizeof slot);
  // Writes the LONG in the width the setting's type calls for, so the slot can be handed back with
  // the type and size just read.
  ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &detectBoth));
  ASSERT_EQ(ddm_SetSettingById(455, &delivered, pdev_->printerData, type, size, slot), DDM_OK);

  ASSERT_EQ(Select(grey), 1);
  EXPECT_EQ(Take(), (Lines{asColour}));
  struct Step {
    const char* name;
    WORD id;
    LONG value;
    std::string line;
  };
  const Step steps[] = {
      {"neutral graphics detected", 455, 2, asGrey},
      {"monochrome turns detection off", 270, 1, asColour},
      {"colour again", 270, 0, asGrey},
      {"detection off", 455, 0, asColour},
      {"black forced for graphics", 454, 2, asBlack},
      {"black forced for text only", 454, 1, asColour},
  };
  // The steps build on each other. "Colour again" gives grey because 455 is still 2 from the first
  // step, and detection is switched off before black is forced.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Set(s.id, s.value);
    ASSERT_EQ(Select(grey), 1);
    EXPECT_EQ(Take(), (Lines{s.line}));
  }
  // The record was copied before the steps ran, so it also takes back what they changed in 454.
  // Only its own 455 value differs from the settings the test began with.
  ASSERT_EQ(esc_PrivateEscape(pdev_, DRVESC_SET_SETTINGS, sizeof delivered, reinterpret_cast<const BYTE*>(&delivered),
                              0, nullptr),
            ESC_DONE);
  ASSERT_EQ(Select(grey), 1);
  EXPECT_EQ(Take(), (Lines{asGrey})) << "the delivered record detects neutral colours";

  plat_DeleteBrush(grey);
  pdev_->colour = nullptr;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
