// Picture machinery: the DIB check, the shared palette, magenta masks, background fills, layer candidates, and
// the picture class's clicks, property and hiding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/process_services.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_engine.h"
#include "ui/core/pic_core.h"
#include "ui/core/sheet_accessors.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SheetOnSample;

// The channels differ, so a swap of red and blue on the way through a DIB or a palette would show
// as RGB(0x20, 0x20, 0xD0).
constexpr COLORREF kRed = RGB(0xD0, 0x20, 0x20);
constexpr COLORREF kMagenta = RGB(0xFF, 0x00, 0xFF);

// A packed 8-bit DIB, bottom-up, with the given colours (COLORREF) and rows given top-down.
std::vector<BYTE> Dib8(const std::vector<COLORREF>& colours, const std::vector<std::vector<BYTE>>& rows,
                       DWORD used = 0)
{
  // The first row sets the width, so rows must not be empty and no row may be shorter than the
  // first, or the copy below reads past its end.
  const LONG width = static_cast<LONG>(rows.front().size());
  const LONG height = static_cast<LONG>(rows.size());
  // DIB rows are padded to a multiple of four bytes: a width of 2 or 3 gives 4, a width of 5 gives
  // 8.
  const LONG stride = (width + 3) / 4 * 4;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 8;
  // The colour table is sized by this count, so a non-zero used must not be less than the number
  // of colours given; a larger one leaves black entries at the end.
  h.biClrUsed = used != 0 ? used : static_cast<DWORD>(colours.size());
  // The vector starts zeroed, which settles the row padding too. Three by two pixels with two
  // colours take 40 + 8 + 8 = 56 bytes.
  std::vector<BYTE> dib(sizeof h + 4 * h.biClrUsed + static_cast<size_t>(stride * height));
  std::memcpy(dib.data(), &h, sizeof h);
  for (size_t i = 0; i < colours.size(); ++i) {
    // RGBQUAD stores blue first while a COLORREF has red in its low byte, so the channels are
    // taken apart rather than copied whole.
    RGBQUAD q{GetBValue(colours[i]), GetGValue(colours[i]), GetRValue(colours[i]), 0};
    std::memcpy(dib.data() + sizeof h + 4 * i, &q, 4);
  }
  BYTE* pixels = dib.data() + sizeof h + 4 * h.biClrUsed;
  for (LONG y = 0; y < height; ++y) {
    // Bottom-up order: with height 2 the top row, y = 0, lands at offset 1 * stride and the last
    // row at 0.
    std::memcpy(pixels + (height - 1 - y) * stride, rows[static_cast<size_t>(y)].data(), static_cast<size_t>(width));
  }
  return dib;
}

// The reference points into the vector's storage, so it must not be kept across a resize.
BITMAPINFOHEADER& Header(std::vector<BYTE>& dib) { return *reinterpret_cast<BITMAPINFOHEADER*>(dib.data()); }

