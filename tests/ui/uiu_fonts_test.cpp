// Font lists, font resolution, the static overlay and range texts of the helper library, on a sheet of the
// sample printer (three device fonts). Built into the tests of both user-interface builds.
#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/sheet_fixture.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/uiu_fonts.h"
#include "win/commctrl.h"
#include "ui/core/uiu_values.h"
#include "win/fonts.h"

namespace { namespace MIREL_UNITY_ID {

// A string setting holding a font's face name. SetFace writes it and uiu_ResolveSettingFont reads
// it.
constexpr WORD kFaceSetting = 305;

// Everything not set here stays zero, including the pitch and family, which the resolution test
// relies on. lstrcpynW cuts a face to LF_FACESIZE - 1 characters and always terminates it.
LOGFONTW Font(const char16_t* face, BYTE charset = 0)
{
  LOGFONTW font{};
  font.lfHeight = 12;
  font.lfCharSet = charset;
  lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
  return font;
}

// The fixture owns the font records and lends them to the sheet state by pointer and count. Tests
// call UseFonts and SetFace, then check which record comes back by comparing addresses with
// elements of fonts_.
class HelperFonts : public uitest::SheetOnSample {
 protected:
  void TearDown() override
  {
    // The installed faces and the borrowed record pointer are cleared before the base class tears
    // the sheet down, so nothing there or in a later test sees this test's fonts.
    plat_SetFontFaces(nullptr, 0);
    state_->stampFonts = nullptr;
    state_->stampFontCount = 0;
    uitest::SheetOnSample::TearDown();
  }

  void UseFonts(std::vector<LOGFONTW> fonts)
  {
    // The vector is moved in first because the state must point at the storage that stays alive.
    // Each further call replaces that storage and makes earlier record pointers invalid.
    fonts_ = std::move(fonts);
    state_->stampFonts = fonts_.data();
    state_->stampFontCount = static_cast<DWORD>(fonts_.size());
  }

  void SetFace(const char16_t* face)
  {
    void* settings = nullptr;
    void* printerData = nullptr;
    ASSERT_EQ(sheet_GetSettingsStores(page_, &settings, &printerData), 1);
    // The length is in bytes and includes the terminator: "Screen One" has 10 characters and gives
    // 22.
    ASSERT_EQ(ddm_SetSettingArgs(settings, printerData, kFaceSetting, DDM_WSTR,
                                 static_cast<LONG>((std::char_traits<char16_t>::length(face) + 1) * 2), face),
              0);
  }

  std::vector<LOGFONTW> fonts_;
};

TEST_F(HelperFonts, ListJoinsTrueTypeFamiliesAndDeviceFonts)
{
  // The raster face must be left out, and the third entry, whose full name differs from its
  // family, must be listed as "Gamma".
  const PLAT_FONT_FACE faces[] = {
      {u"Alpha", u"Alpha", u"Regular", TRUETYPE_FONTTYPE},
      {u"Bitmap", u"Bitmap", u"Regular", RASTER_FONTTYPE},
      {u"Gamma", u"Gamma Bold", u"Bold", TRUETYPE_FONTTYPE},
  };
  plat_SetFontFaces(faces, 3);
  FontList* list = uiu_BuildFontList(state_->driver);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->familyCount, 2);
  std::vector<std::u16string> names;
  // Each node carries its own LOGFONT, whose face must agree with the node's name and whose width
  // of 0 leaves the choice to the font mapper. The names are copied here because the list is freed
  // before the test ends.
  for (const FontNode* node = list->head; node != nullptr; node = node->next) {
    names.emplace_back(node->faceName);
    EXPECT_EQ(std::u16string(node->logFont->lfFaceName), node->faceName);
    EXPECT_EQ(node->logFont->lfWidth, 0);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"Gamma"}));
  // ASSERT, because the four names are indexed next. Device fonts are counted apart from
  // familyCount, which stays at 2.
  ASSERT_EQ(list->deviceCount, 4);
  EXPECT_EQ(std::u16string(list->deviceNames[0]), u"Mirel Sans");
  EXPECT_EQ(std::u16string(list->deviceNames[1]), u"Mirel Serif");
  EXPECT_EQ(std::u16string(list->deviceNames[2]), u"Mirel Mono");
  EXPECT_EQ(std::u16string(list->deviceNames[3]), u"Mirel Gothic");
  uiu_FreeFontList(list);
  EXPECT_EQ(uiu_BuildFontList(nullptr), nullptr);
}

