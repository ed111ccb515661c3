// The job settings snapshot and the layout decode over settings records built for each case, read through the
// renderer's binding of the real data-access library, and the snapshot of the sample printer's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/pipeline/lay_transform.h"
#include "render/pipeline/rset_access.h"
#include "render/pipeline/rset_snapshot.h"
#include "settings/process_services.h"
#include "settings/services_fixture.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// The low three bytes hold major, minor and patch, so 0x01020008 is 2.0.8 and 0x01010903 is 1.9.3.
// A later version is a larger number, and the values sit in pairs on either side of a limit the
// cases test: 2.0.8 against 2.0.7, 2.0.0 against 1.9.3, and 1.7.1 against 1.7.0.
constexpr DWORD kPdl208 = 0x01020008;
constexpr DWORD kPdl207 = 0x01020007;
constexpr DWORD kPdl200 = 0x01020000;
constexpr DWORD kPdl193 = 0x01010903;
constexpr DWORD kPdl171 = 0x01010701;
constexpr DWORD kPdl170 = 0x01010700;

// One setting to write before a decode. The default for raw lets a case be written as {16, 3},
// which goes through the library; {267, 9, true} goes straight into the bytes instead.
struct Setting {
  WORD id;
  LONG value;
  bool raw = false;  // a value the data-access library refuses to write, put into the record's bytes
};

// Capability words with bits set: a plain mask goes to word 0, CapBit(n) to bit n of the three words.
ModelCapabilities Caps(std::initializer_list<DWORD> arguments)
{
  // The braces zero all the words, so a capability that is not listed is off.
  ModelCapabilities caps{};
  for (DWORD a : arguments) {
    // An argument counts as a bit number only when all bits of CAPBIT_BASE are set in it. A plain
    // mask must therefore not contain that whole pattern, or its low 16 bits would be taken for a
    // number.
    if ((a & CAPBIT_BASE) == CAPBIT_BASE) {
      const DWORD n = a & 0xFFFF;
      // CapBit(45) gives 45 / 32 = 1 and 45 % 32 = 13, so it sets 0x2000 in words[1]. With three
      // words, n has to stay below 96.
      caps.words[n / 32] |= 1u << (n % 32);
    } else {
      caps.words[0] |= a;
    }
  }
  return caps;
}

// A settings pair read and written through the renderer's binding of the data-access library, which is
// installed beside a renderer module stand-in that names it.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The environment variable lets a run use a library from another directory; without it the
    // path fixed at build time applies.
    const char* d = std::getenv("MIREL_DRIVER_DIR");
    const std::string driverDir = d != nullptr ? d : MIREL_TEST_DRIVER_DIR;
    const std::string host = root_.Host(u"C:\\snap");
    std::filesystem::create_directories(host);
    // copy_file without options throws when the target already exists, so this relies on each test
    // getting a root directory of its own.
    std::filesystem::copy_file(driverDir + "/mireldm.so", host + "/mireldm.so");
    svc_test::WriteFile(host + "/mirelrd.dll",
                        svc_test::StringContainer({{RSET_LIBRARY_NAME_STRING, u"mireldm.so"}}));
    // Loading as a data file gives access to the resources without running any code, which is
    // enough here since the file holds nothing but strings.
    module_ = LoadLibraryExW(u"C:\\snap\\mirelrd.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    sys_ResetForTest();
    sys_SetModuleInstance(module_);
    // A failed assertion in SetUp makes GoogleTest skip the test body but still run TearDown, so
    // TearDown has to cope with a setup that stopped at any of these steps.
    ASSERT_EQ(rset_BindDataAccess(module_), 1);
  }
  // Undoes SetUp in reverse order. The loop releases however many uses of the library the test
  // still holds, including none when the setup stopped before the binding, so that the next test
  // binds afresh.
  void TearDown() override
  {
    while (rset_GetDataAccessUseCount() > 0) rset_ReleaseDataAccess();
    // The instance is cleared before the module is freed, so the handle does not stay registered
    // after it has become invalid.
    sys_SetModuleInstance(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
    sys_ResetForTest();
  }

  // Writes a number with the type the dictionary gives the setting.
  void Put(WORD id, LONG value)
  {
    // The first read is made only to learn the setting's type and size. Its value is discarded,
    // and the same type and size are then handed back with the new value.
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    ASSERT_EQ(rset_GetSettingById(id, settings_.data(), printerData_.data(), &type, &size, slot), DDM_OK) << id;
    // Clearing the slot removes the old value, so a type narrower than the slot leaves no stale
    // bytes behind the new one.
    std::memset(slot, 0, sizeof slot);
    ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
    // A failed ASSERT here ends only Put, not the test that called it. Records would go on with
    // the next setting, and the id in the message tells which write was refused.
    ASSERT_EQ(rset_SetSettingById(id, settings_.data(), printerData_.data(), type, size, slot), DDM_OK) << id;
  }
  // Puts a value the library refuses straight into the record, as a damaged record from outside would hold it:
  // the setting's bytes are found by writing 1 and then 2 through the library.
  void PutRaw(WORD id, LONG value)
  {
    // The library must accept both 1 and 2 for this setting, and the copies have to be taken
    // between the two writes, since the comparison relies on the records differing in this setting
    // alone.
    Put(id, 1);
    const std::vector<BYTE> settings = settings_;
    const std::vector<BYTE> printerData = printerData_;
    Put(id, 2);
    // A setting lives in one of the two records. If the settings record did not change between the
    // writes, the value is looked for in the printer data.
    std::vector<BYTE>* record = settings != settings_ ? &settings_ : &printerData_;
    const std::vector<BYTE>& before = settings != settings_ ? settings : printerData;
    // In little-endian order 1 and 2 differ in their lowest byte, which comes first, so the first
    // mismatch is the start of the value. For a two-byte setting the bytes go from 01 00 to 02 00.
    const auto at = std::mismatch(before.begin(), before.end(), record->begin()).first - before.begin();
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    ASSERT_EQ(rset_GetSettingById(id, settings_.data(), printerData_.data(), &type, &size, slot), DDM_OK) << id;
    // This also catches a write that changed neither record: mismatch then returns the end, the
    // offset equals the record's size, and adding the value's size goes past it.
    ASSERT_LE(static_cast<size_t>(at) + static_cast<size_t>(size), record->size()) << id;
    // Copies the low bytes of the LONG, which come first in little-endian order, so a 16-bit
    // setting takes the lower half of the value.
    std::memcpy(record->data() + at, &value, static_cast<size_t>(size));
    // Reading back through the library proves two things: the bytes were put in the right place,
    // and the library refuses the value only on writing, so the decoder under test really gets to
    // see it.
    ASSERT_EQ(rset_GetSettingById(id, settings_.data(), printerData_.data(), &type, &size, slot), DDM_OK) << id;
    ASSERT_EQ(ddm_TypedValueAsInt(type, slot), value) << id;
  }
  // The size is given in bytes and includes the terminator: "Arial" is (5 + 1) * 2 = 12 bytes, and
  // an empty text is still written as a 2-byte terminator.
  void PutText(WORD id, const std::u16string& text)
  {
    ASSERT_EQ(rset_SetSettingArgs(settings_.data(), printerData_.data(), id, DDM_WSTR,
                                  static_cast<LONG>((text.size() + 1) * sizeof(WCHAR)), text.c_str()),
              0)
        << id;
  }
  // Fresh zero-filled records holding the settings given, in order.
  void Records(std::initializer_list<Setting> base, const std::vector<Setting>& settings)
  {
    // Clearing both records keeps one case's settings from reaching the next, since a test runs
    // many cases on the same buffers.
    std::fill(settings_.begin(), settings_.end(), 0);
    std::fill(printerData_.begin(), printerData_.end(), 0);
    // The base goes first so that a case can override it: with a base of {16, 1}, a case listing
    // {16, 3} ends up with 3.
    for (const Setting& s : base) Put(s.id, s.value);
    for (const Setting& s : settings) {
      if (s.raw) {
        PutRaw(s.id, s.value);
      } else {
        Put(s.id, s.value);
      }
    }
  }

  svc_test::TempRoot root_;
  HMODULE module_ = nullptr;
  // The parentheses matter: they make a vector of that many zero bytes, where braces would make a
  // one-element vector holding the number.
  std::vector<BYTE> settings_ = std::vector<BYTE>(svc_test::kSettingsBytes);
  std::vector<BYTE> printerData_ = std::vector<BYTE>(svc_test::kPrinterDataBytes);
};

