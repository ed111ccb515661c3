// Drawing calls on a printer DC through the recording stand-in driver: each call's Drv calls with their key
// arguments (route, mix, line attributes, path points in 28.4, clip, ROP, source format).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "gdi_test_printer.h"
#include "win/gdi.h"
#include "win/gdi_print.h"

namespace { namespace MIREL_UNITY_ID {

// One scenario for ExpectDriverCalls. The function pointer takes only lambdas without captures, so
// a case works on nothing but the DC it is given and must create and delete its own pens, brushes
// and fonts.
struct DrawCase {
  const char* name;
  void (*draw)(HDC dc);
  std::vector<std::string> expected;  // the log's lines, in order
};

// A sans font `height` pixels high.
HFONT SansFont(LONG height)
{
  // The negative height asks for the character height without internal leading, and sizeof on the
  // literal copies its terminator along with the letters. The caller owns the font and has to
  // select another one before deleting it.
  LOGFONTW lf{};
  lf.lfHeight = -height;
  std::memcpy(lf.lfFaceName, u"Sans", sizeof u"Sans");
  return CreateFontIndirectW(&lf);
}

// A path bracket of one closed figure through the points.
void ClosedPath(HDC dc, std::initializer_list<POINT> points)
{
  // The list needs at least one point, since the first is read unconditionally. CloseFigure
  // supplies the last edge, so callers do not repeat the first point: three corners come out as a
  // closed figure of three points.
  EXPECT_TRUE(BeginPath(dc));
  MoveToEx(dc, points.begin()->x, points.begin()->y, nullptr);
  for (auto p = points.begin() + 1; p != points.end(); ++p) LineTo(dc, p->x, p->y);
  EXPECT_TRUE(CloseFigure(dc));
  EXPECT_TRUE(EndPath(dc));
}

// Splits the driver's text log into lines and compares them with the expected ones. One DC serves
// the whole test, so what a case selects, clips or transforms has to be undone before the next
// case runs.
class DrawingTest : public GdiPageTest {
 protected:
  // Takes the log, so a second call returns only what was logged in between; callers keep the
  // result if they need it twice.
  std::vector<std::string> Lines()
  {
    std::vector<std::string> out;
    std::istringstream in(TakeLog());
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }

