// Tests of the outside one-bit coder's binding against stand-in libraries built with the tests: loading and
// refusal, the job's two slots, and one-bit images compressed through it.
#include "render/draw/cmp_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/compression_request.h"
#include "render/draw/cmp_compress.h"
#include "win/module.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// The folder comes from the build as a narrow string and is widened character by character, which
// holds for plain ASCII paths. Standin appends file names directly, so it must end in a separator.
const std::u16string kStandins = [] {
  const std::string dir = CMP_STANDIN_DIR;
  return std::u16string(dir.begin(), dir.end());
}();

std::u16string Standin(const char16_t* kind) { return kStandins + u"cmp_standin_" + kind + u".so"; }

template <typename F>
F Hook(const CompressionBinding* b, const char* name)
{
  // The address goes through the plain type void (*)() on its way to F. Nothing is checked here:
  // the binding must be loaded and its library must export the name.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(b->library, name)));
}

// The stand-in's own hooks, reached through the binding's library.
struct StandinHooks {
  // Holds bare addresses inside the library and does not keep it loaded, so an object must not be
  // used after the last binding of that library is gone.
  explicit StandinHooks(const CompressionBinding* b)
      : log(Hook<const char* (*)()>(b, "standin_CallLog")), reset(Hook<void (*)()>(b, "standin_Reset")),
        fail(Hook<void (*)(const char*)>(b, "standin_Fail"))
  {
  }
  // Returns a copy, so the text stays readable after a reset or after the library is unloaded.
  std::string Log() const { return log(); }
  const char* (*log)();
  void (*reset)();
  void (*fail)(const char*);
};

// The stand-in coding: a mode byte, then (count, byte) pairs.
Bytes Unpack(const BYTE* coded, DWORD length)
{
  Bytes out;
  // Starts after the mode byte and takes whole pairs only; a single byte left at the end is
  // ignored. The coding 1, 3, 0xFF unpacks to three bytes of 0xFF.
  for (DWORD i = 1; i + 1 < length; i += 2) out.insert(out.end(), coded[i], coded[i + 1]);
  return out;
}

// A one-bit image of 200 x 50 (enough bytes to be compressed) with long runs: (200 + 7) / 8 = 25 bytes a row.
Bytes Stripes()
{
  Bytes b(25 * 50);
  for (size_t i = 0; i < b.size(); ++i) b[i] = (i / 25) % 8 < 4 ? 0x00 : 0xFF;
  return b;
}