// One expected field: its name, how to read it and its value.
template <typename Record>
struct Expect {
  const char* field;
  // A plain function pointer is enough because the lambdas from SNAP and LAY capture nothing, and
  // it keeps the table rows simple aggregates.
  LONG (*get)(const Record&);
  LONG value;
};
// Expands to two initialisers, the name and the reader, so {SNAP(sides), 2} fills all three
// members of Expect. The argument may be an element such as triState[0], which is then also the
// text shown on failure. The cast to LONG lets signed and unsigned fields share one table.
#define SNAP(f) #f, [](const PrintSettingsSnapshot& s) { return static_cast<LONG>(s.f); }
#define LAY(f) #f, [](const LayLayoutState& l) { return static_cast<LONG>(l.f); }

// EXPECT_EQ lets the loop go on, so one run reports all wrong fields of a record. An empty list
// checks nothing, which the layout cases use when only the failure matters. A braced list passed
// as the second argument takes no part in deduction; Record then comes from the first.
template <typename Record>
void CheckFields(const Record& record, const std::vector<Expect<Record>>& expected)
{
  for (const Expect<Record>& e : expected) EXPECT_EQ(e.get(record), e.value) << e.field;
}

// One row of a snapshot table. The expected fields are compared even when result is -1, so a row
// can also state how far the decode got before it failed.
struct SnapshotCase {
  const char* name;
  std::vector<Setting> settings;
  ModelCapabilities caps;
  DWORD pdl;
  int result;
  std::vector<Expect<PrintSettingsSnapshot>> expected;
};

// Builds the snapshot of each case from a one-sided record with both stamp texts and the case's settings.
class SnapshotCaseTest : public SnapshotTest {
 protected:
  template <size_t N>
  void RunCases(const SnapshotCase (&cases)[N])
  {
    for (const SnapshotCase& c : cases) {
      SCOPED_TRACE(c.name);
      // One-sided is the starting point because a duplex value outside the known ones makes the
      // whole snapshot fail; a case that is about duplex overrides it.
      Records({{16, 1}}, c.settings);
      // Both texts are needed before any stamp field is set, so they are written for each case. As
      // a result a case with no stamp settings at all yields stampBelow 1, which the row "stamps
      // below" relies on.
      PutText(297, u"CONFIDENTIAL");
      PutText(299, u"Arial");
      // A new zeroed record for each case, so that a field expected as 0 cannot hold something
      // from the case before.
      PrintSettingsSnapshot s{};
      EXPECT_EQ(rset_BuildSnapshot(&s, c.pdl, settings_.data(), printerData_.data(), &c.caps), c.result);
      // The version is expected in the record on failure too, so it has to be stored before the
      // settings are decoded.
      EXPECT_EQ(s.pdlVersion, c.pdl);
      CheckFields(s, c.expected);
    }
  }
};

