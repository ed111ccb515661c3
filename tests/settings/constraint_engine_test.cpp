// Tests of the constraint engine: change-set lists and ranking, typed comparison, and the resolution of
// changes against small model databases built for each constraint kind, connective and paper-fit kind.
#include "settings/constraint_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/settings/services_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Tests the engine from its parts up to whole decisions: the id lists and outcome of a change set,
// then the comparison of two typed values, then changes resolved against the records in kRecords.
// The Engine fixture loads those records, fills the current settings and offers Resolve, which
// proposes a value and leaves the status, the fired record ids and the involved setting ids in
// members. A test therefore writes the current settings first, calls Resolve, and reads the
// members before the next call replaces them. The last test runs the action items of records
// directly, without resolving a change.
std::vector<WORD> Ids(const WORD* entries, WORD count) { return std::vector<WORD>(entries, entries + count); }

// ---- Change sets ------------------------------------------------------------------------------------------------

TEST(ChangeSet, ListGrowsOnTheHeapInStepsOfFiveAndCopiesWhole)
{
  // The set has built-in room for eight ids per list as used here; the ninth id moves the list to
  // a heap block with room for 8 + 5 = 13.
  ChangeSet* set = cst_CreateChangeSet();
  ASSERT_NE(set, nullptr);
  for (WORD id = 1; id <= 8; ++id) ASSERT_EQ(cst_ChangeSetAddId(0, set, id), 0);
  EXPECT_EQ(set->fired7.entries, set->fired7.room);
  ASSERT_EQ(cst_ChangeSetAddId(0, set, 9), 0);
  WORD* heap = set->fired7.entries;
  EXPECT_NE(heap, set->fired7.room);
  // Room for 13: entries 10-13 stay in the same block, the 14th moves it.
  for (WORD id = 10; id <= 13; ++id) ASSERT_EQ(cst_ChangeSetAddId(0, set, id), 0);
  EXPECT_EQ(set->fired7.entries, heap);
  // The list is exactly full at 13 ids here, yet adding a present id still succeeds and leaves the
  // count alone.
  ASSERT_EQ(cst_ChangeSetAddId(0, set, 9), 0);  // already present: nothing added
  EXPECT_EQ(set->fired7.count, 13);
  ASSERT_EQ(cst_ChangeSetAddId(0, set, 14), 0);
  // The heap pointer is only compared from here on. The block it names was given up when the list
  // grew, so it must not be read.
  EXPECT_NE(set->fired7.entries, heap);

  ChangeSet* copy = cst_CreateChangeSet();
  ASSERT_NE(copy, nullptr);
  // The first argument picks the list: 0 is fired7 and 1 is fired8. The call with 2 further down
  // is refused with 1 and adds nothing that needs undoing.
  ASSERT_EQ(cst_ChangeSetAddId(1, set, 77), 0);
  set->outcome = 5;
  // The source now has one list on the heap and one in its own room, so the copy is tested for
  // both. It needs a heap block of its own, because the source is reset next and both sets are
  // freed separately.
  ASSERT_EQ(cst_CopyChangeSet(copy, set), 0);
  EXPECT_EQ(copy->outcome, 5);
  EXPECT_EQ(Ids(copy->fired7.entries, copy->fired7.count), Ids(set->fired7.entries, set->fired7.count));
  EXPECT_EQ(Ids(copy->fired8.entries, copy->fired8.count), std::vector<WORD>{77});
  EXPECT_EQ(copy->fired8.entries, copy->fired8.room);  // the copy's small list points at its own room
  // A reset set stays valid: its list is empty and points back at the built-in room, and the set
  // itself must still be freed.
  cst_ResetChangeSet(set);
  EXPECT_EQ(set->fired7.count, 0);
  EXPECT_EQ(set->fired7.entries, set->fired7.room);
  EXPECT_EQ(cst_ChangeSetAddId(2, set, 1), 1);
  EXPECT_EQ(cst_FreeChangeSet(set), 1);
  EXPECT_EQ(cst_FreeChangeSet(copy), 1);
  EXPECT_EQ(cst_FreeChangeSet(nullptr), 0);
}

TEST(ChangeSet, ZeroTerminatedAppendKeepsRoomForTheTerminator)
{
  // The capacity of 4 includes the terminating zero, so three ids fit. The second 5 reports
  // success without taking a place; 5, 6 and 7 then fill the list, and 8 is refused with 0.
  WORD list[4] = {};
  EXPECT_EQ(cst_AppendUniqueId(5, list, 4), 1);
  EXPECT_EQ(cst_AppendUniqueId(5, list, 4), 1);
  EXPECT_EQ(cst_AppendUniqueId(6, list, 4), 1);
  EXPECT_EQ(cst_AppendUniqueId(7, list, 4), 1);
  EXPECT_EQ(cst_AppendUniqueId(8, list, 4), 0);
  EXPECT_EQ(list[3], 0);
  EXPECT_EQ(list[2], 7);
}

