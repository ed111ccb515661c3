// Tests of the built-in constraint rules, the poster check and fix proposals, and of changes resolved end to
// end on the sample printer (its model's constraint records together with the built-in rules).
#include "settings/constraint_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "settings/stamps.h"
#include "settings/system_utils.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/settings/message_recorder.h"
#include "tests/settings/sample_printer_fixture.h"
#include "tests/settings/services_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

class SamplePrinter : public sampletest::SamplePrinterTest {
 protected:
  // Resolves a number (or a re-check) with the type the dictionary reports; the involved ids go to involved_.
  SHORT Resolve(int mode, WORD id, LONG value, bool recheck = false, SHORT start = 0)
  {
    WORD type = DDM_USHORT;
    LONG size = 0;
    BYTE slot[8] = {};
    if (ddm_GetSettingById(id, records_.settings.data(), records_.printerData.data(), &type, &size, slot) != DDM_OK) {
      type = DDM_USHORT;
    }
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, &value, sizeof value);
    ChangeSet set;
    cst_InitChangeSet(&set);
    set.outcome = start;
    WORD* ids = nullptr;
    status_ = cst_ResolveChange(mode, printer_, context_.p, records_.settings.data(), records_.printerData.data(),
                                nullptr, id, type, recheck ? nullptr : slot, &set, &ids, 0);
    involved_.clear();
    for (WORD* p = ids; p != nullptr && *p != 0; ++p) involved_.push_back(*p);
    if (ids != nullptr) GlobalFree(ids);
    const SHORT outcome = set.outcome;
    cst_ResetChangeSet(&set);
    return outcome;
  }
  bool Involved(WORD id) const { return std::find(involved_.begin(), involved_.end(), id) != involved_.end(); }

  int status_ = -1;
  std::vector<WORD> involved_;
};

TEST_F(SamplePrinter, StampRulesOnPaperAndLayout)
{
  struct Case {
    const char* name;
    const char16_t* stamp;
    WORD id;
    LONG value;
    SHORT outcome;
    bool stampInvolved;
  };
  static const Case kCases[] = {
      {"paper 308 with a stamp", u"Draft", 8, 308, CST_OUTCOME_CONFIRM, true},
      {"paper 9 with a stamp", u"Draft", 8, 9, CST_OUTCOME_NONE, false},
      {"paper 308 without a stamp", u"", 8, 308, CST_OUTCOME_NONE, false},
      {"poster with a stamp", u"Draft", 321, 1, CST_OUTCOME_CONFIRM, true},
      {"poster without a stamp", u"", 321, 1, CST_OUTCOME_NONE, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    records_.SetText(297, c.stamp);
    EXPECT_EQ(Resolve(CST_MODE_ALL, c.id, c.value), c.outcome);
    EXPECT_EQ(status_, CST_OK);
    EXPECT_EQ(Involved(297), c.stampInvolved);
  }
}

TEST_F(SamplePrinter, StampCapacityAndPosterRechecks)
{
  Put(321, 0);
  DWORD count = 0;
  ASSERT_EQ(store_CountStamps(printer_, &count, context_.p), STAMP_OK);
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_ADD_STAMP, 0), CST_OUTCOME_NONE);
  const ResolveContext rc = Rc();
  const ChangeRequest add{CST_ID_ADD_STAMP, DDM_USHORT, nullptr};
  int outCode = 0;
  EXPECT_EQ(cst_CheckStampCapacity(printer_, &rc, &add, nullptr, &outCode), CST_OUTCOME_CONFIRM);
  // Fill the user's list to 32 stamps.
  for (int i = 0; count < CST_MAX_USER_STAMPS; ++i) {
    StampRecord stamp{};
    ASSERT_EQ(store_BuildBuiltinStamp(&stamp, 1), 1);
    const std::u16string name = u"Stamp " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    std::memset(stamp.name, 0, sizeof stamp.name);
    std::copy(name.begin(), name.end(), stamp.name);
    ASSERT_EQ(store_SaveStamp(printer_, &stamp, context_.p), STAMP_OK);
    ASSERT_EQ(store_CountStamps(printer_, &count, context_.p), STAMP_OK);
  }
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_ADD_STAMP, 0), CST_OUTCOME_CONFIRM_FULL);
  EXPECT_TRUE(Involved(297));
  // The state question of the add button at a full list: the same answer, naming the stamp.
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_ADD_STAMP, 0, true), CST_OUTCOME_CONFIRM_FULL);
  EXPECT_TRUE(Involved(297));
  EXPECT_EQ(cst_CheckStampCapacity(printer_, &rc, &add, nullptr, &outCode), 11);
  EXPECT_EQ(outCode, CST_OUTCOME_CONFIRM);
  // A re-check while poster printing is on is an error naming the poster grid.
  Put(321, 1);
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_ADD_STAMP, 0, true), CST_OUTCOME_ERROR);
  EXPECT_TRUE(Involved(296));
  // Stamp edits: an error while no stamp is selected.
  Put(321, 0);
  records_.SetText(297, u"");
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_EDIT_STAMP, 0, true), CST_OUTCOME_ERROR);
  records_.SetText(297, u"Nobody's stamp");
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_EDIT_STAMP, 0, true), CST_OUTCOME_NONE);
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_EDIT_STAMP_2, 0, true), CST_OUTCOME_ERROR);
  records_.SetText(297, u"Stamp A");
  EXPECT_EQ(Resolve(CST_MODE_ALL, CST_ID_EDIT_STAMP_2, 0, true), CST_OUTCOME_NONE);
}

