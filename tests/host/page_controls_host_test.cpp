// The control classes of the pages as a person meets them on the sample printer's document sheet: letters typed
// into a numeric edit and the page left, a list used on the page kept after that, the sheet's opening, which has
// nothing to warn about, a custom size given in its dialog and printed, and the device sheet's OK with user
// information ticked, with and without a user id and passcode to give.
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class PageControlsHost : public hostfx::HostFixture {};

// The number of message boxes the sheets command listed whose text holds `part`.
size_t MessagesHolding(const std::string& out, const std::string& part)
{
  size_t count = 0;
  for (size_t at = out.find("message "); at != std::string::npos; at = out.find("\nmessage ", at + 1)) {
    const size_t end = out.find("\nmessage ", at + 1);
    if (out.substr(at, end == std::string::npos ? std::string::npos : end - at).find(part) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

// Letters in the zoom edit of the paper page, then another tab: one range message (its box takes the focus from
// the edit, which must not start the check again), the page kept, and its paper list still takes the choice the
// person makes next. The DEVMODE carries the paper and the zoom as it was.
TEST_F(PageControlsHost, LettersInANumericEditGiveOneMessageAndThePageStillWorks)
{
  const Outcome run = Sheets("letters", "document",
                             "tab 1\n"
                             "click 1184         # manual zoom\n"
                             "type 1010 \"abc\"   # letters in the zoom\n"
                             "tab 2              # leaving the page: refused with the range message\n"
                             "answer ok\n"
                             "select 1006 5      # paper size: A4, on the page kept\n"
                             "ok\n",
                             {"--interface", "fax"});
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
  EXPECT_EQ(MessagesHolding(run.out, "message "), 1u) << run.out;
  EXPECT_EQ(MessagesHolding(run.out, "倍率(%)"), 1u) << "the range message, once: " << run.out;

  const std::string bytes = Devmode("letters");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  hostfx::DevmodeReader devmode(driver_, bytes);
  ASSERT_TRUE(devmode.Loaded());
  EXPECT_EQ(devmode.Value(8), 9) << "A4 chosen after the refused leave";
  EXPECT_EQ(devmode.Value(263), 100) << "the letters were never stored";
}

// The sample printer's custom size is 0 x 0 until a person gives one: no paper whose margins do not fit, so
// opening and closing the sheet says nothing.
TEST_F(PageControlsHost, OpeningTheSheetWarnsOfNoMarginsWhileTheCustomSizeIsUnset)
{
  const Outcome run = Sheets("open", "document", "tab 1\nok\n", {"--interface", "fax"});
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
}

// The lines of the job listing that begin with the operator's name.
std::vector<std::string> Operators(const std::string& listing, const std::string& name)
{
  std::vector<std::string> found;
  const std::string key = " " + name + " ";
  for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
    const size_t end = listing.find('\n', at);
    found.push_back(listing.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
  }
  return found;
}

// The paper "Custom size" chosen on the first page opens the custom size's dialog; the size typed there (150 x 200
// mm) goes with the document's settings, and every sheet of the job goes out at that size. On the way, the job
// note's text and the colour balance's selector and levels are dimmed while their box is clear and usable once it
// is ticked. The note is typed 146 letters long where it holds 128 bytes: the edit keeps its first 128 letters and
// the job's header carries them. The colour balance's box is cleared again.
TEST_F(PageControlsHost, ACustomSizeGivenInItsDialogIsStoredAndPrinted)
{
  const std::string typed = "Sales" + std::string(141, 'q');
  const std::string kept = typed.substr(0, 128);
  const Outcome run = Sheets("custom", "document",
                             "tab 0\n"
                             "select 1006 10     # paper size: Custom size, which opens its dialog\n"
                             "type 3791 \"150\"   # width, mm\n"
                             "type 3792 \"200\"   # length, mm\n"
                             "click 1092         # OK\n"
                             "tab 4\n"
                             "controls \"off\"\n"
                             "click 3292         # job note\n"
                             "controls \"on\"\n"
                             "type 3294 \"" + typed + "\"\n"
                             "controls \"note\"\n"
                             "tab 2\n"
                             "click 1091         # colour balance\n"
                             "controls \"off\"\n"
                             "click 1227\n"
                             "controls \"on\"\n"
                             "click 2            # the sub-sheet cancelled\n"
                             "ok\n");
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
  for (const char* control : {"3294 EDIT", "1232 STATIC", "1226 COMBOBOX", "2600 EDIT", "2603 msctls_updown32",
                              "2601 EDIT", "2604 msctls_updown32", "2602 EDIT", "2605 msctls_updown32"}) {
    SCOPED_TRACE(control);
    EXPECT_NE(run.out.find(std::string("control off ") + control + " disabled"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("control on ") + control + " enabled"), std::string::npos) << run.out;
  }
  hostfx::DevmodeReader devmode(driver_, Devmode("custom"));
  ASSERT_TRUE(devmode.Loaded());
  EXPECT_EQ(devmode.Value(8), 256);
  EXPECT_EQ(devmode.Value(10), 1500) << "dmPaperWidth";
  EXPECT_EQ(devmode.Value(9), 2000) << "dmPaperLength";

  const Outcome print = Run("print", Args("print", {"--script", SampleScript(), "--job-devmode", DevmodePath("custom")}));
  ASSERT_EQ(print.Exit(), 0) << print.err;
  const std::vector<std::string> sheets = Operators(print.out, "Ec");
  ASSERT_FALSE(sheets.empty()) << print.out;
  for (const std::string& sheet : sheets) EXPECT_NE(sheet.find(" width=150 height=200"), std::string::npos) << sheet;
  EXPECT_NE(run.out.find("control note 3294 EDIT enabled text=\"" + kept + "\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("control note 3293 STATIC enabled text=\"メモ内容(&N):\"\n"), std::string::npos) << run.out;
  EXPECT_NE(hostfx::ReadText(dir_ + "/print.prn").find("@PJL SET JOBMEMO=" + kept + "\n"), std::string::npos)
      << print.out;
}

// The print build's device sheet: ticking "User information" while user identification is off leaves the user-id
// edit standing for no setting, which has nothing to store, so OK closes the sheet without a word.
TEST_F(PageControlsHost, DeviceSheetClosesWithUserInformationTicked)
{
  const Outcome run = Sheets("userinfo", "device", "tab 0\nclick 3484   # User information\nok\n");
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
}

// With "User id and passcode" chosen and User information ticked, the user id and passcode are free texts the
// model names: their labels come back, with their access keys, after the empty binding cleared them, and
// an empty id or a passcode with letters is refused with the warning that names the field, never silently; once
// both are right the sheet closes.
TEST_F(PageControlsHost, DeviceSheetNamesTheUserIdAndPasscodeItRefuses)
{
  const Outcome run = Sheets("identity", "device",
                             "tab 0\n"
                             "select 1061 1        # User id and passcode\n"
                             "click 3484           # User information\n"
                             "controls \"chosen\"\n"
                             "tab 1                # the empty user id refuses the leave\n"
                             "answer ok\n"
                             "type 1343 \"alice\"\n"
                             "type 1347 \"12ab\"    # letters in the passcode\n"
                             "tab 1\n"
                             "answer ok\n"
                             "type 1347 \"1234\"\n"
                             "ok\n");
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_NE(run.out.find("control chosen 1299 STATIC enabled text=\"ユーザーID(&U):\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("control chosen 1300 STATIC enabled text=\"パスワード(&P):\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("message 1: \"警告\" (style 0x30) answered ok: ユーザーID"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("message 2: \"警告\" (style 0x30) answered ok: パスワード"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("半角数字を入力してください"), std::string::npos) << "the passcode takes digits: " << run.out;
  EXPECT_EQ(run.out.find("message 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fault:"), std::string::npos) << run.out;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