// Most rows set a few settings and name only the fields these affect. Several rows switch on 1350
// and 4103, which alone give per-page duplex, and then add one thing that must clear it: a poster,
// N-up, slip sheets, form registration or job type 3.
TEST_F(SnapshotCaseTest, DecodesEachSettingIntoItsFields)
{
  const ModelCapabilities none{};
  // Both bits are needed for the driver to collate. A later row gives only 0x10000 with the same
  // copies and settings and expects jobCollation 0.
  const ModelCapabilities collateByDriver = Caps({0x20000, 0x10000});
  // Some settings pack two numbers. For 5126 the low byte is the tone value and the high byte its
  // kind: 0x0142 gives 0x42 and kind 1, while kind 4 clears the tone. Poster size 258 is 0x0102, 2
  // columns and 1 row; 515 is 0x0203, which is not among the known sizes, so the poster is dropped
  // together with its cut marks.
  const SnapshotCase cases[] = {
      {"dmDuplex 3 is two-sided", {{16, 3}}, none, kPdl208, 0, {{SNAP(sides), 2}}},
      {"dmDuplex 2 is two-sided", {{16, 2}}, none, kPdl208, 0, {{SNAP(sides), 2}}},
      {"dmDuplex 1 is one-sided", {}, none, kPdl208, 0, {{SNAP(sides), 1}, {SNAP(plainLayout), 1}}},
      {"dmDuplex 4 fails after the fields before it",
       {{16, 4}, {12, 5}, {270, 2}},
       none, kPdl208, -1,
       {{SNAP(copies), 5}, {SNAP(colourMode), 2}, {SNAP(sides), 0}, {SNAP(nup), 0}, {SNAP(plainLayout), 0}}},
      {"N-up 3 becomes 1", {{295, 3}}, none, kPdl208, 0, {{SNAP(nup), 1}}},
      {"N-up 8 stays", {{295, 8}}, none, kPdl208, 0, {{SNAP(nup), 8}}},
      {"ColorMode 3 with near grey decides per page",
       {{270, 3}, {1289, 1}}, none, kPdl208, 0, {{SNAP(colourMode), 0}, {SNAP(nearGrey), 1}}},
      {"ColorMode 3 alone is colour", {{270, 3}}, none, kPdl208, 0, {{SNAP(colourMode), 2}, {SNAP(nearGrey), 0}}},
      {"ColorMode 1 is monochrome", {{270, 1}}, none, kPdl208, 0, {{SNAP(colourMode), 1}}},
      {"tone with colour decided per page",
       {{4129, 1}, {5153, 1}, {5126, 0x0142}},
       none, kPdl208, 0,
       {{SNAP(tone), 1}, {SNAP(toneValue), 0x42}, {SNAP(toneKind), 1}}},
      {"tone kind 2", {{4129, 1}, {5153, 1}, {5126, 0x02FF}}, none, kPdl208, 0,
       {{SNAP(tone), 1}, {SNAP(toneValue), 0xFF}, {SNAP(toneKind), 2}}},
      {"tone kind 4 clears the tone",
       {{4129, 1}, {5153, 1}, {5126, 0x0442}},
       none, kPdl208, 0,
       {{SNAP(tone), 0}, {SNAP(toneValue), 0}, {SNAP(toneKind), 0}}},
      {"no tone in colour", {{270, 2}, {4129, 1}, {5153, 1}, {5126, 0x0142}}, none, kPdl208, 0, {{SNAP(tone), 0}}},
      {"poster 258 is 2 columns by 1 row",
       {{321, 1}, {296, 258}, {1285, 1}, {1350, 1}, {4103, 1}},
       none, kPdl208, 0,
       {{SNAP(poster), 1}, {SNAP(posterColumns), 2}, {SNAP(posterRows), 1}, {SNAP(cutMarks), 1},
        {SNAP(perPageDuplex), 0}}},
      {"poster 1028 is 4 by 4", {{321, 1}, {296, 1028}}, none, kPdl208, 0,
       {{SNAP(poster), 1}, {SNAP(posterColumns), 4}, {SNAP(posterRows), 4}, {SNAP(cutMarks), 0}}},
      {"a poster size outside the table clears the poster",
       {{321, 1}, {296, 515}, {1285, 1}},
       none, kPdl208, 0,
       {{SNAP(poster), 0}, {SNAP(posterColumns), 0}, {SNAP(posterRows), 0}, {SNAP(cutMarks), 0}}},
      {"booklet folded by the printer defers the prologue",
       {{321, 2}, {446, 1}, {4364, 3}, {1328, 1}, {262, 267}},
       Caps({0x4000000}), kPdl208, 0,
       {{SNAP(booklet), 1}, {SNAP(bookletKind), 1}, {SNAP(bookletValue), 3}, {SNAP(printerFolded), 1},
        {SNAP(deferPrologue), 1}, {SNAP(samePaper), 0}, {SNAP(plainLayout), 0}}},
      {"folding by setting 465 where the model says so",
       {{321, 2}, {446, 1}, {1328, 1}, {465, 1}},
       Caps({0x4000000, CapBit(45)}), kPdl208, 0, {{SNAP(printerFolded), 0}, {SNAP(deferPrologue), 0}}},
      {"setting 465 of 2 folds",
       {{321, 2}, {446, 1}, {465, 2}}, Caps({0x4000000, CapBit(45)}), kPdl208, 0, {{SNAP(printerFolded), 1}}},
      {"booklet kind 2 takes setting 323",
       {{321, 2}, {446, 2}, {323, 4}, {4364, 3}, {1328, 1}},
       Caps({0x4000000}), kPdl208, 0,
       {{SNAP(bookletKind), 2}, {SNAP(bookletValue), 4}, {SNAP(printerFolded), 0}}},
      {"booklet kind 5 is kind 0", {{321, 2}, {446, 5}}, none, kPdl208, 0,
       {{SNAP(booklet), 1}, {SNAP(bookletKind), 0}, {SNAP(bookletValue), 0}}},
      {"job type 3 has no booklet on such models",
       {{321, 2}, {446, 1}, {4364, 3}, {334, 3}},
       Caps({CapBit(42)}), kPdl208, 0,
       {{SNAP(booklet), 0}, {SNAP(bookletKind), 0}, {SNAP(plainLayout), 1}, {SNAP(jobType), 3}}},
      {"per-page duplex from 2.0.8", {{1350, 1}, {4103, 1}}, none, kPdl208, 0, {{SNAP(perPageDuplex), 1}}},
      {"no per-page duplex below 2.0.8", {{1350, 1}, {4103, 1}}, none, kPdl207, 0, {{SNAP(perPageDuplex), 0}}},
      {"no per-page duplex without the duplex unit", {{1350, 1}}, none, kPdl208, 0, {{SNAP(perPageDuplex), 0}}},
      {"N-up clears per-page duplex, same paper and plain layout",
       {{1350, 1}, {4103, 1}, {295, 2}, {262, 267}},
       none, kPdl208, 0,
       {{SNAP(perPageDuplex), 0}, {SNAP(samePaper), 0}, {SNAP(plainLayout), 0}}},
      {"same paper", {{262, 267}}, none, kPdl208, 0, {{SNAP(samePaper), 1}, {SNAP(plainLayout), 1}}},
      {"slip sheets clear per-page duplex",
       {{1350, 1}, {4103, 1}, {1313, 1}}, none, kPdl208, 0, {{SNAP(slipSheet), 1}, {SNAP(perPageDuplex), 0}}},
      {"slip sheet copies", {{1313, 1}, {441, 1}}, none, kPdl208, 0, {{SNAP(slipSheet), 2}}},
      {"form registration clears per-page duplex and defers the prologue",
       {{1350, 1}, {4103, 1}, {336, 1}, {339, 1}},
       none, kPdl208, 0,
       {{SNAP(formRegistration), 1}, {SNAP(formOverlay), 1}, {SNAP(perPageDuplex), 0}, {SNAP(deferPrologue), 1}}},
      {"job type 3 clears per-page duplex", {{1350, 1}, {4103, 1}, {334, 3}}, none, kPdl208, 0,
       {{SNAP(perPageDuplex), 0}}},
      {"tri-state values below 1.7.1", {{1293, 1}, {1294, 1}}, none, kPdl170, 0,
       {{SNAP(triState[0]), -1}, {SNAP(triState[1]), -1}}},
      {"tri-state values from 1.7.1", {{1293, 1}}, none, kPdl171, 0, {{SNAP(triState[0]), 1}, {SNAP(triState[1]), 0}}},
      {"stamps on top", {{1288, 1}, {1286, 1}, {1287, 1}}, none, kPdl208, 0,
       {{SNAP(stampOnTop), 1}, {SNAP(stampBelow), 0}, {SNAP(stampFirstPageOnly), 1}, {SNAP(stampPattern), 1}}},
      {"stamps below", {}, none, kPdl208, 0, {{SNAP(stampOnTop), 0}, {SNAP(stampBelow), 1}}},
      {"copies collated by the driver are stored",
       {{12, 3}, {18, 1}, {8205, static_cast<LONG>(kPdl200)}},
       collateByDriver, kPdl208, 0,
       {{SNAP(copies), 3}, {SNAP(collate), 1}, {SNAP(jobCollation), 1}, {SNAP(storePages), 1}}},
      {"one copy needs no collation",
       {{12, 1}, {18, 1}, {8205, static_cast<LONG>(kPdl200)}},
       collateByDriver, kPdl208, 0, {{SNAP(jobCollation), 0}, {SNAP(storePages), 0}}},
      {"the device collates", {{12, 3}, {18, 1}, {8205, static_cast<LONG>(kPdl200)}}, Caps({0x10000}), kPdl208, 0,
       {{SNAP(collate), 1}, {SNAP(jobCollation), 0}}},
      {"reverse order stores the pages", {{1312, 1}}, none, kPdl208, 0, {{SNAP(reverseOrder), 1}, {SNAP(storePages), 1}}},
      {"setting 1343 stops colour processing and stores the pages", {{1343, 1}}, none, kPdl208, 0,
       {{SNAP(setting1343), 1}, {SNAP(colourProcessing), 0}, {SNAP(storePages), 1}}},
      {"plain job", {}, none, kPdl208, 0,
       {{SNAP(colourProcessing), 1}, {SNAP(storePages), 0}, {SNAP(deferPrologue), 0}, {SNAP(capabilityFlag), 0}}},
      {"job type, capability flag and the plain settings",
       {{334, 2}, {1320, 1}, {383, 1}, {387, 1}, {326, 257}, {344, 1028}, {1334, 1}},
       Caps({0x40000}), kPdl208, 0,
       {{SNAP(jobType), 2}, {SNAP(setting1320), 1}, {SNAP(borderless), 1}, {SNAP(userMargins), 1},
        {SNAP(setting326), 257}, {SNAP(setting344), 1028}, {SNAP(pageCopy), 1}, {SNAP(capabilityFlag), 1}}},
      {"job type 5 is 0", {{334, 5}}, none, kPdl208, 0, {{SNAP(jobType), 0}}},
  };
  // Passed as an array so that the number of rows is deduced; a new row needs no count changed.
  RunCases(cases);
}