TEST_F(SamplePrinter, FixedAnswersAndNoRules)
{
  struct Case {
    const char* name;
    WORD id;
    LONG value;
    bool recheck;
    SHORT outcome;
  };
  static const Case kCases[] = {
      {"colour by the system on a current system", 293, 3, false, 0},
      {"1284 always answers 6", 1284, 0, false, CST_OUTCOME_NOT_APPLICABLE},
      {"outside service re-check", CST_ID_SERVICE_RECHECK, 0, true, CST_OUTCOME_NOT_APPLICABLE},
      {"5138 always 0", 5138, 1, false, CST_OUTCOME_NONE},
      {"298 is no rule", 298, 0, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Resolve(CST_MODE_ALL, c.id, c.value, c.recheck), c.outcome);
    EXPECT_EQ(status_, CST_OK);
  }
  int present = 0;
  ASSERT_TRUE(util_HasAuthComponent(context_.p->model, &present));
  if (!present) {
    EXPECT_EQ(Resolve(CST_MODE_ALL, 5186, 0, true), CST_OUTCOME_NOT_APPLICABLE);
  }
  // The fixed companions of a change.
  ChangeSet set;
  cst_InitChangeSet(&set);
  ASSERT_EQ(cst_AddDependentIds(272, &set), 0);
  ASSERT_EQ(cst_AddDependentIds(0x9002, &set), 0);
  EXPECT_EQ(std::vector<WORD>(set.involved.entries, set.involved.entries + set.involved.count),
            (std::vector<WORD>{271, 270, 293, 1314, 296, 297}));
  cst_ResetChangeSet(&set);
}

