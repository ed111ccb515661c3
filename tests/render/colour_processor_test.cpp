// Tests of the colour processor: the steps the settings enable, solid colours, image steps and modes, the
// enhancement grouping, the enhancement library (a stand-in that logs its calls, present, partial and absent)
// and the notice for a profile that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "render/draw/clr_census.h"
#include "render/draw/clr_processor.h"
#include "render/draw/cmd_context.h"
#include "render/draw/cmp_compress.h"
#include "render/draw/cmp_jpeg.h"
#include "render/draw/img_output.h"
#include "render/draw/img_queue.h"
#include "settings/services_fixture.h"
#include "tests/render/image_test_support.h"
#include "tests/render/memory_store.h"
#include "tests/render/sample_renderer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;
using svc_test::TempRoot;

// Copied into the temporary root before use, because the processor is given Windows paths that
// resolve under that root.
constexpr const char* kSystemProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
constexpr const WCHAR* kProfilePath = u"C:\\icc\\monitor.icc";
constexpr const WCHAR* kMissingPath = u"C:\\icc\\missing.icc";

// Widens byte by byte with no decoding, so it is correct only for ASCII text.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// The folder and file name are joined with nothing between them, so ZUX_STANDIN_DIR has to end in
// a separator.
std::u16string Standin(const char* kind) { return Wide(std::string(ZUX_STANDIN_DIR) + "zux_standin_" + kind + ".so"); }

// ASSERT_LT returns from this helper only, not from the test that called it: a path that is too
// long fails the test but leaves the field as it was.
void SetPath(WCHAR (&to)[kClrPathChars], const std::u16string& path)
{
  // Strictly less, because the terminator written below needs one element of its own.
  ASSERT_LT(path.size(), static_cast<size_t>(kClrPathChars));
  std::copy(path.begin(), path.end(), to);
  to[path.size()] = 0;
}

// Settings with nothing enabled on a colour printer.
ClrSettings Plain()
{
  // Value initialisation zeroes every field, so a test sets only what its case is about and all
  // paths start out empty.
  ClrSettings s{};
  return s;
}

// Owns at most one processor and one extra load of the enhancement library. A test that frees
// processor_ itself must set it to nullptr afterwards, or TearDown frees it a second time.
class ColourProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // Message box counts and scripted answers outlive a single test, so they are cleared on both
    // sides of each one.
    plat_ResetMessageBoxes();
    std::filesystem::create_directories(root_.Host(u"C:\\icc"));
  }
  void TearDown() override
  {
    // The processor goes before the hooks, so a library it uses is still loaded while it is being
    // freed.
    if (processor_ != nullptr) {
      EXPECT_EQ(clr_FreeColourProcessor(processor_), 0);
    }
    if (hooks_ != nullptr) FreeLibrary(hooks_);
    plat_ResetMessageBoxes();
  }

  // The error_code overload reports a missing source file as false instead of throwing, which lets
  // the caller skip the test.
  bool InstallProfile()
  {
    std::error_code ec;
    return std::filesystem::copy_file(kSystemProfile, root_.Host(kProfilePath), ec);
  }

  // Writes straight into processor_, so an earlier processor must be freed before calling this
  // again. A null library passes a null path, which differs from "absent", a path to a file that
  // does not load.
  int Create(const ClrSettings& s, const char* library = nullptr, HMODULE resources = nullptr)
  {
    const std::u16string path = library != nullptr ? Standin(library) : u"";
    return clr_CreateColourProcessorFrom(&processor_, &s, resources, library != nullptr ? path.c_str() : nullptr,
                                         u"C:\\drv\\zux.dat");
  }

  // The stand-in's own hooks, through a second load of the same library.
  void Hook(const char* kind)
  {
    // Loading a module that is already loaded yields the same instance, so calls made by the
    // processor show up in the log read here. It also keeps the library mapped after the processor
    // has released its own load.
    hooks_ = LoadLibraryW(Standin(kind).c_str());
    ASSERT_NE(hooks_, nullptr);
    // The step through void (*)() is the form GCC accepts without its warning about casts between
    // incompatible function types.
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(hooks_, "standin_CallLog")));
    reset_ = reinterpret_cast<void (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(hooks_, "standin_Reset")));
    fail_ = reinterpret_cast<void (*)(const char*, int)>(
        reinterpret_cast<void (*)()>(GetProcAddress(hooks_, "standin_Fail")));
    // Drops whatever was logged while the processor was being created. Tests therefore call Create
    // first and Hook second, and their expected logs start from this point.
    reset_();
  }
  // Valid only after Hook, since log_ is null until then.
  std::string Log() const { return log_(); }

  TempRoot root_;
  ColourProcessor* processor_ = nullptr;
  HMODULE hooks_ = nullptr;
  const char* (*log_)() = nullptr;
  void (*reset_)() = nullptr;
  // Takes the name of a library entry and the result it should return. An empty name matches no
  // entry, so nothing is made to fail.
  void (*fail_)(const char*, int) = nullptr;
};

// --- Enabled steps -----------------------------------------------------------------------------------------------

