// The escapes through a printer DC on the sample printer, as the user interface and applications send them:
// settings under the administrator's enforced values, the copy count against the model's maximum, a header
// table slot that becomes the job's header and a JPEG passed through in chunks, found unchanged in the job.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/draw/cmp_jpeg.h"
#include "render/pipeline/esc_state.h"
#include "render/pipeline/rset_access.h"
#include "settings/process_services.h"
#include "tests/render/esc_test_support.h"
#include "tests/render/image_samples.h"
#include "tests/render/memory_store.h"
#include "tests/render/sample_renderer.h"
#include "tests/ui/sample_driver.h"
#include "tools/jobdump/job_reader.h"
#include "win/gdi_print.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using esctest::Bytes;

constexpr WORD kIdColorMode = 270;
constexpr LONG kGray = 1;
constexpr LONG kColour = 2;
constexpr char kSlotHeader[] = "\x1B%-12345X@PJL COMMENT header of the table\n@PJL ENTER LANGUAGE=MIREL\n";

// The sample printer with the graphics module and the data-access library in its folder, its stored device
// settings, and an administrator who enforces grey printing.
class EscapePrinter : public ::testing::Test {
 protected:
  void SetUp() override
  {
    sample_.WriteConfig("", "ColorMode.default=auto_color", "ColorMode.enforced=gray");
    rendertest::InstallRenderer(sample_);
    if (HasFatalFailure()) return;
    // The test reads the settings records it exchanges through the data-access library, as the module does.
    binding_.Bind();
  }

  static int Esc(HDC dc, ULONG code, Bytes& in, Bytes& out)
  {
    return ExtEscape(dc, static_cast<int>(code), static_cast<int>(in.size()),
                     in.empty() ? nullptr : reinterpret_cast<LPCSTR>(in.data()), static_cast<int>(out.size()),
                     out.empty() ? nullptr : reinterpret_cast<LPSTR>(out.data()));
  }