// A memory DC with a display bitmap of the size, for reading pixels back.
struct Canvas {
  Canvas(int width, int height)
  {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // The bitmap is made for the screen DC: a new memory DC holds a 1 x 1 monochrome bitmap, and
    // one compatible with it would have no colours.
    bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    rect = RECT{0, 0, width, height};
  }
  ~Canvas()
  {
    // The bitmap must leave the DC before it is deleted, since GDI objects are not to be deleted
    // while selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  RECT rect;
};

TEST(PictureDib, ValidatorRefusesWhatDoesNotFitItsRecord)
{
  const std::vector<BYTE> good = Dib8({kRed, kMagenta}, {{0, 1, 1}, {1, 0, 1}});
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes a
    // fresh copy of the sound DIB, so a case differs from it in one respect and may also resize
    // it.
    void (*spoil)(std::vector<BYTE>&);
    int expected;
  };
  // Some numbers against the sound 56 bytes: one bit per pixel allows 2 colours, not 3; a height
  // of 3 needs 12 pixel bytes where 8 exist; 20 bytes are less than the 40-byte header. For the
  // overflow case, 16383 x 16383 pixels of 32 bits are 8,588,886,048 bits, beyond 32 bits,
  // although the byte count of 1,073,610,756 still fits. Its negative height means a top-down DIB.
  const Case cases[] = {
      {"sound", [](std::vector<BYTE>&) {}, PIC_OK},
      {"header size 12", [](std::vector<BYTE>& d) { Header(d).biSize = 12; }, PIC_MISSING},
      {"header past the data", [](std::vector<BYTE>& d) { Header(d).biSize = 4000; }, PIC_MISSING},
      {"two planes", [](std::vector<BYTE>& d) { Header(d).biPlanes = 2; }, PIC_MISSING},
      {"depth 7", [](std::vector<BYTE>& d) { Header(d).biBitCount = 7; }, PIC_MISSING},
      {"compressed", [](std::vector<BYTE>& d) { Header(d).biCompression = BI_RLE8; }, PIC_MISSING},
      {"no width", [](std::vector<BYTE>& d) { Header(d).biWidth = 0; }, PIC_MISSING},
      {"no height", [](std::vector<BYTE>& d) { Header(d).biHeight = 0; }, PIC_MISSING},
      {"colours beyond the depth", [](std::vector<BYTE>& d) { Header(d).biBitCount = 1; Header(d).biClrUsed = 3; },
       PIC_MISSING},
      {"2^24 colours", [](std::vector<BYTE>& d) { Header(d).biBitCount = 24; Header(d).biClrUsed = 1u << 24; },
       PIC_MISSING},
      {"rows past the data", [](std::vector<BYTE>& d) { Header(d).biHeight = 3; }, PIC_MISSING},
      {"extent that overflows 32 bits",
       [](std::vector<BYTE>& d) { Header(d).biWidth = 0x3FFF; Header(d).biHeight = -0x3FFF; Header(d).biBitCount = 32; },
       PIC_MISSING},
      {"cut short", [](std::vector<BYTE>& d) { d.resize(d.size() - 1); }, PIC_MISSING},
      {"only a header's worth", [](std::vector<BYTE>& d) { d.resize(20); }, PIC_MISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> dib = good;
    c.spoil(dib);
    EXPECT_EQ(pic_ValidateDib(dib.data(), static_cast<DWORD>(dib.size())), c.expected);
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;
    const int made = pic_BitmapFromDib(nullptr, nullptr, dib.data(), static_cast<DWORD>(dib.size()), &palette, &bitmap);
    // Only success is compared, so the bitmap maker may fail with another code than the validator.
    // On failure it must leave the bitmap handle null.
    EXPECT_EQ(made == PIC_OK, c.expected == PIC_OK);
    if (c.expected != PIC_OK) {
      EXPECT_EQ(bitmap, nullptr);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (palette != nullptr) DeleteObject(palette);
  }
  // A null pointer is a caller's error with its own code, distinct from PIC_MISSING for data that
  // does not hold up.
  EXPECT_EQ(pic_ValidateDib(nullptr, 100), PIC_BAD_ARGUMENTS);
}

TEST(PictureDib, TwoHundredFiftySixColourBitmapsShareTheFirstPalette)
{
  std::vector<COLORREF> first(256, RGB(1, 2, 3));
  first[0] = kRed;
  first[1] = RGB(0x10, 0x80, 0x20);
  std::vector<COLORREF> second(256, RGB(9, 9, 9));
  second[0] = RGB(0x20, 0x40, 0xD0);
  const std::vector<BYTE> a = Dib8(first, {{0, 1}, {1, 0}});
  const std::vector<BYTE> b = Dib8(second, {{0, 0}, {0, 0}}, 0);  // biClrUsed 256 through the list's size
  HPALETTE palette = nullptr;
  HBITMAP one = nullptr;
  HBITMAP two = nullptr;
  ASSERT_EQ(pic_BitmapFromDib(nullptr, nullptr, a.data(), static_cast<DWORD>(a.size()), &palette, &one), PIC_OK);
  ASSERT_NE(palette, nullptr);
  // The second call gets the palette by address and could replace it, so the first handle is kept
  // for the comparison.
  const HPALETTE shared = palette;
  ASSERT_EQ(pic_BitmapFromDib(nullptr, nullptr, b.data(), static_cast<DWORD>(b.size()), &palette, &two), PIC_OK);
  EXPECT_EQ(palette, shared);
  PALETTEENTRY entries[2]{};
  ASSERT_EQ(GetPaletteEntries(palette, 0, 2, entries), 2u);
  EXPECT_EQ(RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), kRed);
  EXPECT_EQ(RGB(entries[1].peRed, entries[1].peGreen, entries[1].peBlue), RGB(0x10, 0x80, 0x20));
  // Each bitmap keeps its own colours pixel by pixel.
  Canvas canvas(2, 2);
  // An entry with a null bitmap ends the layer list, so no count is passed.
  const PreviewLayer layers[] = {{one, 0, 0}, {nullptr, 0, 0}};
  ASSERT_EQ(pic_DrawLayers(nullptr, nullptr, canvas.dc, &canvas.rect, layers, palette, 0, 0, 0), PIC_OK);
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(0x10, 0x80, 0x20));
  EXPECT_EQ(GetPixel(canvas.dc, 0, 1), RGB(0x10, 0x80, 0x20));
  const PreviewLayer second_layers[] = {{two, 0, 0}, {nullptr, 0, 0}};
  ASSERT_EQ(pic_DrawLayers(nullptr, nullptr, canvas.dc, &canvas.rect, second_layers, palette, 0, 0, 0), PIC_OK);
  // This blue is not among the colours of the first DIB, so the pixel shows that sharing the
  // palette does not map the second bitmap onto it.
  EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(0x20, 0x40, 0xD0));
  DeleteObject(one);
  DeleteObject(two);
  DeleteObject(palette);
}

