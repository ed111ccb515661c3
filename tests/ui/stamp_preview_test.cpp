// The stamp preview on the sample printer's settings: the font and pen scaled from the page, the palette (grey
// on monochrome output), and the calls that draw the stamp, recorded on a memory DC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "settings/placement_geometry.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/pic_core.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/setting_io.h"
#include "settings/stamps.h"
#include "ui/pages/stamp_page.h"
#include "ui/pages/stamp_preview.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// High byte 2 is the PALETTERGB form of a COLORREF: GDI matches the colour against the palette
// selected in the DC. OR it with a 0x00BBGGRR value; on its own it means black.
constexpr COLORREF kPaletteRelative = 0x02000000;
constexpr WORD kCentre = 0x0202;

// A font member of the stamp (type 10: a signed 32-bit integer, as the LOGFONTW holds it).
void SetFontMember(void* settings, WORD id, LONG value)
{
  // An ASSERT_ macro returns from this helper only, so a refused write marks the test as failed
  // but the calling test runs on. The id is streamed out to tell which member was refused.
  ASSERT_EQ(ddm_SetSettingById(id, settings, nullptr, DDM_FLONG, 4, &value), DDM_OK) << id;
}

// The context is the address of Canvas::lines. The text is copied into a std::string, so the line
// need not outlive the call.
void Record(void* context, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

// Counts the recorded lines that start with the call's name and a space. The space keeps a longer
// name with the same beginning from being counted, and rfind from position 0 tests the start of
// the line only.
size_t CountOf(const std::vector<std::string>& lines, const std::string& call)
{
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string& line) { return line.rfind(call + " ", 0) == 0; }));
}

// Compares whole lines, arguments included, unlike CountOf.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A white memory picture of the preview's size whose calls are recorded.
struct Canvas {
  Canvas()
  {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with the new memory DC: that one still holds its 1 by 1
    // monochrome bitmap and would give a monochrome picture.
    bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Attached after the white fill, so that lines holds only what the code under test draws. The
    // recorder keeps the address of lines, so a Canvas has to stay where it was built.
    plat_SetDcRecorder(dc, Record, &lines);
  }
  ~Canvas()
  {
    // The recorder goes first, so the clean-up is not recorded. The old bitmap is then selected
    // back, because GDI does not delete a bitmap that is still selected into a DC.
    plat_SetDcRecorder(dc, nullptr, nullptr);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 200;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  std::vector<std::string> lines;
};

// Gives each test the same plain stamp, which the test then varies by setting id: 299 text, 301
// colour, 302 frame, 306 height, 307 weight, 308 italic, 311 escapement, 319 width, 1287
// see-through, 1288 repeat; 20 is the resolution and 270 the colour mode.
class StampPreview : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    // Points into the session's current settings, so it is valid only after the base SetUp and is
    // not freed here.
    settings_ = session_->current.settings;
    ASSERT_TRUE(ui_WriteTextSetting(settings_, 297, u"Draft"));
    ASSERT_TRUE(ui_WriteTextSetting(settings_, 299, u"DRAFT"));
    Set(7, 1);
    Set(20, 600);
    // A COLORREF is 0x00BBGGRR: red 0x30, green 0x20, blue 0x10.
    Set(301, 0x00102030);
    Set(1287, 0);
    Set(302, 0);
    Set(303, kCentre);
    Set(1288, 0);
    Set(308, 0);
    SetFontMember(settings_, 306, 72);
    SetFontMember(settings_, 319, 0);
    SetFontMember(settings_, 307, 700);
    SetFontMember(settings_, 311, 0);
  }
  void Set(WORD id, LONG value) { uitest::SetSetting(settings_, id, value); }
  // Draws the stamp on the upright page area; the answer of the drawing.
  int Draw(Canvas& canvas, COLORREF colour = kPaletteRelative)
  {
    // The upright area is used whatever orientation the settings hold.
    const StampPageArea area = pic_StampPageArea(1);
    return pic_DrawStamp(canvas.dc, page_, settings_, state_, colour, area.origin, area.size);
  }
  void* settings_ = nullptr;
};