// Codes are ranked by a weight and not by their number: 10 beats 13, and 6 beats 7. Candidates 0
// and 16 never replace a code already held, and the order in which 3 and 7 arrive makes no
// difference.
TEST(ChangeSet, HigherWeightWins)
{
  struct Case {
    const char* name;
    std::vector<int> codes;
    SHORT expected;
  };
  static const std::vector<Case> kCases = {
      {"3 then 7", {3, 7}, 7},
      {"7 then 3", {7, 3}, 7},
      {"9 and 4", {4, 9}, 9},
      {"0 never changes", {3, 0}, 3},
      {"0 on empty stays 0", {0}, 0},
      {"unknown candidate", {3, 16}, 3},
      {"10 outweighs 13", {13, 10}, 10},
      {"6 above all", {1, 6, 7}, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChangeSet set;
    cst_InitChangeSet(&set);
    // Codes are offered one after the other, so each candidate competes with the winner so far.
    for (int code : c.codes) cst_KeepHigherPriorityCode(&set, code);
    EXPECT_EQ(set.outcome, c.expected);
  }
  ChangeSet set;
  cst_InitChangeSet(&set);
  set.outcome = 42;  // a current code outside the table weighs 0
  cst_KeepHigherPriorityCode(&set, 4);
  EXPECT_EQ(set.outcome, 4);
}

// ---- Comparison -------------------------------------------------------------------------------------------------

TEST(CompareTypedValues, OperatorsByType)
{
  struct Case {
    const char* name;
    int op;
    WORD cvType;
    LONG cv;
    WORD svType;
    LONG sv;
    int expected;
  };
  // The condition's value stands on the left of the operator: operator 3 with 10 against 5 asks
  // whether 10 > 5. The type decides the sign, so -1 < 1 holds for shorts, while 0xFFFF < 1 fails
  // for unsigned shorts. Integers of different widths are compared by value, but a BOOL against an
  // integer is a type mismatch, and a BOOL allows no ordering.
  static const Case kCases[] = {
      {"greater holds", 3, DDM_SHORT, 10, DDM_SHORT, 5, CST_CMP_HOLDS},
      {"greater fails", 3, DDM_SHORT, 10, DDM_SHORT, 15, CST_CMP_FAILS},
      {"signed", 5, DDM_SHORT, -1, DDM_SHORT, 1, CST_CMP_HOLDS},
      {"unsigned", 5, DDM_USHORT, 0xFFFF, DDM_USHORT, 1, CST_CMP_FAILS},
      {"at least equal", 4, DDM_LONG, 7, DDM_LONG, 7, CST_CMP_HOLDS},
      {"at most", 6, DDM_BYTE, 3, DDM_BYTE, 4, CST_CMP_HOLDS},
      {"differs", 2, DDM_ULONG, 1, DDM_ULONG, 2, CST_CMP_HOLDS},
      {"equal by default", 7, DDM_SHORT, 4, DDM_SHORT, 4, CST_CMP_HOLDS},
      {"operator 9", 9, DDM_SHORT, 4, DDM_SHORT, 4, CST_CMP_NOT_ALLOWED},
      {"operator 13+", 0x20, DDM_SHORT, 4, DDM_SHORT, 4, CST_CMP_NOT_ALLOWED},
      {"only the low byte", 0x103, DDM_SHORT, 10, DDM_SHORT, 5, CST_CMP_HOLDS},
      {"bool less", 5, DDM_BOOL, 1, DDM_BOOL, 0, CST_CMP_NOT_ALLOWED},
      {"bool equal", 1, DDM_BOOL, 1, DDM_BOOL, 1, CST_CMP_HOLDS},
      {"integer widths differ", 1, DDM_BYTE, 1, DDM_USHORT, 1, CST_CMP_HOLDS},
      {"unsigned byte against short", 3, DDM_BYTE, 200, DDM_SHORT, -1, CST_CMP_HOLDS},
      {"types differ", 1, DDM_BOOL, 1, DDM_USHORT, 1, CST_CMP_TYPES_DIFFER},
      {"font records", 1, DDM_LOGFONT, 1, DDM_LOGFONT, 1, CST_CMP_NOT_COMPARABLE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BYTE cv[8] = {};
    BYTE sv[8] = {};
    // The low bytes of the number come first in the buffer, so a narrower type finds its value at
    // the start, and the zeroed rest cannot disturb a wider read.
    std::memcpy(cv, &c.cv, sizeof c.cv);
    std::memcpy(sv, &c.sv, sizeof c.sv);
    EXPECT_EQ(cst_CompareTypedValues(c.op, c.cvType, cv, c.svType, sv), c.expected);
  }
  BYTE sv[8] = {};
  EXPECT_EQ(cst_CompareTypedValues(1, DDM_SHORT, nullptr, DDM_SHORT, sv), CST_CMP_MISSING);
  // Texts: the condition's text against a slot holding the setting's text pointer; case matters.
  const WCHAR* text = u"Abc";
  std::memcpy(sv, &text, sizeof text);
  EXPECT_EQ(cst_CompareTypedValues(1, DDM_WSTR, u"Abc", DDM_WSTR, sv), CST_CMP_HOLDS);
  EXPECT_EQ(cst_CompareTypedValues(1, DDM_WSTR, u"abc", DDM_WSTR, sv), CST_CMP_FAILS);
  // The whole text counts: "Ab" differs from "Abc" although it is its beginning. Ordering
  // operators are not allowed on texts, as the next check shows.
  EXPECT_EQ(cst_CompareTypedValues(2, DDM_WSTR, u"Ab", DDM_WSTR, sv), CST_CMP_HOLDS);
  EXPECT_EQ(cst_CompareTypedValues(3, DDM_WSTR, u"Abc", DDM_WSTR, sv), CST_CMP_NOT_ALLOWED);
}

// ---- Resolution on small models ---------------------------------------------------------------------------------

// Features: staple 320 (option 1 refused on A5 by record 7/1), punch 341 (option 1 tied to record 7/2 with the
// connectives P or Q, then R and S), duplex 16 (long edge needs the duplex unit 4103, record 8/1), layout 321
// (value 2 fires records 7/3 and 7/4 with codes 3 and 7; value 3 a record skipped in mode 1), output tray 266
// (value 20: an always-firing record whose action items write 320 = 0 and the default marker into 8), tray 265
// (paper-fit kind 1 with code 10) and paper 8 (custom size: kind 4 with code 13).
constexpr const char* kRecords = R"(
  {"type": 17, "id": 1, "w1": 42, "l1": 42, "w2": 42, "l2": 42},
  {"type": 17, "id": 2, "w1": 1480, "l1": 2100, "w2": 1480, "l2": 2100},
  {"type": 17, "id": 3, "w1": 2100, "l1": 2970, "w2": 2100, "l2": 2970},
  {"type": 17, "id": 4, "w1": 900, "l1": 1400, "w2": 3000, "l2": 4500},
  {"type": 17, "id": 5, "w1": 1000, "l1": 1500, "w2": 2500, "l2": 3500},
  {"type": 17, "id": 6, "w1": 1500, "l1": 2000, "w2": 2200, "l2": 3000},
  {"type": 10, "id": 11, "name": "A5", "sizeRange": 2, "printRange": 2, "marginRange": 1},
  {"type": 10, "id": 9, "name": "A4", "sizeRange": 3, "printRange": 3, "marginRange": 1},
  {"type": 10, "id": 256, "name": "Custom", "sizeRange": 4, "printRange": 5, "marginRange": 1},
  {"type": 5, "id": 259, "name": "Tray 1", "range": 6, "papers": [9, 11, 262], "rules": [3, 3, 3]},
  {"type": 5, "id": 260, "name": "Tray 2", "range": 6, "papers": [9, 11], "rules": [3, 3]},
  {"type": 14, "id": 1, "name": "A4", "linkedType": 10, "linkedId": 9, "value": {"t": 2, "v": 9}},
  {"type": 14, "id": 2, "name": "A5", "linkedType": 10, "linkedId": 11, "value": {"t": 2, "v": 11}},
  {"type": 14, "id": 3, "name": "Custom", "linkedType": 10, "linkedId": 256, "value": {"t": 2, "v": 256},
   "constraints7": [5]},
  {"type": 4, "id": 8, "name": "Paper", "listShape": 2, "default": 1, "options": [1, 2, 3]},
  {"type": 14, "id": 10, "name": "No staple", "value": {"t": 8, "v": 0}},
  {"type": 14, "id": 11, "name": "Staple", "value": {"t": 8, "v": 1}, "constraints7": [1]},
  {"type": 4, "id": 320, "name": "Staple", "listShape": 2, "default": 1, "options": [10, 11]},
  {"type": 14, "id": 12, "name": "Punch", "value": {"t": 8, "v": 1}, "constraints7": [2]},
  {"type": 4, "id": 341, "name": "Punch", "listShape": 2, "default": 1, "options": [12]},
  {"type": 14, "id": 13, "name": "Long edge", "value": {"t": 2, "v": 2}, "constraints8": [1]},
  {"type": 4, "id": 16, "name": "Duplex", "listShape": 2, "default": 1, "options": [13]},
  {"type": 14, "id": 14, "name": "Booklet", "value": {"t": 8, "v": 2}, "constraints7": [3, 4]},
  {"type": 14, "id": 15, "name": "Other", "value": {"t": 8, "v": 3}, "constraints7": [6]},
  {"type": 4, "id": 321, "name": "Layout", "listShape": 2, "default": 1, "options": [14, 15]},
  {"type": 14, "id": 16, "name": "Finisher tray", "value": {"t": 3, "v": 20}, "constraints7": [7]},
  {"type": 4, "id": 266, "name": "Output", "listShape": 2, "default": 1, "options": [16, 20]},
  {"type": 14, "id": 17, "name": "Tray 1", "linkedType": 5, "linkedId": 259, "value": {"t": 3, "v": 259},
   "constraints7": [8]},
  {"type": 14, "id": 18, "name": "Tray 2", "linkedType": 5, "linkedId": 260, "value": {"t": 3, "v": 260},
   "constraints7": [8]},
  {"type": 4, "id": 265, "name": "Source", "listShape": 2, "default": 1, "options": [17, 18]},
  {"type": 7, "id": 1, "trigger": {"flags": 2, "mode": 0, "id": 320, "value": null},
   "conditions": [{"flags": 0, "mode": 1, "id": 8, "value": {"t": 2, "v": 11}, "op": 3}]},
  {"type": 7, "id": 2, "trigger": {"flags": 7, "mode": 0, "id": 341, "value": null},
   "conditions": [{"flags": 0, "mode": 1, "id": 8, "value": {"t": 2, "v": 11}, "op": 2},
                  {"flags": 0, "mode": 1, "id": 16, "value": {"t": 2, "v": 3}, "op": 3},
                  {"flags": 0, "mode": 1, "id": 263, "value": {"t": 3, "v": 50}, "op": 0},
                  {"flags": 0, "mode": 1, "id": 262, "value": {"t": 3, "v": 9}, "op": 4}]},
  {"type": 7, "id": 3, "trigger": {"flags": 3, "mode": 0, "id": 321, "value": null}},
  {"type": 7, "id": 4, "trigger": {"flags": 7, "mode": 0, "id": 321, "value": null}},
  {"type": 7, "id": 5, "trigger": {"flags": 4109, "mode": 0, "id": 8, "value": null}},
  {"type": 7, "id": 6, "trigger": {"flags": 521, "mode": 0, "id": 321, "value": null},
   "conditions": [{"flags": 0, "mode": 1, "id": 16, "value": {"t": 2, "v": 1}, "op": 4}]},
  {"type": 14, "id": 20, "name": "Side tray", "value": {"t": 3, "v": 21}, "constraints7": [10]},
  {"type": 7, "id": 10, "trigger": {"flags": 521, "mode": 1, "id": 266, "value": {"t": 3, "v": 99}}},
  {"type": 7, "id": 7, "trigger": {"flags": 4, "mode": 0, "id": 266, "value": null},
   "further": [{"flags": 0, "mode": 1, "id": 320, "value": {"t": 8, "v": 0}},
               {"flags": 0, "mode": 1, "id": 8, "value": {"t": 2, "v": 32769}}]},
  {"type": 7, "id": 8, "trigger": {"flags": 1034, "mode": 0, "id": 265, "value": null}},
  {"type": 8, "id": 1, "trigger": {"flags": 5, "mode": 1, "id": 4103, "value": {"t": 1, "v": 1}}},
  {"type": 14, "id": 19, "name": "Grid", "value": {"t": 3, "v": 5}, "constraints7": [9]},
  {"type": 4, "id": 296, "name": "Grid", "listShape": 2, "default": 1, "options": [19]},
  {"type": 4, "id": 263, "name": "Zoom", "listShape": 2, "default": 1, "options": [], "constraints7": [99]},
  {"type": 7, "id": 9, "trigger": {"flags": 7, "mode": 0, "id": 296, "value": null},
   "conditions": [{"flags": 0, "mode": 2, "id": 8, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 13, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 16, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 262, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 263, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 265, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 266, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 320, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 321, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 334, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 341, "value": {"t": 3, "v": 12345}, "op": 0},
                  {"flags": 0, "mode": 2, "id": 389, "value": {"t": 3, "v": 12345}, "op": 0}]}
)";

// Each test gets its own model pair and records. Resolve overwrites status_, involved_, fired7_
// and fired8_ on every call, so they describe the last call only.
class Engine : public ::testing::Test {
 protected:
  Engine() : pair_(mdbtest::Source(kRecords)) {}
  void SetUp() override
  {
    // A fatal assertion here stops the set-up before the context is pointed at a model that failed
    // to load.
    ASSERT_EQ(pair_.status, MDB_OK);
    // The context only borrows the two models. They live in pair_, which is declared before
    // context_ and so outlives it.
    context_ = DriverContext{&pair_.model, &pair_.linked, nullptr, nullptr, nullptr};
    // The starting values keep the punch rule quiet: paper 9 is not 11, duplex 1 is not 3, 263 is
    // not 50 and 262 is not 9. Tests call SetUp again to return to this state, but it rewrites
    // just the settings named here; others, such as 4103, keep what an earlier case wrote.
    records_.Set(8, DDM_SHORT, 9);
    records_.Set(262, DDM_USHORT, 267);
    records_.Set(265, DDM_USHORT, 259);
    records_.Set(16, DDM_SHORT, 1);
    records_.Set(263, DDM_USHORT, 100);
    Put(7, 1);    // portrait and one page per sheet: staple positions translate
    Put(295, 1);
  }
  LONG Get(WORD id)
  {
    const ResolveContext rc{&context_, records_.settings.data(), records_.printerData.data()};
    bool ok = false;
    // The null request makes this a read of the stored value, with no proposed change laid over
    // it.
    const LONG v = cst_ReadNumber(&rc, nullptr, id, &ok);
    EXPECT_TRUE(ok) << id;
    return v;
  }
  // Writes a number with the type the dictionary gives the setting.
  void Put(WORD id, LONG value) { ctxtest::SetById(records_, id, value); }
  // Resolves a proposed value (or a re-check with `recheck`) and answers the outcome; the result code and the
  // involved ids go to the members.
  SHORT Resolve(int mode, WORD id, WORD type, LONG value, bool recheck = false)
  {
    // A slot has eight bytes because a text value is passed as a pointer in it; a number uses just
    // its first bytes.
    BYTE slot[8] = {};
    std::memcpy(slot, &value, sizeof value);
    ChangeSet set;
    cst_InitChangeSet(&set);
    WORD* ids = nullptr;
    // A null slot in place of a value asks for a re-check of what the settings already hold.
    status_ = cst_ResolveChange(mode, kPrinter, &context_, records_.settings.data(), records_.printerData.data(),
                                nullptr, id, type, recheck ? nullptr : slot, &set, &ids, 0);
    involved_.clear();
    // The involved ids come back as a zero-terminated list that the caller must release with
    // GlobalFree; it stays null when there is nothing to report.
    for (WORD* p = ids; p != nullptr && *p != 0; ++p) involved_.push_back(*p);
    if (ids != nullptr) GlobalFree(ids);
    // Ids and outcome are copied out before the reset, because the reset empties both lists and
    // gives up any heap block behind them.
    fired7_ = Ids(set.fired7.entries, set.fired7.count);
    fired8_ = Ids(set.fired8.entries, set.fired8.count);
    const SHORT outcome = set.outcome;
    cst_ResetChangeSet(&set);
    return outcome;
  }

  // Must not be null, since cst_ResolveChange fails without a printer handle.
  static inline const HANDLE kPrinter = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1));
  mdbtest::Pair pair_;
  DriverContext context_{};
  svc_test::Records records_;
  int status_ = -1;
  std::vector<WORD> involved_;
  std::vector<WORD> fired7_;
  std::vector<WORD> fired8_;
};