// The texts differ from case to case here, so this test writes its own records instead of using
// RunCases, which gives each case the same two texts.
TEST_F(SnapshotTest, StampNeedsBothTexts)
{
  struct Case {
    const char* name;
    std::u16string first;
    std::u16string second;
    DWORD stamped;
  };
  const Case cases[] = {
      {"both texts", u"DRAFT", u"Arial", 1},
      {"empty second text", u"DRAFT", u"", 0},
      {"empty first text", u"", u"Arial", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting 1288 stays off, so a stamp can only be placed below the page. 1286 and 1287 are on
    // in all cases, which leaves the texts as the only reason for the fields to be 0.
    Records({{16, 1}}, {{1286, 1}, {1287, 1}});
    PutText(297, c.first);
    PutText(299, c.second);
    PrintSettingsSnapshot s{};
    // A null capability pointer is accepted and the snapshot still succeeds, unlike a null
    // settings record.
    ASSERT_EQ(rset_BuildSnapshot(&s, kPdl208, settings_.data(), printerData_.data(), nullptr), 0);
    EXPECT_EQ(s.stampOnTop, 0u);
    EXPECT_EQ(s.stampBelow, c.stamped);
    EXPECT_EQ(s.stampFirstPageOnly, c.stamped);
    EXPECT_EQ(s.stampPattern, c.stamped);
  }
}

// Two sources compete for the cover. With the capability, 404, 407 and 1340 decide and the banner
// settings are ignored: the first row sets tray 9 in 333 and still expects 3. Without it, 332 and
// 333 decide. The separator sheets are consecutive ids from 1834, so 1843 lands in entry 9 and
// 1853 in entry 19.
TEST_F(SnapshotCaseTest, CoverInsertAndSeparatorSheets)
{
  // Bit 38 is bit 6 of words[1], that is 0x40. The last row adds bit 42, with which job type 3
  // turns the cover, insert and separator sheets off again.
  const ModelCapabilities sheets = Caps({CapBit(38)});
  const SnapshotCase cases[] = {
      {"cover from its tray", {{404, 1}, {407, 3}, {1340, 1}, {332, 1}, {333, 9}}, sheets, kPdl208, 0,
       {{SNAP(coverMode), 1}, {SNAP(coverTray), 3}}},
      {"cover tray 264 is a separate sheet", {{404, 1}, {407, 264}, {1340, 1}}, sheets, kPdl208, 0,
       {{SNAP(coverMode), 2}, {SNAP(coverTray), 264}}},
      {"cover without setting 1340", {{404, 1}, {407, 3}}, sheets, kPdl208, 0, {{SNAP(coverMode), 2}}},
      {"cover settings need the capability", {{404, 1}, {407, 3}, {332, 1}, {333, 5}}, {}, kPdl208, 0,
       {{SNAP(coverMode), 1}, {SNAP(coverTray), 5}}},
      {"banner 2 from PDL 2.0.0", {{332, 2}, {333, 5}}, {}, kPdl200, 0, {{SNAP(coverMode), 2}, {SNAP(coverTray), 5}}},
      {"banner 2 below PDL 2.0.0", {{332, 2}}, {}, kPdl193, 0, {{SNAP(coverMode), 0}}},
      {"banner 3 is none", {{332, 3}}, {}, kPdl208, 0, {{SNAP(coverMode), 0}}},
      {"insert and separator sheets",
       {{405, 1}, {408, 4}, {406, 1}, {409, 6}, {1834, 1}, {1843, 5}, {1853, 9}},
       sheets, kPdl208, 0,
       {{SNAP(insertSheet), 1}, {SNAP(insertTray), 4}, {SNAP(separator), 1}, {SNAP(separatorTray), 6},
        {SNAP(separatorSheets[0]), 1}, {SNAP(separatorSheets[9]), 5}, {SNAP(separatorSheets[19]), 9},
        {SNAP(separatorSheets[1]), 0}}},
      {"insert sheets need the capability", {{405, 1}, {408, 4}, {406, 1}, {1834, 1}}, {}, kPdl208, 0,
       {{SNAP(insertSheet), 0}, {SNAP(insertTray), 0}, {SNAP(separator), 0}, {SNAP(separatorSheets[0]), 0}}},
      {"job type 3 has none on such models",
       {{334, 3}, {404, 1}, {407, 3}, {1340, 1}, {405, 1}, {406, 1}},
       Caps({CapBit(38), CapBit(42)}), kPdl208, 0,
       {{SNAP(coverMode), 0}, {SNAP(insertSheet), 0}, {SNAP(separator), 0}}},
  };
  RunCases(cases);
}

// Switches and values run in parallel: switch 1296 + i lets the value of 351 + i into item i.
// Switch 1300 is i = 4, so the 9 in setting 355 reaches annotationItems[4]. An item whose switch
// is off is -1, even if its value is set.
TEST_F(SnapshotCaseTest, AnnotationItemsFollowTheirSwitches)
{
  // The booklet flag needs this capability, setting 321 at 2 and one page a side all at once; the
  // last two rows each take away one of them.
  const ModelCapabilities booklets = Caps({CapBit(53)});
  const SnapshotCase cases[] = {
      {"none on", {{351, 7}}, {}, kPdl208, 0,
       {{SNAP(annotation), 0}, {SNAP(annotationInBooklet), 0}, {SNAP(annotationItems[0]), -1},
        {SNAP(annotationItems[5]), -1}}},
      {"second and fifth on",
       {{1297, 1}, {352, 7}, {1300, 1}, {355, 9}, {351, 4}},
       {}, kPdl208, 0,
       {{SNAP(annotation), 1}, {SNAP(annotationItems[0]), -1}, {SNAP(annotationItems[1]), 7},
        {SNAP(annotationItems[2]), -1}, {SNAP(annotationItems[3]), -1}, {SNAP(annotationItems[4]), 9},
        {SNAP(annotationItems[5]), -1}}},
      {"in a booklet of one page a side", {{1296, 1}, {321, 2}, {295, 1}}, booklets, kPdl208, 0,
       {{SNAP(annotation), 1}, {SNAP(annotationInBooklet), 1}}},
      {"not with N-up", {{1296, 1}, {321, 2}, {295, 2}}, booklets, kPdl208, 0, {{SNAP(annotationInBooklet), 0}}},
      {"not without the capability", {{1296, 1}, {321, 2}, {295, 1}}, {}, kPdl208, 0,
       {{SNAP(annotationInBooklet), 0}}},
  };
  RunCases(cases);
}

// A rebuild at a new page group keeps what the document start and the escapes put into the record, and
// leaves nothing of the last decode behind.
TEST_F(SnapshotTest, RebuildKeepsTheEscapeFieldsAndRedecodesTheRest)
{
  // The capability is the same for both builds, so the insert and separator fields can only go
  // back to 0 because the second decode clears them.
  const ModelCapabilities sheets = Caps({CapBit(38)});
  // Turns on settings that the second set of records leaves out. 1339 asks for application data,
  // but appValue is still all zero, so nothing counts as captured yet.
  Records({{16, 1}}, {{1339, 1}, {405, 1}, {408, 4}, {406, 1}, {1834, 3}, {321, 1}, {296, 514}});
  PrintSettingsSnapshot s{};
  ASSERT_EQ(rset_BuildSnapshot(&s, kPdl208, settings_.data(), printerData_.data(), &sheets), 0);
  EXPECT_EQ(s.capturedAppData, 0u) << "no application value yet";
  EXPECT_EQ(s.separatorSheets[0], 3);

  const std::u16string name = u"Quarterly report";
  // The terminator is copied as well, since the comparison below reads the name up to the first
  // zero.
  std::memcpy(s.documentName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  s.escapeLock = SNAP_LOCK_BATCH_ENDED;
  s.escapeValue = 0x1234;
  // Only a recognisable number to compare after the rebuild; it does not refer to an open printer.
  s.printer = reinterpret_cast<HANDLE>(0x10);
  // The mark is put in element 7 and not in the first, so a test of the first element alone would
  // not notice that a value is present.
  s.appValue[7] = 1;
  // Keeps 1339 and drops the rest. The snapshot itself is deliberately not cleared, because what
  // survives in it is the point of the test.
  Records({{16, 1}}, {{1339, 1}});
  ASSERT_EQ(rset_BuildSnapshot(&s, kPdl208, settings_.data(), printerData_.data(), &sheets), 0);
  EXPECT_EQ(std::u16string(s.documentName), name);
  EXPECT_EQ(s.escapeLock, SNAP_LOCK_BATCH_ENDED);
  EXPECT_EQ(s.escapeValue, 0x1234u);
  EXPECT_EQ(s.printer, reinterpret_cast<HANDLE>(0x10));
  // The same setting gave 0 in the first build; the difference is the element marked above.
  // Captured data in turn makes the job store its pages and hold back the prologue, as the next
  // two lines expect.
  EXPECT_EQ(s.capturedAppData, 1u);
  EXPECT_EQ(s.storePages, 1u);
  EXPECT_EQ(s.deferPrologue, 1u);
  EXPECT_EQ(s.insertSheet, 0u);
  EXPECT_EQ(s.insertTray, 0);
  EXPECT_EQ(s.separator, 0u);
  EXPECT_EQ(s.separatorSheets[0], 0);
  EXPECT_EQ(s.poster, 0u);
  EXPECT_EQ(s.posterColumns, 0);
}

// The output record and the settings record are required by each decoder, and the layout also
// needs the snapshot. The printer data and the capabilities may be null.
TEST_F(SnapshotTest, MissingRecordsAreRefused)
{
  PrintSettingsSnapshot s{};
  LayLayoutState l{};
  EXPECT_EQ(rset_BuildSnapshot(nullptr, kPdl208, settings_.data(), printerData_.data(), nullptr), -1);
  EXPECT_EQ(rset_BuildSnapshot(&s, kPdl208, nullptr, printerData_.data(), nullptr), -1);
  EXPECT_EQ(rset_DecodeCoverSheets(&s, nullptr, nullptr), -1);
  EXPECT_EQ(rset_DecodeAnnotations(nullptr, settings_.data(), nullptr), -1);
  EXPECT_EQ(rset_DecodeLayout(&l, nullptr, settings_.data(), nullptr), -1);
  EXPECT_EQ(rset_DecodeLayout(nullptr, &s, settings_.data(), nullptr), -1);

  // Without PrinterData the settings kept there read as off.
  Records({{16, 1}}, {{1350, 1}, {4103, 1}, {4129, 1}, {5153, 1}});
  // The snapshot succeeds with a null printer data pointer. With that record present, the case
  // table expects perPageDuplex 1 from the same 1350 and 4103, so the 0 below comes from the
  // record not being passed.
  ASSERT_EQ(rset_BuildSnapshot(&s, kPdl208, settings_.data(), nullptr, nullptr), 0);
  EXPECT_EQ(s.perPageDuplex, 0u);
  EXPECT_EQ(s.tone, 0u);
}

// Setting 1332 decides whether the offered version is used. When it is off, or there are no
// records to read it from, the result falls back to the lowest version.
TEST_F(SnapshotTest, PdlVersionOfTheJob)
{
  Records({}, {{1332, 1}});
  EXPECT_EQ(rset_ChoosePdlVersion(kPdl208, settings_.data(), printerData_.data()), kPdl208);
  Records({}, {{1332, 0}});
  EXPECT_EQ(rset_ChoosePdlVersion(kPdl208, settings_.data(), printerData_.data()), kSnapPdlLowest);
  EXPECT_EQ(rset_ChoosePdlVersion(kPdl208, nullptr, nullptr), kSnapPdlLowest);
}

// Like SnapshotCase but without a PDL version, because the layout cases are all built for 2.0.8. A
// row that expects -1 may leave its field list empty.
struct LayoutCase {
  const char* name;
  std::vector<Setting> settings;
  ModelCapabilities caps;
  int result;
  std::vector<Expect<LayLayoutState>> expected;
};

// Cell rotation depends on grid and orientation together. One portrait page gives 0 and a
// landscape one 1; eight portrait pages in 2 by 4 cells give 1, and 32 landscape pages in 4 by 8
// cells give 0 again. A change to either rule has to keep all four.
TEST_F(SnapshotTest, LayoutDecodeChecksRangesAndBuildsGrids)
{
  // Many rows stand in pairs at a limit: scale 25 and 400 pass while 24 and 401 fail, page order 6
  // passes and 7 fails, rotation 3 passes and 4 fails. Other values out of range fall back to 0
  // instead, such as output-bin rule 5 and offset mode 3. Binding 9 is written raw because the
  // library would refuse it.
  const LayoutCase cases[] = {
      {"plain portrait page", {}, {}, 0,
       {{LAY(rotate180), 0}, {LAY(duplexBinding), 0}, {LAY(bindingEdge), 0}, {LAY(scaling), 0}, {LAY(scale), 100},
        {LAY(nupCount), 1}, {LAY(nupColumns), 1}, {LAY(nupRows), 1}, {LAY(orientation), 0},
        {LAY(cellRotation), 0}, {LAY(posterColumns), 1}, {LAY(posterRows), 1}, {LAY(edgeChoice), 0}}},
      {"dmDuplex 3 binds on the short edge", {{16, 3}}, {}, 0, {{LAY(duplexBinding), 1}}},
      {"dmDuplex 2 binds on the long edge", {{16, 2}}, {}, 0, {{LAY(duplexBinding), 2}}},
      {"scale 25 is accepted", {{1281, 1}, {263, 25}, {1283, 1}}, {}, 0,
       {{LAY(scaling), 1}, {LAY(scale), 25}, {LAY(shrink), 0}}},
      {"scale 400 is accepted", {{1281, 1}, {263, 400}}, {}, 0, {{LAY(scale), 400}}},
      {"scale 24 fails", {{1281, 1}, {263, 24}}, {}, -1, {}},
      {"scale 401 fails", {{1281, 1}, {263, 401}}, {}, -1, {}},
      {"N-up 4 scales to its cells whatever setting 263 holds",
       {{1281, 1}, {263, 10}, {295, 4}, {1283, 1}},
       {}, 0,
       {{LAY(scaling), 0}, {LAY(scale), 100}, {LAY(shrink), 1}, {LAY(nupCount), 4}, {LAY(nupColumns), 2},
        {LAY(nupRows), 2}, {LAY(cellRotation), 0}}},
      {"scale setting unused without its switch", {{263, 10}}, {}, 0, {{LAY(scale), 100}}},
      {"N-up 3 fails", {{295, 3}}, {}, -1, {}},
      {"N-up 8 turns portrait cells", {{295, 8}}, {}, 0,
       {{LAY(nupCount), 8}, {LAY(nupColumns), 2}, {LAY(nupRows), 4}, {LAY(cellRotation), 1}}},
      {"N-up 32 grid", {{295, 32}, {294, 2}}, {}, 0,
       {{LAY(nupColumns), 4}, {LAY(nupRows), 8}, {LAY(orientation), 1}, {LAY(cellRotation), 0}}},
      {"landscape from dmOrientation", {{7, 2}}, {}, 0, {{LAY(orientation), 1}, {LAY(cellRotation), 1}}},
      {"setting 294 wins over dmOrientation", {{7, 2}, {294, 1}}, {}, 0, {{LAY(orientation), 0}}},
      {"orientation 3 fails", {{7, 3}}, {}, -1, {}},
      {"rotation choice 3", {{437, 3}}, {}, 0, {{LAY(rotate180), 3}}},
      {"rotation choice 4 fails", {{437, 4}}, {}, -1, {}},
      {"page order 6", {{264, 6}}, {}, 0, {{LAY(nupOrder), 6}}},
      {"page order 7 fails", {{264, 7}}, {}, -1, {}},
      {"binding 7 is the right edge with gutters", {{267, 7}, {268, 50}, {269, 60}}, {}, 0,
       {{LAY(bindingEdge), 2}, {LAY(gutterFront), 50}, {LAY(gutterBack), 60}}},
      {"binding 6 is the bottom edge", {{267, 6}}, {}, 0, {{LAY(bindingEdge), 3}}},
      {"binding 8 is the top edge", {{267, 8}}, {}, 0, {{LAY(bindingEdge), 4}}},
      {"no gutters without a binding edge", {{268, 50}, {269, 60}}, {}, 0,
       {{LAY(gutterFront), 0}, {LAY(gutterBack), 0}}},
      {"binding 9 fails", {{267, 9, true}}, {}, -1, {}},
      {"job type 3 has no binding edge on such models", {{267, 1}, {268, 50}, {334, 3}}, Caps({CapBit(42)}), 0,
       {{LAY(bindingEdge), 0}, {LAY(gutterFront), 0}}},
      {"poster 258 forces one page a side in order 0",
       {{321, 1}, {296, 258}, {295, 4}, {264, 3}, {16, 2}, {267, 1}, {382, 2}, {1281, 1}, {263, 200}},
       {}, 0,
       {{LAY(posterColumns), 2}, {LAY(posterRows), 1}, {LAY(nupCount), 1}, {LAY(nupColumns), 1},
        {LAY(nupOrder), 0}, {LAY(duplexBinding), 0}, {LAY(bindingEdge), 0}, {LAY(alignment), 0},
        {LAY(scaling), 1}, {LAY(scale), 200}}},
      {"an unknown poster size gives 1 x 1 tiles", {{321, 1}, {296, 515}}, {}, 0,
       {{LAY(posterColumns), 1}, {LAY(posterRows), 1}}},
      {"booklet with N-up and creep",
       {{321, 2}, {295, 2}, {1291, 1}, {1292, 1}, {324, 15}, {322, 1}, {16, 2}, {267, 1}},
       {}, 0,
       {{LAY(bookletNup), 1}, {LAY(booklet1291), 1}, {LAY(booklet1292), 1}, {LAY(creep), 15},
        {LAY(edgeChoice), 2}, {LAY(duplexBinding), 0}, {LAY(bindingEdge), 0}}},
      {"booklet option off reads no creep", {{321, 2}, {1292, 1}, {324, 15}}, {}, 0,
       {{LAY(bookletNup), 0}, {LAY(booklet1291), 0}, {LAY(booklet1292), 0}, {LAY(creep), 0}, {LAY(edgeChoice), 1}}},
      {"booklet edge 2 fails", {{321, 2}, {322, 2}}, {}, -1, {}},
      {"booklet edge unused without a booklet", {{322, 2}}, {}, 0, {{LAY(edgeChoice), 0}}},
      {"output-bin rule 4", {{382, 4}}, {}, 0, {{LAY(alignment), 4}}},
      {"output-bin rule 5 is 0", {{382, 5}}, {}, 0, {{LAY(alignment), 0}}},
      {"offset mode 1 with offsets", {{459, 1}, {460, -30}, {461, 40}}, {}, 0,
       {{LAY(imageShift), 1}, {LAY(shiftX), -30}, {LAY(shiftY), 40}}},
      {"offset mode 2 without offsets", {{459, 2}, {460, -30}, {461, 40}}, {}, 0,
       {{LAY(imageShift), 2}, {LAY(shiftX), 0}, {LAY(shiftY), 0}}},
      {"offset mode 3 is 0", {{459, 3}}, {}, 0, {{LAY(imageShift), 0}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The base describes a one-sided portrait page with one page a side, so a row lists only what
    // departs from that.
    Records({{16, 1}, {7, 1}, {295, 1}}, c.settings);
    PrintSettingsSnapshot s{};
    // The snapshot must succeed even in rows where the layout fails, since the layout decode takes
    // it as input. The two are not equally strict: N-up 3 becomes 1 in the snapshot but makes the
    // layout fail.
    ASSERT_EQ(rset_BuildSnapshot(&s, kPdl208, settings_.data(), printerData_.data(), &c.caps), 0);
    LayLayoutState l{};
    EXPECT_EQ(rset_DecodeLayout(&l, &s, settings_.data(), &c.caps), c.result);
    CheckFields(l, c.expected);
  }
}

// Fixes the order of the layout decode: rotation, duplex binding and binding edge are stored
// before the page order is checked, and the N-up comes after it. Moving the page order check to
// the front would break this test.
TEST_F(SnapshotTest, LayoutDecodeKeepsWhatItDecodedBeforeAFailure)
{
  // Page order 9 is above the limit of 6 and is the only bad value here; the three settings before
  // it are valid and differ from zero, so their fields show that they were decoded.
  Records({{16, 3}, {7, 1}, {295, 1}}, {{437, 2}, {267, 2}, {264, 9}});
  PrintSettingsSnapshot s{};
  ASSERT_EQ(rset_BuildSnapshot(&s, kPdl208, settings_.data(), printerData_.data(), nullptr), 0);
  LayLayoutState l{};
  // A count that no case produces, so finding it unchanged proves that the decode did not reach
  // this field.
  l.nupCount = 77;
  EXPECT_EQ(rset_DecodeLayout(&l, &s, settings_.data(), nullptr), -1);
  EXPECT_EQ(l.rotate180, 2);
  EXPECT_EQ(l.duplexBinding, 1);
  EXPECT_EQ(l.bindingEdge, 2);
  EXPECT_EQ(l.nupCount, 77) << "the page order failed before the N-up";
}

// The sample printer's defaults as the user interface builds them.
class SampleSnapshotTest : public SnapshotTest {
 protected:
  void SetUp() override
  {
    // The base class has to bind the library first, because the tests read and change the sample
    // through it.
    SnapshotTest::SetUp();
    std::ifstream in(MIREL_TEST_SAMPLE_DEFAULTS, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is three blocks end to end: settings, printer data, capabilities. A file that
    // cannot be opened reads as 0 bytes and fails here, as does one made for other record sizes,
    // before anything is copied.
    ASSERT_EQ(bytes.size(), settings_.size() + printerData_.size() + sizeof caps_);
    std::memcpy(settings_.data(), bytes.data(), settings_.size());
    std::memcpy(printerData_.data(), bytes.data() + settings_.size(), printerData_.size());
    std::memcpy(&caps_, bytes.data() + settings_.size() + printerData_.size(), sizeof caps_);
  }
  ModelCapabilities caps_{};
};

// The sample model's defaults: one copy collated, one-sided, colour decided per page, the job's own paper, no
// finishing, PDL version choice off, no banner sheet (its tray 自動選択, 258); a model without cover sheets whose
// capability words are those of its header (collation by the device or by the driver, 0x30000).
TEST_F(SampleSnapshotTest, DefaultsFieldByField)
{
  // Checks that the file belongs to the expected model before its fields are compared. Of
  // words[1], 0x2003 sets bits 32, 33 and 45. Bit 38 is not among them, so the cover fields come
  // from the banner settings, and coverTray is 258 although coverMode is 0.
  ASSERT_EQ(caps_.words[0], 0x00430212u);
  ASSERT_EQ(caps_.words[1], 0x00002003u);
  // The snapshot below is built for this result and not for 2.0.8, which is why both tri-state
  // fields are expected as -1, as the case table has them for 1.7.0.
  const DWORD pdl = rset_ChoosePdlVersion(kPdl208, settings_.data(), printerData_.data());
  EXPECT_EQ(pdl, kSnapPdlLowest) << "setting 1332 is off by default";

  PrintSettingsSnapshot s{};
  ASSERT_EQ(rset_BuildSnapshot(&s, pdl, settings_.data(), printerData_.data(), &caps_), 0);
  OSVERSIONINFOW os{};
  // GetVersionExW requires the structure's size to be filled in before the call and fails without
  // it.
  os.dwOSVersionInfoSize = sizeof os;
  ASSERT_TRUE(GetVersionExW(&os));
  // The system version is taken from the running system, so the table does not depend on where the
  // test runs. The other rows are fixed by the sample file.
  const std::vector<Expect<PrintSettingsSnapshot>> expected = {
      {SNAP(pdlVersion), static_cast<LONG>(kSnapPdlLowest)},
      {SNAP(osMajor), static_cast<LONG>(os.dwMajorVersion)},
      {SNAP(osMinor), static_cast<LONG>(os.dwMinorVersion)},
      {SNAP(colourMode), 0}, {SNAP(nearGrey), 0}, {SNAP(tone), 0}, {SNAP(toneValue), 0}, {SNAP(toneKind), 0},
      {SNAP(sides), 1}, {SNAP(nup), 1}, {SNAP(deferPrologue), 0}, {SNAP(pageCopy), 0}, {SNAP(pageCopyZero), 0},
      {SNAP(poster), 0}, {SNAP(posterColumns), 0}, {SNAP(posterRows), 0}, {SNAP(cutMarks), 0},
      {SNAP(booklet), 0}, {SNAP(bookletKind), 0}, {SNAP(bookletValue), 0}, {SNAP(zero[0]), 0}, {SNAP(zero[1]), 0},
      {SNAP(printerFolded), 0}, {SNAP(stampOnTop), 0}, {SNAP(stampBelow), 0}, {SNAP(stampFirstPageOnly), 0},
      {SNAP(stampPattern), 0},
      {SNAP(samePaper), 1}, {SNAP(plainLayout), 1}, {SNAP(reserved3), 0}, {SNAP(perPageDuplex), 0},
      {SNAP(triState[0]), -1}, {SNAP(triState[1]), -1},
      {SNAP(formRegistration), 0}, {SNAP(formOverlay), 0}, {SNAP(coverMode), 0},
      {SNAP(annotation), 0}, {SNAP(annotationInBooklet), 0},
      {SNAP(annotationItems[0]), -1}, {SNAP(annotationItems[1]), -1}, {SNAP(annotationItems[2]), -1},
      {SNAP(annotationItems[3]), -1}, {SNAP(annotationItems[4]), -1}, {SNAP(annotationItems[5]), -1},
      {SNAP(colourProcessing), 1}, {SNAP(setting326), 0}, {SNAP(setting344), 0},
      {SNAP(borderless), 0}, {SNAP(userMargins), 0}, {SNAP(copies), 1},
      {SNAP(storePages), 0}, {SNAP(jobCollation), 0}, {SNAP(reverseOrder), 0}, {SNAP(capturedAppData), 0},
      {SNAP(coverTray), 258}, {SNAP(escapeLock), 0}, {SNAP(escapeValue), 0},
      {SNAP(capabilityFlag), 0}, {SNAP(collate), 1}, {SNAP(setting1320), 0}, {SNAP(jobType), 0},
      {SNAP(slipSheet), 0},
      {SNAP(insertSheet), 0}, {SNAP(separator), 0}, {SNAP(insertTray), 0}, {SNAP(separatorTray), 0},
      {SNAP(separatorSheets[0]), 0}, {SNAP(separatorSheets[19]), 0}, {SNAP(setting1343), 0},
  };
  CheckFields(s, expected);

  LayLayoutState l{};
  ASSERT_EQ(rset_DecodeLayout(&l, &s, settings_.data(), &caps_), 0);
  // No Records call is made here, so these values come from the sample alone. The page order is 1,
  // the only order in these tests that is not 0 without being set by a case.
  CheckFields(l, {{LAY(rotate180), 0}, {LAY(duplexBinding), 0}, {LAY(bindingEdge), 0}, {LAY(gutterFront), 0},
                  {LAY(gutterBack), 0}, {LAY(scaling), 0}, {LAY(scale), 100}, {LAY(shrink), 0},
                  {LAY(nupOrder), 1}, {LAY(nupCount), 1}, {LAY(nupColumns), 1}, {LAY(nupRows), 1},
                  {LAY(orientation), 0}, {LAY(cellRotation), 0}, {LAY(bookletNup), 0}, {LAY(booklet1291), 0},
                  {LAY(booklet1292), 0}, {LAY(creep), 0}, {LAY(edgeChoice), 0}, {LAY(posterColumns), 1},
                  {LAY(posterRows), 1}, {LAY(alignment), 0}, {LAY(imageShift), 0}, {LAY(shiftX), 0},
                  {LAY(shiftY), 0}});
}

// The sample's other settings steer the snapshot as the tables above say: eco printing's two-sided N-up.
TEST_F(SampleSnapshotTest, ChangedDefaultsReachTheirFields)
{
  // Put changes single settings on top of the loaded sample. Calling Records would zero both
  // buffers and lose the defaults that the checks below also depend on, such as collation being
  // on.
  Put(16, 2);
  Put(295, 2);
  Put(270, 2);
  Put(12, 4);
  // With four collated copies and this version, the case table's two collation bits alone would
  // give jobCollation 1. The sample has the same two bits and still expects 0, so this row covers
  // the one condition that table does not.
  Put(8205, static_cast<LONG>(kPdl200));
  PrintSettingsSnapshot s{};
  ASSERT_EQ(rset_BuildSnapshot(&s, kPdl208, settings_.data(), printerData_.data(), &caps_), 0);
  EXPECT_EQ(s.sides, 2);
  EXPECT_EQ(s.nup, 2);
  EXPECT_EQ(s.colourMode, 2u);
  EXPECT_EQ(s.samePaper, 0u) << "N-up clears the same-paper flag";
  EXPECT_EQ(s.jobCollation, 0u) << "the sample has the hard disk, so the device collates";
  LayLayoutState l{};
  ASSERT_EQ(rset_DecodeLayout(&l, &s, settings_.data(), &caps_), 0);
  // Setting 16 at 2 is long-edge binding, which the layout numbers 2; the value 3 would give 1.
  // The numbers are thus not simply copied from the setting.
  EXPECT_EQ(l.duplexBinding, 2);
  // Two pages on a portrait sheet are stacked in 1 column and 2 rows. Each cell is then wider than
  // it is high, so the pages are turned to fit, and cellRotation is 1.
  EXPECT_EQ(l.nupColumns, 1);
  EXPECT_EQ(l.nupRows, 2);
  EXPECT_EQ(l.cellRotation, 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
