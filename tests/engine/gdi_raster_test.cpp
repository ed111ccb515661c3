// Drawing on memory and window DCs through the software raster: raster operations pixel by pixel, palettes of
// 1 and 8 bits, transparent blits with magenta masks, clipping with saved states, mapping modes, shapes, text
// measures on a DejaVu face, icons, a recorded call list and the PNG writer.
#include "win/gdi_raster.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/layer.h"
#include "win/module.h"
#include "win/resource.h"

namespace { namespace MIREL_UNITY_ID {

// A COLORREF keeps red in its low byte, so kRed is 0x0000FF, while the RGBQUAD tables below are
// written blue first: {0, 0, 255, 0} is red there.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// A memory DC drawing on a top-down DIB section of the given depth (and colour table).
class Canvas {
 public:
  // The negative height makes the DIB top-down. The header buffer has room for 256 table entries
  // whatever the depth, and biClrUsed carries the real count, which is 0 for the 24-bit canvases
  // that pass no table.
  Canvas(LONG width, LONG height, WORD bits, std::vector<RGBQUAD> table = {}) : width_(width), height_(height)
  {
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    const BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), width, -height, 1, bits, BI_RGB, 0, 0, 0,
                             static_cast<DWORD>(table.size()), 0};
    std::memcpy(info.data(), &h, sizeof h);
    if (!table.empty()) std::memcpy(info.data() + sizeof h, table.data(), table.size() * sizeof(RGBQUAD));
    dc_ = CreateCompatibleDC(nullptr);
    void* pixels = nullptr;
    bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels, nullptr, 0);
    // The bitmap the DC came with is kept, because the destructor has to select it back before it
    // can delete its own.
    old_ = SelectObject(dc_, bitmap_);
  }
  // A memory DC on a device bitmap (CreateBitmap), such as a 1-bit mask.
  Canvas(LONG width, LONG height, HBITMAP bitmap) : width_(width), height_(height), bitmap_(bitmap)
  {
    // Takes ownership of the bitmap: the destructor deletes it, so a caller must not delete it as
    // well.
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the old one
  // goes back first, then the bitmap and the DC are deleted.
  ~Canvas()
  {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // A copy would delete the same DC and bitmap twice.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  // Works through SetPixel, so the DC's mapping mode and clip apply, and on a palette canvas the
  // colour goes to the nearest table entry.
  void Fill(COLORREF c)
  {
    for (LONG y = 0; y < height_; ++y) {
      for (LONG x = 0; x < width_; ++x) SetPixel(dc_, x, y, c);
    }
  }
  // Writes from x = 0 and leaves pixels past the end of the list as they were.
  void Row(LONG y, const std::vector<COLORREF>& colours)
  {
    for (size_t x = 0; x < colours.size(); ++x) SetPixel(dc_, static_cast<int>(x), y, colours[x]);
  }
  // Reads the whole width back as GetPixel sees it, so on a 1-bit device bitmap the values are
  // black and white, and pixels outside the clip come back as CLR_INVALID.
  std::vector<COLORREF> Row(LONG y) const
  {
    std::vector<COLORREF> out;
    for (LONG x = 0; x < width_; ++x) out.push_back(GetPixel(dc_, x, y));
    return out;
  }
  // The picture as rows of one character a pixel, by a colour legend ('?' for a colour not in it).
  std::vector<std::string> Picture(const std::map<COLORREF, char>& legend) const
  {
    std::vector<std::string> rows;
    for (LONG y = 0; y < height_; ++y) {
      std::string row;
      for (LONG x = 0; x < width_; ++x) {
        auto it = legend.find(GetPixel(dc_, x, y));
        row += it == legend.end() ? '?' : it->second;
      }
      rows.push_back(row);
    }
    return rows;
  }

 private:
  LONG width_;
  LONG height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// The colour of a 0xRRGGBB value.
COLORREF Rgb(DWORD v)
{
  // The byte order turns round: 0x33CC0F becomes the COLORREF 0x0FCC33. Operand values and results
  // both pass through here, so the table can be written in plain 0xRRGGBB.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The expected values are the Boolean formula of each operation, computed by the compiler on the
// same three operands. Operations that need no source are run a second time through PatBlt and
// must give the same pixel.
TEST(RasterOps, EveryOperationBitByBitOn24Bits)
{
  // The red bytes form a full truth table: pattern 0F, target 33 and source 55 go through all
  // eight combinations of three bits in their eight positions. A raster operation wrong in any one
  // combination therefore shows in the red byte alone.
  constexpr DWORD kD = 0x33CC0F;
  constexpr DWORD kS = 0x55AA3C;
  constexpr DWORD kP = 0x0FF0A5;
  struct Case {
    const char* name;
    DWORD rop;
    DWORD expected;
    bool patternOnly;
  };
  // The two operations without a common name choose between operands by the source bits. PSDPxax
  // takes the target where the source is 1 and the pattern where it is 0: in the red byte ((33 ^
  // 0F) & 55) ^ 0F = 1B. DSPDxax takes the pattern where the source is 1 and keeps the target
  // elsewhere.
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, kS, false},
      {"SRCAND", SRCAND, kS & kD, false},
      {"SRCPAINT", SRCPAINT, kS | kD, false},
      {"SRCINVERT", SRCINVERT, kS ^ kD, false},
      {"SRCERASE", SRCERASE, kS & ~kD, false},
      {"NOTSRCCOPY", NOTSRCCOPY, ~kS, false},
      {"NOTSRCERASE", NOTSRCERASE, ~(kS | kD), false},
      {"MERGECOPY", MERGECOPY, kP & kS, false},
      {"MERGEPAINT", MERGEPAINT, ~kS | kD, false},
      {"PATPAINT", PATPAINT, kP | ~kS | kD, false},
      {"PSDPxax", 0x00B8074A, ((kD ^ kP) & kS) ^ kP, false},
      {"DSPDxax", 0x00E20746, ((kP ^ kD) & kS) ^ kD, false},
      {"PATCOPY", PATCOPY, kP, true},
      {"PATINVERT", PATINVERT, kP ^ kD, true},
      {"DSTINVERT", DSTINVERT, ~kD, true},
      {"BLACKNESS", BLACKNESS, 0, true},
      {"WHITENESS", WHITENESS, 0xFFFFFF, true},
  };
  Canvas source(1, 1, 24);
  SetPixel(source.dc(), 0, 0, Rgb(kS));
  HBRUSH brush = CreateSolidBrush(Rgb(kP));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas target(1, 1, 24);
    HGDIOBJ old = SelectObject(target.dc(), brush);
    SetPixel(target.dc(), 0, 0, Rgb(kD));
    ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, c.rop));
    // The formulas work on 32 bits, so ~ also sets the top byte; the mask cuts the result back to
    // the 24 bits of the pixel.
    EXPECT_EQ(GetPixel(target.dc(), 0, 0), Rgb(c.expected & 0xFFFFFF));
    if (c.patternOnly) {
      // The BitBlt has overwritten the target, so the starting colour is put back before the same
      // operation runs through PatBlt.
      SetPixel(target.dc(), 0, 0, Rgb(kD));
      ASSERT_TRUE(PatBlt(target.dc(), 0, 0, 1, 1, c.rop));
      EXPECT_EQ(GetPixel(target.dc(), 0, 0), Rgb(c.expected & 0xFFFFFF));
    } else {
      EXPECT_FALSE(PatBlt(target.dc(), 0, 0, 1, 1, c.rop)) << "an operation with a source is no PatBlt";
    }
    // The brush is shared by all cases, so it must be out of each DC before it is deleted after
    // the loop.
    SelectObject(target.dc(), old);
  }
  DeleteObject(brush);
}

