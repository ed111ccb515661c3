// Golden headers and trailers of the sample printer: its defaults and a table of job settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "joboutput/fax_send_list.h"
#include "joboutput/pjl_codes.h"
#include "joboutput/pjl_header.h"
#include "joboutput/pjl_trailer.h"
#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "tests/joboutput/pjl_standins/pjl_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using pjltest::kUel;

// The lines every default job of the sample printer carries; the job name and user follow the context.
const std::string kDefaultLines =
    "@PJL SET DRIVER=MIREL\n"
    "@PJL SET JOBNAME=report\n"
    "@PJL SET USERNAME=tester\n"
    "@PJL SET RESOLUTION=600\n";

// Runs the header and trailer writers against the built sample model instead of a JSON one: SetUp
// installs the model as a printer, opens its driver context and fills the fixture's records with
// the model's defaults. The tests then change those records or the context, and SampleHeader turns
// the current state into text.
class PjlSampleTest : public pjltest::PjlFixture {
 protected:
  // The base SetUp has to run first, because it points the context at the record buffers that the
  // defaults are later written into. A skip or failed assertion here keeps the test body from
  // running, but TearDown still runs.
  void SetUp() override
  {
    PjlFixture::SetUp();
    for (const char* file : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS", "MIRELSMP.cfg"}) {
      // The copy is tried for all four names, but only the .cfg may be missing; failing to copy
      // one of the other three skips the test.
      if (!folder_.CopyFromBuild(file) && std::string(file) != "MIRELSMP.cfg") {
        GTEST_SKIP() << "the sample model is not built";
      }
    }
    printer_ = folder_.Install(u"mirel sample", ctxtest::DriverPath(u"MIRELSMP.DDD"));
    ASSERT_NE(printer_, nullptr);
    driver_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(driver_, nullptr);
    // Writes the defaults in place into the buffers that context_ already points to, so the
    // context needs no new pointers at this point.
    ASSERT_TRUE(ddm_BuildDefaultSettings(driver_, records_.settings.data(), records_.printerData.data(),
                                         u"mirel sample"));
    // Replaces the dummy handle from the base fixture, so that the size query and the writer work
    // with the same printer.
    context_.printer = printer_;
    // This name and the user name below produce the JOBNAME=report and USERNAME=tester lines in
    // kDefaultLines; change them together.
    context_.documentName = u"report";
    plat_SetUserName(u"tester");
  }
  // Undoes the user name, which is held outside the fixture and would otherwise carry over into
  // later tests. The driver context is null when SetUp stopped before opening it.
  void TearDown() override
  {
    plat_SetUserName(nullptr);
    if (driver_ != nullptr) (void)mdb_CloseDriverContext(driver_);
  }
  // Asks for the size, then writes into a buffer of exactly that size, so the writer has to fit
  // within what the size query promised. A non-zero capacity replaces the measured size. The query
  // gets the settings but not the context, so it sees neither the document name nor the fax range.
  std::string SampleHeader(DWORD capacity = 0)
  {
    const LONG size = pjl_GetHeaderSize(printer_, context_.settings, driver_->model, driver_->linked, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<char> buffer(capacity != 0 ? capacity : static_cast<DWORD>(size));
    const LONG n = pjl_WriteHeader(driver_->model, driver_->linked, &context_, nullptr, 0, buffer.data(),
                                   static_cast<DWORD>(buffer.size()));
    // A failure becomes text, for example "error -610", so that one string comparison covers both
    // outcomes and a mismatch shows the code.
    if (n < 0) return "error " + std::to_string(n);
    return std::string(buffer.data(), static_cast<size_t>(n));
  }

  HANDLE printer_ = nullptr;
  DriverContext* driver_ = nullptr;
};

TEST_F(PjlSampleTest, DefaultHeaderAndTrailer)
{
  // The whole text is compared, so an extra, missing or reordered line fails too.
  EXPECT_EQ(SampleHeader(), kUel + kDefaultLines +
                                "@PJL SET RENDERMODE=COLOR\n"
                                "@PJL SET QTY=1\n"
                                "@PJL SET MEDIASOURCE=258\n"
                                "@PJL SET OUTBIN=12\n");
  char trailer[32] = {};
  // The reported size is an upper bound rather than the length: the text is 9 bytes of kUel plus 6
  // of "@EOJO\n", which makes the 15 that the write returns.
  ASSERT_EQ(pjl_GetTrailerSize(driver_->model, driver_->linked), 20);
  ASSERT_EQ(pjl_WriteTrailer(driver_->model, driver_->linked, trailer, 20), 15);
  EXPECT_EQ(std::string(trailer), kUel + "@EOJO\n");
}

TEST_F(PjlSampleTest, JobSettings)
{
  struct Setting {
    WORD id;
    WORD type;
    LONG value;
  };
  struct Case {
    const char* name;
    std::vector<Setting> settings;
    std::string lines;  // after the default lines
    // Applied after the numeric settings; cases that need no text leave it out.
    std::vector<std::pair<WORD, std::u16string>> texts = {};
  };
  // Each entry lists only what differs from the defaults, while its lines give everything after
  // kDefaultLines in output order. For example, 16 = 2 yields DUPLEX=ON with LONGEDGE and 16 = 3
  // yields SHORTEDGE. Cases that leave 4359 alone depend on the model's default, which lets the
  // staple and punch lines through. Box text "012" is printed as 12.
  const std::vector<Case> cases = {
      {"grey, long-edge duplex, three copies",
       {{15, DDM_SHORT, 1}, {16, DDM_SHORT, 2}, {12, DDM_SHORT, 3}},
       "@PJL SET RENDERMODE=GRAYSCALE\n@PJL SET DUPLEX=ON\n@PJL SET BINDING=LONGEDGE\n@PJL SET QTY=3\n"
       "@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"},
      {"staple and punch",
       {{320, DDM_USHORT, 2}, {341, DDM_USHORT, 3}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET STAPLE=2\n@PJL SET PUNCH=3\n@PJL SET PUNCHPOSITION=LEFT\n"},
      {"booklet on the booklet finisher",
       {{4359, DDM_BYTE, 5}, {321, DDM_USHORT, 2}, {16, DDM_SHORT, 3}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET DUPLEX=ON\n@PJL SET BINDING=SHORTEDGE\n@PJL SET QTY=1\n"
       "@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n@PJL SET BOOKLET=ON\n"},
      {"secure print",
       {{334, DDM_USHORT, 1}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET HOLD=1\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=4711\n"},
      {"stored job",
       {{334, DDM_USHORT, 3}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET HOLD=3\n@PJL SET HOLDTYPE=STORE\n"},
      // An empty passcode asks the device for none rather than for an empty one.
      {"secure print for a user, no passcode",
       {{334, DDM_USHORT, 1}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET HOLD=1\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDUSER=sato\n@PJL SET HOLDJOBNAME=memo\n",
       {{5129, u"sato"}, {5130, u""}, {1831, u"memo"}}},
      {"stored job in a box",
       {{334, DDM_USHORT, 3}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET HOLD=3\n@PJL SET HOLDTYPE=STORE\n@PJL SET HOLDBOX=12\n@PJL SET HOLDKEY=9876\n",
       {{435, u"012"}, {436, u"9876"}}},
      // The finisher's choices reach the device only with a finisher: none installed (4359 = 0), the staple,
      // punch and fold lines are left out and the finisher's tray is the main tray; a finisher without the
      // booklet unit (B, 2) makes no booklet for the device.
      {"staple, punch, fold and finisher tray without a finisher",
       {{4359, DDM_BYTE, 0}, {320, DDM_USHORT, 2}, {341, DDM_USHORT, 3}, {448, DDM_BYTE, 2}, {331, DDM_USHORT, 2}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"},
      {"the finisher's tray with a finisher",
       {{4359, DDM_BYTE, 2}, {331, DDM_USHORT, 2}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=20\n"},
      {"booklet with a finisher that makes none",
       {{4359, DDM_BYTE, 2}, {321, DDM_USHORT, 2}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"},
      // Punch on the right, a fold printed outside opening to the right, sorted output, the fine quality.
      {"punch position, fold side and opening, sorting, quality",
       {{341, DDM_USHORT, 1}, {445, DDM_BYTE, 1}, {448, DDM_BYTE, 2}, {449, DDM_BYTE, 1}, {450, DDM_BYTE, 1},
        {444, DDM_BYTE, 1}, {271, DDM_USHORT, 2}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET PUNCH=1\n@PJL SET FOLD=2\n@PJL SET PUNCHPOSITION=RIGHT\n@PJL SET FOLDSIDE=OUTSIDE\n"
       "@PJL SET FOLDOPEN=RIGHT\n@PJL SET OUTPUTMODE=SORT\n@PJL SET IMAGEQUALITY=FINE\n"},
      {"punch on top, the default fold, grouped output, the high quality",
       {{341, DDM_USHORT, 1}, {445, DDM_BYTE, 2}, {448, DDM_BYTE, 3}, {444, DDM_BYTE, 2}, {271, DDM_USHORT, 513}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET PUNCH=1\n@PJL SET FOLD=3\n@PJL SET PUNCHPOSITION=TOP\n@PJL SET FOLDSIDE=INSIDE\n"
       "@PJL SET FOLDOPEN=LEFT\n@PJL SET OUTPUTMODE=GROUP\n@PJL SET IMAGEQUALITY=HIGH\n"},
      // Slip sheets printed with the page, from tray 2 (3), and inserted sheets from tray 2 as well.
      {"printed slip sheets from a tray and the tray of inserted sheets",
       {{1313, DDM_BOOL, 1}, {441, DDM_BYTE, 1}, {389, DDM_USHORT, 3}, {469, DDM_USHORT, 3}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET SLIPSHEET=PRINT\n@PJL SET SLIPSHEETTRAY=3\n@PJL SET INSERTTRAY=3\n"},
      {"blank slip sheets",
       {{1313, DDM_BOOL, 1}, {441, DDM_BYTE, 0}, {389, DDM_USHORT, 1}},
       "@PJL SET RENDERMODE=COLOR\n@PJL SET QTY=1\n@PJL SET MEDIASOURCE=258\n@PJL SET OUTBIN=12\n"
       "@PJL SET SLIPSHEET=BLANK\n@PJL SET SLIPSHEETTRAY=1\n"},
  };
  // Copies of the state SetUp left, restored before each case so that no setting leaks into the
  // next one.
  const std::vector<BYTE> defaults = records_.settings;
  const std::vector<BYTE> defaultPrinterData = records_.printerData;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    records_.settings = defaults;
    records_.printerData = defaultPrinterData;
    // Assigning a vector may move its storage, so both context pointers are taken again after the
    // restore.
    context_.settings = reinterpret_cast<SettingsRecord*>(records_.settings.data());
    context_.printerData = records_.printerData.data();
    // Every case starts with this passcode, yet only private printing shows it as HOLDKEY=4711;
    // the stored job prints no key from it. It must come before the case's own texts, since one of
    // them replaces it with an empty string.
    records_.SetText(5130, u"4711");
    for (const Setting& s : k.settings) records_.Set(s.id, s.type, s.value);
    for (const auto& [id, text] : k.texts) records_.SetText(id, text.c_str());
    EXPECT_EQ(SampleHeader(), kUel + kDefaultLines + k.lines);
  }
}

TEST_F(PjlSampleTest, FaxJobCarriesItsDestinationLines)
{
  // Two recipients; the header of the second one names only it.
  std::vector<BYTE> list(fjob_SendListBytes(2));
  // Zeroed first, so fields not set below are 0; the count must match the two recipients written
  // after the header.
  FaxListHeader header{};
  std::copy(std::begin(kFaxListTag), std::end(kFaxListTag), header.tag);
  header.count = 2;
  std::memcpy(list.data(), &header, sizeof header);
  for (DWORD i = 0; i < 2; ++i) {
    FaxRecipient r{};
    const std::u16string number = i == 0 ? u"0301234567" : u"0407654321";
    std::copy(number.begin(), number.end(), r.number);
    // The byte size of a list with i recipients is also the offset of recipient i: 0 gives the
    // place right after the header, 1 the place after the first entry.
    std::memcpy(list.data() + fjob_SendListBytes(i), &r, sizeof r);
  }
  records_.Set(380, DDM_USHORT, 2);
  // The same setting gave HOLD=1 and HOLD=3 in the table above; with 5 here, and 380 at 2, the
  // header carries the fax lines.
  records_.Set(334, DDM_USHORT, 5);
  // Positions count from zero, so 1 selects the second recipient. The range and the context keep
  // only pointers, so the list and the range must outlive the SampleHeader call.
  const FaxDestinationRange range{1, 1, list.data(), list.size()};
  context_.faxRange = &range;
  const std::string text = SampleHeader();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // fax lines after it are checked piece by piece.
  EXPECT_EQ(text.rfind(kUel + kDefaultLines + "@PJL SET RENDERMODE=COLOR\n", 0), 0u) << text;
  EXPECT_EQ(text.find("0301234567"), std::string::npos) << text;
  EXPECT_NE(text.find("@PJL SET FAX=ON\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0407654321"), std::string::npos) << text;
  // A range beyond the list fails the header.
  const FaxDestinationRange beyond{2, 2, list.data(), list.size()};
  context_.faxRange = &beyond;
  // With two recipients, position 2 is the first one past the end. The size query is not given the
  // range and still succeeds, so the error comes from the write.
  EXPECT_EQ(SampleHeader(), "error -610");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