TEST_F(HelperFonts, FacesAndResolution)
{
  const HMODULE resource = sys_GetResourceModule();
  WCHAR face[UIU_FONT_NAME_CHARS] = {};
  // A non-empty own face wins over the device font's name. With an empty or null one the name
  // itself is mapped, and a name without a mapping gets "Mirel Sans".
  ASSERT_EQ(uiu_MapDeviceFontFace(resource, face, u"Any", u"Own Face"), 1);
  EXPECT_EQ(std::u16string(face), u"Own Face");
  ASSERT_EQ(uiu_MapDeviceFontFace(resource, face, u"\u660E\u671D", u""), 1);  // string 731 maps to 733
  EXPECT_EQ(std::u16string(face), u"Mirel Serif");
  ASSERT_EQ(uiu_MapDeviceFontFace(resource, face, u"Other", nullptr), 1);
  EXPECT_EQ(std::u16string(face), u"Mirel Sans");
  const std::u16string longFace(40, u'x');
  ASSERT_EQ(uiu_MapDeviceFontFace(resource, face, u"Any", longFace.c_str()), 1);
  // One place is kept for the terminator, so an overlong face is cut instead of running past the
  // buffer.
  EXPECT_EQ(std::u16string(face), longFace.substr(0, UIU_FONT_NAME_CHARS - 1));
  EXPECT_EQ(uiu_MapDeviceFontFace(resource, nullptr, u"Any", nullptr), 0);

  int status = -1;
  // This has to come before the first UseFonts, as it needs a state without records to get its
  // status.
  EXPECT_EQ(uiu_FindLogFontByFace(state_, u"Mirel Sans", &status), nullptr);
  EXPECT_EQ(status, UIU_FACE_NO_RECORDS);
  UseFonts({Font(u"Screen One"), Font(u"Mirel Sans", 128)});
  // The answer is the address of the record inside the state's array, not a copy.
  EXPECT_EQ(uiu_FindLogFontByFace(state_, u"Mirel Sans", &status), &fonts_[1]);
  EXPECT_EQ(status, UIU_FACE_FOUND);
  EXPECT_EQ(uiu_FindLogFontByFace(state_, u"None", &status), nullptr);
  EXPECT_EQ(status, UIU_FACE_NOT_FOUND);
  EXPECT_EQ(uiu_FindLogFontByFace(state_, nullptr, &status), nullptr);
  EXPECT_EQ(status, UIU_FACE_NULL);

  struct Case {
    const char* name;
    std::vector<LOGFONTW> fonts;
    const char16_t* setting;
    WORD kind;
    int index;            // of the record answered; -1 none
    BYTE pitchFamily;     // checked for kind 3
  };
  // The cases walk down the order of resolution: a record with the stored face, the screen face of
  // a device font, a fallback for a known device font without its face, the default face, nothing.
  // "Mirel Mono" and "Unknown" both end at the "Mirel Sans" record, and only the kind tells them
  // apart.
  const Case cases[] = {
      {"a screen font of that face", {Font(u"Screen One")}, u"Screen One", UIU_FONT_SCREEN, 0, 0},
      {"a device font's own screen face", {Font(u"Mirel Sans"), Font(u"MirelSerif")}, u"Mirel Serif",
       UIU_FONT_DEVICE_FACE, 1, 0x01},
      {"a device font whose face is missing", {Font(u"Mirel Sans")}, u"Mirel Mono", UIU_FONT_FALLBACK, 0, 0},
      {"no device font: the default face", {Font(u"X"), Font(u"Mirel Sans")}, u"Unknown", UIU_FONT_DEFAULT_FACE,
       1, 0},
      {"nothing", {Font(u"X")}, u"Unknown", UIU_FONT_NONE, -1, 0},
      // A face stored by its Latin name where the system lists it by its Japanese one.
      {"a screen font by another of its names", {Font(u"X"), Font(u"ＭＳ ゴシック", 128)}, u"MS Gothic",
       UIU_FONT_SCREEN, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseFonts(c.fonts);
    SetFace(c.setting);
    // Starting values that no case expects, so an output left unwritten shows up in the
    // comparison.
    WORD kind = 99;
    BYTE charset = 77;
    BYTE pitchFamily = 77;
    const LOGFONTW* font = uiu_ResolveSettingFont(page_, state_, kFaceSetting, &kind, &charset, &pitchFamily);
    EXPECT_EQ(kind, c.kind);
    // The index -1 is tested before the cast, which would turn it into a huge subscript.
    EXPECT_EQ(font, c.index < 0 ? nullptr : &fonts_[static_cast<size_t>(c.index)]);
    if (c.kind == UIU_FONT_DEVICE_FACE) {
      // Font leaves the record's pitch and family at 0, so the expected 0x01 cannot have been read
      // from the record.
      EXPECT_EQ(pitchFamily, c.pitchFamily);
      EXPECT_EQ(charset, 0);
    }
  }
  WORD kind = 99;
  EXPECT_EQ(uiu_ResolveSettingFont(page_, nullptr, kFaceSetting, &kind, nullptr, nullptr), nullptr);
  // Without a state the call answers null and leaves the kind untouched.
  EXPECT_EQ(kind, 99);
}

TEST_F(HelperFonts, RangeTextsAndOverlays)
{
  const HMODULE resource = sys_GetResourceModule();
  struct Case {
    LONG first;
    LONG second;
    WORD digits;
    int unit;
    int capacity;
    int result;
    std::u16string text;
  };
  // Digits is the number of decimals: with 2, -5 becomes -0.05 and 1200 becomes 12.00. "(10 - 200
  // mm)" has 13 characters and needs 14 with its terminator, so capacity 14 succeeds and 13 fails
  // with an empty text. Ten decimals are refused.
  const Case cases[] = {
      {10, 200, 0, 0, 32, 1, u"(10 - 200 mm)"},
      {-5, 1200, 2, UIU_UNIT_INCH, 32, 1, u"(-0.05 - 12.00 インチ)"},
      {10, 200, 0, 0, 14, 1, u"(10 - 200 mm)"},
      {10, 200, 0, 0, 13, 0, u""},
      {1, 2, 10, 0, 32, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.capacity);
    // One element more than the stated capacity, filled with a marker, so a write past the end is
    // noticed below.
    std::vector<WCHAR> out(static_cast<size_t>(c.capacity) + 1, u'#');
    EXPECT_EQ(uiu_FormatRangeText(resource, c.first, c.second, c.digits, c.unit, out.data(), c.capacity), c.result);
    EXPECT_EQ(std::u16string(out.data()), c.text);
    EXPECT_EQ(out.back(), u'#');
  }

  const HWND reference = CreateWindowExW(0, uitest::PageClass(), u"", WS_CHILD, 10, 20, 30, 40, page_,
                                         reinterpret_cast<HMENU>(500), nullptr, nullptr);
  ASSERT_NE(reference, nullptr);
  // With no point or size given, the overlay takes its place from control 500. The rectangle is
  // read in screen coordinates and mapped back as two points to compare it with the numbers used
  // at creation.
  ASSERT_EQ(uiu_CreateStaticOverlay(page_, 501, 500, nullptr, nullptr, 0), 1);
  const HWND overlay = GetDlgItem(page_, 501);
  ASSERT_NE(overlay, nullptr);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(overlay, &rect));
  MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right - rect.left, 30);
  EXPECT_EQ(rect.bottom - rect.top, 40);
  // The reference was created without WS_VISIBLE, so the overlay does not get its visibility from
  // there.
  EXPECT_NE(GetWindowLongW(overlay, GWL_STYLE) & WS_VISIBLE, 0);
  const POINT at{5, 6};
  const SIZE size{7, 8};
  ASSERT_EQ(uiu_CreateStaticOverlay(page_, 502, 0, &at, &size, 0), 1);
  ASSERT_TRUE(GetWindowRect(GetDlgItem(page_, 502), &rect));
  MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 5);
  EXPECT_EQ(rect.bottom - rect.top, 8);
  // A reference id that no control has, with no place given either, makes the call fail.
  EXPECT_EQ(uiu_CreateStaticOverlay(page_, 503, 999, nullptr, nullptr, 0), 0);
}