// Fixture with a 4 x 3 static control, the size of the canvas, and a 2 x 2 checkerboard layer
// whose diagonal from the top left is magenta and whose other two pixels are red.
class PictureDraw : public SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    control_ = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 4, 3, page_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControl)), nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
    // Starts null and must stay null: a DIB with two colours makes no palette, unlike the
    // 256-colour ones above.
    HPALETTE none = nullptr;
    const std::vector<BYTE> dib = Dib8({kMagenta, kRed}, {{0, 1}, {1, 0}});
    ASSERT_EQ(pic_BitmapFromDib(nullptr, nullptr, dib.data(), static_cast<DWORD>(dib.size()), &none, &layer_), PIC_OK);
    EXPECT_EQ(none, nullptr);  // two colours: no palette
  }
  void TearDown() override
  {
    if (layer_ != nullptr) DeleteObject(layer_);
    SheetOnSample::TearDown();
  }
  // Draws the 2 x 2 layer at 1, 1 over a 4 x 3 canvas and answers the pixels of its first row.
  std::vector<COLORREF> Draw(DWORD masked, DWORD fill, DWORD selector)
  {
    Canvas canvas(4, 3);
    RECT all = canvas.rect;
    // The canvas starts in a near-black that the tests expect nowhere, so a pixel the drawing
    // leaves untouched is not mistaken for a filled one.
    HBRUSH dark = CreateSolidBrush(RGB(1, 1, 1));
    FillRect(canvas.dc, &all, dark);
    DeleteObject(dark);
    // At 1, 1 the layer covers columns 1 and 2 of rows 1 and 2, which leaves the top row and the
    // outer columns to show the background alone.
    const PreviewLayer layers[] = {{layer_, 1, 1}, {nullptr, 0, 0}};
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
    // returns void.
    EXPECT_EQ(pic_DrawLayers(sys_GetResourceModule(), control_, canvas.dc, &canvas.rect, layers, nullptr, masked, fill,
                             selector),
              PIC_OK);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 3; ++y) {
      // All twelve pixels are collected row by row, so x, y is at index y * 4 + x: the layer's
      // first magenta pixel, at 1, 1, is index 5 and the red one beside it is 6.
      for (int x = 0; x < 4; ++x) pixels.push_back(GetPixel(canvas.dc, x, y));
    }
    return pixels;
  }
  static constexpr LONG kControl = 1187;
  HWND control_ = nullptr;
  HBITMAP layer_ = nullptr;
};

