// Tests of whole-settings validation: the output-tray table, paper repair, job-type fallback, the finisher
// rule on a small model, the changed-settings message and the administrator's enforced values at the end.
#include "settings/settings_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "settings/default_settings.h"
#include "settings/option_lists.h"
#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/settings/message_recorder.h"
#include "tests/settings/sample_printer_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Works at three depths: the tray computation on a bare FinisherState, the finisher rule on a
// model of a few records, and the complete pass over a sample printer's settings. The complete
// pass goes through the fixture's Validate, which leaves the message text in text_, while an
// installed recorder stands in for the message builder and keeps its calls. MessageIds then reads
// from those calls which settings were named. A typical test writes values the printer cannot
// honour, validates, and checks the result code, the stored value and the named ids together. The
// last test builds a printer of its own, because it needs a configuration file that enforces a
// value.
TEST(OutputTray, ComputedFromDestinationAndFinisher)
{
  struct Case {
    const char* name;
    FinisherState state;
    WORD expected;
  };
  // Value-initialising the state leaves every other field zero, so a row names only the fields
  // that decide its tray.
  auto S = [](WORD destination, WORD finisher) {
    FinisherState s{};
    s.destination = destination;
    s.finisherType = finisher;
    return s;
  };
  // Takes the state by value, so the change lands on a copy and a whole row can be written as one
  // expression.
  auto With = [](FinisherState s, auto change) {
    change(s);
    return s;
  };
  // With a nonzero destination the destination decides: destination 1 gives 12 although finisher 4
  // is set. The rows with destination 0 leave the choice to the finisher and its options. Several
  // rows come in pairs that differ in one field: finisher 6 with hcsOption gives 28, and adding
  // binFlag brings it back to 1.
  const Case cases[] = {
      {"destination 1", S(1, 4), 12},
      {"destination 2", S(2, 4), 15},
      {"destination 4", S(4, 0), 3},
      {"destination 12", S(12, 0), 11},
      {"destination 13, second exit", With(S(13, 0), [](FinisherState& s) { s.secondExit = 1; }), 25},
      {"destination 13, no second exit", S(13, 0), 1},
      {"destination 14, finisher 5", S(14, 5), 23},
      {"destination 18", S(18, 4), 27},
      {"destination 16 keeps", S(16, 4), 1},
      {"finisher 0 with HCS", With(S(0, 0), [](FinisherState& s) { s.hcsOption = 1; }), 28},
      {"finisher 0 with second exit", With(S(0, 0), [](FinisherState& s) { s.secondExit = 1; }), 26},
      {"finisher 1, stapled", With(S(0, 1), [](FinisherState& s) { s.staple = 3; }), 12},
      {"finisher 1, 331 set", With(S(0, 1), [](FinisherState& s) { s.value331 = 1; }), 12},
      {"finisher 1, OCT on", With(S(0, 1), [](FinisherState& s) { s.value331 = 1; s.octOption = 1; }), 1},
      {"finisher 2 starts at 24", S(0, 2), 24},
      {"finisher 4, saddle", With(S(0, 4), [](FinisherState& s) { s.staple = 11; }), 21},
      {"finisher 4, booklet",
       With(S(0, 4), [](FinisherState& s) { s.layout = 2; s.bookletFinishing = TRUE; }), 21},
      {"finisher 6, 448 of 3", With(S(0, 6), [](FinisherState& s) { s.value448 = 3; }), 20},
      {"finisher 6, HCS", With(S(0, 6), [](FinisherState& s) { s.hcsOption = 1; }), 28},
      {"finisher 6, HCS and bin", With(S(0, 6), [](FinisherState& s) { s.hcsOption = 1; s.binFlag = TRUE; }), 1},
      {"finisher 7 plain", S(0, 7), 24},
      {"finisher 7 punched", With(S(0, 7), [](FinisherState& s) { s.punch = 1; }), 12},
      {"finisher 8 keeps", S(0, 8), 1},
      {"finisher 10", S(0, 10), 12},
      {"finisher 3", S(0, 3), 23},
      {"finisher 3 with capability 58", With(S(0, 3), [](FinisherState& s) { s.capability58 = TRUE; }), 24},
      {"finisher 5 stapled", With(S(0, 5), [](FinisherState& s) { s.staple = 1; }), 12},
  };
  for (const Case& c : cases) {
    // All rows share one expectation, so the trace is what names the failing row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cst_ComputeOutputTray(&c.state), c.expected);
  }
}