  // Runs each case from the DC's default state and finds its expected lines in the driver's log, in order, each
  // the start of a logged line.
  template <size_t N>
  void ExpectDriverCalls(const DrawCase (&cases)[N])
  {
    for (const DrawCase& c : cases) {
      SCOPED_TRACE(c.name);
      // The saved level is restored by number after the case, which also drops any saves the case
      // left behind. The log is emptied after saving, so that the lines compared come from this
      // case's draw alone.
      const int saved = SaveDC(dc_);
      TakeLog();
      c.draw(dc_);
      const std::vector<std::string> lines = Lines();
      EXPECT_TRUE(RestoreDC(dc_, saved));
      // A single forward pass: `at` is the index of the next expected line and moves on only when
      // a logged line starts with it. Logged lines that do not match are passed over, so a case
      // names just the lines it is about, but their order counts. The bounds test comes first
      // because `at` equals the size once everything is found.
      size_t at = 0;
      for (const std::string& line : lines) {
        if (at < c.expected.size() && line.rfind(c.expected[at], 0) == 0) ++at;
      }
      // On failure `at` still points at the first expected line that was not found, which is the
      // one the message prints.
      EXPECT_EQ(at, c.expected.size()) << "missing: " << (at < c.expected.size() ? c.expected[at] : "") << "\nlog:\n"
                                       << ::testing::PrintToString(lines);
    }
  }
};

TEST_F(DrawingTest, EachCallBecomesItsDriverCall)
{
  const DrawCase cases[] = {
      {"line with the default cosmetic pen",
       [](HDC dc) {
         // Path points are logged in sixteenths of a pixel: (1, 2) becomes 16,32 and (10, 2)
         // becomes 160,32. An open line logs pd 7, the closed figures further down log pd f.
         MoveToEx(dc, 1, 2, nullptr);
         EXPECT_TRUE(LineTo(dc, 10, 2));
       },
       {"DrvStrokePath mix d0d la 0 join 0 cap 0 styles 0 xform 0", " pd 7 2 16,32 160,32", " clip 0 bounds 0,0,0,0"}},
      {"rectangle with pen and brush",
       [](HDC dc) { EXPECT_TRUE(Rectangle(dc, 1, 1, 5, 4)); },
       {"DrvStrokeAndFillPath", " pd f 4 16,16 80,16 80,64 16,64"}},
      {"rectangle with a null pen fills",
       [](HDC dc) {
         // Without a pen the same rectangle takes the fill route rather than stroke-and-fill. Its
         // four points count as three curves, because the closing edge is not counted.
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 1, 1, 5, 4));
       },
       {"DrvFillPath mix d0d options 1 fl 4 curves 3 bounds 16,16,80,64 pdev 1", " pd f 4 16,16 80,16 80,64 16,64",
        " clip 0 bounds 0,0,0,0"}},
      {"polygon with a null brush strokes, geometric pen with caps and joins",
       [](HDC dc) {
         // The pen can be deleted only once it is no longer selected, so a stock pen replaces it
         // first; the check on DeleteObject depends on that order.
         LOGBRUSH lb{BS_SOLID, 0, 0};
         HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &lb, 0, nullptr);
         SelectObject(dc, pen);
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         const POINT points[] = {{0, 0}, {4, 0}, {2, 3}};
         EXPECT_TRUE(Polygon(dc, points, 3));
         SelectObject(dc, GetStockObject(BLACK_PEN));
         EXPECT_TRUE(DeleteObject(pen));
       },
       // The wide pen reaches past the surface's corner.
       {"DrvStrokePath mix d0d la 9 join 2 cap 2 styles 2 xform 0", " pd f 3 0,0 64,0 32,48",
        " clip 1 bounds 0,0,200,100"}},
      {"ellipse as Beziers",
       [](HDC dc) {
         // The outline starts at the middle of the right side (320,80) and has 13 points: the
         // start and three for each of four Beziers. The control points lie on whole pixels, such
         // as 256,160 for pixel (16, 10).
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Ellipse(dc, 0, 0, 20, 10));
       },
       {"DrvFillPath mix d0d options 1 fl 7 curves 4 bounds 0,0,320,160 pdev 1",
        " pd 1f 13 320,80 320,128 256,160 160,160 64,160 0,128 0,80 0,32 64,0 160,0 256,0 320,32 320,80"}},
      {"path bracket stroked and filled",
       [](HDC dc) {
         ClosedPath(dc, {{0, 0}, {8, 0}, {8, 8}});
         EXPECT_TRUE(StrokeAndFillPath(dc));
         EXPECT_FALSE(StrokeAndFillPath(dc));  // the path is used up
       },
       {"DrvStrokeAndFillPath", " pd f 3 0,0 128,0 128,128"}},
      {"clip rectangle and world transform",
       [](HDC dc) {
         // A world transform is accepted only in advanced graphics mode, so the mode is set first.
         // With x' = 2x + 10 and y' = 2y, the clip 0,0,10,10 becomes 10,0,30,20 and the point (5,
         // 5) becomes (20, 10), logged as 320,160.
         SetGraphicsMode(dc, GM_ADVANCED);
         XFORM scale{2, 0, 0, 2, 10, 0};
         EXPECT_TRUE(SetWorldTransform(dc, &scale));
         EXPECT_EQ(IntersectClipRect(dc, 0, 0, 10, 10), SIMPLEREGION);
         const POINT points[] = {{0, 0}, {5, 5}};
         EXPECT_TRUE(Polyline(dc, points, 2));
       },
       {"DrvStrokePath mix d0d la 0 join 0 cap 0 styles 0 xform 2", " pd 7 2 160,0 320,160",
        " clip 1 bounds 10,0,30,20"}},
      {"empty clip draws nothing and succeeds",
       [](HDC dc) {
         // The two clip rectangles do not overlap, so the clip is empty, yet Rectangle must still
         // report success. RestoreDC with -1 undoes just this inner save and leaves the one made
         // by ExpectDriverCalls in place.
         SaveDC(dc);
         EXPECT_EQ(IntersectClipRect(dc, 0, 0, 10, 10), SIMPLEREGION);
         EXPECT_EQ(IntersectClipRect(dc, 20, 20, 30, 30), NULLREGION);
         EXPECT_TRUE(Rectangle(dc, 0, 0, 5, 5));
         EXPECT_TRUE(RestoreDC(dc, -1));
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 0, 0, 5, 5));  // the restored state has no clip
       },
       {"DrvFillPath mix d0d options 1 fl 4 curves 3 bounds 0,0,80,80 pdev 1", " pd f 4 0,0 80,0 80,80 0,80",
        " clip 0 bounds 0,0,0,0"}},
      {"text at the baseline and at the top",
       [](HDC dc) {
         // At the baseline the run keeps y = 50. At the top the ascender is added: 0.93 of 20
         // pixels is 18.6, rounded to 19, which gives 69.
         HFONT font = SansFont(20);
         HGDIOBJ old = SelectObject(dc, font);
         SetTextAlign(dc, TA_BASELINE);
         EXPECT_TRUE(TextOutW(dc, 10, 50, u"Hi", 2));
         SetTextAlign(dc, TA_TOP);
         EXPECT_TRUE(TextOutW(dc, 10, 50, u"Hi", 2));
         SelectObject(dc, old);
         EXPECT_TRUE(DeleteObject(font));
       },
       // TA_TOP moves the origin down by the ascender (0.93 em of the usual sans faces).
       {"DrvTextOut glyphs 2 accel 3 mix d0d", " run 2 10,50", "DrvTextOut glyphs 2 accel 3 mix d0d", " run 2 10,69"}},
      {"PatBlt and FillRect with the pattern ROP",
       [](HDC dc) {
         // PatBlt takes a width and height while the log shows edges, so 1,2,3,4 becomes 1,2,4,6.
         // The operation's byte appears twice in the logged ROP: 5a for PATINVERT, f0 for the
         // plain fill. FillRect uses the brush passed to it, not the selected hatch.
         HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
         SelectObject(dc, hatch);
         EXPECT_TRUE(PatBlt(dc, 1, 2, 3, 4, PATINVERT));
         HBRUSH solid = CreateSolidBrush(RGB(0, 0, 255));
         RECT r{0, 0, 2, 2};
         EXPECT_EQ(FillRect(dc, &r, solid), 1);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         DeleteObject(hatch);
         DeleteObject(solid);
       },
       {"DrvBitBlt rop 5a5a trg 1,2,4,6 src -1", "DrvBitBlt rop f0f0 trg 0,0,2,2 src -1"}},
      {"images by size and ROP",
       [](HDC dc) {
         // A header alone is enough here, as a 24-bit image has no colour table. Two pixels take 6
         // bytes and each row is padded to 8, hence 16 bytes for two rows; the positive height
         // stores the bottom row first.
         struct {
           BITMAPINFOHEADER h;
         } info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
         const BYTE bits[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
         const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
         // Size and ROP choose the route: a copy at equal size goes to DrvCopyBits, a scaled one
         // to DrvStretchBlt, and SRCAND to DrvBitBlt. The final call asks for a 2 by 2 source
         // starting at (1, 1), which reaches past the image, and gets 0 lines.
         EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCCOPY), 2);
         EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCCOPY), 2);
         EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCAND), 2);
         EXPECT_EQ(SetDIBitsToDevice(dc, 3, 3, 2, 2, 0, 0, 0, 2, bits, bmi, DIB_RGB_COLORS), 2);
         EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 1, 1, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCCOPY), 0);  // outside
       },
       // The source's top row is the DIB's last: 7 8 9 as a device colour 090807.
       {"DrvCopyBits", "DrvStretchBlt", "DrvBitBlt rop 8888 trg 0,0,2,2 src 5", " xlate fl 1 090807 0c0b0a",
        " clip 0", "DrvCopyBits"}},
  };
  ExpectDriverCalls(cases);
}