TEST_F(PictureDraw, MagentaLetsTheBackgroundThroughOnlyWhenMasked)
{
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const std::vector<COLORREF> masked = Draw(1, 1, PIC_FILL_BUTTON_FACE);
  // Row 1: face, magenta pixel -> face, red, face; row 2: face, red, magenta -> face, face.
  EXPECT_EQ(masked, (std::vector<COLORREF>{face, face, face, face, face, face, kRed, face, face, kRed, face, face}));
  // The same fill without the mask: indexes 5 and 10, which were face above, now keep the layer's
  // magenta.
  const std::vector<COLORREF> plain = Draw(0, 1, PIC_FILL_BUTTON_FACE);
  EXPECT_EQ(plain, (std::vector<COLORREF>{face, face, face, face, face, kMagenta, kRed, face, face, kRed, kMagenta, face}));
  // Without a fill the masked picture starts from a fresh surface, never from the magenta pixels.
  for (COLORREF pixel : Draw(1, 0, 0)) EXPECT_NE(pixel, kMagenta);
}

TEST_F(PictureDraw, BackgroundModesFillFromTheirSource)
{
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Selector 0 without a saved background: the button face.
  EXPECT_EQ(Draw(1, 1, PIC_FILL_SAVED)[0], face);
  // A saved background of the control shows through the magenta pixels.
  HDC screen = GetDC(nullptr);
  HDC saved = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 3);
  ReleaseDC(nullptr, screen);
  SelectObject(saved, bitmap);
  RECT all{0, 0, 4, 3};
  HBRUSH green = CreateSolidBrush(RGB(0, 0xC0, 0));
  FillRect(saved, &all, green);
  DeleteObject(green);
  // One odd pixel right under the layer's magenta corner shows that the background is copied place
  // by place and not as a single colour.
  SetPixel(saved, 1, 1, RGB(0x11, 0x22, 0x33));
  ASSERT_EQ(sheet_AddSavedBackground(control_, saved, bitmap, 0, 0), 1);
  // Same arguments as the first draw of this test; only the background now registered for the
  // control changes the result.
  const std::vector<COLORREF> fromSaved = Draw(1, 1, PIC_FILL_SAVED);
  EXPECT_EQ(fromSaved[0], RGB(0, 0xC0, 0));
  EXPECT_EQ(fromSaved[5], RGB(0x11, 0x22, 0x33));  // under the layer's magenta pixel
  EXPECT_EQ(fromSaved[6], kRed);
  // The pattern of bitmap 374 alternates two greys.
  const std::vector<COLORREF> pattern = Draw(1, 1, PIC_FILL_PATTERN);
  // Indexes 0 and 5 are the light grey, 1 and 4 the darker one: a checkerboard over 0, 0 to 1, 1
  // that runs on unbroken under the layer.
  EXPECT_EQ(pattern[0], RGB(0xD8, 0xD8, 0xD8));
  EXPECT_EQ(pattern[1], RGB(0xC8, 0xC8, 0xC8));
  EXPECT_EQ(pattern[4], RGB(0xC8, 0xC8, 0xC8));
  EXPECT_EQ(pattern[5], RGB(0xD8, 0xD8, 0xD8));  // magenta pixel at 1, 1 shows the pattern
}