TEST_F(SamplePrinter, ColourBySystemOnOldAndCurrentSystems)
{
  struct Case {
    const char* name;
    DWORD major;
    DWORD platform;
    LONG value;
    SHORT outcome;
    int status;
  };
  static const Case kCases[] = {
      {"by the system on NT 4.0", 4, VER_PLATFORM_WIN32_NT, 3, CST_OUTCOME_ERROR, CST_OK},
      {"by the system on XP", 5, VER_PLATFORM_WIN32_NT, 3, 0, CST_OK},
      {"another mode on NT 4.0", 4, VER_PLATFORM_WIN32_NT, 1, 0, CST_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    plat_SetOsVersion(c.major, c.major == 4 ? 0 : 1, 2600, c.platform);
    EXPECT_EQ(Resolve(CST_MODE_ALL, 293, c.value), c.outcome);
    EXPECT_EQ(status_, c.status);
  }
  plat_ResetOsVersion();
  // A version that cannot be read fails the rule rather than passing the change.
  const ResolveContext rc = Rc();
  const WORD three = 3;
  BYTE slot[8] = {};
  std::memcpy(slot, &three, sizeof three);
  const ChangeRequest request{293, DDM_USHORT, slot};
  ChangeSet set;
  cst_InitChangeSet(&set);
  plat_SetOsVersionReadable(FALSE);
  EXPECT_EQ(cst_ApplyBuiltinRules(printer_, &rc, &request, nullptr, &set, nullptr, nullptr), CST_FAILED);
  plat_ResetOsVersion();
  cst_ResetChangeSet(&set);
}

TEST_F(SamplePrinter, JobMonitorFlagByBuild)
{
  struct Case {
    const char* name;
    bool fax;
    LONG partner;
    LONG value;
    bool recheck;
    SHORT start;
    SHORT outcome;
  };
  // The sample model does not enable the document monitor (no default for 8201): turning the flag on is no
  // rule of its own; turning it off after a confirmation closes that confirmation with 0.
  static const Case kCases[] = {
      {"print: on beside 1321 without a monitor", false, 1, 1, false, 0, 0},
      {"print: off after a confirmation", false, 1, 0, false, CST_OUTCOME_CONFIRM, CST_OUTCOME_NONE},
      {"print: state question without a configuration", false, 0, 0, true, 0, 0},
      {"fax: always not applicable", true, 1, 1, false, CST_OUTCOME_CONFIRM, CST_OUTCOME_NOT_APPLICABLE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cst_SetFaxBuild(c.fax);
    Put(1321, c.partner);
    const ResolveContext rc = Rc();
    const ChangeRequest request{1333, DDM_BOOL, c.recheck ? nullptr : &c.value};
    ChangeSet snapshot;
    ChangeSet set;
    cst_InitChangeSet(&snapshot);
    cst_InitChangeSet(&set);
    snapshot.outcome = c.start;
    const int status = cst_ApplyBuiltinRules(printer_, &rc, &request, &snapshot, &set, nullptr, nullptr);
    if (c.outcome == 0 && c.start == 0) {
      EXPECT_EQ(status, CST_NO_RULE);
    } else {
      EXPECT_EQ(status, CST_OK);
      EXPECT_EQ(set.outcome, c.outcome);
    }
    cst_ResetChangeSet(&snapshot);
    cst_ResetChangeSet(&set);
  }
  cst_SetFaxBuild(false);
}

// Printers whose administrator configuration enforces secure print (job type 1) or nothing: the state question
// of the job-monitoring flag shows it disabled, naming the job type, only under the enforced job type.
TEST_F(SamplePrinter, AnEnforcedJobTypeDisablesTheMonitorFlag)
{
  struct Case {
    const char16_t* printer;
    const char* config;
    int status;
  };
  static const Case kCases[] = {
      {u"Locked", "[Mirel_C4520_MFP]\nSECURE_PRINT=on\n", CST_OK},
      {u"Open", "[Mirel_C4520_MFP]\nSECURE_PRINT=off\n", CST_NO_RULE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.config);
    folder_.Write(sampletest::kSampleConfig, c.config);
    HANDLE printer = folder_.Install(c.printer, u"MIRELSMP.DDD");
    ASSERT_NE(printer, nullptr);
    ctxtest::Context context(mdb_OpenDriverContext(printer));
    ASSERT_NE(context.p, nullptr);
    const ResolveContext rc{context.p, records_.settings.data(), records_.printerData.data()};
    const ChangeRequest request{1333, DDM_BOOL, nullptr};
    ChangeSet set;
    cst_InitChangeSet(&set);
    WORD room[kCstGroupRoom] = {};
    WORD* ids = room;
    WORD count = 0;
    EXPECT_EQ(cst_ApplyBuiltinRules(printer, &rc, &request, nullptr, &set, &ids, &count), c.status);
    if (c.status == CST_OK) {
      EXPECT_EQ(set.outcome, 15);
      ASSERT_EQ(count, 1);
      EXPECT_EQ(ids[0], 334);
    }
    cst_ResetChangeSet(&set);
  }
}

TEST_F(SamplePrinter, VerificationTakesTheRecheckOfAnAlwaysAnsweringRule)
{
  // 1284 answers 6 on the re-check, so verifying a proposed value reports outcome 0.
  EXPECT_EQ(Resolve(CST_MODE_VERIFY, 1284, 1), CST_OUTCOME_NONE);
  EXPECT_EQ(status_, CST_OK);
}

TEST_F(SamplePrinter, PosterGridAgainstTheZoomedDocument)
{
  struct Case {
    const char* name;
    LONG manualZoom;
    LONG zoom;
    int expected;
  };
  static const Case kCases[] = {
      {"fits", 1, 150, 0},
      {"a page to spare", 1, 100, CST_OUTCOME_GRID_TO_SPARE},
      {"too small", 1, 250, CST_OUTCOME_GRID_TOO_SMALL},
      {"fitted to the output paper", 0, 250, 0},
  };
  Put(296, 0x0202);
  Put(321, 1);
  Put(8, 9);
  Put(262, 267);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Put(1281, c.manualZoom);
    Put(263, c.zoom);
    const ResolveContext rc = Rc();
    WORD* related = nullptr;
    EXPECT_EQ(cst_CheckPosterSize(&rc, nullptr, &related), c.expected);
    if (c.expected != 0) {
      ASSERT_NE(related, nullptr);
      EXPECT_EQ(std::vector<WORD>(related, related + 5), (std::vector<WORD>{8, 262, 296, 1281, 263}));
      EXPECT_EQ(related[5], 0);
      GlobalFree(related);
    }
  }
  // The changed setting is left out of the related list and its proposed value is used.
  Put(1281, 1);
  Put(263, 150);
  const ResolveContext rc = Rc();
  const LONG zoom = 250;
  BYTE slot[8] = {};
  std::memcpy(slot, &zoom, sizeof zoom);
  const ChangeRequest request{263, DDM_USHORT, slot};
  WORD* related = nullptr;
  EXPECT_EQ(cst_CheckPosterSize(&rc, &request, &related), CST_OUTCOME_GRID_TOO_SMALL);
  ASSERT_NE(related, nullptr);
  EXPECT_EQ(std::vector<WORD>(related, related + 5), (std::vector<WORD>{8, 262, 296, 1281, 0}));
  GlobalFree(related);

  // The warning shows kind 17 for a grid too small; cancel undoes.
  msgrec::Installed recorder;
  msgrec::Get().answer = 1;
  EXPECT_EQ(cst_WarnPosterSize(nullptr, &rc, &request), CST_OUTCOME_CONFIRM);
  ASSERT_EQ(msgrec::Get().calls.size(), 1u);
  EXPECT_EQ(msgrec::Get().calls[0].kind, 17);
  EXPECT_EQ(msgrec::Get().calls[0].ids, (std::vector<WORD>{8, 262, 296, 1281}));
  msgrec::Get().answer = 0;
  EXPECT_EQ(cst_WarnPosterSize(nullptr, &rc, &request), CST_OUTCOME_GO_ON);
  EXPECT_EQ(cst_WarnPosterSize(nullptr, &rc, nullptr), CST_OUTCOME_GO_ON);  // zoom 150 fits
}

TEST_F(SamplePrinter, TurnedGridNeverTurnsTooSmallIntoToSpare)
{
  // A 1 x 2 grid on turned output pages; a wide custom document (3000 x 1000) on A4 output at 150 %: too wide
  // for the turned page (13) although a whole row would be left over.
  Put(296, CST_POSTER_TURNED_GRID);
  Put(321, 1);
  Put(1281, 1);
  Put(263, 150);
  Put(8, 256);
  Put(262, 9);
  Put(1863, 3000);
  Put(1864, 1000);
  const ResolveContext rc = Rc();
  EXPECT_EQ(cst_CheckPosterSize(&rc, nullptr, nullptr), CST_OUTCOME_GRID_TOO_SMALL);
  // At 50 % it fits across and leaves a row over.
  Put(263, 50);
  EXPECT_EQ(cst_CheckPosterSize(&rc, nullptr, nullptr), CST_OUTCOME_GRID_TO_SPARE);
}

TEST_F(SamplePrinter, StampFixProposalOffersTwoChoices)
{
  records_.SetText(297, u"Draft");
  const ResolveContext rc = Rc();
  const LONG paper = 308;
  BYTE slot[8] = {};
  std::memcpy(slot, &paper, sizeof paper);
  const ChangeRequest request{8, DDM_SHORT, slot};
  FixProposal proposal{};
  ASSERT_EQ(cst_BuildSpecialFixProposal(printer_, nullptr, &rc, &request, &proposal), CST_FIX_PROMPT);
  ASSERT_EQ(proposal.count, 2);
  ASSERT_NE(proposal.first, nullptr);
  ASSERT_NE(proposal.second, nullptr);
  EXPECT_EQ(proposal.items[0].id, 297);
  EXPECT_EQ(proposal.items[1].id, 299);
  for (WORD i = 0; i < proposal.count; ++i) {
    EXPECT_EQ(proposal.items[i].type, DDM_WSTR);
    EXPECT_EQ(proposal.items[i].size, 8);
    const WCHAR* text = nullptr;
    std::memcpy(&text, proposal.items[i].value, sizeof text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0);
  }
  cst_FreeFixProposal(&proposal);
  // Paper 9 is no special case of paper; another id is none at all.
  const LONG a4 = 9;
  std::memcpy(slot, &a4, sizeof a4);
  EXPECT_EQ(cst_BuildSpecialFixProposal(printer_, nullptr, &rc, &request, &proposal), CST_FIX_PROMPT);
  EXPECT_EQ(proposal.count, 0);
  const ChangeRequest other{15, DDM_SHORT, slot};
  EXPECT_EQ(cst_BuildSpecialFixProposal(printer_, nullptr, &rc, &other, &proposal), CST_FIX_NONE);
}

// The sample model's own constraint records, with the built-in rules, end to end.
TEST_F(SamplePrinter, ModelConstraintsEndToEnd)
{
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, LONG>> settings;
    WORD id;
    LONG value;
    SHORT outcome;
  };
  const std::vector<Case> cases = {
      {"staple refused for A5", {{8, 11}}, 320, 1, CST_OUTCOME_WARN_UNDO},
      {"staple on A4", {{8, 9}}, 320, 1, CST_OUTCOME_NONE},
      // A booklet the finisher cannot make is refused; without a finisher the staples are not offered at all.
      {"booklet without a booklet finisher", {{4359, 0}}, 321, 2, CST_OUTCOME_WARN_UNDO},
      {"staple without a finisher", {{8, 9}}, 320, 1, CST_OUTCOME_ERROR},
      {"booklet with a booklet finisher", {{4359, 5}}, 321, 2, CST_OUTCOME_NONE},
      {"long edge without the duplex unit", {{4103, 0}}, 16, 2, CST_OUTCOME_CONFIRM},
      {"long edge with the duplex unit", {{4103, 1}}, 16, 2, CST_OUTCOME_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [id, value] : c.settings) Put(id, value);
    EXPECT_EQ(Resolve(CST_MODE_ALL, c.id, c.value), c.outcome);
    EXPECT_EQ(status_, CST_OK);
  }
  Put(8, 11);
  EXPECT_EQ(Resolve(CST_MODE_ALL, 320, 1), CST_OUTCOME_WARN_UNDO);
  EXPECT_TRUE(Involved(8));
  EXPECT_TRUE(Involved(320));
}