// Selects a new pen and deletes the one it replaces (a stock pen stays).
void SelectPen(HDC dc, DWORD style, DWORD width)
{
  LOGBRUSH lb{BS_SOLID, 0, 0};
  // The new pen is selected before the old one is deleted, because a selected pen cannot be
  // deleted. The replaced handle is dead afterwards, and the last pen made this way is left for
  // the caller to deselect and delete.
  DeleteObject(SelectObject(dc, ExtCreatePen(style, width, &lb, 0, nullptr)));
}

// What a driver receives is what the engine hands it under Windows: every drawing clipped to the surface (a
// trivial clip only when the drawing lies inside it), a clip path as a complex clip of its own shape, and the
// dashes of a geometric pen in its widths.
TEST_F(DrawingTest, DriverReceivesTheSurfaceClipClipPathsAndWideDashes)
{
  const DrawCase cases[] = {
      {"fills inside the surface (trivial), past its right edge and wholly below it (the surface as a rectangle)",
       [](HDC dc) {
         // The surface is 200 by 100 pixels. The first rectangle fits, the second runs to x = 260,
         // and the third starts at y = 120; even that one still reaches the driver, with the
         // surface as its clip.
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 10, 10, 190, 90));
         EXPECT_TRUE(Rectangle(dc, 150, 10, 260, 50));
         EXPECT_TRUE(Rectangle(dc, 10, 120, 50, 150));
       },
       {"DrvFillPath", " pd f 4", " clip 0 bounds 0,0,0,0", "DrvFillPath", " pd f 4", " clip 1 bounds 0,0,200,100",
        "DrvFillPath", " pd f 4", " clip 1 bounds 0,0,200,100"}},
      {"a wide stroke whose path is inside but whose pen reaches out",
       [](HDC dc) {
         // A pen 20 wide reaches 10 pixels to each side. Around y = 5 it covers -5 to 15 and
         // leaves the surface, around y = 50 it covers 40 to 60 and stays inside. Flat caps add
         // nothing at the ends.
         SelectPen(dc, PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 20);
         MoveToEx(dc, 50, 5, nullptr);
         EXPECT_TRUE(LineTo(dc, 150, 5));
         MoveToEx(dc, 50, 50, nullptr);
         EXPECT_TRUE(LineTo(dc, 150, 50));
         DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
       },
       {"DrvStrokePath", " pd", " clip 1 bounds 0,0,200,100", "DrvStrokePath", " pd", " clip 0 bounds 0,0,0,0"}},
      {"text across the bottom edge",
       [](HDC dc) {
         HFONT font = SansFont(20);
         HGDIOBJ old = SelectObject(dc, font);
         EXPECT_TRUE(TextOutW(dc, 10, 10, u"In", 2));
         EXPECT_TRUE(TextOutW(dc, 10, 90, u"Out", 3));
         SelectObject(dc, old);
         DeleteObject(font);
       },
       {"DrvTextOut", " clip 0 bounds 0,0,0,0", "DrvTextOut", " clip 1 bounds 0,0,200,100"}},
      {"a pattern blit and an image past the left edge",
       [](HDC dc) {
         // The target rectangle is passed on uncut (-5 to 15, and 199 to 201 on a surface 200
         // wide); only the clip tells the driver where to stop.
         EXPECT_TRUE(PatBlt(dc, -5, 0, 20, 20, PATCOPY));
         struct {
           BITMAPINFOHEADER h;
         } info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
         const BYTE bits[16] = {};
         EXPECT_EQ(StretchDIBits(dc, 199, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                                 DIB_RGB_COLORS, SRCAND), 2);
       },
       {"DrvBitBlt rop f0f0 trg -5,0,15,20", " clip 1 bounds 0,0,200,100", "DrvBitBlt rop 8888 trg 199,0,201,2",
        " clip 1 bounds 0,0,200,100"}},
      {"an application clip beyond the surface is cut to it",
       [](HDC dc) {
         EXPECT_EQ(IntersectClipRect(dc, -50, 20, 500, 60), SIMPLEREGION);
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 10, 10, 50, 50));
       },
       {"DrvFillPath", " pd f 4", " clip 1 bounds 0,20,200,60"}},
      {"a triangle clip path: complex, enumerated row by row and given as a path",
       [](HDC dc) {
         // Row y of this triangle covers x from 0 to 40 - y, so row 0 ends at 40 and row 39 at 1.
         // The clip's path follows those pixel rows rather than the three corners: its first
         // figure is row 0, 640 by 16 in sixteenths.
         ClosedPath(dc, {{0, 0}, {40, 0}, {0, 40}});
         EXPECT_TRUE(SelectClipPath(dc, RGN_COPY));
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 0, 0, 40, 40));
       },
       {"DrvFillPath", " pd f 4", " clip 3 bounds 0,0,40,40", " rect 0,0,40,1", " rect 0,1,39,2", " rect 0,2,38,3",
        " rect 0,39,1,40", " clip path", " pd f 4 0,0 640,0 640,16 0,16"}},
      {"a rectangular clip path stays a rectangle",
       [](HDC dc) {
         // Inside the bracket Rectangle adds its outline to the path and draws nothing. Only the
         // second Rectangle, after the clip is selected, reaches the driver.
         EXPECT_TRUE(BeginPath(dc));
         EXPECT_TRUE(Rectangle(dc, 10, 10, 30, 20));
         EXPECT_TRUE(EndPath(dc));
         EXPECT_TRUE(SelectClipPath(dc, RGN_COPY));
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 0, 0, 40, 40));
       },
       {"DrvFillPath", " pd f 4", " clip 1 bounds 10,10,30,20"}},
      {"cosmetic dashes in pixels, geometric ones in pen widths with the pen's cap",
       [](HDC dc) {
         // Each LineTo continues from the end of the previous one, so one MoveToEx is enough.
         // Geometric dashes scale with the pen: a dash is three widths, a dot and a gap one each,
         // so width 4 gives 12 4 and width 2 gives 6 2 2 2 2 2.
         SelectPen(dc, PS_COSMETIC | PS_DASH, 1);
         MoveToEx(dc, 10, 10, nullptr);
         EXPECT_TRUE(LineTo(dc, 100, 10));
         SelectPen(dc, PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 4);
         EXPECT_TRUE(LineTo(dc, 100, 20));
         SelectPen(dc, PS_GEOMETRIC | PS_DOT | PS_ENDCAP_ROUND, 10);
         EXPECT_TRUE(LineTo(dc, 100, 30));
         SelectPen(dc, PS_GEOMETRIC | PS_DASHDOTDOT | PS_ENDCAP_SQUARE, 2);
         EXPECT_TRUE(LineTo(dc, 100, 40));
         DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
       },
       {"DrvStrokePath mix d0d la 8 join 0 cap 0 styles 2", " width 1 style 18 6",
        "DrvStrokePath mix d0d la 9 join 0 cap 2 styles 2", " width 4 style 12 4",
        "DrvStrokePath mix d0d la 9 join 0 cap 0 styles 2", " width 10 style 10 10",
        "DrvStrokePath mix d0d la 9 join 0 cap 1 styles 6", " width 2 style 6 2 2 2 2 2"}},
  };
  ExpectDriverCalls(cases);
}
}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Text calls with the same logical font hand the driver the same font (one iUniq), so that it keeps the
// glyphs it stored, also after another font was used between them; another font, or the same font after a
// change of the world transform, is another font.
TEST_F(DrawingTest, TextCallsReuseTheRealizedFont)
{
  // Collects the font id of each text call in log order by cutting off the " font " prefix of six
  // characters. It takes the log, so each call sees only the text drawn since the log was last
  // taken.
  auto fonts = [&] {
    std::vector<std::string> ids;
    for (const std::string& line : Lines()) {
      if (line.rfind(" font ", 0) == 0) ids.push_back(line.substr(6));
    }
    return ids;
  };
  LOGFONTW lf{};
  lf.lfHeight = -20;
  std::memcpy(lf.lfFaceName, u"Sans", sizeof u"Sans");
  HFONT one = CreateFontIndirectW(&lf);
  lf.lfHeight = -30;
  HFONT two = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc_, one);
  TakeLog();
  EXPECT_TRUE(TextOutW(dc_, 10, 50, u"Hi", 2));
  EXPECT_TRUE(TextOutW(dc_, 10, 80, u"Ho", 2));
  SelectObject(dc_, two);
  EXPECT_TRUE(TextOutW(dc_, 10, 110, u"Hu", 2));
  SelectObject(dc_, one);
  // The other text function is used on purpose of comparison: it must get the same realised font
  // as TextOutW, even though the second font was used in between.
  EXPECT_TRUE(ExtTextOutW(dc_, 10, 140, 0, nullptr, u"Ha", 2, nullptr));
  const std::vector<std::string> ids = fonts();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_EQ(ids[3], ids[0]);
  // A DC keeps the eight fonts it used last: after eight others, the first is realised again.
  for (LONG height = 31; height <= 38; ++height) {
    // Heights 31 to 38 are eight fonts, none equal to the two above. Reselecting the first font
    // lets the other be deleted, and it must not count as a use: the check below expects the first
    // font to have been pushed out.
    lf.lfHeight = -height;
    HFONT other = CreateFontIndirectW(&lf);
    SelectObject(dc_, other);
    EXPECT_TRUE(TextOutW(dc_, 10, 170, u"He", 2));
    SelectObject(dc_, one);
    DeleteObject(other);
  }
  // Drops the lines of the eight other fonts, so that exactly one id is left to compare.
  TakeLog();
  EXPECT_TRUE(TextOutW(dc_, 10, 200, u"Hi", 2));
  const std::vector<std::string> again = fonts();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0], ids[0]);
  SelectObject(dc_, old);
  DeleteObject(one);
  DeleteObject(two);
}

TEST_F(DrawingTest, RefusedDriverCallFailsOnlyItsGdiCall)
{
  using RefuseFn = void (*)(const char*);
  auto refuse = As<RefuseFn>(GetProcAddress(driver_, "standin_RefuseOnce"));
  ASSERT_NE(refuse, nullptr);
  // With no pen Rectangle goes to DrvFillPath, the call being refused; the default pen would take
  // the stroke-and-fill route and miss it.
  SelectObject(dc_, GetStockObject(NULL_PEN));
  refuse("DrvFillPath");
  EXPECT_FALSE(Rectangle(dc_, 0, 0, 5, 5));
  // The refusal is spent after one call, so the same rectangle now succeeds, and the page can
  // still be ended and a new one started.
  EXPECT_TRUE(Rectangle(dc_, 0, 0, 5, 5));
  EXPECT_GT(EndPage(dc_), 0);
  EXPECT_GT(StartPage(dc_), 0);
  SelectObject(dc_, GetStockObject(BLACK_PEN));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