TEST(OutsideCoderBinding, BindsOnlyAWholeLibraryWithACompressor)
{
  struct Case {
    const char* name;
    std::u16string path;
    const char* failing;  // the stand-in call made to fail
    bool bound;
  };
  const Case cases[] = {
      {"all six exports", Standin(u"smaller"), "", true},
      {"no qvcmp_GetBitmap", Standin(u"partial"), "", false},
      {"no compressor", Standin(u"larger"), "LoadCompress", false},
      {"no such library", kStandins + u"cmp_standin_absent.so", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arm the failure through a binding of the same library that stays loaded meanwhile.
    CompressionBinding* holder = *c.failing != 0 ? cmp_LoadCompressionLibrary(c.path.c_str()) : nullptr;
    // Both bindings share one loaded copy of the library, so a failure armed through the holder
    // also meets the load below. The holder itself was bound before the failure was armed.
    if (holder != nullptr) StandinHooks(holder).fail(c.failing);
    CompressionBinding* b = cmp_LoadCompressionLibrary(c.path.c_str());
    EXPECT_EQ(b != nullptr, c.bound);
    if (b != nullptr) {
      EXPECT_EQ(b->loadCompress(), b->compressor);
      EXPECT_EQ(cmp_UnloadCompressionLibrary(b), 0);
    }
    // Disarms the failure first, so that it is gone before the holder is released and cannot reach
    // a later load.
    if (holder != nullptr) {
      StandinHooks(holder).reset();
      EXPECT_EQ(cmp_UnloadCompressionLibrary(holder), 0);
    }
  }
  EXPECT_EQ(cmp_LoadCompressionLibrary(nullptr), nullptr);
  EXPECT_EQ(cmp_UnloadCompressionLibrary(nullptr), 1);
}

TEST(OutsideCoderBinding, TakesOnlyBareFileNamesOfItsFolder)
{
  struct Case {
    const char16_t* name;
    bool taken;
  };
  const Case cases[] = {
      {u"cmp_standin_smaller.so", true},
      {u"..\\cmp_standins\\cmp_standin_smaller.so", false},
      {u"../cmp_standins/cmp_standin_smaller.so", false},
      {u"C:cmp_standin_smaller.so", false},
      {u"\\\\server\\share\\coder.dll", false},
      {u"..", false},
      {u".", false},
      {u"", false},
      {u"coder\x01.dll", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? std::string("null") : std::string(c.name, c.name + std::u16string(c.name).size()));
    // The buffer starts non-empty, so finding path[0] at zero proves that a refusal cleared it.
    WCHAR path[MAX_PATH] = {u'x'};
    EXPECT_EQ(cmp_MakeLibraryPath(kStandins.c_str(), c.name, path, MAX_PATH), c.taken ? 1 : 0);
    EXPECT_EQ(path[0] == 0, !c.taken);
    // Loading by name has to accept and refuse the same names as the path builder above.
    CompressionBinding* b = cmp_LoadCompressionLibraryNamed(kStandins.c_str(), c.name);
    EXPECT_EQ(b != nullptr, c.taken);
    (void)cmp_UnloadCompressionLibrary(b);
  }
  // The folder and the name are joined with one separator; a path that does not fit is refused whole.
  WCHAR path[16] = {};
  // The joined path has 12 characters and fits in 16 with its terminator. The next one would have
  // 20; it is refused and the buffer emptied, rather than cut short.
  EXPECT_EQ(cmp_MakeLibraryPath(u"C:\\drv", u"a.dll", path, 16), 1);
  EXPECT_EQ(std::u16string(path), u"C:\\drv\\a.dll");
  EXPECT_EQ(cmp_MakeLibraryPath(u"C:\\drivers\\", u"coder.dll", path, 16), 0);
  EXPECT_EQ(path[0], 0);
  // The driver folder of the tests holds no such library: nothing is bound, nothing fails.
  EXPECT_EQ(cmp_LoadCompressionLibraryNamed(nullptr, u"cmp_standin_absent.so"), nullptr);
}

TEST(OutsideCoderBinding, JobSlotsFollowThePdlVersionAndPluginMode)
{
  struct Case {
    const char* name;
    // Below the top byte, each byte is one part of the version: 0x01010801 is 1.8.1 and 0x0102000D
    // is 2.0.13. Glyphs are bound from 1.8.1 on, images from 1.9.1.
    DWORD version;
    BOOL plugin;
    const char16_t* library;
    bool glyphs, images;
  };
  const Case cases[] = {
      {"1.8.0", 0x01010800, FALSE, u"cmp_standin_smaller.so", false, false},
      {"1.8.1", 0x01010801, FALSE, u"cmp_standin_smaller.so", true, false},
      {"1.9.0", 0x01010900, FALSE, u"cmp_standin_smaller.so", true, false},
      {"1.9.1", 0x01010901, FALSE, u"cmp_standin_smaller.so", true, true},
      {"2.0.13", 0x0102000D, FALSE, u"cmp_standin_smaller.so", true, true},
      {"plug-in mode", 0x01010901, TRUE, u"cmp_standin_smaller.so", false, false},
      {"library lacking an export", 0x01010901, FALSE, u"cmp_standin_partial.so", false, false},
      {"library named with a path", 0x01010901, FALSE, u"..\\cmp_standins\\cmp_standin_smaller.so", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both slots start with a non-null value, so a call that refuses but leaves them untouched
    // would fail the checks below.
    CompressionBinding* glyphs = reinterpret_cast<CompressionBinding*>(1);
    CompressionBinding* images = reinterpret_cast<CompressionBinding*>(1);
    // The macro takes glyphs by reference, so the answer is compared with what the call has just
    // stored there, not with the starting value.
    EXPECT_EQ(cmp_BindJobCompression(c.version, c.plugin, kStandins.c_str(), c.library, &glyphs, &images), glyphs);
    EXPECT_EQ(glyphs != nullptr, c.glyphs);
    EXPECT_EQ(images != nullptr, c.images);
    if (c.images) {
      EXPECT_EQ(images, glyphs) << "one binding serves both";
    }
    std::string log;
    if (glyphs != nullptr) {
      EXPECT_EQ(StandinHooks(glyphs).Log(), "load;") << "one compressor for the job";
      StandinHooks(glyphs).reset();
      // A second binding keeps the library loaded, so that its log can be read after the job's end.
      CompressionBinding* keep = cmp_LoadCompressionLibrary(Standin(u"smaller").c_str());
      ASSERT_NE(keep, nullptr);
      StandinHooks hooks(keep);
      // Loading the second binding added its own entry to the shared log. This clears it, leaving
      // only what the job's end does.
      hooks.reset();
      // The job's end frees its compressor once, and answers what freeing it answered.
      hooks.fail("FreeCompress");
      EXPECT_EQ(cmp_UnbindJobCompression(&glyphs, &images), 9);
      // Read before the second binding is released, since that frees a compressor too and would
      // add to the log.
      log = hooks.Log();
      hooks.reset();
      (void)cmp_UnloadCompressionLibrary(keep);
      // One entry even where both slots held the binding: it is released once, not once per slot.
      EXPECT_EQ(log, "free;");
    } else {
      EXPECT_EQ(cmp_UnbindJobCompression(&glyphs, &images), 1);
    }
    EXPECT_EQ(glyphs, nullptr);
    EXPECT_EQ(images, nullptr);
  }
}

TEST(OutsideCoderBinding, WrappersAnswerOneWithoutABinding)
{
  DWORD size = 0;
  BYTE data[4] = {};
  // The other arguments are usable, so the answer 1 comes from the missing binding alone.
  EXPECT_EQ(cmp_InitBitmap(nullptr, 1, 8, 1, 1), 1);
  EXPECT_EQ(cmp_CompressBitmap(nullptr, data, 1, &size), 1);
  EXPECT_EQ(cmp_GetBitmap(nullptr, data), 1);
  EXPECT_EQ(cmp_FinishBitmap(nullptr), 1);
}

TEST(OutsideCoderCompression, CompressesOneBitImagesThroughTheLibrary)
{
  struct Case {
    const char* name;
    const char16_t* library;  // null: no binding
    BYTE preferred, kind, bits;
    const char* failing;
    int answer;
    BYTE compression;   // the header byte afterwards
    // The numbers after init are mode, width, height and bytes per row; the one after compress is
    // the row count. Once init has succeeded, finish is called even if a later step fails; after a
    // failed init it is not.
    const char* calls;  // what the library saw
  };
  const Case cases[] = {
      {"mode 1", u"smaller", 7, kColourRgbPalette, 1, "", 0, 7, "init 1 200 50 25;compress 50;get;finish;"},
      {"mode 2", u"smaller", 6, kColourGreyPalette, 1, "", 0, 6, "init 2 200 50 25;compress 50;get;finish;"},
      {"lossless preferred", u"smaller", 8, kColourGreyPalette, 1, "", 0, 7, "init 1 200 50 25;compress 50;get;finish;"},
      {"coding larger than the image", u"larger", 7, kColourRgbPalette, 1, "", 0, 1, "init 1 200 50 25;compress 50;finish;"},
      {"init fails", u"smaller", 7, kColourRgbPalette, 1, "InitBitmap", 1, 1, "init 1 200 50 25;"},
      {"compress fails", u"smaller", 7, kColourRgbPalette, 1, "CompressBitmap", 1, 1, "init 1 200 50 25;compress 50;finish;"},
      {"get fails", u"smaller", 7, kColourRgbPalette, 1, "GetBitmap", 1, 1, "init 1 200 50 25;compress 50;get;finish;"},
      {"finish fails", u"smaller", 7, kColourRgbPalette, 1, "FinishBitmap", 1, 1, "init 1 200 50 25;compress 50;get;finish;"},
      {"no binding", nullptr, 7, kColourRgbPalette, 1, "", 1, 1, ""},
      {"not a one-bit palette", u"smaller", 7, kColourGrey, 8, "", 1, 1, ""},
  };
  const Bytes stripes = Stripes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressionBinding* b =
        c.library != nullptr ? cmp_LoadCompressionLibrary(Standin(c.library).c_str()) : nullptr;
    ASSERT_EQ(b != nullptr, c.library != nullptr);
    if (b != nullptr) {
      StandinHooks(b).reset();
      // An empty name arms no failure, so the cases without one go through the same setup. The
      // reset before it drops the entry that loading left in the log.
      StandinHooks(b).fail(c.failing);
    }
    // Compression writes its result over the image, so each case starts from a fresh copy.
    Bytes data = stripes;
    BYTE kind = c.kind, compression = kCompressionNone;
    DWORD bytes = static_cast<DWORD>(data.size());
    // The request keeps pointers to these locals, and the checks below read the outcome from them.
    CompressionRequest r = SourceCopyRequest(c.preferred, c.bits, 200, 50, &kind, &compression, &bytes);
    r.binding = b;
    EXPECT_EQ(cmp_CompressImage(&r, data.data()), c.answer);
    EXPECT_EQ(compression, c.compression);
    EXPECT_EQ(kind, c.kind);
    // A coding that came out too large ends here too. It answers 0, unlike a failure, but the
    // image is sent raw in both cases.
    if (compression == kCompressionNone) {
      EXPECT_EQ(data, stripes) << "an image sent raw keeps its bytes";
      EXPECT_EQ(bytes, stripes.size());
    } else {
      ASSERT_LT(bytes, stripes.size());
      EXPECT_EQ(data[0], c.compression == 7 ? 1 : 2);
      EXPECT_EQ(Unpack(data.data(), bytes), stripes);
    }
    if (b != nullptr) {
      StandinHooks hooks(b);
      EXPECT_EQ(hooks.Log(), c.calls);
      hooks.reset();
      EXPECT_EQ(cmp_UnloadCompressionLibrary(b), 0);
    }
  }
}

TEST(OutsideCoderCompression, RefusesWhatTheLibraryCouldOverrun)
{
  CompressionBinding* b = cmp_LoadCompressionLibrary(Standin(u"smaller").c_str());
  ASSERT_NE(b, nullptr);
  StandinHooks(b).reset();
  // 100 one-bit pixels take (100 + 7) / 8 = 13 bytes a row, so 40 rows need 520 bytes and the
  // buffer has 519.
  Bytes data(13 * 40 - 1, 0);
  BYTE compression = kCompressionNone;
  DWORD length = static_cast<DWORD>(data.size());
  // One byte short of 40 rows of 13 bytes: the library would read past the data.
  EXPECT_EQ(cmp_CompressBitmapOutside(kCompressionOutsideMode1, b, kColourRgbPalette, 1, 100, 40, &compression,
                                      &length, data.data()),
            kCmpBadArguments);
  // 39 rows need only 507 bytes, so the data is long enough here and the compression kind alone is
  // refused.
  EXPECT_EQ(cmp_CompressBitmapOutside(kCompressionJpeg, b, kColourRgbPalette, 1, 100, 39, &compression, &length,
                                      data.data()),
            kCmpBadArguments);
  // The log was cleared after loading, so its being empty shows that both calls were refused
  // before the library was entered.
  EXPECT_EQ(StandinHooks(b).Log(), "");
  EXPECT_EQ(cmp_UnloadCompressionLibrary(b), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
