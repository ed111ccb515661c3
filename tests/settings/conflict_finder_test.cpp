// Tests of the conflict finder on the sample printer: conflicts are reported one at a time, range-shaped
// settings never, and a caller that cannot settle a conflict still reaches the end through the history.
#include "settings/conflict_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/constraint_engine.h"
#include "settings/default_settings.h"
#include "settings/option_lists.h"
#include "settings/driver_context.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/sample_printer_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Far beyond the allocations of one pass.
constexpr DWORD kFarSkip = 100000;

class ConflictFinder : public sampletest::SamplePrinterTest {
 protected:
  void SetUp() override
  {
    SamplePrinterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    history_ = ddm_AllocConflictHistory();
    ASSERT_NE(history_, nullptr);
  }
  void TearDown() override
  {
    if (history_ != nullptr) GlobalFree(history_);
  }
  // One pass; the reported id goes to reported_ (0 when none) and the out list to ids_.
  int Pass()
  {
    WORD* ids = nullptr;
    const int r = ddm_FindConflictingSetting(nullptr, printer_, context_.p, records_.settings.data(),
                                             records_.printerData.data(), &ids, nullptr, history_, &last_);
    ids_.clear();
    for (WORD* p = ids; p != nullptr && *p != 0; ++p) ids_.push_back(*p);
    if (ids != nullptr) GlobalFree(ids);
    return r;
  }

  ConflictHistoryEntry* history_ = nullptr;
  WORD last_ = 0;
  std::vector<WORD> ids_;
};

TEST_F(ConflictFinder, ResettingEachReportedSettingSettlesTheDefaults)
{
  // Booklet without a booklet finisher, long edge without the duplex unit.
  Put(4359, 0);
  Put(321, 2);
  Put(4103, 0);
  Put(16, 2);
  std::vector<WORD> reported;
  int r = 0;
  for (int pass = 0; pass < 50 && (r = Pass()) == DDM_CONFLICT_FOUND; ++pass) {
    reported.push_back(last_);
    ASSERT_FALSE(ids_.empty());
    EXPECT_EQ(ids_.back(), last_);  // the involved ids end with the conflicting setting
    ASSERT_EQ(ddm_ResetSettingToDefault(context_.p, records_.settings.data(), last_, records_.printerData.data()), 1);
  }
  EXPECT_EQ(r, DDM_CONFLICT_NONE);
  EXPECT_NE(std::find(reported.begin(), reported.end(), 321), reported.end());
  EXPECT_NE(std::find(reported.begin(), reported.end(), 16), reported.end());
  // Staple, a list of choices, conflicts with A5 on a printer with a finisher: it is reported and its reset
  // settles the conflict.
  Put(4359, 2);
  Put(8, 11);
  Put(320, 1);
  reported.clear();
  for (int pass = 0; pass < 50 && (r = Pass()) == DDM_CONFLICT_FOUND; ++pass) {
    reported.push_back(last_);
    ASSERT_EQ(ddm_ResetSettingToDefault(context_.p, records_.settings.data(), last_, records_.printerData.data()), 1);
  }
  EXPECT_EQ(r, DDM_CONFLICT_NONE);
  EXPECT_NE(std::find(reported.begin(), reported.end(), 320), reported.end());
}

TEST_F(ConflictFinder, AConflictThatNeverSettlesStillEnds)
{
  Put(4359, 0);
  Put(321, 2);
  // The caller never fixes anything: the same setting comes twice, then the history skips it.
  ASSERT_EQ(Pass(), DDM_CONFLICT_FOUND);
  const WORD first = last_;
  ASSERT_EQ(Pass(), DDM_CONFLICT_FOUND);
  EXPECT_EQ(last_, first);
  EXPECT_EQ(history_[0].id, first);
  int passes = 2;
  int r = DDM_CONFLICT_FOUND;
  while (passes < 100 && (r = Pass()) == DDM_CONFLICT_FOUND) {
    EXPECT_NE(last_, first);
    ++passes;
  }
  EXPECT_EQ(r, DDM_CONFLICT_NONE);
  EXPECT_LT(passes, 100);
}

// A setting whose list cannot be built fails the pass rather than being passed over: with any one allocation
// of the pass failing, the pass either fails or reports the setting an undisturbed pass reports, never another
// or none.
TEST_F(ConflictFinder, AListThatCannotBeBuiltFailsThePass)
{
  Put(4359, 0);
  Put(321, 2);
  // The allocations of one pass: a failure armed far off, then the successful allocations left before it.
  plat_FailAllocationsAfter(kFarSkip, 1);
  ASSERT_EQ(Pass(), DDM_CONFLICT_FOUND);
  DWORD left = 0;
  for (HGLOBAL probe; left < kFarSkip && (probe = GlobalAlloc(GMEM_FIXED, 1)) != nullptr; ++left) GlobalFree(probe);
  plat_FailAllocationsAfter(0, 0);
  ASSERT_LT(left, kFarSkip);
  const DWORD allocations = kFarSkip - left;
  const WORD expected = last_;
  int failed = 0;
  for (DWORD skip = 0; skip < allocations; ++skip) {
    SCOPED_TRACE(skip);
    last_ = 0;
    for (int i = 0; i < DDM_CONFLICT_HISTORY_ENTRIES; ++i) history_[i] = ConflictHistoryEntry{};
    plat_FailAllocationsAfter(skip, 1);
    const int r = Pass();
    plat_FailAllocationsAfter(0, 0);
    if (r == DDM_CONFLICT_FAILED) {
      ++failed;
      continue;
    }
    ASSERT_EQ(r, DDM_CONFLICT_FOUND);
    ASSERT_EQ(last_, expected);
  }
  EXPECT_GT(failed, 0);
}

// The pass reads only the head of each list (its shape and count): a list whose items cannot be made, here the
// stamp list, whose first item's text comes from the resource module the finder is not given, does not fail it.
TEST_F(ConflictFinder, OnlyTheHeadsOfTheListsAreRead)
{
  constexpr WORD kStamp = 298;
  OptionList* head = nullptr;
  ASSERT_EQ(ddm_BuildOptionListHead(printer_, context_.p, kStamp, nullptr, records_.settings.data(),
                                    records_.printerData.data(), &head),
            OPT_HEAD_BUILT);
  EXPECT_GT(ddm_OptionListCount(head), 0);
  ddm_FreeOptionList(head);
  OptionList* full = ddm_BuildOptionList(printer_, context_.p, kStamp, nullptr, 0, nullptr, records_.settings.data(),
                                         records_.printerData.data(), nullptr);
  EXPECT_EQ(full, nullptr);
  if (full != nullptr) ddm_FreeOptionList(full);
  EXPECT_EQ(Pass(), DDM_CONFLICT_NONE);
}

TEST_F(ConflictFinder, AFullHistoryFailsOnAFurtherRepeat)
{
  Put(4359, 0);
  Put(321, 2);
  for (int i = 0; i < DDM_CONFLICT_HISTORY_ENTRIES; ++i) history_[i].id = static_cast<WORD>(60000 + i);
  ASSERT_EQ(Pass(), DDM_CONFLICT_FOUND);
  EXPECT_EQ(Pass(), DDM_CONFLICT_FAILED);
  EXPECT_TRUE(ids_.empty());
  WORD* ids = reinterpret_cast<WORD*>(1);
  EXPECT_EQ(ddm_FindConflictingSetting(nullptr, printer_, context_.p, nullptr, records_.printerData.data(), &ids,
                                       nullptr, history_, &last_),
            DDM_CONFLICT_FAILED);
  EXPECT_EQ(ids, nullptr);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
