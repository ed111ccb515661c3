// The dial-list mode by which the print-only pages choose their variant, from the model's capabilities.
#include "tests/ui/sheet_fixture.h"
#include "ui/core/dial_list_mode.h"

namespace { namespace MIREL_UNITY_ID {

using DialListMode = uitest::SheetOnSample;

TEST_F(DialListMode, FollowsCapabilityBits27And38)
{
  struct Case {
    bool bit27;
    bool bit38;
    int expected;
  };
  // The second bit counts only on top of the first: alone it still gives 0, while the first alone
  // gives 1 and both give 2.
  for (const Case& c : {Case{false, false, 0}, Case{false, true, 0}, Case{true, false, 1}, Case{true, true, 2}}) {
    SCOPED_TRACE(c.expected);
    // The bits below are only ORed in, so without this reset they would carry over from the
    // previous case.
    state_->capabilities = ModelCapabilities{};
    if (c.bit27) state_->capabilities.words[0] |= 1u << PUI_CAP_DIAL_LIST;
    if (c.bit38) state_->capabilities.words[1] |= 1u << (PUI_CAP_DIAL_LIST_SECOND - 32);
    // No case expects -1, so a call that reports success without writing the mode fails.
    int mode = -1;
    EXPECT_EQ(pui_GetDialListMode(state_, &mode), 1);
    EXPECT_EQ(mode, c.expected);
  }
  int mode = 0;
  EXPECT_EQ(pui_GetDialListMode(nullptr, &mode), 0);
  EXPECT_EQ(pui_GetDialListMode(state_, nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