TEST(ColourSteps, SettingsChooseTheEnabledSteps)
{
  // The lambdas capture nothing, so they convert to the plain function pointer in set.
  struct Case {
    const char* name;
    void (*set)(ClrSettings&);
    WORD expected;
  };
  // Bits 1, 2 and 4 of classMask select text, graphics and images, whose values sit in rows 1, 2
  // and 3 of adjust; row 0 holds the shared values used when perClass is 0. A class counts only if
  // both its bit and a value in its row are set, so mask 7 over zero rows gives 0, and shared mask
  // 8 names no class and also gives 0.
  const Case cases[] = {
      {"nothing", [](ClrSettings&) {}, 0},
      {"per class, text only", [](ClrSettings& s) { s.perClass = 1; s.classMask = 1; s.adjust[1][0] = 10; }, 0x001},
      {"text gain on colour",
       [](ClrSettings& s) { s.perClass = 1; s.classMask = 1; s.adjust[1][2] = 5; s.textGrey = 1; }, 0x003},
      {"text gain not on mono",
       [](ClrSettings& s) { s.perClass = 1; s.classMask = 1; s.adjust[1][2] = 5; s.textGrey = 1; s.monochrome = 1; },
       0x001},
      {"graphics and image",
       [](ClrSettings& s) {
         // Mask 6 is 2 + 4, hence rows 2 and 3. The expected 0x01C is 0x004 + 0x008 + 0x010: three
         // steps from two classes, with graphicsGrey set.
         s.perClass = 1;
         s.classMask = 6;
         s.adjust[2][1] = s.adjust[3][1] = 1;
         s.graphicsGrey = 1;
       },
       0x01C},
      {"class bit without values", [](ClrSettings& s) { s.perClass = 1; s.classMask = 7; }, 0},
      {"shared", [](ClrSettings& s) { s.classMask = 4; s.adjust[0][0] = -3; s.graphicsGrey = 1; }, 0x060},
      {"shared needs a class", [](ClrSettings& s) { s.classMask = 8; s.adjust[0][0] = -3; }, 0},
      {"tone", [](ClrSettings& s) { s.toneKind = 1; SetPath(s.firstPath, u"x"); s.useFirst = 1; }, 0x080},
      {"first profile", [](ClrSettings& s) { s.toneKind = 2; s.useFirst = 1; SetPath(s.firstPath, u"x"); }, 0x100},
      {"first profile without a path",
       [](ClrSettings& s) { s.toneKind = 2; s.useFirst = 1; SetPath(s.firstPath, u""); }, 0},
      {"second is first",
       [](ClrSettings& s) { s.toneKind = 2; s.useSecond = 1; s.secondIsFirst = 1; SetPath(s.firstPath, u"x"); },
       0x200},
      {"second of its own needs its path",
       [](ClrSettings& s) { s.toneKind = 2; s.useSecond = 1; SetPath(s.firstPath, u"x"); }, 0},
      {"enhancement", [](ClrSettings& s) { s.enhance = 3; }, 0x400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again from zeroed settings, so no case inherits a field from the one before.
    ClrSettings s = Plain();
    c.set(s);
    EXPECT_EQ(clr_GetEnabledSteps(&s), c.expected);
  }
}

TEST_F(ColourProcessorTest, ToneChoicesOutsideTheTablesBuildNoToneAndNoError)
{
  // The accepted pairs reach white point 2 and gamma 4; 3, 5 and -1 fall outside. In each refused
  // pair the other value is in range, so either one alone is enough to prevent the tone.
  struct Case {
    LONG white, gamma;
    bool built;
  };
  for (const Case c : {Case{0, 0, true}, Case{2, 4, true}, Case{3, 1, false}, Case{1, 5, false}, Case{-1, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.white << "/" << c.gamma);
    ClrSettings s = Plain();
    s.toneKind = 1;
    s.whitePoint = c.white;
    s.gamma = c.gamma;
    ASSERT_EQ(Create(s), 0);
    EXPECT_EQ(processor_->tone != nullptr, c.built);
    // The step bit follows from the settings alone and stays set when no tone was built. Code that
    // acts on 0x080 must therefore also check that tone is not null.
    EXPECT_EQ(processor_->enabled, 0x080);
    EXPECT_EQ(clr_FreeColourProcessor(processor_), 0);
    processor_ = nullptr;
  }
  // Freeing null is reported as an error rather than ignored, which is why TearDown tests the
  // pointer first.
  EXPECT_EQ(clr_FreeColourProcessor(nullptr), -1);
  // A tone choice out of range is dropped silently; unlike a refused profile, it shows no notice.
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

TEST_F(ColourProcessorTest, SecondProfileMayBeTheFirstAndIsFreedOnce)
{
  if (!InstallProfile()) GTEST_SKIP() << "the free ICC profile package is not installed";
  ClrSettings s = Plain();
  s.toneKind = 2;
  // secondPath stays empty on purpose: with secondIsFirst set, the second profile is taken from
  // firstPath.
  s.useFirst = s.useSecond = s.secondIsFirst = 1;
  SetPath(s.firstPath, kProfilePath);
  ASSERT_EQ(Create(s), 0);
  ASSERT_NE(processor_->firstProfile, nullptr);
  // Equal pointers, not equal contents: one loaded profile serves both roles, so only one of the
  // two fields may lead to a free.
  EXPECT_EQ(processor_->secondProfile, processor_->firstProfile);
  // The image steps see the second profile's kind from its signature.
  ASSERT_EQ(clr_PrepareImageWith(processor_, nullptr, nullptr, 0, 0, 0, 10, 10, 24, 2, 0xCC, 1), 0);
  EXPECT_EQ(processor_->imageSteps, kClrImageProfileBefore);
  // Freeing in TearDown runs under the address checker: a second free of the shared table would be caught.
}

// --- Notice for a refused profile --------------------------------------------------------------------------------

TEST_F(ColourProcessorTest, RefusedProfileAsksTheUserWhenOneIsThere)
{
  const std::string resources = root_.Host(u"C:\\drv\\res.dll");
  std::filesystem::create_directories(root_.Host(u"C:\\drv"));
  // The container holds a single string, number 1, which replaces the built-in notice text when
  // this module is passed as resources.
  svc_test::WriteFile(resources, svc_test::StringContainer({{1, u"%s: %d %s"}}));
  // Loaded as data, the module only supplies resources and none of its code is run.
  HMODULE withString = LoadLibraryExW(u"C:\\drv\\res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(withString, nullptr);

  // One refused profile per case. The outcome depends on three things: which profile it was,
  // whether a window is active, and the scripted answer.
  struct Case {
    const char* name;
    bool first;  // else the second profile of its own file
    bool attended;  // the rendering thread has an active window
    HMODULE resources;
    int answer;     // scripted; 0 leaves the box to its unattended answer
    int expected;
    std::u16string text;
    UINT style;
  };
  // Expected whenever no resource module is given. It says that the ICC profile cannot be used and
  // that printing goes on without colour correction.
  const std::u16string fallback = u"ICCプロファイルが使用できません。\n色補正を実施せず印刷処理を続行します。";
  // The string is not a format: only its first %s takes the path, the rest stays as it is.
  const std::u16string formatted = std::u16string(kMissingPath) + u": %d %s";
  // With an active window the user gets a choice, and Cancel stops the creation. Without one the
  // box has only an OK button, so it informs but cannot stop anything.
  constexpr UINT kChoice = MB_OKCANCEL | MB_ICONINFORMATION;
  constexpr UINT kNotice = MB_OK | MB_ICONINFORMATION;
  // Cancel gives -3 for the first profile and -4 for the second, so a caller can tell which one
  // was refused. OK gives 0 for both.
  const Case cases[] = {
      {"first, OK, built-in text", true, true, nullptr, IDOK, 0, fallback, kChoice},
      {"first, Cancel", true, true, nullptr, IDCANCEL, -3, fallback, kChoice},
      {"second, Cancel, resource text", false, true, withString, IDCANCEL, -4, formatted, kChoice},
      {"second, OK", false, true, withString, IDOK, 0, formatted, kChoice},
      // Nobody to ask: the notice alone, and the document goes on without the profile.
      {"unattended", true, false, withString, 0, 0, formatted, kNotice},
      {"unattended, a Cancel that is not offered", false, false, nullptr, IDCANCEL, 0, fallback, kNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the count and any script left by the previous case, so that box 0 below is this
    // case's own.
    plat_ResetMessageBoxes();
    if (c.answer != 0) plat_SetMessageBoxScript(&c.answer, 1);
    // Only null or not null matters here, so the handle need not belong to a real window. The
    // previous value is put back right after Create.
    const HWND before = plat_SetActiveWindow(c.attended ? reinterpret_cast<HWND>(0x5150) : nullptr);
    ClrSettings s = Plain();
    s.toneKind = 2;
    if (c.first) {
      s.useFirst = 1;
      SetPath(s.firstPath, kMissingPath);
    } else {
      s.useSecond = 1;
      SetPath(s.secondPath, kMissingPath);
    }
    EXPECT_EQ(Create(s, nullptr, c.resources), c.expected);
    (void)plat_SetActiveWindow(before);
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    WCHAR caption[32] = {};
    WCHAR text[512] = {};
    UINT style = 0;
    ASSERT_TRUE(plat_GetMessageBox(0, caption, 32, text, 512, &style, nullptr, nullptr));
    // The caption is the same with and without the resource module; only the message text is
    // replaced.
    EXPECT_EQ(std::u16string(caption), u"警告");
    EXPECT_EQ(std::u16string(text), c.text);
    EXPECT_EQ(style, c.style);
    // Going on means a usable processor in which the refused profile is simply null, not a failed
    // creation.
    if (c.expected == 0) {
      ASSERT_NE(processor_, nullptr);
      EXPECT_EQ(processor_->firstProfile, nullptr);
      EXPECT_EQ(processor_->secondProfile, nullptr);
      EXPECT_EQ(clr_FreeColourProcessor(processor_), 0);
    } else {
      // After Cancel nothing is handed out, so the caller has nothing to free.
      EXPECT_EQ(processor_, nullptr);
    }
    processor_ = nullptr;
  }
  FreeLibrary(withString);
}

// --- Solid colours -----------------------------------------------------------------------------------------------

TEST_F(ColourProcessorTest, SolidColourSteps)
{
  ClrSettings s = Plain();
  s.perClass = 1;
  // Mask 3 is text and graphics, matching the rows 1 and 2 filled below.
  s.classMask = 3;
  s.adjust[1][0] = s.adjust[2][0] = 100;  // brightness +50 on text and graphics
  ASSERT_EQ(Create(s), 0);
  // Shared by all the cases without linking them: the last argument of each call is 0, so the
  // stored state is not trusted and the pixel itself decides.
  LONG state = 0;
  const BYTE grey[3] = {100, 100, 100};
  // Bytes are in blue, green, red order.
  const BYTE blue[3] = {200, 0, 0};
  // black and detect are masks by object class: bit 1 for text (class 0) and bit 2 for graphics
  // (class 1). A result of 1 means three colour bytes were written, 2 means a single density byte.
  struct Case {
    const char* name;
    const BYTE* pixel;
    int objectClass;
    LONG mono, black, detect;
    int overlay;
    int result;
    Bytes out;
  };
  // A detected grey skips the brightness step: 100 becomes 255 - 100 = 155, not 255 - 150 = 105.
  // Otherwise 50 is added to each byte, so {200, 0, 0} becomes {250, 50, 50}. Detection does
  // nothing on a monochrome printer, and an overlay passes the colour through even with both masks
  // full.
  const Case cases[] = {
      // A grey fill with neutral detection for graphics goes as a density; as text it takes the colour steps.
      {"grey graphics, detection 2", grey, 1, 0, 0, 2, 0, 2, {155}},
      {"grey text, detection 2", grey, 0, 0, 0, 2, 0, 1, {150, 150, 150}},
      {"grey text, detection 3", grey, 0, 0, 0, 3, 0, 2, {155}},
      {"colour graphics, detection on", blue, 1, 0, 0, 2, 0, 1, {250, 50, 50}},
      {"grey graphics on mono: no detection", grey, 1, 1, 0, 2, 0, 1, {150, 150, 150}},
      {"force black", blue, 1, 0, 2, 0, 0, 1, {0, 0, 0}},
      {"force black of text only", blue, 1, 0, 1, 0, 0, 1, {250, 50, 50}},
      {"grey and black: density becomes full", grey, 1, 0, 3, 3, 0, 2, {255}},
      {"overlay: no steps", blue, 1, 0, 3, 3, 1, 1, {200, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with values that no case expects, so a call that writes nothing cannot pass.
    BYTE out[3] = {1, 2, 3};
    EXPECT_EQ(clr_ProcessSolidColourWith(processor_, &state, c.mono, c.black, c.detect, c.overlay, c.pixel, out, 1,
                                         1, c.objectClass, 0),
              c.result);
    // Compares only as many bytes as the case lists; after a density result the other two are not
    // part of the answer.
    EXPECT_EQ(Bytes(out, out + c.out.size()), c.out);
  }
  BYTE out[3];
  // A size of 65536 no longer fits in 16 bits and has its own code, -5, apart from the -1 for a
  // bad argument.
  EXPECT_EQ(clr_ProcessSolidColourWith(processor_, &state, 0, 0, 0, 0, grey, out, 65536, 1, 0, 0), -5);
  // Class 2 is refused: solid colours are only text (0) or graphics (1).
  EXPECT_EQ(clr_ProcessSolidColourWith(processor_, &state, 0, 0, 0, 0, grey, out, 1, 1, 2, 0), -1);
  // Without a processor nothing applies: the colour goes as it is.
  EXPECT_EQ(clr_ProcessSolidColourWith(nullptr, &state, 0, 3, 3, 0, blue, out, 1, 1, 0, 0), 1);
  // Both masks are full in this call, yet the blue comes back unchanged, since without a processor
  // even forced black is not applied.
  EXPECT_EQ(Bytes(out, out + 3), Bytes(blue, blue + 3));
}

TEST_F(ColourProcessorTest, TrustedDetectionStateDecidesNeutrality)
{
  ASSERT_EQ(Create(Plain()), 0);
  const BYTE grey[3] = {90, 90, 90};
  BYTE out[3] = {};
  // The trusted call comes first, while state still holds the value set here.
  LONG state = kDetectColour;
  // The last detection said colour: with trust the grey pixel is taken as colour, without it the pixels decide.
  EXPECT_EQ(clr_ProcessSolidColourWith(processor_, &state, 0, 0, 3, 0, grey, out, 1, 1, 1, 1), 1);
  // Same pixel and same masks; only the trust argument differs. The pixel is neutral, so it goes
  // as the density 255 - 90 = 165.
  EXPECT_EQ(clr_ProcessSolidColourWith(processor_, &state, 0, 0, 3, 0, grey, out, 1, 1, 1, 0), 2);
  EXPECT_EQ(out[0], 165);
}

// --- Images ------------------------------------------------------------------------------------------------------

TEST_F(ColourProcessorTest, DirectImages)
{
  ClrSettings s = Plain();
  s.perClass = 1;
  // Mask 4 selects images, whose values are in row 3.
  s.classMask = 4;
  s.adjust[3][0] = 100;  // brightness +50 on images
  ASSERT_EQ(Create(s), 0);
  // Must precede clr_ProcessImage: it works out imageSteps from the settings and the picture, and
  // the processing then follows those steps. The null queue and null PDEV are enough here because
  // no enhancement is enabled.
  ASSERT_EQ(clr_PrepareImageWith(processor_, nullptr, nullptr, 0, 0, 0, 2, 1, 24, 2, 0xCC, 1), 0);
  EXPECT_EQ(processor_->imageSteps, kClrImageMatrix);
  // Mode 3 means the image is written directly; mode 4, seen in the library tests, means it is
  // queued.
  EXPECT_EQ(clr_GetImageMode(processor_), 3);
  const BYTE pixels[6] = {0, 100, 200, 255, 255, 255};
  BYTE out[6] = {};
  EXPECT_EQ(clr_ProcessImage(processor_, pixels, out, 2, 1, nullptr, nullptr, 0, kColourKindRgb, 24, 0), 1);
  // Each byte gains 50 and stops at 255, so 200 becomes 250 and white stays white instead of
  // wrapping round.
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{50, 150, 250, 255, 255, 255}));

  // A black-and-white palette turns into densities; a monochrome printer does so for every image.
  const BYTE palette[6] = {0, 0, 0, 255, 255, 255};
  BYTE outPalette[6] = {};
  // With a palette only its entries are converted, and the result 2 means one byte per entry in
  // outPalette instead of three.
  EXPECT_EQ(clr_ProcessImage(processor_, pixels, out, 2, 1, palette, outPalette, 2, kColourKindRgbPalette, 1, 1), 2);
  // Brightness comes first and inversion second: black 0 rises to 50 and becomes 205. This differs
  // from a solid grey, which is inverted without the brightness step.
  EXPECT_EQ(outPalette[0], 255 - 50);
  EXPECT_EQ(outPalette[1], 0);
  // The fourth argument marks the printer as monochrome. Preparing again replaces the steps worked
  // out above.
  ASSERT_EQ(clr_PrepareImageWith(processor_, nullptr, nullptr, 1, 0, 0, 2, 1, 24, 2, 0xCC, 1), 0);
  EXPECT_EQ(processor_->imageSteps, kClrImageMatrix | kClrImageDensity);
  EXPECT_EQ(clr_ProcessImage(processor_, pixels, out, 2, 1, nullptr, nullptr, 0, kColourKindRgb, 24, 0), 2);
  // (250 x 77 + 150 x 151 + 50 x 28) / 256 = 169, inverted.
  EXPECT_EQ(out[0], 255 - 169);

  // Kind 4 is direct RGB and 11 an RGB palette. Direct pixels must have 24 bits, a palette needs
  // fewer, and its count may not exceed what the bits can index: 1 bit allows 2 entries, so 3 is
  // refused.
  struct Bad {
    const char* name;
    DWORD width;
    const BYTE* palette;
    DWORD count;
    int kind, bits, result;
  };
  for (const Bad& b : {Bad{"wide", 65536, nullptr, 0, 4, 24, -5}, Bad{"rgb of 32 bits", 2, nullptr, 0, 4, 32, -1},
                       Bad{"palette of 24 bits", 2, palette, 2, 11, 24, -1},
                       Bad{"no palette", 2, nullptr, 2, 11, 8, -1},
                       Bad{"palette longer than its bits allow", 2, palette, 3, 11, 1, -1},
                       Bad{"other kind", 2, nullptr, 0, 3, 24, -1}}) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(clr_ProcessImage(processor_, pixels, out, b.width, 1, b.palette, outPalette, b.count, b.kind, b.bits, 0),
              b.result);
  }
  EXPECT_EQ(clr_GetImageMode(nullptr), -1);
}

TEST(ColourEnhancementGroup, BandsOfOnePictureStayTogether)
{
  // Answers are 6 to start a new group, 7 to stay in the current one, and 8 for an image that
  // cannot be enhanced, which also clears the group.
  struct Step {
    const char* name;
    WORD tag;
    int bits;
    LONG width, height;
    int rop;
    DWORD code;
    int anyWidth;
    int expected;
  };
  // The order matters, as each step is judged against what the earlier ones left in the
  // descriptor. One matching dimension is enough: 120x300 follows 300x300 by its height, while
  // 50x50 matches neither side. A new tag or bit depth starts a group even at the same size, and
  // after an 8 the same image as before gets 6 again.
  const Step steps[] = {
      {"first band", 1, 24, 1000, 100, 2, 0xCC, 0, 6},
      {"second band", 1, 24, 1000, 100, 2, 0xCC, 0, 7},
      {"third band", 1, 24, 1000, 100, 2, 0xCC, 0, 7},
      {"last band shorter, same width", 1, 24, 1000, 40, 2, 0xCC, 0, 7},
      {"a square picture", 1, 24, 300, 300, 2, 0xCC, 0, 6},
      {"same height, other width", 1, 24, 120, 300, 2, 0xCC, 0, 7},
      {"then neither matches", 1, 24, 50, 50, 2, 0xCC, 0, 6},
      {"any width when asked", 1, 24, 7, 9, 2, 0xCC, 1, 7},
      {"other tag", 2, 24, 7, 9, 2, 0xCC, 0, 6},
      {"other bits", 2, 32, 7, 9, 2, 0xCC, 0, 6},
      {"8 bits are not eligible", 2, 8, 7, 9, 2, 0xCC, 0, 8},
      {"after a clear, a new group", 2, 32, 7, 9, 2, 0xCC, 0, 6},
      {"other raster operation", 2, 32, 7, 9, 2, 0x66, 0, 8},
      {"other kind", 2, 32, 7, 9, 1, 0xCC, 0, 8},
  };
  // Zeroed, it describes no group, so the first band cannot match and starts one.
  ImageGroupDescriptor group{};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(clr_ChooseEnhancementGroup(&group, s.tag, s.bits, s.width, s.height, s.rop, s.code, s.anyWidth),
              s.expected);
  }
}

// --- The enhancement library over the document's image queue --------------------------------------------------

// The image test PDEV with the processor on it; images are queued as the image writer queues them and what the
// flushes write is read back from the stream.
class EnhancementTest : public ColourProcessorTest {
 protected:
  void TearDown() override
  {
    // The harness is a member and outlives TearDown, so its pointer is cleared before the base
    // class frees the processor it refers to.
    h_.pdev->colour = nullptr;
    ColourProcessorTest::TearDown();
  }

  void CreateWithLibrary(LONG enhance, const char* library = "complete")
  {
    ClrSettings s = Plain();
    s.enhance = enhance;
    ASSERT_EQ(Create(s, library), 0);
    // The PDEV only borrows the processor; processor_ remains the owner.
    h_.pdev->colour = processor_;
  }

  // Has a side effect: when the image starts a new group or cannot be enhanced, the images already
  // queued are converted and written here. The tag is fixed at 9, so only size and bit depth
  // separate groups.
  int Prepare(LONG width, LONG height, int bits = 24, LONG enhance = 5)
  {
    return clr_PrepareImageWith(processor_, h_.pdev->imageQueue, h_.pdev, 0, enhance, 0, width, height, bits, 2,
                                0xCC, 9);
  }

  // Stands in for the image writer after Prepare has chosen mode 4. Every byte of the picture gets
  // the same value, so its first byte is enough to recognise it in the stream.
  void Queue(WORD width, WORD height, BYTE value)
  {
    const ImageHeader header = imagetest::RgbHeader(width, height);
    BYTE* pixels = nullptr;
    // Not released in this helper: the block goes to the queue together with its handle.
    HGLOBAL handle = imagetest::LockedPixels(header.dataBytes, value, &pixels);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_TRIVIAL;
    const RECTL target{0, 0, width, height};
    ASSERT_EQ(img_QueueImage(h_.pdev->imageQueue, &clip, &target, &header, &pixels, &handle), 0);
  }

  // The first byte of every image written so far.
  Bytes FirstBytes() const
  {
    // Reads the stream from its beginning, so the result grows with every flush and also contains
    // images checked earlier.
    Bytes first;
    for (const imagetest::StreamImage& image : imagetest::ReadImages(h_.cmd.sink.bytes)) {
      first.push_back(image.data.empty() ? 0 : image.data[0]);
    }
    return first;
  }

  imagetest::PdevHarness h_;
};

TEST_F(EnhancementTest, LibraryLoadsOnlyWithAllItsEntries)
{
  struct Case {
    const char* name;
    const char* library;
    bool handle;
  };
  // One missing entry counts as no library at all: creation still succeeds, but neither the handle
  // nor the module is kept.
  for (const Case c : {Case{"complete", "complete", true}, Case{"without ColorConvert", "partial", false},
                       Case{"absent", "absent", false}, Case{"no path", nullptr, false}}) {
    SCOPED_TRACE(c.name);
    CreateWithLibrary(1, c.library);
    EXPECT_EQ(processor_->enhancement != 0, c.handle);
    EXPECT_EQ(processor_->library != nullptr, c.handle);
    // Without a handle nothing is queued.
    ASSERT_EQ(Prepare(10, 10, 24, 1), 0);
    // Without the library the processor still works, and images simply take the direct path.
    EXPECT_EQ(clr_GetImageMode(processor_), c.handle ? 4 : 3);
    EXPECT_EQ(clr_FreeColourProcessor(processor_), 0);
    processor_ = nullptr;
    h_.pdev->colour = nullptr;
  }
}

TEST_F(EnhancementTest, BandsOfOnePictureGoThroughTheLibraryTogether)
{
  CreateWithLibrary(5);
  Hook("complete");
  // Prepare comes before Queue for each band, as in the writer: the first call opens the group and
  // the next two find the same size and add to it.
  for (int band = 0; band < 3; ++band) {
    ASSERT_EQ(Prepare(4, 2), 0);
    EXPECT_EQ(clr_GetImageMode(processor_), 4);
    Queue(4, 2, static_cast<BYTE>(10 * band));
  }
  EXPECT_EQ(Log(), "");  // the first band's new group flushed the empty queue
  EXPECT_TRUE(FirstBytes().empty());
  // A picture of another size starts a new group: the three bands go through the library together, converted
  // (the stand-in inverts), in drawing order.
  ASSERT_EQ(Prepare(3, 3), 0);
  // Two passes over the queue: every band is passed to Param between one Begin and End, and only
  // then is any band converted. All three thus share one parameter set, and bands of the same
  // picture cannot come out differently.
  EXPECT_EQ(Log(), "Begin(90,5);Param(90,4x2);Param(90,4x2);Param(90,4x2);End(90);"
                   "Convert(90,4x2);Convert(90,4x2);Convert(90,4x2);Delete(90);");
  // The bands were filled with 0, 10 and 20, and 255 minus each gives these values.
  EXPECT_EQ(FirstBytes(), (Bytes{255, 245, 235}));
  EXPECT_EQ(h_.pdev->imageQueue->count, 0u);
  // The mode is that of the 3x3 image just prepared, which is to be queued in the new group, not
  // of the bands just written.
  EXPECT_EQ(clr_GetImageMode(processor_), 4);

  // An image the library cannot take ends the group: flushed, and this one is written directly.
  reset_();
  Queue(3, 3, 7);
  // 8 bits per pixel cannot be enhanced, so the waiting 3x3 image is flushed as a finished group.
  ASSERT_EQ(Prepare(3, 3, 8), 0);
  EXPECT_EQ(clr_GetImageMode(processor_), 3);
  EXPECT_EQ(Log(), "Begin(90,5);Param(90,3x3);End(90);Convert(90,3x3);Delete(90);");
  // The three earlier bands are still in the stream; the new byte is 255 - 7 = 248.
  EXPECT_EQ(FirstBytes(), (Bytes{255, 245, 235, 248}));
}

TEST_F(EnhancementTest, QueuedPassesEndTheParameterSetOnEveryExit)
{
  CreateWithLibrary(2);
  Hook("complete");
  // fail and failResult make one library entry return the given value, log is the exact call
  // sequence expected, and firstByte shows whether the first image was converted.
  struct Case {
    const char* name;
    const char* fail;
    int failResult;
    int groupEnd;
    int result;
    const char* log;
    BYTE firstByte;  // of the first image afterwards
  };
  // Once Begin has succeeded, Delete must follow on every path; when Begin itself fails there is
  // no set to delete. A 1 from End is not an error but means the pixels are fine as they are, so
  // the result is 0 and nothing is converted. Other failures give -6. With groupEnd 0 the library
  // is not called, since a set built from part of a picture would not fit the rest.
  const Case cases[] = {
      {"converted", "", 0, 1, 0,
       "Begin(90,2);Param(90,1x1);Param(90,1x1);End(90);Convert(90,1x1);Convert(90,1x1);Delete(90);", 245},
      {"no conversion needed", "CreateParam_End32", 1, 1, 0,
       "Begin(90,2);Param(90,1x1);Param(90,1x1);End(90);Delete(90);", 10},
      {"end fails", "CreateParam_End32", 3, 1, -6, "Begin(90,2);Param(90,1x1);Param(90,1x1);End(90);Delete(90);", 10},
      {"param fails", "CreateParam32", 4, 1, -6, "Begin(90,2);Param(90,1x1);Delete(90);", 10},
      {"convert fails, pixels kept", "ColorConvert32", 2, 1, -6,
       "Begin(90,2);Param(90,1x1);Param(90,1x1);End(90);Convert(90,1x1);Delete(90);", 10},
      {"begin fails", "CreateParam_Begin32", 9, 1, -6, "Begin(90,2);", 10},
      {"forced by memory shortage", "", 0, 0, 0, "", 10},
  };
  ImageQueue* queue = h_.pdev->imageQueue;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the log, so each case compares only its own calls.
    reset_();
    fail_(c.fail, c.failResult);
    Queue(1, 1, 10);
    Queue(1, 1, 20);
    // Set by hand because Prepare is not called here; this is the step that makes the queued pass
    // use the library.
    processor_->imageSteps = kClrImageEnhance;
    EXPECT_EQ(clr_ProcessQueuedImages(processor_, queue, c.groupEnd), c.result);
    EXPECT_EQ(Log(), c.log);
    BYTE* pixels = nullptr;
    ASSERT_EQ(img_LockPixels(queue->first, &pixels), 0);
    // 245 is 255 - 10, a converted image; 10 means the pixels were left alone.
    EXPECT_EQ(pixels[0], c.firstByte);
    // Between and after the passes the queued pixels are left unlocked.
    img_UnlockPixels(queue->first);
    // GlobalFlags returns other flags in the same value, so the mask keeps only the lock count.
    EXPECT_EQ(GlobalFlags(queue->last->pixels) & GMEM_LOCKCOUNT, 0u);
    // The next case reads queue->first, which has to be its own image.
    ASSERT_EQ(img_EmptyQueue(queue), 0);
  }
  EXPECT_EQ(clr_ProcessQueuedImages(processor_, queue, 1), 0);  // empty
  Queue(1, 1, 10);
  EXPECT_EQ(clr_ProcessQueuedImages(nullptr, queue, 1), 0);     // no processor: nothing to apply
  EXPECT_EQ(clr_ProcessQueuedImages(processor_, nullptr, 1), -1);
}

TEST_F(EnhancementTest, ImageWriterQueuesWholeImagesAndWritesThemAtTheFlush)
{
  CreateWithLibrary(5);
  Hook("complete");
  imagetest::Surface source(BMF_24BPP, 6, 4);
  // 18 bytes are the 6 pixels of 3 bytes; row padding is not touched.
  for (LONG y = 0; y < 4; ++y) std::memset(source.Row(y), 0x30, 18);
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  const FLOAT identity[6] = {1, 0, 0, 1, 0, 0};
  const SIZEL size{6, 4};
  const POINTL origin{0, 0};
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = RECTL{0, 0, 100, 100};
  // Two bands of one picture, the second drawn 4 rows lower. Both are 6x4, so they fall into one
  // group.
  for (LONG band = 0; band < 2; ++band) {
    ASSERT_EQ(Prepare(6, 4), 0);
    const RECTL target{0, 4 * band, 6, 4 * band + 4};
    ImageReduction reduction{0, nullptr, 6, 4};
    ASSERT_EQ(img_WriteImage(h_.pdev, source.so, nullptr, &size, &origin, &origin, &target, xlate.get(), identity,
                             &clip, &reduction),
              1);
  }
  EXPECT_TRUE(FirstBytes().empty());
  // Both calls reported success although nothing is in the stream yet: the writer has only queued
  // the images.
  ASSERT_EQ(h_.pdev->imageQueue->count, 2u);
  // Page end: the group goes through the library, each image with the clip it was drawn with.
  ASSERT_EQ(img_FlushImageQueue(h_.pdev, IMG_FLUSH_GROUP_END), 0);
  EXPECT_EQ(Log(), "Begin(90,5);Param(90,6x4);Param(90,6x4);End(90);Convert(90,6x4);Convert(90,6x4);Delete(90);");
  const auto images = imagetest::ReadImages(h_.cmd.sink.bytes);
  ASSERT_EQ(images.size(), 2u);
  // 6 x 4 pixels of 3 bytes are 72 bytes without row padding, and 0x30 inverted is 0xCF.
  for (const auto& image : images) EXPECT_EQ(image.data, Bytes(72, 0xCF));

  // Short of memory, images that cannot be queued or converted are written directly or fail cleanly, and no
  // block is left behind either way.
  for (DWORD skip = 0; skip < 6; ++skip) {
    SCOPED_TRACE(skip);
    ASSERT_EQ(Prepare(6, 4), 0);
    // Counted after Prepare and compared after the flush, so a difference comes from the write or
    // the flush.
    const SIZE_T live = imagetest::LiveBesideKeptBlock(h_);
    const RECTL target{0, 0, 6, 4};
    ImageReduction reduction{0, nullptr, 6, 4};
    plat_FailAllocationsAfter(skip, 1);
    (void)img_WriteImage(h_.pdev, source.so, nullptr, &size, &origin, &origin, &target, xlate.get(), identity, &clip,
                         &reduction);
    // Failures are switched off before the flush, which has to succeed whatever the write managed
    // to queue.
    plat_FailAllocations(0);
    ASSERT_EQ(img_FlushImageQueue(h_.pdev, IMG_FLUSH_GROUP_END), 0);
    EXPECT_EQ(imagetest::LiveBesideKeptBlock(h_), live);
  }
}

// A directly written image goes through the processor in the writer's own buffers: what is written equals the
// processor's answer for the pixels or palette written without a processor, in colour and as densities.
TEST_F(EnhancementTest, WriterProcessesDirectImagesAsTheProcessorAnswers)
{
  ClrSettings s = Plain();
  s.toneKind = 1;
  s.whitePoint = 0;  // 5000 K: the white clamp is on
  s.gamma = 3;
  s.perClass = 1;
  s.classMask = 4;
  s.adjust[3][0] = 40;
  ASSERT_EQ(Create(s), 0);
  const FLOAT identity[6] = {1, 0, 0, 1, 0, 0};
  const POINTL origin{0, 0};
  const RECTL target{0, 0, 6, 4};
  const SIZEL size{6, 4};
  struct Case {
    const char* name;
    ULONG format;
    LONG monochrome;
    int result;
  };
  for (const Case& c : {Case{"rgb in colour", BMF_24BPP, 0, 1}, Case{"rgb as densities", BMF_24BPP, 1, 2},
                        Case{"palette as densities", BMF_8BPP, 1, 2}}) {
    SCOPED_TRACE(c.name);
    const bool rgb = c.format == BMF_24BPP;
    imagetest::Surface source(c.format, 6, 4);
    for (LONG y = 0; y < 4; ++y) {
      // The products wrap at 256, which spreads the bytes widely; for the 8-bit surface they serve
      // as palette indices, and all 256 entries exist.
      for (LONG x = 0; x < (rgb ? 18 : 6); ++x) source.Row(y)[x] = static_cast<BYTE>(x * 37 + y * 91 + 250);
    }
    std::vector<RGBQUAD> colours;
    for (int i = 0; i < 256; ++i) colours.push_back(RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 200), 0});
    auto xlate = imagetest::MakeXlate(c.format, rgb ? std::vector<RGBQUAD>{} : colours);
    // Runs once with no processor for the plain bytes and once with processor_, with everything
    // else equal. ASSERT leaves only the lambda, so the image count is checked again after each
    // call.
    const auto write = [&](ColourProcessor* processor) {
      h_.pdev->colour = processor;
      ASSERT_EQ(clr_PrepareImageWith(processor, nullptr, h_.pdev, c.monochrome, 0, 0, 6, 4, rgb ? 24 : 8, 2, 0xCC, 1),
                0);
      ImageReduction reduction{0, nullptr, 6, 4};
      // Without this, images[0] would still be the picture from the previous write.
      h_.cmd.sink.bytes.clear();
      ASSERT_EQ(img_WriteImage(h_.pdev, source.so, nullptr, &size, &origin, &origin, &target, xlate.get(), identity,
                               nullptr, &reduction),
                1);
    };
    write(nullptr);
    auto images = imagetest::ReadImages(h_.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    // For a palette image the colour steps change the palette and not the indices, so the palette
    // is what gets compared.
    const Bytes plain = rgb ? images[0].data : images[0].palette;
    ASSERT_FALSE(plain.empty());
    // Besides writing, this call prepares processor_ for the current printer kind. The direct
    // clr_ProcessImage call below relies on those steps, so it must come afterwards.
    write(processor_);
    images = imagetest::ReadImages(h_.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    Bytes expected(plain.size());
    const DWORD entries = static_cast<DWORD>(plain.size() / 3);
    ASSERT_EQ(rgb ? clr_ProcessImage(processor_, plain.data(), expected.data(), 6, 4, nullptr, nullptr, 0,
                                     kColourKindRgb, 24, 0)
                  : clr_ProcessImage(processor_, nullptr, nullptr, 6, 4, plain.data(), expected.data(), entries,
                                     kColourKindRgbPalette, 8, 0),
              c.result);
    // Densities take one byte where the colour took three, so only the first third of the buffer
    // holds the answer.
    if (c.result == 2) expected.resize(expected.size() / 3);
    EXPECT_EQ(rgb ? images[0].data : images[0].palette, expected);
    // Guards against an empty success: if the steps changed nothing, the comparison above would
    // hold even when the writer skipped the processor.
    EXPECT_NE(expected, Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(expected.size())));
  }
}

// With JPEG chosen, a colour picture coded from the surface's rows goes through the colour steps band by band and
// codes to the stream of the processed picture; a step that makes densities sends the picture the whole way, as
// inverted grey.
TEST_F(EnhancementTest, JpegPicturesAreCodedAfterTheColourSteps)
{
  ClrSettings s = Plain();
  s.toneKind = 1;
  s.gamma = 3;
  ASSERT_EQ(Create(s), 0);
  std::u16string temp;
  std::string host;
  rendertest::MakeTemporaryFolder(&temp, &host);  // where the document's temp file goes
  const FLOAT identity[6] = {1, 0, 0, 1, 0, 0};
  const POINTL origin{0, 0};
  const LONG w = 64, h = 48;
  const SIZEL size{w, h};
  const RECTL target{0, 0, w, h};
  imagetest::Surface source(BMF_24BPP, w, h);
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < 3 * w; ++x) source.Row(y)[x] = static_cast<BYTE>(x + 2 * y + 30);
  }
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  struct Case {
    const char* name;
    LONG monochrome;
    int result;
  };
  for (const Case& c : {Case{"colour", 0, CLR_RESULT_COLOUR}, Case{"densities", 1, CLR_RESULT_GREY}}) {
    SCOPED_TRACE(c.name);
    // Takes the harness as a parameter because the plain and the JPEG picture go to separate
    // streams.
    const auto write = [&](imagetest::PdevHarness& harness, ColourProcessor* processor) {
      harness.pdev->colour = processor;
      ASSERT_EQ(clr_PrepareImageWith(processor, nullptr, harness.pdev, c.monochrome, 0, 0, w, h, 24, 2, 0xCC, 1), 0);
      ASSERT_EQ(pdl_SetRasterOp(harness.cmd.get(), kRasterOpRop3, kRop3SourceCopy), 0);
      ImageReduction reduction{0, nullptr, static_cast<DWORD>(w), static_cast<DWORD>(h)};
      ASSERT_EQ(img_WriteImage(harness.pdev, source.so, nullptr, &size, &origin, &origin, &target, xlate.get(),
                               identity, nullptr, &reduction),
                1);
      // The harness is local to the case and the processor is shared, so the link is cut as soon
      // as the picture is written.
      harness.pdev->colour = nullptr;
    };
    imagetest::PdevHarness plain;
    write(plain, nullptr);
    const auto uncompressed = imagetest::ReadImages(plain.cmd.sink.bytes);
    ASSERT_EQ(uncompressed.size(), 1u);
    // The argument 2 is what selects JPEG here, as the compression check below confirms.
    imagetest::PdevHarness jpeg(2);
    write(jpeg, processor_);  // prepares the processor for the case, as the expected answer below needs
    const auto images = imagetest::ReadImages(jpeg.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    Bytes expected(uncompressed[0].data.size());
    ASSERT_EQ(clr_ProcessImage(processor_, uncompressed[0].data.data(), expected.data(), w, h, nullptr, nullptr, 0,
                               kColourKindRgb, 24, 0),
              c.result);
    const bool grey = c.result == CLR_RESULT_GREY;
    if (grey) {
      expected.resize(expected.size() / 3);
      // Inverting a byte is 255 minus it: density 86 becomes luminance 169.
      for (BYTE& b : expected) b = static_cast<BYTE>(~b);  // densities go as luminance
    }
    MemoryStore stream;
    DWORD length = 0;
    // JPEG loses detail, so decoded pixels could not be compared exactly. The expected picture is
    // instead run through the same encoder and the streams are compared.
    ASSERT_EQ(cmp_JpegEncode(grey ? kColourGrey : kColourRgb, w, h, expected.data(), stream.Sink(), &length),
              kCmpCompressed);

    EXPECT_EQ(images[0].Op("compression"), kCompressionJpeg);
    // Byte equality also shows that processing in bands leaves no trace compared with processing
    // the whole picture at once.
    EXPECT_EQ(images[0].data, stream.bytes);
  }
}

TEST_F(ColourProcessorTest, FreeEndsTheLibrary)
{
  ClrSettings s = Plain();
  s.enhance = 1;
  ASSERT_EQ(Create(s, "complete"), 0);
  // This extra load keeps the library, and with it the log, readable after the processor has let
  // go of its own.
  Hook("complete");
  EXPECT_EQ(clr_FreeColourProcessor(processor_), 0);
  processor_ = nullptr;
  // The order counts: Delete ends any parameter set while the handle is still valid, and Free then
  // gives up the handle itself.
  EXPECT_EQ(Log(), "Delete(90);Free(90);");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