// A small model with capability bit 40 (element 0 of item 39, bit 8): output tray 3 fires a constraint whose
// action item turns punching off.
constexpr const char* kTrayRecords = R"(
  {"type": 14, "id": 1, "name": "Tray 3", "value": {"t": 3, "v": 3}, "constraints7": [1]},
  {"type": 14, "id": 2, "name": "Tray 1", "value": {"t": 3, "v": 1}},
  {"type": 4, "id": 266, "name": "Output", "listShape": 2, "default": 2, "options": [1, 2]},
  {"type": 7, "id": 1, "trigger": {"flags": 4, "mode": 0, "id": 266, "value": null},
   "further": [{"flags": 0, "mode": 1, "id": 341, "value": {"t": 8, "v": 0}}]}
)";

// Runs the rule twice on the same records, changing only the finisher type in 4359, so the
// difference between the two results comes from that type alone.
TEST(OutputTray, FinisherRuleWritesTheTrayAndAppliesItsConstraints)
{
  // 256 is bit 8 of the first element of item 39, which holds capability bits 32 to 63, hence 32 +
  // 8 = 40. The format version 8656 matters too: a model below 5632 has its item 39 read as zeros.
  mdbtest::Pair pair(mdbtest::Source(kTrayRecords, 8656, R"("items": {"26": 0, "39": [256, 0]})"));
  ASSERT_EQ(pair.status, MDB_OK);
  DriverContext context{&pair.model, &pair.linked, nullptr, nullptr, nullptr};
  svc_test::Records records;
  ctxtest::SetById(records, 7, 1);
  ctxtest::SetById(records, 295, 1);
  ctxtest::SetById(records, 444, 4);
  ctxtest::SetById(records, 266, 1);
  ctxtest::SetById(records, 341, 1);
  ctxtest::SetById(records, 4359, 15);
  // Finisher type 15 leaves the output tray untouched.
  ASSERT_EQ(cst_ApplyFinisherOutputTray(&context, records.settings.data(), records.printerData.data()), 1);
  // The return value was 1 here as well, so it reports that the rule ran without error, not that
  // the tray was changed.
  EXPECT_EQ(records.Get(266), 1);
  ctxtest::SetById(records, 4359, 0);
  ASSERT_EQ(cst_ApplyFinisherOutputTray(&context, records.settings.data(), records.printerData.data()), 1);
  // With 444 at 4 and no finisher, this is the same 3 that the table above expects for destination
  // 4.
  EXPECT_EQ(records.Get(266), 3);
  // Punching was set to 1 before. Only the constraint record linked from the "Tray 3" option
  // writes 0 here, so this shows that the rule applies constraints and does not merely store the
  // tray.
  EXPECT_EQ(records.Get(341), 0);
  EXPECT_EQ(cst_ApplyFinisherOutputTray(nullptr, records.settings.data(), records.printerData.data()), 0);
}

// Adds the message text to the sample printer's handle, context and records. The fixture owns
// text_, which is released with GlobalFree, and a test may read it only until its next Validate.
class Validation : public sampletest::SamplePrinterTest {
 protected:
  // Can be called repeatedly within one test, because it first releases the text of the call
  // before. It validates records_ in place, so a repaired value stays repaired for the next call.
  // The 712 is the message string id that the recorder later reports as the kind of the call.
  int Validate()
  {
    if (text_ != nullptr) GlobalFree(text_);
    // Without this reset, a call that left the pointer alone would have TearDown free the same
    // block a second time.
    text_ = nullptr;
    const UnitFlags units{};
    return cst_ValidateAllSettings(0, nullptr, printer_, context_.p, records_.settings.data(), nullptr,
                                   records_.printerData.data(), 712, &units, &text_);
  }
  void TearDown() override
  {
    if (text_ != nullptr) GlobalFree(text_);
  }
  // Stops at the first matching call, so after two validations under one recorder it still gives
  // the ids of the earlier message. An empty result means that no such message was built, or that
  // it named nothing.
  std::vector<WORD> MessageIds() const
  {
    for (const auto& call : msgrec::Get().calls) {
      if (call.name == "BuildChangedSettingsText") return call.ids;
    }
    return {};
  }