// A model whose default for 8201 is on: the document monitor is enabled whenever its client answers.
constexpr const char* kMonitorModel = R"(
  {"type": 14, "id": 1, "name": "On", "value": {"t": 1, "v": 1}},
  {"type": 4, "id": 8201, "name": "Monitor", "listShape": 2, "default": 1, "options": [1]}
)";

int MonitorPresent() { return 1; }

class MonitorModel : public ::testing::Test {
 protected:
  MonitorModel() : pair_(mdbtest::Source(kMonitorModel)) {}
  void SetUp() override
  {
    ASSERT_EQ(pair_.status, MDB_OK);
    context_ = DriverContext{&pair_.model, &pair_.linked, nullptr, nullptr, nullptr};
  }
  void TearDown() override
  {
    cst_SetJobMonitorProbe(nullptr);
    cst_SetFaxBuild(false);
  }

  mdbtest::Pair pair_;
  DriverContext context_{};
  svc_test::Records records_;
};

// Turning the per-copy header flag 1333 on while 1321 is on asks for confirmation naming 1321 when the monitor
// is enabled; turning it off again after that pass closes it with 0; the fax build always answers 6.
TEST_F(MonitorModel, HeaderFlagBesideTheMonitorFlag)
{
  struct Case {
    const char* name;
    bool fax;
    bool client;
    LONG partner;
    LONG value;
    SHORT previous;
    int status;
    SHORT outcome;
    std::vector<WORD> ids;
  };
  const Case cases[] = {
      {"on beside 1321 with a monitor", false, true, 1, 1, 0, CST_OK, CST_OUTCOME_CONFIRM, {1321}},
      {"off again after that pass", false, true, 1, 0, CST_OUTCOME_CONFIRM, CST_OK, CST_OUTCOME_NONE, {}},
      {"off without a confirmation before", false, true, 1, 0, 0, CST_NO_RULE, 0, {}},
      {"on while 1321 is off", false, true, 0, 1, 0, CST_NO_RULE, 0, {}},
      {"on beside 1321 without the client", false, false, 1, 1, 0, CST_NO_RULE, 0, {}},
      {"fax build", true, true, 1, 1, 0, CST_OK, CST_OUTCOME_NOT_APPLICABLE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cst_SetFaxBuild(c.fax);
    cst_SetJobMonitorProbe(c.client ? MonitorPresent : nullptr);
    EXPECT_EQ(cst_IsJobMonitorEnabled(&context_), c.client ? 1 : 0);
    ctxtest::SetById(records_, 1321, c.partner);
    const ResolveContext rc{&context_, records_.settings.data(), records_.printerData.data()};
    const ChangeRequest request{1333, DDM_BOOL, &c.value};
    ChangeSet previous;
    ChangeSet set;
    cst_InitChangeSet(&previous);
    cst_InitChangeSet(&set);
    previous.outcome = c.previous;
    set.outcome = -1;
    WORD room[kCstGroupRoom] = {};
    WORD* ids = room;
    WORD count = 0;
    EXPECT_EQ(cst_ApplyBuiltinRules(nullptr, &rc, &request, &previous, &set, &ids, &count), c.status);
    EXPECT_EQ(set.outcome, c.status == CST_NO_RULE ? -1 : c.outcome);
    EXPECT_EQ(std::vector<WORD>(ids, ids + count), c.ids);
    cst_ResetChangeSet(&previous);
    cst_ResetChangeSet(&set);
  }
}

// An id list without its count is refused before any rule runs.
TEST_F(MonitorModel, AListWithoutItsCountIsAnError)
{
  const ResolveContext rc{&context_, records_.settings.data(), records_.printerData.data()};
  const ChangeRequest request{5138, DDM_BYTE, nullptr};
  ChangeSet set;
  cst_InitChangeSet(&set);
  set.outcome = -1;
  WORD room[kCstGroupRoom] = {};
  WORD* ids = room;
  EXPECT_EQ(cst_ApplyBuiltinRules(nullptr, &rc, &request, nullptr, &set, &ids, nullptr), CST_FAILED);
  EXPECT_EQ(set.outcome, -1);
  cst_ResetChangeSet(&set);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
