// The control classes of the pages as a person meets them on the sample printer's document sheet: letters typed
// into a numeric edit and the page left, a list used on the page kept after that, the sheet's opening, which has
// nothing to warn about, and the device sheet's OK with user information ticked.
#include <string>

#include "host_fixture.h"

namespace {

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
  EXPECT_EQ(MessagesHolding(run.out, "Zoom (%)"), 1u) << "the range message, once: " << run.out;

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

}  // namespace