  WCHAR* text_ = nullptr;
};

// The baseline for the tests below: since untouched records pass without a change, whatever those
// tests see repaired comes from the values they put in.
TEST_F(Validation, DefaultsNeedNoChange)
{
  msgrec::Installed recorder;
  EXPECT_EQ(Validate(), CST_NOT_NEEDED);
  EXPECT_EQ(text_, nullptr);
  // When nothing was changed the message builder is not even asked for a text.
  EXPECT_TRUE(msgrec::Get().calls.empty());
  EXPECT_EQ(Validate(), CST_NOT_NEEDED);  // and stays so
}

TEST_F(Validation, UnknownPaperIsReplacedByTheDefaultAndNamed)
{
  msgrec::Installed recorder;
  // Read before the bad value overwrites it; the sample records start with the default paper, so
  // this is what the repair must bring back.
  const LONG original = Get(8);
  ctxtest::SetById(records_, 8, 999);
  EXPECT_EQ(Validate(), CST_CHANGED);
  EXPECT_EQ(Get(8), original);
  ASSERT_NE(text_, nullptr);
  // This is the recorder's fixed answer, not a real message, so the settings named have to be
  // checked through the ids.
  EXPECT_EQ(std::u16string(text_), u"changed");
  const std::vector<WORD> ids = MessageIds();
  // Searches the list instead of comparing it whole, because replacing the paper may change, and
  // so name, other settings as well.
  EXPECT_NE(std::find(ids.begin(), ids.end(), 8), ids.end());
  ASSERT_FALSE(msgrec::Get().calls.empty());
  EXPECT_EQ(msgrec::Get().calls[0].kind, 712);  // the caller's message string
  // An empty text means nothing to tell; a failed build is a failure.
  ctxtest::SetById(records_, 8, 999);
  // The unknown paper is written again before each run, because the run before has repaired it.
  // The same repair that gave CST_CHANGED now counts as not needed, since there is no text to
  // show.
  msgrec::Get().text = u"";
  EXPECT_EQ(Validate(), CST_NOT_NEEDED);
  ctxtest::SetById(records_, 8, 999);
  msgrec::Get().buildResult = 0;
  EXPECT_EQ(Validate(), CST_FAILED);
}

// A private job needs only a user text, while a secure job needs a user text and a passcode of at
// least the length in 4366. A job that lacks either goes back to type 0.
TEST_F(Validation, IncompleteSecureAndPrivateJobsFallBack)
{
  struct Case {
    const char* name;
    LONG jobType;
    const char16_t* user;
    const char16_t* passcode;
    LONG expected;
  };
  // Each secure row lacks one thing only: "1" has one character where four are asked for, and
  // "1234" is long enough, so there the empty user text decides. The private job with a user text
  // keeps type 2 although its passcode is empty.
  static const Case kCases[] = {
      {"private without user text", 2, u"", u"", 0},
      {"private with user text", 2, u"Ann", u"", 2},
      {"secure with a short passcode", 1, u"Ann", u"1", 0},
      {"secure without user text", 1, u"", u"1234", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row needs a recorder that starts empty, or the second row would still find the id named
    // by the first.
    msgrec::Installed recorder;
    ctxtest::SetById(records_, 4366, 4);  // the shortest passcode accepted
    ctxtest::SetById(records_, 334, c.jobType);
    records_.SetText(5129, c.user);
    records_.SetText(5130, c.passcode);
    const int result = Validate();
    EXPECT_EQ(Get(334), c.expected);
    const std::vector<WORD> ids = MessageIds();
    // No row starts with job type 0, so an expected 0 always stands for a change, and exactly then
    // the setting must be named.
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 334) != ids.end(), c.expected == 0);
    EXPECT_EQ(result, c.expected == 0 ? CST_CHANGED : CST_NOT_NEEDED);
  }
}