TEST_F(PictureDraw, RedrawOfAPendingBackgroundErasesThePageOnce)
{
  ASSERT_EQ(pic_SaveControlBackground(control_, 1, 0), PIC_OK);
  SavedBackground* node = sheet_FindSavedBackground(control_);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(pic_SaveControlBackground(control_, 0, 0), PIC_OK);  // one node per control
  EXPECT_EQ(sheet_FindSavedBackground(control_), node);
  ASSERT_EQ(pic_RedrawPicture(page_, kControl), PIC_OK);
  // The redraw changes the state in the node already found, so the pointer taken before it is
  // still the one to look at.
  EXPECT_EQ(node->flag1, 0);
  EXPECT_EQ(node->flag2, 1);
  EXPECT_EQ(pic_RedrawPicture(page_, 4242), PIC_FAILED);
}

TEST_F(PictureDraw, LayerCandidatesSkipEmptyEntriesAndReportAMissingBitmap)
{
  HMODULE module = sys_GetResourceModule();
  // The first entry has bitmap number 0 and takes no slot in the result: 5062 becomes layer 0 and
  // 5063 layer 1, and the null bitmap at index 2 ends the list.
  const LayerChoice all[] = {{0, 0, 0, 1}, {5062, 3, 4, 1}, {5063, 5, 6, 1}};
  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(pic_LoadLayerChoices(module, control_, all, 3, &layers, &palette), PIC_OK);
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(layers[0].x, 3);
  EXPECT_EQ(layers[1].y, 6);
  EXPECT_EQ(layers[2].bitmap, nullptr);
  // The list goes back through its own release function before the pointer is reused for the next
  // call. The palette is separate: it is carried through all three calls and deleted once at the
  // end.
  pic_FreeLayerList(layers);
  const LayerChoice oneMissing[] = {{5062, 0, 0, 1}, {65000, 0, 0, 1}};
  ASSERT_EQ(pic_LoadLayerChoices(module, control_, oneMissing, 2, &layers, &palette), PIC_MISSING);
  ASSERT_NE(layers, nullptr);  // handed out with the result; the control draws nothing
  // The failed entry leaves a null bitmap, which also reads as the end of the list, so the list
  // can still be released normally.
  EXPECT_EQ(layers[1].bitmap, nullptr);
  pic_FreeLayerList(layers);
  const LayerChoice noneLoads[] = {{65000, 0, 0, 1}};
  EXPECT_EQ(pic_LoadLayerChoices(module, control_, noneLoads, 1, &layers, &palette), PIC_MISSING);
  // The pointer still held the list released above, so null here shows that the call resets it
  // when nothing loads. There is then nothing to free.
  EXPECT_EQ(layers, nullptr);
  if (palette != nullptr) DeleteObject(palette);
}

class PictureClass : public PictureDraw {
 protected:
  ItemContext Context()
  {
    ItemContext context{};
    context.pageWindow = page_;
    return context;
  }
  // Calls the class procedure directly, as the start of a page would, with the item's own
  // classData as its last argument.
  void Init(const PageItemRecord& item)
  {
    ItemContext context = Context();
    EXPECT_EQ(pic_PictureClassProc(&context, WM_INITDIALOG, 0, 0, &item, item.classData), 0);
  }
  // Removes the click messages waiting for the page and counts them. The code is that of the last
  // one and stays untouched when there is none, so callers set it to 0 first.
  int TakeClicks(WPARAM* code)
  {
    int count = 0;
    MSG msg{};
    while (PeekMessageW(&msg, page_, PAGE_MSG_PICTURE_CLICKED, PAGE_MSG_PICTURE_CLICKED, PM_REMOVE)) {
      *code = msg.wParam;
      ++count;
    }
    return count;
  }
};