// Lines go from x = 0 to an end point that is not drawn, so LineTo(4, 0) covers exactly the four
// pixels of the canvas. Each mix starts from the pixels the one before has left.
TEST(RasterOps, MixesOfPensAndANullBrush)
{
  Canvas c(4, 1, 24);
  c.Fill(kGreen);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ oldPen = SelectObject(c.dc(), pen);
  SetROP2(c.dc(), R2_XORPEN);
  // XOR twice gives the target back; R2_NOT inverts whatever the pen.
  MoveToEx(c.dc(), 0, 0, nullptr);
  // Green XOR red is (255, 255, 0) in each pixel, and the same line drawn again brings green back.
  LineTo(c.dc(), 4, 0);
  EXPECT_EQ(c.Row(0), std::vector<COLORREF>(4, RGB(255, 255, 0)));
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 4, 0);
  EXPECT_EQ(c.Row(0), std::vector<COLORREF>(4, kGreen));
  SetROP2(c.dc(), R2_NOT);
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 2, 0);
  // R2_NOT turns green into (255, 0, 255), which is magenta, in the two pixels covered; the red
  // pen plays no part.
  EXPECT_EQ(c.Row(0), (std::vector<COLORREF>{kMagenta, kMagenta, kGreen, kGreen}));
  // A null brush copies no pattern.
  SetROP2(c.dc(), R2_COPYPEN);
  SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
  EXPECT_TRUE(PatBlt(c.dc(), 0, 0, 4, 1, PATCOPY));
  EXPECT_EQ(c.Row(0), (std::vector<COLORREF>{kMagenta, kMagenta, kGreen, kGreen}));
  // The pen has to leave the DC before it can be deleted; the stock brush selected above needs no
  // such care.
  SelectObject(c.dc(), oldPen);
  DeleteObject(pen);
}

TEST(RasterPalettes, EightBitsWorkOnIndices)
{
  // The entries are blue, green, red, reserved: index 0 is black, 1 red, 2 green and 3 white.
  const std::vector<RGBQUAD> table = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};
  Canvas source(1, 1, 8, table);
  Canvas target(3, 1, 8, table);
  SetPixel(source.dc(), 0, 0, kRed);  // index 1
  target.Fill(kWhite);                // index 3
  // 1 ^ 3 = 2: the operation reads indices, not colours.
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, SRCINVERT));
  // Index 2 is green. An XOR of the colours would give white ^ red = (0, 255, 255) instead, which
  // is not even in the table.
  EXPECT_EQ(GetPixel(target.dc(), 0, 0), kGreen);
  // Colours go to the nearest entry.
  EXPECT_EQ(SetPixel(target.dc(), 1, 0, RGB(20, 230, 10)), kGreen);
  // The brush colour is not in the table either. Red is the closest entry, so the fill stores
  // index 1.
  HBRUSH brush = CreateSolidBrush(RGB(240, 30, 20));
  RECT r{2, 0, 3, 1};
  EXPECT_EQ(FillRect(target.dc(), &r, brush), 1);
  EXPECT_EQ(GetPixel(target.dc(), 2, 0), kRed);
  DeleteObject(brush);
  // A source of another table is copied by colour.
  const std::vector<RGBQUAD> other = {{0, 255, 0, 0}, {255, 255, 255, 0}};
  Canvas second(1, 1, 8, other);
  // Index 0 is black in the target's table, so a copy of the bare index would turn the pixel
  // black; green shows that the colour was looked up.
  SetPixel(second.dc(), 0, 0, kGreen);  // index 0 there
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 1, 1, second.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(target.dc(), 0, 0), kGreen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // GetDIBits writes a colour table behind the header for an 8-bit request, so the buffer has room
  // for all 256 entries and not just a BITMAPINFO's single one.
  std::vector<BYTE> query(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  std::memcpy(query.data(), &info, sizeof(BITMAPINFOHEADER));
  auto* q = reinterpret_cast<BITMAPINFO*>(query.data());
  q->bmiHeader.biWidth = 3;
  // A negative height asks for the rows top-down.
  q->bmiHeader.biHeight = -1;
  q->bmiHeader.biPlanes = 1;
  q->bmiHeader.biBitCount = 8;
  // DIB rows are padded to four bytes, so three 8-bit pixels need a buffer of four.
  BYTE row[4] = {};
  ASSERT_EQ(GetDIBits(target.dc(), target.bitmap(), 0, 1, row, q, DIB_RGB_COLORS), 1);
  // The raw indices confirm the steps above: green from the copy, green from SetPixel and red from
  // the brush, numbered as in the target's own table.
  EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{2, 2, 1}));
}