TEST_F(StampPreview, FontAndPenAreScaledFromThePage)
{
  struct Case {
    const char* name;
    LONG size;
    LONG width;
    LONG resolution;
    // Negative, as LOGFONTW asks for a character height rather than a cell height. The resolution
    // cancels out: 300 points are 300 / 72 * 13.33 = 55.5 pixels, cut to 55; a width of 36 gives
    // 6.66, cut to 6; 4 points give 0.74, raised to the minimum of 4.
    LONG height;
    LONG fontWidth;
    LONG pen;
  };
  // 106 pixels stand for 202 mm: a 72-point text is one inch of the page, 13.3 pixels.
  const Case cases[] = {
      {"one inch at 600 dpi", 72, 0, 600, -13, 0, 1},
      {"one inch at 300 dpi", 72, 36, 300, -13, 6, 1},
      {"a large stamp has a wider pen", 300, 0, 600, -55, 0, 3},
      {"a tiny stamp keeps four pixels", 4, 0, 600, -4, 0, 1},
      {"resolution 0 scales as a default resolution", 72, 36, 0, -13, 6, 1},
      {"a negative resolution as well", 300, 0, -300, -55, 0, 3},
      {"a negative stored height is the same point size", -72, 36, 300, -13, 6, 1},
  };
  const LOGFONTW resolved{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFontMember(settings_, 306, c.size);
    SetFontMember(settings_, 319, c.width);
    // In tenths of a degree, so 45 degrees. This one setting has to reach both lfEscapement and
    // lfOrientation.
    SetFontMember(settings_, 311, 450);
    Set(308, 1);
    Set(20, c.resolution);
    LOGFONTW font{};
    StampPen pen{};
    ASSERT_EQ(pic_BuildStampFont(nullptr, settings_, 0x02123456, &resolved, &font, &pen), 1);
    EXPECT_EQ(font.lfHeight, c.height);
    EXPECT_EQ(font.lfWidth, c.fontWidth);
    EXPECT_EQ(font.lfEscapement, 450);
    EXPECT_EQ(font.lfOrientation, 450);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(pen.width, c.pen);
    // The colour passes through unchanged, its high byte 2 included.
    EXPECT_EQ(pen.colour, 0x02123456u);
  }
}

// Every built-in stamp as the store loads it into the settings (its font members as the LOGFONTW keeps them,
// the height as the model gives it, positive) gives a font and draws its text on the preview.
TEST_F(StampPreview, StampsAsTheStoreLoadsThemAreDrawn)
{
  for (int row = 1; row <= STAMP_BUILTIN_COUNT; ++row) {
    SCOPED_TRACE(testing::Message() << "built-in stamp " << row);
    StampRecord stamp{};
    // Built a second time beside the loaded settings, as the source of the expected height,
    // escapement and weight. Rows count from 1.
    ASSERT_EQ(store_BuildBuiltinStamp(&stamp, row), STAMP_OK);
    ASSERT_EQ(dlg_LoadStampIntoSettings(stamp.name, page_, STAMP_LOAD_BUILTIN, state_->driver, settings_,
                                        session_->current.printerData),
              STAMP_LOADED);
    ASSERT_GT(stamp.font.lfHeight, 0) << "the sample's stamps keep a positive point size";
    LOGFONTW font{};
    StampPen pen{};
    const LOGFONTW resolved{};
    ASSERT_EQ(pic_BuildStampFont(nullptr, settings_, kPaletteRelative, &resolved, &font, &pen), 1);
    // 600 dpi: a point is 600 / 72 dots, and 106 pixels stand for 202 mm.
    const double pixels = stamp.font.lfHeight * 600.0 / 72.0 * 106.0 / (600.0 * 202.0 / 25.4);
    // The cast cuts towards zero, and the minimum of four pixels is applied before the sign.
    EXPECT_EQ(font.lfHeight, -std::max(4L, static_cast<long>(pixels)));
    EXPECT_EQ(font.lfEscapement, stamp.font.lfEscapement);
    EXPECT_EQ(font.lfWeight, stamp.font.lfWeight);
    Canvas canvas;
    ASSERT_EQ(Draw(canvas), 1);
    EXPECT_GE(CountOf(canvas.lines, "TextOutW"), 1u) << "the text is drawn";
  }
}