// A text field that fills its bytes without a terminator is read up to the field's end, never into the bytes
// after it; a request's own text is taken whole.
TEST_F(Engine, TextValuesAreBoundedByTheirField)
{
  constexpr WORD kText = 297;  // the stamp name
  WORD type = 0, exchange = 0, area = 0;
  LONG width = 0, maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  // The lookup yields the address of the field inside the records and its size, which lets the
  // test fill it to the last byte.
  ASSERT_EQ(ddm_LookupSetting(kText, &type, &exchange, &width, &maxBytes, records_.settings.data(),
                              records_.printerData.data(), &field, &offset, &area),
            DDM_OK);
  ASSERT_EQ(type, DDM_WSTR);
  // The size is in bytes and a character takes two, so the field holds half as many characters.
  const size_t chars = static_cast<size_t>(maxBytes) / 2;
  const std::u16string full(chars, u'A');
  std::memcpy(field, full.data(), chars * 2);
  const char16_t after[] = u"BB";
  // The copy includes the terminator of "BB", so a read that ran past the field would end there
  // and return the A's followed by "BB", which the comparison below would catch.
  std::memcpy(field + chars * 2, after, sizeof after);  // what follows the field

  const ResolveContext rc{&context_, records_.settings.data(), records_.printerData.data()};
  CstValue value;
  ASSERT_EQ(cst_ReadBoundedValue(&rc, nullptr, kText, &value), CST_OK);
  EXPECT_EQ(value.type, DDM_WSTR);
  EXPECT_EQ(value.text, full);
  // For a text the slot holds an address, so it is first copied out as a pointer and then
  // followed.
  const WCHAR* inSlot = nullptr;
  std::memcpy(&inSlot, value.slot, sizeof inSlot);
  EXPECT_EQ(std::u16string(inSlot), full) << "the slot points at the terminated copy";

  const WCHAR* proposed = u"Proposed name";
  BYTE slot[8] = {};
  std::memcpy(slot, &proposed, sizeof proposed);
  // The request names the same setting as the read, so its text takes the place of the stored one,
  // which still holds the A's.
  const ChangeRequest request{kText, DDM_WSTR, slot};
  ASSERT_EQ(cst_ReadBoundedValue(&rc, &request, kText, &value), CST_OK);
  EXPECT_EQ(value.text, u"Proposed name");
}