  static std::string JobBytes(DWORD job)
  {
    char path[4096] = {};
    if (!plat_GetJobFilePath(job, path, sizeof path)) return {};
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  uitest::SampleDriver sample_;
  rendertest::DataAccessBinding binding_;
};

Bytes Jpeg()
{
  const int w = 96, h = 64;
  const std::vector<std::uint8_t> photo = image_samples::Make(image_samples::Kind::Photo, w, h, 3);
  MemoryStore memory;
  DWORD length = 0;
  if (cmp_JpegEncode(4, w, h, photo.data(), memory.Sink(), &length) != 0) return {};
  return Bytes(memory.bytes.begin(), memory.bytes.begin() + length);
}

TEST_F(EscapePrinter, EscapesThroughAPrinterDcReachTheJob)
{
  HDC dc = CreateDCW(nullptr, uitest::kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  Bytes none;
  // Query support, through the engine's path.
  for (const auto& [code, answer] : {std::pair{0x5010, 1}, std::pair{0x5011, 0}, std::pair{20, 4209}}) {
    Bytes query(2);
    esctest::Put<WORD>(query, 0, static_cast<WORD>(code));
    EXPECT_EQ(Esc(dc, ESC_QUERYESCSUPPORT, query, none), answer) << code;
  }
  DOCINFOW doc{sizeof(DOCINFOW), u"escapes", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);

  // Settings delivered by escape get the administrator's enforced values again.
  Bytes settings(sizeof(SettingsRecord));
  ASSERT_EQ(Esc(dc, DRVESC_GET_SETTINGS, none, settings), 1);
  EXPECT_EQ(uitest::SettingOf(settings.data(), kIdColorMode), kGray);
  uitest::SetSetting(settings.data(), kIdColorMode, kColour);
  reinterpret_cast<DEVMODEW*>(settings.data())->dmCopies = 2;
  ASSERT_EQ(Esc(dc, DRVESC_SET_SETTINGS, settings, none), 1);
  ASSERT_EQ(Esc(dc, DRVESC_GET_SETTINGS, none, settings), 1);
  EXPECT_EQ(uitest::SettingOf(settings.data(), kIdColorMode), kGray);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(settings.data())->dmCopies, 2);

  // The copy count is held to the model's maximum; 0 is one copy.
  for (const auto& [requested, copies] : {std::pair{12000u, 9999u}, std::pair{0u, 1u}}) {
    Bytes in(4), out(4);
    esctest::Put<DWORD>(in, 0, requested);
    EXPECT_EQ(Esc(dc, ESC_SETCOPYCOUNT, in, out), 1);
    DWORD written = 0;
    std::memcpy(&written, out.data(), 4);
    EXPECT_EQ(written, copies);
  }

  // The per-copy header table: its first slot becomes the job's header.
  Bytes table = esctest::HeaderTable({kSlotHeader}, 128, {0});
  ASSERT_EQ(Esc(dc, DRVESC_SET_JOB_HEADERS, table, none), 1);

  // A JPEG in three chunks of the application protocol.
  Bytes on(8);
  esctest::Put<DWORD>(on, 0, 8);
  esctest::Put<WORD>(on, 4, 1);
  ASSERT_EQ(Esc(dc, ESC_APP_FEATURES, on, none), 1);
  const Bytes jpeg = Jpeg();
  ASSERT_GT(jpeg.size(), 300u);
  ASSERT_GT(StartPage(dc), 0);
  const size_t cuts[] = {0, 100, 250, jpeg.size()};
  WORD id = 0;
  for (int i = 0; i < 3; ++i) {
    esctest::ImageChunk c;
    c.imageBytes = static_cast<DWORD>(jpeg.size());
    c.offset = static_cast<DWORD>(cuts[i]);
    c.id = id;
    c.imageWidth = 96;
    c.imageHeight = 64;
    c.width = 192;
    c.height = 128;
    c.data.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                  jpeg.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
    Bytes payload = c.Build();
    const int result = Esc(dc, ESC_APP_IMAGE, payload, none);
    ASSERT_GT(result, 0) << i;
    id = static_cast<WORD>(result);
  }
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));

  const std::string bytes = JobBytes(static_cast<DWORD>(job));
  ASSERT_EQ(bytes.rfind(kSlotHeader, 0), 0u) << "the job begins with the slot's header";
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  std::vector<Bytes> images;
  std::string error;
  ASSERT_EQ(jobdump_ReadStream(
                data,
                [&](const JobItem& item) {
                  if (item.code != "Cq") return;
                  const JobOperand& d = item.data.at("image");
                  images.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(d.offset),
                                      data.begin() + static_cast<std::ptrdiff_t>(d.offset + d.size));
                },
                &error),
            0)
      << error;
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0], jpeg);
}

// An application's N-up override (escape 4212) sent before the document places its two pages on one side, and
// the setting it replaced is back once the document has ended.
TEST_F(EscapePrinter, LayoutOverrideHoldsForTheDocumentOnly)
{
  constexpr WORD kIdNup = 295;
  HDC dc = CreateDCW(nullptr, uitest::kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  Bytes none;
  Bytes on(8);
  esctest::Put<DWORD>(on, 0, 8);
  esctest::Put<WORD>(on, 4, 1);
  ASSERT_EQ(Esc(dc, ESC_APP_FEATURES, on, none), 1);
  Bytes nup(8);
  esctest::Put<DWORD>(nup, 0, 8);
  esctest::Put<WORD>(nup, 4, 0x1304);
  esctest::Put<WORD>(nup, 6, 2);
  ASSERT_EQ(Esc(dc, ESC_APP_LAYOUT, nup, none), 1);

  DOCINFOW doc{sizeof(DOCINFOW), u"two up", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(Rectangle(dc, 100, 100, 600, 400));
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  Bytes settings(sizeof(SettingsRecord));
  ASSERT_EQ(Esc(dc, DRVESC_GET_SETTINGS, none, settings), 1);
  EXPECT_EQ(uitest::SettingOf(settings.data(), kIdNup), 1);
  ASSERT_TRUE(DeleteDC(dc));

  const std::string bytes = JobBytes(static_cast<DWORD>(job));
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  int sides = 0, transforms = 0;
  std::string error;
  ASSERT_EQ(jobdump_ReadStream(
                data,
                [&](const JobItem& item) {
                  if (item.code == "Ec") ++sides;
                  if (item.code == "Aa") ++transforms;
                },
                &error),
            0)
      << error;
  EXPECT_EQ(sides, 1);
  EXPECT_EQ(transforms, 2);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