// Checks both directions on setting 16: value 2 falls to 1 while 4103 says that the unit is
// missing, and stays 2 once the unit is there.
TEST_F(Validation, TwoSidedWithoutTheDuplexUnitIsRepaired)
{
  // The model's kind-8 record of "long edge" writes one-sided printing when the duplex unit is missing.
  ctxtest::SetById(records_, 4103, 0);
  ctxtest::SetById(records_, 16, 2);
  msgrec::Installed recorder;
  EXPECT_EQ(Validate(), CST_CHANGED);
  EXPECT_EQ(Get(16), 1);
  const std::vector<WORD> ids = MessageIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 16), ids.end());
  // With the unit installed two-sided printing stays.
  ctxtest::SetById(records_, 4103, 1);
  // Has to be set again, because the first validation left one-sided printing in the record.
  ctxtest::SetById(records_, 16, 2);
  EXPECT_EQ(Validate(), CST_NOT_NEEDED);
  EXPECT_EQ(Get(16), 2);
}

// Settings that arrive with a record (a favourite, an imported file, an older DEVMODE) are brought to what the
// installed options allow, and each setting changed is named: the finishing of a printer without a finisher, a
// booklet on a finisher that makes none, colour on a printer set to black and white, a tray that is not fitted.
// Settings the options allow stay, and name nothing.
TEST_F(Validation, WhatTheInstalledOptionsCannotDoIsTakenBackAndNamed)
{
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, LONG>> device;    // installed options
    std::vector<std::pair<WORD, LONG>> settings;  // the settings that arrived
    // An empty list is itself an expectation: the result must be CST_NOT_NEEDED and every setting
    // that arrived must keep its value.
    std::vector<std::pair<WORD, LONG>> expected;  // after the validation
  };
  // Most refusals stand beside a row where the option lets the value through: 261 in setting 265
  // falls to 258 with 4108 at 0 and stays with 4108 at 1. On the black-and-white printer colour 2
  // becomes 1, but automatic colour 0 is left alone.
  const Case cases[] = {
      {"finishing without a finisher",
       {{4359, 0}},
       {{320, 1}, {341, 2}, {448, 2}, {331, 2}, {266, 21}},
       {{320, 0}, {341, 0}, {448, 0}, {331, 0}, {266, 12}}},
      {"the same finishing with a finisher", {{4359, 2}}, {{320, 1}, {341, 2}, {448, 2}, {331, 2}}, {}},
      {"a booklet on a finisher without the booklet unit", {{4359, 2}}, {{321, 2}}, {{321, 0}}},
      {"a booklet on the booklet finisher", {{4359, 5}}, {{321, 2}}, {}},
      {"colour on a black-and-white printer", {{5202, 1}}, {{270, 2}}, {{270, 1}}},
      {"automatic colour on a black-and-white printer", {{5202, 1}}, {{270, 0}}, {}},
      {"the high-capacity tray and the side tray not fitted", {{4362, 0}, {4108, 0}}, {{265, 257}}, {{265, 258}}},
      {"the side tray not fitted", {{4108, 0}}, {{265, 261}}, {{265, 258}}},
      {"the side tray fitted", {{4108, 1}}, {{265, 261}}, {}},
      {"the third tray without its feeder", {{4357, 1}}, {{265, 2}}, {{265, 258}}},
  };
  // Validation repairs the records in place and the rows switch device options, so each row has to
  // start again from this copy.
  const svc_test::Records defaults = records_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    records_ = defaults;
    for (const auto& [id, value] : c.device) Put(id, value);
    for (const auto& [id, value] : c.settings) Put(id, value);
    msgrec::Installed recorder;
    EXPECT_EQ(Validate(), c.expected.empty() ? CST_NOT_NEEDED : CST_CHANGED);
    const std::vector<WORD> ids = MessageIds();
    // Each expected setting must hold its new value and also be named. Further named ids are not
    // refused, so a row lists what must be taken back, not everything that may change.
    for (const auto& [id, value] : c.expected) {
      EXPECT_EQ(Get(id), value) << id;
      EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    }
    if (c.expected.empty()) {
      for (const auto& [id, value] : c.settings) EXPECT_EQ(Get(id), value) << id;
    }
  }
}