TEST_F(Engine, ConditionAndKindsDecideTheOutcome)
{
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, LONG>> settings;  // {id, value} written first (types from the dictionary)
    WORD id;
    WORD type;
    LONG value;
    SHORT outcome;
  };
  // The tray rows follow from the record sizes. A4 is 2100 x 2970 and lies inside tray 1's range
  // of 1500-2200 x 2000-3000, whereas A5 is 1480 wide and misses the lower limit of 1500. In the
  // punch rows, 263 = 50 meets R, but 262 is still 267 from SetUp, so S fails and the group with
  // it.
  const std::vector<Case> cases = {
      {"staple on A5 refused", {{8, 11}}, 320, DDM_BYTE, 1, CST_OUTCOME_WARN_UNDO},
      {"staple on A4 fine", {}, 320, DDM_BYTE, 1, CST_OUTCOME_NONE},
      {"option without records", {}, 320, DDM_BYTE, 0, CST_OUTCOME_NONE},
      {"value not offered", {}, 320, DDM_BYTE, 7, CST_OUTCOME_NONE},
      {"long edge without the duplex unit", {}, 16, DDM_SHORT, 2, CST_OUTCOME_DEPENDENT},
      {"long edge with the duplex unit", {{4103, 1}}, 16, DDM_SHORT, 2, CST_OUTCOME_NONE},
      {"codes 3 and 7 give 7", {}, 321, DDM_BYTE, 2, CST_OUTCOME_CONFLICTING},
      {"P alone fires", {{8, 11}}, 341, DDM_BYTE, 1, CST_OUTCOME_CONFLICTING},
      {"Q alone fires", {{16, 3}}, 341, DDM_BYTE, 1, CST_OUTCOME_CONFLICTING},
      {"P, Q fail; R holds, S fails", {{263, 50}}, 341, DDM_BYTE, 1, CST_OUTCOME_NONE},
      {"R and S hold", {{263, 50}, {262, 9}}, 341, DDM_BYTE, 1, CST_OUTCOME_CONFLICTING},
      {"A4 fits tray 1", {}, 265, DDM_USHORT, 259, CST_OUTCOME_NONE},
      {"tray 2 has no custom range", {}, 265, DDM_USHORT, 260, 10},
      {"A5 too narrow for tray 1", {{8, 11}}, 265, DDM_USHORT, 259, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings back the base settings, so that paper 11 from one row does not reach the next. A
    // setting SetUp does not write must be set by each row that depends on it.
    SetUp();
    for (const auto& [id, value] : c.settings) Put(id, value);
    EXPECT_EQ(Resolve(CST_MODE_ALL, c.id, c.type, c.value), c.outcome);
    // The status tells whether the check ran and the outcome tells what it decided, so a refused
    // change still has status CST_OK.
    EXPECT_EQ(status_, CST_OK);
  }
}