TEST_F(StampPreview, PaletteHoldsPresetsTheStampColourAndTheirLightCopies)
{
  struct Case {
    const char* name;
    LONG colourMode;  // 270: 1 monochrome output
    LONG seeThrough;
    // See-through takes each part to 128 + part / 2: 0x30 becomes 0x98, 0x20 becomes 0x90 and 0x10
    // becomes 0x88. Monochrome turns that light colour to grey: ((0x98 + 0x88) * 85 + 0x90 * 86) /
    // 256 = 0x90.
    COLORREF text;
  };
  const Case cases[] = {
      {"colour", 2, 0, kPaletteRelative | 0x00102030},
      {"colour, see-through", 2, 1, kPaletteRelative | 0x00889098},
      // Grey of red 0x30, green 0x20, blue 0x10: ((0x30 + 0x10) * 85 + 0x20 * 86) / 256 = 0x20.
      {"monochrome", 1, 0, kPaletteRelative | 0x00202020},
      {"monochrome, see-through", 1, 1, kPaletteRelative | 0x00909090},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(270, c.colourMode);
    Set(1287, c.seeThrough);
    COLORREF text = 0;
    HPALETTE palette = nullptr;
    ASSERT_EQ(pic_BuildStampPalette(settings_, state_, &text, &palette), 1);
    EXPECT_EQ(text, c.text);
    PALETTEENTRY entries[STAMP_PALETTE_ENTRIES] = {};
    ASSERT_EQ(GetPaletteEntries(palette, 0, STAMP_PALETTE_ENTRIES, entries), static_cast<UINT>(STAMP_PALETTE_ENTRIES));
    // The entries are already copied out, so the palette can go before the checks, which may leave
    // the test early.
    DeleteObject(palette);
    for (int i = 0; i < STAMP_PALETTE_ENTRIES; ++i) {
      SCOPED_TRACE(i);
      const PALETTEENTRY& e = entries[i];
      EXPECT_EQ(e.peFlags, 0x04);  // PC_NOCOLLAPSE
      COLORREF dark = 0x00102030;
      // Position 7 holds the stamp's own colour from setting 301; the other positions hold the
      // presets of the same index. From STAMP_PALETTE_LIGHT on, the same order repeats with the
      // light copies.
      if (i % STAMP_PALETTE_LIGHT != 7) {
        ASSERT_EQ(ddm_GetPresetColorRgb(0, &dark, i % STAMP_PALETTE_LIGHT), 1);
      }
      BYTE r = GetRValue(dark);
      BYTE g = GetGValue(dark);
      BYTE b = GetBValue(dark);
      if (i >= STAMP_PALETTE_LIGHT) {
        // Cannot overflow a BYTE: 128 + 255 / 2 is 255.
        r = static_cast<BYTE>(128 + r / 2);
        g = static_cast<BYTE>(128 + g / 2);
        b = static_cast<BYTE>(128 + b / 2);
      }
      if (c.colourMode == 1) {
        // The weights 85, 86 and 85 add up to 256, so white stays 255. Lightening comes before
        // this step, as the order affects the rounding.
        const auto grey = static_cast<BYTE>(((r + b) * 85 + g * 86) / 256);
        r = g = b = grey;
      }
      EXPECT_EQ(e.peRed, r);
      EXPECT_EQ(e.peGreen, g);
      EXPECT_EQ(e.peBlue, b);
    }
  }
}