// Only the zoom varies between the rows. At 150 the poster fits, which gives result 12 and no
// text; 250 and 100 give 11 with message kinds 19 and 18.
TEST_F(Validation, PosterWarningTextIsSizedByItsLength)
{
  ctxtest::SetById(records_, 296, 0x0202);
  ctxtest::SetById(records_, 321, 1);
  ctxtest::SetById(records_, 1281, 1);
  ctxtest::SetById(records_, 8, 9);
  ctxtest::SetById(records_, 262, 267);
  msgrec::Installed recorder;
  struct Case {
    const char* name;
    LONG zoom;
    int result;
    int kind;
    size_t chars;
  };
  static const Case kCases[] = {
      {"fits", 150, 12, 0, 0},
      {"too small, long text", 250, 11, 19, 700},
      {"to spare, short text", 100, 11, 18, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One recorder serves all rows, so its calls are cleared to let the count further down speak
    // for this row alone.
    msgrec::Get().calls.clear();
    msgrec::Get().text = std::u16string(c.chars, u'x');
    ctxtest::SetById(records_, 263, c.zoom);
    WCHAR* text = nullptr;
    EXPECT_EQ(cst_BuildPosterWarningText(nullptr, printer_, context_.p, records_.settings.data(),
                                         records_.printerData.data(), nullptr, &text),
              c.result);
    // Without a warning nothing is allocated, so there is no text to compare or to free.
    if (c.result != 11) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), msgrec::Get().text);
    // The block has at least this size even for the five-character text, while the comparison
    // above shows that the 700 characters come back uncut.
    EXPECT_GE(GlobalSize(text), kCstPosterTextBytes);
    GlobalFree(text);
    ASSERT_EQ(msgrec::Get().calls.size(), 1u);
    EXPECT_EQ(msgrec::Get().calls[0].kind, c.kind);
  }
}

TEST_F(Validation, MissingArgumentsFail)
{
  // An address that is never read. It is not null so that finding null after the failed call
  // proves the function cleared the output, which lets a caller test the pointer after any result.
  WCHAR* text = reinterpret_cast<WCHAR*>(1);
  EXPECT_EQ(cst_ValidateAllSettings(0, nullptr, nullptr, context_.p, records_.settings.data(), nullptr,
                                    records_.printerData.data(), 0, nullptr, &text),
            CST_FAILED);
  EXPECT_EQ(text, nullptr);
  // Here everything is valid except the output pointer itself, and that alone makes the call fail.
  EXPECT_EQ(cst_ValidateAllSettings(0, nullptr, printer_, context_.p, records_.settings.data(), nullptr,
                                    records_.printerData.data(), 0, nullptr, nullptr),
            CST_FAILED);
}

TEST(ValidationEnforced, AdministratorValuesWinEvenAfterAFailure)
{
  ctxtest::DriverFolder folder;
  folder.Write("SMALL.cfg", ctxtest::FixtureText("enforce_hide_dim.cfg"));
  HANDLE printer = folder.Install(u"Locked", folder.WriteModel(ctxtest::SmallModel(8)));
  ASSERT_NE(printer, nullptr);
  ctxtest::Context context(mdb_OpenDriverContext(printer));
  ASSERT_NE(context.p, nullptr);
  // If no configuration had been loaded, nothing would be enforced and the checks below would
  // prove nothing about it.
  ASSERT_NE(context.p->config, nullptr);
  struct Case {
    const char* name;
    bool valid;  // orientation and pages set, so the position codes translate
  };
  for (const Case& c : {Case{"valid settings", true}, Case{"positions that do not translate", false}}) {
    SCOPED_TRACE(c.name);
    svc_test::Records records;
    ctxtest::SetById(records, 8, 9);
    ctxtest::SetById(records, 16, 1);
    // These two settings are the only difference between the rows; leaving them out is what makes
    // the validation fail.
    if (c.valid) {
      ctxtest::SetById(records, 7, 1);
      ctxtest::SetById(records, 295, 1);
    }
    WCHAR* text = nullptr;
    const int result = cst_ValidateAllSettings(0, nullptr, printer, context.p, records.settings.data(), nullptr,
                                               records.printerData.data(), 0, nullptr, &text);
    if (text != nullptr) GlobalFree(text);
    // Enforcing changes setting 16 from 1 to 2 in both rows, yet the valid row reports
    // CST_NOT_NEEDED: an enforced value is not counted as a repair.
    EXPECT_EQ(result, c.valid ? CST_NOT_NEEDED : CST_FAILED);
    EXPECT_EQ(records.Get(16), 2);  // enforced by the configuration
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