TEST_F(Engine, FiredRecordsAndInvolvedIdsAreReported)
{
  records_.Set(8, DDM_SHORT, 11);
  EXPECT_EQ(Resolve(CST_MODE_ALL, 320, DDM_BYTE, 1), CST_OUTCOME_WARN_UNDO);
  EXPECT_EQ(fired7_, std::vector<WORD>{1});
  EXPECT_EQ(involved_, (std::vector<WORD>{8, 320}));  // the condition's setting, then the changed id
  // Each Resolve starts with a new change set, so record 7/1 from the previous call is gone from
  // fired7_.
  EXPECT_EQ(Resolve(CST_MODE_ALL, 16, DDM_SHORT, 2), CST_OUTCOME_DEPENDENT);
  EXPECT_EQ(fired8_, std::vector<WORD>{1});
  EXPECT_TRUE(fired7_.empty());
  EXPECT_EQ(Resolve(CST_MODE_ALL, 321, DDM_BYTE, 2), CST_OUTCOME_CONFLICTING);
  // Both fired records are listed in the order the option names them, although only the code of
  // 7/4 becomes the outcome.
  EXPECT_EQ(fired7_, (std::vector<WORD>{3, 4}));
}

TEST_F(Engine, PaperFitKindsCheckTheCustomSizes)
{
  // Kind 4 (paper 8): the custom size against its record's printable limits (1000-2500 x 1500-3500). Kind 1
  // (tray 265): the custom size against tray 1's custom range (1500-2200 x 2000-3000).
  constexpr WORD kCustomWidth = 1863;
  constexpr WORD kCustomLength = 1864;
  struct Case {
    const char* name;
    LONG width;
    LONG length;
    SHORT paperOutcome;
    SHORT trayOutcome;
  };
  // The width of 1450 tells the two checks apart: it is above the paper's minimum of 1000 but
  // below the tray's 1500. In the same way 950 is under both minimums, and 3600 is over both
  // maximum lengths, 3500 and 3000.
  static const Case kCases[] = {
      {"inside both", 2000, 2800, CST_OUTCOME_NONE, CST_OUTCOME_NONE},
      {"too narrow for both", 950, 2800, CST_OUTCOME_GRID_TOO_SMALL, 10},
      {"too long for both", 2000, 3600, CST_OUTCOME_GRID_TOO_SMALL, 10},
      {"fits the paper, not the tray", 1450, 2800, CST_OUTCOME_NONE, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // With paper 256 chosen the checks take the size from the two custom settings, not from a
    // fixed paper record.
    records_.Set(8, DDM_SHORT, 256);
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    // Called for the type alone: the test writes the width and the length with the type reported
    // for the width.
    ASSERT_EQ(ddm_GetSettingById(kCustomWidth, records_.settings.data(), records_.printerData.data(), &type, &size,
                                 slot),
              DDM_OK);
    records_.Set(kCustomWidth, type, c.width);
    records_.Set(kCustomLength, type, c.length);
    EXPECT_EQ(Resolve(CST_MODE_ALL, 8, DDM_SHORT, 256), c.paperOutcome);
    EXPECT_EQ(Resolve(CST_MODE_ALL, 265, DDM_USHORT, 259), c.trayOutcome);
    // The involved ids belong to the tray check, the later of the two calls, so the order of these
    // calls matters.
    if (c.trayOutcome != 0) {
      // The fixed ids of kind 1 are involved.
      for (WORD id : {262, 8, 265, 13}) EXPECT_NE(std::find(involved_.begin(), involved_.end(), id), involved_.end());
    }
  }
}

TEST_F(Engine, AGroupOfMoreThanTenHoldingConditionsKeepsEveryId)
{
  // Twelve and-joined conditions on twelve settings, all holding: the group's id list grows past its room.
  EXPECT_EQ(Resolve(CST_MODE_ALL, 296, DDM_USHORT, 5), CST_OUTCOME_CONFLICTING);
  // The ids repeat the conditions of record 7/9, each of which asks that its setting differ from
  // 12345. A condition added to or removed from that record needs the same change here.
  for (WORD id : {8, 13, 16, 262, 263, 265, 266, 320, 321, 334, 341, 389}) {
    EXPECT_NE(std::find(involved_.begin(), involved_.end(), id), involved_.end()) << id;
  }
  // The changed setting itself is appended after those its conditions name.
  EXPECT_EQ(involved_.back(), 296);
}

TEST_F(Engine, ModeExclusionsSkipRecords)
{
  // Record 7/6 has flags 0x209: code 9, not in mode 1 (its one condition holds).
  EXPECT_EQ(Resolve(CST_MODE_ALL, 321, DDM_BYTE, 3), CST_OUTCOME_GO_ON);
  // Setting 16 is 1 from SetUp, which meets the record's condition in all four calls, so the mode
  // alone makes the results differ.
  EXPECT_EQ(Resolve(CST_MODE_SWEEP, 321, DDM_BYTE, 3), CST_OUTCOME_GO_ON);
  EXPECT_EQ(Resolve(CST_MODE_VERIFY, 321, DDM_BYTE, 3), CST_OUTCOME_NONE);
  EXPECT_EQ(Resolve(CST_MODE_ONLY_3, 321, DDM_BYTE, 3), CST_OUTCOME_NONE);
  // Record 7/10 has no conditions: it fires at once, whatever its trigger value (99, not 21) and its mode flags.
  for (int mode : {CST_MODE_ALL, CST_MODE_VERIFY, CST_MODE_SWEEP}) {
    SCOPED_TRACE(mode);
    // Record 7/10 carries the same flags, 521 or 0x209, as record 7/6, so the missing conditions
    // are what let it fire under CST_MODE_VERIFY.
    EXPECT_EQ(Resolve(mode, 266, DDM_USHORT, 21), CST_OUTCOME_GO_ON);
    EXPECT_EQ(fired7_, std::vector<WORD>{10});
  }
  // A kind-8 record fires in every mode its flags allow.
  for (int mode : {CST_MODE_ALL, CST_MODE_VERIFY, CST_MODE_SWEEP}) {
    SCOPED_TRACE(mode);
    // Record 8/1 has flags 5, without the 0x200 bit that record 7/6 carries, and 4103 is not set
    // to 1, so the duplex unit is missing in each mode.
    EXPECT_EQ(Resolve(mode, 16, DDM_SHORT, 2), CST_OUTCOME_DEPENDENT);
  }
}

TEST_F(Engine, VerificationReportsAnAlreadyFailingValueAsOutcomeZero)
{
  // The current layout 2 fires code 7 on a re-check: verifying a proposed 3 takes the re-check's lists.
  records_.Set(321, DDM_BYTE, 2);
  // The ids 3 and 4 below come from the stored value 2. The proposed 3 would lead to record 7/6,
  // which does not appear, so the lists show which of the two values was judged.
  EXPECT_EQ(Resolve(CST_MODE_VERIFY, 321, DDM_BYTE, 3), CST_OUTCOME_NONE);
  EXPECT_EQ(status_, CST_OK);
  EXPECT_EQ(fired7_, (std::vector<WORD>{3, 4}));
  // A current value that passes lets the proposed value decide.
  records_.Set(321, DDM_BYTE, 0);
  // The model offers no layout option with the value 0, so the re-check finds no records and the
  // check goes on to the proposed 2.
  EXPECT_EQ(Resolve(CST_MODE_VERIFY, 321, DDM_BYTE, 2), CST_OUTCOME_CONFLICTING);
}

TEST_F(Engine, BadArgumentsAndFilters)
{
  ChangeSet set;
  cst_InitChangeSet(&set);
  // The value 1 is the staple option, the one with a rule attached, so the filter checks below
  // have something to leave out.
  BYTE slot[8] = {1};
  // The three calls lack the context, the printer and the change set in turn, with everything else
  // valid.
  EXPECT_EQ(cst_ResolveChange(0, kPrinter, nullptr, records_.settings.data(), records_.printerData.data(), nullptr,
                              320, DDM_BYTE, slot, &set, nullptr, 0),
            CST_FAILED);
  EXPECT_EQ(cst_ResolveChange(0, nullptr, &context_, records_.settings.data(), records_.printerData.data(), nullptr,
                              320, DDM_BYTE, slot, &set, nullptr, 0),
            CST_FAILED);
  EXPECT_EQ(cst_ResolveChange(0, kPrinter, &context_, records_.settings.data(), records_.printerData.data(), nullptr,
                              320, DDM_BYTE, slot, nullptr, nullptr, 0),
            CST_FAILED);
  // An id filter that names neither the changed id nor a companion: no model rule.
  records_.Set(8, DDM_SHORT, 11);
  // Filters are zero-terminated id lists. Paper is A5 at this point, so stapling would be refused;
  // an outcome of none shows that the filter kept the rule from being read.
  const WORD filter[] = {999, 0};
  // Starts as a non-null value, so the later null check proves that the call itself cleared the
  // pointer.
  WORD* ids = reinterpret_cast<WORD*>(1);
  EXPECT_EQ(cst_ResolveChange(0, kPrinter, &context_, records_.settings.data(), records_.printerData.data(), filter,
                              320, DDM_BYTE, slot, &set, &ids, 0),
            CST_OK);
  EXPECT_EQ(set.outcome, CST_OUTCOME_NONE);
  EXPECT_EQ(ids, nullptr);
  // Naming the changed setting lets its rule through again, and the same proposal is now refused.
  const WORD filter2[] = {320, 0};
  EXPECT_EQ(cst_ResolveChange(0, kPrinter, &context_, records_.settings.data(), records_.printerData.data(),
                              filter2, 320, DDM_BYTE, slot, &set, nullptr, 0),
            CST_OK);
  EXPECT_EQ(set.outcome, CST_OUTCOME_WARN_UNDO);
  // A reference to a constraint record the model lacks is a failed read, and no out list is handed out.
  ids = reinterpret_cast<WORD*>(1);
  // Setting 263 itself refers to record 7/99, which kRecords does not contain. The failure is
  // reported through the status, not as an outcome.
  EXPECT_EQ(cst_ResolveChange(0, kPrinter, &context_, records_.settings.data(), records_.printerData.data(), nullptr,
                              263, DDM_USHORT, nullptr, &set, &ids, 1),
            CST_FAILED);
  EXPECT_EQ(ids, nullptr);
  cst_ResetChangeSet(&set);
}

TEST_F(Engine, ActionItemsWriteValuesAndResolveDefaultMarkers)
{
  // Both targets start away from the values the record writes, 0 for setting 320 and A4 for
  // setting 8, so each write can be seen.
  Put(320, 1);
  records_.Set(8, DDM_SHORT, 11);
  const ResolveContext rc{&context_, records_.settings.data(), records_.printerData.data()};
  WORD room[kCstAppliedRoom] = {};
  // The list starts in the local array and is passed by address, so it can move when it outgrows
  // the array. The release at the end gets the array too, to tell the two apart.
  WORD* applied = room;
  WORD count = 0;
  const WORD ids[] = {7};
  ASSERT_EQ(cst_ApplyActionRecords(1, &rc, &applied, &count, 1, ids), CST_CHANGED);
  EXPECT_EQ(Get(320), 0);
  // 0x8001: the default of setting 8 (the model's first option, A4).
  EXPECT_EQ(Get(8), 9);
  // Ids are noted in the order of the record's items. The list and its count are carried into the
  // next call, which is how that call knows what has been applied.
  EXPECT_EQ(Ids(applied, count), (std::vector<WORD>{320, 8}));
  // Applied ids are skipped the second time (the record's flags are not exactly 3).
  Put(320, 1);
  ASSERT_EQ(cst_ApplyActionRecords(1, &rc, &applied, &count, 1, ids), CST_CHANGED);
  // The value 1 written just before survives because 320 is in the applied list, even though the
  // call again answers CST_CHANGED.
  EXPECT_EQ(Get(320), 1);
  // Record 7/3 exists but has no action items, which is reported as nothing to do; record 7/99
  // does not exist, and that is a failure.
  const WORD none[] = {3};
  EXPECT_EQ(cst_ApplyActionRecords(1, &rc, &applied, &count, 1, none), CST_NOT_NEEDED);
  const WORD missing[] = {99};
  EXPECT_EQ(cst_ApplyActionRecords(1, &rc, &applied, &count, 1, missing), CST_FAILED);
  cst_ReleaseIdList(kCstAppliedRoom, room, &applied, &count);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