// Between a colour bitmap and a 1-bit device bitmap the DC colours decide. Going to 1 bit, pixels
// equal to the source's background become 1 and the rest 0. Going to colour, 0 takes the target's
// text colour and 1 its background.
TEST(RasterPalettes, OneBitConversionsFollowTheDcColours)
{
  struct Case {
    const char* name;
    std::vector<COLORREF> sourceRow;  // on a 24-bit source unless monoSource
    bool monoSource;
    bool monoTarget;
    COLORREF sourceBackground;
    COLORREF targetText;
    COLORREF targetBackground;
    std::vector<COLORREF> expected;
  };
  // In the second case the bits 1, 0, 1 come out as yellow, blue, yellow. The third case sets red
  // and green on the target although both sides have 1 bit: neither may show, since no colours are
  // converted there.
  const std::vector<Case> cases = {
      {"colour to mask: the source background becomes white", {kMagenta, kRed, kMagenta}, false, true, kMagenta,
       kBlack, kWhite, {kWhite, kBlack, kWhite}},
      {"mask to colour: 0 takes the text colour, 1 the background", {kWhite, kBlack, kWhite}, true, false, kWhite,
       kBlue, RGB(255, 255, 0), {RGB(255, 255, 0), kBlue, RGB(255, 255, 0)}},
      {"mask to mask: bits as they are", {kBlack, kWhite, kBlack}, true, true, kWhite, kRed, kGreen,
       {kBlack, kWhite, kBlack}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Canvas cannot be copied; this compiles because both branches are temporaries, from which the
    // variable is constructed directly.
    Canvas source = c.monoSource ? Canvas(3, 1, CreateBitmap(3, 1, 1, 1, nullptr)) : Canvas(3, 1, 24);
    Canvas target = c.monoTarget ? Canvas(3, 1, CreateBitmap(3, 1, 1, 1, nullptr)) : Canvas(3, 1, 24);
    source.Row(0, c.sourceRow);
    SetBkColor(source.dc(), c.sourceBackground);
    SetTextColor(target.dc(), c.targetText);
    SetBkColor(target.dc(), c.targetBackground);
    ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 3, 1, source.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(target.Row(0), c.expected);
  }
  // A 1-bit DIB section keeps its own table as a source.
  Canvas dib(2, 1, 1, {{0, 0, 255, 0}, {255, 0, 0, 0}});
  dib.Row(0, {kRed, kBlue});
  Canvas colour(2, 1, 24);
  // Green is in neither table entry, so it would show at once if the copy used the DC's text
  // colour for the 0 bits instead of the DIB's own red.
  SetTextColor(colour.dc(), kGreen);
  ASSERT_TRUE(BitBlt(colour.dc(), 0, 0, 2, 1, dib.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(colour.Row(0), (std::vector<COLORREF>{kRed, kBlue}));
}

// The same picture is drawn over green in two ways, by the four-step mask method and by
// TransparentBlt, and both must let the background through where the image is magenta.
TEST(RasterTransparency, MagentaMasksAsTheUserInterfaceDrawsThem)
{
  const std::vector<COLORREF> image = {kMagenta, kRed, kMagenta, kBlue};
  const std::vector<COLORREF> expected = {kGreen, kRed, kGreen, kBlue};
  // Mask, AND the target with it, blacken the key in the image, OR the image in.
  {
    Canvas picture(4, 1, 24);
    picture.Row(0, image);
    Canvas mask(4, 1, CreateBitmap(4, 1, 1, 1, nullptr));
    Canvas target(4, 1, 24);
    target.Fill(kGreen);
    // The background colour names the key: pixels equal to it become 1 in the mask, the others 0.
    SetBkColor(picture.dc(), kMagenta);
    ASSERT_TRUE(BitBlt(mask.dc(), 0, 0, 4, 1, picture.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(mask.Row(0), (std::vector<COLORREF>{kWhite, kBlack, kWhite, kBlack}));
    // With these colours the mask expands to white for 1 and black for 0, so the AND keeps green
    // under the key and clears the rest: green, black, green, black.
    SetBkColor(target.dc(), kWhite);
    SetTextColor(target.dc(), kBlack);
    ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 4, 1, mask.dc(), 0, 0, SRCAND));
    // The colours are swapped for the image, so now 1 expands to black. The AND blackens the key
    // and leaves black, red, black, blue, which the OR can add to the target without touching the
    // green.
    SetBkColor(picture.dc(), kBlack);
    SetTextColor(picture.dc(), kWhite);
    ASSERT_TRUE(BitBlt(picture.dc(), 0, 0, 4, 1, mask.dc(), 0, 0, SRCAND));
    ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 4, 1, picture.dc(), 0, 0, SRCPAINT));
    EXPECT_EQ(target.Row(0), expected);
  }
  // TransparentBlt does the same in one call, stretched as well.
  Canvas picture(4, 1, 24);
  picture.Row(0, image);
  // Row 0 takes the copy at its own size and row 1 the one stretched to double width. Only the
  // first four pixels of row 0 are written, hence the cut before the comparison.
  Canvas target(8, 2, 24);
  target.Fill(kGreen);
  ASSERT_TRUE(TransparentBlt(target.dc(), 0, 0, 4, 1, picture.dc(), 0, 0, 4, 1, kMagenta));
  ASSERT_TRUE(TransparentBlt(target.dc(), 0, 1, 8, 1, picture.dc(), 0, 0, 4, 1, kMagenta));
  std::vector<COLORREF> top = target.Row(0);
  top.resize(4);
  EXPECT_EQ(top, expected);
  EXPECT_EQ(target.Row(1), (std::vector<COLORREF>{kGreen, kGreen, kRed, kRed, kGreen, kGreen, kBlue, kBlue}));
  // Unlike StretchBlt, TransparentBlt does not mirror: a negative width makes it fail.
  EXPECT_FALSE(TransparentBlt(target.dc(), 4, 0, -4, 1, picture.dc(), 0, 0, 4, 1, kMagenta));
}

// The three copies build on one another: row 0 is read first for the mirror image and then changed
// twice in place.
TEST(RasterBlits, StretchMirrorsAndOverlappingCopies)
{
  Canvas c(4, 2, 24);
  c.Row(0, {kRed, kGreen, kBlue, kWhite});
  // A negative width mirrors; a copy onto itself reads the pixels as they were.
  ASSERT_TRUE(StretchBlt(c.dc(), 4, 1, -4, 1, c.dc(), 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(c.Row(1), (std::vector<COLORREF>{kWhite, kBlue, kGreen, kRed}));
  // Shifts three pixels right within the same row. Copying from left to right without keeping the
  // old pixels would smear the first red over the whole row.
  ASSERT_TRUE(BitBlt(c.dc(), 1, 0, 3, 1, c.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(c.Row(0), (std::vector<COLORREF>{kRed, kRed, kGreen, kBlue}));
  // The two leftmost pixels, both red by now, are stretched over the four that include them.
  ASSERT_TRUE(StretchBlt(c.dc(), 0, 0, 4, 1, c.dc(), 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(c.Row(0), (std::vector<COLORREF>{kRed, kRed, kRed, kRed}));
  // A number that is no DC handle makes the call fail.
  EXPECT_FALSE(BitBlt(c.dc(), 0, 0, 1, 1, reinterpret_cast<HDC>(1), 0, 0, SRCCOPY));
}

// The letters in the expected picture show which clip was in force for each drawing step, so the
// order of the calls is part of the test.
TEST(RasterClip, IntersectionsWithSavedStates)
{
  Canvas c(6, 6, 24);
  c.Fill(kWhite);
  HBRUSH a = CreateSolidBrush(kRed);
  HBRUSH b = CreateSolidBrush(kBlue);
  const RECT all{0, 0, 6, 6};
  // The clip keeps pixels 1 to 4 in both directions; right and bottom are excluded.
  EXPECT_EQ(IntersectClipRect(c.dc(), 1, 1, 5, 5), SIMPLEREGION);
  EXPECT_EQ(SaveDC(c.dc()), 1);
  // Together with the clip already set, this leaves only pixels 1 and 2 each way. The red fill of
  // the whole canvas therefore gives the 2 x 2 block of A.
  IntersectClipRect(c.dc(), 0, 0, 3, 3);
  FillRect(c.dc(), &all, a);
  EXPECT_EQ(GetPixel(c.dc(), 3, 3), CLR_INVALID) << "outside the clip";
  // -1 goes back to the newest saved state, which is then used up, so asking for level 1
  // afterwards has to fail.
  ASSERT_TRUE(RestoreDC(c.dc(), -1));
  EXPECT_FALSE(RestoreDC(c.dc(), 1));
  // Covers rows 4 and 5, but the restored clip ends after row 4 and leaves out the outer columns,
  // so only ".BBBB." appears.
  const RECT bottom{0, 4, 6, 6};
  FillRect(c.dc(), &bottom, b);
  // Without a clip the corner pixel can be set, and Picture can read the whole canvas; under the
  // clip the outer pixels would read as CLR_INVALID and print as '?'.
  SelectClipRgn(c.dc(), nullptr);
  SetPixel(c.dc(), 0, 0, kBlue);
  const std::vector<std::string> expected = {"B.....", ".AA...", ".AA...", "......", ".BBBB.", "......"};
  EXPECT_EQ(c.Picture({{kWhite, '.'}, {kRed, 'A'}, {kBlue, 'B'}}), expected);
  DeleteObject(a);
  DeleteObject(b);
}

// The transform under test is device = (logical - window origin) * viewport extent / window extent
// + viewport origin. In the last case x = (20 - 10) * 1 / 2 + 3 = 8 and y = (30 - 10) * 1 / 2 + 3
// = 13.
TEST(RasterMapping, ModesAndOrigins)
{
  struct Case {
    const char* name;
    int mode;
    SIZE window;
    SIZE viewport;
    POINT windowOrg;
    POINT viewportOrg;
    POINT logical;
    POINT device;
  };
  // The fixed modes count on 96 pixels an inch: 254 tenths of a millimetre or 1440 twips are one
  // inch, 96 pixels, and 50 hundredths are 48. Their y axis points up, so a negative logical y
  // lands below the origin. In the isotropic case the 10 x 20 viewport becomes 10 x 10, and 50
  // maps to 5 both ways.
  const Case cases[] = {
      {"text with a viewport origin", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {10, 20}, {1, 2}, {11, 22}},
      {"text with a window origin", MM_TEXT, {1, 1}, {1, 1}, {5, 5}, {0, 0}, {5, 5}, {0, 0}},
      {"tenths of a millimetre, y up", MM_LOMETRIC, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {254, -254}, {96, 96}},
      {"twips", MM_TWIPS, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1440, -720}, {96, 48}},
      {"hundredths of an inch", MM_LOENGLISH, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {50, 0}, {48, 0}},
      {"anisotropic", MM_ANISOTROPIC, {100, 100}, {10, 20}, {0, 0}, {0, 0}, {50, 50}, {5, 10}},
      {"isotropic shrinks the longer viewport extent", MM_ISOTROPIC, {100, 100}, {10, 20}, {0, 0}, {0, 0}, {50, 50}, {5, 5}},
      {"anisotropic with both origins", MM_ANISOTROPIC, {2, 2}, {1, 1}, {10, 10}, {3, 3}, {20, 30}, {8, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(1, 1, 24);
    HDC dc = canvas.dc();
    // SetMapMode returns the mode before, which on a new DC is MM_TEXT.
    ASSERT_EQ(SetMapMode(dc, c.mode), MM_TEXT);
    EXPECT_EQ(GetMapMode(dc), c.mode);
    // The window extent is set first, because MM_ISOTROPIC fits the viewport extent to it. The
    // fixed modes accept both calls but keep their own scale.
    ASSERT_TRUE(SetWindowExtEx(dc, c.window.cx, c.window.cy, nullptr));
    ASSERT_TRUE(SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy, nullptr));
    SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
    SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
    POINT p = c.logical;
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.x, c.device.x);
    EXPECT_EQ(p.y, c.device.y);
    // The points are chosen to divide evenly, so the way back must return exactly the logical
    // values.
    ASSERT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_EQ(p.x, c.logical.x);
    EXPECT_EQ(p.y, c.logical.y);
  }
  // Drawing goes through the page transform, and SaveDC keeps it.
  Canvas canvas(4, 4, 24);
  canvas.Fill(kWhite);
  HBRUSH red = CreateSolidBrush(kRed);
  SaveDC(canvas.dc());
  SetMapMode(canvas.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(canvas.dc(), 10, 10, nullptr);
  SetViewportExtEx(canvas.dc(), 1, 1, nullptr);
  SetViewportOrgEx(canvas.dc(), 1, 1, nullptr);
  // Ten logical units make one pixel here, so 20 x 30 becomes two columns by three rows, moved to
  // (1, 1) by the viewport origin.
  const RECT r{0, 0, 20, 30};
  FillRect(canvas.dc(), &r, red);
  // Must come before Picture, which reads pixels by logical coordinates and relies on MM_TEXT.
  RestoreDC(canvas.dc(), -1);
  EXPECT_EQ(GetMapMode(canvas.dc()), MM_TEXT);
  EXPECT_EQ(canvas.Picture({{kWhite, '.'}, {kRed, 'R'}}), (std::vector<std::string>{"....", ".RR.", ".RR.", ".RR."}));
  DeleteObject(red);
}

// Each figure is drawn on a fresh 6 x 6 canvas with a red brush and either the black pen or none,
// so 'P' marks outline pixels and 'F' the filling. The expected rows fix which edge pixels belong
// to a figure.
TEST(RasterShapes, PixelsOfTheFigures)
{
  const std::map<COLORREF, char> legend = {{kWhite, '.'}, {kBlack, 'P'}, {kRed, 'F'}};
  struct Case {
    const char* name;
    bool pen;
    void (*draw)(HDC dc);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"rectangle: the frame on the outer pixels, right and bottom excluded", true,
       [](HDC dc) { Rectangle(dc, 1, 1, 5, 5); },
       {"......", ".PPPP.", ".PFFP.", ".PFFP.", ".PPPP.", "......"}},
      {"rectangle without a pen: a pixel smaller", false, [](HDC dc) { Rectangle(dc, 1, 1, 5, 5); },
       {"......", ".FFF..", ".FFF..", ".FFF..", "......", "......"}},
      {"line: the end point is not drawn", true,
       [](HDC dc) {
         // The second line starts where the first stopped, so the corner (5, 0), which the first
         // leaves out as its end point, is drawn by the second. (5, 3) stays white.
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 5, 0);
         LineTo(dc, 5, 3);
       },
       {"PPPPPP", ".....P", ".....P", "......", "......", "......"}},
      {"polygon without a pen", false,
       [](HDC dc) {
         const POINT square[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
         // The four points are enough, because Polygon closes the figure itself. Without a pen
         // this square fills 4 x 4 pixels, while Rectangle with the same corners fills only 3 x 3.
         Polygon(dc, square, 4);
       },
       {"......", ".FFFF.", ".FFFF.", ".FFFF.", ".FFFF.", "......"}},
      {"triangle with a pen", true,
       [](HDC dc) {
         const POINT triangle[] = {{0, 0}, {4, 0}, {0, 4}};
         Polygon(dc, triangle, 3);
       },
       {"PPPPP.", "PFFP..", "PFP...", "PP....", "P.....", "......"}},
      {"a wide pen grows about the frame", true,
       [](HDC dc) {
         HPEN wide = CreatePen(PS_SOLID, 2, kBlack);
         HGDIOBJ old = SelectObject(dc, wide);
         Rectangle(dc, 0, 0, 6, 6);
         // The pen was made inside this script, so it is taken out of the DC and deleted here; the
         // loop only knows the stock pens.
         SelectObject(dc, old);
         DeleteObject(wide);
       },
       {"PPPPPP", "PPPPPP", "PPFFPP", "PPFFPP", "PPPPPP", "PPPPPP"}},
  };
  HBRUSH red = CreateSolidBrush(kRed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(6, 6, 24);
    canvas.Fill(kWhite);
    SelectObject(canvas.dc(), red);
    SelectObject(canvas.dc(), GetStockObject(c.pen ? BLACK_PEN : NULL_PEN));
    c.draw(canvas.dc());
    EXPECT_EQ(canvas.Picture(legend), c.expected);
    // Releases the shared red brush from this canvas, so it is free to be deleted at the end.
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
  }
  // An ellipse stays in its box and is symmetric about both axes.
  Canvas canvas(8, 8, 24);
  canvas.Fill(kWhite);
  SelectObject(canvas.dc(), red);
  // No pen is selected, so the outline comes from the black pen a new DC starts with.
  Ellipse(canvas.dc(), 1, 1, 7, 7);
  const std::vector<std::string> picture = canvas.Picture(legend);
  // The box from 1 to 7 holds the pixels 1 to 6, so the mirror image of x is 7 - x, and the same
  // goes for y. Pixel 2, for example, must equal pixel 5.
  for (size_t y = 1; y < 7; ++y) {
    for (size_t x = 1; x < 7; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(picture[y][x], picture[y][7 - x]);
      EXPECT_EQ(picture[y][x], picture[7 - y][x]);
    }
  }
  EXPECT_EQ(picture[0], "........");
  EXPECT_EQ(picture[7], "........");
  EXPECT_EQ(picture[1][1], '.') << "the corner is outside";
  EXPECT_EQ(picture[4][4], 'F');
  // The outline touches the left side of the box at the middle height.
  EXPECT_EQ(picture[4][1], 'P');
  SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

// A wide geometric pen's dashes in a preview are the engine's: the style's lengths in pen widths (a dash three
// widths, a gap one), each dash ending in the pen's cap. A 2-pixel dashed line from x = 2 to 20 with flat caps
// shows its gaps; round caps reach into each gap and close it on the line's middle, square caps half a width
// past each end of a dash, which closes the gaps of that style whole; a dotted line of width 3 with flat caps
// goes three pixels on and three off.
TEST(RasterShapes, WideDashesFollowThePenWidthAndItsCaps)
{
  const std::map<COLORREF, char> legend = {{kWhite, '.'}, {kBlack, 'P'}};
  struct Case {
    const char* name;
    DWORD style;
    DWORD width;
    std::string upper;  // rows 3 and 4, across the line
    std::string lower;
  };
  // Traced for the flat dash at width 2: the dash is 6 pixels and the gap 2, so pixels 2 to 7 and
  // 10 to 15 are black, and the third dash starts at 18 and is cut off at 20 by the end of the
  // line. At width 3 the dots cover 2 to 4, 8 to 10 and 14 to 16.
  const Case cases[] = {
      {"dash, flat caps", PS_DASH | PS_ENDCAP_FLAT, 2, "..PPPPPP..PPPPPP..PP....", "..PPPPPP..PPPPPP..PP...."},
      {"dash, round caps", PS_DASH | PS_ENDCAP_ROUND, 2, "..PPPPPP..PPPPPP..PP....", ".PPPPPPPPPPPPPPPPPPPP..."},
      {"dash, square caps", PS_DASH | PS_ENDCAP_SQUARE, 2, ".PPPPPPPPPPPPPPPPPPPP...", ".PPPPPPPPPPPPPPPPPPPP..."},
      {"dot, flat caps", PS_DOT | PS_ENDCAP_FLAT, 3, "..PPP...PPP...PPP.......", "..PPP...PPP...PPP......."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(24, 8, 24);
    canvas.Fill(kWhite);
    const LOGBRUSH solid{BS_SOLID, kBlack, 0};
    // Only a geometric pen has a width other than 1 and end caps; a cosmetic pen would take
    // neither.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | c.style, c.width, &solid, 0, nullptr);
    ASSERT_NE(pen, nullptr);
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    MoveToEx(canvas.dc(), 2, 4, nullptr);
    LineTo(canvas.dc(), 20, 4);
    SelectObject(canvas.dc(), old);
    DeleteObject(pen);
    // The line runs along y = 4 and a pen of width 2 covers rows 3 and 4. The two are checked
    // apart because a round cap is not equally long in both.
    const std::vector<std::string> picture = canvas.Picture(legend);
    EXPECT_EQ(picture[3], c.upper);
    EXPECT_EQ(picture[4], c.lower);
  }
}

// The parts share one canvas and later ones rely on earlier pixels: the dotted line on row 6 is
// drawn over the hatch, whose column 4 must still show in its gap.
TEST(RasterShapes, BrushesAndPenStyles)
{
  const std::map<COLORREF, char> legend = {{kWhite, '.'}, {kBlack, 'P'}, {kRed, 'F'}, {kBlue, 'B'}};
  Canvas c(8, 8, 24);
  c.Fill(kWhite);
  // A cross hatch: the lines of its 8 x 8 cell in the brush colour, the gaps in the background colour (OPAQUE)
  // or left alone (TRANSPARENT).
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, kRed);
  // The brush carries only the line colour; the gaps take the DC's background colour, and only
  // while the mode is OPAQUE, as in the first fill.
  SetBkColor(c.dc(), kBlue);
  const RECT top{0, 0, 8, 1};
  FillRect(c.dc(), &top, hatch);
  SetBkMode(c.dc(), TRANSPARENT);
  const RECT rest{0, 1, 8, 8};
  FillRect(c.dc(), &rest, hatch);
  std::vector<std::string> picture = c.Picture(legend);
  // The lines of the cross hatch lie in column 4 and row 4 of the cell. Row 0 thus has red in one
  // pixel, and row 4 is red throughout.
  EXPECT_EQ(picture[0], "BBBBFBBB");
  EXPECT_EQ(picture[1], "....F...");
  EXPECT_EQ(picture[4], "FFFFFFFF");
  DeleteObject(hatch);
  // A dotted cosmetic pen: three on, three off; OPAQUE paints the gaps in the background colour.
  HPEN dotted = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(c.dc(), dotted);
  MoveToEx(c.dc(), 0, 6, nullptr);
  LineTo(c.dc(), 8, 6);
  // The first line was drawn while the mode was still TRANSPARENT. From here the gap of pixels 3
  // to 5 is painted blue.
  SetBkMode(c.dc(), OPAQUE);
  MoveToEx(c.dc(), 0, 7, nullptr);
  LineTo(c.dc(), 8, 7);
  picture = c.Picture(legend);
  EXPECT_EQ(picture[6], "PPP.F.PP") << "the hatch shows through the gaps";
  EXPECT_EQ(picture[7], "PPPBBBPP");
  // The dotted pen has to leave the DC before it is deleted.
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(dotted);
  // A pattern brush of a 2 x 2 DIB tiles from the DC's origin.
  struct {
    // A packed DIB: the table and the rows follow the header directly in memory, as
    // CreateDIBPatternBrushPt expects. Each row is a DWORD because rows are padded to four bytes.
    // The leftmost pixel is the top bit of the first byte, so 0x40 reads red, blue and 0x80 reads
    // blue, red.
    BITMAPINFOHEADER h;
    RGBQUAD table[2];
    DWORD rows[2];
  } dib{{sizeof(BITMAPINFOHEADER), 2, -2, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 255, 0}, {255, 0, 0, 0}},
        {0x40, 0x80}};
  HBRUSH pattern = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
  ASSERT_NE(pattern, nullptr);
  // The fill starts at (1, 1), but the tiles are counted from (0, 0). Pixel (1, 1) is therefore
  // the second pixel of the second tile row, red, and row 1 reads red, blue, red.
  const RECT square{1, 1, 4, 3};
  FillRect(c.dc(), &square, pattern);
  picture = c.Picture(legend);
  EXPECT_EQ(picture[1].substr(0, 4), ".FBF");
  EXPECT_EQ(picture[2].substr(0, 4), ".BFB");
  DeleteObject(pattern);
}

// Calls between BeginPath and EndPath collect figures without drawing them. FillPath then paints
// them and uses the path up, so each path can be filled or stroked once.
TEST(RasterShapes, PathBracket)
{
  Canvas c(6, 6, 24);
  c.Fill(kWhite);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc(), red);
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  EXPECT_FALSE(FillPath(c.dc())) << "no path yet";
  ASSERT_TRUE(BeginPath(c.dc()));
  MoveToEx(c.dc(), 1, 1, nullptr);
  LineTo(c.dc(), 3, 1);
  LineTo(c.dc(), 3, 3);
  LineTo(c.dc(), 1, 3);
  // Closes the square back to (1, 1), so the rectangle that follows starts a figure of its own.
  EXPECT_TRUE(CloseFigure(c.dc()));
  Rectangle(c.dc(), 3, 3, 5, 5);  // kept in the path, not drawn
  EXPECT_EQ(GetPixel(c.dc(), 3, 3), kWhite);
  ASSERT_TRUE(EndPath(c.dc()));
  ASSERT_TRUE(FillPath(c.dc()));
  // Both figures fill 2 x 2 pixels. The rectangle from 3 to 5 is filled in full here, without the
  // missing pixel that a direct Rectangle without a pen shows.
  EXPECT_EQ(c.Picture({{kWhite, '.'}, {kRed, 'F'}}),
            (std::vector<std::string>{"......", ".FF...", ".FF...", "...FF.", "...FF.", "......"}));
  EXPECT_FALSE(StrokePath(c.dc())) << "the path went with the fill";
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(red);
}

// Three steps on one canvas: a frame, an inversion that overlaps it, and a hatch on the last row
// that relies on the pixels the inversion left there.
TEST(RasterShapes, FramesInversionsAndBrushOrigin)
{
  const std::map<COLORREF, char> legend = {{kWhite, '.'}, {kBlack, 'P'}, {kRed, 'F'}, {kBlue, 'B'}};
  Canvas c(5, 5, 24);
  c.Fill(kWhite);
  HBRUSH red = CreateSolidBrush(kRed);
  const RECT frame{0, 0, 4, 4};
  // FrameRect draws a border one pixel wide with the brush, inside the rectangle, so pixels 0 and
  // 3 of each side are red.
  EXPECT_EQ(FrameRect(c.dc(), &frame, red), 1);
  // Inverting turns white to black and the red of the frame to cyan. Row 1 reads red outside the
  // rectangle, two blacks, cyan where the frame's right side was, and black.
  const RECT invert{1, 1, 5, 5};
  EXPECT_TRUE(InvertRect(c.dc(), &invert));
  EXPECT_EQ(c.Picture({{kWhite, '.'}, {kBlack, 'P'}, {kRed, 'F'}, {RGB(0, 255, 255), 'C'}}),
            (std::vector<std::string>{"FFFF.", "FPPCP", "FPPCP", "FCCCP", ".PPPP"}));
  DeleteObject(red);
  // The vertical hatch sits in column 4 of its cell: started at -3, it falls on pixel 1.
  HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, kBlue);
  SetBkMode(c.dc(), TRANSPARENT);
  // Starts at -1 so the check below can tell that the old origin, 0, was really written.
  POINT previous{-1, -1};
  EXPECT_TRUE(SetBrushOrgEx(c.dc(), -3, 0, &previous));
  EXPECT_EQ(previous.x, 0);
  const RECT row{0, 4, 5, 5};
  FillRect(c.dc(), &row, hatch);
  // Only the one hatch pixel changes. The gaps stay as they were because the mode is TRANSPARENT.
  EXPECT_EQ(c.Picture(legend)[4], ".BPPP");
  // The return value is the mode before the call, here the default of a new DC.
  EXPECT_EQ(SetStretchBltMode(c.dc(), HALFTONE), BLACKONWHITE);
  EXPECT_EQ(GetStretchBltMode(c.dc()), HALFTONE);
  EXPECT_EQ(GetBkMode(c.dc()), TRANSPARENT);
  DeleteObject(hatch);
}

// The calls run while the array below is built, in the order they are written; the loop only
// reports their results. The canvas is white, so anything drawn by a call that should have failed
// shows in the two rows checked at the end.
TEST(RasterInput, BadCallsFailAndLeaveThePixels)
{
  Canvas c(2, 2, 24);
  c.Fill(kWhite);
  HDC dc = c.dc();
  BITMAPINFOHEADER bad{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, 3 /* BI_BITFIELDS */, 0, 0, 0, 0, 0};
  // Two 24-bit pixels take 6 bytes, padded to 8, so two rows need 16. All are zero, which would
  // draw black on the white canvas.
  const BYTE bits[16] = {};
  RECT r{0, 0, 2, 2};
  HBITMAP other = CreateCompatibleBitmap(dc, 2, 2);
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {
      {"DIB of another compression",
       StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, SRCCOPY) != 0},
      {"source rectangle outside the DIB",
       [&] {
         // The header itself is valid; the source rectangle starts at x = 1 with width 2 and so
         // reaches past the two columns of the DIB.
         BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
         return StretchDIBits(dc, 0, 0, 2, 2, 1, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS,
                              SRCCOPY) != 0;
       }()},
      {"DrawTextW without a rectangle", DrawTextW(dc, u"x", 1, nullptr, 0) != 0},
      {"DrawTextW with a negative count", DrawTextW(dc, u"x", -2, &r, 0) != 0},
      {"extent of a negative count", [&] {
         SIZE size{};
         return GetTextExtentPoint32W(dc, u"x", -1, &size) != FALSE;
       }()},
      {"map mode out of range", SetMapMode(dc, 9) != 0},
      {"zero extent", [&] {
         // The extent is tried in a mode that uses extents, and MM_TEXT is put back at once so the
         // cases after it are not affected.
         SetMapMode(dc, MM_ANISOTROPIC);
         const BOOL ok = SetWindowExtEx(dc, 0, 1, nullptr);
         SetMapMode(dc, MM_TEXT);
         return ok != FALSE;
       }()},
      {"window DC over a bitmap selected elsewhere",
       plat_CreateWindowDc(reinterpret_cast<HWND>(0x10), c.bitmap(), nullptr, nullptr) != nullptr},
      {"window DC without a window", plat_CreateWindowDc(nullptr, other, nullptr, nullptr) != nullptr},
      {"pixel of a DC that is none", GetPixel(reinterpret_cast<HDC>(0x20), 0, 0) != CLR_INVALID},
      {"text of a DC that is none", TextOutW(reinterpret_cast<HDC>(0x20), 0, 0, u"x", 1) != FALSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(k.ok);
  }
  EXPECT_EQ(c.Row(0), (std::vector<COLORREF>{kWhite, kWhite}));
  EXPECT_EQ(c.Row(1), (std::vector<COLORREF>{kWhite, kWhite}));
  DeleteObject(other);
}

// ---- Text ----

class RasterText : public ::testing::Test {
 protected:
  // Each test gets its own 20-pixel font. Tests select another font before they end, so TearDown
  // can delete this one.
  void SetUp() override { font_ = Font(-20); }
  void TearDown() override { DeleteObject(font_); }
  // A negative height asks for that em size; a positive one would mean the whole cell, including
  // internal leading. The escapement is in tenths of a degree, so 450 is 45 degrees.
  static HFONT Font(LONG height, LONG escapement = 0)
  {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = 400;
    const char16_t name[] = u"DejaVu Sans";
    // The size of the array includes its terminating zero.
    std::memcpy(lf.lfFaceName, name, sizeof name);
    return CreateFontIndirectW(&lf);
  }
  // The width in logical units as the DC's present font and mapping mode give it. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  static LONG Width(HDC dc, const char16_t* text)
  {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &size));
    return size.cx;
  }
  HFONT font_ = nullptr;
};

TEST_F(RasterText, MetricsFollowTheFace)
{
  Canvas c(4, 4, 24);
  SelectObject(c.dc(), font_);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
  // DejaVu Sans: 2048 units an em, ascender 1901, descender 483, at an em of 20 pixels.
  EXPECT_EQ(tm.tmAscent, 19);
  EXPECT_EQ(tm.tmDescent, 5);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  // Cell height less internal leading is the em size that was asked for: 24 - 4 = 20.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  EXPECT_EQ(tm.tmWeight, 400);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  // 'H' advances 1540 units.
  EXPECT_EQ(Width(c.dc(), u"H"), 15);
  EXPECT_EQ(Width(c.dc(), u""), 0);
  // The sum is 60.16, and the tolerance of 0.5 leaves 60 as the only whole width that passes.
  EXPECT_NEAR(Width(c.dc(), u"HHHH"), 4 * 1540 * 20 / 2048.0, 0.5) << "advances are summed before rounding";
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), u"Hi", 2, &size));
  EXPECT_EQ(size.cy, tm.tmHeight);
  // Twice the height, twice the width; a scaled page gives the same logical measures.
  HFONT big = Font(-40);
  SelectObject(c.dc(), big);
  // The lambda measures with the small font and selects the big one again before it returns. The
  // order in which the arguments are evaluated is not fixed, so the outer Width must find the big
  // font either way.
  EXPECT_NEAR(Width(c.dc(), u"Hello"), 2 * [&] {
    SelectObject(c.dc(), font_);
    const LONG w = Width(c.dc(), u"Hello");
    SelectObject(c.dc(), big);
    return w;
  }(), 2);
  SelectObject(c.dc(), font_);
  const LONG plain = Width(c.dc(), u"Hello");
  SetMapMode(c.dc(), MM_ANISOTROPIC);
  // The window extent stays at 1, so each logical unit is now two pixels. The text is drawn twice
  // as large but must measure the same in logical units, within one for rounding.
  SetViewportExtEx(c.dc(), 2, 2, nullptr);
  EXPECT_NEAR(Width(c.dc(), u"Hello"), plain, 1);
  SetMapMode(c.dc(), MM_TEXT);
  // A font turned by its escapement measures the length of its baseline, as an upright one does: a stamp frames
  // its text by this width.
  for (const LONG escapement : {450, 900, 1800, 3150}) {
    SCOPED_TRACE(escapement);
    HFONT turned = Font(-20, escapement);
    SelectObject(c.dc(), turned);
    EXPECT_NEAR(Width(c.dc(), u"Hello"), plain, 1);
    // The turned font must leave the DC before it can be deleted.
    SelectObject(c.dc(), font_);
    DeleteObject(turned);
  }
  SelectObject(c.dc(), GetStockObject(DEVICE_DEFAULT_FONT));
  DeleteObject(big);
}