struct IconQuery {
  int calls = 0;
  WORD settingId = 0;
  LONG controlId = 0;
};
// Global because the callback is a plain function without a context of the test's own. It outlives
// a test, so the user resets it first.
IconQuery g_query;

// Notes what it was asked and leaves the output value unwritten, although it returns 1.
int UnansweredIcon(ItemContext*, WORD settingId, LONG controlId, LONG*)
{
  ++g_query.calls;
  g_query.settingId = settingId;
  g_query.controlId = controlId;
  return 1;
}

// All four calls answer 0, so the number of callback calls is what separates a refresh from other
// messages. A refresh arrives either as WM_NOTIFY with the refresh code or as a message of its own
// without a header.
TEST_F(HelperFonts, ItemIconsAreAskedOnlyOnARefresh)
{
  ItemContext context{};
  ASSERT_EQ(sheet_InitItemContext(&context, page_, nullptr, 0, 0, PAGE_KIND_SHEET), 1);
  const SettingBinding binding{270, BIND_EVAL_CURRENT};
  PageItemRecord item{};
  item.controlId = 600;
  item.bindingCount = 1;
  item.bindings = &binding;
  NMHDR refresh{};
  refresh.code = static_cast<UINT>(UIU_NOTIFY_REFRESH);
  NMHDR other{};
  other.code = 5;
  g_query = IconQuery{};
  EXPECT_EQ(uiu_RefreshItemIcon(&context, WM_NOTIFY, 0, &other, &item, UnansweredIcon), 0);
  EXPECT_EQ(uiu_RefreshItemIcon(&context, WM_COMMAND, 0, nullptr, &item, UnansweredIcon), 0);
  EXPECT_EQ(g_query.calls, 0);
  EXPECT_EQ(uiu_RefreshItemIcon(&context, WM_NOTIFY, 0, &refresh, &item, UnansweredIcon), 0);
  EXPECT_EQ(uiu_RefreshItemIcon(&context, UIU_MESSAGE_REFRESH, 0, nullptr, &item, UnansweredIcon), 0);
  EXPECT_EQ(g_query.calls, 2);
  // The callback is handed the setting of the item's binding and the item's control id, both taken
  // from the record built above.
  EXPECT_EQ(g_query.settingId, 270);
  EXPECT_EQ(g_query.controlId, 600);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