TEST_F(StampPreview, LandscapeSwapsThePageArea)
{
  // The page pictures: the upright page's edge at (41, 6), the turned page's at (6, 41).
  struct Case {
    LONG orientation;
    POINT edge;
    POINT outside;
  };
  for (const Case& c : {Case{1, {41, 6}, {6, 41}}, Case{2, {6, 41}, {41, 6}}}) {
    SCOPED_TRACE(c.orientation);
    Canvas canvas;
    const RECT client{0, 0, Canvas::kWidth, Canvas::kHeight};
    SIZE size{};
    POINT origin{};
    ASSERT_EQ(pic_DrawStampPage(sys_GetResourceModule(), page_, canvas.dc, &client, c.orientation, &size, &origin,
                                PIC_FILL_BUTTON_FACE),
              1);
    const StampPageArea area = pic_StampPageArea(c.orientation);
    EXPECT_EQ(origin.x, area.origin.x);
    EXPECT_EQ(size.cy, area.size.cy);
    // The edge lies one pixel up and left of the page area: (41, 6) against the origin (42, 7).
    EXPECT_EQ(GetPixel(canvas.dc, c.edge.x, c.edge.y), RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(GetPixel(canvas.dc, area.origin.x + 1, area.origin.y + 1), RGB(0xFF, 0xFF, 0xFF));
    // This is where the other orientation has its edge; finding the background there shows that
    // the page really turned.
    EXPECT_EQ(GetPixel(canvas.dc, c.outside.x, c.outside.y), GetSysColor(COLOR_BTNFACE));
  }

  const StampPageArea upright = pic_StampPageArea(1);
  const StampPageArea turned = pic_StampPageArea(2);
  EXPECT_EQ(upright.origin.x, 42);
  EXPECT_EQ(upright.origin.y, 7);
  EXPECT_EQ(upright.size.cx, 106);
  EXPECT_EQ(upright.size.cy, 151);
  EXPECT_EQ(turned.origin.x, upright.origin.y);
  EXPECT_EQ(turned.origin.y, upright.origin.x);
  EXPECT_EQ(turned.size.cx, upright.size.cy);
  EXPECT_EQ(turned.size.cy, upright.size.cx);
}

TEST_F(StampPreview, DrawingCallsFollowTheSettings)
{
  struct Case {
    const char* name;
    const char16_t* text;
    LONG frame;
    LONG repeat;
    int answer;
    size_t texts;     // TextOutW calls; SIZE_MAX: more than one
    size_t polygons;
    size_t ellipses;
  };
  constexpr size_t kMany = SIZE_MAX;
  const Case cases[] = {
      {"once, no frame", u"DRAFT", 0, 0, 1, 1, 0, 0},
      {"once, rectangle", u"DRAFT", 1, 0, 1, 1, 1, 0},
      {"once, ellipse", u"DRAFT", 2, 0, 1, 1, 0, 1},
      {"tiles over the page", u"DRAFT", 0, 1, 1, kMany, 0, 0},
      {"tiles with frames", u"DRAFT", 1, 1, 1, kMany, kMany, 0},
      {"empty text shows only the page", u"", 0, 0, 1, 0, 0, 0},
      {"an unknown frame shape draws nothing", u"DRAFT", 3, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ui_WriteTextSetting(settings_, 299, c.text));
    Set(302, c.frame);
    Set(1288, c.repeat);
    Canvas canvas;
    EXPECT_EQ(Draw(canvas, kPaletteRelative | 0x00102030), c.answer);
    const size_t texts = CountOf(canvas.lines, "TextOutW");
    if (c.texts == kMany) {
      EXPECT_GT(texts, 1u);
    } else {
      EXPECT_EQ(texts, c.texts);
    }
    const size_t polygons = CountOf(canvas.lines, "Polygon");
    if (c.polygons == kMany) {
      // Each tile carries its own frame, so the two counts must agree whatever the number of
      // tiles.
      EXPECT_EQ(polygons, texts);
    } else {
      EXPECT_EQ(polygons, c.polygons);
    }
    EXPECT_EQ(CountOf(canvas.lines, "Ellipse"), c.ellipses);
    if (c.texts != 0) {
      // The clip box is the upright page area as left, top, right, bottom: 42 + 106 = 148 and 7 +
      // 151 = 158.
      EXPECT_TRUE(Has(canvas.lines, "IntersectClipRect 42 7 148 158"));
      // The recorder writes the colour in hexadecimal without leading zeros, so 0x02102030 reads
      // 2102030.
      EXPECT_TRUE(Has(canvas.lines, "SetTextColor 2102030"));
    }
  }
}

// A stamp larger than the page area is cut at its edges: nothing outside the area changes.
TEST_F(StampPreview, StampLargerThanThePageIsCutAtThePageArea)
{
  // 500 / 72 * 13.33 gives a font 92 pixels high, for five letters on an area 106 pixels wide. The
  // rectangle frame puts lines to the same test.
  SetFontMember(settings_, 306, 500);
  Set(302, 1);
  Canvas canvas;
  ASSERT_EQ(Draw(canvas, kPaletteRelative), 1);
  const StampPageArea area = pic_StampPageArea(1);
  int inside = 0;
  for (int y = 0; y < Canvas::kHeight; ++y) {
    for (int x = 0; x < Canvas::kWidth; ++x) {
      const bool in = x >= area.origin.x && x < area.origin.x + area.size.cx && y >= area.origin.y &&
                      y < area.origin.y + area.size.cy;
      const COLORREF pixel = GetPixel(canvas.dc, x, y);
      if (!in) {
        // ASSERT stops at the first stray pixel instead of reporting thousands.
        ASSERT_EQ(pixel, RGB(255, 255, 255)) << x << "," << y;
      } else if (pixel != RGB(255, 255, 255)) {
        ++inside;
      }
    }
  }
  // Without this check a preview that drew nothing would pass. The stamp is black here, so its
  // pixels differ from the white canvas.
  EXPECT_GT(inside, 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