// First the measuring alone, through DT_CALCRECT and a table of formats, then real drawing,
// checked by searching the canvas for ink.
TEST_F(RasterText, DrawTextMeasuresAndPlaces)
{
  Canvas c(200, 60, 24);
  SelectObject(c.dc(), font_);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc(), &tm);
  // Expected widths are measured with the same font rather than written as numbers, so the cases
  // test DrawTextW's layout and not the face.
  const LONG oneTwo = Width(c.dc(), u"one two");
  struct Case {
    const char* name;
    const char16_t* text;
    UINT format;
    LONG rectWidth;
    LONG expectedWidth;
    LONG expectedLines;
    bool atMost;  // the width is no more than expected (an ellipsis cuts where it fits)
  };
  // The two word-break cases stand on either side of the limit: a rectangle exactly as wide as the
  // text keeps one line, and one pixel less breaks it at the space into two.
  const Case cases[] = {
      {"single line", u"one two", DT_SINGLELINE, 150, oneTwo, 1, false},
      {"prefix dropped", u"&one two", DT_SINGLELINE, 150, oneTwo, 1, false},
      {"doubled prefix", u"a&&b", DT_SINGLELINE, 150, Width(c.dc(), u"a&b"), 1, false},
      {"prefix kept with DT_NOPREFIX", u"&one two", DT_SINGLELINE | DT_NOPREFIX, 150, Width(c.dc(), u"&one two"), 1,
       false},
      {"two lines", u"one\r\ntwo", 0, 150, std::max(Width(c.dc(), u"one"), Width(c.dc(), u"two")), 2, false},
      {"word break", u"one two", DT_WORDBREAK, oneTwo - 1, std::max(Width(c.dc(), u"one"), Width(c.dc(), u"two")), 2,
       false},
      {"no break when it fits", u"one two", DT_WORDBREAK, oneTwo, oneTwo, 1, false},
      {"ellipsis", u"one two three", DT_SINGLELINE | DT_END_ELLIPSIS, oneTwo, oneTwo, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RECT r{10, 5, 10 + k.rectWidth, 50};
    // DT_CALCRECT draws nothing and rewrites the rectangle to the size of the text. The rectangle
    // starts at (10, 5) and not at 0, so sizes have to be taken as differences.
    const int height = DrawTextW(c.dc(), k.text, -1, &r, k.format | DT_CALCRECT);
    EXPECT_EQ(height, k.expectedLines * tm.tmHeight);
    EXPECT_LE(r.right - r.left, k.expectedWidth);
    // The width is exact in the ordinary cases. With an ellipsis the cut depends on the letters,
    // so anything from half the room to all of it passes.
    EXPECT_GE(r.right - r.left, k.atMost ? k.expectedWidth / 2 : k.expectedWidth);
    EXPECT_EQ(r.bottom - r.top, height);
  }
  // Drawn centred in a box: the ink sits in the middle of it, inside the cell.
  c.Fill(kWhite);
  SetBkMode(c.dc(), TRANSPARENT);
  RECT box{0, 0, 200, 60};
  const int offset = DrawTextW(c.dc(), u"Hi", 2, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // With DT_VCENTER the return value runs from the top of the box to the bottom of the text: (60 -
  // 24) / 2 + 24 = 42 for this font's height of 24.
  EXPECT_EQ(offset, (60 - tm.tmHeight) / 2 + tm.tmHeight);
  // The bounds start inside out, so a canvas without any ink leaves left greater than right and
  // the ASSERT below stops the test.
  LONG left = 200, right = 0, top = 60, bottom = 0;
  for (LONG y = 0; y < 60; ++y) {
    for (LONG x = 0; x < 200; ++x) {
      if (GetPixel(c.dc(), x, y) != kBlack) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  const LONG width = Width(c.dc(), u"Hi");
  ASSERT_LT(left, right) << "some ink";
  EXPECT_GE(left, (200 - width) / 2);
  EXPECT_LE(right, (200 + width) / 2 + 1);
  EXPECT_GE(top, (60 - tm.tmHeight) / 2);
  // "Hi" has nothing below the baseline, so the ink must end at the ascent, with one pixel allowed
  // for rounding.
  EXPECT_LE(bottom, (60 - tm.tmHeight) / 2 + tm.tmAscent + 1);
  // In OPAQUE mode the cell behind the text takes the background colour.
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), kRed);
  TextOutW(c.dc(), 0, 0, u"Hi", 2);
  // The bottom right pixel of the cell lies below the baseline, so it shows background and no ink;
  // just past the cell the canvas stays white.
  EXPECT_EQ(GetPixel(c.dc(), width - 1, tm.tmHeight - 1), kRed);
  EXPECT_EQ(GetPixel(c.dc(), width + 1, 0), kWhite);
  SelectObject(c.dc(), GetStockObject(DEVICE_DEFAULT_FONT));
}

// ---- Icons, window DCs, the recorder and PNG ----

TEST(RasterIcons, MaskThenImage)
{
  // 2 x 2: the top right pixel is transparent (AND 1, XOR black).
  const BYTE andBits[] = {0x40, 0, 0x00, 0};
  // The colour rows are blue, green, red and an unused byte for each pixel. The mask rows above
  // have one bit a pixel and are padded to two bytes.
  const BYTE xorBits[] = {0, 0, 255, 0, 0, 0, 0, 0,      // red, black
                          255, 0, 0, 0, 0, 255, 0, 0};   // blue, green
  HICON icon = CreateIcon(nullptr, 2, 2, 1, 32, andBits, xorBits);
  ASSERT_NE(icon, nullptr);
  Canvas c(4, 2, 24);
  c.Fill(kGrey);
  // Width and height 0 without DI_DEFAULTSIZE take the icon's own size, 2 x 2. The transparent
  // pixel keeps the grey behind it.
  ASSERT_TRUE(DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  // DI_MASK draws the AND mask alone, so only the transparent pixel comes out white and the other
  // three black.
  ASSERT_TRUE(DrawIconEx(c.dc(), 2, 0, icon, 2, 2, 0, nullptr, DI_MASK));
  EXPECT_EQ(c.Row(0), (std::vector<COLORREF>{kRed, kGrey, kBlack, kWhite}));
  EXPECT_EQ(c.Row(1), (std::vector<COLORREF>{kBlue, kGreen, kBlack, kBlack}));
  // A DC handle passed as an icon has to be refused by its kind.
  EXPECT_FALSE(DrawIconEx(c.dc(), 0, 0, reinterpret_cast<HICON>(c.dc()), 0, 0, 0, nullptr, DI_NORMAL));
  DestroyIcon(icon);
}

#ifdef ENGINE_RASTER_XRS
// Built only when ENGINE_RASTER_XRS is defined, since it gives the path of the module that holds
// the icon. Blue appears nowhere in the expected icon, so each '.' is a transparent pixel.
TEST(RasterIcons, IconResourceOfTwoColours)
{
  const std::string file = ENGINE_RASTER_XRS;
  // The path is widened character by character, which is right only for ASCII. Loading as a data
  // file gives access to the resources without running any code of the module.
  HMODULE module = LoadLibraryExW(std::u16string(file.begin(), file.end()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(1));
  ASSERT_NE(icon, nullptr);
  Canvas c(4, 4, 24);
  c.Fill(kBlue);
  ASSERT_TRUE(DrawIcon(c.dc(), 0, 0, icon));
  EXPECT_EQ(c.Picture({{kBlue, '.'}, {kRed, 'R'}, {kBlack, 'K'}}),
            (std::vector<std::string>{"RRKK", "....", ".R.R", "KKKK"}));
  DestroyIcon(icon);
  FreeLibrary(module);
}
#endif

// The origin and the visible rectangle are both in pixels of the backing bitmap. Logical (0, 0) is
// backing pixel (2, 1), and drawing is limited to columns 1 to 4 and rows 1 to 2.
TEST(RasterWindowDc, DrawsInsideItsPartOfTheBacking)
{
  HDC screen = GetDC(nullptr);
  HBITMAP backing = CreateCompatibleBitmap(screen, 6, 4);
  ReleaseDC(nullptr, screen);
  const POINT origin{2, 1};
  const RECT visible{1, 1, 5, 3};
  // Just a value to stand for a window; the DC functions called here need no real one behind it.
  HWND window = reinterpret_cast<HWND>(0x10);
  HDC dc = plat_CreateWindowDc(window, backing, &origin, &visible);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), OBJ_DC);
  EXPECT_FALSE(DeleteObject(backing)) << "in use by the window DC";
  HBRUSH red = CreateSolidBrush(kRed);
  // Far larger than the visible part on every side, so the red that remains shows exactly where
  // the clip lies.
  const RECT all{-10, -10, 10, 10};
  FillRect(dc, &all, red);
  SetPixel(dc, 0, 0, kBlue);
  // Logical x = -1 is backing column 1, the first visible one; -2 is column 0 and outside.
  EXPECT_EQ(GetPixel(dc, -1, 0), kRed) << "left of the origin, inside the visible part";
  EXPECT_EQ(GetPixel(dc, -2, 0), CLR_INVALID);
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  // GetDC of a window asks the provider the windows family registers.
  EXPECT_EQ(GetDC(window), nullptr);
  // The provider is a plain function pointer, so the lambda cannot capture the bitmap and reaches
  // it through a static instead.
  static HBITMAP provided = nullptr;
  provided = backing;
  plat_SetWindowDcProvider([](HWND w) { return plat_CreateWindowDc(w, provided, nullptr, nullptr); });
  HDC fromGetDc = GetDC(window);
  // Cleared as soon as it has been used, before any check can leave the test, so later tests do
  // not meet it.
  plat_SetWindowDcProvider(nullptr);
  ASSERT_NE(fromGetDc, nullptr);
  // This DC has neither origin nor visible rectangle, so it covers the whole bitmap, and the blue
  // pixel set at (0, 0) before is found at (2, 1).
  EXPECT_EQ(GetPixel(fromGetDc, 2, 1), kBlue);
  EXPECT_EQ(ReleaseDC(window, fromGetDc), 1);
  // The first release ended the DC, so the second finds nothing to release.
  EXPECT_EQ(ReleaseDC(window, fromGetDc), 0);
  // Takes over the bitmap, now free of window DCs, and deletes it at the end of the test.
  Canvas check(6, 4, backing);
  const std::vector<std::string> expected = {"......", ".RBRR.", ".RRRR.", "......"};
  EXPECT_EQ(check.Picture({{kBlack, '.'}, {kRed, 'R'}, {kBlue, 'B'}}), expected);
  DeleteObject(red);
}

// Receives the recorder's lines: the context pointer is the Lines object itself. Each line is
// copied into a string, so nothing depends on how long the passed text lives.
struct Lines {
  std::vector<std::string> lines;
  static void Add(void* context, const char* line) { static_cast<Lines*>(context)->lines.push_back(line); }
};

// Only calls on the recorded DC appear: CreatePen, which takes no DC, leaves no line. Numbers are
// kept as the application passed them, so the rectangle stays 1 2 3 4 although the viewport origin
// has moved.
TEST(RasterRecorder, GoldenCallList)
{
  Canvas c(8, 8, 24);
  Canvas source(2, 2, 24);
  Lines recorded;
  ASSERT_TRUE(plat_SetDcRecorder(c.dc(), &Lines::Add, &recorded));
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  // Recorded as the COLORREF in hexadecimal, where red is the low byte: 0000FF.
  SetTextColor(c.dc(), kRed);
  SelectObject(c.dc(), pen);
  SaveDC(c.dc());
  SetMapMode(c.dc(), MM_ANISOTROPIC);
  SetViewportOrgEx(c.dc(), 1, 1, nullptr);
  Rectangle(c.dc(), 1, 2, 3, 4);
  RestoreDC(c.dc(), -1);
  // The raster operation is recorded in decimal: SRCCOPY, 0x00CC0020, is 13369376.
  BitBlt(c.dc(), 0, 0, 2, 2, source.dc(), 0, 0, SRCCOPY);
  const POINT points[] = {{0, 0}, {3, 0}, {0, 3}};
  Polygon(c.dc(), points, 3);
  // The text goes into the record as UTF-8, so the one character U+00E9 becomes the two bytes C3
  // A9.
  TextOutW(c.dc(), 1, 1, u"H\u00e9", 2);
  RECT r{0, 0, 8, 8};
  DrawTextW(c.dc(), u"Ok", -1, &r, DT_SINGLELINE);
  ASSERT_TRUE(plat_SetDcRecorder(c.dc(), nullptr, nullptr));
  // Drawn after the recorder has been taken off; the expected list must end before it.
  Rectangle(c.dc(), 0, 0, 1, 1);
  const std::vector<std::string> expected = {
      "SetTextColor 0000FF",
      "SelectObject pen",
      "SaveDC",
      "SetMapMode 8",
      "SetViewportOrgEx 1 1",
      "Rectangle 1 2 3 4",
      "RestoreDC -1",
      "BitBlt 0 0 2 2 0 0 13369376",
      "Polygon 3",
      "TextOutW 1 1 \"H\xC3\xA9\"",
      "DrawTextW \"Ok\" 0 0 8 8 32",
  };
  EXPECT_EQ(recorded.lines, expected);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  EXPECT_FALSE(plat_SetDcRecorder(reinterpret_cast<HDC>(1), &Lines::Add, &recorded));
}

// Writes an 8-bit palette picture and reads it back through libpng, so the table lookup, the byte
// order and the row order are all checked in one comparison.
TEST(RasterPng, WritesTheBitmapAsRgb)
{
  Canvas c(3, 2, 8, {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}});
  c.Row(0, {kRed, kGreen, kBlue});
  c.Row(1, {kBlue, kBlue, kRed});
  // A root of its own, whose drive C: holds the file.
  const std::string previous = plat_GetRoot();
  const std::string root = testing::TempDir() + "raster_png_root";
  ASSERT_TRUE(plat_SetRoot(root.c_str()));
  // Drive C: is the directory "c" under the root, and it has to exist before a file can be written
  // there.
  std::filesystem::create_directories(root + "/c");
  const std::u16string path = u"C:\\raster_test.png";
  ASSERT_TRUE(plat_WriteDcPng(c.dc(), path.c_str()));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Far more than a picture of 3 x 2 pixels needs; the buffer is cut to the bytes really read
  // before libpng sees it.
  std::vector<BYTE> bytes(4096);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
  CloseHandle(file);
  DeleteFileW(path.c_str());
  bytes.resize(read);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  // Set between the two libpng calls: the first fills in what the file holds, and the second
  // converts to the format asked for here. PNG_IMAGE_SIZE depends on it too, so the buffer is
  // sized after this line.
  image.format = PNG_FORMAT_RGB;
  std::vector<BYTE> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  // Three bytes a pixel, red first and the top row first: red, green, blue, then blue, blue, red.
  const std::vector<BYTE> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0};
  EXPECT_EQ(rgb, expected);
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(plat_WriteDcPng(screen, path.c_str())) << "the display DC has no bits";
  ReleaseDC(nullptr, screen);
  // The root is shared by the whole process, so the one found at the start is put back for the
  // tests that follow.
  plat_SetRoot(previous.c_str());
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
