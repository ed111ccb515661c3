// The image plug-in's side of the library boundary: the four blocks as the stand-in library receives them,
// byte for byte; the names in the ANSI code page; and the loads that must fail (no library, no export, a name
// with a folder part).
#include "render/pipeline/img_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/draw/cmd_context.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/file_primitives.h"
#include "render/pipeline/out_stream.h"
#include "render/pipeline/rset_snapshot.h"
#include "tests/render/image_test_support.h"
#include "tests/render/plugin_standin/standin_call.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const std::u16string kStandinDir = Wide(PLUGIN_STANDIN_DIR);
constexpr char16_t kComplete[] = u"plugin_standin_complete.so";
constexpr char16_t kNoExport[] = u"plugin_standin_noexport.so";

void Put32(Bytes& b, size_t offset, DWORD value)
{
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

void Put16(Bytes& b, size_t offset, WORD value)
{
  b[offset] = static_cast<BYTE>(value);
  b[offset + 1] = static_cast<BYTE>(value >> 8);
}

Bytes Of(const void* block, size_t size)
{
  const auto* p = static_cast<const BYTE*>(block);
  return Bytes(p, p + size);
}

template <typename F>
F Export(HMODULE module, const char* name)
{
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class PluginLibrary : public ::testing::Test {
 protected:
  void TearDown() override
  {
    if (state_.module != nullptr) FreeLibrary(state_.module);
  }
  PluginState state_{};
};

// The blocks built for colour mode 2, 600 dpi, a 3300 x 12000 user paper and long-edge duplex reach the library
// exactly as the table lays them out, and the library's view of them is the renderer's.
TEST_F(PluginLibrary, BlocksReachTheLibraryByteForByte)
{
  ASSERT_EQ(img_LoadPluginLibrary(&state_, kStandinDir.c_str(), kComplete), 0);
  ASSERT_NE(state_.callHB, nullptr);
  auto reset = Export<void (*)()>(state_.module, "standin_Reset");
  auto last = Export<const StandinCall* (*)()>(state_.module, "standin_LastCall");
  ASSERT_TRUE(reset != nullptr && last != nullptr);
  reset();

  ASSERT_EQ(img_BuildOptionsBlock(2, &state_.options), 0);
  img_BuildStatusBlock(&state_.status);
  const PluginDeviceInputs inputs{600, 3300, 12000, 2, 0, u"C:\\Temp"};
  ASSERT_EQ(img_BuildDeviceBlock(inputs, &state_.device), 0);
  // The library's answer does not matter here: the files do not exist.
  (void)state_.callHB("C:\\page.tmp", "C:\\result.tmp", &state_.options, &state_.status, &state_.device, state_.work,
                      "C:\\drv\\MIRELIPI");
  const StandinCall* call = last();
  EXPECT_STREQ(call->page, "C:\\page.tmp");
  EXPECT_STREQ(call->result, "C:\\result.tmp");
  EXPECT_STREQ(call->data, "C:\\drv\\MIRELIPI");

  Bytes options(236, 0);
  const DWORD words[] = {236, 2, 0, 1, 0, 0, 2, 4, 2, 1, 8, 0, 0, 1, 0, 0, 8, 0, 2, 3, 0, 1, 8192, 0xFF000000};
  for (size_t i = 0; i < std::size(words); ++i) Put32(options, i * 4, words[i]);
  Put32(options, 224, 2);
  EXPECT_EQ(Of(&call->options, sizeof call->options), options);

  Bytes status(552, 0);
  Put32(status, 0, 552);
  EXPECT_EQ(Of(&call->status, sizeof call->status), status);

  Bytes device(296, 0);
  Put32(device, 0, 296);
  Put32(device, 4, 0x1000000);
  Put32(device, 8, 0x800000);
  Put32(device, 12, 0x800000);
  for (int i = 0; i < 6; ++i) Put16(device, 16 + 2 * i, 600);
  Put16(device, 28, 7795);   // 3300 x 600 / 254 = 7795.28
  Put16(device, 30, 28346);  // 12000 x 600 / 254 = 28346.46
  std::memcpy(device.data() + 32, "C:\\Temp\\", 8);
  Put16(device, 292, 2);
  EXPECT_EQ(Of(&call->device, sizeof call->device), device);
  EXPECT_EQ(Of(call->work, sizeof call->work), Bytes(kPluginWorkSize, 0));
}

TEST(PluginBlocks, ColourModeDuplexAndSmallPaper)
{
  PluginOptionsBlock options{};
  for (LONG mode : {0, 1, 2}) EXPECT_EQ(img_BuildOptionsBlock(mode, &options), 0) << mode;
  EXPECT_EQ(options.colourMode, 2u);
  for (LONG mode : {3, -1}) EXPECT_EQ(img_BuildOptionsBlock(mode, &options), -1) << "mode " << mode << " unusable";

  struct Case {
    const char* name;
    LONG duplex;
    LONG booklet;
    WORD length;
    WORD duplexCode;
    WORD height;
  };
  const Case cases[] = {
      {"simplex; a paper of 8000 is taken as 9000 high", 1, 0, 8000, 1, 21260},
      {"long edge", 2, 0, 9000, 2, 21260},
      {"long edge, booklet", 2, 2, 9000, 3, 21260},
      {"short edge", 3, 0, 12000, 3, 28346},
      {"unknown duplex value", 7, 2, 9000, 1, 21260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginDeviceBlock device{};
    ASSERT_EQ(img_BuildDeviceBlock({600, 2970, c.length, c.duplex, c.booklet, u"C:\\Temp\\"}, &device), 0);
    EXPECT_EQ(device.duplex, c.duplexCode);
    EXPECT_EQ(device.maxHeight, c.height);
    EXPECT_STREQ(device.tempFolder, "C:\\Temp\\") << "a folder with its backslash keeps one";
  }
  PluginDeviceBlock device{};
  EXPECT_EQ(img_BuildDeviceBlock({0, 2970, 9000, 1, 0, u"C:\\Temp"}, &device), -1) << "no resolution";
  EXPECT_EQ(img_BuildDeviceBlock({9600, 65000, 9000, 1, 0, u"C:\\Temp"}, &device), -1) << "wider than 16 bits";
  const std::u16string longest = u"C:\\" + std::u16string(255, u'a');  // 258 characters, 259 with "\"
  EXPECT_EQ(img_BuildDeviceBlock({600, 2970, 9000, 1, 0, longest.c_str()}, &device), 0);
  EXPECT_EQ(img_BuildDeviceBlock({600, 2970, 9000, 1, 0, (longest + u"a").c_str()}, &device), -1);
}

TEST(PluginNames, OnlyNamesThatFitAndConvertLosslessly)
{
  ASSERT_TRUE(plat_SetACP(1252));
  char ansi[kPluginAnsiNameBytes];
  struct Case {
    const char* name;
    std::u16string text;
    int result;
  };
  const Case cases[] = {
      {"plain", u"C:\\Temp\\QVP1.TMP", 0},
      {"a code-page letter", u"C:\\Temp\\\u00e9t\u00e9.TMP", 0},
      {"259 characters fit with the terminator", std::u16string(259, u'a'), 0},
      {"260 do not", std::u16string(260, u'a'), -1},
      {"a letter the code page lacks", u"C:\\Temp\\\u4e00.TMP", -1},
      {"a best-fit letter would name another file", u"C:\\Temp\\\u0100.TMP", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(img_ToAnsiName(c.text.c_str(), ansi), c.result);
    if (c.result != 0) {
      EXPECT_EQ(ansi[0], 0) << "a failed name leaves nothing behind";
    }
  }
  EXPECT_EQ(img_ToAnsiName(u"C:\\Temp\\\u00e9.TMP", ansi), 0);
  EXPECT_STREQ(ansi, "C:\\Temp\\\xe9.TMP");
}

TEST_F(PluginLibrary, LoadsRefusedWithNothingKept)
{
  struct Case {
    const char* name;
    std::u16string folder;
    std::u16string file;
  };
  const Case cases[] = {
      {"no such library", kStandinDir, u"plugin_standin_missing.so"},
      {"no callHB", kStandinDir, kNoExport},
      {"a name with a folder part", kStandinDir + u"..", u"plugin_standins\\plugin_standin_complete.so"},
      {"a parent folder", kStandinDir + u"sub", u"..\\plugin_standin_complete.so"},
      {"a full path", u"C:\\", kStandinDir + kComplete},
      {"no name", kStandinDir, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(img_LoadPluginLibrary(&state_, c.folder.c_str(), c.file.c_str()), -1);
    EXPECT_EQ(state_.module, nullptr);
    EXPECT_EQ(state_.callHB, nullptr);
  }
  EXPECT_EQ(img_LoadPluginLibrary(&state_, kStandinDir.c_str(), nullptr), -1);
  EXPECT_EQ(img_LoadPluginLibrary(&state_, kStandinDir.c_str(), kComplete), 0);
}

// In plug-in mode a raster operation whose two halves differ is the engine's to draw on the page surface:
// queued images go out first, and nothing of the call itself reaches the stream.
TEST(PluginMode, MixedRasterOperationsAreDrawnByTheEngine)
{
  imagetest::PdevHarness h;
  h.pdev->snapshot.setting1343 = 1;
  imagetest::Surface target(BMF_24BPP, 4, 1);
  imagetest::Surface source(BMF_24BPP, 4, 1);
  imagetest::Surface mask(BMF_1BPP, 4, 1);
  target.so->dhpdev = reinterpret_cast<DHPDEV>(h.pdev);
  std::memset(target.Row(0), 0x00, 12);
  std::memset(source.Row(0), 0xFF, 12);
  mask.Row(0)[0] = 0xA0;  // pixels 0 and 2
  BYTE* pixels = nullptr;
  HGLOBAL handle = imagetest::LockedPixels(3, 0x80, &pixels);
  const ImageHeader header = imagetest::RgbHeader(1, 1);
  CLIPOBJ clip{};
  const RECTL cell{0, 0, 1, 1};
  ASSERT_EQ(img_QueueImage(h.pdev->imageQueue, &clip, &cell, &header, &pixels, &handle), 0);
  RECTL rect{0, 0, 4, 1};
  POINTL origin{0, 0};
  ASSERT_EQ(blt_BitBlt(target.so, source.so, mask.so, nullptr, nullptr, &rect, &rect, &origin, &origin, nullptr,
                       nullptr, 0xAACC),
            TRUE);
  std::vector<std::string> codes;
  (void)imagetest::ReadImages(h.cmd.sink.bytes, &codes);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), "Cq") << "the queued image is the last thing written";
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "Cq"), 1);
  const BYTE* row = target.Row(0);
  EXPECT_EQ(row[0], 0xFF);
  EXPECT_EQ(row[3], 0x00);
  EXPECT_EQ(row[6], 0xFF);
  EXPECT_EQ(row[9], 0x00);
}

// A page recorded for the plug-in is at most PDL 1.9.1; an older version stays as it is.
TEST(PluginMode, PagesAreRecordedAtMostAtVersion191)
{
  for (DWORD version : {0x01020008u, 0x01010801u}) {
    SCOPED_TRACE(version);
    imagetest::PdevHarness h;
    h.pdev->snapshot.pdlVersion = version;
    pdl_SetPdlVersion(h.pdev->commands, version);
    img_LimitPdlVersion(h.pdev);
    const DWORD expected = version > 0x01010901u ? 0x01010901u : version;
    EXPECT_EQ(h.pdev->snapshot.pdlVersion, expected);
    EXPECT_EQ(h.pdev->commands->pdlVersion, expected);
  }
}

// The page's file takes the output between the diversion and its end, and goes afterwards: after the plug-in
// ran (here it cannot: no driver folder in this process) and when the page is given up half written. A machine
// root of its own: an earlier test's root may be gone, and with it the temporary folder.
class PageDiversion : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/mirel-diversion-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    ASSERT_TRUE(util_MakeTempFileName(base_));
    stream_ = out_CreateStream(nullptr);
    ASSERT_NE(stream_, nullptr);
    ASSERT_EQ(out_AttachFile(stream_, base_, nullptr, UTIL_FILE_CREATE_ALWAYS), 0);
    h_.pdev->output = stream_;
    state_.pageFile = static_cast<WCHAR*>(GlobalAlloc(GPTR, kPluginNameBufferBytes));
    state_.resultFile = static_cast<WCHAR*>(GlobalAlloc(GPTR, kPluginNameBufferBytes));
    stream_->plugin = &state_;
  }
  void TearDown() override
  {
    // A set-up that stopped early (no temporary name, no stream) leaves nothing of its own to undo.
    if (stream_ != nullptr) {
      stream_->plugin = nullptr;
      (void)out_DestroyStream(stream_);
    }
    h_.pdev->output = nullptr;
    GlobalFree(state_.pageFile);
    GlobalFree(state_.resultFile);
    (void)DeleteFileW(base_);
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  static bool Exists(const std::u16string& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

  std::string root_;
  imagetest::PdevHarness h_;
  WCHAR base_[UTIL_TEMP_PATH_CHARS] = {};
  OutputStream* stream_ = nullptr;
  PluginState state_{};
};

TEST_F(PageDiversion, FilesGoAfterThePageAndAfterAFailure)
{
  const BYTE page[] = {'E', 'c', 1, 2, 3};
  ASSERT_EQ(img_DivertPageToPlugin(h_.pdev), 0);
  EXPECT_EQ(stream_->mode, OUT_MODE_DIVERTED);
  EXPECT_EQ(img_DivertPageToPlugin(h_.pdev), -1) << "one page at a time";
  const std::u16string first = state_.pageFile;
  ASSERT_EQ(out_Write(stream_, sizeof page, page), static_cast<int>(sizeof page));
  img_NotePageBegin(h_.pdev, 2, 7, 'Q', 5100, 6600, 1);
  EXPECT_EQ(state_.begin.saved, TRUE);
  EXPECT_EQ(state_.begin.trayByte, 7);
  ASSERT_EQ(img_EndPageDiversion(h_.pdev), 0);
  EXPECT_EQ(stream_->mode, OUT_MODE_FILE) << "the output goes back where it went";
  EXPECT_TRUE(Exists(first)) << "the page is kept for the plug-in";
  EXPECT_EQ(img_RunPluginOnPage(h_.pdev), -1);
  EXPECT_FALSE(Exists(first));
  EXPECT_EQ(state_.pageFile[0], 0);
  EXPECT_EQ(state_.begin.saved, FALSE);

  // A page given up in the middle: the diversion ends and its file goes.
  ASSERT_EQ(img_DivertPageToPlugin(h_.pdev), 0);
  const std::u16string second = state_.pageFile;
  EXPECT_NE(second, first);
  ASSERT_EQ(img_DiscardPage(h_.pdev), 0);
  EXPECT_EQ(stream_->mode, OUT_MODE_FILE);
  EXPECT_FALSE(Exists(second));
  EXPECT_EQ(img_EndPageDiversion(h_.pdev), -1) << "nothing diverted";
  EXPECT_EQ(img_RunPluginOnPage(h_.pdev), -1) << "no page to run on";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