TEST_F(PictureClass, ClickCodeFivePostsTwoClicksForADoubleClick)
{
  WNDCLASSEXW before{};
  before.cbSize = sizeof before;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"STATIC", &before));
  // The fourth value is the click code, which comes back as the wParam of the posted message; the
  // picture has no bitmap, so clicks do not depend on one.
  static const PictureSpec spec{nullptr, 0, nullptr, 5, 0, 0, 0};
  const PageItemRecord item{kControl, 0, nullptr, CTL_CLASS_PICTURE, nullptr, &spec, PAGE_NONE, PAGE_NONE, nullptr};
  Init(item);
  EXPECT_EQ(GetPropW(control_, PIC_ITEM_PROPERTY), &item);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control_, GWLP_WNDPROC)), &pic_PictureWndProc);
  // Answering 1 to WM_SETCURSOR marks it as handled, so the cursor is not set again by default
  // processing.
  EXPECT_EQ(SendMessageW(control_, WM_SETCURSOR, reinterpret_cast<WPARAM>(control_), 0), 1);
  WPARAM code = 0;
  SendMessageW(control_, WM_LBUTTONDOWN, 1, 0);
  EXPECT_EQ(TakeClicks(&code), 1);
  EXPECT_EQ(code, 5u);
  SendMessageW(control_, WM_LBUTTONDOWN, 1, 0);
  SendMessageW(control_, WM_LBUTTONUP, 0, 0);
  // The whole double click arrives as down, up, double click. The second press comes as
  // WM_LBUTTONDBLCLK instead of another down, so it has to post a click itself to reach two.
  SendMessageW(control_, WM_LBUTTONDBLCLK, 1, 0);
  EXPECT_EQ(TakeClicks(&code), 2);
  // The static class keeps its style for every other static control of the process.
  WNDCLASSEXW after{};
  after.cbSize = sizeof after;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"STATIC", &after));
  EXPECT_EQ(after.style, before.style);
  // The window property holds the address of the local item, so the control is destroyed while the
  // item still exists.
  DestroyWindow(control_);
}

TEST_F(PictureClass, WithoutAClickCodeNothingIsPosted)
{
  static const PictureSpec spec{nullptr, 5062, nullptr, 0, 1, PIC_BACKGROUND_BUTTON_FACE, 0};
  const PageItemRecord item{kControl, 0, nullptr, CTL_CLASS_PICTURE, nullptr, &spec, PAGE_NONE, PAGE_NONE, nullptr};
  Init(item);
  WPARAM code = 0;
  SendMessageW(control_, WM_LBUTTONDOWN, 1, 0);
  EXPECT_EQ(TakeClicks(&code), 0);
  EXPECT_EQ(SendMessageW(control_, WM_PAINT, 0, 0), 0);  // paints bitmap 5062 without failing
  // The message is sent without destroying the window: on a destroyed window GetPropW would return
  // null anyway and prove nothing about the cleanup.
  SendMessageW(control_, WM_DESTROY, 0, 0);
  EXPECT_EQ(GetPropW(control_, PIC_ITEM_PROPERTY), nullptr);
}

TEST_F(PictureClass, ABindingToTheClearedLabelSettingHidesThePicture)
{
  static const SettingBinding binding{SETTING_CLEARED_LABEL, 0};
  static const PictureSpec spec{nullptr, 5062, nullptr, 0, 1, 0, 0};
  const PageItemRecord item{kControl, 1, &binding, CTL_CLASS_PICTURE, nullptr, &spec, PAGE_NONE, PAGE_NONE, nullptr};
  Init(item);
  // Reads the control's own style bit, since IsWindowVisible would also depend on its parent
  // windows being shown.
  auto shown = [&] { return (GetWindowLongW(control_, GWL_STYLE) & WS_VISIBLE) != 0; };
  ASSERT_TRUE(shown());
  ItemContext context = Context();
  // The start leaves the picture shown; it is the refresh that evaluates the binding, and it both
  // hides and disables the control.
  EXPECT_EQ(pic_PictureClassProc(&context, PAGE_MSG_REFRESH, 0, 0, &item, &spec), 0);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(IsWindowEnabled(control_));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
